#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "ai/ai_module.h"
#include "ai/ai_test_support.h"

namespace ai_race_test
{
using ai_test::Fixture;
using Node = ai_test::Graph::RoadNode;
using Road = ai_test::Graph::Road;

// Roads for the race: a straight of `straight` nodes along +z 10 m apart at x = 0; with a branch,
// 20 more nodes from the junction at node 5 (z = 50) towards +x; and one node on its own.
struct Racing : Fixture
{
    static constexpr int16_t kJunction = 5;
    static constexpr int16_t kBranchFirst = 20;

    explicit Racing(bool branch, int32_t straight = 20)
    {
        std::vector<Node> nodes;
        std::vector<Road> roads;
        for (int32_t i = 0; i < straight; ++i)
        {
            nodes.push_back({0.0f, 0.0f, 10.0f * float(i), 0});
            if (i > 0)
                roads.push_back({int16_t(i - 1), int16_t(i)});
        }
        branchFirst = int16_t(nodes.size());
        if (branch)
            for (int32_t k = 0; k < 20; ++k)
            {
                nodes.push_back({10.0f * float(k + 1), 0.0f, 50.0f, 0});
                roads.push_back(
                    {k == 0 ? kJunction : int16_t(branchFirst + k - 1), int16_t(branchFirst + k)});
            }
        lonely = int16_t(nodes.size());
        nodes.push_back({3000.0f, 0.0f, 3000.0f, 0});
        data = graph.Roads(nodes.data(), uint32_t(nodes.size()), roads.data(), uint32_t(roads.size()));
        ai->boundData = data;
        PlaceCar(0, 0, 0.0f, 5.0f).view.velocity = {0.0f, 0.0f, 20.0f, 0.0f};
        AIDriverRecord& r = ai->planner.records[0];
        r.active = 1;
        r.competitor = 0;
        world->competitors[0].nitrous = 50.0f;
        world->competitors[0].canBoost = true;
        EXPECT_EQ(ai->AssignController(0, kAIRace, DefaultAIDriveRequest()), 0);
        EXPECT_EQ(controller().routeRecord, 0);
    }
    // A found route from node 0 to `goal` through the given road nodes, with the target.
    void Route(int16_t goal, std::initializer_list<uint16_t> through, float tx, float tz)
    {
        AIDriverRecord& r = ai->planner.records[0];
        r.route.result = RoutePath::kFound;
        r.route.currentNode = 0;
        r.route.goalNode = goal;
        r.route.count = 0;
        for (uint16_t s : through)
            r.route.segments[r.route.count++] = s;
        r.hasTarget = 1;
        r.target[0] = tx;
        r.target[1] = 0.0f;
        r.target[2] = tz;
    }
    AIController& controller() { return ai->controllers[0]; }
    AIRaceBehaviour& race() { return controller().race; }
    void Frame(float dt = 0.1f) { ai->UpdateControllers(dt); }
    bool PathHas(int16_t node) const
    {
        const AIPath& p = ai->controllers[0].path;
        for (int32_t i = 0; i < p.count; ++i)
            if (p.points[i].node == node)
                return true;
        return false;
    }

