#include "racecar/entity.h"

namespace
{
uint8_t g_entityTypes[Entity::kTypeTableSize] = {};
} // namespace

void Entity::Construct(uint32_t entityType, uint32_t entityId)
{
    id = entityId;
    type = entityType;
    // Ids come from the owners' id blocks; one past the table has no kind byte to write.
    if (entityId < kTypeTableSize)
        g_entityTypes[entityId] = uint8_t(entityType);
}

uint8_t GetEntityType(uint32_t entityId)
{
    return entityId < Entity::kTypeTableSize ? g_entityTypes[entityId] : 0;
}
