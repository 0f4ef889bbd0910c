/*
 * Runs the driver's animation state machine and turns each frame into a short list of clip
 * samples. Evaluate checks its arguments, binds the caller's state, copies the input, and lets
 * RunState call the one handler for the current state. A handler moves its clips, queues samples
 * through Sample, works out fade weights, and may choose the state for the next frame. Evaluate
 * then writes the queued samples to the node list. Clip times, fades and the state number live in
 * the caller's DriverAnimationState, so the same one has to be passed in every frame.
 */
#include "animation/character/driver_animation_controller.h"

#include <cmath>
#include <cstring>

#include "animation/character/part_animators.h"

using PartAnimation::ClampedAt;

void DriverAnimationState::Reset()
{
    for (AnimationCursor& c : slots)
        c = AnimationCursor();
    // Starts in idle with no previous state, so nothing is carried over from an earlier run.
    state = 1;
    previous = kNone;
    impactSlot = kNone;
    lookBackEnterSlot = kNone;
    lookBackLoopSlot = kNone;
    lookBackImpactSlot = kNone;
    directionChangeBase = kNone;
    secondFadeDuration = 0.0f;
    secondFadeElapsed = 0.0f;
    secondFadeStart = 8.0f;
    fadeStart = 0.0f;
    fadeDuration = 0.0f;
    fadeElapsed = 0.0f;
}

void DriverAnimationController::Construct()
{
    Unbind();
    nodeList = nullptr;
    dt = 0.0f;
    input = {};
    scrubDirection = 0;
}

void DriverAnimationController::Unbind()
{
    // Only the pointers are dropped; the state they point to belongs to the caller and keeps its
    // values. Evaluate binds them again.
    cursors = nullptr;
    stateWords = nullptr;
}

uint32_t DriverAnimationController::SelectImpactClip() const
{
    const uint32_t side = input.impactSide;
    if (input.impactSeverity == 1)
    {
        // Sides 1 and 2 share clip 4, while sides 3 and 4 use clips 7 and 8.
        static constexpr uint32_t kLight[4] = {4, 4, 7, 8};
        return side >= 1 && side <= 4 ? kLight[side - 1] : DriverAnimationState::kNone;
    }
    // Severities 2 and 3 share clips 9 to 12: side 2 gives 8 + 2 = 10.
    if (input.impactSeverity == 2 || input.impactSeverity == 3)
        return side >= 1 && side <= 4 ? 8 + side : DriverAnimationState::kNone;
    return DriverAnimationState::kNone;
}

// Writes impactSlot only on success, so after a false result the earlier impact clip is still the
// chosen one.
bool DriverAnimationController::TakeImpact()
{
    if (!ImpactTest())
        return false;
    const uint32_t slot = SelectImpactClip();
    // A side or severity outside the input's ranges names no clip: not an impact then.
    if (slot >= kClipSlots)
        return false;
    stateWords->impactSlot = slot;
    return true;
}

namespace
{
// The rate has to be above zero because Evaluate divides by it; a NaN rate fails this comparison
// too.
bool Playable(const AnimationClip* clip)
{
    return clip != nullptr && clip->keyCount >= 1 && clip->keysPerSecond > 0.0f;
}
} // namespace

