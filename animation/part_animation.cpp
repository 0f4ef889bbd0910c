/*
 * Drives three kinds of part animation as state machines advanced once per call. Each Run hands
 * its Step to Dispatch, which bundles the arguments into a context; Step switches on the stored
 * state, moves and samples cursors through Steps, then picks the next state and posts sounds. A
 * newly set state therefore first moves its cursors on the following call. Progress lasts between
 * calls only in the cursors and the PartAnimationState.
 */
#include "animation/part_animation.h"

#include <cmath>

#include "app/modules/module_command_buffer.h"
#include "app/modules/module_directory.h"

// The staged machine compares strictly in both directions, so a speed of exactly 140 neither
// starts state 1 from state 0 nor sends state 2 back to 3.
const KoMathVPU::Vector4 PartAnimationSpeedTrigger = {125.0f, 125.0f, 125.0f, 125.0f};
const KoMathVPU::Vector4 PartAnimationSpeedRaise = {140.0f, 140.0f, 140.0f, 140.0f};
const KoMathVPU::Vector4 PartAnimationSpeedHigh = {200.0f, 200.0f, 200.0f, 200.0f};

namespace PartAnimation
{
// The smaller of the two. On a tie the difference is +0 and b itself is returned, so callers can
// test for the limit with ==.
float ClampedAt(float a, float b)
{
    return std::signbit(a - b) ? a : b;
}

// Sends the low half of the entry, then the high half: 0x0000000200000001 goes out as 1 and 2.
// When nothing can be posted, the state change that asked for the sound still goes ahead.
void PlaySound(const PartAnimationContext* context, const uint64_t* entry)
{
    if (context->postSounds == 0)
        return;
    ModuleCommandBuffer* inbox = GetModuleDirectory().GetInbox(InboxSlot::RaceCar);
    if (inbox == nullptr)
        return;
    const RaceCarCommands::StartPositionalSoundCommand command{
        {kPlayPartSound, 0}, uint32_t(*entry), uint32_t(*entry >> 32)};
    inbox->PostCopy(&command, sizeof command); // a full inbox drops the sound
}

// Does not consult postSounds, so a stop goes out even while starts are held back.
void StopSound(const PartAnimationContext*)
{
    ModuleCommandBuffer* inbox = GetModuleDirectory().GetInbox(InboxSlot::RaceCar);
    if (inbox == nullptr)
        return;
    const RaceCarCommands::StopPositionalSoundCommand command{kStopPartSound, nullptr};
    inbox->PostCopy16(&command);
}
} // namespace PartAnimation

namespace
{
using PartAnimation::ClampedAt;

enum class Sampler
{
    A,
    B
};

struct Steps
{
    const PartAnimationContext* c;
    Sampler sampler;

    AnimationCursor& Cursor(uint32_t k) const { return c->cursors[k]; }
    void Set(uint32_t state) const { c->state->state = state; }

    // True when the cursor has reached its end.
    bool Forward(uint32_t k) const
    {
        AnimationCursor& cursor = Cursor(k);
        // Landing exactly on end makes the test below exact: time 0.9, dt 0.2 and end 1.0 give 1.0
        // and true, and later calls hold the cursor there.
        const float t = ClampedAt(cursor.time + c->dt, cursor.end);
        cursor.SetTime(t);
        return t == cursor.end;
    }
    // True when the cursor has reached its start.
    bool Backward(uint32_t k) const
    {
        AnimationCursor& cursor = Cursor(k);
        float t = cursor.time - c->dt;
        if (std::signbit(t - cursor.start))
            t = cursor.start;
        cursor.SetTime(t);
        return t == cursor.start;
    }
    void Rest(uint32_t k) const { Cursor(k).SetTime(0.0f); }
    void HoldAtEnd(uint32_t k) const { Cursor(k).SetTime(Cursor(k).end); }
    void Manual(uint32_t k, float position) const { Cursor(k).SetTime(Cursor(k).end * position); }

