#pragma once
#include <cstdint>

class IAllocator;

// Every allocation of the online-services client names a memory group; the group picks the
// allocator. Bits 0-6 index a process-wide table of 128 allocators, empty at start; bit 7 set
// allocates with flags 0 instead of 1 (0x81 is slot 1 with flags 0, the home of short-lived
// messages). Slot 1 is the default allocator of the client.
namespace Fenra
{
using MemoryGroup = uint8_t;

constexpr uint32_t kMemoryGroupSlots = 128;
// The slots the hub fills at its initialisation when a caller has not set them.
constexpr uint32_t kMemoryGroupInitialisedSlots = 21;
constexpr MemoryGroup kDefaultMemoryGroup = 1;
constexpr MemoryGroup kTemporaryMemoryGroup = 0x81;

// The allocator of slot group & 127, or null when the slot is empty.
IAllocator* getMemoryGroupAllocator(MemoryGroup group);
// size bytes from the group's allocator, with no tag and the flags bit 7 selects. Null when the
// allocator refuses or the slot is empty.
void* allocateInMemoryGroup(MemoryGroup group, uint32_t size);
// Gives a block back to the group's allocator; null is ignored.
void freeInMemoryGroup(MemoryGroup group, void* pointer);
// The first of slots 0-20 that holds the allocator, or 0 when none does.
MemoryGroup getMemoryGroupOfAllocator(const IAllocator* allocator);
// The hub's initialisation: stores the allocator into every one of slots 0-20 still empty, so
// slots a caller set beforehand keep their allocators.
void fillEmptyMemoryGroupSlots(IAllocator* allocator);
} // namespace Fenra
