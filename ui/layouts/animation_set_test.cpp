#include "ui/layouts/animation_set.h"

#include <gtest/gtest.h>

#include "ui/layouts/layout_test_support.h"

using namespace UILayouts;
using LayoutTest::RecordFactory;

namespace
{
struct SetFixture : ::testing::Test
{
    uint8_t* Track(float startMs, float durationMs, uint32_t kind, const char* target = "x", uint32_t a = 0,
                   uint32_t b = 0)
    {
        uint8_t* t = records.data.Record(64);
        records.data.Text(t, 32, target);
        UIRecordBuilder::F32(t, 40, startMs);
        UIRecordBuilder::F32(t, 44, durationMs);
        UIRecordBuilder::U32(t, 48, a);
        UIRecordBuilder::U32(t, 52, b);
        UIRecordBuilder::U32(t, 60, kind);
        return t;
    }
    void Init(const char* prefix, int32_t nameIndex)
    {
        LayoutInstanceParams p;
        p.namePrefix = prefix;
        p.nameIndex = nameIndex;
        instance.Init(p, 3);
    }
    RecordFactory records;
    LayoutInstance instance;
};
} // namespace

TEST_F(SetFixture, ASetIs1432BytesAndStartsEmpty)
{
    static_assert(sizeof(AnimationSet) == 1432);
    AnimationSet set;
    EXPECT_EQ(set.kind, -1);
    EXPECT_EQ(set.name.GetLength(), 0u);
    EXPECT_EQ(set.index, 0);
    EXPECT_EQ(set.ownSet, 0);
    for (const AnimationTrackList& l : set.lists)
        EXPECT_EQ(l.count, 0u);
}

TEST_F(SetFixture, TrackRecordsTruncateTheirMillisecondsAndMapTheirCodes)
{
    AnimationTrackList list;
    ASSERT_TRUE(TrackFromRecord(Track(1500.7f, 250.2f, 17, "FADE", 3, 2), list));
    ASSERT_EQ(list.count, 1u);
    EXPECT_EQ(list.records[0].startUs, 1500000);
    EXPECT_EQ(list.records[0].durationUs, 250000);
    EXPECT_EQ(list.records[0].kind, 5u);
    EXPECT_STREQ(list.records[0].parameters.GetText(), "FADE");
    EXPECT_EQ(list.records[0].easing, 3u);
    EXPECT_EQ(list.records[0].noise, 2u);

    const struct
    {
        uint32_t code, kind;
    } kinds[] = {{0, 0}, {4, 4}, {5, 6}, {10, 11}, {16, 17}, {17, 5}, {18, 18}};
    for (const auto& k : kinds)
    {
        AnimationTrackList one;
        TrackFromRecord(Track(0, 0, k.code), one);
        EXPECT_EQ(one.records[0].kind, k.kind) << k.code;
    }
    // Past the table: no kind; a negative time stays negative.
    AnimationTrackList odd;
    TrackFromRecord(Track(-2.9f, 1.0f, 19, "", 4, 7), odd);
    EXPECT_EQ(odd.records[0].kind, 19u);
    EXPECT_EQ(odd.records[0].startUs, -2000);
    EXPECT_EQ(odd.records[0].easing, 0u);
    EXPECT_EQ(odd.records[0].noise, 0u);

    // A target longer than 63 characters is cut.
    AnimationTrackList longName;
    TrackFromRecord(Track(0, 0, 0, std::string(100, 'a').c_str()), longName);
    EXPECT_EQ(longName.records[0].parameters.GetLength(), 63u);
}

TEST_F(SetFixture, AListTakesFourTracksAndNoMore)
{
    uint8_t* tracks[6];
    for (int i = 0; i < 6; ++i)
        tracks[i] = Track(float(i), 1, 0);
    uint8_t* base = records.data.Record(256);
    records.data.PointerList(base, 212, tracks, 6);
    AnimationTrackList list;
    TracksFromList(base, 212, list);
    EXPECT_EQ(list.count, 4u);
    EXPECT_EQ(list.records[3].startUs, 3000);
    EXPECT_FALSE(TrackFromRecord(tracks[4], list));
    EXPECT_EQ(list.count, 4u);
}

