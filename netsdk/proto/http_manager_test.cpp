/*
 * Runs the HTTP manager through its public calls against local servers that record the path,
 * header and connection of what reaches them. The usual path is to create a manager, set callbacks
 * and settings, allocate handles, start GETs, and let Read alternate update and receive until a
 * transfer ends. Handles sharing a pipeline have to be read and freed in the order they were
 * queued, because a later answer is held back until the earlier one is gone. The servers' records
 * then show what went out, in which order and on which connection. The header counter is shared
 * between tests, so those using it reset it first.
 */
#include "netsdk/proto/http_manager.h"

#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "netsdk/base/net_conn.h"
#include "netsdk/base/socket_layer_scope.h"
#include "netsdk/base/unanswered_port_test_support.h"
#include "netsdk/proto/local_http_server.h"
#include "netsdk/proto/proto_http.h"

namespace
{
// Generous: on a loaded machine the local server may take seconds to answer, and a wait must
// outlast the client's own 30-second timeout so that the client, not the wait, decides.
constexpr auto kAnswerWait = std::chrono::seconds(60);

// The body of the handle's answer once its transfer has ended (kAnswerWait at most).
std::string Read(HttpManagerRefT* manager, int32_t handle, int32_t& last)
{
    std::string body;
    // Smaller than some of the bodies on purpose: 3000 bytes take at least five receives, so a
    // body is also checked for being put together correctly across calls.
    char piece[700];
    // A steady clock keeps the wait the same length even if the system time is changed during the
    // run.
    const auto end = std::chrono::steady_clock::now() + kAnswerWait;
    while (std::chrono::steady_clock::now() < end)
    {
        // Needed on every pass: this is what starts queued requests and advances running ones, and
        // without it the receive below would have nothing new to give.
        HttpManagerUpdate(manager);
        last = HttpManagerRecv(manager, handle, piece, 1, sizeof piece);
        // Above 0 is a byte count, and the loop goes straight on for more. 0 means the transaction
        // is not active yet and PROTOHTTP_RECVWAIT that no data is ready; both pause briefly. Any
        // other value, the normal end as well as a failure, stops the loop.
        if (last > 0)
            body.append(piece, size_t(last));
        else if (last != 0 && last != PROTOHTTP_RECVWAIT)
            break;
        else
            std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    // After a time-out or a failure this may be only part of the body, so a caller that cares how
    // it ended also compares last with PROTOHTTP_RECVDONE.
    return body;
}

// Custom header callback that appends one tagged line, so that a recorded request can be traced
// back to the handle it was made on.
int32_t AddLine(char* header, uint32_t space, void* user)
{
    // The user value has to be a terminated string, so a handle needs its 'cbup' set before its
    // request whenever this callback is installed.
    const std::string line = std::string("X-Tag: ") + static_cast<const char*>(user) + "\r\n";
    // Strictly less, to leave a byte for the terminator: "X-Tag: first" with its line end is 14
    // characters, so after 90 characters of header a space of 104 is too small and 105 is enough.
    // A line that does not fit is left out.
    if (std::strlen(header) + line.size() < space)
        std::strcat(header, line.c_str());
    // 0 lets the request start; a negative value would abort it, so a line left out does not stop
    // the request.
    return 0;
}
} // namespace

// Takes one handle through its whole life without a server: unknown, allocated, queued, failed to
// start, and freed.
TEST(HttpManager, HandlesBeforeAndAfterTheirRequest)
{
    SocketLayerScope sockets;
    HttpManagerRefT* manager = HttpManagerCreate(4096, 2);
    ASSERT_NE(manager, nullptr);
    char byte;
    EXPECT_EQ(HttpManagerGet(manager, 99, "http://127.0.0.1/", 0), -1) << "an unknown handle";
    EXPECT_EQ(HttpManagerRecv(manager, 99, &byte, 1, 1), -1);
    EXPECT_EQ(HttpManagerStatus(manager, 99, ProtoHttpSelector("done"), nullptr, 0), -1);
    // 0 is never a transaction. Only the control call gives handles below 1 a meaning, as the
    // manager's own settings.
    EXPECT_EQ(HttpManagerStatus(manager, 0, ProtoHttpSelector("done"), nullptr, 0), -1);
    const int32_t a = HttpManagerAlloc(manager);
    const int32_t b = HttpManagerAlloc(manager);
    EXPECT_GT(a, 0);
    // On a new manager handles are given out in sequence.
    EXPECT_EQ(b, a + 1);
    // Not requested yet: nothing is running, and only the transaction's own settings are taken.
    EXPECT_EQ(HttpManagerRecv(manager, a, &byte, 1, 1), 0);
    // This 0 means "not active yet", the same as for the plain receive, and not an empty body.
    EXPECT_EQ(HttpManagerRecvAll(manager, a, &byte, 1), 0);
    EXPECT_EQ(HttpManagerSend(manager, a, "x", 1), 0);
    EXPECT_EQ(HttpManagerStatus(manager, a, ProtoHttpSelector("done"), nullptr, 0), 0);
    EXPECT_EQ(HttpManagerStatus(manager, a, ProtoHttpSelector("data"), nullptr, 0), 0);
    // Unlike 'done' and 'data', a selector without a meaningful value before the start gives -1,
    // so it can't be mistaken for a real answer code.
    EXPECT_EQ(HttpManagerStatus(manager, a, ProtoHttpSelector("code"), nullptr, 0), -1);
    // Accepted before the request because the manager keeps the time-out with the transaction
    // until a client is chosen.
    EXPECT_EQ(HttpManagerControl(manager, a, ProtoHttpSelector("time"), 500, 0, nullptr), 0);
    // A setting for the client, and before the request there is no client to take it.
    EXPECT_EQ(HttpManagerControl(manager, a, ProtoHttpSelector("keep"), 1, 0, nullptr), -1);
    // A start that fails reads as failed: a GET, pipelined by default, starts on the idle pass.
    EXPECT_EQ(HttpManagerGet(manager, a, "http:///no-host", 0), 0);
    // Still 0, since the bad URL has only been queued and the start that rejects it comes with the
    // update.
    EXPECT_EQ(HttpManagerRecv(manager, a, &byte, 1, 1), 0);
    HttpManagerUpdate(manager);
    EXPECT_EQ(HttpManagerRecv(manager, a, &byte, 1, 1), -2);
    EXPECT_EQ(HttpManagerStatus(manager, a, ProtoHttpSelector("done"), nullptr, 0), -1);
    // A handle is used up by its request even when that failed to start; another request needs a
    // newly allocated handle.
    EXPECT_EQ(HttpManagerGet(manager, a, "http://127.0.0.1/", 0), -1) << "one request a handle";
    HttpManagerFree(manager, a);
    EXPECT_EQ(HttpManagerStatus(manager, a, ProtoHttpSelector("done"), nullptr, 0), -1) << "freed";
    HttpManagerFree(manager, b);
    HttpManagerDestroy(manager);
}

// With a single client the three GETs have to share it, so both the order of the answers and the
// pairing of header lines with requests are put to the test.
TEST(HttpManager, QueuedRequestsRunOneAfterAnotherWithTheirOwnHeaderLines)
{
    // Declared before the server so that it is destroyed after it, which keeps the socket layer up
    // while the server shuts down.
    SocketLayerScope sockets;
    LocalHttpServer server;
    ASSERT_TRUE(server.Start({{"/a", 200, std::string(3000, 'a')}, {"/b", 200, "bee"}, {"/c", 200, "sea"}}));
    // One client: the second and third requests wait behind the first.
    HttpManagerRefT* manager = HttpManagerCreate(4096, 1);
    ASSERT_NE(manager, nullptr);
    // Installed before the requests, because the callback is called as a request starts.
    HttpManagerCallback(manager, AddLine, nullptr);
    const char* tags[3] = {"first", "second", "third"};
    const char* paths[3] = {"/a", "/b", "/c"};
    int32_t handles[3];
    for (int i = 0; i < 3; ++i)
    {
        handles[i] = HttpManagerAlloc(manager);
        // Has to come before the GET: from the request on, controls on this handle go to the
        // client instead of the transaction.
        ASSERT_EQ(HttpManagerControl(manager, handles[i], ProtoHttpSelector("cbup"), 0, 0, tags[i]), 0);
        // The URL is a temporary that ends with this statement. That works because 'copy' is on by
        // default and the manager keeps its own copy of a queued URL.
        ASSERT_GE(HttpManagerGet(manager, handles[i], (server.Base() + paths[i]).c_str(), 0), 0);
    }
    char byte;
    EXPECT_EQ(HttpManagerRecv(manager, handles[1], &byte, 1, 1), 0) << "queued behind the first";
    int32_t last = 0;
    EXPECT_EQ(Read(manager, handles[0], last), std::string(3000, 'a'));
    EXPECT_EQ(last, PROTOHTTP_RECVDONE);
    EXPECT_EQ(HttpManagerStatus(manager, handles[0], ProtoHttpSelector("code"), nullptr, 0), 200);
    HttpManagerFree(manager, handles[0]);
    // Can only succeed after the free above, which lets the second answer through.
    EXPECT_EQ(Read(manager, handles[1], last), "bee");
    HttpManagerFree(manager, handles[1]);
    // Zeroed so that the three bytes of "sea" are followed by a terminator for the string
    // comparison.
    char whole[16] = {};
    const auto end = std::chrono::steady_clock::now() + kAnswerWait;
    do
    {
        HttpManagerUpdate(manager);
        // Gives the size of the whole body in one call once the transfer has ended, and
        // PROTOHTTP_RECVWAIT until then. Any other value ends the loop, 0 for a transaction not
        // yet active included.
        last = HttpManagerRecvAll(manager, handles[2], whole, sizeof whole);
    } while (last == PROTOHTTP_RECVWAIT && std::chrono::steady_clock::now() < end);
    EXPECT_EQ(last, 3);
    EXPECT_STREQ(whole, "sea");
    HttpManagerFree(manager, handles[2]);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(requests[size_t(i)].path, paths[i]);
        // A tag in the wrong request would mean that the user value followed the client instead of
        // the transaction.
        EXPECT_NE(requests[size_t(i)].headers.find(std::string("X-Tag: ") + tags[i]), std::string::npos) << i;
    }
    HttpManagerDestroy(manager);
}

