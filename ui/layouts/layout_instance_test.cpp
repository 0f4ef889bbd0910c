/*
 * Takes one LayoutInstance through its life against a fake definition store, a fake cache and a
 * small element pool. Init picks the source of the definition, and Update then builds the elements
 * once the handle holds data and the instance is shown, placing the instance frame by frame.
 * Hiding, Reload and Destroy give the elements back, and the counters in the fakes, the pool and
 * the heap show what was requested and returned. Draw keys come from a counter shared by the whole
 * process, so the fixture resets it before a test reads exact keys.
 */
#include "ui/layouts/layout_instance.h"

#include <gtest/gtest.h>

#include "ui/layouts/layout_test_support.h"
#include "ui/layouts/repeating_list.h"

using namespace UILayouts;
using LayoutTest::FakeCache;
using LayoutTest::FakeStore;
using LayoutTest::RecordFactory;

namespace
{
// The pool, services, heap record, binding tree, manager and sample data come from PoolFixture. As
// a base it is constructed before the constructor below hands out pointers to them.
struct InstanceFixture : ::testing::Test, LayoutTest::PoolFixture
{
    InstanceFixture()
    {
        // The counter is global and outlives a test. Without this reset, expected keys such as
        // 200300000 would depend on which tests ran earlier.
        ResetDrawCounterForTests();
        lists.Initialise(&store, &heapRecord);
        params.storeContext = &store;
        params.cache = &cache;
        params.heap = &heapRecord;
        params.gameLogic = &services;
        params.definitionId = 42;
    }
    ~InstanceFixture() override
    {
        // Runs while the store, cache, lists and pool still exist, since members and bases are
        // torn down after this body. Some tests, such as ResolveName, end with the instance
        // already destroyed, so Destroy has to tolerate a second call.
        instance.Destroy(&store, &cache, &pool, &lists, &tree, &manager);
    }
    // Fills the handle that the store answers. The instance keeps a pointer to that handle from
    // Init, so a Load made after Init is seen by the next Update, and one made earlier is still
    // there for a later Init.
    void Load(const std::vector<RecordFactory::Element>& elements)
    {
        store.handle = records.Layout(elements);
    }
    // One frame for the instance alone. The elements' own frame is pool.UpdateAll, which tests
    // call separately when they need element animations to move.
    void Update() { instance.Update(&store, &pool, &lists, &services); }

    RecordFactory records;
    FakeStore store;
    FakeCache cache;
    UIRepeatingListManager lists;
    LayoutInstanceParams params;
    LayoutInstance instance;
};
} // namespace

