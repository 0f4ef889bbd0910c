#include "animation/animation_cursor.h"

#include <cmath>
#include <cstring>

uint32_t AnimationCursor::GetKeyCount() const
{
    if (data == nullptr)
        return 0;
    uint32_t count;
    std::memcpy(&count, data, sizeof(count));
    return count;
}

void AnimationCursor::SetTime(float t)
{
    time = t;
    const uint32_t keys = GetKeyCount();
    if (keys == 0)
        return;
    float u = secondsPerKey > 0.0f ? (t - startTime) / secondsPerKey : 0.0f;
    // A time no key count can place (not finite, or past any count) holds the first key.
    if (!(std::fabs(u) < 9.0e18f))
        u = 0.0f;
    keyIndex = uint32_t(int64_t(u)) % keys;
    nextIndex = (keyIndex + 1) % keys;
    keyA = data + sizeof(uint32_t) + uint64_t(stride) * keyIndex;
    keyB = data + sizeof(uint32_t) + uint64_t(stride) * nextIndex;
    fraction = u - std::floor(u);
}

void AnimationCursor::StartAt(float t)
{
    time = t;
    startTime = t;
    const uint32_t keys = GetKeyCount();
    endTime = keys > 0 ? t + float(keys - 1) * secondsPerKey : t;
}

void AnimationCursor::Advance(float dt)
{
    float t = time + dt;
    t = loopLength != 0.0f ? t - std::trunc(t / loopLength) * loopLength : 0.0f;
    SetTime(t);
}

namespace
{
void Record(AnimationPose* pose, char layout, const AnimationCursor* cursor, float weight)
{
    if (pose->count < AnimationPose::kMaxSamples)
        pose->samples[pose->count++] = {layout, cursor, cursor->time, weight};
}
} // namespace

void SampleQuantisedChannelsA(AnimationPose* pose, const AnimationCursor* cursor,
                              const KoMathVPU::Vector4& weight, uint32_t)
{
    Record(pose, 'A', cursor, weight.x);
}

void SampleQuantisedChannelsB(AnimationPose* pose, const AnimationCursor* cursor,
                              const KoMathVPU::Vector4& weight, uint32_t)
{
    Record(pose, 'B', cursor, weight.x);
}
