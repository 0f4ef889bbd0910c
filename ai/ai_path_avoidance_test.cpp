#include "ai/ai_path_avoidance.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "ai/ai_module.h"
#include "ai/ai_test_support.h"

namespace ai_path_avoidance_test
{
using ai_test::Fixture;

AIObstacleEntry Entry(float offset, float size, float time = 1.5f)
{
    return AIObstacleEntry{offset, 20.0f, 0, time, size};
}

// With a width of 11.5 the 24 offsets are -11.5, -10.5, ..., 11.5.
TEST(AIAvoidanceChoice, TheLowestScoreWinsAndTheFirstOnATie)
{
    struct Case
    {
        const char* what;
        AIObstacleEntry entries[2];
        uint32_t count;
        float current, ownSize, width;
        bool found;
        float chosen;
    };
    const Case cases[] = {
        // Too near the obstacle below 3 m: every offset from -7.5 to 7.5 scores 0; the first wins.
        {"centred", {Entry(0.0f, 2.0f)}, 1, 0.0f, 2.0f, 11.5f, true, -7.5f},
        // From 1 m to the left the near side costs one metre less.
        {"own car to one side", {Entry(0.0f, 2.0f)}, 1, 1.0f, 2.0f, 11.5f, true, 3.5f},
        // Past an obstacle about to be reached on the way: refused, so the far side is taken.
        {"about to be reached",
         {Entry(0.0f, 2.0f), Entry(5.0f, 0.0f, 0.5f)},
         2,
         3.0f,
         2.0f,
         11.5f,
         true,
         -7.5f},
        {"not yet about to be reached",
         {Entry(0.0f, 2.0f), Entry(5.0f, 0.0f, 1.5f)},
         2,
         3.0f,
         2.0f,
         11.5f,
         true,
         7.5f},
        // The gap counts for no more than 7.5 m.
        {"far obstacle", {Entry(-30.0f, 2.0f)}, 1, 2.0f, 2.0f, 11.5f, true, 1.5f},
        // Nothing fits: no offset.
        {"fully blocked", {Entry(0.0f, 30.0f)}, 1, 0.0f, 2.0f, 11.5f, false, 0.0f},
        // A width of 0 gives 24 times the offset 0.
        {"no width, clear", {Entry(5.0f, 2.0f)}, 1, 0.0f, 2.0f, 0.0f, true, 0.0f},
        {"no width, blocked", {Entry(1.0f, 2.0f)}, 1, 0.0f, 2.0f, 0.0f, false, 0.0f},
        // Only one offset left: taken whatever its score.
        {"one left", {Entry(-2.0f, 23.0f)}, 1, -5.0f, 2.0f, 11.5f, true, 11.5f},
    };
    for (const Case& c : cases)
    {
        float chosen = 99.0f;
        EXPECT_EQ(ChooseAvoidanceOffset(c.entries, c.count, c.current, c.ownSize, c.width, chosen), c.found)
            << c.what;
        if (c.found)
            EXPECT_EQ(chosen, c.chosen) << c.what;
        else
            EXPECT_EQ(chosen, 99.0f) << c.what;
    }
}

TEST(AIAvoidanceTime, ReachedSixMetresShortAtTheClosingSpeed)
{
    AICarSnapshot own = {};
    own.position = {1.0f, 2.0f, 3.0f, 1.0f};
    own.velocity = {0.0f, 0.0f, 20.0f, 0.0f};
    AIObstacleCandidate c = {};
    c.position = {1.0f, 2.0f, 53.0f, 1.0f};
    EXPECT_FLOAT_EQ(TimeToReach(own, c), 44.0f / 22.0f);
    c.velocity = {0.0f, 0.0f, 11.0f, 0.0f}; // closing at 22 - 11
    EXPECT_FLOAT_EQ(TimeToReach(own, c), 4.0f);
    c.velocity = {0.0f, 0.0f, 22.0f, 0.0f}; // not closing
    EXPECT_EQ(TimeToReach(own, c), FLT_MAX);
    c.velocity = {0.0f, 0.0f, 30.0f, 0.0f};
    EXPECT_EQ(TimeToReach(own, c), FLT_MAX);
    // Off the line of travel only the part along it closes: 3-4-5.
    c.velocity = {};
    c.position = {31.0f, 2.0f, 43.0f, 1.0f};
    EXPECT_FLOAT_EQ(TimeToReach(own, c), (50.0f - 6.0f) / (22.0f * 0.8f));
    c.position = own.position;
    EXPECT_EQ(TimeToReach(own, c), FLT_MAX) << "standing on it";
}

// A straight road of nodes 10 m apart along +z (width 6, room 4) and a controller racing on it.
struct Avoiding : Fixture
{
    static constexpr uint32_t kNodes = 40;
    Avoiding()
    {
        ai_test::Graph::RoadNode nodes[kNodes];
        ai_test::Graph::Road roads[kNodes - 1];
        for (uint32_t i = 0; i < kNodes; ++i)
            nodes[i] = {0.0f, 0.0f, 10.0f * float(i), 0};
        for (uint32_t i = 0; i + 1 < kNodes; ++i)
            roads[i] = {int16_t(i), int16_t(i + 1)};
        data = graph.Roads(nodes, kNodes, roads, kNodes - 1);
        ai->boundData = data;
        PlaceCar(0, 0, 0.0f, 0.0f);
        ai->AssignController(0, kAIRace, DefaultAIDriveRequest());
        AIPath& p = controller().path;
        for (uint32_t i = 0; i < kNodes; ++i)
            p.points[i] = AIPathPoint{0.0f, 10.0f * float(i), 0.0f, 10.0f, int16_t(i), 0.0f, 0};
        p.count = int32_t(kNodes);
        own = {};
        own.position = {0.0f, 0.0f, 0.0f, 1.0f};
        own.forward = {0.0f, 0.0f, 1.0f, 0.0f};
        own.velocity = {0.0f, 0.0f, 20.0f, 0.0f};
        own.flatHeading[0] = 0.0f;
        own.flatHeading[1] = 1.0f;
        own.size = 2.0f;
        own.kind = own.competitor = 0;
    }
    AIController& controller() { return ai->controllers[0]; }
    AIPathAvoidance& avoidance() { return controller().race.avoidance; }
    // Something of that kind standing at (x, z).
    void Add(float x, float z, int32_t kind, float size = 2.0f)
    {
        AIObstacleCandidate& c = context.candidates[context.count++];
        c = {};
        c.position = {x, 0.0f, z, 1.0f};
        c.forward = {0.0f, 0.0f, 1.0f, 0.0f};
        c.flatHeading[1] = 1.0f;
        c.size = size;
        c.kind = kind;
    }
    void Run() { EXPECT_EQ(avoidance().Run(own, *data, context), 0); }
    bool Moved() const
    {
        const AIPath& p = ai->controllers[0].path;
        for (int32_t i = 0; i < p.count; ++i)
            if (p.points[i].x != 0.0f)
                return true;
        return false;
    }

