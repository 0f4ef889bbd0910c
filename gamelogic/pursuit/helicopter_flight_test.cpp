#include <gtest/gtest.h>

#include <cmath>

#include "ai/ai_test_support.h"
#include "ai/road_path_planners.h"
#include "core/math/scalar.h"
#include "gamelogic/pursuit/helicopter_test_world.h"
#include "gamelogic/pursuit/helicopter_weapon.h"

namespace helicopter_flight_test
{
using helicopter_test::Heli;
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

class HelicopterFlightTest : public helicopter_test::HelicopterWorldTest
{
protected:
    void SetUp() override
    {
        HelicopterWorldTest::SetUp();
        Cop(0, kCompetitorLocalPlayer, 0);
        Racer(1);
        PlaceCar(0, -500.0f, 0.0f, -500.0f);
        PlaceCar(1, 0.0f, 0.0f, 300.0f);
    }
    // A helicopter at (0, y, 0) facing +z whose body moves at the speed along +z.
    std::unique_ptr<HelicopterWeapon> Flying(float y, float speed)
    {
        auto h = Deploy();
        Place(*h, 0.0f, y, 0.0f);
        h->VehicleId = 1;
        Heli().hasBody = true;
        Heli().bodyMatrix = h->Transform;
        Heli().bodyVelocity = {0.0f, 0.0f, speed, 0.0f};
        return h;
    }
};

TEST(HelicopterFlightMaths, InverseLerpClampedAndThePlanarAngle)
{
    using ko::math::InverseLerpClamped;
    const struct
    {
        float x, a, b, out;
    } kLerps[] = {{5.0f, 0.0f, 10.0f, 0.5f}, {-1.0f, 0.0f, 10.0f, 0.0f}, {11.0f, 0.0f, 10.0f, 1.0f},
                  {2.0f, 10.0f, 0.0f, 0.8f}, {3.0f, 3.0f, 3.0f, 0.0f},   {3.5f, 3.0f, 3.0f, 1.0f},
                  {2.5f, 3.0f, 3.0f, 0.0f}};
    for (const auto& c : kLerps)
        EXPECT_FLOAT_EQ(InverseLerpClamped(c.x, c.a, c.b), c.out) << c.x << " " << c.a << " " << c.b;

    const struct
    {
        Vector4 a, b;
        float out;
    } kAngles[] = {
        {{1.0f, 0.0f, 0.0f, 0.0f}, {-1.0f, 0.0f, -0.0001f, 0.0f}, -3.1414926f},
        {{1.0f, 0.0f, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0001f, 0.0f}, 3.1414926f},
        {{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 5.0f, 1.0f, 0.0f}, 1.5707964f},
        // Wrapped: -3/4 pi to +3/4 pi is -pi/2 the short way.
        {{-1.0f, 0.0f, -1.0f, 0.0f}, {-1.0f, 0.0f, 1.0f, 0.0f}, -1.5707964f},
        {{-1.0f, 0.0f, 1.0f, 0.0f}, {-1.0f, 0.0f, -1.0f, 0.0f}, 1.5707964f},
    };
    for (const auto& c : kAngles)
    {
        Vector4 out;
        HelicopterFlight::PlanarAngleDifference(out, c.a, c.b);
        EXPECT_NEAR(out.x, c.out, 2e-6f);
        EXPECT_EQ(out.y, out.x);
        EXPECT_EQ(out.z, out.x);
        EXPECT_EQ(out.w, out.x);
    }
}

TEST_F(HelicopterFlightTest, TheControlsTable)
{
    // The helicopter at (0, 40, 0) facing +z; its right axis is +x. The road is 0 high and the
    // clearance sets the height it wants.
    const struct
    {
        const char* what;
        Vector4 steer;
        float speed, carSpeed, clearance;
        float forward, turn, climb;
    } kCases[] = {
        {"ahead", {0.0f, 40.0f, 10.0f, 1.0f}, 0.0f, 0.0f, 40.0f, 0.3f, 0.0f, 0.0f},
        {"far ahead", {0.0f, 40.0f, 50.0f, 1.0f}, 0.0f, 0.0f, 40.0f, 1.0f, 0.0f, 0.0f},
        {"behind backs up, no turn", {3.0f, 40.0f, -10.0f, 1.0f}, 0.0f, 0.0f, 40.0f, -0.3f, 0.0f, 0.0f},
        {"abeam: not ahead, no turn", {5.0f, 40.0f, 0.0f, 1.0f}, 0.0f, 0.0f, 40.0f, 0.0f, 0.0f, 0.0f},
        {"ahead right", {5.0f, 40.0f, 10.0f, 1.0f}, 0.0f, 0.0f, 40.0f, 0.3f, 0.5f, 0.0f},
        {"hard right", {30.0f, 40.0f, 10.0f, 1.0f}, 0.0f, 0.0f, 40.0f, 0.3f, 1.0f, 0.0f},
        {"left", {-2.0f, 40.0f, 10.0f, 1.0f}, 0.0f, 0.0f, 40.0f, 0.3f, -0.2f, 0.0f},
        // Over the limit of 70 mph (the car stands): half over L + 10 is 0.75, at L + 10 0.5.
        {"at the limit", {0.0f, 40.0f, 50.0f, 1.0f}, 31.2928f, 0.0f, 40.0f, 1.0f, 0.0f, 0.0f},
        {"5 over", {0.0f, 40.0f, 50.0f, 1.0f}, 36.2928f, 0.0f, 40.0f, 0.75f, 0.0f, 0.0f},
        {"10 over", {0.0f, 40.0f, 50.0f, 1.0f}, 41.2928f, 0.0f, 40.0f, 0.5f, 0.0f, 0.0f},
        {"a fast car raises it", {0.0f, 40.0f, 50.0f, 1.0f}, 41.2928f, 20.0f, 40.0f, 1.0f, 0.0f, 0.0f},
        {"300 mph at most", {0.0f, 40.0f, 50.0f, 1.0f}, 139.112f, 200.0f, 40.0f, 0.75f, 0.0f, 0.0f},
        // Turning more than 45 degrees above 100 mph: 0.75 at 100 mph + 2.5, on top of the limit.
        {"sharp turn slow", {-10.0f, 40.0f, -5.0f, 1.0f}, 0.0f, 0.0f, 40.0f, -0.15f, 0.0f, 0.0f},
        {"sharp turn fast", {-10.0f, 40.0f, -5.0f, 1.0f}, 47.204f, 200.0f, 40.0f, -0.1125f, 0.0f, 0.0f},
        {"44 degrees", {9.6568542f, 40.0f, 10.0f, 1.0f}, 60.0f, 200.0f, 40.0f, 0.3f, 0.96568542f, 0.0f},
        // Climb: the dead band, 0.2 up and 0.05 down.
        {"in the dead band", {0.0f, 40.0f, 10.0f, 1.0f}, 0.0f, 0.0f, 40.24f, 0.3f, 0.0f, 0.0f},
        {"climb", {0.0f, 40.0f, 10.0f, 1.0f}, 0.0f, 0.0f, 41.0f, 0.3f, 0.0f, 0.2f},
        {"climb hard", {0.0f, 40.0f, 10.0f, 1.0f}, 0.0f, 0.0f, 60.0f, 0.3f, 0.0f, 1.0f},
        {"sink", {0.0f, 40.0f, 10.0f, 1.0f}, 0.0f, 0.0f, 38.0f, 0.3f, 0.0f, -0.1f},
        {"sink hard", {0.0f, 40.0f, 10.0f, 1.0f}, 0.0f, 0.0f, 4.5f, 0.3f, 0.0f, -1.0f},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.what);
        PlaceCar(1, 0.0f, 0.0f, 300.0f, 0.0f, Vector4{0.0f, 0.0f, c.carSpeed, 0.0f});
        // The body moves sideways so the probes ahead stay over the same road.
        auto h = Flying(40.0f, 0.0f);
        Heli().bodyVelocity = {c.speed, 0.0f, 0.0f, 0.0f};
        h->SteerPoint = c.steer;
        h->Clearance = KoMathVPU::Vector4Splat(c.clearance);
        h->ComputeControls(1.0f / 60.0f);
        EXPECT_NEAR(h->BodyLink.Controls[0], c.forward, 2e-6f);
        EXPECT_NEAR(h->BodyLink.Controls[1], c.turn, 2e-6f);
        EXPECT_NEAR(h->BodyLink.Controls[2], c.climb, 2e-6f);
    }
}