void DriverAnimationController::Evaluate(const Ptr32<AnimationClip>* clips, const Skeleton*,
                                         AnimationParameterBlock* list, uint32_t clipCount, float step,
                                         DriverAnimationState* state, const DriverAnimationInput* in)
{
    // All checks come before the first write, so a rejected call leaves both the state and the
    // node list as they were.
    if (clips == nullptr || clipCount < kClipSlots || list == nullptr || state == nullptr || in == nullptr)
        return;
    // Every clip slot has to be playable, even those the current state does not use, because the
    // loop below fills in all the cursors.
    for (uint32_t k = 0; k < kClipSlots; ++k)
        if (!Playable(clips[k].Get()))
            return;
    uint8_t* at = list->cursor;
    // Checked once up front for the frame's largest output, so a frame is written whole or not at
    // all. The two range tests come first, so the subtraction cannot go negative.
    if (at < list->nodes || at > list->NodeAreaEnd() || size_t(list->NodeAreaEnd() - at) < kMaxRecordBytes)
        return;

    cursors = state->slots;
    nodeList = list;
    stateWords = state;
    std::memcpy(&input, in, sizeof input);
    dt = step;
    // Clip and rates are refreshed every frame, but the cursor's time is left alone, so playback
    // carries on where it was.
    for (uint32_t k = 0; k < kClipSlots; ++k)
    {
        AnimationCursor& c = cursors[k];
        const AnimationClip* clip = clips[k].Get();
        c.clip = clip;
        c.clipWord = clip->clipWord;
        c.keysPerSecond = clip->keysPerSecond;
        c.secondsPerKey = 1.0f / clip->keysPerSecond;
    }
    const bool alt = input.altLookBackSet != 0;
    // Chosen before the handler runs, because the look-back states read their clips from these
    // three words.
    state->lookBackEnterSlot = alt ? 13 : 1;
    state->lookBackLoopSlot = alt ? 14 : 2;
    state->lookBackImpactSlot = alt ? 15 : 5;

    recordCount = 0;
    // Kept aside because the handler may move on to another state. Written to previous afterwards,
    // it tells the next frame which state really ran, and handlers can still read the older value
    // during this one.
    const uint32_t began = state->state;
    RunState(began);
    state->previous = began;

    // The pose flag goes first, then the samples in the order the handler queued them.
    AnimationNodeWriter::WriteSetPoseFlag(at, input.carPoseFlag);
    for (uint32_t i = 0; i < recordCount; ++i)
        AnimationNodeWriter::WriteSample(at, records[i].kind, records[i].slot, records[i].weight);
    // Published only now, once all of the frame's records are written.
    list->cursor = at;
}

void DriverAnimationController::Sample(uint32_t slot, float weight, EAnimationNodeType kind)
{
    // A frame holds three samples at most and a fourth is dropped. Handlers queue a full-weight
    // clip first and the blended ones after it.
    if (recordCount < 3)
        records[recordCount++] = {kind, slot, weight};
}

// --- Common operations --------------------------------------------------------------------------

void DriverAnimationController::Restart(uint32_t k)
{
    Slot(k).Restart(0.0f);
}

void DriverAnimationController::Loop(uint32_t k)
{
    Slot(k).Advance(dt);
}

float DriverAnimationController::PlayOnce(uint32_t k, bool* finished)
{
    AnimationCursor& c = Slot(k);
    const float t = ClampedAt(c.time + dt, c.end);
    c.SetTime(t);
    // An exact comparison, which relies on ClampedAt returning the end itself once the time has
    // passed it.
    if (finished != nullptr)
        *finished = t == c.end;
    return t;
}

float DriverAnimationController::PlayBackwards(uint32_t k, bool* finished)
{
    AnimationCursor& c = Slot(k);
    float t = c.time - dt;
    // A negative difference means the step went past the start. With start 0, time 0.05 and dt
    // 0.1, t is -0.05 and becomes 0, which also reports finished.
    if (std::signbit(t - c.start))
        t = c.start;
    c.SetTime(t);
    if (finished != nullptr)
        *finished = t == c.start;
    return t;
}

float DriverAnimationController::ScrubSteering()
{
    AnimationCursor& c = Slot(3);
    // Maps steering -1..1 onto the clip's length: with a 2 s clip, 0 gives 1.0 s and 0.5 gives
    // 0.75 * 2 = 1.5 s.
    const float target = (input.steering * 0.5f + 0.5f) * (c.end - c.start);
    float t = c.time;
    // When t already equals the target, the old direction stays; the step below then overshoots
    // and is set back to the target, which clears it.
    if (t > target)
        scrubDirection = 2;
    else if (t < target)
        scrubDirection = 1;
    if (scrubDirection == 1)
    {
        // The clip moves by at most dt per frame, so a sudden steering change is followed
        // gradually. From 1.00 with dt 0.10 and target 1.05, the step reaches 1.10 and is cut to
        // 1.05.
        t = ClampedAt(t + dt, c.end);
        if (t > target)
            t = target, scrubDirection = 0;
    }
    else if (scrubDirection == 2)
    {
        const float back = t - dt;
        t = std::signbit(back - c.start) ? c.start : back;
        if (t < target)
            t = target, scrubDirection = 0;
    }
    c.SetTime(t);
    return t;
}

