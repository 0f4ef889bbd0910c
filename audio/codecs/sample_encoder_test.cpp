/*
 * Tests the registry, the creation and release of encoders, and the chunking in EncodeS16. A
 * recording encoder takes the place of a real one and logs what its Encode calls receive in static
 * storage, which outlives the encoder but carries over between tests, so a test clears it before
 * it counts. Allocation balances show that success and failure paths both give their memory back.
 */
#include "audio/codecs/sample_encoder.h"

#include <gtest/gtest.h>

#include <new>
#include <vector>

#include "audio/codecs/gcadpcm_encoder.h"
#include "audio/codecs/pcm_encoder.h"
#include "audio/codecs/speex_encoder.h"
#include "audio/codecs/xas_encoder.h"
#include "audio/core/audio_core_test_support.h"

namespace ko::audio::core
{
namespace
{
// Records every Encode call: its frames, its first and last input values; writes frames + 1
// bytes and reports frames / 2 completed and a second count of 3.
struct RecordingEncoder : SampleEncoder
{
    struct Call
    {
        uint32_t frames;
        std::vector<float> input;
        uintptr_t output;
        uint32_t capacity;
        uint32_t last;
    };
    static std::vector<Call>& Calls()
    {
        static std::vector<Call> calls;
        return calls;
    }
    static uint32_t& Destroyed()
    {
        static uint32_t count = 0;
        return count;
    }
    static SampleEncoder* Create(uint32_t, uint32_t, System* system)
    {
        // Skips Construct, so the base fields checked below can only come from CreateEncoder.
        void* memory = system->allocator->Allocate(sizeof(RecordingEncoder), nullptr, 0, 16, 0);
        return new (memory) RecordingEncoder;
    }
    // Makes CreateEncoder fail after its holder has been allocated.
    static SampleEncoder* Fail(uint32_t, uint32_t, System*) { return nullptr; }
    uint32_t Encode(const float* input, uint8_t* output, uint32_t frames, uint32_t* bytes, uint32_t capacity,
                    uint32_t* second, uint32_t last) override
    {
        // The input is copied because EncodeS16 reuses one chunk buffer and frees it at the end;
        // the output address is kept as a number, for comparison only.
        Calls().push_back({frames, std::vector<float>(input, input + size_t(frames) * channels),
                           reinterpret_cast<uintptr_t>(output), capacity, last});
        *bytes = frames + 1;
        *second = 3;
        // Half the frames, so that the sum of completed frames differs from the frames passed in.
        return frames / 2;
    }
    uint32_t Flush(uint8_t*, uint32_t* bytes, uint32_t, uint32_t*, uint32_t) override
    {
        *bytes = 0;
        return 0;
    }
    ~RecordingEncoder() override { ++Destroyed(); }
};

EncoderDescriptor g_recording = {0x52656330, RecordingEncoder::Create, nullptr, {0, 0, 0}, 0, 0};
EncoderDescriptor g_failing = {0x4661696C, RecordingEncoder::Fail, nullptr, {0, 0, 0}, 0, 0};

TEST(SampleEncoderTest, TheFullSetRegistersOnceWithSpeexAtTheHead)
{
    SystemRig rig;
    EncoderRegistry* registry = CreateEncoderRegistry(rig.system);
    ASSERT_NE(registry, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(registry) % 16, 0u);
    EXPECT_EQ(registry->count, 0u);
    EXPECT_EQ(registry->system, rig.system);
    EXPECT_EQ(rig.system->encoderRegistry, registry) << "the system's own registry";
    RegisterAudioEncoders(registry);
    RegisterAudioEncoders(registry); // a tag already present is skipped
    ASSERT_EQ(registry->count, 4u);
    const uint32_t order[4] = {0x54737030, 0x47636130, 0x50364230, 0x58617331}; // Tsp0 Gca0 P6B0 Xas1
    const EncoderDescriptor* r = registry->head;
    for (uint32_t tag : order)
    {
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->tag, tag);
        r = r->next;
    }
    EXPECT_EQ(r, nullptr);
    // The first record registered stays the tail, as later ones go in front.
    EXPECT_EQ(registry->tail->tag, 0x58617331u);
    EXPECT_EQ(FindEncoder(registry, 0x47636130), GetGcadpcmEncoderRecord());
    EXPECT_EQ(FindEncoder(registry, 0x12345678), nullptr);
    // The records' flags: A for the PCM and XAS rows, B for DSP-ADPCM.
    struct Flags
    {
        const EncoderDescriptor* record;
        uint8_t a;
        uint32_t b;
    };
    for (const Flags f : {Flags{GetXasEncoderRecord(), 1, 0}, Flags{GetPcmEncoderRecord(), 1, 0},
                          Flags{GetGcadpcmEncoderRecord(), 0, 1}, Flags{GetSpeexEncoderRecord(), 0, 0}})
    {
        EXPECT_EQ(f.record->flagA, f.a) << f.record->tag;
        EXPECT_EQ(f.record->flagB, f.b) << f.record->tag;
        EXPECT_EQ(f.record->zero[0] | f.record->zero[1] | f.record->zero[2], 0);
    }
    // A second registry is not the system's; the system's release frees its own.
    EncoderRegistry* other = CreateEncoderRegistry(rig.system);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(rig.system->encoderRegistry, registry);
    DestroyEncoderRegistry(other);
    EXPECT_EQ(rig.system->encoderRegistry, registry);
}

TEST(SampleEncoderTest, TheSystemReleaseFreesItsRegistry)
{
    RecordingAllocator allocator;
    System* system = System::Create(&allocator, 4096);
    ASSERT_NE(system, nullptr);
    ASSERT_NE(CreateEncoderRegistry(system), nullptr);
    // The registry is not destroyed by the test, so a balance of 0 means the system freed it.
    System::Release(system);
    EXPECT_EQ(allocator.Outstanding(), 0);
    // And a registry given back first is no longer the system's.
    system = System::Create(&allocator, 4096);
    // Clearing the system's pointer here keeps the release below from freeing the registry twice.
    DestroyEncoderRegistry(CreateEncoderRegistry(system));
    EXPECT_EQ(system->encoderRegistry, nullptr);
    System::Release(system);
    EXPECT_EQ(allocator.Outstanding(), 0);
}

TEST(SampleEncoderTest, CreateEncoderFillsTheBaseAndFailsCleanly)
{
    SystemRig rig;
    // The rig may already hold memory, so later balances are compared with this value, not with 0.
    const int64_t before = rig.allocator.Outstanding();
    EncoderHolder* holder = CreateEncoder(&g_recording, 3, 22050, rig.system);
    ASSERT_NE(holder, nullptr);
    SampleEncoder* e = holder->encoder;
    EXPECT_EQ(e->system, rig.system);
    EXPECT_EQ(e->record, &g_recording);
    EXPECT_EQ(e->sampleRate, 22050u);
    EXPECT_EQ(e->channels, 3);
    // The counter is shared by every recording encoder, so it starts again from 0 here.
    RecordingEncoder::Destroyed() = 0;
    DestroyEncoder(holder);
    EXPECT_EQ(RecordingEncoder::Destroyed(), 1u) << "Release runs the destructor";
    EXPECT_EQ(rig.allocator.Outstanding(), before);

    EXPECT_EQ(CreateEncoder(&g_failing, 1, 48000, rig.system), nullptr);
    EXPECT_EQ(rig.allocator.Outstanding(), before) << "the holder is freed";
    // The number of requests so far is the index of the next one, which is the holder's, so create
    // is never reached.
    rig.allocator.FailAt(int64_t(rig.allocator.Requests().size()));
    EXPECT_EQ(CreateEncoder(&g_recording, 1, 48000, rig.system), nullptr) << "no holder";
    EXPECT_EQ(rig.allocator.Outstanding(), before);
}

TEST(SampleEncoderTest, EncodeS16WorksInChunksOf256AndSumsWhatEachGives)
{
    SystemRig rig;
    EncoderHolder* holder = CreateEncoder(&g_recording, 2, 48000, rig.system);
    ASSERT_NE(holder, nullptr);
    std::vector<int16_t> left(600), right(600);
    for (int i = 0; i < 600; ++i)
    {
        // Both ramps fit in 16 bits: left ends at 599 × 37 - 11000 = 11163 and right at 9000 - 599
        // × 53 = -22747. Their different slopes would show swapped channels or a chunk that
        // started over.
        left[size_t(i)] = int16_t(i * 37 - 11000);
        right[size_t(i)] = int16_t(-i * 53 + 9000);
    }
    const int16_t* channels[2] = {left.data(), right.data()};
    std::vector<uint8_t> out(4096);
    uint32_t total = 99, second = 99;
    RecordingEncoder::Calls().clear();
    // Three chunks of 256, 256 and 88 frames complete half each, 300 in all.
    EXPECT_EQ(EncodeS16(holder, channels, out.data(), 600, &total, 1000, &second, 77), 128 + 128 + 44);
    const auto& calls = RecordingEncoder::Calls();
    ASSERT_EQ(calls.size(), 3u);
    const uint32_t sizes[3] = {256, 256, 88};
    uintptr_t at = reinterpret_cast<uintptr_t>(out.data());
    for (uint32_t k = 0; k < 3; ++k)
    {
        EXPECT_EQ(calls[k].frames, sizes[k]);
        EXPECT_EQ(calls[k].output, at) << "the output moves on by each chunk's bytes";
        EXPECT_EQ(calls[k].capacity, 1000u + 3u * k) << "the capacity value moves on by the second counts";
        EXPECT_EQ(calls[k].last, 77u);
        // One byte more than the frames, as the recorder reports, so the chunks start at offsets
        // 0, 257 and 514.
        at += sizes[k] + 1;
        // Interleaved, x / 32768, continuing where the chunk before ended.
        const uint32_t first = 256 * k;
        EXPECT_EQ(calls[k].input[0], float(left[first]) / 32768.0f);
        EXPECT_EQ(calls[k].input[1], float(right[first]) / 32768.0f);
        // In the last chunk this is input 175, the right sample of frame 512 + 88 - 1 = 599.
        EXPECT_EQ(calls[k].input[2 * sizes[k] - 1], float(right[first + sizes[k] - 1]) / 32768.0f);
    }
    EXPECT_EQ(total, 257u + 257u + 89u);
    EXPECT_EQ(second, 9u);
    // No frames: nothing is called and both totals are 0.
    RecordingEncoder::Calls().clear();
    // The totals still hold 603 and 9 from above, so the zeros must come from this call.
    EXPECT_EQ(EncodeS16(holder, channels, out.data(), 0, &total, 0, &second, 0), 0);
    EXPECT_EQ(total, 0u);
    EXPECT_EQ(second, 0u);
    EXPECT_TRUE(RecordingEncoder::Calls().empty());
    DestroyEncoder(holder);
}
} // namespace
} // namespace ko::audio::core
