/*
 * Sends finished-event reports, career synchronisations and best-score lookups through the
 * published network module to a local TLS server, then checks the request's result and what the
 * server read. A started request waits until LateUpdate hands it to the service; EarlyUpdate takes
 * in answers, and the request's own Update then makes its result visible. Reports the server
 * accepts come back as result notifications, which are cloned into a list that the tests index by
 * arrival. A test connects first and then signs in, because signing in registers the report
 * families and installs the handler that fills the list.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "netsdk/proto/proto_ssl.h"
#include "network/game_report_commands.h"
#include "network/network_module.h"
#include "network/network_request_pool.h"
#include "network/online_peer_test_support.h"
#include "network/service_requests.h"
#include "network/services/server_sign_in_test_support.h"
#include "online/client/components/authentication_component.h"
#include "online/client/core/component_manager.h"
#include "online/client/core/fenra_error.h"
#include "online/client/core/fenra_hub.h"
#include "online/client/core/login_manager.h"
#include "online/client/core/online_test_server.h"
#include "online/client/usermanager/user_manager.h"
#include "online/components/gamereporting/gamereporting_component.h"
#include "online/components/gamereporting/gamereporting_report_types.h"
#include "online/components/vantix/vantix_messages.h"
#include "online/gamemanager/component/gamemanager_component.h"
#include "online/gamemanager/messages/gamemanager_names.h"

// The game's reports and best-score lookups through the network module against the local
// online-services server over TLS: what the server read comes back in its result notification.
namespace
{
using Fenra::Testing::OnlineTestServer;
namespace RP = Fenra::GameReporting::PRV;

// The reports the server announces back, as it read them.
// The answer to a game's creation.
struct Created
{
    // Set by a failed answer too, so the wait in HostAGame ends on an error and the error code is
    // looked at afterwards.
    bool answered = false;
    uint32_t error = 0;
    uint64_t gameId = 0;
    // A null response leaves the game id at 0, the value HostAGame also returns for failure. The
    // last two callback arguments are not used.
    void heard(Fenra::GameManager::CreateGameResponse* response, uint32_t answerError, uint32_t, uint32_t)
    {
        answered = true;
        error = answerError;
        gameId = response != nullptr ? response->getGameId() : 0;
    }
};

// The results in the order they arrived. The list grows over a whole test, so a report's index is
// the number of reports accepted before it.
struct Announced
{
    struct Result
    {
        // 0 for a report sent the offline way, otherwise the id of the online game it belongs to.
        uint64_t gameId;
        // An owned copy, or null when the notification carried no report; the tests check for null
        // before they cast.
        std::unique_ptr<Fenra::Tdf> report;
    };
    std::vector<Result> results;
    // The list keeps its own clone, so a result can be read many frames after the handler
    // returned, whatever becomes of the notification.
    void heard(Fenra::GameReporting::ResultNotification* notification)
    {
        Fenra::Tdf* held = notification->getData().get();
        results.push_back({notification->getGameId(),
                           std::unique_ptr<Fenra::Tdf>(held != nullptr ? held->clone(Fenra::kDefaultMemoryGroup)
                                                                       : nullptr)});
    }
};

// Irregular figures in every field, so that a value taken from the wrong field shows.
DriverDetails Career()
{
    DriverDetails d;
    d.racerRank = 11;
    d.copRank = 7;
    // One more than racerBounty and copBounty together (2345 + 5000000 = 5002345), so a total that
    // was added up instead of copied would show.
    d.totalBounty = 5002346;
    d.careerTotal = 31;
    d.shortcutsFound = 9;
    d.milestoneProgressRace = 30;
    d.milestoneProgressPursuit = 37;
    d.racerBounty = 2345;
    d.racerGoldEvents = 2;
    d.racerCarsDriven = 3;
    d.milestoneProgressRacer = 51;
    d.copBounty = 5000000;
    d.copGoldEvents = 4;
    d.copCarsDriven = 5;
    d.milestoneProgressCop = 44;
    d.completion = 33333;
    // The levels do not share the order of the milestones below: cop level 0 (21) belongs with cop
    // milestone 1 (1001) in mWeapon9, and cop level 3 (24) with milestone 0 (1000) in mWeapon1.
    const uint8_t cop[4] = {21, 22, 23, 24};
    const uint8_t racer[4] = {25, 26, 27, 28};
    std::memcpy(d.copWeaponLevels, cop, 4);
    std::memcpy(d.racerWeaponLevels, racer, 4);
    d.copCarsUnlocked = 6;
    d.racerCarsUnlocked = 8;
    // Every milestone pair is the current figure and then the next one, 100 higher: pair 4 here is
    // {1004, 1104} and arrives as mCopBusts and mCopBustsNext. The thousands tell the arrays apart
    // and the last digit gives the index.
    for (uint32_t i = 0; i < 5; ++i)
        d.copMilestones[i] = {1000 + i, 1100 + i};
    for (uint32_t i = 0; i < 7; ++i)
        d.drivingMilestones[i] = {2000 + i, 2100 + i};
    d.distanceMilestone = {3000, 3100};
    for (uint32_t i = 0; i < 7; ++i)
        d.timeMilestones[i] = {4000 + i, 4100 + i};
    d.totalDistanceMilli = 31250;
    d.copDistanceMilli = 10750;
    d.racerDistanceMilli = 20500;
    for (uint32_t i = 0; i < 5; ++i)
        d.socialMilestones[i] = {5000 + i, 5100 + i};
    return d;
}

// The families of the reports the server sends back, so that the notification reads them.
void RegisterReportFamilies(bool on)
{
    // Each row pairs a family's register function with its deregister function. A test that reads
    // a report of another family needs a row here, or the notification cannot be read into that
    // class.
    void (*const families[][2])() = {
        {&RP::Interceptor::registerTdfs, &RP::Interceptor::deregisterTdfs},
        {&RP::PursuitRace::registerTdfs, &RP::PursuitRace::deregisterTdfs},
        {&RP::Race::registerTdfs, &RP::Race::deregisterTdfs},
        {&RP::RapidResponses::registerTdfs, &RP::RapidResponses::deregisterTdfs},
        {&RP::RoadRules::registerTdfs, &RP::RoadRules::deregisterTdfs},
        {&RP::OfflineSync::registerTdfs, &RP::OfflineSync::deregisterTdfs},
    };
    // Column 0 registers and column 1 deregisters, so one table serves SignIn and TearDown and the
    // two cannot drift apart.
    for (const auto& family : families)
        family[on ? 0 : 1]();
}

// Joins the server, the network module and the sign-in session with the places where answers land.
// The callbacks are bound to the addresses of announced and created, so the module has to be shut
// down before these members go; TearDown does that.
class StatsServiceServerTest : public ::testing::Test
{
protected:
    // The order matters: the cloned reports go while their families are still registered, and the
    // families are deregistered while the hub, whose memory groups hold their records, still
    // exists. The module is released after both.
    void TearDown() override
    {
        announced.results.clear();
        // False when the test stopped before SignIn registered the families, for example on a
        // failed connection; there is nothing to take back then.
        if (registered)
            RegisterReportFamilies(false);
        // Shutdown may need several calls: it is repeated until it returns true, and Release
        // follows after that.
        while (!net.module.Shutdown())
        {
        }
        net.module.Release();
        // The call takes no connection, so it acts on state outside the fixture; clearing it keeps
        // this test's CA certificates from carrying over into the next.
        ProtoSslClrCACerts();
    }
    // Sends before it receives. A request that the service refuses by itself is therefore handed
    // over and answered within one Frame, which the check before the login relies on.
    void Frame()
    {
        Dispatch();
        net.module.EarlyUpdate();
    }
    // Hands the waiting requests to the services without reading what the server sent: a job
    // just started stays in flight however quickly the server answers.
    void Dispatch() { net.module.LateUpdate(net.input); }
    // The session was built with Frame as its step, so the network keeps moving while the
    // condition is awaited.
    template <class Done> bool RunUntil(Done done) { return session.RunUntil(done); }
    // Waits for a request that Start has already begun; Send is for one not yet started. The
    // request's state changes in its own Update, so the condition has to call it on each pass.
    bool Run(NetworkRequest& request)
    {
        return RunUntil([&] {
            request.Update();
            return request.state == NetworkRequest::kDone;
        });
    }
    // Queues the message without running a frame, so a test can choose between Dispatch and Frame
    // for what follows. The size comes from the concrete command type, so pass the command itself
    // and not a base or a pointer.
    template <class T> bool Start(NetworkRequest& request, T& message)
    {
        // Reset lets a finished request be used again, and NextId gives it a fresh id so that an
        // answer to its previous use is not taken for this one.
        request.Reset();
        request.NextId();
        // The id has to be in the header before Start, since the service uses it to name the
        // request it ends.
        message.header.requestId = request.requestId;
        return request.Start(&message, sizeof message, nullptr, nullptr);
    }
    template <class T> bool Send(NetworkRequest& request, T& message) { return session.Send(request, message); }

    void Connect()
    {
        // The suffix is the low 24 bits of the fixture's address in decimal, so it has at most
        // eight digits (16777215).
        session.Connect(server, "garganey" + std::to_string(reinterpret_cast<uintptr_t>(this) & 0xFFFFFF));
        // The hub pointer is valid from here on; SignIn and HostAGame use it without a check of
        // their own.
        hub = session.hub;
    }
    // Needs Connect first. A fatal assertion inside session.SignIn leaves that function but not
    // this one, hence the check after the call; the tests repeat the same check after this method.
    void SignIn()
    {
        session.SignIn();
        if (::testing::Test::HasFatalFailure())
            return;
        // The registry takes its records from the hub's memory groups.
        RegisterReportFamilies(true);
        // Set right after the registration, so that TearDown takes it back even when one of the
        // assertions below ends the sign-in early.
        registered = true;
        const Fenra::User* user = hub->getUserManager()->getLocalUser(0);
        ASSERT_NE(user, nullptr);
        // The result and career maps in the reports are keyed by this id, so the lookups in the
        // tests depend on it.
        userId = int64_t(user->getId());
        // What the server reads comes back here instead of to the service's empty handler.
        auto* reports = static_cast<Fenra::GameReportingComponent*>(
            hub->getComponentManager(0)->getGameReportingComponent());
        // The component exists because the service makes it when the hub is created. Setting the
        // handler earlier would not last, as the service installs its own empty one at that point.
        ASSERT_NE(reports, nullptr);
        reports->setResultNotificationHandler(
            Fenra::GameReporting::ResultHandler::bind<&Announced::heard>(&announced));
    }
    // The count is the total since the test began, not since the last call. It waits for at least
    // that many and then demands exactly that many, so a report that should have been held back
    // fails this call or a later one.
    bool Announces(size_t count)
    {
        return RunUntil([&] { return announced.results.size() >= count; }) && announced.results.size() == count;
    }
    // The id of a game the signed-in player hosts on the server: the server takes online reports
    // only for a game their sender is in. 0 when it was not made.
    uint64_t HostAGame()
    {
        // Needs a finished SignIn. The game manager component is added here because the stats
        // service makes just the rivalry and game reporting ones.
        Fenra::ComponentManager* components = hub->getComponentManager(0);
        Fenra::addGameManagerComponent(*components);
        auto* games = static_cast<Fenra::GameManagerComponent*>(
            components->getComponent(Fenra::GameManager::kGameManagerComponentId));
        if (games == nullptr)
            return 0;
        Fenra::GameManager::CreateGameRequest request(Fenra::kTemporaryMemoryGroup);
        request.setMaxPlayerCapacity(4);
        // Cleared before the call, so that an earlier answer cannot satisfy the wait below.
        created = {};
        // The answer goes into a fixture member and not a local, so one that comes after the wait
        // has given up still has a place to land.
        games->createGame(nullptr, &request, Fenra::GameManager::CreateGameJob::Callback::bind<&Created::heard>(&created),
                          0, 0, 10000);
        // A wait that ran out and an answer with an error both give 0.
        return RunUntil([&] { return created.answered; }) && created.error == 0 ? created.gameId : 0;
    }
    // The pair tells where a request ended. A report that went through gives 0 and 0, a lookup 0
    // and -1. A refusal by the service gives 1 and -1, or 7 and -1 when its job table is full. A
    // server's refusal of a report gives 1 and the server's code, and a cancelled report 1 and
    // ERR_CANCELED.
    static void ExpectResult(const NetworkRequest& request, uint32_t error, int32_t extra, const char* what)
    {
        EXPECT_EQ(request.state, NetworkRequest::kDone) << what;
        EXPECT_EQ(request.error, error) << what;
        EXPECT_EQ(request.extra, extra) << what;
    }

    // Declared first and so destroyed last: the module and the session that talk to it are gone
    // before it.
    OnlineTestServer server;
    online_test::PublishedNetwork net;
    // Holds a reference to net and calls back into the fixture, so it has to stay declared after
    // net.
    online_test::ServerSignIn session{net, [this] { Frame(); }};
    Fenra::FenraHub* hub = nullptr;
    int64_t userId = 0;
    bool registered = false;
    Announced announced;
    Created created;
};

// The common single-player command; the tests change its subkind to reach the other report
// classes. It stores the details pointer without copying, so the summary must live until the
// report has been sent.
ShortEventReportCommand RaceSingle(const DriverDetails* details)
{
    ShortEventReportCommand m;
    m.subkind = 8;
    // Too large for 32 bits on purpose: cut to them it would be 1645032704 and the score 1645032
    // instead of 5940000.
    m.timeMicroseconds = 5940000000ull;
    m.userIndex = 0;
    m.bounty = 4321;
    m.attempts = 3;
    m.targetMet = 1;
    m.beatChallenge = 1;
    // 1 makes the record a cop's (vehicle type 1) and 0 a racer's (type 2), in the report classes
    // that take the side from this flag.
    m.copFlag = 1;
    m.eventId = 1203;
    // Differs from eventId so that a report shows which of the two fields it was filled from.
    m.freedriveEventId = 77;
    m.vehicleId = 0x51;
    m.opponentVehicleId = 0x52;
    m.details = details;
    return m;
}

// Goes through the single-player subkinds 8, 10, 11 and then 0, 4, 5 and 9 with one command that
// is altered between sends. A field set for one step stays set for the next, so a new step has to
// state what it depends on.
TEST_F(StatsServiceServerTest, AFinishedRaceReachesTheServerWithItsRecordAndTheCareer)
{
    Connect();
    if (HasFatalFailure())
        return;
    NetworkRequest request;
    const DriverDetails career = Career();
    ShortEventReportCommand single = RaceSingle(&career);
    // Start with a single Frame, not Send: the refusal has to be there after one frame, without
    // waiting for the server.
    ASSERT_TRUE(Start(request, single));
    Frame();
    request.Update();
    ExpectResult(request, 1, -1, "a single-player report before the login is refused in the next frame");
    EXPECT_TRUE(announced.results.empty());

    SignIn();
    if (HasFatalFailure())
        return;
    // The same command goes out again after the sign-in, which shows that the first refusal came
    // from the missing login and not from the contents.
    ASSERT_TRUE(Send(request, single)) << server.log();
    ExpectResult(request, 0, 0, "race_single");
    // The request's result and the notification are separate messages, so a finished request does
    // not mean that the report has been announced yet.
    ASSERT_TRUE(Announces(1)) << server.log();
    EXPECT_EQ(announced.results[0].gameId, 0u);
    ASSERT_NE(announced.results[0].report, nullptr);
    // The cast below is unchecked, so the class id is asserted before it.
    ASSERT_EQ(announced.results[0].report->getTdfId(), 0x1E1B52EFu) << "Race::SinglePlayerReport";
    const auto& race = static_cast<const RP::Race::SinglePlayerReport&>(*announced.results[0].report);
    ASSERT_EQ(race.getRaceResults().mapSize(), 1u);
    const RP::Race::Race* record = race.getRaceResults().find(userId);
    ASSERT_NE(record, nullptr) << "keyed by the local user's id";
    EXPECT_EQ(record->getScore(), 5940000) << "5,940,000,000 microseconds in milliseconds";
    EXPECT_EQ(record->getAttempts(), 3u);
    EXPECT_EQ(record->getTargetMet(), 1u);
    EXPECT_TRUE(record->getBeatChallenge());
    EXPECT_EQ(record->getEventId(), 1203u);
    EXPECT_EQ(record->getVehicleId(), 0x51u);
    EXPECT_EQ(record->getPlaylistId(), -1) << "the class default";
    EXPECT_FALSE(record->getFinishedFirst());

    // Every member of the career record, from the summary's fields.
    ASSERT_EQ(race.getDriverDetails().mapSize(), 1u);
    const RP::DriverDetails* d = race.getDriverDetails().find(userId);
    ASSERT_NE(d, nullptr);
    // The expected number names its source: 4106 is the second figure of time milestone 6, 2001
    // the first of driving milestone 1, and 25 racer weapon level 0. The last two meet in
    // mWeapon8, since levels and milestones are ordered differently. mMarker has no source in the
    // summary and is expected as 1.
    const struct
    {
        const char* member;
        uint32_t got;
        uint32_t expected;
    } rows[] = {
        {"mCopBustsNext", d->getCopBustsNext(), 1104},
        {"mCopBusts", d->getCopBusts(), 1004},
        {"mCopCarsUsed", d->getCopCarsUsed(), 5},
        {"mCopCarsUnlocked", d->getCopCarsUnlocked(), 6},
        {"mCopAwardEvents", d->getCopAwardEvents(), 4},
        {"mCopGamesModeANext", d->getCopGamesModeANext(), 5100},
        {"mCopGamesModeA", d->getCopGamesModeA(), 5000},
        {"mCopGamesModeBNext", d->getCopGamesModeBNext(), 5101},
        {"mCopGamesModeB", d->getCopGamesModeB(), 5001},
        {"mMilestoneProgress2", d->getMilestoneProgress2(), 44},
        {"mWeapon2Level", d->getWeapon2Level(), 23},
        {"mWeapon2HitsNext", d->getWeapon2HitsNext(), 1102},
        {"mWeapon2Hits", d->getWeapon2Hits(), 1002},
        {"mCopRank", d->getCopRank(), 7},
        {"mCrashes", d->getCrashes(), 4006},
        {"mCrashesNext", d->getCrashesNext(), 4106},
        {"mWeapon4Level", d->getWeapon4Level(), 22},
        {"mWeapon4HitsNext", d->getWeapon4HitsNext(), 1103},
        {"mWeapon4Hits", d->getWeapon4Hits(), 1003},
        {"mCopBounty", d->getCopBounty(), 5000000},
        {"mDrift", d->getDrift(), 3000},
        {"mDriftNext", d->getDriftNext(), 3100},
        {"mTotalDistance", d->getTotalDistance(), 31},
        {"mMilestoneProgress0", d->getMilestoneProgress0(), 30},
        {"mDriveDistance", d->getDriveDistance(), 4005},
        {"mDriveDistanceNext", d->getDriveDistanceNext(), 4105},
        {"mWeapon1Level", d->getWeapon1Level(), 24},
        {"mWeapon1HitsNext", d->getWeapon1HitsNext(), 1100},
        {"mWeapon1Hits", d->getWeapon1Hits(), 1000},
        {"mWeapon8Level", d->getWeapon8Level(), 25},
        {"mWeapon8FiredNext", d->getWeapon8FiredNext(), 2101},
        {"mWeapon8Fired", d->getWeapon8Fired(), 2001},
        {"mFullNitrousNext", d->getFullNitrousNext(), 4102},
        {"mFullNitrous", d->getFullNitrous(), 4002},
        {"mNitrousTimeNext", d->getNitrousTimeNext(), 4101},
        {"mNearMisses", d->getNearMisses(), 4003},
        {"mNearMissesNext", d->getNearMissesNext(), 4103},
        {"mMilestoneProgress1", d->getMilestoneProgress1(), 37},
        {"mOncoming", d->getOncoming(), 2006},
        {"mOncomingNext", d->getOncomingNext(), 2106},
        {"mRacerGamesModeCNext", d->getRacerGamesModeCNext(), 5102},
        {"mRacerGamesModeC", d->getRacerGamesModeC(), 5002},
        {"mWeapon9Level", d->getWeapon9Level(), 21},
        {"mWeapon9HitsNext", d->getWeapon9HitsNext(), 1101},
        {"mWeapon9Hits", d->getWeapon9Hits(), 1001},
        {"mRacerCarsUsed", d->getRacerCarsUsed(), 3},
        {"mRacerBustsNext", d->getRacerBustsNext(), 2104},
        {"mRacerBusts", d->getRacerBusts(), 2004},
        {"mRacerCarsUnlocked", d->getRacerCarsUnlocked(), 8},
        {"mRacerAwardEvents", d->getRacerAwardEvents(), 2},
        {"mRacerGamesModeANext", d->getRacerGamesModeANext(), 5103},
        {"mRacerGamesModeA", d->getRacerGamesModeA(), 5003},
        {"mRacerGamesModeBNext", d->getRacerGamesModeBNext(), 5104},
        {"mRacerGamesModeB", d->getRacerGamesModeB(), 5004},
        {"mMilestoneProgress3", d->getMilestoneProgress3(), 51},
        {"mWeapon6Level", d->getWeapon6Level(), 27},
        {"mWeapon6HitsNext", d->getWeapon6HitsNext(), 2102},
        {"mWeapon6Hits", d->getWeapon6Hits(), 2002},
        {"mRacerRank", d->getRacerRank(), 11},
        {"mWeapon3Level", d->getWeapon3Level(), 26},
        {"mWeapon3HitsNext", d->getWeapon3HitsNext(), 2103},
        {"mWeapon3Hits", d->getWeapon3Hits(), 2003},
        {"mRacerBounty", d->getRacerBounty(), 2345},
        {"mShortcutUses", d->getShortcutUses(), 4004},
        {"mShortcutUsesNext", d->getShortcutUsesNext(), 4104},
        {"mShortcutsFound", d->getShortcutsFound(), 9},
        {"mSlipstreamNext", d->getSlipstreamNext(), 4100},
        {"mNitrousTime", d->getNitrousTime(), 4001},
        {"mCopDistanceMilli", d->getCopDistanceMilli(), 10750},
        {"mTotalDistanceMilli", d->getTotalDistanceMilli(), 31250},
        {"mRacerDistanceMilli", d->getRacerDistanceMilli(), 20500},
        {"mAwardPercent", d->getAwardPercent(), 33333},
        {"mTotalBounty", d->getTotalBounty(), 5002346},
        {"mWeapon5Level", d->getWeapon5Level(), 28},
        {"mWeapon5FiredNext", d->getWeapon5FiredNext(), 2100},
        {"mWeapon5Fired", d->getWeapon5Fired(), 2000},
        {"mSlipstream", d->getSlipstream(), 4000},
        {"mTopSpeedNext", d->getTopSpeedNext(), 2105},
        {"mTopSpeed", d->getTopSpeed(), 2005},
        {"mMarker", d->getMarker(), 1},
    };
    // EXPECT and not ASSERT, so one run lists all the members that are wrong.
    for (const auto& row : rows)
        EXPECT_EQ(row.got, row.expected) << row.member;

    // Without a summary the report carries no career record.
    single.details = nullptr;
    // The subkind picks the report class, and the rest of the command stays as it was for the
    // race. That is why the cop flag of 1 appears below as vehicle type 1.
    single.subkind = 10;
    ASSERT_TRUE(Send(request, single)) << server.log();
    ExpectResult(request, 0, 0, "rapidresponse");
    ASSERT_TRUE(Announces(2)) << server.log();
    ASSERT_NE(announced.results[1].report, nullptr);
    ASSERT_EQ(announced.results[1].report->getTdfId(), 0x7AB1E0EBu) << "RapidResponses::Report";
    const auto& rapid = static_cast<const RP::RapidResponses::Report&>(*announced.results[1].report);
    EXPECT_EQ(rapid.getDriverDetails().mapSize(), 0u);
    const RP::RapidResponses::RapidResponse* response = rapid.getRapidResponses().find(userId);
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(response->getVehicleType(), 1u);
    EXPECT_EQ(response->getEventId(), 1203u);
    EXPECT_EQ(response->getScore(), 5940000);

    // The free-drive road rule takes its event from its own field and its side from the cop flag.
    single.subkind = 11;
    single.copFlag = 0;
    ASSERT_TRUE(Send(request, single)) << server.log();
    ExpectResult(request, 0, 0, "freedrive_roadrules");
    ASSERT_TRUE(Announces(3)) << server.log();
    ASSERT_NE(announced.results[2].report, nullptr);
    ASSERT_EQ(announced.results[2].report->getTdfId(), 0x9CFFF05Cu) << "RoadRules::FreedriveReport";
    const RP::RoadRules::RoadRule* rule =
        static_cast<const RP::RoadRules::FreedriveReport&>(*announced.results[2].report).getFreedriveRoadRules().find(
            userId);
    ASSERT_NE(rule, nullptr);
    // 77 is freedriveEventId; the ordinary eventId of 1203 is still in the command and must not
    // show up here.
    EXPECT_EQ(rule->getEventId(), 77u);
    EXPECT_EQ(rule->getVehicleType(), 2u);
    EXPECT_TRUE(rule->getBeatChallenge());
    EXPECT_EQ(rule->getVehicleId(), 0x51u);
    EXPECT_EQ(rule->getScore(), 5940000);
    // The command still says 3 attempts, so a 1 shows that this class does not take the field
    // over.
    EXPECT_EQ(rule->getAttempts(), 1u) << "the class default";
    EXPECT_EQ(rule->getTargetMet(), 1u) << "the class default";

    // The other single-player kinds: each its class, its map and the fields it carries.
    single.copFlag = 1;
    single.details = &career;
    // The class id expected for each subkind. The order of the rows matters, because the results
    // are matched to them by position.
    const struct
    {
        uint32_t subkind;
        uint32_t tdfId;
    } kinds[] = {{0, 0xCA1554CEu}, {4, 0x9891C1B3u}, {5, 0xDEB9D2A2u}, {9, 0xFAF60F0Au}};
    // Each request ends before the next is sent, so the notifications are expected in the order of
    // the table: kinds[i] is results[3 + i], after the three reports above.
    for (const auto& kind : kinds)
    {
        single.subkind = kind.subkind;
        ASSERT_TRUE(Send(request, single)) << server.log();
        ExpectResult(request, 0, 0, "a single-player kind");
    }
    // 3 + 4 = 7 results in all; an additional one would fail the exact count.
    ASSERT_TRUE(Announces(3 + std::size(kinds))) << server.log();
    for (size_t i = 0; i < std::size(kinds); ++i)
    {
        ASSERT_NE(announced.results[3 + i].report, nullptr) << kinds[i].subkind;
        EXPECT_EQ(announced.results[3 + i].report->getTdfId(), kinds[i].tdfId) << kinds[i].subkind;
    }
    const auto& interceptor =
        static_cast<const RP::Interceptor::SinglePlayerReportTime&>(*announced.results[3].report);
    // Subkind 0, the interceptor against the clock: the one single-player record checked here that
    // also names the opponent's car.
    const RP::Interceptor::CopInterceptorTime* chase = interceptor.getCopStats().find(userId);
    ASSERT_NE(chase, nullptr);
    EXPECT_EQ(chase->getBounty(), 4321);
    EXPECT_EQ(chase->getAttempts(), 3u);
    EXPECT_EQ(chase->getTargetMet(), 1u);
    EXPECT_TRUE(chase->getBeatChallenge());
    EXPECT_EQ(chase->getEventId(), 1203u);
    EXPECT_EQ(chase->getVehicleId(), 0x51u);
    EXPECT_EQ(chase->getOpponentVehicleId(), 0x52u);
    EXPECT_EQ(chase->getScore(), 5940000);
    EXPECT_EQ(chase->getVehicleType(), 1u) << "the class default";
    ASSERT_NE(interceptor.getDriverDetails().find(userId), nullptr);
    // Subkind 4, the cop's side of a pursuit. It sits in getCopStats, while subkind 5 below fills
    // getRacerStats, so the side follows from the subkind.
    const RP::PursuitRace::CopPursuitTime* copTime =
        static_cast<const RP::PursuitRace::SingleCopReportTime&>(*announced.results[4].report).getCopStats().find(
            userId);
    ASSERT_NE(copTime, nullptr);
    EXPECT_EQ(copTime->getBounty(), 4321);
    EXPECT_EQ(copTime->getAttempts(), 3u);
    EXPECT_EQ(copTime->getTargetMet(), 1u);
    EXPECT_TRUE(copTime->getBeatChallenge());
    EXPECT_EQ(copTime->getEventId(), 1203u);
    EXPECT_EQ(copTime->getVehicleId(), 0x51u);
    EXPECT_EQ(copTime->getScore(), 5940000);
    const RP::PursuitRace::RacerPursuitRace* pursued =
        static_cast<const RP::PursuitRace::SinglePlayerRacerReport&>(*announced.results[5].report)
            .getRacerStats()
            .find(userId);
    ASSERT_NE(pursued, nullptr);
    EXPECT_EQ(pursued->getBounty(), 4321);
    EXPECT_EQ(pursued->getAttempts(), 3u);
    EXPECT_TRUE(pursued->getBeatChallenge());
    EXPECT_EQ(pursued->getEventId(), 1203u);
    EXPECT_EQ(pursued->getPlaylistId(), -1) << "the class default";
    EXPECT_EQ(pursued->getScore(), 5940000);
    const RP::RoadRules::RoadRule* road =
        static_cast<const RP::RoadRules::Report&>(*announced.results[6].report).getRoadRules().find(userId);
    ASSERT_NE(road, nullptr);
    // The command's cop flag is back at 1 for this group, so the 2 cannot come from it.
    EXPECT_EQ(road->getVehicleType(), 2u) << "a road rule is a racer's, whatever the flag";
    EXPECT_EQ(road->getAttempts(), 3u);
    EXPECT_EQ(road->getEventId(), 1203u);
    EXPECT_EQ(road->getVehicleId(), 0x51u);
    EXPECT_EQ(road->getScore(), 5940000);

    // A subkind the service does not know ends at once, and nothing reaches the server.
    single.subkind = 2;
    // Send returns true because the request finished, not because it succeeded; the error has to
    // be read from the result.
    ASSERT_TRUE(Send(request, single));
    ExpectResult(request, 1, -1, "unknown subkind");
    const std::string log = server.log();
    EXPECT_NE(log.find("GameReportingComponent.submitOfflineGameReport id="), std::string::npos) << log;
    // Python opens the stack listing of an exception with this word, so its absence shows that the
    // server handled the reports without one. The log is printed when the check fails.
    EXPECT_EQ(log.find("Traceback"), std::string::npos) << log;
}

// One command is reused for all online subkinds. The results fall at fixed places: 0 the race, 1
// and 2 the interceptor as cop and racer, 3 and 4 the pursuit likewise, 5 and 6 the offline
// synchronisations.
TEST_F(StatsServiceServerTest, OnlineReportsGoWithTheirGameAndTheSideOfTheLocalPlayer)
{
    Connect();
    if (HasFatalFailure())
        return;
    SignIn();
    if (HasFatalFailure())
        return;
    const uint64_t gameId = HostAGame();
    // Has to succeed before anything is sent: without a game the server refuses the online
    // reports, as the last step of this test shows.
    ASSERT_NE(gameId, 0u) << server.log();
    NetworkRequest request;
    EventReportCommand m;
    m.reportType = 7;
    m.onlineGameId = gameId;
    // Not a whole number of milliseconds: 61000999 microseconds must give 61000, cut and not
    // rounded up to 61001.
    m.resultTime = 61000999;
    // Negative, so that a bounty treated as unsigned on the way would not come back as -20.
    m.bounty = -20;
    m.attempts = 2;
    m.recordAttempt = 1;
    m.finishedFirst = 1;
    m.newRecord = 1;
    m.playlist = 17;
    m.eventId = 880;
    m.vehicleId = 0x61;
    m.rivalVehicle = 0x62;
    const DriverDetails career = Career();
    m.details = &career;
    ASSERT_TRUE(Send(request, m)) << server.log();
    ExpectResult(request, 0, 0, "race_multiplayer");
    ASSERT_TRUE(Announces(1)) << server.log();
    EXPECT_EQ(announced.results[0].gameId, gameId);
    ASSERT_NE(announced.results[0].report, nullptr);
    ASSERT_EQ(announced.results[0].report->getTdfId(), 0x3D6429FCu) << "Race::MultiPlayerReport";
    const RP::Race::Race* race =
        static_cast<const RP::Race::MultiPlayerReport&>(*announced.results[0].report).getRaceResults().find(userId);
    ASSERT_NE(race, nullptr);
    EXPECT_EQ(race->getScore(), 61000);
    EXPECT_EQ(race->getAttempts(), 2u);
    EXPECT_TRUE(race->getFinishedFirst());
    EXPECT_TRUE(race->getBeatChallenge());
    EXPECT_EQ(race->getPlaylistId(), 17);
    EXPECT_EQ(race->getEventId(), 880u);
    EXPECT_EQ(race->getVehicleId(), 0x61u);
    EXPECT_EQ(race->getTargetMet(), 0u) << "not a race record's field";
    const RP::DriverDetails* raceCareer =
        static_cast<const RP::Race::MultiPlayerReport&>(*announced.results[0].report).getDriverDetails().find(userId);
    ASSERT_NE(raceCareer, nullptr) << "the career beside the record";
    EXPECT_EQ(raceCareer->getTotalBounty(), 5002346u);

    // The interceptor: the cop's record holds its own car first, the racer's the opponent's.
    m.reportType = 1;
    // 1 sends the player's figures as the cop's record and 0 as the racer's. The two reports share
    // a class and differ in which map is filled.
    m.summary.side = 1;
    ASSERT_TRUE(Send(request, m)) << server.log();
    ExpectResult(request, 0, 0, "interceptor_multiplayer, cop");
    m.summary.side = 0;
    ASSERT_TRUE(Send(request, m)) << server.log();
    ExpectResult(request, 0, 0, "interceptor_multiplayer, racer");
    ASSERT_TRUE(Announces(3)) << server.log();
    // Both ids are asserted before the casts that follow; the report at 1 was sent with side 1 and
    // the one at 2 with side 0.
    for (size_t i : {size_t(1), size_t(2)})
    {
        ASSERT_NE(announced.results[i].report, nullptr);
        ASSERT_EQ(announced.results[i].report->getTdfId(), 0x6FB4A04Au) << "Interceptor::MultiPlayerReport";
    }
    const auto& copReport = static_cast<const RP::Interceptor::MultiPlayerReport&>(*announced.results[1].report);
    // The map of the other side has to be empty, not just lack this user, so that a figure is not
    // reported for both sides.
    EXPECT_EQ(copReport.getRacerStats().mapSize(), 0u);
    const RP::Interceptor::CopInterceptor* cop = copReport.getCopStats().find(userId);
    ASSERT_NE(cop, nullptr);
    EXPECT_EQ(cop->getVehicleId(), 0x61u);
    EXPECT_EQ(cop->getOpponentVehicleId(), 0x62u);
    EXPECT_EQ(cop->getBounty(), -20);
    EXPECT_EQ(cop->getAttempts(), 2u);
    EXPECT_EQ(cop->getTargetMet(), 1u);
    EXPECT_EQ(cop->getPlaylistId(), 17);
    EXPECT_NE(copReport.getDriverDetails().find(userId), nullptr);
    const auto& racerReport = static_cast<const RP::Interceptor::MultiPlayerReport&>(*announced.results[2].report);
    EXPECT_EQ(racerReport.getCopStats().mapSize(), 0u);
    const RP::Interceptor::RacerInterceptor* racer = racerReport.getRacerStats().find(userId);
    ASSERT_NE(racer, nullptr);
    // The command did not change between the two sends and still holds 0x61 as vehicleId and 0x62
    // as rivalVehicle, so the racer's record takes them the other way round.
    EXPECT_EQ(racer->getVehicleId(), 0x62u);
    EXPECT_EQ(racer->getOpponentVehicleId(), 0x61u);
    // The command says 2 attempts and a new record, yet this record shows 1 and false: the racer's
    // side does not carry those two fields.
    EXPECT_EQ(racer->getAttempts(), 1u) << "the class default";
    EXPECT_FALSE(racer->getBeatChallenge());
    EXPECT_EQ(racer->getVehicleType(), 2u);
    EXPECT_NE(racerReport.getDriverDetails().find(userId), nullptr);

    // The pursuit: the cop's record with its attempts, the racer's without.
    m.reportType = 6;
    // The side has to be set again, because the interceptor step left it at 0.
    m.summary.side = 1;
    ASSERT_TRUE(Send(request, m)) << server.log();
    ExpectResult(request, 0, 0, "pursuitrace_multiplayer, cop");
    m.summary.side = 0;
    ASSERT_TRUE(Send(request, m)) << server.log();
    ExpectResult(request, 0, 0, "pursuitrace_multiplayer, racer");
    ASSERT_TRUE(Announces(5)) << server.log();
    for (size_t i : {size_t(3), size_t(4)})
    {
        ASSERT_NE(announced.results[i].report, nullptr);
        ASSERT_EQ(announced.results[i].report->getTdfId(), 0xB10E5F24u) << "PursuitRace::MultiPlayerReport";
        EXPECT_EQ(announced.results[i].gameId, gameId);
    }
    const auto& copPursuit = static_cast<const RP::PursuitRace::MultiPlayerReport&>(*announced.results[3].report);
    EXPECT_EQ(copPursuit.getRacerStats().mapSize(), 0u);
    const RP::PursuitRace::CopPursuitRace* pursuer = copPursuit.getCopStats().find(userId);
    ASSERT_NE(pursuer, nullptr);
    EXPECT_EQ(pursuer->getAttempts(), 2u);
    EXPECT_TRUE(pursuer->getBeatChallenge());
    EXPECT_EQ(pursuer->getTargetMet(), 1u);
    EXPECT_EQ(pursuer->getBounty(), -20);
    EXPECT_EQ(pursuer->getPlaylistId(), 17);
    EXPECT_EQ(pursuer->getEventId(), 880u);
    EXPECT_EQ(pursuer->getVehicleId(), 0x61u);
    // finishedFirst is 1 in the command, so a false here shows that it was not copied into this
    // class.
    EXPECT_FALSE(pursuer->getFinishedFirst()) << "a race record's field only";
    EXPECT_NE(copPursuit.getDriverDetails().find(userId), nullptr);
    const auto& racerPursuit = static_cast<const RP::PursuitRace::MultiPlayerReport&>(*announced.results[4].report);
    EXPECT_EQ(racerPursuit.getCopStats().mapSize(), 0u);
    const RP::PursuitRace::RacerPursuitRace* pursued = racerPursuit.getRacerStats().find(userId);
    ASSERT_NE(pursued, nullptr);
    EXPECT_EQ(pursued->getAttempts(), 1u) << "the class default";
    EXPECT_FALSE(pursued->getBeatChallenge());
    // Of the cop's extra fields the racer keeps this one; attempts and the beaten challenge above
    // stay at their defaults.
    EXPECT_EQ(pursued->getTargetMet(), 1u);
    EXPECT_EQ(pursued->getScore(), 61000);
    EXPECT_NE(racerPursuit.getDriverDetails().find(userId), nullptr);

    // Subkind 3 and the rank report are the offline synchronisation, sent the offline way.
    m.reportType = 3;
    // The command still holds the id of the hosted game, but the result below comes back with game
    // id 0: this subkind drops it.
    ASSERT_TRUE(Send(request, m)) << server.log();
    ExpectResult(request, 0, 0, "offlinesync");
    RankReportCommand rank;
    rank.details = &career;
    ASSERT_TRUE(Send(request, rank)) << server.log();
    ExpectResult(request, 0, 0, "rank report");
    // The rank report of a controller nobody signed in on is refused, whoever else is in.
    rank.controllerIndex = 1;
    ASSERT_TRUE(Send(request, rank)) << server.log();
    ExpectResult(request, 1, -1, "rank report of controller 1");
    rank.controllerIndex = 0;
    // Five online reports and two synchronisations make 7. Had the refused rank report of
    // controller 1 gone out, there would be 8 and the exact count would fail.
    ASSERT_TRUE(Announces(7)) << server.log();
    for (size_t i : {size_t(5), size_t(6)})
    {
        EXPECT_EQ(announced.results[i].gameId, 0u);
        ASSERT_NE(announced.results[i].report, nullptr);
        ASSERT_EQ(announced.results[i].report->getTdfId(), 0x40B769B1u) << "OfflineSync::Report";
        const RP::DriverDetails* d =
            static_cast<const RP::OfflineSync::Report&>(*announced.results[i].report).getDriverDetails().find(userId);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->getTotalBounty(), 5002346u);
        EXPECT_EQ(d->getDrift(), 3000u);
    }

    // A subkind the service does not know ends at once, and nothing reaches the server.
    m.reportType = 2;
    ASSERT_TRUE(Send(request, m));
    ExpectResult(request, 1, -1, "unknown online subkind");

    // The server's refusal of an online report without its game comes back with its code.
    m.reportType = 7;
    m.onlineGameId = 0;
    ASSERT_TRUE(Send(request, m)) << server.log();
    // A refusal by the server puts its own code into extra, where one made by the service, as for
    // subkind 2 just above, leaves -1.
    ExpectResult(request, 1, 0x0001001C, "GAMEREPORTING_ERR_UNEXPECTED_REPORT");
    const std::string log = server.log();
    EXPECT_NE(log.find("GameReportingComponent.submitGameReport id="), std::string::npos) << log;
    EXPECT_EQ(log.find("Traceback"), std::string::npos) << log;
}

// Covers the job table at its limit and then the shutdown with jobs still open. Both parts use
// Dispatch, so that no answer can free a slot before the count is read.
TEST_F(StatsServiceServerTest, FiveReportsAtATimeTheSixthEndsAtOnceAndShutdownEndsThoseInFlight)
{
    Connect();
    if (HasFatalFailure())
        return;
    SignIn();
    if (HasFatalFailure())
        return;
    StatsService& stats = net.module.session.stats;
    // One more than kJobSlots. If the number of slots changes, this array, the loops and the
    // expected counts have to follow.
    NetworkRequest requests[6];
    ShortEventReportCommand reports[6];
    for (uint32_t i = 0; i < 6; ++i)
    {
        reports[i] = RaceSingle(nullptr);
        reports[i].eventId = 1300 + i;
        ASSERT_TRUE(Start(requests[i], reports[i]));
    }
    Dispatch();
    EXPECT_EQ(stats.GetJobCount(), 5u);
    // A slow frame may already carry the five answers: every request reads its result in the frame
    // it comes, this one included.
    net.module.EarlyUpdate();
    for (NetworkRequest& request : requests)
        request.Update();
    // 7 tells a full table apart from the general failure code 1. The last request started is the
    // one refused, since the first five took the slots.
    ExpectResult(requests[5], 7, -1, "the sixth in flight");
    // Update stands before the test of the state and the loop does not stop early, so every
    // request is brought up to date on each pass even while an earlier one is still open.
    ASSERT_TRUE(RunUntil([&] {
        bool all = true;
        for (uint32_t i = 0; i < 5; ++i)
        {
            requests[i].Update();
            all = all && requests[i].state == NetworkRequest::kDone;
        }
        return all;
    })) << server.log();
    for (uint32_t i = 0; i < 5; ++i)
        ExpectResult(requests[i], 0, 0, "one of five");
    // The slots are given back by the answers, which is what lets the next part start new jobs.
    EXPECT_EQ(stats.GetJobCount(), 0u);
    // Exactly five: the sixth report was refused before it could reach the server.
    ASSERT_TRUE(Announces(5)) << server.log();

    // Two in flight when the session shuts down: both end with 1 and the table is empty.
    for (uint32_t i = 0; i < 2; ++i)
        ASSERT_TRUE(Start(requests[i], reports[i]));
    Dispatch();
    ASSERT_EQ(stats.GetJobCount(), 2u);
    // The jobs are gone as soon as this returns, but the requests learn of it later: they need the
    // Frame and their own Update below to show the result.
    EXPECT_TRUE(stats.Shutdown());
    EXPECT_EQ(stats.GetJobCount(), 0u);
    Frame();
    for (uint32_t i = 0; i < 2; ++i)
    {
        requests[i].Update();
        ExpectResult(requests[i], 1, int32_t(Fenra::ERR_CANCELED), "cancelled at shutdown");
    }
}

// The braces zero the entries and the count, so AddEntry can append from 0. The area is kept by
// pointer and the service writes straight into it, so it must outlive the lookup unless that is
// cancelled.
ProfileBestValuesRequest Lookup(ProfileBestValues* area)
{
    ProfileBestValuesRequest m{};
    // Carries the kind alone; Start fills in the request id.
    m.header = OnlineRequestHeader{kBestScoresLookup};
    m.reply = area;
    return m;
}

// Appends at m.count, which must still be below the number of entries: there is no check here.
void AddEntry(ProfileBestValuesRequest& m, uint32_t eventId, bool cop, const char* name)
{
    ProfileBestValuesRequest::Entry& e = m.entries[m.count];
    e.eventId = eventId;
    // The entry's own position, taken before the count goes up. The answer's requestIndex is
    // compared with this position in the tests.
    e.recordIndex = m.count;
    e.keyHeader[0] = 8;
    e.keyHeader[1] = ProfileBestValuesRequest::kNameCapacity;
    // strncpy fills the rest of the slot with zeros, but a name as long as the slot or longer is
    // left without an end.
    std::strncpy(e.key, name, sizeof e.key);
    e.cop = cop ? 1 : 0;
    ++m.count;
}

// The reports go first because the lookup reads back what the server stored from them. Four named
// entries are asked for, and the two that match a stored result, 1 and 2, come back.
TEST_F(StatsServiceServerTest, BestScoresOfTheReportedEventsComeIntoTheCallersArea)
{
    Connect();
    if (HasFatalFailure())
        return;
    SignIn();
    if (HasFatalFailure())
        return;
    NetworkRequest request;
    // Two results of the player: a racer's race and a cop's road rule.
    ShortEventReportCommand race = RaceSingle(nullptr);
    ASSERT_TRUE(Send(request, race)) << server.log();
    ExpectResult(request, 0, 0, "race_single");
    race.subkind = 10;
    race.eventId = 1204;
    // 77000000 microseconds become the score 77000 expected below.
    race.timeMicroseconds = 77000000;
    ASSERT_TRUE(Send(request, race)) << server.log();
    ExpectResult(request, 0, 0, "rapidresponse");

    ProfileBestValues area;
    // Fills the area with a pattern, so that a field nobody wrote reads 0xBEBEBEBE and is told
    // apart from a written zero.
    std::memset(&area, 0xBE, sizeof area);
    ProfileBestValuesRequest lookup = Lookup(&area);
    // No result was reported for event 999, so this entry gets no row and the first row that comes
    // back has request index 1.
    AddEntry(lookup, 999, false, "racerTime");
    AddEntry(lookup, 1203, false, "racerTime");
    AddEntry(lookup, 1204, true, "copTime");
    // Its name is overwritten just below, so this entry finds no result although event 1203 has
    // one.
    AddEntry(lookup, 1203, true, "copTime");
    // A name that fills its slot without an end is cut at the slot's capacity.
    std::memset(lookup.entries[3].key, 'k', sizeof lookup.entries[3].key);
    // More entries than slots: ten are asked for.
    lookup.count = 12;
    // With the count at 12, entries 4 to 9 go along as the zeros Lookup left and bring no rows.
    ASSERT_TRUE(Send(request, lookup)) << server.log();
    // A lookup that succeeds ends with extra -1, unlike a report, which ends with 0: its result is
    // in the area.
    ExpectResult(request, 0, -1, "best scores");
    // The rows are packed from the front and do not stand at the position of their entry;
    // requestIndex leads back to it.
    ASSERT_EQ(area.count, 2u);
    EXPECT_EQ(area.entries[0].eventId, 1203u);
    EXPECT_EQ(area.entries[0].score, 5940000);
    EXPECT_EQ(area.entries[0].requestIndex, 1u);
    EXPECT_EQ(area.entries[1].eventId, 1204u);
    EXPECT_EQ(area.entries[1].score, 77000);
    EXPECT_EQ(area.entries[1].requestIndex, 2u);
    EXPECT_EQ(area.entries[2].eventId, 0xBEBEBEBEu) << "nothing past the rows";
    const std::string log = server.log();
    EXPECT_NE(log.find("VantixComponent.getBestScores id="), std::string::npos) << log;
    EXPECT_EQ(log.find("Traceback"), std::string::npos) << log;
}

// Calls the answer handler directly to produce answers the server would not give, while the real
// lookup is still open. The job therefore has to be in flight at that moment, and the real answer
// has to find it gone afterwards.
TEST_F(StatsServiceServerTest, ALookupKeepsTenRowsAndACancelledOneLeavesTheAreaAlone)
{
    Connect();
    if (HasFatalFailure())
        return;
    SignIn();
    if (HasFatalFailure())
        return;
    StatsService& stats = net.module.session.stats;
    NetworkRequest request;
    ProfileBestValues area;
    std::memset(&area, 0xBE, sizeof area);
    ProfileBestValuesRequest lookup = Lookup(&area);
    AddEntry(lookup, 5, false, "racerTime");
    ASSERT_TRUE(Start(request, lookup));
    // Dispatch and not Frame: an answer read here would end the job before the made-up one could
    // be given to it.
    Dispatch();
    ASSERT_EQ(stats.GetJobCount(), 1u);
    EXPECT_EQ(stats.GetAnswerArea(), &area);
    // An answer of twelve rows: ten reach the area, then the request ends; the server's own
    // answer that follows belongs to no job.
    const uint32_t jobId = stats.GetJob(0).jobId;
    // Stands in for the server's message; it is a local, so the service has to take the rows over
    // during the call.
    Fenra::PRV::BestScoresResponse twelve(Fenra::kTemporaryMemoryGroup);
    for (uint32_t i = 0; i < 12; ++i)
    {
        Fenra::PRV::BestScoreRow* row = twelve.getScores().pullBack();
        row->setEventId(40 + i);
        // Runs from -3 to 8, so the first rows also show that negative scores survive.
        row->setScore(int32_t(i) - 3);
        row->setRequestIndex(i);
    }
    stats.OnBestScores(&twelve, 0, jobId);
    // The job and the area pointer are dropped within the call, before the request itself has seen
    // its result; Run below fetches that.
    EXPECT_EQ(stats.GetJobCount(), 0u);
    EXPECT_EQ(stats.GetAnswerArea(), nullptr);
    ASSERT_TRUE(Run(request));
    ExpectResult(request, 0, -1, "twelve rows");
    ASSERT_EQ(area.count, 10u);
    for (uint32_t i = 0; i < 10; ++i)
    {
        EXPECT_EQ(area.entries[i].eventId, 40 + i) << i;
        EXPECT_EQ(area.entries[i].score, int32_t(i) - 3) << i;
        EXPECT_EQ(area.entries[i].requestIndex, i) << i;
    }
    // Gives the server's real answer frames to arrive in, so that the check after it means
    // something.
    for (int i = 0; i < 20; ++i)
        Frame();
    EXPECT_EQ(area.count, 10u) << "the late answer finds no job";

    // An error answer: no row is kept and the request ends with 1.
    std::memset(&area, 0xBE, sizeof area);
    ASSERT_TRUE(Start(request, lookup));
    Dispatch();
    ASSERT_EQ(stats.GetJobCount(), 1u);
    stats.OnBestScores(nullptr, 0x20801u, stats.GetJob(0).jobId);
    EXPECT_EQ(stats.GetJobCount(), 0u);
    EXPECT_EQ(stats.GetAnswerArea(), nullptr);
    ASSERT_TRUE(Run(request));
    // The code 0x20801 is not passed on: a failed lookup ends with extra -1, where a failed report
    // brings the server's code.
    ExpectResult(request, 1, -1, "VANTIX_ERR_BAD_REQUEST");
    // The count is written as 0 even on an error, so a caller who reads the area finds no rows
    // instead of the old contents.
    EXPECT_EQ(area.count, 0u);
    EXPECT_EQ(area.entries[0].eventId, 0xBEBEBEBEu) << "no row written";
    for (int i = 0; i < 20; ++i)
        Frame();
    EXPECT_EQ(area.count, 0u) << "the late answer finds no job";

    // Cancelled while in flight: the answer only ends the request.
    std::memset(&area, 0xBE, sizeof area);
    ASSERT_TRUE(Start(request, lookup));
    Dispatch();
    ASSERT_EQ(stats.GetAnswerArea(), &area);
    // Takes effect with the next Frame, which is when the service lets go of the area. The job
    // itself stays in the table until its answer comes, hence the wait for the count below.
    request.Cancel();
    Frame();
    EXPECT_EQ(stats.GetAnswerArea(), nullptr);
    ASSERT_TRUE(RunUntil([&] { return stats.GetJobCount() == 0; })) << server.log();
    // Not even the count is written, unlike after an error, where it becomes 0. The caller may
    // therefore give up the area once the cancellation has been carried out.
    EXPECT_EQ(area.count, 0xBEBEBEBEu) << "the area is not written";
}
} // namespace
