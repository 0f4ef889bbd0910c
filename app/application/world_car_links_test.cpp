/*
 * Builds a small game state by hand, runs FillTriggerCars and FillChevronCars over it and compares
 * the views field by field. The fixture gives car 3 an entity matrix and a vehicle matrix with
 * different numbers, so a value read from the wrong source shows up. The tests then change the
 * state or pass null for a module and fill the same views again, which checks the new values and
 * the clearing of stale ones.
 */
#include "app/application/world_car_links.h"

#include <gtest/gtest.h>

#include <memory>

#include "app/modules/entity_table.h"
#include "collision/queries/triangle_cache.h"
#include "core/time/game_clock.h"
#include "gamelogic/game_logic_module.h"
#include "physics/rigid_body.h"
#include "racecar/race_car_module.h"
#include "vehicle/physics_object_classes.h"
#include "vehicle/vehicle_world_module.h"

namespace world_car_links_test
{
using KoMathVPU::Vector4;

// Race car 3 driven by competitor 1 (AI) in vehicle entry 7, race car 5 with an entity but no
// vehicle; competitor 2 remote in car 5.
class WorldCarLinksTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The entity table outlives the fixture, so it is emptied before the race car module is
        // constructed and again in TearDown.
        GetEntityTable().Reset();
        raceCars = std::make_unique<RaceCarModule>();
        raceCars->Construct();
        vehicles = std::make_unique<VehicleWorldModule>();
        // The array is a fixture member lent to the world by pointer; TearDown takes the pointer
        // back while both still exist.
        vehicles->simWorld.entries = entries;
        // Minus one means no entry, whereas 0 would name the first one, so every car begins
        // without a vehicle.
        for (int32_t& slot : vehicles->simWorld.raceCarSlots)
            slot = -1;
        logic = std::make_unique<GameLogicModuleData>();
        // The state is built over logic's data, so the competitors written further down are seen
        // through it.
        logicState = GameLogicModuleState(logic.get());

        body.Reset();
        // A quarter turn about the y axis. It puts -1 into z of the vehicle matrix's first row,
        // which tells that matrix from an unturned one.
        body.axisX = {0.0f, 0.0f, -1.0f, 0.0f};
        body.axisZ = {1.0f, 0.0f, 0.0f, 0.0f};
        body.position = {120.0f, 2.0f, -40.0f, 1.0f};
        body.linearVelocity = {3.0f, 0.5f, -9.0f, 0.0f};
        car = std::make_unique<RaceCarPhysicsObject>();
        // An offset without rotation that lifts by 0.25: the body's height of 2 becomes 2.25 in
        // the vehicle's matrix, while x stays at 120.
        car->offsetMatrix.rows[0].x = car->offsetMatrix.rows[1].y = car->offsetMatrix.rows[2].z = 1.0f;
        car->offsetMatrix.rows[3] = {0.0f, 0.25f, 0.0f, 1.0f};
        car->AddBody(&body);
        car->mainBodyIndex = 0;
        car->localBoundsMin = {-1.0f, -0.5f, -2.25f, 0.0f};
        car->localBoundsMax = {1.0f, 0.75f, 2.5f, 0.0f};
        // The entry number 7 and the car number 3 differ, so code that indexes a table by the
        // wrong one of them fails the checks.
        entries[7] = {1, VehicleSimWorld::kKindRaceCar, car.get()};
        vehicles->simWorld.raceCarSlots[3] = 7;
        vehicles->simWorld.sceneRegistered[7] = 1;

        raceCars->cars[3].SetActive();
        // One unit away from the body in x and z, so 119 identifies the entity's matrix and 120
        // the vehicle's.
        raceCars->cars[3].worldMatrix.rows[3] = {119.0f, 2.0f, -41.0f, 1.0f};
        raceCars->cars[5].SetActive();

