#include "audio/codecs/decoder_rows.h"

#include <gtest/gtest.h>

#include <new>

#include "audio/codecs/pcm_decoder.h"
#include "audio/core/audio_core_test_support.h"
#include "audio/core/plugin.h"

namespace ko::audio::core
{
namespace
{
TEST(DecoderRowsTest, RegisteredRowsMakeTheirDecoders)
{
    SystemRig rig;
    EXPECT_EQ(rig.system->decoderRegistry, nullptr) << "made on first use";
    DecoderRegistry* registry = GetDecoderRegistry(rig.system);
    ASSERT_NE(registry, nullptr);
    EXPECT_EQ(GetDecoderRegistry(rig.system), registry);
    EXPECT_EQ(registry->system, rig.system);
    EXPECT_TRUE(rig.allocator.Has("", uint32_t(sizeof(DecoderRegistry)), 16));
    EXPECT_EQ(registry->count, 0u);
    RegisterDefaultDecoders(registry);
    EXPECT_EQ(registry->count, 2u);
    RegisterDecoder(registry, GetXasDecoderRow()); // registering twice keeps one row
    RegisterDefaultDecoders(registry);
    EXPECT_EQ(registry->count, 2u);
    EXPECT_EQ(FindDecoder(registry, PlugInId("Xas1")), GetXasDecoderRow());
    EXPECT_EQ(FindDecoder(registry, PlugInId("TL31")), GetTl31DecoderRow());
    EXPECT_EQ(FindDecoder(registry, PlugInId("P6B0")), nullptr) << "the game's set holds two rows";
    EXPECT_EQ(FindDecoder(nullptr, PlugInId("Xas1")), nullptr);
    EXPECT_EQ(registry->tail, GetXasDecoderRow()) << "the first row in stays at the tail";
    RegisterAudioDecoders(registry);
    EXPECT_EQ(registry->count, 15u);
    for (const char* tag : {"F3B0", "F3L0", "P6B0", "P6L0", "P2B0", "P2L0", "P8S0", "P8U0", "PFN0"})
    {
        const uint32_t id = uint32_t(uint8_t(tag[0])) << 24 | uint32_t(uint8_t(tag[1])) << 16 |
                            uint32_t(uint8_t(tag[2])) << 8 | uint32_t(uint8_t(tag[3]));
        PacketQueue* d = CreateDecoder(FindDecoder(registry, id), 2, 4, rig.system);
        ASSERT_NE(d, nullptr) << tag;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(d) % 16, 0u);
        EXPECT_EQ(GetPcmFormatInfo(static_cast<PcmDecoder*>(d)->Format()).tag, id) << tag;
        EXPECT_EQ(d->Header().tag, id) << tag;
        EXPECT_EQ(d->GetChannelCount(), 2);
        DestroyDecoder(d);
    }
    EXPECT_EQ(CreateDecoder(FindDecoder(registry, PlugInId("TXm0")), 1, 4, rig.system), nullptr);
    EXPECT_EQ(FindDecoderRow(PlugInId("TXm0")), nullptr);
    EXPECT_EQ(FindDecoderRow(PlugInId("P8U0")), FindDecoder(registry, PlugInId("P8U0")));
}

// The factory's one block: the decoder, its zeroed slots, and for a row with a block size the
// descriptor of block storage of (block size rounded up to 32) × channels floats.
TEST(DecoderFactoryTest, OneBlockWithSlotsAndTheBlockStorageDescriptor)
{
    struct Case
    {
        char tag[5];
        uint8_t channels;
        uint8_t slots;
        uint32_t stride; // 0: no block storage
    };
    const Case cases[] = {
        {"MP30", 2, 4, 1152}, {"TL31", 3, 20, 576}, {"Xas1", 2, 20, 128},
        {"Tsp0", 1, 4, 640},  {"P6B0", 2, 20, 0},   {"F3L0", 5, 1, 0},
    };
    for (const Case& c : cases)
    {
        SystemRig rig;
        const DecoderDescriptor* row = FindDecoderRow(PlugInId(c.tag));
        ASSERT_NE(row, nullptr) << c.tag;
        const size_t first = rig.allocator.RequestCount();
        PacketQueue* d = CreateDecoder(row, c.channels, c.slots, rig.system);
        ASSERT_NE(d, nullptr) << c.tag;
        const auto requests = rig.allocator.Requests();
        const DecoderHeader& h = d->Header();
        uint32_t alignment = 0;
        const uint32_t state = row->sizeQuery(c.channels, &alignment);
        EXPECT_EQ(h.block, static_cast<void*>(d)) << c.tag;
        EXPECT_EQ(h.system, rig.system);
        EXPECT_EQ(h.ringOffset, (state + 7) / 8 * 8) << c.tag;
        EXPECT_EQ(d->Capacity(), c.slots) << c.tag;
        EXPECT_EQ(d->Slot(0), reinterpret_cast<QueuedPacket*>(static_cast<uint8_t*>(h.block) + h.ringOffset));
        for (uint32_t i = 0; i < c.slots; ++i)
        {
            EXPECT_EQ(d->Slot(i)->endFrame, 0u) << c.tag << " slot " << i;
            EXPECT_EQ(d->Slot(i)->data, nullptr);
            EXPECT_EQ(d->Slot(i)->reference, nullptr);
        }
        EXPECT_EQ(d->WriteIndex(), 0);
        EXPECT_EQ(d->ReadIndex(), 0);
        EXPECT_EQ(d->Consumed(), 0u);
        const uint32_t ringEnd = h.ringOffset + uint32_t(c.slots) * uint32_t(sizeof(QueuedPacket));
        EXPECT_EQ(requests[first].size, h.totalSize) << c.tag;
        EXPECT_EQ(requests[first].tag, "");
        if (c.stride == 0)
        {
            EXPECT_EQ(h.hasBlock, 0) << c.tag;
            EXPECT_EQ(h.blockStorage, nullptr);
            EXPECT_EQ(h.totalSize, ringEnd) << c.tag;
            EXPECT_EQ(requests.size(), first + 1) << "one allocation: " << c.tag;
        }
        else
        {
            EXPECT_EQ(h.hasBlock, 1) << c.tag;
            EXPECT_EQ(h.bufferOffset, (ringEnd + 15) / 16 * 16) << c.tag;
            EXPECT_EQ(h.totalSize, h.bufferOffset + uint32_t(sizeof(SampleBuffer)));
            EXPECT_GE(requests[first].alignment, 16u);
            const auto* descriptor =
                reinterpret_cast<const SampleBuffer*>(static_cast<uint8_t*>(h.block) + h.bufferOffset);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(descriptor) % 16, 0u);
            EXPECT_EQ(d->InternalBuffer(), descriptor) << c.tag;
            EXPECT_EQ(descriptor->owner, rig.system);
            EXPECT_EQ(descriptor->samples, h.blockStorage);
            EXPECT_EQ(descriptor->firstFrame, 0);
            EXPECT_EQ(descriptor->stride, c.stride) << c.tag;
            EXPECT_EQ(descriptor->channelCount, c.channels);
            ASSERT_GE(requests.size(), first + 2);
            EXPECT_EQ(requests[first + 1].tag, "Decoder block storage");
            EXPECT_EQ(requests[first + 1].size, c.stride * c.channels * 4u) << c.tag;
            EXPECT_EQ(requests[first + 1].alignment, 128u);
            // Nothing decoded yet: the block reads as silence.
            for (uint32_t k = 0; k < c.stride * c.channels; ++k)
                ASSERT_EQ(h.blockStorage[k], 0.0f) << c.tag << " sample " << k;
        }
        const int64_t live = rig.allocator.Outstanding();
        DestroyDecoder(d);
        EXPECT_LT(rig.allocator.Outstanding(), live);
    }
    SystemRig rig;
    // 1152 frames of two channels, as the row's block size is already a multiple of 32.
    PacketQueue* mp3 = CreateDecoder(GetMp30DecoderRow(), 2, 4, rig.system);
    ASSERT_NE(mp3, nullptr);
    EXPECT_TRUE(rig.allocator.Has("Decoder block storage", 1152 * 2 * 4, 128));
    DestroyDecoder(mp3);
}

