/*
 * Exercises the typed getters and setters of SaveGameInterface against a real ProfileDatabase
 * built in a memory arena for each test. Rows reach the tables either through the setters or
 * through the fixture's Put helper, and the tests then check what the getters make of them. The
 * language and the friends list come from file-level variables behind plain functions that SetUp
 * hooks into the interface. Several tests clear the modified flag by hand first, so that the
 * following check sees only the calls after it.
 */
#include "player/save/profile_database.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/input/controller_configuration.h"
#include "core/memory/linear_arena.h"
#include "resource/loader/loader_test_support.h"

namespace profile_accessors_test
{
// Read back through the hook on every call, so a test can switch language midway without attaching
// again. These variables outlive the fixture, which is why SetUp restores them.
uint32_t g_language = 1;
uint32_t Language() { return g_language; }
std::vector<uint64_t> g_friends;
// Kept apart from g_friends so that a missing list and an empty list can be tested separately.
bool g_hasList = true;
bool HasList() { return g_hasList; }
bool IsFriend(uint64_t id)
{
    for (uint64_t f : g_friends)
        if (f == id)
            return true;
    return false;
}

// GoogleTest builds a new fixture for each test, so every test starts with its own database and
// interface and no rows carry over.
class ProfileAccessorsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The arena needs its memory before Create can place the database in it, and Attach needs
        // the finished database. A failed ASSERT in SetUp skips the test body, so no test runs on
        // a null db.
        arena.Init(block.Base(), ProfileDatabase::kArenaBytes);
        db = ProfileDatabase::Create(arena, &imageSize);
        ASSERT_NE(db, nullptr);
        ASSERT_TRUE(save.Attach(db));
        save.systemLanguage = Language;
        save.hasFriendsList = HasList;
        save.isFriend = IsFriend;
        // Undoes what an earlier test in the same process left in the hooks' variables; without it
        // results would depend on test order.
        g_language = 1;
        g_friends.clear();
        g_hasList = true;
    }
    // A row written straight into a table: key column and value, then the values given.
    void Put(const char* table, std::initializer_list<std::pair<const char*, uint64_t>> keys,
             std::initializer_list<std::pair<const char*, uint64_t>> values)
    {
        // Keys pick the row and updates fill it. An empty value list still matters: it leaves a
        // row that has only its key, which some tests need to tell a bare row from an absent one.
        ProfileQuery q(table);
        for (const auto& k : keys)
            q.AddKey(k.first, 0, k.second);
        for (const auto& v : values)
            q.AddUpdate(v.first, 0, v.second, kProfileSet);
        // A fatal assertion leaves only this helper, not the calling test, so the test goes on
        // after a failed write. The table name in the message shows which write it was.
        ASSERT_TRUE(save.RunUpdate(q)) << table;
    }

    // Declared before arena, db and save because members are destroyed in reverse order: the
    // memory under the database must go last.
    loader_test::LowBlock block{1u << 20};
    LinearArena arena;
    ProfileDatabase* db = nullptr;
    uint32_t imageSize = 0;
    SaveGameInterface save;
};

