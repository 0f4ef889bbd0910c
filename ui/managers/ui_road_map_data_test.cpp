/*
 * Checks the icon table and the segment highlights of UIRoadMapData, using road data built by hand
 * in memory. Each test starts from a freshly initialised map with no road data; the highlight test
 * later loads a small table to see keys and ids resolved to segment indexes. Segment results are
 * read straight from the map's array, where flag bit 0 goes with a set value and bit 1 with a
 * highlight.
 */
#include "ui/managers/ui_road_map_data.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/text/crc.h"
#include "resource/road_data.h"
#include "ui/managers/ui_managers_test_support.h"

namespace
{
using KoMathVPU::Vector4;

struct RoadMapFixture : ::testing::Test
{
    RoadMapFixture() : map(new UIRoadMapData()) { map->Initialise(nullptr); }

    // Road data of five segments (ids 500..504) and two groups: key 77 of segments 1 and 3, key
    // 88 of segment 4 and two indexes beyond the table.
    void Load()
    {
        auto* segs = reinterpret_cast<RoadMapSegment*>(data.Record(5 * sizeof(RoadMapSegment)));
        // Ids start at 500 so that an id cannot pass for an index: id 501 is index 1.
        for (uint32_t i = 0; i < 5; ++i)
            segs[i].id = 500 + i;
        auto* a = reinterpret_cast<uint32_t*>(data.Record(8));
        a[0] = 1;
        a[1] = 3;
        auto* b = reinterpret_cast<uint32_t*>(data.Record(12));
        b[0] = 4;
        // 340 is the first index past the last segment entry, 339, and 0xFFFFFFFF is the largest
        // possible one, so both ends of the bad range are covered.
        b[1] = 340;
        b[2] = 0xFFFFFFFFu;
        auto* lists = reinterpret_cast<RoadMapList*>(data.Record(2 * sizeof(RoadMapList)));
        // The count closing each list must match the indexes recorded above: 8 bytes hold two, 12
        // bytes hold three.
        lists[0] = {77, Ptr32<uint32_t>(a), 2};
        lists[1] = {88, Ptr32<uint32_t>(b), 3};
        auto* road = reinterpret_cast<RoadMapData*>(data.Record(sizeof(RoadMapData)));
        road->segments.Set(segs);
        road->segmentCount = 5;
        road->lists.Set(lists);
        road->listCount = 2;
        map->SetRoadData(data.HandleOf(reinterpret_cast<uint8_t*>(road)));
    }
    void ExpectSegment(uint32_t i, uint16_t value, uint16_t flags)
    {
        EXPECT_EQ(map->segments[i].value, value) << i;
        EXPECT_EQ(map->segments[i].flags, flags) << i;
    }

