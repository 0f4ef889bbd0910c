/*
 * Checks two questions put to the game logic state by competitor handle: the driving-fact vector,
 * and whether a competitor is being chased by the local one. The test builds the module data by
 * hand and swaps the pursuit world's car reader for a fake row of cars. The mode manager, the
 * driving facts and the fake reader all have to be in place before the first query.
 */
#include <gtest/gtest.h>

#include <memory>

#include "gamelogic/game_logic_module.h"
#include "gamelogic/pursuit/pursuit_world.h"

namespace competitor_queries_test
{
// Car c stands at (10 c, 0, 0) facing +z, moving away from car 0 along +x.
PursuitWorld::CarFacts LineOfCars(int32_t car)
{
    // A car outside 0 to 7 keeps the default facts.
    PursuitWorld::CarFacts f;
    if (car < 0 || car > 7)
        return f;
    f.loaded = f.active = f.physical = 1;
    f.transform.rows[0] = {1.0f, 0.0f, 0.0f, 0.0f};
    f.transform.rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
    f.transform.rows[2] = {0.0f, 0.0f, 1.0f, 0.0f};
    // Row 3 holds the position, so car 2 stands at x = 20 and car 4 at x = 40.
    f.transform.rows[3] = {10.0f * float(car), 0.0f, 0.0f, 1.0f};
    f.velocity = {20.0f, 0.0f, 0.0f, 0.0f};
    return f;
}

TEST(CompetitorQueries, TheWakeFactorAndTheLocalPursuitByHandle)
{
    auto data = std::make_unique<GameLogicModuleData>();
    data->ConstructModeManager();
    data->drivingFacts.Construct(data.get());
    GameLogicModuleState state(data.get());
    PursuitWorld::GetLinks().readCar = LineOfCars;
    for (int32_t c : {2, 4, 6})
    {
        // Record and car share one index, so a handle means the same in both.
        data->competitors.records[c].active = 1;
        data->competitors.records[c].car = c;
        data->competitors.records[c].isCop = c == 4 ? 1 : 0;
    }
    // Car 4 drives straight away from car 2 along the line between them: a full wake.
    KoMathVPU::Vector4 v = {9.0f, 9.0f, 9.0f, 9.0f};
    // The vector starts out as nines, so a 1 can only come from the call.
    state.GetDrivingFactVector(v, 2);
    EXPECT_FLOAT_EQ(v.x, 1.0f);
    EXPECT_FLOAT_EQ(v.w, 1.0f);
    // The local competitor 4 chases 2 and 6.
    data->competitors.localIndex = 4;
    data->competitors.records[4].type = kCompetitorLocalPlayer;
    PursuitManager& p = *data->modes.pursuitManager;
    EXPECT_FALSE(state.IsCompetitorInLocalPursuit(2)) << "no pursuit yet";
    // Asserted, since the checks below mean nothing without both pairs.
    ASSERT_TRUE(p.StartPursuitPair(4, 2, 10.0f, false));
    ASSERT_TRUE(p.StartPursuitPair(4, 6, 10.0f, false));
    EXPECT_TRUE(state.IsCompetitorInLocalPursuit(2));
    EXPECT_TRUE(state.IsCompetitorInLocalPursuit(6));
    EXPECT_FALSE(state.IsCompetitorInLocalPursuit(1));
    EXPECT_FALSE(state.IsCompetitorInLocalPursuit(4)) << "the local competitor chases, it is not chased";
    // Just the local index changes; the two pairs stay as they are.
    data->competitors.localIndex = 6;
    EXPECT_FALSE(state.IsCompetitorInLocalPursuit(2)) << "a chased local competitor chases nobody";
    // A handle that names no competitor.
    state.GetDrivingFactVector(v, -1);
    EXPECT_FLOAT_EQ(v.y, 0.0f);
    state.GetDrivingFactVector(v, GameLogicModule::kCompetitors);
    EXPECT_FLOAT_EQ(v.z, 0.0f);
    // A state without module data has to answer with zeros and false.
    GameLogicModuleState empty;
    empty.GetDrivingFactVector(v, 2);
    EXPECT_FLOAT_EQ(v.x, 0.0f);
    EXPECT_FALSE(empty.IsCompetitorInLocalPursuit(2));
    // The links are shared state, so the fake reader must not stay behind for later tests.
    PursuitWorld::ResetLinks();
}
} // namespace competitor_queries_test
