/*
 * Checks the memory budget table against figures written out by hand, and the record helpers
 * against records built on the spot. Most table checks read the constant stored map, whose places
 * are offsets; one test runs the address pass on the shared live record and must put it back
 * before it ends, since the record outlives the test. The context test works on a local copy with
 * an invented base, so it compares places and never follows them. The row arrays in the middle are
 * the expected budget, and one test walks them against the bank, pool and allocator getters, so a
 * change to the stored figures needs the same change in the rows.
 */
#include "app/memory/memory_map.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <set>

namespace
{
TEST(MemoryMap, HeaderAsStored)
{
    const MemoryMap& map = StoredMemoryMap;
    EXPECT_EQ(map.version, 2u);
    EXPECT_EQ(map.zero, 0u);
    // Both lists follow the header's index order, which is not the order the arrays lie in: index
    // 4 is the kind 5 array and index 5 the kind 2 array. That is why the places do not simply
    // rise, with 8184 standing before 6188. Each place follows from the layout, for example 80 +
    // 20 banks * 76 bytes = 1600 for the pools.
    const uint32_t counts[9] = {20, 22, 1, 8, 1, 17, 7, 3, 2};
    const uint32_t places[9] = {80, 1600, 5560, 5644, 8184, 6188, 7344, 7932, 8268};
    for (uint32_t i = 0; i < 9; ++i)
    {
        EXPECT_EQ(map.counts[i], counts[i]) << i;
        EXPECT_EQ(map.places[i], places[i]) << i;
    }
    EXPECT_FALSE(map.IsFixedUp());
    // The same counts again, now asked for by allocator kind, which proves the step from kind to
    // header index: kind 2 must read counts[5] (17) and kind 5 must read counts[4] (1). Using the
    // kind plus a fixed distance as the index would mix up these arrays.
    EXPECT_EQ(map.GetAllocatorCount(AllocatorKindBlocks), 1u);
    EXPECT_EQ(map.GetAllocatorCount(AllocatorKindLinearArena), 8u);
    EXPECT_EQ(map.GetAllocatorCount(AllocatorKindModuleHeap), 17u);
    EXPECT_EQ(map.GetAllocatorCount(AllocatorKindCoreLinear), 7u);
    EXPECT_EQ(map.GetAllocatorCount(AllocatorKindCoreHeap), 3u);
    EXPECT_EQ(map.GetAllocatorCount(AllocatorKindMultiRegion), 1u);
    EXPECT_EQ(map.GetAllocatorCount(AllocatorKindSpecial), 2u);
    // 7 is the first value past AllocatorKindSpecial; an unknown kind has to count as empty, so
    // that a loop over its entries does nothing.
    EXPECT_EQ(map.GetAllocatorCount(7), 0u);
}

TEST(MemoryMap, FixUpMakesPlacesAddressesAndUndoRestoresEveryByte)
{
    MemoryMap& map = GetMemoryMap();
    // The live record is shared by the whole process, so this test needs it in stored form at the
    // start and returns it to that form at the end.
    ASSERT_FALSE(map.IsFixedUp());
    // Taken before the pass on purpose: the getter has to resolve an offset against the record now
    // and a plain address later, and both must give the same bank, 80 + 19 * 76 = 1524 bytes into
    // the record.
    const MemoryBankEntry* bankBefore = map.GetBank(19);
    map.FixUp();
    ASSERT_TRUE(map.IsFixedUp());
    // Places are 32 bits wide, so the expected address is the low half of the record's address
    // plus the stored offset. On a 64-bit target this names the real entry only while the record
    // lies below 4 GiB.
    const uintptr_t base = reinterpret_cast<uintptr_t>(&map);
    for (uint32_t i = 0; i < MemoryMap::ArrayCount; ++i)
        EXPECT_EQ(map.places[i], uint32_t(base) + StoredMemoryMap.places[i]);
    map.FixUp(); // a second fix-up must not move anything twice
    EXPECT_EQ(map.places[0], uint32_t(base) + 80);
    EXPECT_EQ(map.GetBank(19), bankBefore);
    EXPECT_EQ(map.GetBank(19), &map.banks[19]);
    map.UndoFixUp();
    // The second undo must find the table in stored form and leave it alone; subtracting the base
    // again would wrap the offsets around.
    map.UndoFixUp();
    EXPECT_FALSE(map.IsFixedUp());
    // A bytewise compare is valid here because the record holds only chars and 32-bit words, and
    // the size and offset assertions leave no room for padding.
    EXPECT_EQ(std::memcmp(&map, &StoredMemoryMap, sizeof(MemoryMap)), 0);
}

// Banks, pools and allocators draw their ids from one shared number range, so an id alone
// identifies an entry of any sort. The total is 20 banks + 22 pools + 39 allocators = 81, which
// fills 0 to 80 without a gap.
TEST(MemoryMap, EveryIdFromZeroToEightyIsNamedOnce)
{
    const MemoryMap& map = StoredMemoryMap;
    // A multiset keeps duplicates. If two entries shared an id the size would still be 81, but one
    // count below would be 2 and another 0, which shows both the doubled and the lost id.
    std::multiset<uint32_t> ids;
    for (uint32_t b = 0; b < map.GetBankCount(); ++b)
    {
        const MemoryBankEntry* bank = map.GetBank(b);
        ids.insert(bank->id);
        // A bank's id equals its position in the array. Other code here relies on this when it
        // passes an id to GetBank, and the bank field of pools and allocators can be used as an
        // index in the same way.
        EXPECT_EQ(bank->id, b);
        EXPECT_EQ(bank->parentId, b == 0 ? -1 : 0);
        EXPECT_EQ(bank->last, 256u);
        EXPECT_EQ(bank->sizes[2] + bank->sizes[3], 0u);
    }
    for (uint32_t p = 0; p < map.GetPoolCount(); ++p)
    {
        const MemoryPoolEntry* pool = map.GetPool(p);
        ids.insert(pool->id);
        EXPECT_EQ(pool->leading[1], 0xFFFFFFFFu);
        EXPECT_EQ(pool->word, 3u);
    }
    // The upper bound is inclusive because the special entries have kind 6, equal to
    // AllocatorKindCount; stopping before it would lose ids 20 and 21.
    for (uint32_t kind = 0; kind <= AllocatorKindSpecial; ++kind)
        for (uint32_t i = 0; i < map.GetAllocatorCount(kind); ++i)
        {
            const MemoryMapAllocator entry = map.GetAllocator(kind, i);
            ids.insert(entry.id);
            // Fewer than 32 characters means the terminator lies inside the name field, so the
            // name can be used as a C string without reading on into the id.
            EXPECT_LT(std::strlen(entry.name), 32u);
            EXPECT_LT(entry.bank, 20u);
        }
    EXPECT_EQ(ids.size(), 81u);
    for (uint32_t id = 0; id <= 80; ++id)
        EXPECT_EQ(ids.count(id), 1u) << id;
}

TEST(MemoryMap, EntriesReadBackAsTheTablesGiveThem)
{
    const MemoryMap& map = StoredMemoryMap;
    EXPECT_STREQ(map.GetBank(0)->name, "Root Bank");
    EXPECT_EQ(map.GetBank(0)->sizes[0], 140509184u);
    EXPECT_EQ(map.GetBank(0)->sizes[1], 182452224u);
    EXPECT_STREQ(map.GetBank(19)->name, "General Graphics Scratch");
    EXPECT_EQ(map.GetBank(19)->sizes[0], 11022336u);
    // The last valid index is 19; one past the end gives null instead of a pointer to the first
    // pool, which lies directly behind the banks.
    EXPECT_EQ(map.GetBank(20), nullptr);

    // The index counts within the kind's own array and is unrelated to the id: entry 4 of the core
    // linear allocators is id 76.
    const MemoryMapAllocator registry = map.GetAllocator(AllocatorKindCoreLinear, 4);
    EXPECT_STREQ(registry.name, "ResourceType Reg Overhead");
    EXPECT_EQ(registry.id, 76u);
    EXPECT_EQ(registry.bank, 17u);
    EXPECT_EQ(registry.requirement.kinds[0].size, 8192u);
    EXPECT_EQ(registry.requirement.kinds[0].alignment, 16u);

    const MemoryMapAllocator linear = map.GetAllocator(AllocatorKindLinearArena, 0);
    EXPECT_STREQ(linear.name, "Vazavir linear allocator");
    EXPECT_EQ(linear.requirement.kinds[0].size, 3045376u);
    // The stored kind word is a different numbering from AllocatorKind: this array is reached as
    // kind 1, yet its records hold 4.
    EXPECT_EQ(map.kind1[0].kind, 4u);

    const MemoryMapAllocator graphics = map.GetAllocator(AllocatorKindSpecial, 1);
    EXPECT_EQ(graphics.id, 21u);
    EXPECT_EQ(graphics.requirement.kinds[0].size, 18874368u);
    EXPECT_EQ(graphics.requirement.kinds[1].size, 2097152u);
    EXPECT_EQ(graphics.requirement.kinds[1].alignment, 4096u);

    const MemoryMapAllocator images = map.GetAllocator(AllocatorKindCoreLinear, 1);
    EXPECT_EQ(images.id, 56u);
    EXPECT_EQ(images.requirement.kinds[1].size, 1048576u);
    EXPECT_EQ(images.requirement.kinds[1].alignment, 128u);
    // There are three core heaps, so index 3 is out of range. GetAllocator returns by value and
    // cannot return null itself; a null name marks the missing entry.
    EXPECT_EQ(map.GetAllocator(AllocatorKindCoreHeap, 3).name, nullptr);

    EXPECT_STREQ(map.GetPool(1)->name, "OWGraphics");
    EXPECT_EQ(map.GetPool(1)->index, 1u);
    EXPECT_EQ(map.GetPool(1)->entryCount, 5000u);
    EXPECT_EQ(map.GetPool(1)->sizes[1], 115343360u);
    EXPECT_EQ(map.GetPool(6)->alignments[0], 64u); // a sound pool
    EXPECT_EQ(map.GetPool(21)->id, 73u);
}
// Every row of the budget, as the tables give it (sizes are the stored figures, before any
// 64-bit scaling).
struct BankRow
{
    uint32_t id;
    const char* name;
    uint32_t main;
    uint32_t disposable;
};
// Every bank but the first is a direct child of the root. The children's main sizes add up to
// 140,081,152, which is 428,032 below the root's figure; no test compares the two, so check the
// sum by hand when changing a row.
const BankRow kBanks[] = {
    {0, "Root Bank", 140509184, 182452224},
    {1, "OpenWorld", 24731648, 126091264},
    {2, "Physics", 4442112, 0},
    {3, "Cars", 2555904, 24117248},
    {4, "Sound", 28935168, 0},
    {5, "UI", 6288384, 9437184},
    {6, "GameData", 3960832, 0},
    {7, "Misc", 2097152, 0},
    {8, "Cutscene and OtStl", 167936, 0},
    {9, "Network", 6464512, 1048576},
    {10, "Cameras", 524288, 0},
    {11, "VFX", 4060160, 7995392},
    {12, "Persistent Graphics", 2359296, 7340032},
    {13, "Massive", 131072, 0},
    {14, "System", 2168832, 0},
    {15, "SocialNetwork", 15612928, 0},
    {16, "Characters", 796672, 2621440},
    {17, "Resource", 20710400, 3145728},
    {18, "Scene", 3051520, 0},
    {19, "General Graphics Scratch", 11022336, 0},
};

struct AllocatorRow
{
    uint32_t id;
    const char* name;
    // An AllocatorKind value, which selects the array to search, not the kind word in the record:
    // id 56 is listed as 3 while its record stores 2.
    uint32_t kind;
    uint32_t bank;
    uint32_t main;
    uint32_t mainAlignment; // 0: the entry gives none
    // Signed and 64 bits wide so that -1 can stand beside the full range of a 32-bit size. Both -1
    // and 0 expect the pair {0, 1}; the difference only tells which record layout the entry uses.
    int64_t disposable;     // -1: the entry holds main memory only
    uint32_t disposableAlignment;
};
const AllocatorRow kAllocators[] = {
    {20, "Runtime Heap Allocator", AllocatorKindSpecial, 0, 13238272, 16, 0, 0},
    {21, "Graphics Allocator", AllocatorKindSpecial, 0, 18874368, 4096, 2097152, 4096},
    {22, "JobManagerBaseAllocator", 3, 0, 409600, 16, 0, 0},
    {27, "World Behaviour Heap", 2, 1, 524288, 0, -1, 0},
    {29, "Vazavir linear allocator", 1, 2, 3045376, 0, -1, 0},
    {31, "Cars Behaviour Allocator", 2, 3, 32768, 0, -1, 0},
    {36, "Koac", 4, 4, 2883584, 16, 0, 0},
    {37, "Stream and Defrag", 1, 4, 2625536, 0, -1, 0},
    {41, "UI_Language_Alloc", 2, 5, 102912, 0, -1, 0},
    {42, "UI_Cpt_Property_Alloc", 2, 5, 61440, 0, -1, 0},
    {43, "UI_Component_Alloc", 1, 5, 389120, 0, -1, 0},
    {44, "UI_Element_Alloc", 1, 5, 640000, 0, -1, 0},
    {45, "UI_Layout_Alloc", 1, 5, 122880, 0, -1, 0},
    {46, "UI_Element_Property_Alloc", 2, 5, 921600, 0, -1, 0},
    {47, "UI Binding Manager", 2, 5, 16384, 0, -1, 0},
    {49, "LUA", 2, 6, 716800, 0, -1, 0},
    {50, "Gameplay", 2, 6, 409600, 0, -1, 0},
    {51, "2D Immediate Heap", 4, 7, 2095104, 16, 0, 0},
    {52, "Cutscene Allocator", 2, 8, 147456, 0, -1, 0},
    {53, "OtStl", 2, 8, 16384, 0, -1, 0},
    {54, "Network Memory", 2, 9, 4128768, 0, -1, 0},
    {55, "Network Image Allocator", 2, 9, 2329600, 0, -1, 0},
    {56, "Network Image Graphics", 3, 9, 1024, 16, 1048576, 128},
    {58, "Tak", 0, 10, 262144, 16, 0, 0},
    {60, "VFX Heap", 2, 11, 3407872, 0, -1, 0},
    {61, "VFX Graphics Allocator", 3, 11, 245760, 16, 4194304, 128},
    {65, "Massive Heap", 2, 13, 131072, 0, -1, 0},
    {66, "Peripherals Heap", 2, 14, 65536, 0, -1, 0},
    {67, "System Utility Allocator", 2, 14, 2097152, 0, -1, 0},
    {69, "SocialNetworkAllocator", 2, 15, 65536, 0, -1, 0},
    {70, "Profile Allocator", 1, 15, 262144, 0, -1, 0},
    {71, "SaveLoadAllocator", 1, 15, 556032, 0, -1, 0},
    {74, "Resource Mem Allocator", 5, 17, 18352128, 128, 2097152, 128},
    {75, "FileSystem Overhead Allocator", 3, 17, 47104, 4, 0, 0},
    {76, "ResourceType Reg Overhead", 3, 17, 8192, 16, 0, 0},
    {77, "Triangle cache", 3, 18, 972800, 16, 0, 0},
    {78, "Spatial partition", 3, 18, 1550336, 16, 0, 0},
    {79, "Triangle collision", 1, 18, 524288, 0, -1, 0},
    {80, "Graphics Scratch Allocator", 4, 19, 11018240, 16, 0, 0},
};

struct PoolRow
{
    uint32_t index;
    const char* name;
    uint32_t id;
    uint32_t bank;
    uint32_t entries;
    uint32_t main;
    uint32_t disposable;
};
// Rows are in index order, and the index is also the position GetPool takes. The gaps in the ids
// are the numbers taken by allocators, such as 27 between OWTraffic and Car Physics.
const PoolRow kPools[] = {
    {0, "OWPhysics", 23, 1, 512, 3670016, 0},
    {1, "OWGraphics", 24, 1, 5000, 15728640, 115343360},
    {2, "Environment", 25, 1, 300, 524288, 8650752},
    {3, "OWTraffic", 26, 1, 512, 3145728, 0},
    {4, "Car Physics", 28, 2, 2570, 983040, 0},
    {5, "CarPool", 30, 3, 2400, 2097152, 24117248},
    {6, "Sound Global", 32, 4, 4000, 9437184, 0},
    {7, "Defragmentable Sounds", 33, 4, 70, 1310720, 0},
    {8, "Sound Vehicles", 34, 4, 150, 4718592, 0},
    {9, "Sound UI", 35, 4, 340, 6291456, 0},
    {10, "UI_Streaming_PLISK", 38, 5, 4000, 2235392, 7340032},
    {11, "UI_Language_Data", 39, 5, 8, 972800, 0},
    {12, "Fonts", 40, 5, 32, 93568, 2097152},
    {13, "GameData", 48, 6, 1100, 2643968, 0},
    {14, "TAK Pool", 57, 10, 500, 175104, 0},
    {15, "VFX Pool", 59, 11, 250, 358400, 3670016},
    {16, "Shaders", 62, 12, 2000, 1560576, 1048576},
    {17, "Materials", 63, 12, 128, 16384, 0},
    {18, "Textures", 64, 12, 128, 256000, 6291456},
    // 14,680,064 as tabled, grown by the doubled script and shared pools (786,432 + 1,310,720).
    {19, "PageRunner", 68, 15, 280, 14680064 + 2097152, 0},
    {20, "Characters Pool", 72, 16, 128, 772096, 2621440},
    {21, "New Live Resources", 73, 17, 1000, 2097152, 1048576},
};

// Compares in both directions: equal counts rule out stored entries without a row, and looking up
// each row rules out rows without an entry. The count checks for banks and pools are ASSERTs, so a
// table of the wrong length stops the test before its rows are walked.
TEST(MemoryMap, EveryBankPoolAndAllocatorRowAsTabled)
{
    const MemoryMap& map = StoredMemoryMap;
    ASSERT_EQ(map.GetBankCount(), std::size(kBanks));
    for (const BankRow& row : kBanks)
    {
        SCOPED_TRACE(row.name);
        // The row's id serves as the array index, which works because bank ids equal their
        // positions.
        const MemoryBankEntry* bank = map.GetBank(row.id);
        ASSERT_NE(bank, nullptr);
        EXPECT_STREQ(bank->name, row.name);
        EXPECT_EQ(bank->id, row.id);
        EXPECT_EQ(bank->parentId, row.id == 0 ? -1 : 0);
        EXPECT_EQ(bank->sizes[0], row.main);
        EXPECT_EQ(bank->sizes[1], row.disposable);
        EXPECT_EQ(bank->sizes[2], 0u);
        EXPECT_EQ(bank->sizes[3], 0u);
    }

    uint32_t allocators = 0;
    for (uint32_t kind : {0u, 1u, 2u, 3u, 4u, 5u, uint32_t(AllocatorKindSpecial)})
        allocators += map.GetAllocatorCount(kind);
    EXPECT_EQ(allocators, std::size(kAllocators));
    for (const AllocatorRow& row : kAllocators)
    {
        SCOPED_TRACE(row.name);
        bool found = false;
        // Allocators are searched by id within their kind, so the order inside an array is not
        // fixed by this test. An entry moved to another kind is not found and fails at the end of
        // the loop.
        for (uint32_t i = 0; i < map.GetAllocatorCount(row.kind) && !found; ++i)
        {
            const MemoryMapAllocator a = map.GetAllocator(row.kind, i);
            if (a.id != row.id)
                continue;
            found = true;
            EXPECT_STREQ(a.name, row.name);
            EXPECT_EQ(a.bank, row.bank);
            EXPECT_EQ(a.requirement.kinds[0].size, row.main);
            // The single-size records carry no alignment, so their rows hold 0 and the check is
            // skipped; it does not mean that an alignment of 0 is expected.
            if (row.mainAlignment != 0)
            {
                EXPECT_EQ(a.requirement.kinds[0].alignment, row.mainAlignment);
            }
            EXPECT_EQ(a.requirement.kinds[1].size, uint32_t(row.disposable < 0 ? 0 : row.disposable));
            if (row.disposable > 0)
            {
                EXPECT_EQ(a.requirement.kinds[1].alignment, row.disposableAlignment);
            }
            // The kinds an allocator does not use read as the unused pair {0, 1}.
            if (row.disposable <= 0)
            {
                EXPECT_EQ(a.requirement.kinds[1].alignment, 1u);
            }
            for (uint32_t k = 2; k < 4; ++k)
            {
                EXPECT_EQ(a.requirement.kinds[k].size, 0u) << "kind " << k;
                EXPECT_EQ(a.requirement.kinds[k].alignment, 1u) << "kind " << k;
            }
        }
        // Without this, a missing id would pass unnoticed, because the checks above run only once
        // a match is found.
        EXPECT_TRUE(found) << "id " << row.id << " among kind " << row.kind;
    }

    ASSERT_EQ(map.GetPoolCount(), std::size(kPools));
    for (const PoolRow& row : kPools)
    {
        SCOPED_TRACE(row.name);
        const MemoryPoolEntry* pool = map.GetPool(row.index);
        ASSERT_NE(pool, nullptr);
        EXPECT_STREQ(pool->name, row.name);
        EXPECT_EQ(pool->index, row.index);
        EXPECT_EQ(pool->id, row.id);
        EXPECT_EQ(pool->bank, row.bank);
        EXPECT_EQ(pool->entryCount, row.entries);
        EXPECT_EQ(pool->sizes[0], row.main);
        EXPECT_EQ(pool->sizes[1], row.disposable);
        // Alignments are 16 in every non-empty kind except the four sound pools (64).
        const uint32_t alignment = (row.index >= 6 && row.index <= 9) ? 64u : 16u;
        // An empty kind of a pool has alignment 0, unlike an allocator, whose unused pair reads
        // {0, 1}. Sound Global, for example, expects 64 for main memory and 0 for disposable.
        EXPECT_EQ(pool->alignments[0], row.main != 0 ? alignment : 0u);
        EXPECT_EQ(pool->alignments[1], row.disposable != 0 ? alignment : 0u);
        EXPECT_EQ(pool->alignments[2], 0u);
        EXPECT_EQ(pool->alignments[3], 0u);
        // Two pools look into another table: the materials into the shaders' (16), for the
        // shaders their materials import, and the world's objects into the world's graphics (1),
        // for the meshes their definitions name.
        EXPECT_EQ(pool->listLength, row.index == 17 || row.index == 0 ? 1u : 0u);
        if (row.index == 17)
        {
            EXPECT_EQ(pool->list[0], 16u);
        }
        if (row.index == 0)
        {
            EXPECT_EQ(pool->list[0], 1u);
        }
    }
}
} // namespace

