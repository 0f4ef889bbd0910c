/*
 * Tests the set of bodies, shapes and joints that makes up a physics object: how it is emptied,
 * filled, posed, put to rest and bounded. The fixture empties the object and resets its bodies and
 * shapes; a test then adds members, sets mainBodyIndex where a main body matters, and attaches a
 * model if parts are involved. Part i of the model drives body i, and shapes are matched to parts
 * by counting through the parts' lists, so the order of the AddBody and AddShape calls decides
 * what moves with what.
 */
#include "physics/physics_object.h"

#include <gtest/gtest.h>

#include <cstring>

#include "physics/physics_shape.h"
#include "physics/rigid_body.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace
{
// Adds nothing, so the tests exercise the base class's own behaviour.
class PlainObject : public PhysicsObject
{
};

// Model data lives in loaded memory below 2 GiB; static storage is.
struct TestModel
{
    alignas(16) uint8_t resource[64];
    PhysicsModelRecord record;
    PhysicsModelPart parts[6];
    PhysicsModelAttachment attachments[4];
    uint32_t chassisInfo[18];
};
TestModel g_model;

// Parts with the given list counts; part 0 holds the attachments.
void BuildModel(uint32_t partCount, const uint32_t counts[][5])
{
    // Clears what an earlier test left, since the model is shared by the whole program and its
    // list counts would otherwise carry over.
    g_model = TestModel{};
    // The resource keeps the record's address as a 32-bit word at byte 40, so the cast loses
    // nothing only while g_model lies low in the address space. A model on the heap or stack could
    // be out of reach.
    const uint32_t table = uint32_t(reinterpret_cast<uintptr_t>(&g_model.record));
    std::memcpy(g_model.resource + 40, &table, 4);
    g_model.record.parts = g_model.parts;
    g_model.record.partCount = partCount;
    g_model.record.chassisInfo = g_model.chassisInfo;
    for (uint32_t i = 0; i < partCount; ++i)
    {
        // Axes stay unrotated and part i is moved i along x, so a body's place shows which part
        // put it there.
        g_model.parts[i].local = Matrix44{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {float(i), 0, 0, 1}}};
        for (int k = 0; k < 5; ++k)
            g_model.parts[i].lists[k].count = counts[i][k];
        // The first list of each part points at the same four attachments, so attachment j of any
        // part sits at y = j + 1. A first-list count above 4 would run past the array once the
        // entries are read.
        g_model.parts[i].lists[0].entries = reinterpret_cast<uint8_t*>(g_model.attachments);
    }
    for (uint32_t j = 0; j < 4; ++j)
        g_model.attachments[j].local =
            Matrix44{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, float(j + 1), 0, 1}}};
}

// GoogleTest builds a new fixture for each test, so members added in one never reach the next.
class BodySetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        object.InitBase();
        for (RigidBody& b : bodies)
            b.Reset();
        for (PhysicsShape& s : shapes)
            s.InitBox();
    }

    // There is one more body, shape and joint than the object can hold (5, 8 and 50), which lets
    // the capacity test try the append that must fail. The spare shapes[8] also serves as a
    // chassis shape outside the shape list.
    PlainObject object;
    RigidBody bodies[6];
    PhysicsShape shapes[9];
    Joint joints[51] = {};
};

