/*
 * Runs SegmentQuery on blocks sized by its own memory requirements and checks the array layout,
 * the order in which volumes are tested, resuming after a full run, and the expansion of
 * aggregates. A test builds its volumes first, then a list of pointers to them, starts the query
 * on that list and calls the Find methods. Hits are checked by comparing addresses with the test's
 * own volumes, so those vectors must not grow once pointers are taken. Loops that resume a query
 * carry a run limit, so one that never finishes fails a check instead of hanging.
 */
#include "collision/volumes/segment_query.h"

#include "collision/volumes/pair_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <vector>

using namespace PairTest;

namespace
{
// Owns the memory a query is laid out in. Copying is deleted because two owners would free the
// same block.
struct QueryBlock
{
    QueryBlock(uint32_t aggregateCapacity, uint32_t capacity)
    {
        size = SegmentQuery::GetMemoryRequirements(aggregateCapacity, capacity).kinds[0].size;
        // std::aligned_alloc wants a size that is a multiple of the alignment, so the size is
        // rounded up to 16: 100 would become 112, while 112 stays.
        memory = static_cast<uint8_t*>(std::aligned_alloc(16, (size + 15) & ~size_t(15)));
        query = SegmentQuery::Create(memory, aggregateCapacity, capacity);
    }
    ~QueryBlock() { std::free(memory); }
    QueryBlock(const QueryBlock&) = delete;
    QueryBlock& operator=(const QueryBlock&) = delete;

    // The query is given the vector's own array, so the vector must stay alive and unchanged until
    // the last run. On the default segment, 20 long from x = -10, a sphere of radius 0.5 centred
    // at x is entered at fraction (x + 9.5) / 20.
    void Start(std::vector<const CollisionVolume*>& inputs, const Vector4& from = V(-10, 0, 0),
               const Vector4& to = V(10, 0, 0))
    {
        query->Begin(inputs.data(), nullptr, static_cast<uint32_t>(inputs.size()), from, to, 0.0f);
    }

    // The size as requested, before rounding, so that the layout test can compare it with the end
    // of the workspace.
    uint32_t size;
    uint8_t* memory;
    SegmentQuery* query;
};

class SegmentQueryTest : public testing::Test
{
protected:
    void SetUp() override { InitVolumeTypes(); }
};

// Spheres of radius 0.5 on the x axis at the given positions.
std::vector<CollisionVolume> SpheresAt(std::initializer_list<float> xs)
{
    std::vector<CollisionVolume> v;
    for (float x : xs)
        v.push_back(Sphere(V(x, 0, 0), 0.5f));
    return v;
}
} // namespace

TEST_F(SegmentQueryTest, CreateLaysOutTheArraysBehindTheHeaderAndNeedsABlock)
{
    QueryBlock block(3, 5);
    const SegmentQuery& q = *block.query;
    const uint8_t* base = block.memory;
    // Turns a pointer into its byte offset from the start of the block.
    const auto at = [&](const void* p) { return static_cast<size_t>(static_cast<const uint8_t*>(p) - base); };
    // The stack is the first array, so its offset is the header's size plus any padding; the
    // arrays after it must follow without gaps.
    const size_t header = at(q.stack);
    EXPECT_GE(header, sizeof(SegmentQuery));
    EXPECT_EQ(at(q.candidates), header + 3 * sizeof(GatheredVolume));
    EXPECT_EQ(at(q.transientVolumes), at(q.candidates) + 5 * sizeof(GatheredVolume));
    EXPECT_EQ(at(q.results), at(q.transientVolumes) + 5 * sizeof(CollisionVolume));
    EXPECT_EQ(at(q.workspace), at(q.results) + 5 * sizeof(SegmentQueryResult));
    // 10640 + 128 A + 432 R on the 32-bit layout: the header, 128 per stack entry, and per
    // result a candidate, a transient volume and a result, then the contents' workspace.
    EXPECT_EQ(block.size, at(q.workspace) + SegmentQuery::kWorkspaceBytes);
    // The 272 taken off is the header's share of the fixed 10640 bytes on the 32-bit layout.
    EXPECT_EQ(SegmentQuery::kWorkspaceBytes, 10640u - 272u);
    EXPECT_EQ(sizeof(GatheredVolume), 128u);
    EXPECT_EQ(q.stackCapacity, 3u);
    EXPECT_EQ(q.candidateCapacity, 5u);
    EXPECT_EQ(q.resultCapacity, 5u);
    EXPECT_EQ(q.transientCapacity, 5u);
    EXPECT_EQ(SegmentQuery::Create(nullptr, 3, 5), nullptr);
}

