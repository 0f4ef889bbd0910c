// The careers' data as the world data tool writes it, read by the running game: the rank list,
// the milestone definitions, the two item tables and the careers' event groups come in with the
// gameplay bundle, and game logic's progression, milestones, item tables and event group index
// read every record, level, element and event through the loader's fix-up.
#include "app/entry/game_entry.h"
#include "app/entry/game_run_test_support.h"

#include "app/application/game_application.h"
#include "app/platform/platform_window.h"
#include "core/text/crc.h"
#include "flow/global_load_all_flag.h"
#include "platform/message_box.h"
#include "platform/window_system.h"
#include "tools/world_data/progression_data.h"
#include "tools/world_data/world_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace progression_data_test
{
int32_t QuietBox(void*, const char*, const char*, uint32_t style)
{
    return platform::DefaultMessageBoxAnswer(style);
}

struct RankSeen
{
    uint32_t id = 0;
    int32_t rank = 0;
    uint32_t side = 0;
    uint32_t name = 0;
};

struct MilestoneSeen
{
    uint32_t id = 0;
    int32_t type = 0;
    uint32_t message = 0;
    bool miles = false;
    std::vector<std::pair<int32_t, int32_t>> levels;
};

struct Seen
{
    uint32_t frames = 0;
    bool loaded = false;
    std::vector<RankSeen> ranks;
    std::vector<MilestoneSeen> milestones;
    // The first threshold above 0 of the shortcut distance and of the spike-strip hits, with
    // their levels.
    int64_t firstDistance = 0;
    uint32_t firstDistanceLevel = 99;
    int64_t afterLastHits = 0;
    uint32_t afterLastHitsLevel = 99;
    // Item entries by id: found, value; the owners of the car.
    bool items[3] = {};
    uint32_t itemValues[3] = {};
    uint32_t ownerIds[2] = {};
    bool unknownItem = true;
    // The event groups in table order {side, events}, the index's pairs {key, entry}, and the
    // second table the index loads.
    std::vector<std::pair<bool, std::vector<uint32_t>>> groups;
    std::vector<std::pair<int32_t, int32_t>> groupKeys;
    bool secondData = false;
};

uint32_t OwnerId(const DovResource::THandle& owner)
{
    uint32_t id = 0;
    if (owner.GetData() != nullptr && owner.GetBytes() >= 16)
        std::memcpy(&id, owner.GetData() + 12, 4);
    return id;
}

void Watch(GameApplication& app, void* context)
{
    Seen& s = *static_cast<Seen*>(context);
    ++s.frames;
    GameLogicModuleData& logic = app.gameLogic;
    const ProgressionLists& lists = logic.progression.lists;
    if (!s.loaded && lists.IsLoaded() && logic.itemTables.loadState == ItemTables::kLoaded &&
        logic.eventGroups.GetLoadState() == EventGroupIndex::kDone)
    {
        s.loaded = true;
        for (uint32_t i = 0; i < logic.eventGroups.GetGroupCount(); ++i)
        {
            EventGroupIndex::Group g;
            if (logic.eventGroups.GetGroup(i, g))
                s.groups.push_back({g.cop, std::vector<uint32_t>(g.events, g.events + g.count)});
        }
        for (uint32_t i = 0; i < logic.eventGroups.GetCount(); ++i)
            s.groupKeys.push_back({logic.eventGroups.GetPairs()[i].key, logic.eventGroups.GetPairs()[i].entry});
        s.secondData = logic.eventGroups.secondData.GetData() != nullptr;
        for (uint32_t i = 0; i < lists.GetRankEntryCount(); ++i)
        {
            RankEntryView e;
            if (!lists.ReadRankEntry(i, e))
                continue;
            s.ranks.push_back({e.id, e.rank, e.side, lists.GetRankField(e.rank, e.side != 0, StringCrc32("Name"))});
        }
        for (uint32_t i = 0; i < logic.milestones.GetDefinitionCount(); ++i)
        {
            MilestoneDefinitionView d;
            if (!logic.milestones.GetDefinition(i, &d))
                continue;
            MilestoneSeen m{d.id, d.type, d.message, d.distanceInMiles, {}};
            for (uint32_t l = 0; l < d.levelCount; ++l)
                m.levels.push_back({d.levels[l].value, d.levels[l].bounty});
            s.milestones.push_back(m);
        }
        s.firstDistance = logic.milestones.GetNextThreshold(745193, 0, &s.firstDistanceLevel);
        s.afterLastHits = logic.milestones.GetNextThreshold(256882, 100, &s.afterLastHitsLevel);
        const uint32_t ids[3] = {559401, 559402, 559411};
        for (uint32_t i = 0; i < 3; ++i)
        {
            s.items[i] = logic.itemTables.Contains(ids[i]);
            s.itemValues[i] = logic.itemTables.GetEntryValue(ids[i]);
        }
        s.unknownItem = logic.itemTables.Contains(559499);
        s.ownerIds[0] = OwnerId(logic.itemTables.FindOwner(WorldData::kRaceCarVehicleId, 0));
        s.ownerIds[1] = OwnerId(logic.itemTables.FindOwner(559402, 1));
    }
    if (s.loaded || s.frames >= 600)
        platform::PostWindowMessage(PlatformWindow::GetWindowHandle(), platform::WM_CLOSE, 0, 0);
}

class ProgressionData : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_sandbox.Enter("dovgame-progression", QuietBox));
        const std::filesystem::path game = m_sandbox.Root() / "game";
        std::filesystem::create_directories(game);
        m_previousFolder = std::filesystem::current_path();
        std::filesystem::current_path(game);
        std::string error;
        ASSERT_TRUE(WorldData::WriteDataFolder(game.string(), WorldData::Fault::None, "", &error)) << error;
        ASSERT_TRUE(WorldData::WriteRaceCarData(game.string(), &error)) << error;
        ASSERT_TRUE(WorldData::WriteGameLogicAndProgressionData(game.string(), &error)) << error;
        options.afterFrame = Watch;
        options.afterFrameContext = &seen;
    }

    void TearDown() override
    {
        GlobalLoadAllFlag = 0;
        std::filesystem::current_path(m_previousFolder);
        m_sandbox.Leave();
    }

    int Run()
    {
        char16_t program[] = u"dovgame";
        char16_t* argv[] = {program, nullptr};
        // The test plays the game flow's part itself: no flow data.
        options.withoutFlow = true;
        return GameMain(1, argv, int(platform::SW_SHOWNORMAL), options);
    }

    GameEntryOptions options;
    Seen seen;

