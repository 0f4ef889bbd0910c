// Sphere, capsule, triangle and hull against a convex hull, and box against capsule: one separating
// direction, the supporting feature of each shape along it, the builder's pairs, one manifold.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "collision/hulls/convex_hull.h"
#include "collision/hulls/hull_query_layers.h"
#include "collision/hulls/hull_separation_kernels.h"
#include "collision/hulls/lane_operations.h"
#include "collision/narrowphase/batch_lanes.h"
#include "collision/narrowphase/box_box.h"
#include "collision/narrowphase/box_triangle_axes.h"
#include "collision/narrowphase/cylinder_frame.h"
#include "collision/narrowphase/feature_axis_kernels.h"
#include "collision/narrowphase/hull_pair_tests.h"
#include "collision/narrowphase/manifold_builder.h"
#include "collision/narrowphase/pair_kernels.h"
#include "collision/narrowphase/pair_tests.h"
#include "collision/narrowphase/shape_kind.h"

namespace ko::collision
{
namespace
{
// The hull tests share one 33-point buffer: the hull's feature, then the builder's two arrays.
constexpr uint32_t kHcBufferPoints = 33;
// The query searches' fan of one hull vertex: the largest valence a valid hull has, plus two.
constexpr uint32_t kHcQueryWorkEntries = 24;

Vector4 HcSplat(float v)
{
    return Vector4{v, v, v, v};
}

float HcDot(const Vector4& a, const Vector4& b)
{
    return _mm_cvtss_f32(Lane::Dot3(Lane::Load(a), Lane::Load(b)));
}

Vector4 HcAlong(const Vector4& p, float s, const Vector4& u)
{
    return Lane::ToVector4(_mm_add_ps(Lane::Load(p), _mm_mul_ps(_mm_set1_ps(s), Lane::Load(u))));
}

// The capsule's feature along n: its core when nearly perpendicular, else the end toward n.
uint32_t HcCapsuleFeature(Vector4* out, const Vector4& centre, const Vector4& axis, float halfLength,
                          const Vector4& n, float perpendicular)
{
    const float un = HcDot(axis, n);
    if (un * un <= perpendicular)
    {
        out[0] = HcAlong(centre, halfLength, axis);
        out[1] = HcAlong(centre, -halfLength, axis);
        return kFeatureSegment;
    }
    out[0] = HcAlong(centre, un >= 0.0f ? halfLength : -halfLength, axis);
    return kFeaturePoint;
}

// The kernels give a zero axis (and −FLT_MAX) when no candidate was accepted: no result.
bool HcUsableAxis(const Vector4& axis, float separation)
{
    return separation != -FLT_MAX && HcDot(axis, axis) > 0.0f;
}

// The manifold once a kernel has given axis A (from the other shape into the hull) and separation
// σ: the hull's feature along -A in the buffer's first entries, the builder's pairs in the rest,
// the other shape's points moved out by its skin. frame places the hull (its position row is the
// writer's origin subtracted). With searchAxis, a refined normal turned away from it is dropped.
int32_t HcHullManifold(ContactWriter& writer, const ConvexHullShape* block, const Matrix44Affine& frame,
                       const Vector4& A, float sigma, float reach, const Vector4* other, uint32_t otherKind,
                       float skin, const Vector4* searchAxis)
{
    Vector4 buffer[kHcBufferPoints];
    const Vector4 away = Lane::ToVector4(Lane::Negate(Lane::Load(A)));
    const uint32_t f = ConvexHullShape::GetSupportFeature(buffer, kHcBufferPoints, block, frame, away,
                                                          VecConst::HullParallelCosineSquared);
    // A hull feature too large to leave the builder room writes nothing.
    const int32_t room = static_cast<int32_t>(kHcBufferPoints - f) >> 1;
    if (f == 0 || room <= 0)
        return writer.Count();
    ManifoldPoints context;
    context.Init(buffer + f, buffer + f + room, room);
    ContactManifoldBuilder(context, A, buffer, f, other, otherKind, VecConst::HullParallelCosineSquared);
    if (context.count <= 0)
        return writer.Count();
    return WriteRefinedManifold(writer, A, sigma, reach, VecConst::RefineOffsetSquared, HcSplat(0.0f),
                                HcSplat(skin), buffer + f, buffer + f + room, context.count, false,
                                searchAxis);
}
// A hull's box for the pre-test: its block's centre placed by the shape's rotation, its half
// extents as they are.
Vector4 HcHullBoxCentre(const PhysicsShape& shape, const Vector4& position)
{
    const Vector4& c = shape.HullBlock()->centre;
    const Vector4* axes = shape.transform.rows;
    __m128 v = Lane::Load(position);
    v = _mm_add_ps(v, _mm_mul_ps(_mm_set1_ps(c.x), Lane::Load(axes[0])));
    v = _mm_add_ps(v, _mm_mul_ps(_mm_set1_ps(c.y), Lane::Load(axes[1])));
    v = _mm_add_ps(v, _mm_mul_ps(_mm_set1_ps(c.z), Lane::Load(axes[2])));
    return Lane::ToVector4(v);
}

// A hull's rotation with the given position row.
Matrix44Affine HcFrame(const PhysicsShape& shape, const Vector4& position)
{
    Matrix44Affine frame = shape.transform;
    frame.rows[3] = position;
    return frame;
}
// The triangle's part nearest the hull along +A: its face wound to face A, an edge or a vertex.
uint32_t HcTriangleFeature(Vector4* out, const Vector4& w0, const Vector4& w1, const Vector4& w2,
                           const Vector4& A, float faceSine)
{
    const __m128 a = Lane::Load(A);
    const __m128 p0 = Lane::Load(w0), p1 = Lane::Load(w1), p2 = Lane::Load(w2);
    const __m128 e01 = _mm_sub_ps(p1, p0), e12 = _mm_sub_ps(p2, p1), e20 = _mm_sub_ps(p0, p2);
    const __m128 M = Lane::Cross3(e01, e12);
    const __m128 MxA = Lane::Cross3(M, a);
    const float mm = _mm_cvtss_f32(Lane::Dot3(M, M));
    if (_mm_cvtss_f32(Lane::Dot3(MxA, MxA)) < faceSine * mm)
    {
        const bool along = _mm_cvtss_f32(Lane::Dot3(M, a)) >= 0.0f;
        out[0] = w0;
        out[1] = along ? w1 : w2;
        out[2] = along ? w2 : w1;
        return kFeatureTriangle;
    }
    const float d01 = _mm_cvtss_f32(Lane::Dot3(e01, a));
    const float d12 = _mm_cvtss_f32(Lane::Dot3(e12, a));
    const float d20 = _mm_cvtss_f32(Lane::Dot3(e20, a));
    const float q01 = d01 * d01, q12 = d12 * d12, q20 = d20 * d20;
    const float l01 = _mm_cvtss_f32(Lane::Dot3(e01, e01));
    const float l12 = _mm_cvtss_f32(Lane::Dot3(e12, e12));
    const float l20 = _mm_cvtss_f32(Lane::Dot3(e20, e20));
    auto edge = [&](const Vector4& s, const Vector4& e)
    {
        out[0] = s;
        out[1] = e;
        return kFeatureSegment;
    };
    if (q01 <= faceSine * l01 && q01 <= q12 && q01 <= q20 && d12 <= 0.0f)
        return edge(w0, w1);
    if (q12 <= faceSine * l12 && q12 <= q20 && q12 <= q01 && d20 <= 0.0f)
        return edge(w1, w2);
    if (q20 <= faceSine * l20 && q20 <= q01 && q20 <= q12 && d01 <= 0.0f)
        return edge(w2, w0);
    if (!(d20 <= 0.0f) && d01 <= 0.0f)
        out[0] = w0;
    else if (!(d01 <= 0.0f) && d12 <= 0.0f)
        out[0] = w1;
    else
        out[0] = w2;
    return kFeaturePoint;
}
} // namespace

DOV_TWO_VIEW_TEST(SphereHullTest, Vector4, PhysicsShape)
{
    const Vector4 origin{0.0f, 0.0f, 0.0f, 0.0f};
    ContactWriter writer;
    writer.Init(out, capacity, counter, origin, tag1Second, tag1First, 0, 0, tag2Second, tag2First,
                static_cast<uint8_t>(ShapeKind::ConvexHull), static_cast<uint8_t>(ShapeKind::Sphere));
    const float radius = first.w;
    const float reach = margin.x + 0.0f + radius;
    const Vector4 centre{first.x, first.y, first.z, 0.0f};
    Vector4 axis, separation;
    SphereHullEntry(axis, separation, second.HullBlock(), second.transform, centre);
    if (!HcUsableAxis(axis, separation.x) || separation.x > reach)
        return writer.Count();
    return HcHullManifold(writer, second.HullBlock(), second.transform, axis, separation.x, reach, &centre,
                          kFeaturePoint, radius, &axis);
}

DOV_TWO_VIEW_TEST(CapsuleHullTest, CapsuleSegmentForm, PhysicsShape)
{
    const Vector4 origin{0.0f, 0.0f, 0.0f, 0.0f};
    ContactWriter writer;
    writer.Init(out, capacity, counter, origin, tag1Second, tag1First, 0, 0, tag2Second, tag2First,
                static_cast<uint8_t>(ShapeKind::ConvexHull), static_cast<uint8_t>(ShapeKind::Capsule));
    const Vector4& cr = first.centreRadius;
    const Vector4& ah = first.axisHalfLength;
    const float radius = cr.w, halfLength = ah.w;
    const float reach = margin.x + 0.0f + radius;
    const Vector4 centre{cr.x, cr.y, cr.z, 0.0f};
    const Vector4 u{ah.x, ah.y, ah.z, 0.0f};
    Vector4 axis, separation;
    CapsuleHullEntry(axis, separation, second.HullBlock(), second.transform, centre, u, HcSplat(halfLength));
    if (!HcUsableAxis(axis, separation.x) || separation.x > reach)
        return writer.Count();
    Vector4 feature[2];
    const uint32_t kind =
        HcCapsuleFeature(feature, centre, u, halfLength, axis, VecConst::HullParallelComplement.x);
    return HcHullManifold(writer, second.HullBlock(), second.transform, axis, separation.x, reach, feature,
                          kind, radius, &axis);
}

DOV_TWO_VIEW_TEST(BoxCapsuleTest, ShapeInstance, CapsuleSegmentForm)
{
    const Vector4 origin{0.0f, 0.0f, 0.0f, 0.0f};
    ContactWriter writer;
    writer.Init(out, capacity, counter, origin, tag1First, tag1Second, 0, 0, tag2First, tag2Second,
                static_cast<uint8_t>(ShapeKind::Box), static_cast<uint8_t>(ShapeKind::Capsule));
    // Every exit after Init flips, so the capsule is first in what is written.
    auto finish = [&writer]()
    {
        writer.FlipAll();
        return writer.Count();
    };

    const Vector4* axes = first.transform.rows;
    const Vector4& p = first.transform.rows[3];
    const float e[3] = {first.dimensions.x, first.dimensions.y, first.dimensions.z};
    const float rB = first.dimensions.w;
    const Vector4 k{second.centreRadius.x, second.centreRadius.y, second.centreRadius.z, 0.0f};
    const Vector4 u{second.axisHalfLength.x, second.axisHalfLength.y, second.axisHalfLength.z, 0.0f};
    const float r = second.centreRadius.w, h = second.axisHalfLength.w;
    PairKernels::BoxCapsule(writer, p, axes[0], axes[1], axes[2], HcSplat(e[0]), HcSplat(e[1]), HcSplat(e[2]),
                            HcSplat(rB), k, u, HcSplat(h), HcSplat(r), margin,
                            VecConst::ParallelCosineSquared, VecConst::FloatEpsilon);
    return finish();
}

int32_t PairKernels::BoxCapsule(ContactWriter& writer, const Vector4& centreA, const Vector4& axisA0,
                                const Vector4& axisA1, const Vector4& axisA2, const Vector4& extentA0,
                                const Vector4& extentA1, const Vector4& extentA2, const Vector4& radiusA,
                                const Vector4& centreB, const Vector4& axisB, const Vector4& halfLengthB,
                                const Vector4& radiusB, const Vector4& margin, const Vector4& parallel,
                                const Vector4& epsilon)
{
    const Vector4 bound = HcSplat(margin.x + radiusA.x + radiusB.x);
    Vector4 separation, normal;
    BoxSegmentSeparation(separation, normal, centreA, axisA0, axisA1, axisA2, extentA0, extentA1, extentA2,
                         centreB, axisB, halfLengthB, epsilon);
    if (separation.x > bound.x)
        return 1;

    const Vector4 perpendicular = HcSplat(1.0f - parallel.x);
    const Vector4 towardB = Lane::ToVector4(Lane::Negate(Lane::Load(normal)));
    Vector4 boxFeature[4], capsuleFeature[2];
    const int32_t boxCount = BoxFeatureToward(boxFeature, towardB, centreA, axisA0, axisA1, axisA2, extentA0,
                                              extentA1, extentA2, perpendicular);
    const uint32_t capsuleKind =
        HcCapsuleFeature(capsuleFeature, centreB, axisB, halfLengthB.x, normal, perpendicular.x);

    Vector4 pointsA[2], pointsB[2];
    const uint32_t count =
        FeatureContacts(pointsA, pointsB, 2, normal, boxFeature, static_cast<uint32_t>(boxCount),
                        capsuleFeature, capsuleKind, parallel);
    EmitManifold(writer, normal, separation, epsilon, bound, radiusA, radiusB, pointsA, pointsB,
                 static_cast<int32_t>(count));
    return 1;
}

DOV_TWO_VIEW_TEST(CylinderHullTest, ShapeInstance, PhysicsShape)
{
    const CylinderRows cylinder(first);
    const Vector4* axes = first.transform.rows;
    const float r = cylinder.radius.x, h = cylinder.halfHeight.x;

    // The two bounding boxes first: the hull's box is its block's, placed by the hull's frame.
    const Vector4* hullAxes = second.transform.rows;
    const Vector4& e = second.HullBlock()->halfExtents;
    Vector4 boxSeparation, boxAxis;
    BoxBoxSat(boxSeparation, boxAxis, cylinder.centre, axes[0], axes[1], axes[2], HcSplat(r), HcSplat(r),
              HcSplat(h), HcHullBoxCentre(second, second.transform.rows[3]), hullAxes[0], hullAxes[1],
              hullAxes[2], HcSplat(e.x), HcSplat(e.y), HcSplat(e.z), VecConst::FloatEpsilon);
    if (boxSeparation.x > margin.x)
        return 0;

    ContactWriter writer;
    writer.Init(out, capacity, counter, Vector4{0.0f, 0.0f, 0.0f, 0.0f}, tag1Second, tag1First, 0, 0,
                tag2Second, tag2First, static_cast<uint8_t>(ShapeKind::ConvexHull),
                static_cast<uint8_t>(ShapeKind::Cylinder));
    Vector4 axis, distance;
    CylinderHullEntry(axis, distance, second.HullBlock(), second.transform, cylinder.centre, cylinder.axis,
                      cylinder.halfHeight, cylinder.radius);
    if (!HcUsableAxis(axis, distance.x) || distance.x > margin.x)
        return writer.Count();

    // The cylinder's part facing the hull (along +axis).
    Vector4 feature[3];
    const Vector4 towardCylinder = Lane::ToVector4(Lane::Negate(Lane::Load(axis)));
    const uint32_t kind =
        SelectCylinderFeature(feature, towardCylinder, cylinder, VecConst::HullParallelCosineSquared,
                              VecConst::HullParallelComplement);
    return HcHullManifold(writer, second.HullBlock(), second.transform, axis, distance.x, margin.x, feature,
                          kind, 0.0f, nullptr);
}

DOV_TWO_VIEW_TEST(BoxHullTest, ShapeInstance, PhysicsShape)
{
    const Vector4& P = second.transform.rows[3];
    ContactWriter writer;
    writer.Init(out, capacity, counter, P, tag1Second, tag1First, 0, 0, tag2Second, tag2First,
                static_cast<uint8_t>(ShapeKind::ConvexHull), static_cast<uint8_t>(ShapeKind::Box));
    // Worked relative to the hull's position, which the writer adds back.
    const Matrix44Affine frame = HcFrame(second, Vector4{0.0f, 0.0f, 0.0f, 0.0f});
    const Vector4* axes = first.transform.rows;
    const Vector4 centre = Lane::ToVector4(_mm_sub_ps(Lane::Load(axes[3]), Lane::Load(P)));
    const Vector4& d = first.dimensions;
    const float rounding = d.w;
    const float reach = margin.x + rounding;

    // The search starts from the direction between the centres (a fixed one when they coincide).
    const __m128 c = Lane::Load(centre);
    const __m128 lengthSquared = Lane::Dot3(c, c);
    Vector4 axis = _mm_cvtss_f32(lengthSquared) > VecConst::Tiny.x
                       ? Lane::ToVector4(_mm_mul_ps(c, Lane::ReciprocalSqrtAdd(lengthSquared)))
                       : Vector4{0.0f, 0.0f, 1.0f, 0.0f};
    Vector4 separation;
    Vector4 work[kHcQueryWorkEntries];
    BoxHullQueryEntry(axis, separation, second.HullBlock(), frame, centre, axes[0], axes[1], axes[2],
                      HcSplat(d.x), HcSplat(d.y), HcSplat(d.z), work, kHcQueryWorkEntries, HcSplat(reach));
    if (!HcUsableAxis(axis, separation.x) || separation.x > reach)
        return writer.Count();

    Vector4 boxFeature[4];
    const int32_t boxCount =
        BoxFeatureToward(boxFeature, axis, centre, axes[0], axes[1], axes[2], HcSplat(d.x), HcSplat(d.y),
                         HcSplat(d.z), VecConst::HullParallelComplement);
    return HcHullManifold(writer, second.HullBlock(), frame, axis, separation.x, reach, boxFeature,
                          static_cast<uint32_t>(boxCount), rounding, &axis);
}

int32_t HullHullTest(const PhysicsShape& first, const PhysicsShape& second, uint32_t tag1First,
                     uint32_t tag1Second, uint32_t hullWordFirst, uint32_t hullWordSecond, uint32_t tag2First,
                     uint32_t tag2Second, const Vector4& margin, int32_t* counter, ContactPoint* out,
                     int32_t capacity)
{
    const Vector4* axesA = first.transform.rows;
    const Vector4* axesB = second.transform.rows;
    const Vector4& positionA = first.transform.rows[3];
    const Vector4& positionB = second.transform.rows[3];
    const Vector4& eA = first.HullBlock()->halfExtents;
    const Vector4& eB = second.HullBlock()->halfExtents;
    Vector4 boxSeparation, boxAxis;
    BoxBoxSat(boxSeparation, boxAxis, HcHullBoxCentre(first, positionA), axesA[0], axesA[1], axesA[2],
              HcSplat(eA.x), HcSplat(eA.y), HcSplat(eA.z), HcHullBoxCentre(second, positionB), axesB[0],
              axesB[1], axesB[2], HcSplat(eB.x), HcSplat(eB.y), HcSplat(eB.z), VecConst::FloatEpsilon);
    if (boxSeparation.x > margin.x)
        return 0;

    ContactWriter writer;
    writer.Init(out, capacity, counter, positionA, tag1First, tag1Second, hullWordFirst, hullWordSecond,
                tag2First, tag2Second, static_cast<uint8_t>(ShapeKind::ConvexHull),
                static_cast<uint8_t>(ShapeKind::ConvexHull));
    // Worked with A's position as the origin; the writer adds it back.
    const Matrix44Affine frameA = HcFrame(first, Vector4{0.0f, 0.0f, 0.0f, 0.0f});
    const Vector4 offsetB = Lane::ToVector4(_mm_sub_ps(Lane::Load(positionB), Lane::Load(positionA)));
    const Matrix44Affine frameB = HcFrame(second, offsetB);
    Vector4 axis, separation;
    HullHullEntry(axis, separation, first.HullBlock(), frameA, second.HullBlock(), frameB);
    if (!HcUsableAxis(axis, separation.x) || separation.x > margin.x)
        return writer.Count();

    Vector4 buffer[kHcBufferPoints];
    const Vector4 towardB = Lane::ToVector4(Lane::Negate(Lane::Load(axis)));
    const uint32_t countA = ConvexHullShape::GetSupportFeature(
        buffer, kHcBufferPoints, first.HullBlock(), frameA, towardB, VecConst::HullFeatureThreshold);
    // No room left for B's feature, or none for the pairs: nothing to write.
    if (countA == 0 || kHcBufferPoints - countA < 1)
        return writer.Count();
    const uint32_t countB =
        ConvexHullShape::GetSupportFeature(buffer + countA, kHcBufferPoints - countA, second.HullBlock(),
                                           frameB, axis, VecConst::HullFeatureThreshold);
    const int32_t room = (static_cast<int32_t>(kHcBufferPoints) - static_cast<int32_t>(countA + countB)) >> 1;
    if (countB == 0 || room <= 0)
        return writer.Count();
    Vector4* pointsA = buffer + countA + countB;
    Vector4* pointsB = pointsA + room;
    ManifoldPoints context;
    context.Init(pointsA, pointsB, room);
    ContactManifoldBuilder(context, axis, buffer, countA, buffer + countA, countB,
                           VecConst::HullFeatureThreshold);
    if (context.count <= 0)
        return writer.Count();
    return WriteRefinedManifold(writer, axis, separation.x, margin.x, VecConst::RefineOffsetSquared,
                                HcSplat(0.0f), HcSplat(0.0f), pointsA, pointsB, context.count, false, &axis);
}

void HullTriangleContacts(const Vector4& separation, const Vector4& axis, ContactWriter& writer,
                          const ConvexHullShape* hullBlock, const Matrix44Affine& hullFrame,
                          const Vector4& hullRadius, const Vector4& v0, const Vector4& v1, const Vector4& v2,
                          const Vector4& triangleRadius, Vector4* buffer, uint32_t bufferCapacity,
                          const Vector4& faceThreshold, const Vector4& margin, const Vector4& pairThreshold)
{
    const float reach = margin.x + hullRadius.x + triangleRadius.x;
    if (separation.x > reach)
        return;
    const float complement = 1.0f - faceThreshold.x;
    const Vector4 parallel{complement, complement, complement, complement};
    const Vector4 away = Lane::ToVector4(Lane::Negate(Lane::Load(axis)));
    const uint32_t c =
        ConvexHullShape::GetSupportFeature(buffer, bufferCapacity, hullBlock, hullFrame, away, parallel);
    const int32_t room = static_cast<int32_t>(bufferCapacity - c) >> 1;
    if (c == 0 || room <= 0)
        return;
    Vector4 triangle[3];
    const uint32_t kind = HcTriangleFeature(triangle, v0, v1, v2, axis, faceThreshold.x);
    ManifoldPoints context;
    context.Init(buffer + c, buffer + c + room, room);
    ContactManifoldBuilder(context, axis, buffer, c, triangle, kind, parallel);
    if (context.count <= 0)
        return;
    WriteRefinedManifold(writer, axis, separation.x, reach, pairThreshold, hullRadius, triangleRadius,
                         buffer + c, buffer + c + room, context.count, false, &axis);
}

int32_t HullTriangleBatchTest(const TriangleBatch4& batch, const PhysicsShape& other, uint32_t tag1Mesh,
                              uint32_t tag1Other, const uint64_t* enableMask, int32_t firstTriangle,
                              uint32_t hullWord, uint32_t tag2Mesh, uint32_t tag2Other, const Vector4& margin,
                              int32_t* counter, const Vector4*, ContactPoint* out, int32_t capacity)
{
    const Vector4& P = other.transform.rows[3];
    ContactWriter writer;
    writer.Init(out, capacity, counter, P, tag1Other, tag1Mesh, hullWord,
                static_cast<uint32_t>(firstTriangle), tag2Other, tag2Mesh,
                static_cast<uint8_t>(ShapeKind::ConvexHull), static_cast<uint8_t>(ShapeKind::TriangleMesh));
    const ConvexHullShape* block = other.HullBlock();
    const Matrix44Affine frame = HcFrame(other, Vector4{0.0f, 0.0f, 0.0f, 0.0f});
    // The hull's own box, relative to its position.
    OrientedBoxRecord box;
    for (int i = 0; i < 3; ++i)
        box.axes[i] = other.transform.rows[i];
    box.centre = HcHullBoxCentre(other, Vector4{0.0f, 0.0f, 0.0f, 0.0f});
    box.halfExtents = block->halfExtents;
    const Vector4& e = block->halfExtents;
    const Vector4 zero = HcSplat(0.0f);
    ForEachBatchTriangle(
        batch, enableMask, firstTriangle,
        [&](int32_t, int32_t index, const BatchTriangle& triangle)
        {
            TrianglePoints w;
            const Vector4* v[3] = {&triangle.v0, &triangle.v1, &triangle.v2};
            for (int j = 0; j < 3; ++j)
                w.p[j] = Lane::ToVector4(_mm_sub_ps(Lane::Load(*v[j]), Lane::Load(P)));
            writer.SetTriangle(w.p[0], w.p[1], w.p[2], triangle.normal, triangle.edgeValues[0],
                               triangle.edgeValues[1], triangle.edgeValues[2], 0);
            writer.SetPointWord(triangle.word);
            writer.SetSubIndexSecond(static_cast<uint32_t>(index));

            Vector4 boxSeparation, boxAxis;
            OrientedBoxTriangleSat(box, w, VecConst::PointNine, boxSeparation, boxAxis);
            Vector4 buffer[kHcBufferPoints];
            const float sBox = boxSeparation.x;
            if (sBox < 0.1f)
            {
                Vector4 axis, separation;
                TriangleHullEntry(axis, separation, block, frame, w.p[0], w.p[1], w.p[2]);
                if (!HcUsableAxis(axis, separation.x) || separation.x > margin.x)
                    return;
                HullTriangleContacts(separation, axis, writer, block, frame, zero, w.p[0], w.p[1], w.p[2],
                                     zero, buffer, kHcBufferPoints, VecConst::HullFeatureSineSquared, margin,
                                     VecConst::RefineOffsetSquared);
            }
            else if (sBox < margin.x)
            {
                // Turn the box axis to point from the triangle toward the hull.
                const __m128 a = Lane::Load(boxAxis);
                float r = 0.0f;
                for (int i = 0; i < 3; ++i)
                    r += std::fabs(_mm_cvtss_f32(Lane::Dot3(Lane::Load(box.axes[i]), a)) * (&e.x)[i]);
                const float c = _mm_cvtss_f32(Lane::Dot3(Lane::Load(box.centre), a));
                float tmin = 0.0f, tmax = 0.0f;
                for (int j = 0; j < 3; ++j)
                {
                    const float t = _mm_cvtss_f32(Lane::Dot3(Lane::Load(w.p[j]), a)) - c;
                    tmin = j == 0 ? t : std::min(tmin, t);
                    tmax = j == 0 ? t : std::max(tmax, t);
                }
                const Vector4 A = (-r - tmax) < (tmin - r) ? Lane::ToVector4(Lane::Negate(a)) : boxAxis;
                HullTriangleContacts(boxSeparation, A, writer, block, frame, zero, w.p[0], w.p[1], w.p[2],
                                     zero, buffer, kHcBufferPoints, VecConst::HullFeatureSineSquared, margin,
                                     VecConst::RefineOffsetSquared);
            }
        });
    return writer.Count();
}
} // namespace ko::collision
