/*
 * Converts between a place along a road and a point in the world, and fits samples to the road
 * surface. The whole part of a road parameter picks a pair of neighbouring points, its fraction
 * the place between them, and a table of running lengths lets Advance move it by a distance.
 * RouteLateralOffset builds on this: it turns a point into a signed distance from the route frame,
 * carries that over the planned roads, then measures the sideways offset from the centre line
 * found by PointAxes. The ground probe uses RayTriangle on the quad between two road points.
 * Results go out through reference parameters.
 */
#include "traffic/traffic_route_geometry.h"

#include "traffic/traffic_job.h"

#include <algorithm>
#include <cmath>

#include "collision/primitives/vector_operations.h"

using KoMathVPU::Load;
using KoMathVPU::Store;
using KoMathVPU::Vector4;

namespace
{
// A fraction of a segment never lands exactly on a road point.
constexpr float kMinFraction = 0.001f;
constexpr float kMaxFraction = 0.999f;
// The probe casts from this far along the normal to as far on the other side.
constexpr float kProbeReach = 10.0f;
// A hit closer than 5 mm to the sample leaves its point alone (squared metres).
constexpr float kProbeSettleSquared = 2.5e-5f;
constexpr float kRayEpsilon = 1e-8f;

__m128 Midpoint(const TrafficRoadPoint& point)
{
    return _mm_mul_ps(_mm_add_ps(Load(point.edges[0]), Load(point.edges[1])), _mm_set1_ps(0.5f));
}

__m128 EdgeAxis(const TrafficRoadPoint& point)
{
    return ko::collision::Simd::Unit(_mm_sub_ps(Load(point.edges[1]), Load(point.edges[0])));
}

float Fraction(float t)
{
    return t - std::floor(t);
}
} // namespace

float TrafficRoad::DistanceAt(float t, uint32_t j, const float* lengths)
{
    return lengths[j] + (lengths[j + 1] - lengths[j]) * Fraction(t);
}

// Walks whole segments until the summed length covers delta, then steps back by the surplus. With
// lengths {0, 10, 25}, t = 0.5 and delta = 8: 5 remain in the first segment, the second makes it
// 20, and 2 - 12 / 15 = 1.2. The segment of t must have an end point, since lengths[i + 1] is read
// at once.
float TrafficRoad::Advance(const TrafficRoad& road, float t, float delta, const float* lengths)
{
    const int i = static_cast<int>(t);
    const float f = t - static_cast<float>(i);
    const int last = static_cast<int>(road.pointCount) - 1;
    float len = lengths[i + 1] - lengths[i];
    if (delta > 0.0f)
    {
        float acc = (1.0f - f) * len;
        int j = i + 1;
        while (delta > acc && j + 1 <= last)
        {
            len = lengths[j + 1] - lengths[j];
            acc += len;
            ++j;
        }
        // Staying just short of the last point keeps the whole part on the last segment, so a
        // caller can still read the point after it.
        if (!(acc > delta))
            return static_cast<float>(j) - kMinFraction; // the road ends first
        return static_cast<float>(j) - std::clamp((acc - delta) / len, kMinFraction, kMaxFraction);
    }
    // A delta of zero comes this way too and gives t back, apart from the clamp. Going back 8 from
    // 1.2 with the same lengths: 3 lie behind in this segment, the one before makes it 13, and 0 +
    // 5 / 10 = 0.5.
    const float d = -delta;
    float acc = f * len;
    int j = i - 1;
    while (d > acc && j >= 0)
    {
        len = lengths[j + 1] - lengths[j];
        acc += len;
        --j;
    }
    const int base = j + 1;
    if (!(acc > d))
        return static_cast<float>(base); // the road starts first
    return static_cast<float>(base) + std::clamp((acc - d) / len, kMinFraction, kMaxFraction);
}

// The along axis is the same over the whole segment, while the lateral axis turns from one edge
// line to the other. A blend of two unit vectors is shorter than one, hence the second Unit.
void TrafficRoad::PointAxes(const TrafficRoadPoint& a, const TrafficRoadPoint& b, float t, Vector4& centre,
                            Vector4& along, Vector4& lateral)
{
    const __m128 f = _mm_set1_ps(Fraction(t));
    const __m128 ma = Midpoint(a);
    const __m128 mb = Midpoint(b);
    const __m128 aa = EdgeAxis(a);
    const __m128 ab = EdgeAxis(b);
    Store(centre, _mm_add_ps(ma, _mm_mul_ps(_mm_sub_ps(mb, ma), f)));
    Store(along, ko::collision::Simd::Unit(_mm_sub_ps(mb, ma)));
    Store(lateral, ko::collision::Simd::Unit(_mm_add_ps(aa, _mm_mul_ps(_mm_sub_ps(ab, aa), f))));
}

