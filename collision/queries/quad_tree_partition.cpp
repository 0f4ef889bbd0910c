/*
 * Keeps object spheres in a loose quadtree over the xz plane and finds those that a frustum view
 * may see. An object hangs in the chain of one node, chosen by its centre and radius; spheres,
 * objectEntries and objectNode are all indexed by object number. Init allocates and links the
 * fixed tree, and ResetTree must follow to place the nodes before objects go in. Changes set
 * kChanged from a node up to the root, and Rebalance collapses, splits and refits along those
 * marks. Queries read the bounds and masks that Refit stored, so run Rebalance between changes and
 * queries.
 */
#include "collision/queries/quad_tree_partition.h"
#include "core/math/frustum.h"
#include "collision/queries/soup_box_tests.h"

#include "collision/volumes/box_volume.h"
#include "collision/volumes/sphere_volume.h"
#include "collision/volumes/volume_query_workspace.h"
#include "core/jobs/global_job_managers.h"
#include "core/math/vpu.h"
#include "core/memory/allocator.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <new>

namespace
{
// Child centres as fractions of the parent's side, children 0 to 3.
constexpr float kQuadrantOffsets[4][2] = {{-0.25f, -0.25f}, {0.25f, -0.25f}, {-0.25f, 0.25f}, {0.25f, 0.25f}};

// The block array starts as nulls, so a request the allocator leaves unfilled comes back as null,
// and callers can test for it.
void* AllocateAligned(CoreAllocator* allocator, uint32_t size, uint32_t alignment, const char* tag)
{
    ko::core::MemoryRequirements r;
    r.Set(size, alignment);
    ko::core::MemoryBlocks blocks = {{nullptr, nullptr, nullptr, nullptr}};
    allocator->AllocateBlocks(&blocks, &r, tag);
    return blocks.blocks[ko::core::MemoryKindMain];
}

// Bit 0 is the x side and bit 1 the z side, in the order of kQuadrantOffsets; a point on a
// dividing line goes to the higher side. With the centre at 0, a point at x 3, z -1 gives child 1.
// Insertion, radius changes and splits share this rule and so agree on the child.
uint32_t ChildIndex(const Vector4& p, const Vector4& centre)
{
    return (p.x >= centre.x ? 1u : 0u) + (p.z >= centre.z ? 2u : 0u);
}

using SoupBoxTests::Lane;

// Row-vector product: rows 0 to 2 are the axes and row 3 the translation, so the point counts as
// having w = 1.
Vector4 Place(const Matrix44& m, float x, float y, float z)
{
    const Vector4* c = m.rows;
    return Vector4{
        c[0].x * x + c[1].x * y + c[2].x * z + c[3].x, c[0].y * x + c[1].y * y + c[2].y * z + c[3].y,
        c[0].z * x + c[1].z * y + c[2].z * z + c[3].z, c[0].w * x + c[1].w * y + c[2].w * z + c[3].w};
}

// The clip-space box test of the frustum tests: strict outside tests and their exact complements.
uint32_t ClassifyBox(const Vector4& centre, const Vector4& half, const Matrix44& m)
{
    // The centre and the three scaled half axes go to clip space separately; each corner is then C
    // plus or minus X, Y and Z.
    const Vector4 C = Place(m, centre.x, centre.y, centre.z);
    const Vector4 X = m.rows[0] * half.x;
    const Vector4 Y = m.rows[1] * half.y;
    const Vector4 Z = m.rows[2] * half.z;
    // The most that w can differ from C.w over the box. If C.w + sW is negative, each corner has a
    // negative w.
    const float sW = std::fabs(X.w) + std::fabs(Y.w) + std::fabs(Z.w);
    bool outside = C.w + sW < 0.0f;
    bool inside = C.w >= sW;
    for (uint32_t i = 0; i < 3; ++i)
    {
        const float xi = Lane(X, i), yi = Lane(Y, i), zi = Lane(Z, i), ci = Lane(C, i);
        // Over the corners, coordinate minus w spans ci - C.w plus or minus rMinus. The box is
        // outside when even the smallest value is above 0, and within this plane when the largest
        // is not. With ci 0.5, C.w 1 and rMinus 0.2 the span is -0.7 to -0.3, within; with rMinus
        // 0.7 it reaches 0.2 and the box crosses. rPlus does the same for coordinate plus w on the
        // opposite side.
        const float rMinus = std::fabs(xi - X.w) + std::fabs(yi - Y.w) + std::fabs(zi - Z.w);
        const float rPlus = std::fabs(xi + X.w) + std::fabs(yi + Y.w) + std::fabs(zi + Z.w);
        outside = outside || ci - C.w > rMinus || ci + C.w < -rPlus;
        inside = inside && ci - C.w <= -rMinus && ci + C.w >= rPlus;
    }
    // 0 is outside, 1 inside, 2 crossing; CollectNodeObjects branches on these numbers.
    return outside ? 0u : inside ? 1u : 2u;
}
} // namespace

