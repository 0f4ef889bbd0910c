/*
 * Tests the holder's step counters, its creation of the quadtree and its forwarding of operations.
 * Two kinds of partition are used: a real quadtree with memory from a recording allocator, and a
 * fake on the stack that is put into the holder's public pointer and logs its calls. The fake can
 * answer "not yet" a set number of times, which lets the tests walk through the retries of Prepare
 * and Shutdown call by call. A last small class overrides only the pure virtual operations, to
 * show what the base class does by itself.
 */
#include "collision/queries/spatial_partition_holder.h"
#include "core/memory/system_allocator.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// The system allocator, keeping every request's size and tag and giving all back at its end.
class HolderTestAllocator : public ko::core::SystemAllocator
{
public:
    ~HolderTestAllocator() override
    {
        // The base version is called by name because the override below does nothing. The tests
        // declare the allocator before the holder, so the holder is destroyed first and the blocks
        // are still there when it runs the quadtree's destructor.
        for (void* p : m_blocks)
            SystemAllocator::FreeBlocks(ko::core::MemoryBlocks{{p, nullptr, nullptr, nullptr}});
    }
    ko::core::MemoryBlocks* AllocateBlocks(ko::core::MemoryBlocks* out,
                                           const ko::core::MemoryRequirements* requirements,
                                           const char* tag) override
    {
        // Recorded before the refusal is decided, so a refused request counts as well. Only the
        // first kind of memory is looked at.
        sizes.push_back(requirements->kinds[0].size);
        tags.push_back(tag);
        if (refuse == tag)
        {
            *out = ko::core::MemoryBlocks{{nullptr, nullptr, nullptr, nullptr}};
            // A refusal is a set of null blocks, not a null return value.
            return out;
        }
        SystemAllocator::AllocateBlocks(out, requirements, tag);
        if (out->blocks[0] != nullptr)
            m_blocks.push_back(out->blocks[0]);
        return out;
    }
    // Leaves the block alone when the holder gives it back, because the destructor above frees
    // what is in m_blocks; freeing here too would release it twice.
    void FreeBlocks(ko::core::MemoryBlocks) override {}
    std::vector<uint32_t> sizes;
    std::vector<std::string> tags;
    // The tag whose requests get no memory.
    std::string refuse;

private:
    std::vector<void*> m_blocks;
};

// The tests vary only the kind; the remaining values are the same for every holder.
PartitionParams HolderParams(uint32_t kind)
{
    return PartitionParams{kind, 3, Vector4{0, 0, 0, 0}, 40000.0f, 0.3f, 32, 10};
}

// Records each call by name and its first argument; scripted ResetTree and IsShutDown answers.
class RecordingPartition : public SpatialPartition
{
public:
    // The comma drops what Note returns, so Init succeeds even while answer is false.
    bool Init(const PartitionParams&, CoreAllocator*) override { return Note("Init", 0), true; }
    void ShutdownStep() override { Note("ShutdownStep", 0); }
    bool ResetTree() override
    {
        Note("ResetTree", 0);
        // Says false once for each count left and true after that: with resetAnswers at 2 the
        // calls give false, false, true.
        return resetAnswers > 0 ? (--resetAnswers, false) : true;
    }
    bool IsShutDown() override
    {
        Note("IsShutDown", 0);
        // Counts down in the same way, so busyAnswers is the number of times the partition still
        // claims to be busy.
        return busyAnswers > 0 ? (--busyAnswers, false) : true;
    }
    void Notify(uint32_t word) override { Note("Notify", word); }
    bool QuerySphere(uint32_t mask, const Vector4&, IndexListSet&) override
    {
        return Note("QuerySphere", mask);
    }
    bool QuerySegment(uint32_t mask, const Vector4&, const Vector4&, IndexListSet&) override
    {
        return Note("QuerySegment", mask);
    }
    bool QueryPlanes(uint32_t mask, const Vector4[8], IndexListSet&) override
    {
        return Note("QueryPlanes", mask);
    }
    bool QueryVolume(uint32_t mask, const CollisionVolume&, const Matrix44&, IndexListSet&) override
    {
        return Note("QueryVolume", mask);
    }
    bool QueryFrustum(uint32_t mask, const Vector4[8], const Matrix44&, IndexListSet&) override
    {
        return Note("QueryFrustum", mask);
    }
    void Rebalance() override { Note("Rebalance", 0); }
    void MoveObject(uint16_t object, const Vector4&) override { Note("MoveObject", object); }
    void SetObjectRadius(uint16_t object, float) override { Note("SetObjectRadius", object); }
    void CullCandidates(const Vector4[8], uint32_t mask, const uint16_t*, uint32_t, IndexListSet&) override
    {
        Note("CullCandidates", mask);
    }
    // Gives null whatever answer says, so this fake can't stand for a successful insert.
    PartitionNode* InsertObject(uint16_t object) override { return Note("InsertObject", object), nullptr; }
    void RemoveObject(uint16_t object) override { Note("RemoveObject", object); }

