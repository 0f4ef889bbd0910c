#pragma once
// The evaluated time of day: sun and key light, night flags, the night lights' switch-on level,
// the day and night ramps and the lighting colours blended between the day and night keys. The
// environment evaluates it every frame once loaded; the graphics module, object lighting and the
// effects read it (the graphics module hands out its address).
#include <cstdint>

#include "core/math/vector.h"

struct EnvironmentSettings;

inline constexpr float kSecondsPerHour = 3600.0f;
inline constexpr float kDeepNightBefore = 14400.0f; // 4:00
inline constexpr float kDeepNightAfter = 79200.0f;  // 22:00
// The key light follows the candidate only past this angle, so shadows move in small steps.
inline constexpr float kKeyLightStepRadians = 0.0017453292f;
inline constexpr float kRampLengthFloor = 0.0001f;

// Radians through the day: 0 at the middle of the night, pi/2 at sunrise, pi halfway through
// the day and 3 pi/2 at sunset. t in seconds, sunrise and sunset in hours.
float DayPhaseAngle(float t, float sunrise, float sunset);
// 0 when not enabled, else clamp((x - start) / max(length, 0.0001), 0, 1).
float LinearRamp(bool enabled, float start, float length, float x);

struct alignas(16) EnvironmentState
{
    KoMathVPU::Vector4 lightingColour0; // key 0x50, rgb scaled by lightingColour4.z
    KoMathVPU::Vector4 lightingColour1; // key 0x30
    KoMathVPU::Vector4 lightingColour2; // key 0x20
    KoMathVPU::Vector4 lightingColour3; // key 0x40
    KoMathVPU::Vector4 lightingColour4; // key 0x60, z then 1
    // From the light into the scene.
    KoMathVPU::Vector4 keyLightDirection;
    // Towards the sun; w repeats z.
    KoMathVPU::Vector4 sunDirection;
    float azimuthOffset;
    uint8_t isNight;
    uint8_t isDeepNight;
    // 0 by day, rising to 1 after sunset.
    float lightSwitchFactor;
    float nightWindowRamp;
    float dayRamp;
    float halfAngleTangent;
    float dayNightValue;
    uint8_t dayNightPair[8];

    EnvironmentState() { Reset(); }

    void Reset();
    // Evaluates the record for time t (seconds) and key-light time t2 from the settings; the
    // commanded azimuth (degrees) replaces the default one while azimuthFlag is set. A game-logic
    // lighting mode of 1 or 2 puts the sun at one of the two fixed positions instead. An empty
    // settings view leaves the record as it is.
    void Evaluate(const EnvironmentSettings& settings, float t, float t2, bool azimuthFlag, float azimuthOverride,
                  uint32_t lightingMode);

    // How far a night light is switched on, 0 to 1. Flags 3 (both low bits): always on. Flag 4:
    // the factor as it stands. Otherwise the lights come on in 13 staggered groups by the low
    // 16 bits of the id, each group ramping over 1/92 of the factor. Flag 2 then inverts it,
    // for lights that go off at night.
    float GetLightSwitchFactor(uint32_t flags, uint32_t lightId) const;

private:
    void EvaluateForced(const EnvironmentSettings& settings, uint32_t lightingMode);
    void EvaluateOrbit(const EnvironmentSettings& settings, float t, float t2, bool azimuthFlag,
                       float azimuthOverride);
    void EvaluateRamps(const EnvironmentSettings& settings, float t);
    void EvaluateColours(const EnvironmentSettings& settings);
};
