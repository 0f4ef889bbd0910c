/*
 * Tests points and moving spheres against the convex region behind a set of planes, each holding a
 * normal in x, y, z and an offset w, with signed distance n.p - w. Point queries look for the
 * greatest distance, which is at most 0 inside. Sweeps move the planes out by the radius, take the
 * latest entry among them and check the centre there against the whole set. The full sphere sweep
 * goes on to the edges when that entry does not land on a face. The scans do no bounds checks, so
 * a record has to satisfy ValidatePlaneSetRecord beforehand.
 */
#include "collision/primitives/plane_set.h"

#include <initializer_list>
#include <limits>

#include "collision/primitives/line_primitives.h"

namespace ko::collision
{
namespace
{
using namespace Simd;

// Four planes, one per lane: their components transposed, and the planes themselves.
struct PlaneGroup
{
    // After the transpose x holds the four normals' x components, and so on, with the offsets in
    // w.
    __m128 x, y, z, w;
    // Kept untransposed so that a winning plane can be returned as stored.
    __m128 plane[4];
};

// The planes in groups of four from the last group down; only the first group visited wraps.
template <class Visit> void PlaneSetScan(const Vector4* planes, uint32_t n, Visit visit)
{
    if (n == 0)
        return;
    // The base is signed so that the countdown can pass below 0 and stop. n = 5 starts at (5 - 1)
    // & ~3 = 4, then visits 0.
    for (int64_t base = int64_t((n - 1) & ~3u); base >= 0; base -= 4)
    {
        PlaneGroup g;
        // The modulo fills a short group with planes from the start: n = 5 loads 4, 0, 1, 2 and
        // then 0, 1, 2, 3. Repeats cannot change a maximum.
        for (int k = 0; k < 4; ++k)
            g.plane[k] = Load(planes[uint32_t(base + k) % n]);
        g.x = g.plane[0];
        g.y = g.plane[1];
        g.z = g.plane[2];
        g.w = g.plane[3];
        _MM_TRANSPOSE4_PS(g.x, g.y, g.z, g.w);
        visit(g);
    }
}

// (z-term + y-term) + x-term of each lane's normal with q.
__m128 PlaneDots(const PlaneGroup& g, __m128 q)
{
    return _mm_add_ps(
        _mm_add_ps(_mm_mul_ps(g.z, KoMathVPU::SplatZ(q)), _mm_mul_ps(g.y, KoMathVPU::SplatY(q))),
        _mm_mul_ps(g.x, KoMathVPU::SplatX(q)));
}

__m128 PlaneDistances(const PlaneGroup& g, __m128 p)
{
    return _mm_sub_ps(PlaneDots(g, p), g.w);
}

__m128 PlaneLaneMask(__m128 mask, int lane)
{
    switch (lane)
    {
    case 0:
        return KoMathVPU::SplatX(mask);
    case 1:
        return KoMathVPU::SplatY(mask);
    case 2:
        return KoMathVPU::SplatZ(mask);
    default:
        return KoMathVPU::SplatW(mask);
    }
}

// Per-lane running maximum and the plane that gave it.
struct PlaneLaneMax
{
    // Below any ordinary distance. If nothing is taken, the lane ends with this value and a zero
    // plane, which is how an entry scan without an entering plane shows.
    __m128 value = _mm_set1_ps(-std::numeric_limits<float>::max());
    __m128 plane[4] = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};

    void Take(__m128 candidate, __m128 allowed, const PlaneGroup& g)
    {
        // Equal candidates do not replace, so the plane visited first keeps its lane. A NaN
        // candidate compares false and is never stored.
        const __m128 greater = _mm_and_ps(allowed, _mm_cmpgt_ps(candidate, value));
        value = Select(greater, candidate, value);
        // Lane k of the mask is spread over a whole vector, because plane[k] must be replaced in
        // full or not at all.
        for (int k = 0; k < 4; ++k)
            plane[k] = Select(PlaneLaneMask(greater, k), g.plane[k], plane[k]);
    }
};

float PlaneLane(__m128 v, int lane)
{
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, v);
    return lanes[lane];
}

