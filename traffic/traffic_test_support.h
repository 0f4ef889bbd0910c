#pragma once
// The traffic module among the modules it reads, for the traffic tests: the system clock, the
// race cars, game logic's local competitor, the network state, the traffic and audio inboxes and
// a fresh entity table. The module starts initialised, its data loaded and the world started.
#include <gtest/gtest.h>

#include <memory>

#include "app/modules/module_directory_test_support.h"
#include "audio/audio_module.h"
#include "audio/module/voice_set_test_support.h"
#include "gamelogic/game_logic_module.h"
#include "network/network_module.h"
#include "player/system_module.h"
#include "racecar/race_car_module.h"
#include "traffic/traffic_module.h"

namespace traffic_test
{
class TrafficModuleFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        GetEntityTable().Reset();
        // Another owner's ids come first, so traffic's block does not start at 0.
        GetEntityTable().TakeIdBlock(100);
        ModuleDirectory& d = GetModuleDirectory();
        system->simClock.running = 1;
        system->simClock.timeUs = 5000000;
        d.SetHandleSlot(HandleSlot::System, &systemHandle);
        d.SetHandleSlot(HandleSlot::RaceCar, &raceCarsHandle);
        d.SetHandleSlot(HandleSlot::GameLogic, &logicState);
        d.SetHandleSlot(HandleSlot::Traffic, &trafficHandle);
        d.SetInboxSlot(InboxSlot::Traffic, inbox.get());
        d.SetInboxSlot(InboxSlot::Audio, audioInbox.get());
        d.SetHandleSlot(HandleSlot::Audio, &audioHandle);
        d.SetInboxSlot(InboxSlot::NetworkHandle, networkState.get());
        logic->competitors.localIndex = 0;
        logic->competitors.records[0].car = kLocalCar;
        logic->competitors.records[0].active = 1;
        traffic->Initialise();
        traffic->links.worldStarted = &worldStarted;
        traffic->system.loadState = TrafficSystem::kLoaded;
    }
    void TearDown() override { GetEntityTable().Reset(); }

    // The local player's car becomes active (or not) at a place.
    void LocalCar(bool active, const KoMathVPU::Vector4& position = {10.0f, 0.0f, 20.0f, 1.0f})
    {
        raceCars->cars[kLocalCar].active = active ? 1 : 0;
        raceCars->cars[kLocalCar].worldMatrix.rows[3] = position;
        raceCars->cars[kLocalCar].worldMatrix.rows[2] = {0.0f, 0.0f, 1.0f, 0.0f};
    }
    template <class Command> void Post(const Command& command)
    {
        ASSERT_NE(inbox->PostCopy(&command, sizeof command, false), nullptr);
    }
    void PostKind(uint32_t kind) { Post(TrafficPlainCommand{ModuleCommandHeader(kind)}); }
    // One frame of the module's four steps.
    void Frame()
    {
        traffic->UpdateEarly();
        traffic->UpdateCamera();
        traffic->UpdatePhysics();
        traffic->UpdateLate();
    }
    TrafficSystem& S() { return traffic->system; }

    static constexpr int32_t kLocalCar = 2;

    ModuleDirectorySnapshot saved;
    std::unique_ptr<SystemModule> system = std::make_unique<SystemModule>();
    ModuleHandle systemHandle{system.get()};
    std::unique_ptr<RaceCarModule> raceCars = std::make_unique<RaceCarModule>();
    ModuleHandle raceCarsHandle{raceCars.get()};
    std::unique_ptr<GameLogicModuleData> logic = std::make_unique<GameLogicModuleData>();
    GameLogicModuleState logicState{logic.get()};
    std::unique_ptr<NetworkModule> network = MakeNetworkModuleWithChannels();
    std::unique_ptr<NetworkModuleState> networkState = std::make_unique<NetworkModuleState>(network.get());
    std::unique_ptr<TrafficInbox> inbox = std::make_unique<TrafficInbox>();
    std::unique_ptr<AudioInbox> audioInbox = std::make_unique<AudioInbox>();
    std::unique_ptr<AudioModule> audio = std::make_unique<AudioModule>();
    ModuleHandle audioHandle{audio.get()};
    std::unique_ptr<TrafficModule> traffic = std::make_unique<TrafficModule>();
    ModuleHandle trafficHandle{traffic.get()};
    uint8_t worldStarted = 1;
};
} // namespace traffic_test
