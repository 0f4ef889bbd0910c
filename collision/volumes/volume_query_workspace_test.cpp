/*
 * Checks the workspace from its memory layout up to finished contacts, using real volumes in a
 * heap block. WorkspaceBlock owns the block, and its Start method resets the query fields, so one
 * workspace serves several queries in a test. Tests that look at groups call GatherGroups and read
 * the raw buffer or the gatherers; tests that look at results call Start again and run
 * FindContacts, because the first search has already moved the cursor.
 */
#include "collision/volumes/volume_query_workspace.h"

#include "collision/volumes/pair_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

using namespace PairTest;

namespace
{
// Owns the memory that the workspace and all its buffers live in. Copying is deleted because two
// owners would free the same block.
struct WorkspaceBlock
{
    WorkspaceBlock(uint32_t capacityA, uint32_t capacityB)
    {
        size = VolumeQueryWorkspace::GetMemoryRequirements(capacityA, capacityB).kinds[0].size;
        // aligned_alloc expects a size that is a multiple of the alignment, hence the rounding;
        // size itself keeps the reported value for the layout test.
        memory = static_cast<uint8_t*>(std::aligned_alloc(16, (size + 15) & ~size_t(15)));
        workspace = VolumeQueryWorkspace::Create(memory, capacityA, capacityB);
    }
    ~WorkspaceBlock() { std::free(memory); }
    WorkspaceBlock(const WorkspaceBlock&) = delete;
    WorkspaceBlock& operator=(const WorkspaceBlock&) = delete;

    // One query: the inputs, cursor 0, no transforms.
    void Start(const CollisionVolume* query, std::vector<const CollisionVolume*>& listed, float margin = 0.0f,
               const ko::BitTable* filter = nullptr)
    {
        VolumeQueryWorkspace& w = *workspace;
        // Only the pointer is kept, so the vector must outlive the query. A test that assigns new
        // contents to its vector calls Start again, which also picks up the new count.
        w.inputs = listed.data();
        w.inputTransforms = nullptr;
        w.inputCount = static_cast<uint32_t>(listed.size());
        w.cursor = 0;
        w.pairFilter = filter;
        w.margin = margin;
        w.queryVolume = query;
        w.queryTransform = nullptr;
    }

    uint32_t size;
    uint8_t* memory;
    VolumeQueryWorkspace* workspace;
};

class VolumeQueryTest : public testing::Test
{
protected:
    void SetUp() override { InitVolumeTypes(); }
};

// Groups have no fixed size, so the walk starts at the front and steps over three header words
// plus the item count in word 1. If group 0 has two items, group 1 begins at word 5. The index
// must be below groupCount, since words past the last group are not group headers.
const uint32_t* GroupAt(const VolumeQueryWorkspace& w, uint32_t index)
{
    const uint32_t* g = w.groupBuffer;
    for (uint32_t i = 0; i < index; ++i)
        g += 3 + g[1];
    return g;
}
} // namespace

