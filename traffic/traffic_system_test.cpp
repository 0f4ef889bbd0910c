/*
 * Checks TrafficSystem by writing its fields directly, calling one operation and reading the
 * fields back. Reset is the centre of it: it reseeds the random generators, rebuilds the free
 * lists, clears the per-driver and per-record state and uses up any start zones handed over before
 * it. The fixture runs SetDefaults and Reset before each of its tests, so a test starts from reset
 * state and dirties what it wants to see change. Shuffles are checked by replaying the same draws
 * on a second TrafficRandom, which works because the seed is fixed. The remaining tests cover
 * releasing records and the bounded queue of zone changes.
 */
#include "traffic/traffic_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "app/modules/module_directory_test_support.h"
#include "player/system_module.h"
#include "traffic/traffic_data_test_support.h"

namespace traffic_system_test
{
using namespace TrafficLimits;

// Copies the bytes, so floats can be compared bit for bit without the undefined behaviour of
// reading one through an integer pointer.
uint32_t Bits(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

TEST(TrafficRandomTest, SeedsTheFixedStateAndFillsTheRingFromTheHighWords)
{
    TrafficRandom r;
    // Garbage first, so a field that Reset forgets to write cannot pass by happening to be zero.
    std::memset(static_cast<void*>(&r), 0xBE, sizeof r);
    r.Reset();
    EXPECT_EQ(r.index, 0u);
    uint64_t state = 0x31613979FB637EC0ull;
    for (uint32_t i = 0; i < 8; ++i)
    {
        const uint32_t h = uint32_t(state >> 32);
        // The top 23 bits of the high word become the mantissa under the exponent of 1.0, so each
        // entry lies in [1, 2). The first is 0x3F98B09C, about 1.193.
        EXPECT_EQ(Bits(r.delayLine[i]), (h >> 9) | 0x3F800000u) << i;
        state = state * 0x5851F42D4C957F2Dull + 1;
    }
    EXPECT_EQ(r.state, state);
    EXPECT_EQ(Bits(r.delayLine[0]), 0x3F98B09Cu) << "0x31613979 >> 9 under the exponent of 1.0";
    // A draw returns the ring's entry and refills it from the next high word.
    const float first = r.NextFloat();
    EXPECT_EQ(Bits(first), 0x3F98B09Cu);
    EXPECT_EQ(Bits(r.delayLine[0]), (uint32_t(state >> 32) >> 9) | 0x3F800000u);
    EXPECT_EQ(r.index, 1u);
}

TEST(TrafficShuffleTest, SwapsFromTheEndWithTheDrawnPlace)
{
    // With the first place 2, the places 0 and 1 never move.
    uint16_t list[6] = {0, 1, 2, 3, 4, 5};
    TrafficRandom r;
    r.Reset();
    // Copied before the shuffle, so the replay draws the same numbers as the code under test.
    TrafficRandom replay = r;
    TrafficSystem::ShuffleDrivers(list, 2, 6, r);
    uint16_t expected[6] = {0, 1, 2, 3, 4, 5};
    for (uint32_t i = 5; i >= 3; --i)
    {
        // The modulus counts the places from 2 up to i, so a place may be swapped with itself. For
        // i = 5 it is 4 and j falls in 2 to 5; for i = 3 it is 2 and j is 2 or 3.
        const uint32_t j = 2 + replay.Step() % (i - 2 + 1);
        std::swap(expected[i], expected[j]);
    }
    EXPECT_TRUE(std::equal(list, list + 6, expected));
    EXPECT_EQ(r.state, replay.state) << "one draw per place from the end down to first + 1";

    // A list of one, or a first place at the end, draws nothing.
    uint8_t one[1] = {7};
    const uint64_t before = r.state;
    TrafficSystem::ShuffleObjects(one, 0, 1, r);
    TrafficSystem::ShuffleObjects(one, 1, 1, r);
    EXPECT_EQ(r.state, before);
    EXPECT_EQ(one[0], 7);
}

// Owns a system module with a clock and a TrafficSystem in raw aligned storage. SetUp constructs
// the object there, and the deleter ends its life and frees the storage.
class TrafficSystemTest : public testing::Test
{
protected:
    void SetUp() override
    {
        std::memset(static_cast<void*>(s.get()), 0xBE, sizeof *s);
        new (s.get()) TrafficSystem;
        system->simClock.timeUs = 123456789;
        // The handle has to be in the directory before Reset runs, because Reset takes
        // netSync.epochUs from this module's clock.
        systemHandle = ModuleHandle(system.get());
        GetModuleDirectory().SetHandleSlot(HandleSlot::System, &systemHandle);
        // These three are inputs that Reset reads, so they need known values first: no local car,
        // no start zones to seed from and no traffic data.
        s->localRaceCar = -1;
        s->startZonesValid = 0;
        s->data = nullptr;
        s->SetDefaults();
        s->Reset();
    }

    // Members are destroyed in reverse order, so this first one outlives the module and the handle
    // declared below it.
    ModuleDirectorySnapshot saved;
    std::unique_ptr<SystemModule> system = std::make_unique<SystemModule>();
    ModuleHandle systemHandle;
    // The storage comes from the aligned operator new, so it must go back through the aligned
    // operator delete; a plain delete would not be a matching pair for it. Nothing is constructed
    // here yet, and the deleter's destructor call pairs with the placement new in SetUp.
    std::unique_ptr<TrafficSystem, void (*)(TrafficSystem*)> s{
        static_cast<TrafficSystem*>(::operator new(sizeof(TrafficSystem), std::align_val_t(alignof(TrafficSystem)))),
        [](TrafficSystem* p) {
            p->~TrafficSystem();
            ::operator delete(p, std::align_val_t(alignof(TrafficSystem)));
        }};
};

// Dirties fields, often at the last index of their array (record 408, zone 1999, driver 199), so
// that a loop in Reset that stops one short shows up.
TEST_F(TrafficSystemTest, ResetPutsTheWordsAndListsBack)
{
    s->loadState = 13;
    s->phase = 2;
    s->hold = 1;
    s->alive.Set(17);
    s->taken.Set(408);
    s->placementCount = 3;
    s->pendingZoneChangeCount = 9;
    s->carZones[4].count = 3;
    s->physicsSlots[14].vehicle = 3;
    s->physicsSlotMask = 0x4001;
    s->owners[100] = 5;
    // The requested density is an input that outlives Reset, which copies it into densityInEffect.
    s->requestedDensity = 0.25f;
    s->localZones.zones[0] = 33;
    s->localZones.zones[1] = 34;
    s->localZones.count = 2;
    s->loadedZones.count = 2;
    s->zoneToSlot[1999] = 4;
    s->pendingCleanUp.Set(3);
    s->forcedRelease.Set(199);
    s->activeDrivers.Set(0);
    s->zonesAdded.count = 7;
    s->frameReleases[0].count = 2;
    s->frameReleases[1].count = 3;
    std::memset(static_cast<void*>(&s->drivers[5]), 0x5A, sizeof s->drivers[5]);
    s->Reset();

    EXPECT_EQ(s->loadState, 13u) << "the load survives";
    EXPECT_EQ(s->frameReleases[0].count, 0u);
    EXPECT_EQ(s->frameReleases[1].count, 0u);
    TrafficDriver cleared;
    // Zeroing the whole record also zeroes its padding, which the memcmp below compares too. The
    // two previous-place fields are the exceptions, with -1 for none.
    std::memset(static_cast<void*>(&cleared), 0, sizeof cleared);
    cleared.previousRoad = -1;
    cleared.previousZone = -1;
    EXPECT_EQ(std::memcmp(&s->drivers[5], &cleared, sizeof cleared), 0) << "a used driver record starts blank";
    EXPECT_EQ(s->phase, 0u);
    EXPECT_EQ(s->spawnStep, 0);
    EXPECT_EQ(s->hold, -1);
    EXPECT_EQ(s->stopStep, 0xFFFFFFFFu);
    EXPECT_EQ(s->allClear, 1);
    EXPECT_EQ(s->restartCountdown, 255);
    EXPECT_EQ(s->slowTickCounter, 100);
    EXPECT_EQ(s->updateCounter, 0);
    EXPECT_EQ(s->densityInEffect, 0.25f);
    EXPECT_FALSE(s->alive.Test(17));
    EXPECT_FALSE(s->taken.Test(408));
    EXPECT_EQ(s->placementCount, 0u);
    EXPECT_EQ(s->pendingZoneChangeCount, 0u);
    EXPECT_EQ(s->carZones[4].count, 0u);
    EXPECT_EQ(s->localCarZone, 0xFFFF);
    for (const PhysicalTrafficSlot& slot : s->physicsSlots)
        EXPECT_EQ(slot.vehicle, 65535);
    EXPECT_EQ(s->physicsSlotMask, 0u);
    EXPECT_EQ(s->owners[100], -1);
    EXPECT_EQ(s->zonesRemoved.count, 2u) << "the local zones are re-added by the zone update";
    EXPECT_EQ(s->zonesRemoved.zones[1], 34);
    EXPECT_EQ(s->localZones.count, 0u);
    EXPECT_EQ(s->loadedZones.count, 0u);
    EXPECT_EQ(s->zoneToSlot[1999], 255);
    EXPECT_TRUE(s->pendingCleanUp.IsEmpty());
    EXPECT_TRUE(s->forcedRelease.IsEmpty());
    EXPECT_TRUE(s->activeDrivers.IsEmpty());
    EXPECT_EQ(s->zonesAdded.count, 0u);
    EXPECT_EQ(s->netSync.epochUs, 123456789u);
    // With the slot empty, Reset finds no system module and must fall back to epoch 0 instead of
    // keeping the earlier value.
    GetModuleDirectory().SetHandleSlot(HandleSlot::System, nullptr);
    s->Reset();
    EXPECT_EQ(s->netSync.epochUs, 0u) << "no clock: epoch 0";
    // A stride of 37 samples drivers 0, 37, 74, 111, 148 and 185.
    for (uint32_t d = 0; d < kDrivers; d += 37)
    {
        EXPECT_EQ(s->sensing[d].leader, 0xFFFF);
        EXPECT_EQ(s->sensing[d].mode, 0xFF);
        EXPECT_EQ(s->sensing[d].values[2], FLT_MAX);
        EXPECT_EQ(s->laneNodes[d].ahead, 0xFFFF);
        EXPECT_EQ(s->laneNodes[d].behind, 0xFFFF);
        EXPECT_EQ(s->motionStates[d].rows[3].w, 1.0f);
        EXPECT_EQ(s->motionStates[d].rows[1].y, 1.0f);
    }
    // Record 408 is the last one. Its matrix has ones on the diagonal like the motion states but 0
    // in rows[3].w, where those have 1.
    EXPECT_EQ(s->worldMatrices[408].rows[3].w, 0.0f) << "zero position";
    EXPECT_EQ(s->worldMatrices[408].rows[2].z, 1.0f);
    EXPECT_EQ(s->cutscenePool.requests[23].zone, 0xFFFF);
    EXPECT_EQ(s->cutscenePool.requests[23].index, 0xFF);
    EXPECT_EQ(s->cutscenePool.freeCount, 24u);
    EXPECT_EQ(s->cutscenePool.freeList[23], 23) << "only the driver and 150-object lists are shuffled";
    EXPECT_EQ(s->placedPool.freeList[34], 34);
}

TEST_F(TrafficSystemTest, ReleasingEverythingLetsGoOfTheFirstAndLastDriversAndRecords)
{
    // Drivers 0, 77 (physical: kept by its driver's release, then despawned) and 199; a parked
    // car, a placed object and the last cutscene object.
    for (uint32_t d : {0u, 77u, kDrivers - 1})
    {
        s->activeDrivers.Set(d);
        s->drivers[d].releaseFlags = TrafficDriver::kActive;
    }
    // Records are laid out by kind: 0 to 199 belong to the drivers, 200 to 349 to parked cars, 350
    // to 384 to placed objects and 385 to 408 to cutscene objects. The picks touch both ends of
    // the whole range and the borders at 199, 200 and 384.
    for (uint32_t r : {0u, 77u, 199u, 200u, 384u, 408u})
    {
        s->alive.Set(r);
        s->vehicles[r].flags = TrafficVehicle::kInUse;
    }
    s->vehicles[77].flags |= TrafficVehicle::kPhysical;
    s->parkedPool.requests[0].flags = 0x21;
    s->placedPool.requests[34].flags = 0x21;
    s->cutscenePool.requests[23].flags = 0x21;
    s->ReleaseEverything();
    EXPECT_TRUE(s->activeDrivers.IsEmpty());
    EXPECT_TRUE(s->alive.IsEmpty());
    for (uint32_t r : {0u, 77u, 199u, 200u, 384u, 408u})
        EXPECT_EQ(s->vehicles[r].flags & (TrafficVehicle::kInUse | TrafficVehicle::kOrphaned), 0) << r;
    EXPECT_EQ(s->drivers[77].releaseFlags & TrafficDriver::kReleasedNearRacerA, 0) << "a kept entity marks no driver";
    // 0x21 has bits 0 and 5 set. Release clears bit 0, sets bit 1 and keeps bit 5, which gives
    // 0x22.
    EXPECT_EQ(s->parkedPool.requests[0].flags, 0x22);
    EXPECT_EQ(s->placedPool.requests[34].flags, 0x22);
    EXPECT_EQ(s->cutscenePool.requests[23].flags, 0x22);
}

TEST_F(TrafficSystemTest, TheShuffledFreeListsRepeatAfterEveryReset)
{
    uint16_t drivers[kDrivers];
    uint8_t parked[kParked];
    std::memcpy(drivers, s->driverFreeList, sizeof drivers);
    std::memcpy(parked, s->parkedPool.freeList, sizeof parked);
    // Moves generator A on by one draw. If Reset shuffled without reseeding it, the lists below
    // would come out different.
    s->randomA.NextFloat();
    s->Reset();
    EXPECT_EQ(std::memcmp(drivers, s->driverFreeList, sizeof drivers), 0);
    EXPECT_EQ(std::memcmp(parked, s->parkedPool.freeList, sizeof parked), 0);
    EXPECT_EQ(s->driverFreeCount, 200u);
    EXPECT_EQ(s->parkedPool.freeCount, 150u);
    // Permutations, and shuffled.
    uint16_t sortedDrivers[kDrivers];
    // Sorting a permutation of 0 to 199 gives each index back in its own place, so a duplicate or
    // a lost driver fails here.
    std::memcpy(sortedDrivers, drivers, sizeof drivers);
    std::sort(sortedDrivers, sortedDrivers + kDrivers);
    for (uint32_t i = 0; i < kDrivers; ++i)
        ASSERT_EQ(sortedDrivers[i], i);
    uint32_t inPlace = 0;
    for (uint32_t i = 0; i < kDrivers; ++i)
        inPlace += drivers[i] == i ? 1 : 0;
    // A random permutation leaves about one element in place on average, so 20 is a loose bound,
    // and the fixed seed makes the outcome the same on every run.
    EXPECT_LT(inPlace, 20u);
    // The drivers are shuffled first, the 150 objects with the draws after them.
    TrafficRandom a;
    a.Reset();
    uint16_t replay[kDrivers];
    for (uint32_t i = 0; i < kDrivers; ++i)
        replay[i] = uint16_t(i);
    TrafficSystem::ShuffleDrivers(replay, 0, kDrivers, a);
    EXPECT_EQ(std::memcmp(replay, drivers, sizeof replay), 0);
    uint8_t replayParked[kParked];
    for (uint32_t i = 0; i < kParked; ++i)
        replayParked[i] = uint8_t(i);
    TrafficSystem::ShuffleObjects(replayParked, 0, kParked, a);
    EXPECT_EQ(std::memcmp(replayParked, parked, sizeof parked), 0);
    // Equal states mean Reset takes nothing more from A after the two shuffles. An extra draw, or
    // the shuffles in the other order, would break this replay.
    EXPECT_EQ(s->randomA.state, a.state);
    TrafficRandom b;
    b.Reset();
    EXPECT_EQ(s->randomB.state, b.state) << "B is seeded, not drawn from";
}

// The cases sit on both sides of the 64-bit word borders and of the limit itself. 204 is 3 * 64 +
// 12, so the fourth word is partly filled.
TEST_F(TrafficSystemTest, TheEligibleSetHoldsTheFirst204Records)
{
    const struct
    {
        uint32_t record;
        bool eligible;
    } cases[] = {{0, true}, {63, true}, {64, true}, {191, true}, {192, true}, {203, true}, {204, false}, {255, false}, {256, false}, {408, false}};
    for (const auto& c : cases)
        EXPECT_EQ(s->eligible.Test(c.record), c.eligible) << c.record;
    EXPECT_TRUE(s->nearSet.IsEmpty());
    // With no set bit left, the search returns the number of records, 409, which callers can use
    // as the end of a loop.
    EXPECT_EQ(s->eligible.FindNext(204), 409u);
    EXPECT_EQ(s->eligible.words[6], 0u) << "no bit past the 409 records";
}

TEST_F(TrafficSystemTest, ValidStartZonesSeedEachCarsSetOnce)
{
    traffic_test::TrafficDataBuilder builder;
    // The system keeps this pointer while the neighbours are filled in afterwards, so the test
    // relies on the builder changing the built data in place.
    s->data = builder.Build(12);
    builder.SetNeighbours(3, {4, 7, 11});
    builder.SetNeighbours(9, {});
    builder.SetNeighbours(5, {0, 1, 2, 3, 4, 6, 7, 8, 10, 11}); // ten neighbours: only nine fit
    // Indexed by car, with 0xFFFF for a car without a start zone. Twelve zones were built, so 11
    // is the highest valid one.
    const uint16_t zones[8] = {3, 0xFFFF, 9, 12 /* not a zone of the data */, 0xFFFF, 5, 0xFFFF, 0xFFFF};
    // The zones handed over here are used by the Reset below, so the local car can still be chosen
    // in between.
    s->ResetAroundRacers(zones);
    s->localRaceCar = 2;
    s->Reset();

    // A set holds the start zone first and then its neighbours in order: 3, 4, 7, 11.
    EXPECT_EQ(s->carZones[0].count, 4u);
    EXPECT_EQ(s->carZones[0].zones[0], 3);
    EXPECT_EQ(s->carZones[0].zones[1], 4);
    EXPECT_EQ(s->carZones[0].zones[3], 11);
    EXPECT_EQ(s->carZones[1].count, 0u);
    EXPECT_EQ(s->carZones[2].count, 1u);
    EXPECT_EQ(s->carZones[2].zones[0], 9);
    EXPECT_EQ(s->carZones[3].count, 0u) << "a zone the data does not hold seeds nothing";
    // Ten places hold the start zone and nine neighbours. Zone 10 takes the last place and the
    // tenth neighbour, 11, is dropped.
    EXPECT_EQ(s->carZones[5].count, 10u);
    EXPECT_EQ(s->carZones[5].zones[9], 10);
    EXPECT_EQ(s->localCarZone, 9) << "the local car's start zone";
    EXPECT_EQ(s->startZonesValid, 0);
    for (uint16_t zone : s->startZones)
        EXPECT_EQ(zone, 0xFFFF);

    // The next reset seeds nothing.
    s->Reset();
    EXPECT_EQ(s->carZones[0].count, 0u);
    EXPECT_EQ(s->localCarZone, 0xFFFF);
}

// Lateness is judged by the 16-bit difference between the due count and updateCounter, so it still
// works when the counter wraps. A difference of 32767 or more counts as past: 32766 passes without
// a warning and 32767 sets it to 2. Late entries are queued all the same.
TEST_F(TrafficSystemTest, TheQueueAppendsAndWarnsOfChangesInThePast)
{
    s->updateCounter = 100;
    s->QueueZoneChange(3, 17, 150);
    EXPECT_EQ(s->zoneChangeWarning, 0u);
    s->QueueZoneChange(4, 18, 99); // (99 - 100) as u16 is 65535
    EXPECT_EQ(s->zoneChangeWarning, 2u);
    s->zoneChangeWarning = 0;
    s->QueueZoneChange(5, 19, uint16_t(100 + 32766));
    EXPECT_EQ(s->zoneChangeWarning, 0u);
    s->QueueZoneChange(5, 19, uint16_t(100 + 32767));
    EXPECT_EQ(s->zoneChangeWarning, 2u);
    ASSERT_EQ(s->pendingZoneChangeCount, 4u);
    EXPECT_EQ(s->pendingZoneChanges[1].car, 4u);
    EXPECT_EQ(s->pendingZoneChanges[1].zone, 18);
    EXPECT_EQ(s->pendingZoneChanges[1].due, 99);
}

TEST_F(TrafficSystemTest, AFullQueueReplacesAnOverdueEntryBeforeTheOneDueLast)
{
    // Refills the queue to its 400 entries. Each zone equals its index, so a moved entry can be
    // recognised, and the due counts run from 1000 to 1049, none of them past at counter 1000. An
    // overdueAt beyond the queue means no overdue entry.
    const auto fill = [&](uint16_t overdueAt, uint16_t latestAt) {
        s->pendingZoneChangeCount = 0;
        for (uint32_t i = 0; i < kPendingZoneChanges; ++i)
            s->pendingZoneChanges[s->pendingZoneChangeCount++] = {i % 8, uint16_t(i), uint16_t(1000 + i % 50)};
        if (overdueAt < kPendingZoneChanges)
            s->pendingZoneChanges[overdueAt].due = 900;
        s->pendingZoneChanges[latestAt].due = 1200;
        s->pendingZoneChanges[latestAt + 10].due = 1200; // a tie: the later one goes
    };
    s->updateCounter = 1000;
    s->zoneChangeWarning = 0;

    // No entry overdue: the later of the two due at 1200 goes.
    fill(0xFFFF, 20);
    // Copied before the call, which moves this entry (zone 399, due 1049) into the gap and puts
    // the new one at index 399.
    const TrafficZoneChange last = s->pendingZoneChanges[399];
    s->QueueZoneChange(6, 77, 1010);
    EXPECT_EQ(s->pendingZoneChangeCount, 400u);
    EXPECT_EQ(s->pendingZoneChanges[30].zone, last.zone) << "the last entry takes its place";
    EXPECT_EQ(s->pendingZoneChanges[30].due, last.due);
    EXPECT_EQ(s->pendingZoneChanges[20].due, 1200) << "the earlier of the tie stays";
    EXPECT_EQ(s->pendingZoneChanges[399].car, 6u);
    EXPECT_EQ(s->pendingZoneChanges[399].zone, 77);
    EXPECT_EQ(s->pendingZoneChanges[399].due, 1010);
    EXPECT_EQ(s->zoneChangeWarning, 0u) << "no warning was set, none becomes 1";

    // An overdue entry goes before the one due last; a set warning becomes 1.
    fill(250, 20);
    s->zoneChangeWarning = 2;
    s->QueueZoneChange(7, 78, 1011);
    EXPECT_EQ(s->pendingZoneChanges[250].zone, 399);
    EXPECT_EQ(s->pendingZoneChanges[30].due, 1200);
    EXPECT_EQ(s->pendingZoneChanges[399].zone, 78);
    EXPECT_EQ(s->zoneChangeWarning, 1u);

    // The last entry itself can be the one replaced.
    fill(399, 20);
    s->QueueZoneChange(1, 79, 1012);
    EXPECT_EQ(s->pendingZoneChanges[399].zone, 79);
    EXPECT_EQ(s->pendingZoneChanges[398].zone, 398);
}

TEST_F(TrafficSystemTest, ACutsceneObjectReleaseKeepsItsFlagsAndFreesTheVehicleUnlessHeld)
{
    // Cutscene request n uses vehicle record 385 + n, so requests 6 and 7 go with records 391 and
    // 392.
    const uint32_t record = 385 + 6;
    s->alive.Set(record);
    s->alive.Set(record + 1);
    s->vehicles[record].flags = 0xFF;
    s->vehicles[record + 1].flags = 0xFF;
    s->cutscenePool.requests[6].flags = 0xF5;
    // Bit 3 marks the request as holding its vehicle. The request's own flags are still rewritten,
    // and that clears the bit.
    s->cutscenePool.requests[7].flags = 0x08;
    s->ReleasePoolObject(6);
    s->ReleasePoolObject(7);
    // One past the last of the 24 requests: the call must leave the entries checked below alone.
    s->ReleasePoolObject(24);
    EXPECT_EQ(s->cutscenePool.requests[6].flags, 0xE2) << "bits 5, 6, 7 kept, bit 1 set, 0, 2, 3, 4 cleared";
    // From 0xFF, freeing the vehicle clears bits 1 and 6 (0x42) and leaves the others, giving
    // 0xBD.
    EXPECT_EQ(s->vehicles[record].flags, 0xBDu);
    EXPECT_FALSE(s->alive.Test(record));
    EXPECT_EQ(s->cutscenePool.requests[7].flags, 0x02);
    EXPECT_EQ(s->vehicles[record + 1].flags, 0xFFu) << "bit 3 was set: the vehicle stays";
    EXPECT_TRUE(s->alive.Test(record + 1));
}
} // namespace traffic_system_test
