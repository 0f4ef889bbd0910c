#pragma once
#include <cstdint>

#include "core/math/vector.h"

// The four-lane constants the physics code reads, made once at start-up (the reciprocals as
// refined estimates, as every reciprocal of the physics is).
struct PhysicsConstants
{
    KoMathVPU::Vector4 sixty, oneAndHalf, three, four, twelve, twelfth, third, quarter, twoFifths,
        eightFifths, threeQuarters, radiansPerSecondToRpm, rpmToRadiansPerSecond, gravity, one, half, fifth,
        nineTenths, fifteenth, five, ten, hundred, fiveHundred, thousand, secondsPerHour, hundredThousand,
        tenMicro, epsilon, tenth, fifteenHundredths, hundredth, halfSqrt2, thousandth, pi, twoPi, zero;
    KoMathVPU::Vector4 worldBoundsMin, worldBoundsMax;
    // 260 mph in metres per second, that over 60 and its ceiling.
    KoMathVPU::Vector4 topSpeed, topSpeedPerStep, contactMargin;
    KoMathVPU::Vector4 speedLimit, metresPerSecondToMph;
    KoMathVPU::Vector4 axes[6];
    // The box corners' sign vectors (x, y, z, w = x).
    KoMathVPU::Vector4 corners[8];
    KoMathVPU::Vector4 minusTwoDegrees;
    KoMathVPU::Vector4 largestFloat, smallestNormal, low24Mask;
};

// Built on the first call, the same record ever after.
const PhysicsConstants& GetPhysicsConstants();

// Per lane (1 - tolerance)^2 <= |v|^2 <= (1 + tolerance)^2, as a mask.
KoMathVPU::Vector4 Vector4IsNearUnitLength(const KoMathVPU::Vector4& v, const KoMathVPU::Vector4& tolerance);
// Per lane |v| < 0.707, as a mask.
KoMathVPU::Vector4 Vector4AbsBelowHalfSqrt2(const KoMathVPU::Vector4& v);
// Lane-wise mask ? a : b.
KoMathVPU::Vector4 Vector4Select(const KoMathVPU::Vector4& mask, const KoMathVPU::Vector4& a,
                                 const KoMathVPU::Vector4& b);
