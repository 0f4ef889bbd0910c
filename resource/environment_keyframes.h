#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/math/vector.h"
#include "platform/ptr32.h"
#include "resource/loader/resource_handle.h"

// The environment data's keyframes over the day and the functions the game data code runs over
// environment values. The sub-records' field meanings are the graphics code's.

// 44 bytes as far as read here.
struct EnvironmentKeyframeRecord
{
    uint8_t unused0[32];
    DovResource::THandle override; // optional: used when its block has data
    float hours;                    // time of day
};
static_assert(offsetof(EnvironmentKeyframeRecord, override) == 32);
static_assert(offsetof(EnvironmentKeyframeRecord, hours) == 40);

// 84 bytes as far as read here.
struct EnvironmentData
{
    uint8_t unused0[32];
    Ptr32<Ptr32<EnvironmentKeyframeRecord>> keyframes; // in ascending time order
    int32_t keyframeCount;
    DovResource::THandle extra;
    Ptr32<uint8_t> subRecords[9];
};
static_assert(offsetof(EnvironmentData, keyframes) == 32);
static_assert(offsetof(EnvironmentData, keyframeCount) == 36);
static_assert(offsetof(EnvironmentData, extra) == 40);
static_assert(offsetof(EnvironmentData, subRecords) == 48);
static_assert(sizeof(EnvironmentData) == 84);

constexpr float SecondsPerDay = 86400.0f;

class EnvironmentKeyframes
{
public:
    struct Pick
    {
        int32_t previous;
        float previousWeight;
        int32_t next;
        float nextWeight;
    };

    // Fills the time table; false (and an empty table) for data without keyframes, or with the
    // keyframe array or a keyframe missing or not lying whole inside the data's block.
    bool Build(const DovResource::THandle& data);

    // The keyframes around t seconds, wrapping over midnight; false with no keyframes.
    bool FindKeyframes(float t, Pick* out) const;
    // The keyframe's override when asked for and loaded, else the keyframe record itself.
    bool KeyframeData(int32_t index, DovResource::THandle* out, bool useOverride) const;
    // The data of the two keyframes around t and their weights.
    bool PairForTime(float t, bool useOverride, DovResource::THandle* previous, DovResource::THandle* next,
                     float* previousWeight, float* nextWeight) const;

    int32_t KeyframeCount() const { return int32_t(m_times.size()); }
    float KeyframeTime(int32_t index) const { return m_times[size_t(index)]; }
    const DovResource::THandle& Data() const { return m_data; }
    const DovResource::THandle& Extra() const;

private:
    const EnvironmentKeyframeRecord* Record(int32_t index) const;

    DovResource::THandle m_data;
    std::vector<float> m_times; // seconds
};

// One blendable environment state, 68 bytes.
struct EnvironmentBlendState
{
    float first[4];
    float second[4];
    float scalar32, scalar36, scalar40;
    float magnitude; // blended with the angle as a vector
    float scalar48;
    float angleDegrees;
    float scalar56, scalar60, scalar64;
};
static_assert(sizeof(EnvironmentBlendState) == 68);
static_assert(offsetof(EnvironmentBlendState, magnitude) == 44);
static_assert(offsetof(EnvironmentBlendState, angleDegrees) == 52);

void BlendEnvironmentStates(EnvironmentBlendState* out, const EnvironmentBlendState& a,
                            const EnvironmentBlendState& b, const EnvironmentBlendState& c,
                            const EnvironmentBlendState& d, float wa, float wb, float wc, float wd);

// Six gradient stops from six records of (position, red, green, blue, intensity): each stop is
// (red, green, blue) x intensity with the position last, sorted by position.
void BuildEnvironmentGradient(const float records[30], KoMathVPU::Vector4 out[6]);

// The fog that lets 1/50 of the light through at distance d.
float FogDensity(float visibility);
// Light let through along the ray r by height-dependent fog with parameters p.
float FogTransmittance(const KoMathVPU::Vector3& ray, const KoMathVPU::Vector4& p);
// "HHMM" of a time of day in seconds.
int FormatHoursMinutes(char* out, size_t capacity, float seconds);
