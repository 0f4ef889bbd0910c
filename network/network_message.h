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
    static constexpr uint32_t kLocalPeer = 0xFFFFFFFFu;
    static constexpr uint8_t kReceived = 0x01;

    NetworkMessage() = default;
    NetworkMessage(const NetworkMessage&) = default;
    NetworkMessage& operator=(const NetworkMessage&) = default;

    virtual uint32_t GetEntityTypeId() const = 0;
    virtual uint32_t GetMessageId() const = 0;
    virtual const char* GetName() const = 0;
    // One routine for both directions; the stream's mode says which. Payloads are written field
    // by field, never as raw memory.
    virtual void Serialise(BitStream& stream) = 0;
    // Asked after a received message has been read; false discards the packet.
    virtual bool IsValid() const { return true; }
    // False: only the newest queued copy of this entity type and message id matters.
    virtual bool KeepsEveryCopy() const { return true; }

    uint32_t peerSlot = kLocalPeer; // the sender's player slot on a received message
    uint8_t flags = 0;              // kReceived
    uint8_t recipientMask = 0;      // bit n: player slot n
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

// Registration record, tag 0: one entity type and the capacities of its incoming list.
struct EntityTypeRegistration
{
    static constexpr uint32_t kTag = 0;
    const char* name;
    uint8_t entityTypeId;
    uint8_t messageTypeCount;
    uint16_t maxIncomingMessages;
    uint32_t incomingBytes;
};

// Registration record, tag 1: one message type of an entity type.
struct MessageTypeRegistration
{
    static constexpr uint32_t kTag = 1;
    const char* name;
    NetworkMessageFactory factory;
    uint8_t entityTypeId;
    uint8_t messageId;
};
