/*
 * Tests separating-axis candidates against a hull vertex described by the directions leaving it.
 * The functions load their vectors and pass them to the shared AxisLanes routines; FanLeaving
 * supplies the fan's part of the admission test by combining one test over the whole direction
 * list. Candidates go into the caller's best, so successive calls build on one another.
 * EdgeEdgeAxes walks the list itself, because there a direction is an edge with two neighbours.
 */
#include "collision/hulls/fan_candidates.h"

#include "collision/primitives/axis_candidate_lanes.h"

namespace ko::collision
{
namespace
{
using namespace Simd;

// The fan's directions three at a time from entry 0, at least one group: the two copies after
// the last entry keep each group inside real directions.
struct FanLeaving
{
    const VertexFan& fan;

    template <class Test> __m128 All(__m128 a, Test test) const
    {
        __m128 mask = AxisLanes::AllTrue();
        uint32_t k = 0;
        // With four directions the second group reads entries 3, 4 and 5, of which 4 and 5 repeat
        // 0 and 1. With three, one group is enough, since 3 < 3 ends the loop.
        do
        {
            const __m128 m0 = test(Load(fan.directions[k]), a);
            const __m128 m1 = test(Load(fan.directions[k + 1]), a);
            const __m128 m2 = test(Load(fan.directions[k + 2]), a);
            mask = _mm_and_ps(mask, _mm_and_ps(_mm_and_ps(m0, m1), m2));
            k += 3;
        } while (k < fan.count);
        return mask;
    }
    __m128 Above(__m128 a) const
    {
        return All(a, [](__m128 t, __m128 v) { return AxisLanes::Above(t, v); });
    }
    __m128 Below(__m128 a) const
    {
        return All(a, [](__m128 t, __m128 v) { return AxisLanes::Below(t, v); });
    }
};
} // namespace

void VertexFan::DirectionListAdmits(Vector4& out, const Vector4& v) const
{
    // The output is the comparison mask itself, to be used as lane bits and not as a number.
    Store(out, FanLeaving{*this}.Above(Load(v)));
}

void VertexFan::EdgeEdgeAxes(const Vector4& u, const Vector4& s1, const Vector4& s2, const Vector4& d,
                             Vector4& best) const
{
    const AxisLanes::Directions<2> sides = AxisLanes::Pair(Load(s1), Load(s2));
    for (uint32_t k = 0; k < count; ++k)
    {
        // Entry count is the wrap copy of entry 0.
        const __m128 before = Load(directions[k == 0 ? count - 1 : k - 1]);
        // Edge k is bounded by its neighbours in the fan: with four entries, k = 0 uses 3 and 1,
        // and k = 3 uses 2 and 4.
        AxisLanes::EdgeEdgeCandidate(Load(u), sides, Load(directions[k]),
                                     AxisLanes::Pair(before, Load(directions[k + 1])), Load(d),
                                     _mm_setzero_ps(), best);
    }
}

void AxisUpdateAtFanVertex(const VertexFan& fan, const Vector4& d, const Vector4& w, Vector4& best)
{
    // d is not normalized here, so the dot product is a distance only if the caller passes a unit
    // axis.
    AxisLanes::Offer(best, Load(d), Dot3(Load(d), Load(w)), FanLeaving{fan}.Above(Load(d)));
}

bool EdgeVertexAxisFan(const VertexFan& fan, const Vector4& u, const Vector4& d, const Vector4& r,
                       Vector4& best)
{
    return AxisLanes::EdgeVertexCandidate(Load(u), AxisLanes::NoDirections{}, FanLeaving{fan}, Load(d),
                                          Load(r), best);
}

bool EdgeVertexAxisFanOneSide(const VertexFan& fan, const Vector4& u, const Vector4& s1, const Vector4& d,
                              const Vector4& r, Vector4& best)
{
    return AxisLanes::EdgeVertexCandidate(Load(u), AxisLanes::Single(Load(s1)), FanLeaving{fan}, Load(d),
                                          Load(r), best);
}

bool EdgeVertexAxisFanTwoSides(const VertexFan& fan, const Vector4& u, const Vector4& s1, const Vector4& s2,
                               const Vector4& d, const Vector4& r, Vector4& best)
{
    return AxisLanes::EdgeVertexCandidate(Load(u), AxisLanes::Pair(Load(s1), Load(s2)), FanLeaving{fan},
                                          Load(d), Load(r), best);
}
} // namespace ko::collision
