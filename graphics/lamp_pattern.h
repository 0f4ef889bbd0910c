#pragma once
// A lamp's looping brightness pattern and the render interface's per-frame list of lamp glow
// batches.
#include <cstdint>

#include "core/math/vector.h"
#include "platform/ptr32.h"

// One segment of a pattern: its share of the cycle, its rate and offset, and its samples.
struct LampPatternSegment
{
    float share;
    float rate;
    float offset;
    uint32_t sampleCount;
    Ptr32<const float> samples;
};
static_assert(sizeof(LampPatternSegment) == 20);

struct LampPattern
{
    uint32_t segmentCount;
    Ptr32<const LampPatternSegment> segments;

    // The phase is the fractional part of time over the summed shares; the segment is the one in
    // which the running sum of shares reaches it; x = (rate x time + offset) x n over its n
    // samples, interpolated between samples floor(x) and floor(x) + 1, both mod n. A pattern
    // without segments, shares or samples gives 0.
    static float Evaluate(const LampPattern* pattern, float time);
};
static_assert(sizeof(LampPattern) == 8);

class EntityController;

// One car's lamp glows for the render interface: its world matrix, up to three lamp controllers
// and the five values that drive them.
struct LampEmitterBatch
{
    static constexpr uint32_t kMaxControllers = 3;
    KoMathVPU::Matrix44 world;
    const EntityController* controllers[kMaxControllers];
    uint32_t count;
    float variation;
    uint32_t lampFlags;
    uint32_t totalLamps;
    float intensity;
};

struct LampEmitterBatches
{
    static constexpr uint32_t kMaxBatches = 96;
    LampEmitterBatch batches[kMaxBatches];
    uint32_t count = 0;
    uint32_t lampTotal = 0;

    // At the start of each frame.
    void Clear()
    {
        count = 0;
        lampTotal = 0;
    }
};

namespace RenderInterface
{
LampEmitterBatches& GetLampEmitterBatches();
// Stores one batch when count is not 0 and fewer than 96 are stored this frame (a count above
// three keeps the first three), and adds the lamps to the frame's total; otherwise nothing.
void AddLampEmitterBatch(const KoMathVPU::Matrix44& world, const EntityController* const* controllers,
                         uint32_t count, float variation, uint32_t lampFlags, uint32_t totalLamps,
                         float intensity);
} // namespace RenderInterface
