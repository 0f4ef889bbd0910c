/*
 * Tests the query context in two parts. The first checks the prepare and release steps with
 * made-up table pointers, and the fixed buffers by filling them to the end. The second uses the
 * CandidateQueries fixture, which sets up a real object table and shape store, fills them with
 * spheres or a mesh, and compares query results with distances worked out by hand. Results go into
 * one shared FineTestBlock, so a test resets or sets its counts when it needs a known starting
 * point.
 */
#include "collision/queries/scene_query_context.h"

#include "collision/queries/clustered_mesh_test_support.h"
#include "collision/queries/scene_object_table.h"
#include "collision/queries/scene_shape_store.h"
#include "collision/volumes/aggregate_volume.h"
#include "collision/volumes/sphere_volume.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace
{
// Makes a distinct pointer value from a small number. It must never be dereferenced; the tests
// using it only call Prepare and Release, which store or keep the pointer without following it.
SceneObjectTable* FakeTable(uintptr_t n)
{
    return reinterpret_cast<SceneObjectTable*>(n * 64);
}
SceneShapeStore* FakeStore(uintptr_t n)
{
    return reinterpret_cast<SceneShapeStore*>(n * 64);
}
} // namespace

TEST(SceneQueryContext, StartsReleasedWithBothLibraryStates)
{
    auto c = std::make_unique<SceneQueryContext>();
    EXPECT_EQ(c->prepareStep, 0u);
    EXPECT_EQ(c->releaseStep, 2u);
    EXPECT_EQ(c->objectTable, nullptr);
    EXPECT_EQ(c->shapeStore, nullptr);
    EXPECT_NE(c->overlapState, nullptr);
    EXPECT_NE(c->segmentState, nullptr);
    // The two states share one allocation, so equal pointers would mean that they overlap.
    EXPECT_NE(static_cast<void*>(c->overlapState), static_cast<void*>(c->segmentState));
    EXPECT_TRUE(c->Shutdown());
}

TEST(SceneQueryContext, PrepareAndReleaseByStep)
{
    struct Case
    {
        uint32_t prepareStep;
        bool result;
        bool binds;
    };
    // Step 1 is the odd one: the call succeeds but the old pointers remain. From step 3 on it
    // fails and leaves everything as it was.
    const Case cases[] = {
        {0, true, true}, {1, true, false}, {2, true, true}, {3, false, false}, {4, false, false}};
    for (const Case& k : cases)
    {
        SceneQueryContext c;
        // Start from pointers other than those passed in, so that binding and not binding can be
        // told apart.
        c.objectTable = FakeTable(1);
        c.shapeStore = FakeStore(2);
        c.prepareStep = k.prepareStep;
        // A value neither call ever sets: it shows whether Prepare wrote releaseStep or left it
        // alone.
        c.releaseStep = 7;
        EXPECT_EQ(c.Prepare(FakeTable(3), FakeStore(4)), k.result) << k.prepareStep;
        EXPECT_EQ(c.objectTable, k.binds ? FakeTable(3) : FakeTable(1)) << k.prepareStep;
        EXPECT_EQ(c.shapeStore, k.binds ? FakeStore(4) : FakeStore(2)) << k.prepareStep;
        EXPECT_EQ(c.prepareStep, k.result ? 2u : k.prepareStep);
        EXPECT_EQ(c.releaseStep, k.result ? 0u : 7u);
    }
    // Reuses Case with its first field as the releaseStep to start from; `binds` is not read in
    // this loop.
    const Case releases[] = {{0, true, false}, {1, true, false}, {2, true, false}, {3, false, false}};
    for (const Case& k : releases)
    {
        SceneQueryContext c;
        c.prepareStep = 2;
        c.releaseStep = k.prepareStep;
        c.objectTable = FakeTable(5);
        EXPECT_EQ(c.Release(), k.result) << k.prepareStep;
        EXPECT_EQ(c.releaseStep, k.result ? 2u : k.prepareStep);
        EXPECT_EQ(c.prepareStep, k.result ? 0u : 2u);
        // Release leaves the table pointer bound, whether it succeeds or not.
        EXPECT_EQ(c.objectTable, FakeTable(5));
    }
}