// ---- layout and build ----

void* QuadTreePartition::Create(uint32_t size, CoreAllocator* allocator)
{
    // Raw memory only: no constructor runs here, and a null allocator gives null.
    return allocator != nullptr ? AllocateAligned(allocator, size, 16, "QuadTreePartition") : nullptr;
}

QuadTreePartition::~QuadTreePartition()
{
    if (m_allocator == nullptr)
        return;
    // groupPool.base is the groupFirst block and pairQuery was created inside m_pairBlock, so
    // neither is listed; freeing them too would free a block twice.
    void* blocks[] = {nodes, childMask, groupFirst, groupPool.items, m_pairBlock};
    for (void* p : blocks)
        if (p != nullptr)
            m_allocator->FreeBlocks(ko::core::MemoryBlocks{{p, nullptr, nullptr, nullptr}});
    for (FrustumJobSlot& s : slots)
        if (s.results.indexes != nullptr)
            m_allocator->FreeBlocks(ko::core::MemoryBlocks{{s.results.indexes, nullptr, nullptr, nullptr}});
}

QuadTreePartition::QuadTreePartition()
{
    for (FrustumJobSlot& s : slots)
    {
        new (&s.handle) Ot::Jobs::JobHandle();
        s.running = 0;
        s.pending = 0;
        s.userData.viewCount = 0;
        s.results.indexes = nullptr;
    }
    // A null node means that the object is not in the tree. InsertObject, RemoveObject and the
    // move and radius calls all decide by it.
    std::memset(objectNode, 0, sizeof(objectNode));
}

bool QuadTreePartition::Init(const PartitionParams& params, CoreAllocator* allocator)
{
    // Cleared first and set only at the very end, so after a failed Init the calls to ResetTree,
    // InsertObject and Rebalance do nothing.
    usable = false;
    depth = params.depth < 1 ? 1 : params.depth;
    origin = params.centre;
    side = Vector4{params.side, params.side, params.side, params.side};
    looseness = Vector4{params.looseness, params.looseness, params.looseness, params.looseness};
    splitThreshold = params.splitThreshold;
    splitDepthLimit = params.splitDepthLimit;
    objectArray = objectEntries;
    for (PartitionObject& o : objectEntries)
        o = PartitionObject{0, kNone, kNone};
    std::memset(objectNode, 0, sizeof(objectNode));

    // N = 4 + 16 + ... + 4^(depth - 1), then the nodes splits may take.
    uint32_t n = kSplitNodes;
    // Depth 3 adds 4 + 16 = 20 nodes, depth 1 none. The root is not part of n, which is why the
    // node and mask arrays get n + 1 entries, while the groups number n / 4.
    for (uint32_t level = 1, count = 4; level < depth && n < 0x40000; ++level, count *= 4)
        n += count;
    if (allocator == nullptr || n / 4 > 0xFFFF)
        return false;
    // Kept from here on, so that the destructor can free what a later failure leaves behind.
    m_allocator = allocator;
    nodes = static_cast<PartitionNode*>(
        AllocateAligned(allocator, (n + 1) * uint32_t(sizeof(PartitionNode)), 16, "PartitionNodes"));
    childMask = static_cast<uint32_t*>(AllocateAligned(allocator, (n + 1) * 4, 128, "PartitionChildMasks"));
    groupFirst = static_cast<uint16_t*>(AllocateAligned(allocator, n / 4 * 2, 16, "PartitionGroups"));
    groupPool.items =
        static_cast<uint16_t*>(AllocateAligned(allocator, n / 4 * 2, 16, "PartitionFreeGroups"));
    groupPool.base = groupFirst;
    // Failures are collected instead of returned at once, so each pointer the destructor reads has
    // been assigned by then, null or not.
    bool ok = nodes != nullptr && childMask != nullptr && groupFirst != nullptr && groupPool.items != nullptr;

    // The volume query's objects: identity transforms, a unit box, a unit sphere, the pair query.
    const Matrix44 identity = {
        {Vector4{1, 0, 0, 0}, Vector4{0, 1, 0, 0}, Vector4{0, 0, 1, 0}, Vector4{0, 0, 0, 1}}};
    boxTransform = identity;
    sphereTransform = identity;
    BoxVolume::Construct(boxVolume, Vector4{1.0f, 1.0f, 1.0f, 0.0f});
    SphereVolume::Construct(sphereVolume, 1.0f);
    const ko::core::MemoryRequirements pr = VolumeQueryWorkspace::GetMemoryRequirements(100, 100);
    void* pairBlock = AllocateAligned(allocator, pr.kinds[0].size, 16, "PartitionPairQuery");
    m_pairBlock = pairBlock;
    pairQuery = pairBlock != nullptr ? VolumeQueryWorkspace::Create(pairBlock, 100, 100) : nullptr;
    ok = ok && pairQuery != nullptr;
    for (FrustumJobSlot& s : slots)
    {
        // The call stands before ok, so each slot is initialised even after an earlier failure.
        ok = s.results.Init(allocator) && ok;
        s.running = 0;
        s.pending = 0;
        s.userData.viewCount = 0;
    }
    if (!ok)
        return false;

    root = nodes;
    groupCount = uint16_t(n / 4);
    // Group g owns nodes 4g + 1 to 4g + 4, behind the root at 0. CollapseInto reverses this: first
    // child 9 gives (9 - 1) / 4 = group 2.
    for (uint32_t g = 0; g < groupCount; ++g)
        groupFirst[g] = uint16_t(4 * g + 1);
    groupPool.Init(groupFirst, groupPool.items, groupCount);
    // Centres and sizes stay zero until ResetTree. Before that, InsertObject would keep any object
    // of positive radius in the root.
    for (uint32_t i = 0; i <= n; ++i)
    {
        std::memset(&nodes[i], 0, sizeof(PartitionNode));
        nodes[i].firstChild = kNone;
        nodes[i].parent = kNone;
        nodes[i].head = nodes[i].tail = kNone;
        nodes[i].objects = objectArray;
        childMask[i] = 0;
    }
    root->firstChild = kNone;
    BuildTree(0, 0, kNone);
    // The groups the fixed tree uses. A higher used count later means that splits hold groups,
    // which CollapsePass checks first.
    baseGroups = groupPool.used;
    usable = true;
    return true;
}

