#include "render/device_layer.h"

#include <cstring>

#include "platform/virtual_memory.h"

namespace
{
DeviceLayerState g_layer;
DeviceStandIn* g_device = nullptr;
KoMathVPU::Vector4* g_scratch = nullptr;
} // namespace

DeviceLayerState& DeviceLayer()
{
    return g_layer;
}

VertexBufferStandIn::VertexBufferStandIn(uint32_t capacity) : m_capacity(capacity)
{
    m_data = static_cast<uint8_t*>(platform::AllocateLow(capacity));
    if (m_data == nullptr)
        m_capacity = 0;
}

VertexBufferStandIn::~VertexBufferStandIn()
{
    if (m_data != nullptr)
        platform::Release(m_data, m_capacity);
}

int32_t VertexBufferStandIn::Lock(uint32_t offset, uint32_t size, uint32_t flags, void** out)
{
    *out = nullptr;
    m_log[m_lockCount % kLogSize] = LockRecord{offset, size, flags};
    ++m_lockCount;
    if (m_failLocks > 0)
    {
        --m_failLocks;
        return kDeviceInvalidCall;
    }
    if (m_locked || m_data == nullptr || uint64_t(offset) + size > m_capacity)
        return kDeviceInvalidCall;
    m_locked = 1;
    *out = m_data + offset;
    return kDeviceOk;
}

int32_t VertexBufferStandIn::Unlock()
{
    ++m_unlockCount;
    if (!m_locked)
        return kDeviceInvalidCall;
    m_locked = 0;
    return kDeviceOk;
}

const VertexBufferStandIn::LockRecord& VertexBufferStandIn::RecentLock(uint32_t n) const
{
    return m_log[(m_lockCount - 1 - n) % kLogSize];
}

int32_t DeviceStandIn::DrawPrimitive(uint32_t primitiveType, uint32_t startVertex, uint32_t primitiveCount)
{
    if (failDraws > 0)
    {
        --failDraws;
        return kDeviceInvalidCall;
    }
    draws[drawCount % kDrawLogSize] = DrawRecord{primitiveType, startVertex, primitiveCount, streamSource[0]};
    ++drawCount;
    return kDeviceOk;
}

int32_t DeviceStandIn::SetScissorRect(const ScissorRect& rect)
{
    scissor = rect;
    ++scissorSets;
    return kDeviceOk;
}

const DeviceStandIn::DrawRecord& DeviceStandIn::RecentDraw(uint32_t n) const
{
    return draws[(drawCount - 1 - n) % kDrawLogSize];
}

bool CreateDeviceLayer()
{
    DestroyDeviceLayer();
    g_device = new DeviceStandIn;
    g_scratch = static_cast<KoMathVPU::Vector4*>(
        platform::AllocateLow(sizeof(KoMathVPU::Vector4) * DeviceLayerState::kScratchRegisters));
    bool ok = g_scratch != nullptr;
    for (uint32_t i = 0; i < DeviceLayerState::kRingBuffers; ++i)
    {
        g_layer.ringBuffers[i] = new VertexBufferStandIn(DeviceLayerState::kRingBufferBytes);
        ok = ok && g_layer.ringBuffers[i]->Capacity() == DeviceLayerState::kRingBufferBytes;
    }
    g_layer.device = g_device;
    g_layer.constantScratch = g_scratch;
    if (!ok)
        DestroyDeviceLayer();
    return ok;
}

void DestroyDeviceLayer()
{
    for (VertexBufferStandIn*& buffer : g_layer.ringBuffers)
    {
        delete buffer;
        buffer = nullptr;
    }
    if (g_scratch != nullptr)
        platform::Release(g_scratch, sizeof(KoMathVPU::Vector4) * DeviceLayerState::kScratchRegisters);
    g_scratch = nullptr;
    delete g_device;
    g_device = nullptr;
    g_layer = DeviceLayerState{};
}

void VertexDescriptor::Apply() const
{
    if (g_layer.device != nullptr)
    {
        g_layer.device->vertexDeclaration = this;
        ++g_layer.device->declarationSets;
    }
    g_layer.currentVertexDescriptor = this;
}

void BlendState::Apply(const BlendState* block, bool force)
{
    if (g_layer.device == nullptr)
        return;
    g_layer.device->blend = block;
    ++g_layer.device->blendApplies;
    if (force)
        ++g_layer.device->blendFullApplies;
}

void DepthStencilState::Apply(const DepthStencilState* block, bool force)
{
    if (g_layer.device == nullptr)
        return;
    g_layer.device->depthStencil = block;
    ++g_layer.device->depthStencilApplies;
    if (force)
        ++g_layer.device->depthStencilFullApplies;
}

void DepthStencilState::ApplyWithReference(const DepthStencilState* block, uint32_t reference)
{
    if (g_layer.device == nullptr)
        return;
    g_layer.device->depthStencil = block;
    g_layer.device->stencilReference = reference;
    ++g_layer.device->depthStencilApplies;
    ++g_layer.device->depthStencilFullApplies;
}

