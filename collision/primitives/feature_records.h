#pragma once
// Simple partner shapes expanded once into feature records: corners, unit edge directions and
// face normals precomputed, so the many candidate tests that follow only read them. unit(v) is v
// times the reciprocal square root of |v|^2 refined by one Newton step, in all four lanes.
#include <cstdint>

#include "collision/primitives/box_corner_codes.h"
#include "collision/primitives/vector_operations.h"
#include "core/math/vector_constants.h"

namespace ko::collision
{
// Feature kinds the support refinements write; callers start from a vertex.
inline constexpr uint32_t kFeatureKindVertex = 0;
inline constexpr uint32_t kFeatureKindEdge = 1;
inline constexpr uint32_t kFeatureKindFace = 2;

// An edge direction e counts as perpendicular to d when |e.d| is below this (0.0005 per lane).
inline constexpr Vector4 kSupportFeatureTolerance =
    KoMathVPU::Detail::FromLaneBits(0x3A03126Fu, 0x3A03126Fu, 0x3A03126Fu, 0x3A03126Fu);

// (i + 1) mod 3 for i in 0 to 2, without a division.
constexpr uint32_t NextModThree(uint32_t i)
{
    return ClearLowBitPair(i + 1);
}

// One point: every vertex index reads it, every direction index reads zero.
struct alignas(16) PointFeatures
{
    Vector4 point;

    void GetFeatureVertex(Vector4& out, uint32_t) const { out = point; }
    void GetDirection(Vector4& out, uint32_t) const { Vector4Zero(out); }

    void GetSupportValue(const Vector4& d, Vector4& out) const;

    // Separating-axis candidates (axis_candidates.h has the conventions).
    void AxisUpdateVsPoint(const Vector4& d, const Vector4& q, Vector4& best) const;
    // The edge feature against the point, with no constraint.
    void SeparatingAxisEdgePoint(const Vector4& u, const Vector4& q, const Vector4& s1, const Vector4& s2,
                                 const Vector4& r, Vector4& best) const;
};

// Ends 0 and 1, then unit(end1 - end0) and unit(end0 - end1), each from its own difference.
struct alignas(16) SegmentFeatures
{
    Vector4 entries[4];

    // No guard: a == b gives non-finite directions.
    SegmentFeatures& SetFromEndPoints(const Vector4& a, const Vector4& b);

    void GetFeatureVertex(Vector4& out, uint32_t i) const { out = entries[i]; }
    // The unit direction leaving end i.
    void GetDirection(Vector4& out, uint32_t i) const { out = entries[2 + i]; }
    void GetEdgeEnds(uint32_t i, Vector4& outFrom, Vector4& outTo) const
    {
        outFrom = entries[i];
        outTo = entries[1 - i];
    }

    void GetSupportValue(const Vector4& d, Vector4& out) const;
    // 1 when end0.d < end1.d, else 0.
    void GetSupportVertex(const Vector4& d, uint32_t& out) const;
    void GetExtremeVertices(const Vector4& d, uint32_t& outMin, uint32_t& outMax) const;
    // The whole segment (kind 1) when its direction is within 0.0005 of perpendicular to d.
    void RefineSupportFeature(const Vector4& d, uint32_t index, uint32_t& outKind) const;
    // Mask -1e-5 < (direction leaving end i).v: v does not point back along the segment.
    void EndAdmitsDirection(Vector4& out, const Vector4& unused, uint32_t i, const Vector4& v) const;

    // Separating-axis candidates (axis_candidates.h has the conventions).
    void AxisUpdateSegmentVsPoint(const Vector4& d, const Vector4& q, Vector4& best) const;
    // The edge feature against end 0, end 1, then the segment's own edge.
    void SeparatingAxisEdgeSegment(const Vector4& u, const Vector4& q, const Vector4& s1, const Vector4& s2,
                                   const Vector4& r, Vector4& best) const;
    // The edge feature against the direction leaving end i, with no constraint and no radius.
    void EdgeEdgeAxis(const Vector4& u, const Vector4& s1, const Vector4& s2, uint32_t i, const Vector4& d,
                      Vector4& best) const;
};
static_assert(sizeof(SegmentFeatures) == 64);

// Entries 0-7: corner i (bit 0 +x, bit 1 +y, bit 2 +z); 8-10: the axes as passed; 11-13: the
// axes negated; 14-16: unit face normals across x, y, z; 17-19: those negated.
struct alignas(16) BoxFeatures
{
    Vector4 entries[20];

    // Extents are splats of the half extents along each axis vector.
    BoxFeatures& Build(const Vector4& centre, const Vector4& axisX, const Vector4& axisY,
                       const Vector4& axisZ, const Vector4& extentX, const Vector4& extentY,
                       const Vector4& extentZ);

