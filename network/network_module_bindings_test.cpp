/*
 * Checks the bound getters, and the state queries behind them, on a real module whose online state
 * is set through test seams. The binding tests share a fixture that builds a module, a handle on
 * it and a registered binding; they compare the registered records with literal values, then read
 * with no game, across connection states, and in a scripted game that moves on to post-game. The
 * remaining tests ask the handle directly, with and without a module.
 */
#include "network/network_module_bindings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/text/crc.h"
#include "network/network_module.h"
#include "network/network_state_bindings_test_support.h"
#include "network/online_state_seam.h"
#include "network/online_game_requests.h"
#include "network/scripted_game_test_support.h"
#include "online/gamemanager/messages/matchmaking_session_messages.h"
#include "online/gamemanager/messages/matchmaking_session_messages.h"
#include "resource/binding/binding_manager.h"

namespace network_module_bindings_test
{
using DovBinding::BindingPropertyRecord;

// A module of its own with its state bound.
struct Bound
{
    // Each member is initialised from the ones above it, so the declaration order matters: the
    // state takes the module's address, and the binding takes the state.
    std::unique_ptr<NetworkModule> module = MakeNetworkModuleWithChannels();
    NetworkModuleState state{module.get()};
    online_test::BoundNetworkState bound{state};
    bool registered = bound.registered;
    DovBinding::BindingManager* manager = &bound.Manager();

    const BindingPropertyRecord* Property(const char* name) const { return bound.Property(name); }
    // Elements count from 1, so element 4 reaches game player index 3; the default suits getters
    // without an index.
    template <class Value> bool Read(const char* name, Value& out, uint32_t element = 1) const
    {
        return bound.Read(name, out, element);
    }
};

// The handle's lists are its module's, and a handle without a module has none.
TEST(NetworkModuleState, TheListsAreTheModulesOrNone)
{
    std::unique_ptr<NetworkModule> module = MakeNetworkModuleWithChannels();
    const NetworkModuleState state{module.get()};
    EXPECT_EQ(state.GetEventList(), &module->GetEventList());
    EXPECT_EQ(state.GetResultList(), &module->GetResultList());
    // The two lists must differ, or a query returning the wrong one could pass unnoticed.
    EXPECT_NE(state.GetEventList(), state.GetResultList());
    const NetworkModuleState none{nullptr};
    EXPECT_EQ(none.GetEventList(), nullptr);
    EXPECT_EQ(none.GetResultList(), nullptr);
}

TEST(NetworkModuleBindings, TheTypeItsGettersAndTheRootObjectReadBackWhole)
{
    Bound b;
    ASSERT_TRUE(b.registered);
    // The manager finds types and objects by the CRC of their name, not by the text.
    const DovBinding::BindingTypeRecord* type = b.manager->FindType(StringCrc32("NetworkModuleState"));
    ASSERT_NE(type, nullptr);
    EXPECT_STREQ(type->name, "NetworkModuleState");
    EXPECT_STREQ(type->description, "An output state for a network module");
    // The state adds no data members to ModuleHandle, so this size is the handle's own; a field
    // added to either shows up here.
    EXPECT_EQ(type->size, 16u);
    EXPECT_EQ(type->propertyCount, 13u);

    // The expected values are written out instead of taken from the registration table, so a
    // change there has to be repeated here. In the code column 6 stands for Bool, 1 for Int32, 4
    // for UInt32 and 8 for TextPointer. Only the two getters that take a player have arity 2 and
    // count 8.
    const struct
    {
        const char* name;
        const char* description;
        uint32_t code;
        uint32_t arity;
        uint32_t count;
    } rows[] = {
        {"IsConnectedToServer", "Are we connected and communicating with the server", 6, 1, 1},
        {"IsLoggedInToServer", "Are we logged into the server", 6, 1, 1},
        {"IsInOnlineGame", "Are we in an online game", 6, 1, 1},
        {"IsGameAdmin", "Are we the online game admin", 6, 1, 1},
        {"IsHost", "Are we the online game host", 6, 1, 1},
        {"GetNumOnlineFriends", "Number of online friends", 1, 1, 1},
        {"IsPlayerInGame", "Is the given player in game?", 6, 2, 8},
        {"GetPlayerName", "Get the player name", 8, 2, 8},
        {"IsMatchmakingInProgress", "Are we currently matchmakin?", 6, 1, 1},
        {"GetSharedSeed", "Get the shared game seed", 4, 1, 1},
        {"CurrentGameId", "Get the current game id", 4, 1, 1},
        {"IsGameStarted", "Has the game been started?", 6, 1, 1},
        {"MaxPlayers", "Gets the maximum number of players?", 1, 1, 1},
    };
    for (const auto& r : rows)
    {
        const BindingPropertyRecord* p = b.Property(r.name);
        // This one is an ASSERT because the checks below read through the pointer.
        ASSERT_NE(p, nullptr) << r.name;
        EXPECT_STREQ(p->name, r.name);
        EXPECT_STREQ(p->description, r.description) << r.name;
        EXPECT_EQ(uint32_t(p->valueCode), r.code) << r.name;
        EXPECT_EQ(p->arity, r.arity) << r.name;
        EXPECT_EQ(p->count, r.count) << r.name;
        EXPECT_EQ(p->owner, type) << r.name;
        EXPECT_EQ(p->referencedType, nullptr) << r.name;
    }

    const DovBinding::BindingObjectRecord* root = b.manager->FindObject(StringCrc32("NetworkModuleState"));
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->name, "NetworkModuleState");
    EXPECT_STREQ(root->description, "The network module's current output state");
    EXPECT_EQ(root->type, type);
    // The record holds the address of the fixture's state, not a copy, so reads follow later
    // changes of the module.
    EXPECT_EQ(root->object, &b.state);
}

