/*
 * Checks the small lookups on the AI module and its controllers against a fake world. The tests
 * change one link at a time, from competitor to car to entity or vehicle, and expect false, null
 * or -1 as soon as a needed link is gone. State carries over within a test, so the order of its
 * steps matters.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "ai/ai_module.h"
#include "ai/ai_test_support.h"

namespace ai_services_test
{
using ai_test::Fixture;

TEST(AIModuleServices, CarsAreThereOnlyWithEveryLinkInTheChainAnswering)
{
    Fixture f;
    ai_test::FakeCar& car = f.PlaceCar(2, 6, 0.0f, 0.0f);
    AIController& c = f.ai->controllers[1];
    c.competitor = 2;
    EXPECT_TRUE(f.ai->HasCar(2));
    EXPECT_TRUE(f.ai->HasSimulatedCar(2));
    EXPECT_TRUE(f.ai->ControllerHasSimulatedCar(1));
    EXPECT_TRUE(f.ai->ControllerHasSimulatedCar(1, true));
    car.hasVehicle = false;
    EXPECT_TRUE(f.ai->ControllerHasSimulatedCar(1)) << "the entity is enough";
    EXPECT_FALSE(f.ai->ControllerHasSimulatedCar(1, true)) << "no physics body";
    car.hasVehicle = true;
    // The two flags are independent: with the body back and the entity gone, the two forms of the
    // controller check swap their answers, while HasCar needs no entity.
    car.present = false;
    EXPECT_TRUE(f.ai->HasCar(2));
    EXPECT_FALSE(f.ai->HasSimulatedCar(2));
    EXPECT_FALSE(f.ai->ControllerHasSimulatedCar(1));
    EXPECT_TRUE(f.ai->ControllerHasSimulatedCar(1, true)) << "the vehicle form looks at the vehicle world";
    f.world->competitors[2].car = 8;
    EXPECT_FALSE(f.ai->HasCar(2));
    EXPECT_FALSE(f.ai->ControllerHasSimulatedCar(1, true));
    // The car index is back to 6, so the refusal now comes from the inactive competitor alone.
    f.world->competitors[2] = {false, 6};
    EXPECT_FALSE(f.ai->HasCar(2));
    // These are the values just outside the eight slots, 0 to 7.
    for (int32_t n : {-1, 8})
    {
        EXPECT_FALSE(f.ai->HasCar(n));
        EXPECT_FALSE(f.ai->ControllerHasSimulatedCar(n));
    }
}

TEST(AIModuleServices, CountsPairsRecordsAndTheLocalSnapshot)
{
    Fixture f;
    EXPECT_EQ(f.ai->CountActiveControllers(), 0);
    f.ai->controllers[2].active = 1;
    f.ai->controllers[7].active = 1;
    EXPECT_EQ(f.ai->CountActiveControllers(), 2);
    f.ai->slotPairs[4] = {1.5f, 3};
    ASSERT_NE(f.ai->GetSlotPair(4), nullptr);
    EXPECT_EQ(f.ai->GetSlotPair(4)->value, 1.5f);
    EXPECT_EQ(f.ai->GetSlotPair(8), nullptr);
    EXPECT_EQ(f.ai->GetControllerRecord(2), nullptr) << "record index -1";
    // The record is found through the controller's own index, not its slot number: slot 2 holding
    // 5 yields record 5.
    f.ai->controllers[2].routeRecord = 5;
    EXPECT_EQ(f.ai->GetControllerRecord(2), &f.ai->planner.records[5]);
    EXPECT_EQ(f.ai->GetControllerRecord(9), nullptr);
    EXPECT_EQ(f.ai->GetLocalSnapshot(), nullptr);
    f.world->local = 6;
    EXPECT_EQ(f.ai->GetLocalSnapshot(), &f.ai->snapshots[6]);
}

TEST(AIControllerServices, ControlsSpeedAndChaseTarget)
{
    Fixture f;
    AIController& c = f.ai->controllers[0];
    AIControls controls = {};
    controls.gas = 0.7f;
    controls.weaponRequests[4] = 1;
    controls.reportCode = 2;
    c.SetControls(controls);
    EXPECT_EQ(c.controlsWritten, 1u);
    EXPECT_EQ(c.controls.gas, 0.7f);
    EXPECT_EQ(c.controls.weaponRequests[4], 1u);
    EXPECT_EQ(c.controls.reportCode, 2u);
    c.ClearControls();
    EXPECT_EQ(c.controlsWritten, 0u);
    EXPECT_EQ(c.controls.gas, 0.0f);
    EXPECT_EQ(c.controls.reportCode, 0u);
    c.repositionRequested = 1;
    c.repositionSpeed = 4.0f;
    c.repositionPosition.x = 2.0f;
    c.ClearReposition();
    EXPECT_EQ(c.repositionRequested, 0u);
    EXPECT_EQ(c.repositionSpeed, 0.0f);
    EXPECT_EQ(c.repositionPosition.x, 0.0f);

    EXPECT_EQ(c.GetDesiredSpeed(), FLT_MAX) << "neither a speed nor a catch-up speed";
    c.catchUpSpeed = 31.0f;
    EXPECT_EQ(c.GetDesiredSpeed(), 31.0f);
    // The catch-up speed still holds 31 here, yet the controller's own speed of 12 is what comes
    // back.
    c.parameters.first = 12.0f;
    EXPECT_EQ(c.GetDesiredSpeed(), 12.0f);

    EXPECT_EQ(c.GetChaseTarget(), -1);
    // Entering the behaviour discards a target stored beforehand, so a target has to be set after
    // SetBehaviour, as the second assignment does.
    c.chasing.target = 3;
    c.SetBehaviour(&c.chasing);
    EXPECT_EQ(c.GetChaseTarget(), -1) << "entered afresh: no target yet";
    c.chasing.target = 3;
    EXPECT_EQ(c.GetChaseTarget(), 3);
    c.SetBehaviour(&c.chasingStandby);
    EXPECT_EQ(c.GetChaseTarget(), -1) << "entered afresh: choose";
    c.chasingStandby.target = 5;
    EXPECT_EQ(c.GetChaseTarget(), 5);
    // The answer depends on which behaviour is current, and racing has no chase target to report.
    c.SetBehaviour(&c.race);
    EXPECT_EQ(c.GetChaseTarget(), -1);
}

// Negative zero compares equal to zero and so gives 1, while every ordered comparison with
// not-a-number is false; a test for "at least zero" gives both results.
TEST(AIControllerServices, SignIsMinusOneBelowZeroAndForNotANumber)
{
    EXPECT_EQ(Sign(-0.5f), -1.0f);
    EXPECT_EQ(Sign(-FLT_MAX), -1.0f);
    EXPECT_EQ(Sign(std::nanf("")), -1.0f);
    EXPECT_EQ(Sign(0.0f), 1.0f);
    EXPECT_EQ(Sign(-0.0f), 1.0f);
    EXPECT_EQ(Sign(2.0f), 1.0f);
}
TEST(AIModuleServices, CompetitorRecordAndTheCarInContact)
{
    Fixture f;
    // Static storage lets the lambdas below reach the arrays without a capture. It also outlives a
    // single run of the test, so the loop resets every entry to -1, meaning no record and no
    // contact.
    static int32_t recordOf[8];
    static int32_t touching[8];
    for (int32_t i = 0; i < 8; ++i)
    {
        recordOf[i] = -1;
        touching[i] = -1;
    }
    f.ai->links.getCompetitorRecord = [](int32_t c) { return recordOf[c]; };
    f.ai->links.findCarInContact = [](int32_t car) { return touching[car]; };
    // Assigning a record in the planner is not enough for the lookup, which asks the link for the
    // index and stays null while that answers -1.
    const int32_t record = f.ai->planner.AssignRecord(3);
    ASSERT_GE(record, 0);
    EXPECT_EQ(f.ai->GetCompetitorRecord(3), nullptr);
    recordOf[3] = record;
    EXPECT_EQ(f.ai->GetCompetitorRecord(3), f.ai->planner.GetRecord(record));
    recordOf[4] = 9;
    EXPECT_EQ(f.ai->GetCompetitorRecord(4), nullptr) << "an index past the records";
    EXPECT_EQ(f.ai->GetCompetitorRecord(-1), nullptr);
    EXPECT_EQ(f.ai->GetCompetitorRecord(8), nullptr);

    ai_test::FakeCar& car = f.PlaceCar(3, 5, 0.0f, 0.0f);
    EXPECT_EQ(f.ai->FindCarInContact(3), -1);
    // The link is asked by car, not by competitor: competitor 3 sits in car 5, so entry 5 supplies
    // the answer.
    touching[5] = 2;
    EXPECT_EQ(f.ai->FindCarInContact(3), 2);
    car.hasVehicle = false;
    EXPECT_EQ(f.ai->FindCarInContact(3), -1) << "no physics vehicle";
    car.hasVehicle = true;
    f.world->competitors[3].active = false;
    EXPECT_EQ(f.ai->FindCarInContact(3), -1) << "no car";
    // The competitor is made active again and the vehicle is still there, so only the unset link
    // can explain the -1.
    f.ai->links.findCarInContact = nullptr;
    f.world->competitors[3].active = true;
    EXPECT_EQ(f.ai->FindCarInContact(3), -1);
}
} // namespace ai_services_test
