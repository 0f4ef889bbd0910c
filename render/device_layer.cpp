#include "render/device_layer.h"

namespace
{
DeviceLayerState g_layer;
} // namespace

DeviceLayerState& DeviceLayer()
{
    return g_layer;
}

void ResetTextureStages()
{
    platform::GraphicsDevice* device = GetGraphicsDevice();
    g_layer.currentVertexDescriptor = nullptr;
    g_layer.currentVertexShader = nullptr;
    g_layer.currentPixelShader = DeviceLayerState::kNoPixelShader;
    for (uint32_t stage = 0; stage < DeviceLayerState::kStages; ++stage)
    {
        g_layer.stageTextures[stage] = nullptr;
        g_layer.stageSamplers[stage] = nullptr;
        g_layer.stageSrgb[stage] = 0;
        g_layer.stageFlags[stage] = 0;
        if (device != nullptr)
            device->SetTexture(stage, nullptr);
    }
    g_layer.currentBlend = nullptr;
    g_layer.blendCompanion = 0;
    g_layer.currentDepthStencil = nullptr;
    g_layer.depthStencilCompanion = 0;
    g_layer.currentRasterizer = nullptr;
    g_layer.rasterizerCompanion = 0;
    g_layer.currentRenderTargets = nullptr;
    InvalidateStateBlockShadows();
}

void SetBlendStateCached(const BlendState* block)
{
    if (BlendLocked || block == g_layer.currentBlend)
        return;
    BlendState::Apply(block, g_layer.currentBlend == nullptr);
    g_layer.currentBlend = block;
    g_layer.blendCompanion = 0;
}

void SetRasterizerStateCached(const RasterizerState* block)
{
    if (RasterizerLocked || block == g_layer.currentRasterizer)
        return;
    RasterizerState::Apply(block, g_layer.currentRasterizer == nullptr);
    g_layer.currentRasterizer = block;
    g_layer.rasterizerCompanion = 0;
}

void SetTextureAndSampler(const SamplerState* sampler, const KoRaster* raster, uint32_t stage, uint8_t flag)
{
    if (stage >= DeviceLayerState::kStages)
        return;
    if (g_layer.stageSamplers[stage] == sampler && g_layer.stageTextures[stage] == raster &&
        g_layer.stageFlags[stage] == flag)
        return;
    BindTexture(raster, stage);
    if (sampler != nullptr)
        SamplerState::Apply(sampler, stage, g_layer.stageSamplers[stage] == nullptr);
    const uint8_t srgb = raster != nullptr && (raster->flags & kRasterSrgb) && TextureSrgbRead ? 1 : 0;
    if (platform::GraphicsDevice* device = GetGraphicsDevice())
        device->SetSamplerState(stage, kSampSrgbTexture, srgb);
    g_layer.stageSamplers[stage] = sampler;
    g_layer.stageTextures[stage] = raster;
    g_layer.stageFlags[stage] = flag;
    g_layer.stageSrgb[stage] = srgb;
}

void SetShaderConstantsOnDevice(const ShaderConstantRecord& record)
{
    const uint32_t start = record.handle & 0xFF;
    const uint32_t registerSet = (record.handle >> 8) & 0xFF;
    const uint32_t program = (record.handle >> 16) & 0xFF;
    const uint32_t count = (record.handle >> 24) & 0xFF;
    platform::GraphicsDevice* device = GetGraphicsDevice();
    void* scratch = GetDeviceScratch();
    // The scratch block holds 256 four-word registers; the device refuses ranges past its own.
    if (device == nullptr || scratch == nullptr || count == 0)
        return;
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
    default:
        break;
    }
}
