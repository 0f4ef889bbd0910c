/*
 * Streams small screen-space vertex batches through the shared dynamic ring and draws them. A
 * caller sets the ring's primitive type, reserves, writes exactly the reserved vertices through
 * the advancing cursor, then draws; DrawFullScreenTriangle does all of this for one triangle.
 */
#include "effects/postfx/full_screen_pass.h"

#include <cstring>

#include "render/device/device.h"
#include "render/device/device_constants.h"
#include "render/device/device_state.h"
#include "render/device/dynamic_vertex_ring.h"
#include "render/device/primitive_types.h"

using KoMathVPU::Vector4;

// The writers advance by this size while the ring lays out its vertices by its own stride, so the
// two must agree.
static_assert(kFullScreenVertexBytes == DynamicVertexRing::kScreenStride);

bool ReserveFullScreenVertices(uint32_t count, uint8_t** vertices)
{
    VertexWriter writer{};
    if (GetDynamicVertexRing().LockScreen(count, writer) != kDeviceOk)
        return false;
    *vertices = writer.start;
    return true;
}

void WriteVertices16(uint8_t*& cursor, const Vector4* vertices, uint32_t count)
{
    std::memcpy(cursor, vertices, size_t(count) * 16);
    cursor += size_t(count) * 16;
}

void WriteVertex20(uint8_t*& cursor, const Vector4& position, const Vector4& texcoord)
{
    // The w of the position and the z and w of the texture coordinate are dropped.
    const float v[5] = {position.x, position.y, position.z, texcoord.x, texcoord.y};
    std::memcpy(cursor, v, sizeof(v));
    cursor += kFullScreenVertexBytes;
}

// The triangle reaches past the viewport so that its long edge passes through the corner (1, -1).
// That point is midway between (3, 1) and (-1, -3), so its coordinates are midway between (2, 0)
// and (0, 2), which is (1, 1) before the shift.
void WriteFullScreenTriangle(uint8_t*& cursor, const Vector4& o)
{
    WriteVertex20(cursor, {-1.0f, -3.0f, 0.0f, 0.0f}, {o.x, o.y + 2.0f, 0.0f, 0.0f});
    WriteVertex20(cursor, {3.0f, 1.0f, 0.0f, 0.0f}, {o.x + 2.0f, o.y, 0.0f, 0.0f});
    WriteVertex20(cursor, {-1.0f, 1.0f, 0.0f, 0.0f}, {o.x, o.y, 0.0f, 0.0f});
}

int32_t DrawReservedVertices()
{
    DynamicVertexRing& ring = GetDynamicVertexRing();
    platform::GraphicsDevice* device = GetGraphicsDevice();
    VertexBuffer* buffer = ring.CurrentBuffer();
    if (device == nullptr || buffer == nullptr || !buffer->buffer)
        return kDeviceInvalidCall;
    // The vertices must be unlocked before the device draws from them.
    buffer->buffer->Unlock();
    FlushStreamSources(0, 0);
    return device->DrawPrimitive(ring.primitiveType, ring.startVertex, ring.primitiveCount);
}

int32_t DrawFullScreenTriangle(const Vector4& halfTexel)
{
    GetDynamicVertexRing().primitiveType = kTriangleStrip;
    uint8_t* cursor = nullptr;
    if (!ReserveFullScreenVertices(3, &cursor))
        return kDeviceInvalidCall;
    WriteFullScreenTriangle(cursor, halfTexel);
    return DrawReservedVertices();
}
