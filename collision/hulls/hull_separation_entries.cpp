// The world-frame wrappers of the hull separation kernels and the entry points that take a hull
// shape's geometry block: the other shape goes into the hull's frame, the kernel runs with
// identity frames, and its axis comes back out through the hull's axis rows.
#include "collision/hulls/hull_frames.h"
#include "collision/hulls/hull_separation_kernels.h"
#include "collision/hulls/lane_operations.h"

namespace ko::collision
{
namespace
{
using namespace HullFrames;

void TriangleAgainstHull(Vector4& axis, Vector4& separation, const ConvexHull* hull,
                         const Matrix44Affine& hullTransform, const Vector4& a, const Vector4& b,
                         const Vector4& c)
{
    TriangleRecord record;
    record.Build(a, b, c);
    const ConvexHullRef ref = MakeConvexHullRef(hull);
    const HullRotationFrame identity = MakeIdentityFrame();
    Vector4 local;
    TriangleHullSat(ref, record, identity, identity, local, separation);
    axis = OutOfHullFrame(local, hullTransform);
}
} // namespace

ConvexHullRef MakeConvexHullRef(const ConvexHull* hull)
{
    ConvexHullRef ref{};
    ref.hull = hull;
    ref.directions = nullptr;
    ref.capacity = 0;
    ref.count = 0;
    ref.key = kNoIndex;
    return ref;
}

HullRotationFrame MakeIdentityFrame()
{
    HullRotationFrame frame;
    Matrix44AffineIdentity(frame);
    return frame;
}

void SphereHullSeparation(Vector4& axis, Vector4& distance, const ConvexHull* hull,
                          const Matrix44Affine& hullTransform, const Vector4& centre)
{
    const ConvexHullRef ref = MakeConvexHullRef(hull);
    const HullRotationFrame identity = MakeIdentityFrame();
    Vector4 local;
    PointHullSat(ref, IntoHullFrame(centre, hullTransform), identity, identity, local, distance);
    axis = OutOfHullFrame(local, hullTransform);
}

void CapsuleHullSeparation(Vector4& axis, Vector4& distance, const ConvexHull* hull,
                           const Matrix44Affine& hullTransform, const Vector4& centre,
                           const Vector4& direction, const Vector4& halfLength)
{
    const __m128 half = _mm_mul_ps(Lane::Load(direction), Lane::Load(halfLength));
    Vector4 p1, p2;
    Lane::Store(p1, _mm_add_ps(Lane::Load(centre), half));
    Lane::Store(p2, _mm_sub_ps(Lane::Load(centre), half));
    SegmentRecord segment;
    segment.SetFromEndPoints(IntoHullFrame(p1, hullTransform), IntoHullFrame(p2, hullTransform));
    const ConvexHullRef ref = MakeConvexHullRef(hull);
    const HullRotationFrame identity = MakeIdentityFrame();
    Vector4 local;
    SegmentHullSat(ref, segment, identity, identity, local, distance);
    axis = OutOfHullFrame(local, hullTransform);
}

void CylinderHullSeparation(Vector4& axis, Vector4& distance, const ConvexHull* hull,
                            const Matrix44Affine& hullTransform, const Vector4& centre,
                            const Vector4& direction, const Vector4& halfHeight, const Vector4& radius)
{
    const __m128 half = _mm_mul_ps(Lane::Load(direction), Lane::Load(halfHeight));
    Vector4 p1, p2;
    Lane::Store(p1, _mm_add_ps(Lane::Load(centre), half));
    Lane::Store(p2, _mm_sub_ps(Lane::Load(centre), half));
    CylinderRecord cylinder;
    cylinder.SetFromEndPoints(IntoHullFrame(p1, hullTransform), IntoHullFrame(p2, hullTransform), radius);
    const ConvexHullRef ref = MakeConvexHullRef(hull);
    const HullRotationFrame identity = MakeIdentityFrame();
    Vector4 local;
    CylinderHullSat(ref, cylinder, identity, identity, local, distance);
    axis = OutOfHullFrame(local, hullTransform);
}

void BoxHullSeparation(Vector4& axis, Vector4& distance, const ConvexHull* hull,
                       const Matrix44Affine& hullTransform, const Vector4& centre, const Vector4& axisX,
                       const Vector4& axisY, const Vector4& axisZ, const Vector4& extentX,
                       const Vector4& extentY, const Vector4& extentZ)
{
    BoxRecord box;
    box.Build(IntoHullFrame(centre, hullTransform), DirectionIntoHullFrame(axisX, hullTransform),
              DirectionIntoHullFrame(axisY, hullTransform), DirectionIntoHullFrame(axisZ, hullTransform),
              extentX, extentY, extentZ);
    const ConvexHullRef ref = MakeConvexHullRef(hull);
    const HullRotationFrame identity = MakeIdentityFrame();
    Vector4 local;
    BoxHullSat(ref, box, identity, identity, local, distance);
    axis = OutOfHullFrame(local, hullTransform);
}

void TriangleHullSeparation(Vector4& axis, Vector4& separation, const ConvexHull* hull,
                            const Matrix44Affine& hullTransform, const Vector4& a, const Vector4& b,
                            const Vector4& c)
{
    TriangleAgainstHull(axis, separation, hull, hullTransform, IntoHullFrame(a, hullTransform),
                        IntoHullFrame(b, hullTransform), IntoHullFrame(c, hullTransform));
}

void TriangleHullSeparationCopy(Vector4& axis, Vector4& separation, const ConvexHull* hull,
                                const Matrix44Affine& hullTransform, const Vector4& a, const Vector4& b,
                                const Vector4& c)
{
    TriangleHullSeparation(axis, separation, hull, hullTransform, a, b, c);
}

void TriangleBatchHullSeparation(Vector4* axes, Vector4* separations, const ConvexHull* hull,
                                 const Matrix44Affine& hullTransform, const Vector4* triangles,
                                 uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        TriangleAgainstHull(axes[i], separations[i], hull, hullTransform, triangles[3 * i],
                            triangles[3 * i + 1], triangles[3 * i + 2]);
}

void HullHullSeparation(Vector4& axis, Vector4& separation, const ConvexHull* hullA,
                        const Matrix44Affine& transformA, const ConvexHull* hullB,
                        const Matrix44Affine& transformB)
{
    const Matrix44Affine aToB = RelativeFrame(transformA, transformB);
    const Matrix44Affine bToA = RelativeFrame(transformB, transformA);
    const ConvexHullRef refA = MakeConvexHullRef(hullA);
    const ConvexHullRef refB = MakeConvexHullRef(hullB);
    Vector4 local;
    HullHullSat(refA, refB, aToB, bToA, local, separation);
    axis = OutOfHullFrame(local, transformA);
}

void SphereHullEntry(Vector4& axis, Vector4& distance, const HullGeometryBlock* block,
                     const Matrix44Affine& hullTransform, const Vector4& centre)
{
    SphereHullSeparation(axis, distance, block->hull, hullTransform, centre);
}

void CapsuleHullEntry(Vector4& axis, Vector4& distance, const HullGeometryBlock* block,
                      const Matrix44Affine& hullTransform, const Vector4& centre, const Vector4& direction,
                      const Vector4& halfLength)
{
    CapsuleHullSeparation(axis, distance, block->hull, hullTransform, centre, direction, halfLength);
}

void CylinderHullEntry(Vector4& axis, Vector4& distance, const HullGeometryBlock* block,
                       const Matrix44Affine& hullTransform, const Vector4& centre, const Vector4& direction,
                       const Vector4& halfHeight, const Vector4& radius)
{
    CylinderHullSeparation(axis, distance, block->hull, hullTransform, centre, direction, halfHeight, radius);
}

void BoxHullEntry(Vector4& axis, Vector4& distance, const HullGeometryBlock* block,
                  const Matrix44Affine& hullTransform, const Vector4& centre, const Vector4& axisX,
                  const Vector4& axisY, const Vector4& axisZ, const Vector4& extentX, const Vector4& extentY,
                  const Vector4& extentZ)
{
    BoxHullSeparation(axis, distance, block->hull, hullTransform, centre, axisX, axisY, axisZ, extentX,
                      extentY, extentZ);
}

void TriangleHullEntry(Vector4& axis, Vector4& separation, const HullGeometryBlock* block,
                       const Matrix44Affine& hullTransform, const Vector4& a, const Vector4& b,
                       const Vector4& c)
{
    TriangleHullSeparation(axis, separation, block->hull, hullTransform, a, b, c);
}

void TriangleHullCopyEntry(Vector4& axis, Vector4& separation, const HullGeometryBlock* block,
                           const Matrix44Affine& hullTransform, const Vector4& a, const Vector4& b,
                           const Vector4& c)
{
    TriangleHullSeparationCopy(axis, separation, block->hull, hullTransform, a, b, c);
}

void TriangleBatchHullEntry(Vector4* axes, Vector4* separations, const HullGeometryBlock* block,
                            const Matrix44Affine& hullTransform, const Vector4* triangles, uint32_t count)
{
    TriangleBatchHullSeparation(axes, separations, block->hull, hullTransform, triangles, count);
}

void HullHullEntry(Vector4& axis, Vector4& separation, const HullGeometryBlock* blockA,
                   const Matrix44Affine& transformA, const HullGeometryBlock* blockB,
                   const Matrix44Affine& transformB)
{
    HullHullSeparation(axis, separation, blockA->hull, transformA, blockB->hull, transformB);
}
} // namespace ko::collision
