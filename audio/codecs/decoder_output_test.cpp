/*
 * Checks the chunked reads against a fake decoder whose samples encode their channel and stream
 * position, so a misplaced or repeated frame shows up as a wrong value. The fake also logs the
 * frame counts it is asked for, which exposes the chunking. A fixture builds a two-channel output
 * over it for the read tests, while the creation test counts outstanding allocations to show that
 * failures and Destroy give everything back.
 */
#include "audio/codecs/decoder_output.h"

#include <gtest/gtest.h>

#include <new>
#include <vector>

#include "audio/core/audio_core_test_support.h"

namespace ko::audio::core
{
namespace
{
// A direct decoder: channel c, frame f of the stream is c + f / 8192, and ±1.0 on request.
class RampDecoder : public PacketQueue
{
public:
    explicit RampDecoder(const DecoderMemory& m) : PacketQueue(m.ring, m.slots, nullptr, &Decode)
    {
        SetChannelCount(uint8_t(m.channels));
    }
    static uint32_t Decode(PacketQueue* q, SampleBuffer* b, uint32_t frames)
    {
        auto* self = static_cast<RampDecoder*>(q);
        // Logs the request as it arrives, after the queue has cut it to what the packet still
        // holds.
        self->asked.push_back(frames);
        // Dividing by 8192, a power of two, keeps the ramp values exact in float, so the tests can
        // compare with equality.
        for (uint32_t c = 0; c < b->channelCount; ++c)
            for (uint32_t f = 0; f < frames; ++f)
                b->Channel(c)[f] = self->extremes ? (c == 0 ? 1.0f : -1.0f) : float(c) + float(self->next + f) / 8192.0f;
        // The position advances in extremes mode too, so the ramp resumes later at the true stream
        // frame.
        self->next += frames;
        return frames;
    }
    std::vector<uint32_t> asked;
    uint32_t next = 0;
    bool extremes = false;
};

uint32_t RampSize(uint32_t, uint32_t* alignment)
{
    *alignment = 16;
    return uint32_t(sizeof(RampDecoder));
}
PacketQueue* InitRamp(void* memory, const DecoderMemory& m, bool* ok)
{
    *ok = true;
    return new (memory) RampDecoder(m);
}

struct DecoderOutputTest : ::testing::Test
{
    SystemRig rig;
    DecoderDescriptor type = {};
    DecoderOutput* out = nullptr;
    // The decoder never reads these bytes; only an address is needed to queue a packet.
    static inline const uint8_t packet[16] = {};

