/*
 * Checks the address builder against a table of hosts and paths, and the fetch against a local
 * HTTP server. The fetch tests share a fixture that installs a counting allocator, polls until a
 * final state and, at teardown, expects no allocation left alive. They cover the size limit, a
 * fetch replaced while running, refused memory and addresses that do not answer.
 */
#include "online/client/login/legal_document_fetch.h"

#include "netsdk/base/unanswered_port_test_support.h"
#include "netsdk/proto/local_http_server.h"
#include "online/client/core/fenra_hub.h"
#include "online/client/core/hub_test_support.h"
#include "online/client/core/packet_peer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// The document address from the service's texts, and the fetch itself against http.server.
namespace Fenra::Testing
{
namespace
{
TEST(LegalDocumentUrl, OnlyAWebHostAndAPathWithoutBreaksMakeTheAddress)
{
    const std::string longest(kLegalDocumentPartMax - 7, 'h');
    struct Case
    {
        std::string host;
        std::string path;
        // Null means the address is refused, an empty string means it is built and equals host +
        // path, and anything else is the literal result.
        const char* expected;
    };
    // The last two rows sit on either side of the path limit: a slash and 127 characters make 128
    // and fail, a slash and 126 make 127 and pass. The upper-case scheme is accepted and copied as
    // written.
    const std::vector<Case> cases = {
        {"http://docs.example", "/tos/en.txt", "http://docs.example/tos/en.txt"},
        {"https://docs.example:8443", "/a?b=c", "https://docs.example:8443/a?b=c"},
        {"HTTP://docs.example", "/t", "HTTP://docs.example/t"},
        {"http://" + longest + "h", "/t", nullptr},
        {"ftp://docs.example", "/t", nullptr},
        {"docs.example", "/t", nullptr},
        {"file:///etc", "/passwd", nullptr},
        {"http://docs.example", "/a b", nullptr},
        {"http://docs.example", "/a\r\nX-Injected: 1", nullptr},
        {"http://docs.example\n", "/t", nullptr},
        {"http://docs.example", "/a\tb", nullptr},
        {"http://docs.example", std::string("/a\x7f", 3), nullptr},
        {"http://docs.example", "/" + std::string(kLegalDocumentPartMax, 'p'), nullptr},
        {"http://docs.example", "/" + std::string(kLegalDocumentPartMax - 1, 'p'), ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.host + " | " + c.path);
        char url[kLegalDocumentUrlSize];
        // Filled with a visible character, so the empty string expected after a refusal must have
        // been written by the builder.
        std::memset(url, 'x', sizeof url);
        const bool built = buildLegalDocumentUrl(url, sizeof url, c.host.c_str(), c.path.c_str());
        if (c.expected == nullptr)
        {
            EXPECT_FALSE(built);
            EXPECT_STREQ(url, "");
        }
        else
        {
            EXPECT_TRUE(built);
            EXPECT_EQ(std::string(url), c.expected[0] != '\0' ? c.expected : c.host + c.path);
        }
    }
    // "http://" and 120 characters is the longest host.
    char url[kLegalDocumentUrlSize];
    const std::string host = "http://" + std::string(kLegalDocumentPartMax - 7, 'h');
    EXPECT_TRUE(buildLegalDocumentUrl(url, sizeof url, host.c_str(), "/t"));
    // An address that does not fit the buffer is refused, never cut.
    char small[20];
    // The host has 19 characters. With "/t" the address needs 22 bytes including the terminator;
    // with an empty path it needs exactly the 20 there are.
    EXPECT_FALSE(buildLegalDocumentUrl(small, sizeof small, "http://docs.example", "/t"));
    EXPECT_STREQ(small, "");
    EXPECT_TRUE(buildLegalDocumentUrl(small, sizeof small, "http://docs.example", ""));
    EXPECT_FALSE(buildLegalDocumentUrl(small, sizeof small, nullptr, "/t"));
}

// Runs one fetch at a time against memory that is counted.
class LegalDocumentFetchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(netConn.started());
        FenraHub::setAllocator(kDefaultMemoryGroup, &allocator);
    }
    void TearDown() override
    {
        // Must come before the count: a test may leave a fetch running or a text untaken, and
        // those would show up as live allocations.
        fetch.end();
        EXPECT_EQ(allocator.liveCount(), 0u);
    }
    LegalDocumentFetch::Progress run()
    {
        // Stays kRunning if the wait gives up first, so a stalled fetch matches neither kComplete
        // nor kFailed in the tests.
        LegalDocumentFetch::Progress progress = LegalDocumentFetch::Progress::kRunning;
        PacketPeer::waitFor(
            nullptr,
            [&]
            {
                progress = fetch.poll();
                return progress != LegalDocumentFetch::Progress::kRunning;
            },
            20000);
        return progress;
    }
    // Copies the text and gives the original back to the group it came from, as any caller of
    // takeText has to; otherwise the count at teardown would not reach zero. "(none)" tells a
    // missing text from an empty one.
    std::string take()
    {
        char* text = fetch.takeText();
        if (text == nullptr)
            return "(none)";
        std::string copy(text);
        freeInMemoryGroup(kDefaultMemoryGroup, text);
        return copy;
    }

    // Members are destroyed in reverse order, so the fetch goes first, while the network
    // connection and the allocator it uses still exist.
    CountingAllocator allocator;
    EmptyMemoryGroups groups;
    ScopedNetConn netConn;
    LegalDocumentFetch fetch;
};

