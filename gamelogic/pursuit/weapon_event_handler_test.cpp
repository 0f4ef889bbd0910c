#include <gtest/gtest.h>

#include "gamelogic/pursuit/role_test_world.h"

namespace weapon_event_handler_test
{
class WeaponEventHandlerTest : public role_test::RoleWorldTest
{
protected:
    WeaponEventHandler& Handler(int32_t c) { return *pursuit().weaponHandlers[c]; }
};

TEST_F(WeaponEventHandlerTest, AnEmpOfTheLocalPlayerOfflineWaitsForItsFeedbackUnlessItWillWreck)
{
    Cop(0, kCompetitorLocalPlayer, 0), Drive(0, 0.0f);
    Racer(2), Drive(2, 300.0f);
    Racer(3), Drive(3, 400.0f);
    Cop(5), Drive(5, 500.0f);
    Step();
    role_test::FakeRoles& w = role_test::Roles();
    w.damage[2] = 0.5f;
    w.damage[3] = 0.65f;
    Handler(2).OnHitByWeapon(WeaponEventHandler::kCopEmp, 0, 0);
    Handler(3).OnHitByWeapon(WeaponEventHandler::kCopEmp, 0, 1);
    EXPECT_EQ(Handler(2).empTimer, 6.0f) << "level 0";
    EXPECT_EQ(Handler(3).empTimer, 10.0f) << "level 1";
    EXPECT_EQ(Handler(2).empFeedbackStarted, 0) << "0.5 + 0.2 stays below 0.9";
    EXPECT_EQ(Handler(3).empFeedbackStarted, 1) << "0.65 + 0.3 reaches 0.9: at once";
    ASSERT_EQ(w.trackedHits.size(), 1u);
    EXPECT_EQ(w.trackedHits[0].victimCar, 3);
    EXPECT_EQ(w.trackedHits[0].attackerCar, 0);
    EXPECT_EQ(w.trackedHits[0].level, 1u);
    Step(192);
    EXPECT_EQ(Handler(2).empFeedbackStarted, 0) << "3.0 s is not more than 3.0";
    EXPECT_FALSE(status().IsHitByEMP(2));
    EXPECT_TRUE(status().IsHitByEMP(3));
    Step();
    EXPECT_EQ(Handler(2).empFeedbackStarted, 1);
    EXPECT_TRUE(status().IsHitByEMP(2));
    EXPECT_EQ(w.trackedHits.size(), 2u);
    // It runs out after its six seconds.
    Step(192);
    EXPECT_EQ(Handler(2).empTimer, 0.0f);
    EXPECT_FALSE(status().IsHitByEMP(2));
    EXPECT_EQ(Handler(2).empFeedbackStarted, 0);
    // Another competitor's EMP gives the feedback at once, and "EMPSmack" ends a wait early.
    Handler(2).OnHitByWeapon(WeaponEventHandler::kRacerEmp, 5, 2);
    EXPECT_EQ(Handler(2).empTimer, 14.0f);
    EXPECT_EQ(Handler(2).empFeedbackStarted, 1);
    Handler(3).empTimer = 0.0f;
    Step();
    Handler(3).OnHitByWeapon(WeaponEventHandler::kCopEmp, 0, 0);
    w.damage[3] = 0.0f;
    Handler(3).OnHitByWeapon(WeaponEventHandler::kCopEmp, 0, 0);
    ASSERT_EQ(Handler(3).empFeedbackStarted, 0);
    module->feedbackSequences.StartOnMainSlot(1, nullptr, 0, nullptr, 0, 3, nullptr);
    module->feedbackSequences.activeTriggers[0] = StringCrc32("EMPSmack");
    module->feedbackSequences.activeTriggerCount = 1;
    Step();
    EXPECT_EQ(Handler(3).empFeedbackStarted, 1);
}

TEST_F(WeaponEventHandlerTest, AJamEndsAtOnceWhenItsAttackerCrashes)
{
    Racer(2), Drive(2, 0.0f);
    Cop(5), Drive(5, 500.0f);
    Step();
    role_test::Roles().lifetime = 4.0f;
    Handler(2).OnHitByWeapon(WeaponEventHandler::kJammer, 5, 0);
    EXPECT_EQ(Handler(2).jammerTimer, 4.0f);
    EXPECT_EQ(Handler(2).jammerAttacker, 5);
    Step();
    EXPECT_TRUE(status().IsJammed(2));
    role_test::Roles().crashed[5] = true;
    Step();
    EXPECT_FALSE(status().IsJammed(2));
    EXPECT_EQ(Handler(2).jammerTimer, 0.0f);
    EXPECT_EQ(Handler(2).jammerAttacker, -1);
    // A disabled attacker, or one gone, ends it too; otherwise it runs its lifetime.
    role_test::Roles().crashed[5] = false;
    Handler(2).OnHitByWeapon(WeaponEventHandler::kJammer, 5, 0);
    Step(255);
    EXPECT_TRUE(status().IsJammed(2));
    Step();
    EXPECT_FALSE(status().IsJammed(2)) << "4 s";
    Handler(2).OnHitByWeapon(WeaponEventHandler::kJammer, 5, 0);
    role_test::Roles().disabled[5] = true;
    Step();
    EXPECT_FALSE(status().IsJammed(2));
    // A spike strip holds for five seconds.
    Handler(2).OnHitByWeapon(WeaponEventHandler::kHelicopterSpikeStrip, 5, 0);
    EXPECT_EQ(Handler(2).spikeTimer, 5.0f);
}

TEST_F(WeaponEventHandlerTest, TheLocalRespawnPutsTheCarAlongTheRoadWhenAsked)
{
    Cop(0, kCompetitorLocalPlayer, 0), Drive(0, 7.0f, 9.0f);
    Cop(1), Drive(1, 50.0f);
    Step();
    PursuitOptions::Respawn settings{-30.0f, 1, 0};
    Handler(0).Respawn(settings);
    Handler(1).Respawn(settings);
    const auto& resets = role_test::Roles().resets;
    ASSERT_EQ(resets.size(), 1u) << "an AI handler's respawn does nothing";
    EXPECT_EQ(resets[0].competitor, 0);
    EXPECT_EQ(resets[0].position.x, 7.0f);
    EXPECT_EQ(resets[0].direction.z, 1.0f) << "the car's forward axis";
    EXPECT_EQ(resets[0].first, 50.0f) << "speed";
    EXPECT_EQ(resets[0].second, -30.0f) << "the settings' distance";
    EXPECT_EQ(resets[0].mode, 1u);
    EXPECT_EQ(resets[0].flags, 70u);
    settings.teleportAfterBust = 0;
    Handler(0).Respawn(settings);
    EXPECT_EQ(resets.size(), 1u);
}
} // namespace weapon_event_handler_test

