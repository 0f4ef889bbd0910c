#pragma once
#include <cstdint>

namespace ko::core
{
// The replaceable hooks through which core code takes and returns raw memory. Each starts out
// at a first-use function that installs the C library's functions into all three slots and then
// serves its own call. Code may read and replace the slots directly (a global arena does).
using MallocHookFunction = void* (*)(uint32_t size);
using ReallocHookFunction = void* (*)(void* memory, uint32_t size);
using FreeHookFunction = void (*)(void* memory);

extern MallocHookFunction MallocHook;
extern ReallocHookFunction ReallocHook;
extern FreeHookFunction FreeHook;

// The aligned group, with first-use functions of its own: its first call installs the aligned
// defaults and leaves the plain group alone. The system allocator takes its memory here.
using AlignedMallocHookFunction = void* (*)(uint32_t size, uint32_t alignment);
using AlignedReallocHookFunction = void* (*)(void* memory, uint32_t size, uint32_t alignment);
using AlignedFreeHookFunction = void (*)(void* memory);

extern AlignedMallocHookFunction AlignedMallocHook;
extern AlignedReallocHookFunction AlignedReallocHook;
extern AlignedFreeHookFunction AlignedFreeHook;
} // namespace ko::core
