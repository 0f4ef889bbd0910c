#include "online/client/components/authentication_component.h"
#include "online/client/components/util_component.h"
#include "online/client/core/connection_api.h"
#include "online/client/core/connection_manager.h"
#include "online/client/core/online_server_suite_test_support.h"
#include "online/components/component_server_suite_test_support.h"
#include "online/components/gamereporting/gamereporting_component.h"
#include "online/components/gamereporting/gamereporting_report_types.h"
#include "online/components/locker/locker_component.h"
#include "online/components/messaging/messaging_api.h"
#include "online/components/petitions/gps_content_controller_component.h"
#include "online/components/playgroups/playgroups_component.h"
#include "online/components/vantix/vantix_component.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The stubs of the rivalry, locker, petition, messaging, playgroups and configuration commands over
// the hub's TLS connection to the local online-services server: a picture record from its creation
// to its deletion with a petition about it, the best scores of a batch and their refusal, a message
// box from the live push to the purge, the server configuration, a playgroup's life, and a request
// without a connection.
namespace Fenra::Testing
{
namespace
{
namespace Auth = Authentication;

struct Player : SignInRecorder
{
    struct Answer
    {
        std::string what;
        uint32_t error;
        uint32_t jobId;
        Locker::ContentInfo* record = nullptr;
    };
    std::vector<Answer> answers;
    // Copies of the records heard, for the later requests.
    std::vector<Locker::ContentInfo*> records;

    // The outcomes the service announced: the game id and a copy of the report it read.
    struct Result
    {
        uint64_t gameId;
        int32_t code;
        Tdf* report;
    };
    std::vector<Result> results;

