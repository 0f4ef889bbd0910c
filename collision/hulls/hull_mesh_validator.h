#pragma once
// The mesh check of hull records for tools and data checks: sizes, one connected closed surface,
// manifold vertices and edges, planar convex faces, edges long enough, no nearly coplanar
// neighbours and, when asked, stored edge directions and lengths that agree with the positions.
// Nothing in a frame calls it. A record's indices are not trusted: every one is checked against
// its table and every walk is capped at the half-edge count, so a malformed record fails instead
// of being read out of bounds. The record's tables must lie inside its memory and its vertex
// positions must be present (CheckHullRecordLayout).
#include <cstdint>

#include "collision/hulls/convex_hull.h"

namespace ko::collision
{
// The first failure met: its type and the one index its type carries, the others -1.
struct HullValidationResult
{
    uint32_t type = 0;
    uint32_t face = 0xFFFFFFFFu;
    uint32_t vertex = 0xFFFFFFFFu;
    uint32_t edge = 0xFFFFFFFFu;
};
static_assert(sizeof(HullValidationResult) == 16);

// The failure types.
enum HullFailure : uint32_t
{
    kHullNoFailure = 0,
    kHullTooManyFaces = 1,
    kHullTooManyEdges = 2,
    kHullTooManyVertices = 3,
    kHullDisjoint = 4,
    kHullEdgeTooShort = 5,
    kHullEdgeDirectionWrong = 6,
    kHullNoFaceNormal = 7,
    kHullFaceAreaTooSmall = 8,
    kHullFaceTooManyVertices = 9,
    kHullVertexValenceTooHigh = 10,
    kHullFaceNonPlanar = 11,
    kHullFaceNonConvex = 12,
    kHullNonManifoldVertex = 13,
    kHullNonManifoldEdge = 14,
    kHullNonManifoldFace = 15,
    kHullCoplanarFaces = 16,
    kHullCollinearEdges = 17,
    kHullNoEdgeDirections = 18,
    kHullNoEdgeLengths = 19,
};

// Limits handed to the check, and the same record for the extremes it measured. A count limit of
// 0 means no limit.
struct HullMeshLimits
{
    uint32_t maxFaces;
    uint32_t maxEdges;
    uint32_t maxVertices;
    float minEdgeLengthSquared;
    float maxCornerCosine; // of the two edges at a face corner
    float minFaceArea;
    float maxAdjacentFaceCosine; // of the normals of an edge's two faces
    float maxPlaneDistance;
    uint32_t maxFaceVertices;
    uint32_t maxVertexValence;
    uint8_t requireEdgeProperties;

    // The default limits.
    HullMeshLimits();
};

struct HullMeshValidator
{
    // Runs every check, records the first failure in result (reset first) and the extremes met
    // in measured; true only when every check passed.
    static bool Validate(HullMeshLimits& measured, HullValidationResult& result, const ConvexHull& hull,
                         const HullMeshLimits& limits);
    // The failure's text, its index in place of the placeholder, when capacity is at least 64;
    // below that nothing is written. The hull is not read.
    static void DescribeResult(char* text, uint32_t capacity, const ConvexHull& hull,
                               const HullValidationResult& result);
    // Validate with the default limits; the first failure is formatted into a local text.
    static bool Check(const ConvexHull& hull);
};
} // namespace ko::collision
