#pragma once
#include <cstdint>

#include "render/resources/immediate_primitive_builder.h"

// Five pairs of dynamic vertex and index buffers used one frame each in turn, so a pair written
// in a frame is not written again until five frames later while the device may still read it.
class DynamicGeometryRing
{
public:
    static constexpr uint32_t kPairs = 5;
    static constexpr uint32_t kVertexBytes = 0xdf000; // 913,408
    static constexpr uint32_t kIndexBytes = 0x1d000;  // 118,784
    static constexpr uint32_t kBuilderBytes = 8192;
    static constexpr uint32_t kBuilderEntries = 1024;

    DynamicGeometryRing();
    // The five pairs and the builder's storage; pair 0 current. False (nothing kept) when the
    // device or the allocator refuses.
    bool Create(IAllocator* allocator);
    // Next pair, builder reset onto it; nothing before Create.
    void Advance();
    void Destroy(IAllocator* allocator);
    void OnDeviceLost(IAllocator* allocator);
    bool OnDeviceReset(IAllocator* allocator);

    GeometryBuffers* Current() const { return inUse[0]; }
    bool IsCreated() const { return created != 0; }

    ImmediatePrimitiveBuilder builder;
    GeometryBuffers* pairs[kPairs] = {};
    GeometryBuffers* inUse[kPairs] = {};
    uint32_t position = 0;
    uint32_t created = 0;

private:
    bool CreatePairs(IAllocator* allocator);
    void ReleasePairs(IAllocator* allocator);
    void Rotate();
};
