/*
 * Checks the vehicle hooks through the world the fixture has set up, mostly by calling the
 * installed function pointers rather than the vehicle classes themselves. HookVehicle wires a
 * chassis and four wheel bodies to a race car or traffic car; tests then place contacts, link a
 * chassis set and read its mount and rows. Other tests cover who drives a car, how objects are
 * classed for pair contacts, and which tyre records a reset leaves alone. Expected local points
 * follow from subtracting body positions, as the bodies are not turned.
 */
#include "vehicle/vehicle_physics_hooks.h"

#include <memory>

#include "physics/chassis_contact_set.h"
#include "physics/pair_contact_params.h"
#include "physics/rigid_body.h"
#include "vehicle/vehicle_world_test_support.h"

using KoMathVPU::Vector4;
using KoMathVPU::Vector4Splat;

namespace
{
// The -1 stands for an owner game logic does not know, which IsDrivenByPlayer must refuse for each
// type.
int32_t HookCompetitorType(uint32_t owner)
{
    // Owner 7 is a remote player, owner 9 an AI driver, anyone else no competitor.
    return owner == 7 ? 1 : owner == 9 ? 2 : -1;
}

// A race car on a chassis and four wheel bodies, in the order the set-up wires them.
template <class Car> struct HookVehicle
{
    // The bodies are declared before the car, so they are destroyed after it and the pointers the
    // car holds stay valid for its whole life.
    RigidBody chassis;
    RigidBody wheelBodies[4];
    std::unique_ptr<Car> car = std::make_unique<Car>();

    HookVehicle()
    {
        chassis.Reset();
        chassis.position = Vector4{0.0f, 0.8f, 0.0f, 1.0f};
        // The order of the AddBody calls matters: the chassis becomes body 0 and wheel i becomes
        // body i + 1, which makes body index and wheel number agree.
        car->AddBody(&chassis);
        car->mainBodyIndex = 0;
        car->chassisBody = &chassis;
        for (int i = 0; i < 4; ++i)
        {
            wheelBodies[i].Reset();
            // Even indices are on the left and the first two in front, so index 1 is the front
            // right wheel at (0.8, 0.35, 1.3).
            wheelBodies[i].position = Vector4{i % 2 == 0 ? -0.8f : 0.8f, 0.35f, i < 2 ? 1.3f : -1.3f, 1.0f};
            car->AddBody(&wheelBodies[i]);
            car->wheels[i].Reset();
            car->wheels[i].body = &wheelBodies[i];
            car->wheels[i].chassis = &chassis;
            // Rest positions are in the chassis frame. With the chassis at height 0.8 and the
            // wheel at 0.35, y comes out as -0.45.
            car->wheels[i].restPosition = chassis.WorldToLocalPoint(wheelBodies[i].position);
        }
    }
};
using HookCar = HookVehicle<RaceCarPhysicsObject>;
} // namespace

TEST_F(VehicleWorldTest, RaceCarsAreDrivenByTheCompetitorTypeGameLogicGivesTheirOwner)
{
    raceCars->links.getCompetitorType = &HookCompetitorType;
    auto car = std::make_unique<RaceCarPhysicsObject>();
    car->raceCarIndex = 2;
    // Inactive record: nobody drives it.
    raceCars->cars[2].owner = 7;
    // Owner 7 would answer as type 1, so only the inactive record can make this false.
    EXPECT_FALSE(Vehicle::IsDrivenByPlayer(*car, 1));
    raceCars->cars[2].SetActive();
    EXPECT_TRUE(Vehicle::IsDrivenByPlayer(*car, 1));
    EXPECT_FALSE(Vehicle::IsDrivenByPlayer(*car, 0));
    EXPECT_FALSE(Vehicle::IsDrivenByPlayer(*car, 2));
    // The record stays active here; having no owner is enough to lose the driver.
    raceCars->cars[2].owner = RaceCarRecord::kNoOwner;
    EXPECT_FALSE(Vehicle::IsDrivenByPlayer(*car, 1));
    // No game logic answer: no driver of any type.
    raceCars->cars[2].owner = 7;
    raceCars->links.getCompetitorType = nullptr;
    EXPECT_FALSE(Vehicle::IsDrivenByPlayer(*car, 1));
    car->raceCarIndex = -1;
    EXPECT_FALSE(Vehicle::IsDrivenByPlayer(*car, 1));
}

