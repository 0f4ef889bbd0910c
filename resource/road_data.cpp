/*
 * Looks up road map and road network records by id and evaluates smooth curves through control
 * points. The lookups share one linear search, whose not-found value some callers turn into -1 or
 * null. For a path, a fraction or length is turned into a segment and a position t within it;
 * tangents are then taken from the neighbouring points and a Hermite curve gives the position and
 * derivative.
 */
#include "resource/road_data.h"

#include <cmath>

#include "core/math/hermite_spline.h"

namespace
{
using KoMathVPU::Vector4;

// Null records or a count of zero or less give RoadNotFound. With duplicate ids the lowest index
// is returned.
template <typename Record, typename Id>
int32_t RoadFindFirst(const Record* records, int32_t count, Id id)
{
    for (int32_t i = 0; records != nullptr && i < count; ++i)
        if (records[i].id == id)
            return i;
    return RoadNotFound;
}

Vector4 RoadDifference(const Vector4& a, const Vector4& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
}

bool RoadEvaluate(const ControlPointPath& path, int32_t segment, float t, const Vector4& start, const Vector4& end,
                  Vector4* position, Vector4* derivative)
{
    // The following point is held to the last index, so the last point can't lead to a read past
    // the array.
    const int32_t next = segment + 1 < path.count ? segment + 1 : path.count - 1;
    HermiteSegment curve;
    Spline::BuildHermiteSegment(curve, path.points[segment], path.points[next], path.Tangent(segment, start, end),
                                path.Tangent(next, start, end));
    const Vector4 at = {t, t, t, 0.0f};
    Vector4 p, d;
    curve.curve.Evaluate(p, at);
    curve.derivative.Evaluate(d, at);
    // Either output may be null when the caller wants only the other.
    if (position != nullptr)
        *position = p;
    if (derivative != nullptr)
        *derivative = d;
    return true;
}

// A path of one point stays at it.
bool RoadSinglePoint(const ControlPointPath& path, Vector4* position, Vector4* derivative)
{
    if (position != nullptr)
        *position = path.points[0];
    if (derivative != nullptr)
        *derivative = {0.0f, 0.0f, 0.0f, 0.0f};
    return true;
}
} // namespace

int32_t RoadMapData::FindRoadIndex(uint32_t id) const
{
    return RoadFindFirst(roads.Get(), roadCount, id);
}

int32_t RoadMapData::FindSegmentIndex(uint32_t id) const
{
    return RoadFindFirst(segments.Get(), segmentCount, id);
}

int32_t RoadMapData::FindListIndex(uint32_t id) const
{
    return RoadFindFirst(lists.Get(), listCount, id);
}

int32_t RoadNetworkData::FindRoadIndex(uint32_t id) const
{
    const int32_t index = RoadFindFirst(roads.Get(), roadCount, id);
    // RoadNotFound is a large positive number, so it must become -1 here for FindRoad's test for a
    // negative index to catch it.
    return index == RoadNotFound ? -1 : index;
}

const RoadNetworkRoad* RoadNetworkData::FindRoad(uint32_t id) const
{
    const int32_t index = FindRoadIndex(id);
    return index < 0 ? nullptr : roads.Get() + index;
}

const RoadJunction* RoadNetworkData::FindJunction(int32_t id) const
{
    const int32_t index = RoadFindFirst(junctions.Get(), junctionCount, id);
    return index == RoadNotFound ? nullptr : junctions.Get() + index;
}

const RoadNetworkLane* RoadNetworkData::FindLane(uint32_t id, const RoadNetworkRoad** road) const
{
    // Cleared first, so a failed search leaves null and not the caller's old value.
    if (road != nullptr)
        *road = nullptr;
    for (int32_t r = 0; roads.Get() != nullptr && r < roadCount; ++r)
    {
        const RoadNetworkRoad& candidate = roads.Get()[r];
        const int32_t lane = RoadFindFirst(candidate.lanes.Get(), candidate.laneCount, id);
        if (lane == RoadNotFound)
            continue;
        if (road != nullptr)
            *road = &candidate;
        return candidate.lanes.Get() + lane;
    }
    return nullptr;
}

int32_t ControlPointPath::NearestPoint(const Vector4& p) const
{
    if (count < 2)
        return 0;
    int32_t best = 0;
    float bestDistance = 0.0f;
    for (int32_t i = 0; i < count; ++i)
    {
        const float dx = points[i].x - p.x, dy = points[i].y - p.y, dz = points[i].z - p.z;
        // Squared distances order the points just as distances would, without a square root. The w
        // component is left out because it holds path length, not a coordinate.
        const float d = dx * dx + dy * dy + dz * dz;
        if (i == 0 || d < bestDistance)
        {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

Vector4 ControlPointPath::Tangent(int32_t index, const Vector4& start, const Vector4& end) const
{
    // At an end the given tangent stands in for the missing difference and is still averaged with
    // the other side. For x values 0, 10, 30 the middle tangent is (10 + 20) / 2 = 15; at the
    // first point a start of 20 also gives (20 + 10) / 2 = 15.
    const Vector4 in = index > 0 ? RoadDifference(points[index], points[index - 1]) : start;
    const Vector4 out = index + 1 < count ? RoadDifference(points[index + 1], points[index]) : end;
    return {(in.x + out.x) * 0.5f, (in.y + out.y) * 0.5f, (in.z + out.z) * 0.5f, (in.w + out.w) * 0.5f};
}

bool ControlPointPath::PositionAtFraction(float f, const Vector4& start, const Vector4& end, Vector4* position,
                                          Vector4* derivative) const
{
    if (points == nullptr || count < 1)
        return false;
    if (count == 1)
        return RoadSinglePoint(*this, position, derivative);
    // With five points, f = 0.5 scales to 2, which is segment 2 at t = 0. f = 1 scales to 4 and is
    // held to segment 3 with t = 1, the last point. Beyond that t grows past 1, as it isn't
    // limited.
    const float scaled = f * float(count - 1);
    // Fractions outside [0, 1] (or not numbers) use the end segments.
    int32_t segment = scaled > 0.0f ? (scaled < float(count - 2) ? int32_t(scaled) : count - 2) : 0;
    return RoadEvaluate(*this, segment, scaled - float(segment), start, end, position, derivative);
}

bool ControlPointPath::PositionAtLength(float length, const Vector4& start, const Vector4& end, Vector4* position,
                                        Vector4* derivative) const
{
    if (points == nullptr || count < 1)
        return false;
    if (count == 1)
        return RoadSinglePoint(*this, position, derivative);
    // Before the first point's length there is no segment to start from: use the first.
    int32_t segment = 0;
    // Needs w to rise along the path, since it stops at the first point beyond the length. With w
    // of 0, 10, 30 and length 15 it picks segment 1, and t = (15 - 10) / 20 = 0.25.
    for (int32_t i = 1; i < count - 1 && !(points[i].w > length); ++i)
        segment = i;
    const float span = points[segment + 1].w - points[segment].w;
    // Neighbouring points with equal w would divide by zero, so t stays at the segment's start.
    const float t = span != 0.0f ? (length - points[segment].w) / span : 0.0f;
    return RoadEvaluate(*this, segment, t, start, end, position, derivative);
}