struct PlaneWinner
{
    __m128 value; // splat
    __m128 plane;
};

// Lanes 0 and 1, lanes 2 and 3, then the two winners; a later one only when strictly greater.
PlaneWinner PlaneReducePairwise(const PlaneLaneMax& m)
{
    // Returns a on a tie, so the lower lane wins within a pair, and the low pair wins over the
    // high one.
    auto pick = [&](int a, int b) { return PlaneLane(m.value, b) > PlaneLane(m.value, a) ? b : a; };
    const int low = pick(0, 1);
    const int high = pick(2, 3);
    const int lane = pick(low, high);
    return {_mm_set1_ps(PlaneLane(m.value, lane)), m.plane[lane]};
}

// Lanes 0 to 3 in turn, a later one only when strictly greater.
PlaneWinner PlaneReduceInOrder(const PlaneLaneMax& m)
{
    int lane = 0;
    for (int k = 1; k < 4; ++k)
        if (PlaneLane(m.value, k) > PlaneLane(m.value, lane))
            lane = k;
    return {_mm_set1_ps(PlaneLane(m.value, lane)), m.plane[lane]};
}

__m128 PlanePlainMax(__m128 v)
{
    return _mm_max_ps(_mm_max_ps(KoMathVPU::SplatX(v), KoMathVPU::SplatY(v)),
                      _mm_max_ps(KoMathVPU::SplatZ(v), KoMathVPU::SplatW(v)));
}

PlaneWinner PlaneMaxDistanceOf(const Vector4* planes, uint32_t n, __m128 p)
{
    PlaneLaneMax m;
    // Zero equals zero in each lane, giving a mask of set bits: no plane is excluded here.
    const __m128 all = _mm_cmpeq_ps(_mm_setzero_ps(), _mm_setzero_ps());
    PlaneSetScan(planes, n, [&](const PlaneGroup& g) { m.Take(PlaneDistances(g, p), all, g); });
    return PlaneReducePairwise(m);
}

// The greatest distance alone, as the plain maximum of the lanes.
__m128 PlaneMaxDistanceValue(const Vector4* planes, uint32_t n, __m128 p)
{
    __m128 value = _mm_set1_ps(-std::numeric_limits<float>::max());
    PlaneSetScan(planes, n,
                 [&](const PlaneGroup& g)
                 {
                     const __m128 d = PlaneDistances(g, p);
                     // The same comparison as in PlaneLaneMax, without the cost of carrying the
                     // planes along.
                     value = Select(_mm_cmpgt_ps(d, value), d, value);
                 });
    return PlanePlainMax(value);
}

struct PlaneEntry
{
    __m128 t;        // splat
    __m128 plane;    // as stored
    __m128 distance; // the greatest N, splat
};

