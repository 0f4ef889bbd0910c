#pragma once
#include <cstdint>

#include "core/math/vector.h"

// The full-screen passes' vertices: x, y, z, u, v (20 bytes) streamed through the renderer's
// dynamic vertex ring, one triangle covering the viewport.

constexpr uint32_t kFullScreenVertexBytes = 20;

// Room for `count` vertices at the ring's write position rounded up to whole vertices, locked
// with no-overwrite, or at the start of the next buffer with a discard when they would not fit;
// the buffer becomes stream 0 and the first vertex and primitive count of the ring's current
// primitive type are recorded. False, with nothing locked, for a count larger than one buffer or a
// failed lock.
bool ReserveFullScreenVertices(uint32_t count, uint8_t** vertices);
// Copies `count` four-float vertices to the cursor and advances it.
void WriteVertices16(uint8_t*& cursor, const KoMathVPU::Vector4* vertices, uint32_t count);
// One 20-byte vertex: x, y, z of the position and u, v of the texture coordinate.
void WriteVertex20(uint8_t*& cursor, const KoMathVPU::Vector4& position, const KoMathVPU::Vector4& texcoord);
// The triangle over the whole viewport with texture coordinates 0..1 across it, shifted by the
// half texel `o` of the destination.
void WriteFullScreenTriangle(uint8_t*& cursor, const KoMathVPU::Vector4& o);
// Unlocks the ring's buffer, applies the changed streams and draws what the reservation recorded.
// The device's result, or the refusal without a device.
int32_t DrawReservedVertices();
// A triangle strip of the full-screen triangle, reserved, written and drawn; the refusal when the
// ring could not be locked.
int32_t DrawFullScreenTriangle(const KoMathVPU::Vector4& halfTexel);
