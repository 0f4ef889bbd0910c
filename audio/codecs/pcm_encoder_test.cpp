/*
 * Checks the PCM encoder through the shared creation path: exact output bytes for chosen inputs,
 * then a round trip through the PCM decoder. Each test destroys its holder while the rig that
 * supplies the system is still alive.
 */
#include "audio/codecs/pcm_encoder.h"

#include <gtest/gtest.h>

#include <vector>

#include "audio/codecs/pcm_decoder.h"
#include "audio/core/audio_core_test_support.h"

namespace ko::audio::core
{
namespace
{
TEST(PcmEncoderTest, WritesTruncatedBigEndianWordsWithoutClamping)
{
    SystemRig rig;
    EncoderHolder* holder = CreateEncoder(GetPcmEncoderRecord(), 2, 44100, rig.system);
    ASSERT_NE(holder, nullptr);
    SampleEncoder* e = holder->encoder;
    EXPECT_EQ(e->byteRate, 2.0f * 44100.0f * 2.0f);
    EXPECT_EQ(e->value4000, 4000u);
    EXPECT_EQ(e->secondValue, 0.0f);
    // Frame-interleaved: channel 0 then channel 1 of each frame.
    const float in[8] = {1.0f, -1.0f, 0.5f, -0.5f, 0.0f, 0.25f, 2.0f, -0.99999f};
    uint8_t out[16] = {};
    // Starting at 7 shows that Encode itself writes the 0 expected below.
    uint32_t bytes = 0, second = 7;
    EXPECT_EQ(e->Encode(in, out, 4, &bytes, 0, &second, 0), 4u);
    EXPECT_EQ(bytes, 16u);
    EXPECT_EQ(second, 0u);
    // 0.5 gives 16383.5, cut to 16383 or 0x3FFF; 2.0 gives 65534 or 0xFFFE, which wraps instead of
    // stopping at 0x7FFF.
    const uint8_t expected[16] = {0x7F, 0xFF, 0x80, 0x01, 0x3F, 0xFF, 0xC0, 0x01,
                                  0x00, 0x00, 0x1F, 0xFF, 0xFF, 0xFE, 0x80, 0x02};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(out[i], expected[i]) << i;
    EXPECT_EQ(e->Flush(out, &bytes, 0, &second, 0), 0u);
    EXPECT_EQ(bytes, 0u);
    EXPECT_EQ(e->QueryOverhead(), 2u * 10240u);
    EXPECT_EQ(e->QueryValue(5), 0u);
    DestroyEncoder(holder);
}

TEST(PcmEncoderTest, ThePcmDecoderReadsWhatItWrites)
{
    SystemRig rig;
    EncoderHolder* holder = CreateEncoder(GetPcmEncoderRecord(), 1, 48000, rig.system);
    ASSERT_NE(holder, nullptr);
    std::vector<float> in(300);
    // The remainder runs from 0 to 65534, so the inputs stay within -1.0 to 1.0 and nothing wraps.
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = float(int(i * 2654435761u % 65535) - 32767) / 32767.0f;
    std::vector<uint8_t> out(600);
    uint32_t bytes = 0;
    holder->encoder->Encode(in.data(), out.data(), 300, &bytes, 0, nullptr, 0);
    // Truncation can lose almost one step of 1/32767, hence the tolerance.
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_NEAR(ConvertPcmSample(PcmFormat::P6B0, &out[2 * i]) * 32768.0f / 32767.0f, in[i], 1.0f / 32767.0f);
    DestroyEncoder(holder);
    // Construct refuses 0 channels before it asks for memory.
    EXPECT_EQ(PcmEncoder::Create(0, 48000, rig.system), nullptr);
}
} // namespace
} // namespace ko::audio::core
