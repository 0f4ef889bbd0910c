#include "physics/pair_contact_set.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "physics/rigid_body.h"
#include "physics/rigid_body_test_support.h"

using KoMathVPU::Vector4;
using KoMathVPU::Vector4Splat;

namespace pair_contact_set_test
{
const Vector4 kUp = {0, 1, 0, 0};
const Vector4 kDown = {0, -1, 0, 0};
const Vector4 kOrigin = {0, 0, 0, 0};
const Vector4 kDt = Vector4Splat(1.0f / 60.0f);
const Vector4 kInvDt = Vector4Splat(60.0f);

class PairContactSetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MakeTestBody(a, 1.0f, kOrigin);
        MakeTestBody(b, 1.0f, kOrigin);
        rows.resize(300);
        Init(0.0f, 0.25f, 0.5f);
    }
    void Init(float restitution, float kinetic, float stat)
    {
        set.Init(rows.data(), 4, 9, Vector4{0, 0, 0, restitution}, Vector4{0, 0, 0, kinetic},
                 Vector4{0, 0, 0, stat});
    }

    RigidBody a, b;
    std::vector<PairContactRow> rows;
    PairContactSet set{};
};

TEST_F(PairContactSetTest, InitAndAddRow)
{
    EXPECT_EQ(set.bodyIndexA, 4u);
    EXPECT_EQ(set.bodyIndexB, 9u);
    EXPECT_EQ(set.GetRestitution(), 0.0f);
    EXPECT_EQ(set.GetKineticFriction(), 0.25f);
    EXPECT_EQ(set.GetStaticFriction(), 0.5f);
    EXPECT_EQ(set.shares.x, 1.0f);
    EXPECT_EQ(set.shares.w, 1.0f);
    EXPECT_EQ(set.isRam, 0);

    a.SetLinearVelocity(Vector4{0, -2, 0, 0});
    b.SetLinearVelocity(Vector4{0, 1, 0, 0});
    ASSERT_TRUE(set.AddRow(a, b, Vector4{0, 1, 0, 7}, Vector4{0, 0, 0, 3}, Vector4{1, 2, 3, 4}));
    const PairContactRow& row = rows[0];
    EXPECT_EQ(row.GetApproachSpeed(), -3.0f) << "normal . (vA - vB)";
    // K = iA + iB + |rB x n|^2 = 1 + 1 + 10 with B's point at (1, 2, 3) of unit inertia.
    EXPECT_NEAR(row.GetEffectiveMass(), 1.0f / 12.0f, 1e-6f);
    EXPECT_EQ(row.normal.w, 0.0f);
    EXPECT_EQ(row.localPointA.w, 0.0f);
    EXPECT_EQ(row.localPointB.w, 4.0f) << "B's point is copied whole";
    EXPECT_EQ(set.rowCount, 1);
}

TEST_F(PairContactSetTest, SharesWeighTheEffectiveMass)
{
    // K = 0.5 iA + 0.25 iB with the points at the centres of mass.
    set.shares = Vector4{0.5f, 0.25f, 1.0f, 1.0f};
    set.AddRow(a, b, kUp, kOrigin, kOrigin);
    EXPECT_NEAR(rows[0].GetEffectiveMass(), 1.0f / 0.75f, 1e-5f);
}

TEST_F(PairContactSetTest, ARowStopsAt255)
{
    for (int i = 0; i < 300; ++i)
        set.AddRow(a, b, kUp, kOrigin, kOrigin);
    EXPECT_EQ(set.rowCount, 255);
    EXPECT_FALSE(set.AddRow(a, b, kUp, kOrigin, kOrigin));
}