    ai_test::Graph graph;
    AIData* data = nullptr;
    AICarSnapshot own;
    AIFrameContext context;
};

TEST(AIAvoidance, TrafficMovesThePathWithinTwoSecondsAndARaceCarWithinOne)
{
    // Closing at 22 m/s: 6 m + 22 m/s x t ahead.
    const struct
    {
        float seconds;
        int32_t kind;
        bool moves;
    } cases[] = {
        {2.5f, AIObstacleCandidate::kTrafficVehicle, false},
        {1.5f, AIObstacleCandidate::kTrafficVehicle, true},
        {1.5f, AIObstacleCandidate::kWeaponObject, true},
        {2.5f, AIObstacleCandidate::kWeaponObject, false},
        {1.5f, 3, false},
        {0.8f, 3, true},
        {0.8f, 7, true},
    };
    for (const auto& c : cases)
    {
        Avoiding t;
        t.Add(-1.0f, 6.0f + 22.0f * c.seconds, c.kind);
        t.Run();
        EXPECT_EQ(t.Moved(), c.moves) << c.seconds << " s, kind " << c.kind;
    }
}

TEST(AIAvoidance, ThePathSlidesAwayFromTheObstacleAndFadesPastTheBlendDistance)
{
    Avoiding t;
    t.Add(-1.0f, 39.0f, AIObstacleCandidate::kTrafficVehicle); // offset +1, to the left
    t.Run();
    const AIPath& p = t.controller().path;
    // The narrow range is 6 - 3 = 3 m each way; offsets from -2 m up come too near the obstacle.
    const float offset = p.points[0].x;
    EXPECT_GE(offset, 2.2f);
    EXPECT_LE(offset, 3.0f);
    // Full up to the blend distance (4 x 20 m/s, at least 200 m), then fading over 100 m.
    for (int32_t i = 0; i <= 20; ++i)
        EXPECT_EQ(p.points[i].x, offset) << i;
    EXPECT_FLOAT_EQ(p.points[25].x, offset * 0.5f);
    EXPECT_EQ(p.points[30].x, 0.0f);
    EXPECT_EQ(p.points[35].x, 0.0f);
    for (int32_t i = 0; i < p.count; ++i)
        EXPECT_EQ(p.points[i].z, 10.0f * float(i)) << "only across";

    // Faster, the blend distance grows to 4 x speed, at most 350 m.
    Avoiding fast;
    fast.own.velocity.z = 80.0f;
    fast.Add(-1.0f, 100.0f, AIObstacleCandidate::kTrafficVehicle);
    fast.Run();
    const AIPath& q = fast.controller().path;
    EXPECT_GT(q.points[0].x, 2.0f);
    EXPECT_EQ(q.points[32].x, q.points[0].x);
    EXPECT_LT(q.points[36].x, q.points[0].x);
    EXPECT_GT(q.points[36].x, 0.0f);
}

// Frame after frame with the obstacle where it stands, the path stays where the first step put it:
// the offsets the step reads are the road's, as are those it applies.
TEST(AIAvoidance, TheNextStepsKeepThePathWhereTheFirstMovedIt)
{
    Avoiding t;
    // Half a metre right of the road's line: only the two offsets furthest left keep 3 m clear,
    // the first of them, -3 + 22 x 6 / 23 = 2.7391 m, is taken.
    t.Add(0.5f, 30.0f, AIObstacleCandidate::kTrafficVehicle);
    const AIPath& p = t.controller().path;
    for (int32_t step = 0; step < 3; ++step)
    {
        t.Run();
        EXPECT_NEAR(p.points[0].x, -2.7391f, 1e-4f) << "step " << step;
        EXPECT_NEAR(p.points[20].x, -2.7391f, 1e-4f) << "step " << step;
    }
}

TEST(AIAvoidance, WhatIsBehindBesideOrNotOnThePathIsNoObstacle)
{
    const struct
    {
        const char* what;
        float x, z;
        bool moves, collected;
    } cases[] = {
        {"4 m behind", -1.0f, -4.0f, false, false},
        {"2 m behind", -1.0f, -2.0f, true, true},
        {"beside the road", -7.0f, 30.0f, false, false},
        {"at the road's edge", -5.9f, 30.0f, false, true},
    };
    for (const auto& c : cases)
    {
        Avoiding t;
        if (c.z < 0.0f)
            t.own.velocity = {0.0f, 0.0f, -30.0f, 0.0f}; // rolling back onto it
        t.Add(c.x, c.z, AIObstacleCandidate::kTrafficVehicle);
        t.Run();
        EXPECT_EQ(t.Moved(), c.moves) << c.what;
        AIObstacleEntry entries[AIAvoidance::kEntries];
        EXPECT_EQ(t.avoidance().Collect(t.own, *t.data, t.context, entries) == 1, c.collected) << c.what;
        EXPECT_EQ(t.avoidance().IsObstaclePresent(t.own, *t.data, t.context), c.collected) << c.what;
    }
}

TEST(AIAvoidance, EntriesHoldOffsetFlatDistanceTimeAndSize)
{
    Avoiding t;
    t.own.position = {0.5f, 3.0f, 2.0f, 1.0f};
    t.Add(-2.0f, 30.0f, AIObstacleCandidate::kTrafficVehicle, 1.5f);
    t.Add(0.0f, 400.0f, AIObstacleCandidate::kTrafficVehicle); // too far ahead
    t.Add(1.0f, 40.0f, 5);                                     // a race car, reached in 1.5 s: not yet
    AIObstacleEntry entries[AIAvoidance::kEntries];
    ASSERT_EQ(t.avoidance().Collect(t.own, *t.data, t.context, entries), 1u);
    const AIObstacleEntry& e = entries[0];
    EXPECT_FLOAT_EQ(e.offset, 2.0f);
    EXPECT_FLOAT_EQ(e.distance, 28.0f) << "flat, along the heading";
    EXPECT_EQ(e.zero, 0u);
    const float r = std::sqrt(2.5f * 2.5f + 3.0f * 3.0f + 28.0f * 28.0f);
    EXPECT_FLOAT_EQ(e.timeToReach, (r - 6.0f) / (22.0f * 28.0f / r));
    EXPECT_EQ(e.size, 1.5f);
}

TEST(AIAvoidance, NoMoreThan32EntriesAreCollected)
{
    Avoiding t;
    for (int32_t i = 0; i < 40; ++i)
        t.Add(float(i % 5) - 2.0f, 8.0f + float(i), AIObstacleCandidate::kTrafficVehicle, 0.5f);
    AIObstacleEntry entries[AIAvoidance::kEntries + 1];
    entries[AIAvoidance::kEntries].size = -7.0f;
    EXPECT_EQ(t.avoidance().Collect(t.own, *t.data, t.context, entries), AIAvoidance::kEntries);
    EXPECT_EQ(entries[AIAvoidance::kEntries].size, -7.0f) << "nothing written past the list";
    EXPECT_FLOAT_EQ(entries[31].distance, 8.0f + 31.0f);
    t.Run(); // the step itself keeps to the list too
}

TEST(AIAvoidance, WhenEveryOffsetIsBlockedThePathStays)
{
    Avoiding t;
    t.Add(0.0f, 30.0f, AIObstacleCandidate::kTrafficVehicle, 14.0f);
    t.Run();
    EXPECT_FALSE(t.Moved());

    // The wide range is the narrow one plus the room beyond it: 3 + (4 - 3) = 4 m, with the
    // blend distance 100 m.
    Avoiding wide;
    wide.Add(0.0f, 30.0f, AIObstacleCandidate::kTrafficVehicle, 3.0f);
    wide.Run();
    const AIPath& p = wide.controller().path;
    EXPECT_FLOAT_EQ(std::fabs(p.points[0].x), 4.0f);
    EXPECT_EQ(p.points[10].x, p.points[0].x);
    EXPECT_FLOAT_EQ(p.points[15].x, p.points[0].x * 0.5f);
    EXPECT_EQ(p.points[20].x, 0.0f);
}

TEST(AIAvoidance, TheTriggerNeedsTheObstacleWithinReachOfThePath)
{
    // Within the room plus its size of the path, but further than half the two sizes plus 2 m
    // from every piece: collected, yet nothing starts the move.
    Avoiding t;
    t.Add(-4.5f, 30.0f, AIObstacleCandidate::kTrafficVehicle, 1.0f);
    AIObstacleEntry entries[AIAvoidance::kEntries];
    EXPECT_EQ(t.avoidance().Collect(t.own, *t.data, t.context, entries), 1u);
    t.Run();
    EXPECT_FALSE(t.Moved());
    // Fewer than two points: nothing.
    Avoiding shortPath;
    shortPath.controller().path.count = 1;
    shortPath.Add(-1.0f, 30.0f, AIObstacleCandidate::kTrafficVehicle);
    shortPath.Run();
    EXPECT_EQ(shortPath.controller().path.points[0].x, 0.0f);
}

TEST(AIAvoidance, TheControllersOwnCarAndUnseenCandidatesAreLeftOut)
{
    Avoiding t;
    t.Add(-1.0f, 15.0f, 0); // its own car
    t.Run();
    EXPECT_FALSE(t.Moved());
    Avoiding traffic;
    traffic.controller().avoidTraffic = 0;
    traffic.Add(-1.0f, 30.0f, AIObstacleCandidate::kTrafficVehicle);
    traffic.Run();
    EXPECT_FALSE(traffic.Moved()) << "avoid-traffic 0 sees race cars only";
}
} // namespace ai_path_avoidance_test
