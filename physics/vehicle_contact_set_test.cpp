#include "physics/vehicle_contact_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "physics/physics_world.h"
#include "physics/rigid_body.h"

using KoMathVPU::Vector4;
using KoMathVPU::Vector4Splat;

namespace vehicle_contact_set_test
{
const float kTuning[25] = {25.0f, -0.5f, 0.1f,  0.4f,  60.0f, 0.0f,  -0.89f, 0.25f, 60.0f,
                           30.0f, 0.0f,  0.0f,  32.0f, 15.0f, 75.0f, 35.0f,  0.06f, 0.06f,
                           75.0f, 35.0f, 20.0f, 40.0f, -0.8f, 0.0f,  0.5f};
const Vector4 kOrigin = {0, 0, 0, 0};
const Vector4 kDt = Vector4Splat(1.0f / 60.0f);
const Vector4 kInvDt = Vector4Splat(60.0f);
const float kDegree = 0.017453292f;

Vector4 FlagWord(uint32_t word)
{
    Vector4 v{};
    std::memcpy(&v.w, &word, sizeof word);
    return v;
}

class VehicleContactSetTest : public ::testing::Test
{
protected:
    void SetUp() override { Reset(kTuning, 0.0f, false); }
    void Reset(const float* tuning, float q, bool forced)
    {
        body.Reset();
        body.SetMass(Vector4Splat(1.0f));
        body.SetLocalInverseInertiaAndUpdate(Vector4{1, 1, 1, 0});
        rows.assign(300, ContactRow{});
        set.Init(rows.data(), 7, tuning, q, forced);
    }
    // The car moving along its forward axis at speed; a wall through the body origin whose
    // normal is turned by angle from straight back at the car, so the step passes it.
    void AddWall(float angleDegrees, float speed, uint32_t flags = 0)
    {
        body.SetLinearVelocity(Vector4{0, 0, speed, 0});
        const Vector4 n{std::sin(angleDegrees * kDegree), 0, -std::cos(angleDegrees * kDegree), 0};
        set.AddRow(body, n, kOrigin, kOrigin, FlagWord(flags));
    }
    // The next step's set: a new one over the same rows with the car's memory carried over, as
    // its creator restores it.
    void NextStep()
    {
        const VehicleContactSet old = set;
        const uint8_t count = set.rowCount;
        set.Init(rows.data(), 7, kTuning, old.forcedParams.w, false);
        set.rowCount = count;
        set.modeChangeVelocity = old.modeChangeVelocity;
        set.timers = old.timers;
        set.previousMode = old.previousMode;
        set.headOnCount = old.headOnCount;
        set.updateCount = old.updateCount;
        set.headOnLimitEnabled = old.headOnLimitEnabled;
    }

