#pragma once
// The four-lane thresholds of the hull kernels and the narrow-phase pair tests, as splats with
// their exact lane bits. They are compile-time values in read-only data, so every collision job
// thread sees them set before the first physics step without any start-up ordering. Where the
// collision primitives or core already hold a value, the name here refers to that
// one object. Several squares are the single-precision products of their bases, not the nearest
// float to the exact square; the bits say which.
#include <cstdint>

#include "collision/primitives/collision_constants.h"
#include "core/math/vector_constants.h"

namespace ko::collision::VecConst
{
using KoMathVPU::Vector4;

constexpr Vector4 SplatBits(uint32_t bits)
{
    return KoMathVPU::Detail::FromLaneBits(bits, bits, bits, bits);
}

// ---- guards of reciprocals and normalisations -----------------------------------------------

// 1e-30: a squared length or divisor at or below it counts as zero.
inline constexpr const Vector4& Tiny = GeometryTiny;
// 2^-23 = 1.1920929e-07.
inline constexpr const Vector4& FloatEpsilon = KoMathVPU::kVectorFloatEpsilon;
inline constexpr Vector4 Epsilon8 = SplatBits(0x322BCC77u);       // 1e-8
inline constexpr Vector4 SignMask = SplatBits(0x80000000u);       // the sign bit alone
inline constexpr Vector4 AllBits = SplatBits(0xFFFFFFFFu);        // a true mask lane
inline constexpr Vector4 SmallestNormal = SplatBits(0x00800000u); // 1.1754944e-38

// ---- angular tolerances (squared cosines and their complements) ------------------------------

inline constexpr Vector4 ParallelCosine = SplatBits(0x3F7FBE77u);                  // 0.999
inline constexpr Vector4 ParallelCosineSquared = SplatBits(0x3F7F7CFFu);           // 0.999² = 0.998001039
inline constexpr Vector4 ParallelCosineSquaredComplement = SplatBits(0x3B030100u); // 1 − that = 0.001998961
// √(1 − 0.999²) = 0.044710178, the sine of the same angle, and its square 0.0019990001.
inline constexpr Vector4 ParallelSine = SplatBits(0x3D372205u);
inline constexpr Vector4 ParallelSineSquared = SplatBits(0x3B0301A8u);
// The hull tests' threshold 1 − 0.0447101779² = 0.998000979 and 1 − that = 0.0019990206.
inline constexpr Vector4 HullParallelCosineSquared = SplatBits(0x3F7F7CFEu);
inline constexpr Vector4 HullParallelComplement = SplatBits(0x3B030200u);
// The sphere–cylinder test's own threshold 0.998 and 1 − 0.998 = 0.001999974.
inline constexpr Vector4 CylinderSphereCosineSquared = SplatBits(0x3F7F7CEEu);
inline constexpr Vector4 CylinderSphereComplement = SplatBits(0x3B031200u);
inline constexpr Vector4 PointNine = SplatBits(0x3F666666u); // 0.9
// Two different 0.81s: 0.9 squared in single precision (the box–triangle clip) and 1 − 0.19
// (the hull feature thresholds), one bit apart.
inline constexpr Vector4 PointNineSquared = SplatBits(0x3F4F5C28u);       // 0.809999943
inline constexpr Vector4 HullFeatureThreshold = SplatBits(0x3F4F5C29u);   // 0.810000002
inline constexpr Vector4 HullFeatureSineSquared = SplatBits(0x3E428F5Cu); // 0.4358899² = 0.19
// 1 + √(2^-23), the box–box gate on the edge axes: 1.00034523.
inline constexpr Vector4 BoxEdgeAxisGate = SplatBits(0x3F800B50u);

// ---- lengths and depths ---------------------------------------------------------------------

inline constexpr Vector4 DeepPointDepth = SplatBits(0x3A83126Fu);        // 0.001, below a one-sided triangle
inline constexpr Vector4 RefineOffsetSquared = SplatBits(0x3D23D70Au);   // 0.04
inline constexpr Vector4 ShortestPerpendicular = SplatBits(0x2D2FEBFFu); // 1e-11
inline constexpr Vector4 ShortestCross = SplatBits(0x2EDBE6FFu);         // 1e-10
inline constexpr Vector4 NormalConeTolerance = SplatBits(0x3727C5ACu);   // 1e-5
inline constexpr Vector4 RimAxisMinimum = SplatBits(0x358637BDu);        // 1e-6
inline constexpr Vector4 ConvergenceStep = SplatBits(0x38D1B717u);       // 1e-4
inline constexpr Vector4 CircleRelativeEpsilon = SplatBits(0x33D6BF95u); // 1e-7

// ---- starting bests and plain numbers ---------------------------------------------------------

inline constexpr Vector4 Huge = SplatBits(0x7CF0BDC2u);         // 1e37
inline constexpr Vector4 LargeValue = SplatBits(0x7E967699u);   // 1e38
inline constexpr Vector4 MaxFloat = SplatBits(0x7F7FFFFFu);     // 3.40282347e38
inline constexpr Vector4 MostNegative = SplatBits(0xFF7FFFFFu); // −3.40282347e38
inline constexpr Vector4 Half = SplatBits(0x3F000000u);
inline constexpr Vector4 One = SplatBits(0x3F800000u);
inline constexpr Vector4 OneAndHalf = SplatBits(0x3FC00000u);
inline constexpr Vector4 Two = SplatBits(0x40000000u);
inline constexpr Vector4 MinusOne = SplatBits(0xBF800000u);
} // namespace ko::collision::VecConst
