#pragma once
#include <cstdint>

struct SystemModuleLinks;

// The system module reads game logic's time scale through the game-logic module's published
// state. The progression readers, the game audio module's speaker mode, the controller devices
// and the friend counts have no owner yet: their links stay empty and answer 0.
void InstallSystemLinks(SystemModuleLinks& links);

// Game logic's local player index from its published state; -1 before it is published. The
// system and players modules both read it.
int32_t GameLogicLocalPlayerIndex();
