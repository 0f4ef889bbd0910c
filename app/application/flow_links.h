#pragma once
#include "flow/behaviours/flow_game_links.h"

class GameLogicModule;

// Fills in what the game flow's states ask of game logic over the module the application holds:
// its challenges and challenge mode, competitors, loading screens and message queues, profile
// settings and time of day. Entries whose game-side record is not part of the game yet stay
// empty and answer "no".
void InstallFlowLinks(FlowGameLinks& links, GameLogicModule* module);