// Shows that the manager is also driven by NetConnIdle, so a program that already pumps NetConn
// need not call the update.
TEST(HttpManager, RunsFromTheNetConnIdleList)
{
    SocketLayerScope sockets;
    LocalHttpServer server;
    ASSERT_TRUE(server.Start({{"/idle", 200, "pumped"}}));
    // NetConn is started before the manager is created and shut down after it is destroyed, so the
    // idle list exists for the manager's whole life.
    ASSERT_EQ(NetConnStartup("-noupnp"), 0);
    HttpManagerRefT* manager = HttpManagerCreate(4096, 2);
    ASSERT_NE(manager, nullptr);
    const int32_t first = HttpManagerAlloc(manager);
    const int32_t second = HttpManagerAlloc(manager);
    ASSERT_EQ(HttpManagerGet(manager, first, (server.Base() + "/idle").c_str(), 0), 0);
    // The second is pipelined behind the first: its answer is its own once the first is freed.
    ASSERT_EQ(HttpManagerGet(manager, second, (server.Base() + "/idle").c_str(), 0), 0);
    // Nobody reads and nobody calls the update: the idle list alone carries each to its end.
    for (const int32_t handle : {first, second})
    {
        const auto end = std::chrono::steady_clock::now() + kAnswerWait;
        // Waits for exactly 1: 0 means queued or running, and the -1 of a failed start also keeps
        // the loop going until the time is up, after which the check below reports it.
        while (HttpManagerStatus(manager, handle, ProtoHttpSelector("done"), nullptr, 0) != 1 &&
               std::chrono::steady_clock::now() < end)
        {
            NetConnIdle();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(HttpManagerStatus(manager, handle, ProtoHttpSelector("done"), nullptr, 0), 1);
        char body[16] = {};
        // All six bytes of "pumped" are still there although nothing was read while the transfer
        // ran: a small body waits in the client's buffer.
        EXPECT_EQ(HttpManagerRecvAll(manager, handle, body, sizeof body), 6);
        EXPECT_STREQ(body, "pumped");
        // Freeing the first handle is what lets the second become active; without it the next
        // round would wait in vain for 'done'.
        HttpManagerFree(manager, handle);
    }
    // Off the list with the manager: a later pass does not reach the freed record.
    HttpManagerDestroy(manager);
    std::this_thread::sleep_for(std::chrono::milliseconds(6));
    NetConnIdle();
    EXPECT_EQ(NetConnShutdown(0), 0);
}

namespace
{
// Counts the headers handed to callers. It keeps its value from one test to the next, so a test
// sets it to 0 before its requests.
int g_headersSeen = 0;
void CountHeader(const char*, uint32_t, void*)
{
    ++g_headersSeen;
}
} // namespace

// The manager repeats a request answered with 408 by itself, up to a limit. The first server path
// recovers on the second try, the other never does.
TEST(HttpManager, A408AnswerIsSentAgainWithoutTellingTheCaller)
{
    SocketLayerScope sockets;
    LocalHttpServer server;
    // The length matches the seven bytes of "toolate", so the answer is complete and well formed,
    // and only its code can cause the resend. It also closes the connection.
    const std::string timedOut = "HTTP/1.1 408 Request Timeout\r\nContent-Length: 7\r\nConnection: close\r\n\r\ntoolate";
    // The entry ending in #1 answers the first request for /slow and the plain one those after it.
    ASSERT_TRUE(server.Start({{"/slow#1", 0, "", {}, timedOut},
                              {"/slow", 200, "second try"},
                              {"/never", 0, "", {}, timedOut}}));
    HttpManagerRefT* manager = HttpManagerCreate(4096, 1);
    ASSERT_NE(manager, nullptr);
    // No custom header callback here, so the handles need no 'cbup'.
    HttpManagerCallback(manager, nullptr, CountHeader);
    g_headersSeen = 0;
    const int32_t handle = HttpManagerAlloc(manager);
    ASSERT_GE(HttpManagerGet(manager, handle, (server.Base() + "/slow").c_str(), 0), 0);
    int32_t last = 0;
    EXPECT_EQ(Read(manager, handle, last), "second try");
    EXPECT_EQ(last, PROTOHTTP_RECVDONE);
    EXPECT_EQ(HttpManagerStatus(manager, handle, ProtoHttpSelector("code"), nullptr, 0), 200);
    // One header for two answers: the 408 was kept from the callback, not only from the receive.
    EXPECT_EQ(g_headersSeen, 1);
    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].path, "/slow");
    HttpManagerFree(manager, handle);
    // A server that answers nothing else: after three resends its 408 reaches the caller.
    g_headersSeen = 0;
    const int32_t again = HttpManagerAlloc(manager);
    ASSERT_GE(HttpManagerGet(manager, again, (server.Base() + "/never").c_str(), 0), 0);
    // With the resends used up, the 408 is delivered like any other answer, body included.
    EXPECT_EQ(Read(manager, again, last), "toolate");
    EXPECT_EQ(HttpManagerStatus(manager, again, ProtoHttpSelector("code"), nullptr, 0), 408);
    EXPECT_EQ(g_headersSeen, 1);
    // Two requests from the first half, then one original and three resends for /never.
    EXPECT_EQ(server.Requests().size(), 2u + 4u);
    HttpManagerFree(manager, again);
    HttpManagerDestroy(manager);
}

