#pragma once
#include <cstdint>

#include "render/resources/gpu_resource_pool.h"

// The start-up size classes of the pooled vertex and index buffers ({byte size, count}, in
// ascending size).
extern const BufferClass kStartupVertexClasses[23];
extern const BufferClass kStartupIndexClasses[11];

// Fills the global pool with the start-up buffer classes and the given texture rows (10 words a
// row). False when some buffer could not be made (the pool then grows on demand).
bool InitializeStartupGpuResourcePool(const TextureConfigRow* rows, uint32_t wordCount);
