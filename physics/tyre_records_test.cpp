/*
 * Checks the tyre records by filling fields with recognisable values, running a method and reading
 * the fields back, including those it must leave alone. A second group runs the whole slip
 * evaluation on a fixture with simple curves, so the expected slips and forces can be worked out
 * by hand. Its tests take one wheel and one chassis through several speeds, and what a step sets
 * stays in force for the next.
 */
#include "physics/tyre_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "physics/body_contact_set.h"
#include "physics/rigid_body.h"
#include "physics/rigid_body_test_support.h"

using KoMathVPU::Vector4;
using KoMathVPU::Vector4Splat;

namespace tyre_records_test
{
Vector4 V(float x, float y, float z, float w)
{
    return Vector4{x, y, z, w};
}

TEST(TyreRecords, StatusLanesAndBytes)
{
    // Each source vector has a value in the lane that Set reads and zeros elsewhere, so a wrong
    // lane shows up as 0. The old 8 and 2 are the lanes that have to survive.
    TyreStatus status{};
    status.first = V(9, 8, 7, 6);
    status.second = V(5, 4, 3, 2);
    status.Set(V(0, 0, 0, 1), V(2, 0, 0, 0), V(3, 0, 0, 0), V(4, 0, 0, 0), V(0, 5, 0, 0), V(0, 0, 6, 0), 11,
               12, 13, 14, 15);
    EXPECT_EQ(status.first.x, 1.0f);
    EXPECT_EQ(status.first.y, 8.0f) << "kept";
    EXPECT_EQ(status.first.z, 2.0f);
    EXPECT_EQ(status.first.w, 3.0f);
    EXPECT_EQ(status.second.x, 4.0f);
    EXPECT_EQ(status.second.y, 5.0f);
    EXPECT_EQ(status.second.z, 6.0f);
    EXPECT_EQ(status.second.w, 2.0f) << "kept";
    EXPECT_EQ(status.GetFlagB(), 12);
    EXPECT_EQ(status.GetFlagC(), 13);
    status.Clear();
    EXPECT_EQ(status.first.y, 0.0f);
    EXPECT_EQ(status.bytes[4], 0);
    EXPECT_EQ(status.second.x, 4.0f) << "the second vector is left as it was";
}

TEST(TyreRecords, SmallAccessors)
{
    TyreStatus source{};
    source.Set(V(0, 0, 0, 1), V(2, 0, 0, 0), V(3, 0, 0, 0), V(4, 0, 0, 0), V(0, 5, 0, 0), V(0, 0, 6, 0), 1, 2,
               3, 4, 5);
    TyreStatus copy{};
    copy.Copy(source);
    EXPECT_EQ(copy.first.x, 1.0f);
    EXPECT_EQ(copy.first.w, 3.0f);
    EXPECT_EQ(copy.second.z, 6.0f);
    EXPECT_EQ(copy.bytes[4], 5);

    auto state = std::make_unique<TyreState>();
    state->flags = 0;
    state->extra = 7;
    state->SetFlag1(true);
    EXPECT_EQ(state->flags, 2);
    state->SetFlag0(true);
    state->SetFlag1(false);
    EXPECT_EQ(state->flags, 1);
    EXPECT_EQ(state->GetByteAfterFlags(), 7);

    ContactRow row{};
    // A marker of 1 makes the row active and the other values tried do not, 0.5 included. The mask
    // is compared as bits, since an all-ones lane is a NaN and would not equal itself as a float.
    const struct
    {
        float marker;
        uint32_t lanes;
    } rows[] = {{1.0f, 0xffffffffu}, {0.0f, 0u}, {0.5f, 0u}, {-1.0f, 0u}};
    for (const auto& c : rows)
    {
        row.localPoint.w = c.marker;
        const Vector4 mask = row.GetActiveMask();
        uint32_t lanes[4];
        std::memcpy(lanes, &mask, sizeof lanes);
        for (uint32_t lane : lanes)
            EXPECT_EQ(lane, c.lanes) << c.marker;
    }
}

TEST(TyreRecords, StateSetAssemblesResetKeepsTheCurvesAndTheSecondVector)
{
    TyreParameters parameters{};
    parameters.setA.positive.exponent = 2.5f;
    parameters.scalar = 0.75f;
    TyreLimitRecord limit{};
    limit.Set(V(0, 1, 0, 0), V(0.3f, 0, 0, 0), 1);
    TyreState state{};
    state.flags = 0x84;
    // The values run from 1 to 40 through a to j, so a number names its source: 29 is h.x and 38
    // is j.y. The 77 is the argument Set ignores.
    state.Set(parameters, limit, 77, V(1, 2, 3, 4), V(5, 6, 7, 8), V(9, 10, 11, 12), V(13, 14, 15, 16),
              V(17, 18, 19, 20), V(21, 22, 23, 24), V(25, 26, 27, 28), V(29, 30, 31, 32), true, false,
              V(33, 34, 35, 36), V(37, 38, 39, 40), 9);
    // (H.x, A.y, B.z, E.w), (I.x, J.y, C.z, D.w), (G.x, G.y, G.z, F.w).
    const Vector4 expected[3] = {V(29, 2, 7, 20), V(33, 38, 11, 16), V(25, 26, 27, 24)};
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_EQ(state.assembled[k].x, expected[k].x) << k;
        EXPECT_EQ(state.assembled[k].y, expected[k].y) << k;
        EXPECT_EQ(state.assembled[k].z, expected[k].z) << k;
        EXPECT_EQ(state.assembled[k].w, expected[k].w) << k;
    }
    EXPECT_EQ(state.word, 9u);
    EXPECT_EQ(state.flags, 0x85) << "bit 0 from p, bit 1 from q, the others kept";
    EXPECT_EQ(state.parameters.scalar, 0.75f);
    EXPECT_EQ(state.limit.flag, 1);
    EXPECT_EQ(state.GetRadius(), 24.0f);

