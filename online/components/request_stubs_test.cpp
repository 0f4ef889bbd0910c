/*
 * Checks eight request stubs with one table, where each row knows how to send its request, how to
 * read the sent bytes back as text and how to answer it. The main test takes each row through six
 * endings: it sends, compares the decoded bytes with the expected text, brings the ending about
 * and idles the service until the callback has written to the shared Heard. A second test refuses
 * the memory for the job, and a third uses the best-score job directly, without a row. Since rows
 * and expected texts are matched by position, the two tables must keep the same order.
 */
#include "online/client/components/util_component.h"
#include "online/client/core/fake_service.h"
#include "online/client/tdf/tdf_test_support.h"
#include "online/components/locker/locker_component.h"
#include "online/components/petitions/gps_content_controller_component.h"
#include "online/components/vantix/vantix_component.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// The request stubs of the game's services, each through the user's component manager: what goes
// out under which ids, and the one outcome each request gets, whatever ends it.
namespace Fenra::Testing
{
namespace
{
struct Outcome
{
    std::string what; // what the answer said, "none" without one
    uint32_t error;
    uint32_t jobId;
};

// The receiving end of the bound callbacks. Each method reduces its response to a short text, so a
// single comparison covers all response types, and a null response becomes "none".
struct Heard
{
    std::vector<Outcome> outcomes;
    void scores(PRV::BestScoresResponse* response, uint32_t error, uint32_t jobId)
    {
        std::string what = "none";
        if (response != nullptr)
        {
            what = "rows";
            // Scores are joined in the order of the response, so 81250 and -4 give "rows 81250
            // -4"; a lost sign or a swapped row would show.
            for (uint32_t i = 0; i < response->getScores().vectorSize(); ++i)
                what += " " + std::to_string(response->getScores().at(i)->getScore());
        }
        outcomes.push_back({what, error, jobId});
    }
    // Serves the create, confirm and update responses, which all carry a content info with an id;
    // 901 becomes "content 901".
    template <class Response> void record(Response* response, uint32_t error, uint32_t jobId)
    {
        outcomes.push_back(
            {response != nullptr ? "content " + std::to_string(response->getContentInfo().getContentId()) : "none",
             error, jobId});
    }
    void listed(Locker::ListContentResponse* response, uint32_t error, uint32_t jobId)
    {
        outcomes.push_back(
            {response != nullptr ? "listed " + std::to_string(response->getContentInfo().vectorSize()) : "none", error,
             jobId});
    }
    // This callback has no response to look at, so the text is "deleted" even when the request
    // failed, and only the error tells the endings apart.
    void deleted(uint32_t error, uint32_t jobId) { outcomes.push_back({"deleted", error, jobId}); }
    void petitioned(GpsContentController::FilePetitionResponse* response, uint32_t error, uint32_t jobId)
    {
        outcomes.push_back(
            {response != nullptr ? std::string("petition ") + response->getPetitionId().c_str() : "none", error,
             jobId});
    }
    void config(Util::FetchConfigResponse* response, uint32_t error, uint32_t jobId)
    {
        outcomes.push_back({response != nullptr ? "config " + std::to_string(response->getConfig().mapSize()) : "none",
                            error, jobId});
    }
};

// One stub: how to send it (the request made on the heap and destroyed as soon as the stub
// returns), what the sent bytes must read back as, and the answer it is given.
struct Stub
{
    const char* name;
    uint16_t componentId;
    uint16_t commandId;
    // Returns what the stub itself returned, so that the test can compare it with the out pointer.
    std::function<uint32_t*(uint32_t* jobIdOut)> send;
    std::function<std::string(FakeService& service, size_t index)> sent;
    std::function<bool(FakeService& service, uint32_t jobId)> answer;
    // The text Heard must have recorded after the answer, which ties it to the values set in the
    // same row.
    const char* answered;
};

// Decodes the bytes of the request at that index into a fresh object, so the text shows what was
// sent and not what the caller's object held. Request is named explicitly by the callers, because
// it cannot be deduced from a lambda that still has to convert to the function pointer.
template <class Request> std::string ReadSent(FakeService& service, size_t index, std::string (*read)(Request&))
{
    Request request(kDefaultMemoryGroup);
    if (!service.decodeRequest(index, request))
        return "undecodable";
    return read(request);
}

template <class Response> bool AnswerRecord(FakeService& service, uint32_t jobId, int32_t contentId)
{
    // The response ends with this function, while the callback runs in a later idle; reply has to
    // take over the content during the call.
    Response response(kDefaultMemoryGroup);
    response.getContentInfo().setContentId(contentId);
    return service.reply(jobId, &response);
}

class RequestStubsTest : public ::testing::Test
{
protected:
    RequestStubsTest()
    {
        service.addComponent(0x801, &VantixComponent::create);
        service.addComponent(20, &LockerComponent::create);
        service.addComponent(27, &GpsContentControllerComponent::create);
        service.addComponent(9, &UtilComponent::create);
        // Counted after the components are added, so their lasting allocations belong to the
        // baseline and the tests compare only what requests leave behind.
        standing = allocator.liveCount();
    }

