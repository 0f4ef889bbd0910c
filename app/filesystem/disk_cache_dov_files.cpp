#include "app/filesystem/disk_cache_dov_files.h"

#include "app/filesystem/dov_file_operation.h"
#include "app/filesystem/dov_file_system.h"
#include "core/text/bounded_print.h"
#include "platform/file_io.h"

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

DiskCacheDovFiles::DiskCacheDovFiles(const DovFileDevice* fileDevice) : m_fileDevice(fileDevice) {}

DiskCacheDovFiles::~DiskCacheDovFiles()
{
    // The copy cache closes what it opens; anything left would hold a device record for good.
    for (Handle& handle : m_handles)
    {
        if (handle.inUse)
            Close(&handle);
    }
}

void* DiskCacheDovFiles::Open(const char* path, uint32_t mode)
{
    if (!path)
        return nullptr;
    DovFileOperation operation;
    operation.Open(path, mode, Priority);
    operation.Wait();
    if (operation.Result() != DovResultOk || !operation.File())
        return nullptr;
    {
        AutoMutex hold(m_lock);
        for (Handle& handle : m_handles)
        {
            if (!handle.inUse)
            {
                handle = Handle{operation.Device(), operation.File(), true};
                return &handle;
            }
        }
    }
    // No handle left: the file must not stay open behind the caller's back.
    DovFileOperation close;
    close.Close(operation.Device(), operation.File(), Priority);
    close.Wait();
    return nullptr;
}

void* DiskCacheDovFiles::Create(const char* path)
{
    void* file = Open(path, CreateMode);
    // Create-new refuses a file that is already there (a copy registered again); the copy cache
    // wants it emptied, not kept.
    return file ? file : Open(path, RewriteMode);
}

void* DiskCacheDovFiles::OpenRead(const char* path)
{
    return Open(path, DovModeRead);
}

bool DiskCacheDovFiles::Lookup(void* handle, DovDevice** device, void** file)
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(handle);
    const uintptr_t base = reinterpret_cast<uintptr_t>(&m_handles[0]);
    if (address < base || address >= base + sizeof m_handles || (address - base) % sizeof(Handle) != 0)
        return false;
    AutoMutex hold(m_lock);
    const Handle& h = m_handles[(address - base) / sizeof(Handle)];
    if (!h.inUse)
        return false;
    *device = h.device;
    *file = h.file;
    return true;
}

bool DiskCacheDovFiles::Write(void* file, uint64_t position, const void* data, uint32_t size)
{
    DovDevice* device = nullptr;
    void* deviceFile = nullptr;
    if (!Lookup(file, &device, &deviceFile) || (!data && size != 0))
        return false;
    DovFileOperation operation;
    operation.Write(device, deviceFile, position, data, size, Priority);
    operation.Wait();
    // A short write lost data just as a failed one did.
    return operation.Result() == DovResultOk && operation.Value() == size;
}

uint32_t DiskCacheDovFiles::Read(void* file, uint64_t position, void* data, uint32_t size)
{
    DovDevice* device = nullptr;
    void* deviceFile = nullptr;
    if (!Lookup(file, &device, &deviceFile) || !data || size == 0)
        return 0;
    DovFileOperation operation;
    operation.Read(device, deviceFile, position, data, size, Priority);
    operation.Wait();
    if (operation.Result() != DovResultOk)
        return 0;
    return operation.Value() < size ? uint32_t(operation.Value()) : size;
}

void DiskCacheDovFiles::Close(void* file)
{
    DovDevice* device = nullptr;
    void* deviceFile = nullptr;
    if (!Lookup(file, &device, &deviceFile))
        return;
    {
        AutoMutex hold(m_lock);
        static_cast<Handle*>(file)->inUse = false;
    }
    // A refused close (the file system closing) leaves the device record to the device's own
    // end; there is nothing else to do with it.
    DovFileOperation operation;
    operation.Close(device, deviceFile, Priority);
    operation.Wait();
}

