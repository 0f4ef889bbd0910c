#include "resource/ai_data.h"

#include "core/memory/linear_arena.h"
#include "platform/virtual_memory.h"
#include "resource/world_payload_types.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
struct GraphNode
{
    float x, y, z;
    std::vector<int16_t> links;
    uint8_t flags = 0;
    uint32_t sectionId = 0; // 0: no section
};

// AI data built by the tools' constructors in low memory. Without a grid, all nodes share one
// cell; with one, node i lies in cell cellOf[i] (nodes sorted by cell).
class AIDataTest : public ::testing::Test
{
protected:
    static constexpr uint32_t ArenaBytes = 65536;

    void SetUp() override
    {
        memory_ = platform::AllocateLow(ArenaBytes);
        ASSERT_NE(memory_, nullptr);
        arena_.Init(memory_, ArenaBytes);
    }
    void TearDown() override
    {
        arena_.Release();
        platform::Release(memory_, ArenaBytes);
    }

    AIData& Build(const std::vector<GraphNode>& nodes, int32_t width = 1, std::vector<int32_t> cellOf = {})
    {
        uint32_t sections = 0;
        for (const GraphNode& n : nodes)
            sections += n.sectionId != 0 ? 1 : 0;
        arena_.Reset();
        AIData* data = AIData::Build(arena_, uint32_t(nodes.size()), width, 1, 0.0f, -100.0f, 10.0f, 200.0f,
                                     sections);
        EXPECT_NE(data, nullptr);
        uint32_t section = 0;
        for (size_t i = 0; i < nodes.size(); ++i)
        {
            AIRoadNode& n = data->nodes.Get()[i];
            AIData::InitNode(n, nodes[i].x, nodes[i].y, nodes[i].z, nullptr);
            n.linkCount = int8_t(nodes[i].links.size());
            for (size_t l = 0; l < nodes[i].links.size(); ++l)
                n.links[l] = nodes[i].links[l];
            n.flags = nodes[i].flags;
            AINodeSegments& info = data->nodeInfo.Get()[i];
            AIData::InitNodeInfo(info);
            if (nodes[i].sectionId != 0)
            {
                AIData::InitSection(data->sections.Get()[section], nodes[i].sectionId, 0, uint16_t(i), 3);
                info.segments[0] = int16_t(section++);
                info.segmentCount = 1;
            }
        }
        AIGridCell* cells = data->cells.Get();
        if (cellOf.empty())
            cellOf.assign(nodes.size(), 0);
        for (size_t i = 0; i < nodes.size(); ++i)
        {
            AIGridCell& c = cells[cellOf[i]];
            if (c.count++ == 0)
                c.first = int16_t(i);
        }
        return *data;
    }
    bool LoadCheck() const
    {
        return WorldPayload::Check(WorldPayload::Format::AIData, static_cast<const uint8_t*>(memory_),
                                   arena_.GetUsedSize(), uint32_t(reinterpret_cast<uintptr_t>(memory_)));
    }

    void* memory_ = nullptr;
    LinearArena arena_;
};

TEST_F(AIDataTest, NearestNodeWeighsHeightDoubleAndTakesTheFirstOfEqualOnes)
{
    const AIData& data = Build({{0, 0, 0, {}}, {4, 1, 0, {}}, {-1, 0, 0, {}}, {1, 0, 10, {}}});
    uint16_t out = 0;
    // Unweighted node 1 would be nearer (4.24 against 4.84).
    EXPECT_EQ(data.FindNearestNode(&out, 2.2f, 0, 0, nullptr, false, false, nullptr), 0);
    EXPECT_EQ(out, 0);
    EXPECT_EQ(data.FindNearestNode(nullptr, 3.5f, 1, 0, nullptr, false, false, nullptr), 1);
    // Nodes 0 and 2 lie 0.5 from (-0.5, 0, 0): the first met stays.
    EXPECT_EQ(data.FindNearestNode(nullptr, -0.5f, 0, 0, nullptr, false, false, nullptr), 0);
}

