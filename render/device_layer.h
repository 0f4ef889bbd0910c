#pragma once
#include <cstdint>

#include "render/device/device.h"
#include "render/device/device_constants.h"
#include "render/device/device_state.h"
#include "render/device/raster.h"
#include "render/device/render_states.h"
#include "render/device/shader_program.h"
#include "render/device/state_blocks.h"
#include "render/device/vertex_descriptor.h"

// The least version of the graphics-side state cache and of the two device services the
// immediate-drawing path needs (texture-and-sampler binding, constant upload), over the real
// device layer. The graphics module's own state cache replaces it when it lands.

struct DeviceLayerState
{
    static constexpr uint32_t kRingBuffers = kDefaultDynamicBufferCount;
    static constexpr uint32_t kRingBufferBytes = kDefaultDynamicBufferSize;
    static constexpr uint32_t kStages = 16;
    // The pixel shader value no program has, so the next bind always reaches the device.
    static inline const ShaderProgram* const kNoPixelShader =
        reinterpret_cast<const ShaderProgram*>(~uintptr_t(0));

    void* currentPassContext = nullptr;
    const VertexDescriptor* currentVertexDescriptor = nullptr;
    const ShaderProgram* currentVertexShader = nullptr;
    const ShaderProgram* currentPixelShader = kNoPixelShader;
    // Each current block's companion word is the id of the block last applied by id; a direct
    // apply clears it.
    const BlendState* currentBlend = nullptr;
    uint32_t blendCompanion = 0;
    const DepthStencilState* currentDepthStencil = nullptr;
    uint32_t depthStencilCompanion = 0;
    const RasterizerState* currentRasterizer = nullptr;
    uint32_t rasterizerCompanion = 0;
    const SurfaceSet* currentRenderTargets = nullptr;

    const KoRaster* stageTextures[kStages] = {};
    const SamplerState* stageSamplers[kStages] = {};
    uint8_t stageSrgb[kStages] = {};
    uint8_t stageFlags[kStages] = {};
};

DeviceLayerState& DeviceLayer();

void ResetTextureStages();
void SetBlendStateCached(const BlendState* block);
void SetRasterizerStateCached(const RasterizerState* block);
void SetTextureAndSampler(const SamplerState* sampler, const KoRaster* raster, uint32_t stage, uint8_t flag);

// A constant upload: a word the upload does not read, then the packed handle (from the low byte
// up: start register, register set 0 bool / 1 integer / 2 float, program kind 0 vertex / 1 pixel,
// register count). Uploads that many registers from the start of the device scratch block.
struct ShaderConstantRecord
{
    uint32_t unused;
    uint32_t handle;
};
void SetShaderConstantsOnDevice(const ShaderConstantRecord& record);
