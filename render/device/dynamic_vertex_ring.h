#pragma once
#include <cstdint>

#include "render/device/device.h"

// The ring of dynamic vertex buffers every streamed draw writes through. Render thread only.

struct ImmediateSourceVertex;

struct VertexWriter
{
    uint8_t* start;
    uint8_t* position;

    void WriteTextured(const ImmediateSourceVertex& vertex);
    void WriteColoured(const ImmediateSourceVertex& vertex);
};

// The ring of dynamic vertex buffers the device layer made (4 of 524,288 bytes by default). Appends lock with
// no-overwrite, and a span that does not fit moves on to the next buffer with a discard, so the ring never
// waits for the graphics processor.
struct DynamicVertexRing
{
    static constexpr uint32_t kTexturedStride = 24;
    static constexpr uint32_t kColouredStride = 16;
    // The screen passes' vertices: x, y, colour bytes, u, v.
    static constexpr uint32_t kScreenStride = 20;
    static constexpr uint32_t kMaxTexturedVertices = kDefaultDynamicBufferSize / kTexturedStride;
    static constexpr uint32_t kMaxColouredVertices = kDefaultDynamicBufferSize / kColouredStride;

    uint32_t bufferIndex = 0;
    uint32_t cursor = 0;
    uint32_t firstVertex = 0;
    uint32_t primitiveType = 0;
    uint32_t startVertex = 0;
    uint32_t primitiveCount = 0;

    // The device's lock result: kDeviceOk, or the failure (a count beyond one buffer included),
    // in which case the writer is empty and the draw parameters are left as they were.
    int32_t LockTextured(uint32_t count, VertexWriter& writer);
    int32_t LockColoured(uint32_t count, VertexWriter& writer);
    int32_t LockScreen(uint32_t count, VertexWriter& writer);
    VertexBuffer* CurrentBuffer() const;

private:
    int32_t Lock(uint32_t count, uint32_t stride, VertexWriter& writer);
};

DynamicVertexRing& GetDynamicVertexRing();
