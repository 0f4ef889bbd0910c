#pragma once
#include <cstdint>

#include "core/jobs/job_batch.h"
#include "platform/ptr32.h"
#include "render/device/raster.h"

namespace Ot::Jobs
{
class JobManager;
}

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
constexpr uint32_t kTintBlendParameterBytes = 128;
static_assert(sizeof(TintBlendParameters) <= kTintBlendParameterBytes);

// Blends the count sources into the destination volume (count 1 copies), 16 texels a block.
// Nothing for a count of 0 or above 7, an edge that is not a multiple of 16, or a missing
// destination or source.
void TintBlendDispatch(const TintBlendParameters& parameters);
// The job entry: a1 is the parameter block.
void TintBlendJob(uintptr_t a0, uintptr_t parameters, uintptr_t a2, uintptr_t a3);

// The post-processing object's tint fields: five 16^3 volumes written in turn, the lock of the
// one being written, the job's parameters and its batch.
struct PostFxTintState
{
    uint32_t enabled = 0;
    KoRaster volumeStorage[kTintVolumes] = {};
    KoRaster* tintVolumes[kTintVolumes] = {};
    LockedLevel tintLock{};
    TintBlendParameters tintParameters{};
    uint8_t tintJobPending = 0;
    uint32_t currentTint = 0;
    Ot::Jobs::JobBatch tintJob;
    // The job manager the blend is queued on; null: the main one.
    Ot::Jobs::JobManager* jobs = nullptr;
    uint32_t launches = 0;

    // Makes the five volumes and declares the job; enabled once done. False (and not enabled)
    // when a volume cannot be made.
    bool Initialise();
    // The counterpart of the launch at the start of the post-processing render: waits for the
    // pending blend and unlocks its volume.
    void FinishPendingBlend();
    void Release();
    // The volume the composite binds: the one written last.
    KoRaster* CurrentVolume() const { return tintVolumes[currentTint]; }
};
