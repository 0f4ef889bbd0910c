/*
 * Checks aggregate volumes and the box overlap gatherer that expands them into their children.
 * TestContents plays an aggregate's contents: it offers its children one after another and keeps
 * its position in the gatherer's resume word, so a call cut short by a full output can go on
 * later. Block holds the memory a gatherer is laid out in. A query is started with Begin, and
 * Gather is then called until it returns 0. The AggregateTest fixture sets up the volume types
 * first, because the tests call through volume.type.
 */
#include "collision/volumes/aggregate_volume.h"
#include "collision/volumes/volume_test_support.h"

#include "collision/volumes/box_volume.h"
#include "collision/volumes/sphere_volume.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
// A small collection of child volumes that adds at most `perCall` children per call, resuming
// from the gatherer's first resume word, and records the transforms it was handed.
class TestContents final : public AggregateContents
{
public:
    explicit TestContents(uint32_t perCallLimit) : perCall(perCallLimit) {}

    uint32_t GatherLineHits(SegmentQuery*, const Matrix44*) override { return 1; }

    // Returns 1 once every child has been added and 0 when it has to be called again. With perCall
    // 2 and two children the loop condition fails after the second add, so the answer is 1 and no
    // empty extra call follows.
    uint32_t GatherBoxOverlaps(BoxOverlapGatherer* gatherer, const Matrix44* transform) override
    {
        transforms.push_back(transform);
        uint32_t added = 0;
        while (gatherer->resume[0] < children.size())
        {
            if (added == perCall)
                return 0;
            const CollisionVolume* child = children[gatherer->resume[0]];
            Vector4 box[2];
            child->type->GetBoundingBox(child, transform, 0, box);
            // The resume word moves only after AddVolume has accepted the child, so a refused
            // child is the first one offered next time. The 7 and 3 are marks that come back as
            // the entry's tag and flag.
            if (!gatherer->AddVolume(child, transform, box, 7, 3))
                return 0;
            ++gatherer->resume[0];
            ++added;
        }
        return 1;
    }

    std::vector<const CollisionVolume*> children;
    std::vector<const Matrix44*> transforms;
    uint32_t perCall;
};

struct Block
{
    explicit Block(uint32_t stack, uint32_t output)
    {
        const ko::core::MemoryRequirements r = BoxOverlapGatherer::GetMemoryRequirements(stack, output);
        memory = static_cast<uint8_t*>(std::aligned_alloc(16, r.kinds[0].size));
        gatherer = BoxOverlapGatherer::Initialize(memory, stack, output);
    }
    ~Block() { std::free(memory); }
    uint8_t* memory;
    BoxOverlapGatherer* gatherer;
};

class AggregateTest : public testing::Test
{
protected:
    void SetUp() override { InitVolumeTypes(); }
};
} // namespace

TEST_F(AggregateTest, DescriptorSlotsAndConstructors)
{
    TestContents contents(10);
    contents.box = Aabb{V(-1, -2, -3), V(1, 2, 3)};
    CollisionVolume aggregate;
    AggregateVolume::Initialize(aggregate, &contents);
    EXPECT_EQ(aggregate.type, &AggregateVolume::Descriptor);
    EXPECT_STREQ(aggregate.type->name, "AggregateVolume");
    EXPECT_EQ(aggregate.type->IsValid, nullptr);
    EXPECT_EQ(aggregate.type->IntersectSegment, nullptr);
    EXPECT_EQ(aggregate.GetAggregateContents(), &contents);
    EXPECT_EQ(&AggregateVolume::Self(aggregate), &aggregate);
    CollisionVolume* none = nullptr;
    EXPECT_EQ(AggregateVolume::InitializeAt(&none, &contents), nullptr);
    CollisionVolume other;
    CollisionVolume* some = &other;
    EXPECT_EQ(AggregateVolume::InitializeAt(&some, &contents), &other);
    TestContents replacement(1);
    AggregateVolume::SetContents(other, &replacement);
    EXPECT_EQ(other.GetAggregateContents(), &replacement);

    // A quarter turn about z and a move: the box's x and y swap.
    aggregate.transform = BuildMatrixFromRows(V(0, 1, 0), V(-1, 0, 0), V(0, 0, 1), V(10, 0, 0));
    // The contents box has half sizes 1, 2, 3 around the origin. The turn makes them 2, 1, 3, and
    // the move puts x at 10, which gives 8 to 12, -1 to 1 and -3 to 3.
    Vector4 box[2];
    ASSERT_TRUE(aggregate.type->GetBoundingBox(&aggregate, nullptr, 1, box));
    ExpectNear(box[0], 8, -1, -3);
    ExpectNear(box[1], 12, 1, 3);
    Vector4 extent;
    aggregate.type->GetBoundingExtent(&aggregate, &extent);
    // The extent is the full size, 2 * (2, 1, 3), not the half size.
    ExpectNear(extent, 4, 2, 6);

    // With a parent: the same box as the aggregate whose matrix is the product.
    const Matrix44 parent = BuildMatrixFromRows(V(1, 0, 0), V(0, 0, 1), V(0, -1, 0), V(0, 5, 0));
    ASSERT_TRUE(aggregate.type->GetBoundingBox(&aggregate, &parent, 1, box));
    CollisionVolume product = aggregate;
    // The parent takes (x, y, z) to (x, 5 - z, y), so both ways should give x 8 to 12, y 2 to 8
    // and z -1 to 1.
    product.transform = CombineTransforms(aggregate.transform, parent);
    Vector4 expected[2];
    product.type->GetBoundingBox(&product, nullptr, 1, expected);
    ExpectNear(box[0], expected[0].x, expected[0].y, expected[0].z);
    ExpectNear(box[1], expected[1].x, expected[1].y, expected[1].z);
}

