#pragma once
// Game network messages: typed objects, grouped by entity type, that serialise themselves into a
// bit stream. They are built in place in record lists (the outgoing pool, a channel's incoming
// list) and never destroyed one by one: the lists are emptied whole.
#include <cstdint>
#include <new>

#include "app/modules/module_command_buffer.h"

class BitStream;

class NetworkMessage
{
public:
    // The peer index of a message nobody addressed: -1, kept in an unsigned word so that the
    // receivers' range checks (index < 8) turn it away.
    static constexpr uint32_t kLocalPeer = 0xFFFFFFFFu;
    static constexpr uint8_t kTargetSet = 0x01; // the peer index came through SetTarget

    NetworkMessage() = default;
    NetworkMessage(const NetworkMessage&) = default;
    NetworkMessage& operator=(const NetworkMessage&) = default;

    // The channel of the message's class and its type within that channel.
    virtual uint32_t GetChannel() const = 0;
    virtual uint32_t GetType() const = 0;
    virtual const char* GetName() const = 0;
    // One routine for both directions; the stream's mode says which. Payloads are written field
    // by field, never as raw memory.
    virtual void Serialise(BitStream& stream) = 0;
    // Asked after a received message has been read; false discards the packet.
    virtual bool IsValid() const { return true; }
    // True: sent on each peer's reliable queue. False: on the unreliable one, where a newer copy
    // of the same type replaces an older one still waiting.
    virtual bool IsReliable() const { return true; }

    // The target of an outgoing message, the sender of a received one.
    void SetTarget(int32_t peerIndex)
    {
        flags = uint8_t(flags | kTargetSet);
        peerSlot = uint32_t(peerIndex);
    }
    int32_t GetPeerIndex() const { return int32_t(peerSlot); }

    uint32_t peerSlot = kLocalPeer; // peer index: the sender's game player index when received
    uint8_t flags = 0;              // kTargetSet
    uint8_t recipientMask = 0;      // bit n: game player index n
    uint8_t handled = 0;            // the receiving module has acted on it

protected:
    ~NetworkMessage() = default; // lists are emptied whole, never deleted through the base
};

// Builds one message type in a record list; null when the list is full.
using NetworkMessageFactory = NetworkMessage* (*)(RecordList& list);

// The factory of every message type: the class is allocated untagged and constructed in place.
template <class Message> NetworkMessage* CreateNetworkMessage(RecordList& list)
{
    void* place = list.Allocate(sizeof(Message), ModuleCommandBuffer::kNoTag);
    return place != nullptr ? new (place) Message() : nullptr;
}

// Registration record, tag 0: one channel and the capacities of its incoming list.
struct EntityTypeRegistration
{
    static constexpr uint32_t kTag = 0;
    const char* name;
    uint8_t entityTypeId;
    uint8_t messageTypeCount;
    uint16_t maxIncomingMessages;
    uint32_t incomingBytes;
};

// Registration record, tag 1: one message type of a channel.
struct MessageTypeRegistration
{
    static constexpr uint32_t kTag = 1;
    const char* name;
    NetworkMessageFactory factory;
    uint8_t entityTypeId;
    uint8_t messageId;
};