    void GetFeatureVertex(Vector4& out, uint32_t i) const { out = entries[i]; }
    void GetCorner(Vector4& out, uint32_t i) const { out = entries[i & 7]; }

    // Edge codes: first corner | second corner << 3.
    void GetEdgeEnds(uint32_t code, Vector4& outFrom, Vector4& outTo) const;
    // The axis from the first corner to the second: +axis from the - side, -axis from the + side.
    void GetEdgeDirection(Vector4& out, uint32_t code) const;
    // Along the two other axes, from the edge's side towards the opposite one; x twice for a
    // code that is not an edge.
    void GetEdgeSideDirections(uint32_t code, Vector4& outA, Vector4& outB) const;

    void GetSupportValue(const Vector4& d, Vector4& out) const;
    // The corner with the bit of each axis set where axis.d > 0 (a zero dot leaves it clear).
    void GetSupportCorner(const Vector4& d, uint32_t& out) const;
    void GetExtremeCorners(const Vector4& d, uint32_t& outMin, uint32_t& outMax) const;
    // Widens the support corner (corner 0 of the set) to an edge or face whose axes are within
    // 0.0005 of perpendicular to d.
    void RefineSupportFeature(const Vector4& d, BoxCornerSet& inOutCorners, uint32_t& outKind) const;

    // Separating-axis candidates (axis_candidates.h has the conventions).
    // The three edges leaving the corner, entry 8 + k + 3 * (bit k of corner), all admit v.
    void CornerAdmitsDirection(Vector4& out, uint32_t corner, const Vector4& v) const;
    void AxisUpdateBoxVsPoint(const Vector4& d, const Vector4& q, Vector4& best) const;
    // The edge feature against corners 0 to 7, then the 12 edges in kBoxEdgeCorners order.
    void SeparatingAxisEdgeBox(const Vector4& u, const Vector4& q, const Vector4& s1, const Vector4& s2,
                               const Vector4& r, Vector4& best) const;
    // The edge feature against the corner's leaving directions along x, y, then z, each constrained
    // by the other two; no radius.
    void CornerEdgeAxes(const Vector4& u, const Vector4& s1, const Vector4& s2, uint32_t corner, const Vector4& d,
                        Vector4& best) const;
};
static_assert(sizeof(BoxFeatures) == 320);

// Entries 0-2: A, B, C; 3-5: unit(A - C), unit(B - A), unit(C - B), edge i running from corner
// (i + 2) mod 3 to corner i; 6: the unit normal of (B - A) x (C - A).
struct alignas(16) TriangleFeatures
{
    Vector4 entries[7];

    TriangleFeatures& Build(const Vector4& a, const Vector4& b, const Vector4& c);

    void GetFeatureVertex(Vector4& out, uint32_t i) const { out = entries[i]; }
    void GetEdgeDirection(Vector4& out, uint32_t i) const { out = entries[3 + i]; }
    void GetEdgeEnds(uint32_t i, Vector4& outFrom, Vector4& outTo) const
    {
        outFrom = entries[NextModThree(NextModThree(i))];
        outTo = entries[i];
    }
    // The direction of the edge leaving corner i, in both outputs.
    void GetNextEdgeDirection(uint32_t i, Vector4& outA, Vector4& outB) const
    {
        outA = entries[3 + NextModThree(i)];
        outB = outA;
    }

    void GetSupportValue(const Vector4& d, Vector4& out) const;
    void GetSupportVertex(const Vector4& d, uint32_t& out) const;
    void GetExtremeVertices(const Vector4& d, uint32_t& outMin, uint32_t& outMax) const;
    // Edge i ends at corner i; the edge leaving it is (i + 1) mod 3. Both perpendicular: the
    // face; one: that edge (the index moves to it for the leaving one).
    void RefineSupportFeature(const Vector4& d, uint32_t& inOutIndex, uint32_t& outKind) const;

    // Separating-axis candidates (axis_candidates.h has the conventions).
    // -E_i (the edge ending at corner i, turned round) and E_j (the edge leaving it) both admit v.
    void CornerAdmitsDirection(Vector4& out, uint32_t i, const Vector4& v) const;
    void AxisUpdateTriangleVsPoint(const Vector4& d, const Vector4& q, Vector4& best) const;
    // The edge feature against A, B, C, then E0 (at A, constrained by E1), E1 (at B, by E2) and
    // E2 (at B, by E0).
    void SeparatingAxisEdgeTriangle(const Vector4& u, const Vector4& q, const Vector4& s1, const Vector4& s2,
                                    const Vector4& r, Vector4& best) const;
    // The edge feature against -E_i constrained by E_j, then E_j constrained by -E_i; no radius.
    void CornerEdgeAxes(const Vector4& u, const Vector4& s1, const Vector4& s2, uint32_t i, const Vector4& d,
                        Vector4& best) const;
};
static_assert(sizeof(TriangleFeatures) == 112);
} // namespace ko::collision
