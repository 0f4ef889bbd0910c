/*
 * Runs the tunnel module against a peer driven by text commands, covering queueing, enciphering,
 * matching, sealing, replay and shared keys. Outgoing data goes from a virtual socket through the
 * send hook into a queue, leaves as one packet on a flush, and is read back by the peer. Incoming
 * packets are built by the peer, sent to the tunnel port and awaited on a virtual socket or in the
 * list of unmatched packets. Both ends must hold the same key text, cipher position and client
 * ids, so many tests work out the position in four-byte units, rounded up per packet. Two tests at
 * the end call the seal and the header decoder directly, without a module.
 */
#include "netsdk/game/proto_tunnel.h"

#include "netsdk/base/net_lib.h"
#include "netsdk/base/socket_layer.h"
#include "netsdk/base/socket_layer_scope.h"
#include "netsdk/game/transport_peer.h"
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Loopback in host order, the order in which ProtoTunnelInfo carries addresses.
constexpr uint32_t kLoopback = 0x7F000001;
// Info puts this port in slot 0 with the ciphered flag and kClearPort in slot 1 without it, so
// pieces read "0:..." and "1:..." in the peer's text.
constexpr uint16_t kCipheredPort = 7101;
constexpr uint16_t kClearPort = 7102;

// A copy of one packet that matched no tunnel, with the port it came from, kept so that a test can
// look at it after the callback has returned.
struct RawPacket
{
    std::string data;
    uint16_t port = 0;
};

// Copies the bytes by length, not up to a terminator, because packets are binary and may hold zero
// bytes. The user pointer must be the fixture's vector, which outlives the module because TearDown
// destroys the module first.
void RecordRaw(ProtoTunnel*, int32_t, const char* data, int32_t length, const sockaddr* from, void* user)
{
    auto* seen = static_cast<std::vector<RawPacket>*>(user);
    seen->push_back({std::string(data, size_t(length)), SockaddrInGetPort(from)});
}

// Each test gets a fresh module, peer and pair of virtual sockets. This side is client 0x11111111
// and the peer is 0x22222222; the control pieces and the seals depend on these two ids.
class ProtoTunnelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed assertion here skips the rest of SetUp but TearDown still runs, which is why
        // the socket pointers start as null and are checked there.
        ASSERT_TRUE(peer.Start());
        // Both ports are registered as virtual before any socket is bound to them; OpenVirtual
        // then checks that the bind gave a virtual socket.
        SocketControl(nullptr, NetSelector("vadd"), kCipheredPort, nullptr, nullptr);
        SocketControl(nullptr, NetSelector("vadd"), kClearPort, nullptr, nullptr);
        // Room for four tunnels, on whatever port the system gives, so tests ask for the real one
        // with 'lprt'.
        tunnels = ProtoTunnelCreate(4, 0);
        ASSERT_NE(tunnels, nullptr);
        ProtoTunnelControl(tunnels, NetSelector("clid"), 0x11111111, 0, nullptr);
        ProtoTunnelCallback(tunnels, RecordRaw, &raw);
        ciphered = OpenVirtual(kCipheredPort);
        clear = OpenVirtual(kClearPort);
        // The peer takes the key text that many tests also give to ProtoTunnelAlloc. The next
        // command names the peer's own id first and then the id it expects from this side.
        peer.Command("tkey session-key-one");
        peer.Command("tauth 22222222 11111111");
    }

    void TearDown() override
    {
        // Undoes SetUp: the virtual sockets go first, then the module, and the virtual ports are
        // unregistered last.
        if (ciphered != nullptr)
            SocketClose(ciphered);
        if (clear != nullptr)
            SocketClose(clear);
        ProtoTunnelDestroy(tunnels);
        SocketControl(nullptr, NetSelector("vdel"), kCipheredPort, nullptr, nullptr);
        SocketControl(nullptr, NetSelector("vdel"), kClearPort, nullptr, nullptr);
    }

    static SocketRecord* OpenVirtual(uint16_t port)
    {
        SocketRecord* socket = SocketOpen(AF_INET, kSocketDatagram, 0);
        sockaddr at{};
        SockaddrInit(&at, AF_INET);
        SockaddrInSetPort(&at, port);
        EXPECT_EQ(SocketBind(socket, &at, sizeof at), 0);
        EXPECT_EQ(SocketInfo(socket, NetSelector("virt"), 0, nullptr, 0), 1);
        return socket;
    }

    // Describes a tunnel to the running peer. Slots left at zero carry no port. Passing another
    // client id gives a second tunnel, as the first test does.
    ProtoTunnelInfo Info(uint32_t remoteClient = 0x22222222) const
    {
        ProtoTunnelInfo info{};
        info.remoteClientId = remoteClient;
        info.remoteAddr = kLoopback;
        info.remotePort = peer.Port();
        info.localPorts[0] = kCipheredPort;
        info.localPorts[1] = kClearPort;
        info.portFlags[0] = kProtoTunnelPortCiphered;
        return info;
    }

    // The tunnel id stands in the address field and the destination port picks the slot. A queued
    // datagram gives its full size at once, though nothing has been sent yet; a negative result
    // means the hook left it to the socket layer.
    int32_t SendVirtual(SocketRecord* socket, uint32_t tunnelId, uint16_t port, const std::string& data)
    {
        sockaddr to{};
        SockaddrInit(&to, AF_INET);
        SockaddrInSetAddr(&to, tunnelId);
        SockaddrInSetPort(&to, port);
        return SocketSendto(socket, data.data(), int32_t(data.size()), 0, &to, sizeof to);
    }

    // The next datagram the tunnel pushed to the virtual socket, or "" within two seconds.
    static std::string ReceiveVirtual(SocketRecord* socket, sockaddr* from = nullptr)
    {
        // 400 rounds of 5 ms make the two seconds. The loop only sleeps, so incoming packets reach
        // the virtual sockets without a call to ProtoTunnelUpdate. A test that expects silence
        // waits the full time.
        for (int32_t wait = 0; wait < 400; ++wait)
        {
            char buffer[1300];
            sockaddr source{};
            // Passed by pointer, so it is set again in each round.
            int32_t length = sizeof source;
            const int32_t got = SocketRecvfrom(socket, buffer, sizeof buffer, 0, &source, &length);
            if (got > 0)
            {
                if (from != nullptr)
                    *from = source;
                return std::string(buffer, size_t(got));
            }
            platform::SleepMs(5);
        }
        return "";
    }

    // Sends a packet the peer builds from its pieces to the tunnel port.
    void PeerSends(const std::string& pieces, bool plain = false)
    {
        // Building and sending are separate commands: a held packet already has its cipher
        // position and counter, so other tests can send held packets late, twice or not at all.
        // Pieces are written as slot, colon and payload in hex.
        const std::string index = peer.Command(std::string("tbuild 1 ") + (plain ? "1 " : "0 ") + pieces);
        peer.Command("sendheld " + std::to_string(ProtoTunnelStatus(tunnels, NetSelector("lprt"), 0, nullptr, 0)) +
                     " " + index);
    }

    // The peer's identification piece and the tunnel's first packet from it, which matches.
    void MatchFromPeer(uint8_t matchedFlag)
    {
        // The control piece is a zero byte, the sender's client id and a flag telling whether the
        // sender has matched its partner. With flag 0 this side keeps identifying itself; with 1
        // it stops. Waiting for "hi" makes sure the match has happened before the test goes on.
        // The packet moves the peer's stream by 4 + 6 + 2 = 12 bytes, 3 units.
        PeerSends("7:0022222222" + std::string(matchedFlag != 0 ? "01" : "00") + " 0:6869");
        ASSERT_EQ(ReceiveVirtual(ciphered), "hi");
    }

    // Declared first, so it is built before the peer and torn down after it.
    SocketLayerScope layer;
    TransportPeer peer;
    ProtoTunnel* tunnels = nullptr;
    SocketRecord* ciphered = nullptr;
    SocketRecord* clear = nullptr;
    std::vector<RawPacket> raw;
};

