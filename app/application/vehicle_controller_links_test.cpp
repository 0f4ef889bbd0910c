/*
 * Checks the answers the installed services give about world lights and race cars. Both parts put
 * a module of their own into the shared module directory, install the services and then call them
 * through the function pointers, as the game's readers do. The services look the module up on each
 * call, so changes made after the install are seen. The directory and the services are shared
 * state, so the old handle is kept and put back at the end.
 */
#include "app/application/vehicle_controller_links.h"

#include <gtest/gtest.h>

#include <memory>

#include "app/modules/entity_table.h"
#include "app/modules/module_directory.h"
#include "racecar/car_lamps.h"
#include "resource/loader/loader_test_support.h"
#include "world/world_module.h"

namespace vehicle_controller_links_test
{
using KoMathVPU::Matrix44;

// A world with one light standing on a record, found through the module directory as the car
// lighting finds it.
class WorldLampLookup : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ModuleDirectory& d = GetModuleDirectory();
        // Taken before the slot is overwritten, so that TearDown can restore it.
        saved = d.GetHandleSlot(HandleSlot::World);
        GetEntityTable().Reset();
        world = std::make_unique<WorldModule>();
        world->Construct();
        handle = ModuleHandle(world.get());
        d.SetHandleSlot(HandleSlot::World, &handle);
        InstallVehicleControllerServices();
        entry = new (block.Base()) ResourceEntry();
        // The record starts 256 bytes into the block that also holds the entry itself, and its 128
        // bytes end at 384 of 512.
        entry->data[MAIN] = block.Address(256);
        entry->size[MAIN] = 128;
    }
    void TearDown() override
    {
        // Put back before the world is destroyed, so the directory does not keep a handle to a
        // dead module.
        GetModuleDirectory().SetHandleSlot(HandleSlot::World, saved);
        GetCarLightingServices() = CarLightingServices();
        world.reset();
    }

    loader_test::LowBlock block{512};
    ResourceEntry* entry = nullptr;
    std::unique_ptr<WorldModule> world;
    ModuleHandle handle;
    void* saved = nullptr;
};

TEST_F(WorldLampLookup, AnswersALightsRecordAndPlaceAndNothingElse)
{
    DovResource::THandle definition;
    definition.entry = entry;
    definition.offset = 0;
    Matrix44 local = {{{1.0f, 0.0f, 0.0f, 0.0f},
                       {0.0f, 1.0f, 0.0f, 0.0f},
                       {0.0f, 0.0f, 1.0f, 0.0f},
                       {3.0f, 4.0f, 5.0f, 1.0f}}};
    Matrix44 parent = {{{1.0f, 0.0f, 0.0f, 0.0f},
                        {0.0f, 1.0f, 0.0f, 0.0f},
                        {0.0f, 0.0f, 1.0f, 0.0f},
                        {10.0f, 0.0f, 0.0f, 1.0f}}};
    // 77 is the key the light is released by further down; lookups use the id the pool gave the
    // light.
    WorldLightSlot* slot = world->pools.lights.CreateAttachedLight(77, definition, local, parent, 1);
    ASSERT_NE(slot, nullptr);
    const auto lookup = GetCarLightingServices().getWorldLamp;
    ASSERT_NE(lookup, nullptr);
    const uint8_t* record = nullptr;
    Matrix44 placed = {};
    ASSERT_TRUE(lookup(slot->light.id, record, placed));
    EXPECT_EQ(record, block.Base() + 256);
    // The translation is in the last row, and the local place is added to the parent's: 3 + 10 =
    // 13, with y and z unchanged.
    EXPECT_FLOAT_EQ(placed.rows[3].x, 13.0f);
    EXPECT_FLOAT_EQ(placed.rows[3].y, 4.0f);
    EXPECT_FLOAT_EQ(placed.rows[3].z, 5.0f);
    // A light gone from the pool, an id outside the lights and no world answer nothing.
    const uint32_t id = slot->light.id;
    ASSERT_TRUE(world->pools.lights.ReleaseLight(77, nullptr));
    // Cleared so that the last check can show that the failed lookups left the output alone.
    record = nullptr;
    EXPECT_FALSE(lookup(id, record, placed));
    EXPECT_FALSE(lookup(id + 5000, record, placed));
    GetModuleDirectory().SetHandleSlot(HandleSlot::World, nullptr);
    EXPECT_FALSE(lookup(id, record, placed));
    EXPECT_EQ(record, nullptr);
}
} // namespace vehicle_controller_links_test

