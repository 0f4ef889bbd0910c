/*
 * Runs the zone code on small hand-made maps and checks the lists, slot records and bit sets it
 * leaves behind. Most cases share a fixture with a row of square zones: they give cars their zones
 * directly or through a queued change, run a tick of UpdateZoneSet and compare what arrived and
 * departed. State carries over between the ticks of one test, so later expectations rest on the
 * steps before them. The tick counter moves only when a test sets it, so a queued change stays
 * pending until then.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ai/ai_test_support.h"
#include "app/modules/module_handle.h"
#include "traffic/traffic_data_test_support.h"
#include "traffic/traffic_test_support.h"

namespace traffic_zones_test
{
using traffic_test::TrafficModuleFixture;

std::vector<uint16_t> Zones(const TrafficZoneList& list)
{
    return std::vector<uint16_t>(list.zones, list.zones + list.count);
}
TrafficZoneList List(std::vector<uint16_t> zones)
{
    TrafficZoneList l;
    l.count = uint32_t(zones.size());
    for (size_t i = 0; i < zones.size(); ++i)
        l.zones[i] = zones[i];
    return l;
}

TEST(ZoneListDifferenceTest, KeepsTheFirstListsOrderWithoutRepeats)
{
    TrafficZoneList out;
    // A stale count shows that the output is emptied first; the second call below likewise has to
    // clear the three zones of the first.
    out.count = 5;
    TrafficSystem::ZoneListDifference(out, List({9, 3, 3, 7, 1, 9}), List({1, 2}));
    EXPECT_EQ(Zones(out), (std::vector<uint16_t>{9, 3, 7}));
    TrafficSystem::ZoneListDifference(out, List({}), List({1}));
    EXPECT_EQ(out.count, 0u);
}

// Zones 0..19 in a row of 100 m squares along x; each lists the zones beside it.
class TrafficZonesTest : public TrafficModuleFixture
{
protected:
    // The data must be complete before SetData hands it to the system. The phase counts differ, 4
    // and 7, so that a slot's starting phases, 3 and 6, show which junction they came from.
    void SetUp() override
    {
        TrafficModuleFixture::SetUp();
        TrafficData* data = builder.Build(kZones);
        for (uint16_t z = 0; z < kZones; ++z)
        {
            builder.SetSquare(z, 100.0f * z, 0.0f, 100.0f * (z + 1), 100.0f);
            std::vector<uint16_t> around;
            if (z > 0)
                around.push_back(uint16_t(z - 1));
            if (z + 1 < kZones)
                around.push_back(uint16_t(z + 1));
            builder.SetNeighbours(z, around);
            TrafficZone* zone = builder.AddZone(z, 3, 4, 2);
            builder.Junctions(zone)[0].phaseCount = 4;
            builder.Junctions(zone)[1].phaseCount = 7;
        }
        S().SetData(data);
    }
    void Update()
    {
        // The stale counts make a list that UpdateZoneSet forgot to reset show up in the
        // comparisons.
        arrived.count = departed.count = 99;
        S().UpdateZoneSet(arrived, departed);
    }

    static constexpr uint16_t kZones = 20;
    traffic_test::TrafficDataBuilder builder;
    TrafficZoneList arrived, departed;
};

TEST_F(TrafficZonesTest, FindZoneTakesTheFirstOutlineHoldingThePoint)
{
    // Each edge is probed just inside or just outside: 1999.5 is still zone 19 and 2000.1 is none.
    // At x = 1000 zones 9 and 10 meet, and the lower index wins.
    const struct
    {
        float x, z;
        int32_t zone;
    } cases[] = {{50, 50, 0}, {150, 10, 1}, {100, 50, 0} /* on the shared edge: the first */, {1999.5f, 99.9f, 19},
                 {2000.1f, 50, -1}, {50, 100.01f, -1}, {-0.01f, 0, -1}, {1000, 0, 9}};
    for (const auto& c : cases)
        EXPECT_EQ(S().FindZone({c.x, 7.0f, c.z, 1.0f}), c.zone) << c.x << " " << c.z;
    // Either winding; no vertices contain everything.
    builder.SetOutline(3, {{300, 100}, {400, 100}, {400, 0}, {300, 0}});
    EXPECT_EQ(S().FindZone({350, 0, 50, 1}), 3);
    // Zones 0 to 4 are tried first and do not hold the far point, so the answer is 5, the first
    // zone that takes everything. A negative count behaves like zero.
    builder.Shapes()[5].vertexCount = 0;
    EXPECT_EQ(S().FindZone({-5000, 0, -5000, 1}), 5);
    builder.Shapes()[5].vertexCount = -2;
    EXPECT_EQ(S().FindZone({-5000, 0, -5000, 1}), 5);
    EXPECT_EQ(TrafficSystem::FindZone(nullptr, {50, 0, 50, 1}), -1);
}

