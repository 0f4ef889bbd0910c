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

// Reads the scalar from the lowest lane, so the result of Dot3 must be present there.
float HcDot(const Vector4& a, const Vector4& b)
{
    return _mm_cvtss_f32(Lane::Dot3(Lane::Load(a), Lane::Load(b)));
}

// The kernels give a zero axis (and −FLT_MAX) when no candidate was accepted: no result.
bool HcUsableAxis(const Vector4& axis, float separation)
{
    // The separation is compared exactly with the sentinel, so a deep but real overlap still
    // passes. The dot must be strictly positive, which refuses a zero axis and also one holding a
    // NaN, since a comparison with NaN is false.
    return separation != -FLT_MAX && HcDot(axis, axis) > 0.0f;
}

// A hull's box for the pre-test: its block's centre placed by the shape's rotation, its half
// extents as they are.
Vector4 HcHullBoxCentre(const PhysicsShape& shape, const Vector4& position)
{
    const Vector4& c = shape.HullBlock()->centre;
    const Vector4* axes = shape.transform.rows;
    // The sum is position + c.x·row0 + c.y·row1 + c.z·row2. With row0 = (0, 1, 0), a block centre
    // of (3, 0, 0) and a zero position it gives (0, 3, 0). The shape's own rows[3] is not read, so
    // a caller that works relative to the hull passes zero and gets a relative centre.
    __m128 v = Lane::Load(position);
    v = _mm_add_ps(v, _mm_mul_ps(_mm_set1_ps(c.x), Lane::Load(axes[0])));
    v = _mm_add_ps(v, _mm_mul_ps(_mm_set1_ps(c.y), Lane::Load(axes[1])));
    v = _mm_add_ps(v, _mm_mul_ps(_mm_set1_ps(c.z), Lane::Load(axes[2])));
    return Lane::ToVector4(v);
}

// A hull's rotation with the given position row.
Matrix44Affine HcFrame(const PhysicsShape& shape, const Vector4& position)
{
    // A copy is changed, so the caller's shape keeps its position; the three rotation rows carry
    // over as they are.
    Matrix44Affine frame = shape.transform;
    frame.rows[3] = position;
    return frame;
}
} // namespace

// The macro declares the parameters used here: first is the sphere, with its radius in w, and
// second is the hull. There is no box test beforehand, so the kernel alone decides whether the two
// are within reach.
DOV_TWO_VIEW_TEST(SphereHullTest, Vector4, PhysicsShape)
{
    const Vector4 origin{0.0f, 0.0f, 0.0f, 0.0f};
    ContactWriter writer;
    // The hull goes in as the writer's first shape although it is the second argument, so both tag
    // pairs and the kinds are swapped together. The kernel's normal runs from the sphere into the
    // hull, which fits that order. The zero origin means the kernel works in world space.
    writer.Init(out, capacity, counter, origin, tag1Second, tag1First, 0, 0, tag2Second, tag2First,
                static_cast<uint8_t>(ShapeKind::ConvexHull), static_cast<uint8_t>(ShapeKind::Sphere));
    const float radius = first.w;
    const Vector4 centre{first.x, first.y, first.z, 0.0f};
    // The hull's feature takes the front of this scratch and the rest is split into two equal
    // arrays of pair points. A face of 31 vertices leaves two entries, one pair; a face of 32
    // leaves one entry, and then nothing is written.
    Vector4 buffer[kHcBufferPoints];
    PairKernels::SphereHull(writer, second.HullBlock(), second.transform, KoMathVPU::Vector4Splat<float>(0.0f), centre,
                            KoMathVPU::Vector4Splat<float>(radius), buffer, kHcBufferPoints, VecConst::ParallelSineSquared, margin,
                            VecConst::RefineOffsetSquared);
    // The result is the number of records in the writer, which includes the leading summary: a
    // sphere touching a face returns 2.
    return writer.Count();
}

