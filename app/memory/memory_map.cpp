/*
 * Builds the memory map at compile time, checks at compile time that each bank holds the
 * allocators carved from it, and hands out the map's arrays at run time. One copy stays constant
 * as built; the other is the working copy, whose places FixUp turns from offsets inside the record
 * into addresses and UndoFixUp turns back. GetArray reads both forms, and the look-ups for banks,
 * pools and allocators go through it. For allocators, the kind chooses both the array and the
 * record type to read it with.
 */
#include "app/memory/memory_map.h"

#include "core/memory/heap_allocator.h"
#include "core/memory/linear_allocator.h"
#include "core/memory/memory_scale.h"
#include "platform/debug_output.h"

#include <cstdlib>

namespace
{
using Pair = ko::core::MemoryRequirements::Pair;

// Clears all 32 bytes first, so the unused tail is zero. A name is cut after 31 characters, which
// leaves the last byte as its end.
constexpr void CopyName(char (&to)[32], const char* from)
{
    for (uint32_t i = 0; i < 32; ++i)
        to[i] = 0;
    for (uint32_t i = 0; i < 31 && from[i] != 0; ++i)
        to[i] = from[i];
}

// Kinds 2 and 3 stay at size zero. The root is the bank with parent -1.
constexpr MemoryBankEntry Bank(uint32_t id, const char* name, int32_t parent, uint32_t main,
                               uint32_t disposable)
{
    MemoryBankEntry e{};
    CopyName(e.name, name);
    e.parentId = parent;
    e.id = id;
    e.sizes[0] = main;
    e.sizes[1] = disposable;
    e.last = 256;
    return e;
}

// The per-kind counts, the list of small numbers and the flag belong to the resource manager:
// a count is the heap's node count, one per entry in every kind the pool has memory for (a
// kind without nodes could hold no block at all).
constexpr MemoryPoolEntry Pool(uint32_t index, const char* name, uint32_t id, uint32_t bank, uint32_t entries,
                               uint32_t main, uint32_t disposable, uint32_t alignment = 16)
{
    MemoryPoolEntry e{};
    e.leading[0] = 0;
    e.leading[1] = 0xFFFFFFFFu;
    e.index = index;
    CopyName(e.name, name);
    e.word = 3;
    e.entryCount = entries;
    e.sizes[0] = main;
    e.sizes[1] = disposable;
    // A kind without memory gets alignment 0 and, below, count 0. "OWPhysics" has only main
    // memory, so it ends up with alignments 16, 0, 0, 0 and counts 512, 0, 0, 0.
    for (uint32_t k = 0; k < 4; ++k)
        e.alignments[k] = e.sizes[k] != 0 ? alignment : 0;
    for (uint32_t k = 0; k < 4; ++k)
        e.counts[k] = e.sizes[k] != 0 ? entries : 0;
    e.id = id;
    e.bank = bank;
    return e;
}

// The type code is stored, but the look-ups in this file go by the array an entry lies in: entries
// of kind3, kind5 and special all carry code 2. A kind without memory is written as size 0 with
// alignment 1.
constexpr MemoryAllocatorEntry Allocator(uint32_t typeCode, uint32_t id, const char* name, uint32_t bank,
                                         Pair main, Pair disposable = {0, 1})
{
    MemoryAllocatorEntry e{};
    e.kind = typeCode;
    CopyName(e.name, name);
    e.id = id;
    e.bank = bank;
    e.pairs[0] = main;
    e.pairs[1] = disposable;
    e.pairs[2] = {0, 1};
    e.pairs[3] = {0, 1};
    return e;
}

// These records hold a single size, which is main memory, and no alignment.
constexpr MemorySubAllocatorEntry SubAllocator(uint32_t id, const char* name, uint32_t bank, uint32_t size)
{
    MemorySubAllocatorEntry e{};
    e.kind = 4;
    CopyName(e.name, name);
    e.id = id;
    e.bank = bank;
    e.size = size;
    return e;
}

constexpr MemoryMap BuildStoredMap()
{
    MemoryMap m{};
    m.version = 2;
    m.zero = 0;
    // Counts and places must keep the same order, as entry i of one describes the array of entry i
    // of the other. Kind 5 stands before kind 2 here; KindArrays does the translation from kind to
    // array. The counts must also match the lengths of the lists below.
    const uint32_t counts[MemoryMap::ArrayCount] = {20, 22, 1, 8, 1, 17, 7, 3, 2};
    const uint32_t places[MemoryMap::ArrayCount] = {
        offsetof(MemoryMap, banks), offsetof(MemoryMap, pools), offsetof(MemoryMap, kind0),
        offsetof(MemoryMap, kind1), offsetof(MemoryMap, kind5), offsetof(MemoryMap, kind2),
        offsetof(MemoryMap, kind3), offsetof(MemoryMap, kind4), offsetof(MemoryMap, special)};
    for (uint32_t i = 0; i < MemoryMap::ArrayCount; ++i)
    {
        m.counts[i] = counts[i];
        m.places[i] = places[i];
    }

    // Keep each bank at the index equal to its id, since the budget check uses the id as an index.
    // Before scaling, the 19 child banks take 140,081,152 of the root's 140,509,184 main bytes.
    // The 428,032 left over hold "JobManagerBaseAllocator" with its 409,600, its header and the
    // kilobyte the root gives up.
    const MemoryBankEntry banks[20] = {
        Bank(0, "Root Bank", -1, 140509184, 182452224),
        Bank(1, "OpenWorld", 0, 24731648, 126091264),
        Bank(2, "Physics", 0, 4442112, 0),
        Bank(3, "Cars", 0, 2555904, 24117248),
        Bank(4, "Sound", 0, 28935168, 0),
        Bank(5, "UI", 0, 6288384, 9437184),
        Bank(6, "GameData", 0, 3960832, 0),
        Bank(7, "Misc", 0, 2097152, 0),
        Bank(8, "Cutscene and OtStl", 0, 167936, 0),
        Bank(9, "Network", 0, 6464512, 1048576),
        Bank(10, "Cameras", 0, 524288, 0),
        Bank(11, "VFX", 0, 4060160, 7995392),
        Bank(12, "Persistent Graphics", 0, 2359296, 7340032),
        Bank(13, "Massive", 0, 131072, 0),
        Bank(14, "System", 0, 2168832, 0),
        Bank(15, "SocialNetwork", 0, 15612928, 0),
        Bank(16, "Characters", 0, 796672, 2621440),
        Bank(17, "Resource", 0, 20710400, 3145728),
        Bank(18, "Scene", 0, 3051520, 0),
        Bank(19, "General Graphics Scratch", 0, 11022336, 0),
    };
    for (uint32_t i = 0; i < 20; ++i)
        m.banks[i] = banks[i];

    // Listed in the stored order; the creation index is what the resource module goes by.
    const MemoryPoolEntry pools[22] = {
        Pool(0, "OWPhysics", 23, 1, 512, 3670016, 0),
        Pool(1, "OWGraphics", 24, 1, 5000, 15728640, 115343360),
        Pool(2, "Environment", 25, 1, 300, 524288, 8650752),
        Pool(3, "OWTraffic", 26, 1, 512, 3145728, 0),
        Pool(4, "Car Physics", 28, 2, 2570, 983040, 0),
        Pool(5, "CarPool", 30, 3, 2400, 2097152, 24117248),
        Pool(6, "Sound Global", 32, 4, 4000, 9437184, 0, 64),
        Pool(7, "Defragmentable Sounds", 33, 4, 70, 1310720, 0, 64),
        Pool(8, "Sound Vehicles", 34, 4, 150, 4718592, 0, 64),
        Pool(9, "Sound UI", 35, 4, 340, 6291456, 0, 64),
        Pool(10, "UI_Streaming_PLISK", 38, 5, 4000, 2235392, 7340032),
        Pool(11, "UI_Language_Data", 39, 5, 8, 972800, 0),
        Pool(12, "Fonts", 40, 5, 32, 93568, 2097152),
        Pool(13, "GameData", 48, 6, 1100, 2643968, 0),
        Pool(14, "TAK Pool", 57, 10, 500, 175104, 0),
        Pool(15, "VFX Pool", 59, 11, 250, 358400, 3670016),
        Pool(16, "Shaders", 62, 12, 2000, 1560576, 1048576),
        Pool(17, "Materials", 63, 12, 128, 16384, 0),
        Pool(18, "Textures", 64, 12, 128, 256000, 6291456),
        // The page runner's script and shared pools hold pointers and double on 64-bit; the pool
        // grows by what they add.
        Pool(19, "PageRunner", 68, 15, 280, 14680064 + (786432 + 1310720) * (ko::core::MemoryScale64 - 1), 0),
        Pool(20, "Characters Pool", 72, 16, 128, 772096, 2621440),
        Pool(21, "New Live Resources", 73, 17, 1000, 2097152, 1048576),
    };
    // Here too the position is the first argument of Pool, which is how the lists below name a
    // pool.
    for (uint32_t i = 0; i < 22; ++i)
        m.pools[i] = pools[i];
    // The global materials draw with the shaders of the shader bundle: their imports are looked
    // up in the shaders' table too, and follow a shader-bundle swap.
    m.pools[17].listLength = 1;
    // List entries are creation indices and not ids: 16 is "Shaders", whose id is 62.
    m.pools[17].list[0] = 16;
    // A world object's definition (a weapon's model, say) names the mesh it is drawn with, which
    // lies with the world's graphics: its imports are looked up in that table too.
    m.pools[0].listLength = 1;
    // Index 1 is "OWGraphics", id 24.
    m.pools[0].list[0] = 1;

    m.kind0[0] = Allocator(6, 58, "Tak", 10, {262144, 16});

    // The linear arenas. The budget check counts each at an alignment of 16.
    const MemorySubAllocatorEntry kind1[8] = {
        SubAllocator(29, "Vazavir linear allocator", 2, 3045376),
        SubAllocator(37, "Stream and Defrag", 4, 2625536),
        SubAllocator(43, "UI_Component_Alloc", 5, 389120),
        SubAllocator(44, "UI_Element_Alloc", 5, 640000),
        SubAllocator(45, "UI_Layout_Alloc", 5, 122880),
        SubAllocator(70, "Profile Allocator", 15, 262144),
        SubAllocator(71, "SaveLoadAllocator", 15, 556032),
        SubAllocator(79, "Triangle collision", 18, 524288),
    };
    for (uint32_t i = 0; i < 8; ++i)
        m.kind1[i] = kind1[i];

    // The module heaps, counted in the budget check like the linear arenas above.
    const MemorySubAllocatorEntry kind2[17] = {
        SubAllocator(27, "World Behaviour Heap", 1, 524288),
        SubAllocator(31, "Cars Behaviour Allocator", 3, 32768),
        SubAllocator(41, "UI_Language_Alloc", 5, 102912),
        SubAllocator(42, "UI_Cpt_Property_Alloc", 5, 61440),
        SubAllocator(46, "UI_Element_Property_Alloc", 5, 921600),
        SubAllocator(47, "UI Binding Manager", 5, 16384),
        SubAllocator(49, "LUA", 6, 716800),
        SubAllocator(50, "Gameplay", 6, 409600),
        SubAllocator(52, "Cutscene Allocator", 8, 147456),
        SubAllocator(53, "OtStl", 8, 16384),
        SubAllocator(54, "Network Memory", 9, 4128768),
        SubAllocator(55, "Network Image Allocator", 9, 2329600),
        SubAllocator(60, "VFX Heap", 11, 3407872),
        SubAllocator(65, "Massive Heap", 13, 131072),
        SubAllocator(66, "Peripherals Heap", 14, 65536),
        SubAllocator(67, "System Utility Allocator", 14, 2097152),
        SubAllocator(69, "SocialNetworkAllocator", 15, 65536),
    };
    for (uint32_t i = 0; i < 17; ++i)
        m.kind2[i] = kind2[i];

    // The core linear allocators. Each one also needs room in its bank for a header, on top of the
    // size given here.
    const MemoryAllocatorEntry kind3[7] = {
        Allocator(2, 22, "JobManagerBaseAllocator", 0, {409600, 16}),
        Allocator(2, 56, "Network Image Graphics", 9, {1024, 16}, {1048576, 128}),
        Allocator(2, 61, "VFX Graphics Allocator", 11, {245760, 16}, {4194304, 128}),
        Allocator(2, 75, "FileSystem Overhead Allocator", 17, {47104, 4}),
        Allocator(2, 76, "ResourceType Reg Overhead", 17, {8192, 16}),
        Allocator(2, 77, "Triangle cache", 18, {972800, 16}),
        Allocator(2, 78, "Spatial partition", 18, {1550336, 16}),
    };
    for (uint32_t i = 0; i < 7; ++i)
        m.kind3[i] = kind3[i];

    m.kind4[0] = Allocator(3, 36, "Koac", 4, {2883584, 16});
    // Bank 7 has 2,097,152 bytes, so at these figures 2,048 remain for the heap's header.
    m.kind4[1] = Allocator(3, 51, "2D Immediate Heap", 7, {2095104, 16});
    m.kind4[2] = Allocator(3, 80, "Graphics Scratch Allocator", 19, {11018240, 16});

    m.kind5[0] = Allocator(2, 74, "Resource Mem Allocator", 17, {18352128, 128}, {2097152, 128});

    // These name bank 0 but are not carved from it: BuildMemoryArenas finds them by id and commits
    // separate arenas for them, so the budget check leaves them out.
    m.special[0] = Allocator(2, 20, "Runtime Heap Allocator", 0, {13238272, 16});
    m.special[1] = Allocator(2, 21, "Graphics Allocator", 0, {18874368, 4096}, {2097152, 4096});
    return m;
}

// A compile-time constant, so that the assertions below can read it; both run-time copies start
// from it.
constexpr MemoryMap StoredImage = BuildStoredMap();

// --- The budget must still fit with our wider headers and the 64-bit scale --------------------

constexpr uint64_t RoundUp(uint64_t value, uint64_t alignment)
{
    // An alignment of 0 or 1 returns the value as it is, which also avoids dividing by zero. 1000
    // at 128 gives 1024.
    return alignment <= 1 ? value : (value + alignment - 1) / alignment * alignment;
}

// Replays the carves of a pass in their order, bank by bank and kind by kind, with the headers
// of the core allocators and the 64-bit scale. A bank's block starts aligned to 128 (the root's
// to 16); padding for an alignment above that is counted at its worst.
struct CarveCursor
{
    uint64_t offset[20][4] = {};

