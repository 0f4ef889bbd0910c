#pragma once
#include <cstdint>

#include "platform/ptr32.h"

constexpr uint32_t kTintVolumes = 5;
constexpr uint32_t kTintSources = 7;
constexpr uint32_t kTintEdge = 16;
constexpr const char* kTintBlendJobName = "TintBlend";

// A colour cube as it is loaded: the edge, the (fixed-up) address of its texels and eight bytes
// the blend does not read; the texels are edge^3 entries of red, green and blue bytes, x fastest.
struct ColourCubeHeader
{
    uint32_t edge;
    Ptr32<const uint8_t> texels;
    uint8_t unused[8];
};
static_assert(sizeof(ColourCubeHeader) == 16);

// The tint-blend job's user data, read in place by the job.
struct TintBlendParameters
{
    uint32_t edge;
    uint32_t count;
    uint32_t rowPitch;
    uint32_t slicePitch;
    uint8_t* destination;
    const uint8_t* sources[kTintSources];
    float weights[kTintSources];
};

// One volume walker per source count; entry 0 is empty.
using TintBlendProcessor = void (*)(const TintBlendParameters& parameters);
extern const TintBlendProcessor TintBlendProcessors[kTintSources + 1];

// Runs the processor of the parameters' count: the count sources blended into the destination
// volume (a count of 1 copies), 16 texels a block. Nothing for a count of 0 or above 7, an edge
// that is not a multiple of 16, or a missing destination or source.
void TintBlendDispatch(const TintBlendParameters& parameters);
// The job entry: a1 is the parameter block.
void TintBlendJob(uintptr_t a0, uintptr_t parameters, uintptr_t a2, uintptr_t a3);
