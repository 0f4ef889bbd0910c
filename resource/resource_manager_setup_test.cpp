#include "resource/resource_manager_setup.h"

#include "app/memory/allocator_table.h"
#include "app/memory/memory_arenas.h"
#include "app/memory/memory_map.h"
#include "platform/virtual_memory.h"
#include "resource/resource_manager.h"
#include "resource/resource_manager_adapter.h"
#include "resource/resource_type_registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
const MemoryPoolEntry& StoredPool(const char* name)
{
    for (uint32_t i = 0; i < StoredMemoryMap.GetPoolCount(); ++i)
        if (std::strcmp(StoredMemoryMap.GetPool(i)->name, name) == 0)
            return *StoredMemoryMap.GetPool(i);
    ADD_FAILURE() << name;
    return *StoredMemoryMap.GetPool(0);
}

TEST(ResourcePoolRequirementsTest, PoolsAddTheManagersRecords)
{
    const ResourcePoolDescription physics = ResourcePoolDescription::FromEntry(StoredPool("OWPhysics"));
    EXPECT_EQ(physics.entryCount, 512u);
    const ko::core::MemoryRequirements r = ResourceManagerAdapter::GetPoolRequirements(physics);
    EXPECT_EQ(r.kinds[0].size, 3670016u + 43008u + 32768u + 8192u);
    EXPECT_EQ(r.kinds[0].size, 3753984u);
    EXPECT_EQ(r.kinds[1].size, 0u);

    const ResourcePoolDescription graphics = ResourcePoolDescription::FromEntry(StoredPool("OWGraphics"));
    const ko::core::MemoryRequirements g = ResourceManagerAdapter::GetPoolRequirements(graphics);
    // 15,000 slots round up to 16,384.
    EXPECT_EQ(g.kinds[0].size, 15728640u + 5000u * 84 + 16384u * 16 + 5000u * 16);
    EXPECT_EQ(g.kinds[1].size, 115343360u);
    EXPECT_EQ(g.kinds[1].alignment, graphics.alignments[1]);
}

TEST(ResourcePoolRequirementsTest, SlotsAndCountedItemsEdgeCases)
{
    struct Case
    {
        uint32_t entries;
        uint32_t counts[4];
        uint32_t extra;
    };
    const Case cases[] = {
        {0, {0, 0, 0, 0}, 16},               // one slot even for no entries
        {1, {1, 0, 0, 0}, 84 + 4 * 16 + 16}, // 3 entries' worth of slots: 4
        {4, {2, 3, 4, 5}, 4 * 84 + 16 * 16 + 14 * 16},
        {0x7FFFFFFF, {0, 0, 0, 0}, 0}, // no bank can hold it
    };
    for (const Case& c : cases)
    {
        ResourcePoolDescription d;
        d.entryCount = c.entries;
        d.sizes[0] = 1000;
        d.alignments[0] = 16;
        std::memcpy(d.counts, c.counts, sizeof d.counts);
        const ko::core::MemoryRequirements r = ResourceManagerAdapter::GetPoolRequirements(d);
        if (c.extra == 0)
            EXPECT_EQ(r.kinds[0].size, 0xFFFFFFFFu);
        else
            EXPECT_EQ(r.kinds[0].size, 1000u + c.extra) << c.entries;
        EXPECT_EQ(r.kinds[0].alignment, 16u);
    }
}

// The manager's start on the real budget of one pass.
class ResourceManagerSetupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitMemoryArenas();
        BuildMemoryArenas();
    }
    void TearDown() override
    {
        RestoreDefaultAllocator();
        ReleaseMemoryArenas();
    }

    bool Initialise()
    {
        AllocatorTable& table = GetAllocatorTable();
        return InitialiseResourceManager(manager_, registry_, table.GetLinearAllocator(76),
                                         table.GetMultiRegion(74), GetMemoryMap(), table.GetBankTable());
    }

    ResourceManager manager_;
    ResourceTypeRegistry registry_;
};

TEST_F(ResourceManagerSetupTest, StartsTheManagerWithTheTypeTableThenTheTwentyTwoPools)
{
    ASSERT_TRUE(Initialise());
    AllocatorTable& table = GetAllocatorTable();

    ASSERT_TRUE(manager_.IsInitialised());
    EXPECT_EQ(manager_.GetTypes(), registry_.GetTable());
    EXPECT_EQ(manager_.GetTypeCount(), 56u);
    EXPECT_EQ(manager_.GetTableWord(), -1);
    ASSERT_NE(table.GetMultiRegion(74), nullptr);
    EXPECT_EQ(manager_.GetAllocator(), table.GetMultiRegion(74));
    EXPECT_EQ(manager_.FindHandler(0x208), registry_.Get(37));

    ASSERT_EQ(manager_.GetLogCount(), 25u);
    EXPECT_EQ(manager_.GetLog(0), ResourceManager::CallInitialise);
    EXPECT_EQ(manager_.GetLog(1), ResourceManager::CallBeginPools);
    for (uint32_t i = 2; i < 24; ++i)
        EXPECT_EQ(manager_.GetLog(i), ResourceManager::CallAddPool);
    EXPECT_EQ(manager_.GetLog(24), ResourceManager::CallEndPools);
    EXPECT_FALSE(manager_.ArePoolsOpen());
    EXPECT_EQ(manager_.GetLargestEntryCount(), 5000u);
}

