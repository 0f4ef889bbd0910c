/*
 * Checks the torque path and the brakes against numbers worked out by hand, mostly from tables of
 * cases. The fixture binds the parts to one definition and four wheels, and a test then sets
 * spins, speeds or torques directly and runs a single step. The brake tests need wheels only, and
 * the gearbox test builds its own definition. Most cases start from a new fixture, because a step
 * leaves its result in the wheels and the engine.
 */
#include "vehicle/driveline.h"

#include "vehicle/driving_test_support.h"

#include <gtest/gtest.h>

namespace
{
struct DrivelineFixture : DrivingWheels
{
    Driveline driveline;
    Gearbox gearbox;
    EngineSpeed engine;
    ClutchState clutch;

    DrivelineFixture()
    {
        definition.finalDrive = 3.0f;
        definition.frontDriveShare = 0.25f;
        definition.idleRpm = 1000.0f;
        definition.maxRpm = 6000.0f;
        definition.peakTorqueRpm = 4000.0f;
        definition.torqueValues[0] = 100.0f;
        definition.torqueValues[1] = 200.0f;
        definition.torqueValues[2] = 150.0f;
        definition.brakingValues[0] = -20.0f;
        definition.brakingValues[1] = -50.0f;
        definition.brakingValues[2] = -80.0f;
        definition.inverseEngineInertia = 0.5f;
        definition.holdTorque = 10.0f;
        definition.peakTorque = 400.0f;
        definition.gearCount = 3;
        // With the final drive of 3 this makes a total ratio of 9 in first gear, the figure behind
        // the clutch results below.
        definition.gears[1].ratio = KoMathVPU::Vector4Splat(3.0f);
        // Bound after the definition is filled in, because Bind runs Update at once and that
        // divides by the final drive.
        driveline.Bind(&definition, &wheels[0], &wheels[1], &wheels[2], &wheels[3]);
        gearbox.Bind(&definition);
        gearbox.Reset();
        engine.Bind(&definition);
        clutch.Bind(&definition);
    }
};
} // namespace

TEST(DrivelineTest, AxleWeightsFollowTheMasks)
{
    DrivelineFixture f;
    // With both masks set the rear wins. The masked rows also show that the share is ignored, even
    // a share of 1 that would otherwise send everything to the front.
    const struct
    {
        bool rearOnly, frontOnly;
        float share, front, rear;
    } cases[] = {
        {false, false, 0.25f, 0.25f, 0.75f}, {false, true, 0.25f, 1.0f, 0.0f},
        {true, false, 0.25f, 0.0f, 1.0f},    {true, true, 0.25f, 0.0f, 1.0f},
        {true, false, 1.0f, 0.0f, 1.0f},     {false, false, 1.0f, 1.0f, 0.0f},
    };
    for (const auto& c : cases)
    {
        // The driveline keeps a pointer to the definition, so the new share counts without binding
        // again.
        f.definition.frontDriveShare = c.share;
        f.driveline.SetMasks(c.rearOnly, c.frontOnly);
        EXPECT_EQ(f.driveline.FrontWeight(), c.front) << c.rearOnly << c.frontOnly << c.share;
        EXPECT_EQ(f.driveline.RearWeight(), c.rear) << c.rearOnly << c.frontOnly << c.share;
    }
}

TEST(DrivelineTest, SpeedAndLoadFromTheWheels)
{
    DrivelineFixture f;
    // Four different spins and reactions, so that mixing up two axles would change the sums.
    const float spins[4] = {10.0f, 20.0f, 30.0f, 40.0f};
    for (int i = 0; i < 4; ++i)
    {
        f.SetSpin(i, spins[i]);
        f.wheels[i].driveReaction = KoMathVPU::Vector4Splat(float(i + 1));
    }
    f.driveline.Update();
    // (0.75 (30 + 40) / 2 + 0.25 (10 + 20) / 2) x 9.549296 x 3.
    EXPECT_NEAR(f.driveline.speed, 859.43664f, 1e-2f);
    // ((1 + 2) / 0.25 + (3 + 4) / 0.75) / 3.
    EXPECT_NEAR(f.driveline.load, 7.111111f, 1e-4f);
    // The front weight is now 1 and the rear is left out: (1 + 2) / 1 / 3 = 1.
    f.driveline.SetMasks(false, true);
    f.driveline.Update();
    EXPECT_NEAR(f.driveline.load, 1.0f, 1e-6f) << "only the front axle carries the load";
}