    // Logs the name and the word at the same index of the two vectors and returns the scripted
    // answer, which the query overrides pass on as their own result.
    bool Note(const char* name, uint32_t word)
    {
        calls.push_back(name);
        words.push_back(word);
        return answer;
    }
    uint32_t Count(const std::string& name) const
    {
        uint32_t n = 0;
        for (const std::string& c : calls)
            n += c == name ? 1u : 0u;
        return n;
    }
    std::vector<std::string> calls;
    std::vector<uint32_t> words;
    uint32_t resetAnswers = 0;
    uint32_t busyAnswers = 0;
    bool answer = true;
};

// Only the operations without a default.
class PlainPartition : public SpatialPartition
{
public:
    // ResetTree, IsShutDown, ShutdownStep, Notify, QueryFrustum and CullCandidates are left out of
    // this class on purpose, so that calls to them reach the bodies in SpatialPartition.
    bool Init(const PartitionParams&, CoreAllocator*) override { return true; }
    bool QuerySphere(uint32_t, const Vector4&, IndexListSet&) override { return false; }
    bool QuerySegment(uint32_t, const Vector4&, const Vector4&, IndexListSet&) override { return false; }
    bool QueryPlanes(uint32_t, const Vector4[8], IndexListSet&) override { return false; }
    bool QueryVolume(uint32_t, const CollisionVolume&, const Matrix44&, IndexListSet&) override
    {
        return false;
    }
    void Rebalance() override {}
    void MoveObject(uint16_t, const Vector4&) override {}
    void SetObjectRadius(uint16_t, float) override {}
    PartitionNode* InsertObject(uint16_t) override { return nullptr; }
    void RemoveObject(uint16_t) override {}
};
} // namespace

TEST(SpatialPartitionHolder, StartsWithNothingToShutDown)
{
    SpatialPartitionHolder holder;
    EXPECT_EQ(holder.prepareStep, 0u);
    // Step 3 is the finished state, which is why a shutdown before any prepare has nothing to do.
    EXPECT_EQ(holder.shutdownStep, 3u);
    EXPECT_EQ(holder.partition, nullptr);
    EXPECT_EQ(SpatialPartitionHolder::kQuadTreeBytes, 589440u);
}

TEST(SpatialPartitionHolder, ShutdownBeforeAnyPrepareIsDoneAtOnce)
{
    // With no partition and the step at 3, Shutdown goes straight to its end and leaves both
    // counters as they were.
    SpatialPartitionHolder holder;
    EXPECT_TRUE(holder.Shutdown());
    EXPECT_EQ(holder.prepareStep, 0u);
    EXPECT_EQ(holder.shutdownStep, 3u);
}

