/*
 * Pushes 16^3 colour cubes through TintBlendDispatch and compares destination bytes with values
 * worked out from the blend's rounding and layout rules. Cube builds a source, Parameters points a
 * block at a Volume, and the test fills in sources and weights before dispatching. A Volume starts
 * as 0xCD throughout, so a byte that still holds 0xCD shows where nothing was written. The
 * blending path (two or more sources) and the copying path (one source) order their channels
 * differently, so the expectations differ too.
 */
#include "effects/postfx/tint_blend.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>


namespace tint_blend_tests
{
// One 16^3 source cube of red, green and blue bytes, and a destination with room for a wider
// row pitch than the 64 bytes a row needs.
struct Volume
{
    static constexpr uint32_t kTexels = 16 * 16 * 16;

    // The size is a row pitch times 16 rows times 16 slices: 16384 bytes at pitch 64, 24576 at
    // pitch 96.
    explicit Volume(uint32_t rowPitch = 64) : pitch(rowPitch), bytes(size_t(rowPitch) * 16 * 16, 0xCD) {}
    uint8_t* Texel(uint32_t x, uint32_t y, uint32_t z)
    {
        // A slice is 16 rows, matching the slice pitch that Parameters sets. At pitch 96, texel
        // (15, 0, 0) starts at byte 60, so t[4] is byte 64, the first padding byte.
        return bytes.data() + z * pitch * 16 + y * pitch + 4 * x;
    }

