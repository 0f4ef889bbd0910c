#pragma once
// The channels of game network messages, one per registered entity type: the factory of each
// message id and the list that this frame's received messages are rebuilt into. Packets are a
// list of messages: the entity type id and message id as ranged integers, then the message's
// own bits, a 1 bit before every message after the first and a 0 bit at the end.
#include <cstdint>
#include <vector>

#include "app/modules/module_command_buffer.h"
#include "network/network_message.h"

class BitStream;

class NetworkMessageChannels
{
public:
    static constexpr uint32_t kMaxEntityTypes = 16;

    // Entity type ids run 0..entityTypeCount on the wire.
    explicit NetworkMessageChannels(uint32_t entityTypeCount = 6);

    // The module's start: entity type ids run 0..entityTypeCount (at most 15). Channels made
    // already stay.
    void Init(uint32_t entityTypeCount);
    // Every channel and its received messages go.
    void Release();
    // Tag 0 makes a channel (once per id); tag 1 names a message type's factory.
    void ApplyCommands(const ModuleCommandBuffer& commands);
    // This frame's received messages of one entity type; null for a type never registered.
    const RecordList* GetIncomingMessages(uint32_t entityTypeId) const;
    RecordList* GetIncomingMessages(uint32_t entityTypeId);
    void ClearIncoming();

    // Message types of a registered entity type; 0 for one never registered.
    uint32_t GetMessageTypeCount(uint32_t entityTypeId) const;
    // Appends one message to a packet; false, with the stream's error set, when it does not fit.
    bool WriteMessage(BitStream& stream, NetworkMessage& message, bool first) const;
    // The same for a message whose own bits were written earlier (bitCount bits of bits).
    bool WriteSerialised(BitStream& stream, uint32_t entityTypeId, uint32_t messageId, const uint64_t* bits,
                         int32_t bitCount, bool first) const;
    static bool EndPacket(BitStream& stream);

    enum PacketOutcome
    {
        kPacketRead = 0,    // every message of the packet is in the lists
        kPacketRetry = 1,   // an incoming list was full: nothing kept, offer the packet again
        kPacketDropped = 2, // unreadable, unknown or invalid: nothing kept, drop the packet
    };
    // Reads a whole packet from one sender. A message id without a factory, an unknown entity
    // type, a failed read or a message that is not valid drops the packet; a full incoming list
    // asks for it again next frame. Either way no message of the packet stays. On an unreliable
    // packet a newer update replaces the sender's earlier one of the same type still listed.
    PacketOutcome ReadPacket(BitStream& stream, uint32_t senderSlot, bool reliable = false);

private:
    struct Channel
    {
        bool active = false;
        uint8_t messageTypeCount = 0;
        const char* name = nullptr;
        std::vector<NetworkMessageFactory> factories;
        std::vector<RecordEntry> entries;
        std::vector<uint8_t> data;
        RecordList incoming;
    };

    // The 1 bit before every message after the first, then the entity type and message ids.
    bool WriteHeader(BitStream& stream, uint32_t entityTypeId, uint32_t messageId, bool first) const;
    NetworkMessage* CreateMessage(Channel& channel, uint32_t messageId, uint32_t senderSlot, bool reuse);

    uint32_t m_entityTypeCount;
    Channel m_channels[kMaxEntityTypes];
};