TEST(SpatialPartitionHolder, AnUnknownKindCreatesNothingAtEveryCall)
{
    // Kind 1 is the only one that can be created, so values on both sides of it are tried, each
    // with a fresh allocator and holder.
    for (uint32_t kind : {0u, 2u, 7u})
    {
        HolderTestAllocator allocator;
        SpatialPartitionHolder holder;
        for (int call = 0; call < 3; ++call)
            EXPECT_FALSE(holder.Prepare(HolderParams(kind), &allocator)) << kind;
        EXPECT_EQ(holder.partition, nullptr);
        // The kind is checked before memory is requested, so three failed calls leave no request
        // behind.
        EXPECT_TRUE(allocator.sizes.empty());
        EXPECT_EQ(holder.kind, kind);
        // The step stays at 2, the creation step, so the next call would try again.
        EXPECT_EQ(holder.prepareStep, 2u);
    }
}

TEST(SpatialPartitionHolder, CreatesTheQuadTreeOnceAndLaysItOutAtEveryPrepare)
{
    HolderTestAllocator allocator;
    SpatialPartitionHolder holder;
    ASSERT_TRUE(holder.Prepare(HolderParams(1), &allocator));
    ASSERT_FALSE(allocator.sizes.empty());
    // The object's own block is the first request; whatever else the first Prepare needs comes
    // after it.
    EXPECT_EQ(allocator.sizes[0], 589440u);
    EXPECT_EQ(allocator.tags[0], "QuadTreePartition");
    EXPECT_EQ(holder.prepareStep, 4u);
    EXPECT_EQ(holder.shutdownStep, 0u);
    SpatialPartition* first = holder.partition;
    ASSERT_NE(first, nullptr);
    // Taken after the first Prepare, so that any request made by a later one shows as a
    // difference.
    const size_t requests = allocator.sizes.size();

    auto list = std::make_unique<IndexListSet>();
    // The sphere has its centre at (10, 0, 10) and radius 2; the query below uses the same centre
    // with radius 1, so the two overlap.
    ASSERT_NE(holder.AddObject(9, 1, Vector4{10, 0, 10, 2}), nullptr);
    holder.Rebalance();
    // Query results go into the open list, so the set is emptied and a list opened before each
    // query.
    list->Reset();
    list->OpenList();
    holder.QuerySphere(1, Vector4{10, 0, 10, 1}, *list);
    EXPECT_EQ(list->StoredInOpenList(), 1u);

    // Again: no second partition, no new memory, and the tree laid out afresh (empty).
    ASSERT_TRUE(holder.Prepare(HolderParams(1), &allocator));
    EXPECT_EQ(holder.partition, first);
    EXPECT_EQ(allocator.sizes.size(), requests);
    list->Reset();
    list->OpenList();
    holder.QuerySphere(1, Vector4{10, 0, 10, 1}, *list);
    // The same query found one object before; ResetTree has emptied the tree, so now it finds
    // none.
    EXPECT_EQ(list->StoredInOpenList(), 0u);

    // The quadtree is always shut down: one call, and the next prepare starts over.
    EXPECT_TRUE(holder.Shutdown());
    EXPECT_EQ(holder.shutdownStep, 3u);
    EXPECT_EQ(holder.prepareStep, 0u);
    // The step is back at 0, so Prepare passes the creation step again, but it finds the partition
    // still there and keeps it.
    ASSERT_TRUE(holder.Prepare(HolderParams(1), &allocator));
    EXPECT_EQ(holder.partition, first);
}

TEST(SpatialPartitionHolder, RefusedPartitionMemoryIsAskedForAgain)
{
    HolderTestAllocator allocator;
    // Matches the tag of the quadtree's own block, so creation fails before the object is built.
    allocator.refuse = "QuadTreePartition";
    SpatialPartitionHolder holder;
    EXPECT_FALSE(holder.Prepare(HolderParams(1), &allocator));
    EXPECT_EQ(holder.partition, nullptr);
    // Lifts the refusal. The holder is still at step 2 with no partition, so the next call makes
    // the request again and succeeds.
    allocator.refuse.clear();
    EXPECT_TRUE(holder.Prepare(HolderParams(1), &allocator));
    EXPECT_NE(holder.partition, nullptr);
}