TEST_F(ProtoTunnelTest, CreateSetsUpTheSocketLayerAndNumbersTunnelsFromTheFirstId)
{
    // Creating the module also sets the socket layer's largest packet and installs the send hook
    // with the module as its user pointer.
    EXPECT_EQ(SocketInfo(nullptr, NetSelector("maxp"), 0, nullptr, 0), 1260);
    void* hookUser = nullptr;
    ASSERT_EQ(SocketInfo(nullptr, NetSelector("sdcu"), 0, &hookUser, sizeof hookUser), 0);
    EXPECT_EQ(hookUser, tunnels);
    const ProtoTunnelInfo info = Info();
    EXPECT_EQ(ProtoTunnelAlloc(tunnels, &info, "a"), 0x01000000);
    const ProtoTunnelInfo other = Info(0x33333333);
    EXPECT_EQ(ProtoTunnelAlloc(tunnels, &other, "b"), 0x01000001);

    SocketRecord* socket = nullptr;
    // The caller's buffer must hold a whole pointer, so four bytes are refused on a 64-bit build.
    EXPECT_EQ(ProtoTunnelStatus(tunnels, NetSelector("sock"), 0, &socket, 4), -1);
    ASSERT_EQ(ProtoTunnelStatus(tunnels, NetSelector("sock"), 0, &socket, sizeof socket), 0);
    sockaddr bound{};
    SocketInfo(socket, NetSelector("bind"), 0, &bound, sizeof bound);
    // The module was created with port 0, so 'lprt' must report the port really bound, not the one
    // asked for.
    EXPECT_EQ(SockaddrInGetPort(&bound), ProtoTunnelStatus(tunnels, NetSelector("lprt"), 0, nullptr, 0));

    sockaddr real{};
    // The address comes back as the result in host order, while the buffer gets the full socket
    // address. An unknown id gives 0 here, not -1 as other selectors do.
    EXPECT_EQ(uint32_t(ProtoTunnelStatus(tunnels, NetSelector("vtop"), 0x01000001, &real, sizeof real)), kLoopback);
    EXPECT_EQ(real.sa_family, AF_INET);
    EXPECT_EQ(SockaddrInGetPort(&real), peer.Port());
    EXPECT_EQ(ProtoTunnelStatus(tunnels, NetSelector("vtop"), 0x01000009, &real, sizeof real), 0);
    EXPECT_EQ(ProtoTunnelStatus(tunnels, NetSelector("what"), 0, nullptr, 0), -1);
    ProtoTunnelDestroy(tunnels);
    // Cleared so that TearDown does not destroy the same module again.
    tunnels = nullptr;
    // Starts as non-null, so that reading null afterwards proves the query wrote it and the hook
    // is gone.
    void* hook = &hookUser;
    ASSERT_EQ(SocketInfo(nullptr, NetSelector("sdcf"), 0, &hook, sizeof hook), 0);
    EXPECT_EQ(hook, nullptr);
}

// Asks for the port the first module holds: creation must succeed on another port instead of
// giving null.
TEST_F(ProtoTunnelTest, APortInUseFallsBackToAnyPort)
{
    const int32_t taken = ProtoTunnelStatus(tunnels, NetSelector("lprt"), 0, nullptr, 0);
    ProtoTunnel* second = ProtoTunnelCreate(2, taken);
    ASSERT_NE(second, nullptr);
    const int32_t port = ProtoTunnelStatus(second, NetSelector("lprt"), 0, nullptr, 0);
    EXPECT_NE(port, taken);
    EXPECT_NE(port, 0);
    ProtoTunnelDestroy(second);
    // The second module took the hook over and gave it up; the first one's sends go untunnelled.
    SocketControl(nullptr, NetSelector("sdcb"), 0, nullptr, nullptr);
}

