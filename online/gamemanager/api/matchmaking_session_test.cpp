/*
 * Checks matchmaking from the start request to the end of the session, with the test playing the
 * service and the mesh adapter. MatchmakingScene adds ping sites and a recording listener to
 * ApiScene; run starts and answers a session, found announces the game it led to, and meshCreated
 * reports how connecting that game went. The tests compare what MatchmakingLog heard with the
 * requests the service recorded. A session that finds a game passes through request, reply, set-up
 * notification and mesh result, in that order.
 */
#include "online/gamemanager/api/matchmaking_session.h"

#include <string>
#include <vector>

#include "online/client/core/connection_api.h"
#include "online/gamemanager/api/game_parameters.h"
#include "online/gamemanager/api/game_test_support.h"

#include <gtest/gtest.h>

namespace
{
using namespace Fenra;
using namespace Fenra::Testing;

struct Started
{
    uint32_t error;
    uint32_t jobId;
    // Owned by the API and null for a failed start. It must not be read once the session has
    // ended.
    GMAPI::MatchmakingSession* session;
    // A copy, since the callback's character pointer need not outlive the call.
    std::string text;
};

struct Finished
{
    uint32_t result;
    // The id is kept in place of the pointer, because the API has dropped the session by the time
    // a test looks.
    uint32_t sessionId;
    // Null when the service reported a failure and there is no game.
    GMAPI::Game* game;
};

// Keeps start callbacks, finishes and status updates in separate lists, each in the order heard,
// so a test can check that one kind came and another did not.
class MatchmakingLog : public GMAPI::GameManagerApiListener
{
public:
    void started(uint32_t error, uint32_t jobId, GMAPI::MatchmakingSession* session, const char* text)
    {
        starts.push_back({error, jobId, session, text});
    }
    GMAPI::MatchmakingCallback callback() { return GMAPI::MatchmakingCallback::bind<&MatchmakingLog::started>(this); }
    void onMatchmakingSessionFinished(uint32_t result, GMAPI::MatchmakingSession* session, GMAPI::Game* game) override
    {
        finishes.push_back({result, session->getSessionId(), game});
    }
    void onMatchmakingAsyncStatus(GMAPI::MatchmakingSession* session,
                                  const Msg::MatchmakingAsyncStatusList& list) override
    {
        // Notes how many entries the list had, not the entries, which are only looked at during
        // the call.
        statuses.push_back({session->getSessionId(), list.vectorSize()});
    }
    std::vector<Started> starts;
    std::vector<Finished> finishes;
    std::vector<std::pair<uint32_t, uint32_t>> statuses;
};

// The API of a logged-in racer whose connection holds the service's ping sites.
class MatchmakingScene : public ApiScene
{
public:
    // The ping sites have to be ready before a start; without them startMatchmaking refuses and no
    // request reaches the service.
    MatchmakingScene()
    {
        QosConfigInfo config(kTemporaryMemoryGroup);
        // A default configuration and an empty completion are enough to make the hub count its
        // ping sites as initialized, which the next line confirms.
        scene.hub->getConnectionApi()->getNetworkInfoReporter().start(config, NetworkInfoReporter::Completion());
        EXPECT_TRUE(scene.hub->isPingSiteInitialized());
        api().addListener(&log);
    }
    // Starts a session and answers with the id; the session made.
    GMAPI::MatchmakingSession* run(uint32_t sessionId)
    {
        GMAPI::MatchmakingParameters params(kTemporaryMemoryGroup);
        api().startMatchmaking(params, log.callback());
        Msg::StartMatchmakingResponse response(kTemporaryMemoryGroup);
        response.setSessionId(sessionId);
        // Answers the newest request, so nothing else may be sent between the start and this
        // reply.
        EXPECT_TRUE(service().reply(service().lastRequest().jobId, &response));
        // The lookup gives the first session with the id. When an id is used twice this is the
        // older session, and the new one is found in log.starts.
        return api().getMatchmakingSessionById(sessionId);
    }
    size_t cancels()
    {
        size_t count = 0;
        // Command 14 is the cancel request; starts go out as 13 and are not counted.
        for (const auto& request : service().requests())
            count += request.commandId == 14 ? 1 : 0;
        return count;
    }
    // The game a session found, set up with its matchmaking context.
    void found(uint32_t gameId, uint32_t sessionId, uint32_t fit, uint32_t maxFit, Msg::MatchmakingResult result)
    {
        Msg::NotifyGameSetup setup(kTemporaryMemoryGroup);
        FillGameData(setup.getGameData());
        setup.getGameData().setGameId(gameId);
        AddRosterPlayer(setup.getGameRoster(), {kLocalRacer, kLocalName, 2, Msg::ACTIVE_CONNECTING, 0, 0, 7});
        AddRosterPlayer(setup.getGameRoster(), {70002, "Plover", 0, Msg::ACTIVE_CONNECTED, 0, 2, 9});
        // This context is what ties the game to a session. It is made active before the getter is
        // used, because the lines below write through the pointer.
        setup.getSetupReason().switchActiveMember(Msg::kMatchmakingSetupContextMember);
        Msg::MatchmakingSetupContext* context = setup.getSetupReason().getMatchmakingSetupContext();
        context->setSessionId(sessionId);
        context->setFitScore(fit);
        context->setMaxPossibleFitScore(maxFit);
        context->setMatchmakingResult(result);
        service().notify(4, 20, setup);
    }
    // Plays the adapter's part: tells its listeners that the mesh of the game is up, with error 0,
    // or has failed.
    void meshCreated(GMAPI::Game* game, uint32_t error)
    {
        scene.adapter.tell([&](NetworkMeshAdapterListener* l) { l->networkMeshCreated(game, NetworkAdapterError(error)); });
    }

