/*
 * Releases animators level by level, in ascending priority, while a group's condition holds. Start
 * fills a slot, UpdateAll moves it from idle through started to running, and AdvanceLevel raises
 * the level once the members of the present one have come far enough. Groups do not call their
 * animators; these ask IsReadyInGroup, which enters them as members and compares priorities.
 * Members are plain pointers, so an animator must be taken out before it goes away.
 */
#include "ui/runtime/animation/animation_group.h"

#include <algorithm>

#include "core/text/crc.h"
#include "resource/binding/binding_tree.h"
#include "ui/runtime/animation/bound_value.h"
#include "ui/runtime/animation/element_animator.h"

namespace DovUIAnimation
{
void AnimationGroup::Reset()
{
    active = 0;
    name = 0;
    state = 0;
    mode = -1;
    lastValue = 0;
    currentPriority = kNoPriority;
    condition = DovBinding::BindingPath();
    memberCount = 0;
    paceCount = 0;
    defaultPace = currentPace = 1.0f;
    membersToSort = pacesToSort = 0;
}

// A percent of 50 is stored as 0.5. Start resets its slot, so paces have to be added after it;
// entries beyond kMaxPaces are dropped.
void AnimationGroup::AddPace(uint32_t priority, float percent)
{
    if (paceCount >= kMaxPaces)
        return;
    paces[paceCount++] = Pace{priority, percent * 0.01f};
    pacesToSort = 1;
}

void AnimationGroup::AddMember(ElementAnimator* animator)
{
    if (animator == nullptr || memberCount >= kMaxMembers)
        return;
    members[memberCount++] = animator;
    membersToSort = 1;
}

void AnimationGroup::RemoveMember(ElementAnimator* animator)
{
    for (uint32_t i = 0; i < memberCount; ++i)
        if (members[i] == animator)
        {
            // The last member fills the gap, which can break the priority order, so a new sort is
            // requested.
            members[i] = members[--memberCount];
            membersToSort = 1;
            return;
        }
}

bool AnimationGroup::Evaluate(const DovBinding::BindingManager* context)
{
    CachedBoundValue reader;
    reader.SetPath(&condition);
    if (mode == 0)
    {
        uint8_t value = 0;
        // A condition that does not resolve lets the group run.
        return reader.Read(context, value) ? value != 0 : true;
    }
    if (mode == 1)
    {
        int32_t value = 0;
        if (!reader.Read(context, value))
            return true;
        // True while the integer stays the same. lastValue starts at 0, so reads of 3, 3, 4, 4
        // give false, true, false, true; a false sends a running group back to idle, and the next
        // true restarts it.
        const bool same = value == lastValue;
        lastValue = value;
        return same;
    }
    return false;
}

float AnimationGroup::PaceFor() const
{
    for (uint32_t i = 0; i < paceCount; ++i)
        if (int32_t(paces[i].priority) == currentPriority)
            return paces[i].pace;
    return defaultPace;
}

// Needs members sorted by ascending priority, each with its output set. Lower levels are skipped,
// a member of the current level holds the group by returning, and the first higher member gives
// the next level. With priorities 10 and 20 the level goes 0, 10, 20, at most one step per call.
void AnimationGroup::AdvanceLevel()
{
    for (uint32_t i = 0; i < memberCount; ++i)
    {
        const ElementAnimator& member = *members[i];
        const int32_t priority = int32_t(member.output->priority);
        if (priority < currentPriority)
            continue;
        if (priority > currentPriority)
        {
            currentPriority = priority;
            currentPace = PaceFor();
            return;
        }
        if (member.state < kAnimatorIntro)
            return;
        // With a pace of 0.5 the next level may open once progress reaches 0.5; a member past its
        // intro no longer holds it back.
        if (member.state == kAnimatorIntro && member.progress < currentPace)
            return;
    }
}

void AnimationGroup::Update(const DovBinding::BindingManager* context)
{
    // Must come before AdvanceLevel, which relies on this order.
    if (membersToSort)
        std::sort(members, members + memberCount, [](const ElementAnimator* a, const ElementAnimator* b) {
            return int32_t(a->output->priority) < int32_t(b->output->priority);
        });
    if (pacesToSort)
        std::sort(paces, paces + paceCount, [](const Pace& a, const Pace& b) { return a.priority < b.priority; });
    membersToSort = pacesToSort = 0;

    const bool c = Evaluate(context);
    if (state == 0)
    {
        if (c)
        {
            // A start drops the members collected so far; they must be registered again before
            // they can hold back a level.
            memberCount = 0;
            state = 1;
            currentPriority = 0;
            currentPace = PaceFor();
        }
        return;
    }
    state = 2;
    if (!c)
    {
        state = 0;
        currentPriority = kNoPriority;
    }
    else
        AdvanceLevel();
}

void AnimationGroupSet::ResetAll()
{
    for (AnimationGroup& group : groups)
        group.Reset();
}

// Does not look for the name among active groups: a second start with the same name takes another
// slot, and Find returns the earlier one in the array. The group stays idle until an update finds
// its condition true.
uint32_t AnimationGroupSet::Start(const char* nameText, const char* conditionText, int32_t mode, float pacePercent,
                                  const DovBinding::BindingManager* manager, DovBinding::BindingTree* tree)
{
    const uint32_t crc = StringCrc32(nameText ? nameText : "");
    for (AnimationGroup& group : groups)
    {
        if (group.active)
            continue;
        group.Reset();
        group.name = crc;
        group.mode = mode;
        group.active = 1;
        group.condition.Parse(conditionText ? conditionText : "", manager);
        if (tree)
            tree->AddBinding(group.condition);
        group.defaultPace = group.currentPace = pacePercent * 0.01f;
        break;
    }
    return crc;
}

void AnimationGroupSet::Stop(const char* nameText, DovBinding::BindingTree* tree)
{
    if (AnimationGroup* group = FindByName(nameText))
    {
        // Must come before Reset, which replaces the path that the tree was given.
        if (tree)
            tree->RemoveBinding(group->condition);
        group->Reset();
    }
}

AnimationGroup* AnimationGroupSet::Find(uint32_t nameCrc)
{
    for (AnimationGroup& group : groups)
        if (group.active && group.name == nameCrc)
            return &group;
    return nullptr;
}

AnimationGroup* AnimationGroupSet::FindByName(const char* nameText)
{
    return Find(StringCrc32(nameText ? nameText : ""));
}

void AnimationGroupSet::ClearMembersOfActive()
{
    for (AnimationGroup& group : groups)
        if (group.active)
            group.memberCount = 0;
}

void AnimationGroupSet::UpdateAll(const DovBinding::BindingManager* context)
{
    for (AnimationGroup& group : groups)
        if (group.active)
            group.Update(context);
}

void RegisterInGroup(ElementAnimator& animator, AnimationGroupSet& set)
{
    if (animator.output == nullptr || !animator.output->registeredInGroup)
        return;
    if (AnimationGroup* group = set.Find(animator.output->groupName))
    {
        // Removing first also frees a place, so a member of a full group can be registered again.
        group->RemoveMember(&animator);
        group->AddMember(&animator);
    }
}

void RegisterAllInGroups(const AnimatorArray& animators, AnimationGroupSet& set)
{
    for (uint32_t i = 0; i < animators.count; ++i)
        if (animators.animators[i])
            RegisterInGroup(*animators.animators[i], set);
}

bool IsReadyInGroup(ElementAnimator& animator, AnimationGroupSet& set)
{
    AnimationGroup* group = set.Find(animator.output->groupName);
    if (group == nullptr)
        return true;
    if (!animator.output->registeredInGroup)
    {
        // Set first because RegisterInGroup ignores an animator without this flag. Later calls
        // skip the registration until the flag is cleared.
        animator.output->registeredInGroup = 1;
        RegisterInGroup(animator, set);
    }
    if (group->state == 0)
        return false;
    return group->currentPriority >= int32_t(animator.output->priority);
}
} // namespace DovUIAnimation