TEST_F(ProfileAccessorsTest, StatisticsByIdAndTheCappedBounty)
{
    // A statistic that was never written reads as 0, so the getter cannot tell it from a stored 0.
    EXPECT_EQ(save.GetStat(0x52385252), 0) << "absent";
    save.SetStat(0x52385252, 1);
    EXPECT_EQ(save.GetStat(0x52385252), 1);
    EXPECT_TRUE(save.modified);
    // The side statistics by their four-character ids, first character in the low byte.
    struct Case
    {
        const char* id;
        int32_t value;
    };
    // Each character is widened before its shift. "DATE" gives 0x44, 0x41, 0x54, 0x45 from the low
    // byte up, so 0x45544144, the literal that the date test uses.
    const auto code = [](const char* s) { return uint32_t(s[0]) | uint32_t(s[1]) << 8 | uint32_t(s[2]) << 16 | uint32_t(s[3]) << 24; };
    for (const Case c : {Case{"TSBC", 11}, Case{"TSBR", 12}, Case{"CSEC", 13}, Case{"CSER", 14}, Case{"MTPC", 90},
                         Case{"MTCR", -3}})
        save.SetStat(code(c.id), c.value);
    EXPECT_EQ(save.GetSideStatTSB(true), 11);
    EXPECT_EQ(save.GetSideStatTSB(false), 12);
    EXPECT_EQ(save.GetSideStatCSE(true), 13);
    EXPECT_EQ(save.GetSideStatCSE(false), 14);
    // The stored value is in seconds: 90 becomes 90 * 1,000,000. The negative row shows that the
    // 32-bit value is widened with its sign before it is scaled.
    EXPECT_EQ(save.GetPlayTimeMicroseconds(true), 90000000);
    EXPECT_EQ(save.GetPlayTimeMicroseconds(false), -3000000) << "sign-extended";

    save.AddBounty(700, true, 1000);
    EXPECT_EQ(save.GetBountyTotal(true), 700);
    // 700 + 700 would be 1400; the total stops at the 1000 passed as the maximum.
    save.AddBounty(700, true, 1000);
    EXPECT_EQ(save.GetBountyTotal(true), 1000) << "capped at the maximum";
    EXPECT_EQ(save.GetStat(0x43504254), 1000) << "TBPC";
    EXPECT_EQ(save.GetStat(0x52434254), 0) << "TBCR untouched";
    // Clears the flag set by the earlier writes, so that the next check depends on this AddBounty
    // alone.
    save.modified = false;
    save.AddBounty(5, true, 1000);
    EXPECT_FALSE(save.modified) << "at the maximum nothing is written";
    EXPECT_EQ(save.GetBountyTotal(true), 1000);
    save.AddBounty(40, false, 1000);
    EXPECT_EQ(save.GetBountyTotal(false), 40);
    EXPECT_EQ(save.GetStat(0x52434254), 40);
}

TEST_F(ProfileAccessorsTest, DatesAddUpInSecondsSince1970)
{
    DateTime date;
    // File times count 100 ns ticks, and the first constant is the start of 1970. Added to it are
    // one day and 9,999,999 ticks, one tick short of a further second, so rounding up would give
    // 86401 instead of 86400.
    date.SetFileTime(116444736000000000ull + 86400ull * 10000000ull + 9999999ull);
    save.AddDate(date);
    EXPECT_EQ(save.GetStat(0x45544144), 86400) << "DATE, whole seconds";
    save.AddDate(date);
    EXPECT_EQ(save.GetStat(0x45544144), 172800);
    // The way back turns the summed seconds into ticks and adds the 1970 offset again; the dropped
    // fractions do not return.
    EXPECT_EQ(save.GetDate().GetFileTime(), 116444736000000000ull + 172800ull * 10000000ull);
    save.modified = false;
    date.SetFileTime(116444736000000000ull + 1234567ull * 10000000ull);
    save.SetDate(date);
    EXPECT_EQ(save.GetStat(0x45544144), 1234567) << "a set replaces the sum";
    EXPECT_TRUE(save.modified);
}