TEST_F(ResourceManagerSetupTest, PoolsComeInCreationOrderEachInItsOwnBankRecord)
{
    ASSERT_TRUE(Initialise());
    const BankTable& banks = GetAllocatorTable().GetBankTable();
    ASSERT_EQ(manager_.GetPoolCount(), ResourcePoolCount);
    EXPECT_STREQ(manager_.GetPool(0).description.name, "OWPhysics");
    EXPECT_STREQ(manager_.GetPool(1).description.name, "OWGraphics");
    EXPECT_STREQ(manager_.GetPool(3).description.name, "OWTraffic");
    EXPECT_STREQ(manager_.GetPool(21).description.name, "New Live Resources");
    for (uint32_t i = 0; i < ResourcePoolCount; ++i)
    {
        const ResourceManager::Pool& pool = manager_.GetPool(i);
        EXPECT_EQ(pool.description.index, i);
        const MemoryPoolEntry& entry = StoredPool(pool.description.name);
        const BankTable::Record* record = banks.Find(entry.id);
        ASSERT_NE(record, nullptr) << pool.description.name;
        EXPECT_STREQ(record->name, entry.name);
        const ko::core::MemoryRequirements wanted =
            ResourceManagerAdapter::GetPoolRequirements(pool.description);
        for (uint32_t k = 0; k < 4; ++k)
        {
            EXPECT_EQ(record->sizes[k], wanted.kinds[k].size) << pool.description.name << " kind " << k;
            // The whole record is the pool's: its blocks start where the record does.
            EXPECT_EQ(pool.blocks.blocks[k], wanted.kinds[k].size != 0 ? record->blocks.blocks[k] : nullptr);
            if (wanted.kinds[k].size != 0)
            {
                EXPECT_LT(reinterpret_cast<uintptr_t>(pool.blocks.blocks[k]), platform::LowMemoryLimit);
            }
        }
    }
    EXPECT_EQ(banks.Find(23)->sizes[0], 3753984u);
}

TEST_F(ResourceManagerSetupTest, APoolThatDoesNotFitGoesOnWithNullBlocks)
{
    // A bank already emptied: every carve out of "Physics" (bank 2, the car physics pool) fails.
    AllocatorTable& table = GetAllocatorTable();
    BankTable::Record* physics = table.GetBankTable().Find(2);
    ASSERT_NE(physics, nullptr);
    physics->region.regions[0].cursor = physics->region.regions[0].end;
    EXPECT_FALSE(Initialise());
    ASSERT_EQ(manager_.GetPoolCount(), ResourcePoolCount);
    const ResourceManager::Pool& carPhysics = manager_.GetPool(4);
    EXPECT_STREQ(carPhysics.description.name, "Car Physics");
    for (void* block : carPhysics.blocks.blocks)
        EXPECT_EQ(block, nullptr);
    EXPECT_NE(manager_.GetPool(5).blocks.blocks[0], nullptr);
    EXPECT_EQ(manager_.GetLargestEntryCount(), 5000u);
}

TEST(ResourceManagerStandInTest, ShaderReloadStaysBusyForItsPendingCallsThenGoesIdle)
{
    ResourceManager manager;
    manager.reloadPendingCalls = 2;
    EXPECT_TRUE(manager.StepShaderReload(3));
    EXPECT_STREQ(manager.GetShaderBundleName(), "shaders3.bndl");
    EXPECT_EQ(manager.busy, 1);
    EXPECT_TRUE(manager.StepShaderReload(3));
    EXPECT_FALSE(manager.StepShaderReload(3));
    EXPECT_EQ(manager.busy, 0);
    EXPECT_EQ(manager.reloadCalls, 3u);
    EXPECT_EQ(manager.lastDepthTechnique, 3u);
    EXPECT_FALSE(manager.StepShaderReload(7));
    EXPECT_STREQ(manager.GetShaderBundleName(), "shaders7.bndl");
}

TEST(ResourceManagerStandInTest, PoolsOutsideAnOpenSetAreRefused)
{
    ResourceManager manager;
    ResourcePoolDescription d;
    const ko::core::MemoryBlocks none = {{nullptr, nullptr, nullptr, nullptr}};
    EXPECT_FALSE(manager.AddPool(d, none));
    manager.BeginPools();
    for (uint32_t i = 0; i < ResourceManager::PoolCapacity; ++i)
        EXPECT_TRUE(manager.AddPool(d, none));
    EXPECT_FALSE(manager.AddPool(d, none));
    EXPECT_TRUE(manager.Stop());
    manager.Release();
    EXPECT_EQ(manager.GetPoolCount(), 0u);
    EXPECT_FALSE(manager.IsInitialised());
}
} // namespace
