#include "app/application/vehicle_shadow_links.h"

#include <cstring>

#include "graphics/collation_support.h"
#include "racecar/race_car_module.h"

namespace
{
// The race car an entity id names, while it has a model and is active. Probe tags of other
// modules lie above the 16-bit entity ids and name no car.
const RaceCarRecord* EnabledCar(void* context, uint32_t entity)
{
    const auto& links = *static_cast<WorldCollationLinks*>(context);
    if (links.raceCars == nullptr || entity > 0xFFFFu)
        return nullptr;
    const RaceCarRecord* r = links.raceCars->GetCarRecord(links.raceCars->EntityIdToCarIndex(entity));
    return r != nullptr && r->HasModel() && r->IsActive() ? r : nullptr;
}

bool RaceCarPose(void* context, uint32_t entity, KoMathVPU::Matrix44& world)
{
    const RaceCarRecord* r = EnabledCar(context, entity);
    if (r == nullptr)
        return false;
    world = r->worldMatrix;
    return true;
}

// The car's box is its model bounds read as shadow parameters.
bool RaceCarBox(void* context, uint32_t entity, KoMathVPU::Matrix44& world, KoMathVPU::Vector4& a,
                KoMathVPU::Vector4& b)
{
    const RaceCarRecord* r = EnabledCar(context, entity);
    if (r == nullptr)
        return false;
    static_assert(sizeof(ShadowParameterBlock) == sizeof(KoMathVPU::Vector4));
    ShadowParameterBlock shadow;
    std::memcpy(&shadow, &r->modelBounds, sizeof shadow);
    GetMaterialVectors(shadow, a, b);
    world = r->worldMatrix;
    return true;
}
} // namespace

void InstallVehicleShadowSubmitters(CollationSubmitters& submitters, WorldCollationLinks& links)
{
    submitters.context = &links;
    submitters.raceCarPose = RaceCarPose;
    submitters.entityBox = RaceCarBox;
}
