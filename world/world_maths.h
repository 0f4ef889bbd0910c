#pragma once
#include <cstdint>

#include "core/math/vector.h"

// Small value operations of the world code on the four-lane types, with the Newton refinements
// it relies on, and the fixed word lists and constants of its records.
namespace WorldMaths
{
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

// Estimate refined twice: r = (2 - v r) r.
Vector4& Reciprocal(Vector4& out, const Vector4& v);
// v x (1 / s), the reciprocal taken once.
Vector4& ScaleByReciprocal(Vector4& out, const Vector4& v, float s);
Vector4& SqrtBroadcast(Vector4& out, float s);
// Of (x, y), broadcast to four lanes.
Vector4& Length2D(Vector4& out, const Vector4& v);
Vector4& LengthSquared2D(Vector4& out, const Vector4& v);
// (x, y) over the length from the refined reciprocal square root; z and w are scaled alike.
// A zero vector is the caller's to avoid.
Vector4& Normalise2D(Vector4& out, const Vector4& v);
// Lane-wise (mask & b) | (~mask & c).
Vector4& Select(Vector4& out, const Vector4& mask, const Vector4& b, const Vector4& c);
// |x|, |y| and |z| each within the matching lane of the tolerance.
bool WithinTolerance(const Vector4& v, const Vector4& tolerance);
// First byte lowest.
constexpr uint32_t WordFromBytes(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3)
{
    return uint32_t(b0) | uint32_t(b1) << 8 | uint32_t(b2) << 16 | uint32_t(b3) << 24;
}
} // namespace WorldMaths

struct alignas(16) QuaternionPosition
{
    KoMathVPU::Vector4 rotation;
    KoMathVPU::Vector4 position;
};

// The rotation of a unit quaternion with the position as row 3. The quaternion is scaled by
// sqrt 2 first so the products are the doubled terms; the diagonal is (0.5 - a^2) + (0.5 - b^2).
void QuaternionToMatrix(KoMathVPU::Matrix44& out, const KoMathVPU::Vector4& quaternion,
                        const KoMathVPU::Vector4& position);
void QuaternionToMatrix(KoMathVPU::Matrix44& out, const QuaternionPosition& block);

// count 8-byte words, in blocks of eight, entering the first block at count mod 8.
void CopyQwords(uint64_t* destination, const uint64_t* source, uint32_t count);

// {words[N]; count}, the count after the words.
template <uint32_t N> struct WorldWordList
{
    uint32_t words[N];
    uint32_t count;

    void Clear() { count = 0; }
    // The new word's index, or -1 when the list is full.
    int32_t Append(uint32_t word)
    {
        if (count >= N)
            return -1;
        words[count] = word;
        return int32_t(count++);
    }
    void RemoveAt(uint32_t index)
    {
        if (index >= count)
            return;
        for (uint32_t i = index + 1; i < count; ++i)
            words[i - 1] = words[i];
        --count;
    }
    void RemoveValue(uint32_t word)
    {
        uint32_t kept = 0;
        for (uint32_t i = 0; i < count; ++i)
            if (words[i] != word)
                words[kept++] = words[i];
        count = kept;
    }
};

// The n-th record of a zone list's 80- or 96-byte record table.
template <uint32_t RecordBytes> inline uint8_t* ZoneRecordAt(uint8_t* table, uint32_t n)
{
    static_assert(RecordBytes == 80 || RecordBytes == 96);
    return table + size_t(n) * RecordBytes;
}

// The vector constants of the world code, each in four lanes unless noted.
namespace WorldConstants
{
using KoMathVPU::Vector4;
constexpr Vector4 Splat(float v)
{
    return Vector4{v, v, v, v};
}
inline constexpr Vector4 kZero = Splat(0.0f);
inline constexpr Vector4 kOne = Splat(1.0f);
inline constexpr Vector4 kHalf = Splat(0.5f);
inline constexpr Vector4 kEpsilon = Splat(1.1920929e-7f);
inline constexpr Vector4 k1e5 = Splat(1e-5f);
inline constexpr Vector4 kHundredth = Splat(0.01f);
inline constexpr Vector4 kFifteenth = Splat(1.0f / 15.0f);
inline constexpr Vector4 kPoint2 = Splat(0.2f);
inline constexpr Vector4 kPoint4 = Splat(0.4f);
inline constexpr Vector4 kPoint75 = Splat(0.75f);
inline constexpr Vector4 kPoint91 = Splat(0.91f);
inline constexpr Vector4 kOneAndHalf = Splat(1.5f);
inline constexpr Vector4 kThree = Splat(3.0f);
inline constexpr Vector4 kFour = Splat(4.0f);
inline constexpr Vector4 kTen = Splat(10.0f);
inline constexpr Vector4 kTwelve = Splat(12.0f);
inline constexpr Vector4 kSixty = Splat(60.0f);
inline constexpr Vector4 kHundred = Splat(100.0f);
inline constexpr Vector4 kThousand = Splat(1000.0f);
inline constexpr Vector4 k3600 = Splat(3600.0f);
inline constexpr Vector4 k625 = Splat(625.0f);
inline constexpr Vector4 k511 = Splat(511.0f);
inline constexpr Vector4 k511Half = Splat(511.5f);
inline constexpr Vector4 kGravity = Splat(9.81f);
inline constexpr Vector4 kSqrt2 = Splat(1.4142135f);
inline constexpr Vector4 kRpmPerRadian = Splat(9.5492966f); // 60 / 2pi
inline constexpr Vector4 kRadianPerRpm = Splat(0.10471976f); // 2pi / 60
inline constexpr Vector4 kThird = Splat(1.0f / 3.0f);
inline constexpr Vector4 kQuarter = Splat(1.0f / 4.0f);
inline constexpr Vector4 kTwelfth = Splat(1.0f / 12.0f);
inline constexpr Vector4 kThreeQuarters = Splat(3.0f / 4.0f);
inline constexpr Vector4 kWorldMinimum = {-8000.0f, -600.0f, -13000.0f, -8000.0f};
inline constexpr Vector4 kWorldMaximum = {12000.0f, 1000.0f, 8000.0f, 12000.0f};
inline constexpr Vector4 kChevronYellow = {1.0f, 0.82f, 0.0f, 1.0f};
inline constexpr Vector4 kChevronOrange = {1.0f, 0.27f, 0.0f, 1.0f};
} // namespace WorldConstants
