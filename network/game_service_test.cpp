/*
 * Runs the network module against a scripted online service and checks how requests are refused,
 * sent, answered and ended. A test hands a request to the module, runs a frame, reads what reached
 * the script, lets the script answer or notify, and runs another frame to find the result in the
 * request's state, error and extra fields. The tests share one fixture holding the module and,
 * where a test needs one, the script. The script keeps a log of what it was sent, so counts read
 * from it grow over a test and start again with a new script.
 */
#include "network/services/game_service.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "network/game_report_commands.h"
#include "network/lobby_requests.h"
#include "network/network_request_pool.h"
#include "network/online_game_requests.h"
#include "network/online_peer_test_support.h"
#include "network/online_state_seam.h"
#include "network/scripted_game_test_support.h"
#include "online/gamemanager/messages/matchmaking_session_messages.h"

namespace
{
namespace GM = Fenra::GameManager;
using online_test::ScriptedOnlineGame;

// A text entry appended to the list.
void AppendText(NamedValueList& list, const char* name, const char* text)
{
    // The count is raised first and is not compared with the list's capacity, so the caller must
    // have a free entry left. In these tests the list is empty before the call.
    NamedValueList::Entry& e = list.entries[list.count++];
    // The value field is treated as raw bytes. Text longer than the field is cut and still ends in
    // a zero, and so is the name below.
    std::snprintf(reinterpret_cast<char*>(e.value), sizeof e.value, "%s", text);
    e.type = NamedValueList::kText;
    std::snprintf(e.name, sizeof e.name, "%s", name);
}

// The fixture is built anew for each test, so no running update, game or end cause passes from one
// test to the next.
class NetworkServices : public ::testing::Test
{
protected:
    // A failed assertion here leaves only this helper, not the calling test. Sending just queues
    // the message: the request's outcome is not known until a frame has run.
    template <class Message> void Send(NetworkRequest& r, Message& m)
    {
        ASSERT_TRUE(OnlineRequest::Send(r, m));
    }
    // The late update takes the requests; the next early update runs the hub and delivers the
    // answers.
    void Frame(std::initializer_list<NetworkRequest*> requests)
    {
        // The late update has to come first. A message queued before the call goes out in it, and
        // the early update then picks up whatever the script answered before the call. An answer
        // given after the call is seen by the next one. Only the requests passed in are updated,
        // so a test lists each one whose state it reads afterwards.
        net.module.LateUpdate();
        net.module.EarlyUpdate();
        for (NetworkRequest* r : requests)
            r->Update();
    }
    // One value of each kind the list's add calls take here: a flag, a negative id and a plain
    // number. They are added with ready first, but the tests expect them sent in name order as
    // text: cop_bounty=-2500, racer_bounty=123456789, ready=1. An index of -1 becomes 4294967295
    // in the unsigned player field.
    PlayerAttributesRequest Attributes(int32_t index)
    {
        PlayerAttributesRequest m{};
        m.list.AddBool("ready", true);
        m.list.AddId("cop_bounty", -2500);
        m.list.Add("racer_bounty", 123456789);
        m.player = uint32_t(index);
        return m;
    }
    // The local player Ann in slot 0.
    void SeatBoth()
    {
        // A test that has already made its own script keeps it, together with its log.
        if (online == nullptr)
            online = std::make_unique<ScriptedOnlineGame>(net.module);
        // The index is looked up only once seating has succeeded. A failure ends this helper and
        // leaves ann at -1, or at the value of an earlier seating.
        ASSERT_TRUE(online->Seat());
        ann = online->IndexOf(ScriptedOnlineGame::kLocalId);
        ASSERT_GE(ann, 0);
        // An index that differs from Ann's and that no player holds: with Ann at 0 it is 5, and
        // only with Ann at 5 is it 6.
        bo = ann == 5 ? 6 : 5;
    }
    // The player updates the script has been sent, in order.
    struct SentUpdate
    {
        uint32_t gameId;
        int64_t playerId;
        std::string attributes;
    };
    // Goes through the script's whole log each time and decodes the requests of component 4,
    // command 8. The position i in the full log is kept because decoding asks for that position,
    // not for a position among the matches. The result covers everything since the current script
    // was made, answered or not.
    std::vector<SentUpdate> SentPlayerUpdates()
    {
        std::vector<SentUpdate> out;
        const auto& sent = online->Service().requests();
        for (size_t i = 0; i < sent.size(); ++i)
            if (sent[i].componentId == 4 && sent[i].commandId == 8)
            {
                GM::SetPlayerAttributesRequest request(Fenra::kTemporaryMemoryGroup);
                // A non-fatal check, since a fatal one cannot be used in a function that returns a
                // value.
                EXPECT_TRUE(online->Service().decodeRequest(i, request));
                out.push_back({request.getGameId(), request.getPlayerId(), Text(request.getPlayerAttribs())});
            }
        return out;
    }
    // Joins the pairs in the map's own order as key=value; so that one string comparison checks
    // names, values, order and the absence of extra entries.
    static std::string Text(const Fenra::TdfStringMap& map)
    {
        std::string out;
        for (uint32_t i = 0; i < map.mapSize(); ++i)
            out += std::string(map.entryAt(i)->key.c_str()) + "=" + map.entryAt(i)->value.c_str() + ";";
        return out;
    }

