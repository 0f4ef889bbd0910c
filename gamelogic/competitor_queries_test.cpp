#include <gtest/gtest.h>

#include "gamelogic/game_logic_module.h"

namespace competitor_queries_test
{
TEST(CompetitorQueries, TheManagedValueAndTheLocalListingByHandle)
{
    GameLogicModule module;
    GameLogicModuleState state(&module, nullptr);
    module.competitors[2].managedValue = 1.5f;
    module.competitors[2].listedForLocalPlayer = 1;
    KoMathVPU::Vector4 v = {9.0f, 9.0f, 9.0f, 9.0f};
    state.GetCompetitorValue(v, 2);
    EXPECT_FLOAT_EQ(v.x, 1.5f);
    EXPECT_FLOAT_EQ(v.w, 1.5f);
    EXPECT_TRUE(state.IsCompetitorListedForLocalPlayer(2));
    EXPECT_FALSE(state.IsCompetitorListedForLocalPlayer(1));
    // A handle that names no competitor.
    state.GetCompetitorValue(v, -1);
    EXPECT_FLOAT_EQ(v.y, 0.0f);
    EXPECT_FALSE(state.IsCompetitorListedForLocalPlayer(GameLogicModule::kCompetitors));
    GameLogicModuleState empty;
    empty.GetCompetitorValue(v, 2);
    EXPECT_FLOAT_EQ(v.x, 0.0f);
    EXPECT_FALSE(empty.IsCompetitorListedForLocalPlayer(2));
}
} // namespace competitor_queries_test