void TrafficRoad::LateralAxis(const TrafficRoadPoint& point, Vector4& out)
{
    Store(out, EdgeAxis(point));
}

// Hits count only from one side and only between origin and origin + direction, so the length of
// direction sets the reach. A ray that is parallel to the triangle or comes from the other side
// gives a det that is not above the epsilon and misses. On a miss, hit and normal are not written.
bool TrafficMath::RayTriangle(const Vector4& p, const Vector4& q, const Vector4& c, const Vector4& origin,
                              const Vector4& direction, Vector4& hit, Vector4& normal)
{
    using KoMathVPU::Cross3;
    using KoMathVPU::Dot3;
    const __m128 vc = Load(c);
    const __m128 d = Load(direction);
    const __m128 e1 = _mm_sub_ps(Load(p), vc);
    const __m128 e2 = _mm_sub_ps(Load(q), vc);
    const __m128 qv = Cross3(d, e1);
    const float det = _mm_cvtss_f32(Dot3(e2, qv));
    const __m128 s = _mm_sub_ps(Load(origin), vc);
    const float u = _mm_cvtss_f32(Dot3(s, qv));
    const __m128 r = Cross3(s, e2);
    const float w = _mm_cvtss_f32(Dot3(d, r));
    const float tt = _mm_cvtss_f32(Dot3(e1, r));
    if (!(det > kRayEpsilon))
        return false;
    // The bounds are scaled by det instead of dividing each value by it; this works because det is
    // known to be positive here.
    const float low = -det * kRayEpsilon;
    const float high = det * (1.0f + kRayEpsilon);
    const auto inside = [&](float x) { return x >= low && x <= high; };
    if (!inside(u) || !inside(w) || !inside(tt) || !(u + w <= high))
        return false;
    const __m128 scale = _mm_mul_ps(_mm_set1_ps(tt), ko::collision::Simd::ReciprocalOneStep(_mm_set1_ps(det)));
    Store(hit, _mm_add_ps(Load(origin), _mm_mul_ps(scale, d)));
    Store(normal, ko::collision::Simd::Unit(Cross3(_mm_sub_ps(vc, Load(q)), _mm_sub_ps(vc, Load(p)))));
    return true;
}

// Casts through the two triangles that the diagonal from a.edges[0] to b.edges[1] makes of the
// quad, the second only if the first is missed. On a miss the sample is left as it was; on a hit
// the direction takes the triangle's normal even when the point stays.
bool TrafficGroundProbe::Track(Sample& sample, const TrafficRoadPoint& a, const TrafficRoadPoint& b)
{
    const __m128 p = Load(sample.point);
    const __m128 n = Load(sample.direction);
    Vector4 origin;
    Vector4 ray;
    Store(origin, _mm_add_ps(p, _mm_mul_ps(_mm_set1_ps(kProbeReach), n)));
    Store(ray, _mm_mul_ps(_mm_set1_ps(-2.0f * kProbeReach), n));
    Vector4 hit;
    Vector4 normal;
    if (!TrafficMath::RayTriangle(a.edges[1], b.edges[1], a.edges[0], origin, ray, hit, normal) &&
        !TrafficMath::RayTriangle(b.edges[1], b.edges[0], a.edges[0], origin, ray, hit, normal))
        return false;
    const __m128 moved = _mm_sub_ps(Load(hit), p);
    if (_mm_cvtss_f32(KoMathVPU::Dot3(moved, moved)) > kProbeSettleSquared)
        sample.point = KoMathVPU::Vector4SetXYZ(sample.point, hit.x, hit.y, hit.z);
    SetSampleDirection(sample, normal);
    return true;
}

void TrafficGroundProbe::SetSampleDirection(Sample& sample, const Vector4& direction)
{
    sample.direction = KoMathVPU::Vector4SetXYZ(sample.direction, direction.x, direction.y, direction.z);
}

// Slides the point along its direction onto the plane through both edges of a and edge 1 of b,
// without testing whether it ends inside the quad. With the plane level at height 2, a point at
// height 5 and the direction straight up, t is -3. The direction must not be parallel to the
// plane, as its dot product with the normal is the divisor.
void TrafficGroundProbe::SnapToQuad(Sample& sample, const TrafficRoadPoint& a, const TrafficRoadPoint& b)
{
    using KoMathVPU::Cross3;
    using KoMathVPU::Dot3;
    const __m128 a0 = Load(a.edges[0]);
    const __m128 c = Cross3(_mm_sub_ps(Load(b.edges[1]), a0), _mm_sub_ps(Load(a.edges[1]), a0));
    const __m128 n = _mm_mul_ps(c, KoMathVPU::ReciprocalSqrtRefined(Dot3(c, c)));
    const __m128 p = Load(sample.point);
    const __m128 along = Load(sample.direction);
    const __m128 t = _mm_mul_ps(_mm_sub_ps(Dot3(n, a0), Dot3(n, p)),
                                ko::collision::Simd::ReciprocalOneStep(Dot3(n, along)));
    Vector4 moved, normal;
    Store(moved, _mm_add_ps(p, _mm_mul_ps(t, along)));
    Store(normal, n);
    sample.point = KoMathVPU::Vector4SetXYZ(sample.point, moved.x, moved.y, moved.z);
    SetSampleDirection(sample, normal);
}

