#pragma once
#include <cstdint>

// Decides once per frame how many fixed-length update steps the module runner executes, and
// holds the frame back so the frame rate does not outrun the simulation rate.
// All times are in 100-ns units.
struct FrameTimer
{
    enum Mode : uint32_t
    {
        Fixed = 0,          // always the minimum (plus extra steps)
        CatchUpAndDrop = 1, // a frame over the maximum forgets the remaining lag
        CatchUpAndKeep = 2, // ... keeps it and catches up over later frames
    };

    uint32_t mode = Fixed;
    uint64_t lastTime = 0;
    uint64_t bankedTime = 0;
    uint64_t tolerance = 0;
    uint64_t stepLength = 0;
    int32_t previousSteps = 0;
    int32_t accountedSteps = -1;
    int32_t extraSteps = 0;
    uint8_t freeRunning = 0;
    uint8_t onTime = 1;
    uint8_t noWait = 0;

    // The clock read for "now"; GetTime100ns unless a test installs its own.
    uint64_t (*clock)(void* context) = nullptr;
    void* clockContext = nullptr;
    // How a held frame sleeps (milliseconds); the system's sleep with the system's clock. With a
    // clock of its own and no sleep, a held frame only spins on that clock.
    void (*sleep)(void* context, uint32_t ms) = nullptr;
    void* sleepContext = nullptr;

    bool Init();
    void Setup(float stepMs, float toleranceMs);
    void SetMode(uint32_t newMode, uint8_t newFreeRunning);
    // Steps to run this frame; *computed receives the steps before the maximum is applied.
    int32_t Advance(int32_t minimumSteps, int32_t maximumSteps, int32_t* computed);
    // How far the banked time runs ahead of the steps accounted for (100-ns units): the time the
    // steps are behind. 0 until the first steps are accounted.
    int64_t Lag() const
    {
        return accountedSteps > 0 ? int64_t(bankedTime) - int64_t(stepLength) * int64_t(accountedSteps) : 0;
    }
    void Shutdown() {}

private:
    uint64_t Now() const;
};