    // The casts in these accessors hold only as long as the constructor registers the matching
    // component class under each id.
    VantixComponent& vantix() { return *static_cast<VantixComponent*>(service.getVantixComponent()); }
    LockerComponent& locker() { return *static_cast<LockerComponent*>(service.getLockerComponent()); }
    GpsContentControllerComponent& petitions()
    {
        return *static_cast<GpsContentControllerComponent*>(service.getGpsContentControllerComponent());
    }
    UtilComponent& util() { return *static_cast<UtilComponent*>(service.getUtilComponent()); }
    // The stub's call, with the allocator refusing while refuseJobs is set (the request is made).
    template <class Call> uint32_t* call(Call stub)
    {
        // Callers build the request before coming here, so a refusal strikes the stub and not the
        // request. It is lifted right after the call, leaving the later delete and checks
        // unaffected.
        allocator.refuse = refuseJobs;
        uint32_t* returned = stub();
        allocator.refuse = false;
        return returned;
    }

    // The send functions capture this and write to heard, so the rows must not outlive the
    // fixture. A new row needs its expected text at the same position in kSentAs.
    std::vector<Stub> stubs()
    {
        using namespace Locker;
        std::vector<Stub> all;
        all.push_back({"getBestScores", 0x801, 11,
                       [this](uint32_t* out) {
                           auto* request = new (kTemporaryMemoryGroup) PRV::BestScoresRequest(kTemporaryMemoryGroup);
                           request->setUserId(5005);
                           PRV::BestScoreRequest* entry = request->getScoreRequests().pullBack();
                           entry->setEventId(31);
                           entry->setStatName("copTime");
                           entry->setVehicleType(PRV::VEHICLE_TYPE_RACER);
                           // The 10000 is the time-out that the test later reads back from the
                           // recorded request.
                           uint32_t* returned = call([&] { return vantix().getBestScores(
                               out, request, PRV::GetBestScoresJob::Callback::bind<&Heard::scores>(&heard), 0, 10000); });
                           // Destroyed before anything is decoded or answered, so a stub that kept
                           // the pointer instead of encoding at once would be caught. The other
                           // rows do the same.
                           delete request;
                           return returned;
                       },
                       [](FakeService& service, size_t index) {
                           return ReadSent<PRV::BestScoresRequest>(service, index, [](PRV::BestScoresRequest& r) {
                               const PRV::BestScoreRequest& e = *r.getScoreRequests().at(0);
                               // Gives "5005 31 copTime 2" for the values above; the enum is cast
                               // so that its number on the wire is compared.
                               return std::to_string(r.getUserId()) + " " + std::to_string(e.getEventId()) + " " +
                                      e.getStatName().c_str() + " " + std::to_string(int32_t(e.getVehicleType()));
                           });
                       },
                       [](FakeService& service, uint32_t jobId) {
                           PRV::BestScoresResponse response(kDefaultMemoryGroup);
                           response.getScores().pullBack()->setScore(81250);
                           response.getScores().pullBack()->setScore(-4);
                           return service.reply(jobId, &response);
                       },
                       "rows 81250 -4"});
        all.push_back({"createContent", 20, 1,
                       [this](uint32_t* out) {
                           auto* request = new (kTemporaryMemoryGroup) CreateContentInfoRequest(kTemporaryMemoryGroup);
                           request->setContentType("PROFILEPIC_2");
                           request->setName("photo");
                           // Puts a text into a nested list, so the row covers more than flat
                           // fields.
                           request->getSubContentInfos().pullBack()->set("thumbnail");
                           uint32_t* returned = call([&] { return locker().createContent(
                               out, request,
                               CreateContentJob::Callback::bind<&Heard::record<CreateContentInfoResponse>>(&heard), 0,
                               10000); });
                           delete request;
                           return returned;
                       },
                       [](FakeService& service, size_t index) {
                           return ReadSent<CreateContentInfoRequest>(service, index, [](CreateContentInfoRequest& r) {
                               return std::string(r.getContentType().c_str()) + " " + r.getName().c_str() + " " +
                                      r.getSubContentInfos()[0].c_str();
                           });
                       },
                       [](FakeService& service, uint32_t jobId) {
                           return AnswerRecord<CreateContentInfoResponse>(service, jobId, 901);
                       },
                       "content 901"});
        all.push_back({"confirmUpload", 20, 3,
                       [this](uint32_t* out) {
                           auto* request = new (kTemporaryMemoryGroup) ConfirmationRequest(kTemporaryMemoryGroup);
                           request->getContentInfo().setContentId(902);
                           // Set to a value that reads back as 1, giving "902 1", so the status is
                           // seen to travel along with the nested content info.
                           request->setUploadStatus(FAILURE);
                           uint32_t* returned = call([&] { return locker().confirmUpload(
                               out, request,
                               ConfirmUploadJob::Callback::bind<&Heard::record<ConfirmationResponse>>(&heard), 0, 10000); });
                           delete request;
                           return returned;
                       },
                       [](FakeService& service, size_t index) {
                           return ReadSent<ConfirmationRequest>(service, index, [](ConfirmationRequest& r) {
                               return std::to_string(r.getContentInfo().getContentId()) + " " +
                                      std::to_string(int32_t(r.getUploadStatus()));
                           });
                       },
                       [](FakeService& service, uint32_t jobId) {
                           return AnswerRecord<ConfirmationResponse>(service, jobId, 902);
                       },
                       "content 902"});
        all.push_back({"updateContentInfo", 20, 4,
                       [this](uint32_t* out) {
                           auto* request = new (kTemporaryMemoryGroup) UpdateContentInfoRequest(kTemporaryMemoryGroup);
                           request->setContentId(903);
                           // A list of records rather than of plain values; name and value come
                           // back joined as "caption=night run".
                           Attribute* attribute = request->getAttributes().pullBack();
                           attribute->setName("caption");
                           attribute->setValue("night run");
                           uint32_t* returned = call([&] { return locker().updateContentInfo(
                               out, request,
                               UpdateContentInfoJob::Callback::bind<&Heard::record<UpdateContentInfoResponse>>(&heard),
                               0, 10000); });
                           delete request;
                           return returned;
                       },
                       [](FakeService& service, size_t index) {
                           return ReadSent<UpdateContentInfoRequest>(service, index, [](UpdateContentInfoRequest& r) {
                               return std::to_string(r.getContentId()) + " " +
                                      r.getAttributes().at(0)->getName().c_str() + "=" +
                                      r.getAttributes().at(0)->getValue().c_str();
                           });
                       },
                       [](FakeService& service, uint32_t jobId) {
                           return AnswerRecord<UpdateContentInfoResponse>(service, jobId, 903);
                       },
                       "content 903"});
        all.push_back({"deleteContent", 20, 5,
                       [this](uint32_t* out) {
                           auto* request = new (kTemporaryMemoryGroup) DeleteContentRequest(kTemporaryMemoryGroup);
                           request->setContentType("PHOTO");
                           *request->getContentIds().pullBack() = 904;
                           *request->getContentIds().pullBack() = 905;
                           // The callback type has no response parameter, and the row's answer is
                           // accordingly a reply with null.
                           uint32_t* returned = call([&] { return locker().deleteContent(
                               out, request, DeleteContentJob::Callback::bind<&Heard::deleted>(&heard), 0, 10000); });
                           delete request;
                           return returned;
                       },
                       [](FakeService& service, size_t index) {
                           // Both ids are read by position, so "PHOTO 904 905" also fixes their
                           // order.
                           return ReadSent<DeleteContentRequest>(service, index, [](DeleteContentRequest& r) {
                               return std::string(r.getContentType().c_str()) + " " +
                                      std::to_string(r.getContentIds()[0]) + " " +
                                      std::to_string(r.getContentIds()[1]);
                           });
                       },
                       [](FakeService& service, uint32_t jobId) { return service.reply(jobId, nullptr); },
                       "deleted"});
        all.push_back({"listContent", 20, 9,
                       [this](uint32_t* out) {
                           auto* request = new (kTemporaryMemoryGroup) ListContentRequest(kTemporaryMemoryGroup);
                           request->setContentType("PHOTO");
                           request->setUserId(5005);
                           uint32_t* returned = call([&] { return locker().listContent(
                               out, request, ListContentJob::Callback::bind<&Heard::listed>(&heard), 0, 10000); });
                           delete request;
                           return returned;
                       },
                       [](FakeService& service, size_t index) {
                           return ReadSent<ListContentRequest>(service, index, [](ListContentRequest& r) {
                               // The send function never sets the reference type flag; the 1 at
                               // the end of "PHOTO 5005 1" is the value it has by default.
                               return std::string(r.getContentType().c_str()) + " " + std::to_string(r.getUserId()) +
                                      " " + std::to_string(int32_t(r.getReferenceTypeFlag()));
                           });
                       },
                       [](FakeService& service, uint32_t jobId) {
                           ListContentResponse response(kDefaultMemoryGroup);
                           // Three entries left as they are made, since only their number is
                           // recorded.
                           response.getContentInfo().pullBack();
                           response.getContentInfo().pullBack();
                           response.getContentInfo().pullBack();
                           return service.reply(jobId, &response);
                       },
                       "listed 3"});
        all.push_back({"filePetition", 27, 1,
                       [this](uint32_t* out) {
                           auto* request = new (kTemporaryMemoryGroup)
                               GpsContentController::FilePetitionRequest(kTemporaryMemoryGroup);
                           // Only the first of the three parts is read back, so the expected text
                           // holds 906 but says nothing of 20 and 1.
                           request->setContentObjectId(int64_t(906), uint16_t(20), uint16_t(1));
                           request->setTimeZone("GMT-8");
                           uint32_t* returned = call([&] { return petitions().filePetition(
                               out, request,
                               GpsContentController::FilePetitionJob::Callback::bind<&Heard::petitioned>(&heard), 0,
                               10000); });
                           delete request;
                           return returned;
                       },
                       [](FakeService& service, size_t index) {
                           return ReadSent<GpsContentController::FilePetitionRequest>(
                               service, index, [](GpsContentController::FilePetitionRequest& r) {
                                   return std::to_string(r.getContentObjectId().id) + " " + r.getTimeZone().c_str();
                               });
                       },
                       [](FakeService& service, uint32_t jobId) {
                           GpsContentController::FilePetitionResponse response(kDefaultMemoryGroup);
                           response.setPetitionId("P-17");
                           return service.reply(jobId, &response);
                       },
                       "petition P-17"});
        all.push_back({"fetchClientConfig", 9, 1,
                       [this](uint32_t* out) {
                           auto* request =
                               new (kTemporaryMemoryGroup) Util::FetchClientConfigRequest(kTemporaryMemoryGroup);
                           request->setConfigSection("Game");
                           uint32_t* returned = call([&] { return util().fetchClientConfig(
                               out, request, Util::FetchClientConfigJob::Callback::bind<&Heard::config>(&heard), 0,
                               10000); });
                           delete request;
                           return returned;
                       },
                       [](FakeService& service, size_t index) {
                           return ReadSent<Util::FetchClientConfigRequest>(
                               service, index,
                               [](Util::FetchClientConfigRequest& r) { return std::string(r.getConfigSection().c_str()); });
                       },
                       [](FakeService& service, uint32_t jobId) {
                           Util::FetchConfigResponse response(kDefaultMemoryGroup);
                           // Two different keys, because the recorded text is the size of the map
                           // and not its content.
                           response.getConfig().insert("a")->set("1");
                           response.getConfig().insert("b")->set("2");
                           return service.reply(jobId, &response);
                       },
                       "config 2"});
        return all;
    }

