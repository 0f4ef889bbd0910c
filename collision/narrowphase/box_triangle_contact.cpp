/*
 * Finds where a triangle, raised along its normal by an offset, meets the surface of a box, and
 * turns each crossing into a pair of world points. RaisedTriangle brings the triangle into the
 * box's frame, where the box is axis-aligned. Crossings then come from the box edges against the
 * triangle and from the triangle edges against the box faces, and Contact takes each one back to
 * the unraised plane and measures its depth. One path packs hits as it finds them; the masked path
 * fills fixed slots and packs afterwards. The four-lane entry points run either path for each
 * present triangle of a batch.
 */
#include "collision/narrowphase/box_triangle_contact.h"

#include <algorithm>
#include <cstring>

namespace ko::collision
{
namespace BoxTriangleSteps
{
using Simd::Dot3;
using Simd::Load;
using Simd::Select;
using Simd::Store;

__m128 UnitRefined(__m128 v)
{
    // Zero length is not tested here; RaisedTriangle checks its normals with FiniteXyz instead.
    return _mm_mul_ps(v, KoMathVPU::ReciprocalSqrtRefined(Dot3(v, v)));
}

// The reciprocal estimate refined by three Newton steps, y' = y + y·(1 - x·y).
__m128 ReciprocalThreeSteps(__m128 x)
{
    // Each step squares the relative error: for x = 4 and y = 0.24, 1 - x·y is 0.04, and the next
    // y is 0.2496 with an error of 0.0016. For x = 0 the estimate is infinite and the first step
    // gives NaN, which ForEachFaceCrossing has to cope with.
    __m128 y = _mm_rcp_ps(x);
    for (int i = 0; i < 3; ++i)
        y = _mm_add_ps(y, _mm_mul_ps(y, _mm_sub_ps(Simd::One(), _mm_mul_ps(x, y))));
    return y;
}

__m128 AllOnes()
{
    // Read as a float this pattern is NaN, so it suits bitwise operations and sign tests but not
    // arithmetic.
    return _mm_castsi128_ps(_mm_set1_epi32(-1));
}

// x, y and z finite.
bool FiniteXyz(__m128 v)
{
    // v - v is 0 for a finite value and NaN for an infinity or a NaN; the 7 leaves w out.
    return (_mm_movemask_ps(_mm_cmpeq_ps(_mm_sub_ps(v, v), _mm_setzero_ps())) & 7) == 7;
}

// The three edge distances of X all <= 0 or all > 0.
__m128 SameSideOfEveryEdge(__m128 x, __m128 a, __m128 b, __m128 c, __m128 m1, __m128 m2, __m128 m3)
{
    // m1 to m3 are built as edge × n and point out of the triangle when n follows its winding, so
    // a point inside gives three values <= 0, border included. For the triangle (0, 0), (1, 0),
    // (0, 1), the point (0.25, 0.25) gives -0.25, about -0.35 and -0.25. Edge planes facing the
    // other way would give the all > 0 case.
    const __m128 zero = _mm_setzero_ps();
    const __m128 s1 = Dot3(m1, _mm_sub_ps(x, a));
    const __m128 s2 = Dot3(m2, _mm_sub_ps(x, b));
    const __m128 s3 = Dot3(m3, _mm_sub_ps(x, c));
    const __m128 allIn =
        _mm_and_ps(_mm_and_ps(_mm_cmple_ps(s1, zero), _mm_cmple_ps(s2, zero)), _mm_cmple_ps(s3, zero));
    const __m128 allOut =
        _mm_and_ps(_mm_and_ps(_mm_cmpgt_ps(s1, zero), _mm_cmpgt_ps(s2, zero)), _mm_cmpgt_ps(s3, zero));
    return _mm_or_ps(allIn, allOut);
}

// The twelve box edges as corner pairs; a corner's bit 0 picks the maximum x, bit 1 y, bit 2 z.
constexpr uint8_t kBoxEdges[12][2] = {{0, 2}, {1, 3}, {4, 6}, {5, 7}, {0, 4}, {1, 5},
                                      {0, 1}, {4, 5}, {2, 6}, {3, 7}, {2, 3}, {6, 7}};

// The source of each coordinate of corner c: the box's minimum or maximum.
void CornerSources(const Vector4* box, uint32_t c, const Vector4*& x, const Vector4*& y, const Vector4*& z)
{
    // box[0] is the minimum and box[1] the maximum. Corner 5 is binary 101: maximum x, minimum y,
    // maximum z.
    x = &box[c & 1];
    y = &box[(c >> 1) & 1];
    z = &box[(c >> 2) & 1];
}

__m128 CornerPosition(const Vector4* box, uint32_t c)
{
    const Vector4 *x, *y, *z;
    CornerSources(box, c, x, y, z);
    // The fourth lane takes x from z's source, the same filling as in SetCornerRecord.
    return _mm_setr_ps(x->x, y->y, z->z, z->x);
}

// The six face crossings of SegmentCrossesBoxFaces in their order, each as (valid, point).
template <class Take>
void ForEachFaceCrossing(const Vector4* box, const Vector4& start, const Vector4& end, Take take)
{
    const __m128 p = Load(start);
    const __m128 lo = Load(box[0]);
    const __m128 hi = Load(box[1]);
    const __m128 d = _mm_sub_ps(Load(end), p);
    // An axis along which the segment does not move gives NaN here. Its times are then NaN, and so
    // is every lane of x; the comparisons with lo and hi fail, and a segment parallel to a face
    // reports no crossing with it.
    const __m128 r = ReciprocalThreeSteps(d);
    const __m128 tMax = _mm_mul_ps(_mm_sub_ps(hi, p), r);
    const __m128 tMin = _mm_mul_ps(_mm_sub_ps(lo, p), r);
    alignas(16) float times[2][4];
    _mm_store_ps(times[0], tMax);
    _mm_store_ps(times[1], tMin);
    // On each axis the maximum face comes before the minimum, so hits are not sorted along the
    // segment. From (-2, 0, 0) to (2, 0, 0) through a box of half-extent 1, x = 1 at t = 0.75 is
    // reported before x = -1 at t = 0.25.
    for (int axis = 0; axis < 3; ++axis)
        for (const float* bound : times)
        {
            const __m128 t = _mm_set1_ps(bound[axis]);
            const __m128 x = _mm_add_ps(p, _mm_mul_ps(d, t));
            // The crossing axis is left out of the range test because rounding can put x slightly
            // off that face's plane; for axis 1 the mask is 5, x and z. The limits are inclusive,
            // so a crossing on a box edge can be reported by both adjoining faces.
            const int others = 7 & ~(1 << axis);
            const int inside = _mm_movemask_ps(_mm_and_ps(_mm_cmple_ps(lo, x), _mm_cmple_ps(x, hi)));
            const bool valid =
                (_mm_movemask_ps(Simd::UnitIntervalMask(t)) & 1) && (inside & others) == others;
            take(valid, x);
        }
}

// The box (minimum, maximum) of a view in its own frame: (-e, e).
void LocalBox(const ShapeInstance& box, Vector4 (&out)[2])
{
    const __m128 e = Load(box.dimensions);
    Store(out[0], Simd::Negate(e));
    Store(out[1], e);
}

__m128 ToBoxFrame(__m128 q, const Matrix44Affine& t)
{
    // The translation in row 3 has to come off first; the dot products with the other rows then
    // undo the rotation, provided those rows are orthonormal.
    const __m128 rel = _mm_sub_ps(q, Load(t.rows[3]));
    return _mm_setr_ps(_mm_cvtss_f32(Dot3(Load(t.rows[0]), rel)), _mm_cvtss_f32(Dot3(Load(t.rows[1]), rel)),
                       _mm_cvtss_f32(Dot3(Load(t.rows[2]), rel)), 0.0f);
}

__m128 ToWorld(__m128 p, const Matrix44Affine& t)
{
    Vector4 out;
    return Load(Vector3TransformPoint(out, KoMathVPU::ToVector4(p), t));
}

__m128 RotateToWorld(__m128 v, const Matrix44Affine& t)
{
    Vector4 out;
    return Load(Vector3Rotate(out, KoMathVPU::ToVector4(v), t));
}

// Steps shared by both per-triangle routines: the triangle in the box's frame, its normal, the
// raised triangle, the lowest box level along the normal and the world normal.
struct RaisedTriangle
{
    // While this is false, the members after n have not been computed, so Contact, raised and box
    // must not be used.
    bool usable = false;
    __m128 n, lift, lowest, worldNormal;
    Vector4 raised[3];
    Vector4 box[2];

