#pragma once
#include "core/memory/general_allocator.h"

// The process's general allocator that exists before start-up: made without core memory (its
// blocks come later, as asked) on first use and shut down at exit.
GeneralAllocator& GetStaticGeneralAllocator();
