/*
 * Steps SteeringState with hand-computed numbers and compares its public fields: target, position,
 * lock, wheel angle and the separate steering-wheel position. A test makes a fixture, edits the
 * definition or the starting state, steps it and reads the result; the state works through
 * pointers into the fixture, so such edits take effect without binding again. The tables build a
 * new fixture for each row, which keeps one row's position out of the next.
 */
#include "vehicle/steering.h"

#include "vehicle/handling_definition.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using KoMathVPU::Vector4;

constexpr float kDeg = 0.017453292f;

struct SteeringFixture
{
    SteeringDefinition definition;
    ResponseDefinition tuning;
    SteeringState state;
    Vector4 axes[3] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};

    explicit SteeringFixture(float lockDegrees = 30.0f)
    {
        definition.Reset();
        definition.shapeParameter = 1.0f; // linear, so targets read plainly
        // The curve is flat: breakpoints at speeds 0 to 70 share one lock, so the speed passed to
        // Step does not alter the lock a test expects.
        for (int i = 0; i < 8; ++i)
            definition.speedToLock.points[i] = PiecewiseLinearCurve::Breakpoint{10.0f * i, lockDegrees};
        definition.maxLockDegrees = 40.0f;
        definition.rateScale = 2.0f;
        definition.returningRate = 0.5f;
        definition.crossingRate = 3.0f;
        tuning.Reset();
        tuning.sensitivity = Vector4{0.2f, 0.6f, 0.0f, 0.0f};
        state.Bind(&definition, &tuning);
    }

    // Puts the input and rate first. The defaults move straight along z, forward for these
    // identity axes, so no sideways slide enters a test unless it passes its own velocity.
    void Step(float input, float rate = 0.1f, bool instant = false, float speed = 10.0f,
              Vector4 velocity = Vector4{0, 0, 10, 0}, bool sensitivity = false, float sign = 1.0f)
    {
        state.Step(input, speed, velocity, Vector4{}, axes, false, sensitivity, sign, rate, instant);
    }
};
} // namespace

TEST(SteeringTest, DigitalInputReachesItsTargetAtOnce)
{
    SteeringFixture f;
    f.definition.shapeParameter = SteeringDefinition::kDefaultShape;
    f.Step(1.0f, 0.1f, true);
    EXPECT_FLOAT_EQ(f.state.position, 1.0f);
    EXPECT_FLOAT_EQ(f.state.lockDegrees, 30.0f);
    // Positive input gives a negative wheel angle: 1.0 of 30 degrees, negated, in radians.
    EXPECT_NEAR(f.state.wheelAngle, -30.0f * kDeg, 1e-6f);

    // A quarter input is shaped to its square root before the curve.
    SteeringFixture g;
    // The root belongs to the instant path: 0.25 becomes 0.5 although the shape is linear, while
    // the analogue table below reaches 0.55 from an input of 0.55.
    g.Step(0.25f, 0.1f, true);
    EXPECT_NEAR(g.state.target, 0.5f, 1e-6f);
    EXPECT_NEAR(g.state.position, 0.5f, 1e-6f);
}

TEST(SteeringTest, AnalogueInputFollowsAtTheRates)
{
    // Worked from r: returning moves 0.2 x 0.5 = 0.1, so 0.5 falls to 0.4; crossing moves 0.2 x 3
    // = 0.6, so 0.5 reaches -0.1 and not yet -0.5. A target 0.05 away is nearer than one step of
    // 0.2, so it is met exactly instead of overshot.
    const struct
    {
        const char* name;
        float start, input;
        bool sensitivity;
        float after;
        bool returning, crossing;
        float sign = 1.0f;
    } cases[] = {
        // r = rateScale 2 x rate 0.1 = 0.2, x 0.5 returning, x 3 crossing.
        {"towards the lock", 0.0f, 1.0f, false, 0.2f, false, false},
        {"returning", 0.5f, 0.2f, false, 0.4f, true, false},
        {"crossing", 0.5f, -0.5f, false, -0.1f, false, true},
        {"close target reached", 0.5f, 0.55f, false, 0.55f, false, false},
        // The remapped target is -0.6: crossing, but at the plain rate.
        {"masks cleared under sensitivity", 0.5f, -0.5f, true, 0.3f, false, false, -1.0f},
    };
    for (const auto& c : cases)
    {
        SteeringFixture f;
        f.state.position = c.start;
        f.Step(c.input, 0.1f, false, 10.0f, Vector4{0, 0, 10, 0}, c.sensitivity, c.sign);
        EXPECT_NEAR(f.state.position, c.after, 1e-5f) << c.name;
        EXPECT_EQ(f.state.returningMask, c.returning) << c.name;
        EXPECT_EQ(f.state.crossingMask, c.crossing) << c.name;
    }
}

