/*
 * Runs, hides, orders and groups UI layouts for the length of a flow state, through the links
 * returned by UI(). Entry starts or changes something, ChooseExit does the work of each update,
 * IsFinished holds the state while instances are still hiding, and OnFinish releases or restores.
 * Handles come from runLayout or are found again by layout id, with 0 meaning no instance. The
 * sequence state is the most involved: it alternates two slots, so the next layout loads while the
 * current one is on screen.
 */
#include "flow/behaviours/layout_behaviours.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/text/unique_id.h"
#include "flow/behaviours/flow_ui_services.h"
#include "flow/machine/flow_ids.h"
#include "gamelogic/game_logic_module.h"
#include "player/peripherals/peripherals_module.h"
#include "resource/binding/binding_path.h"
#include "resource/binding/typed_binding_readers.h"

using namespace FlowServices;
using namespace FlowUI;
using namespace FlowLayouts;
using DovCore::UniqueId;

namespace LayoutKeys
{
// The ids are built from the exact parameter texts, so odd spellings such as "BindingIndx" are
// part of the key; another spelling would look up another parameter.
constexpr UniqueId kLayout = UniqueId::FromString("LAYOUT");
constexpr UniqueId kRunHighest = UniqueId::FromString("RUN_HIGHEST");
constexpr UniqueId kBindingIndex = UniqueId::FromString("BindingIndx");
constexpr UniqueId kOrigin = UniqueId::FromString("Origin");
constexpr UniqueId kMenuName = UniqueId::FromString("MENUNAME");
constexpr UniqueId kMenuEntries = UniqueId::FromString("MENUENTRIES");
constexpr UniqueId kLayouts = UniqueId::FromString("LAYOUTS");
constexpr UniqueId kLifetimes = UniqueId::FromString("LIFETIMES");
constexpr UniqueId kExitControls = UniqueId::FromString("EXITCTRLS");
constexpr UniqueId kIterationBinding = UniqueId::FromString("ITERBINDING");
constexpr UniqueId kShow = UniqueId::FromString("SHOW");
constexpr UniqueId kLayoutGroup = UniqueId::FromString("LAYOUTGRP");
constexpr UniqueId kLayoutSet = UniqueId::FromString("LAYOUTSET");
constexpr UniqueId kForceSet = UniqueId::FromString("FORCE_SET");
constexpr UniqueId kRestoreOld = UniqueId::FromString("RESTORE_OLD");
} // namespace LayoutKeys

namespace
{

// Reads leading decimal digits only: "12ab" gives 12, while null or a text without digits gives 0.
int32_t ToInt(const char* text)
{
    return text != nullptr ? int32_t(std::strtol(text, nullptr, 10)) : 0;
}

// A flag parameter that is present and "true" in any case.
bool PresentAndTrue(const HSMBehaviour& b, uint64_t id)
{
    return b.HasParameter(id) && IsTrueText(b.GetParameterText(id));
}

uint32_t RunInstance(uint32_t layoutId, uint32_t bindingIndex, const char* mode, const char* origin, uint32_t priority)
{
    // A result of 0 stands for no instance, and InstanceExists treats it that way without asking
    // the link.
    return Ask(UI().runLayout, 0u, layoutId, bindingIndex, mode, origin, 1u, priority);
}

bool InstanceExists(uint32_t handle)
{
    return handle != 0 && Ask(UI().hasLayoutInstance, false, handle);
}

// An instance that has gone counts as hidden: nothing of it is left on screen.
bool HidingFinished(uint32_t handle)
{
    // A missing instance has to count as finished, or a layout that failed to start would hold its
    // state forever.
    return !InstanceExists(handle) || Ask(UI().isLayoutInstanceHidden, false, handle);
}
} // namespace

// --- The run-layout family ---

void RunLayoutBehaviourBase::OnFirstEnter()
{
    pollCounter = 0;
    const uint32_t priority = PresentAndTrue(*this, LayoutKeys::kRunHighest.Value()) ? kHighestPriority : 0;
    instance = RunInstance(uint32_t(GetIntParameter(LayoutKeys::kLayout.Value())), GetBindingIndex(), GetLayoutMode(), GetOriginName(),
                   priority);
    hideRequested = 0;
}

