#pragma once
// The convex hull record as bundles store it, used where it was loaded, and the small hull shape
// the physics wraps around it.
#include <cstddef>
#include <cstdint>

#include "collision/primitives/index_records.h"
#include "collision/primitives/vector_operations.h"

namespace ko::collision
{
struct BoxFeatures;
struct CapsuleShape;
struct HullHalfEdgeCursor;
struct SegmentFeatures;
struct TriangleFeatures;

struct HullHalfEdge
{
    uint32_t headVertex; // the vertex it points to
    uint32_t next;       // following half-edge of the same face loop
    uint32_t prev;       // preceding half-edge of the same face loop
    uint32_t face;       // the face whose loop holds it
};
static_assert(sizeof(HullHalfEdge) == 16);
static_assert(offsetof(HullHalfEdge, headVertex) == 0 && offsetof(HullHalfEdge, next) == 4 &&
              offsetof(HullHalfEdge, prev) == 8 && offsetof(HullHalfEdge, face) == 12);

// x, y, z: the edge's unit direction, in either sense; the queries read only inverseLength.
struct alignas(16) HullEdgeDirection
{
    float x, y, z;
    float inverseLength;
};
static_assert(sizeof(HullEdgeDirection) == 16);

// A table reached through a self-relative offset: it starts at the offset word's own address plus
// the word's signed value, so a record moved as a whole stays valid and needs no fix-up.
template <class T> struct HullTableOffset
{
    int32_t offset;

    const T* Get() const
    {
        return reinterpret_cast<const T*>(reinterpret_cast<const uint8_t*>(this) + int64_t(offset));
    }
    T* Get() { return reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(this) + int64_t(offset)); }
};
static_assert(sizeof(HullTableOffset<uint32_t>) == 4);

// A closed convex polytope as a half-edge mesh: a 112-byte little-endian header followed by five
// tables in any order. Half-edges 2k and 2k+1 are the two halves of edge k; face loops run
// counter-clockwise seen from outside. Nothing here checks the record: ValidateHullRecord does,
// once, when a bundle delivers it.
struct alignas(16) ConvexHull
{
    uint32_t vertexCount;                              // V
    uint32_t edgeCount;                                // E
    uint32_t faceCount;                                // F
    HullTableOffset<uint32_t> vertexEdges;             // V entries: a half-edge leaving each vertex
    uint32_t vertexEdgesCount;                         // V again; the bounds count from here
    uint32_t reserved20;                               //
    HullTableOffset<HullHalfEdge> halfEdges;           // 2E entries
    uint32_t halfEdgesCount;                           // 2E
    uint32_t reserved32;                               //
    HullTableOffset<uint32_t> faceEdges;               // F entries: each face's first half-edge
    uint32_t faceEdgesCount;                           // F
    uint32_t reserved44;                               //
    HullTableOffset<Vector4> vertexPositions;          // V entries, 16-aligned; offset 0: none
    uint32_t reserved52[4];                            //
    HullTableOffset<HullEdgeDirection> edgeDirections; // E entries, 16-aligned; offset 0: none
    uint32_t reserved72[10];                           //

    // A header means nothing away from its tables: records are moved as whole blocks.
    ConvexHull() = default;
    ConvexHull(const ConvexHull&) = delete;
    ConvexHull& operator=(const ConvexHull&) = delete;

    // The bytes the resource system reserves for a record, from the counts at offsets 0, 4 and 8:
    // 112 + 4V + 32E + 4F + 16(E + 1), plus 16(V + 1) when the record carries positions. The
    // spare entry of each 16-byte table leaves room to align it. In 64 bits, since hostile
    // counts overflow 32.
    static uint64_t RequiredBytes(const ConvexHull& hull);

    // Lane-wise minimum and maximum of the vertex positions, all four lanes, counting vertices from
    // vertexEdgesCount. With no vertices: +3.4028235e38 and -3.4028235e38.
    void ComputeBounds(Vector4& outMin, Vector4& outMax) const;