TEST_F(SegmentQueryTest, FindAllTestsLastInFirstOutAndSkipsDisabledVolumes)
{
    QueryBlock block(2, 8);
    std::vector<CollisionVolume> spheres = SpheresAt({-5, 0, 5, 7});
    // Clearing the flags disables the sphere at 5, which the segment would otherwise hit.
    spheres[2].flags = 0;
    std::vector<const CollisionVolume*> inputs;
    for (const CollisionVolume& s : spheres)
        inputs.push_back(&s);
    block.Start(inputs);
    // With room for eight candidates the four inputs fit in one run, so the results come in
    // reverse input order: 7, 0, -5.
    ASSERT_EQ(block.query->FindAll(), 3u);
    EXPECT_EQ(block.query->results[0].volume, &spheres[3]);
    EXPECT_EQ(block.query->results[1].volume, &spheres[1]);
    EXPECT_EQ(block.query->results[2].volume, &spheres[0]);
    // The sphere at -5 is entered at x = -5.5, which is 4.5 / 20 along the segment.
    EXPECT_NEAR(block.query->results[2].hit.fraction, 0.225f, 1e-5f);
    EXPECT_EQ(block.query->results[0].transform, nullptr);
    EXPECT_EQ(block.query->nearestFraction, 1.0f) << "mode 0 leaves the nearest fraction";
    EXPECT_TRUE(block.query->IsFinished());
    // Calling a finished query again is allowed and finds nothing.
    EXPECT_EQ(block.query->FindAll(), 0u);

    std::vector<const CollisionVolume*> none;
    block.Start(none);
    EXPECT_TRUE(block.query->IsFinished());
    EXPECT_EQ(block.query->FindAll(), 0u);
}

TEST_F(SegmentQueryTest, FindNearestStopsAtTheFirstHitAndTheNextCallGoesOn)
{
    QueryBlock block(2, 8);
    std::vector<CollisionVolume> spheres = SpheresAt({4, -4});
    std::vector<const CollisionVolume*> inputs = {&spheres[0], &spheres[1]};
    block.Start(inputs);
    SegmentQueryResult* first = block.query->FindNearest();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(block.query->resultCount, 1u);
    // One call returns the first hit met, not the nearest of all inputs; here they coincide only
    // because the sphere at -4 is last in the list.
    EXPECT_EQ(first->volume, &spheres[1]) << "the last candidate is tested first";
    EXPECT_NEAR(block.query->nearestFraction, 0.275f, 1e-5f);
    EXPECT_FALSE(block.query->IsFinished());
    SegmentQueryResult* second = block.query->FindNearest();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->volume, &spheres[0]);
    // The sphere at 4 is entered at 13.5 / 20 = 0.675. It is still reported, but does not raise
    // the fraction.
    EXPECT_NEAR(block.query->nearestFraction, 0.275f, 1e-5f) << "only ever lowered";
    EXPECT_EQ(block.query->FindNearest(), nullptr);
}

