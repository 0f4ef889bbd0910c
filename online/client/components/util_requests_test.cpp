/*
 * Drives fetchClientConfig against a fake service and records what the callback hears. One test
 * walks a table of endings and checks the request sent, the single outcome and the memory given
 * back; the other refuses memory and expects neither a request nor a callback. Time passes only
 * through the service's idle calls, so time-outs need no real waiting.
 */
#include "online/client/components/util_component.h"

#include "online/client/core/fake_service.h"
#include "online/client/tdf/tdf_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The configuration fetch of the game's services: what goes out, and the one outcome each request
// gets, whatever ends it.
namespace Fenra::Testing
{
namespace
{
// Keeps every callback call as its own entry, so a missing call shows as an empty list and a
// doubled one as two entries.
struct Fetched
{
    struct Outcome
    {
        bool hasResponse;
        std::string url;
        uint32_t error;
        uint32_t jobId;
    };
    std::vector<Outcome> outcomes;
    // Copies the url out during the call, so the record does not depend on the response living
    // longer. A missing response or key leaves it empty.
    void onConfig(Util::FetchConfigResponse* response, uint32_t error, uint32_t jobId)
    {
        std::string url;
        if (response != nullptr)
            if (const TdfString* found = response->getConfig().find("vantix_host"))
                url = found->c_str();
        outcomes.push_back({response != nullptr, url, error, jobId});
    }
};

class UtilFetchClientConfigTest : public ::testing::Test
{
protected:
    uint32_t* fetch(const char* section, uint32_t* jobIdOut)
    {
        auto* request = new (kTemporaryMemoryGroup) Util::FetchClientConfigRequest(kTemporaryMemoryGroup);
        request->setConfigSection(section);
        uint32_t* returned = util->fetchClientConfig(
            jobIdOut, request, Util::FetchClientConfigJob::Callback::bind<&Fetched::onConfig>(&fetched), 0, 10000);
        // The stub has written the request out: it may go at once.
        delete request;
        return returned;
    }

    // The order of these members matters: they are built from top to bottom and destroyed in
    // reverse, so the service gives its memory back while the groups and the allocator still
    // stand. The count in standing comes last, after the proxy has been made.
    CountingAllocator allocator;
    ScopedMemoryGroups groups{&allocator};
    FakeService service;
    UtilComponent* util = static_cast<UtilComponent*>(service.addComponent(9, &UtilComponent::create));
    Fetched fetched;
    // The proxy and the manager's table.
    const uint32_t standing = allocator.liveCount();
};
} // namespace

TEST_F(UtilFetchClientConfigTest, EachEndOfAFetchReachesTheCallbackOnce)
{
    const struct
    {
        const char* name;
        // 0 lets the send through; another value is the error the next send fails with.
        uint32_t failSend;
        int ending; // 0 reply, 1 error reply, 2 time-out, 3 cancel
        uint32_t error;
        bool hasResponse;
        const char* url;
    } cases[] = {
        {"reply", 0, 0, 0, true, "https://rivals.dov.test"},
        {"error reply", 0, 1, 0x00640009u, false, ""},
        {"time-out", 0, 2, 0x80040000u, false, ""},
        {"lost connection", 0, 3, 0x80050000u, false, ""},
        {"not connected", 0x80060000u, 2, 0x80060000u, false, ""},
        {"not sent", 0x80020000u, 2, 0x80020000u, false, ""},
    };
    for (const auto& c : cases)
    {
        fetched.outcomes.clear();
        if (c.failSend != 0)
            service.failNextSend(c.failSend);
        // A start value that is neither 0 nor a likely id shows that the stub really wrote through
        // the pointer.
        uint32_t jobId = 0xFFFFFFFFu;
        EXPECT_EQ(fetch("Url", &jobId), &jobId) << c.name << ": the stub answers with the out pointer";
        ASSERT_NE(jobId, 0u) << c.name;
        ASSERT_NE(jobId, 0xFFFFFFFFu) << c.name;
        // These checks also run for the two failing sends, so the fake has to record a request
        // even when it refuses it.
        const FakeService::Request& sent = service.lastRequest();
        EXPECT_EQ(sent.componentId, 9u);
        EXPECT_EQ(sent.commandId, 1u);
        EXPECT_EQ(sent.timeoutMs, 10000u);
        EXPECT_EQ(sent.jobId, jobId);
        Util::FetchClientConfigRequest decoded(kDefaultMemoryGroup);
        ASSERT_TRUE(service.decodeRequest(service.requests().size() - 1, decoded)) << c.name;
        EXPECT_STREQ(decoded.getConfigSection().c_str(), "Url") << c.name;

        if (c.ending == 0)
        {
            Util::FetchConfigResponse response(kDefaultMemoryGroup);
            ASSERT_TRUE(response.getConfig().insert("vantix_host")->set("https://rivals.dov.test"));
            ASSERT_TRUE(service.reply(jobId, &response));
        }
        else if (c.ending == 1)
        {
            ASSERT_TRUE(service.replyError(jobId, c.error, nullptr));
        }
        else if (c.ending == 3)
        {
            ASSERT_TRUE(service.getScheduler().cancelJob(jobId, c.error));
        }
        // 10001 ms is one more than the time-out of 10000, so the job has just expired. The
        // further 30000 ms give a wrong second outcome time to appear before the count is checked.
        service.idle(c.ending == 2 ? 10001 : 0);
        service.idle(30000);
        ASSERT_EQ(fetched.outcomes.size(), 1u) << c.name;
        EXPECT_EQ(fetched.outcomes[0].hasResponse, c.hasResponse) << c.name;
        EXPECT_EQ(fetched.outcomes[0].url, c.url) << c.name;
        EXPECT_EQ(fetched.outcomes[0].error, c.error) << c.name;
        EXPECT_EQ(fetched.outcomes[0].jobId, jobId) << c.name;
    }
    // Compared once after all six cases, so a leak in a single one of them is enough to fail.
    EXPECT_EQ(allocator.liveCount(), standing) << "jobs and responses went back to the allocator";
}

TEST_F(UtilFetchClientConfigTest, AJobThatCannotBeMadeSendsNothingAndGivesIdZero)
{
    allocator.refuse = true;
    // The start value 77 must become 0: the id is written even when no job exists.
    uint32_t jobId = 77;
    Util::FetchClientConfigRequest request(kTemporaryMemoryGroup);
    EXPECT_EQ(util->fetchClientConfig(&jobId, &request,
                                      Util::FetchClientConfigJob::Callback::bind<&Fetched::onConfig>(&fetched), 0,
                                      10000),
              &jobId);
    allocator.refuse = false;
    EXPECT_EQ(jobId, 0u);
    EXPECT_TRUE(service.requests().empty());
    service.idle(20000);
    EXPECT_TRUE(fetched.outcomes.empty());
}
} // namespace Fenra::Testing