TEST_F(VolumeQueryTest, CreateLaysTheBlockOutInTheFormulasOrder)
{
    // With 6 units the group buffer takes 48 bytes, already a multiple of 16, so the offsets
    // expected below need no rounding term. With 5 units the buffer would take 40 bytes but the
    // contacts would start 48 bytes on.
    const uint32_t capacityA = 4, capacityB = 6;
    WorkspaceBlock block(capacityA, capacityB);
    const VolumeQueryWorkspace& w = *block.workspace;
    const uint32_t g = BoxOverlapGatherer::GetMemoryRequirements(capacityA, capacityB).kinds[0].size;
    const uint8_t* base = block.memory;
    // Turns a pointer into the block to its byte offset from the start.
    const auto at = [&](const void* p) { return static_cast<size_t>(static_cast<const uint8_t*>(p) - base); };
    const size_t header = at(w.firstGatherer);
    EXPECT_GE(header, sizeof(VolumeQueryWorkspace));
    EXPECT_EQ(header % 16, 0u);
    EXPECT_EQ(at(w.secondGatherer), header + g);
    EXPECT_EQ(at(w.groupBuffer), header + 2 * g);
    // 2 x (G + 1036 per unit) + header and head primitive: 8 group bytes, a contact and a
    // primitive per unit of capacityB.
    EXPECT_EQ(at(w.contacts), header + 2 * g + 8 * capacityB);
    // 1872 is the size of one PrimitiveContact, so six contacts take 11,232 bytes.
    EXPECT_EQ(at(w.primitiveScratch), at(w.contacts) + 1872 * capacityB);
    EXPECT_EQ(block.size, at(w.primitiveScratch) + (capacityB + 1) * sizeof(CollisionPrimitive));
    EXPECT_EQ(block.size - 2 * g - header, capacityB * (8 + 1872 + sizeof(CollisionPrimitive)) +
                                               sizeof(CollisionPrimitive));
    const ko::core::MemoryRequirements r = VolumeQueryWorkspace::GetMemoryRequirements(capacityA, capacityB);
    EXPECT_EQ(r.kinds[0].alignment, 16u);
    // The workspace asks for memory of kind 0 only; the other kinds keep size 0 and alignment 1.
    for (uint32_t k = 1; k < 4; ++k)
    {
        EXPECT_EQ(r.kinds[k].size, 0u);
        EXPECT_EQ(r.kinds[k].alignment, 1u);
    }
    EXPECT_EQ(w.groupBufferCapacity, capacityB);
    EXPECT_EQ(w.contactCapacity, capacityB);
    EXPECT_EQ(w.pairFilter, nullptr);
    // capacityB bounds what a gatherer can output, while capacityA bounds its stack.
    EXPECT_EQ(w.firstGatherer->outputCapacity, capacityB);
    EXPECT_EQ(w.firstGatherer->stackCapacity, capacityA);
}

TEST_F(VolumeQueryTest, TouchingBoxesPairAndAnEightByteGroupBufferGivesNothing)
{
    WorkspaceBlock block(4, 8);
    const CollisionVolume query = Box(V(0, 0, 0), V(1, 1, 1));
    // The query spans x from -1 to 1 and this box from 1 to 3, so they share only the plane x = 1.
    // The overlap test uses <=, which makes that a pair.
    const CollisionVolume touching = Box(V(2, 0.5f, 0), V(1, 1, 1));
    std::vector<const CollisionVolume*> listed = {&touching};
    block.Start(&query, listed);
    EXPECT_EQ(block.workspace->GatherGroups(), 1u);
    EXPECT_EQ(block.workspace->groupCount, 1u);
    EXPECT_EQ(block.workspace->cursor, 1u);

    block.Start(&query, listed);
    ASSERT_EQ(block.workspace->FindContacts(), 1u);
    const PrimitiveContact& c = block.workspace->contacts[0];
    EXPECT_EQ(c.firstVolume, &query);
    EXPECT_EQ(c.secondVolume, &touching);
    ExpectNear(c.normal, 1, 0, 0);
    // The shared face runs over y from -0.5 to 1 and z from -1 to 1; its four corners are the
    // contact points.
    EXPECT_EQ(c.pointCount, 4u);

    block.Start(&query, listed);
    // One unit is 8 bytes, less than the 16 a group with one item needs. The cursor then never
    // moves, so this also proves that FindContacts returns instead of looping. Start does not
    // restore the capacity.
    block.workspace->groupBufferCapacity = 1;
    EXPECT_EQ(block.workspace->GatherGroups(), 0u);
    block.workspace->cursor = 0;
    EXPECT_EQ(block.workspace->FindContacts(), 0u);
}

