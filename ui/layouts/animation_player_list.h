#pragma once
// The animation players of one owner (an item or a layout instance): up to eight animators, one
// per attached animation set, allocated from the UI binding heap. The own set of an element
// plays from the moment it is attached; a state set waits for its trigger, which the UI
// runtime's trigger watch starts through Start.
#include <cstdint>

#include "core/math/vector.h"
#include "ui/runtime/animation/element_animator.h"

struct UIAllocationPoolRecord;
namespace DovBinding
{
class BindingManager;
}
namespace DovUIAnimation
{
class BoundValueWatcher;
struct AnimationGroupSet;
} // namespace DovUIAnimation

namespace UILayouts
{
struct AnimationSet;

class AnimationPlayer final : public DovUIAnimation::ElementAnimator
{
public:
    int32_t setKind = -1;
    uint8_t ownSet = 0;
    uint8_t hasTrigger = 0;
    uint32_t trigger = 0;
    int32_t triggerIndex = 0;
    uint32_t nameCrc = 0;
};

class AnimationPlayerList
{
public:
    static constexpr uint32_t kCapacity = 8;

    // Empties the list; players come from the heap record's heap, counted in it.
    void Init(UIAllocationPoolRecord* heap);
    // A player for the set; false when the list is full or the heap has no room.
    bool AttachSet(const AnimationSet& set, const DovBinding::BindingManager* context);
    // Advances every player by timeUs; a paused (hidden or inactive) owner's players move on too.
    void Advance(bool paused, const DovBinding::BindingManager* context, DovUIAnimation::BoundValueWatcher* watcher,
                 DovUIAnimation::AnimationGroupSet* parameters, uint64_t timeUs);
    // Works out the players' current values.
    void Apply();
    // Rewinds every player: own sets play again from their start, state sets wait.
    void Reset();
    // Every player and its effects back to the heap; the list ends empty.
    void ReleaseAll();
    // Starts the state set whose trigger hash and index match; false when none does.
    bool Start(uint32_t trigger, int32_t index);

    // Product of the playing players' scales; (1, 1) with none.
    void GetScale(float& x, float& y) const;
    // The playing players' offset of the point (x, y).
    KoMathVPU::Vector4 GetPosition(float x, float y) const;
    // Rotation angles (x, y, z) in radians.
    KoMathVPU::Vector4 GetRotation() const;

    uint32_t Count() const { return animators.count; }
    AnimationPlayer* Get(uint32_t i) const
    {
        return i < animators.count ? static_cast<AnimationPlayer*>(animators.animators[i]) : nullptr;
    }
    // The first player's state word (0 idle, above 1 playing) and progress.
    int32_t FirstState() const;
    float FirstProgress() const;
    const DovUIAnimation::AnimatorArray& Animators() const { return animators; }
    UIAllocationPoolRecord* Heap() const { return heap; }
    uint8_t Suppressed() const { return suppressed; }

private:
    DovUIAnimation::AnimatorArray animators;
    UIAllocationPoolRecord* heap = nullptr;
    uint8_t suppressed = 0;
};
} // namespace UILayouts