TEST_F(ProfileAccessorsTest, ModeCarDriveAndWeaponStatistics)
{
    Put("modeStats", {{"modeId", 4}, {"isCop", 1}},
        {{"nOnline", 1}, {"nSolo", 2}, {"bounty", 30}, {"onlineWins", 7}, {"weapon1fired", 5}, {"weapon2fired", 6},
         {"weapon3hit", 9}, {"weapon4fired", 8}});
    Put("modeStats", {{"modeId", 5}, {"isCop", 1}}, {{"bounty", 12}, {"weapon1fired", 1}, {"weapon3hit", 2}});
    // The racer row uses the same mode id with much larger numbers, so a query that ignored isCop
    // would stand out in every total below.
    Put("modeStats", {{"modeId", 4}, {"isCop", 0}}, {{"bounty", 1000}, {"weapon1fired", 100}});
    EXPECT_EQ(save.GetModeStat(4, true, 0), 1u);
    EXPECT_EQ(save.GetModeStat(4, true, 1), 2u);
    EXPECT_EQ(save.GetModeStat(4, true, 3), 30u) << "index 3 is bounty";
    EXPECT_EQ(save.GetModeStat(4, true, 10), 7u) << "index 10 is onlineWins";
    EXPECT_EQ(save.GetModeStat(4, false, 3), 1000u);
    EXPECT_EQ(save.GetModeStat(6, true, 3), 0u) << "absent";
    // Sums one column over all modes of a side: 30 from mode 4 and 12 from mode 5.
    EXPECT_EQ(save.GetModeStatTotal(true, 3), 42u);
    EXPECT_EQ(save.GetModeStatTotal(false, 3), 1000u);
    // Adds the four fired columns over both cop rows. The hit counts 9 and 2 and the racer's 100
    // must stay out, which leaves 20.
    EXPECT_EQ(save.GetWeaponsFiredTotal(true), 5u + 6u + 8u + 1u);
    // Cop weapon types 9, 4, 2, 1 are slots 1 to 4; racer types 8, 3, 6, 5.
    EXPECT_EQ(save.GetWeaponFired(true, 9), 6u);
    // Type 9 above reaches 6 by adding slot 1 over two modes, 5 + 1; type 4 finds its 6 in mode 4
    // alone, as slot 2 was not set for mode 5.
    EXPECT_EQ(save.GetWeaponFired(true, 4), 6u);
    EXPECT_EQ(save.GetWeaponFired(true, 1), 8u);
    // Type 2 is slot 3, whose hits are 9 in mode 4 and 2 in mode 5.
    EXPECT_EQ(save.GetWeaponHits(true, 2), 11u);
    EXPECT_EQ(save.GetWeaponFired(false, 8), 100u);
    EXPECT_EQ(save.GetWeaponFired(false, 9), 0u) << "no slot on that side";

    Put("carStats", {{"vehicleId", 77}}, {{"nSelected", 3}, {"time", 4}, {"distance", 5}});
    EXPECT_EQ(save.GetCarStat(77, 0), 3u);
    EXPECT_EQ(save.GetCarStat(77, 2), 5u);
    EXPECT_EQ(save.GetCarStat(78, 0), 0u);
    EXPECT_EQ(save.GetDriveStat(4), 0u) << "no row";
    // Written without a key: this table is read by column index only, with no id to choose a row.
    Put("drivemile", {}, {{"shortcut", 1}, {"nNearmiss", 44}, {"timenos", 99}});
    EXPECT_EQ(save.GetDriveStat(0), 1u);
    EXPECT_EQ(save.GetDriveStat(4), 44u) << "index 4 is nNearmiss";
    EXPECT_EQ(save.GetDriveStat(9), 99u);
}

TEST_F(ProfileAccessorsTest, TheModeTotalReadsOnlyTheFirstTwelveRows)
{
    // Each row holds its own bit, so the sum shows exactly which rows were read. Modes 0 to 11
    // give 0xFFF; all fourteen would give 0x3FFF.
    for (int32_t mode = 0; mode < 14; ++mode)
        Put("modeStats", {{"modeId", uint64_t(mode)}, {"isCop", 0}}, {{"busts", uint64_t(1) << mode}});
    // 12 * 81 is 972 bytes, while a thirteenth row would need 1,053. A wider row would therefore
    // lower the number of modes that are counted.
    EXPECT_EQ(save.GetModeStatTotal(false, 4), 0xFFFu) << "12 rows of 81 bytes fit 1,024";
}