    // ---- support feature ----------------------------------------------------------------
    // A support feature is written as points in the transform's frame: 1 for a vertex, 2 for an
    // edge (its other end, then the support vertex), or a face's loop. At most capacity points
    // are written and their number is returned. A direction d is unit length in the hull's frame;
    // the threshold t (all four lanes tested) accepts an edge whose squared cosine with d is at
    // most 1 - t.

    // Steepest descent over the vertex rings from start towards the least d.p. Writes the vertex
    // reached (start itself when it has no edges) and returns out.
    static uint32_t& FindLowestVertex(uint32_t& out, const ConvexHull* hull, uint32_t start,
                                      const Vector4& d);
    // The edge at v most nearly perpendicular to d, if perpendicular enough; else kNoIndex.
    static void FindSupportEdge(uint32_t& out, const ConvexHull* hull, uint32_t v, const Vector4& d,
                                const Vector4& t);
    // The flatter of the two faces of edge k (which ends at v), if flat enough; else kNoIndex.
    static void FindSupportFace(uint32_t& out, const ConvexHull* hull, uint32_t v, uint32_t k,
                                const Vector4& d, const Vector4& t);
    // The feature at support vertex v for the hull-frame direction localDir.
    static uint32_t GetSupportFeatureAtVertex(Vector4* out, uint32_t capacity, const ConvexHull* hull,
                                              const Matrix44Affine& transform, const Vector4& localDir,
                                              uint32_t v, const Vector4& threshold);
    // The feature along the world direction worldDir; the support vertex comes from a walk from
    // vertex 0. worldDir.w has no effect. 0 for a hull without vertices.
    static uint32_t GetSupportFeature(Vector4* out, uint32_t capacity, const ConvexHull* hull,
                                      const Matrix44Affine& transform, const Vector4& worldDir,
                                      const Vector4& threshold);
    // As GetSupportFeature, with the support vertex from a scan of every vertex: of equal
    // maxima the lowest index wins, where the walk stops at the first it reaches.
    static uint32_t GetSupportFeatureExhaustive(Vector4* out, uint32_t capacity, const ConvexHull* hull,
                                                const Matrix44Affine& transform, const Vector4& worldDir,
                                                const Vector4& threshold);

    // ---- element accessors --------------------------------------------------------------
    void GetHeadPosition(Vector4& out, uint32_t h) const;
    void GetHeadPositionCopy(Vector4& out, uint32_t h) const { GetHeadPosition(out, h); }
    void GetHalfEdgeEnds(uint32_t h, Vector4& outTail, Vector4& outHead) const;
    static void GetHalfEdgeDirection(Vector4& out, const ConvexHull* hull, const uint32_t& h);
    void GetHalfEdgeDirectionOf(Vector4& out, uint32_t h) const;
    void GetHalfEdgeDirectionOfCopy(Vector4& out, uint32_t h) const { GetHalfEdgeDirectionOf(out, h); }
    // dir(next(h)) and dir(next(twin(h))): the edges that follow h in its face and in its twin's.
    void GetAdjacentEdgeDirections(uint32_t h, Vector4& outFirst, Vector4& outSecond) const;
    // dir(h) x dir(next(h)) of the face's first half-edge h, normalised with one Newton step,
    // w 0. No guard: a valid record has no collinear consecutive edges.
    static void GetFaceNormal(Vector4& out, const ConvexHull* hull, const uint32_t& f);
    static void GetFaceNormalCopy(Vector4& out, const ConvexHull* hull, const uint32_t& f)
    {
        GetFaceNormal(out, hull, f);
    }