TEST(DrivelineTest, DriveTorqueIsSplitByTheAxleWeights)
{
    const struct
    {
        bool rearOnly, frontOnly;
        float frontSpin, rearSpin;
    } cases[] = {
        // T = 100 x 3; each wheel gets its axle's weight x T x 0.5 for dt 0.1 at inertia 1.
        {false, false, 3.75f, 11.25f},
        {true, false, 0.0f, 15.0f},
        {false, true, 15.0f, 0.0f},
    };
    for (const auto& c : cases)
    {
        // A new fixture for each case, since the torque leaves the wheels spinning.
        DrivelineFixture f;
        f.driveline.SetMasks(c.rearOnly, c.frontOnly);
        f.gearbox.torque = KoMathVPU::Vector4Splat(100.0f);
        f.driveline.ApplyDriveTorque(0.1f, 10.0f, f.gearbox);
        EXPECT_EQ(f.gearbox.torque.x, 0.0f);
        // In the shared case a front wheel gets 0.25 x 300 x 0.5 = 37.5, which over 0.1 s at
        // inertia 1 adds 3.75 rad/s; a rear wheel gets 112.5 and gains 11.25.
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(f.Spin(i), i < 2 ? c.frontSpin : c.rearSpin, 1e-4f) << i;
        // Both wheels of an axle end at the same spin, so the axle's average is that spin. The
        // shared case gives (0.75 x 11.25 + 0.25 x 3.75) x 9.549296 x 3, about 268.6 rpm.
        EXPECT_NEAR(f.driveline.speed,
                    (c.rearOnly    ? 1.0f
                     : c.frontOnly ? 0.0f
                                   : 0.75f) *
                            c.rearSpin * 9.549296f * 3.0f +
                        (c.rearOnly    ? 0.0f
                         : c.frontOnly ? 1.0f
                                       : 0.25f) *
                            c.frontSpin * 9.549296f * 3.0f,
                    1e-2f)
            << "the speed is refreshed after the torque";
    }
}

