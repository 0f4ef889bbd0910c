#include "netsdk/proto/http_manager.h"

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "netsdk/base/net_conn.h"
#include "netsdk/base/socket_layer_scope.h"
#include "netsdk/proto/local_http_server.h"
#include "netsdk/proto/proto_http.h"

namespace
{
// The body of the handle's answer once its transfer has ended (five seconds at most).
std::string Read(HttpManagerRefT* manager, int32_t handle, int32_t& last)
{
    std::string body;
    char piece[700];
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end)
    {
        HttpManagerUpdate(manager);
        last = HttpManagerRecv(manager, handle, piece, 1, sizeof piece);
        if (last > 0)
            body.append(piece, size_t(last));
        else if (last != 0 && last != PROTOHTTP_RECVWAIT)
            break;
        else
            std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    return body;
}

int32_t AddLine(char* header, uint32_t space, void* user)
{
    const std::string line = std::string("X-Tag: ") + static_cast<const char*>(user) + "\r\n";
    if (std::strlen(header) + line.size() < space)
        std::strcat(header, line.c_str());
    return 0;
}
} // namespace

TEST(HttpManager, HandlesBeforeAndAfterTheirRequest)
{
    SocketLayerScope sockets;
    HttpManagerRefT* manager = HttpManagerCreate(4096, 2);
    ASSERT_NE(manager, nullptr);
    char byte;
    EXPECT_EQ(HttpManagerGet(manager, 99, "http://127.0.0.1/", 0), -1) << "an unknown handle";
    EXPECT_EQ(HttpManagerRecv(manager, 99, &byte, 1, 1), -1);
    EXPECT_EQ(HttpManagerStatus(manager, 99, ProtoHttpSelector("done"), nullptr, 0), -1);
    EXPECT_EQ(HttpManagerStatus(manager, 0, ProtoHttpSelector("done"), nullptr, 0), -1);
    const int32_t a = HttpManagerAlloc(manager);
    const int32_t b = HttpManagerAlloc(manager);
    EXPECT_GT(a, 0);
    EXPECT_EQ(b, a + 1);
    // Not requested yet: nothing is running, and only the transaction's own settings are taken.
    EXPECT_EQ(HttpManagerRecv(manager, a, &byte, 1, 1), 0);
    EXPECT_EQ(HttpManagerRecvAll(manager, a, &byte, 1), 0);
    EXPECT_EQ(HttpManagerSend(manager, a, "x", 1), 0);
    EXPECT_EQ(HttpManagerStatus(manager, a, ProtoHttpSelector("done"), nullptr, 0), 0);
    EXPECT_EQ(HttpManagerStatus(manager, a, ProtoHttpSelector("data"), nullptr, 0), 0);
    EXPECT_EQ(HttpManagerStatus(manager, a, ProtoHttpSelector("code"), nullptr, 0), -1);
    EXPECT_EQ(HttpManagerControl(manager, a, ProtoHttpSelector("time"), 500, 0, nullptr), 0);
    EXPECT_EQ(HttpManagerControl(manager, a, ProtoHttpSelector("keep"), 1, 0, nullptr), -1);
    // A start that fails reads as failed.
    EXPECT_LT(HttpManagerGet(manager, a, "http:///no-host", 0), 0);
    EXPECT_EQ(HttpManagerRecv(manager, a, &byte, 1, 1), -2);
    EXPECT_EQ(HttpManagerStatus(manager, a, ProtoHttpSelector("done"), nullptr, 0), -1);
    EXPECT_EQ(HttpManagerGet(manager, a, "http://127.0.0.1/", 0), -1) << "one request a handle";
    HttpManagerFree(manager, a);
    EXPECT_EQ(HttpManagerStatus(manager, a, ProtoHttpSelector("done"), nullptr, 0), -1) << "freed";
    HttpManagerFree(manager, b);
    HttpManagerDestroy(manager);
}

TEST(HttpManager, QueuedRequestsRunOneAfterAnotherWithTheirOwnHeaderLines)
{
    SocketLayerScope sockets;
    LocalHttpServer server;
    ASSERT_TRUE(server.Start({{"/a", 200, std::string(3000, 'a')}, {"/b", 200, "bee"}, {"/c", 200, "sea"}}));
    // One client: the second and third requests wait behind the first.
    HttpManagerRefT* manager = HttpManagerCreate(4096, 1);
    ASSERT_NE(manager, nullptr);
    HttpManagerCallback(manager, AddLine, nullptr);
    const char* tags[3] = {"first", "second", "third"};
    const char* paths[3] = {"/a", "/b", "/c"};
    int32_t handles[3];
    for (int i = 0; i < 3; ++i)
    {
        handles[i] = HttpManagerAlloc(manager);
        ASSERT_EQ(HttpManagerControl(manager, handles[i], ProtoHttpSelector("cbup"), 0, 0, tags[i]), 0);
        ASSERT_GE(HttpManagerGet(manager, handles[i], (server.Base() + paths[i]).c_str(), 0), 0);
    }
    char byte;
    EXPECT_EQ(HttpManagerRecv(manager, handles[1], &byte, 1, 1), 0) << "queued behind the first";
    int32_t last = 0;
    EXPECT_EQ(Read(manager, handles[0], last), std::string(3000, 'a'));
    EXPECT_EQ(last, PROTOHTTP_RECVDONE);
    EXPECT_EQ(HttpManagerStatus(manager, handles[0], ProtoHttpSelector("code"), nullptr, 0), 200);
    HttpManagerFree(manager, handles[0]);
    EXPECT_EQ(Read(manager, handles[1], last), "bee");
    HttpManagerFree(manager, handles[1]);
    char whole[16] = {};
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    do
    {
        HttpManagerUpdate(manager);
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
        EXPECT_NE(requests[size_t(i)].headers.find(std::string("X-Tag: ") + tags[i]), std::string::npos) << i;
    }
    HttpManagerDestroy(manager);
}

