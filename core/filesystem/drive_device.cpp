/*
 * Serves file requests from the host file system by turning drive paths into host paths under one
 * root folder and making POSIX calls on them. Operations that take a path go through ToHostPath
 * first, which checks the length, maps the path and settles its letter case. Open and FindFirst
 * hand out records as opaque pointers, and the caller gives each one back once, through Close or
 * FindClose. Transfers use the position cached in the record, so Seek makes no host call.
 */
#include "core/filesystem/drive_device.h"

#include "core/filesystem/host_path.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ko::core::filesystem
{
namespace
{
struct DriveFile
{
    int descriptor;
    // Offset of the next transfer. pread and pwrite do not move the descriptor's own offset, so
    // the position lives only here.
    uint64_t position;
    // The extra byte is for the terminator: ToHostPath still accepts a path of exactly
    // MaxPathLength characters.
    char path[MaxPathLength + 1]; // the drive path as opened
};

struct DriveFind
{
    // Also the search's cursor: each readdir moves it, so the next call goes on after the last
    // match.
    DIR* directory;
    char folder[MaxPathLength * 2];
    char pattern[MaxPathLength];
};

// Cuts what does not fit and still terminates it: with capacity 4, "abcdef" becomes "abc".
// Capacity 0 writes nothing, since capacity - 1 would wrap around.
void CopyText(char* out, uint32_t capacity, const char* text)
{
    if (capacity == 0)
        return;
    const size_t n = std::min<size_t>(std::strlen(text), capacity - 1);
    std::memcpy(out, text, n);
    out[n] = 0;
}
} // namespace

DriveDevice::DriveDevice(const char* hostRoot)
{
    CopyText(m_root, sizeof(m_root), hostRoot && *hostRoot ? hostRoot : "/");
    // "/" is kept as the empty root so host paths come out as "/x" rather than "//x".
    size_t n = std::strlen(m_root);
    // Repeated slashes go too, so "/data//" ends as "/data"; n > 0 stops the loop once the text is
    // empty.
    while (n > 0 && m_root[n - 1] == '/')
        m_root[--n] = 0;
}

bool DriveDevice::ToHostPath(const char* path, char* out, uint32_t capacity) const
{
    // The drive path the system is given ("C:" first when the path starts at the drive's top)
    // holds at most 260 characters.
    const bool fromTop = (path[0] == '/' || path[0] == '\\') && path[1] != '\\';
    // With the name "C:", a path from the top may have 258 characters, because 258 + 2 is 260; 259
    // are refused. A path that names its drive is counted as it stands.
    if (std::strlen(path) + (fromTop ? std::strlen(PrimaryName()) : 0) > MaxPathLength)
        return false;
    if (!host::MapToHost(m_root, path, out, capacity))
        return false;
    // Must follow the mapping, as it works on the finished host path in out.
    host::ResolveCase(out, std::strlen(m_root));
    return true;
}

void* DriveDevice::Open(const char* path, uint32_t mode, FileHandle** owner)
{
    (void)owner;
    char hostPath[MaxPathLength * 2];
    if (!path || !ToHostPath(path, hostPath, sizeof(hostPath)))
        return nullptr;

    int flags = (mode & OpenReadWrite) ? O_RDWR : O_RDONLY;
    // The bits are one field, not separate flags: OpenAlways (6) is OpenCreateNew (2) and
    // OpenTruncate (4) together, so the masked value is compared whole. OpenExisting (0) reaches
    // default and adds nothing.
    switch (mode & OpenCreationMask)
    {
    case OpenCreateNew:
        flags |= O_CREAT | O_EXCL;
        break;
    case OpenTruncate:
        flags |= O_TRUNC;
        break;
    case OpenAlways:
        flags |= O_CREAT | O_TRUNC;
        break;
    default:
        break;
    }
    // Truncating needs write access on the host; the game's callers always ask for both.
    if ((flags & O_TRUNC) && !(mode & OpenReadWrite))
        flags = (flags & ~O_RDONLY) | O_RDWR;
    const int descriptor = ::open(hostPath, flags | O_CLOEXEC, 0644);
    if (descriptor < 0)
        return nullptr;
    struct stat info;
    // The host lets a directory be opened read-only, so the type is checked on the descriptor and
    // a directory is refused.
    if (::fstat(descriptor, &info) != 0 || S_ISDIR(info.st_mode))
    {
        ::close(descriptor);
        return nullptr;
    }
    auto* file = static_cast<DriveFile*>(FileSystemAllocate(sizeof(DriveFile), 8));
    if (!file)
    {
        ::close(descriptor);
        return nullptr;
    }
    file->descriptor = descriptor;
    file->position = 0;
    // Keeps the drive path, not the host path, because GetFileName returns this text.
    CopyText(file->path, sizeof(file->path), path);
    return file;
}

void DriveDevice::Close(void* record)
{
    auto* file = static_cast<DriveFile*>(record);
    if (!file)
        return;
    ::close(file->descriptor);
    FileSystemFree(file, sizeof(DriveFile));
}

uint32_t DriveDevice::Read(void* record, void* buffer, uint32_t size, Device*, void*)
{
    auto* file = static_cast<DriveFile*>(record);
    if (!file || (!buffer && size))
        return 0;
    // One read call, as the device has always done: a short count ends the caller's request.
    const ssize_t n = ::pread(file->descriptor, buffer, size, off_t(file->position));
    // End of file and an error both give 0 and leave the position alone.
    if (n <= 0)
        return 0;
    file->position += uint64_t(n);
    return uint32_t(n);
}

uint32_t DriveDevice::Write(void* record, const void* buffer, uint32_t size, Device*, void*)
{
    auto* file = static_cast<DriveFile*>(record);
    if (!file || (!buffer && size))
        return 0;
    uint32_t written = 0;
    // pwrite may take less than asked, so the rest is sent again from where it stopped. Size 0
    // skips the loop and returns 0 without calling the hook.
    while (written < size)
    {
        const ssize_t n = ::pwrite(file->descriptor, static_cast<const uint8_t*>(buffer) + written,
                                   size - written, off_t(file->position + written));
        // Interrupted before a byte was written: the same range is tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            // A result of 0 sets no errno, so ENOSPC is reported in its place.
            if (Manager* manager = Manager::Peek())
                manager->CallWriteErrorHook(uint32_t(n < 0 ? errno : ENOSPC));
            // The cached position has not moved yet, so a failed write leaves it where it was.
            return 0;
        }
        written += uint32_t(n);
    }
    file->position += written;
    return written;
}

