#pragma once
#include <cstdint>
#include <vector>

#include "render/resources/gpu_resource_pool.h"

// The start-up size classes of the pooled vertex and index buffers ({byte size, count}, in
// ascending size).
extern const BufferClass kStartupVertexClasses[23];
extern const BufferClass kStartupIndexClasses[11];

// The start-up texture pool rows: 98 with HiResTextures on, 106 with it off. 2D textures in
// DXT1, DXT5 and A8R8G8B8 (full mip chains, and some of one level) from 4 x 4 up to 4096 x 4096
// (on) or 4096 x 2048 (off), and a few cube maps; depth 1, managed, 1,092 (on) or 1,271 (off)
// textures in all, at most 132 (on) or 165 (off) a row.
std::vector<TextureConfigRow> StartupTextureRows(bool hiResTextures);

// Fills the global pool with the start-up buffer classes and texture rows. False when some
// object could not be made (the pools then grow on demand).
bool InitializeStartupGpuResourcePool(bool hiResTextures);
