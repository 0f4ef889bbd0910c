#pragma once
// The sending side of the game network messages: each message of the outgoing pool is queued for
// every connected peer its recipient mask names, and each peer's queue is written as packets of
// at most 1000 bytes in the framing NetworkMessageChannels reads.
#include <cstdint>

class NetworkMessage;
class NetworkMessageChannels;
class RecordList;

class NetworkMessageSender
{
public:
    static constexpr uint32_t kPeers = 8;
    static constexpr uint32_t kPacketBytes = 1000;
    static constexpr uint32_t kQueueCapacity = 100;

    // A finished packet for one peer; the bytes live until the call returns.
    using PacketSink = void (*)(void* context, uint32_t peer, const uint8_t* bytes, uint32_t size);

    // Every message of the outgoing list for the connected peers of its recipient mask. A
    // message that keeps every copy is appended; otherwise it replaces a queued message of the
    // same entity type and id. The messages must stay in the list until the queues are flushed.
    void Queue(const RecordList& outgoing, uint8_t connectedPeers);
    // The peer's queue as packets handed to sink, then the queue is empty. A message too large
    // for a packet of its own, or whose entity type has no channel, is dropped and counted.
    // Returns the number of packets.
    uint32_t Flush(uint32_t peer, const NetworkMessageChannels& channels, PacketSink sink, void* context);
    void Clear();

    uint32_t QueuedCount(uint32_t peer) const { return peer < kPeers ? m_counts[peer] : 0; }
    uint32_t droppedMessages = 0;

private:
    NetworkMessage* m_queues[kPeers][kQueueCapacity] = {};
    uint32_t m_counts[kPeers] = {};
};
