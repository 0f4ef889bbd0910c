/*
 * Drives the counting calls of VantixStats and the write of one event into a profile database,
 * then compares what was stored with the expected totals. The fixture builds a database in an
 * arena over its own memory block, attaches it to a SaveGameInterface and clears the statistics. A
 * test of the write fills the statistics, hands them to WriteStatsToProfile and reads the result
 * back, either by a query through Read or by the getters of the save object. Tests that run
 * several cases give each a new database, by calling SetUp again or by building one themselves, so
 * totals do not carry over between cases.
 */
#include "player/save/event_stats.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/memory/linear_arena.h"
#include "player/save/profile_database.h"
#include "resource/loader/loader_test_support.h"

namespace event_stats_test
{
class EventStatsTest : public testing::Test
{
protected:
    // Also called by the tests themselves between cases. Initialising the arena again over the
    // same block abandons the earlier database. Clear leaves the side as it was and nothing here
    // touches the play times, so a case that depends on either must set it after this call.
    void SetUp() override
    {
        arena.Init(block.Base(), ProfileDatabase::kArenaBytes);
        db = ProfileDatabase::Create(arena, &imageSize);
        ASSERT_NE(db, nullptr);
        ASSERT_TRUE(save.Attach(db));
        stats.Clear();
    }
    // Selects the rows that match the given keys and returns one column of the first. An empty key
    // list selects from the whole table, which is how the tests count the rows of a table.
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
        // No row gives all bits set, so a missing row is told apart from a stored 0. Cast to
        // int32_t or int64_t the same value reads as -1.
        return result.RowCount() > 0 ? result.ReadColumn(result.FindColumn(column), result.Row(0)) : ~0ull;
    }
    // The row is looked up by the side the statistics hold now, so a test must not change the side
    // between the write and this call.
    uint64_t Mode(const char* column) { return Read("modeStats", {{"modeId", 12}, {"isCop", stats.side}}, column); }
    // Signed, because the default time of a row is INT64_MAX and a missing row should read as -1.
    int64_t Event(const char* column) { return int64_t(Read("events", {{"event_id", 4401}}, column)); }

    // Declared before the arena, the database pointer and the save object, hence destroyed after
    // them: the memory they refer to lasts as long as they do. It must hold at least
    // ProfileDatabase::kArenaBytes.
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
    // 5939999999 + 2 is one past the limit, so the sum is cut back to 5940000000.
    stats.AddTime(2);
    EXPECT_EQ(stats.time, 5940000000ull) << "99 minutes at most";
    // A plain 64-bit addition would wrap here to 5939999999, which is below the limit and would
    // pass for a valid time. The limit has to hold without relying on the wrapped sum.
    stats.AddTime(UINT64_MAX);
    EXPECT_EQ(stats.time, 5940000000ull);

    // Cop weapon types 9, 4, 2, 1; racer 8, 3, 6, 5.
    EXPECT_EQ(stats.WeaponFired(2), 2u);
    // The slot is the type's place in the list of the local side, counted from 0: type 2 is third
    // in the cop list, so slot 2, and type 9 is first, so slot 0.
    EXPECT_EQ(stats.WeaponFired(2), 2u);
    EXPECT_EQ(stats.WeaponHit(9), 0u);
    EXPECT_EQ(stats.WeaponFired(8), 4u) << "a racer weapon on the cop side";
    EXPECT_EQ(stats.FiredCount(2), 2u);
    EXPECT_EQ(stats.HitCount(9), 1u);
    EXPECT_EQ(stats.FiredCount(8), 0u);
    EXPECT_EQ(stats.weaponUsed, 1);

