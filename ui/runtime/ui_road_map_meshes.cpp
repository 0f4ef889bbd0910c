/*
 * Turns road map data into textured meshes for the map: a strip per road, and per junction either
 * a smooth joint with an optional ramp link or a fan with verge bands. BuildMeshes drives this,
 * sampling roads along Hermite curves, widening them sideways into a UIRoadMapStrip in world axes
 * and emitting the vertices with y and z swapped. Initialise supplies the storage and clears
 * roadData, so the data is set after it and before BuildMeshes. Reset releases what was built.
 * BuildConnector makes a separate joint between two roads, which the class does not keep.
 */
#include "ui/runtime/ui_road_map_meshes.h"

#include <cmath>

#include "core/math/hermite_spline.h"
#include "render/device/primitive_types.h"
#include "render/resources/immediate_primitive_builder.h"
#include "resource/road_data.h"

namespace
{
using KoMathVPU::Vector4;

constexpr uint32_t kMaxJunctionRoads = 64; // six verge vertices each fill one strip buffer

// The w values tell directions from points: Sub and Scale give 0, Add gives 1. The sum of two
// directions in SampleRoad gets its 0 back from the Scale around it.
Vector4 Sub(const Vector4& a, const Vector4& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z, 0.0f};
}
Vector4 Add(const Vector4& a, const Vector4& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z, 1.0f};
}
Vector4 Scale(const Vector4& a, float s)
{
    return {a.x * s, a.y * s, a.z * s, 0.0f};
}
float Length3(const Vector4& a)
{
    return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
}
Vector4 Normalise3(const Vector4& a)
{
    const float l = Length3(a);
    return l > 0.0f ? Vector4{a.x / l, a.y / l, a.z / l, 0.0f} : Vector4{0.0f, 0.0f, 0.0f, 0.0f};
}
float Dot3(const Vector4& a, const Vector4& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// normalise(d) x (0, 1, 0), scaled: the direction to the road's right-hand edge.
Vector4 Side(const Vector4& direction, float halfWidth)
{
    const Vector4 n = Normalise3(direction);
    // For a road heading along +z with half width 2 this gives (-2, 0, 0). There is no y part, so
    // both edges of a cross-section are at the same height.
    return {-n.z * halfWidth, 0.0f, n.x * halfWidth, 0.0f};
}
Vector4 Point(const Vector4& p)
{
    return {p.x, p.y, p.z, 1.0f};
}

// What a road offers at one junction: its end point, the direction out of the road into the
// junction, the direction along the road there, and whether it starts at the junction.
struct MapRoadEnd
{
    const RoadMapSegment* road;
    Vector4 end;
    Vector4 outward;
    Vector4 along;
    bool atStart;
};

// Only neighbours[0] is compared: a road that does not start at the junction is taken to end
// there, so the caller must pass one that touches it. At least two points are needed for the
// directions.
MapRoadEnd EndAt(const RoadMapSegment& road, int32_t junction)
{
    const Vector4* p = road.Points();
    const uint32_t n = road.pointCount;
    MapRoadEnd e;
    e.road = &road;
    e.atStart = road.neighbours[0] == junction;
    if (e.atStart)
    {
        e.end = Point(p[0]);
        e.along = Sub(p[1], p[0]);
        e.outward = Sub(p[0], p[1]);
    }
    else
    {
        e.end = Point(p[n - 1]);
        e.along = Sub(p[n - 1], p[n - 2]);
        e.outward = e.along;
    }
    return e;
}

// The joint: a Hermite curve from the first road's end into the second road, its half width
// going from the first road's to the second's; sampled at 0, step, ... and 1.
void BuildJoint(const MapRoadEnd& a, const MapRoadEnd& b, float step, float widthScale, UIRoadMapStrip& joint)
{
    // b.outward points out of the second road, so it is turned round to make the curve arrive
    // heading into that road.
    const Vector4 t0 = a.outward, t1 = Scale(b.outward, -1.0f);
    HermiteSegment segment;
    Spline::BuildHermiteSegment(segment, a.end, b.end, t0, t1);
    const float widthA = widthScale * a.road->width, widthB = widthScale * b.road->width;
    Vector4 side = Side(t0, widthA);
    // Steps of 1, 0.5 and 0.25 give 1, 2 and 4 intervals; 0.25 makes five cross-sections, ten
    // vertices. The last t is set to exactly 1 so the curve ends on the second road.
    const uint32_t steps = uint32_t(std::lround(1.0f / step));
    joint.count = 0;
    for (uint32_t s = 0; s <= steps; ++s)
    {
        const float t = s == steps ? 1.0f : float(s) * step;
        Vector4 position, derivative;
        const Vector4 at = {t, t, t, 0.0f};
        segment.curve.Evaluate(position, at);
        segment.derivative.Evaluate(derivative, at);
        const float halfWidth = widthA + (widthB - widthA) * t;
        if (Length3(derivative) > 0.0f)
            side = Side(derivative, halfWidth);
        joint.Add(Sub(position, side), UIRoadMapMeshes::kWhite, 0.0f, 0.0f);
        joint.Add(Add(position, side), UIRoadMapMeshes::kWhite, 1.0f, 0.0f);
    }
}

// Maps 0 to 100 onto a byte: 20 gives 51, and 100 or more stays at 255. Without the clamp larger
// values would spill into the neighbouring colour bytes.
uint32_t RedOfAlong(float along)
{
    const float red = std::round(along * 0.01f * 255.0f);
    return red <= 0.0f ? 0u : red >= 255.0f ? 255u : uint32_t(red);
}
} // namespace

