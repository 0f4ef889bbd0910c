#pragma once
#include "flow/behaviours/flow_ui_links.h"

class GameLogicModule;

// Fills in what the game flow's UI states ask of the game-logic module and its UI managers block:
// the handling wizard, the control groups, the loading-screen reasons, the photo type, the
// peripherals module's controller-bind switches, the menus, the language texts, the feedback
// groups, queues and sequences, movies, UI sounds, the competitors' and camera's places and the
// car-select choice. Entries whose owner the game does not hold yet (the page runner, the layout
// runs, the music and photo mode's steps) stay empty and answer "no".
void InstallFlowUILinks(FlowUILinks& links, GameLogicModule* module);
