/*
 * Steps lists by hand against a fake template store and checks their state, entries and positions
 * after each stage. The tests decide when the template is there through store.handle, and feed
 * bound values by writing the sample and then updating the tree. Expected coordinates all follow
 * from one template shape of 50 by 20, so a change to that shape shifts them throughout.
 */
#include "ui/layouts/repeating_list.h"

#include <gtest/gtest.h>

#include "ui/layouts/layout_test_support.h"

using namespace UILayouts;
using LayoutTest::RecordFactory;

namespace
{
struct ListFixture : ::testing::Test, LayoutTest::PoolFixture
{
    ListFixture()
    {
        lists.Initialise(&store, &heapRecord);
        // The template: one shape 50 wide and 20 high at (0, 0).
        RecordFactory::Element shape = records.Make(kTypeShape);
        UIRecordBuilder::U32(shape.base, 244, 50);
        UIRecordBuilder::U32(shape.base, 144, 20);
        loaded = records.Layout({shape});
        args.owner = 3;
        args.templateId = 77;
        args.path = "Cars";
        args.context = &manager;
    }
    // Instances live in the fixture's heap and pool, so they are given back here, while those base
    // members still exist. Reset also covers lists that were never registered.
    ~ListFixture() override { lists.Reset(&pool, &tree); }
    // Calls UpdateList directly, since lists from CreateList are not reached by the manager's
    // Update.
    void Run(UIRepeatingList& list, int updates)
    {
        for (int i = 0; i < updates; ++i)
            lists.UpdateList(list, &pool, &services);
    }

    RecordFactory records;
    LayoutTest::FakeStore store;
    DovResource::THandle loaded;
    UIRepeatingListManager lists;
    RepeatingListArgs args;
};
} // namespace

TEST_F(ListFixture, PathsAndTheTemplateRequest)
{
    UIRepeatingList* list = lists.CreateList(args);
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list->itemPath.GetText(), "Cars[#]");
    EXPECT_EQ(list->state, 1u);
    EXPECT_EQ(store.lastNumber, 77u);
    EXPECT_EQ(store.lastKeyWord, 1u);
    EXPECT_EQ(store.lastKeyByte, 0);
    const uint32_t firstId = list->id;
    args.path = "~Hud.Rows";
    UIRepeatingList* second = lists.CreateList(args);
    EXPECT_STREQ(second->itemPath.GetText(), "Hud.Rows");
    EXPECT_EQ(second->id, firstId + 1);
    EXPECT_EQ(lists.registeredCount, 0u);
    args.path = nullptr;
    EXPECT_STREQ(lists.CreateList(args)->itemPath.GetText(), "[#]");
    EXPECT_NE(lists.CreateList(args), nullptr);
    // No free record.
    EXPECT_EQ(lists.CreateList(args), nullptr);
}

TEST_F(ListFixture, AFifthRegisteredListIsRefusedAndOwnersDestroyTheirOwn)
{
    for (uint32_t i = 0; i < 4; ++i)
    {
        // Owners alternate 0, 1, 0, 1, so destroying owner 1 moves another of its own lists into
        // the slot just emptied, which must be checked again.
        args.owner = i % 2;
        ASSERT_NE(lists.CreateRegisteredList(args), nullptr);
    }
    EXPECT_EQ(lists.CreateRegisteredList(args), nullptr);
    EXPECT_EQ(lists.registeredCount, 4u);
    // An owner without lists changes nothing.
    lists.DestroyLists(9, &pool, &tree);
    EXPECT_EQ(lists.registeredCount, 4u);
    EXPECT_EQ(store.releases, 0u);
    lists.DestroyLists(1, &pool, &tree);
    EXPECT_EQ(lists.registeredCount, 2u);
    EXPECT_EQ(store.releases, 2u);
    EXPECT_EQ(store.releasedNumber, 77u);
    for (uint32_t i = 0; i < lists.registeredCount; ++i)
        EXPECT_EQ(lists.registered[i]->owner, 0u);
    // The freed records are taken again.
    args.owner = 5;
    EXPECT_NE(lists.CreateRegisteredList(args), nullptr);
    EXPECT_EQ(lists.registeredCount, 3u);
}