TEST(HttpManager, RunsFromTheNetConnIdleList)
{
    SocketLayerScope sockets;
    LocalHttpServer server;
    ASSERT_TRUE(server.Start({{"/idle", 200, "pumped"}}));
    ASSERT_EQ(NetConnStartup("-noupnp"), 0);
    HttpManagerRefT* manager = HttpManagerCreate(4096, 2);
    ASSERT_NE(manager, nullptr);
    const int32_t first = HttpManagerAlloc(manager);
    const int32_t second = HttpManagerAlloc(manager);
    ASSERT_EQ(HttpManagerGet(manager, first, (server.Base() + "/idle").c_str(), 0), 0);
    // The second waits behind the first on its kept connection's client or starts on the other.
    ASSERT_EQ(HttpManagerGet(manager, second, (server.Base() + "/idle").c_str(), 0), 0);
    // Nobody reads and nobody calls the update: the idle list alone carries both to their end.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while ((HttpManagerStatus(manager, first, ProtoHttpSelector("done"), nullptr, 0) != 1 ||
            HttpManagerStatus(manager, second, ProtoHttpSelector("done"), nullptr, 0) != 1) &&
           std::chrono::steady_clock::now() < end)
    {
        NetConnIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(HttpManagerStatus(manager, first, ProtoHttpSelector("done"), nullptr, 0), 1);
    char body[16] = {};
    EXPECT_EQ(HttpManagerRecvAll(manager, first, body, sizeof body), 6);
    EXPECT_STREQ(body, "pumped");
    HttpManagerFree(manager, first);
    // Off the list with the manager: a later pass does not reach the freed record.
    HttpManagerDestroy(manager);
    std::this_thread::sleep_for(std::chrono::milliseconds(6));
    NetConnIdle();
    EXPECT_EQ(NetConnShutdown(0), 0);
}

namespace
{
int g_headersSeen = 0;
void CountHeader(const char*, uint32_t, void*)
{
    ++g_headersSeen;
}
} // namespace

TEST(HttpManager, A408AnswerIsSentAgainWithoutTellingTheCaller)
{
    SocketLayerScope sockets;
    LocalHttpServer server;
    const std::string timedOut = "HTTP/1.1 408 Request Timeout\r\nContent-Length: 7\r\nConnection: close\r\n\r\ntoolate";
    ASSERT_TRUE(server.Start({{"/slow#1", 0, "", {}, timedOut},
                              {"/slow", 200, "second try"},
                              {"/never", 0, "", {}, timedOut}}));
    HttpManagerRefT* manager = HttpManagerCreate(4096, 1);
    ASSERT_NE(manager, nullptr);
    HttpManagerCallback(manager, nullptr, CountHeader);
    g_headersSeen = 0;
    const int32_t handle = HttpManagerAlloc(manager);
    ASSERT_GE(HttpManagerGet(manager, handle, (server.Base() + "/slow").c_str(), 0), 0);
    int32_t last = 0;
    EXPECT_EQ(Read(manager, handle, last), "second try");
    EXPECT_EQ(last, PROTOHTTP_RECVDONE);
    EXPECT_EQ(HttpManagerStatus(manager, handle, ProtoHttpSelector("code"), nullptr, 0), 200);
    EXPECT_EQ(g_headersSeen, 1);
    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].path, "/slow");
    HttpManagerFree(manager, handle);
    // A server that answers nothing else: after three resends its 408 reaches the caller.
    g_headersSeen = 0;
    const int32_t again = HttpManagerAlloc(manager);
    ASSERT_GE(HttpManagerGet(manager, again, (server.Base() + "/never").c_str(), 0), 0);
    EXPECT_EQ(Read(manager, again, last), "toolate");
    EXPECT_EQ(HttpManagerStatus(manager, again, ProtoHttpSelector("code"), nullptr, 0), 408);
    EXPECT_EQ(g_headersSeen, 1);
    EXPECT_EQ(server.Requests().size(), 2u + 4u);
    HttpManagerFree(manager, again);
    HttpManagerDestroy(manager);
}
