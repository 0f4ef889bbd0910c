/*
 * Tests one segment against one poly soup, four triangles at a time, and reports any hit, the
 * closest hit or a list of hits. Each query first decodes the soup's vertices onto the stack, then
 * PolySoupWalk::Walk hands groups of up to four lanes to a lambda, which runs TestGroup and reads
 * the lane mask and times. The lambda's return value steers the walk: true ends it, false goes on.
 * The public functions only pick a query template and its face rule.
 */
#include "collision/queries/poly_soup_segment.h"

#include "collision/queries/lane_rows.h"
#include "collision/queries/poly_soup_walk.h"
#include "collision/queries/segment_triangle4.h"

namespace
{
using PolySoupWalk::Group;

enum class Faces
{
    Front,
    Both
};

// One test of the walk: lane k's hit in mask lane k, its time in t[k].
template <Faces F>
void TestGroup(const Group& g, const Vector4& p0, const Vector4& p1, __m128& mask, Vector4 (&t)[4])
{
    Vector4 m;
    if (g.quadPair)
    {
        // A quad's lanes hold the triangles (q0, q1, q2) and (q3, q2, q1), so the fourth corner is
        // the first vertex of the second lane. Lanes 0 and 1 belong to the first quad, lanes 2 and
        // 3 to the second.
        const Vector4 &q0 = *g.v[0][0], &q1 = *g.v[0][1], &q2 = *g.v[0][2], &q3 = *g.v[1][0];
        const Vector4 &r0 = *g.v[2][0], &r1 = *g.v[2][1], &r2 = *g.v[2][2], &r3 = *g.v[3][0];
        if constexpr (F == Faces::Front)
            SegmentTriangle4::TestQuadPairFrontFaces(m, q0, q1, q2, q3, r0, r1, r2, r3, p0, p1, t[0], t[1],
                                                     t[2], t[3]);
        else
            SegmentTriangle4::TestQuadPairBothSides(m, q0, q1, q2, q3, r0, r1, r2, r3, p0, p1, t[0], t[1],
                                                    t[2], t[3]);
    }
    else
    {
        if constexpr (F == Faces::Front)
            SegmentTriangle4::TestFrontFaces(m, *g.v[0][0], *g.v[0][1], *g.v[0][2], *g.v[1][0], *g.v[1][1],
                                             *g.v[1][2], *g.v[2][0], *g.v[2][1], *g.v[2][2], *g.v[3][0],
                                             *g.v[3][1], *g.v[3][2], p0, p1, t[0], t[1], t[2], t[3]);
        else
            SegmentTriangle4::TestBothSides(m, *g.v[0][0], *g.v[0][1], *g.v[0][2], *g.v[1][0], *g.v[1][1],
                                            *g.v[1][2], *g.v[2][0], *g.v[2][1], *g.v[2][2], *g.v[3][0],
                                            *g.v[3][1], *g.v[3][2], p0, p1, t[0], t[1], t[2], t[3]);
    }
    mask = KoMathVPU::Load(m);
}

__m128 SplatWord(uint32_t word)
{
    // Reinterprets the bits instead of converting the number: tag 7 stays 0x00000007 in each lane.
    // The result may be moved and stored, but float arithmetic on it would destroy the tag.
    return _mm_castsi128_ps(_mm_set1_epi32(int32_t(word)));
}

// The record of a hit triangle: vertices, unit normal, point at time t, time and tag.
void BuildHit(BatchHit& out, __m128 a, __m128 b, __m128 c, __m128 t, __m128 tag, const Vector4& p0,
              const Vector4& p1)
{
    // For a (100, 10, 100), b (100, 10, 200) and c (200, 10, 100) the edges are (0, 0, 100) and
    // (100, 0, -100). Their cross product is (0, 10000, 0), so the unit normal is +y; swapping two
    // vertices would turn it round.
    const __m128 n = KoMathVPU::Cross3(_mm_sub_ps(b, a), _mm_sub_ps(c, b));
    const __m128 P0 = KoMathVPU::Load(p0);
    KoMathVPU::Store(out.a, a);
    KoMathVPU::Store(out.b, b);
    KoMathVPU::Store(out.c, c);
    KoMathVPU::Store(out.normal, _mm_mul_ps(n, KoMathVPU::ReciprocalSqrtRefined(KoMathVPU::Dot3(n, n))));
    // The time is a fraction of the segment, not a distance: from y = 60 to y = 0, time 5/6 gives
    // y = 10. For a closest-hit query without a hit, time 2.0 puts this point past p1.
    KoMathVPU::Store(out.point, _mm_add_ps(P0, _mm_mul_ps(_mm_sub_ps(KoMathVPU::Load(p1), P0), t)));
    KoMathVPU::Store(out.time, t);
    // An aligned store: the tag array sits at offset 96, so the record itself has to start on a
    // 16-byte boundary.
    _mm_store_ps(reinterpret_cast<float*>(out.tag), tag);
}

template <Faces F>
Vector4& AnyHit(Vector4& outMask, const PolySoup& soup, const Vector4& p0, const Vector4& p1)
{
    // Polygon indices are 8-bit, so 256 entries cover whatever a polygon can refer to.
    alignas(16) Vector4 vertices[256];
    PolySoup::DecompressVertices(vertices, soup);
    const bool hit = PolySoupWalk::Walk(soup, vertices,
                                        [&](const Group& g)
                                        {
                                            __m128 mask;
                                            Vector4 t[4];
                                            TestGroup<F>(g, p0, p1, mask, t);
                                            // A group may fill fewer than four lanes, and the rest
                                            // must not count as hits. With 2 lanes in use the
                                            // filter is (1 << 2) - 1 = 3, so a raw mask of 1100 in
                                            // binary becomes 0.
                                            return (_mm_movemask_ps(mask) & ((1 << g.lanes) - 1)) != 0;
                                        });
    KoMathVPU::Store(outMask, hit ? QueryLanes::AllTrue() : _mm_setzero_ps());
    return outMask;
}

template <Faces F>
Vector4& ClosestHit(Vector4& outMask, const PolySoup& soup, const Vector4& p0, const Vector4& p1,
                    BatchHit& outHit)
{
    alignas(16) Vector4 vertices[256];
    PolySoup::DecompressVertices(vertices, soup);
    Vector4 bestA{}, bestB{}, bestC{}, bestTag{};
    // Starts beyond the segment's end at 1.0, so a real hit always beats it.
    Vector4 bestTime{2.0f, 2.0f, 2.0f, 2.0f};
    const Vector4 noHit{2.0f, 2.0f, 2.0f, 2.0f};
    PolySoupWalk::Walk(soup, vertices,
                       [&](const Group& g)
                       {
                           __m128 mask;
                           Vector4 t[4];
                           TestGroup<F>(g, p0, p1, mask, t);
                           for (int lane = 0; lane < g.lanes; ++lane)
                           {
                               Vector4 tag;
                               KoMathVPU::Store(tag, SplatWord(g.polygon[lane]->tag));
                               // A missed lane enters with time 2.0 instead of its computed one,
                               // which could be small enough to displace a real hit. Such a lane
                               // may still leave its vertices in the best record while nothing has
                               // been hit, so only the time and mask tell a hit from a miss.
                               SegmentTriangle4::KeepClosest(*g.v[lane][0], *g.v[lane][1], *g.v[lane][2],
                                                             QueryLanes::LaneSet(mask, lane) ? t[lane]
                                                                                             : noHit,
                                                             tag, bestA, bestB, bestC, bestTime, bestTag);
                           }
                           // The walk has to run to its end, since a later group can hold a nearer
                           // triangle.
                           return false;
                       });
    BuildHit(outHit, KoMathVPU::Load(bestA), KoMathVPU::Load(bestB), KoMathVPU::Load(bestC),
             KoMathVPU::Load(bestTime), KoMathVPU::Load(bestTag), p0, p1);
    // The mask is derived from the best time alone: 2.0 fails the comparison and gives zeros,
    // while a hit exactly at the segment's end, 1.0, passes.
    KoMathVPU::Store(outMask, _mm_cmple_ps(KoMathVPU::Load(bestTime), _mm_set1_ps(1.0f)));
    return outMask;
}

template <Faces F>
int32_t AllHits(const PolySoup& soup, const Vector4& p0, const Vector4& p1, BatchHit* outHits, int32_t room)
{
    // Zero or negative room returns before the decode, and outHits is not touched.
    if (room <= 0)
        return 0;
    alignas(16) Vector4 vertices[256];
    PolySoup::DecompressVertices(vertices, soup);
    int32_t count = 0;
    PolySoupWalk::Walk(soup, vertices,
                       [&](const Group& g)
                       {
                           __m128 mask;
                           Vector4 t[4];
                           TestGroup<F>(g, p0, p1, mask, t);
                           for (int lane = 0; lane < g.lanes; ++lane)
                           {
                               if (!QueryLanes::LaneSet(mask, lane))
                                   continue;
                               if (count >= room)
                                   return true;
                               BuildHit(outHits[count], KoMathVPU::Load(*g.v[lane][0]),
                                        KoMathVPU::Load(*g.v[lane][1]), KoMathVPU::Load(*g.v[lane][2]),
                                        KoMathVPU::Load(t[lane]), SplatWord(g.polygon[lane]->tag), p0, p1);
                               // Stops the walk as soon as the last slot is filled. A return value
                               // equal to room therefore does not tell whether further triangles
                               // would have been hit: five hits with room 2 return 2.
                               if (++count >= room)
                                   return true;
                           }
                           return false;
                       });
    return count;
}
} // namespace