namespace weapon_event_handler_test
{
TEST_F(WeaponEventHandlerTest, ASpikeStripHoldsTheCarUntilItsSequenceEndsAndTurnsAWrongWayCarBack)
{
    Racer(0, kCompetitorLocalPlayer, 0), Drive(0, 0.0f, 0.0f, 30.0f);
    Cop(5), Drive(5, 500.0f);
    Racer(2), Drive(2, 50.0f);
    Step();
    role_test::FakeRoles& w = role_test::Roles();
    FeedbackSequenceSlots& slots = module->feedbackSequences;
    ManagerCallLog::Clear();
    Handler(0).OnHitByWeapon(WeaponEventHandler::kCopSpikeStrip, 5, 0);
    EXPECT_EQ(slots.weaponSequence, 590048u);
    EXPECT_NE(Handler(0).spikeFeedback, 0u);
    Step();
    EXPECT_EQ(status().GetControlLimits(0)->minBrake, 1.0f) << "the shake value raised to 1";
    EXPECT_EQ(RacerOf(0)->bustCountdown[5], 0.0f);
    // Stopped, turned against the route, with the reset trigger: put back along the road.
    w.hasRoute[0] = true;
    w.route[0] = {0.0f, 0.0f, -1.0f, 0.0f};
    Drive(0, 0.0f);
    Step();
    EXPECT_TRUE(w.resets.empty()) << "neither the step nor the trigger is active";
    slots.weaponStepActive = 1;
    Step();
    ASSERT_EQ(w.resets.size(), 1u);
    EXPECT_EQ(w.resets[0].first, 0.0f);
    EXPECT_EQ(w.resets[0].second, 5.0f);
    EXPECT_EQ(w.resets[0].flags, 70u);
    EXPECT_EQ(w.resets[0].direction.z, -1.0f) << "along the route";
    // Turned 60 degrees from the route: no reset; 80: reset.
    w.resets.clear();
    w.route[0] = {std::sin(60.0f * 3.14159265f / 180.0f), 0.0f, std::cos(60.0f * 3.14159265f / 180.0f), 0.0f};
    Step();
    EXPECT_TRUE(w.resets.empty());
    w.route[0] = {std::sin(80.0f * 3.14159265f / 180.0f), 0.0f, std::cos(80.0f * 3.14159265f / 180.0f), 0.0f};
    Step();
    EXPECT_EQ(w.resets.size(), 1u);
    // The sequence ends: the spike is over at once.
    w.drivenByAI.clear();
    slots.ResetWeaponSlot();
    Step();
    EXPECT_EQ(Handler(0).spikeTimer, 0.0f);
    EXPECT_EQ(Handler(0).spikeFeedback, 0u);
    EXPECT_EQ(Log("WeaponEvents", "SpikeOver"), (std::vector<std::string>{"SpikeOver 0"}));
    EXPECT_EQ(w.drivenByAI, (std::vector<std::pair<int32_t, int32_t>>{{0, 0}}));
    // An AI car that has stopped is done with its spike; a moving one runs the five seconds.
    Handler(2).OnHitByWeapon(WeaponEventHandler::kRacerSpikeStrip, 0, 0);
    Drive(2, 50.0f, 0.0f, 20.0f);
    Step(319);
    EXPECT_GT(Handler(2).spikeTimer, 0.0f);
    Step();
    EXPECT_EQ(Handler(2).spikeTimer, 0.0f) << "5 s";
    Handler(2).OnHitByWeapon(WeaponEventHandler::kRacerSpikeStrip, 0, 0);
    Drive(2, 50.0f);
    Step();
    EXPECT_EQ(Handler(2).spikeTimer, 0.0f) << "stopped";
}
} // namespace weapon_event_handler_test
