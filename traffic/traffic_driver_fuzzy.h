#pragma once
// The traffic drivers' fuzzy controller: its twelve variables of four trapezoid sets each and its
// 21 tuning parameters, all fixed numbers set once when the traffic module starts. The sensing
// pass evaluates it; this is its data and the values it is given.
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"

// Four trapezoid membership sets (a, b, c, d) side by side, one per lane, so one vector
// evaluates all four: the left foot a, the right foot d, the rising slope 1 / (b - a) and the
// falling slope 1 / (c - d), which is negative. A lane never set is all zero.
struct TrafficFuzzyVariable
{
    KoMathVPU::Vector4 leftFoot;
    KoMathVPU::Vector4 rightFoot;
    KoMathVPU::Vector4 risingSlope;
    KoMathVPU::Vector4 fallingSlope;

    void Clear();
    // The four memberships of x, lane by lane: min(max(min((x - a) r1, (x - d) r2), 0), 1); a
    // lane never set gives 0.
    void Evaluate(KoMathVPU::Vector4& out, const KoMathVPU::Vector4& x) const;
    // Lane 0..3; any other lane changes nothing.
    void SetLane(uint32_t lane, float a, float b, float c, float d);
};
static_assert(sizeof(TrafficFuzzyVariable) == 64);

// 1 / x from the processor's estimate refined by two Newton steps; the estimate of 0 (an
// infinity) is kept as it is, so a set with b = a or c = d steps instead of reading NaN.
float TrafficReciprocal(float x);

// The 21 tuning values the vehicle tick and the sensing pass read.
struct TrafficDriverParams
{
    static constexpr uint32_t kCount = 21;
    float values[kCount];
};
static_assert(sizeof(TrafficDriverParams) == 84);

class TrafficDriverFuzzy
{
public:
    static constexpr uint32_t kVariables = 12;
    // Variables 0 to 7 come before the pair, 8 to 11 after it.
    static constexpr uint32_t kVariablesBeforePair = 8;
    static constexpr uint32_t kPairParameter = 11;
    static constexpr float kPairValue = 0.2f;

    // Clears the twelve variables, keeps the parameter block, gives both their fixed values.
    void Initialise(TrafficDriverParams* parameters);
    // Variable 0..11; another number changes nothing.
    void SetTrapezoid(uint32_t variable, uint32_t lane, float a, float b, float c, float d);
    // Index 0..20; another index changes nothing.
    void SetParameter(uint32_t index, float value);

    TrafficFuzzyVariable& Variable(uint32_t n) { return n < kVariablesBeforePair ? first[n] : second[n - kVariablesBeforePair]; }
    const TrafficFuzzyVariable& Variable(uint32_t n) const
    {
        return n < kVariablesBeforePair ? first[n] : second[n - kVariablesBeforePair];
    }

    TrafficFuzzyVariable first[kVariablesBeforePair] = {};
    // {0.2, parameter 11, 0, 0}.
    KoMathVPU::Vector4 pair = {};
    TrafficFuzzyVariable second[kVariables - kVariablesBeforePair] = {};
    TrafficDriverParams* params = nullptr;
};
static_assert(offsetof(TrafficDriverFuzzy, pair) == 8 * 64 && offsetof(TrafficDriverFuzzy, second) == 8 * 64 + 16);
