#include "app/application/flow_last_links.h"

#include <cstring>

#include <gtest/gtest.h>

#include "app/application/game_application_test_support.h"
#include "flow/behaviours/flow_game_links.h"
#include "gamelogic/game_logic_module.h"
#include "network/scripted_game_test_support.h"
#include "platform/virtual_memory.h"

namespace
{
// Road data in the loaded layout: the header and its road records in one block of low memory,
// the roads without lanes.
class StartPointRoads
{
public:
    struct Road
    {
        uint32_t id;
        uint32_t first;
        uint32_t second;
    };
    static constexpr uint32_t kBytes = 4096;

    StartPointRoads() : m_memory(static_cast<uint8_t*>(platform::AllocateLow(kBytes)))
    {
        if (m_memory != nullptr)
            std::memset(m_memory, 0, kBytes);
    }
    ~StartPointRoads() { platform::Release(m_memory, kBytes); }
    StartPointRoads(const StartPointRoads&) = delete;
    StartPointRoads& operator=(const StartPointRoads&) = delete;

    // The header at `offset`, its records behind it.
    RoadNetworkData* Build(uint32_t offset, std::initializer_list<Road> roads)
    {
        auto* data = reinterpret_cast<RoadNetworkData*>(m_memory + offset);
        auto* records = reinterpret_cast<RoadNetworkRoad*>(m_memory + offset + 32);
        uint32_t n = 0;
        for (const Road& r : roads)
        {
            records[n].id = r.id;
            records[n].endTriggers[0] = r.first;
            records[n].endTriggers[1] = r.second;
            // Neighbouring fields hold values of their own, so a read of the wrong one shows.
            records[n].property = r.id ^ 0xA5A5A5A5u;
            records[n].speech[1] = r.first + 1;
            ++n;
        }
        data->roads.Set(records);
        data->roadCount = int32_t(n);
        return data;
    }
    bool Ready() const { return m_memory != nullptr; }

private:
    uint8_t* m_memory;
};

void UseRoads(GameLogicModule& logic, const RoadNetworkData* data)
{
    logic.roads.dataOverride = data;
    logic.roads.dataOverrideBytes = data != nullptr ? 2048u : 0u;
}

// One network frame of the application's module: the late update ends the frame, the next
// early update runs the hub's callbacks.
void NetworkFrame(NetworkModule& network)
{
    network.LateUpdate();
    network.EarlyUpdate();
}
} // namespace

TEST_F(GameApplicationTest, FlowLastLinksAreInstalledWithTheGameAndGoWithIt)
{
    {
        Initialise();
        const FlowOnlineLinks& online = GetFlowOnlineLinks();
        const FlowGameLinks& game = GetFlowGameLinks();
        EXPECT_NE(online.hasGameChanged, nullptr);
        EXPECT_NE(game.findStartPoint, nullptr);
        EXPECT_NE(game.getStartPointIndex, nullptr);
        // Nothing in the game keeps these: the behaviours' own answers stand.
        EXPECT_EQ(online.passCurrentRouteSection, nullptr);
        EXPECT_EQ(online.getRouteSectionProgress, nullptr);
        EXPECT_EQ(online.resetOnlineStats, nullptr);
        EXPECT_EQ(online.getOnlineStatsState, nullptr);
        EXPECT_EQ(online.getAccountDefaults, nullptr);
        EXPECT_EQ(online.setPaletteBrightness, nullptr);
    }
    app->~GameApplication();
    EXPECT_EQ(GetFlowOnlineLinks().hasGameChanged, nullptr) << "outlives the application";
    EXPECT_EQ(GetFlowGameLinks().findStartPoint, nullptr);
    EXPECT_EQ(GetFlowGameLinks().getStartPointIndex, nullptr);
    new (app) GameApplication();
}

