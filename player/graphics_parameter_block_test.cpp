/*
 * Fills a block with the byte 0x5A before resetting it, so a field that the reset misses keeps a
 * visible pattern instead of passing by chance. The first test runs the whole reset and compares
 * the fields with their defaults. The second resets one group and samples fields outside it, which
 * must still hold the pattern.
 */
#include "player/graphics_parameter_block.h"

#include <gtest/gtest.h>

#include <cstring>

namespace graphics_parameter_block_tests
{
TEST(GraphicsParameterBlock, ResetWritesEveryDefaultOverAnyOldValues)
{
    GraphicsParameterBlock block;
    std::memset(&block, 0x5A, sizeof block);
    EXPECT_TRUE(GraphicsParameterBlock::ResetAll(block));
    for (uint8_t e : block.enables)
        EXPECT_EQ(e, 0u);
    for (uint32_t w : block.words)
        EXPECT_EQ(w, 0u);
    // Exact comparison works here because the same float literals are stored and read back with no
    // arithmetic in between.
    EXPECT_EQ(block.a[0], 0.98f);
    EXPECT_EQ(block.a[1], 0.77f);
    EXPECT_EQ(block.aColour.x, 0.2627f);
    EXPECT_EQ(block.aColour.y, 0.298f);
    EXPECT_EQ(block.aColour.z, 1.0f);
    EXPECT_EQ(block.aColour.w, 1.0f);
    EXPECT_EQ(block.b[0], 0.0f);
    EXPECT_EQ(block.b[1], 0.33f);
    // One row per colour, its columns in x, y, z, w order.
    const float colours[4][4] = {{0.5f, 0.6f, 0.5f, 0.5f},
                                 {0.5f, 0.7f, 0.5f, 0.5f},
                                 {0.9765f, 0.9882f, 1.0f, 0.0f},
                                 {0.0549f, 0.2078f, 0.3765f, 1.0f}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(block.bColours[i].x, colours[i][0]) << i;
        EXPECT_EQ(block.bColours[i].y, colours[i][1]) << i;
        EXPECT_EQ(block.bColours[i].z, colours[i][2]) << i;
        EXPECT_EQ(block.bColours[i].w, colours[i][3]) << i;
    }
    const float c[5] = {0, 0, 0, 0, 1.0f};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(block.c[i], c[i]) << i;
    for (uint32_t w : block.dWords)
        EXPECT_EQ(w, 0u);
    for (const auto& v : block.dVectors)
        EXPECT_TRUE(v.x == 0 && v.y == 0 && v.z == 0 && v.w == 0);
    EXPECT_EQ(block.word, 0u);
    EXPECT_TRUE(block.e.x == 0 && block.e.y == 0 && block.e.z == 0 && block.e.w == 0);
}

TEST(GraphicsParameterBlock, EachGroupResetWritesOnlyItsGroup)
{
    GraphicsParameterBlock block;
    std::memset(&block, 0x5A, sizeof block);
    GraphicsParameterBlock::ResetGroupC(block);
    EXPECT_EQ(block.c[4], 1.0f);
    EXPECT_EQ(block.enables[0], 0x5Au);
    // Read as a float, the pattern is about 1.5e16, so it cannot be mistaken for either default.
    EXPECT_NE(block.a[0], 0.98f);
    EXPECT_NE(block.b[1], 0.33f);
    // Only the full reset clears this word; a group reset has to leave it alone.
    EXPECT_EQ(block.word, 0x5A5A5A5Au);
}
} // namespace graphics_parameter_block_tests