TEST_F(VolumeQueryTest, TheSmallerBoxDrivesTheFirstExpansionAndEqualSizesKeepTheListedOne)
{
    WorkspaceBlock block(4, 8);
    const CollisionVolume query = Box(V(0, 0, 0), V(1, 1, 1));
    const CollisionVolume equal = Box(V(1.5f, 0, 0), V(1, 1, 1));
    // Its edges are 4 long, giving a product of 64 against 8 for the query, so the query is
    // expanded first and this box becomes the head. The equal box also gives 8, and a tie stays on
    // side 0.
    const CollisionVolume larger = Box(V(0, 2.5f, 0), V(2, 2, 2));
    std::vector<const CollisionVolume*> listed = {&equal};
    block.Start(&query, listed);
    ASSERT_EQ(block.workspace->GatherGroups(), 1u);
    // Word 2 of a group is its side.
    EXPECT_EQ(GroupAt(*block.workspace, 0)[2], 0u) << "side 0 on equal sizes";
    EXPECT_EQ(block.workspace->secondGatherer->output[0].volume, &query) << "the head is the query";

    listed = {&larger};
    block.Start(&query, listed);
    ASSERT_EQ(block.workspace->GatherGroups(), 1u);
    EXPECT_EQ(GroupAt(*block.workspace, 0)[2], 1u);
    EXPECT_EQ(block.workspace->secondGatherer->output[0].volume, &larger);
    // Either way the query is the first volume of the contact.
    block.Start(&query, listed);
    ASSERT_EQ(block.workspace->FindContacts(), 1u);
    EXPECT_EQ(block.workspace->contacts[0].firstVolume, &query);
    // The normal still points from the query toward the listed box, although the listed box was
    // the head here.
    ExpectNear(block.workspace->contacts[0].normal, 0, 1, 0);
}

TEST_F(VolumeQueryTest, ThePairFilterTestsTheHeadGroupRowAgainstTheItemGroupColumn)
{
    WorkspaceBlock block(4, 8);
    std::vector<uint8_t> tableMemory(ko::BitTable::BlockSize(4, 4) + 16);
    ko::BitTable* table = ko::BitTable::Construct(tableMemory.data(), 4, 4);
    // Setting one direction only is what tells row from column: with the two groups exchanged in
    // the lookup, the first search would find a pair and the second none.
    table->Set(1, 2, true); // (1, 2) but not (2, 1)

    CollisionVolume query = Box(V(0, 0, 0), V(1, 1, 1));
    query.group = 1;
    CollisionVolume equal = Box(V(1.5f, 0, 0), V(1, 1, 1));
    equal.group = 2;
    CollisionVolume larger = Box(V(0, 2.5f, 0), V(2, 2, 2));
    larger.group = 2;
    std::vector<const CollisionVolume*> listed = {&equal};
    // Side 0: the head is the query (group 1), the item group 2: filtered.
    block.Start(&query, listed, 0.0f, table);
    EXPECT_EQ(block.workspace->GatherGroups(), 0u);
    // Side 1: the head is the listed volume (group 2): bit (2, 1) is clear.
    listed = {&larger};
    block.Start(&query, listed, 0.0f, table);
    EXPECT_EQ(block.workspace->GatherGroups(), 1u);
    // Groups outside the table are never filtered.
    equal.group = 9;
    // The table is 4 by 4, so group 9 lies outside it.
    listed = {&equal};
    block.Start(&query, listed, 0.0f, table);
    EXPECT_EQ(block.workspace->GatherGroups(), 1u);
}