    TyreState copy{};
    copy.Copy(state);
    EXPECT_EQ(copy.assembled[1].y, 38.0f);
    EXPECT_EQ(copy.parameters.setA.positive.exponent, 2.5f);
    EXPECT_EQ(copy.flags, 0x85);

    // Both low bits, extra and cleared hold values beforehand, so the zeros read afterwards must
    // come from Reset.
    state.flags = 0x87;
    state.extra = 3;
    state.cleared[1] = V(1, 1, 1, 1);
    state.Reset();
    EXPECT_EQ(state.parameters.scalar, 0.0f);
    EXPECT_EQ(state.parameters.setA.positive.exponent, 2.5f) << "the curves stay";
    EXPECT_EQ(state.limit.flag, 0);
    EXPECT_EQ(state.limit.first.y, 0.0f);
    EXPECT_EQ(state.assembled[0].x, 0.0f);
    EXPECT_EQ(state.assembled[0].w, 0.0f);
    EXPECT_EQ(state.assembled[1].x, 33.0f) << "the second vector stays";
    EXPECT_EQ(state.assembled[2].x, 0.0f);
    EXPECT_EQ(state.assembled[2].w, 24.0f) << "the third keeps its w";
    EXPECT_EQ(state.cleared[1].z, 0.0f);
    EXPECT_EQ(state.word, 5u);
    EXPECT_EQ(state.flags, 0x84);
    EXPECT_EQ(state.extra, 0);
    state.parameters.scalar = 1.0f;
    state.ClearScalar();
    EXPECT_EQ(state.parameters.scalar, 0.0f);
}

