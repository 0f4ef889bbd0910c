/*
 * Collects the directions of the half-edges leaving a hull vertex, and searches such half-edges
 * for an edge or face perpendicular to a direction. Both go round the vertex with NextLeaving,
 * from the twin of an incoming half-edge until that twin comes up again. The two builds share one
 * fill routine and differ in how they map a direction; count and key let it return early at a
 * vertex it already holds.
 */
#include "collision/hulls/vertex_fan.h"

namespace ko::collision
{
namespace
{
using namespace Simd;

template <class Map> void Fill(VertexFan& fan, uint32_t e, Map map)
{
    const ConvexHull& hull = *fan.hull;
    // count is tested first because an empty fan's key may be kNoIndex, which must not reach Head.
    if (fan.count > 0 && hull.Head(fan.key) == hull.Head(e))
        return;
    const uint32_t first = ConvexHull::Twin(e);
    uint32_t g = first;
    uint32_t k = 0;
    do
    {
        // Entry k and the two repeats after the last entry must fit.
        if (k + 3 > fan.capacity)
        {
            // With capacity 24, k = 21 still fits and k = 22 ends here.
            fan.count = 0;
            fan.key = kNoIndex;
            return;
        }
        map(fan.directions[k++], hull.Dir(g));
        g = hull.NextLeaving(g);
    } while (g != first);
    fan.directions[k] = fan.directions[0];
    fan.directions[k + 1] = fan.directions[1];
    fan.count = k;
    fan.key = e;
}

bool Perpendicular(const ConvexHull& hull, __m128 d, uint32_t g)
{
    return LaneX(_mm_cmplt_ps(Abs(Dot3(d, Load(hull.Dir(g)))), Load(kPerpendicularFeatureTolerance)));
}
} // namespace

void VertexFan::Build(uint32_t e)
{
    Fill(*this, e, [](Vector4& out, const Vector4& dir) { out = dir; });
}

void VertexFan::BuildRotated(uint32_t e, const Matrix44Affine& rotation)
{
    Fill(*this, e, [&rotation](Vector4& out, const Vector4& dir) { Vector3Rotate(out, dir, rotation); });
}

void HullPerpendicularFeatureWalk(const HullHandle& handle, const Vector4& d, uint32_t& halfEdge,
                                  uint32_t& kind)
{
    const ConvexHull& hull = *handle.hull;
    const __m128 dv = Load(d);
    const uint32_t e0 = halfEdge;
    const uint32_t a = hull.Next(e0);
    // a is tested here only to seed the flag, and again as the walk's last half-edge.
    bool flag = Perpendicular(hull, dv, a);
    // a comes just before twin(e0) in the ring, so this pair can be found on the first step.
    uint32_t previous = a;
    const uint32_t first = ConvexHull::Twin(e0);
    uint32_t g = first;
    do
    {
        if (!Perpendicular(hull, dv, g))
            flag = false;
        else if (!flag)
        {
            // A lone edge is recorded but the walk goes on, since a later adjacent pair replaces
            // it.
            halfEdge = g;
            kind = 1;
            flag = true;
        }
        else
        {
            halfEdge = previous;
            kind = 2;
            return;
        }
        previous = g;
        g = hull.NextLeaving(g);
    } while (g != first);
}
} // namespace ko::collision