// The changed-game answer is the network module's mark of the frame: set in the frame the game
// came, changed or went, kept while the frame lasts, gone with its late update.
TEST_F(GameApplicationTest, FlowLastLinksTellOfTheOnlineGamesChangeForItsFrame)
{
    Initialise();
    const FlowOnlineLinks& links = GetFlowOnlineLinks();
    ASSERT_NE(links.hasGameChanged, nullptr);
    EXPECT_FALSE(links.hasGameChanged()) << "no game";

    online_test::ScriptedOnlineGame online(app->network);
    ASSERT_TRUE(online.Ready());
    online_test::OnlineGameSetup setup;
    setup.gameId = 0x6D2E91u;
    setup.others = {{0x5000000000000011ll, "Bo", 3}};
    ASSERT_TRUE(online.Seat(setup));
    EXPECT_TRUE(links.hasGameChanged()) << "joined";
    EXPECT_TRUE(links.hasGameChanged()) << "the second ask in the frame";
    NetworkFrame(app->network);
    NetworkFrame(app->network);
    ASSERT_FALSE(links.hasGameChanged()) << "frames without news";

    // The script's word comes at once, as it would in the hub's callbacks of the early update.
    online.SetGameAttribute("visibility", "3");
    EXPECT_TRUE(links.hasGameChanged()) << "an attribute of the game";
    EXPECT_TRUE(links.hasGameChanged());
    NetworkFrame(app->network);
    EXPECT_FALSE(links.hasGameChanged()) << "gone with the frame";

    online.SetState(Fenra::GameManager::IN_GAME);
    NetworkFrame(app->network);
    EXPECT_TRUE(links.hasGameChanged()) << "the game's state";
    NetworkFrame(app->network);
    EXPECT_FALSE(links.hasGameChanged());

    online.Remove();
    EXPECT_TRUE(links.hasGameChanged()) << "the game went";
    NetworkFrame(app->network);
    EXPECT_FALSE(links.hasGameChanged());
}

// The start points are the road data's roads by id: a road's two end triggers are its two spawn
// values, its place in the list the grid slot.
TEST_F(GameApplicationTest, FlowLastLinksFindTheStartPointsInTheRoadData)
{
    Initialise();
    GameLogicModule& logic = app->gameLogic;
    const FlowGameLinks& links = GetFlowGameLinks();
    ASSERT_NE(links.findStartPoint, nullptr);
    StartPointRoads memory;
    ASSERT_TRUE(memory.Ready());

    // No road data: no start point, and the list counts as empty.
    uint32_t first = 0xDEAD;
    uint32_t second = 0xBEEF;
    UseRoads(logic, nullptr);
    EXPECT_FALSE(links.findStartPoint(0x3A1, first, second));
    EXPECT_EQ(first, 0xDEADu) << "left as it was";
    EXPECT_EQ(second, 0xBEEFu);
    EXPECT_EQ(links.getStartPointIndex(0x3A1), 0);

    const RoadNetworkData* roads = memory.Build(0, {{0x7F01, 0x000C0FFE, 0x00A11CE5},
                                                    {0x3A1, 0x51, 0x94E0},
                                                    {0xFFFFFFFE, 0x80000001u, 0x7FFFFFFF},
                                                    {0x3A1, 0x99, 0x98}});
    UseRoads(logic, roads);
    ASSERT_EQ(logic.roads.GetRoadData(), roads);
    struct Case
    {
        uint32_t id;
        bool found;
        uint32_t first, second;
        int32_t index;
    };
    const Case cases[] = {
        {0x7F01, true, 0x000C0FFE, 0x00A11CE5, 0},
        {0x3A1, true, 0x51, 0x94E0, 1},                    // the first of two with that id
        {0xFFFFFFFE, true, 0x80000001u, 0x7FFFFFFF, 2},
        {0x3A2, false, 0, 0, -1},                          // not in the list
        {0, false, 0, 0, -1},
    };
    for (const Case& c : cases)
    {
        first = 0x1234;
        second = 0x5678;
        EXPECT_EQ(links.findStartPoint(c.id, first, second), c.found) << std::hex << c.id;
        EXPECT_EQ(first, c.found ? c.first : 0x1234u) << std::hex << c.id;
        EXPECT_EQ(second, c.found ? c.second : 0x5678u) << std::hex << c.id;
        EXPECT_EQ(links.getStartPointIndex(c.id), c.index) << std::hex << c.id;
    }

    // An empty list gives the first slot whatever the id.
    UseRoads(logic, memory.Build(1024, {}));
    EXPECT_FALSE(links.findStartPoint(0x7F01, first, second));
    EXPECT_EQ(links.getStartPointIndex(0x7F01), 0);
    UseRoads(logic, nullptr);
}