namespace
{
// Starts a GET for each path on the manager, each with its tag as the user value; the handles.
std::vector<int32_t> GetAll(HttpManagerRefT* manager, const LocalHttpServer& server,
                            const std::vector<const char*>& paths, const char* const* tags = nullptr)
{
    std::vector<int32_t> handles;
    for (size_t i = 0; i < paths.size(); ++i)
    {
        const int32_t handle = HttpManagerAlloc(manager);
        // When tags are given there must be at least one for each path, as they are matched by
        // index.
        if (tags != nullptr)
            HttpManagerControl(manager, handle, ProtoHttpSelector("cbup"), 0, 0, tags[i]);
        // Expects 0 and not just a value that isn't negative: a queued GET gives 0, and so does
        // one that a client starts successfully at once.
        EXPECT_EQ(HttpManagerGet(manager, handle, (server.Base() + paths[i]).c_str(), 0), 0) << paths[i];
        handles.push_back(handle);
    }
    return handles;
}
} // namespace

// Five GETs against a limit of four, with answers split and joined in awkward places, so that the
// reader has to find where each answer ends within one stream.
TEST(HttpManager, GetsToOneServerLeaveTogetherAndAreAnsweredInOrder)
{
    SocketLayerScope sockets;
    LocalHttpServer server;
    // /b and /c leave the server in one write; /d breaks off within its header.
    ASSERT_TRUE(server.Start({{"/a", 200, std::string(2000, 'a')},
                              {"/b", 200, "bee", {}, "", 0, 0, true},
                              {"/c", 200, "sea, chunked", {}, "", 4},
                              {"/d", 200, "dee", {}, "", 0, 30},
                              {"/e", 200, "eee"}}));
    // Two clients, although a single connection is expected below: GETs to one server gather on
    // one client instead of spreading out.
    HttpManagerRefT* manager = HttpManagerCreate(4096, 2);
    ASSERT_NE(manager, nullptr);
    HttpManagerCallback(manager, AddLine, nullptr);
    const char* const tags[] = {"ta", "tb", "tc", "td", "te"};
    const std::vector<const char*> paths = {"/a", "/b", "/c", "/d", "/e"};
    const std::vector<int32_t> handles = GetAll(manager, server, paths, tags);
    // Sends the first batch before anything is read, so the early receives below meet requests
    // that are already under way.
    HttpManagerUpdate(manager);
    char byte;
    for (size_t i = 0; i < paths.size(); ++i)
    {
        // Later answers wait for the earlier ones to be read and freed.
        if (i + 1 < paths.size())
        {
            EXPECT_EQ(HttpManagerRecv(manager, handles[i + 1], &byte, 1, 1), 0) << paths[i + 1];
        }
        int32_t last = 0;
        const std::string body = Read(manager, handles[i], last);
        EXPECT_EQ(last, PROTOHTTP_RECVDONE) << paths[i];
        EXPECT_EQ(HttpManagerStatus(manager, handles[i], ProtoHttpSelector("code"), nullptr, 0), 200);
        EXPECT_EQ(body, i == 0   ? std::string(2000, 'a')
                        : i == 1 ? "bee"
                        : i == 2 ? "sea, chunked"
                        : i == 3 ? "dee"
                                 : "eee")
            << paths[i];
        // Ends this answer's hold on the connection, so that the next handle can become active.
        HttpManagerFree(manager, handles[i]);
    }
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 5u);
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(requests[i].path, paths[i]);
        EXPECT_NE(requests[i].headers.find(std::string("X-Tag: ") + tags[i]), std::string::npos) << i;
        // One connection; the first four (as many as 'maxp' lets go together) left in one
        // send, the fifth after them.
        EXPECT_EQ(requests[i].connection, 1) << i;
        // Of the four sent together the first three have another right behind them, giving 1, 1,
        // 1; the fourth ends the batch and the fifth goes alone, giving 0 and 0.
        EXPECT_EQ(requests[i].followedAtOnce, i < 3 ? 1 : 0) << i;
    }
    HttpManagerDestroy(manager);
}

