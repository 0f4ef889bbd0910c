/*
 * Keeps a device's list of names and supplies the fallback for operations a device need not
 * support. Names are added with AddName, searched by HasName, and freed by Unmount, which the
 * destructor runs as well. The fallbacks report failure, null or zero, so a derived device
 * overrides those it can carry out.
 */
#include "core/filesystem/device.h"

#include "core/filesystem/manager.h"

#include <cstring>
#include <strings.h>

namespace ko::core::filesystem
{
namespace
{
struct DeviceName
{
    // Must stay the first member: list nodes are cast straight back to DeviceName.
    IntrusiveListNode links;
    char name[16];
};
} // namespace

Device::~Device()
{
    // Named explicitly because the derived part is already gone by now; after an earlier Unmount
    // the list is empty and this does nothing.
    Device::Unmount();
}

void Device::Unmount()
{
    // Each node leaves the list before it is freed, and the size must match the one AddName
    // allocated.
    while (IntrusiveListNode* node = ListPopFront(m_names))
        FileSystemFree(node, sizeof(DeviceName));
}

bool Device::AddName(const char* name)
{
    // Fifteen characters plus the terminator fill the 16-byte field.
    if (!name || std::strlen(name) > 15)
        return false;
    auto* entry = static_cast<DeviceName*>(FileSystemAllocate(sizeof(DeviceName), 8));
    if (!entry)
        return false;
    entry->links = IntrusiveListNode{};
    std::strcpy(entry->name, name);
    ListPushBack(m_names, &entry->links);
    return true;
}

const char* Device::PrimaryName() const
{
    if (!m_names.first)
        return "";
    return reinterpret_cast<const DeviceName*>(m_names.first)->name;
}

bool Device::HasName(const char* name) const
{
    for (const IntrusiveListNode* node = m_names.first; node; node = node->next)
        if (::strcasecmp(reinterpret_cast<const DeviceName*>(node)->name, name) == 0)
            return true;
    return false;
}

uint32_t Device::Write(void*, const void*, uint32_t, Device*, void*)
{
    return 0;
}
bool Device::SetSize(void*, uint64_t)
{
    return false;
}
uint64_t Device::GetPhysicalPosition(void*)
{
    return 0;
}
uint32_t Device::GetMaxTransfer()
{
    return NoTransferLimit;
}
bool Device::Delete(const char*)
{
    return false;
}
bool Device::Rename(const char*, const char*)
{
    return false;
}
uint32_t Device::BeginPending(void*)
{
    return 0;
}
uint32_t Device::FinishPending(void*, uint32_t, uint32_t* bytes)
{
    // Clears the count, so a caller does not read a stale one.
    if (bytes)
        *bytes = 0;
    return 0;
}
RequestManager* Device::PendingContext(void*)
{
    return nullptr;
}
void* Device::FindFirst(const char*, FindData*)
{
    return nullptr;
}
bool Device::FindNext(void*, FindData*)
{
    return false;
}
bool Device::FindClose(void*)
{
    return false;
}
bool Device::CreateDirectory(const char*)
{
    return false;
}
bool Device::RemoveDirectory(const char*)
{
    return false;
}
bool Device::GetFileName(void*, char*, uint32_t)
{
    return false;
}
} // namespace ko::core::filesystem