    // Set before the busts below, since a friend's bust is counted for an online event.
    stats.online = 1;
    // Nine friends for eight entries: ids 0x1001 to 0x1008 take entries 0 to 7 in the order they
    // come. With the repeat of 0x1001 and the escape from a stranger the total is 9 + 1 + 1 = 11.
    for (uint64_t f = 1; f <= 9; ++f)
        stats.Escape(true, 0x1000 + f);
    stats.Escape(true, 0x1001);
    stats.Escape(false, 0x2000);
    EXPECT_EQ(stats.friendCount, 8u) << "the ninth friend is not recorded";
    EXPECT_EQ(stats.friends[0].escapes, 2);
    EXPECT_EQ(stats.escapes, 11) << "every escape counts";
    // The local side is cop, so a racer is the other party and friend 0x1002, in entry 1, gets the
    // bust. In the next call the competitor is a cop too, and entry 2 stays at 0. The last
    // argument decides the local count, which is why it ends at 1.
    stats.Bust(false, true, true, 0x1002, true);
    stats.Bust(true, true, true, 0x1003, false);
    EXPECT_EQ(stats.friends[1].busts, 1) << "the other party of the bust";
    EXPECT_EQ(stats.friends[2].busts, 0) << "same side: not the other party";
    EXPECT_EQ(stats.busts, 1);

    // 6000000000 microseconds are 100 minutes, one more than the limit, so the stored time is the
    // 99 minutes.
    stats.SetResults(true, true, 1, 40, 6000000000ll, 77, 3);
    EXPECT_EQ(stats.resultTime, 5940000000ll);
    EXPECT_EQ(stats.vehicleId, 77u);
    EXPECT_EQ(stats.success, 1);
    EXPECT_EQ(stats.recordAttempt, 1);
    EXPECT_EQ(stats.position, 1);
    EXPECT_EQ(stats.damage, 40);
    EXPECT_EQ(stats.rivalVehicle, 3u);
    // Each call replaces the whole result. The success and record flags set by the call before
    // must go back to 0, not stay on.
    stats.SetResults(false, false, 6, 0, 5940000000ll, 9, 0);
    EXPECT_EQ(stats.success, 0);
    EXPECT_EQ(stats.recordAttempt, 0);
    EXPECT_EQ(stats.position, 6);
    EXPECT_EQ(stats.resultTime, 5940000000ll) << "at the cap itself";
    // A time below the limit is stored as given.
    stats.SetResults(true, true, 2, 5, 1234, 9, 0);
    EXPECT_EQ(stats.resultTime, 1234);
}