TEST(NetworkModuleBindings, WithoutAGameTheGettersAnswerNoGameAndZero)
{
    Bound b;
    // Seven is neither answer a flag can give, so a getter that reports success without writing is
    // caught. The loop sets it again for each name because the read before left 0.
    uint8_t flag = 7;
    for (const char* name : {"IsInOnlineGame", "IsGameStarted", "IsGameAdmin", "IsHost", "IsConnectedToServer",
                             "IsLoggedInToServer", "IsMatchmakingInProgress"})
    {
        flag = 7;
        ASSERT_TRUE(b.Read(name, flag)) << name;
        EXPECT_EQ(flag, 0) << name;
    }
    uint32_t id = 7;
    ASSERT_TRUE(b.Read("GetSharedSeed", id));
    EXPECT_EQ(id, 0u);
    ASSERT_TRUE(b.Read("CurrentGameId", id));
    EXPECT_EQ(id, 0u);
    int32_t number = 7;
    ASSERT_TRUE(b.Read("MaxPlayers", number));
    EXPECT_EQ(number, 0);
    ASSERT_TRUE(b.Read("GetNumOnlineFriends", number));
    EXPECT_EQ(number, 0);
    flag = 7;
    // For an absent player this getter still has a value, false, while the name getter below gives
    // no value at all.
    ASSERT_TRUE(b.Read("IsPlayerInGame", flag, 1));
    EXPECT_EQ(flag, 0);
    const char* name = nullptr;
    EXPECT_FALSE(b.Read("GetPlayerName", name, 1));
    // 1 is kNoGameVisibility, the answer whenever there is no current game.
    EXPECT_EQ(b.state.GetGameVisibility(), 1u);
    EXPECT_EQ(b.state.GetPlayerCount(), 0u);
    // The answer for no admin is -1 because 0 is a valid player index.
    EXPECT_EQ(b.state.GetAdminPlayerId(), -1);
    EXPECT_FALSE(b.state.AreAllPlayersConnected());
}

