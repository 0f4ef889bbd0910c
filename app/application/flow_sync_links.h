#pragma once
#include "flow/behaviours/flow_online_links.h"

class GameLogicModule;

// Fills in what the flow's profile sync asks of the game: game logic's profile-synced flag, the
// profile's pending sync records, their events' results and their marks, the events' challenges
// with their game modes, boards and first vehicles, the progression manager's progress record,
// and the local player's persona, controller and platform name. The online statistics state has
// no keeper in the game yet, so its reset and its state stay empty. A null module leaves them all
// empty.
void InstallFlowSyncLinks(FlowOnlineLinks& links, GameLogicModule* module);