TEST_F(AIDataTest, NearestNodeFacingRule)
{
    const AIData& data = Build({{-1, 0, 0, {}}, {1, 0, 0, {}}, {-3, 0, 3, {}}, {-2, 0, 0, {}}});
    const float east[3] = {1, 0, 0};
    const float west[3] = {-1, 0, 0};
    const float south[3] = {0, 0, -1};
    // Equal distance: the later node faces the heading and the earlier does not.
    EXPECT_EQ(data.FindNearestNode(nullptr, 0, 0, 0, east, false, false, nullptr), 1);
    // Facing west, node 0 is nearest among the facing ones.
    EXPECT_EQ(data.FindNearestNode(nullptr, 0, 0, 0, west, false, false, nullptr), 0);
    // Facing away from all (south of them all): the largest facing wins whatever the distance.
    EXPECT_EQ(data.FindNearestNode(nullptr, 0, 0, -1, south, false, false, nullptr), 3);
    const AIData& behind = Build({{-1, 0, 0, {}}, {-3, 0, 3, {}}, {-2, 0, 0, {}}});
    EXPECT_EQ(behind.FindNearestNode(nullptr, 0, 0, 0, east, false, false, nullptr), 1) << "-0.707 beats -1";
    const AIData& ties = Build({{-1, 0, 0, {}}, {-2, 0, 0, {}}});
    EXPECT_EQ(ties.FindNearestNode(nullptr, 0, 0, 0, east, false, false, nullptr), 1) << "later on equal facing";
}

TEST_F(AIDataTest, NearestNodeSearchesTheCellsAroundTheClampedCell)
{
    // Three cells 10 wide from x = 0; nodes in cells 0 and 2.
    const AIData& data = Build({{5, 0, 0, {}}, {25, 0, 0, {}}}, 3, {0, 2});
    EXPECT_EQ(data.FindNearestNode(nullptr, -1000, 0, 0, nullptr, false, false, nullptr), 0);
    EXPECT_EQ(data.FindNearestNode(nullptr, 1000, 0, 0, nullptr, false, false, nullptr), 1);
    const AIData& far = Build({{25, 0, 0, {}}}, 3, {2});
    EXPECT_EQ(far.FindNearestNode(nullptr, -1000, 0, 0, nullptr, false, false, nullptr), AINoNode);
    EXPECT_EQ(far.FindNearestNode(nullptr, 12, 0, 0, nullptr, false, false, nullptr), 0);
}

TEST_F(AIDataTest, NearestNodeLinkPartnersAndSkips)
{
    // 0 - 1 with 1 a junction (2 and 3 far off), 4 flagged.
    const AIData& data = Build({{0, 0, 0, {1}},
                                {10, 0, 0, {0, 2, 3}},
                                {10, 0, 90, {1}},
                                {10, 0, -90, {1}},
                                {8, 0, 5, {}, 1}});
    uint16_t partner = 7;
    // Node 0's segment reaches the point at t = 0.3.
    EXPECT_EQ(data.FindNearestNode(nullptr, 3, 1, 0, nullptr, false, true, &partner), 0);
    EXPECT_EQ(partner, 1);
    // At t = 0.7 node 0's segment does not count, node 1's does (t = 0.3 from it).
    EXPECT_EQ(data.FindNearestNode(nullptr, 7, 1, 0, nullptr, false, true, &partner), 1);
    EXPECT_EQ(partner, 0);
    // Skipping junctions, node 0's segment towards the junction runs its whole length.
    EXPECT_EQ(data.FindNearestNode(nullptr, 7, 1, 0, nullptr, true, true, &partner), 0);
    EXPECT_EQ(partner, 1);
    // Not skipping flagged nodes, node 4 is the nearest.
    EXPECT_EQ(data.FindNearestNode(nullptr, 8, 0, 4.5f, nullptr, false, false, &partner), 4);
    EXPECT_EQ(partner, AINoNode);
    EXPECT_EQ(data.FindNearestNode(nullptr, 8, 0, 4.5f, nullptr, false, true, &partner), 1);
    EXPECT_EQ(partner, 2);
}

// Node 0 at the origin links east (1), north (2) and north-east (3, flagged).
std::vector<GraphNode> Star()
{
    return {{0, 0, 0, {1, 2, 3}},
            {10, 0, 0, {0}, 0, 100},
            {0, 0, 10, {0}, 0, 200},
            {7, 0, 7, {0}, 1}};
}