    constexpr void Carve(uint32_t bank, uint32_t kind, uint64_t size, uint64_t alignment)
    {
        // A kind without memory takes no space and adds no padding, whatever its alignment.
        if (size == 0)
            return;
        const uint64_t baseAlignment = bank == 0 ? 16 : 128;
        uint64_t& at = offset[bank][kind];
        at = RoundUp(at, alignment);
        // Offsets count from the start of the bank, which is only known to be aligned to the base.
        // For an alignment of 4096 in a bank aligned to 128, up to 3968 more bytes may be lost.
        if (alignment > baseAlignment)
            at += alignment - baseAlignment;
        at += size;
    }
    constexpr void CarveEntry(const MemoryAllocatorEntry& e, uint64_t header)
    {
        for (uint32_t k = 0; k < 4; ++k)
        {
            uint64_t alignment = e.pairs[k].alignment;
            // Widened before the multiplication, so the product cannot wrap at 32 bits.
            uint64_t size = uint64_t(e.pairs[k].size) * ko::core::MemoryScale64;
            // The header lies in main memory, so the other kinds are carved at their plain size.
            // Callers pass 0 for entries that have no header.
            if (k == 0 && header != 0)
            {
                // As the core allocators ask: the size rounded to the alignment, then the header
                // rounded likewise, at no less than the header's own alignment.
                size = RoundUp(size, alignment) + RoundUp(header, alignment);
                // "FileSystem Overhead Allocator" asks for an alignment of 4, so its main block is
                // carved at 8.
                alignment = alignment < 8 ? 8 : alignment;
            }
            Carve(e.bank, k, size, alignment);
        }
    }
};

// Places the child banks in the root first, then the allocators kind by kind. The order matters
// because padding depends on where the previous block ended. Pools take no part in this sum.
constexpr int BudgetMisfit(const MemoryMap& m)
{
    CarveCursor c;
    for (uint32_t b = 1; b < 20; ++b)
        for (uint32_t k = 0; k < 4; ++k)
            c.Carve(0, k, uint64_t(m.banks[b].sizes[k]) * ko::core::MemoryScale64, 128);
    for (const MemoryAllocatorEntry& e : m.kind0)
        c.CarveEntry(e, 0);
    for (const MemorySubAllocatorEntry& e : m.kind1)
        c.Carve(e.bank, 0, uint64_t(e.size) * ko::core::MemoryScale64, 16);
    for (const MemorySubAllocatorEntry& e : m.kind2)
        c.Carve(e.bank, 0, uint64_t(e.size) * ko::core::MemoryScale64, 16);
    for (const MemoryAllocatorEntry& e : m.kind3)
        c.CarveEntry(e, sizeof(ko::core::LinearAllocator));
    for (const MemoryAllocatorEntry& e : m.kind4)
        c.CarveEntry(e, sizeof(ko::core::HeapAllocator));
    for (const MemoryAllocatorEntry& e : m.kind5)
        c.CarveEntry(e, 0);
    for (uint32_t b = 0; b < 20; ++b)
        for (uint32_t k = 0; k < 4; ++k)
        {
            uint64_t capacity = uint64_t(m.banks[b].sizes[k]) * ko::core::MemoryScale64;
            if (b == 0 && k == 0)
                capacity -= 1024; // the root leaves a kilobyte of GlobalResource over
            // Offsets only grow, so a look at the end of all carves is enough. A result of 17
            // means bank 4, kind 1, since 4 * 4 + 1 = 17.
            if (c.offset[b][k] > capacity)
                return int(b * 4 + k);
        }
    return -1;
}
// -1, or the first bank (times four, plus the kind) whose allocators no longer fit it.
static_assert(BudgetMisfit(StoredImage) == -1, "a bank no longer holds the allocators carved from it");
// Graphics Scratch: only 4,096 bytes over the allocator at the shipped figures, for its header.
static_assert(sizeof(ko::core::HeapAllocator) + 15 <= 11022336 - 11018240);
// Arena blocks come straight from the system, page-aligned.
static_assert(StoredImage.special[1].pairs[0].alignment <= 4096 &&
              StoredImage.special[1].pairs[1].alignment <= 4096);

// The working copy, which FixUp changes in place.
MemoryMap g_memoryMap = StoredImage;
} // namespace