uint16_t QuadTreePartition::TakeGroup()
{
    static_assert(kChainEnd == kNone, "an empty pool answers as no group");
    return groupPool.Take();
}

void QuadTreePartition::GiveGroup(uint16_t group)
{
    groupPool.Give(group);
}

// A node takes its group before its children take theirs, and nodes on level depth - 1 stay
// leaves. With depth 1 the root is the whole tree and no group is taken. An empty pool also leaves
// the node a leaf.
void QuadTreePartition::BuildTree(uint32_t level, uint32_t node, uint16_t parent)
{
    PartitionNode& n = nodes[node];
    n.parent = parent;
    if (level + 1 < depth)
    {
        const uint16_t g = TakeGroup();
        if (g == kNone)
        {
            n.firstChild = kNone;
            return;
        }
        n.firstChild = groupFirst[g];
        for (uint32_t i = 0; i < 4; ++i)
            BuildTree(level + 1, n.firstChild + i, uint16_t(node));
    }
    else
        n.firstChild = kNone;
}

bool QuadTreePartition::ResetTree()
{
    if (!usable)
        return false;
    // Empties the tree but keeps the stored spheres and masks. Groups taken by splits stay in
    // place and are reset with the rest, since ResetNode follows firstChild.
    std::memset(objectNode, 0, sizeof(objectNode));
    ResetNode(0, origin, side.x);
    // Replaces the half side that ResetNode has just stored, so it must come after it. FitsNode
    // then keeps an object held by the root there until its centre is more than four sides away on
    // x or z.
    root->sizes.y = 4.0f * side.x;
    return true;
}

// Writes the empty state of a node and its subtree. parent and firstChild are not touched, so the
// caller must have set them.
void QuadTreePartition::ResetNode(uint32_t node, const Vector4& centre, float size)
{
    PartitionNode& n = nodes[node];
    childMask[node] = 0;
    n.viewMask = 0;
    n.subtreeCount = 0;
    n.flags = 0;
    n.objectCount = 0;
    n.head = n.tail = kNone;
    n.objects = objectArray;
    n.centre = centre;
    const float half = size * 0.5f;
    // x is the largest radius in the subtree, y half the side, z the radius limit of the node, w
    // half the side plus x. With side 100 and looseness 1 the limit is 100, and 50 in each child.
    n.sizes = Vector4{0.0f, half, looseness.x * size, half};
    // x and y are the low and high end of the subtree, z half its height; w is carried over.
    n.heights = Vector4{kEmptyLow, kEmptyHigh, 0.0f, n.heights.w};
    n.halfExtents = Vector4{half, 0.0f, half, half};
    if (n.IsLeaf())
        return;
    for (uint32_t i = 0; i < 4; ++i)
    {
        // Child centres lie a quarter of the side away on x and z: 25 for a side of 100. w takes
        // the same step as x.
        const Vector4 c{centre.x + kQuadrantOffsets[i][0] * size, centre.y,
                        centre.z + kQuadrantOffsets[i][1] * size, centre.w + kQuadrantOffsets[i][0] * size};
        ResetNode(n.firstChild + i, c, size * 0.5f);
    }
}

