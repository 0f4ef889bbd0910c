/*
 * Drives a layout manager through its slot table, heap, bundle answers and group states, then the
 * effect-script parser through its tracks. GroupFixture builds a group of two screens as raw
 * records, and StartAtCreate enters the state machine at state 3, so tests that use it need no
 * loader. From there one Update creates the layouts, the next finds their definitions in and moves
 * to state 5, and a third shows a screen; the number of Update calls in each group test follows
 * from these steps. Where a load would have to be answered, the test writes the completion or list
 * state itself.
 */
#include "ui/managers/ui_layout_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/memory/heap_test_support.h"
#include "core/memory/memory_heap.h"
#include "core/text/crc.h"
#include "core/time/game_clock.h"
#include "resource/loader/loader_test_support.h"
#include "ui/managers/ui_managers.h"
#include "ui/managers/ui_managers_test_support.h"

namespace
{
using B = UIRecordBuilder;

// CreateLayout returns the slot as the caller's handle. The same value, kNone, comes back for a
// missing heap and for a full table, so a caller cannot tell the two apart from the result.
TEST(UILayoutManager, SlotsAreTakenLowestFirstAndFullTablesCreateNothing)
{
    UIRecordBuilder data;
    UILayoutManager m;
    m.Initialise(nullptr, nullptr, nullptr);
    LayoutInstanceParams params;
    // No heap yet.
    EXPECT_EQ(m.CreateLayout(params), 0x7fffffffu);
    ASSERT_TRUE(m.SetArena(data.Record(256 * 1024), 256 * 1024));
    for (uint32_t i = 0; i < 70; ++i)
    {
        // Slot i gets number 1000 + i, so unloading number 1005 further down frees slot 5.
        params.definitionId = 1000 + i;
        ASSERT_EQ(m.CreateLayout(params), i);
    }
    EXPECT_EQ(m.CreateLayout(params), 0x7fffffffu);
    // Slot 5 is freed first and slot 2 second, yet the next two layouts land in 2 and then 5: the
    // search starts from the lowest slot and does not reuse the one freed last.
    m.UnloadLayout(1005);
    m.UnloadLayoutAt(2);
    EXPECT_EQ(m.GetLayoutAt(2), nullptr);
    params.definitionId = 5;
    EXPECT_EQ(m.CreateLayout(params), 2u);
    EXPECT_EQ(m.CreateLayout(params), 5u);
    // Slots 2 and 5 now both hold a layout with number 5, as numbers need not be unique. The
    // lookup stops at the lower slot, and ownerId tells which slot a layout sits in.
    EXPECT_EQ(m.FindLayout(5)->ownerId, 2u);
    EXPECT_EQ(m.FindLayout(999), nullptr);
    // The setters ignore absent layouts.
    m.SetLayoutVisible(999, 1);
    // Valid slots are 0 to 69, so 71 lies past the table and must not be written through.
    m.SetLayoutOrder(71, 3);
    m.SetLayoutOrder(2, 9);
    EXPECT_EQ(m.GetLayoutAt(2)->orderIndex, 9u);
}

TEST(UILayoutManager, AFullHeapLeavesTheSlotFree)
{
    UIRecordBuilder data;
    UILayoutManager m;
    m.Initialise(nullptr, nullptr, nullptr);
    const uint32_t room = UICompactingArena::AlignedSize(sizeof(LayoutInstance));
    // The arena has room for two aligned layouts and 16 bytes more, so the third creation fails on
    // memory while 68 slots are still free. The failed attempt must leave slot 2 null and the
    // count at 2.
    ASSERT_TRUE(m.SetArena(data.Record(room * 2 + 16), room * 2 + 16));
    LayoutInstanceParams params;
    EXPECT_EQ(m.CreateLayout(params), 0u);
    EXPECT_EQ(m.CreateLayout(params), 1u);
    EXPECT_EQ(m.CreateLayout(params), 0x7fffffffu);
    EXPECT_EQ(m.GetLayoutAt(2), nullptr);
    EXPECT_EQ(m.LayoutCount(), 2u);
    // Compaction squeezes out the freed block and the layouts follow.
    params.definitionId = 77;
    m.UnloadLayoutAt(0);
    // Kept only to compare addresses. Compact moves the blocks, so a layout pointer taken before
    // it is stale afterwards; hold the slot or the number and ask again.
    const LayoutInstance* before = m.GetLayoutAt(1);
    m.Compact();
    ASSERT_NE(m.GetLayoutAt(1), nullptr);
    EXPECT_NE(m.GetLayoutAt(1), before);
    EXPECT_EQ(m.GetLayoutAt(1)->ownerId, 1u);
    EXPECT_EQ(m.CreateLayout(params), 0u);
    EXPECT_EQ(m.FindLayout(77)->ownerId, 0u);
}

TEST(UILayoutManager, ALayoutWhoseBundleFailedIsMissingOnceTheLoadHasAnswered)
{
    UIRecordBuilder data;
    UILayoutManager m;
    m.Initialise(nullptr, nullptr, nullptr);
    m.SetArena(data.Record(64 * 1024), 64 * 1024);
    const uint32_t slot = m.CreateLayoutFromCode(42, 0, nullptr, nullptr, nullptr, 0, 0, 1, 0, 0, 0);
    ASSERT_EQ(slot, 0u);
    const LayoutInstance* l = m.GetLayoutAt(slot);
    ASSERT_NE(l->definition, nullptr);
    // A layout's definition is the address of the handle inside its bundle entry, not a copy of
    // the handle. Matching addresses therefore finds the entry, and writing that entry changes
    // what the layout sees.
    BundleGroup::Entry* entry = nullptr;
    for (uint32_t i = 0; i < BundleGroup::kEntries; ++i)
        if (&m.layoutBundles.GetEntry(i).handle == l->definition)
            entry = const_cast<BundleGroup::Entry*>(&m.layoutBundles.GetEntry(i));
    ASSERT_NE(entry, nullptr);
    // Missing means that the load has ended, well or badly, and the handle is still null. Idle and
    // pending completions are not an answer yet, so a null handle there is no failure.
    struct Case
    {
        uint32_t completion;
        bool withData;
        bool missing;
    } cases[] = {
        {BundleGroup::kCompletionIdle, false, false},    // queued
        {BundleGroup::kCompletionPending, false, false}, // loading
        {7, false, true},                                // the file could not be read
        {BundleGroup::kCompletionDone, false, true},     // loaded without the definition
        {BundleGroup::kCompletionDone, true, false},
    };
    for (const Case& c : cases)
    {
        // Both fields are rewritten for each case, so no row depends on the one before it.
        entry->completion = c.completion;
        entry->handle = c.withData ? data.HandleOf(data.Record(64)) : DovResource::THandle();
        EXPECT_EQ(m.IsDefinitionMissingAt(slot), c.missing) << c.completion << " " << c.withData;
    }
    EXPECT_FALSE(m.IsDefinitionMissingAt(5)) << "an empty slot";
    entry->completion = BundleGroup::kCompletionDone;
    m.UnloadLayoutAt(slot);
}

TEST(UILayoutManager, CodeLayoutsCarryTheirPositionAndOrder)
{
    UIRecordBuilder data;
    UILayoutManager m;
    m.Initialise(nullptr, nullptr, nullptr);
    m.SetArena(data.Record(64 * 1024), 64 * 1024);
    const uint32_t slot = m.CreateLayoutFromCode(42, 3, "MAP", nullptr, nullptr, 10.0f, 20.0f, 1, 37, 0, 0);
    ASSERT_EQ(slot, 0u);
    const LayoutInstance* l = m.GetLayoutAt(slot);
    EXPECT_EQ(l->definitionId, 42u);
    EXPECT_EQ(l->orderIndex, 37u);
    EXPECT_EQ(l->shown, 1);
    EXPECT_EQ(l->nameIndex, 3);
    // The view name is turned into a number when the layout is created: "MAP" becomes 6.
    EXPECT_EQ(l->view, 6u);
    EXPECT_EQ(l->transformCount, 1u);
    // The x and y arguments become one transform of kind 1 with constant values, the same kind
    // that a definition's position gives in the reference test below.
    EXPECT_EQ(l->transforms[0].kind, 1u);
    EXPECT_EQ(l->transforms[0].constant.y, 20.0f);
    // The definition is asked of the layout bundles by number; it counts once the bundle is in.
    ASSERT_NE(l->definition, nullptr);
    EXPECT_FALSE(m.IsLayoutDefinitionLoaded(42));
    *const_cast<DovResource::THandle*>(l->definition) = data.HandleOf(data.Record(128));
    EXPECT_TRUE(m.IsLayoutDefinitionLoaded(42));
    EXPECT_FALSE(m.IsLayoutDefinitionLoaded(43));
    // This setter changes only the shown byte. The active byte stays 1, unlike a timed hide, which
    // clears active first and shown later.
    m.SetLayoutVisibleFlag(slot, 0);
    EXPECT_EQ(l->shown, 0);
    EXPECT_EQ(l->active, 1);
    const uint32_t ids[3] = {4, 5, 6};
    m.AppendToLayout(slot, ids, 3, nullptr);
    // Slot 9 is empty, so the ids are dropped without touching the layout in slot 0.
    m.AppendToLayout(9, ids, 3, nullptr);
    ASSERT_EQ(l->elementCount, 3u);
    EXPECT_EQ(l->elementIds[2], 6u);
    // Unloading gives the definition back to the bundles.
    m.UnloadLayoutAt(slot);
    EXPECT_EQ(m.GetLayoutAt(slot), nullptr);
}

// A group with two screens; both list layout 11 under the same definition, so it is made once.
struct GroupFixture
{
    // Declared first because the initialisers below take records from it. Members are destroyed in
    // reverse order, so it also outlasts the managers that point into those records.
    UIRecordBuilder data;
    // The block, the heap on it and the managers stand in this order so that the managers go first
    // and the heap's memory goes after its users.
    CallerBlock treeBlock{256 * 1024};
    MemoryHeap treeHeap;
    std::unique_ptr<UIManagers> block = std::make_unique<UIManagers>();
    UIEnvironment env;
    GameClock clock;
    uint8_t* group = data.Record(64);
    uint8_t* screens[2] = {data.Record(80), data.Record(80)};
    uint8_t* definitions[3] = {data.Record(112), data.Record(112), data.Record(112)};
    uint8_t* hideSet = data.Record(96);

