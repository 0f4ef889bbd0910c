/*
 * Checks the AI racers' schedule and target speed against figures worked out by hand, with the
 * player in slot 0 and one AI racer in slot 1. SetUp fills the balancing tables and the race
 * tracker directly, so the tests of Balance skip the loading states; they move the test clock, the
 * route distances and the car positions to reach each case. The last two tests go through Setup,
 * Update and Release to follow the states and the values handed to the AI module. The tables hold
 * miles per hour, while the expected speeds are in metres per second.
 */
#include "gamelogic/managers/race_balancing.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <memory>
#include <vector>

#include "ai/ai_module.h"
#include "core/text/crc.h"
#include "gamelogic/managers/balancing_test_support.h"
#include "gamelogic/modes/mode_test_world.h"
#include "resource/loader/loader_test_support.h"
#include "resource/vastrel_definition.h"

namespace race_balancing_test
{
using Fields = RaceBalancingManager::Fields;

using balancing_test::BalancingData;

// Race time in microseconds. The raceClock hook is a plain function pointer, so its lambda can
// capture nothing and reads this global; SetUp zeroes it because it outlives the fixture.
int64_t g_clock = 0;

class RaceBalancingTest : public mode_test::GameLogicWorld
{
protected:
    void SetUp() override
    {
        GameLogicWorld::SetUp();
        AddCompetitor(0, kCompetitorLocalPlayer, false, 0, 0);
        // Driver 2 sits in competitor slot 1, so a mix-up of the two indexes shows in the test of
        // the AI input slot.
        AddCompetitor(1, kCompetitorAI, false, -1, 1).aiDriver = 2;
        SetCar(0, 0.0f, {0.0f, 0.0f, 0.0f, 1.0f});
        SetCar(1, 0.0f, {130.0f, 0.0f, 0.0f, 1.0f});
        balancing().Initialise(module.get());
        balancing().raceClock = [](const GameLogicModuleData&, int32_t) { return g_clock; };
        // Rank 0: gaps 100 and 200, both profiles at half the speed range (50 mph) between
        // thresholds 0.2 and 0.8; base time 10 s, 5 s an incident.
        balancing().data[0] = data.Instance({{Fields::kLowerGap, {100.0f}},
                                             {Fields::kUpperGap, {200.0f}},
                                             {Fields::kSpeedA0, {0.5f}},
                                             {Fields::kSpeedA1, {0.5f}},
                                             {Fields::kSpeedB0, {0.2f}},
                                             {Fields::kSpeedB1, {1.0f}},
                                             {Fields::kProfileT0, {0.2f}},
                                             {Fields::kProfileT1, {0.8f}}},
                                            {{Fields::kBaseTime, 10.0f}, {Fields::kIncidentTime, 5.0f}});
        // The profile speeds are fractions of this range: 0.5 gives 0 + 0.5 x (100 - 0) = 50 mph.
        balancing().data[1] = data.Instance({}, {{Fields::kSpeedAtZero, 0.0f}, {Fields::kSpeedAtOne, 100.0f}});
        GameMode& mode = module->raceTracker;
        mode.runState = GameMode::kRunning;
        mode.measuresDistance = 1;
        target.range = 1000.0f;
        mode.currentTarget = &target;
        // Metres still to go on a range of 1000: the AI's 450 means 0.55 of the way is done, and
        // 600 - 450 puts it 150 m ahead of the player.
        mode.distanceToTarget[0] = 600.0f;
        mode.distanceToTarget[1] = 450.0f;
        g_clock = 0;
    }
    RaceBalancingManager& balancing() { return module->raceBalancing; }

