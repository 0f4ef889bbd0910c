// The traffic slots driven through the inbox: creates, refreshes, removals, driver input, network
// states, recycling and the synchronisation toward received states.
#include "vehicle/physics_vehicle_slots.h"

#include "physics/rigid_body.h"
#include "vehicle/vehicle_world_test_support.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace traffic_slot_commands_test
{
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;
namespace Commands = VehicleWorldCommands;

constexpr Matrix44 kIdentity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

class TrafficSlotCommandsTest : public VehicleWorldTest
{
protected:
    void SetUp() override
    {
        VehicleWorldTest::SetUp();
        ASSERT_TRUE(module->simWorld.BuildPools(&worldArena));
    }

    PhysicsVehicleSlots& Slots() { return module->simWorld.trafficSlots; }

    template <class T> void Post(const T& command)
    {
        void* memory = inbox->AllocateVehicleWorldCommand(sizeof(T));
        ASSERT_NE(memory, nullptr);
        std::memcpy(memory, &command, sizeof(T));
    }
    void PostCreate(int32_t key, int32_t handle, uint32_t simulate = 1)
    {
        Commands::VehicleCreateCommand c;
        c.key = key;
        c.handle = handle;
        c.transform = kIdentity;
        c.simulate = simulate;
        c.modelNumber = 33;
        Post(c);
    }
    // One update of the slots with the posted commands; the list is emptied as the module does.
    void Update(uint64_t nowUs = 0, const Vector4* cars = nullptr, int32_t carCount = 0)
    {
        Slots().HandleTrafficCommands(*inbox, nowUs, cars, carCount);
        inbox->Clear();
    }
    TrafficPhysicsObject* VehicleOf(int32_t handle)
    {
        const int32_t slot = Slots().SlotOfHandle(handle);
        return slot >= 0 ? Slots().slots[slot].vehicle : nullptr;
    }
};

TEST_F(TrafficSlotCommandsTest, CreatesAVehiclePerKeyAndIgnoresAKeyAlreadyPresent)
{
    PostCreate(100, 5, 0);
    Update();
    ASSERT_EQ(Slots().SlotOfHandle(5), 0);
    const TrafficVehicleSlot& slot = Slots().slots[0];
    ASSERT_NE(slot.vehicle, nullptr);
    EXPECT_EQ(slot.key, 100);
    EXPECT_EQ(slot.index, 0);
    EXPECT_EQ(slot.vehicle->parked, 1) << "simulate word 0";
    EXPECT_EQ(module->simWorld.modelIds[slot.vehicle->entryIndex], 33);
    PostCreate(100, 6);
    Update();
    EXPECT_EQ(Slots().SlotOfHandle(6), -1) << "the key has its vehicle already";
    EXPECT_EQ(Slots().occupancy, 1u);

    Commands::TrafficRemoveCommand remove;
    remove.handle = 5;
    Post(remove);
    Update();
    EXPECT_EQ(Slots().occupancy, 0u);
    EXPECT_EQ(Slots().SlotOfHandle(5), -1);
    EXPECT_EQ(
        module->simWorld.GetPoolBlockCount(module->simWorld.GetPoolHandle(VehicleSimWorld::kKindTraffic)),
        10u);
    EXPECT_EQ(module->simWorld.usedCount, 0) << "the block went back";
}

TEST_F(TrafficSlotCommandsTest, AFullSetRecyclesTheSlotFarthestFromTheRaceCars)
{
    for (int32_t i = 0; i < 10; ++i)
        PostCreate(200 + i, i);
    Update();
    ASSERT_EQ(Slots().occupancy, 0x3FFu);
    // Each vehicle on a body of its own; slot 6 is the farthest from the one race car at the origin.
    RigidBody bodies[10];
    for (int32_t i = 0; i < 10; ++i)
    {
        bodies[i].Reset();
        bodies[i].position = Vector4{i == 6 ? 400.0f : 10.0f * float(i + 1), 0.0f, 0.0f, 1.0f};
        TrafficPhysicsObject* v = Slots().slots[i].vehicle;
        v->AddBody(&bodies[i]);
        v->mainBodyIndex = v->bodyCount - 1;
    }
    const Vector4 car{0.0f, 0.0f, 0.0f, 1.0f};
    EXPECT_EQ(Slots().ChooseSlotToRecycle(&car, 1), 6);
    EXPECT_EQ(Slots().ChooseSlotToRecycle(nullptr, 0), 0) << "no race car: the first slot";
    Slots().slots[0].recyclable = 0;
    EXPECT_EQ(Slots().ChooseSlotToRecycle(nullptr, 0), 1);
    Slots().slots[0].recyclable = 1;
    PostCreate(300, 50);
    Update(0, &car, 1);
    EXPECT_EQ(Slots().SlotOfHandle(50), 6);
    EXPECT_EQ(Slots().SlotOfHandle(6), -1) << "the evicted vehicle's handle is unmapped";
    ASSERT_EQ(Slots().evictedCount, 1);
    EXPECT_EQ(Slots().evicted[0].key, 206);
    EXPECT_EQ(Slots().slots[6].key, 300);
}

TEST_F(TrafficSlotCommandsTest, EvictionsPastTenInOneUpdateKeepTheFirstTenOnTheDroppedList)
{
    for (int32_t i = 0; i < 10; ++i)
        PostCreate(200 + i, i);
    Update();
    ASSERT_EQ(Slots().occupancy, 0x3FFu);
    // Twelve new keys in one update: each takes the first recyclable slot (no race car), slot 0,
    // so the list holds the vehicle first there and then the first nine newcomers.
    for (int32_t i = 0; i < 12; ++i)
        PostCreate(400 + i, 20 + i);
    Update();
    ASSERT_EQ(Slots().evictedCount, 10);
    EXPECT_EQ(Slots().evicted[0].key, 200);
    for (int32_t k = 1; k < 10; ++k)
        EXPECT_EQ(Slots().evicted[k].key, 400 + k - 1) << k;
    EXPECT_EQ(Slots().slots[0].key, 411) << "the last newcomer holds slot 0";
    EXPECT_EQ(Slots().occupancy, 0x3FFu);
}

TEST_F(TrafficSlotCommandsTest, BadHandlesAndCreatesPastThePendingListAreDropped)
{
    PostCreate(1, 409);
    PostCreate(2, -1);
    for (int32_t i = 0; i < 21; ++i)
        PostCreate(10 + i, 100 + i);
    Commands::TrafficDriveCommand drive;
    drive.handle = 1000;
    Post(drive);
    Update();
    EXPECT_EQ(Slots().pendingCount, 20);
    EXPECT_EQ(Slots().droppedCommands, 4u) << "two bad handles, the 21st create, the drive to nowhere";
    EXPECT_EQ(Slots().occupancy, 0x3FFu);
    EXPECT_EQ(Slots().evictions, 10) << "creates 11 to 20 each evicted one";
}

TEST_F(TrafficSlotCommandsTest, DriverInputLastsOneUpdateInTheDriveBlockLayout)
{
    PostCreate(7, 3);
    Update();
    TrafficPhysicsObject* v = VehicleOf(3);
    ASSERT_NE(v, nullptr);
    // The drive block as the traffic side lays it out: index, gas, brake, handbrake, steering.
    uint32_t words[13] = {};
    const float floats[5] = {0.0f, 0.5f, 0.25f, 1.0f, -0.75f};
    std::memcpy(words, floats, sizeof floats);
    words[0] = 3;
    const float scale = 2.0f;
    std::memcpy(&words[8], &scale, 4);
    reinterpret_cast<uint8_t*>(words)[44] = 1;
    Commands::TrafficDriveCommand drive;
    std::memcpy(&drive.controls, words, sizeof words);
    drive.handle = 3;
    Post(drive);
    Update();
    EXPECT_EQ(v->trafficControls.trafficIndex, 3);
    EXPECT_EQ(v->trafficControls.throttle, 0.5f);
    EXPECT_EQ(v->trafficControls.brake, 0.25f);
    EXPECT_EQ(v->trafficControls.handbrake, 1.0f);
    EXPECT_EQ(v->trafficControls.steering, -0.75f);
    EXPECT_EQ(v->trafficControls.controlScale, 2.0f);
    EXPECT_EQ(v->trafficControls.ignition, 1);
    Update();
    uint32_t reset[13];
    std::memcpy(reset, &v->trafficControls, sizeof reset);
    EXPECT_EQ(reset[0], 0xFFFFFFFFu);
    EXPECT_EQ(reset[8], 0x3F800000u) << "word 8 is 1.0";
    for (int w : {1, 2, 3, 4, 5, 6, 7, 9, 10, 11})
        EXPECT_EQ(reset[w], 0u) << w;
    EXPECT_EQ(reset[12] & 0xFFFFu, 0u) << "bytes 48 and 49";
}

TEST_F(TrafficSlotCommandsTest, NetworkStatesAreAgedCheckedAndMadeRigid)
{
    PostCreate(8, 4);
    Update();
    const TrafficVehicleSlot& slot = Slots().slots[Slots().SlotOfHandle(4)];
    Commands::TrafficNetStateCommand state;
    state.handle = 4;
    state.timeUs = 1000000;
    state.transform = kIdentity;
    state.transform.rows[0].x = 2.0f; // a scaled row is repaired
    state.transform.rows[3] = Vector4{1.0f, 2.0f, 3.0f, 1.0f};
    state.quality = 5;
    Post(state);
    Update(3500000);
    EXPECT_FLOAT_EQ(slot.netState.age, 2.5f);
    EXPECT_EQ(slot.netState.newData, 1);
    EXPECT_EQ(slot.netState.quality, 5u);
    EXPECT_NEAR(slot.netState.transform.rows[0].x, 1.0f, 1e-6f);
    EXPECT_EQ(slot.netState.transform.rows[3].z, 3.0f);
    // A stamp ahead of the clock gives a negative age, not a huge one.
    state.timeUs = 4000000;
    Post(state);
    Update(3500000);
    EXPECT_FLOAT_EQ(slot.netState.age, -0.5f);
    const uint32_t dropped = Slots().droppedCommands;
    state.transform.rows[3].x = std::numeric_limits<float>::quiet_NaN();
    Post(state);
    Update(3500000);
    EXPECT_EQ(Slots().droppedCommands, dropped + 1);
    EXPECT_EQ(slot.netState.transform.rows[3].x, 1.0f) << "the state before stays";
}

TEST_F(TrafficSlotCommandsTest, ReceivedStatesAreSmoothedOrSnappedByQuality)
{
    PostCreate(9, 2);
    Update();
    const int32_t s = Slots().SlotOfHandle(2);
    TrafficVehicleSlot& slot = Slots().slots[s];
    RigidBody body;
    body.Reset();
    body.position = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
    slot.vehicle->AddBody(&body);
    slot.vehicle->mainBodyIndex = 0;
    const struct
    {
        uint32_t quality;
        float distance;
        int8_t counter;
    } cases[] = {
        // Snap distances 5, 10, 20, 25, 30; 20 updates of smoothing, one applied at once.
        {0, 4.9f, 19}, {0, 5.1f, 0},   {1, 9.9f, 19}, {1, 10.1f, 0},  {2, 19.9f, 19},
        {2, 20.1f, 0}, {3, 24.9f, 19}, {3, 25.1f, 0}, {4, 29.9f, 19}, {4, 30.1f, 0},
    };
    for (const auto& c : cases)
    {
        slot.netState.transform = kIdentity;
        slot.netState.transform.rows[3] = Vector4{c.distance, 0.0f, 0.0f, 1.0f};
        slot.netState.age = 1.0f; // too old to extrapolate
        slot.netState.quality = c.quality;
        slot.netState.newData = 1;
        Slots().correctionCounters[s] = 0;
        Slots().SyncVehicles();
        EXPECT_EQ(Slots().correctionCounters[s], c.counter) << c.quality << " " << c.distance;
    }
    // The flag stays set: the correction starts again every update.
    slot.netState.quality = 0;
    slot.netState.transform.rows[3].x = 3.0f;
    Slots().SyncVehicles();
    Slots().SyncVehicles();
    EXPECT_EQ(Slots().correctionCounters[s], 19);
    // Quality 5 and held slots are left alone.
    slot.netState.quality = 5;
    Slots().SyncVehicles();
    EXPECT_EQ(Slots().correctionCounters[s], 0);
}

TEST_F(TrafficSlotCommandsTest, ARemovePendingParkedVehicleIsKeptAndPlacedAgainByACreate)
{
    PostCreate(11, 8, 0);
    Update();
    const int32_t s = Slots().SlotOfHandle(8);
    TrafficVehicleSlot& slot = Slots().slots[s];
    TrafficPhysicsObject* v = slot.vehicle;
    slot.removePending = 1;
    Commands::VehicleCreateCommand again;
    again.key = 11;
    again.handle = 8;
    again.transform = kIdentity;
    again.simulate = 1;
    again.hold = 1;
    Post(again);
    Update();
    EXPECT_EQ(Slots().SlotOfHandle(8), s);
    EXPECT_EQ(slot.vehicle, v);
    EXPECT_EQ(slot.removePending, 0);
    EXPECT_EQ(v->parked, 0);
    EXPECT_EQ(slot.hold, 1);
    // Without the create the pending removal goes ahead.
    slot.removePending = 1;
    Update();
    EXPECT_EQ(Slots().SlotOfHandle(8), -1);
}
} // namespace traffic_slot_commands_test

