#include "physics/chassis_contact_set.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "physics/rigid_body.h"
#include "physics/rigid_body_test_support.h"

using KoMathVPU::Vector4;
using KoMathVPU::Vector4Splat;

namespace chassis_contact_set_test
{
const Vector4 kStep = Vector4Splat(1.0f / 60.0f);
const Vector4 kInvStep = Vector4Splat(60.0f);
const Vector4 kUp{0, 1, 0, 0};

// A 20 kg wheel of radius 0.3 under a 1000 kg chassis whose mount is 0.5 m above the wheel.
class ChassisContactSetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MakeTestBody(wheel, 20.0f, Vector4{0, 0.3f, 0, 1});
        wheel.index = 1;
        MakeTestBody(chassis, 1000.0f, Vector4{0, 0.8f, 0, 1});
        chassis.index = 0;
        // The tyre parameters are the vehicle code's to fill; start them at zero.
        std::memset(static_cast<void*>(&set), 0, sizeof set);
        set.Init(rows, 1, Vector4Splat(0.0f), Vector4Splat(0.5f), Vector4Splat(0.5f), 2);
        set.chassisBodyIndex = 0;
        set.mountPoint = Vector4{0, 0, 0, 1.0f};
    }
    // A ground row under the wheel with the ground plane at height.
    bool AddGround(float height)
    {
        return set.AddRow(wheel, kUp, Vector4{0, height, 0, 0}, Vector4{0, -0.3f, 0, 0}, Vector4{});
    }
    void Prepare() { set.Prepare(wheel, chassis); }

    ContactRow rows[8];
    ChassisContactSet set;
    RigidBody wheel;
    RigidBody chassis;
};

TEST_F(ChassisContactSetTest, InitClearsTheRecordsAndKeepsTheWheelNumber)
{
    EXPECT_EQ(set.wheelNumber, 2);
    EXPECT_EQ(set.useTyreModel, 0);
    EXPECT_EQ(set.tyreState.word, 5u);
    EXPECT_EQ(set.tyreContact.mode, 5u);
    EXPECT_EQ(set.rowCount, 0);
    EXPECT_EQ(set.GetRestitution(), 0.0f);
    EXPECT_EQ(set.meanTarget.w, 0.5f);
}

TEST_F(ChassisContactSetTest, AClearlySeparatingRowIsNotAdded)
{
    // 0.02 in front and moving away: skipped; approaching or within 0.01: kept.
    wheel.SetLinearVelocity(Vector4{0, 1.0f, 0, 0});
    EXPECT_FALSE(AddGround(-0.02f));
    EXPECT_TRUE(AddGround(-0.005f));
    wheel.SetLinearVelocity(Vector4{0, -1.0f, 0, 0});
    EXPECT_TRUE(AddGround(-0.02f));
    EXPECT_EQ(set.rowCount, 2);
    // At most 255 rows however much room the set is given, and never more than that room.
    ChassisContactSet big;
    big.Init(rows, 1, Vector4Splat(0.0f), Vector4Splat(0.5f), Vector4Splat(0.5f), 1, 1000);
    EXPECT_EQ(big.rowLimit, 255);
    ChassisContactSet small;
    small.Init(rows, 1, Vector4Splat(0.0f), Vector4Splat(0.5f), Vector4Splat(0.5f), 1, 1);
    EXPECT_TRUE(small.AddRow(wheel, kUp, Vector4{}, Vector4{0, -0.3f, 0, 0}, Vector4{}));
    EXPECT_FALSE(small.AddRow(wheel, kUp, Vector4{}, Vector4{0, -0.3f, 0, 0}, Vector4{}));
}

TEST_F(ChassisContactSetTest, ARowJustInFrontIsActiveButPushesNothing)
{
    ASSERT_TRUE(AddGround(-0.005f));
    Prepare();
    set.SolvePenetration(wheel, chassis, kStep, kInvStep);
    EXPECT_TRUE(set.rows[0].IsActive());
    EXPECT_EQ(wheel.linearVelocity.y, 0.0f);
    EXPECT_EQ(chassis.linearVelocity.y, 0.0f);
    // 0.02 in front stays inactive.
    ChassisContactSet far;
    far.Init(rows + 4, 1, Vector4Splat(0.0f), Vector4Splat(0.5f), Vector4Splat(0.5f), 2);
    ASSERT_TRUE(far.AddRow(wheel, kUp, Vector4{0, -0.02f, 0, 0}, Vector4{0, -0.3f, 0, 0}, Vector4{}));
    far.SolvePenetration(wheel, chassis, kStep, kInvStep);
    EXPECT_FALSE(far.rows[0].IsActive());
}

