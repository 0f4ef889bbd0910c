#pragma once
#include <cstdint>

#include "render/device/raster.h"
#include "render/device/render_states.h"
#include "render/device/shader_program.h"
#include "render/device/vertex_descriptor.h"

// What was bound last, compared by identity so that a repeated bind of the same object costs one
// pointer comparison. The state blocks' own applies compare values underneath; this layer only
// compares objects. Process-wide, render thread only.

struct GraphicsStateCache
{
    static constexpr uint32_t kStages = 16;
    // The pixel shader value no program has, so the next bind always reaches the device.
    static inline const ShaderProgram* const kNoPixelShader =
        reinterpret_cast<const ShaderProgram*>(~uintptr_t(0));

    // The primitive record whose vertex and index buffers are bound.
    const void* currentGeometry = nullptr;
    const VertexDescriptor* currentVertexDescriptor = nullptr;
    const ShaderProgram* currentVertexShader = nullptr;
    const ShaderProgram* currentPixelShader = kNoPixelShader;
    const KoRaster* stageTextures[kStages] = {};
    const SamplerState* stageSamplers[kStages] = {};
    uint8_t stageTags[kStages] = {}; // the caller's tag of the last bind
    const BlendState* currentBlend = nullptr;
    const DepthStencilState* currentDepthStencil = nullptr;
    const RasterizerState* currentRasterizer = nullptr;
    // The id of the block last applied by id; a direct apply through this cache clears it.
    uint32_t lastBlendId = 0;
    uint32_t lastDepthStencilId = 0;
    uint32_t lastRasterizerId = 0;
    const SurfaceSet* currentRenderTargets = nullptr;
    // Change locks; the device reset clears them all.
    uint8_t rasterizerLocked = 0;
    uint8_t depthStencilLocked = 0;
    uint8_t depthStencilOverrideActive = 0;
    uint8_t blendLocked = 0;
    uint8_t flag5 = 0;
    // Stored for the frame render, which reads it.
    const DepthStencilState* depthStencilOverride = nullptr;
};

GraphicsStateCache& GetGraphicsStateCache();

// Forgets everything bound (the device's texture stages are unbound too), so the next bind of
// each kind reaches the device and the next block apply is full.
void ResetTextureStages();
void SetBlendStateCached(const BlendState* block);
void SetDepthStencilStateCached(const DepthStencilState* block);
void SetRasterizerStateCached(const RasterizerState* block);
// True when the program was bound.
bool SetVertexShaderCached(const ShaderProgram* program);
bool SetPixelShaderCached(const ShaderProgram* program);
void SetVertexDescriptorCached(const VertexDescriptor* layout);
void SetRenderTargetsCached(const SurfaceSet* set);
void LockRasterizerState();
void UnlockRasterizerState();
void LockDepthStencilState();
void UnlockDepthStencilState();
void SetDepthStencilOverride(const DepthStencilState* block);
void ClearDepthStencilOverride();
void SetStateCacheFlag5();
void ClearStateCacheFlag5();