    // Declared before the script, which is built on its module. Members are destroyed in reverse
    // order, so the script goes while the module still exists.
    online_test::PublishedNetwork net;
    // Made by the tests of the game manager's paths; the others run without a hub.
    std::unique_ptr<ScriptedOnlineGame> online;
    // Both stay at -1 until the players are seated.
    int32_t ann = -1;
    int32_t bo = -1;
};
} // namespace

TEST_F(NetworkServices, PlayerAttributesGoToTheGameManagerOneUpdateAPlayerAtATime)
{
    SeatBoth();
    NetworkRequest r, second;
    PlayerAttributesRequest m = Attributes(ann);
    Send(r, m);
    // A second update for the same player in the same frame is refused; the first goes on.
    PlayerAttributesRequest again = Attributes(ann);
    Send(second, again);
    Frame({&r, &second});
    ASSERT_EQ(second.state, NetworkRequest::kDone);
    EXPECT_EQ(second.error, 8u);
    // An extra of -1 marks a refusal made without asking the service. When the service itself
    // answers with an error, extra holds its raw code, as checked further down.
    EXPECT_EQ(second.extra, -1);
    EXPECT_EQ(r.state, NetworkRequest::kPending) << "the game manager has not answered";
    std::vector<SentUpdate> sent = SentPlayerUpdates();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].gameId, 0x5150u);
    EXPECT_EQ(sent[0].playerId, ScriptedOnlineGame::kLocalId);
    EXPECT_EQ(sent[0].attributes, "cop_bounty=-2500;racer_bounty=123456789;ready=1;");
    // The answer has no body: the success alone completes the update, which gives error 0 and
    // extra 0 in the next frame.
    ASSERT_TRUE(online->Service().reply(online->Service().lastJobOf(4, 8), nullptr));
    Frame({&r});
    ASSERT_EQ(r.state, NetworkRequest::kDone);
    EXPECT_EQ(r.error, 0u);
    EXPECT_EQ(r.extra, 0);

    // The game manager's not-found is 10, a time-out 3; each answer frees the player's entry.
    for (const auto& answer : {std::pair<uint32_t, uint32_t>{GameService::kErrPlayerNotFound, 10u},
                               std::pair<uint32_t, uint32_t>{0x80040000u, 3u}})
    {
        NetworkRequest refused;
        PlayerAttributesRequest changed{};
        AppendText(changed.list, "car", "kite");
        changed.player = uint32_t(ann);
        Send(refused, changed);
        Frame({&refused});
        // The answer must arrive before the loop's next pass, because a further update for Ann
        // would otherwise be refused with 8 instead of reaching the script.
        ASSERT_TRUE(online->Service().replyError(online->Service().lastJobOf(4, 8), answer.first, nullptr));
        Frame({&refused});
        ASSERT_EQ(refused.state, NetworkRequest::kDone);
        EXPECT_EQ(refused.error, answer.second);
        EXPECT_EQ(uint32_t(refused.extra), answer.first);
    }
    // The first update and the two refused by the service make three. The duplicate that ended
    // with 8 never reached the script.
    EXPECT_EQ(SentPlayerUpdates().size(), 3u);

    // The values the state reads are the game manager's, once it has told them.
    EXPECT_EQ(net.state.GetPlayerAttribute(ann, "ready"), nullptr);
    // The name is set as Ready and read back as ready, so the lookup does not depend on case.
    online->SetPlayerAttribute(ScriptedOnlineGame::kLocalId, "Ready", "1");
    EXPECT_STREQ(net.state.GetPlayerAttribute(ann, "ready"), "1");
    EXPECT_EQ(net.state.GetPlayerAttribute(bo, "ready"), nullptr) << "no player in that slot";
}

