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
