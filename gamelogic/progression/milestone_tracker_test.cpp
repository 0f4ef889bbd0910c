/*
 * Tests the threshold arithmetic on its own and then the tracker against an in-memory source.
 * FakeMilestoneSource holds definitions, profile totals and session values that a test sets
 * directly, and it records each award in the order it arrives. A tracker test typically sets
 * profile totals, calls Start, changes session values to imitate play, and calls CheckThresholds
 * before looking at the awards and the bounty.
 */
#include "gamelogic/progression/milestone_tracker.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// Owns the levels that a view merely points to. The view stored here keeps its null pointer and
// zero count until FakeMilestoneSource::View fills them into a copy.
struct TrackerDefinition
{
    MilestoneDefinitionView view;
    std::vector<MilestoneLevel> levels;
};

struct Award
{
    uint32_t id;
    uint32_t level;
    // Lets EXPECT_EQ compare a recorded award with an expected one in a single step.
    bool operator==(const Award& o) const { return id == o.id && level == o.level; }
};

class FakeMilestoneSource : public MilestoneSource
{
public:
    void Add(uint32_t id, int32_t type, bool miles, std::vector<MilestoneLevel> levels)
    {
        TrackerDefinition d;
        d.view.id = id;
        d.view.type = type;
        d.view.distanceInMiles = miles;
        d.view.message = id + 7;
        d.levels = std::move(levels);
        definitions.push_back(std::move(d));
    }
    // The level pointer is taken afresh on each call and refers to the vector owned by the source,
    // so a view is valid while the source lives and that definition's levels stay unchanged.
    MilestoneDefinitionView View(uint32_t index) const
    {
        MilestoneDefinitionView v = definitions[index].view;
        v.levels = definitions[index].levels.data();
        v.levelCount = uint32_t(definitions[index].levels.size());
        return v;
    }
    uint32_t GetDefinitionCount() const override { return uint32_t(definitions.size()); }
    // On a bad index `out` is left untouched.
    bool GetDefinition(uint32_t index, MilestoneDefinitionView* out) const override
    {
        if (index >= definitions.size())
            return false;
        *out = View(index);
        return true;
    }
    bool FindDefinition(uint32_t id, MilestoneDefinitionView* out) const override
    {
        for (uint32_t i = 0; i < definitions.size(); ++i)
            if (definitions[i].view.id == id)
                return GetDefinition(i, out);
        return false;
    }
    int64_t GetStatValue(uint32_t id) const override { return Lookup(stats, id); }
    int64_t GetSessionValue(uint32_t id) const override { return Lookup(session, id); }
    void OnMilestoneAwarded(const MilestoneDefinitionView& definition, uint32_t level) override
    {
        awards.push_back({definition.id, level});
    }

    // Shared by the profile and session tables. An id that was never put reads as 0, which lets
    // tests set just the statistics they care about.
    static int64_t Lookup(const std::vector<std::pair<uint32_t, int64_t>>& table, uint32_t id)
    {
        for (const auto& e : table)
            if (e.first == id)
                return e.second;
        return 0;
    }
    // Replaces an existing entry instead of adding a second one, because Lookup stops at the first
    // match and would keep returning the old value.
    static void Put(std::vector<std::pair<uint32_t, int64_t>>& table, uint32_t id, int64_t value)
    {
        for (auto& e : table)
            if (e.first == id)
            {
                e.second = value;
                return;
            }
        table.push_back({id, value});
    }

    std::vector<TrackerDefinition> definitions;
    std::vector<std::pair<uint32_t, int64_t>> stats;
    std::vector<std::pair<uint32_t, int64_t>> session;
    std::vector<Award> awards;
};