// Works as the sphere test does, hull first and in world space, with a segment in place of the
// centre. Both packed vectors are unpacked below: the radius sits in the w of the centre, the half
// length in the w of the axis.
DOV_TWO_VIEW_TEST(CapsuleHullTest, CapsuleSegmentForm, PhysicsShape)
{
    const Vector4 origin{0.0f, 0.0f, 0.0f, 0.0f};
    ContactWriter writer;
    writer.Init(out, capacity, counter, origin, tag1Second, tag1First, 0, 0, tag2Second, tag2First,
                static_cast<uint8_t>(ShapeKind::ConvexHull), static_cast<uint8_t>(ShapeKind::Capsule));
    const Vector4& cr = first.centreRadius;
    const Vector4& ah = first.axisHalfLength;
    // The half length runs from the centre to one end of the segment, without the cap: a centre at
    // x = 2 with 0.5 along x gives ends at 1.5 and 2.5.
    const float radius = cr.w, halfLength = ah.w;
    const Vector4 centre{cr.x, cr.y, cr.z, 0.0f};
    const Vector4 u{ah.x, ah.y, ah.z, 0.0f};
    Vector4 buffer[kHcBufferPoints];
    PairKernels::CapsuleHull(writer, second.HullBlock(), second.transform, KoMathVPU::Vector4Splat<float>(0.0f), centre, u,
                             KoMathVPU::Vector4Splat<float>(halfLength), KoMathVPU::Vector4Splat<float>(radius), buffer, kHcBufferPoints,
                             VecConst::ParallelSineSquared, margin, VecConst::RefineOffsetSquared);
    return writer.Count();
}

// The kernel treats the box as A, so the records are first written box first and turned round at
// the end. That is why the tags go to Init unswapped here, unlike in the hull tests above.
DOV_TWO_VIEW_TEST(BoxCapsuleTest, ShapeInstance, CapsuleSegmentForm)
{
    const Vector4 origin{0.0f, 0.0f, 0.0f, 0.0f};
    ContactWriter writer;
    writer.Init(out, capacity, counter, origin, tag1First, tag1Second, 0, 0, tag2First, tag2Second,
                static_cast<uint8_t>(ShapeKind::Box), static_cast<uint8_t>(ShapeKind::Capsule));
    // Every exit after Init flips, so the capsule is first in what is written.
    auto finish = [&writer]()
    {
        // Without this step the records would name the box first and the normal would point from
        // the capsule into the box. After it, a capsule lying on top of a box reports the normal
        // (0, 1, 0).
        writer.FlipAll();
        return writer.Count();
    };

    const Vector4* axes = first.transform.rows;
    const Vector4& p = first.transform.rows[3];
    const float e[3] = {first.dimensions.x, first.dimensions.y, first.dimensions.z};
    // The rounding stays apart from the half extents: the separation is measured on the sharp box,
    // and the radius enters through the bound and the final points.
    const float rB = first.dimensions.w;
    const Vector4 k{second.centreRadius.x, second.centreRadius.y, second.centreRadius.z, 0.0f};
    const Vector4 u{second.axisHalfLength.x, second.axisHalfLength.y, second.axisHalfLength.z, 0.0f};
    const float r = second.centreRadius.w, h = second.axisHalfLength.w;
    PairKernels::BoxCapsule(writer, p, axes[0], axes[1], axes[2], KoMathVPU::Vector4Splat<float>(e[0]), KoMathVPU::Vector4Splat<float>(e[1]), KoMathVPU::Vector4Splat<float>(e[2]),
                            KoMathVPU::Vector4Splat<float>(rB), k, u, KoMathVPU::Vector4Splat<float>(h), KoMathVPU::Vector4Splat<float>(r), margin,
                            VecConst::ParallelCosineSquared, VecConst::FloatEpsilon);
    return finish();
}