Vector4& PolySoupSegment::AnyHitBothSides(Vector4& outMask, const PolySoup& soup, const Vector4& p0,
                                          const Vector4& p1)
{
    return AnyHit<Faces::Both>(outMask, soup, p0, p1);
}

Vector4& PolySoupSegment::AnyHitFrontFaces(Vector4& outMask, const PolySoup& soup, const Vector4& p0,
                                           const Vector4& p1)
{
    return AnyHit<Faces::Front>(outMask, soup, p0, p1);
}

// The segment-list job calls this once per candidate soup and compares the returned times itself,
// so time and mask must be valid even when nothing was hit.
Vector4& PolySoupSegment::ClosestHitFrontFaces(Vector4& outMask, const PolySoup& soup, const Vector4& p0,
                                               const Vector4& p1, BatchHit& outHit)
{
    return ClosestHit<Faces::Front>(outMask, soup, p0, p1, outHit);
}

Vector4& PolySoupSegment::ClosestHitBothSides(Vector4& outMask, const PolySoup& soup, const Vector4& p0,
                                              const Vector4& p1, BatchHit& outHit)
{
    return ClosestHit<Faces::Both>(outMask, soup, p0, p1, outHit);
}

// Records are not sorted by time. For triangles stacked upwards under a falling segment, the first
// record has the largest time, so a caller that wants the nearest must compare times or use the
// closest-hit query.
int32_t PolySoupSegment::AllHitsFrontFaces(const PolySoup& soup, const Vector4& p0, const Vector4& p1,
                                           BatchHit* outHits, int32_t room)
{
    return AllHits<Faces::Front>(soup, p0, p1, outHits, room);
}

int32_t PolySoupSegment::AllHitsBothSides(const PolySoup& soup, const Vector4& p0, const Vector4& p1,
                                          BatchHit* outHits, int32_t room)
{
    return AllHits<Faces::Both>(soup, p0, p1, outHits, room);
}