TEST_F(ChassisContactSetTest, APushedWheelPassesItsChangeToTheMountOnly)
{
    // The wheel 0.01 into the ground: pushed straight up, the chassis lifted through the mount.
    ASSERT_TRUE(AddGround(0.01f));
    Prepare();
    set.SolvePenetration(wheel, chassis, kStep, kInvStep);
    EXPECT_GT(wheel.linearVelocity.y, 0.0f);
    EXPECT_EQ(wheel.angularVelocity.x, 0.0f) << "no angular part";
    EXPECT_GT(chassis.linearVelocity.y, 0.0f);
    EXPECT_LT(chassis.linearVelocity.y, wheel.linearVelocity.y);
    // Summarise puts every velocity back.
    set.Summarise(wheel, chassis);
    EXPECT_EQ(wheel.linearVelocity.y, 0.0f);
    EXPECT_EQ(chassis.linearVelocity.y, 0.0f);
    EXPECT_NEAR(set.rows[0].speeds.y, 20.0f, 1e-3f) << "the wheel's mass along the normal";

    // The mount already moving away from the wheel faster than the push closes on it: with equal
    // signs and |s1| <= |s0| nothing reaches the chassis.
    ChassisContactSetTest::SetUp();
    ASSERT_TRUE(AddGround(0.01f));
    chassis.SetLinearVelocity(Vector4{0, 10.0f, 0, 0});
    Prepare();
    set.SolvePenetration(wheel, chassis, kStep, kInvStep);
    EXPECT_GT(wheel.linearVelocity.y, 0.0f);
    EXPECT_EQ(chassis.linearVelocity.y, 10.0f);
}

TEST_F(ChassisContactSetTest, RestitutionStopsTheWheelAndEndsAtTheFirstInactiveRow)
{
    wheel.SetLinearVelocity(Vector4{0, -2.0f, 0, 0});
    ASSERT_TRUE(AddGround(0.0f));
    set.MarkRowActive(set.rows[0], 0);
    set.SolveRestitution(wheel, kStep);
    EXPECT_NEAR(wheel.linearVelocity.y, 0.0f, 1e-5f) << "e = 0 stops the normal motion";
    EXPECT_NEAR(set.GetTotalNormalImpulse(), 40.0f, 1e-3f);

    // The first row inactive: the active second one gets nothing either.
    ChassisContactSetTest::SetUp();
    wheel.SetLinearVelocity(Vector4{0, -2.0f, 0, 0});
    ASSERT_TRUE(AddGround(-0.005f));
    ASSERT_TRUE(AddGround(0.0f));
    set.MarkRowActive(set.rows[1], 1);
    set.SolveRestitution(wheel, kStep);
    EXPECT_EQ(wheel.linearVelocity.y, -2.0f);
    EXPECT_EQ(set.rows[1].normal.w, 0.0f);
}

TEST_F(ChassisContactSetTest, TheFinishNeedsAContactNormal)
{
    // No active row and no limit record: nothing happens.
    ASSERT_TRUE(AddGround(0.0f));
    wheel.SetLinearVelocity(Vector4{0, 0, 3.0f, 0});
    set.Finish(wheel, chassis, kStep, 60.0f);
    EXPECT_EQ(wheel.linearVelocity.z, 3.0f);
    EXPECT_EQ(set.result.w, 0.0f);

    // A sliding wheel with a load: friction slows the wheel and chassis together, at most the
    // kinetic force.
    set.MarkRowActive(set.rows[0], 0);
    set.rows[0].normal.w = 1020.0f * 9.81f / 60.0f; // one step of the pair's weight
    set.Finish(wheel, chassis, kStep, 60.0f);
    EXPECT_NEAR(set.result.w, 1020.0f * 9.81f, 0.5f);
    EXPECT_EQ(set.result.y, 1.0f);
    EXPECT_LT(wheel.linearVelocity.z, 3.0f);
    EXPECT_LT(chassis.linearVelocity.z, 0.0f);
    const float momentum = 20.0f * (wheel.linearVelocity.z - 3.0f) + 1000.0f * chassis.linearVelocity.z;
    EXPECT_NEAR(momentum, -0.5f * 1020.0f * 9.81f / 60.0f, 0.5f) << "the kinetic force for one step";

    // The limit record stands in for the rows when none is active.
    ChassisContactSetTest::SetUp();
    set.tyreState.limit.Set(kUp, Vector4{0.3f, 0, 0, 0}, 1);
    Vector4 point{};
    Vector4 normal{};
    float load = -1.0f;
    ASSERT_TRUE(set.SummariseContact(wheel, 60.0f, &point, &normal, &load));
    EXPECT_NEAR(point.y, 0.0f, 1e-6f);
    EXPECT_EQ(normal.y, 1.0f);
    EXPECT_EQ(load, 0.0f);
}

