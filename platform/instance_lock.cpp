/*
 * Keeps one process at a time holding a named lock, using flock on a file in a per-user folder.
 * Acquiring checks the name, finds the folder, opens the file and tries the lock without waiting.
 * The winner writes its process id into the file and gets the descriptor as its lock; a loser can
 * read that id to learn who holds it.
 */
#include "platform/instance_lock.h"

#include "platform/debug_output.h"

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

// Accepts 1 to 63 characters; the 64th arrives with n at 63 and is refused. With no slash and no
// leading dot, the name stays a single visible file inside the folder.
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
// Gives 0 when no id can be read, as when the holder has locked the file but not yet written to
// it.
int32_t ReadHolderId(int fd)
{
    char text[16] = {};
    const ssize_t got = pread(fd, text, sizeof text - 1, 0);
    if (got <= 0)
        return 0;
    char* end = nullptr;
    const long pid = std::strtol(text, &end, 10);
    return end != text && pid > 0 && pid <= 0x7FFFFFFF ? int32_t(pid) : 0;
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
        // snprintf returns the length it needed, so a 256-character path does not fit a 256-byte
        // buffer.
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
    // An existing folder passed mkdir, so ownership and mode are checked here; lstat makes a
    // symbolic link fail the directory test.
    if (lstat(out, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 0077) != 0)
    {
        out[0] = 0;
        return false;
    }
    return true;
}

int32_t AcquireInstanceLock(const char* name, InstanceLockHolder* holder)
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
    if (holder != nullptr)
    {
        std::memcpy(holder->path, path, size_t(n) + 1);
        holder->pid = 0;
    }
    // No O_TRUNC, since opening comes before locking and would wipe a live holder's id.
    const int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return kInstanceLockFailed;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0)
    {
        // Saved first because the calls below may change errno.
        const int error = errno;
        if (error == EWOULDBLOCK && holder != nullptr)
            holder->pid = ReadHolderId(fd);
        close(fd);
        return error == EWOULDBLOCK ? kInstanceLockHeld : kInstanceLockFailed;
    }
    // The file outlives a holder that died (its lock went with it); whoever takes it over writes
    // its own id over the dead one's.
    char text[16];
    const int length = std::snprintf(text, sizeof text, "%d\n", int(getpid()));
    if (ftruncate(fd, 0) != 0 || pwrite(fd, text, size_t(length), 0) != length)
        platform::DebugOutput("InstanceLock: cannot write this process's id into the lock file\n");
    return fd;
}

// Closing drops the lock but leaves the file in place.
void ReleaseInstanceLock(int32_t lock)
{
    if (lock >= 0)
        close(lock);
}
} // namespace platform
