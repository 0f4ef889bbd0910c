/*
 * Checks how a handling definition is built, refreshed, reset and copied, using one fixture that
 * holds a full set of attribute records. The records sit in the fixture and the definition keeps
 * pointers to them, so a test can change a record and refresh to see the change arrive. Most tests
 * reset a definition, build it from the fixture and compare derived values with hand-worked ones.
 * Others take records away or give odd gear counts to pin down what is skipped, limited or left
 * unchanged.
 */
#include "vehicle/handling_definition.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using KoMathVPU::Vector4;

// A complete set of attribute records, every value distinct so a misplaced copy shows.
struct HandlingFixture
{
    // Fills the records and then links them through the top attribute record. Those links point at
    // members of this same object, so a fixture must stay where it was built.
    HandlingFixture()
    {
        engine.maxRpm = 7000.0f;
        engine.idleRpm = 800.0f;
        // This inertia and the steering times below are powers of two, so their reciprocals are
        // round numbers: 4 here, then 2, 4 and 8.
        engine.inertia = 0.25f;
        engine.idleHold = 30.0f;
        engine.peakTorqueRpm = 4500.0f;
        engine.torqueAtIdle = 200.0f;
        engine.torqueAtPeak = 400.0f;
        engine.torqueAtMax = 300.0f;
        engine.brakingAtIdle = -10.0f;
        engine.brakingAtPeak = -40.0f;
        engine.brakingAtMax = -60.0f;
        engine.peakTorque = 410.0f;
        engine.finalDrive = 3.5f;
        engine.frontDriveShare = 0.3f;
        engine.shiftTime = 0.2f;
        engine.crankDuration = 0.7f;
        engine.limiterCutTime = 0.15f;
        engine.boostMultiplier = 1.6f;
        engine.alternativeBoostMultiplier = 2.2f;
        // Gear i gets values that name it: entry 5 holds threshold 50, shift up 6005, ratio 1.5
        // and shift down 2005, so a wrong index shows at once.
        for (int i = 0; i < 8; ++i)
            gearList[i] = GearAttributes{10.0f * i, 6000.0f + i, 4.0f - 0.5f * i, 2000.0f + i};
        // The 1234 must not turn up in a built definition, because reverse takes 1.1 x idle as its
        // shift-down speed.
        gearbox.reverse = GearAttributes{-3.0f, 5000.0f, -3.5f, 1234.0f};
        gearbox.gears = gearList;
        // Two fewer than the list holds, so entries 6 and 7 exist with real values and must still
        // be left out.
        gearbox.gearCount = 6;
        steering.maxLockDegrees = 40.0f;
        steering.steeringTime = 0.5f;
        steering.counterSteerGain = 1.5f;
        steering.crossOverTime = 0.25f;
        steering.returnTime = 0.125f;
        steering.speeds[0] = 0.0f;
        steering.speeds[1] = 1.0f;
        steering.speeds[2] = 1.0f;
        steering.speedEnd = 100.0f;
        steering.locks[0] = 0.0f;
        steering.locks[1] = 1.0f;
        steering.locks[2] = 1.0f;
        steering.lockEnd = 5.0f;
        steering.counterSteerAssist = 1;
        // Front entry i of block b is 100 b + i and the rear one is its negative, so [5][11] reads
        // 511 in front and -511 at the rear. Swapped suspensions or blocks would show.
        for (int b = 0; b < 6; ++b)
            for (int i = 0; i < 12; ++i)
            {
                frontBlocks[b][i] = 100.0f * b + i;
                rearBlocks[b][i] = -100.0f * b - i;
            }
        for (int b = 0; b < 6; ++b)
        {
            front.curveBlocks[b] = frontBlocks[b];
            rear.curveBlocks[b] = rearBlocks[b];
        }
        front.secondCurve[3] = 7.0f;
        rear.secondCurve[3] = -7.0f;
        // Both kept values have exact binary forms, so the tests can compare them with plain
        // equality.
        front.keptValue = 0.125;
        rear.keptValue = 0.5;
        aero.dragCoefficients[2] = 0.3f;
        aero.topSpeed = 80.0f;
        attributes.frontBrakeTorque = 1500.0f;
        attributes.rearBrakeTorque = 900.0f;
        attributes.slipstreamDragFactor = 0.5f;
        response.curveShape = 0.6f;
        sensitivity = SteeringSensitivityAttributes{0.2f, 0.9f};
        attributes.steeringResponse = &response;
        attributes.sensitivity = &sensitivity;
        attributes.engine = &engine;
        attributes.gearbox = &gearbox;
        attributes.steering = &steering;
        attributes.frontSuspension = &front;
        attributes.rearSuspension = &rear;
        attributes.tyre = &tyre;
        attributes.aero = &aero;
        attributes.wheelspin = &wheelspin;
        attributes.handbrake = &handbrake;
        attributes.throttleResponse = &throttle;
        wheelspin.speedPenalty = 0.75f;
        throttle.speedWindow[3] = 30.0f;
    }

