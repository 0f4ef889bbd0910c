/*
 * Unpacks 32-bit rotation words into quaternions and blends two quaternions by a weight. Decoding
 * rebuilds the omitted lane from the three stored ones. The blend first flips its start when the
 * two lie on opposite sides, then takes a normalised lerp for close pairs or a sine-weighted blend
 * for the rest. Neither function keeps state.
 */
#include "animation/runtime/quantised_rotation.h"

#include <bit>
#include <cmath>

#include "animation/runtime/vector_trig.h"

namespace AnimationRuntime
{
using KoMathVPU::Vector4;

void DecodeQuantisedRotation(Vector4& out, const uint32_t* word)
{
    const float step = std::bit_cast<float>(kCodeStepBits);
    const uint32_t w = *word;
    // 511 is the zero code: 611 gives 100 steps, about 0.138, and 411 the same amount below zero.
    const float a = (float(w >> 20 & 1023u) - 511.0f) * step;
    const float b = (float(w >> 10 & 1023u) - 511.0f) * step;
    const float c = (float(w & 1023u) - 511.0f) * step;
    // Not clamped: a word whose codes square past 1 gives NaN, as the encoder never writes one.
    const float omitted = std::sqrt(1.0f - a * a - b * b - c * c);
    float lanes[4];
    const uint32_t index = w >> 30;
    const float stored[3] = {a, b, c};
    // next moves on only for stored lanes: with index 1, a, b and c land in x, z and w.
    for (uint32_t lane = 0, next = 0; lane < 4; ++lane)
        lanes[lane] = lane == index ? omitted : stored[next++];
    out = Vector4{lanes[0], lanes[1], lanes[2], lanes[3]};
}

Vector4 InterpolateRotation(const Vector4& p, const Vector4& q, const Vector4& w)
{
    __m128 from = KoMathVPU::Load(p);
    const __m128 to = KoMathVPU::Load(q);
    float d = p.x * q.x + p.y * q.y + p.z * q.z + p.w * q.w;
    if (d < 0.0f)
    {
        from = _mm_sub_ps(_mm_setzero_ps(), from);
        d = -d;
    }
    alignas(16) float r[4];
    // Close pairs must leave here, as the spherical branch divides by sin(theta), which nears 0;
    // this also keeps a dot rounded above 1 out of acos.
    if (d > std::bit_cast<float>(kLinearBlendDotBits))
    {
        const __m128 lerp = _mm_add_ps(from, _mm_mul_ps(_mm_sub_ps(to, from), KoMathVPU::Load(w)));
        _mm_store_ps(r, lerp);
        const float n = r[0] * r[0] + r[1] * r[1] + r[2] * r[2] + r[3] * r[3];
        _mm_store_ps(r, _mm_mul_ps(lerp, KoMathVPU::ReciprocalSqrtRefined(_mm_set1_ps(n))));
        return Vector4{r[0], r[1], r[2], r[3]};
    }
    const float t = w.x;
    const float theta = float(std::acos(double(d)));
    alignas(16) float sines[4];
    _mm_store_ps(sines, VectorSine(_mm_setr_ps((1.0f - t) * theta, t * theta, theta, 0.0f)));
    const __m128 blend = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(sines[0]), from), _mm_mul_ps(_mm_set1_ps(sines[1]), to));
    _mm_store_ps(r, _mm_mul_ps(blend, KoMathVPU::ReciprocalRefined(_mm_set1_ps(sines[2]))));
    return Vector4{r[0], r[1], r[2], r[3]};
}
} // namespace AnimationRuntime