    RigidBody body;
    std::vector<ContactRow> rows;
    VehicleContactSet set{};
};

TEST_F(VehicleContactSetTest, TheIslandManagerHandsTheTuningAndInitSpreadsIt)
{
    IslandManager islands;
    islands.Construct();
    for (uint32_t i = 0; i < 25; ++i)
        EXPECT_EQ(islands.vehicleContactTuning[i], kTuning[i]) << i;
    // Built again after a frame's use: every set and row count starts from nothing.
    islands.rowCount = 5;
    islands.pairRowCount = 6;
    islands.bodySetCount = 7;
    islands.vehicleSetCount = 8;
    islands.pairSetCount = 9;
    islands.vehicleContactTuning[3] = -1.0f;
    islands.Construct();
    EXPECT_EQ(islands.rowCount, 0u);
    EXPECT_EQ(islands.pairRowCount, 0u);
    EXPECT_EQ(islands.bodySetCount, 0u);
    EXPECT_EQ(islands.vehicleSetCount, 0u);
    EXPECT_EQ(islands.pairSetCount, 0u);
    EXPECT_EQ(islands.vehicleContactTuning[3], kTuning[3]);

    Reset(islands.vehicleContactTuning, 0.3f, false);
    struct Field
    {
        const Vector4& v;
        Vector4 expected;
    };
    const Field fields[] = {{set.glancingParams, {25.0f, -0.5f, 0.1f, 0.4f}},
                            {set.mode1Flattening, {75.0f, 35.0f, 60.0f, 0.0f}},
                            {set.mode1Restitution, {-0.89f, 0.25f, 60.0f, 30.0f}},
                            {set.mode1Damping, {0.0f, 0.0f, 32.0f, 15.0f}},
                            {set.mode1Friction, {0.06f, 0.06f, 75.0f, 35.0f}},
                            {set.resolveParams, {20.0f, 40.0f, 0.0f, 0.0f}},
                            {set.forcedParams, {-0.8f, 0.0f, 0.5f, 0.3f}}};
    for (const Field& f : fields)
    {
        EXPECT_EQ(f.v.x, f.expected.x);
        EXPECT_EQ(f.v.y, f.expected.y);
        EXPECT_EQ(f.v.z, f.expected.z);
        EXPECT_EQ(f.v.w, f.expected.w);
    }
    EXPECT_EQ(set.mode, VehicleContactSet::kNoContact);
    EXPECT_EQ(set.bestRow, nullptr);
    EXPECT_EQ(set.GetRestitution(), 0.0f);
    EXPECT_EQ(set.GetStaticFriction(), 0.0f);
    EXPECT_EQ(set.bodyIndex, 7u);
    Reset(kTuning, 0.0f, true);
    EXPECT_EQ(set.mode, VehicleContactSet::kForced);
}

TEST_F(VehicleContactSetTest, ClassificationBySpeedAngleAndSteepness)
{
    struct Case
    {
        float angle, speed;
        int32_t mode;
    };
    // Impact speed s = speed x cos(angle); glancing below 25; head-on inside the 60-degree cone.
    const Case cases[] = {
        {0.0f, 30.0f, 1}, {0.0f, 20.0f, 2}, {59.0f, 100.0f, 1}, {61.0f, 100.0f, 2}, {0.0f, 0.009f, 0},
    };
    for (const Case& c : cases)
    {
        SetUp();
        AddWall(c.angle, c.speed);
        EXPECT_EQ(set.ClassifyMode(body, kDt), c.mode) << c.angle << " " << c.speed;
    }

    // Moving only vertically is standing still.
    SetUp();
    AddWall(0.0f, 30.0f);
    body.SetLinearVelocity(Vector4{0, -30, 0, 0});
    EXPECT_EQ(set.ClassifyMode(body, kDt), 0);
    EXPECT_EQ(set.bestRowIndex, set.rowCount);

    // |normal . up| of 0.8 is never the wall.
    SetUp();
    body.SetLinearVelocity(Vector4{0, 0, 30, 0});
    set.AddRow(body, Vector4{0, 0.8f, -0.6f, 0}, Vector4{0, 0, 1, 0}, Vector4{0, 0, 1, 0}, FlagWord(0));
    EXPECT_EQ(set.ClassifyMode(body, kDt), 0);
    EXPECT_EQ(set.bestRow, nullptr);
}

TEST_F(VehicleContactSetTest, AWallExactlyAtTheConeIsGlancingAndTiesKeepTheEarlierRow)
{
    // Forward axis scaled to the cone's cosine makes a head-on wall's f equal to it exactly.
    const float cone = KoMathVPU::CosF(60.0f * kDegree);
    AddWall(0.0f, 30.0f);
    AddWall(0.0f, 30.0f);
    body.axisZ = Vector4{0, 0, cone, 0};
    EXPECT_EQ(set.ClassifyMode(body, kDt), 2);
    EXPECT_EQ(set.bestRowIndex, 0);
    EXPECT_EQ(set.bestRow, &rows[0]);
    body.axisZ = Vector4{0, 0, cone * 1.001f, 0};
    EXPECT_EQ(set.ClassifyMode(body, kDt), 1);
}

TEST_F(VehicleContactSetTest, EachModeSetsItsDampingFlatteningFrictionAndRestitution)
{
    struct Case
    {
        float angle, speed;
        bool forced;
        int32_t mode;
        float damping, flattening, friction, restitution;
    };
    const Case cases[] = {
        {0.0f, 0.0f, false, 0, 0.0f, 1.0f, 0.0f, 0.0f},
        {0.0f, 20.0f, false, 2, 0.1f, 1.0f, 0.4f, -0.5f},
        {0.0f, 0.0f, true, 3, 0.0f, 0.0f, 0.5f, -0.8f},
        // s = 50 above the limit 30: e = -0.89; the change speed 50 is below 75: full flattening.
        {0.0f, 50.0f, false, 1, 0.0f, 1.0f, 0.06f, -0.89f},
    };
    for (const Case& c : cases)
    {
        Reset(kTuning, 0.0f, c.forced);
        AddWall(c.angle, c.speed);
        set.UpdateMode(body, kDt);
        set.Summarise(body);
        EXPECT_EQ(set.mode, c.mode) << c.speed;
        EXPECT_FLOAT_EQ(set.rotationDamping.x, c.damping) << c.speed;
        EXPECT_FLOAT_EQ(set.wallFlattening.x, c.flattening) << c.speed;
        EXPECT_FLOAT_EQ(set.GetStaticFriction(), c.friction) << c.speed;
        EXPECT_FLOAT_EQ(set.GetKineticFriction(), c.friction) << c.speed;
        EXPECT_FLOAT_EQ(set.GetRestitution(), c.restitution) << c.speed;
        EXPECT_EQ(set.updateCount, 1);
    }
}

TEST_F(VehicleContactSetTest, SummariseTakesTheBestRowFromWhereTheRowsNowLie)
{
    // Head-on at 50 against the second of two walls; then the rows are placed elsewhere (as the
    // contact job copies them) and the old place is cleared: the summary reads the moved row.
    AddWall(70.0f, 35.0f);
    AddWall(0.0f, 50.0f);
    set.UpdateMode(body, kDt);
    ASSERT_EQ(set.mode, 1);
    ASSERT_EQ(set.bestRowIndex, 1);
    std::vector<ContactRow> placed(rows.begin(), rows.begin() + 8);
    set.rows = placed.data();
    std::fill(rows.begin(), rows.end(), ContactRow{});
    set.Summarise(body);
    EXPECT_EQ(set.bestRow, &placed[1]);
    // s = 50 above the limit 30: e = -0.89.
    EXPECT_FLOAT_EQ(set.GetRestitution(), -0.89f);
}

TEST_F(VehicleContactSetTest, HeadOnRampsAndRestitutionBelowTheLimit)
{
    // Damping 1.0 at 40, 0.0 at 20; friction 0.8 at 40, 0.2 at 20; flattening 0.25 between the
    // limits 10 and 60; restitution scale 0.5 over (30, 70].
    float tuning[25];
    std::memcpy(tuning, kTuning, sizeof tuning);
    const float custom[][2] = {{0, 10.0f}, {6, -0.9f},  {7, 0.5f},   {8, 70.0f},  {9, 40.0f},  {10, 1.0f},
                               {11, 0.0f}, {12, 40.0f}, {13, 20.0f}, {14, 10.0f}, {15, 60.0f}, {16, 0.8f},
                               {17, 0.2f}, {18, 40.0f}, {19, 20.0f}, {5, 0.25f}};
    for (const auto& c : custom)
        tuning[int(c[0])] = c[1];
    Reset(tuning, 0.0f, false);
    AddWall(0.0f, 30.0f);
    set.UpdateMode(body, kDt);
    set.Summarise(body);
    ASSERT_EQ(set.mode, 1);
    EXPECT_FLOAT_EQ(set.rotationDamping.x, 0.5f);
    EXPECT_FLOAT_EQ(set.GetStaticFriction(), 0.5f);
    EXPECT_FLOAT_EQ(set.wallFlattening.x, 0.25f);
    // s = 30 is not above 40: e = 0.5 x clamp01((30 - 40) / 30) = 0.
    EXPECT_FLOAT_EQ(set.GetRestitution(), 0.0f);
    set.modeChangeVelocity.w = 55.0f;
    set.Summarise(body);
    EXPECT_FLOAT_EQ(set.GetRestitution(), 0.25f);
}

TEST_F(VehicleContactSetTest, HeadOnBecomesResolvedOnlyWithTheLimitEnabled)
{
    struct Case
    {
        uint8_t enabled;
        float changeSpeed;
        int32_t calls;
        int32_t mode;
    };
    // A third head-on update resolves; so does a first one whose impact speed dropped by more
    // than 20 to below 40.
    const Case cases[] = {
        {1, 30.0f, 2, 1}, {1, 30.0f, 3, 4}, {0, 30.0f, 5, 1}, {1, 55.0f, 1, 4}, {1, 45.0f, 1, 1}};
    for (const Case& c : cases)
    {
        SetUp();
        AddWall(0.0f, 30.0f);
        set.headOnLimitEnabled = c.enabled;
        set.previousMode = 1;
        set.modeChangeVelocity.w = c.changeSpeed;
        for (int32_t i = 0; i < c.calls; ++i)
        {
            if (i > 0)
                NextStep();
            set.UpdateMode(body, kDt);
        }
        EXPECT_EQ(set.mode, c.mode) << int(c.enabled) << " " << c.changeSpeed << " " << c.calls;
        EXPECT_EQ(set.GetModeChangeSpeed(), c.changeSpeed) << "an unchanged mode records nothing";
    }
}

TEST_F(VehicleContactSetTest, AModeChangeRecordsTheVelocityAndImpactSpeed)
{
    AddWall(0.0f, 30.0f);
    set.UpdateMode(body, kDt);
    EXPECT_EQ(set.modeChangeVelocity.z, 30.0f);
    EXPECT_NEAR(set.GetModeChangeSpeed(), 30.0f, 1e-5f);
    // From mode 4 the change is not recorded.
    SetUp();
    AddWall(0.0f, 30.0f);
    set.previousMode = 4;
    set.UpdateMode(body, kDt);
    EXPECT_EQ(set.GetModeChangeSpeed(), 0.0f);
}

TEST_F(VehicleContactSetTest, AnEndedContactKeepsItsModeForTheGraceAndTheRampFollowsModeTwo)
{
    body.SetLinearVelocity(Vector4{0, 0, 10, 0});
    set.previousMode = 1;
    const Vector4 step = Vector4Splat(0.1f);
    set.UpdateMode(body, step);
    EXPECT_EQ(set.mode, 0);
    EXPECT_EQ(set.previousMode, 1) << "0.1 s is inside the grace";
    EXPECT_FLOAT_EQ(set.GetGraceTimer(), 0.1f);
    NextStep();
    set.UpdateMode(body, step);
    EXPECT_EQ(set.previousMode, 0) << "0.2 s is past it";
    NextStep();
    set.UpdateMode(body, step);
    EXPECT_EQ(set.GetGraceTimer(), 0.0f);

    SetUp();
    AddWall(0.0f, 20.0f);
    const Vector4 longStep = Vector4Splat(0.4f);
    set.UpdateMode(body, longStep);
    NextStep();
    set.UpdateMode(body, longStep);
    EXPECT_FLOAT_EQ(set.GetGlancingRamp(), 0.8f);
    NextStep();
    set.UpdateMode(body, longStep);
    EXPECT_EQ(set.GetGlancingRamp(), 1.0f);
    // The wall left behind: the grace holds mode 2 and with it the ramp; one update past the
    // grace keeps the ramp, the next clears it.
    rows[0].target = Vector4{0, 0, 100, 0};
    const float steps[] = {0.1f, 0.1f, 0.1f};
    const float ramps[] = {1.0f, 1.0f, 0.0f};
    for (int i = 0; i < 3; ++i)
    {
        NextStep();
        set.UpdateMode(body, Vector4Splat(steps[i]));
        EXPECT_EQ(set.mode, 0) << i;
        EXPECT_EQ(set.GetGlancingRamp(), ramps[i]) << i;
    }
}

TEST_F(VehicleContactSetTest, WallNormalsLoseTheirUpwardPartButGroundAndFlaggedRowsKeepIt)
{
    set.AddRow(body, Vector4{0.8f, 0.6f, 0, 0}, kOrigin, kOrigin, FlagWord(0));
    set.AddRow(body, Vector4{0.8f, 0.6f, 0, 0}, kOrigin, kOrigin, FlagWord(1));
    set.AddRow(body, Vector4{0.7f, 0.71414284f, 0, 0}, kOrigin, kOrigin, FlagWord(0));
    set.wallFlattening = Vector4Splat(1.0f);
    rows[0].normal.w = 3.0f;
    set.FlattenWallNormals(body);
    EXPECT_NEAR(rows[0].normal.x, 1.0f, 1e-5f);
    EXPECT_EQ(rows[0].normal.y, 0.0f);
    EXPECT_EQ(rows[0].normal.w, 3.0f);
    EXPECT_EQ(rows[1].normal.y, 0.6f);
    EXPECT_EQ(rows[2].normal.y, 0.71414284f);
}

TEST_F(VehicleContactSetTest, RotationDampingOfTrailingRowsAndTheCarsMinimum)
{
    struct Case
    {
        float pointZ, speed, q;
        float damping;
    };
    // Set damping 0.2, ramp 0.6: a point behind a car moving forward (or ahead of one that is
    // not) takes the ramp; q is the floor.
    const Case cases[] = {{-1.0f, 5.0f, 0.0f, 0.6f}, {1.0f, 5.0f, 0.0f, 0.2f},  {1.0f, -5.0f, 0.0f, 0.6f},
                          {0.0f, 0.0f, 0.0f, 0.6f},  {-1.0f, 0.0f, 0.0f, 0.2f}, {1.0f, 5.0f, 0.9f, 0.9f}};
    for (const Case& c : cases)
    {
        Reset(kTuning, c.q, false);
        set.rotationDamping = Vector4Splat(0.2f);
        set.timers.z = 0.6f;
        body.SetLinearVelocity(Vector4{0, 0, c.speed, 0});
        ContactRow row{};
        row.localPoint = Vector4{0, 0, c.pointZ, 0};
        EXPECT_FLOAT_EQ(set.GetRotationDamping(row, body), c.damping) << c.pointZ << " " << c.speed;
    }
}

TEST_F(VehicleContactSetTest, EffectiveMassDampsOnlyTheTurn)
{
    ContactRow row{};
    row.normal = Vector4{0, 0, -1, 0};
    row.localPoint = Vector4{1, 0, 0, 0};
    float g = 0.0f;
    // An arm of 1 across the normal: k = 1 + 1 (1 - d).
    EXPECT_NEAR(set.GetEffectiveMass(body, row, &g), 0.5f, 1e-6f);
    EXPECT_EQ(g, 1.0f);
    set.rotationDamping = Vector4Splat(1.0f);
    EXPECT_NEAR(set.GetEffectiveMass(body, row, &g), 1.0f, 1e-6f);
    EXPECT_EQ(g, 0.0f);
}

TEST_F(VehicleContactSetTest, ModeZeroPushesOutButAppliesNoRestitutionOrFriction)
{
    // A car standing still classifies as no contact: no friction, no restitution.
    AddWall(0.0f, 0.0f);
    body.SetLinearVelocity(Vector4{0, 0, 0.005f, 0});
    set.UpdateMode(body, kDt);
    ASSERT_EQ(set.mode, 0);
    body.SetLinearVelocity(Vector4{3, 0, 5, 0});
    set.Prepare(body);
    set.SolvePenetration(body, kDt, kInvDt);
    ASSERT_TRUE(rows[0].IsActive());
    const Vector4 v = body.linearVelocity;
    EXPECT_LT(v.z, 5.0f);
    set.Summarise(body);
    EXPECT_EQ(set.GetRestitution(), 0.0f);
    set.meanPoint.w = 1.0f;
    set.SolveRestitution(body, kDt);
    set.ApplyFriction(body, kDt);
    EXPECT_EQ(body.linearVelocity.x, v.x);
    EXPECT_EQ(body.linearVelocity.z, v.z);
    EXPECT_EQ(rows[0].normal.w, 0.0f);
}

TEST_F(VehicleContactSetTest, RestitutionPushesButNeverPulls)
{
    struct Case
    {
        float approach, now;
        float lambda;
    };
    // e = 0.5, effective mass 1 at the centre with the turn damped: target -e x approach.
    const Case cases[] = {{-10.0f, -10.0f, 15.0f}, {-10.0f, 4.0f, 1.0f}, {-10.0f, 8.0f, 0.0f}};
    for (const Case& c : cases)
    {
        SetUp();
        set.AddRow(body, Vector4{0, 0, -1, 0}, kOrigin, kOrigin, FlagWord(0));
        rows[0].speeds.x = c.approach;
        rows[0].localPoint.w = 1.0f;
        set.mode = 2;
        set.meanPoint.w = 0.5f;
        body.SetLinearVelocity(Vector4{0, 0, -c.now, 0});
        set.SolveRestitution(body, kDt);
        EXPECT_NEAR(rows[0].normal.w, c.lambda, 1e-5f) << c.now;
        EXPECT_NEAR(set.timers.x, c.lambda, 1e-5f) << c.now;
        EXPECT_NEAR(set.GetTotalNormalImpulse(), c.lambda, 1e-5f) << c.now;
    }
}

TEST_F(VehicleContactSetTest, FrictionScaledByTheCarsMinimumDampingAndStoppedByAStillRow)
{
    struct Case
    {
        float q;
        float change;
    };
    // Sliding at 1 m/s at the centre: stop impulse 1; load 1, mu 0.4 (kinetic): 0.4 x scale.
    const Case cases[] = {{0.5f, -0.4f}, {0.75f, -0.2f}, {1.0f, 0.0f}};
    for (const Case& c : cases)
    {
        Reset(kTuning, c.q, false);
        set.AddRow(body, Vector4{0, 1, 0, 0}, kOrigin, kOrigin, FlagWord(0));
        rows[0].localPoint.w = 1.0f;
        rows[0].normal.w = 1.0f;
        set.meanTarget.w = set.meanNormal.w = 0.4f;
        body.SetLinearVelocity(Vector4{1, 0, 0, 0});
        set.ApplyFriction(body, kDt);
        EXPECT_NEAR(body.linearVelocity.x, 1.0f + c.change, 1e-5f) << c.q;
    }

    // A still active row ends the walk: the sliding row after it gets nothing.
    SetUp();
    set.AddRow(body, Vector4{0, 1, 0, 0}, kOrigin, Vector4{0, 0, 0, 0}, FlagWord(0));
    set.AddRow(body, Vector4{0, 1, 0, 0}, kOrigin, Vector4{0, 0, 0, 0}, FlagWord(0));
    rows[0].localPoint.w = rows[1].localPoint.w = 1.0f;
    rows[0].normal.w = rows[1].normal.w = 1.0f;
    set.meanTarget.w = set.meanNormal.w = 0.4f;
    rows[0].normal = Vector4{1, 0, 0, 1.0f}; // the motion is along row 0's normal
    body.SetLinearVelocity(Vector4{1, 0, 0, 0});
    set.ApplyFriction(body, kDt);
    EXPECT_EQ(body.linearVelocity.x, 1.0f);
}

// The solver reads the one-body header of the record and the set's own fields right after it.
TEST(VehicleContactSetLayoutTest, OwnFieldsFollowTheOneBodyHeader)
{
    VehicleContactSet set{};
    const auto offset =
        reinterpret_cast<const uint8_t*>(&set.modeChangeVelocity) - reinterpret_cast<const uint8_t*>(&set);
    EXPECT_EQ(size_t(offset), sizeof(BodyContactSet));
    EXPECT_EQ(static_cast<BodyContactSet*>(&set), static_cast<void*>(&set)) << "the header starts the record";
}
} // namespace vehicle_contact_set_test