TEST_F(PairContactSetTest, PenetrationActivatesAtZeroDepthAndPushesByTheWholeDepth)
{
    struct Case
    {
        float pointB; // B's point height; A's point is at -0.5
        bool active;
        float speedA;
    };
    // d = pB - pA along the upward normal; J = m invDt d = 0.5 * 60 * d.
    const Case cases[] = {{-0.6f, false, 0.0f}, {-0.5f, true, 0.0f}, {-0.4f, true, 3.0f}};
    for (const Case& c : cases)
    {
        SetUp();
        set.AddRow(a, b, kUp, Vector4{0, -0.5f, 0, 0}, Vector4{0, c.pointB, 0, 0});
        set.Prepare(a, b);
        set.SolvePenetration(a, b, kDt, kInvDt);
        EXPECT_EQ(rows[0].IsActive(), c.active) << c.pointB;
        EXPECT_EQ(set.anyActive, c.active ? 1 : 0) << c.pointB;
        EXPECT_EQ(set.violationCount, c.active ? 1 : 0) << c.pointB;
        EXPECT_NEAR(a.linearVelocity.y, c.speedA, 1e-4f) << c.pointB;
        EXPECT_NEAR(b.linearVelocity.y, -c.speedA, 1e-4f) << c.pointB;
    }
}

TEST_F(PairContactSetTest, PrepareTakesTheRelativeVelocityAndClearsTheImpulseSum)
{
    a.SetLinearVelocity(Vector4{1, 2, 3, 0});
    b.SetLinearVelocity(Vector4{4, 4, 4, 0});
    set.meanNormal.w = 5.0f;
    set.Prepare(a, b);
    EXPECT_EQ(set.relativeVelocity.x, 3.0f);
    EXPECT_EQ(set.relativeVelocity.z, 1.0f);
    EXPECT_EQ(set.relativeVelocity.w, 0.5f) << "the static friction stays";
    EXPECT_EQ(set.GetTotalNormalImpulse(), 0.0f);
}

TEST_F(PairContactSetTest, LiftCapHoldsTheChosenBodysUpwardImpulseTo500)
{
    struct Case
    {
        Vector4 normal;
        float velocityA, velocityB;
        uint8_t selector;
        float afterA, afterB;
    };
    // Bodies of 1,000 kg: effective mass 500, a closing speed of 10 gives lambda = 5,000.
    const Case cases[] = {
        // A below B, B falling onto it: B is pushed up, A down.
        {kDown, 0.0f, -10.0f, 0, -5.0f, -9.5f},
        {kDown, 0.0f, -10.0f, 1, -5.0f, -5.0f},
        {kDown, 0.0f, -10.0f, 2, -5.0f, -5.0f},
        // A above B, falling onto it: A is pushed up.
        {kUp, -10.0f, 0.0f, 1, -9.5f, -5.0f},
        {kUp, -10.0f, 0.0f, 0, -5.0f, -5.0f},
    };
    for (const Case& c : cases)
    {
        MakeTestBody(a, 1000.0f, kOrigin);
        MakeTestBody(b, 1000.0f, kOrigin);
        Init(0.0f, 0.0f, 0.0f);
        set.liftCapBody = c.selector;
        a.SetLinearVelocity(Vector4{0, c.velocityA, 0, 0});
        b.SetLinearVelocity(Vector4{0, c.velocityB, 0, 0});
        set.AddRow(a, b, c.normal, kOrigin, kOrigin);
        rows[0].localPointA.w = 1.0f;
        set.SolveRestitution(a, b, kDt);
        EXPECT_NEAR(a.linearVelocity.y, c.afterA, 1e-3f) << int(c.selector) << " " << c.normal.y;
        EXPECT_NEAR(b.linearVelocity.y, c.afterB, 1e-3f) << int(c.selector) << " " << c.normal.y;
        EXPECT_NEAR(rows[0].normal.w, 5000.0f, 0.5f) << "the row keeps the whole impulse";
        EXPECT_NEAR(set.GetTotalNormalImpulse(), 5000.0f, 0.5f);
    }
}

