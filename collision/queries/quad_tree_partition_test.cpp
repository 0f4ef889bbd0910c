/*
 * Builds real partitions in memory from a test allocator and checks their internal state after
 * each operation, down to node indices, chain links, flags and free group counts. Most tests
 * follow one path: objects are stored and inserted, Refit or Rebalance brings boxes, masks and
 * cells up to date, and then nodes or result lists are read. Node marks link these steps, since a
 * refit or rebalance passes over unmarked parts, and some tests plant a value to show that. The
 * job tests add a scheduler with a worker thread and run add view, launch and gather in that
 * order. Expected numbers follow from one scene: side 40000, looseness 0.3, split above 32
 * objects, down to level 10.
 */
#include "collision/queries/quad_tree_partition.h"
#include "core/math/frustum.h"
#include "core/jobs/job_scratch_buffers.h"
#include "core/memory/system_allocator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace
{
// The system allocator; gives back everything at its end and can refuse one tag.
class PartitionTestAllocator : public ko::core::SystemAllocator
{
public:
    ~PartitionTestAllocator() override
    {
        // Calls the base class by name, because this class's own FreeBlocks does nothing and the
        // memory would stay allocated.
        for (void* p : m_blocks)
            SystemAllocator::FreeBlocks(ko::core::MemoryBlocks{{p, nullptr, nullptr, nullptr}});
    }
    ko::core::MemoryBlocks* AllocateBlocks(ko::core::MemoryBlocks* out,
                                           const ko::core::MemoryRequirements* requirements,
                                           const char* tag) override
    {
        // Compares the tag alone, so one named allocation fails while the others made by the same
        // Init succeed. The refusal is reported as four null blocks.
        if (refuse == tag)
        {
            *out = ko::core::MemoryBlocks{{nullptr, nullptr, nullptr, nullptr}};
            return out;
        }
        SystemAllocator::AllocateBlocks(out, requirements, tag);
        // Only a block that was really obtained is recorded; a failed request leaves nothing to
        // give back.
        if (out->blocks[0] != nullptr)
            m_blocks.push_back(out->blocks[0]);
        return out;
    }
    // Does nothing on purpose of lifetime: blocks stay valid until the allocator itself goes, so a
    // test may call Make again and leave the earlier partition's memory to the destructor.
    void FreeBlocks(ko::core::MemoryBlocks) override {}
    std::string refuse;

private:
    std::vector<void*> m_blocks;
};

// These numbers fix the expectations below. The root cell reaches 20000 from its centre and its
// radius limit is 0.3 x 40000 = 12000; both halve per level, so a level 2 cell has half side 5000
// and limit 3000.
PartitionParams SceneParams(uint32_t depth = 3)
{
    return PartitionParams{1, depth, Vector4{0, 0, 0, 0}, 40000.0f, 0.3f, 32, 10};
}

struct PartitionFixture : testing::Test
{
    void SetUp() override { ASSERT_TRUE(Make(SceneParams())); }
    // Replaces the current tree with a new one. ResetTree is called even when Init failed, so its
    // own refusal runs too, and the result is true only when both succeeded.
    bool Make(const PartitionParams& params)
    {
        void* memory = QuadTreePartition::Create(sizeof(QuadTreePartition), &allocator);
        if (memory == nullptr)
            return false;
        tree = new (memory) QuadTreePartition();
        const bool ok = tree->Init(params, &allocator);
        return tree->ResetTree() && ok;
    }
    // SetObject only stores the sphere and mask; the insertion then reads them to choose the cell.
    // Returns null when the insertion is refused, for example because the object is already in the
    // tree.
    PartitionNode* Add(uint16_t object, float x, float y, float z, float r, uint32_t mask = 1)
    {
        tree->SetObject(object, mask, ObjectSphere{x, y, z, r});
        return tree->InsertObject(object);
    }
    // Counts the steps up the parent links to the root, whose parent is kNone: the root gives 0,
    // and the leaves of a fresh tree of depth 3 give 2.
    uint32_t LevelOf(const PartitionNode* n) const
    {
        uint32_t level = 0;
        for (; n->parent != QuadTreePartition::kNone; n = &tree->nodes[n->parent])
            ++level;
        return level;
    }

    PartitionTestAllocator allocator;
    QuadTreePartition* tree = nullptr;
};

Matrix44 ViewAlongZ()
{
    // clip = (x, y, z, z): in front where z > 0, the sides at |x| = z and |y| = z.
    Matrix44 m;
    // A point's x, y and z scale rows 0 to 2 and row 3 is added. Row 2 carries z into both of the
    // last lanes, so (8, 0, 10) becomes (8, 0, 10, 10).
    m.rows[0] = Vector4{1, 0, 0, 0};
    m.rows[1] = Vector4{0, 1, 0, 0};
    m.rows[2] = Vector4{0, 0, 1, 1};
    m.rows[3] = Vector4{0, 0, 0, 0};
    return m;
}

// Planes x <= z, -x <= z, y <= z, -y <= z, z >= 0.5 and z <= 1000 in the record's form (a point is
// outside when n.p - d > 0), the two spare lanes never rejecting.
void FrustumAlongZ(Vector4 f[8])
{
    // Planes are stored by component: f[0] to f[2] hold the x, y and z of the normals of planes 0
    // to 3, f[3] their d, and f[4] to f[7] the same for planes 4 to 7. Plane 4 reads down the
    // first lanes as normal (0, 0, -1) with d = -0.5, so a point is outside when -z + 0.5 > 0.
    f[0] = Vector4{1, -1, 0, 0};
    f[1] = Vector4{0, 0, 1, -1};
    f[2] = Vector4{-1, -1, -1, -1};
    f[3] = Vector4{0, 0, 0, 0};
    f[4] = Vector4{0, 0, 0, 0};
    f[5] = Vector4{0, 0, 0, 0};
    f[6] = Vector4{-1, 1, 0, 0};
    f[7] = Vector4{-0.5f, 1000, 1e30f, 1e30f};
}
} // namespace

