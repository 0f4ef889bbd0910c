// The nitrous manager's own links to the rest of the game, over the published game-logic module
// and the traffic system: the game data's readiness, the route distances, the road place, the
// exclusion bytes, this frame's busts, the traffic vehicles and traffic contact.
#include "gamelogic/managers/nitrous_manager.h"

#include <gtest/gtest.h>

#include <memory>

#include "app/modules/module_directory.h"
#include "gamelogic/modes/mode_test_world.h"
#include "gamelogic/pursuit/busting_manager.h"
#include "gamelogic/pursuit/pursuit_world.h"
#include "traffic/traffic_module.h"

namespace nitrous_links_test
{
class NitrousLinksTest : public mode_test::GameLogicWorld
{
protected:
    void SetUp() override
    {
        GameLogicWorld::SetUp();
        NitrousWorld::ResetLinks();
        m_savedTraffic = GetModuleDirectory().GetHandleSlot(HandleSlot::Traffic);
        GetModuleDirectory().SetHandleSlot(HandleSlot::Traffic, &trafficHandle);
    }
    void TearDown() override
    {
        GetModuleDirectory().SetHandleSlot(HandleSlot::Traffic, m_savedTraffic);
        PursuitWorld::ResetLinks();
        NitrousWorld::ResetLinks();
        GameLogicWorld::TearDown();
    }
    static const NitrousWorld::Links& L() { return NitrousWorld::GetLinks(); }

