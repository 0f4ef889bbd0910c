#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "core/memory/heap_test_support.h"
#include "core/memory/linear_arena.h"
#include "core/memory/memory_hooks.h"
#include "core/memory/memory_region.h"
#include "core/memory/stack_arena.h"

namespace
{
// ---------------------------------------------------------------------------------------------
// LinearArena

class LinearArenaTest : public ::testing::Test
{
protected:
    void SetUp() override { arena.Init(buffer + 1, 100); } // begin deliberately off alignment
    alignas(256) char buffer[128] = {};
    LinearArena arena;
};

TEST(LinearArenaBasics, ConstructedEmptyThenInitialised)
{
    LinearArena arena;
    EXPECT_FALSE(arena.IsValid());
    EXPECT_EQ(arena.GetAlignment(), 4u);
    EXPECT_EQ(arena.Allocate(4), nullptr);
    char block[64];
    arena.SetAlignment(16);
    arena.Init(block, sizeof block);
    EXPECT_TRUE(arena.IsValid());
    EXPECT_EQ(arena.GetAlignment(), 4u);
    EXPECT_EQ(arena.GetCapacity(), 64u);
    EXPECT_TRUE(arena.Contains(block + 63));
    EXPECT_FALSE(arena.Contains(block + 64));
}

TEST_F(LinearArenaTest, AllocateAlignsTheCursorAndFailsWithoutMovingIt)
{
    char* first = static_cast<char*>(arena.Allocate(10));
    EXPECT_EQ(first, buffer + 4);
    EXPECT_EQ(arena.GetUsedSize(), 13u);
    EXPECT_EQ(arena.GetLastBlock(), first);
    // 86 bytes are left, but only 84 after padding to the next multiple of 4.
    EXPECT_EQ(arena.GetFreeSize(), 87u);
    void* cursor = arena.GetCursor();
    EXPECT_EQ(arena.Allocate(86), nullptr);
    EXPECT_EQ(arena.GetCursor(), cursor);
    EXPECT_EQ(arena.GetLastBlock(), nullptr);
    // Allocate(0) moves the cursor to the aligned position.
    EXPECT_EQ(arena.Allocate(0), buffer + 16);
    EXPECT_EQ(arena.GetCursor(), buffer + 16);
    EXPECT_EQ(arena.Allocate(84), buffer + 16);
    EXPECT_EQ(arena.GetFreeSize(), 1u);
}

TEST_F(LinearArenaTest, SizesThatWouldWrapFail)
{
    EXPECT_EQ(arena.Allocate(0xFFFFFFFFu), nullptr);
    arena.SetAlignment(0x80000000u);
    EXPECT_EQ(arena.Allocate(1), nullptr);
    EXPECT_EQ(arena.GetUsedSize(), 0u);
}

TEST_F(LinearArenaTest, ArraysOfRecords)
{
    // Three 8-byte records, then five 4-byte ones right after, then the pair form.
    EXPECT_EQ(arena.AllocateArray8(3), buffer + 4);
    EXPECT_EQ(arena.AllocateArray4(5), buffer + 28);
    LinearArena::ArrayBlock block{};
    EXPECT_EQ(arena.AllocateArray4(block, 2).pointer, buffer + 48);
    EXPECT_EQ(block.count, 2u);
    EXPECT_EQ(arena.AllocateArray256(block, 1).pointer, nullptr);
    EXPECT_EQ(block.count, 1u);
    // 2^24 records of 256 bytes are 2^32 bytes, not 0: refused, the cursor unmoved.
    void* cursor = arena.GetCursor();
    EXPECT_EQ(arena.AllocateArray256(0x01000000u), nullptr);
    EXPECT_EQ(arena.AllocateArray8(0x20000000u), nullptr);
    EXPECT_EQ(arena.GetCursor(), cursor);
}

TEST_F(LinearArenaTest, AlignCursorResetAndRelease)
{
    arena.Allocate(3);
    arena.SetAlignment(32);
    EXPECT_EQ(arena.AlignCursor(), uint32_t(buffer + 32 - (buffer + 1)));
    arena.SetAlignment(256);
    EXPECT_EQ(arena.AlignCursor(), 100u); // never past the end
    EXPECT_EQ(arena.Reset(), buffer + 1);
    EXPECT_EQ(arena.GetUsedSize(), 0u);
    arena.Release();
    EXPECT_FALSE(arena.IsValid());
    EXPECT_EQ(arena.GetCapacity(), 0u);
}

std::string TempPath(const char* name)
{
    return std::string(::testing::TempDir()) + name + std::to_string(::getpid());
}

TEST_F(LinearArenaTest, SaveToFileAndLoadFile)
{
    std::memcpy(arena.Allocate(5), "hello", 5);
    const std::string path = TempPath("linear_arena_save");
    ASSERT_TRUE(arena.SaveToFile(path.c_str()));

    alignas(16) char target[64];
    LinearArena loader;
    loader.Init(target + 1, 40);
    loader.Allocate(1);
    void* loaded = nullptr;
    // Padding to the alignment counts as consumed.
    EXPECT_EQ(loader.LoadFile(path.c_str(), &loaded, 16), uint32_t(target + 16 + 8 - (target + 1)) - 4);
    EXPECT_EQ(AddrOf(loaded) % 16, 0u);
    // The file holds the used bytes from begin, alignment padding included.
    EXPECT_EQ(std::memcmp(static_cast<char*>(loaded) + 3, "hello", 5), 0);
    EXPECT_EQ(loader.GetAlignment(), 4u);
    std::remove(path.c_str());
    EXPECT_FALSE(arena.SaveToFile("/nonexistent-folder/x"));
}

TEST_F(LinearArenaTest, LoadFileThrowsItsThreeTexts)
{
    void* out = nullptr;
    try
    {
        arena.LoadFile("/nonexistent-folder/file", &out, 4);
        FAIL();
    }
    catch (const char* text)
    {
        EXPECT_STREQ(text, "Unable to load file");
    }
    const std::string path = TempPath("linear_arena_big");
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::string big(200, 'x');
    std::fwrite(big.data(), 1, big.size(), f);
    std::fclose(f);
    arena.SetAlignment(8);
    try
    {
        arena.LoadFile(path.c_str(), &out, 64);
        FAIL();
    }
    catch (const char* text)
    {
        EXPECT_STREQ(text, "Failed to allocate memory for file");
    }
    EXPECT_EQ(arena.GetAlignment(), 8u);
    EXPECT_EQ(arena.GetUsedSize(), 0u);
    std::remove(path.c_str());
    // A system file reports a page of size but reads back far less.
    const char* shortFile = "/sys/devices/system/cpu/online";
    if (std::FILE* probe = std::fopen(shortFile, "rb"))
    {
        std::fclose(probe);
        static char room[8192];
        LinearArena large;
        large.Init(room, sizeof room);
        try
        {
            large.LoadFile(shortFile, &out, 4);
            FAIL();
        }
        catch (const char* text)
        {
            EXPECT_STREQ(text, "Bytes read in do not match file size");
        }
        // What was read stays allocated.
        EXPECT_EQ(large.GetUsedSize(), 4096u);
    }
}

TEST(LinearArenaGlobal, InstalledArenaServesTheHooksUntilUninstalled)
{
    // Touch the hooks once so the system functions are in place.
    ko::core::FreeHook(ko::core::MallocHook(8));
    auto savedMalloc = ko::core::MallocHook;
    auto savedRealloc = ko::core::ReallocHook;
    auto savedFree = ko::core::FreeHook;
    alignas(16) char block[256];
    LinearArena arena;
    arena.Init(block, sizeof block);
    arena.InstallAsGlobal();
    EXPECT_TRUE(arena.IsGlobal());
    void* a = ko::core::MallocHook(10);
    EXPECT_EQ(a, block);
    EXPECT_EQ(LinearArena::GlobalAllocate(3, 4), block + 12);
    EXPECT_EQ(LinearArena::GlobalAllocate(0x10000, 0x10001), nullptr);
    EXPECT_EQ(arena.GetLastBlock(), nullptr);
    EXPECT_EQ(LinearArena::GlobalAllocate(1000), nullptr);
    EXPECT_EQ(LinearArena::GlobalFree(a), 0);
    ko::core::FreeHook(a);
    EXPECT_EQ(ko::core::ReallocHook(a, 100), nullptr);
    EXPECT_EQ(ko::core::ReallocHook(nullptr, 4), block + 24);
    arena.Release();
    EXPECT_FALSE(arena.IsGlobal());
    EXPECT_EQ(ko::core::MallocHook, savedMalloc);
    EXPECT_EQ(ko::core::ReallocHook, savedRealloc);
    EXPECT_EQ(ko::core::FreeHook, savedFree);
    EXPECT_EQ(LinearArena::GlobalAllocate(4), nullptr);
}

// ---------------------------------------------------------------------------------------------
// StackArena

class BlockParent : public CoreAllocator
{
public:
    ko::core::MemoryBlocks* AllocateBlocks(ko::core::MemoryBlocks* out,
                                           const ko::core::MemoryRequirements* req, const char* tag) override
    {
        (void)tag;
        last = *req;
        for (uint32_t k = 0; k < 4; ++k)
            out->blocks[k] = req->kinds[k].size != 0 && !refuse ? memory : nullptr;
        return out;
    }
    void FreeBlocks(ko::core::MemoryBlocks blocks) override { freed = blocks; }