bool UIRoadMapStrip::Add(const Vector4& p, uint32_t colour, float u, float v)
{
    if (count >= kMaxVertices)
        return false;
    positions[count][0] = p.x;
    positions[count][1] = p.y;
    positions[count][2] = p.z;
    colours[count] = colour;
    uvs[count][0] = u;
    uvs[count][1] = v;
    ++count;
    return true;
}

// Overwrites the counts without releasing anything, so meshes already built have to go through
// Reset first.
void UIRoadMapMeshes::Initialise(IAllocator* retainedMeshes)
{
    roadMeshCount = junctionCount = junctionPrimitiveCount = 0;
    roadWidthScale = kDefaultRoadWidthScale;
    meshesBuilt = 0;
    roadData = DovResource::THandle();
    meshStorage = retainedMeshes;
}

// Persistent meshes go back to the storage they were made from, so that happens before meshStorage
// is cleared. With the storage pointer gone, Initialise must run before meshes can be made again;
// roadWidthScale is left as it was.
void UIRoadMapMeshes::Reset()
{
    if (meshStorage != nullptr)
    {
        for (uint32_t i = 0; i < roadMeshCount; ++i)
            if (roadMeshes[i] != nullptr)
                ReleasePersistentPrimitive(roadMeshes[i], meshStorage);
        for (uint32_t i = 0; i < junctionPrimitiveCount; ++i)
            if (junctionPrimitives[i].primitive != nullptr)
                ReleasePersistentPrimitive(junctionPrimitives[i].primitive, meshStorage);
    }
    for (uint32_t i = 0; i < roadMeshCount; ++i)
        roadMeshes[i] = nullptr;
    for (uint32_t i = 0; i < junctionPrimitiveCount; ++i)
        junctionPrimitives[i] = {};
    roadMeshCount = junctionCount = junctionPrimitiveCount = 0;
    meshesBuilt = 0;
    roadData = DovResource::THandle();
    meshStorage = nullptr;
}

const RoadMapData* UIRoadMapMeshes::GetRoadData() const
{
    return roadData.IsNull() ? nullptr : reinterpret_cast<const RoadMapData*>(roadData.GetData());
}

