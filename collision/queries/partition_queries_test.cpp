/*
 * Checks the spatial queries of a quad tree against small scenes whose answers can be worked out
 * by hand. The fixture places the tree in memory held by a tracking allocator. Apart from the
 * empty-tree case, a test adds spheres with their masks, calls Rebalance, runs a query and reads
 * the object numbers back from the list. Restart opens a fresh list before the next query whose
 * result is read.
 */
#include "collision/queries/quad_tree_partition.h"
#include "collision/volumes/sphere_volume.h"
#include "core/memory/system_allocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

namespace
{
// Keeps every recorded block alive until the fixture ends: requests to free are ignored, and the
// destructor hands the blocks back together.
class QueryTestAllocator : public ko::core::SystemAllocator
{
public:
    ~QueryTestAllocator() override
    {
        // The qualified call reaches the base class directly, because FreeBlocks in this class
        // does nothing.
        for (void* p : m_blocks)
            SystemAllocator::FreeBlocks(ko::core::MemoryBlocks{{p, nullptr, nullptr, nullptr}});
    }
    ko::core::MemoryBlocks* AllocateBlocks(ko::core::MemoryBlocks* out,
                                           const ko::core::MemoryRequirements* requirements,
                                           const char* tag) override
    {
        SystemAllocator::AllocateBlocks(out, requirements, tag);
        if (out->blocks[0] != nullptr)
            m_blocks.push_back(out->blocks[0]);
        return out;
    }
    // Must stay empty while the destructor frees what m_blocks holds; freeing here too would
    // release a block twice.
    void FreeBlocks(ko::core::MemoryBlocks) override {}

private:
    std::vector<void*> m_blocks;
};

struct QueryFixture : testing::Test
{
    void SetUp() override
    {
        InitVolumeTypes();
        void* memory = QuadTreePartition::Create(sizeof(QuadTreePartition), &allocator);
        // A fatal assertion in SetUp makes the test framework skip the test body, so no query runs
        // on a missing tree.
        ASSERT_NE(memory, nullptr);
        tree = new (memory) QuadTreePartition();
        // The root is 40000 wide. Split twice it gives four cells a side, each 40000 / 4 = 10000
        // wide, which is the spacing the sixteen-cell scene below relies on.
        ASSERT_TRUE(
            tree->Init(PartitionParams{1, 3, Vector4{0, 0, 0, 0}, 40000.0f, 0.3f, 32, 10}, &allocator));
        ASSERT_TRUE(tree->ResetTree());
        list = std::make_unique<IndexListSet>();
        list->Reset();
        list->OpenList();
    }
    // InsertObject receives only the number, so the mask and sphere have to be set first. A failed
    // assertion leaves this helper but not the test that called it.
    void Add(uint16_t object, float x, float y, float z, float r, uint32_t mask = 1)
    {
        tree->SetObject(object, mask, ObjectSphere{x, y, z, r});
        ASSERT_NE(tree->InsertObject(object), nullptr);
    }
    // Copies the half-open range from listStart to writePos, in the order the query wrote it; an
    // empty list gives an empty vector.
    std::vector<uint16_t> Found() const
    {
        return std::vector<uint16_t>(list->values + list->listStart, list->values + list->writePos);
    }
    void Restart()
    {
        list->Reset();
        list->OpenList();
    }

    // Declared first, so destroyed last: the storage behind the raw tree pointer outlives the
    // other members.
    QueryTestAllocator allocator;
    QuadTreePartition* tree = nullptr;
    std::unique_ptr<IndexListSet> list;
};

// Planes |x| <= z, |y| <= z, 0.5 <= z <= 1000 as an eight-plane record.
void ViewPlanes(Vector4 f[8])
{
    // Four planes per group, stored by component: x, y and z of the normals, then the distances. A
    // point is inside when n.p <= d, so lane 0 reads x - z <= 0.
    f[0] = Vector4{1, -1, 0, 0};
    f[1] = Vector4{0, 0, 1, -1};
    f[2] = Vector4{-1, -1, -1, -1};
    f[3] = Vector4{0, 0, 0, 0};
    f[4] = Vector4{0, 0, 0, 0};
    f[5] = Vector4{0, 0, 0, 0};
    f[6] = Vector4{-1, 1, 0, 0};
    // Lane 0 reads -z <= -0.5 and lane 1 reads z <= 1000. The last two lanes have zero normals and
    // a huge distance, so they reject nothing.
    f[7] = Vector4{-0.5f, 1000, 1e30f, 1e30f};
}

Matrix44 ClipAlongZ()
{
    Matrix44 m;
    // With points as row vectors, (x, y, z, 1) becomes (x, y, z, z). The side test |x| <= w is
    // then |x| <= z, in agreement with ViewPlanes.
    m.rows[0] = Vector4{1, 0, 0, 0};
    m.rows[1] = Vector4{0, 1, 0, 0};
    m.rows[2] = Vector4{0, 0, 1, 1};
    m.rows[3] = Vector4{0, 0, 0, 0};
    return m;
}
} // namespace

