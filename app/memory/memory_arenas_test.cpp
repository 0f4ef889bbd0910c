/*
 * Runs whole passes of the memory budget against the real memory map and checks the arenas, the
 * allocator table, the report text and the fatal paths. The fixture starts a pass before each of
 * its tests and ends it afterwards, so a test that ends the pass itself has to start another. The
 * plain tests below it manage the pass themselves: one stops after InitMemoryArenas to see the
 * wrappers empty, and the death tests let a child process fail. Expected sizes are the map's
 * figures times the 64-bit scale, plus the allocator header where one is counted.
 */
#include "app/memory/memory_arenas.h"

#include "app/memory/allocator_table.h"
#include "app/memory/memory_map.h"
#include "app/memory/memory_report.h"
#include "app/memory/renderer_allocator.h"
#include "app/memory/startup_error.h"
#include "core/memory/default_allocator.h"
#include "core/memory/memory_scale.h"
#include "core/text/output_listeners.h"
#include "platform/virtual_memory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
using ko::core::MemoryBlocks;
using ko::core::MemoryRequirements;
using ko::core::MemoryScale64;

// Appends what it is given, so a report written in several pieces reads as one string.
class Collect : public IOutputListener
{
public:
    void Write(const char* text) override { text_ += text; }
    std::string text_;
};

std::string Report()
{
    Collect collect;
    WriteMemoryReport(&collect);
    return collect.text_;
}

class MemoryArenasTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitMemoryArenas();
        BuildMemoryArenas();
    }
    // ReleaseMemoryArenas also works after a pass that was only half set up, but the default
    // allocator must be restored first, which is why EndPass keeps the two calls together.
    void TearDown() override { EndPass(); }
    static void EndPass()
    {
        RestoreDefaultAllocator();
        ReleaseMemoryArenas();
    }
};

TEST_F(MemoryArenasTest, TheArenasAreCommittedBelowTwoGigabytesAndPublished)
{
    EXPECT_EQ(ko::core::GetDefaultAllocator(), &GetRuntimeArena());
    EXPECT_EQ(GetRendererAllocator(), &GetGlobalGraphicsArena());
    EXPECT_TRUE(GetMemoryMap().IsFixedUp());

    const MemoryRequirements& graphics = GetGlobalGraphicsArena().GetRequirement();
    EXPECT_STREQ(GetGlobalGraphicsArena().GetName(), "GlobalGraphics");
    // The header is added to kind 0 only; the disposable size below is the plain scaled figure.
    EXPECT_EQ(graphics.kinds[0].size,
              18874368u * MemoryScale64 + ko::core::LinearAllocator::HeaderSize(4096));
    EXPECT_EQ(graphics.kinds[0].alignment, 4096u);
    EXPECT_EQ(graphics.kinds[1].size, 2097152u * MemoryScale64);
    EXPECT_EQ(graphics.kinds[1].alignment, 4096u);

    const MemoryRequirements& resource = GetGlobalResourceArena().GetRequirement();
    // The arena is as large as the map's root bank, with the header on top, so the header takes
    // nothing from the banks.
    EXPECT_EQ(resource.kinds[0].size, 140509184u * MemoryScale64 + ko::core::LinearAllocator::HeaderSize(16));
    EXPECT_EQ(resource.kinds[1].size, 182452224u * MemoryScale64);

    const MemoryRequirements& runtime = GetRuntimeArena().GetRequirement();
    EXPECT_STREQ(GetRuntimeArena().GetName(), "Runtime");
    EXPECT_EQ(runtime.kinds[0].size, 13238272u * MemoryScale64 + ko::core::HeapAllocator::HeaderSize(16));

    for (const void* p : {static_cast<const void*>(GetGlobalGraphicsArena().GetLinearAllocator()),
                          static_cast<const void*>(GetGlobalResourceArena().GetLinearAllocator()),
                          static_cast<const void*>(GetRuntimeArena().GetHeapAllocator())})
    {
        ASSERT_NE(p, nullptr);
        EXPECT_LT(reinterpret_cast<uintptr_t>(p), platform::LowMemoryLimit);
    }
    // The wrappers hand out single blocks like any allocator.
    void* block = GetRuntimeArena().Allocate(1000, "test", 0, 64, 0);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 64, 0u);
    GetRuntimeArena().Free(block, 1000);
    // Nothing fills the spare wrapper, so its block request yields null and so does the single
    // allocation built on it.
    EXPECT_EQ(GetSpareHeapArena().Allocate(16, "none", 0), nullptr);
}

