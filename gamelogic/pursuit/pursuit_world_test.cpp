#include <gtest/gtest.h>

#include <memory>

#include "camera/camera_entity_module.h"
#include "gamelogic/modes/mode_test_world.h"
#include "gamelogic/pursuit/pursuit_world.h"
#include "traffic/traffic_module.h"
#include "vehicle/damage_commands.h"
#include "vehicle/vehicle_world_module.h"

namespace pursuit_world_test
{
// The links the game uses, over the real modules of the test world.
class PursuitWorldLinksTest : public mode_test::GameLogicWorld
{
protected:
    void SetUp() override
    {
        GameLogicWorld::SetUp();
        ModuleDirectory& d = GetModuleDirectory();
        m_saved = {d.GetHandleSlot(HandleSlot::Traffic), d.GetHandleSlot(HandleSlot::CameraEntity),
                   d.GetInboxSlot(InboxSlot::VehicleWorld)};
        PursuitWorld::ResetLinks();
        d.SetHandleSlot(HandleSlot::Traffic, &trafficHandle);
        d.SetHandleSlot(HandleSlot::CameraEntity, &cameraState);
        vehicleInbox->Construct();
        d.SetInboxSlot(InboxSlot::VehicleWorld, vehicleInbox.get());
    }
    void TearDown() override
    {
        ModuleDirectory& d = GetModuleDirectory();
        d.SetHandleSlot(HandleSlot::Traffic, m_saved[0]);
        d.SetHandleSlot(HandleSlot::CameraEntity, m_saved[1]);
        d.SetInboxSlot(InboxSlot::VehicleWorld, m_saved[2]);
        GameLogicWorld::TearDown();
    }
    std::unique_ptr<TrafficModule> trafficModule = std::make_unique<TrafficModule>();
    ModuleHandle trafficHandle{trafficModule.get()};
    std::unique_ptr<CameraEntityModule> camera = std::make_unique<CameraEntityModule>();
    CameraEntityModuleState cameraState{camera.get()};
    std::unique_ptr<VehicleWorldInbox> vehicleInbox = std::make_unique<VehicleWorldInbox>();

private:
    std::vector<void*> m_saved;
};

TEST_F(PursuitWorldLinksTest, TheDefaultLinksReadTheRealModules)
{
    const PursuitWorld::Links& l = PursuitWorld::GetLinks();
    SetCar(3, 30.0f, KoMathVPU::Vector4{4.0f, 5.0f, 6.0f, 1.0f});
    raceCars->cars[3].worldMatrix.rows[2] = {0.0f, 0.0f, 1.0f, 0.0f};
    const PursuitWorld::CarFacts car = l.readCar(3);
    EXPECT_EQ(car.active, 1);
    EXPECT_EQ(car.loaded, 1);
    EXPECT_EQ(car.physical, 0) << "no vehicle world body";
    EXPECT_EQ(car.transform.rows[3].y, 5.0f);
    EXPECT_EQ(car.transform.rows[2].z, 1.0f);
    EXPECT_FLOAT_EQ(car.velocity.x, 30.0f * 0.44704f);
    EXPECT_EQ(l.readCar(9).active, 0);
    EXPECT_EQ(l.activeCarOfEntity(raceCars->CarIndexToEntityId(3)), 3);
    EXPECT_EQ(l.activeCarOfEntity(raceCars->CarIndexToEntityId(4)), -1) << "not an active car";
    PursuitWorld::EntityContact contacts[4];
    EXPECT_EQ(l.getEntityContacts(3, contacts, 4), 0u) << "no vehicle world";
    int32_t other = 0;
    int64_t when = 0;
    EXPECT_FALSE(l.getLastCollision(3, other, when));
    EXPECT_FALSE(l.isCrashBitSet(3));

    trafficModule->system.firstEntityId = 4321;
    EXPECT_EQ(l.getFirstTrafficEntityId(), 4321u);
    EXPECT_FALSE(l.isMirrorHiddenByFirstView());
    camera->firstViewHidesMirror = 1;
    EXPECT_TRUE(l.isMirrorHiddenByFirstView());

    ASSERT_TRUE(l.postWreckCar(5, 2));
    ASSERT_EQ(vehicleInbox->GetCount(), 1);
    const auto& wreck = *static_cast<const VehicleWorldCommands::WreckCarCommand*>(vehicleInbox->GetEntry(0).data);
    EXPECT_EQ(wreck.id, 21u);
    EXPECT_EQ(wreck.victim, 5);
    EXPECT_EQ(wreck.attacker, 2);
}

TEST_F(PursuitWorldLinksTest, TheClockReadsTheSimulationClock)
{
    GameClock& clock = *system->GetSimClock();
    clock.step = 0.25f;
    clock.scale = 0.5f;
    clock.timeUs = 123456;
    EXPECT_TRUE(PursuitWorld::IsClockRunning());
    EXPECT_FLOAT_EQ(PursuitWorld::FrameSeconds(), 0.125f);
    EXPECT_EQ(PursuitWorld::FrameMicroseconds(), 125000);
    EXPECT_EQ(PursuitWorld::SimulationTimeUs(), 123456);
    clock.running = 0;
    EXPECT_FALSE(PursuitWorld::IsClockRunning());
}
} // namespace pursuit_world_test
