/*
 * Advances three overlay states of a character, 26 to 28, and queues two samples for each step: a
 * base clip at full weight and an overlay clip that fades in. Run lets Step act only in those
 * states and then records the state it found, which is how the next call recognises a newly
 * entered state. Cursors, fade values and the state live in the context's records, so the frames
 * of a fade depend on being run in order.
 */
#include "animation/character_pose_machine.h"
#include "animation/character/part_animators.h"

#include <cmath>
#include <cstring>

#include "platform/debug_output.h"

namespace
{
using PartAnimation::ClampedAt;

// Copies the bits unchanged, because the command list holds plain 32-bit words.
uint32_t FloatWord(float f)
{
    uint32_t w;
    std::memcpy(&w, &f, sizeof(w));
    return w;
}

// The two sample commands of a step. A list without room for both takes neither, and the
// shortage is reported once per run of the program.
void AppendSamples(AnimationCommandList* list, uint32_t base, uint32_t overlay, float weight)
{
    // Checked before anything is written, so the list never ends with a base sample that lacks its
    // overlay.
    if (list->Used() + 6 > AnimationCommandList::kWords)
    {
        static bool reported = false;
        if (!reported)
        {
            reported = true;
            platform::DebugOutput(
                "CharacterPoseMachine: the command list is full; overlay samples dropped\n");
        }
        return;
    }
    uint32_t* w = list->writePosition;
    w[0] = CharacterPoseMachine::kOpSample;
    w[1] = base;
    w[2] = FloatWord(1.0f);
    w[3] = CharacterPoseMachine::kOpSample;
    w[4] = overlay;
    w[5] = FloatWord(weight);
    list->writePosition = w + 6;
}

// First frame of an overlay state: the overlay starts over and the fade runs from 0.
void EnterOverlay(AnimationCursor& overlay, float& fadeStart, float& fadeEnd)
{
    overlay.Restart(0.0f);
    overlay.SetTime(0.0f);
    fadeStart = 0.0f;
    fadeEnd = CharacterPoseMachine::kCrossFadeSeconds;
}
} // namespace

float PoseStepContext::GetControl() const
{
    float control;
    std::memcpy(&control, input + 4, sizeof(control));
    return control;
}

// The state found before Step is stored, not the one Step may switch to. If 27 changes to 4, the
// record says 27, so the two differ on the next frame.
void CharacterPoseMachine::Run(PoseStepContext* context)
{
    const uint32_t found = context->machine->state;
    if (found >= 26 && found <= 28)
        Step(context);
    context->machine->stateAtFrameStart = found;
}

void CharacterPoseMachine::Step(PoseStepContext* context)
{
    PoseMachineState& m = *context->machine;
    AnimationCursor* cursors = context->cursorBank->cursors;
    const float dt = context->dt;
    const uint32_t state = m.state;
    const bool entering = m.stateAtFrameStart != state;

    const uint32_t overlayIndex = state == 28 ? 19 : 17;
    AnimationCursor& overlay = cursors[overlayIndex];
    float fadeStart = m.fadeStart;
    float fadeEnd = m.fadeEnd;
    float fadeElapsed = m.fadeElapsed;
    if (entering)
    {
        EnterOverlay(overlay, fadeStart, fadeEnd);
        fadeElapsed = 0.0f;
    }

    uint32_t baseIndex = 0;
    float weight = 0.0f;
    uint32_t successor = 0;
    uint8_t hold = 0;

    if (state == 26)
    {
        baseIndex = 3;
        AnimationCursor& base = cursors[3];
        // Maps a control of -1 to 0 and +1 to the clip's full length; with a length of 2, a
        // control of 0 gives 1.
        const float target = (context->GetControl() * 0.5f + 0.5f) * (base.end - base.start);
        float t = base.time;
        if (t > target)
            context->direction = 2;
        else if (target > t)
            context->direction = 1;
        if (context->direction == 1)
        {
            // Stops at the target instead of overshooting: from 0.5 with a step of 0.1 and a
            // target of 0.55, the time becomes 0.55 and the direction returns to 0.
            t = ClampedAt(t + dt, base.end);
            if (t > target)
                t = target, context->direction = 0;
        }
        else if (context->direction == 2)
        {
            const float back = t - dt;
            t = std::signbit(back - base.start) ? base.start : back;
            if (target > t)
                t = target, context->direction = 0;
        }
        // Taken before this frame's advance, so the first frame carries 0.
        weight = (ClampedAt(overlay.time, fadeEnd) - fadeStart) * kFadeScale;
        base.SetTime(t);
        overlay.Advance(dt);
        hold = context->GetHoldA();
        successor = 4;
    }
    else
    {
        // The remainder keeps the selected index inside the cursor bank.
        AnimationCursor& timed = state == 27 ? cursors[m.selectedCursor % CursorBank::kCursors] : overlay;
        const float t = ClampedAt(timed.time + dt, timed.end);
        // The fade advances before the weight is taken, so unlike state 26 the first frame already
        // carries dt's share.
        fadeElapsed = ClampedAt(dt + fadeElapsed, fadeEnd);
        weight = (fadeElapsed - fadeStart) * kFadeScale;
        if (state == 27)
        {
            baseIndex = m.selectedCursor % CursorBank::kCursors;
            timed.SetTime(t);
            overlay.Advance(dt);
            hold = context->GetHoldA();
            successor = 4;
        }
        else
        {
            baseIndex = 0;
            cursors[0].Advance(dt);
            overlay.SetTime(t);
            hold = context->GetHoldB();
            successor = 1;
        }
    }

    AppendSamples(context->commands, baseIndex, overlayIndex, weight);
    // The samples are already queued, so the frame that releases the hold still shows this state's
    // pose.
    if (hold == 0)
        m.state = successor;
    m.fadeStart = fadeStart;
    m.fadeEnd = fadeEnd;
    // State 26 takes its fade from the overlay cursor's time, so it leaves the stored count alone.
    if (state != 26)
        m.fadeElapsed = fadeElapsed;
}
