/*
 * Runs the text list and the scrolling text element through simulated frames and checks where
 * their items stand, which binding they hold and what text they show. A step advances the shared
 * clock, refreshes the binding tree and then updates the element, so a changed sample value or
 * drawn size counts from the next step on. Sizes come from a map that the services offer in place
 * of real drawn objects, and an item missing from that map stays unmeasured. Elements made through
 * the pool are freed by id in the test that made them.
 */
#include "ui/layouts/text_elements.h"

#include <map>
#include <string>

#include "player/players/language_manager.h"
#include "ui/layouts/animation_set.h"
#include "ui/layouts/layout_test_support.h"
#include "ui/runtime/animation/bound_value_watcher.h"

namespace
{
using namespace UILayouts;

// Comparing std::u16string values compares characters rather than addresses, and a null pointer
// gets its own spelling so that it can't pass for an empty text.
std::u16string ShownText(const char16_t* text) { return text != nullptr ? std::u16string(text) : u"<null>"; }

// The drawn objects the UI runtime would report, by item table index.
struct DrawnObjects
{
    std::map<uint32_t, DrawnObjectInfo> byItem;
    // Static with an untyped self, so it fits the plain function pointer in the services;
    // services.drawnObjects carries the instance. For an unknown index it returns false and leaves
    // out untouched.
    static bool Find(void* self, uint32_t index, DrawnObjectInfo& out)
    {
        auto& map = static_cast<DrawnObjects*>(self)->byItem;
        auto it = map.find(index);
        if (it == map.end())
            return false;
        out = it->second;
        return true;
    }
    // Gives the corners an origin other than zero, so a size is right only when taken as their
    // difference, and y falls from A to B. For 30 x 8 the corners are (3, 4) and (33, -4). An
    // existing entry keeps its marker fields.
    void Size(uint32_t item, float w, float h)
    {
        DrawnObjectInfo& d = byItem[item];
        d.cornerA = KoMathVPU::Vector4{3, 4, 0, 0};
        d.cornerB = KoMathVPU::Vector4{3 + w, 4 - h, 0, 0};
    }
};

struct TextElementFixture : ::testing::Test, LayoutTest::PoolFixture
{
    static constexpr uint32_t kStringBytes = 1u << 20;

    TextElementFixture() : stringMemory(static_cast<uint8_t*>(std::aligned_alloc(16, kStringBytes)))
    {
        EXPECT_TRUE(stringHeap.Init(stringMemory, kStringBytes));
        // TextBlock::Resolve drops its buffer and its remembered string id on each call while the
        // table is in any other state.
        strings.state = LanguageManager::kLoaded;
        // Text buffers are allocated from this heap; without one, TextBlock::Reserve fails and
        // bound literal texts come out empty.
        strings.stringHeap = &stringHeap;
        services.strings = &strings;
        services.findDrawnObject = DrawnObjects::Find;
        services.drawnObjects = &drawn;
        clock.timeUs = 1000000;
    }
    ~TextElementFixture()
    {
        // The heap is shut down while the memory it manages still exists; only then is the block
        // freed.
        stringHeap.Shutdown();
        std::free(stringMemory);
    }
    // Supplies a fade that lasts 100 s, or 1000 default steps. Text items resolve their text only
    // while their player is neither idle nor in the trigger state, so without a running track the
    // texts would stay empty.
    static AnimationSet RunningSet()
    {
        AnimationSet set;
        set.ownSet = 1;
        set.kind = 0;
        // Takes the first free record and counts it in the same expression; count must not be
        // raised again.
        AnimationTrack& t = set.lists[0].records[set.lists[0].count++];
        t.kind = DovUIAnimation::kEffectFade;
        t.startUs = 0;
        t.durationUs = 100000000;
        return set;
    }
    // The order matters: the tree has to hold the new values before the element reads them. The
    // default of 100000 us is 0.1 s, so a speed of 50 means 5 units a step.
    void Step(UIElement& e, uint64_t us = 100000)
    {
        clock.timeUs += us;
        tree.Update();
        e.Update(services);
    }

