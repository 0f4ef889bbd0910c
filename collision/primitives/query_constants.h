#pragma once
#include "collision/primitives/collision_constants.h"
#include "core/math/vector_constants.h"

// Constant vectors of the scene collision queries. Compile-time values in read-only data, one
// definition each, so no start-up order matters and every reader sees the same bits.
namespace ko::collision
{
namespace Detail
{
constexpr Vector4 SplatBits(uint32_t bits)
{
    return KoMathVPU::Detail::FromLaneBits(bits, bits, bits, bits);
}
} // namespace Detail

// 1e-5: the segment-triangle tests' relative tolerance.
inline constexpr Vector4 QueryTolerance = Detail::SplatBits(0x3727C5ACu);
// 1e-8: the smallest determinant the segment-triangle tests accept.
inline constexpr Vector4 QueryMinDeterminant = Detail::SplatBits(0x322BCC77u);
// 5.0: vertical margin the partition refit adds per object.
inline constexpr Vector4 RefitMargin = Detail::SplatBits(0x40A00000u);
// 1e6 and -1e6: a node's lowest and highest y before the refit has seen an object.
inline constexpr Vector4 RefitEmptyLow = Detail::SplatBits(0x49742400u);
inline constexpr Vector4 RefitEmptyHigh = Detail::SplatBits(0xC9742400u);
// Child centres as fractions of the parent's side, children 0 to 3, as (x, 0, z, x).
inline constexpr Vector4 QuadrantOffsets[4] = {
    Vector4{-0.25f, 0.0f, -0.25f, -0.25f},
    Vector4{0.25f, 0.0f, -0.25f, 0.25f},
    Vector4{-0.25f, 0.0f, 0.25f, -0.25f},
    Vector4{0.25f, 0.0f, 0.25f, 0.25f},
};
// 1e-4: how close a segment's line may pass a box corner and still count as through it.
inline constexpr Vector4 SegmentCentreTolerance = Detail::SplatBits(0x38D1B717u);
// Pi in single precision.
inline constexpr Vector4 SoupPi = Detail::SplatBits(0x40490FDBu);
// 0.001: the plane-intersection determinant floor and the transform record's length slack.
inline constexpr Vector4 SoupParameterStep = Detail::SplatBits(0x3A83126Fu);
// 500.0: the poly-soup cell size; 1000/65536: one vertex quantum.
inline constexpr Vector4 SoupScale = Detail::SplatBits(0x43FA0000u);
inline constexpr Vector4 SoupQuantum = Detail::SplatBits(0x3C7A0000u);
} // namespace ko::collision
