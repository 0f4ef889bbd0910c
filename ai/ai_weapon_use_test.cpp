/*
 * Checks which request bytes AIWeaponUse::Decide sets as two cars are placed at chosen distances
 * on a small road graph. The Arming fixture builds the graph, the controller's path and both
 * snapshots; a test then adjusts readiness, position, speed or flags and compares Requests(), a
 * mask with one bit per weapon type, with the expected bits. Most limits are tried from both
 * sides, so a changed constant or comparison shows up as a failing row.
 */
#include "ai/ai_weapon_use.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ai/ai_module.h"
#include "ai/ai_test_support.h"

namespace ai_weapon_test
{
using ai_test::Fixture;
using Node = ai_test::Graph::RoadNode;
using Road = ai_test::Graph::Road;

// Metres per second in one mile per hour: 90 mph is about 40.2 m/s and 84 mph about 37.6, either
// side of the 85 mph spike strip limit.
constexpr float kMph = 0.44704f;

// A road along +z (nodes 10 m apart) with a side road off node 2; the controller's path runs
// along it from node `first`. The target drives +z at z = 300; the own car stands `ahead` of it.
struct Arming : Fixture
{
    // Node 2 is the graph's one junction, linked to 1, 3 and 60. The default start at node 20
    // keeps it well away from the first path points, so the jammer's junction search finds nothing
    // unless a test asks for an earlier start.
    explicit Arming(int16_t first = 20)
    {
        Node nodes[62];
        Road roads[61];
        for (int32_t i = 0; i < 60; ++i)
        {
            nodes[i] = {0.0f, 0.0f, 10.0f * float(i), 0};
            if (i > 0)
                roads[i - 1] = {int16_t(i - 1), int16_t(i)};
        }
        nodes[60] = {10.0f, 0.0f, 20.0f, 0};
        nodes[61] = {20.0f, 0.0f, 20.0f, 0};
        roads[59] = {2, 60};
        roads[60] = {60, 61};
        data = graph.Roads(nodes, 62, roads, 61);
        ai->boundData = data;
        AIController& c = ai->controllers[0];
        c.Construct(0);
        c.competitor = 0;
        c.active = 1;
        use.owner = &c;
        steering.Initialise(&c);
        AIPath& p = c.path;
        // Points run from z = 10 * first up to z = 590, so with the default start the target at z
        // = 300 has path both behind and in front of it.
        for (int16_t i = first; i < 60; ++i)
            p.points[p.count++] = AIPathPoint{0.0f, 10.0f * float(i), 0.0f, 10.0f, i, 0.0f, 0};
        own = Car(0, 0.0f, 300.0f, 40.0f);
        target = Car(1, 0.0f, 300.0f, 40.0f);
    }
    static AICarSnapshot Car(int32_t competitor, float x, float z, float speed)
    {
        AICarSnapshot s = {};
        s.position = {x, 0.0f, z, 1.0f};
        s.forward = {0.0f, 0.0f, 1.0f, 0.0f};
        s.velocity = {0.0f, 0.0f, speed, 0.0f};
        // Heading straight along +z, which reduces AheadOfTarget to own z minus target z.
        s.flatHeading[1] = 1.0f;
        s.kind = s.competitor = competitor;
        return s;
    }
    // Moves only the own car. Anything placed relative to it must be placed afterwards.
    void Ahead(float a) { own.position.z = target.position.z + a; }
    void Ready(std::initializer_list<uint32_t> types)
    {
        // Adds to the mask; types made ready earlier stay ready.
        for (uint32_t t : types)
            own.weaponsReady |= uint64_t(1) << t;
    }
    // Another competitor's car, seen by the module.
    void Other(int32_t c, float x, float z, bool cop, float hz = 1.0f)
    {
        // Both the competitor entry and the snapshot are filled in, as SpikeStripTest first asks
        // the module whether the slot has a car and then reads its snapshot.
        world->competitors[c].active = true;
        world->competitors[c].car = c;
        AICarSnapshot& s = ai->snapshots[c];
        s = Car(c, x, z, 30.0f);
        s.flatHeading[1] = hz;
        s.flags = cop ? AICarSnapshot::kCop : 0;
    }
    // The request bytes set, as a bit mask by weapon type.
    uint32_t Requests()
    {
        // Starts from a zeroed block, so a byte found set was set by this one call to Decide.
        AIControls block = {};
        block.gas = gas;
        use.Decide(*ai, own, target, steering, block);
        uint32_t mask = 0;
        for (uint32_t k = 0; k < AIControls::kWeaponRequests; ++k)
        {
            EXPECT_LE(block.weaponRequests[k], 1u);
            if (block.weaponRequests[k] != 0)
                mask |= 1u << k;
        }
        return mask;
    }