TEST_F(ListFixture, TheCountIsReadOnceAndHeldToTwelve)
{
    const struct
    {
        int32_t bound;
        uint32_t entries;
    } cases[] = {{20, 12}, {-3, 0}, {5, 5}, {12, 12}};
    for (const auto& c : cases)
    {
        sample.i32 = c.bound;
        args.countPath = "Sample.I32";
        // Differs from every expected entry count, so a list that ignored the bound value would
        // fail each case.
        args.initialCount = 2;
        UIRepeatingList* list = lists.CreateList(args);
        ASSERT_NE(list, nullptr);
        tree.Update();
        // Waiting for the template.
        Run(*list, 2);
        EXPECT_EQ(list->state, 1u);
        // The list polls the handle it got at creation, so filling it now ends the wait without a
        // new request.
        store.handle = loaded;
        Run(*list, 1);
        EXPECT_EQ(list->state, 2u);
        Run(*list, 1);
        EXPECT_EQ(list->entryCount, c.entries) << c.bound;
        EXPECT_EQ(list->state, 3u);
        sample.i32 = 1;
        Run(*list, 3);
        EXPECT_EQ(list->entryCount, c.entries) << c.bound;
        EXPECT_EQ(list->state, 4u);
        // Frees the record for the next case. Four cases without this would use up all four
        // records and leave none for the list created after the loop. The emptied handle makes the
        // next case wait again.
        lists.Reset(&pool, &tree);
        store.handle = DovResource::THandle();
    }
    // Without a count path the count given at creation stands.
    args.countPath = nullptr;
    args.initialCount = 5;
    store.handle = loaded;
    UIRepeatingList* list = lists.CreateList(args);
    Run(*list, 3);
    EXPECT_EQ(list->entryCount, 5u);
    EXPECT_EQ(list->entries[4].scale.x, 1.0f);
    // Entry ids are drawn in one loop when the count is settled, so neighbours are consecutive.
    EXPECT_EQ(list->entries[4].id, list->entries[3].id + 1);
}

TEST_F(ListFixture, EntriesBindTheirIndexAndStackAlongTheAxis)
{
    store.handle = loaded;
    args.initialCount = 3;
    args.alongGap = 4;
    args.crossStep = 2;
    args.orientation = 0;
    args.maskA = 8;
    UIRepeatingList* list = lists.CreateRegisteredList(args);
    // CreateList leaves the origin at 0, so the test sets it before the first placement.
    list->origin = KoMathVPU::Vector4{100, 200, 100, 100};
    // The first update finds the template and the second settles the count, which leaves two for
    // building the instances.
    for (int i = 0; i < 4; ++i)
        lists.Update(&pool, &services);
    ASSERT_EQ(list->state, 4u);
    ASSERT_NE(list->entries[2].instance, nullptr);
    LayoutInstance& third = *list->entries[2].instance;
    EXPECT_TRUE(third.IsBuilt());
    EXPECT_EQ(third.nameIndex, 2);
    FixedStringN<256> name;
    third.ResolveName("Speed", name);
    EXPECT_STREQ(name.GetText(), "Cars[2].Speed");
    EXPECT_EQ(third.maskA, 8u);
    EXPECT_EQ(pool.ElementCount(), 3u);
    // Vertical: each entry 20 high plus the gap of 4, stepping 2 across.
    EXPECT_EQ(list->entries[0].size.y, 20.0f);
    EXPECT_EQ(list->entries[0].size.x, 50.0f);
    EXPECT_EQ(list->entries[0].position.y, 200.0f);
    EXPECT_EQ(list->entries[1].position.y, 224.0f);
    EXPECT_EQ(list->entries[2].position.y, 248.0f);
    // Two cross steps of 2 from the origin's 100.
    EXPECT_EQ(list->entries[2].position.x, 104.0f);
    EXPECT_EQ(third.transforms[0].constant.y, 248.0f);
    EXPECT_EQ(list->entries[0].instance->transforms[0].constant.y, 200.0f);
    EXPECT_EQ(list->entries[0].instance->transforms[0].constant.x, 100.0f);
    EXPECT_EQ(list->entries[1].instance->transforms[0].value.y, 224.0f);

    // The row before the first index is placed backwards.
    list->firstIndex = 1;
    lists.Update(&pool, &services);
    EXPECT_EQ(list->entries[1].position.y, 200.0f);
    EXPECT_EQ(list->entries[0].position.y, 176.0f);
    EXPECT_EQ(list->entries[0].position.x, 98.0f);
    EXPECT_EQ(list->entries[2].position.y, 224.0f);

    // The owner's lists go with their entries' elements.
    lists.DestroyLists(3, &pool, &tree);
    EXPECT_EQ(pool.ElementCount(), 0u);
    // Every block taken for the entries must have been returned, not just their elements removed
    // from the pool.
    EXPECT_EQ(heapRecord.liveBlocks, 0u);
}