    // ---- edge lookups and the face walk (hull_cursors.cpp) ------------------------------
    void GetTailVertex(uint32_t& out, const uint32_t& h) const { out = Tail(h); }
    void GetHeadVertex(uint32_t& out, uint32_t h) const { out = Head(h); }
    bool SameHeadVertex(uint32_t a, uint32_t b) const { return Head(a) == Head(b); }
    // The head of edge k's half that is not on face f, and of the one that is.
    // A cursor on the loop of face f, at its first half-edge (see HullHalfEdgeCursor::MakeAtFace).
    void MakeFaceLoopCursor(HullHalfEdgeCursor& out, const uint32_t& f) const;
    void EdgeHeadOffFace(uint32_t& out, const uint32_t& f, const uint32_t& k) const;
    void EdgeHeadOnFace(uint32_t& out, uint32_t f, uint32_t k) const;
    // The end of edge k that is not v.
    void EdgeOtherVertex(uint32_t& out, uint32_t v, uint32_t k) const;
    // face(2k + 1) when face(2k) is f, else face(2k).
    static void EdgeOtherFace(uint32_t& out, const ConvexHull* hull, uint32_t f, uint32_t k);
    // Faces about f's vertices, one per true return. Start with h = prev(faceEdges[f]). The turn
    // about the head of faceEdges[f] is not made, so a face touching f only there is left out;
    // NextFaceAtSecondVertex delivers those. False on reaching an open edge.
    static bool NextFaceAtVertices(const ConvexHull* hull, uint32_t f, uint32_t& h, uint32_t& outFace);
    // The faces about the head of faceEdges[f] that share no edge with f. Start with
    // h = faceEdges[f].
    static bool NextFaceAtSecondVertex(const ConvexHull* hull, uint32_t f, uint32_t& h, uint32_t& outFace);

    // ---- face prism tests, face touch and face-edge sweeps (hull_face_tests.cpp) ----------
    // Hit state: t (a splat, lane x compared) and a found byte, for sweeps also a point and a
    // normal. A candidate is taken when found is 0 or the stored t is strictly greater, so of
    // equal candidates the first visited stays. Everything is in the hull's frame; scalars are
    // splats of which lane x is compared.

    // Whether q lies on the inner side, within tolerance, of every plane through an edge of f
    // and the axis a: fails only when -tolerance > (dir(h) x a).(q - tail(h)) for some edge (a
    // NaN passes). A face without half-edges passes.
    static bool IsPointInFacePrism(const ConvexHull* hull, uint32_t f, const Vector4& q, const Vector4& a,
                                   const Vector4& tolerance);
    // The same against the face moved by o*s (lane-wise).
    static bool IsPointInOffsetFacePrism(const ConvexHull* hull, uint32_t f, const Vector4& o,
                                         const Vector4& q, const Vector4& a, const Vector4& s,
                                         const Vector4& tolerance);
    // Takes t when b + d*t lies on f moved by o*s.
    static void AcceptOffsetFaceHit(Vector4& outT, uint8_t& found, const ConvexHull* hull, uint32_t f,
                                    const Vector4& o, const Vector4& b, const Vector4& d, const Vector4& t,
                                    const Vector4& s, const Vector4& tolerance);
    // p between the planes through a and b (normal n) and over f: a touch at t = 0 with normal
    // -m, written whatever the state held.
    static bool TouchFaceSlab(Vector4& outPoint, Vector4& outNormal, Vector4& outT, uint8_t& found,
                              const ConvexHull* hull, uint32_t f, const Vector4& n, const Vector4& a,
                              const Vector4& b, const Vector4& p, const Vector4& m, const Vector4& tolerance);
    // A sphere of radius r from o to q (t from 0 to 1) against the capsules about f's edges.
    // True when a candidate at t <= 0 was taken: the sphere starts on the rim, normal -m.
    static bool SweepSphereAgainstFaceEdges(Vector4& outPoint, Vector4& outNormal, Vector4& outT,
                                            uint8_t& found, const ConvexHull* hull, uint32_t f,
                                            const Vector4& o, const Vector4& q, const Vector4& m,
                                            const Vector4& r);
    // A ray from o along d (t a distance, not clamped at 0) against the same capsules.
    static void RayCastFaceEdgeCapsules(Vector4& outT, uint8_t& found, const ConvexHull* hull, uint32_t f,
                                        const Vector4& o, const Vector4& d, const Vector4& r);

