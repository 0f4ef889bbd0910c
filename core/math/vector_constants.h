#pragma once
#include <bit>
#include <cstdint>

#include "core/math/vector.h"

// Vector constants shared by the collision primitives, the constraint solver and the graphics
// module's per-frame rendering. Each is a compile-time value in read-only data: one definition
// for the whole program, readable before any initializer has run.
namespace KoMathVPU
{
namespace Detail
{
struct LaneBits
{
    uint32_t x, y, z, w;
};
// Four raw 32-bit lane patterns as a vector, at compile time.
constexpr Vector4 FromLaneBits(uint32_t x, uint32_t y, uint32_t z, uint32_t w)
{
    return std::bit_cast<Vector4>(LaneBits{x, y, z, w});
}
} // namespace Detail

// 2^-23 in every lane.
inline constexpr Vector4 kVectorFloatEpsilon =
    Detail::FromLaneBits(0x34000000u, 0x34000000u, 0x34000000u, 0x34000000u);
// 2^-12 in every lane.
inline constexpr Vector4 kVectorSmallTolerance =
    Detail::FromLaneBits(0x39800000u, 0x39800000u, 0x39800000u, 0x39800000u);
// Integer -16384, float 2^-14, float 131071.99 (the largest float below 2^17) and 0.
inline constexpr Vector4 kVectorConversionConstants =
    Detail::FromLaneBits(0xFFFFC000u, 0x38800000u, 0x47FFFFFFu, 0u);
} // namespace KoMathVPU
