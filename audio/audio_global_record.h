#pragma once
// The audio side's data the race cars' listener environment reads: the impulse-response entries,
// the special-zone environment, the zone environments and the two output words handed with the
// impulse responses; and the environment records themselves. Loaded data: handles are two words.
#include <cstdint>

#include "platform/ptr32.h"
#include "resource/loader/resource_handle.h"

// A small record naming an impulse response: its resource number at byte 32.
struct ImpulseResponseEntry
{
    static constexpr uint32_t kNumberOffset = 32;
};

// How the space sounds: the reverb's filters and wet level, and the side reflections.
struct EnvironmentReverb
{
    float highPassFrequency = 0.0f;
    float highPassGain = 1.0f;
    float lowPassFrequency = 24000.0f;
    float lowPassGain = 1.0f;
    float wetLevel = 0.0f;
};

struct EnvironmentReflection
{
    float gain = 0.0f;
    float openSide = 0.0f;
    float paramB = 0.0f;
    float paramC = 0.0f;
    float paramD = 0.0f;
};

struct AudioEnvironmentRecord
{
    EnvironmentReverb reverb;
    EnvironmentReflection reflection;
};
static_assert(sizeof(AudioEnvironmentRecord) == 40);

// One zone's environment: the zone record (its id is the paint map's import entry for the zone)
// and the environment record.
struct ZoneEnvironmentEntry
{
    DovResource::THandle zone;
    DovResource::THandle environment;
};

struct AudioGlobalRecord
{
    // X0, X1: the first handles of the exterior and interior pairs; Y0, Y1 the second.
    DovResource::THandle impulseFirst[2];
    DovResource::THandle impulseSecond[2];
    DovResource::THandle specialZoneEnvironment;
    Ptr32<const ZoneEnvironmentEntry> zoneEnvironments;
    uint32_t zoneEnvironmentCount = 0;
    uint32_t outputWords[2] = {};
};
static_assert(sizeof(AudioGlobalRecord) == 56);
