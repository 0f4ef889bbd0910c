/*
 * Turns the lamp definitions of the cars into lights for a view and into light falling on other
 * cars. BuildLampTables calls AddCarLamps for each active car, which adds its lamps to the
 * DynamicLightList and notes them in that car's LampTable. LightCars then reads the tables
 * together with nearby world lamps and fills one lighting set-up and one key-light array per car,
 * so the tables have to be built before it runs. SubmitLampEmitters works apart from this and
 * hands a car's active light controllers to the renderer as one batch.
 */
#include "racecar/car_lamps.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/modules/module_directory.h"
#include "effects/lighting/dynamic_light_list.h"
#include "effects/environment/dynamic_lighting_setup.h"
#include "graphics/graphics_module.h"
#include "graphics/lamp_pattern.h"
#include "racecar/car_controller_maths.h"
#include "racecar/race_car_module.h"
#include "racecar/vehicle_light_controller.h"
#include "render/packets/render_camera.h"

using namespace KoMathVPU;
using namespace CarControllerMaths;
using namespace CarLighting;

// There is one shared instance, created on the first call and returned by reference, so a hook set
// through it is seen by LightSwitchFactor and LightCars.
CarLightingServices& GetCarLightingServices()
{
    static CarLightingServices services;
    return services;
}

namespace
{
constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kRadiansToDegrees = 57.29578f;

// An installed hook takes precedence over the graphics module. With neither the factor is 0, which
// makes AddCarLamps drop the lamps that are scaled by it.
float LightSwitchFactor(uint32_t flags)
{
    const CarLightingServices& s = GetCarLightingServices();
    if (s.getLightSwitchFactor != nullptr)
        return s.getLightSwitchFactor(flags, 0);
    GraphicsModule* graphics = FindModule<GraphicsModule>(HandleSlot::Graphics);
    return graphics != nullptr ? graphics->GetEnvironmentState()->GetLightSwitchFactor(flags, 0) : 0.0f;
}

Vector4 Mul(const Vector4& a, const Vector4& b)
{
    return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w};
}

float Length3(const Vector4& v)
{
    return std::sqrt(Dot3(v, v));
}

// A zero vector comes back as zero instead of being divided by its length, and w is cleared in
// both cases.
Vector4 Normalise3(const Vector4& v)
{
    const float l = Length3(v);
    return l > 0.0f ? Vector4{v.x / l, v.y / l, v.z / l, 0.0f} : Vector4{0.0f, 0.0f, 0.0f, 0.0f};
}

bool IsLocalPlayerCar(const RaceCarModule& module, int32_t car)
{
    const RaceCarLinks& l = module.links;
    if (l.getLocalPlayerRaceCar != nullptr && l.getLocalPlayerRaceCar() == car)
        return true;
    const int32_t competitor = l.getLocalCompetitor != nullptr ? l.getLocalCompetitor() : -1;
    const RaceCarRecord* r = module.GetCarRecord(car);
    // A negative competitor has to be ruled out before the cast, which would turn -1 into a large
    // unsigned number that an owner field could equal.
    return competitor >= 0 && r != nullptr && r->owner == uint32_t(competitor);
}

// Writes one accepted lamp into the table; false once the table is full.
bool Store(LampTable* table, const Vector4& position, const Vector4& colour, const Vector4* direction,
           const Vector4& falloff, uint32_t kind, uint32_t& index)
{
    // A null table also gives false and leaves index alone, so callers may use index only after
    // true.
    if (table == nullptr || table->count >= LampTable::kMaxLamps)
        return false;
    index = table->count++;
    table->positions[index] = position;
    table->colours[index] = colour;
    // Point lamps pass no direction and leave the old entry in place; readers must look at the
    // kind before they use it.
    if (direction != nullptr)
        table->directions[index] = *direction;
    table->falloffs[index] = falloff;
    table->kinds[index] = kind;
    return true;
}
} // namespace