// Its places stay offsets, so its sizes can be read for comparison at any time, also while the
// working copy is fixed up.
const MemoryMap StoredMemoryMap = StoredImage;

MemoryMap& GetMemoryMap()
{
    return g_memoryMap;
}

void MemoryMap::ToPointers(const RelocationContext* context)
{
    // Without this test a second call would add the base twice.
    if (IsFixedUp())
        return;
    // A place of zero means the array is absent. It has to stay zero so that GetArray still
    // returns null for it. With a base of 0x500000, place 0x40 becomes 0x500040.
    for (uint32_t& place : places)
        if (place != 0)
            place += context->base;
}

void MemoryMap::ToOffsets(const RelocationContext* context)
{
    // Makes the call harmless on a map that holds offsets already.
    if (!IsFixedUp())
        return;
    for (uint32_t& place : places)
        if (place != 0)
            place -= context->base;
}

void MemoryMap::FixUp()
{
    // Places are 32 bits wide. The size of the record is included because the arrays at its end
    // need addresses that fit as well.
    const uintptr_t base = reinterpret_cast<uintptr_t>(this);
    // Static data of a -no-pie program sits far below 4 GiB; anything else is a broken build.
    if (base + sizeof(MemoryMap) > UINT32_MAX)
    {
        platform::DebugOutput("MemoryMap: the record lies above 4 GiB; its places cannot hold addresses\n");
        std::abort();
    }
    const RelocationContext context{uint32_t(base), {0, 0, 0}};
    ToPointers(&context);
}

