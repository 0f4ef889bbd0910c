/*
 * Checks the packing, pivot, interpolation and unpacking helpers against worked values, the first
 * three through tables of cases. In those table tests the output starts from a value that no case
 * expects, so a helper that left it unwritten would fail.
 */
#include "ui/runtime/ui_colour.h"

#include <gtest/gtest.h>

namespace
{
TEST(UIColourTest, LinearToSrgbPacksBytesRGBAWithoutClamping)
{
    // In the first row red 0.5 goes through the curve: 1.055 x 0.5^0.41666666 - 0.055 = 0.7354,
    // times 255 = 187.5, truncated to 0xBB in the low byte.
    const struct
    {
        float r, g, b, a;
        uint32_t packed;
    } cases[] = {
        {0.5f, 0.0f, 1.0f, 1.0f, 0xFFFF00BBu},
        {1.0f, 1.0f, 1.0f, 1.0f, 0xFFFFFFFFu},
        {0.0f, 0.0f, 0.0f, 0.0f, 0x00000000u},
        // The linear part: 0.002 x 12.92 x 255 = 6.59.
        {0.002f, 0.0f, 0.0f, 0.5f, 0x7F000006u},
        // Alpha is not converted: 0.25 x 255 = 63.75.
        {0.0f, 0.0f, 0.0f, 0.25f, 0x3F000000u},
        // Past 1 nothing clamps: alpha 2 x 255 = 510 keeps its low byte 0xFE.
        {0.0f, 0.0f, 0.0f, 2.0f, 0xFE000000u},
    };
    for (const auto& c : cases)
    {
        uint32_t out = 0x12345678u;
        DovUI::LinearToSrgbColour(out, c.r, c.g, c.b, c.a);
        EXPECT_EQ(out, c.packed) << c.r << " " << c.g << " " << c.b << " " << c.a;
    }
}

TEST(UIColourTest, AnchorPivotsFollowTheThreeByThreeGrid)
{
    // Index 5 is column 5 % 3 = 2 and row 5 / 3 = 1, so x = 1 and y = 0.5. Index 9 is the first
    // one past the grid.
    const struct
    {
        uint32_t index;
        float x, y;
    } cases[] = {{0, 0.0f, 0.0f}, {1, 0.5f, 0.0f}, {2, 1.0f, 0.0f}, {4, 0.5f, 0.5f},
                 {5, 1.0f, 0.5f}, {6, 0.0f, 1.0f}, {8, 1.0f, 1.0f}, {9, 0.0f, 0.0f}, {200, 0.0f, 0.0f}};
    for (const auto& c : cases)
    {
        KoMathVPU::Vector4 v = {7.0f, 7.0f, 7.0f, 7.0f};
        DovUI::AnchorPivot(v, c.index);
        EXPECT_EQ(v.x, c.x) << c.index;
        EXPECT_EQ(v.y, c.y) << c.index;
        EXPECT_EQ(v.z, 0.0f) << c.index;
        EXPECT_EQ(v.w, 0.0f) << c.index;
    }
}

TEST(UIColourTest, LerpPackedColourClampsTAndBlendsEachByte)
{
    // Byte 2 falls from a to b while the other three rise, so both directions are covered. At t =
    // 0.25 byte 2 is 255 - 63.75 = 191.25, which truncates to 0xBF.
    const uint32_t a = 0x10FF2000u;
    const uint32_t b = 0x90009FFFu;
    const struct
    {
        float t;
        uint32_t packed;
    } cases[] = {
        {0.0f, a},
        {-3.0f, a},
        {1.0f, b},
        {7.5f, b},
        // Bytes in order 0..3: 0x00->0xFF, 0x20->0x9F, 0xFF->0x00, 0x10->0x90, each truncated.
        {0.5f, 0x507F5F7Fu},
        {0.25f, 0x30BF3F3Fu},
    };
    for (const auto& c : cases)
    {
        uint32_t out = 0;
        DovUI::LerpPackedColour(out, a, b, c.t);
        EXPECT_EQ(out, c.packed) << c.t;
    }
}
} // namespace

namespace
{
TEST(UIColourTest, UnpackingScalesEachByteByOneOver255)
{
    KoMathVPU::Vector4 v;
    // The lowest byte goes to x, so the digits read backwards: 00, 33, FF, 80 for x, y, z, w.
    DovUI::UnpackColour(0x80FF3300u, v);
    EXPECT_FLOAT_EQ(v.x, 0.0f);
    EXPECT_FLOAT_EQ(v.y, 0x33 * 0.003921569f);
    EXPECT_FLOAT_EQ(v.z, 255 * 0.003921569f);
    EXPECT_FLOAT_EQ(v.w, 128 * 0.003921569f);
    // Opacity 0.5 on alpha 0xFF gives byte 127 (truncated); the colour bytes stay.
    DovUI::UnpackElementColour(0xFF102030u, 0.5f, v);
    EXPECT_FLOAT_EQ(v.x, 0x30 * 0.003921569f);
    EXPECT_FLOAT_EQ(v.z, 0x10 * 0.003921569f);
    EXPECT_FLOAT_EQ(v.w, 127 * 0.003921569f);
    // Opacity 0 takes alpha 0xC0 to byte 0, whose scaled value is exactly 0, so plain equality is
    // enough.
    DovUI::UnpackElementColour(0xC0000000u, 0.0f, v);
    EXPECT_EQ(v.w, 0.0f);
}
} // namespace