TEST_F(AggregateTest, IdentityTestLooksAtThreeValuesOnly)
{
    // The fives and the 9 in w stand in entries the identity test ignores; even rows[2].z is 5
    // here and the matrix still passes.
    Matrix44 m = BuildMatrixFromRows(V(1, 5, 5), V(5, 1, 5), V(5, 5, 5), V(0, 0, 0, 9));
    EXPECT_TRUE(IsIdentityTransform(m));
    m.rows[3].x = 5e-20f; // squared 2.5e-39, below 2^-128
    EXPECT_TRUE(IsIdentityTransform(m));
    m.rows[3].x = 1e-10f;
    EXPECT_FALSE(IsIdentityTransform(m));
    m.rows[3].x = 0.0f;
    // This is two float steps above 1, so the diagonal entry has next to no tolerance.
    m.rows[1].y = 1.0f + 2.4e-7f;
    EXPECT_FALSE(IsIdentityTransform(m));
}

TEST(BoxOverlapGatherer, MemoryFormulaAndLayout)
{
    const ko::core::MemoryRequirements r = BoxOverlapGatherer::GetMemoryRequirements(4, 32);
    // 128 (S + O + 2) + V O + 10208, with V the size of a volume record in this build.
    EXPECT_EQ(sizeof(GatheredVolume), 128u);
    // With 4 stack and 32 output entries that is 4 + 32 + 2 = 38 records of 128 bytes; the extra 2
    // are the 256 bytes in front of the stack.
    EXPECT_EQ(r.kinds[0].size, 128u * 38u + sizeof(CollisionVolume) * 32u + 10208u);
    EXPECT_EQ(r.kinds[0].alignment, 16u);
    for (uint32_t k = 1; k < 4; ++k)
    {
        EXPECT_EQ(r.kinds[k].size, 0u);
        EXPECT_EQ(r.kinds[k].alignment, 1u);
    }
    Block block(4, 32);
    BoxOverlapGatherer* g = block.gatherer;
    EXPECT_EQ(static_cast<void*>(g), static_cast<void*>(block.memory));
    uint8_t* base = block.memory;
    EXPECT_EQ(reinterpret_cast<uint8_t*>(g->stack), base + 256);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(g->transientVolumes), base + 256 + 4 * 128);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(g->output), base + 256 + 4 * 128 + 32 * sizeof(CollisionVolume));
    EXPECT_EQ(static_cast<uint8_t*>(g->workspace) + 10208, base + r.kinds[0].size);
    EXPECT_EQ(g->stackCapacity, 4u);
    EXPECT_EQ(g->outputCapacity, 32u);
    EXPECT_EQ(g->transientCapacity, 32u);
}

