/*
 * Checks the rotation rows against the textbook quaternion formula and the skinning matrices
 * against a pose worked out by hand. Both tests fill their output with a byte pattern first, so an
 * element that was wrongly skipped or wrongly written shows up.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "animation/animation_test_support.h"
#include "animation/job/skinning.h"

namespace skinning_test
{
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;
namespace data = AnimationTestData;

TEST(QuaternionToRotationRowsTest, RowsAreTheImagesOfTheAxesAndRowThreeIsZero)
{
    SkeletonPose pose;
    pose.Init();
    // A unit quaternion with every component different.
    const float n = std::sqrt(0.1f * 0.1f + 0.3f * 0.3f + 0.5f * 0.5f + 0.8f * 0.8f);
    // The negative y keeps the sums and differences such as xy + wz and xy - wz apart, so a
    // flipped sign or a transposed matrix fails.
    const float x = 0.1f / n, y = -0.3f / n, z = 0.5f / n, w = 0.8f / n;
    pose.rotations[4] = {x, y, z, w};
    Matrix44 m;
    // Row 3 must be written, not just left alone: without this fill the zero checks at the end
    // could pass on memory that happened to be zero.
    std::memset(&m, 0x7F, sizeof m);
    EXPECT_EQ(QuaternionToRotationRows(pose, &m, 4), &m);
    const float expected[3][3] = {{1 - 2 * y * y - 2 * z * z, 2 * x * y + 2 * w * z, 2 * x * z - 2 * w * y},
                                  {2 * x * y - 2 * w * z, 1 - 2 * x * x - 2 * z * z, 2 * y * z + 2 * w * x},
                                  {2 * x * z + 2 * w * y, 2 * y * z - 2 * w * x, 1 - 2 * x * x - 2 * y * y}};
    for (int r = 0; r < 3; ++r)
    {
        const float* row = &m.rows[r].x;
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(row[c], expected[r][c], 1e-6f) << r << c;
    }
    EXPECT_EQ(m.rows[3].x, 0.0f);
    EXPECT_EQ(m.rows[3].y, 0.0f);
    EXPECT_EQ(m.rows[3].z, 0.0f);
    EXPECT_EQ(m.rows[3].w, 0.0f);
}

TEST(BuildSkinningMatricesTest, NamedSlotsGetRotationAndSkinningTranslationOthersAreUntouched)
{
    data::LowMemory memory;
    Skeleton* s = data::BuildSkeleton(memory.At(0), {0, 0, 1});
    data::Bone(s, 0).bindPosition = {{1.0f, 2.0f, 3.0f, 0.0f}};
    data::Bone(s, 1).bindPosition = {{-0.5f, 0.25f, 2.0f, 0.0f}};
    // Slots run against the bone order, 3 for bone 0 and 0 for bone 2, so using the bone index as
    // the slot would fail. Bone 1 has a bind position but no slot and must write nothing.
    data::Bone(s, 0).paletteSlot = 3;
    data::Bone(s, 1).paletteSlot = SkeletonBone::kNone;
    data::Bone(s, 2).paletteSlot = 0;
    SkeletonPose pose;
    pose.Init();
    pose.SetSkeleton(s);
    // Bone 0 a quarter turn about y: R0 = (0, 0, -1), R1 = (0, 1, 0), R2 = (1, 0, 0).
    pose.rotations[0] = {0.0f, 0.70710678f, 0.0f, 0.70710678f};
    pose.translations[0] = {0.5f, -1.0f, 4.0f, 2.0f};
    Matrix44 matrices[5];
    std::memset(matrices, 0x55, sizeof matrices);
    BuildSkinningMatrices(matrices, pose, *s);
    const Matrix44& m = matrices[3];
    EXPECT_NEAR(m.rows[0].z, -1.0f, 1e-6f);
    EXPECT_NEAR(m.rows[2].x, 1.0f, 1e-6f);
    // t - (1 R0 + 2 R1 + 3 R2) = (0.5 - 3, -1 - 2, 4 + 1), lane w t.w minus the byproducts.
    EXPECT_NEAR(m.rows[3].x, -2.5f, 1e-6f);
    EXPECT_NEAR(m.rows[3].y, -3.0f, 1e-6f);
    EXPECT_NEAR(m.rows[3].z, 5.0f, 1e-6f);
    // Bone 2, identity: minus its bind position (zero here), so row 3 is its translation.
    EXPECT_EQ(matrices[0].rows[0].x, 1.0f);
    EXPECT_EQ(matrices[0].rows[3].x, 0.0f);
    // Slots 1, 2 and 4 are named by no bone. Comparing whole matrices also catches a stray write
    // to a w lane.
    for (uint32_t slot : {1u, 2u, 4u})
    {
        uint8_t expected[sizeof(Matrix44)];
        std::memset(expected, 0x55, sizeof expected);
        EXPECT_EQ(std::memcmp(&matrices[slot], expected, sizeof expected), 0) << slot;
    }
}
} // namespace skinning_test