    ~Player() { clear(); }
    void clear()
    {
        for (Result& result : results)
            delete result.report;
        results.clear();
        for (Locker::ContentInfo* record : records)
            delete record;
        records.clear();
        answers.clear();
    }
    void keep(const char* what, const Locker::ContentInfo* record, uint32_t error, uint32_t jobId)
    {
        Answer answer{what, error, jobId};
        if (record != nullptr)
        {
            answer.record = record->clone(kDefaultMemoryGroup);
            records.push_back(answer.record);
        }
        answers.push_back(answer);
    }
    void created(Locker::CreateContentInfoResponse* response, uint32_t error, uint32_t jobId)
    {
        keep("created", response != nullptr ? &response->getContentInfo() : nullptr, error, jobId);
    }
    void confirmed(Locker::ConfirmationResponse* response, uint32_t error, uint32_t jobId)
    {
        keep("confirmed", response != nullptr ? &response->getContentInfo() : nullptr, error, jobId);
    }
    void updated(Locker::UpdateContentInfoResponse* response, uint32_t error, uint32_t jobId)
    {
        keep("updated", response != nullptr ? &response->getContentInfo() : nullptr, error, jobId);
    }
    void listed(Locker::ListContentResponse* response, uint32_t error, uint32_t jobId)
    {
        std::string what = "listed";
        if (response != nullptr)
            for (uint32_t i = 0; i < response->getContentInfo().vectorSize(); ++i)
                what += " " + std::to_string(response->getContentInfo().at(i)->getContentId());
        keep(what.c_str(), nullptr, error, jobId);
    }
    void deleted(uint32_t error, uint32_t jobId) { keep("deleted", nullptr, error, jobId); }
    void submitted(uint32_t error, uint32_t jobId) { keep("submitted", nullptr, error, jobId); }
    void resulted(GameReporting::ResultNotification* notification)
    {
        Tdf* held = notification->getData().get();
        results.push_back({notification->getGameId(), notification->getResultCode(),
                           held != nullptr ? held->clone(kDefaultMemoryGroup) : nullptr});
    }
    void petitioned(GpsContentController::FilePetitionResponse* response, uint32_t error, uint32_t jobId)
    {
        keep(response != nullptr ? (std::string("petition ") + response->getPetitionId().c_str()).c_str() : "petition",
             nullptr, error, jobId);
    }
    void scores(PRV::BestScoresResponse* response, uint32_t error, uint32_t jobId)
    {
        keep(response != nullptr ? ("scores " + std::to_string(response->getScores().vectorSize())).c_str() : "scores",
             nullptr, error, jobId);
    }
    // Messages pushed to the box: (id, server flags, tag, first attribute).
    std::vector<std::string> messages;
    void message(Messaging::ServerMessage* message)
    {
        const TdfString* text = message->getPayload().getAttributes().find(1);
        messages.push_back(std::to_string(message->getMessageId()) + " " + std::to_string(message->getFlags().getBits()) +
                           " " + std::to_string(message->getPayload().getTag()) + " " +
                           (text != nullptr ? text->c_str() : "-") + " " + message->getSourceName().c_str() + " " +
                           std::to_string(message->getSource().id));
    }
    void sent(Messaging::SendMessageResponse* response, uint32_t error, uint32_t jobId)
    {
        keep(("sent " + std::to_string(response != nullptr ? response->getMessageId() : 0)).c_str(), nullptr, error,
             jobId);
    }
    void fetched(Messaging::FetchMessageResponse* response, uint32_t error, uint32_t jobId)
    {
        keep(("fetched " + std::to_string(response != nullptr ? response->getCount() : 0)).c_str(), nullptr, error,
             jobId);
    }
    void purged(Messaging::PurgeMessageResponse* response, uint32_t error, uint32_t jobId)
    {
        keep(("purged " + std::to_string(response != nullptr ? response->getCount() : 0)).c_str(), nullptr, error,
             jobId);
    }
    void touched(Messaging::TouchMessageResponse* response, uint32_t error, uint32_t jobId)
    {
        keep(response != nullptr ? "touched answer" : "touched", nullptr, error, jobId);
    }
    void config(Util::FetchConfigResponse* response, uint32_t error, uint32_t jobId)
    {
        const TdfString* host = response != nullptr ? response->getConfig().find("vantix_host") : nullptr;
        keep(host != nullptr ? (std::string("config ") + host->c_str()).c_str() : "config", nullptr, error, jobId);
    }
};

class ComponentsServerTest : public ComponentServerSuite
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(startHub());
        VantixComponent::createComponent(hub);
        LockerComponent::createComponent(hub);
        GpsContentControllerComponent::createComponent(hub);
        GameReportingComponent::createComponent(hub);
        MessagingAPI::createAPI(hub, nullptr);
        ComponentManager* components = hub->getComponentManager(0);
        auth = static_cast<AuthenticationComponent*>(components->getComponent(1));
        util = static_cast<UtilComponent*>(components->getUtilComponent());
        vantix = static_cast<VantixComponent*>(components->getVantixComponent());
        locker = static_cast<LockerComponent*>(components->getLockerComponent());
        petitions = static_cast<GpsContentControllerComponent*>(components->getGpsContentControllerComponent());
        reports = static_cast<GameReportingComponent*>(components->getGameReportingComponent());
        messaging = MessagingAPI::getAPI(hub);
        ASSERT_TRUE(auth != nullptr && util != nullptr && vantix != nullptr && locker != nullptr &&
                    petitions != nullptr && reports != nullptr && messaging != nullptr);
    }
    void TearDown() override
    {
        // The copies go back before the suite counts what is left.
        player.clear();
        OnlineHubSuite::TearDown();
    }

    bool answersReach(size_t count)
    {
        return pumpUntil([&] { return player.answers.size() >= count; }) && player.answers.size() == count;
    }

    void signIn()
    {
        signInAs(auth, player, "Snipe" + std::to_string(reinterpret_cast<uintptr_t>(this) & 0xFFFFFF), "pw-locker-7");
    }

    Player player;
    AuthenticationComponent* auth = nullptr;
    UtilComponent* util = nullptr;
    VantixComponent* vantix = nullptr;
    LockerComponent* locker = nullptr;
    GpsContentControllerComponent* petitions = nullptr;
    GameReportingComponent* reports = nullptr;
    MessagingAPI* messaging = nullptr;
};

