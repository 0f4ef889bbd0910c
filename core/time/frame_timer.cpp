#include "core/time/frame_timer.h"

#include "core/time/clocks.h"
#include "platform/clock.h"

#include <algorithm>

bool FrameTimer::Init()
{
    lastTime = 0;
    bankedTime = 0;
    previousSteps = 0;
    accountedSteps = 0;
    extraSteps = 0;
    mode = Fixed;
    onTime = 1;
    noWait = 0;
    return true;
}

void FrameTimer::Setup(float stepMs, float toleranceMs)
{
    stepLength = uint64_t(std::max(double(stepMs), 0.0) * 10000.0);
    tolerance = uint64_t(std::max(double(toleranceMs), 0.0) * 10000.0);
    accountedSteps = -1;
    extraSteps = 0;
    onTime = 1;
}

void FrameTimer::SetMode(uint32_t newMode, uint8_t newFreeRunning)
{
    mode = newMode;
    freeRunning = newFreeRunning;
}

uint64_t FrameTimer::Now() const
{
    return clock ? clock(clockContext) : GetTime100ns();
}

namespace
{
// A held frame sleeps until this close to its end and spins the rest: a sleep may overshoot by
// a good part of a millisecond, more on a loaded machine, and the clock reads whole milliseconds.
constexpr int64_t SpinTime = 2 * 10000;
// On the system's own clock a sleep is to the microsecond and overshoots by tens of them: the
// end of a held frame is waited for in naps this long.
constexpr int64_t SystemNapTime = 1000;
} // namespace

int32_t FrameTimer::Advance(int32_t minimum, int32_t maximum, int32_t* computed)
{
    const int64_t step = int64_t(stepLength);
    uint64_t now = Now();

    // Hold the frame until the banked time, extended to now, covers (accounted + minimum - 1)
    // steps: on a clock of the caller's, asleep while more than the spin time is left, then on the
    // processor for the rest; on the system's, asleep throughout.
    if (!noWait && step > 0)
    {
        auto remaining = [&]
        {
            return int64_t(lastTime) - int64_t(bankedTime) - step - int64_t(now) +
                   (int64_t(accountedSteps) + minimum) * step;
        };
        for (int64_t left = remaining(); left > 0; left = remaining())
        {
            if (!sleep && !clock)
            {
                // The system clock reads whole milliseconds, so the true time left may be up to
                // one less than it says: asleep until then, and the rest in short naps until the
                // clock turns, not spun.
                const int64_t nap = left > 10000 + SystemNapTime ? std::min<int64_t>(left - 10000, 1000 * 10000)
                                                                 : SystemNapTime;
                platform::SleepNs(uint64_t(nap) * 100u);
            }
            else
            {
                const int64_t sleepMs = std::min<int64_t>((left - SpinTime) / 10000, 1000);
                if (sleepMs > 0 && sleep)
                    sleep(sleepContext, uint32_t(sleepMs));
            }
            now = Now();
        }
    }

    int64_t lag;
    if (freeRunning)
    {
        lag = -1;
    }
    else
    {
        accountedSteps += previousSteps;
        if (accountedSteps <= 0)
        {
            // The first frames only prime the last time.
            lastTime = now;
            previousSteps = minimum;
            return minimum;
        }
        bankedTime += now - lastTime;
        lag = Lag();
    }
    lastTime = now;

    int32_t steps = minimum;
    if (lag > int64_t(tolerance) && step > 0)
        steps = minimum + int32_t((step - int64_t(tolerance) + lag - 1) / step);
    if (computed)
        *computed = steps;

    if (steps > maximum)
    {
        onTime = 0;
        steps = maximum;
        if (mode != CatchUpAndKeep && !freeRunning)
            bankedTime = uint64_t(int64_t(bankedTime) - lag + int64_t(maximum - minimum) * step);
    }
    else
    {
        onTime = 1;
    }
    if (!freeRunning)
        previousSteps = steps;

    int32_t result = mode == Fixed ? minimum : steps;
    if (extraSteps > 0 && result == minimum)
    {
        const int32_t e = std::min(extraSteps, maximum - minimum);
        if (e > 0)
        {
            result += e;
            bankedTime += uint64_t(e) * uint64_t(step);
        }
    }
    extraSteps = 0;
    return result;
}
