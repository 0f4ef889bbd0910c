/*
 * Resets and fills the process-wide directory of module slots and its two frame arenas. Initialise
 * starts a lifetime, ClearSlotsWithin withdraws the slots of an object that is going away, and
 * ReleaseArenas returns the arena blocks.
 */
#include "app/modules/module_directory.h"

#include "core/memory/default_allocator.h"

#include <initializer_list>

ModuleDirectory& GetModuleDirectory()
{
    static ModuleDirectory directory;
    return directory;
}

bool ModuleDirectory::Initialise(CoreAllocator* global)
{
    for (void*& slot : m_inboxes)
        slot = nullptr;
    for (void*& slot : m_handles)
        slot = nullptr;
    gameFlowHold = 0;

    // The blocks of a previous lifetime went with that lifetime's allocator; only forget them.
    m_updateInput.ClearHeader();
    m_updateOutput.ClearHeader();
    if (global == nullptr)
        global = ko::core::GetDefaultAllocator();
    // Both results are stored before they are combined, so the second arena is attempted even when
    // the first fails.
    const bool input = m_updateInput.Init(global, kUpdateInputBytes, kArenaAlignment);
    const bool output = m_updateOutput.Init(global, kUpdateOutputBytes, kArenaAlignment);

    m_slotCache.Initialise();
    return input && output;
}

void ModuleDirectory::ReleaseArenas()
{
    for (StackArena* arena : {&m_updateInput, &m_updateOutput})
    {
        if (arena->GetParent() != nullptr && arena->GetBase() != nullptr)
            arena->GetParent()->FreeBlocks(
                ko::core::MemoryBlocks{{arena->GetBase(), nullptr, nullptr, nullptr}});
        arena->ClearHeader();
    }
}

void ModuleDirectory::ClearSlotsWithin(const void* object, size_t bytes)
{
    const uintptr_t first = uintptr_t(object);
    // One unsigned comparison covers both ends: with first 1000 and 100 bytes, 1099 gives 99 and
    // is inside, 1100 gives 100 and is not, and 999 wraps to a huge value.
    auto inside = [&](const void* address) { return uintptr_t(address) - first < bytes; };
    for (void*& slot : m_inboxes)
        if (slot != nullptr && inside(slot))
            slot = nullptr;
    for (void*& slot : m_handles)
        if (slot != nullptr && inside(slot))
            slot = nullptr;
}
