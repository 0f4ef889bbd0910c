/*
 * Checks the node pool, the intrusive lists, the queue and the small helpers by driving them
 * directly and reading their public fields. A pool test starts from a zeroed Collection, sets its
 * allocator by hand, calls Grow before it expects a node, and ends with FreeAll, after which the
 * recording allocator must have nothing outstanding. Nodes then travel from the free list to list
 * A, between A and B, and back through Release. CountFree and Walk follow the links after such
 * steps, so a broken link shows up as a wrong count, a wrong order or a bad previous pointer.
 */
#include "audio/dsp/node_collection.h"

#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

#include "core/jobs/job_test_support.h"

namespace ko::audio::core
{
namespace
{
// Follows next alone. Walk would not do for this list: nodes fresh from Grow have a null previous
// even behind the head, as the first test checks.
uint32_t CountFree(const Collection& pool)
{
    uint32_t n = 0;
    for (CollectionNode* node = pool.freeHead; node != nullptr; node = node->next)
        ++n;
    return n;
}

// Gives the nodes from head to tail and checks on the way that each previous names the node just
// visited, null for the head. An empty list gives an empty vector. A mismatch is recorded without
// ending the walk, so the caller's comparison of the order still runs.
std::vector<CollectionNode*> Walk(CollectionNode* head)
{
    std::vector<CollectionNode*> nodes;
    CollectionNode* previous = nullptr;
    for (CollectionNode* node = head; node != nullptr; node = node->next)
    {
        EXPECT_EQ(node->previous, previous);
        previous = node;
        nodes.push_back(node);
    }
    return nodes;
}

// What the runtime does to use a node: off the free list, onto the head of a list.
// A node taken as the runtime takes one (into list A), then moved to B when asked.
CollectionNode* Use(Collection& pool, bool inA, uintptr_t payload)
{
    // TakeFree gives null when no node is free; that null is passed on and the move to B is
    // skipped.
    CollectionNode* node = pool.TakeFree(payload);
    if (node != nullptr && !inA)
        pool.MoveToB(&node);
    return node;
}

TEST(CollectionTest, EachGrowthAddsTheTotalPlusTheCountInOneTaggedBlock)
{
    jobs_test::RecordingAllocator allocator;
    Collection pool = {};
    pool.allocator = &allocator;
    // Grow returns true on failure, so EXPECT_FALSE here means that the block was added.
    EXPECT_FALSE(pool.Grow(16));
    EXPECT_EQ(pool.totalNodes, 16u);
    EXPECT_EQ(CountFree(pool), 16u);
    // The second growth adds the 16 nodes already there plus the 16 asked for: a block of 32, and
    // 48 in total.
    EXPECT_FALSE(pool.Grow(16));
    EXPECT_EQ(pool.totalNodes, 48u);
    EXPECT_EQ(CountFree(pool), 48u);
    EXPECT_EQ(pool.blockCount, 2u);
    // New blocks go on at the tail, so the head is still the first block with its 16 nodes.
    EXPECT_EQ(pool.blockHead->nodeCount, 16u);
    EXPECT_EQ(pool.blockTail->nodeCount, 32u);
    EXPECT_EQ(pool.blockHead->next, pool.blockTail);
    ASSERT_EQ(allocator.RequestCount(), 2u);
    const auto requests = allocator.Requests();
    for (const auto& r : requests)
    {
        EXPECT_EQ(r.tag, "ko::audio::core::Collection: NodeBlock");
        EXPECT_EQ(r.alignment, 16u);
    }
    // Taking the difference of the two requests cancels whatever a block needs besides its nodes:
    // 32 - 16 leaves the size of 16 nodes.
    EXPECT_EQ(requests[1].size - requests[0].size, 16 * sizeof(CollectionNode));
    for (CollectionNode* node = pool.freeHead; node != nullptr; node = node->next)
    {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(node) % 16, 0u);
        EXPECT_EQ(node->previous, nullptr);
        EXPECT_EQ(node->payload, 0u);
        EXPECT_TRUE(pool.Contains(node));
        // An address inside a node counts too, up to its last byte.
        EXPECT_TRUE(pool.Contains(reinterpret_cast<uint8_t*>(node) + sizeof(CollectionNode) - 1));
    }
    // The block's header is not a node, and neither is the address just past the 16th node of the
    // first block.
    EXPECT_FALSE(pool.Contains(pool.blockHead));
    EXPECT_FALSE(pool.Contains(pool.blockHead->Nodes() + 16));
    int local = 0;
    EXPECT_FALSE(pool.Contains(&local));

