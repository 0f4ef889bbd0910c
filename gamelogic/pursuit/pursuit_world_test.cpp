/*
 * Checks that the default links of PursuitWorld take their answers from real traffic, camera and
 * vehicle modules. The fixture saves what the module directory holds, puts its own modules into
 * the slots and restores the old pointers afterwards. A test then writes plain values into a
 * module or the clock and reads them back through GetLinks or the clock functions. The contact
 * test also installs a vehicle world of its own, because the fixture does not touch that slot.
 */
#include <gtest/gtest.h>

#include <memory>

#include "camera/camera_entity_module.h"
#include "gamelogic/modes/mode_test_world.h"
#include "gamelogic/pursuit/pursuit_world.h"
#include "traffic/traffic_module.h"
#include "vehicle/damage_commands.h"
#include "vehicle/vehicle_world_module.h"

namespace pursuit_world_test
{
// The links the game uses, over the real modules of the test world.
class PursuitWorldLinksTest : public mode_test::GameLogicWorld
{
protected:
    // The base set-up runs first, so the slots are saved and replaced in the world it has built.
    // Saving must come before the first SetHandleSlot, or TearDown would put back the fixture's
    // own pointers, which die with the fixture.
    void SetUp() override
    {
        GameLogicWorld::SetUp();
        ModuleDirectory& d = GetModuleDirectory();
        // TearDown relies on this order: index 0 is traffic, 1 the camera, 2 the vehicle inbox.
        m_saved = {d.GetHandleSlot(HandleSlot::Traffic), d.GetHandleSlot(HandleSlot::CameraEntity),
                   d.GetInboxSlot(InboxSlot::VehicleWorld)};
        PursuitWorld::ResetLinks();
        d.SetHandleSlot(HandleSlot::Traffic, &trafficHandle);
        d.SetHandleSlot(HandleSlot::CameraEntity, &cameraState);
        vehicleInbox->Construct();
        d.SetInboxSlot(InboxSlot::VehicleWorld, vehicleInbox.get());
    }
    void TearDown() override
    {
        // The slots are restored before the base tears its world down and before the members below
        // are destroyed, so the directory keeps no pointer into a finished test.
        ModuleDirectory& d = GetModuleDirectory();
        d.SetHandleSlot(HandleSlot::Traffic, m_saved[0]);
        d.SetHandleSlot(HandleSlot::CameraEntity, m_saved[1]);
        d.SetInboxSlot(InboxSlot::VehicleWorld, m_saved[2]);
        GameLogicWorld::TearDown();
    }
    // trafficHandle and cameraState take a raw pointer from the module declared just above them.
    // Members are built in declaration order, so that order must stay.
    std::unique_ptr<TrafficModule> trafficModule = std::make_unique<TrafficModule>();
    ModuleHandle trafficHandle{trafficModule.get()};
    std::unique_ptr<CameraEntityModule> camera = std::make_unique<CameraEntityModule>();
    CameraEntityModuleState cameraState{camera.get()};
    std::unique_ptr<VehicleWorldInbox> vehicleInbox = std::make_unique<VehicleWorldInbox>();

private:
    std::vector<void*> m_saved;
};

TEST_F(PursuitWorldLinksTest, TheDefaultLinksReadTheRealModules)
{
    const PursuitWorld::Links& l = PursuitWorld::GetLinks();
    SetCar(3, 30.0f, KoMathVPU::Vector4{4.0f, 5.0f, 6.0f, 1.0f});
    raceCars->cars[3].worldMatrix.rows[2] = {0.0f, 0.0f, 1.0f, 0.0f};
    const PursuitWorld::CarFacts car = l.readCar(3);
    EXPECT_EQ(car.active, 1);
    EXPECT_EQ(car.loaded, 1);
    EXPECT_EQ(car.physical, 0) << "no vehicle world body";
    EXPECT_EQ(car.transform.rows[3].y, 5.0f);
    EXPECT_EQ(car.transform.rows[2].z, 1.0f);
    // The speed goes in as miles per hour and comes out in metres per second: 30 * 0.44704 =
    // 13.4112.
    EXPECT_FLOAT_EQ(car.velocity.x, 30.0f * 0.44704f);
    EXPECT_EQ(l.readCar(9).active, 0);
    EXPECT_EQ(l.readCar(4).active, 0) << "a car slot of the race not active";
    EXPECT_EQ(l.activeCarOfEntity(raceCars->CarIndexToEntityId(3)), 3);
    EXPECT_EQ(l.activeCarOfEntity(raceCars->CarIndexToEntityId(4)), -1) << "not an active car";
    PursuitWorld::EntityContact contacts[4];
    EXPECT_EQ(l.getEntityContacts(3, contacts, 4), 0u) << "no vehicle world";
    int32_t other = 0;
    int64_t when = 0;
    EXPECT_FALSE(l.getLastCollision(3, other, when));
    EXPECT_FALSE(l.isCrashBitSet(3));

    trafficModule->system.firstEntityId = 4321;
    EXPECT_EQ(l.getFirstTrafficEntityId(), 4321u);
    EXPECT_FALSE(l.isMirrorHiddenByFirstView());
    camera->firstViewHidesMirror = 1;
    EXPECT_TRUE(l.isMirrorHiddenByFirstView());

    ASSERT_TRUE(l.postWreckCar(5, 2));
    ASSERT_EQ(vehicleInbox->GetCount(), 1);
    // The inbox entry carries an untyped pointer, so the cast relies on postWreckCar having posted
    // this command type; the id check below confirms which command it is.
    const auto& wreck = *static_cast<const VehicleWorldCommands::WreckCarCommand*>(vehicleInbox->GetEntry(0).data);
    EXPECT_EQ(wreck.id, 21u);
    EXPECT_EQ(wreck.victim, 5);
    EXPECT_EQ(wreck.attacker, 2);
}

TEST_F(PursuitWorldLinksTest, TheClockReadsTheSimulationClock)
{
    GameClock& clock = *system->GetSimClock();
    // A frame lasts step * scale, here 0.25 * 0.5 = 0.125 s or 125000 microseconds, while the
    // simulation time is the clock's own count, passed through unscaled.
    clock.step = 0.25f;
    clock.scale = 0.5f;
    clock.timeUs = 123456;
    EXPECT_TRUE(PursuitWorld::IsClockRunning());
    EXPECT_FLOAT_EQ(PursuitWorld::FrameSeconds(), 0.125f);
    EXPECT_EQ(PursuitWorld::FrameMicroseconds(), 125000);
    EXPECT_EQ(PursuitWorld::SimulationTimeUs(), 123456);
    clock.running = 0;
    EXPECT_FALSE(PursuitWorld::IsClockRunning());
}
} // namespace pursuit_world_test