TEST(SpatialPartitionHolder, PrepareRetriesTheLayOutWithoutInitialisingAgain)
{
    RecordingPartition fake;
    fake.resetAnswers = 2;
    SpatialPartitionHolder holder;
    // With a partition already in place Prepare skips creation, so a null allocator is enough and
    // Init isn't called. The holder has no block of its own and leaves this stack object alone
    // when it is destroyed.
    holder.partition = &fake;
    holder.kind = 1;
    EXPECT_FALSE(holder.Prepare(HolderParams(1), nullptr));
    // Step 3 shows that creation is behind it and only the reset is repeated.
    EXPECT_EQ(holder.prepareStep, 3u);
    EXPECT_FALSE(holder.Prepare(HolderParams(1), nullptr));
    EXPECT_TRUE(holder.Prepare(HolderParams(1), nullptr));
    // Two refusals and one success make three calls.
    EXPECT_EQ(fake.Count("ResetTree"), 3u);
    EXPECT_EQ(fake.Count("Init"), 0u);
    EXPECT_EQ(holder.shutdownStep, 0u);
    // From step 4 a further Prepare goes through the steps again and resets the tree once more,
    // which makes the fourth call.
    EXPECT_TRUE(holder.Prepare(HolderParams(1), nullptr));
    EXPECT_EQ(fake.Count("ResetTree"), 4u);
}

TEST(SpatialPartitionHolder, ShutdownStepsUntilThePartitionIsShutDown)
{
    RecordingPartition fake;
    SpatialPartitionHolder holder;
    holder.partition = &fake;
    holder.kind = 1;
    // Needed first, because a successful Prepare sets shutdownStep to 0; without it Shutdown would
    // return true at once.
    ASSERT_TRUE(holder.Prepare(HolderParams(1), nullptr));
    // Calls one and two find the partition busy and run one step each; call three finds it done.
    // That gives two ShutdownStep calls and three IsShutDown calls.
    fake.busyAnswers = 2;
    EXPECT_FALSE(holder.Shutdown());
    EXPECT_EQ(holder.shutdownStep, 1u);
    EXPECT_FALSE(holder.Shutdown());
    EXPECT_TRUE(holder.Shutdown());
    EXPECT_EQ(fake.Count("ShutdownStep"), 2u);
    EXPECT_EQ(fake.Count("IsShutDown"), 3u);
    EXPECT_EQ(holder.shutdownStep, 3u);
    EXPECT_EQ(holder.prepareStep, 0u);
    // Nothing more to do.
    EXPECT_TRUE(holder.Shutdown());
    // With the step at 3 the partition isn't asked again, so the count stays at three.
    EXPECT_EQ(fake.Count("IsShutDown"), 3u);
}

