/*
 * Decides which loading layout is on screen and moves it through showing and hiding. Raising a
 * reason sets its bit and may fix its layout; Update later picks the lowest raised reason and
 * advances a state machine by at most one state per call: 3 idle, 0 create, 1 showing, 2 hiding,
 * then 3 again. The first Update also shuffles the configured layouts into three lists and creates
 * the persistent layout hidden. A layout number of 0 means none throughout.
 */
#include "ui/managers/loading_screen_manager.h"

#include "core/time/date_time.h"
#include "ui/managers/ui_config_manager.h"
#include "ui/managers/ui_layout_manager.h"
#include "ui/managers/ui_record_reader.h"

namespace
{
uint32_t ListIndexFor(uint32_t reason) { return reason == 5 ? 1 : reason == 8 ? 2 : 0; }

uint64_t SystemFileTime()
{
    DateTime now;
    now.SetUseLocalTime(1);
    now.SetToNow();
    return now.GetFileTime();
}
} // namespace

void LoadingScreenManager::Initialise()
{
    *this = LoadingScreenManager();
}

uint32_t LoadingScreenManager::Draw(uint32_t reason)
{
    if (listsReady == 0)
        return 0;
    List& list = lists[ListIndexFor(reason)];
    // A configuration without layouts for the list draws none.
    if (list.count == 0)
        return 0;
    const uint32_t layout = list.layouts[list.cursor % list.count];
    // The cursor wraps, so a list of three yields entries 0, 1, 2 and then 0 again.
    list.cursor = (list.cursor + 1) % list.count;
    return layout;
}

void LoadingScreenManager::ShowRandomLoadingScreen(uint32_t reason)
{
    if (reason >= kReasons)
        return;
    // An earlier choice is kept. If the lists are not built yet the draw gives 0, and Update draws
    // again for the raised reason.
    if (chosen[reason] == 0)
        chosen[reason] = Draw(reason);
    reasonBits |= 1u << reason;
}

void LoadingScreenManager::ShowLoadingScreen(uint32_t reason, uint32_t layoutNumber)
{
    if (reason >= kReasons)
        return;
    if (chosen[reason] == 0)
        chosen[reason] = layoutNumber;
    reasonBits |= 1u << reason;
}

// The choice stays behind, so raising the reason again brings back the same layout; ClearReason
// drops it as well.
void LoadingScreenManager::HideLoadingScreen(uint32_t reason)
{
    if (reason < kReasons)
        reasonBits &= ~(1u << reason);
}

void LoadingScreenManager::ClearReason(uint32_t reason)
{
    if (reason >= kReasons)
        return;
    reasonBits &= ~(1u << reason);
    chosen[reason] = 0;
}

bool LoadingScreenManager::HasNothingToShow(uint32_t reason, const UIConfigManager& config) const
{
    // IsReasonRaised accepts numbers up to 31, so the range test has to come before chosen is
    // indexed.
    if (!IsReasonRaised(reason) || reason >= kReasons || chosen[reason] != 0)
        return false;
    if (listsReady != 0)
        return lists[ListIndexFor(reason)].count == 0;
    if (!config.IsLoaded())
        return false;
    static constexpr uint32_t kOffsets[3] = {kListAOffset, kListBOffset, kListCOffset};
    return UIRecord::ListIn(config.Config(), config.Record(), kOffsets[ListIndexFor(reason)], 4).count == 0;
}

bool LoadingScreenManager::IsLoadingScreenShowing(const UILayoutManager& layouts) const
{
    if (shownLayout == 0 || !layouts.HasArena())
        return false;
    const LayoutInstance* layout = layouts.FindLayout(shownLayout);
    // A number with no live layout behind it counts as showing; a live one has to be built first.
    return layout == nullptr || layout->IsBuilt();
}