TEST_F(HelicopterFlightTest, TheControlsOfANoseDownHelicopterUseItsFlatAxes)
{
    // Nose down by 15 degrees: forward (0, -0.2588190, 0.9659258) flattens to +z.
    auto h = Flying(40.0f, 0.0f);
    h->Transform.rows[1] = {0.0f, 0.9659258f, 0.2588190f, 0.0f};
    h->Transform.rows[2] = {0.0f, -0.2588190f, 0.9659258f, 0.0f};
    Heli().bodyMatrix = h->Transform;
    h->SteerPoint = Vector4{4.0f, 40.0f, 10.0f, 1.0f};
    h->Clearance = KoMathVPU::Vector4Splat(40.0f);
    h->ComputeControls(kFrame);
    EXPECT_NEAR(h->BodyLink.Controls[0], 0.3f, 2e-6f);
    EXPECT_NEAR(h->BodyLink.Controls[1], 0.4f, 2e-6f);
}

TEST_F(HelicopterFlightTest, WithoutARoadTheSteerPointIsTheFlyToPoint)
{
    auto h = Deploy();
    Place(*h, 0.0f, 40.0f, 0.0f);
    h->SetState(EHelicopterState::Chase);
    h->FlyToPoint = Vector4{0.0f, 30.0f, 400.0f, 1.0f};
    h->UpdateSteerPoint();
    EXPECT_EQ(h->SteerPoint.z, 400.0f);
    EXPECT_EQ(h->SteerPoint.y, 30.0f);
}

