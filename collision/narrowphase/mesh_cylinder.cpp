// A cylinder against the triangles of one mesh batch: a bounding-box pre-test per triangle, eleven
// candidate axes, then one one-sided manifold per triangle. The cylinder is the first side of
// every record; the normal points from the triangle toward it.
#include "collision/hulls/circle_directions.h"
#include "collision/hulls/lane_operations.h"
#include "collision/narrowphase/batch_lanes.h"
#include "collision/narrowphase/cylinder_axis_searches.h"
#include "collision/narrowphase/cylinder_frame.h"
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

// The triangle's feature facing along n: its face (wound counter-clockwise about n) when n is
// within the parallel threshold of its normal, else an edge n is nearly square to, else a vertex.
uint32_t TriangleFeatureToward(Vector4 (&out)[3], const Vector4& normal, const BatchTriangle& t)
{
    const __m128 n = Lane::Load(normal);
    const __m128 v[3] = {Lane::Load(t.v0), Lane::Load(t.v1), Lane::Load(t.v2)};
    const __m128 e[3] = {_mm_sub_ps(v[1], v[0]), _mm_sub_ps(v[2], v[1]), _mm_sub_ps(v[0], v[2])};
    const float perpendicular = VecConst::ParallelCosineSquaredComplement.x;
    const __m128 nt = Lane::Cross3(e[0], e[1]);
    const __m128 off = Lane::Cross3(nt, n);
    if (MeshCylX(Lane::Dot3(off, off)) < MeshCylX(Lane::Dot3(nt, nt)) * perpendicular)
    {
        const bool along = MeshCylX(Lane::Dot3(n, nt)) >= 0.0f;
        Lane::Store(out[0], v[0]);
        Lane::Store(out[1], along ? v[1] : v[2]);
        Lane::Store(out[2], along ? v[2] : v[1]);
        return kFeatureTriangle;
    }
    float dn[3], sq[3];
    for (int i = 0; i < 3; ++i)
    {
        dn[i] = MeshCylX(Lane::Dot3(n, e[i]));
        sq[i] = dn[i] * dn[i];
    }
    // Edge i runs from vertex i to vertex i + 1; the edge after it must not rise along n.
    for (int i = 0; i < 3; ++i)
    {
        const int next = (i + 1) % 3, last = (i + 2) % 3;
        if (dn[next] <= 0.0f && sq[i] <= sq[next] && sq[i] <= sq[last] &&
            sq[i] <= MeshCylX(Lane::Dot3(e[i], e[i])) * perpendicular)
        {
            Lane::Store(out[0], v[i]);
            Lane::Store(out[1], v[next]);
            return kFeatureSegment;
        }
    }
    int vertex = 2;
    if (dn[2] > 0.0f && dn[0] <= 0.0f)
        vertex = 0;
    else if (dn[0] > 0.0f && dn[1] <= 0.0f)
        vertex = 1;
    Lane::Store(out[0], v[vertex]);
    return kFeaturePoint;
}
} // namespace

DOV_BATCH_TEST(CylinderTriangleBatchTest, ShapeInstance)
{
    const CylinderRows cylinder(other);
    const Vector4* rows = other.transform.rows;
    ContactWriter writer;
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
            if (facingSq > 0.5f && facingSq < 2.0f)
                writer.SetTriangle(triangle.v0, triangle.v1, triangle.v2, triangle.normal,
                                   triangle.edgeValues[0], triangle.edgeValues[1], triangle.edgeValues[2], 0);
            else
                writer.oneSided = 0;

            Vector4 separation, normal;
            TriangleCylinderAxisSearch(separation, normal, cylinder.centre, cylinder.axis,
                                       cylinder.halfHeight, cylinder.radius, triangle.v0, triangle.v1,
                                       triangle.v2, VecConst::FloatEpsilon);

            const float bound = margin.x;
            if (separation.x > bound)
                return;

            Vector4 feature[3], triangleFeature[3];
            const uint32_t kind =
                SelectCylinderFeature(feature, normal, cylinder, VecConst::ParallelCosineSquared,
                                      VecConst::ParallelCosineSquaredComplement);
            const uint32_t triangleKind = TriangleFeatureToward(triangleFeature, normal, triangle);
            WriteCylinderManifold(writer, normal, separation.x, bound, feature, kind, triangleFeature,
                                  triangleKind, 10, VecConst::ParallelCosineSquared, zero);
        });
    return writer.Count();
}
} // namespace ko::collision