    MatchmakingLog log;
};

TEST(MatchmakingSessionTest, TheFitIsAPercentageOfTheBestPossibleScore)
{
    // The rows cover a maximum of 0 with and without a score, a score of 0, and the largest
    // uint32_t. 0x80000000 of 0xFFFFFFFF is a trace above one half and rounds to 50 as a float.
    const struct
    {
        uint32_t fit;
        uint32_t maxFit;
        float percent;
    } rows[] = {{0, 0, 100.0f},
                {3, 4, 75.0f},
                {7, 0, 100.0f},
                {1, 3, 33.333332f},
                {0xFFFFFFFFu, 0xFFFFFFFFu, 100.0f},
                {0x80000000u, 0xFFFFFFFFu, 50.0f},
                {0, 9, 0.0f}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.fit) + "/" + std::to_string(row.maxFit));
        // The null API is enough because setResult touches only the session's own fields. A cancel
        // before the result would dereference it.
        GMAPI::MatchmakingSession session(nullptr, 5, 2);
        // Both scores are 0 here and the fit is still 0: the 100 for a maximum of 0 comes from
        // setResult, not from the initial state.
        EXPECT_FLOAT_EQ(session.getFitPercent(), 0.0f);
        EXPECT_FALSE(session.isFinished());
        session.setResult(row.fit, row.maxFit, GMAPI::SUCCESS_JOINED_EXISTING_GAME);
        EXPECT_FLOAT_EQ(session.getFitPercent(), row.percent);
        EXPECT_EQ(session.getFitScore(), row.fit);
        EXPECT_EQ(session.getMaxFitScore(), row.maxFit);
        EXPECT_EQ(session.getResult(), 2u);
        EXPECT_TRUE(session.isFinished());
        EXPECT_FALSE(session.isCancelRequested());
    }
}

TEST(MatchmakingSessionTest, AStartRefusedLocallyReachesTheTitleOnTheNextPass)
{
    struct Row
    {
        bool adapterUp;
        bool pingSites;
        uint32_t error;
    };
    // One row for each local check, in the order startMatchmaking makes them: the adapter is down
    // although the ping sites are ready, then the adapter is up but the ping sites are missing.
    for (const Row row : {Row{false, true, 0x40040000u}, Row{true, false, 0x80190000u}})
    {
        SCOPED_TRACE(row.error);
        // The bare scene is used because MatchmakingScene would already have started the ping
        // sites.
        OnlineGameScene scene(2, false);
        if (row.adapterUp)
            scene.adapter.initialized = true;
        if (row.pingSites)
        {
            QosConfigInfo config(kTemporaryMemoryGroup);
            scene.hub->getConnectionApi()->getNetworkInfoReporter().start(config, NetworkInfoReporter::Completion());
        }
        MatchmakingLog log;
        GMAPI::MatchmakingParameters params(kTemporaryMemoryGroup);
        const uint32_t jobId = scene.api->startMatchmaking(params, log.callback());
        EXPECT_NE(jobId, 0u);
        // The refusal is scheduled and not called directly, so the title holds the job id before
        // the callback names it.
        EXPECT_TRUE(log.starts.empty()) << "never inside the call";
        // Runs the scheduler's waiting work, which delivers the callback under the reserved id.
        scene.service->idle();
        ASSERT_EQ(log.starts.size(), 1u);
        EXPECT_EQ(log.starts[0].error, row.error);
        EXPECT_EQ(log.starts[0].jobId, jobId);
        EXPECT_EQ(log.starts[0].session, nullptr);
        EXPECT_EQ(log.starts[0].text, "");
        EXPECT_TRUE(scene.service->requests().empty());
    }
}

