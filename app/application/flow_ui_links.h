#pragma once
#include "flow/behaviours/flow_ui_links.h"

class GameLogicModule;

// Fills in what the game flow's UI states ask of the game-logic records the module holds today:
// the handling wizard, the control groups, the loading-screen reasons, the photo type and the
// peripherals module's controller-bind switches. The
// UI managers' entries stay empty (and answer "no") until those managers are part of the game.
void InstallFlowUILinks(FlowUILinks& links, GameLogicModule* module);
