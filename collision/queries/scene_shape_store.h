#pragma once
#include <cstdint>

#include "collision/volumes/collision_volume.h"
#include "core/memory/memory_requirements.h"

// One shape store entry per volume record's userWord: either a copy of a collision volume in the
// store's pool of 4,608 shape records, or an 8-byte reference to a volume kept elsewhere.
struct ShapeStoreEntry
{
    uint8_t external[8]; // copied verbatim from the command
    uint32_t shape;      // SceneShapeStore::kNoShape when none
    uint8_t userByte;    // collision mask: candidate queries take the entry when mask & userByte
    uint8_t isExternal;
    uint8_t active;
    uint8_t unused;
};
static_assert(sizeof(ShapeStoreEntry) == 16);

// The shape pool is a stack of free indexes (the last freed is the next taken) with a bitset of
// the taken records for readers.
class SceneShapeStore
{
public:
    static constexpr uint32_t kShapes = 4608;
    static constexpr uint32_t kShapeBytes = 128;
    static constexpr uint32_t kEntries = 5048;
    static constexpr uint32_t kNoShape = 0xFFFFFFFFu;
    // What a stored volume copies: the whole record, which may have grown past its 96 bytes
    // with 8-byte pointers but still fits a shape record.
    static constexpr uint32_t kVolumeBytes = sizeof(CollisionVolume);
    static_assert(kVolumeBytes <= kShapeBytes);

    SceneShapeStore() { ClearUsedBits(); }
    SceneShapeStore(const SceneShapeStore&) = delete;
    SceneShapeStore& operator=(const SceneShapeStore&) = delete;

    // 96 bytes at alignment 16 in the first memory kind for types 1 to 6, nothing for others.
    static ko::core::MemoryRequirements GetVolumeRequirement(const CollisionVolume& volume);
    // Types 1 to 5. The descriptor pointer is compared with the library's, never followed, so a
    // volume from a command with a stray pointer is simply not storable.
    static bool IsStorableType(const CollisionVolume& volume);

    // ResetPool, every entry inactive. True.
    bool Prepare();
    bool Release() { return true; }
    void Shutdown() { ClearUsedBits(); }

    // Used bits clear, the free stack 4,607 ... 0 (so shapes 0, 1, 2 ... are taken first).
    void ResetPool();
    // The shape index, or -1 with the entry active and shapeless (an empty pool, an aggregate
    // or an unknown type). -1 and nothing changed for an entry number past the table.
    int32_t AddOwnedVolume(uint32_t entry, uint8_t userByte, const CollisionVolume& volume);
    void AddExternalVolume(uint32_t entry, uint8_t userByte, const uint8_t reference[8]);
    // An owned shape goes back to the pool; the entry becomes inactive.
    void RemoveVolume(uint32_t entry);
    // Copies a type 1 to 5 volume over the entry's own shape; otherwise nothing.
    void UpdateVolume(uint32_t entry, const CollisionVolume& volume);

    int32_t AllocateShape(const CollisionVolume& volume);
    bool StoreVolume(uint32_t shape, const CollisionVolume& volume);
    void FreeShape(uint32_t shape);
    // Pops and marks a shape without storing; -1 when the pool is empty.
    int32_t TakeShape();

    CollisionVolume* GetShape(uint32_t shape)
    {
        return shape < kShapes ? reinterpret_cast<CollisionVolume*>(shapes[shape]) : nullptr;
    }
    bool IsTaken(uint32_t shape) const
    {
        return shape < kShapes && (usedBits[shape >> 6] >> (shape & 63) & 1u) != 0;
    }
    // The entry's shape when it names a taken one, else null. Removal forgets the shape, so an
    // entry never names a record that has gone back to the pool.
    CollisionVolume* GetEntryShape(uint32_t entry);
    const ShapeStoreEntry* GetEntry(uint32_t entry) const
    {
        return entry < kEntries ? &entries[entry] : nullptr;
    }
    uint32_t GetFreeCount() const { return freeCount; }

    alignas(16) uint8_t shapes[kShapes][kShapeBytes];
    uint32_t freeStack[kShapes];
    uint32_t freeCount = 0;
    uint64_t usedBits[kShapes / 64];
    ShapeStoreEntry entries[kEntries] = {};

private:
    void ClearUsedBits();
};
