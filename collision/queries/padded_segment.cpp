#include "collision/queries/padded_segment.h"

#include <immintrin.h>

using namespace KoMathVPU;

namespace
{
constexpr float kRelativeTolerance = 1e-6f;

__m128 PadAbs(__m128 v)
{
    return _mm_andnot_ps(_mm_set1_ps(-0.0f), v);
}
} // namespace

void PaddedSegment::Build(const Vector4& start, const Vector4& end, float radius, const Vector4& boxMin,
                          const Vector4& boxMax)
{
    const __m128 s = Load(start);
    const __m128 e = Load(end);
    const __m128 rel = _mm_set1_ps(kRelativeTolerance);
    const __m128 r = _mm_add_ps(_mm_set1_ps(radius), _mm_mul_ps(rel, _mm_max_ps(PadAbs(s), PadAbs(e))));
    const __m128 tolerance =
        _mm_mul_ps(rel, _mm_max_ps(_mm_max_ps(PadAbs(Load(boxMin)), PadAbs(Load(boxMax))), PadAbs(s)));
    const __m128 h = _mm_mul_ps(_mm_sub_ps(e, s), _mm_set1_ps(0.5f));
    const __m128 absH = PadAbs(h);
    const __m128 pad = _mm_sub_ps(_mm_max_ps(absH, tolerance), absH);
    // +pad where h >= 0, -pad where h < 0.
    const __m128 negative = _mm_cmplt_ps(h, _mm_setzero_ps());
    const __m128 signedPad = _mm_or_ps(pad, _mm_and_ps(negative, _mm_set1_ps(-0.0f)));
    const __m128 o = _mm_sub_ps(s, signedPad);
    const __m128 d = _mm_sub_ps(_mm_add_ps(e, signedPad), o);
    Store(origin, o);
    Store(delta, d);
    Store(inverse, ReciprocalRefined(d));
    Store(fattening, _mm_add_ps(r, pad));
}

bool PaddedSegment::ClipToBox(const Vector4& boxMin, const Vector4& boxMax, float& tmin, float& tmax) const
{
    const __m128 o = Load(origin);
    const __m128 inv = Load(inverse);
    const __m128 fat = Load(fattening);
    const __m128 t0 = _mm_mul_ps(_mm_sub_ps(_mm_sub_ps(Load(boxMin), fat), o), inv);
    const __m128 t1 = _mm_mul_ps(_mm_sub_ps(_mm_add_ps(Load(boxMax), fat), o), inv);
    Vector4 entry;
    Vector4 exit;
    Store(entry, _mm_min_ps(t0, t1));
    Store(exit, _mm_max_ps(t0, t1));
    const float in = -MinOfThree(-entry.x, -entry.y, -entry.z);
    const float out = MinOfThree(exit.x, exit.y, exit.z);
    tmin = in > tmin ? in : tmin;
    tmax = out < tmax ? out : tmax;
    return tmin < tmax;
}

float MinOfThree(float a, float b, float c)
{
    const float ab = (a - b) < 0.0f ? a : b;
    return (ab - c) < 0.0f ? ab : c;
}
