/*
 * Checks pool sizing, the manager's start and the adapter's behaviour on a manager that never
 * started. The sizing tests need only the stored memory map, whereas the fixture builds the real
 * arenas and runs the whole start-up over them. Expected numbers come from the stored map, so a
 * change to its pools has to be carried over here.
 */
#include "resource/resource_manager_setup.h"

#include "app/memory/allocator_table.h"
#include "app/memory/memory_arenas.h"
#include "app/memory/memory_map.h"
#include "platform/virtual_memory.h"
#include "resource/loader/resource_manager.h"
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
    // ADD_FAILURE does not end the test, so a valid entry must still be returned; pool 0 serves,
    // and the checks that follow may fail as well.
    ADD_FAILURE() << name;
    return *StoredMemoryMap.GetPool(0);
}

TEST(ResourcePoolRequirementsTest, PoolsAddTheTablesArraysToMainMemory)
{
    const ResourcePoolDescription physics = ResourcePoolDescription::FromEntry(StoredPool("OWPhysics"));
    EXPECT_EQ(physics.entryCount, 512u);
    const ko::core::MemoryRequirements r = ResourceManagerAdapter::GetPoolRequirements(physics);
    const ResourceTableDescriptor d = ResourceManagerAdapter::MakeTableDescriptor(physics);
    // 3670016 is the pool's own main memory, 3.5 MiB. The table's arrays come on top, so the carve
    // is larger than the heap.
    EXPECT_EQ(r.kinds[0].size, 3670016u + ResourceTable::ArrayBytes(d));
    EXPECT_EQ(r.kinds[1].size, 0u);
    // At least the entries with their side arrays, 2,048 map slots and 512 heap nodes; at most
    // that plus the arrays' alignment padding.
    const uint64_t records =
        512u * ResourceTable::EntryRecordBytes + 2048u * ResourceTable::MapSlotBytes + 512u * ResourceTable::HeapNodeBytes;
    EXPECT_GE(ResourceTable::ArrayBytes(d), records);
    // Only bounds are checked here, since the exact padding depends on how the arrays are laid
    // out: up to 12 alignment steps are allowed for.
    EXPECT_LE(ResourceTable::ArrayBytes(d), records + 12 * ResourceTable::ArrayAlignment);

    const ResourcePoolDescription graphics = ResourcePoolDescription::FromEntry(StoredPool("OWGraphics"));
    const ko::core::MemoryRequirements g = ResourceManagerAdapter::GetPoolRequirements(graphics);
    // Exactly the pool's own 110 MiB: kinds other than main memory get no table arrays added.
    EXPECT_EQ(g.kinds[1].size, 115343360u);
    EXPECT_EQ(g.kinds[1].alignment, graphics.alignments[1]);
    // 15,000 slots round up to 16,384.
    EXPECT_EQ(ResourceTable::MapCapacity(5000), 16384u);
}

TEST(ResourcePoolRequirementsTest, TheDescriptorComesFromThePoolEntry)
{
    // Taken by value, so the edits below leave the stored map untouched for other tests.
    MemoryPoolEntry entry = StoredPool("Shaders");
    entry.listLength = 2;
    entry.list[0] = 17;
    entry.list[1] = 18;
    entry.flag = 1;
    const ResourceTableDescriptor d =
        ResourceManagerAdapter::MakeTableDescriptor(ResourcePoolDescription::FromEntry(entry));
    EXPECT_EQ(d.key, 16u);
    EXPECT_STREQ(d.name, "Shaders");
    EXPECT_EQ(d.maxEntries, 2000u);
    // The descriptor carries the pool's own size without the arrays; GetPoolRequirements adds
    // those, so including them here would count them twice.
    EXPECT_EQ(d.heaps[0].bytes, 1560576u);
    EXPECT_EQ(d.heaps[0].maxBlocks, 2000u);
    EXPECT_EQ(d.heaps[1].bytes, 1048576u);
    EXPECT_EQ(d.heaps[0].alignment, 16u);
    EXPECT_EQ(d.word, 3u);
    EXPECT_EQ(d.dependencyCount, 2u);
    EXPECT_EQ(d.dependencies[1], 18u);
    EXPECT_EQ(d.defragOnFailure, 1);
}

