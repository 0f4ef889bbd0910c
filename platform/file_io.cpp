#include "platform/file_io.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{
namespace
{
std::atomic<const FileWriteWatch*> g_writeWatch{nullptr};

char FoldAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool EqualNoCase(const char* a, const char* b, size_t bLength)
{
    size_t i = 0;
    for (; i < bLength; ++i)
    {
        if (a[i] == 0 || FoldAscii(a[i]) != FoldAscii(b[i]))
            return false;
    }
    return a[i] == 0;
}

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

// Appends "/" and a component of the given length; false when it does not fit.
bool AppendComponent(char* out, size_t& length, size_t outSize, const char* component, size_t componentLength)
{
    if (length + 1 + componentLength + 1 > outSize)
        return false;
    out[length++] = '/';
    std::memcpy(out + length, component, componentLength);
    length += componentLength;
    out[length] = 0;
    return true;
}

// Copies the components of text into out as "/a/b/c", dropping empty and "." components.
bool AppendComponents(const char* text, char* out, size_t& length, size_t outSize)
{
    const char* p = text;
    while (*p)
    {
        while (IsSeparator(*p))
            ++p;
        const char* start = p;
        while (*p && !IsSeparator(*p))
            ++p;
        const size_t n = size_t(p - start);
        if (n == 0 || (n == 1 && start[0] == '.'))
            continue;
        if (n == 2 && start[0] == '.' && start[1] == '.')
            return false;
        if (!AppendComponent(out, length, outSize, start, n))
            return false;
    }
    return true;
}
} // namespace

bool PosixPathFromDrivePath(const char* drivePath, char* out, size_t outSize)
{
    if (!drivePath || !out || outSize < 2)
        return false;
    out[0] = 0;
    size_t length = 0;
    if (IsSeparator(drivePath[0]) && IsSeparator(drivePath[1]))
    {
        // A network path: the host name leads like a drive does.
        if (!AppendComponents(drivePath + 2, out, length, outSize))
            return false;
    }
    else
    {
        const char* colon = std::strchr(drivePath, ':');
        if (!colon || colon == drivePath || !IsSeparator(colon[1]))
            return false;
        for (const char* c = drivePath; c < colon; ++c)
        {
            if (IsSeparator(*c))
                return false;
        }
        const size_t driveLength = size_t(colon - drivePath);
        if ((driveLength == 1 && drivePath[0] == '.') ||
            (driveLength == 2 && drivePath[0] == '.' && drivePath[1] == '.'))
            return false;
        if (!AppendComponent(out, length, outSize, drivePath, driveLength))
            return false;
        if (!AppendComponents(colon + 1, out, length, outSize))
            return false;
    }
    if (length == 0)
    {
        out[0] = '/';
        out[1] = 0;
    }
    return true;
}

bool ResolvePathNoCase(const char* posixPath, bool allowMissingLast, char* out, size_t outSize)
{
    if (!posixPath || posixPath[0] != '/' || !out || outSize < 2)
        return false;
    size_t length = 0;
    out[0] = 0;
    const char* p = posixPath;
    while (*p)
    {
        while (*p == '/')
            ++p;
        const char* start = p;
        while (*p && *p != '/')
            ++p;
        const size_t n = size_t(p - start);
        if (n == 0)
            continue;
        const char* rest = p;
        while (*rest == '/')
            ++rest;
        const bool last = *rest == 0;

        const size_t folderLength = length;
        if (!AppendComponent(out, length, outSize, start, n))
            return false;
        struct stat st;
        if (lstat(out, &st) == 0)
            continue;

        // Not there as written: look for the same name in another case.
        out[folderLength] = 0;
        DIR* folder = opendir(folderLength == 0 ? "/" : out);
        bool found = false;
        if (folder)
        {
            while (dirent* entry = readdir(folder))
            {
                if (EqualNoCase(entry->d_name, start, n))
                {
                    length = folderLength;
                    found = AppendComponent(out, length, outSize, entry->d_name, std::strlen(entry->d_name));
                    if (!found)
                    {
                        closedir(folder);
                        return false;
                    }
                    break;
                }
            }
            closedir(folder);
        }
        if (!found)
        {
            if (!(last && allowMissingLast))
                return false;
            length = folderLength;
            if (!AppendComponent(out, length, outSize, start, n))
                return false;
        }
    }
    if (length == 0)
    {
        out[0] = '/';
        out[1] = 0;
    }
    return true;
}

