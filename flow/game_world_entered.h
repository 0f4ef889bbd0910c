#pragma once
#include <cstdint>

// Set to 1 by the game flow when the game world is entered; the cameras run only from then on.
// Least version: a byte its owner sets.
inline uint8_t GameWorldEntered = 0;
