/*
 * Unpacks 16-byte oriented boxes into three half axes and a centre, carries boxes and bounding
 * cubes into clip space, and tests them against the six clip planes. A box passes from
 * DecodeCompactBox through TransformCompactBox to ClipBoxOutside or ClipBoxNotInside, and a cube
 * joins the same tests through CubeToClipBox. Both tests get their numbers from PlaneDistances and
 * work on clip coordinates before the perspective divide, so w may be zero or negative.
 */
#include "render/packets/clip_culling.h"

#include <cmath>
#include <cstring>

#include "render/device/render_maths.h"
#include "render/resources/render_records.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace
{
constexpr float kCentreFactor = 3.051851e-5f;     // 1 / 32767
constexpr float kExtentFactor = 0.003921569f;     // 1 / 255
constexpr float kQuaternionFactor = 0.007874016f; // 1 / 127

int16_t ReadI16(const uint8_t* p)
{
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// 2 << e, kept exact for every five-bit exponent.
float PowerScale(uint32_t e)
{
    // An integer shift of 2 by 31 would not fit 32 bits; here e = 31 gives 2^32 and e = 3 gives
    // 16.
    return std::ldexp(2.0f, int(e));
}

Vector4 Extents(const uint8_t* box)
{
    const float scale = PowerScale(box[11] & 31u) * kExtentFactor;
    // The extent bytes lie in reverse, z at 8 up to x at 10. With exponent 1 the scale is 4 / 255,
    // so a byte of 51 gives 0.8.
    return Vector4{float(box[10]) * scale, float(box[9]) * scale, float(box[8]) * scale,
                   float(box[10]) * scale};
}

// Per plane pair of one axis: the radius is the sum of |a.w +- a.axis| over the half axes.
// Outside: centre distance below -radius for some plane; inside: beyond +radius for all.
void PlaneDistances(const Matrix44& box, __m128& distanceLow, __m128& distanceHigh, __m128& radiusLow,
                    __m128& radiusHigh)
{
    // Clearing the sign bit gives the absolute value, so a half axis adds to the radius whichever
    // way it points.
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    // Lanes: +x, +y, +z, -x (first vector), -y, -z, -y, -z (second; lanes 2-3 repeat).
    auto planes = [](const Vector4& v, __m128& low, __m128& high)
    {
        low = _mm_setr_ps(v.w + v.x, v.w + v.y, v.w + v.z, v.w - v.x);
        high = _mm_setr_ps(v.w - v.y, v.w - v.z, v.w - v.y, v.w - v.z);
    };
    planes(box.rows[3], distanceLow, distanceHigh);
    radiusLow = radiusHigh = _mm_setzero_ps();
    for (int i = 0; i < 3; ++i)
    {
        __m128 low, high;
        planes(box.rows[i], low, high);
        radiusLow = _mm_add_ps(radiusLow, _mm_and_ps(low, absMask));
        radiusHigh = _mm_add_ps(radiusHigh, _mm_and_ps(high, absMask));
    }
}
} // namespace

void DecodeCompactBox(const uint8_t box[16], Matrix44& out)
{
    uint16_t exponentWord;
    std::memcpy(&exponentWord, box + 2, 2);
    const float centreScale = PowerScale((exponentWord >> 7) & 31u) * kCentreFactor;
    // The stored order is x, exponent word, z, y, hence y from byte 6 and z from byte 4. With
    // centre exponent 3 a raw 32767 becomes 16.
    const Vector4 centre{float(ReadI16(box)) * centreScale, float(ReadI16(box + 6)) * centreScale,
                         float(ReadI16(box + 4)) * centreScale, 1.0f};
    const Vector4 extents = Extents(box);
    __m128 q = _mm_mul_ps(_mm_setr_ps(float(int8_t(box[15])), float(int8_t(box[14])), float(int8_t(box[13])),
                                      float(int8_t(box[12]))),
                          _mm_set1_ps(kQuaternionFactor));
    // Byte rounding leaves the quaternion off unit length: two components of 90 / 127 give a
    // squared length near 1.004. The rotation formula below assumes length one and would otherwise
    // stretch the axes.
    q = _mm_mul_ps(q, ReciprocalSqrtOneStep(KoMathVPU::Dot4(q, q)));
    float v[4];
    _mm_storeu_ps(v, q);
    const float x = v[0], y = v[1], z = v[2], w = v[3];
    out.rows[0] = Vector4{(1 - 2 * (y * y + z * z)) * extents.x, 2 * (x * y + w * z) * extents.x,
                          2 * (x * z - w * y) * extents.x, 0.0f};
    out.rows[1] = Vector4{2 * (x * y - w * z) * extents.y, (1 - 2 * (x * x + z * z)) * extents.y,
                          2 * (y * z + w * x) * extents.y, 0.0f};
    out.rows[2] = Vector4{2 * (x * z + w * y) * extents.z, 2 * (y * z - w * x) * extents.z,
                          (1 - 2 * (x * x + y * y)) * extents.z, 0.0f};
    out.rows[3] = centre;
}

void CompactBoxExtents(const uint8_t box[16], Vector4& out)
{
    out = Extents(box);
}

void TransformCompactBox(const RenderPrimitive* primitive, const Matrix44& worldViewProj, Matrix44& out)
{
    Matrix44 box;
    DecodeCompactBox(reinterpret_cast<const uint8_t*>(primitive->compactBox), box);
    MultiplyMatrix(out, box, worldViewProj);
}

void CubeToClipBox(const float cube[4], const Matrix44& worldViewProj, Matrix44& out)
{
    const __m128 w = _mm_set1_ps(cube[3]);
    // Built in a local, so out may be the same matrix as worldViewProj.
    Matrix44 r;
    for (int i = 0; i < 3; ++i)
        KoMathVPU::Store(r.rows[i], _mm_mul_ps(KoMathVPU::Load(worldViewProj.rows[i]), w));
    r.rows[3] = TransformRow(Vector4{cube[0], cube[1], cube[2], 1.0f}, worldViewProj);
    out = r;
}

bool ClipBoxOutside(const Matrix44& box)
{
    __m128 dLow, dHigh, rLow, rHigh;
    PlaneDistances(box, dLow, dHigh, rLow, rHigh);
    const __m128 zero = _mm_setzero_ps();
    // The comparison is strict: centre x = 2, w = 1 and half size 1 give distance -1 against
    // radius 1, which touches the plane and is kept. A box that misses the volume only past a
    // corner, outside no single plane, is kept as well.
    const __m128 outside =
        _mm_or_ps(_mm_cmplt_ps(dLow, _mm_sub_ps(zero, rLow)), _mm_cmplt_ps(dHigh, _mm_sub_ps(zero, rHigh)));
    return _mm_movemask_ps(outside) != 0;
}

bool ClipBoxNotInside(const Matrix44& box)
{
    __m128 dLow, dHigh, rLow, rHigh;
    PlaneDistances(box, dLow, dHigh, rLow, rHigh);
    // Strict again, so touching a plane from inside counts as not inside. A NaN lane compares
    // false, which also yields not inside.
    const __m128 inside = _mm_and_ps(_mm_cmpgt_ps(dLow, rLow), _mm_cmpgt_ps(dHigh, rHigh));
    return _mm_movemask_ps(inside) != 0xF;
}