TEST(QuadTreePartitionLayout, SizesOfTheSharedRecords)
{
    // Four vectors take 64 bytes and the links, counts, pointer and masks the other 32.
    EXPECT_EQ(sizeof(PartitionNode), 96u);
    EXPECT_EQ(sizeof(PartitionObject), 8u);
    EXPECT_LE(sizeof(FrustumTestUserData), 2048u);
}

// Depth 3 means 1 + 4 + 16 = 21 nodes, which is the root and five groups of four. With the 2048
// groups kept for splits that makes 2053 groups and 4 x 2053 + 1 = 8213 nodes.
TEST_F(PartitionFixture, InitBuildsTheSceneTreeFromTheGroupPool)
{
    EXPECT_EQ(tree->GetNodeCount(), 8213u);
    EXPECT_EQ(tree->groupCount, 2053u);
    EXPECT_EQ(tree->groupPool.used, 5u);
    EXPECT_EQ(tree->groupPool.free, 2048u);
    EXPECT_EQ(tree->baseGroups, 5u);
    // Taking moves the last free group into the first place: 0, then 2052, 2051, 2050, 2049.
    EXPECT_EQ(tree->root->firstChild, 1u);
    // Group g begins at node 4g + 1, after the root at 0. The second group taken is 2052, so its
    // first node is 8209.
    EXPECT_EQ(tree->nodes[1].firstChild, 4u * 2052u + 1u);
    EXPECT_EQ(tree->groupPool.items[0], 2048u);
    EXPECT_EQ(tree->nodes[1].parent, 0u);
    EXPECT_EQ(tree->root->parent, QuadTreePartition::kNone);

    // The reset: half sides, radius limits 12000, 6000, 3000, child centres at a quarter side.
    EXPECT_EQ(tree->root->sizes.y, 160000.0f) << "four times the side";
    EXPECT_EQ(tree->root->sizes.z, 12000.0f);
    EXPECT_EQ(tree->root->sizes.w, 20000.0f);
    const PartitionNode& c0 = tree->nodes[1];
    EXPECT_EQ(c0.centre.x, -10000.0f);
    EXPECT_EQ(c0.centre.z, -10000.0f);
    EXPECT_EQ(c0.sizes.y, 10000.0f);
    EXPECT_EQ(c0.sizes.z, 6000.0f);
    EXPECT_EQ(tree->nodes[4].centre.x, 10000.0f);
    EXPECT_EQ(tree->nodes[4].centre.z, 10000.0f);
    EXPECT_EQ(tree->nodes[c0.firstChild].sizes.z, 3000.0f);
    EXPECT_EQ(tree->nodes[c0.firstChild].centre.x, -15000.0f);
    // The heights of an empty node are inverted, lowest above highest, so the first object merged
    // by minimum and maximum replaces both values.
    EXPECT_EQ(c0.heights.x, 1e6f);
    EXPECT_EQ(c0.heights.y, -1e6f);
    EXPECT_EQ(c0.halfExtents.y, 0.0f);
    EXPECT_EQ(c0.head, QuadTreePartition::kNone);
}

// With no children to descend into, no group leaves the pool and even a tiny object has to stay in
// the root.
TEST_F(PartitionFixture, DepthOneIsARootAlone)
{
    ASSERT_TRUE(Make(SceneParams(1)));
    EXPECT_TRUE(tree->root->IsLeaf());
    EXPECT_EQ(tree->groupPool.used, 0u);
    EXPECT_EQ(Add(1, 100, 0, 100, 0.5f), tree->root);
}

TEST_F(PartitionFixture, AFailedAllocationLeavesThePartitionUnusable)
{
    // Each pass builds a new partition, so every refusal is met from a fresh state and not after
    // the previous failure. The tags cover the node pool, the child masks and the slots' index
    // arrays.
    for (const char* tag : {"PartitionNodes", "PartitionChildMasks", "FrustumTestResults"})
    {
        SCOPED_TRACE(tag);
        allocator.refuse = tag;
        EXPECT_FALSE(Make(SceneParams()));
        EXPECT_FALSE(tree->IsUsable());
        EXPECT_FALSE(tree->ResetTree());
        EXPECT_EQ(Add(1, 0, 0, 0, 1), nullptr);
    }
}

