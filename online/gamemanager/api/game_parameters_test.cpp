/*
 * Fills the title's parameter objects with known values, runs each fill function into a request
 * message and reads the request back member by member. A list's type also has to pick the right
 * command, and resolveJoiningTeam is run over a table of teams, indexes and ids. Every test builds
 * a ParameterScene first, because the objects and requests take their storage from the memory
 * groups it installs. The scene's allocator can be told to refuse, which is how a fill's false
 * result is provoked. Maps and team lists are compared as short texts, so their order counts too.
 */
#include "online/gamemanager/api/game_parameters.h"

#include "online/client/tdf/tdf_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The parameter objects' defaults and the requests they fill.
namespace Fenra::Testing
{
namespace
{
namespace GMS = GameManager;
using namespace GMAPI;

// Joins the pairs in the map's own order, so one comparison covers the count, the order, the
// spelling of the keys and the values. An empty map gives an empty text.
std::string MapText(const TdfStringMap& map)
{
    std::string text;
    for (uint32_t i = 0; i < map.mapSize(); ++i)
        text += std::string(map.entryAt(i)->key.c_str()) + "=" + map.entryAt(i)->value.c_str() + ";";
    return text;
}

std::string TeamsText(const TeamCapacityList& teams)
{
    std::string text;
    for (uint32_t i = 0; i < teams.vectorSize(); ++i)
        text += std::to_string(teams.at(i)->getTeamId()) + "/" + std::to_string(teams.at(i)->getTeamCapacity()) + ";";
    return text;
}

// Appends a team and fills it in place through the pointer pullBack returns. ASSERT_NE compiles
// only in a function returning void, and when it fails it leaves just this helper: the calling
// test runs on with the list one team short.
void AddTeam(TeamCapacityList& teams, uint16_t id, uint16_t capacity)
{
    GMS::TeamCapacity* team = teams.pullBack();
    ASSERT_NE(team, nullptr);
    team->setTeamId(id);
    team->setTeamCapacity(capacity);
}

// The order of the members matters: groups takes the address of allocator, so allocator must be
// constructed first and destroyed last. Tests declare the scene before anything else for the same
// reason.
class ParameterScene
{
public:
    CountingAllocator allocator;
    ScopedMemoryGroups groups{&allocator};
};
} // namespace

TEST(GameParametersTest, EachObjectStartsWithItsDefaults)
{
    ParameterScene scene;
    CreateGameParams create(2);
    EXPECT_STREQ(create.mGameName.c_str(), "");
    // 0x7 sets the three lowest bits and leaves 0x400 clear, so a new create or reset sends no
    // persisted game id until the title adds that bit.
    EXPECT_EQ(create.mGameSettings.getBits(), 0x7u);
    EXPECT_EQ(create.mNetworkTopology, CLIENT_SERVER_DEDICATED);
    EXPECT_EQ(int32_t(create.mNetworkTopology), 1);
    EXPECT_EQ(int32_t(create.mVoipTopology), 0);
    EXPECT_EQ(create.mMaxPlayerCapacity, 8u);
    EXPECT_EQ(create.mSlotCapacities[0], 8u);
    EXPECT_EQ(create.mSlotCapacities[1], 0u);
    EXPECT_EQ(create.mQueueCapacity, 0u);
    EXPECT_EQ(int32_t(create.mSlotType), 0);
    // 0xFFFF means no team, in the id as in the index. With both left like this,
    // resolveJoiningTeam passes only while there are no team capacities.
    EXPECT_EQ(create.mTeamId, 0xFFFFu);
    EXPECT_EQ(create.mTeamIndex, 0xFFFFu);
    EXPECT_EQ(create.mOptionFlag, 0u);
    EXPECT_EQ(create.mValue1, 0u);
    EXPECT_EQ(create.mTeamCapacities.vectorSize(), 0u);
    EXPECT_EQ(create.mGameAttributes.mapSize() + create.mMeshAttributes.mapSize() + create.mEntryCriteria.mapSize(),
              0u);
    // The texts and the secret are the temporary group's, the rest the group given.
    EXPECT_EQ(create.mGameName.getMemoryGroup(), 2u);
    // 0x81 is not the group 2 given to the constructor, so the constructor has to name the group
    // of these members itself instead of passing its argument on.
    for (const TdfString* text : {&create.mText1, &create.mText2, &create.mPersistedGameId, &create.mSecondaryName})
        EXPECT_EQ(text->getMemoryGroup(), 0x81u);
    EXPECT_EQ(create.mPersistedGameIdSecret.getMemoryGroup(), 0x81u);

    ResetGameParams reset(2);
    EXPECT_EQ(reset.mGameSettings.getBits(), 0x7u);
    EXPECT_EQ(int32_t(reset.mNetworkTopology), 1);
    EXPECT_EQ(reset.mSlotCapacities[0], 8u);
    EXPECT_EQ(reset.mSlotCapacities[1], 0u);
    EXPECT_EQ(reset.mQueueCapacity, 0u);
    EXPECT_EQ(reset.mTeamId, 0xFFFFu);
    EXPECT_EQ(reset.mTeamIndex, 0xFFFFu);
    EXPECT_EQ(reset.mOptionFlag, 0u);
    EXPECT_EQ(reset.mGameName.getMemoryGroup(), 2u);
    EXPECT_EQ(reset.mPersistedGameId.getMemoryGroup(), 0x81u);
    EXPECT_EQ(reset.mPersistedGameIdSecret.getMemoryGroup(), 0x81u);

    MatchmakingParameters matchmaking(2);
    EXPECT_EQ(matchmaking.mSessionMode.getBits(), 0u);
    EXPECT_EQ(matchmaking.mSessionDuration, 30000u);
    EXPECT_EQ(matchmaking.mPlayerAttributes.mapSize(), 0u);
    const GameCreationData& game = matchmaking.mGameCreationData;
    EXPECT_EQ(int32_t(game.mNetworkTopology), 0);
    EXPECT_EQ(int32_t(game.mVoipTopology), 0);
    // 0x407 is the 0x7 of a create plus bit 0x400, so a game made by matchmaking starts with other
    // settings than one made from CreateGameParams. The topology differs too: 0 here, 1 there.
    EXPECT_EQ(game.mGameSettings.getBits(), 0x407u);
    EXPECT_EQ(game.mQueueCapacity, 0u);
    EXPECT_EQ(game.mOptionFlag, 0u);
    EXPECT_EQ(game.mMaxPlayerCapacity, 0u);

    GameBrowserListParameters list(2);
    EXPECT_EQ(list.mListType, 0u);
    EXPECT_EQ(list.mListCapacity, 50u);
    EXPECT_STREQ(list.mListConfigName.c_str(), "default");
    EXPECT_EQ(list.mOptionFlag, 0u);
    EXPECT_EQ(list.mListFlag, 1u);
}

// Runs the same create twice with settings that differ only in bit 0x400: 0x413 has it, 0x013 does
// not. All but the persisted id and its secret must come out alike. The values set differ from the
// defaults, so a member left uncopied shows.
TEST(GameParametersTest, ACreateFillsEveryMemberAndThePersistedIdOnlyWithItsSetting)
{
    ParameterScene scene;
    for (uint32_t settings : {0x413u, 0x013u})
    {
        SCOPED_TRACE(settings);
        CreateGameParams create(2);
        create.mGameName.set("Harbour run");
        create.mGameSettings.setBits(settings);
        create.mNetworkTopology = PEER_TO_PEER_FULL_MESH;
        create.mVoipTopology = VOIP_PEER_TO_PEER;
        create.mGameAttributes.insert("track")->set("harbour");
        create.mGameAttributes.insert("laps")->set("3");
        create.mMeshAttributes.insert("tprt")->set("3659");
        create.mMaxPlayerCapacity = 6;
        create.mSlotCapacities[0] = 5;
        create.mSlotCapacities[1] = 1;
        AddTeam(create.mTeamCapacities, 17, 3);
        AddTeam(create.mTeamCapacities, 0xFFFE, 3);
        create.mQueueCapacity = 4;
        create.mSlotType = GMS::SLOT_PRIVATE;
        create.mTeamId = 17;
        // Chosen to disagree with team id 17, which sits at index 0. A fill that copied the index
        // would leave 1 in the request instead of 0xFFFF.
        create.mTeamIndex = 1;
        create.mEntryCriteria.insert("rank")->set("rank < 3");
        create.mOptionFlag = 1;
        create.mText1.set("first text");
        create.mText2.set("second text");
        create.mPersistedGameId.set("a7c0ffee-0000-4000-8000-000000000001");
        const uint8_t secret[] = {0xC0, 0xFF, 0xEE, 0x01};
        create.mPersistedGameIdSecret.setData(secret, 4);
        create.mValue1 = 0x0BADF00Du;
        create.mSecondaryName.set("Dock side");

        GMS::CreateGameRequest request(0x81);
        // A key the request holds already takes the new value; others stay.
        request.getGameAttribs().insert("TRACK")->set("old");
        request.getGameAttribs().insert("mode")->set("sprint");
        ASSERT_TRUE(fillCreateGameRequest(create, request));
        EXPECT_STREQ(request.getGameName().c_str(), "Harbour run");
        EXPECT_EQ(request.getGameSettings().getBits(), settings);
        EXPECT_EQ(int32_t(request.getNetworkTopology()), 130);
        EXPECT_EQ(int32_t(request.getVoipNetwork()), 2);
        // Keys match without regard to case: "track" finds the held TRACK, whose spelling stays
        // while its value becomes harbour. The order ignores case as well, since by character code
        // TRACK would come before laps. The key mode, which the parameters lack, survives the
        // merge.
        EXPECT_EQ(MapText(request.getGameAttribs()), "laps=3;mode=sprint;TRACK=harbour;");
        EXPECT_EQ(MapText(request.getMeshAttribs()), "tprt=3659;");
        EXPECT_EQ(request.getMaxPlayerCapacity(), 6u);
        ASSERT_EQ(request.getSlotCapacities().vectorSize(), 2u);
        EXPECT_EQ(request.getSlotCapacities()[0], 5u);
        EXPECT_EQ(request.getSlotCapacities()[1], 1u);
        EXPECT_EQ(TeamsText(request.getTeamCapacities()), "17/3;65534/3;");
        EXPECT_EQ(request.getQueueCapacity(), 4u);
        EXPECT_EQ(int32_t(request.getSlotType()), 1);
        EXPECT_EQ(request.getTeamId(), 17u);
        EXPECT_EQ(request.getTeamIndex(), 0xFFFFu) << "the index is only checked";
        EXPECT_EQ(MapText(request.getEntryCriteria()), "rank=rank < 3;");
        EXPECT_TRUE(request.getOptionFlag());
        EXPECT_STREQ(request.getText1().c_str(), "first text");
        EXPECT_STREQ(request.getText2().c_str(), "second text");
        EXPECT_EQ(request.getValue1(), 0x0BADF00Du);
        EXPECT_STREQ(request.getSecondaryName().c_str(), "Dock side");
        if ((settings & 0x400u) != 0)
        {
            EXPECT_STREQ(request.getPersistedGameId().c_str(), "a7c0ffee-0000-4000-8000-000000000001");
            // Stops the test on a wrong size, because the next check reads four bytes from the
            // data pointer.
            ASSERT_EQ(request.getPersistedGameIdSecret().getSize(), 4u);
            EXPECT_EQ(std::vector<uint8_t>(request.getPersistedGameIdSecret().getData(),
                                           request.getPersistedGameIdSecret().getData() + 4),
                      (std::vector<uint8_t>{0xC0, 0xFF, 0xEE, 0x01}));
        }
        else
        {
            EXPECT_STREQ(request.getPersistedGameId().c_str(), "");
            EXPECT_EQ(request.getPersistedGameIdSecret().getSize(), 0u);
        }
    }
}

// A reset fills the same message type as a create but has fewer fields. The later checks make sure
// that members without a counterpart in ResetGameParams keep what the message started with.
TEST(GameParametersTest, AResetFillsItsFieldsAndLeavesTheRestAtTheMessageDefaults)
{
    ParameterScene scene;
    ResetGameParams reset(2);
    reset.mGameName.set("Server 3");
    reset.mGameSettings.setBits(0x405u);
    reset.mNetworkTopology = PEER_TO_PEER_MAVRENCAST_FAILOVER;
    reset.mGameAttributes.insert("track")->set("ridge");
    reset.mSlotCapacities[0] = 7;
    reset.mSlotCapacities[1] = 2;
    AddTeam(reset.mTeamCapacities, 4, 4);
    reset.mQueueCapacity = 3;
    reset.mSlotType = GMS::SLOT_PRIVATE;
    reset.mTeamId = 4;
    reset.mEntryCriteria.insert("skill")->set("skill > 2");
    reset.mOptionFlag = 1;
    reset.mPersistedGameId.set("persisted-9");
    const uint8_t secret[] = {9, 8, 7};
    reset.mPersistedGameIdSecret.setData(secret, 3);

    GMS::CreateGameRequest request(0x81);
    ASSERT_TRUE(fillResetGameRequest(reset, request));
    EXPECT_STREQ(request.getGameName().c_str(), "Server 3");
    EXPECT_EQ(request.getGameSettings().getBits(), 0x405u);
    EXPECT_EQ(int32_t(request.getNetworkTopology()), 132);
    EXPECT_EQ(MapText(request.getGameAttribs()), "track=ridge;");
    ASSERT_EQ(request.getSlotCapacities().vectorSize(), 2u);
    EXPECT_EQ(request.getSlotCapacities()[0], 7u);
    EXPECT_EQ(request.getSlotCapacities()[1], 2u);
    EXPECT_EQ(TeamsText(request.getTeamCapacities()), "4/4;");
    EXPECT_EQ(request.getQueueCapacity(), 3u);
    EXPECT_EQ(int32_t(request.getSlotType()), 1);
    EXPECT_EQ(request.getTeamId(), 4u);
    EXPECT_EQ(MapText(request.getEntryCriteria()), "skill=skill > 2;");
    EXPECT_TRUE(request.getOptionFlag());
    EXPECT_STREQ(request.getPersistedGameId().c_str(), "persisted-9");
    EXPECT_EQ(request.getPersistedGameIdSecret().getSize(), 3u);
    // Not a reset's to set.
    EXPECT_EQ(int32_t(request.getVoipNetwork()), 0);
    EXPECT_EQ(request.getMeshAttribs().mapSize(), 0u);
    EXPECT_EQ(request.getMaxPlayerCapacity(), 0u);
    EXPECT_STREQ(request.getText1().c_str(), "");
    EXPECT_STREQ(request.getSecondaryName().c_str(), "");
    EXPECT_EQ(request.getValue1(), 0u);

    reset.mGameSettings.setBits(0x5u);
    // A new request starts without an id, so an empty one here shows that the fill wrote none once
    // the settings went from 0x405 to 0x5.
    GMS::CreateGameRequest plain(0x81);
    ASSERT_TRUE(fillResetGameRequest(reset, plain));
    EXPECT_STREQ(plain.getPersistedGameId().c_str(), "");
    EXPECT_EQ(plain.getPersistedGameIdSecret().getSize(), 0u);
}

// The nested GameCreationData is flattened: its name, topology, settings and maps land directly in
// the request, beside the session's own members, while the criteria stay a nested message copied
// as a whole.
TEST(GameParametersTest, MatchmakingFillsTheSessionTheCriteriaAndTheGameToCreate)
{
    ParameterScene scene;
    MatchmakingParameters matchmaking(2);
    matchmaking.mSessionMode.setBits(0x3u);
    matchmaking.mSessionDuration = 45000;
    matchmaking.mCriteriaData.getGameSizeRulePrefs().setMinPlayerCount(3);
    matchmaking.mPlayerAttributes.insert("car")->set("kite");
    GameCreationData& game = matchmaking.mGameCreationData;
    game.mGameName.set("Found run");
    game.mNetworkTopology = PEER_TO_PEER_PARTIAL_MESH;
    game.mVoipTopology = VOIP_DEDICATED_SERVER;
    game.mGameSettings.setBits(0x417u);
    game.mGameAttributes.insert("track")->set("coast");
    game.mQueueCapacity = 2;
    game.mMeshAttributes.insert("vprt")->set("3660");
    game.mOptionFlag = 1;
    game.mMaxPlayerCapacity = 6;

    GMS::StartMatchmakingRequest request(0x81);
    ASSERT_TRUE(fillStartMatchmakingRequest(matchmaking, request));
    EXPECT_EQ(request.getSessionMode().getBits(), 0x3u);
    EXPECT_EQ(request.getSessionDuration(), 45000u);
    EXPECT_EQ(request.getCriteriaData().getGameSizeRulePrefs().getMinPlayerCount(), 3u);
    EXPECT_EQ(MapText(request.getPlayerAttribs()), "car=kite;");
    EXPECT_STREQ(request.getGameName().c_str(), "Found run");
    EXPECT_EQ(int32_t(request.getNetworkTopology()), 131);
    EXPECT_EQ(int32_t(request.getVoipNetwork()), 1);
    EXPECT_EQ(request.getGameSettings().getBits(), 0x417u);
    EXPECT_EQ(MapText(request.getGameAttribs()), "track=coast;");
    EXPECT_EQ(request.getQueueCapacity(), 2u);
    EXPECT_EQ(MapText(request.getMeshAttribs()), "vprt=3660;");
    EXPECT_TRUE(request.getOptionFlag());
    EXPECT_EQ(request.getMaxPlayerCapacity(), 6u);
}

TEST(GameParametersTest, ABrowserListFillsItsRequestAndOnlyTypeOneSubscribes)
{
    ParameterScene scene;
    GameBrowserListParameters list(2);
    GMS::GetGameListRequest defaults(0x81);
    ASSERT_TRUE(fillGameListRequest(list, defaults));
    EXPECT_EQ(defaults.getListCapacity(), 50u);
    EXPECT_STREQ(defaults.getListConfigName().c_str(), "default");
    EXPECT_FALSE(defaults.getOptionFlag());
    EXPECT_TRUE(defaults.getListFlag());

    list.mListCapacity = 12;
    list.mListConfigName.set("ranked");
    list.mListCriteria.getGameSizeRulePrefs().setMinPlayerCount(2);
    // Both flags are turned round from their defaults of 0 and 1. They hold opposite values in
    // both fills, so a fill that swapped them would fail.
    list.mOptionFlag = 1;
    list.mListFlag = 0;
    GMS::GetGameListRequest request(0x81);
    ASSERT_TRUE(fillGameListRequest(list, request));
    EXPECT_EQ(request.getListCapacity(), 12u);
    EXPECT_STREQ(request.getListConfigName().c_str(), "ranked");
    EXPECT_EQ(request.getListCriteria().getGameSizeRulePrefs().getMinPlayerCount(), 2u);
    EXPECT_TRUE(request.getOptionFlag());
    EXPECT_FALSE(request.getListFlag());

    const struct
    {
        uint32_t type;
        uint16_t command;
    } kCommands[] = {{0, 100}, {1, 101}, {2, 100}, {0xFFFFFFFFu, 100}};
    // The type is compared with exactly 1, not tested for being nonzero: 2 and the largest
    // uint32_t still give the snapshot command 100.
    for (const auto& row : kCommands)
    {
        list.mListType = row.type;
        EXPECT_EQ(gameListCommand(list), row.command) << row.type;
    }
}

// Each object holds something that takes storage to copy: a map pair in the first three, a long
// name in the last. Sources and requests are built before the allocator starts to refuse, so the
// failures come from the fills themselves.
TEST(GameParametersTest, AFillThatCannotStoreAMemberSaysSo)
{
    ParameterScene scene;
    CreateGameParams create(2);
    create.mGameAttributes.insert("track")->set("harbour");
    ResetGameParams reset(2);
    reset.mEntryCriteria.insert("rank")->set("rank < 3");
    MatchmakingParameters matchmaking(2);
    matchmaking.mPlayerAttributes.insert("car")->set("kite");
    GameBrowserListParameters list(2);
    list.mListConfigName.set("a list name that needs storage of its own");
    GMS::CreateGameRequest created(0x81);
    GMS::CreateGameRequest resetRequest(0x81);
    GMS::StartMatchmakingRequest started(0x81);
    GMS::GetGameListRequest listed(0x81);
    scene.allocator.refuse = true;
    EXPECT_FALSE(fillCreateGameRequest(create, created));
    EXPECT_FALSE(fillResetGameRequest(reset, resetRequest));
    EXPECT_FALSE(fillStartMatchmakingRequest(matchmaking, started));
    EXPECT_FALSE(fillGameListRequest(list, listed));
    scene.allocator.refuse = false;

    // Only the player attributes fail: what the criteria take is granted, nothing after.
    GMS::StartMatchmakingRequest scratch(0x81);
    // Reading the counter before and after a trial copy of the same criteria tells how many
    // allocations the criteria need.
    const uint32_t before = scene.allocator.allocations;
    ASSERT_TRUE(Tdf::copyInto(scratch.getCriteriaData(), matchmaking.mCriteriaData));
    GMS::StartMatchmakingRequest attributesOnly(0x81);
    // Grants as many further allocations as were made since before was read. With 40 then and 46
    // now the limit is 46 + 6 = 52, so the criteria go through and the player attributes are
    // refused. The first failure above may have stopped at the criteria already, so it says
    // nothing about this later step.
    scene.allocator.refuseAfter = int32_t(scene.allocator.allocations + (scene.allocator.allocations - before));
    EXPECT_FALSE(fillStartMatchmakingRequest(matchmaking, attributesOnly));
    scene.allocator.refuseAfter = -1;
    EXPECT_EQ(attributesOnly.getPlayerAttribs().mapSize(), 0u);
}

// The teams 7, 9 and 0xFFFE sit at positions 0, 1 and 2. A given index wins; otherwise the id is
// looked up, so id 9 gives 1 and id 8 gives none. None is an error while there are teams and a
// success when there are not, which is why id 7 passes with the empty list.
TEST(GameParametersTest, TheJoiningTeamIsTheIndexOrThePositionOfTheTeamId)
{
    ParameterScene scene;
    TeamCapacityList none(2);
    TeamCapacityList teams(2);
    AddTeam(teams, 7, 4);
    AddTeam(teams, 9, 4);
    AddTeam(teams, 0xFFFE, 4);
    const struct
    {
        const char* what;
        const TeamCapacityList* teams;
        // With three teams, 0 to 2 are valid and 3 is the first index refused; with no teams even
        // 0 lies beyond the list.
        uint16_t index;
        uint16_t id;
        uint32_t error;
        // Compared only in rows whose error is 0; in the others it is filler.
        uint16_t resolved;
    } kRows[] = {
        {"no teams, none asked", &none, 0xFFFF, 0xFFFF, 0, 0xFFFF},
        {"no teams, an index", &none, 0, 0xFFFF, 0x00FD0004u, 0},
        {"no teams, an id no team has", &none, 0xFFFF, 7, 0, 0xFFFF},
        {"teams, none asked", &teams, 0xFFFF, 0xFFFF, 0x00FD0004u, 0},
        {"the index given", &teams, 2, 0xFFFF, 0, 2},
        {"the index wins over the id", &teams, 0, 9, 0, 0},
        {"the index beyond the teams", &teams, 3, 0xFFFF, 0x00FD0004u, 0},
        {"the id's position", &teams, 0xFFFF, 9, 0, 1},
        {"an id no team has", &teams, 0xFFFF, 8, 0x00FD0004u, 0},
    };
    for (const auto& row : kRows)
    {
        // No row expects this value, so it shows whether the output was written: on an error the
        // caller's variable must still hold it.
        uint16_t resolved = 0xABCD;
        EXPECT_EQ(resolveJoiningTeam(row.index, row.id, *row.teams, &resolved), row.error) << row.what;
        if (row.error == 0)
        {
            EXPECT_EQ(resolved, row.resolved) << row.what;
        }
        else
        {
            EXPECT_EQ(resolved, 0xABCDu) << row.what;
        }
    }
}
} // namespace Fenra::Testing
