/*
 * Builds one small sound resource in memory, then checks that it passes and that single deliberate
 * faults in it are refused. SetUp lays out the tables through the builder and keeps pointers into
 * them, which the fault cases use to damage the data in place. Check hands over the root with the
 * bytes used so far, so a table added by a case is counted too. Each case starts from a fresh
 * SetUp, because damage stays in the shared block until the next rebuild.
 */
#include "traffic/traffic_data_check.h"

#include <gtest/gtest.h>

#include <functional>

#include "traffic/traffic_data_test_support.h"

namespace traffic_data_check_test
{
// Three zones; zone 1 holds two roads of three points each, four stop markers, two lane links
// and a junction with one light group.
class TrafficDataCheckTest : public testing::Test
{
protected:
    // Runs before each test and is called again inside them. Build zeroes the bytes used before
    // and starts again at the root, so every pointer kept here must be taken anew.
    void SetUp() override
    {
        data = builder.Build(3);
        builder.SetNeighbours(0, {1, 2});
        builder.SetSquare(1, 0, 0, 10, 10);
        // Only zone 1 gets a record. Entries 0 and 2 of the zone table stay null, which the empty
        // zone case relies on.
        zone = builder.AddZone(1, 2, 4, 1);
        zone->firstLight = 0;
        zone->endLight = 2;
        auto* points = builder.Take<TrafficRoadPoint>(6);
        auto* lengths = builder.Take<float>(6);
        zone->points = points;
        zone->lengths = lengths;
        links = builder.Take<TrafficLaneLink>(2);
        links[0] = {1, 2, 0, 0};
        links[1] = {0, 2, 0, 0};
        zone->laneLinks = links;
        auto* weights = builder.Take<float>(2 * 4);
        zone->classWeights = weights;
        roads = builder.Roads(zone);
        for (uint32_t r = 0; r < 2; ++r)
        {
            TrafficRoad& road = roads[r];
            // Road 0 takes points 0 to 2 and road 1 takes 3 to 5, using up the six points exactly.
            road.firstPoint = 3 * r;
            road.pointCount = 3;
            // Road 0 has markers 0 and 1, road 1 has 2 and 3. A third marker on road 1 would end
            // at 2 + 3 = 5, past the zone's four.
            road.firstMarker = uint8_t(2 * r);
            road.markerCount = 2;
            road.roadClass = 3;
            for (uint32_t k = 0; k < 3; ++k)
            {
                // The block is zeroed, and a zero link would name road 0 of zone 0, which has no
                // record, so unused slots need the explicit empty values.
                road.successorRoads[k] = road.predecessorRoads[k] = TrafficRoad::kNoRoad;
                road.successorZones[k] = road.predecessorZones[k] = 0xFFFF;
            }
            road.firstLaneLink = uint16_t(r);
            road.sideOneLinks = 1;
        }
        roads[0].successorZones[0] = 1;
        roads[0].successorRoads[0] = 1;
        junction = &builder.Junctions(zone)[0];
        junction->phaseCount = 2;
        junction->groupCount = 1;
        junction->groups[0] = {{7, 8}, {0, 1}, {0, 63}, {1, 0}, 2, 2};
        zone->parkingCount = 2;
        spots = builder.Take<uint8_t>(2 * 80);
        // Each spot is 80 bytes with its mix number at byte 64, and both spots use mix 1, the last
        // of two 8-byte references here. The table sits near the end, so mix 250, 2000 bytes in,
        // falls outside the data.
        spots[64] = spots[80 + 64] = 1;
        zone->parkingSpots = spots;
        auto* mixes = builder.Take<uint32_t>(2 * 2);
        data->mixes[0] = uint32_t(uintptr_t(mixes));
        data->requestMix = 1;
        // Must stay the last table taken: the final check of the fault test cuts four bytes from
        // the end and expects to lose the last of these numbers.
        auto* numbers = builder.Take<uint32_t>(20);
        data->modelNumbers = numbers;
        data->modelCount = 20;
    }
    const char* Check() { return TrafficDataCheck::Check(data, builder.Used()); }

