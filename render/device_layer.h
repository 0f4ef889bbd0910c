#pragma once
#include <cstdint>

#include "core/math/vector.h"

// The least of the renderer's device layer that the immediate-drawing path needs, over a software
// device that keeps every state, lock and draw in memory so tests can read them back. The full
// renderer replaces this when it lands.

constexpr int32_t kDeviceOk = 0;
constexpr int32_t kDeviceInvalidCall = int32_t(0x8876086Cu);

constexpr uint32_t kLockNoOverwrite = 0x1000;
constexpr uint32_t kLockDiscard = 0x2000;

// Device records. The device layer only compares and records their addresses.
struct ShaderProgram
{
    uint32_t id = 0;
};
struct KoRaster
{
    uint32_t id = 0;
    uint8_t srgb = 0;
};
struct SamplerState
{
    uint32_t id = 0;
};
struct RenderTargetSet
{
    uint32_t id = 0;
};

class DeviceStandIn;

struct VertexDescriptor
{
    uint32_t id = 0;
    // Sets the descriptor on the device and records it as the current one.
    void Apply() const;
};
struct BlendState
{
    uint32_t id = 0;
    static void Apply(const BlendState* block, bool force);
};
struct DepthStencilState
{
    uint32_t id = 0;
    // Sets the states that differ from the device's (all of them when forced).
    static void Apply(const DepthStencilState* block, bool force);
    // Sets every state of the block, the stencil reference being the given value.
    static void ApplyWithReference(const DepthStencilState* block, uint32_t reference);
};
struct RasterizerState
{
    uint32_t id = 0;
    static void Apply(const RasterizerState* block, bool force);
};

// A dynamic vertex buffer in low memory that records how it was locked.
class VertexBufferStandIn
{
public:
    struct LockRecord
    {
        uint32_t offset;
        uint32_t size;
        uint32_t flags;
    };
    static constexpr uint32_t kLogSize = 64;

    explicit VertexBufferStandIn(uint32_t capacity);
    ~VertexBufferStandIn();
    VertexBufferStandIn(const VertexBufferStandIn&) = delete;
    VertexBufferStandIn& operator=(const VertexBufferStandIn&) = delete;

    // kDeviceInvalidCall, with out null, when the span leaves the buffer, the buffer is already
    // locked, or a failure was asked for.
    int32_t Lock(uint32_t offset, uint32_t size, uint32_t flags, void** out);
    int32_t Unlock();

    uint32_t Capacity() const { return m_capacity; }
    const uint8_t* Data() const { return m_data; }
    bool IsLocked() const { return m_locked != 0; }
    uint32_t LockCount() const { return m_lockCount; }
    uint32_t UnlockCount() const { return m_unlockCount; }
    // The n-th lock counted from the most recent (0), while it is still in the log.
    const LockRecord& RecentLock(uint32_t n) const;
    void FailNextLocks(uint32_t count) { m_failLocks = count; }

private:
    uint8_t* m_data = nullptr;
    uint32_t m_capacity = 0;
    uint8_t m_locked = 0;
    uint32_t m_lockCount = 0;
    uint32_t m_unlockCount = 0;
    uint32_t m_failLocks = 0;
    LockRecord m_log[kLogSize] = {};
};

struct ScissorRect
{
    int32_t left, top, right, bottom;
};

// The software device: what was set and drawn, and how often each setter reached it.
class DeviceStandIn
{
public:
    struct DrawRecord
    {
        uint32_t primitiveType;
        uint32_t startVertex;
        uint32_t primitiveCount;
        const VertexBufferStandIn* stream0;
    };
    static constexpr uint32_t kDrawLogSize = 64;
    static constexpr uint32_t kFloatRegisters = 256;
    static constexpr uint32_t kStages = 16;

    int32_t DrawPrimitive(uint32_t primitiveType, uint32_t startVertex, uint32_t primitiveCount);
    int32_t SetScissorRect(const ScissorRect& rect);
    const DrawRecord& RecentDraw(uint32_t n) const;
    void FailNextDraws(uint32_t count) { failDraws = count; }

    uint32_t drawCount = 0;
    uint32_t failDraws = 0;
    DrawRecord draws[kDrawLogSize] = {};
    ScissorRect scissor = {};
    uint32_t scissorSets = 0;