TEST_F(ProfileAccessorsTest, EventResultsAndAttempts)
{
    EXPECT_FALSE(save.HasEventRecord(5));
    // INT64_MIN means there is no best time, so callers must test for it before they compare or
    // show the value.
    EXPECT_EQ(save.GetEventBestTime(5), INT64_MIN);
    // A bare row: the event has a record but no success, and the result and best-time getters
    // treat it as having no result.
    Put("events", {{"event_id", 5}}, {});
    EXPECT_TRUE(save.HasEventRecord(5));
    int64_t time = 1;
    // Distinct non-zero starting values, so that any write by the failing call below would show.
    int32_t vehicle = 2, position = 3, busts = 4, damage = 5;
    EXPECT_FALSE(save.ReadEventResult(5, &time, &vehicle, &position, &busts, &damage)) << "not a success";
    EXPECT_EQ(time, 1);
    EXPECT_EQ(damage, 5) << "outputs untouched";
    EXPECT_EQ(save.GetEventBestTime(5), INT64_MIN);
    // The last values are one-byte patterns: 0xFF reads back as -1, and 0x9C is 156, which becomes
    // 156 - 256 = -100.
    Put("events", {{"event_id", 6}},
        {{"success", 1}, {"time", 81234567}, {"vehicleId", 31}, {"position", 0xFF}, {"busts", 4}, {"damage", 0x9C}});
    ASSERT_TRUE(save.ReadEventResult(6, &time, &vehicle, &position, &busts, &damage));
    EXPECT_EQ(time, 81234567);
    EXPECT_EQ(vehicle, 31);
    EXPECT_EQ(position, -1) << "Int8, sign-extended";
    EXPECT_EQ(busts, 4);
    EXPECT_EQ(damage, -100);
    EXPECT_EQ(save.GetEventBestTime(6), 81234567);

    EXPECT_EQ(save.GetAttempts(9), 0);
    // Different counts for the two events, three and two, so that a shared counter or swapped rows
    // could not pass.
    for (int i = 0; i < 3; ++i)
        save.IncrementAttempts(8);
    save.IncrementAttempts(9);
    save.IncrementAttempts(9);
    EXPECT_EQ(save.GetAttempts(9), 2);
    EXPECT_EQ(save.GetAttempts(8), 3) << "each event its own row";
    EXPECT_EQ(save.GetAttempts(10), 0);
    save.modified = false;
    save.ClearAttempts(9);
    EXPECT_EQ(save.GetAttempts(9), 0);
    EXPECT_TRUE(save.modified) << "the clear counts as a change";
}

TEST_F(ProfileAccessorsTest, FlagsOfUnlocksTrainingCutscenesAndShortcuts)
{
    // Pairs each getter with its setter as member pointers, so one sequence covers three kinds of
    // flag: absent, set, neighbour id unaffected, cleared.
    struct Case
    {
        const char* what;
        bool (SaveGameInterface::*has)(uint32_t) const;
        void (SaveGameInterface::*set)(uint32_t, bool);
    };
    for (const Case c : {Case{"unlock", &SaveGameInterface::HasSeenUnlock, &SaveGameInterface::SetUnlockSeen},
                         Case{"training", &SaveGameInterface::HasSeenTrainingSequence,
                              &SaveGameInterface::SetTrainingSeen},
                         Case{"shortcut", &SaveGameInterface::HasBeenOnShortcut,
                              &SaveGameInterface::SetShortcutVisited}})
    {
        EXPECT_FALSE((save.*c.has)(0x10203)) << c.what;
        (save.*c.set)(0x10203, true);
        EXPECT_TRUE((save.*c.has)(0x10203)) << c.what;
        EXPECT_FALSE((save.*c.has)(0x10204)) << c.what;
        (save.*c.set)(0x10203, false);
        EXPECT_FALSE((save.*c.has)(0x10203)) << c.what;
    }
    save.SetTrainingSeen(1, true);
    save.SetTrainingSeen(2, true);
    // One call clears every sequence that was seen. Id 3 was never set and must go on reading as
    // false.
    EXPECT_TRUE(save.ResetTrainingSeen());
    EXPECT_FALSE(save.HasSeenTrainingSequence(1));
    EXPECT_FALSE(save.HasSeenTrainingSequence(2));
    EXPECT_FALSE(save.HasSeenTrainingSequence(3));

    save.SetWeaponCutsceneSeen(9, 2, true);
    EXPECT_TRUE(save.HasSeenWeaponCutscene(9, 2));
    EXPECT_FALSE(save.HasSeenWeaponCutscene(9, 1));
    // 265 is 0x109 and its low byte is 9. First arguments that differ by a multiple of 256
    // therefore share a record here.
    EXPECT_TRUE(save.HasSeenWeaponCutscene(265, 2)) << "keys compare the column's one byte: 265 reads as 9";
}