void DriverAnimationController::StartSteeringInTheMiddle()
{
    Restart(3);
    // For a clip that starts at 0, this is where ScrubSteering puts zero steering, so the motion
    // begins from centre.
    Slot(3).SetTime(Slot(3).end * 0.5f);
}

DriverAnimationController::Fade DriverAnimationController::LoadFade() const
{
    return {stateWords->fadeStart, stateWords->fadeDuration, stateWords->fadeElapsed};
}

// Pass elapsed as false when the weight came from clip time. The stored fadeElapsed then stays
// untouched, which state 11 depends on, since it keeps a frozen weight there.
void DriverAnimationController::StoreFade(const Fade& fade, bool elapsed)
{
    stateWords->fadeStart = fade.start;
    stateWords->fadeDuration = fade.duration;
    if (elapsed)
        stateWords->fadeElapsed = fade.elapsed;
}

// Advances the caller's copy and returns its weight; the progress is lost unless the caller passes
// the copy to StoreFade.
float DriverAnimationController::FadeStep(Fade& fade, float step, bool* done)
{
    fade.elapsed = ClampedAt(fade.elapsed + step, fade.duration);
    if (done != nullptr)
        *done = fade.elapsed == fade.duration;
    return (fade.elapsed - fade.start) * kFadeScale;
}

// Takes the weight from the clip's own time, so no elapsed counter is needed and restarting the
// clip restarts the fade.
float DriverAnimationController::ClipTimedFade(const Fade& fade, float t)
{
    return (ClampedAt(t, fade.duration) - fade.start) * kFadeScale;
}

// --- States -------------------------------------------------------------------------------------

void DriverAnimationController::RunState(uint32_t state)
{
    // Runs one handler per Evaluate, so a state chosen inside a handler first runs in the next
    // frame. An unknown number queues no samples, and only the pose flag is written.
    switch (state)
    {
    case 1:
        return Idle();
    case 2:
        return SteeringToIdle();
    case 3:
        return HeldToIdle(18, 3);
    case 4:
        return HeldToIdle(17, 4);
    case 5:
        return Steering();
    case 6:
        return IdleToSteering();
    case 7:
        return LookBackEnter(false, 7);
    case 8:
        return LookBackEnter(true, 8);
    case 9:
        return LookingBack();
    case 10:
        return LookBackExit();
    case 11:
        return ImpactDuringDirectionExit();
    case 12:
        return ImpactFromSteering();
    case 13:
        return ImpactWhileLookingBack();
    case 14:
        return ImpactToSteering();
    case 15:
        return DirectionChange(15, 0);
    case 16:
        return DirectionChange(16, 3);
    case 17:
        return DirectionChangeOverFade(17, 0);
    case 18:
        return DirectionChangeOverFade(18, 3);
    case 19:
        return DirectionChangeExit();
    case 20:
        return AltDirectionChange(20, false);
    case 21:
        return AltDirectionChange(21, true);
    case 22:
        // States 22 to 24 play clip 18 while holdB is set and leave through state 3; 25 to 27 do
        // the same with clip 17, holdA and state 4.
        return HeldFromIdleOrSteering(22, 18, false);
    case 23:
        return HeldFromIdleOrSteering(23, 18, true);
    case 24:
        return HeldFromImpact(24, 18);
    case 25:
        return HeldFromIdleOrSteering(25, 17, false);
    case 26:
        return HeldFromIdleOrSteering(26, 17, true);
    case 27:
        return HeldFromImpact(27, 17);
    case 28:
        return Bust();
    default:
        return; // no state of the machine: nothing to run
    }
}

