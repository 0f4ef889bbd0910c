#pragma once
// Constant vectors the UI runtime reads: the Plisk movie player's lane selections, sign and unit
// vectors and identity display states, the text effects' half vector and the text layout's null
// identifier. All are compile-time values in read-only data, set before anything runs.
#include <array>
#include <bit>
#include <cstdint>

#include "core/math/vector.h"
#include "ui/runtime/plisk/plisk_movie.h"

namespace UiConstants
{
namespace Detail
{
// The byte-shuffle mask MakeLanePermuteMask builds from four lane numbers, at compile time.
constexpr KoMathVPU::Vector4 LaneSelection(uint32_t l0, uint32_t l1, uint32_t l2, uint32_t l3)
{
    const uint32_t lanes[4] = {l0, l1, l2, l3};
    std::array<uint8_t, 16> bytes{};
    for (int i = 0; i < 4; ++i)
        for (uint32_t k = 0; k < 4; ++k)
            bytes[size_t(i * 4 + k)] = uint8_t((4 * lanes[i] + k) & 31);
    return std::bit_cast<KoMathVPU::Vector4>(bytes);
}
} // namespace Detail

inline constexpr KoMathVPU::Vector4 HalfVector = {0.5f, 0.5f, 0.5f, 0.5f};
// (a.x, a.y, b.x, b.x), (a.z, a.w, b.x, b.x) and (a.x, a.y, b.x, b.y) for Vector4Permute.
inline constexpr KoMathVPU::Vector4 SelectXyAx = UiConstants::Detail::LaneSelection(0, 1, 4, 4);
inline constexpr KoMathVPU::Vector4 SelectZwAx = UiConstants::Detail::LaneSelection(2, 3, 4, 4);
inline constexpr KoMathVPU::Vector4 SelectXyAxy = UiConstants::Detail::LaneSelection(0, 1, 4, 5);
inline constexpr KoMathVPU::Vector4 UnitSignsX = {-1.0f, 1.0f, 0.0f, 0.0f};
inline constexpr KoMathVPU::Vector4 DoubleSignsXw = {2.0f, 0.0f, 0.0f, -2.0f};
inline constexpr KoMathVPU::Vector4 ZeroVector = {0.0f, 0.0f, 0.0f, 0.0f};
inline constexpr KoMathVPU::Vector4 OneVector = {1.0f, 1.0f, 1.0f, 1.0f};
// One copy for the sprite instances, one for the movie renderer.
inline constexpr DisplayState IdentityDisplayState[2] = {
    {{0.0f, 0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f, 1.0f}},
    {{0.0f, 0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f, 1.0f}}};
// The text layout's copy of the shared null identifier.
inline constexpr uint64_t NullId = 0;
} // namespace UiConstants
