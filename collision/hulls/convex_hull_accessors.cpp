// Hull element accessors, the vertex-extreme test and the four-lane projection scans.
#include "collision/hulls/convex_hull.h"

#include "collision/primitives/axis_tolerances.h"

namespace ko::collision
{
namespace
{
using namespace Simd;

// Running extremes of one scan, lane by lane, with the vertex index of each held as a float.
struct ProjectionScan
{
    // The opposite-signed limits let the first counted vertex in a lane replace them on both
    // sides. With fewer than four vertices some lanes keep these values and lose when the lanes
    // are combined.
    __m128 min = _mm_set1_ps(std::numeric_limits<float>::max());
    __m128 max = _mm_set1_ps(-std::numeric_limits<float>::max());
    __m128 minIndex = _mm_setzero_ps();
    __m128 maxIndex = _mm_setzero_ps();
};

uint32_t Wrap(uint32_t i, uint32_t count)
{
    // The modulo runs only past the end. With 5 vertices and base 4, the lanes ask for 5, 6 and 7
    // and read vertices 0, 1 and 2. A count of zero would divide by zero.
    return i < count ? i : i % count;
}

// Four vertices per step, from the last group down. The first group is the partial one: its
// indexes wrap around the vertex count so the table needs no spare entries, and the wrapped lanes
// are masked out. Replacement is strict. The caller makes sure there is a vertex.
ProjectionScan ScanProjections(const ConvexHull& hull, __m128 d)
{
    const uint32_t count = hull.vertexCount;
    const __m128 dx = KoMathVPU::SplatX(d);
    const __m128 dy = KoMathVPU::SplatY(d);
    const __m128 dz = KoMathVPU::SplatZ(d);
    ProjectionScan scan;
    // Rounds the last valid index down to a multiple of four: 4 vertices give 0, while 5 and 8
    // both give 4. A count of zero would underflow here, so callers return early on an empty hull.
    const uint32_t last = (count - 1) & ~3u;
    // The loop has no condition because base is unsigned and would wrap below zero; the exit is
    // the test for base 0 after that group is done.
    for (uint32_t base = last;; base -= 4)
    {
        __m128 p0 = Load(hull.Position(base));
        __m128 p1 = Load(hull.Position(Wrap(base + 1, count)));
        __m128 p2 = Load(hull.Position(Wrap(base + 2, count)));
        __m128 p3 = Load(hull.Position(Wrap(base + 3, count)));
        // Turns four points into one register of x, one of y and one of z; the w values land in p3
        // and are not used.
        _MM_TRANSPOSE4_PS(p0, p1, p2, p3);
        // (z-term + y-term) + x-term, one vertex per lane.
        const __m128 s = _mm_add_ps(_mm_add_ps(_mm_mul_ps(p2, dz), _mm_mul_ps(p1, dy)), _mm_mul_ps(p0, dx));
        const __m128 index = _mm_add_ps(_mm_set1_ps(float(base)), _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f));
        // Compares the unwrapped index, so a repeated vertex cannot win under a false number. With
        // 5 vertices and base 4, only lane 0 passes.
        const __m128 counts = _mm_cmplt_ps(index, _mm_set1_ps(float(count)));
        // Groups run downwards and ties do not replace, so a lane keeps the higher-numbered of two
        // equal vertices: 5 rather than 1.
        const __m128 higher = _mm_and_ps(counts, _mm_cmpgt_ps(s, scan.max));
        const __m128 lower = _mm_and_ps(counts, _mm_cmplt_ps(s, scan.min));
        // Value and index must be selected with the same mask, or the index would no longer name
        // the vertex that gave the value.
        scan.max = Select(higher, s, scan.max);
        scan.maxIndex = Select(higher, index, scan.maxIndex);
        scan.min = Select(lower, s, scan.min);
        scan.minIndex = Select(lower, index, scan.minIndex);
        if (base == 0)
            return scan;
    }
}

__m128 ReduceMax(__m128 v)
{
    // Folds the lanes in pairs and leaves the result in all four lanes, so callers can store it
    // directly as a splatted vector.
    const __m128 a = _mm_max_ps(KoMathVPU::SplatY(v), KoMathVPU::SplatX(v));
    const __m128 b = _mm_max_ps(KoMathVPU::SplatW(v), KoMathVPU::SplatZ(v));
    return _mm_max_ps(a, b);
}

__m128 ReduceMin(__m128 v)
{
    const __m128 a = _mm_min_ps(KoMathVPU::SplatY(v), KoMathVPU::SplatX(v));
    const __m128 b = _mm_min_ps(KoMathVPU::SplatW(v), KoMathVPU::SplatZ(v));
    return _mm_min_ps(a, b);
}

struct LaneWinner
{
    float value;
    uint32_t index;
};

// The winning lane, lanes taken x to w and a later one winning only strictly; its index is
// truncated back from the float it travelled as.
template <class Better> LaneWinner CombineLanes(__m128 values, __m128 indexes, Better better)
{
    alignas(16) float value[4];
    alignas(16) float index[4];
    _mm_store_ps(value, values);
    _mm_store_ps(index, indexes);
    // On equal values the lower lane stays: 3, 5, 5, 1 under a greater-than test gives lane 1.
    int kept = 0;
    for (int lane = 1; lane < 4; ++lane)
        if (better(value[lane], value[kept]))
            kept = lane;
    return {value[kept], uint32_t(index[kept])};
}

LaneWinner Least(const ProjectionScan& scan)
{
    return CombineLanes(scan.min, scan.minIndex, [](float a, float b) { return a < b; });
}

LaneWinner Greatest(const ProjectionScan& scan)
{
    return CombineLanes(scan.max, scan.maxIndex, [](float a, float b) { return a > b; });
}
} // namespace

