// The QoS client against the local server's QoS service (its HTTP queries on Python's
// http.server, its UDP probe answers and bandwidth stream, its firewall ports), and against a
// local web server giving replies the client cannot use.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "netsdk/base/net_conn.h"
#include "netsdk/base/net_lib.h"
#include "netsdk/base/unanswered_port_test_support.h"
#include "netsdk/misc/qos_api.h"
#include "netsdk/proto/local_http_server.h"
#include "online/client/core/hub_test_support.h"
#include "online/client/core/online_server_suite_test_support.h"
#include "online/client/core/online_test_server.h"

namespace
{
struct QosRecord
{
    std::vector<QosEvent> status;
    std::vector<uint32_t> firewall;
};

void QosRecordEvent(QosApiRef*, QosEvent* event, int32_t kind, uintptr_t user)
{
    auto* record = reinterpret_cast<QosRecord*>(user);
    if (kind == kQosEventStatus)
        record->status.push_back(*event);
    else
        record->firewall.push_back(event->firewallType);
}

QosInfo QosInfoOf(QosApiRef* ref, uint32_t id)
{
    QosInfo info{};
    EXPECT_EQ(QosApiStatus(ref, NetSelector("requ"), int32_t(id), &info, sizeof info), 0);
    return info;
}

// Generous: on a loaded machine the servers' answers may take seconds, and a request that outlives
// its time ends timed out instead of with what its answers make of it.
constexpr int32_t kQosRequestTimeMs = 120000;

// A QoS client whose requests wait as long as that for their answers.
QosApiRef* PatientQos(QosApiCallbackT callback, uintptr_t user, int32_t httpPort)
{
    QosApiRef* ref = QosApiCreate(callback, user, httpPort);
    EXPECT_NE(ref, nullptr);
    if (ref != nullptr)
    {
        EXPECT_EQ(QosApiControl(ref, NetSelector("time"), kQosRequestTimeMs, nullptr), 0);
    }
    return ref;
}

// Runs the NetConn idle list, as the game's main loop does, until the request ends (or outlives
// its time by far).
QosInfo QosRunUntilDone(QosApiRef* ref, uint32_t id)
{
    constexpr uint32_t kDone = kQosStatusComplete | kQosStatusTimedOut | kQosStatusFailed;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kQosRequestTimeMs + 30000);
    while ((QosInfoOf(ref, id).statusFlags & kDone) == 0 && std::chrono::steady_clock::now() < deadline)
    {
        NetConnIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    NetConnIdle();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    NetConnIdle();
    return QosInfoOf(ref, id);
}

class QosServiceTest : public Fenra::Testing::OnlineServerSuite
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(serverReady(false));
    }
};

TEST_F(QosServiceTest, FullMeasurementThroughTheServer)
{
    QosRecord record;
    QosApiRef* ref = PatientQos(QosRecordEvent, reinterpret_cast<uintptr_t>(&record), s_server->port("http"));
    QosApiControl(ref, NetSelector("lprt"), 0, nullptr);
    const uint32_t id = QosApiServiceRequest(ref, "127.0.0.1", 3659, 4, 0);
    ASSERT_NE(id, 0u);
    const QosInfo info = QosRunUntilDone(ref, id);
    EXPECT_EQ(info.statusFlags, kQosStatusComplete | kQosStatusLatencyDone | kQosStatusFirstAnswer)
        << s_server->log();
    EXPECT_EQ(info.answers, 4u);
    EXPECT_EQ(info.responderAddress, 0x7F000001u);
    EXPECT_LE(info.minimumRoundTrip, info.medianRoundTrip);
    EXPECT_GT(info.bandwidth, 0u);
    EXPECT_GT(info.serverRate, 0u);
    // The server saw this host's socket as it is.
    EXPECT_EQ(info.externalAddress[2] << 8 | info.externalAddress[3],
              QosApiStatus(ref, NetSelector("clpt"), 0, nullptr, 0));
    // The firewall type came once, and is the server's to define: anything but "not known".
    ASSERT_EQ(record.firewall.size(), 1u);
    EXPECT_NE(record.firewall[0], 0u);
    EXPECT_EQ(QosApiGetFirewallType(ref), record.firewall[0]);
    ASSERT_FALSE(record.status.empty());
    EXPECT_EQ(record.status.back().currentFlags, info.statusFlags);

    // With the type known, the next full request ends with the bandwidth stream.
    const uint32_t again = QosApiServiceRequest(ref, "localhost", 3659, 2, 0);
    const QosInfo second = QosRunUntilDone(ref, again);
    EXPECT_EQ(second.statusFlags & kQosStatusComplete, kQosStatusComplete) << s_server->log();
    EXPECT_GT(second.bandwidth, 0u);
    EXPECT_EQ(record.firewall.size(), 1u);

    // Latency only: done after its answers.
    const uint32_t latency = QosApiServiceRequest(ref, "127.0.0.1", 3659, 8, 1);
    const QosInfo third = QosRunUntilDone(ref, latency);
    EXPECT_EQ(third.statusFlags, kQosStatusComplete | kQosStatusLatencyDone | kQosStatusFirstAnswer);
    EXPECT_EQ(third.answers, 8u);
    EXPECT_EQ(third.bandwidth, 0u);
    QosApiDestroy(ref);
}

TEST_F(QosServiceTest, RepliesThatCannotBeUsedFailTheRequest)
{
    struct Case
    {
        const char* reply;
        uint32_t flags;
    };
    const Case cases[] = {
        {"<?xml version=\"1.0\"?><qos><numprobes>5</numprobes><probesize>1200</probesize><qosport>0</qosport>"
         "<requestid>9</requestid><reqsecret>3</reqsecret></qos>",
         kQosStatusFailed},
        {"<qos><qosport>4000</qosport><requestid>0</requestid></qos>", kQosStatusFailed},
        {"<firetype><firetype>2</firetype></firetype>", kQosStatusFailed},
        {"<other><qosport>4000</qosport></other>", kQosStatusFailed},
        {"not xml at all", kQosStatusFailed},
    };
    for (const Case& c : cases)
    {
        // Every query of the request gets the same body.
        LocalHttpServer files;
        ASSERT_TRUE(files.Start({{"/qos/qos", 200, c.reply}})) << c.reply;
        QosApiRef* ref = PatientQos(nullptr, 0, files.Port());
        const uint32_t id = QosApiServiceRequest(ref, "127.0.0.1", 3659, 2, 1);
        const QosInfo info = QosRunUntilDone(ref, id);
        EXPECT_EQ(info.statusFlags, c.flags) << c.reply;
        QosApiDestroy(ref);
        const std::vector<LocalHttpServer::Request> asked = files.Requests();
        ASSERT_FALSE(asked.empty()) << c.reply;
        EXPECT_EQ(asked[0].path.rfind("/qos/qos?", 0), 0u) << asked[0].path;
    }
    // No HTTP server at all.
    QosApiRef* ref = PatientQos(nullptr, 0, net_test::UnansweredPort());
    const uint32_t id = QosApiServiceRequest(ref, "127.0.0.1", 3659, 2, 1);
    EXPECT_EQ(QosRunUntilDone(ref, id).statusFlags, kQosStatusFailed);
    // A name that does not resolve.
    const uint32_t nowhere = QosApiServiceRequest(ref, "qos.name.that.does.not.resolve.invalid", 3659, 2, 1);
    EXPECT_EQ(QosRunUntilDone(ref, nowhere).statusFlags & (kQosStatusFailed | kQosStatusTimedOut), kQosStatusFailed);
    QosApiDestroy(ref);
}
} // namespace
