// A ray with a radius cast against a hull by walking its faces instead of testing all of them:
// a start face that faces the ray, a walk across the edges the ray passes outside, and a
// refinement over the faces about the one hit.
#include <cstdint>

#include "collision/hulls/convex_hull.h"
#include "collision/hulls/lane_operations.h"

namespace ko::collision
{
namespace
{
using namespace Lane;

// Negative when face f looks against d, the only side on which the walk will enter a face.
float RayWalkFacing(const ConvexHull* hull, uint32_t f, __m128 d)
{
    Vector4 n;
    ConvexHull::GetFaceNormal(n, hull, f);
    return _mm_cvtss_f32(Dot3(Load(n), d));
}

// The unit direction of h from its own end points, not from the stored inverse length.
__m128 RayWalkUnitDir(const ConvexHull& hull, uint32_t h)
{
    const __m128 e = _mm_sub_ps(Load(hull.Position(hull.Head(h))), Load(hull.Position(hull.Tail(h))));
    return _mm_mul_ps(e, Simd::ReciprocalSqrt(Dot3(e, e)));
}
} // namespace

// Steepest descent from face 0. It settles for the first face whose dot with d is below -1e-5,
// which need not be the lowest on the hull. outFace is set before any exit, so a face without
// edges still leaves a valid answer.
void ConvexHull::FindFaceAgainstDirection(const ConvexHull* hull, const Vector4& d, uint32_t& outFace)
{
    const __m128 dr = Load(d);
    uint32_t f = 0;
    outFace = f;
    for (;;)
    {
        const uint32_t h0 = hull->faceEdges.Get()[f];
        if (h0 == kNoIndex)
            return;
        float best = RayWalkFacing(hull, f, dr);
        if (best < -1e-5f)
            return;
        bool moved = false;
        uint32_t h = h0;
        do
        {
            const uint32_t g = hull->Face(Twin(h));
            // An open edge has no neighbour to descend to.
            if (g != kNoIndex)
            {
                const float s = RayWalkFacing(hull, g, dr);
                // Strictly less, so each move lowers the dot and the descent cannot circle among
                // equal faces.
                if (s < best)
                {
                    outFace = g;
                    best = s;
                    moved = true;
                }
            }
            h = hull->Next(h);
        } while (h != h0);
        if (!moved)
            return;
        f = outFace;
    }
}

// True means the walk settled, with or without a hit, so found has to be read too. False means the
// face test failed, the ray leaves through the face, or the pass limit was reached.
bool ConvexHull::RayCastWalkFaces(uint32_t& inOutFace, Vector4& t, uint8_t& found, const ConvexHull* hull,
                                  const Vector4& d, const Vector4& o, const Vector4& r,
                                  const Vector4& tolerance)
{
    const __m128 dr = Load(d);
    const __m128 origin = Load(o);
    const float radius = r.x;
    // Signed, so a faceCount of 0 gives -1 instead of wrapping. With 6 faces the limit is 5: four
    // moves at most, then failure.
    const int64_t passLimit = int64_t(hull->faceCount) - 1;
    uint32_t f = inOutFace;
    uint32_t from = f;
    for (int64_t pass = 1;; ++pass)
    {
        if (!RayCastInflatedFace(found, t, hull, r, o, d, f, tolerance))
            return false;
        const uint32_t h0 = hull->faceEdges.Get()[f];
        if (h0 == kNoIndex || found != 0)
            return true;

        float best = -2.0f - radius;
        // best starts below floor, so floor alone decides for the first edge. A ray up to almost
        // radius inside an edge can still cross it.
        const float floor = 1e-6f - radius;
        uint32_t next = f;
        bool moved = false;
        uint32_t s = h0;
        do
        {
            uint32_t g;
            EdgeOtherFace(g, hull, f, EdgeOf(s));
            // Leaving out the face just left keeps the walk from stepping straight back.
            if (g != from && g != kNoIndex)
            {
                const __m128 ps = RayWalkUnitDir(*hull, s);
                const __m128 c = Cross3(dr, ps);
                // Seen from outside, c points out over the edge, so the previous edge runs with it
                // and the next against it. From behind the signs swap: cube face -x gives 1 and -1
                // for d = +x, but -1 and 1 for d = -x.
                const float a1 = _mm_cvtss_f32(Dot3(c, RayWalkUnitDir(*hull, hull->Prev(s))));
                const float a2 = _mm_cvtss_f32(Dot3(c, RayWalkUnitDir(*hull, hull->Next(s))));
                // The ray runs out of the face across this edge: nothing ahead to walk to.
                if (a1 <= -0.001f && a2 >= 0.001f)
                    return false;
                const __m128 toHead = _mm_sub_ps(Load(hull->Position(hull->Head(s))), origin);
                // For unit d this is the part of origin - head square to the ray, making lambda
                // the signed distance outside the edge. A ray along +x at y = 2 passes the edge at
                // y = 1 with lambda 1.
                const __m128 side = Cross3(dr, Cross3(dr, toHead));
                const float lambda = _mm_cvtss_f32(Dot3(Simd::Unit(c), side));
                if (lambda > best && lambda > floor)
                {
                    if (RayWalkFacing(hull, g, dr) <= -1e-5f)
                    {
                        next = g;
                        best = lambda;
                        moved = true;
                    }
                    else if (lambda > radius)
                    {
                        next = g;
                        best = lambda;
                        // Cancels a move chosen for a smaller lambda; a later edge with a larger
                        // one can set it again.
                        moved = false;
                    }
                }
            }
            s = hull->Next(s);
        } while (s != h0);

        if (!moved)
            return true;
        if (pass >= passLimit)
            return false;
        from = f;
        f = next;
        inOutFace = next;
    }
}

bool ConvexHull::RayCastRefineFaces(Vector4& t, uint32_t& inOutFace, uint8_t& found, const ConvexHull* hull,
                                    const Vector4& d, const Vector4& o, const Vector4& r,
                                    const Vector4& tolerance, bool allVertices)
{
    uint32_t f = inOutFace;
    for (;;)
    {
        if (found == 0)
            return true;
        Vector4 best = t;
        uint32_t b = f;
        bool improved = false;
        auto tryFace = [&](uint32_t g)
        {
            if (!RayCastInflatedFace(found, t, hull, r, o, d, g, tolerance))
                return false;
            // A tie does not count, so f stays the centre unless a neighbour is hit strictly
            // earlier.
            if (t.x < best.x)
            {
                b = g;
                best = t;
                improved = true;
            }
            return true;
        };
        uint32_t h = hull->Prev(hull->faceEdges.Get()[f]);
        uint32_t g = kNoIndex;
        while (NextFaceAtVertices(hull, f, h, g))
            if (!tryFace(g))
                return false;
        if (allVertices)
        {
            // The second turn adds faces that touch f only at the other vertex, which the first
            // turn does not reach.
            h = hull->faceEdges.Get()[f];
            while (NextFaceAtSecondVertex(hull, f, h, g))
                if (!tryFace(g))
                    return false;
        }
        inOutFace = b;
        if (!improved)
            return true;
        f = b;
    }
}
} // namespace ko::collision