TEST_F(HelicopterFlightTest, SidewaysByThePidUnlessOverThePointWithAFacing)
{
    // Beyond 5 from the point: the PID on the error along the right axis, negated, its rate the
    // body's slide across its nose.
    auto h = Flying(40.0f, 0.0f);
    Heli().bodyVelocity = {0.2f, -3.0f, 12.0f, 0.0f};
    h->SteerPoint = Vector4{0.1f, 40.0f, 10.0f, 1.0f};
    h->Facing = Vector4{1.0f, 0.0f, 0.0f, 0.0f};
    h->ComputeControls(1.0f);
    // e = -0.1, sliding right at 0.2: -(0.2 x -0.1 + 0.5 x 0.2) = -0.08.
    EXPECT_NEAR(h->BodyLink.Controls[3], -0.08f, 1e-6f);
    EXPECT_FLOAT_EQ(h->SidewaysPid.previousError, -0.1f);
    // The error is held to 20.
    h->SteerPoint = Vector4{-30.0f, 40.0f, 10.0f, 1.0f};
    h->ComputeControls(1.0f);
    EXPECT_EQ(h->BodyLink.Controls[3], -1.0f);
    EXPECT_FLOAT_EQ(h->SidewaysPid.previousError, 20.0f);

    // Within 5 and a facing: 2 x dot(facing, right); the PID is left alone.
    auto g = Flying(40.0f, 0.0f);
    g->SteerPoint = Vector4{3.0f, 10.0f, 3.9f, 1.0f};
    g->Facing = Vector4{0.3f, 0.0f, 0.9539392f, 0.0f};
    g->ComputeControls(1.0f);
    EXPECT_FLOAT_EQ(g->BodyLink.Controls[3], 0.6f);
    EXPECT_EQ(g->SidewaysPid.previousError, 0.0f);
    g->Facing = Vector4{-0.8f, 0.0f, 0.6f, 0.0f};
    g->ComputeControls(1.0f);
    EXPECT_FLOAT_EQ(g->BodyLink.Controls[3], -1.0f);
    // Without a facing the PID runs even over the point.
    g->Facing = Vector4{};
    g->ComputeControls(1.0f);
    EXPECT_FLOAT_EQ(g->SidewaysPid.previousError, -3.0f);
}