TEST_F(PairContactSetTest, RestitutionTargetsBounceOrKeepsASeparationSpeed)
{
    struct Case
    {
        float speedAtCreation; // A's upward speed, A above B
        float target;          // the normal speed the row is driven to
    };
    // e = 0.5: an approach of -2 bounces back at 1; a separation of 1 is kept, not stopped.
    const Case cases[] = {{-2.0f, 1.0f}, {1.0f, 1.0f}, {0.0f, 0.0f}};
    for (const Case& c : cases)
    {
        SetUp();
        Init(0.5f, 0.0f, 0.0f);
        a.SetLinearVelocity(Vector4{0, c.speedAtCreation, 0, 0});
        set.AddRow(a, b, kUp, kOrigin, kOrigin);
        rows[0].localPointA.w = 1.0f;
        a.SetLinearVelocity(kOrigin);
        set.SolveRestitution(a, b, kDt);
        EXPECT_NEAR(a.linearVelocity.y - b.linearVelocity.y, c.target, 1e-5f) << c.speedAtCreation;
    }
}

TEST_F(PairContactSetTest, FrictionSticksBelowTheStaticLimitElseSlidesKinetically)
{
    struct Case
    {
        float normalImpulse;
        float changeA; // A's change of x velocity
    };
    // A slides at 1 m/s over B: the stopping impulse is 0.5 (effective mass 0.5). mu_s = 0.5,
    // mu_k = 0.25: a load of 2 sticks, 1 is exactly at the limit and slides (0.25), 0.8 slides (0.2).
    const Case cases[] = {{2.0f, -0.5f}, {1.0f, -0.25f}, {0.8f, -0.2f}, {-0.8f, -0.2f}};
    for (const Case& c : cases)
    {
        SetUp();
        a.SetLinearVelocity(Vector4{1, 0, 0, 0});
        set.AddRow(a, b, kUp, kOrigin, kOrigin);
        rows[0].localPointA.w = 1.0f;
        rows[0].normal.w = c.normalImpulse;
        set.ApplyFriction(a, b, kDt);
        EXPECT_NEAR(a.linearVelocity.x, 1.0f + c.changeA, 1e-5f) << c.normalImpulse;
        EXPECT_NEAR(b.linearVelocity.x, -c.changeA, 1e-5f) << c.normalImpulse;
    }
}

TEST_F(PairContactSetTest, FrictionSkipsInactiveAndStillRows)
{
    set.AddRow(a, b, kUp, kOrigin, kOrigin);
    set.AddRow(a, b, kUp, kOrigin, kOrigin);
    rows[0].normal.w = rows[1].normal.w = 10.0f;
    rows[1].localPointA.w = 1.0f;
    // Row 0 is inactive; row 1 slides only along its normal.
    a.SetLinearVelocity(Vector4{0, 1, 0, 0});
    set.ApplyFriction(a, b, kDt);
    EXPECT_EQ(a.linearVelocity.x, 0.0f);
    EXPECT_EQ(a.linearVelocity.y, 1.0f);
    a.SetLinearVelocity(Vector4{1, 0, 0, 0});
    rows[1].localPointA.w = 0.0f;
    set.ApplyFriction(a, b, kDt);
    EXPECT_EQ(a.linearVelocity.x, 1.0f);
}

TEST_F(PairContactSetTest, SummaryMeansTheActiveRowsAndFallsBackOnRowZerosNormal)
{
    const Vector4 tilted = {0.6f, 0.8f, 0, 0};
    set.AddRow(a, b, tilted, Vector4{1, 0, 0, 0}, Vector4{0, 2, 0, 0});
    set.AddRow(a, b, kUp, Vector4{3, 0, 0, 0}, Vector4{0, 4, 0, 0});
    set.AddRow(a, b, kUp, Vector4{50, 0, 0, 0}, Vector4{0, 50, 0, 0});
    rows[0].localPointA.w = rows[1].localPointA.w = 1.0f;
    set.Summarise(a, b);
    EXPECT_NEAR(set.meanPointA.x, 2.0f, 1e-6f);
    EXPECT_NEAR(set.meanPointB.y, 3.0f, 1e-6f);
    const float n = std::sqrt(0.36f + 1.8f * 1.8f);
    EXPECT_NEAR(set.meanNormal.x, 0.6f / n, 1e-5f);
    EXPECT_NEAR(set.meanNormal.y, 1.8f / n, 1e-5f);
    EXPECT_EQ(set.meanPointA.w, 0.0f) << "the restitution stays";

    // Opposite normals cancel.
    SetUp();
    set.AddRow(a, b, tilted, kOrigin, kOrigin);
    set.AddRow(a, b, Vector4{-0.6f, -0.8f, 0, 0}, kOrigin, kOrigin);
    rows[0].localPointA.w = rows[1].localPointA.w = 1.0f;
    set.Summarise(a, b);
    EXPECT_EQ(set.meanNormal.x, 0.6f);
    EXPECT_EQ(set.meanNormal.y, 0.8f);
}