TEST(SceneQueryContext, PreparedTwiceRebindsAndReleasedUnpreparedIsDone)
{
    SceneQueryContext c;
    // A new context already has releaseStep 2, which Release accepts, so releasing before any
    // Prepare succeeds.
    EXPECT_TRUE(c.Release());
    EXPECT_EQ(c.releaseStep, 2u);
    EXPECT_TRUE(c.Prepare(FakeTable(1), FakeStore(2)));
    // The second call comes at step 2, which binds again and replaces the first pair.
    EXPECT_TRUE(c.Prepare(FakeTable(3), FakeStore(4)));
    EXPECT_EQ(c.prepareStep, 2u);
    EXPECT_EQ(c.objectTable, FakeTable(3));
    EXPECT_EQ(c.shapeStore, FakeStore(4));
    EXPECT_TRUE(c.Release());
    // Release put prepareStep back to 0, so this binds as on a new context.
    EXPECT_TRUE(c.Prepare(FakeTable(5), FakeStore(6)));
    EXPECT_EQ(c.objectTable, FakeTable(5));
}

TEST(FineTestBlock, LayoutConstructionAndEnd)
{
    EXPECT_EQ(sizeof(CandidateHit), 48u);
    EXPECT_EQ(offsetof(CandidateHitBuffer, count), 12288u);
    EXPECT_EQ(offsetof(CandidateIdList, count), 32768u);
    auto storage = std::make_unique<unsigned char[]>(sizeof(FineTestBlock) + 16);
    // Moves up to the next 16-byte boundary: an address ending in 8 gets 8 added, one already
    // aligned gets 0. The 16 spare bytes above leave room for this.
    void* at = storage.get() + (16 - reinterpret_cast<uintptr_t>(storage.get()) % 16) % 16;
    // Fills the memory with a non-zero pattern, so the zero counts and `valid` of 1 checked below
    // must come from the constructor.
    std::memset(at, 0xAB, sizeof(FineTestBlock));
    auto* block = new (at) FineTestBlock;
    EXPECT_EQ(block->valid, 1u);
    EXPECT_EQ(block->hits.Count(), 0u);
    EXPECT_EQ(block->ids.Count(), 0u);
    block->valid = 0x1234501u;
    // The block was built with placement new, so its destructor is called by hand; the unique_ptr
    // then frees plain bytes.
    block->~FineTestBlock();
    uint32_t valid;
    // Reads the first four bytes from the raw storage, because the object's lifetime is over.
    std::memcpy(&valid, at, 4);
    EXPECT_EQ(valid, 0x1234500u) << "only the low byte is cleared";
}

TEST(FineTestBlock, BuffersAppendUntilFull)
{
    auto block = std::make_unique<FineTestBlock>();
    CandidateHit hit = {};
    for (uint32_t i = 0; i < CandidateHitBuffer::kCapacity; ++i)
    {
        // Numbers each hit, so the last slot can be recognised by its candidate, 255.
        hit.candidate = uint16_t(i);
        ASSERT_TRUE(block->hits.Append(hit));
    }
    EXPECT_FALSE(block->hits.Append(hit)) << "a full buffer takes no more";
    EXPECT_EQ(block->hits.Count(), 256u);
    EXPECT_EQ(block->hits.hits[255].candidate, 255u);
    block->hits.Reset();
    EXPECT_EQ(block->hits.Count(), 0u);

    // The stored value differs from its index, so mixing up the two would show: index 3 holds
    // 0x5556.
    for (uint32_t i = 0; i < CandidateIdList::kCapacity; ++i)
        ASSERT_EQ(block->ids.Append(uint16_t(i ^ 0x5555)), i);
    // The refused append returns 16384, one past the last index, and leaves the count alone.
    EXPECT_EQ(block->ids.Append(7), CandidateIdList::kCapacity);
    EXPECT_EQ(block->ids.Count(), 16384u);
    EXPECT_EQ(*block->ids.At(3), uint16_t(3 ^ 0x5555));
}

// ---- the candidate queries ----

