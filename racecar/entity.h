#pragma once
#include <cstdint>

#include "app/modules/entity_table.h"
#include "core/math/vector.h"

// Least version of the entity base: what the world's light instances need of it. Every object in
// the entity table starts with its virtual table, its id and its type code; constructing one
// records the type in the program-wide type table under the id. The race-car code's full entity
// (orientation rows, position, velocity, model handle, parts ...) replaces this.
class Entity
{
public:
    // One kind byte per entity id (the program-wide entity type table).
    static constexpr uint32_t kTypeTableSize = EntityTypeTable::kIds;

    Entity(uint32_t type, uint32_t id) { Construct(type, id); }
    virtual ~Entity() = default;
    Entity(const Entity&) = delete;
    Entity& operator=(const Entity&) = delete;

    // Stores id and type and writes the type into the type table at the id.
    void Construct(uint32_t type, uint32_t id);

    // The entity's world transform: the one operation the other modules call on any entity.
    virtual KoMathVPU::Matrix44* GetWorldMatrix() = 0;

    uint32_t GetId() const { return id; }
    uint32_t GetType() const { return type; }

    uint32_t id = 0;
    uint32_t type = 0;
};

// The kind byte recorded for the id; 0 for an id outside the table.
uint8_t GetEntityType(uint32_t id);