TEST_F(ProfileAccessorsTest, RoadRulesKeepEachSideApart)
{
    int32_t car = -1;
    int64_t time = -1;
    EXPECT_FALSE(save.GetRoadRulesRecord(501, false, &car, &time));
    EXPECT_EQ(car, -1) << "absent: untouched";
    // The time needs 41 bits, so a column or parameter cut to 32 bits would fail the comparison
    // below.
    save.SetRoadRulesRecord(501, false, 77, 0x123456789AB);
    EXPECT_TRUE(save.GetRoadRulesRecord(501, false, &car, &time));
    EXPECT_EQ(car, 77);
    EXPECT_EQ(time, 0x123456789AB);
    // Unlike the absent case, the row exists, so the call returns false and still overwrites both
    // outputs with 0. Callers must go by the return value, not by unchanged outputs.
    EXPECT_FALSE(save.GetRoadRulesRecord(501, true, &car, &time)) << "only a racer record";
    EXPECT_EQ(car, 0);
    EXPECT_EQ(time, 0);
    save.SetRoadRulesRecord(501, true, 12, 400);
    EXPECT_TRUE(save.GetRoadRulesRecord(501, false, &car, &time));
    EXPECT_EQ(time, 0x123456789AB) << "the racer's columns kept";
}

TEST_F(ProfileAccessorsTest, SettingsAndTheirDefaults)
{
    struct Case
    {
        uint32_t id;
        int8_t first;
        int8_t other;
    };
    // Nothing is stored yet, so these are pure defaults, for language 1 and then 3. Id 1, for
    // example, gives 8 and then 6, while an id with no special default, such as 40, gives 0.
    for (const Case c : {Case{0, 10, 9}, Case{1, 8, 6}, Case{2, 8, 10}, Case{3, 0, 0}, Case{6, -1, -1},
                         Case{13, 0, 0}, Case{40, 0, 0}})
    {
        g_language = 1;
        EXPECT_EQ(save.GetSetting(c.id), c.first) << c.id;
        g_language = 3;
        EXPECT_EQ(save.GetSetting(c.id), c.other) << c.id;
    }
    EXPECT_TRUE(save.SetSetting(2, 4));
    EXPECT_EQ(save.GetSetting(2), 4);
    EXPECT_EQ(save.ReadSetting(2), 4);
    // Setting 13 is cached: its setter changes the cache even when the stored value is equal.
    save.SetSetting(13, 0);
    EXPECT_EQ(save.GetSetting(13), 0);
    // Makes the cache disagree with the row, which still holds 0. A setter that skipped equal
    // stored values would leave the 5 in place.
    save.setting13 = 5;
    EXPECT_EQ(save.GetSetting(13), 5) << "read from the cache";
    EXPECT_TRUE(save.SetSetting(13, 0));
    EXPECT_EQ(save.GetSetting(13), 0);
    save.SetSetting(13, -7);
    // A second interface on the same database has only the row to learn from, so reading -7 shows
    // that Attach fills the cache.
    SaveGameInterface second;
    ASSERT_TRUE(second.Attach(db));
    EXPECT_EQ(second.GetSetting(13), -7) << "cached from the row on attach";
    save.Detach();
    EXPECT_FALSE(save.SetSetting(4, 1)) << "no database";
    // The loop left the language at 3, where the default for id 2 is 10. The stored 4 is out of
    // reach after Detach, so the default answers.
    g_language = 1;
    EXPECT_EQ(save.GetSetting(2), 8) << "default without a database";
}

