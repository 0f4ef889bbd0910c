#pragma once
// Car lamps as lights for rendering: every car's lamps become dynamic lights of the view and a
// per-car lamp table, every car is lit by the other cars' lamps, the world lamps near it and a
// fill light, and each car's lamp controllers are handed to the render interface for their glows.
#include <cstdint>

#include "core/math/vector.h"

class CarControllerSet;
class DynamicLightList;
struct DynamicLightingSetup;
class EntityController;
class RaceCarModule;

struct LampTable
{
    static constexpr uint32_t kMaxLamps = 64;
    static constexpr uint32_t kNoHeadlight = 0x7FFFFFFF;
    enum Kind : uint32_t
    {
        kSpot = 0,
        kPoint = 1,
        kProjected = 2,
        kFourth = 3,
    };

    KoMathVPU::Vector4 positions[kMaxLamps];
    KoMathVPU::Vector4 colours[kMaxLamps];
    KoMathVPU::Vector4 directions[kMaxLamps];
    KoMathVPU::Vector4 falloffs[kMaxLamps];
    uint32_t kinds[kMaxLamps];
    uint32_t count = 0;
    uint32_t headlightIndex = kNoHeadlight;
    uint8_t hasHeadlight = 0;
};

// What an in-car view puts in place of the projected headlight's own values.
struct InCarLampSettings
{
    KoMathVPU::Vector4 attenuation;
    KoMathVPU::Vector4 projection;
    float intensity;
    float range;
};

// The view the lamps are built for: its camera behaviour (5 and 6 are the in-car views), its
// light-list view and the simulation clock's seconds.
struct CarLampView
{
    uint32_t cameraBehaviour = 0;
    // The view of the frame's light list the lamps go into.
    uint32_t lightView = 0;
    float simulationSeconds = 0.0f;
};

// The view's lighting: the level the local car's headlights take in place of the time of day.
struct ViewLighting
{
    float headlightLevel = 1.0f;
};

// Per car, up to 32 world objects whose lamps light it.
struct WorldLampList
{
    static constexpr uint32_t kMaxLamps = 32;
    uint32_t ids[8][kMaxLamps] = {};
    uint32_t counts[8] = {};
};

// What the car lighting reads of the world and the environment; empty calls answer nothing.
struct CarLightingServices
{
    // The world object's lamp record and world matrix; false for an object without them.
    bool (*getWorldLamp)(uint32_t objectId, const uint8_t*& record, KoMathVPU::Matrix44& world) = nullptr;
    // The environment's light-switch factor; empty: the graphics module's environment.
    float (*getLightSwitchFactor)(uint32_t flags, uint32_t id) = nullptr;
};
CarLightingServices& GetCarLightingServices();

namespace CarLighting
{
// Shape record types.
constexpr uint32_t kSpotShape = 332724;
constexpr uint32_t kPointShape = 332732;
constexpr uint32_t kFourthShape = 628020;
constexpr uint32_t kProjectedShape = 283209;
constexpr uint32_t kWorldShortSpot = 225007;

constexpr float kPointScale = 1.5f;
constexpr float kSpotScale = 0.08f;
constexpr float kWorldSpotScale = 0.32f;
constexpr float kConeWidening = 1.25f;
constexpr float kKeyDirectionScale = 0.8f;
constexpr float kKeyColourScale = 0.6f;
constexpr uint32_t kKeyLights = 8;
constexpr uint32_t kLightArrayVectors = 16;
constexpr uint32_t kInCarBehaviourA = 5;
constexpr uint32_t kInCarBehaviourB = 6;
constexpr uint32_t kHeadlightBits = (1u << 4) | (1u << 6) | (1u << 17);
} // namespace CarLighting

namespace RaceCarRenderer
{
// Every active car with a model adds its lamps; tables (eight, one per car) may be null.
void BuildLampTables(RaceCarModule& module, const CarLampView& view, DynamicLightList& list,
                     LampTable* tables, const ViewLighting& viewLighting);
// One car's lamps; table may be null, and so may settings (outside the in-car views).
void AddCarLamps(RaceCarModule& module, int32_t car, const CarLampView& view, DynamicLightList& list,
                 LampTable* table, const InCarLampSettings* settings, float intensity, float time,
                 uint32_t stateMask, const ViewLighting& viewLighting, bool isLocalPlayerCar,
                 uint8_t carInSpecialZone, bool inCar);
// Both counts become 8; each car's set-up is built from the other cars' lamps, the world lamps
// and the fill light, and its key lights from the world spot lamps.
void LightCars(RaceCarModule& module, const CarLampView& view, DynamicLightingSetup* setups,
               uint32_t& setupCount, KoMathVPU::Vector4 (*lightArrays)[CarLighting::kLightArrayVectors],
               uint32_t& arrayCount, const WorldLampList& worldLamps, const LampTable* tables);
// The car's started lamp controllers with lamps (at most three) as one batch of lamp glows.
void SubmitLampEmitters(RaceCarModule& module, uint32_t car);
// The set's started lamp controllers that have lamps, in set order, at most capacity of them:
// their number, with their lamps summed into total.
uint32_t GatherLampEmitters(const CarControllerSet& set, const EntityController** found, uint32_t capacity,
                            uint32_t& total);
// The glow phase rate of the vehicle with this index: 0.9 up to 1.1, spread over neighbouring
// indices.
float LampVariation(uint32_t index);
} // namespace RaceCarRenderer