TEST_F(InstanceFixture, InitRequestsByNumberOrTakesACacheReference)
{
    // Two different words, so that a swapped or repeated argument in the request would show.
    params.requestWords[0] = 5;
    params.requestWords[1] = 6;
    instance.Init(params, 9);
    EXPECT_EQ(instance.state, 1u);
    EXPECT_EQ(store.requests, 1u);
    EXPECT_EQ(store.lastNumber, 42u);
    EXPECT_EQ(store.lastKeyWord, 1u);
    EXPECT_EQ(store.lastKeyByte, 0);
    EXPECT_EQ(store.lastWords[0], 5u);
    EXPECT_EQ(store.lastWords[1], 6u);
    EXPECT_EQ(instance.definitionSource, 0);
    EXPECT_EQ(instance.maskA, 0x7fffffffu);
    EXPECT_EQ(instance.maskB, 0x7fffffffu);
    EXPECT_EQ(instance.ownerId, 9u);
    EXPECT_EQ(instance.active, 1);
    EXPECT_EQ(instance.shown, 1);
    // The request has been made, but the handle carries no data until Load, and IsDefinitionLoaded
    // needs both a handle and its data.
    EXPECT_FALSE(instance.IsDefinitionLoaded());
    EXPECT_FALSE(instance.IsBuilt());
    EXPECT_FALSE(instance.IsInState4());
    // The release has to name the same number and key pair as the request: 42, 1 and 0. The cache
    // path further down pairs its own key in the same way.
    instance.Destroy(&store, &cache, &pool, &lists, &tree, &manager);
    EXPECT_EQ(store.releases, 1u);
    EXPECT_EQ(store.releasedNumber, 42u);
    EXPECT_EQ(store.releasedKeyWord, 1u);
    EXPECT_EQ(store.releasedKeyByte, 0);
    EXPECT_EQ(instance.definitionId, 0u);
    EXPECT_EQ(instance.definition, nullptr);

    params.useCache = 1;
    instance.Init(params, 9);
    EXPECT_EQ(cache.refs, 1u);
    EXPECT_EQ(cache.lastNumber, 42u);
    EXPECT_EQ(cache.lastKey, 0x1000001u);
    // Still one request from the first Init: with useCache set, the reference comes from the cache
    // and the store is not asked.
    EXPECT_EQ(store.requests, 1u);
    EXPECT_EQ(instance.definitionSource, 1);
    instance.Destroy(&store, &cache, &pool, &lists, &tree, &manager);
    EXPECT_EQ(cache.releases, 1u);
    EXPECT_EQ(cache.releasedKey, 0x1000001u);
    EXPECT_EQ(store.releases, 1u);

    // A definition handed over is taken as it is.
    DovResource::THandle given = records.Layout({});
    params.useCache = 0;
    // A given handle wins over definitionId, which is still 42 here. Neither the request count nor
    // the cache reference count rises.
    params.definition = &given;
    instance.Init(params, 9);
    EXPECT_EQ(instance.definition, &given);
    EXPECT_TRUE(instance.IsDefinitionLoaded());
    EXPECT_EQ(store.requests, 1u);
    EXPECT_EQ(cache.refs, 1u);
}

TEST_F(InstanceFixture, ProviderIdsCountFromZero)
{
    // The fixture's instance already exists at this point and still gets id 0 below, so the id is
    // taken in Init and not in the constructor.
    TransformProvider::ResetIdCounterForTests();
    instance.Init(params, 0);
    EXPECT_EQ(instance.id, 0u);
    LayoutInstance second;
    second.Init(params, 1);
    EXPECT_EQ(second.id, 1u);
    EXPECT_EQ(second.parent, nullptr);
    // The fixture's destructor looks after its own instance, so this local one must be destroyed
    // by hand while the store and pool are alive.
    second.Destroy(&store, &cache, &pool, &lists, &tree, &manager);
}

TEST_F(InstanceFixture, SetupTakesTheParams)
{
    params.namePrefix = "Hud";
    params.nameIndex = 3;
    params.orderIndex = 2;
    params.anchor = 4;
    // The mixed case is deliberate: view names match without regard to case, and this one gives
    // view 3.
    params.viewName = "worldnonCAM";
    params.transformCount = 2;
    params.transforms[0] = {KoMathVPU::Vector4{1, 2, 3, 1}, 1, nullptr};
    // An operation with a path gets a parsed BindingPath from the heap, while the one above, with
    // a null path, keeps its constant value and takes no block.
    params.transforms[1] = {KoMathVPU::Vector4{2, 2, 1, 2}, 3, "Sample.V4"};
    params.boundMatrixPath = "Sample.M44";
    params.initiallyShown = 0;
    instance.Init(params, 0);
    EXPECT_STREQ(instance.prefix.GetText(), "Hud");
    EXPECT_EQ(instance.nameIndex, 3);
    EXPECT_EQ(instance.orderIndex, 2u);
    EXPECT_EQ(instance.anchor, 4u);
    EXPECT_EQ(instance.view, 3u);
    EXPECT_EQ(instance.shown, 0);
    EXPECT_EQ(instance.transformCount, 2u);
    EXPECT_EQ(instance.transforms[0].bound.path, nullptr);
    ASSERT_NE(instance.transforms[1].bound.path, nullptr);
    // The path must start on a 16-byte boundary, whatever address the heap block itself has.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(instance.transforms[1].bound.path) % 16, 0u);
    EXPECT_EQ(instance.transforms[1].bound.cachedPath, instance.transforms[1].bound.path);
    EXPECT_NE(instance.boundMatrixPath, nullptr);
    // One block for the second operation's path and one for the bound matrix path. The prefix
    // takes none, because it is stored inside the instance.
    EXPECT_EQ(heapRecord.liveBlocks, 2u);
    // Before the first Update has read the binding, the bound matrix is the identity, so a reader
    // never gets an all-zero matrix.
    EXPECT_EQ(instance.boundMatrix.rows[3].w, 1.0f);
    instance.Destroy(&store, &cache, &pool, &lists, &tree, &manager);
    EXPECT_EQ(heapRecord.liveBlocks, 0u);

    // An unknown view name keeps the main view; more than five operations are cut.
    params.viewName = "SIDEWAYS";
    // The params array has five entries, so a count of 9 taken as it is would read past its end.
    params.transformCount = 9;
    instance.Init(params, 0);
    EXPECT_EQ(instance.view, 0u);
    EXPECT_EQ(instance.transformCount, 5u);
}

