/*
 * Collects vertex streams in g_streams and sends them to the device when FlushStreamSources runs,
 * while index buffers, shaders, textures, targets and clears go to the device at once.
 * BindVertexDescriptor leaves the stream count and the instance mask that the flush reads, so
 * descriptor and streams must both be set before the flush, in either order. The strides must be
 * in streamStride by then too, since nothing here fills them.
 */
#include "render/device/device_state.h"

#include <algorithm>

#include "render/device/capabilities.h"
#include "render/device/device.h"
#include "render/device/device_constants.h"
#include "render/device/device_errors.h"

namespace
{
DeviceStreamState g_streams = {};
} // namespace

DeviceStreamState& GetDeviceStreamState()
{
    return g_streams;
}

bool SetStreamSourceDeferred(VertexBuffer* buffer, uint32_t stream, uint32_t offset)
{
    // The stream tables have eight slots; a larger number would write past them.
    if (stream >= kVertexStreams)
    {
        LogDeviceFailure("SetStreamSourceDeferred (stream out of range)");
        return false;
    }
    if (buffer != nullptr && !buffer->buffer)
    {
        LogDeviceFailure("SetStreamSourceDeferred");
        return false;
    }
    // Only the pointer is kept, so the record must stay alive while the table refers to it.
    // Recording the same stream again before a flush replaces the earlier entry.
    g_streams.streamBuffer[stream] = buffer;
    g_streams.streamOffset[stream] = offset;
    g_streams.pendingStreams |= 1u << stream;
    return true;
}

// An instanceCount of 0 means a plain draw. Otherwise per-instance streams advance once per
// instance and the remaining ones repeat instanceCount times: for 10 instances the frequencies are
// 0x80000001 and 0x4000000A.
void FlushStreamSources(uint32_t instanceCount, uint32_t firstInstance)
{
    platform::GraphicsDevice* device = GetGraphicsDevice();
    // A new descriptor can change strides and instance roles, so its streams are sent again even
    // if their buffers stayed the same. A streamCount of 2 adds bits 0 and 1.
    if (g_streams.descriptorChanged)
        for (uint32_t s = 0; s < g_streams.streamCount && s < kVertexStreams; ++s)
            g_streams.pendingStreams |= 1u << s;
    if (device != nullptr)
        for (uint32_t s = 0; s < kVertexStreams; ++s)
        {
            if (!(g_streams.pendingStreams & (1u << s)))
                continue;
            const VertexBuffer* record = g_streams.streamBuffer[s];
            if (record == nullptr)
            {
                device->SetStreamSource(s, nullptr, 0, 0);
                continue;
            }
            uint32_t offset = g_streams.streamOffset[s];
            if (instanceCount == 0)
            {
                // The device keeps a stream's frequency between draws, so a plain draw has to undo
                // what an instanced one left.
                device->SetStreamSourceFreq(s, 1);
            }
            else if (g_streams.instanceStreams & (1u << s))
            {
                device->SetStreamSourceFreq(s, kStreamInstanceData | 1);
                // The first instance is reached by moving the start of the stream: offset 64,
                // stride 32 and firstInstance 4 give 64 + 128 = 192.
                offset += g_streams.streamStride[s] * firstInstance;
            }
            else
            {
                device->SetStreamSourceFreq(s, kStreamIndexedData | instanceCount);
            }
            device->SetStreamSource(s, record->buffer.Get(), offset, g_streams.streamStride[s]);
        }
    // The marks are dropped even when there is no device. The recorded buffers and offsets stay,
    // which is what lets a later descriptor change send them again.
    g_streams.pendingStreams = 0;
    g_streams.descriptorChanged = 0;
}

