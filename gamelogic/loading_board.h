#pragma once
#include <cstdint>

// The loading board the flow lights while a load runs: how many items it shows and whether it is
// up. The UI reads it through game logic's published state.
struct LoadingBoard
{
    uint32_t itemCount = 0;
    uint8_t active = 0;

    void SetItemCount(uint32_t count) { itemCount = count; }
};
