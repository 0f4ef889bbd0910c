#include "collision/queries/clustered_mesh.h"

#include "collision/queries/clustered_mesh_test_support.h"
#include "collision/queries/triangle_cache.h"
#include "core/memory/system_allocator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
using namespace ClusteredMeshTest;
using KoMathVPU::Vector4;

Vector4 P(float x, float y, float z)
{
    return Vector4{x, y, z, 0.0f};
}

struct Found
{
    float t;
    float x, y;
    uint32_t unitOffset;
};

std::vector<Found> AllHits(const ClusteredMesh& mesh, const Vector4& s, const Vector4& e,
                           bool* sound = nullptr)
{
    std::vector<Found> found;
    const bool ok = WalkMeshSegment(mesh, s, e, 0.0f,
                                    [&](const MeshSegmentHit& h)
                                    {
                                        found.push_back(Found{h.t, h.point.x, h.point.y, h.unitOffset});
                                        return true;
                                    });
    if (sound != nullptr)
        *sound = ok;
    return found;
}
} // namespace

TEST(ClusteredMesh, LayoutOfTheLoadedFields)
{
    EXPECT_EQ(offsetof(ClusteredMesh, tree), 48u);
    EXPECT_EQ(offsetof(ClusteredMesh, clusterOffsets), 52u);
    EXPECT_EQ(offsetof(ClusteredMesh, granularity), 56u);
    EXPECT_EQ(offsetof(ClusteredMesh, flags), 60u);
    EXPECT_EQ(offsetof(ClusteredMesh, groupIdSize), 62u);
    EXPECT_EQ(offsetof(ClusteredMesh, surfaceIdSize), 63u);
    EXPECT_EQ(offsetof(MeshKdTree, nodeCount), 4u);
    EXPECT_EQ(offsetof(MeshKdTree, rootUnitCount), 8u);
    EXPECT_EQ(offsetof(MeshKdTree, boxMin), 16u);
    EXPECT_EQ(offsetof(MeshKdTree, boxMax), 32u);
    EXPECT_EQ(sizeof(KdBranchNode), 32u);
    EXPECT_EQ(offsetof(MeshCluster, streamBytes), 2u);
    EXPECT_EQ(offsetof(MeshCluster, blockCount), 4u);
    EXPECT_EQ(offsetof(MeshCluster, vertexFormat), 12u);
}

TEST(ClusteredMesh, DecodesEachVertexFormatUnitSizesAndIds)
{
    LowMesh low(StandardMesh().Build());
    const ClusteredMesh& mesh = *low.Get();
    ASSERT_TRUE(mesh.CheckImage(low.bytes));
    struct Case
    {
        uint32_t cluster;
        uint32_t vertex;
        Vector4 expected;
    };
    const Case cases[] = {
        {0, 5, P(2, 1, 0)},
        {1, 2, Vector4{4.5f, 1, 0, 4.5f}}, // integer formats repeat x in w
        {1, 4, Vector4{5, 1, 0, 5}},
        {2, 1, Vector4{9, 0, 0, 9}},
    };
    for (const Case& c : cases)
    {
        const Vector4 v = mesh.GetCluster(c.cluster)->DecodeVertex(c.vertex, mesh.granularity);
        EXPECT_EQ(v.x, c.expected.x) << c.cluster << "/" << c.vertex;
        EXPECT_EQ(v.y, c.expected.y) << c.cluster << "/" << c.vertex;
        EXPECT_EQ(v.z, c.expected.z) << c.cluster << "/" << c.vertex;
        EXPECT_EQ(v.w, c.expected.w) << c.cluster << "/" << c.vertex;
    }

    // Sizes: header, vertices, edges, ids (group 1 byte, surface 2).
    MeshUnit unit;
    ASSERT_TRUE(MeshUnit::Decode(mesh.GetCluster(0), 0, mesh.GetIdSizes(), &unit));
    EXPECT_EQ(unit.size, 1u + 3u + 1u + 2u);
    EXPECT_EQ(unit.group, 7u);
    EXPECT_EQ(unit.surface, 0x0102u);
    ASSERT_TRUE(MeshUnit::Decode(mesh.GetCluster(0), 7, mesh.GetIdSizes(), &unit));
    EXPECT_EQ(unit.size, 5u);
    EXPECT_EQ(unit.triangleCount, 2u);
    EXPECT_EQ(unit.group, 0u);
    ASSERT_TRUE(MeshUnit::Decode(mesh.GetCluster(1), 0, mesh.GetIdSizes(), &unit));
    EXPECT_EQ(unit.size, 2u + 5u + 5u);
    EXPECT_EQ(unit.triangleCount, 3u);
    ASSERT_NE(unit.edges, nullptr);
    EXPECT_EQ(unit.edges[2], 0x20 | 33);
    uint16_t group = 0, surface = 0;
    MeshUnit::DecodeIds(mesh.GetCluster(2), 0, mesh.GetIdSizes(), &group, &surface);
    EXPECT_EQ(group, 9u);
    EXPECT_EQ(surface, 0u);

    uint32_t cluster = 0, offset = 0;
    mesh.SplitUnitId(0x00023456u, &cluster, &offset);
    EXPECT_EQ(cluster, 2u);
    EXPECT_EQ(offset, 0x3456u);
    ClusteredMesh wide = mesh;
    wide.flags = ClusteredMesh::kWideOffsets;
    wide.SplitUnitId(0x00723456u, &cluster, &offset);
    EXPECT_EQ(cluster, 7u);
    EXPECT_EQ(offset, 0x23456u);
}

