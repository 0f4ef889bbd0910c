#pragma once
// The unit directions of the edges leaving one hull vertex, in fan order, kept while the searches
// stay at that vertex; and the walk that finds an edge or face at a vertex perpendicular to a
// direction.
#include <cstdint>

#include "collision/hulls/convex_hull.h"
#include "collision/primitives/feature_records.h"
#include "core/math/vector_constants.h"

namespace ko::collision
{
// A half-edge counts as perpendicular to the walk's direction when |d.dir| is below this (0.0008
// per lane).
inline constexpr Vector4 kPerpendicularFeatureTolerance =
    KoMathVPU::Detail::FromLaneBits(0x3A51B717u, 0x3A51B717u, 0x3A51B717u, 0x3A51B717u);

// Entries 0 to count - 1 hold the fan directions, so that entry(i) x entry(i + 1) points along
// the outward normal of the face between them; entries count and count + 1 repeat entries 0 and 1,
// so readers take neighbours and blocks of three without wrapping. The creator owns the array and
// sizes it for the largest valence it serves plus two: the searches use 24 entries.
struct VertexFan : HullHandle
{
    Vector4* directions;
    uint32_t capacity;
    uint32_t count; // 0: empty
    uint32_t key;   // a half-edge ending at the fan's vertex

    // Single candidates with the fan's vertex as the target (fan_candidates.h has the free forms).
    // Every fan direction admits v, read three at a time from entry 0, at least one group.
    void DirectionListAdmits(Vector4& out, const Vector4& v) const;
    // The edge feature through Q along u (sides s1, s2) against each fan direction D_k in turn,
    // constrained by its neighbours D_(k-1) and D_(k+1); d runs from Q to the vertex, no radius.
    // An empty fan changes nothing.
    void EdgeEdgeAxes(const Vector4& u, const Vector4& s1, const Vector4& s2, const Vector4& d,
                      Vector4& best) const;

    // Fills the fan of head(e) in the hull's frame, unless it already holds that vertex (only the
    // vertex is compared, so a second call at the same vertex keeps the key). The first entry
    // points from the vertex back along e. A vertex with more edges than capacity - 2 leaves the
    // fan empty (count 0, key kNoIndex) rather than writing past the array.
    void Build(uint32_t e);
    // The same with each direction mapped by the basis rows of rotation: dir.x*row0 + dir.y*row1
    // + dir.z*row2, all four lanes. A fan of the same vertex is kept whatever rotation made it.
    void BuildRotated(uint32_t e, const Matrix44Affine& rotation);

    // Separating-axis candidates with this fan's shape first: its faces and edges against one
    // feature of another shape, p being the offset from the fan's vertex to that feature. A
    // candidate is kept when the target's leaving directions all admit it (dot > -1e-5) and
    // replaces the best axis (unit axis towards the other shape, w the separation) when its
    // separation is strictly greater. Edge-edge candidates are tried for a fan edge only when its
    // edge-vertex candidate is not admitted. An empty fan changes nothing.
    void SeparatingAxisFanPoint(const Vector4& p, Vector4& best) const;
    // Against the vertex of target, its directions as the constraints; no edge-edge candidates.
    void SeparatingAxisFanFanVertex(const VertexFan& target, const Vector4& p, Vector4& best) const;
    void SeparatingAxisFanSegmentEnd(const SegmentFeatures& target, uint32_t end, const Vector4& p,
                                     Vector4& best) const;
    void SeparatingAxisFanBoxCorner(const BoxFeatures& target, uint32_t corner, const Vector4& p,
                                    Vector4& best) const;
    void SeparatingAxisFanTriangleCorner(const TriangleFeatures& target, uint32_t corner, const Vector4& p,
                                         Vector4& best) const;
    // With one edge-edge candidate per target direction, constrained by its ring neighbours.
    void SeparatingAxisFanFan(const VertexFan& target, const Vector4& p, Vector4& best) const;
};

// The same tests with the other feature first and the fan as the target: p runs from the
// feature's point to the fan's vertex, and the fan's directions must all admit a candidate.
void SeparatingAxisSegmentEndFan(const SegmentFeatures& first, const VertexFan& fan, uint32_t end,
                                 const Vector4& p, Vector4& best);
// Face normals x, y, z of the corner, then its edges x, y, z against the fan's vertex.
void SeparatingAxisBoxCornerFan(const BoxFeatures& first, const VertexFan& fan, uint32_t corner,
                                const Vector4& p, Vector4& best);
// The normal, its opposite, then the corner's two edges against the fan's vertex.
void SeparatingAxisTriangleCornerFan(const TriangleFeatures& first, const VertexFan& fan, uint32_t corner,
                                     const Vector4& p, Vector4& best);

// At v = head(halfEdge), looks for two consecutive leaving half-edges perpendicular to d (kind
// 2, halfEdge the first of them: its face) or else one (kind 1, the last met). Tests twin(e0)
// first and next(e0) last. Neither word changes when there is none.
void HullPerpendicularFeatureWalk(const HullHandle& handle, const Vector4& d, uint32_t& halfEdge,
                                  uint32_t& kind);
} // namespace ko::collision