    GroupFixture()
    {
        EXPECT_TRUE(treeHeap.Init(treeBlock.data(), 256 * 1024));
        block->Initialise(nullptr, nullptr, nullptr);
        block->bindingTree.Init(&treeHeap);
        block->layouts.SetArena(data.Record(128 * 1024), 128 * 1024);
        // Each Update advances the clock by 0.1 s, which takes 100000 microseconds off a running
        // screen timer.
        clock.Init(0.1f);
        clock.running = 1;
        env.gameClock = &clock;
        // In state 11 with the clock unpaused the layouts themselves are not updated; only the
        // group state machine moves. States that a test writes into a layout therefore stay as
        // written.
        env.gameLogicState = 11;
        // The word at 16 is the definition hash, the second half of the key that FindLayoutByKey
        // takes.
        for (uint32_t i = 0; i < 3; ++i)
            B::U32(definitions[i], 16, 0xD0 + i);
        // Definition 1's hide tracks end at 300 ms.
        data.Text(hideSet, 32, "FADE(100,200,OUT)");
        B::Ptr(definitions[1], 96, hideSet);
        B::U32(group, 16, 7);
        B::U32(group, 32, 55);
        // The group's list points at entries, and each entry reaches its screen through a handle
        // at 32. The order of the entries decides which screen is the first.
        uint8_t* entries[2] = {data.Record(48), data.Record(48)};
        for (uint32_t s = 0; s < 2; ++s)
        {
            data.Handle(entries[s], 32, screens[s]);
            B::U32(screens[s], 16, 100 + s);
        }
        data.PointerList(group, 36, entries, 2);
        // Four references in the two screens give three layouts, because number 11 with definition
        // 1 occurs in both. The position in each list becomes the layout's order on that screen.
        uint8_t* refsA[2] = {Reference(10, 0), Reference(11, 1)};
        data.PointerList(screens[0], 52, refsA, 2);
        uint8_t* refsB[2] = {Reference(11, 1), Reference(12, 2)};
        data.PointerList(screens[1], 52, refsB, 2);
        screens[0][72] = 1;
        // The word at 68 is the track a screen requests. Screen 100 leaves it at 0, so a 9 can
        // only have come from screen 101.
        B::U32(screens[1], 68, 9);
        // Only screen 100 lists this parameter, so finding "Intro" by name tells whether that
        // screen has been entered or left.
        uint8_t* parameter = data.Record(80);
        data.Text(parameter, 32, "Intro");
        data.Text(parameter, 40, "");
        B::F32(parameter, 48, 50.0f);
        data.PointerList(screens[0], 36, &parameter, 1);
    }
    // A layout reference: the definition's handle at 32 and the layout number at 40. Number and
    // definition hash together identify a shared layout, so two separate records can name the same
    // one.
    uint8_t* Reference(uint32_t number, uint32_t definition)
    {
        uint8_t* r = data.Record(48);
        data.Handle(r, 32, definitions[definition]);
        B::U32(r, 40, number);
        return r;
    }
    UILayoutManager& Layouts() { return block->layouts; }
    // Puts the machine where it would be once the group record has arrived: states 0 to 2, which
    // wait for the loading screen, the bundle and the record, are skipped. The record's handle has
    // to be set here, as nothing else supplies it on this path.
    void StartAtCreate()
    {
        Layouts().RequestedGroup = 7;
        Layouts().groupRecord = data.HandleOf(group);
        Layouts().currentGroup = 7;
        Layouts().GroupState = 3;
    }
    void Update() { Layouts().Update(*block, env); }
};

TEST(UILayoutManager, GroupCreatesSharedLayoutsOnceAndShowsTheFirstScreen)
{
    GroupFixture f;
    f.StartAtCreate();
    // Raised by hand, since StartAtCreate skips the idle state that would raise it. Reaching state
    // 5 must lower reason 13 and clear its chosen layout.
    f.block->loadingScreens.ShowLoadingScreen(13, 5);
    f.Update();
    EXPECT_EQ(f.Layouts().GroupState, 4u);
    EXPECT_EQ(f.Layouts().nameCount, 3u);
    EXPECT_EQ(f.Layouts().LayoutCount(), 3u);
    EXPECT_EQ(f.block->palette.RequestedPalette, 55u);
    // A layout whose definition has not loaded holds the group in state 4.
    LayoutInstance* third = f.Layouts().FindLayoutByKey(12, 0xD2);
    const DovResource::THandle* loaded = third->definition;
    ASSERT_NE(loaded, nullptr);
    // Only screen 101 uses this layout, yet it holds up the whole group: state 4 waits for the
    // definitions of all the group's layouts, not just those of the first screen.
    third->definition = nullptr;
    f.Update();
    EXPECT_EQ(f.Layouts().GroupState, 4u);
    EXPECT_TRUE(f.block->loadingScreens.IsReasonRaised(13));
    third->definition = loaded;
    f.Update();
    EXPECT_EQ(f.Layouts().GroupState, 5u);
    EXPECT_FALSE(f.block->loadingScreens.IsReasonRaised(13));
    EXPECT_EQ(f.block->loadingScreens.chosen[13], 0u);
    // Running: the first screen is shown in reference order.
    const uint32_t counter = UILayouts::DrawCounter();
    f.Update();
    EXPECT_EQ(f.Layouts().RequestedScreen, 100u);
    EXPECT_EQ(f.Layouts().activeScreen.offset, f.data.HandleOf(f.screens[0]).offset);
    EXPECT_TRUE(f.Layouts().GetActiveScreenFlag());
    LayoutInstance* a = f.Layouts().FindLayoutByKey(10, 0xD0);
    LayoutInstance* b = f.Layouts().FindLayoutByKey(11, 0xD1);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->shown, 1);
    EXPECT_EQ(b->shown, 1);
    EXPECT_EQ(a->orderIndex, 0u);
    EXPECT_EQ(b->orderIndex, 1u);
    // The draw key is the order times 100000000 plus the counter, which steps by 100000 for each
    // shown layout and wraps at 100000000. The counter is shared beyond this fixture, so the
    // expected keys start from the value read before the update.
    const uint32_t ca = (counter + 100000) % 100000000;
    const uint32_t cb = (ca + 100000) % 100000000;
    EXPECT_EQ(a->drawKey, ca);
    EXPECT_EQ(b->drawKey, 100000000u + cb);
    EXPECT_EQ(f.Layouts().FindLayoutByKey(12, 0xD2)->shown, 0);
    EXPECT_NE(f.block->parameters.FindByName("Intro"), nullptr);
    EXPECT_EQ(f.block->songs.RequestedTrack, 0u);
}