TEST_F(SegmentQueryTest, AnAggregateLargerThanTheCandidatesIsExpandedOverSeveralRuns)
{
    // Three candidates and three results against seven members, so the expansion has to stop and
    // resume between runs.
    QueryBlock block(2, 3);
    std::vector<CollisionVolume> members = SpheresAt({-6, -4, -2, 0, 2, 4, 6});
    ListedContents contents;
    for (const CollisionVolume& m : members)
        contents.children.push_back(&m);
    contents.box = Aabb{V(-6.5f, -0.5f, -0.5f), V(6.5f, 0.5f, 0.5f)};
    CollisionVolume aggregate;
    AggregateVolume::Initialize(aggregate, &contents);
    const CollisionVolume single = Sphere(V(8, 0, 0), 0.5f);
    std::vector<const CollisionVolume*> inputs = {&aggregate, &single};
    block.Start(inputs);

    std::set<const CollisionVolume*> hit;
    uint32_t runs = 0;
    while (!block.query->IsFinished() && runs < 20)
    {
        const uint32_t n = block.query->FindAll();
        ++runs;
        for (uint32_t i = 0; i < n; ++i)
        {
            const SegmentQueryResult& r = block.query->results[i];
            // insert reports false for an address already in the set, which would mean a resumed
            // expansion had repeated a member.
            EXPECT_TRUE(hit.insert(r.volume).second) << "each member once";
            // The hit names the input consumed last, which owns it only one input at a time.
            if (r.volume == &single)
                EXPECT_EQ(r.hit.volume, &single);
            else
            {
                EXPECT_TRUE(r.hit.volume == &aggregate || r.hit.volume == &single);
                EXPECT_GE(r.tag, 100u);
            }
            if (runs == 1)
            {
                EXPECT_EQ(r.hit.volume, &aggregate);
            }
        }
    }
    EXPECT_TRUE(block.query->IsFinished());
    EXPECT_EQ(hit.size(), members.size() + 1);
    // Eight volumes at no more than three results a run need at least three runs.
    EXPECT_GE(runs, 3u);
}

TEST_F(SegmentQueryTest, NearestOverRunsKeepsTheSmallestFractionInTheFirstSlot)
{
    QueryBlock block(2, 8);
    // Taken from the back, the first five hits are 9, 8, 5, 2 and 0. The sphere at -7 comes in a
    // later run and must replace the earlier winner in slot 0.
    std::vector<CollisionVolume> spheres = SpheresAt({6, 3, -7, 0, 2, 5, 8, 9});
    std::vector<const CollisionVolume*> inputs;
    for (const CollisionVolume& s : spheres)
        inputs.push_back(&s);
    block.Start(inputs);
    SegmentQueryResult* nearest = block.query->FindNearestOverRuns();
    ASSERT_NE(nearest, nullptr);
    EXPECT_EQ(nearest->volume, &spheres[2]);
    EXPECT_NEAR(nearest->hit.fraction, 0.125f, 1e-5f);
    // The limit is five although the block has room for eight results.
    EXPECT_EQ(block.query->resultLimit, 5u);
    EXPECT_NEAR(block.query->nearestFraction, 0.125f, 1e-5f);
    EXPECT_TRUE(block.query->IsFinished());

    std::vector<CollisionVolume> misses = {Sphere(V(0, 5, 0), 0.5f)};
    std::vector<const CollisionVolume*> missInputs = {&misses[0]};
    block.Start(missInputs);
    EXPECT_EQ(block.query->FindNearestOverRuns(), nullptr);
}

TEST_F(SegmentQueryTest, MoreInputsThanCandidatesLoseNoneAndAStuckExpansionStillFinishes)
{
    // Two results a run for five spheres, so the total is reached only by adding up several runs.
    QueryBlock block(1, 2);
    std::vector<CollisionVolume> spheres = SpheresAt({-6, -3, 0, 3, 6});
    std::vector<const CollisionVolume*> inputs;
    for (const CollisionVolume& s : spheres)
        inputs.push_back(&s);
    block.Start(inputs);
    uint32_t total = 0;
    for (int run = 0; run < 10 && !block.query->IsFinished(); ++run)
        total += block.query->FindAll();
    EXPECT_EQ(total, 5u);

    // An aggregate whose only member is another aggregate, with room for one stacked entry: the
    // member cannot be stacked while its parent is being expanded, and the query gives up on it.
    ListedContents inner;
    inner.children = {&spheres[0]};
    inner.box = Aabb{V(-1, -1, -1), V(1, 1, 1)};
    CollisionVolume innerAggregate;
    AggregateVolume::Initialize(innerAggregate, &inner);
    ListedContents outer;
    outer.children = {&innerAggregate, &innerAggregate};
    outer.box = inner.box;
    CollisionVolume outerAggregate;
    AggregateVolume::Initialize(outerAggregate, &outer);
    // A plain sphere follows the nested aggregate, so input is still waiting when the expansion
    // gets stuck.
    std::vector<const CollisionVolume*> nested = {&outerAggregate, &spheres[2]};
    block.Start(nested);
    for (int run = 0; run < 10 && !block.query->IsFinished(); ++run)
        block.query->FindAll();
    // Only termination is checked here; the hits of these runs are not looked at.
    EXPECT_TRUE(block.query->IsFinished());
}
