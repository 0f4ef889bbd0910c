#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "audio/dsp/dsp_test_support.h"
#include "audio/dsp/sample_conversion.h"

namespace ko::audio::core
{
namespace
{
// 16-bit output arrays on a 16-byte boundary, or one sample past it.
struct Int16Out
{
    alignas(16) int16_t storage[64];
    int16_t* Get(bool misaligned) { return storage + (misaligned ? 1 : 0); }
};

TEST(SampleConversion, FloatToInt16RoundsAlignedAndTruncatesOtherwise)
{
    struct Case
    {
        float in;
        int16_t rounded, truncated;
    } cases[] = {
        {1.0f, 32767, 32767},
        {-1.0f, -32767, -32767},
        {0.5f, 16384, 16383}, // 16383.5: to even aligned, toward zero otherwise
        {-0.5f, -16384, -16383},
        {0.75f, 24575, 24575}, // 24575.25
        {0.9f, 29490, 29490},  // 29490.3...
        {0.0f, 0, 0},
        {-0.0f, 0, 0},
        {1.5f, -32768, -16386}, // out of range: -32768 rounded, the low 16 bits of 49150 truncated
        {-1.5f, -32768, 16386},
        {2.0f, -32768, -2}, // 65534
    };
    const size_t n = std::size(cases);
    ASSERT_EQ(n % 8, 3u);
    for (bool misaligned : {false, true})
        for (uint32_t count : {8u, 16u, 11u, 0u})
        {
            TestSamples in(24, misaligned);
            for (uint32_t i = 0; i < 24; ++i)
                in[i] = cases[i % n].in;
            Int16Out out;
            std::memset(out.storage, 0x55, sizeof out.storage);
            FloatToInt16(out.Get(misaligned), in.data(), count);
            const bool rounding = !misaligned && count % 8 == 0 && count != 0;
            for (uint32_t i = 0; i < count; ++i)
            {
                const Case& c = cases[i % n];
                ASSERT_EQ(out.Get(misaligned)[i], rounding ? c.rounded : c.truncated)
                    << "misaligned " << misaligned << " count " << count << " input " << c.in;
            }
            EXPECT_EQ(uint16_t(out.Get(misaligned)[count]), 0x5555u);
        }
}

TEST(SampleConversion, FloatToInt16PathsOnTheirOwn)
{
    alignas(16) float in[16];
    for (int i = 0; i < 16; ++i)
        in[i] = TestSignal(uint32_t(i), 3);
    in[3] = 0.5f;
    Int16Out a, b;
    FloatToInt16Round8(a.Get(false), in, 16);
    FloatToInt16Truncate(b.Get(false), in, 16);
    for (int i = 0; i < 16; ++i)
    {
        const double p = double(in[i]) * 32767.0;
        EXPECT_EQ(a.storage[i], int16_t(std::nearbyint(p))) << i;
        EXPECT_EQ(b.storage[i], int16_t(std::trunc(p))) << i;
    }
    EXPECT_EQ(a.storage[3], 16384);
    EXPECT_EQ(b.storage[3], 16383);
    // The truncating path takes any alignment.
    Int16Out c;
    FloatToInt16Truncate(c.Get(true), in + 1, 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(c.Get(true)[i], b.storage[i + 1]);
}

TEST(SampleConversion, FloatToInt16ClippedSaturates)
{
    const float in[] = {1.0f, -1.0f, 2.0f, -0.99999f, 0.5f, -0.5f, 1e-5f, -3.0f, 0.99999f, std::nanf("")};
    const int16_t expected[] = {32767, -32768, 32767, -32767, 16384, -16384, 0, -32768, 32767, 0};
    int16_t out[std::size(in) + 1];
    std::memset(out, 0x55, sizeof out);
    FloatToInt16Clipped(in, out, int32_t(std::size(in)));
    for (size_t i = 0; i < std::size(in); ++i)
        EXPECT_EQ(out[i], expected[i]) << in[i];
    EXPECT_EQ(uint16_t(out[std::size(in)]), 0x5555u);
    // 0.99999 * 32768 = 32767.67: truncated, not saturated.
    EXPECT_EQ(out[8], 32767);
    std::memset(out, 0x55, sizeof out);
    FloatToInt16Clipped(in, out, 0);
    FloatToInt16Clipped(in, out, -4);
    EXPECT_EQ(uint16_t(out[0]), 0x5555u);
}

TEST(SampleConversion, FloatToInt32Truncates)
{
    const float in[] = {0.5f, -0.5f, 1.0f, -1.0f, 0.99999f, 1e6f, -1e6f, std::nanf(""), 0.75f};
    const int32_t expected[] = {16383, -16383, 32767, -32767, 32766, INT32_MAX, INT32_MIN, 0, 24575};
    for (bool misaligned : {false, true})
    {
        alignas(16) int32_t storage[16];
        int32_t* out = storage + (misaligned ? 1 : 0);
        std::memset(storage, 0x55, sizeof storage);
        FloatToInt32(out, in, uint32_t(std::size(in)));
        for (size_t i = 0; i < std::size(in); ++i)
            EXPECT_EQ(out[i], expected[i]) << in[i];
        EXPECT_EQ(uint32_t(out[std::size(in)]), 0x55555555u);
        std::memset(storage, 0x55, sizeof storage);
        FloatToInt32Truncate(out, in, 3);
        EXPECT_EQ(out[2], 32767);
        EXPECT_EQ(uint32_t(out[3]), 0x55555555u);
    }
}

TEST(SampleConversion, Int16ToFloatInterleavedPadsTo256Frames)
{
    std::vector<int16_t> left(100), right(100);
    for (int i = 0; i < 100; ++i)
    {
        left[size_t(i)] = int16_t(i * 300 - 15000);
        right[size_t(i)] = int16_t(-i * 7 + 3);
    }
    left[0] = -32768;
    right[0] = 16384;
    left[99] = 1;
    right[99] = 32767;
    const int16_t* cursors[2] = {left.data(), right.data()};
    std::vector<float> out(513, 99.0f);
    Int16ToFloatInterleaved(cursors, out.data(), 2, 100);
    EXPECT_EQ(cursors[0], left.data() + 100);
    EXPECT_EQ(cursors[1], right.data() + 100);
    EXPECT_EQ(out[0], -1.0f);
    EXPECT_EQ(out[1], 0.5f);
    for (uint32_t f = 0; f < 256; ++f)
    {
        const uint32_t src = f < 100 ? f : 99;
        ASSERT_EQ(out[2 * f], float(left[src] * 3.0517578125e-5)) << f;
        ASSERT_EQ(out[2 * f + 1], float(right[src] * 3.0517578125e-5)) << f;
    }
    EXPECT_EQ(double(out[511]), 32767 * 3.0517578125e-5);
    EXPECT_EQ(double(out[200]), 3.0517578125e-5);
    EXPECT_EQ(out[512], 99.0f); // exactly 512 floats

    // A full block needs no padding; three channels interleave in order.
    std::vector<int16_t> a(256, 100), b(256, 200), c(256, 300);
    const int16_t* three[3] = {a.data(), b.data(), c.data()};
    std::vector<float> full(769, 99.0f);
    Int16ToFloatInterleaved(three, full.data(), 3, 256);
    EXPECT_EQ(full[767], float(300 * 3.0517578125e-5));
    EXPECT_EQ(full[3], float(100 * 3.0517578125e-5));
    EXPECT_EQ(full[768], 99.0f);
}

TEST(SampleConversion, SwapBytes)
{
    const unsigned char source[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    struct Case
    {
        size_t size;
        unsigned char expected[8];
    } cases[] = {
        {1, {1, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
        {2, {2, 1, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
        {3, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
        {4, {4, 3, 2, 1, 0xEE, 0xEE, 0xEE, 0xEE}},
        {8, {8, 7, 6, 5, 4, 3, 2, 1}},
        {0, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
        {6, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
        {16, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
    };
    for (const Case& c : cases)
    {
        unsigned char d[8];
        std::memset(d, 0xEE, sizeof d);
        SwapBytes(d, source, c.size);
        EXPECT_EQ(std::memcmp(d, c.expected, 8), 0) << c.size;
    }
    // In place.
    uint32_t v = 0x11223344u;
    SwapBytes4(&v, &v);
    EXPECT_EQ(v, 0x44332211u);
    uint64_t w = 0x0102030405060708ull;
    SwapBytes8(&w, &w);
    EXPECT_EQ(w, 0x0807060504030201ull);
    uint16_t h = 0xABCD;
    SwapBytes2(&h, &h);
    EXPECT_EQ(h, 0xCDABu);
}
} // namespace
} // namespace ko::audio::core