TEST_F(VehicleWorldTest, TheVehicleWorldDescribesEachKindOfObjectToThePairContactParameters)
{
    ASSERT_EQ(module->describeContactSubject, &Vehicle::DescribeContactSubject);
    raceCars->links.getCompetitorType = &HookCompetitorType;
    raceCars->cars[4].SetActive();
    // Owner 9 answers with type 2, so the first of the three driver tests fails and the second,
    // for AI, matches.
    raceCars->cars[4].owner = 9;
    auto car = std::make_unique<RaceCarPhysicsObject>();
    car->raceCarIndex = 4;
    car->angularShare = Vector4{0.4f, 0.0f, 0.0f, 0.0f};
    car->wreckPending = 1;
    car->contactFlagB = 1;
    car->soft = 1;
    car->stateByte = 3;
    PairContactSubject s;
    module->describeContactSubject(*car, &s);
    EXPECT_EQ(s.family, PairContactSubject::kRaceCar);
    EXPECT_EQ(s.driver, PairContactSubject::kAI);
    EXPECT_EQ(s.angularShare.x, 0.4f);
    EXPECT_EQ(s.wreckPending, 1);
    EXPECT_EQ(s.soft, 1);
    EXPECT_EQ(s.stateAfterFrozen, 3);
    EXPECT_TRUE(s.IsRamCapable());
    EXPECT_EQ(s.GetContactClass(), 0u) << "a race car in normal state";
    car->knockedB = 1;
    // Each description goes into a fresh subject, because DescribeContactSubject writes only the
    // fields of the object's own family and would leave older values in the rest.
    PairContactSubject knocked;
    module->describeContactSubject(*car, &knocked);
    EXPECT_EQ(knocked.GetContactClass(), 1u);
    // Cleared again so that the class 1 expected next can come only from the drive state.
    car->knockedB = 0;
    car->driveState = 2;
    PairContactSubject wrecked;
    module->describeContactSubject(*car, &wrecked);
    EXPECT_EQ(wrecked.wreckState, 2u);
    EXPECT_EQ(wrecked.GetContactClass(), 1u);

    auto traffic = std::make_unique<TrafficPhysicsObject>();
    PairContactSubject t;
    module->describeContactSubject(*traffic, &t);
    EXPECT_EQ(t.GetContactClass(), 2u);
    traffic->trafficFlag = 1;
    PairContactSubject flagged;
    module->describeContactSubject(*traffic, &flagged);
    EXPECT_EQ(flagged.GetContactClass(), 3u);
    GenericPhysicsObject prop;
    PairContactSubject p;
    module->describeContactSubject(prop, &p);
    EXPECT_EQ(p.GetContactClass(), 4u);
    // A helicopter matches none of the three type tests, so nothing is written and class 5 is what
    // a new subject gives by itself.
    HelicopterPhysicsObject helicopter;
    PairContactSubject h;
    module->describeContactSubject(helicopter, &h);
    EXPECT_EQ(h.GetContactClass(), 5u);
}

