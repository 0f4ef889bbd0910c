#include "gamelogic/game_report_sources.h"

#include <gtest/gtest.h>

#include "gamelogic/pursuit/pursuit_test_world.h"
#include "network/online_state_seam.h"

namespace game_report_sources_test
{
using mode_test::Session;

class ModuleReportSourcesTest : public pursuit_test::PursuitWorldTest
{
protected:
    VantixPersistentStats& Played() { return module->saveGameOnline.report.persistentStats; }
};

TEST_F(ModuleReportSourcesTest, PlayTimeCountsOnTheLocalCompetitorsSideWhileItTakesPart)
{
    module->saveGameOnline.Update(0.5f);
    EXPECT_EQ(Played().racerPlayTime, 0u) << "no local competitor";
    EXPECT_EQ(Played().copPlayTime, 0u);

    Racer(2, kCompetitorLocalPlayer, 0);
    module->saveGameOnline.Update(0.5f);
    EXPECT_EQ(Played().racerPlayTime, 0u) << "active, but not taking part in an event";
    ASSERT_TRUE(module->competitors.records[2].participant.SetUp(module->challenges.challenge));
    module->saveGameOnline.Update(0.25f);
    module->saveGameOnline.Update(0.0166666f);
    EXPECT_EQ(Played().racerPlayTime, 250000u + 16666u) << "truncated microseconds";
    EXPECT_EQ(Played().copPlayTime, 0u);

    module->competitors.records[2].isCop = 1;
    module->saveGameOnline.Update(1.5f);
    EXPECT_EQ(Played().copPlayTime, 1500000u);
    EXPECT_EQ(Played().racerPlayTime, 266666u);

    module->competitors.records[2].participant.Reset();
    module->saveGameOnline.Update(1.0f);
    EXPECT_EQ(Played().copPlayTime, 1500000u) << "out of the event";
    ASSERT_TRUE(module->competitors.records[2].participant.SetUp(module->challenges.challenge));
    module->competitors.records[2].active = 0;
    module->saveGameOnline.Update(1.0f);
    EXPECT_EQ(Played().copPlayTime, 1500000u) << "an inactive competitor does not play";
}

TEST_F(ModuleReportSourcesTest, AFriendIsFoundByTheCompetitorsGamePlayerOnlyOnline)
{
    Racer(1, kCompetitorRemotePlayer, 4);
    Racer(2, kCompetitorAI);
    GamePlayer player{0x00000FEDCBA98765ull, "Kerbside", 3, true};
    network->GetPlayerSlots().localPlayerIndex = 4;
    network->GetPlayerSlots().AddPlayer(&player);
    network->GetPlayerSlots().localPlayerIndex = 0;
    EXPECT_EQ(FindFriendUserId(*module, 1), 0u) << "offline";
    SetSession(Session::kHost);
    EXPECT_EQ(FindFriendUserId(*module, 1), 0u) << "no friend list";
    SeamFriendList seam(*network);
    seam.Present();
    seam.Add(7, "Someone");
    EXPECT_EQ(FindFriendUserId(*module, 1), 0u) << "not a friend";
    seam.Add(0x00000FEDCBA98765ull, "Kerbside");
    EXPECT_EQ(FindFriendUserId(*module, 1), 0x00000FEDCBA98765ull);
    EXPECT_EQ(FindFriendUserId(*module, 2), 0u) << "an AI driver has no player";
    Racer(3, kCompetitorRemotePlayer, 0);
    GamePlayer first{0x0000000012345678ull, "Roundabout", 0, true};
    network->GetPlayerSlots().AddPlayer(&first);
    seam.Add(0x0000000012345678ull, "Roundabout");
    EXPECT_EQ(FindFriendUserId(*module, 3), 0x0000000012345678ull) << "game player 0 is a player too";
    EXPECT_EQ(FindFriendUserId(*module, 9), 0u) << "no competitor";
    EXPECT_EQ(FindFriendUserId(*module, -1), 0u);
    network->GetPlayerSlots().Clear();
}
} // namespace game_report_sources_test