namespace
{
using namespace ClusteredMeshTest;

// A transform without rotation; the position goes in the fourth row.
Matrix44 At(float x, float y, float z)
{
    return BuildMatrixFromRows(Vector4{1, 0, 0, 0}, Vector4{0, 1, 0, 0}, Vector4{0, 0, 1, 0},
                               Vector4{x, y, z, 1});
}

// Aggregate contents that only carry a mesh.
class MeshContents final : public AggregateContents
{
public:
    // Keeps only the pointer, so the mesh must outlive this object.
    explicit MeshContents(const ClusteredMesh* mesh) : m_mesh(mesh) {}
    // SegmentAllHits takes the mesh through GetMesh and walks it itself, so neither gather
    // function has to add anything.
    uint32_t GatherLineHits(SegmentQuery*, const Matrix44*) override { return 1; }
    uint32_t GatherBoxOverlaps(BoxOverlapGatherer*, const Matrix44*) override { return 1; }
    const ClusteredMesh* GetMesh() const override { return m_mesh; }

private:
    const ClusteredMesh* m_mesh;
};

// Gives each test an empty table and store, already prepared and bound to a context. `context`
// holds plain pointers to both, so they must stay alive while it is queried.
struct CandidateQueries : testing::Test
{
    void SetUp() override
    {
        InitVolumeTypes();
        table = std::make_unique<SceneObjectTable>();
        store = std::make_unique<SceneShapeStore>();
        // The table is given its store before either of them is prepared.
        table->SetShapeStore(store.get());
        ASSERT_TRUE(table->Prepare());
        ASSERT_TRUE(store->Prepare());
        context = std::make_unique<SceneQueryContext>();
        ASSERT_TRUE(context->Prepare(table.get(), store.get()));
        block = std::make_unique<FineTestBlock>();
    }

    // A sphere record (record number = store entry number) of object `object` at x.
    void AddSphere(uint16_t object, uint16_t record, uint8_t userByte, float radius, float x)
    {
        // An object may get several spheres; it is activated only for the first.
        if (table->GetObject(object)->active == 0)
            table->ActivateObject(object);
        CollisionVolume sphere;
        SphereVolume::Construct(sphere, radius);
        // A failed ASSERT in a helper leaves the helper alone, and the test itself carries on.
        ASSERT_GE(store->AddOwnedVolume(record, userByte, sphere), 0);
        // The record number is passed again as the store entry number, which lets the walk get
        // from the record to the mask byte and the sphere.
        ASSERT_TRUE(table->AddRecord(record, object, record, At(x, 0, 0)));
    }

    void AddMesh(uint16_t object, uint16_t record, uint8_t userByte, AggregateContents* contents)
    {
        table->ActivateObject(object);
        const int32_t shape = store->TakeShape();
        ASSERT_GE(shape, 0);
        AggregateVolume::Initialize(*store->GetShape(uint32_t(shape)), contents);
        // Fills the store entry by hand, since the aggregate is initialised in place in the shape
        // just taken. The query needs both the shape number and the mask byte from here.
        store->entries[record].shape = uint32_t(shape);
        store->entries[record].userByte = userByte;
        store->entries[record].active = 1;
        ASSERT_TRUE(table->AddRecord(record, object, record, At(0, 0, 0)));
    }

    CandidateSegmentQuery Segment(const std::vector<uint16_t>& list, uint8_t mask, Vector4 s, Vector4 e)
    {
        // The query holds only a pointer to the ids, so the list is copied into the fixture to
        // outlive this call. The next Segment or Sphere call overwrites it, so just one query is
        // usable at a time.
        candidates = list;
        CandidateSegmentQuery q = {};
        q.start = s;
        q.end = e;
        // Differs from the id that Sphere uses, so the tests can see the id copied through to the
        // result.
        q.queryId = 0x51;
        q.candidates = candidates.data();
        q.candidateCount = uint16_t(candidates.size());
        q.mask = mask;
        return q;
    }

    CandidateVolumeQuery Sphere(const std::vector<uint16_t>& list, uint8_t mask, float radius)
    {
        candidates = list;
        CandidateVolumeQuery q = {};
        SphereVolume::Construct(q.volume, radius);
        q.transform = At(0, 0, 0);
        q.queryId = 0x52;
        q.candidates = candidates.data();
        q.candidateCount = uint16_t(candidates.size());
        q.mask = mask;
        return q;
    }

    std::unique_ptr<SceneObjectTable> table;
    std::unique_ptr<SceneShapeStore> store;
    std::unique_ptr<SceneQueryContext> context;
    std::unique_ptr<FineTestBlock> block;
    std::vector<uint16_t> candidates;
};
} // namespace

