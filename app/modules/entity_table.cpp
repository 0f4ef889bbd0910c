/*
 * Holds the two program-wide tables and hands out ids in two steps: TakeIdBlock reserves a dense
 * range, then Register fills whichever block is current, one id per object.
 */
#include "app/modules/entity_table.h"

namespace
{
EntityTable g_entityTable;
EntityTypeTable g_entityTypes;
} // namespace

EntityTypeTable& GetEntityTypeTable()
{
    return g_entityTypes;
}

EntityTable& GetEntityTable()
{
    return g_entityTable;
}

void EntityTable::Initialise()
{
    for (uint32_t i = 0; i < kIds; ++i)
        entities[i] = nullptr;
    registering = nullptr;
    words[0] = words[1] = 0;
}

void EntityTable::Reset()
{
    Initialise();
    blockCount = 0;
    nextFreeId = 0;
}

// The free count is taken by subtraction, which cannot wrap because nextFreeId never passes kIds.
// The returned record lives in the table and is reused after Reset.
EntityIdBlock* EntityTable::TakeIdBlock(uint32_t count)
{
    // Ids past the table would index beyond the pointers and the kind bytes.
    if (blockCount >= kBlockRecords || count > kIds - nextFreeId)
        return nullptr;
    EntityIdBlock& block = m_blocks[blockCount++];
    block = {nextFreeId, count, nextFreeId};
    nextFreeId += count;
    return &block;
}

int32_t EntityTable::Register(void* object)
{
    EntityIdBlock* block = registering;
    // A block of 2 from id 6144 gives 6144 and 6145, then -1.
    if (block == nullptr || block->nextId - block->firstId >= block->count)
        return -1;
    const uint32_t id = block->nextId++;
    entities[id] = object;
    return int32_t(id);
}