// The steer point lies on the road, far below the helicopter. A body rolled by its sideways thrust
// tips its right axis towards the ground; taken along that axis, the height over the road would
// read as a sideways offset, and the roll it asks for would tip it further. The error is the
// offset across the ground, along the right axis laid flat.
TEST_F(HelicopterFlightTest, TheSidewaysErrorIsTakenOnTheGroundWhateverTheRoll)
{
    const struct
    {
        float yaw, roll, offset, height;
    } kCases[] = {
        {0.0f, 0.3490659f, 0.0f, 40.0f},    {0.0f, -0.3490659f, 0.0f, 40.0f}, {0.5235988f, 0.4363323f, 0.0f, 6.0f},
        {0.5235988f, 0.4363323f, 1.2f, 6.0f}, {-2.0f, -0.2f, -0.8f, 25.0f},   {2.5f, 0.0f, 1.4f, 40.0f},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << "yaw " << c.yaw << " roll " << c.roll << " offset " << c.offset);
        auto h = Flying(c.height, 0.0f);
        const Vector4 forward{std::sin(c.yaw), 0.0f, std::cos(c.yaw), 0.0f};
        const Vector4 flatRight{std::cos(c.yaw), 0.0f, -std::sin(c.yaw), 0.0f};
        // Rolled about its forward axis: right side down for a positive roll.
        const float cr = std::cos(c.roll), sr = std::sin(c.roll);
        h->Transform.rows[0] = {flatRight.x * cr, -sr, flatRight.z * cr, 0.0f};
        h->Transform.rows[1] = {flatRight.x * sr, cr, flatRight.z * sr, 0.0f};
        h->Transform.rows[2] = forward;
        h->Transform.rows[3] = {12.0f, c.height, -7.0f, 1.0f};
        Heli().bodyMatrix = h->Transform;
        // On the road 20 ahead and `offset` to the right of the helicopter.
        h->SteerPoint = Vector4{12.0f + 20.0f * forward.x + c.offset * flatRight.x, 0.0f,
                                -7.0f + 20.0f * forward.z + c.offset * flatRight.z, 1.0f};
        h->Clearance = KoMathVPU::Vector4Splat(c.height);
        h->ComputeControls(1.0f);
        EXPECT_NEAR(h->SidewaysPid.previousError, -c.offset, 1e-4f);
        // The body hovers: -0.2 e.
        EXPECT_NEAR(h->BodyLink.Controls[3], 0.2f * c.offset, 1e-4f);
        // Forward and turn on the flat nose and right axis too: 0.03 x 20 and 0.1 x the offset.
        EXPECT_NEAR(h->BodyLink.Controls[0], 0.6f, 1e-4f);
        EXPECT_NEAR(h->BodyLink.Controls[1], 0.1f * c.offset, 1e-4f);
    }
}