TEST(UILayoutManager, DrawCounterWraps)
{
    GroupFixture f;
    f.StartAtCreate();
    f.Update();
    f.Update();
    // One step before the wrap: 99900000 + 100000 gives 0 for layout 10, and the next step gives
    // 100000 for layout 11, whose order 1 adds 100000000.
    UILayouts::SetDrawCounterForTests(99900000);
    f.Update();
    EXPECT_EQ(f.Layouts().FindLayoutByKey(10, 0xD0)->drawKey, 0u);
    EXPECT_EQ(f.Layouts().FindLayoutByKey(11, 0xD1)->drawKey, 100000000u + 100000u);
}

TEST(UILayoutManager, ScreenChangeWithoutByte73HidesAtOnce)
{
    GroupFixture f;
    f.StartAtCreate();
    for (int i = 0; i < 3; ++i)
        f.Update();
    f.Layouts().RequestedScreen = 101;
    // Leaving and entering happen in this single update: layout 10 is hidden, "Intro" is removed,
    // and screen 101 brings in its layout and its track.
    f.Update();
    EXPECT_EQ(f.Layouts().FindLayoutByKey(10, 0xD0)->shown, 0);
    EXPECT_EQ(f.Layouts().activeScreen.offset, f.data.HandleOf(f.screens[1]).offset);
    EXPECT_EQ(f.Layouts().FindLayoutByKey(12, 0xD2)->shown, 1);
    EXPECT_EQ(f.block->parameters.FindByName("Intro"), nullptr);
    EXPECT_EQ(f.block->songs.RequestedTrack, 9u);
    EXPECT_FALSE(f.Layouts().GetActiveScreenFlag());
}

