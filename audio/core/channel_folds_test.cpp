/*
 * Checks the channel folds against expected sums written out by hand, separately from the route
 * bytes. Most fold tests fill input channel c with 2^c, run a fold or mix, and compare each output
 * with the sum its routes should give. Outputs often start at -3, which no fold here produces, so
 * an untouched channel can be told from a zeroed one. Other tests cover the packed index ranges,
 * the device order and the small buffer and level helpers.
 */
#include "audio/core/channel_folds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>

#include "audio/dsp/dsp_test_support.h"

namespace ko::audio::core
{
namespace
{
// Planar channels of 256 frames, channel c holding 2^c everywhere so a sum names its inputs.
struct Planes
{
    // Lays eight planes of 256 floats end to end in one vector. The pointers refer to this
    // object's own vector, so a copied Planes would still point into the original.
    explicit Planes(float fill) : data(8 * 256, fill)
    {
        for (uint32_t c = 0; c < 8; ++c)
        {
            pointers[c] = data.data() + c * 256;
            constPointers[c] = pointers[c];
        }
    }
    // Distinct powers of two make each set of unscaled inputs give a different sum: 11 can only be
    // inputs 0, 1 and 3.
    void Powers()
    {
        for (uint32_t c = 0; c < 8; ++c)
            for (uint32_t f = 0; f < 256; ++f)
                pointers[c][f] = float(1u << c);
    }
    std::vector<float> data;
    float* pointers[8];
    const float* constPointers[8];
};

// Output channel -> sum of coefficient * 2^input, from the route table.
using Expected = std::map<uint32_t, double>;
// Kept apart from the table under test, so a wrong coefficient there shows up as a difference.
constexpr double H = 0.707;

double P(uint32_t i)
{
    return double(1u << i);
}

struct FoldCase
{
    uint32_t in, out;
    // An output missing from the map is expected to be zero, not skipped.
    Expected sums;
};

TEST(ChannelFoldsTest, EveryStandardPairFollowsTheRouteTable)
{
    // As an example, 6 to 2 expects 0.707 * 2 + 1 + 8 = 10.414 in output 0, which the gain of 0.5
    // makes 5.207.
    const FoldCase cases[] = {
        {1, 1, {{0, P(0)}}},
        {1, 2, {{0, H * P(0)}, {1, H * P(0)}}},
        {1, 4, {{0, H * P(0)}, {1, H * P(0)}}},
        {1, 6, {{1, P(0)}}},
        {1, 8, {{1, P(0)}}},
        {2, 1, {{0, P(0) + P(1)}}},
        {2, 2, {{0, P(0)}, {1, P(1)}}},
        {2, 4, {{0, P(0)}, {1, P(1)}}},
        {2, 6, {{0, P(0)}, {2, P(1)}}},
        {2, 8, {{0, P(0)}, {2, P(1)}}},
        {4, 1, {{0, P(0) + P(1) + P(2) + P(3)}}},
        {4, 2, {{0, P(0) + P(2)}, {1, P(1) + P(3)}}},
        {4, 4, {{0, P(0)}, {1, P(1)}, {2, P(2)}, {3, P(3)}}},
        {4, 6, {{0, P(0)}, {2, P(1)}, {3, P(2)}, {4, P(3)}}},
        {4, 8, {{0, P(0)}, {2, P(1)}, {3, P(2)}, {4, P(3)}}},
        {6, 1, {{0, P(1) + P(2) + P(4) + P(3) + P(0)}}},
        {6, 2, {{0, H * P(1) + P(0) + P(3)}, {1, H * P(1) + P(2) + P(4)}}},
        {6, 4, {{0, H * P(1) + P(0)}, {2, P(3)}, {1, H * P(1) + P(2)}, {3, P(4)}}},
        {6, 6, {{0, P(0)}, {1, P(1)}, {2, P(2)}, {3, P(3)}, {4, P(4)}, {5, P(5)}}},
        {6, 8, {{1, P(1)}, {0, P(0)}, {3, P(3)}, {2, P(2)}, {4, P(4)}, {7, P(5)}}},
        {8, 1, {{0, P(1) + P(0) + P(3) + P(5) + P(2) + P(4) + P(6)}}},
        {8, 2, {{0, H * P(1) + P(0) + P(3) + P(5)}, {1, H * P(1) + P(2) + P(4) + P(6)}}},
        {8, 4, {{0, H * P(1) + P(0)}, {2, P(3) + P(5)}, {1, H * P(1) + P(2)}, {3, P(4) + P(6)}}},
        {8, 6, {{1, P(1)}, {0, P(0)}, {3, P(3) + P(5)}, {2, P(2)}, {4, P(4) + P(6)}, {5, P(7)}}},
        {8, 8, {{0, P(0)}, {1, P(1)}, {2, P(2)}, {3, P(3)}, {4, P(4)}, {5, P(5)}, {6, P(6)}, {7, P(7)}}},
    };
    for (const FoldCase& t : cases)
    {
        // The outputs start at -3, so a first route that added instead of copying would miss the
        // expected sum.
        Planes in(0.0f), out(-3.0f);
        in.Powers();
        FoldChannels(out.pointers, in.constPointers, 0.5f, t.out, t.in, 256);
        for (uint32_t o = 0; o < t.out; ++o)
        {
            const auto it = t.sums.find(o);
            const double expected = it == t.sums.end() ? 0.0 : 0.5 * it->second;
            // Steps of 85 visit frames 0, 85, 170 and 255, taking in both ends of the block.
            for (uint32_t f = 0; f < 256; f += 85)
                ASSERT_NEAR(out.pointers[o][f], expected, 1e-4) << t.in << "->" << t.out << " o" << o;
        }
        // Channels at or past the output count must keep their fill value.
        for (uint32_t o = t.out; o < 8; ++o)
            ASSERT_EQ(out.pointers[o][0], -3.0f) << "nothing past the output count";
    }
}

TEST(ChannelFoldsTest, StereoToMonoAddsWithoutScaling)
{
    Planes in(0.0f), out(0.0f);
    in.pointers[0][0] = 0.5f;
    in.pointers[1][0] = 0.25f;
    FoldChannels(out.pointers, in.constPointers, 1.0f, 1, 2, 256);
    // The two inputs add at 1.0 each; at 0.707 each the result would be about 0.53. The values are
    // exact in float, so equality is tested directly.
    EXPECT_EQ(out.pointers[0][0], 0.75f);
}

TEST(ChannelFoldsTest, UnlistedCountsCopyTheCommonChannels)
{
    Planes in(0.0f), out(-3.0f);
    in.Powers();
    // There is no list for 3 inputs, so two channels are copied, input 2 is dropped and output 2
    // stays at -3.
    FoldChannels(out.pointers, in.constPointers, 1.0f, 2, 3, 256);
    EXPECT_EQ(out.pointers[0][9], 1.0f);
    EXPECT_EQ(out.pointers[1][9], 2.0f);
    EXPECT_EQ(out.pointers[2][9], -3.0f);
    // Now output 2 lies below the output count but has no input, so its -3 must become 0.
    FoldChannels(out.pointers, in.constPointers, 2.0f, 3, 2, 256);
    EXPECT_EQ(out.pointers[0][9], 2.0f);
    EXPECT_EQ(out.pointers[1][9], 4.0f);
    EXPECT_EQ(out.pointers[2][9], 0.0f);
}

TEST(ChannelFoldsTest, MixingAddsAndRampsNeverClear)
{
    Planes in(0.0f), out(1.0f);
    in.Powers();
    // Mono reaches both outputs at 0.707 on top of the 1.0 already there. Output 2 has no route
    // and must stay at 1.0, not be cleared.
    MixChannels(out.pointers, in.constPointers, 1.0f, 2, 1, 256);
    EXPECT_NEAR(out.pointers[0][0], 1.0 + H, 1e-6);
    EXPECT_NEAR(out.pointers[1][0], 1.0 + H, 1e-6);
    EXPECT_EQ(out.pointers[2][0], 1.0f);
    Planes ramped(0.0f);
    // The gain climbs by 1/64 a frame: frame 32 is at 0.5, and by frame 200 it rests at the end
    // gain, so input 1 arrives as its full 2.0.
    MixChannelsRamped(ramped.pointers, in.constPointers, 0.0f, 1.0f, 2, 2, 256);
    EXPECT_EQ(ramped.pointers[0][0], 0.0f);
    EXPECT_NEAR(ramped.pointers[0][32], 0.5f, 1e-6);
    EXPECT_NEAR(ramped.pointers[1][200], 2.0f, 1e-6);
}

TEST(ChannelFoldsTest, TheOutputFoldDownTable)
{
    // For one channel the sum is 0.707 * (1 + 2 + 4) + 0.5 * (8 + 16 + 32 + 64) = 64.949. Input 7
    // would add at least 64 more at 0.5, so routing it by mistake would be plain.
    const std::map<uint32_t, Expected> table = {
        {1, {{0, H * (P(0) + P(1) + P(2)) + 0.5 * (P(3) + P(4) + P(5) + P(6))}}},
        {2, {{0, H * P(0) + 0.5 * (P(1) + P(3) + P(5))}, {1, H * P(2) + 0.5 * (P(1) + P(4) + P(6))}}},
        {4, {{0, P(0) + H * P(1)}, {1, P(2) + H * P(1)}, {2, P(3) + P(5)}, {3, P(4) + P(6)}}},
        {6, {{0, P(0)}, {1, P(1)}, {2, P(2)}, {3, P(3) + P(5)}, {4, P(4) + P(6)}, {5, P(7)}}},
    };
    for (const auto& [count, sums] : table)
    {
        Planes in(0.0f), out(-3.0f);
        in.Powers();
        SampleBuffer input = {nullptr, in.data.data(), 0, 256, 8};
        SampleBuffer output = {nullptr, out.data.data(), 0, 256, 8};
        FoldForOutput(output, input, count);
        for (const auto& [o, sum] : sums)
            EXPECT_NEAR(out.pointers[o][100], sum, 1e-4) << count << " o" << o;
    }
    // There is no output list for 8 channels, so the count must be 0.
    EXPECT_EQ(OutputFoldRoutes(8).count, 0u);
}

// The rechannel tables keep every list as a first and last index into one byte array: a list
// only for the standard counts, the lists side by side without overlap, read by the folds.
TEST(ChannelFoldsTest, TheRechannelTablesNameEachListByItsIndexRange)
{
    const auto isStandard = [](uint32_t n) { return n == 1 || n == 2 || n == 4 || n == 6 || n == 8; };
    // Records which pair claimed each byte of the array; -1 means unclaimed.
    std::vector<int> owner(256, -1);
    for (uint32_t s = 1; s <= 8; ++s)
        for (uint32_t d = 1; d <= 8; ++d)
        {
            const RechannelRange* r = RechannelPairRange(s, d);
            ASSERT_NE(r, nullptr) << s << " " << d;
            // Each pair within 1 to 8 has a range, but only pairs of two standard counts may have
            // a filled one.
            EXPECT_EQ(r->first <= r->last, isStandard(s) && isStandard(d)) << s << " " << d;
            // The 32-bit index can pass an inclusive last of 255, where a uint8_t would wrap to 0
            // and never end the loop.
            for (uint32_t i = r->first; r->first <= r->last && i <= r->last; ++i)
            {
                EXPECT_EQ(owner[i], -1) << "entry " << i << " shared";
                owner[i] = int(s * 8 + d);
            }
        }
    EXPECT_EQ(RechannelPairRange(0, 2), nullptr);
    EXPECT_EQ(RechannelPairRange(2, 9), nullptr);
    // Stereo to mono: both inputs into output 0 at 1.0, in that order.
    const RechannelRange* stereoToMono = RechannelPairRange(2, 1);
    // Both indices are inclusive, so a difference of 1 means two routes.
    ASSERT_EQ(stereoToMono->last - stereoToMono->first, 1);
    EXPECT_EQ(RechannelPairEntries()[stereoToMono->first], Route(0, 0, 0));
    EXPECT_EQ(RechannelPairEntries()[stereoToMono->last], Route(0, 1, 0));
    // 6 -> 2 starts with the centre at 0.707 into the left.
    EXPECT_EQ(RechannelPairEntries()[RechannelPairRange(6, 2)->first], Route(0, 1, 1));
    // The returned list must point into the shared array itself, not at a copy.
    const RouteList list = ChannelRoutes(4, 2);
    EXPECT_EQ(list.routes, RechannelPairEntries() + RechannelPairRange(4, 2)->first);
    EXPECT_EQ(list.count, 4u);

    // The output stage's lists: 1, 2, 4 and 6 channels of 7, 8, 8 and 8 routes.
    const uint32_t lengths[9] = {0, 7, 8, 0, 8, 0, 8, 0, 0};
    for (uint32_t n = 1; n <= 8; ++n)
    {
        const RechannelRange* r = RechannelCountRange(n);
        ASSERT_NE(r, nullptr) << n;
        EXPECT_EQ(r->first <= r->last ? uint32_t(r->last - r->first + 1) : 0u, lengths[n]) << n;
        EXPECT_EQ(OutputFoldRoutes(n).count, lengths[n]) << n;
    }
    EXPECT_EQ(RechannelCountRange(0), nullptr);
    EXPECT_EQ(RechannelCountRange(9), nullptr);
    // The first byte of the first list and the last byte of the last one check both ends of the
    // packed data.
    EXPECT_EQ(RechannelCountEntries()[RechannelCountRange(1)->first], Route(0, 0, 1));
    EXPECT_EQ(RechannelCountEntries()[RechannelCountRange(6)->last], Route(5, 7, 0));
}

TEST(ChannelFoldsTest, InterleaveWritesTheDeviceOrder)
{
    Planes in(0.0f);
    for (uint32_t c = 0; c < 8; ++c)
        for (uint32_t f = 0; f < 256; ++f)
            in.pointers[c][f] = float(c) + float(f) * 100.0f;
    SampleBuffer planar = {nullptr, in.data.data(), 0, 256, 8};
    float out[8 * 256];
    Interleave(out, planar, 6, 2);
    const float six[12] = {0, 2, 1, 5, 3, 4, 100, 102, 101, 105, 103, 104};
    for (uint32_t i = 0; i < 12; ++i)
        EXPECT_EQ(out[i], six[i]);
    Interleave(out, planar, 8, 1);
    const float eight[8] = {0, 2, 1, 7, 5, 6, 3, 4};
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(out[i], eight[i]);
    Interleave(out, planar, 4, 2);
    // Index 5 is frame 1, slot 1. Four channels keep the planar order, so it holds channel 1.
    EXPECT_EQ(out[5], 101.0f);
    Interleave(out, planar, 1, 3);
    EXPECT_EQ(out[2], 200.0f);
}

TEST(ChannelFoldsTest, BufferUtilities)
{
    // Runs the scaling with the CPU features switched on and off; both must give the same results.
    for (bool sse : {true, false})
    {
        ScopedCpuFeatures features(sse, sse);
        // 17 is no multiple of 4, 8 or 16, so code working in groups of those sizes has a sample
        // left over.
        TestSamples data(17, false);
        for (uint32_t i = 0; i < 17; ++i)
            data[i] = float(i);
        ScaleBuffer(data.data(), 0.5f, 17);
        for (uint32_t i = 0; i < 17; ++i)
            EXPECT_EQ(data[i], float(i) * 0.5f);
        // A negative count must do nothing: element 3 keeps 3 * 0.5 = 1.5 despite the gain of 0.
        ScaleBuffer(data.data(), 0.0f, -4);
        EXPECT_EQ(data[3], 1.5f);
    }
    uint16_t words[3] = {0x1234, 0xABCD, 0x00FF};
    ByteSwap16(words, 3);
    EXPECT_EQ(words[0], 0x3412);
    EXPECT_EQ(words[1], 0xCDAB);
    EXPECT_EQ(words[2], 0xFF00);
    const uint8_t in16[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    uint8_t out16[16];
    ByteSwap128(in16, out16);
    const uint8_t swapped[16] = {4, 3, 2, 1, 8, 7, 6, 5, 12, 11, 10, 9, 16, 15, 14, 13};
    EXPECT_EQ(std::memcmp(out16, swapped, 16), 0);
    uint8_t be[4];
    StoreBigEndian32(be, 0x01020304u);
    EXPECT_EQ(be[0], 1);
    EXPECT_EQ(be[3], 4);
    StoreBigEndian16(be, 0xBEEF);
    EXPECT_EQ(be[0], 0xBE);
    EXPECT_EQ(be[1], 0xEF);
}

TEST(ChannelFoldsTest, DecibelsAndCents)
{
    EXPECT_NEAR(LinearToDecibels(0.5f), -6.0206f, 1e-4);
    EXPECT_EQ(LinearToDecibels(0.0f), -1000.0f);
    EXPECT_EQ(LinearToDecibels(-1.0f), -1000.0f);
    EXPECT_FLOAT_EQ(RatioToCents(2.0f), 1200.0f);
    EXPECT_FLOAT_EQ(RatioToCents(0.5f), -1200.0f);
    // Positive but below the threshold, so this gives the floor value just as 0 does.
    EXPECT_EQ(RatioToCents(5e-26f), -100000.0f);
    EXPECT_EQ(RatioToCents(0.0f), -100000.0f);
}
} // namespace
} // namespace ko::audio::core
