#include "player/save/event_stats.h"

#include <gtest/gtest.h>

#include "core/memory/linear_arena.h"
#include "player/save/profile_database.h"
#include "resource/loader/loader_test_support.h"

namespace event_stats_test
{
class EventStatsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        arena.Init(block.Base(), ProfileDatabase::kArenaBytes);
        db = ProfileDatabase::Create(arena, &imageSize);
        ASSERT_NE(db, nullptr);
        ASSERT_TRUE(save.Attach(db));
        stats.Clear();
    }
    uint64_t Read(const char* table, std::initializer_list<std::pair<const char*, uint64_t>> keys, const char* column,
                  uint32_t* rowsOut = nullptr)
    {
        uint8_t rows[2048];
        ProfileResultSet result(rows, sizeof rows);
        ProfileQuery q(table);
        for (const auto& k : keys)
            q.AddKey(k.first, 0, k.second);
        db->Select(q, result);
        if (rowsOut != nullptr)
            *rowsOut = result.RowCount();
        return result.RowCount() > 0 ? result.ReadColumn(result.FindColumn(column), result.Row(0)) : ~0ull;
    }
    uint64_t Mode(const char* column) { return Read("modeStats", {{"modeId", 12}, {"isCop", stats.side}}, column); }
    int64_t Event(const char* column) { return int64_t(Read("events", {{"event_id", 4401}}, column)); }

    loader_test::LowBlock block{1u << 20};
    LinearArena arena;
    ProfileDatabase* db = nullptr;
    uint32_t imageSize = 0;
    SaveGameInterface save;
    VantixStats stats;
    VantixPersistentStats persistent;
};

TEST_F(EventStatsTest, ClearKeepsOnlyTheSideAndTheHooksCount)
{
    stats.side = 1;
    stats.bounty = 5;
    stats.resultTime = 9;
    stats.Clear();
    EXPECT_EQ(stats.side, 1);
    EXPECT_EQ(stats.bounty, 0);
    EXPECT_EQ(stats.resultTime, INT64_MIN);

    stats.AddTime(5939999999ull);
    stats.AddTime(2);
    EXPECT_EQ(stats.time, 5940000000ull) << "99 minutes at most";
    stats.AddTime(UINT64_MAX);
    EXPECT_EQ(stats.time, 5940000000ull);

    // Cop weapon types 9, 4, 2, 1; racer 8, 3, 6, 5.
    EXPECT_EQ(stats.WeaponFired(2), 2u);
    EXPECT_EQ(stats.WeaponFired(2), 2u);
    EXPECT_EQ(stats.WeaponHit(9), 0u);
    EXPECT_EQ(stats.WeaponFired(8), 4u) << "a racer weapon on the cop side";
    EXPECT_EQ(stats.FiredCount(2), 2u);
    EXPECT_EQ(stats.HitCount(9), 1u);
    EXPECT_EQ(stats.FiredCount(8), 0u);
    EXPECT_EQ(stats.weaponUsed, 1);

    stats.online = 1;
    for (uint64_t f = 1; f <= 9; ++f)
        stats.Escape(true, 0x1000 + f);
    stats.Escape(true, 0x1001);
    stats.Escape(false, 0x2000);
    EXPECT_EQ(stats.friendCount, 8u) << "the ninth friend is not recorded";
    EXPECT_EQ(stats.friends[0].escapes, 2);
    EXPECT_EQ(stats.escapes, 11) << "every escape counts";
    stats.Bust(false, true, true, 0x1002, true);
    stats.Bust(true, true, true, 0x1003, false);
    EXPECT_EQ(stats.friends[1].busts, 1) << "the other party of the bust";
    EXPECT_EQ(stats.friends[2].busts, 0) << "same side: not the other party";
    EXPECT_EQ(stats.busts, 1);

    stats.SetResults(true, true, 1, 40, 6000000000ll, 77, 3);
    EXPECT_EQ(stats.resultTime, 5940000000ll);
    EXPECT_EQ(stats.vehicleId, 77u);
}

TEST_F(EventStatsTest, TheBountyIsCappedOnTheTotalButNotOnTheModeStatistics)
{
    save.AddBounty(990, false, 100000);
    stats.side = 0;
    stats.modeId = 12;
    stats.bounty = 50;
    WriteStatsToProfile(save, stats, persistent, 1000);
    EXPECT_EQ(save.GetStat(0x52434254), 1000) << "TBCR";
    EXPECT_EQ(save.GetBountyTotal(false), 1000);
    EXPECT_EQ(Mode("bounty"), 50u);
    EXPECT_EQ(Mode("nSolo"), 1u);
}

