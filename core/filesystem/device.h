#pragma once
#include "core/text/intrusive_list.h"

#include <cstdint>

namespace ko::core::filesystem
{
class FileHandle;
class RequestManager;

// What a directory search reports for one entry. The times and the size are eight u32 words in
// the order the game's tools know: creation, access and write times as {low, high} 100 ns counts
// since 1601, then the size as {high, low}.
struct FindData
{
    uint32_t flags; // bit 0 read-only, bit 1 directory
    uint32_t creationTimeLow;
    uint32_t creationTimeHigh;
    uint32_t accessTimeLow;
    uint32_t accessTimeHigh;
    uint32_t writeTimeLow;
    uint32_t writeTimeHigh;
    uint32_t sizeHigh;
    uint32_t sizeLow;
    char name[256];
};
constexpr uint32_t FindDataReadOnly = 1u << 0;
constexpr uint32_t FindDataDirectory = 1u << 1;

// Read returns this when the transfer goes on in the device and must be finished later.
constexpr uint32_t TransferPending = 0xFFFFFFFFu;
constexpr uint32_t NoTransferLimit = 0xFFFFFFFFu;

// One storage place, reached by one or more names ending in ':'. The first name is the primary
// one. File records are the device's own; the file system only passes them back.
class Device
{
public:
    Device() = default;
    virtual ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    virtual bool Mount() { return true; }
    // Frees the name entries.
    virtual void Unmount();
    // A device that keeps its files inside another file sets *owner to that file's handle, so
    // transfers run on that file's queue; otherwise it leaves *owner alone.
    virtual void* Open(const char* path, uint32_t mode, FileHandle** owner) = 0;
    virtual void Close(void* file) = 0;
    // Bytes read, or TransferPending.
    virtual uint32_t Read(void* file, void* buffer, uint32_t size, Device* ownerDevice, void* ownerFile) = 0;
    virtual uint32_t Write(void* file, const void* buffer, uint32_t size, Device* ownerDevice,
                           void* ownerFile);
    virtual uint64_t Seek(void* file, uint64_t position, uint32_t origin, Device* ownerDevice,
                          void* ownerFile) = 0;
    virtual uint64_t GetSize(void* file) = 0;
    virtual bool SetSize(void* file, uint64_t size);
    virtual uint64_t GetPhysicalPosition(void* file);
    virtual uint32_t GetMaxTransfer();
    virtual bool Delete(const char* path);
    virtual bool Rename(const char* oldPath, const char* newPath);
    virtual uint32_t BeginPending(void* file);
    virtual uint32_t FinishPending(void* file, uint32_t token, uint32_t* bytes);
    virtual RequestManager* PendingContext(void* file);
    virtual void* FindFirst(const char* pattern, FindData* out);
    virtual bool FindNext(void* find, FindData* out);
    virtual bool FindClose(void* find);
    virtual bool CreateDirectory(const char* path);
    virtual bool RemoveDirectory(const char* path);
    virtual bool GetFileName(void* file, char* buffer, uint32_t capacity);

    // Appends a name of at most 15 characters (longer ones are refused).
    bool AddName(const char* name);
    // The first name, or "" when the device has none.
    const char* PrimaryName() const;
    // True when one of the names equals name without regard to ASCII case.
    bool HasName(const char* name) const;

private:
    IntrusiveList m_names;
};

// "null:": opens nothing, transfers nothing, every position and size is 0.
class NullDevice final : public Device
{
public:
    void* Open(const char*, uint32_t, FileHandle**) override { return nullptr; }
    void Close(void*) override {}
    uint32_t Read(void*, void*, uint32_t, Device*, void*) override { return 0; }
    uint32_t Write(void*, const void*, uint32_t, Device*, void*) override { return 0; }
    uint64_t Seek(void*, uint64_t, uint32_t, Device*, void*) override { return 0; }
    uint64_t GetSize(void*) override { return 0; }
};
} // namespace ko::core::filesystem