// Finds one direction between the sharp box and the capsule's segment, takes the feature of each
// shape facing the other along it, pairs the features and writes one manifold. The return value is
// 1 on both paths, so it does not tell whether anything was written; the caller asks the writer.
int32_t PairKernels::BoxCapsule(ContactWriter& writer, const Vector4& centreA, const Vector4& axisA0,
                                const Vector4& axisA1, const Vector4& axisA2, const Vector4& extentA0,
                                const Vector4& extentA1, const Vector4& extentA2, const Vector4& radiusA,
                                const Vector4& centreB, const Vector4& axisB, const Vector4& halfLengthB,
                                const Vector4& radiusB, const Vector4& margin, const Vector4& parallel,
                                const Vector4& epsilon)
{
    // The separation lies between the sharp box and the bare segment, so the radii belong in the
    // limit. Box top at 0.5, segment at 0.8, radius 0.4, margin 0: 0.3 is within 0.4. With the
    // segment at 1.2 the 0.7 is refused, unless a margin of 0.5 raises the limit to 0.9.
    const Vector4 bound = KoMathVPU::Vector4Splat<float>(margin.x + radiusA.x + radiusB.x);
    Vector4 separation, normal;
    BoxSegmentSeparation(separation, normal, centreA, axisA0, axisA1, axisA2, extentA0, extentA1, extentA2,
                         centreB, axisB, halfLengthB, epsilon);
    if (separation.x > bound.x)
        return 1;

    // For unit directions, a squared cosine of at least p is the same condition as a squared sine
    // of at most 1 − p. Deriving one threshold from the other keeps the box and the capsule on the
    // same angle.
    const Vector4 perpendicular = KoMathVPU::Vector4Splat<float>(1.0f - parallel.x);
    // The normal points from the capsule toward the box. The box must therefore be searched along
    // its negative and the capsule along the normal itself; swapping them would pick the far
    // sides.
    const Vector4 towardB = Lane::ToVector4(Lane::Negate(Lane::Load(normal)));
    Vector4 boxFeature[4], capsuleFeature[2];
    const int32_t boxCount = BoxFeatureToward(boxFeature, towardB, centreA, axisA0, axisA1, axisA2, extentA0,
                                              extentA1, extentA2, perpendicular);
    const int capsuleKind =
        CapsuleSupportFeature(capsuleFeature, normal, centreB, axisB, halfLengthB, parallel);

    // The size 2 is also the limit handed to FeatureContacts, so the arrays and that argument must
    // change together. A segment clipped to a face needs no more than its two ends.
    Vector4 pointsA[2], pointsB[2];
    const uint32_t count =
        FeatureContacts(pointsA, pointsB, 2, normal, boxFeature, static_cast<uint32_t>(boxCount),
                        capsuleFeature, capsuleKind, parallel);
    // Receives the separation of the sharp shapes together with both radii, so the written points
    // lie on the rounded surfaces: a box top at 0.5 with rounding 0.1 reports 0.6.
    EmitManifold(writer, normal, separation, epsilon, bound, radiusA, radiusB, pointsA, pointsB,
                 static_cast<int32_t>(count));
    return 1;
}

// Rejects by bounding boxes first, then lets the kernel decide. The box test can only rule a pair
// out: a cylinder of radius 0.5 at (1.6, 1.6, 0) beside a cube of half side 1 has boxes 0.1 apart
// but solids about 0.35 apart, so with a margin of 0.2 the kernel has to refuse it.
DOV_TWO_VIEW_TEST(CylinderHullTest, ShapeInstance, PhysicsShape)
{
    const CylinderRows cylinder(first);
    const Vector4* axes = first.transform.rows;
    const float r = cylinder.radius.x, h = cylinder.halfHeight.x;

    // The two bounding boxes first: the hull's box is its block's, placed by the hull's frame.
    const Vector4* hullAxes = second.transform.rows;
    const Vector4& e = second.HullBlock()->halfExtents;
    Vector4 boxSeparation, boxAxis;
    // The cylinder's box has half extents r, r, h, so the third row of its frame must be the
    // cylinder's axis. The early exit holds only while the block's box encloses the hull.
    BoxBoxSat(boxSeparation, boxAxis, cylinder.centre, axes[0], axes[1], axes[2], KoMathVPU::Vector4Splat<float>(r), KoMathVPU::Vector4Splat<float>(r),
              KoMathVPU::Vector4Splat<float>(h), HcHullBoxCentre(second, second.transform.rows[3]), hullAxes[0], hullAxes[1],
              hullAxes[2], KoMathVPU::Vector4Splat<float>(e.x), KoMathVPU::Vector4Splat<float>(e.y), KoMathVPU::Vector4Splat<float>(e.z), VecConst::FloatEpsilon);
    // Leaving before Init keeps the output untouched. The comparison is strict, so boxes exactly
    // at the margin go on to the kernel.
    if (boxSeparation.x > margin.x)
        return 0;

    ContactWriter writer;
    writer.Init(out, capacity, counter, Vector4{0.0f, 0.0f, 0.0f, 0.0f}, tag1Second, tag1First, 0, 0,
                tag2Second, tag2First, static_cast<uint8_t>(ShapeKind::ConvexHull),
                static_cast<uint8_t>(ShapeKind::Cylinder));
    // A cylinder's radius is its solid body: no rounding on either side.
    Vector4 buffer[kHcBufferPoints];
    PairKernels::CylinderHull(writer, second.HullBlock(), second.transform, KoMathVPU::Vector4Splat<float>(0.0f), cylinder.centre,
                              cylinder.axis, cylinder.halfHeight, cylinder.radius, KoMathVPU::Vector4Splat<float>(0.0f), buffer,
                              kHcBufferPoints, VecConst::ParallelSineSquared, margin,
                              VecConst::RefineOffsetSquared);
    return writer.Count();
}

