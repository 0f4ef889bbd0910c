#pragma once
#include "core/memory/allocator.h"

namespace ko::core
{
// The process's default core allocator. The memory arenas install theirs while they exist;
// before that the first call builds a system allocator (freed at exit) and uses it when the
// slot is still empty. Once the slot is cleared after that first call, it stays null until
// someone installs another: nothing falls back a second time.
void SetDefaultAllocator(CoreAllocator* allocator);
CoreAllocator* GetDefaultAllocator();
} // namespace ko::core