TEST_F(QueryFixture, AnEmptyTreeFindsNothing)
{
    Vector4 planes[8];
    ViewPlanes(planes);
    EXPECT_FALSE(tree->QuerySphere(~0u, Vector4{0, 0, 0, 1e6f}, *list));
    EXPECT_FALSE(tree->QuerySegment(~0u, Vector4{-100, 0, 0, 0}, Vector4{100, 0, 0, 0}, *list));
    EXPECT_FALSE(tree->QueryPlanes(~0u, planes, *list));
    EXPECT_FALSE(tree->QueryFrustum(~0u, planes, ClipAlongZ(), *list));
    EXPECT_FALSE(tree->QueryFrustumWide(~0u, planes, ClipAlongZ(), *list));
    EXPECT_EQ(list->writePos, list->listStart);
}

TEST_F(QueryFixture, SpheresTouchingCountAndAZeroMaskIsNeverFound)
{
    Add(1, 10, 0, 0, 1);
    Add(2, -10, 0, 0, 1, 0);
    Add(3, 13.01f, 0, 0, 1);
    tree->Rebalance();
    EXPECT_TRUE(tree->QuerySphere(~0u, Vector4{8, 0, 0, 1}, *list)) << "centres exactly 2 apart";
    EXPECT_EQ(Found(), (std::vector<uint16_t>{1}));
    Restart();
    // The query sphere surrounds object 2, whose mask of 0 shares no bit even with ~0u; object 1
    // is 20 away, beyond 5 + 1.
    EXPECT_FALSE(tree->QuerySphere(~0u, Vector4{-10, 0, 0, 5}, *list));
    Restart();
    EXPECT_FALSE(tree->QuerySphere(2u, Vector4{10, 0, 0, 5}, *list)) << "no shared bit";
}

TEST_F(QueryFixture, PlanesAndFrustaEmitWholeSubtreesAndTestTheRest)
{
    Add(1, 0, 0, 10, 1);
    // Outside the side planes by far more than its radius: x - z = 100 - 10 = 90.
    Add(2, 100, 0, 10, 1);
    Add(3, 0, 0, 500, 1, 0x2);
    tree->Rebalance();
    Vector4 planes[8];
    ViewPlanes(planes);
    EXPECT_TRUE(tree->QueryPlanes(0x1, planes, *list));
    EXPECT_EQ(Found(), (std::vector<uint16_t>{1}));
    Restart();
    EXPECT_TRUE(tree->QueryFrustum(0x3, planes, ClipAlongZ(), *list));
    EXPECT_EQ(Found(), (std::vector<uint16_t>{1, 3}));
    Restart();
    EXPECT_TRUE(tree->QueryFrustumWide(0x3, planes, ClipAlongZ(), *list));
    EXPECT_EQ(Found(), (std::vector<uint16_t>{1, 3}));
    // One object found is a find too, in each form of the query.
    Restart();
    EXPECT_TRUE(tree->QueryFrustumWide(0x1, planes, ClipAlongZ(), *list));
    EXPECT_EQ(Found(), (std::vector<uint16_t>{1}));
    Restart();
    EXPECT_TRUE(tree->QueryFrustum(0x1, planes, ClipAlongZ(), *list));
    EXPECT_EQ(Found(), (std::vector<uint16_t>{1}));
    Restart();
    EXPECT_TRUE(tree->QueryFrustumWide(0x2, planes, ClipAlongZ(), *list));
    EXPECT_EQ(Found(), (std::vector<uint16_t>{3}));

    // A frustum holding the whole root: every matching object, in depth-first order, no sphere
    // test (object 2 lies outside the planes).
    Matrix44 all;
    // Sends every point to (0, 0, 0, 1), which is inside the clip limits, so the whole root counts
    // as contained. The mask still applies: 0x1 leaves out object 3.
    all.rows[0] = all.rows[1] = all.rows[2] = Vector4{0, 0, 0, 0};
    all.rows[3] = Vector4{0, 0, 0, 1};
    Restart();
    EXPECT_TRUE(tree->QueryFrustum(0x1, planes, all, *list));
    EXPECT_EQ(Found().size(), 2u);
    Restart();
    EXPECT_TRUE(tree->QueryFrustumWide(0x1, planes, all, *list)) << "the four-wide walk as well";
    std::vector<uint16_t> wide = Found();
    std::sort(wide.begin(), wide.end());
    EXPECT_EQ(wide, (std::vector<uint16_t>{1, 2}));
    // Planes that keep everything: n = 0, d = 1e30.
    Vector4 open[8] = {};
    open[3] = open[7] = Vector4{1e30f, 1e30f, 1e30f, 1e30f};
    Restart();
    EXPECT_TRUE(tree->QueryPlanes(0x3, open, *list));
    EXPECT_EQ(Found().size(), 3u);
}

