#pragma once
// The moving body parts of some cars (spoilers, covers, doors, an active rear wing), each driven
// by a small state machine. The race-car behaviour that owns a part fills a parameter record
// each frame and hands it, with the part's clip cursors and its state record, to one of the four
// animators: the animator moves the cursors, samples them into the part's pose and asks the
// race-car module to start or stop the part's sound. A state set by a call takes effect at the
// next call; one call takes at most one transition.
//
// Each animator type keeps one binding object shared by every car: two calls of one type must
// never overlap (the behaviours run one car after another on the main thread).
#include <cstdint>

#include "animation/animation_cursor.h"
#include "animation/skeleton_pose.h"
#include "core/math/vector.h"
#include "racecar/race_car_commands.h"

// Kept by the behaviour, one per part.
struct PartAnimState
{
    static constexpr uint32_t kNoPrevious = 0xFFFFFFFFu;
    uint32_t state = 0;
    uint32_t previous = kNoPrevious; // the state the last call began in
    float timer = 0.0f;              // TimedDoorAnimator only

    void Reset()
    {
        state = 0;
        previous = kNoPrevious;
        timer = 0.0f;
    }
};

// Parameter records, filled by the behaviours each call. A direct fraction above 0 takes the
// part out of its automatic behaviour and poses it at that fraction of its clip.
struct ToggledPartParameters
{
    float directFraction;
    uint8_t active;
};
struct TimedDoorParameters
{
    float directFraction;
    float closeDelay; // seconds
    uint8_t openRequest;
    uint8_t closeRequest;
    uint8_t isLocalCar;
};
// Speeds in miles per hour; only the first lane of a vector is compared.
struct alignas(16) SpeedDeployParameters
{
    KoMathVPU::Vector4 speed;
    KoMathVPU::Vector4 openSpeed;
    KoMathVPU::Vector4 closeSpeed;
    float directFraction;
    uint8_t isLocalCar;
};
struct alignas(16) ActiveWingParameters
{
    KoMathVPU::Vector4 speed;
    float heldBrake;
    float directFractionA;
    float directFractionB;
    uint8_t isLocalCar;
};

// What one call of an animator works on.
struct PartAnimatorBinding
{
    const uint64_t* soundListA = nullptr;
    const uint64_t* soundListB = nullptr;
    uint32_t spare = 0; // from the part data, read by no animator
    uint8_t isLocalCar = 0;
    const PoseTarget* pose = nullptr;
    AnimationCursor* cursors = nullptr;
    const void* parameters = nullptr;
    PartAnimState* state = nullptr;
    float dt = 0.0f;

    void SetSounds(const uint64_t* listA, const uint64_t* listB, uint32_t spareWord, uint8_t local)
    {
        soundListA = listA;
        soundListB = listB;
        spare = spareWord;
        isLocalCar = local;
    }
    void Clear() { *this = PartAnimatorBinding(); }
    // Only the four per-call bindings.
    void Unbind()
    {
        pose = nullptr;
        cursors = nullptr;
        parameters = nullptr;
        state = nullptr;
    }
};

// ToggledPartAnimator's own smaller binding: it plays no sounds.
struct ToggledPartAnimatorBinding
{
    const PoseTarget* pose = nullptr;
    AnimationCursor* cursor = nullptr;
    const ToggledPartParameters* parameters = nullptr;
    PartAnimState* state = nullptr;
    float dt = 0.0f;

    void Clear() { *this = ToggledPartAnimatorBinding(); }
    void Unbind()
    {
        pose = nullptr;
        cursor = nullptr;
        parameters = nullptr;
        state = nullptr;
    }
};

// The race-car module's part sound: the list entry's 64-bit identifier goes out unchanged, as
// the sound id and its parameter word.
constexpr uint32_t kPartSoundCommand = RaceCarCommands::kStartPositionalSound;
constexpr uint32_t kPartSoundStopCommand = RaceCarCommands::kStopPositionalSound;

