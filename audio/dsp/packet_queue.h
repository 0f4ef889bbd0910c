#pragma once
// The packet ring of a decoder: packets queued with the frame range they cover, frames consumed
// as they are decoded, and reads straight into the mixer's buffer or through an internal buffer
// that keeps the remainder of a decoded chunk. Every decoder and packet player derives from it.
#include <cstdint>

#include "audio/core/mixer.h"
#include "audio/core/swap_buffer.h"

namespace ko::audio::core
{
// One slot of the ring. In use while endFrame is not 0; done when the consumed count reaches it.
// With a reference, the decoders that read sample data pin it for each decode call and read from
// the base it gives (data is then unused); without one, data is the bytes' address.
struct QueuedPacket
{
    const void* data;
    uintptr_t word1;
    uintptr_t word2;
    uintptr_t word3;
    uint32_t startFrame;
    uint32_t endFrame;
    uint32_t word6;
    uint8_t flagA;
    uint8_t flagB;
    DataRef* reference = nullptr;
};

class PacketQueue;

// What the decoder factory keeps in every decoder it builds: zero in queues made otherwise.
struct DecoderHeader
{
    System* system = nullptr;
    void* block = nullptr; // the start of the decoder's one allocation
    void (*release)(PacketQueue* decoder) = nullptr;
    float* blockStorage = nullptr;
    uint32_t tag = 0;
    uint32_t totalSize = 0;
    uint32_t ringOffset = 0;   // from the block start to the slot ring
    uint32_t bufferOffset = 0; // from the block start to the block-storage descriptor
    uint16_t workBytes = 0;
    uint8_t hasBlock = 0;
};

class PacketQueue
{
public:
    // Decodes up to frames into the buffer; returns the frames produced.
    using DecodeFunction = uint32_t (*)(PacketQueue* queue, SampleBuffer* buffer, uint32_t frames);

    // ring: capacity slots; internal: the buffered mode's buffer (null for direct reads).
    PacketQueue(QueuedPacket* ring, uint8_t capacity, SampleBuffer* internal, DecodeFunction decode);
    virtual ~PacketQueue() = default;
    PacketQueue(const PacketQueue&) = delete;
    PacketQueue& operator=(const PacketQueue&) = delete;

    // Called after a packet is stored in slot index.
    virtual void PacketQueued(uint32_t index) { (void)index; }

    // The slot it was stored in, or null when the slot at the write index is in use.
    QueuedPacket* Enqueue(const void* data, uintptr_t word2, uintptr_t word1, uintptr_t word3, uint32_t endFrame,
                     uint8_t flagA, uint32_t startFrame, uint8_t flagB, uint32_t word6);
    QueuedPacket* Consume(uint32_t frames);
    uint32_t Read(SampleBuffer* output, uint32_t frames);
    QueuedPacket* NextSlot(uint8_t& index) const;
    SampleBuffer* InternalBuffer() const { return m_internal; }
    QueuedPacket* Slot(uint32_t index) const { return index < m_capacity ? &m_ring[index] : nullptr; }
    // Frames left in a slot: 0 when it is free, else its end less its start, or less the consumed
    // count when it is the slot being read.
    uint32_t Remaining(const QueuedPacket* slot) const;

    void SetChannelCount(uint8_t count) { m_channels = count; }
    uint8_t GetChannelCount() const { return m_channels; }
    void SetBuffered(bool buffered) { m_buffered = buffered && m_internal != nullptr ? 1 : 0; }
    uint32_t Consumed() const { return m_consumed; }
    uint16_t Pending() const { return m_pending; }
    uint8_t ReadIndex() const { return m_readIndex; }
    uint8_t WriteIndex() const { return m_writeIndex; }
    uint8_t Capacity() const { return m_capacity; }
    DecoderHeader& Header() { return m_header; }
    const DecoderHeader& Header() const { return m_header; }

private:
    // Marks the read slot done once the consumed count reaches its end.
    void CompleteIfDone();

    DecoderHeader m_header;
    DecodeFunction m_decode;
    uint32_t m_consumed = 0;
    QueuedPacket* m_ring;
    SampleBuffer* m_internal;
    uint16_t m_pending = 0;
    uint8_t m_channels = 0;
    uint8_t m_writeIndex = 0;
    uint8_t m_readIndex = 0;
    uint8_t m_capacity;
    uint8_t m_buffered = 0;
};

// Keyed lists: nodes linked through a next pointer, each with a 32-bit key.
struct KeyedList
{
    void* head = nullptr;
    void* tail = nullptr;
    uint32_t count = 0;
};
// The players' layout: link in the node's fifth word, key in its sixth.
struct KeyedNodeA
{
    uintptr_t words[4];
    KeyedNodeA* next;
    uint32_t key;
};
// The second layout: key in the first word, link in the third.
struct KeyedNodeB
{
    uint32_t key;
    uintptr_t word1;
    KeyedNodeB* next;
};
KeyedNodeA* FindByKey(KeyedNodeA* head, uint32_t key);
KeyedNodeA* InsertUnique(KeyedList& list, KeyedNodeA* node);
KeyedNodeB* FindByKey(KeyedNodeB* head, uint32_t key);
KeyedNodeB* InsertUnique(KeyedList& list, KeyedNodeB* node);
} // namespace ko::audio::core
