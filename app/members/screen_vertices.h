#pragma once
#include <cstdint>

#include "app/members/screen_vertex.h"

// The full-screen passes' vertices, streamed through the renderer's dynamic vertex ring.

// Room for `count` 20-byte vertices at the ring's write position rounded up to whole vertices,
// locked with no-overwrite, or at the start of the next buffer with a discard when it would not
// fit. Records the first vertex and the primitive count of the ring's current draw type. Null
// (and nothing locked) for a count larger than one buffer or a failed lock.
void* AllocateScreenVertices(uint32_t count);

// Writes the vertices as x, y, red, green, blue, alpha, u, v and draws them with the recorded
// first vertex and primitive count. The device's result, or the refusal when nothing could be
// drawn.
int32_t DrawScreenVertices(uint32_t primitiveType, const ScreenVertex* vertices, uint32_t count);
