/*
 * Checks the areas ComputeAreas stores for five shape types and the velocity change Apply makes on
 * a test body. The two Apply tests follow one path: build a body and a shape, add both to a
 * holder, compute the areas, set a velocity, then compare the velocity after Apply with a value
 * worked out by hand.
 */
#include "physics/shape_drag.h"

#include <gtest/gtest.h>

#include "physics/physics_shape.h"
#include "physics/rigid_body_test_support.h"

namespace shape_drag_test
{
using ko::physics::ShapeDrag;
using KoMathVPU::Vector4;

// Runs InitBase on construction, so that a test can add shapes and bodies at once.
class DragHolder : public PhysicsObject
{
public:
    DragHolder() { InitBase(); }
};

// Dimensions and position are written after Init, so whatever Init puts there is replaced.
PhysicsShape DragShape(ShapeType type, const Vector4& dimensions, const Vector4& position = {0, 0, 0, 1})
{
    PhysicsShape shape{};
    shape.Init(type);
    shape.dimensions = dimensions;
    shape.transform.rows[3] = position;
    return shape;
}

TEST(ShapeDrag, AreasPerType)
{
    PhysicsShape shapes[5] = {
        DragShape(ShapeType::Box, {1, 2, 3, 0}), DragShape(ShapeType::Cylinder, {0.5f, 0, 2, 0}),
        DragShape(ShapeType::Capsule, {0.5f, 0, 2, 0}), DragShape(ShapeType::Sphere, {2, 0, 0, 0}),
        DragShape(ShapeType::TriangleMesh, {1, 1, 1, 1})};
    DragHolder object;
    for (PhysicsShape& s : shapes)
        ASSERT_TRUE(object.AddShape(&s));
    ShapeDrag drag;
    drag.ComputeAreas(&object);
    EXPECT_EQ(drag.object, &object);
    // One row per shape, in the order they were added. The capsule's straight part is 3 long, so
    // its first two areas are 2 x 1 x 3 + pi / 4 = 6.7853982.
    const float want[5][3] = {
        {24, 12, 8},                           // full faces 4 x 6, 2 x 6, 2 x 4
        {8.7853982f, 8.7853982f, 0.78539816f}, // 2 (1)(4) + pi / 4 across, pi / 4 along the axis
        {6.7853982f, 6.7853982f, 0.78539816f}, // inner half-length 1.5
        {12.566371f, 12.566371f, 12.566371f},  // 4 pi
        {0, 0, 0},
    };
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_NEAR(drag.areas[i].x, want[i][0], 1e-5f) << i;
        EXPECT_NEAR(drag.areas[i].y, want[i][1], 1e-5f) << i;
        EXPECT_NEAR(drag.areas[i].z, want[i][2], 1e-5f) << i;
    }
}

TEST(ShapeDrag, ApplySlowsTheBodyAndSkipsAShapeAtRest)
{
    RigidBody body;
    MakeTestBody(body, 2.0f, {0, 0, 0, 1});
    DragHolder object;
    ASSERT_TRUE(object.AddBody(&body));
    // Apply works through GetMainBody and does nothing without one, so the index is set by hand.
    object.mainBodyIndex = 0;
    PhysicsShape sphere = DragShape(ShapeType::Sphere, {1, 0, 0, 0});
    ASSERT_TRUE(object.AddShape(&sphere));
    ShapeDrag drag;
    drag.ComputeAreas(&object);

    // 2 m/s along x against pi m^2: F = -0.75 x pi x 4 = -9.424778; over 0.1 s on 2 kg, -0.4712389.
    body.SetLinearVelocityRaw({2, 0, 0, 0});
    drag.Apply({0.1f, 0.1f, 0.1f, 0.1f});
    EXPECT_NEAR(body.linearVelocity.x, 1.5287611f, 1e-5f);
    EXPECT_NEAR(body.linearVelocity.y, 0.0f, 1e-6f);

    // Moving no faster than 2^-23: no force, and no integration (the force already there stays).
    body.SetLinearVelocityRaw({1e-8f, 0, 0, 0});
    // A marker: integrated over 0.1 s on 2 kg, it would add 0.25 m/s to the velocity checked
    // below.
    body.SetForce({5, 0, 0, 0});
    drag.Apply({0.1f, 0.1f, 0.1f, 0.1f});
    EXPECT_EQ(body.force.x, 5.0f);
    EXPECT_EQ(body.linearVelocity.x, 1e-8f);
}

TEST(ShapeDrag, ABoxMeetsTheFlowWithTheAreasItShows)
{
    RigidBody body;
    MakeTestBody(body, 1.0f, {0, 0, 0, 1});
    DragHolder object;
    ASSERT_TRUE(object.AddBody(&body));
    object.mainBodyIndex = 0;
    PhysicsShape box = DragShape(ShapeType::Box, {1, 2, 3, 0});
    ASSERT_TRUE(object.AddShape(&box));
    ShapeDrag drag;
    drag.ComputeAreas(&object);
    // Along (0.6, 0.8, 0) at 1 m/s: p = 24 x 0.6 + 12 x 0.8 = 24, F = -18 along the motion.
    body.SetLinearVelocityRaw({0.6f, 0.8f, 0, 0});
    drag.Apply({0.01f, 0.01f, 0.01f, 0.01f});
    // 18 N on 1 kg for 0.01 s takes off 0.18 m/s, split as 0.6 x 0.18 = 0.108 and 0.8 x 0.18 =
    // 0.144.
    EXPECT_NEAR(body.linearVelocity.x, 0.6f - 0.108f, 1e-5f);
    EXPECT_NEAR(body.linearVelocity.y, 0.8f - 0.144f, 1e-5f);
}
} // namespace shape_drag_test
