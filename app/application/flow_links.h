#pragma once
#include "flow/behaviours/flow_game_links.h"

class GameLogicModule;

// Fills in what the game flow's states ask of game logic over the module the application holds:
// its challenges and challenge mode, competitors, the lobby, loading screens and message queues,
// unlocks, profile settings, the camera view and time of day. Entries whose game-side record is
// not part of the game yet stay empty and answer "no": the challenge's own loading layout, the
// playlists, the start points and grid slot, the road-rules result, the online selection and
// pending join, the page runner's contexts and the results-showing flag.
void InstallFlowLinks(FlowGameLinks& links, GameLogicModule* module);