namespace pursuit_world_test
{
// The vehicle world's contact tables, filled by hand: car 3 sits in entry 5 and touches car 4 (two
// contact points summed) and a traffic vehicle.
TEST_F(PursuitWorldLinksTest, ContactsAndTheLastCollisionFromTheVehicleWorld)
{
    auto vehicles = std::make_unique<VehicleWorldModule>();
    ModuleHandle vehiclesHandle(vehicles.get());
    ModuleDirectory& d = GetModuleDirectory();
    void* previous = d.GetHandleSlot(HandleSlot::VehicleWorld);
    d.SetHandleSlot(HandleSlot::VehicleWorld, &vehiclesHandle);
    SetCar(3, 0.0f);
    SetCar(4, 0.0f);
    // Minus one marks a car without an entry, which is what car 4 keeps for a check further down.
    for (int32_t& slot : vehicles->simWorld.raceCarSlots)
        slot = -1;
    vehicles->simWorld.raceCarSlots[3] = 5;
    VehicleContactLists& lists = vehicles->contactLists;
    lists.simWorld = &vehicles->simWorld;

    RaceCarContactRecord carRecords[2];
    carRecords[0].contact.ownEntityId = raceCars->CarIndexToEntityId(3);
    carRecords[0].contact.otherEntityId = raceCars->CarIndexToEntityId(4);
    // The fourth component is the number of points summed, so (2, 0, 4) / 2 gives the mean (1, 0,
    // 2), and the other side's y is 2 / 2 = 1.
    carRecords[0].contact.ownPoints = {2.0f, 0.0f, 4.0f, 2.0f};
    carRecords[0].contact.otherPoints = {6.0f, 2.0f, 8.0f, 2.0f};
    carRecords[0].aggressor = 3;
    // The same pair the other way round: the record names car 3 second.
    carRecords[1].contact.ownEntityId = raceCars->CarIndexToEntityId(4);
    carRecords[1].contact.otherEntityId = raceCars->CarIndexToEntityId(3);
    carRecords[1].contact.ownPoints = {9.0f, 0.0f, 0.0f, 1.0f};
    carRecords[1].contact.otherPoints = {1.0f, 1.0f, 1.0f, 1.0f};
    ContactPairTable<RaceCarContactRecord>::Range carRanges[8];
    for (auto& r : carRanges)
        r = {ContactPairTable<RaceCarContactRecord>::kNoRecord, 0};
    // A range is a first record and a count, indexed by the car's entry and not by its car index.
    // Car 3 reaches records 0 and 1 through raceCarSlots[3] = 5.
    carRanges[5] = {0, 2};
    lists.raceCarTable.records = carRecords;
    lists.raceCarTable.ranges = carRanges;
    lists.raceCarTable.entryCount = 8;

    VehicleContactRecord entityRecords[1];
    entityRecords[0].ownEntityId = raceCars->CarIndexToEntityId(3);
    entityRecords[0].otherEntityId = 2000;
    ContactPairTable<VehicleContactRecord>::Range entityRanges[8];
    for (auto& r : entityRanges)
        r = {ContactPairTable<VehicleContactRecord>::kNoRecord, 0};
    entityRanges[5] = {0, 1};
    lists.vehicleTable.records = entityRecords;
    lists.vehicleTable.ranges = entityRanges;
    lists.vehicleTable.entryCount = 8;

    const PursuitWorld::Links& l = PursuitWorld::GetLinks();
    PursuitWorld::CarContact contacts[4];
    ASSERT_EQ(l.getCarContacts(3, contacts, 4), 2u);
    EXPECT_EQ(contacts[0].otherCar, 4);
    EXPECT_EQ(contacts[0].pointOnOwn.x, 1.0f) << "the mean of the summed points";
    EXPECT_EQ(contacts[0].pointOnOwn.z, 2.0f);
    EXPECT_EQ(contacts[0].pointOnOther.y, 1.0f);
    EXPECT_EQ(contacts[0].thirdCar, 3);
    EXPECT_EQ(contacts[1].otherCar, 4);
    EXPECT_EQ(contacts[1].pointOnOwn.x, 1.0f) << "car 3's point is the record's second";
    EXPECT_EQ(contacts[1].pointOnOther.x, 9.0f);
    EXPECT_EQ(l.getCarContacts(3, contacts, 1), 1u) << "no more than the room";
    EXPECT_EQ(l.getCarContacts(4, contacts, 4), 0u) << "car 4 has no entry";
    PursuitWorld::EntityContact touches[2];
    ASSERT_EQ(l.getEntityContacts(3, touches, 2), 1u);
    EXPECT_EQ(touches[0].entityA, raceCars->CarIndexToEntityId(3));
    EXPECT_EQ(touches[0].entityB, 2000u);

    vehicles->damageManager.lastAttacker[3] = 4;
    vehicles->damageManager.lastAttackTime[3] = 777;
    int32_t other = -1;
    int64_t when = 0;
    ASSERT_TRUE(l.getLastCollision(3, other, when));
    EXPECT_EQ(other, 4);
    EXPECT_EQ(when, 777);
    // The tables point at arrays on this function's stack, which are destroyed before the module
    // declared above them, so the pointers are cleared while both still exist. The directory slot
    // is put back because vehiclesHandle is local too.
    lists.raceCarTable.records = nullptr;
    lists.vehicleTable.records = nullptr;
    d.SetHandleSlot(HandleSlot::VehicleWorld, previous);
}
} // namespace pursuit_world_test
