/*
 * Runs the filter API on a hub whose passes happen only when a test asks for them, with a scripted
 * service in place of the server. A filter call goes in through the fixture, its job is ended by a
 * pass, an answer or a state change, and the callback adds a record to a list shared by the whole
 * file. The tests count these records right after the expected ending and again after more time
 * has gone by, so a missing call and a second call both show. Two waits overlap throughout: 5000
 * ms for the API's own job and 10000 ms for the request beneath it.
 */
#include "online/components/profanity/profanity_filter_api.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "online/client/core/fake_service.h"
#include "online/client/core/fenra_hub.h"
#include "online/client/core/hub_test_support.h"

namespace Fenra::Testing
{
namespace
{
struct FilterOutcome
{
    // Zero for success; the result numbers in entries are 1 for an offensive text, 0 where the
    // answer set none and 2 from the local pass.
    uint32_t error;
    uint32_t jobId;
    bool hadAnswer;
    std::vector<std::pair<std::string, uint32_t>> entries;
};
// Global because the callback is a plain function with no object to write to; SetUp and the
// looping tests clear it, otherwise earlier outcomes would be counted again.
std::vector<FilterOutcome> g_filterOutcomes;

void RecordFilterOutcome(uint32_t error, uint32_t jobId, const Util::FilterUserTextResponse* answer)
{
    // Texts are copied into std::string, so a record stays readable after the answer it came from
    // is gone.
    FilterOutcome outcome{error, jobId, answer != nullptr, {}};
    if (answer != nullptr)
        for (uint32_t i = 0; i < answer->getFilteredTextList().vectorSize(); ++i)
        {
            const Util::FilteredUserText* entry = answer->getFilteredTextList().at(i);
            outcome.entries.emplace_back(entry->getFilteredText().c_str(), uint32_t(entry->getResult()));
        }
    g_filterOutcomes.push_back(outcome);
}

class ProfanityFilterApiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_filterOutcomes.clear();
        ASSERT_TRUE(netConn.started());
        ASSERT_EQ(FenraHub::initialize(&hub, TestHubParameters(), &allocator, nullptr, nullptr), 0u);
        api = ProfanityFilterAPI::createAPI(hub);
        ASSERT_NE(api, nullptr);
        // The requests go to a scripted service on the hub's scheduler, which answers only when
        // told to.
        service = std::make_unique<FakeService>(hub->getScheduler(), 0);
        UtilComponent::addToComponentManager(*service);
        api->setUtilComponent(static_cast<UtilComponent*>(service->getComponent(Util::kComponentId)));
    }
    void TearDown() override
    {
        // The proxy belongs to the service, so the API has to let go of it before the service is
        // reset. The service in turn uses the hub's scheduler and therefore goes before the hub. A
        // null hub means the test has already destroyed it together with the API.
        if (hub != nullptr)
            api->setUtilComponent(nullptr);
        service.reset();
        FenraHub::destroy(hub);
        // Jobs a test left waiting must have been freed by the hub's end as well.
        EXPECT_EQ(allocator.liveCount(), 0u);
    }
    uint32_t filter(std::initializer_list<const char*> texts, uint32_t mode)
    {
        // The list ends with this function, before any pass runs, so a local pass that later
        // reports the texts must have kept its own copy.
        Util::UserStringList list(kDefaultMemoryGroup);
        for (const char* text : texts)
            list.getTextList().pullBack()->setText(text);
        uint32_t written = 0;
        const uint32_t id = api->filterUserText(&written, list, ProfanityFilterAPI::Callback(&RecordFilterOutcome), mode);
        EXPECT_EQ(written, id);
        return id;
    }
    // One job pass at the tick's time plus milliseconds.
    void pass(uint32_t milliseconds)
    {
        tick.advance(milliseconds);
        hub->getScheduler().idle(tick.now(), milliseconds);
    }

    ManualTick tick{100000};
    CountingAllocator allocator;
    EmptyMemoryGroups groups;
    ScopedNetConn netConn;
    FenraHub* hub = nullptr;
    ProfanityFilterAPI* api = nullptr;
    std::unique_ptr<FakeService> service;
};
} // namespace

TEST_F(ProfanityFilterApiTest, MadeOnceAsApiNine)
{
    EXPECT_EQ(hub->getApi(9), api);
    // A second call gives null rather than the existing API, so null here does not mean that the
    // hub has none; getApi(9) finds it.
    EXPECT_EQ(ProfanityFilterAPI::createAPI(hub), nullptr);
}