    EngineAttributes engine;
    GearAttributes gearList[8];
    GearboxAttributes gearbox;
    SteeringAttributes steering;
    SteeringResponseAttributes response;
    SteeringSensitivityAttributes sensitivity;
    float frontBlocks[6][12];
    float rearBlocks[6][12];
    SuspensionAttributes front;
    SuspensionAttributes rear;
    TyreAttributeRecord tyre;
    AeroAttributes aero;
    WheelspinAttributes wheelspin;
    HandbrakeAttributes handbrake;
    ThrottleResponseAttributes throttle;
    VehicleAttributes attributes;
};

TEST(HandlingDefinitionTest, BuildDerivesTheDrivetrainValues)
{
    HandlingFixture f;
    HandlingDefinition h;
    // Build skips what has no record, so the reset first gives every block a known starting state.
    h.Reset();
    EXPECT_TRUE(h.Build(&f.attributes, &f));
    EXPECT_TRUE(h.IsBuilt());
    const DrivetrainDefinition& d = h.drivetrain;
    EXPECT_EQ(d.maxRpm, 7000.0f);
    EXPECT_EQ(d.idleRpm, 800.0f);
    EXPECT_NEAR(d.inverseEngineInertia, 4.0f, 1e-6f) << "a reciprocal of the inertia";
    // Dividing by the inverse inertia is the same as multiplying by the inertia: 30 x 0.25 = 7.5.
    EXPECT_NEAR(d.holdTorque, 30.0f / 4.0f, 1e-5f) << "hold value over the inverse inertia";
    EXPECT_EQ(d.peakTorqueRpm, 4500.0f);
    EXPECT_EQ(d.torqueValues[1], 400.0f);
    EXPECT_EQ(d.brakingValues[2], -60.0f);
    EXPECT_EQ(d.finalDrive, 3.5f);
    EXPECT_EQ(d.frontDriveShare, 0.3f);
    EXPECT_EQ(d.limiterCutTime, 0.15f);
    // The two boost multipliers sit in lanes x and z, with zeros between and after them.
    EXPECT_EQ(d.boost.x, 1.6f);
    EXPECT_EQ(d.boost.z, 2.2f);
    EXPECT_EQ(d.range.x, 0.0f);
    EXPECT_EQ(d.range.y, 7000.0f);
    ASSERT_EQ(d.gearCount, 6);
    ASSERT_NE(d.topGearNeedsInput, nullptr);

    // Reverse and first shift down at 1.1 x idle; the others take their own values.
    struct
    {
        int gear;
        // down is 880 for gears 0 and 1, although the records say 1234 and 2001; from gear 2 on
        // the record's own number is kept.
        float threshold, up, ratio, down;
    } const cases[] = {
        {0, -3.0f, 5000.0f, -3.5f, 880.0f},
        {1, 10.0f, 6001.0f, 3.5f, 880.0f},
        {2, 20.0f, 6002.0f, 3.0f, 2002.0f},
        {5, 50.0f, 6005.0f, 1.5f, 2005.0f},
    };
    for (const auto& c : cases)
    {
        const GearRecord& g = d.gears[c.gear];
        // Each of the four checks reads a different lane, which also shows that the values were
        // spread over the whole vector.
        EXPECT_EQ(g.speedThreshold.x, c.threshold) << c.gear;
        EXPECT_EQ(g.shiftUpRpm.y, c.up) << c.gear;
        EXPECT_EQ(g.ratio.z, c.ratio) << c.gear;
        EXPECT_NEAR(g.shiftDownRpm.w, c.down, 1e-3f) << c.gear;
    }
    // The list does hold an entry 6, with ratio 4 - 3 = 1, so a zero here proves that the count
    // stopped the copy.
    EXPECT_EQ(d.gears[6].ratio.x, 0.0f) << "records past the count stay zero";

    EXPECT_EQ(h.top.brakeTuning.x, 1500.0f);
    EXPECT_EQ(h.top.brakeTuning.y, 900.0f);
    EXPECT_EQ(h.response.shape.x, 0.6f);
    EXPECT_EQ(h.response.SensitivityA(), 0.2f);
    EXPECT_EQ(h.response.SensitivityB(), 0.9f);
    EXPECT_EQ(h.response.last.w, 10.0f);
    EXPECT_EQ(h.wheelspin.values.w, 0.75f);
    EXPECT_EQ(h.throttleResponse.speedWindow.w, 30.0f);
    EXPECT_EQ(h.aero.topSpeed, 80.0f);
    EXPECT_EQ(h.tyre.attributes, &f.tyre);
}

