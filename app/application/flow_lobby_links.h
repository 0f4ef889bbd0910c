#pragma once
#include "flow/behaviours/flow_online_links.h"

class GameLogicModule;

// Fills in what the game flow's online lobby states ask of game logic: the lobby manager (its
// countdown, state, teams, lock and car-choice flags), the lobby view model (what the screen
// may offer, its progress and marks), the selected event and its game mode's team limits, the
// online game as the network module sees it, the competitors and their players, the page
// runner's one-shot lobby commands, the system module's game clock and the game modes. With a
// null module every entry stays empty. Game logic keeps no route sections yet, so those
// entries stay empty and answer "no"; the changed-game answer is InstallFlowLastLinks'.
void InstallFlowLobbyLinks(FlowOnlineLinks& links, GameLogicModule* module);