// The steer point runs on along the road with the helicopter, and the offset to it swings as the
// nose turns: neither is the body sliding, so neither moves the sideways control beyond the
// offset's own share; the body's slide across its nose (not along it, nor up or down) is damped.
TEST_F(HelicopterFlightTest, TheSidewaysRateIsTheBodysOwnSlideAcrossItsNose)
{
    const struct
    {
        const char* what;
        // The steer point and the nose's yaw (radians from +z towards +x) of two frames, and the
        // body's velocity in the second.
        float firstX, firstZ, firstYaw, secondX, secondZ, secondYaw;
        Vector4 velocity;
        float sideways;
    } kCases[] = {
        {"the point slides right", 1.0f, 30.0f, 0.0f, 3.0f, 30.5f, 0.0f, {0.0f, 0.0f, 30.0f, 0.0f}, 0.6f},
        {"the point slides left", -1.0f, 30.0f, 0.0f, -2.0f, 30.5f, 0.0f, {0.0f, 0.0f, 30.0f, 0.0f}, -0.4f},
        // 30 sin 2 degrees = 1.0470 to the left of the turned nose.
        {"the nose turns right", 0.0f, 30.0f, 0.0f, 0.0f, 30.0f, 0.0349066f, {0.0f, 0.0f, 0.0f, 0.0f}, -0.2094f},
        // Crabbing along +z at 2 with the nose 45 degrees off and on the point: 0.5 x 2 cos 45.
        {"crabbing", 30.0f, 30.0f, 0.7853982f, 30.0f, 30.0f, 0.7853982f, {0.0f, 0.0f, 2.0f, 0.0f}, 0.7071068f},
        {"sliding left", 0.0f, 30.0f, 0.0f, 0.0f, 30.0f, 0.0f, {-1.2f, 5.0f, 30.0f, 0.0f}, 0.6f},
        {"sliding right, climbing", 0.5f, 30.0f, 0.0f, 0.5f, 30.0f, 0.0f, {0.4f, 5.0f, 30.0f, 0.0f}, -0.1f},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.what);
        auto h = Flying(40.0f, 0.0f);
        auto face = [&](float yaw)
        {
            h->Transform.rows[0] = {std::cos(yaw), 0.0f, -std::sin(yaw), 0.0f};
            h->Transform.rows[2] = {std::sin(yaw), 0.0f, std::cos(yaw), 0.0f};
            Heli().bodyMatrix = h->Transform;
        };
        face(c.firstYaw);
        Heli().bodyVelocity = {};
        h->SteerPoint = Vector4{c.firstX, 0.0f, c.firstZ, 1.0f};
        h->ComputeControls(kFrame);
        face(c.secondYaw);
        Heli().bodyVelocity = c.velocity;
        h->SteerPoint = Vector4{c.secondX, 0.0f, c.secondZ, 1.0f};
        h->ComputeControls(kFrame);
        EXPECT_NEAR(h->BodyLink.Controls[3], c.sideways, 1e-4f);
    }
}

TEST_F(HelicopterFlightTest, TheSearchlightComesOnBelow800AndStaysOnTo1000)
{
    auto h = Flying(0.0f, 0.0f);
    h->SteerPoint = h->GetPosition();
    const struct
    {
        float carY, carZ;
        bool on;
    } kSteps[] = {{0.0f, 801.0f, false}, {0.0f, 799.0f, true},  {0.0f, 999.0f, true},
                  {0.0f, 1001.0f, false}, {0.0f, 900.0f, false}, {-790.0f, 100.0f, true},
                  {400.0f, 700.0f, true},  {0.0f, 1000.0f, false}, {400.0f, 700.0f, false}};
    for (const auto& s : kSteps)
    {
        SCOPED_TRACE(s.carZ);
        PlaceCar(1, 0.0f, s.carY, s.carZ);
        h->ComputeControls(kFrame);
        EXPECT_EQ(h->BodyLink.SearchlightOn, s.on ? 1 : 0);
        EXPECT_EQ(h->InSearchlightRange, s.on ? 1 : 0);
        EXPECT_EQ(h->BodyLink.SearchlightTarget.z, s.carZ);
    }
    // Never while leaving.
    PlaceCar(1, 0.0f, 0.0f, 10.0f);
    h->SetState(EHelicopterState::Leave);
    h->ComputeControls(kFrame);
    EXPECT_EQ(h->BodyLink.SearchlightOn, 0);
    EXPECT_EQ(h->InSearchlightRange, 0);
}