TEST_F(MemoryArenasTest, TheTableFindsEveryAllocatorByItsId)
{
    AllocatorTable& table = GetAllocatorTable();
    // The 20 banks of the map plus one record for each of its 37 allocators (1 + 8 + 17 + 7 + 3 +
    // 1 for kinds 0 to 5). The 22 pools and the 2 special arenas have none.
    EXPECT_EQ(table.GetBankTable().GetCount(), 57u);

    // The registry's overhead allocator: kind 3, carved from bank "Resource".
    EXPECT_EQ(table.GetKind(76), int32_t(AllocatorKindCoreLinear));
    // Ids 22, 56, 61 and 75 come before it in the list of kind 3.
    EXPECT_EQ(table.GetIndex(76), 4);
    ko::core::LinearAllocator* registry = table.GetLinearAllocator(76);
    ASSERT_NE(registry, nullptr);
    EXPECT_EQ(registry->GetCapacity().kinds[0].size, 8192u * MemoryScale64);
    EXPECT_STREQ(table.GetEntry(76)->bank->name, "Resource");
    EXPECT_STREQ(table.GetEntry(76)->own->name, "ResourceType Reg Overhead");

    // Pool ids, bank ids and ids out of range have no allocator.
    for (uint32_t id : {24u, 0u, 19u, 20u, 81u, 1000u})
    {
        // Id 20 is the Runtime arena, which the map lists as special and the table does not build.
        EXPECT_EQ(table.GetIndex(id), -1) << id;
        EXPECT_EQ(table.GetEntry(id), nullptr) << id;
        EXPECT_EQ(table.GetCoreAllocator(id), nullptr) << id;
    }
    EXPECT_EQ(table.GetHeap(76), nullptr); // a kind-3 id is no heap

    const BankTable::Record* root = table.GetBankTable().Find(0);
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->name, "Root");
    // The root leaves 1024 bytes of GlobalResource over; the report test below finds the same
    // bytes as free.
    EXPECT_EQ(root->sizes[0], 140509184u * MemoryScale64 - 1024);
    EXPECT_EQ(root->sizes[1], 182452224u * MemoryScale64);
    for (uint32_t b = 1; b < 20; ++b)
    {
        const BankTable::Record* bank = table.GetBankTable().Find(b);
        ASSERT_NE(bank, nullptr) << b;
        // Compares with the constant copy of the map, whose banks are listed so that index and id
        // agree.
        EXPECT_EQ(bank->sizes[0], StoredMemoryMap.banks[b].sizes[0] * MemoryScale64);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(bank->blocks.blocks[0]) % 128, 0u);
    }

    // Asserted first, because two null pointers would pass the comparison that follows.
    ASSERT_NE(GetGraphicsScratchAllocator(), nullptr);
    EXPECT_EQ(GetGraphicsScratchAllocator(), table.GetCoreAllocator(80));
    EXPECT_EQ(table.GetHeapAllocator(80), table.GetCoreAllocator(80));
}

TEST_F(MemoryArenasTest, EveryBuiltAllocatorServes)
{
    AllocatorTable& table = GetAllocatorTable();
    const MemoryMap& map = GetMemoryMap();
    // The process entry takes all of the job managers' allocator in one request.
    ko::core::LinearAllocator* jobs = table.GetLinearAllocator(22);
    ASSERT_NE(jobs, nullptr);
    MemoryRequirements free;
    jobs->GetFreeSizes(&free);
    // The free size is the full scaled figure, so the header is not taken out of what users can
    // have.
    EXPECT_EQ(free.kinds[0].size, 409600u * MemoryScale64);
    MemoryBlocks blocks;
    jobs->AllocateBlocks(&blocks, &free, "JobManagers");
    EXPECT_NE(blocks.blocks[0], nullptr);
    // The request above took everything. Without the reset, the loop below could not get its 32
    // bytes from id 22.
    jobs->Reset();

    // Special arenas lie outside this range of kinds, so only what the table builds is visited.
    for (uint32_t kind = 0; kind < AllocatorKindCount; ++kind)
        for (uint32_t i = 0; i < map.GetAllocatorCount(kind); ++i)
        {
            const uint32_t id = map.GetAllocator(kind, i).id;
            // Stops the test on a wrong kind, since the switch would then ask for the wrong type
            // of allocator.
            ASSERT_EQ(table.GetKind(id), int32_t(kind)) << id;
            EXPECT_EQ(table.GetIndex(id), int32_t(i)) << id;
            switch (kind)
            {
            case AllocatorKindBlocks:
                ASSERT_NE(table.GetBlocks(id), nullptr);
                EXPECT_EQ(reinterpret_cast<uintptr_t>(table.GetBlocks(id)->blocks[0]) % 16, 0u);
                break;
            case AllocatorKindLinearArena:
            {
                LinearArena* arena = table.GetLinearArena(id);
                ASSERT_NE(arena, nullptr);
                EXPECT_EQ(arena->GetAlignment(), 16u);
                // The map reports its sizes unscaled, so the scale is applied here.
                EXPECT_EQ(arena->GetCapacity(),
                          map.GetAllocator(kind, i).requirement.kinds[0].size * MemoryScale64);
                void* p = arena->Allocate(3);
                EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
                break;
            }
            case AllocatorKindModuleHeap:
            {
                MemoryHeap* heap = table.GetHeap(id);
                ASSERT_NE(heap, nullptr);
                void* p = heap->Allocate(64, 16);
                ASSERT_NE(p, nullptr) << id;
                // A module heap frees by pointer alone, while the core allocators below are also
                // told the size.
                heap->Free(p);
                break;
            }
            case AllocatorKindCoreLinear:
            case AllocatorKindCoreHeap:
            {
                CoreAllocator* core = table.GetCoreAllocator(id);
                ASSERT_NE(core, nullptr);
                void* p = core->Allocate(32, "test", 0, 16, 0);
                ASSERT_NE(p, nullptr) << id;
                core->Free(p, 32);
                break;
            }
            case AllocatorKindMultiRegion:
            {
                MultiRegion* region = table.GetMultiRegion(id);
                ASSERT_NE(region, nullptr);
                void* out[4] = {};
                // Takes four sizes and then four alignments, unlike the size and alignment pairs
                // of MemoryRequirements: 100 main and 200 disposable bytes, both aligned to 128.
                EXPECT_TRUE(region->Allocate({{100, 200, 0, 0}, {128, 128, 1, 1}}, out));
                EXPECT_NE(out[1], nullptr);
                break;
            }
            }
        }
}