TEST_F(NetworkServices, PlayerAttributesWithoutAGameOrPlayerAreRefusedAndNothingIsSent)
{
    struct Case
    {
        bool game;
        int32_t index;
        uint32_t code;
    };
    // The script is there but nobody is seated, so the refusal with 9 comes from the lack of a
    // game and not from the lack of a hub.
    online = std::make_unique<ScriptedOnlineGame>(net.module);
    NetworkRequest r;
    PlayerAttributesRequest m = Attributes(0);
    Send(r, m);
    Frame({&r});
    ASSERT_EQ(r.state, NetworkRequest::kDone);
    EXPECT_EQ(r.error, 9u) << "no game";
    EXPECT_EQ(r.extra, -1);
    SeatBoth();
    // None of these indexes has a player, and -1 arrives as 4294967295. They get the same 10 as
    // the service's own not-found answer, but extra stays -1 because the service was not asked.
    for (const Case& c : {Case{true, 5, 10}, Case{true, 8, 10}, Case{true, -1, 10}})
    {
        NetworkRequest refused;
        PlayerAttributesRequest a = Attributes(c.index);
        Send(refused, a);
        Frame({&refused});
        ASSERT_EQ(refused.state, NetworkRequest::kDone) << c.index;
        EXPECT_EQ(refused.error, c.code) << c.index;
        EXPECT_EQ(refused.extra, -1);
    }
    EXPECT_TRUE(SentPlayerUpdates().empty()) << "nothing refused was sent";
}

TEST_F(NetworkServices, AListCountFromTheSenderIsBoundedAndAnEmptyListCompletes)
{
    SeatBoth();
    NetworkRequest r;
    PlayerAttributesRequest m = Attributes(ann);
    // The count claims 4294967280 entries while three are filled, so the reader has to stop at the
    // list's capacity whatever the sender says.
    m.list.count = 0xFFFFFFF0u;
    Send(r, m);
    Frame({&r});
    std::vector<SentUpdate> sent = SentPlayerUpdates();
    ASSERT_EQ(sent.size(), 1u);
    // Ten entries at most: the three given and seven empty names, which are left out.
    EXPECT_EQ(sent[0].attributes, "cop_bounty=-2500;racer_bounty=123456789;ready=1;");
    // Ann's entry has to be free before the empty update below, which would otherwise meet the
    // rule of one running update a player.
    ASSERT_TRUE(online->Service().reply(online->Service().lastJobOf(4, 8), nullptr));
    Frame({&r});
    EXPECT_EQ(r.error, 0u);

    // Nothing to change: no request goes, and the update completes normally.
    NetworkRequest empty;
    PlayerAttributesRequest none{};
    none.player = uint32_t(ann);
    Send(empty, none);
    Frame({&empty});
    Frame({&empty});
    ASSERT_EQ(empty.state, NetworkRequest::kDone);
    EXPECT_EQ(empty.error, 0u);
    EXPECT_EQ(SentPlayerUpdates().size(), 1u);
}