PlaneEntry PlaneEntryScan(const Vector4* planes, uint32_t n, __m128 o, __m128 v, __m128 r)
{
    // Bounds on the approach speed D. Planes the motion runs along or leaves through cannot give
    // an entry, and a D near 0 would make t huge.
    const __m128 limit = _mm_set1_ps(1e-5f);
    const __m128 approach = _mm_set1_ps(-1e-5f);
    PlaneLaneMax entry;
    __m128 distance = _mm_set1_ps(-std::numeric_limits<float>::max());
    PlaneSetScan(planes, n,
                 [&](const PlaneGroup& g)
                 {
                     // Negative when the motion goes against the normal, that is, into the region.
                     const __m128 D = PlaneDots(g, v);
                     // o - (w + r)*n, then its dot with n, lane by lane.
                     const __m128 moved = _mm_add_ps(g.w, r);
                     const __m128 qx = _mm_sub_ps(KoMathVPU::SplatX(o), _mm_mul_ps(moved, g.x));
                     const __m128 qy = _mm_sub_ps(KoMathVPU::SplatY(o), _mm_mul_ps(moved, g.y));
                     const __m128 qz = _mm_sub_ps(KoMathVPU::SplatZ(o), _mm_mul_ps(moved, g.z));
                     // For a unit normal N is o.n - w - r, the distance of o from the plane moved
                     // out by r.
                     const __m128 N = _mm_add_ps(_mm_add_ps(_mm_mul_ps(qz, g.z), _mm_mul_ps(qy, g.y)),
                                                 _mm_mul_ps(qx, g.x));
                     // Solves N + t*D = 0. With n = (1, 0, 0), w = 1, r = 0.5, o = (4, 0, 0) and v
                     // = (-1, 0, 0): N = 2.5, D = -1, t = 2.5, so the centre stops at x = 1.5. A D
                     // of 0 gives no usable t, but the entering mask rejects it.
                     const __m128 t = _mm_mul_ps(Negate(N), ReciprocalOneStep(D));
                     const __m128 entering =
                         _mm_and_ps(_mm_cmplt_ps(D, approach), _mm_cmpgt_ps(Abs(D), limit));
                     // The centre is behind all the moved planes only after crossing the last of
                     // them, hence the greatest t.
                     entry.Take(t, entering, g);
                     // Taken over all planes, entering or not: a maximum of at most 0 means o
                     // starts within the moved planes.
                     distance = Select(_mm_cmpgt_ps(N, distance), N, distance);
                 });
    const PlaneWinner best = PlaneReduceInOrder(entry);
    return {best.value, best.plane, PlanePlainMax(distance)};
}

__m128 PlaneBelowRelative(__m128 a, __m128 b, __m128 c, __m128 d)
{
    // The shared test works on Vector4 references, so the registers go through memory.
    Vector4 out, av, bv, cv, dv;
    Store(av, a);
    Store(bv, b);
    Store(cv, c);
    Store(dv, d);
    DifferenceBelowRelativeTolerance(out, av, bv, cv, dv);
    return Load(out);
}

__m128 PlaneSplatW(__m128 v)
{
    return KoMathVPU::SplatW(v);
}

__m128 PlaneAllTrue()
{
    return _mm_cmpeq_ps(_mm_setzero_ps(), _mm_setzero_ps());
}

struct PlaneFaceContact
{
    PlaneEntry entry;
    __m128 centre; // o + t*v
    __m128 contact;
};

// The entry scan and whether the centre at entry lies within r of every plane.
PlaneFaceContact PlaneFaceContactOf(const Vector4* planes, uint32_t n, __m128 o, __m128 v, __m128 r)
{
    PlaneFaceContact f;
    f.entry = PlaneEntryScan(planes, n, o, v, r);
    // With no entering plane, t is still the scan's large negative start value, so this centre is
    // meaningless and callers must also look at t.
    f.centre = _mm_add_ps(o, _mm_mul_ps(f.entry.t, v));
    // The latest entry alone proves nothing: the path may already have left through another plane,
    // and then this distance exceeds r.
    const __m128 dmax = PlaneMaxDistanceValue(planes, n, f.centre);
    // The tolerance follows the sizes of t and the plane offset: t = 2.5 and w = 1 allow 3.5*5e-6
    // = 1.75e-5 beyond r.
    f.contact = PlaneBelowRelative(dmax, r, f.entry.t, PlaneSplatW(f.entry.plane));
    return f;
}

bool PlaneSetAcceptsRange(size_t size, uint64_t offset, uint64_t count)
{
    // The offset is checked first so that the subtraction cannot wrap, and dividing avoids
    // overflow in count*16. Size 100 with offset 36 leaves 64 bytes, room for 4 vectors.
    return offset <= size && count <= (size - offset) / 16;
}
} // namespace

