/*
 * Turns one view's raw result payload into lists of entity ids, one list per kind. The reader
 * checks the payload's size and gives a view into it, and the bucketing step looks up each id's
 * kind in the shared kind table and appends it to the matching list. Traffic can then be ordered
 * by distance, with positions coming from a callback; the entity table lookup here has the right
 * signature for that.
 */
#include "graphics/visible_entities.h"

#include <cstring>

#include "app/modules/entity_table.h"
#include "racecar/entity.h"

using KoMathVPU::Vector4;

VisibleEntityEntry ReadVisibleEntityEntry(const uint8_t* payload, uint32_t payloadBytes)
{
    // Must come before the subtraction below: with 8 bytes, the unsigned 8 - 12 would wrap to a
    // huge room.
    if (payload == nullptr || payloadBytes < 12)
        return VisibleEntityEntry{nullptr, 0};
    uint32_t n = 0;
    std::memcpy(&n, payload + 4, 4);
    const uint32_t room = (payloadBytes - 12) / 2;
    // The ids are not copied, so the payload has to outlive the entry.
    return VisibleEntityEntry{reinterpret_cast<const uint16_t*>(payload + 12), n < room ? n : room};
}

namespace
{
void Append(uint32_t* list, uint32_t& count, uint32_t capacity, uint32_t id)
{
    // A full list takes no more: the visible set is cut, the buckets stay whole.
    if (count < capacity)
        list[count++] = id;
}
} // namespace

bool EntityTablePosition(uint32_t id, Vector4& out)
{
    auto* entity = static_cast<EntityHead*>(GetEntityById(id));
    if (entity == nullptr)
        return false;
    const KoMathVPU::Matrix44* m = entity->GetWorldMatrix();
    if (m == nullptr)
        return false;
    out = m->rows[3];
    return true;
}

void BucketVisibleEntities(const VisibleEntityEntry* entry, FilteredEntityData& d, const Vector4& view,
                           bool sortTraffic, bool (*position)(uint32_t id, Vector4& out))
{
    // Only the counts are reset. Old ids stay in the arrays, so a reader must stop at each count.
    d.worldObjectCount = d.firstLightCount = d.secondLightCount = 0;
    d.raceCarCount = d.characterCount = d.trafficCount = d.trafficDistanceCount = 0;
    if (entry != nullptr && entry->ids != nullptr)
    {
        const EntityTypeTable& kinds = GetEntityTypeTable();
        for (uint32_t i = 0; i < entry->count; ++i)
        {
            uint16_t raw;
            // Copied bytewise, so the ids need no 2-byte alignment in the payload.
            std::memcpy(&raw, entry->ids + i, 2);
            const uint32_t id = raw;
            switch (kinds.Get(id))
            {
            case kVisibleWorldObject:
                Append(d.worldObjects, d.worldObjectCount, FilteredEntityData::kWorldObjects, id);
                break;
            case kVisibleFirstLight:
                Append(d.firstLights, d.firstLightCount, FilteredEntityData::kLights, id);
                break;
            case kVisibleSecondLight:
                Append(d.secondLights, d.secondLightCount, FilteredEntityData::kLights, id);
                break;
            case kVisibleRaceCar:
                Append(d.raceCars, d.raceCarCount, FilteredEntityData::kRaceCars, id);
                break;
            case kVisibleCharacter:
                Append(d.characters, d.characterCount, FilteredEntityData::kCharacters, id);
                break;
            case kVisibleTraffic:
                Append(d.traffic, d.trafficCount, FilteredEntityData::kTraffic, id);
                break;
            default:
                break;
            }
        }
    }
    // Runs after the whole entry is bucketed, so world objects take the room first.
    for (uint32_t i = 0; i < d.firstLightCount; ++i)
        Append(d.worldObjects, d.worldObjectCount, FilteredEntityData::kWorldObjects, d.firstLights[i]);

    if (!sortTraffic || position == nullptr)
        return;
    for (uint32_t i = 0; i < d.trafficCount; ++i)
    {
        Vector4 p{};
        // An entity without a position keeps distance 0 and sorts as if it stood at the view.
        float squared = 0.0f;
        if (position(d.traffic[i], p))
        {
            const float dx = p.x - view.x, dy = p.y - view.y, dz = p.z - view.z;
            squared = dx * dx + dy * dy + dz * dz;
        }
        d.trafficDistances[i] = squared;
    }
    d.trafficDistanceCount = d.trafficCount;
    // Not stable: a swap can carry an id past another at equal distance, so another sort could
    // change the order of ties.
    for (uint32_t i = 0; i < d.trafficCount; ++i)
        for (uint32_t j = i + 1; j < d.trafficCount; ++j)
            if (d.trafficDistances[i] > d.trafficDistances[j])
            {
                const uint32_t id = d.traffic[i];
                d.traffic[i] = d.traffic[j];
                d.traffic[j] = id;
                const float s = d.trafficDistances[i];
                d.trafficDistances[i] = d.trafficDistances[j];
                d.trafficDistances[j] = s;
            }
}
