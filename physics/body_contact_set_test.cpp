/*
 * Checks the contact set on a unit-mass body whose expected speeds can be worked out by hand,
 * mostly against a plane facing up through the origin. The tests add rows, activate them through
 * the penetration pass or by marking them directly, then run the later phases and read back the
 * body's velocity and the w lanes. Friction is tested on the body itself, without a set.
 */
#include "physics/body_contact_set.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "physics/rigid_body.h"

using KoMathVPU::Vector4;
using KoMathVPU::Vector4Splat;

namespace body_contact_set_test
{
const Vector4 kUp = {0, 1, 0, 0};
const Vector4 kOrigin = {0, 0, 0, 0};
// kDt and kInvDt must stay reciprocal: the solver turns a depth into a speed with one after
// predicting it with the other.
const Vector4 kDt = Vector4Splat(1.0f / 60.0f);
const Vector4 kInvDt = Vector4Splat(60.0f);

// Puts the word's bits in w, the lane AddRow copies into the row, so GetFlags returns the same
// word.
Vector4 Flags(uint32_t word)
{
    Vector4 v{};
    std::memcpy(&v.w, &word, sizeof word);
    return v;
}

class BodyContactSetTest : public ::testing::Test
{
protected:
    // Some tests call this again by hand to start afresh. InitHeader resets the counts, and AddRow
    // overwrites each row it hands out, so old rows in the vector do no harm.
    void SetUp() override
    {
        body.Reset();
        body.SetMass(Vector4Splat(1.0f));
        body.SetLocalInverseInertiaAndUpdate(Vector4{1, 1, 1, 0});
        // More than the 255 rows a set accepts, so the limit is tested with storage to spare.
        rows.resize(300);
        set.InitHeader(rows.data(), 3, Vector4{0, 0, 0, 0.0f}, Vector4{0, 0, 0, 0.5f},
                       Vector4{0, 0, 0, 0.25f});
    }
    // Prepare, two penetration passes, then the velocity phase's effect kept (no pose step here).
    void Penetrate()
    {
        set.Prepare(body);
        set.SolvePenetration(body, kDt, kInvDt);
    }

