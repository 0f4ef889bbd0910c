#include "effects/dynamic_geometry_ring.h"

#include "render/resources/geometry_buffers.h"

DynamicGeometryRing::DynamicGeometryRing()
{
    builder.InitializeWithoutStaging();
    builder.Reset();
}

bool DynamicGeometryRing::CreatePairs(IAllocator* allocator)
{
    for (GeometryBuffers*& pair : pairs)
    {
        if (pair == nullptr)
            pair = CreateGeometryBuffers(kVertexBytes, kIndexBytes, allocator);
        if (pair == nullptr)
            return false;
    }
    return true;
}

void DynamicGeometryRing::ReleasePairs(IAllocator* allocator)
{
    for (GeometryBuffers*& pair : pairs)
    {
        if (pair != nullptr)
            DestroyGeometryBuffers(pair, allocator);
        pair = nullptr;
    }
}

void DynamicGeometryRing::Rotate()
{
    for (uint32_t i = 0; i < kPairs; ++i)
        inUse[i] = pairs[(position + i) % kPairs];
    builder.Reset();
    builder.SetGeometryBuffers(inUse[0]);
}

bool DynamicGeometryRing::Create(IAllocator* allocator)
{
    // The builder's staging: command bytes and 16-bit entries, 16-byte aligned.
    if (!CreatePairs(allocator) || !builder.Initialize(kBuilderBytes, kBuilderEntries * 2, allocator))
    {
        ReleasePairs(allocator);
        return false;
    }
    position = 0;
    Rotate();
    created = 1;
    return true;
}

void DynamicGeometryRing::Advance()
{
    if (created == 0)
        return;
    position = (position + 1) % kPairs;
    // The pair comes back five frames after its last writes: it starts the frame empty, or its
    // cursors would run on from there until every claim failed. Its one discard is here, before
    // any builder writes into it.
    ResetGeometryBuffers(pairs[position]);
    Rotate();
}

void DynamicGeometryRing::Destroy(IAllocator* allocator)
{
    ReleasePairs(allocator);
    if (created != 0)
        builder.ReleaseStaging(allocator);
    for (GeometryBuffers*& p : inUse)
        p = nullptr;
    builder.SetGeometryBuffers(nullptr);
    created = 0;
}

void DynamicGeometryRing::OnDeviceLost(IAllocator* allocator)
{
    ReleasePairs(allocator);
    for (GeometryBuffers*& p : inUse)
        p = nullptr;
    builder.SetGeometryBuffers(nullptr);
}

bool DynamicGeometryRing::OnDeviceReset(IAllocator* allocator)
{
    if (!CreatePairs(allocator))
        return false;
    Rotate();
    return true;
}
