#pragma once
// A car's part animation as loaded data holds it: an animation set (one clip per channel, the
// clip count the set's second 16-bit word), and the cursors the car controllers keep on it, one
// per clip. The part animators, the damage controller and the world's animated objects sample the
// clips into a car part pose through these. Main thread only.
#include <cstdint>

#include "animation/animation_cursor.h"
#include "resource/animation_resources.h"

struct CarPartPose;

namespace PartAnimationChannels
{
constexpr uint32_t kMaxChannels = 60;

// The animation set of the data when its head lies inside; null otherwise.
const AnimationList* ListOf(const uint8_t* animation, uint32_t bytes);
// The set's clip count, bounded by 60; 0 without data.
uint32_t CountOf(const uint8_t* animation, uint32_t bytes);
// Every cursor bound to its clip and restarted: the clip's key rate, time and start 0 and the end
// (key count - 1) x seconds per key. A cursor whose slot of the set is empty keeps no clip, and
// spans nothing.
void ResetCursors(AnimationCursor* cursors, uint32_t count, const uint8_t* animation, uint32_t bytes);
// The data may have moved since the last frame: every cursor takes its clip again and the key
// pair at its time.
void RefreshKeys(AnimationCursor* cursors, uint32_t count, const uint8_t* animation, uint32_t bytes);
// The length of a cursor's clip.
inline float LengthOf(const AnimationCursor& c)
{
    return c.end - c.start;
}
// Every cursor at t, sampled into the pose (toward the clip, with the weight in every lane).
void SampleAt(CarPartPose* pose, AnimationCursor* cursors, uint32_t count, float t, float weight);
} // namespace PartAnimationChannels
