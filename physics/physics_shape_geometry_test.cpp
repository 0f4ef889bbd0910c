/*
 * Checks physics shapes from their setup through to bounds and inertia. A test first runs one of
 * the Init calls, then writes dimensions, transform or hull centre straight into the shape, and
 * reads the result back through a view structure or GetBounds. For the round shapes the radius
 * sits in lane x of the dimensions and the half height in lane z, while a box uses x, y and z as
 * half extents. Inertia is checked apart from the shapes, by passing radii, lengths and mass as
 * splatted vectors. Expected numbers are small enough to work out by hand.
 */
#include "physics/physics_shape.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

#include "physics/physics_storage.h"

using KoMathVPU::Vector4;

using KoMathVPU::Vector4Splat;
using ko::physics::Aabb;

namespace
{
TEST(PhysicsShapeGeometry, EveryInitGivesTheIdentityZeroDimensionsAndNoOwner)
{
    PhysicsShape shape;
    // The fill makes a field that an Init leaves unwritten show up in the checks below. The one
    // object serves all the cases, so each later Init also has to overwrite what the previous type
    // left.
    std::memset(static_cast<void*>(&shape), 0x5A, sizeof shape);
    struct Case
    {
        void (PhysicsShape::*init)();
        uint32_t code;
    };
    const Case cases[] = {{&PhysicsShape::InitBox, 0},        {&PhysicsShape::InitCylinder, 1},
                          {&PhysicsShape::InitSphere, 2},     {&PhysicsShape::InitCapsule, 3},
                          {&PhysicsShape::InitTriangleMesh, 4}, {&PhysicsShape::InitConvexHull, 5}};
    for (const Case& c : cases)
    {
        (shape.*c.init)();
        EXPECT_EQ(shape.type, c.code);
        EXPECT_EQ(shape.ownerEntry, -1);
        EXPECT_EQ(shape.transform.rows[0].x, 1.0f);
        EXPECT_EQ(shape.transform.rows[2].z, 1.0f);
        EXPECT_EQ(shape.transform.rows[3].w, 0.0f);
        EXPECT_EQ(shape.dimensions.x, 0.0f);
        EXPECT_EQ(shape.dimensions.w, 0.0f);
    }
    shape.InitTriangleMesh();
    EXPECT_EQ(shape.TriangleMask()[0], ~0ull);
    EXPECT_EQ(shape.TriangleMask()[1], ~0ull);
    // The last word has only its low 48 bits set: 64 + 64 + 48 gives the 176 counted below.
    EXPECT_EQ(shape.TriangleMask()[2], 0x0000FFFFFFFFFFFFull);
    uint32_t enabled = 0;
    for (int w = 0; w < 3; ++w)
        enabled += uint32_t(__builtin_popcountll(shape.TriangleMask()[w]));
    EXPECT_EQ(enabled, 176u);
    EXPECT_EQ(shape.Batches(), nullptr);
    EXPECT_EQ(shape.BatchCount(), 0);
    shape.InitConvexHull();
    const auto* bytes = reinterpret_cast<const uint8_t*>(shape.HullBlock());
    // ASSERT rather than EXPECT, so a bad block stops at its first wrong byte and prints that
    // index.
    for (size_t i = 0; i < sizeof(HullGeometryBlock); ++i)
        ASSERT_EQ(bytes[i], 0xEA) << i;
    EXPECT_EQ(shape.hullCentre.x, 0.0f);
}

TEST(PhysicsShapeGeometry, AllocateBoxTakesAPoolRecordOrGivesNull)
{
    alignas(16) uint8_t memory[1024];
    LinearArena arena;
    arena.Init(memory, sizeof memory);
    arena.SetAlignment(16);
    ko::physics::TypedPool::Slot slots[4];
    ko::physics::TypedPool pool;
    pool.Init(&arena, slots, 4);
    // The range holds a single record although the slot table has room for four, so the second
    // AllocateBox fails for want of a record, not of a slot.
    ASSERT_NE(pool.AddRange(PhysicsShape::kBoxPoolKind, sizeof(PhysicsShape), 1), nullptr);
    PhysicsShape* box = PhysicsShape::AllocateBox(pool);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->type, 0u);
    EXPECT_EQ(PhysicsShape::AllocateBox(pool), nullptr);
}

