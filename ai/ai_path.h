#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct AIData;

// One point of a controller's road path, in the ground plane.
struct AIPathPoint
{
    float x;
    float z;
    float tangentX;
    float tangentZ;
    int16_t node; // the road node it stands for
    float turn;   // radians in (-pi, pi]
    uint8_t offset; // moved off its node by the driving line
};

// The road path a controller's behaviours follow. Lengths along it are measured between the
// points in the ground plane; between two points it runs on the Hermite curve through them with
// their tangents.
struct AIPath
{
    static constexpr int32_t kPoints = 64;
    static constexpr int32_t kRefillBelow = 8;
    static constexpr int32_t kRefillUnmovedBelow = 32;
    static constexpr float kOffsetFade = 100.0f;

    AIPathPoint points[kPoints];
    int32_t count;

    void Clear() { count = 0; }
    // Fewer than 8 points, or fewer than 32 while the first point still stands on its node.
    bool NeedsRefill() const;
    // The piece (i, i + 1) in which the length d is reached and how far into it; 0 for d below
    // 0 or fewer than two points; the last point's index with 0 past the end.
    int32_t FindPieceAtDistance(float d, float& fraction) const;
    // The point at length d; the last point past the end. False for an empty path.
    bool PointAtDistance(float& x, float& z, float d) const;
    // As above with the height between the two points' nodes and, when asked, the direction of
    // the tangents between them (flat, unit).
    bool PointAtDistance3D(const AIData& data, KoMathVPU::Vector4& position, float d,
                           KoMathVPU::Vector4* direction) const;
    // Some point but the last lies within the radius.
    bool IsPointNear(float x, float z, float radius) const;
    // From the first point to the second, flat and unit; false with fewer than two points.
    bool FirstDirection(KoMathVPU::Vector4& out) const;
    // The position lies within d of a piece; pieces are tested from the first until their summed
    // length reaches the maximum (that piece still tested).
    bool IsBlockedAt(float x, float z, float d, float maximumLength) const;
    // Points of unflagged nodes (and, unless `includeMoved`, only those still on their nodes)
    // move to their node plus the offset along the tangent's left-hand normal: the full offset
    // while the length so far is below `start`, fading to nothing over the next 100 m, and never
    // more than the node's lateral room.
    void ApplyLateralOffset(const AIData& data, float offset, float start, bool includeMoved);
    // The position brought onto the path between its nodes: on the first piece whose two
    // across-lines (through each node, along its point's left-hand normal) it has not passed,
    // with the tangents between them; the last node and tangent when it is past them all.
    void ProjectPosition(const AIData& data, float x, float z, KoMathVPU::Vector4& position,
                         KoMathVPU::Vector4& direction) const;
    // The length along the path to the position's projection on the first piece that holds it
    // within its first node's room; the whole length when none does.
    float DistanceAlong(const AIData& data, float x, float z) const;
    // The position's signed distance to the left of the road's Hermite piece it lies beside: the
    // piece between the two nodes with the points' tangents, wherever an offset has moved the points.
    float LateralOffsetOf(const AIData& data, float x, float z) const;
    // How much the path turns within `distance` of path length from the position (measured from
    // its projection on the nearest piece): left and right turns at the points summed apart, the
    // larger sum in radians.
    float MaxTurnWithin(float x, float z, float distance) const;
    // With 2 to 63 points: on straight along the road from the last piece's direction, then the
    // tangents again.
    void ExtendStraight(const AIData& data);
    // The later points move down over the point and the count falls by one; the index before it
    // comes back, so a loop going up the points looks at the next one. An index with no point
    // removes nothing.
    int32_t RemovePoint(int32_t index);
};