    std::unique_ptr<TrafficModule> trafficModule = std::make_unique<TrafficModule>();
    ModuleHandle trafficHandle{trafficModule.get()};

private:
    void* m_savedTraffic = nullptr;
};

// Without a readiness link the tuning waits for the module's own gameplay bundles.
TEST_F(NitrousLinksTest, TheTuningWaitsForTheModulesGameplayBundles)
{
    NitrousManager& nitrous = module->nitrous;
    nitrous.loadState = 0;
    for (const uint32_t state : {0u, 1u})
    {
        module->gameplayBundles.state = state;
        EXPECT_FALSE(nitrous.Load()) << state;
        EXPECT_EQ(nitrous.loadState, 1u) << state;
    }
    module->gameplayBundles.state = 2;
    nitrous.Load();
    EXPECT_GE(nitrous.loadState, 2u) << "the four records are asked for";
}

// The route distance is how far along the route the competitor is, only while the route and its
// remaining distance are both known.
TEST_F(NitrousLinksTest, TheRouteDistanceIsTheRouteLengthLessWhatRemains)
{
    RaceDistanceTracker& race = module->raceDistances;
    race.routeLength = 1200.0f;
    race.remaining[2] = 450.0f;
    float d = -1.0f;
    EXPECT_FALSE(L().routeDistance(2, d)) << "the route is not complete";
    race.State = RaceDistanceTracker::kDone;
    ASSERT_TRUE(L().routeDistance(2, d));
    EXPECT_FLOAT_EQ(d, 750.0f);
    EXPECT_FALSE(L().routeDistance(3, d)) << "no remaining distance measured";
    EXPECT_FALSE(L().routeDistance(9, d)) << "no slot";
}

// The road place is the road manager's state of the slot: its road, and the word at byte 16 as
// the lane; a road index the data does not hold is no element.
TEST_F(NitrousLinksTest, TheRoadPlaceIsTheRoadManagersStateOfTheSlot)
{
    CompetitorRoadState& state = module->roads.roadStates[4];
    state.currentRoad = 3;
    state.currentSegment = 2;
    NitrousWorld::RoadPlace place;
    ASSERT_TRUE(L().roadPlace(4, place));
    EXPECT_EQ(place.element, -1) << "the road data holds no road 3";
    EXPECT_EQ(place.lane, 2);
    EXPECT_EQ(place.oncoming, 0);
    state.currentSegment = -1;
    ASSERT_TRUE(L().roadPlace(4, place));
    EXPECT_EQ(place.lane, -1);
    EXPECT_FALSE(L().roadPlace(8, place));
    EXPECT_FALSE(L().roadPlace(-1, place));
}

TEST_F(NitrousLinksTest, TheExclusionBytesArePerCompetitor)
{
    module->nitrousExcluded[5] = 1;
    for (int32_t c = -1; c <= 8; ++c)
        EXPECT_EQ(L().excluded(c), c == 5) << c;
}

// This frame's busts as the busting manager lists them, victim first, up to the room given.
TEST_F(NitrousLinksTest, TheBustedPairsAreThisFramesBusts)
{
    BustingManager* busting = module->modes.bustingManager;
    ASSERT_NE(busting, nullptr);
    NitrousWorld::BustPair pairs[8];
    EXPECT_EQ(L().bustedPairs(pairs, 8), 0u);
    busting->frameBusts.Append({1, 6});
    busting->frameBusts.Append({3, 7});
    ASSERT_EQ(L().bustedPairs(pairs, 8), 2u);
    EXPECT_EQ(pairs[0].first, 1);
    EXPECT_EQ(pairs[0].second, 6);
    EXPECT_EQ(pairs[1].first, 3);
    EXPECT_EQ(pairs[1].second, 7);
    EXPECT_EQ(L().bustedPairs(pairs, 1), 1u) << "never past the room";
    busting->ClearFrameBusts();
    EXPECT_EQ(L().bustedPairs(pairs, 8), 0u);
}

// The live traffic vehicles with their entity ids, positions and forward axes, in record order.
TEST_F(NitrousLinksTest, TheTrafficVehiclesAreTheLiveRecords)
{
    TrafficSystem& traffic = trafficModule->system;
    traffic.firstEntityId = 5000;
    for (const uint32_t i : {4u, 17u})
    {
        traffic.alive.Set(i);
        traffic.worldMatrices[i].rows[2] = KoMathVPU::Vector4{0.6f, 0.0f, -0.8f, 0.0f};
        traffic.worldMatrices[i].rows[3] = KoMathVPU::Vector4{float(i), 1.5f, -20.0f, 1.0f};
    }
    NitrousWorld::TrafficVehicle out[4];
    ASSERT_EQ(L().trafficVehicles(out, 4), 2u);
    EXPECT_EQ(out[0].id, 5004u);
    EXPECT_EQ(out[1].id, 5017u);
    EXPECT_FLOAT_EQ(out[1].position.x, 17.0f);
    EXPECT_FLOAT_EQ(out[1].position.z, -20.0f);
    EXPECT_FLOAT_EQ(out[0].forward.x, 0.6f);
    EXPECT_FLOAT_EQ(out[0].forward.z, -0.8f);
    EXPECT_EQ(L().trafficVehicles(out, 1), 1u);
    GetModuleDirectory().SetHandleSlot(HandleSlot::Traffic, nullptr);
    EXPECT_EQ(L().trafficVehicles(out, 4), 0u) << "no traffic module";
}

// A car touches traffic when one of its entity contacts names a traffic entity on either side.
TEST_F(NitrousLinksTest, TouchingTrafficIsAContactWithATrafficEntity)
{
    static PursuitWorld::EntityContact s_contacts[2];
    static uint32_t s_count = 0;
    PursuitWorld::Links& p = PursuitWorld::GetLinks();
    p.getFirstTrafficEntityId = [] { return 5000u; };
    p.getEntityContacts = [](int32_t, PursuitWorld::EntityContact* out, uint32_t capacity)
    {
        uint32_t n = 0;
        for (; n < s_count && n < capacity; ++n)
            out[n] = s_contacts[n];
        return n;
    };
    s_count = 0;
    EXPECT_FALSE(L().touchingTraffic(0));
    s_contacts[0] = {12, 4999};
    s_contacts[1] = {12, 5000 + PursuitWorld::kTrafficEntityIds};
    s_count = 2;
    EXPECT_FALSE(L().touchingTraffic(0)) << "both just outside the traffic block";
    s_contacts[1] = {5408, 12};
    EXPECT_TRUE(L().touchingTraffic(0)) << "the block's last id, on the first side";
    s_contacts[1] = {12, 5000};
    EXPECT_TRUE(L().touchingTraffic(0));
}
} // namespace nitrous_links_test
