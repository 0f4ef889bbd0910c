#pragma once
#include <cstdint>

class BitStream;

// A game message of one registered entity type: its fields go through Serialise in both
// directions, and the header says where it goes and whether it was dealt with.
class NetworkMessage
{
public:
    NetworkMessage() = default;
    virtual ~NetworkMessage() = default;
    virtual void Serialise(BitStream& stream) = 0;

    // -1: every peer.
    int32_t target = -1;
    uint8_t flags[2] = {0, 0};
    // The message type within its channel.
    uint8_t messageType = 0;
    // Set by the reader that acted on it.
    uint8_t handled = 0;
};

// A received message with the player it came from.
struct NetworkIncomingEntry
{
    NetworkMessage* message = nullptr;
    uint32_t size = 0;
    int32_t senderPlayer = -1;
};

// The received messages of one channel in the current update.
struct NetworkIncomingMessages
{
    static constexpr uint32_t kCapacity = 64;

    uint32_t count = 0;
    NetworkIncomingEntry entries[kCapacity];
};