TEST_F(ListFixture, HorizontalListsSlideBackOnATrigger)
{
    store.handle = loaded;
    args.initialCount = 2;
    args.alongGap = 10;
    args.orientation = 1;
    args.scrollSpeed = 300.0f; // 30 units a 0.1 s step
    args.forwardTrigger = "Sample.Bool";
    sample.flag = 0;
    UIRepeatingList* list = lists.CreateRegisteredList(args);
    list->origin = KoMathVPU::Vector4{100, 5, 100, 100};
    tree.Update();
    for (int i = 0; i < 4; ++i)
        lists.Update(&pool, &services);
    ASSERT_EQ(list->state, 4u);
    EXPECT_EQ(list->entries[0].position.x, 100.0f);
    // 100 plus the width of 50 and the gap of 10.
    EXPECT_EQ(list->entries[1].position.x, 160.0f);
    EXPECT_EQ(list->entries[1].position.y, 5.0f);

    // Forward: the row starts out by the first entry's x and slides back at the speed.
    sample.flag = 1;
    tree.Update();
    lists.Update(&pool, &services);
    EXPECT_EQ(list->scrollingForward, 1);
    // The slide starts at the entry's x of 100 and loses the first 30 in the same update.
    EXPECT_EQ(list->scrollOffset[0], 70.0f);
    EXPECT_EQ(list->scrollOffset[1], 0.0f);
    EXPECT_EQ(list->entries[0].position.x, 170.0f);
    // The trigger has to drop, or each update would start the slide afresh from the entry's
    // current position.
    sample.flag = 0;
    tree.Update();
    // The offset runs 40, 10, then -20, which is held at 0 and ends the slide.
    const float expected[] = {140.0f, 110.0f, 100.0f};
    for (float x : expected)
    {
        lists.Update(&pool, &services);
        EXPECT_EQ(list->entries[0].position.x, x);
    }
    EXPECT_EQ(list->scrollingForward, 0);
    EXPECT_EQ(list->scrollOffset[0], 0.0f);
    EXPECT_EQ(list->firstIndex, 0u);

    // Backward, from the entry before the first index, the other way.
    list->firstIndex = 1;
    // This update puts entry 0 at 100 - 60 = 40, the position from which the backward slide then
    // starts.
    lists.Update(&pool, &services);
    EXPECT_EQ(list->entries[0].position.x, 40.0f);
    // Forward is tested before backward and is bound to the same flag, so it must be unbound for
    // the backward branch to be reached.
    list->forwardPath = DovBinding::BindingPath();
    list->forwardReader = DovUIAnimation::CachedBoundValue();
    list->backwardPath = Path("Sample.Bool");
    list->backwardReader.SetPath(&list->backwardPath);
    sample.flag = 1;
    tree.Update();
    lists.Update(&pool, &services);
    EXPECT_EQ(list->scrollingBackward, 1);
    // 40 less one step of 30; the row is shifted to the negative side, so entry 1 shows at 100 -
    // 10 = 90.
    EXPECT_EQ(list->scrollOffset[0], 10.0f);
    EXPECT_EQ(list->entries[1].position.x, 90.0f);
    sample.flag = 0;
    tree.Update();
    lists.Update(&pool, &services);
    EXPECT_EQ(list->scrollingBackward, 0);
    EXPECT_EQ(list->entries[1].position.x, 100.0f);
}
