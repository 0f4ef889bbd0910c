#pragma once
// How one hit dents a race car: the zones near a hard hit are pushed in and the ring around them
// bulges; a soft, lasting contact only wears the zones inside its patch. The local player's car
// also hears the crumple, the dent and the tear.
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"
#include "platform/ptr32.h"

#include "audio/module/voice_pool.h"

// One hit, built by the caller.
struct CarImpact
{
    KoMathVPU::Vector4 frame[3] = {};
    // In the car's model space.
    KoMathVPU::Vector4 point{};
    KoMathVPU::Vector4 extentA{};
    KoMathVPU::Vector4 extentB{};
    KoMathVPU::Vector4 strength{};
    // The impact entry whose float at byte 8 is the force; no entry, no force.
    const uint8_t* forceEntry = nullptr;
    uint8_t valid = 0;
};

// The damage-zone table of a car's model, as loaded: a 16-byte head, then the 64 zones'
// positions, directions and limits.
struct DamageZoneTable
{
    static constexpr uint32_t kZones = 64;
    uint8_t head[16];
    KoMathVPU::Vector4 positions[kZones];
    KoMathVPU::Vector4 directions[kZones];
    KoMathVPU::Vector4 limits[kZones];
};
static_assert(sizeof(DamageZoneTable) == 16 + 3 * 64 * 16);

// The car's damage tuning record, as loaded.
struct DamageTuning
{
    uint8_t head[32];
    float boxScale[3];
    uint8_t spare[20];
    float wearRate;
    float boxOffset;
    uint8_t spare2[8];
    float innerRadiusMin;
    float innerRadiusMax;
    float outerRadiusMin;
    float outerRadiusMax;
    float bulge;
    float wearGain;
};
static_assert(offsetof(DamageTuning, boxScale) == 32 && offsetof(DamageTuning, wearRate) == 64 &&
              offsetof(DamageTuning, boxOffset) == 68 && offsetof(DamageTuning, innerRadiusMin) == 80 &&
              offsetof(DamageTuning, bulge) == 96 && offsetof(DamageTuning, wearGain) == 100);

// A list of sound ids in loaded data.
struct CarSoundList
{
    Ptr32<const uint32_t> ids;
    uint32_t count = 0;
};
static_assert(sizeof(CarSoundList) == 8);

// The crumple and tear lists of the metal-car sound data.
struct MetalCarImpactSounds
{
    CarSoundList crumple;
    CarSoundList tear;
};

// The impact part of the car sound parameters: the thresholds, the dent level and the lists'
// rotation counters.
struct CarImpactSoundParameters
{
    KoMathVPU::Vector4 crumpleThreshold{};
    KoMathVPU::Vector4 dentThreshold{};
    KoMathVPU::Vector4 tearThreshold{};
    KoMathVPU::Vector4 dentLevel{};
    uint32_t crumpleCounter = 0;
    uint32_t tearCounter = 0;
};

// What the hit reads besides the hit: the model data (the damage-zone table pointer at its byte
// 8), the damage tuning, whether a kind-3 cutscene holds damage off, the local-car flag, the
// clock's step, and the pool and place the sounds play at.
struct CarImpactEnvironment
{
    const uint8_t* modelData = nullptr;
    uint32_t modelDataBytes = 0;
    const DamageTuning* tuning = nullptr;
    bool cutsceneHoldsDamage = false;
    bool isLocalCar = false;
    // The simulation step times the time scale; 0 while the clock stands.
    float dt = 0.0f;
    VoicePool* pool = nullptr;
    KoMathVPU::Vector4 carPosition{};
    uint32_t listenerWords[2] = {};

    // The table the model data points to; null without one.
    const DamageZoneTable* FindZoneTable() const;
};
