/*
 * Tests the file-time random generator and the loading screen manager built on it. The fixture
 * holds a configuration record with three layouts in list A, none in B and four in C, a real
 * layout manager, a clock and a fixed file time, so shuffles and timers are repeatable. The tests
 * raise and withdraw reasons, call Update a known number of times and read the manager's public
 * state, because one call advances the state machine by at most one state.
 */
#include "ui/managers/loading_screen_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/time/game_clock.h"
#include "ui/managers/ui_config_manager.h"
#include "ui/managers/ui_layout_manager.h"
#include "ui/managers/ui_managers_test_support.h"
#include "ui/managers/ui_record_reader.h"

namespace
{
using B = UIRecordBuilder;

TEST(FileTimeRandom, SeedsAndStepsAsTheGameFlowDoes)
{
    // t = 0: 0x5851F42D4C957F2E, then eight steps s * 0x5851F42D4C957F2D + 1.
    uint64_t s = 0x5851F42D4C957F2Eull;
    for (int i = 0; i < 8; ++i)
        s = s * 0x5851F42D4C957F2Dull + 1;
    FileTimeRandom r(0);
    EXPECT_EQ(r.state, s);
    // Next returns the upper half of the state as it was before the step, then advances it once.
    EXPECT_EQ(r.Next(), uint32_t(s >> 32));
    EXPECT_EQ(r.state, s * 0x5851F42D4C957F2Dull + 1);
    // The game flow's random exit takes the same first draw.
    EXPECT_EQ(uint32_t(s >> 32), 2877900904u);
    FileTimeRandom t(0x01D9A0B0C0D0E0F0ull);
    // A nonzero time is multiplied and offset first; with time 0 the product vanishes and the
    // offset alone is left, which is the start value used above.
    uint64_t u = 0x01D9A0B0C0D0E0F0ull * 0x685F98A2018FADE9ull + 0x5851F42D4C957F2Eull;
    for (int i = 0; i < 8; ++i)
        u = u * 0x5851F42D4C957F2Dull + 1;
    EXPECT_EQ(t.state, u);
}

struct LoadingFixture
{
    // Declared before config and heap, whose initialisers take their memory from it; members are
    // initialised in declaration order.
    UIRecordBuilder data;
    uint8_t* config = data.Record(160);
    UIConfigManager configuration;
    UILayoutManager layouts;
    LoadingScreenManager loading;
    UIEnvironment env;
    GameClock clock;
    uint8_t* heap = data.Record(64 * 1024);
    static uint64_t FileTime() { return 0x01D9A0B0C0D0E0F0ull; }

