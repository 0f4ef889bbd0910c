#pragma once
// Box–triangle contacts from crossing points: where the box's edges cross the triangle and where
// the triangle's edges cross the box's faces. Each point becomes a pair of a triangle point, the
// box point below it along the triangle's normal, and that normal. The triangle may be raised
// along its normal by an offset first, so contacts appear before the box touches it.
//
// Two sets: the packed one appends the points it finds to a list; the masked one fills eighteen
// fixed slots, each with a lane mask, and costs the same for every triangle. A box is a shape
// view (orthonormal rows 0-2, centre in row 3, half extents in the dimension vector); a box for
// the point collectors is its (minimum, maximum) corner pair in its own frame. Normals are
// normalised by the square-root estimate and two Newton steps, reciprocals by the estimate and
// three. A triangle with no finite normal (no area) gives no contact in either set.
#include <cstdint>

#include "collision/primitives/vector_operations.h"
#include "collision/queries/triangle_batch4.h"
#include "physics/physics_shape.h"

namespace ko::collision
{
// A triangle's planes for the masked set: vertices, unit normal n of (B - A) × (C - B), edges
// e1 = B - A, e2 = C - B, e3 = A - C, outward in-plane edge normals m_k = unit(e_k × n), and the
// offset n·A in all four lanes.
struct alignas(16) TrianglePlanes
{
    Vector4 a, b, c, normal, e1, e2, e3, m1, m2, m3, offset;
};
static_assert(sizeof(TrianglePlanes) == 176);

// A box corner against a triangle's plane: its position, its height n·position (a splat) and the
// plane offset minus that height (a splat).
struct alignas(16) BoxCornerRecord
{
    Vector4 position, height, offsetLessHeight;
};
static_assert(sizeof(BoxCornerRecord) == 48);

struct BoxTriangleIntersect
{
    // Where the segment P..Q meets the triangle's plane (always written to outPoint). True when
    // the segment is not parallel to the plane, the point lies on it (0 <= t <= 1), and the point's
    // three edge distances are all <= 0 or all > 0.
    static bool SegmentCrossesTriangle(const Vector4& a, const Vector4& b, const Vector4& c,
                                       const Vector4& start, const Vector4& end, Vector4& outPoint);
    // The crossings of the segment with the box's faces, in the order x max, x min, y max, y min,
    // z max, z min, each kept when it lies on the segment and within the box's other two bounds
    // (inclusive). An axis the segment does not move along gives none. Returns 0 to 6.
    static uint32_t SegmentCrossesBoxFaces(Vector4* outPoints, const Vector4* box, const Vector4& start,
                                           const Vector4& end);
    // The twelve box edges against the triangle, then edges AB, BC and CA against the box's faces.
    // outPoints has room for 30; returns how many were written.
    static uint32_t CollectPoints(Vector4* outPoints, const Vector4* box, const Vector4& a, const Vector4& b,
                                  const Vector4& c);

    static void BuildTrianglePlanes(TrianglePlanes& out, const Vector4& a, const Vector4& b,
                                    const Vector4& c);
    // Position (x.x, y.y, z.z, z.x), its height against n and d minus that height.
    static void SetCornerRecord(BoxCornerRecord& out, const Vector4& xSource, const Vector4& ySource,
                                const Vector4& zSource, const Vector4& normal, const Vector4& offset);
    // SegmentCrossesTriangle between two corner records, as a mask; the point is always written.
    static Vector4& EdgeCrossesTriangleMask(Vector4& outMask, const TrianglePlanes& planes,
                                            const BoxCornerRecord& p, const BoxCornerRecord& q,
                                            Vector4& outPoint);
    // SegmentCrossesBoxFaces into two slots that keep the first two valid crossings.
    static void SegmentCrossesBoxFacesMask(Vector4* outPoints, Vector4* outMasks, const Vector4* box,
                                           const Vector4& start, const Vector4& end);
    // Lane by lane: a valid candidate goes into slot 0 when it is free, else into slot 1 when that
    // is free, else nowhere.
    static void TakeFreeSlot(Vector4& mask0, Vector4& mask1, Vector4& point0, Vector4& point1,
                             const Vector4& candidateMask, const Vector4& candidatePoint);
    // Slots 0-11: the box edges in CollectPoints' order; 12-13, 14-15, 16-17: edges AB, BC, CA.
    static void CollectPointsMasked(Vector4* outPoints, Vector4* outMasks, const Vector4* box,
                                    const Vector4& a, const Vector4& b, const Vector4& c);
};

struct BoxTriangleContact
{
    // Contacts of a box and a triangle (three consecutive vectors) raised by offset (a splat)
    // along its normal. Writes min(k, capacity) contacts for the k points found and that count;
    // both normal outputs get the world normal. The result is all ones whenever k >= 1 (also at
    // capacity 0); with no point the count is 0, the result zero and nothing else is written.
    static Vector4& Collide(Vector4& outResult, const ShapeInstance& box, const Vector4* triangle,
                            const Vector4& offset, Vector4* outNormals, Vector4* outNormals2,
                            Vector4* outTrianglePoints, Vector4* outBoxPoints, uint32_t& outCount,
                            int32_t capacity);
    // The masked set: one contact per valid slot, up to 18 (every output needs room for 18).
    // Where capFlags is set the box point is taken at a depth of at most 0.001.
    static Vector4& CollideMasked(Vector4& outResult, const ShapeInstance& box, const Vector4* triangle,
                                  const Vector4& offset, const Vector4& capFlags, Vector4* outNormals,
                                  Vector4* outNormals2, Vector4* outTrianglePoints, Vector4* outBoxPoints,
                                  uint32_t& outCount);
};

struct BoxTriangle4
{
    // One lane's outputs, as the per-triangle routines take them.
    struct Outputs
    {
        Vector4* normals;
        Vector4* normals2;
        Vector4* trianglePoints;
        Vector4* boxPoints;
        uint32_t* count;
    };
    // The per-triangle routine for each present lane of the batch (lanes whose row-9 word is 0.0
    // are skipped and their outputs, count included, left alone). Lane k of the result is the
    // routine's result for lane k, ANDed with row 9.
    static Vector4& Collide(Vector4& outResult, const ShapeInstance& box, const TriangleBatch4& batch,
                            const Vector4& offset, const Outputs (&outputs)[4], int32_t capacity);
    // The last word is taken and not read.
    static Vector4& CollideMasked(Vector4& outResult, const ShapeInstance& box, const TriangleBatch4& batch,
                                  const Vector4& offset, const Vector4& capFlags, const Outputs (&outputs)[4],
                                  uint32_t unused);
};
} // namespace ko::collision
