#include <gtest/gtest.h>

#include <vector>

#include "audio/dsp/dsp_test_support.h"
#include "audio/dsp/resampler.h"

namespace ko::audio::core
{
namespace
{
// The definition, one sample at a time, with the weight constant as the float 1.5258e-5.
std::vector<float> Reference(const std::vector<float>& source, uint32_t count, uint32_t index,
                             uint32_t fraction, uint32_t step)
{
    const float weight = float(1.5257999621098861e-05);
    std::vector<float> out;
    for (uint32_t j = 0; j < count; ++j)
    {
        const float w = float(fraction) * weight;
        out.push_back(float((double(source[index + 1]) - source[index]) * w + source[index]));
        const uint32_t t = fraction + step;
        index += t >> 16;
        fraction = t & 0xFFFF;
    }
    return out;
}

struct StreamCase
{
    const char* name;
    uint32_t step, startIndex, startFraction;
};

TEST(Resampler, VectorAndScalarPathsFollowTheDefinition)
{
    const StreamCase streams[] = {
        {"unchanged rate", 65536, 0, 0}, {"half rate", 32768, 3, 0}, {"pitch up", 91234, 1, 40000},
        {"pitch down", 47123, 0, 65535}, {"tiny step", 1, 5, 65530}, {"four times", 262144 + 77, 2, 123},
    };
    for (const StreamCase& s : streams)
        for (uint8_t sse2 : {1, 0})
            for (bool misaligned : {false, true})
                for (uint32_t count : {0u, 1u, 3u, 7u, 8u, 9u, 16u, 29u, 64u})
                {
                    ScopedCpuFeatures features(1, sse2);
                    const uint32_t need =
                        s.startIndex + uint32_t((uint64_t(count) * s.step + s.startFraction) >> 16) + 2;
                    TestSamples source(need + 4, misaligned);
                    std::vector<float> plain(need + 2);
                    for (uint32_t i = 0; i < need + 2; ++i)
                        plain[i] = source[i] = TestSignal(i, 21);
                    TestSamples out(count + 4, misaligned);
                    for (uint32_t i = 0; i < count + 4; ++i)
                        out[i] = -7.0f;
                    uint32_t index = s.startIndex, fraction = s.startFraction << 16;
                    ResampleLinear(count, source.data(), out.data(), index, fraction, s.step);
                    const std::vector<float> expected =
                        Reference(plain, count, s.startIndex, s.startFraction, s.step);
                    for (uint32_t j = 0; j < count; ++j)
                        ASSERT_EQ(out[j], expected[j]) << s.name << " sse2 " << int(sse2) << " misaligned "
                                                       << misaligned << " count " << count << " at " << j;
                    EXPECT_EQ(out[count], -7.0f) << s.name;
                    const uint64_t end =
                        (uint64_t(s.startIndex) << 16) + s.startFraction + uint64_t(count) * s.step;
                    EXPECT_EQ(index, uint32_t(end >> 16)) << s.name << " count " << count;
                    EXPECT_EQ(fraction, uint32_t(end & 0xFFFF) << 16) << s.name << " count " << count;
                }
}

TEST(Resampler, UnchangedRateCopiesAndHalfRateGivesMidpoints)
{
    for (uint8_t sse2 : {1, 0})
    {
        ScopedCpuFeatures features(1, sse2);
        TestSamples source(80, false), out(64, false);
        for (uint32_t i = 0; i < 80; ++i)
            source[i] = TestSignal(i, 22);
        uint32_t index = 4, fraction = 0;
        ResampleLinear(48, source.data(), out.data(), index, fraction, 65536);
        for (uint32_t j = 0; j < 48; ++j)
            ASSERT_EQ(out[j], source[4 + j]) << j;
        EXPECT_EQ(index, 52u);
        EXPECT_EQ(fraction, 0u);

        index = 0;
        fraction = 0;
        ResampleLinear(32, source.data(), out.data(), index, fraction, 32768);
        // 32768 x 1.5258e-5 = 0.49997: each midpoint sits very slightly towards the earlier sample.
        const double w = double(float(32768.0 * 1.5257999621098861e-05));
        EXPECT_NEAR(w, 0.49997, 1e-5);
        EXPECT_LT(w, 0.5);
        for (uint32_t j = 0; j < 32; ++j)
        {
            const float s0 = source[j / 2], s1 = source[j / 2 + 1];
            const float expected = j % 2 == 0 ? s0 : float((double(s1) - s0) * w + s0);
            ASSERT_EQ(out[j], expected) << j;
        }
        EXPECT_EQ(index, 16u);
    }
}

TEST(Resampler, FractionNeverRoundsUp)
{
    for (uint8_t sse2 : {1, 0})
    {
        ScopedCpuFeatures features(1, sse2);
        TestSamples source(16, false), out(8, false);
        for (uint32_t i = 0; i < 16; ++i)
            source[i] = float(i % 2); // 0, 1, 0, 1 ...
        uint32_t index = 0, fraction = 65535u << 16;
        ResampleLinear(8, source.data(), out.data(), index, fraction, 65536);
        for (uint32_t j = 0; j < 8; ++j)
        {
            const double w = double(float(65535.0f * float(1.5257999621098861e-05)));
            EXPECT_LT(w, 1.0);
            // Weight 0.99994 towards the next sample, from each source sample in turn.
            const float s0 = float(j % 2), s1 = float((j + 1) % 2);
            ASSERT_EQ(out[j], float((double(s1) - s0) * w + s0)) << j;
            ASSERT_NE(out[j], s1) << j;
        }
        EXPECT_EQ(index, 8u);
        EXPECT_EQ(fraction, 65535u << 16);
    }
}

TEST(Resampler, BlocksOfAnyLengthsEqualOneCall)
{
    const uint32_t lengths[] = {7, 1, 13, 8, 30, 3, 16, 50};
    uint32_t total = 0;
    for (uint32_t n : lengths)
        total += n;
    const uint32_t step = 83331;
    const uint32_t need = uint32_t((uint64_t(total) * step) >> 16) + 3;
    std::vector<float> source(need);
    for (uint32_t i = 0; i < need; ++i)
        source[i] = TestSignal(i, 23);
    for (uint8_t sse2 : {1, 0})
    {
        ScopedCpuFeatures features(1, sse2);
        TestSamples whole(total, false), parts(total, false);
        uint32_t index = 0, fraction = 0;
        ResampleLinear(total, source.data(), whole.data(), index, fraction, step);
        const uint32_t endIndex = index, endFraction = fraction;
        index = 0;
        fraction = 0;
        float* out = parts.data();
        for (uint32_t n : lengths)
        {
            ResampleLinear(n, source.data(), out, index, fraction, step);
            out += n;
        }
        EXPECT_EQ(index, endIndex);
        EXPECT_EQ(fraction, endFraction);
        for (uint32_t j = 0; j < total; ++j)
            ASSERT_EQ(parts[j], whole[j]) << int(sse2) << " " << j;
    }
}
} // namespace
} // namespace ko::audio::core
