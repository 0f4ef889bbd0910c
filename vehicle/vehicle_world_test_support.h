#pragma once
// A vehicle world module with the modules it reads published in the directory: the system
// clock, the audio module and its inbox, race cars, game logic, the scene and network inboxes,
// the resource module with a world arena, and the module's own handle and inbox.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "app/modules/module_directory.h"
#include "audio/audio_module.h"
#include "audio/module/voice_set_test_support.h"
#include "collision/volumes/scene_commands.h"
#include "gamelogic/game_logic_module.h"
#include "network/network_module.h"
#include "player/system_module.h"
#include "racecar/race_car_module.h"
#include "resource/resource_module.h"
#include "vehicle/vehicle_world_module.h"

class VehicleWorldTest : public ::testing::Test
{
protected:
    // The game's world arena: the vehicle world's pools and the physics world together.
    static constexpr uint32_t kWorldArenaBytes = 3045376;

    void SetUp() override
    {
        ModuleDirectory& d = GetModuleDirectory();
        system = std::make_unique<SystemModule>();
        system->simClock.Init(1.0f / 60.0f);
        system->simClock.running = 1;
        systemHandle = ModuleHandle(system.get());
        d.SetHandleSlot(HandleSlot::System, &systemHandle);
        audio = std::make_unique<AudioModule>();
        audioHandle = ModuleHandle(audio.get());
        audioInbox = std::make_unique<AudioInbox>();
        d.SetHandleSlot(HandleSlot::Audio, &audioHandle);
        d.SetInboxSlot(InboxSlot::Audio, audioInbox.get());
        raceCars = std::make_unique<RaceCarModule>();
        raceCarHandle = ModuleHandle(raceCars.get());
        d.SetHandleSlot(HandleSlot::RaceCar, &raceCarHandle);
        gameLogic = std::make_unique<GameLogicModuleData>();
        gameLogicState = GameLogicModuleState(gameLogic.get());
        d.SetHandleSlot(HandleSlot::GameLogic, &gameLogicState);
        scene = std::make_unique<VX::Scene::SceneCommandBuffer>();
        d.SetInboxSlot(InboxSlot::SceneCommands, scene.get());
        network = MakeNetworkModuleWithChannels();
        networkState = NetworkModuleState(network.get());
        networkInput = std::make_unique<NetworkModuleInput>();
        networkInput->Construct();
        d.SetInboxSlot(InboxSlot::NetworkHandle, &networkState);
        d.SetInboxSlot(InboxSlot::NetworkInput, networkInput.get());
        resource = std::make_unique<ResourceModule>();
        resourceHandle = ModuleHandle(resource.get());
        d.SetHandleSlot(HandleSlot::Resource, &resourceHandle);
        m_arenaMemory = std::aligned_alloc(128, kWorldArenaBytes);
        worldArena.Init(m_arenaMemory, kWorldArenaBytes);
        resource->worldArena = &worldArena;

        module = std::make_unique<VehicleWorldModule>();
        inbox = std::make_unique<VehicleWorldInbox>();
        module->Construct();
        inbox->Construct();
        moduleHandle = ModuleHandle(module.get());
        d.SetHandleSlot(HandleSlot::VehicleWorld, &moduleHandle);
        d.SetInboxSlot(InboxSlot::VehicleWorld, inbox.get());
    }

    void TearDown() override
    {
        ModuleDirectory& d = GetModuleDirectory();
        for (uint32_t i = 0; i < ModuleDirectory::kHandleSlots; ++i)
            d.SetHandleSlot(HandleSlot(i), nullptr);
        for (uint32_t i = 0; i < ModuleDirectory::kInboxSlots; ++i)
            d.SetInboxSlot(InboxSlot(i), nullptr);
        module.reset();
        std::free(m_arenaMemory);
    }