TEST_F(EventStatsTest, AnEventKeepsTheBestOfItsAttempts)
{
    stats.eventId = 4401;
    stats.modeId = 12;
    stats.vehicleId = 31;
    stats.bounty = 500;
    stats.busts = 3;
    stats.escapes = 1;
    stats.SetResults(false, false, 2, 30, 70000000, 31, 0);
    WriteStatsToProfile(save, stats, persistent, 100000);
    EXPECT_EQ(Event("success"), 0) << "a failed attempt makes the row";
    EXPECT_EQ(Event("bounty"), 0);
    EXPECT_EQ(Event("position"), 8) << "defaults kept";
    EXPECT_EQ(Event("damage"), 100);
    EXPECT_EQ(Event("time"), INT64_MAX);

    stats.SetResults(true, false, 2, 30, 70000000, 31, 0);
    WriteStatsToProfile(save, stats, persistent, 100000);
    stats.bounty = 200;
    stats.busts = 5;
    stats.escapes = 0;
    stats.SetResults(true, false, 4, 60, 90000000, 29, 0);
    WriteStatsToProfile(save, stats, persistent, 100000);
    EXPECT_EQ(Event("success"), 1);
    EXPECT_EQ(Event("bounty"), 500) << "max";
    EXPECT_EQ(Event("busts"), 5) << "max";
    EXPECT_EQ(Event("escapes"), 1);
    EXPECT_EQ(Event("position"), 2) << "min";
    EXPECT_EQ(Event("damage"), 30);
    EXPECT_EQ(Event("time"), 70000000);
    EXPECT_EQ(Event("vehicleId"), 31);
    stats.SetResults(false, false, 1, 0, 1, 99, 0);
    WriteStatsToProfile(save, stats, persistent, 100000);
    EXPECT_EQ(Event("success"), 1) << "a later failure keeps the success";
    EXPECT_EQ(Event("time"), 70000000);
    EXPECT_EQ(save.GetEventBestTime(4401), 70000000);
    EXPECT_EQ(Read("carStats", {{"vehicleId", 29}}, "nSelected"), 1u);
    EXPECT_EQ(Read("carStats", {{"vehicleId", 99}}, "nSelected"), 1u);
}

TEST_F(EventStatsTest, ModeCarDriveAndPlayTimeTotals)
{
    struct Case
    {
        bool online;
        uint8_t position;
        const char* count;
    };
    for (const Case c : {Case{false, 1, "nSolo"}, Case{true, 1, "nOnline"}})
    {
        SetUp();
        stats.side = 1;
        stats.modeId = 12;
        stats.eventId = 4401;
        stats.online = c.online;
        stats.position = c.position;
        stats.time = 125999999;
        stats.distance = 1234.9f;
        stats.wrecks = 2;
        stats.weaponsFired[0] = 3;
        stats.weaponHits[3] = 4;
        stats.notRecorded = 1;
        stats.topSpeed = 88.7f;
        stats.nearMissCount = 5;
        persistent = {7900000, 2999999};
        WriteStatsToProfile(save, stats, persistent, 100000);
        WriteStatsToProfile(save, stats, persistent, 100000);
        EXPECT_EQ(Mode("nRaceFirsts"), 2u) << c.count;
        EXPECT_EQ(Mode(c.count), 2u);
        EXPECT_EQ(Mode("onlineWins"), c.online ? 2u : 0u);
        EXPECT_EQ(Mode("onlineTime"), c.online ? 250u : 0u) << "whole seconds";
        EXPECT_EQ(Mode("time"), 250u);
        EXPECT_EQ(Mode("distance"), 2468u) << "truncated";
        EXPECT_EQ(Mode("wrecks"), 4u);
        EXPECT_EQ(Mode("weapon1fired"), 6u);
        EXPECT_EQ(Mode("weapon4hit"), 8u);
        EXPECT_EQ(Mode("weapon1hit"), 0u);
        EXPECT_EQ(save.GetOnlineCompletions(12, true), c.online ? 2 : -1);
        uint32_t drivemileRows = 0;
        EXPECT_EQ(Read("drivemile", {}, "topspeed", &drivemileRows), 176u);
        EXPECT_EQ(drivemileRows, 1u) << "one row however many events";
        EXPECT_EQ(Read("drivemile", {}, "nNearmiss"), 10u);
        EXPECT_EQ(Read("drivemile", {}, "distance"), 2468u);
        uint32_t eventRows = 7;
        Read("events", {{"event_id", 4401}}, "success", &eventRows);
        EXPECT_EQ(eventRows, 0u) << "not recorded";
        EXPECT_EQ(save.GetStat(0x4350544D), 14) << "MTPC, 7 s twice";
        EXPECT_EQ(save.GetStat(0x5243544D), 4) << "MTCR, 2 s twice";
    }
}

TEST_F(EventStatsTest, FriendsAndTheOfflineRecordWaitingForSync)
{
    stats.side = 1;
    stats.eventId = 70;
    stats.friendCount = 2;
    stats.friends[0] = {0x500000001ull, 2, 1};
    stats.friends[1] = {0x500000002ull, 0, 3};
    stats.reportSent = 1;
    stats.newRecord = 1;
    WriteStatsToProfile(save, stats, persistent, 100000);
    EXPECT_EQ(Read("most_wanted", {{"friend_id", 0x500000001ull}}, "escape"), 2u);
    EXPECT_EQ(Read("most_wanted", {{"friend_id", 0x500000001ull}}, "busts"), 1u);
    EXPECT_EQ(Read("most_wanted", {{"friend_id", 0x500000002ull}}, "busts"), 3u);
    uint32_t none = 9;
    Read("cop_nemesis", {}, "busts", &none);
    EXPECT_EQ(none, 0u);
    int32_t ids[4];
    bool sides[4];
    ASSERT_EQ(save.GetSyncStates(ids, sides, 4), 1u);
    EXPECT_EQ(ids[0], 70);
    EXPECT_TRUE(sides[0]);
    stats.online = 1;
    stats.eventId = 71;
    WriteStatsToProfile(save, stats, persistent, 100000);
    EXPECT_EQ(save.GetSyncStates(ids, sides, 4), 1u) << "online results are not synchronised later";
}
} // namespace event_stats_test