TEST_F(AIDataTest, ChooseLinkByHeading)
{
    const AIData& data = Build(Star());
    EXPECT_EQ(data.ChooseLinkByHeading(nullptr, 0, 1, 0.9f, false, nullptr, nullptr), 3);
    EXPECT_EQ(data.ChooseLinkByHeading(nullptr, 0, 1, 0.9f, true, nullptr, nullptr), 1) << "unflagged first";
    NodeIndexList indexes{};
    indexes.Append(1);
    EXPECT_EQ(data.ChooseLinkByHeading(nullptr, 0, 1, 0.9f, true, &indexes, nullptr), 2);
    NodePointerList pointers{};
    pointers.Append(data.Node(2));
    uint16_t out = 0;
    EXPECT_EQ(data.ChooseLinkByHeading(&out, 0, 1, 0.9f, true, &indexes, &pointers), 3) << "then every link";
    EXPECT_EQ(out, 3);
    // 1 and 2 lie 45 degrees off (1, 1) once 3 is excluded: the earlier wins.
    EXPECT_EQ(data.ChooseLinkExcludingNode(0, 1, 1, false, data.Node(3)), data.Node(1));
    EXPECT_EQ(data.ChooseLinkExcludingIndex(0, -1, 1, false, 3), 2);
    EXPECT_EQ(data.ChooseLink(0, 0, -1, false), data.Node(1));
    // Nothing qualifies, or no links.
    indexes.Append(2);
    indexes.Append(3);
    EXPECT_EQ(data.ChooseLinkByHeading(nullptr, 0, 1, 0, false, &indexes, nullptr), AINoNode);
    EXPECT_EQ(data.ChooseLink(3, 1, 0, false), data.Node(0));
    const AIData& lone = Build({{0, 0, 0, {}}});
    EXPECT_EQ(lone.ChooseLink(0, 1, 0, false), nullptr);
    EXPECT_EQ(lone.ChooseLinkByHeading(nullptr, 5, 1, 0, false, nullptr, nullptr), AINoNode) << "no node 5";
}

TEST_F(AIDataTest, SectionFilters)
{
    const AIData& data = Build(Star());
    EXPECT_EQ(data.GetNodeSection(1), 100u);
    EXPECT_EQ(data.GetNodeSection(3), 0u);
    EXPECT_EQ(data.GetNodeSection(9), 0u);
    SectionIdList ids{{7, 200, 0}, 2};
    NodeIndexList out{};
    out.Append(9);
    data.FilterLinksBySection(0, &ids, &out);
    ASSERT_EQ(out.count, 1u);
    EXPECT_EQ(out.entries[0], 2);
    data.FilterLinksBySection(0, nullptr, &out);
    EXPECT_EQ(out.count, 0u);
    // Heading north, 2 would win; its section is avoided, so the north-east link does.
    EXPECT_EQ(data.ChooseLinkAvoidingSections(0, 0, 1, &ids, false), 3);
    // A list holding 0 matches the node without a section.
    SectionIdList none{{0}, 1};
    data.FilterLinksBySection(0, &none, &out);
    ASSERT_EQ(out.count, 1u);
    EXPECT_EQ(out.entries[0], 3);
}

TEST_F(AIDataTest, JunctionWalksStopAtDeadEndsAndLoops)
{
    // 0 - 1 - 2 - 3, 3 a junction with 4 and 5.
    const AIData& data = Build({{0, 0, 0, {1}},
                                {10, 0, 0, {0, 2}},
                                {20, 0, 0, {1, 3}},
                                {30, 0, 0, {2, 4, 5}},
                                {40, 0, 10, {3}},
                                {40, 0, -10, {3}}});
    EXPECT_EQ(data.FindNextJunction(1, 0), data.Node(3));
    EXPECT_EQ(data.FindNextJunction(3, 0), data.Node(3)) << "the start node itself";
    EXPECT_EQ(data.FindNextJunction(2, 1), nullptr) << "towards the dead end at 0";
    EXPECT_EQ(data.FindNextJunction(1, 2), nullptr) << "no such slot";
    EXPECT_EQ(data.FindLinkedJunction(2), data.Node(3));
    EXPECT_EQ(data.FindLinkedJunction(1), nullptr);
    EXPECT_EQ(data.GetOtherLink(1, data.Node(0)), data.Node(2));
    EXPECT_EQ(data.GetOtherLink(1, data.Node(2)), data.Node(0));
    EXPECT_EQ(data.GetOtherLinkIndex(0, 1), AINoNode) << "a dead end";
    EXPECT_EQ(data.GetOtherLinkIndex(0, 9), 1);
    EXPECT_EQ(data.FindLinkNearestPoint(3, 41, -9), data.Node(5));
    EXPECT_EQ(data.FindLinkNearestPoint(3, 40, 0), data.Node(4)) << "the earlier of equal ones";
    EXPECT_EQ(data.FindLinkNearestPoint(0, 100, 100), data.Node(1)) << "one link";

    const AIData& ring = Build({{0, 0, 0, {1, 2}}, {10, 0, 0, {0, 2}}, {5, 0, 5, {1, 0}}});
    EXPECT_EQ(ring.FindNextJunction(0, 0), nullptr) << "a loop with no junction ends";
}

