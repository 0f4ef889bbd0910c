/*
 * Installs the route links on a test module and calls them as the route code would, checking each
 * answer against data built in the test. Road look-ups read built road data, route requests land
 * in an AI inbox owned by the fixture, and checkpoints come from a built challenge table.
 */
#include "gamelogic/roads/road_route_links.h"

#include <gtest/gtest.h>

#include "ai/ai_module.h"
#include "gamelogic/challenge_test_support.h"
#include "gamelogic/roads/road_test_support.h"
#include "ui/viewmodels/managers/road_route.h"

namespace
{
using roads_test::Point;
using roads_test::RoadDataBuilder;

// Swaps the AI inbox for its own, so a posted request can be read back.
class RoadRouteLinksTest : public roads_test::RoadWorldTest
{
protected:
    void SetUp() override
    {
        RoadWorldTest::SetUp();
        m_savedAI = GetModuleDirectory().GetInboxSlot(InboxSlot::AIInput);
        GetModuleDirectory().SetInboxSlot(InboxSlot::AIInput, &aiInput);
        InstallRoadRouteLinks(module.get());
    }
    // The inbox slot must stop pointing at aiInput before the fixture is destroyed.
    void TearDown() override
    {
        RoadRouteWorld::ResetLinks();
        GetModuleDirectory().SetInboxSlot(InboxSlot::AIInput, m_savedAI);
        RoadWorldTest::TearDown();
    }
    AIModuleInput aiInput;

private:
    void* m_savedAI = nullptr;
};

TEST_F(RoadRouteLinksTest, TheRoadManagerNamesTheLaneUnderAPosition)
{
    RoadDataBuilder b;
    // The road spans 200 m each way, but its lanes cover only narrow strips. z = 30 lies in the
    // second lane and z = -30 in the first, while (90, 90) is inside the road and in neither lane.
    auto& road = b.AddRoad({-100.0f, -100.0f, 100.0f, 100.0f}, 1);
    RoadDataBuilder::AddLane(road, {-5.0f, -65.0f, 5.0f, -5.0f}, 101,
                             {Point(0.0f, 0.0f, -60.0f, 4.0f, 0.0f, 0.0f, 1.0f),
                              Point(0.0f, 0.0f, -10.0f, 4.0f, 0.0f, 0.0f, 1.0f)});
    RoadDataBuilder::AddLane(road, {-5.0f, 5.0f, 5.0f, 65.0f}, 102,
                             {Point(0.0f, 0.0f, 10.0f, 4.0f, 0.0f, 0.0f, 1.0f),
                              Point(0.0f, 0.0f, 60.0f, 4.0f, 0.0f, 0.0f, 1.0f)});
    module->roads.dataOverride = b.Build(memory);
    module->roads.dataOverrideBytes = b.bytes;
    const RoadRouteWorld::Links& l = RoadRouteWorld::GetLinks();
    ASSERT_NE(l.findRoadAt, nullptr);
    uint32_t id = 0;
    EXPECT_TRUE(l.findRoadAt({0.0f, 0.0f, 30.0f, 1.0f}, id));
    EXPECT_EQ(id, 102u);
    EXPECT_TRUE(l.findRoadAt({0.0f, 0.0f, -30.0f, 1.0f}, id));
    EXPECT_EQ(id, 101u);
    EXPECT_FALSE(l.findRoadAt({90.0f, 0.0f, 90.0f, 1.0f}, id)) << "off every lane";
}

TEST_F(RoadRouteLinksTest, ALegIsAskedOfTheAIModule)
{
    RouteResult leg{};
    leg.Clear();
    const float from[3] = {1.0f, 2.0f, 3.0f}, to[3] = {4.0f, 5.0f, 6.0f};
    RoadRouteWorld::GetLinks().postRouteRequest(leg, from, to);
    ASSERT_EQ(aiInput.GetCount(), 1);
    AIQueryRouteCommand posted;
    // Copied out as bytes, since the inbox entry is raw storage.
    std::memcpy(static_cast<void*>(&posted), aiInput.GetEntry(0).data, sizeof posted);
    EXPECT_EQ(posted.header.id, 10u);
    EXPECT_EQ(posted.start[1], 2.0f);
    EXPECT_EQ(posted.goal[2], 6.0f);
    // The request carries a pointer to the leg's status, so a leg must stay in place until it is
    // answered.
    EXPECT_EQ(posted.resultArea, &leg.status);
    EXPECT_EQ(leg.status.state, 1u);
    uint32_t ids[8] = {};
    EXPECT_EQ(RoadRouteWorld::GetLinks().challengeCheckpoints(12345, ids, 8), 0u) << "no such challenge";
}

TEST_F(RoadRouteLinksTest, AChallengesCheckpointsComeFromItsInstance)
{
    challenge_test::ChallengeData data;
    challenge_test::InstanceValues v;
    v.number = 44;
    v.checkpointIds = {501, 502, 503};
    ASSERT_TRUE(module->challenges.instanceIndex.Build(data.Table({v})));
    module->challenges.state = 3;
    uint32_t ids[8] = {};
    // Room for two ids with three listed: the return value is still 3, and the third slot keeps
    // its 0.
    EXPECT_EQ(RoadRouteWorld::GetLinks().challengeCheckpoints(44, ids, 2), 3u) << "the count the challenge lists";
    EXPECT_EQ(ids[0], 501u);
    EXPECT_EQ(ids[1], 502u);
    EXPECT_EQ(ids[2], 0u) << "no more than asked for";
    EXPECT_EQ(RoadRouteWorld::GetLinks().challengeCheckpoints(45, ids, 8), 0u);
}

TEST_F(RoadRouteLinksTest, WithoutAModuleNothingIsFound)
{
    // Replaces the module SetUp installed. A failed look-up leaves the id at 5.
    InstallRoadRouteLinks(nullptr);
    const RoadRouteWorld::Links& l = RoadRouteWorld::GetLinks();
    uint32_t id = 5, ids[8] = {};
    EXPECT_FALSE(l.findRoadAt({0.0f, 0.0f, 0.0f, 1.0f}, id));
    EXPECT_EQ(id, 5u);
    EXPECT_EQ(l.challengeCheckpoints(1, ids, 8), 0u);
}
} // namespace