// ---- object placement ----

PartitionObject* QuadTreePartition::SetObject(uint16_t object, uint32_t viewMask, const ObjectSphere& sphere)
{
    // Fills the object's entry only; InsertObject is what links it into a chain.
    if (object >= kObjects)
        return nullptr;
    spheres[object] = sphere;
    objectEntries[object].viewMask = viewMask;
    return &objectEntries[object];
}

PartitionNode* QuadTreePartition::AddObject(uint16_t object, uint32_t viewMask, const ObjectSphere& sphere)
{
    if (SetObject(object, viewMask, sphere) == nullptr)
        return nullptr;
    return InsertObject(object);
}

// Returns the object number as given, even out of range, when nothing is written. The masks of the
// nodes take up the new bits when Refit next visits the object's node.
uint16_t QuadTreePartition::SetObjectMask(uint16_t object, uint32_t viewMask)
{
    if (object < kObjects)
        objectEntries[object].viewMask = viewMask;
    return object;
}

// Appends, so a chain keeps its order of arrival. subtreeCount is left to the callers, because a
// move within a subtree does not change the counts above it.
void QuadTreePartition::LinkTail(PartitionNode* node, uint16_t object)
{
    PartitionObject& o = objectEntries[object];
    o.prev = node->tail;
    o.next = kNone;
    if (node->tail != kNone)
        objectEntries[node->tail].next = object;
    else
        node->head = object;
    node->tail = object;
    ++node->objectCount;
    objectNode[object] = node;
}

// The object must be in this node's chain. objectNode still names the old node afterwards:
// RemoveObject clears it, and the other callers follow with LinkTail.
void QuadTreePartition::Unlink(PartitionNode* node, uint16_t object)
{
    PartitionObject& o = objectEntries[object];
    if (o.prev != kNone)
        objectEntries[o.prev].next = o.next;
    else
        node->head = o.next;
    if (o.next != kNone)
        objectEntries[o.next].prev = o.prev;
    else
        node->tail = o.prev;
    o.next = o.prev = kNone;
    --node->objectCount;
    if (node->objectCount <= 0)
    {
        node->objectCount = 0;
        node->head = node->tail = kNone;
    }
}

PartitionNode* QuadTreePartition::InsertObject(uint16_t object)
{
    assert(NoJobRunning());
    // A second insertion would link the object into two chains.
    if (!usable || object >= kObjects || objectNode[object] != nullptr)
        return nullptr;
    const ObjectSphere& s = spheres[object];
    PartitionNode* n = root;
    // Goes down while the object fits a child, whose limit is half of sizes.z. From a root limit
    // of 100, radius 30 descends once (60 <= 100) and stops there (60 > 50). Each node on the
    // path, the last one included, is counted and marked.
    for (;;)
    {
        n->flags |= PartitionNode::kChanged;
        ++n->subtreeCount;
        if (2.0f * s.w > n->sizes.z || n->IsLeaf())
            break;
        n = &nodes[n->firstChild + ChildIndex(s, n->centre)];
    }
    LinkTail(n, object);
    return n;
}

void QuadTreePartition::RemoveObject(uint16_t object)
{
    assert(NoJobRunning());
    if (object >= kObjects || objectNode[object] == nullptr)
        return;
    PartitionNode* n = objectNode[object];
    Unlink(n, object);
    objectNode[object] = nullptr;
    // Takes back the counts InsertObject made, from the holding node up to the root, and marks
    // that path so Rebalance can shrink its bounds or collapse it.
    for (;;)
    {
        --n->subtreeCount;
        n->flags |= PartitionNode::kChanged;
        if (n->parent == kNone)
            break;
        n = &nodes[n->parent];
    }
}

uint32_t QuadTreePartition::Level(const PartitionNode* node) const
{
    uint32_t level = 0;
    while (node->parent != kNone)
    {
        node = &nodes[node->parent];
        ++level;
    }
    return level;
}

// The whole path is marked because Rebalance looks at the root first and its passes enter only
// marked children; a gap in the path would hide the change.
void QuadTreePartition::MarkChanged(PartitionNode* node)
{
    for (;;)
    {
        node->flags |= PartitionNode::kChanged;
        if (node->parent == kNone)
            return;
        node = &nodes[node->parent];
    }
}