TEST(EngineSpeedTest, IntegrateFollowsTheCurvesAndThePhases)
{
    // Each row isolates one rule. The zero-base row also has an open clutch, so it shows that zero
    // beats the hold torque, and the downshift row has full throttle, which must not count. From
    // 7000 rpm the speed is first cut to 6000 and then loses 0.5 x 80 x 0.01 x 9.549296 = 3.82.
    const struct
    {
        const char* name;
        float rpm, throttle, engagement;
        bool zeroBase, up, down;
        float scale, torque, after;
    } cases[] = {
        // At the peak point: full 200, engine braking -50; dt 0.01.
        {"full throttle", 4000.0f, 1.0f, 1.0f, false, false, false, 1.0f, 200.0f, 4009.549296f},
        {"throttle demand is squared", 4000.0f, 0.5f, 1.0f, false, false, false, 1.0f, 12.5f, 4000.596831f},
        {"torque scale", 4000.0f, 1.0f, 1.0f, false, false, false, 2.0f, 400.0f, 4019.098592f},
        {"open clutch holds", 4000.0f, 0.0f, 0.05f, false, false, false, 1.0f, 10.0f, 4000.477465f},
        {"upshift holds", 4000.0f, 0.0f, 1.0f, false, true, false, 1.0f, 10.0f, 4000.477465f},
        {"zero base", 4000.0f, 0.0f, 0.05f, true, false, false, 1.0f, 0.0f, 4000.0f},
        {"downshift", 4000.0f, 1.0f, 1.0f, false, false, true, 1.0f, -25.0f, 3998.806338f},
        {"above the maximum", 7000.0f, 0.0f, 1.0f, false, false, false, 1.0f, -80.0f, 5996.180282f},
        {"never below idle", 1000.0f, 0.0f, 1.0f, false, false, true, 1.0f, -25.0f, 1000.0f},
    };
    for (const auto& c : cases)
    {
        DrivelineFixture f;
        f.engine.rpm = KoMathVPU::Vector4Splat(c.rpm);
        f.engine.Integrate(0.01f, 100.0f, c.throttle, c.engagement, c.zeroBase, c.up, c.down, c.scale);
        EXPECT_NEAR(f.engine.torque.x, c.torque, 1e-3f) << c.name;
        EXPECT_NEAR(f.engine.rpm.x, c.after, 2e-3f) << c.name;
        EXPECT_GE(f.engine.rpm.x, 1000.0f) << c.name;
        // The upper limit is applied before the step, so a step that starts near 6000 may end a
        // little above it; 20 rpm is the room given for that.
        EXPECT_LE(f.engine.rpm.x, 6000.0f + 20.0f) << c.name;
    }
}

TEST(EngineSpeedTest, TheCurvePointsAreSetBeforeEveryLookup)
{
    DrivelineFixture f;
    EXPECT_NEAR(f.engine.FullTorque(4000.0f), 200.0f, 1e-3f);
    // Changed after a lookup has already been made, so a curve kept from the first call would
    // still answer 200.
    f.definition.torqueValues[1] = 300.0f;
    EXPECT_NEAR(f.engine.FullTorque(4000.0f), 300.0f, 1e-3f);
    // At maxRpm and at idle the curves give their outer values exactly, up to rounding.
    EXPECT_NEAR(f.engine.BrakingTorque(6000.0f), -80.0f, 1e-3f);
    EXPECT_NEAR(f.engine.FullTorque(1000.0f), 100.0f, 1e-3f);
}

TEST(ClutchTest, CoupleEqualisesWithinOneStepScaledByTheEngagement)
{
    // A slip of 1000 rpm is 104.72 rad/s, and divided by 81.5 and by dt 0.01 it gives 128.49. Half
    // the engagement halves the torque but quarters the load, which is squared. In the last row
    // the engine would fall to about 998.8 and is held at 1000, while the gearbox still gets the
    // full torque.
    const struct
    {
        float engine, input, engagement, torque, after, load;
    } cases[] = {
        // m = 1 / ((1 + 1) 0.5 (0.25 + 0.75) x (3 x 3)^2 + 0.5) = 1 / 81.5; dt 0.01.
        {3000.0f, 2000.0f, 1.0f, 128.49055f, 2993.86465f, 0.103185f},
        {3000.0f, 2000.0f, 0.5f, 64.245275f, 2996.93233f, 0.025796f},
        {3000.0f, 2000.0f, 0.0f, 0.0f, 3000.0f, 0.0f},
        // Dragged towards the gearbox, never below idle.
        {1005.0f, 0.0f, 1.0f, 128.49055f * 1.005f, 1000.0f, 0.10422f},
    };
    for (const auto& c : cases)
    {
        DrivelineFixture f;
        f.engine.rpm = KoMathVPU::Vector4Splat(c.engine);
        f.gearbox.inputSpeed = KoMathVPU::Vector4Splat(c.input);
        f.clutch.SetEngagement(KoMathVPU::Vector4Splat(c.engagement));
        f.clutch.Couple(0.01f, 100.0f, f.engine, f.gearbox, f.driveline);
        // The gearbox side carries the clutch torque times the gear ratio of 3; the final drive
        // comes in later, when the torque goes to the wheels.
        EXPECT_NEAR(f.gearbox.torque.x, 3.0f * c.torque, 1e-2f) << c.engine << " " << c.engagement;
        EXPECT_NEAR(f.engine.rpm.x, c.after, 2e-3f) << c.engine << " " << c.engagement;
        EXPECT_NEAR(f.clutch.Load(), c.load, 1e-4f) << c.engine << " " << c.engagement;
    }
    DrivelineFixture f;
    // A peak torque well below what the clutch passes here, so the quotient goes above 1 and has
    // to be cut.
    f.definition.peakTorque = 50.0f;
    f.engine.rpm = KoMathVPU::Vector4Splat(3000.0f);
    f.clutch.SetEngagement(KoMathVPU::Vector4Splat(1.0f));
    f.clutch.Couple(0.01f, 100.0f, f.engine, f.gearbox, f.driveline);
    EXPECT_EQ(f.clutch.Load(), 1.0f) << "the load is clamped before it is squared";
}