TEST_F(ProfanityFilterApiTest, TheLocalPassAndAnEmptyListAnswerOnTheNextPassUnchanged)
{
    const uint32_t local = filter({"hello there", "Zx9 !?"}, 1);
    // Mode 0 would normally ask the server, but with no texts there is nothing to ask. The service
    // is never told to reply here, so an answer on the next pass shows that the job did not wait
    // for it.
    const uint32_t empty = filter({}, 0);
    ASSERT_NE(local, 0u);
    ASSERT_NE(empty, 0u);
    EXPECT_TRUE(g_filterOutcomes.empty()) << "never inside the call";
    pass(0);
    ASSERT_EQ(g_filterOutcomes.size(), 2u);
    EXPECT_EQ(g_filterOutcomes[0].error, 0u);
    EXPECT_EQ(g_filterOutcomes[0].jobId, local);
    ASSERT_TRUE(g_filterOutcomes[0].hadAnswer);
    // The local pass marks its entries 2, which keeps an unfiltered text apart from one the server
    // answered with 0.
    const std::vector<std::pair<std::string, uint32_t>> unchanged = {{"hello there", 2u}, {"Zx9 !?", 2u}};
    EXPECT_EQ(g_filterOutcomes[0].entries, unchanged);
    EXPECT_EQ(g_filterOutcomes[1].error, 0u);
    EXPECT_EQ(g_filterOutcomes[1].jobId, empty);
    EXPECT_TRUE(g_filterOutcomes[1].entries.empty());
    // Goes beyond both the 5000 ms and the 10000 ms wait, so a timer left behind would add a third
    // outcome.
    pass(20000);
    EXPECT_EQ(g_filterOutcomes.size(), 2u) << "one call each";
}

TEST_F(ProfanityFilterApiTest, AServerThatWaitsFiveSecondsTimesOutAndItsLateAnswerIsDropped)
{
    const uint32_t id = filter({"a word"}, 0);
    ASSERT_NE(id, 0u);
    pass(5000);
    EXPECT_TRUE(g_filterOutcomes.empty()) << "due at 5000 ms, run on the pass after";
    pass(1);
    ASSERT_EQ(g_filterOutcomes.size(), 1u);
    EXPECT_EQ(g_filterOutcomes[0].error, 0x80040000u);
    EXPECT_EQ(g_filterOutcomes[0].jobId, id);
    EXPECT_FALSE(g_filterOutcomes[0].hadAnswer);

    Util::FilterUserTextResponse late(kDefaultMemoryGroup);
    late.getFilteredTextList().pullBack()->setFilteredText("a ****");
    // The request has 10000 ms and only 5001 have passed, so the service still finds it and takes
    // the reply. The next line brings the same answer straight to the API; neither way may reach
    // the caller, whose job has ended.
    EXPECT_TRUE(service->reply(service->lastRequest().jobId, &late));
    api->onFilterAnswer(&late, 0, id);
    pass(6000);
    EXPECT_EQ(g_filterOutcomes.size(), 1u) << "the late answer changes nothing";
}

TEST_F(ProfanityFilterApiTest, AnAnswerInTimeReachesTheCallerOnce)
{
    struct Case
    {
        uint32_t error;
        bool hadAnswer;
    };
    // Both rounds hand over the same filled answer; with an error the caller must get null in its
    // place.
    for (const Case c : {Case{0u, true}, Case{0x00640009u, false}})
    {
        g_filterOutcomes.clear();
        // Mode 2 takes the server path too, since only 1 is the local pass.
        const uint32_t id = filter({"a word", "fine"}, 2);
        pass(1000);
        Util::FilterUserTextResponse answer(kDefaultMemoryGroup);
        Util::FilteredUserText* first = answer.getFilteredTextList().pullBack();
        first->setFilteredText("a ****");
        first->setResult(Util::FILTER_RESULT_OFFENSIVE);
        answer.getFilteredTextList().pullBack()->setFilteredText("fine");
        // Bypasses the service, and the outcome is checked with no pass in between: the callback
        // runs inside this call.
        api->onFilterAnswer(&answer, c.error, id);
        ASSERT_EQ(g_filterOutcomes.size(), 1u) << c.error;
        EXPECT_EQ(g_filterOutcomes[0].error, c.error);
        EXPECT_EQ(g_filterOutcomes[0].jobId, id);
        EXPECT_EQ(g_filterOutcomes[0].hadAnswer, c.hadAnswer);
        if (c.hadAnswer)
        {
            const std::vector<std::pair<std::string, uint32_t>> filtered = {{"a ****", 1u}, {"fine", 0u}};
            EXPECT_EQ(g_filterOutcomes[0].entries, filtered);
        }
        api->onFilterAnswer(&answer, 0, id);
        // The round is now at 6000 ms, past the filter's wait. In the second round this pass also
        // reaches 12000 ms after the first round's request, whose own unanswered end must not be
        // heard either.
        pass(5000);
        EXPECT_EQ(g_filterOutcomes.size(), 1u) << "no time-out after the answer";
    }
}

