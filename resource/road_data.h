#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"
#include "platform/ptr32.h"

// The two "RoadData" payloads: the road map (named roads as lists of segments with neighbour
// lists) and the road network (roads with lanes, and the junctions that join lanes). The
// loader checks their references and counts (see world_payload_types); the lookups trust them.

constexpr int32_t RoadNotFound = 0x7FFFFFFF;

struct RoadRectangle
{
    float minX, minZ, maxX, maxZ;

    // Strictly inside: the border is out.
    bool Contains(float x, float z) const { return minX < x && x < maxX && minZ < z && z < maxZ; }
    bool TouchesCircle(float x, float z, float radius) const
    {
        return x + radius > minX && z + radius > minZ && maxX > x - radius && maxZ > z - radius;
    }
};
static_assert(sizeof(RoadRectangle) == 16);

struct RoadMapRoad // 32 bytes
{
    uint8_t unused0[16];
    uint32_t id;
    uint32_t unused20;
    Ptr32<uint32_t> segments; // indexes into the segment records
    int32_t segmentCount;
};
static_assert(sizeof(RoadMapRoad) == 32);

struct RoadMapSegment // 48 bytes
{
    uint8_t unused0[16];
    uint32_t id;
    float width;              // the carriageway's half width, as the map draws it
    Ptr32<uint8_t> reference; // the control points: 16-byte vectors x, y, z, w
    uint8_t pointCount;
    uint8_t unused29[3];
    int16_t neighbours[2]; // list record indexes: the two sets of joined segments (the start's first)
    uint8_t kind;          // the road class; 3: not joined at junctions; 4: a ramp, which routes never enter
    uint8_t flags;         // bit 1: left out of the nearest-road scans
    uint8_t unused38[10];

    const KoMathVPU::Vector4* Points() const { return reinterpret_cast<const KoMathVPU::Vector4*>(reference.Get()); }
};
static_assert(sizeof(RoadMapSegment) == 48);
static_assert(offsetof(RoadMapSegment, width) == 20 && offsetof(RoadMapSegment, reference) == 24 &&
              offsetof(RoadMapSegment, pointCount) == 28 && offsetof(RoadMapSegment, neighbours) == 32 &&
              offsetof(RoadMapSegment, kind) == 36 && offsetof(RoadMapSegment, flags) == 37);

struct RoadMapList // 12 bytes
{
    uint32_t id;
    Ptr32<uint32_t> segments;
    int32_t segmentCount;
};
static_assert(sizeof(RoadMapList) == 12);

struct RoadMapData
{
    uint32_t unused0;
    Ptr32<RoadMapRoad> roads;
    int32_t roadCount;
    Ptr32<RoadMapSegment> segments;
    int32_t segmentCount;
    Ptr32<RoadMapList> lists;
    int32_t listCount;

    // The first record with the id, RoadNotFound when none.
    int32_t FindRoadIndex(uint32_t id) const;
    int32_t FindSegmentIndex(uint32_t id) const;
    int32_t FindListIndex(uint32_t id) const;
};
static_assert(sizeof(RoadMapData) == 28);

// A point of a lane's spline, 32 bytes.
struct RoadPoint
{
    float x, y, z;
    float radius; // half-width of the drivable tube here
    float dx, dy, dz; // the spline tangent here, used unscaled
    // Lateral limits in metres: min and max of the band against the point's direction, then
    // min and max of the band along it.
    int8_t againstMin, againstMax, alongMin, alongMax;
};
static_assert(sizeof(RoadPoint) == 32 && offsetof(RoadPoint, radius) == 12 && offsetof(RoadPoint, dx) == 16 &&
              offsetof(RoadPoint, againstMin) == 28 && offsetof(RoadPoint, alongMax) == 31);

struct RoadNetworkLane // 32 bytes
{
    RoadRectangle bounds;
    uint32_t id; // named by the AI graph's sections
    Ptr32<uint8_t> points; // RoadPoint records
    uint32_t pointCount;   // read as signed by the road lookups
    uint8_t unused28[4];