    // Owns the memory that all the pointers below lead into.
    traffic_test::TrafficDataBuilder builder;
    TrafficData* data = nullptr;
    TrafficZone* zone = nullptr;
    TrafficRoad* roads = nullptr;
    TrafficLaneLink* links = nullptr;
    TrafficJunction* junction = nullptr;
    uint8_t* spots = nullptr;
};

TEST_F(TrafficDataCheckTest, SoundDataPasses)
{
    EXPECT_EQ(Check(), nullptr);
    // A root alone: no zones, no shapes, no models.
    TrafficData* root = builder.Build(0);
    // Build makes a shape table even for no zones, and it lies beyond the root's own bytes, so the
    // pointer has to go before the size is cut to the root.
    root->zoneShapes.SetRaw(0);
    EXPECT_EQ(TrafficDataCheck::Check(root, sizeof(TrafficData)), nullptr);
    // Build(0) reused the same block, so the full resource must be laid out again before data is
    // used.
    SetUp();
    data->modelCount = 200;
    EXPECT_EQ(Check(), nullptr) << "200 models are clamped to the 20 numbers read";
}

// Only the refusal is compared, not its text, so a new case should break a single rule to prove
// anything about it.
TEST_F(TrafficDataCheckTest, EachFaultIsRefused)
{
    struct Case
    {
        const char* what;
        // Reads the fixture's pointers when it runs, not when the table is built, so it acts on
        // the resource of the latest SetUp.
        std::function<void()> damage;
    };
    const Case cases[] = {
        {"ten neighbours", [&] { builder.SetNeighbours(0, {1, 2, 1, 2, 1, 2, 1, 2, 1, 2}); }},
        {"a neighbour past the zones", [&] { builder.SetNeighbours(2, {3}); }},
        {"more than 2000 zones", [&] { data->zoneCount = 2001; }},
        {"a road of one point", [&] { roads[1].pointCount = 1; }},
        {"road points past the data", [&] { roads[1].firstPoint = 1u << 20; }},
        {"a successor road past its zone's roads", [&] { roads[0].successorRoads[0] = 2; }},
        {"a successor zone past the zones", [&] { roads[0].successorZones[0] = 3; }},
        {"a predecessor in an empty zone", [&] {
             // Zone 2 is a valid number below 3, but its table entry is null, so even road 0 does
             // not exist there.
             roads[1].predecessorZones[2] = 2;
             roads[1].predecessorRoads[2] = 0;
         }},
        {"markers past the zone's", [&] { roads[1].markerCount = 3; }},
        {"more than 64 markers", [&] { zone->markerCount = 65; }},
        {"lane links past the data", [&] { roads[1].firstLaneLink = 0xFFFF; }},
        {"a lane link to no road", [&] { links[1].targetRoad = 2; }},
        {"a class past the weights", [&] { roads[0].roadClass = 200; }},
        {"a mix past its table", [&] { roads[0].mix = 250; }},
        {"a profile past its table", [&] {
             // The fixture has no profiles. This adds a table of one at the end of the data, and
             // reference 250 would start 2000 bytes into it.
             builder.SetProfiles({{60.0f, 30.0f}});
             roads[0].profile = 250;
         }},
        {"a request mix past its table", [&] { data->requestMix = 5000; }},
        // 2^29 references of 8 bytes wrap a 32-bit address back onto the table.
        {"a request mix that wraps the address", [&] { data->requestMix = 1u << 29; }},
        {"a parking spot's mix past its table", [&] { spots[80 + 65] = 0x0F; }},
        {"parking spots past the data", [&] { zone->parkingCount = 255; }},
        {"parking spots nowhere", [&] { zone->parkingSpots.SetRaw(0); }},
        {"zone model slots past the data", [&] {
             // The last record of the data, with one model slot after it.
             auto* last = builder.Take<TrafficZone>(1);
             // The record ends exactly where the used bytes end, so its single slot has no room.
             last->modelSlotCount = 1;
             const_cast<Ptr32<const TrafficZone>*>(data->zones.Get())[2] = last;
         }},
        {"no phases", [&] { junction->phaseCount = 0; }},
        {"17 phases", [&] { junction->phaseCount = 17; }},
        {"17 junctions", [&] { zone->junctionCount = 17; }},
        {"nine groups", [&] { junction->groupCount = 9; }},
        {"three lights", [&] { junction->groups[0].lightCount = 3; }},
        {"seven lanes", [&] { junction->groups[0].laneCount = 7; }},
        {"a light record past 599", [&] { junction->groups[0].lightRecords[1] = 600; }},
        {"a lane marker of 64", [&] { junction->groups[0].laneMarkers[1] = 64; }},
        {"a lane in no zone", [&] { junction->groups[0].laneZones[1] = 3; }},
        {"light records past the set", [&] { zone->endLight = 601; }},
        {"light records backwards", [&] { zone->firstLight = 3; }},
        {"a zone outside the data", [&] { const_cast<Ptr32<const TrafficZone>*>(data->zones.Get())[2].SetRaw(16); }},
        {"an outline past the data", [&] { builder.Shapes()[1].vertexCount = 30000; }},
        {"roads without points", [&] { zone->points.SetRaw(0); }},
        {"model numbers outside", [&] { data->modelNumbers.SetRaw(0); }},
        {"zones without shapes", [&] { data->zoneShapes.SetRaw(0); }},
        {"a misaligned road table", [&] { zone->roads.SetRaw(zone->roads.Raw() + 1); }},
        {"a misaligned zone", [&] {
             auto* table = const_cast<Ptr32<const TrafficZone>*>(data->zones.Get());
             // Tables start on 16-byte boundaries, so two bytes more leaves the address inside the
             // data but off a 4-byte boundary.
             table[1].SetRaw(table[1].Raw() + 2);
         }},
    };
    for (const Case& c : cases)
    {
        SetUp();
        // A resource already refused here would make the refusal below meaningless, so the test
        // stops.
        ASSERT_EQ(Check(), nullptr) << c.what;
        c.damage();
        EXPECT_NE(Check(), nullptr) << c.what;
    }
    SetUp();
    EXPECT_NE(TrafficDataCheck::Check(data, 71), nullptr) << "shorter than the root";
    // The size is plausible, so the null pointer alone must cause the refusal.
    EXPECT_NE(TrafficDataCheck::Check(nullptr, 4096), nullptr);
    EXPECT_NE(TrafficDataCheck::Check(data, builder.Used() - 4), nullptr) << "the last table cut";
}
} // namespace traffic_data_check_test
