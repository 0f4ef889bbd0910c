/*
 * Runs the online states against a fake network and a fake game, and checks the bytes they send,
 * the messages they push and the exits they take. A typical test starts a state, updates once so
 * that it sends, completes the request with a chosen error and counts the updates until the exit.
 * Whether the network reports an online game is set separately, because a successful create or
 * join has to hold until then. The byte offsets in the tests follow the layout of the request
 * structures, so a changed field moves them.
 */
#include "flow/behaviours/online_behaviours.h"

#include <cstring>

#include "flow/behaviours/flow_behaviour_fixture.h"
#include "netsdk/game/game_link_pair_test_support.h"
#include "network/online_game_requests.h"
#include "player/peripherals/peripherals_module.h"
#include "player/player_module.h"
#include "network/online_state_seam.h"

namespace
{
using hsm_test::ParameterSpec;

// Reads past the end give 0, so an expected 0 proves something only together with a check of the
// request's size. The copy avoids an unaligned read.
uint32_t WordAt(const FakeNetwork::Request& r, size_t offset)
{
    uint32_t v = 0;
    if (offset + 4 <= r.bytes.size())
        std::memcpy(&v, r.bytes.data() + offset, 4);
    return v;
}

// One entry of the named-value list at that offset: {type, name, first word}.
struct Attribute
{
    uint32_t type;
    std::string name;
    uint32_t value;
};
// An entry is 52 bytes: the value at 0, the type at 32 and the name at 36. Entry 1 of a list at 12
// thus starts at 64, with its type at 96 and its name at 100. The name is read without a bounds
// check, so the list must lie inside the request.
Attribute AttributeAt(const FakeNetwork::Request& r, size_t list, uint32_t index)
{
    const size_t entry = list + index * 52;
    Attribute a{WordAt(r, entry + 32), std::string(reinterpret_cast<const char*>(r.bytes.data() + entry + 36)),
                WordAt(r, entry)};
    return a;
}

// Sets up a selected playlist 31 with room for 6 players and car tier 2. These values hold until a
// test calls NewGame, after which it has to add what it needs itself.
class OnlineBehaviourTest : public FlowBehaviourTest
{
protected:
    void SetUp() override
    {
        FlowBehaviourTest::SetUp();
        // A fixed first id lets a test name the request as 500 without looking it up.
        NetworkRequest::SetNextId(500);
        game->playlists.push_back({31, 6, {1, 2, 3}});
        game->selectedPlaylist = 31;
        game->selectedCarTier = 2;
    }
    // The id of the one request in the pool, checking its kind and size.
    uint32_t OnlyRequest(uint32_t kind, size_t size)
    {
        const auto requests = Net().Requests();
        EXPECT_EQ(requests.size(), 1u);
        // The pool is indexed below, so a wrong count returns early. An ASSERT cannot be used in a
        // function that returns a value.
        if (requests.size() != 1)
            return 0;
        EXPECT_EQ(requests[0].kind, kind);
        EXPECT_EQ(WordAt(requests[0], 0), kind);
        EXPECT_EQ(WordAt(requests[0], 4), 0u);
        EXPECT_EQ(requests[0].bytes.size(), size);
        return requests[0].id;
    }
    std::vector<std::string> Pushes() const { return game->CallsStartingWith("pushOnlineMessage"); }
};
} // namespace