TEST_F(ProfileAccessorsTest, RivalsSortedByMarginAndFilteredByFriends)
{
    // The margin is escape minus busts: 4, 9 and -4 for the three rows. The ids are wider than 32
    // bits, so a shortened key would not match.
    Put("most_wanted", {{"friend_id", 0x100000001ull}}, {{"busts", 1}, {"escape", 5}});
    Put("most_wanted", {{"friend_id", 0x100000002ull}}, {{"busts", 0}, {"escape", 9}});
    Put("most_wanted", {{"friend_id", 0x100000003ull}}, {{"busts", 6}, {"escape", 2}});
    Put("cop_nemesis", {{"friend_id", 0x200000001ull}}, {{"busts", 3}, {"escape", 1}});
    EXPECT_EQ(save.GetRivalBusts(0x100000003ull, "most_wanted"), 6);
    // Encounters are the sum of both columns, 1 + 5, and a rival without a row counts as 0.
    EXPECT_EQ(save.GetRivalEncounters(0x100000001ull, "most_wanted"), 6u);
    EXPECT_EQ(save.GetRivalEncounters(0x100000009ull, "most_wanted"), 0u);
    // 0 stands for no rival; rows alone are not enough while nobody in them is a friend.
    EXPECT_EQ(save.FindMostWantedRival(), 0u) << "no friends";
    g_friends = {0x100000001ull, 0x100000003ull};
    EXPECT_EQ(save.FindMostWantedRival(), 0x100000001ull) << "margin 4 beats -4; 9 is no friend";
    g_friends.push_back(0x100000002ull);
    // With its owner now a friend, the row with margin 9 overtakes the one with 4.
    EXPECT_EQ(save.FindMostWantedRival(), 0x100000002ull);
    g_friends.push_back(0x200000001ull);
    EXPECT_EQ(save.FindCopNemesis(), 0x200000001ull);
    // The friends stay in g_friends, so the 0 below can come only from the missing list.
    g_hasList = false;
    EXPECT_EQ(save.FindMostWantedRival(), 0u) << "no friends list";
}