int FileOpen(const char* posixPath, bool readWrite, FileCreation creation)
{
    if (!posixPath || !posixPath[0])
        return -1;
    int flags = (readWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC;
    switch (creation)
    {
    case FileCreation::OpenExisting:
        break;
    case FileCreation::CreateNew:
        flags |= O_CREAT | O_EXCL;
        break;
    case FileCreation::TruncateExisting:
        flags |= O_TRUNC;
        break;
    case FileCreation::CreateAlways:
        flags |= O_CREAT | O_TRUNC;
        break;
    case FileCreation::CreateAlwaysNoFollow:
        flags |= O_CREAT | O_TRUNC | O_NOFOLLOW;
        break;
    }
    int fd;
    do
    {
        fd = open(posixPath, flags, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode))
    {
        // A folder is not a file to the game.
        close(fd);
        return -1;
    }
    return fd;
}

bool FileRead(int file, void* buffer, uint32_t size, uint32_t* bytes)
{
    uint32_t done = 0;
    if (!buffer && size != 0)
    {
        if (bytes)
            *bytes = 0;
        return false;
    }
    while (done < size)
    {
        const ssize_t n = read(file, static_cast<char*>(buffer) + done, size - done);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            if (bytes)
                *bytes = done;
            return false;
        }
        if (n == 0)
            break;
        done += uint32_t(n);
    }
    if (bytes)
        *bytes = done;
    return true;
}

bool FileWrite(int file, const void* buffer, uint32_t size, uint32_t* bytes)
{
    uint32_t done = 0;
    if (!buffer && size != 0)
    {
        if (bytes)
            *bytes = 0;
        return false;
    }
    const FileWriteWatch* watch = g_writeWatch.load(std::memory_order_acquire);
    const uint32_t piece = watch != nullptr && watch->pieceBytes != 0 ? watch->pieceBytes : size;
    while (done < size)
    {
        const uint32_t want = size - done < piece ? size - done : piece;
        const ssize_t n = write(file, static_cast<const char*>(buffer) + done, want);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            if (bytes)
                *bytes = done;
            return false;
        }
        done += uint32_t(n);
        if (watch != nullptr && watch->afterPiece != nullptr)
            watch->afterPiece(watch->context, file, done);
    }
    if (bytes)
        *bytes = done;
    return true;
}

bool FileSeek(int file, uint64_t position)
{
    if (position > uint64_t(INT64_MAX))
        return false;
    return lseek(file, off_t(position), SEEK_SET) == off_t(position);
}

bool FileGetSize(int file, uint64_t* size)
{
    struct stat st;
    if (fstat(file, &st) != 0)
        return false;
    if (size)
        *size = uint64_t(st.st_size);
    return true;
}

bool FileClose(int file)
{
    if (file < 0)
        return false;
    // The descriptor is gone even when close reports an error; never retry it.
    return close(file) == 0;
}

bool FileSync(int file)
{
    if (file < 0)
        return false;
    int r;
    do
    {
        r = fsync(file);
    } while (r != 0 && errno == EINTR);
    return r == 0;
}

bool FileReplace(const char* fromPath, const char* toPath)
{
    if (!fromPath || !toPath || !fromPath[0] || !toPath[0])
        return false;
    const FileWriteWatch* watch = g_writeWatch.load(std::memory_order_acquire);
    if (watch != nullptr && watch->beforeReplace != nullptr)
        watch->beforeReplace(watch->context, fromPath, toPath);
    if (rename(fromPath, toPath) != 0)
        return false;
    // The move itself is only safe once the folder entry is on the disk.
    char folder[FilePathCapacity];
    const char* slash = std::strrchr(toPath, '/');
    const size_t length = slash == nullptr ? 1 : (slash == toPath ? 1 : size_t(slash - toPath));
    if (length >= sizeof folder)
        return false;
    if (slash == nullptr)
        std::memcpy(folder, ".", 2);
    else
    {
        std::memcpy(folder, slash == toPath ? "/" : toPath, length);
        folder[length] = 0;
    }
    const int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = FileSync(fd);
    close(fd);
    return synced;
}

bool FileDelete(const char* path)
{
    return path != nullptr && path[0] != 0 && unlink(path) == 0;
}
void SetFileWriteWatch(const FileWriteWatch* watch)
{
    g_writeWatch.store(watch, std::memory_order_release);
}
} // namespace platform