TEST(UILayoutManager, ScreenChangeWithByte73WaitsForTheLongestHide)
{
    GroupFixture f;
    // The byte is read from the screen being left, so it is set on screen 100 and not on 101.
    f.screens[0][73] = 1;
    f.StartAtCreate();
    for (int i = 0; i < 3; ++i)
        f.Update();
    // The hide time is the latest end of the elements' hide tracks, which their builds raise.
    LayoutInstance* shared = f.Layouts().FindLayoutByKey(11, 0xD1);
    // Index 1 holds the hide end in microseconds. The test writes it because no elements are built
    // here to raise it.
    shared->latestEnds[1] = 300000;
    f.Layouts().RequestedScreen = 101;
    f.Update();
    EXPECT_EQ(f.Layouts().screenTimer.count, 300000);
    // While the timer runs the layout is inactive but still shown, so its hide tracks can play,
    // and the old screen stays the active one.
    EXPECT_EQ(shared->active, 0);
    EXPECT_EQ(shared->shown, 1);
    EXPECT_EQ(f.Layouts().activeScreen.offset, f.data.HandleOf(f.screens[0]).offset);
    // The update that starts the timer takes nothing off it. These two bring 300000 down to
    // 100000, and the one after them reaches 0 and switches the screen.
    f.Update();
    f.Update();
    EXPECT_EQ(f.Layouts().screenTimer.count, 100000);
    EXPECT_EQ(f.Layouts().activeScreen.offset, f.data.HandleOf(f.screens[0]).offset);
    f.Update();
    EXPECT_EQ(f.Layouts().FindLayoutByKey(10, 0xD0)->shown, 0);
    EXPECT_EQ(f.Layouts().activeScreen.offset, f.data.HandleOf(f.screens[1]).offset);
    // The shared layout is shown again by the new screen.
    EXPECT_EQ(shared->shown, 1);
    EXPECT_EQ(shared->active, 1);
}

