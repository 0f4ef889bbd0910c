/*
 * Moves the clip cursors of car parts through four numbered state machines and samples them into
 * the part's pose. Update fills its animator type's shared binding, runs the handler indexed by
 * the state number, then records that number as the previous state. Handlers sample before they
 * choose a next state, so a call's pose belongs to the state it began in. Progress between calls
 * lives in the cursors and the caller's state record, since the binding is refilled each time.
 * Three animators share one dispatcher and post sounds to the race-car inbox; the toggled one has
 * its own smaller, silent path.
 */
#include "animation/character/part_animators.h"

#include <cmath>
#include <iterator>

#include "app/modules/module_command_buffer.h"
#include "app/modules/module_directory.h"

// Raise and High are compared strictly in both directions, so a speed of exactly 140 neither
// starts the raise nor lowers a raised wing.
const KoMathVPU::Vector4 PartAnimationSpeedRaise = {140.0f, 140.0f, 140.0f, 140.0f};
// Gates only the start of the low-speed air brake; once that is out, the wing stays in it until
// the brake is released, whatever the speed.
const KoMathVPU::Vector4 PartAnimationSpeedTrigger = {125.0f, 125.0f, 125.0f, 125.0f};
const KoMathVPU::Vector4 PartAnimationSpeedHigh = {200.0f, 200.0f, 200.0f, 200.0f};

namespace PartAnimation
{
// When a equals or exceeds b the result is b itself, not a value near it, which lets callers test
// for the limit with ==.
float ClampedAt(float a, float b)
{
    return std::signbit(a - b) ? a : b;
}
} // namespace PartAnimation

void PostPartSound(const PartAnimatorBinding* binding, const uint64_t* entry)
{
    if (binding->isLocalCar == 0)
        return;
    ModuleCommandBuffer* inbox = GetModuleDirectory().GetInbox(InboxSlot::RaceCar);
    if (inbox == nullptr)
        return;
    // The low half of the entry goes first, then the high half: 0x0000000200000001 is sent as 1
    // and 2.
    const RaceCarCommands::StartPositionalSoundCommand command{
        {kPartSoundCommand, nullptr}, uint32_t(*entry), uint32_t(*entry >> 32)};
    inbox->PostCopy(&command, sizeof command); // a full inbox drops the sound
}

void PostPartSoundStop(const PartAnimatorBinding*)
{
    ModuleCommandBuffer* inbox = GetModuleDirectory().GetInbox(InboxSlot::RaceCar);
    if (inbox == nullptr)
        return;
    // Carries no sound id, unlike the start command.
    const RaceCarCommands::StopPositionalSoundCommand command{kPartSoundStopCommand, nullptr};
    inbox->PostCopy16(&command);
}

namespace
{
using PartAnimation::ClampedAt;

enum class Sampler
{
    Absolute,
    Relative
};

// The cursor moves and samples of one call, on cursor k of the bound array.
struct Moves
{
    const PoseTarget* pose;
    AnimationCursor* cursors;
    float dt;