TEST_F(InstanceFixture, ResolveName)
{
    // With prefix "Hud" and index 1, "Car#.Gear" becomes "Hud." plus "Car1.Gear". The "~" is
    // dropped when there is a prefix and stays in the text when there is none. Empty text gives an
    // empty name, not "Hud.". Index -1 leaves "#" alone, yet -12 is written out, so -1 is the one
    // negative value here that means no index.
    const struct
    {
        const char* prefix;
        int32_t index;
        const char* text;
        const char* expected;
    } cases[] = {
        {"Hud", 1, "Speed", "Hud.Speed"},   {"Hud", 1, "~Global", "Global"}, {"Hud", 1, "Car#.Gear", "Hud.Car1.Gear"},
        {"", 1, "~Global", "~Global"},      {"A", 12, "P#x", "A.P12x"},      {"Hud", 1, "", ""},
        {"Hud", -1, "Car#", "Hud.Car#"},    {"", 7, "a#b#", "a7b#"},         {nullptr, 4, "X", "X"},
        {"Hud", -12, "#", "Hud.-12"},
    };
    for (const auto& c : cases)
    {
        params.namePrefix = c.prefix;
        params.nameIndex = c.index;
        instance.Init(params, 0);
        FixedStringN<256> out;
        // Old text in the buffer shows that ResolveName replaces the content and does not append
        // to it.
        out.Append("stale");
        instance.ResolveName(c.text, out);
        EXPECT_STREQ(out.GetText(), c.expected) << (c.prefix ? c.prefix : "null") << " " << c.text;
        instance.Destroy(&store, &cache, &pool, &lists, &tree, &manager);
    }
}

TEST_F(InstanceFixture, MatchesParams)
{
    params.namePrefix = "Hud";
    params.nameIndex = 2;
    params.transformCount = 1;
    params.transforms[0] = {KoMathVPU::Vector4{1, 2, 3, 4}, 1, nullptr};
    instance.Init(params, 0);
    // A copy of the params used for Init must match. The changes below are then made to copies, so
    // the instance itself stays as it was set up.
    LayoutInstanceParams other = params;
    EXPECT_TRUE(instance.MatchesParams(other));
    // Prefixes are compared without regard to case, unlike the index, count, kind and first three
    // lanes, which must be equal.
    other.namePrefix = "HUD";
    EXPECT_TRUE(instance.MatchesParams(other));
    other.transforms[0].value.w = 99; // the fourth lane is not compared
    EXPECT_TRUE(instance.MatchesParams(other));
    // Applies one change to a fresh copy of the params, so a mismatch can come from that field
    // alone. The parameter is auto because each lambda passed in has its own type.
    const auto differs = [&](auto change) {
        LayoutInstanceParams p = params;
        change(p);
        return !instance.MatchesParams(p);
    };
    EXPECT_TRUE(differs([](LayoutInstanceParams& p) { p.namePrefix = "Map"; }));
    EXPECT_TRUE(differs([](LayoutInstanceParams& p) { p.namePrefix = nullptr; }));
    EXPECT_TRUE(differs([](LayoutInstanceParams& p) { p.nameIndex = 3; }));
    EXPECT_TRUE(differs([](LayoutInstanceParams& p) { p.transformCount = 0; }));
    EXPECT_TRUE(differs([](LayoutInstanceParams& p) { p.transforms[0].kind = 2; }));
    EXPECT_TRUE(differs([](LayoutInstanceParams& p) { p.transforms[0].value.x = 0; }));
    EXPECT_TRUE(differs([](LayoutInstanceParams& p) { p.transforms[0].value.y = 0; }));
    EXPECT_TRUE(differs([](LayoutInstanceParams& p) { p.transforms[0].value.z = 0; }));
    instance.Destroy(&store, &cache, &pool, &lists, &tree, &manager);
    params.namePrefix = nullptr;
    instance.Init(params, 0);
    other = params;
    // A null prefix and an empty one count as the same, although null against "Hud" differs above.
    other.namePrefix = "";
    EXPECT_TRUE(instance.MatchesParams(other));
}