uint32_t RunLayoutBehaviourBase::IsReadyToEnter()
{
    // A missing instance does not block entry; only one that exists and is still loading does.
    if (!InstanceExists(instance))
        return 1;
    if (Ask(UI().isLayoutInstanceReady, false, instance))
    {
        // This count tells IsFinished that the instance became ready, so it skips its extra first
        // pass and goes straight to the hide request.
        ++pollCounter;
        return 1;
    }
    return 0;
}

uint32_t RunLayoutBehaviourBase::IsFinished()
{
    // From a counter of 0, the first call hides, the second hides and records the request, and the
    // third tests for completion. From 1, the first call records the request and the second tests.
    if (pollCounter++ <= 0)
    {
        Tell(UI().setLayoutInstanceVisible, instance, false);
        return 0;
    }
    if (hideRequested == 0)
    {
        Tell(UI().setLayoutInstanceVisible, instance, false);
        hideRequested = 1;
        // Returning here puts at least one poll between the hide request and the first test of
        // whether hiding is done.
        return 0;
    }
    return HidingFinished(instance) ? 1 : 0;
}

void RunLayoutBehaviourBase::OnFinish()
{
    // Released only after IsFinished has let the hiding run its course, so the layout is not cut
    // off while leaving.
    Tell(UI().releaseLayoutInstance, instance);
    pollCounter = 0;
}

uint32_t HSMBehaviourRunWorldLayout::GetBindingIndex() const
{
    return uint32_t(GetIntParameter(LayoutKeys::kBindingIndex.Value()));
}

const char* HSMBehaviourRunWorldLayout::GetOriginName() const
{
    return GetParameterText(LayoutKeys::kOrigin.Value());
}

void HSMBehaviourRunMenuLayout::OnFirstEnter()
{
    RunLayoutBehaviourBase::OnFirstEnter();
    const char* menu = TextOr(*this, LayoutKeys::kMenuName.Value(), kDefaultMenu);
    // The entry count is set only when the menu is there or could be made.
    if (Ask(UI().ensureMenu, false, menu))
        Tell(UI().setMenuVisibleEntries, menu, uint32_t(GetIntParameter(LayoutKeys::kMenuEntries.Value())));
}

void HSMBehaviourRunMenuLayout::OnFinish()
{
    RunLayoutBehaviourBase::OnFinish();
    const char* menu = TextOr(*this, LayoutKeys::kMenuName.Value(), kDefaultMenu);
    // Leaving sets the full capacity and not the count from before entry, so another state's limit
    // on the same menu is not brought back.
    Tell(UI().setMenuVisibleEntries, menu, kMenuCapacity);
}

// --- HSB_RNLAYSEQ ---

void HSMBehaviourRunLayoutSequence::OnFirstEnter()
{
    pollCounter = 0;
    // One pass is the default without a binding. A binding whose path is not valid gives 0, which
    // still plays the list once, because the count is compared only after a pass has ended.
    iterationCount = 1;
    const char* binding = GetParameterText(LayoutKeys::kIterationBinding.Value());
    GameLogicModuleData* owner = Owner();
    if (binding != nullptr && binding[0] != '\0' && owner != nullptr)
    {
        DovBinding::BindingPath path;
        path.Parse(binding, &owner->bindingManager);
        int32_t value = 0;
        if (path.IsValid())
        {
            DovBinding::IntBindingReader reader(&path, &owner->bindingManager);
            reader.Read(&value);
        }
        iterationCount = value;
    }
    const HSMParameter* layouts = FindParameter(LayoutKeys::kLayouts.Value());
    const HSMParameter* times = FindParameter(LayoutKeys::kLifetimes.Value());
    const HSMParameter* codes = FindParameter(LayoutKeys::kExitControls.Value());
    // The three lists are capped separately, so indexes below their counts stay within the fixed
    // arrays.
    idCount = std::min(ValueCount(layouts), kMaxLayouts);
    lifetimeCount = std::min(ValueCount(times), kMaxLayouts);
    codeCount = std::min(ValueCount(codes), kMaxLayouts);
    for (uint32_t i = 0; i < kMaxLayouts; ++i)
    {
        layoutIds[i] = i < idCount ? uint32_t(ToInt(ValueText(layouts, i))) : 0;
        const char* time = ValueText(times, i);
        lifetimes[i] = time != nullptr ? float(std::strtod(time, nullptr)) : 0.0f;
        const char* code = ValueText(codes, i);
        // The comparison is exact, case included; a missing or different text means the layout
        // ends by its lifetime.
        exitCodes[i] = code != nullptr && std::strcmp(code, "MENU_ACCEPT") == 0 ? kExitOnAccept : kExitOnLifetime;
    }
    iterationsDone = 0;
    phase = 0;
    lifetimeTimer.count = 0;
    currentSlot = 0;
    slotCount = 2;
    // With fewer than two layouts the slots the list does not fill stay empty, so one layout
    // still shows and hands over to nothing.
    const uint32_t count = LayoutCount();
    // The slots hold a layout index, an iteration and a state. They start on layouts 0 and 1, so
    // the second loads while the first is shown.
    slots[0] = {0, 0, count > 0 ? uint32_t(kStart) : uint32_t(kEmpty)};
    slots[1] = {1, 0, count > 1 ? uint32_t(kStart) : uint32_t(kEmpty)};
}