    explicit LoadingFixture(bool withHeap = true)
    {
        configuration.Initialise(nullptr);
        const uint32_t a[3] = {101, 102, 103};
        const uint32_t c[4] = {301, 302, 303, 304};
        data.WordList(config, LoadingScreenManager::kListAOffset, a, 3);
        data.WordList(config, LoadingScreenManager::kListCOffset, c, 4);
        configuration.record = data.HandleOf(config);
        configuration.loadState = 2;
        layouts.Initialise(nullptr, nullptr, nullptr);
        if (withHeap)
            layouts.SetArena(heap, 64 * 1024);
        loading.Initialise();
        // An Update that ticks the hide timer takes 0.1 s, or 100000 microseconds, off it.
        clock.Init(0.1f);
        clock.running = 1;
        env.gameClock = &clock;
        env.fileTime = &FileTime;
    }
    void Update() { loading.Update(layouts, configuration, env); }
    // The layout bundles answer the layout's definition, as a finished load does.
    void LoadDefinition(uint32_t number)
    {
        LayoutInstance* layout = layouts.FindLayout(number);
        // A failed ASSERT leaves this helper only, not the test that called it.
        ASSERT_NE(layout, nullptr);
        ASSERT_NE(layout->definition, nullptr);
        *const_cast<DovResource::THandle*>(layout->definition) = data.HandleOf(data.Record(128));
    }
};

TEST(LoadingScreenManager, StartsIdleWithThePersistentLayout)
{
    LoadingScreenManager m;
    m.Initialise();
    EXPECT_EQ(m.state, 3u);
    EXPECT_EQ(m.currentReason, 16u);
    EXPECT_EQ(m.persistentLayout, 535296u);
    EXPECT_EQ(m.reasonBits, 0u);
    EXPECT_EQ(m.listsReady, 0);
    // Without lists nothing is drawn.
    m.ShowRandomLoadingScreen(2);
    // The draw gave 0, yet the reason is raised and can get a layout once the lists exist.
    EXPECT_EQ(m.chosen[2], 0u);
    EXPECT_TRUE(m.IsReasonRaised(2));
}

TEST(LoadingScreenManager, ListsArePermutationsOfTheConfiguredLayouts)
{
    LoadingFixture f;
    f.Update();
    ASSERT_EQ(f.loading.listsReady, 1);
    const auto& a = f.loading.lists[0];
    ASSERT_EQ(a.count, 3u);
    std::vector<uint32_t> av(a.layouts, a.layouts + 3);
    std::sort(av.begin(), av.end());
    EXPECT_EQ(av, (std::vector<uint32_t>{101, 102, 103}));
    EXPECT_EQ(f.loading.lists[1].count, 0u);
    ASSERT_EQ(f.loading.lists[2].count, 4u);
    // The shuffle's draws, from the injected file time.
    FileTimeRandom r(LoadingFixture::FileTime());
    uint32_t scratch[3] = {101, 102, 103};
    uint32_t n = 3;
    // List A is filled first, so it takes the generator's first three draws, reduced modulo 3, 2
    // and 1 as the scratch entries run out.
    for (uint32_t i = 0; i < 3; ++i, --n)
    {
        const uint32_t pick = r.Next() % n;
        EXPECT_EQ(a.layouts[i], scratch[pick]) << i;
        scratch[pick] = scratch[n - 1];
    }
    // The persistent layout was created from code and hidden at once.
    const LayoutInstance* persistent = f.layouts.FindLayout(535296);
    ASSERT_NE(persistent, nullptr);
    EXPECT_EQ(persistent->shown, 0);
    EXPECT_EQ(persistent->orderIndex, 37u);
}

TEST(LoadingScreenManager, AListIsReadOnlyAsFarAsTheConfigurationsResource)
{
    LoadingFixture f;
    // List A says a thousand layouts and the resource ends right after its three; list C lies
    // past the end.
    uint8_t* a = UIRecord::Pointer(f.config, LoadingScreenManager::kListAOffset);
    // The count is stored four bytes after the start of the list's field.
    B::U32(f.config, LoadingScreenManager::kListAOffset + 4, 1000);
    ResourceEntry* entry = f.data.HandleOf(f.config).entry.Get();
    ASSERT_LT(a, UIRecord::Pointer(f.config, LoadingScreenManager::kListCOffset));
    // The size is measured from the start of the main block to 12 bytes past the start of list A's
    // items, room for three four-byte numbers; the count of 1000 must be cut to 3.
    entry->size[MAIN] = uint32_t(a + 12 - entry->Main());
    f.Update();
    ASSERT_EQ(f.loading.listsReady, 1);
    ASSERT_EQ(f.loading.lists[0].count, 3u);
    std::vector<uint32_t> av(f.loading.lists[0].layouts, f.loading.lists[0].layouts + 3);
    std::sort(av.begin(), av.end());
    EXPECT_EQ(av, (std::vector<uint32_t>{101, 102, 103}));
    EXPECT_EQ(f.loading.lists[2].count, 0u);
}

TEST(LoadingScreenManager, ReasonsDrawFromTheirListsAndAnEmptyListDrawsNothing)
{
    LoadingFixture f;
    f.Update();
    f.loading.ShowRandomLoadingScreen(8);
    EXPECT_EQ(f.loading.chosen[8], f.loading.lists[2].layouts[0]);
    f.loading.ShowRandomLoadingScreen(3);
    EXPECT_EQ(f.loading.chosen[3], f.loading.lists[0].layouts[0]);
    f.loading.ShowRandomLoadingScreen(4);
    EXPECT_EQ(f.loading.chosen[4], f.loading.lists[0].layouts[1]);
    // A raised reason keeps its choice.
    f.loading.ShowRandomLoadingScreen(4);
    EXPECT_EQ(f.loading.chosen[4], f.loading.lists[0].layouts[1]);
    // Takes the third entry of list A. ClearReason forgets that choice, so raising 6 once more
    // makes the fourth draw.
    f.loading.ShowRandomLoadingScreen(6);
    f.loading.ClearReason(6);
    f.loading.ShowRandomLoadingScreen(6);
    // The cursor wraps: the fourth draw from three is the first again.
    EXPECT_EQ(f.loading.chosen[6], f.loading.lists[0].layouts[0]);
    // The configuration has no reason-5 layouts.
    f.loading.ShowRandomLoadingScreen(5);
    EXPECT_EQ(f.loading.chosen[5], 0u);
    EXPECT_TRUE(f.loading.IsReasonRaised(5));
    f.loading.ShowLoadingScreen(9, 777);
    EXPECT_EQ(f.loading.chosen[9], 777u);
    f.loading.ShowLoadingScreen(9, 778);
    EXPECT_EQ(f.loading.chosen[9], 777u);
}

TEST(LoadingScreenManager, ReasonWithoutLayoutsStaysIdle)
{
    LoadingFixture f;
    f.loading.ShowRandomLoadingScreen(5);
    // The first Update builds the lists and draws 0 for reason 5; with no layout chosen the
    // machine does not leave state 3 in the later calls either.
    for (int i = 0; i < 3; ++i)
        f.Update();
    EXPECT_EQ(f.loading.state, 3u);
    EXPECT_EQ(f.loading.shownLayout, 0u);
}

TEST(LoadingScreenManager, NothingToShowOnlyForARaisedReasonWithAnEmptyList)
{
    // The fixture's configuration has layouts in lists A (reasons other than 5 and 8) and C
    // (reason 8), none in list B (reason 5).
    LoadingFixture f;
    f.configuration.loadState = 1;
    f.loading.ShowRandomLoadingScreen(5);
    EXPECT_FALSE(f.loading.HasNothingToShow(5, f.configuration)) << "the configuration is not loaded yet";
    f.configuration.loadState = 2;
    // Two passes: the first reads the configuration directly, the Update at its end builds the
    // lists, and the second pass reads those. The answers must agree.
    for (int built = 0; built < 2; ++built)
    {
        EXPECT_TRUE(f.loading.HasNothingToShow(5, f.configuration)) << built;
        EXPECT_FALSE(f.loading.HasNothingToShow(8, f.configuration)) << "not raised";
        f.loading.ShowRandomLoadingScreen(8);
        EXPECT_FALSE(f.loading.HasNothingToShow(8, f.configuration)) << built;
        f.loading.ShowRandomLoadingScreen(3);
        EXPECT_FALSE(f.loading.HasNothingToShow(3, f.configuration)) << built;
        // A layout number of 0 leaves the reason without a choice, so the next pass still finds
        // nothing to show for 5.
        f.loading.ShowLoadingScreen(5, 0);
        f.loading.ClearReason(8);
        f.loading.ClearReason(3);
        f.Update();
    }
    f.loading.ShowLoadingScreen(5, 777);
    EXPECT_FALSE(f.loading.HasNothingToShow(5, f.configuration)) << "a layout was given for it";
    EXPECT_FALSE(f.loading.HasNothingToShow(16, f.configuration));
}

TEST(LoadingScreenManager, LowestReasonWinsAndIsNotDisplaced)
{
    LoadingFixture f;
    f.loading.ShowLoadingScreen(7, 700);
    f.loading.ShowLoadingScreen(2, 200);
    f.Update(); // idle -> show
    EXPECT_EQ(f.loading.currentReason, 2u);
    EXPECT_EQ(f.loading.chosenLayout, 200u);
    EXPECT_EQ(f.loading.state, 0u);
    f.Update(); // show
    EXPECT_EQ(f.loading.shownLayout, 200u);
    EXPECT_EQ(f.loading.state, 1u);
    ASSERT_NE(f.layouts.FindLayout(200), nullptr);
    EXPECT_EQ(f.layouts.FindLayout(200)->orderIndex, 37u);
    EXPECT_EQ(f.layouts.FindLayout(200)->shown, 1);
    // Showing once its elements are built.
    EXPECT_FALSE(f.loading.IsLoadingScreenShowing(f.layouts));
    f.layouts.FindLayout(200)->state = UILayouts::kLayoutBuilt;
    EXPECT_TRUE(f.loading.IsLoadingScreenShowing(f.layouts));
    // Reason 7 is still raised, so layout 200 stays up, and 7 is not below the remembered reason
    // 2, so it does not take over.
    f.loading.HideLoadingScreen(2);
    f.Update();
    EXPECT_EQ(f.loading.currentReason, 2u);
    EXPECT_EQ(f.loading.state, 1u);
    EXPECT_EQ(f.loading.shownLayout, 200u);
    // A lower reason does displace it.
    f.loading.ShowLoadingScreen(1, 100);
    // Layout 100 now differs from the shown 200, so this call starts hiding 200; 100 is created
    // after the hiding and idle states have passed.
    f.Update();
    EXPECT_EQ(f.loading.currentReason, 1u);
    EXPECT_EQ(f.loading.state, 2u);
}

TEST(LoadingScreenManager, HideRunsTheTransitionAndARaisedReasonShowsTheSameLayoutAgain)
{
    LoadingFixture f;
    f.loading.ShowLoadingScreen(3, 300);
    f.Update();
    f.Update();
    LayoutInstance* layout = f.layouts.FindLayout(300);
    ASSERT_NE(layout, nullptr);
    layout->latestEnds[1] = 250000;
    f.loading.HideLoadingScreen(3);
    f.Update(); // showing -> hiding
    EXPECT_EQ(f.loading.state, 2u);
    EXPECT_EQ(layout->active, 0);
    EXPECT_EQ(f.loading.hideTimer.count, 250000);
    f.Update();
    EXPECT_EQ(f.loading.hideTimer.count, 150000);
    // Reason 3 still holds 300 from before, so nothing is drawn and the hiding layout is brought
    // back.
    f.loading.ShowRandomLoadingScreen(3);
    f.Update();
    EXPECT_EQ(f.loading.state, 1u);
    EXPECT_EQ(f.layouts.FindLayout(300), layout);
    EXPECT_EQ(layout->active, 1);
    EXPECT_EQ(f.layouts.LayoutCount(), 2u);
    f.loading.HideLoadingScreen(3);
    // The first call starts hiding with the timer at 250000 again; the other three leave 150000,
    // 50000 and -50000, which ends it.
    for (int i = 0; i < 4; ++i)
        f.Update();
    EXPECT_EQ(f.loading.state, 3u);
    EXPECT_EQ(f.loading.shownLayout, 0u);
    EXPECT_EQ(f.layouts.FindLayout(300), nullptr);
    // Idle with no reason forgets the choice.
    f.Update();
    EXPECT_EQ(f.loading.chosenLayout, 0u);
    EXPECT_EQ(f.loading.currentReason, 16u);
}

TEST(LoadingScreenManager, PersistentLayoutIsHiddenNeverUnloaded)
{
    LoadingFixture f;
    f.loading.ShowLoadingScreen(0, 535296);
    f.Update();
    // The first Update has created the layout. With its definition in place, the next one just
    // sets the shown flag and the layout count stays at 1.
    f.LoadDefinition(535296);
    f.Update();
    LayoutInstance* persistent = f.layouts.FindLayout(535296);
    ASSERT_NE(persistent, nullptr);
    EXPECT_EQ(persistent->shown, 1);
    EXPECT_EQ(f.layouts.LayoutCount(), 1u);
    f.loading.HideLoadingScreen(0);
    f.Update();
    // The call before entered the hiding state; this one finds the timer run out and drops the
    // flag while the layout stays.
    f.Update();
    EXPECT_EQ(f.loading.state, 3u);
    EXPECT_EQ(f.layouts.FindLayout(535296), persistent);
    EXPECT_EQ(persistent->shown, 0);
}

TEST(LoadingScreenManager, ShowingNeedsAHeapAndABuiltLayout)
{
    LoadingFixture f(false);
    f.loading.shownLayout = 42;
    EXPECT_FALSE(f.loading.IsLoadingScreenShowing(f.layouts));
    LoadingFixture g;
    g.loading.shownLayout = 42;
    // No live layout has number 42, and that counts as showing. Once a waiting one exists below,
    // the answer turns false until it is built.
    EXPECT_TRUE(g.loading.IsLoadingScreenShowing(g.layouts));
    g.layouts.CreateLayoutFromCode(42, 0, nullptr, nullptr, nullptr, 0, 0, 1, 37, 0, 0);
    g.layouts.FindLayout(42)->state = UILayouts::kLayoutWaiting;
    EXPECT_FALSE(g.loading.IsLoadingScreenShowing(g.layouts));
    g.loading.shownLayout = 0;
    EXPECT_FALSE(g.loading.IsLoadingScreenShowing(g.layouts));
}
} // namespace