TEST_F(ProtoTunnelTest, QueuedDatagramsTravelAsOneEncipheredPacketWithIdentification)
{
    const ProtoTunnelInfo info = Info();
    const uint32_t id = uint32_t(ProtoTunnelAlloc(tunnels, &info, "session-key-one"));
    EXPECT_EQ(SendVirtual(clear, id, kClearPort, "world"), 5);
    EXPECT_EQ(SendVirtual(ciphered, id, kCipheredPort, "hello"), 5);
    // Not a port of the tunnel, and not a tunnel: the socket layer's own send (nothing to send on).
    EXPECT_LT(SendVirtual(ciphered, id, 7199, "x"), 0);
    EXPECT_LT(SendVirtual(ciphered, id + 7, kCipheredPort, "x"), 0);
    // Nothing has left yet: both datagrams wait in the queue until a flush.
    EXPECT_EQ(peer.Command("trecv 50 1"), "none");
    ASSERT_EQ(ProtoTunnelControl(tunnels, NetSelector("flsh"), int32_t(id), 0, nullptr), 0);
    EXPECT_EQ(ProtoTunnelControl(tunnels, NetSelector("flsh"), int32_t(id + 7), 0, nullptr), -1);
    // The control piece, then the ciphered port, then the clear one.
    EXPECT_EQ(peer.Command("trecv 2000 1"), "tun 0 7:001111111100 0:68656c6c6f 1:776f726c64");
    // Headers 6, control 6 and "hello" 5: 17 bytes make five units.
    SendVirtual(ciphered, id, kCipheredPort, "abc");
    ProtoTunnelControl(tunnels, NetSelector("flsh"), int32_t(id), 0, nullptr);
    // Only bytes the cipher ran over move the position. "world" went in clear, so 6 + 6 + 5 = 17
    // counts and 22 does not.
    EXPECT_EQ(peer.Command("trecv 2000 1"), "tun 5 7:001111111100 0:616263");

    ProtoTunnelStatT sent{};
    ASSERT_EQ(ProtoTunnelStatus(tunnels, NetSelector("snds"), 0, &sent, sizeof sent), 0);
    // 2 + 6 + 6 + 5 + 5 bytes, then 2 + 4 + 6 + 3.
    EXPECT_EQ(sent.bytes, 24u + 15u);
    EXPECT_EQ(sent.payloadBytes, (24u - 8u) + (15u - 6u));
    EXPECT_EQ(sent.packets, 2);
    EXPECT_EQ(sent.subPackets, 5);
    // With one tunnel made, value 1 finds nothing, and a buffer of 8 bytes is too small for the
    // 12-byte record.
    EXPECT_EQ(ProtoTunnelStatus(tunnels, NetSelector("snds"), 1, &sent, sizeof sent), -1);
    EXPECT_EQ(ProtoTunnelStatus(tunnels, NetSelector("snds"), 0, &sent, 8), -1);
}

// The queue holds eight datagrams. The ninth is not refused: it sends the full packet first and
// then starts the next one, which waits for the update.
TEST_F(ProtoTunnelTest, TheNinthDatagramFlushesTheFirstEight)
{
    const ProtoTunnelInfo info = Info();
    const uint32_t id = uint32_t(ProtoTunnelAlloc(tunnels, &info, "session-key-one"));
    std::string expected = "tun 0 7:001111111100";
    for (int32_t k = 0; k < 8; ++k)
    {
        const std::string data = "d" + std::to_string(k) + "x";
        SendVirtual(ciphered, id, kCipheredPort, data);
        expected += " 0:" + TransportPeer::Hex(data.data(), data.size());
    }
    EXPECT_EQ(peer.Command("trecv 50 1"), "none");
    SendVirtual(ciphered, id, kCipheredPort, "ninth");
    EXPECT_EQ(peer.Command("trecv 2000 1"), expected);
    ProtoTunnelUpdate(tunnels);
    // Headers 18, control 6 and eight times 3 bytes: 48 bytes, 12 units.
    EXPECT_EQ(peer.Command("trecv 2000 1"), "tun 12 7:001111111100 0:6e696e7468");
}

TEST_F(ProtoTunnelTest, DatagramsThatCannotBeTunnelledAreLeftToTheSocketLayer)
{
    const ProtoTunnelInfo info = Info();
    const uint32_t id = uint32_t(ProtoTunnelAlloc(tunnels, &info, "session-key-one"));
    EXPECT_LT(SendVirtual(ciphered, id, kCipheredPort, std::string(1260, 'z')), 0);
    // The result may be 0 or negative, but an empty datagram must not add a piece: the packet read
    // below holds one piece only.
    EXPECT_LT(SendVirtual(ciphered, id, kCipheredPort, ""), 1);
    // The longest datagram that is tunnelled: 2 + 2 + 1259 = 1263 bytes, within the packet limit
    // of 1264. The control piece would need 8 more, so the packet goes without it and the peer
    // reads three words, not four.
    EXPECT_EQ(SendVirtual(ciphered, id, kCipheredPort, std::string(1259, 'z')), 1259);
    ProtoTunnelUpdate(tunnels);
    const std::vector<std::string> words = TransportPeer::Words(peer.Command("trecv 2000 1"));
    ASSERT_EQ(words.size(), 3u);
    const std::string z(1259, 'z');
    EXPECT_EQ(words[2], "0:" + TransportPeer::Hex(z.data(), z.size()));
}

// The control piece costs 8 bytes, 2 of header and 6 of payload, and the queue must reserve them
// while the tunnel identifies itself. Here 1206 + 2 + 48 + 8 = 1264 is exactly the limit, so the
// third datagram still joins and the fourth forces the flush.
TEST_F(ProtoTunnelTest, WhileIdentifyingPendingDataLeaveRoomForTheControlPiece)
{
    const ProtoTunnelInfo info = Info();
    const uint32_t id = uint32_t(ProtoTunnelAlloc(tunnels, &info, "session-key-one"));
    // 2 + 602 + 602 = 1206 pending; 48 more would make 1256 and fit, 49 would not.
    SendVirtual(ciphered, id, kCipheredPort, std::string(600, 'a'));
    SendVirtual(ciphered, id, kCipheredPort, std::string(600, 'b'));
    SendVirtual(ciphered, id, kCipheredPort, std::string(48, 'c'));
    EXPECT_EQ(peer.Command("trecv 50 1"), "none");
    SendVirtual(ciphered, id, kCipheredPort, std::string(1, 'd'));
    const std::vector<std::string> words = TransportPeer::Words(peer.Command("trecv 2000 1"));
    ASSERT_EQ(words.size(), 6u); // "tun", the position, control and three pieces
    // Two characters for the slot and colon, then two hex digits per byte: the last piece is the
    // whole 48-byte datagram, and the one-byte datagram stayed behind in the queue.
    EXPECT_EQ(words[5].size(), 2u + 2 * 48u);
}