    void Sample(uint32_t k, float weight, Sampler which) const
    {
        const KoMathVPU::Vector4 w = {weight, weight, weight, weight};
        if (which == Sampler::A)
            SampleQuantisedChannelsA(c->pose, &Cursor(k), &w, 0);
        else
            SampleQuantisedChannelsB(c->pose, &Cursor(k), &w, 0);
    }
    void Sample(uint32_t k, float weight = 1.0f) const { Sample(k, weight, sampler); }
    // The incoming cursor's time within the fade, 0 to 0.25.
    float Fade(uint32_t incoming) const { return ClampedAt(Cursor(incoming).time, kPartCrossFadeSeconds); }

    void Fwd(uint32_t i) const { PartAnimation::PlaySound(c, &c->forwardSounds[i]); }
    void Rev(uint32_t i) const { PartAnimation::PlaySound(c, &c->reverseSounds[i]); }
    void Stop() const { PartAnimation::StopSound(c); }
};

bool NearZero(float x)
{
    return std::fabs(x) <= kPartManualRestEpsilon;
}

// The dispatcher frame shared by the three kinds: fill the context, run the current state's
// step, then record the state found as the state at the start of the frame.
template <class Input>
void Dispatch(void (*step)(const PartAnimationContext*), SkeletonPose* pose, AnimationCursor* cursors,
              const uint64_t* forwardSounds, const uint64_t* reverseSounds, uint32_t word, float dt,
              const Input* input, PartAnimationState* state)
{
    // The braces fill the context by position, so their order must follow its field order. It
    // lives on this stack frame, so a step must not keep the pointer.
    const PartAnimationContext context{forwardSounds, reverseSounds, word, input->postSounds, pose, cursors,
                                       input,         state,         dt};
    const uint32_t found = state->state;
    step(&context);
    state->stateAtFrameStart = found;
}
} // namespace

void StagedPartAnimation::Run(SkeletonPose* pose, AnimationCursor* cursors, const uint64_t* forwardSounds,
                              const uint64_t* reverseSounds, uint32_t word, float dt,
                              const StagedPartInput* input, PartAnimationState* state)
{
    Dispatch(&Step, pose, cursors, forwardSounds, reverseSounds, word, dt, input, state);
}

