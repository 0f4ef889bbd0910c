#pragma once
#include <cstdint>

#include "collision/volumes/collision_volume.h"

class SceneVolumeStore;

// The scene's collision objects: 10,000 entities, each with a chain of object records (an
// entity's volumes placed by transforms).
class SceneObjectTable
{
public:
    static constexpr uint32_t kEntities = 10000;
    static constexpr uint32_t kRecords = 5048;
    static constexpr uint32_t kEnd = 0xFFFFFFFFu;
    static constexpr uint8_t kInBroadPhase = 0x01;
    static constexpr uint8_t kReserved = 0x02;

    struct EntityEntry
    {
        uint32_t firstRecord; // kEnd when none
        uint16_t recordCount;
        uint8_t valid;
        uint8_t unused;
    };
    static_assert(sizeof(EntityEntry) == 8);

    struct alignas(16) ObjectRecord
    {
        Matrix44 transform;
        Vector4 motion;
        uint32_t next; // next record of the same entity, kEnd at the end
        uint16_t owner;
        uint16_t volumeHandle;
        uint8_t flags;
        uint8_t valid;
        uint8_t unused[38];
    };
    static_assert(sizeof(ObjectRecord) == 128);

    explicit SceneObjectTable(SceneVolumeStore* store) : m_store(store) {}
    SceneObjectTable(const SceneObjectTable&) = delete;
    SceneObjectTable& operator=(const SceneObjectTable&) = delete;

    // Clears every valid flag. True.
    bool Prepare();
    bool Shutdown() { return true; }
    void Release() {}

    // No records, valid.
    void AddEntity(uint32_t entity);
    void RemoveEntity(uint32_t entity);
    // The record takes the transform and the handle, owner = entity, zero motion, flag bits 0
    // and 1 clear, valid, and goes to the front of the entity's chain. False for bad numbers.
    bool CreateRecord(uint32_t record, uint32_t entity, uint16_t volumeHandle, const Matrix44& transform);
    // Unlinks the record from its entity and invalidates it.
    void RemoveRecord(uint32_t record);

    // Null for an invalid record or a number out of range (0xFFFF among them).
    ObjectRecord* GetRecord(uint32_t record);
    const ObjectRecord* GetRecord(uint32_t record) const;
    EntityEntry* GetEntity(uint32_t entity) { return entity < kEntities ? &m_entities[entity] : nullptr; }
    // The record after `record` in its entity's chain, kEnd at the end.
    uint32_t NextRecord(uint32_t record) const;
    // f(entity, record) for every record of every valid entity.
    template <class F> void WalkEntities(F&& f)
    {
        for (uint32_t e = 0; e < kEntities; ++e)
            if (m_entities[e].valid)
                for (uint32_t r = m_entities[e].firstRecord; r < kRecords; r = m_records[r].next)
                    f(e, r);
    }

    SceneVolumeStore* GetVolumeStore() const { return m_store; }

private:
    SceneVolumeStore* m_store;
    EntityEntry m_entities[kEntities] = {};
    ObjectRecord m_records[kRecords] = {};
};
