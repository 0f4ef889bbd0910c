#pragma once
#include <cstdint>

// One progression statistic of one side (cop or racer): the lookup of game logic's statistics
// reads two of them, one per side, and takes the value only from the record of the side asked.
struct ProgressStatRecord
{
    int32_t GetValueForSide(uint8_t wanted) const { return side == wanted ? value : 0; }

    int32_t value = 0;
    uint8_t side = 0;
};
