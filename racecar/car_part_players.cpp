#include "racecar/car_part_players.h"

#include <cmath>
#include <cstring>

namespace
{
// The channel's keys when its block (count and keys) lies inside the data; null otherwise.
const uint8_t* ChannelKeys(const uint8_t* animation, uint32_t bytes, uint32_t channel)
{
    const uint64_t offsetAt = PartAnimationData::kHeadBytes + uint64_t(channel) * sizeof(uint32_t);
    if (offsetAt + sizeof(uint32_t) > bytes)
        return nullptr;
    uint32_t offset;
    std::memcpy(&offset, animation + offsetAt, sizeof offset);
    if (uint64_t(offset) + sizeof(uint32_t) > bytes)
        return nullptr;
    PartAnimationData head;
    std::memcpy(&head, animation, sizeof head);
    uint32_t keys;
    std::memcpy(&keys, animation + offset, sizeof keys);
    if (uint64_t(offset) + sizeof(uint32_t) + uint64_t(keys) * head.keyStride > bytes)
        return nullptr;
    return animation + offset;
}

void Record(CarPartPose* pose, const AnimationCursor* cursor, float weight)
{
    PartSampleLog& log = GetPartSampleLog();
    ++log.total;
    if (log.count < PartSampleLog::kCapacity)
        log.samples[log.count++] = {pose, cursor, cursor->time, weight};
}

void Keep(PartPlayerInputs& last, CarPartPose* pose, AnimationCursor* cursors, uint32_t count, float dt,
          uint32_t* state)
{
    last.pose = pose;
    last.cursors = cursors;
    last.cursorCount = count;
    last.step = dt;
    last.state = state;
    ++last.calls;
}
} // namespace

namespace PartAnimationChannels
{
uint32_t CountOf(const uint8_t* animation, uint32_t bytes)
{
    if (animation == nullptr || bytes < PartAnimationData::kHeadBytes)
        return 0;
    PartAnimationData head;
    std::memcpy(&head, animation, sizeof head);
    return head.channelCount < PartAnimationData::kMaxChannels ? head.channelCount
                                                               : PartAnimationData::kMaxChannels;
}

void ResetCursors(AnimationCursor* cursors, uint32_t count, const uint8_t* animation, uint32_t bytes)
{
    PartAnimationData head = {};
    if (animation != nullptr && bytes >= PartAnimationData::kHeadBytes)
        std::memcpy(&head, animation, sizeof head);
    const float secondsPerKey =
        std::isfinite(head.secondsPerKey) && head.secondsPerKey > 0.0f ? head.secondsPerKey : 0.0f;
    for (uint32_t i = 0; i < count; ++i)
    {
        AnimationCursor& c = cursors[i];
        c = AnimationCursor();
        // The channel blocks are this data's own layout, not clips: the cursor keeps the time and
        // the span of its channel's keys (none spans nothing).
        const uint8_t* keys = animation != nullptr ? ChannelKeys(animation, bytes, i) : nullptr;
        uint32_t keyCount = 0;
        if (keys != nullptr)
            std::memcpy(&keyCount, keys, sizeof keyCount);
        c.secondsPerKey = secondsPerKey;
        c.keysPerSecond = secondsPerKey > 0.0f ? 1.0f / secondsPerKey : 0.0f;
        c.Restart(0.0f);
        c.end = keyCount > 0 ? float(keyCount - 1) * secondsPerKey : 0.0f;
        c.SetTime(0.0f);
    }
}

void RefreshKeys(AnimationCursor* cursors, uint32_t count, const uint8_t* animation, uint32_t bytes)
{
    (void)animation;
    (void)bytes;
    for (uint32_t i = 0; i < count; ++i)
        cursors[i].SetTime(cursors[i].time);
}

void SampleAt(CarPartPose* pose, AnimationCursor* cursors, uint32_t count, float t, float weight)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        cursors[i].SetTime(t);
        Record(pose, &cursors[i], weight);
    }
}
} // namespace PartAnimationChannels

