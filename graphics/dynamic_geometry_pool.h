#pragma once
#include <cstdint>

#include "render/resources/immediate_primitive_builder.h"

class IAllocator;

// Geometry written anew every frame by the views that draw through a pool: five buffer pairs used
// in turn, one per frame, so a pair is written again only after the device has long finished with
// it, and one small pair beside them.
struct DynamicGeometryPool
{
    static constexpr uint32_t kRotatingPairs = 5;
    static constexpr uint32_t kVertexBytes = 913408;
    static constexpr uint32_t kIndexBytes = 118784;
    static constexpr uint32_t kSmallVertexBytes = 8192;
    static constexpr uint32_t kSmallIndexBytes = 1024;

    // At renderer start-up: nothing made yet, the builder without staging memory.
    void Construct();
    // In the core load: every pair from the memory source; false (nothing kept) when one cannot be
    // made.
    bool Initialize(IAllocator* memorySource);
    // At the end of every frame: the next pair, emptied, takes the builder.
    void Rotate();
    // Gives the pairs back to the memory source; Initialize may run again.
    void Unload();
    // Around a device reset: the pairs go, and come back with the same memory source.
    void ReleaseDeviceBuffers();
    bool RecreateDeviceBuffers();
    void Release();

    bool Ready() const { return pairs[0] != nullptr; }
    GeometryBuffers* Current() const { return pairs[current]; }

    ImmediatePrimitiveBuilder builder;
    GeometryBuffers* pairs[kRotatingPairs] = {};
    GeometryBuffers* small = nullptr;
    uint32_t current = 0;
    IAllocator* memorySource = nullptr;

private:
    bool MakePairs();
    void DropPairs();
};
