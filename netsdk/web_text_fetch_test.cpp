/*
 * Checks WebTextFetch against a local HTTP server, and against ports that give no answer. The
 * fixture builds a client and a fetch for each test; a test starts a request, calls Run to drive
 * Update until the state changes, and then looks at state, length and text. Several tests reuse
 * one fetch for many requests, which also shows that an earlier result does not leak into the
 * next.
 */
#include "netsdk/web_text_fetch.h"

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "netsdk/base/socket_layer_scope.h"
#include "netsdk/base/unanswered_port_test_support.h"
#include "netsdk/proto/local_http_server.h"
#include "netsdk/proto/proto_http.h"

namespace
{
// Release in TearDown destroys the HTTP client, so tests may query or set up the raw client
// pointer but must not destroy it. The socket scope is declared first and is therefore the last
// member to go.
class WebTextFetchTest : public ::testing::Test
{
protected:
    SocketLayerScope sockets;
    void SetUp() override
    {
        client = ProtoHttpCreate(4096);
        fetch = std::make_unique<WebTextFetch>();
        fetch->Init(client);
    }
    void TearDown() override { fetch->Release(); }
    // Updates until the fetch leaves the fetching state (at most five seconds); the updates made.
    int Run()
    {
        int n = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // The deadline turns a fetch that never ends into a failed state check instead of a test
        // that hangs.
        while (fetch->GetState() == WebTextFetch::kFetching && std::chrono::steady_clock::now() < end)
        {
            fetch->Update();
            ++n;
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        return n;
    }
    std::string Url(const char* path) const { return server.Base() + path; }

    ProtoHttpRefT* client = nullptr;
    std::unique_ptr<WebTextFetch> fetch;
    LocalHttpServer server;
};
} // namespace

TEST_F(WebTextFetchTest, FreshFetchIsUnused)
{
    EXPECT_FALSE(fetch->IsActive());
    EXPECT_EQ(fetch->GetState(), WebTextFetch::kUnused);
    EXPECT_EQ(fetch->GetLength(), 0u);
}

TEST_F(WebTextFetchTest, ABodyArrivingInPiecesEndsDone)
{
    ASSERT_TRUE(server.Start({{"/motd.txt", 200, "motd: roads are open", {}, "", 4}}));
    EXPECT_EQ(fetch->Start(Url("/motd.txt").c_str(), 7), 0);
    EXPECT_EQ(fetch->GetState(), WebTextFetch::kFetching);
    Run();
    EXPECT_EQ(fetch->GetState(), WebTextFetch::kDone);
    EXPECT_STREQ(fetch->GetText(), "motd: roads are open");
    EXPECT_EQ(fetch->GetLength(), 20u);
    EXPECT_TRUE(fetch->IsActive());
    EXPECT_EQ(server.Requests().at(0).path, "/motd.txt");
}

TEST_F(WebTextFetchTest, ErrorCodesEndIdle)
{
    struct Case
    {
        int code;
        uint32_t state;
    };
    // The codes sit on the edges of the refused hundreds: 499 still rounds down to 400, while 600
    // belongs to neither 400 nor 500 and ends done. The body "page" gives the length 4.
    const Case cases[] = {{200, WebTextFetch::kDone}, {404, WebTextFetch::kIdle}, {499, WebTextFetch::kIdle},
                          {500, WebTextFetch::kIdle}, {503, WebTextFetch::kIdle}, {600, WebTextFetch::kDone}};
    std::vector<LocalHttpServer::Route> routes;
    for (const Case& c : cases)
        routes.push_back({"/" + std::to_string(c.code), c.code, "page"});
    // A redirect that names no place to go to fails.
    routes.push_back({"/302", 302, "page"});
    ASSERT_TRUE(server.Start(routes));
    for (const Case& c : cases)
    {
        fetch->Start(Url(("/" + std::to_string(c.code)).c_str()).c_str(), 1);
        Run();
        EXPECT_EQ(fetch->GetState(), c.state) << c.code;
        EXPECT_EQ(fetch->GetLength(), c.state == WebTextFetch::kDone ? 4u : 0u) << c.code;
    }
    // Update does not refuse the 300s by their code, so ending idle here shows that the client
    // itself reported the failure.
    fetch->Start(Url("/302").c_str(), 1);
    Run();
    EXPECT_EQ(fetch->GetState(), WebTextFetch::kIdle);
}

TEST_F(WebTextFetchTest, AnEmptyBodyOnceDoneIsDone)
{
    ASSERT_TRUE(server.Start({{"/empty", 200, ""}}));
    fetch->Start(Url("/empty").c_str(), 1);
    Run();
    // Nothing was received, but the client says it is done, so the terminator goes to index 0 and
    // the empty text counts as a result.
    EXPECT_EQ(fetch->GetState(), WebTextFetch::kDone);
    EXPECT_EQ(fetch->GetLength(), 0u);
    EXPECT_STREQ(fetch->GetText(), "");
}

TEST_F(WebTextFetchTest, ABodyThatFillsTheBufferEndsIdle)
{
    // 8,191 bytes already fill the buffer with its terminator; 8,192 do too.
    ASSERT_TRUE(server.Start({{"/8191", 200, std::string(8191, 'a')},
                              {"/8192", 200, std::string(8192, 'a')},
                              {"/9000", 200, std::string(9000, 'a'), {}, "", 1000},
                              {"/8190", 200, std::string(8190, 'a')}}));
    // A body that is too long ends as a failure with length 0; it is not cut to fit.
    for (const char* path : {"/8191", "/8192", "/9000"})
    {
        fetch->Start(Url(path).c_str(), 1);
        Run();
        EXPECT_EQ(fetch->GetState(), WebTextFetch::kIdle) << path;
        EXPECT_EQ(fetch->GetLength(), 0u);
    }
    // 8,190 is the longest body accepted here, and it succeeds on the same fetch right after three
    // failures.
    fetch->Start(Url("/8190").c_str(), 1);
    Run();
    EXPECT_EQ(fetch->GetState(), WebTextFetch::kDone);
    EXPECT_EQ(fetch->GetLength(), 8190u);
}

TEST_F(WebTextFetchTest, TimeOutAndFailureEndIdle)
{
    // A server that takes the connection and never answers.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port was left 0, so the system picks a free one; getsockname reads it back for the URL.
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // No accept is needed: the system completes the connection from the backlog, so the client
    // connects and then waits for an answer that does not come.
    ASSERT_EQ(listen(listener, 4), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    ProtoHttpControl(client, ProtoHttpSelector("time"), 150, 0, nullptr);
    const std::string silent = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/slow";
    fetch->Start(silent.c_str(), 1);
    const auto started = std::chrono::steady_clock::now();
    Run();
    EXPECT_EQ(fetch->GetState(), WebTextFetch::kIdle);
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(150));
    // The status tells a time-out from other failures, which also end idle.
    EXPECT_EQ(ProtoHttpStatus(client, ProtoHttpSelector("time"), nullptr, 0), 1);
    close(listener);

    const std::string refused = "http://127.0.0.1:" + std::to_string(net_test::UnansweredPort()) + "/broken";
    fetch->Start(refused.c_str(), 1);
    Run();
    EXPECT_EQ(fetch->GetState(), WebTextFetch::kIdle);
}

TEST_F(WebTextFetchTest, ARefusedUrlDoesNotWaitForever)
{
    // The URL has no host, so the client refuses it at once. The fetch is idle without one call of
    // Update.
    EXPECT_LT(fetch->Start("http:///no-host", 1), 0);
    EXPECT_EQ(fetch->GetState(), WebTextFetch::kIdle);
}

TEST_F(WebTextFetchTest, CancelAbortsOnlyARunningFetch)
{
    ASSERT_TRUE(server.Start({{"/x", 200, "x"}}));
    // Cancel before a first Start must not turn an unused fetch into an idle one, since IsActive
    // tells the two apart.
    fetch->Cancel();
    EXPECT_EQ(fetch->GetState(), WebTextFetch::kUnused);
    fetch->Start(Url("/x").c_str(), 3);
    fetch->Cancel();
    EXPECT_EQ(fetch->GetState(), WebTextFetch::kIdle);
    fetch->Update(); // idle: nothing happens
    EXPECT_EQ(fetch->GetState(), WebTextFetch::kIdle);
    EXPECT_EQ(ProtoHttpStatus(client, ProtoHttpSelector("done"), nullptr, 0), 0);

    // The client takes a new request after the aborted one. Reset later clears the value of 3 that
    // Start stored.
    fetch->Start(Url("/x").c_str(), 3);
    EXPECT_EQ(fetch->GetValue(), 3);
    Run();
    EXPECT_STREQ(fetch->GetText(), "x");
    fetch->Reset();
    EXPECT_EQ(fetch->GetState(), WebTextFetch::kIdle);
    EXPECT_EQ(fetch->GetValue(), 0);
}