TEST_F(VehicleWorldTest, ARaceCarsWheelsReachTheGroundThroughChassisSetsAndTakeTheirResultsBack)
{
    const ChassisSetLinks& links = module->islandManager.chassisLinks;
    ASSERT_NE(links.wheelBodies, nullptr);
    ASSERT_NE(links.linkVehicle, nullptr);
    HookCar h;
    // Bits 1 to 4 are 2 + 4 + 8 + 16 = 30, or 0x1E.
    EXPECT_EQ(links.wheelBodies(*h.car), 0x1Eu) << "bodies 1 to 4, not the chassis";
    GenericPhysicsObject prop;
    EXPECT_EQ(links.wheelBodies(prop), 0u);

    // Wheel 2 (the front right, body 2) stands on the ground 0.35 below its centre.
    VehicleWheel& wheel = h.car->wheels[1];
    wheel.contactPosition = Vector4{0.8f, 0.0f, 1.3f, 1.0f};
    wheel.contactNormal = Vector4{0.0f, 1.0f, 0.0f, 0.0f};
    wheel.touching = 1;
    // GetRadius reads this lane back. Being above zero, it switches the tyre model on for wheel 2,
    // while the other tyres stay without a radius.
    h.car->tyres[2].assembled[2].w = 0.35f;
    h.car->tyreStatus.second = Vector4{0.5f, 0.0f, 0.0f, 0.0f};
    ContactRow rows[8];
    ChassisContactSet set;
    // The 2 is the wheel number LinkChassisSet goes by, and the 8 is the room left in the row
    // array.
    set.Init(rows, 0, Vector4{}, Vector4{}, Vector4{}, 2, 8);
    links.linkVehicle(*h.car, set);
    EXPECT_EQ(set.useTyreModel, 1);
    EXPECT_EQ(set.tyreState.GetRadius(), 0.35f);
    EXPECT_EQ(set.tyreStatus.second.x, 0.5f);
    // No joint has been built yet, so the mount comes from the wheel's own rest position.
    EXPECT_NEAR(set.mountPoint.x, 0.8f, 1e-6f);
    EXPECT_NEAR(set.mountPoint.y, -0.45f, 1e-6f);
    EXPECT_NEAR(set.mountPoint.z, 1.3f, 1e-6f);
    EXPECT_EQ(set.mountPoint.w, 1.0f);
    ASSERT_EQ(set.rowCount, 1);
    // The contact at height 0 less the wheel centre at 0.35 gives -0.35.
    EXPECT_NEAR(set.rows[0].localPoint.y, -0.35f, 1e-6f);
    EXPECT_EQ(set.rows[0].normal.y, 1.0f);

    // A wheel in the air gets no row; a tyre never set up runs the simple friction.
    ChassisContactSet airborne;
    // This set starts at the third row, leaving six, so that it cannot overwrite the row of the
    // first set, which is still checked at the end.
    airborne.Init(rows + 2, 0, Vector4{}, Vector4{}, Vector4{}, 3, 6);
    links.linkVehicle(*h.car, airborne);
    EXPECT_EQ(airborne.rowCount, 0);
    EXPECT_EQ(airborne.useTyreModel, 0);

    TyreContactRecord result;
    result.Clear();
    result.mode = 2;
    // The w lane carries the load. TakeTyreContact moves it into the output's load and leaves a w
    // of 1 in the stored point.
    result.contactPoint = Vector4{0.8f, 0.0f, 1.3f, 4200.0f};
    result.contactNormal = Vector4{0.0f, 1.0f, 0.0f, 0.0f};
    result.rollingSpeed = Vector4Splat(12.0f);
    result.forwardSpeed = Vector4Splat(11.0f);
    result.lateralSpeed = Vector4Splat(0.1f);
    result.slipRatio = Vector4Splat(0.09f);
    result.sliding = 1;
    links.storeRaceCarResult(*h.car, 2, result);
    EXPECT_EQ(h.car->tyreContacts[2].mode, 2u);
    // Body 2 is wheel index 1: its solver output for the late step.
    const WheelSolverOutput& out = h.car->wheelOutputs[1];
    EXPECT_EQ(out.load, 4200.0f);
    EXPECT_EQ(out.touching, 1);
    EXPECT_EQ(out.solverFlag, 1);
    EXPECT_EQ(out.contactPoint.w, 1.0f);
    EXPECT_EQ(out.rollingSpeed, 12.0f);
    EXPECT_EQ(out.forwardSpeed, 11.0f);
    EXPECT_EQ(out.lateralSpeed, 0.1f);
    EXPECT_EQ(out.slip, 0.09f);
    // The neighbouring wheel must stay untouched, which catches a wheel number used directly as an
    // index.
    EXPECT_EQ(h.car->wheelOutputs[0].load, 0.0f);
    // Number 5 is past the last tyre record and must be dropped, not written beyond the arrays.
    links.storeRaceCarResult(*h.car, 5, result);

    auto traffic = std::make_unique<TrafficPhysicsObject>();
    links.storeTrafficResult(*traffic, 4, Vector4{0.0f, 1.0f, 0.0f, 9000.0f});
    // Traffic results are stored under the wheel number itself, unlike wheelOutputs, which is one
    // lower.
    EXPECT_EQ(traffic->wheelResults[4].w, 9000.0f);
    links.storeTrafficResult(*traffic, 5, Vector4{0.0f, 1.0f, 0.0f, 1.0f});
    // A race car's result does nothing to traffic, nor a traffic car's link to a race car's set.
    links.storeRaceCarResult(*traffic, 1, result);
    links.linkVehicle(*traffic, set);
    EXPECT_EQ(set.rowCount, 1);
}

