/*
 * Commits the memory of one pass in page-rounded blocks and sets the core allocators up on it.
 * Init gives the small default allocator its two blocks and publishes the address of the still
 * empty graphics wrapper; Build fills the wrappers, makes the runtime heap the default and lets
 * the allocator table carve from the resource arena. Blocks are taken through Commit, which lists
 * them, and the release walks that list once the allocators living in the blocks are let go.
 * Wrappers and list are shared by the whole file, so one pass must end before the next begins.
 */
#include "app/memory/memory_arenas.h"

#include "app/memory/allocator_table.h"
#include "app/memory/memory_map.h"
#include "app/memory/renderer_allocator.h"
#include "app/memory/startup_error.h"
#include "core/memory/default_allocator.h"
#include "core/memory/memory_scale.h"
#include "core/text/bounded_print.h"
#include "platform/virtual_memory.h"

namespace
{
using ko::core::MemoryBlocks;
using ko::core::MemoryRequirements;

constexpr MemoryRequirements Empty = {{{0, 1}, {0, 1}, {0, 1}, {0, 1}}};

DefaultAllocator g_defaultAllocator;
PrimaryHeapAllocator g_runtime;
PrimaryLinearAllocator g_globalGraphics;
PrimaryLinearAllocator g_globalResource;
PrimaryHeapAllocator g_spareHeap;

void* CommitLow(size_t size)
{
    return platform::AllocateLow(size);
}
void ReleaseLow(void* memory, size_t size)
{
    platform::Release(memory, size);
}
constexpr MemoryArenaSystem DefaultSystem = {CommitLow, ReleaseLow};
MemoryArenaSystem g_system = DefaultSystem;

// Every block this pass took from the system, so the end of the pass gives back exactly those.
struct CommittedBlock
{
    void* memory;
    size_t size;
};
// With the stored map a pass takes seven: two each for the default allocator, GlobalGraphics and
// GlobalResource, and one for Runtime. A ninth would end start-up as if the system had refused it,
// so raise this along with new arenas.
constexpr uint32_t MaxCommittedBlocks = 8;
CommittedBlock g_committed[MaxCommittedBlocks] = {};
uint32_t g_committedCount = 0;
size_t g_committedBytes = 0;

// With pages of 4096 bytes, 8192 stays 8192 and 8193 becomes 12288.
size_t PageRounded(size_t size)
{
    const size_t page = platform::PageSize();
    return (size + page - 1) / page * page;
}

[[noreturn]] void FailCommit(const char* arena, uint32_t size)
{
    char text[256];
    FormatToBuffer(text, sizeof text,
                   "The game could not reserve %u bytes of memory for \"%s\" and cannot start.", size, arena);
    FailStartup("Out of memory", text);
}

// A fresh read-write block of the system, page-aligned; a failure ends start-up.
void* Commit(const char* arena, uint32_t size, uint32_t alignment)
{
    // A kind without memory gets a null block and no list entry, so there is nothing to release
    // for it.
    if (size == 0)
        return nullptr;
    // Blocks are aligned to a page and no further, so a stricter alignment fails here just as a
    // full list does.
    void* memory = g_committedCount < MaxCommittedBlocks && alignment <= platform::PageSize()
                       ? g_system.commit(PageRounded(size))
                       : nullptr;
    if (memory == nullptr)
        FailCommit(arena, size);
    // The rounded size is kept because the release has to name the same size that was committed.
    g_committed[g_committedCount++] = CommittedBlock{memory, PageRounded(size)};
    g_committedBytes += PageRounded(size);
    return memory;
}

void CommitBlocks(const char* arena, const MemoryRequirements& requirement, MemoryBlocks* blocks)
{
    for (uint32_t k = 0; k < ko::core::MemoryKindCount; ++k)
        blocks->blocks[k] = Commit(arena, requirement.kinds[k].size, requirement.kinds[k].alignment);
}

void BuildLinearArena(PrimaryLinearAllocator& wrapper, const char* name, const MemoryRequirements& wanted)
{
    MemoryRequirements total;
    // The total is what the caller wants plus the allocator's own header in kind 0. Blocks are
    // committed for the total, while Create is told the wanted sizes.
    ko::core::LinearAllocator::GetMemoryRequirements(&total, &wanted);
    MemoryBlocks blocks;
    CommitBlocks(name, total, &blocks);
    ko::core::LinearAllocator* allocator = ko::core::LinearAllocator::Create(&blocks, &wanted);
    if (allocator == nullptr)
        FailCommit(name, total.kinds[0].size);
    wrapper.Fill(allocator, name, total);
}

MemoryRequirements ScaledPairs(const MemoryAllocatorEntry& entry)
{
    MemoryRequirements r = Empty;
    // Only sizes grow with the 64-bit scale; alignments are used as the map gives them.
    for (uint32_t k = 0; k < ko::core::MemoryKindCount; ++k)
        r.kinds[k] = {entry.pairs[k].size * ko::core::MemoryScale64, entry.pairs[k].alignment};
    return r;
}

// Finds one of the arenas that get memory of their own, by id and not by position. The reference
// points into the map.
const MemoryAllocatorEntry& Special(const MemoryMap& map, uint32_t id)
{
    const MemoryAllocatorEntry* entries =
        static_cast<const MemoryAllocatorEntry*>(map.GetArray(MemoryMap::ArraySpecial));
    for (uint32_t i = 0; i < map.GetAllocatorCount(AllocatorKindSpecial); ++i)
        if (entries[i].id == id)
            return entries[i];
    FailStartup("Memory map", "An arena is missing from the memory map.");
}
} // namespace