bool DiskCacheDovFiles::LocalPath(const char* path, bool allowMissingLast, char* out, size_t outSize) const
{
    DovFileSystem* fs = DovFileSystem::Instance();
    if (!path || !m_fileDevice || !fs || fs->IsClosing())
        return false;
    // A path without a device is taken relative to the root, as the file system takes it.
    char joined[DovRootSize + DovRequestPathSize];
    if (!std::strchr(path, ':'))
    {
        const int n = FormatToBuffer(joined, sizeof joined, "%s%s", fs->Root(), path);
        if (n < 0 || size_t(n) + 1 >= sizeof joined)
            return false;
        path = joined;
    }
    const char* colon = std::strchr(path, ':');
    if (!colon || size_t(colon - path) >= DovDeviceNameSize)
        return false;
    char name[DovDeviceNameSize];
    std::memcpy(name, path, size_t(colon - path));
    name[colon - path] = 0;
    if (fs->FindDevice(name) != m_fileDevice)
        return false;

    char systemPath[DovSystemPathSize];
    char posix[platform::FilePathCapacity];
    if (!DovFileDevice::BuildSystemPath(colon + 1, systemPath, sizeof systemPath) ||
        !platform::PosixPathFromDrivePath(systemPath, posix, sizeof posix) ||
        !platform::ResolvePathNoCase(posix, allowMissingLast, out, outSize))
        return false;
    // The same rule as the device's opens: strictly inside the data root, never the root itself.
    const char* root = m_fileDevice->DataRoot();
    const size_t rootLength = std::strlen(root);
    if (rootLength == 0)
        return false;
    if (rootLength == 1 && root[0] == '/')
        return out[0] == '/' && out[1] != 0;
    return std::strncmp(out, root, rootLength) == 0 && out[rootLength] == '/' && out[rootLength + 1] != 0;
}

bool DiskCacheDovFiles::Delete(const char* path)
{
    if (!path)
        return false;
    DovFileOperation operation;
    operation.Delete(path, Priority);
    operation.Wait();
    if (operation.Result() == DovResultOk)
        return true;
    if (operation.Result() == DovResultClosing)
        return false;
    // The disk device has no delete of its own and answers -2; its files go directly.
    char local[platform::FilePathCapacity];
    if (!LocalPath(path, false, local, sizeof local))
        return false;
    struct stat st;
    return lstat(local, &st) == 0 && !S_ISDIR(st.st_mode) && unlink(local) == 0;
}

bool DiskCacheDovFiles::EmptyFolder(const char* path)
{
    char local[platform::FilePathCapacity];
    if (!LocalPath(path, false, local, sizeof local))
        return false;
    DIR* folder = opendir(local);
    if (!folder)
        return false;
    bool all = true;
    while (const dirent* entry = readdir(folder))
    {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        char file[platform::FilePathCapacity];
        const int n = FormatToBuffer(file, sizeof file, "%s/%s", local, entry->d_name);
        struct stat st;
        if (n < 0 || size_t(n) + 1 >= sizeof file || lstat(file, &st) != 0)
        {
            all = false;
            continue;
        }
        // Files only: the copies are plain files, and a folder someone put here is not ours.
        if (!S_ISDIR(st.st_mode) && unlink(file) != 0)
            all = false;
    }
    closedir(folder);
    return all;
}

bool DiskCacheDovFiles::CreateFolder(const char* path)
{
    char local[platform::FilePathCapacity];
    if (!LocalPath(path, true, local, sizeof local))
        return false;
    if (mkdir(local, 0755) == 0)
        return true;
    struct stat st;
    return errno == EEXIST && stat(local, &st) == 0 && S_ISDIR(st.st_mode);
}

uint32_t DiskCacheDovFiles::OpenCount()
{
    AutoMutex hold(m_lock);
    uint32_t count = 0;
    for (const Handle& handle : m_handles)
        count += handle.inUse ? 1u : 0u;
    return count;
}