TEST_F(PartitionFixture, InsertionDescendsByRadiusAndPosition)
{
    struct Case
    {
        float x, z, r;
        uint32_t level;
        uint32_t child; // index of the node among its siblings
    };
    // A radius equal to the limit still fits: 3000 reaches level 2, while 4000 stops at level 1
    // because it exceeds 3000. A coordinate on a dividing line goes to the positive side: (0, 0)
    // enters root child 3, centred at (10000, 10000), and lies on the negative side of both axes
    // there, hence child 0.
    const Case cases[] = {
        {5000, 5000, 4000, 1, 3}, {-5000, 5000, 3000, 2, 1}, {-100, -100, 0.5f, 2, 3},
        {0, 0, 0.5f, 2, 0},       {20000, -1, 1, 2, 3},
    };
    uint16_t object = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(object);
        PartitionNode* n = Add(object, c.x, 0, c.z, c.r);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(LevelOf(n), c.level);
        // Node 0 is the root and groups start at 4g + 1, so subtracting one and taking the
        // remainder gives the place among the four siblings.
        EXPECT_EQ((tree->NodeIndex(n) - 1) % 4, c.child);
        EXPECT_EQ(n->tail, object);
        EXPECT_EQ(tree->GetObjectNode(object), n);
        EXPECT_NE(n->flags & 1u, 0u);
        ++object;
    }
    EXPECT_EQ(tree->root->subtreeCount, 5u);
    EXPECT_NE(tree->root->flags & 1u, 0u);

    // A second insertion is refused; past the table too.
    EXPECT_EQ(tree->InsertObject(0), nullptr);
    // The refused insertion must leave the counts alone, or the object would be counted twice
    // along its path.
    EXPECT_EQ(tree->root->subtreeCount, 5u);
    EXPECT_EQ(tree->InsertObject(10000), nullptr);
}

TEST_F(PartitionFixture, ChainsAndRemoval)
{
    PartitionNode* n = Add(1, 100, 0, 100, 1);
    Add(2, 100, 0, 100, 1);
    Add(3, 100, 0, 100, 1);
    EXPECT_EQ(n->head, 1u);
    EXPECT_EQ(n->tail, 3u);
    EXPECT_EQ(n->objectCount, 3);
    // Removal is checked in the middle, at the head and at the last remaining entry. The first
    // must join its two neighbours in both directions, and the last must empty head and tail
    // together.
    tree->RemoveObject(2);
    EXPECT_EQ(tree->objectEntries[1].next, 3u);
    EXPECT_EQ(tree->objectEntries[3].prev, 1u);
    tree->RemoveObject(1);
    tree->RemoveObject(3);
    EXPECT_EQ(n->head, QuadTreePartition::kNone);
    EXPECT_EQ(n->tail, QuadTreePartition::kNone);
    EXPECT_EQ(n->objectCount, 0);
    EXPECT_EQ(n->subtreeCount, 0u);
    EXPECT_EQ(tree->root->subtreeCount, 0u);
    EXPECT_EQ(tree->nodes[n->parent].subtreeCount, 0u);
    EXPECT_EQ(tree->GetObjectNode(1), nullptr);
    // Object 1 is no longer in any node, so this has to change nothing; subtreeCount is unsigned
    // and a further decrement would wrap from 0 to 4294967295.
    tree->RemoveObject(1);
    EXPECT_EQ(tree->root->subtreeCount, 0u);
}

TEST_F(PartitionFixture, RadiusChangesStayWalkUpOrWalkDown)
{
    PartitionNode* leaf = Add(1, 100, 0, 100, 1);
    ASSERT_EQ(LevelOf(leaf), 2u);
    // The refit stores the largest radius, 1, and clears the marks. Without it the flag checked
    // after the radius change could be left over from the insertion.
    tree->Refit(0);
    // Within (1500, 3000]: stays.
    tree->SetObjectRadius(1, 2000);
    EXPECT_EQ(tree->GetObjectNode(1), leaf);
    EXPECT_EQ(tree->spheres[1].w, 2000.0f);
    EXPECT_NE(leaf->flags & 1u, 0u) << "larger than the node's largest radius";
    // Growing past the root's limit ends in the root.
    tree->SetObjectRadius(1, 50000);
    // The root takes what no cell is large enough for: 50000 is far above its limit of 12000, yet
    // the object stays in the tree.
    EXPECT_EQ(tree->GetObjectNode(1), tree->root);
    EXPECT_EQ(leaf->objectCount, 0);
    EXPECT_EQ(tree->root->subtreeCount, 1u);
    EXPECT_EQ(leaf->subtreeCount, 0u);
    // Shrinking walks down as far as the children reach.
    tree->SetObjectRadius(1, 0.5f);
    EXPECT_EQ(tree->GetObjectNode(1), leaf);
    EXPECT_EQ(leaf->subtreeCount, 1u);
    EXPECT_EQ(tree->nodes[leaf->parent].subtreeCount, 1u);
}

