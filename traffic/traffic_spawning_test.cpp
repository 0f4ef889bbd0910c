/*
 * Checks how traffic is thinned, timed and chosen: the density factor, the emitters, the weighted
 * vehicle type, the next road, and the snap of a position to a road. The fixtures build small zone
 * tables with a data builder, hand them to the traffic system and write its zone lists directly,
 * so no load or frame step takes part. Random results are predicted by copying the system's
 * generator before the call and drawing from the copy in the same order. Outputs start at odd
 * values such as 77 or 99, so a result that is never written shows up.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "traffic/traffic_data_test_support.h"
#include "traffic/traffic_route_geometry.h"
#include "traffic/traffic_test_support.h"

namespace traffic_spawning_test
{
// The factor drops by 0.01 for each zone past 10: 45 zones give 1 - 0.35 = 0.65 and 80 give 0.3.
// The requested density multiplies it, so 0.5 at 80 zones is 0.15 in effect.
TEST(TrafficDensityTest, TheFactorFallsFromTenToEightyLoadedZones)
{
    auto s = std::make_unique<TrafficSystem>();
    struct Case
    {
        uint32_t zones;
        float requested;
        float factor;
        float inEffect;
    } cases[] = {
        {0, 1.0f, 1.0f, 1.0f},   {10, 1.0f, 1.0f, 1.0f},  {11, 1.0f, 0.99f, 0.99f},
        {45, 1.0f, 0.65f, 0.65f}, {80, 1.0f, 0.3f, 0.3f}, {80, 0.5f, 0.3f, 0.15f},
        {45, 0.0f, 0.65f, 0.0f},
    };
    for (const Case& c : cases)
    {
        s->loadedZones.count = c.zones;
        s->requestedDensity = c.requested;
        s->densityFactor = s->densityInEffect = -7.0f;
        s->UpdateDensityFactor();
        EXPECT_NEAR(s->densityFactor, c.factor, 1e-6f) << c.zones;
        EXPECT_NEAR(s->densityInEffect, c.inEffect, 1e-6f) << c.zones << " at " << c.requested;
    }
    s->densityInEffect = 0.5f;
    EXPECT_EQ(s->EffectiveFlow(8.0f), 4.0f);
    EXPECT_EQ(s->EffectiveFlow(0.0f), 0.0f);
    EXPECT_EQ(s->EffectiveFlow(-3.0f), 0.0f);
    s->densityInEffect = -1.0f;
    EXPECT_EQ(s->EffectiveFlow(8.0f), 0.0f);
}

// Two loaded zones, 0 and 1; zone 9 exists but is not loaded. Profile 0 carries 6 vehicles a
// minute at 30 mph, profile 1 none, profile 2 12 a minute.
class TrafficEmitterTest : public traffic_test::TrafficModuleFixture
{
protected:
    void SetUp() override
    {
        TrafficModuleFixture::SetUp();
        TrafficData* data = builder.Build(10);
        builder.SetProfiles({{6.0f, 30.0f}, {0.0f, 30.0f}, {12.0f, 50.0f}});
        TrafficRoad* a = builder.Roads(builder.AddZone(0, 3, 0, 0));
        TrafficRoad* b = builder.Roads(builder.AddZone(1, 3, 0, 0));
        builder.AddZone(9, 1, 0, 0);
        // Zone 0: road 0 from nowhere, road 1 after road 0, road 2 from nowhere without flow.
        Road(a[0], 0, 0xFFFF, TrafficRoad::kNoRoad);
        Road(a[1], 0, 0, 0);
        Road(a[2], 1, 0xFFFF, TrafficRoad::kNoRoad);
        // Zone 1: road 0 after zone 0's road 1, road 1 from unloaded zone 9, road 2 after its
        // own road 0.
        Road(b[0], 2, 0, 1);
        Road(b[1], 2, 9, 0);
        Road(b[2], 0, 1, 0);
        S().SetData(data);
        S().loadedZones = {{0, 1}, 2};
        S().requestedDensity = 1.0f;
        S().UpdateDensityFactor();
    }
    // Sets only the first predecessor. Zone 0xFFFF with kNoRoad means that traffic enters from
    // nowhere.
    static void Road(TrafficRoad& road, uint8_t profile, uint16_t zone, uint8_t predecessor)
    {
        road.profile = profile;
        road.predecessorZones[0] = zone;
        road.predecessorRoads[0] = predecessor;
    }
    traffic_test::TrafficDataBuilder builder;
};

// Flow per minute gives the mean headway, 60 / 6 = 10 s, spread by a factor from 0.8 up to 1.2.
// Profile 2 at half density also comes to 6 a minute, so the second interval has the same mean.
TEST_F(TrafficEmitterTest, IntervalIsTheMeanHeadwayTimesADrawFromTheSpawningRandom)
{
    // The copy yields the same numbers without moving the system's generator. NextFloat lies in
    // [1, 2), hence the minus 1.
    TrafficRandom copy = S().randomA;
    const float u = copy.NextFloat() - 1.0f;
    EXPECT_FLOAT_EQ(S().EmitterInterval(0, 0), 10.0f * (0.8f + 0.4f * u));
    S().requestedDensity = 0.5f;
    S().UpdateDensityFactor();
    const float v = copy.NextFloat() - 1.0f;
    EXPECT_FLOAT_EQ(S().EmitterInterval(1, 1), 10.0f * (0.8f + 0.4f * v)) << "12 a minute at half density";
    EXPECT_GT(S().EmitterInterval(0, 2), 1e16f) << "no flow: never due";
}

// An emitter needs flow and no predecessor in a loaded zone. Zone 0's road 0 qualifies, and so
// does zone 1's road 1, because zone 9 is not loaded. Zone 0's road 2 drops out for want of flow,
// the others because a loaded road feeds them.
TEST_F(TrafficEmitterTest, EntryRoadsWithFlowGetEmittersStaggeredInTableOrder)
{
    S().emitterCount = 77;
    TrafficRandom copy = S().randomA;
    S().RebuildSpawnEmitters();
    ASSERT_EQ(S().emitterCount, 2u);
    EXPECT_EQ(S().emitters[0].zone, 0);
    EXPECT_EQ(S().emitters[0].road, 0);
    EXPECT_EQ(S().emitters[1].zone, 1);
    EXPECT_EQ(S().emitters[1].road, 1);
    const float u0 = copy.NextFloat() - 1.0f;
    const float u1 = copy.NextFloat() - 1.0f;
    // First due after half an interval plus a stagger: the means are 10 s and 5 s, the staggers 0
    // and 0.7.
    EXPECT_FLOAT_EQ(S().emitterTimers[0], 0.5f * 10.0f * (0.8f + 0.4f * u0));
    EXPECT_FLOAT_EQ(S().emitterTimers[1], 0.5f * 5.0f * (0.8f + 0.4f * u1) + 0.7f);
}

TEST_F(TrafficEmitterTest, TheStaggerStepsBySevenTenthsModOneAndTheTableStopsAt512)
{
    // Zone 9 alone, loaded, with 255 entry roads of no interval spread to speak of.
    TrafficData* data = builder.Build(12);
    builder.SetProfiles({{60.0f, 30.0f}});
    for (uint16_t z = 9; z < 12; ++z)
    {
        TrafficRoad* roads = builder.Roads(builder.AddZone(z, 255, 0, 0));
        for (uint32_t r = 0; r < 255; ++r)
            Road(roads[r], 0, 0xFFFF, TrafficRoad::kNoRoad);
    }
    S().SetData(data);
    S().loadedZones = {{9, 10, 11}, 3};
    S().UpdateDensityFactor();
    TrafficRandom copy = S().randomA;
    S().RebuildSpawnEmitters();
    ASSERT_EQ(S().emitterCount, 512u);
    // Each emitter adds 0.7 and drops the whole part: 0, 0.7, 1.4 to 0.4, 1.1 to 0.1, 0.8, 1.5 to
    // 0.5.
    const float stagger[] = {0.0f, 0.7f, 0.4f, 0.1f, 0.8f, 0.5f};
    for (uint32_t i = 0; i < 6; ++i)
    {
        const float u = copy.NextFloat() - 1.0f;
        EXPECT_NEAR(S().emitterTimers[i] - 0.5f * (0.8f + 0.4f * u), stagger[i], 1e-5f) << i;
    }
    // Three zones of 255 roads offer 765 candidates. Zones 9 and 10 fill entries 0 to 509, so 510
    // and 511 are zone 11's roads 0 and 1.
    EXPECT_EQ(S().emitters[511].zone, 11);
    EXPECT_EQ(S().emitters[511].road, 1);
}

// The pick takes the lowest byte of the state's high word and the first entry whose cumulative
// weight times 255 reaches it. Mix 0 changes over at 127.5, so 127 gives 7 and 128 gives 8. Mix 1
// changes at 51 and 127.5, and its last entry takes the rest although the weights sum to 0.6.
TEST_F(TrafficEmitterTest, PickVehicleTypeComparesTheHighByteWithCumulativeWeights)
{
    builder.SetMixes({{{0.5f, 7}, {0.5f, 8}}, {{0.2f, 1}, {0.3f, 2}, {0.1f, 3}}, {}});
    struct Case
    {
        uint32_t mix;
        uint32_t highWord;
        uint32_t value;
    } cases[] = {
        {0, 127, 7},       {0, 128, 8},        {0, 0x1234FF00u, 7}, {0, 0xFFu, 8},
        {1, 51, 1},        {1, 52, 2},         {1, 127, 2},         {1, 128, 3},
        {1, 255, 3},       {1, 0xABCD0000u, 1},
    };
    for (const Case& c : cases)
    {
        S().randomA.state = uint64_t(c.highWord) << 32 | 0x9u;
        uint32_t value = 99;
        const TrafficResourceReference* type = S().PickVehicleType(c.mix, value);
        ASSERT_NE(type, nullptr) << c.highWord;
        EXPECT_EQ(value, c.value) << c.mix << " at " << c.highWord;
        EXPECT_EQ(type->words[0], c.value + 1000) << c.mix << " at " << c.highWord;
        EXPECT_NE(S().randomA.state, uint64_t(c.highWord) << 32 | 0x9u) << "the generator stepped";
    }
    uint32_t value = 99;
    EXPECT_EQ(S().PickVehicleType(2, value), nullptr);
    EXPECT_EQ(value, 0u);
}

// A successor costs its class count times its zone's class weight. In the first case that is 3 x 2
// = 6, 4 x 0.5 = 2, and 1 for zone 9, so the third wins. In the tie, 1 x 2 meets 4 x 0.5.
TEST_F(TrafficEmitterTest, ChooseNextRoadTakesTheCheapestSuccessorAndTheEarlierOnATie)
{
    // Zone 1 holds slot 3: its road 0 is of class 1 (weight 2), road 1 of class 2 (weight 0.5).
    TrafficZone* one = const_cast<TrafficZone*>(S().GetData()->GetZone(1));
    float* weights = builder.Take<float>(8);
    // A class's weight is read at index 2 x class + 1: 3 for class 1, 5 for class 2.
    weights[3] = 2.0f;
    weights[5] = 0.5f;
    one->classWeights = weights;
    builder.Roads(one)[0].roadClass = 1;
    builder.Roads(one)[1].roadClass = 2;
    for (uint16_t z = 0; z < 10; ++z)
        S().zoneToSlot[z] = 0xFF;
    S().zoneToSlot[1] = 3;
    auto* profile = const_cast<TrafficRoadProfile*>(S().GetData()->GetRoadProfile(0));
    struct Case
    {
        const char* name;
        uint16_t class1Count, class2Count;
        float weight1;
        uint8_t roads[3];
        uint8_t road;
        uint16_t zone;
        uint8_t choice;
    } cases[] = {
        {"the unslotted zone costs 1", 3, 4, 0.5f, {0, 1, 0}, 0, 9, 2},
        {"an empty class costs nothing", 0, 4, 0.5f, {0, 1, 0}, 0, 1, 0},
        {"a tie keeps the earlier", 1, 4, 0.5f, {0, 1, 255}, 0, 1, 0},
        {"the cheaper of two", 3, 4, 0.5f, {0, 1, 255}, 1, 1, 1},
        {"a weight of 0.002 costs 100 more", 3, 4, 0.002f, {0, 1, 255}, 0, 1, 0},
        {"a ruled-out successor alone is still taken", 3, 4, 0.002f, {255, 1, 255}, 1, 1, 1},
        {"no successor", 3, 4, 0.5f, {255, 255, 255}, 255, 0xFFFF, 0},
    };
    TrafficRoad road{};
    road.profile = 0;
    road.successorZones[0] = road.successorZones[1] = 1;
    road.successorZones[2] = 9;
    for (const Case& c : cases)
    {
        S().zoneSlots[3].classCount[1] = c.class1Count;
        S().zoneSlots[3].classCount[2] = c.class2Count;
        // The profile's weights start at the second successor: entry 0 belongs to choice 1, entry
        // 1 to choice 2. With 0.002 in entry 0, choice 1 costs 2 + 100 and loses to choice 0 at 6,
        // but it is still taken when it is the only one.
        profile->successorWeights[0] = c.weight1;
        profile->successorWeights[1] = 0.5f;
        for (uint32_t k = 0; k < 3; ++k)
            road.successorRoads[k] = c.roads[k];
        uint8_t next = 77, choice = 77;
        uint16_t zone = 77;
        S().ChooseNextRoad(road, next, zone, choice);
        EXPECT_EQ(next, c.road) << c.name;
        EXPECT_EQ(zone, c.zone) << c.name;
        EXPECT_EQ(choice, c.choice) << c.name;
    }
}

// Only x and y count; the outline's z of 9 and the point's -50 change nothing. The point (3, 3)
// lies within the bounding box but in the cut-out corner, so it must come out as outside.
TEST(PointInPolygon2DTest, EvenOddOverAConcaveOutline)
{
    // An L: the square [0, 4] x [0, 4] without its upper-right quarter [2, 4] x [2, 4].
    const KoMathVPU::Vector4 outline[] = {{0, 0, 9, 9}, {4, 0, 9, 9}, {4, 2, 9, 9}, {2, 2, 9, 9}, {2, 4, 9, 9}, {0, 4, 9, 9}};
    struct Case
    {
        float x, y;
        bool inside;
    } cases[] = {{1, 1, true}, {3, 1, true}, {1, 3, true}, {3, 3, false}, {5, 1, false}, {-1, 3, false}, {1, -0.5f, false}};
    for (const Case& c : cases)
        EXPECT_EQ(PointInPolygon2D({c.x, c.y, -50.0f, 0.0f}, outline, 6), c.inside) << c.x << ", " << c.y;
}

// Zone 0 is the square [0, 100]^2. Road 0 runs at height 0 from x 10 to 40 along z 50, road 1
// over it as a bridge at height 5; road 2 is a 2 m stub at x 70 to 72. Road 3, along z 20, is a
// banked ramp: its edges stand at 0 and 1 m at x 10, at 4 and 5 m at x 40 (mean height 2.5).
class TrafficSnapTest : public traffic_test::TrafficModuleFixture
{
protected:
    void SetUp() override
    {
        TrafficModuleFixture::SetUp();
        TrafficData* data = builder.Build(1);
        builder.SetSquare(0, 0.0f, 0.0f, 100.0f, 100.0f);
        TrafficZone* zone = builder.AddZone(0, 4, 0, 0);
        auto* points = builder.Take<TrafficRoadPoint>(8);
        const float xs[] = {10.0f, 40.0f, 10.0f, 40.0f, 70.0f, 72.0f};
        const float ys[] = {0.0f, 0.0f, 5.0f, 5.0f, 0.0f, 0.0f};
        for (uint32_t i = 0; i < 6; ++i)
            points[i] = {{{xs[i], ys[i], 48.0f, 1.0f}, {xs[i], ys[i], 52.0f, 1.0f}}};
        points[6] = {{{10.0f, 0.0f, 18.0f, 1.0f}, {10.0f, 1.0f, 22.0f, 1.0f}}};
        points[7] = {{{40.0f, 4.0f, 18.0f, 1.0f}, {40.0f, 5.0f, 22.0f, 1.0f}}};
        zone->points = points;
        TrafficRoad* roads = builder.Roads(zone);
        for (uint32_t r = 0; r < 4; ++r)
        {
            // Two points make one segment, so road r owns points 2r and 2r + 1 and its only
            // segment is 0.
            roads[r].firstPoint = 2 * r;
            roads[r].pointCount = 2;
        }
        S().SetData(data);
    }
    traffic_test::TrafficDataBuilder builder;
};

TEST_F(TrafficSnapTest, TheLastAcceptedSegmentWins)
{
    struct Case
    {
        const char* name;
        KoMathVPU::Vector4 position;
        bool found;
        uint8_t road;
    } cases[] = {
        {"on the bridge", {20.0f, 5.2f, 50.0f, 1.0f}, true, 1},
        {"under the bridge", {20.0f, 0.3f, 50.0f, 1.0f}, true, 0},
        {"just below the road", {20.0f, -0.9f, 50.0f, 1.0f}, true, 0},
        {"well below the road", {20.0f, -2.0f, 50.0f, 1.0f}, false, 0},
        {"near a short segment, whatever the height", {71.0f, 3.0f, 55.0f, 1.0f}, true, 2},
        {"beside the roads", {20.0f, 0.3f, 60.0f, 1.0f}, false, 0},
        {"on the ramp, over its mean height", {25.0f, 2.0f, 20.0f, 1.0f}, true, 3},
        {"under the ramp's mean, over its low corner", {25.0f, 1.2f, 20.0f, 1.0f}, false, 0},
        {"outside every zone", {150.0f, 0.0f, 50.0f, 1.0f}, false, 0},
    };
    for (const Case& c : cases)
    {
        uint16_t zone = 77;
        uint8_t road = 77;
        uint32_t segment = 77;
        ASSERT_EQ(S().SnapToRoad(c.position, zone, road, segment), c.found) << c.name;
        if (!c.found)
            continue;
        EXPECT_EQ(zone, 0) << c.name;
        EXPECT_EQ(road, c.road) << c.name;
        EXPECT_EQ(segment, 0u) << c.name;
    }
}
} // namespace traffic_spawning_test