TEST_F(EventStatsTest, TheBountyIsCappedOnTheTotalButNotOnTheModeStatistics)
{
    // The profile starts at 990. With a limit of 1000 only 10 of the event's 50 fit into the
    // total, while the mode row takes all 50.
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
    // A failed attempt writes none of its results, though the row is created. The defaults it gets
    // are the worst values, 8, 100 and INT64_MAX, so that the first success wins every minimum
    // against them.
    WriteStatsToProfile(save, stats, persistent, 100000);
    EXPECT_EQ(Event("success"), 0) << "a failed attempt makes the row";
    EXPECT_EQ(Event("bounty"), 0);
    EXPECT_EQ(Event("position"), 8) << "defaults kept";
    EXPECT_EQ(Event("damage"), 100);
    EXPECT_EQ(Event("time"), INT64_MAX);

    stats.SetResults(true, false, 2, 30, 70000000, 31, 0);
    WriteStatsToProfile(save, stats, persistent, 100000);
    // Worse than the success before in bounty, escapes, position, damage and time, better in
    // busts. Each column keeps its own best, so the row afterwards mixes both attempts: busts 5
    // from this one, the rest from the other.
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
    // The larger of the two ids, 31 and 29, by the same maximum as the bounty; it does not follow
    // the better time.
    EXPECT_EQ(Event("vehicleId"), 31);
    // Position 1, damage 0 and time 1 would win every minimum if a failed attempt were let in.
    stats.SetResults(false, false, 1, 0, 1, 99, 0);
    WriteStatsToProfile(save, stats, persistent, 100000);
    EXPECT_EQ(Event("success"), 1) << "a later failure keeps the success";
    EXPECT_EQ(Event("time"), 70000000);
    EXPECT_EQ(save.GetEventBestTime(4401), 70000000);
    // The car's own row counts each write, so the car of the failed attempt has one as well.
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
    // The two cases differ in the online flag alone, so a difference in the totals comes from that
    // flag.
    for (const Case c : {Case{false, 1, "nSolo"}, Case{true, 1, "nOnline"}})
    {
        SetUp();
        stats.side = 1;
        stats.modeId = 12;
        stats.eventId = 4401;
        stats.online = c.online;
        stats.position = c.position;
        // Just under 126 seconds. Each write drops the fraction by itself: 125 + 125 = 250, where
        // cutting the sum of both would give 251. The distance behaves alike: 1234 + 1234 = 2468.
        stats.time = 125999999;
        stats.distance = 1234.9f;
        stats.wrecks = 2;
        // The columns number the weapon slots from 1, so slot 0 is read back as "weapon1fired" and
        // slot 3 as "weapon4hit".
        stats.weaponsFired[0] = 3;
        stats.weaponHits[3] = 4;
        // Keeps the event out of "events"; the mode, car and driving totals are still written.
        stats.notRecorded = 1;
        stats.topSpeed = 88.7f;
        stats.nearMissCount = 5;
        persistent = {7900000, 2999999};
        // Written twice, so that both the creation of a row and the addition to an existing one
        // are covered.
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
        // An offline event leaves no completion entry, and the getter answers -1 then, not 0.
        EXPECT_EQ(save.GetOnlineCompletions(12, true), c.online ? 2 : -1);
        uint32_t drivemileRows = 0;
        // The top speed is added up like the other columns, not kept as a maximum: 88 + 88 = 176.
        EXPECT_EQ(Read("drivemile", {}, "topspeed", &drivemileRows), 176u);
        EXPECT_EQ(drivemileRows, 1u) << "one row however many events";
        EXPECT_EQ(Read("drivemile", {}, "nNearmiss"), 10u);
        EXPECT_EQ(Read("drivemile", {}, "distance"), 2468u);
        // Starts at a value the query cannot be expected to give, so the 0 below shows that Read
        // set it.
        uint32_t eventRows = 7;
        Read("events", {{"event_id", 4401}}, "success", &eventRows);
        EXPECT_EQ(eventRows, 0u) << "not recorded";
        EXPECT_EQ(save.GetStat(0x4350544D), 14) << "MTPC, 7 s twice";
        EXPECT_EQ(save.GetStat(0x5243544D), 4) << "MTCR, 2 s twice";
        EXPECT_EQ(Read("carStats", {{"vehicleId", 0}}, "nSelected"), 2u);
        EXPECT_EQ(Read("carStats", {{"vehicleId", 0}}, "time"), 250u);
        EXPECT_EQ(Read("carStats", {{"vehicleId", 0}}, "distance"), 2468u);
    }
}