// The margin is applied after each object in the chain, so it accumulates: the first object's 16
// and 4 are widened again when the second is merged. The root takes over the children's range as
// it is.
TEST_F(PartitionFixture, RefitAddsTheMarginPerObjectAndMergesChildren)
{
    PartitionNode* leaf = Add(1, 100, 10, 100, 1);
    Add(2, 100, 20, 100, 2);
    tree->Refit(0);
    // Object 1: high 11 + 5, low 9 - 5; object 2: high max(16, 22) + 5, low min(4, 18) - 5.
    EXPECT_EQ(leaf->heights.y, 27.0f);
    EXPECT_EQ(leaf->heights.x, -1.0f);
    EXPECT_EQ(leaf->heights.z, 14.0f);
    EXPECT_EQ(leaf->centre.y, 13.0f);
    EXPECT_EQ(leaf->sizes.x, 2.0f);
    EXPECT_EQ(leaf->sizes.w, leaf->sizes.y + 2.0f);
    EXPECT_EQ(leaf->halfExtents.x, leaf->sizes.w);
    EXPECT_EQ(leaf->halfExtents.y, 14.0f);
    EXPECT_EQ(leaf->flags & 1u, 0u);
    EXPECT_EQ(tree->root->heights.y, 27.0f) << "merged without a margin";
    EXPECT_EQ(tree->root->sizes.x, 2.0f);
    EXPECT_EQ(tree->childMask[0], 1u);
    // An empty sibling keeps its centre y and a zero half height.
    const PartitionNode& empty = tree->nodes[tree->nodes[leaf->parent].firstChild + 1];
    EXPECT_EQ(empty.heights.z, 0.0f);
    EXPECT_EQ(empty.centre.y, 0.0f);
    EXPECT_EQ(empty.sizes.w, empty.sizes.y);

    // Only marked children are recomputed, but all four are merged.
    tree->nodes[leaf->parent].sizes.x = 77.0f;
    tree->root->flags |= 1u;
    tree->Refit(0);
    EXPECT_EQ(tree->root->sizes.x, 77.0f);
}

TEST_F(PartitionFixture, MovesStayInTheCellOrAreInsertedAfresh)
{
    PartitionNode* leaf = Add(1, 100, 0, 100, 1);
    // After the refit the heights are 1 + 5 = 6 and -1 - 5 = -6. A move to y = 1 spans 0 to 2 and
    // stays within them, whereas y = 50 reaches 51 and needs a new refit.
    tree->Refit(0);
    // Within the half side on x and z: same node, no mark while inside the heights.
    tree->MoveObject(1, ObjectSphere{200, 1, 200, 99});
    EXPECT_EQ(tree->GetObjectNode(1), leaf);
    EXPECT_EQ(tree->spheres[1].w, 1.0f) << "a move keeps the radius";
    EXPECT_EQ(leaf->flags & 1u, 0u);
    // Above the heights: marked up to the root.
    tree->MoveObject(1, ObjectSphere{200, 50, 200, 0});
    EXPECT_NE(leaf->flags & 1u, 0u);
    EXPECT_NE(tree->root->flags & 1u, 0u);
    // Out of the cell: removed and inserted again.
    tree->MoveObject(1, ObjectSphere{-15000, 0, 15000, 0});
    PartitionNode* other = tree->GetObjectNode(1);
    EXPECT_NE(other, leaf);
    EXPECT_EQ(other->centre.x, -15000.0f);
    EXPECT_EQ(other->centre.z, 15000.0f);
    EXPECT_EQ(leaf->objectCount, 0);
    EXPECT_EQ(tree->root->subtreeCount, 1u);
}

// The side test weighs x - w. For the straddling box the centre gives 0 and the half extents add 1
// + 1 = 2, so it spans -2 to 2. A box whose largest value is exactly 0 counts as inside, and one
// whose smallest value is 0 as partly inside. The box behind the eye is so wide that the side
// planes alone would not reject it.
TEST(QuadTreeClassify, ClipSpaceBoxes)
{
    struct Case
    {
        const char* name;
        Vector4 centre, half;
        uint32_t expected;
    };
    const Case cases[] = {
        {"inside", {0, 0, 10, 0}, {1, 1, 1, 1}, 1},
        {"outside", {100, 0, 10, 0}, {1, 1, 1, 1}, 0},
        {"straddling", {10, 0, 10, 0}, {1, 1, 1, 1}, 2},
        {"touching from inside", {8, 0, 10, 0}, {1, 1, 1, 1}, 1},
        {"touching from outside", {12, 0, 10, 0}, {1, 1, 1, 1}, 2},
        {"wholly behind the eye", {0, 0, -10, 0}, {20, 20, 1, 20}, 0},
    };
    const Matrix44 view = ViewAlongZ();
    PartitionNode nodes[6] = {};
    const PartitionNode* four[4];
    for (uint32_t i = 0; i < 6; ++i)
    {
        SCOPED_TRACE(cases[i].name);
        nodes[i].centre = cases[i].centre;
        nodes[i].halfExtents = cases[i].half;
        EXPECT_EQ(QuadTreePartition::ClassifyNodeBox(&nodes[i], view), cases[i].expected);
        // The job has its own classifier, which must agree with the partition's on every case,
        // edges included.
        EXPECT_EQ(FrustumJobClassifyNode(&nodes[i], view), cases[i].expected);
        if (i < 4)
            four[i] = &nodes[i];
    }
    // Read from the lowest digit: inside 1, outside 0, straddling 2, touching from inside 1.
    EXPECT_EQ(QuadTreePartition::ClassifyFourNodeBoxes(four, view), 0x1201u);
    // An outside box first: its nibble stays 0.
    const PartitionNode* reordered[4] = {&nodes[1], &nodes[2], &nodes[0], &nodes[3]};
    EXPECT_EQ(QuadTreePartition::ClassifyFourNodeBoxes(reordered, view), 0x1120u);
}

