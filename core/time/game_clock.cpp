/*
 * Counts frames and adds up microseconds for a fixed-step clock. Tick moves the time while the
 * clock runs; Init and Set overwrite the whole state, and Get and SnapshotPair copy it out.
 */
#include "core/time/game_clock.h"

#include <cmath>

bool GameClock::Init(float stepSeconds)
{
    frameCount = 0;
    timeUs = 0;
    step = stepSeconds;
    scale = 1.0f;
    requestedScale = 1.0f;
    // A fresh clock stands still: Tick returns early until this flag is set.
    running = 0;
    return true;
}

bool GameClock::Set(uint32_t frame, uint64_t time, float stepSeconds, float scaleInEffect,
                    float scaleRequested, uint8_t isRunning)
{
    frameCount = frame;
    timeUs = time;
    step = stepSeconds;
    scale = scaleInEffect;
    requestedScale = scaleRequested;
    running = isRunning;
    return true;
}

void GameClock::Get(uint32_t* frame, uint64_t* time, float* stepSeconds, float* scaleInEffect,
                    float* scaleRequested, uint8_t* isRunning) const
{
    // A caller passes null for what it does not want.
    if (frame)
        *frame = frameCount;
    if (time)
        *time = timeUs;
    if (stepSeconds)
        *stepSeconds = step;
    if (scaleInEffect)
        *scaleInEffect = scale;
    if (scaleRequested)
        *scaleRequested = requestedScale;
    if (isRunning)
        *isRunning = running;
}

int64_t GameClock::StepMicroseconds() const
{
    // The float product widened to double before the scaling to microseconds, then truncated.
    const double us = double(step * scale) * 1000000.0;
    // A non-finite or absurd step must not turn into undefined behaviour.
    if (!std::isfinite(us) || std::fabs(us) > 9.0e18)
        return 0;
    return int64_t(us);
}

void GameClock::Tick()
{
    if (!running)
        return;
    ++frameCount;
    // Adopted before the step is computed, so this tick already moves at the new scale: a step of
    // 1/60 s adds 16666 us at scale 1 and 8333 at 0.5.
    scale = requestedScale;
    timeUs += uint64_t(StepMicroseconds());
}

GameClock::SnapshotPairRecord GameClock::SnapshotPair(const GameClock& a, const GameClock& b)
{
    // The values follow Snapshot's field order, which puts the time last, unlike GameClock's.
    return {{a.frameCount, a.step, a.scale, a.running, a.timeUs},
            {b.frameCount, b.step, b.scale, b.running, b.timeUs}};
}
