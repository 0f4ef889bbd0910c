/*
 * Fills one record of four-lane constants on the first request and returns a reference to it from
 * then on. Beside it stand lane-wise helpers: two range tests that answer with masks, and a blend
 * that takes such a mask. The helpers set up their own literals and do not read the record, so a
 * change to halfSqrt2 there does not move the 0.707 threshold here.
 */
#include "physics/physics_constants.h"

#include <cmath>
#include <limits>

using KoMathVPU::Load;
using KoMathVPU::ToVector4;
using KoMathVPU::Vector4;
using KoMathVPU::Vector4Splat;

namespace
{
// Goes through the refined estimate, so the last bits may differ from a plain 1.0f / v.
Vector4 RefinedReciprocal(float v)
{
    return ToVector4(KoMathVPU::ReciprocalRefined(_mm_set1_ps(v)));
}

PhysicsConstants MakePhysicsConstants()
{
    constexpr float kPi = 3.14159265358979f;
    PhysicsConstants c{};
    c.sixty = Vector4Splat<float>(60.0f);
    c.oneAndHalf = Vector4Splat<float>(1.5f);
    c.three = Vector4Splat<float>(3.0f);
    c.four = Vector4Splat<float>(4.0f);
    c.twelve = Vector4Splat<float>(12.0f);
    c.twelfth = RefinedReciprocal(12.0f);
    c.third = RefinedReciprocal(3.0f);
    c.quarter = Vector4Splat<float>(0.25f);
    c.twoFifths = Vector4Splat<float>(0.4f);
    c.eightFifths = Vector4Splat<float>(4.0f * 0.4f);
    c.threeQuarters = Vector4Splat<float>(3.0f / 4.0f);
    c.radiansPerSecondToRpm = Vector4Splat<float>(9.549296f);
    c.rpmToRadiansPerSecond = Vector4Splat<float>(0.10471976f);
    c.gravity = Vector4Splat<float>(9.81f);
    c.one = Vector4Splat<float>(1.0f);
    c.half = Vector4Splat<float>(0.5f);
    c.fifth = Vector4Splat<float>(0.2f);
    c.nineTenths = Vector4Splat<float>(0.9f);
    c.fifteenth = Vector4Splat<float>(0.06666667f);
    c.ten = Vector4Splat<float>(10.0f);
    c.hundred = Vector4Splat<float>(100.0f);
    c.five = Vector4Splat<float>(5.0f);
    c.fiveHundred = Vector4Splat<float>(500.0f);
    c.thousand = Vector4Splat<float>(1000.0f);
    c.secondsPerHour = Vector4Splat<float>(3600.0f);
    c.hundredThousand = Vector4Splat<float>(100000.0f);
    c.tenMicro = Vector4Splat<float>(1e-5f);
    c.epsilon = Vector4Splat<float>(KoMathVPU::kEpsilon);
    c.tenth = Vector4Splat<float>(0.1f);
    c.fifteenHundredths = Vector4Splat<float>(0.15f);
    c.hundredth = Vector4Splat<float>(0.01f);
    c.halfSqrt2 = Vector4Splat<float>(0.707f);
    c.thousandth = Vector4Splat<float>(0.001f);
    c.pi = Vector4Splat<float>(kPi);
    c.twoPi = Vector4Splat<float>(2.0f * kPi);
    c.zero = Vector4Splat<float>(0.0f);
    // Lane w repeats x, as it does in the corners, so w carries a real bound in a four-lane
    // compare.
    c.worldBoundsMin = Vector4{-8000.0f, -600.0f, -13000.0f, -8000.0f};
    c.worldBoundsMax = Vector4{12000.0f, 1000.0f, 8000.0f, 12000.0f};
    const float topSpeed = 260.0f * 0.44704f;
    c.topSpeed = Vector4Splat<float>(topSpeed);
    c.topSpeedPerStep = Vector4Splat<float>(topSpeed / 60.0f);
    // 116.2304 / 60 is about 1.937 and rounds up to 2, so the margin covers a sixtieth of a second
    // at top speed.
    c.contactMargin = Vector4Splat<float>(std::ceil(topSpeed / 60.0f));
    c.speedLimit = Vector4Splat<float>(1000.0f * 0.44704f);
    c.metresPerSecondToMph = Vector4Splat<float>(2.2369363f);
    c.axes[0] = Vector4{1, 0, 0, 0};
    c.axes[1] = Vector4{-1, 0, 0, 0};
    c.axes[2] = Vector4{0, 1, 0, 0};
    c.axes[3] = Vector4{0, -1, 0, 0};
    c.axes[4] = Vector4{0, 0, 1, 0};
    c.axes[5] = Vector4{0, 0, -1, 0};
    const float signs[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1},
                               {-1, 1, -1},  {1, 1, -1},  {1, 1, 1},  {-1, 1, 1}};
    // Corners 0 to 3 walk round the y = -1 face, one sign changing at a time; corner i + 4 is
    // corner i with y = +1.
    for (int i = 0; i < 8; ++i)
        c.corners[i] = Vector4{signs[i][0], signs[i][1], signs[i][2], signs[i][0]};
    c.minusTwoDegrees = Vector4{-0.034906585f, 0.0f, -0.034906585f, -0.034906585f};
    c.largestFloat = Vector4Splat<float>(std::numeric_limits<float>::max());
    // For floats, min() is the smallest positive normal value, not the most negative one.
    c.smallestNormal = Vector4Splat<float>(std::numeric_limits<float>::min());
    c.low24Mask = KoMathVPU::Vector4Splat(0x00FFFFFFu);
    return c;
}
} // namespace

const PhysicsConstants& GetPhysicsConstants()
{
    // The language runs a local static's initialiser once, even when several threads make the
    // first call together.
    static const PhysicsConstants constants = MakePhysicsConstants();
    return constants;
}

Vector4 Vector4IsNearUnitLength(const Vector4& v, const Vector4& tolerance)
{
    const __m128 x = Load(v);
    const __m128 squared = KoMathVPU::Dot3(x, x);
    const __m128 one = _mm_set1_ps(1.0f);
    // Comparing squares avoids a square root. Length 1.05 squares to 1.1025: tolerance 0.1 accepts
    // it (0.81 to 1.21), 0.01 does not (upper limit 1.0201). Tolerances belong in 0 to 1, because
    // above 1 the lower limit turns negative and its square grows again.
    const __m128 low = _mm_sub_ps(one, Load(tolerance));
    const __m128 high = _mm_add_ps(one, Load(tolerance));
    return ToVector4(_mm_and_ps(_mm_cmple_ps(_mm_mul_ps(low, low), squared),
                                _mm_cmple_ps(squared, _mm_mul_ps(high, high))));
}

Vector4 Vector4AbsBelowHalfSqrt2(const Vector4& v)
{
    // -0.0f has just the sign bit set, so the and-not clears the sign and keeps the magnitude.
    const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), Load(v));
    return ToVector4(_mm_cmplt_ps(magnitude, _mm_set1_ps(0.707f)));
}

Vector4 Vector4Select(const Vector4& mask, const Vector4& a, const Vector4& b)
{
    // The blend works bit by bit, so each mask lane must be all ones or all zeros; a partial mask
    // would mix bits of a and b.
    const __m128 m = Load(mask);
    return ToVector4(_mm_or_ps(_mm_and_ps(m, Load(a)), _mm_andnot_ps(m, Load(b))));
}
