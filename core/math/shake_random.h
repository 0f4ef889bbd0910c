#pragma once
#include <cstdint>

#include "core/math/lcg.h"
#include "core/math/vector.h"

// The small, fast random source every owner embeds by value: a 64-bit linear congruential
// generator whose output passes through a delay line of eight ready floats in [1, 2), so a draw
// is a load, a few integer operations and a store. The value a draw returns was made by an
// earlier one. One instance belongs to one owner and one thread.
struct ShakeRandom
{
    static constexpr uint32_t kSize = 8;
    static constexpr uint64_t kMultiplier = kLcg64Multiplier;
    static constexpr uint64_t kIncrement = kLcg64Increment;
    static constexpr uint64_t kDefaultSeed = 0x31613979FB637EC0ull;

    float delayLine[kSize] = {};
    uint64_t state = 0;
    uint32_t index = 0;

    // The float of a high word: 0x3F800000 | (h >> 9), in [1, 2).
    static float MakeFloat(uint32_t high);
    // One generator step; yields the high word of the state before it.
    uint32_t Step()
    {
        const uint32_t high = uint32_t(state >> 32);
        state = state * kMultiplier + kIncrement;
        return high;
    }
    // Fills the line from the start state (the default seed unless an owner re-seeds from its
    // own), with no steps before; the index ends at 0.
    void Reset(uint64_t startState = kDefaultSeed);
    // As Reset, after two steps whose words are dropped.
    void Seed(uint64_t seed);
    // The entry at the index, in [1, 2); the entry is refilled and the index moves on.
    float NextFloat()
    {
        const float v = delayLine[index];
        Skip();
        return v;
    }
    float NextUnitFloat() { return NextFloat() - 1.0f; }
    float NextFloatInRange(float lo, float hi) { return lo + (hi - lo) * (NextFloat() - 1.0f); }
    // Refills the entry at the index and moves on: a NextFloat whose value is dropped.
    void Skip()
    {
        delayLine[index] = MakeFloat(Step());
        index = (index + 1) % kSize;
    }
    // Bit 0 of one step's word; the line and the index stay as they are.
    bool NextBit() { return (Step() & 1u) != 0; }
    // Four values in [0, 1) from the group of four the index falls in; three of the four are
    // refilled from two steps, so lane 3 repeats into the next draw.
    void NextVector4(KoMathVPU::Vector4& out);
    void NextVector4InRange(KoMathVPU::Vector4& out, const KoMathVPU::Vector4& lo,
                            const KoMathVPU::Vector4& hi);
};

// The flickering lights' process-wide source.
ShakeRandom& GetLightShakeRandom();

// Called once when the world module is initialised: seeds the lights' source from the current
// local time as a count of 100-ns intervals.
void SeedLightShakeRandom();
