/*
 * Hands out anonymous memory below 2 GiB and changes its state by page protection. Reserving maps
 * pages without access, Commit opens them, Decommit drops their contents and closes them, and
 * Release unmaps the range. No record of reservations is kept, so callers must remember each
 * address and size.
 */
#include "platform/virtual_memory.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

namespace platform
{
namespace
{
bool IsLow(void* p, size_t size)
{
    uintptr_t a = reinterpret_cast<uintptr_t>(p);
    // The second test rejects a sum that wrapped round to a small number.
    return a + size <= LowMemoryLimit && a + size >= a;
}

void* MapLow(size_t size, int prot)
{
    if (size == 0)
        return nullptr;
    int flags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;
    void* p = mmap(nullptr, size, prot, flags | MAP_32BIT, -1, 0);
    if (p != MAP_FAILED)
    {
        if (IsLow(p, size))
            return p;
        munmap(p, size);
    }
    // MAP_32BIT only searches the second GiB; walk the rest of the low 2 GiB by hint.
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    const uintptr_t step = 16u << 20;
    // Starts at 256 MiB and moves by 16 MiB; a 16 MiB request has 112 places to try, the last at
    // 0x7F000000.
    for (uintptr_t hint = 0x10000000u; hint + size <= LowMemoryLimit; hint += step)
    {
        // NOREPLACE makes a taken range fail instead of overwriting what is mapped there. Kernels
        // that don't know the flag treat the address as a hint, hence the IsLow check afterwards.
        p = mmap(reinterpret_cast<void*>(hint), size, prot, flags | MAP_FIXED_NOREPLACE, -1, 0);
        if (p == MAP_FAILED)
            continue;
        if (IsLow(p, size))
            return p;
        munmap(p, size);
    }
    return nullptr;
}
} // namespace

size_t PageSize()
{
    static const size_t page = size_t(sysconf(_SC_PAGESIZE));
    return page;
}

void* ReserveLow(size_t size)
{
    return MapLow(size, PROT_NONE);
}

void* AllocateLow(size_t size)
{
    return MapLow(size, PROT_READ | PROT_WRITE);
}

bool Commit(void* address, size_t size)
{
    if (address == nullptr)
        return false;
    if (size == 0)
        return true;
    // mprotect needs a page-aligned address and affects whole pages.
    return mprotect(address, size, PROT_READ | PROT_WRITE) == 0;
}

bool Decommit(void* address, size_t size)
{
    if (address == nullptr)
        return false;
    if (size == 0)
        return true;
    // Dropping the pages is what makes them read as zero after the next Commit; mprotect alone
    // would keep their contents.
    if (madvise(address, size, MADV_DONTNEED) != 0)
        return false;
    return mprotect(address, size, PROT_NONE) == 0;
}

bool Release(void* address, size_t size)
{
    if (address == nullptr || size == 0)
        return false;
    return munmap(address, size) == 0;
}

MemoryStatus QueryMemoryStatus()
{
    MemoryStatus status;
    FILE* f = std::fopen("/proc/meminfo", "r");
    if (f == nullptr)
        return status;
    char line[256];
    while (std::fgets(line, sizeof line, f))
    {
        unsigned long long kb = 0;
        // A line that doesn't match leaves its field alone. The values are in KiB: 2048 becomes
        // 2097152 bytes.
        if (std::sscanf(line, "MemTotal: %llu kB", &kb) == 1)
            status.totalPhysical = kb * 1024ull;
        else if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1)
            status.availablePhysical = kb * 1024ull;
    }
    std::fclose(f);
    return status;
}
} // namespace platform
