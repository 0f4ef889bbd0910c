#include "ai/ai_steering.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>

#include "ai/ai_controller.h"
#include "ai/ai_frame.h"

namespace ai_steering_test
{
constexpr float kMph = 0.44704f;
constexpr double kDegree = 3.14159265358979 / 180.0;

// A path along +z at x = 0 with points 10 m apart, tangents along it; then, from the point at
// `cornerZ`, turned by `turnDegrees` to the right (towards +x).
AIPath Road(float turnDegrees = 0.0f, float cornerZ = 140.0f, int32_t count = 30)
{
    AIPath p = {};
    const double a = turnDegrees * kDegree;
    float x = 0.0f, z = 0.0f;
    for (int32_t i = 0; i < count; ++i)
    {
        const bool turned = z >= cornerZ;
        const float tx = turned ? float(10.0 * std::sin(a)) : 0.0f;
        const float tz = turned ? float(10.0 * std::cos(a)) : 10.0f;
        p.points[i] = AIPathPoint{x, z, tx, tz, -1, 0.0f, 0};
        x += tx;
        z += tz;
    }
    p.count = count;
    return p;
}

// A car at (x, z) heading along (hx, hz) (unit, flat), moving along its heading at `speed`.
AICarSnapshot Car(float x, float z, float speed, float hx = 0.0f, float hz = 1.0f)
{
    AICarSnapshot s = {};
    s.position = {x, 0.0f, z, 1.0f};
    s.forward = {hx, 0.0f, hz, 0.0f};
    s.velocity = {hx * speed, 0.0f, hz * speed, 0.0f};
    s.flatHeading[0] = hx;
    s.flatHeading[1] = hz;
    return s;
}

struct Steering : ::testing::Test
{
    Steering() : controller(std::make_unique<AIController>())
    {
        controller->Construct(0);
        steering.Initialise(controller.get());
    }
    AIControls Compute(const AICarSnapshot& car, float dt, uint32_t mode = 0)
    {
        return steering.ComputeControls(car, nullptr, dt, mode, path);
    }
    std::unique_ptr<AIController> controller;
    SteeringController steering = {};
    AIPath path = Road();
};

TEST(AISpeedThrottle, BandsOfTheSpeedOverTheWantedOne)
{
    const struct
    {
        float overMph, expected;
    } cases[] = {
        {30.0f, -1.0f}, {9.5f, -1.0f}, {9.0f, -1.0f}, {6.5f, -0.5f}, {5.0f, -0.2f},
        {4.0f, 0.0f},   {1.5f, 0.5f},  {0.0f, 0.8f},  {-1.0f, 1.0f}, {-20.0f, 1.0f},
    };
    for (const auto& c : cases)
        for (float desired : {0.0f, 25.0f})
            EXPECT_NEAR(SpeedThrottle(desired, desired + c.overMph * kMph), c.expected, 1e-5f)
                << c.overMph << " mph over " << desired;
    EXPECT_EQ(SpeedThrottle(FLT_MAX, 80.0f), 1.0f) << "no wanted speed: full gas";
    EXPECT_EQ(SpeedThrottle(0.0f, 4.0f * kMph), 0.0f) << "4 mph over coasts";
    EXPECT_EQ(SpeedThrottle(0.0f, 9.0f * kMph), -1.0f) << "9 mph over brakes fully";
}

TEST_F(Steering, FewerThanTwoPointsGiveAllZeroControls)
{
    const AIControls zero = {};
    for (int32_t count : {0, 1})
    {
        path.count = count;
        const AIControls out = Compute(Car(3.0f, 0.0f, 10.0f), 0.25f);
        EXPECT_EQ(std::memcmp(&out, &zero, sizeof zero), 0) << count;
        EXPECT_EQ(path.count, count);
    }
}

TEST_F(Steering, TheLookAheadGrowsWithSpeedButNeverFallsBelowTwentyMetres)
{
    // Heading 0.1 to the right of the path: the error is -0.1 x the look-ahead, and with dt 1 the
    // first step's output is 0.25 of the negated error.
    const float hx = 0.1f, hz = std::sqrt(0.99f);
    const struct
    {
        float speed;
        uint32_t mode;
        float lookAhead;
    } cases[] = {
        {0.0f, 0, 20.0f},  {20.0f, 0, 20.0f}, {30.0f, 0, 25.5f}, {30.0f, 1, 20.0f},
        {30.0f, 2, 20.0f}, {34.0f, 0, 28.5f}, {80.0f, 3, 23.0f},
    };
    for (const auto& c : cases)
    {
        steering.Initialise(controller.get());
        path = Road();
        const AIControls out = Compute(Car(0.0f, 0.0f, c.speed, hx, hz), 1.0f, c.mode);
        EXPECT_NEAR(out.steering, std::min(1.0f, 0.25f * 0.1f * c.lookAhead), 1e-4f)
            << c.speed << " " << c.mode;
        EXPECT_NEAR(steering.lateral.previousError, -0.1f * c.lookAhead, 1e-4f);
    }
}

TEST_F(Steering, SteeringAboveEightyMphLimitsTheThrottle)
{
    // Offset d to the right with the heading along the path: error -d; with dt 0.25 the first
    // output is 0.4 d.
    const struct
    {
        float offset, speedMph;
        uint32_t mode;
        float gas, steering;
    } cases[] = {
        {1.75f, 90.0f, 0, 1.0f, 0.7f},     {1.9375f, 90.0f, 0, 0.5f, 0.775f},
        {2.125f, 90.0f, 0, 0.0f, 0.85f},   {5.0f, 90.0f, 0, 0.0f, 1.0f},
        {1.9375f, 79.0f, 0, 1.0f, 0.775f}, {2.125f, 80.0f, 0, 1.0f, 0.85f},
        {2.125f, 90.0f, 2, 1.0f, 0.85f},   {2.125f, 90.0f, 1, 0.0f, 0.85f},
        {-2.125f, 90.0f, 0, 0.0f, -0.85f}, {-1.9375f, 90.0f, 0, 0.5f, -0.775f},
    };
    for (const auto& c : cases)
    {
        steering.Initialise(controller.get());
        path = Road();
        const AIControls out = Compute(Car(c.offset, 0.0f, c.speedMph * kMph), 0.25f, c.mode);
        EXPECT_NEAR(out.gas, c.gas, 1e-4f) << c.offset << " at " << c.speedMph << " mode " << c.mode;
        EXPECT_NEAR(out.steering, c.steering, 1e-4f) << c.offset << " at " << c.speedMph;
        EXPECT_EQ(out.brake, 0.0f);
        EXPECT_EQ(out.handbrake, 0.0f);
    }
}

TEST_F(Steering, AtExactlyPointEightTheCorneringLimitLetsGo)
{
    // Offset 4 m twice: the second step has no derivative part, so the output is exactly 0.8.
    // The limit falls from 1 to 0 strictly between 0.75 and 0.8, and is 0 only above 0.8.
    const AICarSnapshot fast = Car(4.0f, 0.0f, 90.0f * kMph);
    Compute(fast, 0.25f);
    const AIControls out = Compute(fast, 0.25f);
    EXPECT_EQ(out.steering, 0.8f);
    EXPECT_EQ(out.gas, 1.0f);
    EXPECT_EQ(steering.throttleLimitedTime, 0.25f) << "limited in the first step only";
}

TEST_F(Steering, TheThrottleLimitedTimeAddsWhileLimitedAndDropsToOneStepAfter)
{
    const AICarSnapshot fast = Car(5.0f, 0.0f, 90.0f * kMph);
    Compute(fast, 0.25f);
    Compute(fast, 0.25f);
    EXPECT_FLOAT_EQ(steering.throttleLimitedTime, 0.5f);
    Compute(Car(5.0f, 0.0f, 70.0f * kMph), 0.125f);
    EXPECT_FLOAT_EQ(steering.throttleLimitedTime, 0.125f);
    Compute(Car(0.0f, 0.0f, 70.0f * kMph), 0.25f);
    EXPECT_FLOAT_EQ(steering.throttleLimitedTime, 0.125f) << "min of the time and dt";
}

TEST_F(Steering, BendsAheadHoldTheSpeedFrom160To130Mph)
{
    const struct
    {
        float turnDegrees, speedMph, gas, brake;
    } cases[] = {
        {0.0f, 150.0f, 1.0f, 0.0f},   {59.0f, 150.0f, 1.0f, 0.0f},  {60.0f, 150.0f, 1.0f, 0.0f},
        {80.0f, 150.0f, 0.0f, 0.2f},  {100.0f, 150.0f, 0.0f, 1.0f}, {120.0f, 150.0f, 0.0f, 1.0f},
        {100.0f, 131.0f, 0.6f, 0.0f}, {80.0f, 140.0f, 1.0f, 0.0f},
    };
    for (const auto& c : cases)
    {
        steering.Initialise(controller.get());
        path = Road(c.turnDegrees);
        const AIControls out = Compute(Car(0.0f, 0.0f, c.speedMph * kMph), 0.25f);
        EXPECT_NEAR(out.gas, c.gas, 2e-3f) << c.turnDegrees << " deg at " << c.speedMph;
        EXPECT_NEAR(out.brake, c.brake, 2e-3f) << c.turnDegrees << " deg at " << c.speedMph;
        EXPECT_NEAR(out.steering, 0.0f, 1e-3f);
    }
    // Beyond 150 m the bend does not count.
    steering.Initialise(controller.get());
    path = Road(120.0f, 180.0f);
    EXPECT_EQ(Compute(Car(0.0f, 0.0f, 150.0f * kMph), 0.25f).gas, 1.0f);
}

TEST_F(Steering, AHardTurnAtSpeedBrakesFullyOnFullLock)
{
    // Offset 1.5 m gives steering 0.6 on the first step with dt 0.25.
    const struct
    {
        float offset, speedMph, turnDegrees;
        uint32_t mode;
        float gas, brake, steering;
    } cases[] = {
        {1.5f, 110.0f, 50.0f, 0, 1.0f, 1.0f, 1.0f},  {-1.5f, 110.0f, 50.0f, 0, 1.0f, 1.0f, -1.0f},
        {1.5f, 110.0f, 50.0f, 1, 1.0f, 0.0f, 0.6f},  {1.5f, 110.0f, 40.0f, 0, 1.0f, 0.0f, 0.6f},
        {1.5f, 99.0f, 50.0f, 0, 1.0f, 0.0f, 0.6f},   {1.0f, 110.0f, 50.0f, 0, 1.0f, 0.0f, 0.4f},
        {1.5f, 150.0f, 100.0f, 0, 0.0f, 1.0f, 1.0f}, {1.5f, 135.0f, 100.0f, 0, 0.0f, 1.0f, 1.0f},
    };
    for (const auto& c : cases)
    {
        steering.Initialise(controller.get());
        path = Road(c.turnDegrees, 100.0f);
        const AIControls out = Compute(Car(c.offset, 0.0f, c.speedMph * kMph), 0.25f, c.mode);
        EXPECT_NEAR(out.gas, c.gas, 1e-4f)
            << c.offset << " " << c.speedMph << " " << c.turnDegrees << " " << c.mode;
        EXPECT_NEAR(out.brake, c.brake, 1e-4f) << c.offset << " " << c.speedMph << " " << c.turnDegrees;
        EXPECT_NEAR(out.steering, c.steering, 1e-4f) << c.offset << " " << c.speedMph << " " << c.turnDegrees;
    }
}

TEST_F(Steering, NitrousStartsOnStraightsAndStaysThroughGentleBends)
{
    controller->parameters.first = 50.0f; // the wanted speed
    struct Case
    {
        const char* what;
        float speed, level, turnDegrees;
        uint32_t flags, mode, wasOn;
        float throttle;
        bool on;
    };
    const uint32_t boost = AICarSnapshot::kCanBoost;
    const Case cases[] = {
        {"straight, well under", 30.0f, 0.5f, 0.0f, boost, 0, 0, 1.0f, true},
        {"10 mph under exactly", 50.0f - 10.0f * kMph, 0.5f, 0.0f, boost, 0, 0, 1.0f, true},
        {"closer than 10 mph", 46.0f, 0.5f, 0.0f, boost, 0, 0, 1.0f, false},
        {"level 0.25", 30.0f, 0.25f, 0.0f, boost, 0, 0, 1.0f, false},
        {"cannot boost", 30.0f, 0.5f, 0.0f, 0, 0, 0, 1.0f, false},
        {"word 4 is 2", 30.0f, 0.5f, 0.0f, boost, 2, 0, 1.0f, false},
        {"word 4 is 2, was on", 30.0f, 0.5f, 0.0f, boost, 2, 1, 1.0f, false},
        {"word 4 is 1", 30.0f, 0.5f, 0.0f, boost, 1, 0, 1.0f, true},
        {"throttle below 1", 30.0f, 0.5f, 0.0f, boost, 0, 1, 0.99f, false},
        {"bend of 20 to start", 30.0f, 0.5f, 20.0f, boost, 0, 0, 1.0f, false},
        {"bend of 4 to start", 30.0f, 0.5f, 4.0f, boost, 0, 0, 1.0f, true},
        {"bend of 20, was on", 30.0f, 0.5f, 20.0f, boost, 0, 1, 1.0f, true},
        {"bend of 29, was on", 30.0f, 0.0f, 29.0f, boost, 0, 1, 1.0f, true},
        {"bend of 35, was on", 30.0f, 0.5f, 35.0f, boost, 0, 1, 1.0f, false},
        {"was on, now close to the speed", 49.0f, 0.0f, 0.0f, boost, 0, 1, 1.0f, true},
    };
    for (const Case& c : cases)
    {
        controller->parameters.words[2] = c.mode;
        path = Road(c.turnDegrees, 60.0f);
        AICarSnapshot car = Car(0.0f, 0.0f, c.speed);
        car.nitrous = c.level;
        car.flags = c.flags;
        steering.nitrousOn = c.wasOn;
        EXPECT_EQ(steering.DecideNitrous(car, path, c.throttle, 50.0f), c.on) << c.what;
    }

    // Through the controls: the choice is stored and asks for a boost of 1.0.
    controller->parameters.words[2] = 0;
    steering.Initialise(controller.get());
    path = Road(0.0f);
    AICarSnapshot car = Car(0.0f, 0.0f, 30.0f);
    car.nitrous = 0.5f;
    car.flags = boost;
    EXPECT_EQ(Compute(car, 0.25f).nitrous, 1.0f);
    EXPECT_EQ(steering.nitrousOn, 1u);
    car.nitrous = 0.0f; // on already: the level no longer matters
    EXPECT_EQ(Compute(car, 0.25f).nitrous, 1.0f);
    car.velocity.z = 52.0f; // over the wanted speed: the throttle falls below 1
    EXPECT_EQ(Compute(car, 0.25f).nitrous, 0.0f);
    EXPECT_EQ(steering.nitrousOn, 0u);
}

TEST_F(Steering, ThePassedFirstPointIsDroppedOnce)
{
    struct Case
    {
        float z;
        int32_t count;
        float firstZ;
    };
    for (const Case& c :
         {Case{5.0f, 30, 0.0f}, Case{10.0f, 30, 0.0f}, Case{10.5f, 29, 10.0f}, Case{25.0f, 29, 10.0f}})
    {
        path = Road();
        Compute(Car(0.0f, c.z, 0.0f), 0.25f);
        EXPECT_EQ(path.count, c.count) << c.z;
        EXPECT_EQ(path.points[0].z, c.firstZ) << c.z;
        EXPECT_EQ(path.points[1].z, c.firstZ + 10.0f) << c.z;
    }
}

TEST_F(Steering, ASlidingCarSteersOnTheSecondPidAlongTheBisector)
{
    struct Case
    {
        float slideDegrees, speed, vehicleValue, dt;
    };
    const Case cases[] = {{25.0f, 10.0f, 0.5f, 1.0f},  {12.0f, 10.0f, 0.5f, 1.0f},
                          {28.0f, 100.0f, 0.2f, 0.5f}, {-25.0f, 30.0f, 0.5f, 1.0f},
                          {40.0f, 200.0f, 0.5f, 1.0f}, {22.0f, 60.0f, 0.5f, 1.0f}};
    for (const Case& c : cases)
    {
        steering.Initialise(controller.get());
        steering.lateral.previousError = 3.0f;
        steering.lateral.integral = 2.0f;
        steering.nitrousOn = 1;
        steering.throttleLimitedTime = 0.75f;
        path = Road();
        AICarSnapshot car = Car(0.0f, 0.0f, 0.0f);
        const double a = c.slideDegrees * kDegree;
        car.velocity = {float(c.speed * std::sin(a)), 0.0f, float(c.speed * std::cos(a)), 0.0f};
        car.vehicleValue = c.vehicleValue;
        car.nitrous = 1.0f;
        car.flags = AICarSnapshot::kCanBoost;
        const AIControls out = Compute(car, c.dt);

        // Heading +z, travel at angle a: the bisector at a / 2; the side is -1 for a slide to +x.
        const double half = a / 2.0, side = std::sin(half) > 0.0 ? -1.0 : 1.0;
        const double lookAhead = c.speed + 3.0;
        const double error = -lookAhead * std::sin(half) - side;
        const double held = std::clamp(error, -10.0, 10.0); // the PID's error limit
        const double raw = -(0.2 * held + 0.1 * held / c.dt);
        const double degrees = std::fabs(c.slideDegrees);
        const double k = degrees < 20.0 ? 0.0 : std::min(1.0, (degrees - 20.0) / 10.0);
        const double steer = std::clamp(raw + 2.0 * k * side, -1.0, 1.0);
        const double off = std::fabs(error);
        const double gas = off <= 15.0 ? 1.0 : off <= 30.0 ? 1.0 - (off - 15.0) / 15.0 : 0.0;
        EXPECT_NEAR(out.steering, steer, 1e-4) << c.slideDegrees << " at " << c.speed;
        EXPECT_NEAR(out.gas, gas, 1e-4) << c.slideDegrees << " at " << c.speed;
        EXPECT_EQ(out.brake, 0.0f);
        EXPECT_EQ(out.handbrake, 0.0f);
        EXPECT_EQ(out.nitrous, 0.0f);
        EXPECT_NEAR(steering.second.previousError, held, 1e-4);
        EXPECT_EQ(steering.lateral.previousError, 0.0f) << "the driving PID is cleared";
        EXPECT_EQ(steering.lateral.integral, 0.0f);
        EXPECT_EQ(steering.nitrousOn, 1u) << "untouched while sliding";
        EXPECT_EQ(steering.throttleLimitedTime, 0.75f);
    }
}

TEST_F(Steering, SlidingNeedsBothTheAngleAndTheVehicleValue)
{
    struct Case
    {
        float slideDegrees, vehicleValue;
        bool sliding;
    };
    for (const Case& c : {Case{25.0f, 0.5f, true}, Case{25.0f, 0.1f, false}, Case{4.0f, 0.5f, false},
                          Case{6.0f, 0.11f, true}, Case{-6.0f, 0.5f, true}, Case{25.0f, 0.0f, false}})
    {
        AICarSnapshot car = Car(0.0f, 0.0f, 0.0f);
        const double a = c.slideDegrees * kDegree;
        car.velocity = {float(20.0 * std::sin(a)), 0.0f, float(20.0 * std::cos(a)), 0.0f};
        car.vehicleValue = c.vehicleValue;
        EXPECT_EQ(SteeringController::IsSliding(car), c.sliding) << c.slideDegrees << " " << c.vehicleValue;
        // The PID of the other mode is the one cleared.
        steering.Initialise(controller.get());
        steering.lateral.previousError = 3.0f;
        steering.second.previousError = 3.0f;
        path = Road();
        Compute(car, 0.25f);
        EXPECT_EQ(c.sliding ? steering.lateral.previousError : steering.second.previousError, 0.0f)
            << c.slideDegrees;
        EXPECT_NE(c.sliding ? steering.second.previousError : steering.lateral.previousError, 3.0f);
    }
    EXPECT_FALSE(SteeringController::IsSliding(Car(0.0f, 0.0f, 0.0f))) << "at rest";
}
} // namespace ai_steering_test