uint32_t g_releases = 0;
uint32_t g_inits = 0;
struct CountedDecoder : PacketQueue
{
    explicit CountedDecoder(const DecoderMemory& m) : PacketQueue(m.ring, m.slots, m.block, nullptr) {}
    ~CountedDecoder() override { ++destroyed; }
    static inline uint32_t destroyed = 0;
};
uint32_t CountedSize(uint32_t, uint32_t* alignment)
{
    *alignment = 8;
    return uint32_t(sizeof(CountedDecoder));
}
PacketQueue* InitCounted(void* memory, const DecoderMemory& m, bool* ok)
{
    *ok = ++g_inits != 2; // the second init fails
    return new (memory) CountedDecoder(m);
}
void ReleaseCounted(PacketQueue*) { ++g_releases; }

TEST(DecoderFactoryTest, AnyFailureFreesEverything)
{
    SystemRig rig;
    const int64_t before = rig.allocator.Outstanding();
    DecoderDescriptor row = {};
    row.sizeQuery = CountedSize;
    row.init = InitCounted;
    row.release = ReleaseCounted;
    row.blockSize = 100;
    g_inits = g_releases = 0;
    CountedDecoder::destroyed = 0;
    // The block refused.
    rig.allocator.FailAt(int64_t(rig.allocator.RequestCount()));
    EXPECT_EQ(CreateDecoder(&row, 2, 4, rig.system), nullptr);
    EXPECT_EQ(g_inits, 0u);
    // The block storage refused.
    rig.allocator.FailAt(int64_t(rig.allocator.RequestCount()) + 1);
    EXPECT_EQ(CreateDecoder(&row, 2, 4, rig.system), nullptr);
    EXPECT_EQ(g_inits, 0u) << "init runs once the memory is laid out";
    EXPECT_EQ(rig.allocator.Outstanding(), before);
    rig.allocator.FailAt(-1);
    // The first init succeeds: stride 128 (100 rounded up to 32), the release set.
    PacketQueue* d = CreateDecoder(&row, 2, 4, rig.system);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->InternalBuffer()->stride, 128);
    EXPECT_EQ(d->Header().release, &ReleaseCounted);
    DestroyDecoder(d);
    EXPECT_EQ(g_releases, 1u);
    EXPECT_EQ(CountedDecoder::destroyed, 1u);
    EXPECT_EQ(rig.allocator.Outstanding(), before);
    // The second init fails: the release and the destructor run, nothing stays.
    EXPECT_EQ(CreateDecoder(&row, 2, 4, rig.system), nullptr);
    EXPECT_EQ(g_releases, 2u);
    EXPECT_EQ(CountedDecoder::destroyed, 2u);
    EXPECT_EQ(rig.allocator.Outstanding(), before);
    // A Layer-III frame decoder of three channels fails its init.
    EXPECT_EQ(CreateDecoder(GetMp30DecoderRow(), 3, 4, rig.system), nullptr);
    EXPECT_EQ(CreateDecoder(GetMp30DecoderRow(), 2, 0, rig.system), nullptr) << "no slots";
    EXPECT_EQ(CreateDecoder(nullptr, 2, 4, rig.system), nullptr);
    EXPECT_EQ(rig.allocator.Outstanding(), before);
    DestroyDecoder(nullptr);
}