void DriverAnimationController::Idle()
{
    // States 2, 19 and 20 lead here with clip 0 already looping, so restarting it would make the
    // pose jump.
    const uint32_t p = stateWords->previous;
    if (Entering(1) && p != 2 && p != 19 && p != 20)
        Restart(0);
    Loop(0);
    Sample(0, 1.0f);
    // The order is the priority: bust, then holdB, holdA, steering, direction change and last
    // reversing. Only the first match takes effect.
    if (input.bustInProgress != 0)
        Go(28);
    else if (input.holdB != 0)
        Go(22);
    else if (input.holdA != 0)
        Go(25);
    else if (input.steering != 0.0f)
        Go(6);
    else if (input.directionChanged != 0)
        Go(input.altDirectionChange != 0 ? 20 : 15);
    else if (input.reversing != 0)
        Go(7);
}

void DriverAnimationController::SteeringToIdle()
{
    Fade fade = LoadFade();
    if (Entering(2))
    {
        Restart(0);
        fade = ResetFade();
    }
    ScrubSteering();
    bool done;
    const float w = FadeStep(fade, dt, &done);
    // The idle clip has to run while it fades in, because state 1 carries on from its time instead
    // of restarting it.
    Loop(0);
    Sample(3, 1.0f);
    Sample(0, w);
    StoreFade(fade, true);
    if (done)
        Go(1);
    else if (input.directionChanged != 0)
    {
        // The unfinished fade moves to the second set of words, since state 17 resets the main one
        // for clip 6. It goes on there from the same elapsed time.
        stateWords->secondFadeStart = fade.start;
        stateWords->secondFadeDuration = fade.duration;
        stateWords->secondFadeElapsed = fade.elapsed;
        Go(17);
    }
}

void DriverAnimationController::HeldToIdle(uint32_t held, uint32_t own)
{
    Fade fade = LoadFade();
    if (Entering(own))
    {
        Restart(0);
        fade = ResetFade();
    }
    bool done;
    const float w = FadeStep(fade, dt, &done);
    // Both clips keep looping during the blend, so the held pose does not freeze while idle fades
    // in over it.
    Loop(0);
    Loop(held);
    Sample(held, 1.0f);
    Sample(0, w);
    StoreFade(fade, true);
    if (done)
        Go(1);
}

void DriverAnimationController::Steering()
{
    // These four states have been moving clip 3 themselves, so its time is kept; any other way in
    // starts from the centre.
    const uint32_t p = stateWords->previous;
    if (Entering(5) && p != 6 && p != 14 && p != 19 && p != 21)
        StartSteeringInTheMiddle();
    ScrubSteering();
    Sample(3, 1.0f);
    // The impact test comes last, so impactSlot is not overwritten on a frame that leaves for
    // another reason.
    if (input.holdB != 0)
        Go(23);
    else if (input.holdA != 0)
        Go(26);
    else if (input.directionChanged != 0)
        Go(input.altDirectionChange != 0 ? 21 : 16);
    else if (input.reversing != 0)
        Go(8);
    else if (input.steering == 0.0f)
        Go(2);
    else if (TakeImpact())
        Go(12);
}

void DriverAnimationController::IdleToSteering()
{
    Fade fade = LoadFade();
    if (Entering(6))
    {
        Restart(0);
        // Clip 3 starts centred and moves towards the wheel position while it fades in over idle.
        StartSteeringInTheMiddle();
        fade = ResetFade();
    }
    ScrubSteering();
    bool done;
    const float w = FadeStep(fade, dt, &done);
    Loop(0);
    Sample(0, 1.0f);
    Sample(3, w);
    StoreFade(fade, true);
    if (done)
        Go(5);
    else if (input.directionChanged != 0)
    {
        // Same hand-over as in SteeringToIdle, but state 18 finishes this fade into steering.
        stateWords->secondFadeStart = fade.start;
        stateWords->secondFadeDuration = fade.duration;
        stateWords->secondFadeElapsed = fade.elapsed;
        Go(18);
    }
}