void PartAnimationPlayerA::Reset(uint32_t* state)
{
    ++last.resets;
    if (state != nullptr)
        *state = 0;
}

void PartAnimationPlayerA::Stop(uint32_t* state)
{
    (void)state;
    ++last.stops;
}

void PartAnimationPlayerA::Play(CarPartPose* pose, AnimationCursor* cursors, uint32_t count, float dt,
                                const KoMathVPU::Vector4& speed, const KoMathVPU::Vector4& raise,
                                const KoMathVPU::Vector4& lower, bool localPlayer, float manual,
                                uint32_t* state)
{
    Keep(last, pose, cursors, count, dt, state);
    last.speed = speed;
    last.thresholdA = raise;
    last.thresholdB = lower;
    last.localPlayer = localPlayer ? 1 : 0;
    last.values[0] = manual;
}

void PartAnimationPlayerB::Play(CarPartPose* pose, AnimationCursor* cursors, uint32_t count, float dt,
                                const KoMathVPU::Vector4& speed, const KoMathVPU::Vector4& high, float low,
                                float manual, bool open, bool close, float closing, bool localPlayer,
                                uint32_t* state)
{
    Keep(last, pose, cursors, count, dt, state);
    last.speed = speed;
    last.thresholdA = high;
    last.values[0] = low;
    last.values[1] = manual;
    last.values[2] = closing;
    last.openRequest = open ? 1 : 0;
    last.closeRequest = close ? 1 : 0;
    last.localPlayer = localPlayer ? 1 : 0;
}

void PartAnimationPlayerC::Reset(uint32_t* state)
{
    ++last.resets;
    if (state != nullptr)
        *state = 0;
}

void PartAnimationPlayerC::Stop(uint32_t* state)
{
    (void)state;
    ++last.stops;
}

void PartAnimationPlayerC::Play(CarPartPose* pose, AnimationCursor* cursors, uint32_t count, float dt,
                                const KoMathVPU::Vector4& speed, float spoiler, float airBrake,
                                float heldControl, bool localPlayer, uint32_t* state)
{
    Keep(last, pose, cursors, count, dt, state);
    last.speed = speed;
    last.values[0] = spoiler;
    last.values[1] = airBrake;
    last.values[2] = heldControl;
    last.localPlayer = localPlayer ? 1 : 0;
}

void PartAnimationPlayerD::Play(CarPartPose* pose, AnimationCursor* cursors, uint32_t count, float dt,
                                float value, bool request, uint32_t* state)
{
    if (state == nullptr || cursors == nullptr || count == 0)
        return;
    const float end = PartAnimationChannels::LengthOf(cursors[0]);
    float t = cursors[0].time;
    switch (*state)
    {
    case kRest:
        PartAnimationChannels::SampleAt(pose, cursors, count, 0.0f, 1.0f);
        if (value > 0.0f)
            *state = kHeld;
        else if (request)
            *state = kOpening;
        break;
    case kOpening:
        t = std::fmin(t + dt, end);
        PartAnimationChannels::SampleAt(pose, cursors, count, t, 1.0f);
        if (!request)
            *state = kClosing;
        break;
    case kClosing:
        t = std::fmax(t - dt, 0.0f);
        PartAnimationChannels::SampleAt(pose, cursors, count, t, 1.0f);
        if (t <= 0.0f)
            *state = kRest;
        break;
    case kHeld:
        PartAnimationChannels::SampleAt(pose, cursors, count, end * value, 1.0f);
        if (std::fabs(value) <= kZero)
            *state = kRest;
        break;
    default:
        *state = kRest;
        break;
    }
}

PartAnimationPlayers& GetPartAnimationPlayers()
{
    static PartAnimationPlayers players;
    return players;
}

PartSampleLog& GetPartSampleLog()
{
    static PartSampleLog log;
    return log;
}
