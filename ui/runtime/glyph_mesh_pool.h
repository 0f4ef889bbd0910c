#pragma once
// Least version of the string renderer's glyph mesh pool: the element store resets it at
// construction and after every compaction (the meshes point into moved elements). Resetting
// forgets nothing yet; the string renderer replaces it.
#include <cstdint>

struct GlyphMeshPool
{
    void Reset() { ++resets; }

    uint32_t resets = 0;
};