// The game goes while updates wait: 5 while logged in, 2 once local user 0 is not; the
// updates' entries are free again for the next game.
TEST_F(NetworkServices, AGameDestroyedCompletesWhatWaitsOnItWithFiveOrTwoLoggedOut)
{
    for (const bool loggedIn : {true, false})
    {
        // The old script must be gone before the new one is built on the same module. Assigning
        // the new one directly would have both alive for a moment.
        online.reset();
        online = std::make_unique<ScriptedOnlineGame>(net.module);
        SeatBoth();
        NetworkRequest player, visibility;
        PlayerAttributesRequest m = Attributes(ann);
        Send(player, m);
        LobbyVisibilityRequest v{};
        v.visibility = GameService::kInviteOnly;
        Send(visibility, v);
        // Neither request is answered by the script, so both are still waiting when the game goes.
        Frame({&player, &visibility});
        ASSERT_EQ(player.state, NetworkRequest::kPending);
        ASSERT_EQ(visibility.state, NetworkRequest::kPending);
        if (!loggedIn)
            online->Hub()->getLoginManager(0)->changeState(10, 0, 0);
        // Logging out may already have taken the game away, in which case there is nothing left to
        // remove.
        if (online->Game() != nullptr)
            online->Remove();
        Frame({&player, &visibility});
        const uint32_t code = loggedIn ? 5u : 2u;
        ASSERT_EQ(player.state, NetworkRequest::kDone) << loggedIn;
        EXPECT_EQ(player.error, code) << loggedIn;
        ASSERT_EQ(visibility.state, NetworkRequest::kDone) << loggedIn;
        EXPECT_EQ(visibility.error, code) << loggedIn;
        EXPECT_EQ(net.module.session.game.GetGameEndCause(), loggedIn ? 0u : 1u);
        EXPECT_FALSE(net.state.IsInOnlineGame());
        // The logged-out pass stops here, because the next game is seated for a user who is still
        // logged in.
        if (!loggedIn)
            continue;
        // The next game takes an update for the same index at once.
        ScriptedOnlineGame::Setup next;
        // An id other than the default 0x5150, so that the module sees a different game and not
        // the old one again.
        next.gameId = 0x5151;
        ASSERT_TRUE(online->Seat(next));
        NetworkRequest again;
        PlayerAttributesRequest a = Attributes(online->IndexOf(ScriptedOnlineGame::kLocalId));
        Send(again, a);
        Frame({&again});
        EXPECT_EQ(again.state, NetworkRequest::kPending) << "not refused as running";
        // The script was made at the start of this pass, so its log holds just the update that
        // ended with 5 and the one now waiting.
        EXPECT_EQ(SentPlayerUpdates().size(), 2u);
    }
}

// Taken out of the game for a lost connection, the end cause says so until the shutdown step,
// which forgets the game and the cause with it.
TEST_F(NetworkServices, ARemovalForALostConnectionIsToldUntilTheShutdown)
{
    SeatBoth();
    EXPECT_EQ(net.module.session.game.GetGameEndCause(), 0u);
    EXPECT_FALSE(net.state.WasRemovedForLostConnection());
    GM::NotifyPlayerRemoved removed(Fenra::kTemporaryMemoryGroup);
    removed.setGameId(0x5150);
    removed.setPlayerId(ScriptedOnlineGame::kLocalId);
    // The player removed is the local one, so this reason becomes the cause of the game's end. The
    // same notification about another player only changes the player count.
    removed.setReason(GM::PLAYER_CONN_LOST);
    online->Service().notify(4, 40, removed);
    online->Idle();
    EXPECT_EQ(net.module.session.game.GetGameEndCause(), 2u);
    EXPECT_TRUE(net.state.WasRemovedForLostConnection());
    ASSERT_TRUE(net.module.session.game.Shutdown());
    // After the shutdown the cause reads 3. That differs from 0, which is read both while seated
    // and after a removal while logged in.
    EXPECT_EQ(net.module.session.game.GetGameEndCause(), 3u);
    EXPECT_FALSE(net.state.WasRemovedForLostConnection());
    EXPECT_EQ(net.module.session.game.GetGame(), nullptr);
    EXPECT_EQ(net.module.GetPlayerSlots().CountPlayers(), 0u);
}