// Checks a raw record in the order its words become readable: size, word alignment, plane count,
// then the ranges the words describe. The first failure decides the status.
PlaneSetStatus ValidatePlaneSetRecord(const void* record, size_t size, PlaneSetForm form)
{
    const bool compact = form == PlaneSetForm::Compact;
    if (size < (compact ? sizeof(PlaneSetCompactRecord) : sizeof(PlaneSetRecord)))
        return PlaneSetStatus::TooSmall;
    const uintptr_t address = reinterpret_cast<uintptr_t>(record);
    if (address % 4 != 0)
        return PlaneSetStatus::Misaligned;
    const auto* words = static_cast<const uint32_t*>(record);
    // The two forms keep the plane count in different words.
    const uint32_t n = compact ? words[2] : words[4];
    if (n == 0)
        return PlaneSetStatus::NoPlanes;
    // The plane offset counts from word 0 itself, which is the record start.
    const int64_t planes = int64_t(int32_t(words[0]));
    if (planes < 0 || !PlaneSetAcceptsRange(size, uint64_t(planes), n))
        return PlaneSetStatus::PlanesOutside;
    // The address itself need only be a multiple of 4; what must land on 16 bytes is the sum of
    // address and offset.
    if ((address + uint64_t(planes)) % 16 != 0)
        return PlaneSetStatus::Misaligned;
    if (compact)
        return PlaneSetStatus::Valid;
    const uint32_t edges = words[6];
    // Both edge arrays share one count. With no edges their alignment is not checked, but each
    // offset must still lie within size.
    for (const uint32_t offset : {words[1], words[2]})
    {
        // Edge points are read with aligned loads like the planes.
        if (edges != 0 && (address + offset) % 16 != 0)
            return PlaneSetStatus::Misaligned;
        if (!PlaneSetAcceptsRange(size, offset, edges))
            return PlaneSetStatus::EdgesOutside;
    }
    return PlaneSetStatus::Valid;
}

Vector4& PlaneSetWithinDistanceMask(Vector4& out, const PlaneSetRecord& set, const Vector4& ref,
                                    const Vector4& p, const Vector4& scale)
{
    const PlaneWinner best = PlaneMaxDistanceOf(set.Planes(), set.planeCount, Load(p));
    // Accepts p up to ref from the planes, plus a rounding allowance taken from scale and the
    // winning plane's w.
    Store(out, PlaneBelowRelative(best.value, Load(ref), Load(scale), PlaneSplatW(best.plane)));
    return out;
}

Vector4& PlaneSetSweepEntry(Vector4& outT, Vector4& outPlane, Vector4& outDistance, const PlaneSetRecord& set,
                            const Vector4& o, const Vector4& v, const Vector4& r)
{
    // The scan finishes before the first store, so an output may share storage with o, v or r. The
    // same holds for the compact variant.
    const PlaneEntry entry = PlaneEntryScan(set.Planes(), set.planeCount, Load(o), Load(v), Load(r));
    Store(outT, entry.t);
    Store(outPlane, entry.plane);
    Store(outDistance, entry.distance);
    return outT;
}

Vector4& PlaneSetSweepEntryCompact(Vector4& outT, Vector4& outPlane, Vector4& outDistance,
                                   const PlaneSetCompactRecord& set, const Vector4& o, const Vector4& v,
                                   const Vector4& r)
{
    const PlaneEntry entry = PlaneEntryScan(set.Planes(), set.planeCount, Load(o), Load(v), Load(r));
    Store(outT, entry.t);
    Store(outPlane, entry.plane);
    Store(outDistance, entry.distance);
    return outT;
}

Vector4& PlaneSetMaxDistance(Vector4& out, const PlaneSetRecord& set, const Vector4& p)
{
    Store(out, PlaneMaxDistanceOf(set.Planes(), set.planeCount, Load(p)).value);
    return out;
}

Vector4& PlaneSetMaxDistanceCompact(Vector4& out, const PlaneSetCompactRecord& set, const Vector4& p)
{
    Store(out, PlaneMaxDistanceOf(set.Planes(), set.planeCount, Load(p)).value);
    return out;
}

Vector4& PlaneSetMaxDistanceBelow(Vector4& out, const PlaneSetRecord& set, const Vector4& b, const Vector4& p,
                                  const Vector4& c, const Vector4& d)
{
    const __m128 dmax = PlaneMaxDistanceOf(set.Planes(), set.planeCount, Load(p)).value;
    // Unlike PlaneSetWithinDistanceMask, the caller supplies both terms of the tolerance, so the
    // winning plane is not needed.
    Store(out, PlaneBelowRelative(dmax, Load(b), Load(c), Load(d)));
    return out;
}

