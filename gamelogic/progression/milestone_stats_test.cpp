/*
 * Checks both milestone lookups against literal ids and numbers. The fixture builds a real profile
 * database in an arena and attaches a save interface to it, so the profile tests write rows by
 * column name and read them back through GetMilestoneProfileTotal. The session tests need no
 * database: they fill a VantixStats by hand, one for a cop event and one for a racer event.
 */
#include "gamelogic/progression/milestone_stats.h"

#include <gtest/gtest.h>

#include "core/memory/linear_arena.h"
#include "player/save/event_stats.h"
#include "player/save/profile_database.h"
#include "player/save/profile_rows_test_support.h"
#include "resource/loader/loader_test_support.h"

namespace
{

class MilestoneStatsTest : public testing::Test
{
protected:
    // The order matters: the database is created inside the arena, so the arena needs its memory
    // first, and the save can attach once the database exists. The fatal asserts stop a test from
    // running on a half-built fixture.
    void SetUp() override
    {
        arena.Init(block.Base(), ProfileDatabase::kArenaBytes);
        db = ProfileDatabase::Create(arena, &imageSize);
        ASSERT_NE(db, nullptr);
        ASSERT_TRUE(save.Attach(db));
    }
    void Put(const char* table, profile_rows_test::Columns keys, profile_rows_test::Columns values)
    {
        profile_rows_test::PutProfileRow(save, table, keys, values);
    }