TEST(MilestoneThresholds, MilesBecomeRoundedMetres)
{
    // The levels are deliberately out of order: the threshold lookup goes by index and must not
    // depend on sorting. Both definitions share them, so the mile conversion is the one difference
    // that matters.
    const MilestoneLevel levels[] = {{10, 100}, {5, 0}, {3, 0}, {1, 0}, {250, 0}, {0, 0}};
    MilestoneDefinitionView miles{745193, 2, true, 0, levels, 6};
    MilestoneDefinitionView plain{256882, 2, false, 0, levels, 6};
    struct Case
    {
        uint32_t level;
        int64_t metres;
        int64_t plainValue;
    };
    // 8046.72 rounds up and 4828.032 down: truncation and rounding tell apart.
    const Case cases[] = {{0, 16093, 10}, {1, 8047, 5}, {2, 4828, 3}, {3, 1609, 1}, {4, 402336, 250}, {5, 0, 0}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(GetMilestoneThreshold(miles, c.level), c.metres) << c.level;
        EXPECT_EQ(GetMilestoneThreshold(plain, c.level), c.plainValue) << c.level;
    }
    // Index 6 is one past the end of the six levels.
    EXPECT_EQ(GetMilestoneThreshold(plain, 6), 0);
    // Claims four levels but has no array, so the null check must win over the count.
    MilestoneDefinitionView none{1, 0, false, 0, nullptr, 4};
    EXPECT_EQ(GetMilestoneThreshold(none, 0), 0);
}

TEST(MilestoneThresholds, NextThresholdIsStrictlyAboveTheValue)
{
    const MilestoneLevel levels[] = {{5, 1}, {20, 2}, {50, 3}};
    MilestoneDefinitionView d{9, 1, false, 0, levels, 3};
    struct Case
    {
        int64_t value;
        int64_t next;
        uint32_t level;
    };
    // The pairs around each threshold pin down the boundary: 4 still leads to 5, while 5 itself
    // leads on to 20. From 50 upwards nothing is left, so the answer is -1 with the last index, 2.
    const Case cases[] = {{-3, 5, 0}, {0, 5, 0}, {4, 5, 0}, {5, 20, 1}, {19, 20, 1},
                          {20, 50, 2}, {49, 50, 2}, {50, -1, 2}, {1000, -1, 2}};
    for (const Case& c : cases)
    {
        // Starts at an index no case expects, so a call that failed to write the level would be
        // noticed.
        uint32_t level = 99;
        EXPECT_EQ(GetNextMilestoneThreshold(d, c.value, &level), c.next) << c.value;
        EXPECT_EQ(level, c.level) << c.value;
    }

    // Ten miles are 16093 m after rounding, so 16092 still has that level ahead and 16093 has
    // passed it. The comparison uses the rounded metres, not 16093.44.
    const MilestoneLevel distance[] = {{1, 0}, {10, 0}};
    MilestoneDefinitionView m{10, 1, true, 0, distance, 2};
    uint32_t level = 99;
    EXPECT_EQ(GetNextMilestoneThreshold(m, 16092, &level), 16093);
    EXPECT_EQ(level, 1u);
    EXPECT_EQ(GetNextMilestoneThreshold(m, 16093, &level), -1);
    EXPECT_EQ(level, 1u);

    // The pointer is valid but the count is 0. The level must come back as 0, since count - 1
    // would wrap around.
    MilestoneDefinitionView empty{11, 1, false, 0, levels, 0};
    level = 99;
    EXPECT_EQ(GetNextMilestoneThreshold(empty, 0, &level), -1);
    EXPECT_EQ(level, 0u);
}