TEST_F(BodySetTest, InitBaseGivesTheEmptySet)
{
    // Everything after the interface pointer.
    auto* fields = reinterpret_cast<uint8_t*>(&object.bodies);
    // Fills the fields with a nonzero pattern first, so the zeros, nulls and defaults checked
    // below must have been written by InitBase and cannot be left over from construction.
    std::memset(fields, 0x3C, size_t(reinterpret_cast<uint8_t*>(&object + 1) - fields));
    object.InitBase();
    EXPECT_EQ(object.bodyCount + object.jointCount + object.shapeCount + object.extraJointCount, 0);
    EXPECT_EQ(object.bodies[4], nullptr);
    EXPECT_EQ(object.joints[49], nullptr);
    EXPECT_EQ(object.extraJoints[9], nullptr);
    EXPECT_EQ(object.localBoundsMin.w, -0.5f);
    EXPECT_EQ(object.localBoundsMax.x, 0.5f);
    EXPECT_EQ(object.model.resource, nullptr);
    EXPECT_EQ(object.offsetMatrix.rows[1].y, 1.0f);
    EXPECT_EQ(object.offsetMatrix.rows[3].w, 0.0f);
    EXPECT_EQ(object.chassisShapeOffset.rows[2].z, 1.0f);
    EXPECT_EQ(object.boundingSphere.w, 5.0f);
    EXPECT_EQ(object.stepParameters.x, 1.5f);
    EXPECT_EQ(object.stepParameters.y, 2.0f);
    EXPECT_EQ(object.stepParameters.z, 1.5f);
    EXPECT_EQ(object.stepParameters.w, 1.5f);
    EXPECT_EQ(object.chassisShape, nullptr);
    EXPECT_EQ(object.mainBodyIndex, -1);
    EXPECT_EQ(object.stepWord, 0u);
    EXPECT_EQ(object.reservedIndex, -1);
    // With no model set, a part maps to the body of the same index.
    EXPECT_EQ(object.GetBodyForPart(3), 3);
}

TEST_F(BodySetTest, AppendsStopAtTheArrayCapacities)
{
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(object.AddBody(&bodies[i]));
    // The sixth append is refused and leaves the count at 5.
    EXPECT_FALSE(object.AddBody(&bodies[5]));
    EXPECT_EQ(object.bodyCount, 5);
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(object.AddShape(&shapes[i]));
    EXPECT_FALSE(object.AddShape(&shapes[8]));
    for (int i = 0; i < 50; ++i)
        EXPECT_TRUE(object.AddJoint(&joints[i]));
    EXPECT_FALSE(object.AddJoint(&joints[50]));
    // Reuses joints already in the main list: the extra list has its own count and its own limit
    // of 10.
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(object.AddExtraJoint(&joints[i]));
    EXPECT_FALSE(object.AddExtraJoint(&joints[10]));
    EXPECT_EQ(object.extraJointCount, 10);
    EXPECT_FALSE(object.AddBody(nullptr));
    // Wheels are numbered 1 to 4 and share their index with the body; body 0 is no wheel, so 0
    // gives null just as 5 does.
    EXPECT_EQ(object.GetWheelBody(1), &bodies[1]);
    EXPECT_EQ(object.GetWheelBody(4), &bodies[4]);
    EXPECT_EQ(object.GetWheelBody(0), nullptr);
    EXPECT_EQ(object.GetWheelBody(5), nullptr);
}

TEST_F(BodySetTest, ElementIndicesCountThroughTheShapeLists)
{
    // The rows sum to 5, 11 and 1 shapes, 17 in total. An index is the sum of the earlier parts
    // plus the element, so part 1 covers 5 to 15 and part 2 starts at 16.
    const uint32_t counts[3][5] = {{1, 2, 0, 1, 1}, {2, 1, 1, 3, 4}, {1, 0, 0, 0, 0}};
    BuildModel(3, counts);
    object.SetModel(g_model.resource, 0);
    // Part 0 holds 5 shapes; inside part 1 the order is attachments, fifth, fourth, second, third.
    EXPECT_EQ(object.GetElementIndex(0, 0), 0);
    EXPECT_EQ(object.GetElementIndex(1, 0), 5);
    EXPECT_EQ(object.GetElementIndex(1, 2), 7) << "the fifth list follows the attachments";
    EXPECT_EQ(object.GetElementIndex(1, 5), 10);
    EXPECT_EQ(object.GetElementIndex(1, 10), 15) << "the third list comes last";
    // Plain addition would give 5 + 11 = 16, which is part 2's first shape; the total, 17, cannot
    // be mistaken for a real index.
    EXPECT_EQ(object.GetElementIndex(1, 11), 17) << "past the part's shapes: the total count";
    EXPECT_EQ(object.GetElementIndex(1, 40), 17);
    EXPECT_EQ(object.GetElementIndex(2, 0), 16);
}

