#include "core/math/rotation_utilities.h"

#include <cmath>

namespace ko::math::vpu
{
namespace
{
using KoMathVPU::Cross3;
using KoMathVPU::Dot3;
using KoMathVPU::Load;
using KoMathVPU::ReciprocalSqrtRefined;

inline __m128 Normalise(__m128 v) { return _mm_mul_ps(v, ReciprocalSqrtRefined(Dot3(v, v))); }

inline float Length(const Vector4& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

inline float AbsDot(__m128 a, __m128 b) { return std::fabs(_mm_cvtss_f32(Dot3(a, b))); }
} // namespace

void Matrix33Orthonormalise(Matrix44& out, const Matrix44& in)
{
    const float l0 = Length(in.rows[0]);
    const float l1 = Length(in.rows[1]);
    const float l2 = Length(in.rows[2]);
    __m128 n[3] = {Normalise(Load(in.rows[0])), Normalise(Load(in.rows[1])), Normalise(Load(in.rows[2]))};

    int anchor;
    if (!(l0 > 0.0f))
        anchor = 1;
    else if (!(l1 > 0.0f))
        anchor = 2;
    else if (!(l2 > 0.0f))
        anchor = 0;
    else
    {
        const float d21 = AbsDot(n[2], n[1]);
        const float d20 = AbsDot(n[2], n[0]);
        const float d10 = AbsDot(n[1], n[0]);
        // Order and strictness of these tests are part of the behaviour callers see.
        if (d20 > d21 && d10 > d21)
            anchor = 1;
        else if (d20 <= d21 && d10 > d20)
            anchor = 2;
        else
            anchor = 0;
    }

    const int a = anchor, b = (anchor + 1) % 3, c = (anchor + 2) % 3;
    n[c] = Normalise(Cross3(n[a], n[b]));
    n[b] = Normalise(Cross3(n[c], n[a]));

    const Vector4 row3 = in.rows[3]; // in and out may be the same matrix
    KoMathVPU::Store(out.rows[0], n[0]);
    KoMathVPU::Store(out.rows[1], n[1]);
    KoMathVPU::Store(out.rows[2], n[2]);
    out.rows[3] = row3;
}
} // namespace ko::math::vpu
