// Measurement through a QoS server whose HTTP replies mean harm (Python's http.server answering
// as the table says): a reply that asks for two billion bandwidth probes, or that is no QoS reply,
// ends the measurement at once with a log line that says why; a fair one is taken. Sites on two
// ports are each asked on their own.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "netsdk/base/net_lib.h"
#include "netsdk/base/socket_layer_scope.h"
#include "netsdk/misc/qos_api.h"
#include "netsdk/proto/local_http_server.h"

namespace
{
std::string QosReply(const std::string& probes)
{
    return "<?xml version=\"1.0\"?><qos><numprobes>" + probes +
           "</numprobes><probesize>1200</probesize><qosport>9</qosport><requestid>77</requestid>"
           "<reqsecret>5</reqsecret></qos>";
}

// Updates the module until the request's flags hold one of wanted, or its first probe went out
// (or ten seconds passed); the request's record.
QosInfo Measure(QosApiRef* ref, uint32_t id, uint32_t wanted)
{
    QosInfo info{};
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end)
    {
        QosApiUpdate(ref);
        info = QosInfo{};
        QosApiStatus(ref, NetSelector("requ"), int32_t(id), &info, sizeof info);
        if ((info.statusFlags & wanted) != 0 || info.probesSent > 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return info;
}
} // namespace

TEST(QosServerReply, ARefusedReplyEndsTheMeasurementAndIsLogged)
{
    const struct
    {
        const char* what;
        std::string body;
        const char* reason;
    } cases[] = {
        {"two billion probes", QosReply("2000000000"), "it asks for too many bandwidth probes"},
        {"65 probes", QosReply("65"), "it asks for too many bandwidth probes"},
        {"no QoS reply", "<?xml version=\"1.0\"?><other/>", "it is no QoS reply"},
        {"no ticket", "<?xml version=\"1.0\"?><qos><qosport>9</qosport></qos>", "it names no port or no ticket"},
        {"a fair one", QosReply("64"), nullptr},
    };
    for (const auto& c : cases)
    {
        SocketLayerScope sockets;
        LocalHttpServer server;
        ASSERT_TRUE(server.Start({{"/qos/qos", 200, c.body, {{"Content-Type", "text/xml"}}}}));
        QosApiRef* ref = QosApiCreate(nullptr, 0, server.Port());
        ASSERT_NE(ref, nullptr);
        ::testing::internal::CaptureStderr();
        const uint32_t id = QosApiServiceRequest(ref, "127.0.0.1", 0, 4, 0);
        ASSERT_NE(id, 0u);
        const QosInfo info = Measure(ref, id, kQosStatusFailed | kQosStatusComplete);
        const std::string log = ::testing::internal::GetCapturedStderr();
        QosApiDestroy(ref);
        ASSERT_FALSE(server.Requests().empty()) << c.what;
        EXPECT_EQ(server.Requests()[0].path.rfind("/qos/qos?vers=1&qtyp=1", 0), 0u) << server.Requests()[0].path;
        if (c.reason == nullptr)
        {
            EXPECT_EQ(info.statusFlags & kQosStatusFailed, 0u) << c.what;
            EXPECT_GT(info.probesSent, 0u) << "the measurement goes on";
            EXPECT_EQ(log.find("QosApi: the reply"), std::string::npos) << log;
            continue;
        }
        EXPECT_EQ(info.statusFlags & kQosStatusFailed, kQosStatusFailed) << c.what;
        EXPECT_EQ(info.probesSent, 0u) << c.what;
        EXPECT_NE(log.find(std::string("QosApi: the reply of the QoS server 127.0.0.1 is refused: ") + c.reason +
                           "\n"),
                  std::string::npos)
            << c.what << ": " << log;
    }
}

// Two ping sites on two ports, each request made after the service port was set for its site:
// each site's server is asked, not both the last one.
TEST(QosServerReply, EachSiteIsAskedOnItsOwnPort)
{
    SocketLayerScope sockets;
    LocalHttpServer north;
    LocalHttpServer south;
    ASSERT_TRUE(north.Start({{"/qos/qos", 200, QosReply("8"), {{"Content-Type", "text/xml"}}}}));
    ASSERT_TRUE(south.Start({{"/qos/qos", 200, QosReply("8"), {{"Content-Type", "text/xml"}}}}));
    ASSERT_NE(north.Port(), south.Port());
    QosApiRef* ref = QosApiCreate(nullptr, 0, 1);
    ASSERT_NE(ref, nullptr);
    ASSERT_EQ(QosApiControl(ref, NetSelector("sprt"), north.Port(), nullptr), 0);
    const uint32_t first = QosApiServiceRequest(ref, "127.0.0.1", 0, 4, 1);
    ASSERT_EQ(QosApiControl(ref, NetSelector("sprt"), south.Port(), nullptr), 0);
    const uint32_t second = QosApiServiceRequest(ref, "127.0.0.1", 0, 4, 1);
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    const QosInfo firstInfo = Measure(ref, first, kQosStatusFailed | kQosStatusComplete);
    const QosInfo secondInfo = Measure(ref, second, kQosStatusFailed | kQosStatusComplete);
    QosApiDestroy(ref);
    EXPECT_EQ(firstInfo.statusFlags & kQosStatusFailed, 0u);
    EXPECT_EQ(secondInfo.statusFlags & kQosStatusFailed, 0u);
    ASSERT_EQ(north.Requests().size(), 1u) << "the first site's server is asked once";
    ASSERT_EQ(south.Requests().size(), 1u) << "the second site's server is asked once";
    EXPECT_EQ(north.Requests()[0].path.rfind("/qos/qos?vers=1&qtyp=1", 0), 0u) << north.Requests()[0].path;
    EXPECT_EQ(south.Requests()[0].path.rfind("/qos/qos?vers=1&qtyp=1", 0), 0u) << south.Requests()[0].path;
}