TEST(PhysicsShapeGeometry, ViewsKeepOrLeaveTheLanesTheyShould)
{
    PhysicsShape shape;
    shape.InitBox();
    shape.dimensions = Vector4{1, 2, 3, 0.25f};
    ShapeInstance view{};
    shape.GetTransformAndExtents(&view);
    EXPECT_EQ(view.dimensions.w, 0.25f);
    shape.InitCylinder();
    shape.dimensions = Vector4{0.5f, 9.0f, 2.0f, 7.0f};
    // Lanes x and y must be replaced and z and w must survive, so all four start with values the
    // cylinder does not hold. The 9 in the shape's lane y must not reach the view: its half height
    // comes from lane z.
    view.dimensions = Vector4{-1, -1, -3, -4};
    shape.GetTransformAndRadiusHeight(&view);
    EXPECT_EQ(view.dimensions.x, 0.5f);
    EXPECT_EQ(view.dimensions.y, 2.0f);
    EXPECT_EQ(view.dimensions.z, -3.0f);
    EXPECT_EQ(view.dimensions.w, -4.0f);
    Vector4 splat{};
    EXPECT_EQ(view.GetHalfHeightSplat(splat).w, 2.0f);
    shape.InitCapsule();
    shape.dimensions = Vector4{0.5f, 0, 2.0f, 0};
    CapsuleSegmentForm form{};
    shape.BuildInnerSegmentForm(&form);
    // The segment stops where the caps begin: half height 2 less radius 0.5 leaves 1.5.
    EXPECT_EQ(form.axisHalfLength.w, 1.5f);
    EXPECT_EQ(form.centreRadius.w, 0.5f);
}

TEST(PhysicsShapeGeometry, BoundsPerType)
{
    PhysicsShape cylinder;
    cylinder.InitCylinder();
    cylinder.dimensions = Vector4{1.0f, 0, 3.0f, 0};
    // The centre moves to x = 10, so the upper x bound is 10 + 1 = 11, while y and z stay centred
    // on 0.
    cylinder.transform.rows[3] = Vector4{10, 0, 0, 0};
    Aabb box;
    ASSERT_TRUE(cylinder.GetBounds(box));
    EXPECT_FLOAT_EQ(box.maximum.z, 3.0f) << "along its axis the half height";
    EXPECT_FLOAT_EQ(box.maximum.x, 11.0f) << "across it the radius";
    EXPECT_FLOAT_EQ(box.minimum.y, -1.0f);

    PhysicsShape rotated;
    rotated.InitBox();
    rotated.dimensions = Vector4{1, 2, 3, 0};
    // A quarter turn about Z: the box's X axis points along world Y and its Y axis along world -X.
    // The half extents 1 and 2 therefore change places in the bounds, and the negative axis entry
    // must count by its size.
    rotated.transform.rows[0] = Vector4{0, 1, 0, 0};
    rotated.transform.rows[1] = Vector4{-1, 0, 0, 0};
    ASSERT_TRUE(rotated.GetBounds(box));
    EXPECT_FLOAT_EQ(box.maximum.x, 2.0f);
    EXPECT_FLOAT_EQ(box.maximum.y, 1.0f);
    EXPECT_FLOAT_EQ(box.maximum.z, 3.0f);

    PhysicsShape capsule;
    capsule.InitCapsule();
    capsule.dimensions = Vector4{0.5f, 0, 0.5f, 0};
    ASSERT_TRUE(capsule.GetBounds(box));
    EXPECT_FLOAT_EQ(box.maximum.z, 0.5f) << "a capsule whose half height is its radius is a sphere";
    EXPECT_FLOAT_EQ(box.minimum.x, -0.5f);

    PhysicsShape sphere;
    sphere.InitSphere();
    sphere.dimensions = Vector4{2, 0, 0, 0};
    ASSERT_TRUE(sphere.GetBounds(box));
    EXPECT_FLOAT_EQ(box.maximum.y, 2.0f);

    PhysicsShape hull;
    hull.InitConvexHull();
    hull.dimensions = Vector4{1, 1, 1, 0};
    // The hull's bounds are offset by its own centre as well as placed by the transform: 5 - 1 = 4
    // for the lower y.
    hull.hullCentre = Vector4{0, 5, 0, 0};
    ASSERT_TRUE(hull.GetBounds(box));
    EXPECT_FLOAT_EQ(box.minimum.y, 4.0f);
    PhysicsShape mesh;
    mesh.InitTriangleMesh();
    // GetBounds reports false for a triangle mesh, so a caller has to test the result before using
    // the box.
    EXPECT_FALSE(mesh.GetBounds(box));

    ShapeInstance view{};
    rotated.GetTransformAndExtents(&view);
    // The interval comes back as lower end in x and upper end in y. Along world X the turned box
    // reaches 2 each way, its own Y half extent.
    const Vector4 interval = view.ProjectBoxOntoAxis(Vector4{1, 0, 0, 0});
    EXPECT_FLOAT_EQ(interval.x, -2.0f);
    EXPECT_FLOAT_EQ(interval.y, 2.0f);
}