namespace traffic_slot_commands_test
{
// A create whose data handle names a block too small for a vehicle data record builds no body:
// the vehicle world drops it onto the evicted list (which traffic despawns) and keeps no slot
// for it; the same key may come again. A create without data builds its body as before.
TEST_F(TrafficSlotCommandsTest, ABodyThatCannotBeBuiltIsDroppedNotKept)
{
    // A 20-byte block behind a resource entry, as a vehicle description record is.
    alignas(16) static uint8_t block[32] = {};
    static ResourceEntry entry;
    entry = ResourceEntry{};
    entry.data[MAIN] = uint32_t(uintptr_t(block));
    entry.size[MAIN] = 20;
    if (uintptr_t(block) != uintptr_t(entry.data[MAIN]) || uintptr_t(&entry) > UINT32_MAX)
        GTEST_SKIP() << "the test's records do not lie below 4 GiB";
    Commands::VehicleCreateCommand c;
    c.key = 400;
    c.handle = 7;
    c.transform = kIdentity;
    c.simulate = 1;
    c.dataWords[0] = uint32_t(uintptr_t(&entry));
    c.dataWords[1] = 0;
    Post(c);
    Update();
    EXPECT_EQ(Slots().occupancy, 0u) << "no slot for a vehicle without a body";
    EXPECT_EQ(Slots().SlotOfHandle(7), -1);
    ASSERT_EQ(Slots().evictedCount, 1);
    EXPECT_EQ(Slots().evicted[0].key, 400);
    EXPECT_EQ(module->simWorld.refusedVehicles, 1u);
    EXPECT_EQ(module->simWorld.usedCount, 0) << "the block went back";
    // Without data words the body is built.
    PostCreate(401, 8);
    Update();
    EXPECT_EQ(Slots().SlotOfHandle(8), 0);
    EXPECT_NE(VehicleOf(8), nullptr);
    EXPECT_EQ(Slots().evictedCount, 0) << "emptied each update";
}
} // namespace traffic_slot_commands_test

namespace traffic_slot_commands_test
{
// A hold command sets the slot's hold byte; one cut short of its record is dropped and counted.
TEST_F(TrafficSlotCommandsTest, AHoldSetsTheSlotsHoldAndAShortOneIsCounted)
{
    PostCreate(500, 9);
    Update();
    ASSERT_EQ(Slots().SlotOfHandle(9), 0);
    Commands::TrafficHoldCommand hold;
    hold.handle = 9;
    hold.hold = 1;
    Post(hold);
    Update();
    EXPECT_EQ(Slots().slots[0].hold, 1);
    EXPECT_EQ(Slots().droppedCommands, 0u);
    // The head and the handle alone: shorter than the record.
    struct Short
    {
        uint32_t id = Commands::kTrafficHold;
        uint32_t zero = 0;
    } cut;
    Post(cut);
    Update();
    EXPECT_EQ(Slots().droppedCommands, 1u);
    EXPECT_EQ(Slots().slots[0].hold, 1) << "the slot keeps its hold";
}
} // namespace traffic_slot_commands_test
