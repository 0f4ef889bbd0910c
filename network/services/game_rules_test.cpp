// The game service's fixed rules: who may join for each visibility and back, what a join's
// answer completes with, and the criteria every search and browser list carries.
#include "network/services/game_matchmaking.h"
#include "network/services/game_service.h"

#include "app/modules/module_command_buffer.h"
#include "network/network_message_channels.h"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "online/client/core/memory_groups.h"
#include "online/client/tdf/tdf_test_support.h"
#include "online/gamemanager/api/game_parameters.h"
#include "online/gamemanager/messages/matchmaking_criteria_messages.h"

namespace game_rules_test
{
namespace GM = Fenra::GameManager;

// The online client's memory groups, counted, for the maps and records of one test.
struct Groups
{
    // Must stay ahead of the groups, which hold its address: members are destroyed in reverse
    // order, so the groups let go of the allocator while it still exists.
    Fenra::Testing::CountingAllocator allocator;
    Fenra::Testing::ScopedMemoryGroups groups{&allocator};
};

// Maps a visibility to settings twice, from no bits and from a mix of old ones, to show that the
// result depends on the visibility and on bits outside the join set.
TEST(GameRules, EachVisibilitySetsItsJoinBitsAndTheTwoEveryGameCarries)
{
    struct Case
    {
        uint32_t visibility;
        uint32_t settings;
    };
    // 0x110 is the pair of bits common to all rows. Visibility 2 adds 0x4, 3 adds 0x4 and 0x8, and
    // 4 adds all four low bits. Values outside 1 to 4 get the same settings as 1.
    const Case cases[] = {
        {0, 0x110}, {1, 0x110}, {2, 0x114}, {3, 0x11C}, {4, 0x11F}, {5, 0x110}, {0xFFFFFFFFu, 0x110},
    };
    for (const Case& c : cases)
    {
        // The streamed visibility names the failing row, since the loop reports the same source
        // line for each case.
        EXPECT_EQ(GameService::SettingsForVisibility(0, c.visibility), c.settings) << c.visibility;
        // The join bits a game had are cleared first; its other bits stay.
        EXPECT_EQ(GameService::SettingsForVisibility(0x2F | 0x40, c.visibility), c.settings | 0x40) << c.visibility;
    }
}

// The reverse mapping, which does not always return the value that was set: visibility 0 becomes
// 0x110, and that reads back as 1.
TEST(GameRules, TheVisibilityIsReadBackFromTheJoinBits)
{
    struct Case
    {
        uint32_t settings;
        uint32_t visibility;
    };
    // The rows fix a precedence among the join bits. Either 0x1 or 0x2 gives 4 whatever else is
    // set, then 0x8 gives 3 even beside 0x4, as 0xC shows, then 0x4 alone gives 2. With none of
    // these the answer is 1, and 0x20 does not change that.
    const Case cases[] = {
        {0x0, 1},   {0x110, 1}, {0x1, 4},  {0x2, 4},  {0x3, 4},  {0x11F, 4},
        {0x8, 3},   {0xC, 3},   {0x11C, 3}, {0x4, 2}, {0x114, 2}, {0x20, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GameService::VisibilityOfSettings(c.settings), c.visibility) << std::hex << c.settings;
}

// Runs on a service that has been given no hub, so the mapping must depend on the error value
// alone.
TEST(GameRules, AJoinsAnswerGivesItsOwnCodeOrTheCommonMapping)
{
    GameService service;
    struct Case
    {
        uint32_t error;
        uint32_t code;
    };
    // Codes 43 to 49 are particular to joins, and two different errors share 43. The last four
    // rows have no join code and fall through to the general codes 1, 2 and 3.
    const Case cases[] = {
        {0, 0},
        {0x00020004u, 43}, // GAMEMANAGER_ERR_INVALID_GAME_ID
        {0x00650004u, 43}, // GAMEMANAGER_ERR_PLAYER_NOT_FOUND
        {0x00040004u, 44}, // GAMEMANAGER_ERR_GAME_FULL
        {0x000B0004u, 45}, // GAMEMANAGER_ERR_GAME_IN_PROGRESS
        {0x000A0004u, 46}, // GAMEMANAGER_ERR_GAME_PROTOCOL_VERSION_MISMATCH
        {0x00030004u, 47}, // GAMEMANAGER_ERR_JOIN_METHOD_NOT_SUPPORTED
        {0x00060004u, 49}, // GAMEMANAGER_ERR_INVALID_GAME_STATE_ACTION
        {0x012D0004u, 1},  // GAMEMANAGER_ERR_NO_DEDICATED_SERVER_FOUND: no join code
        {0x40060000u, 2},  // the connection was lost
        {0x80040000u, 3},  // no answer in time
        {0x00010004u, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(service.JoinResultCode(c.error), c.code) << std::hex << c.error;
}

// All flags are raised first, so one that the late update failed to clear would be seen.
TEST(GameRules, TheFrameFlagsLastUntilTheLateUpdate)
{
    GameService service;
    NetworkMessageChannels channels{6};
    RecordList none;
    // Host migration started and ended and the admins changed this frame.
    for (uint8_t& flag : service.frameFlags)
        flag = 1;
    service.LateUpdate(none, channels, 0, 0);
    for (const uint8_t flag : service.frameFlags)
        EXPECT_EQ(flag, 0u);
}

// The criteria as the service reads them: every rule's named member.
struct Criteria
{
    // The member order is also the order of the braced values in Read and in the expected rows.
    // Desired, largest and smallest have the same type, so swapping them would still compile.
    int32_t ranked;
    std::string sizeThreshold;
    uint16_t desired;
    uint16_t largest;
    uint16_t smallest;
    std::string balance;
    std::string viability;
    std::string playlistThreshold;
    int32_t playlist;
    std::string carThreshold;
    int32_t carTier;
    // Compares member by member. The names are held as std::string, so they match by content, not
    // by address.
    bool operator==(const Criteria&) const = default;
};

// Building a std::string from a null pointer is undefined, so an unset name is turned into empty
// text first. The overload below lets Read take a threshold name as either type.
std::string Str(const char* text)
{
    return text != nullptr ? text : "";
}
std::string Str(const Fenra::TdfString& text)
{
    return Str(text.c_str());
}

// Copies the rules into a plain value, so one comparison covers all the members and a rule set by
// mistake shows up as well as a missing one.
Criteria Read(GM::MatchmakingCriteriaData& c)
{
    GM::MatchmakingCustomCriteriaData& custom = c.getCustomCriteriaData();
    return {int32_t(c.getRankedGameRulePrefs().getDesiredRankedGameValue()),
            Str(c.getGameSizeRulePrefs().getFitThresholdName()),
            c.getGameSizeRulePrefs().getDesiredPlayerCount(),
            c.getGameSizeRulePrefs().getMaxPlayerCount(),
            c.getGameSizeRulePrefs().getMinPlayerCount(),
            Str(c.getHostBalancingRulePrefs().getFitThresholdName()),
            Str(c.getHostViabilityRulePrefs().getFitThresholdName()),
            Str(custom.getPlaylistCriteria().getFitThresholdName()),
            custom.getPlaylistCriteria().getPlaylistId(),
            Str(custom.getCarCriteria().getFitThresholdName()),
            custom.getCarCriteria().getCarTier()};
}

// GoogleTest finds this by argument lookup, so it must stay in the namespace of Criteria. A
// failure then prints readable text, such as "8 testDecay 8/8/1 matchAny hostViability
// [requireExactMatch 12] [requireExactMatch 3]".
void PrintTo(const Criteria& c, std::ostream* out)
{
    *out << c.ranked << " " << c.sizeThreshold << " " << c.desired << "/" << c.largest << "/" << c.smallest << " "
         << c.balance << " " << c.viability << " [" << c.playlistThreshold << " " << c.playlist << "] ["
         << c.carThreshold << " " << c.carTier << "]";
}

TEST(GameRules, TheCriteriaCarryTheirFixedRulesAndThePlaylistAndCarTierOnlyWhenNamed)
{
    struct Case
    {
        const char* playlist;
        const char* cartier;
        uint16_t gameSize;
        Criteria expected;
    };
    Groups memory;
    // A null stands for an attribute left out of the map. The rows cover neither name, one or
    // both, and values with trailing letters or no digits: "12ab" expects 12, "route" expects 0
    // with the exact match still demanded.
    const Case cases[] = {
        {nullptr, nullptr, 6,
         {8, "testDecay", 6, 8, 1, "matchAny", "hostViability", "", 0, "", 0}},
        {"12", nullptr, 4,
         {8, "testDecay", 4, 8, 1, "matchAny", "hostViability", "requireExactMatch", 12, "", 0}},
        {"12ab", "3", 8,
         {8, "testDecay", 8, 8, 1, "matchAny", "hostViability", "requireExactMatch", 12, "requireExactMatch", 3}},
        {"route", "-2x", 2,
         {8, "testDecay", 2, 8, 1, "matchAny", "hostViability", "requireExactMatch", 0, "requireExactMatch", -2}},
        {nullptr, "", 8,
         {8, "testDecay", 8, 8, 1, "matchAny", "hostViability", "", 0, "requireExactMatch", 0}},
    };
    for (const Case& c : cases)
    {
        Fenra::TdfStringMap attributes(Fenra::kTemporaryMemoryGroup);
        // An attribute no rule reads is present in each case; it must leave the criteria
        // untouched.
        attributes.insert("mode")->set("circuit");
        if (c.playlist != nullptr)
            attributes.insert("playlist")->set(c.playlist);
        if (c.cartier != nullptr)
            attributes.insert("cartier")->set(c.cartier);
        // A new record for each case, because filling does not clear an absent playlist or tier
        // and values from the previous row would remain.
        GM::MatchmakingCriteriaData criteria(Fenra::kTemporaryMemoryGroup);
        GameMatchmaking::fillMatchmakingCriteria(criteria, attributes, c.gameSize);
        EXPECT_EQ(Read(criteria), c.expected) << (c.playlist ? c.playlist : "-") << " " << (c.cartier ? c.cartier : "-");
    }
    // Ties the literal 8 that opens each expected row to the enumerator, so a renumbering is
    // reported here by name.
    EXPECT_EQ(int32_t(GM::ABSTAIN), 8);

    // The names are compared exactly: other letter cases are no playlist.
    Fenra::TdfStringMap shouted(Fenra::kTemporaryMemoryGroup);
    shouted.insert("PLAYLIST")->set("5");
    GM::MatchmakingCriteriaData criteria(Fenra::kTemporaryMemoryGroup);
    GameMatchmaking::fillMatchmakingCriteria(criteria, shouted, 8);
    EXPECT_EQ(Read(criteria).playlistThreshold, "");
}

// Fills a whole search without starting it and checks the record, so no game manager is needed.
TEST(GameRules, ASearchCreatesAPeerToPeerGameNamedAfterThePlayer)
{
    Groups memory;
    Fenra::TdfStringMap game(Fenra::kTemporaryMemoryGroup);
    game.insert("playlist")->set("7");
    Fenra::TdfStringMap player(Fenra::kTemporaryMemoryGroup);
    player.insert("ready")->set("1");
    // Two topologies show that the caller's choice is passed through and not fixed, unlike the
    // voice topology, which stays peer-to-peer in both rounds.
    for (const Fenra::GameNetworkTopology topology :
         {Fenra::PEER_TO_PEER_MAVRENCAST_FAILOVER, Fenra::PEER_TO_PEER_FULL_MESH})
    {
        Fenra::GMAPI::MatchmakingParameters parameters(Fenra::kTemporaryMemoryGroup);
        // Read before filling, since filling ors its bits into this same field; afterwards the
        // defaults could no longer be told apart.
        const uint32_t defaults = parameters.mGameCreationData.mGameSettings.getBits();
        // ASSERT ends the test here on failure, as the checks below would otherwise read a partly
        // filled record.
        ASSERT_TRUE(GameMatchmaking::fillMatchmakingParameters(parameters, game, player, 5, "Kestrel", topology));
        EXPECT_EQ(parameters.mSessionDuration, 20000u) << "not the record's 30000";
        const Fenra::GMAPI::GameCreationData& made = parameters.mGameCreationData;
        EXPECT_STREQ(made.mGameName.c_str(), "Kestrel");
        EXPECT_EQ(made.mVoipTopology, Fenra::VOIP_PEER_TO_PEER);
        EXPECT_EQ(made.mGameSettings.getBits(), defaults | 0x1Fu);
        EXPECT_EQ(made.mQueueCapacity, 0u);
        EXPECT_EQ(made.mNetworkTopology, topology);
        EXPECT_EQ(made.mMaxPlayerCapacity, 8u);
        EXPECT_STREQ(Fenra::GMAPI::findStringValue(made.mGameAttributes, "playlist"), "7");
        // Together with the lookup above, a size of 1 shows that the merge brought over the given
        // attribute and added nothing else.
        EXPECT_EQ(made.mGameAttributes.mapSize(), 1u);
        EXPECT_STREQ(Fenra::GMAPI::findStringValue(parameters.mPlayerAttributes, "ready"), "1");
        EXPECT_EQ(parameters.mPlayerAttributes.mapSize(), 1u);
        EXPECT_EQ(parameters.mCriteriaData.getGameSizeRulePrefs().getDesiredPlayerCount(), 5u);
        // The same attribute ends up in two forms: the text "7" on the created game and the number
        // 7 in the criteria.
        EXPECT_EQ(parameters.mCriteriaData.getCustomCriteriaData().getPlaylistCriteria().getPlaylistId(), 7);
    }
}
} // namespace game_rules_test