                logic->competitors.records[1].active = 1;
        logic->competitors.records[1].competitorType = kCompetitorAI;
        logic->competitors.records[1].raceCar = 3;
        // The local competitor is number 1 and drives car 3, so the expected local race car is 3,
        // not 1.
        logic->competitors.localIndex = 1;
        logic->competitors.records[2].active = 1;
        logic->competitors.records[2].competitorType = kCompetitorRemotePlayer;
        logic->competitors.records[2].raceCar = 5;
    }
    void TearDown() override
    {
        vehicles->simWorld.entries = nullptr;
        GetEntityTable().Reset();
    }

    // Members are destroyed in reverse order of declaration, so the entries, the body and the car
    // outlive the vehicle world that points at them.
    VehicleEntry entries[VehicleSimWorld::kEntryCount] = {};
    RigidBody body;
    std::unique_ptr<RaceCarPhysicsObject> car;
    std::unique_ptr<RaceCarModule> raceCars;
    std::unique_ptr<VehicleWorldModule> vehicles;
    std::unique_ptr<GameLogicModuleData> logic;
    GameLogicModuleState logicState;
};

TEST_F(WorldCarLinksTest, TheTriggerLinksTakeTheCompetitorsCarsAndTheirVehicles)
{
    TriggerLinks links;
    links.cars[6].hasVehicle = 1; // a stale view is cleared
    // What the application set beside the views stays as it was.
    GameClock clock;
    const VX::Scene::SceneOutput output{};
    links.simClock = &clock;
    links.sceneOutput = &output;
    FillTriggerCars(links, &logicState, raceCars.get(), vehicles.get());
    EXPECT_EQ(links.simClock, &clock);
    EXPECT_EQ(links.sceneOutput, &output);
    EXPECT_EQ(links.localPlayerRaceCar, 3);
    EXPECT_EQ(links.competitors[1].active, 1u);
    // FillTriggerCars casts the competitor's type to a byte without mapping it, so the values of
    // the game logic's kinds and the view's kinds have to stay equal.
    EXPECT_EQ(links.competitors[1].type, TriggerCompetitorView::kAI);
    EXPECT_EQ(links.competitors[1].raceCar, 3);
    EXPECT_EQ(links.competitors[2].type, TriggerCompetitorView::kRemote);
    EXPECT_EQ(links.competitors[0].active, 0u);

    const TriggerCarView& c = links.cars[3];
    EXPECT_EQ(c.hasVehicle, 1u);
    EXPECT_EQ(c.entityActive, 1u);
    EXPECT_EQ(c.entityTransform.rows[3].x, 119.0f) << "the entity's own matrix";
    EXPECT_EQ(c.carMatrix.rows[0].z, -1.0f) << "the vehicle's matrix";
    EXPECT_EQ(c.carMatrix.rows[3].x, 120.0f);
    EXPECT_EQ(c.carMatrix.rows[3].y, 2.25f) << "through the object's offset";
    EXPECT_EQ(c.boundsMin.z, -2.25f);
    EXPECT_EQ(c.boundsMax.y, 0.75f);
    EXPECT_EQ(c.bodyVelocity.z, -9.0f);
    EXPECT_EQ(c.bodyHeldStill, 0u);
    EXPECT_EQ(links.cars[5].hasVehicle, 0u);
    EXPECT_EQ(links.cars[5].entityActive, 1u);
    EXPECT_EQ(links.cars[6].hasVehicle, 0u);

    // Changing the live body is enough, because each fill asks IsInactive afresh.
    body.flags |= RigidBody::kFlagInactive;
    FillTriggerCars(links, &logicState, raceCars.get(), vehicles.get());
    EXPECT_EQ(links.cars[3].bodyHeldStill, 1u);

    // Without game logic there is no local car, and without the vehicle world no vehicle.
    FillTriggerCars(links, nullptr, raceCars.get(), nullptr);
    EXPECT_EQ(links.localPlayerRaceCar, -1);
    EXPECT_EQ(links.competitors[1].active, 0u);
    EXPECT_EQ(links.cars[3].hasVehicle, 0u);
    // The race car module is still passed, and the entity fields do not depend on the other two
    // sources.
    EXPECT_EQ(links.cars[3].entityActive, 1u);
}

