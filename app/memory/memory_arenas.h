#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/allocator.h"
#include "core/memory/heap_allocator.h"
#include "core/memory/linear_allocator.h"
#include "core/memory/linear_arena.h"

// The memory budget of one pass of the restart loop:
//   InitMemoryArenas -> BuildMemoryArenas -> ... -> RestoreDefaultAllocator -> ReleaseMemoryArenas.
// Build commits the arenas "GlobalGraphics", "GlobalResource" and "Runtime" from the system,
// below 2 GiB, and builds every allocator of the memory map into the AllocatorTable. Memory the
// budget cannot get is a fatal start-up error. Main thread only.

// Serves the time before and after the arenas: one linear arena per kind, kinds 0 and 1 with
// blocks of their own, kinds 2 and 3 none. Nothing is freed block by block.
class DefaultAllocator : public CoreAllocator
{
public:
    static constexpr uint32_t MainSize = 8192;
    static constexpr uint32_t DisposableSize = 4194304;

    using CoreAllocator::Allocate;
    void Init(void* main, uint32_t mainSize, void* disposable, uint32_t disposableSize);
    void Release();
    ko::core::MemoryBlocks* AllocateBlocks(ko::core::MemoryBlocks* out,
                                           const ko::core::MemoryRequirements* requirements,
                                           const char* tag) override;
    void FreeBlocks(ko::core::MemoryBlocks blocks) override;
    // Kinds 0 and 1 have an arena.
    static bool HasArena(uint32_t kind) { return kind < 2; }
    const LinearArena& GetArena(uint32_t kind) const { return m_arenas[kind]; }

private:
    LinearArena m_arenas[ko::core::MemoryKindCount];
};

// An arena as the rest of the program sees it: a named wrapper around the core allocator that
// owns the arena's memory, passing block requests through (none while it is empty).
class PrimaryAllocator : public CoreAllocator
{
public:
    using CoreAllocator::Allocate;
    ko::core::MemoryBlocks* AllocateBlocks(ko::core::MemoryBlocks* out,
                                           const ko::core::MemoryRequirements* requirements,
                                           const char* tag) override;
    void FreeBlocks(ko::core::MemoryBlocks blocks) override;

    const char* GetName() const { return m_name; }
    const ko::core::MemoryRequirements& GetRequirement() const { return m_requirement; }
    bool IsFilled() const { return m_allocator != nullptr; }
    void Clear();

protected:
    void Fill(CoreAllocator* allocator, const char* name, const ko::core::MemoryRequirements& requirement);

    CoreAllocator* m_allocator = nullptr;
    const char* m_name = nullptr;
    ko::core::MemoryRequirements m_requirement = {};
};

class PrimaryHeapAllocator : public PrimaryAllocator
{
public:
    void Fill(ko::core::HeapAllocator* allocator, const char* name,
              const ko::core::MemoryRequirements& requirement)
    {
        m_heap = allocator;
        PrimaryAllocator::Fill(allocator, name, requirement);
    }
    ko::core::HeapAllocator* GetHeapAllocator() const { return IsFilled() ? m_heap : nullptr; }

private:
    ko::core::HeapAllocator* m_heap = nullptr;
};

class PrimaryLinearAllocator : public PrimaryAllocator
{
public:
    void Fill(ko::core::LinearAllocator* allocator, const char* name,
              const ko::core::MemoryRequirements& requirement)
    {
        m_linear = allocator;
        PrimaryAllocator::Fill(allocator, name, requirement);
    }
    ko::core::LinearAllocator* GetLinearAllocator() const { return IsFilled() ? m_linear : nullptr; }

private:
    ko::core::LinearAllocator* m_linear = nullptr;
};

void InitMemoryArenas();
void BuildMemoryArenas();
void RestoreDefaultAllocator();
void ReleaseMemoryArenas();

DefaultAllocator& GetDefaultArenaAllocator();
PrimaryLinearAllocator& GetGlobalGraphicsArena();
PrimaryLinearAllocator& GetGlobalResourceArena();
PrimaryHeapAllocator& GetRuntimeArena();
// The further heap wrapper, which nothing fills; the report lists it all the same.
PrimaryHeapAllocator& GetSpareHeapArena();

// Where the arenas' memory comes from: read-write pages below 2 GiB by default. Tests swap in
// their own to watch or refuse commits; null puts the defaults back.
struct MemoryArenaSystem
{
    void* (*commit)(size_t size);
    void (*release)(void* memory, size_t size);
};
void SetMemoryArenaSystem(const MemoryArenaSystem* system);
// Bytes the budget holds from the system right now.
size_t GetCommittedArenaBytes();