    // Declared before map and therefore destroyed after it, so the builder outlives the map that
    // was given its handle.
    UIRecordBuilder data;
    std::unique_ptr<UIRoadMapData> map;
};

TEST_F(RoadMapFixture, InitialiseClearsTheTables)
{
    EXPECT_STREQ(UIRoadMapData::kBundleName, "UI\\ROADMAP.BNDL");
    EXPECT_STREQ(UIRoadMapData::kResourceName, "RoadMapData");
    EXPECT_EQ(UIRoadMapData::kResourceType, 10u);
    EXPECT_EQ(UIRoadMapData::kMemoryCategory, 10u);
    EXPECT_EQ(map->GetIconCount(), 0u);
    for (uint32_t i = 0; i < 340; ++i)
        ExpectSegment(i, 0xFFFF, 0);
    EXPECT_EQ(map->view.words[0], 0u);
    EXPECT_EQ(map->view.vectors[1].w, 0.0f);
    // Overwritten first, so the 3 expected below has to come from Release itself.
    map->status = 0;
    map->Release();
    EXPECT_EQ(map->status, 3u);
    EXPECT_EQ(map->GetRoadData(), nullptr);
}

TEST_F(RoadMapFixture, IconsTakeIdsFromOneCounterAndKeepTheirOrder)
{
    uint32_t a = 0, b = 0, c = 0;
    const Vector4 at{1, 2, 3, 4};
    // The id comes back both as the result and through the reference. EXPECT_EQ binds a by
    // reference, so the comparison sees the value the call has written.
    EXPECT_EQ(map->AddIcon(a, "Event", "Start", "Edge", at, 0.5f, true), a);
    UIRoadMapData other;
    uint32_t elsewhere = 0;
    other.AddIconPair(elsewhere, "Event", "Start", at, 0, true);
    map->AddIconWithOwner(b, 3, "Racer", "Rival", Vector4{5, 6, 7, 8}, 1.0f, false);
    map->AddIconHashed(c, "Cash", 0x1234u, 0x5678u, at, 0, true);
    EXPECT_EQ(elsewhere, a + 1) << "one counter for every road map";
    EXPECT_EQ(b, a + 2);
    EXPECT_EQ(c, a + 3);
    ASSERT_EQ(map->GetIconCount(), 3u);

    const MapIcon& first = map->GetIcon(0);
    EXPECT_EQ(first.typeHash, StringCrc32("Event"));
    EXPECT_EQ(first.nameHash, StringCrc32("Start"));
    EXPECT_EQ(first.styleHash, StringCrc32("Edge"));
    EXPECT_EQ(first.owner, -1);
    EXPECT_EQ(first.heading, 0.5f);
    EXPECT_EQ(first.visible, 1);
    EXPECT_EQ(first.position.w, 4.0f);
    const MapIcon& second = map->GetIcon(1);
    EXPECT_EQ(second.owner, 3);
    EXPECT_EQ(second.styleHash, StringCrc32("Rival")) << "the name is also the style";
    EXPECT_EQ(second.visible, 0);
    const MapIcon& third = map->GetIcon(2);
    EXPECT_EQ(third.nameHash, 0x1234u);
    EXPECT_EQ(third.styleHash, 0x5678u);
    EXPECT_EQ(third.owner, -1);

    // Taking out the middle of three icons must move the last one down to index 1 with its fields
    // intact.
    map->RemoveIcon(b);
    ASSERT_EQ(map->GetIconCount(), 2u);
    EXPECT_EQ(map->GetIcon(0).id, a);
    EXPECT_EQ(map->GetIcon(1).id, c);
    EXPECT_EQ(map->GetIcon(1).nameHash, 0x1234u);
    map->RemoveIcon(9999999);
    EXPECT_EQ(map->GetIconCount(), 2u);
    EXPECT_EQ(map->FindIcon(b), nullptr);
    // Pointers are compared, since both lookups have to reach the same entry.
    EXPECT_EQ(map->FindIconByName(0x1234u), map->FindIcon(c));

    map->UpdateIcon(c, Vector4{9, 9, 9, 9}, 2.0f);
    EXPECT_EQ(map->FindIcon(c)->position.x, 9.0f);
    EXPECT_EQ(map->FindIcon(c)->heading, 2.0f);
    EXPECT_EQ(map->FindIcon(a)->position.x, 1.0f);
}

TEST_F(RoadMapFixture, RemovingATypeKeepsTheOthersInOrder)
{
    uint32_t ids[5];
    // The removed type holds the first, middle and last places, which leaves the icons added
    // second and fourth.
    const char* types[5] = {"Cop", "Race", "Cop", "Race", "Cop"};
    for (uint32_t i = 0; i < 5; ++i)
        map->AddIcon(ids[i], types[i], "x", "", Vector4{}, 0, true);
    map->RemoveIconsOfType("Cop");
    ASSERT_EQ(map->GetIconCount(), 2u);
    EXPECT_EQ(map->GetIcon(0).id, ids[1]);
    EXPECT_EQ(map->GetIcon(1).id, ids[3]);
}

TEST_F(RoadMapFixture, AThirtyThirdIconIsRefused)
{
    uint32_t id = 0;
    for (uint32_t i = 0; i < 32; ++i)
        map->AddIcon(id, "T", "N", "", Vector4{}, 0, true);
    // Saved now because a refused add overwrites id with 0x7fffffff.
    const uint32_t last = id;
    EXPECT_EQ(map->AddIcon(id, "T", "N", "", Vector4{}, 0, true), 0x7fffffffu);
    EXPECT_EQ(id, 0x7fffffffu);
    EXPECT_EQ(map->AddIconWithOwner(id, 1, "T", "N", Vector4{}, 0, true), 0x7fffffffu);
    EXPECT_EQ(map->GetIconCount(), 32u);
    EXPECT_EQ(map->GetIcon(31).id, last);
    map->RemoveIcon(last);
    EXPECT_EQ(map->AddIcon(id, "T", "N", "", Vector4{}, 0, true), last + 1) << "the refused ones took no id";
}

TEST_F(RoadMapFixture, HighlightsWaitForTheRoadData)
{
    // Without road data there is no table to resolve keys or ids against, so these calls leave the
    // segments as they were.
    map->SetGroupHighlight(77, true);
    map->SetGroupValue(77, 5);
    map->SetSegmentValue(501, 5);
    map->SetSegmentHighlight(501, true);
    for (uint32_t i = 0; i < 5; ++i)
        ExpectSegment(i, 0xFFFF, 0);

    Load();
    map->SetGroupHighlight(77, true);
    // Flags of 2 with no value also show that the earlier calls were dropped and not kept for the
    // load: a stored 5 for segment 501 would appear here.
    ExpectSegment(1, 0xFFFF, 2);
    ExpectSegment(3, 0xFFFF, 2);
    ExpectSegment(2, 0xFFFF, 0);
    // A value adds bit 0 to the highlight's bit 1, giving 3. Setting -1 restores 0xFFFF and clears
    // bit 0 alone, giving 2 again.
    map->SetGroupValue(77, 12);
    ExpectSegment(1, 12, 3);
    ExpectSegment(3, 12, 3);
    map->SetGroupValue(77, -1);
    ExpectSegment(1, 0xFFFF, 2);
    map->SetGroupHighlight(77, false);
    ExpectSegment(3, 0xFFFF, 0);

    map->SetSegmentValue(504, 7);
    ExpectSegment(4, 7, 1);
    map->SetSegmentHighlight(500, true);
    ExpectSegment(0, 0xFFFF, 2);
    map->SetSegmentHighlight(500, false);
    ExpectSegment(0, 0xFFFF, 0);

    // Unknown keys and ids, and indexes beyond the table, change nothing.
    map->SetGroupHighlight(99, true);
    map->SetSegmentHighlight(999, true);
    map->SetSegmentValue(999, 3);
    // Key 88 does exist: its index 4 takes the 9, while 340 and 0xFFFFFFFF are passed over.
    map->SetGroupValue(88, 9);
    ExpectSegment(4, 9, 1);
    for (uint32_t i : {0u, 1u, 2u, 3u})
        EXPECT_EQ(map->segments[i].flags & 1, 0) << i;
    ExpectSegment(339, 0xFFFF, 0);
}
} // namespace