TEST_F(InstanceFixture, BuildsWhenLoadedAndShownAndKeysTheElements)
{
    params.orderIndex = 2;
    instance.Init(params, 0);
    // Not loaded yet: the build waits.
    Update();
    EXPECT_EQ(instance.state, 1u);
    // Waiting does not use up a counter step; the counter moves when the build really happens.
    EXPECT_EQ(DrawCounter(), 0u);

    for (int i = 0; i < 2; ++i)
        AdvanceDrawCounter(); // counter 200,000: this build makes it 300,000
    Load({records.Make(kTypeShape), records.Make(kTypeImage, true), records.Make(kTypeEmpty)});
    Update();
    ASSERT_TRUE(instance.IsBuilt());
    ASSERT_EQ(instance.elementCount, 3u);
    EXPECT_EQ(instance.countAtLastBuild, 3u);
    // The key is orderIndex * 100,000,000 plus the counter: 2 * 100,000,000 + 300,000. The counter
    // wraps before it reaches 100,000,000, so a later build cannot carry into the range of the
    // next order index.
    EXPECT_EQ(instance.drawKey, 200300000u);
    EXPECT_EQ(pool.Get(instance.elementIds[0])->GetKind(), uint32_t(kElementShape));
    EXPECT_EQ(pool.Get(instance.elementIds[1])->GetKind(), uint32_t(kElementImage));
    EXPECT_EQ(pool.Get(instance.elementIds[2])->GetKind(), uint32_t(kElementEmpty));
    auto* third = static_cast<UIItemElement*>(pool.Get(instance.elementIds[2]));
    // Each element adds 100 times its index, so index 2 gives 200300000 + 200. At 130 elements the
    // largest offset is 12,900, well below the 100,000 between two builds, so elements of
    // successive builds do not interleave.
    EXPECT_EQ(third->drawKey, 200300200u);
    EXPECT_EQ(third->GetItem()->drawOrder, 200300200u);
    EXPECT_EQ(static_cast<UIItemElement*>(pool.Get(instance.elementIds[1]))->GetItem()->drawOrder, 200300100u);
    EXPECT_EQ(third->GetItem()->provider, &instance);
    // Built elements are updated by the pool, not built again.
    Update();
    EXPECT_EQ(instance.elementCount, 3u);
    // A second build would have moved the counter to 400,000.
    EXPECT_EQ(DrawCounter(), 300000u);
}

TEST_F(InstanceFixture, AnEmptyDefinitionStillBuildsAndUnknownOrBaselessRecordsAreSkipped)
{
    instance.Init(params, 0);
    Load({});
    Update();
    EXPECT_TRUE(instance.IsBuilt());
    EXPECT_EQ(instance.elementCount, 0u);
    // A loaded definition with no records is different from one not yet loaded: it counts as built
    // and uses a counter step.
    EXPECT_EQ(DrawCounter(), 100000u);
    instance.Destroy(&store, &cache, &pool, &lists, &tree, &manager);

    instance.Init(params, 0);
    // The maps' own fields run to +316: a map whose base element lies over them is skipped too.
    Load({records.Make(12345), records.Make(kTypeText), records.Make(kTypeShape, false, false),
          records.Make(kTypeMap), records.Make(kTypeMiniMap, true), records.Make(kTypeMask),
          records.Make(kTypeMiniMap, false, true, 320)});
    Update();
    // Three of the seven records remain: the text, the mask and the mini map with its base at 320,
    // beyond the map fields. Skipped records leave no gaps, so the ids sit at 0, 1 and 2.
    ASSERT_EQ(instance.elementCount, 3u);
    EXPECT_EQ(pool.Get(instance.elementIds[0])->GetKind(), uint32_t(kElementText));
    EXPECT_EQ(pool.Get(instance.elementIds[1])->GetKind(), uint32_t(kElementMask));
    EXPECT_EQ(pool.Get(instance.elementIds[2])->GetKind(), uint32_t(kElementMiniMap));
    EXPECT_EQ(pool.ElementCount(), 3u);
}

