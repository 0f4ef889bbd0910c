/*
 * Checks the reverb state against values recomputed in double or written out by hand, with a
 * tolerance where rounding may differ. Each test starts from a zeroed state and sets by hand the
 * fields its method reads, such as an envelope or the bin count, so no full reverb set-up is
 * needed. The ring test depends on its call order, since each growth starts from the ring the last
 * one left. The spectrum test runs the same data with the processor flags on and off.
 */
#include "audio/dsp/convolution_helpers.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

#include "audio/dsp/dsp_test_support.h"
#include "core/jobs/job_test_support.h"

namespace ko::audio::core
{
namespace
{
// The zeroed state has no ring and no envelopes, so a null allocator is enough for the tests that
// never allocate.
IrReverbState MadeIrState(IAllocator* allocator, uint32_t in, uint32_t out)
{
    IrReverbState state = {};
    state.allocator = allocator;
    EXPECT_EQ(state.SetChannels(in, out), 1u);
    return state;
}

TEST(IrReverbStateTest, EstimateCostFollowsTheCostModel)
{
    struct Case
    {
        uint32_t in, out, pair[2], p, length, blockSize;
    } cases[] = {
        {1, 2, {4, 2}, 1024, 48000, 256}, {2, 2, {1, 3}, 512, 10000, 256}, {2, 6, {5, 5}, 4096, 96000, 1024}};
    for (const Case& c : cases)
    {
        IrReverbState state = MadeIrState(nullptr, c.in, c.out);
        const double p = c.p;
        const double f = p * std::log2(p);
        const double h = std::max(c.pair[0], c.pair[1]), l = std::min(c.pair[0], c.pair[1]);
        // First case: 46.875 partitions * 4 * 1.205 * 22.65 * 2 outputs is about 10235, the two
        // terms with f give 555725 and the last term 22467, about 588426 together. Divided by 1024
        // / 256 = 4 this expects about 147107.
        const double expected = (double(c.length) / p * h * (1 + 0.41 * l / h) * 22.65 * c.out +
                                 18.09 * f * c.out + 18.09 * f * c.in + 10.97 * p * c.out) /
                                double(c.p / c.blockSize);
        EXPECT_NEAR(state.EstimateCost(c.pair, c.p, c.length, c.blockSize), expected, expected * 1e-5) << c.p;
    }
    IrReverbState state = MadeIrState(nullptr, 1, 1);
    const uint32_t pair[2] = {1, 1};
    // The divisor is an integer quotient and 128 / 256 is 0, so a partition shorter than the block
    // costs infinity and cannot win a search for the lowest cost.
    EXPECT_TRUE(std::isinf(state.EstimateCost(pair, 128, 1000, 256)));
}

// Every float of block b of the ring holds b + 1.
void FillRing(IrReverbState& state, uint32_t blockFloats)
{
    for (uint32_t b = 0; b < state.signalBlocks; ++b)
        for (uint32_t i = 0; i < blockFloats; ++i)
            state.signalBuffer[b * blockFloats + i] = float(b + 1);
}

TEST(IrReverbStateTest, GrowSignalBufferKeepsTheRingOrderAndZeroesTheNewBlocks)
{
    jobs_test::RecordingAllocator allocator;
    IrReverbState state = MadeIrState(&allocator, 2, 2);
    ASSERT_TRUE(state.GrowSignalBuffer(256, 4, 700)); // (700 + 255) / 256 rounded up: 4 blocks
    EXPECT_EQ(state.signalBlocks, 4u);
    ASSERT_EQ(allocator.RequestCount(), 1u);
    EXPECT_TRUE(allocator.Has("Signal IR Buffer", 2 * 4 * 4 * 4, 16));
    const uint32_t blockFloats = 8;
    for (uint32_t i = 0; i < 4 * blockFloats; ++i)
        EXPECT_EQ(state.signalBuffer[i], 0.0f);
    FillRing(state, blockFloats);
    state.usedBlocks = 1;
    ASSERT_TRUE(state.GrowSignalBuffer(256, 4, 700)); // no more blocks needed: nothing happens
    EXPECT_EQ(allocator.RequestCount(), 1u);
    ASSERT_TRUE(state.GrowSignalBuffer(256, 4, 1500)); // 7 blocks
    EXPECT_EQ(state.signalBlocks, 7u);
    EXPECT_EQ(allocator.Outstanding(), 1);
    // The three new blocks go in at usedBlocks = 1: block 1 stays in front, the zeros follow, and
    // 2, 3, 4 move to the end. Read in a circle from 2, the old order 2, 3, 4, 1 still holds.
    const float expected[7] = {1, 0, 0, 0, 2, 3, 4};
    for (uint32_t b = 0; b < 7; ++b)
        for (uint32_t i = 0; i < blockFloats; ++i)
            ASSERT_EQ(state.signalBuffer[b * blockFloats + i], expected[b]) << b;

    allocator.FailAt(2);
    float* before = state.signalBuffer;
    // 4000 frames need 17 blocks, so an allocation is tried and fails. Pointer and count must both
    // survive, as the old ring stays in use.
    EXPECT_FALSE(state.GrowSignalBuffer(256, 4, 4000));
    EXPECT_EQ(state.signalBuffer, before);
    EXPECT_EQ(state.signalBlocks, 7u);
    allocator.Free(state.signalBuffer, 0);
}

TEST(IrReverbStateTest, ShapeEnvelopeKindsAndStretch)
{
    struct Case
    {
        float kind, level, stretch;
        // Count of leading values that follow the curve: the length 10 times stretch, rounded and
        // held to 10. The rest must be 0, and kind 3 gives 0 throughout.
        uint32_t n;
    } cases[] = {{1.0f, 0.8f, 0.5f, 5},  {2.0f, 2.0f, 0.25f, 2} /* 2.5 rounds to even */,
                 {1.0f, 1.0f, 3.0f, 10}, {3.0f, 1.0f, 1.0f, 0},
                 {2.0f, 1.0f, 0.34f, 3}, {1.0f, 1.0f, 0.0f, 0}};
    for (const Case& c : cases)
    {
        std::vector<float> envelope(10, 9.0f);
        IrReverbState state = MadeIrState(nullptr, 1, 1);
        state.envelopes[2] = envelope.data();
        state.envelopeLengths[2] = 10;
        state.ShapeEnvelope(2, c.kind, c.level, c.stretch);
        for (uint32_t k = 0; k < 10; ++k)
        {
            double expected = 0.0;
            // Level 0.8 over 5 values falls in a line, 0.8, 0.64, 0.48, 0.32, 0.16; level 2 over 2
            // values falls by the square, 2 and 0.5.
            if (k < c.n)
                expected = c.kind == 1.0f ? c.level - k * c.level / c.n
                                          : std::pow(1.0 - double(k) / c.n, 2) * c.level;
            EXPECT_NEAR(envelope[k], expected, 1e-6) << c.kind << " " << c.stretch << " " << k;
        }
    }
}

TEST(IrReverbStateTest, SetupStageLaysOutTheTransformAndTheWorkingMemory)
{
    IrReverbState state = MadeIrState(nullptr, 2, 3);
    std::vector<float> work(4096);
    state.SetupStage(4, 1024, 256, work.data(), 0, 5000, 7, 1, true);
    EXPECT_EQ(state.partitionCounts[1], 5u);
    EXPECT_EQ(state.stageCounters[1], 7u);
    EXPECT_EQ(state.partitionLengths[1], 1024u);
    EXPECT_EQ(state.transformLength, 2050u);
    EXPECT_EQ(state.stride, 2064u);
    EXPECT_EQ(state.outputStride, 3 * 2064u);
    EXPECT_EQ(state.partitionSize, 1024u);
    EXPECT_EQ(state.blocksPerPartition, 4u);
    EXPECT_EQ(state.binCount, 1025u);
    EXPECT_FLOAT_EQ(state.latencyPercent, 75.0f);
    // The working memory is cut into strides: two for the signal spectra, one per output channel
    // for the accumulator and one shared by the two scratch halves, 2 + 3 + 1 = 6 with three
    // outputs.
    EXPECT_EQ(state.signalSpectra[0], work.data());
    EXPECT_EQ(state.signalSpectra[1], work.data() + 2064);
    EXPECT_EQ(state.accumulator, work.data() + 2 * 2064);
    EXPECT_EQ(state.scratch[0], work.data() + 5 * 2064);
    EXPECT_EQ(state.scratch[1], work.data() + 5 * 2064 + 1032);
    EXPECT_EQ(state.workEnd, work.data() + 6 * 2064);

    // A later stage only counts its partitions; an exact multiple adds none.
    state.SetupStage(1, 256, 0, nullptr, 0, 1024, 3, 2, false);
    EXPECT_EQ(state.partitionCounts[2], 4u);
    EXPECT_EQ(state.stride, 2064u);
    state.ClearStage(1);
    EXPECT_EQ(state.partitionCounts[1], 0u);
    EXPECT_EQ(state.partitionLengths[1], 0u);
    EXPECT_EQ(state.stageCounters[1], 0u);
    EXPECT_EQ(state.partitionCounts[2], 4u);
    state.Reset();
    EXPECT_EQ(state.partitionCounts[2], 0u);
    EXPECT_EQ(state.inputChannels, 0u);
}

TEST(SpectrumMacQ15Test, BothPathsRebuildTheResponseAndAccumulate)
{
    for (uint32_t bins : {1u, 2u, 5u, 8u})
    {
        std::vector<int16_t> stored1(8 + 2 * bins), stored2(8 + 2 * bins);
        stored1[0] = 16384;
        // A negative reference flips the sign of the whole second array: its factor is 0.5 /
        // -8192, while the first has 2 / 16384.
        stored2[0] = -8192;
        for (uint32_t i = 0; i < 2 * bins; ++i)
        {
            stored1[8 + i] = int16_t(TestSignal(i, 41) * 32767.0f);
            stored2[8 + i] = int16_t(TestSignal(i, 42) * 32767.0f);
        }
        TestSamples signal(2 * bins, true);
        for (uint32_t i = 0; i < 2 * bins; ++i)
            signal[i] = TestSignal(i, 43);
        std::vector<std::vector<float>> results;
        for (uint8_t sse : {1, 0})
        {
            ScopedCpuFeatures features(sse, sse);
            IrReverbState state = MadeIrState(nullptr, 1, 1);
            state.binCount = bins;
            // One float more than the bins fill, to show a write past the end; the start value 0.5
            // shows that products are added and not just stored.
            TestSamples accumulator(2 * bins + 1, false);
            for (uint32_t i = 0; i < 2 * bins + 1; ++i)
                accumulator[i] = 0.5f;
            SpectrumMacQ15(state, signal.data(), stored1.data(), stored2.data(), accumulator.data(), 2.0f,
                           0.5f);
            EXPECT_EQ(accumulator[2 * bins], 0.5f);
            for (uint32_t k = 0; k < bins; ++k)
            {
                const double rr = stored1[8 + 2 * k] * (2.0 / 16384) + stored2[8 + 2 * k] * (0.5 / -8192);
                const double ri = stored1[9 + 2 * k] * (2.0 / 16384) + stored2[9 + 2 * k] * (0.5 / -8192);
                const double sr = signal[2 * k], si = signal[2 * k + 1];
                EXPECT_NEAR(accumulator[2 * k], 0.5 + sr * rr - si * ri, 1e-5) << bins << " " << k;
                EXPECT_NEAR(accumulator[2 * k + 1], 0.5 + sr * ri + si * rr, 1e-5) << bins << " " << k;
            }
            results.emplace_back(accumulator.data(), accumulator.data() + 2 * bins);
        }
        // Exact equality, with no tolerance: a change to the order of operations in one path needs
        // the same change in the other.
        EXPECT_EQ(results[0], results[1]) << bins;
    }
}
} // namespace
} // namespace ko::audio::core