// Writes the hull first, as the other hull tests do, but works relative to the hull's position and
// hands the kernel a starting direction.
DOV_TWO_VIEW_TEST(BoxHullTest, ShapeInstance, PhysicsShape)
{
    const Vector4& P = second.transform.rows[3];
    ContactWriter writer;
    // P becomes the writer's origin and is added to the points again. The frame and the box centre
    // below must both be relative to it; a world position passed to the kernel would have P added
    // twice.
    writer.Init(out, capacity, counter, P, tag1Second, tag1First, 0, 0, tag2Second, tag2First,
                static_cast<uint8_t>(ShapeKind::ConvexHull), static_cast<uint8_t>(ShapeKind::Box));
    // Worked relative to the hull's position, which the writer adds back.
    const Matrix44Affine frame = HcFrame(second, Vector4{0.0f, 0.0f, 0.0f, 0.0f});
    const Vector4* axes = first.transform.rows;
    // Near the origin floats are finer: around 10000 neighbouring values are about 0.001 apart, so
    // subtracting first keeps small gaps in the later arithmetic.
    const Vector4 centre = Lane::ToVector4(_mm_sub_ps(Lane::Load(axes[3]), Lane::Load(P)));
    const Vector4& d = first.dimensions;
    const float rounding = d.w;

    // The search starts from the direction between the centres (a fixed one when they coincide).
    const __m128 c = Lane::Load(centre);
    const __m128 lengthSquared = Lane::Dot3(c, c);
    // The direction runs from the hull to the box. The length check keeps a zero vector from being
    // normalised. For a box at (10, 20, 31) and a hull at (10, 20, 30) the axis is (0, 0, 1). It
    // is a local, so nothing is carried over to the next call.
    Vector4 axis = _mm_cvtss_f32(lengthSquared) > VecConst::Tiny.x
                       ? Lane::ToVector4(_mm_mul_ps(c, Lane::ReciprocalSqrtAdd(lengthSquared)))
                       : Vector4{0.0f, 0.0f, 1.0f, 0.0f};
    Vector4 buffer[kHcBufferPoints];
    PairKernels::BoxHullCached(axis, writer, second.HullBlock(), frame, KoMathVPU::Vector4Splat<float>(0.0f), centre, axes[0],
                               axes[1], axes[2], KoMathVPU::Vector4Splat<float>(d.x), KoMathVPU::Vector4Splat<float>(d.y), KoMathVPU::Vector4Splat<float>(d.z), KoMathVPU::Vector4Splat<float>(rounding),
                               buffer, kHcBufferPoints, VecConst::ParallelSineSquared, margin,
                               VecConst::RefineOffsetSquared);
    return writer.Count();
}