TEST(HandlingDefinitionTest, BuildDerivesTheSteeringValuesAndTheLockCurve)
{
    HandlingFixture f;
    HandlingDefinition h;
    h.Reset();
    h.Build(&f.attributes, nullptr);
    const SteeringDefinition& s = h.steering;
    EXPECT_EQ(s.maxLockDegrees, 40.0f);
    // The expected rates are the reciprocals of 0.5, 0.25 and 0.125 s. They are compared with a
    // tolerance because the reciprocal comes from a refined estimate.
    EXPECT_NEAR(s.rateScale, 2.0f, 1e-6f);
    EXPECT_NEAR(s.crossingRate, 4.0f, 1e-6f);
    EXPECT_NEAR(s.returningRate, 8.0f, 1e-6f);
    EXPECT_EQ(s.counterSteerGain, 1.5f);
    EXPECT_EQ(s.counterSteerAssist, 1);
    // Control values (0, 1, 1) on both axes sample 0.42 at t = 1/6.
    EXPECT_NEAR(s.speedToLock.points[1].x, 0.42f, 0.005f);
    EXPECT_NEAR(s.speedToLock.points[1].y, 0.42f, 0.005f);
    // The last point carries the end speed and end lock just as the record gives them.
    EXPECT_EQ(s.speedToLock.points[7].x, 100.0f);
    EXPECT_EQ(s.speedToLock.points[7].y, 5.0f);
}

TEST(HandlingDefinitionTest, SuspensionsTakeTheirOwnRecordsCurves)
{
    HandlingFixture f;
    f.front.curveBlocks[4] = nullptr;
    HandlingDefinition h;
    h.Reset();
    // A marker written after the reset and before the build. Block 4 has no source, so the marker
    // has to survive the build.
    h.frontSuspension.firstCurves[4][2] = 55.0f;
    h.Build(&f.attributes, nullptr);
    EXPECT_EQ(h.frontSuspension.enabled, 1);
    EXPECT_EQ(h.rearSuspension.enabled, 1);
    EXPECT_EQ(h.frontSuspension.firstCurves[5][11], 511.0f);
    EXPECT_EQ(h.rearSuspension.firstCurves[5][11], -511.0f);
    EXPECT_EQ(h.frontSuspension.firstCurves[4][2], 55.0f) << "a missing block reference copies nothing";
    EXPECT_EQ(h.frontSuspension.secondCurves[3], 7.0f);
    EXPECT_EQ(h.rearSuspension.secondCurves[3], -7.0f);
    EXPECT_EQ(h.frontSuspension.keptValue, 0.125);
    EXPECT_EQ(h.rearSuspension.keptValue, 0.5);

    // A refresh follows a changed record, every part of both suspensions.
    f.frontBlocks[0][0] = -1.0f;
    f.rearBlocks[2][3] = 42.0f;
    f.front.secondCurve[1] = 3.5f;
    f.rear.secondCurve[3] = -9.0f;
    f.front.keptValue = 0.25;
    f.rear.keptValue = 2.0;
    h.Refresh();
    EXPECT_EQ(h.frontSuspension.firstCurves[0][0], -1.0f);
    EXPECT_EQ(h.rearSuspension.firstCurves[2][3], 42.0f);
    EXPECT_EQ(h.frontSuspension.secondCurves[1], 3.5f);
    EXPECT_EQ(h.frontSuspension.secondCurves[3], 7.0f);
    EXPECT_EQ(h.rearSuspension.secondCurves[3], -9.0f);
    EXPECT_EQ(h.frontSuspension.keptValue, 0.25);
    EXPECT_EQ(h.rearSuspension.keptValue, 2.0);
}