    // ---- ray and sweep hits on one face (hull_face_hits.cpp) ------------------------------
    // Takes a / c (a true division) when b + D*a lies on f moved by n*s; the point and normal n
    // go with it.
    static void AcceptSweptFaceHit(Vector4& outPoint, Vector4& outNormal, Vector4& outT, uint8_t& found,
                                   const ConvexHull* hull, uint32_t f, const Vector4& n, const Vector4& b,
                                   const Vector4& D, const Vector4& a, const Vector4& c, const Vector4& s,
                                   const Vector4& tolerance);
    // When p + a*k lies over f: a touch at t = 0, point p, normal -a, found and touched set.
    static bool TouchFaceByProjection(Vector4& outPoint, Vector4& outNormal, Vector4& outT, uint8_t& found,
                                      uint8_t& touched, const ConvexHull* hull, uint32_t f, const Vector4& p,
                                      const Vector4& a, const Vector4& k, const Vector4& tolerance);
    // A ray (unit d) against face f of the hull inflated by r: the moved plane, then (r > 0) the
    // rim. False when the state then holds a hit at t < 0: the ray starts inside.
    static bool RayCastInflatedFace(uint8_t& found, Vector4& outT, const ConvexHull* hull, const Vector4& r,
                                    const Vector4& o, const Vector4& d, uint32_t f, const Vector4& tolerance);
    // The state here keeps the greatest t: the latest face-plane crossing of a ray through the
    // hull, with its face and whether the ray enters there.
    static void AcceptLaterFaceHit(Vector4& outT, uint32_t& outFace, uint8_t& entering,
                                   const ConvexHull* hull, const Vector4& t, const uint32_t* f,
                                   const Vector4& d, const Vector4& tolerance);

    // ---- sphere sweeps and ray face walks (hull_sphere_sweep.cpp, hull_ray_walk.cpp) -------
    // A sphere of radius r from a to b (world) against the whole hull placed by a rigid
    // transform. True with the earliest hit mapped into the world (t the fraction of a->b);
    // false on a miss (outputs untouched) or a start contact (t 0, point a', normal -u, in the
    // hull's frame, touched set).
    static bool SweepSphere(Vector4& outPoint, Vector4& outNormal, Vector4& outT, uint8_t& touched,
                            const ConvexHull* hull, const Matrix44Affine& transform, const Vector4& r,
                            const Vector4& a, const Vector4& b, const Vector4& tolerance);
    // One face of that sweep, in the hull's frame: u the unit direction a->b, L its length. False
    // on a start contact over this face.
    static bool SweepSphereAgainstFace(uint8_t& found, Vector4& outPoint, Vector4& outNormal, Vector4& outT,
                                       const ConvexHull* hull, const Vector4& r, const Vector4& a,
                                       const Vector4& b, const Vector4& u, const Vector4& L, uint32_t f,
                                       const Vector4& tolerance);
    // Descends from face 0 over neighbours with strictly lower n.d until a face faces d by more
    // than 1e-5.
    static void FindFaceAgainstDirection(const ConvexHull* hull, const Vector4& d, uint32_t& outFace);
    // Walks from inOutFace across the edges the ray passes outside until a face reports a hit.
    // False when a face reports a hit at t < 0, the ray leaves, or the walk gives up.
    static bool RayCastWalkFaces(uint32_t& inOutFace, Vector4& t, uint8_t& found, const ConvexHull* hull,
                                 const Vector4& d, const Vector4& o, const Vector4& r,
                                 const Vector4& tolerance);
    // Moves to faces about inOutFace's vertices while they report a strictly earlier hit. With
    // allVertices the faces touching it only at the head of its first half-edge are tried too.
    static bool RayCastRefineFaces(Vector4& t, uint32_t& inOutFace, uint8_t& found, const ConvexHull* hull,
                                   const Vector4& d, const Vector4& o, const Vector4& r,
                                   const Vector4& tolerance, bool allVertices = true);
    // The sweep of SweepSphere by a face walk: 1 with the contact in world space, else 0.
    static uint8_t SweepSphereByFaceWalk(Vector4& outPoint, Vector4& outNormal, Vector4& outT,
                                         const ConvexHull* hull, const Matrix44Affine& M,
                                         const Vector4& radius, const Vector4& a, const Vector4& b,
                                         const Vector4& tolerance);

