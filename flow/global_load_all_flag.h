#pragma once
#include <cstdint>

// Clear at start and set once, by the game flow's "LOAD_ALL" state: the modules that load game
// data (cameras, race cars, triggers, graphics, the render interface and the others) start their
// loads only once it is set. Nothing clears it. One byte for every reader.
inline uint8_t GlobalLoadAllFlag = 0;
