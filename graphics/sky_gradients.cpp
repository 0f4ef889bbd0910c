/*
 * Turns the frame's sky keys into two lines of 64 half-float texels and owns the textures that
 * hold them. The textures are created once, then each update copies the keys, picks a slot by
 * parity and evaluates and uploads both gradients into it. Release needs the allocator that
 * creation used, since the raster records live in its memory.
 */
#include "graphics/sky_gradients.h"

#include <cstring>

#include "core/memory/allocator.h"
#include "graphics/graphics_renderer.h"
#include "render/device/device_constants.h"
#include "render/device/raster.h"
#include "render/resources/immediate_primitive_builder.h"

// Keys must be in ascending position. Squaring follows the interpolation and includes alpha: a
// quarter of the way from 0.5 to 1 gives 0.625 squared, 0.390625, where blending squared ends
// would give 0.4375.
void EvaluateSkyGradient(const SkyGradientKey keys[kSkyGradientKeys], float out[kSkyGradientTexels][4])
{
    for (uint32_t i = 0; i < kSkyGradientTexels; ++i)
    {
        // The step is 1/64, so the last texel sits at 0.984375 and t never reaches 1.
        const float t = float(i) * 0.015625f;
        const float* c;
        float mixed[4];
        if (t <= keys[0].position)
            c = &keys[0].colour.x;
        else if (t >= keys[kSkyGradientKeys - 1].position)
            c = &keys[kSkyGradientKeys - 1].colour.x;
        else
        {
            uint32_t k = 0;
            // A t exactly on a key starts that key's segment with u = 0. Two keys at one position
            // make a hard step, as the empty segment between them is never chosen. The last key's
            // reciprocal length is never read.
            while (k + 2 < kSkyGradientKeys && t >= keys[k + 1].position)
                ++k;
            const float u = (t - keys[k].position) * keys[k].reciprocalLength;
            const float* a = &keys[k].colour.x;
            const float* b = &keys[k + 1].colour.x;
            for (int ch = 0; ch < 4; ++ch)
                mixed[ch] = a[ch] + (b[ch] - a[ch]) * u;
            c = mixed;
        }
        for (int ch = 0; ch < 4; ++ch)
            out[i][ch] = c[ch] * c[ch];
    }
}

bool GraphicsRenderer::BuildSkyGradient(KoRaster* texture, const SkyGradientKey keys[kSkyGradientKeys])
{
    if (texture == nullptr)
        return false;
    float colours[kSkyGradientTexels][4];
    EvaluateSkyGradient(keys, colours);
    uint16_t halves[kSkyGradientTexels * 4];
    for (uint32_t i = 0; i < kSkyGradientTexels * 4; ++i)
        halves[i] = FloatToHalfTruncated((&colours[0][0])[i]);
    LockedLevel locked{};
    if (!texture->Lock(2 | 4, 0, 0, &locked))
        return false;
    // The texture is one texel high, so all 512 bytes go in one copy without regard to row pitch.
    std::memcpy(locked.data, halves, sizeof halves);
    texture->Unlock(locked);
    return true;
}

void GraphicsRenderer::UpdateSkyGradients(SkyGradients& sky, const FrameConstants& frame, bool scaleFlag)
{
    // Scaling works on this fresh copy, so the frame's keys stay intact and the factor does not
    // build up over updates.
    std::memcpy(sky.keys, frame.skyKeys, sizeof sky.keys);
    if (scaleFlag)
        for (uint32_t k = 0; k < 3; ++k)
            sky.keys[1][k].colour.w *= 0.01f;
    const uint32_t slot = sky.parity % kSkyGradientSlots;
    BuildSkyGradient(sky.textures[slot][0], sky.keys[0]);
    BuildSkyGradient(sky.textures[slot][1], sky.keys[1]);
}

bool GraphicsRenderer::CreateSkyTextures(SkyGradients& sky, IAllocator* allocator)
{
    if (allocator == nullptr)
        return false;
    bool ok = true;
    for (auto& slot : sky.textures)
        for (KoRaster*& texture : slot)
        {
            auto* record =
                static_cast<KoRaster*>(allocator->Allocate(sizeof(KoRaster), "Sky gradient", 0, 16, 0));
            if (record == nullptr)
            {
                // Carry on with the remaining textures. A false result can therefore leave some
                // created, and these still need releasing.
                ok = false;
                continue;
            }
            RasterCreationDesc d{};
            d.type = kRasterLine;
            d.width = kSkyGradientTexels;
            d.height = 1;
            d.depth = 1;
            d.levels = 1;
            d.pool = 1;
            d.format = kFormatA16B16G16R16F;
            texture = KoRaster::Initialize(record, d);
            ok = ok && texture != nullptr && texture->texture;
        }
    return ok;
}

void GraphicsRenderer::ReleaseSkyTextures(SkyGradients& sky, IAllocator* allocator)
{
    for (auto& slot : sky.textures)
        for (KoRaster*& texture : slot)
        {
            // Skipping null entries lets this run after a partial creation or a second time.
            if (texture == nullptr)
                continue;
            texture->Release();
            if (allocator != nullptr)
                allocator->Free(texture, sizeof(KoRaster));
            texture = nullptr;
        }
}