TEST(ResourcePoolRequirementsTest, MapSlotsAreThePowerOfTwoAtLeastThreeTimesTheEntries)
{
    // Three times the entries, rounded up to a power of two: 2 gives 6 and then 8, 512 gives 1536
    // and then 2048, 1000 gives 3000 and then 4096. No entries still give one slot.
    const uint32_t cases[][2] = {{0, 1}, {1, 4}, {2, 8}, {512, 2048}, {1000, 4096}, {5000, 16384}};
    for (const auto& c : cases)
        EXPECT_EQ(ResourceTable::MapCapacity(c[0]), c[1]) << c[0];
    ResourcePoolDescription huge;
    huge.entryCount = 0xFFFF;
    // This leaves just 255 bytes below the 32-bit limit, which the arrays for 65535 entries
    // exceed, so the requirement must saturate instead of wrapping.
    huge.sizes[0] = 0xFFFFFF00u;
    huge.alignments[0] = 16;
    EXPECT_EQ(ResourceManagerAdapter::GetPoolRequirements(huge).kinds[0].size, 0xFFFFFFFFu) << "no bank can hold it";
}

// The manager's start on the real budget of one pass.
class ResourceManagerSetupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The arenas must stand before Initialise, which takes its allocators and banks from the
        // process's table.
        InitMemoryArenas();
        BuildMemoryArenas();
    }
    void TearDown() override
    {
        // The manager goes first, because its tables lie in the arenas released below. This also
        // runs after a test that has already called Shutdown or whose start failed, so Shutdown
        // has to tolerate both.
        manager_.Shutdown();
        RestoreDefaultAllocator();
        ReleaseMemoryArenas();
    }

    bool Initialise()
    {
        // The same allocator ids as ResourceModule uses: 76 for the handlers and 74 for the
        // resource memory.
        AllocatorTable& table = GetAllocatorTable();
        return InitialiseResourceManager(manager_, registry_, table.GetLinearAllocator(76),
                                         table.GetMultiRegion(74), GetMemoryMap(), table.GetBankTable());
    }

    ResourceManager manager_;
    ResourceTypeRegistry registry_;
};

TEST_F(ResourceManagerSetupTest, StartsTheManagerWithTheTypeTableThenTheTwentyTwoTables)
{
    ASSERT_TRUE(Initialise());
    AllocatorTable& table = GetAllocatorTable();

    ASSERT_TRUE(manager_.IsInitialised());
    EXPECT_EQ(GetResourceManager(), &manager_);
    ASSERT_NE(table.GetMultiRegion(74), nullptr);
    EXPECT_EQ(manager_.GetAllocator(), table.GetMultiRegion(74));
    ResourceDatabase& database = manager_.GetDatabase();
    EXPECT_EQ(database.GetTypeCount(), 57u) << "the 56 registrations and the EntryList type";
    // Compares addresses: the lookup by type id must return the very handler the registry holds,
    // not an equal one.
    EXPECT_EQ(database.FindHandler(0x208), registry_.Get(37));
    EXPECT_EQ(database.FindHandler(32)->GetFlags(), 1);
    EXPECT_EQ(database.GetTableCount(), ResourcePoolCount);
    EXPECT_EQ(database.GetUpdateJobCount(), ResourcePoolCount);
    // OWGraphics has the most entries, 5000, and that maximum reaches the manager through
    // EndPools.
    EXPECT_EQ(manager_.allocateUnit.scratchCount, 5000u) << "sized by the largest table";
    // The request arena lies in the resource memory.
    const MemoryRegion& first = table.GetMultiRegion(74)->regions[0];
    const char* arena = static_cast<const char*>(manager_.GetRequestArena().GetBase());
    EXPECT_GE(arena, first.begin);
    // The end is one past the last byte, hence the strict comparison.
    EXPECT_LT(arena, first.end);
    // A pool with DISPOSABLE memory has a heap there that takes blocks (table 1, "OWGraphics":
    // 5000 entries, 115343360 DISPOSABLE bytes).
    ResourceTable* graphics = database.Table(1);
    ASSERT_NE(graphics, nullptr);
    EXPECT_EQ(graphics->GetHeap(DISPOSABLE).GetNodeCapacity(), 5000u);
    // Starts as NoNode and is filled in by Allocate; Free then takes this node, not the address.
    uint16_t node = ResourceHeap::NoNode;
    EXPECT_NE(graphics->GetHeap(DISPOSABLE).Allocate(4096, 0, ResourceHeap::NoNode, &node, false, true, 0), 0u);
    EXPECT_TRUE(graphics->GetHeap(DISPOSABLE).Free(node));
    EXPECT_FALSE(database.Table(0)->GetHeap(DISPOSABLE).IsInitialised()) << "OWPhysics has no DISPOSABLE memory";
    manager_.Shutdown();
    // Shutdown must also withdraw the global pointer, or later callers would reach a manager that
    // has ended.
    EXPECT_EQ(GetResourceManager(), nullptr);
}

