/*
 * Drives ResourceModule through its whole life: construction, stepped initialisation, updates, the
 * shutdown step and release. The base fixture publishes a ModuleHandle in the module directory, so
 * tests can watch the busy bit that the module sets and clears around its work. The cases on that
 * fixture alone set state and busy by hand or construct without a budget. The budget fixture first
 * builds the memory arenas, so that Construct can find its allocators. The directory slot, the
 * resource allocator and the file system instance are global, so each test has to leave them
 * withdrawn.
 */
#include "resource/resource_module.h"

#include "app/memory/allocator_table.h"
#include "app/memory/memory_arenas.h"
#include "app/memory/memory_map.h"
#include "app/modules/module_directory.h"
#include "app/modules/module_handle.h"
#include "resource/loader/loader_test_support.h"
#include "resource/resource_manager_setup.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
class ResourceModuleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        module_ = std::make_unique<ResourceModule>();
        // The directory holds the address of handle_, not its contents, so the assignment below is
        // seen through the slot as well.
        GetModuleDirectory().SetHandleSlot(HandleSlot::Resource, &handle_);
        handle_ = ModuleHandle(module_.get());
    }
    void TearDown() override
    {
        // Clears the slot while handle_ still exists; otherwise the directory would point into a
        // destroyed fixture when the next test starts.
        GetModuleDirectory().SetHandleSlot(HandleSlot::Resource, nullptr);
        // The published allocator can be the module's own allocatorAdaptor, which dies with
        // module_, so it is withdrawn here even when a test stopped early.
        SetResourceAllocator(nullptr);
    }

    // A unit in the manager's first place that notes the handle's flags while the manager steps.
    struct ProbeUnit : LoaderUnit
    {
        // The flags have to be noted during the step, because the busy bit is already cleared when
        // the module's Update returns.
        void Update() override
        {
            flags = handle->flags;
            ++steps;
        }
        ModuleHandle* handle = nullptr;
        uint8_t flags = 0;
        uint32_t steps = 0;
    };

    std::unique_ptr<ResourceModule> module_;
    ModuleHandle handle_;
};

TEST_F(ResourceModuleTest, InitialisationReachesReadyInItsFirstCall)
{
    struct Case
    {
        uint32_t state;
        bool result;
        uint32_t after;
    };
    // Each row gives a starting state, the expected answer and the state left behind. States 0 to
    // 3 run through to 5 in one call and 5 stays there, while 4, 6 and 0xFFFFFFFF answer false and
    // are left untouched.
    const Case cases[] = {{0, true, 5}, {1, true, 5},  {2, true, 5},  {3, true, 5},
                          {5, true, 5}, {4, false, 4}, {6, false, 6}, {0xFFFFFFFF, false, 0xFFFFFFFF}};
    for (const Case& c : cases)
    {
        module_->state = c.state;
        EXPECT_EQ(module_->StepInitialisation(), c.result) << c.state;
        EXPECT_EQ(module_->state, c.after) << c.state;
        EXPECT_EQ(handle_.flags & ModuleHandle::kBusy, 0) << "bit 3 is cleared again";
    }
    // The last row left 0xFFFFFFFF behind, which would be refused, so the state goes back to 0
    // before the ready check.
    module_->state = 0;
    EXPECT_TRUE(module_->StepInitialisation());
    EXPECT_TRUE(module_->IsReady());
}