float UIRoadMapMeshes::RoadStep(float dot)
{
    // The dot compares the unit tangents at both ends of a segment: the sharper the turn, the
    // smaller the step. 0.95 gives 0.5, so samples at 0 and 0.5; 0.85 gives 0.34, so 0, 0.34 and
    // 0.68, as 1.02 is past the end.
    return dot > 0.98f ? 1.0f : dot > 0.9f ? 0.5f : dot > 0.8f ? 0.34f : 0.25f;
}

float UIRoadMapMeshes::RampJointStep(float dot)
{
    return dot > 0.98f ? 1.0f : dot > 0.8f ? 0.5f : 0.25f;
}

// Works in the x-z plane, solving for s along a and u along b. With a from (0, 0) to (4, 0) and b
// from (1, -1) to (1, 1), the denominator is 8, s is 0.25 and u is 0.5, so they meet at x of 1.
// The height comes from a. A crossing beyond either segment's end still writes out but returns
// false, so read it only on true.
bool UIRoadMapMeshes::Segment2DIntersect(const Vector4& a0, const Vector4& a1, const Vector4& b0, const Vector4& b1,
                                         Vector4& out)
{
    const float ax = a1.x - a0.x, az = a1.z - a0.z;
    const float bx = b1.x - b0.x, bz = b1.z - b0.z;
    const float denominator = ax * bz - az * bx;
    if (std::fabs(denominator) <= 1.1920929e-7f)
        return false;
    const float cx = b0.x - a0.x, cz = b0.z - a0.z;
    const float s = (cx * bz - cz * bx) / denominator;
    const float u = (cx * az - cz * ax) / denominator;
    out = {a0.x + s * ax, a0.y + s * (a1.y - a0.y), a0.z + s * az, 1.0f};
    return s >= 0.0f && s <= 1.0f && u >= 0.0f && u <= 1.0f;
}

// Returns the number of samples written, with each tangent's w holding how far along the road it
// is. Segment k runs from point k - 1 to point k and its samples get k + t. The first runs from
// point 0 to itself, so a straight road of three points gives w of 0, 1, 2 and the closing 3.
uint32_t UIRoadMapMeshes::SampleRoad(const Vector4* p, uint32_t n, Vector4* positions, Vector4* tangents,
                                     uint32_t capacity)
{
    if (p == nullptr || n == 0 || capacity < 2)
        return 0;
    auto tangentAt = [&](uint32_t k) -> Vector4
    {
        if (n == 1)
            return {0.0f, 0.0f, 0.0f, 0.0f};
        if (k == 0)
            return Sub(p[1], p[0]);
        if (k == n - 1)
            return Sub(p[n - 1], p[n - 2]);
        const Vector4 in = Sub(p[k], p[k - 1]), out = Sub(p[k + 1], p[k]);
        return Scale(Add(in, out), 0.5f);
    };
    Vector4 previous = Point(p[0]);
    Vector4 previousTangent = tangentAt(0);
    HermiteSegment segment;
    uint32_t count = 0;
    const Vector4 one = {1.0f, 1.0f, 1.0f, 0.0f};
    for (uint32_t k = 0; k < n; ++k)
    {
        const Vector4 point = Point(p[k]);
        const Vector4 tangent = tangentAt(k);
        Spline::BuildHermiteSegment(segment, previous, point, previousTangent, tangent);
        const float step = RoadStep(Dot3(Normalise3(previousTangent), Normalise3(tangent)));
        for (float t = 0.0f; t < 1.0f; t += step)
        {
            if (count + 1 >= capacity)
                break; // room is kept for the end point
            const Vector4 at = {t, t, t, 0.0f};
            segment.curve.Evaluate(positions[count], at);
            segment.derivative.Evaluate(tangents[count], at);
            positions[count].w = 1.0f;
            tangents[count].w = float(k) + t;
            ++count;
        }
        previous = point;
        previousTangent = tangent;
        // Leaves before another segment is built, because the code after the loop evaluates the
        // end of whichever segment is current.
        if (count + 1 >= capacity)
            break;
    }
    segment.curve.Evaluate(positions[count], one);
    segment.derivative.Evaluate(tangents[count], one);
    positions[count].w = 1.0f;
    tangents[count].w = float(n);
    return count + 1;
}

