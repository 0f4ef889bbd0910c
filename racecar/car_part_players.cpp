/*
 * Ties an array of animation cursors to the clips of a loaded animation set and samples them into
 * a car part pose. ResetCursors starts the cursors off; RefreshKeys then has to run before
 * sampling whenever the data may have moved, because a cursor holds a raw pointer into it and
 * SampleAt uses that pointer as it stands.
 */
#include "racecar/car_part_players.h"

#include <cmath>

#include "animation/skeleton_pose.h"
#include "racecar/car_part_pose.h"

namespace
{
void Bind(AnimationCursor& c, const AnimationClip* clip)
{
    c.clip = clip;
    // The set's own check at load keeps the key rate finite and above 0.
    c.keysPerSecond = clip != nullptr ? clip->keysPerSecond : 0.0f;
    // An empty slot has a rate of 0 and gets 0 seconds per key rather than a division by zero; 30
    // keys per second give 1/30.
    c.secondsPerKey = c.keysPerSecond > 0.0f ? 1.0f / c.keysPerSecond : 0.0f;
    c.clipWord = clip != nullptr ? clip->clipWord : 0;
}
} // namespace

namespace PartAnimationChannels
{
const AnimationList* ListOf(const uint8_t* animation, uint32_t bytes)
{
    if (animation == nullptr || bytes < sizeof(AnimationList))
        return nullptr;
    return reinterpret_cast<const AnimationList*>(animation);
}

uint32_t CountOf(const uint8_t* animation, uint32_t bytes)
{
    const AnimationList* list = ListOf(animation, bytes);
    if (list == nullptr)
        return 0;
    return list->clipCount < kMaxChannels ? list->clipCount : kMaxChannels;
}

void ResetCursors(AnimationCursor* cursors, uint32_t count, const uint8_t* animation, uint32_t bytes)
{
    const AnimationList* list = ListOf(animation, bytes);
    for (uint32_t i = 0; i < count; ++i)
    {
        AnimationCursor& c = cursors[i];
        c = AnimationCursor();
        Bind(c, list != nullptr ? list->GetClip(i) : nullptr);
        c.Restart(0.0f);
        c.SetTime(0.0f);
    }
}

void RefreshKeys(AnimationCursor* cursors, uint32_t count, const uint8_t* animation, uint32_t bytes)
{
    const AnimationList* list = ListOf(animation, bytes);
    for (uint32_t i = 0; i < count; ++i)
    {
        AnimationCursor& c = cursors[i];
        const AnimationClip* clip = list != nullptr ? list->GetClip(i) : nullptr;
        if (clip != c.clip)
        {
            // Another clip now (or none): its span anew, keeping the time.
            const float time = c.time;
            Bind(c, clip);
            // Restart takes the span from the seconds per key that Bind has just set, and puts the
            // time at 0, hence the copy above.
            c.Restart(0.0f);
            c.time = time;
        }
        c.SetTime(c.time);
    }
}

void SampleAt(CarPartPose* pose, AnimationCursor* cursors, uint32_t count, float t, float weight)
{
    const KoMathVPU::Vector4 w = {weight, weight, weight, weight};
    for (uint32_t i = 0; i < count; ++i)
    {
        cursors[i].SetTime(t);
        // Without a pose the cursors still move to t.
        if (pose != nullptr)
            SampleQuantisedChannelsA(pose->GetPartTarget(), &cursors[i], &w, 0);
    }
}
} // namespace PartAnimationChannels
