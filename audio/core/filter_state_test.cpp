/*
 * Checks the block sizes and offsets of the two filter states, then runs the FIR filter against a
 * direct convolution and a single impulse. The FIR tests design half of a symmetric response,
 * initialise a state in local memory and read the output through the mixer's input, since
 * FirProcess exchanges the buffers.
 */
#include "audio/core/filter_state.h"

#include <gtest/gtest.h>

#include <vector>

#include "audio/dsp/dsp_test_support.h"

namespace ko::audio::core
{
namespace
{
// Three 8-channel mix buffers and the context over them.
struct FilterRig
{
    // Three buffers in one allocation, each of 8 channels of 256 floats. The mixer points into the
    // rig itself, so a rig must not be copied.
    FilterRig() : samples(3 * 8 * kMixBlockFrames, 0.0f)
    {
        for (uint32_t b = 0; b < 3; ++b)
            buffers[b] = {nullptr, samples.data() + b * 8 * kMixBlockFrames, 0, uint16_t(kMixBlockFrames), 8};
        mixer.input = &buffers[0];
        mixer.output = &buffers[1];
        mixer.spare = &buffers[2];
    }
    std::vector<float> samples;
    SampleBuffer buffers[3];
    mixer::Mixer mixer;
};

TEST(FilterStateTest, SizesOfTheFirAndDirectFormStates)
{
    EXPECT_EQ(FirStateSize(1, 64), 264u);
    EXPECT_EQ(FirStateSize(2, 64), 520u);
    EXPECT_EQ(FirStateSize(8, 64), 2056u);
    // ((20 c + 55) rounded down to 8) + 20 c
    EXPECT_EQ(DirectFormSize(1), 92u);
    EXPECT_EQ(DirectFormSize(2), 128u);
    EXPECT_EQ(DirectFormSize(6), 288u);
    EXPECT_EQ(DirectFormSize(8), 368u);

    alignas(8) uint8_t memory[512] = {};
    auto& state = *reinterpret_cast<DirectFormState*>(memory);
    // Non-zero bytes behind the record make the zero checks below prove that the init cleared the
    // histories.
    std::fill(memory + sizeof(DirectFormState), memory + sizeof(memory), uint8_t(0x5A));
    DirectFormInit(nullptr, 3, state);
    EXPECT_EQ(state.channelCount, 3u);
    EXPECT_EQ(state.inputHistoryOffset, 48u);
    // The first array takes 3 * 20 = 60 bytes and ends at 108, which rounds up to 112.
    EXPECT_EQ(state.outputHistoryOffset, 48u + 64u);
    EXPECT_LE(state.outputHistoryOffset + 60u, DirectFormSize(3));
    for (uint32_t c = 0; c < 3; ++c)
        for (uint32_t k = 0; k < 5; ++k)
        {
            EXPECT_EQ(state.InputHistory(c)[k], 0.0f);
            EXPECT_EQ(state.OutputHistory(c)[k], 0.0f);
        }
}

// output[n] = sum over m of h'[m] x[n - m], across frames, per channel, against a direct sum.
TEST(FilterStateTest, FirProcessRunsAcrossFramesWithItsHistory)
{
    float h[33];
    FirDesignBandPass(1.1f, 0.9f, 64, 65, h);
    // Mirrors the stored half around the centre tap 32: tap 40 is h[24].
    auto tap = [&](int m) { return m <= 32 ? h[m] : h[64 - m]; };
    alignas(8) uint8_t memory[FirStateSize(2, 64) + 8] = {};
    auto& state = *reinterpret_cast<FirBlockState*>(memory);
    FirInit(state, 2, 64);
    EXPECT_EQ(state.historyOffset, 8u);
    EXPECT_EQ(state.historyBytesPerChannel, 256u);
    EXPECT_EQ(state.order, 64u);
    EXPECT_EQ(state.channelCount, 2u);
    FilterRig rig;
    std::vector<float> x[2];
    for (uint32_t f = 0; f < 3; ++f)
    {
        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t i = 0; i < kMixBlockFrames; ++i)
            {
                rig.mixer.input->Channel(c)[i] = TestSignal(f * 512 + c * 256 + i, 4);
                // Each channel's whole input is kept across frames, so the direct sum can reach
                // back past a frame's start. Output 256 needs inputs 192 to 255 of the first
                // frame, which the filter has only in its history.
                x[c].push_back(rig.mixer.input->Channel(c)[i]);
            }
        SampleBuffer* in = rig.mixer.input;
        FirProcess(state, rig.mixer, h);
        EXPECT_NE(rig.mixer.input, in) << "the buffers are exchanged";
        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t i = 0; i < kMixBlockFrames; ++i)
            {
                const size_t n = f * kMixBlockFrames + i;
                double sum = 0.0;
                // Inputs before the first frame count as zero, as the cleared history does.
                for (int m = 0; m <= 64; ++m)
                    if (n >= size_t(m))
                        sum += double(tap(m)) * x[c][n - size_t(m)];
                ASSERT_NEAR(rig.mixer.input->Channel(c)[i], sum, 1e-5) << f << " " << c << " " << i;
            }
    }
}

TEST(FilterStateTest, AnImpulseComesOutThroughTheCentredTaps)
{
    float h[33];
    FirDesignLowPass(0.7f, 64, 65, h);
    alignas(8) uint8_t memory[FirStateSize(1, 64) + 8] = {};
    auto& state = *reinterpret_cast<FirBlockState*>(memory);
    FirInit(state, 1, 64);
    FilterRig rig;
    rig.mixer.input->Channel(0)[0] = 1.0f;
    FirProcess(state, rig.mixer, h);
    const float* y = rig.mixer.input->Channel(0);
    // An impulse at sample 0 makes output n equal to tap n. Output 64 is the first sample of
    // FirProcess's second kernel run and reaches the impulse through the last tap, so this range
    // also covers the seam between the two runs.
    for (int n = 0; n <= 64; ++n)
        EXPECT_FLOAT_EQ(y[n], n <= 32 ? h[n] : h[64 - n]) << n;
    // The centre tap is the largest: the response is delayed by 32 samples.
    for (int n = 0; n <= 64; ++n)
        if (n != 32)
        {
            EXPECT_LT(y[n], y[32]);
        }
    // From here the impulse is more than 64 samples old and no tap reaches it, so the output is
    // exactly zero.
    for (int n = 65; n < 256; ++n)
        EXPECT_EQ(y[n], 0.0f);
}
} // namespace
} // namespace ko::audio::core