// The simple model's wheels carry the car too: each wheel's set takes the wheel's rest position as
// its mount and the ground contact its probe found as its row, with the simple friction.
TEST_F(VehicleWorldTest, ATrafficCarsWheelsReachTheGroundThroughChassisSets)
{
    const ChassisSetLinks& links = module->islandManager.chassisLinks;
    HookVehicle<TrafficPhysicsObject> h;
    EXPECT_EQ(links.wheelBodies(*h.car), 0x1Eu);
    // Wheel 3 (the rear left, body 3) on a slope 0.37 below its centre; wheel 4 in the air.
    VehicleWheel& wheel = h.car->wheels[2];
    // The wheel centre is at (-0.8, 0.35, -1.3), so the local point is (-0.03, -0.37, 0.03).
    wheel.contactPosition = Vector4{-0.83f, -0.02f, -1.27f, 1.0f};
    // A unit vector: 0.96 squared plus 0.28 squared is 0.9216 + 0.0784 = 1.
    wheel.contactNormal = Vector4{0.0f, 0.96f, 0.28f, 0.0f};
    wheel.touching = 1;
    ContactRow rows[8];
    ChassisContactSet set;
    set.Init(rows, 0, Vector4{}, Vector4{}, Vector4{}, 3, 8);
    links.linkVehicle(*h.car, set);
    // The traffic link never touches this flag, so it is still as Init left it.
    EXPECT_EQ(set.useTyreModel, 0);
    EXPECT_NEAR(set.mountPoint.x, -0.8f, 1e-6f);
    EXPECT_NEAR(set.mountPoint.y, -0.45f, 1e-6f);
    EXPECT_NEAR(set.mountPoint.z, -1.3f, 1e-6f);
    EXPECT_EQ(set.mountPoint.w, 1.0f);
    ASSERT_EQ(set.rowCount, 1);
    EXPECT_NEAR(set.rows[0].localPoint.x, -0.03f, 1e-6f);
    EXPECT_NEAR(set.rows[0].localPoint.y, -0.37f, 1e-6f);
    EXPECT_NEAR(set.rows[0].localPoint.z, 0.03f, 1e-6f);
    EXPECT_EQ(set.rows[0].normal.z, 0.28f);

    ChassisContactSet airborne;
    airborne.Init(rows + 2, 0, Vector4{}, Vector4{}, Vector4{}, 4, 6);
    links.linkVehicle(*h.car, airborne);
    EXPECT_EQ(airborne.rowCount, 0);
    // Wheel 4 has no contact but still gets its mount, because that is written before the touching
    // test.
    EXPECT_NEAR(airborne.mountPoint.x, 0.8f, 1e-6f);
    // The main body's set (number 0) gets nothing from the wheels.
    ChassisContactSet main;
    main.Init(rows + 4, 0, Vector4{}, Vector4{}, Vector4{}, 0, 4);
    links.linkVehicle(*h.car, main);
    EXPECT_EQ(main.rowCount, 0);
    // The transfer coefficient would be 1 had AddWheelGround run; 0 shows that the link returned
    // before it.
    EXPECT_EQ(main.mountPoint.w, 0.0f);
}

