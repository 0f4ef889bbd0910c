/*
 * Builds synthetic element records byte by byte, hands them to the element builders and checks the
 * render items or lists that come out. The usual path is a RecordFactory element, values written
 * at literal offsets into its base or record bytes, a builder call, then a look at the newest item
 * through the instance's id list. The offsets are written as numbers rather than through the
 * constants of element_records.h, so a changed constant there shows up as a failure here. The
 * fixture's instance carries state between calls: elements pile up in its list, and its open masks
 * affect what is built next.
 */
#include "ui/layouts/element_builder.h"

#include <gtest/gtest.h>

#include <limits>

#include "ui/layouts/layout_test_support.h"
#include "ui/layouts/repeating_list.h"

using namespace UILayouts;
using LayoutTest::RecordFactory;

namespace
{
// Supplies the instance, list manager and palette stub the builders need. What is used here
// without being declared, such as the pool, tree and services, comes from the base classes.
struct BuilderFixture : ::testing::Test, LayoutTest::PoolFixture
{
    // The parameters must be complete before Init, which takes them together with 4, the id that
    // later shows up as a list's owner. Prefix "Hud" and index 1 decide how relative paths
    // resolve: "Icon#" becomes "Hud.Icon1".
    BuilderFixture()
    {
        lists.Initialise(&store, &heapRecord);
        params.heap = &heapRecord;
        params.gameLogic = &services;
        params.namePrefix = "Hud";
        params.nameIndex = 1;
        params.definitionId = 7;
        params.storeContext = &store;
        instance.Init(params, 4);
        // The stub palette knows one name. Whatever else is asked for gives opaque magenta, which
        // lets a test tell a failed lookup from a colour taken from the record.
        services.findColour = [](void*, uint32_t crc) { return crc == StringCrc32("Accent") ? 0x11223344u : 0xFFFF00FFu; };
    }
    // Runs in the destructor body because the members and the base class objects passed here are
    // still alive then; they are destroyed after it.
    ~BuilderFixture() override { instance.Destroy(&store, nullptr, &pool, &lists, &tree, &manager); }
    // Takes a position in the instance's list, not a pool id, and translates it through
    // elementIds. The cast is unchecked, so call it for a position that a successful build has
    // filled.
    RenderItem& Item(uint32_t listPosition)
    {
        return *static_cast<UIItemElement*>(pool.Get(instance.elementIds[listPosition]))->GetItem();
    }

    RecordFactory records;
    // Declared before the list manager and the instance, which are both given its address. Members
    // are destroyed in reverse order, so the store outlives them.
    LayoutTest::FakeStore store;
    UIRepeatingListManager lists;
    LayoutInstanceParams params;
    LayoutInstance instance;
};
} // namespace

