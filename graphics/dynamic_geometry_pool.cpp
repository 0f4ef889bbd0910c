/*
 * Makes, rotates and drops the pool's geometry buffers, keeping the builder on pairs[current], or
 * on null when nothing is made. MakePairs and DropPairs do the creating and destroying; the
 * methods around them differ in whether memorySource and current survive. A failed MakePairs
 * leaves no buffers behind.
 */
#include "graphics/dynamic_geometry_pool.h"

void DynamicGeometryPool::Construct()
{
    DropPairs();
    builder.InitializeWithoutStaging();
    current = 0;
    memorySource = nullptr;
}

bool DynamicGeometryPool::Initialize(IAllocator* source)
{
    // Old buffers must go back to the source that made them, so this comes before memorySource
    // changes.
    DropPairs();
    memorySource = source;
    current = 0;
    if (MakePairs())
        return true;
    memorySource = nullptr;
    return false;
}

bool DynamicGeometryPool::MakePairs()
{
    for (GeometryBuffers*& pair : pairs)
    {
        pair = CreateGeometryBuffers(kVertexBytes, kIndexBytes, memorySource);
        if (pair == nullptr)
        {
            // Ready() looks at pairs[0] alone, so a partly made set would pass for a whole one.
            DropPairs();
            return false;
        }
    }
    small = CreateGeometryBuffers(kSmallVertexBytes, kSmallIndexBytes, memorySource);
    if (small == nullptr)
    {
        DropPairs();
        return false;
    }
    builder.SetGeometryBuffers(pairs[current]);
    return true;
}

void DynamicGeometryPool::DropPairs()
{
    for (GeometryBuffers*& pair : pairs)
    {
        if (pair != nullptr)
            DestroyGeometryBuffers(pair, memorySource);
        pair = nullptr;
    }
    if (small != nullptr)
        DestroyGeometryBuffers(small, memorySource);
    small = nullptr;
    builder.SetGeometryBuffers(nullptr);
}

void DynamicGeometryPool::Rotate()
{
    if (!Ready())
        return;
    current = (current + 1) % kRotatingPairs;
    ResetGeometryBuffers(pairs[current]);
    // The reset forgets the builder's buffers; they are given again after it.
    builder.Reset();
    builder.SetGeometryBuffers(pairs[current]);
}

void DynamicGeometryPool::Unload()
{
    DropPairs();
    memorySource = nullptr;
    current = 0;
}

void DynamicGeometryPool::ReleaseDeviceBuffers()
{
    // memorySource and current stay, so RecreateDeviceBuffers resumes at the same index: after one
    // Rotate the builder gets pairs[1] again.
    DropPairs();
}

bool DynamicGeometryPool::RecreateDeviceBuffers()
{
    if (memorySource == nullptr || Ready())
        return true;
    return MakePairs();
}

void DynamicGeometryPool::Release()
{
    Unload();
}
