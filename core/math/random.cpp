/*
 * Steps a six-word generator and turns uniform values into normal and Poisson deviates. GetFloat
 * and the global functions all draw through GetU32, so each call advances the state by one step;
 * the two deviate functions keep no state and take their uniform value from the caller.
 */
#include "core/math/random.h"

#include <cmath>

namespace ko::core
{
namespace
{
Random& GlobalRandom()
{
    // Built on first use with seed 0, so drawing before SeedGlobal gives the default sequence.
    static Random instance;
    return instance;
}
} // namespace

void Random::Seed(uint32_t seed)
{
    for (int i = 0; i < 6; ++i)
        state[i] = kDefaultState[i] + seed;
}

uint32_t Random::GetU32()
{
    uint32_t* s = state;
    // Add with carry from s4 up to s0, each step using the word just computed.
    s[4] += s[5];
    // An unsigned sum has wrapped exactly when it is smaller than either addend.
    uint32_t carry = s[4] < s[5] ? 1u : 0u;
    for (int i = 3; i >= 1; --i)
    {
        const uint64_t sum = uint64_t{s[i]} + s[i + 1] + carry;
        s[i] = static_cast<uint32_t>(sum);
        carry = static_cast<uint32_t>(sum >> 32);
    }
    s[0] = s[0] + s[1] + carry;

    // Then the 192-bit counter, s5 least significant.
    for (int i = 5; i >= 0; --i)
        if (++s[i] != 0)
            break;
    // Read after the counter, whose carry may have reached s[0].
    return s[0];
}

float Random::GetFloat()
{
    const uint32_t u = GetU32();
    return static_cast<float>(static_cast<double>(u) * 2.3283064365386963e-10);
}

void Random::SeedGlobal(uint32_t seed) { GlobalRandom().Seed(seed); }

uint32_t Random::GetGlobalU32() { return GlobalRandom().GetU32(); }

float NormalDeviate(float p)
{
    const bool negate = p > 0.5f;
    // The approximation covers only the tail up to one half; p = 0.975 uses q = 0.025, finds t =
    // 2.716 and 1.96, then negates. p must lie strictly between 0 and 1.
    const float q = negate ? 1.0f - p : p;
    const float inverseSquare = 1.0f / (q * q);
    const float logarithm = std::log(inverseSquare);
    const float t = std::sqrt(logarithm);
    const double td = t;
    const double numerator = 2.515516996383667 + 0.802852988243103 * td + 0.010328000411391258 * td * td;
    const double denominator =
        1.0 + 1.4327880144119263 * td + 0.18926900625228882 * td * td + 0.001307999948039651 * td * td * td;
    const float x = static_cast<float>(td - numerator / denominator);
    return negate ? -x : x;
}

int32_t PoissonDeviate(float u, float mean)
{
    float term = std::exp(-mean);
    if (u <= term)
        return 0;
    float cumulative = term;
    for (int32_t k = 1; k < 1000; ++k)
    {
        // P(k) = P(k - 1) * mean / k avoids factorials. Mean 2 and u = 0.5 sum to 0.135, 0.406,
        // 0.677, giving 2.
        term = term * mean / static_cast<float>(k);
        cumulative += term;
        if (cumulative >= u)
            return k;
    }
    return 1000;
}
} // namespace ko::core
