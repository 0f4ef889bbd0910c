/*
 * Compares the gain kernels with references worked out sample by sample, bit for bit where the
 * rounding of the path is known and within a tolerance elsewhere. PathCases spans the SSE flag,
 * alignment and count; tests that depend on the path force the flag through ScopedCpuFeatures, and
 * TakesVectorPath tells them which rounding to expect. Fill puts sentinel values after the signal,
 * so a kernel that writes just past its count is caught. The ramp, de-click, clamp and fade tests
 * build their expectations from the formulas or from literal values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "audio/dsp/dsp_test_support.h"
#include "audio/dsp/gain_kernels.h"

namespace ko::audio::core
{
namespace
{
constexpr float kSentinel = 12345.0f;

// name tells only the alignment; Name adds the flag and the count for the failure message.
struct PathCase
{
    const char* name;
    uint8_t sse;
    bool misaligned;
    uint32_t count;
};

// Aligned and misaligned arrays, odd counts and multiples of 16, with SSE forced both ways.
std::vector<PathCase> PathCases()
{
    std::vector<PathCase> cases;
    // Two flags, two alignments and eleven counts make 44 cases. Only 0, 16, 32 and 256 can reach
    // the vector path; 37 ends up as nine groups of four and one single sample, and 0 must leave
    // everything as it was.
    for (uint8_t sse : {1, 0})
        for (bool misaligned : {false, true})
            for (uint32_t count : {0u, 1u, 3u, 4u, 7u, 15u, 16u, 20u, 32u, 37u, 256u})
                cases.push_back({misaligned ? "misaligned" : "aligned", sse, misaligned, count});
    return cases;
}

// Repeats the choice made in Gain, so a change to the path rule there has to be made here too, or
// the mix tests expect the wrong rounding.
bool TakesVectorPath(const PathCase& c)
{
    return c.sse && !c.misaligned && c.count % 16 == 0;
}

std::string Name(const PathCase& c)
{
    return std::string(c.name) + " sse " + std::to_string(c.sse) + " count " + std::to_string(c.count);
}

void Fill(TestSamples& s, uint32_t count, uint32_t seed)
{
    for (uint32_t i = 0; i < count; ++i)
        s[i] = TestSignal(i, seed);
    // Four floats are one SSE group, so a loop that runs one group too far overwrites them.
    for (uint32_t i = count; i < count + 4; ++i)
        s[i] = kSentinel;
}

TEST(GainKernels, ScaleAndMixScaledOnEveryPath)
{
    const float gain = 0.7318f;
    for (const PathCase& c : PathCases())
    {
        ScopedCpuFeatures features(c.sse, 1);
        TestSamples in(c.count + 4, c.misaligned), out(c.count + 4, c.misaligned);
        Fill(in, c.count, 1);
        Fill(out, c.count, 2);
        // Mixing overwrites its own input, so the old output is kept for the expected sum.
        std::vector<float> before(out.data(), out.data() + c.count + 4);

        MixScaled(out.data(), in.data(), gain, c.count);
        for (uint32_t i = 0; i < c.count; ++i)
        {
            // The vector path adds the rounded product in float; the scalar paths round once.
            const float expected = TakesVectorPath(c)
                                       ? before[i] + in[i] * gain
                                       : float(double(before[i]) + double(in[i]) * double(gain));
            ASSERT_EQ(out[i], expected) << Name(c) << " mix " << i;
        }
        for (uint32_t i = c.count; i < c.count + 4; ++i)
            ASSERT_EQ(out[i], kSentinel) << Name(c) << " mix past the end";

        // Scale replaces what the mix left in out. One expectation fits all paths, because a
        // product of two floats is exact in double and is rounded once either way.
        Scale(out.data(), in.data(), gain, c.count);
        for (uint32_t i = 0; i < c.count; ++i)
            ASSERT_EQ(out[i], in[i] * gain) << Name(c) << " scale " << i;
        for (uint32_t i = c.count; i < c.count + 4; ++i)
            ASSERT_EQ(out[i], kSentinel) << Name(c) << " scale past the end";

        // In place.
        std::vector<float> copy(in.data(), in.data() + c.count);
        Scale(in.data(), in.data(), -2.5f, c.count);
        for (uint32_t i = 0; i < c.count; ++i)
            ASSERT_EQ(in[i], copy[i] * -2.5f) << Name(c) << " in place " << i;
    }
}

TEST(GainKernels, PathMembersHandleTheirOwnRemainders)
{
    // The path functions are called by pointer, past the selection in Scale and MixScaled. written
    // is smaller than count where a remainder is left: 22 is 16 + 4 with 2 samples untouched.
    struct Case
    {
        const char* name;
        void (*scale)(float*, const float*, float, uint32_t);
        void (*mix)(float*, const float*, float, uint32_t);
        uint32_t count, written;
    } cases[] = {
        {"unrolled 16: groups of 16, then of 4", &ScaleUnrolled16, &MixScaledUnrolled16, 20, 20},
        {"unrolled 16 leaves a part group", &ScaleUnrolled16, &MixScaledUnrolled16, 22, 20},
        {"unrolled 4: groups of 4, then one at a time", &ScaleUnrolled4, &MixScaledUnrolled4, 7, 7},
        {"unrolled 4 single", &ScaleUnrolled4, &MixScaledUnrolled4, 1, 1},
        {"vector", &ScaleSse, &MixScaledSse, 32, 32},
    };
    for (const Case& c : cases)
    {
        TestSamples in(40, false), out(40, false);
        Fill(in, 36, 3);
        for (uint32_t i = 0; i < 40; ++i)
            out[i] = kSentinel;
        c.scale(out.data(), in.data(), 3.0f, c.count);
        for (uint32_t i = 0; i < 36; ++i)
            ASSERT_EQ(out[i], i < c.written ? in[i] * 3.0f : kSentinel) << c.name << " " << i;
        // Runs on the scaled output without a reset, so with gain 1 a written sample becomes in *
        // 3 + in.
        c.mix(out.data(), in.data(), 1.0f, c.count);
        for (uint32_t i = 0; i < c.written; ++i)
            ASSERT_EQ(out[i], float(double(in[i]) * 3.0 + in[i])) << c.name << " mix " << i;
        for (uint32_t i = c.written; i < 36; ++i)
            ASSERT_EQ(out[i], kSentinel) << c.name << " mix " << i;
    }
}

// The ramp as defined: four running gains, each advanced by the float 4 * step and rounded, then
// the gain start + 64 * step.
std::vector<float> RampGains(float start, float step, uint32_t count)
{
    float g[4];
    for (int k = 0; k < 4; ++k)
        g[k] = float(double(start) + k * double(step));
    // count must be at least 64, since the loop below always fills the first 64 entries.
    std::vector<float> gains(count);
    for (uint32_t i = 0; i < 64; ++i)
    {
        gains[i] = g[i % 4];
        // All four lanes move on after the fourth sample, so sample 4 gets lane 0 plus 4 * step.
        if (i % 4 == 3)
            for (float& lane : g)
                lane = float(double(lane) + double(4.0f * step));
    }
    for (uint32_t i = 64; i < count; ++i)
        gains[i] = float(double(start) + 64.0 * double(step));
    return gains;
}

TEST(GainKernels, RampsOnEveryPath)
{
    const float start = 0.913f, target = 0.2071f;
    // 0.015625 is 1/64, so the gain falls by about 0.011 a sample and arrives at target, up to
    // rounding, at sample 64.
    const float step = (target - start) * 0.015625f;
    for (const PathCase& c : PathCases())
    {
        if (c.count < 64)
            continue;
        ScopedCpuFeatures features(c.sse, 1);
        TestSamples in(c.count + 4, c.misaligned), out(c.count + 4, c.misaligned);
        Fill(in, c.count, 4);
        Fill(out, c.count, 5);
        std::vector<float> before(out.data(), out.data() + c.count);
        const std::vector<float> gains = RampGains(start, step, c.count);

        MixScaledRamp(out.data(), in.data(), start, step, c.count);
        // The tail from sample 64 takes its own path: 256 - 64 = 192 keeps the vector case.
        const bool tailVector = TakesVectorPath(c);
        for (uint32_t i = 0; i < c.count; ++i)
        {
            // The ramp part asks only for the SSE flag. A misaligned block with SSE therefore has
            // vector rounding up to sample 63 and scalar rounding from 64 on.
            const bool vector = i < 64 ? c.sse != 0 : tailVector;
            const float expected = vector ? before[i] + in[i] * gains[i]
                                          : float(double(before[i]) + double(in[i]) * double(gains[i]));
            ASSERT_EQ(out[i], expected) << Name(c) << " mix ramp " << i;
        }
        EXPECT_EQ(out[c.count], kSentinel) << Name(c);

        ScaleRamp(out.data(), in.data(), start, step, c.count);
        for (uint32_t i = 0; i < c.count; ++i)
            ASSERT_EQ(out[i], in[i] * gains[i]) << Name(c) << " scale ramp " << i;
        EXPECT_EQ(out[c.count], kSentinel) << Name(c);
    }
}

TEST(GainKernels, RampFromZeroReachesExactlyOne)
{
    for (uint8_t sse : {1, 0})
    {
        ScopedCpuFeatures features(sse, 1);
        TestSamples in(256, false), out(256, false), mixed(256, false);
        Fill(in, 256, 6);
        Fill(mixed, 256, 7);
        std::vector<float> before(mixed.data(), mixed.data() + 256);
        // 1/64 and its multiples up to 1 are exact floats, so the running lanes gather no error
        // and the gain from sample 64 on is exactly 1.
        ScaleRamp(out.data(), in.data(), 0.0f, 1.0f / 64.0f, 256);
        MixScaledRamp(mixed.data(), in.data(), 0.0f, 1.0f / 64.0f, 256);
        for (uint32_t i = 0; i < 256; ++i)
        {
            const float g = i < 64 ? float(i) / 64.0f : 1.0f;
            ASSERT_EQ(out[i], in[i] * g) << int(sse) << " " << i;
            // Only near, since the rounding of the mix depends on the path.
            ASSERT_NEAR(mixed[i], before[i] + in[i] * g, 1e-6f) << int(sse) << " " << i;
        }
    }
}

TEST(GainKernels, RampWithStepZeroIsScale)
{
    for (uint8_t sse : {1, 0})
        for (bool misaligned : {false, true})
        {
            ScopedCpuFeatures features(sse, 1);
            TestSamples in(256, misaligned), a(256, misaligned), b(256, misaligned);
            Fill(in, 256, 8);
            Fill(a, 256, 9);
            // Both outputs start alike and are then compared by bytes, after the scaling and again
            // after mixing on top of it; a byte comparison also tells 0 from -0.
            std::memcpy(b.data(), a.data(), 256 * sizeof(float));
            ScaleRamp(a.data(), in.data(), 0.37f, 0.0f, 256);
            Scale(b.data(), in.data(), 0.37f, 256);
            EXPECT_EQ(std::memcmp(a.data(), b.data(), 256 * sizeof(float)), 0);
            MixScaledRamp(a.data(), in.data(), 0.61f, 0.0f, 256);
            MixScaled(b.data(), in.data(), 0.61f, 256);
            EXPECT_EQ(std::memcmp(a.data(), b.data(), 256 * sizeof(float)), 0);
        }
}

TEST(GainKernels, Products)
{
    // Without SSE, 23 runs as five groups of four and three single samples.
    for (uint8_t sse : {1, 0})
        for (uint32_t count : {16u, 32u, 256u, 1u, 5u, 23u})
        {
            if (sse && count % 16 != 0)
                continue; // callers of the vector path pass whole steps of 16
            ScopedCpuFeatures features(sse, 1);
            TestSamples a(count + 4, false), b(count + 4, false), out(count + 4, false);
            Fill(a, count, 10);
            Fill(b, count, 11);
            Fill(out, count, 12);
            Multiply(out.data(), a.data(), b.data(), count);
            for (uint32_t i = 0; i < count; ++i)
                ASSERT_EQ(out[i], a[i] * b[i]) << int(sse) << " " << count << " " << i;
            EXPECT_EQ(out[count], kSentinel);
            std::vector<float> old(a.data(), a.data() + count);
            MultiplyInPlace(a.data(), b.data(), count);
            for (uint32_t i = 0; i < count; ++i)
                ASSERT_EQ(a[i], old[i] * b[i]) << int(sse) << " " << count << " " << i;
            EXPECT_EQ(a[count], kSentinel);
        }
}

TEST(GainKernels, DeclickTailFadesEachChannelsResidue)
{
    // A stride that is not 256 shows the channel addressing.
    constexpr uint16_t kStride = 40;
    // Channel c starts at c * 40, so the 16 faded samples of a channel are followed by 24 that
    // must not change.
    std::vector<float> data(4 * kStride);
    for (uint32_t i = 0; i < data.size(); ++i)
        data[i] = TestSignal(i, 13);
    const std::vector<float> before = data;
    SampleBuffer buffer;
    buffer.samples = data.data();
    buffer.stride = kStride;
    buffer.channelCount = 4;
    float residues[4] = {0.5f, -0.25f, 0.8f, 0.9f};
    // Three of four channels are asked for, which leaves channel 3 to prove that the count limits
    // the work.
    AddDeclickTail(buffer, residues, 3);
    const float r[3] = {0.5f, -0.25f, 0.8f};
    for (uint32_t c = 0; c < 3; ++c)
    {
        EXPECT_EQ(residues[c], 0.0f);
        for (uint32_t k = 0; k < kStride; ++k)
        {
            const float w = k < 16 ? float(double(16 - k) / 17.0) : 0.0f;
            const float expected = k < 16 ? before[c * kStride + k] + r[c] * w : before[c * kStride + k];
            ASSERT_EQ(data[c * kStride + k], expected) << c << " " << k;
        }
    }
    // The channel past the count keeps its samples and its residue.
    EXPECT_EQ(residues[3], 0.9f);
    for (uint32_t k = 0; k < kStride; ++k)
        EXPECT_EQ(data[3 * kStride + k], before[3 * kStride + k]);
    // The first and last weights as the float values 16/17 and 1/17.
    EXPECT_EQ(double(float(16.0 / 17.0)), 0.9411764740943909);
    EXPECT_EQ(double(float(1.0 / 17.0)), 0.05882352963089943);
    // On silence a residue of 1 turns the output into the weights themselves, so they can be read
    // off sample by sample.
    std::vector<float> one(256, 0.0f);
    buffer.samples = one.data();
    float unit = 1.0f;
    AddDeclickTail(buffer, &unit, 1);
    EXPECT_EQ(double(one[0]), 0.9411764740943909);
    EXPECT_EQ(double(one[15]), 0.05882352963089943);
    EXPECT_EQ(one[16], 0.0f);
}

TEST(GainKernels, ClampOnBothPaths)
{
    const float nan = std::nanf("");
    // Holds both bounds, the nearest floats beyond them, a negative zero, very large values and a
    // NaN at index 6, which lies inside every non-zero count used below.
    const float values[16] = {-1.0f,  1.0f, -1.5f, 1.5f,     0.25f,       -0.999f,    nan,  1e30f,
                              -1e30f, 0.0f, -0.0f, 0.99999f, -1.0000001f, 1.0000001f, 0.5f, -0.5f};
    for (uint8_t sse : {1, 0})
        for (bool misaligned : {false, true})
            for (uint32_t count : {16u, 15u, 8u, 0u})
            {
                ScopedCpuFeatures features(sse, 1);
                TestSamples s(20, misaligned);
                std::memcpy(s.data(), values, sizeof values);
                s[16] = kSentinel;
                Clamp(s.data(), -1.0f, 1.0f, count);
                // Follows the test in Clamp: 8 aligned samples still take the scalar loop because
                // 8 is no multiple of 16.
                const bool vector = sse && !misaligned && count % 16 == 0;
                for (uint32_t i = 0; i < 16; ++i)
                {
                    const float v = values[i];
                    // Compared as bytes, since a NaN is not equal to itself even when untouched.
                    if (i >= count)
                        EXPECT_TRUE(std::memcmp(&s[i], &v, 4) == 0) << i;
                    else if (std::isnan(v))
                    {
                        // Left open for the implementation: the vector minimum gives high, the scalar
                        // comparisons pass the value through.
                        if (vector)
                            EXPECT_EQ(s[i], 1.0f);
                        else
                            EXPECT_TRUE(std::isnan(s[i]));
                    }
                    else
                        EXPECT_EQ(s[i], v < -1.0f ? -1.0f : v > 1.0f ? 1.0f : v) << int(sse) << " " << i;
                }
                EXPECT_EQ(s[16], kSentinel);
            }
    // The bounds themselves stay as they are, and other bounds are used as given.
    float edge[3] = {-0.25f, 0.75f, 0.8f};
    ClampScalar(edge, -0.25f, 0.75f, 3);
    EXPECT_EQ(edge[0], -0.25f);
    EXPECT_EQ(edge[1], 0.75f);
    EXPECT_EQ(edge[2], 0.75f);
}

// The number of expected values also sets how many gains are asked for.
struct FadeCase
{
    const char* name;
    int32_t (*fade)(float*, uint32_t, float, float, int32_t, int32_t);
    float start, end;
    int32_t position, length;
    std::vector<double> expected;
};

TEST(GainKernels, FadeCurves)
{
    // Values inside a fade of length 4: the square roots of 2/4 and 3/4, and the sines at 1/4, 2/4
    // and 3/4 of a right angle.
    const double r2 = std::sqrt(0.5), r3 = std::sqrt(0.75);
    const double s1 = std::sin(std::numbers::pi / 8), s2 = std::sin(std::numbers::pi / 4),
                 s3 = std::sin(3 * std::numbers::pi / 8);
    // The first row starts at position -2: two gains before the fade, then u = 1 to 4 gives 0.25,
    // 0.5, 0.75 and 1, then two end gains. Starting at position 1 in the third row means u = 2, so
    // 0.5 + 0.25 * 2/4 = 0.625.
    const FadeCase cases[] = {
        {"linear rising", &GainFadeLinear, 0, 1, -2, 4, {0, 0, 0.25, 0.5, 0.75, 1, 1, 1}},
        {"linear falling mirrors it", &GainFadeLinear, 1, 0, -2, 4, {1, 1, 0.75, 0.5, 0.25, 0, 0, 0}},
        {"linear from the middle", &GainFadeLinear, 0.5f, 0.75f, 1, 4, {0.625, 0.6875, 0.75, 0.75, 0.75}},
        {"sqrt rising", &GainFadeSqrt, 0, 1, -1, 4, {0, 0.5, r2, r3, 1, 1}},
        {"sqrt falling", &GainFadeSqrt, 1, 0, -1, 4, {1, r3, r2, 0.5, 0, 0}},
        {"sine rising", &GainFadeSine, 0, 1, -1, 4, {0, s1, s2, s3, 1, 1}},
        {"sine falling", &GainFadeSine, 1, 0, -1, 4, {1, s3, s2, s1, 0, 0}},
        {"sine offset",
         &GainFadeSine,
         0.25f,
         0.75f,
         0,
         4,
         {0.25 + 0.5 * s1, 0.25 + 0.5 * s2, 0.25 + 0.5 * s3, 0.75}},
        {"past the end", &GainFadeLinear, 0, 1, 4, 4, {1, 1, 1}},
        {"long before", &GainFadeSqrt, 0.3f, 1, -300, 4, {0.3f, 0.3f}},
    };
    for (const FadeCase& c : cases)
    {
        std::vector<float> gains(c.expected.size() + 1, kSentinel);
        EXPECT_EQ(c.fade(gains.data(), uint32_t(c.expected.size()), c.start, c.end, c.position, c.length), 1);
        // The curves round their slope or scale to float, so the values are compared within 1e-6.
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_NEAR(gains[i], c.expected[i], 1e-6) << c.name << " " << i;
        EXPECT_EQ(gains.back(), kSentinel) << c.name;
    }
    // Falling fades end on exactly the end value at the last fade position.
    float g[1];
    // Position 299 means u = 300, the whole length, so the term taken from the end value is zero
    // and exact equality holds; counting down from 0.9 could miss 0.1 by a rounding.
    GainFadeLinear(g, 1, 0.9f, 0.1f, 299, 300);
    EXPECT_EQ(g[0], 0.1f);
    GainFadeSqrt(g, 1, 0.9f, 0.1f, 299, 300);
    EXPECT_EQ(g[0], 0.1f);
    GainFadeSine(g, 1, 0.9f, 0.1f, 299, 300);
    EXPECT_EQ(g[0], 0.1f);
}
} // namespace
} // namespace ko::audio::core
