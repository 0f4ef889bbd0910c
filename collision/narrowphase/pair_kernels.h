#pragma once
// The shared steps of the narrow-phase pair kernels: turning two supporting features into point
// pairs, and writing the one manifold a kernel finds. Scalars travel as splats and are read from
// lane x. The normal points from shape B toward shape A; points are handed in on the core shapes
// and written on the surfaces, A's moved by −rA·n and B's by +rB·n. Nothing here keeps state or
// allocates, so the kernels may run on any job thread.
#include <cstdint>

#include "collision/hulls/convex_hull.h"
#include "collision/narrowphase/contact_writer.h"

namespace ko::collision
{
struct PairKernels
{
    // Writes the manifold of `count` pairs found for the query normal and separation. One or two
    // pairs with a positive gap (the nearer of two along the query normal) turn the normal toward
    // pA − pB and take its length as the separation when that is longer than √epsilon and than the
    // gap; otherwise the query values stand. Nothing is written when the separation exceeds bound,
    // when the writer refuses the manifold, or when there is no pair.
    static void EmitManifold(ContactWriter& writer, const Vector4& queryNormal,
                             const Vector4& querySeparation, const Vector4& epsilon, const Vector4& bound,
                             const Vector4& radiusA, const Vector4& radiusB, const Vector4* pointsA,
                             const Vector4* pointsB, int32_t count);
    // As EmitManifold, with the points appended past the writer's one-sided filter.
    static void EmitManifoldUnchecked(ContactWriter& writer, const Vector4& queryNormal,
                                      const Vector4& querySeparation, const Vector4& epsilon,
                                      const Vector4& bound, const Vector4& radiusA, const Vector4& radiusB,
                                      const Vector4* pointsA, const Vector4* pointsB, int32_t count);

    // Runs the manifold builder over A's feature (facing −normal) and B's (facing +normal) into
    // two arrays of `capacity` entries, starting empty; returns how many pairs it wrote. Pair i is
    // (pointsA[i], pointsB[i]). `parallel` is the squared cosine above which directions are parallel.
    static uint32_t FeatureContacts(Vector4* pointsA, Vector4* pointsB, int32_t capacity,
                                    const Vector4& normal, const Vector4* featureA, uint32_t countA,
                                    const Vector4* featureB, uint32_t countB, const Vector4& parallel);

    // Two oriented boxes: the fifteen separating axes (A's faces, B's faces, then the nine edge
    // products when no axis of A nearly coincides with one of B), ties keeping the earlier axis; the
    // facing face, edge or corner of each box; at most eight pairs, appended unchecked. Nothing is
    // written beyond margin + radiusA + radiusB. Returns 1.
    static int32_t BoxBox(ContactWriter& writer, const Vector4& centreA, const Vector4& axisA0,
                          const Vector4& axisA1, const Vector4& axisA2, const Vector4& extentA0,
                          const Vector4& extentA1, const Vector4& extentA2, const Vector4& radiusA,
                          const Vector4& centreB, const Vector4& axisB0, const Vector4& axisB1,
                          const Vector4& axisB2, const Vector4& extentB0, const Vector4& extentB1,
                          const Vector4& extentB2, const Vector4& radiusB, const Vector4& margin,
                          const Vector4& parallel, const Vector4& epsilon);

    // A box (A) against a capsule (B, centre, unit axis, half-length of its inner segment): the box's
    // three face axes, then the three axes across the box axes and the segment unless the segment
    // is parallel to a box axis; the facing face, edge or corner of the box against the capsule's
    // segment or end; at most two pairs. Nothing is written beyond margin + radiusA + radiusB.
    // Returns 1.
    static int32_t BoxCapsule(ContactWriter& writer, const Vector4& centreA, const Vector4& axisA0,
                              const Vector4& axisA1, const Vector4& axisA2, const Vector4& extentA0,
                              const Vector4& extentA1, const Vector4& extentA2, const Vector4& radiusA,
                              const Vector4& centreB, const Vector4& axisB, const Vector4& halfLengthB,
                              const Vector4& radiusB, const Vector4& margin, const Vector4& parallel,
                              const Vector4& epsilon);