// A position past the end is accepted: a read there returns 0, a write extends the file. The
// result shows where the position really is.
uint64_t DriveDevice::Seek(void* record, uint64_t position, uint32_t origin, Device*, void*)
{
    auto* file = static_cast<DriveFile*>(record);
    if (!file)
        return 0;
    (void)origin; // always from the start, as every caller asks
    if (position == file->position)
        return file->position;
    // Reads and writes are positioned, so moving is only a matter of the cached position; a
    // position the host cannot address leaves it where it was.
    if (position <= uint64_t(INT64_MAX))
        file->position = position;
    return file->position;
}

uint64_t DriveDevice::GetSize(void* record)
{
    auto* file = static_cast<DriveFile*>(record);
    struct stat info;
    if (!file || ::fstat(file->descriptor, &info) != 0)
        return 0;
    return uint64_t(info.st_size);
}

// Can shrink or grow the file; the cached position stays. The limit keeps the cast to off_t from
// turning negative.
bool DriveDevice::SetSize(void* record, uint64_t size)
{
    auto* file = static_cast<DriveFile*>(record);
    return file && size <= uint64_t(INT64_MAX) && ::ftruncate(file->descriptor, off_t(size)) == 0;
}

bool DriveDevice::Delete(const char* path)
{
    char hostPath[MaxPathLength * 2];
    return path && ToHostPath(path, hostPath, sizeof(hostPath)) && ::unlink(hostPath) == 0;
}

// As rename does on POSIX, an existing file at the new path is replaced.
bool DriveDevice::Rename(const char* oldPath, const char* newPath)
{
    char from[MaxPathLength * 2];
    char to[MaxPathLength * 2];
    return oldPath && newPath && ToHostPath(oldPath, from, sizeof(from)) &&
           ToHostPath(newPath, to, sizeof(to)) && ::rename(from, to) == 0;
}

bool DriveDevice::CreateDirectory(const char* path)
{
    char hostPath[MaxPathLength * 2];
    return path && ToHostPath(path, hostPath, sizeof(hostPath)) && ::mkdir(hostPath, 0755) == 0;
}

bool DriveDevice::RemoveDirectory(const char* path)
{
    char hostPath[MaxPathLength * 2];
    return path && ToHostPath(path, hostPath, sizeof(hostPath)) && ::rmdir(hostPath) == 0;
}

