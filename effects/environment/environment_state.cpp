/*
 * Turns a time of day in seconds and a settings view into light directions, night flags, ramps and
 * five lighting colours. Evaluate takes one of two paths: forced lighting at a fixed angle, or the
 * orbit, then the ramps, then the colours. Results are stored in the state object, and the key
 * light direction is also an input to the next orbit evaluation, with Reset giving its first
 * value. GetLightSwitchFactor then derives a single light's level from the stored factor.
 */
#include "effects/environment/environment_state.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "effects/environment/environment_settings.h"

using KoMathVPU::Vector4;

namespace
{
constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kSunDegreesToRadians = kPi / 180.0f;
constexpr float kSecondsPerDay = 86400.0f;

// Orbit sub-record fields.
constexpr uint32_t kOrbitDefaultAzimuth = 0x20;
constexpr uint32_t kOrbitAzimuthPhase = 0x24;
constexpr uint32_t kOrbitAzimuthSwing = 0x28;
constexpr uint32_t kOrbitKeyNoon = 0x2C;
constexpr uint32_t kOrbitKeyMidnight = 0x30;
constexpr uint32_t kOrbitKeyRise = 0x34;
constexpr uint32_t kOrbitSunMidnight = 0x38;
constexpr uint32_t kOrbitSunNoon = 0x3C;
constexpr uint32_t kOrbitSunRise = 0x40;
constexpr uint32_t kOrbitSunrise = 0x44;
constexpr uint32_t kOrbitSunset = 0x48;
// Timing sub-record fields (hours).
constexpr uint32_t kTimingRampLength = 0x20;
constexpr uint32_t kTimingRampStart = 0x24;
constexpr uint32_t kTimingWindowStart = 0x28;
constexpr uint32_t kTimingWindowEnd = 0x2C;
constexpr uint32_t kTimingDayRampLength = 0x30;
constexpr uint32_t kTimingDayRampStart = 0x34;
// Day and night values.
constexpr uint32_t kValuesNightPair = 0x20;
constexpr uint32_t kValuesDayPair = 0x28;
constexpr uint32_t kValuesNightValue = 0x34;
constexpr uint32_t kValuesAngle = 0x38;
constexpr uint32_t kValuesDayValue = 0x3C;
// Forced lighting.
constexpr uint32_t kForcedAzimuth = 0x20;
constexpr uint32_t kForcedElevation = 0x24;
// The lighting keys' colours, in the order of lightingColour0 to 4.
constexpr uint32_t kKeyColourAt[5] = {0x50, 0x30, 0x20, 0x40, 0x60};

float Frac(float x) { return x - std::floor(x); }

// (cos e cos a, sin e, sin a cos e, sin a cos e), angles in radians.
Vector4 DirectionOf(float elevation, float azimuth)
{
    const float ce = std::cos(elevation);
    const float s = std::sin(azimuth) * ce;
    return Vector4{ce * std::cos(azimuth), std::sin(elevation), s, s};
}

Vector4 Opposite(const Vector4& v) { return Vector4{-v.x, -v.y, -v.z, -v.w}; }

// The elevation curve through the night, rise and noon values at phase angle x.
float ElevationAt(float x, float midnight, float noon, float rise)
{
    // At x = 0 the sum reduces to midnight, at pi to noon. At pi/2 and 3pi/2 the leading factor is
    // 0, which leaves rise, so sunrise and sunset share one elevation.
    const float h = (midnight - noon) * 0.5f;
    return (0.5f + 0.5f * std::cos(2.0f * x)) * (h * std::cos(x) + h + (noon - rise)) + rise;
}

// Hours from `hours` to the nearer of a and b, either way round the clock.
float HoursToNearest(float hours, float a, float b)
{
    const auto distance = [hours](float to) {
        // fmod keeps the sign of its first argument, so 24 is added and the remainder taken again
        // to land in 0 to 24. From 23 to 1 this gives -22, then 2 hours forward.
        const float forward = std::fmod(std::fmod(to - hours, 24.0f) + 24.0f, 24.0f);
        const float backward = std::fmod(std::fmod(hours - to, 24.0f) + 24.0f, 24.0f);
        return std::fmin(forward, backward);
    };
    return std::fmin(distance(a), distance(b));
}

Vector4 ColourAt(const uint8_t* key, uint32_t offset)
{
    Vector4 v;
    std::memcpy(&v, key + offset, sizeof v);
    return v;
}
} // namespace