namespace RaceCarRenderer
{
void BuildLampTables(RaceCarModule& module, const CarLampView& view, DynamicLightList& list,
                     LampTable* tables, const ViewLighting& viewLighting)
{
    InCarLampSettings settings = {};
    const bool inCar = view.cameraBehaviour == kInCarBehaviourA || view.cameraBehaviour == kInCarBehaviourB;
    if (inCar)
    {
        const auto& lamp = module.inCarLamps[view.cameraBehaviour == kInCarBehaviourA ? 0 : 1];
        // The module keeps each block as attenuation, projection, intensity and range.
        settings = {lamp.offset, lamp.colour, lamp.range, lamp.falloff};
    }
    for (int32_t car = 0; car < RaceCarModule::kCars; ++car)
    {
        // The table of a car without lamps is emptied here because LightCars reads all the tables,
        // whether or not the car is active.
        RaceCarRecord* r = module.GetCarRecord(car);
        if (!r->HasModel() || !r->IsActive())
        {
            // A car that left keeps no lamps from an earlier frame for the others to be lit by.
            if (tables != nullptr)
            {
                tables[car].count = 0;
                tables[car].headlightIndex = LampTable::kNoHeadlight;
                tables[car].hasHeadlight = 0;
            }
            continue;
        }
        const RaceCarRenderState* state = module.GetCarRenderState(car);
        // The variation scales time, so cars with different variations run their lamp patterns at
        // different rates: after 10 seconds, 0.9 gives 9 and 1.05 gives 10.5.
        AddCarLamps(module, car, view, list, tables != nullptr ? &tables[car] : nullptr,
                    inCar ? &settings : nullptr, state->lampIntensity,
                    state->variation * view.simulationSeconds, state->lampFlags, viewLighting,
                    IsLocalPlayerCar(module, car), r->insideSpecialZone, inCar);
    }
}

// Filters each lamp definition by condition and brightness, then places one lamp per locator of
// that definition. A lamp goes to the view's list and, if there is a table with room, into the
// table. With no car record it returns before it touches the table.
void AddCarLamps(RaceCarModule& module, int32_t car, const CarLampView& view, DynamicLightList& list,
                 LampTable* table, const InCarLampSettings* settings, float intensity, float time,
                 uint32_t stateMask, const ViewLighting& viewLighting, bool isLocalPlayerCar,
                 uint8_t carInSpecialZone, bool inCar)
{
    RaceCarRecord* r = module.GetCarRecord(car);
    if (r == nullptr)
        return;
    uint32_t headlightIndex = LampTable::kNoHeadlight;
    uint8_t hasHeadlight = 0;
    if (table != nullptr)
        table->count = 0;
    // A positive value here switches off the definitions whose condition is 7, whatever the state
    // mask says.
    if (r->controls.values[1] > 0.0f)
        stateMask &= ~(1u << 7);
    const Matrix44& world = r->worldMatrix;
    for (uint32_t ci = 0; ci < r->GetControllerCount(); ++ci)
    {
        const EntityController* c = r->GetController(ci);
        // The type test is what makes the static_cast below valid.
        if (c->typeId != VehicleLightController::kTypeId || !r->IsControllerActive(ci))
            continue;
        const auto* lamps = static_cast<const VehicleLightController*>(c);
        for (uint32_t d = 0; d < lamps->GetLightDefinitionCount(); ++d)
        {
            const uint8_t* def = lamps->GetLightDefinition(d);
            if (def == nullptr)
                continue;
            const uint32_t condition = DataWord(def, LampLightDefinition::kConditionAt);
            // Conditions of 32 and more must be refused before the shift, which is undefined for a
            // 32-bit value at that distance.
            if (condition >= 32 || ((stateMask >> condition) & 1u) == 0)
                continue;
            // Lamps with condition 6 are shown on other cars only.
            if (condition == 6 && isLocalPlayerCar)
                continue;
            const bool headlightLamp = ((kHeadlightBits >> condition) & 1u) != 0;
            // Decided once per definition, so the first headlight definition that stores a lamp
            // claims the table's headlight. If it has two locators stored at 4 and 5, the later
            // one wins and headlightIndex is 5.
            const bool candidate = headlightLamp && hasHeadlight == 0;

            // The level is a product of brightness, car intensity, pattern and switch factor; any
            // of them at 0 normally puts the lamp out.
            float level = DataFloat(def, LampLightDefinition::kBrightnessAt) * intensity;
            const DovResource::THandle pattern = DataHandle(def + LampLightDefinition::kPatternAt);
            if (const uint8_t* p = pattern.GetData())
                level *= LampPattern::Evaluate(reinterpret_cast<const LampPattern*>(p), time);
            const uint32_t timeClass = DataWord(def, LampLightDefinition::kTimeClassAt);
            // Time class 0 asks for flags 0x87, class 1 for 0x86 and class 2 for 0x85.
            float factor = LightSwitchFactor((timeClass == 2 ? 0x84u : 0x86u) + (timeClass != 1 ? 1u : 0u));
            // The local player's headlights follow the level given for the view in place of the
            // switch factor.
            if (isLocalPlayerCar && headlightLamp)
                factor = viewLighting.headlightLevel;
            // Inside a special zone, lamps with condition 3 skip the factor and so stay lit even
            // when it is 0.
            if (!(condition == 3 && carInSpecialZone != 0))
                level *= factor;
            // Lifts the level to at least one half: 0 becomes 0.5, 0.4 becomes 0.7 and 1 stays 1.
            // It has to come before the test below, which would otherwise drop a lamp at 0.
            if (isLocalPlayerCar && carInSpecialZone != 0 && condition == 4)
                level = 0.5f + 0.5f * level;
            // Written as a negated comparison so that a level that is not a number is dropped too.
            if (!(level > 0.0f))
                continue;

            const uint8_t bit3 = condition == 3 ? 1 : 0;
            const Vector4 lampColour =
                ReadVector(reinterpret_cast<const float*>(def + LampLightDefinition::kColourAt));
            const uint8_t* shape = DataHandle(def + LampLightDefinition::kShapeAt).GetData();
            const uint32_t shapeType = DefinitionRecordTypeId(shape);
            const KeyedRecord* locators =
                lamps->FindLocators(DataWord(def, LampLightDefinition::kLocatorKeyAt));
            if (shape == nullptr || locators == nullptr || !locators->placements)
                continue;
            for (uint32_t k = 0; k < locators->itemCount; ++k)
            {
                const KeyedPlacement& placement = locators->placements.Get()[k];
                const Matrix44 m = Multiply(
                    LocatorMatrix(ReadVector(placement.rotation), ReadVector(placement.position)), world);
                const Vector4 position = m.rows[3];
                const Vector4 forward = m.rows[2];
                // The table keeps the direction back towards the lamp's rear. LightCars compares
                // it with the direction from the lit car to the lamp, and the two agree when the
                // lamp faces that car.
                const Vector4 backward = {-forward.x, -forward.y, -forward.z, 0.0f};
                uint32_t index = 0;
                switch (shapeType)
                {
                case kSpotShape:
                {
                    const Vector4 colour =
                        Mul(ReadVector(reinterpret_cast<const float*>(shape + 32)), lampColour);
                    const float lit = DataFloat(shape, 60) * level;
                    const float radius = DataFloat(shape, 48);
                    const float cone = DataFloat(shape, 52);
                    // The view's list gets the light whether or not the table still has room for
                    // it.
                    list.AddSpotLight(view.lightView, position, colour, lit, cone, forward, radius, 0, bit3);
                    Vector4 direction = backward;
                    // The w of a direction carries the cone angle in radians, from which LightCars
                    // takes the cosine: 60 degrees is stored as 1.047.
                    direction.w = cone * kDegreesToRadians;
                    if (Store(table, position, colour * lit, &direction, {0.0f, 0.0f, 0.0f, radius},
                              LampTable::kSpot, index) &&
                        candidate)
                    {
                        headlightIndex = index;
                        hasHeadlight = 1;
                    }
                    break;
                }
                case kPointShape:
                case kFourthShape:
                {
                    const Vector4 colour =
                        Mul(ReadVector(reinterpret_cast<const float*>(shape + 32)), lampColour);
                    const float lit = DataFloat(shape, 56) * level;
                    const float radius = DataFloat(shape, 48);
                    // The two shapes differ only in the list call and in the kind stored; both
                    // keep the radius in the falloff's w.
                    if (shapeType == kPointShape)
                        list.AddPointLight(view.lightView, position, colour, lit, radius, bit3, bit3);
                    else
                        list.AddSecondaryPointLight(view.lightView, position, colour, lit, radius, bit3, bit3);
                    Store(table, position, colour * lit, nullptr, {0.0f, 0.0f, 0.0f, radius},
                              shapeType == kPointShape ? LampTable::kPoint : LampTable::kFourth, index);
                    break;
                }
                case kProjectedShape:
                {
                    // Projected beams are made for the local player's car only; on other cars the
                    // shape adds nothing.
                    if (!isLocalPlayerCar)
                        break;
                    // Kept apart from the attenuation used for the view: the in-car settings may
                    // replace that one, while the table stores the lamp's own values for lighting
                    // other cars.
                    const Vector4 ownAttenuation = ReadVector(reinterpret_cast<const float*>(shape + 32));
                    const Vector4 colour =
                        Mul(ReadVector(reinterpret_cast<const float*>(shape + 48)), lampColour);
                    Vector4 projection = ReadVector(reinterpret_cast<const float*>(shape + 64));
                    const float ownRange = DataFloat(shape, 104);
                    Vector4 attenuation = ownAttenuation;
                    float lampIntensity = DataFloat(shape, 112);
                    if (inCar && settings != nullptr)
                    {
                        attenuation = settings->attenuation;
                        projection = settings->projection;
                        lampIntensity = settings->intensity;
                    }
                    const float lit = lampIntensity * level;
                    // This camera is never rendered with; it only supplies the projection from
                    // which the beam's angles are worked out.
                    RenderCamera camera;
                    camera.InitializeDefault();
                    camera.LookAt(position, m.rows[1], position + forward);
                    camera.UpdateMatrices();
                    // The inverse of the projection scale is the tangent of the half angle. A
                    // scale of 1 gives atan(1) = 45 degrees and so a full angle of 90. A scale of
                    // 0 gives an angle of 0 instead of a division by zero.
                    const float extentX =
                        camera.projection.rows[0].x != 0.0f ? 1.0f / camera.projection.rows[0].x : 0.0f;
                    const float extentY =
                        camera.projection.rows[1].y != 0.0f ? 1.0f / camera.projection.rows[1].y : 0.0f;
                    const float fovX = 2.0f * std::atan(extentX) * kRadiansToDegrees;
                    const float fovY = 2.0f * std::atan(extentY) * kRadiansToDegrees;
                    // The four projection values are factors on these angles, x and z on the
                    // horizontal one and y and w on the vertical one; a factor of 0.5 turns 90
                    // degrees into 45.
                    const Vector4 fieldOfView{fovX * projection.x, fovY * projection.y, fovX * projection.z,
                                              fovY * projection.w};
                    // The beam casts from the lamp along its own axes, with the graphics module's
                    // low-beam headlight material (none while it is not loaded).
                    GraphicsModule* graphics = FindModule<GraphicsModule>(HandleSlot::Graphics);
                    const Material* beamMaterial =
                        graphics != nullptr ? graphics->renderer.GlobalMaterial(kResourceHeadlightLowBeam) : nullptr;
                    Matrix44 frame;
                    // Unit rows keep any scale in the locator or the car's matrix out of the
                    // light's frame.
                    for (int axis = 0; axis < 3; ++axis)
                        frame.rows[axis] = Normalise3(m.rows[axis]);
                    frame.rows[3] = position;
                    // A beam the list refuses is not stored in the table either, unlike a spot
                    // light.
                    if (!list.AddProjectedLight(view.lightView, frame, colour, lit, attenuation, fieldOfView,
                                                beamMaterial))
                        break;
                    Vector4 direction = backward;
                    // The cone test needs the angle from the axis to the edge, hence half the
                    // field of view: 90 degrees is stored as 0.785.
                    direction.w = 0.5f * fieldOfView.x * kDegreesToRadians;
                    Vector4 falloff = ownAttenuation;
                    falloff.w = ownRange;
                    if (Store(table, position, colour * lit, &direction, falloff, LampTable::kProjected,
                              index) &&
                        candidate)
                    {
                        headlightIndex = index;
                        hasHeadlight = 1;
                    }
                    break;
                }
                default:
                    break;
                }
            }
        }
    }
    if (table != nullptr)
    {
        // Written once after all controllers, so the index and the flag agree with each other.
        table->headlightIndex = headlightIndex;
        table->hasHeadlight = hasHeadlight;
    }
}

// For each car that is ready, gathers light from the other cars' tables, from the world lamps
// listed for it and from a fixed fill light, all measured at the car's position.
void LightCars(RaceCarModule& module, const CarLampView& view, DynamicLightingSetup* setups,
               uint32_t& setupCount, Vector4 (*lightArrays)[kLightArrayVectors], uint32_t& arrayCount,
               const WorldLampList& worldLamps, const LampTable* tables)
{
    (void)view;
    // Both counts cover all the cars, including those skipped below. This works because every
    // array is zeroed and every set-up reset before the readiness test.
    setupCount = 8;
    arrayCount = 8;
    for (int32_t i = 0; i < RaceCarModule::kCars; ++i)
        for (uint32_t v = 0; v < kLightArrayVectors; ++v)
            lightArrays[i][v] = {};
    const CarLightingServices& services = GetCarLightingServices();
    for (int32_t i = 0; i < RaceCarModule::kCars; ++i)
    {
        DynamicLightingSetup& setup = setups[i];
        setup.Reset();
        RaceCarRecord* r = module.GetCarRecord(i);
        if (!r->HasModel() || !r->IsActive() || !module.IsCarFullyReady(i) || !module.IsCarInVehicleWorld(i))
            continue;
        const Vector4 p = r->worldMatrix.rows[3];

        // Other cars' lamps; a car never lights itself.
        for (int32_t j = 0; tables != nullptr && j < RaceCarModule::kCars; ++j)
        {
            if (j == i)
                continue;
            const LampTable& t = tables[j];
            // The count is limited again so that the loop stays inside the table's arrays.
            const uint32_t n = std::min(t.count, LampTable::kMaxLamps);
            for (uint32_t k = 0; k < n; ++k)
            {
                switch (t.kinds[k])
                {
                case LampTable::kPoint:
                case LampTable::kFourth:
                    setup.AddPointLight({t.positions[k], t.colours[k], {}}, Vector4Splat(kPointScale), p);
                    break;
                case LampTable::kSpot:
                case LampTable::kProjected:
                {
                    // Points from the car to the lamp. A lamp exactly at the car's position has no
                    // direction and is left out.
                    const Vector4 d = t.positions[k] - p;
                    const float len = Length3(d);
                    if (!(len > 0.0f))
                        break;
                    const Vector4 l = d * (1.0f / len);
                    const float c = std::cos(std::fabs(t.directions[k].w));
                    const float denom = 1.0f - c;
                    // Fades the light from 1 on the axis to 0 at the cone's edge. With a cosine of
                    // 0.5 and an alignment of 0.75 the result is (0.75 - 0.5) / 0.5 = 0.5. A cone
                    // angle of 0 would make the divisor 0, so it gives no light.
                    const float s =
                        denom != 0.0f ? std::clamp((Dot3(l, t.directions[k]) - c) / denom, 0.0f, 1.0f) : 0.0f;
                    float falloff = len * len;
                    // A projected lamp uses its own quadratic in place of the inverse square.
                    // Factors of 0.1, 0 and 1 at distance 10 give 0.1 * 100 + 0 + 1 = 11.
                    if (t.kinds[k] == LampTable::kProjected)
                        falloff = t.falloffs[k].x * len * len + t.falloffs[k].y * len + t.falloffs[k].z;
                    if (!(s > 0.0f) || !(falloff > 0.0f))
                        break;
                    // Cone and distance are already worked into the colour, so the lamp can be
                    // added as a light with a direction only.
                    setup.AddDirectionalLight(t.colours[k] * (kSpotScale * s / falloff),
                                              {l.x, l.y, l.z, 0.0f});
                    break;
                }
                default:
                    break;
                }
            }
        }

        // World lamps near the car, and its eight brightest key lights.
        uint32_t keyCount = 0;
        float keyLuminance[kKeyLights] = {};
        uint32_t dimmest = 0;
        const uint32_t lamps = std::min(worldLamps.counts[i], WorldLampList::kMaxLamps);
        // Without the hook that resolves lamp ids the loop does not run.
        for (uint32_t n = 0; n < lamps && services.getWorldLamp != nullptr; ++n)
        {
            const uint8_t* record = nullptr;
            Matrix44 placed;
            if (!services.getWorldLamp(worldLamps.ids[i][n], record, placed) || record == nullptr)
                continue;
            const uint32_t type = DefinitionRecordTypeId(record);
            const Vector4 base = ReadVector(reinterpret_cast<const float*>(record + 32));
            if (type == kPointShape)
            {
                // Point lamps go into the set-up only; the key-light array takes spot lamps alone.
                setup.AddPointLight({placed.rows[3], base * DataFloat(record, 56), {}},
                                    Vector4Splat(kPointScale), p);
                continue;
            }
            if (type != kSpotShape && type != kWorldShortSpot)
                continue;
            // The two spot types keep their intensity at different offsets, 60 and 56.
            const Vector4 colour = base * DataFloat(record, type == kSpotShape ? 60 : 56);
            const Vector4 forward = placed.rows[2];
            const float cone = DataFloat(record, 52) * kDegreesToRadians;
            // Added before the tests below, so a lamp that fails to become a key light still
            // counts in the set-up.
            setup.AddSpotLight({placed.rows[3], colour, {forward.x, forward.y, forward.z, cone}},
                               Vector4Splat(kWorldSpotScale), p, 0);
            const Vector4 d = placed.rows[3] - p;
            const float len = Length3(d);
            if (!(len > 0.0f))
                continue;
            const Vector4 l = d * (1.0f / len);
            // Key lights use a widened cone, held to a quarter turn so that its cosine does not
            // become negative.
            const float a = std::clamp(cone * kConeWidening, 0.0f, 1.5707964f);
            const float c = std::cos(a);
            // The lamp's forward axis points away from it and l points towards it, so the dot
            // product is negated to be 1 on the axis.
            const float t =
                1.0f - c != 0.0f ? std::clamp((-Dot3(forward, l) - c) / (1.0f - c), 0.0f, 1.0f) : 0.0f;
            const float w = t / (len * len);
            if (!(w > 0.0f))
                continue;
            const Vector4 lit = colour * w;
            // Weights green most and blue least, so lamps are ranked by perceived brightness and
            // not by the sum of their channels.
            const float luminance = 0.2126f * lit.x + 0.7152f * lit.y + 0.0722f * lit.z;
            uint32_t slot;
            // The first eight lamps fill the slots in turn; after that a lamp must be brighter
            // than the dimmest one kept and takes its place. An equally bright lamp is dropped.
            if (keyCount < kKeyLights)
                slot = keyCount++;
            else if (luminance > keyLuminance[dimmest])
                slot = dimmest;
            else
                continue;
            // A slot's direction and colour lie kKeyLights apart, so slot 2 uses vectors 2 and 10.
            lightArrays[i][slot] = Vector4{l.x, l.y, l.z, -1.0f} * kKeyDirectionScale;
            Vector4 keyColour = lit * kKeyColourScale;
            keyColour.w = 0.0f;
            lightArrays[i][kKeyLights + slot] = keyColour;
            keyLuminance[slot] = luminance;
            // The search starts afresh after each change because the slot just written may no
            // longer be the dimmest. Luminances of 5, 3 and 4 leave slot 1 as the next to go.
            dimmest = 0;
            for (uint32_t s = 1; s < keyCount; ++s)
                if (keyLuminance[s] < keyLuminance[dimmest])
                    dimmest = s;
        }

        // The fill light.
        if (module.lightingEnabled != 0)
        {
            const Matrix44& m = r->worldMatrix;
            // The direction is fixed to the car and turned by the three axis rows only, without
            // the position, so the fill light turns with the car.
            const Vector4 local = {-0.282f, 1.0f, -0.189f, 0.0f};
            Vector4 dir = {local.x * m.rows[0].x + local.y * m.rows[1].x + local.z * m.rows[2].x,
                           local.x * m.rows[0].y + local.y * m.rows[1].y + local.z * m.rows[2].y,
                           local.x * m.rows[0].z + local.y * m.rows[1].z + local.z * m.rows[2].z, 0.0f};
            const float len = Length3(dir);
            if (len > 0.0f)
                dir = dir * (1.0f / len);
            setup.AddLobeLight({0.07f, 0.07f, 0.07f, 0.07f}, dir);
        }
        // Comes after the last light has been added, so that the matrices are built from all of
        // them.
        setup.BuildIrradianceMatrices();
    }
}

// Collects the active light controllers that have a lamp weight, in controller order. Once
// capacity is reached the rest are left out of both the count and the total, so the two describe
// the same controllers. A null array gives 0 for both.
uint32_t GatherLampEmitters(const CarControllerSet& set, const EntityController** found, uint32_t capacity,
                            uint32_t& total)
{
    uint32_t count = 0;
    total = 0;
    for (uint32_t i = 0; found != nullptr && i < set.GetControllerCount() && count < capacity; ++i)
    {
        const EntityController* c = set.GetController(i);
        if (c->typeId != VehicleLightController::kTypeId || !set.IsControllerActive(i))
            continue;
        const auto* lamps = static_cast<const VehicleLightController*>(c);
        // A controller without weight must not use up one of the limited places.
        if (lamps->GetLampWeight() == 0)
            continue;
        found[count++] = c;
        total += lamps->GetLampWeight();
    }
    return count;
}

// Spreads the indices over 0.9 up to 1.1 by the fraction of a running sum: index 0 gives 0.5 and
// so 1.0, index 1 gives 0.89 and 1.078, index 2 wraps to 0.28 and gives 0.956. The same index
// gives the same value each time.
float LampVariation(uint32_t index)
{
    const float x = float(index) * 0.39f + 0.5f;
    return (x - std::floor(x)) * 0.2f + 0.9f;
}

void SubmitLampEmitters(RaceCarModule& module, uint32_t car)
{
    RaceCarRecord* r = module.GetCarRecord(int32_t(car));
    const RaceCarRenderState* state = module.GetCarRenderState(int32_t(car));
    if (r == nullptr || state == nullptr)
        return;
    const EntityController* found[LampEmitterBatch::kMaxControllers] = {};
    uint32_t total = 0;
    const uint32_t count = GatherLampEmitters(*r, found, LampEmitterBatch::kMaxControllers, total);
    // A car with no contributing controller adds no batch.
    if (count > 0)
        RenderInterface::AddLampEmitterBatch(r->worldMatrix, found, count, state->variation, state->lampFlags,
                                             total, state->lampIntensity);
}
} // namespace RaceCarRenderer