TEST_F(HelicopterFlightTest, TheDesiredHeightIsTheHighestOfFourProbes)
{
    // The body moves at 10, 6 along +x and 8 along +z: probes at (3, 4), (6, 8), (9, 12) and (0, 0).
    auto h = Flying(50.0f, 10.0f);
    Heli().bodyVelocity = {6.0f, 0.0f, 8.0f, 0.0f};
    h->Clearance = KoMathVPU::Vector4Splat(6.0f);
    auto near = [](const Vector4& p, float x, float z) { return std::hypot(p.x - x, p.z - z) < 0.5f; };
    Heli().roadHeightFn = [near](const Vector4& p) {
        if (near(p, 6.0f, 8.0f))
            return 9.0f;
        if (near(p, 9.0f, 12.0f))
            return 3.0f;
        return 0.0f;
    };
    float height = -1.0f;
    h->GetDesiredHeight(height);
    EXPECT_FLOAT_EQ(height, 15.0f);
    // The road under the helicopter itself counts in every probe.
    Heli().roadHeightFn = [near](const Vector4& p) { return near(p, 0.0f, 0.0f) ? 12.0f : 2.0f; };
    h->GetDesiredHeight(height);
    EXPECT_FLOAT_EQ(height, 18.0f);
    // The 1.5 s probe alone.
    Heli().roadHeightFn = [near](const Vector4& p) { return near(p, 9.0f, 12.0f) ? 30.0f : -5.0f; };
    h->GetDesiredHeight(height);
    EXPECT_FLOAT_EQ(height, 36.0f);
}

class HelicopterPathTest : public HelicopterFlightTest
{
protected:
    void SetUp() override
    {
        HelicopterFlightTest::SetUp();
        // Twenty road nodes 10 apart along +z at x = 0.
        ai_test::Graph::RoadNode nodes[20];
        ai_test::Graph::Road roads[19];
        for (int16_t i = 0; i < 20; ++i)
        {
            nodes[i] = {0.0f, 0.0f, 10.0f * float(i), 0};
            if (i > 0)
                roads[i - 1] = {int16_t(i - 1), i};
        }
        data = graph.Roads(nodes, 20, roads, 19);
        s_data = data;
        HelicopterLinks& l = HelicopterWorld::GetLinks();
        l.roadData = [] { return static_cast<const AIData*>(s_data); };
        // The path runs from the node at or behind the position to the last.
        l.seedPath = [](AIPath& path, const Vector4& p, const Vector4& d) {
            Heli().seeds.push_back({p, d});
            path.count = 0;
            for (int32_t n = std::max(0, int32_t(std::floor(p.z / 10.0f))); n < 20; ++n)
            {
                path.points[path.count] = {0.0f, 10.0f * float(n), 0.0f, 0.0f, int16_t(n), 0.0f, 0};
                ++path.count;
            }
            ComputePathTangents(path);
        };
    }
    ai_test::Graph graph;
    AIData* data = nullptr;
    static inline AIData* s_data = nullptr;
};