void ConvexHull::GetHeadPosition(Vector4& out, uint32_t h) const
{
    out = Position(Head(h));
}

void ConvexHull::GetHalfEdgeEnds(uint32_t h, Vector4& outTail, Vector4& outHead) const
{
    outTail = Position(Tail(h));
    outHead = Position(Head(h));
}

void ConvexHull::GetHalfEdgeDirection(Vector4& out, const ConvexHull* hull, const uint32_t& h)
{
    out = hull->Dir(h);
}

void ConvexHull::GetHalfEdgeDirectionOf(Vector4& out, uint32_t h) const
{
    out = Dir(h);
}

void ConvexHull::GetAdjacentEdgeDirections(uint32_t h, Vector4& outFirst, Vector4& outSecond) const
{
    // Both edges turn off h, one at each end: the first follows h around its own face from its
    // head, the second follows the twin around the neighbouring face from h's tail.
    outFirst = Dir(Next(h));
    outSecond = Dir(Next(Twin(h)));
}

void ConvexHull::GetFaceNormal(Vector4& out, const ConvexHull* hull, const uint32_t& f)
{
    // The normal is the normalised cross product of two consecutive edges of the face, so its sign
    // follows the winding. The edges must not be parallel, since a zero cross product has no
    // length to divide by.
    const uint32_t h = hull->faceEdges.Get()[f];
    const __m128 n = Cross3(Load(hull->Dir(h)), Load(hull->Dir(hull->Next(h))));
    Store(out, _mm_mul_ps(n, ReciprocalSqrt(Dot3(n, n))));
}

// Tests whether head(h) is the lowest vertex along the rotated d, within a tolerance. Each edge
// leaving the vertex must not descend along d by more than that tolerance; on a convex hull,
// checking the neighbours is enough to settle it for the whole hull.
void ConvexHull::IsVertexExtreme(Vector4& outMask, const ConvexHull* hull, uint32_t h,
                                 const Matrix44Affine& transform, const Vector4& d)
{
    Vector4 rotated;
    Vector3Rotate(rotated, d, transform);
    const __m128 dr = Load(rotated);
    const __m128 limit = _mm_set1_ps(-kAxisCandidateConeTolerance);
    // Comparing zero with itself sets every bit, the neutral start for the ANDs below.
    __m128 mask = _mm_cmpeq_ps(_mm_setzero_ps(), _mm_setzero_ps());
    // g runs over the half-edges entering head(h); twin(g) leaves it.
    uint32_t g = h;
    do
    {
        const __m128 s = Dot3(Load(hull->Dir(Twin(g))), dr);
        mask = _mm_and_ps(mask, _mm_cmplt_ps(limit, s));
        // The twin leaves the vertex, and the half-edge before it on that face enters the same
        // vertex, so this step turns around the vertex until it is back at h. A failed edge ends
        // the walk early.
        g = hull->Prev(Twin(g));
    } while (g != h && AnyLane(mask));
    Store(outMask, mask);
}

void ConvexHull::GetMaxProjection(Vector4& out, const ConvexHull* hull, const Vector4& d)
{
    if (hull->vertexCount == 0)
    {
        // The lowest float is the neutral value for a maximum, so an empty hull does not raise a
        // result it is merged into.
        Store(out, _mm_set1_ps(-std::numeric_limits<float>::max()));
        return;
    }
    Store(out, ReduceMax(ScanProjections(*hull, Load(d)).max));
}

void ConvexHull::GetProjectionInterval(const ConvexHull* hull, const Vector4& d, Vector4& outMin,
                                       Vector4& outMax)
{
    if (hull->vertexCount == 0)
    {
        // An empty hull yields an inverted interval, with min above max.
        Store(outMin, _mm_set1_ps(std::numeric_limits<float>::max()));
        Store(outMax, _mm_set1_ps(-std::numeric_limits<float>::max()));
        return;
    }
    const ProjectionScan scan = ScanProjections(*hull, Load(d));
    Store(outMin, ReduceMin(scan.min));
    Store(outMax, ReduceMax(scan.max));
}