void QuadTreePartition::SetObjectRadius(uint16_t object, float radius)
{
    assert(NoJobRunning());
    if (object >= kObjects || objectNode[object] == nullptr)
        return;
    PartitionNode* h = objectNode[object];
    ObjectSphere& s = spheres[object];
    const float maxR = h->sizes.z;
    // The object stays while its radius is above half the limit: for a limit of 50, above 25 and
    // up to 50. The node is marked only when the object outgrows the stored bounds; a smaller
    // radius leaves them wider than needed, but they still cover it.
    if (radius <= maxR && radius > maxR * 0.5f)
    {
        s.w = radius;
        if (radius > h->sizes.x || s.y + radius > h->heights.y || s.y - radius < h->heights.x)
            MarkChanged(h);
        return;
    }
    PartitionNode* home = h;
    if (radius > s.w)
    {
        // Each node left behind on the way up loses the object from its count, while the new home
        // and its ancestors still contain it and keep theirs. The root takes any radius.
        while (radius > home->sizes.z && home->parent != kNone)
        {
            --home->subtreeCount;
            home = &nodes[home->parent];
        }
    }
    else
    {
        // The same limit as in InsertObject: radius 20 leaves a node of limit 50 for a child of
        // limit 25 and stops there. A leaf keeps an object however small it is.
        while (home->sizes.z * 0.5f >= radius && !home->IsLeaf())
        {
            home = &nodes[home->firstChild + ChildIndex(s, home->centre)];
            ++home->subtreeCount;
        }
    }
    // The deeper of the two, so the mark reaches both.
    MarkChanged(Level(home) >= Level(h) ? home : h);
    if (home != h)
    {
        Unlink(h, object);
        LinkTail(home, object);
    }
    // Written last, because the choice between going up and going down compares the new radius
    // with the old one.
    s.w = radius;
}

// Only the centre counts, and only on x and z. The sphere may reach over the edge, since Refit
// widens a node by its largest radius.
bool QuadTreePartition::FitsNode(uint16_t object, const PartitionNode* node) const
{
    const ObjectSphere& s = spheres[object];
    return std::fabs(s.x - node->centre.x) <= node->sizes.y &&
           std::fabs(s.z - node->centre.z) <= node->sizes.y;
}

// Nodes do not divide the height, so an object that rises or sinks past the stored range needs a
// refit. Sideways moves within the square need none.
void QuadTreePartition::CheckVerticalRange(PartitionNode* node, uint16_t object)
{
    const ObjectSphere& s = spheres[object];
    if (s.y + s.w > node->heights.y || s.y - s.w < node->heights.x)
        MarkChanged(node);
}

PartitionNode* QuadTreePartition::ChildContaining(const Vector4& point, PartitionNode* node)
{
    return &nodes[node->firstChild + ChildIndex(point, node->centre)];
}

void QuadTreePartition::MoveObject(uint16_t object, const ObjectSphere& sphere)
{
    assert(NoJobRunning());
    if (object >= kObjects || objectNode[object] == nullptr)
        return;
    PartitionNode* n = objectNode[object];
    // Takes the position only: sphere.w is ignored, and the radius changes through
    // SetObjectRadius.
    spheres[object].x = sphere.x;
    spheres[object].y = sphere.y;
    spheres[object].z = sphere.z;
    if (FitsNode(object, n))
    {
        CheckVerticalRange(n, object);
        return;
    }
    // InsertObject refuses an object that still has a node, so the removal comes first. Together
    // the two calls mark the old path and the new one.
    RemoveObject(object);
    InsertObject(object);
}

// ---- bounds ----

void QuadTreePartition::Refit(uint32_t index)
{
    PartitionNode& n = nodes[index];
    n.sizes.x = 0.0f;
    n.heights.x = kEmptyLow;
    n.heights.y = kEmptyHigh;
    n.viewMask = 0;
    // The margin is added on top of the running range for each object, so a long chain gets a
    // little more slack than a short one.
    for (uint16_t o = n.head; o != kNone; o = objectEntries[o].next)
    {
        const ObjectSphere& s = spheres[o];
        n.sizes.x = std::max(n.sizes.x, s.w);
        n.heights.y = std::max(n.heights.y, s.y + s.w) + kRefitMargin;
        n.heights.x = std::min(n.heights.x, s.y - s.w) - kRefitMargin;
        n.viewMask |= objectEntries[o].viewMask;
    }
    // viewMask covers the node's own chain and childMask the whole subtree: queries read the first
    // before walking a chain and the second before entering a child.
    childMask[index] = n.viewMask;
    if (!n.IsLeaf())
        for (uint32_t i = 0; i < 4; ++i)
        {
            const uint32_t c = n.firstChild + i;
            // An unmarked child is not visited; its stored bounds and masks are merged as they
            // stand.
            if (nodes[c].flags & PartitionNode::kChanged)
                Refit(c);
            n.sizes.x = std::max(n.sizes.x, nodes[c].sizes.x);
            n.heights.x = std::min(n.heights.x, nodes[c].heights.x);
            n.heights.y = std::max(n.heights.y, nodes[c].heights.y);
            childMask[index] |= childMask[c];
        }
    // An untouched high end means an empty subtree: the box gets no height and centre.y stays as
    // it was. Otherwise a range of 2 to 10 gives half height 4 and centre 6.
    if (n.heights.y == kEmptyHigh)
        n.heights.z = 0.0f;
    else
    {
        n.heights.z = (n.heights.y - n.heights.x) * 0.5f;
        n.centre.y = (n.heights.y + n.heights.x) * 0.5f;
    }
    // Half the side plus the largest radius covers each sphere whose centre lies in the node's
    // square.
    n.sizes.w = n.sizes.y + n.sizes.x;
    n.halfExtents = Vector4{n.sizes.w, n.heights.z, n.sizes.w, n.sizes.w};
    n.flags &= ~PartitionNode::kChanged;
}

