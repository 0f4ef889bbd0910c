#pragma once
#include "app/modules/module_directory.h"

// The game flow holds parts of the game while it changes state; several modules' update steps
// read the flag. It lives in the module directory, which clears it at start.
inline void SetGameFlowHold(bool on)
{
    GetModuleDirectory().gameFlowHold = on ? 1 : 0;
}
inline bool IsGameFlowHeld()
{
    return GetModuleDirectory().gameFlowHold != 0;
}

// Set once by a game-flow behaviour when the game has started; the race cars load their shared
// data and run their frame work only from then on. Not the hold above.
inline uint8_t GameStartedFlag = 0;