// What the playgroups proxy hands back: answers and notifications, in arrival order.
struct GroupEvents
{
    std::vector<std::string> heard;
    uint32_t playgroupId = 0;
    void created(Playgroups::JoinPlaygroupResponse* response, uint32_t error, uint32_t, Playgroups::KeptValue value)
    {
        heard.push_back("created " + std::to_string(error) + " " + std::to_string(value));
        if (response != nullptr)
            playgroupId = response->getPlaygroupInfo().getPlaygroupId();
    }
    void joined(Playgroups::NotifyJoinPlaygroup* notice)
    {
        heard.push_back("joined " + std::to_string(notice->getPlaygroupMemberInfos().vectorSize()) + " " +
                        std::to_string(notice->getUserId()));
    }
    void looked(Playgroups::LookupPlaygroupInfoList* list, uint32_t error, uint32_t, FunctorBase)
    {
        heard.push_back("found " + std::to_string(error) + " " +
                        (list != nullptr && list->getPlaygroupInfoList().vectorSize() == 1
                             ? std::string(list->getPlaygroupInfoList().at(0)->getName().c_str())
                             : std::string("-")));
    }
    void done(uint32_t error, uint32_t, Playgroups::KeptValue first, Playgroups::KeptValue second)
    {
        heard.push_back("done " + std::to_string(error) + " " + std::to_string(first + second));
    }
    void removed(Playgroups::NotifyMemberRemoveFromPlaygroup* notice)
    {
        heard.push_back("removed " + std::to_string(notice->getUserId()));
    }
};

Locker::ListContentRequest* NewListing(int64_t userId)
{
    auto* listing = new (kTemporaryMemoryGroup) Locker::ListContentRequest(kTemporaryMemoryGroup);
    listing->setContentType("PROFILEPIC_1");
    listing->setUserId(userId);
    return listing;
}
} // namespace