TEST_F(ProfanityFilterApiTest, AFallBelowNineCancelsEveryJob)
{
    struct Case
    {
        int32_t oldState;
        int32_t newState;
        bool cancels;
    };
    // Only crossing from 9 or above to below 9 cancels: 11 to 9 still counts as connected, and 8
    // to 7 was below already.
    for (const Case c : {Case{9, 8, true}, Case{11, 2, true}, Case{11, 9, false}, Case{8, 7, false}})
    {
        g_filterOutcomes.clear();
        const uint32_t first = filter({"one"}, 0);
        const uint32_t second = filter({"two"}, 1);
        api->onUserStateChanged(nullptr, 0, c.oldState, c.newState, 0);
        if (c.cancels)
        {
            ASSERT_EQ(g_filterOutcomes.size(), 2u) << c.oldState << "->" << c.newState;
            for (const FilterOutcome& outcome : g_filterOutcomes)
            {
                EXPECT_EQ(outcome.error, 0x800E0000u);
                EXPECT_FALSE(outcome.hadAnswer);
                // The order of the cancel calls is left open; this check and the one for different
                // ids together prove one call for each job.
                EXPECT_TRUE(outcome.jobId == first || outcome.jobId == second);
            }
            EXPECT_NE(g_filterOutcomes[0].jobId, g_filterOutcomes[1].jobId);
        }
        else
            EXPECT_TRUE(g_filterOutcomes.empty()) << c.oldState << "->" << c.newState;
        // Where nothing was cancelled, the local job answers here and the server job times out,
        // which also gives two.
        pass(6000);
        EXPECT_EQ(g_filterOutcomes.size(), 2u) << "each job ends once";
    }
}

// Through a scripted service on the hub's scheduler: what goes out, and how its answer returns.
TEST_F(ProfanityFilterApiTest, TheServerIsAskedForEveryTextAndItsAnswerReachesTheCaller)
{
    FakeService& service = *this->service;
    const uint32_t id = filter({"first darn", "second", "third"}, 0);
    ASSERT_EQ(service.requests().size(), 1u);
    const FakeService::Request& sent = service.lastRequest();
    EXPECT_EQ(sent.componentId, 9u);
    // Component 9 is Util, which merely shares its number with the API.
    EXPECT_EQ(sent.commandId, 20u);
    EXPECT_EQ(sent.timeoutMs, 10000u);
    Util::UserStringList asked(kDefaultMemoryGroup);
    ASSERT_TRUE(service.decodeRequest(0, asked));
    ASSERT_EQ(asked.getTextList().vectorSize(), 3u);
    EXPECT_STREQ(asked.getTextList().at(0)->getText().c_str(), "first darn");
    EXPECT_STREQ(asked.getTextList().at(1)->getText().c_str(), "second");
    EXPECT_STREQ(asked.getTextList().at(2)->getText().c_str(), "third");

    Util::FilterUserTextResponse answer(kDefaultMemoryGroup);
    Util::FilteredUserText* first = answer.getFilteredTextList().pullBack();
    // One entry for three texts: the answer is passed on as it came, without being matched to the
    // number of texts sent.
    first->setFilteredText("first ****");
    first->setResult(Util::FILTER_RESULT_OFFENSIVE);
    pass(3000);
    // The service knows the request by its own job id, which is not assumed to equal the filter's
    // id.
    ASSERT_TRUE(service.reply(sent.jobId, &answer));
    pass(0);
    ASSERT_EQ(g_filterOutcomes.size(), 1u);
    EXPECT_EQ(g_filterOutcomes[0].error, 0u);
    EXPECT_EQ(g_filterOutcomes[0].jobId, id);
    const std::vector<std::pair<std::string, uint32_t>> filtered = {{"first ****", 1u}};
    EXPECT_EQ(g_filterOutcomes[0].entries, filtered);
    pass(20000);
    EXPECT_EQ(g_filterOutcomes.size(), 1u) << "neither the wait nor the request's own time-out call again";

    // A request the connection could not send ends with its error; one answered late is dropped.
    g_filterOutcomes.clear();
    // Must come before the filter it is meant for. The call still returns a usable id, and the
    // send error arrives through the callback on the next pass.
    service.failNextSend(0x80060000u);
    const uint32_t unsent = filter({"x"}, 0);
    pass(0);
    ASSERT_EQ(g_filterOutcomes.size(), 1u);
    EXPECT_EQ(g_filterOutcomes[0].error, 0x80060000u);
    EXPECT_EQ(g_filterOutcomes[0].jobId, unsent);
    EXPECT_FALSE(g_filterOutcomes[0].hadAnswer);
    filter({"y"}, 0);
    // 5001 ms is the first moment past the filter's wait, while the request lives on until 10000
    // and can still be answered.
    pass(5001);
    ASSERT_EQ(g_filterOutcomes.size(), 2u);
    EXPECT_EQ(g_filterOutcomes[1].error, 0x80040000u);
    service.reply(service.lastRequest().jobId, &answer);
    pass(0);
    EXPECT_EQ(g_filterOutcomes.size(), 2u) << "the answer after the time-out is dropped";
}

