/*
 * Works lane by lane on four-lane vectors, builds a matrix from a quaternion and copies runs of
 * 8-byte words. The WorldMaths vector functions write to out and return it, so calls can nest.
 * They read their inputs before the final write, so out may be the same vector as an input.
 */
#include "world/world_maths.h"

#include <cmath>
#include <cstring>

namespace WorldMaths
{
using namespace KoMathVPU;

Vector4& Reciprocal(Vector4& out, const Vector4& v)
{
    Store(out, ReciprocalRefined(Load(v)));
    return out;
}

Vector4& ScaleByReciprocal(Vector4& out, const Vector4& v, float s)
{
    // A zero s makes r infinite, and a lane of 0 times that is NaN.
    const float r = 1.0f / s;
    out = Vector4{v.x * r, v.y * r, v.z * r, v.w * r};
    return out;
}

Vector4& SqrtBroadcast(Vector4& out, float s)
{
    const float r = std::sqrt(s);
    out = Vector4{r, r, r, r};
    return out;
}

Vector4& LengthSquared2D(Vector4& out, const Vector4& v)
{
    const float l = v.x * v.x + v.y * v.y;
    out = Vector4{l, l, l, l};
    return out;
}

Vector4& Length2D(Vector4& out, const Vector4& v)
{
    // out holds the squared length between the two calls: (3, 4) gives 25, then 5 in four lanes.
    LengthSquared2D(out, v);
    return SqrtBroadcast(out, out.x);
}

Vector4& Normalise2D(Vector4& out, const Vector4& v)
{
    // r = (1 - v r^2)(0.5 r) + r, twice.
    const float l = v.x * v.x + v.y * v.y;
    const float r = _mm_cvtss_f32(ReciprocalSqrtRefined(_mm_set1_ps(l)));
    out = Vector4{v.x * r, v.y * r, v.z * r, v.w * r};
    return out;
}

Vector4& Select(Vector4& out, const Vector4& mask, const Vector4& b, const Vector4& c)
{
    // The mask works on bits: all ones take b, all zeros take c, and a plain 1.0f would mix both.
    const __m128 m = Load(mask);
    Store(out, _mm_or_ps(_mm_and_ps(m, Load(b)), _mm_andnot_ps(m, Load(c))));
    return out;
}

bool WithinTolerance(const Vector4& v, const Vector4& tolerance)
{
    // The bounds are inclusive, w is ignored, and a NaN in x, y or z fails.
    return std::fabs(v.x) <= tolerance.x && std::fabs(v.y) <= tolerance.y && std::fabs(v.z) <= tolerance.z;
}
} // namespace WorldMaths

void QuaternionToMatrix(KoMathVPU::Matrix44& out, const KoMathVPU::Vector4& quaternion,
                        const KoMathVPU::Vector4& position)
{
    constexpr float kSqrt2 = 1.4142135f;
    const float x = quaternion.x * kSqrt2;
    const float y = quaternion.y * kSqrt2;
    const float z = quaternion.z * kSqrt2;
    const float w = quaternion.w * kSqrt2;
    const float xx = x * x, yy = y * y, zz = z * z;
    // A quarter turn about y scales y and w to 1, so this row becomes (0, 0, -1).
    out.rows[0] = {(0.5f - yy) + (0.5f - zz), x * y + w * z, x * z - w * y, 0.0f};
    out.rows[1] = {x * y - w * z, (0.5f - xx) + (0.5f - zz), y * z + w * x, 0.0f};
    out.rows[2] = {x * z + w * y, y * z - w * x, (0.5f - xx) + (0.5f - yy), 0.0f};
    out.rows[3] = position;
}

void QuaternionToMatrix(KoMathVPU::Matrix44& out, const QuaternionPosition& block)
{
    QuaternionToMatrix(out, block.rotation, block.position);
}

void CopyQwords(uint64_t* destination, const uint64_t* source, uint32_t count)
{
    // A count of zero would otherwise enter at case 0 and copy eight words.
    if (count == 0)
        return;
    // Rounds up to count the partial block: 17 words give 3 blocks, of 1, 8 and 8.
    uint32_t blocks = (count + 7) / 8;
    // Enters the first block part-way, so every later block is a whole eight.
    switch (count % 8)
    {
    case 0:
        do
        {
            *destination++ = *source++;
            [[fallthrough]];
        case 7:
            *destination++ = *source++;
            [[fallthrough]];
        case 6:
            *destination++ = *source++;
            [[fallthrough]];
        case 5:
            *destination++ = *source++;
            [[fallthrough]];
        case 4:
            *destination++ = *source++;
            [[fallthrough]];
        case 3:
            *destination++ = *source++;
            [[fallthrough]];
        case 2:
            *destination++ = *source++;
            [[fallthrough]];
        case 1:
            *destination++ = *source++;
        } while (--blocks > 0);
    }
}
