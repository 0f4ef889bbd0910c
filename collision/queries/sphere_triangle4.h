#pragma once
// Where a sphere (centre x, y, z, radius w) touches a triangle, four triangles of a batch at once
// or one triangle alone, and the exact four-wide overlap test the poly-soup gathers use. Masks
// are four lanes of all bits set (true) or clear (false).
#include "collision/queries/triangle_batch4.h"

using ko::collision::TriangleBatch4;
using KoMathVPU::Vector4;

struct SphereTriangle4
{
    // Lane k of the mask is set when triangle k of the batch is touched: its lane mask (row 9)
    // set, the centre at least 0.001 in front of its plane, the distance within radius + margin,
    // and the contact normal within the limit of every edge the centre's projection lies beyond
    // (cos >= 0 when none). outputs[4k .. 4k + 3] receive lane k's normal (triangle point towards
    // the centre), the normal again, the sphere point and the triangle point, on every call. One
    // Newton step per reciprocal square root.
    static Vector4& Collide(Vector4& outMask, const Vector4& sphere, const TriangleBatch4& batch,
                            const Vector4& margin, Vector4* const (&outputs)[16]);
    // The same without the test of the centre's side of the plane, and with two different
    // normals: outputs[4k .. 4k + 3] receive the direction from the centre towards the triangle
    // point, the face normal, the sphere point and the triangle point. A centre behind the plane
    // can touch at an edge or a vertex whose limit allows the angle.
    static Vector4& CollideWithFaceNormal(Vector4& outMask, const Vector4& sphere,
                                          const TriangleBatch4& batch, const Vector4& margin,
                                          Vector4* const (&outputs)[16]);
    // Whether the sphere touches each of four triangles given as nine rows (triangle k in lane k).
    // Strict comparisons: a sphere tangent to the face inside the outline touches, one whose
    // surface passes exactly through the nearest vertex (centre in its region) does not.
    static __m128 Overlap(const Vector4& sphere, __m128 ax, __m128 ay, __m128 az, __m128 bx, __m128 by,
                          __m128 bz, __m128 cx, __m128 cy, __m128 cz);
    // The same over twelve vertex vectors (A0, B0, C0, ... A3, B3, C3), transposed into rows.
    static __m128 OverlapTriangles(const Vector4& sphere, const Vector4& a0, const Vector4& b0,
                                   const Vector4& c0, const Vector4& a1, const Vector4& b1, const Vector4& c1,
                                   const Vector4& a2, const Vector4& b2, const Vector4& c2, const Vector4& a3,
                                   const Vector4& b3, const Vector4& c3);
    // Two strip-ordered quads (a, b, c, d) and (e, f, g, h) as the triangles (a, b, c),
    // (d, c, b), (e, f, g), (h, g, f).
    static __m128 OverlapQuadPair(const Vector4& sphere, const Vector4& a, const Vector4& b, const Vector4& c,
                                  const Vector4& d, const Vector4& e, const Vector4& f, const Vector4& g,
                                  const Vector4& h);
};

struct SphereTriangle
{
    // One triangle (three consecutive vectors A, B, C), two Newton steps. The direction runs
    // from the centre towards the triangle point; a centre within 2^-12 of that point on every
    // axis lies on the triangle and gets direction n and distance 0. The mask (all lanes equal)
    // needs distance <= radius + margin and the centre not behind the plane. Both points carry
    // w 0.
    static Vector4& Collide(Vector4& outMask, const Vector4& sphere, const Vector4* triangle,
                            const Vector4& margin, Vector4& outDirection, Vector4& outFaceNormal,
                            Vector4& outSpherePoint, Vector4& outTrianglePoint);
};
