/*
 * Copies a pass's vertices into the dynamic vertex ring and draws them. The ring carries the state
 * between the steps: the lock leaves the first vertex and primitive count there, and the draw
 * reads them back.
 */
#include "app/members/screen_vertices.h"

#include "app/members/immediate_render_commands.h"

#include <cstring>

void* AllocateScreenVertices(uint32_t count)
{
    VertexWriter writer{};
    if (GetDynamicVertexRing().LockScreen(count, writer) != kDeviceOk)
        return nullptr;
    return writer.start;
}

namespace
{
void WriteScreenVertex(uint8_t* out, const ScreenVertex& in)
{
    std::memcpy(out, &in.x, 4);
    std::memcpy(out + 4, &in.y, 4);
    // Reorders the colour into red, green, blue, alpha bytes: 0x80FF4020 is written as FF 40 20
    // 80.
    const uint8_t bytes[4] = {uint8_t(in.colour >> 16), uint8_t(in.colour >> 8), uint8_t(in.colour),
                              uint8_t(in.colour >> 24)};
    std::memcpy(out + 8, bytes, 4);
    std::memcpy(out + 12, &in.u, 4);
    std::memcpy(out + 16, &in.v, 4);
}
} // namespace

int32_t DrawScreenVertices(uint32_t primitiveType, const ScreenVertex* vertices, uint32_t count)
{
    DynamicVertexRing& ring = GetDynamicVertexRing();
    platform::GraphicsDevice* device = GetGraphicsDevice();
    const VertexDescriptor* layout = GetScreenVertexDescriptor();
    if (device == nullptr || vertices == nullptr || layout == nullptr)
        return kDeviceInvalidCall;
    // The layout these vertices are written in, whatever the pass before left bound (or none).
    layout->Apply();
    // Has to be set before the lock, which works out the primitive count from it.
    ring.primitiveType = primitiveType;
    auto* out = static_cast<uint8_t*>(AllocateScreenVertices(count));
    if (out == nullptr)
        return kDeviceInvalidCall;
    for (uint32_t i = 0; i < count; ++i)
        WriteScreenVertex(out + size_t(i) * DynamicVertexRing::kScreenStride, vertices[i]);
    // Asks for the current buffer only now, since the lock may have moved on to the next one.
    ring.CurrentBuffer()->buffer->Unlock();
    FlushStreamSources(0, 0);
    return device->DrawPrimitive(primitiveType, ring.startVertex, ring.primitiveCount);
}