    const RoadPoint* Points() const { return reinterpret_cast<const RoadPoint*>(points.Get()); }
};
static_assert(sizeof(RoadNetworkLane) == 32 && offsetof(RoadNetworkLane, id) == 16 &&
              offsetof(RoadNetworkLane, points) == 20 && offsetof(RoadNetworkLane, pointCount) == 24);

struct RoadNetworkRoad // 48 bytes
{
    static constexpr uint8_t kTimed = 1;
    static constexpr uint8_t kShortcut = 2;
    // Read by the chevrons: a shortcut with it is fenced like any road.
    static constexpr uint8_t kFenceShortcut = 4;

    RoadRectangle bounds;
    uint32_t speech[2]; // resource handle {block, offset} of the road's speech
    uint32_t id;
    uint32_t property; // the road name's string id
    uint32_t endTriggers[2];
    Ptr32<RoadNetworkLane> lanes;
    int16_t laneCount;
    uint8_t flags;
    uint8_t unused47;
};
static_assert(sizeof(RoadNetworkRoad) == 48);
static_assert(offsetof(RoadNetworkRoad, speech) == 16 && offsetof(RoadNetworkRoad, id) == 24 &&
              offsetof(RoadNetworkRoad, property) == 28 && offsetof(RoadNetworkRoad, endTriggers) == 32 &&
              offsetof(RoadNetworkRoad, lanes) == 40 && offsetof(RoadNetworkRoad, laneCount) == 44 &&
              offsetof(RoadNetworkRoad, flags) == 46);

struct RoadJunction // 24 bytes
{
    int32_t id;
    uint32_t laneIds[4];
    int8_t laneCount;
    uint8_t unused21[3];

    // Only this many of the stored ids are lanes.
    int32_t LaneCount() const { return laneCount < 0 ? 0 : laneCount > 4 ? 4 : laneCount; }
};
static_assert(sizeof(RoadJunction) == 24);

struct RoadNetworkData
{
    uint32_t unused0;
    Ptr32<RoadNetworkRoad> roads;
    Ptr32<RoadJunction> junctions;
    int32_t roadCount;
    int32_t junctionCount;

    const RoadNetworkRoad* FindRoad(uint32_t id) const;
    int32_t FindRoadIndex(uint32_t id) const; // -1 when none
    const RoadJunction* FindJunction(int32_t id) const;
    // The first lane with the id, roads and their lanes in order; *road (when given) is the
    // road holding it, null when none.
    const RoadNetworkLane* FindLane(uint32_t id, const RoadNetworkRoad** road) const;
};
static_assert(sizeof(RoadNetworkData) == 20);

// Points (x, y, z, w) with w the length along the path so far.
struct ControlPointPath
{
    const KoMathVPU::Vector4* points;
    int8_t count;

    // The nearest point's index (the first of equal ones); 0 for fewer than two points.
    int32_t NearestPoint(const KoMathVPU::Vector4& p) const;
    // Half the sum of the differences into and out of the point; the given tangents at the ends.
    KoMathVPU::Vector4 Tangent(int32_t index, const KoMathVPU::Vector4& start, const KoMathVPU::Vector4& end) const;
    // By cubic Hermite segments between neighbouring points. False for an empty path; a path of
    // one point stays at it.
    bool PositionAtFraction(float f, const KoMathVPU::Vector4& start, const KoMathVPU::Vector4& end,
                            KoMathVPU::Vector4* position, KoMathVPU::Vector4* derivative) const;
    bool PositionAtLength(float length, const KoMathVPU::Vector4& start, const KoMathVPU::Vector4& end,
                          KoMathVPU::Vector4* position, KoMathVPU::Vector4* derivative) const;
    float Length() const { return count > 0 ? points[count - 1].w : 0.0f; }

    static bool LessByX(const KoMathVPU::Vector4& a, const KoMathVPU::Vector4& b) { return a.x < b.x; }
    static bool LessByW(const KoMathVPU::Vector4& a, const KoMathVPU::Vector4& b) { return a.w < b.w; }
};

