#include "app/memory/memory_map.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace
{
TEST(MemoryMap, HeaderAsStored)
{
    const MemoryMap& map = StoredMemoryMap;
    EXPECT_EQ(map.version, 2u);
    EXPECT_EQ(map.zero, 0u);
    const uint32_t counts[9] = {20, 22, 1, 8, 1, 17, 7, 3, 2};
    const uint32_t places[9] = {80, 1600, 5560, 5644, 8184, 6188, 7344, 7932, 8268};
    for (uint32_t i = 0; i < 9; ++i)
    {
        EXPECT_EQ(map.counts[i], counts[i]) << i;
        EXPECT_EQ(map.places[i], places[i]) << i;
    }
    EXPECT_FALSE(map.IsFixedUp());
    EXPECT_EQ(map.GetAllocatorCount(AllocatorKindBlocks), 1u);
    EXPECT_EQ(map.GetAllocatorCount(AllocatorKindLinearArena), 8u);
    EXPECT_EQ(map.GetAllocatorCount(AllocatorKindModuleHeap), 17u);
    EXPECT_EQ(map.GetAllocatorCount(AllocatorKindCoreLinear), 7u);
    EXPECT_EQ(map.GetAllocatorCount(AllocatorKindCoreHeap), 3u);
    EXPECT_EQ(map.GetAllocatorCount(AllocatorKindMultiRegion), 1u);
    EXPECT_EQ(map.GetAllocatorCount(AllocatorKindSpecial), 2u);
    EXPECT_EQ(map.GetAllocatorCount(7), 0u);
}

TEST(MemoryMap, FixUpMakesPlacesAddressesAndUndoRestoresEveryByte)
{
    MemoryMap& map = GetMemoryMap();
    ASSERT_FALSE(map.IsFixedUp());
    const MemoryBankEntry* bankBefore = map.GetBank(19);
    map.FixUp();
    ASSERT_TRUE(map.IsFixedUp());
    const uintptr_t base = reinterpret_cast<uintptr_t>(&map);
    for (uint32_t i = 0; i < MemoryMap::ArrayCount; ++i)
        EXPECT_EQ(map.places[i], uint32_t(base) + StoredMemoryMap.places[i]);
    map.FixUp(); // a second fix-up must not move anything twice
    EXPECT_EQ(map.places[0], uint32_t(base) + 80);
    EXPECT_EQ(map.GetBank(19), bankBefore);
    EXPECT_EQ(map.GetBank(19), &map.banks[19]);
    map.UndoFixUp();
    map.UndoFixUp();
    EXPECT_FALSE(map.IsFixedUp());
    EXPECT_EQ(std::memcmp(&map, &StoredMemoryMap, sizeof(MemoryMap)), 0);
}

TEST(MemoryMap, EveryIdFromZeroToEightyIsNamedOnce)
{
    const MemoryMap& map = StoredMemoryMap;
    std::multiset<uint32_t> ids;
    for (uint32_t b = 0; b < map.GetBankCount(); ++b)
    {
        const MemoryBankEntry* bank = map.GetBank(b);
        ids.insert(bank->id);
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
    for (uint32_t kind = 0; kind <= AllocatorKindSpecial; ++kind)
        for (uint32_t i = 0; i < map.GetAllocatorCount(kind); ++i)
        {
            const MemoryMapAllocator entry = map.GetAllocator(kind, i);
            ids.insert(entry.id);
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
    EXPECT_EQ(map.GetBank(20), nullptr);

    const MemoryMapAllocator registry = map.GetAllocator(AllocatorKindCoreLinear, 4);
    EXPECT_STREQ(registry.name, "ResourceType Reg Overhead");
    EXPECT_EQ(registry.id, 76u);
    EXPECT_EQ(registry.bank, 17u);
    EXPECT_EQ(registry.requirement.kinds[0].size, 8192u);
    EXPECT_EQ(registry.requirement.kinds[0].alignment, 16u);

    const MemoryMapAllocator linear = map.GetAllocator(AllocatorKindLinearArena, 0);
    EXPECT_STREQ(linear.name, "Vazavir linear allocator");
    EXPECT_EQ(linear.requirement.kinds[0].size, 3045376u);
    EXPECT_EQ(map.kind1[0].typeCode, 4u);

    const MemoryMapAllocator graphics = map.GetAllocator(AllocatorKindSpecial, 1);
    EXPECT_EQ(graphics.id, 21u);
    EXPECT_EQ(graphics.requirement.kinds[0].size, 18874368u);
    EXPECT_EQ(graphics.requirement.kinds[1].size, 2097152u);
    EXPECT_EQ(graphics.requirement.kinds[1].alignment, 4096u);

    const MemoryMapAllocator images = map.GetAllocator(AllocatorKindCoreLinear, 1);
    EXPECT_EQ(images.id, 56u);
    EXPECT_EQ(images.requirement.kinds[1].size, 1048576u);
    EXPECT_EQ(images.requirement.kinds[1].alignment, 128u);
    EXPECT_EQ(map.GetAllocator(AllocatorKindCoreHeap, 3).name, nullptr);

    EXPECT_STREQ(map.GetPool(1)->name, "OWGraphics");
    EXPECT_EQ(map.GetPool(1)->index, 1u);
    EXPECT_EQ(map.GetPool(1)->entryCount, 5000u);
    EXPECT_EQ(map.GetPool(1)->sizes[1], 115343360u);
    EXPECT_EQ(map.GetPool(6)->alignments[0], 64u); // a sound pool
    EXPECT_EQ(map.GetPool(21)->id, 73u);
}
} // namespace