Vector4& PlaneSetMaxDistanceBelowCompact(Vector4& out, const PlaneSetCompactRecord& set, const Vector4& b,
                                         const Vector4& p, const Vector4& c, const Vector4& d)
{
    const __m128 dmax = PlaneMaxDistanceOf(set.Planes(), set.planeCount, Load(p)).value;
    Store(out, PlaneBelowRelative(dmax, Load(b), Load(c), Load(d)));
    return out;
}

void PlaneSetMaxDistancePlane(Vector4& outDistance, Vector4& outPlane, const PlaneSetRecord& set,
                              const Vector4& p)
{
    const PlaneWinner best = PlaneMaxDistanceOf(set.Planes(), set.planeCount, Load(p));
    Store(outDistance, best.value);
    Store(outPlane, best.plane);
}

// Tells whether p, dropped onto the plane it is farthest outside of, lands on that face. For a
// cube of half size 1, (3, 0, 0) lands on (1, 0, 0) and passes; (3, 2, 0) lands on (1, 2, 0),
// still 1 outside the y plane, and fails.
Vector4& PlaneSetProjectionInsideMask(Vector4& out, const PlaneSetRecord& set, const Vector4& p)
{
    const Vector4* planes = set.Planes();
    const PlaneWinner best = PlaneMaxDistanceOf(planes, set.planeCount, Load(p));
    // The whole plane vector scaled by d: x, y, z of the result are p projected onto its plane.
    const __m128 projected = _mm_sub_ps(Load(p), _mm_mul_ps(best.value, best.plane));
    const __m128 again = PlaneMaxDistanceValue(planes, set.planeCount, projected);
    Store(out, PlaneBelowRelative(again, _mm_setzero_ps(), PlaneSplatW(best.plane), best.value));
    return out;
}

// The mask says only that the centre at t touches the moved planes. It does not limit t, so a
// contact behind the start or past the end of the sweep must be ruled out by the caller.
void PlaneSetSweepFaceContact(Vector4& outMask, Vector4& outT, Vector4& outPlane, Vector4& outMaxDistance,
                              const PlaneSetRecord& set, const Vector4& o, const Vector4& v, const Vector4& r)
{
    const PlaneFaceContact f = PlaneFaceContactOf(set.Planes(), set.planeCount, Load(o), Load(v), Load(r));
    Store(outT, f.entry.t);
    Store(outPlane, f.entry.plane);
    Store(outMaxDistance, f.entry.distance);
    Store(outMask, f.contact);
}

void PlaneSetSweepFaceContactCopy(Vector4& outMask, Vector4& outT, Vector4& outPlane, Vector4& outMaxDistance,
                                  const PlaneSetRecord& set, const Vector4& o, const Vector4& v,
                                  const Vector4& r)
{
    PlaneSetSweepFaceContact(outMask, outT, outPlane, outMaxDistance, set, o, v, r);
}

void PlaneSetSweepSphereFaces(Vector4& outHit, Vector4& outStartInside, Vector4& outT, Vector4& outPlane,
                              const PlaneSetCompactRecord& set, const Vector4& o, const Vector4& v,
                              const Vector4& L, const Vector4& r)
{
    const __m128 zero = _mm_setzero_ps();
    const PlaneFaceContact f = PlaneFaceContactOf(set.Planes(), set.planeCount, Load(o), Load(v), Load(r));
    const __m128 t = f.entry.t;
    // Limits the contact to the sweep, 0 <= t <= L.
    __m128 hit = _mm_and_ps(f.contact, _mm_and_ps(_mm_cmple_ps(zero, t), _mm_cmple_ps(t, Load(L))));
    // Here starting inside means inside the planes moved out by r, so a sphere that merely
    // overlaps a face already counts.
    const __m128 startInside = _mm_cmple_ps(f.entry.distance, zero);
    hit = _mm_andnot_ps(startInside, hit);
    Store(outT, t);
    Store(outPlane, f.entry.plane);
    Store(outHit, hit);
    Store(outStartInside, startInside);
}