TEST(UILayoutManager, UnknownScreenResetsToTheFirst)
{
    GroupFixture f;
    f.StartAtCreate();
    f.Update();
    f.Update();
    // Requested before any screen has been shown. A number the group does not list falls back to
    // 0, which the next update reads as a request for the first screen.
    f.Layouts().RequestedScreen = 555;
    f.Update();
    EXPECT_EQ(f.Layouts().RequestedScreen, 0u);
    EXPECT_TRUE(f.Layouts().activeScreen.IsNull());
    f.Update();
    EXPECT_EQ(f.Layouts().RequestedScreen, 100u);
    EXPECT_FALSE(f.Layouts().activeScreen.IsNull());
}

TEST(UILayoutManager, GroupZeroUnloadsAndReturnsToIdle)
{
    GroupFixture f;
    f.Layouts().ShowLoadingScreenForGroup = 0;
    f.StartAtCreate();
    for (int i = 0; i < 3; ++i)
        f.Update();
    f.Layouts().RequestedGroup = 0;
    // One update drops the layouts, names, palette, record and active screen together. State 6
    // then only waits for an unload, and as none was started here the next update is idle again.
    f.Update();
    EXPECT_EQ(f.Layouts().GroupState, 6u);
    // A resident group record is not unloaded.
    EXPECT_EQ(f.Layouts().groupUnloadList.state, Contract::StateIdle);
    EXPECT_EQ(f.Layouts().LayoutCount(), 0u);
    EXPECT_EQ(f.Layouts().nameCount, 0u);
    EXPECT_TRUE(f.Layouts().groupRecord.IsNull());
    EXPECT_TRUE(f.Layouts().activeScreen.IsNull());
    EXPECT_EQ(f.block->palette.RequestedPalette, 0u);
    f.Update();
    EXPECT_EQ(f.Layouts().GroupState, 0u);
    EXPECT_EQ(f.Layouts().currentGroup, 0u);
    // Reason 13 raised by someone is cleared in idle without a group.
    f.block->loadingScreens.ShowLoadingScreen(13, 4);
    f.Update();
    EXPECT_FALSE(f.block->loadingScreens.IsReasonRaised(13));
    EXPECT_EQ(f.block->loadingScreens.chosen[13], 0u);
    // Entering again creates the layouts anew.
    f.StartAtCreate();
    f.Update();
    EXPECT_EQ(f.Layouts().LayoutCount(), 3u);
}