void MemoryMap::UndoFixUp()
{
    // Subtracts the record's present address, so the record must not have moved since FixUp. The
    // narrowing loses nothing for a fixed-up map, as FixUp refuses higher addresses.
    const RelocationContext context{uint32_t(reinterpret_cast<uintptr_t>(this)), {0, 0, 0}};
    ToOffsets(&context);
}

// Unlike the compile-time copy above, this ends the name with one zero and leaves the bytes behind
// it as they were.
void ConfigRecord::CopyName(char (&to)[32], const char* from)
{
    uint32_t i = 0;
    for (; i < 31 && from[i] != 0; ++i)
        to[i] = from[i];
    to[i] = 0;
}

// Sets alignments to 0 too, while the stored map writes a kind without memory as size 0 with
// alignment 1.
void MemoryAllocatorEntry::ClearParameters()
{
    for (Pair& pair : pairs)
        pair = Pair{0, 0};
}

// The parameters alternate size and alignment, kind by kind: words 0 and 1 are for kind 0, words 2
// and 3 for kind 1. The array must hold two words for each kind.
void MemoryAllocatorEntry::ConstructAs(uint32_t recordKind, const char* recordName, uint32_t recordBank,
                                       uint32_t recordId, const uint32_t parameters[kParameterWords])
{
    ConfigRecord::SetLeadingWords(*this, 0, 0, recordKind);
    ClearParameters();
    ConfigRecord::CopyName(name, recordName);
    bank = recordBank;
    id = recordId;
    for (uint32_t k = 0; k < ko::core::MemoryKindCount; ++k)
        pairs[k] = Pair{parameters[2 * k], parameters[2 * k + 1]};
}