    // A refused allocation changes nothing.
    allocator.FailAt(2);
    // A plain copy of the pointers and counts to compare with. It shares the blocks with the pool
    // and releases nothing, as Collection has no destructor.
    const Collection before = pool;
    EXPECT_TRUE(pool.Grow(4));
    EXPECT_EQ(pool.totalNodes, before.totalNodes);
    EXPECT_EQ(pool.blockCount, before.blockCount);
    EXPECT_EQ(pool.blockTail, before.blockTail);
    EXPECT_EQ(pool.freeHead, before.freeHead);

    // FreeAll takes the pool back to its empty state but keeps the allocator pointer, which the
    // last check of this test confirms.
    pool.FreeAll();
    EXPECT_EQ(allocator.Outstanding(), 0);
    EXPECT_EQ(pool.blockHead, nullptr);
    EXPECT_EQ(pool.blockTail, nullptr);
    EXPECT_EQ(pool.freeHead, nullptr);
    EXPECT_EQ(pool.totalNodes, 0u);
    EXPECT_EQ(pool.blockCount, 0u);
    EXPECT_EQ(pool.allocator, &allocator);
}

TEST(CollectionTest, ReleaseMoveAndTakeKeepTheListsLinked)
{
    jobs_test::RecordingAllocator allocator;
    Collection pool = {};
    pool.allocator = &allocator;
    ASSERT_FALSE(pool.Grow(8));
    CollectionNode* a1 = Use(pool, true, 11);
    CollectionNode* b1 = Use(pool, false, 21);
    CollectionNode* b2 = Use(pool, false, 22);
    CollectionNode* b3 = Use(pool, false, 23);
    // Both lists take new nodes at the head, so B reads in reverse order of use.
    EXPECT_EQ(pool.FirstInA(), a1);
    EXPECT_EQ(Walk(pool.listB), (std::vector<CollectionNode*>{b3, b2, b1}));

    // Release gets the node without its list, yet must move the head of the right one. With b3
    // gone, b2 becomes the head and its previous has to be null.
    pool.Release(b3); // the head of B
    EXPECT_EQ(pool.listB, b2);
    EXPECT_EQ(b2->previous, nullptr);
    EXPECT_EQ(pool.freeHead, b3);
    EXPECT_EQ(pool.inUseCount, 3u);
    // Four of the eight nodes were taken and one came back, which leaves 8 - 3 = 5 free.
    EXPECT_EQ(CountFree(pool), 5u);

    CollectionNode* holder = b1;
    // Asking for the list a node is already in must not reorder it: b1 stays behind b2 instead of
    // going to the head.
    pool.MoveToB(&holder); // already there
    EXPECT_EQ(Walk(pool.listB), (std::vector<CollectionNode*>{b2, b1}));
    // The move takes b1 from the tail of B to the head of A, in front of a1.
    EXPECT_EQ(pool.MoveToA(&holder), b1);
    EXPECT_EQ(b1->inListA, 1u);
    EXPECT_EQ(Walk(pool.listA), (std::vector<CollectionNode*>{b1, a1}));
    EXPECT_EQ(Walk(pool.listB), (std::vector<CollectionNode*>{b2}));
    EXPECT_EQ(pool.MoveToA(&holder), b1); // already there
    EXPECT_EQ(Walk(pool.listA), (std::vector<CollectionNode*>{b1, a1}));
    holder = a1;
    pool.MoveToB(&holder);
    EXPECT_EQ(a1->inListA, 0u);
    EXPECT_EQ(Walk(pool.listA), (std::vector<CollectionNode*>{b1}));
    EXPECT_EQ(Walk(pool.listB), (std::vector<CollectionNode*>{a1, b2}));

    // Moves between the lists leave the count in use alone, so the second release takes it from 3
    // to 2.
    pool.Release(b1); // the only node of A
    EXPECT_EQ(pool.FirstInA(), nullptr);
    EXPECT_EQ(pool.inUseCount, 2u);

    // TakeNode is static and sees just the slot: it hands over the node, empties the slot and
    // zeroes the payload, here 22. The payload of a1 shows that other nodes keep theirs.
    CollectionNode* slot = b2;
    EXPECT_EQ(Collection::TakeNode(&slot), b2);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(b2->payload, 0u);
    EXPECT_EQ(a1->payload, 11u);
    // Nodes a1 and b2 are still in use here; FreeAll gives back their block all the same.
    pool.FreeAll();
    EXPECT_EQ(allocator.Outstanding(), 0);
}

// The least a node type needs for the list templates, which touch no members but next and
// previous.
struct TestNode
{
    TestNode* next;
    TestNode* previous;
};

TEST(IntrusiveListTest, PushRemoveAndPopKeepBothLinks)
{
    TestNode n[3] = {};
    TestNode* head = nullptr;
    // Each push goes in front, so the order becomes n[2], n[1], n[0].
    for (TestNode& node : n)
        ListPushFront(head, &node);
    EXPECT_EQ(head, &n[2]);
    EXPECT_EQ(n[1].previous, &n[2]);
    ListRemove(head, &n[1]); // from the middle
    EXPECT_EQ(n[2].next, &n[0]);
    EXPECT_EQ(n[0].previous, &n[2]);
    ListRemove(head, &n[2]); // the head
    EXPECT_EQ(head, &n[0]);
    EXPECT_EQ(n[0].previous, nullptr);
    // A removed node can go back in at once, as ListPushFront overwrites both of its links.
    ListPushFront(head, &n[1]);
    EXPECT_EQ(ListPopFront(head), &n[1]);
    EXPECT_EQ(head, &n[0]);
    EXPECT_EQ(n[0].previous, nullptr);
    // Popping the last node leaves no new head whose previous would need clearing.
    EXPECT_EQ(ListPopFront(head), &n[0]);
    EXPECT_EQ(head, nullptr);
    EXPECT_EQ(ListPopFront(head), nullptr);
}

TEST(QueueTest, HeadTailAndCountStayConsistent)
{
    QueueNode n[3] = {};
    Queue queue = {};
    QueuePushBack(queue, &n[0]);
    EXPECT_EQ(queue.head, &n[0]);
    EXPECT_EQ(queue.tail, &n[0]);
    // Taking the only node must clear the tail as well, or a later push at the back would link
    // behind a node that has left the queue.
    EXPECT_EQ(QueuePopFront(queue), &n[0]);
    EXPECT_EQ(queue.head, nullptr);
    EXPECT_EQ(queue.tail, nullptr);
    EXPECT_EQ(queue.count, 0u);
    // The first node of an empty queue becomes the tail even when it is pushed at the front.
    QueuePushFront(queue, &n[1]);
    EXPECT_EQ(queue.tail, &n[1]);
    QueuePushBack(queue, &n[2]);
    QueuePushFront(queue, &n[0]);
    EXPECT_EQ(queue.count, 3u);
    EXPECT_EQ(queue.tail, &n[2]);
    EXPECT_EQ(QueuePopFront(queue), &n[0]);
    EXPECT_EQ(QueuePopFront(queue), &n[1]);
    EXPECT_EQ(queue.tail, &n[2]);
    EXPECT_EQ(QueuePopFront(queue), &n[2]);
    EXPECT_EQ(queue.tail, nullptr);
    EXPECT_EQ(queue.count, 0u);
    // The count is unsigned, so a pop from an empty queue must leave it at 0 rather than decrement
    // it.
    EXPECT_EQ(QueuePopFront(queue), nullptr);
    EXPECT_EQ(queue.count, 0u);
}

TEST(CollectionTest, TakeFreeMovesTheFreeHeadToTheHeadOfListA)
{
    jobs_test::RecordingAllocator allocator;
    Collection pool = {};
    pool.allocator = &allocator;
    EXPECT_EQ(pool.TakeFree(5), nullptr) << "an empty pool has nothing to take";
    ASSERT_FALSE(pool.Grow(2));
    // The two free nodes are noted before the take, so the test does not depend on the order in
    // which Grow links them.
    CollectionNode* head = pool.freeHead;
    CollectionNode* second = head->next;
    CollectionNode* first = pool.TakeFree(31);
    ASSERT_EQ(first, head);
    EXPECT_EQ(pool.freeHead, second);
    EXPECT_EQ(first->payload, 31u);
    EXPECT_EQ(first->inListA, 1u);
    EXPECT_EQ(first->previous, nullptr);
    EXPECT_EQ(pool.inUseCount, 1u);
    CollectionNode* next = pool.TakeFree(32);
    ASSERT_EQ(next, second);
    EXPECT_EQ(Walk(pool.listA), (std::vector<CollectionNode*>{next, first}));
    EXPECT_EQ(first->previous, next);
    EXPECT_EQ(pool.inUseCount, 2u);
    EXPECT_EQ(pool.TakeFree(33), nullptr) << "both nodes in use";
    EXPECT_EQ(pool.inUseCount, 2u);
    // Released nodes go to the head of the free list, which makes it last in, first out.
    pool.Release(first);
    EXPECT_EQ(pool.TakeFree(34), first) << "a released node is the next taken";
    pool.FreeAll();
    EXPECT_EQ(allocator.Outstanding(), 0);
}

// A factory over a recording allocator that counts what it is asked for; its objects come filled
// with garbage, as fresh memory does.
struct CountingFactory : ObjectFactory
{
    // Must be set before create runs, since the memory comes from it.
    jobs_test::RecordingAllocator* allocator = nullptr;
    uint32_t calls = 0;
    uint32_t lastSize = 0;
    // Makes create return null; the call is still counted.
    bool fail = false;
};

TEST(SupportHelpersTest, MakeFromFactoryFillsTheHeadOfWhatTheFactoryMade)
{
    jobs_test::RecordingAllocator allocator;
    CountingFactory factory;
    factory.allocator = &allocator;
    // A lambda without captures converts to the plain function pointer that ObjectFactory holds,
    // so it reaches the counters through the factory reference it is given.
    factory.create = [](ObjectFactory& f, uint32_t size) -> FactoryObject*
    {
        auto& counting = static_cast<CountingFactory&>(f);
        ++counting.calls;
        counting.lastSize = size;
        if (counting.fail)
            return nullptr;
        void* memory = counting.allocator->Allocate(size, "object", 0, 16, 0);
        // The fill makes a head field that was never written stand out, above all the state, which
        // must come back as 0.
        std::memset(memory, 0xCD, size);
        return static_cast<FactoryObject*>(memory);
    };
    FactoryObject* object = MakeFromFactory(factory, 96, 0x53707346, 0x30);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(factory.calls, 1u);
    EXPECT_EQ(factory.lastSize, 96u);
    EXPECT_EQ(object->factory, &factory);
    EXPECT_EQ(object->size, 96u);
    EXPECT_EQ(object->type, 0x53707346u);
    EXPECT_EQ(object->flags, 0x30u);
    EXPECT_EQ(object->state, 0u);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(object)[sizeof(FactoryObject)], 0xCDu) << "the rest is the object's";
    allocator.Free(object, 0);

