/*
 * Drives the GameManager requests through a table: a row holds the names expected, the factories
 * for its messages and a function that makes the call. The first test walks that table with a
 * fresh scene per row, sends three requests and lets the scripted service answer the first, fail
 * the second and leave the third to time out. Callbacks end in a recorder, which notes what they
 * heard as plain text and names, so one body of checks serves operations with quite different
 * callback signatures. Nothing reaches the recorder until the service's idle pass runs, so a check
 * on an outcome has to follow reply or replyError and then idle. The other tests cover an empty
 * callback, a refused allocation and the name lookups.
 */
#include "online/gamemanager/component/gamemanager_component.h"

#include "online/client/core/fake_service.h"
#include "online/client/core/request_recorder_test_support.h"
#include "online/client/tdf/tdf_test_support.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// The GameManager proxy against a scripted service: what each request operation sends, and what
// its callback hears for an answer, an error answer and a time-out.
namespace Fenra::Testing
{
namespace
{
namespace GM = GameManager;

// Holds what one request test needs, wired together. Callbacks and continuations carry the
// addresses of its members, so a scene has to stay where it was built while jobs are pending.
class GameScene
{
public:
    GameScene()
    {
        // The proxy has to be added before the lookup below can find it; 4 is the component id
        // under which it registers.
        addGameManagerComponent(service);
        // The cast is unchecked and keeps a null as null, which is why the table test asserts on
        // proxy before using it.
        proxy = static_cast<GameManagerComponent*>(service.getComponent(4));
    }

    // The continuation that callers bind to a request. It points at this scene's marker, and the
    // rows that pass it expect the text "functor runs" among the bound values.
    FunctorBase then() { return Functor<int>::bind<&BoundContinuation::run>(&marker); }