bool UIRoadMapMeshes::BuildRoadStrip(const RoadMapSegment& road, UIRoadMapStrip& strip) const
{
    strip.count = 0;
    if (road.pointCount < 2 || road.Points() == nullptr)
        return false;
    Vector4 positions[kMaxRoadSamples];
    Vector4 tangents[kMaxRoadSamples];
    const uint32_t samples = SampleRoad(road.Points(), road.pointCount, positions, tangents, kMaxRoadSamples);
    const float halfWidth = roadWidthScale * road.width;
    Vector4 side = {0.0f, 0.0f, 0.0f, 0.0f};
    for (uint32_t i = 0; i < samples; ++i)
    {
        // A sample without a direction keeps the last one's.
        if (Length3(tangents[i]) > 0.0f)
            side = Side(tangents[i], halfWidth);
        const uint32_t colour = RedOfAlong(tangents[i].w) | 0xFF000000u;
        strip.Add(Sub(positions[i], side), colour, 0.0f, 0.0f);
        strip.Add(Add(positions[i], side), colour, 1.0f, 0.0f);
    }
    return strip.count >= 4;
}

// Swaps y and z, so (1, 2, 3) becomes (1, 3, 2). EmitGroundVertices makes the same swap on the
// vertices, so the two together give back the world position; change one and the other must
// follow.
KoMathVPU::Matrix44 UIRoadMapMeshes::GroundMatrix()
{
    KoMathVPU::Matrix44 m = {};
    m.rows[0] = {1.0f, 0.0f, 0.0f, 0.0f};
    m.rows[1] = {0.0f, 0.0f, 1.0f, 0.0f};
    m.rows[2] = {0.0f, 1.0f, 0.0f, 0.0f};
    m.rows[3] = {0.0f, 0.0f, 0.0f, 1.0f};
    return m;
}

void UIRoadMapMeshes::EmitGroundVertices(const UIRoadMapStrip& strip, ImmediatePrimitiveBuilder& builder)
{
    float ground[UIRoadMapStrip::kMaxVertices][3];
    for (uint32_t i = 0; i < strip.count && i < UIRoadMapStrip::kMaxVertices; ++i)
    {
        ground[i][0] = strip.positions[i][0];
        ground[i][1] = strip.positions[i][2];
        ground[i][2] = strip.positions[i][1];
    }
    builder.SetFloatSource(kPositionSource, ground, 3, 12);
    builder.SetColourSource(kColourSource, strip.colours, 4);
    builder.SetFloatSource(kTexcoordSource, strip.uvs, 2, 8);
    builder.EmitVertices();
}

RenderPrimitive* UIRoadMapMeshes::Finish(const void* material, uint32_t type, const UIRoadMapStrip& strip,
                                         ImmediatePrimitiveBuilder& builder)
{
    // Begin is tested last, so the other checks return before a primitive is opened. Once it has
    // succeeded, EndPersistent runs even if BeginVertices gives no room.
    if (material == nullptr || strip.count < 4 || meshStorage == nullptr ||
        !builder.Begin(static_cast<const Material*>(material), type, kImmediateNonIndexed))
        return nullptr;
    if (builder.BeginVertices(strip.count, 0))
        EmitGroundVertices(strip, builder);
    return builder.EndPersistent(meshStorage);
}

