#pragma once
// The four shared part-animation players the car part animators drive, and the part-animation
// data they play. A player keeps no per-car state between calls: each controller hands it its own
// cursors and state word. Player D is the full machine; A, B and C keep what they were last
// handed (the machines behind them belong to the animation code). Main thread only.
#include <cstdint>

#include "animation/animation_cursor.h"
#include "core/math/vector.h"
#include "resource/loader/resource_handle.h"

struct CarPartPose;

// A part animation as loaded data holds it: a flags word, the channel count, seconds per key,
// the key size, then one byte offset per channel to that channel's keys (a u32 key count and the
// keys, as a cursor reads them).
struct PartAnimationData
{
    static constexpr uint32_t kHeadBytes = 12;
    static constexpr uint32_t kMaxChannels = 60;

    uint16_t flags;
    uint16_t channelCount;
    float secondsPerKey;
    uint32_t keyStride;
};
static_assert(sizeof(PartAnimationData) == PartAnimationData::kHeadBytes);

namespace PartAnimationChannels
{
// The channel count of the animation data, bounded; 0 without data.
uint32_t CountOf(const uint8_t* animation, uint32_t bytes);
// Every cursor back to the start of its channel: keys, seconds per key, time 0 and the length
// (key count - 1) x seconds per key. Channels whose keys lie outside the data get none.
void ResetCursors(AnimationCursor* cursors, uint32_t count, const uint8_t* animation, uint32_t bytes);
// The data may have moved since the last frame: the key pointers are taken again.
void RefreshKeys(AnimationCursor* cursors, uint32_t count, const uint8_t* animation, uint32_t bytes);
// The length of a cursor's channel.
inline float LengthOf(const AnimationCursor& c)
{
    return c.end - c.start;
}
// Every cursor at t, sampled into the pose with the weight.
void SampleAt(CarPartPose* pose, AnimationCursor* cursors, uint32_t count, float t, float weight);
} // namespace PartAnimationChannels

// What a player was last handed, for the players that only keep it.
struct PartPlayerInputs
{
    KoMathVPU::Vector4 speed = {};
    KoMathVPU::Vector4 thresholdA = {};
    KoMathVPU::Vector4 thresholdB = {};
    float values[4] = {};
    float step = 0.0f;
    uint8_t localPlayer = 0;
    uint8_t openRequest = 0;
    uint8_t closeRequest = 0;
    CarPartPose* pose = nullptr;
    AnimationCursor* cursors = nullptr;
    uint32_t cursorCount = 0;
    uint32_t* state = nullptr;
    uint32_t calls = 0;
    uint32_t resets = 0;
    uint32_t stops = 0;
};

class PartAnimationPlayerA
{
public:
    void Reset(uint32_t* state);
    void Stop(uint32_t* state);
    void Play(CarPartPose* pose, AnimationCursor* cursors, uint32_t count, float dt,
              const KoMathVPU::Vector4& speed, const KoMathVPU::Vector4& raise,
              const KoMathVPU::Vector4& lower, bool localPlayer, float manual, uint32_t* state);
    PartPlayerInputs last;
};

class PartAnimationPlayerB
{
public:
    void Play(CarPartPose* pose, AnimationCursor* cursors, uint32_t count, float dt,
              const KoMathVPU::Vector4& speed, const KoMathVPU::Vector4& high, float low, float manual,
              bool open, bool close, float closing, bool localPlayer, uint32_t* state);
    PartPlayerInputs last;
};

class PartAnimationPlayerC
{
public:
    void Reset(uint32_t* state);
    void Stop(uint32_t* state);
    void Play(CarPartPose* pose, AnimationCursor* cursors, uint32_t count, float dt,
              const KoMathVPU::Vector4& speed, float spoiler, float airBrake, float heldControl,
              bool localPlayer, uint32_t* state);
    PartPlayerInputs last;
};

// Forward on request, back to rest when it is gone, or held at a fraction of the length while
// the value is above zero.
class PartAnimationPlayerD
{
public:
    enum State : uint32_t
    {
        kRest = 0,
        kOpening = 1,
        kClosing = 2,
        kHeld = 3,
    };
    static constexpr float kZero = 1.1920929e-7f;

    void Play(CarPartPose* pose, AnimationCursor* cursors, uint32_t count, float dt, float value,
              bool request, uint32_t* state);
};

struct PartAnimationPlayers
{
    PartAnimationPlayerA a;
    PartAnimationPlayerB b;
    PartAnimationPlayerC c;
    PartAnimationPlayerD d;
};

PartAnimationPlayers& GetPartAnimationPlayers();

// The samples the least pose sampling took, newest last: which cursor, at what time and weight.
struct PartSampleLog
{
    static constexpr uint32_t kCapacity = 64;
    struct Sample
    {
        const CarPartPose* pose;
        const AnimationCursor* cursor;
        float time;
        float weight;
    };
    Sample samples[kCapacity] = {};
    uint32_t count = 0;
    uint32_t total = 0;
    void Clear()
    {
        count = 0;
        total = 0;
    }
};
PartSampleLog& GetPartSampleLog();
