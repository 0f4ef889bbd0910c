// Datagrams arriving on the tunnel port: each one is read under the tunnel's keys and stream
// position, or handed to the raw callback, without reading past it; the pieces of one that reads
// lie inside it and add up to it.
#include "fuzz/fuzz_harness.h"
#include "netsdk/base/net_lib.h"
#include "netsdk/base/socket_layer.h"
#include "netsdk/base/socket_layer_scope.h"
#include "netsdk/crypto/crypt_arc4.h"
#include "netsdk/game/proto_tunnel.h"

#include <cstring>
#include <string>

namespace
{
constexpr uint16_t kFuzzTunnelPort = 7301;
constexpr uint16_t kFuzzRemotePort = 7302;
// Its terminating zero is not part of the key: the cipher set-ups pass sizeof - 1, which is 12
// bytes.
const char kFuzzKey[] = "fuzz-session";

// Made once and kept across runs, so each run must give back the tunnel it allocates. The layer is
// the first member because the constructor body already makes socket calls.
struct TunnelWorld
{
    SocketLayerScope layer;
    ProtoTunnel* tunnels = nullptr;
    SocketRecord* port = nullptr;
    TunnelWorld()
    {
        SocketControl(nullptr, NetSelector("vadd"), kFuzzTunnelPort, nullptr, nullptr);
        tunnels = ProtoTunnelCreate(2, 0);
        port = SocketOpen(AF_INET, kSocketDatagram, 0);
        sockaddr at{};
        SockaddrInit(&at, AF_INET);
        SockaddrInSetPort(&at, kFuzzTunnelPort);
        SocketBind(port, &at, sizeof at);
    }
};

// Counts into an integer on Run's stack, which is why Run clears the callback before it returns.
void RawSeen(ProtoTunnel*, int32_t, const char* data, int32_t length, const sockaddr*, void* user)
{
    DOV_FUZZ_CHECK(data != nullptr && length > 0 && length <= kProtoTunnelWireMax);
    ++*static_cast<int32_t*>(user);
}

// Decodes one packet apart from the tunnel, with a cipher set up afresh from the key, so the
// result does not depend on the datagrams before it.
void CheckDecode(const std::string& packet, const uint8_t flags[kProtoTunnelPorts], bool ciphered)
{
    // The decoder writes to the bytes it is given; the copy leaves the caller's packet intact for
    // the receive that follows.
    std::string copy = packet;
    CryptArc4T cipher{};
    CryptArc4Init(&cipher, reinterpret_cast<const uint8_t*>(kFuzzKey), int32_t(sizeof kFuzzKey - 1), 1);
    ProtoTunnelPieceT pieces[kProtoTunnelPiecesMax];
    int32_t cipheredBytes = 0;
    const int32_t count = ProtoTunnelDecode(reinterpret_cast<uint8_t*>(copy.data()), int32_t(copy.size()),
                                            ciphered ? &cipher : nullptr, flags, pieces, &cipheredBytes);
    DOV_FUZZ_CHECK(count >= -1 && count <= kProtoTunnelPiecesMax);
    if (count < 0)
        return;
    // Two leading bytes and a two-byte head per piece come before the data, and the pieces follow
    // without gaps. FirstPacket's 14 bytes with two pieces: data starts at 2 + 4 = 6, a piece of 6
    // ends at 12, and "hi" ends at 14.
    int32_t end = 2 + 2 * count;
    for (int32_t k = 0; k < count; ++k)
    {
        DOV_FUZZ_CHECK(pieces[k].offset == end && pieces[k].length > 0 && pieces[k].port >= 0 && pieces[k].port < 8);
        end += pieces[k].length;
    }
    DOV_FUZZ_CHECK(end == int32_t(packet.size()));
    // The heads are counted at the least, everything but the two leading bytes at the most: 4 to
    // 12 for FirstPacket.
    DOV_FUZZ_CHECK(cipheredBytes >= 2 * count && cipheredBytes <= int32_t(packet.size()) - 2);
}

// Input: a mode byte (bit 0 plain, bit 1 the packets come from the tunnel's remote address, bit 2
// each datagram is sealed as the remote client's before it arrives, so that the reading behind
// the seal is reached), the port flags, then datagrams of a 16-bit length each.
void Run(const uint8_t* data, size_t size)
{
    static TunnelWorld world;
    if (world.tunnels == nullptr)
        return;
    dovfuzz::Input input(data, size);
    const uint8_t mode = input.U8();
    ProtoTunnelInfo info{};
    // The same number stands in FirstPacket's identification; the two must agree.
    info.remoteClientId = 0x22222222;
    info.remoteAddr = 0x7F000001;
    info.remotePort = kFuzzRemotePort;
    info.localPorts[0] = kFuzzTunnelPort;
    for (uint8_t& flag : info.portFlags)
        flag = input.U8() & 1;
    ProtoTunnelControl(world.tunnels, NetSelector("mode"), mode & 1, 0, nullptr);
    int32_t raw = 0;
    ProtoTunnelCallback(world.tunnels, RawSeen, &raw);
    const int32_t id = ProtoTunnelAlloc(world.tunnels, &info, kFuzzKey);
    DOV_FUZZ_CHECK(id == int32_t(kProtoTunnelFirstId) || id > int32_t(kProtoTunnelFirstId));
    sockaddr from{};
    SockaddrInit(&from, AF_INET);
    SockaddrInSetAddr(&from, (mode & 2) != 0 ? 0x7F000001 : 0x0A000001);
    SockaddrInSetPort(&from, kFuzzRemotePort);
    int32_t unmatched = 0;
    for (int32_t packets = 0; !input.Empty() && packets < 8; ++packets)
    {
        size_t taken = 0;
        // Lengths reach 15 bytes past the packet limit, so oversized datagrams are tried too;
        // those skip the sealing below and arrive raw.
        const size_t want = input.U16() % (kProtoTunnelPacketMax + 16);
        const uint8_t* bytes = input.Take(want, &taken);
        const std::string packet(reinterpret_cast<const char*>(bytes), taken);
        CheckDecode(packet, info.portFlags, (mode & 1) == 0);
        uint8_t sealed[kProtoTunnelWireMax];
        int32_t length = int32_t(taken);
        if ((mode & 4) != 0 && taken <= size_t(kProtoTunnelPacketMax))
        {
            std::memcpy(sealed, bytes, taken);
            // The number passed runs from 1 to 8 and is new for each datagram of the run. Sealing
            // works in place and may lengthen the packet, so the buffer has the wire size.
            length = ProtoTunnelSeal(kFuzzKey, info.remoteClientId, uint64_t(packets) + 1, sealed, length);
            bytes = sealed;
        }
        const int32_t result = ProtoTunnelReceive(world.tunnels, bytes, length, &from);
        DOV_FUZZ_CHECK(result >= -2 && result <= kProtoTunnelPiecesMax);
        if (result == -2)
            ++unmatched;
        // Takes out what may have been delivered to the local port, so that datagrams do not pile
        // up on a socket that outlives the run.
        char drained[1300];
        SocketRecvfrom(world.port, drained, sizeof drained, 0, nullptr, nullptr);
    }
    // Each datagram answered with -2 must have reached the raw callback exactly once, and no other
    // may have.
    DOV_FUZZ_CHECK(raw == unmatched);
    ProtoTunnelCallback(world.tunnels, nullptr, nullptr);
    // There is room for two tunnels only, so one left behind by each run would soon make the
    // allocation fail.
    DOV_FUZZ_CHECK(ProtoTunnelFree(world.tunnels, uint32_t(id), kFuzzKey) == 0);
}

// A first packet as the far end sends it: its identification and a two-byte piece, enciphered.
std::string FirstPacket()
{
    CryptArc4T cipher{};
    CryptArc4Init(&cipher, reinterpret_cast<const uint8_t*>(kFuzzKey), int32_t(sizeof kFuzzKey - 1), 1);
    uint8_t packet[] = {0, 0, 0x00, 0x67, 0x00, 0x20, 0, 0x22, 0x22, 0x22, 0x22, 0, 'h', 'i'};
    // The first two bytes stay clear; the cipher starts at the heads, as in CheckDecode.
    CryptArc4Apply(&cipher, packet + 2, int32_t(sizeof packet) - 2);
    return std::string(reinterpret_cast<const char*>(packet), sizeof packet);
}

std::vector<std::string> Seeds()
{
    auto seed = [](uint8_t mode, const std::string& packet)
    {
        std::string out(1, char(mode));
        // Eight port flags, with only the first port's set.
        out += std::string("\x01\x00\x00\x00\x00\x00\x00\x00", 8);
        dovfuzz::PutU16(out, uint16_t(packet.size()));
        return out + packet;
    };
    // Mode 6 is sealed from the tunnel's address, 4 sealed from the other, 2 unsealed from the
    // tunnel's, 3 the same without the cipher. The last packet ends right after its first head,
    // with no data behind it.
    return {
        seed(6, FirstPacket()),
        seed(4, FirstPacket()),
        seed(2, FirstPacket()),
        seed(3, std::string("\x06\x00\x00\x67\x00\x00\x22\x22\x22\x22\x01", 11)),
        seed(2, std::string("\x00\x10\xff\xff", 4)),
    };
}
} // namespace

DOV_FUZZ_HARNESS(proto_tunnel, Run, Seeds)
