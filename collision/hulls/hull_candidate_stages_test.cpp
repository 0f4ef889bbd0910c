#include "collision/hulls/hull_candidate_stages.h"

#include "collision/hulls/convex_hull_test_support.h"
#include "collision/hulls/kernel_result_test_support.h"
#include "collision/primitives/lane_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace ko::collision
{
namespace candidate_stage_test
{
using test::Identity;
using test::TestHull;

Vector4 Splat(float v)
{
    return {v, v, v, v};
}

bool Same(const Vector4& a, const Vector4& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

const Vector4 kStart{0.25f, 0.5f, 0.75f, -1e30f};

TEST(HullCandidateStages, BoxEdgeTableAsStored)
{
    const uint32_t stored[12] = {0x08, 0x1A, 0x2C, 0x3E, 0x10, 0x19, 0x34, 0x3D, 0x20, 0x29, 0x32, 0x3B};
    for (uint32_t i = 0; i < 12; ++i)
        EXPECT_EQ(BoxEdgeTable[i], stored[i]) << i;
}

TEST(HullCandidateStages, LinesAgainstTheCubesVertices)
{
    const TestHull cube = TestHull::Cube();
    const ConvexHullRef ref = MakeConvexHullRef(cube.hull());
    const float k = 0.70710678f;
    // A vertical line beside the cube's (1, 1) vertical edge: its vertices' perpendicular is the
    // diagonal, at sqrt(8) from the line.
    SegmentRecord segment;
    segment.SetFromEndPoints({3, 3, -5, 0}, {3, 3, 5, 0});
    Vector4 plain = kStart;
    SegmentVertexAxes(segment, ref, Identity(), Identity(), Splat(0), plain);
    EXPECT_TRUE(test::LanesWithin(plain, -k, -k, 0, std::sqrt(8.0f), 1e-4f));

    // The radius comes off exactly; the object form is the radius form with 0.
    Vector4 thick = kStart, zero = kStart;
    SegmentVertexAxes(segment, ref, Identity(), Identity(), Splat(0.25f), thick);
    SegmentVertexAxes0(segment, ref, Identity(), Identity(), zero);
    EXPECT_TRUE(Same(zero, plain));
    EXPECT_EQ(thick.w, plain.w - 0.25f);
    EXPECT_EQ(thick.x, plain.x);

    // A best above every candidate comes back unchanged, as does every stage on an empty hull.
    const Vector4 high{1, 2, 3, 100};
    Vector4 kept = high;
    SegmentVertexAxes(segment, ref, Identity(), Identity(), Splat(0), kept);
    EXPECT_TRUE(Same(kept, high));
    const TestHull empty({}, {});
    const ConvexHullRef none = MakeConvexHullRef(empty.hull());
    BoxRecord box;
    box.Build({0, 0, 5, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, Splat(1), Splat(1), Splat(1));
    TriangleRecord triangle;
    triangle.Build({0, 0, 5, 0}, {1, 0, 5, 0}, {0, 1, 5, 0});
    Vector4 untouched = kStart;
    SegmentVertexAxes(segment, none, Identity(), Identity(), Splat(0), untouched);
    BoxEdgeVertexAxes(box, none, Identity(), Identity(), Splat(0), untouched);
    TriangleEdgeVertexAxes(triangle, none, Identity(), Identity(), Splat(0), untouched);
    HullFaceAxes(ref, none, Identity(), Identity(), untouched);
    HullEdgeAxes(ref, none, Identity(), Identity(), Splat(0), untouched);
    HullEdgeVertexAxes(none, ref, Identity(), Identity(), Splat(0), untouched);
    NoAxes(&box, ref, Identity(), Identity(), untouched);
    EXPECT_TRUE(Same(untouched, kStart));

    // A line through two vertices gives them no candidate; the other vertices still have one.
    SegmentRecord through;
    through.SetFromEndPoints({1, 1, -5, 0}, {1, 1, 5, 0});
    Vector4 onLine = kStart;
    SegmentVertexAxes(through, ref, Identity(), Identity(), Splat(0), onLine);
    EXPECT_LT(onLine.w, 0.0f) << "only vertices behind the line, at negative separations";
}

TEST(HullCandidateStages, LineAndCylinderFormsAgree)
{
    const TestHull prism = TestHull::Prism(5);
    const ConvexHullRef ref = MakeConvexHullRef(prism.hull());
    CylinderRecord cylinder;
    cylinder.SetFromEndPoints({3, 0.5f, -1, 0}, {3.5f, 0.5f, 2, 0}, Splat(0.3f));
    Vector4 viaCylinder = kStart, viaLine = kStart;
    CylinderVertexAxes(cylinder, ref, Identity(), Identity(), viaCylinder);
    Vector4 bottom;
    for (int i = 0; i < 1; ++i)
        bottom = {cylinder.centre.x - cylinder.halfLength.x * cylinder.axis.x,
                  cylinder.centre.y - cylinder.halfLength.y * cylinder.axis.y,
                  cylinder.centre.z - cylinder.halfLength.z * cylinder.axis.z,
                  cylinder.centre.w - cylinder.halfLength.w * cylinder.axis.w};
    LineVertexAxes(ref, nullptr, Identity(), nullptr, cylinder.axis, bottom, 0, 0, 0, cylinder.radius,
                   viaLine);
    EXPECT_TRUE(Same(viaCylinder, viaLine));
    EXPECT_GT(viaLine.w, 0.0f);
}

TEST(HullCandidateStages, BoxAndTriangleEdgesKeepToTheirRegions)
{
    const TestHull cube = TestHull::Cube();
    const ConvexHullRef ref = MakeConvexHullRef(cube.hull());
    // A box beside the cube's vertical (1, 1) edge: from its own vertical edge at (2, 2) toward the
    // cube's vertices at (1, 1), the distance between the two edges.
    const float k = 0.70710678f;
    BoxRecord box;
    box.Build({3, 3, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, Splat(1), Splat(1), Splat(1));
    Vector4 best = kStart, zero = kStart;
    BoxEdgeVertexAxes(box, ref, Identity(), Identity(), Splat(0), best);
    BoxEdgeVertexAxes0(box, ref, Identity(), Identity(), zero);
    EXPECT_TRUE(Same(best, zero));
    EXPECT_TRUE(test::LanesWithin(best, -k, -k, 0, std::sqrt(2.0f), 1e-4f));
    // Beside the cube's +x face with its vertical edge at (2, -0.5): the perpendicular toward the
    // vertex (1, 1) crosses the box's -y face, so the region test refuses it (it would claim 1.8,
    // more than the gap of 1 between the faces).
    BoxRecord beside;
    beside.Build({3, 0.5f, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, Splat(1), Splat(1), Splat(1));
    Vector4 refused = kStart;
    BoxEdgeVertexAxes(beside, ref, Identity(), Identity(), Splat(0), refused);
    EXPECT_LE(refused.w, 1.0f + 1e-4f);

    // A triangle whose edge runs along y at x = z = 2, beyond the cube's (1, y, 1) edge.
    TriangleRecord triangle;
    triangle.Build({2, -3, 2, 0}, {2, 3, 2, 0}, {4, 0, 4, 0});
    Vector4 t = kStart, t0 = kStart;
    TriangleEdgeVertexAxes(triangle, ref, Identity(), Identity(), Splat(0.5f), t);
    TriangleEdgeVertexAxes0(triangle, ref, Identity(), Identity(), t0);
    EXPECT_TRUE(test::LanesWithin(t0, -k, 0, -k, std::sqrt(2.0f), 1e-4f));
    EXPECT_EQ(t.w, t0.w - 0.5f);
    // Seen from the other side, the following edge refuses the same pair.
    TriangleRecord flipped;
    flipped.Build({2, 3, 2, 0}, {2, -3, 2, 0}, {0, 0, 0, 0});
    Vector4 f = kStart;
    TriangleEdgeVertexAxes0(flipped, ref, Identity(), Identity(), f);
    EXPECT_LT(f.w, std::sqrt(2.0f) - 1e-3f);
}

TEST(HullCandidateStages, HullFacesAndEdges)
{
    const TestHull a = TestHull::Cube();
    const TestHull b = TestHull::Cube();
    const ConvexHullRef ra = MakeConvexHullRef(a.hull()), rb = MakeConvexHullRef(b.hull());
    // B 3 above A: A's top face at a gap of 1.
    Matrix44Affine aToB = Identity(), bToA = Identity();
    aToB.rows[3] = {0, 0, -3, 0};
    bToA.rows[3] = {0, 0, 3, 0};
    Vector4 faces = kStart, faces0 = kStart;
    HullFaceAxes(ra, rb, aToB, Identity(), faces);
    HullFaceAxes0(ra, rb, aToB, Identity(), faces0);
    EXPECT_TRUE(test::LanesWithin(faces, 0, 0, 1, 1, 1e-5f));
    EXPECT_TRUE(Same(faces, faces0));

    // B turned 90 degrees about z... and 45 about x, above A: edge across edge.
    const float k = 0.70710678f;
    Matrix44Affine turn = Identity();
    turn.rows[1] = {0, k, k, 0};
    turn.rows[2] = {0, -k, k, 0};
    turn.rows[3] = {0, 0, 1 + std::sqrt(2.0f) + 0.5f, 0};
    // Into B's frame: the transpose of the rotation and the position brought back.
    Matrix44Affine inverse = Identity();
    inverse.rows[0] = {1, 0, 0, 0};
    inverse.rows[1] = {0, k, -k, 0};
    inverse.rows[2] = {0, k, k, 0};
    const float z = turn.rows[3].z;
    inverse.rows[3] = {0, -z * k, -z * k, 0};
    // A's top edges along x against B's lowest edge along x are parallel; along y they cross.
    Vector4 edges = kStart, edgesOnly = kStart, edges0 = kStart;
    HullEdgeAxes(ra, rb, inverse, turn, Splat(0), edges);
    HullEdgeAxes0(ra, rb, inverse, turn, edges0);
    HullEdgeVertexAxes(ra, rb, inverse, turn, Splat(0), edgesOnly);
    EXPECT_TRUE(Same(edges, edges0));
    EXPECT_NEAR(edges.w, 0.5f, 1e-4f);
    EXPECT_GE(edges.w, edgesOnly.w);
    Vector4 edges0Only = kStart;
    HullEdgeVertexAxes0(ra, rb, inverse, turn, edges0Only);
    EXPECT_TRUE(Same(edgesOnly, edges0Only));
}
} // namespace candidate_stage_test
} // namespace ko::collision
