/*
 * Starts and ends animations from a bound value. Test reads that value through a watcher slot or,
 * without one, through the animator's own reader, and Update turns the answer into state changes,
 * with a waiting state for animators that belong to a group. UpdateAnimatorArray runs this for a
 * whole array: first states and timing, then the outputs. Init has to succeed before any of it,
 * and Destroy gives back the slot, the binding and the path.
 */
#include "ui/runtime/animation/animation_trigger.h"

#include <new>

#include "core/memory/memory_heap.h"
#include "resource/binding/binding_path.h"
#include "resource/binding/binding_tree.h"
#include "ui/runtime/animation/animation_group.h"
#include "ui/runtime/animation/bound_value_watcher.h"

namespace DovUIAnimation
{
namespace
{
// An unresolved path reads as false, unlike a group's condition, which then counts as true.
bool ReadBool(CachedBoundValue& reader, const DovBinding::BindingManager* context)
{
    uint8_t v = 0;
    return reader.Read(context, v) && v != 0;
}

bool Ready(TriggerAnimator& animator, AnimationGroupSet* groups)
{
    return groups == nullptr || IsReadyInGroup(animator, *groups);
}
} // namespace

bool TriggerAnimator::Init(const char* bindingText, MemoryHeap* pool, const DovBinding::BindingManager* manager,
                           DovBinding::BindingTree* tree, bool withIntro, bool withLoop, bool withTrigger,
                           BoundValueWatcher* watcher, uint8_t initialByte)
{
    if (pool == nullptr)
        return false;
    void* memory = pool->Allocate(sizeof(DovBinding::BindingPath), 16);
    if (memory == nullptr)
        return false;
    bindingPath = new (memory) DovBinding::BindingPath();
    if (bindingText && *bindingText)
    {
        bindingPath->Parse(bindingText, manager);
        if (tree)
            tree->AddBinding(*bindingPath);
    }
    // Runs before InitTrigger registers with the watcher, so a failure here has no watcher slot to
    // release.
    if (!InitBase(pool, withIntro, withLoop, withTrigger))
    {
        if (tree)
            tree->RemoveBinding(*bindingPath);
        pool->Free(bindingPath);
        bindingPath = nullptr;
        return false;
    }
    InitTrigger(watcher, initialByte);
    Reset();
    return true;
}

// The binding is removed while the path still exists. The cleared slot and pointer keep a second
// call from releasing either again.
void TriggerAnimator::Destroy(BoundValueWatcher* watcher, DovBinding::BindingTree* tree, MemoryHeap* pool)
{
    if (watcher && watcherSlot >= 0)
        watcher->Release(watcherSlot);
    watcherSlot = -1;
    if (bindingPath)
    {
        if (tree)
            tree->RemoveBinding(*bindingPath);
        if (pool)
            pool->Free(bindingPath);
        bindingPath = nullptr;
    }
    DestroyBase(pool);
}

void TriggerAnimator::InitTrigger(BoundValueWatcher* watcher, uint8_t initialByte)
{
    // Baseline for tests that use the reader: with an initialByte of 3, a change trigger that
    // first reads 3 sees no change.
    value = initialByte;
    reader = CachedBoundValue{};
    reader.SetPath(bindingPath);
    watcherSlot = -1;
    if (watcher && bindingPath)
        watcherSlot = watcher->Register(*bindingPath,
                                        GetTriggerKind() == kTriggerOnChange ? BoundValueWatcher::kIntSlot
                                                                             : BoundValueWatcher::kBoolSlot,
                                        initialByte);
}

bool TriggerAnimator::WindowHasBit(const BoundValueWatcher& watcher) const
{
    return (watcher.WindowMask() & watcher.History(watcherSlot)) != 0;
}

void TriggerAnimator::Update(bool suppress, const DovBinding::BindingManager* context, BoundValueWatcher* watcher,
                             AnimationGroupSet* groups)
{
    // Test stands first so that it runs even when suppressed. Change and rise tests store the
    // value they read, so a suppressed change is used up instead of firing later.
    const bool c = Test(context, watcher) && !suppress;
    UpdateImpulse(c, watcher, groups);
}

void TriggerAnimator::UpdateImpulse(bool c, BoundValueWatcher* watcher, AnimationGroupSet* groups)
{
    switch (state)
    {
    case kAnimatorIdle:
        if (c)
        {
            if (Grouped())
                SetState(kAnimatorWaiting);
            else
                SetStateAndRestart(kAnimatorTrigger);
        }
        break;
    case kAnimatorWaiting:
        // The condition is not looked at here, so an impulse that lasted one update is kept until
        // the group reaches this priority.
        if (Ready(*this, groups))
        {
            // Cleared so that the next wait registers with the group again.
            output->registeredInGroup = 0;
            SetStateAndRestart(kAnimatorTrigger);
        }
        break;
    case kAnimatorTrigger:
        if (c)
        {
            TrySetState(kAnimatorIdle, watcher);
            TrySetState(kAnimatorTrigger, watcher);
        }
        break;
    default: break;
    }
}

bool WhileTrigger::Test(const DovBinding::BindingManager* context, BoundValueWatcher* watcher)
{
    if (UsesWatcher(watcher))
        return WindowHasBit(*watcher);
    return ReadBool(reader, context);
}

void WhileTrigger::Update(bool suppress, const DovBinding::BindingManager* context, BoundValueWatcher* watcher,
                          AnimationGroupSet* groups)
{
    const bool c = Test(context, watcher) && !suppress;
    switch (state)
    {
    case kAnimatorIdle:
        if (c)
        {
            if (Grouped())
                SetState(kAnimatorWaiting);
            else
                SetStateAndRestart(kAnimatorIntro);
        }
        break;
    case kAnimatorWaiting:
        // Unlike an impulse, this wait is given up as soon as the condition ends.
        if (!c)
            SetStateAndRestart(kAnimatorIdle);
        else if (Ready(*this, groups))
        {
            output->registeredInGroup = 0;
            SetStateAndRestart(kAnimatorIntro);
        }
        break;
    case kAnimatorIntro:
    case kAnimatorLoop:
        if (!c)
            TrySetState(kAnimatorTrigger, watcher);
        break;
    case kAnimatorTrigger:
        if (c)
        {
            // A condition that comes true again in the trigger state goes back to the intro
            // directly, without another wait in the group.
            ResetOutputs();
            TrySetState(kAnimatorIntro, watcher);
        }
        break;
    default: break;
    }
}

bool ChangeTrigger::Test(const DovBinding::BindingManager* context, BoundValueWatcher* watcher)
{
    if (UsesWatcher(watcher))
        return WindowHasBit(*watcher);
    int32_t now = 0;
    // An unresolved value counts as 0: after a 5 that is one change, after a 0 it is none.
    if (!reader.Read(context, now))
        now = 0;
    const bool changed = uint32_t(now) != value;
    value = uint32_t(now);
    return changed;
}

void RiseTrigger::InitTrigger(BoundValueWatcher* watcher, uint8_t initialByte)
{
    TriggerAnimator::InitTrigger(watcher, initialByte);
    // Makes the next watcher test count as the first one again, which Test treats differently.
    testCounter = 0;
}

bool RiseTrigger::Test(const DovBinding::BindingManager* context, BoundValueWatcher* watcher)
{
    if (UsesWatcher(watcher))
    {
        // The first test accepts any set bit in the window, so a value that is already true fires
        // without a rise.
        if (++testCounter == 1)
            return WindowHasBit(*watcher);
        // f marks the clear history bits in the window widened by one bit. f & (f + 1) removes the
        // unbroken run of ones at its low end, so the result is nonzero when a clear bit sits
        // above a set one. With a mask of 3, history 001 gives f = 110 and a rise; history 100
        // gives f = 011 and none.
        const uint32_t f = ~uint32_t(watcher->History(watcherSlot)) & (watcher->WindowMask() * 2 + 1);
        return (f & (f + 1)) != 0;
    }
    const bool now = ReadBool(reader, context);
    const bool rose = (value & 0xFFu) == 0 && now;
    value = now ? 1u : 0u;
    return rose;
}

void UpdateAnimatorArray(AnimatorArray& animators, int64_t dt, const DovBinding::BindingManager* context,
                         BoundValueWatcher* watcher, AnimationGroupSet* groups)
{
    if (animators.count == 0 || animators.animators[0] == nullptr)
        return;
    auto* first = static_cast<TriggerAnimator*>(animators.animators[0]);
    for (uint32_t i = 0; i < animators.count; ++i)
    {
        auto* animator = static_cast<TriggerAnimator*>(animators.animators[i]);
        // The first animator leads: it is updated earlier in the same pass, and the others move
        // only once it is past waiting. The casts are unchecked, so each entry must be a
        // TriggerAnimator.
        if (animator == nullptr || (i > 0 && first->state <= kAnimatorWaiting))
            continue;
        animator->Update(false, context, watcher, groups);
        animator->UpdateTimingAndEnds(dt, watcher);
        animator->Advance(dt);
    }
    // A separate pass, so outputs are evaluated after all states and times have moved. It also
    // covers animators past waiting that the loop above skipped because of the first one.
    for (uint32_t i = 0; i < animators.count; ++i)
        if (animators.animators[i] && animators.animators[i]->state > kAnimatorWaiting)
            animators.animators[i]->Evaluate();
}
} // namespace DovUIAnimation