    AnimationCursor& Cursor(uint32_t k) const { return cursors[k]; }
    // True when the cursor has reached its end exactly.
    bool Forward(uint32_t k) const
    {
        // With time 0.9, dt 0.2 and end 1.0 the sum 1.1 is clamped to 1.0 and the call returns
        // true. A cursor already at its end stays there and returns true again, so states can keep
        // calling this to hold the final pose.
        AnimationCursor& c = Cursor(k);
        const float t = ClampedAt(c.time + dt, c.end);
        c.SetTime(t);
        return t == c.end;
    }
    // True when the cursor has reached its start exactly.
    bool Backward(uint32_t k) const
    {
        // Stops at the cursor's own start, while Rest writes 0 and Direct scales from 0.
        AnimationCursor& c = Cursor(k);
        float t = c.time - dt;
        if (std::signbit(t - c.start))
            t = c.start;
        c.SetTime(t);
        return t == c.start;
    }
    void Rest(uint32_t k) const { Cursor(k).SetTime(0.0f); }
    void Hold(uint32_t k) const { Cursor(k).SetTime(Cursor(k).end); }
    void Direct(uint32_t k, float fraction) const { Cursor(k).SetTime(Cursor(k).end * fraction); }
    void Sample(uint32_t k, Sampler which, float weight = 1.0f) const
    {
        // One weight is spread over all four lanes because the samplers take it as a vector.
        const KoMathVPU::Vector4 w = {weight, weight, weight, weight};
        if (which == Sampler::Absolute)
            SampleQuantisedChannelsA(*pose, &Cursor(k), &w, 0);
        else
            SampleQuantisedChannelsB(*pose, &Cursor(k), &w, 0);
    }
    // The incoming cursor's time within the cross-fade, 0 to 0.25.
    float Fade(uint32_t incoming) const { return ClampedAt(Cursor(incoming).time, kPartCrossFadeSeconds); }
};

// Handlers enter direct control on a fraction above 0 but leave it through this tolerance, so a
// tiny residue such as 1e-8 still counts as let go.
bool Released(float fraction)
{
    return std::fabs(fraction) <= kPartDirectReleaseEpsilon;
}

// The three animators with sounds: the binding's view of one call.
template <class Parameters> struct Call
{
    const PartAnimatorBinding& b;
    Moves m;
    const Parameters& in;

    explicit Call(const PartAnimatorBinding& binding)
        : b(binding), m{binding.pose, binding.cursors, binding.dt},
          in(*static_cast<const Parameters*>(binding.parameters))
    {
    }
    // Only the record changes; the running handler carries on, and the new state's handler first
    // runs on the next call.
    void Go(uint32_t state) const { b.state->state = state; }
    void A(uint32_t k) const { PostPartSound(&b, &b.soundListA[k]); }
    void B(uint32_t k) const { PostPartSound(&b, &b.soundListB[k]); }
    void Stop() const { PostPartSoundStop(&b); }
};

template <class Parameters> using Handler = void (*)(const Call<Parameters>&);

// Bind, run the current state's handler, record the state the call began in.
template <class Parameters, size_t N>
void Dispatch(PartAnimatorBinding& binding, const Handler<Parameters> (&handlers)[N], const PoseTarget* pose,
              AnimationCursor* cursors, const uint64_t* listA, const uint64_t* listB, uint32_t spare,
              float dt, const Parameters* parameters, PartAnimState* state)
{
    // The binding must be complete before a Call is built from it, because Call copies the pose,
    // cursors and dt and casts the untyped parameter pointer back. The shared Parameters type
    // keeps that cast in step with the handler table.
    binding.SetSounds(listA, listB, spare, parameters->isLocalCar);
    binding.pose = pose;
    binding.cursors = cursors;
    binding.parameters = parameters;
    binding.state = state;
    binding.dt = dt;
    // Read before the handler runs, since Go overwrites state->state. After a change from 0 to 1
    // the record holds state 1 and previous 0.
    const uint32_t began = state->state;
    // A state outside the machine has no handler and stays.
    if (began < N)
        handlers[began](Call<Parameters>(binding));
    state->previous = began;
}

// --- Timed door --------------------------------------------------------------------------------
using DoorCall = Call<TimedDoorParameters>;
constexpr Sampler kDoorSampler = Sampler::Relative;

// Direct control wins over an open request made in the same call, and then no opening sound is
// posted.
void DoorClosed(const DoorCall& c)
{
    c.m.Rest(0);
    c.m.Sample(0, kDoorSampler);
    if (c.in.directFraction > 0.0f)
        c.Go(5);
    else if (c.in.openRequest != 0)
        c.A(0), c.Go(1);
}

// Requests and the direct fraction are not read while the door moves; a close request has to be
// still set once state 2 runs.
void DoorOpening(const DoorCall& c)
{
    const bool atEnd = c.m.Forward(0);
    c.m.Sample(0, kDoorSampler);
    if (atEnd)
        c.Go(2);
}

void DoorOpen(const DoorCall& c)
{
    c.m.Hold(0);
    c.m.Sample(0, kDoorSampler);
    if (c.in.closeRequest != 0)
    {
        // Loaded once, on leaving the open state, so later changes to closeDelay do not affect a
        // wait already running.
        c.b.state->timer = c.in.closeDelay;
        c.Go(4);
    }
}

// An open request cannot reverse the movement; it is next read in state 0, after the door has
// fully closed.
void DoorClosing(const DoorCall& c)
{
    const bool atStart = c.m.Backward(0);
    c.m.Sample(0, kDoorSampler);
    if (atStart)
        c.Go(0);
}

void DoorWaiting(const DoorCall& c)
{
    float timer = c.b.state->timer - c.m.dt;
    // Clamping to exactly 0 makes the equality test below reliable. A delay of 0.05 with dt 0.02
    // leaves 0.03, then 0.01, then 0 on the third call, which starts the closing. A delay of 0
    // ends on the first waiting call.
    if (std::signbit(timer))
        timer = 0.0f;
    c.b.state->timer = timer;
    c.m.Hold(0);
    c.m.Sample(0, kDoorSampler);
    if (timer == 0.0f)
        c.B(0), c.Go(3);
}

// The fraction is applied before the release test, so the last direct call already poses the door
// at, or within the tolerance of, the clip time 0 that state 0 uses.
void DoorDirect(const DoorCall& c)
{
    c.m.Direct(0, c.in.directFraction);
    c.m.Sample(0, kDoorSampler);
    if (Released(c.in.directFraction))
        c.Go(0);
}

// The position in this table is the state number used by Go and kept in the caller's record, so
// reordering entries changes what every Go(n) means.
constexpr Handler<TimedDoorParameters> kDoorStates[] = {&DoorClosed,  &DoorOpening, &DoorOpen,
                                                        &DoorClosing, &DoorWaiting, &DoorDirect};

// --- Speed deploy ------------------------------------------------------------------------------
using DeployCall = Call<SpeedDeployParameters>;
constexpr Sampler kDeploySampler = Sampler::Relative;

void DeployRetracted(const DeployCall& c)
{
    c.m.Rest(0);
    c.m.Sample(0, kDeploySampler);
    if (c.in.directFraction > 0.0f)
        c.Go(3);
    else if (c.in.speed.x > c.in.openSpeed.x)
        c.A(0), c.Go(1);
}

// Also serves as the deployed state: Forward's result is ignored and the cursor waits at its end.
// The two thresholds give hysteresis: with openSpeed 60 and closeSpeed 40, a part deployed at 61
// stays out at 50 and retracts at 39.
void DeployDeploying(const DeployCall& c)
{
    c.m.Forward(0);
    c.m.Sample(0, kDeploySampler);
    if (c.in.closeSpeed.x > c.in.speed.x)
        c.B(0), c.Go(2);
}

// Rests at the clip start until the speed rises again; it never returns to state 0 itself.
void DeployRetracting(const DeployCall& c)
{
    // A new deploy continues from wherever the cursor has got to, so a reversal midway does not
    // jump.
    c.m.Backward(0);
    c.m.Sample(0, kDeploySampler);
    if (c.in.speed.x > c.in.openSpeed.x)
        c.A(0), c.Go(1);
}

void DeployDirect(const DeployCall& c)
{
    c.m.Direct(0, c.in.directFraction);
    c.m.Sample(0, kDeploySampler);
    if (Released(c.in.directFraction))
        c.Go(0);
}

constexpr Handler<SpeedDeployParameters> kDeployStates[] = {&DeployRetracted, &DeployDeploying,
                                                            &DeployRetracting, &DeployDirect};

// --- Active wing -------------------------------------------------------------------------------
using WingCall = Call<ActiveWingParameters>;
constexpr Sampler kWing = Sampler::Absolute;
constexpr uint32_t C0 = 0, C1 = 1, C2 = 2, C3 = 3, C4 = 4;

float Speed(const WingCall& c)
{
    return c.in.speed.x;
}
float Raise()
{
    return PartAnimationSpeedRaise.x;
}
float High()
{
    return PartAnimationSpeedHigh.x;
}

// The order of tests matters. At 130 with the brake held, the raise test fails and the low-speed
// brake starts. At 150 with the brake held the raise starts first, and state 1 turns to state 9 on
// the next call.
void WingDown(const WingCall& c)
{
    c.m.Rest(C0);
    c.m.Sample(C0, kWing);
    if (c.in.directFractionA > 0.0f || c.in.directFractionB > 0.0f)
        c.Go(13);
    else if (Speed(c) > Raise())
        c.A(0), c.Go(1);
    else if (Speed(c) > PartAnimationSpeedTrigger.x && c.in.heldBrake > 0.0f)
        c.A(1), c.Go(4);
}

// Braking is tested first, then loss of speed, then the end of the clip, so the stop is posted
// only when the raise finishes undisturbed.
void WingRaising(const WingCall& c)
{
    const bool atEnd = c.m.Forward(C0);
    c.m.Sample(C0, kWing);
    if (c.in.heldBrake > 0.0f)
        c.A(2), c.Go(9);
    else if (Raise() > Speed(c))
        c.B(0), c.Go(3);
    else if (atEnd)
        c.Go(2), c.Stop();
}

void WingRaised(const WingCall& c)
{
    // Still moves forward because a brake can interrupt the raise, and state 10 returns here
    // without checking that C0 has reached its end.
    c.m.Forward(C0);
    c.m.Sample(C0, kWing);
    if (c.in.heldBrake > 0.0f)
        c.A(2), c.Go(9);
    else if (Raise() > Speed(c))
        c.B(0), c.Go(3);
    else if (Speed(c) > High())
        c.A(4), c.Go(6);
}

// Neither speed nor brake is read on the way down; state 0 judges both afresh once C0 is back at
// its start.
void WingLowering(const WingCall& c)
{
    const bool atStart = c.m.Backward(C0);
    c.m.Sample(C0, kWing);
    if (atStart)
        c.Go(0), c.Stop();
}

void WingLowBrakeOut(const WingCall& c)
{
    c.m.Forward(C1);
    c.m.Sample(C1, kWing);
    if (c.in.heldBrake == 0.0f)
        c.B(1), c.Go(5);
}

// Also entered from states 9 and 11, which put C1 at its end first so that this state has a full
// clip to play back.
void WingLowBrakeIn(const WingCall& c)
{
    const bool atStart = c.m.Backward(C1);
    c.m.Sample(C1, kWing);
    if (atStart)
        c.Go(0), c.Stop();
}

void WingToTopSpeed(const WingCall& c)
{
    const bool atEnd = c.m.Forward(C4);
    c.m.Sample(C4, kWing);
    if (c.in.heldBrake > 0.0f)
        c.A(3), c.Go(11);
    else if (High() > Speed(c))
        c.A(4), c.Go(8);
    else if (atEnd)
        c.Go(7), c.Stop();
}

void WingTopSpeed(const WingCall& c)
{
    c.m.Sample(C4, kWing);
    if (c.in.heldBrake > 0.0f)
        c.A(3), c.Go(11);
    else if (High() > Speed(c))
        c.A(4), c.Go(8);
}

// A brake held during this move is not read here; state 2 picks it up after C4 reaches its start.
void WingFromTopSpeed(const WingCall& c)
{
    const bool atStart = c.m.Backward(C4);
    c.m.Sample(C4, kWing);
    if (atStart)
        c.Go(2), c.Stop();
    else if (Speed(c) > High())
        c.A(4), c.Go(6);
}

// C2 is sampled at full weight and C0, the clip being left, second with a falling weight. At C2
// time 0.1 C0 gets 1 - 0.1 * 4 = 0.6, and from 0.25 onwards it gets 0.
void WingBrakeFromRaised(const WingCall& c)
{
    const bool atEnd = c.m.Forward(C2);
    c.m.Forward(C0);
    const float f = c.m.Fade(C2);
    c.m.Sample(C2, kWing);
    c.m.Sample(C0, kWing, 1.0f - f * kPartFadeScale);
    if (c.in.heldBrake != 0.0f)
        return;
    // Released above 140, the wing turns back at once, even midway through C2. At 140 or below it
    // waits for C2 to finish before handing over to C1.
    if (Speed(c) > Raise())
        c.A(2), c.Go(10);
    else if (atEnd)
    {
        // State 5 plays C1 backwards, so it must begin at the end. C2 and C0 are rewound so that
        // the next brake or raise starts from time 0.
        c.m.Hold(C1);
        c.m.Rest(C2);
        c.m.Rest(C0);
        c.B(1);
        c.Go(5);
    }
}

void WingBrakeBackToRaised(const WingCall& c)
{
    c.m.Backward(C2);
    c.m.Forward(C0);
    const float f = c.m.Fade(C2);
    c.m.Sample(C0, kWing);
    c.m.Sample(C2, kWing, f * kPartFadeScale);
    if (f == 0.0f)
        c.Go(2);
}

void WingBrakeFromTopSpeed(const WingCall& c)
{
    const bool atEnd = c.m.Forward(C3);
    c.m.Forward(C4);
    const float f = c.m.Fade(C3);
    c.m.Sample(C3, kWing);
    c.m.Sample(C4, kWing, 1.0f - f * kPartFadeScale);
    if (c.in.heldBrake != 0.0f)
        return;
    // On release, 210 returns to the top-speed position at once. Otherwise C3 must finish first:
    // 130 then goes to the low-speed retraction and 170 to the raised position.
    if (Speed(c) > High())
        c.B(3), c.Go(12);
    else if (!(Speed(c) > Raise()) && atEnd)
    {
        c.m.Hold(C1);
        c.m.Rest(C3);
        c.m.Rest(C4);
        c.B(1);
        c.Go(5);
    }
    else if (atEnd)
    {
        // State 10 rewinds C2, so C2 is placed at its end although this state never played it.
        c.m.Hold(C2);
        c.m.Rest(C3);
        c.m.Rest(C4);
        c.A(2);
        c.Go(10);
    }
}

// Same fade as state 10, with C3 leaving and C4 staying, and it ends in state 7.
void WingBrakeBackToTopSpeed(const WingCall& c)
{
    c.m.Backward(C3);
    c.m.Forward(C4);
    const float f = c.m.Fade(C3);
    c.m.Sample(C4, kWing);
    c.m.Sample(C3, kWing, f * kPartFadeScale);
    if (f == 0.0f)
        c.Go(7);
}

// Each fraction drives its own clip, and both must be released before state 0 resumes. C2 goes
// through the relative sampler here, unlike in the braking states.
void WingDirect(const WingCall& c)
{
    c.m.Direct(C0, c.in.directFractionA);
    c.m.Direct(C2, c.in.directFractionB);
    c.m.Sample(C0, Sampler::Absolute);
    c.m.Sample(C2, Sampler::Relative);
    if (Released(c.in.directFractionA) && Released(c.in.directFractionB))
        c.Go(0);
}

constexpr Handler<ActiveWingParameters> kWingStates[] = {&WingDown,
                                                         &WingRaising,
                                                         &WingRaised,
                                                         &WingLowering,
                                                         &WingLowBrakeOut,
                                                         &WingLowBrakeIn,
                                                         &WingToTopSpeed,
                                                         &WingTopSpeed,
                                                         &WingFromTopSpeed,
                                                         &WingBrakeFromRaised,
                                                         &WingBrakeBackToRaised,
                                                         &WingBrakeFromTopSpeed,
                                                         &WingBrakeBackToTopSpeed,
                                                         &WingDirect};
// Guards the number of handlers, not their order, which must still match the numbers passed to Go.
static_assert(std::size(kWingStates) == 14);

// --- Toggled -----------------------------------------------------------------------------------
struct ToggledCall
{
    const ToggledPartAnimatorBinding& b;
    Moves m;
    const ToggledPartParameters& in;
    void Go(uint32_t state) const { b.state->state = state; }
};
constexpr Sampler kToggledSampler = Sampler::Relative;

// A direct fraction above 0 takes precedence over active.
void ToggledRest(const ToggledCall& c)
{
    c.m.Rest(0);
    c.m.Sample(0, kToggledSampler);
    if (c.in.directFraction > 0.0f)
        c.Go(3);
    else if (c.in.active != 0)
        c.Go(1);
}

// Holds at the clip's end while active stays set; directFraction is not read until the part is
// back in state 0.
void ToggledOut(const ToggledCall& c)
{
    c.m.Forward(0);
    c.m.Sample(0, kToggledSampler);
    if (c.in.active == 0)
        c.Go(2);
}

// Setting active again does not reverse the move, unlike the speed deploy: the part returns to its
// start first and state 0 then sends it out.
void ToggledBack(const ToggledCall& c)
{
    const bool atStart = c.m.Backward(0);
    c.m.Sample(0, kToggledSampler);
    if (atStart)
        c.Go(0);
}

void ToggledDirect(const ToggledCall& c)
{
    c.m.Direct(0, c.in.directFraction);
    c.m.Sample(0, kToggledSampler);
    if (Released(c.in.directFraction))
        c.Go(0);
}

constexpr void (*kToggledStates[])(const ToggledCall&) = {&ToggledRest, &ToggledOut, &ToggledBack,
                                                          &ToggledDirect};
} // namespace

