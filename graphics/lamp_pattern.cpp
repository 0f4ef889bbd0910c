/*
 * Turns a looping pattern and a time into a brightness, and gathers glow batches in one shared
 * list. Evaluate keeps no state: it finds the segment by the time's place in the cycle, then
 * blends two of its samples. AddLampEmitterBatch fills the next free slot of the list that
 * GetLampEmitterBatches returns, until Clear rewinds it.
 */
#include "graphics/lamp_pattern.h"

#include <cmath>

float LampPattern::Evaluate(const LampPattern* pattern, float time)
{
    if (pattern == nullptr || pattern->segmentCount == 0 || !pattern->segments)
        return 0.0f;
    const LampPatternSegment* segments = pattern->segments.Get();
    float total = 0.0f;
    for (uint32_t i = 0; i < pattern->segmentCount; ++i)
        total += segments[i].share;
    // The negated test turns away a NaN total as well as zero and negative ones.
    if (!(total > 0.0f) || !std::isfinite(time))
        return 0.0f;
    const float cycles = time / total;
    const float phase = (cycles - std::floor(cycles)) * total;
    // Rounding can leave the phase just above the final sum, so the last segment is the fallback.
    uint32_t s = pattern->segmentCount - 1;
    float sum = 0.0f;
    for (uint32_t i = 0; i < pattern->segmentCount; ++i)
    {
        sum += segments[i].share;
        if (sum >= phase)
        {
            s = i;
            break;
        }
    }
    const LampPatternSegment& segment = segments[s];
    const uint32_t n = segment.sampleCount;
    if (n == 0 || !segment.samples)
        return 0.0f;
    const float x = (segment.rate * time + segment.offset) * float(n);
    if (!std::isfinite(x))
        return 0.0f;
    const float base = std::floor(x);
    const float f = x - base;
    // The remainder takes the sign of base, so negatives are shifted up: with n = 4 and x = -0.5,
    // a is 3, b is 0 and f is 0.5.
    const int64_t i0 = int64_t(base) % int64_t(n);
    const uint32_t a = uint32_t(i0 < 0 ? i0 + int64_t(n) : i0);
    const uint32_t b = (a + 1) % n;
    const float* samples = segment.samples.Get();
    return samples[a] + (samples[b] - samples[a]) * f;
}

namespace RenderInterface
{
LampEmitterBatches& GetLampEmitterBatches()
{
    static LampEmitterBatches batches;
    return batches;
}

void AddLampEmitterBatch(const KoMathVPU::Matrix44& world, const EntityController* const* controllers,
                         uint32_t count, float variation, uint32_t lampFlags, uint32_t totalLamps,
                         float intensity)
{
    LampEmitterBatches& list = GetLampEmitterBatches();
    if (count == 0 || controllers == nullptr || list.count >= LampEmitterBatches::kMaxBatches)
        return;
    LampEmitterBatch& b = list.batches[list.count++];
    b.world = world;
    b.count = count < LampEmitterBatch::kMaxControllers ? count : LampEmitterBatch::kMaxControllers;
    // Clear resets only the counts, so a reused slot still holds old pointers until the spare ones
    // are nulled here.
    for (uint32_t i = 0; i < LampEmitterBatch::kMaxControllers; ++i)
        b.controllers[i] = i < b.count ? controllers[i] : nullptr;
    b.variation = variation;
    b.lampFlags = lampFlags;
    b.totalLamps = totalLamps;
    b.intensity = intensity;
    list.lampTotal += totalLamps;
}
} // namespace RenderInterface
