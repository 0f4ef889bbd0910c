#pragma once
// Convex regions given by bounding planes: each plane a unit outward normal n (x, y, z) and a
// distance w (w lane), the region being where n.x <= w for every plane. Point distances,
// containment with a relative tolerance, the entry of a swept sphere, and sphere sweeps against
// the region grown by the sphere's radius (moved planes, edge cylinders, vertex spheres).
// Everything is in the plane set's own frame; scalars are splats.
//
// Plane sets are data, in two record forms of 32-bit words. A record from outside passes
// ValidatePlaneSetRecord before any query reads it; the queries trust it.
#include <cstddef>
#include <cstdint>

#include "collision/primitives/vector_operations.h"

namespace ko::collision
{
// Long form, with the region's edges: edge i runs from edgeStarts[i] to edgeEnds[i].
struct PlaneSetRecord
{
    int32_t planes;      // word 0: the 16-aligned plane array, from this word's own address
    uint32_t edgeStarts; // word 1: byte offset from the record start of the 16-aligned start points
    uint32_t edgeEnds;   // word 2: the same for the end points
    uint32_t word3;      // not read
    uint32_t planeCount; // word 4: n
    uint32_t word5;      // not read
    uint32_t edgeCount;  // word 6

    const Vector4* Planes() const
    {
        return reinterpret_cast<const Vector4*>(reinterpret_cast<const uint8_t*>(this) + int64_t(planes));
    }
    const Vector4* EdgeStarts() const
    {
        return reinterpret_cast<const Vector4*>(reinterpret_cast<const uint8_t*>(this) + edgeStarts);
    }
    const Vector4* EdgeEnds() const
    {
        return reinterpret_cast<const Vector4*>(reinterpret_cast<const uint8_t*>(this) + edgeEnds);
    }
};
static_assert(sizeof(PlaneSetRecord) == 28);

// Compact form: planes only.
struct PlaneSetCompactRecord
{
    int32_t planes;      // word 0, as in the long form
    uint32_t word1;      // not read
    uint32_t planeCount; // word 2: n

    const Vector4* Planes() const
    {
        return reinterpret_cast<const Vector4*>(reinterpret_cast<const uint8_t*>(this) + int64_t(planes));
    }
};
static_assert(sizeof(PlaneSetCompactRecord) == 12);

enum class PlaneSetForm : uint8_t
{
    Long,
    Compact,
};

enum class PlaneSetStatus : uint8_t
{
    Valid,
    TooSmall,      // the size does not hold the record's words
    Misaligned,    // the record is not 4-aligned, or an array not 16-aligned
    NoPlanes,      // a count of 0: every query needs a plane
    PlanesOutside, // the plane array does not lie wholly inside the size
    EdgesOutside,  // an edge array does not hold edgeCount entries inside the size
};

// Whether every query may read the plane set of size bytes at record.
PlaneSetStatus ValidatePlaneSetRecord(const void* record, size_t size, PlaneSetForm form);

// ---- plane scans ----------------------------------------------------------------------------
// The planes are visited four at a time, from the group at (n - 1) rounded down to a multiple of
// 4 down to 0, lane k of the group at b reading plane (b + k) mod n; each lane keeps a running
// maximum from -3.4028235e38, replaced only by a strictly greater value. A set without planes
// (refused by the load check) gives those start values and the zero plane without reading.

// (dmax - ref) < (|scale| + |P.w|)*5e-6, dmax the greatest n.p - w and P its plane.
Vector4& PlaneSetWithinDistanceMask(Vector4& out, const PlaneSetRecord& set, const Vector4& ref,
                                    const Vector4& p, const Vector4& scale);
// A sphere of radius r moving from o along v: the latest entry t through a plane moved out by
// r, over the planes it approaches (v.n < -1e-5), with that plane as stored; and the greatest
// signed distance N of o from the moved planes. No entering plane: -3.4028235e38 and zero.
Vector4& PlaneSetSweepEntry(Vector4& outT, Vector4& outPlane, Vector4& outDistance, const PlaneSetRecord& set,
                            const Vector4& o, const Vector4& v, const Vector4& r);
Vector4& PlaneSetSweepEntryCompact(Vector4& outT, Vector4& outPlane, Vector4& outDistance,
                                   const PlaneSetCompactRecord& set, const Vector4& o, const Vector4& v,
                                   const Vector4& r);

// The greatest n.p - w, in all four lanes.
Vector4& PlaneSetMaxDistance(Vector4& out, const PlaneSetRecord& set, const Vector4& p);
Vector4& PlaneSetMaxDistanceCompact(Vector4& out, const PlaneSetCompactRecord& set, const Vector4& p);
// (dmax - b) < (|c| + |d|)*5e-6, lane by lane.
Vector4& PlaneSetMaxDistanceBelow(Vector4& out, const PlaneSetRecord& set, const Vector4& b, const Vector4& p,
                                  const Vector4& c, const Vector4& d);
Vector4& PlaneSetMaxDistanceBelowCompact(Vector4& out, const PlaneSetCompactRecord& set, const Vector4& b,
                                         const Vector4& p, const Vector4& c, const Vector4& d);
// The greatest distance and the plane that gives it; of equal lanes the lower one.
void PlaneSetMaxDistancePlane(Vector4& outDistance, Vector4& outPlane, const PlaneSetRecord& set,
                              const Vector4& p);

// ---- sphere sweeps against the grown region --------------------------------------------------
// v is a unit direction, so parameters are distances along it; L is the sweep length.

// Whether p, projected onto its least-inside plane, lies in the region (relative tolerance).
Vector4& PlaneSetProjectionInsideMask(Vector4& out, const PlaneSetRecord& set, const Vector4& p);
// The entry scan, then whether the centre at entry lies within r of every plane.
void PlaneSetSweepFaceContact(Vector4& outMask, Vector4& outT, Vector4& outPlane, Vector4& outMaxDistance,
                              const PlaneSetRecord& set, const Vector4& o, const Vector4& v,
                              const Vector4& r);
void PlaneSetSweepFaceContactCopy(Vector4& outMask, Vector4& outT, Vector4& outPlane, Vector4& outMaxDistance,
                                  const PlaneSetRecord& set, const Vector4& o, const Vector4& v,
                                  const Vector4& r);
// A face contact within [0, L] of a sphere that does not start inside every moved plane.
void PlaneSetSweepSphereFaces(Vector4& outHit, Vector4& outStartInside, Vector4& outT, Vector4& outPlane,
                              const PlaneSetCompactRecord& set, const Vector4& o, const Vector4& v,
                              const Vector4& L, const Vector4& r);
// The first contact within [0, L] with the grown region: faces, then the edges' capsules.
void PlaneSetSweepSphere(Vector4& outHit, Vector4& outStartInside, Vector4& outT, Vector4& outNormal,
                         const PlaneSetRecord& set, const Vector4& o, const Vector4& v, const Vector4& L,
                         const Vector4& r);
// The earliest contact strictly inside (0, L) with the edges' capsules that beats the incoming
// t; start-inside says whether the sphere starts in any of them. No edges: start-inside false,
// t and the normal left.
void PlaneSetSweepSphereEdges(Vector4& t, Vector4& outStartInside, Vector4& normal, const PlaneSetRecord& set,
                              const Vector4& o, const Vector4& v, const Vector4& L, const Vector4& r);
} // namespace ko::collision
