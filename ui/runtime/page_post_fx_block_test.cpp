/*
 * Checks that the block's reset, the parameter copy and the affine helper write exactly what they
 * should, by starting from junk bytes or placing a guard value behind the target.
 */
#include "ui/runtime/page_post_fx_block.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
TEST(PagePostFxBlockTest, ResetGivesTheDocumentedValuesOverAnyOldContent)
{
    PagePostFxBlock block;
    // A 0xBE fill makes each float non-zero, so a field that Reset skipped would fail its check
    // below.
    std::memset(static_cast<void*>(&block), 0xBE, sizeof block);
    block.Reset();
    EXPECT_TRUE(block.postFxHandle.IsNull());
    EXPECT_TRUE(block.secondHandle.IsNull());
    EXPECT_EQ(block.postFxHandle.offset, 0u);
    EXPECT_EQ(block.intensity, 0.0f);
    EXPECT_EQ(block.spare, 0.0f);
    for (float v : block.parameters.values)
        EXPECT_EQ(v, 0.0f);
    const float identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    // Compared as bytes, which also tells 0.0 from -0.0; the == checks do not.
    EXPECT_EQ(std::memcmp(&block.view.matrix, identity, sizeof identity), 0);
    EXPECT_EQ(block.view.first, 0.0f);
    EXPECT_EQ(block.view.second, 10000.0f);
    EXPECT_EQ(block.view.third, 100.0f);
    for (float z : block.view.zeros)
        EXPECT_EQ(z, 0.0f);
    for (const KoMathVPU::Vector4& e : block.extra)
        EXPECT_TRUE(e.x == 0.0f && e.y == 0.0f && e.z == 0.0f && e.w == 0.0f);
    EXPECT_EQ(block.tail[0], 0.0f);
    EXPECT_EQ(block.tail[1], 1.0f);
    EXPECT_EQ(block.tail[2], 2.0f);
    EXPECT_EQ(block.tail[3], 0.0f);
}

TEST(PagePostFxBlockTest, AssignCopiesThirteenFloatsInOrderAndNoMore)
{
    float source[14];
    for (uint32_t i = 0; i < 14; ++i)
        source[i] = 0.25f * float(i) - 1.0f;
    // The guard follows the 13 floats directly, so a copy of 14 would replace 42 with source[13],
    // which is 0.25 * 13 - 1 = 2.25.
    struct
    {
        PostFxParameters parameters;
        float guard;
    } target = {{}, 42.0f};
    target.parameters.Assign(source);
    for (uint32_t i = 0; i < 13; ++i)
        EXPECT_EQ(target.parameters.values[i], source[i]) << i;
    EXPECT_EQ(target.guard, 42.0f);
    PostFxParameters copy;
    copy.Assign(target.parameters);
    EXPECT_EQ(std::memcmp(&copy, &target.parameters, sizeof copy), 0);
}

TEST(PagePostFxBlockTest, MakeAffineMatrixClearsTheFourthColumnOnly)
{
    // The fourth column holds 5, 6, 7 and 8, so none of it matches the 0, 0, 0, 1 expected below
    // unless the helper wrote it.
    const KoMathVPU::Matrix44 source = {
        {{1.5f, 2.5f, 3.5f, 5.0f}, {-1.0f, 0.25f, 9.0f, 6.0f}, {4.0f, -2.0f, 0.5f, 7.0f}, {10.0f, 20.0f, 30.0f, 8.0f}}};
    KoMathVPU::Matrix44 out;
    std::memset(&out, 0xBE, sizeof out);
    MakeAffineMatrix44(out, source);
    const float expected[16] = {1.5f, 2.5f, 3.5f, 0.0f, -1.0f, 0.25f, 9.0f, 0.0f,
                                4.0f, -2.0f, 0.5f, 0.0f, 10.0f, 20.0f, 30.0f, 1.0f};
    EXPECT_EQ(std::memcmp(&out, expected, sizeof expected), 0);
}
} // namespace
