#pragma once
#include <cstddef>

namespace platform
{
// Small objects that must live below 2 GiB (the software device's objects) come from a few large
// low blocks instead of one mapping each: thousands of mappings made every mapping call and the
// leak checker's scan of each object slow. Blocks are never given back; freed objects are kept
// per size and handed out again. Every block is scanned by the leak checker as a root, so heap
// memory an object holds counts as referenced.
void* AllocateLowObject(size_t size);
// Gives an object back; size is the size it was allocated with. Null is ignored.
void FreeLowObject(void* p, size_t size);
} // namespace platform