// Sweeps against the faces first and tries the edges only where the moved planes, which keep sharp
// corners, reach further than a true sphere would. Four outcomes are possible: a miss, a face hit,
// a start in contact, or the result of the edge sweep.
void PlaneSetSweepSphere(Vector4& outHit, Vector4& outStartInside, Vector4& outT, Vector4& outNormal,
                         const PlaneSetRecord& set, const Vector4& o, const Vector4& v, const Vector4& L,
                         const Vector4& r)
{
    const __m128 zero = _mm_setzero_ps();
    const __m128 origin = Load(o);
    const __m128 radius = Load(r);
    const __m128 length = Load(L);
    const Vector4* planes = set.Planes();
    const PlaneFaceContact f = PlaneFaceContactOf(planes, set.planeCount, origin, Load(v), radius);
    const __m128 t = f.entry.t;
    const __m128 nmax = f.entry.distance;
    Store(outT, t);
    Store(outNormal, f.entry.plane);
    // A negative t is let through when o is already within the moved planes, because the sphere
    // may then be touching at the start; the branches below sort that out.
    __m128 hit = _mm_and_ps(_mm_and_ps(f.contact, _mm_cmple_ps(t, length)),
                            _mm_or_ps(_mm_cmpge_ps(t, zero), _mm_cmple_ps(nmax, zero)));
    // The distance already has r taken off, so at most -r means that the centre itself is behind
    // all the planes.
    const __m128 startInside = _mm_cmple_ps(nmax, Negate(radius));
    hit = _mm_andnot_ps(startInside, hit);
    Store(outHit, hit);
    Store(outStartInside, startInside);
    // Missing the moved planes misses the grown region; with r = 0 the face contact is exact.
    if (_mm_movemask_ps(hit) != 0xF || _mm_cvtss_f32(radius) == 0.0f)
        return;

    // The start lies outside the moved planes, so t is a real first contact with them.
    if (_mm_movemask_ps(_mm_cmpgt_ps(nmax, zero)) == 0xF)
    {
        // The contact point on the entry plane itself: on the face, the face hit stands.
        const __m128 contact = _mm_sub_ps(f.centre, _mm_mul_ps(radius, f.entry.plane));
        const PlaneWinner on = PlaneMaxDistanceOf(planes, set.planeCount, contact);
        if (_mm_movemask_ps(PlaneBelowRelative(on.value, zero, t, PlaneSplatW(on.plane))) == 0xF)
            return;
    }
    else
    {
        Vector4 touching;
        // The start is within the moved planes but its centre is not inside the set. If it
        // projects onto a face, the sphere touches that face from the outset, which is reported as
        // a start inside and not as a hit.
        PlaneSetProjectionInsideMask(touching, set, o);
        outStartInside = touching;
        if (_mm_movemask_ps(Load(touching)) != 0)
        {
            Store(outHit, zero);
            return;
        }
    }
    // The edge sweep accepts only parameters below the incoming t, so the face result must be
    // replaced by the largest float. If no edge is hit, this value stays in outT, while outNormal
    // keeps the entry plane.
    Store(outT, _mm_set1_ps(std::numeric_limits<float>::max()));
    Vector4 edgeInside;
    PlaneSetSweepSphereEdges(outT, edgeInside, outNormal, set, o, v, L, r);
    const __m128 te = Load(outT);
    Store(outStartInside, Load(edgeInside));
    Store(outHit,
          _mm_andnot_ps(Load(edgeInside), _mm_and_ps(_mm_cmple_ps(zero, te), _mm_cmple_ps(te, length))));
}

