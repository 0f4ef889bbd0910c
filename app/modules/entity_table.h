#pragma once
#include <cstdint>

// The program-wide entity registry: every simulated or placed object has an id below 10,000.
// Owners take dense blocks of ids at construction, in construction order, and register their
// objects under them; everyone else looks objects and their kind bytes up by id.

// {first id, count, next id}: the next id is the one the next registered object takes.
struct EntityIdBlock
{
    uint32_t firstId;
    uint32_t count;
    uint32_t nextId;

    bool Contains(uint32_t id) const { return id - firstId < count; }
};

// One kind byte per id: 0 small world entity, 4 world entity, 5 world light; other owners write
// their own.
struct EntityTypeTable
{
    static constexpr uint32_t kIds = 10000;

    // 0 for an id outside the table.
    uint8_t Get(uint32_t id) const { return id < kIds ? kinds[id] : 0; }
    void Set(uint32_t id, uint8_t kind)
    {
        if (id < kIds)
            kinds[id] = kind;
    }

    uint8_t kinds[kIds];
};
EntityTypeTable& GetEntityTypeTable();

// The kind byte of every traffic vehicle and object.
constexpr uint8_t kTrafficEntityType = 7;

class EntityTable
{
public:
    static constexpr uint32_t kIds = 10000;
    static constexpr uint32_t kPointers = 10096;
    static constexpr uint32_t kBlockRecords = 64;

    // Clears the first 10,000 pointers and the three words after the table.
    void Initialise();
    // Initialise, and the id blocks start again from id 0.
    void Reset();

    // A block of count ids following the last one taken. Null (nothing taken) when the ids would
    // run past 10,000 or the block records are used up.
    EntityIdBlock* TakeIdBlock(uint32_t count);
    void BeginRegistration(EntityIdBlock* block) { registering = block; }
    // The next id of the block being filled, with the object entered under it; -1 when the
    // block is used up (or none is being filled).
    int32_t Register(void* object);
    void EndRegistration() { registering = nullptr; }

    void* Get(uint32_t id) const { return id < kIds ? entities[id] : nullptr; }
    uint32_t GetNextFreeId() const { return nextFreeId; }
    uint32_t GetBlockCount() const { return blockCount; }

    void* entities[kPointers];
    EntityIdBlock* registering;
    uint32_t words[2];

private:
    EntityIdBlock m_blocks[kBlockRecords] = {};
    uint32_t blockCount = 0;
    uint32_t nextFreeId = 0;
};
EntityTable& GetEntityTable();

// The object registered under the id, or null.
inline void* GetEntityById(uint32_t id)
{
    return GetEntityTable().Get(id);
}
