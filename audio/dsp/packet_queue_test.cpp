/*
 * Drives PacketQueue with decoders that make up their samples, so that each output value tells
 * which decoded frame it came from. CountingQueue records the hook calls and the frame counts
 * asked of it, which shows how Read splits a request over packets and pending frames. The fixture
 * supplies an output and an internal buffer; passing null for the internal one leaves the queue
 * with direct reads. The last test covers the keyed lists on their own.
 */
#include "audio/dsp/packet_queue.h"

#include <gtest/gtest.h>

#include <vector>

namespace ko::audio::core
{
namespace
{
// A decoder whose frames count up across calls (channel c gives c·1000 + n), noting each request.
class CountingQueue : public PacketQueue
{
public:
    // A chunk of 0 decodes exactly what is asked; any other value is the count returned by each
    // call, whatever was asked.
    CountingQueue(SampleBuffer* internal, uint32_t chunk)
        : PacketQueue(ring, 4, internal, &Decode), m_chunk(chunk)
    {
    }
    void PacketQueued(uint32_t index) override { queued.push_back(index); }
    static uint32_t Decode(PacketQueue* q, SampleBuffer* b, uint32_t frames)
    {
        auto* self = static_cast<CountingQueue*>(q);
        self->requests.push_back(frames);
        const uint32_t n = self->m_chunk != 0 ? self->m_chunk : frames;
        // Writing stops at the buffer's stride, while the count returned and the running number
        // still go by n.
        for (uint32_t c = 0; c < b->channelCount; ++c)
            for (uint32_t f = 0; f < n && f < b->stride; ++f)
                b->Channel(c)[f] = float(c * 1000 + self->next + f);
        self->next += n;
        return n;
    }
    // Public, so that the tests can look at the slots directly.
    QueuedPacket ring[4];
    std::vector<uint32_t> queued;
    std::vector<uint32_t> requests;
    uint32_t next = 0;

private:
    uint32_t m_chunk;
};

struct PacketQueueTest : ::testing::Test
{
    float outputSamples[2 * 256] = {};
    float internalSamples[2 * 256] = {};
    SampleBuffer output{nullptr, outputSamples, 0, 256, 2};
    SampleBuffer internal{nullptr, internalSamples, 0, 256, 2};
    // Packets need some address to carry; these decoders never read it.
    static inline const uint8_t data[4] = {};
};

TEST_F(PacketQueueTest, EnqueueFillsTheRingAndRefusesABusySlot)
{
    CountingQueue q(nullptr, 0);
    // The parameters put word2 before word1 and endFrame before startFrame; the distinct values
    // would reveal a swap.
    QueuedPacket* a = q.Enqueue(data, 22, 11, 33, 100, 1, 40, 2, 66);
    ASSERT_EQ(a, &q.ring[0]);
    EXPECT_EQ(a->data, data);
    EXPECT_EQ(a->word1, 11u);
    EXPECT_EQ(a->word2, 22u);
    EXPECT_EQ(a->word3, 33u);
    EXPECT_EQ(a->endFrame, 100u);
    EXPECT_EQ(a->startFrame, 40u);
    EXPECT_EQ(a->word6, 66u);
    EXPECT_EQ(a->flagA, 1);
    EXPECT_EQ(a->flagB, 2);
    EXPECT_EQ(q.Consumed(), 40u) << "an empty queue starts at the packet's start frame";
    EXPECT_EQ(q.Enqueue(data, 0, 0, 0, 50, 0, 7, 0, 0), &q.ring[1]);
    EXPECT_EQ(q.Consumed(), 40u) << "a queue already holding packets keeps its count";
    EXPECT_EQ(q.queued, (std::vector<uint32_t>{0, 1}));
    q.Enqueue(data, 0, 0, 0, 50, 0, 0, 0, 0);
    q.Enqueue(data, 0, 0, 0, 50, 0, 0, 0, 0);
    // Four packets fill the ring, and the write index is back at slot 0, which is still in use.
    EXPECT_EQ(q.WriteIndex(), 0);
    const QueuedPacket before = q.ring[0];
    // A refused packet leaves the slot and the write index as they were and does not call the
    // hook.
    EXPECT_EQ(q.Enqueue(data, 9, 9, 9, 9, 9, 9, 9, 9), nullptr);
    EXPECT_EQ(q.ring[0].word1, before.word1);
    EXPECT_EQ(q.queued.size(), 4u);
    EXPECT_EQ(q.WriteIndex(), 0);
}

TEST_F(PacketQueueTest, ConsumeFreesAndMovesToTheNextStart)
{
    CountingQueue q(nullptr, 0);
    q.Enqueue(data, 0, 0, 0, 100, 0, 40, 0, 0);
    q.Enqueue(data, 0, 0, 0, 30, 0, 10, 0, 0);
    // The slot being read counts from the consumed position, 100 - 40; the waiting one counts from
    // its own start, 30 - 10.
    EXPECT_EQ(q.Remaining(&q.ring[0]), 60u);
    EXPECT_EQ(q.Remaining(&q.ring[1]), 20u);
    EXPECT_EQ(q.Consume(59), &q.ring[0]);
    EXPECT_EQ(q.Remaining(&q.ring[0]), 1u);
    // The position reaches 100, so the slot is freed, yet it is still the one returned.
    EXPECT_EQ(q.Consume(1), &q.ring[0]);
    EXPECT_EQ(q.ring[0].endFrame, 0u);
    EXPECT_EQ(q.ReadIndex(), 1);
    EXPECT_EQ(q.Consumed(), 10u);
    EXPECT_EQ(q.Remaining(&q.ring[0]), 0u);
    uint8_t index = 3;
    // The index wraps: (3 + 1) % 4 = 0.
    EXPECT_EQ(q.NextSlot(index), &q.ring[0]);
    EXPECT_EQ(index, 0);
}

TEST_F(PacketQueueTest, DirectReads)
{
    CountingQueue q(nullptr, 0);
    EXPECT_EQ(q.Read(&output, 256), 0u) << "empty";
    q.Enqueue(data, 0, 0, 0, 100, 0, 0, 0, 0);
    EXPECT_EQ(q.Read(&output, 256), 100u);
    // The decoder is asked for the packet's 100 frames, not for the 256 wanted.
    EXPECT_EQ(q.requests, (std::vector<uint32_t>{100}));
    EXPECT_EQ(q.ring[0].endFrame, 0u) << "the packet's slot is freed";
    // Two packets in one read: 50 of the first (from 20) and the rest of the second.
    q.requests.clear();
    q.Enqueue(data, 0, 0, 0, 70, 0, 20, 0, 0);
    q.Enqueue(data, 0, 0, 0, 300, 0, 0, 0, 0);
    EXPECT_EQ(q.Read(&output, 256), 256u);
    // The first packet gives 70 - 20 = 50 frames, the second the remaining 256 - 50 = 206.
    EXPECT_EQ(q.requests, (std::vector<uint32_t>{50, 206}));
    // The earlier read used up numbers 0 to 99, so this one starts at 100.
    EXPECT_EQ(output.Channel(1)[49], 1000.0f + 100 + 49) << "the first packet's frames";
    EXPECT_EQ(output.Channel(1)[50], 1000.0f + 150) << "the second packet's follow them";
    EXPECT_EQ(output.Channel(0)[255], 150.0f + 205);
    EXPECT_EQ(q.Consumed(), 206u);
    EXPECT_EQ(q.Remaining(&q.ring[2]), 94u);
}

TEST_F(PacketQueueTest, BufferedReadsKeepTheRemainder)
{
    CountingQueue q(&internal, 256);
    q.SetBuffered(true);
    q.Enqueue(data, 0, 0, 0, 1000, 0, 0, 0, 0);
    // The decoder makes 256 frames; 100 are handed out and 156 stay pending.
    EXPECT_EQ(q.Read(&output, 100), 100u);
    EXPECT_EQ(q.Pending(), 156);
    EXPECT_EQ(output.Channel(1)[99], 1099.0f);
    // The next read returns the 156 pending frames first, then decodes again.
    EXPECT_EQ(q.Read(&output, 200), 200u);
    EXPECT_EQ(output.Channel(0)[0], 100.0f);
    EXPECT_EQ(output.Channel(1)[155], 1255.0f);
    EXPECT_EQ(output.Channel(0)[156], 256.0f);
    EXPECT_EQ(output.Channel(1)[199], 1299.0f);
    // The 156 pending frames and 44 new ones make up the 200; of the second chunk, 256 - 44 = 212
    // remain.
    EXPECT_EQ(q.Pending(), 212);
    EXPECT_EQ(q.Consumed(), 300u);
    // Each request is what the read still lacks, even though this decoder returns a full chunk.
    EXPECT_EQ(q.requests, (std::vector<uint32_t>{100, 44}));

    // A decoded chunk that runs past the packet's end is cut at the end.
    CountingQueue short_(&internal, 256);
    short_.SetBuffered(true);
    short_.Enqueue(data, 0, 0, 0, 60, 0, 0, 0, 0);
    // Of the 256 frames decoded, 60 lie within the packet. They finish it, and none are left
    // pending.
    EXPECT_EQ(short_.Read(&output, 100), 60u);
    EXPECT_EQ(short_.Pending(), 0);
    EXPECT_EQ(short_.ring[0].endFrame, 0u);

}

TEST_F(PacketQueueTest, ABufferedDecoderWithNothingToGiveEndsTheRead)
{
    struct Starved : PacketQueue
    {
        explicit Starved(SampleBuffer* b) : PacketQueue(ring, 2, b, [](PacketQueue*, SampleBuffer*, uint32_t) {
            return 0u;
        })
        {
        }
        QueuedPacket ring[2];
    } q(&internal);
    q.SetBuffered(true);
    q.Enqueue(data, 0, 0, 0, 60, 0, 0, 0, 0);
    // The packet is not lost: its 60 frames stay queued and unconsumed for a later read.
    EXPECT_EQ(q.Read(&output, 100), 0u);
    EXPECT_EQ(q.Consumed(), 0u);
    EXPECT_EQ(q.Remaining(&q.ring[0]), 60u);
}

TEST(KeyedListTest, FindAndInsertInBothLayouts)
{
    // Four-letter keys, first letter in the high byte: "Xas1", "TXm0" and "TL31".
    constexpr uint32_t kXas1 = 0x58617331, kTXm0 = 0x54586D30, kTL31 = 0x544C3331;
    KeyedNodeA a[3] = {};
    a[0].key = kXas1;
    a[1].key = kTXm0;
    a[2].key = kXas1;
    KeyedList list;
    EXPECT_EQ(InsertUnique(list, &a[0]), &a[0]);
    EXPECT_EQ(list.tail, &a[0]);
    EXPECT_EQ(InsertUnique(list, &a[1]), &a[1]);
    EXPECT_EQ(list.head, &a[1]);
    // Inserting at the head leaves the tail on the first node inserted.
    EXPECT_EQ(list.tail, &a[0]);
    EXPECT_EQ(InsertUnique(list, &a[2]), &a[0]) << "the key is there already";
    EXPECT_EQ(list.count, 2u);
    EXPECT_EQ(FindByKey(static_cast<KeyedNodeA*>(list.head), kXas1), &a[0]);
    EXPECT_EQ(FindByKey(static_cast<KeyedNodeA*>(list.head), kTL31), nullptr);
    // A bare nullptr would fit both overloads, so the cast picks one.
    EXPECT_EQ(FindByKey(static_cast<KeyedNodeA*>(nullptr), kTXm0), nullptr);

    // The same rule in the other layout: the second node with key 5 is not linked in, and the
    // first is returned.
    KeyedNodeB b[2] = {};
    b[0].key = 5;
    b[1].key = 5;
    KeyedList other;
    EXPECT_EQ(InsertUnique(other, &b[0]), &b[0]);
    EXPECT_EQ(InsertUnique(other, &b[1]), &b[0]);
    EXPECT_EQ(other.count, 1u);
    EXPECT_EQ(FindByKey(static_cast<KeyedNodeB*>(other.head), 5), &b[0]);
}
} // namespace
} // namespace ko::audio::core
