/*
 * Tests the hull query layers in two ways: against gaps worked out by hand for simple shapes, and
 * against the same search run directly on inputs converted to the hull's frame by the helpers
 * here. The helpers do their own scalar conversion, so an error in the layers' framing is not
 * repeated in the expected value. Work arrays are filled with a marker value, which shows both
 * overruns and whether an array was used at all. The entry points are then compared byte for byte
 * with the layers or sweeps they forward to.
 */
#include "collision/hulls/hull_query_layers.h"

#include "collision/hulls/convex_hull_test_support.h"
#include "collision/hulls/hull_separation.h"
#include "collision/hulls/kernel_result_test_support.h"
#include "collision/primitives/lane_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace ko::collision
{
namespace query_layer_test
{
using test::Identity;
using test::TestHull;

// The layers take scalars such as limits and half extents with the value repeated in all four
// lanes.
Vector4 Splat(float v)
{
    return {v, v, v, v};
}

// Turned about z by the angle and placed at p.
Matrix44Affine TurnedAt(float angle, float x, float y, float z)
{
    Matrix44Affine m = Identity();
    // The first three rows hold the turned axes in world space and the last row the position. The
    // rows stay orthonormal, which the inverse below relies on.
    m.rows[0] = {std::cos(angle), std::sin(angle), 0, 0};
    m.rows[1] = {-std::sin(angle), std::cos(angle), 0, 0};
    m.rows[3] = {x, y, z, 0};
    return m;
}

// World into the frame of m: points and directions.
Vector4 PointInto(const Vector4& p, const Matrix44Affine& m)
{
    // Undoes a rigid transform by removing the position and then taking dot products with the axis
    // rows. For a hull at (1, 2, 3) turned about z, the point (1, 2, 6) becomes (0, 0, 3) at any
    // angle. With scaled rows this would not be the inverse.
    const float x = p.x - m.rows[3].x, y = p.y - m.rows[3].y, z = p.z - m.rows[3].z;
    return {x * m.rows[0].x + y * m.rows[0].y + z * m.rows[0].z,
            x * m.rows[1].x + y * m.rows[1].y + z * m.rows[1].z,
            x * m.rows[2].x + y * m.rows[2].y + z * m.rows[2].z, 0};
}
Vector4 DirectionInto(const Vector4& d, const Matrix44Affine& m)
{
    // Adds the position so that the subtraction in PointInto cancels it, leaving only the
    // rotation. The round trip through addition can cost the last bits of the value.
    return PointInto({d.x + m.rows[3].x, d.y + m.rows[3].y, d.z + m.rows[3].z, 0}, m);
}

bool SameBytes(const Vector4& a, const Vector4& b)
{
    // Stricter than comparing floats: all four lanes count, and 0 and -0 differ.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// A work array with guard entries after the capacity.
struct Work
{
    // Larger than any capacity used here. With 24 entries given to a query, the last 16 act as
    // guards.
    Vector4 entries[40];
    Work()
    {
        for (Vector4& e : entries)
            e = Splat(-7);
    }
    // Passing the capacity checks for an overrun. Passing 0 asks whether the whole array is
    // untouched, which shows if the search used it.
    bool GuardsIntactFrom(uint32_t first) const
    {
        for (uint32_t i = first; i < 40; ++i)
            if (!SameBytes(entries[i], Splat(-7)))
                return false;
        return true;
    }
};
} // namespace query_layer_test

namespace query_layer_test
{
TEST(HullQueryLayers, BoxAboveATurnedHullFindsTheFaceInWorldSpace)
{
    const TestHull cube = TestHull::Cube();
    const Matrix44Affine t = TurnedAt(0.7f, 1, 2, 3);
    Vector4 axis{0, 0, -1, 0}, separation;
    Work work;
    // The box takes its axes from the hull's own rows, so the two are aligned despite the turn.
    // The gap is the box's underside at 6 - 0.5 = 5.5 less the cube's top at 3 + 1 = 4, which is
    // 1.5.
    BoxHullQuery(axis, separation, cube.hull(), t, {1, 2, 6, 0}, t.rows[0], t.rows[1], t.rows[2], Splat(0.5f),
                 Splat(0.5f), Splat(0.5f), work.entries, 24, Splat(1e30f));
    EXPECT_TRUE(test::LanesWithin(separation, 1.5f, 1.5f, 1.5f, 1.5f, 1e-4f));
    // From the box into the hull; w comes from the transform's axis rows, 0 for a rigid one.
    EXPECT_TRUE(test::LanesWithin(axis, 0, 0, -1, 0, 1e-4f));
    EXPECT_TRUE(work.GuardsIntactFrom(24));
}

TEST(HullQueryLayers, EachLayerIsItsSearchInTheHullFrame)
{
    const TestHull cube = TestHull::Cube();
    const Matrix44Affine t = TurnedAt(0.4f, 0.5f, -1, 2);
    // Tilted away from z on purpose. The hull is turned about z, so a seed along z would look the
    // same in both frames and would not exercise the rotation.
    const Vector4 seedWorld{0.3f, -0.2f, -0.9f, 0};
    const Vector4 seedLocal = DirectionInto(seedWorld, t);
    // A finite limit below the box case's gap of 1.5, given alike to the layer and the direct
    // search so that both work under the same bound.
    const Vector4 limit = Splat(0.25f);
    const HullRotationFrame identity = Identity();
    auto back = [&](const Vector4& a)
    {
        Vector4 out;
        Vector3Rotate(out, a, t);
        return out;
    };
    // Builds the reference without the layers' own helper and on a separate work array, so the
    // expected result shares no fan with the call under test.
    auto fresh = [&](Work& w)
    {
        ConvexHullRef ref = MakeConvexHullRef(cube.hull());
        ref.directions = w.entries;
        ref.capacity = 24;
        return ref;
    };

    {
        // The sphere centre.
        const Vector4 c{2, 1, 5, 0};
        Work w1, w2;
        Vector4 axis = seedWorld, separation;
        SphereHullQuery(axis, separation, cube.hull(), t, c, w1.entries, 24, limit);
        ConvexHullRef ref = fresh(w2);
        Vector4 want = seedLocal, wantSeparation;
        FindHullPointSeparation(ref, PointInto(c, t), want, wantSeparation, limit);
        // The sphere is held to exact bytes. The later shapes get a small tolerance, since their
        // records are built from inputs converted by separate arithmetic that may round
        // differently.
        EXPECT_TRUE(SameBytes(axis, back(want)));
        EXPECT_TRUE(SameBytes(separation, wantSeparation));
    }
    {
        // The capsule core, and one of half-length 0 (both ends coincide).
        for (float half : {0.75f, 0.0f})
        {
            SCOPED_TRACE(half);
            const Vector4 c{2, 1, 5, 0}, d{0.6f, 0, 0.8f, 0};
            Work w1, w2;
            Vector4 axis = seedWorld, separation;
            CapsuleHullQuery(axis, separation, cube.hull(), t, c, Splat(half), d, w1.entries, 24, limit);
            SegmentRecord segment;
            // The plus end comes first, as in the layer. The y lane needs no offset because the
            // direction has none.
            segment.SetFromEndPoints(PointInto({c.x + half * d.x, c.y, c.z + half * d.z, 0}, t),
                                     PointInto({c.x - half * d.x, c.y, c.z - half * d.z, 0}, t));
            ConvexHullRef ref = fresh(w2);
            Vector4 want = seedLocal, wantSeparation;
            FindHullSegmentSeparation(ref, segment, identity, identity, want, wantSeparation, limit);
            EXPECT_TRUE(
                test::LanesWithin(axis, back(want).x, back(want).y, back(want).z, back(want).w, 1e-5f));
            EXPECT_NEAR(separation.x, wantSeparation.x, 1e-5f);
        }
    }
    {
        // The box, with axes of length 2 passed on unscaled.
        const Vector4 c{0.5f, -1, 5, 0};
        const Vector4 ax{2, 0, 0, 0}, ay{0, 2, 0, 0}, az{0, 0, 2, 0};
        Work w1, w2;
        Vector4 axis = seedWorld, separation;
        BoxHullQuery(axis, separation, cube.hull(), t, c, ax, ay, az, Splat(0.25f), Splat(0.25f),
                     Splat(0.25f), w1.entries, 24, limit);
        BoxRecord box;
        box.Build(PointInto(c, t), DirectionInto(ax, t), DirectionInto(ay, t), DirectionInto(az, t),
                  Splat(0.25f), Splat(0.25f), Splat(0.25f));
        // The x and y lanes give the whole length here, since an axis in the xy plane stays in it
        // when turned about z. The value 2 shows that the record keeps the input scale.
        const float l8 = std::sqrt(box.entries[8].x * box.entries[8].x + box.entries[8].y * box.entries[8].y);
        EXPECT_NEAR(l8, 2.0f, 1e-5f);
        // This entry is expected at unit length even though the input axes have length 2. The sum
        // is a squared length, which is also 1 for a unit vector.
        EXPECT_NEAR(box.entries[14].x * box.entries[14].x + box.entries[14].y * box.entries[14].y +
                        box.entries[14].z * box.entries[14].z,
                    1.0f, 1e-3f);
        ConvexHullRef ref = fresh(w2);
        Vector4 want = seedLocal, wantSeparation;
        FindHullBoxSeparation(ref, box, identity, identity, want, wantSeparation, limit);
        EXPECT_TRUE(test::LanesWithin(axis, back(want).x, back(want).y, back(want).z, back(want).w, 1e-5f));
        EXPECT_NEAR(separation.x, wantSeparation.x, 1e-5f);
        // Axes of length 2 and half extents 0.25 make a box of half size 0.5 beside the hull.
        EXPECT_NEAR(separation.x, 5 - 2 - 1 - 0.5f, 1e-4f);
    }
    {
        // The triangle is tilted: the edge from a to b lies at height 4, over the cube's top at 3,
        // while c is higher at 4.5.
        const Vector4 a{-1, -1, 4, 0}, b{1, -1, 4, 0}, c{0, 1, 4.5f, 0};
        Work w1, w2;
        Vector4 axis = seedWorld, separation;
        TriangleHullQuery(axis, separation, cube.hull(), t, a, b, c, w1.entries, 24, limit);
        TriangleRecord triangle;
        triangle.Build(PointInto(a, t), PointInto(b, t), PointInto(c, t));
        ConvexHullRef ref = fresh(w2);
        Vector4 want = seedLocal, wantSeparation;
        FindHullTriangleSeparation(ref, triangle, identity, identity, want, wantSeparation, limit);
        EXPECT_TRUE(test::LanesWithin(axis, back(want).x, back(want).y, back(want).z, back(want).w, 1e-5f));
        EXPECT_NEAR(separation.x, wantSeparation.x, 1e-5f);
    }
}

TEST(HullQueryLayers, HullAgainstHullAndEqualTransforms)
{
    const TestHull a = TestHull::Cube();
    const TestHull b = TestHull::Tetrahedron();
    // The hulls are turned in opposite senses, so neither relative frame is a plain translation.
    const Matrix44Affine ta = TurnedAt(0.3f, 0, 0, 0);
    const Matrix44Affine tb = TurnedAt(-0.2f, 0, 0, 4);
    Work wa, wb;
    Vector4 axis{0, 0, -1, 0}, separation;
    HullHullQuery(axis, separation, a.hull(), ta, b.hull(), tb, wa.entries, wb.entries, 24, Splat(1e30f));
    // The tetrahedron's lowest vertex lies at 4 - 1 = 3, the cube's top at 1.
    EXPECT_NEAR(separation.x, 2.0f, 1e-4f);
    EXPECT_NEAR(axis.z, -1.0f, 1e-4f) << "in world space, from B into A";
    EXPECT_TRUE(wa.GuardsIntactFrom(24) && wb.GuardsIntactFrom(24));

    // Equal transforms: the relative frames are the identity, so the layer equals a search with
    // identity frames in A's frame.
    Work wc, wd, we, wf;
    // Each run has its own pair of work arrays, so the direct search cannot pick up anything the
    // layer wrote.
    Vector4 same{0, 0, 1, 0}, sameSeparation;
    HullHullQuery(same, sameSeparation, a.hull(), ta, b.hull(), ta, wc.entries, wd.entries, 24, Splat(1e30f));
    ConvexHullRef ra = MakeConvexHullRef(a.hull()), rb = MakeConvexHullRef(b.hull());
    ra.directions = we.entries;
    ra.capacity = 24;
    rb.directions = wf.entries;
    rb.capacity = 24;
    // The direct search works in A's frame, so its seed is converted by hand. Its axis result
    // would also need rotating back, and only the separation is compared below.
    Vector4 want = DirectionInto({0, 0, 1, 0}, ta), wantSeparation;
    FindHullHullSeparation(ra, rb, Identity(), Identity(), want, wantSeparation, Splat(1e30f));
    EXPECT_NEAR(sameSeparation.x, wantSeparation.x, 1e-5f);
}

TEST(HullQueryLayers, TheWorkArrayIsTheCallersAndNeverOverrun)
{
    // A valence-23 apex needs 25 entries: the search gives that vertex up and writes nothing past
    // the 24 it was given; a stale array from an earlier call changes nothing.
    const TestHull wide = TestHull::Pyramid(23);
    // A fan takes two entries more than the vertex's valence, so 23 edges need 25, one more than
    // the capacity of 24.
    Work work;
    Vector4 first{0, 0, -1, 0}, firstSeparation;
    BoxHullQuery(first, firstSeparation, wide.hull(), Identity(), {0, 0, 2, 0}, {1, 0, 0, 0}, {0, 1, 0, 0},
                 {0, 0, 1, 0}, Splat(0.5f), Splat(0.5f), Splat(0.5f), work.entries, 24, Splat(1e30f));
    EXPECT_TRUE(work.GuardsIntactFrom(24));
    Vector4 again{0, 0, -1, 0}, againSeparation;
    // Reuses the array without refilling it, so this call starts on whatever the first one left
    // there.
    BoxHullQuery(again, againSeparation, wide.hull(), Identity(), {0, 0, 2, 0}, {1, 0, 0, 0}, {0, 1, 0, 0},
                 {0, 0, 1, 0}, Splat(0.5f), Splat(0.5f), Splat(0.5f), work.entries, 24, Splat(1e30f));
    EXPECT_TRUE(SameBytes(first, again));
    EXPECT_TRUE(SameBytes(firstSeparation, againSeparation));
    EXPECT_TRUE(work.GuardsIntactFrom(24));

    // The capacity reaches the search: the cube's valence-3 vertices need 5 entries.
    const TestHull cube = TestHull::Cube();
    Work small;
    Vector4 axis{0, 0, -1, 0}, separation;
    // A capacity of 4 is one short of the 5 entries a cube vertex needs, so this pins the lower
    // side of the boundary and the call with 5 pins the upper side.
    SphereHullQuery(axis, separation, cube.hull(), Identity(), {0, 0, 3, 0}, small.entries, 4, Splat(1e30f));
    EXPECT_TRUE(small.GuardsIntactFrom(4)) << "no fan fits in 4 entries";
    // Compared exactly, because this is the starting value left when no candidate is accepted and
    // not a computed distance.
    EXPECT_EQ(separation.x, -3.40282347e38f) << "no vertex pair could be searched";
    Work enough;
    SphereHullQuery(axis, separation, cube.hull(), Identity(), {0, 0, 3, 0}, enough.entries, 5, Splat(1e30f));
    // Here the entries must have changed, which shows that the search wrote its fan into the
    // caller's array.
    EXPECT_FALSE(enough.GuardsIntactFrom(0));
    EXPECT_TRUE(enough.GuardsIntactFrom(5));
    // The sphere's centre at height 3 less the cube's top at 1.
    EXPECT_NEAR(separation.x, 2.0f, 1e-4f);
}

TEST(HullQueryLayers, EntriesTakeTheHullOfTheBlock)
{
    const TestHull cube = TestHull::Cube();
    const TestHull tetra = TestHull::Tetrahedron();
    // The two blocks hold different shapes, so a hull-against-hull entry that mixed them up would
    // be comparing other geometry.
    HullGeometryBlock cubeBlock{}, tetraBlock{};
    ConvexHullShape::InitFromHull(&cubeBlock, cube.hull());
    ConvexHullShape::InitFromHull(&tetraBlock, tetra.hull());
    const Matrix44Affine t = TurnedAt(0.2f, 1, 2, 3);
    const Vector4 limit = Splat(0.5f);
    struct Out
    {
        // The axis is an input as well as a result, so both sides must start from the same seed.
        // The separation is zeroed so that the byte comparison never reads indeterminate lanes.
        Vector4 axis{0.1f, 0.2f, -1, 0}, separation{};
    };
    auto same = [](const Out& a, const Out& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    Work w;
    Out direct, entry;
    SphereHullQuery(direct.axis, direct.separation, cube.hull(), t, {1, 2, 7, 0}, w.entries, 24, limit);
    // The same work array serves both calls, since each one starts with an empty fan.
    SphereHullQueryEntry(entry.axis, entry.separation, &cubeBlock, t, {1, 2, 7, 0}, w.entries, 24, limit);
    EXPECT_TRUE(same(direct, entry));
    // Resets both sides before the next shape. Otherwise its search would start from the axis the
    // previous query found.
    direct = entry = Out{};
    CapsuleHullQuery(direct.axis, direct.separation, cube.hull(), t, {1, 2, 7, 0}, Splat(0.5f), {0, 0, 1, 0},
                     w.entries, 24, limit);
    CapsuleHullQueryEntry(entry.axis, entry.separation, &cubeBlock, t, {1, 2, 7, 0}, Splat(0.5f),
                          {0, 0, 1, 0}, w.entries, 24, limit);
    EXPECT_TRUE(same(direct, entry));
    direct = entry = Out{};
    BoxHullQuery(direct.axis, direct.separation, cube.hull(), t, {1, 2, 7, 0}, t.rows[0], t.rows[1],
                 t.rows[2], Splat(0.5f), Splat(0.5f), Splat(0.5f), w.entries, 24, limit);
    BoxHullQueryEntry(entry.axis, entry.separation, &cubeBlock, t, {1, 2, 7, 0}, t.rows[0], t.rows[1],
                      t.rows[2], Splat(0.5f), Splat(0.5f), Splat(0.5f), w.entries, 24, limit);
    EXPECT_TRUE(same(direct, entry));
    direct = entry = Out{};
    TriangleHullQuery(direct.axis, direct.separation, cube.hull(), t, {1, 2, 7, 0}, {2, 2, 7, 0},
                      {1, 3, 7, 0}, w.entries, 24, limit);
    TriangleHullQueryEntry(entry.axis, entry.separation, &cubeBlock, t, {1, 2, 7, 0}, {2, 2, 7, 0},
                           {1, 3, 7, 0}, w.entries, 24, limit);
    EXPECT_TRUE(same(direct, entry));
    // A second array is needed because each hull keeps its own fan during the search.
    Work w2;
    direct = entry = Out{};
    HullHullQuery(direct.axis, direct.separation, cube.hull(), t, tetra.hull(), TurnedAt(0, 1, 2, 7),
                  w.entries, w2.entries, 24, limit);
    HullHullQueryEntry(entry.axis, entry.separation, &cubeBlock, t, &tetraBlock, TurnedAt(0, 1, 2, 7),
                       w.entries, w2.entries, 24, limit);
    EXPECT_TRUE(same(direct, entry));

    // The sweeps: the block's hull, and the start-contact flag not passed on.
    Vector4 p1{}, n1{}, t1{}, p2{}, n2{}, t2{};
    uint8_t touched = 0;
    const Vector4 r = Splat(0.25f), tolerance = Splat(1e-4f);
    // The path runs down through the cube's middle. The cube's top is at 3 + 1 = 4, so a sphere of
    // radius 0.25 first touches it with its centre at 4.25.
    const bool hit = ConvexHull::SweepSphere(p1, n1, t1, touched, cube.hull(), t, r, {1, 2, 8, 0},
                                             {1, 2, -8, 0}, tolerance);
    EXPECT_EQ(HullSegmentQueryEntry(p2, n2, t2, &cubeBlock, t, r, {1, 2, 8, 0}, {1, 2, -8, 0}, tolerance),
              hit ? 1u : 0u);
    // Makes sure the comparison is between two hits, since two misses would also agree.
    EXPECT_TRUE(hit);
    EXPECT_TRUE(SameBytes(p1, p2) && SameBytes(n1, n2) && SameBytes(t1, t2));
    // Overwrites the direct results with those of the face walk, so the comparison below is
    // between walk and walk.
    const uint8_t walked = ConvexHull::SweepSphereByFaceWalk(p1, n1, t1, cube.hull(), t, r, {1, 2, 8, 0},
                                                             {1, 2, -8, 0}, tolerance);
    EXPECT_EQ(HullSegmentTestEntry(p2, n2, t2, &cubeBlock, t, r, {1, 2, 8, 0}, {1, 2, -8, 0}, tolerance),
              walked);
    EXPECT_TRUE(SameBytes(p1, p2) && SameBytes(n1, n2) && SameBytes(t1, t2));
}
} // namespace query_layer_test
} // namespace ko::collision