// States 0 to 3 use cursor 0 and 6 to 8 use cursor 4, both following speed; 4 and 5 use cursor 1;
// 9 and 10 pair cursor 2 with 0, and 11 and 12 pair 3 with 4. The order of the tests is their
// priority: in state 1 the trigger wins over a falling speed, and that over reaching the end.
void StagedPartAnimation::Step(const PartAnimationContext* context)
{
    const Steps s{context, Sampler::A};
    // The cast must name the input type that the matching Run passed to Dispatch.
    const StagedPartInput& in = *static_cast<const StagedPartInput*>(context->input);
    const float speed = in.speed.x;
    const float g = in.trigger;
    const float raise = PartAnimationSpeedRaise.x;
    const float high = PartAnimationSpeedHigh.x;

    switch (context->state->state)
    {
    case 0:
        s.Rest(0);
        s.Sample(0);
        // Manual input can take over only from this state. At speed 130 a positive trigger leads
        // to state 4; above 140 state 1 comes first and deals with the trigger itself.
        if (in.manualA > 0.0f || in.manualB > 0.0f)
            s.Set(13);
        else if (speed > raise)
            s.Set(1), s.Fwd(0);
        else if (speed > PartAnimationSpeedTrigger.x && g > 0.0f)
            s.Set(4), s.Fwd(1);
        break;
    case 1:
    {
        const bool atEnd = s.Forward(0);
        s.Sample(0);
        if (g > 0.0f)
            s.Set(9), s.Fwd(2);
        else if (raise > speed)
            s.Set(3), s.Rev(0);
        else if (atEnd)
            s.Set(2), s.Stop();
        break;
    }
    case 2:
        s.Forward(0);
        s.Sample(0);
        if (g > 0.0f)
            s.Set(9), s.Fwd(2);
        else if (raise > speed)
            s.Set(3), s.Rev(0);
        else if (speed > high)
            s.Set(6), s.Fwd(4);
        break;
    case 3:
    {
        const bool atStart = s.Backward(0);
        s.Sample(0);
        if (atStart)
            s.Set(0), s.Stop();
        break;
    }
    case 4:
        // Speed is not read here. The state lasts until the trigger is exactly 0, then state 5
        // runs back from the time reached.
        s.Forward(1);
        s.Sample(1);
        if (g == 0.0f)
            s.Set(5), s.Rev(1);
        break;
    case 5:
    {
        const bool atStart = s.Backward(1);
        s.Sample(1);
        if (atStart)
            s.Set(0), s.Stop();
        break;
    }
    case 6:
    {
        const bool atEnd = s.Forward(4);
        s.Sample(4);
        if (g > 0.0f)
            s.Set(11), s.Fwd(3);
        else if (high > speed)
            s.Set(8), s.Fwd(4);
        else if (atEnd)
            s.Set(7), s.Stop();
        break;
    }
    case 7:
        s.Sample(4);
        if (g > 0.0f)
            s.Set(11), s.Fwd(3);
        else if (high > speed)
            s.Set(8), s.Fwd(4);
        break;
    case 8:
    {
        const bool atStart = s.Backward(4);
        s.Sample(4);
        if (atStart)
            s.Set(2), s.Stop();
        else if (speed > high)
            s.Set(6), s.Fwd(4);
        break;
    }
    case 9:
    {
        const bool atEnd = s.Forward(2);
        s.Forward(0);
        // The time of cursor 2 doubles as the fade clock: at 0 cursor 0 has weight 1, and past the
        // fade length its weight no longer changes.
        const float f = s.Fade(2);
        s.Sample(2);
        s.Sample(0, 1.0f - f * kPartFadeScale);
        // A held trigger keeps this state. After release, a speed above 140 turns back at once
        // through 10; otherwise cursor 2 finishes before cursor 1 takes over.
        if (g != 0.0f)
            break;
        if (speed > raise)
            s.Set(10), s.Fwd(2);
        else if (atEnd)
        {
            // State 5 plays cursor 1 backward, so it must begin at its end.
            s.Set(5);
            s.HoldAtEnd(1);
            s.Rest(2);
            s.Rest(0);
            s.Rev(1);
        }
        break;
    }
    case 10:
    {
        s.Backward(2);
        s.Forward(0);
        // Cursor 2 runs back from wherever it stood, but its weight changes only inside the fade
        // length: from time 1.0 down to 0.25 it is constant, then it goes to 0, which ends the
        // state.
        const float f = s.Fade(2);
        s.Sample(0);
        s.Sample(2, f * kPartFadeScale);
        if (f == 0.0f)
            s.Set(2);
        break;
    }
    case 11:
    {
        const bool atEnd = s.Forward(3);
        s.Forward(4);
        const float f = s.Fade(3);
        s.Sample(3);
        s.Sample(4, 1.0f - f * kPartFadeScale);
        if (g != 0.0f)
            break;
        // After release, a speed above 200 leaves at once. At 180 cursor 3 must finish first, then
        // state 10 starts from the end of cursor 2; at 140 or less it also finishes, and state 5
        // starts from the end of cursor 1.
        if (speed > high)
            s.Set(12), s.Rev(3);
        else if (speed > raise)
        {
            if (atEnd)
            {
                s.Set(10);
                s.HoldAtEnd(2);
                s.Rest(3);
                s.Rest(4);
                s.Fwd(2);
            }
        }
        else if (atEnd)
        {
            s.Set(5);
            s.HoldAtEnd(1);
            s.Rest(3);
            s.Rest(4);
            s.Rev(1);
        }
        break;
    }
    case 12:
    {
        s.Backward(3);
        s.Forward(4);
        const float f = s.Fade(3);
        s.Sample(4);
        s.Sample(3, f * kPartFadeScale);
        if (f == 0.0f)
            s.Set(7);
        break;
    }
    case 13:
        // The two cursors are placed directly from the controls and name their samplers,
        // overriding the default of this Step. Both controls must be near zero to leave.
        s.Manual(0, in.manualA);
        s.Manual(2, in.manualB);
        s.Sample(0, 1.0f, Sampler::A);
        s.Sample(2, 1.0f, Sampler::B);
        if (NearZero(in.manualA) && NearZero(in.manualB))
            s.Set(0);
        break;
    default:
        break;
    }
}

