#pragma once
#include <gtest/gtest.h>

#include "netsdk/proto/proto_ssl.h"
#include "online/client/core/connection_manager.h"
#include "online/client/core/group_allocator.h"
#include "online/client/core/hub_test_support.h"
#include "online/client/core/online_test_server.h"
#include "online/client/core/packet_peer.h"

// A suite of tests against one local online-services server: started before the suite's first
// test, stopped after its last, with the networking SDK running around each test.
namespace Fenra::Testing
{
class OnlineServerSuite : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_server = new OnlineTestServer(); }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }
    // Whether the SDK and the server run; with trust, the game also trusts the server's authority.
    ::testing::AssertionResult serverReady(bool trust = true) const
    {
        if (!netConn.started())
            return ::testing::AssertionFailure() << "the networking SDK did not start";
        if (!s_server->running())
            return ::testing::AssertionFailure() << s_server->log();
        if (trust && !s_server->trustAuthority())
            return ::testing::AssertionFailure() << "the server's authority cannot be trusted";
        return ::testing::AssertionSuccess();
    }

    inline static OnlineTestServer* s_server = nullptr;
    ScopedNetConn netConn;
};

// Such a suite whose tests each make a hub (and maybe a second connection of it) and must leave
// nothing of it behind.
class OnlineHubSuite : public OnlineServerSuite
{
protected:
    void TearDown() override
    {
        deleteInDefaultGroup(second);
        second = nullptr;
        FenraHub::destroy(hub);
        hub = nullptr;
        ProtoSslClrCACerts();
        EXPECT_EQ(allocator.liveCount(), 0u);
    }
    // The hub made the game's way, with the server ready and trusted.
    ::testing::AssertionResult startHub(PrintHook trace = nullptr)
    {
        ::testing::AssertionResult ready = serverReady();
        if (!ready)
            return ready;
        if (FenraHub::initialize(&hub, TestHubParameters(), &allocator, trace, nullptr) != 0)
            return ::testing::AssertionFailure() << "the hub did not start";
        return ::testing::AssertionSuccess();
    }
    // A second connection of the hub, with the sizes of its parameters.
    ConnectionManager* addSecondConnection()
    {
        const FenraHub::InitParameters& parameters = hub->getParameters();
        second = newInDefaultGroup<ConnectionManager>(hub, parameters.receiveBufferSize,
                                                      parameters.maxReceivePacketSize, parameters.sendBufferSize,
                                                      parameters.sendOverflowSize, nullptr, nullptr);
        return second;
    }
    template <class Done> bool pumpUntil(Done done)
    {
        return PacketPeer::waitFor([this] { hub->idle(); }, done, 20000);
    }

    CountingAllocator allocator;
    EmptyMemoryGroups groups;
    FenraHub* hub = nullptr;
    ConnectionManager* second = nullptr;
};
} // namespace Fenra::Testing
