#pragma once
// Animation groups: animators that name a group wait until the group's current priority level
// reaches their own, so a menu's items start one after another at the group's pace.
#include <cstdint>

#include "resource/binding/binding_path.h"

namespace DovBinding
{
class BindingTree;
}

namespace DovUIAnimation
{
class ElementAnimator;
struct AnimatorArray;

struct AnimationGroup
{
    static constexpr uint32_t kMaxMembers = 100;
    static constexpr uint32_t kMaxPaces = 16;
    static constexpr int32_t kNoPriority = 0x7FFFFFFF;

    struct Pace
    {
        uint32_t priority;
        float pace;
    };

    void Reset();
    void AddPace(uint32_t priority, float percent);
    // Further members past 100 are ignored.
    void AddMember(ElementAnimator* animator);
    void RemoveMember(ElementAnimator* animator);
    void Update(const DovBinding::BindingManager* context);
    bool Evaluate(const DovBinding::BindingManager* context);
    float PaceFor() const;
    void AdvanceLevel();

    DovBinding::BindingPath condition;
    ElementAnimator* members[kMaxMembers];
    uint32_t memberCount = 0;
    Pace paces[kMaxPaces];
    uint32_t paceCount = 0;
    uint32_t name = 0;
    uint32_t state = 0; // 0 idle, 1 started, 2 running
    int32_t mode = -1;  // 0 boolean condition, 1 integer condition
    uint8_t active = 0;
    int32_t lastValue = 0;
    int32_t currentPriority = kNoPriority;
    float defaultPace = 1.0f;
    float currentPace = 1.0f;
    uint8_t membersToSort = 0;
    uint8_t pacesToSort = 0;
};

struct AnimationGroupSet
{
    static constexpr uint32_t kGroupCount = 5;
    AnimationGroup groups[kGroupCount];

    void ResetAll();
    // The first free group takes the name and condition; when all five are in use nothing is
    // started. Returns the name's CRC either way.
    uint32_t Start(const char* nameText, const char* conditionText, int32_t mode, float pacePercent,
                   const DovBinding::BindingManager* manager, DovBinding::BindingTree* tree);
    void Stop(const char* nameText, DovBinding::BindingTree* tree);
    AnimationGroup* Find(uint32_t nameCrc);
    AnimationGroup* FindByName(const char* nameText);
    void ClearMembersOfActive();
    void UpdateAll(const DovBinding::BindingManager* context);
};

// An animator that waits registered in its group is taken out and put back (no duplicates).
void RegisterInGroup(ElementAnimator& animator, AnimationGroupSet& set);
void RegisterAllInGroups(const AnimatorArray& animators, AnimationGroupSet& set);
// True when the animator's group does not exist or has reached the animator's priority.
bool IsReadyInGroup(ElementAnimator& animator, AnimationGroupSet& set);
} // namespace DovUIAnimation
