/*
 * Fans outgoing messages out into one queue per peer and turns each queue into packets. Queue
 * stores pointers to the listed messages, not copies, and Flush writes them through the channels
 * and empties the queue. Messages that find no room in a queue or cannot be written add to one
 * shared drop count.
 */
#include "network/network_message_sender.h"

#include "app/modules/module_command_buffer.h"
#include "network/bit_stream.h"
#include "network/network_message.h"
#include "network/network_message_channels.h"

void NetworkMessageSender::Queue(const RecordList& outgoing, uint8_t connectedPeers)
{
    for (int32_t i = 0; i < outgoing.count; ++i)
    {
        auto* message = static_cast<NetworkMessage*>(outgoing.entries[i].data);
        if (message == nullptr)
            continue;
        // A peer that is named but not connected gets nothing, and this is not counted as a drop.
        // Mask 0b0110 with connected 0b0011 leaves only peer 1.
        const uint8_t peers = uint8_t(message->recipientMask & connectedPeers);
        for (uint32_t peer = 0; peer < kPeers; ++peer)
        {
            if (((peers >> peer) & 1u) == 0)
                continue;
            NetworkMessage** queue = m_queues[peer];
            uint32_t& count = m_counts[peer];
            bool replaced = false;
            if (!message->KeepsEveryCopy())
                for (uint32_t q = 0; q < count && !replaced; ++q)
                    if (queue[q]->GetEntityTypeId() == message->GetEntityTypeId() &&
                        queue[q]->GetMessageId() == message->GetMessageId())
                    {
                        // The newer message takes the older one's place in the queue, so it needs
                        // no room even when the queue is full.
                        queue[q] = message;
                        replaced = true;
                    }
            if (replaced)
                continue;
            if (count < kQueueCapacity)
                queue[count++] = message;
            else
                ++droppedMessages;
        }
    }
}

uint32_t NetworkMessageSender::Flush(uint32_t peer, const NetworkMessageChannels& channels, PacketSink sink,
                                     void* context)
{
    if (peer >= kPeers)
        return 0;
    uint64_t words[(kPacketBytes + 7) / 8];
    constexpr int32_t kBits = int32_t(kPacketBytes * 8);
    uint32_t packets = 0;
    uint32_t next = 0;
    const uint32_t count = m_counts[peer];
    while (next < count)
    {
        BitStream stream;
        stream.InitForWrite(words, int32_t(sizeof words));
        // One bit stays free for the end of the list.
        stream.capacity = kBits - 1;
        uint32_t written = 0;
        while (next < count)
        {
            const int32_t before = stream.writePosition;
            if (channels.WriteMessage(stream, *m_queues[peer][next], written == 0))
            {
                ++written;
                ++next;
                continue;
            }
            // A failed write can leave the position moved and the error set. Both are put back so
            // the next message, or the end bit, can still be written.
            stream.writePosition = before;
            stream.error = 0;
            if (written == 0)
            {
                // Too large for any packet, or nowhere to go: it can never be sent.
                ++droppedMessages;
                ++next;
                continue;
            }
            // next still points at the message that did not fit, so it opens the following packet.
            break;
        }
        // Reached when all that was left got dropped; no empty packet is sent.
        if (written == 0)
            break;
        stream.capacity = kBits;
        NetworkMessageChannels::EndPacket(stream);
        sink(context, peer, reinterpret_cast<const uint8_t*>(words),
             uint32_t((stream.writePosition + 7) / 8));
        ++packets;
    }
    m_counts[peer] = 0;
    return packets;
}

void NetworkMessageSender::Clear()
{
    // The drop count is kept.
    for (uint32_t& c : m_counts)
        c = 0;
}