TEST_F(ProfileAccessorsTest, SyncStatesAndOnlineCompletions)
{
    save.WriteSyncState(10, true, false);
    save.WriteSyncState(11, false, false);
    // Same id as the first entry but the other side, with the last argument true. That entry is
    // not listed, and the first one stays, so id and side together name an entry.
    save.WriteSyncState(10, false, true);
    save.WriteSyncState(12, true, false);
    int32_t ids[4] = {};
    bool sides[4] = {};
    ASSERT_EQ(save.GetSyncStates(ids, sides, 4), 3u);
    EXPECT_EQ(ids[0], 10);
    EXPECT_TRUE(sides[0]);
    EXPECT_EQ(ids[1], 11);
    EXPECT_FALSE(sides[1]);
    EXPECT_EQ(ids[2], 12);
    EXPECT_EQ(save.GetSyncStates(ids, sides, 2), 2u) << "at most the maximum";
    // Setting the last argument for an entry already listed takes it out, which leaves ids 11 and
    // 12.
    save.WriteSyncState(10, true, true);
    EXPECT_EQ(save.GetSyncStates(ids, sides, 4), 2u);

    EXPECT_EQ(save.GetOnlineCompletions(7, true), -1) << "never completed: -1, not 0";
    // The first count starts from nothing and not from the -1 the getter reported, so two calls
    // give 2.
    EXPECT_TRUE(save.CountOnlineCompletion(7, true));
    EXPECT_TRUE(save.CountOnlineCompletion(7, true));
    EXPECT_EQ(save.GetOnlineCompletions(7, true), 2);
    // Counting one side created the row, so the other side now reads 0 where it would have read -1
    // before.
    EXPECT_EQ(save.GetOnlineCompletions(7, false), 0);
}
// Float columns are written as their raw 32-bit pattern, since Put takes integers. A plain
// conversion would turn 0.25 into 0.
uint64_t Bits(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

TEST_F(ProfileAccessorsTest, ControllerMappingsBecomeAConfigurationOfTheSet)
{
    ControllerConfigurationSet set;
    set.Initialise(1);
    EXPECT_FALSE(save.LoadControllerMappings(set)) << "no stored set-up";
    EXPECT_EQ(set.GetAppendedCount(), 0u);

    // Row order matters here. Controller 18/1 comes first but belongs to another configuration,
    // and 17/3 precedes 17/2, so device 3 is taken although 2 is the lower id.
    Put("InputConfig", {{"ConfigId", 17}}, {});
    Put("Controllers", {{"ConfigId", 18}, {"ControllerId", 1}}, {{"Type", 1}});
    Put("Controllers", {{"ConfigId", 17}, {"ControllerId", 3}}, {{"Type", 2}, {"ProductId", 0x1234}});
    Put("Controllers", {{"ConfigId", 17}, {"ControllerId", 2}}, {{"Type", 3}});
    struct Map
    {
        int32_t config, action, controller, control;
        float neutral, full;
    };
    // The next float above 1, about 1.19e-7 away. With the 2.5e-7 range further down it brackets
    // the epsilon under which the scale is fixed at 1 instead of a huge reciprocal.
    const float justAboveOne = 1.00000012f;
    const Map maps[] = {
        {17, 2, 3, 5, 0.25f, 0.75f},          // taken, scale 2
        {18, 4, 1, 6, 0.0f, 1.0f},            // another configuration's
        {17, 68, 3, 7, 0.0f, 1.0f},           // past the action table
        {17, 0, 2, 8, 0.0f, 1.0f},            // a controller the configuration lacks
        {17, 1, 3, 40000, 0.0f, 1.0f},        // not a 16-bit control
        {17, 67, 3, -4, 1.0f, justAboveOne},  // within the epsilon: scale 1
        {17, 3, 3, -32768, 0.0f, 2.5e-7f},    // just past it
    };
    // The cast to uint32_t keeps a negative control in 32 bits: -4 is stored as 0xFFFFFFFC and not
    // sign-extended to 64.
    for (const Map& m : maps)
        Put("ActionMaps", {{"ConfigId", uint32_t(m.config)}, {"ActionId", uint32_t(m.action)},
                           {"ControllerId", uint32_t(m.controller)}, {"ControlId", uint32_t(m.control)}},
            {{"NeutralValue", Bits(m.neutral)}, {"FullValue", Bits(m.full)}});
    save.modified = false;
    ASSERT_TRUE(save.LoadControllerMappings(set));
    EXPECT_FALSE(save.modified) << "a read changes nothing";
    ASSERT_EQ(set.GetAppendedCount(), 1u);
    const ControllerConfiguration& c = *set.Get(2);
    EXPECT_TRUE(c.GetName().Equals(u"Config 17"));
    ASSERT_EQ(c.GetDeviceCount(), 1u);
    EXPECT_EQ(c.GetDevice(0).id, 3u) << "the first controller row of the configuration";
    EXPECT_EQ(c.GetDevice(0).kind, 2u);
    EXPECT_EQ(c.GetDevice(0).product.data1, 0x1234u);
    EXPECT_EQ(c.GetDevice(0).product.data2, 0u);
    EXPECT_EQ(c.GetDevice(0).instance.data1, 0u) << "no instance: any device of the product";
    // Of seven maps, the first and the last two survive, in row order. Actions run up to 67, and
    // controls must fit a signed 16-bit value, so -32768 passes and 40000 does not.
    ASSERT_EQ(c.GetBindingCount(), 3u);
    const ControllerBinding& a = c.GetBinding(0);
    EXPECT_EQ(a.action, 2u);
    EXPECT_EQ(a.deviceId, 3u);
    EXPECT_EQ(a.flag, 1u);
    EXPECT_EQ(a.element, 5u);
    EXPECT_FLOAT_EQ(a.minimum, 0.25f);
    EXPECT_FLOAT_EQ(a.maximum, 0.75f);
    // The scale is 1 / (0.75 - 0.25).
    EXPECT_FLOAT_EQ(a.reciprocalRange, 2.0f);
    const ControllerBinding& b = c.GetBinding(1);
    EXPECT_EQ(b.action, 67u);
    EXPECT_EQ(int16_t(b.element), -4);
    EXPECT_FLOAT_EQ(b.reciprocalRange, 1.0f);
    const ControllerBinding& d = c.GetBinding(2);
    EXPECT_EQ(d.action, 3u);
    EXPECT_EQ(int16_t(d.element), -32768);
    EXPECT_FLOAT_EQ(d.reciprocalRange, 1.0f / 2.5e-7f);
    // One more than the device id in use, 3.
    EXPECT_EQ(c.GetNextDeviceId(), 4u);

    // A second load appends a second configuration; the set holds two appended ones at most.
    EXPECT_TRUE(save.LoadControllerMappings(set));
    EXPECT_FALSE(save.LoadControllerMappings(set)) << "the set is full";
    EXPECT_EQ(set.GetAppendedCount(), 2u);

    SaveGameInterface detached;
    ControllerConfigurationSet other;
    // A fresh set, because the full one would also refuse and hide the reason for the failure.
    other.Initialise(1);
    EXPECT_FALSE(detached.LoadControllerMappings(other)) << "no profile";
}

TEST_F(ProfileAccessorsTest, ControllerMappingsTakeAtMostTheConfigurationsRoom)
{
    Put("InputConfig", {{"ConfigId", 0}}, {});
    // A controller whose id no binding can hold: the configuration has none, so no map is taken.
    Put("Controllers", {{"ConfigId", 0}, {"ControllerId", 256}}, {{"Type", 1}});
    // Controller 0 is chosen because 256 cut to one byte is 0: a loader that shortened the id
    // would wrongly match this map.
    Put("ActionMaps", {{"ConfigId", 0}, {"ActionId", 1}, {"ControllerId", 0}, {"ControlId", 1}}, {});
    ControllerConfigurationSet set;
    set.Initialise(1);
    ASSERT_TRUE(save.LoadControllerMappings(set));
    EXPECT_EQ(set.Get(2)->GetDeviceCount(), 0u);
    EXPECT_EQ(set.Get(2)->GetBindingCount(), 0u);
    EXPECT_TRUE(set.Get(2)->GetName().Equals(u"Config 0"));

    // 330 maps of a controller that is there: the first 324 are read.
    Put("InputConfig", {{"ConfigId", 0}}, {{"ConfigId", 5}});
    // The write above selects the row by ConfigId 0 and changes that column to 5, so the stored
    // set-up is now 5 and the earlier rows for 0 no longer apply.
    Put("Controllers", {{"ConfigId", 5}, {"ControllerId", 0}}, {{"Type", 1}});
    // i % 68 keeps every action within the table, so the missing six maps can be due only to the
    // limit. The distinct ControlId keeps each map a row of its own.
    for (uint32_t i = 0; i < 330; ++i)
        Put("ActionMaps", {{"ConfigId", 5}, {"ActionId", i % 68}, {"ControllerId", 0}, {"ControlId", i}}, {});
    ASSERT_TRUE(save.LoadControllerMappings(set));
    const ControllerConfiguration& c = *set.Get(3);
    EXPECT_TRUE(c.GetName().Equals(u"Config 5"));
    ASSERT_EQ(c.GetBindingCount(), 324u);
    // The last map kept is number 323, with action 323 - 4 * 68 = 51; maps 324 to 329 are left out
    // while the load still succeeds.
    EXPECT_EQ(c.GetBinding(323).element, 323u);
    EXPECT_EQ(c.GetBinding(323).action, 323u % 68);
}

} // namespace profile_accessors_test
