#pragma once
// How a driver moves in the seat: a state machine over twenty clip slots (idle, a steering clip
// that follows the wheel, looking back while reversing, a direction-change clip, eight impact
// reactions, two held reactions and a bust reaction). Each frame it advances the slots' cursors,
// cross-fades over a quarter of a second and writes its choice of clips as sample records at
// the head of the character's node list, for the animation job to sample. It samples nothing
// itself. Main thread only; one controller object serves every character.
#include <cstddef>
#include <cstdint>

#include "animation/animation_cursor.h"
#include "animation/job/animation_node_list.h"
#include "platform/ptr32.h"
#include "resource/animation_resources.h"

// Written every frame by the race car the character drives, copied whole by the controller.
struct DriverAnimationInput
{
    float speedFraction;     // 0..1; no state reads it
    float steering;          // -1..1; exactly 0 is a straight wheel
    uint32_t impactSide;     // 0 none, 1 front, 2 rear, 3 negative lateral, 4 positive lateral
    uint32_t impactSeverity; // 0 none, 1 light, 2 heavy
    uint8_t reversing;
    uint8_t directionChanged;
    uint8_t altLookBackSet;     // look back with slots 13, 14, 15
    uint8_t altDirectionChange; // change direction with slot 16
    uint8_t carPoseFlag;        // passed on in the leading record
    uint8_t holdA;
    uint8_t holdB;
    uint8_t bustInProgress;
};
static_assert(sizeof(DriverAnimationInput) == 24 && offsetof(DriverAnimationInput, reversing) == 16 &&
              offsetof(DriverAnimationInput, holdB) == 22 &&
              offsetof(DriverAnimationInput, bustInProgress) == 23);

// One per character; the animation job reads its cursor slots at the stride of the cursor.
struct DriverAnimationState
{
    static constexpr uint32_t kSlots = kAnimationCursorSlots;
    static constexpr uint32_t kNone = 0xFFFFFFFFu;

    AnimationCursor slots[kSlots];
    uint32_t state;
    uint32_t previous; // the state the last evaluation began in
    uint32_t impactSlot;
    uint32_t lookBackEnterSlot;
    uint32_t lookBackLoopSlot;
    uint32_t lookBackImpactSlot;
    uint32_t directionChangeBase; // 0 idle or 3 steering, under the direction-change clip
    float secondFadeDuration;
    float secondFadeElapsed;
    float secondFadeStart;
    float fadeStart;
    float fadeDuration;
    float fadeElapsed; // in state 11 the frozen weight of the direction-change clip

    // Cursors zero, state 1, the six slot words all ones, the fades at their start values.
    void Reset();
};
static_assert(offsetof(DriverAnimationState, slots) == 0);

class DriverAnimationController
{
public:
    static constexpr uint32_t kClipSlots = DriverAnimationState::kSlots;
    static constexpr float kFadeSeconds = 0.25f;
    static constexpr float kFadeScale = 4.0f;
    // The leading record and at most three sample records.
    static constexpr uint32_t kMaxRecordBytes = 44;

    DriverAnimationController() { Construct(); }
    // Pointers, time step, input copy and scrub direction zero.
    void Construct();
    void Unbind();

    // One frame of one character: binds the state and the copied input, rebinds the twenty
    // cursors to the set's clips (their timing kept), writes the pose-flag record and the state's
    // sample records at the node list's write position (advanced past them) and runs the current
    // state. A set of fewer than 20 playable clips (each with keys and a positive rate), or a list
    // without room for the records, gets no records and no step.
    void Evaluate(const Ptr32<AnimationClip>* clips, const Skeleton* skeleton,
                  AnimationParameterBlock* nodeList, uint32_t clipCount, float dt,
                  DriverAnimationState* state, const DriverAnimationInput* input);

    // The impact slot for the copied input: severity 1 gives 4, 4, 7, 8 for sides 1 to 4,
    // severity 2 or 3 gives 9 to 12; anything else all ones.
    uint32_t SelectImpactClip() const;
    uint32_t GetScrubDirection() const { return scrubDirection; }
    void SetScrubDirection(uint32_t direction) { scrubDirection = direction; }

private:
    struct Record
    {
        EAnimationNodeType kind;
        uint32_t slot;
        float weight;
    };
    struct Fade
    {
        float start, duration, elapsed;
    };

    void RunState(uint32_t state);
    bool Entering(uint32_t own) const { return stateWords->previous != own; }
    void Go(uint32_t state) { stateWords->state = state; }
    void Sample(uint32_t slot, float weight, EAnimationNodeType kind = EAnimationNodeType::SampleAbsolute);
    AnimationCursor& Slot(uint32_t k) { return cursors[k]; }
    // The impact slot in play (slot 0 should the word name none).
    uint32_t ImpactSlot() const { return stateWords->impactSlot < kClipSlots ? stateWords->impactSlot : 0; }
    bool ImpactTest() const { return input.impactSide != 0 && input.impactSeverity >= 1; }
    // The impact test with a slot to play: false when the input names none.
    bool TakeImpact();

    void Restart(uint32_t k);
    void Loop(uint32_t k);
    // The new time; `finished` when it is the end (or the start) exactly.
    float PlayOnce(uint32_t k, bool* finished = nullptr);
    float PlayBackwards(uint32_t k, bool* finished = nullptr);
    float ScrubSteering();
    void StartSteeringInTheMiddle();
    Fade LoadFade() const;
    void StoreFade(const Fade& fade, bool elapsed);
    static Fade ResetFade() { return {0.0f, kFadeSeconds, 0.0f}; }
    static float FadeStep(Fade& fade, float dt, bool* done);
    static float ClipTimedFade(const Fade& fade, float t);

    // The handlers, one per state.
    void Idle();
    void SteeringToIdle();
    void HeldToIdle(uint32_t held, uint32_t own);
    void Steering();
    void IdleToSteering();
    void LookBackEnter(bool fromSteering, uint32_t own);
    void LookingBack();
    void LookBackExit();
    void ImpactDuringDirectionExit();
    void ImpactFromSteering();
    void ImpactWhileLookingBack();
    void ImpactToSteering();
    void DirectionChange(uint32_t own, uint32_t base);
    void DirectionChangeOverFade(uint32_t own, uint32_t base);
    void DirectionChangeExit();
    void AltDirectionChange(uint32_t own, bool fromSteering);
    void HeldFromIdleOrSteering(uint32_t own, uint32_t held, bool fromSteering);
    void HeldFromImpact(uint32_t own, uint32_t held);
    void Bust();
    void ImpactTransitions(float t, bool finished);

    AnimationCursor* cursors = nullptr;
    AnimationParameterBlock* nodeList = nullptr;
    DriverAnimationState* stateWords = nullptr;
    float dt = 0.0f;
    DriverAnimationInput input = {};
    uint32_t scrubDirection = 0; // 0 resting, 1 forward, 2 backward

    Record records[3] = {};
    uint32_t recordCount = 0;
};

// The names the character pose utilities know these by.
using CharacterPoseMachine = DriverAnimationController;
using CursorBank = DriverAnimationState;
using AnimationCommandList = AnimationParameterBlock;