TEST_F(AIDataTest, RouteStep)
{
    const AIData& data = Build({{0, 0, 0, {1}},
                                {10, 0, 0, {0, 2}},
                                {20, 0, 0, {1, 3}},
                                {30, 0, 0, {2, 4, 5}},
                                {40, 0, 10, {3}},
                                {40, 0, -1, {3}}});
    RouteTable route{};
    EXPECT_EQ(data.NextNodeOnRoute(1, 0, &route), 2);
    EXPECT_EQ(data.NextNodeOnRoute(1, 2, &route), 0);
    EXPECT_EQ(data.NextNodeOnRoute(0, 1, &route), AINoNode) << "a dead end";
    // At the junction the table decides; an entry leading back is passed over.
    route.entries[0] = {3, 0, {}};
    route.entries[1] = {2, 1, {}};
    route.entries[2] = {3, 1, {}};
    route.count = 3;
    EXPECT_EQ(data.NextNodeOnRoute(3, 2, &route), 4);
    // No entry: the link nearest the heading from 2 to 3, not back to 2.
    route.count = 2;
    EXPECT_EQ(data.NextNodeOnRoute(3, 2, &route), 5);
    EXPECT_EQ(data.NextNodeOnRoute(3, 2, nullptr), 5);
}

TEST(AIMathsTest, ClosestPointAnglesAndPID)
{
    const KoMathVPU::Vector3 a = {0, 0, 0, 0}, b = {10, 0, 0, 0};
    KoMathVPU::Vector3 c;
    EXPECT_FLOAT_EQ(ClosestPointOnSegment(a, b, {15, 3, 0, 0}, &c), 1.5f);
    EXPECT_FLOAT_EQ(c.x, 10.0f);
    EXPECT_FLOAT_EQ(ClosestPointOnSegment(a, b, {-5, 0, 2, 0}, &c), -0.5f);
    EXPECT_FLOAT_EQ(c.x, 0.0f);
    EXPECT_FLOAT_EQ(ClosestPointOnSegment(a, b, {4, 1, 1, 0}, &c), 0.4f);
    EXPECT_FLOAT_EQ(c.x, 4.0f);
    EXPECT_FLOAT_EQ(ClosestPointOnSegment(a, a, {4, 1, 1, 0}, &c), 0.0f) << "no length";

    EXPECT_FLOAT_EQ(VectorAngle2D({1, 0}, {0, 3}), 1.5707964f);
    EXPECT_FLOAT_EQ(VectorAngle2D({1, 0}, {-2, 0}), 3.1415927f);
    EXPECT_NEAR(VectorAngle2D({2, 2}, {1, 1}), 0.0f, 1e-3f);
    EXPECT_FLOAT_EQ(VectorAngle2D({0, 0}, {1, 1}), 1.5707964f);

    PIDController pid;
    pid.Initialise(2, 0.5f, 1, 1, 1.5f);
    struct Step
    {
        float input, dt, output, integral;
    };
    // The error is clamped to 1; the integral term uses the integral before the step and the
    // integral stops at 1.5; no time step, no derivative term.
    const Step steps[] = {{3, 0.5f, -4.0f, 0.5f},     {3, 0.5f, -2.25f, 1.0f}, {3, 0.5f, -2.5f, 1.5f},
                          {3, 0.5f, -2.75f, 1.5f},    {-0.5f, 0, 0.25f, 1.5f}, {-0.5f, -1, 0.25f, 1.5f},
                          {-5, 0.5f, 2.25f, 1.0f}};
    for (const Step& s : steps)
    {
        EXPECT_FLOAT_EQ(pid.Update(s.input, s.dt), s.output) << s.input << " " << s.dt;
        EXPECT_FLOAT_EQ(pid.integral, s.integral);
    }
}