    // Declared before the memory groups and the service that draw on it, so it is destroyed after
    // them and is still there when they give their memory back.
    CountingAllocator allocator;
    ScopedMemoryGroups groups{&allocator};
    FakeService service;
    Heard heard;
    uint32_t standing = 0;
    // Read by call() at the moment of sending, so a test can switch it without building the rows
    // again.
    bool refuseJobs = false;
};

// One text for each row of stubs(), matched by index.
const char* const kSentAs[] = {
    "5005 31 copTime 2", "PROFILEPIC_2 photo thumbnail", "902 1", "903 caption=night run", "PHOTO 904 905",
    "PHOTO 5005 1",      "906 GMT-8",                    "Game",
};
} // namespace

TEST_F(RequestStubsTest, EachStubSendsItsCommandAndItsCallbackHearsEachEndingOnce)
{
    // A nonzero failSend makes the sending itself fail; otherwise error is the code that the
    // reply, the cancel or the expired wait is expected to bring.
    const struct
    {
        const char* ending;
        uint32_t failSend;
        uint32_t error;
    } endings[] = {
        {"answer", 0, 0},
        {"error", 0, 0x00120014u},
        {"time-out", 0, 0x80040000u},
        {"cancel", 0, 0x80050000u},
        {"not connected", 0x80060000u, 0x80060000u},
        {"not sent", 0x80020000u, 0x80020000u},
    };
    const std::vector<Stub> all = stubs();
    // Catches a row without its text, though not two texts in the wrong order.
    ASSERT_EQ(all.size(), std::size(kSentAs));
    for (size_t s = 0; s < all.size(); ++s)
    {
        const Stub& stub = all[s];
        for (const auto& ending : endings)
        {
            SCOPED_TRACE(std::string(stub.name) + ", " + ending.ending);
            heard.outcomes.clear();
            // Arms only the next request, so it has to come before the stub is called.
            if (ending.failSend != 0)
                service.failNextSend(ending.failSend);
            uint32_t jobId = 0xFFFFFFFFu;
            EXPECT_EQ(stub.send(&jobId), &jobId) << "the stub answers with the out pointer";
            // Holds for the two failed sends as well: the stub still makes a job and records the
            // request, and the failure is heard only through the callback.
            ASSERT_NE(jobId, 0u);
            ASSERT_NE(jobId, 0xFFFFFFFFu);
            const FakeService::Request& sent = service.lastRequest();
            EXPECT_EQ(sent.componentId, stub.componentId);
            EXPECT_EQ(sent.commandId, stub.commandId);
            EXPECT_EQ(sent.timeoutMs, 10000u);
            EXPECT_EQ(sent.requestedJobId, 0u);
            EXPECT_EQ(sent.jobId, jobId);
            // The index is that of the newest request, because the service keeps those of earlier
            // rounds.
            EXPECT_EQ(stub.sent(service, service.requests().size() - 1), kSentAs[s])
                << "the request went before it was destroyed";

            // The time-out and the two failed sends need no step here; idling alone ends them.
            const std::string name = ending.ending;
            if (name == "answer")
            {
                ASSERT_TRUE(stub.answer(service, jobId));
            }
            else if (name == "error")
            {
                ASSERT_TRUE(service.replyError(jobId, ending.error, nullptr));
            }
            else if (name == "cancel")
            {
                ASSERT_TRUE(service.getScheduler().cancelJob(jobId, ending.error));
            }
            // 10001 ms is just past the request's 10000, while 0 is enough to deliver an ending
            // that is already waiting.
            service.idle(name == "time-out" ? 10001 : 0);
            // Runs far beyond the time-out, so a job that had been answered or cancelled but still
            // held its timer would be heard twice.
            service.idle(30000);
            ASSERT_EQ(heard.outcomes.size(), 1u);
            const bool generic = std::string(stub.name) == "deleteContent";
            // The condition groups as (answer or generic) ? answered : "none", so deleteContent is
            // expected to say "deleted" for all six endings.
            EXPECT_EQ(heard.outcomes[0].what, name == "answer" || generic ? stub.answered : "none");
            EXPECT_EQ(heard.outcomes[0].error, ending.error);
            EXPECT_EQ(heard.outcomes[0].jobId, jobId);
            // The id must lead nowhere once the callback has run.
            EXPECT_EQ(service.getScheduler().getJob(jobId), nullptr);
        }
    }
    EXPECT_EQ(allocator.liveCount(), standing) << "every job and answer went back to its allocator";
}

TEST_F(RequestStubsTest, AStubWhoseJobCannotBeMadeSendsNothingAndWritesIdZero)
{
    for (const Stub& stub : stubs())
    {
        SCOPED_TRACE(stub.name);
        heard.outcomes.clear();
        const size_t before = service.requests().size();
        // Starts as a value no stub should leave, so the zero checked below must have been written
        // by the stub.
        uint32_t jobId = 0xFFFFFFFFu;
        refuseJobs = true;
        EXPECT_EQ(stub.send(&jobId), &jobId);
        refuseJobs = false;
        EXPECT_EQ(jobId, 0u);
        EXPECT_EQ(service.requests().size(), before);
        service.idle(20000);
        // Here the zero id is the only sign of failure: the callback is not called, neither at
        // once nor later, so a caller has to check the id.
        EXPECT_TRUE(heard.outcomes.empty());
    }
    EXPECT_EQ(allocator.liveCount(), standing);
}

TEST_F(RequestStubsTest, TheBestScoreJobMakesAnEmptyTemporaryResponseAndCallsAPlainFunction)
{
    // A static list, since a static function of a local struct cannot reach ordinary locals. It
    // outlives the test, hence the clear for repeated runs.
    static std::vector<Outcome> s_plain;
    s_plain.clear();
    struct Plain
    {
        static void scores(PRV::BestScoresResponse* response, uint32_t error, uint32_t jobId)
        {
            s_plain.push_back({response != nullptr ? "response" : "none", error, jobId});
        }
    };
    // Made directly and never given to the scheduler, so the test sets its id and must destroy it
    // itself.
    auto* job = makeJob<PRV::GetBestScoresJob>(uint16_t(0x801), uint16_t(11),
                                               PRV::GetBestScoresJob::Callback(&Plain::scores), nullptr, &service);
    ASSERT_NE(job, nullptr);
    // Starts at 0 to show that createResponse writes the group it used back through the argument.
    MemoryGroup group = 0;
    Tdf* response = job->createResponse(group);
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(group, kTemporaryMemoryGroup);
    EXPECT_STREQ(response->getFullClassName(), "Fenra::PRV::BestScoresResponse");
    EXPECT_EQ(static_cast<PRV::BestScoresResponse*>(response)->getScores().vectorSize(), 0u);
    EXPECT_EQ(response->getMemoryGroup(), kTemporaryMemoryGroup);
    // This job offers no object for an error reply, so a failure is told by its code alone.
    EXPECT_EQ(job->createErrorResponse(group), nullptr);
    job->id = 0x1234;
    job->doCallback(response, nullptr, 0);
    // The second argument is the error reply; the callback must get null for the response even
    // though an object is at hand.
    job->doCallback(nullptr, response, 0x00020801u);
    // doCallback left the response with the caller, who deletes it after both calls.
    delete response;
    ASSERT_EQ(s_plain.size(), 2u);
    EXPECT_EQ(s_plain[0].what, "response");
    EXPECT_EQ(s_plain[0].jobId, 0x1234u);
    EXPECT_EQ(s_plain[1].what, "none") << "the error reply is not handed on";
    EXPECT_EQ(s_plain[1].error, 0x00020801u);
    destroyJob(job);

    // An empty record: the job ends without calling anything.
    heard.outcomes.clear();
    uint32_t jobId = 0;
    PRV::BestScoresRequest request(kDefaultMemoryGroup);
    // An empty callback does not stop the request: a job is made, answered and ended as usual,
    // only with nobody told.
    vantix().getBestScores(&jobId, &request, PRV::GetBestScoresJob::Callback(), 0, 10000);
    ASSERT_NE(jobId, 0u);
    PRV::BestScoresResponse answer(kDefaultMemoryGroup);
    ASSERT_TRUE(service.reply(jobId, &answer));
    service.idle();
    EXPECT_EQ(service.getScheduler().getJob(jobId), nullptr);
    // Still the two direct calls from above, so the answer did not reach the earlier plain
    // function.
    EXPECT_EQ(s_plain.size(), 2u);
    EXPECT_EQ(allocator.liveCount(), standing);
}
} // namespace Fenra::Testing