TEST(UILayoutManager, AGroupLoadedWithItsBundleUnloadsTheBundle)
{
    // The block is made before the resource manager runs (the shared road map's request takes
    // no entries of its), and goes before it; the manager never answers: the test gives the
    // loader's answers.
    auto fixture = std::make_unique<GroupFixture>();
    loader_test::ManagerRig rig;
    ASSERT_TRUE(rig.Start());
    // The fixture pointer is declared before the rig and would outlive it. This guard is declared
    // after the rig, so it is destroyed first and drops the fixture in time, also when a failed
    // ASSERT returns early.
    struct DropFirst
    {
        std::unique_ptr<GroupFixture>& fixture;
        ~DropFirst() { fixture.reset(); }
    } drop{fixture};
    GroupFixture& f = *fixture;
    UILayoutManager& m = f.Layouts();
    m.ShowLoadingScreenForGroup = 0;
    m.LoadGroupBundle = 1;
    m.RequestedGroup = 7;
    // With the group's loading screen switched off, idle starts the load in the first update
    // instead of waiting for a layout to be shown.
    f.Update();
    EXPECT_EQ(m.GroupState, 1u);
    const BundleLoadEntry* load = m.groupLoadList.head;
    ASSERT_NE(load, nullptr);
    EXPECT_STREQ(load->name, "UI\\GROUPS\\7.BNDL");
    EXPECT_EQ(m.groupLoadList.state, Contract::StateWaiting);
    f.Update();
    EXPECT_EQ(m.GroupState, 1u) << "the group waits for its bundle";
    // Stands in for the loader's answer. Only after it does the group ask for its record, by the
    // group number as id.
    m.groupLoadList.state = Contract::StateComplete;
    f.Update();
    EXPECT_EQ(m.GroupState, 2u);
    ASSERT_NE(m.groupAcquireList.head, nullptr);
    EXPECT_EQ(m.groupAcquireList.head->idLow, 7u);
    m.groupRecord = f.data.HandleOf(f.group);
    m.groupAcquireList.state = Contract::StateComplete;
    // States 2 to 5 take a few updates. The bound of 8 makes a stuck group fail the assertion
    // below instead of looping for ever.
    for (int i = 0; i < 8 && m.GroupState != 5; ++i)
        f.Update();
    ASSERT_EQ(m.GroupState, 5u);
    EXPECT_EQ(m.LayoutCount(), 3u);
    EXPECT_EQ(m.groupUnloadList.state, Contract::StateIdle);

    // Leaving it unloads the bundle it loaded, and the group waits for that before it is idle.
    m.RequestedGroup = 0;
    f.Update();
    EXPECT_EQ(m.GroupState, 6u);
    const BundleUnloadEntry* unload = m.groupUnloadList.head;
    ASSERT_NE(unload, nullptr);
    EXPECT_STREQ(unload->name, "UI\\GROUPS\\7.BNDL");
    EXPECT_EQ(m.groupUnloadList.state, Contract::StateWaiting);
    f.Update();
    EXPECT_EQ(m.GroupState, 6u);
    m.groupUnloadList.state = Contract::StateComplete;
    f.Update();
    EXPECT_EQ(m.GroupState, 0u);
    EXPECT_EQ(m.currentGroup, 0u);
}

TEST(UILayoutManager, IdleWaitsForTheGroupLoadingScreen)
{
    GroupFixture f;
    f.Layouts().RequestedGroup = 7;
    f.Update();
    // Reason 13 is raised; no loading layout is shown yet, so the group waits.
    EXPECT_TRUE(f.block->loadingScreens.IsReasonRaised(13));
    EXPECT_EQ(f.Layouts().GroupState, 0u);
    // The group waits for the layout named here to be built, so that something covers the screen
    // before loading starts. Naming it is not enough, and neither is a layout that is still
    // waiting.
    f.block->loadingScreens.shownLayout = 4242;
    f.Layouts().CreateLayoutFromCode(4242, 0, nullptr, nullptr, nullptr, 0, 0, 1, 37, 0, 0);
    f.Layouts().FindLayout(4242)->state = UILayouts::kLayoutWaiting;
    f.Update();
    EXPECT_EQ(f.Layouts().GroupState, 0u);
    f.Layouts().FindLayout(4242)->state = UILayouts::kLayoutBuilt;
    f.Update();
    EXPECT_EQ(f.Layouts().GroupState, 1u);
    EXPECT_EQ(f.Layouts().currentGroup, 7u);
}

TEST(UILayoutManager, LayoutsUpdateOnlyWhilePausedOrNotRunning)
{
    GroupFixture f;
    f.Layouts().CreateLayoutFromCode(1, 0, nullptr, nullptr, nullptr, 0, 0, 1, 0, 0, 0);
    f.Layouts().CreateLayoutFromCode(2, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0);
    // A reloading layout counts its updates down.
    for (uint32_t n : {1u, 2u})
    {
        // The countdown falls by one per layout update, which makes it a counter of the updates
        // that got through.
        f.Layouts().FindLayout(n)->state = UILayouts::kLayoutReloading;
        f.Layouts().FindLayout(n)->reloadCountdown = 5;
    }
    f.env.gameLogicState = 11;
    f.env.clockPaused = 0;
    f.Update();
    EXPECT_EQ(f.Layouts().FindLayout(1)->reloadCountdown, 5);
    f.env.clockPaused = 1;
    f.Update();
    EXPECT_EQ(f.Layouts().FindLayout(1)->reloadCountdown, 4);
    // Layout 2 was created hidden and counts down as well: being hidden does not keep a layout
    // from updating.
    EXPECT_EQ(f.Layouts().FindLayout(2)->reloadCountdown, 4);
    f.env.clockPaused = 0;
    f.env.gameLogicState = 10;
    f.Update();
    EXPECT_EQ(f.Layouts().FindLayout(1)->reloadCountdown, 3);
}

