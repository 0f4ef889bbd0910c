#include "core/memory/allocator.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using ko::core::MemoryBlocks;
using ko::core::MemoryRequirements;

TEST(MemoryRequirements, AddRoundsToTheAddedAlignmentAndKeepsTheLarger)
{
    MemoryRequirements record = {{{10, 4}, {7, 16}, {5, 0}, {0, 1}}};
    const MemoryRequirements added = {{{6, 16}, {3, 1}, {4, 8}, {9, 0}}};
    record.Add(added);
    EXPECT_EQ(record.kinds[0].size, 16u + 6);
    EXPECT_EQ(record.kinds[0].alignment, 16u);
    EXPECT_EQ(record.kinds[1].size, 7u + 3); // alignment 1: no rounding
    EXPECT_EQ(record.kinds[1].alignment, 16u);
    EXPECT_EQ(record.kinds[2].size, 8u + 4);
    EXPECT_EQ(record.kinds[2].alignment, 8u);
    EXPECT_EQ(record.kinds[3].size, 9u); // alignment 0: no rounding either
    EXPECT_EQ(record.kinds[3].alignment, 1u);
    EXPECT_STREQ(ko::core::MemoryKindNames[3], "disposable uninitialized");
}

TEST(MemoryBlocks, AlignRoundsEachPointerToItsKind)
{
    MemoryBlocks blocks = {{reinterpret_cast<void*>(uintptr_t(0x1001)),
                            reinterpret_cast<void*>(uintptr_t(0x1001)), nullptr,
                            reinterpret_cast<void*>(uintptr_t(0x1010))}};
    const MemoryRequirements req = {{{0, 16}, {0, 1}, {0, 0}, {0, 16}}};
    blocks.Align(req);
    EXPECT_EQ(blocks.blocks[0], reinterpret_cast<void*>(uintptr_t(0x1010)));
    EXPECT_EQ(blocks.blocks[1], reinterpret_cast<void*>(uintptr_t(0x1001)));
    EXPECT_EQ(blocks.blocks[2], nullptr);
    EXPECT_EQ(blocks.blocks[3], reinterpret_cast<void*>(uintptr_t(0x1010)));
}

class RecordingCoreAllocator : public CoreAllocator
{
public:
    MemoryBlocks* AllocateBlocks(MemoryBlocks* out, const MemoryRequirements* req, const char* tag) override
    {
        requests.push_back(*req);
        tags.push_back(tag);
        for (uint32_t k = 0; k < 4; ++k)
            out->blocks[k] = req->kinds[k].size != 0 ? &memory[k] : nullptr;
        return out;
    }
    void FreeBlocks(MemoryBlocks blocks) override { frees.push_back(blocks); }

    std::vector<MemoryRequirements> requests;
    std::vector<const char*> tags;
    std::vector<MemoryBlocks> frees;
    char memory[4] = {};
};

TEST(CoreAllocator, SingleBlockSlotsGoThroughTheBlockOperations)
{
    RecordingCoreAllocator allocator;
    IAllocator& face = allocator;
    const char* tag = "ko::core::filesystem::Manager::Allocate";
    // A non-zero alignment offset behaves exactly as 0.
    EXPECT_EQ(face.Allocate(100, tag, 7, 32, 12), &allocator.memory[0]);
    EXPECT_EQ(face.Allocate(50, tag, 0), &allocator.memory[0]);
    EXPECT_EQ(face.AllocateDebug(60, tag, 1, 2, 0, 64, 0), &allocator.memory[0]);
    EXPECT_EQ(face.AllocateDebug(70, tag, 1, 2, 0), &allocator.memory[0]);
    ASSERT_EQ(allocator.requests.size(), 4u);
    const uint32_t sizes[] = {100, 50, 60, 70};
    const uint32_t alignments[] = {32, 1, 64, 1};
    for (size_t i = 0; i < 4; ++i)
    {
        const MemoryRequirements& r = allocator.requests[i];
        EXPECT_EQ(r.kinds[0].size, sizes[i]);
        EXPECT_EQ(r.kinds[0].alignment, alignments[i]);
        for (uint32_t k = 1; k < 4; ++k)
        {
            EXPECT_EQ(r.kinds[k].size, 0u);
            EXPECT_EQ(r.kinds[k].alignment, 1u);
        }
        EXPECT_EQ(allocator.tags[i], tag);
    }
    void* p = &allocator.memory[0];
    face.Free(p, 123);
    ASSERT_EQ(allocator.frees.size(), 1u);
    EXPECT_EQ(allocator.frees[0].blocks[0], p);
    for (uint32_t k = 1; k < 4; ++k)
        EXPECT_EQ(allocator.frees[0].blocks[k], nullptr);
}

TEST(CoreAllocator, FreeDisposableBlocksTakesOnlyKindsOneAndThree)
{
    RecordingCoreAllocator allocator;
    char a, b, c, d;
    MemoryBlocks blocks = {{&a, &b, &c, &d}};
    allocator.FreeDisposableBlocks(&blocks);
    ASSERT_EQ(allocator.frees.size(), 1u);
    const MemoryBlocks& freed = allocator.frees[0];
    EXPECT_EQ(freed.blocks[0], nullptr);
    EXPECT_EQ(freed.blocks[1], &b);
    EXPECT_EQ(freed.blocks[2], nullptr);
    EXPECT_EQ(freed.blocks[3], &d);
    EXPECT_EQ(blocks.blocks[0], &a);
    EXPECT_EQ(blocks.blocks[1], nullptr);
    EXPECT_EQ(blocks.blocks[2], &c);
    EXPECT_EQ(blocks.blocks[3], nullptr);
    // With nothing disposable, kinds 0 and 2 stay and nothing is freed.
    allocator.FreeDisposableBlocks(&blocks);
    for (void* p : allocator.frees[1].blocks)
        EXPECT_EQ(p, nullptr);
    EXPECT_EQ(blocks.blocks[0], &a);
    EXPECT_EQ(blocks.blocks[2], &c);
}
} // namespace