TEST_F(HelicopterPathTest, TheSteerPointRunsAlongThePathAtMost30AheadOfTheHelicopter)
{
    auto h = Deploy();
    Place(*h, 0.0f, 40.0f, 25.0f);
    h->SetState(EHelicopterState::Chase);
    h->FlyToPoint = Vector4{0.0f, 0.0f, 150.0f, 1.0f};
    // Seeded at the start; one point left.
    EXPECT_EQ(Heli().seeds.size(), 1u);
    h->Path.count = 1;
    Heli().seeds.clear();
    h->UpdateSteerPoint();
    // Fewer than two points: rebuilt from the helicopter's place and heading.
    ASSERT_EQ(Heli().seeds.size(), 1u);
    EXPECT_EQ(Heli().seeds[0].position.z, 25.0f);
    EXPECT_EQ(Heli().seeds[0].direction.z, 1.0f);
    EXPECT_EQ(h->Path.count, 18);
    // 5 along the first piece (from z 20): min(130, 5 + 30) = 35 along the path, at z 55.
    EXPECT_NEAR(h->SteerPoint.z, 55.0f, 1e-4f);
    EXPECT_NEAR(h->SteerPoint.x, 0.0f, 1e-4f);
    EXPECT_NEAR(h->SteerPoint.y, 0.0f, 1e-4f);

    // A fly-to point nearer along the path than 30 ahead is the limit.
    h->FlyToPoint = Vector4{0.0f, 0.0f, 52.0f, 1.0f};
    h->UpdateSteerPoint();
    EXPECT_NEAR(h->SteerPoint.z, 52.0f, 1e-3f);

    // Past the first piece its first point goes; with 17 left there is no rebuild.
    Place(*h, 0.0f, 40.0f, 31.0f);
    h->FlyToPoint = Vector4{0.0f, 0.0f, 150.0f, 1.0f};
    h->UpdateSteerPoint();
    EXPECT_EQ(h->Path.count, 17);
    EXPECT_EQ(h->Path.points[0].node, 3);
    EXPECT_EQ(Heli().seeds.size(), 1u);
    EXPECT_NEAR(h->SteerPoint.z, 61.0f, 1e-3f);
    // Below 16 left after a removal: rebuilt.
    h->Path.count = 16;
    Place(*h, 0.0f, 40.0f, 41.0f);
    h->UpdateSteerPoint();
    EXPECT_EQ(Heli().seeds.size(), 2u);
    EXPECT_EQ(h->Path.points[0].node, 4);

    // Within 25 of the fly-to point (squared 625, across the ground): the point itself.
    h->FlyToPoint = Vector4{15.0f, 90.0f, 61.0f, 1.0f};
    h->UpdateSteerPoint();
    EXPECT_EQ(h->SteerPoint.x, 15.0f);
    EXPECT_EQ(h->SteerPoint.y, 90.0f);
    h->FlyToPoint = Vector4{15.0f, 90.0f, 61.1f, 1.0f};
    h->UpdateSteerPoint();
    EXPECT_NEAR(h->SteerPoint.x, 0.0f, 1e-4f);
    // Off the road's line: 22 across and 12 along is just beyond 25.
    Place(*h, -10.0f, 40.0f, 49.0f);
    h->FlyToPoint = Vector4{12.0f, 90.0f, 61.0f, 1.0f};
    h->UpdateSteerPoint();
    EXPECT_NEAR(h->SteerPoint.x, 0.0f, 1e-4f) << "on the path";
    Place(*h, -8.0f, 40.0f, 49.0f);
    h->UpdateSteerPoint();
    EXPECT_EQ(h->SteerPoint.x, 12.0f) << "20 across and 12 along: the point itself";
}

TEST_F(HelicopterPathTest, TheUpdateSkipsTheSteerPointWhileLeavingOrRepositioning)
{
    for (EHelicopterState s : {EHelicopterState::Leave, EHelicopterState::Reposition})
    {
        auto h = Flying(40.0f, 0.0f);
        h->SetState(s);
        h->FlyToPoint = Vector4{0.0f, 0.0f, 150.0f, 1.0f};
        h->SteerPoint = Vector4{1.0f, 2.0f, 3.0f, 1.0f};
        h->Update(kFrame);
        EXPECT_EQ(h->SteerPoint.z, 3.0f);
    }
    auto h = Flying(40.0f, 0.0f);
    h->SetState(EHelicopterState::Chase);
    h->SteerPoint = Vector4{1.0f, 2.0f, 3.0f, 1.0f};
    h->Update(kFrame);
    EXPECT_NE(h->SteerPoint.z, 3.0f);
}
} // namespace helicopter_flight_test
