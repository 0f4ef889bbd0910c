#include "effects/environment/bc1_decoder.h"

#include <gtest/gtest.h>
#include <squish.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
struct Bc1Block
{
    uint8_t bytes[8];
};

Bc1Block MakeBlock(uint16_t c0, uint16_t c1, uint8_t indexByte)
{
    Bc1Block b{};
    b.bytes[0] = uint8_t(c0);
    b.bytes[1] = uint8_t(c0 >> 8);
    b.bytes[2] = uint8_t(c1);
    b.bytes[3] = uint8_t(c1 >> 8);
    for (int i = 4; i < 8; ++i)
        b.bytes[i] = indexByte;
    return b;
}

uint8_t GreenOfUniformBlock(uint16_t c0, uint16_t c1, uint8_t indexByte)
{
    const Bc1Block b = MakeBlock(c0, c1, indexByte);
    uint8_t texels[64];
    DecodeBc1Block(texels, 16, b.bytes, 0, 0);
    for (int t = 1; t < 16; ++t)
        EXPECT_EQ(texels[4 * t + 1], texels[1]) << "texel " << t;
    return texels[1];
}
} // namespace

TEST(Bc1Decoder, GreenOfBlocksWithOneIndexEverywhere)
{
    struct Case
    {
        const char* name;
        uint16_t c0, c1;
        uint8_t indexes;
        uint8_t green;
    };
    const Case cases[] = {
        {"white over black, index 2: 5/8 of 255", 0xFFFF, 0x0000, 0xAA, 159},
        {"white over black, index 3: 3/8 of 255", 0xFFFF, 0x0000, 0xFF, 95},
        {"equal endpoints, index 3 is zero", 0x07E0, 0x07E0, 0xFF, 0},
        {"equal endpoints, index 2 is the mean", 0x07E0, 0x07E0, 0xAA, 255},
        {"c0 below c1, index 2 is the mean", 0x0000, 0x07E0, 0xAA, 127},
        {"6-bit green 63 expands to 255", 0x07E0, 0x0000, 0x00, 255},
        {"6-bit green 1 expands to 4", 0x0020, 0x0000, 0x00, 4},
        {"index 1 reads the second endpoint", 0x07E0, 0x0020, 0x55, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GreenOfUniformBlock(c.c0, c.c1, c.indexes), c.green) << c.name;
}

TEST(Bc1Decoder, FiveBitFieldsExpandAndTexelsAreBlueGreenRedAlpha)
{
    // Red 31 (bits 11-15) and blue 1 (bits 0-4): red lands in byte 2, blue in byte 0.
    const Bc1Block b = MakeBlock(0xF801, 0x0000, 0x00);
    uint8_t texels[64];
    DecodeBc1Block(texels, 16, b.bytes, 0, 0);
    EXPECT_EQ(texels[0], 8);
    EXPECT_EQ(texels[1], 0);
    EXPECT_EQ(texels[2], 255);
    EXPECT_EQ(texels[3], 255);
    // Three-colour block: index 3 is transparent black, all four bytes.
    const Bc1Block t = MakeBlock(0x0000, 0xFFFF, 0xFF);
    std::memset(texels, 0xCD, sizeof texels);
    DecodeBc1Block(texels, 16, t.bytes, 0, 0);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(texels[i], 0) << i;
}

TEST(Bc1Decoder, EachTexelReadsItsOwnIndexBitsAndRowPitch)
{
    // Row y of the block uses index (x + y) & 3 for texel x.
    Bc1Block b = MakeBlock(0xFFFF, 0x0000, 0);
    for (uint32_t y = 0; y < 4; ++y)
    {
        uint8_t bits = 0;
        for (uint32_t x = 0; x < 4; ++x)
            bits |= uint8_t(((x + y) & 3u) << (2 * x));
        b.bytes[4 + y] = bits;
    }
    const uint8_t greenOfIndex[4] = {255, 0, 159, 95};
    uint8_t texels[4 * 24];
    std::memset(texels, 0x77, sizeof texels);
    DecodeBc1Block(texels, 24, b.bytes, 0, 0);
    for (uint32_t y = 0; y < 4; ++y)
    {
        for (uint32_t x = 0; x < 4; ++x)
            EXPECT_EQ(texels[y * 24 + 4 * x + 1], greenOfIndex[(x + y) & 3u]) << x << "," << y;
        // The pitch gap is left alone.
        for (uint32_t k = 16; k < 24; ++k)
            EXPECT_EQ(texels[y * 24 + k], 0x77);
    }
}

TEST(Bc1Decoder, GreenChannelPlacesBlocksRowByRowAndKeepsToWholeBlocks)
{
    // An 8 x 8 image of four blocks, each a different uniform green of its first endpoint.
    const uint16_t greens[4] = {0x07E0, 0x0020, 0x0400, 0x0000};
    const uint8_t expected[4] = {255, 4, 130, 0};
    std::vector<uint8_t> blocks;
    for (uint16_t g : greens)
    {
        const Bc1Block b = MakeBlock(g, 0, 0x00);
        blocks.insert(blocks.end(), b.bytes, b.bytes + 8);
    }
    std::vector<uint8_t> map(64, 0xEE);
    EXPECT_EQ(DecodeBc1GreenChannel(map.data(), blocks.data(), 8, 8), 0);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x)
            EXPECT_EQ(map[y * 8 + x], expected[(y / 4) * 2 + x / 4]) << x << "," << y;

    // A 6 x 7 image holds one whole block: the map keeps its width of 6 bytes a row, and the two
    // columns and three rows past the block are not written.
    std::vector<uint8_t> narrow(42, 0xEE);
    DecodeBc1GreenChannel(narrow.data(), blocks.data(), 6, 7);
    for (uint32_t y = 0; y < 7; ++y)
        for (uint32_t x = 0; x < 6; ++x)
            EXPECT_EQ(narrow[y * 6 + x], x < 4 && y < 4 ? 255 : 0xEE) << x << "," << y;

    std::vector<uint8_t> none(64, 0xEE);
    EXPECT_EQ(DecodeBc1GreenChannel(none.data(), blocks.data(), 8, 0), 0);
    EXPECT_EQ(DecodeBc1GreenChannel(none.data(), blocks.data(), 8, -4), 0);
    for (uint8_t v : none)
        EXPECT_EQ(v, 0xEE);
}