bool DriveDevice::GetFileName(void* record, char* buffer, uint32_t capacity)
{
    auto* file = static_cast<DriveFile*>(record);
    if (!file || !buffer || capacity == 0)
        return false;
    CopyText(buffer, capacity, file->path);
    return true;
}

// Advances to the next entry that matches the pattern and can be examined; one that vanished since
// readdir is skipped. A null out still advances.
static bool FillNext(DriveFind* find, FindData* out)
{
    while (dirent* entry = ::readdir(find->directory))
    {
        if (!host::MatchPattern(find->pattern, entry->d_name))
            continue;
        // Fits the longest case: 519 folder characters, a slash, a 255-character name and the
        // terminator are 776, which is 520 + 256.
        char full[sizeof(find->folder) + 256];
        std::snprintf(full, sizeof(full), "%s/%s", find->folder, entry->d_name);
        struct stat info;
        if (::stat(full, &info) != 0)
            continue;
        if (out)
        {
            std::memset(out, 0, sizeof(*out));
            if (S_ISDIR(info.st_mode))
                out->flags |= FindDataDirectory;
            if (::access(full, W_OK) != 0)
                out->flags |= FindDataReadOnly;
            const uint64_t creation = host::ToFileTime(info.st_ctim.tv_sec, info.st_ctim.tv_nsec);
            const uint64_t access = host::ToFileTime(info.st_atim.tv_sec, info.st_atim.tv_nsec);
            const uint64_t write = host::ToFileTime(info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
            out->creationTimeLow = uint32_t(creation);
            out->creationTimeHigh = uint32_t(creation >> 32);
            out->accessTimeLow = uint32_t(access);
            out->accessTimeHigh = uint32_t(access >> 32);
            out->writeTimeLow = uint32_t(write);
            out->writeTimeHigh = uint32_t(write >> 32);
            // A size of 5368709120 is stored as high 1 and low 1073741824.
            out->sizeHigh = uint32_t(uint64_t(info.st_size) >> 32);
            out->sizeLow = uint32_t(uint64_t(info.st_size));
            CopyText(out->name, sizeof(out->name), entry->d_name);
        }
        return true;
    }
    return false;
}

void* DriveDevice::FindFirst(const char* pattern, FindData* out)
{
    if (!pattern)
        return nullptr;
    // The folder part goes through the drive mapping; the last component is the pattern.
    const char* slash = nullptr;
    for (const char* p = pattern; *p; ++p)
        if (*p == '/' || *p == '\\')
            slash = p;
    const char* colon = std::strchr(pattern, ':');
    const char* namePart = slash ? slash + 1 : (colon ? colon + 1 : pattern);
    if (std::strlen(namePart) >= MaxPathLength)
        return nullptr;

    char folderPath[MaxPathLength];
    const size_t folderLength = size_t(namePart - pattern);
    if (folderLength >= sizeof(folderPath))
        return nullptr;
    std::memcpy(folderPath, pattern, folderLength);
    folderPath[folderLength] = 0;

    auto* find = static_cast<DriveFind*>(FileSystemAllocate(sizeof(DriveFind), 8));
    if (!find)
        return nullptr;
    if (!ToHostPath(folderPath, find->folder, sizeof(find->folder)))
    {
        FileSystemFree(find, sizeof(DriveFind));
        return nullptr;
    }
    // A search ending in a separator lists the whole folder.
    CopyText(find->pattern, sizeof(find->pattern), *namePart ? namePart : "*");
    find->directory = ::opendir(find->folder);
    // No match counts as failure and frees everything here, so a null result leaves nothing for
    // FindClose.
    if (!find->directory || !FillNext(find, out))
    {
        if (find->directory)
            ::closedir(find->directory);
        FileSystemFree(find, sizeof(DriveFind));
        return nullptr;
    }
    return find;
}

bool DriveDevice::FindNext(void* record, FindData* out)
{
    auto* find = static_cast<DriveFind*>(record);
    // After false the record still exists and must go to FindClose.
    return find && FillNext(find, out);
}

bool DriveDevice::FindClose(void* record)
{
    auto* find = static_cast<DriveFind*>(record);
    if (!find)
        return false;
    ::closedir(find->directory);
    FileSystemFree(find, sizeof(DriveFind));
    return true;
}
} // namespace ko::core::filesystem