TEST_F(TrafficZonesTest, TheUnionOfTheCarsSetsLoadsEachZoneOnceInItsOwnSlot)
{
    // A zone with nine neighbours gives a set of ten.
    builder.SetNeighbours(10, {0, 1, 2, 3, 4, 5, 6, 7, 8});
    // Car 0 now holds 10 and 0 to 8. Together with car 3 that makes eleven different zones out of
    // thirteen entries.
    S().SetCarZoneSet(0, 10);
    S().SetCarZoneSet(3, 8); // 7, 8, 9: 7 and 8 are shared with car 0
    ASSERT_EQ(S().carZones[0].count, 10u);
    Update();
    EXPECT_EQ(Zones(S().loadedZones), (std::vector<uint16_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(Zones(arrived), (std::vector<uint16_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(departed.count, 0u);
    std::vector<uint8_t> slots;
    for (uint16_t z : Zones(S().loadedZones))
    {
        const uint8_t slot = S().zoneToSlot[z];
        ASSERT_LT(slot, 80u);
        slots.push_back(slot);
        const TrafficZoneSlot& record = S().zoneSlots[slot];
        EXPECT_EQ(record.zone, z);
        EXPECT_EQ(record.inUse, 1u);
        EXPECT_EQ(record.roadCount, 3u);
        EXPECT_EQ(record.markerCount, 4u);
        EXPECT_EQ(record.phase[0], 3u) << "the first tick enters phase 0";
        EXPECT_EQ(record.phase[1], 6u);
        EXPECT_EQ(record.phaseTimer[1], 0.0f);
        EXPECT_EQ(record.laneHead[2], 0xFFFF);
    }
    EXPECT_EQ(slots, (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10})) << "lowest free slot, in list order";
    EXPECT_EQ(S().zoneSlotSet[0], 0x7FFu);

    // Car 0 leaves: its zones but the shared 7 and 8 depart; the slots come free and the
    // map forgets them.
    S().carZones[0].count = 0;
    // Zone 8 stays loaded through car 3. Its flag must outlive the tick, since a zone that stays
    // is not initialised again and no departing junction names its marker.
    S().zoneSlots[S().zoneToSlot[8]].stopFlag[1] = 1;
    Update();
    EXPECT_EQ(Zones(S().loadedZones), (std::vector<uint16_t>{7, 8, 9}));
    EXPECT_EQ(Zones(departed), (std::vector<uint16_t>{0, 1, 2, 3, 4, 5, 6, 10}));
    EXPECT_EQ(arrived.count, 0u);
    EXPECT_EQ(S().zoneToSlot[0], 255);
    EXPECT_EQ(S().zoneSlots[0].inUse, 0u);
    // Zones 7, 8 and 9 keep slots 7, 8 and 9, so bits 7 to 9 remain: 0x80 + 0x100 + 0x200 = 0x380.
    EXPECT_EQ(S().zoneSlotSet[0], uint64_t(0x380));
    EXPECT_EQ(S().zoneSlots[S().zoneToSlot[8]].stopFlag[1], 1) << "no departed junction held it";

    // A zone coming back takes the lowest free slot, not its old one.
    S().SetCarZoneSet(5, 3);
    Update();
    EXPECT_EQ(Zones(arrived), (std::vector<uint16_t>{2, 3, 4}));
    // Slots 0 to 6 are free again and the arrivals come sorted as 2, 3, 4, so they take slots 0, 1
    // and 2. Zone 4 was in slot 4 before.
    EXPECT_EQ(S().zoneToSlot[2], 0);
    EXPECT_EQ(S().zoneToSlot[4], 2);
}

// Checks the fullest case and the step from the first word of the slot set to the second. The ids
// run from 1000 to 1079 and are handed out in sorted order, so each zone's slot is its id less
// 1000. Slots 0 to 63 fill word 0, and the other sixteen fill the low 16 bits of word 1.
TEST_F(TrafficZonesTest, EightyZonesAlwaysFindASlot)
{
    // Ten zones a car, eight cars, all different.
    TrafficData* data = builder.Build(2000);
    for (uint16_t z = 0; z < 2000; ++z)
        builder.SetNeighbours(z, {});
    S().SetData(data);
    for (uint32_t car = 0; car < 8; ++car)
    {
        std::vector<uint16_t> around;
        for (uint16_t n = 1; n < 10; ++n)
            around.push_back(uint16_t(1000 + car * 10 + n));
        builder.SetNeighbours(uint16_t(1000 + car * 10), around);
        S().SetCarZoneSet(car, uint16_t(1000 + car * 10));
    }
    Update();
    ASSERT_EQ(S().loadedZones.count, 80u);
    EXPECT_EQ(S().zoneSlotSet[0], ~uint64_t(0));
    EXPECT_EQ(S().zoneSlotSet[1], 0xFFFFu);
    EXPECT_EQ(S().zoneToSlot[1079], 79);
}

// Car 0 at zone 4 loads 3, 4 and 5, and car 1 at zone 6 loads 5, 6 and 7. When car 0 lets go, zone
// 5 stays, and only the departing junction in zone 4 can clear its flag.
TEST_F(TrafficZonesTest, ADepartingJunctionLetsGoOfTheLanesItHeld)
{
    // GetZone gives read-only data, so the cast is needed to add a light group after the fixture
    // has built the map.
    TrafficZone* zone = const_cast<TrafficZone*>(S().GetData()->GetZone(4));
    TrafficJunction& j = builder.Junctions(zone)[0];
    j.groupCount = 1;
    j.groups[0].laneCount = 2;
    j.groups[0].laneZones[0] = 5;
    j.groups[0].laneMarkers[0] = 2;
    j.groups[0].laneZones[1] = 17; // not loaded
    j.groups[0].laneMarkers[1] = 3;
    S().SetCarZoneSet(0, 4);
    S().SetCarZoneSet(1, 6);
    Update();
    S().zoneSlots[S().zoneToSlot[5]].stopFlag[2] = 1;
    S().carZones[0].count = 0; // 3 and 4 go, 5 stays with car 1
    Update();
    EXPECT_EQ(Zones(departed), (std::vector<uint16_t>{3, 4}));
    EXPECT_EQ(S().zoneSlots[S().zoneToSlot[5]].stopFlag[2], 0);
}

// Covers the three outcomes, kept, dropped and applied, on both sides of the counter's wrap. At
// 65530 the distances are 50 for car 2, 65535 for car 3 and 1 for car 4. Car 3's entry is removed
// and car 4's moves into its place, where it is looked at in the same pass and kept.
TEST_F(TrafficZonesTest, ZoneChangesApplyOnTheirDueTickAndWrap)
{
    S().updateCounter = 65530;
    S().QueueZoneChange(2, 7, uint16_t(65530 + 50));
    EXPECT_EQ(S().pendingZoneChanges[0].due, 44);
    S().QueueZoneChange(3, 9, 65529); // already past
    S().QueueZoneChange(4, 11, 65531);
    S().ApplyZoneChanges();
    EXPECT_EQ(S().zoneChangeWarning, 3u);
    ASSERT_EQ(S().pendingZoneChangeCount, 2u) << "the overdue change is dropped";
    EXPECT_EQ(S().pendingZoneChanges[1].car, 4u) << "the last entry took its place";
    S().updateCounter = 65531;
    S().ApplyZoneChanges();
    EXPECT_EQ(S().carZones[4].count, 3u);
    EXPECT_EQ(S().carZones[4].zones[0], 11);
    EXPECT_EQ(S().carZones[4].zones[1], 10);
    EXPECT_EQ(S().carZones[4].zones[2], 12);
    ASSERT_EQ(S().pendingZoneChangeCount, 1u);
    // The loop counts in 32 bits and the cast wraps it, so it visits 65532 to 65535 and then 0 to
    // 43. The change due on 44 must wait through all of them.
    for (uint32_t tick = 65532; tick < 65536 + 44; ++tick)
    {
        S().updateCounter = uint16_t(tick);
        S().ApplyZoneChanges();
        EXPECT_EQ(S().carZones[2].count, 0u) << tick;
    }
    S().updateCounter = 44;
    S().ApplyZoneChanges();
    EXPECT_EQ(S().carZones[2].count, 3u);
    EXPECT_EQ(S().pendingZoneChangeCount, 0u);
}

// A change due on this tick is applied before the tick's union is made: its zones load now.
TEST_F(TrafficZonesTest, AChangeDueThisTickLoadsItsZonesOnThisTick)
{
    S().updateCounter = 300;
    S().QueueZoneChange(4, 11, 300);
    Update();
    EXPECT_EQ(S().pendingZoneChangeCount, 0u);
    EXPECT_EQ(Zones(S().loadedZones), (std::vector<uint16_t>{10, 11, 12}));
    EXPECT_EQ(Zones(arrived), (std::vector<uint16_t>{10, 11, 12}));
}

TEST_F(TrafficZonesTest, TheLocalCarsZoneIsQueuedFiftyTicksAheadWhenItChanges)
{
    LocalCar(true, {250.0f, 0.0f, 50.0f, 1.0f});
    // This speed looks 100 m ahead, to x = 350 in zone 3. The zone 2 expected below therefore
    // shows that the car's own position was used.
    raceCars->cars[kLocalCar].velocity = {20.0f, 0.0f, 0.0f, 0.0f};
    S().phase = TrafficSystem::kRunning;
    S().updateCounter = 65500;
    Update();
    // The road points ahead are not found yet: the car's own position counts.
    ASSERT_EQ(S().pendingZoneChangeCount, 1u);
    EXPECT_EQ(S().pendingZoneChanges[0].car, uint32_t(kLocalCar));
    EXPECT_EQ(S().pendingZoneChanges[0].zone, 2);
    // 65500 + 50 = 65550, which wraps to 14 in 16 bits.
    EXPECT_EQ(S().pendingZoneChanges[0].due, 14);
    EXPECT_EQ(S().latestLocalZoneChange.zone, 2);
    EXPECT_EQ(S().latestLocalZoneChange.due, 14);
    EXPECT_EQ(S().localCarZone, 2);
    EXPECT_EQ(S().netSync.zoneChangeQueued, 1u);
    // The same zone again queues nothing; no zone under the car queues nothing.
    Update();
    EXPECT_EQ(S().pendingZoneChangeCount, 1u);
    // Row 3 of the matrix holds the car's position. At z = 5000 no outline contains it, and the
    // last known zone must stay in force.
    raceCars->cars[kLocalCar].worldMatrix.rows[3] = {250.0f, 0.0f, 5000.0f, 1.0f};
    Update();
    EXPECT_EQ(S().pendingZoneChangeCount, 1u);
    // Not running: not tracked.
    raceCars->cars[kLocalCar].worldMatrix.rows[3] = {450.0f, 0.0f, 50.0f, 1.0f};
    // The car now stands in zone 4, which would queue a change if it were tracked. The same
    // position does queue one once the phase is running again, so the phase alone makes the
    // difference.
    S().phase = TrafficSystem::kWaitingToSpawn;
    Update();
    EXPECT_EQ(S().pendingZoneChangeCount, 1u);
    S().phase = TrafficSystem::kRunning;
    raceCars->cars[kLocalCar].velocity = {};
    Update();
    EXPECT_EQ(S().pendingZoneChangeCount, 2u) << "a still car looks along its forward axis, from where it is";
    EXPECT_EQ(S().localCarZone, 4);
}

// The local lists keep the order of the car's set, its own zone first. Moving from 5 to 6 changes
// 5, 4, 6 into 6, 5, 7, so only 7 is new and only 4 is gone. Nothing empties the gathered lists
// between the ticks, so 7 is added behind the first three.
TEST_F(TrafficZonesTest, TheLocalPlayersZonesArriveAndDepartAroundIt)
{
    S().localRaceCar = 1;
    S().SetCarZoneSet(1, 5);
    Update();
    EXPECT_EQ(Zones(S().localZones), (std::vector<uint16_t>{5, 4, 6}));
    EXPECT_EQ(Zones(S().zonesAdded), (std::vector<uint16_t>{5, 4, 6}));
    S().SetCarZoneSet(1, 6);
    Update();
    EXPECT_EQ(Zones(S().zonesAdded), (std::vector<uint16_t>{5, 4, 6, 7}));
    EXPECT_EQ(Zones(S().zonesRemoved), (std::vector<uint16_t>{4}));
}

TEST_F(TrafficZonesTest, TheZonesAroundTheLocalPlayerKeepToTheirLists)
{
    // Until step A empties them, the lists take 80 zones and no more.
    S().localRaceCar = 0;
    // The car jumps between zones 2 and 12, whose sets 2, 1, 3 and 12, 11, 13 share nothing. Each
    // of the twelve rounds adds three zones, which makes 36.
    for (uint32_t round = 0; round < 12; ++round)
    {
        S().SetCarZoneSet(0, uint16_t(round % 2 == 0 ? 2 : 12));
        Update();
    }
    EXPECT_EQ(S().zonesAdded.count, 36u) << "three zones a switch";
    // One place is left. Of the three new zones 5, 4 and 6 the first fits and the others are
    // dropped; the next switch finds the list full and adds nothing.
    S().zonesAdded.count = 79;
    S().SetCarZoneSet(0, 5);
    Update();
    EXPECT_EQ(S().zonesAdded.count, 80u);
    EXPECT_LE(S().zonesRemoved.count, 80u);
    S().SetCarZoneSet(0, 15);
    Update();
    EXPECT_EQ(S().zonesAdded.count, 80u);
}

// Starts from a state in which the area is ready and takes away one condition at a time. Going
// back to the ready state in between shows that each refusal comes from the condition just
// changed.
TEST_F(TrafficZonesTest, AnAreaIsReadyOnlyWithItsZoneAndNeighboursLoadedWhileRunning)
{
    const KoMathVPU::Vector4 inZone5 = {550.0f, 0.0f, 50.0f, 1.0f};
    S().SetCarZoneSet(0, 5);
    Update();
    S().phase = TrafficSystem::kRunning;
    EXPECT_TRUE(traffic->IsAreaReady(inZone5));
    EXPECT_FALSE(traffic->IsAreaReady({650.0f, 0.0f, 50.0f, 1.0f})) << "zone 7 beside 6 is not loaded";
    EXPECT_FALSE(traffic->IsAreaReady({550.0f, 0.0f, 500.0f, 1.0f})) << "in no zone";
    // The zone itself gone from the loaded list while its neighbours stay: not ready.
    TrafficZoneList kept = S().loadedZones;
    // Built by hand because UpdateZoneSet would load zone 5 again from car 0's set.
    TrafficZoneList without{};
    for (uint32_t i = 0; i < kept.count; ++i)
        if (kept.zones[i] != 5)
            without.zones[without.count++] = kept.zones[i];
    S().loadedZones = without;
    EXPECT_FALSE(traffic->IsAreaReady(inZone5)) << "its own zone is not loaded";
    S().loadedZones = kept;
    EXPECT_TRUE(traffic->IsAreaReady(inZone5));
    S().phase = TrafficSystem::kStopping;
    EXPECT_FALSE(traffic->IsAreaReady(inZone5));
    // The phase is still the stopping one and the point lies in no zone, so this also shows that
    // the disabled case is decided before either is looked at.
    S().trafficEnabled = 0;
    EXPECT_TRUE(traffic->IsAreaReady({0.0f, 0.0f, -900.0f, 1.0f})) << "disabled traffic is ready everywhere";
}

TEST_F(TrafficZonesTest, DepartedZonesReleaseTheirDriversParkedAndPlacedObjectsButNotTheCutsceneOnes)
{
    S().parkedPool.requests[10].zone = 4;
    S().parkedPool.requests[10].flags = 1;
    S().parkedPool.requests[11].zone = 5;
    S().parkedPool.requests[11].flags = 1;
    S().placedPool.requests[3].zone = 4;
    // Bit 0x20 is set beside the active bit to show that a release changes only the low bits: 0x21
    // becomes 0x22.
    S().placedPool.requests[3].flags = 0x21;
    S().placedPool.requests[4].zone = 4;
    S().cutscenePool.requests[2].zone = 4;
    S().cutscenePool.requests[2].flags = 1;
    S().vehicles[210].flags = TrafficVehicle::kInUse;
    S().alive.Set(210);
    // Drivers 3 and 70 drive in departed zones, 4 in a kept one; 71 is no longer active.
    const uint16_t driverZones[4][2] = {{3, 4}, {4, 5}, {70, 9}, {71, 9}};
    for (const auto& [driver, zone] : driverZones)
    {
        S().drivers[driver].zone = zone;
        S().drivers[driver].releaseFlags = TrafficDriver::kActive;
        S().activeDrivers.Set(driver);
    }
    // Driver 71 keeps its zone and its own active flag but leaves the set. A walk over the driver
    // records instead of the set would release it by mistake.
    S().activeDrivers.Reset(71);
    // Taken before the call so that the checks count only the drivers added by it. They are
    // expected in ascending order, 3 and then 70.
    const uint32_t delayed = S().delayedDriverCount;
    S().ReleaseDepartedZones(List({4, 9}));
    EXPECT_FALSE(S().activeDrivers.Test(3));
    EXPECT_FALSE(S().activeDrivers.Test(70));
    EXPECT_TRUE(S().activeDrivers.Test(4));
    EXPECT_EQ(S().drivers[3].releaseFlags & TrafficDriver::kActive, 0);
    EXPECT_EQ(S().drivers[4].releaseFlags, TrafficDriver::kActive);
    EXPECT_EQ(S().drivers[71].releaseFlags, TrafficDriver::kActive) << "only the active set is walked";
    ASSERT_EQ(S().delayedDriverCount, delayed + 2);
    EXPECT_EQ(S().delayedDrivers[delayed].item, 3);
    EXPECT_EQ(S().delayedDrivers[delayed + 1].item, 70);
    // Released: active cleared, released set, the entity gone; the zone stays for the upkeep.
    EXPECT_EQ(S().parkedPool.requests[10].flags, 0x02);
    EXPECT_FALSE(S().alive.Test(210));
    EXPECT_EQ(S().vehicles[210].flags & TrafficVehicle::kInUse, 0);
    EXPECT_EQ(S().parkedPool.requests[11].flags, 0x01) << "a kept zone";
    EXPECT_EQ(S().placedPool.requests[3].flags, 0x22) << "the entity-created bit stays";
    EXPECT_EQ(S().placedPool.requests[4].flags, 0x00) << "only active requests are released";
    EXPECT_EQ(S().cutscenePool.requests[2].flags, 0x01);
}
// With a road graph in place the predicted point decides the zone, not the car's own position in
// zone 2. At 20 m/s the point lies 100 m off: x = 350 is zone 3, and x = 150 after turning the
// velocity round is zone 1.
TEST_F(TrafficZonesTest, TheLocalCarsZoneIsTheOneFiveSecondsAlongTheRoad)
{
    // The AI's road runs along x at z = 50: 100 m along it from x = 250 lies in zone 3.
    ai_test::Graph graph;
    ai_test::Graph::RoadNode nodes[20];
    ai_test::Graph::Road roads[19];
    // Twenty nodes 50 m apart make a straight road from x = 0 to 950, so both predicted points lie
    // well within its ends.
    for (int i = 0; i < 20; ++i)
        nodes[i] = {50.0f * float(i), 0.0f, 50.0f, 0};
    for (int i = 0; i < 19; ++i)
        roads[i] = {int16_t(i), int16_t(i + 1)};
    auto ai = std::make_unique<AIModule>();
    ai->boundData = graph.Roads(nodes, 20, roads, 19);
    ModuleHandle handle(ai.get());
    // The slot is shared by the whole process, while the handle and the AI module are locals. The
    // old value must go back before they are destroyed, or the slot would point at dead objects.
    // The checks use EXPECT, which carries on after a failure; ASSERT would return before the slot
    // is restored.
    void* before = GetModuleDirectory().GetInboxSlot(InboxSlot::AIHandle);
    GetModuleDirectory().SetInboxSlot(InboxSlot::AIHandle, &handle);
    LocalCar(true, {250.0f, 0.0f, 50.0f, 1.0f});
    raceCars->cars[kLocalCar].velocity = {20.0f, 0.0f, 0.0f, 0.0f};
    S().phase = TrafficSystem::kRunning;
    Update();
    EXPECT_EQ(S().localCarZone, 3);
    // Backing up (the velocity against the road) looks 100 m back along it: zone 1.
    raceCars->cars[kLocalCar].velocity = {-20.0f, 0.0f, 0.0f, 0.0f};
    Update();
    EXPECT_EQ(S().localCarZone, 1);
    GetModuleDirectory().SetInboxSlot(InboxSlot::AIHandle, before);
}
} // namespace traffic_zones_test