// Sweeps the sphere's centre against a capsule of radius r about each edge: first the infinite
// cylinder, then an end sphere if the cylinder is met beyond the edge. t and normal are read as
// the best result so far and change only for a nearer contact. The end-sphere step needs v to be
// of unit length.
void PlaneSetSweepSphereEdges(Vector4& t, Vector4& outStartInside, Vector4& normal, const PlaneSetRecord& set,
                              const Vector4& o, const Vector4& v, const Vector4& L, const Vector4& r)
{
    const __m128 zero = _mm_setzero_ps();
    const __m128 half = Half();
    const __m128 origin = Load(o);
    const __m128 dir = Load(v);
    const __m128 length = Load(L);
    const __m128 radius = Load(r);
    const __m128 rr = _mm_mul_ps(radius, radius);
    const __m128 lv = _mm_mul_ps(length, dir);
    __m128 best = Load(t);
    __m128 bestNormal = Load(normal);
    __m128 anyInside = zero;
    const Vector4* starts = set.EdgeStarts();
    const Vector4* ends = set.EdgeEnds();
    for (uint32_t i = 0; i < set.edgeCount; ++i)
    {
        const __m128 A = Load(starts[i]);
        const __m128 B = Load(ends[i]);
        const __m128 e = _mm_sub_ps(B, A);
        const __m128 w = _mm_sub_ps(origin, A);
        const __m128 ee = Dot3(e, e);
        const __m128 vv = Dot3(dir, dir);
        const __m128 ve = Dot3(dir, e);
        const __m128 we = Dot3(w, e);
        const __m128 vw = Dot3(dir, w);
        // Approaches 0 as edge and path become parallel, where s and tau lose their meaning.
        const __m128 det = _mm_sub_ps(_mm_mul_ps(ee, vv), _mm_mul_ps(ve, ve));
        const __m128 rdet = ReciprocalOneStep(det);
        const __m128 s = _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(we, vv), _mm_mul_ps(vw, ve)), rdet);
        const __m128 tau = _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(we, ve), _mm_mul_ps(ee, vw)), rdet);
        // The vector between the closest points of the two infinite lines; neither parameter is
        // clamped.
        const __m128 gap =
            _mm_sub_ps(_mm_add_ps(A, _mm_mul_ps(s, e)), _mm_add_ps(origin, _mm_mul_ps(tau, dir)));
        // Lines that never come within r are skipped; near-parallel ones are tried anyway.
        const __m128 near =
            _mm_or_ps(_mm_cmple_ps(Dot3(gap, gap), rr), _mm_cmplt_ps(det, _mm_set1_ps(1e-5f)));
        if (!LaneX(near))
            continue;

        const __m128 mid = _mm_mul_ps(half, _mm_add_ps(A, B));
        const __m128 u = _mm_mul_ps(e, ReciprocalSqrt(ee));
        const __m128 halfLength = _mm_mul_ps(half, _mm_sqrt_ps(ee));
        const __m128 m = _mm_sub_ps(origin, mid);
        // The offset of the start from the edge line, perpendicular to it. Shorter than r means
        // starting inside the infinite cylinder.
        const __m128 p = _mm_sub_ps(m, _mm_mul_ps(Dot3(m, u), u));
        const __m128 inside = _mm_cmplt_ps(Dot3(p, p), rr);

        const __m128 c = Cross3(dir, u);
        // With u a unit vector, g is the part of dir perpendicular to the edge, and has the same
        // length as c.
        const __m128 g = Cross3(u, c);
        const __m128 rg = ReciprocalOneStep(Dot3(g, lv));
        // The fraction of the sweep at which the centre is nearest the edge line.
        const __m128 a = _mm_mul_ps(Dot3(_mm_sub_ps(mid, origin), g), rg);
        const __m128 y = Dot3(_mm_add_ps(_mm_mul_ps(a, lv), m), c);
        // y is the miss distance times |c|, so disc is |c|^2*(r^2 - distance^2) and is negative
        // when the cylinder is missed.
        const __m128 disc = _mm_sub_ps(_mm_mul_ps(Dot3(c, c), rr), _mm_mul_ps(y, y));
        const __m128 root = _mm_sqrt_ps(disc);
        // Steps back from the nearest point to the cylinder surface. Path along x, length 10, r =
        // 1, an edge along z at x = 5, y = 0.6: a = 0.5, y = 0.6, root = 0.8, f = 0.5 - 0.08 =
        // 0.42, contact at 4.2.
        const __m128 f = _mm_sub_ps(a, _mm_mul_ps(root, rg));
        // True only for 0 < f < 1. A NaN f from a parallel path fails and counts as missed.
        const __m128 inOpen = _mm_cmplt_ps(Abs(_mm_sub_ps(f, half)), half);
        __m128 missed = _mm_or_ps(_mm_or_ps(_mm_xor_ps(inOpen, PlaneAllTrue()), _mm_cmplt_ps(a, zero)),
                                  _mm_or_ps(_mm_cmpeq_ps(Dot3(u, dir), One()), _mm_cmplt_ps(disc, zero)));
        // A start inside the cylinder has no entry ahead of it but may still meet an end sphere,
        // so it is not skipped.
        missed = _mm_andnot_ps(inside, missed);
        if (AnyLane(missed))
            continue;
        // Both choices point from the edge line to the centre; in the example above the second is
        // (-0.8, -0.6, 0).
        const __m128 cylinderNormal =
            Select(inside, Unit(p), Unit(_mm_sub_ps(_mm_mul_ps(y, c), _mm_mul_ps(root, g))));
        const __m128 cylinderParam = Select(inside, zero, _mm_mul_ps(f, length));

        // Position along the edge, measured from its middle, when the cylinder is met. Beyond
        // halfLength the edge has ended and its nearer end decides.
        const __m128 alpha = Dot3(_mm_add_ps(_mm_mul_ps(cylinderParam, dir), m), u);
        __m128 param, contactNormal, valid;
        if (LaneX(_mm_cmple_ps(Abs(alpha), halfLength)))
        {
            anyInside = _mm_or_ps(anyInside, inside);
            param = cylinderParam;
            contactNormal = cylinderNormal;
            // Starting inside is recorded in anyInside and gives no contact parameter.
            valid = _mm_xor_ps(inside, PlaneAllTrue());
        }
        else
        {
            const __m128 X = _mm_add_ps(_mm_mul_ps(Clamp(alpha, Negate(halfLength), halfLength), u), mid);
            const __m128 q = _mm_sub_ps(origin, X);
            const __m128 proj = Dot3(_mm_sub_ps(X, origin), dir);
            const __m128 off = _mm_add_ps(_mm_mul_ps(proj, dir), q);
            // off is the offset from the end point at closest approach, so a negative value means
            // the path passes the end sphere by.
            const __m128 sphereDisc = _mm_sub_ps(rr, Dot3(off, off));
            const __m128 startsIn = _mm_cmple_ps(Dot3(q, q), rr);
            const __m128 reaches = _mm_and_ps(_mm_cmpge_ps(proj, zero), _mm_cmpge_ps(sphereDisc, zero));
            // A sphere that is not reached gets param = length, which the strict upper bound in
            // valid rejects.
            param = Select(reaches,
                           _mm_min_ps(length, _mm_max_ps(zero, _mm_sub_ps(proj, _mm_sqrt_ps(sphereDisc)))),
                           length);
            param = Select(startsIn, zero, param);
            anyInside = _mm_or_ps(anyInside, startsIn);
            valid = _mm_and_ps(_mm_and_ps(_mm_cmplt_ps(zero, param), _mm_cmplt_ps(param, length)),
                               _mm_andnot_ps(startsIn, _mm_cmpge_ps(sphereDisc, zero)));
            contactNormal = Unit(_mm_add_ps(_mm_mul_ps(param, dir), q));
        }
        // Strictly nearer only, so when two edges meet at a struck corner the earlier edge keeps
        // the contact.
        if (LaneX(valid) && LaneX(_mm_cmplt_ps(param, best)))
        {
            best = param;
            bestNormal = contactNormal;
        }
    }
    Store(t, best);
    Store(normal, bestNormal);
    // Gathered over the edges that got this far, independently of best: a contact may be stored
    // although another edge reports a start inside, and the caller has to combine the two.
    Store(outStartInside, anyInside);
}
} // namespace ko::collision