void ToggledPartAnimator::Update(const AnimationClip* const*, uint32_t, const PoseTarget* pose,
                                 AnimationCursor* cursors, float dt, const ToggledPartParameters* parameters,
                                 PartAnimState* state)
{
    // The pointers stay in the shared binding after the return, until the next Update or an Unbind
    // or Clear.
    ToggledPartAnimatorBinding& b = Binding();
    b.pose = pose;
    b.cursor = cursors;
    b.parameters = parameters;
    b.state = state;
    b.dt = dt;
    const uint32_t began = state->state;
    // An out-of-range state moves and samples nothing, yet is still recorded as previous.
    if (began < std::size(kToggledStates))
        kToggledStates[began](ToggledCall{b, Moves{pose, cursors, dt}, *parameters});
    state->previous = began;
}

ToggledPartAnimatorBinding& ToggledPartAnimator::Binding()
{
    static ToggledPartAnimatorBinding binding;
    return binding;
}

void TimedDoorAnimator::Update(const AnimationClip* const*, uint32_t, const PoseTarget* pose,
                               AnimationCursor* cursors, const uint64_t* listA, const uint64_t* listB,
                               uint32_t spare, float dt, const TimedDoorParameters* parameters,
                               PartAnimState* state)
{
    Dispatch(Binding(), kDoorStates, pose, cursors, listA, listB, spare, dt, parameters, state);
}