TEST_F(ProtoTunnelTest, AnOversizeDatagramWhileIdentifyingGoesWithoutTheControlPiece)
{
    const ProtoTunnelInfo info = Info();
    const uint32_t id = uint32_t(ProtoTunnelAlloc(tunnels, &info, "session-key-one"));
    // The peer says it has not matched yet, so this side would normally still add its control
    // piece.
    MatchFromPeer(0);
    // 2 + 2 + 1255 = 1259 bytes; with the control piece it would be 1267 and never arrive whole.
    SendVirtual(ciphered, id, kCipheredPort, std::string(1255, 'q'));
    ProtoTunnelUpdate(tunnels);
    const std::vector<std::string> words = TransportPeer::Words(peer.Command("trecv 2000 1"));
    ASSERT_EQ(words.size(), 3u);
    EXPECT_EQ(words[2].substr(0, 6), "0:7171");
    EXPECT_EQ(words[2].size(), 2u + 2 * 1255u);
}

TEST_F(ProtoTunnelTest, TheFirstPacketMatchesByKeyAndClientIdAndItsPiecesReachTheirPorts)
{
    const ProtoTunnelInfo info = Info();
    const uint32_t id = uint32_t(ProtoTunnelAlloc(tunnels, &info, "session-key-one"));
    // The right key but another client's identification: not this tunnel.
    PeerSends("7:003333333300 0:6869");
    // Too short to hold a position and a header.
    peer.Command("send " + std::to_string(ProtoTunnelStatus(tunnels, NetSelector("lprt"), 0, nullptr, 0)) + " 01");
    // The callback fires without an update call, so waiting is enough. Both packets must be in
    // before the list is read.
    for (int32_t wait = 0; wait < 400 && raw.size() < 2; ++wait)
        platform::SleepMs(5);
    ASSERT_EQ(raw.size(), 2u);
    EXPECT_EQ(raw[0].port, peer.Port());
    EXPECT_EQ(raw[1].data, "\x01");
    // The refused packet moved the peer's cipher on. Setting the key again takes it back to
    // position 0, where the tunnel still stands.
    peer.Command("tkey session-key-one");
    // Asking for the real address on the way leaves the receive side free.
    sockaddr real{};
    EXPECT_EQ(uint32_t(ProtoTunnelStatus(tunnels, NetSelector("vtop"), int32_t(id), &real, sizeof real)), kLoopback);

    PeerSends("7:002222222200 0:6869 1:636c656172");
    sockaddr from{};
    EXPECT_EQ(ReceiveVirtual(ciphered, &from), "hi");
    // The source is the tunnel id with the slot's port, so a module can answer to the address it
    // received from.
    EXPECT_EQ(SockaddrInGetAddr(&from), id);
    EXPECT_EQ(SockaddrInGetPort(&from), kCipheredPort);
    EXPECT_EQ(ReceiveVirtual(clear, &from), "clear");
    EXPECT_EQ(SockaddrInGetPort(&from), kClearPort);

    ProtoTunnelStatT got{};
    ASSERT_EQ(ProtoTunnelStatus(tunnels, NetSelector("rcvs"), 0, &got, sizeof got), 0);
    // Position, three headers, control piece, "hi" and "clear" make 21 bytes, 13 of them payload.
    // The two packets that matched no tunnel are not counted.
    EXPECT_EQ(got.bytes, 2u + 6u + 6u + 2u + 5u);
    EXPECT_EQ(got.payloadBytes, 13u);
    EXPECT_EQ(got.packets, 1);
    EXPECT_EQ(got.subPackets, 3);

    // The peer said it has not matched yet: our packets keep identifying, with our matched flag.
    SendVirtual(ciphered, id, kCipheredPort, "ok");
    ProtoTunnelUpdate(tunnels);
    // The last byte of the control piece is now 01: this side has matched the peer, but the peer
    // has not yet confirmed its own match.
    EXPECT_EQ(peer.Command("trecv 2000 1"), "tun 0 7:001111111101 0:6f6b");
    // Once it says it has, they stop.
    PeerSends("7:002222222201 0:6869");
    EXPECT_EQ(ReceiveVirtual(ciphered), "hi");
    SendVirtual(ciphered, id, kCipheredPort, "ok");
    ProtoTunnelUpdate(tunnels);
    // Headers 4, control 6 and "ok": 12 bytes, 3 units.
    EXPECT_EQ(peer.Command("trecv 2000 1"), "tun 3 0:6f6b");
}

// A packet without a control piece counts as the peer's confirmation, because a peer that had not
// matched would still identify itself. This side's first packet can therefore go out with no
// control piece at all.
TEST_F(ProtoTunnelTest, AMatchedTunnelStopsIdentifyingOnAPacketWithoutControlPiece)
{
    const ProtoTunnelInfo info = Info();
    const uint32_t id = uint32_t(ProtoTunnelAlloc(tunnels, &info, "session-key-one"));
    MatchFromPeer(0);
    PeerSends("0:6869");
    EXPECT_EQ(ReceiveVirtual(ciphered), "hi");
    SendVirtual(ciphered, id, kCipheredPort, "ok");
    ProtoTunnelUpdate(tunnels);
    EXPECT_EQ(peer.Command("trecv 2000 1"), "tun 0 0:6f6b");
}