TEST_F(PartitionFixture, EmittingAndCullingCountEveryMatch)
{
    Add(1, 100, 0, 100, 1, 0x1);
    Add(2, 100, 0, 100, 1, 0x2);
    Add(3, -15000, 0, 15000, 4000, 0x3);
    tree->Refit(0);
    auto set = std::make_unique<IndexListSet>();
    set->Reset();
    set->OpenList();
    tree->EmitSubtree(0, 0x1, *set);
    EXPECT_EQ(set->openCount, 2u);
    // Entries begin at values[1], because the first word of a list is its header.
    EXPECT_EQ(set->values[1], 3u) << "children in order: object 3 sits in child 2, object 1 under child 3";
    EXPECT_EQ(set->values[2], 1u);
    set->CloseList();

    // Past the stored entries the matches are still counted.
    set->OpenList();
    // Moves the write position by hand, so the three matches below raise openCount with no room
    // left to store them.
    set->writePos = 16384;
    tree->EmitSubtree(0, 0x3, *set);
    EXPECT_EQ(set->openCount, 3u);
    Vector4 frustum[8];
    FrustumAlongZ(frustum);
    // Objects 4 and 5 are never inserted. CullCandidates works from the stored spheres and masks
    // alone, so SetObject is enough.
    tree->SetObject(4, 1, ObjectSphere{0, 0, 10, 1});
    tree->SetObject(5, 1, ObjectSphere{100, 0, 10, 1});
    const uint16_t candidates[3] = {4, 5, 2};
    tree->CullCandidates(frustum, 0x1, candidates, 3, *set);
    EXPECT_EQ(set->openCount, 4u) << "4 only: 5 is outside, 2 has another mask";

    // For the plane x <= z the value is 11 - 10 = 1, equal to the radius, and only a greater value
    // rejects; 11.01 does. The side normals are not of unit length, so the radius is compared with
    // n.p - d as it stands.
    EXPECT_TRUE(Frustum::TestSphere(frustum, ObjectSphere{11, 0, 10, 1})) << "touching from inside";
    EXPECT_FALSE(Frustum::TestSphere(frustum, ObjectSphere{11.01f, 0, 10, 1}));
    // GetPlane returns the plane negated: plane 5 is stored as (0, 0, 1) with d = 1000.
    const Vector4 p = QuadTreePartition::GetPlane(frustum, 5);
    EXPECT_EQ(p.x, -0.0f);
    EXPECT_EQ(p.z, -1.0f);
    EXPECT_EQ(p.w, -1000.0f);
}

// Objects at one point cannot be separated, so each split passes all 33 to a single child until
// the depth limit ends it, within one Rebalance. Ten halvings of 40000 give the cell width
// 39.0625, and the radius limit there, about 11.7, still admits radius 1.
TEST_F(PartitionFixture, ThirtyThreeAtOnePointEndInALevelTenLeaf)
{
    for (uint16_t i = 0; i < 33; ++i)
        Add(i, 100, 0, 100, 1);
    tree->Rebalance();
    PartitionNode* n = tree->GetObjectNode(0);
    EXPECT_EQ(LevelOf(n), 10u);
    EXPECT_TRUE(n->IsLeaf());
    EXPECT_EQ(n->objectCount, 33);
    EXPECT_EQ(n->sizes.y * 2.0f, 39.0625f);
    for (uint16_t i = 1; i < 33; ++i)
        EXPECT_EQ(tree->GetObjectNode(i), n);
    EXPECT_EQ(tree->root->flags & 1u, 0u) << "refitted";
}

TEST_F(PartitionFixture, ACrowdedCellSplitsAndCollapsesAgain)
{
    // 33 objects spread over one level-2 cell (x, z in -20000 .. -10000).
    for (uint16_t i = 0; i < 33; ++i)
        Add(i, -19000.0f + 250.0f * i, 0, -19000.0f + 200.0f * (i % 7), 1);
    PartitionNode* cell = tree->GetObjectNode(0);
    ASSERT_EQ(LevelOf(cell), 2u);
    tree->Rebalance();
    EXPECT_FALSE(cell->IsLeaf());
    EXPECT_EQ(cell->objectCount, 0);
    EXPECT_EQ(cell->subtreeCount, 33u);
    EXPECT_LT(tree->groupPool.free, 2048u);
    // 32 objects no longer exceed the threshold, so the cell takes its objects back and the split
    // groups return to the pool. The five groups of the initial tree stay in use although the root
    // also counts only 32.
    tree->RemoveObject(32);
    tree->Rebalance();
    EXPECT_TRUE(cell->IsLeaf());
    EXPECT_EQ(cell->objectCount, 32);
    EXPECT_EQ(tree->groupPool.free, 2048u);
    EXPECT_EQ(tree->groupPool.used, tree->baseGroups);

    // No mark: nothing, not even the refit.
    cell->sizes.x = 55.0f;
    tree->Rebalance();
    EXPECT_EQ(cell->sizes.x, 55.0f);
}

