#pragma once
#include "flow/behaviours/flow_online_links.h"

class GameLogicModule;

// Fills in what the flow's lobby asks of the online game beyond the lobby's own links: whether
// the current game came, went or changed this frame. A null module leaves it empty.
//
// Left empty, as nothing in the game keeps what they would read or write: the local
// competitor's route sections (passCurrentRouteSection, getRouteSectionProgress), the online
// statistics state with its reset (resetOnlineStats, getOnlineStatsState: the profile sync then
// goes on without waiting for a fetch), the session's
// account-creation defaults (getAccountDefaults: the flow's own defaults stand) and the palettes'
// brightness factor (setPaletteBrightness).
void InstallFlowLastLinks(FlowOnlineLinks& links, GameLogicModule* module);
