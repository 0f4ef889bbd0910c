#pragma once
#include <cstdint>

// A fixed-step frame clock advanced once per update sub-step; the system module owns the game's
// two (game and simulation). Read by most of the game: keep the fields as they are.
struct GameClock
{
    uint32_t frameCount = 0;
    uint64_t timeUs = 0;
    float step = 0.0f;           // seconds
    float scale = 1.0f;          // in effect
    float requestedScale = 1.0f; // adopted at the next tick
    uint8_t running = 0;

    bool Init(float stepSeconds);
    bool Set(uint32_t frame, uint64_t time, float stepSeconds, float scaleInEffect, float scaleRequested,
             uint8_t isRunning);
    void Get(uint32_t* frame, uint64_t* time, float* stepSeconds, float* scaleInEffect, float* scaleRequested,
             uint8_t* isRunning) const;
    // Only while running: one more frame, the requested scale takes effect, and the time moves
    // by truncate(step x scale x 1,000,000) microseconds.
    void Tick();
    // Microseconds one tick advances at the scale in effect: truncate(double(step x scale) x 10^6).
    int64_t StepMicroseconds() const;

    struct Snapshot
    {
        uint32_t frameCount;
        float step;
        float scale;
        uint8_t running;
        uint64_t timeUs;
    };
    struct SnapshotPairRecord
    {
        Snapshot a;
        Snapshot b;
    };
    static SnapshotPairRecord SnapshotPair(const GameClock& a, const GameClock& b);
};

// A countdown in microseconds, set by its owner and counted down by a clock's step.
struct MicrosecondTimer
{
    int64_t count = 0;

    uint32_t Set(uint32_t low, uint32_t high)
    {
        count = int64_t((uint64_t(high) << 32) | low);
        return low;
    }
    // Stores trunc(seconds * 1,000,000) and answers it.
    uint64_t SetFromSeconds(float seconds)
    {
        count = int64_t(double(seconds) * 1000000.0);
        return uint64_t(count);
    }
    // Subtracts one step of the clock at its scale in effect; returns the amount.
    int64_t Tick(const GameClock& clock)
    {
        const int64_t amount = clock.StepMicroseconds();
        count -= amount;
        return amount;
    }
    bool IsExpired() const { return count <= 0; }
};