// Counts the edges crossed by a line from the point towards larger x, using x and y alone; an odd
// number means inside. With no vertices the loop does not run and the result is false.
bool PointInPolygon2D(const Vector4& point, const Vector4* vertices, uint32_t count)
{
    bool inside = false;
    for (uint32_t i = 0, j = count - 1; i < count; j = i++)
    {
        const Vector4& a = vertices[i];
        const Vector4& b = vertices[j];
        // An edge counts only if its ends lie on different sides of point.y, so a level edge is
        // skipped before the division by b.y - a.y could be zero.
        if ((a.y > point.y) != (b.y > point.y) && point.x < (b.x - a.x) * (point.y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}

float TrafficJob::RouteLateralOffset(const TrafficData& data, const TrafficDriver& driver,
                                     const KoMathVPU::Matrix44& routeFrame, const Vector4& forward, const Vector4& p,
                                     Vector4& centre)
{
    return RouteLateralOffset(data.zones.Get(), data.zoneCount, driver, routeFrame, forward, p, centre);
}

// Returns how far p lies to the side of the route, positive towards edge 1, and puts the centre
// line point in centre. The straight distance from the route frame to p is used as the distance to
// go along the road, negative when p is not in front.
float TrafficJob::RouteLateralOffset(const Ptr32<const TrafficZone>* zones, uint32_t zoneCount,
                                     const TrafficDriver& driver, const KoMathVPU::Matrix44& routeFrame,
                                     const Vector4& forward, const Vector4& p, Vector4& centre)
{
    const auto zoneOf = [&](uint32_t id) -> const TrafficZone* {
        return zones != nullptr && id < zoneCount ? zones[id].Get() : nullptr;
    };
    const TrafficZone* zone = zoneOf(driver.zone);
    if (zone == nullptr || driver.road >= zone->roadCount)
    {
        // Without a usable zone or road the point serves as its own centre, so the offset is 0.
        centre = p;
        return 0.0f;
    }
    const TrafficRoad* road = &zone->roads.Get()[driver.road];
    const Vector4& origin = routeFrame.rows[3];
    const float ex = p.x - origin.x, ey = p.y - origin.y, ez = p.z - origin.z;
    float dist = std::sqrt(ex * ex + ey * ey + ez * ez);
    if (!(ex * forward.x + ey * forward.y + ez * forward.z > 0.0f))
        dist = -dist;
    float t = driver.param;
    float remaining = road->length - TrafficRoad::DistanceAt(t, driver.segment, zone->lengths.Get() + road->firstPoint);
    // Ahead of the road's end: on along the planned next roads; a point behind stays on this road.
    if (dist > 0.0f && dist > remaining)
        for (const TrafficRouteEntry& entry : driver.route)
        {
            if (entry.kind == TrafficRouteEntry::kNone)
                break;
            if (entry.kind != TrafficRouteEntry::kNextRoad || entry.zoneOrLink == 0xFFFF)
                continue;
            const TrafficZone* next = zoneOf(entry.zoneOrLink);
            if (next == nullptr || entry.road >= next->roadCount)
                break;
            zone = next;
            road = &next->roads.Get()[entry.road];
            // Takes off what was left of the road being departed, so this must come before
            // remaining is set for the new one. A distance of 50 with 30 left, then roads of 15
            // and 40, becomes 20 and then 5 on the second. If the plan ends first, Advance stops
            // just short of the last road's end.
            dist -= remaining;
            t = 0.0f;
            remaining = road->length - zone->lengths.Get()[road->firstPoint];
            if (!(remaining < dist))
                break;
        }
    const float* lengths = zone->lengths.Get() + road->firstPoint;
    const float at = TrafficRoad::Advance(*road, t, dist, lengths);
    // Points are stored for the whole zone, so the road's first point is added to the segment
    // number from Advance.
    const uint32_t k = road->firstPoint + static_cast<uint32_t>(at);
    Vector4 along, lateral;
    TrafficRoad::PointAxes(zone->points.Get()[k], zone->points.Get()[k + 1], at, centre, along, lateral);
    return (p.x - centre.x) * lateral.x + (p.y - centre.y) * lateral.y + (p.z - centre.z) * lateral.z;
}
