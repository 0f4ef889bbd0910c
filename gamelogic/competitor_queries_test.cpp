#include <gtest/gtest.h>

#include <memory>

#include "gamelogic/game_logic_module.h"

namespace competitor_queries_test
{
TEST(CompetitorQueries, TheDrivingFactAndTheLocalPursuitByHandle)
{
    auto data = std::make_unique<GameLogicModuleData>();
    data->ConstructModeManager();
    GameLogicModuleState state(data.get());
    data->drivingFacts.distance[2] = 1.5f;
    KoMathVPU::Vector4 v = {9.0f, 9.0f, 9.0f, 9.0f};
    state.GetDrivingFactVector(v, 2);
    EXPECT_FLOAT_EQ(v.x, 1.5f);
    EXPECT_FLOAT_EQ(v.w, 1.5f);
    // The local competitor 4 chases in the second group, competitor 2 runs in the first.
    data->competitors.localIndex = 4;
    data->modes.pursuitManager->groups[1] = {1, {4}};
    data->modes.pursuitManager->groups[0] = {2, {6, 2}};
    EXPECT_FALSE(state.IsCompetitorInLocalPursuit(2)) << "only while the pursuit runs";
    data->modes.playerStatusManager->pursuitMode = 1;
    EXPECT_TRUE(state.IsCompetitorInLocalPursuit(2));
    EXPECT_TRUE(state.IsCompetitorInLocalPursuit(6));
    EXPECT_FALSE(state.IsCompetitorInLocalPursuit(1));
    data->competitors.localIndex = 6;
    EXPECT_FALSE(state.IsCompetitorInLocalPursuit(2)) << "the local competitor must be in the second group";
    // A handle that names no competitor.
    state.GetDrivingFactVector(v, -1);
    EXPECT_FLOAT_EQ(v.y, 0.0f);
    state.GetDrivingFactVector(v, GameLogicModule::kCompetitors);
    EXPECT_FLOAT_EQ(v.z, 0.0f);
    GameLogicModuleState empty;
    empty.GetDrivingFactVector(v, 2);
    EXPECT_FLOAT_EQ(v.x, 0.0f);
    EXPECT_FALSE(empty.IsCompetitorInLocalPursuit(2));
}
} // namespace competitor_queries_test