// --- DefaultAllocator --------------------------------------------------------------------------

void DefaultAllocator::Init(void* main, uint32_t mainSize, void* disposable, uint32_t disposableSize)
{
    m_arenas[ko::core::MemoryKindMain].Init(main, mainSize);
    m_arenas[ko::core::MemoryKindDisposable].Init(disposable, disposableSize);
}

void DefaultAllocator::Release()
{
    for (LinearArena& arena : m_arenas)
        arena.Release();
}

MemoryBlocks* DefaultAllocator::AllocateBlocks(MemoryBlocks* out, const MemoryRequirements* requirements,
                                               const char* tag)
{
    (void)tag;
    *out = MemoryBlocks{{nullptr, nullptr, nullptr, nullptr}};
    for (uint32_t k = 0; k < ko::core::MemoryKindCount; ++k)
    {
        // A kind that has no arena is passed over and its block stays null; the other kinds of the
        // same request are still served.
        if (!HasArena(k) || requirements->kinds[k].size == 0)
            continue;
        // Alignment is a setting of the arena, not an argument of Allocate, so it is set anew
        // before each block.
        m_arenas[k].SetAlignment(requirements->kinds[k].alignment);
        out->blocks[k] = m_arenas[k].Allocate(requirements->kinds[k].size);
    }
    return out;
}

void DefaultAllocator::FreeBlocks(MemoryBlocks blocks)
{
    (void)blocks;
}

// --- Wrappers ----------------------------------------------------------------------------------

MemoryBlocks* PrimaryAllocator::AllocateBlocks(MemoryBlocks* out, const MemoryRequirements* requirements,
                                               const char* tag)
{
    // The renderer holds the address of the graphics wrapper from InitMemoryArenas on, before
    // anything fills it. Until then a request gets null blocks instead of reaching a null
    // allocator.
    if (m_allocator == nullptr)
    {
        *out = MemoryBlocks{{nullptr, nullptr, nullptr, nullptr}};
        return out;
    }
    return m_allocator->AllocateBlocks(out, requirements, tag);
}

void PrimaryAllocator::FreeBlocks(MemoryBlocks blocks)
{
    if (m_allocator != nullptr)
        m_allocator->FreeBlocks(blocks);
}

void PrimaryAllocator::Fill(CoreAllocator* allocator, const char* name, const MemoryRequirements& requirement)
{
    m_allocator = allocator;
    m_name = name;
    m_requirement = requirement;
}

void PrimaryAllocator::Clear()
{
    m_allocator = nullptr;
    m_name = nullptr;
    m_requirement = MemoryRequirements{};
}

// --- The pass ----------------------------------------------------------------------------------

void InitMemoryArenas()
{
    GetMemoryMap().FixUp();
    void* main = Commit("DefaultAllocator", DefaultAllocator::MainSize, 1);
    void* disposable = Commit("DefaultAllocator", DefaultAllocator::DisposableSize, 1);
    g_defaultAllocator.Init(main, DefaultAllocator::MainSize, disposable, DefaultAllocator::DisposableSize);
    ko::core::SetDefaultAllocator(nullptr);
    // Filled in the next step; the renderer only keeps the address for now.
    SetRendererAllocator(&g_globalGraphics);
}

