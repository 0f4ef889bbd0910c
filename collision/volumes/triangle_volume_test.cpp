#include "collision/volumes/triangle_volume.h"
#include "collision/volumes/volume_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
// V0 (0, 0, 0), V1 (0, 2, 0), V2 (2, 0, 0): the normal (V1 - V0) x (V2 - V0) is -z.
class TriangleVolumeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        InitVolumeTypes();
        TriangleVolume::Initialize(triangle, V(0, 0, 0), V(0, 2, 0), V(2, 0, 0));
    }

    CollisionPrimitive Primitive(const Matrix44* parent = nullptr)
    {
        CollisionPrimitive p;
        std::memset(&p, 0, sizeof(p));
        triangle.type->BuildPrimitive(&triangle, &p, parent);
        return p;
    }

    bool Intersect(const Vector4& start, const Vector4& end, float inflate = 0.0f)
    {
        std::memset(&hit, 0, sizeof(hit));
        return triangle.type->IntersectSegment(&triangle, start, end, nullptr, &hit, inflate);
    }

    CollisionVolume triangle;
    SegmentHit hit;
};
} // namespace

TEST_F(TriangleVolumeTest, PrimitiveRefreshesTheStaleNormalAndFillsTheEdges)
{
    EXPECT_STREQ(triangle.type->name, "TriangleVolume");
    EXPECT_NE(triangle.flags & TriangleVolume::kNormalStale, 0u);
    triangle.dimensions[0] = 0.1f;
    triangle.dimensions[1] = 0.2f;
    triangle.dimensions[2] = 0.3f;
    triangle.radius = 0.25f;
    const CollisionPrimitive p = Primitive();
    EXPECT_EQ(triangle.flags & TriangleVolume::kNormalStale, 0u) << "the refresh clears bit 1";
    ExpectNear(triangle.transform.rows[3], 0, 0, -1);
    ExpectNear(p.centre, 0, 0, 0);
    ExpectNear(p.faceAxes[0], 0, 0, -1);
    ExpectNear(p.faceAxes[1], 0, 2, 0);
    ExpectNear(p.faceAxes[2], 2, 0, 0);
    ExpectNear(p.edgeAxes[0], 1, 0, 0);                      // V2 - V0
    ExpectNear(p.edgeAxes[1], -0.70710677f, 0.70710677f, 0); // V1 - V2
    ExpectNear(p.edgeAxes[2], 0, -1, 0);                     // V0 - V1
    EXPECT_FLOAT_EQ(p.extents.x, 2.0f);
    EXPECT_FLOAT_EQ(p.extents.y, std::sqrt(8.0f));
    EXPECT_FLOAT_EQ(p.extents.w, 2.0f);
    EXPECT_EQ(p.edgeLimits[2], 0.3f);
    EXPECT_EQ(p.radius, 0.25f);
    EXPECT_EQ(p.faceAxisCount, 1u);
    EXPECT_EQ(p.edgeAxisCount, 3u);
    EXPECT_EQ(p.typeId, 3u);
    EXPECT_EQ(TriangleVolume::GetEdgeLimit(triangle, 7), 0.3f);

    // A fresh normal is not recomputed; a degenerate triangle keeps its unnormalised normal.
    triangle.transform.rows[3] = V(0, 0, 5);
    Primitive();
    ExpectNear(triangle.transform.rows[3], 0, 0, 5);
    TriangleVolume::Initialize(triangle, V(0, 0, 0), V(1e-4f, 0, 0), V(0, 1e-4f, 0));
    Primitive();
    EXPECT_NEAR(triangle.transform.rows[3].z, 1e-8f, 1e-12f);

    Vector4 b[2];
    TriangleVolume::Initialize(triangle, V(0, 0, 0), V(0, 2, 0), V(2, 0, 0));
    triangle.radius = 0.5f;
    const Matrix44 parent = BuildMatrixFromRows(V(1, 0, 0), V(0, 1, 0), V(0, 0, 1), V(0, 0, 10));
    ASSERT_TRUE(triangle.type->GetBoundingBox(&triangle, &parent, 1, b));
    ExpectNear(b[0], -0.5f, -0.5f, 9.5f);
    ExpectNear(b[1], 2.5f, 2.5f, 10.5f);
    Vector4 extent;
    triangle.type->GetBoundingExtent(&triangle, &extent);
    ExpectNear(extent, 3, 3, 1);
    CoreShapeResult core;
    ASSERT_TRUE(triangle.type->GetCoreShape(&triangle, 0, 0, &core));
    EXPECT_EQ(core.edgeCount, 3u);
    ExpectNear(core.edges[1].start, 0, 2, 0);
}