void RasterizerState::Apply(const RasterizerState* block, bool)
{
    if (g_layer.device == nullptr)
        return;
    g_layer.device->rasterizer = block;
    ++g_layer.device->rasterizerApplies;
}

void BindVertexShader(const ShaderProgram* program)
{
    if (g_layer.device == nullptr)
        return;
    g_layer.device->vertexShader = program;
    ++g_layer.device->vertexShaderSets;
}

void BindPixelShader(const ShaderProgram* program)
{
    if (g_layer.device == nullptr)
        return;
    g_layer.device->pixelShader = program;
    ++g_layer.device->pixelShaderSets;
}

void ApplyRenderTargets(const RenderTargetSet* set)
{
    if (g_layer.device == nullptr)
        return;
    g_layer.device->renderTargets = set;
    ++g_layer.device->renderTargetSets;
}

void ResetTextureStages()
{
    g_layer.currentVertexDescriptor = nullptr;
    g_layer.currentVertexShader = nullptr;
    g_layer.currentPixelShader = DeviceLayerState::kNoPixelShader;
    for (uint32_t stage = 0; stage < DeviceStandIn::kStages; ++stage)
    {
        g_layer.stageTextures[stage] = nullptr;
        g_layer.stageSamplers[stage] = nullptr;
        g_layer.stageSrgb[stage] = 0;
        g_layer.stageFlags[stage] = 0;
        if (g_layer.device != nullptr)
        {
            g_layer.device->textures[stage] = nullptr;
            g_layer.device->samplers[stage] = nullptr;
            g_layer.device->srgbRead[stage] = 0;
        }
    }
    g_layer.currentBlend = nullptr;
    g_layer.blendCompanion = 0;
    g_layer.currentDepthStencil = nullptr;
    g_layer.depthStencilCompanion = 0;
    g_layer.currentRasterizer = nullptr;
    g_layer.rasterizerCompanion = 0;
    g_layer.currentRenderTargets = nullptr;
}

void SetBlendStateCached(const BlendState* block)
{
    if (g_layer.blendLocked || block == g_layer.currentBlend)
        return;
    BlendState::Apply(block, g_layer.currentBlend == nullptr);
    g_layer.currentBlend = block;
    g_layer.blendCompanion = 0;
}

void SetRasterizerStateCached(const RasterizerState* block)
{
    if (g_layer.rasterizerLocked || block == g_layer.currentRasterizer)
        return;
    RasterizerState::Apply(block, g_layer.currentRasterizer == nullptr);
    g_layer.currentRasterizer = block;
    g_layer.rasterizerCompanion = 0;
}

void SetTextureAndSampler(const SamplerState* sampler, const KoRaster* raster, uint32_t stage, uint8_t flag)
{
    if (stage >= DeviceStandIn::kStages)
        return;
    if (g_layer.stageSamplers[stage] == sampler && g_layer.stageTextures[stage] == raster &&
        g_layer.stageFlags[stage] == flag)
        return;
    g_layer.stageSamplers[stage] = sampler;
    g_layer.stageTextures[stage] = raster;
    g_layer.stageFlags[stage] = flag;
    g_layer.stageSrgb[stage] = raster != nullptr ? raster->srgb : 0;
    if (g_layer.device != nullptr)
    {
        g_layer.device->textures[stage] = raster;
        g_layer.device->samplers[stage] = sampler;
        g_layer.device->srgbRead[stage] = g_layer.stageSrgb[stage];
        ++g_layer.device->textureSets;
    }
}

void SetStreamSourceDeferred(const VertexBufferStandIn* buffer, uint32_t stream, uint32_t value)
{
    if (stream != 0)
        return; // the immediate path only ever uses stream 0
    g_layer.pendingStream0 = buffer;
    g_layer.pendingStream0Value = value;
    g_layer.stream0Changed = 1;
}

void FlushStreamSources(uint32_t, uint32_t)
{
    if (g_layer.device == nullptr || !g_layer.stream0Changed)
        return;
    g_layer.device->streamSource[0] = g_layer.pendingStream0;
    ++g_layer.device->streamFlushes;
    g_layer.stream0Changed = 0;
}

void SetShaderConstantsOnDevice(const ShaderConstantRecord& record)
{
    const uint32_t start = record.handle & 0xFF;
    const uint32_t registerSet = (record.handle >> 8) & 0xFF;
    const uint32_t program = (record.handle >> 16) & 0xFF;
    const uint32_t count = (record.handle >> 24) & 0xFF;
    if (g_layer.device == nullptr || g_layer.constantScratch == nullptr || registerSet != 2 ||
        start + count > DeviceStandIn::kFloatRegisters || count > DeviceLayerState::kScratchRegisters)
        return;
    KoMathVPU::Vector4* target =
        program == 0 ? g_layer.device->vertexConstants : g_layer.device->pixelConstants;
    std::memcpy(target + start, g_layer.constantScratch, sizeof(KoMathVPU::Vector4) * count);
    ++g_layer.device->constantUploads;
}