void BindVertexDescriptor(const VertexDescriptor* descriptor)
{
    platform::GraphicsDevice* device = GetGraphicsDevice();
    if (device != nullptr)
        device->SetVertexDeclaration(descriptor != nullptr ? descriptor->declaration.Get() : nullptr);
    g_streams.currentDescriptor = descriptor;
    // Counts from stream 0 up to the highest one used, gaps included; a null descriptor uses none.
    g_streams.streamCount = descriptor != nullptr ? uint8_t(descriptor->highestStream + 1) : 0;
    g_streams.descriptorChanged = 1;
    // One element with streamClass 2 makes its whole stream per-instance; such an element on
    // stream 1 gives the mask 2.
    uint32_t instance = 0;
    if (descriptor != nullptr)
        for (uint32_t i = 0; i < descriptor->elementCount; ++i)
            if (descriptor->Elements()[i].streamClass == 2 &&
                descriptor->Elements()[i].stream < kVertexStreams)
                instance |= 1u << descriptor->Elements()[i].stream;
    g_streams.instanceStreams = instance;
}

// Empties the device's bindings only. The table in g_streams keeps its records, and its pending
// marks are not touched.
void ClearStreamSources()
{
    platform::GraphicsDevice* device = GetGraphicsDevice();
    if (device == nullptr)
        return;
    for (uint32_t s = 0; s < kVertexStreams; ++s)
        device->SetStreamSource(s, nullptr, 0, 0);
}

bool BindIndexBuffer(const IndexBuffer* buffer)
{
    platform::GraphicsDevice* device = GetGraphicsDevice();
    if (device == nullptr || buffer == nullptr || !buffer->buffer)
    {
        LogDeviceFailure("BindIndexBuffer");
        return false;
    }
    device->SetIndices(buffer->buffer.Get());
    return true;
}

// A null program unbinds the shader, and a program that holds no device shader has the same
// effect, without a log entry.
void BindVertexShader(const ShaderProgram* program)
{
    if (platform::GraphicsDevice* device = GetGraphicsDevice())
        device->SetVertexShader(program != nullptr ? program->shader.Get() : nullptr);
}

void BindPixelShader(const ShaderProgram* program)
{
    if (platform::GraphicsDevice* device = GetGraphicsDevice())
        device->SetPixelShader(program != nullptr ? program->shader.Get() : nullptr);
}

// Unlike in BindIndexBuffer, null is a valid request here and empties the stage. A missing device
// gives false without a log entry; a raster without a texture is logged.
bool BindTexture(const KoRaster* raster, uint32_t stage)
{
    platform::GraphicsDevice* device = GetGraphicsDevice();
    if (device == nullptr)
        return false;
    if (raster != nullptr && !raster->texture)
    {
        LogDeviceFailure("BindTexture");
        return false;
    }
    device->SetTexture(stage, raster != nullptr ? raster->texture.Get() : nullptr);
    return true;
}

// Sends all sixteen states without comparing them to what the device already holds. The stencil
// reference is an argument, so one block can serve draws that need different references. A null
// block changes nothing.
void ApplyDepthStencilStateAll(const DepthStencilState* s, uint32_t reference)
{
    platform::GraphicsDevice* d = GetGraphicsDevice();
    if (d == nullptr || s == nullptr)
        return;
    d->SetRenderState(kRsZEnable, s->zEnable);
    d->SetRenderState(kRsZWriteEnable, s->zWriteEnable);
    d->SetRenderState(kRsZFunc, s->zFunc);
    d->SetRenderState(kRsStencilEnable, s->stencilEnable);
    d->SetRenderState(kRsTwoSidedStencilMode, s->twoSidedStencil);
    d->SetRenderState(kRsStencilFunc, s->stencilFunc);
    d->SetRenderState(kRsStencilFail, s->stencilFail);
    d->SetRenderState(kRsStencilZFail, s->stencilZFail);
    d->SetRenderState(kRsStencilPass, s->stencilPass);
    d->SetRenderState(kRsCcwStencilFunc, s->ccwStencilFunc);
    d->SetRenderState(kRsCcwStencilFail, s->ccwStencilFail);
    d->SetRenderState(kRsCcwStencilZFail, s->ccwStencilZFail);
    d->SetRenderState(kRsCcwStencilPass, s->ccwStencilPass);
    d->SetRenderState(kRsStencilRef, reference);
    d->SetRenderState(kRsStencilMask, s->stencilMask);
    d->SetRenderState(kRsStencilWriteMask, s->stencilWriteMask);
}