// With the rate given, the derivative term is the gain times that rate, or none while the input is
// beyond the error limit; the error kept and the integral are as a plain step leaves them.
TEST(AIDataHelpers, PidStepWithAMeasuredRate)
{
    PIDController pid;
    pid.Initialise(2, 0.5f, 1, 1, 1.5f);
    struct Step
    {
        float input, rate, dt, output, integral;
    };
    const Step steps[] = {{0.5f, 2, 0.5f, -3.0f, 0.25f},   {0.5f, -1, 0.5f, -0.125f, 0.5f},
                          {3, 4, 0.5f, -2.25f, 1.0f},      {-1, 3, 0.5f, -1.5f, 0.5f},
                          {-4, -2, 0.25f, 1.75f, 0.25f}};
    for (const Step& s : steps)
    {
        EXPECT_FLOAT_EQ(pid.UpdateWithRate(s.input, s.rate, s.dt), s.output) << s.input << " " << s.rate;
        EXPECT_FLOAT_EQ(pid.integral, s.integral);
        EXPECT_FLOAT_EQ(pid.previousError, std::clamp(s.input, -1.0f, 1.0f));
    }
    // A plain step after it takes its derivative from the error kept: -(2 x 0 + (0 + 1) / 0.5 + 0.5 x 0.25).
    EXPECT_FLOAT_EQ(pid.Update(0.0f, 0.5f), -2.125f);
}

TEST(AIDataHelpers, PidClearForgetsTheHistoryButKeepsTheGains)
{
    PIDController pid;
    pid.Initialise(0.2f, 0.3f, 0.05f, 10.0f, 4.0f);
    pid.Update(6.0f, 0.5f);
    pid.Update(12.0f, 0.5f); // the error held to 10
    EXPECT_FLOAT_EQ(pid.previousError, 10.0f);
    EXPECT_FLOAT_EQ(pid.integral, 4.0f); // 3 + 5, held to 4
    pid.Clear();
    EXPECT_EQ(pid.previousError, 0.0f);
    EXPECT_EQ(pid.integral, 0.0f);
    EXPECT_EQ(pid.proportionalGain, 0.2f);
    EXPECT_EQ(pid.integralGain, 0.3f);
    EXPECT_EQ(pid.derivativeGain, 0.05f);
    EXPECT_EQ(pid.errorLimit, 10.0f);
    EXPECT_EQ(pid.integralLimit, 4.0f);
    // After the clear a step acts as the first one after Initialise: no history at all.
    PIDController fresh;
    fresh.Initialise(0.2f, 0.3f, 0.05f, 10.0f, 4.0f);
    EXPECT_EQ(pid.Update(2.0f, 0.25f), fresh.Update(2.0f, 0.25f));
    EXPECT_FLOAT_EQ(pid.Update(2.0f, 0.25f), -(0.2f * 2.0f + 0.3f * 0.5f));
}

TEST_F(AIDataTest, LoadRefusesIndexesThatNameNothing)
{
    Build(Star());
    EXPECT_TRUE(LoadCheck());
    auto* data = static_cast<AIData*>(memory_);
    struct Case
    {
        const char* name;
        void (*spoil)(AIData&);
    };
    const Case cases[] = {
        {"link past the nodes", [](AIData& d) { d.nodes.Get()[0].links[2] = 4; }},
        {"negative link", [](AIData& d) { d.nodes.Get()[1].links[0] = -1; }},
        {"five links", [](AIData& d) { d.nodes.Get()[0].linkCount = 5; }},
        {"negative link count", [](AIData& d) { d.nodes.Get()[0].linkCount = -1; }},
        {"cell past the nodes", [](AIData& d) { d.cells.Get()[0].count = 5; }},
        {"negative cell start", [](AIData& d) { d.cells.Get()[0].first = -1; }},
        {"section past the records", [](AIData& d) { d.nodeInfo.Get()[1].segments[0] = 2; }},
        {"fewer infos than nodes", [](AIData& d) { d.nodeInfoCount = 3; }},
        {"nodes past the payload", [](AIData& d) { d.nodeCount = 5000; }},
        {"negative grid", [](AIData& d) { d.width = -1; }},
        {"nodes under the header", [](AIData& d) { d.nodes.SetRaw(d.nodes.Raw() - 40); }},
    };
    std::vector<uint8_t> good(arena_.GetUsedSize());
    std::memcpy(good.data(), memory_, good.size());
    for (const Case& c : cases)
    {
        std::memcpy(memory_, good.data(), good.size());
        c.spoil(*data);
        EXPECT_FALSE(LoadCheck()) << c.name;
    }
    // A node's unused link slots are not looked at; a node without a section keeps any index.
    std::memcpy(memory_, good.data(), good.size());
    data->nodes.Get()[1].links[3] = -7;
    data->nodeInfo.Get()[3].segments[0] = 99;
    EXPECT_TRUE(LoadCheck());
}

