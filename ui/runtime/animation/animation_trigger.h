#pragma once
// The animation triggers: the concrete animators, started and stopped by a bound condition:
// while a bool is true (kind 0), when an integer changes (kind 1) or when a bool becomes true
// (kind 2). With a watcher they read the sampled history, without one the binding itself.
#include <cstdint>

#include "ui/runtime/animation/bound_value.h"
#include "ui/runtime/animation/element_animator.h"

namespace DovBinding
{
class BindingTree;
}

namespace DovUIAnimation
{
struct AnimationGroupSet;
class BoundValueWatcher;

enum ETriggerKind : uint32_t
{
    kTriggerWhile = 0,
    kTriggerOnChange = 1,
    kTriggerOnRise = 2,
};

class TriggerAnimator : public ElementAnimator
{
public:
    virtual ~TriggerAnimator() = default;
    virtual uint32_t GetTriggerKind() const = 0;
    virtual void InitTrigger(BoundValueWatcher* watcher, uint8_t initialByte);
    virtual bool Test(const DovBinding::BindingManager* context, BoundValueWatcher* watcher) = 0;
    virtual void Update(bool suppress, const DovBinding::BindingManager* context, BoundValueWatcher* watcher,
                        AnimationGroupSet* groups);

    // The animator's lists and output, its binding (parsed from the text and added to the tree
    // when there is one), then the trigger's own start. False when the pool has no room.
    bool Init(const char* bindingText, MemoryHeap* pool, const DovBinding::BindingManager* manager,
              DovBinding::BindingTree* tree, bool withIntro, bool withLoop, bool withTrigger,
              BoundValueWatcher* watcher, uint8_t initialByte);
    // Releases the watcher slot, removes and frees the binding, then the lists and the output.
    void Destroy(BoundValueWatcher* watcher, DovBinding::BindingTree* tree, MemoryHeap* pool);

    uint32_t value = 0;
    CachedBoundValue reader;

protected:
    bool Grouped() const { return output->groupName != 0xFFFFFFFFu; }
    // The slot's window test, or -1 when the trigger reads its binding itself.
    bool UsesWatcher(const BoundValueWatcher* watcher) const { return watcher != nullptr && watcherSlot >= 0; }
    bool WindowHasBit(const BoundValueWatcher& watcher) const;
    void UpdateImpulse(bool c, BoundValueWatcher* watcher, AnimationGroupSet* groups);
};

class WhileTrigger final : public TriggerAnimator
{
public:
    uint32_t GetTriggerKind() const override { return kTriggerWhile; }
    bool Test(const DovBinding::BindingManager* context, BoundValueWatcher* watcher) override;
    void Update(bool suppress, const DovBinding::BindingManager* context, BoundValueWatcher* watcher,
                AnimationGroupSet* groups) override;
};

class ChangeTrigger final : public TriggerAnimator
{
public:
    uint32_t GetTriggerKind() const override { return kTriggerOnChange; }
    bool Test(const DovBinding::BindingManager* context, BoundValueWatcher* watcher) override;
};

class RiseTrigger final : public TriggerAnimator
{
public:
    uint32_t GetTriggerKind() const override { return kTriggerOnRise; }
    void InitTrigger(BoundValueWatcher* watcher, uint8_t initialByte) override;
    bool Test(const DovBinding::BindingManager* context, BoundValueWatcher* watcher) override;
    uint32_t testCounter = 0;
};

// Runs the per-frame step of an element's animators: the first one's trigger, timing and clock;
// the others only while the first is past waiting; then evaluates every playing animator.
void UpdateAnimatorArray(AnimatorArray& animators, int64_t dt, const DovBinding::BindingManager* context,
                         BoundValueWatcher* watcher, AnimationGroupSet* groups);
} // namespace DovUIAnimation
