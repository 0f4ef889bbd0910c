#include "collision/hulls/hull_mesh_validator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "collision/hulls/convex_hull_test_support.h"

namespace
{
using namespace ko::collision;
using namespace ko::collision::test;

constexpr uint32_t kMinus1 = 0xFFFFFFFFu;

struct HmvRun
{
    HullMeshLimits limits;
    HullMeshLimits measured;
    HullValidationResult result;
    bool ok = false;
};

HmvRun HmvValidate(const TestHull& hull, bool requireProperties = true)
{
    HmvRun run;
    run.limits.requireEdgeProperties = requireProperties ? 1 : 0;
    run.ok = HullMeshValidator::Validate(run.measured, run.result, *hull.hull(), run.limits);
    return run;
}

std::string HmvDescribe(uint32_t type, uint32_t face, uint32_t vertex, uint32_t edge, uint32_t capacity = 64)
{
    const TestHull cube = TestHull::Cube();
    char text[128];
    std::memset(text, '#', sizeof text);
    text[127] = 0;
    HullMeshValidator::DescribeResult(text, capacity, *cube.hull(),
                                      HullValidationResult{type, face, vertex, edge});
    return text;
}

TEST(HullMeshLimits, Defaults)
{
    const HullMeshLimits l;
    EXPECT_EQ(l.maxFaces, 0u);
    EXPECT_EQ(l.maxEdges, 0u);
    EXPECT_EQ(l.maxVertices, 0u);
    EXPECT_EQ(l.minEdgeLengthSquared, 1e-8f);
    EXPECT_EQ(l.maxCornerCosine, 0.99999962f);
    EXPECT_EQ(l.minFaceArea, 1e-11f);
    EXPECT_EQ(l.maxAdjacentFaceCosine, 0.99999848f);
    EXPECT_EQ(l.maxPlaneDistance, 0.01f);
    EXPECT_EQ(l.maxFaceVertices, 0u);
    EXPECT_EQ(l.maxVertexValence, 22u);
    EXPECT_EQ(l.requireEdgeProperties, 1);
    EXPECT_EQ(sizeof(HullValidationResult), 16u);
    const HullValidationResult r;
    EXPECT_EQ(r.type, 0u);
    EXPECT_EQ(r.face, kMinus1);
    EXPECT_EQ(r.vertex, kMinus1);
    EXPECT_EQ(r.edge, kMinus1);
}

TEST(HullMeshValidatorDescribe, Texts)
{
    const struct
    {
        uint32_t type, face, vertex, edge;
        const char* text;
    } table[] = {
        {0, kMinus1, kMinus1, kMinus1, "No errors found"},
        {1, kMinus1, kMinus1, kMinus1, "Hull mesh face count higher than limit"},
        {2, kMinus1, kMinus1, kMinus1, "Hull mesh edge count higher than limit"},
        {3, kMinus1, kMinus1, kMinus1, "Hull mesh vertex count higher than limit"},
        {4, kMinus1, kMinus1, kMinus1, "Hull mesh is disjoint"},
        {5, kMinus1, kMinus1, 3, "Edge 3 is too short"},
        {6, kMinus1, kMinus1, 4, "Edge 4 direction in not of unit length"},
        {7, 2, kMinus1, kMinus1, "Failed to calculate valid normal for face 2"},
        {8, 5, kMinus1, kMinus1, "Area of face 5 is too small"},
        {9, 6, kMinus1, kMinus1, "Face 6 has too many vertices"},
        {10, kMinus1, 7, kMinus1, "Vertex 7 has too many incident faces/edges"},
        {11, 8, kMinus1, kMinus1, "Face 8 is non-planar"},
        {12, 9, kMinus1, kMinus1, "Face 9 is non-convex"},
        {13, kMinus1, 10, kMinus1, "Hull mesh is non-manifold at boundary vertex 10"},
        {14, kMinus1, kMinus1, 11, "Hull mesh is non-manifold at boundary edge 11"},
        {15, 12, kMinus1, kMinus1, "Hull mesh is non-manifold at boundary face 12"},
        {16, kMinus1, kMinus1, 13, "Found (nearly) co-planar faces at edge 13"},
        {17, 14, kMinus1, kMinus1, "Face 14 has (nearly) co-linear edges"},
        {18, kMinus1, kMinus1, kMinus1, "Hull mesh does not have an edge direction property"},
        {19, kMinus1, kMinus1, kMinus1, "Hull mesh does not have an edge length reciprocal property"},
        {20, 1, 1, 1, "Unrecognized failure type"},
        {25, kMinus1, kMinus1, kMinus1, "Unrecognized failure type"},
        // An index left at -1 prints as such.
        {13, kMinus1, kMinus1, kMinus1, "Hull mesh is non-manifold at boundary vertex -1"},
    };
    for (const auto& c : table)
        EXPECT_EQ(HmvDescribe(c.type, c.face, c.vertex, c.edge), c.text) << c.type;

    // Below 64 the text is left as it was.
    EXPECT_EQ(HmvDescribe(0, kMinus1, kMinus1, kMinus1, 63), std::string(127, '#'));
}

TEST(HullMeshValidator, CubePassesAndMeasures)
{
    const TestHull cube = TestHull::Cube();
    const HmvRun run = HmvValidate(cube);
    EXPECT_TRUE(run.ok);
    EXPECT_EQ(run.result.type, 0u);
    EXPECT_EQ(run.result.face, kMinus1);
    EXPECT_EQ(run.measured.maxFaces, 6u);
    EXPECT_EQ(run.measured.maxEdges, 12u);
    EXPECT_EQ(run.measured.maxVertices, 8u);
    EXPECT_EQ(run.measured.maxVertexValence, 3u);
    EXPECT_EQ(run.measured.maxFaceVertices, 4u);
    EXPECT_EQ(run.measured.maxCornerCosine, 0.0f);
    EXPECT_EQ(run.measured.maxAdjacentFaceCosine, 0.0f);
    EXPECT_EQ(run.measured.minEdgeLengthSquared, 4.0f);
    EXPECT_EQ(run.measured.minFaceArea, 4.0f);
    EXPECT_EQ(run.measured.maxPlaneDistance, 0.0f);
    EXPECT_EQ(run.measured.requireEdgeProperties, 1);
    EXPECT_TRUE(HullMeshValidator::Check(*cube.hull()));
}

TEST(HullMeshValidator, EdgeProperties)
{
    // Without the property array: failure 18 when required (19 is never first), a pass when not.
    TestHull bare = TestHull::Cube();
    bare.hull()->edgeDirections.offset = 0;
    const HmvRun required = HmvValidate(bare);
    EXPECT_FALSE(required.ok);
    EXPECT_EQ(required.result.type, 18u);
    EXPECT_EQ(required.measured.requireEdgeProperties, 0);
    EXPECT_FALSE(HullMeshValidator::Check(*bare.hull()));
    EXPECT_TRUE(HmvValidate(bare, false).ok);

    // A stored direction of the opposite sign is accepted; a wrong one or a wrong length is not.
    TestHull flipped = TestHull::Cube();
    HullEdgeDirection& d = flipped.hull()->edgeDirections.Get()[3];
    d.x = -d.x;
    d.y = -d.y;
    d.z = -d.z;
    EXPECT_TRUE(HmvValidate(flipped).ok);

    TestHull skewed = TestHull::Cube();
    HullEdgeDirection& s = skewed.hull()->edgeDirections.Get()[5];
    std::swap(s.x, s.y);
    std::swap(s.y, s.z);
    const HmvRun wrong = HmvValidate(skewed);
    EXPECT_EQ(wrong.result.type, 6u);
    EXPECT_EQ(wrong.result.edge, 5u);
    EXPECT_TRUE(HmvValidate(skewed, false).ok);

    // Length 2 stored as 1 / 0.5; 2.05 is beyond 2 % of it.
    TestHull longer = TestHull::Cube();
    longer.hull()->edgeDirections.Get()[7].inverseLength = 1.0f / 2.05f;
    const HmvRun length = HmvValidate(longer);
    EXPECT_EQ(length.result.type, 5u);
    EXPECT_EQ(length.result.edge, 7u);
    longer.hull()->edgeDirections.Get()[7].inverseLength = 1.0f / 2.03f;
    EXPECT_TRUE(HmvValidate(longer).ok);
}

TEST(HullMeshValidator, DisjointAndDegenerateFaces)
{
    // Two tetrahedra in one record that share no vertex (the smaller one nested in the larger:
    // only the connectivity matters).
    std::vector<HullPoint> points = {{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}};
    for (int i = 0; i < 4; ++i)
        points.push_back({points[i].x * 0.5, points[i].y * 0.5, points[i].z * 0.5});
    const TestHull two(
        points, {{0, 1, 2}, {0, 3, 1}, {0, 2, 3}, {1, 3, 2}, {4, 5, 6}, {4, 7, 5}, {4, 6, 7}, {5, 7, 6}});
    const HmvRun disjoint = HmvValidate(two);
    EXPECT_FALSE(disjoint.ok);
    EXPECT_EQ(disjoint.result.type, 4u);

    // Face 0 (x = +1) squeezed onto one line: nearly co-linear edges come first.
    TestHull squeezed = TestHull::Cube();
    const uint32_t faceZero[4] = {4, 6, 7, 5};
    for (int i = 0; i < 4; ++i)
        squeezed.Position(faceZero[i]) = Vector4{1, float(i) * 0.25f, float(i) * 0.25f, 0};
    const HmvRun collinear = HmvValidate(squeezed);
    EXPECT_EQ(collinear.result.type, 17u);
    EXPECT_EQ(collinear.result.face, 0u);

    // One corner lifted off its faces' planes by 0.1: the first face through it is non-planar.
    TestHull bent = TestHull::Cube();
    bent.Position(7) = Vector4{1.1f, 1.1f, 1.1f, 0};
    const HmvRun planar = HmvValidate(bent);
    EXPECT_EQ(planar.result.type, 11u);
    EXPECT_EQ(planar.result.face, 0u);

    // Size limits, in the order faces, edges, vertices.
    HmvRun limited;
    const TestHull cube = TestHull::Cube();
    limited.limits.maxEdges = 11;
    limited.limits.maxVertices = 7;
    EXPECT_FALSE(HullMeshValidator::Validate(limited.measured, limited.result, *cube.hull(), limited.limits));
    EXPECT_EQ(limited.result.type, 2u);
    limited.limits = HullMeshLimits();
    limited.limits.maxVertexValence = 2;
    EXPECT_FALSE(HullMeshValidator::Validate(limited.measured, limited.result, *cube.hull(), limited.limits));
    EXPECT_EQ(limited.result.type, 10u);
    EXPECT_EQ(limited.result.vertex, 0u);
    EXPECT_EQ(limited.measured.maxVertexValence, 3u);
}

TEST(HullMeshValidator, MalformedRecordsFailWithoutReadingOutside)
{
    // A half-edge whose next index is out of range.
    TestHull broken = TestHull::Cube();
    broken.HalfEdge(4).next = 9999;
    const HmvRun next = HmvValidate(broken);
    EXPECT_FALSE(next.ok);
    EXPECT_EQ(next.result.type, 13u);

    // A previous link that runs out of range breaks the face it belongs to first.
    TestHull outside = TestHull::Cube();
    const uint32_t firstOfFace0 = outside.FaceEdge(0);
    outside.HalfEdge(firstOfFace0).prev = 0xFFFFFFF0u;
    const HmvRun prev = HmvValidate(outside);
    EXPECT_EQ(prev.result.type, 15u);
    EXPECT_EQ(prev.result.face, 0u);

    // A face loop that never comes back to its first half-edge.
    TestHull looping = TestHull::Cube();
    const uint32_t h = looping.FaceEdge(1);
    const uint32_t p = looping.HalfEdge(h).prev;
    looping.HalfEdge(p).prev = p; // the walk from h reaches p and stays there
    const HmvRun loop = HmvValidate(looping);
    EXPECT_FALSE(loop.ok);
    EXPECT_EQ(loop.result.type, 15u);
    EXPECT_EQ(loop.result.face, 1u);

    // Indices of vertices and faces out of range, and a vertex without a half-edge.
    TestHull wild = TestHull::Cube();
    wild.HalfEdge(6).headVertex = 77;
    wild.HalfEdge(9).face = 1234;
    wild.VertexEdge(3) = kMinus1;
    EXPECT_FALSE(HmvValidate(wild).ok);

    // A hull without vertices is disjoint, and vertex 0 is never read.
    TestHull empty = TestHull::Cube();
    empty.hull()->vertexCount = empty.hull()->vertexEdgesCount = 0;
    const HmvRun none = HmvValidate(empty);
    EXPECT_FALSE(none.ok);
    EXPECT_EQ(none.result.type, 4u);
}
} // namespace
