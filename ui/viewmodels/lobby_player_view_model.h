#pragma once
#include <cstdint>

// One player's row of the lobby screen as the flow marks it: its state word and flag byte. The
// flag is taken only in the two states in which the row may change.
struct LobbyPlayerViewModel
{
    static constexpr uint32_t kIdleState = 0;
    static constexpr uint32_t kReadyState = 12;

    void SetStateFlag()
    {
        if (state == kIdleState || state == kReadyState)
            flag = 1;
    }

    uint32_t state = 0;
    uint8_t flag = 0;
};