TEST_F(ProtoTunnelTest, LateLostAndBrokenPacketsLeaveTheReceiveStreamInStep)
{
    const ProtoTunnelInfo info = Info();
    ProtoTunnelAlloc(tunnels, &info, "session-key-one");
    MatchFromPeer(1);
    const std::string lprt = std::to_string(ProtoTunnelStatus(tunnels, NetSelector("lprt"), 0, nullptr, 0));
    // Built in order a, b, c, d; b arrives before a (a is then behind), c is lost, d still reads.
    const std::string a = peer.Command("tbuild 1 0 0:61");
    const std::string b = peer.Command("tbuild 1 0 0:6262");
    peer.Command("tbuild 1 0 0:636363");
    const std::string d = peer.Command("tbuild 1 0 0:64646464");
    // b moves the receiver past a's position, so a is then dropped instead of being read with the
    // wrong key stream. For d the receiver skips the part of the stream that c used, going by the
    // position in the packet.
    peer.Command("sendheld " + lprt + " " + b + " " + a);
    EXPECT_EQ(ReceiveVirtual(ciphered), "bb");
    // A broken packet from the matched address: headers that add up to nothing.
    peer.Command("send " + lprt + " 00ff0102030405060708");
    peer.Command("sendheld " + lprt + " " + d);
    EXPECT_EQ(ReceiveVirtual(ciphered), "dddd");
    // Shows that neither a nor the broken packet arrives late; this takes the full two seconds.
    EXPECT_EQ(ReceiveVirtual(ciphered).size(), 0u);
    // The broken packet came from a matched address, so it is dropped and not handed to the raw
    // callback.
    EXPECT_TRUE(raw.empty());
    ProtoTunnelStatT got{};
    ProtoTunnelStatus(tunnels, NetSelector("rcvs"), 0, &got, sizeof got);
    // The matching packet, b and d; dropped packets do not count.
    EXPECT_EQ(got.packets, 3);
}

// In plain mode the first two bytes hold the length of headers and payload instead of a cipher
// position, and no piece is enciphered, not even for the ciphered slot.
TEST_F(ProtoTunnelTest, PlainModeSendsTheLengthLittleEndianAndReadsHeadersOnly)
{
    ProtoTunnelControl(tunnels, NetSelector("mode"), 1, 0, nullptr);
    const ProtoTunnelInfo info = Info();
    const uint32_t id = uint32_t(ProtoTunnelAlloc(tunnels, &info, "session-key-one"));
    SendVirtual(ciphered, id, kCipheredPort, std::string(300, 'p'));
    ProtoTunnelUpdate(tunnels);
    const std::vector<std::string> words = TransportPeer::Words(peer.Command("recv 2000"));
    ASSERT_EQ(words.size(), 3u);
    // Headers 4, control 6 and 300 bytes: 310 = 0x0136, low byte first, then the headers in clear.
    EXPECT_EQ(words[2].substr(0, 12), "3601006712c0");
    PeerSends("7:002222222201 1:706c61696e", true);
    EXPECT_EQ(ReceiveVirtual(clear), "plain");
}

// Allocating again for the same remote client gives the same id and adds a key; each free takes
// one key away, and the tunnel goes with the last.
TEST_F(ProtoTunnelTest, SharedTunnelsCountTheirKeysAndAFreedSendKeyIsReplacedInStep)
{
    const ProtoTunnelInfo info = Info();
    const int32_t id = ProtoTunnelAlloc(tunnels, &info, "session-key-one");
    ProtoTunnelInfo other = Info(0x33333333);
    // A port unlike the peer's, so the lookups further down show which tunnel answered.
    other.remotePort = 9;
    const int32_t second = ProtoTunnelAlloc(tunnels, &other, "other");
    // Seven more keys next to the first fill all eight slots.
    for (int32_t k = 2; k <= 8; ++k)
        EXPECT_EQ(ProtoTunnelAlloc(tunnels, &info, ("key-" + std::to_string(k)).c_str()), id);
    EXPECT_EQ(ProtoTunnelAlloc(tunnels, &info, "key-9"), -1);
    // Eight keys: freeing one leaves seven, so the ninth did not count.
    EXPECT_EQ(ProtoTunnelFree(tunnels, uint32_t(id), "key-8"), 7);
    // An unknown key and an unknown tunnel both give -1 and leave the count alone.
    EXPECT_EQ(ProtoTunnelFree(tunnels, uint32_t(id), "not-a-key"), -1);
    EXPECT_EQ(ProtoTunnelFree(tunnels, 0x0100FFFF, "key-2"), -1);

    SendVirtual(ciphered, uint32_t(id), kCipheredPort, "one");
    ProtoTunnelUpdate(tunnels);
    EXPECT_EQ(peer.Command("trecv 2000 1"), "tun 0 7:001111111100 0:6f6e65");
    // Headers 4, control 6, 3 bytes: 13 bytes, 4 units. The send key goes; key-2 takes over there.
    EXPECT_EQ(ProtoTunnelFree(tunnels, uint32_t(id), "session-key-one"), 6);
    SendVirtual(ciphered, uint32_t(id), kCipheredPort, "two");
    ProtoTunnelUpdate(tunnels);
    // The new key does not start over: its stream is entered at position 4, 16 bytes in, because
    // the tunnel's position goes on across the change. The peer must be set to the same place to
    // read it.
    peer.Command("tkey key-2 4");
    EXPECT_EQ(peer.Command("trecv 2000 1"), "tun 4 7:001111111100 0:74776f");

    // The others go one by one; the last free removes the tunnel and the one after it moves down.
    for (int32_t k = 3; k <= 6; ++k)
        EXPECT_EQ(ProtoTunnelFree(tunnels, uint32_t(id), ("key-" + std::to_string(k)).c_str()), 8 - k);
    // Keys 2 and 7 are left. Freeing key-7 leaves one, and freeing key-2, the key now used for
    // sending, ends the tunnel.
    EXPECT_EQ(ProtoTunnelFree(tunnels, uint32_t(id), "key-7"), 1);
    EXPECT_EQ(ProtoTunnelFree(tunnels, uint32_t(id), "key-2"), 0);
    EXPECT_EQ(ProtoTunnelFree(tunnels, uint32_t(id), "key-2"), -1);
    sockaddr real{};
    // The second tunnel is still found by its id after the first one is gone, so ids do not depend
    // on the place in the table.
    EXPECT_EQ(uint32_t(ProtoTunnelStatus(tunnels, NetSelector("vtop"), second, &real, sizeof real)), kLoopback);
    EXPECT_EQ(SockaddrInGetPort(&real), 9);
    EXPECT_EQ(ProtoTunnelControl(tunnels, NetSelector("rprt"), second, 11, nullptr), 0);
    ProtoTunnelStatus(tunnels, NetSelector("vtop"), second, &real, sizeof real);
    EXPECT_EQ(SockaddrInGetPort(&real), 11);
    EXPECT_EQ(ProtoTunnelControl(tunnels, NetSelector("rprt"), id, 11, nullptr), -1);
}

