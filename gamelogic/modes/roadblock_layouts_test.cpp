/*
 * Builds roadblock records in memory, reads them back through ReadLayout and ReadSegment, and
 * compares the plain structs with the values put in. Good records come first, then lists that are
 * too long, then records patched with one defect at a time. The patches go through the addresses
 * that a Built carries, straight into the resource its handle refers to, so they must be made
 * before the read they are to affect. In the tables of spoilt records the output already holds a
 * value, which proves that a refusal clears it.
 */
#include "gamelogic/modes/roadblock_layouts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "gamelogic/modes/roadblock_test_support.h"

namespace roadblock_layouts_test
{
using roadblock_test::Built;
using roadblock_test::PieceValues;
using roadblock_test::RoadblockRecords;
using namespace RoadblockData;

// The expected hashes are written out as literals so that a changed constant fails here. With a
// wrong hash a required field counts as missing and refuses the record, but a list field would
// just read as empty.
TEST(RoadblockLayouts, TheFieldHashesAreTheDataNames)
{
    EXPECT_EQ(kLayoutCentreField, 0x0B27D7F6u);
    EXPECT_EQ(kLayoutNegativeField, 0xC0308014u);
    EXPECT_EQ(kLayoutPositiveField, 0x2AC6CC0Cu);
    EXPECT_EQ(kLayoutSpacingField, 0xC6D2E41Cu);
    EXPECT_EQ(kSegmentCentreField, 0xE74D0880u);
    EXPECT_EQ(kSegmentFirstSideField, 0x5B0D9447u);
    EXPECT_EQ(kSegmentSecondSideField, 0xAA63128Eu);
    EXPECT_EQ(kSegmentStepField, 0x46BF11BFu);
    EXPECT_EQ(kSegmentFirstStepField, 0x80431907u);
    EXPECT_EQ(kPieceModelField, 0x23406EC7u);
    EXPECT_EQ(kPieceYawField, 0xEFD741EEu);
    EXPECT_EQ(kMostSidePieces, 16u);
}

TEST(RoadblockLayouts, ALayoutReadsItsCentreSpacingAndBothListsInOrder)
{
    RoadblockRecords records;
    // The 0 in the middle is an ordinary entry, not an end mark: the count comes from the list
    // header.
    const Built b = records.Layout(701, 12.5f, {703, 0, 702}, {705});
    Layout layout;
    ASSERT_TRUE(ReadLayout(b.handle, layout));
    EXPECT_EQ(layout.centreSegment, 701u);
    EXPECT_EQ(layout.spacing, 12.5f);
    ASSERT_EQ(layout.negativeCount, 3u);
    EXPECT_EQ(layout.negative[0], 703u);
    EXPECT_EQ(layout.negative[1], 0u);
    EXPECT_EQ(layout.negative[2], 702u);
    ASSERT_EQ(layout.positiveCount, 1u);
    EXPECT_EQ(layout.positive[0], 705u);

    // A stride wider than a word steps over what lies between.
    RoadblockRecords::Put(b.firstList + 4, 2u);
    RoadblockRecords::Put(b.firstList + 8, 8u);
    // Count 2 at stride 8 reads the words at bytes 0 and 8, 703 and 702; the 0 at byte 4 is passed
    // over. The span is 8 + 4 = 12 bytes, the same three words as before.
    ASSERT_TRUE(ReadLayout(b.handle, layout));
    ASSERT_EQ(layout.negativeCount, 2u);
    EXPECT_EQ(layout.negative[0], 703u);
    EXPECT_EQ(layout.negative[1], 702u);
}

TEST(RoadblockLayouts, ASegmentReadsItsPiecesThroughTheirReferences)
{
    RoadblockRecords records;
    const Built b = records.Segment({498762, 90.0f}, 2.25f, 3.5f, {{204530, 0.0f}, {295618, -15.5f}},
                                    {{143052, 180.0f}});
    Segment segment;
    ASSERT_TRUE(ReadSegment(b.handle, segment));
    EXPECT_EQ(segment.hasCentre, 1);
    EXPECT_EQ(segment.centre.modelKey, 498762u);
    EXPECT_EQ(segment.centre.yaw, 90.0f);
    EXPECT_EQ(segment.step, 2.25f);
    EXPECT_EQ(segment.firstStep, 3.5f);
    ASSERT_EQ(segment.firstSideCount, 2u);
    EXPECT_EQ(segment.firstSide[0].modelKey, 204530u);
    EXPECT_EQ(segment.firstSide[1].modelKey, 295618u);
    EXPECT_EQ(segment.firstSide[1].yaw, -15.5f);
    ASSERT_EQ(segment.secondSideCount, 1u);
    EXPECT_EQ(segment.secondSide[0].modelKey, 143052u);
    EXPECT_EQ(segment.secondSide[0].yaw, 180.0f);

    // The segment filled above is reused, so the zeros below also show that a read clears what an
    // earlier one left.
    const Built bare = records.Segment({0, 0.0f}, 1.0f, 1.0f, {}, {});
    ASSERT_TRUE(ReadSegment(bare.handle, segment));
    EXPECT_EQ(segment.hasCentre, 0) << "a null centre reference is no centre piece";
    EXPECT_EQ(segment.firstSideCount, 0u);
    EXPECT_EQ(segment.secondSideCount, 0u);
}

TEST(RoadblockLayouts, ListsLongerThanTheManagerKeepsAreCut)
{
    RoadblockRecords records;
    std::vector<PieceValues> many;
    // Keys run from 1000 to 1019, so the sixteenth kept, at index 15, is 1015, and 1016 to 1019
    // are dropped.
    for (uint32_t i = 0; i < 20; ++i)
        many.push_back({1000 + i, float(i)});
    Segment segment;
    ASSERT_TRUE(ReadSegment(records.Segment({}, 1.0f, 1.0f, many, {}).handle, segment));
    ASSERT_EQ(segment.firstSideCount, 16u);
    EXPECT_EQ(segment.firstSide[15].modelKey, 1015u) << "the first sixteen are kept";

    std::vector<uint32_t> numbers;
    for (uint32_t i = 0; i < 20; ++i)
        numbers.push_back(500 + i);
    Layout layout;
    ASSERT_TRUE(ReadLayout(records.Layout(1, 1.0f, numbers, numbers).handle, layout));
    EXPECT_EQ(layout.negativeCount, 16u);
    EXPECT_EQ(layout.positiveCount, 16u);
    EXPECT_EQ(layout.positive[15], 515u);
}

// A record spoilt one way is refused, and the output is left cleared.
TEST(RoadblockLayouts, RecordsThatDoNotFitTheirResourceAreRefused)
{
    using Spoil = std::function<void(RoadblockRecords&, Built&)>;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* what;
        Spoil spoil;
    };
    // Each entry spoils one thing in a good layout. The patches show the shape in memory: the
    // instance has its definition in the first 8 bytes and its data reference at 8, and a list
    // header has the elements reference at 0, the count at 4 and the stride at 8. A count of
    // 0x10000000 at stride 4 spans 0x40000000 bytes, and a stride of 6 fails as 6 % 4 = 2.
    const Case layoutCases[] = {
        {"data outside the resource",
         [](RoadblockRecords& r, Built& b) { RoadblockRecords::Put(b.instance + 8, r.Outside()); }},
        {"data past the resource's end",
         [](RoadblockRecords& r, Built& b)
         { RoadblockRecords::Put(b.instance + 8, r.Address(b.instance) + RoadblockRecords::kResourceBytes - 4); }},
        {"a misaligned list header",
         [](RoadblockRecords& r, Built& b) { RoadblockRecords::Put(b.instance + 8, r.Address(b.data) + 2); }},
        {"list elements outside",
         [](RoadblockRecords& r, Built& b) { RoadblockRecords::Put(b.firstList, r.Outside()); }},
        {"list elements misaligned",
         [](RoadblockRecords&, Built& b)
         { RoadblockRecords::Put(b.firstList, RoadblockRecords::Get<uint32_t>(b.firstList) + 1); }},
        {"a count running past the resource",
         [](RoadblockRecords&, Built& b) { RoadblockRecords::Put(b.firstList + 4, 0x10000000u); }},
        {"a stride below a word",
         [](RoadblockRecords&, Built& b) { RoadblockRecords::Put(b.firstList + 8, 2u); }},
        {"a stride of 0", [](RoadblockRecords&, Built& b) { RoadblockRecords::Put(b.firstList + 8, 0u); }},
        {"a stride that is no whole number of words",
         [](RoadblockRecords&, Built& b) { RoadblockRecords::Put(b.firstList + 8, 6u); }},
        {"a huge stride",
         [](RoadblockRecords&, Built& b) { RoadblockRecords::Put(b.firstList + 8, 0x40000000u); }},
        {"a NaN spacing", [nan](RoadblockRecords&, Built& b)
         { RoadblockRecords::Put(b.data + RoadblockRecords::kLayoutSpacing, nan); }},
        {"an infinite spacing", [infinity](RoadblockRecords&, Built& b)
         { RoadblockRecords::Put(b.data + RoadblockRecords::kLayoutSpacing, infinity); }},
        {"no definition", [](RoadblockRecords&, Built& b) { std::memset(b.instance, 0, 8); }},
    };
    for (const Case& c : layoutCases)
    {
        SCOPED_TRACE(c.what);
        RoadblockRecords records;
        Built b = records.Layout(701, 5.0f, {702, 703}, {704});
        c.spoil(records, b);
        Layout layout;
        // A mark that must be gone afterwards: 99 still there would mean the refusal left the old
        // contents.
        layout.centreSegment = 99;
        EXPECT_FALSE(ReadLayout(b.handle, layout));
        EXPECT_EQ(layout.centreSegment, 0u);
        EXPECT_EQ(layout.negativeCount, 0u);
    }

