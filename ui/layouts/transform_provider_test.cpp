/*
 * Checks the matrices of a root, child and grandchild chain: offsets add up along unrotated axes,
 * turn with a rotated root, and stop at a null parent. The fixture restarts the shared id counter
 * before each test, so ids can be compared with literal numbers. Rows are compared exactly, which
 * the small whole-number offsets allow.
 */
#include <gtest/gtest.h>

#include "ui/layouts/transform_provider.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace
{
void ExpectRow(const Vector4& row, float x, float y, float z, float w)
{
    EXPECT_EQ(row.x, x);
    EXPECT_EQ(row.y, y);
    EXPECT_EQ(row.z, z);
    EXPECT_EQ(row.w, w);
}

class TransformProviderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TransformProvider::ResetIdCounterForTests();
        // AssignId clears the parent, so the ids are taken first and the links set afterwards; the
        // other order would leave three unconnected elements.
        root.AssignId();
        child.AssignId();
        grandchild.AssignId();
        child.parent = &root;
        grandchild.parent = &child;
        child.position = Vector4{10, 20, 0, 0};
        grandchild.position = Vector4{1, 2, 0, 0};
    }
    UiRootElement root;
    UiPlainElement child;
    UiPlainElement grandchild;
};
} // namespace

TEST_F(TransformProviderTest, AssignIdHandsOutIdsFromZeroAndClearsTheParent)
{
    EXPECT_EQ(root.id, 0u);
    EXPECT_EQ(child.id, 1u);
    EXPECT_EQ(grandchild.id, 2u);
    EXPECT_EQ(grandchild.AssignId(), 3u);
    EXPECT_EQ(grandchild.id, 3u);
    EXPECT_EQ(grandchild.parent, nullptr);

    UiElementGroup group;
    EXPECT_EQ(group.AssignId(), 4u);
    EXPECT_EQ(group.id, 4u);
    // The group takes 4 and its children take the following ids in array order, so index 11 holds
    // 5 + 11 = 16.
    EXPECT_EQ(group.children[11].id, 16u);
    EXPECT_EQ(group.children[0].parent, &group);
}

TEST_F(TransformProviderTest, RelativeToTheParentIsTheLocalTransform)
{
    Matrix44 m;
    child.GetTransformRelativeTo(m, root.id);
    ExpectRow(m.rows[0], 1, 0, 0, 0);
    ExpectRow(m.rows[1], 0, 1, 0, 0);
    ExpectRow(m.rows[2], 0, 0, 1, 0);
    ExpectRow(m.rows[3], 10, 20, 0, 0);

    // The walk stops at child, whose parent has the root's id, giving (10 + 1, 20 + 2).
    grandchild.GetTransformRelativeTo(m, root.id);
    ExpectRow(m.rows[3], 11, 22, 0, 0);
}

TEST_F(TransformProviderTest, ARotatedParentMovesTheChildAlongItsAxes)
{
    root.transform.rows[0] = Vector4{0, 1, 0, 0};
    root.transform.rows[1] = Vector4{-1, 0, 0, 0};
    root.transform.rows[3] = Vector4{100, 200, 0, 1};
    child.position = Vector4{5, 0, 0, 0};
    Matrix44 m;
    child.GetWorldTransform(m);
    ExpectRow(m.rows[0], 0, 1, 0, 0);
    ExpectRow(m.rows[3], 100, 205, 0, 1); // the parent's fourth components pass through
    // The root's y axis is (-1, 0), so an offset of 3 along it moves x from 100 to 97.
    grandchild.position = Vector4{0, 3, 0, 0};
    grandchild.GetWorldTransform(m);
    ExpectRow(m.rows[3], 97, 205, 0, 1);
}

TEST_F(TransformProviderTest, AMissingParentEndsTheChain)
{
    child.parent = nullptr;
    Matrix44 m;
    grandchild.GetWorldTransform(m);
    ExpectRow(m.rows[3], 11, 22, 0, 0);
    // No id matches, so the walk runs on to child's null parent and still adds both offsets.
    grandchild.GetTransformRelativeTo(m, 12345); // no such ancestor
    ExpectRow(m.rows[3], 11, 22, 0, 0);
    child.GetWorldTransform(m);
    ExpectRow(m.rows[3], 10, 20, 0, 0);
}

TEST_F(TransformProviderTest, GroupsComposeLikePlainElements)
{
    UiElementGroup group;
    group.AssignId();
    group.parent = &root;
    group.position = Vector4{10, 20, 0, 0};
    group.children[3].position = Vector4{1, 2, 0, 0};
    Matrix44 m;
    group.children[3].GetTransformRelativeTo(m, root.id);
    ExpectRow(m.rows[3], 11, 22, 0, 0);
    group.GetWorldTransform(m);
    ExpectRow(m.rows[3], 10, 20, 0, 0);

    // The bound matrix comes from the top of the tree: the identity when nothing is bound.
    Matrix44 bound;
    group.children[3].GetBoundMatrix(bound);
    ExpectRow(bound.rows[0], 1, 0, 0, 0);
    ExpectRow(bound.rows[2], 0, 0, 1, 0);
    ExpectRow(bound.rows[3], 0, 0, 0, 1);
    EXPECT_EQ(group.GetAnimationPlayers(), nullptr);
}