    // Declared before the arena and the save so that it is destroyed after them; the arena works
    // in this block's memory.
    loader_test::LowBlock block{1u << 20};
    LinearArena arena;
    ProfileDatabase* db = nullptr;
    uint32_t imageSize = 0;
    SaveGameInterface save;
};

TEST_F(MilestoneStatsTest, ProfileTotalsComeFromTheirRows)
{
    // Two rows a side, every weapon column distinct, so a wrong side, place, column or a row
    // left out of a sum shows.
    Put("modeStats", {{"modeId", 590905}, {"isCop", 1}},
        {{"nOnline", 3}, {"busts", 10}, {"weapon1hit", 1}, {"weapon2hit", 2}, {"weapon3hit", 4}, {"weapon4hit", 8},
         {"weapon1fired", 16}, {"weapon4fired", 32}});
    // Added to the row above, this gives the cop sums: spike strips are place 2, so 2 + 200 = 202,
    // and busts are 10 + 20 = 30.
    Put("modeStats", {{"modeId", 256262}, {"isCop", 1}},
        {{"nOnline", 5}, {"busts", 20}, {"weapon1hit", 100}, {"weapon2hit", 200}, {"weapon3hit", 400},
         {"weapon4hit", 800}});
    Put("modeStats", {{"modeId", 590905}, {"isCop", 0}},
        {{"nOnline", 7}, {"busts", 30}, {"weapon1hit", 1000}, {"weapon2hit", 2000}, {"weapon3hit", 4000},
         {"weapon1fired", 8000}, {"weapon4fired", 16000}});
    // Racer uses add up across modes in the same way: jammers at place 1 give 8000 + 50000 =
    // 58000, overdrives at place 4 give 16000 + 60000 = 76000.
    Put("modeStats", {{"modeId", 590984}, {"isCop", 0}},
        {{"nOnline", 9}, {"busts", 40}, {"weapon1fired", 50000}, {"weapon4fired", 60000}});
    // Online counts are not summed. Each is read from a single mode and side, so the six rows hold
    // six different counts, and a wrong mode or side gives a wrong number.
    Put("modeStats", {{"modeId", 256262}, {"isCop", 0}}, {{"nOnline", 11}});
    Put("modeStats", {{"modeId", 590984}, {"isCop", 1}}, {{"nOnline", 13}});
    // This table takes no key columns. The values rise from 101 in the order of the column indices
    // 0 to 9, so a milestone mapped to the wrong column reads a neighbour's number.
    Put("drivemile", {},
        {{"shortcut", 101}, {"distance", 102}, {"nCrashes", 103}, {"drift", 104}, {"nNearmiss", 105},
         {"nFullnos", 106}, {"oncoming", 107}, {"slipstream", 108}, {"topspeed", 109}, {"timenos", 110}});

    struct Case
    {
        uint32_t id;
        int64_t total;
        const char* what;
    };
    const Case cases[] = {
        {256882, 202, "cop spike strips hit (weapon type 4)"},
        {745210, 404, "cop EMPs hit (type 2)"},
        {745174, 808, "cop helicopter hits (type 1)"},
        {745175, 101, "cop roadblocks hit (type 9)"},
        {745176, 30, "cop busts over every cop row"},
        {745181, 70, "racer career busts"},
        {745177, 2000, "racer spike strips hit (type 3)"},
        {745178, 4000, "racer EMPs hit (type 6)"},
        {745180, 58000, "racer jammers fired (type 8)"},
        {745179, 76000, "racer overdrives fired (type 5)"},
        {745193, 101, "shortcut"},
        {745194, 102, "distance"},
        {745195, 103, "crashes"},
        {745188, 104, "drift"},
        {745192, 105, "near misses"},
        {745191, 106, "full nitrous"},
        {745187, 107, "oncoming"},
        {745189, 108, "slipstream"},
        {745186, 109, "top speed"},
        {745190, 110, "nitrous time"},
        {745173, 3, "cop Blitzhunt events"},
        {745182, 13, "cop Interceptor events"},
        {745183, 7, "racer Blitzhunt events"},
        {745185, 9, "racer Interceptor events"},
        {745184, 11, "races"},
        {745172, 0, "unknown id"},
        {0, 0, "id 0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetMilestoneProfileTotal(save, c.id), c.total) << c.id << " " << c.what;
}

// Covers bust, weapon hit, weapon use, driving and online count milestones, since each takes a
// different read path and has to cope with a missing row.
TEST_F(MilestoneStatsTest, EmptyProfileReadsZero)
{
    for (uint32_t id : {256882u, 745176u, 745181u, 745180u, 745194u, 745173u})
        EXPECT_EQ(GetMilestoneProfileTotal(save, id), 0) << id;
    // Never attached to a database, unlike the fixture's save; the total still has to come back as
    // 0.
    SaveGameInterface detached;
    EXPECT_EQ(GetMilestoneProfileTotal(detached, 745176), 0);
}

TEST(MilestoneSessionValues, CopEventCountsCopMilestonesOnly)
{
    VantixStats stats;
    stats.Clear();
    stats.side = 1;
    // The single counter must show up as 6 for the cop milestone 745176 and as 0 for its racer
    // counterpart 745181.
    stats.busts = 6;
    // Cop places 1..4 are types 9, 4, 2, 1.
    stats.weaponHits[0] = 11;
    stats.weaponHits[1] = 12;
    stats.weaponHits[2] = 13;
    stats.weaponHits[3] = 14;
    // Places 1 and 4 are also those of the racer jammers and overdrives, whose milestones must
    // still read 0 in a cop event.
    stats.weaponsFired[0] = 21;
    stats.weaponsFired[3] = 24;
    struct Case
    {
        uint32_t id;
        int64_t value;
    };
    const Case cases[] = {{745175, 11}, {256882, 12}, {745210, 13}, {745174, 14}, {745176, 6},
                          {745181, 0},  {745177, 0},  {745178, 0},  {745180, 0},  {745179, 0},
                          {745173, 0},  {745182, 0},  {1, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(GetMilestoneSessionValue(stats, c.id), c.value) << c.id;
}

TEST(MilestoneSessionValues, RacerEventCountsRacerMilestonesAndDriving)
{
    VantixStats stats;
    stats.Clear();
    stats.side = 0;
    stats.busts = 4;
    // Racer places 1..4 are types 8, 3, 6, 5.
    stats.weaponHits[0] = 31;
    stats.weaponHits[1] = 32;
    stats.weaponHits[2] = 33;
    stats.weaponHits[3] = 34;
    // Uses differ from hits at every place, so mixing up the two counters shows: jammers read 41
    // and not 31, while spike strips read 32 and not 42.
    stats.weaponsFired[0] = 41;
    stats.weaponsFired[1] = 42;
    stats.weaponsFired[2] = 43;
    stats.weaponsFired[3] = 44;
    // The fractions of .9 tell truncation from rounding: 1.9 must read as 1, where rounding would
    // give 2.
    stats.topSpeed = 1.9f;
    stats.oncoming = 2.9f;
    stats.drift = 3.9f;
    stats.slipstream = 4.9f;
    stats.nitrousTime = 5.9f;
    stats.fullNitrousCount = 6;
    stats.nearMissCount = 7;
    stats.shortcutDistance = 8.9f;
    stats.distance = 16093.9f;
    stats.crashCount = 10;
    struct Case
    {
        uint32_t id;
        int64_t value;
    };
    // The last two ids are online event counts, which the running event does not supply, so they
    // stay at 0.
    const Case cases[] = {{745181, 4},     {745176, 0},  {745177, 32},    {745178, 33},    {745180, 41},
                          {745179, 44},    {256882, 0},  {745210, 0},     {745186, 1},     {745187, 2},
                          {745188, 3},     {745189, 4},  {745190, 5},     {745191, 6},     {745192, 7},
                          {745193, 8},     {745194, 16093}, {745195, 10}, {745184, 0},     {745185, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(GetMilestoneSessionValue(stats, c.id), c.value) << c.id;
}

} // namespace