TEST(WheelBrakeTest, FirstPassIsLimitedByTheStoppingTorque)
{
    // Inertia 2, dt 1/60: the stopping torque at 10 rad/s is 10 x 2 x 60 = 1200.
    const struct
    {
        const char* name;
        float spin, demand, capacity;
        bool lock;
        float applied;
    } cases[] = {
        {"half pedal gives a quarter", 10.0f, 0.5f, 1000.0f, false, -250.0f},
        {"at most the stopping torque", 10.0f, 1.0f, 5000.0f, false, -1200.0f},
        {"backwards", -10.0f, 1.0f, 500.0f, false, 500.0f},
        {"a wheel at rest gets nothing", 0.0f, 1.0f, 5000.0f, false, 0.0f},
        {"locked ignores amount and capacity", 10.0f, 0.0f, 0.0f, true, -1200.0f},
        {"demand above one", 10.0f, 3.0f, 100.0f, false, -100.0f},
    };
    for (const auto& c : cases)
    {
        DrivingWheels w(2.0f);
        WheelBrake brake;
        brake.Bind(&w.wheels[0], c.capacity);
        w.SetSpin(0, c.spin);
        brake.FirstPass(1.0f / 60.0f, 60.0f, c.demand, c.lock);
        EXPECT_NEAR(brake.appliedTorque, c.applied, 1e-2f) << c.name;
        EXPECT_LE(brake.amount, 1.0f) << c.name;
        // Never reversed within the step.
        EXPECT_GE(w.Spin(0) * c.spin, -1e-3f) << c.name;
    }
}