TEST_F(ChassisContactSetTest, TheTyreModelDrivesTheCarForward)
{
    // A tyre whose force follows the slip ratio, scale 1 (P.z = 1, P.w = 0).
    for (TyreCurveSetA::Side* side :
         {&set.tyreState.parameters.setA.positive, &set.tyreState.parameters.setA.negative})
    {
        side->low.shape = side->high.shape = Vector4{1.0f, 100.0f, 1.0f, 1.0f};
        side->upper = 1.0f;
    }
    for (TyreCurveSetB::Curve c :
         {TyreCurveSetB::kBase, TyreCurveSetB::kHighPositive, TyreCurveSetB::kHighNegative})
        set.tyreState.parameters.setB.SetCurve(c, Vector4{1.0f / 90.0f, 1.0f, 90.0f, 0.0f});
    set.tyreState.assembled[1] = Vector4{0, 0, 1.0f, 0};
    set.tyreState.assembled[2].w = 0.3f;
    set.useTyreModel = 1;
    set.tyreStatus.second = Vector4Splat(0.0f);
    ASSERT_TRUE(AddGround(0.0f));
    set.MarkRowActive(set.rows[0], 0);
    set.rows[0].normal.w = 1020.0f * 9.81f / 60.0f;
    wheel.SetAngularVelocity(Vector4{3.0f, 0, 0, 0}); // spinning on a still car
    set.Finish(wheel, chassis, kStep, 60.0f);
    EXPECT_NEAR(set.tyreContact.slipRatio.x, 0.9f, 1e-5f);
    EXPECT_GT(set.tyreContact.longitudinalForce.z, 0.0f);
    EXPECT_GT(chassis.linearVelocity.z, 0.0f);
    EXPECT_GT(wheel.linearVelocity.z, 0.0f);
    EXPECT_NEAR(chassis.linearVelocity.z, wheel.linearVelocity.z, 1e-3f) << "the force split by mass";
    // The ground's grip holds the wheel back by the whole force's moment about its centre (0.3 m
    // above the contact), not by the wheel's mass share of it: the spin falls by r F dt / I.
    const float force = set.tyreContact.longitudinalForce.w;
    ASSERT_GT(force, 100.0f);
    const float expected = 3.0f - 0.3f * force * kStep.x * wheel.localInverseInertia.x;
    EXPECT_NEAR(wheel.angularVelocity.x, expected, 1e-3f * std::fabs(3.0f - expected));
    EXPECT_LT(wheel.angularVelocity.x, 3.0f - 0.5f * (3.0f - expected));

    // A wheel that slips a little under a heavy load: the moment brings its tread to the road's
    // speed in the step, and not past it into a spin the other way.
    const float slowSpin = 0.2f; // 6 cm/s at the tread
    wheel.SetLinearVelocity(Vector4{0, 0, 0, 0});
    chassis.SetLinearVelocity(Vector4{0, 0, 0, 0});
    chassis.SetAngularVelocity(Vector4{0, 0, 0, 0});
    wheel.SetAngularVelocity(Vector4{slowSpin, 0, 0, 0});
    set.rows[0].normal.w = 20.0f * 1020.0f * 9.81f / 60.0f;
    set.Finish(wheel, chassis, kStep, 60.0f);
    ASSERT_GT(0.3f * set.tyreContact.longitudinalForce.w * kStep.x * wheel.localInverseInertia.x, 2.0f * slowSpin)
        << "the moment alone would turn the wheel back";
    EXPECT_NEAR(wheel.angularVelocity.x, 0.0f, 0.02f * slowSpin) << "the tread stops at the road's speed";
}

// The solver reads the one-body header of the record and the set's own fields right after it.
TEST(ChassisContactSetLayoutTest, OwnFieldsFollowTheOneBodyHeader)
{
    ChassisContactSet set{};
    const auto offset =
        reinterpret_cast<const uint8_t*>(&set.mountPoint) - reinterpret_cast<const uint8_t*>(&set);
    EXPECT_EQ(size_t(offset), sizeof(BodyContactSet));
    EXPECT_EQ(static_cast<BodyContactSet*>(&set), static_cast<void*>(&set)) << "the header starts the record";
}
} // namespace chassis_contact_set_test