// The hub goes while a game update and a player update run: both end with 2, and on the next
// hub neither counts as running.
TEST_F(NetworkServices, TheHubsDestructionEndsTheRunningAttributeUpdates)
{
    SeatBoth();
    NetworkRequest game, player;
    LobbySettingsRequest settings{};
    AppendText(settings.list, "track", "harbour");
    // The game's update and the player's are tracked apart: both may run in the same frame, and
    // neither is refused because of the other.
    Send(game, settings);
    PlayerAttributesRequest m = Attributes(ann);
    Send(player, m);
    Frame({&game, &player});
    ASSERT_EQ(game.state, NetworkRequest::kPending);
    ASSERT_EQ(player.state, NetworkRequest::kPending);
    // Destroying the script takes the hub with it. The frame that follows runs without a hub and
    // must still complete both requests.
    online.reset();
    Frame({&game, &player});
    ASSERT_EQ(game.state, NetworkRequest::kDone);
    EXPECT_EQ(game.error, 2u);
    ASSERT_EQ(player.state, NetworkRequest::kDone);
    EXPECT_EQ(player.error, 2u);

    online = std::make_unique<ScriptedOnlineGame>(net.module);
    SeatBoth();
    NetworkRequest game2, player2;
    Send(game2, settings);
    PlayerAttributesRequest m2 = Attributes(ann);
    Send(player2, m2);
    Frame({&game2, &player2});
    EXPECT_EQ(game2.state, NetworkRequest::kPending) << "no game update counts as running";
    EXPECT_EQ(player2.state, NetworkRequest::kPending) << "no player update counts as running";
    // The new script's log starts empty, so one request of each kind shows that these updates
    // really went out and were not merely left pending.
    EXPECT_EQ(online->Service().countOf(4, 7), 1u);
    EXPECT_EQ(SentPlayerUpdates().size(), 1u);
}

// A search whose session times out searches once more in a full mesh; a second time out ends it
// with 1.
TEST_F(NetworkServices, ATimedOutSearchIsRetriedOnceInAFullMeshThenFails)
{
    online = std::make_unique<ScriptedOnlineGame>(net.module);
    NetworkRequest search;
    QuickJoinMessage quick{};
    quick.capacity = 4;
    Send(search, quick);
    uint32_t topologies[2] = {};
    // Each pass plays one whole attempt: the request goes out, a session id comes back, and that
    // session then times out. The notification at the end of the first pass makes the frame at the
    // start of the second send the retry.
    for (uint32_t attempt = 0; attempt < 2; ++attempt)
    {
        Frame({&search});
        ASSERT_EQ(online->Service().countOf(4, 13), attempt + 1) << search.state << " " << search.error;
        const auto& sent = online->Service().requests();
        GM::StartMatchmakingRequest start(Fenra::kTemporaryMemoryGroup);
        // The matchmaking request is the newest entry of the log, so the last position is decoded
        // and its job is the one answered below.
        ASSERT_TRUE(online->Service().decodeRequest(sent.size() - 1, start));
        topologies[attempt] = uint32_t(start.getNetworkTopology());
        GM::StartMatchmakingResponse started(Fenra::kTemporaryMemoryGroup);
        // Each attempt gets its own session, 40 and then 41, and the failure has to name the
        // session it ends.
        started.setSessionId(40 + attempt);
        ASSERT_TRUE(online->Service().reply(sent.back().jobId, &started));
        Frame({&search});
        // Being given a session does not finish the search. Its outcome comes later, as a
        // notification.
        EXPECT_EQ(search.state, NetworkRequest::kPending) << attempt;
        GM::NotifyMatchmakingFailed failed(Fenra::kTemporaryMemoryGroup);
        failed.setSessionId(40 + attempt);
        failed.setMatchmakingResult(GM::SESSION_TIMED_OUT);
        online->Service().notify(4, 10, failed);
    }
    // Delivers the second time-out. Were another retry made, this frame would send it and the
    // count below would be 3.
    Frame({&search});
    EXPECT_EQ(topologies[0], 132u);
    // 130 is the full mesh of the retry, while the first attempt asked for 132.
    EXPECT_EQ(topologies[1], 130u);
    ASSERT_EQ(search.state, NetworkRequest::kDone);
    EXPECT_EQ(search.error, 1u);
    EXPECT_EQ(online->Service().countOf(4, 13), 2u) << "one retry only";
}