TEST_F(MemoryArenasTest, EndOfAPassGivesEverythingBackAndTwoPassesCommitTheSame)
{
    const size_t onePass = GetCommittedArenaBytes();
    // The map's arena figures add up to 357,171,200 bytes, about 341 MiB, so this floor is passed
    // only when the 64-bit scale has been applied.
    EXPECT_GT(onePass, size_t(600) << 20);
    EndPass();
    EXPECT_EQ(ko::core::GetDefaultAllocator(), &GetDefaultArenaAllocator());
    EXPECT_EQ(GetCommittedArenaBytes(), 0u);
    EXPECT_FALSE(GetMemoryMap().IsFixedUp());
    EXPECT_EQ(GetGraphicsScratchAllocator(), nullptr);
    EXPECT_EQ(GetAllocatorTable().GetIndex(76), -1);

    // The second pass also gives TearDown something to end. The same byte count shows that the
    // first one left nothing behind in the list of blocks.
    InitMemoryArenas();
    BuildMemoryArenas();
    EXPECT_EQ(GetCommittedArenaBytes(), onePass);
    EXPECT_EQ(GetAllocatorTable().GetBankTable().GetCount(), 57u);
}

TEST_F(MemoryArenasTest, ReportListsEveryArena)
{
    const std::string report = Report();
    // Used and free add up to the arena's capacity without its header, so the root's share is the
    // capacity less 1024.
    const uint32_t rootUsed = 140509184u * MemoryScale64 - 1024;
    const std::string resource = "    <primarylinearallocator name=GlobalResource>\n"
                                 "        <memtype id=0 used=" +
                                 std::to_string(rootUsed) + " free=1024/>\n";
    EXPECT_NE(report.find(resource), std::string::npos) << report;
    EXPECT_NE(report.find("    <primarylinearallocator name=GlobalGraphics>\n"), std::string::npos);
    EXPECT_NE(report.find("    <primaryheapallocator name=Runtime>\n"), std::string::npos);
    // The runtime heap's walk: all of it free, nothing in use yet.
    const size_t runtime = report.find("name=Runtime>\n        <memtype id=0 used=0 free=");
    ASSERT_NE(runtime, std::string::npos) << report;
    // Searches from the Runtime entry on, since the arenas listed before it have a free= of their
    // own, and skips the five characters of that word to reach the digits.
    const uint32_t free =
        uint32_t(std::strtoul(report.c_str() + report.find("free=", runtime) + 5, nullptr, 10));
    // The heap may keep some of its memory for bookkeeping, so the free size is held to a range of
    // 4096 bytes and not to an exact number.
    EXPECT_GT(free, 13238272u * MemoryScale64 - 4096);
    EXPECT_LE(free, 13238272u * MemoryScale64);
}

