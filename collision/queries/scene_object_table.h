#pragma once
#include <cstdint>

#include "collision/volumes/collision_volume.h"

class SceneShapeStore;

// The scene's collidable things: 10,000 scene objects (the spatial partition's object numbers),
// each owning a chain of volume records, and 5,048 volume records, each the world transform of
// one collision volume and its motion since the last move. A record's number also names its
// object in the overlap generator; its userWord names its shape store entry.
struct SceneObjectEntry
{
    uint32_t firstRecord; // SceneObjectTable::kNone when the chain is empty
    uint16_t recordCount;
    uint8_t active;
    uint8_t unused;
};
static_assert(sizeof(SceneObjectEntry) == 8);

struct alignas(16) SceneVolumeRecord
{
    Matrix44 transform; // row 3 the position
    Vector4 motion;     // the last move's position change, each lane within [-2, 2]
    uint32_t next;      // the next record of the same object, kNone at the end
    uint16_t owner;
    uint16_t userWord;
    uint8_t flags;
    uint8_t inUse;
    uint8_t unused[38];
};
static_assert(sizeof(SceneVolumeRecord) == 128);

class SceneObjectTable
{
public:
    static constexpr uint32_t kObjects = 10000;
    static constexpr uint32_t kRecords = 5048;
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    // Flag bit 0: the record has an object in the overlap generator; bit 1: the caller's own.
    static constexpr uint8_t kInOverlap = 0x01;
    static constexpr uint8_t kSecondFlag = 0x02;

    SceneObjectTable() = default;
    SceneObjectTable(const SceneObjectTable&) = delete;
    SceneObjectTable& operator=(const SceneObjectTable&) = delete;

    void SetShapeStore(SceneShapeStore* store) { shapeStore = store; }
    SceneShapeStore* GetShapeStore() const { return shapeStore; }

    // Every object inactive, every record free. True.
    bool Prepare();
    bool Release() { return true; }
    void Shutdown() {}

    // An empty chain, active. False (nothing changed) for an object number past the table.
    bool ActivateObject(uint32_t object);
    // Only the active byte: the caller removes the records first when it wants them gone.
    void DeactivateObject(uint32_t object);
    // The record takes the owner, the user word and the transform, zero motion, flag bits 0
    // and 1 clear, and goes to the front of the object's chain. False, and nothing changed, for
    // numbers past the tables or a record already in use.
    bool AddRecord(uint32_t record, uint32_t object, uint16_t userWord, const Matrix44& transform);
    // The push-front step alone; returns the record.
    uint32_t LinkRecord(uint32_t object, uint32_t record);
    // Unlinks the record and frees it.
    void RemoveRecord(uint32_t record);
    // Takes the record out of its owner's chain; a record not found there changes nothing.
    void UnlinkRecord(uint32_t record);
    void SetRecordFlag(uint32_t record, bool on);

    // Null for a number past the table or a record not in use.
    SceneVolumeRecord* GetRecord(uint32_t record);
    const SceneVolumeRecord* GetRecord(uint32_t record) const;
    // Null for a number past the table.
    SceneObjectEntry* GetObject(uint32_t object) { return object < kObjects ? &objects[object] : nullptr; }
    const SceneObjectEntry* GetObject(uint32_t object) const
    {
        return object < kObjects ? &objects[object] : nullptr;
    }
    // The record after `record` in its chain; kNone at the end or for a bad number.
    uint32_t NextRecord(uint32_t record) const { return record < kRecords ? records[record].next : kNone; }

    SceneObjectEntry objects[kObjects] = {};
    SceneVolumeRecord records[kRecords] = {};
    SceneShapeStore* shapeStore = nullptr;
};
