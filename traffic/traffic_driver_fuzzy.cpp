/*
 * Loads the fixed numbers of the fuzzy controller and computes memberships four at a time.
 * Initialise passes each table row through SetTrapezoid to SetLane, which stores feet and slopes
 * so that Evaluate needs no division. The parameter block belongs to the caller and must outlive
 * its use here.
 */
#include "traffic/traffic_driver_fuzzy.h"

#include <xmmintrin.h>

namespace
{
float& Lane(KoMathVPU::Vector4& v, uint32_t lane)
{
    return (&v.x)[lane];
}

// One membership set of the table: variable, lane and its corners.
struct FuzzySet
{
    uint8_t variable;
    uint8_t lane;
    // Corners must not decrease from a to d: membership climbs from a to b, stays full to c and
    // falls to 0 at d.
    float a, b, c, d;
};

// 1000.0 and 1000.1 (and their negatives) stand for open ends.
constexpr FuzzySet kSets[] = {
    {0, 0, -3.5f, -1.5f, 7.0f, 11.0f},        {0, 1, 6.0f, 12.0f, 14.0f, 16.0f},
    {0, 2, 15.0f, 18.0f, 20.0f, 30.0f},       {1, 0, -2.0f, -1.0f, 3.0f, 5.0f},
    {2, 0, -1000.1f, -1000.0f, -4.0f, -3.0f}, {2, 1, -3.5f, -2.0f, -0.5f, 0.5f},
    {2, 2, 0.0f, 3.0f, 1000.0f, 1000.1f},     {2, 3, 10.0f, 20.0f, 75.0f, 95.0f},
    {3, 0, -2.5f, -1.5f, 1.5f, 2.5f},         {3, 1, -8.5f, -7.0f, 7.0f, 8.5f},
    {3, 2, -3.5f, -2.0f, 2.0f, 3.5f},         {3, 3, -3.5f, -2.0f, 2.0f, 3.5f},
    {4, 0, -0.5f, 1.0f, 1000.0f, 1000.1f},    {4, 1, -1000.1f, -1000.0f, -0.5f, 0.5f},
    {5, 0, -0.1f, 0.01f, 3.0f, 30.0f},        {6, 0, -0.1f, 0.0f, 15.0f, 35.0f},
    {7, 0, 2.0f, 8.0f, 1000.0f, 1000.1f},     {8, 0, -25.0f, -15.0f, 80.0f, 110.0f},
    {8, 1, -3.0f, 0.0f, 50.0f, 65.0f},        {9, 0, -10.0f, -1.0f, -0.965f, -0.906f},
    {10, 0, 0.0f, 20.0f, 300.0f, 1000.0f},    {11, 0, 0.0f, 1.0f, 80.0f, 200.0f},
};

constexpr float kParameters[TrafficDriverParams::kCount] = {1.0f, 10.0f, 0.65f, -8.0f, 8.0f,   -20.0f, 8.0f,
                                                            0.05f, 0.05f, 4.0f, 1.0f, 0.3f,   1.0f,   0.005f,
                                                            0.02f, 0.15f, 10.0f, 0.025f, 0.04f, 0.1f, 4.0f};
} // namespace

float TrafficReciprocal(float x)
{
    if (x == 0.0f)
        return _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(x)));
    return _mm_cvtss_f32(KoMathVPU::ReciprocalRefined(_mm_set_ss(x)));
}

void TrafficFuzzyVariable::Clear()
{
    leftFoot = rightFoot = risingSlope = fallingSlope = KoMathVPU::Vector4{0.0f, 0.0f, 0.0f, 0.0f};
}

void TrafficFuzzyVariable::Evaluate(KoMathVPU::Vector4& out, const KoMathVPU::Vector4& x) const
{
    using KoMathVPU::Load;
    const __m128 v = Load(x);
    const __m128 rising = _mm_mul_ps(_mm_sub_ps(v, Load(leftFoot)), Load(risingSlope));
    const __m128 falling = _mm_mul_ps(_mm_sub_ps(v, Load(rightFoot)), Load(fallingSlope));
    // The operand order matters: the SSE minimum returns its second operand when either is NaN.
    // With b = a, x = a makes rising 0 times infinity, and falling is used instead.
    const __m128 m = _mm_min_ps(_mm_max_ps(_mm_min_ps(rising, falling), _mm_setzero_ps()), _mm_set1_ps(1.0f));
    KoMathVPU::Store(out, m);
}

void TrafficFuzzyVariable::SetLane(uint32_t lane, float a, float b, float c, float d)
{
    // Lane indexes raw floats, so a larger number would write outside the vector.
    if (lane > 3)
        return;
    Lane(leftFoot, lane) = a;
    Lane(rightFoot, lane) = d;
    // Corners -3.5, -1.5, 7 and 11 give slopes of about 0.5 and -0.25, so x = 9 yields min(6.25,
    // 0.5) = 0.5.
    Lane(risingSlope, lane) = TrafficReciprocal(b - a);
    Lane(fallingSlope, lane) = TrafficReciprocal(c - d);
}

void TrafficDriverFuzzy::SetTrapezoid(uint32_t variable, uint32_t lane, float a, float b, float c, float d)
{
    if (variable < kVariables)
        Variable(variable).SetLane(lane, a, b, c, d);
}

void TrafficDriverFuzzy::SetParameter(uint32_t index, float value)
{
    if (params != nullptr && index < TrafficDriverParams::kCount)
        params->values[index] = value;
}

void TrafficDriverFuzzy::Initialise(TrafficDriverParams* parameters)
{
    // The table fills 22 of the 48 lanes; the rest must be zero to evaluate to 0.
    for (uint32_t n = 0; n < kVariables; ++n)
        Variable(n).Clear();
    // Must precede the parameter loop, since SetParameter drops values while params is null.
    params = parameters;
    for (const FuzzySet& s : kSets)
        SetTrapezoid(s.variable, s.lane, s.a, s.b, s.c, s.d);
    for (uint32_t i = 0; i < TrafficDriverParams::kCount; ++i)
        SetParameter(i, kParameters[i]);
    // Copies parameter 11, here 0.3, once it is set; a later SetParameter does not change this
    // copy.
    pair = {kPairValue, params != nullptr ? params->values[kPairParameter] : 0.0f, 0.0f, 0.0f};
}
