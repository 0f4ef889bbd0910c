/*
 * Runs Lua chunks in a shared test world and compares what they return with the game logic
 * module's own state. The tests cover the table's names, score storage and its changed flag, road
 * times, and the answers for slots without a usable competitor. State is often written directly
 * first, so that a script call's effect stands out.
 */
#include "gamelogic/scriptapi/scoring_script_functions.h"
#include "gamelogic/scriptapi/script_api_test_world.h"

namespace scoring_script_functions_test
{
using script_api_test::ScriptWorldTest;

class ScoringScriptsTest : public ScriptWorldTest
{
};

TEST_F(ScoringScriptsTest, TheTableHoldsItsFourteenNamesInOrder)
{
    // Larger than the table, so the capacity does not hide a fifteenth name.
    const char* names[16] = {};
    ASSERT_EQ(ScoringScripts::GetNames(names, 16), 14u);
    const char* const expected[] = {"GetLocalPlayerScore", "GetPlayerScore", "SetLocalPlayerScore",
                                    "GetCompetitorRacePosition", "SetCompetitorRacePosition",
                                    "GetDistanceToCheckpoint", "EnableRoadTimes", "HasRoadRuleFinished",
                                    "GetCurrentRoadTime", "LockRoadRule", "UnlockRoadRules",
                                    "WasRoadRuleSuccessful", "EnableBountyEarning", "SetEveryoneUsesRaceBalancing"};
    for (int i = 0; i < 14; ++i)
    {
        EXPECT_STREQ(names[i], expected[i]) << i;
        // Rows without a function of their own must be callable too, which shows that their lookup
        // worked.
        EXPECT_TRUE(IsCFunction(expected[i])) << expected[i];
    }
}

TEST_F(ScoringScriptsTest, ScoresAreSixteenBitAndMarkedChangedOnlyOnADifference)
{
    Racer(2, kCompetitorLocalPlayer, 0);
    Racer(5);
    status().status[5].score = 40;
    Run("SetLocalPlayerScore(70000); return GetLocalPlayerScore(), GetPlayerScore(), GetPlayerScore(5), "
        "GetPlayerScore(9)");
    // 70000 is 65536 + 4464, so the low 16 bits give 4464, still positive as an int16_t.
    EXPECT_EQ(Number(1), double(int16_t(70000 & 0xFFFF))) << "kept in 16 bits";
    EXPECT_EQ(Number(2), Number(1)) << "one function under two names";
    EXPECT_EQ(Number(3), 40.0);
    EXPECT_EQ(Number(4), 0.0);
    // Cleared by hand so that a mark left by the first call cannot be mistaken for a new one.
    status().status[2].changed = 0;
    Run("SetLocalPlayerScore(70000)");
    EXPECT_EQ(status().status[2].changed, 0u) << "the same score leaves the flag";
    Run("SetLocalPlayerScore(12)");
    EXPECT_EQ(status().status[2].changed, 1u);
}

TEST_F(ScoringScriptsTest, RoadTimesAndRoadRules)
{
    RoadTimesManager& r = module->roadTimes;
    Run("return GetCurrentRoadTime(), HasRoadRuleFinished(), WasRoadRuleSuccessful()");
    EXPECT_TRUE(IsNil(1)) << "no road time yet";
    EXPECT_TRUE(Bool(2));
    EXPECT_FALSE(Bool(3));
    // Scripts see the stored value divided by 1,000,000.
    r.currentTime = 12500000;
    Run("return GetCurrentRoadTime()");
    EXPECT_DOUBLE_EQ(Number(1), 12.5);
    // Road times are already enabled here, so only the second flag changes.
    Run("EnableRoadTimes(true, true)");
    EXPECT_EQ(r.currentTime, 12500000) << "the same enabled state clears nothing";
    EXPECT_EQ(r.secondScriptFlag, 1u) << "the second flag is stored anyway";
    // This is a real change of state, so the current time is reset as well.
    Run("EnableRoadTimes(false, false)");
    EXPECT_EQ(r.currentTime, RoadTimesManager::kNoTime);
    EXPECT_EQ(r.enabled, 0u);
    EXPECT_EQ(r.secondScriptFlag, 0u);
}

TEST_F(ScoringScriptsTest, PositionsCheckpointsAndBalancing)
{
    Racer(1, kCompetitorLocalPlayer, 0);
    // Slot 3 has a racer without a driver, while slot 11 was given no racer; both must read -1.
    Racer(3).aiDriver = -1;
    Run("return GetDistanceToCheckpoint(3), GetDistanceToCheckpoint(1), GetDistanceToCheckpoint(11), "
        "GetCompetitorRacePosition(12)");
    EXPECT_EQ(Number(1), -1.0) << "no AI driver";
    EXPECT_EQ(Number(2), -1.0);
    EXPECT_EQ(Number(3), -1.0);
    EXPECT_EQ(Number(4), 0.0);
    Run("SetEveryoneUsesRaceBalancing(true)");
    EXPECT_EQ(module->raceBalancing.everyoneUsesBalancing, 1u);
    Run("SetEveryoneUsesRaceBalancing(false)");
    EXPECT_EQ(module->raceBalancing.everyoneUsesBalancing, 0u);
}
} // namespace scoring_script_functions_test
