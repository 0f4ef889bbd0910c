#pragma once
// States of the flow that show or clear the game's errors.
#include <cstdint>

#include "flow/machine/hsm_behaviour.h"

// SYSERROR: takes "EXIT" at once; its leaving step counts itself done in one go.
class SysErrorBehaviour : public HSMBehaviour
{
public:
    void OnFirstEnter() override;
    uint32_t ChooseExit() override;
    uint32_t IsFinished() override;

    uint32_t stepCounter = 0;
};
