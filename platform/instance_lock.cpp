#include "platform/instance_lock.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{
namespace
{
bool IsAbsoluteFolder(const char* path)
{
    return path != nullptr && path[0] == '/';
}

bool IsSafeName(const char* name)
{
    if (name == nullptr || name[0] == 0 || name[0] == '.')
        return false;
    size_t n = 0;
    for (const char* p = name; *p; ++p, ++n)
    {
        const char c = *p;
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '-' || c == '_' || c == '.';
        if (!ok || n >= 63)
            return false;
    }
    return true;
}
} // namespace

bool GetRuntimeFolder(char* out, uint32_t size)
{
    if (out == nullptr || size == 0)
        return false;
    out[0] = 0;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (IsAbsoluteFolder(runtime))
    {
        const int n = std::snprintf(out, size, "%s", runtime);
        if (n <= 0 || uint32_t(n) >= size)
        {
            out[0] = 0;
            return false;
        }
        return true;
    }
    // Without a runtime folder use one of our own; it must be ours alone, or another user could
    // hold our lock or answer our requests.
    const int n = std::snprintf(out, size, "/tmp/dovgame-%u", unsigned(getuid()));
    if (n <= 0 || uint32_t(n) >= size)
    {
        out[0] = 0;
        return false;
    }
    if (mkdir(out, 0700) != 0 && errno != EEXIST)
    {
        out[0] = 0;
        return false;
    }
    struct stat st;
    if (lstat(out, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 0077) != 0)
    {
        out[0] = 0;
        return false;
    }
    return true;
}

int32_t AcquireInstanceLock(const char* name)
{
    if (!IsSafeName(name))
        return kInstanceLockFailed;
    char folder[256];
    if (!GetRuntimeFolder(folder, sizeof folder))
        return kInstanceLockFailed;
    char path[512];
    const int n = std::snprintf(path, sizeof path, "%s/%s.lock", folder, name);
    if (n <= 0 || size_t(n) >= sizeof path)
        return kInstanceLockFailed;
    const int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return kInstanceLockFailed;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0)
    {
        const int error = errno;
        close(fd);
        return error == EWOULDBLOCK ? kInstanceLockHeld : kInstanceLockFailed;
    }
    return fd;
}

void ReleaseInstanceLock(int32_t lock)
{
    if (lock >= 0)
        close(lock);
}
} // namespace platform