uint32_t QuadTreePartition::ClassifyNodeBox(const PartitionNode* node, const Matrix44& view)
{
    return ClassifyBox(node->centre, node->halfExtents, view);
}

uint32_t QuadTreePartition::ClassifyFourNodeBoxes(const PartitionNode* const four[4], const Matrix44& view)
{
    // Four bits per node, node 0 lowest: outside, inside, crossing, outside gives 0x0210.
    uint32_t out = 0;
    for (uint32_t k = 0; k < 4; ++k)
        out |= ClassifyBox(four[k]->centre, four[k]->halfExtents, view) << (4 * k);
    return out;
}

uint32_t FrustumJobClassifyNode(const PartitionNode* node, const Matrix44& view)
{
    return ClassifyBox(node->centre, node->halfExtents, view);
}

// Meant for a subtree already found to lie inside the view, so no box or sphere is tested. A
// node's viewMask is a union, hence the second check on each object's own mask.
void QuadTreePartition::EmitSubtree(uint32_t index, uint32_t mask, IndexListSet& list)
{
    const PartitionNode& n = nodes[index];
    if ((n.viewMask & mask) != 0 && n.objectCount > 0)
        for (uint16_t o = n.head; o != kNone; o = objectEntries[o].next)
            if (objectEntries[o].viewMask & mask)
                list.Append(o);
    if (!n.IsLeaf())
        for (uint32_t i = 0; i < 4; ++i)
            if (childMask[n.firstChild + i] & mask)
                EmitSubtree(n.firstChild + i, mask, list);
}

void QuadTreePartition::CullCandidates(const Vector4 frustum[8], uint32_t mask, const uint16_t* candidates,
                                       uint32_t count, IndexListSet& list)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        // The range check stands first because o indexes both arrays. The mask must be tested here
        // for lists from CollectNodeObjects, which copies whole chains, including objects whose
        // own mask does not match.
        const uint16_t o = candidates[i];
        if (o < kObjects && (objectEntries[o].viewMask & mask) != 0 &&
            Frustum::TestSphere(frustum, spheres[o]))
            list.Append(o);
    }
}

uint32_t QuadTreePartition::AddView(uint32_t viewMask, const Vector4 frustum[8], const Matrix44& view,
                                    uint32_t slot)
{
    if (slot >= kJobSlots)
        return 0;
    FrustumJobSlot& s = slots[slot];
    FrustumTestUserData& u = s.userData;
    // A running slot's job has its views; ten is all the user data holds.
    if (s.running || u.viewCount >= FrustumTestUserData::kViews)
        return 0;
    // The size is taken from the destination because frustum is only a pointer here. The three
    // arrays use the same index, so viewCount goes up after all of them are filled.
    std::memcpy(u.planes[u.viewCount], frustum, sizeof(u.planes[0]));
    u.matrices[u.viewCount] = view;
    u.viewMasks[u.viewCount] = viewMask;
    ++u.viewCount;
    s.pending = 1;
    return 1;
}

// Planes lie four to a block with one component per vector: k = 6 is lane 2 of frustum[4] to
// frustum[7]. All four components change sign. k must be 0 to 7.
Vector4 QuadTreePartition::GetPlane(const Vector4 frustum[8], uint32_t k)
{
    const uint32_t j = k & 3;
    const Vector4* g = &frustum[k < 4 ? 0 : 4];
    return Vector4{-Lane(g[0], j), -Lane(g[1], j), -Lane(g[2], j), -Lane(g[3], j)};
}

void QuadTreePartition::CollectNodeObjects(uint32_t index, const NodeCullRequest& request, uint16_t* out,
                                           uint32_t& count, uint32_t capacity)
{
    const PartitionNode& n = nodes[index];
    // A leaf with fewer than four objects skips the box test, and its objects become candidates
    // directly.
    if (!(n.IsLeaf() && n.objectCount < 4))
    {
        const uint32_t c = ClassifyNodeBox(&n, request.view);
        if (c == 0)
            return;
        // Fully inside: matching objects of the whole subtree go to the list, if there is one, and
        // none to out.
        if (c == 1)
        {
            if (request.list != nullptr)
                EmitSubtree(index, request.viewMask, *request.list);
            return;
        }
    }
    // The chain is copied without a test per object. count is shared by reference through the
    // recursion, so the capacity bound holds for the subtree as a whole.
    if (n.viewMask & request.viewMask)
        for (uint16_t o = n.head; o != kNone && count < capacity; o = objectEntries[o].next)
            out[count++] = o;
    if (!n.IsLeaf())
        for (uint32_t i = 0; i < 4; ++i)
            if (childMask[n.firstChild + i] & request.viewMask)
                CollectNodeObjects(n.firstChild + i, request, out, count, capacity);
}