void ConvexHull::GetProjectionExtremeVertices(const ConvexHull* hull, const Vector4& d,
                                              uint32_t& outMinVertex, uint32_t& outMaxVertex)
{
    if (hull->vertexCount == 0)
    {
        outMinVertex = outMaxVertex = kNoIndex;
        return;
    }
    // Both ends can name the same vertex. With a zero d every projection ties and lane 0 of the
    // last group wins both: vertex 4 of 8.
    const ProjectionScan scan = ScanProjections(*hull, Load(d));
    outMinVertex = Least(scan).index;
    outMaxVertex = Greatest(scan).index;
}

void HullHandle::HullSupportEdgeScan(const Vector3& d, uint32_t& outHalfEdge) const
{
    if (hull->vertexCount == 0)
    {
        outHalfEdge = kNoIndex;
        return;
    }
    const ProjectionScan scan = ScanProjections(*hull, Load(d));
    // The scan gives a vertex index, and the result is the twin of the half-edge stored for that
    // vertex. An empty hull gives kNoIndex instead, which must be checked before it is used as a
    // half-edge.
    outHalfEdge = ConvexHull::Twin(hull->vertexEdges.Get()[Greatest(scan).index]);
}

void HullHandle::HullExtremeEdgesScan(const Vector3& d, uint32_t& outLow, uint32_t& outHigh) const
{
    if (hull->vertexCount == 0)
    {
        outLow = outHigh = kNoIndex;
        return;
    }
    const ProjectionScan scan = ScanProjections(*hull, Load(d));
    outLow = ConvexHull::Twin(hull->vertexEdges.Get()[Least(scan).index]);
    outHigh = ConvexHull::Twin(hull->vertexEdges.Get()[Greatest(scan).index]);
}

void HullHandle::HullProjectionInterval(const Vector3& a, Vector4& outMin, Vector4& outMax) const
{
    if (hull->vertexCount == 0)
    {
        Store(outMin, _mm_set1_ps(std::numeric_limits<float>::max()));
        Store(outMax, _mm_set1_ps(-std::numeric_limits<float>::max()));
        return;
    }
    const ProjectionScan scan = ScanProjections(*hull, Load(a));
    Store(outMin, _mm_set1_ps(Least(scan).value));
    Store(outMax, _mm_set1_ps(Greatest(scan).value));
}

Vector4& HullVertexDifferencePoint(Vector4& out, const HullHandle& handle, const Vector4& point,
                                   const Matrix44Affine&, uint32_t h)
{
    // The subtraction applies no transform, so point must already be in the hull's own space.
    const ConvexHull& hull = *handle.hull;
    Simd::Store(out, _mm_sub_ps(Simd::Load(point), Simd::Load(hull.Position(hull.Head(h)))));
    return out;
}

Vector4& HullVertexDifferencePointArray(Vector4& out, const HullHandle& handle, const Vector4* points,
                                        const Matrix44Affine& transform, uint32_t h, uint32_t i)
{
    return HullVertexDifferencePoint(out, handle, points[i], transform, h);
}

Vector4& HullVertexDifferenceBoxCorner(Vector4& out, const HullHandle& handle, const Vector4* corners,
                                       const Matrix44Affine& transform, uint32_t h, uint32_t i)
{
    // The mask keeps the index within eight corners, so 8 reads corner 0 and 11 reads corner 3;
    // the array must hold all eight.
    return HullVertexDifferencePoint(out, handle, corners[i & 7], transform, h);
}

Vector4& HullVertexDifferenceHull(Vector4& out, const HullHandle& a, const HullHandle& b,
                                  const Matrix44Affine& transform, uint32_t h, uint32_t g)
{
    Vector4 point;
    // Brings b's vertex into a's space before the subtraction, so transform must map from b to a.
    Vector3TransformPoint(point, b.hull->Position(b.hull->Head(g)), transform);
    return HullVertexDifferencePoint(out, a, point, transform, h);
}
// Writes up to max vertex indexes of a face and returns how many were written. A return equal to
// max may mean the face was cut short.
uint32_t ConvexHull::GetFaceVertices(const ConvexHull* hull, uint32_t face, uint32_t max, uint32_t* out)
{
    if (hull == nullptr || face >= hull->faceEdgesCount || max == 0)
        return 0;
    const uint32_t first = hull->faceEdges.Get()[face];
    if (first >= hull->halfEdgesCount)
        return 0;
    const uint32_t start = hull->Next(first);
    // A loop of a single half-edge, or a link out of range, yields no vertices.
    if (start == first || start >= hull->halfEdgesCount)
        return 0;
    uint32_t count = 0;
    uint32_t h = start;
    // The step limit ends the walk even if the links never lead back to start.
    for (uint32_t steps = 0; steps < hull->halfEdgesCount && count < max; ++steps)
    {
        // Walking backwards lists the face against its winding. For a triangle A, B, C whose first
        // half-edge runs from A to B, the output is B, A, C.
        out[count++] = hull->Tail(h);
        h = hull->Prev(h);
        if (h == start || h >= hull->halfEdgesCount)
            break;
    }
    return count;
}
} // namespace ko::collision