    // Members are built in this order and destroyed in reverse: the groups take the allocator's
    // address, so it must come first and outlive them, and the service is built and torn down
    // while the groups are still in place.
    CountingAllocator allocator;
    ScopedMemoryGroups groups{&allocator};
    FakeService service;
    // Borrowed from the service; the scene never deletes it.
    GameManagerComponent* proxy = nullptr;
    RequestRecorder recorder;
    BoundContinuation marker;
};

// Makes an empty message of class T behind the common base, so that factories for different
// classes fit the same function pointer in a row. The group is given twice: once to operator new
// for the object itself and once to the constructor.
template <class T> std::unique_ptr<Tdf> MakeGameMessage()
{
    return std::unique_ptr<Tdf>(new (kDefaultMemoryGroup) T(kDefaultMemoryGroup));
}
// The factory for a row without a message of that sort: a command that takes no request, or an
// answer that carries no body.
std::unique_ptr<Tdf> NoGameMessage()
{
    return nullptr;
}

// The top bit is set, so a bound value that was narrowed or sign-extended on its way through the
// job would no longer print as 89abcdef.
constexpr uint32_t kValue = 0x89ABCDEFu;
// Eight different bytes, so a lost or swapped half shows. The expected text is 102030405060708,
// without the leading zero.
constexpr uint64_t kWide = 0x0102030405060708ull;
FenraObjectId ListId()
{
    FenraObjectId id;
    id.id = int64_t(0x7FEDCBA987654321ll);
    // The two halves of the type differ, so mixing them up would show; 0x21 is 33 in decimal.
    id.type.componentId = 4;
    id.type.typeId = 0x21;
    return id;
}

using GameSend = uint32_t (*)(GameScene& scene, Tdf* request, uint32_t* jobIdOut);

// One operation overload and what it should send and deliver. The class names are null where there
// is nothing to expect, and the test turns a null response or error name into the empty string
// before comparing.
struct GameRow
{
    const char* operation;
    // Overloads share an id: the two destroyGame rows both expect 2, and the three removePlayer
    // rows 11.
    uint16_t commandId;
    const char* requestClass;
    const char* responseClass;
    // Null when the callback has no error response to hear. The row still makes an error body, so
    // the test can show that it is not passed on.
    const char* errorClass;
    // Which recorder method the callback is bound to: "error" for errorOnly, "response" for
    // response, "full" for response and error response together.
    const char* kind;
    // The bound values as the recorder prints them, in the order they were passed, each after a
    // space; empty when the operation binds none.
    const char* bound;
    std::unique_ptr<Tdf> (*makeRequest)();
    std::unique_ptr<Tdf> (*makeResponse)();
    std::unique_ptr<Tdf> (*makeError)();
    // Makes the call itself. The request arrives as the base class and is cast back without a
    // check, so makeRequest in the same row must build exactly the class that send casts to.
    GameSend send;
};

// Binds a recorder method as the callback of the given job. It relies on the scene being called s
// where it is used. The method is variadic because the commas between its template arguments would
// otherwise split it into several macro arguments.
#define GM_CB(Job, ...) GM::Job::Callback::bind<&RequestRecorder::__VA_ARGS__>(&s.recorder)

// The lambdas capture nothing, which lets them convert to the plain function pointer in a row.
// Where an operation is overloaded, the callback type and the arguments pick the overload:
// removePlayer with only 0 and 10000 is the plain one, with a functor before them the continued
// one, and with a functor and kWide the one that also binds an id.
const GameRow kGameRows[] = {
    {"createGame", 1, "Fenra::GameManager::CreateGameRequest", "Fenra::GameManager::CreateGameResponse", nullptr,
     "response", " u32 89abcdef", &MakeGameMessage<GM::CreateGameRequest>, &MakeGameMessage<GM::CreateGameResponse>,
     &MakeGameMessage<GM::DestroyGameResponse>, [](GameScene& s, Tdf* r, uint32_t* out) {
         // Bound values come before the last two numbers, which are the requested job id, 0, and
         // the time-out, 10000. Here kValue comes back as " u32 89abcdef".
         return s.proxy->createGame(out, static_cast<GM::CreateGameRequest*>(r),
                                    GM_CB(CreateGameJob, response<GM::CreateGameResponse, uint32_t>), kValue, 0, 10000);
     }},
    {"destroyGame (continued)", 2, "Fenra::GameManager::DestroyGameRequest", "Fenra::GameManager::DestroyGameResponse",
     nullptr, "response", " functor runs", &MakeGameMessage<GM::DestroyGameRequest>,
     &MakeGameMessage<GM::DestroyGameResponse>, &MakeGameMessage<GM::CreateGameResponse>,
     [](GameScene& s, Tdf* r, uint32_t* out) {
         return s.proxy->destroyGame(out, static_cast<GM::DestroyGameRequest*>(r),
                                     GM_CB(DestroyGameContinuedJob, response<GM::DestroyGameResponse, FunctorBase>),
                                     s.then(), 0, 10000);
     }},
    {"destroyGame", 2, "Fenra::GameManager::DestroyGameRequest", "Fenra::GameManager::DestroyGameResponse", nullptr,
     "response", "", &MakeGameMessage<GM::DestroyGameRequest>, &MakeGameMessage<GM::DestroyGameResponse>,
     &MakeGameMessage<GM::CreateGameResponse>, [](GameScene& s, Tdf* r, uint32_t* out) {
         // Without a functor the call picks the overload that binds nothing, hence the empty bound
         // text in this row.
         return s.proxy->destroyGame(out, static_cast<GM::DestroyGameRequest*>(r),
                                     GM_CB(DestroyGameJob, response<GM::DestroyGameResponse>), 0, 10000);
     }},
#define GM_CONTINUED_ROW(name, id, Request)                                                                  \
    {#name, id, "Fenra::GameManager::" #Request, nullptr, nullptr, "error", " functor runs",                 \
     &MakeGameMessage<GM::Request>, &NoGameMessage, &MakeGameMessage<GM::CreateGameResponse>,                 \
     [](GameScene& s, Tdf* r, uint32_t* out) {                                                               \
         return s.proxy->name(out, static_cast<GM::Request*>(r), GM_CB(ContinuedJob, errorOnly<FunctorBase>), \
                              s.then(), 0, 10000);                                                           \
     }}
    GM_CONTINUED_ROW(advanceGameState, 3, AdvanceGameStateRequest),
    GM_CONTINUED_ROW(setGameSettings, 4, SetGameSettingsRequest),
    GM_CONTINUED_ROW(setPlayerCapacity, 5, SetPlayerCapacityRequest),
    GM_CONTINUED_ROW(setGameAttributes, 7, SetGameAttributesRequest),
    GM_CONTINUED_ROW(setPlayerAttributes, 8, SetPlayerAttributesRequest),
    GM_CONTINUED_ROW(removePlayer, 11, RemovePlayerRequest),
    GM_CONTINUED_ROW(setPlayerCustomData, 18, SetPlayerCustomDataRequest),
    GM_CONTINUED_ROW(replayGame, 19, ReplayGameRequest),
    GM_CONTINUED_ROW(returnDedicatedServerToPool, 20, ReturnDedicatedServerToPoolRequest),
    GM_CONTINUED_ROW(leaveGameByGroup, 22, RemovePlayerRequest),
    GM_CONTINUED_ROW(migrateGame, 23, MigrateHostRequest),
    GM_CONTINUED_ROW(setPlayerTeam, 108, SetPlayerTeamRequest),
    GM_CONTINUED_ROW(changeGameTeamId, 109, ChangeTeamIdRequest),
#define GM_PLAIN_ROW(name, id, Request)                                                                      \
    {#name, id, "Fenra::GameManager::" #Request, nullptr, nullptr, "error", "", &MakeGameMessage<GM::Request>, \
     &NoGameMessage, &MakeGameMessage<GM::CreateGameResponse>, [](GameScene& s, Tdf* r, uint32_t* out) {      \
         return s.proxy->name(out, static_cast<GM::Request*>(r), GM_CB(PlainJob, errorOnly<>), 0, 10000);     \
     }}
    GM_PLAIN_ROW(removePlayer, 11, RemovePlayerRequest),
    GM_PLAIN_ROW(cancelMatchmaking, 14, CancelMatchmakingRequest),
    GM_PLAIN_ROW(updateGameHostMigrationStatus, 24, UpdateGameHostMigrationStatusRequest),
    GM_PLAIN_ROW(updateMeshConnection, 29, UpdateMeshConnectionRequest),
    GM_PLAIN_ROW(destroyGameList, 102, DestroyGameListRequest),
#define GM_CONTINUED_WITH_ID_ROW(name, id, Request)                                                          \
    {#name, id, "Fenra::GameManager::" #Request, nullptr, nullptr, "error", " functor runs word 102030405060708", \
     &MakeGameMessage<GM::Request>, &NoGameMessage, &MakeGameMessage<GM::CreateGameResponse>,                 \
     [](GameScene& s, Tdf* r, uint32_t* out) {                                                               \
         return s.proxy->name(out, static_cast<GM::Request*>(r),                                             \
                              GM_CB(ContinuedWithIdJob, errorOnly<FunctorBase, uint64_t>), s.then(), kWide, 0, \
                              10000);                                                                        \
     }}
    GM_CONTINUED_WITH_ID_ROW(removePlayer, 11, RemovePlayerRequest),
    GM_CONTINUED_WITH_ID_ROW(banPlayer, 27, BanPlayerRequest),
    GM_CONTINUED_WITH_ID_ROW(addAdminPlayer, 106, UpdateAdminListRequest),
    GM_CONTINUED_WITH_ID_ROW(removeAdminPlayer, 107, UpdateAdminListRequest),
    GM_CONTINUED_WITH_ID_ROW(migrateAdminPlayer, 110, UpdateAdminListRequest),
#define GM_JOIN_ROW(name, id)                                                                                \
    {#name, id, "Fenra::GameManager::JoinGameRequest", "Fenra::GameManager::JoinGameResponse",                \
     "Fenra::EntryCriteriaError", "full", " u32 89abcdef", &MakeGameMessage<GM::JoinGameRequest>,             \
     &MakeGameMessage<GM::JoinGameResponse>, &MakeGameMessage<EntryCriteriaError>,                            \
     [](GameScene& s, Tdf* r, uint32_t* out) {                                                               \
         return s.proxy->name(out, static_cast<GM::JoinGameRequest*>(r),                                     \
                              GM_CB(JoinGameJob, full<GM::JoinGameResponse, EntryCriteriaError, uint32_t>), kValue, 0, \
                              10000);                                                                        \
     }}
    GM_JOIN_ROW(joinGame, 9),
    GM_JOIN_ROW(joinGameByGroup, 21),
    {"startMatchmaking", 13, "Fenra::GameManager::StartMatchmakingRequest",
     "Fenra::GameManager::StartMatchmakingResponse", "Fenra::GameManager::MatchmakingCriteriaError", "full",
     " u32 89abcdef", &MakeGameMessage<GM::StartMatchmakingRequest>, &MakeGameMessage<GM::StartMatchmakingResponse>,
     &MakeGameMessage<GM::MatchmakingCriteriaError>, [](GameScene& s, Tdf* r, uint32_t* out) {
         // A "full" row: a success fills the response and a failure the criteria error, so both
         // class names are given.
         return s.proxy->startMatchmaking(
             out, static_cast<GM::StartMatchmakingRequest*>(r),
             GM_CB(StartMatchmakingJob, full<GM::StartMatchmakingResponse, GM::MatchmakingCriteriaError, uint32_t>),
             kValue, 0, 10000);
     }},
    {"finalizeGameCreation", 15, "Fenra::GameManager::UpdateGameSessionRequest", nullptr, nullptr, "error",
     " u32 89abcdef", &MakeGameMessage<GM::UpdateGameSessionRequest>, &NoGameMessage,
     &MakeGameMessage<GM::CreateGameResponse>, [](GameScene& s, Tdf* r, uint32_t* out) {
         // The callback hears the error alone, yet a value is bound: the reply has no body and the
         // outcome still has to show the value.
         return s.proxy->finalizeGameCreation(out, static_cast<GM::UpdateGameSessionRequest*>(r),
                                              GM_CB(ValueJob, errorOnly<uint32_t>), kValue, 0, 10000);
     }},
    {"resetDedicatedServer", 25, "Fenra::GameManager::CreateGameRequest", "Fenra::GameManager::JoinGameResponse",
     nullptr, "response", " u32 89abcdef", &MakeGameMessage<GM::CreateGameRequest>,
     &MakeGameMessage<GM::JoinGameResponse>, &MakeGameMessage<EntryCriteriaError>,
     [](GameScene& s, Tdf* r, uint32_t* out) {
         // Takes the request class of createGame but is answered with that of joinGame. Its
         // callback has no error response, so the EntryCriteriaError sent on failure must not show
         // up, while in the join rows it must.
         return s.proxy->resetDedicatedServer(out, static_cast<GM::CreateGameRequest*>(r),
                                              GM_CB(ResetDedicatedServerJob, response<GM::JoinGameResponse, uint32_t>),
                                              kValue, 0, 10000);
     }},
#define GM_LIST_ROW(name, id)                                                                                \
    {#name, id, "Fenra::GameManager::GetGameListRequest", "Fenra::GameManager::GetGameListResponse",          \
     "Fenra::GameManager::MatchmakingCriteriaError", "full", " u32 00000011 u32 89abcdef u32 fffffffe",        \
     &MakeGameMessage<GM::GetGameListRequest>, &MakeGameMessage<GM::GetGameListResponse>,                      \
     &MakeGameMessage<GM::MatchmakingCriteriaError>, [](GameScene& s, Tdf* r, uint32_t* out) {                \
         return s.proxy->name(                                                                               \
             out, static_cast<GM::GetGameListRequest*>(r),                                                   \
             GM_CB(GameListJob,                                                                              \
                   full<GM::GetGameListResponse, GM::MatchmakingCriteriaError, uint32_t, uint32_t, uint32_t>), \
             0x11u, kValue, 0xFFFFFFFEu, 0, 10000);                                                          \
     }}
    GM_LIST_ROW(getGameListSnapshot, 100),
    GM_LIST_ROW(getGameListSubscription, 101),
    {"getFullGameData", 103, "Fenra::GameManager::GetFullGameDataRequest",
     "Fenra::GameManager::GetFullGameDataResponse", nullptr, "response", " functor runs",
     &MakeGameMessage<GM::GetFullGameDataRequest>, &MakeGameMessage<GM::GetFullGameDataResponse>,
     &MakeGameMessage<EntryCriteriaError>, [](GameScene& s, Tdf* r, uint32_t* out) {
         return s.proxy->getFullGameData(out, static_cast<GM::GetFullGameDataRequest*>(r),
                                         GM_CB(FullGameDataJob, response<GM::GetFullGameDataResponse, FunctorBase>),
                                         s.then(), 0, 10000);
     }},
    {"getMatchmakingConfig", 104, nullptr, "Fenra::GameManager::GetMatchmakingConfigResponse", nullptr, "response",
     " functor runs", &NoGameMessage, &MakeGameMessage<GM::GetMatchmakingConfigResponse>,
     &MakeGameMessage<EntryCriteriaError>, [](GameScene& s, Tdf*, uint32_t* out) {
         // The operation has no request parameter, so the Tdf argument stays unnamed; the factory
         // gives null for it anyway.
         return s.proxy->getMatchmakingConfig(
             out, GM_CB(MatchmakingConfigJob, response<GM::GetMatchmakingConfigResponse, FunctorBase>), s.then(), 0,
             10000);
     }},
    {"getGameDataFromId", 105, "Fenra::GameManager::GetGameDataFromIdRequest",
     "Fenra::GameManager::GameBrowserDataList", nullptr, "response", " functor runs",
     &MakeGameMessage<GM::GetGameDataFromIdRequest>, &MakeGameMessage<GM::GameBrowserDataList>,
     &MakeGameMessage<EntryCriteriaError>, [](GameScene& s, Tdf* r, uint32_t* out) {
         return s.proxy->getGameDataFromId(out, static_cast<GM::GetGameDataFromIdRequest*>(r),
                                           GM_CB(GameDataFromIdJob, response<GM::GameBrowserDataList, FunctorBase>),
                                           s.then(), 0, 10000);
     }},
    {"getUserSetGameListSubscription", 111, "Fenra::GameManager::GetUserSetGameListSubscriptionRequest",
     "Fenra::GameManager::GetGameListResponse", "Fenra::GameManager::MatchmakingCriteriaError", "full",
     " object 7fedcba987654321 4/33 u32 89abcdef", &MakeGameMessage<GM::GetUserSetGameListSubscriptionRequest>,
     &MakeGameMessage<GM::GetGameListResponse>, &MakeGameMessage<GM::MatchmakingCriteriaError>,
     [](GameScene& s, Tdf* r, uint32_t* out) {
         return s.proxy->getUserSetGameListSubscription(
             out, static_cast<GM::GetUserSetGameListSubscriptionRequest*>(r),
             GM_CB(UserSetGameListJob,
                   full<GM::GetGameListResponse, GM::MatchmakingCriteriaError, FenraObjectId, uint32_t>),
             ListId(), kValue, 0, 10000);
     }},
};
} // namespace

TEST(GameManagerRequestTest, EveryCommandSendsItsRequestAndDeliversReplyErrorAndTimeOut)
{
    // A new scene per row starts with no requests and no outcomes, so the counts below can be
    // exact: one, two and then three outcomes.
    for (const GameRow& row : kGameRows)
    {
        SCOPED_TRACE(row.operation);
        GameScene scene;
        ASSERT_NE(scene.proxy, nullptr);
        const uint32_t kServerError = 0x00CA0004u;

        // The answer.
        std::unique_ptr<Tdf> request = row.makeRequest();
        // A start value that the operation has to overwrite; if it left the variable alone, the
        // comparison with the returned id would fail.
        uint32_t jobId = 0xDEADu;
        const uint32_t returned = row.send(scene, request.get(), &jobId);
        EXPECT_NE(returned, 0u);
        EXPECT_EQ(returned, jobId);
        ASSERT_EQ(scene.service.requests().size(), 1u);
        // The checks through this reference all come before the next send, which makes another
        // request the last one.
        const FakeService::Request& sent = scene.service.lastRequest();
        EXPECT_EQ(sent.componentId, 4u);
        EXPECT_EQ(sent.commandId, row.commandId);
        EXPECT_EQ(sent.timeoutMs, 10000u);
        EXPECT_EQ(sent.requestedJobId, 0u);
        EXPECT_EQ(sent.jobId, jobId);
        EXPECT_EQ(sent.hasMessage, row.requestClass != nullptr);
        if (row.requestClass != nullptr)
        {
            // This checks the row itself: its factory must build the class it names. The two
            // checks after it look at what was sent.
            EXPECT_STREQ(request->getFullClassName(), row.requestClass);
            // The payload must match a separate encoding of the same request, byte for byte, and
            // must also decode into a fresh message of that class. Index 0 is the only request so
            // far.
            EXPECT_EQ(sent.payload, EncodeHeat2(*request));
            std::unique_ptr<Tdf> decoded = row.makeRequest();
            EXPECT_TRUE(scene.service.decodeRequest(0, *decoded));
        }
        else
        {
            EXPECT_TRUE(sent.payload.empty());
        }
        EXPECT_TRUE(scene.recorder.outcomes.empty()) << "called back inside the call";

        // Null for the error-only rows, so their success is a reply without a body.
        std::unique_ptr<Tdf> response = row.makeResponse();
        ASSERT_TRUE(scene.service.reply(jobId, response.get()));
        scene.service.idle();
        ASSERT_EQ(scene.recorder.outcomes.size(), 1u);
        // A copy, since the later outcomes are added to the same vector and could move its
        // elements.
        const RequestOutcome answered = scene.recorder.outcomes[0];
        EXPECT_EQ(answered.kind, row.kind);
        EXPECT_EQ(answered.responseClass, row.responseClass != nullptr ? row.responseClass : "");
        if (row.responseClass != nullptr)
        {
            EXPECT_EQ(answered.responseGroup, 0x81u);
        }
        EXPECT_EQ(answered.errorClass, "");
        EXPECT_EQ(answered.error, 0u);
        EXPECT_EQ(answered.jobId, jobId);
        // The bound values must come back unchanged after the trip through the job; the failure
        // and the time-out below expect the same text.
        EXPECT_EQ(answered.bound, row.bound);

        // The error answer: the error class when the command has one, never a response.
        uint32_t failedId = 0;
        request = row.makeRequest();
        row.send(scene, request.get(), &failedId);
        // Where the row names no error class, this is a body the callback cannot take. The error
        // code must still arrive, with an empty error class.
        std::unique_ptr<Tdf> error = row.makeError();
        ASSERT_TRUE(scene.service.replyError(failedId, kServerError, error.get()));
        scene.service.idle();
        ASSERT_EQ(scene.recorder.outcomes.size(), 2u);
        const RequestOutcome failed = scene.recorder.outcomes[1];
        EXPECT_EQ(failed.kind, row.kind);
        EXPECT_EQ(failed.responseClass, "");
        EXPECT_EQ(failed.errorClass, row.errorClass != nullptr ? row.errorClass : "");
        EXPECT_EQ(failed.error, kServerError);
        EXPECT_EQ(failed.jobId, failedId);
        EXPECT_EQ(failed.bound, row.bound);

        // No answer within the time-out.
        uint32_t lateId = 0;
        request = row.makeRequest();
        row.send(scene, request.get(), &lateId);
        // One short of the 10000 limit, so the count must stay at two. The next pass adds 2,
        // reaching 10001, and the job has to fail then.
        scene.service.idle(9999);
        EXPECT_EQ(scene.recorder.outcomes.size(), 2u);
        scene.service.idle(2);
        ASSERT_EQ(scene.recorder.outcomes.size(), 3u);
        // The code a callback hears when the time runs out; no reply was scripted for this
        // request.
        EXPECT_EQ(scene.recorder.outcomes[2].error, 0x80040000u);
        EXPECT_EQ(scene.recorder.outcomes[2].jobId, lateId);
        EXPECT_EQ(scene.recorder.outcomes[2].responseClass, "");
        // A time-out also hands back the bound values, so a caller's continuation is not lost when
        // no answer comes.
        EXPECT_EQ(scene.recorder.outcomes[2].bound, row.bound);
    }
}

// A caller may pass a callback bound to nothing. The job must still end when its answer arrives,
// or it would keep waiting under its id.
TEST(GameManagerRequestTest, AnEmptyCallbackConsumesTheReply)
{
    GameScene scene;
    GM::JoinGameRequest request(kDefaultMemoryGroup);
    uint32_t jobId = 0;
    scene.proxy->joinGame(&jobId, &request, GM::JoinGameJob::Callback(), kValue, 0, 10000);
    ASSERT_NE(jobId, 0u);
    GM::JoinGameResponse response(kDefaultMemoryGroup);
    ASSERT_TRUE(scene.service.reply(jobId, &response));
    scene.service.idle();
    // The first reply used up the job, so a second one under the same id finds nobody waiting and
    // returns false.
    EXPECT_FALSE(scene.service.reply(jobId, &response)) << "the job still waits";
}

// When memory for the job is refused, the operation reports 0 both ways and the service sees no
// packet.
TEST(GameManagerRequestTest, AJobThatCannotBeMadeSendsNothing)
{
    GameScene scene;
    GM::CancelMatchmakingRequest request(kDefaultMemoryGroup);
    // Set only after the scene and the request exist, so that the refusal meets the operation
    // under test and not the setup.
    scene.allocator.refuse = true;
    // Not zero, so the check below proves that the operation wrote the 0 itself.
    uint32_t jobId = 0xDEADu;
    EXPECT_EQ(scene.proxy->cancelMatchmaking(&jobId, &request,
                                             GM::PlainJob::Callback::bind<&RequestRecorder::errorOnly<>>(&scene.recorder),
                                             0, 10000),
              0u);
    EXPECT_EQ(jobId, 0u);
    // Lets allocations succeed again before the remaining check and the teardown.
    scene.allocator.refuse = false;
    EXPECT_TRUE(scene.service.requests().empty());
}

TEST(GameManagerComponentTest, NamesItselfAndItsVocabularies)
{
    GameScene scene;
    EXPECT_STREQ(scene.proxy->getComponentName(), "GameManager");
    EXPECT_EQ(scene.proxy->getComponentId(), 4u);
    EXPECT_STREQ(scene.proxy->getCommandName(9), "joinGame");
    EXPECT_STREQ(scene.proxy->getCommandName(111), "getUserSetGameListSubscription");
    // The command ids run from 5 to 7, so 6 belongs to no command. An unknown id gives an empty
    // string, not null, and a caller can print it without a check.
    EXPECT_STREQ(scene.proxy->getCommandName(6), "");
    // A second add keeps the first proxy.
    addGameManagerComponent(scene.service);
    // Comparing the pointers shows that the proxy was not replaced; a pointer or handler kept from
    // the first add stays good.
    EXPECT_EQ(scene.service.getComponent(4), scene.proxy);
}
} // namespace Fenra::Testing