TEST_F(ComponentsServerTest, APictureRecordFromItsCreationToItsDeletionWithAPetition)
{
    ASSERT_TRUE(serverReady());
    signIn();
    if (HasFatalFailure())
        return;
    uint32_t jobs[8] = {};
    {
        // The requests go as soon as their stubs return.
        auto* create = new (kTemporaryMemoryGroup) Locker::CreateContentInfoRequest(kTemporaryMemoryGroup);
        create->setContentType("PROFILEPIC_1");
        create->setName("photo");
        create->getSubContentInfos().pullBack()->set("thumbnail");
        create->getSubContentInfos().pullBack()->set("preview");
        Locker::Attribute* saved = create->getAttributes().pullBack();
        saved->setName("savedOnClient");
        saved->setValue("1");
        ASSERT_EQ(*locker->createContent(&jobs[0], create,
                                         Locker::CreateContentJob::Callback::bind<&Player::created>(&player), 0, 10000),
                  jobs[0]);
        delete create;
    }
    ASSERT_TRUE(answersReach(1));
    ASSERT_EQ(player.answers[0].error, 0u);
    EXPECT_EQ(player.answers[0].jobId, jobs[0]);
    Locker::ContentInfo* made = player.answers[0].record;
    ASSERT_NE(made, nullptr);
    const int32_t contentId = made->getContentId();
    EXPECT_GT(contentId, 0);
    EXPECT_EQ(made->getStatus(), Locker::PENDING);
    EXPECT_EQ(made->getUserId(), player.personaId);
    EXPECT_EQ(made->getContentObjectId().id, contentId);
    EXPECT_EQ(made->getContentObjectId().type.componentId, 20u);
    const Locker::SubContentInfo* preview = made->getSubContentInfos().find("preview");
    ASSERT_NE(preview, nullptr);
    // A picture's address is its record's with the part's name, the same query after both.
    const std::string url = made->getUrl().c_str();
    const size_t query = url.find('?');
    ASSERT_NE(query, std::string::npos) << url;
    EXPECT_EQ(std::string(preview->getUrl().c_str()), url.substr(0, query) + "/preview" + url.substr(query));
    EXPECT_NE(made->getSubContentInfos().find("thumbnail"), nullptr);
    EXPECT_EQ(made->getSubContentInfos().find("poster"), nullptr);

    {
        auto* confirm = new (kTemporaryMemoryGroup) Locker::ConfirmationRequest(kTemporaryMemoryGroup);
        confirm->getContentInfo().setContentId(contentId);
        locker->confirmUpload(&jobs[1], confirm, Locker::ConfirmUploadJob::Callback::bind<&Player::confirmed>(&player),
                              0, 10000);
        // A second confirmation of the same upload is refused.
        locker->confirmUpload(&jobs[2], confirm, Locker::ConfirmUploadJob::Callback::bind<&Player::confirmed>(&player),
                              0, 10000);
        delete confirm;
        auto* update = new (kTemporaryMemoryGroup) Locker::UpdateContentInfoRequest(kTemporaryMemoryGroup);
        update->setContentType("PROFILEPIC_1");
        update->setContentId(contentId);
        Locker::Attribute* caption = update->getAttributes().pullBack();
        caption->setName("caption");
        caption->setValue("dusk run");
        locker->updateContentInfo(&jobs[3], update,
                                  Locker::UpdateContentInfoJob::Callback::bind<&Player::updated>(&player), 0, 10000);
        delete update;
        Locker::ListContentRequest* listing = NewListing(player.personaId);
        locker->listContent(&jobs[4], listing, Locker::ListContentJob::Callback::bind<&Player::listed>(&player), 0,
                            10000);
        delete listing;
    }
    ASSERT_TRUE(answersReach(5));
    EXPECT_EQ(player.answers[1].what, "confirmed");
    EXPECT_EQ(player.answers[1].error, 0u);
    ASSERT_NE(player.answers[1].record, nullptr);
    EXPECT_EQ(player.answers[1].record->getStatus(), Locker::ACTIVE);
    EXPECT_EQ(player.answers[2].error, 0x00210014u) << "LOCKER_ERR_CONTENT_ALREADY_CONFIRMED";
    EXPECT_EQ(player.answers[2].record, nullptr);
    EXPECT_EQ(std::string(locker->getErrorName(int32_t(player.answers[2].error))),
              "LOCKER_ERR_CONTENT_ALREADY_CONFIRMED");
    ASSERT_NE(player.answers[3].record, nullptr);
    const Locker::AttributeList& attributes = player.answers[3].record->getAttributes();
    ASSERT_EQ(attributes.vectorSize(), 2u);
    EXPECT_STREQ(attributes.at(0)->getName().c_str(), "caption");
    EXPECT_STREQ(attributes.at(0)->getValue().c_str(), "dusk run");
    EXPECT_EQ(player.answers[4].what, "listed " + std::to_string(contentId));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(player.answers[size_t(i)].jobId, jobs[i]) << i;

    {
        auto* petition =
            new (kTemporaryMemoryGroup) GpsContentController::FilePetitionRequest(kTemporaryMemoryGroup);
        petition->setContentObjectId(made->getContentObjectId().id, made->getContentObjectId().type.componentId,
                                     made->getContentObjectId().type.typeId);
        petition->setSubject("spam");
        petition->setDescription("not a car");
        petition->setTimeZone("GMT-8");
        *petition->getTargetUsers().pullBack() = player.personaId;
        petitions->filePetition(&jobs[5], petition,
                                GpsContentController::FilePetitionJob::Callback::bind<&Player::petitioned>(&player),
                                0, 10000);
        // A record that is not there.
        petition->setContentObjectId(int64_t(contentId) + 100000, uint16_t(20), uint16_t(1));
        petitions->filePetition(&jobs[6], petition,
                                GpsContentController::FilePetitionJob::Callback::bind<&Player::petitioned>(&player),
                                0, 10000);
        delete petition;
        auto* remove = new (kTemporaryMemoryGroup) Locker::DeleteContentRequest(kTemporaryMemoryGroup);
        remove->setContentType("PROFILEPIC_1");
        *remove->getContentIds().pullBack() = contentId;
        locker->deleteContent(&jobs[7], remove, Locker::DeleteContentJob::Callback::bind<&Player::deleted>(&player), 0,
                              10000);
        delete remove;
        Locker::ListContentRequest* listing = NewListing(player.personaId);
        locker->listContent(nullptr, listing, Locker::ListContentJob::Callback::bind<&Player::listed>(&player), 0,
                            10000);
        delete listing;
    }
    ASSERT_TRUE(answersReach(9));
    EXPECT_EQ(player.answers[5].error, 0u);
    EXPECT_EQ(player.answers[5].what.rfind("petition PET-", 0), 0u) << player.answers[5].what;
    EXPECT_EQ(player.answers[6].what, "petition");
    EXPECT_EQ(player.answers[6].error, 0x0001001Bu) << "GPSCONTENTCONTROLLER_ERR_CONTENT_NOT_FOUND";
    EXPECT_EQ(player.answers[7].what, "deleted");
    EXPECT_EQ(player.answers[7].error, 0u);
    EXPECT_EQ(player.answers[7].jobId, jobs[7]);
    EXPECT_EQ(player.answers[8].what, "listed");
    EXPECT_EQ(player.answers[8].error, 0u);
}