    // Every bank loaded and every voice given its sound object at once: three calls bring the
    // module to state 5, the fourth to running (the bundle requests finish at once without a
    // resource manager).
    void PrepareUntilRunning()
    {
        HoldVoiceSets();
        GiveSubmixInputs();
        for (int i = 0; i < 8 && !module->Prepare(); ++i)
        {
        }
        ASSERT_TRUE(module->IsRunning());
    }
    // The audio module holds the fourteen voice sets: the banks count as loaded.
    void HoldVoiceSets()
    {
        for (uint32_t p = 0; p < VehicleVoicePools::kPools; ++p)
            HoldTestVoiceSet(*audio, module->voicePools.pools[p].voiceSetId,
                             VehicleVoicePools::GetVoiceCount(VehicleVoicePool(p)));
    }
    // What the mixer side does for a started submix voice: it takes its SubMix's input.
    void GiveSubmixInputs(VehicleVoicePool pool)
    {
        for (uint32_t i = 0; i < VehicleVoicePools::GetVoiceCount(pool); ++i)
            static_cast<SubmixVoice&>(module->voicePools.Voice(pool, i)).source = &submixInputs[i];
    }
    void GiveSubmixInputs()
    {
        for (VehicleVoicePool pool : {VehicleVoicePool::PlayerDelayLine, VehicleVoicePool::PlayerEngineSubmix,
                                      VehicleVoicePool::CompetitorEngineSubmix, VehicleVoicePool::Distortion,
                                      VehicleVoicePool::EngineEq})
            GiveSubmixInputs(pool);
    }
    int submixInputs[17] = {};

    // Race car k active, fully ready and on a model, its entity id base + k (base chosen here so
    // that car k's id is the one given).
    void MakeCarReady(int32_t car, uint32_t entityId, uint16_t modelNumber)
    {
        RaceCarRecord& r = raceCars->cars[car];
        raceCars->baseEntityId = entityId - uint32_t(car);
        r.SetActive();
        r.hasModel = 1;
        r.stateFlags = 0x13;
        r.modelNumber = modelNumber;
        // No data record named: the car keeps only its creation values.
        r.vehicleData.dataWords[0] = 0;
        r.vehicleData.dataWords[1] = 0xB0 + uint32_t(car);
        r.vehicleData.definitionIndex = 3;
        r.velocity = KoMathVPU::Vector4{1.0f, 0.0f, 20.0f, 0.0f};
        r.worldMatrix.rows[3] = KoMathVPU::Vector4{10.0f, 1.0f, -4.0f, 1.0f};
    }

    std::unique_ptr<SystemModule> system;
    ModuleHandle systemHandle;
    std::unique_ptr<AudioModule> audio;
    ModuleHandle audioHandle;
    std::unique_ptr<AudioInbox> audioInbox;
    std::unique_ptr<RaceCarModule> raceCars;
    ModuleHandle raceCarHandle;
    // The local player's race car: the local competitor becomes the active one that drives it,
    // or slot 7 is made a local competitor driving it; -1 leaves no local competitor.
    void SetLocalPlayerCar(int32_t car)
    {
        CompetitorsManager& c = gameLogic->competitors;
        if (car == -1)
        {
            c.localIndex = -1;
            return;
        }
        int32_t slot = c.FindCompetitorByRaceCar(car);
        if (slot == -1)
        {
            slot = CompetitorsManager::kCompetitors - 1;
            c.records[slot].active = 1;
            c.records[slot].car = car;
            c.records[slot].type = kCompetitorLocalPlayer;
        }
        c.localIndex = slot;
    }

    std::unique_ptr<GameLogicModuleData> gameLogic;
    GameLogicModuleState gameLogicState;
    std::unique_ptr<VX::Scene::SceneCommandBuffer> scene;
    std::unique_ptr<NetworkModule> network;
    NetworkModuleState networkState;
    std::unique_ptr<NetworkModuleInput> networkInput;
    std::unique_ptr<ResourceModule> resource;
    ModuleHandle resourceHandle;
    LinearArena worldArena;
    std::unique_ptr<VehicleWorldModule> module;
    std::unique_ptr<VehicleWorldInbox> inbox;
    ModuleHandle moduleHandle;

private:
    void* m_arenaMemory = nullptr;
};
