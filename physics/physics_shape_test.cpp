/*
 * Checks the views that a physics shape hands out, lane by lane. Posed builds one shape with a
 * distinct value in nearly every place, the view calls copy or rearrange it, and Same compares the
 * result exactly. Calls that fill an output are also checked to return that same output, which
 * lets callers chain them. The last test covers words and storage that are read in more than one
 * way.
 */
#include "physics/physics_shape.h"

#include <gtest/gtest.h>

namespace
{
using KoMathVPU::Matrix44Affine;
using KoMathVPU::Vector4;

// Exact equality in all four lanes, w included. That works here because the values are copied or
// are short binary fractions, so no rounding enters.
bool Same(const Vector4& a, const Vector4& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

// The axis rows carry non-zero w lanes, so a view that clears or overwrites them by mistake
// differs from the source. The rotation is a quarter turn about Z, which makes swapped rows
// visible too.
PhysicsShape Posed(uint32_t type)
{
    PhysicsShape s{};
    s.transform.rows[0] = {0, 1, 0, 0.5f};
    s.transform.rows[1] = {-1, 0, 0, 0.25f};
    s.transform.rows[2] = {0, 0, 1, 0.125f};
    s.transform.rows[3] = {10, 20, 30, 1};
    s.dimensions = {1.5f, 2.5f, 3.5f, 0.75f};
    s.ownerEntry = -1;
    s.type = type;
    return s;
}

TEST(PhysicsShapeViews, BoxAndCylinderViews)
{
    // Both views are taken from the same type 0 shape: the cylinder view reads lanes x and z
    // without regard to the type.
    const PhysicsShape s = Posed(0);
    ShapeInstance box;
    EXPECT_EQ(s.GetTransformAndExtents(&box), &box);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(Same(box.transform.rows[i], s.transform.rows[i]));
    EXPECT_TRUE(Same(box.dimensions, Vector4{1.5f, 2.5f, 3.5f, 0.75f})); // the rounding radius stays

    // Radius and half-height into lanes x and y; lanes z and w keep what they held.
    ShapeInstance cylinder;
    cylinder.dimensions = {9, 9, 7, 8};
    EXPECT_EQ(s.GetTransformAndRadiusHeight(&cylinder), &cylinder);
    EXPECT_TRUE(Same(cylinder.dimensions, Vector4{1.5f, 3.5f, 7, 8}));
    EXPECT_TRUE(Same(cylinder.transform.rows[3], s.transform.rows[3]));
    Vector4 radius, halfHeight;
    EXPECT_EQ(&cylinder.SplatDimension0(radius), &radius);
    EXPECT_TRUE(Same(radius, Vector4{1.5f, 1.5f, 1.5f, 1.5f}));
    EXPECT_TRUE(Same(cylinder.SplatDimension1(halfHeight), Vector4{3.5f, 3.5f, 3.5f, 3.5f}));
}

TEST(PhysicsShapeViews, SphereAndCapsuleViews)
{
    const PhysicsShape s = Posed(3);
    Vector4 sphere;
    EXPECT_EQ(s.GetCentreAndRadius(&sphere), &sphere);
    EXPECT_TRUE(Same(sphere, Vector4{10, 20, 30, 1.5f}));

    // The inner half-length is the half-height less the cap: 3.5 − 1.5.
    CapsuleSegmentForm capsule;
    EXPECT_EQ(s.BuildInnerSegmentForm(&capsule), &capsule);
    EXPECT_TRUE(Same(capsule.centreRadius, Vector4{10, 20, 30, 1.5f}));
    // The axis is the transform's third row, with its w of 0.125 replaced by the half length.
    EXPECT_TRUE(Same(capsule.axisHalfLength, Vector4{0, 0, 1, 2.0f}));
}

TEST(PhysicsShapeViews, InstanceConstructAndCopy)
{
    const PhysicsShape s = Posed(1);
    ShapeInstance view;
    EXPECT_EQ(view.Construct(s.transform, Vector4{1, 2, 3, 4}, Vector4{5, 6, 7, 8}), &view);
    // Lanes x, y and z come from the second argument and w from the third; the 4 and the 5, 6, 7
    // are dropped.
    EXPECT_TRUE(Same(view.dimensions, Vector4{1, 2, 3, 8}));
    Matrix44Affine copy;
    EXPECT_EQ(&view.CopyTransform(copy), &copy);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(Same(copy.rows[i], s.transform.rows[i]));
}

TEST(PhysicsShapeViews, HullWordAndMeshArea)
{
    PhysicsShape s = Posed(4);
    // HullWord returns the bits of ownerEntry as unsigned, so -2 reads as 0xFFFFFFFE.
    s.ownerEntry = -2;
    EXPECT_EQ(s.HullWord(), 0xFFFFFFFEu);
    EXPECT_EQ(s.Kind(), 4u);
    s.area.mesh.enableMask[2] = 0x5;
    s.area.mesh.batchCount = 3;
    EXPECT_EQ(s.TriangleMask()[2], 0x5u);
    EXPECT_EQ(s.BatchCount(), 3);
    // The hull block and the mesh data start at the same address. Writing one overwrites the
    // other, so the type decides which may be read.
    EXPECT_EQ(static_cast<const void*>(s.HullBlock()), static_cast<const void*>(&s.area));
}
} // namespace