TEST_F(ResourceModuleTest, UpdateStepsTheManagerUnderBitThreeAndCopiesItsBusyByte)
{
    loader_test::LowBlock memory(128u << 20);
    MultiRegion region = loader_test::RegionOver(memory.Base(), 32u << 20);
    ResourceManagerConfig config;
    config.region = &region;
    ASSERT_TRUE(module_->manager.Init(config));
    ProbeUnit probe;
    probe.handle = &handle_;
    // The manager now refers to a local object, so probe has to live until the last Update and the
    // Shutdown at the end of the test.
    module_->manager.ReplaceUnit(AcquireUnitId, &probe);
    module_->manager.busy = 1;
    module_->Update();
    // The probe saw the bit set during the step, and the handle no longer has it afterwards; the
    // valid bit survives both changes.
    EXPECT_NE(probe.flags & ModuleHandle::kBusy, 0);
    EXPECT_EQ(handle_.flags & ModuleHandle::kBusy, 0);
    EXPECT_EQ(handle_.flags & ModuleHandle::kValid, ModuleHandle::kValid);
    EXPECT_EQ(module_->busy, 1);
    EXPECT_EQ(probe.steps, 1u);

    // A second round with 0 shows that the byte is copied on every update and not merely latched
    // at 1, and that one update makes one step.
    module_->manager.busy = 0;
    module_->Update();
    EXPECT_EQ(module_->busy, 0);
    EXPECT_EQ(probe.steps, 2u);
    module_->manager.Shutdown();
}

// With a null slot there is no handle to flag, yet the busy byte is still copied and
// initialisation still succeeds.
TEST_F(ResourceModuleTest, StepsWithoutAPublishedHandleStillRun)
{
    GetModuleDirectory().SetHandleSlot(HandleSlot::Resource, nullptr);
    module_->manager.busy = 1;
    module_->Update();
    EXPECT_EQ(module_->busy, 1);
    EXPECT_TRUE(module_->StepInitialisation());
}

TEST_F(ResourceModuleTest, ShutdownStepWithdrawsTheResourceAllocatorAndIsDoneAtOnce)
{
    // Construct has not run in this test, so the allocator is published by hand to give the step
    // something to withdraw.
    SetResourceAllocator(&module_->allocatorAdaptor);
    EXPECT_TRUE(module_->ShutdownStep());
    EXPECT_EQ(GetResourceAllocator(), nullptr);
    EXPECT_TRUE(module_->ShutdownStep());
}

// An empty allocator table leaves no types, no pools and an uninitialised manager, and Release
// must still accept the module in that condition.
TEST_F(ResourceModuleTest, WithoutABudgetConstructionFailsSoftly)
{
    AllocatorTable empty;
    module_->Construct(StoredMemoryMap, empty, "p_hdd:/tmp/");
    EXPECT_FALSE(module_->WasConstructedCleanly());
    EXPECT_EQ(module_->state, 0u);
    EXPECT_EQ(module_->types.GetCount(), 0u);
    EXPECT_FALSE(module_->manager.IsInitialised());
    EXPECT_EQ(module_->manager.GetDatabase().GetTableCount(), 0u);
    // Initialisation answers true even after a failed construction, so its result says nothing
    // about the budget; WasConstructedCleanly does.
    EXPECT_TRUE(module_->StepInitialisation());
    module_->Release();
}

// Construction over the real budget of one pass.
class ResourceModuleBudgetTest : public ResourceModuleTest
{
protected:
    // The arenas come first, so that the allocator table is ready before a test calls Construct.
    void SetUp() override
    {
        InitMemoryArenas();
        BuildMemoryArenas();
        ResourceModuleTest::SetUp();
    }
    void TearDown() override
    {
        ResourceModuleTest::TearDown();
        // Destroys the module explicitly, because the fixture's unique_ptr would otherwise outlive
        // this method and the module would be torn down after its arenas were released.
        module_.reset();
        RestoreDefaultAllocator();
        ReleaseMemoryArenas();
    }
};

