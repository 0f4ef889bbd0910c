// The race cars of one view: which are seen, what each is drawn with, and the glow points of
// their lamps on the body.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/math/frustum.h"
#include "graphics/fog_parameters.h"
#include "graphics/lamp_pattern.h"
#include "racecar/car_controller_maths.h"
#include "racecar/car_part_pose.h"
#include "racecar/race_car_module.h"
#include "racecar/race_car_queries.h"
#include "racecar/race_car_renderer.h"
#include "racecar/vehicle_light_controller.h"
#include "render/packets/draw_packets.h"
#include "render/packets/render_packet_buffer.h"
#include "render/packets/shader_constant_registry.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace
{
// The floor is tested after the power is applied: a pattern value of 0.4 gives about 0.000105 and
// passes, while 0.39 gives about 0.00008 and is dropped.
constexpr float kLocalLightFloor = 0.0001f;
constexpr int kLocalLightPower = 10;

float Distance3(const Vector4& a, const Vector4& b)
{
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return std::sqrt(x * x + y * y + z * z);
}

struct KeptLight
{
    const uint8_t* definition;
    float brightness;
};
} // namespace

namespace RaceCarRenderer
{
// Works in two passes: first it keeps the brightest lit definitions, then it turns their locators
// into world points with the brightness in w. Both arrays must hold kLocalLights entries. The
// result is false only when the car has no light controller; true can still mean that no point was
// produced.
bool BuildLocalSelfIllumLights(const RaceCarRecord& car, Vector4 positions[kLocalLights],
                               float recipRadiusSq[kLocalLights], const Vector4& camera, float time)
{
    for (uint32_t i = 0; i < kLocalLights; ++i)
    {
        // Filled before any return, so unused slots hold zero brightness and a caller can ignore
        // the result.
        positions[i] = Vector4{};
        recipRadiusSq[i] = 1.0f;
    }
    const VehicleLightController* lamps = car.GetLightController();
    if (lamps == nullptr)
        return false;
    // The 16 brightest; a brighter light replaces the dimmest kept (the first of equal minima).
    KeptLight kept[kLocalLights] = {};
    uint32_t keptCount = 0;
    for (uint32_t d = 0; d < lamps->GetLightDefinitionCount(); ++d)
    {
        const uint8_t* def = lamps->GetLightDefinition(d);
        if (def == nullptr ||
            DefinitionRecordTypeId(
                CarControllerMaths::DataHandle(def + LampLightDefinition::kShapeAt).GetData()) !=
                VehicleLightController::kFourthLampShape)
            continue;
        const uint8_t* pattern =
            CarControllerMaths::DataHandle(def + LampLightDefinition::kPatternAt).GetData();
        if (pattern == nullptr)
            continue;
        const float value = LampPattern::Evaluate(reinterpret_cast<const LampPattern*>(pattern), time);
        float brightness = 1.0f;
        for (int k = 0; k < kLocalLightPower; ++k)
            brightness *= value;
        // Written as a negation so that a NaN brightness is dropped too.
        if (!(brightness > kLocalLightFloor))
            continue;
        if (keptCount < kLocalLights)
        {
            kept[keptCount++] = {def, brightness};
            continue;
        }
        // The slots are all full here, so the scan may read every one. If the lowest kept values
        // are 0.2 and 0.2, a new 0.3 takes the first of them, while a new 0.2 is dropped.
        uint32_t dimmest = 0;
        for (uint32_t k = 1; k < kLocalLights; ++k)
            if (kept[k].brightness < kept[dimmest].brightness)
                dimmest = k;
        if (brightness > kept[dimmest].brightness)
            kept[dimmest] = {def, brightness};
    }
    const Matrix44& world = car.worldMatrix;
    uint32_t points = 0;
    // One light can have several placements, so the points can run out before the lights do; they
    // are handed out in slot order, not by brightness.
    for (uint32_t k = 0; k < keptCount && points < kLocalLights; ++k)
    {
        const KeyedRecord* locators = lamps->FindLocators(
            CarControllerMaths::DataWord(kept[k].definition, LampLightDefinition::kLocatorKeyAt));
        if (locators == nullptr || !locators->placements)
            continue;
        for (uint32_t i = 0; i < locators->itemCount && points < kLocalLights; ++i)
        {
            const KeyedPlacement& placement = locators->placements.Get()[i];
            const Matrix44 m = CarControllerMaths::Multiply(
                CarControllerMaths::LocatorMatrix(CarControllerMaths::ReadVector(placement.rotation),
                                                  CarControllerMaths::ReadVector(placement.position)),
                world);
            // Row 2 is the way the lamp faces. A negative dot product means it points away from
            // the camera; exactly side-on is kept.
            const Vector4 toCamera = camera - m.rows[3];
            if (CarControllerMaths::Dot3(m.rows[2], toCamera) < 0.0f)
                continue;
            positions[points] = {m.rows[3].x, m.rows[3].y, m.rows[3].z, kept[k].brightness};
            recipRadiusSq[points] = kLocalLightRecipRadiusSq;
            ++points;
        }
    }
    return true;
}

// A car without a record gets default arguments. The view's per-car arrays are indexed by car, not
// by place in the id list, and each may be null. The result keeps a pointer into view.lightArrays,
// so that array must outlive the use of the arguments.
VehicleDrawArgs BuildCarDrawArgs(RaceCarModule& module, int32_t car, const CarViewArgs& view,
                                 const VehicleDrawParams& params)
{
    VehicleDrawArgs args;
    const RaceCarRecord* r = module.GetCarRecord(car);
    if (r == nullptr)
        return args;
    const uint32_t index = uint32_t(car);
    args.fade = view.carSelect || view.fade == nullptr ? 0.0f : view.fade[index];
    args.lod = view.carSelect || view.lods == nullptr ? 0u : view.lods[index];
    if (view.lighting != nullptr)
        PackIrradianceConstants(view.lighting[index], args.irradiance);
    args.irradianceControl = view.irradianceControl;
    args.lightArray = view.lightArrays != nullptr ? view.lightArrays + kLightArrayVectors * index : nullptr;
    args.local = view.carSelect || car == view.localCar;
    args.cubeTexture = args.local ? view.playerCube : view.othersCube;
    args.cubeSampler = view.cubeSampler;
    args.camera5Override = view.camera5;
    args.damageShading = !view.carSelect && !params.secondEnvmapFlag;
    args.distance = Distance3(r->worldMatrix.rows[3], view.camera);
    args.keyLightColour = view.keyLightColour;
    std::copy(std::begin(view.environment), std::end(view.environment), std::begin(args.environment));
    // Mirror and environment map views skip this block and keep the default fog, second mesh and
    // lamp arguments.
    if (!view.mirrorOrEnvmap)
    {
        if (view.fog != nullptr)
        {
            Vector4 fog;
            view.fog->ComputeFogColour(fog, view.camera, r->worldMatrix.rows[3]);
            // The colour is scaled by the fog amount and w keeps the remainder: fog.w 0.5 with a
            // factor of 0.5 gives an amount of 0.25 and w 0.75. The branch without fog is the same
            // form at amount 0.
            const float amount = fog.w * (view.fogFactors != nullptr ? view.fogFactors[index] : 1.0f);
            args.fog = {fog.x * amount, fog.y * amount, fog.z * amount, 1.0f - amount};
        }
        else
            args.fog = {0.0f, 0.0f, 0.0f, 1.0f};
        args.skinnedSecondMesh = true;
        args.environmentIndex = r->HasSiren() ? 0u : 1u;
        if (const RaceCarRenderState* state = module.GetCarRenderState(car))
        {
            args.selfIlluminationMask = SelfIlluminationMask(state->lampFlags, state->lampIntensity);
            // Scaling the time by variation makes the patterns of cars with different values run
            // at different rates.
            if ((state->lampFlags & 0x08u) != 0)
                BuildLocalSelfIllumLights(*r, args.localLights, args.localRecipRadiusSq, view.camera,
                                          state->variation * view.seconds);
        }
    }
    return args;
}

// Returns the packet total over the drawn cars, or 0 without a context. Each car's constants are
// written before its own SubmitVehicle call, and the next car overwrites them, so the two steps
// must stay paired.
uint32_t SubmitCars(RaceCarModule& module, const CarViewArgs& view, const VehicleDrawParams& params)
{
    if (params.context == nullptr)
        return 0;
    RenderContext& context = *params.context;
    uint32_t packets = 0;
    const bool testVisibility = view.visible != nullptr && view.fade != nullptr;
    for (uint32_t n = 0; view.ids != nullptr && n < view.count; ++n)
    {
        const int32_t car = module.EntityIdToCarIndex(view.ids[n]);
        RaceCarRecord* r = module.GetCarRecord(car);
        if (r == nullptr || !r->HasModel())
            continue;
        if (testVisibility)
        {
            // A car already marked visible skips the sphere test, and a pass is written back into
            // the view's array. The record check above must come first, because car is used as an
            // index here.
            if (view.visible[car] == 0 &&
                Frustum::TestSphereFourPlanes(view.planes.rows, r->worldMatrix.rows[3], r->boundingRadius))
                view.visible[car] = 1;
            if (view.visible[car] == 0)
                continue;
        }
        if (view.technique != kLodGBufferTechnique)
        {
            if (GetModelPartTable(r->model) != nullptr)
                WriteCarConstant(context, kBoneMatrices, r->GetPartMatrices(),
                                 sizeof(CarPartMatrix) * CarControllerSet::kPartMatrices);
            WriteCarConstant(context, kVerletOffsets, r->deformation, sizeof r->deformation);
            if (!params.envmapPass)
                WriteCarConstant(context, kDamageValues, r->damageZones, sizeof r->damageZones);
        }
        packets += SubmitVehicle(*r, params, BuildCarDrawArgs(module, car, view, params));
    }
    // Written once for the whole view, even when no car was drawn.
    WriteCarConstant(context, kKeyLightColour, &view.keyLightColour, sizeof view.keyLightColour);
    return packets;
}
} // namespace RaceCarRenderer