    RaisedTriangle(const ShapeInstance& shape, const Vector4* triangle, const Vector4& offset)
    {
        const Matrix44Affine& t = shape.transform;
        // A triangle without area has no normal to raise along or to report. It is judged as
        // given: in the box's frame rounding can lend it a tiny area and a normal of no meaning.
        const __m128 wa = Load(triangle[0]), wb = Load(triangle[1]), wc = Load(triangle[2]);
        const bool hasArea = FiniteXyz(UnitRefined(Simd::Cross3(_mm_sub_ps(wb, wa), _mm_sub_ps(wc, wb))));
        const __m128 a = ToBoxFrame(wa, t);
        const __m128 b = ToBoxFrame(wb, t);
        const __m128 c = ToBoxFrame(wc, t);
        // The winding a, b, c decides which way n points, and with it the direction of the lift
        // and of the reported normal.
        n = UnitRefined(Simd::Cross3(_mm_sub_ps(b, a), _mm_sub_ps(c, b)));
        usable = hasArea && FiniteXyz(n);
        if (!usable)
            return;
        // The product is taken lane by lane, so offset needs the same value in x, y and z for the
        // lift to run along n.
        lift = _mm_mul_ps(n, Load(offset));
        Store(raised[0], _mm_add_ps(a, lift));
        Store(raised[1], _mm_add_ps(b, lift));
        Store(raised[2], _mm_add_ps(c, lift));
        LocalBox(shape, box);
        // A box centred on the origin reaches |n|·extents either way along n, and this is the far
        // end against n. Extents (1, 2, 3) with n = (0, 0, -1) give -3.
        lowest = Simd::Negate(Dot3(Load(shape.dimensions), Simd::Abs(n)));
        worldNormal = RotateToWorld(n, t);
    }