TEST_F(TriangleVolumeTest, SupportFeatureFaceOrdersEdgesAndVertices)
{
    const CollisionPrimitive p = Primitive();
    CoreShapeResult f;
    // d = n (c > 0) with side 0: V0 -> V2 -> V1.
    p.ops.GetSupportFeature(&p, 0, V(0, 0, -1), &f);
    ASSERT_EQ(f.edgeCount, 3u);
    ExpectNear(f.edges[0].start, 0, 0, 0);
    ExpectNear(f.edges[1].start, 2, 0, 0);
    ExpectNear(f.edges[2].start, 0, 2, 0);
    ExpectNear(f.edges[0].direction, 1, 0, 0);
    ExpectNear(f.normal, 0, 0, -1);
    // unit(direction x -d) for side 0.
    ExpectNear(f.edges[0].side, 0, -1, 0);
    // Side 1 with c > 0: V0 -> V1 -> V2.
    p.ops.GetSupportFeature(&p, 1, V(0, 0, -1), &f);
    ExpectNear(f.edges[1].start, 0, 2, 0);
    ExpectNear(f.edges[0].direction, 0, 1, 0);

    // Towards V2 along -y-ish: nearly perpendicular to e0 (along x) at V2.
    p.ops.GetSupportFeature(&p, 1, V(0.02f, -0.9998f, 0.0f), &f);
    ASSERT_EQ(f.edgeCount, 1u);
    ExpectNear(f.edges[0].start, 0, 0, 0);
    ExpectNear(f.edges[0].direction, 1, 0, 0);
    // Straight at V2 along x: a vertex.
    p.ops.GetSupportFeature(&p, 1, V(1, 0, 0), &f);
    ASSERT_EQ(f.edgeCount, 0u);
    ExpectNear(f.point, 2, 0, 0);

    Vector4 interval[3];
    p.ops.ProjectOntoAxis(&p, V(1, 1, 0), interval);
    EXPECT_EQ(interval[0].x, 0.0f);
    EXPECT_EQ(interval[1].w, 2.0f);
}