TEST_F(ComponentsServerTest, BestScoresOfABatchTheirRefusalAndTheServerConfiguration)
{
    ASSERT_TRUE(serverReady());
    signIn();
    if (HasFatalFailure())
        return;
    uint32_t jobs[3] = {};
    {
        auto* request = new (kTemporaryMemoryGroup) PRV::BestScoresRequest(kTemporaryMemoryGroup);
        request->setUserId(player.personaId);
        for (uint32_t i = 0; i < 10; ++i)
        {
            PRV::BestScoreRequest* entry = request->getScoreRequests().pullBack();
            entry->setEventId(100 + i);
            entry->setRequestIndex(i);
            entry->setStatName("copTime");
            entry->setVehicleType(i % 2 == 0 ? PRV::VEHICLE_TYPE_COP : PRV::VEHICLE_TYPE_RACER);
        }
        vantix->getBestScores(&jobs[0], request, PRV::GetBestScoresJob::Callback::bind<&Player::scores>(&player), 0,
                              10000);
        // An eleventh event is more than a batch.
        request->getScoreRequests().pullBack()->setEventId(111);
        vantix->getBestScores(&jobs[1], request, PRV::GetBestScoresJob::Callback::bind<&Player::scores>(&player), 0,
                              10000);
        delete request;
        auto* fetch = new (kTemporaryMemoryGroup) Util::FetchClientConfigRequest(kTemporaryMemoryGroup);
        fetch->setConfigSection("Url");
        util->fetchClientConfig(&jobs[2], fetch, Util::FetchClientConfigJob::Callback::bind<&Player::config>(&player), 0,
                                10000);
        delete fetch;
    }
    ASSERT_TRUE(answersReach(3));
    EXPECT_EQ(player.answers[0].what, "scores 0") << "a new player holds no results";
    EXPECT_EQ(player.answers[0].error, 0u);
    EXPECT_EQ(player.answers[1].what, "scores");
    EXPECT_EQ(player.answers[1].error, 0x00020801u);
    EXPECT_STREQ(vantix->getErrorName(int32_t(player.answers[1].error)), "VANTIX_ERR_BAD_REQUEST");
    EXPECT_EQ(player.answers[2].what,
              "config https://127.0.0.1:" + std::to_string(s_server->port("https")));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(player.answers[size_t(i)].jobId, jobs[i]) << i;
}