    // The pair of crossing point x: P = x - n·T on the true plane and Q = P - n·depth, in the
    // world. depth is n·P less the lowest level, limited to cap where capMask is set.
    void Contact(__m128 x, __m128 capMask, __m128 cap, const Matrix44Affine& t, Vector4& outTriangle,
                 Vector4& outBox) const
    {
        // With half-extents 1, n = (0, 0, 1), a lift of 0.1 and a crossing at z = 0.6, P lies at z
        // = 0.5, depth is 0.5 - (-1) = 1.5 and Q lies at z = -1. Capped at 0.001, Q would lie at z
        // = 0.499.
        const __m128 p = _mm_sub_ps(x, lift);
        const __m128 depth = _mm_sub_ps(Dot3(n, p), lowest);
        // The cap is an upper limit only: a smaller depth, negative ones included, passes
        // unchanged.
        const __m128 used = Select(capMask, _mm_min_ps(depth, cap), depth);
        Store(outTriangle, ToWorld(p, t));
        Store(outBox, ToWorld(_mm_sub_ps(p, _mm_mul_ps(n, used)), t));
    }
};

void ReadTriangle(const TriangleBatch4& batch, int lane, Vector4 (&out)[3])
{
    // Each vector holds one coordinate of four triangles: y of vertex 1 for lane 2 is the third
    // component of coordinates[4]. Indexing from x needs the four components to lie next to each
    // other.
    for (int v = 0; v < 3; ++v)
        out[v] = Vector4{(&batch.coordinates[3 * v].x)[lane], (&batch.coordinates[3 * v + 1].x)[lane],
                         (&batch.coordinates[3 * v + 2].x)[lane], 0.0f};
}

template <class PerTriangle>
Vector4& ForEachPresentLane(Vector4& outResult, const TriangleBatch4& batch, PerTriangle run)
{
    // A skipped lane stays 0 in the result. run is not called for it, so its output arrays and
    // count keep what they held.
    alignas(16) uint32_t lanes[4] = {0, 0, 0, 0};
    for (int lane = 0; lane < 4; ++lane)
    {
        // An all-ones presence mask is NaN as a float and compares unequal to 0, so it counts as
        // present.
        if ((&batch.presence.x)[lane] == 0.0f)
            continue;
        Vector4 triangle[3];
        ReadTriangle(batch, lane, triangle);
        Vector4 result;
        run(lane, triangle, result);
        // Copied as bits, since the result is a mask and not a number.
        std::memcpy(&lanes[lane], &result.x, 4);
    }
    Store(outResult, _mm_and_ps(_mm_load_ps(reinterpret_cast<const float*>(lanes)), Load(batch.presence)));
    return outResult;
}
} // namespace BoxTriangleSteps

using namespace BoxTriangleSteps;

bool BoxTriangleIntersect::SegmentCrossesTriangle(const Vector4& a, const Vector4& b, const Vector4& c,
                                                  const Vector4& start, const Vector4& end, Vector4& outPoint)
{
    const __m128 ra = Load(a), rb = Load(b), rc = Load(c);
    const __m128 e1 = _mm_sub_ps(rb, ra), e2 = _mm_sub_ps(rc, rb), e3 = _mm_sub_ps(ra, rc);
    const __m128 n = UnitRefined(Simd::Cross3(e1, e2));
    const __m128 m1 = UnitRefined(Simd::Cross3(e1, n));
    const __m128 m2 = UnitRefined(Simd::Cross3(e2, n));
    const __m128 m3 = UnitRefined(Simd::Cross3(e3, n));
    const __m128 p = Load(start), q = Load(end);
    // Heights along n give t: with p at -1, q at 1 and the plane at 0.5, span is 2 and t is 1.5 /
    // 2 = 0.75.
    const __m128 hp = Dot3(n, p);
    const __m128 span = _mm_sub_ps(Dot3(n, q), hp);
    const __m128 t = _mm_div_ps(_mm_sub_ps(Dot3(n, ra), hp), span);
    const __m128 x = _mm_add_ps(p, _mm_mul_ps(_mm_sub_ps(q, p), t));
    // Stored before the hit is known. CollectPoints passes its next free slot and advances only on
    // a hit, so the point of a miss is never counted.
    Store(outPoint, x);
    // A segment parallel to the plane has span 0 and is rejected, even if it lies in the plane.
    const __m128 hit =
        _mm_and_ps(_mm_and_ps(_mm_cmpneq_ps(span, _mm_setzero_ps()), Simd::UnitIntervalMask(t)),
                   SameSideOfEveryEdge(x, ra, rb, rc, m1, m2, m3));
    return (_mm_movemask_ps(hit) & 1) != 0;
}

uint32_t BoxTriangleIntersect::SegmentCrossesBoxFaces(Vector4* outPoints, const Vector4* box,
                                                      const Vector4& start, const Vector4& end)
{
    uint32_t count = 0;
    ForEachFaceCrossing(box, start, end,
                        [&](bool valid, __m128 x)
                        {
                            if (valid)
                                Store(outPoints[count++], x);
                        });
    return count;
}

uint32_t BoxTriangleIntersect::CollectPoints(Vector4* outPoints, const Vector4* box, const Vector4& a,
                                             const Vector4& b, const Vector4& c)
{
    // The most that can be found is 12 box edges plus 6 face crossings for each of 3 triangle
    // edges: 30, the size of the buffer in Collide. Duplicates are kept, so a point met by several
    // tests appears several times.
    uint32_t count = 0;
    for (const auto& edge : kBoxEdges)
    {
        const Vector4 p = KoMathVPU::ToVector4(CornerPosition(box, edge[0]));
        const Vector4 q = KoMathVPU::ToVector4(CornerPosition(box, edge[1]));
        if (SegmentCrossesTriangle(a, b, c, p, q, outPoints[count]))
            ++count;
    }
    count += SegmentCrossesBoxFaces(outPoints + count, box, a, b);
    count += SegmentCrossesBoxFaces(outPoints + count, box, b, c);
    count += SegmentCrossesBoxFaces(outPoints + count, box, c, a);
    return count;
}

void BoxTriangleIntersect::BuildTrianglePlanes(TrianglePlanes& out, const Vector4& a, const Vector4& b,
                                               const Vector4& c)
{
    const __m128 ra = Load(a), rb = Load(b), rc = Load(c);
    const __m128 e1 = _mm_sub_ps(rb, ra), e2 = _mm_sub_ps(rc, rb), e3 = _mm_sub_ps(ra, rc);
    // Same construction as in SegmentCrossesTriangle, but done once and shared by the twelve box
    // edges.
    const __m128 n = UnitRefined(Simd::Cross3(e1, e2));
    Store(out.a, ra);
    Store(out.b, rb);
    Store(out.c, rc);
    Store(out.normal, n);
    Store(out.e1, e1);
    Store(out.e2, e2);
    Store(out.e3, e3);
    Store(out.m1, UnitRefined(Simd::Cross3(e1, n)));
    Store(out.m2, UnitRefined(Simd::Cross3(e2, n)));
    Store(out.m3, UnitRefined(Simd::Cross3(e3, n)));
    Store(out.offset, Dot3(n, ra));
}

void BoxTriangleIntersect::SetCornerRecord(BoxCornerRecord& out, const Vector4& xSource,
                                           const Vector4& ySource, const Vector4& zSource,
                                           const Vector4& normal, const Vector4& offset)
{
    const __m128 position = _mm_setr_ps(xSource.x, ySource.y, zSource.z, zSource.x);
    // Each corner belongs to three box edges, so its height and the numerator of t are worked out
    // once here.
    const __m128 height = Dot3(Load(normal), position);
    Store(out.position, position);
    Store(out.height, height);
    Store(out.offsetLessHeight, _mm_sub_ps(Load(offset), height));
}

Vector4& BoxTriangleIntersect::EdgeCrossesTriangleMask(Vector4& outMask, const TrianglePlanes& planes,
                                                       const BoxCornerRecord& p, const BoxCornerRecord& q,
                                                       Vector4& outPoint)
{
    const __m128 span = _mm_sub_ps(Load(q.height), Load(p.height));
    // p's height difference to the plane over the height difference between the two corners, the
    // same t as in SegmentCrossesTriangle. A t of 0 is at p and 1 is at q.
    const __m128 t = _mm_div_ps(Load(p.offsetLessHeight), span);
    const __m128 start = Load(p.position);
    const __m128 x = _mm_add_ps(start, _mm_mul_ps(_mm_sub_ps(Load(q.position), start), t));
    // The point is stored on a miss too; the mask alone tells whether it counts.
    Store(outPoint, x);
    const __m128 sides = SameSideOfEveryEdge(x, Load(planes.a), Load(planes.b), Load(planes.c),
                                             Load(planes.m1), Load(planes.m2), Load(planes.m3));
    Store(outMask,
          _mm_and_ps(_mm_and_ps(sides, _mm_cmpneq_ps(span, _mm_setzero_ps())), Simd::UnitIntervalMask(t)));
    return outMask;
}

void BoxTriangleIntersect::TakeFreeSlot(Vector4& mask0, Vector4& mask1, Vector4& point0, Vector4& point1,
                                        const Vector4& candidateMask, const Vector4& candidatePoint)
{
    const __m128 candidate = Load(candidateMask);
    const __m128 taken0 = Load(mask0), taken1 = Load(mask1);
    // Both selections use the masks as loaded, before either is stored; with an updated mask0 the
    // same candidate would enter both slots. In each lane a candidate takes slot 0 if free, else
    // slot 1, else it is dropped, so the third of three valid ones is lost.
    const __m128 into0 = _mm_andnot_ps(taken0, candidate);
    const __m128 into1 = _mm_andnot_ps(taken1, _mm_and_ps(taken0, candidate));
    const __m128 x = Load(candidatePoint);
    Store(point0, Select(into0, x, Load(point0)));
    Store(point1, Select(into1, x, Load(point1)));
    Store(mask0, _mm_or_ps(taken0, into0));
    Store(mask1, _mm_or_ps(taken1, into1));
}

void BoxTriangleIntersect::SegmentCrossesBoxFacesMask(Vector4* outPoints, Vector4* outMasks,
                                                      const Vector4* box, const Vector4& start,
                                                      const Vector4& end)
{
    // The masks have to start at zero, because TakeFreeSlot treats set bits as occupied. The first
    // two valid crossings in face order are kept.
    Vector4 masks[2] = {}, points[2] = {};
    ForEachFaceCrossing(box, start, end,
                        [&](bool valid, __m128 x)
                        {
                            Vector4 mask, point;
                            Store(mask, valid ? AllOnes() : _mm_setzero_ps());
                            Store(point, x);
                            TakeFreeSlot(masks[0], masks[1], points[0], points[1], mask, point);
                        });
    for (int i = 0; i < 2; ++i)
    {
        outPoints[i] = points[i];
        outMasks[i] = masks[i];
    }
}

void BoxTriangleIntersect::CollectPointsMasked(Vector4* outPoints, Vector4* outMasks, const Vector4* box,
                                               const Vector4& a, const Vector4& b, const Vector4& c)
{
    TrianglePlanes planes;
    BuildTrianglePlanes(planes, a, b, c);
    // The index must follow the bit numbering of corners, since kBoxEdges indexes this array.
    BoxCornerRecord corners[8];
    for (uint32_t k = 0; k < 8; ++k)
    {
        const Vector4 *x, *y, *z;
        CornerSources(box, k, x, y, z);
        SetCornerRecord(corners[k], *x, *y, *z, planes.normal, planes.offset);
    }
    // The layout is fixed: slots 0 to 11 follow kBoxEdges, 12 and 13 belong to edge ab, 14 and 15
    // to bc, 16 and 17 to ca. Empty slots stay in place, so a caller has to look at the masks.
    for (int e = 0; e < 12; ++e)
        EdgeCrossesTriangleMask(outMasks[e], planes, corners[kBoxEdges[e][0]], corners[kBoxEdges[e][1]],
                                outPoints[e]);
    SegmentCrossesBoxFacesMask(outPoints + 12, outMasks + 12, box, a, b);
    SegmentCrossesBoxFacesMask(outPoints + 14, outMasks + 14, box, b, c);
    SegmentCrossesBoxFacesMask(outPoints + 16, outMasks + 16, box, c, a);
}

Vector4& BoxTriangleContact::Collide(Vector4& outResult, const ShapeInstance& box, const Vector4* triangle,
                                     const Vector4& offset, Vector4* outNormals, Vector4* outNormals2,
                                     Vector4* outTrianglePoints, Vector4* outBoxPoints, uint32_t& outCount,
                                     int32_t capacity)
{
    const RaisedTriangle r(box, triangle, offset);
    Vector4 points[30];
    const uint32_t found =
        r.usable ? BoxTriangleIntersect::CollectPoints(points, r.box, r.raised[0], r.raised[1], r.raised[2])
                 : 0;
    // An unusable triangle ends here as well; the normal and point arrays are left untouched.
    if (found == 0)
    {
        outCount = 0;
        Store(outResult, _mm_setzero_ps());
        return outResult;
    }
    // A negative capacity becomes 0 before the cast, which would otherwise turn it into a huge
    // limit. Surplus points are dropped from the end, so those of the last triangle edge go first.
    const uint32_t count = std::min(found, static_cast<uint32_t>(std::max(capacity, 0)));
    for (uint32_t i = 0; i < count; ++i)
    {
        // The zero mask switches the cap off, so the full depth is used.
        r.Contact(Load(points[i]), _mm_setzero_ps(), _mm_setzero_ps(), box.transform, outTrianglePoints[i],
                  outBoxPoints[i]);
        Store(outNormals[i], r.worldNormal);
        Store(outNormals2[i], r.worldNormal);
    }
    outCount = count;
    // This reports that crossings were found, even when the capacity brought the count down to 0.
    Store(outResult, AllOnes());
    return outResult;
}

Vector4& BoxTriangleContact::CollideMasked(Vector4& outResult, const ShapeInstance& box,
                                           const Vector4* triangle, const Vector4& offset,
                                           const Vector4& capFlags, Vector4* outNormals, Vector4* outNormals2,
                                           Vector4* outTrianglePoints, Vector4* outBoxPoints,
                                           uint32_t& outCount)
{
    const RaisedTriangle r(box, triangle, offset);
    uint32_t count = 0;
    if (r.usable)
    {
        Vector4 points[18], masks[18];
        BoxTriangleIntersect::CollectPointsMasked(points, masks, r.box, r.raised[0], r.raised[1],
                                                  r.raised[2]);
        const __m128 cap = _mm_set1_ps(0.001f);
        for (int slot = 0; slot < 18; ++slot)
        {
            // movemask reads the sign bits, which an all-ones lane has set.
            if (_mm_movemask_ps(Load(masks[slot])) == 0)
                continue;
            // Writing at count instead of slot packs the hits without gaps. No capacity limits
            // this path, so the output arrays need room for up to 18 entries.
            r.Contact(Load(points[slot]), Load(capFlags), cap, box.transform, outTrianglePoints[count],
                      outBoxPoints[count]);
            Store(outNormals[count], r.worldNormal);
            Store(outNormals2[count], r.worldNormal);
            ++count;
        }
    }
    outCount = count;
    Store(outResult, count > 0 ? AllOnes() : _mm_setzero_ps());
    return outResult;
}

Vector4& BoxTriangle4::Collide(Vector4& outResult, const ShapeInstance& box, const TriangleBatch4& batch,
                               const Vector4& offset, const Outputs (&outputs)[4], int32_t capacity)
{
    return ForEachPresentLane(outResult, batch,
                              [&](int lane, const Vector4* triangle, Vector4& result)
                              {
                                  // Each lane writes through its own pointers, and capacity
                                  // applies to each lane separately.
                                  const Outputs& o = outputs[lane];
                                  BoxTriangleContact::Collide(result, box, triangle, offset, o.normals,
                                                              o.normals2, o.trianglePoints, o.boxPoints,
                                                              *o.count, capacity);
                              });
}

Vector4& BoxTriangle4::CollideMasked(Vector4& outResult, const ShapeInstance& box,
                                     const TriangleBatch4& batch, const Vector4& offset,
                                     const Vector4& capFlags, const Outputs (&outputs)[4], uint32_t)
{
    return ForEachPresentLane(outResult, batch,
                              [&](int lane, const Vector4* triangle, Vector4& result)
                              {
                                  // A present lane may write up to 18 entries to each of its
                                  // arrays.
                                  const Outputs& o = outputs[lane];
                                  BoxTriangleContact::CollideMasked(result, box, triangle, offset, capFlags,
                                                                    o.normals, o.normals2, o.trianglePoints,
                                                                    o.boxPoints, *o.count);
                              });
}
} // namespace ko::collision