TEST(MilestoneTracker, StartRemembersEveryStatisticAndResets)
{
    FakeMilestoneSource source;
    source.Add(745176, 1, false, {{3, 50}});
    source.Add(745181, 1, false, {{4, 60}});
    source.Put(source.stats, 745176, 2);
    source.Put(source.stats, 745181, 9);
    MilestoneTracker tracker;
    EXPECT_FALSE(tracker.IsStarted());
    tracker.Start(source);
    EXPECT_TRUE(tracker.IsStarted());
    ASSERT_EQ(tracker.GetPairCount(), 2u);
    EXPECT_EQ(tracker.GetStartPair(0).statId, 745176u);
    EXPECT_EQ(tracker.GetStartPair(0).value, 2);
    EXPECT_EQ(tracker.GetTotalPair(1).statId, 745181u);
    EXPECT_EQ(tracker.GetTotalPair(1).value, 9);

    // The snapshot of 2 plus 1 from the event reaches the threshold of 3 exactly, which pays 50.
    source.Put(source.session, 745176, 1);
    tracker.CheckThresholds(source);
    EXPECT_EQ(tracker.GetAwardedBounty(), 50u);

    // The next event starts from what the profile holds then, with nothing awarded.
    source.Put(source.stats, 745176, 3);
    source.Put(source.session, 745176, 0);
    tracker.Start(source);
    EXPECT_EQ(tracker.GetAwardedBounty(), 0u);
    EXPECT_EQ(tracker.GetPairCount(), 2u);
    EXPECT_EQ(tracker.GetStartPair(0).value, 3);
    EXPECT_EQ(tracker.GetTotalPair(0).value, 3);
}

TEST(MilestoneTracker, TracksAtMostThirtyTwoStatistics)
{
    FakeMilestoneSource source;
    // All 40 statistics would pass their threshold of 1 with a session value of 5, so the 32
    // awards below come from the limit alone. The last one tracked is 1000 + 31 = 1031.
    for (uint32_t i = 0; i < 40; ++i)
    {
        source.Add(1000 + i, 1, false, {{1, 1}});
        source.Put(source.session, 1000 + i, 5);
    }
    MilestoneTracker tracker;
    tracker.Start(source);
    EXPECT_EQ(tracker.GetPairCount(), 32u);
    EXPECT_EQ(tracker.GetStartPair(31).statId, 1031u);
    tracker.CheckThresholds(source);
    EXPECT_EQ(source.awards.size(), 32u);
    EXPECT_EQ(source.awards.back(), (Award{1031, 0}));
}

TEST(MilestoneTracker, TenMilesPayAtTheSixteenThousandNinetyThirdMetre)
{
    FakeMilestoneSource source;
    source.Add(745193, 2, true, {{1, 100}, {10, 1000}});
    // Already beyond the one-mile level at 1609 m, so level 0 must not pay during this event.
    source.Put(source.stats, 745193, 16000);
    MilestoneTracker tracker;
    tracker.Start(source);

    source.Put(source.session, 745193, 92);
    tracker.CheckThresholds(source);
    EXPECT_TRUE(source.awards.empty()) << "16,092 m is short of ten miles";
    EXPECT_EQ(tracker.GetTotalPair(0).value, 16092);

    // 16000 + 93 = 16093 meets the ten-mile threshold exactly. The award carries level index 1 and
    // its bounty of 1000.
    source.Put(source.session, 745193, 93);
    tracker.CheckThresholds(source);
    ASSERT_EQ(source.awards.size(), 1u);
    EXPECT_EQ(source.awards[0], (Award{745193, 1}));
    EXPECT_EQ(tracker.GetAwardedBounty(), 1000u);

    // Staying there or going further without another level pays nothing more.
    tracker.CheckThresholds(source);
    // The total goes to 21000 m, but there is no level above ten miles left to pay.
    source.Put(source.session, 745193, 5000);
    tracker.CheckThresholds(source);
    EXPECT_EQ(source.awards.size(), 1u);
    EXPECT_EQ(tracker.GetAwardedBounty(), 1000u);
}