void LoadingScreenManager::BuildLists(const UIConfigManager& config, uint64_t fileTime)
{
    FileTimeRandom random(fileTime);
    static constexpr uint32_t kOffsets[3] = {kListAOffset, kListBOffset, kListCOffset};
    for (uint32_t l = 0; l < 3; ++l)
    {
        // Outside data: only the layout numbers that lie in the configuration's resource.
        const UIRecord::List source = UIRecord::ListIn(config.Config(), config.Record(), kOffsets[l], 4);
        uint32_t scratch[kListCapacity];
        uint32_t n = 0;
        for (uint32_t i = 0; i < source.count && n < kListCapacity; ++i)
            scratch[n++] = UIRecord::U32(source.items, i * 4);
        List& list = lists[l];
        list.count = 0;
        list.cursor = 0;
        // Shuffles by drawing without replacement: the last entry fills the gap. From 101, 102,
        // 103 a pick of 0 takes 101 and leaves 103, 102 for the next draw.
        while (n > 0)
        {
            const uint32_t pick = random.Next() % n;
            list.layouts[list.count++] = scratch[pick];
            scratch[pick] = scratch[n - 1];
            --n;
        }
    }
    listsReady = 1;
}

void LoadingScreenManager::Update(UILayoutManager& layouts, const UIConfigManager& config, const UIEnvironment& env)
{
    if (listsReady == 0)
    {
        BuildLists(config, env.fileTime != nullptr ? env.fileTime() : SystemFileTime());
        const uint32_t slot = layouts.CreateLayoutFromCode(persistentLayout, 0, nullptr, nullptr, nullptr, 0.0f,
                                                           0.0f, 1, kOrderIndex, 0, 0);
        layouts.SetLayoutVisibleFlag(slot, 0);
    }
    for (uint32_t r = 0; r < kReasons; ++r)
    {
        // currentReason drops to r on a hit, so with 7 and 2 raised from idle, 2 is taken and 7 is
        // skipped. A withdrawn reason keeps its place until a lower one is raised or the idle
        // state resets it.
        if (((reasonBits >> r) & 1u) == 0 || r >= currentReason)
            continue;
        if (chosen[r] == 0)
            chosen[r] = Draw(r);
        chosenLayout = chosen[r];
        currentReason = r;
    }
    switch (state)
    {
    case 0:
        shownLayout = chosenLayout;
        if (shownLayout == persistentLayout && layouts.IsLayoutDefinitionLoaded(shownLayout))
        {
            if (LayoutInstance* layout = layouts.FindLayout(shownLayout))
                layout->shown = 1;
        }
        else
            layouts.CreateLayoutFromCode(shownLayout, 0, nullptr, nullptr, nullptr, 0.0f, 0.0f, 1, kOrderIndex, 0, 0);
        state = 1;
        break;
    case 1:
        // Any raised reason keeps the layout up, not just the one that chose it. It goes when all
        // are withdrawn or a lower reason has chosen another layout.
        if (reasonBits != 0 && shownLayout == chosenLayout && shownLayout != 0)
            break;
        if (LayoutInstance* layout = layouts.FindLayout(shownLayout))
        {
            layout->SetActive(layouts.elementPool, 0);
            hideTimer.count = int64_t(layout->latestEnds[1]);
        }
        else
            hideTimer.count = 0;
        state = 2;
        break;
    case 2:
        // Same test as in state 1: a reason raised during the transition cancels the hiding
        // without creating the layout anew.
        if (reasonBits != 0 && shownLayout == chosenLayout && shownLayout != 0)
        {
            layouts.SetLayoutVisible(shownLayout, 1);
            state = 1;
            break;
        }
        if (env.gameClock != nullptr)
            hideTimer.Tick(*env.gameClock);
        if (hideTimer.count <= 0)
        {
            if (shownLayout != persistentLayout)
                layouts.UnloadLayout(shownLayout);
            else if (LayoutInstance* layout = layouts.FindLayout(shownLayout))
                layout->shown = 0;
            shownLayout = 0;
            state = 3;
        }
        break;
    default:
        if (reasonBits != 0 && chosenLayout != 0)
            state = 0;
        else
        {
            chosenLayout = 0;
            currentReason = kNoReason;
        }
        break;
    }
}
