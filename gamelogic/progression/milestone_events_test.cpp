/*
 * Checks the weapon event rules against a table of events and drives both latches through
 * sequences of values. The statistics are cleared and given a side before any event is counted,
 * because the side decides which slot a weapon type lands in.
 */
#include "gamelogic/progression/milestone_events.h"

#include <gtest/gtest.h>

#include <cstring>

#include "player/save/event_stats.h"

namespace
{

TEST(MilestoneEvents, WeaponCodesByType)
{
    const char* expected[] = {"x", "heli", "empc", "spkr", "spkc", "ovd", "empr", "ntrb", "jmmr", "rdbk", "spat", "spkh"};
    for (uint32_t t = 0; t < 12; ++t)
        EXPECT_STREQ(MilestoneWeaponCode(t), expected[t]) << t;
    // The first type past the table and the largest possible one both have to take the fallback,
    // so the bound is tested at its edge and at its far end.
    EXPECT_STREQ(MilestoneWeaponCode(12), "x");
    EXPECT_STREQ(MilestoneWeaponCode(0xFFFFFFFFu), "x");
}

TEST(MilestoneEvents, OnlySuccessfulShotsOfTheLocalCompetitorCount)
{
    constexpr uint32_t kLocal = 3;
    struct Case
    {
        const char* what;
        bool cop;
        MilestoneWeaponEvent event;
        uint32_t telemetry;
        uint32_t hitSlot; // 4: nothing counted
    };
    // Cop slots: 9, 4, 2, 1; racer slots: 8, 3, 6, 5.
    const Case cases[] = {
        {"cop roadblock", true, {5, kLocal, 9, true, 1}, 30, 0},
        {"cop spike strip", true, {5, kLocal, 4, true, 0}, 30, 1},
        {"cop EMP", true, {5, kLocal, 2, true, 2}, 30, 2},
        {"helicopter spike strip counts as the helicopter", true, {5, kLocal, 11, true, 0}, 30, 3},
        {"the helicopter itself does not count", true, {5, kLocal, 1, true, 0}, 30, 4},
        {"racer spike strip", false, {5, kLocal, 3, true, 0}, 30, 1},
        {"racer EMP", false, {5, kLocal, 6, true, 0}, 30, 2},
        {"jammer is not counted here", false, {5, kLocal, 8, true, 0}, 30, 4},
        {"overdrive is not counted here", false, {5, kLocal, 5, true, 0}, 30, 4},
        {"missed shot", true, {5, kLocal, 4, false, 0}, 30, 4},
        {"shot at itself", true, {kLocal, kLocal, 4, true, 0}, 0, 4},
        {"hit by another", true, {kLocal, 5, 4, true, 2}, 31, 4},
        {"missed by another", false, {kLocal, 5, 3, false, 0}, 31, 4},
        {"between others", true, {6, 5, 4, true, 0}, 0, 4},
    };
    for (const Case& c : cases)
    {
        VantixStats stats;
        stats.Clear();
        // Side 1 selects the cop slots and 0 the racer slots: slot 1 is type 4 for a cop but type
        // 3 for a racer.
        stats.side = c.cop ? 1 : 0;
        EXPECT_EQ(CountMilestoneWeaponEvent(stats, c.event, kLocal), c.telemetry) << c.what;
        for (uint32_t s = 0; s < 4; ++s)
        {
            // All four slots are compared, so a hit in the wrong slot fails as well as a missing
            // one; a hitSlot of 4 matches no s and expects zeros throughout.
            EXPECT_EQ(stats.weaponHits[s], s == c.hitSlot ? 1u : 0u) << c.what << " slot " << s;
            EXPECT_EQ(stats.weaponsFired[s], 0u) << c.what;
        }
    }
}

TEST(MilestoneEvents, HitsAddUpOverEvents)
{
    VantixStats stats;
    stats.Clear();
    stats.side = 1;
    // Three events of type 11 reach slot 3 by way of type 1, and the roadblock after them goes to
    // slot 0 without disturbing that count.
    for (int i = 0; i < 3; ++i)
        CountMilestoneWeaponEvent(stats, {8, 2, 11, true, 0}, 2);
    CountMilestoneWeaponEvent(stats, {8, 2, 9, true, 0}, 2);
    EXPECT_EQ(stats.weaponHits[3], 3u);
    EXPECT_EQ(stats.weaponHits[0], 1u);
}

TEST(MilestoneEvents, FullNitrousCountsOncePerFill)
{
    FullNitrousLatch latch;
    struct Step
    {
        float amount;
        bool counts;
    };
    // 0.02 is still above the empty limit, so the 100 after it does not count; 0.01 lies on the
    // limit and re-arms. The 120 shows that a jump past 100 counts without ever equalling it.
    const Step steps[] = {{50.0f, false},  {99.99f, false}, {100.0f, true},  {100.0f, false}, {60.0f, false},
                          {100.0f, false}, {0.02f, false},  {100.0f, false}, {0.01f, false},  {100.0f, true},
                          {0.0f, false},   {120.0f, true},  {120.0f, false}};
    int i = 0;
    for (const Step& s : steps)
        EXPECT_EQ(latch.Update(s.amount), s.counts) << "step " << i++ << " amount " << s.amount;
}

TEST(MilestoneEvents, OnceLatchReArmsWhenOff)
{
    MilestoneOnceLatch latch;
    // Being off at the start reports nothing and leaves the latch armed for the first on.
    EXPECT_FALSE(latch.Update(false));
    EXPECT_TRUE(latch.Update(true));
    EXPECT_FALSE(latch.Update(true));
    EXPECT_FALSE(latch.Update(false));
    EXPECT_TRUE(latch.Update(true));
}

} // namespace
