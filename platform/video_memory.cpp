/*
 * Stands in for the display library with a configurable driver list and a log of the calls made. A
 * caller loads the library, looks up an entry point by name, calls it to enumerate drivers or
 * create an object, and asks that object for its memory. The answers come from one shared
 * configuration, filled with defaults on first use, which tests may edit in place.
 */
#include "platform/video_memory.h"

#include <cstring>
#include <strings.h>

#include "platform/software_graphics.h"

namespace platform
{
namespace
{
VideoMemoryConfig g_videoConfig;
bool g_ready = false;
std::vector<std::string> g_videoLog;
// Only the address matters: it is non-null and unique, so FindLibraryEntry can recognise the
// handle by comparing pointers.
int g_library = 0; // its address is the handle

bool IsZero(const DisplayDriverGuid& guid)
{
    for (uint8_t b : guid.bytes)
        if (b != 0)
            return false;
    return true;
}
} // namespace

VideoMemoryConfig& GetVideoMemoryConfig()
{
    if (!g_ready)
        ResetVideoMemoryConfig();
    return g_videoConfig;
}

void ResetVideoMemoryConfig()
{
    // Set here and not in the getter, so that after an explicit reset the first
    // GetVideoMemoryConfig doesn't reset again and lose a test's edits.
    g_ready = true;
    g_videoConfig = VideoMemoryConfig{};
    DisplayDriverEntry entry;
    entry.monitor = GetSoftwareGraphicsConfig().monitor;
    entry.description = "Software display driver";
    entry.driverName = "display";
    // 512 x 2^20 = 536870912 bytes, which fits the 32-bit field.
    entry.localVideoMemory = 512u << 20;
    g_videoConfig.drivers.push_back(entry);
    g_videoLog.clear();
}

std::vector<std::string>& VideoMemoryCallLog()
{
    return g_videoLog;
}

int32_t DisplayMemoryObject::QueryNewestInterface(DisplayMemoryObject** out)
{
    g_videoLog.push_back("QueryNewestInterface");
    // Both pointers are the same object with a shared count, so each needs its own Release: 1
    // becomes 2, and the second Release deletes.
    ++m_refs;
    *out = this;
    return kGraphicsOk;
}

int32_t DisplayMemoryObject::GetAvailableVideoMemory(uint32_t caps, uint32_t* total, uint32_t* available)
{
    g_videoLog.push_back("GetAvailableVideoMemory " + std::to_string(caps));
    if (GetVideoMemoryConfig().queryFails)
        return kGraphicsFail;
    // Either pointer may be null. Both get the same figure, as no use of memory is tracked, and
    // caps is only logged.
    if (total != nullptr)
        *total = m_memory;
    if (available != nullptr)
        *available = m_memory;
    return kGraphicsOk;
}

uint32_t DisplayMemoryObject::Release()
{
    g_videoLog.push_back("ReleaseDisplayObject");
    // The count is copied to a local because m_refs no longer exists once the object has deleted
    // itself.
    const uint32_t left = --m_refs;
    if (left == 0)
        delete this;
    return left;
}

int32_t EnumerateDisplayDrivers(DisplayDriverCallback callback, void* context, uint32_t flags)
{
    g_videoLog.push_back("EnumerateDisplayDrivers " + std::to_string(flags));
    // A driver with an all-zero guid is passed as null. A callback returning 0 ends the walk, and
    // the result is still kGraphicsOk. The callback must not change the driver list while it is
    // being walked.
    for (const DisplayDriverEntry& d : GetVideoMemoryConfig().drivers)
        if (callback(IsZero(d.guid) ? nullptr : &d.guid, d.description.c_str(), d.driverName.c_str(), context,
                     d.monitor) == 0)
            break;
    return kGraphicsOk;
}

int32_t CreateDisplayObject(const DisplayDriverGuid* guid, DisplayMemoryObject** out, void* outer)
{
    (void)outer;
    g_videoLog.push_back(std::string("CreateDisplayObject ") +
                    (guid == nullptr || IsZero(*guid) ? "primary" : "guid"));
    *out = nullptr;
    const VideoMemoryConfig& config = GetVideoMemoryConfig();
    if (config.createFails)
        return kGraphicsFail;
    for (const DisplayDriverEntry& d : config.drivers)
    {
        const bool primary = guid == nullptr || IsZero(*guid);
        // The first match wins. A primary request takes the first driver with an all-zero guid,
        // and a list without one gives kGraphicsFail.
        if ((primary && IsZero(d.guid)) || (!primary && std::memcmp(d.guid.bytes, guid->bytes, 16) == 0))
        {
            auto* object = new DisplayMemoryObject();
            object->m_memory = d.localVideoMemory;
            *out = object;
            return kGraphicsOk;
        }
    }
    return kGraphicsFail;
}

LibraryHandle LoadSystemLibrary(const char* name)
{
    g_videoLog.push_back(std::string("LoadSystemLibrary ") + (name != nullptr ? name : "null"));
    // The library name matches in any case, so "DDRAW.DLL" loads too; the entry names below must
    // match exactly.
    if (name == nullptr || strcasecmp(name, "ddraw.dll") != 0 || !GetVideoMemoryConfig().libraryPresent)
        return nullptr;
    return &g_library;
}

void* FindLibraryEntry(LibraryHandle library, const char* name)
{
    g_videoLog.push_back(std::string("FindLibraryEntry ") + (name != nullptr ? name : "null"));
    const VideoMemoryConfig& config = GetVideoMemoryConfig();
    if (library != &g_library || name == nullptr)
        return nullptr;
    // The caller must cast the result back to DisplayEnumerateEntry, or to DisplayCreateEntry for
    // the other name, before calling it.
    if (std::strcmp(name, "DirectDrawEnumerateExA") == 0 && config.hasEnumerate)
        return reinterpret_cast<void*>(&EnumerateDisplayDrivers);
    if (std::strcmp(name, "DirectDrawCreate") == 0 && config.hasCreate)
        return reinterpret_cast<void*>(&CreateDisplayObject);
    return nullptr;
}

void FreeSystemLibrary(LibraryHandle library)
{
    // Nothing is unloaded; the handle stays valid and the call is only logged.
    g_videoLog.push_back(library == &g_library ? "FreeSystemLibrary" : "FreeSystemLibrary unknown");
}
} // namespace platform
