#pragma once
#include <cstdint>

// A ring of eight random floats in [1, 2), refilled one entry per draw from a 64-bit linear
// congruential generator. The flickering lights draw from a process-wide one; the vehicle world
// keeps its own. Main thread only.
struct LightRandomTable
{
    static constexpr uint32_t kSize = 8;
    static constexpr uint64_t kMultiplier = 6364136223846793005ull;
    static constexpr uint64_t kIncrement = 1;

    float values[kSize] = {};
    uint64_t state = 0;
    uint32_t index = 0;

    void Step() { state = state * kMultiplier + kIncrement; }
    // A float in [1, 2) from the state's high word.
    float MakeFloat() const;
    // Seed, two steps, then one entry per step; the index starts at 0.
    void Seed(uint64_t seed);
    // Seed, then one entry per step with no steps before; the index starts at 0.
    void SeedAndFill(uint64_t seed);
    // The entry at the index minus 1, in [0, 1); the entry is refilled and the index moves on.
    float Draw() { return TakeEntry() - 1.0f; }
    // The entry at the index as stored; the entry is refilled from the state before the step.
    float TakeEntry();
};

LightRandomTable& GetLightRandomTable();

// Called once when the world module is initialised: seeds the table from the current local time
// as a count of 100-ns intervals.
void SeedLightRandomTable();
