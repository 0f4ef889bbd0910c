// Datagrams from a comm endpoint's peer: control packets, acknowledgements and data packets with
// their sub-packets are read without going past the datagram or an input entry, and whatever
// reaches the input queue fits the entry it was given.
#include "fuzz/fuzz_harness.h"
#include "netsdk/base/net_lib.h"
#include "netsdk/base/net_string.h"
#include "netsdk/base/socket_layer.h"
#include "netsdk/base/socket_layer_scope.h"
#include "netsdk/game/comm_udp.h"

#include <cstring>
#include <string>

namespace
{
constexpr int32_t kFuzzWidth = 60; // entries of 88 bytes: 68 of payload
// Has to match the port in Restart's connect string, since Run gives it as the source of each
// datagram.
constexpr uint16_t kFuzzPeerPort = 9;

// The layer is declared first, so it exists before the constructor makes the two endpoints.
struct CommWorld
{
    SocketLayerScope layer;
    CommRef* connector = nullptr;
    CommRef* listener = nullptr;
    CommWorld()
    {
        connector = CommUDPConstruct(kFuzzWidth, 8, 8);
        listener = CommUDPConstruct(kFuzzWidth, 8, 8);
    }
};

// The endpoints outlive a run, so both are closed, given their settings again and only then
// reopened; otherwise one input's state would leak into the next.
void Restart(CommWorld& world, uint8_t meta)
{
    world.connector->Unconnect(world.connector);
    world.listener->Unlisten(world.listener);
    for (CommRef* ref : {world.connector, world.listener})
    {
        ref->Control(ref, int32_t(NetSelector("meta")), meta & 1, nullptr);
        ref->Control(ref, int32_t(NetSelector("clid")), 0x01010101, nullptr);
        ref->Control(ref, int32_t(NetSelector("rcid")), 0x02020202, nullptr);
    }
    // The name after # matters: Seeds hashes the same "fuzz" into its connect and accept packets.
    world.connector->Connect(world.connector, "127.0.0.1:0:9#fuzz");
    world.listener->Listen(world.listener, ":0#fuzz");
}

// Input: a meta-type byte, then steps: an operation byte (0-1 a datagram to the connector or the
// listener with a 16-bit length, 2 a reliable send, 3 a receive).
void Run(const uint8_t* data, size_t size)
{
    static CommWorld world;
    if (world.connector == nullptr || world.listener == nullptr)
        return;
    dovfuzz::Input input(data, size);
    Restart(world, input.U8());
    sockaddr from{};
    SockaddrInit(&from, AF_INET);
    SockaddrInSetAddr(&from, 0x7F000001);
    SockaddrInSetPort(&from, kFuzzPeerPort);
    for (int32_t steps = 0; !input.Empty() && steps < 16; ++steps)
    {
        const uint8_t op = input.U8() % 4;
        if (op < 2)
        {
            size_t taken = 0;
            // The + 1 lets a datagram of exactly the maximum length occur. Take may return fewer
            // bytes than wanted, and the count it reports is the length passed on.
            const size_t want = input.U16() % (kCommUdpDatagramMax + 1);
            const uint8_t* bytes = input.Take(want, &taken);
            CommRef* target = op == 0 ? world.connector : world.listener;
            CommUDPProcessDatagram(target->socket, bytes, int32_t(taken), &from);
        }
        else if (op == 2)
        {
            const char text[] = "fuzz-data";
            const int32_t result = world.connector->Send(world.connector, text, int32_t(sizeof text), 0);
            DOV_FUZZ_CHECK(result >= kCommBadState && result <= 8);
        }
        else
        {
            for (CommRef* ref : {world.connector, world.listener})
            {
                uint8_t buffer[256];
                uint32_t tick = 0;
                const int32_t got = ref->Recv(ref, buffer, int32_t(sizeof buffer), &tick);
                // An entry is 88 bytes with 68 left after the header, so a receive gives 0 to 68
                // bytes or the nothing code. The buffer holds 256, so the entry and not the buffer
                // sets the limit.
                DOV_FUZZ_CHECK(got == kCommNothing ||
                               (got >= 0 && got <= CommUDPEntrySize(kFuzzWidth) - kCommUdpEntryHeader));
            }
        }
    }
}

// The 16-bit length counts the body only: two words and the payload, so a datagram without payload
// has length 8. The words go out high byte first, 256 as 00 00 01 00.
std::string Datagram(uint8_t op, uint32_t word, uint32_t ack, const std::string& payload)
{
    std::string out(1, char(op));
    std::string body;
    for (uint32_t value : {word, ack})
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            body += char(uint8_t(value >> shift));
    }
    body += payload;
    dovfuzz::PutU16(out, uint16_t(body.size()));
    return out + body;
}

std::vector<std::string> Seeds()
{
    const uint32_t ident = NetStringHash("fuzz");
    const std::string accept = Datagram(0, 2, ident, "");
    const std::string data = Datagram(0, 256, 255, "ab");
    // The top four bits hold 2, and the payload carries two pieces, each followed by its length:
    // cd with 2, e with 1. The literal is split because \x02 followed directly by e would be read
    // as one longer hex escape.
    const std::string subs = Datagram(0, (2u << 28) | 259, 256, std::string("cd\x02" "e\x01", 5));
    const std::string ahead = Datagram(0, 300, 255, "zz");
    const std::string nak = Datagram(0, 4, 256, "");
    const std::string connect = Datagram(1, 1, ident, "\x02\x02\x02\x02");
    return {
        std::string(1, '\0') + accept + data + std::string(1, '\x03') + subs + ahead + std::string(1, '\x02') + nak,
        std::string(1, '\0') + connect + Datagram(1, 256, 255, "ok") + std::string(1, '\x03'),
        std::string(1, '\x01') + Datagram(0, (1u << 24) | 2, ident, std::string("\x02\x02\x02\x02\x01\x01\x01\x01", 8)),
        std::string(1, '\0') + accept + Datagram(0, 128, 255, "u") + Datagram(0, 200, 255, "v"),
    };
}
} // namespace

DOV_FUZZ_HARNESS(comm_udp, Run, Seeds)