// Takes over the primitive: it is stored, or released here when the table is full. False means
// nothing was stored, so the callers' counts match the table.
bool UIRoadMapMeshes::AddJunctionPrimitive(RenderPrimitive* primitive, uint8_t roadClass)
{
    if (primitive == nullptr)
        return false;
    if (junctionPrimitiveCount >= kMaxJunctionPrimitives)
    {
        ReleasePersistentPrimitive(primitive, meshStorage);
        return false;
    }
    junctionPrimitives[junctionPrimitiveCount++] = {primitive, roadClass};
    return true;
}

void UIRoadMapMeshes::BuildMeshes(const DovResource::THandle& material, ImmediatePrimitiveBuilder& builder)
{
    const RoadMapData* data = GetRoadData();
    if (data == nullptr)
        return;
    meshesBuilt = 1;
    const void* materialData = material.IsNull() ? nullptr : material.GetData();
    const RoadMapSegment* roads = data->segments.Get();
    const uint32_t roadCount = data->segmentCount > 0 && roads != nullptr ? uint32_t(data->segmentCount) : 0;
    UIRoadMapStrip strip;
    for (uint32_t i = 0; i < roadCount && roadMeshCount < kMaxRoads; ++i)
    {
        RenderPrimitive* primitive = nullptr;
        if (BuildRoadStrip(roads[i], strip))
            primitive = Finish(materialData, kTriangleStrip, strip, builder);
        // A null is stored too, so that the mesh index stays the road's index.
        roadMeshes[roadMeshCount++] = primitive;
    }
    const uint32_t junctions = data->listCount > 0 && data->lists.Get() != nullptr ? uint32_t(data->listCount) : 0;
    for (uint32_t j = 0; j < junctions && junctionCount < kMaxJunctions; ++j)
    {
        const uint32_t first = junctionPrimitiveCount;
        const uint32_t count = BuildJunction(*data, int32_t(j), materialData, builder);
        // A junction without primitives still gets a range, which keeps ranges in line with
        // junction indexes. First 3 and count 2 means primitives 3 and 4.
        junctionRanges[junctionCount++] = {uint16_t(first), uint16_t(count)};
    }
}