TEST(MatchmakingSessionTest, TheStartRequestCarriesTheGroupTheProtocolTheAddressAndTheGameToMake)
{
    MatchmakingScene s;
    // The parameters get values unlike one another, so a field copied to the wrong place shows up
    // in the checks below.
    GMAPI::MatchmakingParameters params(kTemporaryMemoryGroup);
    params.mSessionDuration = 45000;
    params.mCriteriaData.getGameSizeRulePrefs().setMinPlayerCount(3);
    params.mGameCreationData.mGameName.set("Quay sprint");
    params.mGameCreationData.mNetworkTopology = PEER_TO_PEER_FULL_MESH;
    params.mGameCreationData.mMaxPlayerCapacity = 6;
    // A mesh attribute belongs to the game to be made and a player attribute to the racer. The
    // request has a map for each, and both are checked to hold one entry.
    params.mGameCreationData.mMeshAttributes.insert("tprt")->set("3658");
    params.mPlayerAttributes.insert("car")->set("kite");
    TestGroup group;
    const uint32_t jobId = s.api().startMatchmaking(params, s.log.callback(), &group);
    ASSERT_EQ(s.sent(), 1u);
    EXPECT_EQ(s.request(0).commandId, 13);
    // The recorded request is decoded into a fresh object, so the checks see what was really
    // encoded.
    Msg::StartMatchmakingRequest sent(kTemporaryMemoryGroup);
    ASSERT_TRUE(s.service().decodeRequest(0, sent));
    EXPECT_EQ(sent.getUserGroupId().id, 0x1234);
    EXPECT_EQ(sent.getUserGroupId().type.componentId, 30u);
    EXPECT_EQ(sent.getUserGroupId().type.typeId, 2u);
    // The version string comes from the parameters the API was made with, not from the matchmaking
    // parameters.
    EXPECT_STREQ(sent.getGameProtocolVersionString().c_str(), "dov-1");
    ASSERT_NE(sent.getPlayerNetworkAddress().getIpAddress(), nullptr);
    // The address and the port are the ones ApiScene gave the adapter before the login.
    EXPECT_EQ(sent.getPlayerNetworkAddress().getIpAddress()->getIp(), 0x7F000001u);
    EXPECT_EQ(sent.getPlayerNetworkAddress().getIpAddress()->getPort(), 3659u);
    EXPECT_EQ(sent.getSessionDuration(), 45000u);
    EXPECT_EQ(sent.getCriteriaData().getGameSizeRulePrefs().getMinPlayerCount(), 3u);
    EXPECT_STREQ(sent.getGameName().c_str(), "Quay sprint");
    EXPECT_EQ(sent.getNetworkTopology(), PEER_TO_PEER_FULL_MESH);
    EXPECT_EQ(sent.getMaxPlayerCapacity(), 6u);
    ASSERT_EQ(sent.getMeshAttribs().mapSize(), 1u);
    EXPECT_STREQ(sent.getMeshAttribs().entryAt(0)->value.c_str(), "3658");
    ASSERT_EQ(sent.getPlayerAttribs().mapSize(), 1u);
    EXPECT_STREQ(sent.getPlayerAttribs().entryAt(0)->value.c_str(), "kite");
    // Parked for a day until the reply comes.
    EXPECT_NE(s.service().getScheduler().getJob(jobId), nullptr);
    EXPECT_EQ(s.api().getMatchmakingSessionCount(), 0u) << "no session before the reply";
}