TEST(UILayoutManager, ReferenceParamsFromTheDefinition)
{
    GroupFixture f;
    uint8_t* def = f.definitions[0];
    f.data.Text(def, 32, "HUD_");
    f.data.Text(def, 40, "Car.Matrix");
    B::U32(def, 48, 4);
    B::U32(def, 52, 6);
    // Codes 0 to 4 each have a view name; 9 has none and falls back to "MAIN".
    const struct
    {
        uint32_t code;
        const char* view;
    } views[] = {{0, "MAIN"}, {1, "WORLDNONCAM"}, {2, "WORLD"}, {3, "MAPNONCAM"}, {4, "MAP"}, {9, "MAIN"}};
    uint8_t* scale = f.data.Record(64);
    B::F32(scale, 44, 2.0f);
    uint8_t* position = f.data.Record(64);
    B::F32(position, 44, 5.0f);
    B::F32(position, 48, 6.0f);
    uint8_t* rotation = f.data.Record(64);
    B::F32(rotation, 52, 90.0f);
    B::Ptr(def, 76, scale);
    B::Ptr(def, 92, position);
    B::Ptr(def, 72, rotation);
    std::vector<uint8_t*> sets;
    // Eight sets, one more than the parameters hold, so the cut at seven shows. Each has its name
    // at 64, trigger text at 40, index at 72 and kind at 76.
    for (int i = 0; i < 8; ++i)
    {
        uint8_t* s = f.data.Record(96);
        f.data.Text(s, 64, ("Set" + std::to_string(i)).c_str());
        f.data.Text(s, 40, i == 0 ? "Go" : "");
        B::U32(s, 72, uint32_t(i));
        B::U32(s, 76, 3);
        sets.push_back(s);
    }
    f.data.PointerList(def, 80, sets.data(), 8);
    for (const auto& v : views)
    {
        B::U32(def, 56, v.code);
        LayoutInstanceParams p;
        f.Layouts().BuildParamsFromReference(f.Reference(10, 0), p);
        EXPECT_STREQ(p.viewName, v.view);
        EXPECT_EQ(p.definitionId, 10u);
        EXPECT_EQ(p.anchor, 4u);
        EXPECT_EQ(p.nameIndex, 6);
        EXPECT_STREQ(p.namePrefix, "HUD_");
        EXPECT_STREQ(p.boundMatrixPath, "Car.Matrix");
        EXPECT_EQ(p.useCache, 1);
        EXPECT_EQ(p.initiallyShown, 0);
        ASSERT_EQ(p.transformCount, 3u);
        // The definition's own transforms come out in the fixed order scale, position, rotation,
        // as kinds 3, 1 and 2, whatever the order of their fields in the record.
        EXPECT_EQ(p.transforms[0].kind, 3u);
        EXPECT_FLOAT_EQ(p.transforms[0].value.x, 2.0f);
        EXPECT_FLOAT_EQ(p.transforms[0].value.w, 2.0f);
        EXPECT_EQ(p.transforms[1].kind, 1u);
        EXPECT_FLOAT_EQ(p.transforms[1].value.y, 6.0f);
        EXPECT_EQ(p.transforms[2].kind, 2u);
        // Rotations are stored in degrees and handed on in radians: 90 becomes about 1.5708.
        EXPECT_FLOAT_EQ(p.transforms[2].value.z, 90.0f * 0.017453292f);
        // No main set: seven of the eight listed sets fit.
        ASSERT_EQ(p.animationSetCount, 7u);
        EXPECT_STREQ(p.animationSets[0].name.GetText(), "Set0");
        EXPECT_EQ(p.animationSets[0].hasTrigger, 1);
        // Triggers are compared as CRC-32 values, so the text itself is not kept in the
        // parameters.
        EXPECT_EQ(p.animationSets[0].trigger, StringCrc32("Go"));
        EXPECT_EQ(p.animationSets[1].hasTrigger, 0);
        EXPECT_EQ(p.animationSets[6].index, 6);
        EXPECT_EQ(p.animationSets[6].kind, 3);
        EXPECT_EQ(p.animationSets[6].ownSet, 0);
    }
    // Listed transform parameters replace the three, at most five of them.
    std::vector<uint8_t*> ops;
    // Six records against a limit of five. Kind 2 makes them rotations, and the text at 32 is the
    // path that the value is bound to.
    for (int i = 0; i < 6; ++i)
    {
        uint8_t* op = f.data.Record(64);
        B::U32(op, 40, 2);
        B::F32(op, 44, 180.0f);
        f.data.Text(op, 32, "Path.X");
        ops.push_back(op);
    }
    f.data.PointerList(def, 60, ops.data(), 6);
    // The main set takes the first of the seven places, which leaves six for the list: Set0 to
    // Set5. Set7 is also the eighth in the list, beyond that cut, so it appears once.
    B::Ptr(def, 96, sets[7]);
    LayoutInstanceParams p;
    f.Layouts().BuildParamsFromReference(f.Reference(10, 0), p);
    ASSERT_EQ(p.transformCount, 5u);
    EXPECT_FLOAT_EQ(p.transforms[4].value.x, 180.0f * 0.017453292f);
    // Only x is converted to radians; w keeps the first number as it was written, 180.
    EXPECT_FLOAT_EQ(p.transforms[4].value.w, 180.0f);
    EXPECT_STREQ(p.transforms[4].bindingPath, "Path.X");
    // The main set comes first and owns itself; six listed sets follow.
    ASSERT_EQ(p.animationSetCount, 7u);
    EXPECT_STREQ(p.animationSets[0].name.GetText(), "Set7");
    EXPECT_EQ(p.animationSets[0].ownSet, 1);
    EXPECT_STREQ(p.animationSets[6].name.GetText(), "Set5");
}