TEST_F(WorldCarLinksTest, TheChevronCarsTakeTheVehicleSlotItsCollisionFlagAndItsCacheSlot)
{
    // A slot counts as in use unless its kind is kNoKind, so all of them are marked empty first.
    CachedObjectSlot slots[CachedTriangleList::kSlots] = {};
    for (CachedObjectSlot& s : slots)
        s.kind = CachedTriangleList::kNoKind;
    CachedTriangleList cache;
    cache.slots = slots;

    ChevronCarView cars[ChevronSet::kCars];
    // A stale view of a car without a vehicle is cleared.
    cars[5].hasVehicle = 1;
    cars[5].vehicleSlot = 9;
    cars[5].worldCollision = 1;
    cars[5].position.x = 7.0f;
    FillChevronCars(cars, raceCars.get(), vehicles.get(), &cache);
    // Zero is also a valid entry number, so vehicleSlot means something only while hasVehicle is
    // set.
    EXPECT_EQ(cars[5].vehicleSlot, 0u);
    EXPECT_EQ(cars[5].worldCollision, 0u);
    EXPECT_EQ(cars[5].position.x, 0.0f);
    EXPECT_EQ(cars[3].active, 1u);
    EXPECT_EQ(cars[3].hasVehicle, 1u);
    EXPECT_EQ(cars[3].vehicleSlot, 7u);
    EXPECT_EQ(cars[3].worldCollision, 1u);
    EXPECT_EQ(cars[3].slotInUse, 0u) << "slot 7 is empty";
    EXPECT_EQ(cars[3].position.x, 120.0f);
    EXPECT_EQ(cars[3].position.z, -40.0f);
    EXPECT_EQ(cars[5].active, 1u);
    EXPECT_EQ(cars[5].hasVehicle, 0u);
    EXPECT_EQ(cars[0].active, 0u);

    // The two flags move in opposite directions here, so each has to come from its own source: the
    // cache's slot and the world's registration flag.
    slots[7].kind = 1;
    vehicles->simWorld.sceneRegistered[7] = 0;
    FillChevronCars(cars, raceCars.get(), vehicles.get(), &cache);
    EXPECT_EQ(cars[3].slotInUse, 1u);
    EXPECT_EQ(cars[3].worldCollision, 0u);

    // The car's vehicle goes: its view says so in the next sub-step.
    const int32_t entry = vehicles->simWorld.raceCarSlots[3];
    // Entry 7 still holds the car's object; clearing the car's slot alone makes the vehicle
    // disappear from the view.
    vehicles->simWorld.raceCarSlots[3] = -1;
    FillChevronCars(cars, raceCars.get(), vehicles.get(), &cache);
    EXPECT_EQ(cars[3].hasVehicle, 0u);
    EXPECT_EQ(cars[3].vehicleSlot, 0u);
    EXPECT_EQ(cars[3].slotInUse, 0u);
    EXPECT_EQ(cars[3].position.x, 0.0f);
    // With the vehicle back, the slotInUse of 0 at the end is due to the absent cache and not to
    // an absent vehicle.
    vehicles->simWorld.raceCarSlots[3] = entry;

    raceCars->cars[3].SetInactive();
    FillChevronCars(cars, raceCars.get(), vehicles.get(), nullptr);
    EXPECT_EQ(cars[3].active, 0u);
    EXPECT_EQ(cars[3].slotInUse, 0u) << "no cache, no slot";
    // The slots are a local array lent to the cache, so the pointer is taken back before the cache
    // is destroyed.
    cache.slots = nullptr;
}
} // namespace world_car_links_test