TEST_F(BodySetTest, SetPosePlacesBodiesAttachmentsAndTheChassisShape)
{
    const uint32_t counts[6][5] = {{2, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0},
                                   {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {3, 0, 0, 0, 0}};
    // Six parts: part 5 names a sixth body, which the set does not have.
    BuildModel(6, counts);
    object.SetModel(g_model.resource, 0);
    for (int i = 0; i < 5; ++i)
        object.AddBody(&bodies[i]);
    for (int i = 0; i < 2; ++i)
        object.AddShape(&shapes[i]);
    object.mainBodyIndex = 1;
    object.chassisShape = &shapes[8];
    // Only the position row is replaced; the axes keep the identity that InitBase gave them.
    object.chassisShapeOffset.rows[3] = Vector4{0, 0, 2, 1};
    bodies[1].linearVelocity = Vector4{3, 0, 0, 447.04f};

    // A quarter turn about y: the model's x axis points along world -z and its z axis along world
    // x.
    const Matrix44 world = {{{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {10, 20, 30, 1}}};
    object.SetPose(world);
    // Part i sits at x = i in its model: world position 10 + i x axisX.
    EXPECT_EQ(bodies[2].position.x, 10.0f);
    // Part 2's local x of 2 becomes 2 x (0, 0, -1), so z = 30 - 2 = 28 while x stays at 10.
    EXPECT_EQ(bodies[2].position.z, 28.0f);
    EXPECT_EQ(bodies[0].axisX.z, -1.0f);
    EXPECT_EQ(bodies[1].linearVelocity.x, 3.0f) << "velocities stay";
    // Part 0's attachments: shapes 0 and 1 at y = 1 and 2 over body 0.
    EXPECT_EQ(shapes[0].transform.rows[3].y, 21.0f);
    EXPECT_EQ(shapes[1].transform.rows[3].y, 22.0f);
    EXPECT_EQ(shapes[1].transform.rows[0].z, -1.0f);
    EXPECT_EQ(shapes[2].transform.rows[3].y, 0.0f) << "part 5's attachments were skipped with it";
    // The chassis shape follows the main body, two along its z axis (world x).
    EXPECT_EQ(object.chassisShape->transform.rows[3].x, 12.0f);
    EXPECT_EQ(object.chassisShape->transform.rows[3].z, 29.0f);
    EXPECT_EQ(bodies[5].position.x, 0.0f);
}

TEST_F(BodySetTest, RefreshAttachmentsPlacesTheShapesOnTheBodiesWhereTheyNowAre)
{
    // Part 0 takes shapes 0 and 1, the second of them from its second list; part 1's two
    // attachments are therefore shapes 2 and 3.
    const uint32_t counts[3][5] = {{1, 1, 0, 0, 0}, {2, 0, 0, 0, 0}, {0, 0, 0, 0, 0}};
    BuildModel(3, counts);
    object.SetModel(g_model.resource, 0);
    for (int i = 0; i < 3; ++i)
        object.AddBody(&bodies[i]);
    for (int i = 0; i < 4; ++i)
        object.AddShape(&shapes[i]);
    object.mainBodyIndex = 2;
    object.chassisShape = &shapes[8];
    object.chassisShapeOffset.rows[3] = Vector4{0, 0, 2, 1};
    // Puts body i at x = i with identity axes, the known start from which the bodies are then
    // moved.
    object.SetPose(Matrix44{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}});

    // The bodies move on their own: body 1 turned a quarter about y and lifted, body 2 slid.
    bodies[1].axisX = Vector4{0, 0, -1, 0};
    bodies[1].axisZ = Vector4{1, 0, 0, 0};
    bodies[1].position = Vector4{4, 3, -6, 1};
    bodies[2].position = Vector4{-7, 0.5f, 9, 1};
    const Vector4 bodyBefore = bodies[1].position;
    object.RefreshAttachments();
    EXPECT_EQ(bodies[1].position.x, bodyBefore.x) << "the bodies stay";
    EXPECT_EQ(bodies[1].axisX.z, -1.0f);
    // Part 0's one attachment (shape 0) rides on body 0, which did not move.
    EXPECT_EQ(shapes[0].transform.rows[3].y, 1.0f);
    // Part 1's two attachments (shapes 2 and 3, after part 0's two shapes) ride on body 1.
    EXPECT_EQ(shapes[2].transform.rows[3].x, 4.0f);
    // Body 1's height of 3 plus the attachment's own 1; the next attachment, at 2, gives 5.
    EXPECT_EQ(shapes[2].transform.rows[3].y, 4.0f);
    EXPECT_EQ(shapes[3].transform.rows[3].y, 5.0f);
    EXPECT_EQ(shapes[3].transform.rows[3].z, -6.0f);
    EXPECT_EQ(shapes[3].transform.rows[0].z, -1.0f) << "turned with the body";
    EXPECT_EQ(shapes[1].transform.rows[3].x, 0.0f) << "part 0's second-list shape is no attachment";
    // The chassis shape follows the main body.
    EXPECT_EQ(object.chassisShape->transform.rows[3].x, -7.0f);
    EXPECT_EQ(object.chassisShape->transform.rows[3].z, 11.0f);

    // Without a model only the chassis shape follows.
    bodies[2].position = Vector4{1, 1, 1, 1};
    // The shapes stay in the object, but without parts nothing links them to bodies, so shape 3
    // keeps its last place while the chassis shape still moves to z = 1 + 2 = 3.
    object.SetModel(nullptr, 0);
    object.RefreshAttachments();
    EXPECT_EQ(object.chassisShape->transform.rows[3].z, 3.0f);
    EXPECT_EQ(shapes[3].transform.rows[3].y, 5.0f);
}

TEST_F(BodySetTest, RestIsStrictAndIgnoresTheWLanes)
{
    EXPECT_FALSE(object.IsAtRest(Vector4{1, 1, 1, 1}, Vector4{1, 1, 1, 1})) << "no main body";
    object.AddBody(&bodies[0]);
    object.AddBody(&bodies[1]);
    object.mainBodyIndex = 0;
    // The w of 0 would fail against any speed limit held in a velocity's w lane, so a true result
    // shows that w is not compared.
    const Vector4 limit{0.5f, 0.5f, 0.5f, 0.0f};
    EXPECT_TRUE(object.IsAtRest(limit, limit)) << "the w lanes hold the speed limits";
    // Exactly at the limit in magnitude, with a negative sign: the test is on the absolute value,
    // and equal does not count as below.
    bodies[0].SetLinearVelocity(Vector4{0, -0.5f, 0, 0});
    EXPECT_FALSE(object.IsAtRest(limit, limit));
    bodies[0].SetLinearVelocity(Vector4{0, -0.49f, 0, 0});
    EXPECT_TRUE(object.IsAtRest(limit, limit));
    bodies[1].SetAngularVelocity(Vector4{0, 0, 0.6f, 0});
    EXPECT_FALSE(object.IsAtRest(limit, limit)) << "every body's spin counts";
    bodies[1].SetLinearVelocity(Vector4{9, 9, 9, 0});
    bodies[1].SetAngularVelocity(Vector4{});
    EXPECT_TRUE(object.IsAtRest(limit, limit)) << "only the main body's linear velocity counts";
}

TEST_F(BodySetTest, DeactivationMirrorsIntoEveryJoint)
{
    object.AddBody(&bodies[0]);
    object.AddBody(&bodies[1]);
    object.mainBodyIndex = 0;
    object.AddJoint(&joints[0]);
    object.AddExtraJoint(&joints[1]);
    bodies[1].SetLinearVelocity(Vector4{1, 2, 3, 0});
    bodies[1].SetAngularVelocity(Vector4{1, 0, 0, 0});
    bodies[1].SetForce(Vector4{5, 5, 5, 0});
    // Set apart from the force itself, to show that deactivation clears x, y and z but leaves w
    // alone.
    bodies[1].force.w = 7.0f;
    object.Deactivate();
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_TRUE(bodies[i].IsInactive());
        // This lane holds the rest time: deactivation sets it to 1 and activation puts it back to
        // 0.
        EXPECT_EQ(bodies[i].angularImpulse.w, 1.0f);
    }
    EXPECT_EQ(bodies[1].linearVelocity.y, 0.0f);
    EXPECT_EQ(bodies[1].force.x, 0.0f);
    EXPECT_EQ(bodies[1].force.w, 7.0f);
    // Bit 0 of a joint's flags follows the inactive state, in the main list and the extra list
    // alike.
    EXPECT_EQ(joints[0].flags & 1, 1);
    EXPECT_EQ(joints[1].flags & 1, 1);
    object.Activate();
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_FALSE(bodies[i].IsInactive());
        EXPECT_EQ(bodies[i].angularImpulse.w, 0.0f);
        // Activation does not bring back the velocity that deactivation cleared.
        EXPECT_EQ(bodies[i].linearVelocity.x, 0.0f);
    }
    EXPECT_EQ(joints[0].flags & 1, 0);
    EXPECT_EQ(joints[1].flags & 1, 0);

    // The main body's state spreads to the rest.
    bodies[0].SetInactive(true);
    bodies[1].SetLinearVelocity(Vector4{1, 0, 0, 0});
    object.SyncActivation();
    EXPECT_TRUE(bodies[1].IsInactive());
    EXPECT_EQ(bodies[1].linearVelocity.x, 0.0f);
    EXPECT_EQ(joints[1].flags & 1, 1);
    bodies[0].SetInactive(false);
    // When the main body is active, its rest time is copied to the others too, so the bodies count
    // towards rest together.
    bodies[0].SetRestTime(0.75f);
    object.SyncActivation();
    EXPECT_FALSE(bodies[1].IsInactive());
    EXPECT_EQ(bodies[1].angularImpulse.w, 0.75f);
    EXPECT_EQ(joints[0].flags & 1, 0);
}

