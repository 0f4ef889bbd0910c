#pragma once
// The visibility test of a bounding sphere against a view frustum held as eight four-lane
// vectors (128 bytes): nx, ny, nz, d of planes A0..A3, then of planes B0..B3. The renderer's
// builder fills it (block A the side planes 2, 4, 3, 5; block B planes 1, 0, 1, 0, so the spare
// lanes repeat real planes), negated so that a centre c lies outside plane k when
// nx*c.x + ny*c.y + nz*c.z - d > 0.
#include "core/math/vector.h"

namespace Frustum
{
constexpr unsigned kVectors = 8;

// False when the sphere (centre in lanes 0..2, radius in lane 3) lies wholly outside one plane:
// r < n.c - d in some lane of either block. Strict and ordered, so a sphere touching a plane from
// outside is kept and a NaN never rejects. Pure: the frustum-test jobs call it from workers.
inline bool TestSphere(const KoMathVPU::Vector4 planes[kVectors], const KoMathVPU::Vector4& sphere)
{
    using namespace KoMathVPU;
    const __m128 s = Load(sphere);
    const __m128 x = SplatX(s), y = SplatY(s), z = SplatZ(s), r = SplatW(s);
    auto outside = [&](const Vector4* block)
    {
        const __m128 p =
            _mm_sub_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(Load(block[0]), x), _mm_mul_ps(Load(block[1]), y)),
                                  _mm_mul_ps(Load(block[2]), z)),
                       Load(block[3]));
        return _mm_cmplt_ps(r, p);
    };
    return _mm_movemask_ps(_mm_or_ps(outside(planes), outside(planes + 4))) == 0;
}

// Four planes held four-wide (x coefficients, y coefficients, z coefficients, distances): true
// when x_i p.x + y_i p.y + z_i p.z - d_i is at most margin i for every plane i (a lane equal to
// its margin passes). With a sphere's radius in every lane it tells that the sphere is not
// outside any plane; with a negative margin, that a box around the point lies wholly inside.
inline bool TestSphereFourPlanes(const KoMathVPU::Vector4 planes[4], const KoMathVPU::Vector4& point,
                                 const KoMathVPU::Vector4& margin)
{
    using namespace KoMathVPU;
    const __m128 p = _mm_loadu_ps(&point.x);
    const __m128 t = _mm_sub_ps(
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(Load(planes[0]), SplatX(p)), _mm_mul_ps(Load(planes[1]), SplatY(p))),
                   _mm_mul_ps(Load(planes[2]), SplatZ(p))),
        Load(planes[3]));
    return _mm_movemask_ps(_mm_cmpgt_ps(t, Load(margin))) == 0;
}
} // namespace Frustum
