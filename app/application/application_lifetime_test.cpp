#include "app/application/game_application_test_support.h"

#include <memory>

#include "core/memory/memory_heap.h"
#include "racecar/vehicle_controller_types.h"
#include "world/world_module.h"

namespace application_lifetime_tests
{
// Two applications, one after the other, in the same block: what the second lifetime and the
// modules built between the two find of the first.
TEST_F(GameApplicationTest, AGoneApplicationsResourceHeapIsNotHandedToTheNextModules)
{
    // Each application's container heap, as a built memory map would give it.
    alignas(16) static uint8_t blocks[2][4096];
    MemoryHeap heaps[2];
    ASSERT_TRUE(heaps[0].Init(blocks[0], sizeof blocks[0]));
    ASSERT_TRUE(heaps[1].Init(blocks[1], sizeof blocks[1]));
    Initialise();
    app->resource.allocatorAdaptor.SetHeap(&heaps[0]);
    EXPECT_EQ(VehicleControllerTypes::FindControllerHeap(), &heaps[0]);

    app->~GameApplication();
    EXPECT_EQ(VehicleControllerTypes::FindControllerHeap(), nullptr);
    {
        // A world built now takes controller memory of its own rather than the gone heap.
        auto world = std::make_unique<WorldModule>();
        world->Construct();
    }

    auto* words = static_cast<uint32_t*>(static_cast<void*>(app));
    for (size_t i = 0; i < GameApplicationBlockSize() / 4; ++i)
        words[i] = 0x7FFFFFFFu;
    app = new (app) GameApplication();
    EXPECT_EQ(VehicleControllerTypes::FindControllerHeap(), nullptr) << "not initialised yet";
    ASSERT_TRUE(app->Initialise(&settings));
    app->resource.allocatorAdaptor.SetHeap(&heaps[1]);
    EXPECT_EQ(VehicleControllerTypes::FindControllerHeap(), &heaps[1]);
}
} // namespace application_lifetime_tests

namespace application_lifetime_tests
{
TEST_F(GameApplicationTest, AGoneApplicationLeavesNoSlotNamingItsModules)
{
    Initialise();
    ModuleDirectory& d = GetModuleDirectory();
    ASSERT_NE(d.GetHandle(HandleSlot::World), nullptr);
    ASSERT_NE(d.GetInboxSlot(InboxSlot::Graphics), nullptr);
    // A slot someone else filled with an object of their own is theirs to empty.
    ModuleHandle outside{};
    d.SetHandleSlot(HandleSlot::Trigger, &outside);

    app->~GameApplication();
    for (uint32_t i = 0; i < ModuleDirectory::kHandleSlots; ++i)
        if (i != uint32_t(HandleSlot::Trigger))
        {
            EXPECT_EQ(d.GetHandleSlot(HandleSlot(i)), nullptr) << "handle slot " << i;
        }
    for (uint32_t i = 0; i < ModuleDirectory::kInboxSlots; ++i)
        EXPECT_EQ(d.GetInboxSlot(InboxSlot(i)), nullptr) << "inbox slot " << i;
    EXPECT_EQ(d.GetHandleSlot(HandleSlot::Trigger), &outside);
    d.SetHandleSlot(HandleSlot::Trigger, nullptr);
    app = new (app) GameApplication();
}
} // namespace application_lifetime_tests