private:
    GameRunSandbox m_sandbox;
    std::filesystem::path m_previousFolder;
};

TEST_F(ProgressionData, GameLogicReadsTheRanksMilestonesAndItemTablesFromTheGameplayBundle)
{
    ASSERT_EQ(Run(), kExitSuccess);
    ASSERT_TRUE(seen.loaded) << "the careers' data did not load in " << seen.frames << " frames";

    // Each rank with its unlock asset id, number, side and name, in list order.
    const struct
    {
        uint32_t id;
        int32_t rank;
        uint32_t side;
        uint32_t name;
    } ranks[] = {{222301, 1, 0, 0x524E4B31}, {222302, 2, 0, 0x524E4B32}, {222303, 3, 0, 0x524E4B33},
                 {222311, 1, 1, 0x434E4B31}, {222312, 2, 1, 0x434E4B32}, {222313, 3, 1, 0x434E4B33}};
    ASSERT_EQ(seen.ranks.size(), 6u);
    for (size_t i = 0; i < 6; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen.ranks[i].id, ranks[i].id);
        EXPECT_EQ(seen.ranks[i].rank, ranks[i].rank);
        EXPECT_EQ(seen.ranks[i].side, ranks[i].side);
        EXPECT_EQ(seen.ranks[i].name, ranks[i].name);
    }

    // The milestones: statistic id, kind, message, miles, and every level's threshold and bounty.
    ASSERT_EQ(seen.milestones.size(), 3u);
    const MilestoneSeen& distance = seen.milestones[0];
    EXPECT_EQ(distance.id, 745193u);
    EXPECT_EQ(distance.type, 0);
    EXPECT_EQ(distance.message, 0x4D4C5331u);
    EXPECT_TRUE(distance.miles);
    EXPECT_EQ(distance.levels, (std::vector<std::pair<int32_t, int32_t>>{{10, 1000}, {50, 5000}, {100, 10000}}));
    const MilestoneSeen& hits = seen.milestones[1];
    EXPECT_EQ(hits.id, 256882u);
    EXPECT_EQ(hits.type, 2);
    EXPECT_EQ(hits.message, 0x4D4C5332u);
    EXPECT_FALSE(hits.miles);
    EXPECT_EQ(hits.levels, (std::vector<std::pair<int32_t, int32_t>>{{5, 500}, {25, 2500}, {100, 10000}}));
    const MilestoneSeen& wrecks = seen.milestones[2];
    EXPECT_EQ(wrecks.id, 745181u);
    EXPECT_EQ(wrecks.type, 3);
    EXPECT_EQ(wrecks.message, 0x4D4C5333u);
    EXPECT_EQ(wrecks.levels, (std::vector<std::pair<int32_t, int32_t>>{{10, 1000}, {50, 5000}}));

    // Ten miles on shortcuts is 16,093 m; past the last of the hits there is no threshold.
    EXPECT_EQ(seen.firstDistance, 16093);
    EXPECT_EQ(seen.firstDistanceLevel, 0u);
    EXPECT_EQ(seen.afterLastHits, -1);
    EXPECT_EQ(seen.afterLastHitsLevel, 2u);

    // The item entries of both tables with their values, and the owners of two elements.
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_TRUE(seen.items[i]) << i;
    EXPECT_EQ(seen.itemValues[0], 1u);
    EXPECT_EQ(seen.itemValues[1], 2u);
    EXPECT_EQ(seen.itemValues[2], 3u);
    EXPECT_FALSE(seen.unknownItem);
    EXPECT_EQ(seen.ownerIds[0], 559401u);
    EXPECT_EQ(seen.ownerIds[1], 559411u);

    // The careers' event groups: the police's pursuit, then the racers' race; indexed by their
    // ids; the second table is in as well.
    const std::vector<std::pair<bool, std::vector<uint32_t>>> groups = {{true, {1102}}, {false, {1101}}};
    EXPECT_EQ(seen.groups, groups);
    EXPECT_EQ(seen.groupKeys, (std::vector<std::pair<int32_t, int32_t>>{{729201, 0}, {729202, 1}}));
    EXPECT_TRUE(seen.secondData);
}
} // namespace progression_data_test
