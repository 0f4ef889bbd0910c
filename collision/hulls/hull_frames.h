#pragma once
// Moving points and directions between the world and a hull's frame (transform rows X, Y, Z and
// the position), as every hull wrapper and query layer does it.
#include "collision/hulls/lane_operations.h"

namespace ko::collision::HullFrames
{
// ((q - T).X, (q - T).Y, (q - T).Z, 0).
inline Vector4 IntoHullFrame(const Vector4& q, const Matrix44Affine& t)
{
    const __m128 r = _mm_sub_ps(Lane::Load(q), Lane::Load(t.rows[3]));
    return Vector4{_mm_cvtss_f32(Lane::Dot3(r, Lane::Load(t.rows[0]))),
                   _mm_cvtss_f32(Lane::Dot3(r, Lane::Load(t.rows[1]))),
                   _mm_cvtss_f32(Lane::Dot3(r, Lane::Load(t.rows[2]))), 0.0f};
}

// a.x X + a.y Y + a.z Z over all four lanes of the axis rows.
inline Vector4 OutOfHullFrame(const Vector4& a, const Matrix44Affine& t)
{
    Vector4 out;
    Vector3Rotate(out, a, t);
    return out;
}

// Each axis row of `from` re-expressed with the axes of `to`, and from's position mapped into
// to's frame.
inline Matrix44Affine RelativeFrame(const Matrix44Affine& from, const Matrix44Affine& to)
{
    Matrix44Affine m;
    for (uint32_t r = 0; r < 3; ++r)
    {
        const __m128 row = Lane::Load(from.rows[r]);
        m.rows[r] = Vector4{_mm_cvtss_f32(Lane::Dot3(row, Lane::Load(to.rows[0]))),
                            _mm_cvtss_f32(Lane::Dot3(row, Lane::Load(to.rows[1]))),
                            _mm_cvtss_f32(Lane::Dot3(row, Lane::Load(to.rows[2]))), 0.0f};
    }
    m.rows[3] = IntoHullFrame(from.rows[3], to);
    return m;
}

// (v.X, v.Y, v.Z, 0): a direction into the hull's frame.
inline Vector4 DirectionIntoHullFrame(const Vector4& v, const Matrix44Affine& t)
{
    const __m128 d = Lane::Load(v);
    return Vector4{_mm_cvtss_f32(Lane::Dot3(d, Lane::Load(t.rows[0]))),
                   _mm_cvtss_f32(Lane::Dot3(d, Lane::Load(t.rows[1]))),
                   _mm_cvtss_f32(Lane::Dot3(d, Lane::Load(t.rows[2]))), 0.0f};
}
} // namespace ko::collision::HullFrames
