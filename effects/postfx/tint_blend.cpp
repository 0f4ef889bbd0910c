#include "effects/postfx/tint_blend.h"

#include <cfenv>
#include <cmath>
#include <cstring>

#include "core/jobs/global_job_managers.h"
#include "core/jobs/job_manager.h"

namespace
{
constexpr float kByteScale = 0.00390625f; // 1 / 256
constexpr float kHalfStep = 0.001953125f; // 1 / 512
constexpr float kByteRange = 256.0f;

// The float-to-integer step of the packing: round to nearest even, an out-of-range or NaN lane
// gives the integer indefinite value, then saturation to 16 and to 8 bits.
uint8_t PackLane(float v)
{
    int32_t i;
    if (!(v >= -2147483648.0f && v < 2147483648.0f))
        i = INT32_MIN;
    else
        i = int32_t(std::nearbyint(v));
    if (i < -32768)
        i = -32768;
    if (i > 32767)
        i = 32767;
    return uint8_t(i < 0 ? 0 : (i > 255 ? 255 : i));
}

void BlendBlock(uint8_t* destination, const uint8_t* const* sources, const float* weights, uint32_t count)
{
    float acc[48];
    for (uint32_t k = 0; k < 48; ++k)
    {
        // Each product and each sum is rounded before the next: source 0 first, in order.
        float a = (float(sources[0][k]) * kByteScale) * weights[0];
        for (uint32_t s = 1; s < count; ++s)
            a = a + (float(sources[s][k]) * kByteScale) * weights[s];
        acc[k] = a;
    }
    for (uint32_t j = 0; j < 16; ++j)
    {
        const float* c = acc + 3 * j;
        uint8_t* out = destination + 4 * j;
        // Reversed channels, then the unscaled 255 of the fourth lane.
        out[0] = PackLane((c[2] + kHalfStep) * kByteRange);
        out[1] = PackLane((c[1] + kHalfStep) * kByteRange);
        out[2] = PackLane((c[0] + kHalfStep) * kByteRange);
        out[3] = PackLane(255.0f);
    }
}

void CopyBlock(uint8_t* destination, const uint8_t* source)
{
    for (uint32_t t = 0; t < 16; ++t)
    {
        destination[4 * t] = 255;
        destination[4 * t + 1] = source[3 * t];
        destination[4 * t + 2] = source[3 * t + 1];
        destination[4 * t + 3] = source[3 * t + 2];
    }
}
} // namespace

void TintBlendDispatch(const TintBlendParameters& p)
{
    if (p.count == 0 || p.count > kTintSources || p.edge == 0 || p.edge % 16 != 0 || p.destination == nullptr)
        return;
    const uint8_t* read[kTintSources];
    for (uint32_t s = 0; s < p.count; ++s)
    {
        if (p.sources[s] == nullptr)
            return;
        read[s] = p.sources[s];
    }
    const int previousRounding = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const uint32_t blocks = p.edge >> 4;
    uint8_t* slice = p.destination;
    for (uint32_t z = 0; z < p.edge; ++z)
    {
        uint8_t* row = slice;
        for (uint32_t y = 0; y < p.edge; ++y)
        {
            uint8_t* block = row;
            for (uint32_t b = 0; b < blocks; ++b)
            {
                if (p.count == 1)
                    CopyBlock(block, read[0]);
                else
                    BlendBlock(block, read, p.weights, p.count);
                block += 64;
                // The sources are one continuous run of 48-byte blocks.
                for (uint32_t s = 0; s < p.count; ++s)
                    read[s] += 48;
            }
            row += p.rowPitch;
        }
        slice += p.slicePitch;
    }
    std::fesetround(previousRounding);
}

void TintBlendJob(uintptr_t, uintptr_t parameters, uintptr_t, uintptr_t)
{
    if (parameters != 0)
        TintBlendDispatch(*reinterpret_cast<const TintBlendParameters*>(parameters));
}

bool PostFxTintState::Initialise()
{
    enabled = 0;
    constexpr uint32_t kArgb = 21;
    for (uint32_t i = 0; i < kTintVolumes; ++i)
    {
        KoRaster* v = &volumeStorage[i];
        if (!v->texture &&
            KoRaster::Initialize(v, RasterCreationDesc{kRasterVolume, kRasterManaged, kTintEdge, kTintEdge, 0,
                                                       kTintEdge, 1, 1, kArgb}) == nullptr)
            return false;
        if (!v->texture)
            return false;
        tintVolumes[i] = v;
    }
    tintJob.Reset();
    tintJob.declaration.SetEntry(&TintBlendJob);
    tintJob.declaration.SetName(kTintBlendJobName);
    tintJob.declaration.affinityMask = 63;
    enabled = 1;
    return true;
}

void PostFxTintState::FinishPendingBlend()
{
    if (tintJobPending == 0)
        return;
    tintJobPending = 0;
    tintJob.Wait();
    if (KoRaster* v = tintVolumes[currentTint]; v != nullptr && tintLock.raster == v)
        v->Unlock(tintLock);
    tintLock = LockedLevel{};
}

void PostFxTintState::Release()
{
    FinishPendingBlend();
    for (uint32_t i = 0; i < kTintVolumes; ++i)
    {
        if (tintVolumes[i] != nullptr)
            tintVolumes[i]->Release();
        tintVolumes[i] = nullptr;
    }
    enabled = 0;
}
