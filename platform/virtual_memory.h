#pragma once
#include <cstddef>
#include <cstdint>

namespace platform
{
// Address space for the game's memory budget. Everything handed out lies below 2 GiB, so a
// 32-bit field inside loaded data can hold a real address (see Ptr32).

constexpr uintptr_t LowMemoryLimit = 0x80000000u;

size_t PageSize();

// Reserves size bytes of address space, inaccessible until committed. Null on failure.
void* ReserveLow(size_t size);
// Reserves and commits in one step: readable, writable, zero-filled. Null on failure.
void* AllocateLow(size_t size);
// Makes [address, address + size) readable and writable; the range must lie inside a
// reservation. Returns false on failure. Fresh pages read as zero.
bool Commit(void* address, size_t size);
// Gives the pages back to the system and makes them inaccessible; the range stays reserved.
bool Decommit(void* address, size_t size);
// Releases a whole reservation made by ReserveLow or AllocateLow.
bool Release(void* address, size_t size);

// Total and available physical memory in bytes, from /proc/meminfo (0 when unknown).
struct MemoryStatus
{
    uint64_t totalPhysical = 0;
    uint64_t availablePhysical = 0;
};
MemoryStatus QueryMemoryStatus();
} // namespace platform
