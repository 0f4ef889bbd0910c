#include "racecar/entity.h"

#include "app/modules/entity_table.h"

void Entity::Construct(uint32_t entityType, uint32_t entityId)
{
    id = entityId;
    type = entityType;
    // Ids come from the owners' id blocks; one past the table has no kind byte to write.
    GetEntityTypeTable().Set(entityId, uint8_t(entityType));
}

uint8_t GetEntityType(uint32_t entityId)
{
    return GetEntityTypeTable().Get(entityId);
}
