#pragma once
#include <cstdint>

// Performance-counter time read through the cheap processor time stamp, recalibrated against
// the counter now and then. Never goes backwards.
struct CalibratedCounter
{
    uint64_t interval = 10000; // time-stamp ticks between calibrations
    uint64_t counterTicksPerMs = 0;
    uint64_t lastResult = 0;
    uint64_t stampAtCalibration = 0;
    uint64_t counterAtCalibration = 0;
    uint64_t numerator = 1;
    uint64_t denominator = 1;

    void Init();
    uint64_t Read();
};
