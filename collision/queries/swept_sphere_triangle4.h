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
};

struct SweptSphereTriangle4
{
    // outputs[4k .. 4k + 3] receive lane k's contact normal, face normal, sphere point and
    // triangle point (w of the two points the contact time), on every call. Lane k of the mask
    // is set when the sweep touches triangle k from its front within the sweep. One Newton step
    // per reciprocal square root, two per reciprocal.
    static Vector4& Collide(Vector4& outMask, const SweptSphere& sweep, const TriangleBatch4& batch,
                            Vector4* const (&outputs)[16]);
};
