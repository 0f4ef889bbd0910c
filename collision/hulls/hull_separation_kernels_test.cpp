#include "collision/hulls/hull_separation_kernels.h"

#include "collision/hulls/convex_hull_test_support.h"
#include "collision/hulls/kernel_result_test_support.h"
#include "collision/primitives/lane_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ko::collision
{
namespace
{
using test::AxisIs;
using test::ExpectSplat;
using test::Identity;
using test::TestHull;

constexpr float kR = 0.70710678f;

struct Separation
{
    Vector4 axis;
    Vector4 distance;
};

Separation Point(const ConvexHull* hull, const Vector4& c, const Matrix44Affine& t = Identity())
{
    Separation s{{9, 9, 9, 9}, {}};
    SphereHullSeparation(s.axis, s.distance, hull, t, c);
    return s;
}

Separation Segment(const ConvexHull* hull, const Vector4& c, const Vector4& d, float h)
{
    Separation s{{9, 9, 9, 9}, {}};
    CapsuleHullSeparation(s.axis, s.distance, hull, Identity(), c, d, {h, h, h, h});
    return s;
}

Separation Triangle(const ConvexHull* hull, const Vector4& a, const Vector4& b, const Vector4& c,
                    const Matrix44Affine& t = Identity())
{
    Separation s{};
    TriangleHullSeparation(s.axis, s.distance, hull, t, a, b, c);
    return s;
}

Matrix44Affine At(float x, float y, float z)
{
    Matrix44Affine m = Identity();
    m.rows[3] = {x, y, z, 0};
    return m;
}

// About z by the angle, placed at p.
Matrix44Affine TurnedAt(float angle, float x, float y, float z)
{
    Matrix44Affine m = At(x, y, z);
    m.rows[0] = {std::cos(angle), std::sin(angle), 0, 0};
    m.rows[1] = {-std::sin(angle), std::cos(angle), 0, 0};
    return m;
}

const float kMostNegative = -std::numeric_limits<float>::max();
} // namespace

TEST(HullSeparation, PointAgainstTheCube)
{
    const TestHull cube = TestHull::Cube();
    Separation s = Point(cube.hull(), {0, 0, 3, 0});
    EXPECT_TRUE(AxisIs(s.axis, 0, 0, -1));
    ExpectSplat(s.distance, 2.0f);
    EXPECT_EQ(s.axis.w, 0.0f) << "w from the transform's axis rows";
    s = Point(cube.hull(), {0, 0, 0.5f, 0});
    EXPECT_TRUE(AxisIs(s.axis, 0, 0, -1));
    ExpectSplat(s.distance, -0.5f);
    s = Point(cube.hull(), {2, 2, 0, 0});
    EXPECT_TRUE(AxisIs(s.axis, -kR, -kR, 0));
    ExpectSplat(s.distance, 1.41421f);
    // The corner is not measured: the first of its edges in edge order.
    s = Point(cube.hull(), {2, 2, 2, 0});
    ExpectSplat(s.distance, 1.41421f);
    const float zeros =
        (std::fabs(s.axis.x) < 1e-4f) + (std::fabs(s.axis.y) < 1e-4f) + (std::fabs(s.axis.z) < 1e-4f);
    EXPECT_EQ(zeros, 1.0f);
    // Inside: the first face of the face list (x = +1) at depth 1.
    s = Point(cube.hull(), {0, 0, 0, 0});
    EXPECT_TRUE(AxisIs(s.axis, -1, 0, 0));
    ExpectSplat(s.distance, -1.0f);

    // The axis comes back through the hull's rows: a cube turned by 90 degrees about z at (5, 0, 0).
    s = Point(cube.hull(), {5, 3, 0, 0}, TurnedAt(1.5707964f, 5, 0, 0));
    EXPECT_TRUE(AxisIs(s.axis, 0, -1, 0));
    ExpectSplat(s.distance, 2.0f);
}

TEST(HullSeparation, SegmentAgainstTheCube)
{
    const TestHull cube = TestHull::Cube();
    Separation s = Segment(cube.hull(), {0, 0, 3, 0}, {1, 0, 0, 0}, 0.5f);
    EXPECT_TRUE(AxisIs(s.axis, 0, 0, -1));
    ExpectSplat(s.distance, 2.0f);
    // Across the z edge: the edge-against-segment axis.
    s = Segment(cube.hull(), {2, 2, 0, 0}, {kR, -kR, 0, 0}, 0.3f);
    EXPECT_TRUE(AxisIs(s.axis, -kR, -kR, 0));
    ExpectSplat(s.distance, 1.41421f);
    // Parallel to the edge: the end candidates.
    s = Segment(cube.hull(), {2, 2, 0, 0}, {0, 0, 1, 0}, 0.3f);
    EXPECT_TRUE(AxisIs(s.axis, -kR, -kR, 0));
    ExpectSplat(s.distance, 1.41421f);
    // Along the diagonal through the corner: the corner is excluded, the nearer end gives it.
    s = Segment(cube.hull(), {2.5f, 2.5f, 2.5f, 0}, {0.577f, 0.577f, 0.577f, 0}, 0.5f);
    ExpectSplat(s.distance, 1.71332f);
    // A zero-length segment: only the face pass measures it.
    s = Segment(cube.hull(), {2, 2, 0, 0}, {0, 0, 1, 0}, 0.0f);
    EXPECT_TRUE(AxisIs(s.axis, -1, 0, 0));
    ExpectSplat(s.distance, 1.0f);
    // Across each of the twelve edges at right angles, one above it: whichever way half-edge 2k
    // runs, the axis is oriented out of the hull.
    for (int axisOfEdge = 0; axisOfEdge < 3; ++axisOfEdge)
        for (int corner = 0; corner < 4; ++corner)
        {
            float m[3], out[3], along[3] = {0, 0, 0};
            const int i = (axisOfEdge + 1) % 3, j = (axisOfEdge + 2) % 3;
            m[axisOfEdge] = 0;
            m[i] = corner & 1 ? 1.0f : -1.0f;
            m[j] = corner & 2 ? 1.0f : -1.0f;
            for (int k = 0; k < 3; ++k)
                out[k] = m[k] * kR;
            along[i] = -out[j];
            along[j] = out[i];
            s = Segment(cube.hull(), {m[0] + out[0], m[1] + out[1], m[2] + out[2], 0},
                        {along[0], along[1], along[2], 0}, 0.5f);
            ExpectSplat(s.distance, 1.0f);
            EXPECT_TRUE(AxisIs(s.axis, -out[0], -out[1], -out[2])) << axisOfEdge << " " << corner;
        }
    // A segment past a tetrahedron's vertex: the vertex candidate, from the segment into the hull.
    const TestHull tetra = TestHull::Tetrahedron();
    s = Segment(tetra.hull(), {2, 2, 2, 0}, {kR, -kR, 0, 0}, 4.0f);
    const float l = std::sqrt(3.0f);
    EXPECT_TRUE(AxisIs(s.axis, -1 / l, -1 / l, -1 / l));
    ExpectSplat(s.distance, std::sqrt(3.0f), 1e-3f);
}

TEST(HullSeparation, TriangleAgainstTheCube)
{
    const TestHull cube = TestHull::Cube();
    // The +z face wins its tie with the triangle plane.
    Separation s = Triangle(cube.hull(), {-0.5f, -0.5f, 1.5f, 0}, {0.5f, -0.5f, 1.5f, 0}, {0, 0.5f, 1.5f, 0});
    ExpectSplat(s.distance, 0.5f);
    EXPECT_TRUE(AxisIs(s.axis, 0, 0, -1));
    // The cube edge x = 1, z = 1 against the triangle's vertex (1.5, -1, 1.5).
    s = Triangle(cube.hull(), {1.5f, -1, 1.5f, 0}, {1.5f, 1, 1.5f, 0}, {3, 0, 3, 0});
    ExpectSplat(s.distance, 0.70710677f);
    EXPECT_TRUE(AxisIs(s.axis, -kR, 0, -kR));
    s = Triangle(cube.hull(), {-0.5f, -0.5f, 0.8f, 0}, {0.5f, -0.5f, 0.8f, 0}, {0, 0.5f, 3, 0});
    ExpectSplat(s.distance, -0.2f);
    EXPECT_TRUE(AxisIs(s.axis, 0, 0, -1));
    // Wound the other way the plane still separates: two-sided.
    s = Triangle(cube.hull(), {0, 0.5f, 1.5f, 0}, {0.5f, -0.5f, 1.5f, 0}, {-0.5f, -0.5f, 1.5f, 0});
    ExpectSplat(s.distance, 0.5f);
    // Placed by a transform: the same triangle moved with the cube.
    const Matrix44Affine t = TurnedAt(0.5f, 3, 4, 5);
    auto place = [&](float x, float y, float z)
    {
        Vector4 out;
        Vector3TransformPoint(out, {x, y, z, 0}, t);
        return out;
    };
    s = Triangle(cube.hull(), place(1.5f, -1, 1.5f), place(1.5f, 1, 1.5f), place(3, 0, 3), t);
    ExpectSplat(s.distance, 0.70710677f);
    Vector4 expected;
    Vector3Rotate(expected, {-kR, 0, -kR, 0}, t);
    EXPECT_TRUE(AxisIs(s.axis, expected.x, expected.y, expected.z));
}

TEST(HullSeparation, TriangleBatchAndTheSecondEntryGiveTheSameResults)
{
    const TestHull cube = TestHull::Cube();
    const Vector4 triangles[6] = {{-0.5f, -0.5f, 1.5f, 0}, {0.5f, -0.5f, 1.5f, 0}, {0, 0.5f, 1.5f, 0},
                                  {1.5f, -1, 1.5f, 0},     {1.5f, 1, 1.5f, 0},     {3, 0, 3, 0}};
    Vector4 axes[2] = {{7, 7, 7, 7}, {7, 7, 7, 7}};
    Vector4 separations[2] = {{7, 7, 7, 7}, {7, 7, 7, 7}};
    TriangleBatchHullSeparation(axes, separations, cube.hull(), Identity(), triangles, 0);
    EXPECT_TRUE(test::LanesEqual(axes[0], 7, 7, 7, 7));
    EXPECT_TRUE(test::LanesEqual(separations[1], 7, 7, 7, 7));
    TriangleBatchHullSeparation(axes, separations, cube.hull(), Identity(), triangles, 2);
    for (uint32_t i = 0; i < 2; ++i)
    {
        Separation one{};
        TriangleHullSeparationCopy(one.axis, one.distance, cube.hull(), Identity(), triangles[3 * i],
                                   triangles[3 * i + 1], triangles[3 * i + 2]);
        EXPECT_EQ(std::memcmp(&one.axis, &axes[i], 16), 0) << i;
        EXPECT_EQ(std::memcmp(&one.distance, &separations[i], 16), 0) << i;
    }
}

TEST(HullSeparation, HullAgainstHull)
{
    const TestHull a = TestHull::Cube();
    const TestHull b = TestHull::Cube();
    Separation s{};
    for (const float g : {0.25f, 1.0f})
    {
        HullHullSeparation(s.axis, s.distance, a.hull(), Identity(), b.hull(), At(2 + g, 0, 0));
        ExpectSplat(s.distance, g);
        EXPECT_TRUE(AxisIs(s.axis, -1, 0, 0)) << "A's face keeps the tie";
    }
    HullHullSeparation(s.axis, s.distance, a.hull(), Identity(), b.hull(), At(1.8f, 0, 0));
    ExpectSplat(s.distance, -0.2f);
    HullHullSeparation(s.axis, s.distance, a.hull(), Identity(), b.hull(), At(2.5f, 2.5f, 2.5f));
    ExpectSplat(s.distance, 0.70710677f);
    EXPECT_TRUE(AxisIs(s.axis, -kR, -kR, 0));
    // Both placed elsewhere and turned: the same gap, the axis in world space.
    HullHullSeparation(s.axis, s.distance, a.hull(), TurnedAt(0.3f, 10, 0, 0), b.hull(),
                       TurnedAt(0.3f, 10 + 2.5f * std::cos(0.3f), 2.5f * std::sin(0.3f), 0));
    ExpectSplat(s.distance, 0.5f);
    EXPECT_TRUE(AxisIs(s.axis, -std::cos(0.3f), -std::sin(0.3f), 0));
    // Skew edges of two tetrahedra: the edge pair's axis.
    const TestHull t = TestHull::Tetrahedron();
    Matrix44Affine flipped = At(0, 0, -2.5f);
    flipped.rows[0] = {0, 1, 0, 0};
    flipped.rows[1] = {1, 0, 0, 0};
    flipped.rows[2] = {0, 0, -1, 0};
    HullHullSeparation(s.axis, s.distance, t.hull(), Identity(), t.hull(), flipped);
    EXPECT_GT(s.distance.x, 0.0f);
    EXPECT_NEAR(s.axis.x * s.axis.x + s.axis.y * s.axis.y + s.axis.z * s.axis.z, 1.0f, 1e-3f);
}

TEST(HullSeparation, EntriesTakeTheHullOfTheBlockAndPassTheRestOn)
{
    const TestHull cube = TestHull::Cube();
    const TestHull tetra = TestHull::Tetrahedron();
    HullGeometryBlock cubeBlock{}, tetraBlock{};
    ConvexHullShape::InitFromHull(&cubeBlock, cube.hull());
    ConvexHullShape::InitFromHull(&tetraBlock, tetra.hull());
    const Matrix44Affine t = TurnedAt(0.2f, 1, 2, 3);
    const Matrix44Affine u = At(4, 2, 3);
    Separation direct{}, entry{};

    SphereHullSeparation(direct.axis, direct.distance, cube.hull(), t, {5, 5, 5, 0});
    SphereHullEntry(entry.axis, entry.distance, &cubeBlock, t, {5, 5, 5, 0});
    EXPECT_EQ(std::memcmp(&direct, &entry, sizeof direct), 0);

    CapsuleHullSeparation(direct.axis, direct.distance, cube.hull(), t, {5, 5, 5, 0}, {0, 0, 1, 0},
                          {0.5f, 0.5f, 0.5f, 0.5f});
    CapsuleHullEntry(entry.axis, entry.distance, &cubeBlock, t, {5, 5, 5, 0}, {0, 0, 1, 0},
                     {0.5f, 0.5f, 0.5f, 0.5f});
    EXPECT_EQ(std::memcmp(&direct, &entry, sizeof direct), 0);

    const Vector4 a{3, 3, 5, 0}, b{4, 3, 5, 0}, c{3, 4, 6, 0};
    TriangleHullSeparation(direct.axis, direct.distance, cube.hull(), t, a, b, c);
    TriangleHullEntry(entry.axis, entry.distance, &cubeBlock, t, a, b, c);
    EXPECT_EQ(std::memcmp(&direct, &entry, sizeof direct), 0);
    TriangleHullCopyEntry(entry.axis, entry.distance, &cubeBlock, t, a, b, c);
    EXPECT_EQ(std::memcmp(&direct, &entry, sizeof direct), 0);
    const Vector4 local[3] = {{0, 0, 3, 0}, {1, 0, 3, 0}, {0, 1, 3, 0}};
    TriangleBatchHullSeparation(&direct.axis, &direct.distance, cube.hull(), t, local, 1);
    TriangleBatchHullEntry(&entry.axis, &entry.distance, &cubeBlock, t, local, 1);
    EXPECT_EQ(std::memcmp(&direct, &entry, sizeof direct), 0);

    // Both blocks replaced, the transform between them passed as it is.
    HullHullSeparation(direct.axis, direct.distance, cube.hull(), t, tetra.hull(), u);
    HullHullEntry(entry.axis, entry.distance, &cubeBlock, t, &tetraBlock, u);
    EXPECT_EQ(std::memcmp(&direct, &entry, sizeof direct), 0);
    HullHullSeparation(direct.axis, direct.distance, tetra.hull(), t, cube.hull(), u);
    EXPECT_NE(std::memcmp(&direct, &entry, sizeof direct), 0) << "the order of the hulls matters";
}

TEST(HullSeparation, BrokenRecordsEndWithoutReadingOutside)
{
    // An empty record: no candidate at all, and the plane stage does not project nothing.
    const TestHull empty({}, {});
    Separation s = Point(empty.hull(), {0, 0, 0, 0});
    EXPECT_TRUE(test::LanesEqual(s.axis, 0.0f, 0.0f, 0.0f, 0.0f));
    ExpectSplat(s.distance, kMostNegative, 0.0f);
    s = Triangle(empty.hull(), {0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0});
    ExpectSplat(s.distance, kMostNegative, 0.0f);
    s = Segment(empty.hull(), {0, 0, 0, 0}, {1, 0, 0, 0}, 1.0f);
    ExpectSplat(s.distance, kMostNegative, 0.0f);
    HullHullSeparation(s.axis, s.distance, empty.hull(), Identity(), empty.hull(), Identity());
    ExpectSplat(s.distance, kMostNegative, 0.0f);

    // A walk that never comes back to its start (one prev pointer turned onto its own twin), a
    // face and a vertex listed without a half-edge. Every kernel ends and finds the rest.
    TestHull cube = TestHull::Cube();
    const uint32_t o = cube.VertexEdge(0);
    const uint32_t second = cube.hull()->NextLeaving(o);
    cube.HalfEdge(second).prev = second ^ 1u;
    cube.FaceEdge(1) = kNoIndex;
    cube.VertexEdge(5) = kNoIndex;
    s = Point(cube.hull(), {0, 0, 3, 0});
    ExpectSplat(s.distance, 2.0f);
    s = Segment(cube.hull(), {-3, -3, -3, 0}, {kR, -kR, 0, 0}, 0.1f);
    EXPECT_GT(s.distance.x, 0.0f);
    s = Triangle(cube.hull(), {-3, -3, -3, 0}, {-4, -3, -3, 0}, {-3, -4, -3.5f, 0});
    EXPECT_GT(s.distance.x, 0.0f);
    const TestHull other = TestHull::Cube();
    HullHullSeparation(s.axis, s.distance, cube.hull(), Identity(), other.hull(), At(-3, -3, -3));
    EXPECT_GT(s.distance.x, 0.0f);
    HullHullSeparation(s.axis, s.distance, other.hull(), Identity(), cube.hull(), At(3, 3, 3));
    EXPECT_GT(s.distance.x, 0.0f);
}
} // namespace ko::collision
