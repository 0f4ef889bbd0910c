#pragma once
// The innermost tests of the poly-soup segment queries: does the segment p0 -> p1 cross a
// triangle, and at which time t (the crossing is p0 + (p1 - p0) t). Triangle k of a four-wide
// call is the vertices (Ak, Bk, Ck); its normal (B - A) x (C - B) points to its front. Masks are
// four lanes of all bits set (true) or clear (false); w of every input is ignored.
#include "core/math/vector.h"

using KoMathVPU::Vector4;

struct SegmentTriangle
{
    // One triangle from either side, with unit normals, unit edge normals (two Newton steps)
    // and an exact division. Writes the hit flag and the time to all four lanes of their outputs.
    static void TestBothSides(Vector4& outMask, const Vector4& a, const Vector4& b, const Vector4& c,
                              const Vector4& p0, const Vector4& p1, Vector4& outTime);
    // Only a segment running against the normal (B - A) x (C - A) can hit: the edge and time
    // tests are non-strict and widened by 1e-5 of the determinant, which must exceed 1e-8. On a
    // hit writes the point, t in all four lanes and the barycentrics (u, v, 0, 0).
    static bool IntersectFrontFace(const Vector4& a, const Vector4& b, const Vector4& c, const Vector4& start,
                                   const Vector4& delta, Vector4* point, Vector4* t, Vector4* barycentric);
    // The crossing of the segment start -> end with the triangle, by the same
    // triple-product test as IntersectFrontFace (front faces only, widened by 1e-5 of the
    // determinant). On a crossing writes the point, t, the barycentrics u and v and the
    // triangle's unnormalised normal (B - A) x (C - A); writes nothing otherwise.
    static bool CrossingPoint(const Vector4& a, const Vector4& b, const Vector4& c, const Vector4& start,
                              const Vector4& end, Vector4* point, float* t, float* u, float* v,
                              Vector4* normal);
};

struct SegmentTriangle4
{
    // Four triangles in one pass: unnormalised vectors, a reciprocal estimate with one Newton
    // step, and only a segment that enters the front face (or runs parallel to the plane). Lane k
    // of the mask is triangle k; tk receives triangle k's time in all lanes, hit or not.
    static void TestFrontFaces(Vector4& outMask, const Vector4& a0, const Vector4& b0, const Vector4& c0,
                               const Vector4& a1, const Vector4& b1, const Vector4& c1, const Vector4& a2,
                               const Vector4& b2, const Vector4& c2, const Vector4& a3, const Vector4& b3,
                               const Vector4& c3, const Vector4& p0, const Vector4& p1, Vector4& t0,
                               Vector4& t1, Vector4& t2, Vector4& t3);
    // The same outputs by four calls of SegmentTriangle::TestBothSides.
    static void TestBothSides(Vector4& outMask, const Vector4& a0, const Vector4& b0, const Vector4& c0,
                              const Vector4& a1, const Vector4& b1, const Vector4& c1, const Vector4& a2,
                              const Vector4& b2, const Vector4& c2, const Vector4& a3, const Vector4& b3,
                              const Vector4& c3, const Vector4& p0, const Vector4& p1, Vector4& t0,
                              Vector4& t1, Vector4& t2, Vector4& t3);
    // Two quads in strip order: the triangles (q0, q1, q2), (q3, q2, q1), (r0, r1, r2), (r3, r2, r1)
    // in lanes 0 to 3.
    static void TestQuadPairFrontFaces(Vector4& outMask, const Vector4& q0, const Vector4& q1,
                                       const Vector4& q2, const Vector4& q3, const Vector4& r0,
                                       const Vector4& r1, const Vector4& r2, const Vector4& r3,
                                       const Vector4& p0, const Vector4& p1, Vector4& t0, Vector4& t1,
                                       Vector4& t2, Vector4& t3);
    static void TestQuadPairBothSides(Vector4& outMask, const Vector4& q0, const Vector4& q1,
                                      const Vector4& q2, const Vector4& q3, const Vector4& r0,
                                      const Vector4& r1, const Vector4& r2, const Vector4& r3,
                                      const Vector4& p0, const Vector4& p1, Vector4& t0, Vector4& t1,
                                      Vector4& t2, Vector4& t3);
    // Per lane, where 0 <= candidate time <= best time, the five candidate vectors replace the
    // best ones; an equal time therefore wins.
    static void KeepClosest(const Vector4& a, const Vector4& b, const Vector4& c, const Vector4& time,
                            const Vector4& tag, Vector4& bestA, Vector4& bestB, Vector4& bestC,
                            Vector4& bestTime, Vector4& bestTag);
};
