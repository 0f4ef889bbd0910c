/*
 * Tests the game-manager API against a scripted service and a recording mesh adapter, with no
 * server involved. A test makes a call, inspects the request it queued, feeds back a reply, a
 * notification or a mesh event by hand, and checks the callbacks heard, the adapter's calls and
 * any further requests. Requests are addressed by their position in the order sent, so an extra or
 * missing request shifts the later indices. Replies and local refusals are delivered by idling the
 * service, while several mesh events and notifications take effect inside the call that raises
 * them.
 */
#include "online/gamemanager/api/game_manager_api.h"

#include <string>
#include <vector>

#include "online/client/core/user_state.h"
#include "online/gamemanager/api/game_parameters.h"
#include "online/components/playgroups/playgroup_api.h"
#include "online/gamemanager/api/game_test_support.h"
#include "online/gamemanager/messages/game_control_messages.h"

#include <gtest/gtest.h>

namespace
{
using namespace Fenra;
using namespace Fenra::Testing;


// The login is made by the scene. The test then holds one game and one pending join, so that the
// logout has something of each kind to clear.
TEST(GameManagerApiTest, TheLoginInstallsAndStartsAndTheLogoutCancelsTearsDownAndClears)
{
    ApiScene s;
    // The scene's login has already started the adapter, once and with nothing else asked of it.
    EXPECT_EQ(s.scene.adapter.calls, (std::vector<std::string>{"initialize"}));
    // Installed: a game reached from the queue is set up from its notification.
    s.setUp(0x5150, Msg::kDatalessSetupContextMember, Msg::INDIRECT_JOIN_GAME_FROM_QUEUE_SETUP_CONTEXT, false,
            Msg::ACTIVE_CONNECTING);
    GMAPI::Game* game = s.api().getGame(0x5150);
    ASSERT_NE(game, nullptr);
    // The adapter is given the game id in decimal: 0x5150 is 20816.
    EXPECT_EQ(s.scene.adapter.calls.back(), "mesh 20816 2 1");
    // A join waits for its game.
    const uint32_t joinId = s.api().joinGameById(0x6000, Msg::JOIN_BY_BROWSING, s.callbacks.join());
    // The set-up above sent nothing, so the join is request 0.
    ASSERT_EQ(s.sent(), 1u);
    EXPECT_EQ(s.request(0).commandId, 9);

    // A state change of another user changes nothing.
    s.api().onUserStateChanged(nullptr, 1, 11, 0, 0);
    EXPECT_NE(s.api().getGame(0x5150), nullptr);

    s.scene.adapter.calls.clear();
    // Leaving the logged-in state is what sets off the whole clearing, and the checks follow
    // without an idle: the pending join must have been called back by the time this returns.
    s.scene.hub->getLoginManager(0)->changeState(0, 0, 0);
    ASSERT_EQ(s.callbacks.heard.size(), 1u);
    EXPECT_EQ(s.callbacks.heard[0].error, 0x80050000u);
    EXPECT_EQ(s.callbacks.heard[0].jobId, joinId);
    EXPECT_EQ(s.callbacks.heard[0].game, nullptr);
    // One call shuts the whole adapter down; the game's mesh is not torn down on its own first.
    EXPECT_EQ(s.scene.adapter.calls, (std::vector<std::string>{"destroy 0"}));
    EXPECT_EQ(s.callbacks.destructing, (std::vector<uint32_t>{0x5150}));
    EXPECT_EQ(s.api().getGame(0x5150), nullptr);
    // Nothing is sent by the tear-down beyond the join already sent and the set-up job's leave.
    for (size_t i = 1; i < s.sent(); ++i)
        EXPECT_EQ(s.request(i).commandId, 11) << "only the game being set up is left";
    // Cleared: a notification now builds nothing.
    s.setUp(0x5151, Msg::kDatalessSetupContextMember, Msg::INDIRECT_JOIN_GAME_FROM_QUEUE_SETUP_CONTEXT, false);
    EXPECT_EQ(s.api().getGame(0x5151), nullptr);
    EXPECT_EQ(s.api().getGameCount(), 0u);
}

// Another layer on the same hub sees the game before its mesh is started. The test guards against
// the mesh being started twice, or being left pending for good.
TEST(GameManagerApiTest, WithTheGroupsLayerPresentTheGameGoesToItFirstAndItsMeshStartsOnce)
{
    ApiScene s;
    Playgroups::PlaygroupAPI::createAPI(s.scene.hub, Playgroups::PlaygroupAPIParameters{}, nullptr);
    ASSERT_NE(Playgroups::PlaygroupAPI::getAPI(s.scene.hub), nullptr);
    s.scene.adapter.calls.clear();
    s.setUp(0x5150, Msg::kDatalessSetupContextMember, Msg::INDIRECT_JOIN_GAME_FROM_QUEUE_SETUP_CONTEXT, false,
            Msg::ACTIVE_CONNECTING);
    GMAPI::Game* game = s.api().getGame(0x5150);
    ASSERT_NE(game, nullptr);
    // The layer holds no group: it hands the id straight back, and the mesh starts from there.
    EXPECT_EQ(s.scene.adapter.calls, (std::vector<std::string>{"mesh 20816 2 1"}));
    EXPECT_FALSE(game->isMeshInitPending());
}

// With no game and no job held, the logout must not invent callbacks or requests.
TEST(GameManagerApiTest, ALogoutWithNothingHeldDispatchesNothing)
{
    ApiScene s;
    s.scene.hub->getLoginManager(0)->changeState(3, 0, 0);
    EXPECT_TRUE(s.callbacks.destructing.empty());
    EXPECT_TRUE(s.callbacks.heard.empty());
    EXPECT_EQ(s.sent(), 0u);
}

// One row of the create checks. A refused row must send nothing, and a row with error 0 must reach
// the service.
struct CreateCase
{
    const char* what;
    GameNetworkTopology topology;
    std::vector<uint16_t> teams;
    // 0xFFFF stands for no team chosen, and likewise in teamIndex.
    uint16_t teamId;
    uint16_t teamIndex;
    bool group;
    uint32_t error; // 0: sent
};

// Rows with teams {3, 5} fail for team id 7, which is not in the list, and for index 2, since the
// valid indices are 0 and 1. The same kind of mismatch passes for the dedicated and failover
// topologies, where the team is not checked.
TEST(GameManagerApiTest, CreateChecksItsTeamAndGroupBeforeSending)
{
    const CreateCase cases[] = {
        {"team id absent", CLIENT_SERVER_PEER_HOSTED, {3, 5}, 7, 0xFFFF, false, 0xFD0004u},
        {"no teams, no team", PEER_TO_PEER_FULL_MESH, {}, 0xFFFF, 0xFFFF, false, 0},
        {"index beyond the teams", PEER_TO_PEER_FULL_MESH, {3, 5}, 0xFFFF, 2, false, 0xFD0004u},
        {"team id found", CLIENT_SERVER_PEER_HOSTED, {3, 7}, 7, 0xFFFF, false, 0},
        {"dedicated skips the team check", CLIENT_SERVER_DEDICATED, {3, 5}, 7, 0xFFFF, false, 0},
        {"failover skips the team check", PEER_TO_PEER_MAVRENCAST_FAILOVER, {3}, 0xFFFF, 9, false, 0},
        {"group in a dedicated game", CLIENT_SERVER_DEDICATED, {}, 0xFFFF, 0xFFFF, true, 0x1F70004u},
        {"group in a peer game", PEER_TO_PEER_FULL_MESH, {}, 0xFFFF, 0xFFFF, true, 0},
    };
    for (const CreateCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new scene for each row, so the request and callback counts start from zero.
        ApiScene s;
        GMAPI::CreateGameParams params(kTemporaryMemoryGroup);
        params.mNetworkTopology = c.topology;
        for (uint16_t team : c.teams)
        {
            Msg::TeamCapacity* entry = params.mTeamCapacities.pullBack();
            entry->setTeamId(team);
            entry->setTeamCapacity(4);
        }
        params.mTeamId = c.teamId;
        params.mTeamIndex = c.teamIndex;
        TestGroup group;
        const uint32_t jobId = s.api().createGame(params, s.callbacks.create(), c.group ? &group : nullptr);
        // A refused call gets a job id too, and its callback has to carry that id.
        EXPECT_NE(jobId, 0u);
        EXPECT_TRUE(s.callbacks.heard.empty()) << "never inside the call";
        // A refusal is queued rather than delivered in the call, so the title does not hear its
        // callback before it has the job id in hand. This idle delivers it.
        s.service().idle();
        if (c.error != 0)
        {
            EXPECT_EQ(s.sent(), 0u);
            ASSERT_EQ(s.callbacks.heard.size(), 1u);
            EXPECT_EQ(s.callbacks.heard[0].error, c.error);
            EXPECT_EQ(s.callbacks.heard[0].jobId, jobId);
            EXPECT_EQ(s.callbacks.heard[0].game, nullptr);
            continue;
        }
        EXPECT_TRUE(s.callbacks.heard.empty());
        ASSERT_EQ(s.sent(), 1u);
        EXPECT_EQ(s.request(0).commandId, 1);
        EXPECT_EQ(s.request(0).timeoutMs, 10000u);
        Msg::CreateGameRequest sent(kTemporaryMemoryGroup);
        ASSERT_TRUE(s.service().decodeRequest(0, sent));
        EXPECT_STREQ(sent.getGameProtocolVersionString().c_str(), "dov-1");
        // An address that is not set must be left out of the list, not sent as an empty entry.
        ASSERT_EQ(sent.getHostNetworkAddressList().vectorSize(), 1u) << "the secondary address is unset";
        EXPECT_EQ(sent.getHostNetworkAddressList().at(0)->getIpAddress()->getIp(), 0x7F000001u);
        EXPECT_EQ(sent.getHostNetworkAddressList().at(0)->getIpAddress()->getPort(), 3659u);
        // Without a group the request carries an empty id, so the field is checked in both cases.
        EXPECT_EQ(sent.getUserGroupId().id, c.group ? 0x1234 : 0);
        EXPECT_EQ(sent.getUserGroupId().type.componentId, c.group ? 30 : 0);
    }
}

// The scene is built with its second argument false, and both calls must be refused before a
// request is made.
TEST(GameManagerApiTest, CreateAndJoinRefuseWhileTheAdapterIsDownOrTheNetworkUnmeasured)
{
    {
        OnlineGameScene scene(2, false);
        ApiCallbacks callbacks;
        GMAPI::CreateGameParams params(kTemporaryMemoryGroup);
        scene.api->createGame(params, callbacks.create());
        scene.api->joinGameById(5, Msg::JOIN_BY_BROWSING, callbacks.join());
        scene.service->idle();
        // Both refusals arrive in the same idle, in the order of the calls: the create first, then
        // the join.
        ASSERT_EQ(callbacks.heard.size(), 2u);
        EXPECT_EQ(callbacks.heard[0].error, 0x40040000u);
        EXPECT_EQ(callbacks.heard[1].error, 0x40040000u);
        EXPECT_EQ(callbacks.heard[1].text, "");
        EXPECT_EQ(scene.service->requests().size(), 0u);
    }
}

// One row of the join checks. The kind picks which of the three join calls is made, and so which
// of the request's targets should be filled.
struct JoinCase
{
    const char* what;
    int kind; // 0 by id, 1 by user id, 2 by persona name
    uint32_t gameId;
    // A plain integer, so that a row can hold values outside the named methods, such as -1 or 64.
    int32_t method;
    uint32_t error;
};

// The same method can be valid for one target and refused for another: JOIN_BY_PLAYER fails with a
// game id but passes with a user id. 15 is refused for both, 64 is beyond the range, and -1 passes
// because there is no lower bound. A game id of 0 is refused with its own code.
TEST(GameManagerApiTest, JoinChecksItsMethodAndTarget)
{
    const JoinCase cases[] = {
        {"by id, by player", 0, 44, Msg::JOIN_BY_PLAYER, 0xD0004u},
        {"by user id, by player", 1, 0, Msg::JOIN_BY_PLAYER, 0},
        {"follow-leader create", 1, 0, 15, 0xD0004u},
        {"follow-leader create by id", 0, 44, 15, 0xD0004u},
        {"a method beyond", 2, 0, 64, 0xD0004u},
        {"a negative method passes", 0, 44, -1, 0},
        {"by id 0", 0, 0, Msg::JOIN_BY_BROWSING, 0x20004u},
        {"by id, invites", 0, 44, Msg::JOIN_BY_INVITES, 0},
        {"by name", 2, 0, Msg::JOIN_BY_BROWSING, 0},
    };
    for (const JoinCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        ApiScene s;
        const auto method = Msg::JoinMethod(c.method);
        uint32_t jobId = 0;
        // The slot, team id 9 and team index 1 are the same in all three calls, so the decoded
        // request can be checked with one set of lines.
        if (c.kind == 0)
            jobId = s.api().joinGameById(c.gameId, method, s.callbacks.join(), Msg::SLOT_PRIVATE, 9, 1);
        else if (c.kind == 1)
            jobId = s.api().joinGameByUserId(70002, method, s.callbacks.join(), Msg::SLOT_PRIVATE, 9, 1);
        else
            jobId = s.api().joinGameByPersonaName("Plover", method, s.callbacks.join(), Msg::SLOT_PRIVATE, 9, 1);
        s.service().idle();
        if (c.error != 0)
        {
            EXPECT_EQ(s.sent(), 0u);
            ASSERT_EQ(s.callbacks.heard.size(), 1u);
            EXPECT_EQ(s.callbacks.heard[0].error, c.error);
            EXPECT_EQ(s.callbacks.heard[0].jobId, jobId);
            EXPECT_EQ(s.callbacks.heard[0].game, nullptr);
            EXPECT_EQ(s.callbacks.heard[0].text, "");
            continue;
        }
        ASSERT_EQ(s.sent(), 1u);
        EXPECT_EQ(s.request(0).commandId, 9);
        Msg::JoinGameRequest sent(kTemporaryMemoryGroup);
        ASSERT_TRUE(s.service().decodeRequest(0, sent));
        // Just the target that was asked for may be set; the other two have to keep their empty
        // values.
        EXPECT_EQ(sent.getGameId(), c.kind == 0 ? c.gameId : 0u);
        EXPECT_EQ(sent.getUser().getFenraId(), c.kind == 1 ? 70002 : 0);
        EXPECT_STREQ(sent.getUser().getName().c_str(), c.kind == 2 ? "Plover" : "");
        // Compared as an integer, so that -1 is seen to travel unchanged.
        EXPECT_EQ(int32_t(sent.getJoinMethod()), c.method);
        EXPECT_EQ(sent.getSlotType(), Msg::SLOT_PRIVATE);
        EXPECT_EQ(sent.getTeamId(), 9);
        EXPECT_EQ(sent.getTeamIndex(), 1);
        EXPECT_STREQ(sent.getGameProtocolVersionString().c_str(), "dov-1");
        EXPECT_EQ(sent.getPlayerNetworkAddress().getIpAddress()->getIp(), 0x7F000001u);
    }
}

// A second join of a game already held must hand back that game with the error, so the title can
// go on with it. The second half shows that passing a group changes the command that is sent.
TEST(GameManagerApiTest, AJoinOfAHeldGameWhileQueuedIsRefusedWithThatGameAndAGroupJoinsByGroup)
{
    ApiScene s;
    s.setUp(0x5150, Msg::kDatalessSetupContextMember, Msg::INDIRECT_JOIN_GAME_FROM_QUEUE_SETUP_CONTEXT, false,
            Msg::QUEUED);
    GMAPI::Game* game = s.api().getGame(0x5150);
    ASSERT_NE(game, nullptr);
    const uint32_t jobId = s.api().joinGameById(0x5150, Msg::JOIN_BY_BROWSING, s.callbacks.join());
    s.service().idle();
    ASSERT_EQ(s.callbacks.heard.size(), 1u);
    EXPECT_EQ(s.callbacks.heard[0].error, 0x670004u);
    EXPECT_EQ(s.callbacks.heard[0].jobId, jobId);
    EXPECT_EQ(s.callbacks.heard[0].game, game);
    // Requests are counted from here, so the group join is checked whatever was sent before it.
    const size_t before = s.sent();
    TestGroup group;
    s.api().joinGameById(0x7000, Msg::JOIN_BY_BROWSING, s.callbacks.join(), Msg::SLOT_PUBLIC, 0xFFFF, 0xFFFF,
                         nullptr, &group);
    ASSERT_EQ(s.sent(), before + 1);
    // A join with a group goes out as command 21, while a lone racer's join is command 9. Both
    // carry the same request type.
    EXPECT_EQ(s.request(before).commandId, 21);
    Msg::JoinGameRequest sent(kTemporaryMemoryGroup);
    ASSERT_TRUE(s.service().decodeRequest(before, sent));
    EXPECT_EQ(sent.getUserGroupId().id, 0x1234);
}

// Compares the two ways an operation ends. The host's create passes through reply, set-up, mesh,
// finalize and finalize reply before its callback. A member's join needs no finalize and ends with
// the mesh.
TEST(GameManagerApiTest, AHostedCreationFinishesOnlyAfterFinalizeAndAJoinAsSoonAsItsMeshIsUp)
{
    ApiScene s;
    GMAPI::CreateGameParams params(kTemporaryMemoryGroup);
    params.mNetworkTopology = CLIENT_SERVER_PEER_HOSTED;
    const uint32_t createId = s.api().createGame(params, s.callbacks.create());
    // Answers request 0 with this game id. The create is not finished by that: the job is filed
    // under the id and waits for the set-up notification.
    s.reply<Msg::CreateGameResponse>(0x5150, 0);
    s.service().idle();
    EXPECT_NE(s.api().findJobForGame(0x5150), nullptr);
    // The last argument makes the local racer the host, and that is what leads to the finalize
    // below.
    s.setUp(0x5150, Msg::kDatalessSetupContextMember, Msg::CREATE_GAME_SETUP_CONTEXT, true);
    GMAPI::Game* game = s.api().getGame(0x5150);
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(s.scene.adapter.calls.back(), "mesh 20816 2 1");
    // The adapter is a recorder and builds nothing, so the test itself has to report the mesh as
    // created.
    s.scene.adapter.tell([&](NetworkMeshAdapterListener* l) { l->networkMeshCreated(game, NetworkAdapterError(0)); });
    ASSERT_EQ(s.sent(), 2u);
    // Command 15 is the finalize. It is sent from inside the mesh event, without an idle.
    EXPECT_EQ(s.request(1).commandId, 15);
    Msg::UpdateGameSessionRequest finalize(kTemporaryMemoryGroup);
    ASSERT_TRUE(s.service().decodeRequest(1, finalize));
    EXPECT_EQ(finalize.getGameId(), 0x5150u);
    EXPECT_TRUE(s.callbacks.heard.empty()) << "the host waits for the finalize reply";
    // The finalize reply has no body; its arrival alone completes the create.
    ASSERT_TRUE(s.service().reply(s.request(1).jobId, nullptr));
    s.service().idle();
    ASSERT_EQ(s.callbacks.heard.size(), 1u);
    EXPECT_EQ(s.callbacks.heard[0].error, 0u);
    EXPECT_EQ(s.callbacks.heard[0].jobId, createId);
    EXPECT_EQ(s.callbacks.heard[0].game, game);
    // The finished job has given up its entry for the game, so a later notification cannot find
    // it.
    EXPECT_EQ(s.api().findJobForGame(0x5150), nullptr);

    // A join of another game: the mesh up completes it at once and the racer connects.
    const uint32_t joinId = s.api().joinGameById(0x6160, Msg::JOIN_BY_BROWSING, s.callbacks.join());
    // Requests 0 and 1 were the create and its finalize, so the join is request 2.
    s.reply<Msg::JoinGameResponse>(0x6160, 2);
    s.service().idle();
    s.setUp(0x6160, Msg::kDatalessSetupContextMember, Msg::JOIN_GAME_SETUP_CONTEXT, false);
    GMAPI::Game* joined = s.api().getGame(0x6160);
    ASSERT_NE(joined, nullptr);
    s.scene.adapter.calls.clear();
    s.scene.adapter.tell([&](NetworkMeshAdapterListener* l) { l->networkMeshCreated(joined, NetworkAdapterError(0)); });
    // The calls were cleared just before, so this is the complete reaction to the mesh event. The
    // member connects to 70001, its own player.
    EXPECT_EQ(s.scene.adapter.calls, (std::vector<std::string>{"connect 70001"})) << "a member connects itself";
    EXPECT_EQ(s.sent(), 3u) << "no finalize for a member";
    ASSERT_EQ(s.callbacks.heard.size(), 2u);
    EXPECT_EQ(s.callbacks.heard[1].error, 0u);
    EXPECT_EQ(s.callbacks.heard[1].jobId, joinId);
    EXPECT_EQ(s.callbacks.heard[1].game, joined);
    EXPECT_EQ(s.callbacks.heard[1].text, "");
}

// A host that cannot finalize would leave a half-made game on the service. The create must
// therefore end in an error and be followed by a destroy request.
TEST(GameManagerApiTest, AFailedFinalizeCancelsWithSystemErrorAndDestroysTheGame)
{
    ApiScene s;
    GMAPI::CreateGameParams params(kTemporaryMemoryGroup);
    params.mNetworkTopology = CLIENT_SERVER_DEDICATED;
    s.api().createGame(params, s.callbacks.create());
    s.reply<Msg::CreateGameResponse>(0x5150, 0);
    s.service().idle();
    s.setUp(0x5150, Msg::kDatalessSetupContextMember, Msg::CREATE_GAME_SETUP_CONTEXT, true, Msg::ACTIVE_CONNECTING,
            CLIENT_SERVER_DEDICATED);
    GMAPI::Game* game = s.api().getGame(0x5150);
    ASSERT_NE(game, nullptr);
    s.scene.adapter.calls.clear();
    s.scene.adapter.tell([&](NetworkMeshAdapterListener* l) { l->networkMeshCreated(game, NetworkAdapterError(0)); });
    EXPECT_TRUE(s.scene.adapter.calls.empty()) << "the dedicated host connects nobody";
    ASSERT_EQ(s.sent(), 2u);
    ASSERT_TRUE(s.service().replyError(s.request(1).jobId, 0x00770004u, nullptr));
    s.service().idle();
    ASSERT_EQ(s.callbacks.heard.size(), 1u);
    // The title gets the general code 0x40010000, although the service answered the finalize with
    // 0x00770004.
    EXPECT_EQ(s.callbacks.heard[0].error, 0x40010000u) << "not the reply's code";
    // Requests so far are the create, the finalize and now the destroy.
    ASSERT_EQ(s.sent(), 3u);
    EXPECT_EQ(s.request(2).commandId, 2);
    Msg::DestroyGameRequest destroy(kTemporaryMemoryGroup);
    ASSERT_TRUE(s.service().decodeRequest(2, destroy));
    EXPECT_EQ(destroy.getGameId(), 0x5150u);
    EXPECT_EQ(destroy.getReason(), Msg::HOST_LEAVING);
    // The service's answer removes the game and its mesh.
    ASSERT_TRUE(s.service().reply(s.request(2).jobId, nullptr));
    s.service().idle();
    EXPECT_EQ(s.api().getGame(0x5150), nullptr);
    EXPECT_EQ(s.callbacks.destructing, (std::vector<uint32_t>{0x5150}));
    EXPECT_EQ(s.scene.adapter.calls.back(), "tear down 20816");
}

// Cancelling a job does not recall the request already sent. If the service then reports success,
// the game or the membership exists there with nobody waiting for it, so the API has to undo it: a
// destroy for a create, a removal of the local player for a join.
TEST(GameManagerApiTest, RepliesAfterTheTitleCancelledUndoOnTheService)
{
    ApiScene s;
    GMAPI::CreateGameParams params(kTemporaryMemoryGroup);
    params.mNetworkTopology = CLIENT_SERVER_DEDICATED;
    const uint32_t createId = s.api().createGame(params, s.callbacks.create());
    const uint32_t joinId = s.api().joinGameById(0x6160, Msg::JOIN_BY_BROWSING, s.callbacks.join());
    // The callback runs inside cancelJob and carries the code given here, so no idle is needed
    // before the checks.
    EXPECT_TRUE(s.service().getScheduler().cancelJob(createId, 0x1234));
    EXPECT_TRUE(s.service().getScheduler().cancelJob(joinId, 0x4321));
    ASSERT_EQ(s.callbacks.heard.size(), 2u);
    EXPECT_EQ(s.callbacks.heard[0].error, 0x1234u);
    EXPECT_EQ(s.callbacks.heard[1].error, 0x4321u);
    // Both operations succeed on the service after their jobs are gone.
    s.reply<Msg::CreateGameResponse>(0x5150, 0);
    s.reply<Msg::JoinGameResponse>(0x6160, 1);
    s.service().idle();
    EXPECT_EQ(s.callbacks.heard.size(), 2u) << "no callback for an abandoned operation";
    // The two original requests plus one undo for each, sent in the order in which the replies
    // came in.
    ASSERT_EQ(s.sent(), 4u);
    EXPECT_EQ(s.request(2).commandId, 2);
    Msg::DestroyGameRequest destroy(kTemporaryMemoryGroup);
    ASSERT_TRUE(s.service().decodeRequest(2, destroy));
    EXPECT_EQ(destroy.getGameId(), 0x5150u);
    EXPECT_EQ(destroy.getReason(), Msg::HOST_LEAVING);
    EXPECT_EQ(s.request(3).commandId, 11);
    Msg::RemovePlayerRequest remove(kTemporaryMemoryGroup);
    ASSERT_TRUE(s.service().decodeRequest(3, remove));
    EXPECT_EQ(remove.getGameId(), 0x6160u);
    EXPECT_EQ(remove.getPlayerId(), kLocalRacer);
    EXPECT_EQ(remove.getReason(), Msg::PLAYER_LEFT);
    // A failed reply to an abandoned operation sends nothing.
    const uint32_t again = s.api().joinGameById(0x6161, Msg::JOIN_BY_BROWSING, s.callbacks.join());
    // The job is taken away outright here, where the ones above were cancelled with a code.
    s.service().getScheduler().removeJob(again);
    // Request 4 is this last join. It failed on the service, so there is nothing there to undo and
    // the count stays at 5.
    ASSERT_TRUE(s.service().replyError(s.request(4).jobId, 0x00040004u, nullptr));
    s.service().idle();
    EXPECT_EQ(s.sent(), 5u);
}

// The failed criterion travels in the body of the error reply. It must reach the join callback as
// text, along with the service's own error code.
TEST(GameManagerApiTest, AServerErrorReachesTheTitleWithTheEntryCriteriaText)
{
    ApiScene s;
    const uint32_t joinId = s.api().joinGameById(0x6160, Msg::JOIN_BY_BROWSING, s.callbacks.join());
    EntryCriteriaError failure(kTemporaryMemoryGroup);
    failure.setFailedCriteria("minimumRank");
    ASSERT_TRUE(s.service().replyError(s.request(0).jobId, 0x006F0004u, &failure));
    s.service().idle();
    ASSERT_EQ(s.callbacks.heard.size(), 1u);
    EXPECT_EQ(s.callbacks.heard[0].error, 0x006F0004u);
    EXPECT_EQ(s.callbacks.heard[0].jobId, joinId);
    EXPECT_EQ(s.callbacks.heard[0].game, nullptr);
    EXPECT_EQ(s.callbacks.heard[0].text, "minimumRank");
    // The error ends the job as well, so its id can no longer be looked up.
    EXPECT_EQ(s.service().getScheduler().getJob(joinId), nullptr);
}

// Covers set-ups that do not lead to a mesh: two with no job behind them, one that carries an
// error, and one for a racer who is still queued.
TEST(GameManagerApiTest, SetupNotificationsWithoutAJobAndResetFailures)
{
    ApiScene s;
    // An abandoned local create or join is ignored.
    s.setUp(0x100, Msg::kDatalessSetupContextMember, Msg::CREATE_GAME_SETUP_CONTEXT, true);
    s.setUp(0x101, Msg::kDatalessSetupContextMember, Msg::JOIN_GAME_SETUP_CONTEXT, false);
    EXPECT_EQ(s.api().getGameCount(), 0u);
    // A reset whose set-up reports an error ends with that error, without a mesh.
    GMAPI::ResetGameParams reset(kTemporaryMemoryGroup);
    const uint32_t resetId = s.api().resetDedicatedServer(reset, s.callbacks.join());
    ASSERT_EQ(s.request(0).commandId, 25);
    s.reply<Msg::JoinGameResponse>(0x102, 0);
    s.service().idle();
    s.scene.adapter.calls.clear();
    // The last argument is the error the reset reports in its set-up.
    s.setUp(0x102, Msg::kResetDedicatedServerSetupContextMember, Msg::CREATE_GAME_SETUP_CONTEXT, true,
            Msg::ACTIVE_CONNECTING, CLIENT_SERVER_DEDICATED, 0x00DE0004u);
    ASSERT_EQ(s.callbacks.heard.size(), 1u);
    EXPECT_EQ(s.callbacks.heard[0].error, 0x00DE0004u);
    EXPECT_EQ(s.callbacks.heard[0].jobId, resetId);
    // The game was built for a moment and then dropped: its destruction is heard, and it can no
    // longer be found by id.
    EXPECT_EQ(s.api().getGame(0x102), nullptr);
    EXPECT_EQ(s.callbacks.destructing, (std::vector<uint32_t>{0x102}));
    for (const std::string& call : s.scene.adapter.calls)
        EXPECT_EQ(call.find("mesh"), std::string::npos) << call;
    for (const std::string& call : s.scene.adapter.calls)
        EXPECT_EQ(call.find("tear down"), std::string::npos) << call;
    // A queued local player's join completes at once; a second notification reuses the game.
    const uint32_t joinId = s.api().joinGameById(0x103, Msg::JOIN_BY_BROWSING, s.callbacks.join());
    // The index is taken from the current count, so it hits the join just sent whatever the failed
    // reset sent before it.
    s.reply<Msg::JoinGameResponse>(0x103, s.sent() - 1);
    s.service().idle();
    // A queued racer has no mesh to wait for, so the set-up itself completes the join.
    s.setUp(0x103, Msg::kDatalessSetupContextMember, Msg::JOIN_GAME_SETUP_CONTEXT, false, Msg::QUEUED);
    GMAPI::Game* queued = s.api().getGame(0x103);
    ASSERT_EQ(s.callbacks.heard.size(), 2u);
    EXPECT_EQ(s.callbacks.heard[1].jobId, joinId);
    EXPECT_EQ(s.callbacks.heard[1].game, queued);
    s.scene.adapter.calls.clear();
    s.setUp(0x103, Msg::kDatalessSetupContextMember, Msg::INDIRECT_JOIN_GAME_FROM_QUEUE_SETUP_CONTEXT, false);
    // The pointer must stay the same, since the title may hold on to it from the first callback.
    EXPECT_EQ(s.api().getGame(0x103), queued);
    EXPECT_EQ(s.api().getGameCount(), 1u);
    EXPECT_TRUE(s.scene.adapter.calls.empty()) << "the held racer is still queued: no mesh";
}

// The adapter's events carry a result and flags. The API turns them into command 29 reports for
// the service, one for each event in the first half of this test.
TEST(GameManagerApiTest, MeshEventsBecomeConnectionReports)
{
    ApiScene s;
    s.setUp(0x300, Msg::kDatalessSetupContextMember, Msg::INDIRECT_JOIN_GAME_FROM_QUEUE_SETUP_CONTEXT, false,
            Msg::ACTIVE_CONNECTING, CLIENT_SERVER_DEDICATED);
    GMAPI::Game* game = s.api().getGame(0x300);
    ASSERT_NE(game, nullptr);
    GMAPI::Player* member = game->findActivePlayerById(70002);
    ASSERT_NE(member, nullptr);
    auto& adapter = s.scene.adapter;
    adapter.tell([&](NetworkMeshAdapterListener* l) { l->connectedToEndpoint(member, 3, NetworkAdapterError(0)); });
    // This event names the local player and carries an error. The error makes it a DISCONNECTED
    // report without flags, even though it came as a connect result.
    adapter.tell([&](NetworkMeshAdapterListener* l) { l->connectedToEndpoint(LocalOf(game), 0, NetworkAdapterError(1)); });
    adapter.tell([&](NetworkMeshAdapterListener* l) { l->disconnectedFromEndpoint(member, 2, NetworkAdapterError(0)); });
    adapter.tell([&](NetworkMeshAdapterListener* l) { l->networkMeshDestroyed(game, NetworkAdapterError(0)); });
    // What one report should say: about whom, in which state and with which connection flags.
    struct Sent
    {
        int64_t player;
        Msg::PlayerNetConnectionStatus status;
        uint32_t flags;
    };
    // A member of a dedicated game reports the server, whatever member the event names.
    const Sent expected[] = {{70002, Msg::CONNECTED, 3},
                             {70002, Msg::DISCONNECTED, 0},
                             {70002, Msg::DISCONNECTED, 2},
                             {70002, Msg::DISCONNECTED, 0}};
    // The set-up itself sent nothing, so request i belongs to event i.
    ASSERT_EQ(s.sent(), 4u);
    for (size_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(s.request(i).commandId, 29);
        Msg::UpdateMeshConnectionRequest sent(kTemporaryMemoryGroup);
        ASSERT_TRUE(s.service().decodeRequest(i, sent));
        EXPECT_EQ(sent.getGameId(), 0x300u);
        ASSERT_EQ(sent.getMeshConnectionStatusList().vectorSize(), 1u);
        const Msg::PlayerConnectionStatus& entry = *sent.getMeshConnectionStatusList().at(0);
        EXPECT_EQ(entry.getPlayerId(), expected[i].player);
        EXPECT_EQ(entry.getConnectionStatus(), expected[i].status);
        EXPECT_EQ(entry.getConnectionFlags().getBits(), expected[i].flags);
    }
    // A lost member goes to the adapter; while leaving, disconnects are not reported but
    // connect results are.
    adapter.calls.clear();
    adapter.tell([&](NetworkMeshAdapterListener* l) { l->connectionToEndpointLost(member, 0, NetworkAdapterError(0)); });
    EXPECT_EQ(adapter.calls, (std::vector<std::string>{"lost 70002"}));
    game->leaveGame(GMAPI::GameCallback());
    // Counted after the leave, because leaving sends a request of its own.
    const size_t before = s.sent();
    adapter.tell([&](NetworkMeshAdapterListener* l) { l->disconnectedFromEndpoint(member, 0, NetworkAdapterError(0)); });
    adapter.tell([&](NetworkMeshAdapterListener* l) { l->networkMeshDestroyed(game, NetworkAdapterError(0)); });
    EXPECT_EQ(s.sent(), before);
    adapter.tell([&](NetworkMeshAdapterListener* l) { l->connectedToEndpoint(member, 0, NetworkAdapterError(0)); });
    EXPECT_EQ(s.sent(), before + 1);
    // No migration is under way: the migration ends send nothing.
    adapter.tell([&](NetworkMeshAdapterListener* l) { l->topologyHostMigrated(game, NetworkAdapterError(0)); });
    EXPECT_EQ(s.sent(), before + 1);
}

// Each notification is routed by its command number and then by the game id inside it.
TEST(GameManagerApiTest, TheGameNotificationsUpdateTheirGame)
{
    ApiScene s;
    s.setUp(0x400, Msg::kDatalessSetupContextMember, Msg::INDIRECT_JOIN_GAME_FROM_QUEUE_SETUP_CONTEXT, false);
    GMAPI::Game* game = s.api().getGame(0x400);
    ASSERT_NE(game, nullptr);
    Msg::NotifyPlatformHostInitialized host(kTemporaryMemoryGroup);
    host.setGameId(0x400);
    host.setPlatformHostSlotId(5);
    s.service().notify(4, 71, host);
    Msg::NotifyGameReportingIdChange reporting(kTemporaryMemoryGroup);
    reporting.setGameId(0x400);
    reporting.setGameReportingId(0x1122334455667788ull);
    s.service().notify(4, 113, reporting);
    Msg::NotifyGamePlayerStateChange state(kTemporaryMemoryGroup);
    state.setGameId(0x400);
    state.setPlayerId(70004);
    state.setPlayerState(Msg::ACTIVE_CONNECTING);
    s.service().notify(4, 116, state);
    // The same message is sent again for 0x401, a game not held here. The player's state in 0x400
    // must stay as the first message set it.
    state.setGameId(0x401);
    state.setPlayerState(Msg::ACTIVE_KICK_PENDING);
    s.service().notify(4, 116, state);
    EXPECT_EQ(game->getPlatformHostSlotId(), 5);
    EXPECT_EQ(game->getGameReportingId(), 0x1122334455667788ull);
    // The player is still found among the queued ones: the state change alters the state and does
    // not move the player to the active list.
    ASSERT_NE(game->findQueuedPlayerById(70004), nullptr);
    EXPECT_EQ(game->findQueuedPlayerById(70004)->getState(), Msg::ACTIVE_CONNECTING);
}

// An object id names a game by component, type and number, and a mismatch in any of the three has
// to give null.
TEST(GameManagerApiTest, ResolverAnswersOnlyForGamesAndTheHubKeepsOneResolverPerType)
{
    ApiScene s;
    s.setUp(0x500, Msg::kDatalessSetupContextMember, Msg::INDIRECT_JOIN_GAME_FROM_QUEUE_SETUP_CONTEXT, false);
    GMAPI::Game* game = s.api().getGame(0x500);
    ASSERT_NE(game, nullptr);
    FenraObjectId id;
    // The upper half is filled on purpose: 0x7700000500 cut to 32 bits is 0x500, the game set up
    // above.
    id.id = int64_t(0x7700000500ll);
    id.type = {4, 1};
    EXPECT_EQ(s.api().getGameByObjectId(id), game) << "by the low 32 bits";
    EXPECT_EQ(s.scene.hub->getObjectResolver({4, 1})->resolveObjectIdSource(id), static_cast<GMAPI::ObjectIdSource*>(game));
    id.type = {4, 2};
    EXPECT_EQ(s.api().getGameByObjectId(id), nullptr);
    id.type = {5, 1};
    EXPECT_EQ(s.api().resolveObjectIdSource(id), nullptr);
    id.type = {4, 1};
    id.id = 0x501;
    EXPECT_EQ(s.api().getGameByObjectId(id), nullptr);
    // Registering must fail even for the resolver already in place, and the line below shows that
    // a null resolver is refused for a free type.
    EXPECT_FALSE(s.scene.hub->registerObjectResolver({4, 1}, &s.api())) << "the type has its resolver";
    EXPECT_FALSE(s.scene.hub->registerObjectResolver({9, 9}, nullptr));
    // The API's end takes its resolver, listener entry and idler back and shuts the adapter down.
    s.scene.adapter.calls.clear();
    // Ends the API while a game is still held, so the game's destruction has to be heard as well.
    s.scene.api.reset();
    EXPECT_EQ(s.scene.hub->getObjectResolver({4, 1}), nullptr);
    EXPECT_EQ(s.scene.adapter.calls, (std::vector<std::string>{"destroy 0"}));
    EXPECT_EQ(s.callbacks.destructing, (std::vector<uint32_t>{0x500}));
    bool listed = false;
    // The adapter runs this for each listener it still has. The flag staying false shows that the
    // API took itself off the list.
    s.scene.adapter.tell([&](NetworkMeshAdapterListener*) { listed = true; });
    EXPECT_FALSE(listed);
}

// Jobs are filed by game id, so two joins of one game compete for a single entry. The test checks
// who holds it, and that the end of one job does not take the other's entry away.
TEST(GameManagerApiTest, AJobDropsOnlyItsOwnGameEntryAndADayParkedTimesOut)
{
    ApiScene s;
    const uint32_t first = s.api().joinGameById(0x600, Msg::JOIN_BY_BROWSING, s.callbacks.join());
    const uint32_t second = s.api().joinGameById(0x600, Msg::JOIN_BY_INVITES, s.callbacks.join());
    s.reply<Msg::JoinGameResponse>(0x600, 0);
    s.reply<Msg::JoinGameResponse>(0x600, 1);
    // Both replies name 0x600. They are handled in order, so the second job's entry replaces the
    // first's.
    s.service().idle();
    ASSERT_NE(s.api().findJobForGame(0x600), nullptr);
    // Job ids are compared through the mask, so just the bits that identify the job count.
    EXPECT_EQ(s.api().findJobForGame(0x600)->id & kJobIdMask, second & kJobIdMask) << "the later one holds the entry";
    s.service().getScheduler().cancelJob(first, 0x99);
    ASSERT_NE(s.api().findJobForGame(0x600), nullptr) << "the first job's end keeps the second's entry";
    EXPECT_EQ(s.api().findJobForGame(0x600)->id & kJobIdMask, second & kJobIdMask);
    // A day is 24 * 60 * 60 * 1000 = 86400000 milliseconds, and this is one more. The first job
    // was cancelled above, so its callback is number 0 and the time-out is number 1.
    s.service().idle(86400001u);
    ASSERT_EQ(s.callbacks.heard.size(), 2u);
    EXPECT_EQ(s.callbacks.heard[1].jobId & kJobIdMask, second & kJobIdMask);
    EXPECT_EQ(s.callbacks.heard[1].error, 0x80040000u) << "a day without a set-up is a time-out, not a success";
    EXPECT_EQ(s.api().findJobForGame(0x600), nullptr);
}

// One destroy may be under way for a game at a time. A failed one must clear that mark, or the
// game could not be destroyed again.
TEST(GameManagerApiTest, DestroyWhileBeingLeftFailsAndAFailedDestroyMayBeSentAgain)
{
    ApiScene s;
    // The local racer hosts this game.
    s.setUp(0x700, Msg::kDatalessSetupContextMember, Msg::INDIRECT_JOIN_GAME_FROM_QUEUE_SETUP_CONTEXT, true);
    GMAPI::Game* game = s.api().getGame(0x700);
    ASSERT_NE(game, nullptr);
    OutcomeRecorder outcomes;
    game->destroyGame(Msg::HOST_LEAVING, outcomes.gameCallback());
    game->destroyGame(Msg::HOST_LEAVING, outcomes.gameCallback());
    ASSERT_EQ(s.sent(), 1u);
    s.service().idle();
    ASSERT_EQ(outcomes.heard.size(), 1u);
    // The second call is heard first: it was refused locally and delivered by the idle, while the
    // first is still waiting for the service.
    EXPECT_EQ(outcomes.heard[0].error, 0x40010000u);
    ASSERT_TRUE(s.service().replyError(s.request(0).jobId, 0x001E0004u, nullptr));
    s.service().idle();
    ASSERT_EQ(outcomes.heard.size(), 2u);
    EXPECT_EQ(outcomes.heard[1].error, 0x001E0004u);
    // The game survives its failed destroy, and the callback still names it.
    EXPECT_EQ(outcomes.heard[1].subject, game);
    game->destroyGame(Msg::HOST_LEAVING, outcomes.gameCallback());
    // The third call goes out as a new request, which shows that the mark was cleared by the error
    // reply.
    EXPECT_EQ(s.sent(), 2u);
}
} // namespace

