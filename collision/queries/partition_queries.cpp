/*
 * Finds the objects of a quad tree that meet a sphere, a set of planes, a frustum, a collision
 * volume or a segment. The walks follow one pattern: reject a node by its box, test the spheres of
 * the objects linked from that node, then descend into those of its four adjacent children whose
 * childMask meets the query mask. Matches are appended to the caller's list, and the query methods
 * return whether its openCount is above zero. A node that lies fully inside the planes is emitted
 * as a whole subtree without further tests. The volume walk works through shared scratch shapes in
 * the tree, while the segment walks carry their data in a SegmentState.
 */
#include "collision/queries/quad_tree_partition.h"
#include "core/math/frustum.h"
#include "collision/volumes/box_volume.h"
#include "collision/volumes/sphere_volume.h"
#include "collision/volumes/volume_query_workspace.h"
#include "core/math/scalar.h"

#include <cmath>

namespace
{
constexpr uint16_t kEnd = QuadTreePartition::kNone;
// A segment of this length or less is answered as a sphere query at its start, with this value as
// the radius.
constexpr float kShortestSegment = 1e-4f;
constexpr float kSmallestDelta = 1e-7f;

Vector4 QuerySub(const Vector4& a, const Vector4& b)
{
    return Vector4{a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
}

// Relies on x, y, z and w lying next to one another in memory as floats.
float QueryLane(const Vector4& v, uint32_t i)
{
    return (&v.x)[i];
}

// n.c - d for plane k (0 to 7) of an eight-plane record.
float PlaneValue(const Vector4 planes[8], uint32_t k, const Vector4& c)
{
    // Each group of four vectors holds the x, y, z and d parts of four planes, one plane per lane.
    // Plane 5 is in the second group, lane 1, so its normal is (planes[4].y, planes[5].y,
    // planes[6].y) and its d is planes[7].y.
    const Vector4* g = &planes[k < 4 ? 0 : 4];
    const uint32_t j = k & 3;
    return QueryLane(g[0], j) * c.x + QueryLane(g[1], j) * c.y + QueryLane(g[2], j) * c.z -
           QueryLane(g[3], j);
}

// Planes 0 to 5 against the box's corners: a corner on a plane counts as outside it.
uint32_t ClassifyByCorners(const PartitionNode* node, const Vector4 planes[8])
{
    Vector4 corners[8];
    QuadTreePartition::NodeBoxCorners(node, corners);
    bool inside = true;
    for (uint32_t k = 0; k < 6; ++k)
    {
        uint32_t out = 0;
        for (const Vector4& c : corners)
            out += PlaneValue(planes, k, c) >= 0.0f ? 1u : 0u;
        // Eight corners outside one single plane rule the box out. A box that is outside only by
        // virtue of several planes together still comes back as 2, which costs further sphere
        // tests.
        if (out == 8)
            return 0;
        inside = inside && out == 0;
    }
    // 1 lets the caller take the whole subtree untested; 2 makes it test the node's objects and go
    // down.
    return inside ? 1u : 2u;
}

// For a leaf with up to three objects, testing the spheres directly replaces the box test, and the
// callers go on as if the box were crossed.
bool Classified(const PartitionNode& n)
{
    return n.subtreeCount >= 4 || !n.IsLeaf();
}

// The slab test: each axis' interval meets [0, 1]; the intervals are not intersected.
bool SlabsPass(const PartitionNode& n, const Vector4& start, const Vector4& inverse)
{
    // The x and z half extents share sizes.w because a node is square seen from above; heights.z
    // is the half height.
    const Vector4 h{n.sizes.w, n.heights.z, n.sizes.w, 0.0f};
    const Vector4 lo{n.centre.x - h.x, n.centre.y - h.y, n.centre.z - h.z, 0.0f};
    const Vector4 hi{n.centre.x + h.x, n.centre.y + h.y, n.centre.z + h.z, 0.0f};
    return SegmentBoxSlabs(lo, hi, start, inverse);
}
} // namespace

// What stays the same during one segment walk. The direction has unit length, so a projection onto
// it can be compared with length directly. inverseDelta comes from the undivided delta instead, so
// the slab tests work in fractions of the segment from 0 to 1.
struct QuadTreePartition::SegmentState
{
    Vector4 start;
    Vector4 end;
    Vector4 direction;
    Vector4 inverseDelta;
    float length;
    uint32_t mask;
};

// The bits of the corner number choose the side: bit 0 for x, bit 1 for y, bit 2 for z. Corner 5
// is therefore at +x, -y, +z.
void QuadTreePartition::NodeBoxCorners(const PartitionNode* node, Vector4 corners[8])
{
    const Vector4& c = node->centre;
    const float e[3] = {node->sizes.w, node->heights.z, node->sizes.w};
    for (uint32_t k = 0; k < 8; ++k)
        corners[k] = Vector4{(k & 1) ? c.x + e[0] : c.x - e[0], (k & 2) ? c.y + e[1] : c.y - e[1],
                             (k & 4) ? c.z + e[2] : c.z - e[2], 1.0f};
}

// ---- sphere ----

void QuadTreePartition::SphereVisit(uint32_t index, uint32_t mask, const Vector4& q, IndexListSet& list)
{
    const PartitionNode& n = nodes[index];
    // Compares against the node's box grown by the query radius. Writing it as a negated <= means
    // that a NaN coordinate rejects the node as well.
    if (!(std::fabs(n.centre.x - q.x) <= n.sizes.w + q.w &&
          std::fabs(n.centre.y - q.y) <= n.heights.z + q.w && std::fabs(n.centre.z - q.z) <= n.sizes.w + q.w))
        return;
    // A mask miss here skips this node's own objects alone; the children are still considered
    // below through childMask.
    if ((n.viewMask & mask) != 0 && n.objectCount > 0)
        for (uint16_t o = n.head; o != kEnd; o = objectEntries[o].next)
        {
            if ((objectEntries[o].viewMask & mask) == 0)
                continue;
            const Vector4 d = QuerySub(spheres[o], q);
            const float r = spheres[o].w + q.w;
            // Compares squares to avoid a root, and touching counts: radii 1 and 2 with centres 3
            // apart give 9 >= 9.
            if (r * r >= ko::math::Dot3(d, d))
                list.Append(o);
        }
    if (!n.IsLeaf())
        for (uint32_t i = 0; i < 4; ++i)
            if (childMask[n.firstChild + i] & mask)
                SphereVisit(n.firstChild + i, mask, q, list);
}

bool QuadTreePartition::QuerySphere(uint32_t mask, const Vector4& sphere, IndexListSet& list)
{
    // The list is not reset here, so with an unusable tree the result depends on what it held
    // before the call.
    if (usable)
        SphereVisit(0, mask, sphere, list);
    return list.openCount > 0;
}

// ---- plane sets and frusta ----

void QuadTreePartition::PlanesVisit(uint32_t index, uint32_t mask, const Vector4 planes[8],
                                    const Matrix44* view, IndexListSet& list)
{
    const PartitionNode& n = nodes[index];
    // A leaf of fewer than four objects is not classified.
    if (Classified(n))
    {
        // A null view selects the corner test against the planes; otherwise the box is classified
        // through the view matrix. Objects are tested against the planes in both cases, so planes
        // and view have to describe the same frustum.
        const uint32_t c = view != nullptr ? ClassifyNodeBox(&n, *view) : ClassifyByCorners(&n, planes);
        if (c == 0)
            return;
        if (c == 1)
        {
            EmitSubtree(index, mask, list);
            return;
        }
    }
    // The frustum form looks at a node's objects only when its own mask meets the query's.
    if (view == nullptr || (n.viewMask & mask) != 0)
        for (uint16_t o = n.head; o != kEnd; o = objectEntries[o].next)
            if ((objectEntries[o].viewMask & mask) != 0 && Frustum::TestSphere(planes, spheres[o]))
                list.Append(o);
    if (!n.IsLeaf())
        for (uint32_t i = 0; i < 4; ++i)
            if (childMask[n.firstChild + i] & mask)
                PlanesVisit(n.firstChild + i, mask, planes, view, list);
}

bool QuadTreePartition::QueryPlanes(uint32_t mask, const Vector4 planes[8], IndexListSet& list)
{
    if (usable)
        PlanesVisit(0, mask, planes, nullptr, list);
    return list.openCount > 0;
}

bool QuadTreePartition::QueryFrustum(uint32_t mask, const Vector4 planes[8], const Matrix44& view,
                                     IndexListSet& list)
{
    if (usable)
        PlanesVisit(0, mask, planes, &view, list);
    return list.openCount > 0;
}

// Handles four siblings that start at first, which lets their boxes be classified together. Calls
// itself with the children of a crossed node.
void QuadTreePartition::WideGroup(uint32_t first, uint32_t mask, const Vector4 planes[8],
                                  const Matrix44& view, IndexListSet& list)
{
    uint32_t classes[4];
    // The joint test needs one query bit shared by the four children. With mask 3 and child masks
    // 1, 2, 1, 1 the AND is 0, so the boxes are classified singly although each child meets the
    // mask.
    if ((childMask[first] & childMask[first + 1] & childMask[first + 2] & childMask[first + 3] & mask) != 0)
    {
        const PartitionNode* const four[4] = {&nodes[first], &nodes[first + 1], &nodes[first + 2],
                                              &nodes[first + 3]};
        const uint32_t packed = ClassifyFourNodeBoxes(four, view);
        // Four bits per child, lowest first: 0x2102 unpacks to classes 2, 0, 1, 2.
        for (uint32_t i = 0; i < 4; ++i)
            classes[i] = packed >> (4 * i) & 0xFu;
    }
    else
        for (uint32_t i = 0; i < 4; ++i)
            classes[i] = Classified(nodes[first + i]) ? ClassifyNodeBox(&nodes[first + i], view) : 2u;
    for (uint32_t i = 0; i < 4; ++i)
    {
        const uint32_t index = first + i;
        // The single path above classifies without looking at the masks, so a child that misses
        // the query mask is dropped here.
        if ((childMask[index] & mask) == 0 || classes[i] == 0)
            continue;
        if (classes[i] == 1)
        {
            EmitSubtree(index, mask, list);
            continue;
        }
        const PartitionNode& n = nodes[index];
        for (uint16_t o = n.head; o != kEnd; o = objectEntries[o].next)
            if ((objectEntries[o].viewMask & mask) != 0 && Frustum::TestSphere(planes, spheres[o]))
                list.Append(o);
        if (!n.IsLeaf())
            WideGroup(n.firstChild, mask, planes, view, list);
    }
}

bool QuadTreePartition::QueryFrustumWide(uint32_t mask, const Vector4 planes[8], const Matrix44& view,
                                         IndexListSet& list)
{
    if (!usable)
        return list.openCount > 0;
    // WideGroup starts at a group of siblings, so the root's own objects are tested here, and the
    // root's box is not classified.
    for (uint16_t o = root->head; o != kEnd; o = objectEntries[o].next)
        if ((objectEntries[o].viewMask & mask) != 0 && Frustum::TestSphere(planes, spheres[o]))
            list.Append(o);
    // Built for a root with children (depth 2 or more); a root alone has nothing more to visit.
    if (!root->IsLeaf())
        WideGroup(root->firstChild, mask, planes, view, list);
    return list.openCount > 0;
}

// ---- volumes ----

bool QuadTreePartition::VolumeOverlaps(const CollisionVolume& volume, const Matrix44& transform,
                                       const CollisionVolume& other, const Matrix44& otherTransform)
{
    // Without a pair query workspace no overlap is reported, so a volume query adds nothing to the
    // list.
    if (pairQuery == nullptr)
        return false;
    return pairQuery->FindContactsWith(&volume, &transform, &other, &otherTransform, 0.0f) != 0;
}

void QuadTreePartition::VolumeVisit(uint32_t index, uint32_t mask, const CollisionVolume& volume,
                                    const Matrix44& transform, IndexListSet& list)
{
    const PartitionNode& n = nodes[index];
    // The box and its transform are members that each visited node overwrites. That works with the
    // recursion because this node's box test is finished before a child is visited, but two volume
    // queries on one tree must not overlap in time.
    BoxVolume::Construct(boxVolume, Vector4{n.sizes.w, n.heights.z, n.sizes.w, 0.0f});
    boxTransform.rows[3] = Vector4{n.centre.x, n.centre.y, n.centre.z, 1.0f};
    if (!VolumeOverlaps(volume, transform, boxVolume, boxTransform))
        return;
    if (n.objectCount > 0)
        for (uint16_t o = n.head; o != kEnd; o = objectEntries[o].next)
        {
            if ((objectEntries[o].viewMask & mask) == 0)
                continue;
            // An object is judged by its sphere and not by a detailed shape. Radius and position
            // alone change from object to object; the other rows of the transform are left as they
            // stand.
            sphereVolume.radius = spheres[o].w;
            sphereTransform.rows[3] = Vector4{spheres[o].x, spheres[o].y, spheres[o].z, 1.0f};
            if (VolumeOverlaps(volume, transform, sphereVolume, sphereTransform))
                list.Append(o);
        }
    if (!n.IsLeaf())
        for (uint32_t i = 0; i < 4; ++i)
            if (childMask[n.firstChild + i] & mask)
                VolumeVisit(n.firstChild + i, mask, volume, transform, list);
}

bool QuadTreePartition::QueryVolume(uint32_t mask, const CollisionVolume& volume, const Matrix44& transform,
                                    IndexListSet& list)
{
    if (usable)
        VolumeVisit(0, mask, volume, transform, list);
    return list.openCount > 0;
}

// ---- segments ----

uint32_t SegmentHitsFourSpheres(const Vector4 spheres[4], const Vector4& start, const Vector4& direction,
                                float length)
{
    // The end is rebuilt from direction and length, so direction must have unit length for this
    // and for the projection below.
    const Vector4 end{start.x + direction.x * length, start.y + direction.y * length,
                      start.z + direction.z * length, 0.0f};
    uint32_t hits = 0;
    for (uint32_t k = 0; k < 4; ++k)
    {
        const Vector4& c = spheres[k];
        const float r2 = c.w * c.w;
        const Vector4 v = QuerySub(c, start);
        // t is how far along the segment the centre projects, and p is what remains at right
        // angles. From the origin along x with length 10, a sphere at (5, 1, 0) of radius 2 gives
        // t = 5 and p = (0, 1, 0), a hit since 1 <= 4.
        const float t = ko::math::Dot3(v, direction);
        const Vector4 p{v.x - t * direction.x, v.y - t * direction.y, v.z - t * direction.z, 0.0f};
        const Vector4 e = QuerySub(c, end);
        // The first part covers the stretch between the ends, the others the ends themselves. In
        // the same setting a sphere at (11, 0, 0) of radius 1 has t = 11, past the length, but
        // lies 1 from the end and so counts as a hit.
        if ((ko::math::Dot3(p, p) <= r2 && t >= 0.0f && t <= length) || ko::math::Dot3(v, v) <= r2 ||
            ko::math::Dot3(e, e) <= r2)
            hits |= 1u << k;
    }
    return hits;
}

// Expects that this node's box has already passed: QuerySegment checks the root, and each visit
// checks the children before going down.
void QuadTreePartition::SegmentVisit(uint32_t index, const SegmentState& s, IndexListSet& list)
{
    const PartitionNode& n = nodes[index];
    if ((n.viewMask & s.mask) != 0 && n.objectCount > 0)
    {
        // Four at a time; the last group appends only from its filled lanes.
        Vector4 group[4] = {};
        uint16_t objects[4] = {};
        uint32_t filled = 0;
        auto flush = [&]
        {
            const uint32_t hits = SegmentHitsFourSpheres(group, s.start, s.direction, s.length);
            // Lanes past filled hold zeros or spheres of the previous group and can report hits of
            // their own, so their bits are ignored.
            for (uint32_t k = 0; k < filled; ++k)
                if (hits >> k & 1u)
                    list.Append(objects[k]);
            filled = 0;
        };
        for (uint16_t o = n.head; o != kEnd; o = objectEntries[o].next)
        {
            if ((objectEntries[o].viewMask & s.mask) == 0)
                continue;
            group[filled] = spheres[o];
            objects[filled++] = o;
            if (filled == 4)
                flush();
        }
        // Handles the one to three objects left over when the count is not a multiple of four.
        if (filled != 0)
            flush();
    }
    if (n.IsLeaf())
        return;
    Vector4 lo[4], hi[4];
    for (uint32_t i = 0; i < 4; ++i)
    {
        const PartitionNode& c = nodes[n.firstChild + i];
        lo[i] = Vector4{c.centre.x - c.sizes.w, c.centre.y - c.heights.z, c.centre.z - c.sizes.w, 0.0f};
        hi[i] = Vector4{c.centre.x + c.sizes.w, c.centre.y + c.heights.z, c.centre.z + c.sizes.w, 0.0f};
    }
    // Tests the four child boxes in one call; bit i of the result stands for child i.
    const uint32_t pass = SegmentBoxSlabs(lo, hi, s.start, s.inverseDelta);
    for (uint32_t i = 0; i < 4; ++i)
        if ((childMask[n.firstChild + i] & s.mask) != 0 && (pass >> i & 1u))
            SegmentVisit(n.firstChild + i, s, list);
}

bool QuadTreePartition::QuerySegment(uint32_t mask, const Vector4& start, const Vector4& end,
                                     IndexListSet& list)
{
    const Vector4 d = QuerySub(end, start);
    const float length = std::sqrt(ko::math::Dot3(d, d));
    // The negated form also sends a NaN length this way, and it keeps a zero length out of the
    // divisions below.
    if (!(length > kShortestSegment))
        return QuerySphere(mask, Vector4{start.x, start.y, start.z, kShortestSegment}, list);
    if (!usable)
        return list.openCount > 0;
    SegmentState s;
    s.start = start;
    s.end = end;
    s.direction = Vector4{d.x / length, d.y / length, d.z / length, d.w / length};
    float inv[4];
    for (uint32_t i = 0; i < 4; ++i)
    {
        const float di = QueryLane(d, i);
        // A delta of 0.5 gives 2, while 0 gives 1e7 in place of a division by zero. Tiny negative
        // deltas get the positive value too.
        inv[i] = (di > -kSmallestDelta && di < kSmallestDelta) ? 1.0f / kSmallestDelta : 1.0f / di;
    }
    s.inverseDelta = Vector4{inv[0], inv[1], inv[2], inv[3]};
    s.length = length;
    s.mask = mask;
    if (SlabsPass(*root, start, s.inverseDelta))
        SegmentVisit(0, s, list);
    return list.openCount > 0;
}

void QuadTreePartition::ScalarSegmentVisit(uint32_t index, const SegmentState& s, const Vector4 segment[3],
                                           IndexListSet& list)
{
    const PartitionNode& n = nodes[index];
    if ((n.viewMask & s.mask) != 0 && n.objectCount >= 1)
        for (uint16_t o = n.head; o != kEnd; o = objectEntries[o].next)
        {
            if ((objectEntries[o].viewMask & s.mask) == 0)
                continue;
            const Vector4& c = spheres[o];
            // The comparisons below are strict, unlike those in SegmentHitsFourSpheres. For a
            // segment along x and a sphere of radius 2 centred 2 away from its middle, 4 > 4 fails
            // and the object is left out, whereas the four-lane test finds it.
            const float r2 = c.w * c.w;
            const Vector4 a = QuerySub(c, s.start);
            const Vector4 b = QuerySub(c, s.end);
            const float t = ko::math::Dot3(s.direction, a);
            const Vector4 p{s.start.x + t * s.direction.x - c.x, s.start.y + t * s.direction.y - c.y,
                            s.start.z + t * s.direction.z - c.z, 0.0f};
            // Strict: a sphere the segment only touches is not found.
            if (r2 > ko::math::Dot3(a, a) || r2 > ko::math::Dot3(b, b) ||
                (t >= 0.0f && s.length >= t && r2 > ko::math::Dot3(p, p)))
                list.Append(o);
        }
    if (!n.IsLeaf())
        for (uint32_t i = 0; i < 4; ++i)
        {
            const uint32_t child = n.firstChild + i;
            // Checks the child boxes one by one, using the start, end and direction triple in
            // place of reciprocal deltas.
            if ((childMask[child] & s.mask) != 0 && PartitionNode::SegmentTouchesBox(&nodes[child], segment))
                ScalarSegmentVisit(child, s, segment, list);
        }
}

bool QuadTreePartition::QuerySegmentScalar(uint32_t mask, const Vector4& start, const Vector4& end,
                                           IndexListSet& list)
{
    const Vector4 d = QuerySub(end, start);
    const float length = std::sqrt(ko::math::Dot3(d, d));
    if (!(length > kShortestSegment))
        return QuerySphere(mask, Vector4{start.x, start.y, start.z, kShortestSegment}, list);
    if (!usable)
        return list.openCount > 0;
    // inverseDelta stays zero in this form, because the scalar walk does not read it.
    SegmentState s = {};
    s.start = start;
    s.end = end;
    s.direction = Vector4{d.x / length, d.y / length, d.z / length, 0.0f};
    s.length = length;
    s.mask = mask;
    const Vector4 segment[3] = {start, end, s.direction};
    // The root is checked here because ScalarSegmentVisit tests the boxes of children, not the box
    // of the node it is given.
    if (PartitionNode::SegmentTouchesBox(root, segment))
        ScalarSegmentVisit(0, s, segment, list);
    return list.openCount > 0;
}