uint32_t UIRoadMapMeshes::BuildJunction(const RoadMapData& data, int32_t junction, const void* material,
                                        ImmediatePrimitiveBuilder& builder)
{
    const RoadMapList& list = data.lists.Get()[junction];
    const uint32_t* indexes = list.segments.Get();
    const RoadMapSegment* roads = data.segments.Get();
    if (indexes == nullptr || roads == nullptr || list.segmentCount <= 0)
        return 0;
    MapRoadEnd ends[kMaxJunctionRoads];
    uint32_t endCount = 0;
    int32_t mains[2] = {-1, -1};
    uint32_t mainCount = 0, rampCount = 0;
    int32_t ramp = -1;
    for (int32_t i = 0; i < list.segmentCount && endCount < kMaxJunctionRoads; ++i)
    {
        const uint32_t index = indexes[i];
        if (index >= uint32_t(data.segmentCount))
            continue;
        const RoadMapSegment& road = roads[index];
        if (road.kind == kUnjoinedClass || road.pointCount < 2 || road.Points() == nullptr)
            continue;
        // ramp keeps the last ramp seen and mains the first two other roads, while both counts run
        // on past that. The counts choose the case below, so the indexes are read only when they
        // cover every road.
        if (road.kind == kRampClass)
        {
            ramp = int32_t(endCount);
            ++rampCount;
        }
        else
        {
            if (mainCount < 2)
                mains[mainCount] = int32_t(endCount);
            ++mainCount;
        }
        ends[endCount++] = EndAt(road, junction);
    }
    if (endCount < 2)
        return 0;

    // Two main roads with at most one ramp get the joint. Two mains and two ramps, three mains, or
    // one main and a ramp all go on to the fan.
    if (mainCount == 2 && rampCount <= 1)
    {
        // The joint: a Hermite curve from the first road's end into the second road.
        const MapRoadEnd& a = ends[mains[0]];
        const MapRoadEnd& b = ends[mains[1]];
        const float step =
            rampCount == 0 ? 0.25f : RampJointStep(Dot3(Normalise3(a.outward), Normalise3(Scale(b.outward, -1.0f))));
        const float widthA = roadWidthScale * a.road->width, widthB = roadWidthScale * b.road->width;
        UIRoadMapStrip joint;
        BuildJoint(a, b, step, roadWidthScale, joint);
        const uint8_t lower = a.road->kind < b.road->kind ? a.road->kind : b.road->kind;
        uint32_t made = AddJunctionPrimitive(Finish(material, kTriangleStrip, joint, builder), lower) ? 1 : 0;
        if (rampCount == 0)
            return made;
        // The ramp joins the joint where its edges, run on into the junction, meet the joint's.
        const MapRoadEnd& r = ends[ramp];
        const float rampWidth = roadWidthScale * r.road->width;
        const Vector4 rampSide = Side(r.outward, rampWidth);
        const Vector4 reach = Scale(Normalise3(r.outward), 4.0f * (rampWidth + widthA + widthB));
        UIRoadMapStrip link;
        for (float sign : {-1.0f, 1.0f})
        {
            const Vector4 from = Add(r.end, Scale(rampSide, sign));
            const Vector4 to = Add(from, reach);
            Vector4 meet = from;
            bool found = false;
            float nearest = -1.0f;
            // Vertices v and v + 2 lie on the same side of the joint, left for even v and right
            // for odd, so each pair is one piece of an edge. The first hit in strip order is
            // taken.
            for (uint32_t v = 0; v + 2 < joint.count && !found; ++v)
            {
                const Vector4 e0 = {joint.positions[v][0], joint.positions[v][1], joint.positions[v][2], 1.0f};
                const Vector4 e1 = {joint.positions[v + 2][0], joint.positions[v + 2][1], joint.positions[v + 2][2], 1.0f};
                Vector4 hit;
                if (Segment2DIntersect(from, to, e0, e1, hit))
                {
                    meet = hit;
                    found = true;
                }
            }
            // With no crossing, the ramp edge goes to the nearest joint vertex instead; a nearest
            // of -1 means none has been compared yet.
            if (!found)
                for (uint32_t v = 0; v < joint.count; ++v)
                {
                    const Vector4 q = {joint.positions[v][0], joint.positions[v][1], joint.positions[v][2], 1.0f};
                    const float d = Length3(Sub(q, from));
                    if (nearest < 0.0f || d < nearest)
                    {
                        nearest = d;
                        meet = q;
                    }
                }
            link.Add(from, kWhite, sign < 0.0f ? 0.0f : 1.0f, 0.0f);
            link.Add(meet, kWhite, sign < 0.0f ? 0.0f : 1.0f, 1.0f);
        }
        // Strip order: left from, left meet, right from, right meet -> (from L, from R, meet L, meet R).
        UIRoadMapStrip ordered;
        const uint32_t order[4] = {0, 2, 1, 3};
        for (uint32_t k : order)
            ordered.Add({link.positions[k][0], link.positions[k][1], link.positions[k][2], 1.0f}, kWhite,
                        link.uvs[k][0], link.uvs[k][1]);
        const uint8_t rampClass = r.road->kind < kHighestFillClass ? r.road->kind : kHighestFillClass;
        made += AddJunctionPrimitive(Finish(material, kTriangleStrip, ordered, builder), rampClass) ? 1 : 0;
        return made;
    }

    // Any other junction: a fan over the roads' inner edges and the verge bands between them.
    const float innerU = (1.0f - 1.0f / roadWidthScale) * 0.5f;
    uint8_t lowest = kHighestFillClass;
    Vector4 inner[kMaxJunctionRoads][2];
    Vector4 outer[kMaxJunctionRoads][2];
    UIRoadMapStrip fan;
    for (uint32_t i = 0; i < endCount; ++i)
    {
        const MapRoadEnd& e = ends[i];
        if (e.road->kind < lowest)
            lowest = e.road->kind;
        const Vector4 side = Side(e.along, e.road->width);
        const Vector4 wide = Scale(side, roadWidthScale);
        // The sign makes index 0 the right-hand corner and index 1 the left-hand one, looking out
        // of the road into the junction, whichever end of the road is there. The verge loop relies
        // on this to pair corner 1 with corner 0 of the next road.
        const float sign = e.atStart ? 1.0f : -1.0f;
        inner[i][0] = Add(e.end, Scale(side, -sign));
        inner[i][1] = Add(e.end, Scale(side, sign));
        outer[i][0] = Add(e.end, Scale(wide, -sign));
        outer[i][1] = Add(e.end, Scale(wide, sign));
        // innerU is where the bare road edge falls across the widened texture: a scale of 2 gives
        // (1 - 0.5) * 0.5 = 0.25, and 0.75 on the other side. Corners are added in list order, so
        // the fan's outline follows the junction's list.
        fan.Add(inner[i][0], kWhite, innerU, 0.5f);
        fan.Add(inner[i][1], kWhite, 1.0f - innerU, 0.5f);
    }
    UIRoadMapStrip verge;
    for (uint32_t i = 0; i < endCount; ++i)
    {
        // Wraps round so the last road is joined to the first. Each band is two separate triangles
        // with repeated corners, so three roads give 18 vertices.
        const uint32_t next = (i + 1) % endCount;
        verge.Add(inner[i][1], kWhite, innerU, 0.5f);
        verge.Add(outer[i][1], kWhite, 0.0f, 0.5f);
        verge.Add(outer[next][0], kWhite, 0.0f, 0.5f);
        verge.Add(inner[i][1], kWhite, innerU, 0.5f);
        verge.Add(outer[next][0], kWhite, 0.0f, 0.5f);
        verge.Add(inner[next][0], kWhite, innerU, 0.5f);
    }
    uint32_t made = AddJunctionPrimitive(Finish(material, kTriangleFan, fan, builder), lowest) ? 1 : 0;
    made += AddJunctionPrimitive(Finish(material, kTriangleList, verge, builder), lowest) ? 1 : 0;
    return made;
}

