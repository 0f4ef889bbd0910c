// A cylinder against the triangles of one mesh batch: a bounding-box pre-test per triangle, eleven
// candidate axes, then one one-sided manifold per triangle. The cylinder is the first side of
// every record; the normal points from the triangle toward it.
#include "collision/hulls/lane_operations.h"
#include "collision/narrowphase/batch_lanes.h"
#include "collision/narrowphase/cylinder_axis_searches.h"
#include "collision/narrowphase/cylinder_frame.h"
#include "collision/narrowphase/geometry_queries.h"
#include "collision/narrowphase/pair_kernels.h"
#include "collision/narrowphase/pair_tests.h"
#include "collision/narrowphase/shape_kind.h"
#include "collision/narrowphase/triangle_box.h"

namespace ko::collision
{
namespace
{
float MeshCylX(__m128 v)
{
    return _mm_cvtss_f32(v);
}
} // namespace

DOV_BATCH_TEST(CylinderTriangleBatchTest, ShapeInstance)
{
    const CylinderRows cylinder(other);
    const Vector4* rows = other.transform.rows;
    ContactWriter writer;
    // The cylinder's tags and kind go in first, so no flip is needed at the end. The zero vector
    // goes with vertices and centre that are passed on unshifted, unlike the box test, which
    // subtracts its centre.
    writer.Init(out, capacity, counter, Vector4{0, 0, 0, 0}, tag1Other, tag1Mesh, hullWord,
                static_cast<uint32_t>(firstTriangle), tag2Other, tag2Mesh,
                static_cast<uint8_t>(ShapeKind::Cylinder), static_cast<uint8_t>(ShapeKind::TriangleMesh));

    const Vector4 zero{0, 0, 0, 0};

    ForEachBatchTriangle(
        batch, enableMask, firstTriangle,
        [&](int32_t, int32_t index, const BatchTriangle& triangle)
        {
            writer.SetSubIndexSecond(static_cast<uint32_t>(index));
            writer.SetPointWord(triangle.word);

            Vector4 near;
            // The box has half sizes radius, radius and half height along the three rows, so it
            // encloses the cylinder. Its corners stick out: with radius 1 they lie about 1.414
            // from the axis, so passing here does not yet mean contact.
            TriangleBoxOverlap(near, triangle.v0, triangle.v1, triangle.v2, zero, cylinder.centre, rows[0],
                               rows[1], rows[2], cylinder.radius, cylinder.radius, cylinder.halfHeight, zero,
                               margin, VecConst::FloatEpsilon, VecConst::FloatEpsilon);
            if (!Lane::LaneX(Lane::Load(near)))
                return;
            // A triangle without area has no facing normal (it reads as not-a-number): it has no front
            // to guard, and its filter would hand that normal to every deep point, so it touches from
            // either side.
            const float facingSq =
                MeshCylX(Lane::Dot3(Lane::Load(triangle.normal), Lane::Load(triangle.normal)));
            // A unit normal gives 1 and passes. Not-a-number fails both comparisons and lands in
            // the else branch; a test for the bad range instead would let it through.
            if (facingSq > 0.5f && facingSq < 2.0f)
                writer.SetTriangle(triangle.v0, triangle.v1, triangle.v2, triangle.normal,
                                   triangle.edgeValues[0], triangle.edgeValues[1], triangle.edgeValues[2], 0);
            else
                writer.oneSided = 0;

            // The cylinder's radius goes in as the size of its round side, while both rounding
            // radii are zero, so the kernel's bound is the margin alone.
            PairKernels::CylinderTriangle(writer, cylinder.centre, cylinder.axis, cylinder.halfHeight,
                                          cylinder.radius, zero, triangle.v0, triangle.v1, triangle.v2, zero,
                                          margin, VecConst::ParallelCosineSquared, VecConst::FloatEpsilon);
        });
    return writer.Count();
}

int32_t PairKernels::CylinderTriangle(ContactWriter& writer, const Vector4& centreA, const Vector4& axisA,
                                      const Vector4& halfHeightA, const Vector4& radiusOfA,
                                      const Vector4& radiusA, const Vector4& p0, const Vector4& p1,
                                      const Vector4& p2, const Vector4& radiusB, const Vector4& margin,
                                      const Vector4& parallel, const Vector4& epsilon)
{
    // The order here is axis, centre, radius, half height, unlike this function's own parameters.
    // All are Vector4, so a mix-up would still compile.
    const CylinderRows cylinder(axisA, centreA, radiusOfA, halfHeightA);
    Vector4 separation, normal;
    TriangleCylinderAxisSearch(separation, normal, centreA, axisA, halfHeightA, radiusOfA, p0, p1, p2,
                               epsilon);
    const float boundX = margin.x + radiusA.x + radiusB.x;
    const Vector4 bound{boundX, boundX, boundX, boundX};
    // With margin 0.02 and zero radii, a separation of 0.03 stops here and exactly 0.02 goes on.
    // The result is 1 either way, so contacts show only in the writer.
    if (separation.x > bound.x)
        return 1;

    // One minus a squared cosine is the squared sine, which gives the matching limit for
    // near-perpendicular directions. For example, 0.99 would give 0.01, about 5.7 degrees from
    // parallel and from perpendicular respectively.
    const float perpendicularX = 1.0f - parallel.x;
    const Vector4 perpendicular{perpendicularX, perpendicularX, perpendicularX, perpendicularX};
    Vector4 feature[3], triangleFeature[3];
    const uint32_t kind = SelectCylinderFeature(feature, normal, cylinder, parallel, perpendicular);
    const uint32_t triangleKind = TriangleSupportFeature(triangleFeature, normal, p0, p1, p2, parallel);
    // The size of both arrays is repeated as the limit handed to FeatureContacts, so the three
    // tens must change together.
    Vector4 pointsA[10], pointsB[10];
    const uint32_t count =
        FeatureContacts(pointsA, pointsB, 10, normal, feature, kind, triangleFeature, triangleKind, parallel);
    EmitManifold(writer, normal, separation, epsilon, bound, radiusA, radiusB, pointsA, pointsB,
                 static_cast<int32_t>(count));
    return 1;
}
} // namespace ko::collision