uint32_t HSMBehaviourRunLayoutSequence::LayoutCount() const
{
    // A layout counts only if it has an id, a lifetime and an exit control: three ids with two
    // lifetimes and three controls give 2.
    return std::min(idCount, std::min(lifetimeCount, codeCount));
}

// Gives a released slot the layout that follows the current one. HideCurrent has already switched
// currentSlot by then, so with three layouts, hiding layout 0 makes layout 1 current and the freed
// slot takes layout 2. After the last layout it takes layout 0 of the next iteration, or becomes
// empty when no iteration is left.
void HSMBehaviourRunLayoutSequence::Refill(Slot& slot)
{
    const Slot& current = slots[currentSlot];
    if (current.layoutIndex < int32_t(LayoutCount()) - 1)
        slot = {current.layoutIndex + 1, iterationsDone, kStart};
    else if (iterationsDone < iterationCount - 1)
        slot = {0, iterationsDone + 1, kStart};
    else
        slot.state = kEmpty;
}

// Moves one slot forward by at most one loading or releasing step per call. Showing and hiding are
// decided in ChooseExit, so a ready slot waits here unchanged.
void HSMBehaviourRunLayoutSequence::StepSlot(Slot& slot)
{
    const uint32_t id = slot.layoutIndex >= 0 && slot.layoutIndex < int32_t(kMaxLayouts) ? layoutIds[slot.layoutIndex]
                                                                                          : 0;
    switch (slot.state)
    {
    case kStart:
    {
        // The iteration counts from 0 but the binding index from 1, so the second pass binds to 2.
        const uint32_t handle = RunInstance(id, uint32_t(slot.iteration + 1), GetLayoutMode(), GetOriginName(), 0);
        // The instance starts hidden so that it does not appear while the current layout is still
        // on screen.
        Tell(UI().setLayoutInstanceVisible, handle, false);
        slot.state = kLoading;
        break;
    }
    case kLoading:
    {
        // The slot keeps no handle; later steps find the instance again by its layout id.
        const uint32_t handle = Ask(UI().findLayoutInstance, 0u, id);
        if (handle != 0 && Ask(UI().isLayoutInstanceReady, false, handle))
            slot.state = kReady;
        break;
    }
    case kHiding:
    {
        const uint32_t handle = Ask(UI().findLayoutInstance, 0u, id);
        if (HidingFinished(handle))
        {
            Tell(UI().releaseLayoutInstance, handle);
            slot.state = kReleased;
        }
        break;
    }
    case kHidden:
        Tell(UI().releaseLayoutInstance, Ask(UI().findLayoutInstance, 0u, id));
        slot.state = kReleased;
        break;
    default:
        break;
    }
    // The refill happens in the call that releases, and the new layout is started by the next
    // call.
    if (slot.state == kReleased)
        Refill(slot);
}

