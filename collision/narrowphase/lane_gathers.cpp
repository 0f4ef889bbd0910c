/*
 * Four-lane helpers that gather lanes from several vectors, compare, negate and scale them, choose
 * the smallest of three or four values without branching, and read a few shape and bit-set values.
 * The minimum helpers work in pairs: a mask is built from the key values, then the matching select
 * applies it to any vector, so data can follow the key it belongs to. Functions writing through
 * `out` read their inputs before storing, so `out` may be one of the inputs.
 */
#include "collision/narrowphase/lane_gathers.h"

#include "collision/hulls/lane_operations.h"

namespace ko::collision
{
namespace
{
using Lane::Load;

Vector4& LgPut(Vector4& out, __m128 v)
{
    Lane::Store(out, v);
    return out;
}

Vector4& LgSplatMul(Vector4& out, float f, const Vector4& b)
{
    return LgPut(out, _mm_mul_ps(_mm_set1_ps(f), Load(b)));
}
} // namespace

// The fourth lane repeats c.x instead of being zero, so a four-lane sum would count it.
Vector4 GatherZXY(const Vector4& a, const Vector4& b, const Vector4& c)
{
    return Vector4{a.z, b.x, c.y, c.x};
}
Vector4 GatherYZX(const Vector4& a, const Vector4& b, const Vector4& c)
{
    return Vector4{a.y, b.z, c.x, c.x};
}
Vector4 GatherW3(const Vector4& a, const Vector4& b, const Vector4& c)
{
    return Vector4{a.w, b.w, c.w, c.x};
}
Vector4 GatherX4(const Vector4& a, const Vector4& b, const Vector4& c, const Vector4& d)
{
    return Vector4{a.x, b.x, c.x, d.x};
}
Vector4 GatherY4(const Vector4& a, const Vector4& b, const Vector4& c, const Vector4& d)
{
    return Vector4{a.y, b.y, c.y, d.y};
}

// The second argument's x is tested against a lane of the first; equality passes and a NaN on
// either side fails.
bool IsAtLeastX(const Vector4& a, const Vector4& b)
{
    return b.x >= a.x;
}
bool IsAtLeastY(const Vector4& a, const Vector4& b)
{
    return b.x >= a.y;
}
bool IsAtLeastZ(const Vector4& a, const Vector4& b)
{
    return b.x >= a.z;
}
bool IsAtLeastW(const Vector4& a, const Vector4& b)
{
    return b.x >= a.w;
}

// Flipping two axes is a half turn about the third, so handedness is kept; w passes through.
Vector4& NegateXZ(Vector4& out, const Vector4& v)
{
    out = Vector4{-v.x, v.y, -v.z, v.w};
    return out;
}
Vector4& NegateXY(Vector4& out, const Vector4& v)
{
    out = Vector4{-v.x, -v.y, v.z, v.w};
    return out;
}
Vector4& Min3(Vector4& out, const Vector4& a, const Vector4& b, const Vector4& c)
{
    return LgPut(out, _mm_min_ps(_mm_min_ps(Load(a), Load(b)), Load(c)));
}
Vector4& AnyPerpendicular(Vector4& out, const Vector4& v)
{
    const __m128 vv = Load(v);
    // Crossing with y only when |y| < |x| keeps the axis from being parallel to a nonzero v:
    // (1,0,0) gives (0,0,1), and (0,0,5) takes the x axis and gives (0,5,0). The result is not
    // normalized.
    const bool yAxis = Lane::LaneX(_mm_cmplt_ps(Lane::Abs(_mm_set1_ps(v.y)), Lane::Abs(_mm_set1_ps(v.x))));
    const __m128 h = yAxis ? _mm_setr_ps(0.0f, 1.0f, 0.0f, 0.0f) : _mm_setr_ps(1.0f, 0.0f, 0.0f, 0.0f);
    return LgPut(out, Lane::WithW(Lane::Cross3(vv, h), _mm_setzero_ps()));
}
Vector4& MinLaneMask3(Vector4& out, const Vector4& v)
{
    const __m128 x = _mm_set1_ps(v.x), y = _mm_set1_ps(v.y), z = _mm_set1_ps(v.z);
    // Strict comparisons send ties to the later lane: (1,1,2) selects y, and three equal values
    // select z.
    const __m128 m = _mm_and_ps(_mm_cmplt_ps(x, y), _mm_cmplt_ps(x, z));
    const __m128 yz = _mm_cmplt_ps(y, z);
    const __m128 yLane = _mm_castsi128_ps(_mm_setr_epi32(0, -1, 0, 0));
    return LgPut(out, Lane::Select(yLane, yz, m));
}
Vector4& SelectByMinMask3(Vector4& out, const Vector4& m, const Vector4& a)
{
    const __m128 mm = Load(m);
    const __m128 yOrZ = Lane::Select(_mm_shuffle_ps(mm, mm, 0x55), _mm_set1_ps(a.y), _mm_set1_ps(a.z));
    // The x mask is applied last because it outranks y: for keys (1,2,3) both masks are set and x
    // must win.
    return LgPut(out, Lane::Select(_mm_shuffle_ps(mm, mm, 0x00), _mm_set1_ps(a.x), yOrZ));
}
Vector4& MinLaneMask4(Vector4& out, const Vector4& v)
{
    const __m128 x = _mm_set1_ps(v.x), y = _mm_set1_ps(v.y), z = _mm_set1_ps(v.z), w = _mm_set1_ps(v.w);
    const __m128 xy = _mm_cmplt_ps(x, y), zw = _mm_cmplt_ps(z, w);
    // A knockout: (4,2,3,1) leaves p = 2 and q = 1, so pq is clear and, with zw clear too, the
    // select returns the w lane.
    const __m128 p = Lane::Select(xy, x, y), q = Lane::Select(zw, z, w);
    const __m128 pq = _mm_cmplt_ps(p, q);
    // (pq, xy, zw, zw)
    const __m128 low = _mm_unpacklo_ps(pq, xy);       // (pq, xy, pq, xy)
    return LgPut(out, _mm_shuffle_ps(low, zw, 0x04)); // (low.x, low.y, zw.x, zw.x)
}
Vector4& SelectByMinMask4(Vector4& out, const Vector4& m, const Vector4& a)
{
    const __m128 mm = Load(m);
    const __m128 first = Lane::Select(_mm_shuffle_ps(mm, mm, 0x55), _mm_set1_ps(a.x), _mm_set1_ps(a.y));
    const __m128 second = Lane::Select(_mm_shuffle_ps(mm, mm, 0xAA), _mm_set1_ps(a.z), _mm_set1_ps(a.w));
    return LgPut(out, Lane::Select(_mm_shuffle_ps(mm, mm, 0x00), first, second));
}

Vector4& SplatLaneMulX(Vector4& out, const Vector4& a, const Vector4& b)
{
    return LgSplatMul(out, a.x, b);
}
Vector4& SplatLaneMulY(Vector4& out, const Vector4& a, const Vector4& b)
{
    return LgSplatMul(out, a.y, b);
}
Vector4& SplatLaneMulZ(Vector4& out, const Vector4& a, const Vector4& b)
{
    return LgSplatMul(out, a.z, b);
}
Vector4& SplatLaneMulW(Vector4& out, const Vector4& a, const Vector4& b)
{
    return LgSplatMul(out, a.w, b);
}
Vector4& SplatDiffXY(Vector4& out, const Vector4& a, const Vector4& b)
{
    return LgPut(out, _mm_sub_ps(_mm_set1_ps(a.x), _mm_set1_ps(b.y)));
}
Vector4& SplatZOfPointee(Vector4& out, const Vector4* const* pointer)
{
    out = KoMathVPU::Vector4Splat<float>((*pointer)->z);
    return out;
}

Vector4& RoundingRadiusSplat(const ShapeInstance& view, Vector4& out)
{
    out = KoMathVPU::Vector4Splat<float>(view.dimensions.w);
    return out;
}
Vector4* CylinderLocalBounds(const ShapeInstance& view, Vector4 (&out)[2])
{
    const float r = view.dimensions.x, h = view.dimensions.y;
    // The axis lies along z, with w repeating it: dimensions (2,5) give (-2,-2,-5,-5) to
    // (2,2,5,5).
    out[0] = Vector4{-r, -r, -h, -h};
    out[1] = Vector4{r, r, h, h};
    return out;
}
Vector4& NinthRowWSplat(const Vector4 (&rows)[9], Vector4& out)
{
    out = KoMathVPU::Vector4Splat<float>(rows[8].w);
    return out;
}

void NoOperation() {}

bool BitSet64Test(std::span<const std::uint64_t> words, std::int64_t i)
{
    const std::int64_t w = i >> 6;
    // Negative indices shift to a negative word, so the sign is tested before the unsigned cast;
    // index 70 reads word 1, bit 6.
    if (w < 0 || static_cast<std::uint64_t>(w) >= words.size())
        return false;
    const std::uint64_t word = words[static_cast<std::size_t>(w)];
    if (word == 0)
        return false;
    return ((word >> (i - 64 * w)) & 1u) != 0;
}
} // namespace ko::collision