    factory.fail = true;
    EXPECT_EQ(MakeFromFactory(factory, 96, 1, 0), nullptr);
    EXPECT_EQ(factory.calls, 2u);
    factory.fail = false;
    // One byte less than the head is refused before create is called, so the count of calls stays
    // at 2.
    EXPECT_EQ(MakeFromFactory(factory, sizeof(FactoryObject) - 1, 1, 0), nullptr) << "no room for the head";
    EXPECT_EQ(factory.calls, 2u);
    EXPECT_EQ(allocator.Outstanding(), 0);
}

TEST(SupportHelpersTest, RecordInitialisersZeroTheirBytesOnly)
{
    for (const uint32_t bytes : {12u, 32u})
    {
        // Four guard bytes lie before the record and at least four after it. For the 12-byte one,
        // bytes 4 to 15 must be zero and the others still 0xAB.
        uint8_t record[40];
        std::memset(record, 0xAB, sizeof record);
        if (bytes == 12)
            ClearRecord12(record + 4);
        else
            ClearRecord32(record + 4);
        for (uint32_t i = 0; i < sizeof record; ++i)
            EXPECT_EQ(record[i], i >= 4 && i < 4 + bytes ? 0u : 0xABu) << bytes << " " << i;
    }
}

TEST(SupportHelpersTest, FreeBlockAndClearReleasesAndZeroes)
{
    jobs_test::RecordingAllocator allocator;
    // The size is stored next to the block, and both must be cleared, so the record no longer
    // refers to freed memory.
    OwnedBlock record = {allocator.Allocate(64, "x", 0, 16, 0), 64};
    FreeBlockAndClear(allocator, record);
    EXPECT_EQ(allocator.Outstanding(), 0);
    EXPECT_EQ(record.block, nullptr);
    EXPECT_EQ(record.size, 0u);
}

