#include "world/world_entity.h"

#include <cstring>

bool WorldEntity::UpdateComponents(WorldEntity& entity, float stepSeconds)
{
    if (entity.activeComponents == 0 || entity.componentCount == 0)
        return false;
    const uint32_t count = entity.componentCount < kMaxComponents ? entity.componentCount : kMaxComponents;
    bool changed = false;
    for (uint32_t i = 0; i < count; ++i)
    {
        if (((entity.activeComponents >> i) & 1u) == 0 || entity.components[i] == nullptr)
            continue;
        changed = entity.components[i]->Advance(stepSeconds) || changed;
    }
    return changed;
}

void WorldEntity::GetTransformWithModelOffset(KoMathVPU::Matrix44& out, const WorldEntity& entity)
{
    out = entity.transform;
    if (entity.modelOffset == nullptr)
        return;
    const KoMathVPU::Vector4& o = *entity.modelOffset;
    const KoMathVPU::Vector4* r = entity.transform.rows;
    out.rows[3].x = r[0].x * o.x + r[1].x * o.y + r[2].x * o.z + r[3].x;
    out.rows[3].y = r[0].y * o.x + r[1].y * o.y + r[2].y * o.z + r[3].y;
    out.rows[3].z = r[0].z * o.x + r[1].z * o.y + r[2].z * o.z + r[3].z;
    out.rows[3].w = r[0].w * o.x + r[1].w * o.y + r[2].w * o.z + r[3].w;
}

uint32_t* VehicleJobResource::SelectCount(VehicleJobResource& object)
{
    const uint32_t* source = nullptr;
    if (object.useSecond != 0)
    {
        source = reinterpret_cast<const uint32_t*>(object.second.GetData());
    }
    else if (const uint8_t* data = object.first.GetData(); data != nullptr)
    {
        uint32_t address = 0;
        std::memcpy(&address, data, sizeof address);
        source = reinterpret_cast<const uint32_t*>(uintptr_t(address));
    }
    object.count = source != nullptr ? source[2] : 0;
    return &object.count;
}
