#pragma once
// Turns the two supporting features of a contact into pairs of matching points, one on each
// feature, appended to a ManifoldPoints context. N points from the second feature toward the
// first. Faces are wound counter-clockwise about their outward normal: −N for a first feature,
// +N for a second; the disc kernels orient their polygon by the disc's axis instead. `parallel`
// is the squared cosine above which two directions count as parallel. Every append stops at the
// context's capacity.
#include <cstdint>

#include "collision/narrowphase/manifold_points.h"

namespace ko::collision
{
// The feature kind passed beside each feature; any value above 4 (compared unsigned) is a convex
// polygon of that many vertices.
enum FeatureKind : uint32_t
{
    kFeatureDisc = 0,    // centre, unit axis, radius in the first lane of the third vector
    kFeaturePoint = 1,   // the point
    kFeatureSegment = 2, // start, end
    kFeatureTriangle = 3,
    kFeatureQuad = 4,
};

// Picks the kernel for the two kinds. A swapped cell exchanges the context's array addresses and
// runs the kernel with −N and the features in the order (2, 1); the addresses stay exchanged, so
// callers read the pairs through the arrays they put in: pair i is (point on feature 1, point on
// feature 2) either way.
void ContactManifoldBuilder(ManifoldPoints& context, const Vector4& N, const Vector4* feature1,
                            uint32_t kind1, const Vector4* feature2, uint32_t kind2, const Vector4& parallel);

void PointPointKernel(ManifoldPoints& context, const Vector4& N, const Vector4& x1, const Vector4& x2);
// r is a splat of the disc's radius.
void DiscPointKernel(ManifoldPoints& context, const Vector4& N, const Vector4& C, const Vector4& A,
                     const Vector4& r, const Vector4& x);
void SegmentPointKernel(ManifoldPoints& context, const Vector4& N, const Vector4& P, const Vector4& Q,
                        const Vector4& x);

// A face of the first shape against a point: one pair (face point, x).
void TrianglePointKernel(ManifoldPoints& context, const Vector4& N, const Vector4& v0, const Vector4& v1,
                         const Vector4& v2, const Vector4& x);
void QuadPointKernel(ManifoldPoints& context, const Vector4& N, const Vector4& v0, const Vector4& v1,
                     const Vector4& v2, const Vector4& v3, const Vector4& x);
void PolygonPointKernel(ManifoldPoints& context, const Vector4& N, const Vector4* v, int32_t n,
                        const Vector4& x);

// One or two pairs: nearest points of skew segments, or the overlap of nearly parallel ones.
void SegmentSegmentKernel(ManifoldPoints& context, const Vector4& N, const Vector4& a0, const Vector4& a1,
                          const Vector4& b0, const Vector4& b1, const Vector4& parallel);
// One or two pairs (point on the face, point on the segment P–Q).
void PolygonSegmentKernel(ManifoldPoints& context, const Vector4& N, const Vector4* v, int32_t n,
                          const Vector4& P, const Vector4& Q, const Vector4& parallel);
void TriangleSegmentKernel(ManifoldPoints& context, const Vector4& N, const Vector4& v0, const Vector4& v1,
                           const Vector4& v2, const Vector4& P, const Vector4& Q, const Vector4& parallel);
void QuadSegmentKernel(ManifoldPoints& context, const Vector4& N, const Vector4& v0, const Vector4& v1,
                       const Vector4& v2, const Vector4& v3, const Vector4& P, const Vector4& Q,
                       const Vector4& parallel);

// Two faces: clipped against each other, or their nearest outline points when they do not overlap.
void PolygonPolygonKernel(ManifoldPoints& context, const Vector4& N, const Vector4* a, int32_t nA,
                          const Vector4* b, int32_t nB, const Vector4& parallel);
// The pairs of the overlap seen along N; returns how many it appended.
int32_t ClipPolygonPair(ManifoldPoints& context, const Vector4& N, const Vector4* a, int32_t nA,
                        const Vector4* b, int32_t nB);
void NearestPolygonEdges(ManifoldPoints& context, const Vector4& N, const Vector4* a, int32_t nA,
                         const Vector4* b, int32_t nB, const Vector4& parallel);

// A disc (always the first feature) against a segment, a disc, a triangle or a polygon, worked in
// the disc's plane. The polygons run counter-clockwise about −A.
void DiscSegmentKernel(ManifoldPoints& context, const Vector4& N, const Vector4& C, const Vector4& A,
                       const Vector4& r, const Vector4& P, const Vector4& Q);
void DiscDiscKernel(ManifoldPoints& context, const Vector4& N, const Vector4& C1, const Vector4& A1,
                    const Vector4& r1, const Vector4& C2, const Vector4& A2, const Vector4& r2);
void DiscTriangleKernel(ManifoldPoints& context, const Vector4& N, const Vector4& C, const Vector4& A,
                        const Vector4& r, const Vector4& t0, const Vector4& t1, const Vector4& t2);
void DiscPolygonKernel(ManifoldPoints& context, const Vector4& N, const Vector4& C, const Vector4& A,
                       const Vector4& r, const Vector4* v, int32_t n);
} // namespace ko::collision