TEST(WheelBrakeTest, BothPassesStayWithinTheCapacity)
{
    DrivingWheels w(2.0f);
    WheelBrake brake;
    brake.Bind(&w.wheels[0], 300.0f);
    w.SetSpin(0, 10.0f);
    brake.FirstPass(1.0f / 60.0f, 60.0f, 1.0f, false);
    // 300 for 1/60 s at inertia 2 takes off 2.5 rad/s.
    EXPECT_NEAR(w.Spin(0), 7.5f, 1e-4f);
    // The stopping torque is now 900, so this pass asks for 300 more; the total of -600 is cut to
    // -300 and nothing is added, which is why the spin stays at 7.5.
    brake.SecondPass(1.0f / 60.0f, 60.0f);
    EXPECT_NEAR(brake.appliedTorque, -300.0f, 1e-3f) << "the total is clamped to the capacity";
    EXPECT_NEAR(w.Spin(0), 7.5f, 1e-4f);

    // With room under the capacity the second pass tops up to what the new speed allows.
    DrivingWheels v(2.0f);
    WheelBrake light;
    light.Bind(&v.wheels[0], 1000.0f);
    v.SetSpin(0, 10.0f);
    light.FirstPass(1.0f / 60.0f, 60.0f, 0.5f, false); // -250, spin 10 - 250 / 120
    const float spin = 10.0f - 250.0f / 120.0f;
    EXPECT_NEAR(v.Spin(0), spin, 1e-4f);
    light.SecondPass(1.0f / 60.0f, 60.0f);
    // The stopping torque at 7.9167 rad/s is 950 and a quarter of it is 237.5, below the 250 from
    // the capacity. The total of -487.5 stays within 1000.
    const float m = std::min(0.25f * 1000.0f, 0.25f * spin * 120.0f);
    EXPECT_NEAR(light.appliedTorque, std::max(-250.0f - m, -1000.0f), 1e-2f);

    // A locked brake stops the wheel again in the second pass.
    DrivingWheels l(2.0f);
    WheelBrake locked;
    // Neither capacity nor pedal, so the lock alone must do the stopping.
    locked.Bind(&l.wheels[0], 0.0f);
    l.SetSpin(0, 10.0f);
    locked.FirstPass(1.0f / 60.0f, 60.0f, 0.0f, true);
    EXPECT_NEAR(l.Spin(0), 0.0f, 1e-4f);
    // Sets the wheel turning again between the passes. The second pass takes no lock argument and
    // has to use the one the first pass stored.
    l.SetSpin(0, 4.0f);
    locked.SecondPass(1.0f / 60.0f, 60.0f);
    EXPECT_NEAR(l.Spin(0), 0.0f, 1e-4f);
}

// The gear's ratio and the gear a speed calls for, with the gear and speed at their edges.
TEST(GearboxTest, RatioAndGearForSpeedAtTheirEdgesAndWithoutADefinition)
{
    Gearbox none;
    none.gear = 2;
    EXPECT_EQ(none.Ratio(), 0.0f) << "no definition";
    // With a definition a speed of -50 could call for reverse; without one the answer is first
    // gear whatever the speed.
    EXPECT_EQ(none.GearForSpeed(-50.0f), 1) << "no definition: first";

    DrivetrainDefinition def;
    def.Reset();
    def.gearCount = 4;
    // The last slot differs from the unused zeros before it, so the clamp for gears 8 and 100 can
    // be told apart. Gear 7 is past gearCount and still reads its own ratio.
    const float ratios[8] = {-3.5f, 3.2f, 2.1f, 1.4f, 0.0f, 0.0f, 0.0f, 0.75f};
    const float thresholds[4] = {2.0f, 10.0f, 20.0f, 30.0f};
    for (int g = 0; g < 8; ++g)
        def.gears[g].ratio = KoMathVPU::Vector4Splat(ratios[g]);
    for (int g = 0; g < 4; ++g)
        def.gears[g].speedThreshold = KoMathVPU::Vector4Splat(thresholds[g]);
    Gearbox box;
    box.Bind(&def);
    const struct
    {
        int32_t gear;
        float ratio;
    } ratioCases[] = {{0, -3.5f}, {1, 3.2f}, {3, 1.4f}, {7, 0.75f}, {-1, -3.5f}, {8, 0.75f}, {100, 0.75f}};
    for (const auto& c : ratioCases)
    {
        box.gear = c.gear;
        EXPECT_EQ(box.Ratio(), c.ratio) << "gear " << c.gear;
    }
    // A speed exactly on a threshold stays in the lower gear: -2 is not yet reverse, 10 is still
    // first and 20 still second. With a gearCount of 4 the highest gear is 3, so the threshold of
    // 30 is not consulted.
    const struct
    {
        float speed;
        int32_t gear;
    } speedCases[] = {{-2.5f, 0}, {-2.0f, 1}, {0.0f, 1}, {10.0f, 1}, {10.5f, 2},
                      {20.0f, 2}, {20.5f, 3}, {500.0f, 3}};
    for (const auto& c : speedCases)
        EXPECT_EQ(box.GearForSpeed(c.speed), c.gear) << "speed " << c.speed;
}
