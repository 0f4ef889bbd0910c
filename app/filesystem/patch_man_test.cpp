/*
 * Exercises the patch table through its public calls, with an allocator that counts live blocks so
 * that leaks show. The cases cover set-up and teardown, hashing and probing, the limit on
 * searches, and which search a path belongs to. Each search is waited for before the next, because
 * a start is refused while one is running.
 */
#include "app/filesystem/patch_man.h"

#include "core/memory/allocator.h"
#include "core/text/crc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
class RecordingAllocator final : public IAllocator
{
public:
    void* Allocate(uint32_t size, const char*, uint32_t, uint32_t alignment, uint32_t) override
    {
        alignments.push_back(alignment);
        void* p = nullptr;
        // posix_memalign rejects alignments smaller than a pointer, so the default of 4 is raised
        // to 16.
        if (::posix_memalign(&p, alignment < 16 ? 16 : alignment, size) != 0)
            return nullptr;
        ++live;
        return p;
    }
    void* Allocate(uint32_t size, const char* tag, uint32_t flags) override
    {
        return Allocate(size, tag, flags, 4, 0);
    }
    void Free(void* p, uint32_t) override
    {
        if (p)
            --live;
        std::free(p);
    }
    std::vector<uint32_t> alignments;
    int live = 0;
};

TEST(PatchMan, InitialiseClearsAndPublishesTheTable)
{
    // Declared outside the inner block so that it outlives the table and can be checked after the
    // destructor has run.
    RecordingAllocator allocator;
    {
        PatchMan patches;
        ASSERT_TRUE(patches.Initialise(&allocator));
        EXPECT_EQ(PatchMan::GetPublished(), &patches);
        ASSERT_EQ(allocator.alignments.size(), 2u);
        EXPECT_EQ(allocator.alignments[0], 16u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(patches.Keys()) % 16, 0u);
        for (uint32_t i = 0; i < PatchMan::TableSize; ++i)
            ASSERT_EQ(patches.Keys()[i], PatchMan::EmptyKey);
        EXPECT_EQ(patches.Count(), 0u);
    }
    EXPECT_EQ(PatchMan::GetPublished(), nullptr);
    EXPECT_EQ(allocator.live, 0);
}

TEST(PatchMan, FindHashesThePathAndProbesLinearlyWithWrap)
{
    RecordingAllocator allocator;
    PatchMan patches;
    EXPECT_EQ(patches.Find("x"), nullptr); // not initialised
    ASSERT_TRUE(patches.Initialise(&allocator));
    uint32_t* a = patches.Find("DATA/Cars/car.bndl");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(patches.Find("data\\cars\\CAR.BNDL"), a); // the same path to the hash
    EXPECT_EQ(patches.Count(), 1u);
    // The table was empty, so the key must sit in its home slot with no probing.
    EXPECT_EQ(patches.Keys()[PathCrc32("data/cars/car.bndl") % PatchMan::TableSize],
              PathCrc32("data/cars/car.bndl"));

    // Two names whose home is the last slot: the second wraps to slot 0.
    std::vector<std::string> last;
    // About one name in 4096 lands on the last slot, so this takes some thousands of tries.
    for (int i = 0; last.size() < 2; ++i)
    {
        std::string name = "f" + std::to_string(i);
        if (PathCrc32(name.c_str()) % PatchMan::TableSize == PatchMan::TableSize - 1)
            last.push_back(name);
    }
    patches.Find(last[0].c_str());
    patches.Find(last[1].c_str());
    // Normally the first name takes slot 4095 and the second wraps to 0. If the car path already
    // held 4095, the first name would be the one in slot 0, so either is accepted.
    const bool slot0Before = patches.Keys()[0] == PathCrc32(last[1].c_str());
    EXPECT_TRUE(slot0Before || patches.Keys()[0] == PathCrc32(last[0].c_str()));
    EXPECT_EQ(*patches.Find(last[1].c_str()), 0u);
}

TEST(PatchMan, AtMostFiveSearches)
{
    RecordingAllocator allocator;
    PatchMan patches;
    ASSERT_TRUE(patches.Initialise(&allocator));
    for (uint32_t i = 0; i < PatchMan::SearchSlots; ++i)
    {
        ASSERT_TRUE(patches.StartSearch("C:/patch", "*.delta", i + 1)) << i;
        EXPECT_STREQ(ThreadGetName(patches.SearchThreadRecord()), "PatchManDirSearchThread");
        EXPECT_EQ(ThreadGetPriority(patches.SearchThreadRecord()), 100);
        patches.WaitForSearch();
        EXPECT_FALSE(patches.IsBusy());
        EXPECT_EQ(patches.SearchCount(), i + 1);
    }
    EXPECT_FALSE(patches.StartSearch("C:/patch", "*.delta", 9));
    EXPECT_EQ(patches.SearchesStarted(), 5u);
    // 64 characters need 65 bytes with the terminator, one more than the folder field holds.
    EXPECT_FALSE(PatchMan().StartSearch(std::string(64, 'x').c_str(), "*", 1));
    // The two blocks still live are the key and value tables.
    EXPECT_EQ(allocator.live, 2); // the working buffers went back
}

TEST(PatchMan, AKeyMovesToANewerSearchOfHigherValue)
{
    RecordingAllocator allocator;
    PatchMan patches;
    ASSERT_TRUE(patches.Initialise(&allocator));
    // Looked up before any search, the path is entered under slot 0, the default.
    uint32_t* value = patches.Find("a.bin");
    EXPECT_EQ(*value, 0u);
    ASSERT_TRUE(patches.StartSearch("C:/p1", "*", 5)); // slot 0
    patches.WaitForSearch();
    EXPECT_EQ(*patches.Find("a.bin"), 0u);
    ASSERT_TRUE(patches.StartSearch("C:/p2", "*", 7)); // slot 1, worth more
    patches.WaitForSearch();
    // Slot 0 is worth 5 and slot 1 is worth 7, so the lookup itself moves the entry.
    EXPECT_EQ(*patches.Find("a.bin"), 1u);
    ASSERT_TRUE(patches.StartSearch("C:/p3", "*", 2)); // slot 2, worth less: the key stays
    patches.WaitForSearch();
    // The current slot is now 2, but 7 is not below 2, so the entry stays in slot 1.
    EXPECT_EQ(*patches.Find("a.bin"), 1u);
    EXPECT_EQ(*patches.Find("b.bin"), 2u); // a new key takes the current slot
}
} // namespace