TEST(SupportHelpersTest, ChannelLayoutTables)
{
    // Reads as the pairs (1, 2) and (2, 2) and then the end mark. The case 255 in, 255 out checks
    // that the end mark is not itself matched as an input count.
    const uint8_t exact[] = {1, 2, 2, 2, 255};
    const uint8_t anyIn[] = {254, 252, 255};
    const uint8_t standard[] = {253, 253, 255};
    const uint8_t toMax[] = {2, 254, 255};
    struct Case
    {
        const uint8_t* table;
        uint32_t in, out;
        bool accepted;
    } cases[] = {
        {exact, 1, 2, true},     {exact, 2, 2, true},    {exact, 2, 1, false},    {exact, 255, 255, false},
        {anyIn, 5, 5, true},     {anyIn, 8, 8, true},    {anyIn, 9, 9, false},    {anyIn, 0, 0, false},
        {anyIn, 3, 4, false},    {standard, 6, 1, true}, {standard, 3, 2, false}, {standard, 4, 8, false},
        {standard, 2, 5, false}, {toMax, 2, 8, true},    {toMax, 2, 9, false},    {toMax, 1, 8, false},
        {toMax, 2, 0, false},
    };
    // The maximum is 8 for every case, so 9 channels fail even where any count is allowed, and 0
    // fails as well.
    for (const Case& c : cases)
        EXPECT_EQ(AcceptsChannelLayout(c.table, c.in, c.out, 8), c.accepted) << c.in << " " << c.out;
    // With an output of 8, the input code 253 accepts any count, so 3 passes although it is not
    // one of 1, 2, 4 and 6. The output must be exactly 8, so 4 to 6 fails.
    const uint8_t toEight[] = {253, 8, 255};
    EXPECT_TRUE(AcceptsChannelLayout(toEight, 3, 8, 8));
    EXPECT_TRUE(AcceptsChannelLayout(toEight, 4, 8, 8));
    EXPECT_FALSE(AcceptsChannelLayout(toEight, 4, 6, 8));
}

TEST(SupportHelpersTest, ArithmeticAndGains)
{
    // 10 / 4 is 2 in whole numbers, and 2 * 4 = 8; likewise 1023 holds 256 three times, which
    // gives 768.
    EXPECT_EQ(RoundDownToMultiple(10, 4), 8u);
    EXPECT_EQ(RoundDownToMultiple(3, 4), 0u);
    EXPECT_EQ(RoundDownToMultiple(4, 4), 4u);
    EXPECT_EQ(RoundDownToMultiple(1023, 256), 768u);
    EXPECT_EQ(RechannelGain(0), 1.0f);
    EXPECT_EQ(RechannelGain(1), 0.707f);
    EXPECT_EQ(RechannelGain(2), 0.5f);
    float samples[6 * 8];
    float* pointers[6];
    for (int i = 0; i < 6; ++i)
        pointers[i] = samples + 8 * i;
    // The step is in floats, not bytes: row 2 goes from samples + 16 to samples + 19. The samples
    // are left unset because just their addresses matter.
    AdvanceChannelPointers(pointers, 3);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(pointers[i], samples + 8 * i + 3);
}
} // namespace
} // namespace ko::audio::core