void DriverAnimationController::LookBackEnter(bool fromSteering, uint32_t own)
{
    const uint32_t e = stateWords->lookBackEnterSlot;
    Fade fade = LoadFade();
    if (Entering(own))
    {
        // Restarting the clip also restarts the fade, whose weight follows the clip's time.
        Restart(e);
        fade.start = 0.0f;
        fade.duration = kFadeSeconds;
    }
    bool finished;
    const float t = PlayOnce(e, &finished);
    const float w = ClipTimedFade(fade, t);
    if (!fromSteering)
        Loop(0);
    // Coming from steering, clip 3 is sampled without being moved, so it holds its last pose under
    // the look-back clip.
    Sample(fromSteering ? 3 : 0, 1.0f);
    Sample(e, w);
    StoreFade(fade, false);
    if (finished)
        Go(9);
}

void DriverAnimationController::LookingBack()
{
    const uint32_t l = stateWords->lookBackLoopSlot;
    if (Entering(9))
        Restart(l);
    Loop(l);
    Sample(l, 1.0f);
    // Uses the bare test instead of TakeImpact: the clip is already fixed by lookBackImpactSlot,
    // so side and severity do not choose one.
    if (input.reversing == 0)
        Go(10);
    else if (ImpactTest())
        Go(13);
}

void DriverAnimationController::LookBackExit()
{
    const uint32_t e = stateWords->lookBackEnterSlot;
    const uint32_t l = stateWords->lookBackLoopSlot;
    Fade fade = LoadFade();
    if (Entering(10))
    {
        // The enter clip is not restarted, because it is played backwards from where it stopped.
        // The fade covers its last kFadeSeconds.
        fade.start = Slot(e).end - kFadeSeconds;
        fade.duration = Slot(e).end;
    }
    bool atStart;
    const float t = PlayBackwards(e, &atStart);
    // As t runs back from the end, the loop clip's weight falls and reaches 0 at fade.start; the
    // lower limit keeps it from going negative after that.
    const float w = ((t > fade.start ? t : fade.start) - fade.start) * kFadeScale;
    Loop(l);
    Sample(e, 1.0f);
    Sample(l, w);
    StoreFade(fade, false);
    // Leads to idle even when the look back began from steering.
    if (atStart)
        Go(1);
}

void DriverAnimationController::ImpactTransitions(float t, bool finished)
{
    const float end = Slot(ImpactSlot()).end;
    // A finished impact goes to steering even if a hold is set. Before that, a hold may cut in
    // only after 30% of the clip: with a 2 s clip, once t is past 0.6 s.
    if (finished)
        Go(14);
    else if (t / end > 0.3f)
    {
        if (input.holdB != 0)
            Go(24);
        else if (input.holdA != 0)
            Go(27);
    }
}

void DriverAnimationController::ImpactDuringDirectionExit()
{
    const uint32_t impact = ImpactSlot();
    // Any value other than 3, including none, counts as the idle base.
    const uint32_t base = stateWords->directionChangeBase == 3 ? 3 : 0;
    Fade fade = LoadFade();
    if (Entering(11))
    {
        Restart(impact);
        fade.start = 0.0f;
        fade.duration = kFadeSeconds;
    }
    if (base == 0)
        Loop(0);
    else
        ScrubSteering();
    bool finished;
    const float t = PlayOnce(impact, &finished);
    const float w = ClipTimedFade(fade, t);
    Sample(base, 1.0f);
    // In this state fadeElapsed is not a time but the weight of clip 6, saved by
    // DirectionChangeExit at the moment of impact. Clip 6 is not advanced here, so its pose and
    // weight both stand still under the impact.
    Sample(6, stateWords->fadeElapsed);
    Sample(impact, w);
    // Storing elapsed here would overwrite the saved weight of clip 6.
    StoreFade(fade, false);
    ImpactTransitions(t, finished);
}