TEST(DecoderRowsTest, TheFullSetHoldsFifteenRowsInOrder)
{
    const char* order[15] = {"TL31", "L32P", "L32S", "MP30", "F3B0", "F3L0", "P6B0", "P6L0",
                             "P2B0", "P2L0", "P8S0", "P8U0", "Xas1", "PFN0", "Tsp0"};
    const DecoderRowEntry* rows = GetAudioDecoderRows();
    for (uint32_t i = 0; i < 15; ++i)
    {
        const char* t = order[i];
        EXPECT_EQ(rows[i].tag, uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 |
                                   uint32_t(uint8_t(t[2])) << 8 | uint32_t(uint8_t(t[3])))
            << i;
        EXPECT_NE(rows[i].type, nullptr) << t;
    }
    EXPECT_EQ(rows[0].type, GetTl31DecoderRow());
    EXPECT_EQ(rows[1].type, GetL32pDecoderRow());
    EXPECT_EQ(rows[2].type, GetL32sDecoderRow());
    EXPECT_EQ(rows[3].type, GetMp30DecoderRow());
    EXPECT_EQ(rows[12].type, GetXasDecoderRow());
    EXPECT_EQ(rows[14].type, GetSpeexDecoderRow());

    SystemRig rig;
    DecoderRegistry* registry = GetDecoderRegistry(rig.system);
    RegisterAudioDecoders(registry);
    PacketQueue* speex = CreateDecoder(FindDecoder(registry, PlugInId("Tsp0")), 2, 4, rig.system);
    ASSERT_NE(speex, nullptr);
    EXPECT_EQ(speex->GetChannelCount(), 2);
    EXPECT_EQ(speex->InternalBuffer()->stride, 640);
    DestroyDecoder(speex);
    // The rows were pushed at the head in table order: a walk meets them last row first.
    const KeyedNodeA* node = FindDecoder(registry, PlugInId("Tsp0"));
    EXPECT_EQ(node, registry->head);
    for (int32_t i = 14; i >= 0; --i, node = node->next)
    {
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node, rows[i].type) << order[i];
        EXPECT_EQ(node->key, rows[i].tag) << order[i];
    }
}
} // namespace
} // namespace ko::audio::core
