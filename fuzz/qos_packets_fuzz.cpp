// QoS datagrams from anyone: probes, latency answers and bandwidth packets of any size reach a
// module that answers and has a direct and a server request waiting. Results stay in bounds.
#include "fuzz/fuzz_harness.h"
#include "netsdk/base/net_lib.h"
#include "netsdk/base/socket_layer_scope.h"
#include "netsdk/misc/qos_api.h"

#include <cstring>
#include <memory>
#include <string>

namespace
{
// Each input gets a new module with one listener and two open requests, and is then cut into
// datagrams that go straight to QosApiReceive. A datagram is a 16-bit length, its bytes and a
// 32-bit last argument. The requests are read back only after the last datagram, just before the
// module is destroyed.
void Run(const uint8_t* data, size_t size)
{
    static SocketLayerScope sockets;
    QosApiRef* ref = QosApiCreate(nullptr, 0, 9);
    QosApiControl(ref, NetSelector("lprt"), 0, nullptr);
    const uint8_t service[] = "data";
    QosApiListen(ref, service, sizeof service, 5);
    const uint32_t direct = QosApiRequest(ref, "$7f000001", 8, 0);
    const uint32_t server = QosApiServiceRequest(ref, "127.0.0.1", 3659, 4, 0);
    dovfuzz::Input input(data, size);
    while (!input.Empty())
    {
        // Gives 0 to 599. Near the end of the input fewer bytes may be left, so the code below
        // goes by taken.
        const size_t length = input.U16() % 600;
        size_t taken = 0;
        const uint8_t* bytes = input.Take(length, &taken);
        auto packet = std::make_unique<uint8_t[]>(taken + 4);
        if (taken > 0)
            std::memcpy(packet.get(), bytes, taken);
        // The first word aims at a request now and then.
        if (taken >= 4 && (packet[0] & 0x80) != 0)
        {
            // A first byte of 0x81 picks the direct request, 0x80 the server one. The id is
            // written high byte first.
            const uint32_t id = (packet[0] & 1) != 0 ? direct : server;
            packet[0] = uint8_t(id >> 24);
            packet[1] = uint8_t(id >> 16);
            packet[2] = uint8_t(id >> 8);
            packet[3] = uint8_t(id);
        }
        QosApiReceive(ref, packet.get(), int32_t(taken), 0x7F000001u, 9, input.U32());
    }
    for (const uint32_t id : {direct, server})
    {
        QosInfo info{};
        // An id of 0 means that no request was made.
        if (id != 0 && QosApiStatus(ref, NetSelector("requ"), int32_t(id), &info, sizeof info) == 0)
        {
            DOV_FUZZ_CHECK(info.serviceDataLength <= uint32_t(kQosServiceDataBytes));
            // Without answers the two times need not be in order.
            DOV_FUZZ_CHECK(info.minimumRoundTrip <= info.medianRoundTrip || info.answers == 0);
        }
    }
    QosApiDestroy(ref);
}

std::vector<std::string> Seeds()
{
    std::string answer;
    // 33 is the 30 literal bytes plus "abc". The explicit 30 keeps the zero bytes, and the leading
    // 0x80 sends this datagram to the server request.
    dovfuzz::PutU16(answer, 33);
    answer += std::string("\x80\0\0\x01\0\0\0\0\0\0\0\0\0\0\0\x01\0\0\0\x05\x7f\0\0\x01\x1e\x61\0\0\0\x03", 30) + "abc";
    dovfuzz::PutU32(answer, 100);
    std::string probe;
    dovfuzz::PutU16(probe, 20);
    probe += std::string("\0\0\0\x09", 4) + std::string(16, '\x01');
    dovfuzz::PutU32(probe, 5);
    return {answer, probe, answer + probe};
}
} // namespace

DOV_FUZZ_HARNESS(qos_packets, Run, Seeds)
