#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "racecar/race_car_render_state.h"
#include "resource/loader/resource_handle.h"

// A contact with another race car as the sparks read it.
struct SparkRaceCarContact
{
    KoMathVPU::Vector4 normal = {};
    KoMathVPU::Vector4 ownPoint = {};
    uint32_t severity = 0;
    // The record's own entity is this car: its normal is turned round.
    bool ownIsThisCar = false;
};

// A contact with another vehicle: the other party's entity type and id.
struct SparkVehicleContact
{
    KoMathVPU::Vector4 normal = {};
    KoMathVPU::Vector4 ownPoint = {};
    float closingSpeed = 0.0f;
    uint32_t otherType = 0;
    uint32_t otherId = 0;
    bool mine = false;
};

struct SparkWorldContact
{
    KoMathVPU::Vector4 normal = {};
    KoMathVPU::Vector4 point = {};
    // Bits 8..14 the surface index.
    uint32_t surface = 0;
};

// What one car's disabled-car smoke and contact sparks read in one render-state update.
struct ContactEffectCar
{
    // Rows right, up, at and the position.
    KoMathVPU::Matrix44 world = {};
    KoMathVPU::Vector4 velocity = {};
    bool local = false;
    float dt = 0.0f;
    KoMathVPU::Vector4 groundPlane = {};
    KoMathVPU::Vector4 paint = {};
    uint8_t insideSpecialZone = 0;
    bool disabled = false;
    bool specialLamp = false;
    // The vehicle's local bounding box.
    KoMathVPU::Vector4 boxMin = {};
    KoMathVPU::Vector4 boxMax = {};
    // The velocity of the vehicle's first body at a world point; none: zero.
    KoMathVPU::Vector4 (*pointVelocity)(int32_t slot, const KoMathVPU::Vector4& point) = nullptr;
    int32_t slot = -1;
    const SparkRaceCarContact* raceCarContacts = nullptr;
    uint32_t raceCarContactCount = 0;
    const SparkVehicleContact* vehicleContacts = nullptr;
    uint32_t vehicleContactCount = 0;
    // Null when the car's world-contact bit is clear.
    const SparkWorldContact* worldContact = nullptr;
    // The Traffic module's first entity id.
    uint32_t trafficFirstId = 0;
};

// The effect data the sparks and smoke choose from.
struct ContactEffectSources
{
    EffectEmitterTable* emitters = nullptr;
    // The render interface's effects bindings, or null.
    const uint8_t* bindings = nullptr;
    const uint8_t* (*selectSurface)(uint32_t surface, uint8_t insideSpecialZone) = nullptr;
};

namespace ContactEffects
{
// Bindings offsets.
constexpr uint32_t kRaceCarContactTable = 0x20;
constexpr uint32_t kCarEffectsTable = 0x30;
constexpr uint32_t kHeavyImpactTable = 0x50;
constexpr uint32_t kLightImpactTable = 0x58;
constexpr uint32_t kImpactParameters = 0x68;

// The table a bindings handle names, or null.
const uint8_t* BindingsTable(const uint8_t* bindings, uint32_t offset);
// a = (n . unit(u))^2; 0 when u has no direction.
float SparkAlignment(const KoMathVPU::Vector4& n, const KoMathVPU::Vector4& u);

// Smoke from the front of a disabled car, kept placed while it dies out.
void UpdateDisabledSmoke(RaceCarRenderState& state, const ContactEffectCar& car,
                         const ContactEffectSources& sources);
// One spark effect at the car's most telling contact, in four rotating slots.
void UpdateSparks(RaceCarRenderState& state, const ContactEffectCar& car,
                  const ContactEffectSources& sources);
} // namespace ContactEffects