namespace
{
TEST(MemoryConfigTable, ToPointersAndToOffsetsUseTheContextBaseOnNonZeroPlacesOnly)
{
    MemoryConfigTable table = StoredMemoryMap;
    // Index 4 is the kind 5 array. Its place is cleared before the reference copy is made, so the
    // final compare also proves that a zero place comes back as zero.
    table.places[4] = 0; // an absent array
    const MemoryConfigTable before = table;
    // The base is only a number here, not the table's address, so the places after the pass point
    // nowhere useful and the getters must not be used on this copy until ToOffsets has run. The
    // first place becomes 0x10000050.
    RelocationContext context{0x10000000u, {0, 0, 0}};
    table.ToPointers(&context);
    EXPECT_EQ(table.places[0], 0x10000000u + 80);
    EXPECT_EQ(table.places[8], 0x10000000u + 8268);
    EXPECT_EQ(table.places[4], 0u);
    EXPECT_EQ(table.version, 2u);
    EXPECT_EQ(table.counts[5], 17u);
    // Already in pointer form: a second pass (the second shutdown path's twin) moves nothing.
    table.ToPointers(&context);
    EXPECT_EQ(table.places[0], 0x10000000u + 80);
    table.ToOffsets(&context);
    EXPECT_EQ(std::memcmp(&table, &before, sizeof(table)), 0);
    // In stored form already, so nothing may change; 80 minus the base would otherwise wrap to a
    // huge value.
    table.ToOffsets(&context);
    EXPECT_EQ(std::memcmp(&table, &before, sizeof(table)), 0);
}

// The stored word does not identify the array: 2 appears in the kind 5, kind 3 and special arrays
// alike. Code that needs an allocator's kind has to go by the array it was read from.
TEST(MemoryConfigTable, StoredKindWordsAsTabled)
{
    const MemoryConfigTable& t = StoredMemoryMap;
    EXPECT_EQ(t.kind0[0].kind, 6u);
    for (const SubAllocatorRecord& r : t.kind1)
        EXPECT_EQ(r.kind, 4u);
    EXPECT_EQ(t.kind5[0].kind, 2u);
    for (const SubAllocatorRecord& r : t.kind2)
        EXPECT_EQ(r.kind, 4u);
    for (const AllocatorRecord& r : t.kind3)
        EXPECT_EQ(r.kind, 2u);
    for (const AllocatorRecord& r : t.kind4)
        EXPECT_EQ(r.kind, 3u);
    for (const AllocatorRecord& r : t.special)
        EXPECT_EQ(r.kind, 2u);
}

TEST(AllocatorRecordTest, ConstructAndResetPerKind)
{
    const uint32_t parameters[8] = {4096, 16, 8192, 128, 0, 1, 0, 1};
    AllocatorRecord r;
    // Filling the record with a non-zero pattern means that a field Construct failed to write
    // shows up as 0xABABABAB instead of passing as a lucky zero.
    std::memset(&r, 0xAB, sizeof(r));
    // The arguments run bank, then id, while the record stores id before bank. The two values
    // differ here, so a swap would be caught.
    r.Construct<6>("Special", 3, 21, parameters);
    EXPECT_EQ(r.leading[0], 0u);
    EXPECT_EQ(r.leading[1], 0u);
    EXPECT_EQ(r.kind, 6u);
    EXPECT_STREQ(r.name, "Special");
    EXPECT_EQ(r.bank, 3u);
    EXPECT_EQ(r.id, 21u);
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(r.GetParameter(i), parameters[i]) << i;

    r.Construct<2>("Heap", 1, 5, parameters);
    EXPECT_EQ(r.kind, 2u);
    r.Construct<3>("Linear", 1, 5, parameters);
    EXPECT_EQ(r.kind, 3u);

    // The record was last built as kind 3, so the 2 expected below proves that Reset writes the
    // kind from its template argument. Name, id and bank must still be those of the last
    // Construct.
    r.Reset<2>(7, 9);
    EXPECT_EQ(r.leading[0], 7u);
    EXPECT_EQ(r.leading[1], 9u);
    EXPECT_EQ(r.kind, 2u);
    EXPECT_STREQ(r.name, "Linear");
    EXPECT_EQ(r.id, 5u);
    EXPECT_EQ(r.bank, 1u);
    // Reset leaves plain zeros in all eight words, not the {0, 1} pairs that unused memory kinds
    // have in the stored table.
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(r.GetParameter(i), 0u) << i;
    r.Reset<6>(0, 0);
    EXPECT_EQ(r.kind, 6u);
}

TEST(AllocatorRecordTest, NameIsCutTo31Characters)
{
    const uint32_t parameters[8] = {};
    AllocatorRecord r;
    // The name has 40 characters for a 32-byte field: 31 are kept and the last byte takes the
    // terminator. The id starts right behind the field, at offset 44.
    r.Construct<2>("0123456789012345678901234567890123456789", 0, 0, parameters);
    EXPECT_EQ(std::strlen(r.name), 31u);
    EXPECT_EQ(r.id, 0u); // the field after the name is untouched by the copy
}

TEST(SubAllocatorRecordTest, ConstructResetAndSetters)
{
    // Three entries of two words each. Size index 1 starts at word 1 * 2 = 2, so the size is 200;
    // treating the index as a word index would give 1.
    const uint32_t sizeTable[6] = {100, 1, 200, 2, 300, 3};
    SubAllocatorRecord r;
    std::memset(&r, 0xAB, sizeof(r));
    r.Construct("Sub", 4, 33, 1, sizeTable);
    EXPECT_EQ(r.leading[0] | r.leading[1], 0u);
    EXPECT_EQ(r.kind, 4u);
    EXPECT_STREQ(r.name, "Sub");
    EXPECT_EQ(r.bank, 4u);
    EXPECT_EQ(r.id, 33u);
    EXPECT_EQ(r.sizeIndex, 1u);
    EXPECT_EQ(r.size, 200u); // the table's third word
    EXPECT_EQ(r.trailing[0] | r.trailing[1], 0u);

    r.SetFirstWord(5);
    EXPECT_EQ(r.trailing[0], 5u);
    EXPECT_EQ(r.trailing[1], 0u);
    // Each setter clears the other word, so at most one of the two trailing words is non-zero
    // after a call: the 5 set before is gone.
    r.SetSecondWord(6);
    EXPECT_EQ(r.trailing[0], 0u);
    EXPECT_EQ(r.trailing[1], 6u);

    // Unlike the larger record's Reset, this one drops the id to -1. The size stays as well,
    // because Reset takes no size table to read it from again. The trailing words hold 0 and 6 at
    // this point, so their check shows real clearing.
    r.Reset(1, 2);
    EXPECT_EQ(r.leading[0], 1u);
    EXPECT_EQ(r.leading[1], 2u);
    EXPECT_EQ(r.kind, 4u);
    EXPECT_EQ(r.id, 0xFFFFFFFFu);
    EXPECT_EQ(r.trailing[0] | r.trailing[1], 0u);
    EXPECT_STREQ(r.name, "Sub");
    EXPECT_EQ(r.bank, 4u);
    EXPECT_EQ(r.sizeIndex, 1u);
    EXPECT_EQ(r.size, 200u);
}

// The setters are templates that rely only on the member names leading, kind and id, so one set
// serves both layouts. They store whatever kind they are given: the smaller record accepts 6 here,
// although its own Construct and Reset write 4.
TEST(ConfigRecordTest, SharedSettersOnBothLayouts)
{
    AllocatorRecord a{};
    SubAllocatorRecord s{};
    ConfigRecord::SetLeadingWords(a, 1, 2, 3);
    ConfigRecord::SetLeadingWords(s, 4, 5, 6);
    EXPECT_EQ(a.leading[0] + a.leading[1] + a.kind, 6u);
    EXPECT_EQ(s.kind, 6u);
    ConfigRecord::SetKind(a, 2);
    ConfigRecord::SetKind(s, 4);
    ConfigRecord::SetId(a, 77);
    ConfigRecord::SetId(s, 78);
    EXPECT_EQ(a.kind, 2u);
    EXPECT_EQ(s.kind, 4u);
    EXPECT_EQ(a.id, 77u);
    EXPECT_EQ(s.id, 78u);
}
} // namespace
