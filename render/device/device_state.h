#pragma once
#include <cstdint>

#include "render/device/raster.h"
#include "render/device/render_states.h"
#include "render/device/shader_program.h"
#include "render/device/vertex_descriptor.h"

// The stream cache in front of the device (streams are recorded, then applied in one step with
// the instancing frequencies a draw needs), the immediate binds, the immediate depth-stencil
// application, render-target binding and the clears. Render thread only.

struct DeviceStreamState
{
    VertexBuffer* streamBuffer[kVertexStreams];
    uint32_t streamOffset[kVertexStreams];
    uint32_t streamStride[kVertexStreams];
    const VertexDescriptor* currentDescriptor;
    uint8_t streamCount;
    uint8_t descriptorChanged;
    uint32_t pendingStreams;
    uint32_t instanceStreams;
};
DeviceStreamState& GetDeviceStreamState();

constexpr uint32_t kStreamIndexedData = 0x40000000u;
constexpr uint32_t kStreamInstanceData = 0x80000000u;

// Streams 8 and above, and a record whose device buffer was never made, are refused: false,
// nothing recorded, the refusal logged. A null record records an empty stream.
bool SetStreamSourceDeferred(VertexBuffer* buffer, uint32_t stream, uint32_t offset);
void FlushStreamSources(uint32_t instanceCount, uint32_t firstInstance);
void BindVertexDescriptor(const VertexDescriptor* descriptor);
void ClearStreamSources();
// False, with nothing sent to the device, for a null record or a record without a device
// object; the refusal is logged.
bool BindIndexBuffer(const IndexBuffer* buffer);
void BindVertexShader(const ShaderProgram* program);
void BindPixelShader(const ShaderProgram* program);
bool BindTexture(const KoRaster* raster, uint32_t stage);
void ApplyDepthStencilStateAll(const DepthStencilState* state, uint32_t stencilReference);
// False, with no device call, when a target of the set has no device surface (logged).
bool SetRenderTargets(const SurfaceSet* set);
// The shell's name for SetRenderTargets.
bool ApplyRenderTargets(const SurfaceSet* set);

struct ClearColour
{
    float r, g, b, a;
};
struct ClearDescription
{
    uint32_t flags;
    float z;
    uint32_t stencil;
};
uint32_t PackClearColour(const ClearColour& colour);
void ClearRenderTarget(const ClearColour& colour);
void ClearTargets(const ClearColour& colour, const ClearDescription& clear);
void ClearDepthStencil(const ClearDescription& clear);