TEST(HandlingDefinitionTest, OptionalRecordsSetOnlyTheirFlags)
{
    HandlingFixture f;
    f.attributes.handbrake = nullptr;
    f.attributes.wheelspin = nullptr;
    HandlingDefinition h;
    h.Reset();
    h.Build(&f.attributes, nullptr);
    // The two missing records show up differently: the handbrake clears its present flag, while
    // the wheelspin block is never switched on.
    EXPECT_EQ(h.handbrake.present, 0);
    EXPECT_EQ(h.wheelspin.enabled, 0);

    HandlingFixture g;
    HandlingDefinition k;
    k.Reset();
    k.Build(&g.attributes, nullptr);
    EXPECT_EQ(k.handbrake.present, 1);
    EXPECT_EQ(k.handbrake.record, &g.handbrake);
    EXPECT_EQ(k.wheelspin.enabled, 1);

    // No records at all still builds.
    HandlingDefinition e;
    e.Reset();
    EXPECT_TRUE(e.Build(nullptr, nullptr));
    EXPECT_TRUE(e.IsBuilt());
    // Without an engine record the drivetrain refresh returns before it reaches the gears, so the
    // count stays at the 0 it had before.
    EXPECT_EQ(e.drivetrain.gearCount, 0);
}

TEST(HandlingDefinitionTest, GearDataBeyondTheEightRecordsIsNotRead)
{
    // A count larger than the records a definition holds, or negative, stays within them.
    HandlingFixture f;
    const struct
    {
        // count goes into the gearbox record and expected is what the definition may hold. A count
        // of 8 passes unchanged, 1 leaves reverse alone, and a negative count leaves not even
        // reverse.
        int32_t count;
        int32_t expected;
    } cases[] = {{9, 8}, {1000, 8}, {-3, 0}, {8, 8}, {1, 1}};
    for (const auto& c : cases)
    {
        f.gearbox.gearCount = c.count;
        // A new definition for each row, so gears filled by an earlier count cannot affect the
        // next one.
        HandlingDefinition h;
        h.Reset();
        h.Build(&f.attributes, nullptr);
        EXPECT_EQ(h.drivetrain.gearCount, c.expected) << c.count;
    }
    f.gearbox.gearCount = 6;
    // The record still claims six gears, but without a list the count falls to 1, because reverse
    // is stored in the gearbox record itself.
    f.gearbox.gears = nullptr;
    HandlingDefinition h;
    h.Reset();
    h.Build(&f.attributes, nullptr);
    EXPECT_EQ(h.drivetrain.gearCount, 1) << "only reverse without a gear list";
    // That one record is reverse, whole.
    const GearRecord& reverse = h.drivetrain.gears[0];
    EXPECT_EQ(reverse.speedThreshold.x, -3.0f);
    EXPECT_EQ(reverse.shiftUpRpm.y, 5000.0f);
    EXPECT_EQ(reverse.ratio.z, -3.5f);
    EXPECT_NEAR(reverse.shiftDownRpm.w, 880.0f, 1e-3f) << "1.1 x idle";
    EXPECT_EQ(h.drivetrain.gears[1].ratio.x, 0.0f) << "no forward gear";
}