    void SetUp() override
    {
        type.sizeQuery = RampSize;
        type.init = InitRamp;
        out = DecoderOutput::Create(&type, 2, 4, rig.system);
        ASSERT_NE(out, nullptr);
    }
    // Also runs when the assertion in SetUp fails, where Destroy is given null. The rig is a
    // fixture member, so its system outlives the output.
    void TearDown() override { DecoderOutput::Destroy(out); }
    RampDecoder& Ramp() { return *static_cast<RampDecoder*>(out->Decoder()); }
};

TEST_F(DecoderOutputTest, BufferAndChunks)
{
    EXPECT_EQ(out->Buffer().stride, 1024);
    EXPECT_EQ(out->Buffer().firstFrame, 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(out->Buffer().samples) % 128, 0u);
    ASSERT_TRUE(out->QueuePacket(packet, 5000, 1, 16));
    EXPECT_EQ(out->Decoder()->Slot(0)->flagA, 1);
    EXPECT_EQ(out->Decoder()->Slot(0)->word2, 16u);
    std::vector<float> f(2 * 3000);
    // 3000 frames split into 1024 + 1024 + 952, all within the packet's 5000.
    EXPECT_EQ(out->ReadFloat(f.data(), 3000), 3000);
    EXPECT_EQ(Ramp().asked, (std::vector<uint32_t>{1024, 1024, 952}));
    EXPECT_EQ(f[0], 0.0f);
    EXPECT_EQ(f[1], 1.0f);
    EXPECT_EQ(f[2 * 2999], 2999.0f / 8192.0f);
    EXPECT_EQ(f[2 * 2999 + 1], 1.0f + 2999.0f / 8192.0f);
    // The packet holds 2000 more: a read of 3000 stops after the short chunk.
    Ramp().asked.clear();
    EXPECT_EQ(out->ReadFloat(f.data(), 3000), 2000);
    EXPECT_EQ(Ramp().asked, (std::vector<uint32_t>{1024, 976}));
    EXPECT_EQ(out->ReadFloat(f.data(), 0), 0);
    EXPECT_EQ(out->ReadFloat(f.data(), -5), 0);
}

TEST_F(DecoderOutputTest, PlanarAndSixteenBit)
{
    // The packet's 3000 frames are used up exactly by the reads below: 1500 + 700 + 800.
    out->QueuePacket(packet, 3000, 0, 0);
    std::vector<float> left(1500), right(1500);
    float* planes[2] = {left.data(), right.data()};
    EXPECT_EQ(out->ReadFloatPlanar(planes, 1500), 1500);
    EXPECT_EQ(left[1499], 1499.0f / 8192.0f);
    // Frame 1024 is the first of the second chunk, so this fails if the planar write offset is not
    // advanced.
    EXPECT_EQ(right[1024], 1.0f + 1024.0f / 8192.0f);
    Ramp().extremes = true;
    std::vector<int16_t> s(2 * 700);
    EXPECT_EQ(out->ReadS16(s.data(), 700), 700);
    EXPECT_EQ(s[0], 32767);
    EXPECT_EQ(s[1], -32768);
    EXPECT_EQ(s[2 * 699], 32767);
    Ramp().extremes = false;
    std::vector<int16_t> a(800), b(800);
    int16_t* s16[2] = {a.data(), b.data()};
    EXPECT_EQ(out->ReadS16Planar(s16, 800), 800);
    // The ramp stands at frame 1500 + 700 = 2200, which gives 2200 / 8192 * 32768 = 8800.
    EXPECT_EQ(a[0], int16_t(2200.0f / 8192.0f * 32768.0f));
    EXPECT_EQ(b[0], 32767) << "1.27 is limited";
    EXPECT_EQ(out->ReadS16Planar(s16, 800), 0) << "nothing left: the first chunk yields no frames";
}

TEST(DecoderOutputCreateTest, FailuresLeaveNothing)
{
    SystemRig rig;
    const int64_t before = rig.allocator.Outstanding();
    DecoderDescriptor none = {};
    // An empty descriptor passes Create's null checks and fails only at the decoder, after the
    // sample memory was taken; the null row below is refused before any allocation.
    EXPECT_EQ(DecoderOutput::Create(&none, 2, 4, rig.system), nullptr);
    EXPECT_EQ(DecoderOutput::Create(nullptr, 2, 4, rig.system), nullptr);
    EXPECT_EQ(rig.allocator.Outstanding(), before);
    // The output buffer is had but the decoder's block is not: both go.
    DecoderDescriptor ramp = {};
    ramp.sizeQuery = RampSize;
    ramp.init = InitRamp;
    // Create asks for the sample memory first, so the request after the next one is the decoder's.
    rig.allocator.FailAt(int64_t(rig.allocator.Requests().size()) + 1);
    EXPECT_EQ(DecoderOutput::Create(&ramp, 2, 4, rig.system), nullptr);
    EXPECT_EQ(rig.allocator.Outstanding(), before);
    // Lifts the forced failure, so the same descriptor now succeeds.
    rig.allocator.FailAt(-1);
    DecoderOutput* made = DecoderOutput::Create(&ramp, 1, 4, rig.system);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(rig.allocator.Has("", 4096 + 128, 128)) << "1024 frames of one channel and the alignment";
    DecoderOutput::Destroy(made);
    EXPECT_EQ(rig.allocator.Outstanding(), before);
}
} // namespace
} // namespace ko::audio::core
