// A cylinder against the triangles of one mesh batch: a bounding-box pre-test per triangle, eleven
// candidate axes, then one one-sided manifold per triangle. The cylinder is the first side of
// every record; the normal points from the triangle toward it.
#include "collision/hulls/circle_directions.h"
#include "collision/hulls/lane_operations.h"
#include "collision/narrowphase/batch_lanes.h"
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

    const __m128 z = Lane::Load(cylinder.axis);
    const __m128 h = Lane::Load(cylinder.halfHeight);
    const __m128 centre = Lane::Load(cylinder.centre);
    const Vector4 zero{0, 0, 0, 0};
    const Vector4 minusH = Lane::ToVector4(Lane::Negate(h));
    const Vector4 minusR = Lane::ToVector4(Lane::Negate(Lane::Load(cylinder.radius)));
    const Vector4 capCentres[2] = {Lane::ToVector4(_mm_mul_ps(h, z)),
                                   Lane::ToVector4(Lane::Negate(_mm_mul_ps(h, z)))};
    const Vector4 capNormals[2] = {cylinder.axis, Lane::ToVector4(Lane::Negate(z))};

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

            // The search works relative to the cylinder's centre.
            Vector4 w[3];
            const Vector4* v[3] = {&triangle.v0, &triangle.v1, &triangle.v2};
            for (int i = 0; i < 3; ++i)
                Lane::Store(w[i], _mm_sub_ps(Lane::Load(*v[i]), centre));
            CylinderAxisBest best;
            ProjectionInterval self, tri;
            const auto triangleOn = [&](const Vector4& L) -> const ProjectionInterval&
            { return ProjectTriangleOnAxis(tri, L, w[0], w[1], w[2]); };
            const auto centredOn = [&](const Vector4& L) -> const ProjectionInterval& {
                return ProjectCentredCylinderOnAxis(self, L, cylinder.axis, cylinder.halfHeight,
                                                    cylinder.radius);
            };

            self.Construct(minusH, cylinder.halfHeight);
            best.Offer(cylinder.axis, self, triangleOn(cylinder.axis));

            const __m128 w0 = Lane::Load(w[0]), w1 = Lane::Load(w[1]), w2 = Lane::Load(w[2]);
            const __m128 cross = Lane::Cross3(_mm_sub_ps(w1, w0), _mm_sub_ps(w2, w1));
            if (MeshCylX(Lane::Dot3(cross, cross)) > VecConst::FloatEpsilon.x)
            {
                const Vector4 faceNormal = Lane::ToVector4(Lane::Normalise3(cross));
                best.Offer(faceNormal, centredOn(faceNormal), triangleOn(faceNormal));
            }

            for (int i = 0; i < 3; ++i)
            {
                Vector4 L;
                if (!AxisSegmentDirection(L, cylinder.axis, w[i], w[(i + 1) % 3]))
                    continue;
                self.Construct(minusR, cylinder.radius);
                best.Offer(L, self, triangleOn(L));
            }
            for (int cap = 0; cap < 2; ++cap)
                for (int i = 0; i < 3; ++i)
                {
                    Vector4 L;
                    Hulls::SegmentCircleDirection(L, capCentres[cap], capNormals[cap], cylinder.radius, w[i],
                                                  w[(i + 1) % 3]);
                    best.Offer(L, centredOn(L), triangleOn(L));
                }

            const float bound = margin.x;
            if (best.separation > bound)
                return;

            Vector4 feature[3], triangleFeature[3];
            const uint32_t kind =
                SelectCylinderFeature(feature, best.normal, cylinder, VecConst::ParallelCosineSquared,
                                      VecConst::ParallelCosineSquaredComplement);
            const uint32_t triangleKind = TriangleFeatureToward(triangleFeature, best.normal, triangle);
            WriteCylinderManifold(writer, best.normal, best.separation, bound, feature, kind, triangleFeature,
                                  triangleKind, 10, VecConst::ParallelCosineSquared, zero);
        });
    return writer.Count();
}
} // namespace ko::collision