    // All lanes true when no edge leaving head(h) goes against d (taken through the transform's
    // basis rows) by more than 1e-5, that is, when head(h) is the lowest vertex along it.
    static void IsVertexExtreme(Vector4& outMask, const ConvexHull* hull, uint32_t h,
                                const Matrix44Affine& transform, const Vector4& d);

    // Extents along d over the vertexCount vertices, four at a time, splatted. With no vertices
    // the start values come back: -3.4028235e38 for a maximum, +3.4028235e38 for a minimum and
    // kNoIndex for a vertex.
    static void GetMaxProjection(Vector4& out, const ConvexHull* hull, const Vector4& d);
    static void GetProjectionInterval(const ConvexHull* hull, const Vector4& d, Vector4& outMin,
                                      Vector4& outMax);
    // Of equal extremes the vertex kept is the one in the lowest lane, then of the highest group.
    static void GetProjectionExtremeVertices(const ConvexHull* hull, const Vector4& d, uint32_t& outMinVertex,
                                             uint32_t& outMaxVertex);

    // ---- separating axes on this hull ---------------------------------------------------
    // The hull-face families and the cylinder-edge family (bare radius, no margin) of
    // hull_face_axes.h and cylinder_edge_axes.h, called on the hull itself.
    void FaceAxesVsPoint(const Vector3& point, Vector4& best) const;
    void FaceAxesVsSegment(const SegmentFeatures& segment, Vector4& best) const;
    void FaceAxesVsCylinder(const CapsuleShape& cylinder, Vector4& best) const;
    void FaceAxesVsBox(const BoxFeatures& box, Vector4& best) const;
    void FaceAxesVsTriangle(const TriangleFeatures& triangle, Vector4& best) const;
    void EdgeAxesVsCylinder(const CapsuleShape& cylinder, Vector4& best) const;

    // The tails of a face's half-edges into out, at most max of them: from the half-edge after
    // the face's first one along the previous links until that one comes round again. 0, and
    // nothing written, for a face whose first half-edge is its own next. The walk never takes
    // more steps than the hull has half-edges.
    static uint32_t GetFaceVertices(const ConvexHull* hull, uint32_t face, uint32_t max, uint32_t* out);

    // The point of the hull, scaled lane by lane by scale (x, y, z), closest to query, both in
    // the hull's frame, and its distance (all four lanes). The hull is a solid: a query inside
    // or on it is its own closest point at distance 0. A hull without faces or positions leaves
    // the query where it is, at distance +3.4028235e38, so a caller choosing the nearest of
    // several hulls never picks it.
    static void ClosestPoint(Vector4& outPoint, Vector4& outDistance, const ConvexHull* hull,
                             const Vector4& query, const Vector4& scale);

    // The half-edge notation every hull query is written in.
    static constexpr uint32_t Twin(uint32_t h) { return h ^ 1u; }
    static constexpr uint32_t EdgeOf(uint32_t h) { return h >> 1; }
    uint32_t Head(uint32_t h) const { return halfEdges.Get()[h].headVertex; }
    uint32_t Tail(uint32_t h) const { return Head(Twin(h)); }
    uint32_t Next(uint32_t h) const { return halfEdges.Get()[h].next; }
    uint32_t Prev(uint32_t h) const { return halfEdges.Get()[h].prev; }
    uint32_t Face(uint32_t h) const { return halfEdges.Get()[h].face; }
    // The half-edges leaving a vertex follow one another by h -> twin(prev(h)).
    uint32_t NextLeaving(uint32_t h) const { return Twin(Prev(h)); }
    const Vector4& Position(uint32_t v) const { return vertexPositions.Get()[v]; }
    // dir(h) = (position of head(h) - position of tail(h)) * inverseLength of edge h >> 1.
    Vector4 Dir(uint32_t h) const
    {
        const __m128 head = Simd::Load(Position(Head(h)));
        const __m128 tail = Simd::Load(Position(Tail(h)));
        const __m128 edge = _mm_load_ps(&edgeDirections.Get()[EdgeOf(h)].x);
        Vector4 out;
        Simd::Store(out, _mm_mul_ps(_mm_sub_ps(head, tail), KoMathVPU::SplatW(edge)));
        return out;
    }
};
static_assert(sizeof(ConvexHull) == 112);
static_assert(offsetof(ConvexHull, vertexCount) == 0 && offsetof(ConvexHull, edgeCount) == 4 &&
              offsetof(ConvexHull, faceCount) == 8 && offsetof(ConvexHull, vertexEdges) == 12 &&
              offsetof(ConvexHull, vertexEdgesCount) == 16 && offsetof(ConvexHull, halfEdges) == 24 &&
              offsetof(ConvexHull, halfEdgesCount) == 28 && offsetof(ConvexHull, faceEdges) == 36 &&
              offsetof(ConvexHull, faceEdgesCount) == 40 && offsetof(ConvexHull, vertexPositions) == 48 &&
              offsetof(ConvexHull, edgeDirections) == 68);