TEST_F(CandidateQueries, AllHitsVisitsRecordsTheMaskAllows)
{
    AddSphere(4, 10, 0x01, 1.0f, 0.0f);
    AddSphere(4, 11, 0x02, 1.0f, 5.0f); // same object, other mask bit
    table->ActivateObject(6);           // no records
    AddSphere(8, 12, 0x01, 1.0f, 8.0f);
    // The walk ends at this record, so object 8 yields no hit under any mask.
    table->records[12].inUse = 0; // its first record is not in use
    struct Case
    {
        uint8_t mask;
        uint32_t hits;
    };
    for (const Case& c : {Case{0x01, 1}, Case{0x02, 1}, Case{0x03, 2}, Case{0x04, 0}})
    {
        block->hits.Reset();
        CandidateHitRange range = {};
        // Candidate 6 comes first and has no records, which shows that an empty chain doesn't stop
        // the later candidates.
        context->SegmentAllHits(Segment({6, 4, 8}, c.mask, Vector4{-5, 0, 0, 0}, Vector4{10, 0, 0, 0}),
                                &range, &block->hits);
        EXPECT_EQ(range.queryId, 0x51u);
        ASSERT_EQ(range.count, c.hits) << int(c.mask);
        EXPECT_EQ(block->hits.Count(), c.hits);
        if (c.hits == 0)
        {
            EXPECT_EQ(range.first, nullptr);
            continue;
        }
        EXPECT_EQ(range.first, block->hits.At(0));
        const CandidateHit& h = *range.first;
        EXPECT_EQ(h.candidate, 4u);
        // With mask 0x03 both spheres are hit and record 11 comes first, although its fraction of
        // 0.6 is the larger: hits follow chain order, not distance.
        EXPECT_EQ(h.record, c.mask == 0x01 ? 10u : 11u) << "a chain lists its newest record first";
        EXPECT_EQ(h.zero, 0u);
        if (c.mask == 0x01)
        {
            EXPECT_NEAR(h.point.x, -1.0f, 1e-5f);
            EXPECT_NEAR(h.second.x, -1.0f, 1e-5f) << "the library's normal";
            // The segment runs from -5 to 10, a length of 15, and enters the unit sphere at -1,
            // after 4.
            EXPECT_NEAR(h.distance, 4.0f / 15.0f, 1e-6f) << "a fraction along the segment";
        }
    }

    CandidateHitRange range = {};
    // Starts as a non-null pointer, so the null seen below has to be written by the call.
    range.first = block->hits.At(3);
    context->SegmentAllHits(Segment({}, 0xFF, Vector4{-5, 0, 0, 0}, Vector4{10, 0, 0, 0}), &range,
                            &block->hits);
    EXPECT_EQ(range.count, 0u);
    EXPECT_EQ(range.first, nullptr);
}

TEST_F(CandidateQueries, AllHitsWalkAMeshAndStopAtTheBufferEnd)
{
    LowMesh low(StandardMesh().Build());
    MeshContents contents(low.Get());
    AddMesh(2, 20, 0x01, &contents);
    CandidateHitRange range = {};
    // The quad's diagonal: once per triangle, fractions (not lengths) along the segment.
    context->SegmentAllHits(Segment({2}, 0x01, Vector4{2.5f, 0.5f, 1, 0}, Vector4{2.5f, 0.5f, -3, 0}), &range,
                            &block->hits);
    ASSERT_EQ(range.count, 2u);
    for (uint32_t i = 0; i < 2; ++i)
    {
        const CandidateHit& h = range.first[i];
        // The segment goes from z = 1 to z = -3 and meets the quad at z = 0, after 1 of 4 units.
        EXPECT_NEAR(h.distance, 0.25f, 1e-6f);
        EXPECT_NEAR(h.point.z, 0.0f, 1e-6f);
        EXPECT_NEAR(h.second.z, 1.0f, 1e-6f) << "start minus end, normalised";
        EXPECT_EQ(h.record, 20u);
        EXPECT_EQ(h.candidate, 2u);
    }

    // Leaves a single free slot, so the first triangle's hit goes to index 255 and the second is
    // refused.
    block->hits.count = CandidateHitBuffer::kCapacity - 1;
    context->SegmentAllHits(Segment({2}, 0x01, Vector4{2.5f, 0.5f, 1, 0}, Vector4{2.5f, 0.5f, -3, 0}), &range,
                            &block->hits);
    EXPECT_EQ(range.count, 1u) << "only the stored hit is counted";
    EXPECT_EQ(range.first, block->hits.At(255));
    EXPECT_EQ(block->hits.Count(), 256u);
}

