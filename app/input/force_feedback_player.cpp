#include "app/input/force_feedback_player.h"

#include <cmath>
#include <cstring>

#include "app/input/force_feedback_record.h"
#include "platform/ptr32.h"
#include "resource/loader/resource_handle.h"

namespace
{
// Offsets in the effect data of the curve pointers, tracks 0 to 3 then the step track, and of
// the loop flag; in a curve, its key list handle and duration; in a key list, the key pointers
// and their count; in a key, its time and value.
constexpr uint32_t kTrackCurveOffsets[5] = {48, 36, 32, 44, 40};
constexpr uint32_t kLoopFlagOffset = 52;
constexpr uint32_t kCurveKeyListOffset = 32;
constexpr uint32_t kCurveDurationOffset = 40;
constexpr uint32_t kKeyArrayOffset = 32;
constexpr uint32_t kKeyCountOffset = 36;
constexpr uint32_t kKeyTimeOffset = 32;
constexpr uint32_t kKeyValueOffset = 36;

template <class T> T Read(const uint8_t* data, uint32_t offset)
{
    T value;
    std::memcpy(&value, data + offset, sizeof value);
    return value;
}

// A pointer field of the loaded effect records.
const uint8_t* Address(uint32_t word)
{
    Ptr32<const uint8_t> pointer;
    pointer.SetRaw(word);
    return pointer.Get();
}

const uint8_t* HandleData(const uint8_t* at)
{
    DovResource::THandle handle;
    handle.entry.SetRaw(Read<uint32_t>(at, 0));
    handle.offset = Read<uint32_t>(at, 4);
    return handle.GetData();
}

void StartTrack(ForceFeedbackPlayer::Track& track, const uint8_t* curve)
{
    track = ForceFeedbackPlayer::Track();
    track.done = false;
    if (curve == nullptr)
        return;
    track.keys = HandleData(curve + kCurveKeyListOffset);
    track.duration = Read<float>(curve, kCurveDurationOffset);
}

// A key list without its key array, or with a negative count, holds no keys.
int32_t KeyCount(const uint8_t* keys)
{
    if (keys == nullptr || Address(Read<uint32_t>(keys, kKeyArrayOffset)) == nullptr)
        return 0;
    const int32_t count = Read<int32_t>(keys, kKeyCountOffset);
    return count > 0 ? count : 0;
}

// Null for a missing key: the walks stop there, as at the end of the list.
const uint8_t* Key(const uint8_t* keys, int32_t index)
{
    const uint8_t* array = Address(Read<uint32_t>(keys, kKeyArrayOffset));
    return Address(Read<uint32_t>(array, uint32_t(index) * 4));
}

// Time moves on by dt over the duration; true once it has passed the end.
bool AdvanceTime(ForceFeedbackPlayer::Track& track, float dt)
{
    if (track.done)
        return true;
    // A curve of no length (or a negative one) has nothing to play: it ends at once rather than
    // stepping by an infinite or undefined amount.
    if (!(track.duration > 0.0f))
    {
        track.done = true;
        return true;
    }
    track.time += dt / track.duration;
    if (track.time > 1.0f)
    {
        track.done = true;
        return true;
    }
    return false;
}

bool AdvanceValue(ForceFeedbackPlayer::Track& track, float dt)
{
    if (AdvanceTime(track, dt))
        return true;
    float previousTime = 0.0f, previousValue = 0.0f, nextTime = 1.0f, nextValue = 0.0f;
    const int32_t count = KeyCount(track.keys);
    for (int32_t i = 0; i < count; ++i)
    {
        const uint8_t* key = Key(track.keys, i);
        if (key == nullptr)
            break;
        const float t = Read<float>(key, kKeyTimeOffset);
        if (t > track.time)
        {
            nextTime = t;
            nextValue = Read<float>(key, kKeyValueOffset);
            break;
        }
        previousTime = t;
        previousValue = Read<float>(key, kKeyValueOffset);
    }
    const float span = nextTime - previousTime;
    track.value = std::fabs(span) <= ForceFeedbackPlayer::kEpsilon
                      ? previousValue
                      : previousValue + (track.time - previousTime) / span * (nextValue - previousValue);
    return false;
}

bool AdvanceStep(ForceFeedbackPlayer::Track& track, float dt)
{
    if (AdvanceTime(track, dt))
        return true;
    uint8_t value = 0;
    const int32_t count = KeyCount(track.keys);
    for (int32_t i = 0; i < count; ++i)
    {
        const uint8_t* key = Key(track.keys, i);
        if (key == nullptr || Read<float>(key, kKeyTimeOffset) > track.time)
            break;
        value = Read<uint8_t>(key, kKeyValueOffset);
    }
    track.stepValue = value;
    return false;
}

void RestartTrack(ForceFeedbackPlayer::Track& track)
{
    track.value = 0.0f;
    track.time = 0.0f;
    track.stepValue = 0;
    track.done = false;
}

float Combine(float current, float contribution, uint32_t mode)
{
    return mode == ForceFeedbackPlayer::kStrongestWins ? std::fmax(current, contribution) : current + contribution;
}

void ClampNegativeChannels(ForceFeedbackRecord& record)
{
    for (float* channel : {&record.strengthA, &record.strengthB, &record.strengthC, &record.strengthD})
        if (*channel < 0.0f)
            *channel = 0.0f;
}
} // namespace

