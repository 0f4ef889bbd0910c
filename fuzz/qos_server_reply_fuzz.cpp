// A QoS server's HTTP reply to the first ticket query of a measurement, from its first byte,
// over a real loopback connection: the input's first bytes pick the probe count and whether the
// server ends in a close or a reset; the rest is the whole answer (status line, header, XML body).
// Whatever it says, the measurement either takes it and goes on to its latency probes, sending no
// more than its probe count allows, or fails; it never waits past its time.
#include "fuzz/fuzz_harness.h"
#include "fuzz/loopback_peer.h"
#include "netsdk/base/net_lib.h"
#include "netsdk/base/socket_layer_scope.h"
#include "netsdk/misc/qos_api.h"

#include <string>
#include <vector>

namespace
{
constexpr size_t kMaxReply = 8192;

void Run(const uint8_t* data, size_t size)
{
    static SocketLayerScope sockets;
    dovfuzz::Input in(data, size);
    const uint8_t flags = in.U8();
    const int32_t probes = int32_t(in.U8());
    std::string reply = in.Rest();
    if (reply.size() > kMaxReply)
        reply.resize(kMaxReply);

    dovfuzz::LoopbackPeer peer;
    QosApiRef* ref = QosApiCreate(nullptr, 0, peer.Port());
    if (ref == nullptr)
        return;
    const uint32_t id = QosApiServiceRequest(ref, "127.0.0.1", 0, probes, flags & 1);
    if (id != 0 && peer.Accept([&] { QosApiUpdate(ref); }))
    {
        for (int i = 0; i < 100 && peer.Drain().empty(); ++i)
            QosApiUpdate(ref);
        peer.Send(reply);
        peer.End((flags & 2) != 0);
        QosInfo info{};
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < end)
        {
            QosApiUpdate(ref);
            info = QosInfo{};
            DOV_FUZZ_CHECK(QosApiStatus(ref, NetSelector("requ"), int32_t(id), &info, sizeof info) == 0);
            if ((info.statusFlags & (kQosStatusFailed | kQosStatusComplete)) != 0 || info.probesSent > 0)
                break;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        DOV_FUZZ_CHECK(info.probesSent <= uint32_t(kQosMaxProbes));
        DOV_FUZZ_CHECK((info.statusFlags & kQosStatusComplete) == 0 || info.probesSent > 0 ||
                       (info.statusFlags & kQosStatusFailed) != 0);
    }
    QosApiDestroy(ref);
}

std::string Seed(uint8_t flags, uint8_t probes, const std::string& body)
{
    std::string seed;
    dovfuzz::PutU8(seed, flags);
    dovfuzz::PutU8(seed, probes);
    return seed + "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

std::vector<std::string> Seeds()
{
    const auto qos = [](const std::string& probes) {
        return "<?xml version=\"1.0\"?><qos><numprobes>" + probes +
               "</numprobes><probesize>1200</probesize><qosport>9</qosport><requestid>77</requestid>"
               "<reqsecret>5</reqsecret></qos>";
    };
    return {
        Seed(0, 4, qos("10")),
        Seed(1, 2, qos("2000000000")),
        Seed(2, 1, qos("-5")),
        Seed(0, 0, "<?xml version=\"1.0\"?><firewall><numinterfaces>9</numinterfaces><ips><ips>1</ips><ips>2</ips>"
                   "</ips><ports><ports>3</ports></ports><requestid>4</requestid></firewall>"),
        Seed(0, 200, "<?xml version=\"1.0\"?><firetype><firetype>2</firetype></firetype>"),
        Seed(0, 3, "<qos><numprobes>"),
    };
}
} // namespace

DOV_FUZZ_HARNESS(qos_server_reply, Run, Seeds)