void DepthStencilState::ApplyWithReference(const DepthStencilState* block, uint32_t reference)
{
    ApplyDepthStencilStateAll(block, reference);
}

bool SetRenderTargets(const SurfaceSet* set)
{
    platform::GraphicsDevice* d = GetGraphicsDevice();
    if (d == nullptr || set == nullptr)
        return false;
    const uint32_t n = std::min<uint32_t>(4, gDeviceInfo->caps.numSimultaneousRenderTargets);
    // Every target is checked before the first one is bound, so a refusal leaves the previous
    // targets whole. Index 4 stands for the depth target. Colour slots at or past n are not
    // checked because they are never bound.
    for (uint32_t i = 0; i < 5; ++i)
    {
        const RenderTarget* target = i < 4 ? set->colour[i].Get() : set->depth.Get();
        if (target != nullptr && !target->surface && (i >= 4 || i < n))
        {
            LogDeviceFailure("SetRenderTargets");
            return false;
        }
    }
    // Empty slots are bound as null, otherwise a target of the previous set would stay attached.
    for (uint32_t i = 0; i < n; ++i)
    {
        const RenderTarget* target = set->colour[i].Get();
        d->SetRenderTarget(i, target != nullptr ? target->surface.Get() : nullptr);
    }
    const RenderTarget* depth = set->depth.Get();
    d->SetDepthStencilSurface(depth != nullptr ? depth->surface.Get() : nullptr);
    const RenderTarget* first = set->colour[0].Get();
    // There is one sRGB write state for all targets, so colour target 0 decides it.
    d->SetRenderState(kRsSrgbWriteEnable, first != nullptr && (first->flags & kRenderTargetSrgb) ? 1 : 0);
    return true;
}

bool ApplyRenderTargets(const SurfaceSet* set)
{
    return SetRenderTargets(set);
}

uint32_t PackClearColour(const ClearColour& c)
{
    // Scales to 255 and truncates, so 0.5 becomes 127. The range test is negated so that NaN,
    // which fails both comparisons, also ends in the zero branch.
    auto channel = [](float v)
    {
        const float scaled = v * 255.0f;
        // Out-of-range channels (and NaN) would make the conversion undefined; they pack as 0.
        if (!(scaled > -2147483648.0f && scaled < 2147483648.0f))
            return 0u;
        // Values are masked, not clamped. The step through int32_t keeps negative input defined:
        // -1.0 gives -255, whose low byte is 1.
        return uint32_t(int32_t(scaled)) & 0xFF;
    };
    return channel(c.a) << 24 | channel(c.r) << 16 | channel(c.g) << 8 | channel(c.b);
}

void ClearRenderTarget(const ClearColour& colour)
{
    if (platform::GraphicsDevice* d = GetGraphicsDevice())
        d->Clear(0, nullptr, kClearTarget, PackClearColour(colour), 1.0f, 0);
}

// Colour is cleared whatever the flags say; they only add depth or stencil.
void ClearTargets(const ClearColour& colour, const ClearDescription& clear)
{
    if (platform::GraphicsDevice* d = GetGraphicsDevice())
        d->Clear(0, nullptr, clear.flags | kClearTarget, PackClearColour(colour), clear.z, clear.stencil);
}

// The flags pass unchanged, so the colour argument of 0 matters only if the caller includes
// kClearTarget.
void ClearDepthStencil(const ClearDescription& clear)
{
    if (platform::GraphicsDevice* d = GetGraphicsDevice())
        d->Clear(0, nullptr, clear.flags, 0, clear.z, clear.stencil);
}