// The two near misses, a trailing space and a trailing X, would pass if only the beginning of the
// text were compared. Lower case is no match either.
TEST(OnlineFlowTables, VisibilityIsComparedByteForByte)
{
    struct Case
    {
        const char* text;
        uint32_t code;
    };
    const Case cases[] = {{"INVITE_ONLY", 2}, {"FRIENDS_ONLY", 3}, {"PUBLIC", 4},  {"public", 2},
                          {"PUBLIC ", 2},     {"PUBLICX", 2},      {"", 2},        {nullptr, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(OnlineFlow::VisibilityCode(c.text), c.code) << (c.text != nullptr ? c.text : "null");
}

TEST(OnlineFlowTables, JoinFailuresHaveOneMessageEach)
{
    const uint32_t expected[] = {349525, 349523, 264326, 251308, 251311, 623642, 646614};
    for (uint32_t error = 43; error <= 49; ++error)
        EXPECT_EQ(OnlineFlow::JoinFailureMessage(error), expected[error - 43]) << error;
    // 42 and 50 lie just outside the range, and the highest value shows that a large code does not
    // reach the table.
    for (uint32_t error : {0u, 1u, 7u, 42u, 50u, 0xFFFFFFFFu})
        EXPECT_EQ(OnlineFlow::JoinFailureMessage(error), 0u) << error;
}

// Follows a creation from the sent bytes to the exit. Three words come first (kind, a zero, id),
// so the game attributes start at 12. A list is 520 bytes of entries, room for ten, and a count
// word; the player attributes therefore start at 12 + 524 = 536 and the words after them at 1060:
// visibility, reserved, capacity, 1072 bytes in all.
TEST_F(OnlineBehaviourTest, CreateSendsTheGameAttributesVisibilityAndCapacity)
{
    Start("HSB_NET_CRE", {{"Visibility", {"FRIENDS_ONLY"}}, {"Message", {"0"}}}, {"SUCCESS", "FAILED"});
    machine.Update();
    const uint32_t id = OnlyRequest(21, 1072);
    EXPECT_EQ(id, 500u);
    const FakeNetwork::Request r = Net().Requests()[0];
    EXPECT_EQ(WordAt(r, 8), 500u);
    EXPECT_EQ(State<HSMBehaviourCreateGame>()->request.requestId, 500u);
    EXPECT_EQ(WordAt(r, 12 + 520), 2u) << "two game attributes";
    const Attribute playlist = AttributeAt(r, 12, 0);
    // The playlist is sent as an id, type 3, and the car tier below as a plain value, type 0.
    EXPECT_EQ(playlist.type, 3u);
    EXPECT_EQ(playlist.name, "playlist");
    EXPECT_EQ(playlist.value, 31u);
    const Attribute tier = AttributeAt(r, 12, 1);
    EXPECT_EQ(tier.type, 0u);
    EXPECT_EQ(tier.name, "cartier");
    EXPECT_EQ(tier.value, 2u);
    EXPECT_EQ(WordAt(r, 536 + 520), 0u) << "no player attributes";
    EXPECT_EQ(WordAt(r, 1060), 3u);
    EXPECT_EQ(WordAt(r, 1064), 0u);
    EXPECT_EQ(WordAt(r, 1068), 6u);
    EXPECT_EQ(game->lobbyVisibility, 3u);
    // "Message" "0" pushes message 0, with the online sender.
    EXPECT_EQ(Pushes(), std::vector<std::string>{"pushOnlineMessage(0,ONLINE)"});

    // Success: the state holds until the network reports the game.
    EXPECT_EQ(UpdatesToExit(3), 0u);
    Net().Complete(id, 0);
    // The answer is in and the exit chosen, but the state may not go while the network reports no
    // game. Zero from UpdatesToExit means no exit within the given updates.
    EXPECT_EQ(UpdatesToExit(3), 0u);
    EXPECT_EQ(State<HSMBehaviourCreateGame>()->created, 1);
    EXPECT_EQ(State()->exitId, hsm_test::Id("SUCCESS"));
    Net().SetOnline(true, true, true);
    EXPECT_EQ(UpdatesToExit(1), 1u);
    EXPECT_EQ(RootExit(), Out("SUCCESS"));
    EXPECT_TRUE(game->Called("clearOnlineQueue()")) << "the finish clears the online queue";
}

TEST_F(OnlineBehaviourTest, CreateFailuresClearTheQueueAndPushTheirMessage)
{
    struct Case
    {
        uint32_t error;
        uint32_t message;
    };
    // Error 4 is in the list because quick join treats it as a cancel, while here it gets the
    // general failure message.
    const Case cases[] = {{48, 623644}, {12, 264328}, {4, 264328}, {7, 264328}};
    for (const Case& c : cases)
    {
        NewGame();
        game->playlists.push_back({31, 6, {1}});
        Start("HSB_NET_CRE", {{"Visibility", {"PUBLIC"}}}, {"SUCCESS", "FAILED"});
        machine.Update();
        const auto requests = game->network.Requests();
        ASSERT_EQ(requests.size(), 1u);
        game->network.Complete(requests[0].id, c.error);
        EXPECT_EQ(UpdatesToExit(2), 1u) << c.error;
        EXPECT_EQ(RootExit(), Out("FAILED")) << c.error;
        const auto calls = game->calls;
        // Finds the first clear, since finishing the state clears the queue a second time. With no
        // clear at all the search gives the end and the comparison fails too.
        const auto clear = std::find(calls.begin(), calls.end(), "clearOnlineQueue()");
        const auto push = std::find(calls.begin(), calls.end(), "pushOnlineMessage(" + std::to_string(c.message) + ",ONLINE)");
        ASSERT_NE(push, calls.end()) << c.error;
        EXPECT_LT(clear - calls.begin(), push - calls.begin()) << "the queue is cleared first";
        // The lobby was told "PUBLIC" on entry and keeps it although the creation failed.
        EXPECT_EQ(game->lobbyVisibility, 4u);
    }
}

// With no free slot the request fails as it is sent, so the first poll already finds an error and
// one update is enough to leave.
TEST_F(OnlineBehaviourTest, CreateWithAFullPoolFailsInItsFirstUpdate)
{
    Net().FillPool();
    Start("HSB_NET_CRE", {{"Visibility", {"BOGUS"}}}, {"SUCCESS", "FAILED"});
    EXPECT_EQ(UpdatesToExit(1), 1u);
    EXPECT_EQ(RootExit(), Out("FAILED"));
    EXPECT_TRUE(game->Called("pushOnlineMessage(264328,ONLINE)"));
    EXPECT_EQ(game->lobbyVisibility, 2u) << "an unknown visibility is invite only";
}

// Error 45 has a text in the table of join failures, but quick join pushes nothing for it; only
// the missing privilege adds a second message.
TEST_F(OnlineBehaviourTest, QuickJoinExitsByError)
{
    struct Case
    {
        uint32_t error;
        const char* exit;
        uint32_t pushed; // 0: nothing after the search message
        bool clears;
    };
    const Case cases[] = {{0, "SUCCESS", 0, false}, {4, "CANCELLED", 0, true}, {48, "NO_PRIV", 623642, true},
                          {7, "FAILED", 0, true},   {45, "FAILED", 0, true}};
    for (const Case& c : cases)
    {
        NewGame();
        // After NewGame the selected playlist is 0, so the playlist added here needs that id for
        // its capacity of 4 to be found.
        game->playlists.push_back({0, 4, {1}});
        game->localCop = true;
        Start("HSB_NET_QJO", {}, {"SUCCESS", "FAILED", "CANCELLED", "NO_PRIV"});
        machine.Update();
        const auto requests = game->network.Requests();
        ASSERT_EQ(requests.size(), 1u);
        const FakeNetwork::Request& r = requests[0];
        EXPECT_EQ(r.kind, 22u);
        EXPECT_EQ(r.bytes.size(), 1068u);
        EXPECT_EQ(WordAt(r, 536 + 520), 1u);
        const Attribute cop = AttributeAt(r, 536, 0);
        EXPECT_EQ(cop.type, 4u);
        EXPECT_EQ(cop.name, "cop");
        // A bool takes the first byte of the entry's value, and entry 0 of the player attributes
        // starts at 536.
        EXPECT_EQ(r.bytes[536], 1);
        // A quick join has no visibility word, so the reserved word moves up to 1060 and the
        // capacity to 1064, four bytes earlier than in a creation.
        EXPECT_EQ(WordAt(r, 1060), 0u);
        EXPECT_EQ(WordAt(r, 1064), 4u);
        game->network.Complete(r.id, c.error);
        // Reported online just for the success case, which would otherwise be held; the failures
        // must leave without a game.
        game->network.SetOnline(c.error == 0);
        EXPECT_EQ(UpdatesToExit(2), 1u) << c.error;
        EXPECT_EQ(RootExit(), Out(c.exit)) << c.error;
        std::vector<std::string> pushes{"pushOnlineMessage(349529,ONLINE)"};
        if (c.pushed != 0)
            pushes.push_back("pushOnlineMessage(" + std::to_string(c.pushed) + ",ONLINE)");
        EXPECT_EQ(game->CallsStartingWith("pushOnlineMessage"), pushes) << c.error;
        // The exit's clear comes before the finish's.
        EXPECT_EQ(game->Count("clearOnlineQueue()"), c.clears ? 2u : 1u) << c.error;
    }
}

TEST_F(OnlineBehaviourTest, QuickJoinCancelsOnControllerState2AndEndsThroughTheResult)
{
    Start("HSB_NET_QJO", {}, {"SUCCESS", "FAILED", "CANCELLED", "NO_PRIV"});
    machine.Update();
    EXPECT_EQ(Net().input.cancelCount, 0u);
    // The value 2 is kCancelControllerState. The update before it shows that an open search is not
    // cancelled without it.
    game->peripherals->controllerState.playerIndex = 2;
    machine.Update();
    ASSERT_EQ(Net().input.cancelCount, 1u);
    EXPECT_EQ(Net().input.cancelIds[0], 500u);
    EXPECT_FALSE(Finished()) << "a cancel waits for the network's answer";
    Net().Complete(500, 4);
    EXPECT_EQ(UpdatesToExit(2), 1u);
    EXPECT_EQ(RootExit(), Out("CANCELLED"));
}

TEST_F(OnlineBehaviourTest, QuickJoinAsAdminMakesTheLobbyPublicOnceOnline)
{
    // Starts from invite only, so the change to public (4) shows, and it must come with the
    // reported game, not with the answer to the request.
    game->lobbyVisibility = 2;
    Start("HSB_NET_QJO", {}, {"SUCCESS", "FAILED", "CANCELLED", "NO_PRIV"});
    machine.Update();
    Net().Complete(500, 0);
    EXPECT_EQ(UpdatesToExit(3), 0u) << "joined: held until the game is reported";
    EXPECT_EQ(game->lobbyVisibility, 2u);
    Net().SetOnline(true, false, true);
    EXPECT_EQ(UpdatesToExit(1), 1u);
    EXPECT_EQ(game->lobbyVisibility, 4u);

    // Not the admin: the visibility stays.
    NewGame();
    game->lobbyVisibility = 3;
    Start("HSB_NET_QJO", {}, {"SUCCESS", "FAILED", "CANCELLED", "NO_PRIV"});
    machine.Update();
    game->network.Complete(game->network.Requests()[0].id, 0);
    // Online but not as the admin, so the state finishes without touching the lobby.
    game->network.SetOnline(true);
    EXPECT_EQ(UpdatesToExit(2), 1u);
    EXPECT_EQ(game->lobbyVisibility, 3u);
}

// The first part has no connection and fails without sending, though the joining message is
// already out. The second part is connected with the service flag still 0, which has to be waited
// for instead.
TEST_F(OnlineBehaviourTest, JoinFailsAtOnceWhenNotConnectedAndWaitsForTheService)
{
    Start("HSB_NET_JOI", {}, {"SUCCESS", "FAILED"});
    EXPECT_EQ(UpdatesToExit(1), 1u);
    EXPECT_EQ(RootExit(), Out("FAILED"));
    EXPECT_TRUE(Net().Requests().empty());
    EXPECT_EQ(game->CallsStartingWith("pushOnlineMessage"), std::vector<std::string>{"pushOnlineMessage(349544,ONLINE)"});

    NewGame();
    OnlineStateSeam::SetConnectionState(game->network.module, ConnectionService::kConnectedState);
    game->pendingJoinUserId = 0x0102030405060708ull;
    Start("HSB_NET_JOI", {}, {"SUCCESS", "FAILED"});
    EXPECT_EQ(UpdatesToExit(3), 0u);
    EXPECT_TRUE(game->network.Requests().empty()) << "no join while the service is not ready";
    OnlineStateSeam::Game(game->network.module).gameServiceReady = 1;
    machine.Update();
    const auto requests = game->network.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, 47u);
    EXPECT_EQ(requests[0].bytes.size(), 32u);
    // The 64-bit id lies at 16 with its low word first, so 0x0102030405060708 reads as 0x05060708
    // and then 0x01020304.
    EXPECT_EQ(WordAt(requests[0], 16), 0x05060708u);
    EXPECT_EQ(WordAt(requests[0], 20), 0x01020304u);
    // 0 marks the id as a user's; the invite test below expects 1 for a game's.
    EXPECT_EQ(requests[0].bytes[24], 0);
    EXPECT_EQ(WordAt(requests[0], 28), 0u);
}

TEST_F(OnlineBehaviourTest, JoinByInviteUsesTheInvitesGameAndHoldsWhileTheInviteIsReported)
{
    OnlineStateSeam::SetConnectionState(Net().module, ConnectionService::kConnectedState);
    OnlineStateSeam::Game(Net().module).gameServiceReady = 1;
    game->acceptedInvite = true;
    game->acceptedInviteGameId = 0xCAFE00000000BEEFull;
    // Both sources are filled, so the sent id shows which one wins; 77 must not appear.
    game->pendingJoinUserId = 77;
    Start("HSB_NET_JOI", {}, {"SUCCESS", "FAILED"});
    machine.Update();
    const auto requests = Net().Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(WordAt(requests[0], 16), 0x0000BEEFu);
    EXPECT_EQ(WordAt(requests[0], 20), 0xCAFE0000u);
    EXPECT_EQ(requests[0].bytes[24], 1);
    // Error 44 is the second entry of the message table, 349523.
    Net().Complete(requests[0].id, 44);
    EXPECT_EQ(UpdatesToExit(3), 0u) << "the failed join still waits for the invite to go";
    EXPECT_EQ(State()->exitId, hsm_test::Id("FAILED"));
    EXPECT_TRUE(game->Called("pushOnlineMessage(349523,ONLINE)"));
    EXPECT_TRUE(game->Called("clearOnlineSelection()")) << "leaving starts: the selection is cleared";
    EXPECT_EQ(game->PostedIds(InboxSlot::Player), std::vector<uint32_t>{6});
    // The posted command has no effect on the fake, so the test withdraws the invite itself. The
    // exit chosen earlier is then taken unchanged.
    game->acceptedInvite = false;
    EXPECT_EQ(UpdatesToExit(1), 1u);
    EXPECT_EQ(RootExit(), Out("FAILED"));
}

// Runs one code beyond each end of the table. Errors 42 and 50 still exit as failed, but keep the
// joining message and do not clear the queue.
TEST_F(OnlineBehaviourTest, JoinErrorsPushTheirMessages)
{
    const uint32_t messages[] = {349525, 349523, 264326, 251308, 251311, 623642, 646614};
    for (uint32_t error = 42; error <= 50; ++error)
    {
        NewGame();
        OnlineStateSeam::SetConnectionState(game->network.module, ConnectionService::kConnectedState);
        OnlineStateSeam::Game(game->network.module).gameServiceReady = 1;
        Start("HSB_NET_JOI", {}, {"SUCCESS", "FAILED"});
        machine.Update();
        game->network.Complete(game->network.Requests().at(0).id, error);
        EXPECT_EQ(UpdatesToExit(2), 1u) << error;
        EXPECT_EQ(RootExit(), Out("FAILED")) << error;
        std::vector<std::string> pushes{"pushOnlineMessage(349544,ONLINE)"};
        if (error >= 43 && error <= 49)
            pushes.push_back("pushOnlineMessage(" + std::to_string(messages[error - 43]) + ",ONLINE)");
        EXPECT_EQ(game->CallsStartingWith("pushOnlineMessage"), pushes) << error;
        // One clear at most: it comes from replacing the message, as finishing a join clears
        // nothing.
        EXPECT_EQ(game->Count("clearOnlineQueue()"), error >= 43 && error <= 49 ? 1u : 0u) << error;
    }
}

// With no invite reported, the hold after a successful join depends on the online game alone.
TEST_F(OnlineBehaviourTest, JoinSuccessHoldsUntilTheGameIsReported)
{
    OnlineStateSeam::SetConnectionState(Net().module, ConnectionService::kConnectedState);
    OnlineStateSeam::Game(Net().module).gameServiceReady = 1;
    Start("HSB_NET_JOI", {}, {"SUCCESS", "FAILED"});
    machine.Update();
    Net().Complete(Net().Requests()[0].id, 0);
    EXPECT_EQ(UpdatesToExit(3), 0u);
    Net().SetOnline(true);
    EXPECT_EQ(UpdatesToExit(1), 1u);
    EXPECT_EQ(RootExit(), Out("SUCCESS"));
}

TEST_F(OnlineBehaviourTest, LeaveSendsOnlyInAnOnlineGame)
{
    Start("HSB_NET_LEA", {}, {"SUCCESS", "FAILED"});
    EXPECT_EQ(UpdatesToExit(1), 1u);
    EXPECT_EQ(RootExit(), Out("SUCCESS"));
    EXPECT_TRUE(Net().Requests().empty());

    struct Case
    {
        uint32_t error;
        const char* exit;
    };
    // The 25 is an error code here; the request kind checked below has the same number by chance.
    for (const Case c : {Case{0, "SUCCESS"}, Case{25, "FAILED"}})
    {
        NewGame();
        game->network.SetOnline(true);
        Start("HSB_NET_LEA", {}, {"SUCCESS", "FAILED"});
        machine.Update();
        EXPECT_FALSE(Finished());
        const uint32_t id = game->network.Requests().at(0).id;
        EXPECT_EQ(game->network.Requests()[0].kind, 25u);
        // Just the three leading words, 12 bytes: a leave request has nothing to add to its kind
        // and id. The network still counts as online afterwards, which shows that the exit follows
        // the answer and does not wait for the game to go.
        EXPECT_EQ(game->network.Requests()[0].bytes.size(), 12u);
        game->network.Complete(id, c.error);
        EXPECT_EQ(UpdatesToExit(2), 1u);
        EXPECT_EQ(RootExit(), Out(c.exit));
    }
}

// Removes the obstacles to a start one at a time: first the player without a link, then the flag
// of the current game. An update with no request follows as long as one of them remains.
TEST_F(OnlineBehaviourTest, LaunchSendsOneStartAsTheAdminAndExitsOnceInProgress)
{
    Net().SetOnline(true, true, true);
    // A rival whose peer link is not up yet.
    GamePlayer rival;
    rival.id = 4242;
    Net().module.GetPlayerSlots().AddPlayer(&rival);
    Start("LAUNCH", {}, {"EXIT", "DISCONNECT"});
    machine.Update();
    EXPECT_EQ(game->lobbyPhaseString, 251294u);
    EXPECT_TRUE(game->lobbyLocked);
    EXPECT_TRUE(Net().Requests().empty()) << "waits for every player";
    machine.Update();
    EXPECT_TRUE(Net().Requests().empty()) << "still waits";
    // Declared before the link pair so that it outlives it: locals are destroyed in reverse order.
    SocketLayerScope sockets;
    GameLinkPair link;
    ASSERT_TRUE(link.Open());
    OnlineStateSeam::LinkPlayers(Net().module, link.first);
    OnlineStateSeam::Game(Net().module).currentGameFlag = 1;
    machine.Update();
    EXPECT_TRUE(Net().Requests().empty()) << "the game's flag holds the start";
    OnlineStateSeam::Game(Net().module).currentGameFlag = 0;
    // The first of these updates sends the start and the second must not send another.
    machine.Update();
    machine.Update();
    ASSERT_EQ(Net().Requests().size(), 1u);
    EXPECT_EQ(Net().Requests()[0].kind, 26u);
    Net().Complete(Net().Requests()[0].id, 0);
    // Once the answer is taken the handle is idle again and the other conditions still hold, so
    // these updates check that `sent` alone prevents a second start.
    for (int i = 0; i < 3; ++i)
        machine.Update();
    EXPECT_EQ(Net().Requests().size(), 1u) << "at most one start";
    // The accepted start was not enough to leave; the game state reported by the network is.
    OnlineStateSeam::Game(Net().module).currentGameState = NetworkModule::kInGameState;
    EXPECT_EQ(UpdatesToExit(2), 1u);
    EXPECT_EQ(RootExit(), Out("EXIT"));
    EXPECT_EQ(game->launchCounter, 1u);
    // The slots were given the address of a local, so they are emptied before it goes out of
    // scope.
    Net().module.GetPlayerSlots().Clear();
}

TEST_F(OnlineBehaviourTest, LaunchDisconnectsOnAFailedStartOrNoGame)
{
    Start("LAUNCH", {}, {"EXIT", "DISCONNECT"});
    EXPECT_EQ(UpdatesToExit(1), 1u);
    EXPECT_EQ(RootExit(), Out("DISCONNECT"));
    // The launch is counted for the admin of a game, and here there is no game.
    EXPECT_EQ(game->launchCounter, 0u);

    NewGame();
    game->network.SetOnline(true, true, true);
    Start("LAUNCH", {}, {"EXIT", "DISCONNECT"});
    // No other player is in the slots, so nobody has to be waited for and the first update sends
    // the start.
    machine.Update();
    game->network.Complete(game->network.Requests().at(0).id, 3);
    EXPECT_EQ(UpdatesToExit(2), 1u);
    EXPECT_EQ(RootExit(), Out("DISCONNECT"));

    // A client never sends the start.
    NewGame();
    game->network.SetOnline(true);
    Start("LAUNCH", {}, {"EXIT", "DISCONNECT"});
    // A client stays in the state without sending; it leaves when the game is in progress or gone.
    EXPECT_EQ(UpdatesToExit(4), 0u);
    EXPECT_TRUE(game->network.Requests().empty());
}

TEST_F(OnlineBehaviourTest, DisconnectSendsAndFinishesWhenAnswered)
{
    Start("DISCONNECTFR", {}, {});
    // Three updates with a single request show that waiting does not send again.
    for (int i = 0; i < 3; ++i)
        machine.Update();
    ASSERT_EQ(Net().Requests().size(), 1u);
    EXPECT_EQ(Net().Requests()[0].kind, 46u);
    // The state chose to leave in its first update and is held there by the open request. It has
    // no named exits, so the test looks for the missing child instead of an exit.
    EXPECT_EQ(State()->runState, uint32_t(kHSMLeaving));
    Net().Complete(Net().Requests()[0].id, 0);
    machine.Update();
    EXPECT_EQ(machine.GetRoot()->firstChild, nullptr) << "the state is gone once answered";
}