// Each animator type has its own static binding, created on first use, so a door update leaves the
// wing's binding untouched.
PartAnimatorBinding& TimedDoorAnimator::Binding()
{
    static PartAnimatorBinding binding;
    return binding;
}

void SpeedDeployAnimator::Update(const AnimationClip* const*, uint32_t, const PoseTarget* pose,
                                 AnimationCursor* cursors, const uint64_t* listA, const uint64_t* listB,
                                 uint32_t spare, float dt, const SpeedDeployParameters* parameters,
                                 PartAnimState* state)
{
    Dispatch(Binding(), kDeployStates, pose, cursors, listA, listB, spare, dt, parameters, state);
}

PartAnimatorBinding& SpeedDeployAnimator::Binding()
{
    static PartAnimatorBinding binding;
    return binding;
}

void ActiveWingAnimator::Update(const AnimationClip* const*, uint32_t, const PoseTarget* pose,
                                AnimationCursor* cursors, const uint64_t* listA, const uint64_t* listB,
                                uint32_t spare, float dt, const ActiveWingParameters* parameters,
                                PartAnimState* state)
{
    Dispatch(Binding(), kWingStates, pose, cursors, listA, listB, spare, dt, parameters, state);
}

PartAnimatorBinding& ActiveWingAnimator::Binding()
{
    static PartAnimatorBinding binding;
    return binding;
}
