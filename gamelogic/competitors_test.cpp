#include "gamelogic/competitors.h"

#include "app/modules/module_directory.h"
#include "player/peripherals_module.h"
#include "player/player_module.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace competitors_test
{
// The players, peripherals and race-car inbox as the directory publishes them, put back as they
// were afterwards.
class PublishedModules
{
public:
    PublishedModules()
        : m_players(GetModuleDirectory().GetHandleSlot(HandleSlot::Player)),
          m_peripherals(GetModuleDirectory().GetHandleSlot(HandleSlot::Peripherals)),
          m_raceCars(GetModuleDirectory().GetInboxSlot(InboxSlot::RaceCar))
    {
        players.Construct();
        peripherals.Construct();
        raceCarInbox->Construct();
        GetModuleDirectory().SetHandleSlot(HandleSlot::Player, &playersHandle);
        GetModuleDirectory().SetHandleSlot(HandleSlot::Peripherals, &peripheralsHandle);
        GetModuleDirectory().SetInboxSlot(InboxSlot::RaceCar, raceCarInbox.get());
    }
    ~PublishedModules()
    {
        GetModuleDirectory().SetHandleSlot(HandleSlot::Player, m_players);
        GetModuleDirectory().SetHandleSlot(HandleSlot::Peripherals, m_peripherals);
        GetModuleDirectory().SetInboxSlot(InboxSlot::RaceCar, m_raceCars);
    }

    void Press(InputAction action, float value) { peripherals.controllerState.actions[action].value = value; }

    VX::Player::PlayerModule players;
    PeripheralsModule peripherals;
    ModuleHandle playersHandle{&players};
    ModuleHandle peripheralsHandle{&peripherals};
    std::unique_ptr<ModuleCommandBufferStorage<64, 8192>> raceCarInbox =
        std::make_unique<ModuleCommandBufferStorage<64, 8192>>();

private:
    void* m_players;
    void* m_peripherals;
    void* m_raceCars;
};

TEST(CompetitorsTest, EachKindIsDrivenByItsOwnControllerInTheFirstFreeSlot)
{
    CompetitorsManager logic;
    EXPECT_EQ(logic.AddCompetitor(kCompetitorAI, -1, 5, false), 0);
    EXPECT_EQ(logic.AddCompetitor(kCompetitorLocalPlayer, 0, 3, false), 1);
    EXPECT_EQ(logic.AddCompetitor(kCompetitorRemotePlayer, 2, 4, true), 2);
    EXPECT_EQ(logic.localIndex, 1);
    const Competitor* c = logic.records;
    EXPECT_EQ(c[0].controller, 1);
    EXPECT_EQ(c[1].controller, 0);
    EXPECT_EQ(c[2].controller, 2);
    // An AI competitor starts from its own slot on the grid.
    EXPECT_EQ(c[0].grid, 0);
    EXPECT_EQ(c[1].grid, 3);
    EXPECT_EQ(c[2].isCop, 1);
    EXPECT_EQ(c[1].playerId, 0);
    EXPECT_EQ(c[1].raceCar, -1);
    for (int32_t i = 3; i < CompetitorsManager::kCompetitors; ++i)
        EXPECT_EQ(logic.AddCompetitor(kCompetitorAI, -1, 0, false), i);
    EXPECT_EQ(logic.AddCompetitor(kCompetitorAI, -1, 0, false), -1) << "no ninth competitor";
}

TEST(CompetitorsTest, ASpawnedCarIsAskedOfTheRaceCarsAndBoundWhenTheyAnswer)
{
    PublishedModules published;
    CompetitorsManager logic;
    // Slot 0 is taken first, so the owner written is not the zero a blank command holds.
    logic.AddCompetitor(kCompetitorAI, -1, 0, false);
    const int32_t slot = logic.AddCompetitor(kCompetitorLocalPlayer, 0, 0, false);
    ASSERT_EQ(slot, 1);
    EXPECT_FALSE(logic.SpawnCar(slot + 1, 2101, 0, {}, {})) << "no competitor in that slot";
    const KoMathVPU::Vector4 position = {10.0f, 0.5f, 20.0f, 1.0f};
    const KoMathVPU::Vector4 direction = {0.0f, 0.0f, 1.0f, 0.0f};
    ASSERT_TRUE(logic.SpawnCar(slot, 2101, 3, position, direction));
    ModuleCommandBuffer& inbox = *published.raceCarInbox;
    ASSERT_EQ(inbox.list.count, 1);
    EXPECT_EQ(inbox.flags & ModuleCommandBuffer::kPosting, 0) << "the inbox is free again";
    const auto* bytes = static_cast<const uint8_t*>(inbox.list.entries[0].data);
    RaceCarCommands::SpawnVehicleCommand spawn;
    std::memcpy(&spawn, bytes, sizeof spawn);
    EXPECT_EQ(spawn.head.id, 0u);
    EXPECT_EQ(spawn.head.status, &logic.records[slot].carRequest);
    EXPECT_EQ(spawn.owner, uint32_t(slot));
    EXPECT_EQ(spawn.vehicleId, 2101u);
    EXPECT_EQ(spawn.colourIndex, 3u);
    EXPECT_EQ(spawn.position.z, 20.0f);
    EXPECT_EQ(spawn.forward.z, 1.0f);
    EXPECT_EQ(spawn.engineOn, 1);
    EXPECT_EQ(spawn.streamVehicle, 1);
    EXPECT_EQ(spawn.placeNow, 1);

    logic.Update();
    EXPECT_EQ(logic.records[slot].raceCar, -1) << "not bound before the race cars answer";
    spawn.head.status->result = 4;
    spawn.head.status->state = RequestStatus::kDone;
    logic.Update();
    EXPECT_EQ(logic.records[slot].raceCar, 4);
    EXPECT_EQ(logic.records[slot].carRequest.state, 0u) << "the answered request is cleared";
}

TEST(CompetitorsTest, TheLocalPlayersActionsBecomeTheCarsControls)
{
    PublishedModules published;
    CompetitorsManager logic;
    const int32_t slot = logic.AddCompetitor(kCompetitorLocalPlayer, 0, 0, false);
    published.players.localPlayer = {1, slot, 0};
    published.Press(kActionAccelerate, 0.75f);
    published.Press(kActionBrake, 0.25f);
    published.Press(kActionHandbrake, 1.0f);
    published.Press(kActionSteerLeft, 0.5f);
    published.Press(kActionSteerRight, 0.125f);
    CarControls controls;
    logic.records[slot].GatherControls(controls);
    EXPECT_EQ(controls.controlSource, 1u);
    EXPECT_EQ(controls.Float(1), 0.75f);
    EXPECT_EQ(controls.Float(2), 0.25f);
    EXPECT_EQ(controls.Float(3), 1.0f);
    // Steering is right minus left.
    EXPECT_EQ(controls.Float(4), -0.375f);

    // A player of no controller slot gives no input.
    published.players.localPlayer.controller = 1;
    CarControls none;
    logic.records[slot].GatherControls(none);
    EXPECT_EQ(none.Float(1), 0.0f);
    EXPECT_EQ(none.controlSource, 1u);
}

TEST(CompetitorsTest, RemoteAndAIControlsAndTheLocks)
{
    PublishedModules published;
    CompetitorsManager logic;
    const int32_t remote = logic.AddCompetitor(kCompetitorRemotePlayer, 1, 0, false);
    const int32_t ai = logic.AddCompetitor(kCompetitorAI, -1, 0, false);
    const float received[5] = {0.5f, 0.0f, 0.25f, -1.0f, 0.75f};
    std::memcpy(logic.records[remote].remoteControls, received, sizeof received);
    CarControls controls;
    logic.records[remote].GatherControls(controls);
    EXPECT_EQ(controls.controlSource, 2u);
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(controls.values[i], received[i]) << i;

    CarControls aiControls;
    aiControls.values[0] = 9.0f;
    logic.records[ai].GatherControls(aiControls);
    EXPECT_EQ(aiControls.controlSource, 2u);
    EXPECT_EQ(aiControls.values[0], 9.0f) << "no AI driver yet: the cleared controls stay as they are";

    // Any one lock stops the car with the handbrake full on.
    for (uint32_t lock = 0; lock < 5; ++lock)
    {
        SCOPED_TRACE(lock);
        Competitor c = logic.records[remote];
        c.controlLocks[lock] = 1;
        CarControls locked;
        c.GatherControls(locked);
        EXPECT_EQ(locked.values[0], 0.0f);
        EXPECT_EQ(locked.values[1], 0.0f);
        EXPECT_EQ(locked.values[2], 1.0f);
        EXPECT_EQ(locked.values[3], 0.0f);
        EXPECT_EQ(locked.values[4], 0.0f);
    }
}
} // namespace competitors_test
