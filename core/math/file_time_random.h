#pragma once
// A random sequence seeded from a 64-bit file time: the game flow's random exits and the UI's
// loading-screen lists draw from it.
#include <cstdint>

struct FileTimeRandom
{
    static constexpr uint64_t kMultiplier = 0x5851F42D4C957F2Dull;
    uint64_t state = 0;

    // t x 0x685F98A2018FADE9 + 0x5851F42D4C957F2E, then eight steps.
    explicit FileTimeRandom(uint64_t fileTime)
    {
        state = fileTime * 0x685F98A2018FADE9ull + 0x5851F42D4C957F2Eull;
        for (int i = 0; i < 8; ++i)
            Step();
    }
    void Step() { state = state * kMultiplier + 1; }
    // The high word of the state, then one step.
    uint32_t Next()
    {
        const uint32_t r = uint32_t(state >> 32);
        Step();
        return r;
    }
};
