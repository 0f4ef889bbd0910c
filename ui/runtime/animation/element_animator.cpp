/*
 * Plays one UI element's effect lists and turns them into values that the element can draw with.
 * The state picks the intro, loop or trigger list; a frame calls UpdateTimingAndEnds, then Advance
 * with the same step, then Evaluate, which writes the results to the shared output block. That
 * block holds base values, which Evaluate starts from, and results, which it writes; Commit folds
 * results back into the bases when a list is left or a loop round ends. The free functions below
 * the class combine the output blocks and current lists of an element's animators, and some of
 * them also climb to the parent's array.
 */
#include "ui/runtime/animation/element_animator.h"

#include <cstring>
#include <new>

#include "core/memory/memory_heap.h"
#include "ui/pages/ui_material.h"

namespace DovUIAnimation
{
namespace
{
// The latest start + duration of a list's effects in microseconds, or untimed.
int64_t ListEnd(const TextEffectList* list)
{
    // A missing list and an empty one give the same sentinel, which Advance treats as a list that
    // is over at once.
    if (list == nullptr || list->count == 0)
        return kAnimatorNotRunning;
    // The sentinel is the lowest int64_t, so it also serves as the start value of the search for a
    // maximum.
    int64_t end = kAnimatorNotRunning;
    for (uint32_t i = 0; i < list->count; ++i)
    {
        const TextEffect* effect = list->effects[i];
        // Effects keep their times in seconds. A start of 1.0 and a duration of 0.5 give
        // 1,500,000. The sum is made in double before scaling, to keep precision that float would
        // lose.
        const int64_t e = TruncateToInt64((double(effect->start) + double(effect->duration)) * 1e6);
        if (e > end)
            end = e;
    }
    return end;
}

// The common gate of the array queries. It rejects null entries, animators without an output
// block, and the idle and waiting states, so a caller may dereference the output after it returns
// true.
bool Contributes(const ElementAnimator* animator)
{
    return animator && animator->output && animator->state > kAnimatorWaiting;
}

void Set2(float* out, float x, float y)
{
    out[0] = x;
    out[1] = y;
}
void Set3(float* out, const float* in)
{
    out[0] = in[0];
    out[1] = in[1];
    out[2] = in[2];
}
} // namespace

// Expects the list and output pointers to be null on entry, as they are in a new animator or after
// DestroyBase. They are overwritten without being freed, and the failure path hands whatever they
// hold to DestroyBase.
bool ElementAnimator::InitBase(MemoryHeap* pool, bool withIntro, bool withLoop, bool withTrigger)
{
    if (pool == nullptr)
        return false;
    const bool wanted[3] = {withIntro, withLoop, withTrigger};
    for (int i = 0; i < 3; ++i)
    {
        // Cleared before the allocation so that a failure at this index leaves null here, and
        // DestroyBase frees just the lists already built.
        lists[i] = nullptr;
        if (!wanted[i])
            continue;
        void* memory = pool->Allocate(sizeof(TextEffectList), 16);
        if (memory == nullptr)
        {
            DestroyBase(pool);
            return false;
        }
        lists[i] = new (memory) TextEffectList();
    }
    void* memory = pool->Allocate(sizeof(AnimationOutput), 16);
    if (memory == nullptr)
    {
        DestroyBase(pool);
        return false;
    }
    output = new (memory) AnimationOutput();
    watcherSlot = -1;
    // Marks the block as belonging to no group, since zero could be a real CRC.
    output->groupName = 0xFFFFFFFFu;
    output->priority = 0;
    output->registeredInGroup = 0;
    // Comes after the output block exists, because Reset skips the output values when there is
    // none.
    Reset();
    return true;
}

// Returns the clock, state and output to their defaults but leaves the lists and their effects
// alone. It also works without an output block, in which case just the animator's own fields are
// reset.
void ElementAnimator::Reset()
{
    state = kAnimatorIdle;
    clock = kAnimatorNotRunning;
    endTime = kAnimatorNotRunning;
    progress = 0.0f;
    if (output == nullptr)
        return;
    // These are the values that ResetOutputs does not set itself. The base position has to be
    // written before that call, which copies it into the MOVETO and MOVEFROM results.
    Set2(output->basePosition, 0.0f, 0.0f);
    output->rotationDefault = 0.0f;
    output->colourUntouched = 1;
    output->colour = 0xFFFFFFFFu;
    output->fadeLevel = 1.0f;
    ResetOutputs();
}

// Puts the bases at their neutral values, then copies them to the results, so a query made before
// the next Evaluate reads a resting element. Factors such as alpha and scale rest at 1, while sums
// such as offsets and angles rest at 0. The base position, stored colour, fadeLevel and default
// rotation survive. Needs an output block.
void ElementAnimator::ResetOutputs()
{
    AnimationOutput& o = *output;
    o.baseAlpha = 1.0f;
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    Set3(o.baseOffset, zero);
    Set2(o.moveToStart, 0.0f, 0.0f);
    Set2(o.baseScale, 1.0f, 1.0f);
    o.baseAngle = 0.0f;
    for (int i = 0; i < 4; ++i)
        o.baseAngles3D[i] = 0.0f;
    o.colourUntouched = 1;
    Set2(o.moveToPosition, o.basePosition[0], o.basePosition[1]);
    Set2(o.moveFromPosition, o.basePosition[0], o.basePosition[1]);
    Set3(o.moveSum, o.baseOffset);
    Set3(o.approachSum, o.baseOffset);
    Set3(o.shakeSum, o.baseOffset);
    Set2(o.scaleResult, o.baseScale[0], o.baseScale[1]);
    Set2(o.scaleXY, o.baseScale[0], o.baseScale[1]);
    for (int i = 0; i < 4; ++i)
        o.angles3D[i] = o.baseAngles3D[i];
    o.alpha = o.baseAlpha;
    o.fadeLevel2 = o.baseAlpha;
    o.angle = o.rotateToResult = o.rotateFromResult = o.baseAngle;
}

// Clears each pointer as it goes, so calling it twice, or on an animator that was never
// initialised, does nothing. The state and clock are not changed.
void ElementAnimator::DestroyBase(MemoryHeap* pool)
{
    // Taken by reference so that the null written at the end of the pass lands in the array and
    // not in a copy.
    for (TextEffectList*& list : lists)
    {
        if (list == nullptr)
            continue;
        // The effects go first because the list holds the pointers to them.
        FreeEffectList(*list, pool);
        if (pool)
            pool->Free(list);
        list = nullptr;
    }
    if (output && pool)
        pool->Free(output);
    output = nullptr;
}

// The playing states are consecutive, so the index is the distance from the intro: loop is 3 - 2 =
// 1 and trigger is 4 - 2 = 2. Idle, waiting and a list that InitBase was not asked for all give
// null.
TextEffectList* ElementAnimator::CurrentList() const
{
    return state >= kAnimatorIntro && state <= kAnimatorTrigger ? lists[state - kAnimatorIntro] : nullptr;
}

// Leaves one state and starts the clock of the next. A request for the current state returns at
// once, so it neither commits nor rewinds the clock. Needs an output block for a real change.
void ElementAnimator::SetState(int32_t newState)
{
    if (newState == state)
        return;
    // Must run before the state changes: Commit evaluates the list being left at the clock it
    // reached, and both are replaced below.
    Commit();
    state = newState;
    // Going idle throws away what was just committed, so the element returns to its resting
    // offsets, scale, angles and alpha.
    if (newState == kAnimatorIdle)
    {
        output->colourUntouched = 1;
        ResetOutputs();
    }
    // Read after the state is assigned, so that CurrentList gives the new list. The end is
    // measured just here; effects appended to a list that is already playing do not move it.
    endTime = ListEnd(CurrentList());
    clock = 0;
    progress = 0.0f;
}

// Restarts the effects of the list that is current after the change. Advance moves between states
// with SetState alone, so effects entered that way are not restarted by it.
void ElementAnimator::SetStateAndRestart(int32_t newState)
{
    SetState(newState);
    if (TextEffectList* list = CurrentList())
        for (uint32_t i = 0; i < list->count; ++i)
            list->effects[i]->Restart();
}

// Asks the effects of the list playing now, not those of the requested one. A single refusal
// leaves everything as it was; with no current list, as in idle, the change goes ahead.
void ElementAnimator::TrySetState(int32_t newState, BoundValueWatcher* watcher)
{
    if (TextEffectList* list = CurrentList())
        for (uint32_t i = 0; i < list->count; ++i)
            if (!list->effects[i]->CanRetrigger(watcher))
                return;
    SetStateAndRestart(newState);
}

// Looks ahead to the time that Advance will reach, without storing it. It has to run first,
// because Advance may switch lists or rewind the clock, and the effects ending in this step would
// then not be handled at their end.
void ElementAnimator::UpdateTimingAndEnds(int64_t dt, BoundValueWatcher* watcher)
{
    TextEffectList* list = CurrentList();
    if (list == nullptr)
        return;
    int64_t t;
    // Saturates instead of wrapping, so a huge step reads as far past the end and not as a time
    // before the start.
    if (__builtin_add_overflow(clock, dt, &t))
        t = dt < 0 ? INT64_MIN : INT64_MAX;
    for (uint32_t i = 0; i < list->count; ++i)
    {
        TextEffect* effect = list->effects[i];
        UpdateEffectTiming(*effect, t);
        // State 2 is consumed here and becomes 3, so an ended effect applies its end value once
        // and later changes to the stored colour or fade level are not overwritten on each frame.
        if (effect->timingState == 2)
        {
            effect->timingState = 3;
            if (effect->GetKind() == kEffectTint)
            {
                const TintEffect& tint = *static_cast<const TintEffect*>(effect);
                output->colour = EvaluateTint(tint, t, output->colour, tint.target);
                // From here on CurrentColour starts from the stored colour instead of the one its
                // caller passes.
                output->colourUntouched = 0;
            }
            else if (effect->GetKind() == kEffectFadeTo)
                output->fadeLevel = EvaluateFadeTo(*static_cast<const FadeToEffect*>(effect), t, output->fadeLevel);
        }
        // Called for every effect of the list on each update, whatever its timing state.
        effect->Tick(watcher);
    }
}

// Moves the clock and, at the end of the list, the state: intro to loop, loop to its next round,
// trigger to idle. Time beyond the end is dropped, because the clock restarts at 0: with an end of
// 1,000,000, a clock of 990,000 and a step of 16,000, the extra 6,000 is not carried over.
void ElementAnimator::Advance(int64_t dt)
{
    // A state without effects counts as finished. The clock is left alone, and an empty intro
    // passes to the loop in this same call.
    if (endTime == kAnimatorNotRunning)
        progress = 1.0f;
    else
    {
        clock += dt;
        // An end of 0 comes from effects with neither delay nor duration; it gives full progress
        // here instead of a division by zero.
        progress = endTime > 0 ? float(double(clock) / double(endTime)) : 1.0f;
        // Keeps progress within 0 to 1 when the step overshoots the end or the clock is negative.
        progress = progress > 0.0f ? (progress < 1.0f ? progress : 1.0f) : 0.0f;
        if (clock < endTime)
            return;
    }
    if (state == kAnimatorIntro)
        SetState(kAnimatorLoop);
    else if (state == kAnimatorLoop)
    {
        // An empty loop simply stays in the loop with progress 1. It has nothing to commit.
        if (endTime != kAnimatorNotRunning)
        {
            // Commits before the clock is rewound, since Evaluate reads the clock. This makes
            // rounds add up: a loop that moves by 10 ends its rounds at offsets 10, 20, 30 and so
            // on.
            Commit();
            clock = 0;
            progress = 0.0f;
        }
    }
    else if (state == kAnimatorTrigger)
        SetState(kAnimatorIdle);
}

// Computes the results from the bases and the current list at the current clock. It works on
// locals and leaves the bases untouched, so calling it again at the same clock does not accumulate
// anything. With no current list the bases pass straight through.
void ElementAnimator::Evaluate()
{
    AnimationOutput& o = *output;
    const int64_t t = clock;
    float alpha = o.baseAlpha;
    float move[3] = {o.baseOffset[0], o.baseOffset[1], o.baseOffset[2]};
    float scaleXY[2] = {o.baseScale[0], o.baseScale[1]};
    // SCALE starts from 1 on each evaluation, whereas SCALEXY above starts from the committed base
    // and so builds up over rounds.
    float scale[2] = {1.0f, 1.0f};
    float angles[4] = {o.baseAngles3D[0], o.baseAngles3D[1], o.baseAngles3D[2], o.baseAngles3D[3]};
    float moveFrom[2] = {o.basePosition[0], o.basePosition[1]};
    // A start of exactly (0, 0) means that none was set, and the base position is used. A start of
    // (3, 0) has a squared length of 9 and is taken.
    const bool hasStart = o.moveToStart[0] * o.moveToStart[0] + o.moveToStart[1] * o.moveToStart[1] > 0.0f;
    float moveTo[2] = {hasStart ? o.moveToStart[0] : o.basePosition[0],
                       hasStart ? o.moveToStart[1] : o.basePosition[1]};
    float angle = o.baseAngle;
    float rotateFrom = o.rotationDefault;
    float rotateTo = o.rotationDefault;
    float approach[3] = {0.0f, 0.0f, 0.0f};
    float shake[3] = {0.0f, 0.0f, 0.0f};
    // Fades, MOVETO, MOVEFROM and ROTATETO treat the first effect of their kind specially, and
    // these flags record that it has passed.
    bool fadeSeen = false, moveToSeen = false, moveFromSeen = false, rotateToSeen = false;

    if (const TextEffectList* list = CurrentList())
        for (uint32_t i = 0; i < list->count; ++i)
        {
            const TextEffect* effect = list->effects[i];
            switch (effect->GetKind())
            {
            case kEffectFade:
                // The first fade counts even before its start time, so an element waiting to fade
                // in is already hidden. Later fades join in when they start; otherwise a pending
                // second fade in would hide the element too early.
                if (!fadeSeen || EffectIsStarted(*effect, t))
                {
                    const float v = EvaluateFade(*static_cast<const FadeEffect*>(effect), t);
                    // Fades multiply, so 0.5 and 0.5 give 0.25. An alpha of exactly 0 is replaced
                    // instead, because a product could never bring back an element that an earlier
                    // fade had hidden.
                    alpha = alpha == 0.0f ? v : v * alpha;
                }
                fadeSeen = true;
                break;
            case kEffectMove:
            {
                const KoMathVPU::Vector4 m = EvaluateMove(*static_cast<const MoveEffect*>(effect), t);
                move[0] += m.x;
                move[1] += m.y;
                move[2] += m.z;
                break;
            }
            case kEffectMoveTo:
                // Just the first MOVETO of the list counts. The target pair goes in holding the
                // start position and comes back holding the current one.
                if (!moveToSeen)
                    EvaluateMoveTo(*static_cast<const MoveToEffect*>(effect), t, moveTo[0], moveTo[1]);
                moveToSeen = true;
                break;
            case kEffectMoveFrom:
                if (!moveFromSeen)
                {
                    moveFrom[0] = o.basePosition[0];
                    moveFrom[1] = o.basePosition[1];
                    EvaluateMoveFrom(*static_cast<const MoveFromEffect*>(effect), t, moveFrom[0], moveFrom[1]);
                }
                moveFromSeen = true;
                break;
            case kEffectScale:
                // Overwrites both axes, so among several started SCALE effects the last in the
                // list wins.
                if (EffectIsStarted(*effect, t))
                    scale[0] = scale[1] = EvaluateScale(*static_cast<const ScaleEffect*>(effect), t);
                break;
            case kEffectScaleXY:
                if (EffectIsStarted(*effect, t))
                {
                    float x, y;
                    EvaluateScaleXY(*static_cast<const ScaleXYEffect*>(effect), t, x, y);
                    // Multiplies, unlike SCALE, so started effects of this kind combine with each
                    // other and with the base.
                    scaleXY[0] *= x;
                    scaleXY[1] *= y;
                }
                break;
            case kEffectApproach:
            {
                const KoMathVPU::Vector4 a = EvaluateApproach(*static_cast<const ApproachEffect*>(effect), t);
                approach[0] += a.x;
                approach[1] += a.y;
                approach[2] += a.z;
                break;
            }
            case kEffectRotate: angle += EvaluateRotate(*static_cast<const RotateEffect*>(effect), t); break;
            case kEffectRotateTo:
                // Receives the angle summed so far, so just the ROTATE effects placed earlier in
                // the list influence it.
                if (!rotateToSeen)
                    rotateTo = EvaluateRotateTo(*static_cast<const RotateToEffect*>(effect), t, angle);
                rotateToSeen = true;
                break;
            case kEffectRotateFrom:
                // No flag guards this one, so the last ROTATEFROM in the list wins.
                rotateFrom = EvaluateRotateFrom(*static_cast<const RotateFromEffect*>(effect), t, angle);
                break;
            case kEffectShake:
            {
                const KoMathVPU::Vector4 s = EvaluateShake(*static_cast<const ShakeEffect*>(effect), t);
                shake[0] += s.x;
                shake[1] += s.y;
                shake[2] += s.z;
                break;
            }
            case kEffectRotate3D:
            {
                const KoMathVPU::Vector4 r = EvaluateRotate3D(*static_cast<const Rotate3DEffect*>(effect), t);
                angles[0] += r.x;
                angles[1] += r.y;
                angles[2] += r.z;
                angles[3] += r.w;
                break;
            }
            // Tints, sounds, pixelation and text effects have no value here; the query functions
            // read them from the list directly.
            default: break;
            }
        }

    Set2(o.moveToPosition, moveTo[0], moveTo[1]);
    Set2(o.moveFromPosition, moveFrom[0], moveFrom[1]);
    Set3(o.moveSum, move);
    Set3(o.approachSum, approach);
    Set3(o.shakeSum, shake);
    o.alpha = alpha;
    o.evaluationTime = t;
    Set2(o.scaleResult, scale[0], scale[1]);
    Set2(o.scaleXY, scaleXY[0], scaleXY[1]);
    for (int i = 0; i < 4; ++i)
        o.angles3D[i] = angles[i];
    o.angle = angle;
    o.rotateToResult = rotateTo;
    o.rotateFromResult = rotateFrom;
}

// Makes the present result the starting point of whatever plays next. Offsets, the ROTATE angle,
// 3D angles, SCALEXY and alpha are carried over; shake, approach, SCALE and the MOVETO, MOVEFROM,
// ROTATETO and ROTATEFROM results are not, and end with their list.
void ElementAnimator::Commit()
{
    AnimationOutput& o = *output;
    // Idle has nothing to carry over, so its outputs are put back to neutral before a new list
    // starts from them.
    if (state == kAnimatorIdle)
    {
        ResetOutputs();
        Evaluate();
        return;
    }
    Evaluate();
    o.baseAlpha = o.alpha;
    Set3(o.baseOffset, o.moveSum);
    // Takes off one turn at most: 500 becomes 140, but 800 becomes 440. Exactly 360 stays, as the
    // comparison is strict.
    float angle = o.angle;
    if (angle > 360.0f)
        angle -= 360.0f;
    else if (angle < -360.0f)
        angle += 360.0f;
    o.baseAngle = angle;
    for (int i = 0; i < 4; ++i)
        o.baseAngles3D[i] = o.angles3D[i];
    Set2(o.baseScale, o.scaleXY[0], o.scaleXY[1]);
    // Has to run while the state and clock still belong to the list being left, since
    // CurrentColour reads both.
    o.colour = CurrentColour(o.colour);
    o.fadeLevel = o.fadeLevel2;
}

// Runs the colour through the started tints in list order, each one beginning where the one before
// it stopped. White half way to 0xFF0000FF is 0xFF7F7FFF, and half way from there to 0xFFFF0000 is
// 0xFFBF3F7F. It changes nothing, so it can be asked repeatedly within a frame.
uint32_t ElementAnimator::CurrentColour(uint32_t base) const
{
    uint32_t colour = output->colourUntouched ? base : output->colour;
    if (const TextEffectList* list = CurrentList())
        for (uint32_t i = 0; i < list->count; ++i)
        {
            const TextEffect* effect = list->effects[i];
            if (effect->GetKind() != kEffectTint || !EffectIsStarted(*effect, clock))
                continue;
            const TintEffect& tint = *static_cast<const TintEffect*>(effect);
            // With toMode 1 the tint heads for its own target; otherwise the caller's colour is
            // passed as the end point.
            colour = EvaluateTint(tint, clock, colour, tint.toMode == 1 ? tint.target : base);
        }
    return colour;
}

void AppendEffects(ElementAnimator& animator, uint32_t listIndex, const TextEffectRecordList& records,
                   TextEffectFactory& factory, const TextEffectContext* context)
{
    if (records.count == 0 || listIndex >= 3 || animator.lists[listIndex] == nullptr)
        return;
    TextEffectList scratch;
    BuildEffectList(records, scratch, factory, context);
    TextEffectList& list = *animator.lists[listIndex];
    TextEffectList rest;
    // Ownership passes from the scratch list either to the animator's list or, when that is full,
    // to the rest list. With three effects present and two new ones, the first becomes the fourth
    // and the second is freed below.
    for (uint32_t i = 0; i < scratch.count; ++i)
        if (!list.Append(scratch.effects[i]))
            rest.Append(scratch.effects[i]);
    FreeEffectList(rest, factory.pool);
}

// Multiplies the alphas of the playing animators and those of the parent chain, so 0.75 under a
// parent at 0.5 gives 0.375. A parent that has no animators ends the climb.
float Opacity(const AnimatorArray& array)
{
    float opacity = 1.0f;
    for (uint32_t i = 0; i < array.count; ++i)
        if (Contributes(array.animators[i]))
            opacity *= array.animators[i]->output->alpha;
    if (array.parent && array.parent->count > 0)
        opacity *= Opacity(*array.parent);
    return opacity;
}

// Nothing is multiplied here: the last playing animator decides, and the parent is asked just when
// none of the element's own is playing. The top of the chain answers 1.
float FadeLevel(const AnimatorArray& array)
{
    for (uint32_t i = array.count; i-- > 0;)
        if (Contributes(array.animators[i]))
            return array.animators[i]->output->fadeLevel2;
    return array.parent ? FadeLevel(*array.parent) : 1.0f;
}

// Keeps the SCALE and SCALEXY products apart until the end, then joins them per axis. The parent
// is not consulted, and with nothing playing both factors are 1.
void Scale(const AnimatorArray& array, float& x, float& y)
{
    float sx = 1.0f, sy = 1.0f, px = 1.0f, py = 1.0f;
    for (uint32_t i = 0; i < array.count; ++i)
        if (Contributes(array.animators[i]))
        {
            const AnimationOutput& o = *array.animators[i]->output;
            sx *= o.scaleResult[0];
            sy *= o.scaleResult[1];
            px *= o.scaleXY[0];
            py *= o.scaleXY[1];
        }
    x = sx * px;
    y = sy * py;
}

KoMathVPU::Vector4 Position(const AnimatorArray& array, float baseX, float baseY)
{
    float to[2] = {0, 0}, from[2] = {0, 0}, move[3] = {0, 0, 0}, extra[3] = {0, 0, 0};
    uint32_t contributing = 0;
    for (uint32_t i = 0; i < array.count; ++i)
        if (Contributes(array.animators[i]))
        {
            const AnimationOutput& o = *array.animators[i]->output;
            ++contributing;
            for (int k = 0; k < 2; ++k)
            {
                to[k] += o.moveToPosition[k];
                from[k] += o.moveFromPosition[k];
            }
            for (int k = 0; k < 3; ++k)
            {
                move[k] += o.moveSum[k];
                extra[k] += o.shakeSum[k] + o.approachSum[k];
            }
        }
    // With nothing playing the element stays where it is.
    if (contributing == 0)
        return KoMathVPU::Vector4{baseX, baseY, 0.0f, 0.0f};
    // A MOVETO sum that differs from the base on either axis wins, then a MOVEFROM sum by the same
    // test, then the base itself. With base (0, 0), sums of (20, 40) and (-50, 0) give (20, 40).
    float x = baseX, y = baseY;
    if (to[0] != baseX || to[1] != baseY)
        x = to[0], y = to[1];
    else if (from[0] != baseX || from[1] != baseY)
        x = from[0], y = from[1];
    // Moves, shakes and approaches are added on top of whichever position was chosen. Depth has no
    // base and comes from them alone.
    return KoMathVPU::Vector4{move[0] + x + extra[0], move[1] + y + extra[1], move[2] + extra[2], 0.0f};
}

float Angle(const AnimatorArray& array, float base)
{
    float angles = 0.0f, to = 0.0f, from = 0.0f;
    uint32_t contributing = 0;
    for (uint32_t i = 0; i < array.count; ++i)
        if (Contributes(array.animators[i]))
        {
            const AnimationOutput& o = *array.animators[i]->output;
            ++contributing;
            angles += o.angle;
            to += o.rotateToResult;
            from += o.rotateFromResult;
        }
    if (contributing == 0)
        return base;
    // The same preference as in Position: ROTATETO, then ROTATEFROM, then the base. The choice
    // replaces the base, and the ROTATE sum is added afterwards, so a choice of 90 with a sum of
    // 30 gives 120.
    const float chosen = to != base ? to : (from != base ? from : base);
    return chosen + angles;
}

KoMathVPU::Vector4 Angles3D(const AnimatorArray& array)
{
    KoMathVPU::Vector4 sum{0.0f, 0.0f, 0.0f, 0.0f};
    for (uint32_t i = 0; i < array.count; ++i)
        if (Contributes(array.animators[i]))
        {
            const float* a = array.animators[i]->output->angles3D;
            sum.x += a[0];
            sum.y += a[1];
            sum.z += a[2];
            sum.w += a[3];
        }
    return sum;
}

// The parent's result becomes the base for the element's own animators, which then tint it in
// array order. An animator that holds a stored colour starts from that one instead.
uint32_t Colour(const AnimatorArray& array, uint32_t base)
{
    uint32_t colour = array.parent ? Colour(*array.parent, base) : base;
    for (uint32_t i = 0; i < array.count; ++i)
        if (Contributes(array.animators[i]))
            colour = array.animators[i]->CurrentColour(colour);
    return colour;
}

// Appends to the caller's list without clearing it, so several arrays can be gathered into one.
// Requests that find it full are dropped. The parent is not visited; the caller asks for it
// separately.
void SoundRequests(const AnimatorArray& array, EffectSoundRequestList& out)
{
    for (uint32_t i = 0; i < array.count; ++i)
    {
        if (!Contributes(array.animators[i]))
            continue;
        const TextEffectList* list = array.animators[i]->CurrentList();
        for (uint32_t k = 0; list && k < list->count; ++k)
        {
            if (list->effects[k]->GetKind() != kEffectPlaySound)
                continue;
            EffectSoundRequest request{};
            if (PlaySoundRequest(*static_cast<const PlaySoundEffect*>(list->effects[k]), array.animators[i]->clock,
                                 request) &&
                out.count < EffectSoundRequestList::kCapacity)
                out.requests[out.count++] = request;
        }
    }
}

// Hands the same input to the parent first, so an element's own effects get their turn just when
// no ancestor rewrote the text.
bool RewriteText(const AnimatorArray& array, const FixedWideString& in, FixedWideString& out,
                         const TextRewriteInputs& inputs, EffectSoundRequestList* typingSounds)
{
    if (array.parent && RewriteText(*array.parent, in, out, inputs, typingSounds))
        return true;
    static char16_t emptyUnit = 0;
    // DecodeText takes the charset by reference, so there must be an object to bind to when the
    // inputs carry no charset.
    const FixedWideString noCharset(&emptyUnit, 1);
    const FixedWideString& charset = inputs.charset ? *inputs.charset : noCharset;
    for (uint32_t i = 0; i < array.count; ++i)
    {
        const ElementAnimator* animator = array.animators[i];
        if (!Contributes(animator))
            continue;
        const TextEffectList* list = animator->CurrentList();
        if (list == nullptr)
            continue;
        const int64_t t = animator->clock;
        bool rewrote = false;
        // This pass does not stop at the first success; each TYPE_OUT of the list is given the
        // same input and output.
        for (uint32_t k = 0; k < list->count; ++k)
            if (list->effects[k]->GetKind() == kEffectTypeOut)
            {
                EffectSoundRequest sound{};
                if (TypeOutText(*static_cast<const TypeOutEffect*>(list->effects[k]), in, out, t,
                                inputs.typingSoundWords, &sound))
                {
                    rewrote = true;
                    // A sound that finds no list or no room is dropped, but the text still counts
                    // as rewritten.
                    if (inputs.typingSoundWords && typingSounds &&
                        typingSounds->count < EffectSoundRequestList::kCapacity)
                        typingSounds->requests[typingSounds->count++] = sound;
                }
            }
        // Tried when no TYPE_OUT succeeded, wherever the effects stand in the list. The condition
        // stops the loop at the first success.
        for (uint32_t k = 0; !rewrote && k < list->count; ++k)
            if (list->effects[k]->GetKind() == kEffectDecode)
                rewrote |= DecodeText(*static_cast<const DecodeEffect*>(list->effects[k]), in, out, charset,
                                      inputs.seed, inputs.gameClock, t);
        for (uint32_t k = 0; !rewrote && k < list->count; ++k)
            if (list->effects[k]->GetKind() == kEffectCountUp)
                rewrote |= CountUpText(*static_cast<const CountUpEffect*>(list->effects[k]), in, out, t, inputs.step);
        if (rewrote)
            return true;
    }
    return false;
}
bool Pixelate(const AnimatorArray& array, uint32_t& style, PixelateBlocks& blocks)
{
    // The parent writes first, so an element's own effect can overwrite its amount in the same
    // block.
    bool written = array.parent != nullptr && Pixelate(*array.parent, style, blocks);
    for (uint32_t i = 0; i < array.count; ++i)
    {
        const ElementAnimator* animator = array.animators[i];
        if (!Contributes(animator))
            continue;
        const TextEffectList* list = animator->CurrentList();
        if (list == nullptr)
            continue;
        for (uint32_t k = 0; k < list->count; ++k)
        {
            if (list->effects[k]->GetKind() != kEffectPixelate)
                continue;
            UIShaderParameterBlock* block = blocks.Find(kPixelateTag);
            if (block == nullptr)
                block = blocks.Add();
            if (block != nullptr)
            {
                const float amount =
                    EvaluatePixelate(*static_cast<const PixelateEffect*>(list->effects[k]), animator->clock);
                // Every field below is written, because a reused block may still carry values from
                // another use.
                block->value = {amount, 0.0f, 0.0f, 0.0f};
                block->componentCount = 1;
                block->constantTag = kPixelateTag;
                block->firstComponent = 0;
                // The index counts from style 10, so style 11 is stored as 1.
                block->techniqueIndex = uint8_t(kPixelateStyle - 10);
                style = kPixelateStyle;
                written = true;
            }
            // Leaves after the first PIXELATE of the animator, even when no block could be had, in
            // which case the style keeps its value.
            break;
        }
    }
    return written;
}
} // namespace DovUIAnimation
