#pragma once
// The engine's pseudo-random generator: six 32-bit words stepped by an add-with-carry cascade
// and a 192-bit counter. The sequence is part of the game's behaviour (replays, peers), so every
// step is exact 32-bit integer arithmetic.
#include <cstdint>

namespace ko::core
{
class Random
{
public:
    static constexpr uint32_t kDefaultState[6] = {0xF22D0E56u, 0x883126E9u, 0xC624DD2Fu,
                                                  0x0702C49Cu, 0x9E353F7Du, 0x6FDF3B64u};

    Random() { Seed(0); }

    // Each word becomes its default value plus the seed, whatever the generator held before.
    void Seed(uint32_t seed);

    // One step; the new s0.
    uint32_t GetU32();

    // One step; the result times 2^-32 in double, rounded to float: [0, 1], 1.0 included.
    float GetFloat();

    // The process-wide generator. Like the vehicle code's static generators it is meant for
    // the main thread; it takes no lock.
    static void SeedGlobal(uint32_t seed);
    static uint32_t GetGlobalU32();

    uint32_t state[6];
};

// z with P(Z > z) = p for a standard normal Z (rational approximation); small p gives large
// positive values, p near 1 large negative ones.
float NormalDeviate(float p);

// The Poisson-distributed count whose cumulative probability first reaches the uniform value
// u; 0 when u is at or below e^-mean, at most 1000.
int32_t PoissonDeviate(float u, float mean);
} // namespace ko::core