    const Case segmentCases[] = {
        {"a piece reference outside",
         [](RoadblockRecords& r, Built& b)
         { RoadblockRecords::Put(b.data + RoadblockRecords::kSegmentCentre, r.Outside()); }},
        {"a misaligned piece reference",
         [](RoadblockRecords& r, Built& b)
         { RoadblockRecords::Put(b.data + RoadblockRecords::kSegmentCentre, r.Address(b.pieces[0]) + 1); }},
        {"a null reference in a side list",
         [](RoadblockRecords&, Built& b)
         {
             // References are 32-bit addresses that convert straight to pointers, so the records
             // must lie in the low 4 GiB. A null in a side list refuses the segment, whereas a
             // null centre means no centre piece: ReadPiece rejects address 0, and ReadSegment
             // skips the call for the centre alone.
             const uint32_t elements = RoadblockRecords::Get<uint32_t>(b.secondList);
             RoadblockRecords::Put(reinterpret_cast<uint8_t*>(uintptr_t(elements)), 0u);
         }},
        {"a piece whose data lies outside",
         [](RoadblockRecords& r, Built& b) { RoadblockRecords::Put(b.pieces[1] + 8, r.Outside()); }},
        {"a piece without a definition", [](RoadblockRecords&, Built& b) { std::memset(b.pieces[2], 0, 8); }},
        {"a NaN yaw", [nan](RoadblockRecords&, Built& b)
         {
             // The yaw lives in the piece's data, reached through the reference at byte 8 of the
             // piece's instance.
             const uint8_t* data = reinterpret_cast<const uint8_t*>(
                 uintptr_t(RoadblockRecords::Get<uint32_t>(b.pieces[1] + 8)));
             RoadblockRecords::Put(const_cast<uint8_t*>(data) + RoadblockRecords::kPieceYaw, nan);
         }},
        {"an infinite step", [infinity](RoadblockRecords&, Built& b)
         { RoadblockRecords::Put(b.data + RoadblockRecords::kSegmentStep, -infinity); }},
        {"a NaN first step", [nan](RoadblockRecords&, Built& b)
         { RoadblockRecords::Put(b.data + RoadblockRecords::kSegmentFirstStep, nan); }},
    };
    for (const Case& c : segmentCases)
    {
        SCOPED_TRACE(c.what);
        RoadblockRecords records;
        Built b = records.Segment({498762, 0.0f}, 2.0f, 3.0f, {{295618, 1.0f}}, {{143052, 2.0f}});
        c.spoil(records, b);
        Segment segment;
        // As with the layouts, a mark that must be cleared. Where the second side is spoilt, the
        // first has been read by then, but into a local that is not copied out.
        segment.firstSideCount = 7;
        EXPECT_FALSE(ReadSegment(b.handle, segment));
        EXPECT_EQ(segment.firstSideCount, 0u);
        EXPECT_EQ(segment.hasCentre, 0);
    }