    uint8_t* stringMemory;
    MemoryHeap stringHeap;
    LanguageManager strings;
    DrawnObjects drawn;
};

struct TextListFixture : TextElementFixture
{
    // A null base leaves the list without items, for tests that add them by string id. The
    // animation set is attached after the build, when the items already exist.
    TextListElement& List(const char* base = "Sample.List")
    {
        uint32_t id;
        list = static_cast<TextListElement*>(CreateTextListElement(pool, id, 0));
        listId = id;
        if (base != nullptr)
            list->BuildTextList(base, &manager, &tree, pool, 0);
        list->AttachAnimationSet(RunningSet(), &manager);
        return *list;
    }
    TextListElement* list = nullptr;
    // Kept because pool.Free takes the id, and the fixture's destructor does not free the list.
    uint32_t listId = 0;
};

TEST_F(TextListFixture, BuildsTwelveItemsBoundToTheArrayEntries)
{
    TextListElement& l = List();
    EXPECT_EQ(l.GetKind(), 9u);
    ASSERT_EQ(l.itemCount, 12u);
    EXPECT_EQ(l.nextIndex, 12u);
    EXPECT_STREQ(l.basePath.GetText(), "Sample.List");
    EXPECT_EQ(l.direction, 3u);
    EXPECT_FALSE(l.AddTextListItem(5, pool, 0)) << "twelve at most";
    EXPECT_EQ(l.itemCount, 12u);
    for (uint32_t i = 0; i < 12; ++i)
    {
        // An extent of -1 marks an item that has not been measured yet.
        EXPECT_EQ(l.widths[i], -1.0f);
        EXPECT_EQ(l.heights[i], -1.0f);
    }
    // Texts are resolved during an update, so there is nothing to compare before the first step.
    Step(l);
    // Item i shows the array's entry i: bindings name the entries from [1], so item 0 is
    // base[1] and the first entry is not lost.
    EXPECT_EQ(l.items[0].block.textPath.path->LastIndex(), 1u);
    EXPECT_EQ(l.items[11].block.textPath.path->LastIndex(), 12u);
    // Entry [n] of the sample array reads 9 + n and there are eight entries: item 7 is bound to
    // [8] and shows 17, while item 8 is bound to [9] and finds nothing.
    EXPECT_EQ(ShownText(l.items[0].GetText()), u"10");
    EXPECT_EQ(ShownText(l.items[1].GetText()), u"11");
    EXPECT_EQ(ShownText(l.items[7].GetText()), u"17");
    EXPECT_EQ(ShownText(l.items[8].GetText()), u"") << "past the array's end";
    // Draw orders count up from the list's key, so the twelve items take 40 to 51.
    l.drawKey = 40;
    l.ApplyDrawOrder();
    for (uint32_t i = 0; i < 12; ++i)
        EXPECT_EQ(l.items[i].drawOrder, 40 + i);
    pool.Free(listId, &tree, &manager);
    EXPECT_EQ(heapRecord.liveBlocks, 0u);
}

TEST_F(TextListFixture, DirectionsGiveTheirAnchors)
{
    // In each case the anchor is 8 minus the direction. Directions 3 and 5 move along x, 1 and 7
    // along y.
    const struct
    {
        uint32_t direction, anchor;
        bool alongX;
    } cases[] = {{3, 5, true}, {5, 3, true}, {1, 7, false}, {7, 1, false}};
    for (const auto& c : cases)
    {
        TextListElement& l = List();
        l.SetLayout(10, 20, nullptr, nullptr, c.direction, 300, 40, nullptr, nullptr, &manager, &tree);
        EXPECT_EQ(l.items[4].anchor, c.anchor) << c.direction;
        EXPECT_EQ(l.items[4].x.value, 10.0f);
        EXPECT_EQ(l.items[4].y.value, 20.0f);
        // Across the movement the extent comes from the layout at once; along it the extent stays
        // -1 until the item has been drawn.
        EXPECT_EQ(l.heights[4], c.alongX ? 40.0f : -1.0f) << "the axis that does not move";
        EXPECT_EQ(l.widths[4], c.alongX ? -1.0f : 300.0f);
        EXPECT_EQ(l.GetScaledSize().x, 300.0f);
        EXPECT_EQ(l.GetScaledSize().y, 40.0f);
        EXPECT_EQ(l.GetScaledSize().w, 300.0f);
        EXPECT_EQ(l.GetPosition().y, 20.0f);
        pool.Free(listId, &tree, &manager);
    }
}

TEST_F(TextListFixture, TheRingMovesAndRebindsTheLeadingItem)
{
    TextListElement& l = List();
    l.SetLayout(0, 0, nullptr, nullptr, 3, 100, 20, nullptr, nullptr, &manager, &tree);
    l.speed = 50.0f;
    l.gap = 5.0f;
    Step(l); // takes the clock
    // The widths differ, 30, 31, 32 and so on, so that a follower placed by the wrong neighbour's
    // width would show.
    for (uint32_t i = 0; i < 12; ++i)
        drawn.Size(l.items[i].tableIndex, 30.0f + float(i), 8.0f);
    Step(l);
    // The leading item moved by 50 x 0.1; each follower stands a gap behind the one before.
    EXPECT_FLOAT_EQ(l.items[0].x.value, 5.0f);
    EXPECT_FLOAT_EQ(l.widths[0], 30.0f);
    // A follower stands back by the width of the item in front plus the gap: 5 - 30 - 5 = -30, and
    // the next one at -30 - 31 - 5 = -66.
    EXPECT_FLOAT_EQ(l.items[1].x.value, 5.0f - 30.0f - 5.0f);
    EXPECT_FLOAT_EQ(l.items[2].x.value, -30.0f - 31.0f - 5.0f);
    EXPECT_EQ(l.items[1].size.x, 31.0f);
    // The height is the layout's 20, not the drawn 8, because only the extent along the movement
    // is measured.
    EXPECT_EQ(l.items[1].size.y, 20.0f);
    EXPECT_EQ(l.items[0].anchor, 5u);
    EXPECT_NE(l.items[0].flags & 8, 0u) << "overlaps the area";
    EXPECT_EQ(l.items[1].flags & 8, 0u) << "anchored at its right end, -30: wholly left of the area";
    EXPECT_EQ(l.items[2].flags & 8, 0u);

    // Once the leading item's left end is past the far edge it goes to the back.
    uint32_t steps = 0;
    // The leading item is anchored at its right end, so its left end is x - 30 and reaches the
    // edge at 100 when x is 130, 25 steps of 5 further on. The limit of 100 steps turns a ring
    // that never moves into a failure instead of a hang.
    while (l.leading == 0 && steps < 100)
    {
        Step(l);
        ++steps;
    }
    EXPECT_EQ(l.leading, 1u);
    // The recycled item took entry 13 and the counter moved on from 12.
    EXPECT_EQ(l.nextIndex, 13u);
    EXPECT_EQ(l.widths[0], -1.0f) << "measured again";
    // One more update is needed before the new binding shows in the item's text.
    Step(l);
    EXPECT_EQ(l.items[0].block.textPath.path->LastIndex(), 13u) << "the list does not wrap";
    EXPECT_EQ(ShownText(l.items[0].GetText()), u"");
    EXPECT_EQ(ShownText(l.items[1].GetText()), u"11");
    pool.Free(listId, &tree, &manager);
}

TEST_F(TextListFixture, UnmeasuredItemsStandAtTheirLeadersPlace)
{
    TextListElement& l = List();
    l.SetLayout(0, 0, nullptr, nullptr, 5, 100, 20, nullptr, nullptr, &manager, &tree);
    l.speed = 10.0f;
    l.gap = 4.0f;
    Step(l);
    Step(l);
    // Direction 5: the leading item moves towards -x; an extent of -1 counts as -gap.
    EXPECT_FLOAT_EQ(l.items[0].x.value, -1.0f);
    // With an extent of -gap the distance to the item in front is -4 + 4 = 0, so undrawn items
    // pile up on the leading one instead of spreading by a guessed width.
    EXPECT_FLOAT_EQ(l.items[1].x.value, -1.0f);
    EXPECT_FLOAT_EQ(l.items[11].x.value, -1.0f);
    EXPECT_EQ(l.items[1].anchor, 3u);
    pool.Free(listId, &tree, &manager);
}

TEST_F(TextListFixture, SpeedZeroMovesNothing)
{
    TextListElement& l = List();
    l.SetLayout(0, 0, nullptr, nullptr, 3, 100, 20, nullptr, nullptr, &manager, &tree);
    for (uint32_t i = 0; i < 12; ++i)
        drawn.Size(l.items[i].tableIndex, 30.0f, 8.0f);
    // Here speed keeps its initial value; 200 steps are 20 s, in which no item may move and the
    // ring may not turn.
    for (int i = 0; i < 200; ++i)
        Step(l);
    EXPECT_EQ(l.items[0].x.value, 0.0f);
    EXPECT_EQ(l.leading, 0u);
    EXPECT_EQ(l.nextIndex, 12u);
    pool.Free(listId, &tree, &manager);
}

TEST_F(TextListFixture, ItemsGivenOneByOneKeepCycling)
{
    TextListElement& l = List(nullptr);
    strings.state = LanguageManager::kLoaded;
    EXPECT_TRUE(l.AddTextListItem(4321, pool, 0));
    EXPECT_TRUE(l.AddTextListItem(99, pool, 0));
    // The list was still empty when List() attached its set, so the set is attached again now that
    // there are two items to play it.
    l.AttachAnimationSet(RunningSet(), &manager);
    l.SetLayout(0, 0, nullptr, nullptr, 1, 50, 10, nullptr, nullptr, &manager, &tree);
    // 1000 x 0.1 s is 100 units a step, far beyond the area's height of 10.
    l.speed = 1000.0f;
    Step(l);
    drawn.Size(l.items[0].tableIndex, 10.0f, 6.0f);
    drawn.Size(l.items[1].tableIndex, 10.0f, 6.0f);
    for (int i = 0; i < 3; ++i)
        Step(l);
    EXPECT_EQ(l.leading, 1u) << "along y, 100 a step: past 10 + 6 at once";
    // These items have string ids and no array base, so cycling uses up no index and item 0 keeps
    // its id. Its text is the id in digits, which TextBlock falls back to when it has no text to
    // show.
    EXPECT_EQ(l.nextIndex, 0u);
    EXPECT_EQ(ShownText(l.items[0].GetText()), u"4321");
    pool.Free(listId, &tree, &manager);
}

TEST_F(TextElementFixture, RebindingATextReusesItsPath)
{
    TextItem item;
    item.Init(pool, 0);
    item.players.AttachSet(RunningSet(), &manager);
    item.BindTextPath("Sample.List[1]", &manager, &tree);
    const DovBinding::BindingPath* path = item.block.textPath.path;
    // Counted after the first binding, so any allocation made by the rebinding alone would show.
    const uint32_t blocks = heapRecord.liveBlocks;
    item.RebindTextPath("Sample.List[3]", &manager, &tree);
    EXPECT_EQ(item.block.textPath.path, path);
    EXPECT_EQ(heapRecord.liveBlocks, blocks) << "nothing allocated";
    tree.Update();
    item.Update(services);
    EXPECT_EQ(ShownText(item.GetText()), u"12");
    item.Release(pool, &tree, &manager);
    EXPECT_EQ(heapRecord.liveBlocks, 0u);
}

struct ScrollFixture : TextElementFixture
{
    // The area starts at (10, 20) and measures 100 x 30. The text takes its size from the drawn
    // object, so textWidth against 100 decides whether there is anything to scroll; the drawn
    // height of 30 leaves no overflow along y.
    ScrollingTextElement& Scroll(int32_t mode, float textWidth, float speed)
    {
        uint32_t id;
        s = static_cast<ScrollingTextElement*>(CreateScrollingTextElement(pool, id, 0));
        scrollId = id;
        s->SetLayout(10, 20, nullptr, nullptr, 0, 100, 30, nullptr, nullptr, &manager, &tree);
        s->mode = mode;
        s->axis = 0;
        s->speed = speed;
        s->sizeFromObject = 1;
        drawn.Size(s->text.tableIndex, textWidth, 30);
        return *s;
    }
    void Steps(int n)
    {
        for (int i = 0; i < n; ++i)
            Step(*s);
    }
    // Steps until the state changes to the one given; how many it took.
    int StepsUntil(uint32_t state)
    {
        int n = 0;
        // The limit is 1000 steps; a state that is never reached returns 1000 and fails the
        // caller's range check.
        while (s->state != state && n < 1000)
        {
            Step(*s);
            ++n;
        }
        return n;
    }
    ScrollingTextElement* s = nullptr;
    uint32_t scrollId = 0;
};

TEST_F(ScrollFixture, InitDefaults)
{
    ScrollingTextElement& e = Scroll(0, 100, 0);
    // Initialised by hand rather than through the pool, so its defaults are seen before any layout
    // call, and it has to be released by hand as well.
    ScrollingTextElement fresh;
    fresh.Init(pool, 0);
    EXPECT_EQ(fresh.mode, -1);
    EXPECT_EQ(fresh.axis, -1);
    EXPECT_EQ(fresh.referenceA.watch, -1);
    EXPECT_EQ(fresh.text.marker, 0xFFFFFFFFu);
    EXPECT_EQ(e.GetKind(), 1u);
    EXPECT_EQ(e.areaX, 10.0f);
    EXPECT_EQ(e.areaHeight, 30.0f);
    fresh.Release(pool, &tree, &manager);
    pool.Free(scrollId, &tree, &manager);
}

TEST_F(ScrollFixture, PingPongPausesScrollsPausesAndReturns)
{
    ScrollingTextElement& e = Scroll(0, 200, 50);
    e.SetScrollIndicator(DovResource::THandle(), 8, 4, 100, 0, 3);
    // 0.1 s a step; the first pause is 5 s, and the step that ends it moves nothing.
    const int pause = StepsUntil(1);
    // Five seconds are 50 steps of 0.1 s; one more is allowed for.
    EXPECT_GE(pause, 50);
    EXPECT_LE(pause, 51);
    EXPECT_EQ(e.text.x.value, 10.0f);
    Steps(1);
    EXPECT_FLOAT_EQ(e.text.x.value, 5.0f) << "50 x 0.1 to the left";
    // The last term is the share of the overflow already scrolled, 5 of 200 - 100, which gives 115
    // here and 210 at the far end.
    EXPECT_FLOAT_EQ(e.indicator.x.value, 10.0f + 100.0f + 100.0f * 5.0f / 100.0f);
    EXPECT_EQ(e.indicator.y.value, 20.0f);
    EXPECT_EQ(e.indicator.size.x, 8.0f);
    // The end meets the far edge at x = 10 + 100 - 200.
    Steps(19);
    EXPECT_FLOAT_EQ(e.text.x.value, -90.0f);
    EXPECT_FLOAT_EQ(e.indicator.x.value, 10.0f + 100.0f + 100.0f);
    // The step that reaches the edge still ends in state 1; the next one notices and starts the
    // second pause, state 2.
    EXPECT_EQ(e.state, 1u);
    Steps(1);
    EXPECT_EQ(e.state, 2u);
    const int second = StepsUntil(3);
    EXPECT_GE(second, 50);
    EXPECT_LE(second, 51);
    EXPECT_FLOAT_EQ(e.text.x.value, -90.0f) << "still during the second pause";
    // The way back covers the same 100 units at 5 a step.
    Steps(20);
    EXPECT_FLOAT_EQ(e.text.x.value, 10.0f);
    EXPECT_EQ(e.state, 3u);
    Steps(1);
    EXPECT_EQ(e.state, 0u);
    EXPECT_FLOAT_EQ(e.text.x.value, 10.0f) << "never past the area's origin";
    pool.Free(scrollId, &tree, &manager);
}

TEST_F(ScrollFixture, AFittingTextAndSpeedZeroNeverMove)
{
    ScrollingTextElement& fits = Scroll(0, 60, 50);
    uint32_t seen = 0;
    for (int i = 0; i < 250; ++i)
    {
        Step(fits);
        // Collects the visited states as bits: the pauses are states 0 and 2, bits 1 and 4, hence
        // the mask 5 below.
        seen |= 1u << fits.state;
        EXPECT_EQ(fits.text.x.value, 10.0f);
    }
    EXPECT_EQ(seen & 5u, 5u) << "both pauses";
    pool.Free(scrollId, &tree, &manager);

    ScrollingTextElement& still = Scroll(0, 300, 0);
    Steps(200);
    // After the first pause the element waits in state 1, because without speed the far edge is
    // never met.
    EXPECT_EQ(still.state, 1u);
    EXPECT_EQ(still.text.x.value, 10.0f);
    pool.Free(scrollId, &tree, &manager);

    ScrollingTextElement& none = Scroll(-1, 300, 40);
    Steps(80);
    EXPECT_EQ(none.text.x.value, 10.0f) << "no mode";
    none.mode = 0;
    none.axis = 7;
    // The text now overflows the area in both directions, so standing still can't be put down to a
    // text that fits.
    drawn.Size(none.text.tableIndex, 300, 60);
    Steps(80);
    EXPECT_EQ(none.text.x.value, 10.0f) << "no axis";
    EXPECT_EQ(none.text.y.value, 20.0f) << "neither along y";
    pool.Free(scrollId, &tree, &manager);
}

TEST_F(ScrollFixture, DigitalReferencesAccelerateAndDecay)
{
    ScrollingTextElement& e = Scroll(1, 400, 20);
    e.SetReferenceA("Sample.I16", &services);
    e.SetReferenceB("Sample.Bool", &services);
    EXPECT_EQ(e.referenceA.watch, -1) << "no watch table here";
    sample.flag = 1;
    sample.i16 = 0;
    Steps(1);
    EXPECT_FLOAT_EQ(e.velocity, 2.0f) << "B held: +0.1 x speed";
    // At 2 a step the limit of 20 is reached after ten steps; the rest show that it holds.
    Steps(20);
    EXPECT_FLOAT_EQ(e.velocity, 20.0f) << "clamped to the speed";
    EXPECT_FLOAT_EQ(e.text.x.value, 10.0f) << "never past the origin";
    sample.i16 = 1;
    Steps(1);
    EXPECT_FLOAT_EQ(e.velocity, 20.0f) << "both held: unchanged";
    sample.flag = 0;
    Steps(1);
    EXPECT_FLOAT_EQ(e.velocity, 18.0f) << "A held: -0.1 x speed";
    sample.i16 = 0;
    Steps(1);
    EXPECT_FLOAT_EQ(e.velocity, 14.0f) << "none held: the magnitude shrinks by 0.2 x speed";
    // 14 falls by 4 a step to 10, 6 and 2, then stops at 0 instead of changing sign.
    Steps(10);
    EXPECT_EQ(e.velocity, 0.0f);
    sample.i16 = 1;
    Steps(3);
    EXPECT_FLOAT_EQ(e.velocity, -6.0f);
    sample.i16 = 0;
    Steps(1);
    EXPECT_FLOAT_EQ(e.velocity, -2.0f) << "keeps its sign";
    EXPECT_LT(e.text.x.value, 10.0f);
    pool.Free(scrollId, &tree, &manager);
}

TEST_F(ScrollFixture, ContinuousReferencesSetTheVelocity)
{
    ScrollingTextElement& e = Scroll(1, 400, 10);
    // Set before the references, since SetReferenceA and SetReferenceB are where a watch would be
    // registered.
    e.noLookup = 1;
    DovUIAnimation::BoundValueWatcher watcher;
    watcher.Init(&manager, &tree);
    services.watcher = &watcher;
    e.SetReferenceA("Sample.GetFloat", &services);
    e.SetReferenceB("Sample.Double", &services);
    EXPECT_EQ(e.referenceA.watch, -1) << "no-lookup registers nothing";
    EXPECT_EQ(watcher.UsedCount(), 0u);
    sample.flt = 0.5f;
    sample.dbl = 0.25;
    Steps(1);
    // 10 x (0.25 - 0.5) = -2.5. B counts in the difference although it is below 0.3, because A is
    // above it.
    EXPECT_FLOAT_EQ(e.velocity, -2.5f) << "speed x (B - A)";
    sample.flt = 0.0f;
    sample.dbl = 4.0;
    Steps(1);
    EXPECT_FLOAT_EQ(e.velocity, 10.0f) << "clamped";
    sample.dbl = 0.2;
    Steps(1);
    // Both values are now at or below 0.3, so the velocity loses 0.2 x 10 and goes from 10 to 8.
    EXPECT_FLOAT_EQ(e.velocity, 8.0f) << "not above 0.3: decays";
    pool.Free(scrollId, &tree, &manager);
}

TEST_F(ScrollFixture, WatchedReferencesUseTheWatchTable)
{
    DovUIAnimation::BoundValueWatcher watcher;
    watcher.Init(&manager, &tree);
    services.watcher = &watcher;
    ScrollingTextElement& e = Scroll(1, 400, 10);
    e.SetReferenceB("Sample.Bool", &services);
    ASSERT_NE(e.referenceB.watch, -1);
    EXPECT_EQ(e.referenceB.path.treeAdds, 1u);
    EXPECT_EQ(watcher.ReferenceCount(e.referenceB.watch), 1u);
    e.SetReferenceA("", &services);
    EXPECT_NE(e.referenceA.watch, -1) << "registered even without a path";
    sample.flag = 1;
    tree.Update();
    // The watch table is refreshed between the tree and the element, so that the element finds the
    // new flag in it.
    watcher.Update(false);
    Steps(1);
    EXPECT_FLOAT_EQ(e.velocity, 1.0f);
    // Copied out because the element is gone by the time the count is checked.
    const int32_t slot = e.referenceB.watch;
    pool.Free(scrollId, &tree, &manager);
    EXPECT_EQ(watcher.ReferenceCount(slot), 0u) << "released with the element";
}

TEST_F(ScrollFixture, KeepsTheMarkerInsideTheArea)
{
    ScrollingTextElement& e = Scroll(2, 400, 10);
    e.SetReferenceC("Sample.U32", &services);
    sample.u32 = 3;
    DrawnObjectInfo& d = drawn.byItem[e.text.tableIndex];
    d.markerOffset = KoMathVPU::Vector4{150, 0, 0, 0};
    d.markerExtent = KoMathVPU::Vector4{20, 0, 0, 0};
    EXPECT_EQ(e.referenceC.path.treeAdds, 1u) << "added to the binding tree";
    Steps(1);
    EXPECT_EQ(e.text.marker, 3u);
    // m = 10 - 10 + 150, its end 170 beyond 100: back by 70.
    EXPECT_FLOAT_EQ(e.text.x.value, -60.0f);
    Steps(1);
    EXPECT_FLOAT_EQ(e.text.x.value, -60.0f) << "its end now on the far edge: stays";
    d.markerOffset.x = 20;
    Steps(1);
    // The marker stands at -60 - 10 + 20 = -50, before the area's start, so the text moves from
    // -60 to -10.
    EXPECT_FLOAT_EQ(e.text.x.value, -10.0f) << "m = -50: forward by 50";
    pool.Free(scrollId, &tree, &manager);
}
} // namespace
