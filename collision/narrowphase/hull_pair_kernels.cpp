// The convex-hull pair kernels: the hull is always shape A. One hull query gives the normal and
// distance; the rest is the same for every partner, save how its feature is formed.
#include <cfloat>

#include "collision/hulls/hull_query_layers.h"
#include "collision/hulls/hull_separation_kernels.h"
#include "collision/hulls/lane_operations.h"
#include "collision/narrowphase/box_box.h"
#include "collision/narrowphase/cylinder_frame.h"
#include "collision/narrowphase/feature_axis_kernels.h"
#include "collision/narrowphase/geometry_queries.h"
#include "collision/narrowphase/hull_pair_tests.h"
#include "collision/narrowphase/pair_kernels.h"

namespace ko::collision
{
namespace
{
// The kernels' own cache when the caller brings none: the widest vertex fan a valid hull has.
constexpr uint32_t kHkOwnCacheEntries = 24;

// Sum of the margin and both rounding radii, copied to all four lanes. Only x of each input is
// read, so the callers must pass splats. A margin of 0.5 with radii 0 and 0.5 gives 1.0.
Vector4 HkBound(const Vector4& margin, const Vector4& radiusA, const Vector4& radiusB)
{
    // The queries are given no radii and measure between the unrounded shapes, so the radii belong
    // on this side of the comparison.
    return KoMathVPU::Vector4Splat<float>(margin.x + radiusA.x + radiusB.x);
}

// A query that accepted no candidate leaves a zero axis and the most negative distance: there is
// no direction to build features along, so it counts as no contact.
bool HkSeparated(const Vector4& normal, const Vector4& distance, const Vector4& bound)
{
    // Squared length over x, y and z only; whatever sits in w has no say.
    const float nn = _mm_cvtss_f32(Lane::Dot3(Lane::Load(normal), Lane::Load(normal)));
    // The first test is strict, so a distance equal to the bound still makes contact. The most
    // negative distance is below any ordinary bound and would pass as very deep, hence its own
    // test. Writing !(nn > 0) instead of nn <= 0 also turns away a NaN length.
    return distance.x > bound.x || distance.x == -FLT_MAX || !(nn > 0.0f);
}

// Turns the caller's squared-sine tolerance into the squared-cosine threshold the feature
// selectors take, since cos² = 1 − sin². A tolerance of 0.001999 gives about 0.998001. A larger
// tolerance lowers the threshold, so features leaning further from the normal still count as
// facing it.
Vector4 HkParallel(const Vector4& hullParallel)
{
    return KoMathVPU::Vector4Splat<float>(1.0f - hullParallel.x);
}
} // namespace

// Shared last stage of the kernels here: picks the hull's feature, pairs it with the partner's and
// writes the contacts. Scratch is filled from the front: k entries for hull A, k2 for hull B if
// there is one, then two equal arrays of contact points. With capacity 33 and two four-corner
// faces, 25 entries remain, so each side gets 12 and one stays unused. It returns nothing, so a
// kernel answers -1 even when scratch was too small for a single pair.
void HullFeatureManifold(ContactWriter& writer, const ConvexHullShape* hull, const Matrix44Affine& transform,
                         const Vector4& radiusA, const Vector4& normal, const Vector4& distance,
                         const Vector4* featureB, uint32_t countB, const ConvexHullShape* hullB,
                         const Matrix44Affine* transformB, const Vector4& radiusB, Vector4* scratch,
                         uint32_t capacity, const Vector4& hullParallel, const Vector4& bound,
                         const Vector4& epsilon)
{
    const Vector4 parallel = HkParallel(hullParallel);
    // The normal points from B into A, so A's facing feature lies along −normal and B's along
    // +normal. Swapping the two would select the far sides of both shapes.
    const Vector4 towardB = Lane::ToVector4(Lane::Negate(Lane::Load(normal)));
    // The count is checked before use because scratch + k and capacity − k below depend on it:
    // with k above capacity the unsigned subtraction would wrap to a huge room.
    const uint32_t k =
        ConvexHullShape::GetSupportFeature(scratch, capacity, hull, transform, towardB, parallel);
    // An empty feature would read to the builder as a disc.
    if (k == 0 || k > capacity)
        return;
    // Stays 0 for a partner that is not a hull: its feature lives in the caller's own array and
    // takes no scratch.
    uint32_t k2 = 0;
    if (hullB)
    {
        // B's feature goes straight after A's, into the room A left. Same threshold as for A,
        // opposite direction.
        k2 = ConvexHullShape::GetSupportFeature(scratch + k, capacity - k, hullB, *transformB, normal,
                                                parallel);
        // Same two refusals as for A; they also keep the subtraction for the remaining room from
        // wrapping.
        if (k2 == 0 || k2 > capacity - k)
            return;
        // From here a second hull looks like any other partner. Whatever the caller passed as
        // featureB and countB is replaced, which is why the hull-hull kernels can pass null and 0.
        featureB = scratch + k;
        countB = k2;
    }
    // Each contact needs a point on both sides, so the remainder is halved and rounded down.
    // Capacity 6 after a four-corner face leaves one pair; capacity 5 leaves one entry, half is 0
    // and nothing is written.
    const uint32_t half = (capacity - k - k2) / 2;
    if (half == 0)
        return;
    Vector4* pointsA = scratch + k + k2;
    Vector4* pointsB = pointsA + half;
    // Works on the unrounded features; half is the number of pairs that fit in each array. The
    // point arrays start behind both features, so writing them leaves the input intact.
    const uint32_t count = PairKernels::FeatureContacts(pointsA, pointsB, static_cast<int32_t>(half), normal,
                                                        scratch, k, featureB, countB, parallel);
    // The radii enter only here, along with the bound that already contains them. With hull
    // rounding 0.1, a contact on a face at z = 1 under a sphere is written at z = 1.1.
    PairKernels::EmitManifold(writer, normal, distance, epsilon, bound, radiusA, radiusB, pointsA, pointsB,
                              static_cast<int32_t>(count));
}

// Returns 1 when the shapes are further apart than the bound and -1 otherwise, like every kernel
// below. radiusA is the hull's rounding, radiusB the sphere's radius.
int32_t PairKernels::SphereHull(ContactWriter& writer, const ConvexHullShape* hull,
                                const Matrix44Affine& transform, const Vector4& radiusA,
                                const Vector4& centreB, const Vector4& radiusB, Vector4* scratch,
                                uint32_t capacity, const Vector4& hullParallel, const Vector4& margin,
                                const Vector4& epsilon)
{
    Vector4 normal, distance;
    SphereHullEntry(normal, distance, hull, transform, centreB);
    const Vector4 bound = HkBound(margin, radiusA, radiusB);
    if (HkSeparated(normal, distance, bound))
        return 1;
    // The sphere is reduced to its centre, the one feature it has in any direction. kFeaturePoint
    // goes in the count's place, and the radius travels separately.
    const Vector4 centre[1] = {centreB};
    HullFeatureManifold(writer, hull, transform, radiusA, normal, distance, centre, kFeaturePoint, nullptr,
                        nullptr, radiusB, scratch, capacity, hullParallel, bound, epsilon);
    return -1;
}

// The capsule is queried as its inner segment, with radiusB added through the bound. Lying flat at
// z = 1.5 over a face at z = 1, it is 0.5 away; radius 0.25 plus margin 0.25 just reaches that, so
// contact follows.
int32_t PairKernels::CapsuleHull(ContactWriter& writer, const ConvexHullShape* hull,
                                 const Matrix44Affine& transform, const Vector4& radiusA,
                                 const Vector4& centreB, const Vector4& axisB, const Vector4& halfLengthB,
                                 const Vector4& radiusB, Vector4* scratch, uint32_t capacity,
                                 const Vector4& hullParallel, const Vector4& margin, const Vector4& epsilon)
{
    Vector4 normal, distance;
    CapsuleHullEntry(normal, distance, hull, transform, centreB, axisB, halfLengthB);
    const Vector4 bound = HkBound(margin, radiusA, radiusB);
    if (HkSeparated(normal, distance, bound))
        return 1;
    // Room for both ends of the segment, the largest feature a capsule offers.
    Vector4 feature[2];
    const int countB =
        CapsuleSupportFeature(feature, normal, centreB, axisB, halfLengthB, HkParallel(hullParallel));
    HullFeatureManifold(writer, hull, transform, radiusA, normal, distance, feature,
                        static_cast<uint32_t>(countB), nullptr, nullptr, radiusB, scratch, capacity,
                        hullParallel, bound, epsilon);
    return -1;
}

// radiusOfB is the cylinder's own radius and part of the queried shape; radiusB is the rounding
// around it and counts only in the bound and the written points.
int32_t PairKernels::CylinderHull(ContactWriter& writer, const ConvexHullShape* hull,
                                  const Matrix44Affine& transform, const Vector4& radiusA,
                                  const Vector4& centreB, const Vector4& axisB, const Vector4& halfHeightB,
                                  const Vector4& radiusOfB, const Vector4& radiusB, Vector4* scratch,
                                  uint32_t capacity, const Vector4& hullParallel, const Vector4& margin,
                                  const Vector4& epsilon)
{
    Vector4 normal, distance;
    // Takes centre before axis and half height before radius, while CylinderRows below takes both
    // pairs the other way round. All are Vector4, so a mix-up would compile.
    CylinderHullEntry(normal, distance, hull, transform, centreB, axisB, halfHeightB, radiusOfB);
    const Vector4 bound = HkBound(margin, radiusA, radiusB);
    if (HkSeparated(normal, distance, bound))
        return 1;
    const CylinderRows cylinder(axisB, centreB, radiusOfB, halfHeightB);
    Vector4 feature[3];
    // The cylinder faces +normal, which is what its selector reads as −(its argument).
    const uint32_t countB = SelectCylinderFeature(feature, Lane::ToVector4(Lane::Negate(Lane::Load(normal))),
                                                  cylinder, HkParallel(hullParallel), hullParallel);
    // countB is passed on without a zero test, unlike a hull's count, because the builder reads
    // zero as a disc, which a cap can be.
    HullFeatureManifold(writer, hull, transform, radiusA, normal, distance, feature, countB, nullptr, nullptr,
                        radiusB, scratch, capacity, hullParallel, bound, epsilon);
    return -1;
}

namespace
{
// The box's feature facing +normal and the rest of the hull steps. An axis counts as
// perpendicular when c² ≤ 1 − t, with t = 1 − hullParallel the hull feature's threshold, each
// rounded to single precision: 0.0019990206, not hullParallel's own 0.0019990001.
void HkBoxManifold(ContactWriter& writer, const ConvexHullShape* hull, const Matrix44Affine& transform,
                   const Vector4& radiusA, const Vector4& normal, const Vector4& distance,
                   const Vector4& centreB, const Vector4& axisB0, const Vector4& axisB1,
                   const Vector4& axisB2, const Vector4& extentB0, const Vector4& extentB1,
                   const Vector4& extentB2, const Vector4& radiusB, Vector4* scratch, uint32_t capacity,
                   const Vector4& hullParallel, const Vector4& bound, const Vector4& epsilon)
{
    // Four entries, enough for the corners of a whole face.
    Vector4 feature[4];
    const Vector4 perpendicular = KoMathVPU::Vector4Splat<float>(1.0f - HkParallel(hullParallel).x);
    const int32_t countB = BoxFeatureToward(feature, normal, centreB, axisB0, axisB1, axisB2, extentB0,
                                            extentB1, extentB2, perpendicular);
    HullFeatureManifold(writer, hull, transform, radiusA, normal, distance, feature,
                        static_cast<uint32_t>(countB), nullptr, nullptr, radiusB, scratch, capacity,
                        hullParallel, bound, epsilon);
}
} // namespace

// One-shot form: no starting normal goes in and none comes out. A box centred at z = 2.5 with half
// extent 1 ends at 1.5, so over a face at z = 1 the distance is 0.5: contact at margin 0.5,
// separated at 0.49.
int32_t PairKernels::BoxHull(ContactWriter& writer, const ConvexHullShape* hull,
                             const Matrix44Affine& transform, const Vector4& radiusA, const Vector4& centreB,
                             const Vector4& axisB0, const Vector4& axisB1, const Vector4& axisB2,
                             const Vector4& extentB0, const Vector4& extentB1, const Vector4& extentB2,
                             const Vector4& radiusB, Vector4* scratch, uint32_t capacity,
                             const Vector4& hullParallel, const Vector4& margin, const Vector4& epsilon)
{
    Vector4 normal, distance;
    BoxHullEntry(normal, distance, hull, transform, centreB, axisB0, axisB1, axisB2, extentB0, extentB1,
                 extentB2);
    const Vector4 bound = HkBound(margin, radiusA, radiusB);
    if (HkSeparated(normal, distance, bound))
        return 1;
    HkBoxManifold(writer, hull, transform, radiusA, normal, distance, centreB, axisB0, axisB1, axisB2,
                  extentB0, extentB1, extentB2, radiusB, scratch, capacity, hullParallel, bound, epsilon);
    return -1;
}

// normal is both input and output: the search starts from it and leaves its result there, so a
// caller can keep it for the next call. The query writes to it before the separation test, so it
// may change on a return of 1 too. The cache must hold cacheEntries vectors.
int32_t PairKernels::BoxHullCached(Vector4& normal, ContactWriter& writer, const ConvexHullShape* hull,
                                   const Matrix44Affine& transform, const Vector4& radiusA,
                                   const Vector4& centreB, const Vector4& axisB0, const Vector4& axisB1,
                                   const Vector4& axisB2, const Vector4& extentB0, const Vector4& extentB1,
                                   const Vector4& extentB2, const Vector4& radiusB, Vector4* scratch,
                                   uint32_t capacity, Vector4* cache, uint32_t cacheEntries,
                                   const Vector4& hullParallel, const Vector4& margin, const Vector4& epsilon)
{
    // Needed before the query here, unlike in BoxHull, because the query itself takes the bound.
    const Vector4 bound = HkBound(margin, radiusA, radiusB);
    Vector4 distance;
    BoxHullQueryEntry(normal, distance, hull, transform, centreB, axisB0, axisB1, axisB2, extentB0, extentB1,
                      extentB2, cache, cacheEntries, bound);
    if (HkSeparated(normal, distance, bound))
        return 1;
    HkBoxManifold(writer, hull, transform, radiusA, normal, distance, centreB, axisB0, axisB1, axisB2,
                  extentB0, extentB1, extentB2, radiusB, scratch, capacity, hullParallel, bound, epsilon);
    return -1;
}

int32_t PairKernels::BoxHullCached(Vector4& normal, ContactWriter& writer, const ConvexHullShape* hull,
                                   const Matrix44Affine& transform, const Vector4& radiusA,
                                   const Vector4& centreB, const Vector4& axisB0, const Vector4& axisB1,
                                   const Vector4& axisB2, const Vector4& extentB0, const Vector4& extentB1,
                                   const Vector4& extentB2, const Vector4& radiusB, Vector4* scratch,
                                   uint32_t capacity, const Vector4& hullParallel, const Vector4& margin,
                                   const Vector4& epsilon)
{
    // Left uninitialised and gone on return, so between calls only normal carries anything over.
    Vector4 cache[kHkOwnCacheEntries];
    return BoxHullCached(normal, writer, hull, transform, radiusA, centreB, axisB0, axisB1, axisB2, extentB0,
                         extentB1, extentB2, radiusB, scratch, capacity, cache, kHkOwnCacheEntries,
                         hullParallel, margin, epsilon);
}

// The triangle may face either way, as its feature is picked by the normal. Lying 0.25 below the
// hull it gives a normal pointing up into the hull; a bound of 0.25 makes contact, 0.24 returns 1.
int32_t PairKernels::TriangleHull(ContactWriter& writer, const ConvexHullShape* hull,
                                  const Matrix44Affine& transform, const Vector4& radiusA, const Vector4& p0,
                                  const Vector4& p1, const Vector4& p2, const Vector4& radiusB,
                                  Vector4* scratch, uint32_t capacity, const Vector4& hullParallel,
                                  const Vector4& margin, const Vector4& epsilon)
{
    Vector4 normal, distance;
    TriangleHullEntry(normal, distance, hull, transform, p0, p1, p2);
    const Vector4 bound = HkBound(margin, radiusA, radiusB);
    if (HkSeparated(normal, distance, bound))
        return 1;
    // Three entries for the whole triangle; an edge or a single vertex uses fewer.
    Vector4 feature[3];
    const uint32_t countB = TriangleSupportFeature(feature, normal, p0, p1, p2, HkParallel(hullParallel));
    HullFeatureManifold(writer, hull, transform, radiusA, normal, distance, feature, countB, nullptr, nullptr,
                        radiusB, scratch, capacity, hullParallel, bound, epsilon);
    return -1;
}

// Both features share scratch with the contact points, so this pair needs the most room: two
// four-corner faces with capacity 9 leave one entry and no contacts, yet the result is still -1.
int32_t PairKernels::HullHull(ContactWriter& writer, const ConvexHullShape* hullA,
                              const Matrix44Affine& transformA, const Vector4& radiusA,
                              const ConvexHullShape* hullB, const Matrix44Affine& transformB,
                              const Vector4& radiusB, Vector4* scratch, uint32_t capacity,
                              const Vector4& hullParallel, const Vector4& margin, const Vector4& epsilon)
{
    Vector4 normal, distance;
    HullHullEntry(normal, distance, hullA, transformA, hullB, transformB);
    const Vector4 bound = HkBound(margin, radiusA, radiusB);
    if (HkSeparated(normal, distance, bound))
        return 1;
    HullFeatureManifold(writer, hullA, transformA, radiusA, normal, distance, nullptr, 0, hullB, &transformB,
                        radiusB, scratch, capacity, hullParallel, bound, epsilon);
    return -1;
}

// Warm-started form: normal, pointing from B into A, is read as the starting guess and
// overwritten. cacheA and cacheB must be separate arrays, each with room for cacheEntries vectors.
int32_t PairKernels::HullHullCached(Vector4& normal, ContactWriter& writer, const ConvexHullShape* hullA,
                                    const Matrix44Affine& transformA, const Vector4& radiusA,
                                    const ConvexHullShape* hullB, const Matrix44Affine& transformB,
                                    const Vector4& radiusB, Vector4* scratch, uint32_t capacity,
                                    Vector4* cacheA, Vector4* cacheB, uint32_t cacheEntries,
                                    const Vector4& hullParallel, const Vector4& margin,
                                    const Vector4& epsilon)
{
    const Vector4 bound = HkBound(margin, radiusA, radiusB);
    Vector4 distance;
    HullHullQueryEntry(normal, distance, hullA, transformA, hullB, transformB, cacheA, cacheB, cacheEntries,
                       bound);
    if (HkSeparated(normal, distance, bound))
        return 1;
    HullFeatureManifold(writer, hullA, transformA, radiusA, normal, distance, nullptr, 0, hullB, &transformB,
                        radiusB, scratch, capacity, hullParallel, bound, epsilon);
    return -1;
}

int32_t PairKernels::HullHullCached(Vector4& normal, ContactWriter& writer, const ConvexHullShape* hullA,
                                    const Matrix44Affine& transformA, const Vector4& radiusA,
                                    const ConvexHullShape* hullB, const Matrix44Affine& transformB,
                                    const Vector4& radiusB, Vector4* scratch, uint32_t capacity,
                                    const Vector4& hullParallel, const Vector4& margin,
                                    const Vector4& epsilon)
{
    // One array per hull, as each is searched along its own vertices. The call below picks the
    // overload with cache arguments, so it does not recurse.
    Vector4 cacheA[kHkOwnCacheEntries], cacheB[kHkOwnCacheEntries];
    return HullHullCached(normal, writer, hullA, transformA, radiusA, hullB, transformB, radiusB, scratch,
                          capacity, cacheA, cacheB, kHkOwnCacheEntries, hullParallel, margin, epsilon);
}
} // namespace ko::collision