TEST_F(PartitionFixture, CrowdedCellsInEveryQuadrantSplitAndCollapseAgain)
{
    // The same crowding in level-2 cells reached through each of the four children at both levels.
    struct Cell
    {
        float x, z;
    };
    const Cell cells[] = {{15000, -15000}, {-5000, 15000}, {5000, 5000}, {-15000, 5000}, {15000, 15000}};
    for (const Cell& c : cells)
    {
        SCOPED_TRACE(testing::Message() << c.x << " " << c.z);
        // Offsets run from -4100 to 3740 on x and from -3700 to -1860 on z, inside the cell's half
        // side of 5000, so all 33 objects start in the same cell.
        for (uint16_t i = 0; i < 33; ++i)
            ASSERT_NE(Add(uint16_t(200 + i), c.x - 4100.0f + 245.0f * i, 3.0f, c.z - 3700.0f + 230.0f * (i % 9),
                          1.5f),
                      nullptr);
        PartitionNode* cell = tree->GetObjectNode(200);
        ASSERT_EQ(LevelOf(cell), 2u);
        EXPECT_NEAR(cell->centre.x, c.x, 1.0f);
        EXPECT_NEAR(cell->centre.z, c.z, 1.0f);
        tree->Rebalance();
        EXPECT_FALSE(cell->IsLeaf());
        EXPECT_EQ(cell->objectCount, 0);
        EXPECT_EQ(cell->subtreeCount, 33u);
        EXPECT_LT(tree->groupPool.free, 2048u);

        tree->RemoveObject(217);
        tree->Rebalance();
        EXPECT_TRUE(cell->IsLeaf());
        EXPECT_EQ(cell->objectCount, 32);
        EXPECT_EQ(cell->subtreeCount, 32u);
        EXPECT_EQ(tree->groupPool.free, 2048u);
        EXPECT_EQ(tree->groupPool.used, tree->baseGroups);
        // The next cell uses the same object numbers, and an object still in the tree would be
        // refused. Number 217, i = 17, is already out.
        for (uint16_t i = 0; i < 33; ++i)
            if (i != 17)
            {
                EXPECT_EQ(tree->GetObjectNode(uint16_t(200 + i)), cell);
                tree->RemoveObject(uint16_t(200 + i));
            }
        tree->Rebalance();
        EXPECT_EQ(cell->subtreeCount, 0u);
    }
}

TEST_F(PartitionFixture, LargeObjectsStayAndNoFreeGroupStopsTheSplitPass)
{
    for (uint16_t i = 0; i < 33; ++i)
        Add(i, -19000.0f + 100.0f * i, 0, -19000.0f, 1);
    PartitionNode* cell = tree->GetObjectNode(0);
    // Above half of the cell's limit of 3000: it stays in the cell, and so it does at the split.
    tree->SetObjectRadius(32, 2000);
    ASSERT_EQ(tree->GetObjectNode(32), cell);
    const uint16_t free = tree->groupPool.free;
    // With no free group the split pass must leave the crowded cell a leaf with its chain intact.
    // The pass is called directly, and the count is restored so that the Rebalance below can split
    // the same cell.
    tree->groupPool.free = 0;
    tree->SplitPass(0, 0);
    EXPECT_TRUE(cell->IsLeaf());
    tree->groupPool.free = free;
    tree->Rebalance();
    EXPECT_FALSE(cell->IsLeaf());
    // The children's limit is 1500, so only the object of radius 2000 remains while the other 32
    // move down.
    EXPECT_EQ(cell->objectCount, 1);
    EXPECT_EQ(cell->head, 32u);
}

namespace
{
struct FrustumJobFixture : PartitionFixture
{
    void SetUp() override
    {
        PartitionFixture::SetUp();
        ASSERT_TRUE(InitJobScratchBuffers(65536));
        JobSchedulerParameters parameters;
        parameters.allocator = &jobAllocator;
        ASSERT_NE(manager.CreateScheduler(parameters), nullptr);
        Ot::Jobs::JobThreadParameters worker;
        Ot::Jobs::JobThreadParametersInit(worker);
        ASSERT_GE(manager.AddThread(worker).slot, 0);
        tree->SetJobManager(&manager);
        set = std::make_unique<IndexListSet>();
        set->Reset();
    }
    void TearDown() override
    {
        // The manager is shut down before the scratch buffers are freed, because the jobs borrow
        // their candidate memory from those buffers.
        manager.Shutdown();
        FreeJobScratchBuffers();
    }
    // Lists lie end to end, each a header word with the count in its low 15 bits followed by the
    // entries. If list 0 holds two objects, its header is at 0 and the header of list 1 at 3.
    std::vector<uint16_t> List(uint32_t k)
    {
        uint32_t at = 0;
        for (uint32_t i = 0; i < k; ++i)
            at += 1 + (set->values[at] & 0x7FFFu);
        const uint32_t n = set->values[at] & 0x7FFFu;
        return std::vector<uint16_t>(set->values + at + 1, set->values + at + 1 + n);
    }

