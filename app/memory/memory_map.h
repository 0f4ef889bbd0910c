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

// Setters shared by both allocator record layouts (leading words, kind and id lie at the same
// places in each).
struct ConfigRecord
{
    template <class Record> static void SetKind(Record& record, uint32_t kind) { record.kind = kind; }
    template <class Record>
    static void SetLeadingWords(Record& record, uint32_t leading0, uint32_t leading1, uint32_t kind)
    {
        record.leading[0] = leading0;
        record.leading[1] = leading1;
        record.kind = kind;
    }
    template <class Record> static void SetId(Record& record, uint32_t id) { record.id = id; }
    // Up to 31 characters and the terminator; a longer name is cut rather than run past the field.
    static void CopyName(char (&to)[32], const char* from);
};

// 84 bytes: allocators of kinds 0, 3, 4, 5 and the special entries.
struct MemoryAllocatorEntry
{
    static constexpr uint32_t kParameterWords = 8;

    uint32_t leading[2];
    uint32_t kind; // 6, 2 or 3 in the stored table; not used when allocators are built
    char name[32];
    uint32_t id;
    uint32_t bank;
    ko::core::MemoryRequirements::Pair pairs[ko::core::MemoryKindCount];

    // One form per kind word (6, 2 and 3): leading words 0, the kind, then name, bank, id and
    // the eight parameter words.
    template <uint32_t Kind>
    void Construct(const char* recordName, uint32_t recordBank, uint32_t recordId,
                   const uint32_t parameters[kParameterWords])
    {
        static_assert(Kind == 6 || Kind == 2 || Kind == 3);
        ConstructAs(Kind, recordName, recordBank, recordId, parameters);
    }
    // Leading words and kind set, parameters cleared; name, id and bank stay.
    template <uint32_t Kind> void Reset(uint32_t leading0, uint32_t leading1)
    {
        static_assert(Kind == 6 || Kind == 2 || Kind == 3);
        ResetAs(Kind, leading0, leading1);
    }
    uint32_t GetParameter(uint32_t index) const;

private:
    void ConstructAs(uint32_t recordKind, const char* recordName, uint32_t recordBank, uint32_t recordId,
                     const uint32_t parameters[kParameterWords]);
    void ResetAs(uint32_t recordKind, uint32_t leading0, uint32_t leading1);
    void ClearParameters();
};
static_assert(sizeof(MemoryAllocatorEntry) == 84);
static_assert(offsetof(MemoryAllocatorEntry, name) == 12 && offsetof(MemoryAllocatorEntry, id) == 44 &&
              offsetof(MemoryAllocatorEntry, pairs) == 52);

// 68 bytes: allocators of kinds 1 and 2, main memory only.
struct MemorySubAllocatorEntry
{
    static constexpr uint32_t kKind = 4;
    static constexpr uint32_t kNoId = 0xFFFFFFFFu;

    uint32_t leading[2];
    uint32_t kind; // 4
    char name[32];
    uint32_t id;
    uint32_t bank;
    uint32_t sizeIndex;
    uint32_t size;
    uint32_t trailing[2];

    // The size is the first word of entry sizeIndex of a table of two-word entries.
    void Construct(const char* recordName, uint32_t recordBank, uint32_t recordId, uint32_t recordSizeIndex,
                   const uint32_t* sizeTable);
    // Leading words set, kind 4, id -1, trailing words 0; name, bank, size index and size stay.
    void Reset(uint32_t leading0, uint32_t leading1);
    void SetFirstWord(uint32_t value)
    {
        trailing[0] = value;
        trailing[1] = 0;
    }
    void SetSecondWord(uint32_t value)
    {
        trailing[0] = 0;
        trailing[1] = value;
    }
};
static_assert(sizeof(MemorySubAllocatorEntry) == 68);
static_assert(offsetof(MemorySubAllocatorEntry, id) == 44 &&
              offsetof(MemorySubAllocatorEntry, trailing) == 60);

using AllocatorRecord = MemoryAllocatorEntry;
using SubAllocatorRecord = MemorySubAllocatorEntry;

// What the rebasing passes add or subtract: the table's address, and three words callers set
// to 0.
struct RelocationContext
{
    uint32_t base;
    uint32_t words[3];
};
static_assert(sizeof(RelocationContext) == 16);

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

    // Each non-zero place gains the context's base; a table already in pointer form is left
    // alone, so a repeated call (or a second shutdown path) changes nothing.
    void ToPointers(const RelocationContext* context);
    // Each non-zero place loses the base; nothing happens on a table in stored form.
    void ToOffsets(const RelocationContext* context);
    // The two passes with the record's own address as the base.
    void FixUp();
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

using MemoryConfigTable = MemoryMap;

// The shipped map, exactly as stored, for checks that must not depend on a pass.
extern const MemoryMap StoredMemoryMap;
// The live record the passes fix up.
MemoryMap& GetMemoryMap();
