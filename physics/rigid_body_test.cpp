/*
 * Checks the rigid body record and the contact impulse against separately worked values. Small
 * double-precision vector helpers rebuild the impulse formula from a body's inverse mass, world
 * inverse inertia and centre of mass, so the four-lane float results have something to be compared
 * with. The body tests write the mass, flags or angular velocity and read the effect back.
 * Throughout, force.w holds the mass and torque.w its reciprocal, beside the force and torque in
 * the other three lanes.
 */
#include "physics/contact_impulse.h"
#include "physics/rigid_body.h"

#include <cmath>
#include <gtest/gtest.h>

using KoMathVPU::Vector4;

namespace
{
struct V3
{
    double x, y, z;
};
V3 Sub(V3 a, V3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
V3 Cross(V3 a, V3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Dot(V3 a, V3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
V3 Of(const Vector4& v)
{
    return {v.x, v.y, v.z};
}
V3 Times(const Vector4 (&m)[3], V3 v)
{
    return {Dot(Of(m[0]), v), Dot(Of(m[1]), v), Dot(Of(m[2]), v)};
}

// A body turned a quarter about y, off the origin, with a symmetric world inverse inertia.
RigidBody MakeBody(float inverseMass, Vector4 position, Vector4 centreOfMass)
{
    RigidBody b;
    // The body's x axis points along world -z and its z axis along world +x, so a centre of mass
    // left unrotated would show: local (0.2, -0.1, 0.3) becomes the offset (0.3, -0.1, -0.2).
    b.axisX = Vector4{0, 0, -1, 0};
    b.axisY = Vector4{0, 1, 0, 0};
    b.axisZ = Vector4{1, 0, 0, 0};
    b.position = position;
    b.centreOfMass = centreOfMass;
    b.torque.w = inverseMass;
    b.worldInverseInertia[0] = Vector4{0.5f, 0.1f, 0.0f, 0};
    b.worldInverseInertia[1] = Vector4{0.1f, 0.25f, 0.05f, 0};
    b.worldInverseInertia[2] = Vector4{0.0f, 0.05f, 0.4f, 0};
    return b;
}

// The speed a unit impulse along n gives the point along n: inverse mass plus n . ((I^-1 (r x n))
// x r), with r taken from the world centre of mass, not from position. An r parallel to n leaves
// the inverse mass alone.
double ReferenceTerm(const RigidBody& b, V3 point, V3 n)
{
    const Vector4 com = b.GetWorldCentreOfMass();
    const V3 r = Sub(point, Of(com));
    return b.torque.w + Dot(n, Cross(Times(b.worldInverseInertia, Cross(r, n)), r));
}
} // namespace

TEST(RigidBody, RecordLayout)
{
    EXPECT_EQ(sizeof(RigidBody), 256u);
    EXPECT_EQ(alignof(RigidBody), 16u);
}

TEST(RigidBody, SetMassWritesLaneWOnlyWithAFullPrecisionReciprocal)
{
    RigidBody b;
    b.force = Vector4{1, 2, 3, 0};
    b.torque = Vector4{4, 5, 6, 0};
    for (float m : {1.0f, 1500.0f, 0.37f, 3.0f, 20.5f})
    {
        // Lanes x to z hold decoys; the mass must come from w.
        b.SetMass(Vector4{99, 98, 97, m});
        EXPECT_EQ(b.force.w, m);
        // The bound is a relative 1.5e-7, little more than one float epsilon, which a bare
        // reciprocal estimate would miss by far.
        EXPECT_NEAR(b.torque.w, 1.0f / m, 1.5e-7f / m) << m;
        EXPECT_TRUE(b.force.x == 1 && b.force.y == 2 && b.force.z == 3);
        EXPECT_TRUE(b.torque.x == 4 && b.torque.y == 5 && b.torque.z == 6);
        EXPECT_EQ(b.GetMass().y, m);
        EXPECT_EQ(b.GetInverseMass().z, b.torque.w);
    }
}

TEST(RigidBody, FlagSettersTouchOnlyTheirBit)
{
    RigidBody b;
    b.flags = 0xF9; // every bit but 1 and 2
    b.SetFlag1(true);
    EXPECT_EQ(b.flags, 0xFB);
    EXPECT_TRUE(b.TestFlagBit1());
    EXPECT_FALSE(b.TestFlagBit2());
    b.SetFlag2(true);
    EXPECT_EQ(b.flags, 0xFF);
    b.SetFlag1(false);
    EXPECT_EQ(b.flags, 0xFD);
    b.SetFlag2(false);
    EXPECT_EQ(b.flags, 0xF9);
}

TEST(RigidBody, PredictDirectionTurnsByTheAngularVelocityAndRenormalises)
{
    RigidBody b;
    // Lane w is filled with a large number that must not reach the turned direction.
    b.angularVelocity = Vector4{0, 2.0f, 0, 1490.13f};
    Vector4 out;
    const Vector4 direction{1, 0, 0, 0};
    b.PredictDirection(out, direction, KoMathVPU::Vector4Splat(0.05f));
    // w = (0, 0.1, 0): d + w x d = (1, 0, -0.1), then made unit.
    const float l = std::sqrt(1.01f);
    EXPECT_NEAR(out.x, 1.0f / l, 1e-6f);
    EXPECT_NEAR(out.y, 0.0f, 1e-6f);
    EXPECT_NEAR(out.z, -0.1f / l, 1e-6f);

    // No spin: the direction is only normalised.
    b.angularVelocity = Vector4{0, 0, 0, 0};
    b.PredictDirection(out, Vector4{0, 3, 4, 0}, KoMathVPU::Vector4Splat(1.0f));
    EXPECT_NEAR(out.y, 0.6f, 1e-6f);
    EXPECT_NEAR(out.z, 0.8f, 1e-6f);
}

TEST(ContactImpulse, MatchesTheFormulaForEachRestitutionLane)
{
    const RigidBody a = MakeBody(0.5f, Vector4{1, 2, 3, 0}, Vector4{0.2f, -0.1f, 0.3f, 0});
    const RigidBody b = MakeBody(0.1f, Vector4{-2, 0, 1, 0}, Vector4{0, 0.5f, 0, 0});
    const Vector4 point{0.5f, 1.0f, 2.0f, 0};
    const float h = std::sqrt(0.5f);
    const Vector4 normal{0, h, h, 0};
    const Vector4 relative{1.0f, -3.0f, 0.5f, 0};
    const Vector4 restitution{0.0f, 0.25f, 0.5f, 1.0f};

    Vector4 j, t1, t2;
    ContactImpulseWithTerms(j, a, b, point, relative, normal, restitution, t1, t2);

    const V3 p = Of(point), n = Of(normal);
    const double k1 = ReferenceTerm(a, p, n), k2 = ReferenceTerm(b, p, n);
    const double vn = Dot(Of(relative), n);
    const float e[4] = {0.0f, 0.25f, 0.5f, 1.0f};
    const float lanes[4] = {j.x, j.y, j.z, j.w};
    for (int i = 0; i < 4; ++i)
    {
        // vn is about -1.77 here, so the lane with restitution 1 gets twice the magnitude of the
        // lane with 0.
        const double expected = std::fabs(-(1.0 + e[i]) * vn / (k1 + k2));
        EXPECT_NEAR(lanes[i], expected, 1e-5 * expected) << "lane " << i;
        EXPECT_GE(lanes[i], 0.0f);
    }
    EXPECT_NEAR(t1.x, k1, 1e-5);
    EXPECT_EQ(t1.x, t1.w);
    EXPECT_NEAR(t2.y, k2, 1e-5);
    EXPECT_EQ(t2.y, t2.z);

    // A separating contact gives the same magnitudes: the lanes are made non-negative.
    Vector4 flipped;
    ContactImpulse(flipped, a, b, point, Vector4{-1.0f, 3.0f, -0.5f, 0}, normal, restitution);
    EXPECT_FLOAT_EQ(flipped.z, j.z);
    EXPECT_GE(flipped.x, 0.0f);
}