TEST(TyreRecords, ContactRecordAndSummaryResets)
{
    TyreContactRecord record;
    // A fill other than zero tells written bytes from untouched ones.
    std::memset(&record, 0xAB, sizeof record);
    record.Clear();
    EXPECT_EQ(record.forward.x, 0.0f);
    EXPECT_EQ(record.contactNormal.w, 0.0f);
    EXPECT_EQ(record.word, 0u);
    EXPECT_EQ(record.sliding, 0);
    EXPECT_EQ(record.mode, 5u);
    EXPECT_EQ(record.flag, 0);
    EXPECT_EQ(record.further[0], 0xAB) << "left alone";
    record.SetFlag(3);
    EXPECT_EQ(record.flag, 3);

    WheelContactSummary summary;
    std::memset(&summary, 0xCD, sizeof summary);
    summary.Reset();
    for (uint32_t w : summary.words)
        EXPECT_EQ(w, 0u);
    EXPECT_EQ(summary.byte, 1);
}

TEST(TyreRecords, SpeedRatioAndWheelLimits)
{
    // a is the divisor in each row: 3 / 2 = 1.5 sits on the tolerance and still passes, 3.2 / 2 =
    // 1.6 does not, and 1.5 / 4 = 0.375 is too low. The sign of a speed is dropped.
    const struct
    {
        Vector4 a, b;
        bool near;
    } ratios[] = {
        {Vector4Splat(0.1f), Vector4Splat(0.9f), true}, // both below 1 count as 1
        {Vector4Splat(2.0f), Vector4Splat(3.0f), true},
        {Vector4Splat(2.0f), Vector4Splat(-3.2f), false},
        {Vector4Splat(4.0f), Vector4Splat(1.5f), false},
        {V(1, 1, 1, 1), V(1, 1, 1, 1.6f), false}, // every lane counts
    };
    for (const auto& r : ratios)
        EXPECT_EQ(IsSpeedRatioNearOne(r.a, r.b), r.near) << r.a.x << " " << r.b.w;

    const Vector4 zero = Vector4Splat(0.0f);
    // 5 and 0.15 are the limits themselves and must pass, and the 99 shows that a.w is not
    // checked. Zero speeds count as 1, so the ratio cannot fail here.
    EXPECT_TRUE(CheckWheelLimits(V(5, -5, 5, 99), zero, zero, Vector4Splat(0.15f)));
    EXPECT_FALSE(CheckWheelLimits(V(0, 5.1f, 0, 0), zero, zero, zero));
    EXPECT_FALSE(CheckWheelLimits(zero, zero, zero, V(0, 0, 0, -0.16f))) << "one lane of d past 0.15";
    EXPECT_FALSE(CheckWheelLimits(zero, Vector4Splat(2.0f), Vector4Splat(3.2f), zero));
}

TEST(TyreRecords, CurveSetsLoadTheirBlocksInSetOrder)
{
    // Each block is filled with its own byte, 0x10 to 0x15, so a byte in the loaded set tells
    // which attribute it came from.
    uint8_t blocks[6][52];
    for (int i = 0; i < 6; ++i)
        std::memset(blocks[i], 0x10 + i, sizeof blocks[i]);
    const void* attributes[6] = {blocks[0], blocks[1], blocks[2], blocks[3], blocks[4], blocks[5]};
    TyreCurveSetA a;
    std::memset(&a, 0, sizeof a);
    ASSERT_TRUE(a.Load(TyreDataRecord{attributes, 6}));
    const auto* bytesA = reinterpret_cast<const uint8_t*>(&a);
    for (int i = 0; i < 6; ++i)
    {
        // Looks at both ends of each 48-byte part, where a wrong offset or length would show a
        // neighbour's value or the zero fill. The blocks hold 52 bytes, so set A takes less than a
        // whole one.
        EXPECT_EQ(bytesA[48 * i], 0x10 + i) << i;
        EXPECT_EQ(bytesA[48 * i + 47], 0x10 + i) << i;
    }
    TyreCurveSetB b;
    std::memset(&b, 0, sizeof b);
    ASSERT_TRUE(b.Load(TyreDataRecord{attributes, 5}));
    // Set B's parts differ in length: 48, 48, 52, 48 and 52 bytes. The sixth start, 248, is the
    // end of the last part, which the loop needs for starts[i + 1] - 1 at i = 4.
    const uint32_t starts[6] = {0, 48, 96, 148, 196, 248};
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(b.bytes[starts[i]], 0x10 + i) << i;
        EXPECT_EQ(b.bytes[starts[i + 1] - 1], 0x10 + i) << i;
    }
    // A missing attribute loads nothing.
    attributes[3] = nullptr;
    // The first byte of the 0x77 fill is read after both refusals, the missing attribute and the
    // count of 2, to see that neither wrote to it.
    TyreCurveSetA untouched;
    std::memset(&untouched, 0x77, sizeof untouched);
    EXPECT_FALSE(untouched.Load(TyreDataRecord{attributes, 6}));
    EXPECT_FALSE(untouched.Load(TyreDataRecord{attributes, 2}));
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&untouched)[0], 0x77);
    EXPECT_FALSE(b.Load(TyreDataRecord{nullptr, 5}));
}