// Any record whose first member is the hull: the hull operations that take a handle read only
// that word, so records that carry more (a vertex fan) derive from it.
struct HullHandle
{
    const ConvexHull* hull;

    // The plane and line candidates of hull_line_axes.h, with the handle as their object.
    Vector4& AccumulateHullPlaneSeparation(const Vector4& axis, const Vector4& point, Vector4& best) const;
    Vector4& AccumulateHullPlaneSeparationTransformed(const Matrix44Affine& m, const Vector4& axis,
                                                      const Vector4& point, Vector4& best) const;
    Vector4& AccumulateHullVertexLineAxes(const Matrix44Affine& r, const Vector4& lineDir,
                                          const Vector4& linePoint, const Vector4& offset,
                                          Vector4& best) const;
    Vector4& AccumulateHullVertexLineAxesCleared(const Matrix44Affine& r, const Vector4& lineDir,
                                                 const Vector4& linePoint, const Vector4& offset,
                                                 Vector4& best) const;
    Vector4& AccumulateHullVertexLineAxesOneLimit(const Matrix44Affine& r, const Vector4& lineDir,
                                                  const Vector4& linePoint, const Vector4& limit1,
                                                  const Vector4& offset, Vector4& best) const;
    Vector4& AccumulateHullVertexLineAxesTwoLimits(const Matrix44Affine& r, const Vector4& lineDir,
                                                   const Vector4& linePoint, const Vector4& limit1,
                                                   const Vector4& limit2, const Vector4& offset,
                                                   Vector4& best) const;
    Vector4& AccumulateHullVertexLineAxesTransformed(const Matrix44Affine& r, const Matrix44Affine& m,
                                                     const Vector4& lineDir, const Vector4& linePoint,
                                                     const Vector4& limit1, const Vector4& limit2,
                                                     const Vector4& offset, Vector4& best) const;
    Vector4& AccumulateHullVertexEdgeLineAxesTransformed(const Matrix44Affine& r, const Matrix44Affine& m,
                                                         const Vector4& lineDir, const Vector4& linePoint,
                                                         const Vector4& limit1, const Vector4& limit2,
                                                         const Vector4& offset, Vector4& best) const;

    // Exhaustive scans over the vertexCount vertices, four at a time. d need not be unit length
    // and its w is ignored. Of equal projections the vertex kept has the lowest index modulo 4,
    // then the highest index. The half-edges written end at the extreme vertices: twin of the
    // vertex's entry in vertexEdges. Without vertices: kNoIndex and -/+3.4028235e38.
    void HullSupportEdgeScan(const Vector3& d, uint32_t& outHalfEdge) const;
    void HullExtremeEdgesScan(const Vector3& d, uint32_t& outLow, uint32_t& outHigh) const;
    void HullProjectionInterval(const Vector3& a, Vector4& outMin, Vector4& outMax) const;