bool PartitionNode::SegmentTouchesBox(const PartitionNode* node, const Vector4 segment[3])
{
    // segment holds start, end and direction. The direction must have unit length, or the point
    // computed from t below would not be the nearest one to the corner.
    const Vector4& c = node->centre;
    const float e[3] = {node->sizes.w, node->heights.z, node->sizes.w};
    const float lo[3] = {c.x - e[0], c.y - e[1], c.z - e[2]};
    const float hi[3] = {c.x + e[0], c.y + e[1], c.z + e[2]};
    const Vector4& a = segment[0];
    const Vector4& b = segment[1];
    const Vector4& d = segment[2];
    bool aInside = true, bInside = true;
    // Both ends beyond the same face on one axis settle a miss, and an end within all three ranges
    // settles a hit. Only a segment that passes by or through the box goes on.
    for (uint32_t i = 0; i < 3; ++i)
    {
        const float ai = Lane(a, i), bi = Lane(b, i);
        if ((ai > hi[i] && bi > hi[i]) || (ai < lo[i] && bi < lo[i]))
            return false;
        aInside = aInside && ai >= lo[i] && ai <= hi[i];
        bInside = bInside && bi >= lo[i] && bi <= hi[i];
    }
    if (aInside || bInside)
        return true;
    // The line's point nearest the minimum corner; the line misses the box only when the plane
    // through that point across the gap leaves every corner on the far side.
    const float t = (lo[0] - a.x) * d.x + (lo[1] - a.y) * d.y + (lo[2] - a.z) * d.z;
    const float p[3] = {a.x + d.x * t, a.y + d.y * t, a.z + d.z * t};
    float n[3] = {lo[0] - p[0], lo[1] - p[1], lo[2] - p[2]};
    const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // The line runs through the minimum corner, which counts as a touch; leaving here also keeps
    // the division below away from zero.
    if (length < QuadTreePartition::kSegmentCentreTolerance)
        return true;
    for (float& v : n)
        v /= length;
    const float np = n[0] * p[0] + n[1] * p[1] + n[2] * p[2];
    // The normal is at right angles to the line, so the whole line lies at distance np. One corner
    // nearer than that is enough for true. Only this one plane is tried, so true can also come
    // back for a near miss.
    for (uint32_t k = 0; k < 8; ++k)
    {
        const float x = (k & 1) ? hi[0] : lo[0], y = (k & 2) ? hi[1] : lo[1], z = (k & 4) ? hi[2] : lo[2];
        if (n[0] * x + n[1] * y + n[2] * z < np)
            return true;
    }
    return false;
}

// inverseDelta is one over end minus start, so the segment runs from 0 to 1. Each axis is tested
// by itself: a slab from 2 to 4 seen from origin 0 gives 0.2 and 0.4 for a delta of 10 and passes,
// 2 and 4 for a delta of 1 and fails. min and max are needed because a negative delta swaps t0 and
// t1.
bool SegmentBoxSlabs(const Vector4& minimum, const Vector4& maximum, const Vector4& origin,
                     const Vector4& inverseDelta)
{
    for (uint32_t i = 0; i < 3; ++i)
    {
        const float t0 = (Lane(minimum, i) - Lane(origin, i)) * Lane(inverseDelta, i);
        const float t1 = (Lane(maximum, i) - Lane(origin, i)) * Lane(inverseDelta, i);
        if (!(std::min(t0, t1) <= 1.0f && std::max(t0, t1) >= 0.0f))
            return false;
    }
    return true;
}

// Bit k stands for box k, so hits on boxes 0 and 2 give 5.
uint32_t SegmentBoxSlabs(const Vector4 minimum[4], const Vector4 maximum[4], const Vector4& origin,
                         const Vector4& inverseDelta)
{
    uint32_t mask = 0;
    for (uint32_t k = 0; k < 4; ++k)
        if (SegmentBoxSlabs(minimum[k], maximum[k], origin, inverseDelta))
            mask |= 1u << k;
    return mask;
}

// ---- split, collapse, rebalance ----