// A tyre whose curves are linear in the slip (set A: y = kappa up to 1; set B: the base smooth
// curve alone, 0.625 at 45 degrees), radius 0.5, P = (.., .., 2, 0.5), Q = (.., .., 1, ..).
class EvaluateSlipTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The scalar stays 0 from here, so the force scale rests on P alone until a test changes
        // it.
        std::memset(&state, 0, sizeof state);
        for (TyreCurveSetA::Side* side : {&state.parameters.setA.positive, &state.parameters.setA.negative})
        {
            side->low.shape = side->high.shape = V(1.0f, 100.0f, 1.0f, 1.0f);
            side->upper = 1.0f;
        }
        // s a / p = 1: k = 1, q = 2.
        for (TyreCurveSetB::Curve c :
             {TyreCurveSetB::kBase, TyreCurveSetB::kHighPositive, TyreCurveSetB::kHighNegative})
            state.parameters.setB.SetCurve(c, V(1.0f / 90.0f, 1.0f, 90.0f, 0.0f));
        state.assembled[0] = V(0, 0, 1.0f, 0);
        state.assembled[1] = V(0, 0, 2.0f, 0.5f);
        state.assembled[2] = V(0, 0, 0, 0.5f);
        MakeTestBody(wheel, 20.0f, V(0, 0.5f, 0, 1));
        MakeTestBody(chassis, 1000.0f, V(0, 1.0f, 0, 1));
    }
    TyreContactRecord Evaluate()
    {
        TyreContactRecord out;
        // EvaluateSlip does not write the mode, so the 5 that the first test expects comes from
        // this Clear.
        out.Clear();
        // The zero scale makes both blend inputs 0, so each curve set answers to its own slip
        // alone. The normal points up and the load is 100.
        state.EvaluateSlip(wheel, chassis, V(0, 0, 0, 0), V(0, 1, 0, 0), 100.0f, Vector4Splat(0.0f), false,
                           &out);
        return out;
    }
    TyreState state;
    RigidBody wheel;
    RigidBody chassis;
};