// The tunnel holds two keys and the peer moves from one to the other without notice. The first
// packet shows the receiver finds the new key, the second that it stays with it.
TEST_F(ProtoTunnelTest, ThePeerChangingItsKeyIsFollowed)
{
    const ProtoTunnelInfo info = Info();
    const int32_t id = ProtoTunnelAlloc(tunnels, &info, "session-key-one");
    ProtoTunnelAlloc(tunnels, &info, "session-key-two");
    MatchFromPeer(1);
    // Headers 4, control 6, "hi": 12 bytes, 3 units; the peer goes on under the second key.
    peer.Command("tkey session-key-two 3");
    PeerSends("0:6b32");
    EXPECT_EQ(ReceiveVirtual(ciphered), "k2");
    PeerSends("0:6b33");
    EXPECT_EQ(ReceiveVirtual(ciphered), "k3");
    // The tunnel-client override names this side in the control piece.
    EXPECT_EQ(ProtoTunnelControl(tunnels, NetSelector("tcid"), id, 0x44444444, nullptr), 0);
    EXPECT_EQ(ProtoTunnelControl(tunnels, NetSelector("tcid"), id + 1, 1, nullptr), -1);
}

TEST_F(ProtoTunnelTest, TheClientOverrideNamesThisSideAndPortListsUpdate)
{
    const ProtoTunnelInfo info = Info();
    const int32_t id = ProtoTunnelAlloc(tunnels, &info, "session-key-one");
    ProtoTunnelControl(tunnels, NetSelector("tcid"), id, 0x44444444, nullptr);
    // Only slot 1 is filled in. Slot 0 is zero here and must keep its port and its ciphered flag,
    // which the last check proves.
    ProtoTunnelInfo ports{};
    ports.localPorts[1] = kClearPort;
    ports.portFlags[1] = kProtoTunnelPortCiphered;
    EXPECT_EQ(ProtoTunnelUpdatePortList(tunnels, uint32_t(id), &ports), 0);
    EXPECT_EQ(ProtoTunnelUpdatePortList(tunnels, uint32_t(id) + 1, &ports), -1);
    SendVirtual(clear, uint32_t(id), kClearPort, "now-ciphered");
    SendVirtual(ciphered, uint32_t(id), kCipheredPort, "still");
    ProtoTunnelUpdate(tunnels);
    // The seal names the override as the sender too.
    EXPECT_EQ(peer.Command("trecv 2000 3"), "forged");
    // From now on the peer expects the override as the sender's id, so the same two datagrams pass
    // the seal.
    peer.Command("tauth 22222222 44444444");
    SendVirtual(clear, uint32_t(id), kClearPort, "now-ciphered");
    SendVirtual(ciphered, uint32_t(id), kCipheredPort, "still");
    ProtoTunnelUpdate(tunnels);
    // The position tells which slots were enciphered in the first packet: headers 6, control 6,
    // "now-ciphered" 12 and "still" 5 make 29 bytes, 8 units. Without slot 0 it would be 24 bytes
    // and 6 units. Both slots are ciphered, so their pieces stay in the order sent.
    EXPECT_EQ(peer.Command("trecv 2000 3"), "tun 8 7:004444444400 1:6e6f772d6369706865726564 0:7374696c6c");
}

TEST_F(ProtoTunnelTest, TheFlushIntervalHoldsBackUpdates)
{
    // The tick moves only when told to, so the time spent waiting for the peer does not count
    // towards the interval.
    ManualNetTick tick(5000);
    ProtoTunnelControl(tunnels, NetSelector("rate"), 40, 0, nullptr);
    const ProtoTunnelInfo info = Info();
    const int32_t id = ProtoTunnelAlloc(tunnels, &info, "session-key-one");
    ProtoTunnelUpdate(tunnels); // flushes nothing, starts the interval
    SendVirtual(ciphered, uint32_t(id), kCipheredPort, "r");
    tick.Advance(39);
    ProtoTunnelUpdate(tunnels);
    // 39 of 40 ms have passed: the update must send nothing and keep the datagram. One more tick
    // reaches the interval exactly, which is enough.
    EXPECT_EQ(peer.Command("trecv 50 1"), "none");
    tick.Advance(1);
    ProtoTunnelUpdate(tunnels);
    EXPECT_EQ(peer.Command("trecv 2000 1"), "tun 0 7:001111111100 0:72");
}

// Wall clock time in microseconds since the epoch, the scale on which a new tunnel's packet
// counter starts.
uint64_t Micros()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
}