void BuildMemoryArenas()
{
    const MemoryMap& map = GetMemoryMap();

    BuildLinearArena(g_globalGraphics, "GlobalGraphics", ScaledPairs(Special(map, 21)));

    // GlobalResource is sized after the map's root bank, since the table carves the root and
    // through it all other banks from this arena.
    const MemoryBankEntry* root = map.GetBank(0);
    MemoryRequirements resource = Empty;
    // A size of zero keeps the {0, 1} of Empty, so no block is committed for that kind.
    for (uint32_t k = 0; k < ko::core::MemoryKindCount; ++k)
        if (root->sizes[k] != 0)
            resource.kinds[k] = {root->sizes[k] * ko::core::MemoryScale64, 16};
    BuildLinearArena(g_globalResource, "GlobalResource", resource);

    const MemoryRequirements runtimeWanted = ScaledPairs(Special(map, 20));
    MemoryRequirements runtimeTotal;
    ko::core::HeapAllocator::GetMemoryRequirements(&runtimeTotal, &runtimeWanted);
    MemoryBlocks runtimeBlocks;
    CommitBlocks("Runtime", runtimeTotal, &runtimeBlocks);
    ko::core::HeapAllocator* runtime = ko::core::HeapAllocator::Create(&runtimeBlocks, &runtimeWanted);
    if (runtime == nullptr)
        FailCommit("Runtime", runtimeTotal.kinds[0].size);
    g_runtime.Fill(runtime, "Runtime", runtimeTotal);
    // Published only once the wrapper is filled; an earlier request through it would get null
    // blocks.
    ko::core::SetDefaultAllocator(&g_runtime);

    AllocatorTable& table = GetAllocatorTable();
    if (!table.Build(map, &g_globalResource))
        FailStartup("Out of memory",
                    "The game's memory budget does not fit its arenas and the game cannot start.");
    // Id 80 can be looked up only after the table is built.
    SetGraphicsScratchAllocator(table.GetCoreAllocator(80));
}

// Call this before ReleaseMemoryArenas, which empties the runtime wrapper that is the default
// until then.
void RestoreDefaultAllocator()
{
    ko::core::SetDefaultAllocator(&g_defaultAllocator);
}

void ReleaseMemoryArenas()
{
    // Goes from the users of the memory down to the memory: the scratch pointer leads into the
    // table, the table's allocators lie in the resource arena, and the arenas lie in the committed
    // blocks.
    SetGraphicsScratchAllocator(nullptr);
    GetAllocatorTable().Release();
    // The heap was created inside its own block, so its destructor is called by hand while that
    // block still exists. The pointer is null when the pass ended without BuildMemoryArenas.
    if (ko::core::HeapAllocator* runtime = g_runtime.GetHeapAllocator())
        runtime->~HeapAllocator();
    g_runtime.Clear();
    g_globalGraphics.Clear();
    g_globalResource.Clear();
    g_defaultAllocator.Release();
    for (uint32_t i = 0; i < g_committedCount; ++i)
        g_system.release(g_committed[i].memory, g_committed[i].size);
    g_committedCount = 0;
    g_committedBytes = 0;
    // Puts the places back to offsets, so the next pass starts from the map as stored.
    GetMemoryMap().UndoFixUp();
}

DefaultAllocator& GetDefaultArenaAllocator()
{
    return g_defaultAllocator;
}
PrimaryLinearAllocator& GetGlobalGraphicsArena()
{
    return g_globalGraphics;
}
PrimaryLinearAllocator& GetGlobalResourceArena()
{
    return g_globalResource;
}
PrimaryHeapAllocator& GetRuntimeArena()
{
    return g_runtime;
}
PrimaryHeapAllocator& GetSpareHeapArena()
{
    return g_spareHeap;
}

void SetMemoryArenaSystem(const MemoryArenaSystem* system)
{
    // The functions are copied, so the caller's struct may be a local. Swap only while no blocks
    // are held, as the release goes through whichever system is set at that moment.
    g_system = system != nullptr ? *system : DefaultSystem;
}

// Counts page-rounded sizes, so it can be larger than the sum of the requests.
size_t GetCommittedArenaBytes()
{
    return g_committedBytes;
}
