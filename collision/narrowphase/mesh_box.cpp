// A box against the triangles of one mesh batch: the triangle–box distance phases, then the
// feature clip written as one one-sided manifold per triangle. The writer works with the mesh
// first and flips every record at the end, so the box comes first in what is returned.
#include "collision/hulls/lane_operations.h"
#include "collision/narrowphase/batch_lanes.h"
#include "collision/narrowphase/box_triangle_clip.h"
#include "collision/narrowphase/contact_writer.h"
#include "collision/narrowphase/pair_tests.h"
#include "collision/narrowphase/shape_kind.h"
#include "collision/narrowphase/triangle_box.h"

namespace ko::collision
{
namespace
{
bool BoxMeshSlotValid(const Vector4& mask)
{
    return _mm_movemask_ps(Lane::Load(mask)) != 0;
}
} // namespace

DOV_BATCH_TEST(BoxTriangleBatchTest, ShapeInstance)
{
    const Vector4* rows = other.transform.rows;
    const __m128 axes[3] = {Lane::Load(rows[0]), Lane::Load(rows[1]), Lane::Load(rows[2])};
    const __m128 centre = Lane::Load(rows[3]);
    const Vector4& dims = other.dimensions;
    const Vector4 extents[3] = {
        {dims.x, dims.x, dims.x, dims.x}, {dims.y, dims.y, dims.y, dims.y}, {dims.z, dims.z, dims.z, dims.z}};
    const float reach = margin.x + dims.w;
    const float epsilon = VecConst::FloatEpsilon.x;
    const Vector4 zero{0, 0, 0, 0};

    ContactWriter writer;
    writer.Init(out, capacity, counter, rows[3], tag1Mesh, tag1Other, static_cast<uint32_t>(firstTriangle),
                hullWord, tag2Mesh, tag2Other, static_cast<uint8_t>(ShapeKind::TriangleMesh),
                static_cast<uint8_t>(ShapeKind::Box));
    ForEachBatchTriangle(
        batch, enableMask, firstTriangle,
        [&](int32_t, int32_t index, const BatchTriangle& triangle)
        {
            // The triangle relative to the box centre, and in the box's axes.
            Vector4 w[3], p[3];
            const Vector4* v[3] = {&triangle.v0, &triangle.v1, &triangle.v2};
            for (int i = 0; i < 3; ++i)
            {
                const __m128 rel = _mm_sub_ps(Lane::Load(*v[i]), centre);
                w[i] = Lane::ToVector4(rel);
                p[i] =
                    Vector4{_mm_cvtss_f32(Lane::Dot3(rel, axes[0])), _mm_cvtss_f32(Lane::Dot3(rel, axes[1])),
                            _mm_cvtss_f32(Lane::Dot3(rel, axes[2])), 0.0f};
            }
            writer.SetTriangle(w[0], w[1], w[2], triangle.normal, triangle.edgeValues[0],
                               triangle.edgeValues[1], triangle.edgeValues[2], 1);
            // A triangle without area has no facing normal (it reads as not-a-number): the filter
            // would hand that normal to every deep point, so it touches from either side.
            const float facingSq = _mm_cvtss_f32(Lane::Dot3(Lane::Load(triangle.normal), Lane::Load(triangle.normal)));
            if (!(facingSq > 0.5f && facingSq < 2.0f))
                writer.oneSided = 0;
            writer.SetPointWord(triangle.word);
            writer.SetSubIndexFirst(static_cast<uint32_t>(index));

            Vector4 axis, separation, lengthSq;
            TriangleBoxDistance(axis, separation, lengthSq, p[0], p[1], p[2], extents[0], extents[1],
                                extents[2], VecConst::FloatEpsilon, VecConst::FloatEpsilon);
            if (!TriangleBoxWithinReach(separation, lengthSq, reach, epsilon))
                return;

            // From the box toward the triangle, in world axes.
            const __m128 unit = _mm_mul_ps(Lane::Load(axis), Lane::ReciprocalSqrtSplit(Lane::Load(lengthSq)));
            const Vector4 a = Lane::ToVector4(unit);
            const __m128 n = _mm_add_ps(
                _mm_add_ps(_mm_mul_ps(_mm_set1_ps(a.x), axes[0]), _mm_mul_ps(_mm_set1_ps(a.y), axes[1])),
                _mm_mul_ps(_mm_set1_ps(a.z), axes[2]));
            const Vector4 normal = Lane::ToVector4(n);

            BoxTriangleClipSlots slots;
            ClipBoxTriangleFeatures(slots, normal, w[0], w[1], w[2], 0.0f, zero, rows[0], rows[1], rows[2],
                                    dims.x, dims.y, dims.z, dims.w, VecConst::PointNineSquared.x,
                                    VecConst::DeepPointDepth.x);
            bool any = false;
            for (const Vector4& m : slots.mask)
                any = any || BoxMeshSlotValid(m);
            if (!any || !writer.Begin(normal))
                return;
            for (int j = 0; j < BoxTriangleClipSlots::kSlots; ++j)
                if (BoxMeshSlotValid(slots.mask[j]))
                    writer.AddPoint(normal, slots.onTriangle[j], slots.onBox[j]);
            writer.End();
        });
    writer.FlipAll();
    return writer.Count();
}
} // namespace ko::collision