    // The null handle and a handle whose record is cut by its resource.
    Layout layout;
    EXPECT_FALSE(ReadLayout(DovResource::THandle{}, layout));
    RoadblockRecords records;
    Built b = records.Layout(1, 1.0f, {}, {});
    // Eight bytes from the end cannot hold an instance, whose data reference alone starts at byte
    // 8.
    b.handle.offset = RoadblockRecords::kResourceBytes - 8;
    EXPECT_FALSE(ReadLayout(b.handle, layout));
}

TEST(RoadblockLayouts, FieldsOfTheWrongShapeRefuseTheRecord)
{
    RoadblockRecords records;
    Built b = records.Layout(701, 5.0f, {702}, {});
    Layout layout;
    ASSERT_TRUE(ReadLayout(b.handle, layout));
    // The definition's spacing field claims 8-byte elements; then its list field loses its flag.
    auto* instance = reinterpret_cast<VastrelInstance*>(b.instance);
    // The field table is changed in place: fields[1] describes the spacing and fields[2] the
    // negative list. Each change is put back before the next, so each refusal has one cause.
    auto* definition = const_cast<VastrelDefinition*>(instance->GetDefinition());
    auto* fields = const_cast<VastrelFieldRecord*>(definition->fields.Get());
    fields[1].elementSize = 8;
    EXPECT_FALSE(ReadLayout(b.handle, layout));
    fields[1].elementSize = 4;
    fields[2].type = 0;
    EXPECT_FALSE(ReadLayout(b.handle, layout));
    fields[2].type = kVastrelListFlag;
    // Without its spacing field the layout is refused; without a list field the list is empty.
    fields[1].nameHash = 1;
    EXPECT_FALSE(ReadLayout(b.handle, layout));
    fields[1].nameHash = kLayoutSpacingField;
    // With no field of that name Words returns true with count 0, so the layout is accepted,
    // unlike the missing spacing, which goes through Required.
    fields[2].nameHash = 2;
    ASSERT_TRUE(ReadLayout(b.handle, layout));
    EXPECT_EQ(layout.negativeCount, 0u);
    EXPECT_EQ(layout.spacing, 5.0f);
}
} // namespace roadblock_layouts_test
