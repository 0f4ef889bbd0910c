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
} // namespace ko::core
