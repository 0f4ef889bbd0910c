#include "gamelogic/scriptapi/feedback_script_functions.h"
#include "gamelogic/scriptapi/script_api_test_world.h"
#include "player/save/profile_database.h"

namespace feedback_script_functions_test
{
using script_api_test::ScriptWorldTest;

class FeedbackScriptsTest : public ScriptWorldTest
{
};

TEST_F(FeedbackScriptsTest, EveryBuiltRowIsRegistered)
{
    const char* names[16] = {};
    const uint32_t n = FeedbackScripts::GetNames(names, 16);
    ASSERT_EQ(n, 11u);
    for (uint32_t i = 0; i < n; ++i)
        EXPECT_TRUE(IsCFunction(names[i])) << names[i];
    Run("return TryPopPageFromHistory('Options')");
    ASSERT_EQ(lua_gettop(L), 1);
    EXPECT_EQ(lua_type(L, 1), LUA_TBOOLEAN);
    EXPECT_FALSE(Bool(1));
    Run("return SetNormalMessageMode(1, 2)");
    EXPECT_EQ(lua_gettop(L), 0);
    Run("return PlayDebugFeedbackSequence('x')");
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(FeedbackScriptsTest, MapDefaultsForTheMiniMapAndTheOthers)
{
    struct Case
    {
        int index;
        float angle, distance, fov, lookAhead;
    };
    const Case cases[] = {{1, 60.0f, 700.0f, 50.0f, 150.0f}, {0, 0.0f, 3500.0f, 120.0f, 0.0f}};
    for (const Case& c : cases)
    {
        MiniMapData& map = c.index == 1 ? status().miniMap : status().mainMap;
        map = MiniMapData{{1.0f, 2.0f, 3.0f, 1.0f}, 9.0f, 9.0f, 9.0f, 9.0f, 1};
        Run((std::string("ResetMapParameters(") + std::to_string(c.index) + ")").c_str());
        EXPECT_EQ(map.cameraProjectionAngle, c.angle) << c.index;
        EXPECT_EQ(map.cameraDistance, c.distance) << c.index;
        EXPECT_EQ(map.cameraFieldOfView, c.fov) << c.index;
        EXPECT_EQ(map.cameraLookAhead, c.lookAhead) << c.index;
        EXPECT_EQ(map.cameraLookAt.x, 0.0f) << c.index;
        EXPECT_EQ(map.lookAtFixed, 0u) << c.index;
    }
}

TEST_F(FeedbackScriptsTest, PersonalBestWithTwoDecimalsOrEmpty)
{
    Run("return GetPersonalBest()");
    EXPECT_EQ(Text(1), "") << "no challenge, no time";
    RunChallenge(12, 0x01);
    Run("return GetPersonalBest()");
    EXPECT_EQ(Text(1), "") << "no best time of this challenge";
    // The profile's successful result of challenge 12.
    ProfileQuery query("events");
    query.AddKey("event_id", kProfileInt32, 12u);
    query.AddUpdate("success", kProfileBool, 1, kProfileSet);
    query.AddUpdate("time", kProfileInt64, uint64_t(83456000), kProfileSet);
    ASSERT_TRUE(module->saveGame.profile.RunUpdate(query));
    Run("return GetPersonalBest()");
    EXPECT_EQ(Text(1), "83.46");
}
} // namespace feedback_script_functions_test