TEST(MilestoneTracker, LevelsPassedBeforeTheEventDoNotPayAgain)
{
    FakeMilestoneSource source;
    source.Add(745177, 3, false, {{5, 10}, {20, 200}, {50, 3000}, {100, 40000}});
    source.Add(745178, 3, false, {{2, 7}});
    // Meets the second threshold exactly, so levels 0 and 1 count as passed before the event
    // starts.
    source.Put(source.stats, 745177, 20);
    MilestoneTracker tracker;
    tracker.Start(source);

    // One check passes two levels at once: both pay, in order.
    source.Put(source.session, 745177, 85);
    source.Put(source.session, 745178, 1);
    tracker.CheckThresholds(source);
    ASSERT_EQ(source.awards.size(), 2u);
    EXPECT_EQ(source.awards[0], (Award{745177, 2}));
    EXPECT_EQ(source.awards[1], (Award{745177, 3}));
    EXPECT_EQ(tracker.GetAwardedBounty(), 43000u);
    EXPECT_EQ(tracker.GetTotalPair(0).value, 105);
    EXPECT_EQ(tracker.GetTotalPair(1).value, 1);

    // The second statistic reaches its only level exactly.
    source.Put(source.session, 745178, 2);
    tracker.CheckThresholds(source);
    ASSERT_EQ(source.awards.size(), 3u);
    EXPECT_EQ(source.awards[2], (Award{745178, 0}));
    EXPECT_EQ(tracker.GetAwardedBounty(), 43007u);
}

TEST(MilestoneTracker, CountsReachedLevelsPerDefinitionAndType)
{
    FakeMilestoneSource source;
    source.Add(1, 4, false, {{5, 0}, {20, 0}, {50, 0}});
    source.Add(2, 4, true, {{1, 0}, {10, 0}});
    source.Add(3, 6, false, {{1, 0}, {2, 0}, {3, 0}, {4, 0}});
    source.Put(source.stats, 1, 20);
    // One metre short of ten miles, so just the one-mile level counts until the profile is raised
    // to 16093 at the end of the test.
    source.Put(source.stats, 2, 16092);
    source.Put(source.stats, 3, 4);
    // What the event has gathered is not progress yet.
    source.Put(source.session, 1, 100);

    EXPECT_EQ(MilestoneTracker::CountReachedLevels(source, source.View(0), false), 3u);
    EXPECT_EQ(MilestoneTracker::CountReachedLevels(source, source.View(0), true), 2u);
    EXPECT_EQ(MilestoneTracker::CountReachedLevels(source, source.View(1), true), 1u);
    EXPECT_EQ(MilestoneTracker::CountReachedLevels(source, source.View(2), true), 4u);

    // Type 4 covers the first two definitions: 3 + 2 = 5 levels in all, of which 2 + 1 = 3 are
    // reached.
    EXPECT_EQ(MilestoneTracker::SumProgressForType(source, 4, false), 5u);
    EXPECT_EQ(MilestoneTracker::SumProgressForType(source, 4, true), 3u);
    EXPECT_EQ(MilestoneTracker::SumProgressForType(source, 6, true), 4u);
    EXPECT_EQ(MilestoneTracker::SumProgressForType(source, 6, false), 4u);
    // No definition has type 5, so the sum is empty.
    EXPECT_EQ(MilestoneTracker::SumProgressForType(source, 5, false), 0u);

    source.Put(source.stats, 2, 16093);
    EXPECT_EQ(MilestoneTracker::SumProgressForType(source, 4, true), 4u);
}

TEST(MilestoneTracker, LevelReachedCountsTheRunningEvent)
{
    FakeMilestoneSource source;
    source.Add(745186, 2, true, {{1, 0}, {10, 0}});
    // The profile alone reaches one mile but not ten. The 93 m from the session close the gap, and
    // no tracker has to be started for that.
    source.Put(source.stats, 745186, 16000);
    EXPECT_TRUE(MilestoneTracker::IsLevelReached(source, 745186, 0));
    EXPECT_FALSE(MilestoneTracker::IsLevelReached(source, 745186, 1));
    source.Put(source.session, 745186, 93);
    EXPECT_TRUE(MilestoneTracker::IsLevelReached(source, 745186, 1));
    // A level the definition lacks and an id the source does not know both answer false; neither
    // may pass as a threshold of 0.
    EXPECT_FALSE(MilestoneTracker::IsLevelReached(source, 745186, 2));
    EXPECT_FALSE(MilestoneTracker::IsLevelReached(source, 42, 0));
}

} // namespace