TEST_F(ProtoTunnelTest, ForgedReplayedReflectedAndStrayPacketsAreDroppedAndTheStreamGoesOn)
{
    const ProtoTunnelInfo info = Info();
    const uint32_t id = uint32_t(ProtoTunnelAlloc(tunnels, &info, "session-key-one"));
    MatchFromPeer(1);
    const std::string lprt = std::to_string(ProtoTunnelStatus(tunnels, NetSelector("lprt"), 0, nullptr, 0));
    // Five copies of the next packet, three bytes changed in each: position and header, payload,
    // counter, tag. Position 2, header 2, "next" 4, then the counter and the tag.
    const std::string next = peer.Command("tbuild 1 0 0:6e657874");
    const std::string nextBytes = peer.Command("held " + next);
    // Two hex digits per byte: 8 bytes of packet and 24 of trailer, so the counter is at bytes 8
    // to 15 and the tag at 16 to 31.
    ASSERT_EQ(nextBytes.size(), 2u * (8 + kProtoTunnelAuthBytes));
    // The offsets touch position and header, payload, both ends of the counter, and the end of the
    // tag. No forged copy may move the cipher or use up the counter, or the real packet sent after
    // them would be refused.
    for (const size_t at : {size_t(0), size_t(5), size_t(8), size_t(13), size_t(29)})
        peer.Command("send " + lprt + " " + TransportPeer::TurnedOver(nextBytes, at));
    // Cut short: without its trailer, and the packet alone.
    peer.Command("send " + lprt + " " + nextBytes.substr(0, nextBytes.size() - 2));
    peer.Command("send " + lprt + " " + nextBytes.substr(0, 16));
    peer.Command("sendheld " + lprt + " " + next);
    EXPECT_EQ(ReceiveVirtual(ciphered), "next");

    // Sent again at once and after a later packet.
    const std::string later = peer.Command("tbuild 1 0 0:6c61746572");
    // Only "later" may arrive: the first copy repeats the newest counter and the last one repeats
    // a counter behind it.
    peer.Command("sendheld " + lprt + " " + next + " " + later + " " + next);
    EXPECT_EQ(ReceiveVirtual(ciphered), "later");

    // The peer's next packet from another address: not taken, and the peer's own copy still is.
    const std::string stray = peer.Command("tbuild 1 0 0:7374726179");
    const std::vector<uint8_t> strayBytes = TransportPeer::Bytes(peer.Command("held " + stray));
    sockaddr elsewhere{};
    SockaddrInit(&elsewhere, AF_INET);
    SockaddrInSetAddr(&elsewhere, kLoopback);
    // Flipping the lowest bit always gives a port other than the peer's, while the address stays
    // the same.
    SockaddrInSetPort(&elsewhere, uint16_t(peer.Port() ^ 1));
    // Called directly because the source address must be made up. The packet is genuine, but its
    // address belongs to no tunnel, so it goes to the raw callback whole, trailer included. It
    // must leave the counter unused, since the peer's own copy is taken just after.
    EXPECT_EQ(ProtoTunnelReceive(tunnels, strayBytes.data(), int32_t(strayBytes.size()), &elsewhere), -2);
    ASSERT_EQ(raw.size(), 1u);
    EXPECT_EQ(raw[0].data.size(), strayBytes.size());
    peer.Command("sendheld " + lprt + " " + stray);
    EXPECT_EQ(ReceiveVirtual(ciphered), "stray");

    // What this side sent, sent back to it: sealed as this side's, so not the peer's.
    SendVirtual(ciphered, id, kCipheredPort, "mine");
    ProtoTunnelUpdate(tunnels);
    // Read without deciphering: the third word is the packet in hex, ready to be sent back
    // unchanged. Both directions share the key text, so only the sender's id in the seal tells
    // them apart.
    const std::vector<std::string> sent = TransportPeer::Words(peer.Command("recv 2000"));
    ASSERT_EQ(sent.size(), 3u);
    peer.Command("send " + lprt + " " + sent[2]);

    // A packet after all the refused ones shows that cipher and counter are still in step.
    PeerSends("0:656e64");
    EXPECT_EQ(ReceiveVirtual(ciphered), "end");
    EXPECT_EQ(ReceiveVirtual(ciphered).size(), 0u);
    EXPECT_EQ(raw.size(), 1u) << "forgeries from the peer's address are not handed on";
    ProtoTunnelStatT got{};
    ProtoTunnelStatus(tunnels, NetSelector("rcvs"), 0, &got, sizeof got);
    EXPECT_EQ(got.packets, 5) << "the first, next, later, stray and end";
}

TEST_F(ProtoTunnelTest, EachCounterIsTakenOnceWithinTheLastSixtyFour)
{
    const ProtoTunnelInfo info = Info();
    ProtoTunnelAlloc(tunnels, &info, "session-key-one");
    // Sets the counter of the peer's next packet, so the matching packet carries 1000 and the
    // window starts from there.
    peer.Command("tauth 22222222 11111111 1000");
    MatchFromPeer(1);
    sockaddr fromPeer{};
    SockaddrInit(&fromPeer, AF_INET);
    SockaddrInSetAddr(&fromPeer, kLoopback);
    SockaddrInSetPort(&fromPeer, peer.Port());
    struct Row
    {
        uint64_t counter;
        bool taken;
    };
    // Every packet enciphered afresh: only its counter tells a replay.
    const Row rows[] = {
        {1000, false}, {936, false},  {937, true},   {999, true},  {999, false},  {1001, true},
        {2000, true},  {1936, false}, {1937, true},  {1937, false}, {1000, false}, {2001, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.counter);
        // Set before every build, so the packet carries exactly this counter while its cipher
        // position and text are new.
        peer.Command("tauth 22222222 11111111 " + std::to_string(row.counter));
        const std::string text = "c" + std::to_string(row.counter);
        const std::string index = peer.Command("tbuild 1 0 0:" + TransportPeer::Hex(text.data(), text.size()));
        const std::vector<uint8_t> bytes = TransportPeer::Bytes(peer.Command("held " + index));
        // One piece when taken; 0 marks a replay, unlike the -1 of a broken seal.
        EXPECT_EQ(ProtoTunnelReceive(tunnels, bytes.data(), int32_t(bytes.size()), &fromPeer), row.taken ? 1 : 0);
        if (row.taken)
        {
            EXPECT_EQ(ReceiveVirtual(ciphered), text);
        }
    }
    EXPECT_TRUE(raw.empty());
}

// Without a cipher there is no stream position to fall behind, so the counter alone must stop the
// second copy.
TEST_F(ProtoTunnelTest, InPlainModeASealedPacketIsStillTakenOnce)
{
    ProtoTunnelControl(tunnels, NetSelector("mode"), 1, 0, nullptr);
    const ProtoTunnelInfo info = Info();
    ProtoTunnelAlloc(tunnels, &info, "session-key-one");
    const std::string lprt = std::to_string(ProtoTunnelStatus(tunnels, NetSelector("lprt"), 0, nullptr, 0));
    const std::string first = peer.Command("tbuild 1 1 7:002222222201 1:6f6e6365");
    peer.Command("sendheld " + lprt + " " + first);
    EXPECT_EQ(ReceiveVirtual(clear), "once");
    const std::vector<uint8_t> again = TransportPeer::Bytes(peer.Command("held " + first));
    sockaddr fromPeer{};
    SockaddrInit(&fromPeer, AF_INET);
    SockaddrInSetAddr(&fromPeer, kLoopback);
    SockaddrInSetPort(&fromPeer, peer.Port());
    EXPECT_EQ(ProtoTunnelReceive(tunnels, again.data(), int32_t(again.size()), &fromPeer), 0);
    PeerSends("1:656e64", true);
    EXPECT_EQ(ReceiveVirtual(clear), "end");
}