// Posts the part sound of the entry when the binding's car is the local player's; a full inbox
// drops it.
void PostPartSound(const PartAnimatorBinding* binding, const uint64_t* entry);
// Posts the stop whichever car it is.
void PostPartSoundStop(const PartAnimatorBinding* binding);

// The active wing's speeds (raise, air-brake minimum, top-speed position), held as four-lane
// vectors, and the cross-fade.
extern const KoMathVPU::Vector4 PartAnimationSpeedRaise;   // 140
extern const KoMathVPU::Vector4 PartAnimationSpeedTrigger; // 125
extern const KoMathVPU::Vector4 PartAnimationSpeedHigh;    // 200
constexpr float kPartCrossFadeSeconds = 0.25f;
constexpr float kPartFadeScale = 4.0f;
// A direct fraction counts as released within the single-precision epsilon of 0.
constexpr float kPartDirectReleaseEpsilon = 1.1920929e-7f;

namespace PartAnimation
{
// a - b has its sign bit set (negative, -0.0 included) ? a : b: the clamps of the cursor moves.
float ClampedAt(float a, float b);
} // namespace PartAnimation

// One clip, four states: out while `active` is set, back when it clears.
struct ToggledPartAnimator
{
    static void Update(const AnimationClip* const* clips, uint32_t clipCount, const PoseTarget* pose,
                       AnimationCursor* cursors, float dt, const ToggledPartParameters* parameters,
                       PartAnimState* state);
    static ToggledPartAnimatorBinding& Binding();
};

// The three animators with sounds take one entry shape; clips and their count are not read.

// One clip, six states: opens on request (sound A[0]), stays open, waits `closeDelay` after a
// close request, closes (sound B[0]).
struct TimedDoorAnimator
{
    static void Update(const AnimationClip* const* clips, uint32_t clipCount, const PoseTarget* pose,
                       AnimationCursor* cursors, const uint64_t* listA, const uint64_t* listB, uint32_t spare,
                       float dt, const TimedDoorParameters* parameters, PartAnimState* state);
    static PartAnimatorBinding& Binding();
};

// One clip, four states: deploys above `openSpeed` (sound A[0]), retracts below `closeSpeed`
// (sound B[0]).
struct SpeedDeployAnimator
{
    static void Update(const AnimationClip* const* clips, uint32_t clipCount, const PoseTarget* pose,
                       AnimationCursor* cursors, const uint64_t* listA, const uint64_t* listB, uint32_t spare,
                       float dt, const SpeedDeployParameters* parameters, PartAnimState* state);
    static PartAnimatorBinding& Binding();
};

// Five clips (C0 raise, C1 low-speed air brake, C2 air brake from raised, C3 air brake from the
// top-speed position, C4 top-speed position), fourteen states.
struct ActiveWingAnimator
{
    static void Update(const AnimationClip* const* clips, uint32_t clipCount, const PoseTarget* pose,
                       AnimationCursor* cursors, const uint64_t* listA, const uint64_t* listB, uint32_t spare,
                       float dt, const ActiveWingParameters* parameters, PartAnimState* state);
    static PartAnimatorBinding& Binding();
};

// The names the car part utilities know these by.
using StagedPartAnimation = ActiveWingAnimator;
using TimedPartAnimation = TimedDoorAnimator;
using ToggledPartAnimation = SpeedDeployAnimator;
using PartAnimationContext = PartAnimatorBinding;
using PartAnimationState = PartAnimState;
using StagedPartInput = ActiveWingParameters;
using TimedPartInput = TimedDoorParameters;
using ToggledPartInput = SpeedDeployParameters;
constexpr uint32_t kPlayPartSound = kPartSoundCommand;
constexpr uint32_t kStopPartSound = kPartSoundStopCommand;
namespace PartAnimation
{
inline void PlaySound(const PartAnimationContext* context, const uint64_t* entry)
{
    PostPartSound(context, entry);
}
inline void StopSound(const PartAnimationContext* context)
{
    PostPartSoundStop(context);
}
} // namespace PartAnimation
