#pragma once
#include "flow/behaviours/flow_online_links.h"

class GameLogicModule;

// Fills in what the game flow's car-select states ask of the game-logic module's car-select
// manager: its preload request, its two loads, the screen state, the list builds and the screen;
// the profile's load and settings; the sign-in screens' links (sign_in_links.h); and, through
// their own installers, the car choice and browser (flow_choice_links.h), the lobby
// (flow_lobby_links.h), the settings (flow_setting_links.h) and the profile sync
// (flow_sync_links.h). An entry whose object the game does not have stays empty and answers "no".
void InstallFlowOnlineLinks(FlowOnlineLinks& links, GameLogicModule* module);

// The game-logic module the installed entries reach: the one last installed, null after the
// application has gone. The group installers above read it rather than keep their own copy.
GameLogicModule* FlowLinksModule();