TEST(MatchmakingSessionTest, TheReplyMakesTheSessionOrPassesTheRefusalOn)
{
    // A success, a refusal with a message, and a refusal without a body. In the last case the
    // title gets an empty text and not a null pointer.
    const struct
    {
        uint32_t error;
        const char* criteria;
        const char* text;
    } rows[] = {{0, nullptr, ""}, {0x00D40004u, "Game size rule needs 2 to 8", "Game size rule needs 2 to 8"},
                {0x00D40004u, nullptr, ""}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.error);
        MatchmakingScene s;
        GMAPI::MatchmakingParameters params(kTemporaryMemoryGroup);
        const uint32_t jobId = s.api().startMatchmaking(params, s.log.callback());
        // Two ids are in play: jobId is the title's parked job, which the callback reports, and
        // replyJob is the request's own job, which the service answers.
        const uint32_t replyJob = s.service().lastRequest().jobId;
        if (row.error == 0)
        {
            Msg::StartMatchmakingResponse response(kTemporaryMemoryGroup);
            response.setSessionId(0xB0A7);
            ASSERT_TRUE(s.service().reply(replyJob, &response));
        }
        else
        {
            Msg::MatchmakingCriteriaError criteria(kTemporaryMemoryGroup);
            if (row.criteria != nullptr)
                criteria.setErrMessage(row.criteria);
            ASSERT_TRUE(s.service().replyError(replyJob, row.error, row.criteria != nullptr ? &criteria : nullptr));
        }
        ASSERT_EQ(s.log.starts.size(), 1u);
        EXPECT_EQ(s.log.starts[0].error, row.error);
        EXPECT_EQ(s.log.starts[0].jobId, jobId);
        EXPECT_EQ(s.log.starts[0].text, row.text);
        // The reply handler ends the parked job after the callback, so it is gone from the
        // scheduler on success and on refusal alike.
        EXPECT_EQ(s.service().getScheduler().getJob(jobId), nullptr) << "the job goes unrun";
        if (row.error != 0)
        {
            EXPECT_EQ(s.log.starts[0].session, nullptr);
            EXPECT_EQ(s.api().getMatchmakingSessionCount(), 0u);
            continue;
        }
        GMAPI::MatchmakingSession* session = s.log.starts[0].session;
        ASSERT_NE(session, nullptr);
        EXPECT_EQ(s.api().getMatchmakingSessionByIndex(0), session);
        EXPECT_EQ(session->getSessionId(), 0xB0A7u);
        EXPECT_EQ(session->getApi(), &s.api());
        EXPECT_EQ(session->getFitScore(), 0u);
        EXPECT_EQ(session->getMaxFitScore(), 0u);
        // No result has come yet, so the fit is the initial 0.
        EXPECT_FLOAT_EQ(session->getFitPercent(), 0.0f);
        EXPECT_EQ(session->getMemoryGroup(), 2u);
        EXPECT_FALSE(session->isFinished());
        EXPECT_FALSE(session->isCancelRequested());
    }
}

TEST(MatchmakingSessionTest, AStartGivenUpBeforeTheReplyStillMakesASessionAndCancelsIt)
{
    MatchmakingScene s;
    GMAPI::MatchmakingParameters params(kTemporaryMemoryGroup);
    const uint32_t jobId = s.api().startMatchmaking(params, s.log.callback());
    const uint32_t replyJob = s.service().lastRequest().jobId;
    // Removing the title's job stands for giving up. The request is still open, so the reply
    // arrives and finds no job to report to.
    ASSERT_TRUE(s.service().getScheduler().removeJob(jobId));
    Msg::StartMatchmakingResponse response(kTemporaryMemoryGroup);
    response.setSessionId(31);
    ASSERT_TRUE(s.service().reply(replyJob, &response));
    EXPECT_TRUE(s.log.starts.empty());
    // The session is made all the same, because the service already runs it and the cancel needs
    // its id.
    GMAPI::MatchmakingSession* session = s.api().getMatchmakingSessionById(31);
    ASSERT_NE(session, nullptr);
    EXPECT_TRUE(session->isCancelRequested());
    // Request 0 is the start; request 1 is the cancel, sent while the reply was being handled.
    ASSERT_EQ(s.sent(), 2u);
    EXPECT_EQ(s.request(1).commandId, 14);
    Msg::CancelMatchmakingRequest cancel(kTemporaryMemoryGroup);
    ASSERT_TRUE(s.service().decodeRequest(1, cancel));
    EXPECT_EQ(cancel.getSessionId(), 31u);

    // A refusal after the title gave up reaches nobody and makes nothing.
    const uint32_t secondJob = s.api().startMatchmaking(params, s.log.callback());
    const uint32_t second = s.service().lastRequest().jobId;
    ASSERT_TRUE(s.service().getScheduler().removeJob(secondJob));
    ASSERT_TRUE(s.service().replyError(second, 0x00D40004u, nullptr));
    EXPECT_TRUE(s.log.starts.empty());
    // The one session is still 31: asking for a cancel does not remove it, and the refused start
    // added none.
    EXPECT_EQ(s.api().getMatchmakingSessionCount(), 1u);
    EXPECT_EQ(s.cancels(), 1u);
}