TEST(ClusteredMesh, StripTrianglesAlternateTheirOrder)
{
    MeshUnit unit = {};
    const uint32_t expected[4][3] = {{0, 1, 2}, {3, 2, 1}, {2, 3, 4}, {5, 4, 3}};
    for (uint32_t k = 0; k < 4; ++k)
    {
        uint32_t slots[3];
        unit.TriangleSlots(k, slots);
        EXPECT_EQ(slots[0], expected[k][0]) << k;
        EXPECT_EQ(slots[1], expected[k][1]) << k;
        EXPECT_EQ(slots[2], expected[k][2]) << k;
    }
}

TEST(ClusteredMesh, SegmentsDownThroughEachUnit)
{
    LowMesh low(StandardMesh().Build());
    const ClusteredMesh& mesh = *low.Get();
    struct Case
    {
        float x, y;
        size_t hits;
        const char* what;
    };
    const Case cases[] = {
        {0.25f, 0.25f, 1, "float triangle"},
        {2.2f, 0.2f, 1, "quad, first triangle"},
        {2.8f, 0.8f, 1, "quad, second triangle"},
        {2.5f, 0.5f, 2, "quad diagonal: once per triangle"},
        {4.1f, 0.5f, 1, "strip triangle 0 in the 16-bit cluster"},
        {4.4f, 0.5f, 1, "strip triangle 1"},
        {4.9f, 0.95f, 1, "strip triangle 2, past the first two"},
        {8.2f, 0.2f, 1, "32-bit triangle in the far leaf"},
        {1.5f, 0.5f, 0, "between units"},
        {6.5f, 0.5f, 0, "between the leaves"},
    };
    for (const Case& c : cases)
    {
        bool sound = false;
        const std::vector<Found> hits = AllHits(mesh, P(c.x, c.y, 1), P(c.x, c.y, -1), &sound);
        EXPECT_TRUE(sound) << c.what;
        ASSERT_EQ(hits.size(), c.hits) << c.what;
        for (const Found& f : hits)
        {
            EXPECT_NEAR(f.t, 0.5f, 1e-6f) << c.what;
            EXPECT_NEAR(f.x, c.x, 1e-6f) << c.what;
            EXPECT_NEAR(f.y, c.y, 1e-6f) << c.what;
        }
    }
}