TEST_F(EvaluateSlipTest, AStillWheelHasNoSlipAndASpinningOneOnAStillCarItsRollingSpeed)
{
    TyreContactRecord out = Evaluate();
    EXPECT_EQ(out.slipRatio.x, 0.0f);
    EXPECT_EQ(out.slipAngle.x, 0.0f);
    EXPECT_EQ(out.longitudinalForce.z, 0.0f);
    EXPECT_EQ(out.forward.z, 1.0f) << "axle x cross normal y";
    EXPECT_EQ(out.lateral.x, 1.0f);
    EXPECT_EQ(out.mode, 5u);

    // 0.6 rad/s about the axle on a 0.5 m wheel: w = 0.3 and the divisor is 1.
    wheel.SetAngularVelocity(V(0.6f, 0, 0, 0));
    out = Evaluate();
    EXPECT_NEAR(out.rollingSpeed.x, 0.3f, 1e-6f);
    EXPECT_NEAR(out.slipRatio.x, 0.3f, 1e-6f);
    // Set A gives kappa; s = 0 scales by min(1.5 * 2, 2 + 0.5) = 2.5; the load is 100.
    EXPECT_NEAR(out.longitudinalCurve.x, 0.3f * 2.5f, 1e-5f);
    EXPECT_NEAR(out.longitudinalForce.z, 0.3f * 2.5f * 100.0f, 1e-3f);
    EXPECT_EQ(out.sliding, 0);

    // Rolling without slip at 10 m/s; then braking: the wheel slower than the ground.
    chassis.SetLinearVelocity(V(0, 0, 10.0f, 0));
    wheel.SetAngularVelocity(V(20.0f, 0, 0, 0));
    EXPECT_NEAR(Evaluate().slipRatio.x, 0.0f, 1e-6f);
    // 16 rad/s on the 0.5 m radius is 8 m/s over ground passing at 10 m/s: d = 8 - 10 = -2 and
    // kappa = -2 / 10 = -0.2.
    wheel.SetAngularVelocity(V(16.0f, 0, 0, 0));
    out = Evaluate();
    EXPECT_NEAR(out.slipRatio.x, -0.2f, 1e-6f);
    EXPECT_LT(out.longitudinalForce.z, 0.0f);
}

TEST_F(EvaluateSlipTest, TheSlipAngleAndTheTyreWideScale)
{
    // Sliding sideways at 1 m/s while rolling forward at 1 m/s: 45 degrees against the slide.
    chassis.SetLinearVelocity(V(1.0f, 0, 1.0f, 0));
    // 2 rad/s gives w = 1, equal to vf, so kappa is 0 and the sideways slip stands alone.
    wheel.SetAngularVelocity(V(2.0f, 0, 0, 0));
    TyreContactRecord out = Evaluate();
    EXPECT_NEAR(out.slipAngle.x, -45.0f, 1e-3f);
    // Half way to the peak input: 0.5 (1 - 0.5) + 0.5 (1 - 0.25) = 0.625, against the slide.
    EXPECT_NEAR(out.lateralCurve.x, -0.625f * 2.5f, 1e-4f);
    EXPECT_NEAR(out.lateralForce.x, -0.625f * 2.5f * 100.0f, 0.05f);

    // The expected scales with P.z = 2 and Q.z = 1: 2 + 0.5, then Q.z with its epsilon plus 0.5,
    // then 2 + 5 = 7 cut to the cap 1.5 * 2 = 3, then 2 - 5 = -3 raised to 0.
    const struct
    {
        float s, pw, g;
    } scales[] = {{0.0f, 0.5f, 2.5f},
                  {1.0f, 0.5f, 1.0f + 1.1920929e-07f + 0.5f},
                  {0.0f, 5.0f, 3.0f},
                  {0.0f, -5.0f, 0.0f}};
    // Back to a still car and a kappa of 0.3, so the curve output is 0.3 times the scale.
    chassis.SetLinearVelocity(V(0, 0, 0, 0));
    wheel.SetAngularVelocity(V(0.6f, 0, 0, 0));
    for (const auto& c : scales)
    {
        state.parameters.scalar = c.s;
        state.assembled[1].w = c.pw;
        out = Evaluate();
        EXPECT_NEAR(out.longitudinalCurve.x, 0.3f * c.g, 1e-5f) << c.s << " " << c.pw;
    }
    // out still holds the result of the last table row, so the row with P.w = -5 has to stay at
    // the end.
    EXPECT_EQ(out.longitudinalForce.z, 0.0f) << "a negative F gives no force";
}
} // namespace tyre_records_test