// A search that made a game completes a create waiting beside it.
TEST_F(NetworkServices, ASearchThatCreatedTheGameCompletesAWaitingCreateToo)
{
    online = std::make_unique<ScriptedOnlineGame>(net.module);
    NetworkRequest create, search;
    CreateGameMessage made{};
    made.visibility = GameService::kPublic;
    made.capacity = 4;
    Send(create, made);
    QuickJoinMessage quick{};
    quick.capacity = 4;
    Send(search, quick);
    Frame({&create, &search});
    ASSERT_EQ(online->Service().countOf(4, 25), 1u) << "the create asked for a dedicated server";
    GM::StartMatchmakingResponse started(Fenra::kTemporaryMemoryGroup);
    started.setSessionId(77);
    ASSERT_TRUE(online->Service().reply(online->Service().lastJobOf(4, 13), &started));
    Frame({&create, &search});
    ASSERT_EQ(search.state, NetworkRequest::kPending);
    ScriptedOnlineGame::Setup setup;
    // The local player is the admin of the new game, as fits a search that created the game
    // instead of joining one.
    setup.localAdmin = true;
    // The setup names session 77, the one the search was given, which ties the game to the search.
    // The create's own request is never answered, so its completion can only come from this game.
    online->SetUp(setup, GM::kMatchmakingSetupContextMember, 77, 0);
    Frame({&create, &search});
    ASSERT_EQ(search.state, NetworkRequest::kDone);
    EXPECT_EQ(search.error, 0u);
    ASSERT_EQ(create.state, NetworkRequest::kDone);
    EXPECT_EQ(create.error, 0u);
    EXPECT_TRUE(net.state.IsInOnlineGame());
    EXPECT_EQ(net.state.GetCurrentGameId(), 0x5150u);
}

TEST_F(NetworkServices, GameReportsCannotBeSentWithoutTheOnlineHub)
{
    // The command holds only the address of the summary, so the summary is declared in the test's
    // scope and outlives the frame that handles the command.
    DriverDetails details;
    // This local hides the fixture's script of the same name, which is never made in this test, so
    // the module has no hub.
    EventReportCommand online{};
    online.details = &details;
    ShortEventReportCommand offline{};
    offline.subkind = 8;
    RankReportCommand rank{};
    NetworkRequest a, b, c;
    Send(a, online);
    Send(b, offline);
    Send(c, rank);
    Frame({&a, &b, &c});
    for (NetworkRequest* r : {&a, &b, &c})
    {
        ASSERT_EQ(r->state, NetworkRequest::kDone);
        EXPECT_EQ(r->error, 1u);
        EXPECT_EQ(r->extra, -1);
        // The first word of the reply repeats the request's id even for a refusal, so a sender can
        // match the reply to its request.
        EXPECT_EQ(RequestReply::Word(*r, 0), r->requestId);
    }
}

TEST_F(NetworkServices, LockerRequestsEndWithOneWhileTheHubIsNotConnected)
{
    NetworkRequestPool& pool = NetworkRequestPool::Instance();
    LockerListRequest list{{kLockerListRequest, 0, 0}, "PROFILEPIC", {nullptr, nullptr, nullptr}};
    LockerDeleteRequest erase{{kLockerDeleteRequest, 0, 0}, 5, "PROFILEPIC"};
    NetworkRequest a, b;
    // These messages go to the pool directly, so the test draws the ids itself and copies them
    // into the headers before starting.
    a.NextId();
    b.NextId();
    list.head.requestId = a.requestId;
    erase.head.requestId = b.requestId;
    // The program's pool hands its records to the module.
    ASSERT_TRUE(pool.Start(a, &list, sizeof list));
    ASSERT_TRUE(pool.Start(b, &erase, sizeof erase));
    // The pool keeps no entry of its own and the module's queue holds both, which shows that the
    // records were handed over.
    EXPECT_TRUE(pool.Entries().empty());
    EXPECT_EQ(a.requestId, list.head.requestId);
    EXPECT_EQ(net.input.requests.GetCount(), 2);
    Frame({&a, &b});
    for (NetworkRequest* r : {&a, &b})
    {
        ASSERT_EQ(r->state, NetworkRequest::kDone);
        EXPECT_EQ(r->error, 1u);
    }
    EXPECT_EQ(uint32_t(a.extra), 0x80060000u) << "a listing carries the error: not connected";
    EXPECT_EQ(RequestReply::Word(a, RequestReply::kCount), 0u);
    EXPECT_EQ(b.extra, -1);
}

TEST_F(NetworkServices, KindsWithoutAServiceAreDroppedWithTheFrame)
{
    // Past the 66 kinds of the router's table.
    NetworkRequest r;
    // The kinds run from 0 to 65, so 66 is the first one outside the table.
    PlainOnlineMessage m{OnlineRequestHeader{66}};
    Send(r, m);
    EXPECT_EQ(net.input.requests.GetCount(), 1);
    Frame({&r});
    EXPECT_EQ(net.input.requests.GetCount(), 0);
    // A dropped message gets no reply, not even an error, so its request stays pending.
    EXPECT_EQ(r.state, NetworkRequest::kPending);
}

