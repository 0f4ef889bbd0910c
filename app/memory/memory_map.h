#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/memory_requirements.h"

// The game's fixed memory budget as one static record: banks, resource pools and the named
// allocators of every kind, with their sizes per memory kind. The header's nine places say where
// each array starts: offsets from the record while it is stored, addresses while a pass runs
// (static data lies below 4 GiB, so an address fits the 32-bit place).

// 76 bytes.
struct MemoryBankEntry
{
    char name[32];
    int32_t parentId; // -1 for the root
    uint32_t id;
    uint32_t sizes[ko::core::MemoryKindCount];
    uint32_t reserved[4];
    uint32_t last; // 256 in every entry
};
static_assert(sizeof(MemoryBankEntry) == 76);

// 180 bytes. Everything past the name is handed to the resource manager as it stands.
struct MemoryPoolEntry
{
    uint32_t leading[2]; // 0 and -1
    uint32_t index;      // creation order, 0 to 21
    char name[32];
    uint32_t word; // 3 in every entry
    uint32_t entryCount;
    uint32_t sizes[ko::core::MemoryKindCount];
    uint32_t alignments[ko::core::MemoryKindCount];
    uint32_t counts[ko::core::MemoryKindCount];
    uint32_t listLength;
    uint32_t list[16];
    uint32_t id;
    uint32_t bank;
    uint32_t flag;
};
static_assert(sizeof(MemoryPoolEntry) == 180);

// 84 bytes: allocators of kinds 0, 3, 4, 5 and the special entries.
struct MemoryAllocatorEntry
{
    uint32_t leading[2];
    uint32_t typeCode; // not used when allocators are built
    char name[32];
    uint32_t id;
    uint32_t bank;
    ko::core::MemoryRequirements::Pair pairs[ko::core::MemoryKindCount];
};
static_assert(sizeof(MemoryAllocatorEntry) == 84);

// 68 bytes: allocators of kinds 1 and 2, main memory only.
struct MemorySubAllocatorEntry
{
    uint32_t leading[2];
    uint32_t typeCode;
    char name[32];
    uint32_t id;
    uint32_t bank;
    uint32_t sizeIndex;
    uint32_t size;
    uint32_t trailing[2];
};
static_assert(sizeof(MemorySubAllocatorEntry) == 68);

// Allocator kinds, as the table builds them.
enum MemoryAllocatorKind : uint32_t
{
    AllocatorKindBlocks = 0,      // four carved blocks
    AllocatorKindLinearArena = 1, // LinearArena over one main-memory block
    AllocatorKindModuleHeap = 2,  // MemoryHeap over one main-memory block
    AllocatorKindCoreLinear = 3,  // ko::core::LinearAllocator
    AllocatorKindCoreHeap = 4,    // ko::core::HeapAllocator
    AllocatorKindMultiRegion = 5, // MultiRegion over four blocks
    AllocatorKindSpecial = 6,     // the arenas' own entries (ids 20 and 21)
};
constexpr uint32_t AllocatorKindCount = 6;

// One allocator entry of any kind, read out of its table.
struct MemoryMapAllocator
{
    const char* name;
    uint32_t id;
    uint32_t bank;
    // A main-memory-only entry gives {size, 1} in kind 0.
    ko::core::MemoryRequirements requirement;
};

struct MemoryMap
{
    // Header indexes of the nine arrays.
    enum Array : uint32_t
    {
        ArrayBanks = 0,
        ArrayPools = 1,
        ArrayKind0 = 2,
        ArrayKind1 = 3,
        ArrayKind5 = 4,
        ArrayKind2 = 5,
        ArrayKind3 = 6,
        ArrayKind4 = 7,
        ArraySpecial = 8,
        ArrayCount = 9,
    };

    uint32_t version; // 2
    uint32_t zero;
    uint32_t counts[ArrayCount];
    uint32_t places[ArrayCount];

    // The arrays in their stored order.
    MemoryBankEntry banks[20];
    MemoryPoolEntry pools[22];
    MemoryAllocatorEntry kind0[1];
    MemorySubAllocatorEntry kind1[8];
    MemorySubAllocatorEntry kind2[17];
    MemoryAllocatorEntry kind3[7];
    MemoryAllocatorEntry kind4[3];
    MemoryAllocatorEntry kind5[1];
    MemoryAllocatorEntry special[2];

    // Offsets become addresses; a second call changes nothing.
    void FixUp();
    // Addresses become offsets again; nothing happens on a stored record.
    void UndoFixUp();
    // The first place is never 0, and as an offset it is always the size of the header.
    bool IsFixedUp() const { return places[ArrayBanks] != offsetof(MemoryMap, banks); }

    // Start of an array through its place; null for an absent array.
    const void* GetArray(Array array) const;
    uint32_t GetBankCount() const { return counts[ArrayBanks]; }
    uint32_t GetPoolCount() const { return counts[ArrayPools]; }
    const MemoryBankEntry* GetBank(uint32_t index) const;
    const MemoryPoolEntry* GetPool(uint32_t index) const;
    // Kinds 0 to 5 and AllocatorKindSpecial.
    uint32_t GetAllocatorCount(uint32_t kind) const;
    MemoryMapAllocator GetAllocator(uint32_t kind, uint32_t index) const;
};
static_assert(offsetof(MemoryMap, banks) == 80);
static_assert(offsetof(MemoryMap, pools) == 1600);
static_assert(offsetof(MemoryMap, kind0) == 5560);
static_assert(offsetof(MemoryMap, kind1) == 5644);
static_assert(offsetof(MemoryMap, kind2) == 6188);
static_assert(offsetof(MemoryMap, kind3) == 7344);
static_assert(offsetof(MemoryMap, kind4) == 7932);
static_assert(offsetof(MemoryMap, kind5) == 8184);
static_assert(offsetof(MemoryMap, special) == 8268);
static_assert(sizeof(MemoryMap) == 8436);

// The shipped map, exactly as stored, for checks that must not depend on a pass.
extern const MemoryMap StoredMemoryMap;
// The live record the passes fix up.
MemoryMap& GetMemoryMap();