TEST_F(QueryFixture, NodeBoxCornersFollowTheCornerBits)
{
    Add(1, 0, 0, 0, 1);
    tree->Rebalance();
    const PartitionNode* leaf = tree->GetObjectNode(1);
    Vector4 corners[8];
    // Bit 0 of a corner's index picks the x side, bit 1 the y side and bit 2 the z side. Corner 2
    // is binary 010: high y, low x.
    QuadTreePartition::NodeBoxCorners(leaf, corners);
    EXPECT_EQ(corners[0].x, leaf->centre.x - leaf->sizes.w);
    EXPECT_EQ(corners[7].x, leaf->centre.x + leaf->sizes.w);
    EXPECT_EQ(corners[2].y, leaf->centre.y + leaf->heights.z);
    EXPECT_EQ(corners[2].x, corners[0].x);
    EXPECT_EQ(corners[4].z, leaf->centre.z + leaf->sizes.w);
}

TEST_F(QueryFixture, SegmentsFindTheSpheresTheyPassOrTouch)
{
    Add(1, 0, 0, 0, 1);
    Add(2, 10, 1, 0, 1);    // touched at distance exactly 1
    Add(3, 20, 0, 0, 0.5f); // holds the start of the reversed segment
    Add(4, 5, 3, 0, 1);     // missed
    tree->Rebalance();
    EXPECT_TRUE(tree->QuerySegment(~0u, Vector4{-5, 0, 0, 0}, Vector4{15, 0, 0, 0}, *list));
    EXPECT_EQ(Found(), (std::vector<uint16_t>{1, 2})) << "axis-parallel: 1/1e-7 on y and z";
    Restart();
    tree->QuerySegmentScalar(~0u, Vector4{-5, 0, 0, 0}, Vector4{15, 0, 0, 0}, *list);
    EXPECT_EQ(Found(), (std::vector<uint16_t>{1})) << "the scalar form is strict";
    Restart();
    // The centre at 20 lies 0.2 behind the start at 20.2, yet within the radius of 0.5. A test
    // that dropped negative projections would miss it.
    tree->QuerySegment(~0u, Vector4{20.2f, 0, 0, 0}, Vector4{30, 0, 0, 0}, *list);
    EXPECT_EQ(Found(), (std::vector<uint16_t>{3})) << "start inside, projection negative";

    // A zero-length segment is a sphere query of radius 1e-4 at its start.
    Restart();
    // The gap to the surface of object 1 is 0.00005, under 1e-4; the next query leaves 0.0002 and
    // finds nothing.
    EXPECT_TRUE(tree->QuerySegment(~0u, Vector4{1.00005f, 0, 0, 0}, Vector4{1.00005f, 0, 0, 0}, *list));
    EXPECT_EQ(Found(), (std::vector<uint16_t>{1}));
    Restart();
    EXPECT_FALSE(tree->QuerySegment(~0u, Vector4{1.0002f, 0, 0, 0}, Vector4{1.0002f, 0, 0, 0}, *list));
}