void DriverAnimationController::ImpactFromSteering()
{
    const uint32_t impact = ImpactSlot();
    Fade fade = LoadFade();
    if (Entering(12))
    {
        Restart(impact);
        fade.start = 0.0f;
        fade.duration = kFadeSeconds;
    }
    bool finished;
    const float t = PlayOnce(impact, &finished);
    const float w = ClipTimedFade(fade, t);
    // Clip 3 is not scrubbed here, so the steering pose holds still while the impact fades in over
    // it.
    Sample(3, 1.0f);
    Sample(impact, w);
    StoreFade(fade, false);
    ImpactTransitions(t, finished);
}

void DriverAnimationController::ImpactWhileLookingBack()
{
    const uint32_t k = stateWords->lookBackImpactSlot;
    const uint32_t l = stateWords->lookBackLoopSlot;
    Fade fade = LoadFade();
    if (Entering(13))
    {
        Restart(k);
        fade.start = 0.0f;
        fade.duration = kFadeSeconds;
    }
    bool finished;
    const float t = PlayOnce(k, &finished);
    const float w = ClipTimedFade(fade, t);
    // The look-back loop keeps running under the impact, which blends over a moving pose.
    Loop(l);
    Sample(l, 1.0f);
    Sample(k, w);
    StoreFade(fade, false);
    if (finished)
        Go(9);
}

void DriverAnimationController::ImpactToSteering()
{
    Fade fade = LoadFade();
    if (Entering(14))
        fade = ResetFade();
    ScrubSteering();
    bool done;
    const float w = FadeStep(fade, dt, &done);
    // The impact clip is sampled but no longer advanced, so its last pose stays underneath while
    // steering fades in.
    Sample(ImpactSlot(), 1.0f);
    Sample(3, w);
    StoreFade(fade, true);
    if (done)
        Go(5);
}

void DriverAnimationController::DirectionChange(uint32_t own, uint32_t base)
{
    Fade fade = LoadFade();
    if (Entering(own))
    {
        Restart(6);
        fade = ResetFade();
        // States 19 and 11 are not told their base and read it from here.
        stateWords->directionChangeBase = base;
    }
    if (base == 3)
        ScrubSteering();
    bool done;
    const float w = FadeStep(fade, dt, &done);
    if (base == 0)
        Loop(0);
    // Clip 6 keeps its time when state 19 takes over, so the exit continues the same playback.
    Loop(6);
    Sample(base, 1.0f);
    Sample(6, w);
    StoreFade(fade, true);
    if (done)
        Go(19);
}

void DriverAnimationController::DirectionChangeOverFade(uint32_t own, uint32_t base)
{
    Fade fade = LoadFade();
    if (Entering(own))
    {
        Restart(6);
        // Clears only the main fade; the interrupted one is safe in the second set of words filled
        // by state 2 or 6.
        fade = ResetFade();
        stateWords->directionChangeBase = base;
    }
    ScrubSteering();
    Loop(0);
    Loop(6);
    Fade second = {stateWords->secondFadeStart, stateWords->secondFadeDuration,
                   stateWords->secondFadeElapsed};
    // Its end is ignored on purpose: the clamp keeps the weight at its final value, and state 19
    // follows when the main fade is done.
    const float w2 = FadeStep(second, dt, nullptr);
    bool done;
    const float w = FadeStep(fade, dt, &done);
    // The unfinished fade keeps going as the middle record: into idle (17) or into steering (18).
    Sample(base == 0 ? 3 : 0, 1.0f);
    Sample(base == 0 ? 0 : 3, w2);
    Sample(6, w);
    // Written back so that the next frame continues the second fade instead of repeating this
    // step.
    stateWords->secondFadeStart = second.start;
    stateWords->secondFadeDuration = second.duration;
    stateWords->secondFadeElapsed = second.elapsed;
    StoreFade(fade, true);
    if (done)
        Go(19);
}

