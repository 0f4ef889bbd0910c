#pragma once
#include <cstdint>

#include "animation/animation_cursor.h"
#include "animation/skeleton_pose.h"
#include "core/math/vector.h"
#include "racecar/race_car_commands.h"

// The moving parts of some cars (spoilers, flaps, covers), each driven by a small state machine
// of one of three kinds. The per-car job hands a part's data to its kind's dispatcher once per
// run; the dispatcher runs the step of the current state, which moves the cursors, blends them
// into the pose, picks the next state and posts sound commands to the race-car inbox. A state
// set by a step takes effect at the next run.

// Persistent per part.
struct PartAnimationState
{
    uint32_t state;
    uint32_t stateAtFrameStart; // written by the dispatcher after the step
    float countdown;            // timed kind only
};

// Inputs of one frame; only the first lane of a vector is compared.
struct alignas(16) StagedPartInput
{
    KoMathVPU::Vector4 speed;
    float trigger;
    float manualA;
    float manualB;
    uint8_t postSounds;
};
struct TimedPartInput
{
    float manual;
    float returnDelay; // seconds
    uint8_t forwardRequest;
    uint8_t returnRequest;
    uint8_t postSounds;
};
struct alignas(16) ToggledPartInput
{
    KoMathVPU::Vector4 speed;
    KoMathVPU::Vector4 raiseThreshold;
    KoMathVPU::Vector4 lowerThreshold;
    float manual;
    uint8_t postSounds;
};

struct PartAnimationContext
{
    const uint64_t* forwardSounds;
    const uint64_t* reverseSounds;
    uint32_t word; // the caller's, read by no step
    uint32_t postSounds;
    SkeletonPose* pose;
    AnimationCursor* cursors;
    const void* input;
    PartAnimationState* state;
    float dt;
};

// The race-car module's positional sound: a part's sound entry holds the sound id and its
// parameter as one 64-bit word.
constexpr uint32_t kPlayPartSound = RaceCarCommands::kStartPositionalSound;
constexpr uint32_t kStopPartSound = RaceCarCommands::kStopPositionalSound;

// Speeds compared in the first lane; set once at start-up.
extern const KoMathVPU::Vector4 PartAnimationSpeedTrigger; // 125
extern const KoMathVPU::Vector4 PartAnimationSpeedRaise;   // 140
extern const KoMathVPU::Vector4 PartAnimationSpeedHigh;    // 200
constexpr float kPartCrossFadeSeconds = 0.25f;
constexpr float kPartFadeScale = 4.0f;
// The manual states return to rest once their positions lie this close to 0.
constexpr float kPartManualRestEpsilon = 1.1920929e-7f;

namespace PartAnimation
{
// Posts the table entry as PlayPartSound when the context's post-sounds flag is set.
void PlaySound(const PartAnimationContext* context, const uint64_t* entry);
// Posts StopPartSound whatever the flag.
void StopSound(const PartAnimationContext* context);
// a - b has its sign bit set (negative, -0.0 included) ? a : b.
float ClampedAt(float a, float b);
} // namespace PartAnimation

// Fourteen states, cursors 0 to 4: two speed stages and a triggered motion.
struct StagedPartAnimation
{
    static void Run(SkeletonPose* pose, AnimationCursor* cursors, const uint64_t* forwardSounds,
                    const uint64_t* reverseSounds, uint32_t word, float dt, const StagedPartInput* input,
                    PartAnimationState* state);
    static void Step(const PartAnimationContext* context);
};

// Six states, cursor 0: forward on request, back after a delay.
struct TimedPartAnimation
{
    static void Run(SkeletonPose* pose, AnimationCursor* cursors, const uint64_t* forwardSounds,
                    const uint64_t* reverseSounds, uint32_t word, float dt, const TimedPartInput* input,
                    PartAnimationState* state);
    static void Step(const PartAnimationContext* context);
};

// Four states, cursor 0: speed thresholds with hysteresis.
struct ToggledPartAnimation
{
    static void Run(SkeletonPose* pose, AnimationCursor* cursors, const uint64_t* forwardSounds,
                    const uint64_t* reverseSounds, uint32_t word, float dt, const ToggledPartInput* input,
                    PartAnimationState* state);
    static void Step(const PartAnimationContext* context);
};