TEST(ParseTextEffects, ReadsEffectsWithValuesEasingsAndNoises)
{
    AnimationTrackList list;
    // The first two arguments are start and duration in milliseconds. Easing and noise words are
    // taken out wherever they follow, and what remains is joined again with commas and without the
    // blanks: "10, 20, EASEIN" leaves "10,20".
    ParseTextEffects("FADE(0,500,IN), MOVE(100, 250, 10, 20, EASEIN), SCALE(1.5,2,,NOISERANDOM)", list);
    ASSERT_EQ(list.count, 3u);
    EXPECT_EQ(list.records[0].kind, uint32_t(DovUIAnimation::kEffectFade));
    EXPECT_EQ(list.records[0].startUs, 0);
    EXPECT_EQ(list.records[0].durationUs, 500000);
    EXPECT_STREQ(list.records[0].parameters.GetText(), "IN");
    EXPECT_EQ(list.records[0].easing, 0u);
    EXPECT_EQ(list.records[1].kind, uint32_t(DovUIAnimation::kEffectMove));
    EXPECT_EQ(list.records[1].startUs, 100000);
    EXPECT_EQ(list.records[1].durationUs, 250000);
    EXPECT_STREQ(list.records[1].parameters.GetText(), "10,20");
    EXPECT_EQ(list.records[1].easing, uint32_t(DovUIAnimation::kEaseIn));
    EXPECT_EQ(list.records[1].noise, 0u);
    EXPECT_EQ(list.records[2].kind, uint32_t(DovUIAnimation::kEffectScale));
    // 1.5 ms in single precision times 1000.00006.
    EXPECT_EQ(list.records[2].startUs, 1500);
    EXPECT_EQ(list.records[2].durationUs, 2000);
    EXPECT_EQ(list.records[2].noise, uint32_t(DovUIAnimation::kNoiseRandom));
    EXPECT_EQ(list.records[2].easing, 0u);
}

TEST(ParseTextEffects, TimesAreSinglePrecisionMicroseconds)
{
    // 3000000 ms times 1000.00006 is about 3000000183, and single precision steps by 256 at that
    // size, so the result is 3000000256. It no longer fits 32 bits, hence the 64-bit times.
    // Negative starts are kept.
    const struct
    {
        const char* text;
        int64_t start, duration;
    } cases[] = {
        {"FADE(0.001,1)", 1, 1000},
        {"FADE(16.7,33.3)", 16700, 33300},
        {"FADE(3000000,0)", 3000000256, 0},
        {"FADE(-5,7)", -5000, 7000},
    };
    for (const auto& c : cases)
    {
        AnimationTrackList list;
        ParseTextEffects(c.text, list);
        ASSERT_EQ(list.count, 1u) << c.text;
        EXPECT_EQ(list.records[0].startUs, c.start) << c.text;
        EXPECT_EQ(list.records[0].durationUs, c.duration) << c.text;
    }
}

TEST(ParseTextEffects, EachEffectStartsAfreshAndLongValuesAreCut)
{
    AnimationTrackList list;
    const std::string value(100, 'x');
    // The value of 100 characters is cut to 63, and the words after it must still be recognised.
    ParseTextEffects(("FADE(1,2," + value + ",EASEOUT,NOISEIN),BOGUS(3,4)").c_str(), list);
    ASSERT_EQ(list.count, 2u);
    EXPECT_EQ(list.records[0].parameters.GetLength(), 63u);
    EXPECT_EQ(list.records[0].easing, uint32_t(DovUIAnimation::kEaseOut));
    EXPECT_EQ(list.records[0].noise, uint32_t(DovUIAnimation::kNoiseIn));
    // An unknown effect name still gives a track with its times, marked by the count value as its
    // kind, so code that indexes by kind has to expect it.
    EXPECT_EQ(list.records[1].kind, uint32_t(DovUIAnimation::kEffectKindCount));
    EXPECT_EQ(list.records[1].startUs, 3000);
    EXPECT_STREQ(list.records[1].parameters.GetText(), "");
    EXPECT_EQ(list.records[1].easing, 0u);
    EXPECT_EQ(list.records[1].noise, 0u);
    // Nothing, an unterminated effect and a null text give no tracks.
    for (const char* text : {"", "FADE(1,2", "   ", static_cast<const char*>(nullptr)})
    {
        AnimationTrackList empty;
        ParseTextEffects(text, empty);
        EXPECT_EQ(empty.count, 0u);
    }
}
} // namespace