// A peer may still remember the counters of the earlier tunnel under the same key, and a new
// tunnel that counted from a lower value would look like a replay. Starting from the clock puts it
// above, as long as fewer packets were sent than microseconds passed.
TEST_F(ProtoTunnelTest, ATunnelMadeAgainCountsOnAboveItsPredecessor)
{
    const ProtoTunnelInfo info = Info();
    const uint64_t before = Micros();
    uint32_t id = uint32_t(ProtoTunnelAlloc(tunnels, &info, "session-key-one"));
    // Flushes, lets the peer read the packet, and only then asks for the counter it carried. The
    // comparison covers "tun " and the digits of the position; the pieces do not matter here.
    const auto lastCounter = [this](uint16_t position) {
        ProtoTunnelUpdate(tunnels);
        EXPECT_EQ(peer.Command("trecv 2000 1").substr(0, 4 + std::to_string(position).size()),
                  "tun " + std::to_string(position));
        return std::stoull(peer.Command("tlast"));
    };
    SendVirtual(ciphered, id, kCipheredPort, "a");
    const uint64_t first = lastCounter(0);
    // Headers 4, control 6, "a": 11 bytes, 3 units.
    SendVirtual(ciphered, id, kCipheredPort, "b");
    // Within one tunnel the counter goes up by one per packet.
    EXPECT_EQ(lastCounter(3), first + 1);
    EXPECT_GE(first, before);
    EXPECT_LE(first, Micros());
    ASSERT_EQ(ProtoTunnelFree(tunnels, id, "session-key-one"), 0);
    id = uint32_t(ProtoTunnelAlloc(tunnels, &info, "session-key-one"));
    // The new tunnel starts its cipher at position 0, so the peer has to go back there too.
    peer.Command("tkey session-key-one");
    SendVirtual(ciphered, id, kCipheredPort, "c");
    EXPECT_GT(lastCounter(0), first + 1);
}

// The seal of a three-byte packet under the key "k", as openssl dgst -mac HMAC computes it.
TEST(ProtoTunnelSeal, CounterThenTheTagOfSenderCounterAndPacket)
{
    uint8_t packet[3 + kProtoTunnelAuthBytes] = {0x00, 0x05, 0x10};
    ASSERT_EQ(ProtoTunnelSeal("k", 0x01020304, 0x1122334455667788ull, packet, 3), 3 + kProtoTunnelAuthBytes);
    // Compares all 27 bytes: the packet itself is unchanged, then come the counter, most
    // significant byte first, and the 16-byte tag.
    EXPECT_EQ(TransportPeer::Hex(packet, sizeof packet), "000510" "1122334455667788" "b1f6b0c5cd42601c26eb31bbd17131cc");
}

TEST_F(ProtoTunnelTest, BindMovesTheTunnelToANewSocketAndLetsTheOldPortGo)
{
    const ProtoTunnelInfo info = Info();
    ProtoTunnelAlloc(tunnels, &info, "session-key-one");
    const int32_t old = ProtoTunnelStatus(tunnels, NetSelector("lprt"), 0, nullptr, 0);
    // Value 0 asks for any free port. The tunnel itself stays, as the match at the end shows.
    ASSERT_EQ(ProtoTunnelControl(tunnels, NetSelector("bind"), 0, 0, nullptr), 0);
    const int32_t now = ProtoTunnelStatus(tunnels, NetSelector("lprt"), 0, nullptr, 0);
    EXPECT_GT(now, 0);
    const int probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(probe, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(uint16_t(old));
    // A plain system socket can bind the old port only when the module no longer holds it.
    EXPECT_EQ(bind(probe, reinterpret_cast<const sockaddr*>(&at), sizeof at), 0) << "the old socket is closed";
    close(probe);
    // Asks for the port again through PeerSends, so this packet goes to the new socket.
    MatchFromPeer(1);
}

TEST(ProtoTunnelDecode, HeadersMustAddUpExactly)
{
    const uint8_t flags[kProtoTunnelPorts] = {};
    struct Case
    {
        std::vector<uint8_t> packet;
        int32_t pieces;
    };
    // 0x0031 is a length of 3 for slot 1, and 2 + 2 + 3 = 7 fits the first packet exactly; one
    // byte less or more is refused. Headers are read until they and their payloads add up to the
    // packet, so 0x0010 and 0x0012 give two one-byte pieces for slots 0 and 2. A packet with no
    // header, or half of one, fails as well.
    const Case cases[] = {
        {{0, 0, 0x00, 0x31, 'a', 'b', 'c'}, 1},
        {{0, 0, 0x00, 0x31, 'a', 'b'}, -1},
        {{0, 0, 0x00, 0x31, 'a', 'b', 'c', 'd'}, -1},
        {{0, 0, 0x00, 0x10, 0x00, 0x12, 'a', 'b'}, 2},
        {{0, 0, 0x00, 0x01, 'a'}, -1}, // a piece of length 0
        {{0, 0, 0x00, 0x19, 'a'}, -1}, // port bit 3
        {{0, 0}, -1},
        {{0, 0, 0x00}, -1},
    };
    for (const Case& c : cases)
    {
        // The decoder works in place, so it gets a copy and a failure message can still show the
        // original bytes.
        std::vector<uint8_t> copy = c.packet;
        ProtoTunnelPieceT pieces[kProtoTunnelPiecesMax];
        int32_t cipheredBytes = 0;
        EXPECT_EQ(ProtoTunnelDecode(copy.data(), int32_t(copy.size()), nullptr, flags, pieces, &cipheredBytes),
                  c.pieces)
            << TransportPeer::Hex(c.packet.data(), c.packet.size());
    }
    // Ten one-byte pieces are more than a packet carries.
    std::vector<uint8_t> many{0, 0};
    // Ten headers of length 1 and ten payload bytes make 2 + 20 + 10 = 32, which adds up. Only the
    // limit of nine pieces refuses this packet, and it also keeps the decoder inside the caller's
    // array.
    for (int32_t k = 0; k < 10; ++k)
        many.push_back(0x00), many.push_back(0x10);
    many.insert(many.end(), 10, 'x');
    ProtoTunnelPieceT pieces[kProtoTunnelPiecesMax];
    int32_t cipheredBytes = 0;
    EXPECT_EQ(ProtoTunnelDecode(many.data(), int32_t(many.size()), nullptr, flags, pieces, &cipheredBytes), -1);
}
} // namespace
