#include <cstring>

#include "core/math/quaternion.h"
#include "resource/zone_resources.h"
#include "world/world_entity.h"

bool WorldEntity::AddLightSource(WorldObjectLights* controller)
{
    if (controller == nullptr)
        return false;
    for (uint32_t i = 0; i < lightSourceCount; ++i)
        if (lightSources[i] == controller)
            return true;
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
        lightSources[--lightSourceCount] = nullptr;
        return;
    }
}

bool WorldEntity::AttachChildren(WorldObjectLights* controller)
{
    if (controller == nullptr || attachmentSetCount >= kMaxAttachmentSets)
        return false;
    for (uint32_t i = 0; i < attachmentSetCount; ++i)
        if (attachmentSets[i]->controller == controller)
            return false;
    WorldLocator places[WorldObjectLights::kMaxAttachments];
    DovResource::THandle definitions[WorldObjectLights::kMaxAttachments];
    uint32_t count = controller->GetAttachments(places, definitions, WorldObjectLights::kMaxAttachments);
    if (count > WorldObjectLights::kMaxAttachments)
        count = WorldObjectLights::kMaxAttachments;
    if (count == 0)
        return false;
    auto* set = new WorldAttachmentSet();
    set->controller = controller;
    set->count = count;
    const uint8_t slot = attachmentSetCount;
    attachmentSets[attachmentSetCount++] = set;
    for (uint32_t k = 0; k < count; ++k)
    {
        WorldAttachment& child = set->children[k];
        KoMathVPU::Transform t;
        KoMathVPU::TransformIdentity(t);
        t.rotation = places[k].rotation;
        KoMathVPU::MatrixFromQuaternion(child.transform, t);
        child.transform.rows[3] = {places[k].position.x, places[k].position.y, places[k].position.z, 1.0f};
        child.definition = definitions[k];
        child.objectId = id;
        child.controllerSlot = slot;
        child.index = uint8_t(k);
        controller->SetAttachment(&child, k);
    }
    return true;
}

void WorldEntity::DetachChildren(WorldObjectLights* controller)
{
    for (uint32_t i = 0; i < attachmentSetCount; ++i)
    {
        if (attachmentSets[i]->controller != controller)
            continue;
        delete attachmentSets[i];
        for (uint32_t j = i + 1; j < attachmentSetCount; ++j)
            attachmentSets[j - 1] = attachmentSets[j];
        attachmentSets[--attachmentSetCount] = nullptr;
        return;
    }
}

const KeyedRecordList* WorldEntity::GetKeyedRecords() const
{
    const uint8_t* data = definition.GetData();
    if (data == nullptr || uint64_t(definition.offset) + kKeyedRecordsAt + sizeof(KeyedRecordList) >
                               definition.entry->size[MAIN])
        return nullptr;
    return reinterpret_cast<const KeyedRecordList*>(data + kKeyedRecordsAt);
}