TEST_F(ComponentsServerTest, GameReportsReachTheServiceWhichReadsThemBackInItsAnnouncement)
{
    ASSERT_TRUE(serverReady());
    signIn();
    if (HasFatalFailure())
        return;
    namespace RP = GameReporting::PRV;
    // The announcements carry the reports as the service read them.
    RP::Race::registerTdfs();
    RP::Interceptor::registerTdfs();
    reports->setResultNotificationHandler(GameReporting::ResultHandler::bind<&Player::resulted>(&player));
    const int64_t me = player.personaId;
    uint32_t jobs[3] = {};
    {
        RP::Race::SinglePlayerReport race(kTemporaryMemoryGroup);
        RP::Race::Race* record = race.getRaceResults().insert(me);
        record->setEventId(1203u);
        record->setScore(5940000);
        record->setVehicleId(0x51u);
        record->setBeatChallenge(true);
        RP::DriverDetails* details = race.getDriverDetails().insert(me);
        details->setRacerBounty(4242u);
        details->setWeapon8Level(uint8_t(3));
        auto* request = new (kTemporaryMemoryGroup) GameReporting::SubmitGameReportRequest(kTemporaryMemoryGroup);
        request->getGameReport().setGameTypeName("race_single");
        request->getGameReport().getReport().set(&race, false, 0);
        reports->submitOfflineGameReport(&jobs[0], request,
                                         GameReporting::SubmitGameReportJob::Callback::bind<&Player::submitted>(&player),
                                         0, 10000);
        // A multiplayer kind is not an offline one.
        request->getGameReport().setGameTypeName("race_multiplayer");
        reports->submitOfflineGameReport(&jobs[1], request,
                                         GameReporting::SubmitGameReportJob::Callback::bind<&Player::submitted>(&player),
                                         0, 10000);
        RP::Interceptor::MultiPlayerReport chase(kTemporaryMemoryGroup);
        RP::Interceptor::CopInterceptor* cop = chase.getCopStats().insert(me);
        cop->setBounty(-20);
        cop->setOpponentVehicleId(0x77u);
        cop->setTargetMet(uint8_t(1));
        request->getGameReport().setGameTypeName("interceptor_multiplayer");
        request->getGameReport().setGameId(uint64_t(0x0000004400000021));
        request->getGameReport().getReport().set(&chase, false, 0);
        reports->submitGameReport(&jobs[2], request,
                                  GameReporting::SubmitGameReportJob::Callback::bind<&Player::submitted>(&player), 0,
                                  10000);
        delete request;
    }
    ASSERT_TRUE(answersReach(3));
    ASSERT_TRUE(pumpUntil([&] { return player.results.size() >= 1; }));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(player.answers[size_t(i)].jobId, jobs[i]) << i;
    EXPECT_EQ(player.answers[0].error, 0u);
    EXPECT_EQ(player.answers[1].error, 0x012D001Cu);
    EXPECT_STREQ(reports->getErrorName(int32_t(player.answers[1].error)), "GAMEREPORTING_OFFLINE_ERR_INVALID_GAME_TYPE");
    // The online report names a game that does not exist: the server takes no report for it.
    EXPECT_EQ(player.answers[2].error, 0x0001001Cu);
    EXPECT_STREQ(reports->getErrorName(int32_t(player.answers[2].error)), "GAMEREPORTING_ERR_UNEXPECTED_REPORT");

    ASSERT_EQ(player.results.size(), 1u);
    EXPECT_EQ(player.results[0].gameId, 0u);
    EXPECT_EQ(player.results[0].code, 0);
    ASSERT_NE(player.results[0].report, nullptr);
    ASSERT_EQ(player.results[0].report->getTdfId(), 0x1e1b52efu);
    const auto* race = static_cast<const RP::Race::SinglePlayerReport*>(player.results[0].report);
    ASSERT_EQ(race->getRaceResults().mapSize(), 1u);
    const RP::Race::Race* record = race->getRaceResults().find(me);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->getEventId(), 1203u);
    EXPECT_EQ(record->getScore(), 5940000);
    EXPECT_EQ(record->getVehicleId(), 0x51u);
    EXPECT_TRUE(record->getBeatChallenge());
    EXPECT_EQ(record->getAttempts(), 1u);
    EXPECT_EQ(record->getPlaylistId(), -1);
    const RP::DriverDetails* details = race->getDriverDetails().find(me);
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(details->getRacerBounty(), 4242u);
    EXPECT_EQ(details->getWeapon8Level(), 3u);
    EXPECT_EQ(details->getMarker(), 1u);

    reports->clearResultNotificationHandler();
    RP::Race::deregisterTdfs();
    RP::Interceptor::deregisterTdfs();
}

TEST_F(ComponentsServerTest, AStubWithoutAConnectionStillGivesAJobThatHearsNotConnected)
{
    uint32_t jobId = 0;
    PRV::BestScoresRequest request(kTemporaryMemoryGroup);
    EXPECT_EQ(vantix->getBestScores(&jobId, &request, PRV::GetBestScoresJob::Callback::bind<&Player::scores>(&player),
                                    0, 10000),
              &jobId);
    EXPECT_NE(jobId, 0u);
    ASSERT_TRUE(answersReach(1));
    EXPECT_EQ(player.answers[0].what, "scores");
    EXPECT_EQ(player.answers[0].error, 0x80060000u);
    EXPECT_EQ(player.answers[0].jobId, jobId);
}

