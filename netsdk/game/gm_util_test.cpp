#include "netsdk/game/gm_util.h"

#include "netsdk/base/net_lib.h"
#include "netsdk/base/socket_layer.h"
#include "netsdk/base/socket_layer_scope.h"
#include "netsdk/game/comm_udp.h"
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
struct Built
{
    int32_t width, input, output;
};
std::vector<Built> g_built;

// GmUtilConnect takes a plain function pointer, which can't carry captured state, so the sizes go
// to a global list that the test clears first.
CommRef* RecordingConstruct(int32_t width, int32_t input, int32_t output)
{
    g_built.push_back({width, input, output});
    return CommUDPConstruct(width, input, output);
}

TEST(GmUtil, TheEndpointIsBuiltWithTheStoredSizes)
{
    SocketLayerScope layer;
    g_built.clear();
    GmUtil* util = GmUtilCreate();
    ASSERT_NE(util, nullptr);
    // Modes 0 and 4 have neither bit 1 nor bit 2, and the third call has no constructor; the empty
    // list afterwards shows that the refusal comes before anything is built.
    EXPECT_EQ(GmUtilConnect(util, 0, ":5000", RecordingConstruct), -1);
    EXPECT_EQ(GmUtilConnect(util, 4, ":5000", RecordingConstruct), -1);
    EXPECT_EQ(GmUtilConnect(util, kGmUtilListen, ":5000", nullptr), -1);
    EXPECT_TRUE(g_built.empty());

    const std::string at = ":" + std::to_string(FreeUdpPort()) + "#sizes";
    ASSERT_EQ(GmUtilConnect(util, kGmUtilListen, at.c_str(), RecordingConstruct), 0);
    GmUtilControl(util, int32_t(NetSelector("mwid")), 1200);
    GmUtilControl(util, int32_t(NetSelector("minp")), 12);
    GmUtilControl(util, int32_t(NetSelector("mout")), 20);
    ASSERT_EQ(GmUtilConnect(util, kGmUtilListen, at.c_str(), RecordingConstruct), 0);
    GmUtilControl(util, int32_t(NetSelector("mwid")), 1201);
    ASSERT_EQ(GmUtilConnect(util, kGmUtilListen, at.c_str(), RecordingConstruct), 0);
    ASSERT_EQ(g_built.size(), 3u);
    // Without settings the width is 253. A stored 1200 arrives as 1213, 13 more, while asking for
    // 1201 afterwards leaves it at 1213.
    EXPECT_EQ(g_built[0].width, 253);
    EXPECT_EQ(g_built[0].input, 32);
    EXPECT_EQ(g_built[0].output, 32);
    EXPECT_EQ(g_built[1].width, 1213);
    EXPECT_EQ(g_built[1].input, 12);
    EXPECT_EQ(g_built[1].output, 20);
    EXPECT_EQ(g_built[2].width, 1213);
    EXPECT_EQ(GmUtilStatus(util, int32_t(NetSelector("host")), nullptr, 0), 1);
    EXPECT_EQ(GmUtilStatus(util, int32_t(NetSelector("join")), nullptr, 0), 0);
    EXPECT_EQ(GmUtilStatus(util, int32_t(NetSelector("what")), nullptr, 0), -1);
    GmUtilDestroy(util);
}

TEST(GmUtil, ListenerAndJoinerCompleteWithEachOthersAddress)
{
    SocketLayerScope layer;
    GmUtil* host = GmUtilCreate();
    GmUtil* join = GmUtilCreate();
    // The ids travel in every datagram: each side's must be the other's remote id.
    for (GmUtil* util : {host, join})
        GmUtilControl(util, int32_t(NetSelector("meta")), 1);
    GmUtilControl(host, int32_t(NetSelector("clid")), 0x1111);
    GmUtilControl(host, int32_t(NetSelector("rcid")), 0x2222);
    GmUtilControl(join, int32_t(NetSelector("clid")), 0x2222);
    GmUtilControl(join, int32_t(NetSelector("rcid")), 0x1111);
    const uint16_t port = FreeUdpPort();
    ASSERT_EQ(GmUtilConnect(host, kGmUtilListen, (":" + std::to_string(port) + "#pair").c_str(), CommUDPConstruct), 0);
    ASSERT_EQ(GmUtilConnect(join, kGmUtilConnect, ("127.0.0.1:" + std::to_string(port) + "#pair").c_str(),
                            CommUDPConstruct),
              0);
    CommRef* hosted = nullptr;
    CommRef* joined = nullptr;
    // Both sides are polled in the same pass because neither can finish without the other. The
    // limit is 600 passes of 5 ms, about 3 seconds.
    for (int32_t wait = 0; wait < 600 && (hosted == nullptr || joined == nullptr); ++wait)
    {
        hosted = GmUtilComplete(host);
        joined = GmUtilComplete(join);
        platform::SleepMs(5);
    }
    ASSERT_NE(hosted, nullptr);
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(GmUtilStatus(join, int32_t(NetSelector("join")), nullptr, 0), 1);
    EXPECT_EQ(GmUtilStatus(join, int32_t(NetSelector("host")), nullptr, 0), 0);
    EXPECT_EQ(GmUtilStatus(join, int32_t(NetSelector("peip")), nullptr, 0), 0x7F000001);
    EXPECT_EQ(GmUtilStatus(join, int32_t(NetSelector("pprt")), nullptr, 0), port);
    // The joiner's socket sits one port above the one it connects to, so the host sees port + 1 as
    // its peer.
    EXPECT_EQ(GmUtilStatus(host, int32_t(NetSelector("pprt")), nullptr, 0), port + 1);
    EXPECT_EQ(GmUtilStatus(host, int32_t(NetSelector("hprt")), nullptr, 0), port);
    SocketRecord* socket = nullptr;
    EXPECT_EQ(GmUtilStatus(host, int32_t(NetSelector("sock")), &socket, 4), -1);
    EXPECT_EQ(GmUtilStatus(host, int32_t(NetSelector("sock")), &socket, int32_t(sizeof socket)),
              int32_t(sizeof socket));
    EXPECT_EQ(socket, hosted->socket);
    // Reliable packets both ways over the completed link.
    EXPECT_EQ(joined->Send(joined, "over", 4, 0), 1);
    char buffer[16];
    int32_t got = -1;
    for (int32_t wait = 0; wait < 400 && (got = hosted->Recv(hosted, buffer, sizeof buffer, nullptr)) < 0; ++wait)
        platform::SleepMs(5);
    // A receive that timed out leaves got negative, and turning that into size_t would ask for a
    // huge string.
    EXPECT_EQ(std::string(buffer, size_t(got > 0 ? got : 0)), "over");
    GmUtilDestroy(join);
    GmUtilDestroy(host);
}
} // namespace
