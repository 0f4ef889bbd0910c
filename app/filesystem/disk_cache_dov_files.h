#pragma once
#include "app/filesystem/disk_cache_files.h"
#include "app/filesystem/dov_file_device.h"
#include "core/threads/mutex.h"

#include <cstddef>
#include <cstdint>

// The copy cache's file calls on the game's file system. Every file call is one request of the
// published file system at the copy cache's priority, waited for on the calling thread; a
// refusal because the file system is closing (-3) fails like any other error.
//
// The file system has no request that lists, empties or makes a folder, and the disk device
// answers every delete as unsupported. Those calls therefore work on the disk device's files
// directly, from the calling thread, with the same path rules the device applies to an open:
// the path must name the disk device given here and stay under its data root.
class DiskCacheDovFiles : public DiskCacheFiles
{
public:
    static constexpr int32_t Priority = 50;
    // Read-write, create new: what the copy cache asks for.
    static constexpr uint32_t CreateMode = DovModeReadWrite | DovModeCreateNew;
    // Read-write on the file that is already there, emptied.
    static constexpr uint32_t RewriteMode = DovModeReadWrite | DovModeTruncateExisting;
    static constexpr uint32_t HandleCount = DovFileRecordCount;

    // fileDevice: the disk device mounted in the published file system (null: every folder
    // call and the direct delete fail).
    explicit DiskCacheDovFiles(const DovFileDevice* fileDevice);
    ~DiskCacheDovFiles() override;
    DiskCacheDovFiles(const DiskCacheDovFiles&) = delete;
    DiskCacheDovFiles& operator=(const DiskCacheDovFiles&) = delete;

    void* Create(const char* path) override;
    void* OpenRead(const char* path) override;
    bool Write(void* file, uint64_t position, const void* data, uint32_t size) override;
    uint32_t Read(void* file, uint64_t position, void* data, uint32_t size) override;
    void Close(void* file) override;
    bool Delete(const char* path) override;
    bool EmptyFolder(const char* path) override;
    bool CreateFolder(const char* path) override;

    // Files this adapter has open (tests and diagnostics).
    uint32_t OpenCount();

private:
    struct Handle
    {
        DovDevice* device;
        void* file;
        bool inUse;
    };

    void* Open(const char* path, uint32_t mode);
    // The device and file behind a handle of ours; false for anything else.
    bool Lookup(void* handle, DovDevice** device, void** file);
    // The POSIX path of a game path on the disk device, under its data root; false when the
    // file system is gone or closing, the path names another device, or it leaves the root.
    bool LocalPath(const char* path, bool allowMissingLast, char* out, size_t outSize) const;

    const DovFileDevice* m_fileDevice;
    Mutex m_lock;
    Handle m_handles[HandleCount] = {};
};