TEST_F(ComponentsServerTest, EachMessagingRequestWithoutAConnectionGetsAJobOfItsOwnThatHearsNotConnected)
{
    uint32_t jobs[4] = {};
    Messaging::ClientMessage send(kTemporaryMemoryGroup);
    Messaging::FetchMessageRequest fetch(kTemporaryMemoryGroup);
    Messaging::PurgeMessageRequest purge(kTemporaryMemoryGroup);
    Messaging::TouchMessageRequest touch(kTemporaryMemoryGroup);
    EXPECT_EQ(messaging->sendMessage(&jobs[0], &send, Messaging::SendMessageJob::Callback::bind<&Player::sent>(&player)),
              &jobs[0]);
    messaging->fetchMessages(&jobs[1], &fetch, Messaging::FetchMessagesJob::Callback::bind<&Player::fetched>(&player));
    messaging->purgeMessages(&jobs[2], &purge, Messaging::PurgeMessagesJob::Callback::bind<&Player::purged>(&player));
    messaging->touchMessages(&jobs[3], &touch, Messaging::TouchMessagesJob::Callback::bind<&Player::touched>(&player));
    ASSERT_TRUE(answersReach(4));
    const char* what[] = {"sent 0", "fetched 0", "purged 0", "touched"};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(player.answers[i].what, what[i]) << i;
        EXPECT_EQ(player.answers[i].error, 0x80060000u) << i;
        EXPECT_EQ(player.answers[i].jobId, jobs[i]) << i;
        for (size_t j = 0; j < i; ++j)
            EXPECT_NE(jobs[i], jobs[j]) << i << " " << j;
    }
}

TEST_F(ComponentsServerTest, AMessageToOneselfThroughTheMessagingLayerArrivesLiveThenByFetchAndIsPurged)
{
    ASSERT_TRUE(serverReady());
    signIn();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(messaging->addGlobalListener(MessagingAPI::GlobalListener::bind<&Player::message>(&player)));
    uint32_t jobs[6] = {};
    const FenraObjectId self{player.personaId, {0x7802, 1}};
    for (uint32_t tag : {0u, 1u})
    {
        Messaging::ClientMessage send(kTemporaryMemoryGroup);
        send.getTarget() = self;
        send.setTag(tag);
        send.getFlags().setBits(1);
        send.getAttributes().insert(1)->set(tag == 0 ? "friend request" : "game invite");
        messaging->sendMessage(&jobs[tag], &send, Messaging::SendMessageJob::Callback::bind<&Player::sent>(&player));
    }
    ASSERT_TRUE(answersReach(2));
    ASSERT_EQ(player.answers[0].error, 0u);
    ASSERT_EQ(player.answers[1].error, 0u);
    const uint32_t first = uint32_t(std::stoul(player.answers[0].what.substr(5)));
    const uint32_t second = uint32_t(std::stoul(player.answers[1].what.substr(5)));
    EXPECT_NE(first, second);
    const std::string who = " Snipe" + std::to_string(reinterpret_cast<uintptr_t>(this) & 0xFFFFFF) + " " +
                            std::to_string(player.personaId);
    // Pushed live (server flags clear) before each answer.
    EXPECT_EQ(player.messages, (std::vector<std::string>{std::to_string(first) + " 0 0 friend request" + who,
                                                         std::to_string(second) + " 0 1 game invite" + who}));
    player.messages.clear();

    Messaging::FetchMessageRequest fetch(kTemporaryMemoryGroup);
    fetch.getFlags().setBits(Messaging::kMatchTag);
    fetch.setTag(1);
    fetch.setPageSize(8);
    messaging->fetchMessages(&jobs[2], &fetch, Messaging::FetchMessagesJob::Callback::bind<&Player::fetched>(&player));
    ASSERT_TRUE(answersReach(3));
    EXPECT_EQ(player.answers[2].what, "fetched 1");
    EXPECT_EQ(player.messages, (std::vector<std::string>{std::to_string(second) + " 1 1 game invite" + who}));

    Messaging::PurgeMessageRequest purge(kTemporaryMemoryGroup);
    purge.getFlags().setBits(Messaging::kMatchSource | Messaging::kMatchTag);
    purge.getSource() = self;
    purge.setTag(0);
    messaging->purgeMessages(&jobs[3], &purge, Messaging::PurgeMessagesJob::Callback::bind<&Player::purged>(&player));
    // A user that is not a user of the service.
    Messaging::ClientMessage stray(kTemporaryMemoryGroup);
    stray.getTarget() = FenraObjectId{player.personaId, {20, 1}};
    messaging->sendMessage(&jobs[4], &stray, Messaging::SendMessageJob::Callback::bind<&Player::sent>(&player));
    Messaging::FetchMessageRequest all(kTemporaryMemoryGroup);
    messaging->fetchMessages(&jobs[5], &all, Messaging::FetchMessagesJob::Callback::bind<&Player::fetched>(&player));
    ASSERT_TRUE(answersReach(6));
    EXPECT_EQ(player.answers[3].what, "purged 1");
    EXPECT_EQ(player.answers[3].error, 0u);
    EXPECT_EQ(player.answers[4].error, Messaging::MESSAGING_ERR_TARGET_TYPE_INVALID);
    EXPECT_STREQ(messaging->getComponent()->getErrorName(int32_t(player.answers[4].error)),
                 "MESSAGING_ERR_TARGET_TYPE_INVALID");
    EXPECT_EQ(player.answers[5].what, "fetched 1") << "only the invite is left";
    for (size_t i = 2; i < 6; ++i)
        EXPECT_EQ(player.answers[i].jobId, jobs[i]) << i;
}