// Runs the same three GETs under two settings and compares which connections they used and whether
// they left together.
TEST(HttpManager, MaxpBoundsAPipelineAndPipeOffSpreadsGetsOverClients)
{
    SocketLayerScope sockets;
    LocalHttpServer server;
    ASSERT_TRUE(server.Start({{"/p", 200, "pee"}}));
    struct Case
    {
        int32_t pipe;
        int32_t maxp;
        // Counted from the last connection the server had seen before the case, so that both cases
        // can start at 1.
        int expectedConnections[3];
        int expectedFollowed[3];
    };
    for (const Case& c : {Case{1, 2, {1, 1, 1}, {1, 0, 0}}, Case{0, 4, {1, 2, 1}, {0, 0, 0}}})
    {
        HttpManagerRefT* manager = HttpManagerCreate(4096, 2);
        ASSERT_NE(manager, nullptr);
        const size_t before = server.Requests().size();
        // The server outlives both managers, so its numbers run on. If the first case used
        // connection 1, connections 2 and 3 in the second become 1 and 2. Before the first request
        // there is no last one to look at, hence the 0.
        const int firstConnection = before == 0 ? 0 : server.Requests().back().connection;
        // Handle 0 addresses the manager itself. Both settings have to be in place before the
        // first GET, which may start at once.
        EXPECT_EQ(HttpManagerControl(manager, 0, ProtoHttpSelector("pipe"), c.pipe, 0, nullptr), 0);
        EXPECT_EQ(HttpManagerControl(manager, 0, ProtoHttpSelector("maxp"), c.maxp, 0, nullptr), 0);
        // With pipelining off the first GET starts at once and the second finds its client busy.
        const std::vector<int32_t> handles = GetAll(manager, server, {"/p", "/p"});
        HttpManagerUpdate(manager);
        // Allocated now but requested only after the first two are freed, so that it finds an idle
        // client with an open connection to reuse.
        const int32_t third = HttpManagerAlloc(manager);
        int32_t last = 0;
        for (const int32_t handle : handles)
        {
            EXPECT_EQ(Read(manager, handle, last), "pee");
            HttpManagerFree(manager, handle);
        }
        ASSERT_GE(HttpManagerGet(manager, third, (server.Base() + "/p").c_str(), 0), 0);
        EXPECT_EQ(Read(manager, third, last), "pee");
        HttpManagerFree(manager, third);
        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), before + 3) << c.pipe;
        // The server numbers connections as it accepts them, so with two clients connecting at
        // once either may be the first: the connections are compared as a set.
        std::multiset<int> seen, expected;
        for (size_t i = 0; i < 3; ++i)
        {
            // With pipelining on, one client carries all three requests, so their connections can
            // be compared one by one.
            if (c.pipe != 0)
            {
                EXPECT_EQ(requests[before + i].connection - firstConnection, c.expectedConnections[i])
                    << "pipe " << c.pipe << " request " << i;
            }
            seen.insert(requests[before + i].connection - firstConnection);
            expected.insert(c.expectedConnections[i]);
            EXPECT_EQ(requests[before + i].followedAtOnce, c.expectedFollowed[i])
                << "pipe " << c.pipe << " request " << i;
        }
        EXPECT_EQ(seen, expected) << "pipe " << c.pipe;
        if (c.pipe == 0)
        {
            EXPECT_NE(requests[before].connection, requests[before + 1].connection)
                << "the two GETs went out on two clients";
        }
        HttpManagerDestroy(manager);
    }
}