// The game's change mark: set in the frame in which the game came, changed or went, by whichever
// path the change took (the summary, the game manager's word on its attributes, the game's
// removal), and gone with that frame's late update. Asking again within the frame changes nothing.
TEST_F(NetworkServices, TheGameChangedMarkLastsTheFrameOfTheChange)
{
    EXPECT_FALSE(net.state.HasGameChanged()) << "no game";
    Frame({});
    EXPECT_FALSE(net.state.HasGameChanged()) << "still none";
    SeatBoth();
    EXPECT_TRUE(net.state.HasGameChanged()) << "joined";
    EXPECT_TRUE(net.state.HasGameChanged()) << "a second ask";
    Frame({});
    // The first frame's late update ends the mark of the joining, but its early update can still
    // bring the new game into the summary. The second frame has nothing left to report.
    Frame({});
    ASSERT_FALSE(net.state.HasGameChanged()) << "frames without news";

    // The script's word comes at once, as it would in the hub's callbacks of the early update.
    online->SetGameAttribute("playlist", "17");
    EXPECT_TRUE(net.state.HasGameChanged()) << "an attribute";
    EXPECT_STREQ(net.state.GetGameAttribute("playlist"), "17");
    // The frame is split by hand here to show that the late update alone clears the mark and that
    // the early update does not set it again.
    net.module.LateUpdate();
    EXPECT_FALSE(net.state.HasGameChanged()) << "the frame ended";
    net.module.EarlyUpdate();
    EXPECT_FALSE(net.state.HasGameChanged()) << "the next frame has no news";

    // A new state reaches the summary in the early update.
    online->SetState(GM::IN_GAME);
    // The late update in this call runs before the new state is noticed, so the mark set by the
    // early update is still there afterwards. The next frame's late update clears it.
    Frame({});
    EXPECT_TRUE(net.state.HasGameChanged()) << "the game's state";
    EXPECT_TRUE(net.state.IsGameInProgress());
    Frame({});
    EXPECT_FALSE(net.state.HasGameChanged());

    // Another player comes, then goes.
    constexpr int64_t kCy = 0x5000000000000021ll;
    GM::NotifyPlayerJoining joining(Fenra::kTemporaryMemoryGroup);
    joining.setGameId(0x5150);
    GM::ReplicatedGamePlayer& cy = joining.getJoiningPlayer();
    cy.setPlayerId(kCy);
    cy.setPersonaName("Cy");
    // A slot other than Ann's, which is slot 0.
    cy.setSlotId(4);
    cy.setPlayerState(GM::ACTIVE_CONNECTED);
    cy.setSlotType(GM::SLOT_PUBLIC);
    // The address is a union, so its IP member has to be made active before it can be fetched and
    // filled.
    cy.getPlayerNetworkAddress().switchActiveMember(Fenra::kIpAddressMember);
    cy.getPlayerNetworkAddress().getIpAddress()->setIp(0x7F000001u);
    online->Service().notify(4, 21, joining);
    // The player counts at once, without a frame, because the notification is handled as it is
    // given.
    ASSERT_EQ(net.state.GetPlayerCount(), 2u);
    EXPECT_TRUE(net.state.HasGameChanged()) << "a player joined";
    Frame({});
    Frame({});
    ASSERT_FALSE(net.state.HasGameChanged());
    GM::NotifyPlayerRemoved removed(Fenra::kTemporaryMemoryGroup);
    removed.setGameId(0x5150);
    removed.setPlayerId(kCy);
    removed.setReason(GM::PLAYER_LEFT);
    online->Service().notify(4, 40, removed);
    // The count falls back to Ann alone and the local player stays in the game, so the mark comes
    // from the player list and not from the game's end.
    ASSERT_EQ(net.state.GetPlayerCount(), 1u);
    EXPECT_TRUE(net.state.IsInOnlineGame());
    EXPECT_TRUE(net.state.HasGameChanged()) << "a player left";
    Frame({});
    EXPECT_FALSE(net.state.HasGameChanged());

    online->Remove();
    EXPECT_FALSE(net.state.IsInOnlineGame());
    EXPECT_TRUE(net.state.HasGameChanged()) << "the game went";
    Frame({});
    EXPECT_FALSE(net.state.HasGameChanged());
}