// Started from state 7, connected from 9, logged in only at 11 with the login's key in; the
// bound getters answer the same as the queries.
TEST(NetworkModuleBindings, TheConnectionAnswersFollowTheConnectionState)
{
    Bound b;
    // The rows sit on both sides of each threshold: 6 and 7 for started, 8 and 9 for connected.
    // State 11 comes with and without the login flag, and 8, 9 and 10 come with the flag set, to
    // show that neither the state nor the flag is enough alone.
    const struct
    {
        int32_t state;
        uint8_t loggedIn;
        bool started, connected, loggedInToServer;
    } rows[] = {
        {0, 0, false, false, false}, {6, 0, false, false, false}, {7, 0, true, false, false},
        {8, 1, true, false, false},  {9, 0, true, true, false},   {9, 1, true, true, false},
        {10, 1, true, true, false},  {11, 0, true, true, false},  {11, 1, true, true, true},
    };
    for (const auto& r : rows)
    {
        // LogIn comes first and supplies the key; the row's flag and state are written after it,
        // so they are what the queries see.
        OnlineStateSeam::LogIn(*b.module, "key-77");
        OnlineStateSeam::Login(*b.module).loggedIn = r.loggedIn;
        OnlineStateSeam::SetConnectionState(*b.module, r.state);
        EXPECT_EQ(b.state.GetConnectionState(), r.state);
        EXPECT_EQ(b.state.IsConnectionStarted(), r.started) << r.state;
        EXPECT_EQ(b.state.IsConnectedToServer(), r.connected) << r.state;
        EXPECT_EQ(b.state.IsLoggedInToServer(), r.loggedInToServer) << r.state << " " << int(r.loggedIn);
        EXPECT_EQ(b.bound.Flag("IsConnectedToServer"), r.connected ? 1 : 0) << r.state;
        EXPECT_EQ(b.bound.Flag("IsLoggedInToServer"), r.loggedInToServer ? 1 : 0) << r.state;
        // The key was supplied in every row, yet the query gives it out only when the player
        // counts as logged in.
        EXPECT_STREQ(b.state.GetSessionKey(), r.loggedInToServer ? "key-77" : "") << r.state;
    }
}

