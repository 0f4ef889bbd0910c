/*
 * Skips device work when the object asked for is the one already bound. Most setters compare the
 * pointer with the one in a single shared record, bind on a difference and then store the new
 * pointer. State blocks also obey a lock, which makes their setters do nothing. Clearing a
 * remembered block pointer is how unlocking, override changes and the full reset force the next
 * apply to happen.
 */
#include "render/device/graphics_state_cache.h"

#include "render/device/device.h"
#include "render/device/device_state.h"
#include "render/device/state_blocks.h"

namespace
{
GraphicsStateCache g_stateCache;
} // namespace

// The device layer's lock bytes are the cache's own: one record.
uint8_t& BlendLocked = g_stateCache.blendLocked;
uint8_t& DepthStencilLocked = g_stateCache.depthStencilLocked;
uint8_t& RasterizerLocked = g_stateCache.rasterizerLocked;

GraphicsStateCache& GetGraphicsStateCache()
{
    return g_stateCache;
}

void ResetTextureStages()
{
    // The locks, the depth-stencil override and flag5 are not touched here; they outlast this
    // reset.
    GraphicsStateCache& c = g_stateCache;
    platform::GraphicsDevice* device = GetGraphicsDevice();
    c.currentGeometry = nullptr;
    c.currentVertexDescriptor = nullptr;
    c.currentVertexShader = nullptr;
    // Null would not do here: with this value even a null pixel program differs and is bound. The
    // vertex program is reset to null, so asking for null right afterwards binds nothing.
    c.currentPixelShader = GraphicsStateCache::kNoPixelShader;
    for (uint32_t stage = 0; stage < GraphicsStateCache::kStages; ++stage)
    {
        c.stageTextures[stage] = nullptr;
        c.stageSamplers[stage] = nullptr;
        c.stageTags[stage] = 0;
        // Without a device the record is still cleared; only the unbinding is skipped.
        if (device != nullptr)
            device->SetTexture(stage, nullptr);
    }
    c.currentBlend = nullptr;
    c.currentDepthStencil = nullptr;
    c.currentRasterizer = nullptr;
    c.lastBlendId = c.lastDepthStencilId = c.lastRasterizerId = 0;
    c.currentRenderTargets = nullptr;
    // The blocks' applies compare values against shadows of their own, so clearing the pointers
    // alone would still let them skip states.
    InvalidateStateBlockShadows();
}

namespace
{
template <class Block>
void SetBlockCached(const Block* block, uint8_t locked, const Block*& current, uint32_t& lastId)
{
    // A request made under a lock is dropped, not queued, so the caller has to ask again after
    // unlocking.
    if (locked || block == current)
        return;
    // A null current means the device's state is unknown, so the second argument asks for a full
    // apply. It has to be worked out before current is overwritten on the next line.
    Block::Apply(block, current == nullptr);
    current = block;
    lastId = 0;
}
} // namespace

void SetBlendStateCached(const BlendState* block)
{
    SetBlockCached(block, g_stateCache.blendLocked, g_stateCache.currentBlend, g_stateCache.lastBlendId);
}

void SetDepthStencilStateCached(const DepthStencilState* block)
{
    SetBlockCached(block, g_stateCache.depthStencilLocked, g_stateCache.currentDepthStencil,
                   g_stateCache.lastDepthStencilId);
}

void SetRasterizerStateCached(const RasterizerState* block)
{
    SetBlockCached(block, g_stateCache.rasterizerLocked, g_stateCache.currentRasterizer,
                   g_stateCache.lastRasterizerId);
}

bool SetVertexShaderCached(const ShaderProgram* program)
{
    if (program == g_stateCache.currentVertexShader)
        return false;
    BindVertexShader(program);
    g_stateCache.currentVertexShader = program;
    return true;
}

bool SetPixelShaderCached(const ShaderProgram* program)
{
    if (program == g_stateCache.currentPixelShader)
        return false;
    BindPixelShader(program);
    g_stateCache.currentPixelShader = program;
    return true;
}

void SetVertexDescriptorCached(const VertexDescriptor* layout)
{
    // A null layout is ignored and the previous one stays. This function does not write
    // currentVertexDescriptor itself.
    if (layout == g_stateCache.currentVertexDescriptor || layout == nullptr)
        return;
    layout->Apply();
}

void SetRenderTargetsCached(const SurfaceSet* set)
{
    // Only the pointer is compared, so a set edited in place and passed again is not bound again.
    if (set == g_stateCache.currentRenderTargets)
        return;
    SetRenderTargets(set);
    g_stateCache.currentRenderTargets = set;
}

void LockRasterizerState()
{
    // Locking applies nothing, so the wanted state has to be set before this call. The lock is a
    // flag and not a count: one unlock ends it however many locks came before.
    g_stateCache.rasterizerLocked = 1;
}

void UnlockRasterizerState()
{
    g_stateCache.rasterizerLocked = 0;
    // Forgetting the block makes the next set a full apply, even for the block that was current
    // before the lock.
    g_stateCache.currentRasterizer = nullptr;
}

void LockDepthStencilState()
{
    g_stateCache.depthStencilLocked = 1;
}

void UnlockDepthStencilState()
{
    g_stateCache.depthStencilLocked = 0;
    g_stateCache.currentDepthStencil = nullptr;
}

void SetDepthStencilOverride(const DepthStencilState* block)
{
    // The override is only recorded here. SetDepthStencilStateCached does not consult it and goes
    // on applying the block it is given.
    g_stateCache.depthStencilOverride = block;
    g_stateCache.depthStencilOverrideActive = 1;
    g_stateCache.currentDepthStencil = nullptr;
}

void ClearDepthStencilOverride()
{
    // The override pointer keeps its old value, so the active flag has to be tested before the
    // pointer is used.
    g_stateCache.depthStencilOverrideActive = 0;
    g_stateCache.currentDepthStencil = nullptr;
}

void SetStateCacheFlag5()
{
    g_stateCache.flag5 = 1;
}

void ClearStateCacheFlag5()
{
    g_stateCache.flag5 = 0;
}