class PairRamTest : public PairContactSetTest
{
protected:
    // Half extents (1, 0.5, 2), centre 0, width scale 0.9; A drives along +z into B ahead of it.
    void Classify(bool enabled = true)
    {
        set.ClassifyRam(a, b, kDt, Vector4{1, 0.5f, 2, 0}, kOrigin, true, enabled, 0.9f);
    }
    // A's point and B's point 0.1 apart along z, so the pair is predicted to penetrate.
    void AddFrontRow(float x, float z, float drive)
    {
        const float side = std::sqrt(std::fmax(0.0f, 1.0f - drive * drive));
        set.AddRow(a, b, Vector4{side, 0, -drive, 0}, Vector4{x, 0, z, 0}, Vector4{x, 0, z - 0.1f, 0});
    }
};

TEST_F(PairRamTest, AHeadOnHitIsARamWithSoftResponse)
{
    Init(0.3f, 0.2f, 0.4f);
    set.shares = Vector4{0.1f, 0.2f, 0.3f, 0.4f};
    AddFrontRow(0.0f, 2.0f, 1.0f);
    Classify();
    EXPECT_EQ(set.isRam, 1);
    EXPECT_EQ(set.GetRestitution(), -0.5f);
    EXPECT_EQ(set.GetStaticFriction(), 1.0f);
    EXPECT_EQ(set.GetKineticFriction(), 1.0f);
    EXPECT_EQ(set.shares.x, 1.0f);
    EXPECT_EQ(set.shares.w, 1.0f);
}

TEST_F(PairRamTest, NoRamOnTheSideWedgesOrWhenDisabledOrWithoutPenetration)
{
    struct Case
    {
        float x, z;
        bool enabled;
        bool penetrating;
    };
    // (0.9, 0.9): a = 0.9 / 0.9 = 1 = b is on the wedge's edge, not inside.
    const Case cases[] = {{1.0f, 0.5f, true, true},
                          {1.8f, 1.8f, true, true},
                          {0.9f, 1.8f, true, true},
                          {0.0f, 2.0f, false, true},
                          {0.0f, 2.0f, true, false}};
    for (const Case& c : cases)
    {
        SetUp();
        Init(0.3f, 0.2f, 0.4f);
        if (c.penetrating)
            AddFrontRow(c.x, c.z, 1.0f);
        else
            set.AddRow(a, b, Vector4{0, 0, -1, 0}, Vector4{c.x, 0, c.z, 0}, Vector4{c.x, 0, c.z + 0.1f, 0});
        set.isRam = 1;
        Classify(c.enabled);
        EXPECT_EQ(set.isRam, 0) << c.x << " " << c.z;
        EXPECT_EQ(set.GetRestitution(), 0.3f) << c.x << " " << c.z;
    }
}

TEST_F(PairRamTest, RowsWithinTheTieBandShareTheMeanPoint)
{
    struct Case
    {
        float secondDrive;
        bool ram;
    };
    // The first row alone (x 0.8, z 1.6) gives a = 0.89 > b = 0.8; with the tied row at x -0.8
    // the mean is on the centre line. A drive of 1 - 8e-6 is within 1.525879e-05 of 1 after
    // rounding; 1 - 1e-4 is not.
    const Case cases[] = {{1.0f - 8e-6f, true}, {1.0f - 1e-4f, false}};
    for (const Case& c : cases)
    {
        SetUp();
        AddFrontRow(0.8f, 1.6f, 1.0f);
        AddFrontRow(-0.8f, 1.6f, c.secondDrive);
        Classify();
        EXPECT_EQ(set.isRam, c.ram ? 1 : 0) << c.secondDrive;
    }
}
} // namespace pair_contact_set_test
