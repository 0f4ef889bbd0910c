/*
 * Binds a texture with its sampler through the graphics state cache, and uploads shader constants
 * from the device scratch block. The two functions share no state; each returns without an error
 * when it has nothing to do.
 */
#include "render/device_layer.h"

void SetTextureAndSampler(const SamplerState* sampler, const KoRaster* raster, uint32_t stage, uint8_t tag)
{
    // The stage indexes the cache arrays below, so this check must come first.
    if (stage >= GraphicsStateCache::kStages)
        return;
    GraphicsStateCache& cache = GetGraphicsStateCache();
    if (cache.stageSamplers[stage] == sampler && cache.stageTextures[stage] == raster &&
        cache.stageTags[stage] == tag)
        return;
    const uint8_t srgb = raster != nullptr && (raster->flags & kRasterSrgb) && TextureSrgbRead ? 1 : 0;
    BindTexture(raster, stage);
    // A null sampler leaves the device's sampler states alone but is cached as null, so the next
    // real sampler on this stage is applied in full.
    if (sampler != nullptr)
        SamplerState::Apply(sampler, stage, cache.stageSamplers[stage] == nullptr);
    if (platform::GraphicsDevice* device = GetGraphicsDevice())
        device->SetSamplerState(stage, kSampSrgbTexture, srgb);
    cache.stageSamplers[stage] = sampler;
    cache.stageTextures[stage] = raster;
    cache.stageTags[stage] = tag;
}

void SetShaderConstantsOnDevice(const ShaderConstantRecord& record)
{
    // Handle 0x04000205 gives start 5, set 2, program 0 and count 4: four float registers of the
    // vertex shader from register 5.
    const uint32_t start = record.handle & 0xFF;
    const uint32_t registerSet = (record.handle >> 8) & 0xFF;
    const uint32_t program = (record.handle >> 16) & 0xFF;
    const uint32_t count = (record.handle >> 24) & 0xFF;
    platform::GraphicsDevice* device = GetGraphicsDevice();
    void* scratch = GetDeviceScratch();
    // The scratch block holds 256 four-word registers; the device refuses ranges past its own.
    if (device == nullptr || scratch == nullptr || count == 0)
        return;
    // Any program value other than 0 goes to the pixel shader.
    const bool vertex = program == 0;
    switch (registerSet)
    {
    case 0:
        if (vertex)
            device->SetVertexShaderConstantB(start, static_cast<const int32_t*>(scratch), count);
        else
            device->SetPixelShaderConstantB(start, static_cast<const int32_t*>(scratch), count);
        break;
    case 1:
        if (vertex)
            device->SetVertexShaderConstantI(start, static_cast<const int32_t*>(scratch), count);
        else
            device->SetPixelShaderConstantI(start, static_cast<const int32_t*>(scratch), count);
        break;
    case 2:
        if (vertex)
            device->SetVertexShaderConstantF(start, static_cast<const float*>(scratch), count);
        else
            device->SetPixelShaderConstantF(start, static_cast<const float*>(scratch), count);
        break;
    // An unknown register set uploads nothing.
    default:
        break;
    }
}
