#pragma once
#include "flow/behaviours/flow_ui_links.h"

class GameLogicModule;

// Fills in what the game flow's UI states ask of the game-logic module and its UI managers block:
// the handling wizard, the control groups, the loading-screen reasons, the photo type and photo
// requests, the peripherals module's controller-bind switches, the menus, the language texts, the
// feedback groups, queues and sequences, movies, UI sounds, the layout runs in the layout
// manager's slots (handles count from 1), the HUD layout group and set, the songs and the paused
// sound permit, the mixer's accept and back sounds, the competitors' and camera's places, the
// car-select choice and the page runner of the save-game block. Entries whose owner the game
// does not hold yet (the loaded group's competitor layout and layout list, the world name, the
// music-suppressed flag, the photo flag) stay empty and answer "no".
void InstallFlowUILinks(FlowUILinks& links, GameLogicModule* module);