// Blocks made by a real encoder: the endpoints and index bits it wrote read back, and the
// endpoint texels match its own decoder within the expansion's rounding.
TEST(Bc1Decoder, BlocksOfARealEncoderReadBack)
{
    std::srand(238);
    for (int trial = 0; trial < 200; ++trial)
    {
        uint8_t rgba[64];
        for (int t = 0; t < 16; ++t)
        {
            // A gradient with noise, so most blocks use all four palette entries; every tenth
            // block has transparent texels, which makes the encoder write a three-colour block.
            const int base = (trial * 37 + t * 11) % 256;
            rgba[4 * t + 0] = uint8_t(base);
            rgba[4 * t + 1] = uint8_t((base * 3 + std::rand() % 40) % 256);
            rgba[4 * t + 2] = uint8_t(255 - base);
            rgba[4 * t + 3] = uint8_t(trial % 10 == 0 && t % 5 == 0 ? 0 : 255);
        }
        uint8_t block[8];
        squish::Compress(rgba, block, squish::kDxt1);
        uint8_t theirs[64];
        squish::Decompress(theirs, block, squish::kDxt1);
        uint8_t ours[64];
        DecodeBc1Block(ours, 16, block, 0, 0);

        const uint32_t c0 = uint32_t(block[0]) | (uint32_t(block[1]) << 8);
        const uint32_t c1 = uint32_t(block[2]) | (uint32_t(block[3]) << 8);
        const uint32_t endpoints[2] = {c0, c1};
        for (int t = 0; t < 16; ++t)
        {
            const uint32_t index = (block[4 + t / 4] >> (2 * (t % 4))) & 3u;
            const uint8_t* mine = ours + 4 * t;
            const uint8_t* reference = theirs + 4 * t; // red, green, blue, alpha
            if (index < 2)
            {
                const uint32_t e = endpoints[index];
                EXPECT_EQ(mine[0], ((e & 31u) * 255u + 16u) / 31u);
                EXPECT_EQ(mine[1], (((e >> 5) & 63u) * 255u + 32u) / 63u);
                EXPECT_EQ(mine[2], (((e >> 11) & 31u) * 255u + 16u) / 31u);
                EXPECT_NEAR(mine[2], reference[0], 1) << trial << " texel " << t;
                EXPECT_NEAR(mine[1], reference[1], 1) << trial << " texel " << t;
                EXPECT_NEAR(mine[0], reference[2], 1) << trial << " texel " << t;
                EXPECT_EQ(mine[3], 255);
            }
            else if (index == 3 && c0 <= c1)
            {
                EXPECT_EQ(reference[3], 0);
                EXPECT_EQ(mine[0] | mine[1] | mine[2] | mine[3], 0);
            }
            else
            {
                // Interpolated entries lie between the two endpoints' expanded fields.
                const uint32_t shifts[3] = {0, 5, 11};
                const uint32_t masks[3] = {31, 63, 31};
                for (int k = 0; k < 3; ++k)
                {
                    const uint32_t f0 = (c0 >> shifts[k]) & masks[k];
                    const uint32_t f1 = (c1 >> shifts[k]) & masks[k];
                    const uint32_t e0 = (f0 * 255u + masks[k] / 2u + 1u) / masks[k];
                    const uint32_t e1 = (f1 * 255u + masks[k] / 2u + 1u) / masks[k];
                    EXPECT_GE(mine[k], e0 < e1 ? e0 : e1);
                    EXPECT_LE(mine[k], e0 < e1 ? e1 : e0);
                }
                EXPECT_EQ(mine[3], 255);
            }
        }
    }
}
