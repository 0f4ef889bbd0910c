#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "racecar/race_car_render_state.h"
#include "resource/loader/resource_handle.h"

struct WheelContactList;
struct TrailCommandList;
struct SkidTrailHandles;

// One wheel as its effects read it after the vehicle world has stepped.
struct WheelEffectWheel
{
    // The wheel body's rows (right, up, at, position).
    KoMathVPU::Matrix44 transform = {};
    KoMathVPU::Vector4 linearVelocity = {};
    float spinRate = 0.0f;
    float shapeRadius = 0.0f;
    KoMathVPU::Vector4 shapeLength = {};
    KoMathVPU::Vector4 contactNormal = {};
    // Bits 8..14 the surface index, bit 1 the surface flag.
    uint32_t contactSurface = 0;
    KoMathVPU::Vector4 contactPoint = {};
    // x: the solver's slide value, z: the contact value.
    KoMathVPU::Vector4 slipState = {};
    // z: grip.
    KoMathVPU::Vector4 skidState = {};
    // y: second effect level, z: contact level, w: smoke level.
    KoMathVPU::Vector4 effectLevels = {};
    uint8_t inContact = 0;
    uint8_t smokeEnabled = 0;
};

// What one car's wheel effects read in one render-state update.
struct WheelEffectCar
{
    // Rows right, up, at and the position.
    KoMathVPU::Matrix44 world = {};
    KoMathVPU::Vector4 velocity = {};
    float speedFraction = 0.0f;
    bool launchHold = false;
    bool moving = false;
    bool local = false;
    float dt = 0.0f;
    // The simulation clock in seconds.
    float time = 0.0f;
    uint16_t partBits = 0;
    KoMathVPU::Vector4 groundPlane = {};
    // The entity's first paint vector.
    KoMathVPU::Vector4 paint = {};
    uint8_t insideSpecialZone = 0;
    WheelEffectWheel wheels[4];
};

// Where the wheel effects go, and the effect data they choose from. Any list may be null: what
// would go there is skipped.
struct WheelEffectTargets
{
    EffectEmitterTable* emitters = nullptr;
    WheelContactList* wheelContacts = nullptr;
    SkidTrailHandles* trailHandles = nullptr;
    TrailCommandList* trailCommands = nullptr;
    // The effects bindings' car-effects table, or null.
    const uint8_t* carEffects = nullptr;
    // The model library's surface definition for a surface index, or null.
    const uint8_t* (*selectSurface)(uint32_t surface, uint8_t insideSpecialZone) = nullptr;
};

namespace WheelEffects
{
// Surface definition offsets.
constexpr uint32_t kContactEffectLocal = 0x40;
constexpr uint32_t kContactEffectOther = 0x48;
constexpr uint32_t kSmokeEffectLocal = 0x58;
constexpr uint32_t kSmokeEffectOther = 0x60;
constexpr uint32_t kContactOnFront = 0x70;
constexpr uint32_t kSmokeOnFront = 0x72;
// Car-effects table entry of the burst-tyre effect.
constexpr uint32_t kBurstTyreEffect = 0x20;

// The 8-byte effect reference at that offset of loaded data.
DovResource::THandle ReadEffectRef(const uint8_t* data, uint32_t offset);
// An effect's identity: the first word of its block, 0 for none.
uint32_t EffectKey(const DovResource::THandle& ref);
// The slide flag: set while the solver's slide value is above zero.
bool IsSlipping(const WheelEffectWheel& wheel);

// The burst-tyre effect, tyre smoke, wheel-contact entry and skid mark of wheels 0..3 in order.
void Update(RaceCarRenderState& state, const WheelEffectCar& car, const WheelEffectTargets& targets);
} // namespace WheelEffects