TEST(ClusteredMesh, FrontFacesOnlyAndTheEndPointCounts)
{
    LowMesh low(StandardMesh().Build());
    const ClusteredMesh& mesh = *low.Get();
    EXPECT_TRUE(AllHits(mesh, P(0.25f, 0.25f, 0), P(0.25f, 0.25f, 1)).empty())
        << "leaving through the front is not a hit";
    EXPECT_TRUE(AllHits(mesh, P(0.25f, 0.25f, -1), P(0.25f, 0.25f, 1)).empty()) << "from behind";
    const std::vector<Found> back = AllHits(mesh, P(0.25f, 0.25f, 1), P(0.25f, 0.25f, 0));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_FLOAT_EQ(back[0].t, 1.0f);

    // A slanted segment crossing both leaves meets the near one first.
    const std::vector<Found> slant = AllHits(mesh, P(0.2f, 0.2f, 1), P(8.2f, 0.2f, -1));
    ASSERT_GE(slant.size(), 1u);
    EXPECT_NEAR(slant[0].x, 4.2f, 1e-5f);
}

TEST(SegmentTriangle, IntersectFrontFaceWritesPointTimeAndBarycentrics)
{
    Vector4 point, t, uv;
    ASSERT_TRUE(SegmentTriangle::IntersectFrontFace(P(0, 0, 0), P(2, 0, 0), P(0, 2, 0), P(0.5f, 0.25f, 3),
                                                    P(0, 0, -4), &point, &t, &uv));
    EXPECT_FLOAT_EQ(t.x, 0.75f);
    EXPECT_FLOAT_EQ(t.w, 0.75f);
    EXPECT_FLOAT_EQ(point.x, 0.5f);
    EXPECT_NEAR(point.z, 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(uv.x, 0.25f);
    EXPECT_FLOAT_EQ(uv.y, 0.125f);
    EXPECT_EQ(uv.z, 0.0f);
    // Widened by 1e-5 of the determinant: just past an edge still hits, further does not.
    EXPECT_TRUE(SegmentTriangle::IntersectFrontFace(P(0, 0, 0), P(2, 0, 0), P(0, 2, 0), P(-1e-6f, 0.5f, 1),
                                                    P(0, 0, -2), &point, &t, &uv));
    EXPECT_FALSE(SegmentTriangle::IntersectFrontFace(P(0, 0, 0), P(2, 0, 0), P(0, 2, 0), P(-1e-3f, 0.5f, 1),
                                                     P(0, 0, -2), &point, &t, &uv));
    // Parallel to the plane: no determinant.
    EXPECT_FALSE(SegmentTriangle::IntersectFrontFace(P(0, 0, 0), P(2, 0, 0), P(0, 2, 0), P(0.5f, 0.5f, 0),
                                                     P(1, 0, 0), &point, &t, &uv));
}

TEST(ClusteredMesh, ClosestHitKeepsTheNearestAndItsIds)
{
    Mesh m = StandardMesh();
    // A second float triangle above the first, at z 0.5.
    m.clusters[0].floats.push_back({0, 0, 0.5f});
    m.clusters[0].floats.push_back({1, 0, 0.5f});
    m.clusters[0].floats.push_back({0, 1, 0.5f});
    m.clusters[0].units.clear();
    m.AddUnit(0, Unit{MeshUnit::kTriangle, {0, 1, 2}, {}, 7, 0x0102});
    m.AddUnit(0, Unit{MeshUnit::kTriangle, {7, 8, 9}, {}, 3, 0x0405});
    m.nodes[0].child0Content = 3;
    m.boxMax.z = 0.5f;
    LowMesh low(m.Build());
    ASSERT_TRUE(low.Get()->CheckImage(low.bytes));
    Vector4 point{};
    uint16_t group = 0, surface = 0;
    ASSERT_EQ(low.Get()->SegmentClosestHit(P(0.25f, 0.25f, 1), P(0, 0, -2), &point, &group, &surface), 1u);
    EXPECT_FLOAT_EQ(point.z, 0.5f);
    EXPECT_EQ(group, 3u);
    EXPECT_EQ(surface, 0x0405u);

    point = P(7, 7, 7);
    EXPECT_EQ(low.Get()->SegmentClosestHit(P(6, 0.5f, 1), P(0, 0, -2), &point, &group, &surface), 0u);
    EXPECT_EQ(point.x, 7.0f) << "nothing written without a hit";
}

TEST(ClusteredMesh, RootLeafWithoutBranchNodes)
{
    Mesh m = StandardMesh();
    m.nodes.clear();
    m.rootUnitCount = 3; // from unit id 0: cluster 0's two units, then cluster 1's strip
    LowMesh low(m.Build());
    ASSERT_TRUE(low.Get()->CheckImage(low.bytes));
    EXPECT_EQ(AllHits(*low.Get(), P(4.9f, 0.95f, 1), P(4.9f, 0.95f, -1)).size(), 1u);
    EXPECT_TRUE(AllHits(*low.Get(), P(8.2f, 0.2f, 1), P(8.2f, 0.2f, -1)).empty()) << "cluster 2 is in no run";
}

TEST(ClusteredMesh, MalformedMeshesAreRefusedAndYieldNoFurtherHits)
{
    // A chain of 40 branch nodes, each with its leaf on the near side: deeper than the stack
    // only when every far child is pushed, so make every node push both.
    Mesh deep = StandardMesh();
    deep.nodes.clear();
    for (uint32_t i = 0; i < 40; ++i)
    {
        KdBranchNode n = {};
        n.axis = 0;
        n.child0Content = KdBranchNode::kBranch;
        n.child0Index = i + 1;
        n.child1Content = 0;
        n.child1Index = 0;
        n.child0Upper = 100.0f;
        n.child1Lower = -100.0f;
        deep.nodes.push_back(n);
    }
    deep.nodes.back().child0Content = 1;
    deep.nodes.back().child0Index = 0;
    LowMesh low(deep.Build());
    ASSERT_TRUE(low.Get()->CheckImage(low.bytes)) << "a deep tree is well formed";
    bool sound = true;
    EXPECT_TRUE(AllHits(*low.Get(), P(0.25f, 0.25f, 1), P(0.25f, 0.25f, -1), &sound).empty());
    EXPECT_FALSE(sound) << "the stack would overflow";

    // A node that names itself is a loop.
    Mesh loop = StandardMesh();
    loop.nodes[0].child1Content = KdBranchNode::kBranch;
    loop.nodes[0].child1Index = 0;
    loop.nodes[0].child1Lower = -100.0f;
    loop.nodes[0].child0Upper = -100.0f;
    LowMesh looping(loop.Build());
    EXPECT_TRUE(looping.Get()->CheckImage(looping.bytes));
    EXPECT_TRUE(AllHits(*looping.Get(), P(8.2f, 0.2f, 1), P(8.2f, 0.2f, -1), &sound).empty());
    EXPECT_FALSE(sound);

    struct Case
    {
        const char* what;
        void (*spoil)(Mesh&);
    };
    const Case cases[] = {
        {"child index past the nodes",
         [](Mesh& m)
         {
             m.nodes[0].child0Content = KdBranchNode::kBranch;
             m.nodes[0].child0Index = 1;
         }},
        {"axis past z", [](Mesh& m) { m.nodes[0].axis = 3; }},
        {"vertex past the cluster", [](Mesh& m) { m.clusters[2].units[1] = 4; }},
        {"run past the stream", [](Mesh& m) { m.nodes[0].child1Content = 2; }},
        {"kind 0", [](Mesh& m) { m.clusters[2].units[0] = 0x40; }},
        {"strip longer than the stream", [](Mesh& m) { m.clusters[1].units[1] = 9; }},
        {"run into a cluster that is not there", [](Mesh& m) { m.nodes[0].child0Content = 5; }},
        {"two leaves whose joined run passes the last cluster",
         [](Mesh& m) { m.nodes[0].child0Content = 4; }},
    };
    for (const Case& c : cases)
    {
        Mesh m = StandardMesh();
        c.spoil(m);
        LowMesh bad(m.Build());
        EXPECT_FALSE(bad.Get()->CheckImage(bad.bytes)) << c.what;
    }
    // The last cluster moved up by four bytes, whole, with its table entry following it: sound
    // but for its alignment.
    std::vector<uint8_t> shifted = StandardMesh().Build();
    uint32_t tableAt = 0;
    uint32_t entry = 0;
    std::memcpy(&tableAt, shifted.data() + kTableField, 4);
    std::memcpy(&entry, shifted.data() + tableAt + 8, 4);
    shifted.insert(shifted.begin() + entry, 4, uint8_t(0));
    entry += 4;
    std::memcpy(shifted.data() + tableAt + 8, &entry, 4);
    LowMesh misaligned(shifted);
    EXPECT_FALSE(misaligned.Get()->CheckImage(misaligned.bytes)) << "cluster off its alignment";

    LowMesh good(StandardMesh().Build());
    EXPECT_TRUE(good.Get()->CheckImage(good.bytes));
    // The image ends in the last stream's padding: 12 bytes less cuts its last unit byte.
    EXPECT_FALSE(good.Get()->CheckImage(good.bytes - 12)) << "the last cluster runs past the image";
}

namespace
{
uint32_t PresentLanes(const ko::collision::TriangleBatch4& b)
{
    uint32_t n = 0;
    for (uint32_t k = 0; k < 4; ++k)
    {
        uint32_t bits;
        std::memcpy(&bits, &b.presence.x + k, 4);
        EXPECT_TRUE(bits == 0xFFFFFFFFu || bits == 0u);
        n += bits != 0;
    }
    return n;
}

float Lane(const Vector4& v, uint32_t k)
{
    return (&v.x)[k];
}
} // namespace

TEST(ClusteredMesh, GathersTaggedBatchesWithEdgeLimitsAndAMaskedLastBatch)
{
    LowMesh low(StandardMesh().Build());
    const ClusteredMesh& mesh = *low.Get();
    std::vector<ko::collision::TriangleBatch4> out(4);
    uint32_t count = 0;
    const Vector4 all[2] = {P(-1, -1, -1), P(10, 2, 1)};
    mesh.GatherTriangleBatches(all, out.data(), 4, &count);
    // Both leaves merge into one run: the triangle, the quad's two, the strip's three, the far
    // triangle.
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(PresentLanes(out[0]), 4u);
    EXPECT_EQ(PresentLanes(out[1]), 3u) << "the last batch keeps only its filled lanes";
    const uint32_t tags[8] = {0x01020007u, 0, 0, 0, 0, 0, 9, 0};
    for (uint32_t t = 0; t < 7; ++t)
        EXPECT_EQ(out[t / 4].words[t % 4], tags[t]) << t;

    // The strip's first triangle (lane 3) has edge bytes 0x22, 0x00 and 0x21.
    EXPECT_NEAR(Lane(out[0].edgeValues[0], 3), 0.69157487f, 1e-6f);
    EXPECT_EQ(Lane(out[0].edgeValues[1], 3), 2.0f);
    EXPECT_NEAR(Lane(out[0].edgeValues[2], 3), 0.38314972f, 1e-6f);
    EXPECT_EQ(Lane(out[0].edgeValues[0], 0), 2.0f) << "no edge bytes: 2";
    // Its third triangle (2, 3, 4) reaches the vertex at (5, 1).
    ko::collision::BatchTriangle tri;
    out[1].GetTriangle(1, tri);
    EXPECT_EQ(tri.v2.x, 5.0f);
    EXPECT_EQ(tri.v2.y, 1.0f);
    EXPECT_GT(tri.normal.z, 0.99f);

    struct Case
    {
        Vector4 lo, hi;
        uint32_t capacity;
        uint32_t batches;
        uint32_t lanesOfLast;
        uint32_t firstTag;
    };
    const Case cases[] = {
        {P(8.1f, 0.1f, -0.1f), P(8.2f, 0.2f, 0.1f), 4, 1, 1, 9},          // the far leaf alone
        {P(2.2f, 0.2f, -0.1f), P(2.8f, 0.8f, 0.1f), 4, 1, 2, 0},          // the quad: its leaf's others miss
        {P(-1, -1, -1), P(10, 2, 1), 1, 1, 4, 0x01020007u},               // stops at capacity
        {P(6.0f, 0.2f, -0.1f), P(6.5f, 0.8f, 0.1f), 4, 0, 0, 0},          // between the leaves
        {P(0.2f, 0.2f, 0.2f), P(0.3f, 0.3f, 0.4f), 4, 1, 1, 0x01020007u}, // within the granularity
        {P(0.2f, 0.2f, 0.26f), P(0.3f, 0.3f, 0.4f), 4, 0, 0, 0},          // just beyond it
    };
    for (const Case& c : cases)
    {
        const Vector4 box[2] = {c.lo, c.hi};
        mesh.GatherTriangleBatches(box, out.data(), c.capacity, &count);
        ASSERT_EQ(count, c.batches) << c.lo.x;
        if (count == 0)
            continue;
        EXPECT_EQ(PresentLanes(out[count - 1]), c.lanesOfLast) << c.lo.x;
        EXPECT_EQ(out[0].words[0], c.firstTag) << c.lo.x;
    }
}

TEST(ClusteredMesh, BoxWalkMergesLeavesAndRefusesADeepTree)
{
    Mesh m = StandardMesh();
    LowMesh low(m.Build());
    const MeshKdTree* tree = low.Get()->tree.Get();
    struct Case
    {
        float lo, hi;
        std::vector<uint32_t> runs; // first, count pairs
    };
    const Case cases[] = {
        {0.0f, 9.0f, {0, 4}},       // both leaves: one merged run
        {7.5f, 9.0f, {0x20000, 1}}, // child 1 from its lower bound, inclusive
        {0.0f, 5.5f, {0, 3}},       // child 0 up to its upper bound, inclusive
        {5.6f, 7.4f, {}},
    };
    for (const Case& c : cases)
    {
        KdBoxWalk walk;
        const Vector4 box[2] = {P(c.lo, 0, 0), P(c.hi, 1, 0)};
        walk.Begin(tree, box);
        MeshUnitRun runs[4];
        uint32_t n = 0;
        EXPECT_TRUE(walk.GatherRanges(runs, 4, &n));
        std::vector<uint32_t> got;
        for (uint32_t i = 0; i < n; ++i)
        {
            got.push_back(runs[i].firstUnit);
            got.push_back(runs[i].unitCount);
        }
        EXPECT_EQ(got, c.runs) << c.lo;
        EXPECT_TRUE(walk.IsDone());
    }

    // Forty nodes deep, each with a branch on both sides: the stack fills and the walk fails.
    Mesh deep = StandardMesh();
    deep.nodes.clear();
    for (uint32_t i = 0; i < 40; ++i)
    {
        KdBranchNode n = {};
        n.child0Content = KdBranchNode::kBranch;
        n.child0Index = i + 1 < 40 ? i + 1 : 0;
        n.child1Content = KdBranchNode::kBranch;
        n.child1Index = i + 1 < 40 ? i + 1 : 0;
        n.child0Upper = 100.0f;
        n.child1Lower = -100.0f;
        deep.nodes.push_back(n);
    }
    LowMesh deepLow(deep.Build());
    KdBoxWalk walk;
    const Vector4 box[2] = {P(0, 0, 0), P(1, 1, 0)};
    walk.Begin(deepLow.Get()->tree.Get(), box);
    MeshUnitRun runs[4];
    uint32_t n = 0;
    EXPECT_TRUE(walk.GatherRanges(runs, 4, &n));
    EXPECT_EQ(n, 0u);
    EXPECT_TRUE(walk.failed);
}

TEST(CachedTriangleList, GatherSlotFromMeshFillsTheSlotsBatches)
{
    LowMesh low(StandardMesh().Build());
    ko::core::SystemAllocator allocator;
    auto cache = std::make_unique<CachedTriangleList>();
    ASSERT_TRUE(cache->Prepare(&allocator));
    const uint32_t first = cache->GetSlot(3)->firstBatch;
    // Round the strip: its three triangles in one batch.
    EXPECT_EQ(cache->GatherSlotFromMesh(first, 44, P(4.5f, 0.5f, 0), 0.3f, *low.Get()), 1u);
    const TriangleBatch4& b = cache->GetSlotBatches(3)[0];
    EXPECT_EQ(PresentLanes(b), 3u);
    EXPECT_EQ(Lane(b.coordinates[0], 0), 4.0f) << "the strip's first vertex";
    EXPECT_EQ(cache->GatherSlotFromMesh(CachedTriangleList::kBatches, 44, P(4.5f, 0.5f, 0), 0.3f, *low.Get()),
              0u);
    // The last slot's run is cut to the batches there are.
    EXPECT_EQ(cache->GatherSlotFromMesh(CachedTriangleList::kBatches - 1, 44, P(4, 0.5f, 0), 10, *low.Get()),
              1u);
}

TEST(ClusteredMesh, SegmentWalkInitWaitsAndTheLeafFormsGiveEachLeafAndItsInterval)
{
    Mesh m = StandardMesh();
    m.boxMax.z = 1.0f; // a box with depth, so that a segment along x inside it clips in z too
    LowMesh low(m.Build());
    const MeshKdTree* tree = low.Get()->tree.Get();

    // Init only sets the state: the words, ends and scale are kept, the interval is [0, 1] and
    // nothing is on the stack until the first leaf is asked for.
    KdSegmentWalk walk;
    walk.Init(tree, 0x11u, 0x22u, P(-1, 0.5f, 0.5f), P(11, 0.5f, 0.5f), 0.0f);
    EXPECT_EQ(walk.words[0], 0x11u);
    EXPECT_EQ(walk.words[1], 0x22u);
    EXPECT_EQ(walk.startPoint.x, -1.0f);
    EXPECT_EQ(walk.endPoint.x, 11.0f);
    EXPECT_EQ(walk.tmin, 0.0f);
    EXPECT_EQ(walk.tmax, 1.0f);
    EXPECT_EQ(walk.depth, 0u);
    EXPECT_FALSE(walk.IsDone()) << "the walk has not begun";

    // Along +x the near child (0, to x 5.5) comes first with the interval from the box's edge
    // (x 0, t 1/12) to its upper bound (t 6.5/12); then child 1 from its lower bound (t 8.5/12)
    // to the box's far edge (x 9, t 10/12).
    uint32_t first = 0, count = 0;
    ASSERT_TRUE(walk.NextLeafClipped(&first, &count));
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(count, 3u);
    EXPECT_NEAR(walk.tmin, 1.0f / 12.0f, 1e-5f);
    EXPECT_NEAR(walk.tmax, 6.5f / 12.0f, 1e-5f);
    ASSERT_TRUE(walk.NextLeafClipped(&first, &count));
    EXPECT_EQ(first, 0x20000u);
    EXPECT_EQ(count, 1u);
    EXPECT_NEAR(walk.tmin, 8.5f / 12.0f, 1e-5f);
    EXPECT_NEAR(walk.tmax, 10.0f / 12.0f, 1e-5f);
    EXPECT_FALSE(walk.NextLeafClipped(&first, &count));
    EXPECT_TRUE(walk.IsDone());

    // Backwards the near child is child 1; NextLeaf leaves the interval as it was clipped to
    // the box.
    walk.Init(tree, 0, 0, P(11, 0.5f, 0.5f), P(-1, 0.5f, 0.5f), 0.0f);
    ASSERT_TRUE(walk.NextLeaf(&first, &count));
    EXPECT_EQ(first, 0x20000u);
    const float boxIn = walk.tmin, boxOut = walk.tmax;
    EXPECT_NEAR(boxIn, 2.0f / 12.0f, 1e-5f);
    EXPECT_NEAR(boxOut, 11.0f / 12.0f, 1e-5f);
    ASSERT_TRUE(walk.NextLeaf(&first, &count));
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(walk.tmin, boxIn);
    EXPECT_EQ(walk.tmax, boxOut);
    EXPECT_FALSE(walk.NextLeaf(&first, &count));

    // A segment that stays between the two children's bounds reaches no leaf; the scale pads
    // the bounds so that it reaches both.
    walk.Init(tree, 0, 0, P(6.5f, 0.5f, -1), P(6.5f, 0.5f, 1), 0.0f);
    EXPECT_FALSE(walk.NextRun(&first, &count));
    walk.Init(tree, 0, 0, P(6.5f, 0.5f, -1), P(6.5f, 0.5f, 1), 1.5f);
    uint32_t leaves = 0;
    while (walk.NextRun(&first, &count))
        ++leaves;
    EXPECT_EQ(leaves, 2u) << "units 0-2 and 0x20000 do not follow on";

    // With child 1's units right after child 0's, NextRun joins the two leaves met one after
    // the other into one run; met the other way round (child 1 first) they stay two, as they
    // do for NextLeaf.
    Mesh joined = m;
    joined.nodes[0].child1Index = 3;
    LowMesh joinedLow(joined.Build());
    const MeshKdTree* joinedTree = joinedLow.Get()->tree.Get();
    struct RunCase
    {
        float fromX, toX;
        bool byRun;
        std::vector<std::pair<uint32_t, uint32_t>> runs;
    };
    const RunCase runCases[] = {
        {-1, 11, true, {{0, 4}}},
        {-1, 11, false, {{0, 3}, {3, 1}}},
        {11, -1, true, {{3, 1}, {0, 3}}},
        {-1, 4, true, {{0, 3}}},
    };
    for (const RunCase& c : runCases)
    {
        walk.Init(joinedTree, 0, 0, P(c.fromX, 0.5f, 0.5f), P(c.toX, 0.5f, 0.5f), 0.0f);
        std::vector<std::pair<uint32_t, uint32_t>> got;
        while (c.byRun ? walk.NextRun(&first, &count) : walk.NextLeaf(&first, &count))
            got.emplace_back(first, count);
        EXPECT_EQ(got, c.runs) << c.fromX << " to " << c.toX << (c.byRun ? " by run" : " by leaf");
        EXPECT_TRUE(walk.IsDone());
    }

    // A segment that misses the box: nothing, and done.
    walk.Init(tree, 0, 0, P(0, 5, 0.5f), P(9, 5, 0.5f), 0.0f);
    EXPECT_FALSE(walk.NextLeafClipped(&first, &count));
    EXPECT_TRUE(walk.IsDone());
}

TEST(SegmentTriangle, CrossingPointTakesTheEndAndGivesTimeBarycentricsAndNormal)
{
    Vector4 point{}, normal{};
    float t = 0, u = 0, v = 0;
    ASSERT_TRUE(SegmentTriangle::CrossingPoint(P(0, 0, 0), P(2, 0, 0), P(0, 2, 0), P(0.5f, 0.25f, 1),
                                               P(0.5f, 0.25f, -3), &point, &t, &u, &v, &normal));
    EXPECT_FLOAT_EQ(t, 0.25f);
    EXPECT_FLOAT_EQ(point.x, 0.5f);
    EXPECT_FLOAT_EQ(point.y, 0.25f);
    EXPECT_NEAR(point.z, 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(u, 0.25f);
    EXPECT_FLOAT_EQ(v, 0.125f);
    EXPECT_FLOAT_EQ(normal.x, 0.0f);
    EXPECT_FLOAT_EQ(normal.y, 0.0f);
    EXPECT_FLOAT_EQ(normal.z, 4.0f);

    // From behind, parallel, or short of the plane: no crossing, nothing written.
    point = P(7, 7, 7);
    t = 9.0f;
    EXPECT_FALSE(SegmentTriangle::CrossingPoint(P(0, 0, 0), P(2, 0, 0), P(0, 2, 0), P(0.5f, 0.25f, -1),
                                                P(0.5f, 0.25f, 1), &point, &t, &u, &v, &normal));
    EXPECT_FALSE(SegmentTriangle::CrossingPoint(P(0, 0, 0), P(2, 0, 0), P(0, 2, 0), P(0.5f, 0.25f, 1),
                                                P(1.5f, 0.25f, 1), &point, &t, &u, &v, &normal));
    EXPECT_FALSE(SegmentTriangle::CrossingPoint(P(0, 0, 0), P(2, 0, 0), P(0, 2, 0), P(0.5f, 0.25f, 2),
                                                P(0.5f, 0.25f, 1), &point, &t, &u, &v, &normal));
    EXPECT_EQ(point.x, 7.0f);
    EXPECT_EQ(t, 9.0f);
}