TEST_F(InstanceFixture, TheDrawCounterWrapsAfterAThousandBuilds)
{
    // 999 steps of 100,000 give 99,900,000. The build's own step reaches 100,000,000 and goes back
    // to 0, which leaves just the order part in the key.
    for (int i = 0; i < 999; ++i)
        AdvanceDrawCounter();
    EXPECT_EQ(DrawCounter(), 99900000u);
    params.orderIndex = 1;
    instance.Init(params, 0);
    Load({});
    Update();
    EXPECT_EQ(DrawCounter(), 0u);
    EXPECT_EQ(instance.drawKey, 100000000u);
}

TEST_F(InstanceFixture, ABuildStopsAt130ElementsOrAFullPool)
{
    std::vector<RecordFactory::Element> many;
    for (int i = 0; i < 140; ++i)
        many.push_back(records.Make(kTypeEmpty));
    instance.Init(params, 0);
    Load(many);
    Update();
    // Reaching the limit ends the build but does not fail it. The ten records left over are
    // dropped and the state is still built.
    EXPECT_TRUE(instance.IsBuilt());
    EXPECT_EQ(instance.elementCount, 130u);
    EXPECT_EQ(pool.ElementCount(), 130u);
    // Appended ids also stop at 130.
    const uint32_t more[3] = {1, 2, 3};
    instance.AppendElements(more, 3);
    EXPECT_EQ(instance.elementCount, 130u);
    instance.Destroy(&store, &cache, &pool, &lists, &tree, &manager);
    EXPECT_EQ(pool.ElementCount(), 0u);

    // A pool with 2 free slots left takes two and the build ends.
    uint32_t id;
    // These elements belong to the test and not to the instance, so their ids need not be kept.
    // They just occupy every slot but two.
    for (uint32_t i = 0; i < ElementPool::kElements - 2; ++i)
        CreateEmptyElement(pool, id, 0);
    instance.Init(params, 0);
    Load({records.Make(kTypeEmpty), records.Make(kTypeShape), records.Make(kTypeImage)});
    Update();
    EXPECT_TRUE(instance.IsBuilt());
    EXPECT_EQ(instance.elementCount, 2u);
    EXPECT_EQ(pool.ElementCount(), ElementPool::kElements);
}

TEST_F(InstanceFixture, HidingReleasesOnTheNextUpdateAndShowingBuildsAnew)
{
    instance.Init(params, 0);
    Load({records.Make(kTypeShape), records.Make(kTypeEmpty)});
    Update();
    // Kept for comparison with the key after the rebuild, which takes a new counter step: 100,000
    // for the first build, 200,000 for the second.
    const uint32_t firstKey = instance.drawKey;
    UIElement* before = pool.Get(instance.elementIds[0]);
    ASSERT_NE(before, nullptr);
    instance.shown = 0;
    Update();
    EXPECT_EQ(instance.state, 1u);
    EXPECT_EQ(instance.elementCount, 0u);
    EXPECT_EQ(pool.ElementCount(), 0u);
    // Elements and their items are counted separately in the pool, and both have to come back.
    EXPECT_EQ(pool.ItemCount(), 0u);
    // Hidden, it does not build.
    Update();
    EXPECT_EQ(instance.state, 1u);
    // The definition stays loaded while the instance is hidden, so one Update after showing is
    // enough to build again.
    instance.shown = 1;
    Update();
    EXPECT_TRUE(instance.IsBuilt());
    EXPECT_EQ(instance.elementCount, 2u);
    EXPECT_NE(instance.drawKey, firstKey);

    // ReleaseIfHidden does nothing while shown.
    instance.ReleaseIfHidden(&pool, &lists, &tree, &manager);
    EXPECT_EQ(instance.elementCount, 2u);
    instance.shown = 0;
    // Releases at once, without waiting for the next Update as the first part of this test does.
    instance.ReleaseIfHidden(&pool, &lists, &tree, &manager);
    EXPECT_EQ(instance.elementCount, 0u);
    EXPECT_EQ(instance.state, 1u);
}

