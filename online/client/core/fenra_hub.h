#pragma once
#include "online/client/core/memory_groups.h"

class IAllocator;

// The hub of the online-services client. Only its allocator table entry point exists so far:
// it is static, so groups can get their allocators before any hub is made.
namespace Fenra
{
class FenraHub
{
public:
    // Stores the allocator into slot group & 127 (0x85 sets slot 5); null empties the slot.
    static void setAllocator(MemoryGroup group, IAllocator* allocator);
};
} // namespace Fenra
