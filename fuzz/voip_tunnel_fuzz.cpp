// Datagrams arriving at the voice tunnel: any bytes from a member's address or another one, with
// or without the 2-byte prefix, leave the lists and counters consistent.
#include "fuzz/fuzz_harness.h"
#include "netsdk/base/net_lib.h"
#include "netsdk/base/socket_layer.h"
#include "netsdk/base/socket_layer_scope.h"
#include "netsdk/voip/voip_tunnel.h"

#include <vector>

namespace
{
// Each run builds its own tunnel with one game and three clients, hands it the same datagram twice
// and tears it down. The first input byte is a set of switches: bit 0 picks the clients' voice
// version, 'e' or 'b', and bit 1 the sender's address.
void Run(const uint8_t* data, size_t size)
{
    static SocketLayerScope sockets;
    dovfuzz::Input input(data, size);
    const uint8_t which = input.U8();
    const std::string rest = input.Rest();
    VoipTunnelT* tunnel = VoipTunnelCreate(0, 4, 1);
    DOV_FUZZ_CHECK(tunnel != nullptr);
    VoipTunnelControl(tunnel, NetSelector("bvma"), 1);
    VoipTunnelGameListAdd(tunnel, 0);
    for (uint32_t id = 1; id <= 3; ++id)
    {
        VoipTunnelClientT client{};
        client.clientId = id;
        client.address = id == 1 ? 0 : 0x7F000001;
        client.sendMask = 0x7;
        client.voiceVersion = uint8_t((which & 1) != 0 ? 'e' : 'b');
        DOV_FUZZ_CHECK(VoipTunnelClientListAdd(tunnel, &client, nullptr) == 0);
    }
    sockaddr from{};
    SockaddrInit(&from, AF_INET);
    SockaddrInSetAddr(&from, (which & 2) != 0 ? 0x7F000002 : 0x7F000001);
    SockaddrInSetPort(&from, 9);
    std::vector<uint8_t> packet(rest.begin(), rest.end());
    // The second delivery meets whatever state the first one left. A talker heard twice must still
    // count once, hence the upper bound of 1 below.
    for (int32_t round = 0; round < 2; ++round)
        VoipTunnelReceivePacket(tunnel, &from, packet.data(), int32_t(packet.size()), 1000);
    DOV_FUZZ_CHECK(tunnel->clientCount == 3);
    for (int32_t i = 0; i < 3; ++i)
        DOV_FUZZ_CHECK(tunnel->clients[i].talkersReceived >= 0 && tunnel->clients[i].talkersReceived <= 1);
    VoipTunnelDestroy(tunnel);
}

std::vector<std::string> Seeds()
{
    // The tag is three characters, so replacing three bytes keeps the body at 24.
    auto seed = [](uint8_t which, const std::string& prefix, const char* tag, uint8_t sender, uint8_t to)
    {
        std::string body(24, '\0');
        body.replace(0, 3, tag);
        body[7] = char(sender);
        body[13] = char(to);
        return std::string(1, char(which)) + prefix + body;
    };
    return {seed(1, "", "MIC", 2, 7), seed(0, "", "MIC", 3, 0), seed(1, "\xAB\xCD", "COe", 2, 3),
            seed(2, "", "PNG", 2, 3), seed(0, "", "DSC", 1, 2)};
}
} // namespace

DOV_FUZZ_HARNESS(voip_tunnel, Run, Seeds)
