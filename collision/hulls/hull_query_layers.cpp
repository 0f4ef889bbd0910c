// The query layers over the hull separation searches, and their entry points.
#include "collision/hulls/hull_query_layers.h"

#include "collision/hulls/hull_frames.h"
#include "collision/hulls/hull_separation.h"

namespace ko::collision
{
namespace
{
using namespace HullFrames;

// Sets up the search's view of one hull with an empty fan. The work array is borrowed from the
// caller, so it must outlive the search, and the capacity counts Vector4 entries, not bytes.
ConvexHullRef QueryReference(const ConvexHull* hull, Vector4* workArray, uint32_t capacity)
{
    // Value-initialised, so a field not assigned below does not hold an indeterminate value.
    ConvexHullRef ref{};
    ref.hull = hull;
    ref.directions = workArray;
    ref.capacity = capacity;
    ref.count = 0;
    // With the count at 0 and no key, the reference claims nothing in the work array, so entries
    // left there by an earlier call are not taken for a current fan.
    ref.key = kNoIndex;
    return ref;
}

// The layers' shared steps around one single-hull search.
template <typename Search>
void QueryInHullFrame(Vector4& axis, const ConvexHull* hull, const Matrix44Affine& hullTransform,
                      Vector4* workArray, uint32_t capacity, Search search)
{
    ConvexHullRef ref = QueryReference(hull, workArray, capacity);
    // The caller has already moved the other shape into the hull's frame, so no rotation is left
    // between the two. That is why the searches can take this one frame for both of their frame
    // arguments.
    const HullRotationFrame identity = MakeIdentityFrame();
    // This must come before the search. The lambdas hold the same axis by reference, so they start
    // from the rotated value written here.
    axis = DirectionIntoHullFrame(axis, hullTransform);
    search(ref, identity);
    // The search leaves its result in the hull's frame, so only the axis is turned back. The
    // separation is a length, which a rigid transform does not change.
    axis = OutOfHullFrame(axis, hullTransform);
}
} // namespace

// The sphere enters as its centre alone. No radius is passed, so the separation is measured to the
// centre: 2 for a centre 3 above the middle of a cube of half size 1.
void SphereHullQuery(Vector4& axis, Vector4& separation, const ConvexHull* hull,
                     const Matrix44Affine& hullTransform, const Vector4& centre, Vector4* workArray,
                     uint32_t capacity, const Vector4& limit)
{
    // A position needs the hull's translation removed as well as its rotation, unlike the axis,
    // which is only rotated.
    const Vector4 p = IntoHullFrame(centre, hullTransform);
    // Capturing by reference is enough, because the lambda runs before this call returns and the
    // locals are still alive.
    QueryInHullFrame(axis, hull, hullTransform, workArray, capacity,
                     [&](ConvexHullRef& ref, const HullRotationFrame&)
                     { FindHullPointSeparation(ref, p, axis, separation, limit); });
}

// Reduces the capsule to its core segment. As with the sphere, no radius is passed, so the
// separation is measured to the core.
void CapsuleHullQuery(Vector4& axis, Vector4& separation, const ConvexHull* hull,
                      const Matrix44Affine& hullTransform, const Vector4& centre, const Vector4& halfLength,
                      const Vector4& direction, Vector4* workArray, uint32_t capacity, const Vector4& limit)
{
    // The product is taken lane by lane, so the half length must be repeated in the x, y and z
    // lanes. A half length of 0.75 along (0.6, 0, 0.8) gives the offset (0.45, 0, 0.6).
    const __m128 h = _mm_mul_ps(Lane::Load(halfLength), Lane::Load(direction));
    const Vector4 first = Lane::ToVector4(_mm_add_ps(Lane::Load(centre), h));
    const Vector4 second = Lane::ToVector4(_mm_sub_ps(Lane::Load(centre), h));
    SegmentRecord segment;
    // Both ends are built in world space first and then converted as points. A half length of 0
    // makes them coincide and takes the same path.
    segment.SetFromEndPoints(IntoHullFrame(first, hullTransform), IntoHullFrame(second, hullTransform));
    QueryInHullFrame(axis, hull, hullTransform, workArray, capacity,
                     [&](ConvexHullRef& ref, const HullRotationFrame& identity) {
                         FindHullSegmentSeparation(ref, segment, identity, identity, axis, separation, limit);
                     });
}

void BoxHullQuery(Vector4& axis, Vector4& separation, const ConvexHull* hull,
                  const Matrix44Affine& hullTransform, const Vector4& centre, const Vector4& axisX,
                  const Vector4& axisY, const Vector4& axisZ, const Vector4& halfX, const Vector4& halfY,
                  const Vector4& halfZ, Vector4* workArray, uint32_t capacity, const Vector4& limit)
{
    BoxRecord box;
    // The centre is converted as a point and the axes as directions, since a translation added to
    // an axis would bend it. The half extents go in as given because they are factors along the
    // axes and do not depend on the frame.
    box.Build(IntoHullFrame(centre, hullTransform), DirectionIntoHullFrame(axisX, hullTransform),
              DirectionIntoHullFrame(axisY, hullTransform), DirectionIntoHullFrame(axisZ, hullTransform),
              halfX, halfY, halfZ);
    QueryInHullFrame(axis, hull, hullTransform, workArray, capacity,
                     [&](ConvexHullRef& ref, const HullRotationFrame& identity)
                     { FindHullBoxSeparation(ref, box, identity, identity, axis, separation, limit); });
}

void TriangleHullQuery(Vector4& axis, Vector4& separation, const ConvexHull* hull,
                       const Matrix44Affine& hullTransform, const Vector4& a, const Vector4& b,
                       const Vector4& c, Vector4* workArray, uint32_t capacity, const Vector4& limit)
{
    TriangleRecord triangle;
    // The corners are positions, so each gets the full point conversion, and they are handed on in
    // the caller's order.
    triangle.Build(IntoHullFrame(a, hullTransform), IntoHullFrame(b, hullTransform),
                   IntoHullFrame(c, hullTransform));
    QueryInHullFrame(
        axis, hull, hullTransform, workArray, capacity,
        [&](ConvexHullRef& ref, const HullRotationFrame& identity)
        { FindHullTriangleSeparation(ref, triangle, identity, identity, axis, separation, limit); });
}

// Does its own framing instead of using the single-hull helper, because it needs two references
// and the transforms between the hulls in both directions.
void HullHullQuery(Vector4& axis, Vector4& separation, const ConvexHull* hullA,
                   const Matrix44Affine& transformA, const ConvexHull* hullB,
                   const Matrix44Affine& transformB, Vector4* workArrayA, Vector4* workArrayB,
                   uint32_t capacity, const Vector4& limit)
{
    // The source transform comes first and the target second. Both results have the same type, so
    // swapping them in the search call below would still compile.
    const Matrix44Affine bToA = RelativeFrame(transformB, transformA);
    const Matrix44Affine aToB = RelativeFrame(transformA, transformB);
    // Each reference fills its own array from an empty fan, so the two arrays must not overlap.
    // The single capacity applies to both and must hold for the smaller one.
    ConvexHullRef refA = QueryReference(hullA, workArrayA, capacity);
    ConvexHullRef refB = QueryReference(hullB, workArrayB, capacity);
    axis = DirectionIntoHullFrame(axis, transformA);
    FindHullHullSeparation(refA, refB, aToB, bToA, axis, separation, limit);
    // Uses A's transform again, matching the conversion before the search. Using B's would give a
    // wrong world axis whenever the two rotations differ.
    axis = OutOfHullFrame(axis, transformA);
}

void SphereHullQueryEntry(Vector4& axis, Vector4& separation, const HullGeometryBlock* block,
                          const Matrix44Affine& hullTransform, const Vector4& centre, Vector4* workArray,
                          uint32_t capacity, const Vector4& limit)
{
    // The block is dereferenced without a check, here and in the other entry points, so it must
    // not be null.
    SphereHullQuery(axis, separation, block->hull, hullTransform, centre, workArray, capacity, limit);
}

void CapsuleHullQueryEntry(Vector4& axis, Vector4& separation, const HullGeometryBlock* block,
                           const Matrix44Affine& hullTransform, const Vector4& centre,
                           const Vector4& halfLength, const Vector4& direction, Vector4* workArray,
                           uint32_t capacity, const Vector4& limit)
{
    CapsuleHullQuery(axis, separation, block->hull, hullTransform, centre, halfLength, direction, workArray,
                     capacity, limit);
}

void BoxHullQueryEntry(Vector4& axis, Vector4& separation, const HullGeometryBlock* block,
                       const Matrix44Affine& hullTransform, const Vector4& centre, const Vector4& axisX,
                       const Vector4& axisY, const Vector4& axisZ, const Vector4& halfX, const Vector4& halfY,
                       const Vector4& halfZ, Vector4* workArray, uint32_t capacity, const Vector4& limit)
{
    BoxHullQuery(axis, separation, block->hull, hullTransform, centre, axisX, axisY, axisZ, halfX, halfY,
                 halfZ, workArray, capacity, limit);
}

void TriangleHullQueryEntry(Vector4& axis, Vector4& separation, const HullGeometryBlock* block,
                            const Matrix44Affine& hullTransform, const Vector4& a, const Vector4& b,
                            const Vector4& c, Vector4* workArray, uint32_t capacity, const Vector4& limit)
{
    TriangleHullQuery(axis, separation, block->hull, hullTransform, a, b, c, workArray, capacity, limit);
}

void HullHullQueryEntry(Vector4& axis, Vector4& separation, const HullGeometryBlock* blockA,
                        const Matrix44Affine& transformA, const HullGeometryBlock* blockB,
                        const Matrix44Affine& transformB, Vector4* workArrayA, Vector4* workArrayB,
                        uint32_t capacity, const Vector4& limit)
{
    HullHullQuery(axis, separation, blockA->hull, transformA, blockB->hull, transformB, workArrayA,
                  workArrayB, capacity, limit);
}

uint32_t HullSegmentQueryEntry(Vector4& outPoint, Vector4& outNormal, Vector4& outT,
                               const HullGeometryBlock* block, const Matrix44Affine& hullTransform,
                               const Vector4& r, const Vector4& a, const Vector4& b, const Vector4& tolerance)
{
    // The sweep needs somewhere to write its start-contact flag. This local takes it and is
    // dropped on return.
    uint8_t touched = 0;
    return ConvexHull::SweepSphere(outPoint, outNormal, outT, touched, block->hull, hullTransform, r, a, b,
                                   tolerance)
               ? 1u
               : 0u;
}

uint8_t HullSegmentTestEntry(Vector4& outPoint, Vector4& outNormal, Vector4& outT,
                             const HullGeometryBlock* block, const Matrix44Affine& hullTransform,
                             const Vector4& r, const Vector4& a, const Vector4& b, const Vector4& tolerance)
{
    // The walk's result is returned directly, without the mapping to 1 or 0 used above, and this
    // sweep takes no start-contact argument.
    return ConvexHull::SweepSphereByFaceWalk(outPoint, outNormal, outT, block->hull, hullTransform, r, a, b,
                                             tolerance);
}
} // namespace ko::collision