TEST_F(LegalDocumentFetchTest, ABodyUpToTheLimitIsOneTextAndOneBeyondItFails)
{
    // Exactly 1048576 bytes, gathered as 20 full chunks and one of 48576. The distinct first and
    // last characters make a lost or misplaced end visible in the comparison.
    std::string limit(kLegalDocumentMaxBytes, 'L');
    limit[0] = 'F';
    limit.back() = 'E';
    LocalHttpServer web;
    ASSERT_TRUE(web.Start({{"/limit", 200, limit},
                           {"/over", 200, std::string(kLegalDocumentMaxBytes + 1, 'o')},
                           {"/big", 200, std::string(1200000, 'b')}}));
    ASSERT_TRUE(fetch.start((web.Base() + "/limit").c_str(), false));
    ASSERT_EQ(run(), LegalDocumentFetch::Progress::kComplete);
    EXPECT_FALSE(fetch.isRunning()) << "the client goes with the finished body";
    EXPECT_EQ(take(), limit);
    // The two bodies fail at different places in poll. One byte over the limit still fits the 21st
    // chunk and is caught after the body is done; 1200000 bytes fill that chunk and are stopped
    // when the next one is needed.
    for (const char* path : {"/over", "/big"})
    {
        SCOPED_TRACE(path);
        ASSERT_TRUE(fetch.start((web.Base() + path).c_str(), false));
        EXPECT_EQ(run(), LegalDocumentFetch::Progress::kFailed);
        EXPECT_FALSE(fetch.isRunning());
        EXPECT_EQ(fetch.takeText(), nullptr);
    }
}

TEST_F(LegalDocumentFetchTest, ANewFetchEndsTheOneRunningAndTakesOnlyItsOwnBody)
{
    // The first answer announces 12 bytes but carries 6, so that fetch cannot complete and is
    // still running when the second one starts.
    LocalHttpServer web;
    ASSERT_TRUE(
        web.Start({{"/slow", 0, "", {}, "HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\nfirst-", 0, 0, true},
                   {"/second", 200, "second body"}}));
    ASSERT_TRUE(fetch.start((web.Base() + "/slow").c_str(), false));
    // Waits until the server has seen the first request, so the second start really replaces a
    // fetch under way and the order of the recorded requests is fixed.
    ASSERT_TRUE(PacketPeer::waitFor([&] { fetch.poll(); }, [&] { return !web.Requests().empty(); }, 10000));
    ASSERT_TRUE(fetch.start((web.Base() + "/second").c_str(), true));
    ASSERT_EQ(run(), LegalDocumentFetch::Progress::kComplete);
    EXPECT_EQ(take(), "second body");
    const auto requests = web.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].headers.find("Content-Type: text/plain\r\n") != std::string::npos ||
                  requests[1].headers.find("Content-Type: text/plain") != std::string::npos,
              true)
        << requests[1].headers;
    // The first fetch was started without plainTextHeader, so its request must not carry the
    // header.
    EXPECT_EQ(requests[0].headers.find("Content-Type"), std::string::npos);
}

TEST_F(LegalDocumentFetchTest, NoMemoryForTheWholeTextFailsOnceTheBodyIsIn)
{
    LocalHttpServer web;
    // Half the answer arrives, the rest a fifth of a second later; the body fits one chunk.
    ASSERT_TRUE(web.Start({{"/halves", 200, std::string(40000, 'h'), {}, "", 0, 20000}}));
    ASSERT_TRUE(fetch.start((web.Base() + "/halves").c_str(), false));
    // Once bytes have arrived the single chunk exists. The next allocation the fetch asks for is
    // then the 40001 bytes of the final text, which is the one meant to fail.
    ASSERT_TRUE(PacketPeer::waitFor([&] { fetch.poll(); }, [&] { return fetch.getReceivedBytes() > 0; }, 10000));
    // Part of the body must still be outstanding, or the text could have been assembled before
    // memory is refused.
    ASSERT_LT(fetch.getReceivedBytes(), 40000u);
    allocator.refuse = true;
    const LegalDocumentFetch::Progress progress = run();
    allocator.refuse = false;
    EXPECT_EQ(progress, LegalDocumentFetch::Progress::kFailed);
    EXPECT_FALSE(fetch.isRunning());
    EXPECT_EQ(fetch.takeText(), nullptr);
}

TEST_F(LegalDocumentFetchTest, AnAddressTheClientCannotReachFailsAndHoldsNothing)
{
    const std::string closed = "http://127.0.0.1:" + std::to_string(net_test::UnansweredPort()) + "/t";
    for (const std::string& url : {std::string("not a url"), closed})
    {
        SCOPED_TRACE(url);
        // Either outcome is accepted: start may refuse at once, or it succeeds and polling has to
        // end in kFailed. Both must leave no client and no text.
        if (fetch.start(url.c_str(), false))
        {
            EXPECT_EQ(run(), LegalDocumentFetch::Progress::kFailed);
        }
        EXPECT_FALSE(fetch.isRunning());
        EXPECT_EQ(fetch.takeText(), nullptr);
    }
    // Without memory for its buffers the fetch fails rather than losing bytes.
    FenraHub::setAllocator(kDefaultMemoryGroup, nullptr);
    LocalHttpServer web;
    ASSERT_TRUE(web.Start({{"/t", 200, "text"}}));
    if (fetch.start((web.Base() + "/t").c_str(), false))
    {
        EXPECT_EQ(run(), LegalDocumentFetch::Progress::kFailed);
    }
    // Put back so that teardown runs with the allocator SetUp installed.
    FenraHub::setAllocator(kDefaultMemoryGroup, &allocator);
}
} // namespace
} // namespace Fenra::Testing