// Name, bank and id keep their old values; only the leading words, the record kind and the
// parameters change.
void MemoryAllocatorEntry::ResetAs(uint32_t recordKind, uint32_t leading0, uint32_t leading1)
{
    ConfigRecord::SetLeadingWords(*this, leading0, leading1, recordKind);
    ClearParameters();
}

// Reads the words in the order ConstructAs takes them: index 5 is the alignment of kind 2. The
// index is not checked, so it must stay below twice the number of kinds.
uint32_t MemoryAllocatorEntry::GetParameter(uint32_t index) const
{
    const Pair& pair = pairs[index / 2];
    return index % 2 == 0 ? pair.size : pair.alignment;
}

void MemorySubAllocatorEntry::Construct(const char* recordName, uint32_t recordBank, uint32_t recordId,
                                        uint32_t recordSizeIndex, const uint32_t* sizeTable)
{
    ConfigRecord::SetLeadingWords(*this, 0, 0, kKind);
    id = kNoId;
    trailing[0] = trailing[1] = 0;
    ConfigRecord::CopyName(name, recordName);
    bank = recordBank;
    id = recordId;
    sizeIndex = recordSizeIndex;
    // The table holds two words per entry and the size is the first, so index 3 reads word 6. The
    // size is copied, so later changes to the table do not reach the record.
    size = sizeTable[2 * recordSizeIndex];
    trailing[0] = trailing[1] = 0;
}