TEST_F(InstanceFixture, ReloadWaitsTwentyUpdatesThenRequestsAgain)
{
    params.useCache = 1;
    // The cache answers a handle that is already filled, so the first Update can build.
    cache.handle = records.Layout({records.Make(kTypeEmpty)});
    instance.Init(params, 0);
    Update();
    ASSERT_TRUE(instance.IsBuilt());
    instance.Reload(&store, &pool, &lists, &tree, &manager);
    EXPECT_EQ(instance.state, 3u);
    EXPECT_EQ(instance.reloadCountdown, 20);
    EXPECT_EQ(instance.definition, nullptr);
    EXPECT_EQ(pool.ElementCount(), 0u);
    // The cache keeps its reference; nothing goes back to the store.
    EXPECT_EQ(store.releases, 0u);
    EXPECT_EQ(cache.releases, 0u);
    // The countdown starts at 20 and these twenty updates use it up while the state stays 3. The
    // request goes out on the twenty-first, after the loop.
    for (int i = 0; i < 20; ++i)
    {
        Update();
        EXPECT_EQ(instance.state, 3u) << i;
    }
    EXPECT_EQ(store.requests, 0u);
    Update();
    EXPECT_EQ(instance.state, 1u);
    // Always by id through the store.
    EXPECT_EQ(store.requests, 1u);
    EXPECT_EQ(store.lastNumber, 42u);
    EXPECT_EQ(instance.definitionSource, 0);
}

TEST_F(InstanceFixture, SetActiveHidesTheListedElementsOnChangeOnly)
{
    instance.Init(params, 0);
    Load({records.Make(kTypeShape), records.Make(kTypeImage)});
    Update();
    // Looks the element up by id at each call, so the checks read the item as it is at that
    // moment.
    auto item = [&](uint32_t i) { return static_cast<UIItemElement*>(pool.Get(instance.elementIds[i]))->GetItem(); };
    instance.SetActive(&pool, 0);
    EXPECT_EQ(instance.IsActive(), 0);
    // Bit 4 in the item flags is the one that hides it; SetActive sets it for 0 and clears it for
    // 1.
    EXPECT_EQ(item(0)->flags & 4u, 4u);
    EXPECT_EQ(item(1)->flags & 4u, 4u);
    // Clears the flag behind the instance's back, so that a repeated SetActive(0) would show
    // itself by setting it again.
    item(1)->flags = 0;
    instance.SetActive(&pool, 0); // no change: the element keeps what it has
    EXPECT_EQ(item(1)->flags, 0u);
    instance.SetActive(&pool, 1);
    EXPECT_EQ(item(0)->flags & 4u, 0u);
    // Changes the field alone: the items stay visible although the instance now reports itself
    // inactive.
    instance.SetActiveFlag(0);
    EXPECT_EQ(item(0)->flags & 4u, 0u);
    EXPECT_EQ(instance.IsActive(), 0);
}