// A nonzero lifetime ends when its timer expires. A zero lifetime ends at once, unless the control
// is the accept input, which then waits for a press. With both a lifetime and accept, whichever
// comes first ends it.
bool HSMBehaviourRunLayoutSequence::HandsOver()
{
    const Slot& current = slots[currentSlot];
    // A negative index becomes a huge unsigned value, so this one comparison catches both ends of
    // the range.
    const uint32_t i = uint32_t(current.layoutIndex) < kMaxLayouts ? uint32_t(current.layoutIndex) : 0;
    const float lifetime = lifetimes[i];
    const uint32_t code = exitCodes[i];
    if (lifetime != 0.0f && lifetimeTimer.IsExpired())
        return true;
    if (lifetime == 0.0f && code == kExitOnLifetime)
        return true;
    return code == kExitOnAccept && IsTriggered(LocalPad(), kMenuAccept);
}

// Starts hiding the shown layout and makes the other slot current. The id must be read before the
// switch, since currentSlot names a different layout afterwards.
void HSMBehaviourRunLayoutSequence::HideCurrent()
{
    Slot& current = slots[currentSlot];
    const uint32_t id = uint32_t(current.layoutIndex) < kMaxLayouts ? layoutIds[current.layoutIndex] : 0;
    Tell(UI().setLayoutInstanceVisible, Ask(UI().findLayoutInstance, 0u, id), false);
    current.state = kHiding;
    currentSlot = 1 - currentSlot;
}

// Phase 0 waits for the current layout to load and shows it, 1 waits for its end, 2 waits for the
// other slot, and 4 closes a pass. A phase that completes runs on into the next, so a layout that
// lasts no time can be shown and handed over in one call.
uint32_t HSMBehaviourRunLayoutSequence::ChooseExit()
{
    // An empty list has nothing to show.
    if (LayoutCount() == 0)
        return SetExit(FlowIds::Exit.Value());
    // Both slots move first, so the phases below see a layout that became ready in this same call.
    StepSlot(slots[0]);
    StepSlot(slots[1]);
    Slot& current = slots[currentSlot];
    const uint32_t index = uint32_t(current.layoutIndex) < kMaxLayouts ? uint32_t(current.layoutIndex) : 0;
    switch (phase)
    {
    case 0:
        if (current.state != kReady)
            break;
        Tell(UI().setLayoutInstanceVisible, Ask(UI().findLayoutInstance, 0u, layoutIds[index]), true);
        // The timer starts when the layout is shown and not when it is requested, so loading time
        // does not shorten its display.
        lifetimeTimer.SetFromSeconds(lifetimes[index]);
        phase = 1;
        [[fallthrough]];
    case 1:
        if (const GameClock* clock = UIClock())
            lifetimeTimer.Tick(*clock);
        if (!HandsOver())
            break;
        phase = 2;
        [[fallthrough]];
    case 2:
    case 3:
    {
        const uint32_t other = slots[1 - currentSlot].state;
        // The current layout stays up until its successor is loaded, which avoids an empty screen
        // between them. An empty slot has nothing to wait for.
        if (other != kReady && other != kEmpty)
            break;
        if (current.layoutIndex < int32_t(LayoutCount()) - 1)
        {
            HideCurrent();
            phase = 0;
        }
        else
            phase = 4;
        break;
    }
    default:
        break;
    }
    if (phase != 4)
        return 0;
    // The last layout of a pass is hidden here too, and the slot that becomes current holds layout
    // 0 of the next pass when there is one.
    HideCurrent();
    ++iterationsDone;
    phase = 0;
    return iterationsDone >= iterationCount ? SetExit(FlowIds::Exit.Value()) : 0;
}

uint32_t HSMBehaviourRunLayoutSequence::IsFinished()
{
    // The first poll answers no, which leaves one poll between leaving and the first test of the
    // slots.
    if (pollCounter++ == 0)
        return 0;
    for (const Slot& slot : slots)
    {
        // These slots hold no instance, so there is nothing to wait for.
        if (slot.state == kReleased || slot.state == kEmpty)
            continue;
        const uint32_t id = uint32_t(slot.layoutIndex) < kMaxLayouts ? layoutIds[slot.layoutIndex] : 0;
        if (!HidingFinished(Ask(UI().findLayoutInstance, 0u, id)))
            return 0;
    }
    return 1;
}