    // The largest position.n over the vertices, in all four lanes; -3.4028235e38 without vertices.
    void HullMaxProjection(const Vector4& n, Vector4& out) const;
    // True in the lanes where every edge leaving head(e0) has t.(R n) > -1e-5, t its unit
    // direction away from the vertex: head(e0) is then the lowest vertex along R n. R's rows 0 to 2
    // take n into the hull's frame. Stops at the first edge where no lane holds.
    void HullVertexConeMask(Vector4& outMask, const Matrix44Affine& rotation, uint32_t e0,
                            const Vector4& n) const;
    // The unit normal of the face h bounds, w 0; see the free form.
    void HalfEdgeFaceNormal(Vector4& out, uint32_t h) const;
};

// point - position of head(h). The transform slot keeps the four forms interchangeable for the
// vertex-pair drivers; only the hull-against-hull form reads it.
Vector4& HullVertexDifferencePoint(Vector4& out, const HullHandle& handle, const Vector4& point,
                                   const Matrix44Affine& transform, uint32_t h);
Vector4& HullVertexDifferencePointArray(Vector4& out, const HullHandle& handle, const Vector4* points,
                                        const Matrix44Affine& transform, uint32_t h, uint32_t i);
inline Vector4& HullVertexDifferencePointArrayCopy(Vector4& out, const HullHandle& handle,
                                                   const Vector4* points, const Matrix44Affine& transform,
                                                   uint32_t h, uint32_t i)
{
    return HullVertexDifferencePointArray(out, handle, points, transform, h, i);
}
// Corner i AND 7 of the eight.
Vector4& HullVertexDifferenceBoxCorner(Vector4& out, const HullHandle& handle, const Vector4* corners,
                                       const Matrix44Affine& transform, uint32_t h, uint32_t i);
// Head of g in hull B, mapped as a point by the transform (B's frame to A's), minus head of h in A.
Vector4& HullVertexDifferenceHull(Vector4& out, const HullHandle& a, const HullHandle& b,
                                  const Matrix44Affine& transform, uint32_t h, uint32_t g);

// A hull's vertex bounding box and the hull. The physics keeps one in every hull-typed shape and
// hands its address to the hull queries. It points into the hull record and must not outlive it
// or stay behind when the record moves: the owner builds it again after a move.
struct alignas(16) ConvexHullShape
{
    Vector4 centre;         // centre of the vertex box, all four lanes
    Vector4 halfExtents;    // max - centre, all four lanes
    uint32_t userWord;      // the caller's; nothing here reads it
    const ConvexHull* hull; // native pointer: the shape never leaves the process

    // Fills out from the hull and returns out.
    static ConvexHullShape* Init(ConvexHullShape* out, const ConvexHull* hull, uint32_t userWord);
    // Init with userWord 0, as the physics builds its hull shapes.
    static ConvexHullShape* InitFromHull(ConvexHullShape* out, const ConvexHull* hull);

    // The hull forms, on the shape's hull; the narrow phase asks for a feature this way.
    static uint32_t GetSupportFeature(Vector4* out, uint32_t capacity, const ConvexHullShape* shape,
                                      const Matrix44Affine& transform, const Vector4& worldDir,
                                      const Vector4& threshold)
    {
        return ConvexHull::GetSupportFeature(out, capacity, shape->hull, transform, worldDir, threshold);
    }
    static uint32_t GetSupportFeatureExhaustive(Vector4* out, uint32_t capacity, const ConvexHullShape* shape,
                                                const Matrix44Affine& transform, const Vector4& worldDir,
                                                const Vector4& threshold)
    {
        return ConvexHull::GetSupportFeatureExhaustive(out, capacity, shape->hull, transform, worldDir,
                                                       threshold);
    }
};
static_assert(sizeof(ConvexHullShape) == 48 && alignof(ConvexHullShape) == 16);
static_assert(offsetof(ConvexHullShape, centre) == 0 && offsetof(ConvexHullShape, halfExtents) == 16 &&
              offsetof(ConvexHullShape, userWord) == 32 && offsetof(ConvexHullShape, hull) == 40);
} // namespace ko::collision
