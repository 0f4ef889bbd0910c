/*
 * Checks the slot bookkeeping of PhysicsVehicleSlots without running a simulation: the state after
 * Construct, the lookup by key, and the view given to the synchronisation. Each test builds its
 * own object and writes slots and the occupancy mask directly, so no command is handled. Filling
 * in a key or a vehicle does not make a slot used; a test has to set its occupancy bit too.
 */
#include "vehicle/physics_vehicle_slots.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Stand-ins for vehicles: only their addresses are compared.
alignas(16) unsigned char g_slotVehicles[3][16];

// i runs from 0 to 2, and each value gives a different address, so a test can tell which slot
// answered.
TrafficPhysicsObject* SlotVehicle(int i)
{
    return reinterpret_cast<TrafficPhysicsObject*>(g_slotVehicles[i]);
}

TEST(PhysicsVehicleSlotsTest, ConstructionFreesEverySlotAndUnmapsEveryHandle)
{
    PhysicsVehicleSlots s;
    // The object is dirtied first, because a fresh one already has many of the expected values
    // from its member initialisers and would hide a field that Construct skips.
    s.occupancy = ~0ull;
    s.slots[3].key = 77;
    // A slot left holding a vehicle: construction lets go of it (the pointer is only compared).
    s.slots[5].vehicle = reinterpret_cast<decltype(s.slots[5].vehicle)>(uintptr_t(0x1000));
    // 408 is the last entry of the map, so a loop that stopped one short would leave this 2
    // behind.
    s.handleMap[408] = 2;
    s.Construct();
    EXPECT_EQ(s.occupancy, 0u);
    for (int i = 0; i < 409; ++i)
        ASSERT_EQ(s.handleMap[i], -1) << i;
    for (int i = 0; i < 10; ++i)
    {
        const TrafficVehicleSlot& slot = s.slots[i];
        EXPECT_EQ(slot.index, -1);
        EXPECT_EQ(slot.key, -1);
        EXPECT_EQ(slot.handle, -1);
        EXPECT_EQ(slot.contactPartner, -1);
        EXPECT_EQ(slot.noContact, 0);
        EXPECT_EQ(slot.vehicle, nullptr);
        EXPECT_EQ(slot.removePending, 0);
        EXPECT_EQ(slot.recyclable, 1);
        EXPECT_EQ(slot.netState.quality, 6u);
        EXPECT_EQ(slot.netState.newData, 0);
        EXPECT_EQ(slot.netState.age, 0.0f);
        EXPECT_EQ(slot.netState.transform.rows[0].x, 1.0f);
        EXPECT_EQ(slot.netState.transform.rows[1].y, 1.0f);
        EXPECT_EQ(slot.netState.transform.rows[2].z, 1.0f);
        EXPECT_EQ(slot.netState.transform.rows[3].x, 0.0f);
        EXPECT_EQ(s.correctionCounters[i], 0);
        // One diagonal and one off-diagonal element are enough to tell an identity matrix from a
        // zero one.
        EXPECT_EQ(s.corrections[i].rows[1].y, 1.0f);
        EXPECT_EQ(s.corrections[i].rows[0].y, 0.0f);
    }
}

TEST(PhysicsVehicleSlotsTest, FindWalksOnlyTheUsedSlotsInIndexOrder)
{
    PhysicsVehicleSlots s;
    s.Construct();
    EXPECT_EQ(s.Find(-1), nullptr) << "a free slot's key is never found";
    s.slots[2].key = 40;
    s.slots[2].vehicle = SlotVehicle(0);
    EXPECT_EQ(s.Find(40), nullptr) << "slot 2 is not marked used";
    s.occupancy = 1ull << 2;
    EXPECT_EQ(s.Find(40), SlotVehicle(0));
    s.slots[7].key = 40;
    s.slots[7].vehicle = SlotVehicle(1);
    s.slots[9].key = 41;
    s.slots[9].vehicle = SlotVehicle(2);
    s.occupancy |= (1ull << 7) | (1ull << 9);
    EXPECT_EQ(s.Find(40), SlotVehicle(0)) << "the lowest slot with the key wins";
    EXPECT_EQ(s.Find(41), SlotVehicle(2));
    // Clearing the bit is enough to hide slot 2: its key and vehicle are still set, yet the search
    // moves on to slot 7.
    s.occupancy &= ~(1ull << 2);
    EXPECT_EQ(s.Find(40), SlotVehicle(1));
    EXPECT_EQ(s.Find(42), nullptr);
    EXPECT_EQ(s.FindIndex(40), 7);
    EXPECT_EQ(s.FindIndex(41), 9);
    EXPECT_EQ(s.FindIndex(42), -1);
    // Active: used and not waiting for its removal.
    EXPECT_TRUE(s.IsSlotActive(7));
    s.slots[7].removePending = 1;
    EXPECT_FALSE(s.IsSlotActive(7));
    EXPECT_FALSE(s.IsSlotActive(2)) << "not used";
    EXPECT_FALSE(s.IsSlotActive(-1));
    EXPECT_FALSE(s.IsSlotActive(10));
    // Bits above the ten slots name no slot.
    s.occupancy = 1ull << 10;
    EXPECT_EQ(s.Find(-1), nullptr);
    // Free slots hold key -1 and a null vehicle, so only the index tells a miss from a wrong match
    // on a free slot.
    EXPECT_EQ(s.FindIndex(-1), -1);
    // With an empty mask no slot is read, however stale.
    PhysicsVehicleSlots stale;
    // Every key now reads 0xBEBEBEBE, the key searched for below, so reading any slot would give 0
    // instead of -1.
    std::memset(static_cast<void*>(stale.slots), 0xBE, sizeof stale.slots);
    stale.occupancy = 0;
    EXPECT_EQ(stale.FindIndex(int32_t(0xBEBEBEBE)), -1);
}
TEST(PhysicsVehicleSlotsTest, TheSyncViewHandsOutOnlyUsedUnheldSlotsWithAVehicle)
{
    PhysicsVehicleSlots s;
    s.Construct();
    EXPECT_EQ(s.sync.count, 10);
    EXPECT_EQ(s.sync.corrections, s.corrections);
    EXPECT_EQ(s.sync.counters, s.correctionCounters);
    s.slots[1].vehicle = SlotVehicle(0);
    s.slots[4].vehicle = SlotVehicle(1);
    s.slots[4].hold = 1;
    s.slots[6].vehicle = SlotVehicle(2);
    // Slot 3 is used but has no vehicle, and slot 6 has a vehicle but is not used, so each refusal
    // below has its own cause.
    s.occupancy = (1ull << 1) | (1ull << 4) | (1ull << 3);
    TrafficPhysicsObject* vehicle = nullptr;
    VehicleNetState* state = nullptr;
    ASSERT_TRUE(s.sync.GetVehicle(1, &vehicle, &state));
    EXPECT_EQ(vehicle, SlotVehicle(0));
    EXPECT_EQ(state, &s.slots[1].netState);
    const struct
    {
        int32_t slot;
        const char* why;
    } refused[] = {
        {4, "held"}, {3, "no vehicle"}, {6, "not used"}, {-1, "below the slots"}, {10, "past them"}};
    for (const auto& c : refused)
    {
        // Cleared before each call, so a refused call that still wrote the vehicle of slot 4 or 6
        // would be noticed.
        vehicle = nullptr;
        EXPECT_FALSE(s.sync.GetVehicle(c.slot, &vehicle, &state)) << c.why;
        EXPECT_EQ(vehicle, nullptr) << c.why;
    }
}
} // namespace
