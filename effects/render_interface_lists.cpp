/*
 * Appends records to fixed arrays and hands out blocks of a fixed command buffer. A full list
 * drops the record without telling the caller, while Allocate returns null. Entries past a count
 * may hold old data, since Reset and Clear touch only counters.
 */
#include "effects/render_interface_lists.h"

#include <cstring>

void RenderList::AddObject(const KoMathVPU::Matrix44& transform, const uint32_t* ids, uint32_t idCount,
                           float flashRate, float range, uint32_t lightMask, uint32_t weight)
{
    if (objectCount >= kObjects || idCount == 0)
        return;
    RenderListObject& o = objects[objectCount++];
    o.transform = transform;
    // Five ids passed in store the first three and an idCount of 3; unused slots are zeroed so no
    // id of an earlier frame remains.
    const uint32_t kept = idCount < 3 ? idCount : 3;
    for (uint32_t i = 0; i < 3; ++i)
        o.modelIds[i] = i < kept ? ids[i] : 0;
    o.flashRate = flashRate;
    o.range = range;
    o.lightMask = lightMask;
    o.idCount = kept;
    o.weight = weight;
    totalWeight += weight;
}

void RenderList::AddInstance(const KoMathVPU::Vector4 rows[4], const uint32_t* ids, uint32_t idCount,
                             uint16_t lightId)
{
    if (instanceCount >= kInstances)
        return;
    RenderListInstance& n = instances[instanceCount++];
    for (int i = 0; i < 4; ++i)
        n.rows[i] = rows[i];
    // Unlike objects, an instance without ids is still stored.
    const uint32_t kept = idCount < 4 ? idCount : 4;
    for (uint32_t i = 0; i < 4; ++i)
        n.lightListIds[i] = i < kept ? ids[i] : 0;
    n.idCount = kept;
    n.lightId = lightId;
}

void RenderList::AddPoint(const KoMathVPU::Matrix44& transform, const DovResource::THandle& glowTemplate,
                          float intensity)
{
    if (pointCount >= kPoints)
        return;
    RenderListPoint& p = points[pointCount++];
    p.position = transform.rows[3];
    p.direction = transform.rows[2];
    p.glowTemplate = glowTemplate;
    p.intensity = intensity;
}

void TrailCommandList::Construct()
{
    count = 0;
    capacity = kCapacity;
    entryArray = entries;
    tags = nullptr;
    bytesUsed = 0;
    // base points into this object, so a copied or moved list needs Construct again.
    const uintptr_t start = reinterpret_cast<uintptr_t>(buffer);
    const uintptr_t aligned = (start + 15) & ~uintptr_t(15);
    base = buffer + (aligned - start);
    byteCapacity = kBufferBytes - uint32_t(aligned - start);
}

void* TrailCommandList::Allocate(uint32_t size)
{
    // Blocks start on 16 bytes: with 20 bytes used, the next begins at 32.
    const uint32_t at = (bytesUsed + 15) & ~15u;
    // Rounding can carry at past byteCapacity; testing that first keeps the unsigned subtraction
    // from wrapping.
    if (count >= capacity || at > byteCapacity || size > byteCapacity - at)
        return nullptr;
    uint8_t* block = base + at;
    entryArray[count].address = block;
    entryArray[count].size = size;
    ++count;
    bytesUsed = at + size;
    return block;
}
