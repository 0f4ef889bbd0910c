#pragma once
// The geometry the traffic drivers share over the road data: casting a vehicle's ground probes
// onto the road surface and the ray-triangle test beneath it. The road-position functions are
// TrafficRoad's own (traffic_data.h); both are defined in traffic_route_geometry.cpp.
#include "core/math/vector.h"
#include "traffic/traffic_data.h"

struct TrafficMath
{
    // Casts the segment origin .. origin + direction against the triangle (P, Q, C), seen from
    // the side the normal (C - Q) x (C - P) faces. On a hit gives the point and the unit normal.
    static bool RayTriangle(const KoMathVPU::Vector4& p, const KoMathVPU::Vector4& q, const KoMathVPU::Vector4& c,
                            const KoMathVPU::Vector4& origin, const KoMathVPU::Vector4& direction,
                            KoMathVPU::Vector4& hit, KoMathVPU::Vector4& normal);
    // (1, 1, 1, 1) when lane 0 is 0 or more, all -1 when it is negative, all 0 when every lane
    // is 0.
    static KoMathVPU::Vector4 SignOf(const KoMathVPU::Vector4& x);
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
    // The sample moved along its direction onto the plane of the quad of road points a and b,
    // whose normal it takes (x, y and z; w kept).
    static void SnapToQuad(Sample& sample, const TrafficRoadPoint& a, const TrafficRoadPoint& b);

    // A driven vehicle's two samples: front, then rear; the points' w is the model's probe value.
    Sample samples[2];
};
static_assert(sizeof(TrafficGroundProbe) == 64);

// Even-odd crossing test on the first two components of the point and of each vertex (the
// traffic passes world x and z there to test a road quad seen from above).
bool PointInPolygon2D(const KoMathVPU::Vector4& point, const KoMathVPU::Vector4* vertices, uint32_t count);
