/*
 * Implements the wear cycle: Apply compares a demand with the bound for the current ratio and
 * collects what it cut off, and Update turns that sum into wear. Only Update moves the ratio
 * between calls to Init, so every Apply before it works with the same bound.
 */
#include "collision/narrowphase/fatigue_limit.h"

#include "collision/hulls/lane_operations.h"

namespace ko::collision
{
namespace
{
using Lane::Load;
using Lane::Store;

__m128 FlHalf()
{
    return Load(VecConst::Half);
}
__m128 FlOne()
{
    return Load(VecConst::One);
}
} // namespace

void FatigueLimit::Init(const Vector4& scaleIn, const Vector4& startIn, const Vector4& endIn,
                        const Vector4& thresholdIn, const Vector4& referenceIn)
{
    scale = scaleIn;
    start = startIn;
    end = endIn;
    threshold = thresholdIn;
    reference = referenceIn;
    ratio = excess = events = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
}

void FatigueLimit::Clear()
{
    scale = start = end = threshold = reference = ratio = excess = events = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
}

Vector4& FatigueLimit::ComputeLimit(Vector4& out, const Vector4& r) const
{
    __m128 v = Load(end);
    if (!(threshold.x > r.x))
    {
        const __m128 t = Load(threshold);
        const __m128 u = _mm_div_ps(_mm_sub_ps(Load(r), t), _mm_sub_ps(FlOne(), t));
        const __m128 s = Load(start);
        v = _mm_add_ps(s, _mm_mul_ps(_mm_sub_ps(v, s), _mm_mul_ps(u, u)));
    }
    Store(out, _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(FlHalf(), v), v), Load(scale)));
    return out;
}

void FatigueLimit::Apply(const void*, const void*, const Vector4& demand, Vector4& out, Vector4& mask)
{
    const Vector4 zero{0.0f, 0.0f, 0.0f, 0.0f};
    // Both outputs are cleared before demand is read, so neither may be the same object as demand.
    out = mask = zero;
    if (ratio.x >= 1.0f)
        return;
    Vector4 limit;
    ComputeLimit(limit, ratio);
    if (limit.x > demand.x)
        return;
    out = limit;
    Store(mask, _mm_castsi128_ps(_mm_set1_epi32(-1)));
    Store(events, _mm_add_ps(Load(events), FlOne()));
    // Lane x decided for all lanes, so a lane whose demand is under its bound adds a negative
    // excess.
    Store(excess, _mm_add_ps(Load(excess), _mm_sub_ps(Load(demand), Load(limit))));
}

void FatigueLimit::Update(const Vector4& decay, const void*)
{
    const __m128 n = Load(events);
    const __m128 r = Load(ratio);
    const __m128 e = Load(reference);
    const __m128 m = _mm_cmpgt_ps(n, _mm_setzero_ps());
    // Multiplying by the event count makes the added wear depend on the mean excess per event, not
    // on how often Apply ran.
    const __m128 norm = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(FlHalf(), _mm_mul_ps(e, e)), Load(scale)), n);
    const __m128 worn = _mm_min_ps(FlOne(), _mm_add_ps(r, _mm_div_ps(Load(excess), norm)));
    const __m128 rested = _mm_max_ps(_mm_setzero_ps(), _mm_sub_ps(r, Load(decay)));
    // Lanes without events divided by a zero norm above; the selection discards that result and
    // takes the rested value.
    Store(ratio, Lane::Select(m, worn, rested));
    excess = events = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
}
} // namespace ko::collision