TEST(NetworkModuleBindings, InAGameTheGettersReadTheGameAndItsPlayers)
{
    Bound b;
    // Three friends on the list; without the online hub no user record says any is online.
    SeamFriendList friends(*b.module);
    ASSERT_TRUE(friends.Add(11, "Ann"));
    ASSERT_TRUE(friends.Add(12, "Bo"));
    ASSERT_TRUE(friends.Add(13, "Cy"));
    // The local player's slot first (its name fills the 20 bytes unterminated), then the game of
    // the game manager that has it: in game, the local player an admin, 6 public and 2 private
    // seats; and a search of the game manager's running.
    GamePlayer player;
    player.id = uint64_t(online_test::ScriptedOnlineGame::kLocalId);
    player.local = true;
    // Exactly 20 bytes are copied, without a terminator, which is the case the name getter's copy
    // exists for.
    std::memcpy(player.personaName, "ABCDEFGHIJKLMNOPQRST", 20);
    // Set before the player is added, so that the local player gets game player index 3. An index
    // other than 0 lets a mix-up of index, slot and element show.
    b.module->GetPlayerSlots().localPlayerIndex = [] { return 3; };
    b.module->GetPlayerSlots().AddPlayer(&player);
    online_test::ScriptedOnlineGame online(*b.module);
    online_test::OnlineGameSetup setup;
    // The top bit is set, so an id that was sign-extended on its way to 64 bits would fail the
    // comparison below.
    setup.gameId = 0xE5F60718u;
    setup.state = Fenra::GameManager::IN_GAME;
    setup.localAdmin = true;
    ASSERT_TRUE(online.Seat(setup));
    QuickJoinMessage search{};
    search.header.requestId = 0x7D000001u;
    search.capacity = 4;
    b.module->session.game.HandleRequest(&search, sizeof search);
    // Answers the search's start request with session id 5, which gives the matchmaking query a
    // session to report.
    Fenra::GameManager::StartMatchmakingResponse started(Fenra::kTemporaryMemoryGroup);
    started.setSessionId(5);
    ASSERT_TRUE(online.Service().reply(online.Service().lastJobOf(4, 13), &started));
    online.Idle();
    NetworkModuleInput input;
    // The block's lists must be constructed before the late update takes them; nothing is posted,
    // so it carries no commands.
    input.Construct();
    b.module->LateUpdate(input);

    uint8_t flag = 0;
    ASSERT_TRUE(b.Read("IsInOnlineGame", flag));
    EXPECT_EQ(flag, 1);
    ASSERT_TRUE(b.Read("IsGameStarted", flag));
    EXPECT_EQ(flag, 1);
    ASSERT_TRUE(b.Read("IsMatchmakingInProgress", flag));
    EXPECT_EQ(flag, 1);
    ASSERT_TRUE(b.Read("IsGameAdmin", flag));
    EXPECT_EQ(flag, 1);
    uint32_t seed = 0, id = 0;
    ASSERT_TRUE(b.Read("GetSharedSeed", seed));
    ASSERT_TRUE(b.Read("CurrentGameId", id));
    EXPECT_EQ(seed, 0xE5F60718u);
    // Both names are bound to the same getter.
    EXPECT_EQ(id, seed);
    EXPECT_EQ(b.state.GetCurrentGameId64(), 0xE5F60718ull);
    int32_t number = 0;
    ASSERT_TRUE(b.Read("MaxPlayers", number));
    // The 6 public and 2 private seats added together.
    EXPECT_EQ(number, 8);
    ASSERT_TRUE(b.Read("GetNumOnlineFriends", number));
    EXPECT_EQ(number, 0);
    // The friend count comes from the list itself, so it is 3 although none of them is online.
    EXPECT_EQ(b.state.GetFriendCount(), 3u);

    // Element 4 is game player index 3.
    ASSERT_TRUE(b.Read("IsPlayerInGame", flag, 4));
    EXPECT_EQ(flag, 1);
    // Element 3 is index 2, just below the local player; an offset wrong by one would find him
    // here.
    ASSERT_TRUE(b.Read("IsPlayerInGame", flag, 3));
    EXPECT_EQ(flag, 0);
    const char* name = nullptr;
    ASSERT_TRUE(b.Read("GetPlayerName", name, 4));
    // The comparison reads up to a zero byte, so it relies on the getter handing out its
    // terminated copy and not the slot's own 20 bytes.
    EXPECT_STREQ(name, "ABCDEFGHIJKLMNOPQRST");
    EXPECT_FALSE(b.Read("GetPlayerName", name, 3));

    // Only a local player: all connected. A remote player waits for its peer link.
    EXPECT_TRUE(b.state.AreAllPlayersConnected());
    GamePlayer rival;
    rival.id = 120;
    // The rival is not local and has no link yet, which alone turns the answer to false.
    b.module->GetPlayerSlots().AddPlayer(&rival);
    EXPECT_FALSE(b.state.AreAllPlayersConnected());
    SeamOpenLink link;
    ASSERT_TRUE(OnlineStateSeam::LinkPlayers(*b.module, link));
    EXPECT_TRUE(b.state.AreAllPlayersConnected());
    GameService::CurrentGame& game = OnlineStateSeam::Game(*b.module);
    // The link stays up while the game is taken away, so the false answer can only come from the
    // query's check for a game. The flag is put back because the post-game part needs a current
    // game.
    game.hasCurrentGame = 0;
    EXPECT_FALSE(b.state.AreAllPlayersConnected()) << "outside a game";
    game.hasCurrentGame = 1;
    // The slots were given the address of a local variable that is destroyed before the module, so
    // each player is removed before the test ends.
    b.module->GetPlayerSlots().RemovePlayer(&rival);

    // After the game: post-game is not started.
    online.SetState(Fenra::GameManager::POST_GAME);
    // The scripted change of state reaches the module's current game in the early update, so this
    // has to run before the reads.
    b.module->EarlyUpdate();
    ASSERT_TRUE(b.Read("IsGameStarted", flag));
    EXPECT_EQ(flag, 0);
    // Post-game still counts as having a current game; only the state differs from in-game.
    EXPECT_TRUE(b.state.IsGamePostGame());
    b.module->GetPlayerSlots().RemovePlayer(&player);
}
} // namespace network_module_bindings_test