// Filters in flight side by side: each answer finds its own job, the older one's too.
TEST_F(ProfanityFilterApiTest, EachOfTwoFiltersInFlightTakesItsOwnAnswer)
{
    const uint32_t first = filter({"one darn"}, 0);
    const uint32_t firstRequest = service->lastRequest().jobId;
    const uint32_t second = filter({"two"}, 0);
    const uint32_t secondRequest = service->lastRequest().jobId;
    ASSERT_NE(first, second);
    Util::FilterUserTextResponse answer(kDefaultMemoryGroup);
    answer.getFilteredTextList().pullBack()->setFilteredText("one ****");
    pass(1000);
    // The older filter is answered first, so taking whichever job is newest would report the wrong
    // id.
    ASSERT_TRUE(service->reply(firstRequest, &answer));
    pass(0);
    ASSERT_EQ(g_filterOutcomes.size(), 1u);
    EXPECT_EQ(g_filterOutcomes[0].error, 0u);
    EXPECT_EQ(g_filterOutcomes[0].jobId, first);
    ASSERT_TRUE(g_filterOutcomes[0].hadAnswer);
    EXPECT_EQ(g_filterOutcomes[0].entries.at(0).first, "one ****");
    answer.getFilteredTextList().at(0)->setFilteredText("two");
    ASSERT_TRUE(service->reply(secondRequest, &answer));
    pass(0);
    ASSERT_EQ(g_filterOutcomes.size(), 2u);
    EXPECT_EQ(g_filterOutcomes[1].jobId, second);
    EXPECT_EQ(g_filterOutcomes[1].error, 0u);
    // Brings both filters to 11000 ms, past either wait.
    pass(10000);
    EXPECT_EQ(g_filterOutcomes.size(), 2u);
}

// The hub's end takes the API's waiting jobs with it, unanswered.
TEST_F(ProfanityFilterApiTest, TheHubsEndDropsTheWaitingJobsWithoutACall)
{
    api->setUtilComponent(nullptr);
    filter({"waits for the server"}, 0);
    filter({"waits for the pass"}, 1);
    filter({}, 0);
    FenraHub::destroy(hub);
    // Both pointers are dead now; clearing them makes TearDown skip the API, while its allocation
    // count still proves that the three jobs were freed.
    hub = nullptr;
    api = nullptr;
    EXPECT_TRUE(g_filterOutcomes.empty());
}

// A filter whose job cannot be made is answered at once, once, without a job id.
TEST_F(ProfanityFilterApiTest, AFilterWithoutMemoryForItsJobIsAnsweredAtOnce)
{
    Util::UserStringList list(kDefaultMemoryGroup);
    list.getTextList().pullBack()->setText("no room");
    // A value that is neither zero nor a likely id shows that 0 is really written, not just left
    // there.
    uint32_t written = 0xFFFFFFFFu;
    // Switched on after the list is filled, so the refusal hits only what the filter call itself
    // allocates.
    allocator.refuse = true;
    const uint32_t id = api->filterUserText(&written, list, ProfanityFilterAPI::Callback(&RecordFilterOutcome), 0);
    allocator.refuse = false;
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(written, 0u);
    ASSERT_EQ(g_filterOutcomes.size(), 1u);
    EXPECT_EQ(g_filterOutcomes[0].jobId, 0u);
    EXPECT_NE(g_filterOutcomes[0].error, 0u);
    EXPECT_FALSE(g_filterOutcomes[0].hadAnswer);
    EXPECT_TRUE(service->requests().empty()) << "nothing asked of the server";
    pass(6000);
    EXPECT_EQ(g_filterOutcomes.size(), 1u);
}
} // namespace Fenra::Testing