// A connection that ends after the first answer takes the GETs behind it along; the manager has to
// send those again and stop trusting new connections with a pipeline.
TEST(HttpManager, RequestsADroppedPipelineLostGoOutAgainAndPwkaStaysOff)
{
    SocketLayerScope sockets;
    LocalHttpServer server;
    LocalHttpServer other;
    // /open says it closes; /quiet just closes, so the next answer finds the connection gone;
    // /old has no length and ends with the connection.
    ASSERT_TRUE(server.Start({{"/open", 200, "said so", {{"Connection", "close"}}},
                              {"/quiet", 0, "", {}, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nquiet"},
                              {"/old", 0, "", {}, "HTTP/1.0 200 OK\r\n\r\nto the close"},
                              {"/x", 200, "ex"},
                              {"/y", 200, "why"}}));
    ASSERT_TRUE(other.Start({{"/z", 200, "zed"}}));
    struct Case
    {
        const char* first;
        const char* body;
    };
    // The first body is read whole in each case. The cases differ in how the end shows: announced
    // in the header, found only when the next answer is due, or serving as the end of the body
    // itself.
    for (const Case& c : {Case{"/open", "said so"}, Case{"/quiet", "quiet"}, Case{"/old", "to the close"}})
    {
        // A new manager for each case, because a dropped pipeline switches 'pwka' off for good and
        // the next case needs it on again.
        HttpManagerRefT* manager = HttpManagerCreate(4096, 2);
        ASSERT_NE(manager, nullptr);
        const size_t before = server.Requests().size();
        const char* first = c.first;
        const std::vector<int32_t> handles = GetAll(manager, server, {first, "/x", "/y"});
        const char* const bodies[] = {c.body, "ex", "why"};
        for (size_t i = 0; i < 3; ++i)
        {
            int32_t last = 0;
            EXPECT_EQ(Read(manager, handles[i], last), bodies[i]) << first << " " << i;
            EXPECT_EQ(last, PROTOHTTP_RECVDONE) << first << " " << i;
            HttpManagerFree(manager, handles[i]);
        }
        const auto requests = server.Requests();
        // At least three and not exactly three, since a request that is sent again can reach the
        // server more than once.
        ASSERT_GE(requests.size(), before + 3) << first;
        // /x and /y were answered on a later connection than the one that dropped them.
        EXPECT_EQ(requests.back().path, "/y");
        // Connection numbers grow as the server accepts them, so a greater one means a newer
        // connection.
        EXPECT_GT(requests.back().connection, requests[before].connection) << first;
        // Pipelining now waits for a connection to prove itself: two GETs to a server with no
        // open connection go to the two clients, each alone.
        const size_t otherBefore = other.Requests().size();
        // The two GETs are made back to back with no update between them, so they would leave
        // together if pipelining were still allowed on a new connection.
        const std::vector<int32_t> more = GetAll(manager, other, {"/z", "/z"});
        for (const int32_t handle : more)
        {
            int32_t last = 0;
            EXPECT_EQ(Read(manager, handle, last), "zed");
            HttpManagerFree(manager, handle);
        }
        const auto zs = other.Requests();
        ASSERT_EQ(zs.size(), otherBefore + 2);
        EXPECT_NE(zs[otherBefore].connection, zs[otherBefore + 1].connection) << first;
        EXPECT_EQ(zs[otherBefore].followedAtOnce, 0) << first;
        HttpManagerDestroy(manager);
    }
}

// Answers on one connection carry nothing that names their request, only their order, so dropping
// the middle handle must not shift the answers behind it.
TEST(HttpManager, AFreedPipelinedRequestsAnswerGoesToNoOther)
{
    SocketLayerScope sockets;
    LocalHttpServer server;
    ASSERT_TRUE(server.Start({{"/a", 200, "ay"}, {"/b", 200, "bee"}, {"/c", 200, "sea"}}));
    HttpManagerRefT* manager = HttpManagerCreate(4096, 1);
    ASSERT_NE(manager, nullptr);
    const std::vector<int32_t> handles = GetAll(manager, server, {"/a", "/b", "/c"});
    // Puts all three on the wire, three being below the default limit of four, so the free that
    // follows hits a request already sent.
    HttpManagerUpdate(manager);
    // /b's answer is on its way behind /a's when its handle goes.
    HttpManagerFree(manager, handles[1]);
    int32_t last = 0;
    EXPECT_EQ(Read(manager, handles[0], last), "ay");
    HttpManagerFree(manager, handles[0]);
    // Would read "bee" if the answer of the freed request were passed on to the next handle.
    EXPECT_EQ(Read(manager, handles[2], last), "sea");
    EXPECT_EQ(last, PROTOHTTP_RECVDONE);
    HttpManagerFree(manager, handles[2]);
    HttpManagerDestroy(manager);
}

TEST(HttpManager, GetsBeyondAFullQueueGoToAnotherClient)
{
    SocketLayerScope sockets;
    HttpManagerRefT* manager = HttpManagerCreate(4096, 2);
    ASSERT_NE(manager, nullptr);
    // No update runs in this test, so the GETs stay queued and the result depends on the queue
    // lengths alone.
    const std::string url = "http://127.0.0.1:" + std::to_string(net_test::UnansweredPort()) + "/q";
    // Sixteen fill the first client's queue; the seventeenth waits on the second, not refused.
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(HttpManagerGet(manager, HttpManagerAlloc(manager), url.c_str(), 0), 0) << i;
    // Also covers destroying a manager whose seventeen handles are still allocated and queued.
    HttpManagerDestroy(manager);
}

// Changes the URL between the call and the send to show which text the manager reads, its copy or
// the caller's.
TEST(HttpManager, CopyOffSendsTheCallersTextAsItIsWhenTheRequestLeaves)
{
    SocketLayerScope sockets;
    LocalHttpServer server;
    ASSERT_TRUE(server.Start({{"/before", 200, "kept"}, {"/later!", 200, "read late"}}));
    for (const int32_t copy : {1, 0})
    {
        HttpManagerRefT* manager = HttpManagerCreate(4096, 1);
        ASSERT_NE(manager, nullptr);
        EXPECT_EQ(HttpManagerControl(manager, 0, ProtoHttpSelector("copy"), copy, 0, nullptr), 0);
        // With 'copy' off the manager reads this string when the request leaves, so it has to
        // outlive the handle, which is freed before the string goes out of scope.
        std::string url = server.Base() + "/before";
        const int32_t handle = HttpManagerAlloc(manager);
        ASSERT_EQ(HttpManagerGet(manager, handle, url.c_str(), 0), 0);
        // The caller's text changes (same length) before the idle pass sends the queued GET.
        url.replace(url.size() - 7, 7, "/later!");
        int32_t last = 0;
        // With 'copy' on, /before is requested and gives "kept"; with it off, the changed text
        // asks for /later! and gives "read late".
        EXPECT_EQ(Read(manager, handle, last), copy ? "kept" : "read late") << copy;
        HttpManagerFree(manager, handle);
        HttpManagerDestroy(manager);
    }
}

// The 408 sits in the middle of a batch and closes the connection, so it takes /z with it: both
// have to be sent again, while /ok, already answered, must not be.
TEST(HttpManager, A408WithinAPipelineIsSentAgainWithThoseBehindIt)
{
    SocketLayerScope sockets;
    LocalHttpServer server;
    const std::string timedOut = "HTTP/1.1 408 Request Timeout\r\nContent-Length: 7\r\nConnection: close\r\n\r\ntoolate";
    ASSERT_TRUE(server.Start({{"/ok", 200, "fine"},
                              {"/slow#1", 0, "", {}, timedOut},
                              {"/slow", 200, "second try"},
                              {"/z", 200, "zed"}}));
    HttpManagerRefT* manager = HttpManagerCreate(4096, 1);
    ASSERT_NE(manager, nullptr);
    HttpManagerCallback(manager, nullptr, CountHeader);
    g_headersSeen = 0;
    const std::vector<int32_t> handles = GetAll(manager, server, {"/ok", "/slow", "/z"});
    const char* const bodies[] = {"fine", "second try", "zed"};
    for (size_t i = 0; i < 3; ++i)
    {
        int32_t last = 0;
        EXPECT_EQ(Read(manager, handles[i], last), bodies[i]) << i;
        // Holds for /slow too: its handle reports the code of the second answer and shows no trace
        // of the 408.
        EXPECT_EQ(HttpManagerStatus(manager, handles[i], ProtoHttpSelector("code"), nullptr, 0), 200) << i;
        HttpManagerFree(manager, handles[i]);
    }
    EXPECT_EQ(g_headersSeen, 3) << "the 408 reached nobody";
    const auto requests = server.Requests();
    // The four are /ok, /slow with its 408, /slow again and /z. The /z first sent behind the 408
    // isn't among them, as that connection had closed.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[3].path, "/z");
    EXPECT_EQ(requests[0].connection, requests[1].connection);
    EXPECT_NE(requests[2].connection, requests[1].connection) << "sent again on a new connection";
    HttpManagerDestroy(manager);
}

// Queues a GET for a second server between two for the first, to show that the grouping goes by
// server and not by order of calls.
TEST(HttpManager, OnlyGetsForTheSameServerArePipelinedTogether)
{
    SocketLayerScope sockets;
    LocalHttpServer one;
    LocalHttpServer two;
    ASSERT_TRUE(one.Start({{"/a", 200, "ay"}, {"/b", 200, "bee"}}));
    ASSERT_TRUE(two.Start({{"/z", 200, "zed"}}));
    HttpManagerRefT* manager = HttpManagerCreate(4096, 2);
    ASSERT_NE(manager, nullptr);
    // A null manager is treated like a full one: no handle.
    EXPECT_EQ(HttpManagerAlloc(nullptr), -1);
    // The other server's GET between them takes the other client; /a and /b leave together.
    std::vector<int32_t> handles = GetAll(manager, one, {"/a"});
    handles.push_back(GetAll(manager, two, {"/z"}).front());
    handles.push_back(GetAll(manager, one, {"/b"}).front());
    HttpManagerUpdate(manager);
    const char* const bodies[] = {"ay", "zed", "bee"};
    for (size_t i = 0; i < 3; ++i)
    {
        int32_t last = 0;
        // /a comes before /b because they share a pipeline; /z runs on the other client and could
        // be read at any point.
        EXPECT_EQ(Read(manager, handles[i], last), bodies[i]) << i;
        HttpManagerFree(manager, handles[i]);
    }
    const auto ones = one.Requests();
    ASSERT_EQ(ones.size(), 2u);
    // /b came right behind /a in the same send, although the GET for the other server was queued
    // between them.
    EXPECT_EQ(ones[0].followedAtOnce, 1);
    EXPECT_EQ(ones[1].connection, ones[0].connection);
    ASSERT_EQ(two.Requests().size(), 1u);
    EXPECT_EQ(two.Requests()[0].followedAtOnce, 0);
    HttpManagerDestroy(manager);
}