TEST(SteeringTest, SensitivityRemapUsesTheTuningValues)
{
    // The fixture's sensitivity supplies 0.2 and 0.6. Input on the sign's side spreads over 0.2 to
    // 1, input against it over 0.2 to 0.6, and in both cases the sign, not the input, decides the
    // side of the target.
    const struct
    {
        float input, sign, target;
    } cases[] = {
        {0.5f, 1.0f, 0.6f},    // 0.5 (1 - 0.2) + 0.2
        {-0.5f, 1.0f, 0.4f},   // (0.5 (0.6 - 0.2) + 0.2) x 1
        {-0.5f, -1.0f, -0.6f}, // v = 0.5 on the sign's side
        {2.0f, 1.0f, 1.0f},    // clamped before the remap
        {0.0f, 1.0f, 0.2f},    // no input: the lowest value on the sign's side
        {0.5f, 0.0f, 0.0f},    // no sign: no target
    };
    for (const auto& c : cases)
    {
        SteeringFixture f;
        f.Step(c.input, 0.1f, false, 10.0f, Vector4{0, 0, 10, 0}, true, c.sign);
        EXPECT_NEAR(f.state.target, c.target, 1e-5f) << c.input << " " << c.sign;
    }
}

TEST(SteeringTest, CounterSteeringOpensTheLockUpToTheMaximum)
{
    const struct
    {
        const char* name;
        uint8_t assist;
        float gain, input, lock;
    } cases[] = {
        // Sliding right at atan(5 / 20) = 14.036 degrees.
        {"counter-steer", 1, 1.0f, -1.0f, 14.036243f},
        {"capped at the maximum", 1, 10.0f, -1.0f, 40.0f},
        {"steering into the slide", 1, 1.0f, 1.0f, 10.0f},
        {"assist off", 0, 1.0f, -1.0f, 10.0f},
    };
    for (const auto& c : cases)
    {
        SteeringFixture f(10.0f);
        f.definition.counterSteerAssist = c.assist;
        f.definition.counterSteerGain = c.gain;
        f.Step(c.input, 0.1f, true, 20.0f, Vector4{5, 0, 20, 0});
        EXPECT_NEAR(f.state.lockDegrees, c.lock, 2e-3f) << c.name;
    }
    SteeringFixture none(0.0f);
    none.definition.counterSteerAssist = 1;
    none.definition.counterSteerGain = 1.0f;
    none.Step(-1.0f, 0.1f, true, 20.0f, Vector4{5, 0, 20, 0});
    EXPECT_EQ(none.state.lockDegrees, 0.0f) << "a speed without lock is not opened up";
    SteeringFixture f(50.0f);
    f.Step(1.0f, 0.1f, true);
    EXPECT_NEAR(f.state.lockDegrees, 40.0f, 1e-4f) << "the curve too is capped at the maximum lock";
}

TEST(SteeringTest, TheSteeringWheelReturnsToTheCentre)
{
    // The wheel uses the plain rate, without rateScale: 0.5, 0.3, 0.1, then 0, since another 0.2
    // would carry it to -0.1.
    SteeringFixture f;
    f.state.wheelPosition = 0.5f;
    f.Step(0.05f, 0.2f);
    EXPECT_NEAR(f.state.wheelPosition, 0.3f, 1e-6f);
    f.Step(0.05f, 0.2f);
    f.Step(0.05f, 0.2f);
    EXPECT_EQ(f.state.wheelPosition, 0.0f) << "it does not pass the centre";
    f.Step(0.5f, 0.2f);
    EXPECT_NEAR(f.state.wheelPosition, 0.1f, 1e-6f);
    for (int i = 0; i < 20; ++i)
        f.Step(1.0f, 0.2f);
    EXPECT_EQ(f.state.wheelPosition, 1.0f);
}

TEST(SteeringTest, NudgeClampsAndRecomputesTheWheelAngle)
{
    SteeringFixture f;
    f.Step(0.5f, 1.0f, true);
    const float before = f.state.position;
    // The instant step left the position at the root of 0.5, about 0.707, so a nudge of 0.9
    // overshoots 1 and must be clamped.
    f.state.NudgeSteering(0.9f);
    EXPECT_EQ(f.state.position, 1.0f);
    EXPECT_EQ(f.state.previousPosition, before);
    EXPECT_NEAR(f.state.wheelAngle, -30.0f * kDeg, 1e-6f);
    f.state.Reset();
    EXPECT_EQ(f.state.position, 0.0f);
    EXPECT_EQ(f.state.wheelPosition, 0.0f);
}