TEST(AIRoadShape, NodesWithoutALateralInterpolateOnTheStraightLine)
{
    AIRoadNode a{}, b{};
    AIData::InitNode(a, 2.0f, 1.0f, -3.0f, nullptr);
    const float lateral[4] = {0.6f, 0.8f, 5.0f, 1.0f};
    AIData::InitNode(b, 12.0f, 5.0f, 17.0f, lateral);
    EXPECT_EQ(b.lateralX, 0.6f);
    EXPECT_EQ(b.lateralZ, 0.8f);
    EXPECT_EQ(b.width, 5.0f);
    EXPECT_EQ(b.room, 1.0f);
    // a has none: straight, whatever b has.
    for (float t : {0.0f, 0.25f, 0.5f, 1.0f})
    {
        const KoMathVPU::Vector3 p = AIData::InterpolateNodes(a, b, t);
        EXPECT_FLOAT_EQ(p.x, 2.0f + 10.0f * t) << t;
        EXPECT_FLOAT_EQ(p.y, 1.0f + 4.0f * t) << t;
        EXPECT_FLOAT_EQ(p.z, -3.0f + 20.0f * t) << t;
    }
    // Below 1.1920929e-7 in both parts counts as none; above it in one part does not.
    a.lateralX = 1.0e-7f;
    a.lateralZ = -1.0e-7f;
    EXPECT_FLOAT_EQ(AIData::InterpolateNodes(a, b, 0.5f).x, 7.0f);
    a.lateralX = 1.0e-6f;
    EXPECT_NE(AIData::InterpolateNodes(a, b, 0.5f).x, 7.0f);
}

