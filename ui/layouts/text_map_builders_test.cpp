/*
 * Writes layout records by hand at fixed byte offsets, runs them through the ElementBuilder
 * functions for text, rich text, scrolling text, text lists and maps, and checks the elements that
 * come out. The fixture owns the record memory and one layout instance; a successful build places
 * its element in the pool and its id in that instance, from where the tests fetch it and cast it
 * to the concrete class. Offsets are spelled out in the tests, so a change of record layout has to
 * be made here too. The last tests also set a resource behind the instance, which brings the
 * bounds checks on record pointers into play.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/text/crc.h"
#include "ui/layouts/element_builder.h"
#include "ui/layouts/layout_test_support.h"
#include "ui/layouts/map_elements.h"
#include "ui/layouts/repeating_list.h"
#include "ui/layouts/text_elements.h"

namespace
{
using namespace UILayouts;
using LayoutTest::RecordFactory;
using Rec = UIRecordBuilder;

// Shared set-up for the tests below. The pool, tree, manager and services used here come from the
// PoolFixture base, so each test starts with its own and may replace a service callback freely.
struct TextMapBuilderFixture : ::testing::Test, LayoutTest::PoolFixture
{
    TextMapBuilderFixture()
    {
        // The list manager and the heap are handed over by address, here and in params, so these
        // members have to live as long as the instance does.
        lists.Initialise(&store, &heapRecord);
        params.heap = &heapRecord;
        params.gameLogic = &services;
        params.namePrefix = "Hud";
        params.nameIndex = 1;
        params.definitionId = 7;
        params.storeContext = &store;
        instance.Init(params, 4);
        services.findColour = [](void*, uint32_t crc) { return crc == StringCrc32("Accent") ? 0x11223344u : 0xFFFF00FFu; };
        // Base is taken before record; a later test shortens the resource behind record and relies
        // on base still lying inside it.
        base = data().Record(256);
        record = data().Record(320);
    }
    // Runs before the members are destroyed, so the store, lists and pool that Destroy needs are
    // still alive.
    ~TextMapBuilderFixture() override { instance.Destroy(&store, nullptr, &pool, &lists, &tree, &manager); }
    UIRecordBuilder& data() { return records.data; }
    // Valid only after a build has succeeded, because the id is written by the builder. That is
    // why the tests stop on a failed build with ASSERT_TRUE before calling this.
    UIElement& Element(uint32_t position = 0) { return *pool.Get(instance.elementIds[position]); }
    // Takes a new record and stores its address in the owner at the given offset. The size has to
    // cover the highest offset written later: the default 128 is enough for a style, whose last
    // byte is 105, while base records with fields at 244 ask for 256.
    uint8_t* Sub(uint8_t* owner, uint32_t offset, uint32_t bytes = 128)
    {
        uint8_t* r = data().Record(bytes);
        Rec::Ptr(owner, offset, r);
        return r;
    }
    // A style: font size 24, "RIGHT", flags, a fallback colour and optionally an override.
    uint8_t* Style(uint8_t* owner, uint32_t offset, bool overrideAlpha, bool withHandle)
    {
        uint8_t* s = Sub(owner, offset);
        // Alpha decides whether the override counts: 1 sets the element's override flag, 0 leaves
        // it clear although the red is still there.
        RecordFactory::Colour(s, 32, 1, 0, 0, overrideAlpha ? 1.0f : 0.0f);
        // Channels are given as red, green, blue, alpha and packed with alpha in the top byte and
        // red in the lowest. This opaque blue therefore reads 0xFFFF0000 in the checks, and the
        // red above reads 0xFF0000FF.
        RecordFactory::Colour(s, 48, 0, 0, 1, 1);
        data().Text(s, 80, "Sample.U32");
        if (withHandle)
            data().Handle(s, 88, fontStyleRecord);
        Rec::U32(s, 96, 2);
        Rec::U32(s, 100, 24);
        s[104] = 1;
        s[105] = 1;
        return s;
    }
    // A base record with a draw mode and a shader parameter, which text lists and maps ignore.
    void BaseWithDrawMode()
    {
        Rec::U32(base, 196, 12);
        uint8_t* p = data().Record(80);
        RecordFactory::Colour(p, 32, 1, 2, 3, 4);
        Rec::U32(p, 64, 7);
        // The parameter list is an array of pointers, not of records, so the base gets the array's
        // address at 116 and its count at 120.
        uint8_t* array = data().Record(8);
        Rec::Ptr(array, 0, p);
        Rec::Ptr(base, 116, array);
        Rec::U32(base, 120, 1);
    }

    // Owns the memory of the records. Tests keep raw pointers while asking for more records, so
    // earlier ones must not move when the block is added to.
    RecordFactory records;
    LayoutTest::FakeStore store;
    UIRepeatingListManager lists;
    LayoutInstanceParams params;
    LayoutInstance instance;
    uint8_t* base = nullptr;
    uint8_t* record = nullptr;
    // Only gives the font style handle something to refer to. The callback that supplies the
    // colour ignores its record argument, so the contents do not matter.
    uint8_t fontStyleRecord[128] = {};
};

TEST_F(TextMapBuilderFixture, TextRecordFieldsReachTheTextItem)
{
    Style(record, 52, true, false);
    uint8_t* offset = Sub(record, 40);
    RecordFactory::Colour(offset, 32, 0, 1, 0, 1);
    // Angle in degrees, then distance. 90 and 2 come out as x 2, y 0; the rich text test uses 180
    // and 2 and gets y 2. The results pass through sine and cosine, hence the checks with a
    // tolerance.
    Rec::F32(offset, 48, 90);
    Rec::F32(offset, 52, 2);
    Rec::U32(offset, 56, 3);
    uint8_t* edge = Sub(record, 48);
    RecordFactory::Colour(edge, 32, 0, 0, 0, 0);
    Rec::F32(edge, 48, 1.5f);
    edge[52] = 1;
    Rec::U32(record, 44, 6);
    uint8_t* content = Sub(record, 36);
    // Without the "~" the instance's prefix "Hud" would come first and the path would have three
    // components, with "Text" at index 2 instead of 1.
    data().Text(content, 32, "~Sample.Text");
    Rec::U32(content, 40, 1234);
    record[56] = 1;
    ASSERT_TRUE(ElementBuilder::BuildText(instance, pool, base, record, &services));
    TextElement& e = static_cast<TextElement&>(Element());
    const TextItem& t = e.item;
    EXPECT_EQ(e.GetKind(), 0u);
    EXPECT_EQ(t.fontSize, 24.0f);
    EXPECT_EQ(t.alignment, 2u);
    EXPECT_EQ(t.styleFlag1, 1);
    EXPECT_EQ(t.styleFlag2, 1);
    EXPECT_EQ(t.overrideColour, 1);
    EXPECT_EQ(t.colours[1].value, 0xFF0000FFu) << "the override colour, packed";
    EXPECT_EQ(t.colours[0].value, 0xFFFF0000u) << "the fallback colour: no font style";
    EXPECT_NE(t.colours[0].bound.path, nullptr) << "bound to the style's colour path";
    EXPECT_EQ(t.offsetMode, 3);
    EXPECT_NEAR(t.offset.x, 2.0f, 1e-5);
    EXPECT_NEAR(t.offset.y, 0.0f, 1e-5);
    EXPECT_EQ(t.colours[2].value, 0xFF00FF00u);
    EXPECT_EQ(t.edgeOn, 1);
    EXPECT_EQ(t.edgeSize, 1.5f);
    EXPECT_EQ(t.colours[3].value, 0u) << "an edge colour without alpha is not taken";
    EXPECT_EQ(t.spacing, 6.0f);
    EXPECT_EQ(t.block.stringId, 1234u);
    ASSERT_NE(t.block.textPath.path, nullptr);
    EXPECT_EQ(t.block.textPath.path->componentCount, 2) << "resolved: \"~\" keeps the prefix off";
    EXPECT_EQ(t.block.textPath.path->componentHashes[1], StringCrc32("Text"));
    EXPECT_EQ(e.sizeFromObject, 1);
}

TEST_F(TextMapBuilderFixture, TheTextColourComesFromTheFontStyleWhenOneIsGiven)
{
    // Answers for the font style with a colour that appears nowhere in the style record, so a
    // match can only have come through this call and not from the blue fallback.
    services.fontStyleColour = [](void*, const uint8_t*, uint32_t& out) {
        out = 0xFF123456u;
        return true;
    };
    Style(record, 52, false, true);
    ASSERT_TRUE(ElementBuilder::BuildText(instance, pool, base, record, &services));
    const TextItem& t = static_cast<TextElement&>(Element()).item;
    EXPECT_EQ(t.colours[0].value, 0xFF123456u) << "whatever the fallback is";
    EXPECT_EQ(t.overrideColour, 0) << "an override with alpha 0 leaves the flag clear";
    EXPECT_EQ(t.colours[1].value, 0u);
    EXPECT_FALSE(t.fontStyle.IsNull());
}

TEST_F(TextMapBuilderFixture, RichTextRecordFields)
{
    uint8_t* style = Style(record, 76, true, false);
    // A rich text style has one colour more than a plain one: +48 goes to colourA, +32 to colourB,
    // and this one at +64 becomes the override.
    RecordFactory::Colour(style, 64, 0, 1, 0, 1);
    uint8_t* second = Sub(record, 60);
    RecordFactory::Colour(second, 32, 1, 1, 1, 1);
    RecordFactory::Colour(second, 48, 1, 0, 0, 1);
    // The first style's size is 24, so 30 shows that the second size is read from this record.
    Rec::U32(second, 100, 30);
    uint8_t* e1 = Sub(record, 52);
    Rec::F32(e1, 48, 180);
    Rec::F32(e1, 52, 2);
    // A bit above the low byte is set on purpose: 0x105 has to be cut to 5 when it is stored as
    // the mode.
    Rec::U32(e1, 56, 0x105);
    // The pointer at +72 feeds edges[0], while the one at +52 above feeds offsets[1]; the order in
    // the record is not the order in the element's arrays.
    uint8_t* first = Sub(record, 72);
    first[52] = 1;
    Rec::F32(first, 48, 3);
    uint8_t* resource = Sub(record, 64);
    Rec::U32(resource, 32, 77);
    data().Text(record, 32, "Sample.Bool");
    Rec::U32(record, 68, 4);
    ASSERT_TRUE(ElementBuilder::BuildRichText(instance, pool, base, record, &services));
    const RichTextItem& r = static_cast<RichTextElement&>(Element()).item;
    EXPECT_EQ(Element().GetKind(), 2u);
    EXPECT_EQ(r.fontSize1, 24.0f);
    EXPECT_EQ(r.fontSize2, 30.0f) << "replaced by the second style's size";
    EXPECT_EQ(r.alignment, 2u);
    EXPECT_EQ(r.colourA.value, 0xFFFF0000u);
    EXPECT_EQ(r.colourB.value, 0xFF0000FFu);
    EXPECT_EQ(r.colours[RichTextItem::kSecondStyleSecond], 0xFFFFFFFFu);
    EXPECT_EQ(r.overrideColour, 1);
    EXPECT_EQ(r.colours[RichTextItem::kOverride], 0xFF00FF00u) << "the colour at +64";
    EXPECT_EQ(r.offsets[1].mode, 5) << "the low byte";
    EXPECT_NEAR(r.offsets[1].offset.y, 2.0f, 1e-5);
    EXPECT_EQ(r.edges[0].on, 1u);
    EXPECT_EQ(r.edges[0].size, 3.0f);
    EXPECT_EQ(r.spacing, 4.0f);
    EXPECT_NE(r.flagByte.bound.path, nullptr);
    // The key joins two 32-bit halves, with the resource's 77 in the lower one. The cast has to
    // come before the shift, since a 32-bit value cannot be shifted by 32.
    EXPECT_EQ(r.nameKeys[0], (uint64_t(0x1000000) << 32) | 77u);
}

TEST_F(TextMapBuilderFixture, ScrollingTextRecordFields)
{
    Style(record, 96, false, false);
    Rec::U32(record, 80, 1);
    Rec::U32(record, 84, 0);
    Rec::F32(record, 92, 40.0f);
    record[101] = 1;
    // The three paths differ in their last word because the order is crossed: A is read from +40,
    // B from +32 and C from +48. Equal texts would hide a swap of A and B.
    data().Text(record, 40, "Sample.Float");
    data().Text(record, 32, "Sample.Double");
    data().Text(record, 48, "Sample.U32");
    uint8_t* image = Sub(record, 88);
    // The indicator's place and size sit in a base record of its own, reached through the pointer
    // at +40 of the image record. Map icons and overlays are built the same way.
    uint8_t* ib = Sub(image, 40, 256);
    Rec::U32(ib, 164, 5);
    Rec::U32(ib, 168, 6);
    Rec::U32(ib, 244, 8);
    Rec::U32(ib, 144, 9);
    Rec::U32(ib, 112, 3);
    ASSERT_TRUE(ElementBuilder::BuildScrollingText(instance, pool, base, record, &services));
    ScrollingTextElement& s = static_cast<ScrollingTextElement&>(Element());
    EXPECT_EQ(s.GetKind(), 1u);
    EXPECT_EQ(s.mode, 1);
    EXPECT_EQ(s.axis, 0);
    EXPECT_EQ(s.speed, 40.0f);
    EXPECT_EQ(s.noLookup, 1);
    EXPECT_EQ(s.sizeFromObject, 1);
    EXPECT_EQ(s.text.fontSize, 24.0f);
    EXPECT_EQ(s.indicator.size.x, 8.0f);
    EXPECT_EQ(s.indicator.size.y, 9.0f);
    EXPECT_EQ(s.indicator.anchor, 3u);
    EXPECT_EQ(s.indicatorX, 5.0f);
    EXPECT_EQ(s.indicatorY, 6.0f);
    EXPECT_EQ(s.referenceA.path.componentHashes[0], StringCrc32("Hud")) << "resolved with the prefix";
    EXPECT_EQ(s.referenceA.path.componentHashes[2], StringCrc32("Float")) << "A from +40";
    EXPECT_EQ(s.referenceB.path.componentHashes[2], StringCrc32("Double")) << "B from +32";
    EXPECT_EQ(s.referenceC.path.componentHashes[2], StringCrc32("U32"));
}

// With a list path at +32 the element gets its full twelve items, to be filled from the path, and
// the single item record below must leave no trace.
TEST_F(TextMapBuilderFixture, ATextListPathWinsOverItsItems)
{
    BaseWithDrawMode();
    Style(record, 100, true, false);
    data().Text(record, 32, "Sample.List");
    uint8_t* item = Sub(record, 48);
    // Would show up as string id 55 in the first item if the pointers were read in spite of the
    // path.
    Rec::U32(item, 40, 55);
    Rec::U32(record, 96, 80);
    Rec::U32(record, 44, 6);
    ASSERT_TRUE(ElementBuilder::BuildTextList(instance, pool, base, record, &services));
    TextListElement& l = static_cast<TextListElement&>(Element());
    EXPECT_EQ(l.itemCount, 12u);
    EXPECT_EQ(l.items[0].block.stringId, 0u) << "the item pointers are ignored";
    EXPECT_EQ(l.speed, 80.0f);
    EXPECT_EQ(l.gap, 6.0f);
    for (uint32_t i = 0; i < l.itemCount; ++i)
    {
        EXPECT_EQ(l.items[i].drawMode, 10u) << "no draw mode from the base record";
        EXPECT_EQ(l.items[i].parameterCount, 0u) << "no shader parameters";
        EXPECT_EQ(l.items[i].fontSize, 24.0f);
        EXPECT_EQ(l.items[i].overrideColour, 1);
        EXPECT_EQ(l.items[i].colours[0].value, 0xFFFF0000u);
        // Style did write a colour path at +80, and a plain text element binds to it; list items
        // take just the fallback value.
        EXPECT_EQ(l.items[i].colours[0].bound.path, nullptr) << "the colour stays unbound";
        EXPECT_EQ(l.items[i].styleFlag2, 0) << "flag 2 is not used";
    }
}

TEST_F(TextMapBuilderFixture, TextListItemsOneByOne)
{
    // The item pointers fill twelve four-byte slots from +48 up to +95, right before the speed at
    // +96. First, middle and last slot are used here, and the gaps are closed: slots 0, 3 and 11
    // become items 0, 1 and 2.
    for (uint32_t i : {0u, 3u, 11u})
    {
        uint8_t* item = Sub(record, 48 + 4 * i);
        Rec::U32(item, 40, 100 + i);
        if (i == 3)
            data().Text(item, 32, "Sample.Text");
    }
    ASSERT_TRUE(ElementBuilder::BuildTextList(instance, pool, base, record, &services));
    TextListElement& l = static_cast<TextListElement&>(Element());
    ASSERT_EQ(l.itemCount, 3u);
    EXPECT_EQ(l.items[0].block.stringId, 100u);
    EXPECT_EQ(l.items[1].block.stringId, 103u);
    EXPECT_EQ(l.items[2].block.stringId, 111u);
    EXPECT_EQ(l.items[0].block.textPath.path, nullptr);
    EXPECT_NE(l.items[1].block.textPath.path, nullptr);
    EXPECT_EQ(l.basePath.GetLength(), 0u);
}

// Bounds checks of the map builder. They depend on instance.definition, which tells the builder
// which resource the records must lie in.
TEST_F(TextMapBuilderFixture, AMapRecordShorterThanItsFieldsOrIconsPastTheirArrayAreRefused)
{
    // The layout's resource is the builder's block.
    static DovResource::THandle layout;
    layout = data().HandleOf(base);
    instance.definition = &layout;
    // Two named icons, then words that are no icon pointers: the count says eighteen.
    uint8_t* array = data().Record(8);
    // Has to be requested directly after the array, before the icons, so that reading on past the
    // two pointers meets these bytes. The sizes match the count: 8 + 64 bytes are 72, or eighteen
    // words of four bytes.
    uint8_t* garbage = data().Record(64);
    std::memset(garbage, 0xBE, 64);
    for (uint32_t i = 0; i < 2; ++i)
    {
        uint8_t* icon = data().Record(64);
        uint8_t* ib = Sub(icon, 40, 256);
        data().Text(ib, 32, i == 0 ? "Cop" : "Other");
        Rec::Ptr(array, i * 4, icon);
    }
    Rec::Ptr(record, 264, array);
    Rec::U32(record, 268, 18);
    ASSERT_TRUE(ElementBuilder::BuildMap(instance, pool, base, record, &services, true));
    EXPECT_EQ(static_cast<MapElementBase&>(Element()).definitionCount, 2u) << "only the two icons";
    // A record whose base element lies over its own fields builds nothing.
    uint8_t* shortRecord = data().Record(512);
    // The map's fields reach past +256, as the icon pointer at 264 and the flag at 312 show, so a
    // base placed at +256 would share bytes with them.
    EXPECT_FALSE(ElementBuilder::BuildMap(instance, pool, shortRecord + 256, shortRecord, &services, false));
    // Nor one that runs past the resource.
    ResourceEntry* entry = layout.entry.Get();
    const uint32_t whole = entry->size[MAIN];
    // Ends the resource 200 bytes into the map record, before the icon array's pointer at 264. The
    // base record lies in front and stays inside, so the map record alone causes the refusal.
    entry->size[MAIN] = uint32_t(record - entry->Main()) + 200;
    EXPECT_FALSE(ElementBuilder::BuildMap(instance, pool, base, record, &services, false));
    // The size belongs to the shared resource entry, not to this test's local pointer, so it is
    // put back before the fixture tears down.
    entry->size[MAIN] = whole;
    // Detaches the instance from the local handle before the fixture's destructor hands it to
    // Destroy.
    instance.definition = nullptr;
}

// Follows the pointers one level deeper, from an icon's base record to its animation lists. A
// pointer that leaves the resource is skipped by itself; the valid entries around it still count.
TEST_F(TextMapBuilderFixture, AnIconsAnimationListsAreReadOnlyInsideTheLayoutsResource)
{
    static DovResource::THandle layout;
    layout = data().HandleOf(base);
    instance.definition = &layout;
    // Records of another block: what the words past an array, or a list's stray address, lead to.
    UIRecordBuilder elsewhere;
    // Takes the builder as an argument so that the same kind of track can be put inside the
    // layout's block or outside it.
    const auto track = [](UIRecordBuilder& in, uint32_t kindCode, float durationMs) {
        uint8_t* t = in.Record(64);
        Rec::F32(t, TrackRecord::kDurationMs, durationMs);
        Rec::U32(t, TrackRecord::kKind, kindCode);
        return t;
    };
    // Kind 2 and 900 ms are used by no track of the icon's own, so a stray record that slipped in
    // could be told apart from the real ones.
    uint8_t* strayTrack = track(elsewhere, 2, 900.0f);
    uint8_t* strayState = elsewhere.Record(96);
    elsewhere.Text(strayState, StateAnimationRecord::kName, "Stray");

    uint8_t* array = data().Record(4);
    uint8_t* icon = data().Record(64);
    uint8_t* ib = Sub(icon, 40, 256);
    data().Text(ib, BaseRecord::kName, "Cop");
    Rec::Ptr(array, 0, icon);
    Rec::Ptr(record, 264, array);
    Rec::U32(record, 268, 1);
    // The show list: two tracks of its own with a word leading out of the resource between
    // them, and a count of three.
    uint8_t* own = track(data(), 3, 250.0f);
    data().Text(own, TrackRecord::kTarget, "Sample.Alpha");
    uint8_t* second = track(data(), 4, 125.0f);
    uint8_t* shows = data().Record(12);
    Rec::Ptr(shows, 0, own);
    // Sits in the middle on purpose: the reader must step over it and go on, so that the track
    // with kind 4 ends up as record 1 and the count is 2, not 3 or 1.
    Rec::Ptr(shows, 4, strayTrack);
    Rec::Ptr(shows, 8, second);
    Rec::Ptr(ib, BaseRecord::kFirstList, shows);
    // Each list is a pointer followed four bytes later by its count.
    Rec::U32(ib, BaseRecord::kFirstList + 4, 3);
    // The hide list's array lies wholly outside: three tracks there.
    uint8_t* outside = elsewhere.Record(12);
    for (uint32_t i = 0; i < 3; ++i)
        Rec::Ptr(outside, i * 4, strayTrack);
    Rec::Ptr(ib, BaseRecord::kThirdList, outside);
    Rec::U32(ib, BaseRecord::kThirdList + 4, 3);
    // One state set of its own, and one past the count outside.
    uint8_t* state = data().Record(96);
    data().Text(state, StateAnimationRecord::kName, "Flash");
    uint8_t* states = data().Record(8);
    Rec::Ptr(states, 0, state);
    Rec::Ptr(states, 4, strayState);
    Rec::Ptr(ib, BaseRecord::kStateAnimations, states);
    Rec::U32(ib, BaseRecord::kStateAnimations + 4, 2);

    ASSERT_TRUE(ElementBuilder::BuildMap(instance, pool, base, record, &services, true));
    MapElementBase& m = static_cast<MapElementBase&>(Element());
    ASSERT_EQ(m.definitionCount, 1u);
    const MapIconDefinition& d = m.definitions[0];
    ASSERT_EQ(d.set.lists[0].count, 2u) << "only the tracks inside the resource";
    EXPECT_EQ(d.set.lists[0].records[0].kind, 3u);
    // Records give milliseconds as a float, the element keeps whole microseconds: 250 ms become
    // 250000.
    EXPECT_EQ(d.set.lists[0].records[0].durationUs, 250000);
    EXPECT_STREQ(d.set.lists[0].records[0].parameters.GetText(), "Sample.Alpha");
    EXPECT_EQ(d.set.lists[0].records[1].kind, 4u);
    EXPECT_EQ(d.set.lists[0].records[1].durationUs, 125000);
    EXPECT_STREQ(d.set.lists[0].records[1].parameters.GetText(), "");
    EXPECT_EQ(d.set.lists[2].count, 0u) << "an array outside the resource is no list";
    // Nothing was written for the second list, so it stays empty between the two that were.
    EXPECT_EQ(d.set.lists[1].count, 0u);
    ASSERT_EQ(d.furtherCount, 1);
    EXPECT_STREQ(d.further[0]->name.GetText(), "Flash");
    instance.definition = nullptr;
}

TEST_F(TextMapBuilderFixture, MapRecordFieldsReachTheElement)
{
    BaseWithDrawMode();
    Rec::U32(base, 244, 200);
    Rec::U32(base, 144, 150);
    Rec::U32(base, 164, 10);
    Rec::U32(base, 168, 20);
    // Record offsets in the order of the element's colours, which is not the order in memory. The
    // gap at 80 is the map colour, set separately below.
    const uint32_t colourOffsets[7] = {48, 96, 128, 64, 144, 112, 160};
    for (uint32_t i = 0; i < 7; ++i)
        RecordFactory::Colour(record, colourOffsets[i], 0, 0, 0, float(i + 1) / 255.0f);
    RecordFactory::Colour(record, 80, 1, 1, 1, 1);
    data().Text(record, 216, "Sample.U32");
    Rec::F32(record, 240, 300.0f);
    data().Text(record, 176, "Sample.Float");
    // The field of view gets a value but no path, in contrast to the height, to show that an
    // element value can stay unbound.
    Rec::F32(record, 244, 60.0f);
    Rec::F32(record, 252, 30.0f);
    data().Text(record, 200, "~Sample.V4");
    RecordFactory::Colour(record, 32, 1, 2, 3, 4);
    data().Text(record, 224, "SQUARE");
    Rec::F32(record, 296, 2.5f);
    // Larger than the element accepts: 0.7 comes out as 0.5.
    Rec::F32(record, 304, 0.7f);
    record[312] = 1;
    uint8_t* overlayB = Sub(record, 256);
    uint8_t* ob = Sub(overlayB, 40, 256);
    Rec::U32(ob, 244, 300);
    Rec::U32(ob, 144, 80);
    // Icons: one without a name, then seventeen named ones.
    uint8_t* array = data().Record(18 * 4);
    for (uint32_t i = 0; i < 18; ++i)
    {
        uint8_t* icon = data().Record(64);
        uint8_t* ib = Sub(icon, 40, 256);
        // Number 0 has no name and is skipped, so "Cop" at number 1 becomes definition 0. The
        // sixteen called "Other" would make seventeen in all; the last is dropped, and the
        // repeated name does not merge them.
        if (i != 0)
            data().Text(ib, 32, i == 1 ? "Cop" : "Other");
        Rec::U32(ib, 244, 16);
        Rec::U32(ib, 144, 8);
        Rec::U32(ib, 172, 45);
        uint8_t* opacity = Sub(icon, 52, 64);
        // Opacity is a whole percentage in the record and a fraction in the element: 50 gives 0.5.
        Rec::U32(opacity, 40, 50);
        uint8_t* colour = Sub(icon, 56, 64);
        if (i == 1)
            data().Text(colour, 56, "Accent");
        Rec::Ptr(array, i * 4, icon);
    }
    Rec::Ptr(record, 264, array);
    Rec::U32(record, 268, 18);

    ASSERT_TRUE(ElementBuilder::BuildMap(instance, pool, base, record, &services, true));
    MapElementBase& m = static_cast<MapElementBase&>(Element());
    EXPECT_EQ(m.GetKind(), 5u);
    for (uint32_t i = 0; i < 7; ++i)
        EXPECT_EQ(m.mapItem.colours[i] >> 24, i + 1) << i;
    EXPECT_EQ(m.mapItem.mapColour.value, 0xFFFFFFFFu);
    EXPECT_TRUE(m.mapItem.mapColour.path.IsValid());
    EXPECT_EQ(m.height.value, 300.0f);
    EXPECT_TRUE(m.height.path.IsValid());
    EXPECT_EQ(m.fieldOfView.value, 60.0f);
    EXPECT_FALSE(m.fieldOfView.path.IsValid());
    EXPECT_EQ(m.tilt.value, 30.0f);
    EXPECT_EQ(m.centre.value.z, 3.0f);
    ASSERT_TRUE(m.centre.path.IsValid()) << "the centre bound to its path";
    EXPECT_EQ(m.centre.path.componentHashes[1], StringCrc32("V4"));
    EXPECT_EQ(m.edgeShape, 1u);
    EXPECT_EQ(m.mapItem.scaleValue, 2.5f);
    EXPECT_EQ(m.squareEdgeFraction, 0.5f);
    EXPECT_EQ(m.headingUp, 1);
    EXPECT_EQ(m.overlayB.size.x, 300.0f);
    // Half the overlay's width of 300.
    EXPECT_EQ(m.overlayB.pivot.x, 150.0f);
    EXPECT_EQ(m.mapItem.x.value, 10.0f + 50.0f) << "the layers fitted";
    EXPECT_EQ(m.mapItem.drawMode, 10u) << "no draw mode from the base record";
    EXPECT_EQ(m.mapItem.parameterCount, 0u);
    EXPECT_EQ(m.definitionCount, 16u) << "the empty name adds nothing; sixteen at most";
    EXPECT_EQ(m.definitions[0].key, StringCrc32("Cop"));
    EXPECT_EQ(m.definitions[0].colour, 0x11223344u) << "the palette colour";
    EXPECT_FLOAT_EQ(m.definitions[0].opacity, 0.5f);
    EXPECT_EQ(m.definitions[0].rotationOffset, 45.0f);
    EXPECT_EQ(m.definitions[0].size.y, 8.0f);
}
} // namespace