TEST_F(QueryFixture, AChainOfFiveIsTestedAsFourAndOne)
{
    // Centres at 0, 3, 6, 9 and 12 leave gaps of 1 between the spheres, so a segment can pick out
    // one of them.
    for (uint16_t i = 0; i < 5; ++i)
        Add(uint16_t(10 + i), float(i) * 3.0f, 0, 0, 1);
    tree->Rebalance();
    tree->QuerySegment(~0u, Vector4{-2, 0, 0, 0}, Vector4{14, 0, 0, 0}, *list);
    EXPECT_EQ(Found(), (std::vector<uint16_t>{10, 11, 12, 13, 14}));
    Restart();
    // The start at 11 just touches the sphere at 12, while the one at 9 ends at 10.
    tree->QuerySegment(~0u, Vector4{11, 0, 0, 0}, Vector4{14, 0, 0, 0}, *list);
    EXPECT_EQ(Found(), (std::vector<uint16_t>{14})) << "only the filled lane of the last group";

    // The segment runs from -1 in direction +x for length 5, so it ends at 4. Bit i of the result
    // stands for sphere i: 0 and 2 are hit, giving 0x5.
    const Vector4 four[4] = {{0, 0, 0, 1}, {0, 2, 0, 1}, {-1.5f, 0, 0, 1}, {5, 0, 0, 0.5f}};
    // On the line; two away; holding the start; half a unit past the end with radius 0.5 is
    // touching nothing (the end is a whole unit away).
    EXPECT_EQ(SegmentHitsFourSpheres(four, Vector4{-1, 0, 0, 0}, Vector4{1, 0, 0, 0}, 5.0f), 0x5u);
    // Lanes 0 and 1 touch exactly, at the end (4.5 - 4 = 0.5) and at the side; lanes 2 and 3 miss
    // by 0.01. Hence 0x3.
    const Vector4 touching[4] = {{4.5f, 0, 0, 0.5f}, {0, 1, 0, 1}, {0, 1.01f, 0, 1}, {-2, 0, 0, 0.99f}};
    EXPECT_EQ(SegmentHitsFourSpheres(touching, Vector4{-1, 0, 0, 0}, Vector4{1, 0, 0, 0}, 5.0f), 0x3u);
}

TEST_F(QueryFixture, VolumesFindTheSpheresTheyOverlap)
{
    Add(1, 0, 0, 0, 1);
    Add(2, 3, 0, 0, 1);
    Add(3, 100, 0, 0, 1);
    tree->Rebalance();
    CollisionVolume query = {};
    SphereVolume::Construct(query, 1.5f);
    // The last row moves the query to x = 1. Its reach is 1.5 + 1 = 2.5, which covers the centres
    // 1 and 2 away but not the one 99 away.
    Matrix44 at = {{Vector4{1, 0, 0, 0}, Vector4{0, 1, 0, 0}, Vector4{0, 0, 1, 0}, Vector4{1, 0, 0, 1}}};
    EXPECT_TRUE(tree->QueryVolume(~0u, query, at, *list));
    EXPECT_EQ(Found(), (std::vector<uint16_t>{1, 2}));
}

TEST_F(QueryFixture, SpheresOverEveryCellFindEachObjectOnce)
{
    // One object in each of the sixteen deepest cells, off their centres, and two large enough to
    // stay higher up: every node of the tree holds something, so a walk that strays into another
    // node's children lists what it finds twice.
    struct Placed
    {
        uint16_t object;
        float x, z, r;
    };
    std::vector<Placed> placed;
    const float cells[4] = {-15000.0f, -5000.0f, 5000.0f, 15000.0f};
    uint16_t object = 3;
    for (uint32_t i = 0; i < 4; ++i)
        for (uint32_t j = 0; j < 4; ++j)
        {
            placed.push_back(Placed{object, cells[i] + 310.0f * float(j) - 470.0f,
                                    cells[j] - 190.0f * float(i) + 260.0f, 2.5f + float((i * 5 + j) % 4)});
            // Gives scattered numbers without a repeat over these sixteen steps (3, 21, 46, 19,
            // ...), none of them 97 or 41. Repeats would spoil the check for objects listed twice.
            object = uint16_t(object * 7 % 101);
        }
    placed.push_back(Placed{97, 2500.0f, -7300.0f, 4100.0f});
    placed.push_back(Placed{41, -300.0f, 650.0f, 9800.0f});
    for (const Placed& p : placed)
        Add(p.object, p.x, 12.0f, p.z, p.r);
    tree->Rebalance();

    const Vector4 queries[] = {{0, 0, 0, 1e5f}, {9800, 40, 9100, 7000}, {-13000, -20, 2100, 9000},
                               {4600, 0, -14800, 900}};
    for (const Vector4& q : queries)
    {
        SCOPED_TRACE(testing::Message() << q.x << " " << q.z << " r " << q.w);
        std::vector<uint16_t> expected;
        for (const Placed& p : placed)
        {
            const float dx = p.x - q.x, dy = 12.0f - q.y, dz = p.z - q.z;
            // Brute-force answer with the same rule as the tree: touching counts, so the
            // comparison is <=.
            if (dx * dx + dy * dy + dz * dz <= (p.r + q.w) * (p.r + q.w))
                expected.push_back(p.object);
        }
        std::sort(expected.begin(), expected.end());
        Restart();
        EXPECT_TRUE(tree->QuerySphere(~0u, q, *list));
        std::vector<uint16_t> found = Found();
        std::sort(found.begin(), found.end());
        // Both sides are sorted because visiting order does not matter here; a duplicate still
        // fails, since it makes the found list longer.
        EXPECT_EQ(found, expected);
    }
}