TEST_F(ComponentsServerTest, APlaygroupFromItsCreationToItsMembersLeaving)
{
    ASSERT_TRUE(serverReady());
    signIn();
    if (HasFatalFailure())
        return;
    PlaygroupsComponent::createComponent(hub);
    auto* groups = static_cast<PlaygroupsComponent*>(hub->getComponentManager(0)->getComponent(6));
    ASSERT_NE(groups, nullptr);
    GroupEvents events;
    groups->setNotifyJoinPlaygroupHandler(
        Functor<Playgroups::NotifyJoinPlaygroup*>::bind<&GroupEvents::joined>(&events));
    groups->setNotifyMemberRemovedFromPlaygroupHandler(
        Functor<Playgroups::NotifyMemberRemoveFromPlaygroup*>::bind<&GroupEvents::removed>(&events));

    Playgroups::CreatePlaygroupRequest create(kDefaultMemoryGroup);
    create.getPlaygroupInfo().setName("night crew");
    ASSERT_NE(groups->createPlaygroup(create, Playgroups::JoinJob::Callback::bind<&GroupEvents::created>(&events), 42),
              0u);
    ASSERT_TRUE(pumpUntil([&] { return events.heard.size() >= 2; }));
    const std::string me = std::to_string(player.personaId);
    EXPECT_EQ(events.heard, (std::vector<std::string>{"created 0 42", "joined 1 " + me}));
    ASSERT_NE(events.playgroupId, 0u);

    Playgroups::LookupPlaygroupInfoRequest lookup(kDefaultMemoryGroup);
    *lookup.getPlaygroupIdList().pullBack() = events.playgroupId;
    groups->lookupPlaygroupInfo(lookup, Playgroups::LookupJob::Callback::bind<&GroupEvents::looked>(&events),
                                FunctorBase());
    Playgroups::LeavePlaygroupRequest leave(kDefaultMemoryGroup);
    leave.setPlaygroupId(events.playgroupId);
    groups->leavePlaygroup(leave, Playgroups::TwoValueJob::Callback::bind<&GroupEvents::done>(&events), 1, 2);
    // The last member gone, the group is too: a second leave finds none.
    groups->leavePlaygroup(leave, Playgroups::TwoValueJob::Callback::bind<&GroupEvents::done>(&events), 3, 4);
    ASSERT_TRUE(pumpUntil([&] { return events.heard.size() >= 6; }));
    EXPECT_EQ(events.heard, (std::vector<std::string>{"created 0 42", "joined 1 " + me, "found 0 night crew",
                                                      "done 0 3", "removed " + me,
                                                      "done " + std::to_string(0x50006) + " 7"}));
    EXPECT_STREQ(groups->getErrorName(0x50006), "PLAYGROUPS_ERR_GROUP_NOT_FOUND");
}
} // namespace Fenra::Testing
