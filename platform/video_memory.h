#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The run-time loaded display library the renderer asks for local video memory. Only the one
// library name the renderer loads ("ddraw.dll") is answered, with its two entry points: an
// enumeration of the display drivers attached to monitors, and the creation of a display object
// that reports its video memory. Tests say whether the library is there and what it reports.
namespace platform
{
constexpr uint32_t kEnumerateAttachedSecondaryDevices = 0x1;
constexpr uint32_t kVideoMemoryLocal = 0x10004000; // video memory, local to the adapter

struct DisplayDriverGuid
{
    uint8_t bytes[16];
};

struct DisplayDriverEntry
{
    DisplayDriverGuid guid{};
    uintptr_t monitor = 0;
    std::string description;
    std::string driverName;
    uint32_t localVideoMemory = 0;
};

struct VideoMemoryConfig
{
    bool libraryPresent = true;
    bool hasEnumerate = true;
    bool hasCreate = true;
    bool createFails = false;
    bool queryFails = false;
    std::vector<DisplayDriverEntry> drivers;
};
VideoMemoryConfig& GetVideoMemoryConfig();
// One driver with an all-zero guid on the software adapter's monitor, reporting 512 MiB.
void ResetVideoMemoryConfig();
// What was asked of the library, one line per call.
std::vector<std::string>& VideoMemoryCallLog();

class DisplayMemoryObject
{
public:
    // The newer interface of the same object (reference added).
    int32_t QueryNewestInterface(DisplayMemoryObject** out);
    int32_t GetAvailableVideoMemory(uint32_t caps, uint32_t* total, uint32_t* available);
    uint32_t Release();

private:
    uint32_t m_refs = 1;
    uint32_t m_memory = 0;
    friend int32_t CreateDisplayObject(const DisplayDriverGuid*, DisplayMemoryObject**, void*);
};

// Returns non-zero to go on enumerating.
using DisplayDriverCallback = int32_t (*)(const DisplayDriverGuid* guid, const char* description,
                                          const char* driverName, void* context, uintptr_t monitor);
using DisplayEnumerateEntry = int32_t (*)(DisplayDriverCallback callback, void* context, uint32_t flags);
using DisplayCreateEntry = int32_t (*)(const DisplayDriverGuid* guid, DisplayMemoryObject** out, void* outer);

int32_t EnumerateDisplayDrivers(DisplayDriverCallback callback, void* context, uint32_t flags);
// A null or all-zero guid means the primary driver.
int32_t CreateDisplayObject(const DisplayDriverGuid* guid, DisplayMemoryObject** out, void* outer);

using LibraryHandle = void*;
// Null for any library but the display library, and for it while it is absent.
LibraryHandle LoadSystemLibrary(const char* name);
// "DirectDrawEnumerateExA" and "DirectDrawCreate", while configured present; else null.
void* FindLibraryEntry(LibraryHandle library, const char* name);
void FreeSystemLibrary(LibraryHandle library);
} // namespace platform