void DriverAnimationController::DirectionChangeExit()
{
    const uint32_t base = stateWords->directionChangeBase == 3 ? 3 : 0;
    Fade fade = LoadFade();
    if (Entering(19))
    {
        // The fade out covers the last kFadeSeconds of clip 6, measured on the clip's own time.
        fade.start = Slot(6).end - kFadeSeconds;
        fade.duration = Slot(6).end;
    }
    bool finished;
    const float t = PlayOnce(6, &finished);
    if (base == 0)
        Loop(0);
    else
        ScrubSteering();
    // Limited on both sides, so the weight is exactly 1 until the fade begins and stops changing
    // once the clip ends.
    const float clamped = t < fade.start ? fade.start : (t > fade.duration ? fade.duration : t);
    const float g = 1.0f - (clamped - fade.start) * kFadeScale;
    Sample(base, 1.0f);
    Sample(6, g);
    StoreFade(fade, false);
    // Tested before finished, so an impact on the clip's last frame is still taken.
    if (TakeImpact())
    {
        // Overwrites the fade time with the current weight, for state 11 to hold clip 6 at this
        // strength.
        stateWords->fadeElapsed = g;
        Go(11);
    }
    else if (finished)
        Go(base == 0 ? 1 : 5);
}

void DriverAnimationController::AltDirectionChange(uint32_t own, bool fromSteering)
{
    if (Entering(own))
        Restart(16);
    if (fromSteering)
        ScrubSteering();
    bool finished;
    PlayOnce(16, &finished);
    if (!fromSteering)
        Loop(0);
    Sample(fromSteering ? 3 : 0, 1.0f);
    // Queued as a relative sample at full weight, so this change has no fade and stores none.
    Sample(16, 1.0f, EAnimationNodeType::SampleRelative);
    if (finished)
        Go(fromSteering ? 5 : 1);
}

void DriverAnimationController::HeldFromIdleOrSteering(uint32_t own, uint32_t held, bool fromSteering)
{
    Fade fade = LoadFade();
    if (Entering(own))
    {
        Restart(held);
        fade.start = 0.0f;
        fade.duration = kFadeSeconds;
    }
    // Whichever base is used keeps moving under the held clip: scrubbed for steering, looped for
    // idle.
    if (fromSteering)
        ScrubSteering();
    // The held clip's time before this frame's step: it fades in again after each wrap.
    const float w = ClipTimedFade(fade, Slot(held).time);
    if (!fromSteering)
        Loop(0);
    Loop(held);
    Sample(fromSteering ? 3 : 0, 1.0f);
    Sample(held, w);
    StoreFade(fade, false);
    // Releasing the hold leads to state 3 or 4, and both fade into idle even when the hold began
    // from steering.
    const uint8_t hold = held == 18 ? input.holdB : input.holdA;
    if (hold == 0)
        Go(held == 18 ? 3 : 4);
}

void DriverAnimationController::HeldFromImpact(uint32_t own, uint32_t held)
{
    Fade fade = LoadFade();
    if (Entering(own))
    {
        Restart(held);
        fade = ResetFade();
    }
    const uint32_t impact = ImpactSlot();
    // The impact may be only 30% through when this state begins, so it plays on underneath and
    // then rests at its end.
    PlayOnce(impact);
    bool done;
    // Counts its own elapsed time instead of the held clip's, so a wrap of that clip does not
    // start the fade again.
    const float w = FadeStep(fade, dt, &done);
    Loop(held);
    Sample(impact, 1.0f);
    Sample(held, w);
    StoreFade(fade, true);
    const uint8_t hold = held == 18 ? input.holdB : input.holdA;
    if (hold == 0)
        Go(held == 18 ? 3 : 4);
}

void DriverAnimationController::Bust()
{
    Fade fade = LoadFade();
    if (Entering(28))
    {
        Restart(19);
        fade = ResetFade();
    }
    bool done;
    const float w = FadeStep(fade, dt, &done);
    // Clip 0 is not restarted on entry, so idle goes on from where state 1 left it.
    Loop(0);
    // Played once, then rests at its end for as long as the bust lasts.
    PlayOnce(19);
    Sample(0, 1.0f);
    Sample(19, w);
    StoreFade(fade, true);
    // Only the input ends this state, not the fade or the clip, and idle follows without a fade
    // out.
    if (input.bustInProgress == 0)
        Go(1);
}
