#pragma once
// Where a sphere moving along a straight sweep first touches each of the four triangles of a
// batch: the face, the three vertices and the three edges are all evaluated and the earliest
// touch within the sweep is chosen by lane masks.
#include "collision/queries/triangle_batch4.h"

using ko::collision::TriangleBatch4;
using KoMathVPU::Vector4;

// Start centre (x, y, z) and radius (w); unit direction (x, y, z) and length (w). The centre at
// time t is start + direction * length * t, t from 0 to 1.
struct alignas(16) SweptSphere
{
    Vector4 start;
    Vector4 direction;
};
static_assert(sizeof(SweptSphere) == 32);

struct Triangle2D4
{
    // The closest point of each lane's triangle (A2, B2, C2 with unit edge directions E0-E2 and
    // lengths L0-L2, in the triangle's plane) to the point (pu, pm): the point itself when it
    // lies inside; else the nearest vertex or edge point whose squared distance is within the
    // bound (ties go to the later candidate); else the point. Returns the found mask.
    static __m128 ClosestPoint(const Vector4& pu, const Vector4& pm, const Vector4& bound, const Vector4& au,
                               const Vector4& am, const Vector4& bu, const Vector4& bm, const Vector4& cu,
                               const Vector4& cm, const Vector4& e0u, const Vector4& e0m, const Vector4& e1u,
                               const Vector4& e1m, const Vector4& e2u, const Vector4& e2m, const Vector4& l0,
                               const Vector4& l1, const Vector4& l2, Vector4& outU, Vector4& outM);
    // Per lane, whether p lies inside the triangle: E_k.u·(V_k - p).m - E_k.m·(V_k - p).u >= 0 for
    // the three edges (V_0..2 = A2, B2, C2).
    static __m128 Contains(__m128 pu, __m128 pm, __m128 au, __m128 am, __m128 bu, __m128 bm, __m128 cu,
                           __m128 cm, __m128 e0u, __m128 e0m, __m128 e1u, __m128 e1m, __m128 e2u, __m128 e2m);
};

// The one-point forms: a 2D point is one vector with u in lane 0 and m in lane 1 (written back
// as (u, m, u, m)); masks have all four lanes equal.
struct Triangle2D
{
    static Vector4& Contains(Vector4& outMask, const Vector4& p, const Vector4& a, const Vector4& b,
                             const Vector4& c, const Vector4& e0, const Vector4& e1, const Vector4& e2);
    // Triangle2D4::ClosestPoint for one point; l0-l2 are splats of the edge lengths.
    static Vector4& ClosestPoint(Vector4& outFound, const Vector4& p, const Vector4& bound, const Vector4& a,
                                 const Vector4& b, const Vector4& c, const Vector4& e0, const Vector4& e1,
                                 const Vector4& e2, const Vector4& l0, const Vector4& l1, const Vector4& l2,
                                 Vector4& outPoint);
};

struct SweptSphereTriangle4
{
    // outputs[4k .. 4k + 3] receive lane k's contact normal, face normal, sphere point and
    // triangle point (w of the two points the contact time), on every call. Lane k of the mask
    // is set when the sweep touches triangle k from its front within the sweep. One Newton step
    // per reciprocal square root, two per reciprocal.
    static Vector4& Collide(Vector4& outMask, const SweptSphere& sweep, const TriangleBatch4& batch,
                            Vector4* const (&outputs)[16]);
    // One vertex and the edge leaving it (unit direction E, length L) against the sweep from P2
    // along S2, in plane coordinates, with the quadratic's height terms aAdd, bAdd, cAdd. The
    // earlier touch within the sweep and its point (the vertex on a tie); time 2.0 and the vertex
    // when neither counts.
    static __m128 VertexEdgePair(__m128 pu, __m128 pm, __m128 su, __m128 sm, __m128 aAdd, __m128 bAdd,
                                 __m128 cAdd, __m128 vu, __m128 vm, __m128 eu, __m128 em, __m128 length,
                                 __m128& outU, __m128& outM);
};

struct SweptSphereTriangle
{
    // The sweep against one triangle (A, B, C consecutive), two Newton steps per 1/sqrt(x) and
    // the plane interval by exact division. Touches from behind the face count too, N then
    // pointing along n. The two points carry the time in w; everything is written on every call.
    static Vector4& Collide(Vector4& outMask, const SweptSphere& sweep, const Vector4* triangle,
                            Vector4& outNormal, Vector4& outFaceNormal, Vector4& outSpherePoint,
                            Vector4& outTrianglePoint);
    // The pair step for one point; the mask is set when the vertex or the edge counts.
    static Vector4& VertexEdgePair(Vector4& outMask, const Vector4& p, const Vector4& s, const Vector4& aAdd,
                                   const Vector4& bAdd, const Vector4& cAdd, const Vector4& v,
                                   const Vector4& e, const Vector4& length, Vector4& outTime,
                                   Vector4& outPoint);
};
