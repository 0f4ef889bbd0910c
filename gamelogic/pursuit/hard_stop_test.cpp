/*
 * Checks how a crash puts a car into a hard stop and what lets it out again: the running clock for
 * an AI car, the crash sequence for the local car and for a viewed remote one. Each test places
 * cars, sets a crash kind in the fake roles and steps the world, then reads the car's block and
 * the resets the fake collected. Those resets pile up within a test, so a later count includes the
 * earlier ones.
 */
#include <gtest/gtest.h>

#include "gamelogic/pursuit/role_test_world.h"
#include "gamelogic/pursuit/feedback_sequences_test_support.h"

namespace hard_stop_test
{
using Strings = std::vector<std::string>;

class HardStopTest : public role_test::RoleWorldTest
{
protected:
    // A reference into the live array, so a read after a step sees that step's values.
    const HardStopBlock& Block(int32_t c) { return busting().hardStops[c]; }
    // Kept apart from the block: a viewed remote car has its block in progress while this flag
    // stays 0.
    uint8_t RecordFlag(int32_t c) { return pursuit().roleHost.hardStop[c]; }
};

TEST_F(HardStopTest, AnAICarAt60IsPutBack45AlongAfterJustOverThreeSecondsOfRunningClock)
{
    Racer(0, kCompetitorLocalPlayer, 0), Drive(0, 500.0f);
    Racer(2), Drive(2, 10.0f, 20.0f, 60.0f);
    role_test::FakeRoles& w = role_test::Roles();
    w.crashKind[2] = RoleWorld::kCrashedIntoWorld;
    Step();
    ASSERT_EQ(Block(2).inProgress, 1);
    w.crashKind[2] = 0;
    EXPECT_FLOAT_EQ(Block(2).stopDistance, 45.0f) << "0.75 x 60 mph";
    EXPECT_EQ(Block(2).stopPosition.z, 20.0f);
    EXPECT_EQ(Block(2).stopDirection.z, 1.0f);
    EXPECT_EQ(RecordFlag(2), 1);
    EXPECT_FALSE((sequence_slots_test::IdOn(*module, 0) != 0)) << "an AI car plays no sequence";
    EXPECT_TRUE(busting().IsHardStopInProgress(2));
    Step(100);
    // A paused clock does not count.
    clock().running = 0;
    Step(50);
    // A step adds 1/64 s. The step that started the hard stop added nothing, and neither did the
    // 50 paused ones.
    EXPECT_FLOAT_EQ(Block(2).timer, 100.0f / 64.0f);
    clock().running = 1;
    // 100 + 92 steps make 192/64 = exactly 3.0 s, and the limit must be exceeded, so the next step
    // at 193/64 s is the first to put the car back.
    Step(92);
    EXPECT_TRUE(w.resets.empty()) << "3.0 s is not yet over 3.0";
    // Set before the step that asks for the reset; with nothing pending the block would clear in
    // that same step, as the local car's does.
    w.resetPending[2] = true;
    Step();
    ASSERT_EQ(w.resets.size(), 1u);
    const role_test::FakeRoles::Reset& r = w.resets[0];
    EXPECT_EQ(r.competitor, 2);
    EXPECT_FLOAT_EQ(r.first, 45.0f);
    EXPECT_EQ(r.second, 50.0f);
    EXPECT_EQ(r.flags, 118u);
    // Still the place noted when the hard stop began; the 45 is handed over separately, not added
    // to it.
    EXPECT_EQ(r.position.z, 20.0f);
    EXPECT_EQ(r.direction.z, 1.0f);
    EXPECT_EQ(Block(2).resetDone, 1);
    EXPECT_TRUE(w.damageResets.empty()) << "the damage is reset only in open play";
    EXPECT_EQ(Block(2).inProgress, 1) << "waits while the planner works on it";
    Step(3);
    EXPECT_EQ(w.resets.size(), 1u) << "put back once";
    w.resetPending[2] = false;
    Step();
    EXPECT_EQ(Block(2).inProgress, 0);
    EXPECT_EQ(Block(2).resetDone, 0);
    EXPECT_EQ(Block(2).timer, 0.0f);
    EXPECT_EQ(RecordFlag(2), 0);
}

TEST_F(HardStopTest, TheStopDistanceComesFromTheKeptVelocityOrIs75WithoutABody)
{
    Racer(0, kCompetitorLocalPlayer, 0), Drive(0, 500.0f);
    Racer(2), Drive(2, 0.0f, 0.0f, 60.0f);
    Racer(3), Drive(3, 50.0f, 0.0f, 60.0f);
    role_test::FakeRoles& w = role_test::Roles();
    w.hasKeptVelocity[2] = true;
    // The car drives at 60 mph, which would give 45; the kept 20 mph, converted to metres per
    // second, gives 0.75 x 20 = 15.
    w.keptVelocity[2] = {0.0f, 0.0f, 20.0f * 0.44704f, 0.0f};
    w.crashKind[2] = RoleWorld::kCrashedIntoWorld;
    // No body: 100 mph.
    pursuit_test::Fake().cars[3].physical = 0;
    busting().hardStops[3].resetDone = 1;
    w.crashKind[3] = RoleWorld::kCrashedIntoTraffic;
    Step();
    EXPECT_FLOAT_EQ(Block(2).stopDistance, 15.0f) << "the kept 20 mph of a car crashed into the world";
    // Car 3 is also driven at 60 mph, so 75 rather than 45 shows that its own speed is not used.
    EXPECT_FLOAT_EQ(Block(3).stopDistance, 75.0f);
}

TEST_F(HardStopTest, TheLocalCarWaitsForItsCrashSequenceToHandControlBack)
{
    Racer(0, kCompetitorLocalPlayer, 0), Drive(0, 0.0f, 0.0f, 40.0f);
    role_test::FakeRoles& w = role_test::Roles();
    w.crashKind[0] = RoleWorld::kCrashedIntoTraffic;
    Step();
    w.crashKind[0] = 0;
    EXPECT_EQ(sequence_slots_test::IdOn(*module, 0), 697110u) << "a car not marked wrecked: the fixed traffic crash";
    EXPECT_TRUE(busting().IsHardStopInProgress(0));
    // 200 steps are 3.125 s, long enough to put an AI car back.
    Step(200);
    EXPECT_TRUE(w.resets.empty()) << "the local car waits for the sequence, not for time";
    ManagerCallLog::Clear();
    sequence_slots_test::Raise(*module, 0, "Return Control To User");
    Step();
    ASSERT_EQ(w.resets.size(), 1u);
    // 0.75 x 40 mph.
    EXPECT_FLOAT_EQ(w.resets[0].first, 30.0f);
    EXPECT_EQ(Log("HardStops", "LocalReset"), (Strings{"LocalReset 0"}));
    EXPECT_EQ(Block(0).inProgress, 0);
    // The query looks beyond the block: for the viewed car a playing crash sequence is enough to
    // answer true.
    EXPECT_TRUE(busting().IsHardStopInProgress(0)) << "the viewed car: its crash sequence still plays";
    sequence_slots_test::UpdateSequences(*module);
    EXPECT_FALSE(busting().IsHardStopInProgress(0));
    // The sequence running out ends it too; a bust ends it at once.
    w.crashKind[0] = RoleWorld::kCrashedIntoWorld;
    Step();
    w.crashKind[0] = 0;
    ASSERT_EQ(Block(0).inProgress, 1);
    busting().bustTimers[0] = 1000000;
    Step();
    EXPECT_EQ(Block(0).inProgress, 0) << "a busted local player leaves the hard stop";
    // Still the one reset from the first hard stop: a bust ends the second without putting the car
    // back.
    EXPECT_EQ(w.resets.size(), 1u);
}

TEST_F(HardStopTest, AViewedRemoteCarKeepsItsHardStopAsLongAsItsSequence)
{
    mode_test::GameLogicWorld::SetSession(mode_test::Session::kHost);
    Racer(0, kCompetitorLocalPlayer, 0), Drive(0, 500.0f);
    Racer(4, kCompetitorRemotePlayer, 4), Drive(4, 0.0f, 0.0f, 50.0f);
    module->competitors.cameraTargetIndex = 4;
    ASSERT_EQ(module->competitors.GetCameraTargetIndex(), 4);
    role_test::Roles().crashKind[4] = RoleWorld::kCrashedIntoWorld;
    Step();
    ASSERT_EQ(Block(4).inProgress, 1);
    // At 50 mph the usual rule would give 37.5; no distance is worked out here for a remote car.
    EXPECT_EQ(Block(4).stopDistance, 0.0f);
    EXPECT_EQ(RecordFlag(4), 0) << "a remote car's record is its machine's";
    EXPECT_EQ(Block(4).crashed, 1) << "refreshed at the end of the frame";
    EXPECT_EQ(sequence_slots_test::IdOn(*module, 0), 697135u);
    Step(300);
    EXPECT_EQ(Block(4).inProgress, 1);
    EXPECT_TRUE(role_test::Roles().resets.empty());
    sequence_slots_test::UpdateSequences(*module);
    Step();
    EXPECT_EQ(Block(4).inProgress, 0);
    // Not viewed: a hard stop only clears, and none starts.
    module->competitors.cameraTargetIndex = 0;
    // Set by hand, because a car that is not viewed would not start one itself.
    busting().hardStops[4].inProgress = 1;
    Step();
    EXPECT_EQ(Block(4).inProgress, 0);
    EXPECT_FALSE((sequence_slots_test::IdOn(*module, 0) != 0));
}

TEST_F(HardStopTest, AnEliminatedCarLeavesItsHardStopWithoutBeingPutBack)
{
    Racer(0, kCompetitorLocalPlayer, 0), Drive(0, 500.0f);
    Racer(2), Drive(2, 0.0f, 0.0f, 30.0f);
    role_test::FakeRoles& w = role_test::Roles();
    status().SetEliminated(2, true);
    w.crashKind[2] = RoleWorld::kCrashedIntoWorld;
    Step(5);
    EXPECT_EQ(Block(2).inProgress, 0) << "an eliminated car gets none";
    status().SetEliminated(2, false);
    // The crash kind is still set from before, so the hard stop starts as soon as the car is no
    // longer eliminated.
    Step();
    w.crashKind[2] = 0;
    ASSERT_EQ(Block(2).inProgress, 1);
    status().SetEliminated(2, true);
    // Past the 3 s limit, so a hard stop that had merely gone on would have left a reset behind.
    Step(200);
    EXPECT_EQ(Block(2).inProgress, 0);
    EXPECT_TRUE(w.resets.empty());
    // A wrecked car leaves it too, unless its wreck cause is 2.
    status().SetEliminated(2, false);
    w.crashKind[2] = RoleWorld::kCrashedIntoWorld;
    Step();
    w.crashKind[2] = 0;
    ASSERT_EQ(Block(2).inProgress, 1);
    w.crashed[2] = true;
    w.wreckCause[2] = 2;
    Step();
    EXPECT_EQ(Block(2).inProgress, 1);
    w.wreckCause[2] = 4;
    Step();
    // Only two steps have run since this hard stop began, so the wreck cause ended it and not the
    // clock.
    EXPECT_EQ(Block(2).inProgress, 0);
}
} // namespace hard_stop_test
