/*
 * Carries game packets over a non-blocking IPv4 UDP socket, one packet to a datagram, with a
 * header of payload length and kind in front. Open binds the socket and Connect then fixes the
 * peer; until both have succeeded, Send and Receive return 0. Send packs through Write and Receive
 * checks through Read, so the two must agree on the layout. Close brings the link back to its
 * unopened state and runs first in Open and in the destructor.
 */
#include "network/udp_game_link.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
bool MakeAddress(const char* text, uint16_t port, sockaddr_in& out)
{
    std::memset(&out, 0, sizeof out);
    out.sin_family = AF_INET;
    out.sin_port = htons(port);
    return text != nullptr && inet_pton(AF_INET, text, &out.sin_addr) == 1;
}
} // namespace

uint32_t GameLinkDatagram::Write(const GameLinkPacket& packet, uint8_t* out, uint32_t capacity)
{
    const uint32_t size = kHeaderBytes + packet.length;
    if (packet.length > GameLinkPacket::kDataBytes || out == nullptr || capacity < size)
        return 0;
    // The length goes low byte first whatever the machine's own order: 300 would be written as
    // 0x2C, 0x01, and Read rebuilds 44 + 256.
    out[0] = uint8_t(packet.length & 0xFF);
    out[1] = uint8_t(packet.length >> 8);
    out[2] = packet.kind;
    std::memcpy(out + kHeaderBytes, packet.data, packet.length);
    return size;
}

bool GameLinkDatagram::Read(const uint8_t* bytes, size_t size, GameLinkPacket& packet)
{
    // Cleared before the checks, so a rejected datagram leaves an empty packet instead of the
    // previous length and kind.
    packet.length = 0;
    packet.kind = 0;
    if (bytes == nullptr || size < kHeaderBytes || size > kMaxBytes)
        return false;
    const uint32_t length = uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8);
    // The match is exact: a datagram cut short and one with trailing bytes are both refused. The
    // size check above keeps the subtraction from wrapping.
    if (length != size - kHeaderBytes)
        return false;
    std::memcpy(packet.data, bytes + kHeaderBytes, length);
    packet.length = uint16_t(length);
    packet.kind = bytes[2];
    return true;
}

UdpGameLink::~UdpGameLink()
{
    Close();
}

bool UdpGameLink::Open(const char* address, uint16_t port)
{
    Close();
    sockaddr_in local;
    if (!MakeAddress(address, port, local))
        return false;
    m_socket = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_socket < 0)
        return false;
    if (bind(m_socket, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
    {
        Close();
        return false;
    }
    return true;
}

bool UdpGameLink::Connect(const char* address, uint16_t port)
{
    sockaddr_in peer;
    // A bad argument returns before connect, so a peer set earlier stays in force.
    if (m_socket < 0 || !MakeAddress(address, port, peer) || port == 0)
        return false;
    // A connected datagram socket drops what other addresses send.
    m_connected = connect(m_socket, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0;
    return m_connected;
}

void UdpGameLink::Close()
{
    if (m_socket >= 0)
        close(m_socket);
    m_socket = -1;
    m_connected = false;
}

uint16_t UdpGameLink::GetLocalPort() const
{
    sockaddr_in local;
    socklen_t size = sizeof local;
    if (m_socket < 0 || getsockname(m_socket, reinterpret_cast<sockaddr*>(&local), &size) != 0)
        return 0;
    return ntohs(local.sin_port);
}

int32_t UdpGameLink::Receive(GameLinkPacket& packet)
{
    if (m_socket < 0 || !m_connected)
        return 0;
    // One byte more than the largest packet, so that an oversized datagram shows as one.
    uint8_t bytes[GameLinkDatagram::kMaxBytes + 1];
    for (;;)
    {
        const ssize_t got = recv(m_socket, bytes, sizeof bytes, MSG_DONTWAIT);
        if (got < 0)
        {
            // Nothing waiting, or the peer's port said it is gone: either way no packet now.
            if (errno == EINTR)
                continue;
            return 0;
        }
        if (GameLinkDatagram::Read(bytes, size_t(got), packet))
            return 1;
        // Counted, then the loop reads on, so a malformed datagram ahead of a good one does not
        // cost the caller an empty pass.
        ++rejectedDatagrams;
    }
}

int32_t UdpGameLink::Send(const GameLinkPacket& packet)
{
    uint8_t bytes[GameLinkDatagram::kMaxBytes];
    const uint32_t size = GameLinkDatagram::Write(packet, bytes, sizeof bytes);
    if (m_socket < 0 || !m_connected || size == 0)
        return 0;
    const ssize_t sent = send(m_socket, bytes, size, MSG_DONTWAIT | MSG_NOSIGNAL);
    // 1 means the local network stack took the whole datagram, not that the peer got it.
    return sent == ssize_t(size) ? 1 : 0;
}
