/*
 * Tests the intrusive list together with several small structures: a priority table of ids, a
 * table that switches between offsets and pointers, a lock that can run without threads, and a
 * record with an atomic word. The list tests put nodes inside a small struct and compare the whole
 * order after a series of edits, checking the backward links and the count on the way. The other
 * tests each drive one structure through a short fixed sequence, so the order of their calls
 * matters.
 */
#include "core/text/atomic_word_record.h"
#include "core/text/intrusive_list.h"
#include "core/text/optional_rw_lock.h"
#include "core/text/priority_id_table.h"
#include "core/text/relocatable_table.h"
#include "platform/virtual_memory.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace
{
struct Glyph
{
    // Must stay the first member: Walk casts node pointers straight back to Glyph pointers.
    IntrusiveListNode node;
    int value;
};

// The list's order, walked forwards and checked against the backward links and the count.
std::vector<Glyph*> Walk(const IntrusiveList& list)
{
    std::vector<Glyph*> out;
    IntrusiveListNode* previous = nullptr;
    for (IntrusiveListNode* n = list.first; n; n = n->next)
    {
        EXPECT_EQ(n->previous, previous);
        previous = n;
        out.push_back(reinterpret_cast<Glyph*>(n));
    }
    // After the loop, previous is the last node reached, or null for an empty list, so this holds
    // in both cases.
    EXPECT_EQ(list.last, previous);
    EXPECT_EQ(list.count, out.size());
    return out;
}
} // namespace

TEST(IntrusiveList, FreeListBuildLinksNodesInAddressOrder)
{
    Glyph glyphs[4];
    IntrusiveList list;
    FreeListBuild(list, glyphs, 1, sizeof(Glyph));
    EXPECT_EQ(list.first, &glyphs[0].node);
    EXPECT_EQ(list.last, &glyphs[0].node);
    EXPECT_EQ(glyphs[0].node.next, nullptr);
    EXPECT_EQ(glyphs[0].node.previous, nullptr);

    FreeListBuild(list, glyphs, 4, sizeof(Glyph));
    EXPECT_EQ(Walk(list), (std::vector<Glyph*>{&glyphs[0], &glyphs[1], &glyphs[2], &glyphs[3]}));
    // The list still holds four nodes from the build above, so this also shows that a rejected
    // build empties it.
    FreeListBuild(list, nullptr, 4, sizeof(Glyph));
    EXPECT_EQ(list.first, nullptr);
    EXPECT_EQ(ListCount(list), 0u);
    FreeListBuild(list, glyphs, 4, 2);
    EXPECT_EQ(ListCount(list), 0u) << "a stride too small for a node builds nothing";
}

TEST(IntrusiveList, InsertAndRemoveKeepBothDirectionsConsistent)
{
    Glyph g[6] = {};
    IntrusiveList list;
    EXPECT_EQ(ListPopFront(list), nullptr);
    ListPopBack(list);
    EXPECT_EQ(ListCount(list), 0u);

    EXPECT_EQ(ListPushBack(list, &g[1].node), &g[1].node);
    ListPushFront(list, &g[0].node);
    ListPushBack(list, &g[3].node);
    EXPECT_EQ(ListInsertAfter(list, &g[1].node, &g[2].node), &g[2].node);
    EXPECT_EQ(ListInsertAfter(list, &g[3].node, &g[4].node), &g[4].node);  // after the last: push back
    EXPECT_EQ(ListInsertBefore(list, &g[0].node, &g[5].node), &g[5].node); // before the first: push front
    // The edits give 0 1 3, then 0 1 2 3, then 4 at the back and 5 at the front. That puts g[2] at
    // index 3.
    EXPECT_EQ(Walk(list), (std::vector<Glyph*>{&g[5], &g[0], &g[1], &g[2], &g[3], &g[4]}));
    EXPECT_EQ(ListIndexOf(ListFirst(list), &g[2].node), 3u);
    Glyph stranger{};
    EXPECT_EQ(ListIndexOf(ListFirst(list), &stranger.node), 0xFFFFFFFFu);

    ListRemove(list, &g[2].node);
    EXPECT_EQ(g[2].node.next, nullptr);
    EXPECT_EQ(g[2].node.previous, nullptr);
    // g[5] is the first node and g[4] the last, so these two take the end paths, while g[2] above
    // was unlinked from the middle.
    ListRemove(list, &g[5].node);
    ListRemove(list, &g[4].node);
    EXPECT_EQ(Walk(list), (std::vector<Glyph*>{&g[0], &g[1], &g[3]}));
    ListRemove(list, &stranger.node);
    EXPECT_EQ(ListCount(list), 3u) << "a node in no list changes nothing";
    EXPECT_EQ(ListPopFront(list), &g[0].node);
    ListPopBack(list);
    EXPECT_EQ(Walk(list), (std::vector<Glyph*>{&g[1]}));
    ListInsertBefore(list, &g[1].node, &g[0].node);
    EXPECT_EQ(ListFirst(list), &g[0].node);
    // Only the count is cleared. The nodes stay linked, so Walk would fail from here on.
    ListClearCount(list);
    EXPECT_EQ(ListCount(list), 0u);
}