// Releases what the slots still hold. The final layout is normally among them: the exit is taken
// right after its hiding starts, and StepSlot, which would release it, runs only from ChooseExit.
void HSMBehaviourRunLayoutSequence::OnFinish()
{
    pollCounter = 0;
    for (const Slot& slot : slots)
        if (slot.state != kReleased && slot.state != kEmpty)
        {
            const uint32_t id = uint32_t(slot.layoutIndex) < kMaxLayouts ? layoutIds[slot.layoutIndex] : 0;
            const uint32_t handle = Ask(UI().findLayoutInstance, 0u, id);
            if (handle != 0)
                Tell(UI().releaseLayoutInstance, handle);
        }
}

// --- HSB_HDLAYOUT ---

void HSMBehaviourHideLayout::GetLayoutId(uint32_t& out) const
{
    out = uint32_t(GetIntParameter(LayoutKeys::kLayout.Value()));
}

void HSMBehaviourHideLayout::OnFirstEnter()
{
    pollCounter = 0;
    uint32_t id = 0;
    GetLayoutId(id);
    // The visibility is set for the layout id and not for a handle; without a running instance
    // nothing is changed.
    if (Ask(UI().findLayoutInstance, 0u, id) != 0)
        Tell(UI().setLayoutVisible, id, false);
}

uint32_t HSMBehaviourHideLayout::IsReadyToEnter()
{
    ++pollCounter;
    return 1;
}

void HSMBehaviourHideLayout::OnFinish()
{
    uint32_t id = 0;
    GetLayoutId(id);
    // The instance is looked up again because it may have come or gone since entry. If it is
    // there, it is made visible whatever its state was before.
    if (Ask(UI().findLayoutInstance, 0u, id) != 0)
        Tell(UI().setLayoutVisible, id, true);
}

// --- HSB_TOG_LS ---

uint32_t HSMBehaviourToggleLoadingScreen::IsReadyToEnter()
{
    ++pollCounter;
    return 1;
}

uint32_t HSMBehaviourToggleLoadingScreen::ChooseExit()
{
    // A missing or any other text counts as false and withdraws the screen.
    if (IsTrueText(GetParameterText(LayoutKeys::kShow.Value())))
        Tell(Links().showRandomLoadingScreen, kToggleReason);
    else
        Tell(Links().withdrawLoadingScreen, kToggleReason);
    return SetExit(FlowIds::Exit.Value());
}

// --- HSB_ACLAY ---

uint32_t HSMBehaviourCompetitorLayouts::IsReadyToEnter()
{
    ++pollCounter;
    return 1;
}

void HSMBehaviourCompetitorLayouts::ReleaseAll()
{
    for (int32_t r = 0; r < recordCount; ++r)
        Tell(UI().releaseLayoutInstance, records[r].instance);
    recordCount = 0;
}

uint32_t HSMBehaviourCompetitorLayouts::ChooseExit()
{
    uint32_t layout = 0;
    // When the link has no answer the instances that are already running are kept.
    if (Ask(UI().getLoadedGroupCompetitorLayout, false, layout) && layout != currentLayout)
    {
        // A change of layout takes two calls: this one releases the old instances and returns, and
        // the next one starts the new ones.
        if (recordCount > 0)
        {
            ReleaseAll();
            currentLayout = 0;
            return 0;
        }
        if (layout != 0)
        {
            // The binding index and the path count competitors from 1, while the record stores
            // them from 0. The record count is 0 on reaching this loop, so the records fill from
            // the start.
            for (uint32_t k = 1; k <= kCompetitorLayouts; ++k)
            {
                char origin[kOriginChars];
                std::snprintf(origin, sizeof origin, "Players.GetCompetitor[%u].GetPosition", k);
                records[recordCount++] = {RunInstance(layout, k, "WORLD", origin, 0), k - 1};
            }
            currentLayout = layout;
        }
    }
    struct Key
    {
        bool active;
        float distance;
    };
    Key keys[kCompetitorLayouts] = {};
    float camera[3] = {};
    Ask(UI().getCameraPosition, false, camera);
    for (uint32_t c = 0; c < kCompetitorLayouts; ++c)
    {
        float car[3] = {};
        keys[c].active = Ask(UI().getCompetitorCarPosition, false, c, car);
        // Only x and z count, so height does not affect the order. The squared distance sorts the
        // same as the true one and saves the root: offsets of 3 and 4 give 25.
        const float dx = car[0] - camera[0];
        const float dz = car[2] - camera[2];
        keys[c].distance = dx * dx + dz * dz;
    }
    // Active competitors come first, nearest in front; inactive ones compare as equal. The records
    // keep their order between calls, and the stable sort leaves ties as they were, so equal
    // entries do not swap places from update to update.
    std::stable_sort(records, records + recordCount, [&keys](const Record& a, const Record& b) {
        // Sorting moves the records, so the key is found through the stored competitor and not
        // through the position.
        const Key& ka = keys[a.competitor % kCompetitorLayouts];
        const Key& kb = keys[b.competitor % kCompetitorLayouts];
        if (ka.active != kb.active)
            return ka.active;
        return ka.active && ka.distance < kb.distance;
    });
    for (int32_t r = 0; r < recordCount; ++r)
        Tell(UI().setLayoutDrawOrder, records[r].instance, r);
    return 0;
}