TEST(SpatialPartitionHolder, ForwardsEachOperationWithItsArgumentsAndResult)
{
    RecordingPartition fake;
    SpatialPartitionHolder holder;
    // The kind stays 0 here, so only operations that avoid QuadTree() can be in the table;
    // AddObject, SetObjectMask and the view calls would trip its assert.
    holder.partition = &fake;
    auto list = std::make_unique<IndexListSet>();
    const Vector4 v{1, 2, 3, 4};
    Vector4 planes[8] = {};
    const Matrix44 m = {};
    const CollisionVolume volume = {};
    const uint16_t candidates[2] = {1, 2};
    // One row for each operation: the name and word the fake should log, and a lambda that makes
    // the call. The lambdas capture nothing, so they convert to this one function pointer type,
    // and each takes the full set of arguments even if it uses few.
    struct Case
    {
        const char* name;
        uint32_t word;
        bool (*call)(SpatialPartitionHolder&, const Vector4&, Vector4*, const Matrix44&,
                     const CollisionVolume&, const uint16_t*, IndexListSet&);
    };
    // The words differ from row to row, so a value passed on wrongly shows. Operations that return
    // nothing end in ", true" to fit the common signature, and Rebalance has no argument, so its
    // word is 0.
    const Case cases[] = {
        {"QuerySphere", 11,
         [](SpatialPartitionHolder& h, const Vector4& v, Vector4*, const Matrix44&, const CollisionVolume&,
            const uint16_t*, IndexListSet& l) { return h.QuerySphere(11, v, l); }},
        {"QuerySegment", 12,
         [](SpatialPartitionHolder& h, const Vector4& v, Vector4*, const Matrix44&, const CollisionVolume&,
            const uint16_t*, IndexListSet& l) { return h.QuerySegment(12, v, v, l); }},
        {"QueryPlanes", 13,
         [](SpatialPartitionHolder& h, const Vector4&, Vector4* p, const Matrix44&, const CollisionVolume&,
            const uint16_t*, IndexListSet& l) { return h.QueryPlanes(13, p, l); }},
        {"QueryVolume", 14,
         [](SpatialPartitionHolder& h, const Vector4&, Vector4*, const Matrix44& m, const CollisionVolume& c,
            const uint16_t*, IndexListSet& l) { return h.QueryVolume(14, c, m, l); }},
        {"QueryFrustum", 15,
         [](SpatialPartitionHolder& h, const Vector4&, Vector4* p, const Matrix44& m, const CollisionVolume&,
            const uint16_t*, IndexListSet& l) { return h.QueryFrustum(15, p, m, l); }},
        {"CullCandidates", 16,
         [](SpatialPartitionHolder& h, const Vector4&, Vector4* p, const Matrix44&, const CollisionVolume&,
            const uint16_t* c, IndexListSet& l) { return h.CullCandidates(p, 16, c, 2, l), true; }},
        {"MoveObject", 17,
         [](SpatialPartitionHolder& h, const Vector4& v, Vector4*, const Matrix44&, const CollisionVolume&,
            const uint16_t*, IndexListSet&) { return h.MoveObject(17, v), true; }},
        {"SetObjectRadius", 18,
         [](SpatialPartitionHolder& h, const Vector4&, Vector4*, const Matrix44&, const CollisionVolume&,
            const uint16_t*, IndexListSet&) { return h.SetObjectRadius(18, 2.0f), true; }},
        {"RemoveObject", 19,
         [](SpatialPartitionHolder& h, const Vector4&, Vector4*, const Matrix44&, const CollisionVolume&,
            const uint16_t*, IndexListSet&) { return h.RemoveObject(19), true; }},
        {"Notify", 20,
         [](SpatialPartitionHolder& h, const Vector4&, Vector4*, const Matrix44&, const CollisionVolume&,
            const uint16_t*, IndexListSet&) { return h.Notify(20), true; }},
        {"Rebalance", 0,
         [](SpatialPartitionHolder& h, const Vector4&, Vector4*, const Matrix44&, const CollisionVolume&,
            const uint16_t*, IndexListSet&) { return h.Rebalance(), true; }},
    };
    for (const Case& c : cases)
    {
        // Both answers are tried, so a forward that returned a constant would fail one of the two
        // rounds.
        for (bool answer : {true, false})
        {
            fake.calls.clear();
            fake.words.clear();
            fake.answer = answer;
            const bool result = c.call(holder, v, planes, m, volume, candidates, *list);
            // Stops the test when the call count is wrong, since the next two lines read element
            // 0.
            ASSERT_EQ(fake.calls.size(), 1u) << c.name;
            EXPECT_EQ(fake.calls[0], c.name);
            EXPECT_EQ(fake.words[0], c.word) << c.name;
            // rfind with position 0 matches only at the start of the name, so this picks the query
            // rows, whose result comes from the partition.
            if (std::string(c.name).rfind("Query", 0) == 0)
            {
                EXPECT_EQ(result, answer) << c.name;
            }
        }
    }
}