TEST_F(InstanceFixture, ElementsAreSettledAtExactlyOne)
{
    instance.Init(params, 0);
    // With no elements there is nothing to wait for, so an empty list counts as settled.
    EXPECT_TRUE(instance.AreElementsSettled(&pool));
    Load({records.Make(kTypeShape), records.Make(kTypeEmpty)});
    Update();
    // Elements whose sets have no tracks report 1.0.
    EXPECT_TRUE(instance.AreElementsSettled(&pool));
    pool.UpdateAll(services);
    EXPECT_TRUE(instance.AreElementsSettled(&pool));
    AnimationSet set;
    set.ownSet = 1;
    set.lists[0].records[0].kind = 0;
    set.lists[0].records[0].durationUs = 1000000;
    set.lists[0].count = 1;
    auto* second = static_cast<UIItemElement*>(pool.Get(instance.elementIds[1]));
    // Drops the players the element was built with, so its progress comes from the one-second set
    // attached next.
    second->GetItem()->players.ReleaseAll();
    second->AttachAnimationSet(set, &manager);
    pool.UpdateAll(services);
    // The first element is still at 1.0, so a single unfinished element is enough to make the
    // whole layout unsettled.
    EXPECT_FALSE(instance.AreElementsSettled(&pool));
    // One update covers about a tenth of the one-second track. Ten more after the first carry it
    // past the end, where progress rests at 1.0.
    for (int i = 0; i < 10; ++i)
        pool.UpdateAll(services);
    EXPECT_TRUE(instance.AreElementsSettled(&pool));
    second->GetItem()->players.Reset();
    pool.UpdateAll(services);
    EXPECT_FALSE(instance.AreElementsSettled(&pool));
    // A released entry is skipped.
    pool.Free(instance.elementIds[1], &tree, &manager);
    // The id is needed for the Free above, so the entry is cleared afterwards. Clearing it also
    // keeps the list from pointing at a slot the pool may give to another element.
    instance.elementIds[1] = kNoElement;
    EXPECT_TRUE(instance.AreElementsSettled(&pool));
}

TEST_F(InstanceFixture, AttachAndAppend)
{
    instance.Init(params, 0);
    Load({records.Make(kTypeEmpty)});
    Update();
    uint32_t extra;
    CreateShapeElement(pool, extra, 0);
    instance.AppendElements(&extra, 1);
    EXPECT_EQ(instance.elementCount, 2u);
    EXPECT_EQ(instance.elementIds[1], extra);
    // Goes by countAtLastBuild, which is 1, and not by elementCount, which AppendElements has
    // raised to 2.
    instance.AttachElements(&pool);
    // Only the elements counted at the last build take the instance as parent.
    EXPECT_EQ(static_cast<UIItemElement*>(pool.Get(extra))->GetItem()->provider, nullptr);
    EXPECT_EQ(static_cast<UIItemElement*>(pool.Get(instance.elementIds[0]))->GetItem()->provider, &instance);
    // Draw order counts every entry.
    instance.ApplyDrawOrder(&pool);
    // The appended element has index 1 in the list, so its order is the instance key plus 1 * 100.
    EXPECT_EQ(static_cast<UIItemElement*>(pool.Get(extra))->GetItem()->drawOrder, instance.drawKey + 100);
}

TEST_F(InstanceFixture, PlacementFollowsTheOperationsAndStopsWhileHidden)
{
    params.anchor = 4;
    params.viewName = "MAPNONCAM";
    params.transformCount = 1;
    params.transforms[0] = {KoMathVPU::Vector4{0, 0, 0.3f, 0}, 2, nullptr};
    instance.Init(params, 0);
    // No definition is loaded in this test. Placement does not wait for one; being shown is
    // enough.
    Update();
    // The values fit a turn of 0.3 radians about the point (640, 360). x is 640 * (1 - cos 0.3) +
    // 360 * sin 0.3 = 28.59 + 106.39, and y is 360 * (1 - cos 0.3) - 640 * sin 0.3 = 16.08 -
    // 189.13.
    EXPECT_NEAR(instance.worldMatrix.rows[3].x, 134.97f, 0.01f);
    EXPECT_NEAR(instance.worldMatrix.rows[3].y, -173.05f, 0.01f);
    KoMathVPU::Matrix44 m;
    instance.GetWorldTransform(m);
    EXPECT_EQ(m.rows[3].x, instance.worldMatrix.rows[3].x);
    // The second argument is ignored: the answer is the world matrix whatever id is passed.
    instance.GetTransformRelativeTo(m, 123);
    EXPECT_EQ(m.rows[3].y, instance.worldMatrix.rows[3].y);
    EXPECT_EQ(instance.GetAnimationPlayers(), &instance.players);

    // Hidden: the matrices stay.
    instance.shown = 0;
    // With an angle of 0 a new placement would move the matrix to a different position, so the
    // unchanged 134.97 proves that nothing was recalculated.
    instance.transforms[0].constant = KoMathVPU::Vector4{0, 0, 0, 0};
    Update();
    EXPECT_NEAR(instance.worldMatrix.rows[3].x, 134.97f, 0.01f);
}

