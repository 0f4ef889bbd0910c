/*
 * Turns time-stamp ticks into performance-counter time with a ratio measured between calibrations.
 * Read extrapolates from the last calibration point that Init or an earlier Read stored, without
 * locking, so concurrent callers need their own.
 */
#include "core/time/calibrated_counter.h"

#include "core/time/clocks.h"

void CalibratedCounter::Init()
{
    interval = 10000;
    const int64_t f = ReadPerformanceFrequency();
    counterTicksPerMs = f > 0 ? uint64_t(f) / 1000 : 0;
    lastResult = 0;
    stampAtCalibration = ReadTimeStamp();
    counterAtCalibration = uint64_t(ReadPerformanceCounter());
    numerator = 1;
    denominator = 1;
}

uint64_t CalibratedCounter::Read()
{
    const uint64_t stamp = ReadTimeStamp();
    if (stamp - stampAtCalibration > interval)
    {
        const uint64_t counter = uint64_t(ReadPerformanceCounter());
        const uint64_t dq = counter - counterAtCalibration;
        const uint64_t dt = stamp - stampAtCalibration;
        if (dq > 0)
        {
            // Time-stamp ticks per millisecond.
            interval = uint64_t((unsigned __int128)counterTicksPerMs * dt / dq);
            numerator = dq;
            denominator = dt;
        }
        else
        {
            // The counter has not moved, so no ratio can be measured; the longer interval, 20001
            // after 10000, gives it time to.
            interval = interval * 2 + 1;
            numerator = 1;
            denominator = 1;
        }
        stampAtCalibration = stamp;
        counterAtCalibration = counter;
    }
    const unsigned __int128 scaled =
        (unsigned __int128)(stamp - stampAtCalibration) * numerator / (denominator ? denominator : 1);
    uint64_t result = counterAtCalibration + uint64_t(scaled);
    // A new ratio can land below a time already returned, so that time is repeated.
    if (result < lastResult)
        result = lastResult;
    lastResult = result;
    return result;
}