void TimedPartAnimation::Run(SkeletonPose* pose, AnimationCursor* cursors, const uint64_t* forwardSounds,
                             const uint64_t* reverseSounds, uint32_t word, float dt,
                             const TimedPartInput* input, PartAnimationState* state)
{
    Dispatch(&Step, pose, cursors, forwardSounds, reverseSounds, word, dt, input, state);
}

// Plays cursor 0 forward on request, holds it and brings it back after a delay. forwardRequest is
// read only in state 0 and returnRequest only in state 2, so a request made during a movement
// counts only if it is still set on arrival.
void TimedPartAnimation::Step(const PartAnimationContext* context)
{
    const Steps s{context, Sampler::B};
    const TimedPartInput& in = *static_cast<const TimedPartInput*>(context->input);
    PartAnimationState& state = *context->state;

    switch (state.state)
    {
    case 0:
        s.Rest(0);
        s.Sample(0);
        if (in.manual > 0.0f)
            s.Set(5);
        else if (in.forwardRequest != 0)
            s.Fwd(0), s.Set(1);
        break;
    case 1:
    {
        const bool atEnd = s.Forward(0);
        s.Sample(0);
        if (atEnd)
            s.Set(2);
        break;
    }
    case 2:
        s.HoldAtEnd(0);
        s.Sample(0);
        if (in.returnRequest != 0)
        {
            state.countdown = in.returnDelay;
            s.Set(4);
        }
        break;
    case 3:
    {
        const bool atStart = s.Backward(0);
        s.Sample(0);
        if (atStart)
            s.Set(0);
        break;
    }
    case 4:
    {
        // Clamped to exactly 0 so the test below fires on an overshoot: a delay of 0.5 with dt 0.2
        // leaves 0.3, 0.1, then 0, and the third call moves to state 3.
        float countdown = state.countdown - context->dt;
        if (std::signbit(countdown))
            countdown = 0.0f;
        s.HoldAtEnd(0);
        s.Sample(0);
        if (countdown == 0.0f)
            s.Rev(0), s.Set(3);
        state.countdown = countdown;
        break;
    }
    case 5:
        s.Manual(0, in.manual);
        s.Sample(0);
        if (NearZero(in.manual))
            s.Set(0);
        break;
    default:
        break;
    }
}

void ToggledPartAnimation::Run(SkeletonPose* pose, AnimationCursor* cursors, const uint64_t* forwardSounds,
                               const uint64_t* reverseSounds, uint32_t word, float dt,
                               const ToggledPartInput* input, PartAnimationState* state)
{
    Dispatch(&Step, pose, cursors, forwardSounds, reverseSounds, word, dt, input, state);
}

// Follows speed with two limits from the input: with raiseThreshold 60 and lowerThreshold 50, a
// speed of 55 changes neither state 1 nor state 2. State 1 both plays and holds cursor 0, since
// Forward stays at the end once there.
void ToggledPartAnimation::Step(const PartAnimationContext* context)
{
    const Steps s{context, Sampler::B};
    const ToggledPartInput& in = *static_cast<const ToggledPartInput*>(context->input);
    const float speed = in.speed.x;

    switch (context->state->state)
    {
    case 0:
        s.Rest(0);
        s.Sample(0);
        if (in.manual > 0.0f)
            s.Set(3);
        else if (speed > in.raiseThreshold.x)
            s.Fwd(0), s.Set(1);
        break;
    case 1:
        s.Forward(0);
        s.Sample(0);
        if (in.lowerThreshold.x > speed)
            s.Rev(0), s.Set(2);
        break;
    case 2:
        // Runs back from the time reached, so a change of direction partway does not jump.
        s.Backward(0);
        s.Sample(0);
        if (speed > in.raiseThreshold.x)
            s.Fwd(0), s.Set(1);
        break;
    case 3:
        s.Manual(0, in.manual);
        s.Sample(0);
        if (NearZero(in.manual))
            s.Set(0);
        break;
    default:
        break;
    }
}