#include "physics/rigid_body.h"
#include "racecar/vehicle_controller_services.h"
#include "vehicle/physics_object_classes.h"
#include "vehicle/vehicle_world_module.h"

namespace vehicle_controller_links_test
{
// A race car in the vehicle world, read through the installed services as the lamps read it.
TEST(VehicleControllerLinks, ARaceCarsViewCarriesItsDriveStateDamageFlagByteDAndSteering)
{
    ModuleDirectory& d = GetModuleDirectory();
    void* saved = d.GetHandleSlot(HandleSlot::VehicleWorld);
    auto vehicles = std::make_unique<VehicleWorldModule>();
    VehicleEntry entries[VehicleSimWorld::kEntryCount] = {};
    vehicles->simWorld.entries = entries;
    // With the other ids at -1, 300 matches entry 2 alone and 301 matches nothing.
    for (int32_t& id : vehicles->simWorld.entryIds)
        id = -1;
    auto car = std::make_unique<RaceCarPhysicsObject>();
    RigidBody body;
    body.axisX = {1.0f, 0.0f, 0.0f, 0.0f};
    body.axisY = {0.0f, 1.0f, 0.0f, 0.0f};
    body.axisZ = {0.0f, 0.0f, 1.0f, 0.0f};
    body.position = {5.0f, 0.0f, 0.0f, 1.0f};
    car->chassisBody = &body;
    car->driveState = 3;
    car->knockedA = 1;
    // The view joins both elements into one flag, so setting the second alone must give 1.
    car->impactDisabled[1] = 1;
    // The object is stored as the RaceCarPhysicsObject pointer that the lookup casts back to for
    // this kind; the leading 1 marks the entry as in use.
    entries[2] = {1, VehicleSimWorld::kKindRaceCar, car.get()};
    vehicles->simWorld.entryIds[2] = 300;
    ModuleHandle handle(vehicles.get());
    d.SetHandleSlot(HandleSlot::VehicleWorld, &handle);
    InstallVehicleControllerServices();

    VehicleControllerView view;
    ASSERT_TRUE(GetVehicleControllerServices().getVehicle(300, view));
    EXPECT_EQ(view.flagD, 1u);
    EXPECT_EQ(view.driveState, 3u);
    EXPECT_EQ(view.impactDisabled, 1u);
    EXPECT_EQ(view.centreOfMass.x, 5.0f);
    // The control vector is the front wheels' steering, signed, in every lane.
    EXPECT_EQ(view.controlVector.x, 0.0f);
    // Negative, to show that the sign survives. -0.125 is exact in a float, and checking x and w
    // shows the value is copied across the lanes.
    car->steering.wheelAngle = -0.125f;
    car->knockedA = 0;
    // The view is reset on each successful lookup, so the flag from the first call does not
    // linger.
    ASSERT_TRUE(GetVehicleControllerServices().getVehicle(300, view));
    EXPECT_EQ(view.flagD, 0u);
    EXPECT_EQ(view.controlVector.x, -0.125f);
    EXPECT_EQ(view.controlVector.w, -0.125f);
    car->steering.wheelAngle = 0.3f;
    ASSERT_TRUE(GetVehicleControllerServices().getVehicle(300, view));
    EXPECT_EQ(view.controlVector.x, 0.3f);
    EXPECT_FALSE(GetVehicleControllerServices().getVehicle(301, view));

    // The handle, module and entries are locals of this test, so the directory must let go of them
    // before it returns.
    d.SetHandleSlot(HandleSlot::VehicleWorld, saved);
    GetVehicleControllerServices() = VehicleControllerServices();
}
} // namespace vehicle_controller_links_test