TEST_F(CandidateQueries, ClosestHitTakesTheSmallestFractionFirstOnTies)
{
    AddSphere(1, 1, 0x01, 1.0f, 4.0f);
    AddSphere(2, 2, 0x01, 1.0f, 4.0f); // the same place: a tie
    AddSphere(3, 3, 0x02, 1.0f, 2.0f); // nearer, but masked out
    ClosestCandidateHit out = {};
    // Both spheres at 4 are entered at x = 3, a fraction of 0.3. Candidate 1 is visited first, and
    // the equal hit of candidate 2 isn't smaller, so it doesn't replace it.
    context->SegmentClosestHit(Segment({1, 2, 3}, 0x01, Vector4{0, 0, 0, 0}, Vector4{10, 0, 0, 0}), &out);
    EXPECT_EQ(out.queryId, 0x51u);
    ASSERT_EQ(out.found, 1u);
    EXPECT_EQ(out.candidate, 1u);
    EXPECT_EQ(out.record, 1u);
    EXPECT_NEAR(out.fraction, 0.3f, 1e-6f);
    EXPECT_NEAR(out.point.x, 3.0f, 1e-5f);
    EXPECT_NEAR(out.normal.x, -1.0f, 1e-5f);

    // The sphere at 2 is entered at x = 1, so 0.1 beats 0.3 even though it is visited last.
    context->SegmentClosestHit(Segment({2, 1, 3}, 0x03, Vector4{0, 0, 0, 0}, Vector4{10, 0, 0, 0}), &out);
    EXPECT_EQ(out.candidate, 3u) << "the nearer sphere once the mask allows it";
    EXPECT_NEAR(out.fraction, 0.1f, 1e-6f);

    // Passes 5 above the centres and misses. `out` still holds the previous hit, so found has to
    // be cleared by the call itself.
    context->SegmentClosestHit(Segment({1, 2}, 0x01, Vector4{0, 5, 0, 0}, Vector4{10, 5, 0, 0}), &out);
    EXPECT_EQ(out.found, 0u);
}

TEST_F(CandidateQueries, DeepestPenetrationAndOverlapList)
{
    AddSphere(1, 1, 0x01, 1.0f, 1.8f); // depth 0.2
    AddSphere(1, 2, 0x01, 1.0f, 1.5f); // depth 0.5, same object
    AddSphere(2, 3, 0x02, 1.0f, 1.1f); // deeper, masked out
    AddSphere(3, 4, 0x01, 1.0f, 9.0f); // apart
    DeepestPenetration deepest = {};
    // Two unit spheres overlap by 2 minus the distance of their centres: 0.2 and 0.5 for object 1.
    // Object 2 would give 0.9, but its mask bit isn't in the query.
    context->VolumeDeepestPenetration(Sphere({3, 2, 1}, 0x01, 1.0f), &deepest);
    EXPECT_EQ(deepest.queryId, 0x52u);
    ASSERT_EQ(deepest.found, 1u);
    EXPECT_NEAR(deepest.depth, 0.5f, 1e-5f);
    // Reuses `deepest`, so a found flag left over from the call before would show.
    context->VolumeDeepestPenetration(Sphere({3}, 0x01, 1.0f), &deepest);
    EXPECT_EQ(deepest.found, 0u);

    CandidateIdRange range = {};
    context->VolumeOverlapList(Sphere({3, 1, 2}, 0x01, 1.0f), &range, &block->ids);
    EXPECT_EQ(range.queryId, 0x52u);
    ASSERT_EQ(range.count, 2u) << "object 1 once per overlapping record";
    EXPECT_EQ(range.first, block->ids.At(0));
    EXPECT_EQ(range.first[0], 1u);
    EXPECT_EQ(range.first[1], 1u);

    // One slot is left. Object 1 alone overlaps with two records, so its first entry takes index
    // 16383 and the later ones are dropped.
    block->ids.count = CandidateIdList::kCapacity - 1;
    context->VolumeOverlapList(Sphere({1, 2}, 0x03, 1.0f), &range, &block->ids);
    EXPECT_EQ(range.count, 1u) << "the list is full after one";
    EXPECT_EQ(range.first, block->ids.At(CandidateIdList::kCapacity - 1));

    // The list is still full here; with no candidates the range is empty and its pointer null, not
    // the end of the list.
    context->VolumeOverlapList(Sphere({}, 0x03, 1.0f), &range, &block->ids);
    EXPECT_EQ(range.count, 0u);
    EXPECT_EQ(range.first, nullptr);
}
