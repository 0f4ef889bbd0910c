#include "gamelogic/screens/screen_links.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/text/crc.h"
#include "gamelogic/game_logic_module.h"
#include "core/memory/heap_test_support.h"
#include "core/memory/memory_heap.h"
#include "resource/binding/binding_manager.h"
#include "ui/viewmodels/events_data_source.h"
#include "ui/viewmodels/progression_view_model.h"
#include "ui/viewmodels/player_list_view_model.h"
#include "ui/viewmodels/read_path_test_support.h"
#include "ui/viewmodels/unlocks_view_model.h"

namespace screen_links_test
{
using read_path_test::Slot;

TEST(ScreenLinks, PlayerListAndSidesReadTheCompetitors)
{
    auto data = std::make_unique<GameLogicModuleData>();
    for (int32_t c : {1, 3, 6})
    {
        Competitor& r = data->competitors.records[c];
        r.active = 1;
        r.type = c == 3 ? kCompetitorAI : kCompetitorLocalPlayer;
        r.isCop = c == 6 ? 1 : 0;
        const char16_t name[] = {u'R', char16_t(u'0' + c), 0};
        std::memcpy(r.name, name, sizeof name);
    }
    // A name that fills its buffer to the last unit is cut to 31 units.
    for (uint32_t i = 0; i < Competitor::kNameCapacity; ++i)
        data->competitors.records[6].name[i] = u'x';
    data->competitors.activeCount = 3;
    InstallScreenLinks(data.get());

    struct Registry
    {
        Registry() : manager("Game Logic Module", &heap) { EXPECT_TRUE(heap.Init(block.data(), 64 * 1024)); }
        CallerBlock block{64 * 1024};
        MemoryHeap heap;
        DovBinding::BindingManager manager;
    } r;
    DovViewModels::PlayerMenuList list;
    ASSERT_TRUE(list.Init(data.get(), r.manager));
    EXPECT_EQ(read_path_test::ReadPath(r.manager, "PlayerList.NumItems").number, 3);
    EXPECT_EQ(read_path_test::ReadPath(r.manager, "PlayerList.GetId[2]").number, 3);
    EXPECT_EQ(read_path_test::ReadPath(r.manager, "PlayerList.GetId[4]").number, -1);
    EXPECT_EQ(read_path_test::ReadPath(r.manager, "PlayerList.GetName[1]").text, "R1");
    EXPECT_EQ(read_path_test::ReadPath(r.manager, "PlayerList.GetName[3]").text, std::string(31, 'x'));
    EXPECT_TRUE(list.GetItemFlag(1));
    EXPECT_FALSE(list.GetItemFlag(0));

    // The local competitor's side: none, racer, cop.
    auto& unlocks = UnlocksWorld::GetLinks();
    ASSERT_NE(unlocks.localIsCop, nullptr);
    EXPECT_FALSE(unlocks.localIsCop());
    data->competitors.localIndex = 6;
    EXPECT_TRUE(unlocks.localIsCop());
    EXPECT_EQ(EventsWorld::GetLinks().localSide(), EventsWorld::kCopSide);
    data->competitors.localIndex = 1;
    EXPECT_EQ(EventsWorld::GetLinks().localSide(), EventsWorld::kRacerSide);
    EXPECT_EQ(ProgressionWorld::GetLinks().localSide(), 0);
    data->competitors.localIndex = 2; // not active
    EXPECT_EQ(EventsWorld::GetLinks().localSide(), EventsWorld::kNoSide);
    EXPECT_EQ(ProgressionWorld::GetLinks().localSide(), -1);

    // No unlock table loaded: nothing new, no next unlock.
    EXPECT_EQ(unlocks.newUnlockCount(false), 0);
    uint32_t id = 7, asset = 7;
    EXPECT_FALSE(unlocks.nextUnlock(false, 0, 0, &id, &asset));

    // No race cars running: no vehicle list, so no cars, tiers or names.
    EXPECT_EQ(unlocks.vehicleCount(), 0u);
    EXPECT_FALSE(unlocks.isVehicle(7));
    EXPECT_FALSE(EventsWorld::GetLinks().isCopVehicle(7));
    EXPECT_EQ(EventsWorld::GetLinks().vehicleName(7), 0u);
    EXPECT_FALSE(EventsWorld::GetLinks().hasUnlockedCarOfTier(1, EventsWorld::kRacerSide));
    EXPECT_EQ(ProgressionWorld::GetLinks().vehicleCount(), 0u);

    InstallScreenLinks(nullptr);
    EXPECT_EQ(UnlocksWorld::GetLinks().localIsCop, nullptr);
    EXPECT_EQ(PlayerScreensWorld::GetLinks().name, nullptr);
}
} // namespace screen_links_test
