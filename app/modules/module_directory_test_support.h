#pragma once
#include "app/modules/module_directory.h"

// Every inbox and handle slot of the directory as a test found them, put back when it ends.
class ModuleDirectorySnapshot
{
public:
    ModuleDirectorySnapshot()
    {
        ModuleDirectory& d = GetModuleDirectory();
        for (uint32_t i = 0; i < ModuleDirectory::kInboxSlots; ++i)
            m_inboxes[i] = d.GetInboxSlot(InboxSlot(i));
        for (uint32_t i = 0; i < ModuleDirectory::kHandleSlots; ++i)
            m_handles[i] = d.GetHandleSlot(HandleSlot(i));
    }
    ~ModuleDirectorySnapshot()
    {
        ModuleDirectory& d = GetModuleDirectory();
        for (uint32_t i = 0; i < ModuleDirectory::kInboxSlots; ++i)
            d.SetInboxSlot(InboxSlot(i), m_inboxes[i]);
        for (uint32_t i = 0; i < ModuleDirectory::kHandleSlots; ++i)
            d.SetHandleSlot(HandleSlot(i), m_handles[i]);
    }
    ModuleDirectorySnapshot(const ModuleDirectorySnapshot&) = delete;
    ModuleDirectorySnapshot& operator=(const ModuleDirectorySnapshot&) = delete;

    // Empties every slot, for a test of what nothing published gives.
    void ClearAll()
    {
        ModuleDirectory& d = GetModuleDirectory();
        for (uint32_t i = 0; i < ModuleDirectory::kInboxSlots; ++i)
            d.SetInboxSlot(InboxSlot(i), nullptr);
        for (uint32_t i = 0; i < ModuleDirectory::kHandleSlots; ++i)
            d.SetHandleSlot(HandleSlot(i), nullptr);
    }

private:
    void* m_inboxes[ModuleDirectory::kInboxSlots];
    void* m_handles[ModuleDirectory::kHandleSlots];
};