// The arguments keep their order in the records: first is A, second is B, with no swap or flip.
// The two hull words become the records' sub-indices. The box test runs in world space, the kernel
// relative to A.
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
              KoMathVPU::Vector4Splat<float>(eA.x), KoMathVPU::Vector4Splat<float>(eA.y), KoMathVPU::Vector4Splat<float>(eA.z), HcHullBoxCentre(second, positionB), axesB[0],
              axesB[1], axesB[2], KoMathVPU::Vector4Splat<float>(eB.x), KoMathVPU::Vector4Splat<float>(eB.y), KoMathVPU::Vector4Splat<float>(eB.z), VecConst::FloatEpsilon);
    // Boxes exactly 0.5 apart pass with a margin of 0.5 and stop at 0.49, before the writer
    // exists.
    if (boxSeparation.x > margin.x)
        return 0;

    ContactWriter writer;
    writer.Init(out, capacity, counter, positionA, tag1First, tag1Second, hullWordFirst, hullWordSecond,
                tag2First, tag2Second, static_cast<uint8_t>(ShapeKind::ConvexHull),
                static_cast<uint8_t>(ShapeKind::ConvexHull));
    // Worked with A's position as the origin; the writer adds it back.
    const Matrix44Affine frameA = HcFrame(first, Vector4{0.0f, 0.0f, 0.0f, 0.0f});
    // Only the difference of the positions matters to the kernel. For A at (1, 2, 3) and B at
    // (1.5, 3.9, 3) the offset is (0.5, 1.9, 0); a point found at y = 1 on A is written as y = 3.
    const Vector4 offsetB = Lane::ToVector4(_mm_sub_ps(Lane::Load(positionB), Lane::Load(positionA)));
    const Matrix44Affine frameB = HcFrame(second, offsetB);
    // Both hulls' features share this scratch with the pairs: 16 and 4 vertices leave 13 entries,
    // room for six pairs.
    Vector4 buffer[kHcBufferPoints];
    // The threshold is wider than in the sphere, capsule, cylinder and box tests. With a squared
    // sine of 0.19 the squared cosine limit is 0.81, about 26 degrees, so two cubes tilted 20
    // degrees apart still meet face to face.
    PairKernels::HullHull(writer, first.HullBlock(), frameA, KoMathVPU::Vector4Splat<float>(0.0f), second.HullBlock(), frameB,
                          KoMathVPU::Vector4Splat<float>(0.0f), buffer, kHcBufferPoints, VecConst::HullFeatureSineSquared, margin,
                          VecConst::RefineOffsetSquared);
    return writer.Count();
}

void HullTriangleContacts(const Vector4& separation, const Vector4& axis, ContactWriter& writer,
                          const ConvexHullShape* hullBlock, const Matrix44Affine& hullFrame,
                          const Vector4& hullRadius, const Vector4& v0, const Vector4& v1, const Vector4& v2,
                          const Vector4& triangleRadius, Vector4* buffer, uint32_t bufferCapacity,
                          const Vector4& faceThreshold, const Vector4& margin, const Vector4& pairThreshold)
{
    // The separation excludes the radii, so they widen the limit. The same value goes on to
    // HullFeatureManifold as its bound, which keeps the two distance limits equal.
    const float reach = margin.x + hullRadius.x + triangleRadius.x;
    if (separation.x > reach)
        return;
    Vector4 triangle[3];
    // The returned kind is passed on as the number of triangle points to read. The threshold is
    // the complement of the squared sine, a squared cosine: 1 − 0.19 = 0.81.
    const uint32_t kind = TriangleSupportFeature(triangle, axis, v0, v1, v2, KoMathVPU::Vector4Splat<float>(1.0f - faceThreshold.x));
    // The two null pointers stand for the second hull and its frame; without them the triangle's
    // own points serve as the other feature.
    HullFeatureManifold(writer, hullBlock, hullFrame, hullRadius, axis, separation, triangle, kind, nullptr,
                        nullptr, triangleRadius, buffer, bufferCapacity, faceThreshold, KoMathVPU::Vector4Splat<float>(reach),
                        pairThreshold);
}