TEST(MatchmakingSessionTest, CancelSendsWhileRunningAndNothingOnceFinished)
{
    MatchmakingScene s;
    GMAPI::MatchmakingSession* session = s.run(12);
    ASSERT_NE(session, nullptr);
    session->cancel();
    session->cancel();
    // Each call on a running session sends its own request, so two calls give two.
    EXPECT_EQ(s.cancels(), 2u);
    EXPECT_TRUE(session->isCancelRequested());
    GMAPI::MatchmakingSession* other = s.run(13);
    ASSERT_NE(other, nullptr);
    // Sets the result by hand, which marks the session as finished without a word from the
    // service.
    other->setResult(1, 2, GMAPI::SESSION_TIMED_OUT);
    other->cancel();
    // Still the two from the first session; on the finished one cancel only sets the flag.
    EXPECT_EQ(s.cancels(), 2u);
    EXPECT_TRUE(other->isCancelRequested());
}

TEST(MatchmakingSessionTest, SessionsAreFoundByPlaceInStartOrderAndByTheFirstOfAnId)
{
    MatchmakingScene s;
    GMAPI::MatchmakingSession* first = s.run(40);
    GMAPI::MatchmakingSession* second = s.run(41);
    // Uses the id 40 again, which the API accepts as a further session.
    GMAPI::MatchmakingSession* third = s.run(40);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(s.api().getMatchmakingSessionByIndex(0), first);
    EXPECT_EQ(s.api().getMatchmakingSessionByIndex(1), second);
    // The third session is taken from the log, since third came from a lookup by id and points to
    // the first one.
    EXPECT_EQ(s.api().getMatchmakingSessionByIndex(2), s.log.starts[2].session);
    EXPECT_EQ(s.api().getMatchmakingSessionByIndex(3), nullptr);
    EXPECT_EQ(s.api().getMatchmakingSessionById(40), first);
    EXPECT_EQ(s.api().getMatchmakingSessionById(42), nullptr);
    EXPECT_NE(s.log.starts[2].session, first) << "each reply its own session";
}

TEST(MatchmakingSessionTest, AFailureEndsTheSessionWithItsResultOrAsCancelled)
{
    // Without a cancel the announced result is passed on as it is, 3 as 3 and 5 as 5. Once a
    // cancel was asked for, the title hears 4, SESSION_CANCELED, even if the service announced a
    // success.
    const struct
    {
        bool cancelled;
        Msg::MatchmakingResult announced;
        uint32_t result;
    } rows[] = {{false, Msg::SESSION_TIMED_OUT, 3}, {false, Msg::SESSION_TERMINATED, 5},
                {true, Msg::SESSION_TIMED_OUT, 4}, {true, Msg::SUCCESS_CREATED_GAME, 4}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.result);
        MatchmakingScene s;
        // Sessions on both sides of the ending one show that only 51 is taken out and that the
        // others keep their order.
        GMAPI::MatchmakingSession* before = s.run(50);
        GMAPI::MatchmakingSession* ending = s.run(51);
        GMAPI::MatchmakingSession* after = s.run(52);
        if (row.cancelled)
            ending->cancel();
        Msg::NotifyMatchmakingFailed failed(kTemporaryMemoryGroup);
        failed.setSessionId(51);
        failed.setMaxPossibleFitScore(80);
        failed.setMatchmakingResult(row.announced);
        // Notification 10 of component 4 reports that a session ended without a game.
        s.service().notify(4, 10, failed);
        ASSERT_EQ(s.log.finishes.size(), 1u);
        EXPECT_EQ(s.log.finishes[0].result, row.result);
        EXPECT_EQ(s.log.finishes[0].sessionId, 51u);
        EXPECT_EQ(s.log.finishes[0].game, nullptr);
        EXPECT_EQ(s.api().getMatchmakingSessionCount(), 2u);
        EXPECT_EQ(s.api().getMatchmakingSessionByIndex(0), before);
        EXPECT_EQ(s.api().getMatchmakingSessionByIndex(1), after);
        // An unknown session changes nothing.
        failed.setSessionId(77);
        s.service().notify(4, 10, failed);
        EXPECT_EQ(s.log.finishes.size(), 1u);
    }
}

