#pragma once
#include <cstdint>

// The single-instance guard: an exclusive lock on a file in the user's runtime folder, held for as
// long as the file stays open. A copy that crashes loses its lock with its process, so a stale
// file never keeps the game from starting.
namespace platform
{
// $XDG_RUNTIME_DIR when it is an absolute path, else a folder of our own under /tmp made for
// (and only usable by) this user. No trailing separator. False when neither is usable or the
// text does not fit.
bool GetRuntimeFolder(char* out, uint32_t size);

// Who holds a lock: the lock file's path, and the process id its holder wrote into it (0 when the
// file names none).
struct InstanceLockHolder
{
    char path[512] = {};
    int32_t pid = 0;
};

// Takes the lock named name (letters, digits, '-', '_' and '.', at most 63 characters; a leading
// '.' is refused) and writes this process's id into its file. Returns the held lock (>= 0),
// kInstanceLockHeld when another holder has it, or kInstanceLockFailed when the lock file cannot
// be made. When holder is given it receives the file's path, and the other holder's id when the
// lock is held.
constexpr int32_t kInstanceLockHeld = -2;
constexpr int32_t kInstanceLockFailed = -1;
int32_t AcquireInstanceLock(const char* name, InstanceLockHolder* holder = nullptr);
// Gives a held lock back (the game never does; tests do).
void ReleaseInstanceLock(int32_t lock);
} // namespace platform