// Tests one hull against the enabled triangles of a batch, with the hull first in the records. One
// writer serves the whole batch, so the triangles share the output capacity and the returned count
// covers them together.
int32_t HullTriangleBatchTest(const TriangleBatch4& batch, const PhysicsShape& other, uint32_t tag1Mesh,
                              uint32_t tag1Other, const uint64_t* enableMask, int32_t firstTriangle,
                              uint32_t hullWord, uint32_t tag2Mesh, uint32_t tag2Other, const Vector4& margin,
                              int32_t* counter, const Vector4*, ContactPoint* out, int32_t capacity)
{
    const Vector4& P = other.transform.rows[3];
    ContactWriter writer;
    // The first triangle's number is only a starting value for the second sub-index; it is
    // replaced for each triangle visited.
    writer.Init(out, capacity, counter, P, tag1Other, tag1Mesh, hullWord,
                static_cast<uint32_t>(firstTriangle), tag2Other, tag2Mesh,
                static_cast<uint8_t>(ShapeKind::ConvexHull), static_cast<uint8_t>(ShapeKind::TriangleMesh));
    const ConvexHullShape* block = other.HullBlock();
    const Matrix44Affine frame = HcFrame(other, Vector4{0.0f, 0.0f, 0.0f, 0.0f});
    // The hull's own box, relative to its position.
    OrientedBoxRecord box;
    for (int i = 0; i < 3; ++i)
        box.axes[i] = other.transform.rows[i];
    // The box centre, the hull frame and the triangle vertices must share one space, with the
    // hull's position as origin, the same point the writer adds back.
    box.centre = HcHullBoxCentre(other, Vector4{0.0f, 0.0f, 0.0f, 0.0f});
    box.halfExtents = block->halfExtents;
    const Vector4& e = block->halfExtents;
    const Vector4 zero = KoMathVPU::Vector4Splat<float>(0.0f);
    ForEachBatchTriangle(
        batch, enableMask, firstTriangle,
        [&](int32_t, int32_t index, const BatchTriangle& triangle)
        {
            TrianglePoints w;
            const Vector4* v[3] = {&triangle.v0, &triangle.v1, &triangle.v2};
            // The vertices are shifted but the normal is not, since a translation leaves
            // directions unchanged.
            for (int j = 0; j < 3; ++j)
                w.p[j] = Lane::ToVector4(_mm_sub_ps(Lane::Load(*v[j]), Lane::Load(P)));
            writer.SetTriangle(w.p[0], w.p[1], w.p[2], triangle.normal, triangle.edgeValues[0],
                               triangle.edgeValues[1], triangle.edgeValues[2], 0);
            // The triangle's data, word and index must be set before any contact is written,
            // because they label its records. With a first triangle of 8, lane 2 is reported as
            // index 10.
            writer.SetPointWord(triangle.word);
            writer.SetSubIndexSecond(static_cast<uint32_t>(index));

            Vector4 boxSeparation, boxAxis;
            OrientedBoxTriangleSat(box, w, VecConst::PointNine, boxSeparation, boxAxis);
            Vector4 buffer[kHcBufferPoints];
            const float sBox = boxSeparation.x;
            // Below 0.1 the real hull is searched; from 0.1 up to the margin the box's axis is
            // good enough; beyond that nothing is written. With a margin of 0.1 or less the second
            // path cannot be reached. A triangle without area gives a NaN separation, which fails
            // both comparisons and is skipped.
            if (sBox < 0.1f)
            {
                Vector4 axis, separation;
                TriangleHullEntry(axis, separation, block, frame, w.p[0], w.p[1], w.p[2]);
                // The return leaves only this triangle's callback, so the rest of the batch is
                // still tested. The axis is checked first, as the sentinel separation would pass
                // the margin test. No radii are added since both are zero here.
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
                // Half the box's width along the axis: the sum of |axis·a| times the half extent.
                // The indexing from e.x needs x, y and z to lie next to each other in memory.
                float r = 0.0f;
                for (int i = 0; i < 3; ++i)
                    r += std::fabs(_mm_cvtss_f32(Lane::Dot3(Lane::Load(box.axes[i]), a)) * (&e.x)[i]);
                const float c = _mm_cvtss_f32(Lane::Dot3(Lane::Load(box.centre), a));
                float tmin = 0.0f, tmax = 0.0f;
                for (int j = 0; j < 3; ++j)
                {
                    // Measured from the box centre, so the box covers −r to r and the triangle
                    // tmin to tmax.
                    const float t = _mm_cvtss_f32(Lane::Dot3(Lane::Load(w.p[j]), a)) - c;
                    tmin = j == 0 ? t : std::min(tmin, t);
                    tmax = j == 0 ? t : std::max(tmax, t);
                }
                // The larger of the two gaps shows which side the triangle is on. For r = 1 and a
                // triangle at −1.15 along a = (0, 0, 1) the gaps are 0.15 and −2.15, so a is kept
                // and points up at the hull. A triangle on the positive side gets the negated
                // axis. A wrong sign would select the far features of both shapes.
                const Vector4 A = (-r - tmax) < (tmin - r) ? Lane::ToVector4(Lane::Negate(a)) : boxAxis;
                // The box's separation stands in for the hull's along this axis, without an exact
                // search.
                HullTriangleContacts(boxSeparation, A, writer, block, frame, zero, w.p[0], w.p[1], w.p[2],
                                     zero, buffer, kHcBufferPoints, VecConst::HullFeatureSineSquared, margin,
                                     VecConst::RefineOffsetSquared);
            }
        });
    return writer.Count();
}
} // namespace ko::collision