    uint32_t pitch;
    std::vector<uint8_t> bytes;
};

std::vector<uint8_t> Cube(uint8_t r, uint8_t g, uint8_t b)
{
    std::vector<uint8_t> c(3 * Volume::kTexels);
    for (uint32_t i = 0; i < Volume::kTexels; ++i)
    {
        c[3 * i] = r;
        c[3 * i + 1] = g;
        c[3 * i + 2] = b;
    }
    return c;
}

TintBlendParameters Parameters(Volume& out, uint32_t count)
{
    // The braces zero the block, so sources not set by a test are null and weights not set are 0.
    TintBlendParameters p{};
    p.edge = 16;
    p.count = count;
    p.rowPitch = out.pitch;
    p.slicePitch = out.pitch * 16;
    p.destination = out.bytes.data();
    return p;
}

TEST(TintBlend, OneSourceAtFullWeightRoundsOddBytesUpAndSetsAlpha)
{
    // Bytes 0..255 along the cube, and 200 / 100 / 50 for the worked texel.
    std::vector<uint8_t> source(3 * Volume::kTexels);
    for (uint32_t i = 0; i < source.size(); ++i)
        source[i] = uint8_t(i);
    source[0] = 200;
    source[1] = 100;
    source[2] = 50;
    std::vector<uint8_t> zero = Cube(0, 0, 0);
    Volume out;
    // A count of 7 sends a plain copy through the blending path: six sources carry weight 0 but
    // must still be non-null, or the dispatch returns early.
    TintBlendParameters p = Parameters(out, 7);
    p.sources[0] = source.data();
    p.weights[0] = 1.0f;
    for (uint32_t s = 1; s < 7; ++s)
        p.sources[s] = zero.data();
    TintBlendDispatch(p);
    const uint8_t* t0 = out.Texel(0, 0, 0);
    EXPECT_EQ(t0[0], 50);
    EXPECT_EQ(t0[1], 100);
    EXPECT_EQ(t0[2], 200);
    EXPECT_EQ(t0[3], 255);
    for (uint32_t i = 1; i < Volume::kTexels; ++i)
    {
        const uint32_t x = i % 16, y = (i / 16) % 16, z = i / 256;
        const uint8_t* t = out.Texel(x, y, z);
        for (uint32_t c = 0; c < 3; ++c)
        {
            // The blend writes blue, green, red, so channel c comes from source byte 2 - c.
            const uint32_t b = source[3 * i + 2 - c];
            // Adding 1/512 before scaling by 256 turns b into b + 0.5, and ties go to the even
            // neighbour: 3 gives 3.5 and then 4, while 4 gives 4.5 and then 4. 255 would become
            // 256 and saturates back to 255.
            const uint32_t expected = b == 255 ? 255 : (b % 2 == 0 ? b : b + 1);
            ASSERT_EQ(t[c], expected) << i << " " << c;
        }
        ASSERT_EQ(t[3], 255);
    }
}

TEST(TintBlend, WeightsBlendInRangeAndSaturateOutside)
{
    // Each case fills both cubes with one grey value. For the fourth, 100 - 3 * 50 is -50, which
    // packs to 0 through unsigned saturation.
    const struct
    {
        uint8_t a, b;
        float wa, wb;
        uint8_t expected;
    } cases[] = {
        {10, 20, 0.5f, 0.5f, 16},    // 0.05859375 -> 15.5 -> 16
        {0, 0, 0.0f, 0.0f, 0},       // 0.5 rounds to 0
        {200, 200, 1.0f, 1.0f, 255}, // past 255
        {100, 50, 1.0f, -3.0f, 0},   // below zero
        {3, 0, 1.0f, 0.0f, 4},       // odd bytes come out one higher
    };
    for (const auto& c : cases)
    {
        std::vector<uint8_t> a = Cube(c.a, c.a, c.a), b = Cube(c.b, c.b, c.b);
        Volume out;
        TintBlendParameters p = Parameters(out, 2);
        p.sources[0] = a.data();
        p.sources[1] = b.data();
        p.weights[0] = c.wa;
        p.weights[1] = c.wb;
        TintBlendDispatch(p);
        // This is the last texel of the volume, so the walk has to reach the final block of the
        // final row and slice.
        const uint8_t* t = out.Texel(15, 15, 15);
        EXPECT_EQ(t[0], c.expected) << int(c.a) << " " << int(c.b);
        EXPECT_EQ(t[2], c.expected);
        EXPECT_EQ(t[3], 255);
    }
}

TEST(TintBlend, ACountOfOneCopiesWithAlphaFirstAndThePitchesAreFollowed)
{
    std::vector<uint8_t> source = Cube(1, 2, 3);
    Volume out(96); // 32 bytes of padding after every row
    // The weights stay 0 here, because the one-source path copies bytes without reading them.
    TintBlendParameters p = Parameters(out, 1);
    p.sources[0] = source.data();
    TintBlendDispatch(p);
    for (uint32_t z : {0u, 7u, 15u})
        for (uint32_t y : {0u, 15u})
        {
            const uint8_t* t = out.Texel(15, y, z);
            EXPECT_EQ(t[0], 255);
            EXPECT_EQ(t[1], 1);
            EXPECT_EQ(t[2], 2);
            EXPECT_EQ(t[3], 3);
            EXPECT_EQ(t[4], 0xCD) << "the row's padding is not written";
        }

    // Every texel different: each one lands at its own place in the row, and nothing spills.
    std::vector<uint8_t> varied(3 * Volume::kTexels);
    for (uint32_t i = 0; i < varied.size(); ++i)
        varied[i] = uint8_t(i * 7 + 3);
    Volume copy(96);
    // The pitches and the count carry over from the first half, which works because this volume
    // also has a pitch of 96.
    p.destination = copy.bytes.data();
    p.sources[0] = varied.data();
    TintBlendDispatch(p);
    for (uint32_t z : {0u, 9u})
        for (uint32_t y : {0u, 6u})
            for (uint32_t x = 0; x < 16; ++x)
            {
                const uint32_t i = (z * 16 + y) * 16 + x;
                const uint8_t* t = copy.Texel(x, y, z);
                EXPECT_EQ(t[0], 255) << x;
                EXPECT_EQ(t[1], uint8_t(3 * i * 7 + 3)) << x;
                EXPECT_EQ(t[2], uint8_t((3 * i + 1) * 7 + 3)) << x;
                EXPECT_EQ(t[3], uint8_t((3 * i + 2) * 7 + 3)) << x;
            }
    for (uint32_t pad = 64; pad < 96; ++pad)
        EXPECT_EQ(copy.Texel(0, 3, 2)[pad], 0xCD) << pad;
}

TEST(TintBlend, NothingIsWrittenWithoutACountADestinationOrEverySource)
{
    std::vector<uint8_t> source = Cube(9, 9, 9);
    Volume out;
    // 0 and 8 fail the range check on the count; 3 passes it and is stopped by the null third
    // source.
    const uint32_t counts[] = {0, 8, 3};
    for (uint32_t count : counts)
    {
        TintBlendParameters p = Parameters(out, count);
        p.sources[0] = source.data();
        p.sources[1] = source.data(); // source 2 is missing for the count of 3
        p.weights[0] = 1.0f;
        TintBlendDispatch(p);
        EXPECT_EQ(out.bytes[0], 0xCD) << count;
    }
    TintBlendParameters p = Parameters(out, 1);
    p.sources[0] = source.data();
    // Count, source and destination are valid here, so the edge alone stops the dispatch.
    p.edge = 8;
    TintBlendDispatch(p);
    EXPECT_EQ(out.bytes[0], 0xCD);
}

} // namespace tint_blend_tests