    alignas(128) char memory[4096];
    bool refuse = false;
    ko::core::MemoryRequirements last = {};
    ko::core::MemoryBlocks freed = {};
};

TEST(StackArena, TakesItsBlockFromTheParent)
{
    BlockParent parent;
    StackArena arena("UpdateOutput");
    EXPECT_EQ(arena.GetCapacity(), 0u);
    ASSERT_TRUE(arena.Init(&parent, 1024, 128));
    EXPECT_EQ(parent.last.kinds[0].size, 1024u);
    EXPECT_EQ(parent.last.kinds[0].alignment, 128u);
    EXPECT_EQ(parent.last.kinds[1].size, 0u);
    EXPECT_EQ(arena.GetBase(), parent.memory);
    EXPECT_EQ(arena.GetParent(), &parent);
    parent.refuse = true;
    StackArena refused;
    EXPECT_FALSE(refused.Init(&parent, 1024, 128));
    EXPECT_EQ(refused.Allocate(1, "x"), nullptr);
}

TEST(StackArena, LastInFirstOutWithHighWaterAndLiveCount)
{
    BlockParent parent;
    StackArena arena;
    ASSERT_TRUE(arena.Init(&parent, 1024, 128));
    char* a = static_cast<char*>(arena.Allocate(100, "StringRendererWorkingBuffer"));
    char* b = static_cast<char*>(arena.Allocate(200, "OverlapGeneration"));
    EXPECT_EQ(a, parent.memory);
    EXPECT_EQ(b, parent.memory + 128);
    EXPECT_EQ(arena.GetOffset(), 384u);
    EXPECT_EQ(arena.GetLiveCount(), 2);
    // Not the top block, or a size that rounds differently: refused, nothing changes.
    EXPECT_FALSE(arena.Free(a, 100));
    EXPECT_FALSE(arena.Free(b, 100));
    EXPECT_FALSE(arena.Free(b - 1, 201));
    EXPECT_EQ(arena.GetOffset(), 384u);
    EXPECT_TRUE(arena.Free(b, 256));
    EXPECT_TRUE(arena.Free(a, 1));
    EXPECT_EQ(arena.GetLiveCount(), 0);
    EXPECT_EQ(arena.GetOffset(), 0u);
    EXPECT_EQ(arena.GetHighWater(), 384u);
    arena.Allocate(10, "x");
    EXPECT_EQ(arena.GetHighWater(), 384u);
    EXPECT_EQ(arena.ResetTop(), 0u);
    EXPECT_EQ(arena.GetHighWater(), 0u);
    EXPECT_EQ(arena.GetLiveCount(), 0);
    EXPECT_EQ(arena.ClearHeader(), 0u);
    EXPECT_EQ(arena.GetBase(), nullptr);
    EXPECT_EQ(arena.GetCapacity(), 0u);
}

TEST(StackArena, FullOrWrappingRequestsFail)
{
    BlockParent parent;
    StackArena arena;
    ASSERT_TRUE(arena.Init(&parent, 1024, 128));
    EXPECT_EQ(arena.Allocate(1025, "x"), nullptr);
    EXPECT_EQ(arena.Allocate(0xFFFFFFFFu, "x"), nullptr);
    EXPECT_EQ(arena.Allocate(0xFFFFFF81u, "x"), nullptr);
    EXPECT_NE(arena.Allocate(1000, "x"), nullptr);
    EXPECT_EQ(arena.Allocate(1, "x"), nullptr);
    EXPECT_FALSE(arena.Free(parent.memory, 0xFFFFFFFFu));
    EXPECT_EQ(arena.GetLiveCount(), 1);
    EXPECT_EQ(arena.GetOffset(), 1024u);
}

// ---------------------------------------------------------------------------------------------
// MemoryRegion and MultiRegion

TEST(MemoryRegion, BumpsAndRefusesWhatDoesNotFit)
{
    alignas(64) char block[100];
    MemoryRegion::Record record;
    std::memset(&record, 0xAA, sizeof record);
    MemoryRegion::Init(&record, block + 1, 99);
    for (uint32_t w : record.ownerWords)
        EXPECT_EQ(w, 0u);
    MemoryRegion& region = record.region;
    EXPECT_EQ(region.Allocate(10, 16), block + 16);
    EXPECT_EQ(region.Allocate(0xFFFFFFFFu, 1), nullptr);
    EXPECT_EQ(region.Allocate(1, 0x80000000u), nullptr);
    EXPECT_EQ(region.Allocate(75, 1), nullptr);
    EXPECT_EQ(region.Allocate(74, 1), block + 26);
    EXPECT_EQ(region.cursor, block + 100);
    EXPECT_EQ(region.Allocate(0, 1), block + 100);
    EXPECT_EQ(region.Allocate(0, 8), nullptr);
    MemoryRegion::Clear(&record);
    EXPECT_EQ(record.region.begin, nullptr);
    EXPECT_EQ(record.region.Allocate(1, 1), nullptr);
}

TEST(MultiRegion, AllKindsOrNone)
{
    alignas(64) char blocks[4][64];
    void* bases[4] = {blocks[0], blocks[1], blocks[2], blocks[3]};
    const uint32_t sizes[4] = {64, 64, 32, 64};
    MultiRegion multi;
    multi.Init(bases, sizes);
    void* sentinel = reinterpret_cast<void*>(uintptr_t(0x1234));
    void* out[4] = {sentinel, sentinel, sentinel, sentinel};
    // Kind 2 does not fit: nothing moves, nothing is written.
    MultiRegionRequest tooBig = {{8, 8, 33, 8}, {4, 4, 4, 4}};
    EXPECT_FALSE(multi.Allocate(tooBig, out));
    for (void* p : out)
        EXPECT_EQ(p, sentinel);
    for (const MemoryRegion& r : multi.regions)
        EXPECT_EQ(r.cursor, r.begin);
    MultiRegionRequest wrap = {{8, 0, 0, 0xFFFFFFFFu}, {1, 1, 1, 1}};
    EXPECT_FALSE(multi.Allocate(wrap, out));

    MultiRegionRequest fits = {{8, 0, 32, 10}, {4, 1, 16, 32}};
    ASSERT_TRUE(multi.Allocate(fits, out));
    EXPECT_EQ(out[0], blocks[0]);
    EXPECT_EQ(out[1], nullptr);
    EXPECT_EQ(out[2], blocks[2]);
    EXPECT_EQ(out[3], blocks[3]);
    MultiRegionRequest next = {{1, 1, 0, 1}, {16, 1, 1, 32}};
    ASSERT_TRUE(multi.Allocate(next, out));
    EXPECT_EQ(out[0], blocks[0] + 16);
    EXPECT_EQ(out[3], blocks[3] + 32);
    multi.Reset();
    for (const MemoryRegion& r : multi.regions)
        EXPECT_EQ(r.cursor, r.begin);
}
} // namespace
