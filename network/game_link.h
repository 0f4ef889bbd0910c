#pragma once
// A game link: the packet pipe to one peer of an online game. Packets carry a length, a kind
// (6 reliable, 7 unreliable; bit 0x40 may be set on arrival) and up to 1216 bytes.
#include <cstddef>
#include <cstdint>

struct GameLinkPacket
{
    static constexpr uint32_t kDataBytes = 1216;
    static constexpr uint8_t kReliable = 6;
    static constexpr uint8_t kUnreliable = 7;
    static constexpr uint8_t kArrivalBit = 0x40;

    uint16_t length = 0;
    uint8_t kind = 0;
    uint8_t reserved[5] = {};
    uint8_t data[kDataBytes];

    bool IsReliable() const { return (kind & ~kArrivalBit) == kReliable; }
};
static_assert(sizeof(GameLinkPacket) == 1224);

class GameLink
{
public:
    virtual ~GameLink() = default;
    // Copies the next received packet; above 0 when one was copied, 0 when none waits.
    virtual int32_t Receive(GameLinkPacket& packet) = 0;
    // Queues one packet for the peer; above 0 when queued.
    virtual int32_t Send(const GameLinkPacket& packet) = 0;
};

// A packet as it travels in one datagram: length (2 bytes, low first), kind, then the data.
namespace GameLinkDatagram
{
constexpr uint32_t kHeaderBytes = 3;
constexpr uint32_t kMaxBytes = kHeaderBytes + GameLinkPacket::kDataBytes;
// The datagram's bytes for the packet; 0 for a packet longer than a packet may be.
uint32_t Write(const GameLinkPacket& packet, uint8_t* out, uint32_t capacity);
// False, leaving the packet empty, when the datagram is shorter than its header, longer than a
// packet, or its length does not match what arrived.
bool Read(const uint8_t* bytes, size_t size, GameLinkPacket& packet);
} // namespace GameLinkDatagram
