#pragma once
#include <cstdint>

// The time budget of the vehicle world's update: a level from 0 to its maximum that falls fast
// after an update over budget and recovers slowly. Only the online extrapolation reads it.
struct FrameBudgetRegulator
{
    int64_t start = 0;
    int64_t frequency = 0;
    float budgetMs = 0.0f;
    int16_t level = 0;
    uint16_t maximumLevel = 0;
    uint8_t stepUp = 0;
    uint8_t stepDown = 0;

    // Budget a x 1000 / b milliseconds; level and maximum both `maximum`.
    void Init(float a, float b, uint16_t maximum, uint8_t up, uint8_t down);
    // The counter now, as the update begins.
    void Begin();
    // The elapsed time since Begin, in double precision, moves the level.
    void End();
};