TEST(MemoryReport, AnIdleDefaultAllocatorAndEmptyWrappers)
{
    InitMemoryArenas();
    // The default allocator serves kinds 0 and 1 only, at the alignment asked for.
    MemoryBlocks blocks;
    // Asks only for kinds that have no arena, so the report below must still show nothing used.
    const MemoryRequirements request = {{{0, 1}, {0, 1}, {64, 16}, {64, 16}}};
    GetDefaultArenaAllocator().AllocateBlocks(&blocks, &request, "test");
    for (void* block : blocks.blocks)
        EXPECT_EQ(block, nullptr);

    std::string expected = "    <defaultallocator>\n"
                           "        <memtype id=0 size=8192 used=0 free=8192/>\n"
                           "        <memtype id=1 size=4194304 used=0 free=4194304/>\n"
                           "    </defaultallocator>\n"
                           "    <primaryheapallocator name=<NULLSTRING>>\n";
    const std::string zeros = "        <memtype id=0 used=0 free=0/>\n"
                              "        <memtype id=1 used=0 free=0/>\n"
                              "        <memtype id=2 used=0 free=0/>\n"
                              "        <memtype id=3 used=0 free=0/>\n";
    expected += zeros + "    </primaryheapallocator>\n";
    // Empty wrappers print the same name, so only their order tells them apart: a heap, two linear
    // arenas, then the spare heap.
    for (int i = 0; i < 2; ++i)
        expected +=
            "    <primarylinearallocator name=<NULLSTRING>>\n" + zeros + "    </primarylinearallocator>\n";
    expected += "    <primaryheapallocator name=<NULLSTRING>>\n" + zeros + "    </primaryheapallocator>\n";
    EXPECT_EQ(Report(), expected);

    const MemoryRequirements two = {{{100, 64}, {10, 16}, {0, 1}, {0, 1}}};
    GetDefaultArenaAllocator().AllocateBlocks(&blocks, &two, "test");
    EXPECT_EQ(reinterpret_cast<uintptr_t>(blocks.blocks[0]) % 64, 0u);
    EXPECT_NE(blocks.blocks[1], nullptr);
    // The arena starts on a page, so aligning to 64 costs no padding: 8192 - 100 leaves 8092.
    EXPECT_NE(Report().find("<memtype id=0 size=8192 used=100 free=8092/>"), std::string::npos);

    RestoreDefaultAllocator();
    ReleaseMemoryArenas();
}

// Refuses the n-th commit of the budget.
int g_commitsLeft = 0;
void* FailingCommit(size_t size)
{
    // Compares before counting down. Starting at 3, three commits see 3, 2 and 1 and succeed, and
    // the fourth sees 0 and is refused.
    if (g_commitsLeft-- == 0)
        return nullptr;
    return platform::AllocateLow(size);
}
void PlainRelease(void* memory, size_t size)
{
    platform::Release(memory, size);
}
// Runs in the child process of a death test, so the replaced system does not have to be put back
// for other tests.
void PassWithFailingCommit(int commitsBefore)
{
    g_commitsLeft = commitsBefore;
    const MemoryArenaSystem failing = {FailingCommit, PlainRelease};
    SetMemoryArenaSystem(&failing);
    InitMemoryArenas();
    BuildMemoryArenas();
}

TEST(MemoryArenasDeathTest, MemoryTheBudgetCannotGetIsFatal)
{
    // This style runs the test binary again for the child instead of going on from a fork of the
    // running process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case
    {
        int commitsBefore;
        const char* arena;
    };
    // The default allocator's two, GlobalGraphics' two, GlobalResource's two, Runtime's one.
    for (const Case c : {Case{0, "DefaultAllocator"}, Case{3, "GlobalGraphics"}, Case{4, "GlobalResource"},
                         Case{6, "Runtime"}})
    {
        // Case 3 lets the default allocator's two blocks and the first of GlobalGraphics through,
        // so the disposable block of that arena fails. The name in quotes shows which arena the
        // message blames.
        EXPECT_EXIT(PassWithFailingCommit(c.commitsBefore), ::testing::ExitedWithCode(EXIT_FAILURE),
                    std::string("Out of memory: .*\"") + c.arena + "\"");
    }
}

const char* g_shownTitle = nullptr;
// Writes to stderr because that is what a death test matches; a variable set in the child never
// reaches the parent.
void RecordAndSayIt(const char* title, const char* text)
{
    g_shownTitle = title;
    std::fprintf(stderr, "shown [%s] %s\n", title, text);
}

TEST(MemoryArenasDeathTest, TheStartupErrorGoesThroughTheReplaceableHandler)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The handler simply returns, and the process must still end with the failure code, so a
    // handler cannot keep the program going.
    EXPECT_EXIT(
        {
            SetStartupErrorHandler(RecordAndSayIt);
            FailStartup("Title", "Text");
        },
        ::testing::ExitedWithCode(EXIT_FAILURE), "shown \\[Title\\] Text");
}
} // namespace
