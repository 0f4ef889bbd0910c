/*
 * Hands out memory by moving a cursor through one block, and can point the process's allocation
 * hooks at a single arena. Init supplies the block and must come first, since a null cursor makes
 * Allocate return null. The hook functions forward to the static Global entry points, which act on
 * the arena in g_globalArena. Installing saves the hooks it replaces, and uninstalling puts them
 * back.
 */
#include "core/memory/linear_arena.h"

#include <cstdio>

#include "core/memory/align.h"
#include "core/memory/memory_hooks.h"

namespace
{
LinearArena* g_globalArena = nullptr;
// The saved hooks matter only while g_globalArena is set.
ko::core::MallocHookFunction g_savedMalloc = nullptr;
ko::core::ReallocHookFunction g_savedRealloc = nullptr;
ko::core::FreeHookFunction g_savedFree = nullptr;

void* GlobalMallocHook(uint32_t size)
{
    return LinearArena::GlobalAllocate(size);
}

// A bump arena cannot move a block whose size it never knew, so growing one fails and the
// caller keeps its block; a null block is a fresh allocation.
void* GlobalReallocHook(void* memory, uint32_t size)
{
    return memory == nullptr ? LinearArena::GlobalAllocate(size) : nullptr;
}

void GlobalFreeHook(void* memory)
{
    LinearArena::GlobalFree(memory);
}

// Closes the handle on every way out, including the throws in LoadFile.
struct File
{
    std::FILE* f;
    ~File()
    {
        if (f != nullptr)
            std::fclose(f);
    }
};
} // namespace

// The arena does not take ownership of base. Alignment goes back to 4, so a SetAlignment call has
// to follow Init.
void LinearArena::Init(void* base, uint32_t size)
{
    m_begin = static_cast<char*>(base);
    m_cursor = m_begin;
    m_end = m_begin + size;
    m_alignment = 4;
    m_valid = 1;
}

void* LinearArena::Allocate(uint32_t size)
{
    char* start = m_cursor != nullptr ? FitAligned(m_cursor, m_end, size, m_alignment) : nullptr;
    if (start != nullptr)
        m_cursor = start + size;
    // A failed request stores null here too, replacing the earlier block.
    m_lastBlock = start;
    return start;
}

// Rounds the address, not the offset: with a base on a multiple of 4 and 5 bytes used, the result
// is 8.
uint32_t LinearArena::AlignCursor()
{
    uint64_t rounded = 0;
    if (AlignUpChecked(reinterpret_cast<uintptr_t>(m_cursor), m_alignment, reinterpret_cast<uintptr_t>(m_end),
                       &rounded))
        m_cursor = reinterpret_cast<char*>(uintptr_t(rounded));
    else
        m_cursor = m_end;
    return GetUsedSize();
}

void* LinearArena::Reset()
{
    m_cursor = m_begin;
    return m_begin;
}

void LinearArena::Release()
{
    // Uninstall first: while this arena is global, FreeHook is GlobalFreeHook, which frees
    // nothing, so the owned memory would stay allocated.
    if (IsGlobal())
        UninstallGlobal();
    if (m_ownedMemory != nullptr)
    {
        ko::core::FreeHook(m_ownedMemory);
        m_ownedMemory = nullptr;
    }
    m_begin = m_end = m_cursor = nullptr;
    m_valid = 0;
}

bool LinearArena::SaveToFile(const char* path) const
{
    File file{std::fopen(path, "wb")};
    if (file.f == nullptr)
        return false;
    return std::fwrite(m_begin, GetUsedSize(), 1, file.f) == 1;
}

uint32_t LinearArena::LoadFile(const char* path, void** out, uint32_t alignment)
{
    const uint32_t usedBefore = GetUsedSize();
    File file{path != nullptr ? std::fopen(path, "rb") : nullptr};
    if (file.f == nullptr)
        throw "Unable to load file";
    // Staying at -1 lets one test catch both a failed seek and a failed ftell.
    long length = -1;
    if (std::fseek(file.f, 0, SEEK_END) == 0)
        length = std::ftell(file.f);
    if (length < 0 || std::fseek(file.f, 0, SEEK_SET) != 0)
        throw "Unable to load file";

    const uint32_t savedAlignment = m_alignment;
    // Allocate reads m_alignment, so it is swapped for this one call and restored before any throw
    // below.
    m_alignment = alignment;
    void* block = length <= long(0xFFFFFFFFu) ? Allocate(uint32_t(length)) : nullptr;
    if (out != nullptr)
        *out = block;
    m_alignment = savedAlignment;
    if (block == nullptr)
        throw "Failed to allocate memory for file";
    if (std::fread(block, 1, size_t(length), file.f) != size_t(length))
        throw "Bytes read in do not match file size";
    // With a 16-aligned base, 5 bytes used, alignment 16 and a 20-byte file, the block starts at
    // 16 and the result is 36 - 5 = 31.
    return GetUsedSize() - usedBefore;
}

void LinearArena::InstallAsGlobal()
{
    if (g_globalArena == this)
        return;
    // Only one global arena: the previous one hands the hooks back first.
    if (g_globalArena != nullptr)
        UninstallGlobal();
    // Saved only after the previous arena has uninstalled; otherwise these would capture this
    // file's own hooks and the real ones would be lost.
    g_savedMalloc = ko::core::MallocHook;
    g_savedRealloc = ko::core::ReallocHook;
    g_savedFree = ko::core::FreeHook;
    g_globalArena = this;
    ko::core::MallocHook = GlobalMallocHook;
    ko::core::ReallocHook = GlobalReallocHook;
    ko::core::FreeHook = GlobalFreeHook;
}

void LinearArena::UninstallGlobal()
{
    if (g_globalArena == nullptr)
        return;
    ko::core::MallocHook = g_savedMalloc;
    ko::core::ReallocHook = g_savedRealloc;
    ko::core::FreeHook = g_savedFree;
    g_globalArena = nullptr;
}

bool LinearArena::IsGlobal() const
{
    return g_globalArena == this;
}

void* LinearArena::GlobalAllocate(uint32_t size)
{
    return g_globalArena != nullptr ? g_globalArena->Allocate(size) : nullptr;
}

void* LinearArena::GlobalAllocate(uint32_t count, uint32_t size)
{
    uint64_t total = uint64_t(count) * size;
    if (g_globalArena == nullptr)
        return nullptr;
    // 0x10000 records of 0x10000 bytes make 0x100000000, which cut to 32 bits would be a request
    // for 0 bytes.
    if (total > 0xFFFFFFFFull)
    {
        g_globalArena->m_lastBlock = nullptr;
        return nullptr;
    }
    return g_globalArena->Allocate(uint32_t(total));
}

int LinearArena::GlobalFree(void* memory)
{
    (void)memory;
    return 0;
}