TEST_F(TriangleVolumeTest, ClassifyDirectionRegions)
{
    const CollisionPrimitive p = Primitive();
    // e0 = +x, e1 = (-1, 1)/sqrt2, e2 = -y; the tests run in order.
    const float k = 0.70710677f;
    struct Case
    {
        Vector4 w;
        uint32_t region;
    } cases[] = {
        {V(k, -k, 0), 6}, {V(-k, k, 0), 3}, {V(-0.6f, -0.8f, 0), 5},
        {V(0, -1, 0), 4}, {V(k, k, 0), 2},  {V(-1, 0, 0), 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClassifyTriangleDirection(&p, c.w), c.region) << c.w.x << " " << c.w.y;
}

TEST_F(TriangleVolumeTest, AcceptNormalFlagTable)
{
    CollisionPrimitive p = Primitive();
    const Vector4 n = p.faceAxes[0];
    // A tilt towards -x: in-plane part along -x.
    const Vector4 tilted = V(-0.6f, 0.0f, -0.8f);
    const uint32_t region = ClassifyTriangleDirection(&p, V(-1, 0, 0));

    p.flags = 1;
    EXPECT_TRUE(AcceptTriangleContactNormal(&p, n)) << "region 0 is always accepted without bits 4 and 8";
    EXPECT_TRUE(AcceptTriangleContactNormal(&p, V(-n.x, -n.y, -n.z)));
    p.flags = 1 | 0x10;
    EXPECT_TRUE(AcceptTriangleContactNormal(&p, n));
    EXPECT_FALSE(AcceptTriangleContactNormal(&p, V(0, 0, 1))) << "one-sided: the back is never admissible";
    EXPECT_FALSE(AcceptTriangleContactNormal(&p, V(0.6f, 0.0f, 0.8f)));

    // The tilted normal falls into an edge region: admitted only with that edge's bit.
    const uint32_t edgeBit = region == 1 ? 0x20 : (region == 2 ? 0x40 : 0x80);
    ASSERT_TRUE(region == 1 || region == 2 || region == 4);
    p.flags = 1;
    EXPECT_FALSE(AcceptTriangleContactNormal(&p, tilted));
    p.flags = 1 | edgeBit;
    EXPECT_TRUE(AcceptTriangleContactNormal(&p, tilted));

    // With limits (bit 8) and the edge bit clear: accepted only when L <= -c.
    const uint32_t limit = region == 1 ? 0 : (region == 2 ? 1 : 2);
    p.flags = 1 | 0x100;
    p.edgeLimits[limit] = -0.9f;
    EXPECT_TRUE(AcceptTriangleContactNormal(&p, tilted)) << "-0.9 <= -0.8";
    p.edgeLimits[limit] = -0.7f;
    EXPECT_FALSE(AcceptTriangleContactNormal(&p, tilted));
    p.flags = 1 | 0x100 | edgeBit;
    p.edgeLimits[limit] = 0.7f;
    EXPECT_TRUE(AcceptTriangleContactNormal(&p, tilted)) << "0.7 <= c = 0.8";
    p.flags = 1 | 0x100 | 0x10;
    EXPECT_FALSE(AcceptTriangleContactNormal(&p, tilted)) << "one-sided with the edge bit clear";

    // The tolerances: above the face tolerance a normal is not classified at all.
    const Vector4 nearlyFace = V(-0.01f, 0.0f, -0.99995f);
    p.flags = 1;
    EXPECT_TRUE(AcceptTriangleContactNormal(&p, nearlyFace));
    EXPECT_EQ(TriangleFaceTolerance(0.99999f), 0.99985f);
    EXPECT_EQ(TriangleEdgeTolerance(0.99999f), 0.99985f);
    EXPECT_FALSE(AcceptTriangleContactNormal(&p, nearlyFace));
    EXPECT_EQ(TriangleFaceTolerance(0.99985f), 0.99999f);
    EXPECT_EQ(TriangleEdgeTolerance(0.99985f), 0.99999f);
}

TEST_F(TriangleVolumeTest, AcceptNormalVertexRegionsRejectBitsAndEdgeTests)
{
    CollisionPrimitive p = Primitive();
    const float k = 0.70710677f;
    // In-plane direction (k, -k): region 6 at V2's far side.
    const Vector4 m = V(0.6f * k, -0.6f * k, -0.8f);
    ASSERT_EQ(ClassifyTriangleDirection(&p, V(k, -k, 0)), 6u);
    p.flags = 1;
    EXPECT_TRUE(AcceptTriangleContactNormal(&p, m));
    p.flags = 1 | 0x800;
    EXPECT_FALSE(AcceptTriangleContactNormal(&p, m));
    p.flags = 1 | 0x100 | 0x800;
    EXPECT_FALSE(AcceptTriangleContactNormal(&p, m));
    // Limits valid and vertex not rejected: both edge tests must pass.
    p.flags = 1 | 0x100 | 0x40 | 0x80;
    p.edgeLimits[1] = p.edgeLimits[2] = -1.0f;
    EXPECT_TRUE(AcceptTriangleContactNormal(&p, m));
    p.edgeLimits[1] = p.edgeLimits[2] = 1.0f;
    const bool outsideBoth = IsOutsideEdgePlane(V(k, -k, 0), p.faceAxes[0], m) &&
                             IsOutsideEdgePlane(p.edgeAxes[0], p.faceAxes[0], m);
    EXPECT_EQ(AcceptTriangleContactNormal(&p, m), outsideBoth);
    EXPECT_EQ(TriangleL1Norm(V(-1, 2, -3, 9)), 6.0f);
}

TEST_F(TriangleVolumeTest, RaySegmentIsOneSidedWithATolerance)
{
    // The front is -z: from below.
    ASSERT_TRUE(Intersect(V(0.5f, 0.5f, -2), V(0.5f, 0.5f, 2)));
    EXPECT_FLOAT_EQ(hit.fraction, 0.5f);
    ExpectNear(hit.point, 0.5f, 0.5f, 0);
    ExpectNear(hit.normal, 0, 0, -1);
    EXPECT_EQ(hit.volume, nullptr) << "the triangle does not write the volume pointer";
    EXPECT_NEAR(hit.detail.x, 0.25f, 1e-6f);
    EXPECT_NEAR(hit.detail.y, 0.25f, 1e-6f);

    EXPECT_FALSE(Intersect(V(0.5f, 0.5f, 2), V(0.5f, 0.5f, -2))) << "the back face";
    // The reversed segment of a hit at t hits at 1 - t.
    ASSERT_TRUE(Intersect(V(0.5f, 0.5f, -1), V(0.5f, 0.5f, 3)));
    EXPECT_FLOAT_EQ(hit.fraction, 0.25f);
    EXPECT_FALSE(Intersect(V(3, 3, -1), V(3, 3, 1)));
    // Just across the edge x + y = 2, inside the tolerance band.
    EXPECT_TRUE(Intersect(V(1.000005f, 1.0f, -1), V(1.000005f, 1.0f, 1)));
    EXPECT_FALSE(Intersect(V(1.01f, 1.0f, -1), V(1.01f, 1.0f, 1)));
    triangle.radius = 5.0f;
    EXPECT_FALSE(Intersect(V(3, 3, -1), V(3, 3, 1))) << "the triangle's own radius takes no part";
}

TEST_F(TriangleVolumeTest, SweptSphereHitsEitherFaceEdgesAndVertices)
{
    ASSERT_TRUE(Intersect(V(0.5f, 0.5f, 3), V(0.5f, 0.5f, -3), 0.5f));
    EXPECT_NEAR(hit.fraction, 2.5f / 6.0f, 1e-6f);
    ExpectNear(hit.normal, 0, 0, 1);
    ExpectNear(hit.point, 0.5f, 0.5f, 0);
    ASSERT_TRUE(Intersect(V(0.5f, 0.5f, -3), V(0.5f, 0.5f, 3), 0.5f));
    ExpectNear(hit.normal, 0, 0, -1);

    // Diagonally at V0 from outside every edge: the vertex sphere.
    const float k3 = 0.57735026f;
    ASSERT_TRUE(Intersect(V(-2, -2, -2), V(2, 2, 2), 0.5f));
    EXPECT_NEAR(hit.fraction, (2.0f - 0.5f * k3) / 4.0f, 1e-5f);
    ExpectNear(hit.normal, -k3, -k3, -k3);
    ExpectNear(hit.point, 0, 0, 0);
    // Across the edge V0V2 (y = 0) from -y: the edge cylinder.
    ASSERT_TRUE(Intersect(V(1, -2, -2), V(1, 2, 2), 0.5f));
    EXPECT_NEAR(hit.fraction, (2.0f - 0.5f * 0.70710677f) / 4.0f, 1e-5f);
    ExpectNear(hit.normal, 0, -0.70710677f, -0.70710677f);
    ExpectNear(hit.point, 1, 0, 0);
    // Starting within R: fraction 0.
    ASSERT_TRUE(Intersect(V(0.5f, 0.5f, 0.25f), V(0.5f, 0.5f, 3), 0.5f));
    EXPECT_EQ(hit.fraction, 0.0f);
    ExpectNear(hit.normal, 0, 0, 1);
    // Parallel to the plane, outside R, and beyond the triangle's reach.
    EXPECT_FALSE(Intersect(V(-3, 0, 1), V(3, 0, 1), 0.5f));
    EXPECT_FALSE(Intersect(V(5, 5, 3), V(5, 5, -3), 0.5f));
}

TEST(ClosestPointOnTriangle, RegionsOfTheSevenParts)
{
    const Vector4 a = V(0, 0, 0), b = V(2, 0, 0), c = V(0, 2, 0);
    struct Case
    {
        Vector4 p;
        uint32_t region;
        float x, y;
    } cases[] = {
        {V(-1, -1, 1), 0, 0, 0},
        {V(3, -1, 1), 1, 2, 0},
        {V(-1, 3, 1), 2, 0, 2},
        {V(1, -1, 1), 3, 1, 0},
        {V(2, 2, 1), 4, 1, 1},
        {V(-1, 1, 1), 5, 0, 1},
        {V(0.5f, 0.5f, 1), 6, 0.5f, 0.5f},
    };
    for (const Case& k : cases)
    {
        const TrianglePoint q = ClosestPointOnTriangle(k.p, a, b, c);
        EXPECT_EQ(q.region, k.region) << k.p.x << " " << k.p.y;
        ExpectNear(q.point, k.x, k.y, 0);
    }
}
