#pragma once
// The geometry the traffic drivers share over the road data: casting a vehicle's ground probes
// onto the road surface and the ray-triangle test beneath it. The road-position functions are
// TrafficRoad's own (traffic_data.h); both are defined in traffic_route_geometry.cpp.
#include "core/math/vector.h"
#include "traffic/traffic_data.h"
#include "traffic/traffic_driver.h"

struct TrafficMath
{
    // Casts the segment origin .. origin + direction against the triangle (P, Q, C), seen from
    // the side the normal (C - Q) x (C - P) faces. On a hit gives the point and the unit normal.
    static bool RayTriangle(const KoMathVPU::Vector4& p, const KoMathVPU::Vector4& q, const KoMathVPU::Vector4& c,
                            const KoMathVPU::Vector4& origin, const KoMathVPU::Vector4& direction,
                            KoMathVPU::Vector4& hit, KoMathVPU::Vector4& normal);
};

struct TrafficJob
{
    // The signed lateral offset of a world point from the driver's route at the point's distance
    // from the route frame's position (negative behind the vehicle's forward axis), and the route
    // centre there. A point past the road's end is looked up along the planned next roads (lane
    // changes skipped, an empty entry ending the search); one behind on the current road only.
    static float RouteLateralOffset(const TrafficData& data, const TrafficDriver& driver,
                                    const KoMathVPU::Matrix44& routeFrame, const KoMathVPU::Vector4& forward,
                                    const KoMathVPU::Vector4& point, KoMathVPU::Vector4& centre);
};

struct TrafficGroundProbe
{
    // A probe point and the surface normal it carries.
    struct Sample
    {
        KoMathVPU::Vector4 point;
        KoMathVPU::Vector4 direction;
    };

    // Casts the sample along its normal, ten metres either side, onto the road quad between two
    // consecutive road points. False, and the sample unchanged, when it misses the quad.
    static bool Track(Sample& sample, const TrafficRoadPoint& a, const TrafficRoadPoint& b);
    // The direction takes the vector's x, y and z and keeps its own w.
    static void SetSampleDirection(Sample& sample, const KoMathVPU::Vector4& direction);
};

// Even-odd crossing test on the first two components of the point and of each vertex (the
// traffic passes world x and z there to test a road quad seen from above).
bool PointInPolygon2D(const KoMathVPU::Vector4& point, const KoMathVPU::Vector4* vertices, uint32_t count);