void QuadTreePartition::Rebalance()
{
    assert(NoJobRunning());
    if (!usable || (root->flags & PartitionNode::kChanged) == 0)
        return;
    // Collapsing first returns groups that the splits can then take. Refit comes last because it
    // needs the final chains and clears the marks by which both passes find their way.
    CollapsePass(0, 0);
    SplitPass(0, 0);
    Refit(0);
}

void QuadTreePartition::CollapsePass(uint32_t index, uint32_t level)
{
    PartitionNode& n = nodes[index];
    if (groupPool.used == baseGroups || n.IsLeaf())
        return;
    // Only nodes from the last fixed level down collapse, level 2 and deeper for depth 3, so the
    // fixed tree keeps its groups. A count equal to splitThreshold collapses while SplitPass
    // enters a child only above it, so one count does not lead to both.
    if (level + 1 >= depth && n.subtreeCount <= splitThreshold)
    {
        CollapseInto(index, index, level + 1);
        return;
    }
    for (uint32_t i = 0; i < 4; ++i)
        if (nodes[n.firstChild + i].flags & PartitionNode::kChanged)
            CollapsePass(n.firstChild + i, level + 1);
}

void QuadTreePartition::CollapseInto(uint32_t index, uint32_t target, uint32_t level)
{
    PartitionNode& n = nodes[index];
    PartitionNode& t = nodes[target];
    // Objects move without a change to subtreeCount, because the target has counted them all
    // along. Unlink advances n.head, which ends the loop.
    if (index != target)
        while (n.head != kNone)
        {
            const uint16_t o = n.head;
            Unlink(&n, o);
            LinkTail(&t, o);
        }
    if (n.IsLeaf())
        return;
    for (uint32_t i = 0; i < 4; ++i)
        CollapseInto(n.firstChild + i, target, level + 1);
    // The children have been emptied by now. The group number is derived from firstChild, so the
    // group goes back before firstChild is cleared.
    GiveGroup(uint16_t((n.firstChild - 1) / 4));
    n.firstChild = kNone;
}

void QuadTreePartition::SplitPass(uint32_t index, uint32_t level)
{
    if (groupPool.free == 0 || level + 1 >= splitDepthLimit)
        return;
    PartitionNode& n = nodes[index];
    if (n.IsLeaf())
    {
        SplitNode(index, level);
        return;
    }
    for (uint32_t i = 0; i < 4; ++i)
    {
        const PartitionNode& c = nodes[n.firstChild + i];
        // A child that gained objects since the last Rebalance carries the mark, so unmarked ones
        // are passed over.
        if (c.subtreeCount > splitThreshold && (c.flags & PartitionNode::kChanged))
            SplitPass(n.firstChild + i, level + 1);
    }
}

void QuadTreePartition::SplitNode(uint32_t index, uint32_t level)
{
    const uint16_t g = TakeGroup();
    if (g == kNone)
        return;
    PartitionNode& n = nodes[index];
    n.firstChild = groupFirst[g];
    // A node of side 100 has 50 in sizes.y, which is the side of its children. Twice that times
    // 0.25 puts their centres 25 away, as in ResetNode.
    const float childSide = n.sizes.y;
    for (uint32_t i = 0; i < 4; ++i)
    {
        PartitionNode& c = nodes[n.firstChild + i];
        // Must be set before the ResetNode call below, which goes on into the children of any node
        // that is not a leaf.
        c.firstChild = kNone;
        c.parent = uint16_t(index);
        const Vector4 centre{n.centre.x + kQuadrantOffsets[i][0] * 2.0f * childSide, n.centre.y,
                             n.centre.z + kQuadrantOffsets[i][1] * 2.0f * childSide,
                             n.centre.w + kQuadrantOffsets[i][0] * 2.0f * childSide};
        ResetNode(n.firstChild + i, centre, childSide);
    }
    // This is the radius limit of the children; larger objects stay in this node's own chain.
    const float limit = n.sizes.z * 0.5f;
    for (uint16_t o = n.head; o != kNone;)
    {
        // Read before the move, since Unlink clears the object's links and LinkTail sets them for
        // the child's chain.
        const uint16_t next = objectEntries[o].next;
        if (spheres[o].w <= limit)
        {
            PartitionNode* c = &nodes[n.firstChild + ChildIndex(spheres[o], n.centre)];
            Unlink(&n, o);
            LinkTail(c, o);
            // Only the child's count grows, as this node and its ancestors already include the
            // object. The mark makes Refit visit the child.
            ++c->subtreeCount;
            MarkChanged(c);
        }
        o = next;
    }
    // Objects crowded into one quadrant can leave a child above the threshold; it is split again
    // at once while free groups last.
    if (level + 1 < splitDepthLimit)
        for (uint32_t i = 0; i < 4 && groupPool.free > 0; ++i)
            if (nodes[n.firstChild + i].subtreeCount > splitThreshold)
                SplitNode(n.firstChild + i, level + 1);
}