TEST_F(BodySetTest, WorldMatrixBoundingSphereAndPosition)
{
    object.AddBody(&bodies[0]);
    object.mainBodyIndex = 0;
    bodies[0].position = Vector4{4, 5, 6, 1};
    // The offset applies in the main body's frame: 5 + 1 = 6 in y, and EndStep centres the sphere
    // on that same point.
    object.offsetMatrix.rows[3] = Vector4{0, 1, 0, 0};
    const Matrix44 m = object.GetWorldMatrix();
    EXPECT_EQ(m.rows[3].y, 6.0f);
    object.EndStep(Vector4{}, Vector4{}, nullptr);
    EXPECT_EQ(object.boundingSphere.x, 4.0f);
    EXPECT_EQ(object.boundingSphere.y, 6.0f);
    EXPECT_EQ(object.boundingSphere.w, 5.0f) << "the radius stays";
    EXPECT_EQ(object.GetPosition().z, 6.0f);
    bodies[0].SetFlag1(true);
    EXPECT_EQ(object.GetPosition().z, 0.0f) << "a hidden body has no position";
    // Goes to the main body even while flag 1 hides its position.
    object.SetLinearVelocity(Vector4{1, 1, 1, 0});
    EXPECT_EQ(bodies[0].linearVelocity.z, 1.0f);
}
} // namespace

namespace
{
TEST_F(BodySetTest, BoundsGiveTheRadiusWithItsMargin)
{
    object.radiusMargin = 0.5f;
    object.SetBounds(Vector4{-3, -1, -2, 0}, Vector4{1, 4, 2, 0});
    EXPECT_EQ(object.localBoundsMin.x, -3.0f);
    EXPECT_EQ(object.localBoundsMax.y, 4.0f);
    // Takes the larger magnitude on each axis, here 3, 4 and 2, so the sphere about the local
    // origin reaches the farthest corner: sqrt(29) + 0.5, about 5.89. Half the box's size would
    // give too small a radius, as the box is off centre.
    EXPECT_FLOAT_EQ(object.boundingSphere.w, std::sqrt(9.0f + 16.0f + 4.0f) + 0.5f);
    EXPECT_EQ(object.GetRadiusMarginSplat().w, 0.5f);
}
} // namespace