    ai_test::Graph graph;
    AIData* data = nullptr;
    AIWeaponUse use = {};
    SteeringController steering = {};
    AICarSnapshot own, target;
    float gas = 1.0f;
};

uint32_t Bit(uint32_t type)
{
    return 1u << type;
}

TEST(AIWeaponUse, RacersEmpFromBehindAndSpikesFromAhead)
{
    struct Case
    {
        const char* what;
        float ahead, ownMph, targetMph;
        uint32_t expected;
    };
    // The rows bracket the limits: 149 and 151 m around the EMP's 150, 4 m inside its 5 m minimum,
    // 49 and 101 m around the spike strip's 50 to 100, and 84 mph under its 85 for either car.
    const Case cases[] = {
        {"50 m behind", -50.0f, 90.0f, 90.0f, Bit(6)},
        {"149 m behind", -149.0f, 90.0f, 90.0f, Bit(6)},
        {"151 m behind", -151.0f, 90.0f, 90.0f, Bit(8)}, // out of EMP range; the jammer from behind
        {"4 m behind", -4.0f, 90.0f, 90.0f, 0},
        {"70 m ahead", 70.0f, 90.0f, 90.0f, Bit(3)},
        {"70 m ahead, own car slow", 70.0f, 84.0f, 90.0f, 0},
        {"70 m ahead, target slow", 70.0f, 90.0f, 84.0f, 0},
        {"49 m ahead", 49.0f, 90.0f, 90.0f, 0},
        {"101 m ahead", 101.0f, 90.0f, 90.0f, 0},
    };
    for (const Case& k : cases)
    {
        Arming t;
        t.Ready({3, 6});
        t.Ahead(k.ahead);
        t.own.velocity.z = k.ownMph * kMph;
        t.target.velocity.z = k.targetMph * kMph;
        // The jammer is not made ready in this test, so its bit is taken out of the table's value:
        // the 151 m row expects no request at all.
        uint32_t expected = k.expected & ~Bit(8);
        EXPECT_EQ(t.Requests(), expected) << k.what;
    }
}

TEST(AIWeaponUse, CopsEmpSpikeRoadblockAndTheHelicopterWhileNoneIsOut)
{
    struct Case
    {
        const char* what;
        float ahead;
        uint32_t liveHelicopters;
        uint32_t expected;
    };
    // Being level asks for nothing: the road block needs the target strictly in front, the EMP
    // more than 5 m behind, the strip more than 50 m ahead, and two helicopters are already out.
    // The road block goes as soon as the cop is ahead, as at 70 m.
    const Case cases[] = {
        {"behind the target", -50.0f, 0, Bit(2) | Bit(9) | Bit(1)},
        {"a helicopter out", -50.0f, 1, Bit(2) | Bit(9)},
        {"ahead of it", 70.0f, 0, Bit(4) | Bit(1)},
        {"level with it", 0.0f, 2, 0},
    };
    for (const Case& k : cases)
    {
        Arming t;
        t.own.flags = AICarSnapshot::kCop;
        t.Ready({1, 2, 4, 9, 3, 5, 6, 8}); // the racers' ones are never asked for by a cop
        t.Ahead(k.ahead);
        t.own.velocity.z = t.target.velocity.z = 90.0f * kMph;
        t.world->liveWeapons[1] = k.liveHelicopters;
        EXPECT_EQ(t.Requests(), k.expected) << k.what;
    }
    // Nothing is asked for unless it is ready.
    Arming t;
    // Same place as the first row, but with no ready bit set.
    t.own.flags = AICarSnapshot::kCop;
    t.Ahead(-50.0f);
    EXPECT_EQ(t.Requests(), 0u);
}

TEST(AIWeaponUse, NothingAgainstATargetWithFlagBitNine)
{
    // The three distances give a racer the EMP and jammer, the spike strip, and the overdrive in
    // turn. The second check, with a different flag bit, shows that the empty result comes from
    // bit 9 and not from the setup.
    for (bool cop : {false, true})
        for (float ahead : {-50.0f, 70.0f, 10.0f})
        {
            Arming t;
            t.own.flags = (cop ? AICarSnapshot::kCop : 0) | AICarSnapshot::kCanBoost;
            t.own.nitrous = 0.5f; // so that a racer close ahead asks for the overdrive
            t.Ready({1, 2, 3, 4, 5, 6, 8, 9});
            t.Ahead(ahead);
            t.own.velocity.z = t.target.velocity.z = 90.0f * kMph;
            t.target.flags = 0x200;
            EXPECT_EQ(t.Requests(), 0u) << cop << " " << ahead;
            t.target.flags = 0x100;
            EXPECT_NE(t.Requests(), 0u) << "another flag: " << cop << " " << ahead;
        }
}

TEST(AIWeaponUse, TheEmpAndSpikeStripWantAStraightRoadFromTheTarget)
{
    struct Case
    {
        float bendDegrees;
        float ahead;
        uint32_t expected;
    };
    // The path bends at z = 400, 100 m past the target.
    const Case cases[] = {
        {25.0f, -50.0f, Bit(6)},
        {35.0f, -50.0f, 0},
        {8.0f, 70.0f, Bit(3)},
        {12.0f, 70.0f, 0},
    };
    for (const Case& k : cases)
    {
        Arming t;
        AIPath& p = t.ai->controllers[0].path;
        const double a = k.bendDegrees * 3.14159265358979 / 180.0;
        for (int32_t i = 0; i < p.count; ++i)
            if (p.points[i].z > 400.0f)
            {
                // Turns the rest of the path about the point (0, 400). `along` is taken before z
                // is overwritten; at 35 degrees the point at z = 500 moves to about x = 57.4, z =
                // 481.9.
                const float along = p.points[i].z - 400.0f;
                p.points[i].x = float(along * std::sin(a));
                p.points[i].z = 400.0f + float(along * std::cos(a));
            }
        t.Ready({3, 6});
        t.Ahead(k.ahead);
        t.own.velocity.z = t.target.velocity.z = 90.0f * kMph;
        EXPECT_EQ(t.Requests(), k.expected) << k.bendDegrees << " at " << k.ahead;
    }
}

TEST(AIWeaponUse, NoSpikeStripWithACarOfTheOwnSideCloseBehind)
{
    struct Case
    {
        const char* what;
        float x, behind; // the other car relative to the own car
        bool cop;
        float heading;
        bool drops;
    };
    // The third row is sqrt(25 + 324), about 18.7 m away, inside the 20 m limit although the car
    // is also to one side. A negative `behind` puts the car in front.
    const Case cases[] = {
        {"nobody", 500.0f, 0.0f, false, 1.0f, true},
        {"own side, 10 m behind", 0.0f, 10.0f, false, 1.0f, false},
        {"own side, 19 m behind and beside", 5.0f, 18.0f, false, 1.0f, false},
        {"own side, 21 m behind", 0.0f, 21.0f, false, 1.0f, true},
        {"own side, 10 m ahead", 0.0f, -10.0f, false, 1.0f, true},
        {"own side, 10 m behind facing away", 0.0f, 10.0f, false, -1.0f, true},
        {"other side, 10 m behind", 0.0f, 10.0f, true, 1.0f, true},
    };
    for (const Case& k : cases)
    {
        Arming t;
        t.Ready({3});
        t.Ahead(70.0f);
        t.own.velocity.z = t.target.velocity.z = 90.0f * kMph;
        // Placed from the own car's position, so this has to follow Ahead.
        t.Other(2, t.own.position.x + k.x, t.own.position.z - k.behind, k.cop, k.heading);
        EXPECT_EQ(t.Requests(), k.drops ? Bit(3) : 0u) << k.what;
    }
    // The target itself close behind does not count against it, nor does an inactive car.
    Arming t;
    t.Ready({3});
    t.Ahead(70.0f);
    t.own.velocity.z = t.target.velocity.z = 90.0f * kMph;
    t.Other(1, 0.0f, t.own.position.z - 5.0f, false);
    t.Other(3, 0.0f, t.own.position.z - 5.0f, false);
    // Other marks its competitor active, so this must come after the call.
    t.world->competitors[3].active = false;
    EXPECT_EQ(t.Requests(), Bit(3));
}

TEST(AIWeaponUse, OverdriveCloseAheadWhenTheNitrousWouldStart)
{
    struct Case
    {
        const char* what;
        float ahead, x, gas, level;
        uint32_t flags, nitrousMode;
        bool asks;
    };
    const uint32_t boost = AICarSnapshot::kCanBoost;
    // The third row is sqrt(400 + 501.76), about 30.03 m, just outside the 30 m limit while still
    // ahead.
    const Case cases[] = {
        {"10 m ahead", 10.0f, 0.0f, 1.0f, 0.5f, boost, 0, true},
        {"behind", -10.0f, 0.0f, 1.0f, 0.5f, boost, 0, false},
        {"30 m away", 20.0f, 22.4f, 1.0f, 0.5f, boost, 0, false},
        {"gas below 1", 10.0f, 0.0f, 0.9f, 0.5f, boost, 0, false},
        {"no boost to start", 10.0f, 0.0f, 1.0f, 0.5f, 0, 0, false},
        {"little nitrous", 10.0f, 0.0f, 1.0f, 0.2f, boost, 0, false},
        {"nitrous forbidden", 10.0f, 0.0f, 1.0f, 0.5f, boost, 2, false},
    };
    for (const Case& k : cases)
    {
        Arming t;
        t.Ready({5});
        t.Ahead(k.ahead);
        t.own.position.x = k.x;
        t.gas = k.gas;
        t.own.nitrous = k.level;
        t.own.flags = k.flags;
        t.ai->controllers[0].parameters.words[2] = k.nitrousMode;
        t.steering.nitrousOn = 1; // the decision is made as a fresh start
        EXPECT_EQ(t.Requests(), k.asks ? Bit(5) : 0u) << k.what;
        // Decide works on a copy of the steering, so the caller's flag must still be 1.
        EXPECT_EQ(t.steering.nitrousOn, 1u);
    }
}

TEST(AIWeaponUse, TheJammerFromBehindOrNearAJunction)
{
    struct Case
    {
        const char* what;
        int16_t firstPoint;
        float ahead, x;
        bool asks;
    };
    // The second row is -5, which is not below the limit, and about 30.4 m off, so only the
    // junction search could grant it. With a start at node 2 the junction is itself the first
    // point and is found through point 3's link back to it.
    const Case cases[] = {
        {"5 m or more behind", 20, -6.0f, 0.0f, true},
        {"exactly 5 m behind, no junction", 20, -5.0f, 30.0f, false},
        {"beside, a junction next to the path", 0, 0.0f, 25.0f, true},
        {"beside, the junction one of the first points", 2, 0.0f, 25.0f, true},
        {"beside, the junction past the first four points", -1, 0.0f, 25.0f, false},
        {"near, a junction", 0, 0.0f, 15.0f, false},
        {"ahead, no junction", 20, 30.0f, 0.0f, false},
    };
    for (const Case& k : cases)
    {
        Arming t(k.firstPoint < 0 ? 0 : k.firstPoint);
        if (k.firstPoint < 0)
        {
            // Points 3, 4, 5, 6 first: node 2 is linked from point 3 only through node 3.
            AIPath& p = t.ai->controllers[0].path;
            // Four removals take nodes 0 to 3 off the front, leaving 4 to 7 as the first four
            // points. Their links reach back no further than node 3, which has two neighbours.
            p.RemovePoint(0);
            p.RemovePoint(0);
            p.RemovePoint(0);
            p.RemovePoint(0);
        }
        t.Ready({8});
        t.Ahead(k.ahead);
        t.own.position.x = k.x;
        EXPECT_EQ(t.Requests(), k.asks ? Bit(8) : 0u) << k.what;
    }
}

TEST(AIWeaponUse, SeveralRequestsInOneFrame)
{
    Arming t;
    t.Ready({3, 5, 6, 8});
    t.Ahead(-50.0f);
    t.own.velocity.z = t.target.velocity.z = 90.0f * kMph;
    // At 50 m behind, the spike strip and overdrive fail because they need the own car ahead,
    // while the two others are asked for together.
    EXPECT_EQ(t.Requests(), Bit(6) | Bit(8));
}
} // namespace ai_weapon_test