    BalancingData data;
    // The mode holds a pointer to this record, so it is a member and not a local of SetUp.
    GameMode::TargetRecord target;
};

TEST_F(RaceBalancingTest, AnAIAheadBetweenTheGapsTakesTheStraightDistancesFactor)
{
    RaceBalancingManager::Result r;
    ASSERT_TRUE(balancing().Balance(1, r));
    // The route lead of 150 m only selects the case between the gaps. The factor itself is (130 -
    // 100) / (200 - 100) = 0.3; the route lead would have given 0.5.
    EXPECT_NEAR(r.gap, 0.3f, 1e-5f) << "150 m ahead on the route, 130 m in a straight line";
    // SB = (0.2 + 0.8 x 0.3) x 100 mph; p = 0.55 lies between the thresholds.
    const float sa = 50.0f * 0.44704f;
    const float sb = 44.0f * 0.44704f;
    const float sp = sa + (sb - sa) * (0.55f - 0.2f) / 0.6f;
    EXPECT_NEAR(r.scheduledSpeed, sp, 1e-4f);
    // Base time, then 200 m at the first speed, then the 350 m since the threshold at the mean of
    // the speeds at its two ends: about 10 + 8.95 + 16.23 = 35.2 s.
    EXPECT_NEAR(r.scheduledTime, 10.0f + 0.2f * 1000.0f / sa + 1000.0f * 0.35f / ((sa + sp) / 2.0f), 1e-3f);

    SetCar(1, 0.0f, {250.0f, 0.0f, 0.0f, 1.0f});
    balancing().Balance(1, r);
    EXPECT_EQ(r.gap, 1.0f) << "a straight distance past the upper gap clamps";
    // Back to 130 m, so that the next cases differ in the route lead alone.
    SetCar(1, 0.0f, {130.0f, 0.0f, 0.0f, 1.0f});
    module->raceTracker.distanceToTarget[1] = 550.0f; // 50 m ahead: below the lower gap
    balancing().Balance(1, r);
    EXPECT_EQ(r.gap, 0.0f);
    module->raceTracker.distanceToTarget[1] = 390.0f; // 210 m ahead
    balancing().Balance(1, r);
    EXPECT_EQ(r.gap, 1.0f);
    module->raceTracker.distanceToTarget[0] = GameMode::kNoDistance;
    balancing().Balance(1, r);
    EXPECT_EQ(r.gap, 0.0f) << "the player has no distance";
}

// The factor is 1 + 0.2 x lag / 3, with the quotient held between -1 and 1: a lag of 1.5 s gives
// 1.1 and 9 s stops at 1.2. A lag of -3.5 s stops at 0.8 and, being past the -3 s limit, also
// clears the permission to catch up.
TEST_F(RaceBalancingTest, TheTargetSpeedPushesTheAIBackOntoItsSchedule)
{
    RaceBalancingManager::Result r;
    balancing().Balance(1, r);
    const float scheduled = r.scheduledSpeed;
    struct Row
    {
        float lag;
        float factor;
        uint8_t allowed;
    };
    // Without a vehicle-world body the strength is 0.2.
    const Row rows[] = {{0.0f, 1.0f, 1}, {1.5f, 1.1f, 1}, {3.0f, 1.2f, 1}, {9.0f, 1.2f, 1},
                        {-2.9f, 1.0f - 0.2f * 2.9f / 3.0f, 1}, {-3.5f, 0.8f, 0}};
    for (const Row& row : rows)
    {
        // The schedule does not depend on the clock, so the time from the first call serves every
        // row.
        g_clock = int64_t(double(r.scheduledTime + row.lag) * 1000000.0);
        RaceBalancingManager::Result out;
        balancing().Balance(1, out);
        EXPECT_NEAR(out.lag, row.lag, 1e-3f);
        EXPECT_NEAR(out.targetSpeed, scheduled * row.factor, 1e-3f) << row.lag;
        EXPECT_EQ(out.allowed, row.allowed) << row.lag;
    }
    module->raceTracker.distanceToTarget[1] = GameMode::kNoDistance;
    balancing().Balance(1, r);
    EXPECT_EQ(r.targetSpeed, FLT_MAX) << "no target: no limit";
}

TEST_F(RaceBalancingTest, OnlyActiveAIRacersWithACarAndADriverAreBalanced)
{
    RaceBalancingManager::Result r;
    EXPECT_FALSE(balancing().Balance(0, r)) << "the player";
    module->competitors.records[1].isCop = 1;
    EXPECT_FALSE(balancing().Balance(1, r)) << "a cop";
    // Each condition is restored before the next one is broken, so every refusal has a single
    // cause.
    module->competitors.records[1].isCop = 0;
    module->competitors.records[1].aiDriver = -1;
    EXPECT_FALSE(balancing().Balance(1, r)) << "no driver";
    module->competitors.records[1].aiDriver = 2;
    balancing().data[1] = {};
    EXPECT_FALSE(balancing().Balance(1, r)) << "both tables are needed";
    // A rank without an entry keeps the default gaps of 100.
    AddCompetitor(2, kCompetitorAI, false, -1, 2).aiDriver = 3;
    // The player in slot 0 is no AI, so slot 1 has rank 0 and slot 2 has one AI before it.
    EXPECT_EQ(balancing().GetAIRank(2), 1);
    EXPECT_EQ(balancing().GetAIRank(1), 0);
}

TEST_F(RaceBalancingTest, TheRunningStepWritesTheAIInputSlot)
{
    auto owned = std::make_unique<AIModuleInput>();
    AIModuleInput* input = owned.get();
    ModuleDirectory& d = GetModuleDirectory();
    void* previous = d.GetInboxSlot(InboxSlot::AIInput);
    d.SetInboxSlot(InboxSlot::AIInput, input);
    const uint32_t none[5] = {};
    // Kept across Setup and put back afterwards, because Update needs both tables to balance the
    // racer.
    const DovResource::THandle t0 = balancing().data[0];
    const DovResource::THandle t1 = balancing().data[1];
    balancing().Setup(none);
    EXPECT_EQ(balancing().GetState(), uint32_t(RaceBalancingManager::kRunning)) << "nothing to load";
    balancing().data[0] = t0;
    balancing().data[1] = t1;
    // One minute against a schedule of about 35 s: the AI is late, so it gets a finite speed and
    // the permission.
    g_clock = 60 * 1000000;
    balancing().Update();
    EXPECT_GT(input->CatchUpSpeed[2], 0.0f);
    EXPECT_LT(input->CatchUpSpeed[2], FLT_MAX);
    EXPECT_EQ(input->AvoidTraffic[2], 1);
    EXPECT_EQ(input->CatchUpSpeed[1], AIModuleInput::kNoCatchUpSpeed) << "other slots untouched";
    // The directory outlives this test but the input does not, so the earlier pointer has to go
    // back. The checks above are EXPECTs, which do not leave the function early.
    d.SetInboxSlot(InboxSlot::AIInput, previous);
}

TEST_F(RaceBalancingTest, SetupLoadsTheBundleOnlyForTheSetsThatNeedIt)
{
    struct Row
    {
        uint32_t numbers[5];
        uint32_t state;
    };
    // Numbers 1 and 2 together need the bundle, and 4 or 5 needs it alone; 1 or 3 alone goes
    // straight to running.
    const Row rows[] = {
        {{1, 2, 0, 0, 0}, RaceBalancingManager::kLoading}, {{0, 0, 0, 4, 0}, RaceBalancingManager::kLoading},
        {{0, 0, 0, 0, 5}, RaceBalancingManager::kLoading}, {{1, 0, 0, 0, 0}, RaceBalancingManager::kRunning},
        {{0, 0, 3, 0, 0}, RaceBalancingManager::kRunning},
    };
    for (const Row& r : rows)
    {
        balancing().Setup(r.numbers);
        EXPECT_EQ(balancing().GetState(), r.state) << r.numbers[0] << r.numbers[2] << r.numbers[3];
        EXPECT_EQ(balancing().GetIncidentCount(), 0);
        // Without a loader the lists answer at once: acquiring, then running.
        balancing().Update();
        balancing().Update();
        EXPECT_EQ(balancing().GetState(), uint32_t(RaceBalancingManager::kRunning));
        EXPECT_TRUE(balancing().data[2].IsNull()) << "number 3 alone loads nothing";
        balancing().Release();
        // Rows that loaded nothing are idle at once; the others still need one Update to finish
        // unloading.
        const uint32_t released = r.state == RaceBalancingManager::kLoading ? RaceBalancingManager::kUnloading
                                                                            : RaceBalancingManager::kIdle;
        EXPECT_EQ(balancing().GetState(), released);
        EXPECT_EQ(balancing().numbers[0], 0u);
        balancing().Update();
        EXPECT_EQ(balancing().GetState(), uint32_t(RaceBalancingManager::kIdle));
    }
}
} // namespace race_balancing_test
