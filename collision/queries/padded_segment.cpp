#include "collision/queries/padded_segment.h"

#include "collision/volumes/segment_slab_setup.h"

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
    // The radius grows with the coordinates' magnitude before the slab set-up pads thin axes.
    const __m128 grown =
        _mm_add_ps(_mm_set1_ps(radius), _mm_mul_ps(_mm_set1_ps(kRelativeTolerance),
                                                   _mm_max_ps(PadAbs(Load(start)), PadAbs(Load(end)))));
    const Vector4 box[2] = {boxMin, boxMax};
    SegmentSlabRecord slab;
    SegmentSlabSetup(&slab, start, end, ToVector4(grown), box);
    origin = slab.start;
    delta = slab.delta;
    inverse = slab.reciprocal;
    fattening = slab.margin;
}

bool PaddedSegment::ClipToBox(const Vector4& boxMin, const Vector4& boxMax, float& tmin, float& tmax) const
{
    const __m128 o = Load(origin);
    const __m128 inv = Load(inverse);
    const __m128 fat = Load(fattening);
    const __m128 t0 = _mm_mul_ps(_mm_sub_ps(_mm_sub_ps(Load(boxMin), fat), o), inv);
    const __m128 t1 = _mm_mul_ps(_mm_sub_ps(_mm_add_ps(Load(boxMax), fat), o), inv);
    // An axis the segment does not move along, its origin on a face of the box (0 x infinity):
    // the segment stays on that face, so the axis limits nothing. Left as NaN it would make the
    // three-way selects drop the other axes' limits too.
    const __m128 onFace = _mm_cmpunord_ps(t0, t1);
    const __m128 infinity = _mm_set1_ps(__builtin_inff());
    Vector4 entry;
    Vector4 exit;
    Store(entry, _mm_or_ps(_mm_and_ps(onFace, _mm_xor_ps(infinity, _mm_set1_ps(-0.0f))),
                           _mm_andnot_ps(onFace, _mm_min_ps(t0, t1))));
    Store(exit, _mm_or_ps(_mm_and_ps(onFace, infinity), _mm_andnot_ps(onFace, _mm_max_ps(t0, t1))));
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