namespace
{
// Records the answers to the configuration request.
struct ConfigHeard
{
    void heard(const Fenra::GameManager::GetMatchmakingConfigResponse* response, uint32_t error, uint32_t jobId)
    {
        answers.push_back({response != nullptr, error, jobId});
    }
    struct Answer
    {
        // Just the presence of a response is kept, so nothing here depends on how long the
        // response object lives after the callback.
        bool withResponse;
        uint32_t error;
        uint32_t jobId;
    };
    std::vector<Answer> answers;
};

// Two requests are open at once, one answered and one failed, to show that each answer goes back
// under its own job id.
TEST(GameManagerApiTest, TheMatchmakingConfigGoesStraightToTheTitle)
{
    ApiScene s;
    ConfigHeard config;
    const auto callback = GMAPI::MatchmakingConfigCallback::bind<&ConfigHeard::heard>(&config);
    const uint32_t first = s.api().getMatchmakingConfig(callback);
    const uint32_t second = s.api().getMatchmakingConfig(callback);
    ASSERT_EQ(s.sent(), 2u);
    EXPECT_EQ(s.request(0).commandId, 104);
    // The request consists of its command number alone.
    EXPECT_FALSE(s.request(0).hasMessage);
    EXPECT_EQ(s.request(0).timeoutMs, 10000u);
    Msg::GetMatchmakingConfigResponse response(kTemporaryMemoryGroup);
    ASSERT_TRUE(s.service().reply(s.request(0).jobId, &response));
    // The failing request is answered before either callback has run; both are delivered by the
    // single idle below, in the order of the replies.
    ASSERT_TRUE(s.service().replyError(s.request(1).jobId, 0x001E0004u, nullptr));
    s.service().idle();
    ASSERT_EQ(config.answers.size(), 2u);
    EXPECT_TRUE(config.answers[0].withResponse);
    EXPECT_EQ(config.answers[0].error, 0u);
    EXPECT_EQ(config.answers[0].jobId, first);
    EXPECT_EQ(config.answers[1].error, 0x001E0004u);
    EXPECT_EQ(config.answers[1].jobId, second);
}
} // namespace