    ai_test::Graph graph;
    AIData* data = nullptr;
    int16_t branchFirst = 0;
    int16_t lonely = 0;
};

TEST(AIRaceBehaviour, ThePathFollowsTheRouteUntilItsEndIsNear)
{
    // The route turns off at the junction; the target lies far beyond what the path reaches.
    Racing t(true);
    t.Route(39, {4, 20}, 5000.0f, 50.0f);
    t.Frame();
    AIController& c = t.controller();
    EXPECT_EQ(c.current, &c.race);
    EXPECT_EQ(c.controlsWritten, 1u);
    EXPECT_TRUE(t.PathHas(Racing::kBranchFirst));
    EXPECT_TRUE(t.PathHas(39));
    EXPECT_FALSE(t.PathHas(10));
    EXPECT_EQ(t.race().routeEnd, 0u);
    EXPECT_FLOAT_EQ(t.race().raceTime, 0.1f);

    // With the target at the route's end the path comes within 50 m of it: the flag is set and
    // stays set from then on.
    Racing near(true);
    near.Route(39, {4, 20}, 200.0f, 50.0f);
    near.Frame();
    EXPECT_EQ(near.race().routeEnd, 1u);
    for (int32_t i = 0; i < 5; ++i)
        near.Frame();
    EXPECT_EQ(near.race().routeEnd, 1u);

    // Once the route's end is near, a refill runs straight along the road.
    Racing ended(true);
    ended.Route(39, {4, 20}, 5000.0f, 50.0f);
    ended.race().routeEnd = 1;
    ended.Frame();
    EXPECT_TRUE(ended.PathHas(10));
    EXPECT_FALSE(ended.PathHas(Racing::kBranchFirst));
    // And so does one without a target.
    Racing aimless(true);
    aimless.Frame();
    EXPECT_TRUE(aimless.PathHas(10));
    EXPECT_EQ(aimless.race().routeEnd, 0u);
}

TEST(AIRaceBehaviour, AShortRoutePathIsExtendedAndAFullOneLeftAlone)
{
    // The route ends at node 8 of a long straight: 9 points, extended along the road.
    Racing t(false, 80);
    t.Route(8, {}, 5000.0f, 0.0f);
    t.Frame();
    EXPECT_GE(t.controller().path.count, 32);
    EXPECT_TRUE(t.PathHas(40));
    // A path that needs no refill is kept as it is.
    AIPath& p = t.controller().path;
    p.points[20].x = 0.5f;
    p.points[0].offset = 1;
    t.Frame();
    EXPECT_TRUE(p.points[19].x == 0.5f || p.points[20].x == 0.5f) << "no refill";
    EXPECT_GE(p.count, 39);
}

TEST(AIRaceBehaviour, WithoutTwoPathPointsItStillWritesZeroControls)
{
    Racing t(false);
    t.Route(t.lonely, {}, 3000.0f, 3000.0f);
    t.world->cars[0].view.position = {2000.0f, 0.0f, 2000.0f, 1.0f};
    // Far from every road node but the lonely one, which no road reaches.
    t.Frame();
    AIController& c = t.controller();
    EXPECT_LT(c.path.count, 2);
    EXPECT_EQ(c.current, &c.race);
    EXPECT_EQ(c.controlsWritten, 1u);
    const AIControls zero = {};
    EXPECT_EQ(std::memcmp(&c.controls, &zero, sizeof zero), 0);
}

TEST(AIRaceBehaviour, PushedOffThePathItIsRebuiltAndStuckItRecovers)
{
    struct Case
    {
        const char* what;
        float towards, across; // the contact point: car + towards x (p0 - car) + across x its normal
        bool inContact;
        float speed;
        bool rebuilt, recovers;
    };
    const Case cases[] = {
        {"contact towards the path", 0.5f, 0.0f, false, 20.0f, false, false},
        {"contact beside", 0.0f, 3.0f, false, 20.0f, false, false},
        {"contact on the far side", -0.5f, 0.0f, false, 20.0f, true, false},
        {"far side and beside", -0.2f, -3.0f, false, 20.0f, true, false},
        {"in contact, moving", 0.5f, 0.0f, true, 5.0f, false, false},
        {"in contact below 10 mph", 0.5f, 0.0f, true, 4.4f, true, true},
        {"stopped without contact", 0.5f, 0.0f, false, 0.0f, false, false},
    };
    for (const Case& k : cases)
    {
        Racing t(false, 80);
        t.world->competitors[0].canBoost = false;
        t.Route(70, {}, 5000.0f, 0.0f);
        t.Frame();
        AIController& c = t.controller();
        ASSERT_GE(c.path.count, 2) << k.what;
        c.path.points[10].x = 0.75f; // a mark a rebuild takes away
        ai_test::FakeCar& car = t.world->cars[0];
        const KoMathVPU::Vector4 at = car.view.position;
        const float px = c.path.points[0].x - at.x, pz = c.path.points[0].z - at.z;
        const float l = std::sqrt(px * px + pz * pz);
        ASSERT_GT(l, 0.0f);
        auto point = [&](float towards, float across)
        {
            return KoMathVPU::Vector4{at.x + towards * px - across * pz / l, 0.0f,
                                      at.z + towards * pz + across * px / l, 1.0f};
        };
        car.contacts[0] = point(0.9f, 1.0f); // towards the path, whatever the others
        car.contacts[1] = point(k.towards, k.across);
        car.contactCount = 2;
        car.vehicle.inContactSet = k.inContact ? 1 : 0;
        car.view.velocity = {0.0f, 0.0f, k.speed, 0.0f};
        t.Frame();
        const bool marked = c.path.points[9].x == 0.75f || c.path.points[10].x == 0.75f;
        EXPECT_EQ(!marked, k.rebuilt) << k.what;
        EXPECT_EQ(c.current == &c.recover, k.recovers) << k.what;
        if (k.recovers)
        {
            EXPECT_EQ(c.previous, &c.race) << k.what;
            EXPECT_EQ(c.controlsWritten, 0u) << "no controls in the switching frame";
            EXPECT_GE(c.path.count, 2) << "rebuilt before recovering";
        }
        else
            EXPECT_EQ(c.controlsWritten, 1u) << k.what;
    }
}

// A racer without a target (no route found) keeps to the road ahead of it: pushed off, its path
// is rebuilt as the road ahead from where the car stands, not left empty, and it goes on steering
// and driving in that frame: 2 m to the side of the road's line, the lateral gain of 0.2 steers it
// back by 0.4, at full gas.
TEST(AIRaceBehaviour, PushedOffWithoutARouteItKeepsTheRoadAheadAndItsControls)
{
    Racing t(false, 80);
    t.world->competitors[0].canBoost = false;
    ai_test::FakeCar& car = t.world->cars[0];
    car.view.position = {2.0f, 0.0f, 37.0f, 1.0f};
    t.Frame();
    AIController& c = t.controller();
    ASSERT_EQ(t.ai->planner.records[0].route.result, RoutePath::kNotPlanned);
    ASSERT_GE(c.path.count, 2);
    // A hit from behind: the contact on the far side of the car from the path's first point.
    car.contacts[0] = {2.0f, 0.0f, 35.5f, 1.0f};
    car.contactCount = 1;
    t.Frame();
    ASSERT_GE(c.path.count, 2) << "the rebuild left no path";
    for (int32_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(c.path.points[i].x, 0.0f) << i;
        EXPECT_GT(c.path.points[i].z, 30.0f) << i << ": the road from where the car stands";
    }
    EXPECT_EQ(c.controlsWritten, 1u);
    EXPECT_NEAR(c.controls.steering, 0.4f, 1e-3f);
    EXPECT_EQ(c.controls.gas, 1.0f);
    EXPECT_EQ(c.controls.brake, 0.0f);
}

TEST(AIRaceBehaviour, WithoutABodyItHandsOverToTheUnsimulatedDrive)
{
    Racing t(false);
    t.world->cars[0].hasVehicle = false;
    t.Frame();
    AIController& c = t.controller();
    EXPECT_EQ(c.current, &c.unsimulatedDrive);
    EXPECT_EQ(c.previous, &c.race);
    EXPECT_EQ(c.requested, 0u);
    EXPECT_EQ(t.race().raceTime, 0.0f);
}

TEST(AIRaceBehaviour, TheShortcutChanceCountsOnceTheRunTimePassesWord20)
{
    Fixture f;
    AIController& c = f.ai->controllers[0];
    struct Case
    {
        float chance, after, runTime, expected;
    };
    const Case cases[] = {
        {40.0f, FLT_MAX, 1e30f, 0.0f}, {40.0f, 0.0f, 0.0f, 0.0f},    {40.0f, 0.0f, 0.01f, 40.0f},
        {40.0f, 10.0f, 10.0f, 0.0f},   {40.0f, 10.0f, 10.5f, 40.0f}, {100.0f, 5.0f, 6.0f, 100.0f},
    };
    for (const Case& k : cases)
    {
        c.parameters.limits[4] = k.chance; // word 9
        c.parameters.limits[15] = k.after; // word 20
        EXPECT_EQ(AIRoutePath::ShortcutChance(c, k.runTime), k.expected) << k.after << " " << k.runTime;
    }
}

TEST(AIRaceBehaviour, GridOrderHoldsTheNitrousBackForThirtySeconds)
{
    EXPECT_FLOAT_EQ(AIRaceBehaviour::RestraintFactor(0, 1), 0.5f);
    EXPECT_FLOAT_EQ(AIRaceBehaviour::RestraintFactor(0, 8), 0.5f);
    EXPECT_FLOAT_EQ(AIRaceBehaviour::RestraintFactor(7, 8), 0.1f);
    EXPECT_FLOAT_EQ(AIRaceBehaviour::RestraintFactor(3, 8), 0.5f - 0.4f * 3.0f / 7.0f);
    EXPECT_FLOAT_EQ(AIRaceBehaviour::RestraintFactor(1, 2), 0.1f);

    // One controller: half its request until 30 s have passed.
    {
        Racing t(false, 80);
        t.Route(70, {}, 5000.0f, 0.0f);
        t.Frame();
        EXPECT_FLOAT_EQ(t.controller().controls.nitrous, 0.5f);
        t.race().raceTime = 29.8f;
        t.Frame(0.1f);
        EXPECT_FLOAT_EQ(t.controller().controls.nitrous, 0.5f);
        t.Frame(0.1f);
        EXPECT_FLOAT_EQ(t.race().raceTime, 30.0f);
        EXPECT_FLOAT_EQ(t.controller().controls.nitrous, 1.0f) << "at 30 s the hold is over";
    }
    // Eight: each slot by its place, slot 7 a tenth.
    Racing t(false, 80);
    t.Route(70, {}, 5000.0f, 0.0f);
    for (int32_t i = 1; i < 8; ++i)
    {
        t.PlaceCar(i, i, 200.0f * float(i), 5.0f).view.velocity = {0.0f, 0.0f, 20.0f, 0.0f};
        t.world->competitors[i].nitrous = 50.0f;
        t.world->competitors[i].canBoost = true;
        EXPECT_EQ(t.ai->AssignController(i, kAIRace, DefaultAIDriveRequest()), i);
    }
    t.Frame();
    for (int32_t i = 0; i < 8; ++i)
    {
        const AIController& c = t.ai->controllers[i];
        EXPECT_EQ(c.current, &c.race) << i;
        EXPECT_FLOAT_EQ(c.controls.nitrous, 0.5f - 0.4f * float(i) / 7.0f) << i;
    }
}

// The blocking move on a straight with the AI car at z = 100 and the player behind it.
struct Blocking : Racing
{
    Blocking() : Racing(false, 60)
    {
        AIPath& p = controller().path;
        for (int32_t i = 0; i < 40; ++i)
            p.points[i] = AIPathPoint{0.0f, 100.0f + 10.0f * float(i), 0.0f, 10.0f, int16_t(10 + i), 0.0f, 0};
        p.count = 40;
        own = *ai->GetSnapshot(0);
        own.position = {0.0f, 0.0f, 100.0f, 1.0f};
        own.velocity = {0.0f, 0.0f, 20.0f, 0.0f};
        own.forward = {0.0f, 0.0f, 1.0f, 0.0f};
        own.flatHeading[0] = 0.0f;
        own.flatHeading[1] = 1.0f;
        player = own;
        player.position = {-2.0f, 0.0f, 80.0f, 1.0f};
        player.velocity = {0.0f, 0.0f, 30.0f, 0.0f};
        race().raceTime = 31.0f;
        race().blockTimer = 6.0f;
    }
    bool Block(const AICarSnapshot* who = nullptr)
    {
        return race().BlockingMove(*data, own, who != nullptr ? who : &player, 0.1f);
    }
    AICarSnapshot own, player;
};

TEST(AIRaceBehaviour, BlockingMovesTheLineInFrontOfAFasterPlayerBehind)
{
    Blocking t;
    AIPath& p = t.controller().path;
    p.points[3].offset = 1; // a point the driving line moved stays where it is
    EXPECT_TRUE(t.Block());
    EXPECT_EQ(t.race().blockTimer, 0.0f);
    // The player's offset, 2 m to the left, from the start up to 100 m, then fading over 100 m.
    EXPECT_FLOAT_EQ(p.points[0].x, -2.0f);
    EXPECT_FLOAT_EQ(p.points[10].x, -2.0f);
    EXPECT_FLOAT_EQ(p.points[15].x, -1.0f);
    EXPECT_EQ(p.points[20].x, 0.0f);
    EXPECT_EQ(p.points[3].x, 0.0f);
    // Within 5 s of a move there is no other.
    p.points[0].x = 0.0f;
    EXPECT_FALSE(t.Block());
    EXPECT_FLOAT_EQ(t.race().blockTimer, 0.1f);
    EXPECT_EQ(p.points[0].x, 0.0f);

    // The offset is held to three quarters of the node's width value.
    Blocking wide;
    for (uint32_t i = 0; i < wide.data->nodeCount; ++i)
        wide.data->nodes.Get()[i].width = 4.0f;
    wide.player.position.x = -6.0f;
    EXPECT_TRUE(wide.Block());
    EXPECT_FLOAT_EQ(wide.controller().path.points[0].x, -3.0f);
    Blocking right;
    right.player.position.x = 9.0f;
    EXPECT_TRUE(right.Block());
    EXPECT_FLOAT_EQ(right.controller().path.points[0].x, 4.0f) << "and to the node's room";
}

TEST(AIRaceBehaviour, NoBlockingMoveUnlessEveryConditionHolds)
{
    struct Case
    {
        const char* what;
        void (*set)(Blocking&);
        bool moves;
    };
    const Case cases[] = {
        {"all hold", [](Blocking&) {}, true},
        {"in the first 30 s", [](Blocking& b) { b.race().raceTime = 30.0f; }, false},
        {"just after 30 s", [](Blocking& b) { b.race().raceTime = 30.01f; }, true},
        {"within 5 s of the last", [](Blocking& b) { b.race().blockTimer = 4.9f; }, false},
        {"just over 5 s", [](Blocking& b) { b.race().blockTimer = 4.95f; }, true},
        {"player not faster", [](Blocking& b) { b.player.velocity.z = 20.0f; }, false},
        {"player faster sideways",
         [](Blocking& b) {
             b.player.velocity = {25.0f, 0.0f, 0.0f, 0.0f};
         },
         true},
        {"less than 5 m ahead", [](Blocking& b) { b.player.position.z = 96.0f; }, false},
        {"5 m ahead", [](Blocking& b) { b.player.position.z = 95.0f; }, false},
        {"6 m ahead", [](Blocking& b) { b.player.position.z = 94.0f; }, true},
        {"player ahead", [](Blocking& b) { b.player.position.z = 120.0f; }, false},
        {"50 m ahead", [](Blocking& b) { b.player.position.z = 50.0f; }, false},
        {"49 m ahead",
         [](Blocking& b) {
             b.player.position = {-2.0f, 0.0f, 51.0f, 1.0f};
         },
         true},
        {"50 m apart",
         [](Blocking& b) {
             b.player.position = {-30.0f, 0.0f, 60.0f, 1.0f};
         },
         false},
        {"player heading away",
         [](Blocking& b)
         {
             b.player.flatHeading[1] = -1.0f;
             b.player.forward.z = -1.0f;
         },
         false},
        {"a bend ahead",
         [](Blocking& b)
         {
             AIPath& p = b.controller().path;
             for (int32_t i = 10; i < 40; ++i)
             {
                 p.points[i].x = 10.0f * float(i - 9) * 0.7071f;
                 p.points[i].z = 190.0f + 10.0f * float(i - 9) * 0.7071f;
             }
         },
         false},
        {"one path point", [](Blocking& b) { b.controller().path.count = 1; }, false},
    };
    for (const Case& c : cases)
    {
        Blocking b;
        c.set(b);
        const float timer = b.race().blockTimer;
        EXPECT_EQ(b.Block(), c.moves) << c.what;
        EXPECT_FLOAT_EQ(b.race().blockTimer, c.moves ? 0.0f : timer + 0.1f) << c.what;
    }
    Blocking alone;
    EXPECT_FALSE(alone.race().BlockingMove(*alone.data, alone.own, nullptr, 0.1f)) << "no local player";
}

TEST(AIRaceBehaviour, ThroughTheFrameTheLocalPlayerIsTheOneBlocked)
{
    Racing t(false, 80);
    t.world->competitors[0].canBoost = false;
    t.Route(70, {}, 5000.0f, 0.0f);
    t.Frame();
    t.PlaceCar(1, 1, -2.0f, -15.0f).view.velocity = {0.0f, 0.0f, 30.0f, 0.0f};
    t.world->local = 1;
    t.race().raceTime = 40.0f;
    t.race().blockTimer = 10.0f;
    t.Frame();
    EXPECT_EQ(t.race().blockTimer, 0.0f);
    EXPECT_LT(t.controller().path.points[1].x, -1.0f);
}
} // namespace ai_race_test
