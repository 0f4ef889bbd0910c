#pragma once
// A cubic in four coefficient rows: p(t) = c0*t^3 + c1*t^2 + c2*t + c3.
#include <cstdint>

#include "core/math/vector.h"

struct alignas(16) CubicCurve
{
    KoMathVPU::Vector4 c0; // t^3
    KoMathVPU::Vector4 c1; // t^2
    KoMathVPU::Vector4 c2; // t
    KoMathVPU::Vector4 c3; // 1

    // With t = (a, b, c, _): a^3*c0 + b^2*c1 + c*c2 + c3. Callers splat one parameter.
    void Evaluate(KoMathVPU::Vector4& out, const KoMathVPU::Vector4& t) const
    {
        using namespace KoMathVPU;
        const __m128 tv = Load(t);
        const __m128 a = SplatX(tv), b = SplatY(tv), c = SplatZ(tv);
        __m128 r = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(a, a), a), Load(c0));
        r = _mm_add_ps(r, _mm_mul_ps(_mm_mul_ps(b, b), Load(c1)));
        r = _mm_add_ps(r, _mm_mul_ps(c, Load(c2)));
        Store(out, _mm_add_ps(r, Load(c3)));
    }

    // The sum of `steps` chords from t = 0 to t = 1, in all four lanes of out; 0 for steps <= 0.
    static KoMathVPU::Vector4& ApproximateLength(const CubicCurve& curve, KoMathVPU::Vector4& out,
                                                 int32_t steps);
};
static_assert(sizeof(CubicCurve) == 64);