TEST_F(ResourceManagerSetupTest, TablesComeInCreationOrderEachInItsOwnBankRecord)
{
    ASSERT_TRUE(Initialise());
    const BankTable& banks = GetAllocatorTable().GetBankTable();
    ResourceDatabase& database = manager_.GetDatabase();
    // TableAt goes by position and Table by key. With all pools present the two agree, which the
    // loop below confirms for every index.
    EXPECT_STREQ(database.TableAt(0)->GetName(), "OWPhysics");
    EXPECT_STREQ(database.TableAt(1)->GetName(), "OWGraphics");
    EXPECT_STREQ(database.Table(16)->GetName(), "Shaders");
    EXPECT_STREQ(database.TableAt(21)->GetName(), "New Live Resources");
    EXPECT_STREQ(database.Table(16)->GetHeapName(0), "Shaders (MAIN_MEMORY)");
    EXPECT_STREQ(database.Table(16)->GetHeapName(1), "Shaders (DISPOSABLE_MEMORY)");
    for (uint32_t i = 0; i < ResourcePoolCount; ++i)
    {
        ResourceTable* t = database.TableAt(i);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->GetKey(), int32_t(i));
        const MemoryPoolEntry& entry = StoredPool(t->GetName());
        EXPECT_EQ(t->GetCapacity(), entry.entryCount);
        // CarvePool creates the bank record under the pool's id, so that id finds it again.
        const BankTable::Record* record = banks.Find(entry.id);
        ASSERT_NE(record, nullptr) << t->GetName();
        // The MAIN heap starts where the pool's record does, and the entries lie in low memory.
        EXPECT_EQ(uintptr_t(t->GetHeap(0).GetBase()), reinterpret_cast<uintptr_t>(record->blocks.blocks[0]));
        // The heap covers only the entry's own size, while the record's size checked below also
        // includes the table's arrays.
        EXPECT_EQ(t->GetHeap(0).GetSize(), entry.sizes[0]);
        // The entries are part of the main block, so this also shows that the carve itself came
        // from low memory.
        EXPECT_LT(reinterpret_cast<uintptr_t>(&t->GetEntry(0)), platform::LowMemoryLimit);
        const ko::core::MemoryRequirements wanted =
            ResourceManagerAdapter::GetPoolRequirements(ResourcePoolDescription::FromEntry(entry));
        for (uint32_t k = 0; k < 4; ++k)
            EXPECT_EQ(record->sizes[k], wanted.kinds[k].size) << t->GetName() << " kind " << k;
    }
}

TEST_F(ResourceManagerSetupTest, APoolThatDoesNotFitIsLeftOutAndTheOthersGoOn)
{
    // A bank already emptied: every carve out of "Physics" (bank 2, the car physics pool) fails.
    AllocatorTable& table = GetAllocatorTable();
    BankTable::Record* physics = table.GetBankTable().Find(2);
    ASSERT_NE(physics, nullptr);
    // Moving the cursor to the end leaves no free bytes in the bank's first region, the main
    // memory each table needs for its arrays.
    physics->region.regions[0].cursor = physics->region.regions[0].end;
    // The answer is false, but the start-up still runs to its end; the checks below look at what
    // it left behind.
    EXPECT_FALSE(Initialise());
    ResourceDatabase& database = manager_.GetDatabase();
    EXPECT_EQ(database.GetTableCount(), ResourcePoolCount - 1);
    // Lookup by key shows a gap at 4 instead of the later tables moving down: CarPool keeps key 5
    // although it is now one position earlier.
    EXPECT_EQ(database.Table(4), nullptr) << "Car Physics";
    ASSERT_NE(database.Table(5), nullptr);
    EXPECT_STREQ(database.Table(5)->GetName(), "CarPool");
}

TEST(ResourceManagerAdapterTest, WithoutResourceMemoryTheManagerDoesNotStart)
{
    ResourceManager manager;
    // The null region alone must make the start fail; an empty type table is passed along with it.
    EXPECT_FALSE(ResourceManagerAdapter::Start(manager, nullptr, 0, nullptr));
    EXPECT_FALSE(manager.IsInitialised());
    EXPECT_EQ(GetResourceManager(), nullptr);
    ResourcePoolDescription d;
    const ko::core::MemoryBlocks none = {{nullptr, nullptr, nullptr, nullptr}};
    EXPECT_FALSE(ResourceManagerAdapter::AddPool(manager, d, none));
    EXPECT_FALSE(ResourceManagerAdapter::EndPools(manager, 10));
    // From here on the calls only have to be harmless on a manager that never started. Stop still
    // answers true because it does not consult the manager.
    ResourceManagerAdapter::Step(manager);
    EXPECT_FALSE(ResourceManagerAdapter::StepShaderReload(manager, 3));
    EXPECT_TRUE(ResourceManagerAdapter::Stop(manager));
    ResourceManagerAdapter::Release(manager);
    EXPECT_EQ(ResourceManagerAdapter::IsBusy(manager), 0);
}
} // namespace