TEST_F(ResourceModuleBudgetTest, ConstructionBuildsFileSystemTypesPoolsAndTheContainerAllocator)
{
    const std::string root = "p_hdd:" + ::testing::TempDir();
    AllocatorTable& table = GetAllocatorTable();
    module_->Construct(GetMemoryMap(), table, root.c_str());
    EXPECT_TRUE(module_->WasConstructedCleanly());
    EXPECT_EQ(module_->state, 0u);
    EXPECT_EQ(module_->busy, 0);

    // The file system, on the file-system allocator, with "p_hdd" mounted.
    EXPECT_EQ(DovFileSystem::Instance(), &module_->fileSystem.FileSystem());
    EXPECT_STREQ(module_->fileSystem.FileSystem().Root(), root.c_str());
    EXPECT_STREQ(module_->fileSystem.FileSystem().SlotName(0), "p_hdd");
    // The patch table took its tables from the file-system allocator.
    const ko::core::LinearAllocator* overhead = table.GetLinearAllocator(75);
    ASSERT_NE(overhead, nullptr);
    // Checks by address that the key table lies in the half-open range from the allocator's base
    // to base plus size.
    const auto* keys = reinterpret_cast<const char*>(module_->fileSystem.Patches().Keys());
    const auto* base = static_cast<const char*>(overhead->GetBase(0));
    ASSERT_NE(keys, nullptr);
    EXPECT_GE(keys, base);
    EXPECT_LT(keys, base + overhead->GetCapacity().kinds[0].size);

    // The manager, started with the type table and allocator 74, and its pools.
    EXPECT_EQ(module_->types.GetCount(), 56u);
    EXPECT_TRUE(module_->manager.IsInitialised());
    // The database reports one type more than the module's own table, 57 against 56, so the two
    // counts are not interchangeable.
    EXPECT_EQ(module_->manager.GetDatabase().GetTypeCount(), 57u);
    // Both lookups must give the same pointer: the database refers to the module's handler and not
    // to a copy.
    EXPECT_EQ(module_->manager.GetDatabase().FindHandler(0x208), module_->types.FindByTypeId(0x208));
    EXPECT_EQ(module_->manager.GetAllocator(), table.GetMultiRegion(74));
    EXPECT_EQ(module_->manager.GetDatabase().GetTableCount(), ResourcePoolCount);
    EXPECT_EQ(module_->manager.allocateUnit.scratchCount, 5000u);
    // The handlers came from allocator 76.
    const auto* handlers = table.GetLinearAllocator(76);
    ASSERT_NE(handlers, nullptr);
    EXPECT_EQ(handlers->GetCount(),
              ResourceTypeRegistry::PlainTypeCount + ResourceTypeRegistry::NamedTypeCount);

    // The container allocator over heap 53, published.
    EXPECT_EQ(GetResourceAllocator(), &module_->allocatorAdaptor);
    EXPECT_EQ(module_->allocatorAdaptor.GetHeap(), table.GetHeap(53));
    // A round trip through the published interface proves that heap 53 really serves memory; Free
    // is given the same size as Allocate.
    void* p = GetResourceAllocator()->Allocate(64, "test", 0);
    EXPECT_NE(p, nullptr);
    GetResourceAllocator()->Free(p, 64);

    EXPECT_TRUE(module_->StepInitialisation());
    EXPECT_TRUE(module_->ShutdownStep());
    EXPECT_EQ(GetResourceAllocator(), nullptr);
    // Release follows the shutdown step and takes down what that step left: the manager, the
    // adaptor's heap and the file system instance.
    module_->Release();
    EXPECT_FALSE(module_->manager.IsInitialised());
    EXPECT_EQ(module_->allocatorAdaptor.GetHeap(), nullptr);
    EXPECT_EQ(DovFileSystem::Instance(), nullptr);
}

TEST_F(ResourceModuleBudgetTest, ASecondConstructionStartsTheFileSystemAfresh)
{
    const std::string root = "p_hdd:" + ::testing::TempDir();
    module_->Construct(GetMemoryMap(), GetAllocatorTable(), root.c_str());
    module_->Release();
    module_->Construct(GetMemoryMap(), GetAllocatorTable(), root.c_str());
    EXPECT_STREQ(module_->fileSystem.FileSystem().SlotName(0), "p_hdd");
    // Had the first construction's mount survived, the second could have landed beside it, so slot
    // 1 must be empty.
    EXPECT_EQ(module_->fileSystem.FileSystem().SlotDevice(1), nullptr);
    module_->Release();
}
} // namespace