TEST(MatchmakingSessionTest, StatusReachesTheListenersOnlyWhileNoCancelWasAsked)
{
    MatchmakingScene s;
    GMAPI::MatchmakingSession* session = s.run(60);
    Msg::NotifyMatchmakingAsyncStatus status(kTemporaryMemoryGroup);
    status.setSessionId(60);
    // Two empty entries, so that the length 2 can be recognised in the log.
    ASSERT_NE(status.getMatchmakingAsyncStatusList().pullBack(), nullptr);
    ASSERT_NE(status.getMatchmakingAsyncStatusList().pullBack(), nullptr);
    s.service().notify(4, 12, status);
    // 61 belongs to no session, so this update is dropped.
    status.setSessionId(61);
    s.service().notify(4, 12, status);
    session->cancel();
    status.setSessionId(60);
    s.service().notify(4, 12, status);
    // Only the first of the three updates is heard: the second names an unknown session, and the
    // third comes after the cancel.
    EXPECT_EQ(s.log.statuses, (std::vector<std::pair<uint32_t, uint32_t>>{{60, 2}}));
}

TEST(MatchmakingSessionTest, AFoundGameEndsTheSessionOnceItIsSetUp)
{
    struct Row
    {
        bool cancelled;
        uint32_t meshError;
        uint32_t result;
        float percent;
    };
    // With the mesh up the session ends as announced, with 3 of 4 giving 75 percent. A mesh error
    // gives 6 and a cancel gives 4; in both cases the scores are not taken over and the fit stays
    // 0.
    const Row rows[] = {{false, 0, 1, 75.0f}, {false, 3, 6, 0.0f}, {true, 0, 4, 0.0f}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.result);
        MatchmakingScene s;
        GMAPI::MatchmakingSession* session = s.run(70);
        s.found(0x700, 70, 3, 4, Msg::SUCCESS_JOINED_NEW_GAME);
        GMAPI::Game* game = s.api().getGame(0x700);
        ASSERT_NE(game, nullptr);
        EXPECT_TRUE(s.log.finishes.empty()) << "the session waits for the mesh";
        if (row.cancelled)
            session->cancel();
        // No row expects -1, so a reader that was never called cannot pass for one that read 0.
        float percent = -1.0f;
        // MatchmakingLog does not keep the fit, and the session is gone after the finish, so this
        // listener reads it during the call.
        struct Reader : GMAPI::GameManagerApiListener
        {
            float* percent;
            void onMatchmakingSessionFinished(uint32_t, GMAPI::MatchmakingSession* done, GMAPI::Game*) override
            {
                *percent = done->getFitPercent();
            }
        } reader;
        reader.percent = &percent;
        s.api().addListener(&reader);
        // The mesh result is what ends the session; the set-up notification alone left it running.
        s.meshCreated(game, row.meshError);
        ASSERT_EQ(s.log.finishes.size(), 1u);
        EXPECT_EQ(s.log.finishes[0].result, row.result);
        EXPECT_EQ(s.log.finishes[0].sessionId, 70u);
        EXPECT_FLOAT_EQ(percent, row.percent);
        EXPECT_EQ(s.api().getMatchmakingSessionCount(), 0u);
        // The job that waited for this game's mesh is gone as well, whichever way it ended.
        EXPECT_EQ(s.api().findJobForGame(0x700), nullptr);
        // The reader is declared after the scene and so is destroyed first. It has to be taken off
        // the API before that.
        s.api().removeListener(&reader);
        if (row.result == 1)
        {
            EXPECT_EQ(s.log.finishes[0].game, game);
            EXPECT_EQ(s.api().getGame(0x700), game) << "the session's game stays";
        }
        else
        {
            ASSERT_GE(s.sent(), 1u);
            // For a failed mesh or a cancelled session the last request sent is command 11, by
            // which the API gives up the racer's place in the game.
            EXPECT_EQ(s.service().lastRequest().commandId, 11) << "a game not taken is left";
        }
    }
}
} // namespace
