#include "collision/narrowphase/hull_pair_tests.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "collision/hulls/convex_hull_test_support.h"
#include "collision/hulls/library_constants.h"
#include "collision/narrowphase/box_triangle_axes.h"
#include "collision/narrowphase/hull_shape_test_support.h"
#include "collision/narrowphase/narrowphase_test_support.h"
#include "collision/narrowphase/pair_tests.h"

namespace
{
using namespace ko::collision;
using namespace ko::collision::test;

constexpr float kHcTol = 2e-5f;

void ExpectNear3(const Vector4& v, float x, float y, float z, float tol = kHcTol)
{
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

struct HcOutput
{
    ContactPoint out[16];
    int32_t counter = 3;
};

int32_t RunBoxCapsule(HcOutput& o, const ShapeInstance& box, const CapsuleSegmentForm& capsule, float margin,
                      int32_t capacity = 16)
{
    return BoxCapsuleTest(box, capsule, 21, 22, 31, 32, Vector4{margin, margin, margin, margin}, &o.counter,
                          o.out, capacity);
}

const ShapeInstance kHcBox = BoxView({0, 0, 0, 0}, {1, 0.5f, 1, 0});

TEST(BoxCapsuleTest, CapsuleLyingOnTheFaceGivesBothEndsCapsuleFirst)
{
    HcOutput o;
    ASSERT_EQ(RunBoxCapsule(o, kHcBox, CapsuleView({0, 0.8f, 0, 0}, 0.4f, {1, 0, 0, 0}, 0.5f), 0), 3);
    ExpectNear3(o.out[0].normal, 0, 1, 0);
    EXPECT_NEAR(o.out[0].point1.x, 0.0f, kHcTol);
    float xs[2];
    for (int i = 1; i <= 2; ++i)
    {
        const ContactPoint& r = o.out[i];
        ExpectNear3(r.normal, 0, 1, 0);
        EXPECT_NEAR(r.point1.y, 0.4f, kHcTol);
        EXPECT_NEAR(r.point2.y, 0.5f, kHcTol);
        EXPECT_NEAR(r.point1.x, r.point2.x, kHcTol);
        EXPECT_EQ(r.kindFirst, 3);
        EXPECT_EQ(r.kindSecond, 0);
        EXPECT_EQ(r.tag1First, 22);
        EXPECT_EQ(r.tag1Second, 21);
        EXPECT_EQ(r.tag2First, 32);
        EXPECT_EQ(r.tag2Second, 31);
        xs[i - 1] = r.point1.x;
    }
    EXPECT_NEAR(std::fmin(xs[0], xs[1]), -0.5f, kHcTol);
    EXPECT_NEAR(std::fmax(xs[0], xs[1]), 0.5f, kHcTol);
    EXPECT_EQ(o.out[0].kindFirst, 3);
    EXPECT_EQ(o.counter, 3);

    // Hanging over the edge: clipped to the face.
    HcOutput over;
    ASSERT_EQ(RunBoxCapsule(over, kHcBox, CapsuleView({1, 0.8f, 0, 0}, 0.4f, {1, 0, 0, 0}, 0.5f), 0), 3);
    EXPECT_NEAR(std::fmin(over.out[1].point1.x, over.out[2].point1.x), 0.5f, kHcTol);
    EXPECT_NEAR(std::fmax(over.out[1].point1.x, over.out[2].point1.x), 1.0f, kHcTol);
}

TEST(BoxCapsuleTest, TiltStandingAndEdgeCases)
{
    struct Case
    {
        const char* name;
        Vector4 centre, axis;
        int32_t records;
    };
    const float deg = 3.14159265f / 180.0f;
    const float s = std::sqrt(0.5f);
    const Case cases[] = {
        {"2 degrees", {0, 0.8f, 0, 0}, {std::cos(2 * deg), std::sin(2 * deg), 0, 0}, 3},
        {"3 degrees", {0, 0.8f, 0, 0}, {std::cos(3 * deg), std::sin(3 * deg), 0, 0}, 2},
        {"standing", {0, 1.3f, 0, 0}, {0, 1, 0, 0}, 2},
        {"over the z edge", {1.2f, 0.7f, 0, 0}, {s, -s, 0, 0}, 2},
    };
    for (const Case& c : cases)
    {
        HcOutput o;
        EXPECT_EQ(RunBoxCapsule(o, kHcBox, CapsuleView(c.centre, 0.4f, c.axis, 0.5f), 0), c.records)
            << c.name;
    }
    HcOutput edge;
    ASSERT_EQ(RunBoxCapsule(edge, kHcBox, CapsuleView({1.2f, 0.7f, 0, 0}, 0.4f, {s, -s, 0, 0}, 0.5f), 0), 2);
    ExpectNear3(edge.out[1].normal, 0.70710677f, 0.70710677f, 0, 1e-4f);
    ExpectNear3(edge.out[1].point2, 1.0f, 0.5f, edge.out[1].point2.z, 1e-4f);
}

TEST(BoxCapsuleTest, ReachMarginRoundingAndCapacity)
{
    // Gap 0.3 beyond the reach: nothing; a margin covering it: a positive separation.
    const CapsuleSegmentForm far = CapsuleView({0, 1.2f, 0, 0}, 0.4f, {1, 0, 0, 0}, 0.5f);
    HcOutput none;
    EXPECT_EQ(RunBoxCapsule(none, kHcBox, far, 0), 0);
    HcOutput within;
    ASSERT_EQ(RunBoxCapsule(within, kHcBox, far, 0.5f), 3);
    const ContactPoint& r = within.out[1];
    EXPECT_NEAR((r.point1.y - r.point2.y) * r.normal.y, 0.3f, kHcTol);

    // A rounded box: its points lie 0.1 outside the sharp face.
    HcOutput rounded;
    ASSERT_EQ(RunBoxCapsule(rounded, BoxView({0, 0, 0, 0}, {1, 0.5f, 1, 0.1f}),
                            CapsuleView({0, 0.8f, 0, 0}, 0.4f, {1, 0, 0, 0}, 0.5f), 0),
              3);
    EXPECT_NEAR(rounded.out[1].point2.y, 0.6f, kHcTol);

    // Room for the summary and one point: the summary is that point.
    HcOutput two;
    ASSERT_EQ(RunBoxCapsule(two, kHcBox, CapsuleView({0, 0.8f, 0, 0}, 0.4f, {1, 0, 0, 0}, 0.5f), 0, 2), 2);
    ExpectNear3(two.out[0].point1, two.out[1].point1.x, two.out[1].point1.y, two.out[1].point1.z, 1e-6f);
    ExpectNear3(two.out[0].point2, two.out[1].point2.x, two.out[1].point2.y, two.out[1].point2.z, 1e-6f);
}

using HcHullShape = HullShapeFixture;

int32_t RunSphereHull(HcOutput& o, const Vector4& sphere, const PhysicsShape& hull, float margin = 0)
{
    return SphereHullTest(sphere, hull, 41, 42, 51, 52, Vector4{margin, margin, margin, margin}, &o.counter,
                          o.out, 16);
}

int32_t RunCapsuleHull(HcOutput& o, const CapsuleSegmentForm& capsule, const PhysicsShape& hull,
                       float margin = 0)
{
    return CapsuleHullTest(capsule, hull, 41, 42, 51, 52, Vector4{margin, margin, margin, margin}, &o.counter,
                           o.out, 16);
}

TEST(SphereHullTest, TouchingAFaceGivesTheCentresFootHullFirst)
{
    const HcHullShape cube(TestHull::Cube(), {2, 0, 0, 0});
    HcOutput o;
    ASSERT_EQ(RunSphereHull(o, {2.25f, 1.4f, 0.5f, 0.5f}, cube.shape), 2);
    const ContactPoint& p = o.out[1];
    ExpectNear3(p.normal, 0, -1, 0);
    ExpectNear3(p.point1, 2.25f, 1.0f, 0.5f);
    ExpectNear3(p.point2, 2.25f, 0.9f, 0.5f);
    EXPECT_EQ(p.kindFirst, 5);
    EXPECT_EQ(p.kindSecond, 2);
    EXPECT_EQ(p.tag1First, 42);
    EXPECT_EQ(p.tag1Second, 41);
    EXPECT_EQ(p.tag2First, 52);
    EXPECT_EQ(p.tag2Second, 51);
    ExpectNear3(o.out[0].point1, 2.25f, 1.0f, 0.5f);

    // Beyond the radius: nothing; a margin covering the gap: a point with the gap.
    HcOutput far;
    EXPECT_EQ(RunSphereHull(far, {2, 1.8f, 0, 0.5f}, cube.shape), 0);
    HcOutput within;
    ASSERT_EQ(RunSphereHull(within, {2, 1.8f, 0, 0.5f}, cube.shape, 0.5f), 2);
    EXPECT_NEAR(within.out[1].point1.y - within.out[1].point2.y, -0.3f, kHcTol);
}

TEST(SphereHullTest, SphereOffAnEdgeTakesTheDirectionBetweenThePoints)
{
    // Nearest the hull's edge at (1, 1, z): one pair, the normal along their difference.
    const HcHullShape cube(TestHull::Cube(), {0, 0, 0, 0});
    HcOutput o;
    ASSERT_EQ(RunSphereHull(o, {1.5f, 1.5f, 0, 0.75f}, cube.shape), 2);
    const float s = std::sqrt(0.5f);
    ExpectNear3(o.out[1].normal, -s, -s, 0, 1e-4f);
    ExpectNear3(o.out[1].point1, 1, 1, 0, 1e-4f);
}

TEST(SphereHullTest, AFaceTooLargeForTheBufferWritesNothing)
{
    // 31 face vertices leave the builder one slot; 32 leave none.
    const HcHullShape prism31(TestHull::Prism(31), {0, 0, 0, 0});
    HcOutput fits;
    EXPECT_EQ(RunSphereHull(fits, {0.1f, 0.2f, 1.3f, 0.5f}, prism31.shape), 2);
    const HcHullShape prism32(TestHull::Prism(32), {0, 0, 0, 0});
    HcOutput full;
    EXPECT_EQ(RunSphereHull(full, {0.1f, 0.2f, 1.3f, 0.5f}, prism32.shape), 0);
}

// Off the rim of a 32-sided cap, 20 degrees from the cap's normal: the hull's feature is the rim
// edge, not the cap (whose 32 vertices would fill the buffer), since the sphere takes the tight
// parallel threshold; so the contact is written, at the rim.
TEST(SphereHullTest, OffTheRimOfALargeCapTheRimEdgeGivesTheContact)
{
    const HcHullShape prism(TestHull::Prism(32), {0, 0, 0, 0});
    const float half = 3.14159265f / 32.0f;
    const float rim = std::cos(half);
    const Vector4 foot{rim * std::cos(half), rim * std::sin(half), 1.0f, 0};
    const float tilt = 20.0f * 3.14159265f / 180.0f;
    const Vector4 out{std::sin(tilt) * std::cos(half), std::sin(tilt) * std::sin(half), std::cos(tilt), 0};
    const Vector4 sphere{foot.x + 0.6f * out.x, foot.y + 0.6f * out.y, foot.z + 0.6f * out.z, 0.5f};
    HcOutput o;
    ASSERT_EQ(RunSphereHull(o, sphere, prism.shape, 0.2f), 2);
    ExpectNear3(o.out[1].normal, -out.x, -out.y, -out.z, 1e-4f);
    ExpectNear3(o.out[1].point1, foot.x, foot.y, foot.z, 1e-4f);
}

TEST(CapsuleHullTest, LyingStandingAndOutOfReach)
{
    const HcHullShape cube(TestHull::Cube(), {2, 0, 0, 0});
    HcOutput lying;
    ASSERT_EQ(RunCapsuleHull(lying, CapsuleView({2, 1.2f, 0, 0}, 0.25f, {1, 0, 0, 0}, 0.5f), cube.shape), 3);
    EXPECT_EQ(lying.out[1].kindSecond, 3);
    for (int i = 1; i <= 2; ++i)
    {
        ExpectNear3(lying.out[i].normal, 0, -1, 0);
        EXPECT_NEAR(lying.out[i].point1.y, 1.0f, kHcTol);
        EXPECT_NEAR(lying.out[i].point2.y, 0.95f, kHcTol);
    }
    EXPECT_NEAR(std::fmin(lying.out[1].point1.x, lying.out[2].point1.x), 1.5f, kHcTol);
    EXPECT_NEAR(std::fmax(lying.out[1].point1.x, lying.out[2].point1.x), 2.5f, kHcTol);

    HcOutput standing;
    ASSERT_EQ(RunCapsuleHull(standing, CapsuleView({2, 1.7f, 0, 0}, 0.25f, {0, 1, 0, 0}, 0.5f), cube.shape),
              2);
    ExpectNear3(standing.out[1].point2, 2, 0.95f, 0);

    HcOutput far;
    EXPECT_EQ(RunCapsuleHull(far, CapsuleView({2, 1.5f, 0, 0}, 0.25f, {1, 0, 0, 0}, 0.5f), cube.shape), 0);
}

int32_t RunHullHull(HcOutput& o, const PhysicsShape& a, const PhysicsShape& b, float margin)
{
    return HullHullTest(a, b, 61, 62, 7, 8, 71, 72, Vector4{margin, margin, margin, margin}, &o.counter,
                        o.out, 16);
}

TEST(HullHullTest, StackedCubesGiveTheFaceOverlapFromBTowardA)
{
    const HcHullShape a(TestHull::Cube(), {1, 2, 3, 0});
    const HcHullShape b(TestHull::Cube(), {1.5f, 3.9f, 3, 0});
    HcOutput o;
    ASSERT_EQ(RunHullHull(o, a.shape, b.shape, 0), 5);
    for (int i = 0; i < 5; ++i)
    {
        const ContactPoint& r = o.out[i];
        ExpectNear3(r.normal, 0, -1, 0);
        EXPECT_NEAR(r.point1.y, 3.0f, kHcTol);
        EXPECT_NEAR(r.point2.y, 2.9f, kHcTol);
        EXPECT_GE(r.point1.x, 0.5f - kHcTol);
        EXPECT_LE(r.point1.x, 2.0f + kHcTol);
        EXPECT_EQ(r.kindFirst, 5);
        EXPECT_EQ(r.kindSecond, 5);
        EXPECT_EQ(r.tag1First, 61);
        EXPECT_EQ(r.subIndexFirst, 7);
        EXPECT_EQ(r.subIndexSecond, 8);
        EXPECT_EQ(r.tag2Second, 72);
    }
    ExpectNear3(o.out[0].point1, 1.25f, 3.0f, 3.0f);
}

// The hull pairs read each hull's feature with the threshold 1 - 0.19 (faces within about 25
// degrees), not the 2.6-degree cone of the sphere, capsule, cylinder and box kernels: cubes 20
// degrees apart meet face to face, not on B's edge alone.
TEST(HullHullTest, CubesTwentyDegreesApartMeetFaceToFace)
{
    const HcHullShape a(TestHull::Cube(), {0, 0, 0, 0});
    HcHullShape b(TestHull::Cube(), {0, 0, 0, 0});
    const float angle = 0.34906585f; // 20 degrees about x
    const float c = std::cos(angle), s = std::sin(angle);
    b.shape.transform.rows[1] = {0, c, s, 0};
    b.shape.transform.rows[2] = {0, -s, c, 0};
    // B's lowest edge 0.05 above A's top face.
    b.shape.transform.rows[3] = {0.2f, 0, 1.05f + c + s, 0};
    HcOutput o;
    const int32_t count = RunHullHull(o, a.shape, b.shape, 0.6f);
    EXPECT_GE(count, 4) << "a face of B against A's top face, not B's edge alone";
}

TEST(HullHullTest, BoxPreTestAtAndBeyondTheMargin)
{
    // Boxes and hulls 0.5 apart: a margin of exactly 0.5 writes, a smaller one writes nothing.
    const HcHullShape a(TestHull::Cube(), {0, 0, 0, 0});
    const HcHullShape b(TestHull::Cube(), {2.5f, 0, 0, 0});
    HcOutput at;
    ASSERT_EQ(RunHullHull(at, a.shape, b.shape, 0.5f), 5);
    EXPECT_NEAR(at.out[1].point1.x - at.out[1].point2.x, -0.5f, kHcTol);
    HcOutput beyond;
    for (ContactPoint& r : beyond.out)
        r = DistinctRecord();
    EXPECT_EQ(RunHullHull(beyond, a.shape, b.shape, 0.49f), 0);
    EXPECT_TRUE(BytesEqual(beyond.out[0], DistinctRecord()));
    EXPECT_EQ(beyond.counter, 3);
}

TEST(HullHullTest, OffCentreHullUsesItsOwnBox)
{
    // A's vertices span x 2..4 about its origin: touching B at x 4.5..6.5 within the margin.
    const HcHullShape a(ShiftedCube({3, 0, 0}), {0, 0, 0, 0});
    const HcHullShape b(TestHull::Cube(), {5.5f, 0, 0, 0});
    HcOutput o;
    EXPECT_EQ(RunHullHull(o, a.shape, b.shape, 0.6f), 5);
    ExpectNear3(o.out[0].normal, -1, 0, 0);
    // Turned about z by 90 degrees, the same hull's box lies along +y.
    HcHullShape turned(ShiftedCube({3, 0, 0}), {0, 0, 0, 0});
    turned.shape.transform.rows[0] = {0, 1, 0, 0};
    turned.shape.transform.rows[1] = {-1, 0, 0, 0};
    const HcHullShape above(TestHull::Cube(), {0, 5.5f, 0, 0});
    HcOutput t;
    EXPECT_EQ(RunHullHull(t, turned.shape, above.shape, 0.6f), 5);
    HcOutput miss;
    EXPECT_EQ(RunHullHull(miss, turned.shape, b.shape, 0.6f), 0);
}

TEST(HullHullTest, AFeatureFillingTheBufferWritesNothing)
{
    // A's top face has 33 vertices: no room for B's feature or any pair.
    const HcHullShape a(TestHull::Prism(33), {0, 0, 0, 0});
    const HcHullShape b(TestHull::Cube(), {0, 0, 1.9f, 0});
    HcOutput o;
    EXPECT_EQ(RunHullHull(o, a.shape, b.shape, 0), 0);
    // 16 and 4 vertices leave six pairs of room.
    const HcHullShape a16(TestHull::Prism(16), {0, 0, 0, 0});
    HcOutput fits;
    EXPECT_GE(RunHullHull(fits, a16.shape, b.shape, 0), 2);
}

// A flat triangle at height z, wound to face +z (or -z), covering x0..x0+7, y0..y0+7.
void HcFlatTriangle(MeshBatchFixture& f, int lane, float x0, float y0, float z, bool up = true,
                    uint32_t word = 0)
{
    const Vector4 a{x0, y0, z, 0}, b{x0 + 7, y0, z, 0}, c{x0, y0 + 7, z, 0};
    if (up)
        PutBatchTriangle(f.batch, lane, a, b, c, word);
    else
        PutBatchTriangle(f.batch, lane, a, c, b, word);
}

int32_t RunHullMesh(MeshBatchFixture& f, const PhysicsShape& hull, float margin, int32_t first = 8)
{
    return HullTriangleBatchTest(f.batch, hull, 81, 82, f.mask, first, 7, 91, 92,
                                 Vector4{margin, margin, margin, margin}, &f.counter, nullptr, f.out, 24);
}

TEST(HullTriangleBatchTest, ExactAndBoxPathsGiveTheFaceHullFirst)
{
    const HcHullShape cube(TestHull::Cube(), {1, 2, 3, 0});
    struct Case
    {
        const char* name;
        float gap, margin;
        int32_t records;
    };
    // 0.05: the exact search; 0.15: the box's own axis; beyond the margin: nothing.
    const Case cases[] = {{"exact", 0.05f, 0.1f, 5}, {"box", 0.15f, 0.2f, 5}, {"beyond", 0.15f, 0.1f, 0}};
    for (const Case& c : cases)
    {
        MeshBatchFixture f;
        HcFlatTriangle(f, 2, -1, 0, 2.0f - c.gap, true, 0x1234u);
        ASSERT_EQ(RunHullMesh(f, cube.shape, c.margin), c.records) << c.name;
        for (int i = 0; i < c.records; ++i)
        {
            const ContactPoint& r = f.out[i];
            ExpectNear3(r.normal, 0, 0, 1);
            EXPECT_NEAR(r.point1.z, 2.0f, kHcTol) << c.name;
            EXPECT_NEAR(r.point2.z, 2.0f - c.gap, kHcTol) << c.name;
            EXPECT_EQ(r.kindFirst, 5);
            EXPECT_EQ(r.kindSecond, 4);
            EXPECT_EQ(r.tag1First, 82);
            EXPECT_EQ(r.tag1Second, 81);
            EXPECT_EQ(r.tag2First, 92);
            EXPECT_EQ(r.subIndexFirst, 7);
            EXPECT_EQ(r.subIndexSecond, 10);
            if (i > 0)
            {
                EXPECT_EQ(W(r.point2), 0x1234u);
            }
        }
    }
}

TEST(HullTriangleBatchTest, SkippedLanesBackFacesAndAnOffCentreHull)
{
    const HcHullShape cube(TestHull::Cube(), {1, 2, 3, 0});
    MeshBatchFixture f;
    HcFlatTriangle(f, 0, -1, 0, 1.95f);
    f.batch.presence.x = 0.0f; // no triangle in lane 0
    HcFlatTriangle(f, 1, -1, 0, 1.95f);
    f.mask[0] &= ~(1ull << 9);                 // triangle 9 disabled
    HcFlatTriangle(f, 3, -1, 0, 1.95f, false); // seen from behind
    EXPECT_EQ(RunHullMesh(f, cube.shape, 0.1f), 0);
    EXPECT_TRUE(BytesEqual(f.out[0], DistinctRecord()));
    EXPECT_EQ(f.counter, 5);

    // The hull's vertices span x 3..5 in the world: found through its own box.
    const HcHullShape shifted(ShiftedCube({3, 0, 0}), {1, 2, 3, 0});
    MeshBatchFixture g;
    HcFlatTriangle(g, 0, 2.5f, 0, 1.95f);
    ASSERT_EQ(RunHullMesh(g, shifted.shape, 0.1f), 5);
    for (int i = 1; i < 5; ++i)
    {
        EXPECT_GE(g.out[i].point1.x, 3.0f - kHcTol);
        EXPECT_LE(g.out[i].point1.x, 5.0f + kHcTol);
    }
}

TEST(HullTriangleBatchTest, BoxPathNeedsTheBoxSeparationStrictlyInsideTheMargin)
{
    const HcHullShape cube(TestHull::Cube(), {1, 2, 3, 0});
    MeshBatchFixture probe;
    HcFlatTriangle(probe, 0, -1, 0, 1.8f);
    // The box search's own value for this triangle, relative to the hull's position.
    TrianglePoints w{};
    BatchTriangle t;
    probe.batch.GetTriangle(0, t);
    const Vector4* v[3] = {&t.v0, &t.v1, &t.v2};
    for (int j = 0; j < 3; ++j)
        w.p[j] = Vector4{v[j]->x - 1, v[j]->y - 2, v[j]->z - 3, v[j]->w - 3};
    const OrientedBoxRecord box{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, {0, 0, 0, 0}, {1, 1, 1, 1}};
    Vector4 sBox, aBox;
    OrientedBoxTriangleSat(box, w, VecConst::PointNine, sBox, aBox);
    ASSERT_GT(sBox.x, 0.1f);

    EXPECT_EQ(RunHullMesh(probe, cube.shape, sBox.x), 0);
    MeshBatchFixture inside;
    HcFlatTriangle(inside, 0, -1, 0, 1.8f);
    EXPECT_EQ(RunHullMesh(inside, cube.shape, std::nextafter(sBox.x, 1.0f)), 5);

    // A triangle without area: its box separation is not a number and it is skipped.
    MeshBatchFixture flat;
    PutBatchTriangle(flat.batch, 0, {0, 2, 1.95f, 0}, {1, 2, 1.95f, 0}, {2, 2, 1.95f, 0});
    EXPECT_EQ(RunHullMesh(flat, cube.shape, 0.5f), 0);
}

TEST(HullTriangleContacts, EdgeOnTriangleAndTheFaceThresholds)
{
    // A triangle standing on its edge below the cube's bottom face: the edge against the face.
    const HcHullShape cube(TestHull::Cube(), {0, 0, 0, 0});
    ContactPoint out[8];
    int32_t counter = 0;
    ContactWriter writer;
    writer.Init(out, 8, &counter, Vector4{0, 0, 0, 0}, 1, 2, 0, 0, 3, 4, 5, 4);
    Vector4 buffer[33];
    const Vector4 zero{0, 0, 0, 0};
    const Vector4 up{0, 0, 1, 0};
    const Vector4 gap{0.05f, 0.05f, 0.05f, 0.05f};
    const Vector4 margin{0.1f, 0.1f, 0.1f, 0.1f};
    HullTriangleContacts(gap, up, writer, cube.shape.HullBlock(), cube.shape.transform, zero,
                         {-0.5f, 0, -1.05f, 0}, {0.5f, 0, -1.05f, 0}, {0, 0, -3, 0}, zero, buffer, 33,
                         VecConst::HullFeatureSineSquared, margin, VecConst::RefineOffsetSquared);
    ASSERT_EQ(writer.Count(), 3);
    EXPECT_NEAR(std::fmin(out[1].point2.x, out[2].point2.x), -0.5f, kHcTol);
    EXPECT_NEAR(std::fmax(out[1].point2.x, out[2].point2.x), 0.5f, kHcTol);
    EXPECT_NEAR(out[1].point1.z, -1.0f, kHcTol);
    // The feature and pair threshold is 1 − 0.19, the same bits as the named constant.
    EXPECT_EQ(1.0f - VecConst::HullFeatureSineSquared.x, VecConst::HullFeatureThreshold.x);

    // Beyond margin + radii: nothing.
    const Vector4 far{0.2f, 0.2f, 0.2f, 0.2f};
    HullTriangleContacts(far, up, writer, cube.shape.HullBlock(), cube.shape.transform, zero,
                         {-0.5f, 0, -1.2f, 0}, {0.5f, 0, -1.2f, 0}, {0, 0, -3, 0}, zero, buffer, 33,
                         VecConst::HullFeatureSineSquared, margin, VecConst::RefineOffsetSquared);
    EXPECT_EQ(writer.Count(), 3);
}

// ---- cylinder and box against a hull ---------------------------------------------------------

int32_t RunCylinderHull(HcOutput& o, const ShapeInstance& cylinder, const PhysicsShape& hull, float margin,
                        int32_t capacity = 16)
{
    return CylinderHullTest(cylinder, hull, 61, 62, 71, 72, Vector4{margin, margin, margin, margin},
                            &o.counter, o.out, capacity);
}

int32_t RunBoxHull(HcOutput& o, const ShapeInstance& box, const PhysicsShape& hull, float margin,
                   int32_t capacity = 16)
{
    return BoxHullTest(box, hull, 61, 62, 71, 72, Vector4{margin, margin, margin, margin}, &o.counter, o.out,
                       capacity);
}

// Records after the summary: hull first with its tags, the other shape second.
void ExpectHullFirst(const HcOutput& o, int32_t count, uint8_t otherKind)
{
    for (int32_t i = 0; i < count; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(o.out[i].kindFirst, 5);
        EXPECT_EQ(o.out[i].kindSecond, otherKind);
        EXPECT_EQ(o.out[i].tag1First, 62);
        EXPECT_EQ(o.out[i].tag1Second, 61);
        EXPECT_EQ(o.out[i].tag2First, 72);
        EXPECT_EQ(o.out[i].tag2Second, 71);
    }
    EXPECT_EQ(o.counter, 3) << "the counter is the caller's";
}

TEST(CylinderHullTest, StandingAndLyingOnAFace)
{
    const HcHullShape slab(TestHull::Box(5, 5, 1), {0, 0, 0, 0});
    // Upright, 0.01 above the top face: the cap disc against the face.
    HcOutput o;
    const int32_t n = RunCylinderHull(o, CylinderView({0.5f, 0, 1.51f, 1}, 0.5f, 0.5f), slab.shape, 0.05f);
    ASSERT_GE(n, 4);
    ExpectHullFirst(o, n, 1);
    for (int32_t i = 1; i < n; ++i)
    {
        ExpectNear3(o.out[i].normal, 0, 0, -1);
        EXPECT_NEAR(o.out[i].point1.z, 1.0f, kHcTol);
        EXPECT_NEAR(o.out[i].point2.z, 1.01f, kHcTol);
        const float dx = o.out[i].point2.x - 0.5f, dy = o.out[i].point2.y;
        EXPECT_LE(dx * dx + dy * dy, 0.25f + 1e-4f) << "on the cap";
    }

    // Lying along x: the side line against the face, two points.
    HcOutput lying;
    const ShapeInstance side =
        CylinderView({0, 0, 1.31f, 1}, 0.3f, 0.8f, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 0, 0, 0});
    ASSERT_EQ(RunCylinderHull(lying, side, slab.shape, 0.05f), 3);
    ExpectHullFirst(lying, 3, 1);
    EXPECT_NEAR(std::fmin(lying.out[1].point2.x, lying.out[2].point2.x), -0.8f, kHcTol);
    EXPECT_NEAR(std::fmax(lying.out[1].point2.x, lying.out[2].point2.x), 0.8f, kHcTol);
    EXPECT_NEAR(lying.out[1].point2.z, 1.01f, kHcTol);
}

TEST(CylinderHullTest, ASingleVertexBesideTheRimOrBelowTheCap)
{
    // A thin spike with its apex at the hull's origin: the apex is the hull's nearest point.
    const auto spikeHull = []()
    {
        return TestHull({{0.1, 0, -10}, {0, 0.1, -10}, {-0.1, 0, -10}, {0, -0.1, -10}, {0, 0, 0}},
                        {{0, 3, 2, 1}, {0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}});
    };
    const float r = 0.5f, h = 0.5f;
    {
        // 0.2 beside the rim and 0.03 below it: the pair's direction becomes the normal.
        const HcHullShape spike(spikeHull(), {r + 0.2f, 0, 0, 0});
        HcOutput o;
        ASSERT_EQ(RunCylinderHull(o, CylinderView({0, 0, 0.03f + h, 1}, r, h), spike.shape, 0.5f), 2);
        ExpectHullFirst(o, 2, 1);
        const float len = std::sqrt(0.2f * 0.2f + 0.03f * 0.03f);
        ExpectNear3(o.out[1].normal, 0.2f / len, 0, -0.03f / len, 1e-4f);
        ExpectNear3(o.out[1].point1, r + 0.2f, 0, 0, 1e-4f);
        ExpectNear3(o.out[1].point2, r, 0, 0.03f, 1e-4f);
        // The summary carries the same pair.
        ExpectNear3(o.out[0].normal, 0.2f / len, 0, -0.03f / len, 1e-4f);
    }
    {
        // Straight below the cap's centre: the kernel's axis and the gap 0.03 stand.
        const HcHullShape spike(spikeHull(), {0, 0, 0, 0});
        HcOutput o;
        ASSERT_EQ(RunCylinderHull(o, CylinderView({0, 0, 0.03f + h, 1}, r, h), spike.shape, 0.5f), 2);
        ExpectNear3(o.out[1].normal, 0, 0, -1, 1e-5f);
        ExpectNear3(o.out[1].point1, 0, 0, 0, 1e-5f);
        ExpectNear3(o.out[1].point2, 0, 0, 0.03f, 1e-5f);
    }
}

TEST(CylinderHullTest, ApartByBoxesOrByTheKernelWritesNothing)
{
    const HcHullShape cube(TestHull::Cube(), {0, 0, 0, 0});
    struct Case
    {
        const char* name;
        Vector4 centre;
        float margin;
    };
    const Case cases[] = {
        {"boxes apart", {0, 0, 5, 1}, 0.1f},
        // The boxes overlap at a corner but the solids do not: the kernel rejects.
        {"corner gap", {1.6f, 1.6f, 0, 1}, 0.1f},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        HcOutput o;
        for (ContactPoint& p : o.out)
            p = DistinctRecord();
        EXPECT_EQ(RunCylinderHull(o, CylinderView(k.centre, 0.5f, 0.5f), cube.shape, k.margin), 0);
        EXPECT_TRUE(BytesEqual(o.out[0], DistinctRecord()));
        EXPECT_EQ(o.counter, 3);
    }
    // A cylinder of no height has no axis: the kernel's "no candidate" writes nothing.
    HcOutput flat;
    EXPECT_EQ(RunCylinderHull(flat, CylinderView({0, 0, 0.5f, 1}, 0.5f, 0.0f), cube.shape, 0.1f), 0);
}

TEST(CylinderHullTest, TheBoxPreTestPlacesAnOffCentreHull)
{
    // The hull's vertices span x -4..-2 about its origin; a cylinder touches its -x face.
    const HcHullShape shifted(ShiftedCube({-3, 0, 0}), {0, 0, 0, 0});
    HcOutput o;
    const ShapeInstance side = CylinderView({-4.55f, 0, 0, 1}, 0.5f, 0.5f);
    const int32_t n = RunCylinderHull(o, side, shifted.shape, 0.1f);
    ASSERT_GE(n, 2);
    ExpectNear3(o.out[1].normal, 1, 0, 0);
    // Turned half round about z, the same hull lies along +x.
    HcHullShape turned(ShiftedCube({-3, 0, 0}), {0, 0, 0, 0});
    turned.shape.transform.rows[0] = {-1, 0, 0, 0};
    turned.shape.transform.rows[1] = {0, -1, 0, 0};
    HcOutput t;
    EXPECT_GE(RunCylinderHull(t, CylinderView({4.55f, 0, 0, 1}, 0.5f, 0.5f), turned.shape, 0.1f), 2);
    HcOutput none;
    EXPECT_EQ(RunCylinderHull(none, side, turned.shape, 0.1f), 0);
}

TEST(BoxHullTest, RestingLiftedEdgeAndRounding)
{
    const HcHullShape cube(TestHull::Box(0.5, 0.5, 0.5), {0, 0, 0, 0});
    // On the top face: four corners, the normal from the box down into the hull.
    HcOutput o;
    ASSERT_EQ(RunBoxHull(o, BoxView({0, 0, 1, 1}, {0.5f, 0.5f, 0.5f, 0}), cube.shape, 0.01f), 5);
    ExpectHullFirst(o, 5, 0);
    for (int i = 1; i < 5; ++i)
    {
        ExpectNear3(o.out[i].normal, 0, 0, -1);
        EXPECT_NEAR(o.out[i].point1.z, 0.5f, kHcTol);
        EXPECT_NEAR(o.out[i].point2.z, 0.5f, kHcTol);
        EXPECT_NEAR(std::fabs(o.out[i].point1.x), 0.5f, kHcTol);
        EXPECT_NEAR(std::fabs(o.out[i].point1.y), 0.5f, kHcTol);
    }

    // Lifted by 0.2: apart for margin 0.01, four contacts 0.2 apart for margin 0.25.
    HcOutput lifted;
    EXPECT_EQ(RunBoxHull(lifted, BoxView({0, 0, 1.2f, 1}, {0.5f, 0.5f, 0.5f, 0}), cube.shape, 0.01f), 0);
    ASSERT_EQ(RunBoxHull(lifted, BoxView({0, 0, 1.2f, 1}, {0.5f, 0.5f, 0.5f, 0}), cube.shape, 0.25f), 5);
    for (int i = 1; i < 5; ++i)
        EXPECT_NEAR(lifted.out[i].point2.z - lifted.out[i].point1.z, 0.2f, kHcTol);

    // Resting on an edge: two points.
    const float k = 0.70710678f;
    HcOutput edge;
    const ShapeInstance tilted = BoxView({0, 0, 0.5f + 0.5f * std::sqrt(2.0f) + 0.005f, 1},
                                         {0.5f, 0.5f, 0.5f, 0}, {1, 0, 0, 0}, {0, k, k, 0}, {0, -k, k, 0});
    ASSERT_EQ(RunBoxHull(edge, tilted, cube.shape, 0.01f), 3);
    EXPECT_NEAR(std::fmin(edge.out[1].point2.x, edge.out[2].point2.x), -0.5f, kHcTol);
    EXPECT_NEAR(std::fmax(edge.out[1].point2.x, edge.out[2].point2.x), 0.5f, kHcTol);

    // Rounding 0.05 with the sharp box 0.055 above: within the reach 0.01 + 0.05; the box points
    // move 0.05 toward the hull.
    HcOutput round;
    ASSERT_EQ(RunBoxHull(round, BoxView({0, 0, 1.055f, 1}, {0.5f, 0.5f, 0.5f, 0.05f}), cube.shape, 0.01f), 5);
    for (int i = 1; i < 5; ++i)
        EXPECT_NEAR(round.out[i].point2.z, 0.505f, kHcTol);
    HcOutput sharp;
    EXPECT_EQ(RunBoxHull(sharp, BoxView({0, 0, 1.055f, 1}, {0.5f, 0.5f, 0.5f, 0}), cube.shape, 0.01f), 0);
}

// A hull tipped so that the box's squared cosine to the separating normal (the hull's face
// normal) lies just inside 1 − 0.998000979 (0.0019990206 in single precision): the box still
// meets the face with its own face; just past it, with an edge. The band between 0.0019990001
// and 0.0019990206 tells the two constants apart.
TEST(BoxHullTest, TheBoxFaceCountsAsPerpendicularUpToTheHullComplement)
{
    struct Case
    {
        uint32_t squaredSineBits;
        int32_t records;
    };
    const Case cases[] = {
        {0x3B0301D4u, 5}, // between the two constants: a face
        {0x3B030200u, 5}, // the threshold itself still passes
        {0x3B030240u, 3}, // past it: an edge
    };
    for (const Case& c : cases)
    {
        float s2;
        std::memcpy(&s2, &c.squaredSineBits, 4);
        const float s = std::sqrt(s2);
        const float co = std::sqrt(1.0f - s * s);
        ASSERT_GT(s * s, VecConst::ParallelSineSquared.x) << "the tilt must sit above the other constant";
        SCOPED_TRACE(s * s);
        // Tipped about x; the box's lower edge 0.005 above the hull's top face.
        HcHullShape cube(TestHull::Box(0.5, 0.5, 0.5), {0, 0, 0, 0});
        cube.shape.transform.rows[1] = {0, co, s, 0};
        cube.shape.transform.rows[2] = {0, -s, co, 0};
        const float h = 0.5f + 0.005f + 0.5f * co + 0.5f * s;
        HcOutput o;
        EXPECT_EQ(RunBoxHull(o, BoxView({0.2f, -0.1f, h, 1}, {0.5f, 0.5f, 0.5f, 0}), cube.shape, 0.1f),
                  c.records);
        if (c.records == 5)
            for (int32_t i = 1; i < 5; ++i)
                ExpectNear3(o.out[i].normal, 0, s, -co);
    }
}

// A box corner off a hull cube's corner along the diagonal: the query's axis is an edge pair's,
// (1, 0, 1)/√2, while the points lie g√3 apart along (1, 1, 1)/√3. The normal turns to the
// points' direction only once their squared distance passes 0.04 (g√3 = 0.2 at g = 0.11547).
TEST(BoxHullTest, ACornerPairTakesThePointsDirectionOnlyBeyondTheRefineDistance)
{
    const HcHullShape cube(TestHull::Box(0.5, 0.5, 0.5), {0, 0, 0, 0});
    const float edge = 0.70710678f, corner = 0.57735027f;
    struct Case
    {
        float gap;
        bool refined;
    };
    const Case cases[] = {{0.05f, false}, {0.11f, false}, {0.12f, true}, {0.2f, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.gap);
        const float at = 1.0f + c.gap;
        HcOutput o;
        ASSERT_EQ(RunBoxHull(o, BoxView({at, at, at, 1}, {0.5f, 0.5f, 0.5f, 0}), cube.shape, 0.6f), 2);
        if (c.refined)
            ExpectNear3(o.out[1].normal, -corner, -corner, -corner);
        else
            ExpectNear3(o.out[1].normal, -edge, 0, -edge);
        ExpectNear3(o.out[1].point1, 0.5f, 0.5f, 0.5f);
        ExpectNear3(o.out[1].point2, at - 0.5f, at - 0.5f, at - 0.5f);
    }
}

TEST(BoxHullTest, AHullAwayFromTheOriginWritesWorldPoints)
{
    // Turned a quarter round about z and placed at (10, 20, 30): the writer adds the position back.
    HcHullShape cube(TestHull::Box(0.5, 0.5, 0.5), {10, 20, 30, 0});
    cube.shape.transform.rows[0] = {0, 1, 0, 0};
    cube.shape.transform.rows[1] = {-1, 0, 0, 0};
    HcOutput o;
    ASSERT_EQ(RunBoxHull(o, BoxView({10, 20, 31, 1}, {0.5f, 0.5f, 0.5f, 0}), cube.shape, 0.01f), 5);
    for (int i = 1; i < 5; ++i)
    {
        ExpectNear3(o.out[i].normal, 0, 0, -1);
        EXPECT_NEAR(o.out[i].point1.z, 30.5f, kHcTol);
        EXPECT_NEAR(std::fabs(o.out[i].point1.x - 10), 0.5f, kHcTol);
        EXPECT_NEAR(std::fabs(o.out[i].point1.y - 20), 0.5f, kHcTol);
    }
    // Coincident centres start the search from a fixed axis and still find the overlap.
    HcOutput inside;
    EXPECT_GT(RunBoxHull(inside, BoxView({10, 20, 30, 1}, {0.25f, 0.25f, 0.25f, 0}), cube.shape, 0.01f), 0);
    // A full output takes what fits.
    HcOutput two;
    EXPECT_EQ(RunBoxHull(two, BoxView({10, 20, 31, 1}, {0.5f, 0.5f, 0.5f, 0}), cube.shape, 0.01f, 2), 2);
}
} // namespace