    RigidBody body;
    std::vector<ContactRow> rows;
    BodyContactSet set{};
};

TEST_F(BodyContactSetTest, InitHeaderAndAddRow)
{
    EXPECT_EQ(set.bodyIndex, 3u);
    EXPECT_EQ(set.firstActiveRow, 0xFF);
    EXPECT_EQ(set.meanTarget.w, 0.5f);
    EXPECT_EQ(set.meanNormal.w, 0.25f);
    body.SetLinearVelocity(Vector4{0, -2, 0, 0});
    // The 9 and the 5 in the w lanes must not survive: target's w is replaced by the flags and
    // localPoint's w starts at 0.
    ASSERT_TRUE(set.AddRow(body, kUp, Vector4{1, 0, 2, 9}, Vector4{0, 0, 0, 5}, Flags(0x80000001u)));
    const ContactRow& row = rows[0];
    EXPECT_EQ(row.speeds.x, -2.0f) << "the approach speed";
    EXPECT_NEAR(row.speeds.y, 1.0f, 1e-6f) << "1/k at the centre of mass of a unit mass";
    EXPECT_EQ(row.GetFlags(), 0x80000001u);
    EXPECT_EQ(row.normal.w, 0.0f);
    EXPECT_EQ(row.localPoint.w, 0.0f);
    EXPECT_EQ(row.target.z, 2.0f);
    EXPECT_EQ(set.rowCount, 1);
}

TEST_F(BodyContactSetTest, ARowStopsAt255)
{
    // The last 45 of the 300 calls are refused; rowCount must stay at 255 and not wrap to 0.
    for (int i = 0; i < 300; ++i)
        set.AddRow(body, kUp, kOrigin, kOrigin, Flags(0));
    EXPECT_EQ(set.rowCount, 255);
    EXPECT_FALSE(set.AddRow(body, kUp, kOrigin, kOrigin, Flags(0)));
}

TEST_F(BodyContactSetTest, APointLandingOnThePlaneIsActiveWithNoImpulse)
{
    // A resting body at the origin gives a depth of exactly 0, the inclusive edge of the violation
    // test.
    set.AddRow(body, kUp, kOrigin, kOrigin, Flags(1));
    Penetrate();
    EXPECT_TRUE(rows[0].IsActive());
    EXPECT_EQ(set.activeCount, 1);
    EXPECT_EQ(set.firstActiveRow, 0);
    EXPECT_EQ(set.flaggedActiveCount, 1);
    EXPECT_EQ(body.linearVelocity.y, 0.0f);
    // Marking twice counts once.
    set.MarkRowActive(rows[0], 0);
    EXPECT_EQ(set.activeCount, 1);
}

TEST_F(BodyContactSetTest, RowsNeverViolatedDoNothing)
{
    body.SetLinearVelocity(Vector4{1, 0, 0, 0});
    // The plane lies 1 below the body, which slides along x, so the depth is -1 and the row is
    // skipped.
    set.AddRow(body, kUp, Vector4{0, -1, 0, 0}, kOrigin, Flags(0));
    Penetrate();
    EXPECT_EQ(set.activeCount, 0);
    // Stale means must be cleared even with no active row, while the coefficients in w stay.
    set.meanPoint = Vector4{5, 5, 5, set.meanPoint.w};
    set.Summarise(body);
    EXPECT_EQ(set.meanPoint.x, 0.0f);
    EXPECT_EQ(set.meanPoint.w, 0.0f);
    EXPECT_EQ(set.meanTarget.w, 0.5f);
    set.SolveRestitution(body, kDt, kDt);
    set.ApplyFriction(body, kDt);
    EXPECT_EQ(body.linearVelocity.x, 1.0f);
    EXPECT_EQ(set.GetTotalNormalImpulse(), 0.0f);
}

TEST_F(BodyContactSetTest, RestitutionDrivesTheNormalSpeedToMinusEApproach)
{
    for (const float e : {0.0f, 1.0f, 0.5f})
    {
        SetUp();
        // Set after SetUp, since InitHeader writes a restitution of 0.
        set.meanPoint.w = e;
        body.SetLinearVelocity(Vector4{0, -2, 0, 0});
        set.AddRow(body, kUp, kOrigin, kOrigin, Flags(0));
        Penetrate();
        EXPECT_NEAR(body.linearVelocity.y, 0.0f, 1e-5f) << "the penetration pass removes the whole depth";
        set.Summarise(body);
        set.SolveRestitution(body, kDt, kDt);
        // The second pass finds the target speed reached and adds almost nothing, so the sums
        // below still equal one impulse of 2e.
        set.SolveRestitution(body, kDt, kDt);
        EXPECT_NEAR(body.linearVelocity.y, 2.0f * e, 1e-5f) << e;
        EXPECT_NEAR(rows[0].normal.w, 2.0f * e, 1e-5f) << e;
        EXPECT_NEAR(set.GetTotalNormalImpulse(), 2.0f * e, 1e-5f) << e;
    }
    // Unclamped: a body moving away is pulled back to the target speed.
    SetUp();
    body.SetLinearVelocity(Vector4{0, -1, 0, 0});
    set.AddRow(body, kUp, kOrigin, kOrigin, Flags(0));
    Penetrate();
    body.SetLinearVelocity(Vector4{0, 3, 0, 0});
    // With e = 0 the target speed is 0, so the impulse is -3. The effective mass from AddRow
    // serves here, as Summarise is not called.
    set.SolveRestitution(body, kDt, kDt);
    EXPECT_NEAR(body.linearVelocity.y, 0.0f, 1e-5f);
    EXPECT_LT(rows[0].normal.w, 0.0f);
}

TEST_F(BodyContactSetTest, SummaryMeansAndTheFallbackNormal)
{
    set.AddRow(body, kUp, Vector4{0, 0, 0, 0}, Vector4{-1, 0, 0, 0}, Flags(0));
    set.AddRow(body, Vector4{0, -1, 0, 0}, Vector4{2, 0, 0, 0}, Vector4{1, 0, 0, 0}, Flags(0));
    // Marked by hand, so the means are tested without a penetration pass moving the body.
    set.MarkRowActive(rows[0], 0);
    set.MarkRowActive(rows[1], 1);
    // The normals cancel to zero and cannot be normalised; the targets average (0 + 2) / 2 = 1.
    set.Summarise(body);
    EXPECT_NEAR(set.meanPoint.x, 0.0f, 1e-6f);
    EXPECT_NEAR(set.meanTarget.x, 1.0f, 1e-6f);
    EXPECT_EQ(set.meanNormal.y, 1.0f) << "opposite normals: row 0's";
    // Two rows leaning apart give their unit mean.
    SetUp();
    set.AddRow(body, Vector4{0.6f, 0.8f, 0, 0}, kOrigin, kOrigin, Flags(0));
    set.AddRow(body, Vector4{-0.6f, 0.8f, 0, 0}, kOrigin, kOrigin, Flags(0));
    set.MarkRowActive(rows[0], 0);
    set.MarkRowActive(rows[1], 1);
    // The normals add up to (0, 1.6), which normalises to (0, 1).
    set.Summarise(body);
    EXPECT_NEAR(set.meanNormal.y, 1.0f, 1e-6f);
    EXPECT_NEAR(set.meanNormal.x, 0.0f, 1e-6f);
}

TEST_F(BodyContactSetTest, FrictionSticksOnlyAboveTheStoppingImpulse)
{
    struct Case
    {
        const char* what;
        float slide;
        float load;
        float staticCoefficient;
        float kineticCoefficient;
        float after;
    };
    // Unit mass at the centre of mass: the impulse that stops the point is its speed.
    const Case cases[] = {
        {"static: |2 x 0.51| > 1", 1.0f, 2.0f, 0.51f, 0.25f, 0.0f},
        {"equal: the kinetic branch", 1.0f, 2.0f, 0.5f, 0.25f, 0.5f},
        {"kinetic, limited by the stop", 1.0f, 2.0f, 0.1f, 0.75f, 0.0f},
        {"slower than epsilon: nothing", 1e-8f, 2.0f, 0.5f, 0.25f, 1e-8f},
    };
    for (const Case& c : cases)
    {
        SetUp();
        body.SetLinearVelocity(Vector4{c.slide, 0, 0, 0});
        body.ApplyContactFriction(kUp, kOrigin, Vector4Splat(c.load), Vector4Splat(c.staticCoefficient),
                                  Vector4Splat(c.kineticCoefficient), kDt);
        EXPECT_NEAR(body.linearVelocity.x, c.after, 1e-6f) << c.what;
        EXPECT_EQ(body.linearVelocity.y, 0.0f) << c.what;
    }
}

TEST_F(BodyContactSetTest, AnImmovableBodyTakesNoImpulse)
{
    body.SetMass(Vector4Splat(0.0f));
    body.torque.w = 0.0f;
    body.SetLocalInverseInertiaAndUpdate(Vector4{0, 0, 0, 0});
    body.SetLinearVelocity(Vector4{0, -2, 0, 0});
    set.AddRow(body, kUp, kOrigin, kOrigin, Flags(0));
    // The inverse mass is 0, its reciprocal a NaN, and the stored effective mass therefore 0.
    EXPECT_EQ(rows[0].speeds.y, 0.0f);
    Penetrate();
    // The row still counts as violated: activity depends on the depth, not on whether the body can
    // be pushed.
    EXPECT_TRUE(rows[0].IsActive());
    EXPECT_EQ(body.linearVelocity.y, -2.0f);
}
} // namespace body_contact_set_test
