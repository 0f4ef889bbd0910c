/*
 * Checks the all-pass, comb and feedback-delay kernels, the node functions built on them, and the
 * delay line's own bookkeeping. The kernel tests switch between the vector and scalar paths with
 * ScopedCpuFeatures and compare the samples with the same recurrence worked out in the test. The
 * node tests go through a DelayTapBlock, where a non-null previousTap means that a delay change is
 * being cross-faded. The delay-line tests start from MadeLine, which sets the ring sizes by hand
 * and has no buffer, so a test that needs addresses or memory supplies its own.
 */
#include "audio/dsp/delay_nodes.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

#include "audio/dsp/dsp_test_support.h"
#include "core/jobs/job_test_support.h"

namespace ko::audio::core
{
namespace
{
// One run of a kernel: which path is taken, and whether the result is added to what output already
// holds.
struct DelayPathCase
{
    uint8_t sse;
    uint32_t accumulate;
};
// The order matters: the zero-coefficient test picks entries 0 and 2 as the two paths without
// accumulation.
const DelayPathCase kDelayPaths[] = {{1, 0}, {1, 1}, {0, 0}, {0, 1}};

// Weights of the previous tap, the new tap getting 1 - w. They are exact multiples of 1/128, from
// 127/128 at k = 0 down to 0.9921875 - 127 * 0.0078125 = 0 at k = 127, so the ramp ends entirely
// on the new tap.
std::vector<float> Fade()
{
    std::vector<float> f(128);
    for (int k = 0; k < 128; ++k)
        f[k] = 0.9921875f - float(k) * 0.0078125f;
    return f;
}

TEST(AllPassBlockTest, BothPathsFollowTheFormulaAndAccumulate)
{
    const uint32_t n = 64;
    const float g = 0.618f, gain = 0.83f;
    for (const DelayPathCase& c : kDelayPaths)
    {
        ScopedCpuFeatures features(c.sse, c.sse);
        // Only the tap is put off the 16-byte boundary: its address follows from the delay, while
        // the vector form requires the other three arrays to be aligned.
        TestSamples in(n, false), tap(n + 1, true), write(n, false), out(n, false);
        for (uint32_t i = 0; i < n; ++i)
        {
            in[i] = TestSignal(i, 3);
            tap[i] = TestSignal(i, 4);
            out[i] = TestSignal(i, 5);
        }
        AllPassBlock(n, g, gain, in.data(), tap.data(), write.data(), out.data(), c.accumulate);
        for (uint32_t i = 0; i < n; ++i)
        {
            // With x = 0.5 and a tap of 0.25, w = 0.5 - 0.618 * 0.25 = 0.3455 goes into the line
            // and y = (0.618 * 0.3455 + 0.25) * 0.83, about 0.385, goes out. The 1e-18 is far
            // below the tolerance.
            const double w = double(TestSignal(i, 3)) - double(g) * TestSignal(i, 4) + 1e-18;
            const double y = (double(g) * float(w) + TestSignal(i, 4)) * gain;
            const double expected = c.accumulate ? y + TestSignal(i, 5) : y;
            EXPECT_NEAR(write[i], w, 1e-6) << int(c.sse) << " " << i;
            EXPECT_NEAR(out[i], expected, 2e-6) << int(c.sse) << c.accumulate << " " << i;
        }
    }
}

// With g = 0 and gain = 1 both formulas collapse to copies, so exact comparison is possible. The
// 99 preset in the output would show through if the kernel added to it instead of overwriting.
TEST(AllPassBlockTest, ZeroCoefficientCopiesTheTapOutAndTheInputIn)
{
    for (const DelayPathCase& c : {kDelayPaths[0], kDelayPaths[2]})
    {
        ScopedCpuFeatures features(c.sse, c.sse);
        TestSamples in(8, false), tap(8, true), write(8, false), out(8, false);
        for (uint32_t i = 0; i < 8; ++i)
        {
            in[i] = TestSignal(i, 7);
            tap[i] = TestSignal(i, 8);
            out[i] = 99.0f;
        }
        AllPassBlock(8, 0.0f, 1.0f, in.data(), tap.data(), write.data(), out.data(), 0);
        for (uint32_t i = 0; i < 8; ++i)
        {
            EXPECT_EQ(out[i], TestSignal(i, 8));
            EXPECT_EQ(write[i], TestSignal(i, 7) + 1e-18f);
        }
    }
}

// In terms of the arguments, the line receives x - p0 * previous write - p1 * tap[i + 1], and the
// output is (tap[i + 1] + p2 * tap[i]) * p3. That is why damping and feedback are passed negated
// here.
TEST(CombBlockTest, BothPathsAgreeWithTheRecurrenceAndKeepTheLastWrite)
{
    const uint32_t n = 40;
    const float damping = 0.3f, feedback = 0.7f;
    for (const DelayPathCase& c : kDelayPaths)
    {
        ScopedCpuFeatures features(c.sse, c.sse);
        std::vector<float> in(n), tap(n + 1), write(n), out(n);
        for (uint32_t i = 0; i < n; ++i)
        {
            in[i] = TestSignal(i, 11);
            out[i] = TestSignal(i, 12);
        }
        // The comb combines neighbouring tap samples, so n outputs need n + 1 of them.
        for (uint32_t i = 0; i <= n; ++i)
            tap[i] = TestSignal(i, 13);
        const float s = CombBlock(n, -damping, -feedback, -damping, 0.16666667f, 0.25f, in.data(), tap.data(),
                                  write.data(), out.data(), c.accumulate);
        double prev = 0.25;
        for (uint32_t i = 0; i < n; ++i)
        {
            const double w = in[i] + damping * prev + feedback * tap[i + 1];
            const double y = (tap[i + 1] - damping * tap[i]) / 6.0;
            EXPECT_NEAR(write[i], w, 1e-5) << i;
            EXPECT_NEAR(out[i], c.accumulate ? y + TestSignal(i, 12) : y, 1e-6) << i;
            // Continues from the float the kernel stored rather than from the double, so rounding
            // differences do not build up along the loop.
            prev = write[i];
        }
        EXPECT_EQ(s, write[n - 1]);
    }
}

// With p1 = p2 = 0 the writes are 1, 0.5, 0.25 and 0.5 + 0.5 * 0.25 = 0.625, and the outputs are a
// quarter of tap[1] to tap[4]. The 9 in tap[0] must not appear, as only the p2 term uses it.
TEST(CombBlockTest, WithoutTheTapTermsItIsAOnePoleLoop)
{
    std::vector<float> in = {1.0f, 0.0f, 0.0f, 0.5f}, tap = {9.0f, 2.0f, 3.0f, 4.0f, 5.0f}, write(4), out(4);
    for (uint8_t sse : {1, 0})
    {
        ScopedCpuFeatures features(sse, sse);
        const float s =
            CombBlock(4, -0.5f, 0.0f, 0.0f, 0.25f, 0.0f, in.data(), tap.data(), write.data(), out.data(), 0);
        const float expectedWrite[] = {1.0f, 0.5f, 0.25f, 0.625f};
        const float expectedOut[] = {0.5f, 0.75f, 1.0f, 1.25f};
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_FLOAT_EQ(write[i], expectedWrite[i]);
            EXPECT_FLOAT_EQ(out[i], expectedOut[i]);
        }
        EXPECT_FLOAT_EQ(s, 0.625f);
    }
}

// While previousTap is set, these two nodes output zeros, even over existing output when
// accumulating, and leave the delay line and the comb's loop state alone. The presets 3, 7 and
// 0.75 make any other behaviour visible.
TEST(DelayNodeTest, ADelayChangeSilencesAllPassAndCombWhateverAccumulateSays)
{
    TestSamples in(8, false), tap(9, false), prev(9, false), write(8, false), out(8, false);
    for (uint32_t i = 0; i < 8; ++i)
    {
        in[i] = 1.0f;
        tap[i] = 1.0f;
        write[i] = 7.0f;
    }
    const std::vector<float> fade = Fade();
    DelayTapBlock block = {in.data(), tap.data(), prev.data(), fade.data(), write.data(), out.data(), 128};
    DelayNode comb;
    DelayNode::Init(&comb);
    CombSetParams(&comb, 0.1f, 0.2f, 0.3f, 0.4f);
    comb.comb.s = 0.75f;
    DelayNode allPass;
    DelayNode::Init(&allPass);
    AllPassSetParams(&allPass, 0.5f, 1.0f);
    for (uint32_t accumulate : {0u, 1u})
    {
        for (uint32_t i = 0; i < 8; ++i)
            out[i] = 3.0f;
        CombProcess(&comb, 8, accumulate, 0, &block);
        for (uint32_t i = 0; i < 8; ++i)
            EXPECT_EQ(out[i], 0.0f);
        EXPECT_EQ(comb.comb.s, 0.75f);
        for (uint32_t i = 0; i < 8; ++i)
            out[i] = 3.0f;
        AllPassProcess(&allPass, 8, accumulate, 0, &block);
        for (uint32_t i = 0; i < 8; ++i)
        {
            EXPECT_EQ(out[i], 0.0f);
            EXPECT_EQ(write[i], 7.0f);
        }
    }
    // Without a previous tap the comb runs and keeps its state for the next block.
    block.previousTap = nullptr;
    CombProcess(&comb, 8, 0, 0, &block);
    EXPECT_EQ(comb.comb.s, write[7]);
    EXPECT_NE(out[0], 0.0f);
    CombReset(&comb);
    EXPECT_EQ(comb.comb.s, 0.0f);
}

// Init clears the two function pointers and the first two parameters, but parameters[2] keeps its
// 5. A node whose parameters reach further, such as the comb, therefore cannot rely on Init alone
// and needs its parameters and loop state set.
TEST(DelayNodeTest, InitClearsFunctionsAndSetsTheControlWords)
{
    DelayNode node;
    node.process = FeedbackDelayProcess;
    node.reset = FeedbackDelayReset;
    node.word2 = 7;
    node.word3 = 7;
    node.parameters[0] = node.parameters[1] = node.parameters[2] = 5.0f;
    DelayNode::Init(&node);
    EXPECT_EQ(node.process, nullptr);
    EXPECT_EQ(node.reset, nullptr);
    EXPECT_EQ(node.word2, 1u);
    EXPECT_EQ(node.word3, 0u);
    EXPECT_EQ(node.parameters[0], 0.0f);
    EXPECT_EQ(node.parameters[1], 0.0f);
    EXPECT_EQ(node.parameters[2], 5.0f);
}

// Feedback is held to -0.99..0.99, which keeps the loop gain below 1. Each call first moves the
// stored value into previousFeedback, so a cross-fade can still play the old tap with its old
// feedback; what moves is the limited value, 0.99 after a request for 1.5.
TEST(FeedbackDelayTest, SetFeedbackLimitsAndMovesThePreviousValue)
{
    struct Case
    {
        float value, stored;
    } cases[] = {{1.5f, 0.99f},  {-2.0f, -0.99f},  {0.5f, 0.5f},
                 {0.99f, 0.99f}, {-0.99f, -0.99f}, {-0.25f, -0.25f}};
    DelayNode node;
    DelayNode::Init(&node);
    float previous = 0.0f;
    for (const Case& c : cases)
    {
        FeedbackDelaySetFeedback(&node, c.value);
        EXPECT_EQ(node.feedbackDelay.feedback, c.stored) << c.value;
        EXPECT_EQ(node.feedbackDelay.previousFeedback, previous) << c.value;
        previous = c.stored;
    }
    FeedbackDelayReset(&node);
    EXPECT_EQ(node.parameters[0], 0.0f);
    EXPECT_EQ(node.parameters[1], 0.0f);
}

// Runs the node without and then with a previous tap, over an unaligned tap, the scalar path, a
// short block and a block that uses the whole 128-weight ramp.
TEST(FeedbackDelayTest, PlainAndCrossfadeAgreeOnEveryPath)
{
    struct Case
    {
        uint8_t sse;
        bool misalignedTap;
        uint32_t count;
    } cases[] = {{1, false, 40}, {1, true, 40}, {0, false, 40}, {1, false, 12}, {1, false, 128}};
    const std::vector<float> fade = Fade();
    for (const Case& c : cases)
    {
        ScopedCpuFeatures features(c.sse, c.sse);
        TestSamples in(c.count, false), tap(c.count, c.misalignedTap), prev(c.count, c.misalignedTap),
            write(c.count, false), out(c.count, false);
        for (uint32_t i = 0; i < c.count; ++i)
        {
            in[i] = TestSignal(i, 21);
            tap[i] = TestSignal(i, 22);
            prev[i] = TestSignal(i, 23);
        }
        DelayNode node;
        DelayNode::Init(&node);
        node.process = FeedbackDelayProcess;
        FeedbackDelaySetFeedback(&node, 0.4f);
        // The second call leaves previousFeedback at 0.4 and feedback at -0.6; their different
        // signs make a mix-up of the two visible.
        FeedbackDelaySetFeedback(&node, -0.6f);
        DelayTapBlock block = {in.data(), tap.data(), nullptr, fade.data(), write.data(), out.data(), 128};
        node.process(&node, c.count, 1, 0, &block);
        for (uint32_t i = 0; i < c.count; ++i)
        {
            EXPECT_EQ(out[i], TestSignal(i, 22));
            EXPECT_FLOAT_EQ(write[i], TestSignal(i, 21) + TestSignal(i, 22) * -0.6f);
        }
        block.previousTap = prev.data();
        // The output still holds the tap from the first run, so the comparison below also shows
        // that this node overwrites its output although accumulate is 1.
        node.process(&node, c.count, 1, 0, &block);
        for (uint32_t i = 0; i < c.count; ++i)
        {
            // At i = 64 the weight is 0.4921875: the old tap enters the line scaled by 0.4921875 *
            // 0.4 and the new one by 0.5078125 * -0.6, while the input is not faded.
            const double w = 0.9921875 - i * 0.0078125, t = TestSignal(i, 22), o = TestSignal(i, 23);
            EXPECT_NEAR(write[i], w * 0.4 * o + TestSignal(i, 21) + (1 - w) * -0.6 * t, 1e-6) << i;
            EXPECT_NEAR(out[i], (1 - w) * t + w * o, 1e-6) << i;
        }
    }
}

TEST(FeedbackDelayTest, TheCrossfadeReadsOnlyTheWeightsItIsGiven)
{
    // A run longer than what is left of the ramp: the weights end at `left` (the vector holds no
    // more, so a read past it is caught), and from there the new tap and feedback alone play.
    struct Case
    {
        uint8_t sse;
        uint32_t count, left;
    } cases[] = {{1, 40, 24}, {0, 40, 24}, {1, 64, 3}, {1, 16, 0}, {1, 12, 128}};
    // The cases cover a ramp ending inside the block, ending within a group of four samples (3),
    // already over (0), and longer than the block (128 weights for 12 samples).
    const std::vector<float> ramp = Fade();
    for (const Case& c : cases)
    {
        ScopedCpuFeatures features(c.sse, c.sse);
        TestSamples in(c.count, false), tap(c.count, false), prev(c.count, false), write(c.count, false),
            out(c.count, false);
        for (uint32_t i = 0; i < c.count; ++i)
        {
            in[i] = TestSignal(i, 31);
            tap[i] = TestSignal(i, 32);
            prev[i] = TestSignal(i, 33);
        }
        // The last `left` weights of the ramp, as a runner 128 - left samples into it passes them.
        const std::vector<float> fade(ramp.end() - c.left, ramp.end());
        DelayNode node;
        DelayNode::Init(&node);
        FeedbackDelaySetFeedback(&node, 0.4f);
        FeedbackDelaySetFeedback(&node, -0.6f);
        // With no weights left the pointer is null, so fadeCount has to be tested before fade is
        // read.
        DelayTapBlock block = {in.data(),    tap.data(), prev.data(), c.left != 0 ? fade.data() : nullptr,
                               write.data(), out.data(), c.left};
        FeedbackDelayProcess(&node, c.count, 1, 0, &block);
        for (uint32_t i = 0; i < c.count; ++i)
        {
            const double t = TestSignal(i, 32), o = TestSignal(i, 33);
            // With 24 weights left the first is 0.9921875 - 104 * 0.0078125 = 0.1796875; from
            // sample 24 on the weight is 0.
            const double w = i < c.left ? 0.9921875 - (128 - c.left + i) * 0.0078125 : 0.0;
            EXPECT_NEAR(write[i], w * 0.4 * o + TestSignal(i, 31) + (1 - w) * -0.6 * t, 1e-6) << c.count << " " << i;
            EXPECT_NEAR(out[i], (1 - w) * t + w * o, 1e-6) << c.count << " " << i;
        }
    }
}

// A ring of 100 samples with a guard of 4, which leaves 96 usable positions. The capacity is
// smaller than the ring so that the two limits can be told apart.
DelayLine MadeLine()
{
    DelayLine line;
    line.Init();
    line.ringLength = 100;
    line.guardLength = 4;
    line.extra = 1;
    line.capacity = 90;
    return line;
}

// SetDelay starts the line afresh: nothing written, position just after the guard, no change
// pending. ChangeDelay to the same value must not set the flag, as that would start a needless
// cross-fade; a different value saves the old delay for the second tap.
TEST(DelayLineTest, SetDelayRestartsAndChangeDelayMarksOnlyARealChange)
{
    DelayLine line = MadeLine();
    line.written = 50;
    line.positionCounter = 77;
    line.delayChanged = 1;
    line.SetDelay(30);
    EXPECT_EQ(line.readLimit, 100);
    EXPECT_EQ(line.positionCounter, 4);
    EXPECT_EQ(line.written, 0);
    EXPECT_EQ(line.delay, 30);
    EXPECT_EQ(line.delayChanged, 0);
    line.ChangeDelay(30);
    EXPECT_EQ(line.delayChanged, 0);
    EXPECT_EQ(line.previousDelay, 0);
    line.ChangeDelay(45);
    EXPECT_EQ(line.delayChanged, 1);
    EXPECT_EQ(line.previousDelay, 30);
    EXPECT_EQ(line.delay, 45);
}

TEST(DelayLineTest, ReadLimitIsTheSignedMinimum)
{
    DelayLine line = MadeLine();
    line.readLimit = 100;
    EXPECT_EQ(line.ReadLimit(), 90);
    line.readLimit = 20;
    EXPECT_EQ(line.ReadLimit(), 20);
    // An unsigned comparison would take -1 as the largest value and return 20.
    line.capacity = -1;
    EXPECT_EQ(line.ReadLimit(), -1);
}

// The number of cleared samples is delay - written - offset, never below zero and capped by both
// count + extra - 1 and extra + 127 for the previous tap. In the second case that is 10 - 2 - 3 =
// 5 for the tap and 5 - 2 - 3 = 0 for the previous one.
TEST(DelayLineTest, ZeroUnwrittenTapsClearsWhatTheLineHasNotWrittenYet)
{
    struct Case
    {
        int32_t delay, previousDelay, written, offset, count;
        int expectTap, expectPrevious;
    } cases[] = {
        {30, 20, 0, 0, 16, 16, 16},    // limited by count + extra - 1
        {10, 5, 2, 3, 16, 5, 0},       // delay - written - offset; previous below zero
        {30, 200, 0, 0, 200, 30, 128}, // previous limited by extra + 127
        {30, 200, 100, 0, 16, 0, 0},   // the whole ring written: nothing
        {5, 50, 6, 0, 16, 0, 16},
    };
    for (const Case& c : cases)
    {
        // Once written reaches the ring length nothing is cleared: the fourth case would otherwise
        // clear 16 previous samples, as 200 - 100 is above the cap.
        DelayLine line = MadeLine();
        line.delay = c.delay;
        line.previousDelay = c.previousDelay;
        line.written = c.written;
        std::vector<float> tap(300, 1.0f), prev(300, 1.0f);
        DelayTapBlock block = {nullptr, tap.data(), prev.data(), nullptr, nullptr, nullptr, 0};
        line.ZeroUnwrittenTaps(c.count, c.offset, block);
        int zeroTap = 0, zeroPrev = 0;
        // The arrays start as ones, so the leading zeros are the cleared samples, and the ones
        // left behind them stop the loop.
        while (tap[zeroTap] == 0.0f)
            ++zeroTap;
        while (prev[zeroPrev] == 0.0f)
            ++zeroPrev;
        EXPECT_EQ(zeroTap, c.expectTap) << c.delay << " " << c.written;
        EXPECT_EQ(zeroPrev, c.expectPrevious) << c.delay << " " << c.written;
        block.previousTap = nullptr;
        // A null previousTap, the normal state without a cross-fade, must be accepted.
        line.ZeroUnwrittenTaps(c.count, c.offset, block);
    }
}

// Position 95 + 7 = 102 passes the ring's end and comes back by the 96 usable samples to 6.
// Stepping back 6 from there may land on the ring's start, inside the guard; stepping back 7 would
// leave the ring, so 96 is added and the result is index 295.
TEST(DelayLineTest, ChannelRegionAndStepBackWrapInsideTheRing)
{
    std::vector<float> ring(300);
    DelayLine line = MadeLine();
    line.buffer = ring.data();
    line.positionCounter = 95;
    DelayRegion region;
    line.ChannelRegion(region, 2, 7);
    EXPECT_EQ(region.start, ring.data() + 200);
    EXPECT_EQ(region.end, ring.data() + 300);
    EXPECT_EQ(region.wrap, ring.data() + 296);
    EXPECT_EQ(region.position, ring.data() + 200 + 2 + 4);
    EXPECT_EQ(line.StepBack(region, 6), ring.data() + 200);
    EXPECT_EQ(line.StepBack(region, 7), ring.data() + 199 + 96);
    EXPECT_EQ(line.StepBack(region, 1), ring.data() + 205);
}

// Only the buffer goes back to the allocator. The node and scratch are borrowed, here even from
// the stack, so their pointers are just dropped. The ring length stays, so it does not tell
// whether a buffer exists.
TEST(DelayLineTest, FreeBufferReleasesAndClears)
{
    jobs_test::RecordingAllocator allocator;
    DelayLine line = MadeLine();
    line.buffer = static_cast<float*>(allocator.Allocate(400, "delay", 0, 16, 0));
    DelayNode node;
    float scratch[4];
    line.SetNode(&node);
    line.SetScratch(scratch, 4);
    line.FreeBuffer(allocator);
    EXPECT_EQ(allocator.Outstanding(), 0);
    EXPECT_EQ(line.buffer, nullptr);
    EXPECT_EQ(line.node, nullptr);
    EXPECT_EQ(line.scratch, nullptr);
    EXPECT_EQ(line.capacity, 0);
    EXPECT_EQ(line.ringLength, 100);
    line.FreeBuffer(allocator); // nothing left to release
    EXPECT_EQ(allocator.Outstanding(), 0);
}
} // namespace
} // namespace ko::audio::core