TEST(SpatialPartition, DefaultsOfTheBase)
{
    PlainPartition p;
    auto list = std::make_unique<IndexListSet>();
    list->Reset();
    list->OpenList();
    Vector4 planes[8] = {};
    const uint16_t candidates[1] = {3};
    EXPECT_TRUE(p.ResetTree());
    EXPECT_TRUE(p.IsShutDown());
    // These two have empty default bodies; the test only shows that they can be called.
    p.ShutdownStep();
    p.Notify(5);
    EXPECT_FALSE(p.QueryFrustum(1, planes, Matrix44{}, *list));
    p.CullCandidates(planes, 1, candidates, 1, *list);
    EXPECT_EQ(list->openCount, 0u);
    // The write position still at the start of the list means that no index was written.
    EXPECT_EQ(list->writePos, list->listStart);
}

TEST(SpatialPartitionHolder, ObjectMaskIsWrittenInPlace)
{
    HolderTestAllocator allocator;
    SpatialPartitionHolder holder;
    ASSERT_TRUE(holder.Prepare(HolderParams(1), &allocator));
    // The holder's pointer is the base type; the cast gives access to the quadtree's own tables,
    // which the checks below read directly.
    auto* tree = static_cast<QuadTreePartition*>(holder.partition);
    PartitionNode* node = holder.AddObject(40, 0x2, Vector4{-300, 5, 700, 3});
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(tree->objectNode[40], node);
    EXPECT_EQ(tree->spheres[40].x, -300.0f);
    EXPECT_EQ(tree->spheres[40].w, 3.0f);
    EXPECT_EQ(tree->objectEntries[40].viewMask, 0x2u);
    // A second add of the same object is refused, and its sphere and mask stay those its node
    // was chosen by, so the queries still find it where it is.
    EXPECT_EQ(holder.AddObject(40, 0x2, Vector4{-300, 5, 700, 3}), nullptr);
    // Uses another place, radius and mask than the first add, so the checks that follow would fail
    // if the refused call had stored any of them.
    EXPECT_EQ(holder.AddObject(40, 0x1, Vector4{900, 5, -900, 1}), nullptr);
    EXPECT_EQ(tree->objectNode[40], node);
    EXPECT_EQ(tree->spheres[40].x, -300.0f);
    EXPECT_EQ(tree->spheres[40].w, 3.0f);
    EXPECT_EQ(tree->objectEntries[40].viewMask, 0x2u);
    holder.Rebalance();
    auto list = std::make_unique<IndexListSet>();
    list->Reset();
    list->OpenList();
    // The mask 0x2 is the one the object was added with, and the query sphere has the same centre.
    EXPECT_TRUE(holder.QuerySphere(0x2, Vector4{-300, 5, 700, 1}, *list));
    EXPECT_EQ(list->openCount, 1u);

    holder.SetObjectMask(40, 0x8);
    EXPECT_EQ(tree->objectEntries[40].viewMask, 0x8u);
    // Changing the mask must not move the object to another node.
    EXPECT_EQ(tree->objectNode[40], node);
    // The tree's own call returns the object's index, a result the holder's version drops.
    EXPECT_EQ(tree->SetObjectMask(40, 0x4), 40u);
    EXPECT_EQ(tree->objectEntries[40].viewMask, 0x4u);

    holder.RemoveObject(40);
    EXPECT_EQ(tree->objectNode[40], nullptr);
    // Adds the object straight through the tree, with the sphere it had at first, and expects the
    // same node as before.
    ASSERT_EQ(tree->AddObject(40, 0x1, Vector4{-300, 5, 700, 3}), node);
    // This second way to remove an object must clear its node entry as well.
    tree->RemoveObjectDirect(40);
    EXPECT_EQ(tree->objectNode[40], nullptr);
}