TEST(PhysicsShapeGeometry, InertiaOfTheSolidShapes)
{
    // The 9 in lane w shows that Box writes x, y and z only.
    Vector4 out{0, 0, 0, 9};
    // With half extents each axis is mass / 3 times the sum of the other two squared: 3/3 (4 + 9)
    // = 13, then 1 + 9 = 10 and 1 + 4 = 5.
    ShapeInertia::Box(out, Vector4{1, 2, 3, 0}, Vector4Splat<float>(3.0f));
    EXPECT_FLOAT_EQ(out.x, 13.0f);
    EXPECT_FLOAT_EQ(out.y, 10.0f);
    EXPECT_FLOAT_EQ(out.z, 5.0f);
    EXPECT_EQ(out.w, 9.0f);
    // The second argument is the half height, so 1.5 stands for a height of 3. About its own axis
    // the value is half of mass times radius squared, 12 / 2 = 6.
    ShapeInertia::Cylinder(out, Vector4Splat<float>(1.0f), Vector4Splat<float>(1.5f), Vector4Splat<float>(12.0f));
    EXPECT_FLOAT_EQ(out.x, 12.0f); // 12/12 (9 + 3)
    EXPECT_FLOAT_EQ(out.y, 12.0f);
    EXPECT_FLOAT_EQ(out.z, 6.0f);
    // 0.4 × 5 × 2² = 8.
    ShapeInertia::Sphere(out, Vector4Splat<float>(2.0f), Vector4Splat<float>(5.0f));
    EXPECT_FLOAT_EQ(out.x, 8.0f);
    EXPECT_FLOAT_EQ(out.z, 8.0f);
    // A capsule whose half height equals its radius: 0.4 m r^2 on every axis, w scaled too.
    out.w = 2.0f;
    // The second length is the inner half length without the caps, so 0 leaves a plain sphere: 0.4
    // × 10 × 0.25 = 1. Lane w is multiplied by the mass, 2 × 10 = 20.
    ShapeInertia::Capsule(out, Vector4Splat<float>(0.5f), Vector4Splat<float>(0.0f), Vector4Splat<float>(10.0f));
    EXPECT_FLOAT_EQ(out.x, 1.0f);
    EXPECT_FLOAT_EQ(out.y, 1.0f);
    EXPECT_FLOAT_EQ(out.z, 1.0f);
    EXPECT_FLOAT_EQ(out.w, 20.0f);
    ShapeInertia::Capsule(out, Vector4Splat<float>(1.0f), Vector4Splat<float>(1.0f), Vector4Splat<float>(1.0f));
    EXPECT_FLOAT_EQ(out.x, (1.0f + 4.0f + 0.75f + 1.6f) / 7.0f);
}
} // namespace
