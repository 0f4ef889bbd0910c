/*
 * Sets up world entities and keeps their model attachment and state bits. Construct fills the head
 * and then the defaults; AttachModel later copies the part ids and works out a bounding radius
 * from the model's mesh spheres. A wheel sets only its head and a few fields of its own, and stays
 * hidden until SetMeshes gives it a mesh list.
 */
#include "racecar/entity.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "app/modules/entity_table.h"

void Entity::SetDefaults()
{
    worldMatrix = {{{1.0f, 0.0f, 0.0f, 0.0f},
                    {0.0f, 1.0f, 0.0f, 0.0f},
                    {0.0f, 0.0f, 1.0f, 0.0f},
                    {0.0f, 0.0f, 0.0f, 0.0f}}};
    velocity = {0.0f, 0.0f, 0.0f, 0.0f};
    boundingRadius = {4.0f, 4.0f, 4.0f, 4.0f};
    model = DovResource::THandle();
    for (KoMathVPU::Vector4& colour : paint)
        colour = {1.0f, 1.0f, 1.0f, 1.0f};
    modelBounds = {0.0f, 0.0f, 0.0f, 0.0f};
    material = {};
    graphicsData = DovResource::THandle();
    collisionData = DovResource::THandle();
    modelId = 0;
    colourId = 0;
    firstKey = kNoKey;
    secondKey = kNoKey;
    // Bit 0, the same bit that EnableSceneSync sets.
    stateFlags = 1;
    std::fill(std::begin(parts), std::end(parts), 0u);
    partCount = 0;
    partBits = 0;
    hasModel = 0;
    active = 0;
    sceneSync = 0;
    hasWheels = 1;
}

void Entity::Construct(uint32_t entityType, uint32_t entityId)
{
    ConstructHead(entityType, entityId);
    SetDefaults();
}

uint32_t Entity::AttachModel(DovResource::THandle handle, const uint32_t* partIds, uint32_t count)
{
    model = handle;
    hasModel = 1;
    // The part list holds sixteen ids; more would run over the fields after it.
    partCount = partIds != nullptr ? std::min(count, kMaxParts) : 0;
    for (uint32_t i = 0; i < partCount; ++i)
        parts[i] = partIds[i];

    EntityModelData head;
    // If the record can't be read, the model and part ids stay attached and the bounding radius
    // keeps its earlier value.
    if (!ModelRecordView::Of(handle).Read(0, head))
        return partCount;
    float radius = 0.0f;
    const ModelMeshSpheres* meshes = head.meshes.Get();
    for (uint32_t mesh = 0; meshes != nullptr && mesh < head.meshCount; ++mesh)
    {
        const KoMathVPU::Vector4* spheres = meshes[mesh].spheres.Get();
        for (uint32_t i = 0; spheres != nullptr && i < meshes[mesh].sphereCount; ++i)
        {
            const KoMathVPU::Vector4& s = spheres[i];
            // The farthest reach of the sphere from the model's origin: centre (3, 4, 0) with
            // radius 2 gives 5 + 2 = 7.
            radius = std::max(radius, std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z) + s.w);
        }
    }
    // A readable model without spheres gets radius 0.
    boundingRadius = {radius, radius, radius, radius};
    return partCount;
}

void Entity::DetachModel()
{
    // The part list and bounding radius keep the detached model's values.
    model = DovResource::THandle();
    hasModel = 0;
}

bool Entity::EnableSceneSync()
{
    stateFlags |= 1u;
    sceneSync = 1;
    return true;
}

void Entity::SetStateFlag(uint32_t bit, bool on)
{
    // Shifting a 64-bit value by 64 or more is undefined, so such bits are ignored.
    if (bit >= 64)
        return;
    const uint64_t mask = uint64_t(1) << bit;
    stateFlags = on ? (stateFlags | mask) : (stateFlags & ~mask);
}

void WheelEntity::Construct(uint32_t entityId)
{
    ConstructHead(kEntityType, entityId);
    spinRate = 0.0f;
    visible = 0;
    mirrored = 0;
}

void WheelEntity::SetMeshes(const WheelMeshWord* meshList, uint32_t count, uint32_t mirrorBits)
{
    // Only the pointer is kept, so the list has to outlive its use by the wheel.
    meshes = meshList;
    meshCount = count;
    meshMirrorBits = mirrorBits;
    visible = 1;
}

uint8_t GetEntityType(uint32_t entityId)
{
    return GetEntityTypeTable().Get(entityId);
}