// Maps the clock to an angle that is 0 at the middle of the night, pi/2 at sunrise, pi at the
// middle of the day and 3pi/2 at sunset. Day and night each get half the circle whatever their
// lengths.
float DayPhaseAngle(float t, float sunrise, float sunset)
{
    // The middle of the night, 12 hours from the middle of the day. With sunrise 6 and sunset 18,
    // m is 24, a is 0.25 and b is 0.75; 12:00 has phase 0.5 and yields pi.
    const float m = (sunrise + sunset) * 0.5f + 12.0f;
    const float a = Frac((sunrise - m) / 24.0f);
    const float b = Frac((sunset - m) / 24.0f);
    const float phase = Frac((t / kSecondsPerHour - m) / 24.0f);
    if (a < phase && phase < b)
        return kPi * 0.5f + kPi * (phase - a) / (b - a);
    if (phase < 0.5f)
        return kPi * 0.5f * phase / a;
    // a and b lie evenly about 0.5, so the stretch after sunset is also a long and dividing by a
    // brings the angle to 2pi as the phase nears 1.
    return kPi * 1.5f + kPi * 0.5f * (phase - b) / a;
}

float LinearRamp(bool enabled, float start, float length, float x)
{
    if (!enabled)
        return 0.0f;
    // The floor on the length keeps a zero length from dividing by zero; the ramp then becomes a
    // near step at start.
    const float v = (x - start) / std::fmax(length, kRampLengthFloor);
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

void EnvironmentState::Reset()
{
    const Vector4 one{1.0f, 1.0f, 1.0f, 1.0f};
    lightingColour0 = lightingColour1 = lightingColour2 = lightingColour3 = lightingColour4 = one;
    sunDirection = Vector4{0.7071068f, 0.7071068f, 0.0f, 0.7071068f};
    keyLightDirection = Opposite(sunDirection);
    azimuthOffset = 0.0f;
    isNight = 0;
    isDeepNight = 0;
    lightSwitchFactor = 0.0f;
    nightWindowRamp = 0.0f;
    dayRamp = 0.0f;
    halfAngleTangent = 0.0f;
    dayNightValue = 0.0f;
    std::memset(dayNightPair, 0, sizeof dayNightPair);
}

void EnvironmentState::Evaluate(const EnvironmentSettings& settings, float t, float t2, bool azimuthFlag,
                                float azimuthOverride, uint32_t lightingMode)
{
    // An invalid view leaves the previous values in place. The methods below read sub-records
    // without checking, relying on Read filling either all slots or none.
    if (!settings.IsValid())
        return;
    if (lightingMode == 1 || lightingMode == 2)
    {
        EvaluateForced(settings, lightingMode);
        return;
    }
    EvaluateOrbit(settings, t, t2, azimuthFlag, azimuthOverride);
    // Must run before EvaluateColours, which blends by the lightSwitchFactor set here.
    EvaluateRamps(settings, t);
    EvaluateColours(settings);
}

// Replaces the orbit with a fixed direction and full daylight values, with white colours instead
// of the keys' own. azimuthOffset is not touched and keeps its last value.
void EnvironmentState::EvaluateForced(const EnvironmentSettings& settings, uint32_t lightingMode)
{
    const EnvironmentSettingsSlot slot = lightingMode == 1 ? kSettingsForcedLighting1 : kSettingsForcedLighting2;
    sunDirection = DirectionOf(settings.Float(slot, kForcedElevation) * kSunDegreesToRadians,
                               settings.Float(slot, kForcedAzimuth) * kSunDegreesToRadians);
    keyLightDirection = Opposite(sunDirection);
    lightSwitchFactor = 0.0f;
    nightWindowRamp = 0.0f;
    dayRamp = 1.0f;
    isNight = 0;
    isDeepNight = 0;
    halfAngleTangent = 0.0f;
    dayNightValue = 0.0f;
    std::memset(dayNightPair, 0, sizeof dayNightPair);
    const Vector4 one{1.0f, 1.0f, 1.0f, 1.0f};
    lightingColour0 = lightingColour1 = lightingColour2 = lightingColour3 = lightingColour4 = one;
}

// t places the sun and t2 the key light, so the two can follow different times.
void EnvironmentState::EvaluateOrbit(const EnvironmentSettings& settings, float t, float t2, bool azimuthFlag,
                                     float azimuthOverride)
{
    const auto orbit = [&settings](uint32_t at) { return settings.Float(kSettingsOrbit, at); };
    const float sunrise = orbit(kOrbitSunrise);
    const float sunset = orbit(kOrbitSunset);
    const float x = DayPhaseAngle(t, sunrise, sunset);
    const float x2 = DayPhaseAngle(t2, sunrise, sunset);
    const float sunElevation = ElevationAt(x, orbit(kOrbitSunMidnight), orbit(kOrbitSunNoon), orbit(kOrbitSunRise));
    const float keyElevation = ElevationAt(x2, orbit(kOrbitKeyMidnight), orbit(kOrbitKeyNoon), orbit(kOrbitKeyRise));

    const float defaultAzimuth = orbit(kOrbitDefaultAzimuth);
    const float base = azimuthFlag ? azimuthOverride : defaultAzimuth;
    azimuthOffset = base - defaultAzimuth;
    const float noon = (sunrise + sunset) * 0.5f * kSecondsPerHour;
    const float swing = orbit(kOrbitAzimuthSwing);
    const float phase = orbit(kOrbitAzimuthPhase);
    // The 21600 seconds are a quarter day: with phase 0 the cosine is 0 at noon and the azimuth
    // equals base, while phase 0.25 puts the full swing there.
    const auto azimuthAt = [&](float time) {
        return base + swing * std::cos(2.0f * kPi * ((time - noon + 21600.0f) / kSecondsPerDay - phase));
    };
    sunDirection = DirectionOf(sunElevation * kSunDegreesToRadians, azimuthAt(t) * kSunDegreesToRadians);

    const Vector4 candidate = Opposite(DirectionOf(keyElevation * kSunDegreesToRadians, azimuthAt(t2) * kSunDegreesToRadians));
    // The comparison is with the last direction accepted, not the last one computed, so slow
    // movement adds up until it passes the step and the key light then jumps to the candidate.
    const Vector4& current = keyLightDirection;
    const float dot = candidate.x * current.x + candidate.y * current.y + candidate.z * current.z;
    const float lengths = std::sqrt((candidate.x * candidate.x + candidate.y * candidate.y + candidate.z * candidate.z) *
                                    (current.x * current.x + current.y * current.y + current.z * current.z));
    // A zero-length vector has no angle, so it counts as opposite, the largest difference.
    float cosine = lengths > 0.0f ? dot / lengths : -1.0f;
    // Rounding can carry the cosine just past 1 or -1, where acos returns NaN and the comparison
    // below would be false.
    cosine = cosine > 1.0f ? 1.0f : (cosine < -1.0f ? -1.0f : cosine);
    if (std::acos(cosine) > kKeyLightStepRadians)
        keyLightDirection = candidate;
}

void EnvironmentState::EvaluateRamps(const EnvironmentSettings& settings, float t)
{
    const float sunrise = settings.Float(kSettingsOrbit, kOrbitSunrise);
    const float sunset = settings.Float(kSettingsOrbit, kOrbitSunset);
    // Sunrise and sunset themselves count as day.
    const bool night = t < sunrise * kSecondsPerHour || t > sunset * kSecondsPerHour;
    isNight = night ? 1 : 0;
    isDeepNight = t < kDeepNightBefore || t > kDeepNightAfter ? 1 : 0;

    const auto timing = [&settings](uint32_t at) { return settings.Float(kSettingsTiming, at); };
    const float hours = t / kSecondsPerHour;
    const float u = HoursToNearest(hours, sunrise, sunset);
    // Both ramps use the same distance u but opposite conditions, so at least one is 0. With
    // sunset 18, start 0.5 and length 1, 19:00 is 1 hour away and gives 0.5; the factor falls
    // again as sunrise nears.
    lightSwitchFactor = LinearRamp(night, timing(kTimingRampStart), timing(kTimingRampLength), u);
    dayRamp = LinearRamp(!night, timing(kTimingDayRampStart), timing(kTimingDayRampLength), u);

    const float windowStart = timing(kTimingWindowStart);
    const float windowEnd = timing(kTimingWindowEnd);
    const float u3 = HoursToNearest(hours, windowStart, windowEnd);
    // The window spans midnight: it is the time before windowStart or after windowEnd, not the
    // hours between them.
    const bool inside = hours < windowStart || hours > windowEnd;
    nightWindowRamp = LinearRamp(inside, 0.0f, timing(kTimingRampLength), u3);

    const uint8_t* values = settings.sub[kSettingsDayNightValues];
    // The pair and dayNightValue switch outright at sunrise and sunset; they are not blended.
    std::memcpy(dayNightPair, values + (night ? kValuesNightPair : kValuesDayPair), sizeof dayNightPair);
    // Degrees times pi / 360 is half the angle in radians, so 90 degrees gives a tangent of 1.
    halfAngleTangent = std::tan(settings.Float(kSettingsDayNightValues, kValuesAngle) * kPi / 360.0f);
    dayNightValue = settings.Float(kSettingsDayNightValues, night ? kValuesNightValue : kValuesDayValue);
}

void EnvironmentState::EvaluateColours(const EnvironmentSettings& settings)
{
    const float w = lightSwitchFactor;
    Vector4* colours[5] = {&lightingColour0, &lightingColour1, &lightingColour2, &lightingColour3, &lightingColour4};
    for (uint32_t i = 0; i < 5; ++i)
    {
        const Vector4 day = ColourAt(settings.sub[kSettingsDayKey], kKeyColourAt[i]);
        const Vector4 night = ColourAt(settings.sub[kSettingsNightKey], kKeyColourAt[i]);
        *colours[i] = Vector4{day.x + (night.x - day.x) * w, day.y + (night.y - day.y) * w,
                              day.z + (night.z - day.z) * w, day.w + (night.w - day.w) * w};
    }
    // The blended z of colour 4 is a multiplier for colour 0's x, y and z, and is set to 1 once
    // applied. Colours are rebuilt from the keys on each call, so the scaling does not build up.
    const float scale = lightingColour4.z;
    lightingColour0.x *= scale;
    lightingColour0.y *= scale;
    lightingColour0.z *= scale;
    lightingColour4.z = 1.0f;
}

// Bits 1 and 2 together mean lit at any hour. Bit 4 follows the shared factor smoothly, and
// without it the light gets its own switching point. Bit 2 without bit 1 inverts the result, so
// the light goes out as the factor rises.
float EnvironmentState::GetLightSwitchFactor(uint32_t flags, uint32_t lightId) const
{
    if ((flags & 3u) == 3u)
        return 1.0f;
    float v;
    if ((flags & 4u) != 0)
    {
        v = lightSwitchFactor;
    }
    else
    {
        // Spreads lights over the ramp by the low 16 bits of their id. Id 1 gives s = 119 % 91 =
        // 28, so that light is off up to a factor of 28/92 and full from 29/92. As s stays below
        // 91, every light is off at factor 0 and full at factor 1, before any inversion.
        const uint32_t s = ((lightId & 0xFFFFu) * 119u) % 91u;
        v = (lightSwitchFactor - float(s) / 92.0f) * 92.0f;
        v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
    }
    if ((flags & 2u) != 0)
        v = 1.0f - v;
    return v;
}
