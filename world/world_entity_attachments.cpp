/*
 * Keeps an entity's light sources and the places of its child lights, and reads its instance data
 * through the definition handle. Light sources stay packed at the front of a fixed array, in the
 * order added; child lights are a linked list of slots. Both data readers check the main block's
 * size first and fall back to null or 0.
 */
#include <cstring>

#include "resource/zone_resources.h"
#include "world/world_entities.h"
#include "world/world_entity.h"

bool WorldEntity::AddLightSource(WorldObjectLights* controller)
{
    if (controller == nullptr)
        return false;
    for (uint32_t i = 0; i < lightSourceCount; ++i)
        if (lightSources[i] == controller)
            return true;
    // Checked after the search, so a controller already listed still gets true when the list is
    // full.
    if (lightSourceCount >= kMaxLightSources)
        return false;
    lightSources[lightSourceCount++] = controller;
    return true;
}

void WorldEntity::RemoveLightSource(WorldObjectLights* controller)
{
    for (uint32_t i = 0; i < lightSourceCount; ++i)
    {
        if (lightSources[i] != controller)
            continue;
        for (uint32_t j = i + 1; j < lightSourceCount; ++j)
            lightSources[j - 1] = lightSources[j];
        // Removing index 0 of three moves 1 and 2 down, then clears place 2.
        lightSources[--lightSourceCount] = nullptr;
        return;
    }
}

const KeyedRecordList* WorldEntity::GetKeyedRecords() const
{
    const uint8_t* data = definition.GetData();
    // The null test must come first, since entry is dereferenced here; the 64-bit sum cannot wrap.
    if (data == nullptr || uint64_t(definition.offset) + kKeyedRecordsAt + sizeof(KeyedRecordList) >
                               definition.entry->size[MAIN])
        return nullptr;
    // Loaded data keeps its words aligned; a list that is not is no list.
    if ((uintptr_t(data + kKeyedRecordsAt) & (alignof(KeyedRecordList) - 1)) != 0)
        return nullptr;
    return reinterpret_cast<const KeyedRecordList*>(data + kKeyedRecordsAt);
}

void WorldEntity::RefreshTransformHeader() const
{
    constexpr uint32_t kHeaderWordAt = 8; // word 2
    const uint8_t* data = definition.GetData();
    if (data == nullptr ||
        uint64_t(definition.offset) + kHeaderWordAt + sizeof(uint32_t) > definition.entry->size[MAIN])
    {
        transformHeader = 0;
        return;
    }
    // Copied bytewise, so the word needs no alignment.
    std::memcpy(&transformHeader, data + kHeaderWordAt, sizeof transformHeader);
}

bool WorldEntity::PlaceChildLight(const LightInstance* light, const KoMathVPU::Matrix44& local)
{
    for (WorldLightSlot* slot = lights; slot != nullptr; slot = slot->next)
    {
        if (&slot->light != light)
            continue;
        slot->local = local;
        return true;
    }
    return false;
}