// Play time goes in whole seconds: one second is written, anything under it is not.
TEST_F(EventStatsTest, PlayTimeUnderASecondIsNotWritten)
{
    // The cases lie on both sides of one second: 1000000 gives a row with 1, 999999 gives no row
    // at all, and 1999999 is cut to 1.
    const struct
    {
        uint64_t cop, racer;
        uint32_t copRows, racerRows;
        int32_t copValue, racerValue;
    } cases[] = {{1000000, 999999, 1, 0, 1, 0}, {999999, 1999999, 0, 1, 0, 1}, {0, 0, 0, 0, 0, 0}};
    for (const auto& c : cases)
    {
        SetUp();
        persistent = {c.cop, c.racer};
        WriteStatsToProfile(save, stats, persistent, 100000);
        uint32_t rows = 9;
        // Without a row the cast of all bits set gives -1, so a row holding 0 would fail the
        // check.
        EXPECT_EQ(int32_t(Read("stat_i", {{"id", 0x4350544D}}, "value", &rows)), c.copRows ? c.copValue : -1);
        EXPECT_EQ(rows, c.copRows) << c.cop;
        EXPECT_EQ(int32_t(Read("stat_i", {{"id", 0x5243544D}}, "value", &rows)), c.racerRows ? c.racerValue : -1);
        EXPECT_EQ(rows, c.racerRows) << c.racer;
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
    // The event is offline at this point, and the friends' counts are written all the same.
    WriteStatsToProfile(save, stats, persistent, 100000);
    EXPECT_EQ(Read("most_wanted", {{"friend_id", 0x500000001ull}}, "escape"), 2u);
    EXPECT_EQ(Read("most_wanted", {{"friend_id", 0x500000001ull}}, "busts"), 1u);
    EXPECT_EQ(Read("most_wanted", {{"friend_id", 0x500000002ull}}, "busts"), 3u);
    uint32_t none = 9;
    Read("cop_nemesis", {}, "busts", &none);
    EXPECT_EQ(none, 0u);
    int32_t ids[4];
    bool sides[4];
    // Asserted, not merely expected: the arrays are uninitialised, and without an entry the lines
    // below would read garbage.
    ASSERT_EQ(save.GetSyncStates(ids, sides, 4), 1u);
    EXPECT_EQ(ids[0], 70);
    EXPECT_TRUE(sides[0]);
    stats.online = 1;
    stats.eventId = 71;
    WriteStatsToProfile(save, stats, persistent, 100000);
    // The entry of event 70 is still the single one; event 71 has added none.
    EXPECT_EQ(save.GetSyncStates(ids, sides, 4), 1u) << "online results are not synchronised later";
}
// Each side's totals go under its own ids: bounty, busts and escapes of the event, the play time
// of both careers; the other side's ids are left alone, and the friends go to the side's table.
TEST_F(EventStatsTest, EachSideWritesItsOwnStatisticIds)
{
    struct Ids
    {
        uint32_t bounty, busts, escapes;
        const char* rivals;
    };
    const Ids cop = {0x43504254, 0x43425354, 0x43455343, "most_wanted"};   // TBPC TSBC CSEC
    const Ids racer = {0x52434254, 0x52425354, 0x52455343, "cop_nemesis"}; // TBCR TSBR CSER
    for (const bool side : {true, false})
    {
        SetUp();
        const Ids& own = side ? cop : racer;
        const Ids& other = side ? racer : cop;
        stats.side = side ? 1 : 0;
        stats.bounty = 70;
        stats.busts = 2;
        stats.escapes = 3;
        stats.friendCount = 1;
        stats.friends[0] = {0x700000009ull, 4, 5};
        persistent = {5000000, 9000000};
        // Cleared after SetUp and right before the write, so a true afterwards comes from the
        // write.
        save.modified = false;
        WriteStatsToProfile(save, stats, persistent, 100000);
        EXPECT_TRUE(save.modified);
        EXPECT_EQ(save.GetStat(own.bounty), 70) << side;
        EXPECT_EQ(save.GetStat(own.busts), 2) << side;
        EXPECT_EQ(save.GetStat(own.escapes), 3) << side;
        EXPECT_EQ(save.GetSideStatTSB(side), 2);
        EXPECT_EQ(save.GetSideStatCSE(side), 3);
        EXPECT_EQ(save.GetBountyTotal(side), 70);
        EXPECT_EQ(save.GetBountyTotal(!side), 0);
        // A total that was never written reads as 0 through GetStat, so this holds whether or not
        // the row exists.
        for (uint32_t id : {other.bounty, other.busts, other.escapes})
            EXPECT_EQ(save.GetStat(id), 0) << std::hex << id;
        EXPECT_EQ(save.GetStat(0x4350544D), 5) << "MTPC, whichever side drove the event";
        EXPECT_EQ(save.GetStat(0x5243544D), 9) << "MTCR";
        EXPECT_EQ(Read(own.rivals, {{"friend_id", 0x700000009ull}}, "escape"), 4u);
        EXPECT_EQ(Read(own.rivals, {{"friend_id", 0x700000009ull}}, "busts"), 5u);
        uint32_t rows = 9;
        Read(other.rivals, {}, "busts", &rows);
        EXPECT_EQ(rows, 0u);
        EXPECT_EQ(Read("modeStats", {{"modeId", 0}, {"isCop", side ? 1u : 0u}}, "busts"), 2u);
        // Keyed by the side alone, so a row of any mode would be found.
        Read("modeStats", {{"isCop", side ? 0u : 1u}}, "busts", &rows);
        EXPECT_EQ(rows, 0u) << "the other side's mode row is not made";
    }
}

// A better attempt lowers the time, position and damage and raises the vehicle id; the row of an
// attempt at the cap writes nothing into "stat_i".
TEST_F(EventStatsTest, ABetterAttemptReplacesTheBestAndTheCapWritesNothing)
{
    stats.eventId = 4401;
    stats.SetResults(true, false, 3, 50, 80000000, 20, 0);
    // The limit of 0 leaves no room for bounty in the running total; the best results of the event
    // do not depend on it.
    WriteStatsToProfile(save, stats, persistent, 0);
    stats.SetResults(true, false, 1, 10, 60000000, 40, 0);
    WriteStatsToProfile(save, stats, persistent, 0);
    EXPECT_EQ(Event("time"), 60000000);
    EXPECT_EQ(Event("position"), 1);
    EXPECT_EQ(Event("damage"), 10);
    EXPECT_EQ(Event("vehicleId"), 40);
    int64_t time = 0;
    // busts starts at -1, so the 0 expected below must have been stored by the call.
    int32_t vehicle = 0, position = 0, busts = -1, damage = 0;
    ASSERT_TRUE(save.ReadEventResult(4401, &time, &vehicle, &position, &busts, &damage));
    EXPECT_EQ(time, 60000000);
    EXPECT_EQ(position, 1);
    EXPECT_EQ(damage, 10);
    EXPECT_EQ(busts, 0);

    stats.bounty = 500;
    // All 500 are cut from the running total, and an addition of nothing makes no row. The mode
    // and event rows take the uncut amount.
    WriteStatsToProfile(save, stats, persistent, 0);
    uint32_t rows = 9;
    Read("stat_i", {{"id", 0x52434254}}, "value", &rows);
    EXPECT_EQ(rows, 0u) << "no bounty row at a cap of 0";
    EXPECT_EQ(Read("modeStats", {{"modeId", 0}, {"isCop", 0}}, "bounty"), 500u);
    EXPECT_EQ(Event("bounty"), 500);
}

// The queries run in a fixed order, each on its own: with every table lacking its columns each
// one fails, is reported, and the next still runs.
namespace
{
// The error hook is a plain function without a context argument, so the failed tables are gathered
// in a global, which each run has to clear first.
std::vector<std::string> g_failed;
void NoteFailure(const char* table, const char*) { g_failed.emplace_back(table); }
} // namespace

TEST_F(EventStatsTest, TheQueriesRunInTheirOrderAndAFailedOneStopsNoOther)
{
    // Builds a database whose tables bear the right names but hold one column no query asks for,
    // then writes one event. Every total is nonzero, so no query is left out for lack of something
    // to add.
    const auto run = [&](bool online)
    {
        arena.Init(block.Base(), ProfileDatabase::kArenaBytes);
        db = ProfileDatabase::Create(arena, &imageSize);
        ASSERT_NE(db, nullptr);
        db->schemaDefined = 1;
        for (const char* name : {"stat_i", "most_wanted", "cop_nemesis", "modeStats", "OlEvtTrk", "carStats",
                                 "events", "sync_state", "drivemile"})
        {
            ProfileTable* table = db->CreateTable(name);
            ASSERT_NE(table, nullptr);
            ASSERT_TRUE(table->AddInt32("unused"));
            ASSERT_TRUE(db->RegisterTable(table));
        }
        ASSERT_TRUE(save.Attach(db));
        stats.Clear();
        stats.side = 1;
        stats.online = online ? 1 : 0;
        stats.bounty = 10;
        stats.busts = 1;
        stats.escapes = 1;
        stats.friendCount = 1;
        stats.friends[0] = {5, 1, 1};
        stats.reportSent = 1;
        stats.newRecord = 1;
        stats.shortcutDistance = 3.0f;
        persistent = {2000000, 3000000};
        g_failed.clear();
        SetProfileErrorHook(NoteFailure);
        WriteStatsToProfile(save, stats, persistent, 100000);
        // Taken out again at once, so that failures in later tests do not land in the list.
        SetProfileErrorHook(nullptr);
    };
    run(true);
    // The five "stat_i" entries are the three totals of the side and the two play times.
    // "OlEvtTrk" comes with an online event and "sync_state" with an offline one, so both lists
    // have twelve entries. "cop_nemesis" is in neither, as the side is cop.
    EXPECT_EQ(g_failed, (std::vector<std::string>{"stat_i", "stat_i", "stat_i", "most_wanted", "modeStats",
                                                  "modeStats", "OlEvtTrk", "carStats", "events", "stat_i", "stat_i",
                                                  "drivemile"}));
    run(false);
    EXPECT_EQ(g_failed, (std::vector<std::string>{"stat_i", "stat_i", "stat_i", "most_wanted", "modeStats",
                                                  "modeStats", "carStats", "events", "sync_state", "stat_i", "stat_i",
                                                  "drivemile"}));
    EXPECT_EQ(save.GetBountyTotal(true), 10) << "the cached total follows the query";
}
// Every driving total in its own column, the feats truncated toward zero.
TEST_F(EventStatsTest, DrivingTotalsGoToTheirColumnsTruncated)
{
    stats.shortcutDistance = 12.9f;
    stats.crashCount = 3;
    stats.drift = 1.0f;
    stats.nearMissCount = 4;
    stats.fullNitrousCount = 2;
    stats.oncoming = 0.99f;
    stats.slipstream = 7.5f;
    stats.topSpeed = 8.2f;
    stats.nitrousTime = 9.0f;
    stats.distance = 10.7f;
    WriteStatsToProfile(save, stats, persistent, 100000);
    // The negative drift adds nothing, so the column keeps the 1 of the first write. For oncoming,
    // 0.99 is cut to 0 and 1.5 to 1, which makes 1 and not the 2 of the rounded sum.
    stats.drift = -3.0f;
    stats.oncoming = 1.5f;
    WriteStatsToProfile(save, stats, persistent, 100000);
    const struct
    {
        const char* column;
        uint64_t value;
    } expected[] = {{"shortcut", 24}, {"nCrashes", 6},   {"drift", 1},    {"nNearmiss", 8}, {"nFullnos", 4},
                    {"oncoming", 1},  {"slipstream", 14}, {"topspeed", 16}, {"timenos", 18},  {"distance", 20}};
    for (const auto& e : expected)
        EXPECT_EQ(Read("drivemile", {}, e.column), e.value) << e.column;
    EXPECT_EQ(save.GetDriveStat(3), 1u) << "drift";
    EXPECT_EQ(save.GetDriveStat(7), 14u) << "slipstream";
}

// Cleared stats of an event without any feat add nothing to any driving column.
TEST_F(EventStatsTest, ClearedStatsAddNothingToTheDrivingTotals)
{
    // Set and cleared again, to show that Clear resets these fields too and not just the counters.
    stats.drift = 5.0f;
    stats.topSpeed = 5.0f;
    stats.Clear();
    WriteStatsToProfile(save, stats, persistent, 100000);
    // The expected value is 0, not the all bits set of a missing row: an event without feats still
    // makes the row.
    for (const char* column : {"shortcut", "nCrashes", "drift", "nNearmiss", "nFullnos", "oncoming", "slipstream",
                               "topspeed", "timenos", "distance"})
        EXPECT_EQ(Read("drivemile", {}, column), 0u) << column;
}
} // namespace event_stats_test
