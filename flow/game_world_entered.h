#pragma once
#include "flow/global_load_all_flag.h"

// The cameras' name for the load-all byte: the game world is entered once the flow has reached
// its "LOAD_ALL" state.
inline uint8_t& GameWorldEntered = GlobalLoadAllFlag;