    // Declared before the manager, so it is destroyed after the manager whose scheduler was given
    // it.
    ko::core::SystemAllocator jobAllocator;
    Ot::Jobs::JobManager manager;
    std::unique_ptr<IndexListSet> set;
};
} // namespace

TEST_F(FrustumJobFixture, TwoViewsInOneSlotGiveTwoListsAndTheSphereStageCanBeSkipped)
{
    // Inside the view along +z: 1 and 2; 3 shares the cell of 1 but lies outside a side plane.
    Add(1, 100, 0, 500, 1, 0x1);
    Add(2, -300, 0, 900, 1, 0x3);
    Add(3, 600, 0, 500, 1, 0x1);
    Add(4, 0, 0, -5000, 1, 0x1); // behind
    tree->Rebalance();
    Vector4 frustum[8];
    FrustumAlongZ(frustum);
    const Matrix44 view = ViewAlongZ();
    EXPECT_EQ(tree->AddView(0x1, frustum, view, 1), 1u);
    EXPECT_EQ(tree->AddView(0x2, frustum, view, 1), 1u);
    EXPECT_EQ(tree->slots[1].pending, 1u);
    tree->LaunchFrustumJobs();
    EXPECT_EQ(tree->slots[1].running, 1u);
    EXPECT_EQ(tree->slots[1].pending, 0u);
    EXPECT_EQ(tree->slots[0].running, 0u) << "a slot without views is not launched";
    tree->GatherFrustumResults(*set);
    EXPECT_EQ(set->closedLists, 2u);
    // Object 2 has negative x and lies under root child 2; object 1 lies under child 3, which is
    // visited later.
    EXPECT_EQ(List(0), (std::vector<uint16_t>{2, 1})) << "in the order the walk meets their cells";
    EXPECT_EQ(List(1), (std::vector<uint16_t>{2}));
    const FrustumTestResults& r = tree->slots[1].results;
    // The views of a slot share one results array, and the second view's entries start where the
    // first view's end.
    EXPECT_EQ(r.start[1], r.count[0]);
    EXPECT_EQ(tree->slots[1].running, 0u);
    EXPECT_EQ(tree->slots[1].userData.viewCount, 0u);
    EXPECT_EQ(tree->slots[1].userData.objectCapacity, 10000u);
    EXPECT_EQ(tree->slots[1].userData.resultCapacity, 8192u);

    // A mask nobody has: an empty list.
    set->Reset();
    tree->AddView(0x100, frustum, view, 0);
    tree->LaunchFrustumJobs();
    tree->GatherFrustumResults(*set);
    EXPECT_EQ(set->closedLists, 1u);
    EXPECT_EQ(set->values[0], 0x8000u);

    // Without the sphere stage the partly inside cells give nothing; run directly.
    tree->AddView(0x1, frustum, view, 2);
    // RunFrustumTestViews is called here on the test's own thread without a launch, so the tree
    // pointers, results and capacity are filled in by hand and the candidate buffer is the test's
    // own.
    FrustumTestUserData& u = tree->slots[2].userData;
    u.nodes = tree->nodes;
    u.childMask = tree->childMask;
    u.objects = tree->objectEntries;
    u.spheres = tree->spheres;
    u.results = &tree->slots[2].results;
    u.resultCapacity = 8192;
    u.options = 1;
    tree->slots[2].results.Reset();
    std::vector<uint16_t> candidates(10240);
    RunFrustumTestViews(u, candidates.data());
    EXPECT_EQ(tree->slots[2].results.total, 0u);
    u.options = 0;
    tree->slots[2].results.Reset();
    RunFrustumTestViews(u, candidates.data());
    EXPECT_EQ(tree->slots[2].results.total, 2u) << "objects 1 and 2; 3 fails the sphere test";
}

// The array's 8192 entries are shared by the ten views. View 0 alone matches 9000 objects and
// fills it, while the total still counts all 10 x 9000 matches.
TEST_F(FrustumJobFixture, ASlotTakesTenViewsAndResultsPastTheArrayAreOnlyCounted)
{
    Vector4 frustum[8];
    FrustumAlongZ(frustum);
    for (uint32_t v = 0; v < 10; ++v)
        EXPECT_EQ(tree->AddView(1, frustum, ViewAlongZ(), 3), 1u);
    EXPECT_EQ(tree->AddView(1, frustum, ViewAlongZ(), 3), 0u) << "an eleventh view";
    EXPECT_EQ(tree->AddView(1, frustum, ViewAlongZ(), 4), 0u);

    // A view matrix that puts every box inside: 9,000 objects each in the ten views.
    Matrix44 all;
    // Each point maps to (0, 0, 0, 1), which is inside the clip space, so whole subtrees are
    // accepted without the sphere test. The stored planes would have rejected many of these
    // objects, such as the one at x = -19000, z = 100.
    all.rows[0] = Vector4{0, 0, 0, 0};
    all.rows[1] = Vector4{0, 0, 0, 0};
    all.rows[2] = Vector4{0, 0, 0, 0};
    all.rows[3] = Vector4{0, 0, 0, 1};
    for (uint32_t v = 0; v < 10; ++v)
        tree->slots[3].userData.matrices[v] = all;
    for (uint16_t i = 0; i < 9000; ++i)
        Add(i, -19000.0f + 4.0f * i, 0, 100, 0.5f, 1);
    tree->Rebalance();
    tree->LaunchFrustumJobs();
    tree->GatherFrustumResults(*set);
    const FrustumTestResults& r = tree->slots[3].results;
    EXPECT_EQ(r.total, 90000u);
    EXPECT_EQ(r.overflow, 1u);
    EXPECT_EQ(set->closedLists, 10u);
    EXPECT_EQ(set->values[0], 0x8000u | 8192u) << "the stored part of view 0";
    EXPECT_EQ(set->overflow, 1u);
}