TEST(AIRoadShape, NodesWithLateralsFollowTheHermiteCurveWithTangentsTowardsEachOther)
{
    // b lies (30, 40) from a (distance 50). a's lateral (1, 0) runs the road along z;
    // b's lateral (0, -1) runs it along x. Whatever way the laterals point, the tangents turn
    // to the other node: a's is (0, 50), b's arrives along (50, 0).
    AIRoadNode a{}, b{};
    const float la[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    const float lb[4] = {0.0f, -1.0f, 0.0f, 0.0f};
    AIData::InitNode(a, 5.0f, 2.0f, -7.0f, la);
    AIData::InitNode(b, 35.0f, 6.0f, 33.0f, lb);
    auto expect = [](float t, float px, float pz)
    {
        const float h00 = 2 * t * t * t - 3 * t * t + 1, h10 = t * t * t - 2 * t * t + t;
        const float h01 = -2 * t * t * t + 3 * t * t, h11 = t * t * t - t * t;
        const float x = h00 * 5.0f + h10 * 0.0f + h01 * 35.0f + h11 * 50.0f;
        const float z = h00 * -7.0f + h10 * 50.0f + h01 * 33.0f + h11 * 0.0f;
        EXPECT_NEAR(px, x, 1e-4f) << t;
        EXPECT_NEAR(pz, z, 1e-4f) << t;
    };
    for (float t : {0.0f, 0.2f, 0.5f, 0.9f, 1.0f})
    {
        const KoMathVPU::Vector3 p = AIData::InterpolateNodes(a, b, t);
        expect(t, p.x, p.z);
        EXPECT_FLOAT_EQ(p.y, 2.0f + 4.0f * t) << "y runs straight";
    }
    // Laterals of any length and either sign give the same curve.
    a.lateralX = -3.0f;
    b.lateralZ = 0.25f;
    for (float t : {0.2f, 0.5f, 0.9f})
    {
        const KoMathVPU::Vector3 p = AIData::InterpolateNodes(a, b, t);
        expect(t, p.x, p.z);
    }
    // Half way the curve bulges off the chord towards +z first, then +x: left of the chord.
    const KoMathVPU::Vector3 mid = AIData::InterpolateNodes(a, b, 0.5f);
    EXPECT_NEAR(mid.x, 20.0f - 6.25f, 1e-4f);
    EXPECT_NEAR(mid.z, 13.0f + 6.25f, 1e-4f);
}

TEST_F(AIDataTest, TheBindChecksRefuseWhatTheLoaderLetsThrough)
{
    AIData& d = Build({{0, 0, 0, {1}, 0, 7}, {10, 0, 0, {0, 2}, 0, 8}, {20, 0, 0, {1}, 0, 9}});
    ASSERT_TRUE(LoadCheck());
    const char* fault = nullptr;
    EXPECT_TRUE(d.CheckSegments(&fault));
    struct Case
    {
        const char* name;
        void (*spoil)(AIData&);
    };
    const Case cases[] = {
        {"three segments on a node", [](AIData& a) { a.nodeInfo.Get()[0].segmentCount = 3; }},
        {"second segment past the table",
         [](AIData& a)
         {
             a.nodeInfo.Get()[1].segmentCount = 2;
             a.nodeInfo.Get()[1].segments[1] = 3;
         }},
        {"negative second segment",
         [](AIData& a)
         {
             a.nodeInfo.Get()[1].segmentCount = 2;
             a.nodeInfo.Get()[1].segments[1] = -1;
         }},
        {"five segment neighbours", [](AIData& a) { a.sections.Get()[0].neighbourCount = 5; }},
        {"negative segment neighbour count", [](AIData& a) { a.sections.Get()[0].neighbourCount = -1; }},
        {"segment neighbour past the table",
         [](AIData& a)
         {
             a.sections.Get()[2].neighbourCount = 2;
             a.sections.Get()[2].neighbours[1] = 3;
         }},
        {"segment node past the nodes", [](AIData& a) { a.sections.Get()[1].node = 3; }},
        {"node neighbour past the nodes", [](AIData& a) { a.nodes.Get()[2].links[0] = 3; }},
        {"cell past the nodes", [](AIData& a) { a.cells.Get()[0] = {2, 2}; }},
    };
    std::vector<uint8_t> good(arena_.GetUsedSize());
    std::memcpy(good.data(), memory_, good.size());
    for (const Case& c : cases)
    {
        std::memcpy(memory_, good.data(), good.size());
        c.spoil(d);
        fault = nullptr;
        EXPECT_FALSE(d.CheckSegments(&fault)) << c.name;
        EXPECT_NE(fault, nullptr) << c.name;
    }
    // The last valid ids and counts pass.
    std::memcpy(memory_, good.data(), good.size());
    d.nodeInfo.Get()[2].segmentCount = 2;
    d.nodeInfo.Get()[2].segments[1] = 2;
    d.sections.Get()[0].neighbourCount = 4;
    for (uint16_t& n : d.sections.Get()[0].neighbours)
        n = 2;
    d.sections.Get()[0].node = 2;
    EXPECT_TRUE(d.CheckSegments(nullptr));
}

TEST_F(AIDataTest, JunctionChoicesLoadAtMost48ValidChoices)
{
    AIData& d = Build({{0, 0, 0, {1}}, {10, 0, 0, {0, 2, 3}}, {20, 0, 0, {1}}, {10, 0, 10, {1}}});
    std::vector<RouteTable::Choice> choices = {{1, 2}, {1, 3}, {0, 0}, {4, 0}, {0x10001, 0}, {2, 1}, {3, 0}};
    AIJunctionChoices list;
    list.count = 99;
    list.Load(d, uint32_t(choices.size()), choices.data());
    ASSERT_EQ(list.count, 3u) << "slot 3 of a three-neighbour node, node 4, a wide id and slot 1 of a dead end drop";
    EXPECT_EQ(list.entries[0].node, 1u);
    EXPECT_EQ(list.entries[0].slot, 2u);
    EXPECT_EQ(list.entries[1].node, 0u);
    EXPECT_EQ(list.entries[2].node, 3u);
    choices.assign(60, RouteTable::Choice{1, 1});
    choices[47] = {2, 0};
    choices[48] = {3, 0};
    list.Load(d, uint32_t(choices.size()), choices.data());
    ASSERT_EQ(list.count, 48u);
    EXPECT_EQ(list.entries[47].node, 2u) << "the first 48 kept";
    list.Load(d, 5, nullptr);
    EXPECT_EQ(list.count, 0u);
}
} // namespace