// Marks the record as having no id, but leaves name, bank and size as they were.
void MemorySubAllocatorEntry::Reset(uint32_t leading0, uint32_t leading1)
{
    ConfigRecord::SetLeadingWords(*this, leading0, leading1, kKind);
    id = kNoId;
    trailing[0] = trailing[1] = 0;
}

// Zero is tested before anything else, since an absent array would otherwise resolve to the start
// of the record. An offset is added to the record's own address, so look-ups also work before
// FixUp and after UndoFixUp.
const void* MemoryMap::GetArray(Array array) const
{
    const uint32_t place = places[array];
    if (place == 0)
        return nullptr;
    if (IsFixedUp())
        return reinterpret_cast<const void*>(uintptr_t(place));
    return reinterpret_cast<const char*>(this) + place;
}

// Goes by position and returns null past the end. In the stored map a bank's position is also its
// id.
const MemoryBankEntry* MemoryMap::GetBank(uint32_t index) const
{
    if (index >= GetBankCount())
        return nullptr;
    return static_cast<const MemoryBankEntry*>(GetArray(ArrayBanks)) + index;
}

// Goes by creation index, which is not the pool's id: index 1 is the pool with id 24.
const MemoryPoolEntry* MemoryMap::GetPool(uint32_t index) const
{
    if (index >= GetPoolCount())
        return nullptr;
    return static_cast<const MemoryPoolEntry*>(GetArray(ArrayPools)) + index;
}