TEST(PackColour, SrgbCurveAndAlphaByte)
{
    // Half intensity becomes about 0.7354 on the sRGB curve; times 255 that is 187.5, cut down to
    // 187 (0xBB). Rounding to nearest would give 0xBC and fail here.
    const float orange[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    EXPECT_EQ(PackColour(orange), 0xFF00BBFFu);
    // 0.001 x 255 is 0.255, which is cut to alpha byte 0, so a colour with a tiny positive alpha
    // still counts as absent.
    const float faint[4] = {0.0f, 0.0f, 0.0f, 0.001f};
    EXPECT_EQ(PackColour(faint) >> 24, 0u);
    EXPECT_FALSE(ColourPresent(PackColour(faint)));
    EXPECT_TRUE(ColourPresent(PackColour(orange)));
    const float dark[4] = {0.002f, 0.0f, 0.0f, 0.5f};
    // 12.92 x 0.002 x 255 = 6.6; alpha 0.5 x 255 = 127.5
    EXPECT_EQ(PackColour(dark), 0x7F000006u);
    // Colours from a bundle may be anything: no NaN or huge channel breaks the packing.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Converting a NaN or an out-of-range float to an integer is undefined in C++, so PackColour
    // has to settle such values before the cast. A NaN alpha must come out as 0, leaving the
    // colour absent.
    const float wild[4] = {nan, -1.9e15f, 3e38f, nan};
    EXPECT_EQ(PackColour(wild) >> 24, 0u);
    // Each NaN channel becomes 0 on its own and does not spoil the valid alpha, so the result is
    // opaque black.
    const float clear[4] = {nan, nan, nan, 1.0f};
    EXPECT_EQ(PackColour(clear), 0xFF000000u);
}

// Fills most of the base record at once and checks where each value lands. A named image serves as
// the carrier for the step that the kinds with a base step share.
TEST_F(BuilderFixture, TheCommonStepInOrder)
{
    RecordFactory::Element e = records.Make(kTypeNamedImage);
    uint8_t* b = e.base;
    // Positions are signed whole numbers stored in a 32-bit word: -12 is written as 0xFFFFFFF4 and
    // must be read back as -12.0, not as a huge positive float.
    UIRecordBuilder::U32(b, 164, uint32_t(-12));
    UIRecordBuilder::U32(b, 168, 34);
    UIRecordBuilder::U32(b, 244, 200);
    UIRecordBuilder::U32(b, 144, 50);
    UIRecordBuilder::U32(b, 112, 5);
    records.data.Text(b, 56, "X");
    records.data.Text(b, 40, "~Sample.Float");
    UIRecordBuilder::U32(b, 224, 0x1234);
    UIRecordBuilder::U32(b, 240, 0);
    uint8_t* target = records.data.Record(16);
    records.data.Handle(b, 88, target);
    UIRecordBuilder::U32(b, 196, 12);
    // Two shader parameters: descriptor bytes from +76, +64 - 6, +68, +72.
    uint8_t* p1 = records.data.Record(80);
    RecordFactory::Colour(p1, 32, 1, 2, 3, 4);
    records.data.Text(p1, 48, "Sample.V4");
    UIRecordBuilder::U32(p1, 64, 9);
    UIRecordBuilder::U32(p1, 68, 0x22);
    UIRecordBuilder::U32(p1, 72, 0x33);
    UIRecordBuilder::U32(p1, 76, 0x44);
    uint8_t* p2 = records.data.Record(80);
    // The register is stored six too high, so 70 here comes back as 64, and the 9 of the first
    // parameter as 3.
    UIRecordBuilder::U32(p2, 64, 64 + 6);
    uint8_t* params2[] = {p1, p2};
    records.data.PointerList(b, 116, params2, 2);
    const uint32_t pairs[6] = {1, 2, 3, 4, 5, 6};
    records.data.WordList(b, 128, pairs, 6);
    // The second word of a list is its count. For this list it counts pairs, so the six words
    // written above are declared as three pairs.
    UIRecordBuilder::U32(b, 128 + 4, 3);
    UIRecordBuilder::U32(b, 172, uint32_t(-45));

    ASSERT_TRUE(ElementBuilder::BuildNamedImage(instance, pool, b, e.record, &services));
    ASSERT_EQ(instance.elementCount, 1u);
    RenderItem& item = Item(0);
    EXPECT_EQ(item.x.value, -12.0f);
    EXPECT_EQ(item.y.value, 34.0f);
    EXPECT_EQ(item.size.x, 200.0f);
    EXPECT_EQ(item.size.y, 50.0f);
    // The fourth size component repeats the width, not the height.
    EXPECT_EQ(item.size.w, 200.0f);
    EXPECT_EQ(item.anchor, 5u);
    // The x path resolved under the prefix, the scale y path taken as it stands after the "~".
    ASSERT_NE(item.x.bound.path, nullptr);
    // "X" has no leading "~", so it resolves to "Hud.X" and its first component is the prefix.
    EXPECT_EQ(item.x.bound.path->componentHashes[0], StringCrc32("Hud"));
    ASSERT_NE(item.scaleY.bound.path, nullptr);
    EXPECT_EQ(item.scaleY.bound.path->componentHashes[0], StringCrc32("Sample"));
    EXPECT_EQ(item.y.bound.path, nullptr);
    // The own set is attached.
    EXPECT_EQ(item.players.Count(), 1u);
    // Extra resource: flag bit 0 and name key 1; key 2 stays the empty name.
    EXPECT_EQ(item.flags, 1u);
    // The key is the 32-bit resource id with 0x01 in the top byte of the 64-bit value.
    EXPECT_EQ(item.nameKeys[1], 0x0100000000001234ull);
    EXPECT_EQ(item.nameKeys[2], NameHash64(""));
    EXPECT_EQ(item.resource.GetData(), target);
    EXPECT_EQ(item.drawMode, 12u);
    ASSERT_EQ(item.parameterCount, 2u);
    EXPECT_EQ(item.parameters[0]->descriptor[0], 0x44);
    EXPECT_EQ(item.parameters[0]->descriptor[1], 3);
    EXPECT_EQ(item.parameters[0]->descriptor[2], 0x22);
    EXPECT_EQ(item.parameters[0]->descriptor[3], 0x33);
    EXPECT_EQ(item.parameters[0]->value.z, 3.0f);
    // Shader parameter paths skip the prefix step, so "Sample.V4" needs no "~" to stay as it is,
    // unlike the x path above.
    EXPECT_NE(item.parameters[0]->bound.path, nullptr); // not resolved: Sample.V4 as written
    EXPECT_EQ(item.parameters[0]->bound.path->componentHashes[0], StringCrc32("Sample"));
    EXPECT_EQ(item.parameters[1]->descriptor[1], 64);
    EXPECT_EQ(item.parameters[1]->bound.path, nullptr);
    // Only two of the three pairs fit.
    ASSERT_EQ(item.pairCount, 2u);
    EXPECT_EQ(item.pairs[1][0], 3u);
    EXPECT_EQ(item.pairs[1][1], 4u);
    EXPECT_EQ(item.rotation.value, -45.0f);
    EXPECT_EQ(item.rotation.bound.path, nullptr); // no rotation path
    // No mask was open on the instance, so the item gets the no-element marker.
    EXPECT_EQ(item.maskA, kNoElement);
}

// The mirror case of the first extra resource: a non-zero word at +240 sets flag bit 1 and key 2
// and leaves key 1 alone. The two slots are independent.
TEST_F(BuilderFixture, TheSecondExtraResourceAndTheRotationPath)
{
    RecordFactory::Element e = records.Make(kTypeNamedImage);
    UIRecordBuilder::U32(e.base, 240, 0xBEEF);
    records.data.Text(e.base, 72, "~Sample.Float");
    ASSERT_TRUE(ElementBuilder::BuildNamedImage(instance, pool, e.base, e.record, &services));
    RenderItem& item = Item(0);
    EXPECT_EQ(item.flags, 2u);
    EXPECT_EQ(item.nameKeys[2], 0x010000000000BEEFull);
    EXPECT_EQ(item.nameKeys[1], NameHash64(""));
    ASSERT_NE(item.rotation.bound.path, nullptr);
    // A bound rotation leaves the builder with its cached path already equal to its path.
    EXPECT_EQ(item.rotation.bound.cachedPath, item.rotation.bound.path);
}

// State sets follow the element's own set, so two states give three players and the first state is
// player 1.
TEST_F(BuilderFixture, StateSetsAreNamedWhenGiven)
{
    RecordFactory::Element e = records.Make(kTypeNamedImage);
    uint8_t* s1 = records.data.Record(96);
    records.data.Text(s1, 40, "Flash#");
    UIRecordBuilder::U32(s1, 60, 3);
    uint8_t* s2 = records.data.Record(96);
    UIRecordBuilder::U32(s2, 60, 1);
    uint8_t* states[] = {s1, s2};
    records.data.PointerList(e.base, 200, states, 2);
    ASSERT_TRUE(ElementBuilder::BuildNamedImage(instance, pool, e.base, e.record, &services));
    const AnimationPlayerList& players = Item(0).players;
    ASSERT_EQ(players.Count(), 3u);
    // "Flash#" takes the prefix and has its "#" replaced by the instance's index 1.
    EXPECT_EQ(players.Get(1)->nameCrc, StringCrc32("Hud.Flash1"));
    // Both indices come back one higher, 3 as 4 and 1 as 2, so the offset does not depend on a
    // state's place within this list.
    EXPECT_EQ(players.Get(1)->triggerIndex, 4);
    EXPECT_EQ(players.Get(1)->ownSet, 0);
    EXPECT_EQ(players.Get(2)->nameCrc, StringCrc32(""));
    EXPECT_EQ(players.Get(2)->triggerIndex, 2);
}

// A state index at the top of the range, offset by the list position, wraps instead of overflowing.
TEST_F(BuilderFixture, StateIndexAtTheTopOfTheRangeWraps)
{
    RecordFactory::Element e = records.Make(kTypeNamedImage);
    uint8_t* s1 = records.data.Record(96);
    // 0x7FFFFFFF plus one must become the smallest int32, and 0xFFFFFFFF plus one must become 0.
    // Signed overflow is undefined in C++, so the addition has to be carried out on unsigned
    // values.
    UIRecordBuilder::U32(s1, 60, 0x7FFFFFFFu);
    uint8_t* s2 = records.data.Record(96);
    UIRecordBuilder::U32(s2, 60, 0xFFFFFFFFu);
    uint8_t* states[] = {s1, s2};
    records.data.PointerList(e.base, 200, states, 2);
    ASSERT_TRUE(ElementBuilder::BuildNamedImage(instance, pool, e.base, e.record, &services));
    const AnimationPlayerList& players = Item(0).players;
    ASSERT_EQ(players.Count(), 3u);
    EXPECT_EQ(players.Get(1)->triggerIndex, std::numeric_limits<int32_t>::min());
    EXPECT_EQ(players.Get(2)->triggerIndex, 0);
}

TEST_F(BuilderFixture, ShapesAndEmpty)
{
    // The record's shape code is not the item's shape number: codes 0, 1, 2 and 3 map to 2, 1, 3
    // and 0.
    const struct
    {
        uint32_t code, shape;
    } shapes[] = {{0, 2}, {1, 1}, {2, 3}, {3, 0}};
    for (const auto& s : shapes)
    {
        RecordFactory::Element e = records.Make(kTypeShape);
        RecordFactory::Colour(e.record, 32, 1.0f, 0.5f, 0.0f, 0.0f);
        UIRecordBuilder::U32(e.record, 56, s.code);
        UIRecordBuilder::U32(e.record, 52, 3);
        ASSERT_TRUE(ElementBuilder::BuildShape(instance, pool, e.base, e.record, &services));
        // The instance is not cleared between rounds, so the element just built is the last one in
        // the list.
        ShapeItem& item = static_cast<ShapeItem&>(Item(instance.elementCount - 1));
        EXPECT_EQ(item.shape, s.shape) << s.code;
        // Set even with a zero alpha.
        EXPECT_EQ(item.colourWord, 0x0000BBFFu);
        EXPECT_EQ(item.lineWidth, 3.0f);
    }

    // The empty element takes no base step at all.
    RecordFactory::Element e = records.Make(kTypeEmpty);
    // The position, path and open mask are set so that a base step, if one ran, would leave
    // visible traces in the item.
    UIRecordBuilder::U32(e.base, 164, 50);
    records.data.Text(e.base, 56, "Sample.Float");
    instance.maskA = 3;
    ASSERT_TRUE(ElementBuilder::BuildEmpty(instance, pool, e.base, e.record, &services));
    RenderItem& empty = Item(instance.elementCount - 1);
    EXPECT_EQ(empty.x.value, 0.0f);
    EXPECT_EQ(empty.x.bound.path, nullptr);
    EXPECT_EQ(empty.players.Count(), 0u);
    EXPECT_EQ(empty.drawMode, 10u);
    EXPECT_EQ(empty.maskA, kNoElement);
}

TEST_F(BuilderFixture, ImagesTakeColourOpacityAndImagePath)
{
    RecordFactory::Element e = records.Make(kTypeImage);
    uint8_t* colour = records.data.Record(64);
    RecordFactory::Colour(colour, 32, 1.0f, 0.5f, 0.0f, 1.0f);
    records.data.Text(colour, 48, "Tint");
    uint8_t* opacity = records.data.Record(48);
    // This path has no "~" either, yet its first component stays "Sample": opacity paths are taken
    // as written, while the colour and image paths get the prefix.
    records.data.Text(opacity, 32, "Sample.Float");
    // Opacity is a whole percentage, so 40 becomes 0.4.
    UIRecordBuilder::U32(opacity, 40, 40);
    UIRecordBuilder::Ptr(e.record, 56, colour);
    UIRecordBuilder::Ptr(e.record, 52, opacity);
    records.data.Text(e.record, 32, "Icon#");
    ASSERT_TRUE(ElementBuilder::BuildImage(instance, pool, e.base, e.record, &services));
    ImageItem& item = static_cast<ImageItem&>(Item(0));
    EXPECT_EQ(item.colourWord.value, 0xFF00BBFFu);
    ASSERT_NE(item.colourWord.bound.path, nullptr);
    EXPECT_EQ(item.colourWord.bound.path->componentHashes[1], StringCrc32("Tint"));
    EXPECT_FLOAT_EQ(item.opacity.value, 0.4f);
    ASSERT_NE(item.opacity.bound.path, nullptr);
    EXPECT_EQ(item.opacity.bound.path->componentHashes[0], StringCrc32("Sample"));
    ASSERT_NE(item.imageName.path, nullptr);
    EXPECT_EQ(item.imageName.path->componentHashes[1], StringCrc32("Icon1"));

    // A palette name replaces the colour; an unknown one gives the palette's magenta.
    records.data.Text(colour, 56, "Accent");
    // The same record is built again and gives a second element; the one at position 0 keeps its
    // own colour. The palette value is taken whole, including its alpha byte 0x11.
    ASSERT_TRUE(ElementBuilder::BuildImage(instance, pool, e.base, e.record, &services));
    EXPECT_EQ(static_cast<ImageItem&>(Item(1)).colourWord.value, 0x11223344u);
    RecordFactory::Element other = records.Make(kTypeImage);
    uint8_t* c2 = records.data.Record(64);
    records.data.Text(c2, 56, "Nope");
    UIRecordBuilder::Ptr(other.record, 56, c2);
    ASSERT_TRUE(ElementBuilder::BuildImage(instance, pool, other.base, other.record, &services));
    ImageItem& plain = static_cast<ImageItem&>(Item(2));
    EXPECT_EQ(plain.colourWord.value, 0xFFFF00FFu);
    // Without an opacity sub-record the image is fully opaque.
    EXPECT_EQ(plain.opacity.value, 1.0f);
    EXPECT_EQ(plain.imageName.path, nullptr);
}

// The instance tracks two open masks, maskA for the outer and maskB for the inner, and each new
// element copies both. They hold table indices of the mask items, not ids from the instance's
// list.
TEST_F(BuilderFixture, MasksNest)
{
    RecordFactory::Element close = records.Make(kTypeMask);
    close.record[40] = 1;
    // A close with none open changes nothing and makes nothing.
    EXPECT_TRUE(ElementBuilder::BuildMask(instance, pool, close.base, close.record, &services));
    EXPECT_EQ(instance.elementCount, 0u);
    EXPECT_EQ(instance.maskA, kNoElement);

    RecordFactory::Element m = records.Make(kTypeMask);
    UIRecordBuilder::U32(m.base, 196, 10);
    // The first mask keeps its draw mode 10; the nested ones are switched to 11. The third is
    // built with both outer masks but takes no slot of its own, so the instance still points at
    // the first two.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(ElementBuilder::BuildMask(instance, pool, m.base, m.record, &services));
    ASSERT_EQ(instance.elementCount, 3u);
    EXPECT_EQ(instance.maskA, Item(0).tableIndex);
    EXPECT_EQ(instance.maskB, Item(1).tableIndex);
    EXPECT_EQ(Item(0).drawMode, 10u);
    EXPECT_EQ(Item(1).drawMode, 11u);
    EXPECT_EQ(Item(1).maskA, Item(0).tableIndex);
    EXPECT_EQ(Item(1).maskB, kNoElement);
    EXPECT_EQ(Item(2).drawMode, 11u);
    EXPECT_EQ(Item(2).maskA, Item(0).tableIndex);
    EXPECT_EQ(Item(2).maskB, Item(1).tableIndex);

    // Closing undoes the innermost first.
    const uint32_t first = instance.maskA;
    // Clears maskB and leaves maskA, so the shape built next is masked by the first mask alone.
    ElementBuilder::BuildMask(instance, pool, close.base, close.record, &services);
    EXPECT_EQ(instance.maskA, first);
    EXPECT_EQ(instance.maskB, kNoElement);
    RecordFactory::Element shape = records.Make(kTypeShape);
    ElementBuilder::BuildShape(instance, pool, shape.base, shape.record, &services);
    EXPECT_EQ(Item(3).maskA, first);
    EXPECT_EQ(Item(3).maskB, kNoElement);
    ElementBuilder::BuildMask(instance, pool, close.base, close.record, &services);
    EXPECT_EQ(instance.maskA, kNoElement);
    EXPECT_EQ(instance.elementCount, 4u);
}

TEST_F(BuilderFixture, RepeatingListPaths)
{
    const struct
    {
        const char* text;
        const char* itemPath;
    } cases[] = {{"~", "Hud"}, {"", "Hud[#]"}, {"Cars.List", "Cars.List[#]"}, {"~Direct", "Direct"}};
    for (const auto& c : cases)
    {
        RecordFactory::Element e = records.Make(kTypeRepeatingList);
        records.data.Text(e.record, 32, c.text);
        UIRecordBuilder::U32(e.record, 92, 99);
        UIRecordBuilder::U32(e.record, 68, 0);
        UIRecordBuilder::U32(e.record, 72, 5);
        UIRecordBuilder::U32(e.record, 76, 7);
        UIRecordBuilder::U32(e.record, 88, uint32_t(-2));
        UIRecordBuilder::U32(e.record, 80, 1);
        UIRecordBuilder::U32(e.record, 84, 300);
        UIRecordBuilder::U32(e.base, 164, 10);
        UIRecordBuilder::U32(e.base, 168, 20);
        UIRecordBuilder::U32(e.base, 244, 30);
        UIRecordBuilder::U32(e.base, 144, 40);
        ASSERT_TRUE(ElementBuilder::BuildRepeatingList(instance, &lists, e.base, e.record, &services)) << c.text;
        ASSERT_EQ(lists.registeredCount, 1u);
        const UIRepeatingList& list = *lists.registered[0];
        EXPECT_STREQ(list.itemPath.GetText(), c.itemPath) << c.text;
        EXPECT_EQ(list.owner, 4u);
        EXPECT_EQ(list.templateId, 99u);
        EXPECT_EQ(list.orientation, 1u); // stored inverted
        EXPECT_EQ(list.count, 5);
        // With this orientation the word at +76 becomes a vertical gap and the one at +88 a
        // horizontal step.
        EXPECT_EQ(list.alongGap.y, 7.0f);
        EXPECT_EQ(list.crossStep.x, -2.0f);
        EXPECT_EQ(list.firstIndex, 1u);
        EXPECT_EQ(list.scrollSpeed, 300.0f);
        EXPECT_EQ(list.origin.x, 10.0f);
        EXPECT_EQ(list.origin.y, 20.0f);
        // The third origin component repeats x, much as the fourth extent component below holds
        // the width.
        EXPECT_EQ(list.origin.z, 10.0f);
        EXPECT_EQ(list.extent.y, 40.0f);
        EXPECT_EQ(list.extent.w, 30.0f);
        EXPECT_EQ(instance.elementCount, 0u);
        // Removes the list by its owner id, so each round starts with none registered and can look
        // at slot 0.
        lists.DestroyLists(4, &pool, &tree);
        EXPECT_EQ(lists.registeredCount, 0u);
    }

    // Handed its definition directly, the instance makes an unregistered list under its resolved
    // path.
    instance.definitionId = kDirectDefinitionId;
    RecordFactory::Element e = records.Make(kTypeRepeatingList);
    records.data.Text(e.record, 32, "Rows");
    ASSERT_TRUE(ElementBuilder::BuildRepeatingList(instance, &lists, e.base, e.record, &services));
    EXPECT_EQ(lists.registeredCount, 0u);
    bool found = false;
    for (const UIRepeatingList& l : lists.lists)
        found = found || std::strcmp(l.itemPath.GetText(), "Hud.Rows[#]") == 0;
    EXPECT_TRUE(found);
    // Without a manager there is nowhere to make the list, and the builder answers false.
    EXPECT_FALSE(ElementBuilder::BuildRepeatingList(instance, nullptr, e.base, e.record, &services));
}