TEST(PriorityIdTable, RemovedIdIsHandedOutNextAndEqualPrioritiesKeepOrder)
{
    uint32_t ids[4];
    int32_t priorities[4];
    PriorityIdTable t;
    // The table works in the caller's arrays, which lets the test read ids and priorities
    // directly.
    t.Init(ids, priorities, 4);
    uint32_t id = 99;
    EXPECT_FALSE(t.Highest(&id));

    const uint32_t a = t.Add(5);
    EXPECT_TRUE(t.Remove(a));
    EXPECT_EQ(t.count, 0u);
    // The freed id lies in the first slot past count, and the next Add hands it out from there.
    EXPECT_EQ(ids[0], a);
    EXPECT_EQ(t.Add(1), a);

    const uint32_t b = t.Add(7), c = t.Add(7), d = t.Add(2);
    EXPECT_EQ(t.Add(9), PriorityIdTable::NoId) << "full";
    ASSERT_TRUE(t.Highest(&id));
    EXPECT_EQ(id, b) << "the earlier of two equal priorities";
    EXPECT_TRUE(t.Remove(b));
    ASSERT_TRUE(t.Highest(&id));
    EXPECT_EQ(id, c);
    // The table was full before b was removed, so b is the one free id and must come back.
    EXPECT_EQ(t.Add(0), b);
    EXPECT_FALSE(t.Remove(1234)) << "an unknown id costs no entry";
    EXPECT_EQ(t.count, 4u);
    // Removing b closed the gap without changing the order, so the entries are a, c, d, b with
    // priorities 1, 7, 2, 0, and each rises by 10.
    EXPECT_EQ(t.AddToAll(10), 4u);
    EXPECT_EQ(priorities[0], 11);
    EXPECT_EQ(priorities[1], 17);
    EXPECT_EQ(priorities[2], 12);
    EXPECT_EQ(priorities[3], 10);
    (void)d;
}

TEST(RelocatableTable, PointersAndOffsetsRoundTripExactly)
{
    const size_t page = platform::PageSize();
    // Addresses are stored in 32-bit fields, so the block has to lie low in the address space.
    uint8_t* block = static_cast<uint8_t*>(platform::AllocateLow(page));
    ASSERT_NE(block, nullptr);
    // Placing the record 64 bytes into the block makes offsets from the record differ from offsets
    // from the block, so mixing up the two bases would show.
    auto* record = reinterpret_cast<RelocatableTable*>(block + 64);
    record->count = 3;
    record->reserved = 0xAABBCCDD;
    record->entries = 32; // offset of the entries from the record
    auto* entries = reinterpret_cast<RelocatableTableEntry*>(block + 64 + 32);
    for (uint32_t i = 0; i < 3; ++i)
        entries[i] = {i, 0x1000 + i, 200 + 16 * i, 0x77};
    // The snapshot takes in the record and its entries, so the round trip must also restore the
    // fields that are not addresses.
    std::vector<uint8_t> before(block, block + 256);

    ASSERT_TRUE(RelocatableTable::ToPointers(record));
    EXPECT_EQ(record->entries, uint32_t(reinterpret_cast<uintptr_t>(entries)));
    // Entry 1 held the offset 200 + 16 = 216, counted from the record and not from the entries.
    EXPECT_EQ(entries[1].pointer, uint32_t(reinterpret_cast<uintptr_t>(record)) + 216);
    EXPECT_EQ(entries[1].word1, 0x1001u);
    ASSERT_TRUE(RelocatableTable::ToOffsets(record));
    EXPECT_EQ(std::vector<uint8_t>(block, block + 256), before);

    RelocatableTable onStack{-1, 0, 0};
    EXPECT_FALSE(RelocatableTable::ToPointers(&onStack));
    EXPECT_FALSE(RelocatableTable::ToPointers(nullptr));
    platform::Release(block, page);
}

TEST(OptionalRWLock, FlagsWithoutThreadsAndARealLockWithThem)
{
    OptionalRWLock single(false);
    single.LockWrite();
    EXPECT_EQ(single.Flags(), OptionalRWLock::WriteLocked);
    // Without threads the lock only records flags, so a read lock is granted while the write lock
    // is held. A real lock would block here.
    single.LockRead();
    EXPECT_EQ(single.Flags(), OptionalRWLock::WriteLocked | OptionalRWLock::ReadLocked);
    single.UnlockWrite();
    EXPECT_EQ(single.Flags(), OptionalRWLock::ReadLocked);
    single.UnlockRead();
    EXPECT_EQ(single.Flags(), 0);

    OptionalRWLock threaded(true);
    threaded.LockRead();
    // Two readers may hold the lock together. Both must release it before LockWrite below, which
    // would otherwise wait forever.
    threaded.LockRead();
    EXPECT_EQ(threaded.Flags(), 0);
    threaded.UnlockRead();
    threaded.UnlockRead();
    threaded.LockWrite();
    threaded.UnlockWrite();
}

TEST(AtomicWordRecord, InitStoresBothWordsAndClearsTheAtomicOne)
{
    // The word starts non-zero so that the clearing can be seen.
    AtomicWordRecord r{0, 0, 0xFFFFull};
    AtomicWordRecordInit(r, 3, 4);
    EXPECT_EQ(r.a, 3u);
    EXPECT_EQ(r.b, 4u);
    EXPECT_EQ(r.word, 0u);
}