TEST_F(VehicleWorldTest, AWheelsChassisSetTakesTheJointTheLastPostPhysicsUpdateBuilt)
{
    const ChassisSetLinks& links = module->islandManager.chassisLinks;
    HookCar h;
    // The wheel has since left the ground, but the joint built for this solve still has it
    // touching, lower and further back.
    h.car->wheels[1].touching = 0;
    WheelJointRecord& joint = h.car->wheelJoints[1];
    // Entry 1 is the joint of wheel 2. Its rest position and contact differ from the wheel's own,
    // so the figures below tell which source was used: the wheel would give a mount of -0.45 in y
    // and 1.3 in z.
    joint.Set(SnapshotBody(h.wheelBodies[1]), Vector4{0.8f, 0.1f, 1.2f, 1.0f},
              Vector4{0.0f, 1.0f, 0.0f, 0.0f}, 1, &h.wheelBodies[1], Vector4Splat(0.35f), 0.0f, 3000.0f, 0.0f,
              Vector4{}, 1.0f, Vector4{0.8f, -0.5f, 1.2f, 0.0f}, Vector4{}, 0, 1.0f, 1.0f, 2);
    ContactRow rows[4];
    ChassisContactSet set;
    set.Init(rows, 0, Vector4{}, Vector4{}, Vector4{}, 2, 4);
    links.linkVehicle(*h.car, set);
    EXPECT_NEAR(set.mountPoint.y, -0.5f, 1e-6f) << "the joint's rest position";
    EXPECT_NEAR(set.mountPoint.z, 1.2f, 1e-6f);
    ASSERT_EQ(set.rowCount, 1) << "the joint's contact";
    // The joint's contact (0.8, 0.1, 1.2) less the wheel centre (0.8, 0.35, 1.3) gives -0.25 in y
    // and -0.1 in z.
    EXPECT_NEAR(set.rows[0].localPoint.y, -0.25f, 1e-6f);
    EXPECT_NEAR(set.rows[0].localPoint.z, -0.1f, 1e-6f);

    // A joint that is off the ground gives no row, whatever the wheel says now.
    h.car->wheels[1].touching = 1;
    // Changing the record in place is enough, as LinkChassisSet builds its joint afresh on each
    // call. The joint still names a body, so the wheel's own touching flag is not consulted.
    joint.contactTouching = 0;
    ChassisContactSet lifted;
    lifted.Init(rows, 0, Vector4{}, Vector4{}, Vector4{}, 2, 4);
    links.linkVehicle(*h.car, lifted);
    EXPECT_EQ(lifted.rowCount, 0);
}

TEST_F(VehicleWorldTest, TheRaceCarInitialisationResetsTheTyreRecordsOfWheelsOneToFour)
{
    auto car = std::make_unique<RaceCarPhysicsObject>();
    for (uint32_t w = 0; w < RaceCarPhysicsObject::kTyreRecords; ++w)
    {
        // 77 differs from the 5 that a reset leaves in both fields, so an entry that was skipped
        // can be told from one that was reset.
        car->tyres[w].word = 77;
        car->tyreContacts[w].mode = 77;
    }
    car->tyreStatus.bytes[0] = 1;
    car->angularShare = Vector4{1.0f, 0.0f, 0.0f, 0.0f};
    car->ResetTyreRecords();
    EXPECT_EQ(car->tyres[0].word, 77u) << "the main body's tyre state is left";
    EXPECT_EQ(car->tyreContacts[0].mode, 77u);
    for (uint32_t w = 1; w < 5; ++w)
    {
        EXPECT_EQ(car->tyres[w].word, 5u) << w;
        EXPECT_EQ(car->tyreContacts[w].mode, 5u) << w;
    }
    EXPECT_EQ(car->tyreStatus.bytes[0], 0);
    EXPECT_EQ(car->angularShare.x, 0.0f);
}

TEST_F(VehicleWorldTest, AStoppedRaceCarKeepsNoTyreContactOfItsWheels)
{
    HookCar h;
    for (uint32_t w = 0; w < RaceCarPhysicsObject::kTyreRecords; ++w)
        h.car->tyreContacts[w].mode = 2;
    // Only x, y and z are set; w keeps the value the body already had.
    h.chassis.linearVelocity = Vector4{0.0f, 0.0f, 15.0f, h.chassis.linearVelocity.w};
    h.car->StopAndResetWheels();
    // As with ResetTyreRecords, the main body's contact at index 0 outlives the stop, and only the
    // four wheels lose theirs.
    EXPECT_EQ(h.car->tyreContacts[0].mode, 2u);
    for (uint32_t w = 1; w < 5; ++w)
        EXPECT_EQ(h.car->tyreContacts[w].mode, 5u) << w;
    EXPECT_EQ(h.chassis.linearVelocity.z, 0.0f);
}
