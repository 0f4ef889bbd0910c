#pragma once
#include <cstdint>

// Set to 1 by the game flow once game data may load; the render interface requests its global
// effects only after that. Least version: a byte its owner sets.
inline uint8_t GameFlowStartFlag = 0;
