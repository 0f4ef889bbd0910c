#pragma once
#include "flow/behaviours/flow_online_links.h"

class GameLogicModule;

// Fills in what the game flow's car-select states ask of the game-logic module's car-select
// manager: its preload request, its two loads, the screen state, the list builds and the screen;
// the profile's load and settings; and the sign-in screens' links (sign_in_links.h). The lobby
// manager's countdown and the unlock notice stay empty (and answer "no") until they are part of
// the game.
void InstallFlowOnlineLinks(FlowOnlineLinks& links, GameLogicModule* module);