TEST(HandlingDefinitionTest, BlockResetsFollowTheirTable)
{
    HandlingFixture f;
    HandlingDefinition h;
    h.Reset();
    h.Build(&f.attributes, nullptr);
    // Moves the value away from its default, which Build does not touch, so the 0.8 expected below
    // can only come from the reset.
    h.steering.shapeParameter = 0.1f;
    h.Reset();
    EXPECT_FALSE(h.IsBuilt());

    const DrivetrainDefinition& d = h.drivetrain;
    EXPECT_EQ(d.enabled, 0);
    // After a reset all four lanes hold -1000, whereas a build writes 0 to three of them and the
    // largest rpm to y. The two states cannot be confused.
    for (float lane : {d.range.x, d.range.y, d.range.z, d.range.w})
        EXPECT_EQ(lane, -1000.0f);
    EXPECT_EQ(d.following.x, 0.0f);
    EXPECT_EQ(d.following.y, 1.0f);
    EXPECT_EQ(d.following.z, 0.0f);
    for (const GearRecord& g : d.gears)
    {
        EXPECT_EQ(g.ratio.x, 0.0f);
        EXPECT_EQ(g.shiftDownRpm.x, 0.0f);
    }
    EXPECT_EQ(d.idleRpm, 0.0f);
    EXPECT_EQ(d.holdTorque, 0.0f);

    EXPECT_EQ(h.steering.enabled, 0);
    EXPECT_EQ(h.steering.shapeParameter, 0.8f);
    EXPECT_EQ(h.steering.counterSteerAssist, 0);
    EXPECT_EQ(h.steering.rateScale, 0.0f);

    // Suspensions only switch off; their curves stay.
    EXPECT_EQ(h.frontSuspension.enabled, 0);
    // The curve data from the build is still there after the reset, so code must go by the enabled
    // flag and not by the contents.
    EXPECT_EQ(h.frontSuspension.firstCurves[5][11], 511.0f);
    EXPECT_EQ(h.rearSuspension.keptValue, 0.5);

    EXPECT_EQ(h.handbrake.enabled, 0);
    EXPECT_EQ(h.handbrake.present, 0);
    EXPECT_EQ(h.aero.topSpeed, 0.0f);
    EXPECT_EQ(h.wheelspin.values.w, 0.0f);
    EXPECT_EQ(h.throttleResponse.speedWindow.w, 0.0f);
    EXPECT_EQ(h.top.brakeTuning.x, 0.0f);
    EXPECT_EQ(h.response.sensitivity.x, 0.0f);

    // Every block is switched off, the ones built with a flag and without.
    const struct
    {
        const char* block;
        // Held by reference to the shared base, so each row reads the flag of the real block and
        // not of a copy. The optional block is not in the list because the reset leaves it alone.
        const DrivingModelComponent& component;
    } blocks[] = {{"top", h.top},
                  {"response", h.response},
                  {"drivetrain", h.drivetrain},
                  {"steering", h.steering},
                  {"rear suspension", h.rearSuspension},
                  {"front suspension", h.frontSuspension},
                  {"tyre", h.tyre},
                  {"aero", h.aero},
                  {"wheelspin", h.wheelspin},
                  {"handbrake", h.handbrake},
                  {"throttle response", h.throttleResponse}};
    for (const auto& b : blocks)
        EXPECT_EQ(b.component.enabled, 0) << b.block;
    for (float lane : {h.top.brakeTuning.x, h.top.brakeTuning.y, h.top.brakeTuning.z, h.top.brakeTuning.w})
        EXPECT_EQ(lane, 0.0f);
}

TEST(HandlingDefinitionTest, ACopyTakesTheValuesAndKeepsItsOwnInterfaces)
{
    HandlingFixture f;
    HandlingDefinition built;
    built.Reset();
    built.Build(&f.attributes, nullptr);
    HandlingRecord copy;
    // The target is reset first, so the built flag and gear values checked below must have come
    // from the assignment.
    copy.Reset();
    copy = built;
    EXPECT_TRUE(copy.IsBuilt());
    EXPECT_EQ(copy.drivetrain.gears[2].shiftUpRpm.x, 6002.0f);
    // Resetting the copy must leave the source built, which shows that each holds its own blocks.
    copy.Reset();
    EXPECT_FALSE(copy.IsBuilt());
    EXPECT_TRUE(built.IsBuilt());
}
} // namespace