    // A cylinder (A: centre, unit axis, half-height, radius, rounding radius) against a sphere (B):
    // the axial distance beyond the caps against the radial distance beyond the side, the radial
    // one only when strictly larger; one pair. Uses its own parallel tolerance 0.998. Returns 1.
    static int32_t CylinderSphere(ContactWriter& writer, const Vector4& centreA, const Vector4& axisA,
                                  const Vector4& halfHeightA, const Vector4& radiusOfA,
                                  const Vector4& radiusA, const Vector4& centreB, const Vector4& radiusB,
                                  const Vector4& margin, const Vector4& epsilon);
    // A cylinder (A) against a capsule (B): the cylinder's axis, the axis across it toward the
    // segment and the facing cap's rim against the segment, scored by their projection intervals;
    // at most two pairs. Returns 1.
    static int32_t CylinderCapsule(ContactWriter& writer, const Vector4& centreA, const Vector4& axisA,
                                   const Vector4& halfHeightA, const Vector4& radiusOfA,
                                   const Vector4& radiusA, const Vector4& centreB, const Vector4& axisB,
                                   const Vector4& halfLengthB, const Vector4& radiusB, const Vector4& margin,
                                   const Vector4& parallel, const Vector4& epsilon);
    // Two cylinders (A: centre, unit axis, half-height, radius, rounding radius; B alike): both
    // axes, the direction across them, then (unless parallel) each facing cap's rim against the
    // other's axis and the rims of four cap pairings; each cylinder's facing disc, side or rim
    // point; at most four pairs. Returns 1.
    static int32_t CylinderCylinder(ContactWriter& writer, const Vector4& centreA, const Vector4& axisA,
                                    const Vector4& halfHeightA, const Vector4& radiusOfA,
                                    const Vector4& radiusA, const Vector4& centreB, const Vector4& axisB,
                                    const Vector4& halfHeightB, const Vector4& radiusOfB,
                                    const Vector4& radiusB, const Vector4& margin, const Vector4& parallel,
                                    const Vector4& epsilon);
    // A cylinder (A) against one triangle (B, three vertices): eleven candidate axes (the axis, the
    // face normal of a triangle with area, each edge across the axis, each edge against each cap's
    // rim); the cylinder's feature against the triangle's face, edge or vertex; at most ten pairs.
    // Returns 1.
    static int32_t CylinderTriangle(ContactWriter& writer, const Vector4& centreA, const Vector4& axisA,
                                    const Vector4& halfHeightA, const Vector4& radiusOfA,
                                    const Vector4& radiusA, const Vector4& p0, const Vector4& p1,
                                    const Vector4& p2, const Vector4& radiusB, const Vector4& margin,
                                    const Vector4& parallel, const Vector4& epsilon);
    // A cylinder (A) against an oriented box (B): twenty-five candidate axes (the axis, the box's
    // faces, three box edges across the axis, nine box edges against each cap's rim); the
    // cylinder's feature against the box's face, edge or corner; at most twelve pairs. Returns 1.
    static int32_t CylinderBox(ContactWriter& writer, const Vector4& centreA, const Vector4& axisA,
                               const Vector4& halfHeightA, const Vector4& radiusOfA, const Vector4& radiusA,
                               const Vector4& centreB, const Vector4& axisB0, const Vector4& axisB1,
                               const Vector4& axisB2, const Vector4& extentB0, const Vector4& extentB1,
                               const Vector4& extentB2, const Vector4& radiusB, const Vector4& margin,
                               const Vector4& parallel, const Vector4& epsilon);
    // ---- a convex hull (A) against a sphere, capsule, cylinder, box, triangle or second hull ----
    // The hull query gives the normal n (from B into the hull) and the core distance d. Beyond
    // margin + radiusA + radiusB they return 1 and write nothing. Otherwise the hull's feature
    // toward B goes at the start of the scratch (a second hull's next), the rest is split into two
    // equal arrays of pairs, and the manifold is written; they return −1. hullParallel is t, the
    // squared sine below which directions count as parallel (1 − t as a squared cosine).
    static int32_t SphereHull(ContactWriter& writer, const ConvexHullShape* hull,
                              const Matrix44Affine& transform, const Vector4& radiusA, const Vector4& centreB,
                              const Vector4& radiusB, Vector4* scratch, uint32_t capacity,
                              const Vector4& hullParallel, const Vector4& margin, const Vector4& epsilon);
    static int32_t CapsuleHull(ContactWriter& writer, const ConvexHullShape* hull,
                               const Matrix44Affine& transform, const Vector4& radiusA,
                               const Vector4& centreB, const Vector4& axisB, const Vector4& halfLengthB,
                               const Vector4& radiusB, Vector4* scratch, uint32_t capacity,
                               const Vector4& hullParallel, const Vector4& margin, const Vector4& epsilon);
    static int32_t CylinderHull(ContactWriter& writer, const ConvexHullShape* hull,
                                const Matrix44Affine& transform, const Vector4& radiusA,
                                const Vector4& centreB, const Vector4& axisB, const Vector4& halfHeightB,
                                const Vector4& radiusOfB, const Vector4& radiusB, Vector4* scratch,
                                uint32_t capacity, const Vector4& hullParallel, const Vector4& margin,
                                const Vector4& epsilon);
    static int32_t BoxHull(ContactWriter& writer, const ConvexHullShape* hull,
                           const Matrix44Affine& transform, const Vector4& radiusA, const Vector4& centreB,
                           const Vector4& axisB0, const Vector4& axisB1, const Vector4& axisB2,
                           const Vector4& extentB0, const Vector4& extentB1, const Vector4& extentB2,
                           const Vector4& radiusB, Vector4* scratch, uint32_t capacity,
                           const Vector4& hullParallel, const Vector4& margin, const Vector4& epsilon);
    // The cached forms start the search from `normal` and write the normal found back into it.
    // Without a caller's cache they use a 24-entry one of their own, empty on every call.
    static int32_t BoxHullCached(Vector4& normal, ContactWriter& writer, const ConvexHullShape* hull,
                                 const Matrix44Affine& transform, const Vector4& radiusA,
                                 const Vector4& centreB, const Vector4& axisB0, const Vector4& axisB1,
                                 const Vector4& axisB2, const Vector4& extentB0, const Vector4& extentB1,
                                 const Vector4& extentB2, const Vector4& radiusB, Vector4* scratch,
                                 uint32_t capacity, Vector4* cache, uint32_t cacheEntries,
                                 const Vector4& hullParallel, const Vector4& margin, const Vector4& epsilon);
    static int32_t BoxHullCached(Vector4& normal, ContactWriter& writer, const ConvexHullShape* hull,
                                 const Matrix44Affine& transform, const Vector4& radiusA,
                                 const Vector4& centreB, const Vector4& axisB0, const Vector4& axisB1,
                                 const Vector4& axisB2, const Vector4& extentB0, const Vector4& extentB1,
                                 const Vector4& extentB2, const Vector4& radiusB, Vector4* scratch,
                                 uint32_t capacity, const Vector4& hullParallel, const Vector4& margin,
                                 const Vector4& epsilon);
    static int32_t TriangleHull(ContactWriter& writer, const ConvexHullShape* hull,
                                const Matrix44Affine& transform, const Vector4& radiusA, const Vector4& p0,
                                const Vector4& p1, const Vector4& p2, const Vector4& radiusB,
                                Vector4* scratch, uint32_t capacity, const Vector4& hullParallel,
                                const Vector4& margin, const Vector4& epsilon);
    static int32_t HullHull(ContactWriter& writer, const ConvexHullShape* hullA,
                            const Matrix44Affine& transformA, const Vector4& radiusA,
                            const ConvexHullShape* hullB, const Matrix44Affine& transformB,
                            const Vector4& radiusB, Vector4* scratch, uint32_t capacity,
                            const Vector4& hullParallel, const Vector4& margin, const Vector4& epsilon);
    static int32_t HullHullCached(Vector4& normal, ContactWriter& writer, const ConvexHullShape* hullA,
                                  const Matrix44Affine& transformA, const Vector4& radiusA,
                                  const ConvexHullShape* hullB, const Matrix44Affine& transformB,
                                  const Vector4& radiusB, Vector4* scratch, uint32_t capacity,
                                  Vector4* cacheA, Vector4* cacheB, uint32_t cacheEntries,
                                  const Vector4& hullParallel, const Vector4& margin, const Vector4& epsilon);
    static int32_t HullHullCached(Vector4& normal, ContactWriter& writer, const ConvexHullShape* hullA,
                                  const Matrix44Affine& transformA, const Vector4& radiusA,
                                  const ConvexHullShape* hullB, const Matrix44Affine& transformB,
                                  const Vector4& radiusB, Vector4* scratch, uint32_t capacity,
                                  const Vector4& hullParallel, const Vector4& margin, const Vector4& epsilon);
};
} // namespace ko::collision