// Uses End rather than EndPersistent and stores nothing, so Reset does not release the result.
RenderPrimitive* UIRoadMapMeshes::BuildConnector(int32_t node, uint32_t roadA, uint32_t roadB, const void* material,
                                                 ImmediatePrimitiveBuilder& builder) const
{
    const RoadMapData* data = GetRoadData();
    if (data == nullptr || material == nullptr || data->segments.Get() == nullptr || data->segmentCount <= 0 ||
        roadA >= uint32_t(data->segmentCount) || roadB >= uint32_t(data->segmentCount) || roadA == roadB)
        return nullptr;
    const RoadMapSegment& a = data->segments.Get()[roadA];
    const RoadMapSegment& b = data->segments.Get()[roadB];
    // EndAt does not check neighbours[1] and needs two points, so both are checked here.
    auto touches = [&](const RoadMapSegment& r)
    { return r.pointCount >= 2 && r.Points() != nullptr && (r.neighbours[0] == node || r.neighbours[1] == node); };
    if (!touches(a) || !touches(b))
        return nullptr;
    UIRoadMapStrip joint;
    BuildJoint(EndAt(a, node), EndAt(b, node), 0.25f, roadWidthScale, joint);
    if (!builder.Begin(static_cast<const Material*>(material), kTriangleStrip, kImmediateNonIndexed))
        return nullptr;
    const bool room = builder.BeginVertices(joint.count, 0);
    if (room)
        EmitGroundVertices(joint, builder);
    // End closes what Begin opened even when there was no room; its result is then dropped and
    // null returned.
    RenderPrimitive* primitive = builder.End();
    return room ? primitive : nullptr;
}