TEST_F(AggregateTest, GatherSkipsDisabledTouchesCountAndKeepsTransforms)
{
    CollisionVolume a, b, c;
    SphereVolume::Construct(a, 1.0f);
    SphereVolume::Construct(b, 1.0f);
    b.transform.rows[3] = V(3, 0, 0); // touches the query box at x = 2
    BoxVolume::Construct(c, V(1, 1, 1));
    c.flags = 0; // disabled: skipped without a box test
    // The null type turns a box request on this volume into a crash, so the test would notice if
    // the flag were checked too late.
    c.type = nullptr;
    const CollisionVolume* inputs[3] = {&a, &b, &c};
    Block block(2, 8);
    const Vector4 query[2] = {V(-2, -2, -2), V(2, 2, 2)};
    block.gatherer->Begin(inputs, nullptr, 3, query);
    ASSERT_EQ(block.gatherer->Gather(), 2u);
    EXPECT_EQ(block.gatherer->output[0].volume, &a);
    EXPECT_EQ(block.gatherer->output[0].transform, nullptr);
    EXPECT_EQ(block.gatherer->output[1].volume, &b);
    ExpectNear(block.gatherer->output[1].box[0], 2, -1, -1);
    EXPECT_EQ(block.gatherer->output[1].tag, 0u);
    EXPECT_EQ(block.gatherer->Gather(), 0u);

    // With transforms the entry points at its own copy.
    const Matrix44 move = BuildMatrixFromRows(V(1, 0, 0), V(0, 1, 0), V(0, 0, 1), V(50, 0, 0));
    // The first input stays at the origin and misses the far box; the second is moved to x 49 to
    // 51 and lies inside 48 to 52.
    const Matrix44* transforms[2] = {nullptr, &move};
    const CollisionVolume* two[2] = {&a, &a};
    const Vector4 far[2] = {V(48, -2, -2), V(52, 2, 2)};
    block.gatherer->Begin(two, transforms, 2, far);
    ASSERT_EQ(block.gatherer->Gather(), 1u);
    const GatheredVolume& entry = block.gatherer->output[0];
    // The pointer leads into the entry itself, so an entry copied elsewhere would still point at
    // the old slot's matrix.
    EXPECT_EQ(entry.transform, &entry.transformCopy);
    EXPECT_EQ(entry.transformCopy.rows[3].x, 50.0f);
}

TEST_F(AggregateTest, AnAggregateFillingTheOutputResumesBeforeFurtherInputs)
{
    std::vector<CollisionVolume> spheres(5);
    TestContents contents(100);
    contents.box = Aabb{V(-10, -10, -10), V(10, 10, 10)};
    for (uint32_t i = 0; i < spheres.size(); ++i)
    {
        SphereVolume::Construct(spheres[i], 0.5f);
        spheres[i].transform.rows[3] = V(static_cast<float>(i), 0, 0);
        contents.children.push_back(&spheres[i]);
    }
    CollisionVolume aggregate, after;
    AggregateVolume::Initialize(aggregate, &contents);
    SphereVolume::Construct(after, 1.0f);
    const CollisionVolume* inputs[2] = {&aggregate, &after};
    // There is room for two results while the aggregate has five children, so the gather must stop
    // and resume inside it.
    Block block(2, 2);
    const Vector4 query[2] = {V(-20, -20, -20), V(20, 20, 20)};
    block.gatherer->Begin(inputs, nullptr, 2, query);

    std::vector<const CollisionVolume*> seen;
    // Each batch starts again at output[0], so the results must be read before the next call.
    for (uint32_t n; (n = block.gatherer->Gather()) != 0;)
        for (uint32_t i = 0; i < n; ++i)
        {
            seen.push_back(block.gatherer->output[i].volume);
            if (block.gatherer->output[i].volume != &after)
            {
                EXPECT_EQ(block.gatherer->output[i].tag, 7u);
                EXPECT_EQ(block.gatherer->output[i].flag, 3u);
            }
        }
    ASSERT_EQ(seen.size(), 6u);
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(seen[i], &spheres[i]) << i;
    EXPECT_EQ(seen[5], &after) << "the aggregate's children come before the next input";
    // Five children at two per batch need at least three calls: 2 + 2 + 1.
    ASSERT_GE(contents.transforms.size(), 3u);
    EXPECT_EQ(contents.transforms[0], nullptr) << "an identity matrix hands over no transform";

    // A matrix that fails the identity test is handed over; a full stack leaves it unexpanded.
    aggregate.transform.rows[3] = V(1, 0, 0);
    // Otherwise the null recorded by the first run would still be at the front.
    contents.transforms.clear();
    block.gatherer->Begin(inputs, nullptr, 2, query);
    while (block.gatherer->Gather() != 0)
    {
    }
    ASSERT_FALSE(contents.transforms.empty());
    EXPECT_EQ(contents.transforms[0], &aggregate.transform);

    CollisionVolume nested;
    TestContents outer(100);
    outer.box = contents.box;
    // Full expansion would give 3 * 5 = 15 spheres, all within the query box.
    outer.children = {&aggregate, &aggregate, &aggregate};
    AggregateVolume::Initialize(nested, &outer);
    Block small(1, 8);
    const CollisionVolume* one[1] = {&nested};
    small.gatherer->Begin(one, nullptr, 1, query);
    uint32_t total = 0;
    for (uint32_t n; (n = small.gatherer->Gather()) != 0;)
        total += n;
    EXPECT_LT(total, 15u) << "children that found the stack full were not expanded";
}