TEST_F(InstanceFixture, TheBoundMatrixIsReadForWorldViews)
{
    sample.m44 = KoMathVPU::Matrix44{{{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {5, 6, 7, 1}}};
    params.boundMatrixPath = "Sample.M44";
    params.viewName = "TRIGGERS";
    instance.Init(params, 0);
    Update();
    KoMathVPU::Matrix44 m;
    instance.GetBoundMatrix(m);
    EXPECT_EQ(m.rows[3].y, 6.0f);
    EXPECT_EQ(m.rows[0].x, 2.0f);
    // The view is checked when the matrix is asked for. Views below kViewTriggers get the
    // identity, although boundMatrix still holds the values read before.
    instance.view = kViewMiniMap;
    instance.GetBoundMatrix(m);
    EXPECT_EQ(m.rows[3].y, 0.0f);
    EXPECT_EQ(m.rows[3].w, 1.0f);
    instance.Destroy(&store, &cache, &pool, &lists, &tree, &manager);

    // A path that resolves to nothing leaves the identity.
    params.boundMatrixPath = "%%";
    params.viewName = "WORLD";
    instance.Init(params, 0);
    Update();
    instance.GetBoundMatrix(m);
    EXPECT_EQ(m.rows[3].x, 0.0f);
    EXPECT_EQ(m.rows[0].x, 1.0f);
}

// An instance plays seven animation sets at most, however many its parameters count.
TEST_F(InstanceFixture, SevenAnimationSetsPlayAtMost)
{
    for (AnimationSet& set : params.animationSets)
    {
        set.ownSet = 1;
        set.lists[0].records[0].kind = 0;
        set.lists[0].records[0].durationUs = 1000000;
        set.lists[0].count = 1;
    }
    // The array holds seven sets, so following the count of 9 would read beyond it. The limit is a
    // cap and not a fixed number, as the count of 6 below shows.
    params.animationSetCount = 9;
    instance.Init(params, 0);
    EXPECT_EQ(instance.players.Count(), 7u);
    instance.Destroy(&store, &cache, &pool, &lists, &tree, &manager);
    params.animationSetCount = 6;
    instance.Init(params, 0);
    EXPECT_EQ(instance.players.Count(), 6u);
}

TEST_F(InstanceFixture, OwnAnimationSetsPlayWithTheInstance)
{
    AnimationSet& set = params.animationSets[0];
    set.ownSet = 1;
    set.lists[0].records[0].kind = 0;
    set.lists[0].records[0].durationUs = 1000000;
    set.lists[0].count = 1;
    params.animationSetCount = 1;
    instance.Init(params, 0);
    // Stops the test here if no player was attached, since the progress checks below read the
    // first one.
    ASSERT_EQ(instance.players.Count(), 1u);
    Update();
    // One Update moves the one-second track by 0.1 seconds, hence a progress of 0.1.
    EXPECT_NEAR(instance.players.FirstProgress(), 0.1f, 1e-6f);
    // Inactive, the players are told so and still move on.
    instance.SetActiveFlag(0);
    Update();
    EXPECT_NEAR(instance.players.FirstProgress(), 0.2f, 1e-6f);
    // Without a heap no set is attached.
    instance.Destroy(&store, &cache, &pool, &lists, &tree, &manager);
    // The attached player took its memory from the heap, and Destroy has to give back every block
    // of it.
    EXPECT_EQ(heapRecord.liveBlocks, 0u);
    params.heap = nullptr;
    instance.Init(params, 0);
    EXPECT_EQ(instance.players.Count(), 0u);
}