namespace
{
// Indexed by allocator kind, with the special arenas last. The entries must follow the order of
// the kinds, not that of the arrays in the map.
constexpr MemoryMap::Array KindArrays[AllocatorKindCount + 1] = {
    MemoryMap::ArrayKind0, MemoryMap::ArrayKind1, MemoryMap::ArrayKind2,  MemoryMap::ArrayKind3,
    MemoryMap::ArrayKind4, MemoryMap::ArrayKind5, MemoryMap::ArraySpecial};

// These two kinds use the shorter record with one size. Reading their arrays as the other record
// type would step by the wrong length.
bool IsSubAllocatorKind(uint32_t kind)
{
    return kind == AllocatorKindLinearArena || kind == AllocatorKindModuleHeap;
}
} // namespace

// An unknown kind counts as empty, so the index test in GetAllocator also keeps it from reading
// past KindArrays.
uint32_t MemoryMap::GetAllocatorCount(uint32_t kind) const
{
    return kind <= AllocatorKindSpecial ? counts[KindArrays[kind]] : 0;
}

MemoryMapAllocator MemoryMap::GetAllocator(uint32_t kind, uint32_t index) const
{
    // Returned as it is when kind or index is out of range. Test the name for null to notice this,
    // as 0 is also a valid bank number.
    MemoryMapAllocator out{nullptr, 0, 0, {{{0, 1}, {0, 1}, {0, 1}, {0, 1}}}};
    if (index >= GetAllocatorCount(kind))
        return out;
    const void* array = GetArray(KindArrays[kind]);
    if (IsSubAllocatorKind(kind))
    {
        const MemorySubAllocatorEntry& e = static_cast<const MemorySubAllocatorEntry*>(array)[index];
        out.name = e.name;
        out.id = e.id;
        out.bank = e.bank;
        // The record has no alignment to pass on, so 1 is reported; whoever builds the allocator
        // has to choose a real one. Sizes are returned without the 64-bit scale.
        out.requirement.kinds[0] = {e.size, 1};
        return out;
    }
    const MemoryAllocatorEntry& e = static_cast<const MemoryAllocatorEntry*>(array)[index];
    out.name = e.name;
    out.id = e.id;
    out.bank = e.bank;
    for (uint32_t k = 0; k < ko::core::MemoryKindCount; ++k)
        out.requirement.kinds[k] = e.pairs[k];
    return out;
}
