#pragma once
// The game link over a UDP socket: each packet is one datagram to the peer's address, and only
// datagrams from that address are taken. Delivery is what the network gives (no resending).
#include <cstdint>

#include "network/game_link.h"

class UdpGameLink final : public GameLink
{
public:
    // The port peers use for game traffic unless a game says otherwise.
    static constexpr uint16_t kGamePort = 3659;

    UdpGameLink() = default;
    UdpGameLink(const UdpGameLink&) = delete;
    UdpGameLink& operator=(const UdpGameLink&) = delete;
    ~UdpGameLink() override;

    // A non-blocking socket bound to the IPv4 address (dotted text) and port; port 0 takes any
    // free port. False when the address is not an IPv4 address or the socket cannot be bound.
    bool Open(const char* address, uint16_t port);
    // The peer: datagrams go there, and only its datagrams are received. False for a bad
    // address or a link that is not open.
    bool Connect(const char* address, uint16_t port);
    void Close();

    bool IsOpen() const { return m_socket >= 0; }
    // The bound port (the one chosen when 0 was asked); 0 when not open.
    uint16_t GetLocalPort() const;

    int32_t Receive(GameLinkPacket& packet) override;
    int32_t Send(const GameLinkPacket& packet) override;

    // Datagrams that arrived malformed and were thrown away.
    uint32_t rejectedDatagrams = 0;

private:
    int32_t m_socket = -1;
    bool m_connected = false;
};