void HSMBehaviourCompetitorLayouts::OnFinish()
{
    ReleaseAll();
    currentLayout = 0;
}

// --- SET_LAY_GRP, SET_LAY_SET, RPT_LAYOUTS ---

void HSMBehaviourSetLayoutGroup::OnFirstEnter()
{
    // The old group must be read before the new one is set, as OnFinish puts it back.
    saved = Ask(UI().getHudLayoutGroup, 0u);
    Tell(UI().setHudLayoutGroup, uint32_t(GetIntParameter(LayoutKeys::kLayoutGroup.Value())));
}

void HSMBehaviourSetLayoutGroup::OnFinish()
{
    Tell(UI().setHudLayoutGroup, saved);
}

void HSMBehaviourSetLayoutSet::OnFirstEnter()
{
    saved = Ask(UI().getHudLayoutSet, 0u);
    Tell(UI().setHudLayoutSet, uint32_t(GetIntParameter(LayoutKeys::kLayoutSet.Value())));
}

uint32_t HSMBehaviourSetLayoutSet::ChooseExit()
{
    // With the force flag the set is applied again on each call, which overrides a change made
    // elsewhere while the state runs.
    if (PresentAndTrue(*this, LayoutKeys::kForceSet.Value()))
        Tell(UI().setHudLayoutSet, uint32_t(GetIntParameter(LayoutKeys::kLayoutSet.Value())));
    return 0;
}

void HSMBehaviourSetLayoutSet::OnFinish()
{
    // Restoring is the default: only a parameter that is present and not "true" keeps the new set
    // after leaving.
    if (HasParameter(LayoutKeys::kRestoreOld.Value()) && !IsTrueText(GetParameterText(LayoutKeys::kRestoreOld.Value())))
        return;
    Tell(UI().setHudLayoutSet, saved);
}

// Brings the HUD's group and set in line with the current mode on each call, then updates the
// visibility of the loaded group's layouts. The state takes no exit of its own.
uint32_t HSMBehaviourReportLayouts::ChooseExit()
{
    const uint32_t group = Ask(UI().getModeHudLayoutGroup, 0u);
    const uint32_t set = Ask(UI().getActiveLayoutSet, 0u);
    // Comparing first means the setter is called only when the group really changes; the set below
    // is treated the same way.
    if (group != Ask(UI().getHudLayoutGroup, 0u))
        Tell(UI().setHudLayoutGroup, group);
    if (set != Ask(UI().getHudLayoutSet, 0u))
        Tell(UI().setHudLayoutSet, set);
    uint32_t layouts[64];
    // The array holds 64 ids, so the returned count is capped to keep the loop inside it.
    const uint32_t count = std::min(Ask(UI().getLoadedGroupLayouts, 0u, layouts, uint32_t(64)), uint32_t(64));
    // A single set bit in the loading screen mask is enough to hide the layouts.
    const bool visible = Ask(UI().getLoadingScreenMask, 0u) == 0;
    for (uint32_t i = 0; i < count; ++i)
        Tell(UI().setLayoutVisible, layouts[i], visible);
    return 0;
}