    const ShaderProgram* vertexShader = nullptr;
    const ShaderProgram* pixelShader = nullptr;
    const VertexDescriptor* vertexDeclaration = nullptr;
    uint32_t vertexShaderSets = 0;
    uint32_t pixelShaderSets = 0;
    uint32_t declarationSets = 0;

    const BlendState* blend = nullptr;
    const DepthStencilState* depthStencil = nullptr;
    const RasterizerState* rasterizer = nullptr;
    uint32_t blendApplies = 0;
    uint32_t blendFullApplies = 0;
    uint32_t depthStencilApplies = 0;
    uint32_t depthStencilFullApplies = 0;
    uint32_t rasterizerApplies = 0;
    uint32_t stencilReference = 0;
    const RenderTargetSet* renderTargets = nullptr;
    uint32_t renderTargetSets = 0;

    const KoRaster* textures[kStages] = {};
    const SamplerState* samplers[kStages] = {};
    uint8_t srgbRead[kStages] = {};
    uint32_t textureSets = 0;

    const VertexBufferStandIn* streamSource[1] = {};
    uint32_t streamFlushes = 0;

    KoMathVPU::Vector4 vertexConstants[kFloatRegisters] = {};
    KoMathVPU::Vector4 pixelConstants[kFloatRegisters] = {};
    uint32_t constantUploads = 0;
};

// The device layer's process-wide state (render thread only).
struct DeviceLayerState
{
    static constexpr uint32_t kRingBuffers = 4;
    static constexpr uint32_t kRingBufferBytes = 524288;
    static constexpr uint32_t kScratchRegisters = 256;
    // The pixel shader value no program has, so the next bind always reaches the device.
    static inline const ShaderProgram* const kNoPixelShader =
        reinterpret_cast<const ShaderProgram*>(~uintptr_t(0));

    DeviceStandIn* device = nullptr;
    void* currentPassContext = nullptr;
    const VertexDescriptor* currentVertexDescriptor = nullptr;
    const ShaderProgram* currentVertexShader = nullptr;
    const ShaderProgram* currentPixelShader = kNoPixelShader;
    const BlendState* currentBlend = nullptr;
    uint32_t blendCompanion = 0;
    const DepthStencilState* currentDepthStencil = nullptr;
    uint32_t depthStencilCompanion = 0;
    const RasterizerState* currentRasterizer = nullptr;
    uint32_t rasterizerCompanion = 0;
    const RenderTargetSet* currentRenderTargets = nullptr;
    uint8_t blendLocked = 0;
    uint8_t depthStencilLocked = 0;
    uint8_t rasterizerLocked = 0;
    KoMathVPU::Vector4* constantScratch = nullptr;
    VertexBufferStandIn* ringBuffers[kRingBuffers] = {};

    const KoRaster* stageTextures[DeviceStandIn::kStages] = {};
    const SamplerState* stageSamplers[DeviceStandIn::kStages] = {};
    uint8_t stageSrgb[DeviceStandIn::kStages] = {};
    uint8_t stageFlags[DeviceStandIn::kStages] = {};

    const VertexBufferStandIn* pendingStream0 = nullptr;
    uint32_t pendingStream0Value = 0;
    uint8_t stream0Changed = 0;
};

DeviceLayerState& DeviceLayer();

// Makes the software device, the constant scratch block and the four dynamic vertex buffers;
// false when the low memory for them cannot be had. Destroy undoes it and clears every cache.
bool CreateDeviceLayer();
void DestroyDeviceLayer();

void BindVertexShader(const ShaderProgram* program);
void BindPixelShader(const ShaderProgram* program);
void ApplyRenderTargets(const RenderTargetSet* set);
void ResetTextureStages();
void SetBlendStateCached(const BlendState* block);
void SetRasterizerStateCached(const RasterizerState* block);
void SetTextureAndSampler(const SamplerState* sampler, const KoRaster* raster, uint32_t stage, uint8_t flag);
void SetStreamSourceDeferred(const VertexBufferStandIn* buffer, uint32_t stream, uint32_t value);
void FlushStreamSources(uint32_t first, uint32_t value);

// A constant upload: a word the upload does not read, then the packed handle (from the low byte
// up: start register, register set 0 bool / 1 integer / 2 float, program kind 0 vertex / 1 pixel,
// register count). Uploads that many registers from the start of the scratch block; float
// registers only, and none past the device's 256.
struct ShaderConstantRecord
{
    uint32_t unused;
    uint32_t handle;
};
void SetShaderConstantsOnDevice(const ShaderConstantRecord& record);
