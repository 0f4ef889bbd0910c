/*
 * Keeps a fixed table of entries, each of which may own one record of a shared shape pool or carry
 * an 8-byte reference instead. Adding an owned volume pops a free index, copies the volume into
 * that record and writes the index in the entry; removal pushes the index back. The free stack,
 * its count and the used bits describe the same pool, so TakeShape and FreeShape change them
 * together. The free count starts at 0, so nothing can be allocated until Prepare or ResetPool has
 * filled the stack.
 */
#include "collision/queries/scene_shape_store.h"

#include <cstring>

namespace
{
bool IsLibraryType(const CollisionVolume& volume, uint32_t first, uint32_t last)
{
    for (uint32_t id = first; id <= last; ++id)
        if (volume.type == GetVolumeTypeDescriptor(id))
            return true;
    return false;
}
} // namespace

ko::core::MemoryRequirements SceneShapeStore::GetVolumeRequirement(const CollisionVolume& volume)
{
    ko::core::MemoryRequirements r;
    // Aggregates get a requirement here although IsStorableType refuses them.
    if (IsLibraryType(volume, kVolumeTypeSphere, kVolumeTypeAggregate))
        r.Set(96, 16);
    else
        r.Set(0, 1);
    return r;
}

bool SceneShapeStore::IsStorableType(const CollisionVolume& volume)
{
    return IsLibraryType(volume, kVolumeTypeSphere, kVolumeTypeCylinder);
}

void SceneShapeStore::ClearUsedBits()
{
    std::memset(usedBits, 0, sizeof(usedBits));
}

bool SceneShapeStore::Prepare()
{
    ResetPool();
    for (ShapeStoreEntry& e : entries)
        e.active = 0;
    return true;
}

void SceneShapeStore::ResetPool()
{
    ClearUsedBits();
    for (uint32_t i = 0; i < kShapes; ++i)
        freeStack[i] = kShapes - 1 - i;
    freeCount = kShapes;
}

int32_t SceneShapeStore::AddOwnedVolume(uint32_t entry, uint8_t userByte, const CollisionVolume& volume)
{
    if (entry >= kEntries)
        return -1;
    const int32_t shape = AllocateShape(volume);
    ShapeStoreEntry& e = entries[entry];
    e.isExternal = 0;
    // kNoShape lies past the pool, so IsTaken rejects it and GetEntryShape gives null for a
    // shapeless entry.
    e.shape = shape < 0 ? kNoShape : uint32_t(shape);
    e.userByte = userByte;
    e.active = 1;
    return shape;
}

void SceneShapeStore::AddExternalVolume(uint32_t entry, uint8_t userByte, const uint8_t reference[8])
{
    if (entry >= kEntries)
        return;
    ShapeStoreEntry& e = entries[entry];
    e.isExternal = 1;
    std::memcpy(e.external, reference, sizeof(e.external));
    e.shape = kNoShape;
    e.userByte = userByte;
    e.active = 1;
}

void SceneShapeStore::RemoveVolume(uint32_t entry)
{
    if (entry >= kEntries)
        return;
    ShapeStoreEntry& e = entries[entry];
    // A shape goes back once only, however often the entry is removed.
    if (e.isExternal == 0 && e.shape != kNoShape && IsTaken(e.shape))
        FreeShape(e.shape);
    e.shape = kNoShape;
    e.active = 0;
}

void SceneShapeStore::UpdateVolume(uint32_t entry, const CollisionVolume& volume)
{
    if (entry >= kEntries)
        return;
    const ShapeStoreEntry& e = entries[entry];
    // Only the pool record changes; the entry's mask byte and active flag stay as they were.
    if (e.isExternal == 0 && e.shape != kNoShape && IsStorableType(volume))
        StoreVolume(e.shape, volume);
}

int32_t SceneShapeStore::AllocateShape(const CollisionVolume& volume)
{
    const int32_t shape = TakeShape();
    if (shape < 0)
        return -1;
    // The index is taken before the type is checked, so a refused volume has to give it back or
    // the pool would shrink.
    if (!StoreVolume(uint32_t(shape), volume))
    {
        FreeShape(uint32_t(shape));
        return -1;
    }
    return shape;
}

bool SceneShapeStore::StoreVolume(uint32_t shape, const CollisionVolume& volume)
{
    if (shape >= kShapes || !IsStorableType(volume))
        return false;
    std::memcpy(shapes[shape], &volume, kVolumeBytes);
    return true;
}

void SceneShapeStore::FreeShape(uint32_t shape)
{
    // The count check keeps the push inside the stack but doesn't detect a shape freed twice;
    // RemoveVolume asks IsTaken first for that.
    if (shape >= kShapes || freeCount >= kShapes)
        return;
    freeStack[freeCount++] = shape;
    usedBits[shape >> 6] &= ~(uint64_t(1) << (shape & 63));
}

int32_t SceneShapeStore::TakeShape()
{
    if (freeCount == 0)
        return -1;
    const uint32_t shape = freeStack[--freeCount];
    // Shape 130 is bit 2 of word 2. The 64-bit one is needed because the shift can reach 63.
    usedBits[shape >> 6] |= uint64_t(1) << (shape & 63);
    return int32_t(shape);
}

CollisionVolume* SceneShapeStore::GetEntryShape(uint32_t entry)
{
    if (entry >= kEntries)
        return nullptr;
    const uint32_t shape = entries[entry].shape;
    return IsTaken(shape) ? GetShape(shape) : nullptr;
}
