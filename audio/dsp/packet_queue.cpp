/*
 * Keeps packets in a ring and turns them into frames. Enqueue stores at the write index; Read runs
 * the decoder on the packet at the read index, and CompleteIfDone frees that slot and steps on. A
 * slot's endFrame doubles as its in-use mark, and m_consumed is the position inside the packet
 * being read, counted from its startFrame and not from 0. The buffered mode decodes into the
 * internal buffer and keeps what a read did not take for the next one.
 */
#include "audio/dsp/packet_queue.h"

#include <algorithm>
#include <cstring>

namespace ko::audio::core
{
PacketQueue::PacketQueue(QueuedPacket* ring, uint8_t capacity, SampleBuffer* internal, DecodeFunction decode)
    : m_decode(decode), m_ring(ring), m_internal(internal), m_capacity(capacity)
{
    for (uint32_t i = 0; i < capacity; ++i)
        m_ring[i] = QueuedPacket{};
}

QueuedPacket* PacketQueue::Enqueue(const void* data, uintptr_t word2, uintptr_t word1, uintptr_t word3, uint32_t endFrame,
                              uint8_t flagA, uint32_t startFrame, uint8_t flagB, uint32_t word6)
{
    QueuedPacket& slot = m_ring[m_writeIndex];
    // The write index has come round to a packet not yet finished: the ring is full, and nothing
    // is changed.
    if (slot.endFrame != 0)
        return nullptr;
    slot = {data, word1, word2, word3, startFrame, endFrame, word6, flagA, flagB};
    const uint32_t index = m_writeIndex;
    // The hook runs with the packet stored but the write index not yet advanced.
    PacketQueued(index);
    // A full ring was turned away above, so equal indices mean an empty queue: this packet is the
    // next to be read, and the position starts at its first frame.
    if (m_writeIndex == m_readIndex)
        m_consumed = startFrame;
    m_writeIndex = uint8_t((m_writeIndex + 1) % m_capacity);
    return &slot;
}

uint32_t PacketQueue::Remaining(const QueuedPacket* slot) const
{
    if (slot == nullptr || slot->endFrame == 0)
        return 0;
    const uint32_t from = slot == &m_ring[m_readIndex] ? m_consumed : slot->startFrame;
    // A position at or past the end gives 0 instead of wrapping round.
    return slot->endFrame > from ? slot->endFrame - from : 0;
}

void PacketQueue::CompleteIfDone()
{
    QueuedPacket& slot = m_ring[m_readIndex];
    if (slot.endFrame == 0 || m_consumed < slot.endFrame)
        return;
    slot.endFrame = 0;
    m_readIndex = uint8_t((m_readIndex + 1) % m_capacity);
    // If the next slot is free, this is a leftover value; Enqueue replaces it when a packet
    // arrives there.
    m_consumed = m_ring[m_readIndex].startFrame;
}

QueuedPacket* PacketQueue::Consume(uint32_t frames)
{
    // Taken before CompleteIfDone can advance the read index, so the caller gets the packet it
    // consumed from, possibly already freed.
    QueuedPacket* slot = &m_ring[m_readIndex];
    m_consumed += frames;
    CompleteIfDone();
    return slot;
}

QueuedPacket* PacketQueue::NextSlot(uint8_t& index) const
{
    index = uint8_t((index + 1) % m_capacity);
    return &m_ring[index];
}

uint32_t PacketQueue::Read(SampleBuffer* output, uint32_t frames)
{
    uint32_t produced = 0;
    if (m_buffered == 0)
    {
        while (produced < frames)
        {
            const QueuedPacket& slot = m_ring[m_readIndex];
            if (slot.endFrame == 0)
                break;
            // Stops at the packet's end: with the position at 20, an end of 70 and 256 frames
            // wanted, n is 50 and the loop goes on with the next packet.
            const uint32_t n = std::min(frames - produced, slot.endFrame - m_consumed);
            // The decoder writes from the start of its rows: hand it the rows from produced on.
            SampleBuffer rest = *output;
            rest.samples = output->samples + produced;
            m_decode(this, &rest, n);
            m_consumed += n;
            produced += n;
            CompleteIfDone();
        }
        return produced;
    }

    SampleBuffer& internal = *m_internal;
    const uint32_t channels = std::min<uint32_t>(output->channelCount, internal.channelCount);
    auto copy = [&](uint32_t from, uint32_t count) {
        for (uint32_t c = 0; c < channels; ++c)
            std::memcpy(output->Channel(c) + produced, internal.Channel(c) + from, count * sizeof(float));
    };
    if (m_pending != 0)
    {
        const uint32_t n = std::min<uint32_t>(m_pending, frames);
        // The pending frames are the last ones of the chunk: with 256 valid and 156 pending, the
        // copy starts at frame 100.
        copy(uint32_t(internal.firstFrame - m_pending), n);
        m_pending = uint16_t(m_pending - n);
        m_consumed += n;
        produced += n;
        CompleteIfDone();
    }
    while (produced < frames && m_ring[m_readIndex].endFrame != 0)
    {
        const uint32_t ask = std::min<uint32_t>(frames - produced, internal.stride);
        const uint32_t decoded = m_decode(this, &internal, ask);
        // Frames decoded past the packet's end are dropped, so pending frames always belong to the
        // packet being read.
        const uint32_t available = std::min(decoded, m_ring[m_readIndex].endFrame - m_consumed);
        internal.firstFrame = uint16_t(available);
        m_pending = uint16_t(available);
        const uint32_t n = std::min(available, frames - produced);
        copy(0, n);
        m_pending = uint16_t(m_pending - n);
        m_consumed += n;
        produced += n;
        CompleteIfDone();
        // A decoder with nothing more to give would keep this loop turning.
        if (decoded == 0)
            break;
    }
    return produced;
}

namespace
{
template <class Node> Node* Find(Node* head, uint32_t key)
{
    for (Node* n = head; n != nullptr; n = n->next)
        if (n->key == key)
            return n;
    return nullptr;
}
template <class Node> Node* Insert(KeyedList& list, Node* node)
{
    // The list's head is a void pointer, so one list must hold a single node type. A caller spots
    // a duplicate key by getting back a node other than its own.
    if (Node* existing = Find(static_cast<Node*>(list.head), node->key))
        return existing;
    node->next = static_cast<Node*>(list.head);
    // Nodes go in at the head, so the tail is set once, by the first.
    if (list.head == nullptr)
        list.tail = node;
    list.head = node;
    ++list.count;
    return node;
}
} // namespace

KeyedNodeA* FindByKey(KeyedNodeA* head, uint32_t key) { return Find(head, key); }
KeyedNodeA* InsertUnique(KeyedList& list, KeyedNodeA* node) { return Insert(list, node); }
KeyedNodeB* FindByKey(KeyedNodeB* head, uint32_t key) { return Find(head, key); }
KeyedNodeB* InsertUnique(KeyedList& list, KeyedNodeB* node) { return Insert(list, node); }
} // namespace ko::audio::core