namespace network_state_queries_test
{
// A handle the module runner has not filled answers every query with its neutral value.
TEST(NetworkModuleStateQueries, AHandleWithoutAModuleAnswersNothing)
{
    const NetworkModuleState state{nullptr};
    EXPECT_EQ(state.GetConnectionState(), 0);
    EXPECT_FALSE(state.IsConnectionStarted());
    EXPECT_FALSE(state.IsConnectedToServer());
    // This query has no null check of its own: without a module the state is 0, not 11, so the &&
    // stops before the login is touched.
    EXPECT_FALSE(state.IsLoggedInToServer());
    EXPECT_FALSE(state.IsInOnlineGame());
    EXPECT_EQ(state.GetAdminPlayerId(), -1);
    EXPECT_EQ(state.GetHostPlayerId(), -1);
    EXPECT_FALSE(state.AreAllPlayersConnected());
    EXPECT_STREQ(state.GetSessionKey(), "");
    EXPECT_EQ(state.GetLocalUserId(), 0u);
    EXPECT_FALSE(state.HasAccountId());
    EXPECT_FALSE(state.HasUserId(0));
    EXPECT_EQ(state.GetPersonaValue(0), 0u);
    EXPECT_EQ(state.GetConsoleSessionValue(0), 0u);
    EXPECT_FALSE(state.GetAccountSessionFlag(0));
    EXPECT_FALSE(state.GetLoginReplyFlag(0));
    // The pattern shows that a false answer leaves the caller's bytes as they were.
    uint8_t flags[3] = {0xEE, 0xEE, 0xEE};
    EXPECT_FALSE(state.GetAccountFlags(0, flags));
    EXPECT_EQ(std::vector<uint8_t>(flags, flags + 3), (std::vector<uint8_t>{0xEE, 0xEE, 0xEE}));
    LoginParameters block;
    std::memset(&block, 0xAB, sizeof block);
    EXPECT_FALSE(state.GetLoginParameters(0, block));
    // The cast matters where char is signed: the byte 0xAB would read as -85 and never equal 171.
    EXPECT_EQ(static_cast<uint8_t>(block.AuthToken[0]), 0xAB);
    EXPECT_FALSE(state.GetGameFrameFlag1());
    EXPECT_FALSE(state.GetGameFrameFlag2());
    EXPECT_FALSE(state.GetGameFrameFlag3());
}

// Each of the game service's one-frame flags reaches its own query, and the late update clears
// them all.
TEST(NetworkModuleStateQueries, EachFrameFlagIsItsOwnAndTheLateUpdateClearsThem)
{
    auto module = MakeNetworkModuleWithChannels();
    const NetworkModuleState state{module.get()};
    NetworkModuleInput input;
    input.Construct();
    // One flag is set per turn, so for set 1 only the second query may answer true. A flag left
    // over from the turn before would break the next turn's expectations, so the clearing is
    // checked twice.
    for (uint32_t set = 0; set < 3; ++set)
    {
        module->session.game.frameFlags[set] = 1;
        const bool expected[3] = {set == 0, set == 1, set == 2};
        EXPECT_EQ(state.GetGameFrameFlag1(), expected[0]) << set;
        EXPECT_EQ(state.GetGameFrameFlag2(), expected[1]) << set;
        EXPECT_EQ(state.GetGameFrameFlag3(), expected[2]) << set;
        module->LateUpdate(input);
        EXPECT_FALSE(state.GetGameFrameFlag1() || state.GetGameFrameFlag2() || state.GetGameFrameFlag3()) << set;
    }
}
} // namespace network_state_queries_test
