#pragma once
#include "flow/behaviours/flow_online_links.h"

class GameLogicModule;

// Fills in what the profile's load applies to the game (the UI configuration's two interface
// switches and the game-logic module's copy of the second, the song manager's volume, music-on
// flag, start track, shuffle and mode, the rumble manager's second switch and the picture
// setting's conversion) and what a refused login hands the sign-in parameters (the terms and
// privacy references). A null module leaves them empty.
void InstallFlowSettingLinks(FlowOnlineLinks& links, GameLogicModule* module);
