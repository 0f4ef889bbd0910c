/*
 * Runs the manifold kernels and the builder that chooses between them on small hand-made features,
 * and compares the pairs they append with worked coordinates. Each run gets a fresh Context or
 * shares one on purpose, so that the order of the appends is checked too. Expected pairs are read
 * through the array addresses noted before the run, which is what makes swapped and unswapped runs
 * comparable. Where two routes should do the same arithmetic, their outputs are compared byte for
 * byte. The last test repeats the kernels with too little room.
 */
#include "collision/narrowphase/manifold_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "collision/hulls/library_constants.h"

namespace
{
using namespace ko::collision;

const Vector4 kParallel = VecConst::ParallelCosineSquared;
const Vector4 kPlusZ{0, 0, 1, 0};
// Used both as a normal and as the axis of a disc whose polygons are wound about +Z, because disc
// kernels want them counter-clockwise about −A.
const Vector4 kDown{0, 0, -1, 0};

struct P3
{
    float x, y, z;
};

// A context over heap arrays of exactly its capacity, so the sanitizers see any write past it.
struct Context
{
    std::vector<Vector4> first, second;
    ManifoldPoints points;
    // Noted right after Init, because a swapped run exchanges points.arrays.points1 and points2.
    // entry1 keeps leading to the points on the caller's first feature, entry2 to those on its
    // second.
    Vector4* entry1;
    Vector4* entry2;