TEST_F(SetFixture, OwnSetFromTheBaseRecord)
{
    Init("Hud", 2);
    uint8_t* base = records.data.Record(256);
    uint8_t* first[] = {Track(0, 2000, 0, "first")};
    uint8_t* second[] = {Track(0, 100, 1, "second"), Track(5, 5, 2, "second2")};
    uint8_t* third[] = {Track(100, 400, 3, "third")};
    records.data.PointerList(base, 212, first, 1);
    records.data.PointerList(base, 148, second, 2);
    records.data.PointerList(base, 228, third, 1);
    records.data.Text(base, 96, "Intro#");
    records.data.Text(base, 80, "Go");
    UIRecordBuilder::U32(base, 176, 3);
    instance.latestEnds[0] = 1000000;
    instance.latestEnds[1] = 900000;

    AnimationSet set;
    set.index = 77;
    AnimationSet::FromBaseElement(instance, base, set);
    EXPECT_STREQ(set.name.GetText(), "Hud.Intro2");
    EXPECT_EQ(set.ownSet, 1);
    EXPECT_EQ(set.kind, 0);
    EXPECT_EQ(set.hasTrigger, 1);
    EXPECT_EQ(set.trigger, StringCrc32("Go"));
    EXPECT_EQ(set.index, 5);
    ASSERT_EQ(set.lists[0].count, 1u);
    ASSERT_EQ(set.lists[1].count, 2u);
    ASSERT_EQ(set.lists[2].count, 1u);
    EXPECT_STREQ(set.lists[0].records[0].parameters.GetText(), "first");
    EXPECT_STREQ(set.lists[1].records[1].parameters.GetText(), "second2");
    EXPECT_STREQ(set.lists[2].records[0].parameters.GetText(), "third");
    // The first list ends at 2,000,000, the third at 500,000: only the first time rises.
    EXPECT_EQ(instance.latestEnds[0], 2000000u);
    EXPECT_EQ(instance.latestEnds[1], 900000u);

    // Without a name index the record's own index stands.
    Init("Hud", -1);
    AnimationSet::FromBaseElement(instance, base, set);
    EXPECT_EQ(set.index, 3);
    EXPECT_STREQ(set.name.GetText(), "Hud.Intro#");
}

TEST_F(SetFixture, AnEmptyTriggerGivesNoTriggerAndIndexZero)
{
    Init("", 2);
    uint8_t* base = records.data.Record(256);
    UIRecordBuilder::U32(base, 176, 3);
    AnimationSet set;
    set.hasTrigger = 1;
    set.trigger = 9;
    set.index = 9;
    set.name.Append("old");
    AnimationSet::FromBaseElement(instance, base, set);
    EXPECT_EQ(set.hasTrigger, 0);
    EXPECT_EQ(set.trigger, 0u);
    EXPECT_EQ(set.index, 0);
    EXPECT_EQ(set.name.GetLength(), 0u);
}

TEST_F(SetFixture, StateSetsKeepTheirNameAndOrderTheirLists)
{
    uint8_t* rec = records.data.Record(96);
    records.data.Text(rec, 32, "OnBoost");
    records.data.Text(rec, 40, "Boost#");
    UIRecordBuilder::U32(rec, 60, 4);
    UIRecordBuilder::U32(rec, 88, 2);
    uint8_t* a[] = {Track(0, 10, 0, "a")};
    uint8_t* b[] = {Track(0, 10, 0, "b")};
    uint8_t* c[] = {Track(0, 10, 0, "c"), Track(0, 10, 0, "c2")};
    records.data.PointerList(rec, 64, a, 1);
    records.data.PointerList(rec, 48, b, 1);
    records.data.PointerList(rec, 76, c, 2);
    AnimationSet set;
    set.ownSet = 1;
    AnimationSet::FromStateRecord(set, rec);
    EXPECT_STREQ(set.name.GetText(), "Boost#");
    EXPECT_EQ(set.kind, 2);
    EXPECT_EQ(set.ownSet, 0);
    EXPECT_EQ(set.hasTrigger, 1);
    EXPECT_EQ(set.trigger, StringCrc32("OnBoost"));
    EXPECT_EQ(set.index, 4);
    EXPECT_STREQ(set.lists[0].records[0].parameters.GetText(), "a");
    EXPECT_STREQ(set.lists[1].records[0].parameters.GetText(), "b");
    EXPECT_EQ(set.lists[2].count, 2u);

    uint8_t* empty = records.data.Record(96);
    UIRecordBuilder::U32(empty, 88, 3);
    AnimationSet::FromStateRecord(set, empty);
    EXPECT_EQ(set.hasTrigger, 0);
    EXPECT_EQ(set.trigger, 0u);
    EXPECT_EQ(set.kind, -1);
    EXPECT_EQ(set.lists[2].count, 0u);
}

TEST_F(SetFixture, LatestEndOnlyRises)
{
    AnimationTrackList list;
    TrackFromRecord(Track(100, 200, 0), list);
    TrackFromRecord(Track(50, 50, 0), list);
    uint64_t t = 0;
    LatestEnd(list, t);
    EXPECT_EQ(t, 300000u);
    t = 400000;
    LatestEnd(list, t);
    EXPECT_EQ(t, 400000u);
}