TEST(QuadTreeSegments, SegmentsAgainstANodeBoxAndSlabs)
{
    PartitionNode node = {};
    node.centre = Vector4{0, 0, 0, 0};
    node.sizes = Vector4{0, 1, 0, 1};
    node.heights = Vector4{-1, 1, 1, 0}; // the box [-1, 1] on every axis
    struct Case
    {
        const char* name;
        Vector4 a, b;
        bool touches;
    };
    // Both corner cases overlap the box's range on every axis, so the ends alone decide nothing.
    // The first runs along x + y = 3.5, beyond the corner's 2; the second along x + y = -1.5,
    // which cuts inside the corner at -2.
    const Case cases[] = {
        {"both ends above on x", {2, 0, 0, 0}, {3, 0, 0, 0}, false},
        {"one end inside", {0.5f, 0.5f, 0.5f, 0}, {5, 5, 5, 0}, true},
        {"through the box", {-5, 0.2f, 0.1f, 0}, {5, 0.2f, 0.1f, 0}, true},
        {"past a corner", {0, 3.5f, 0, 0}, {3.5f, 0, 0, 0}, false},
        {"across a corner", {-3, 1.5f, 0, 0}, {1.5f, -3, 0, 0}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const float dx = c.b.x - c.a.x, dy = c.b.y - c.a.y, dz = c.b.z - c.a.z;
        const float l = std::sqrt(dx * dx + dy * dy + dz * dz);
        // The third element must be a unit vector, so the two ends of a case have to differ.
        const Vector4 segment[3] = {c.a, c.b, Vector4{dx / l, dy / l, dz / l, 0}};
        EXPECT_EQ(PartitionNode::SegmentTouchesBox(&node, segment), c.touches);
    }

    // Each axis' slab is met somewhere in [0, 1], though never all at once: still a hit.
    const Vector4 lo{0, 0, 0, 0}, hi{1, 1, 1, 0};
    const Vector4 origin{-0.5f, 1.25f, 0.5f, 0};
    const Vector4 inverse{1.0f / 1.0f, 1.0f / -1.0f, 1.0f / 1e-7f, 0};
    EXPECT_TRUE(SegmentBoxSlabs(lo, hi, origin, inverse));
    const Vector4 far{5, 5, 5, 0};
    // On x the slab is crossed between t = -5 and t = -4, before the segment begins, and one
    // missed axis is enough to reject.
    EXPECT_FALSE(SegmentBoxSlabs(lo, hi, far, inverse));
    const Vector4 mins[4] = {lo, lo, {10, 10, 10, 0}, lo};
    const Vector4 maxs[4] = {hi, hi, {11, 11, 11, 0}, hi};
    // Boxes 0, 1 and 3 are hit, giving 1 + 2 + 8 = 0xB; box 2 is reached on x only from t = 10.5.
    EXPECT_EQ(SegmentBoxSlabs(mins, maxs, origin, inverse), 0xBu);
}

TEST_F(PartitionFixture, CollectNodeObjectsSplitsInsideSubtreesFromPartlyInsideChains)
{
    Add(1, 100, 0, 500, 1, 0x1);
    Add(2, 600, 0, 500, 1, 0x1);
    Add(3, 0, 0, -5000, 1, 0x1);
    tree->Rebalance();
    auto list = std::make_unique<IndexListSet>();
    list->Reset();
    list->OpenList();
    NodeCullRequest request{ViewAlongZ(), 0x1, list.get()};
    uint16_t out[8];
    uint32_t count = 0;
    tree->CollectNodeObjects(0, request, out, count, 8);
    // Partly inside chains without a sphere test, and leaves of fewer than four objects are not
    // classified at all: object 3 behind the eye is listed too.
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(list->openCount, 0u);
    // The call adds to count and does not clear it, so it is set to zero before each run.
    count = 0;
    tree->CollectNodeObjects(0, request, out, count, 1);
    EXPECT_EQ(count, 1u) << "the out array's capacity holds";

    // A view holding every box: all three go to the list.
    request.view.rows[0] = request.view.rows[1] = request.view.rows[2] = Vector4{0, 0, 0, 0};
    request.view.rows[3] = Vector4{0, 0, 0, 1};
    count = 0;
    tree->CollectNodeObjects(0, request, out, count, 8);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(list->openCount, 3u);
}