    explicit Context(int32_t capacity = 16) : first(capacity), second(capacity)
    {
        points.Init(first.data(), second.data(), capacity);
        entry1 = points.arrays.points1;
        entry2 = points.arrays.points2;
    }
};

::testing::AssertionResult Near(const Vector4& v, P3 want, float tolerance)
{
    // Lane w is left out of the comparison. A lane that is not a number fails, since no comparison
    // with it is true.
    if (std::fabs(v.x - want.x) <= tolerance && std::fabs(v.y - want.y) <= tolerance &&
        std::fabs(v.z - want.z) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << v.x << ", " << v.y << ", " << v.z << "), want (" << want.x
                                         << ", " << want.y << ", " << want.z << ")";
}

struct PairWant
{
    P3 on1, on2;
};

// Pairs read through the arrays the caller put in.
void ExpectPairs(const Context& c, std::vector<PairWant> want, float tolerance = 2e-4f)
{
    // A wrong count ends this helper before the loop can index past the pairs written. It ends
    // only the helper: the calling test goes on.
    ASSERT_EQ(c.points.count, int32_t(want.size()));
    for (size_t i = 0; i < want.size(); ++i)
    {
        EXPECT_TRUE(Near(c.entry1[i], want[i].on1, tolerance)) << "pair " << i << " first";
        EXPECT_TRUE(Near(c.entry2[i], want[i].on2, tolerance)) << "pair " << i << " second";
    }
}

Vector4 Pt(float x, float y, float z)
{
    return {x, y, z, 0};
}

// ---- the builder ------------------------------------------------------------------------------

TEST(ContactManifoldBuilder, PointAgainstDiscRunsSwappedAndLeavesTheArraysExchanged)
{
    Context c;
    // The point lies below the disc, so N, from the second feature toward the first, is −Z. In the
    // disc's plane the point is √(0.25 + 0.04) ≈ 0.54 from the centre, inside radius 1, so the
    // disc's point is (0.5, 0.2, 0) and is not pulled to the rim.
    const Vector4 point[1] = {Pt(0.5f, 0.2f, -0.3f)};
    const Vector4 disc[3] = {Pt(0, 0, 0), Pt(0, 0, 1), Pt(1, 0, 0)};
    ContactManifoldBuilder(c.points, kDown, point, kFeaturePoint, disc, kFeatureDisc, kParallel);
    ExpectPairs(c, {{{0.5f, 0.2f, -0.3f}, {0.5f, 0.2f, 0}}});
    EXPECT_EQ(c.points.arrays.points1, c.entry2);
    EXPECT_EQ(c.points.arrays.points2, c.entry1);
}

TEST(ContactManifoldBuilder, SevenVerticesAgainstASegmentIsPolygonSegmentUnswapped)
{
    Vector4 heptagon[7];
    for (int i = 0; i < 7; ++i)
    {
        // Counter-clockwise about −Z: the face of a first shape seen along N = +Z.
        const float a = -2.0f * 3.14159265f * float(i) / 7.0f;
        heptagon[i] = Pt(std::cos(a), std::sin(a), 0);
    }
    // At y = 0.1 the segment runs from x = −2 to 2, past the heptagon of radius 1 on both sides,
    // so both pairs come from clipping at its outline.
    const Vector4 segment[2] = {Pt(-2, 0.1f, -0.2f), Pt(2, 0.1f, -0.2f)};
    Context viaBuilder, direct;
    ContactManifoldBuilder(viaBuilder.points, kPlusZ, heptagon, 7, segment, kFeatureSegment, kParallel);
    PolygonSegmentKernel(direct.points, kPlusZ, heptagon, 7, segment[0], segment[1], kParallel);
    EXPECT_EQ(viaBuilder.points.arrays.points1, viaBuilder.entry1);
    ASSERT_EQ(viaBuilder.points.count, 2);
    ASSERT_EQ(direct.points.count, 2);
    for (int i = 0; i < 2; ++i)
    {
        // Sixteen bytes are the four float lanes of one Vector4. Equality to the last bit shows
        // that the builder passes features, normal and tolerance on unchanged when it does not
        // swap.
        EXPECT_EQ(std::memcmp(&viaBuilder.first[i], &direct.first[i], 16), 0);
        EXPECT_EQ(std::memcmp(&viaBuilder.second[i], &direct.second[i], 16), 0);
    }
}

TEST(ContactManifoldBuilder, EverySwappedCellExchangesTheArrays)
{
    // Features of each kind a little apart along N = +Z; the kinds, not the geometry, matter here.
    const Vector4 disc[3] = {Pt(0, 0, 0), Pt(0, 0, -1), Pt(1, 0, 0)};
    const Vector4 point[1] = {Pt(0.2f, 0.1f, -0.5f)};
    const Vector4 segment[2] = {Pt(-0.5f, 0.1f, -0.5f), Pt(0.5f, 0.3f, -0.5f)};
    const Vector4 triangle[3] = {Pt(0, 1, -0.5f), Pt(1, 0, -0.5f), Pt(0, 0, -0.5f)};
    const Vector4 quad[4] = {Pt(0, 0, -0.5f), Pt(0, 1, -0.5f), Pt(1, 1, -0.5f), Pt(1, 0, -0.5f)};
    const Vector4 pentagon[5] = {Pt(0, 0, -0.5f), Pt(0, 1, -0.5f), Pt(0.5f, 1.5f, -0.5f), Pt(1, 1, -0.5f),
                                 Pt(1, 0, -0.5f)};
    const Vector4* features[6] = {disc, point, segment, triangle, quad, pentagon};
    // The values are also the indices into features, and the last one, 5, stands for the
    // pentagon's vertex count. Rows of the table below are the first kind, columns the second: row
    // 1, column 0 is a point against a disc, which swaps.
    const uint32_t kinds[6] = {0, 1, 2, 3, 4, 5};
    // Swapped when the second kind ranks above the first (disc, then faces, then segment, then
    // point), except face against face.
    const bool swapped[6][6] = {
        {false, false, false, false, false, false}, {true, false, true, true, true, true},
        {true, false, false, true, true, true},     {true, false, false, false, false, false},
        {true, false, false, false, false, false},  {true, false, false, false, false, false},
    };
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j)
        {
            SCOPED_TRACE(testing::Message() << "kinds " << i << ", " << j);
            // Room for 64 pairs keeps the capacity from deciding the outcome in any of the 36
            // cells.
            Context c(64);
            ContactManifoldBuilder(c.points, kPlusZ, features[i], kinds[i], features[j], kinds[j], kParallel);
            // A cell that appended nothing could still have exchanged the addresses, so the count
            // is checked as well.
            EXPECT_GE(c.points.count, 1);
            EXPECT_EQ(c.points.arrays.points1, swapped[i][j] ? c.entry2 : c.entry1);
            EXPECT_EQ(c.points.arrays.points2, swapped[i][j] ? c.entry1 : c.entry2);
        }
}

TEST(ContactManifoldBuilder, PointKernels)
{
    {
        Context c;
        DiscPointKernel(c.points, kPlusZ, Pt(0, 0, 0), Pt(0, 0, 1), Vector4{1, 1, 1, 1}, Pt(3, 0, 5));
        ExpectPairs(c, {{{1, 0, 0}, {3, 0, 5}}});
    }
    {
        Context c;
        // The four calls share one context, so their pairs must follow one another in call order.
        // For x = (−1, 0, 0) the parameter is −2 / 4 = −0.5, which the clamp turns into 0, the
        // segment's start.
        SegmentPointKernel(c.points, kPlusZ, Pt(0, 0, 0), Pt(2, 0, 0), Pt(1, 0, 4));
        SegmentPointKernel(c.points, kPlusZ, Pt(0, 0, 0), Pt(2, 0, 0), Pt(-1, 0, 0));
        // A segment along N projects to a point: t = 0, its start.
        SegmentPointKernel(c.points, kPlusZ, Pt(0, 0, 0), Pt(0, 0, 2), Pt(1, 0, 1));
        PointPointKernel(c.points, kPlusZ, Pt(1, 2, 3), Pt(4, 5, 6));
        ExpectPairs(c, {{{1, 0, 0}, {1, 0, 4}},
                        {{0, 0, 0}, {-1, 0, 0}},
                        {{0, 0, 0}, {1, 0, 1}},
                        {{1, 2, 3}, {4, 5, 6}}});
    }
}

// ---- face against point -------------------------------------------------------------------------

TEST(FacePointKernels, TriangleQuadAndPolygon)
{
    const Vector4 t0 = Pt(0, 0, 0), t1 = Pt(1, 0, 0), t2 = Pt(0, 1, 0);
    // The vertex order stays the same while the normal flips, so the triangle is wound about N in
    // one pass and about −N in the other. Both must give the same pairs: this kernel may not
    // depend on the winding.
    for (const Vector4& n : {kDown, kPlusZ})
    {
        Context c;
        TrianglePointKernel(c.points, n, t0, t1, t2, Pt(0.2f, 0.2f, 5));
        // Seen along N the point is (2, −1), outside both the edge y = 0 and the slanted edge. Its
        // nearest point on either is their shared corner (1, 0).
        TrianglePointKernel(c.points, n, t0, t1, t2, Pt(2, -1, 5));
        ExpectPairs(c, {{{0.2f, 0.2f, 0}, {0.2f, 0.2f, 5}}, {{1, 0, 0}, {2, -1, 5}}});
    }
    {
        Context c;
        // Only y lies outside the unit square: (0.5, 2) drops to the edge y = 1 and keeps its x.
        // The second point of the pair is x itself, height 3 included.
        QuadPointKernel(c.points, kPlusZ, Pt(0, 1, 0), Pt(1, 1, 0), Pt(1, 0, 0), Pt(0, 0, 0), Pt(0.5f, 2, 3));
        ExpectPairs(c, {{{0.5f, 1, 0}, {0.5f, 2, 3}}});
    }
    {
        // A house-shaped pentagon wound about −Z: inside, beyond an edge, beyond a corner.
        const Vector4 v[5] = {Pt(0, 0, 0), Pt(0, 1, 0), Pt(0.5f, 1.5f, 0), Pt(1, 1, 0), Pt(1, 0, 0)};
        Context c;
        PolygonPointKernel(c.points, kPlusZ, v, 5, Pt(0.5f, 0.5f, 3));
        PolygonPointKernel(c.points, kPlusZ, v, 5, Pt(2, 0.5f, 3));
        PolygonPointKernel(c.points, kPlusZ, v, 5, Pt(-1, 0.5f, -2));
        PolygonPointKernel(c.points, kPlusZ, v, 5, Pt(0.5f, -3, 1));
        ExpectPairs(c, {{{0.5f, 0.5f, 0}, {0.5f, 0.5f, 3}},
                        {{1, 0.5f, 0}, {2, 0.5f, 3}},
                        {{0, 0.5f, 0}, {-1, 0.5f, -2}},
                        {{0.5f, 0, 0}, {0.5f, -3, 1}}});
    }
    {
        // The last two edges in line, so T·N = 0: the projection is not a number, and the pair
        // is still appended.
        const Vector4 v[5] = {Pt(0, 0, 0), Pt(0, 1, 0), Pt(1, 1, 0), Pt(1, 0, 0), Pt(0.5f, 0, 0)};
        // Vertices 3, 4 and 0 all have y = 0, so the cross product of the last two edges is the
        // zero vector.
        Context c;
        PolygonPointKernel(c.points, kPlusZ, v, 5, Pt(0.2f, 0.2f, 5));
        // The count has to hold before first[0] is read as a result; a skipped append would leave
        // nothing there to judge.
        ASSERT_EQ(c.points.count, 1);
        EXPECT_TRUE(std::isnan(c.first[0].x));
    }
}

// ---- segments -----------------------------------------------------------------------------------

TEST(SegmentKernels, SegmentAgainstSegment)
{
    const Vector4 a0 = Pt(0, 0, 0), a1 = Pt(2, 0, 0);
    struct Case
    {
        const char* name;
        Vector4 b0, b1;
        std::vector<PairWant> pairs;
    };
    // The first segment covers x = 0 to 2 and the others lie below it at z = −0.5, as N = +Z
    // requires of a second feature. In the parallel rows the overlap of [0, 2] and [1, 3] is [1,
    // 2], hence pairs at x = 1 and x = 2. Reversing the second segment must not change their
    // order, which follows the first segment. Without an overlap one pair of facing ends remains.
    const Case cases[] = {
        {"skew, crossing", Pt(1, -1, -0.5f), Pt(1, 1, -0.5f), {{{1, 0, 0}, {1, 0, -0.5f}}}},
        {"skew, beyond the end", Pt(3, -1, -0.5f), Pt(3, 1, -0.5f), {{{2, 0, 0}, {3, 0, -0.5f}}}},
        // The other segment's nearest point is one of its ends: A's point is found again from it.
        {"skew, past the other's end", Pt(1, -3, -0.5f), Pt(1, -1, -0.5f), {{{1, 0, 0}, {1, -1, -0.5f}}}},
        {"skew, before the other's start", Pt(1.5f, 1, -0.5f), Pt(1.5f, 3, -0.5f), {{{1.5f, 0, 0}, {1.5f, 1, -0.5f}}}},
        {"parallel overlap",
         Pt(1, 0.1f, -0.5f),
         Pt(3, 0.1f, -0.5f),
         {{{1, 0, 0}, {1, 0.1f, -0.5f}}, {{2, 0, 0}, {2, 0.1f, -0.5f}}}},
        {"parallel overlap, reversed",
         Pt(3, 0.1f, -0.5f),
         Pt(1, 0.1f, -0.5f),
         {{{1, 0, 0}, {1, 0.1f, -0.5f}}, {{2, 0, 0}, {2, 0.1f, -0.5f}}}},
        {"parallel, before", Pt(-3, 0.1f, -0.5f), Pt(-1, 0.1f, -0.5f), {{{0, 0, 0}, {-1, 0.1f, -0.5f}}}},
        {"parallel, after", Pt(3, 0.1f, -0.5f), Pt(5, 0.1f, -0.5f), {{{2, 0, 0}, {3, 0.1f, -0.5f}}}},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        Context c;
        SegmentSegmentKernel(c.points, kPlusZ, a0, a1, k.b0, k.b1, kParallel);
        ExpectPairs(c, k.pairs);
    }
}

TEST(SegmentKernels, FaceAgainstSegment)
{
    // Wound about −Z, as a first face must be for N = +Z. Its inside is x ≥ 0, y ≥ 0 and x + y ≤
    // 1.
    const Vector4 tri[3] = {Pt(0, 1, 0), Pt(1, 0, 0), Pt(0, 0, 0)};
    struct Case
    {
        const char* name;
        Vector4 p, q;
        std::vector<PairWant> pairs;
    };
    // In the first row the line y = 0.2 enters at x = 0 and leaves at x = 0.8, a quarter and 0.65
    // of the way along P–Q. In the second, (2, 2) lies straight out from the middle of the slanted
    // edge and no edge is parallel, so one pair is enough. In the third, P–Q runs along the edge x
    // = 0 and keeps both of its ends.
    const Case cases[] = {
        {"clipped across the face",
         Pt(-0.5f, 0.2f, -0.1f),
         Pt(1.5f, 0.2f, -0.1f),
         {{{0, 0.2f, 0}, {0, 0.2f, -0.1f}}, {{0.8f, 0.2f, 0}, {0.8f, 0.2f, -0.1f}}}},
        {"apart: nearest outline pair",
         Pt(2, 2, -0.1f),
         Pt(3, 2.5f, -0.1f),
         {{{0.5f, 0.5f, 0}, {2, 2, -0.1f}}}},
        {"beside the edge x = 0",
         Pt(-1, 0.5f, -0.1f),
         Pt(-1, 0.7f, -0.1f),
         {{{0, 0.5f, 0}, {-1, 0.5f, -0.1f}}, {{0, 0.7f, 0}, {-1, 0.7f, -0.1f}}}},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        Context polygon, triangle;
        PolygonSegmentKernel(polygon.points, kPlusZ, tri, 3, k.p, k.q, kParallel);
        ExpectPairs(polygon, k.pairs);
        TriangleSegmentKernel(triangle.points, kPlusZ, tri[0], tri[1], tri[2], k.p, k.q, kParallel);
        ASSERT_EQ(triangle.points.count, polygon.points.count);
        // The byte count covers just the pairs written. The triangle form has to produce the
        // polygon kernel's exact bits, not merely close values.
        EXPECT_EQ(std::memcmp(triangle.first.data(), polygon.first.data(), 16 * polygon.points.count), 0);
        EXPECT_EQ(std::memcmp(triangle.second.data(), polygon.second.data(), 16 * polygon.points.count), 0);
    }
    // The quad form is the polygon with four vertices.
    const Vector4 quad[4] = {Pt(0, 0, 0), Pt(0, 1, 0), Pt(1, 1, 0), Pt(1, 0, 0)};
    Context polygon, q;
    // Halfway along, the segment crosses x = 0 at y = 0.45; its end (0.5, 0.6) is inside the
    // square. That gives one clipped point and one end kept as it is.
    PolygonSegmentKernel(polygon.points, kPlusZ, quad, 4, Pt(-0.5f, 0.3f, -0.2f), Pt(0.5f, 0.6f, -0.2f),
                         kParallel);
    QuadSegmentKernel(q.points, kPlusZ, quad[0], quad[1], quad[2], quad[3], Pt(-0.5f, 0.3f, -0.2f),
                      Pt(0.5f, 0.6f, -0.2f), kParallel);
    ExpectPairs(polygon, {{{0, 0.45f, 0}, {0, 0.45f, -0.2f}}, {{0.5f, 0.6f, 0}, {0.5f, 0.6f, -0.2f}}});
    ASSERT_EQ(q.points.count, 2);
    EXPECT_EQ(std::memcmp(q.first.data(), polygon.first.data(), 32), 0);
    EXPECT_EQ(std::memcmp(q.second.data(), polygon.second.data(), 32), 0);
}

// ---- discs ----------------------------------------------------------------------------------------

const Vector4 kOne{1, 1, 1, 1};

TEST(DiscKernels, DiscAgainstTriangle)
{
    // The disc r = 1 at the origin with axis −Z; the triangles lie below it, wound about +Z.
    const Vector4 c = Pt(0, 0, 0), a = kDown;
    struct Case
    {
        const char* name;
        Vector4 t0, t1, t2;
        std::vector<PairWant> pairs;
    };
    // In the tilted row the triangle's plane is z = −1.1 − 0.2y, so the gaps at the four rim
    // points are 0.9, 1.1, 1.3 and 1.1, and the list starts at the smallest. In the row with one
    // vertex inside, the edges x = 0.5 and y = −0.5 cut the unit circle at √0.75 ≈ 0.866, and the
    // rim point (1, 0) counts because it lies within x + y ≤ 2.
    const Case cases[] = {
        {"all vertices inside",
         Pt(-0.3f, -0.3f, -0.1f),
         Pt(0.3f, -0.3f, -0.1f),
         Pt(0, 0.3f, -0.1f),
         {{{-0.3f, -0.3f, 0}, {-0.3f, -0.3f, -0.1f}},
          {{0.3f, -0.3f, 0}, {0.3f, -0.3f, -0.1f}},
          {{0, 0.3f, 0}, {0, 0.3f, -0.1f}}}},
        {"centre inside a large triangle",
         Pt(-5, -5, -0.1f),
         Pt(5, -5, -0.1f),
         Pt(0, 5, -0.1f),
         {{{-1, 0, 0}, {-1, 0, -0.1f}},
          {{0, 1, 0}, {0, 1, -0.1f}},
          {{1, 0, 0}, {1, 0, -0.1f}},
          {{0, -1, 0}, {0, -1, -0.1f}}}},
        {"tilted large triangle",
         Pt(-5, -5, -0.1f),
         Pt(5, -5, -0.1f),
         Pt(0, 5, -2.1f),
         {{{0, -1, 0}, {0, -1, -0.9f}},
          {{-1, 0, 0}, {-1, 0, -1.1f}},
          {{0, 1, 0}, {0, 1, -1.3f}},
          {{1, 0, 0}, {1, 0, -1.1f}}}},
        {"one vertex inside, two crossings, one rim point",
         Pt(0.5f, -0.5f, -0.1f),
         Pt(2.5f, -0.5f, -0.1f),
         Pt(0.5f, 1.5f, -0.1f),
         {{{0.5f, -0.5f, 0}, {0.5f, -0.5f, -0.1f}},
          {{0.5f, 0.8660254f, 0}, {0.5f, 0.8660254f, -0.1f}},
          {{0.8660254f, -0.5f, 0}, {0.8660254f, -0.5f, -0.1f}},
          {{1, 0, 0}, {1, 0, -0.1f}}}},
        {"apart", Pt(3, 0, -0.1f), Pt(4, 0, -0.1f), Pt(3, 1, -0.1f), {{{1, 0, 0}, {3, 0, -0.1f}}}},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        Context triangle;
        DiscTriangleKernel(triangle.points, kPlusZ, c, a, kOne, k.t0, k.t1, k.t2);
        // The tolerance is five times the default of 2e-4, as in the other disc comparisons.
        ExpectPairs(triangle, k.pairs, 1e-3f);
    }
}

TEST(DiscKernels, DiscAgainstPolygonVisitsFromTheLastVertex)
{
    const Vector4 c = Pt(0, 0, 0), a = kDown;
    // A square with one corner inside the disc; the visit starts at the last vertex, so that
    // corner (the last one) comes first, then the crossings of its edges as met.
    const Vector4 v[4] = {Pt(2.5f, -0.5f, -0.1f), Pt(2.5f, 1.5f, -0.1f), Pt(0.5f, 1.5f, -0.1f),
                          Pt(0.5f, -0.5f, -0.1f)};
    Context polygon;
    DiscPolygonKernel(polygon.points, kPlusZ, c, a, kOne, v, 4);
    // The edge from the last vertex to the first crosses the rim at (0.866, −0.5), and the edge
    // arriving at the last vertex crosses at (0.5, 0.866). The comparison depends on order, so a
    // visit starting at v[0] would fail it.
    ExpectPairs(polygon,
                {{{0.5f, -0.5f, 0}, {0.5f, -0.5f, -0.1f}},
                 {{0.8660254f, -0.5f, 0}, {0.8660254f, -0.5f, -0.1f}},
                 {{0.5f, 0.8660254f, 0}, {0.5f, 0.8660254f, -0.1f}},
                 {{1, 0, 0}, {1, 0, -0.1f}}},
                1e-3f);
    // Apart: the nearest edge point pulled onto the rim.
    const Vector4 far[4] = {Pt(3, 0, -0.1f), Pt(4, 0, -0.1f), Pt(4, 1, -0.1f), Pt(3, 1, -0.1f)};
    Context apart;
    DiscPolygonKernel(apart.points, kPlusZ, c, a, kOne, far, 4);
    ExpectPairs(apart, {{{1, 0, 0}, {3, 0, -0.1f}}}, 1e-3f);
}

TEST(DiscKernels, DiscAgainstDiscAndSegment)
{
    const Vector4 up = kPlusZ;
    struct Case
    {
        const char* name;
        float r1, r2;
        Vector4 c2;
        std::vector<PairWant> pairs;
    };
    // The small disc reaches at most 0.5 + 0.5 = 1 from the origin, inside radius 2, so its own
    // rim supplies all four pairs. Crossing rims 1.5 apart meet at x = 0.75, y = ±√(1 − 0.5625) ≈
    // ±0.661; the other two pairs are the ends of the overlap on the centre line, x = 0.5 and x =
    // 1. At distance 3 the facing rim points are x = 1 and x = 2.
    const Case cases[] = {
        {"small disc well inside",
         2,
         0.5f,
         Pt(0.5f, 0, -0.1f),
         {{{0, 0, 0}, {0, 0, -0.1f}},
          {{0.5f, 0.5f, 0}, {0.5f, 0.5f, -0.1f}},
          {{1, 0, 0}, {1, 0, -0.1f}},
          {{0.5f, -0.5f, 0}, {0.5f, -0.5f, -0.1f}}}},
        {"rims crossing",
         1,
         1,
         Pt(1.5f, 0, -0.1f),
         {{{0.75f, 0.6614378f, 0}, {0.75f, 0.6614378f, -0.1f}},
          {{0.75f, -0.6614378f, 0}, {0.75f, -0.6614378f, -0.1f}},
          {{0.5f, 0, 0}, {0.5f, 0, -0.1f}},
          {{1, 0, 0}, {1, 0, -0.1f}}}},
        {"apart", 1, 1, Pt(3, 0, -0.1f), {{{1, 0, 0}, {2, 0, -0.1f}}}},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        Context c;
        DiscDiscKernel(c.points, up, Pt(0, 0, 0), up, Vector4{k.r1, k.r1, k.r1, k.r1}, k.c2, up,
                       Vector4{k.r2, k.r2, k.r2, k.r2});
        ExpectPairs(c, k.pairs, 1e-3f);
    }

    Context segment;
    // The segment passes over the centre and beyond the rim on both sides, so it is cut at x = 1
    // and x = −1, and the pair at x = 1 is expected first.
    DiscSegmentKernel(segment.points, up, Pt(0, 0, 0), kDown, kOne, Pt(-2, 0, -1), Pt(2, 0, -1));
    ExpectPairs(segment, {{{1, 0, 0}, {1, 0, -1}}, {{-1, 0, 0}, {-1, 0, -1}}}, 1e-3f);
    // Missing the circle: the rim point toward the segment's nearest point.
    Context miss;
    // At y = 3 the segment's nearest point to the centre is (0, 3), which lies straight out from
    // the rim point (0, 1).
    DiscSegmentKernel(miss.points, up, Pt(0, 0, 0), kDown, kOne, Pt(-2, 3, -1), Pt(2, 3, -1));
    ExpectPairs(miss, {{{0, 1, 0}, {0, 3, -1}}}, 1e-3f);
}

// ---- polygon against polygon ----------------------------------------------------------------------

const Vector4 kSquareA[4] = {Pt(0, 0, 0), Pt(0, 1, 0), Pt(1, 1, 0), Pt(1, 0, 0)}; // about −Z

// Wound the other way from kSquareA because it serves as the second face, whose outward normal is
// +N.
std::vector<Vector4> SquareB(float x, float y)
{
    return {Pt(x, y, -0.1f), Pt(x + 1, y, -0.1f), Pt(x + 1, y + 1, -0.1f), Pt(x, y + 1, -0.1f)}; // about +Z
}

TEST(PolygonKernels, PolygonAgainstPolygon)
{
    {
        Context c;
        // The overlap is the square from 0.5 to 1 in x and y. Its corners are one vertex of B, one
        // vertex of A at (1, 1), and two edge crossings at (0.5, 1) and (1, 0.5).
        const std::vector<Vector4> b = SquareB(0.5f, 0.5f);
        PolygonPolygonKernel(c.points, kPlusZ, kSquareA, 4, b.data(), 4, kParallel);
        ExpectPairs(c, {{{0.5f, 0.5f, 0}, {0.5f, 0.5f, -0.1f}},
                        {{0.5f, 1, 0}, {0.5f, 1, -0.1f}},
                        {{1, 0.5f, 0}, {1, 0.5f, -0.1f}},
                        {{1, 1, 0}, {1, 1, -0.1f}}});
    }
    {
        // B inside A: only B's vertices.
        Context c;
        const std::vector<Vector4> b = {Pt(0.25f, 0.25f, -0.1f), Pt(0.75f, 0.25f, -0.1f),
                                        Pt(0.5f, 0.75f, -0.1f)};
        EXPECT_EQ(ClipPolygonPair(c.points, kPlusZ, kSquareA, 4, b.data(), 3), 3);
        ExpectPairs(c, {{{0.25f, 0.25f, 0}, {0.25f, 0.25f, -0.1f}},
                        {{0.75f, 0.25f, 0}, {0.75f, 0.25f, -0.1f}},
                        {{0.5f, 0.75f, 0}, {0.5f, 0.75f, -0.1f}}});
    }
    {
        // No overlap: the facing edges run side by side.
        Context c;
        const std::vector<Vector4> b = SquareB(3.5f, 0.5f);
        // The clip runs on the same context first. The two pairs expected afterwards therefore
        // also prove that it left nothing behind when it returned 0.
        EXPECT_EQ(ClipPolygonPair(c.points, kPlusZ, kSquareA, 4, b.data(), 4), 0);
        // A's edge x = 1 covers y from 0 to 1 and B's edge x = 3.5 covers 0.5 to 1.5. They share
        // 0.5 to 1, whose two ends become the pairs.
        PolygonPolygonKernel(c.points, kPlusZ, kSquareA, 4, b.data(), 4, kParallel);
        ExpectPairs(c, {{{1, 1, 0}, {3.5f, 1, -0.1f}}, {{1, 0.5f, 0}, {3.5f, 0.5f, -0.1f}}});
    }
    {
        // No overlap and no parallel edges: B's nearest corner and A's nearest edge point.
        Context c;
        const float h = 0.70710678f;
        // A square turned by 45° about (3, 0.5). Its edges meet those of A at a squared cosine of
        // 0.5, so none counts as parallel, and its leftmost corner is at 3 − h ≈ 2.293.
        const std::vector<Vector4> b = {Pt(3, 0.5f - h, -0.1f), Pt(3 + h, 0.5f, -0.1f),
                                        Pt(3, 0.5f + h, -0.1f), Pt(3 - h, 0.5f, -0.1f)};
        PolygonPolygonKernel(c.points, kPlusZ, kSquareA, 4, b.data(), 4, kParallel);
        ExpectPairs(c, {{{1, 0.5f, 0}, {2.2928932f, 0.5f, -0.1f}}});
    }
}

// ---- capacity ------------------------------------------------------------------------------------

TEST(ManifoldKernels, AFullContextStopsEveryKernel)
{
    const std::vector<Vector4> b = SquareB(0.5f, 0.5f);
    const Vector4 tri[3] = {Pt(0, 1, 0), Pt(1, 0, 0), Pt(0, 0, 0)};
    const Vector4 pentagon[5] = {Pt(0, 0, 0), Pt(0, 1, 0), Pt(0.5f, 1.5f, 0), Pt(1, 1, 0), Pt(1, 0, 0)};
    const Vector4 c = Pt(0, 0, 0);
    struct Case
    {
        const char* name;
        int32_t pairs; // with room for all
        // std::function gives lambdas with and without captures one type, so they fit in one
        // array. Those with captures hold references to the locals above, which must outlive the
        // loop.
        std::function<void(ManifoldPoints&)> run;
    };
    const Case cases[] = {
        {"point-point", 1, [](ManifoldPoints& m) { PointPointKernel(m, kPlusZ, Pt(0, 0, 0), Pt(1, 0, 0)); }},
        {"disc-point", 1, [&](ManifoldPoints& m) { DiscPointKernel(m, kPlusZ, c, kPlusZ, kOne, Pt(3, 0, 5)); }},
        {"segment-point", 1,
         [](ManifoldPoints& m) { SegmentPointKernel(m, kPlusZ, Pt(0, 0, 0), Pt(2, 0, 0), Pt(1, 0, 4)); }},
        {"triangle-point", 1,
         [&](ManifoldPoints& m) { TrianglePointKernel(m, kPlusZ, tri[0], tri[1], tri[2], Pt(0.2f, 0.2f, 1)); }},
        {"quad-point", 1,
         [&](ManifoldPoints& m)
         { QuadPointKernel(m, kPlusZ, kSquareA[0], kSquareA[1], kSquareA[2], kSquareA[3], Pt(0.2f, 0.2f, 1)); }},
        {"polygon-point", 1,
         [&](ManifoldPoints& m) { PolygonPointKernel(m, kPlusZ, pentagon, 5, Pt(0.5f, 0.5f, 3)); }},
        {"segment-segment", 2,
         [](ManifoldPoints& m)
         {
             // The parallel overlap is used because it yields two pairs; a crossing would yield
             // one and never test stopping between two appends.
             SegmentSegmentKernel(m, kPlusZ, Pt(0, 0, 0), Pt(2, 0, 0), Pt(1, 0.1f, -0.5f), Pt(3, 0.1f, -0.5f),
                                  kParallel);
         }},
        {"polygon-segment", 2,
         [&](ManifoldPoints& m)
         { PolygonSegmentKernel(m, kPlusZ, tri, 3, Pt(-0.5f, 0.2f, -0.1f), Pt(1.5f, 0.2f, -0.1f), kParallel); }},
        {"polygon-segment beside an edge", 2,
         [&](ManifoldPoints& m)
         { PolygonSegmentKernel(m, kPlusZ, tri, 3, Pt(-1, 0.5f, -0.1f), Pt(-1, 0.7f, -0.1f), kParallel); }},
        {"polygon-polygon", 4,
         [&](ManifoldPoints& m) { PolygonPolygonKernel(m, kPlusZ, kSquareA, 4, b.data(), 4, kParallel); }},
        {"nearest edges", 2,
         [&](ManifoldPoints& m)
         {
             const std::vector<Vector4> far = SquareB(3.5f, 0.5f);
             PolygonPolygonKernel(m, kPlusZ, kSquareA, 4, far.data(), 4, kParallel);
         }},
        {"disc-segment", 2,
         [&](ManifoldPoints& m) { DiscSegmentKernel(m, kPlusZ, c, kDown, kOne, Pt(-2, 0, -1), Pt(2, 0, -1)); }},
        {"disc-disc", 4,
         [&](ManifoldPoints& m)
         {
             DiscDiscKernel(m, kPlusZ, c, kPlusZ, Vector4{2, 2, 2, 2}, Pt(0.5f, 0, -0.1f), kPlusZ,
                            Vector4{0.5f, 0.5f, 0.5f, 0.5f});
         }},
        {"disc-triangle", 4,
         [&](ManifoldPoints& m)
         {
             DiscTriangleKernel(m, kPlusZ, c, kDown, kOne, Pt(0.5f, -0.5f, -0.1f), Pt(2.5f, -0.5f, -0.1f),
                                Pt(0.5f, 1.5f, -0.1f));
         }},
        {"disc-polygon", 4,
         [&](ManifoldPoints& m)
         {
             // The square of side 10 contains the whole disc, so all four pairs are rim points and
             // none is a vertex or a crossing.
             const Vector4 v[4] = {Pt(-5, -5, -0.1f), Pt(5, -5, -0.1f), Pt(5, 5, -0.1f), Pt(-5, 5, -0.1f)};
             DiscPolygonKernel(m, kPlusZ, c, kDown, kOne, v, 4);
         }},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        Context room(16);
        k.run(room.points);
        // Confirms k.pairs in a context with room to spare; the loop below relies on it to pick
        // capacities that are really too small.
        EXPECT_EQ(room.points.count, k.pairs);
        // Starts at 0, a context that may take nothing, and ends one short of what the kernel
        // wants. A four-pair kernel is thus cut off after 0, 1, 2 and 3 pairs.
        for (int32_t capacity = 0; capacity < k.pairs; ++capacity)
        {
            Context full(capacity);
            k.run(full.points);
            // Equality checks both directions: the kernel neither passes the limit nor gives up
            // before the arrays are full.
            EXPECT_EQ(full.points.count, capacity);
            // What fits is what the roomy run wrote first.
            if (capacity > 0)
            {
                // The guard matters because data() of an empty vector may be null, which memcmp
                // must not be given even for zero bytes.
                EXPECT_EQ(std::memcmp(full.first.data(), room.first.data(), 16 * capacity), 0);
            }
        }
    }
    // The clip reports what it appended, not what it found.
    Context one(1);
    // The same two squares give four pairs when there is room, so a return value of 4 here would
    // mean that refused appends were counted.
    EXPECT_EQ(ClipPolygonPair(one.points, kPlusZ, kSquareA, 4, b.data(), 4), 1);
}
} // namespace