TEST_F(VolumeQueryTest, AggregatesOnBothSidesPairOnlyOverlappingMembers)
{
    WorkspaceBlock block(4, 16);
    const CollisionVolume s0 = Sphere(V(0, 0, 0), 0.5f), s1 = Sphere(V(4, 0, 0), 0.5f),
                          s2 = Sphere(V(8, 0, 0), 0.5f);
    ListedContents queryContents;
    queryContents.children = {&s0, &s1, &s2};
    queryContents.box = Aabb{V(-0.5f, -0.5f, -0.5f), V(8.5f, 0.5f, 0.5f)};
    CollisionVolume queryAggregate;
    AggregateVolume::Initialize(queryAggregate, &queryContents);

    // It spans x from 0.3 to 1.3, and s0 reaches x = 0.5.
    const CollisionVolume b0 = Box(V(0.8f, 0, 0), V(0.5f, 0.5f, 0.5f)); // meets s0
    // Its lower face is at y = 0.4, and s1 reaches y = 0.5.
    const CollisionVolume b1 = Box(V(4, 0.9f, 0), V(0.5f, 0.5f, 0.5f)); // meets s1
    // It spans x from 5.5 to 6.5, between the end of s1 at 4.5 and the start of s2 at 7.5.
    const CollisionVolume b2 = Box(V(6, 0, 0), V(0.5f, 0.5f, 0.5f));   // meets nothing
    ListedContents listedContents;
    listedContents.children = {&b0, &b1, &b2};
    listedContents.box = Aabb{V(0.3f, -0.5f, -0.5f), V(6.5f, 1.4f, 0.5f)};
    CollisionVolume listedAggregate;
    AggregateVolume::Initialize(listedAggregate, &listedContents);

    std::vector<const CollisionVolume*> listed = {&listedAggregate};
    block.Start(&queryAggregate, listed);
    // Two of the nine possible member pairs survive the box test; a head without any item leaves
    // no group behind.
    EXPECT_EQ(block.workspace->GatherGroups(), 2u);
    block.Start(&queryAggregate, listed);
    ASSERT_EQ(block.workspace->FindContacts(), 2u);
    for (uint32_t k = 0; k < 2; ++k)
    {
        const PrimitiveContact& c = block.workspace->contacts[k];
        // The order of the two contacts is not assumed; each sphere is only required to come with
        // its own box.
        const bool first = c.firstVolume == &s0;
        EXPECT_TRUE(first || c.firstVolume == &s1);
        EXPECT_EQ(c.secondVolume, first ? &b0 : &b1);
        EXPECT_GE(c.firstTag, 100u) << "the contents' tags travel with the members";
    }
}

TEST_F(VolumeQueryTest, EveryInputIsSearchedAndAFullGroupBufferIsReported)
{
    WorkspaceBlock block(4, 8);
    const CollisionVolume query = Sphere(V(0, 0, 0), 1.0f);
    const CollisionVolume a = Sphere(V(1.5f, 0, 0), 1.0f), b = Sphere(V(0, 1.5f, 0), 1.0f),
                          far = Sphere(V(9, 0, 0), 1.0f), c = Sphere(V(0, 0, -1.5f), 1.0f);
    std::vector<const CollisionVolume*> listed = {&a, &b, &far, &c};
    block.Start(&query, listed);
    // Takes three searches: one ends at a, one at b, and the last passes over far, which yields no
    // group, and ends at c. The contacts therefore come out in input order.
    ASSERT_EQ(block.workspace->FindContacts(), 3u);
    EXPECT_EQ(block.workspace->contacts[0].secondVolume, &a);
    EXPECT_EQ(block.workspace->contacts[1].secondVolume, &b);
    EXPECT_EQ(block.workspace->contacts[2].secondVolume, &c);
    ExpectNear(block.workspace->contacts[2].normal, 0, 0, -1);
    EXPECT_FALSE(block.workspace->truncated);

    // An aggregate of three overlapping members against a buffer of 16 bytes: one group with one
    // item fits, the rest is lost and says so.
    const CollisionVolume m0 = Sphere(V(1.2f, 0, 0), 0.5f), m1 = Sphere(V(1.2f, 0.2f, 0), 0.5f),
                          m2 = Sphere(V(1.2f, -0.2f, 0), 0.5f);
    ListedContents contents;
    contents.children = {&m0, &m1, &m2};
    contents.box = Aabb{V(0.7f, -0.7f, -0.5f), V(1.7f, 0.7f, 0.5f)};
    CollisionVolume aggregate;
    AggregateVolume::Initialize(aggregate, &contents);
    listed = {&aggregate};
    block.Start(&query, listed);
    // The header takes 12 of the 16 bytes and the first item the other 4, so the second item finds
    // no budget left and sets the flag.
    block.workspace->groupBufferCapacity = 2;
    EXPECT_EQ(block.workspace->GatherGroups(), 1u);
    EXPECT_TRUE(block.workspace->truncated);
    EXPECT_EQ(block.workspace->cursor, 1u) << "the cursor moves on regardless";
}