const uint8_t* ForceFeedbackPlayer::ReadResourceEffect(uint32_t effect, uint32_t offset)
{
    DovResource::THandle handle;
    handle.entry.SetRaw(effect);
    handle.offset = offset;
    return handle.GetData();
}

int32_t ForceFeedbackPlayer::Play(uint32_t effect, uint32_t offset)
{
    for (uint32_t i = 0; i < kSlots; ++i)
    {
        Slot& s = slots[i];
        if (s.playing != 0)
            continue;
        s = Slot();
        s.effect = effect;
        s.offset = offset;
        s.playing = 1;
        const uint8_t* data = effectData != nullptr ? effectData(effect, offset) : nullptr;
        if (data != nullptr)
        {
            for (uint32_t t = 0; t < kValueTracks; ++t)
                StartTrack(s.values[t], Address(Read<uint32_t>(data, kTrackCurveOffsets[t])));
            StartTrack(s.step, Address(Read<uint32_t>(data, kTrackCurveOffsets[kValueTracks])));
            s.loops = Read<uint8_t>(data, kLoopFlagOffset) != 0 ? 1 : 0;
        }
        return int32_t(i);
    }
    return -1;
}

void ForceFeedbackPlayer::Update(float dt)
{
    if (dt == 0.0f)
        return;
    for (Slot& s : slots)
    {
        // An effect held without curves (no reader) plays until it is stopped.
        if (s.playing == 0 || effectData == nullptr)
            continue;
        bool allDone = true;
        for (Track& t : s.values)
            allDone = AdvanceValue(t, dt) && allDone;
        allDone = AdvanceStep(s.step, dt) && allDone;
        if (!allDone)
            continue;
        if (s.loops != 0)
        {
            for (Track& t : s.values)
                RestartTrack(t);
            RestartTrack(s.step);
        }
        else
            s.playing = 0;
    }
}

void ForceFeedbackPlayer::Evaluate(ForceFeedbackRecord& record) const
{
    ForceFeedbackRecord local = {};
    local.carFeedback0 = 1.0f;
    local.active = false;
    if (masterGain == 0.0f || (mode != kStrongestWins && mode != kSum))
    {
        ClampNegativeChannels(record);
        return;
    }
    for (const Slot& s : slots)
    {
        if (s.playing == 0)
            continue;
        const float g = s.gain;
        local.strengthA = Combine(local.strengthA, s.values[0].value * g, mode);
        local.strengthB = Combine(local.strengthB, s.values[1].value * g, mode);
        local.strengthC = Combine(local.strengthC, s.values[2].value * g, mode);
        local.strengthD = Combine(local.strengthD, s.values[3].value * g, mode);
        const bool active = s.step.stepValue != 0 && std::fabs(g) > kEpsilon;
        local.active = local.active || active;
    }
    record.strengthA = std::fmax(record.strengthA, local.strengthA * masterGain);
    record.strengthB = std::fmax(record.strengthB, local.strengthB * masterGain);
    record.strengthC = std::fmax(record.strengthC, local.strengthC * masterGain);
    record.strengthD = std::fmax(record.strengthD, local.strengthD * masterGain);
    record.active = record.active || (local.active && std::fabs(masterGain) > kEpsilon);
}
