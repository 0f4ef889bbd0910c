#include "app/application/game_application_test_support.h"
#include "app/application/ui_links.h"
#include "core/time/game_clock.h"

#include "app/modules/streamed_slot_cache.h"
#include "effects/skid_trails.h"
#include "flow/global_load_all_flag.h"
#include "gamelogic/hud/hud_world.h"
#include "vehicle/vehicle_road_sound.h"
#include "resource/loader/contract.h"
#include "resource/resource_module.h"
#include "vehicle/noise_generator.h"

#include <bit>

using Strings = std::vector<std::string>;

TEST(GameApplicationLayout, BlockSizeComesFromTheObject)
{
    EXPECT_GE(GameApplicationBlockSize(), sizeof(GameApplication));
    EXPECT_EQ(GameApplicationBlockSize() % GameApplication::kBlockAlignment, 0u);
}

TEST_F(GameApplicationTest, ConstructionOverTheFillPatternReadsDefaults)
{
    EXPECT_EQ(app->m_quit, 0);
    EXPECT_EQ(app->m_restart, 0);
    EXPECT_EQ(app->m_loading, 0);
    EXPECT_EQ(app->m_deviceResetPending, 0);
    EXPECT_EQ(app->m_displayChangePending, 0);
    EXPECT_EQ(app->m_depthTechnique, 0u);
    EXPECT_EQ(app->m_stopRequestedByApplication, 0);
    EXPECT_EQ(app->m_catchUp, 0);
    EXPECT_EQ(app->m_graphicsOption, 0);
    EXPECT_EQ(app->m_stopRequested, 0);
    EXPECT_EQ(app->m_subStepCount, 1u);
    EXPECT_EQ(app->m_updateMode, 1u);
    EXPECT_EQ(app->placeholder.GetFloat(), 2000.0f);
    EXPECT_EQ(app->frameView.renderSteps, 1u);

    // The network module's named service objects, in construction order.
    const char* names[] = {"Connection Service",       "Login Service",     "Game Service",
                           "Messaging Service",        "Telemetry Service", "Util Service",
                           "Association List Service", "Stats Service",     "Locker Service"};
    EXPECT_STREQ(app->network.GetHttpService().GetName(), "http service");
    for (uint32_t i = 0; i < NetworkModule::kServiceCount; ++i)
        EXPECT_STREQ(app->network.GetService(i).GetName(), names[i]);
    EXPECT_LT(static_cast<const void*>(&app->network.GetHttpService()),
              static_cast<const void*>(&app->network.GetService(0)));
}

TEST_F(GameApplicationTest, InitialiseBuildsTheModulesInTheirOrder)
{
    ModuleCallLog::Clear();
    ASSERT_TRUE(app->Initialise(&settings));

    const Strings expected = {"System.Construct",       "Placeholder.Construct",
                              "Resource.Construct",     "Peripherals.Construct",
                              "World.Construct",        "RaceCar.Construct",
                              "Character.Initialise",   "CameraEntity.InstallDefaultLinks",
                              "UI.Initialise",          "Traffic.Initialise",
                              "Player.Construct",
                              "Audio.Initialise",       "Trigger.Initialise",
                              "VehicleWorld.Construct", "AI.Initialise",
                              "RenderInterface.Initialise",
                              "System.Initialise",      "Resource.StepInitialisation",
                              "Graphics.Initialise"};
    EXPECT_EQ(Calls(), expected);
}

// The online session's lost-peers rule reads the players module and the system clock through the
// links the start-up installs.
TEST_F(GameApplicationTest, TheNetworkSessionReadsThePublishedPlayersAndClock)
{
    Initialise();
    const OnlineSessionLinks& links = app->network.session.links;
    ASSERT_NE(links.networkPlayerWord, nullptr);
    ASSERT_NE(links.frameSeconds, nullptr);
    GameClock* clock = app->system.GetGameClock();
    clock->step = 0.025f;
    clock->scale = 0.5f;
    EXPECT_FLOAT_EQ(links.frameSeconds(), 0.0125f);
    for (uint32_t index = 0; index < 8; ++index)
        EXPECT_EQ(links.networkPlayerWord(index), 0u) << "no remote player yet: " << index;
    app->RunFrame();
    // The game player index of this machine's player: the players module's record of game
    // logic's local player, which the slots give a local player that joins a game.
    ASSERT_NE(links.localGamePlayerIndex, nullptr);
    VX::Player::PlayerModule& players = app->player;
    ASSERT_GE(players.AddLocalPlayer(0, 0), 0);
    const int32_t second = players.AddLocalPlayer(1, 1);
    ASSERT_GT(second, players.GetLocalPlayer(0)->slot);
    app->gameLogic.localPlayer.localPlayerIndex = 1;
    EXPECT_EQ(links.localGamePlayerIndex(), second);
    app->gameLogic.localPlayer.localPlayerIndex = 0;
    EXPECT_EQ(links.localGamePlayerIndex(), players.GetLocalPlayer(0)->slot);
    GamePlayer self;
    self.id = 41;
    self.local = true;
    app->gameLogic.localPlayer.localPlayerIndex = 1;
    app->RunFrame();
    GamePlayerSlots& slots = app->network.GetPlayerSlots();
    slots.AddPlayer(&self);
    EXPECT_EQ(slots.IndexOfPlayerId(41), second) << "seated at the players module's index";
    // A remote player the slots seat is announced to the players module, which records it as
    // remote under its name and gives it the game player index the slots then hold.
    GamePlayer rival;
    rival.id = 0x1234567890ull;
    rival.slotNumber = 2;
    std::memcpy(rival.personaName, "Quill", 6);
    slots.AddPlayer(&rival);
    for (int32_t frame = 0; frame < 10 && slots.IndexOfPlayerId(rival.id) < 0; ++frame)
        app->RunFrame();
    const int32_t rivalIndex = slots.IndexOfPlayerId(rival.id);
    ASSERT_GE(rivalIndex, 0) << "the players module answered the join";
    EXPECT_NE(rivalIndex, second);
    const VX::Player::Player* remote = players.GetPlayer(uint32_t(rivalIndex));
    ASSERT_NE(remote, nullptr);
    EXPECT_EQ(remote->kind, VX::Player::Player::kRemote);
    EXPECT_EQ(std::u16string(remote->name.GetText()), u"Quill");
    slots.RemovePlayer(&rival);
    slots.RemovePlayer(&self);
    EXPECT_TRUE(app->network.IsRunning());
    EXPECT_EQ(app->network.session.prepareState, 11u);
}

// Each module that sends game messages registers its channel with the network module once the
// game runs.
TEST_F(GameApplicationTest, TheModulesRegisterTheFiveMessageChannels)
{
    Initialise();
    const NetworkMessageChannels& channels = app->network.messageChannels;
    for (int32_t frame = 0; frame < 200; ++frame)
    {
        app->RunFrame();
        bool all = true;
        for (uint32_t c = 1; c <= 5; ++c)
            all = all && channels.IsChannelActive(c);
        if (all)
            break;
    }
    struct Row
    {
        uint32_t index;
        const char* name;
        int32_t types;
        int32_t messages;
        int32_t bytes;
    };
    const Row rows[] = {
        {1, "System Module", 5, 10, 256}, {2, "GameLogic", 42, 30, 8192},  {3, "RaceCarEntity", 9, 30, 5120},
        {4, "TrafficEntity", 4, 30, 8192}, {5, "Physics", 1, 4, 512},
    };
    EXPECT_FALSE(channels.IsChannelActive(0)) << "channel 0 stays unused";
    EXPECT_TRUE(app->networkHandle.IsChannelActive(5));
    for (const Row& r : rows)
    {
        const NetworkMessageChannel* c = channels.FindChannel(r.index);
        ASSERT_NE(c, nullptr) << r.name;
        EXPECT_EQ(c->index, r.index) << r.name;
        EXPECT_STREQ(c->name, r.name);
        EXPECT_EQ(c->messageTypeCount, r.types) << r.name;
        EXPECT_EQ(c->incoming.capacity, r.messages) << r.name;
        // The byte room is scaled for the larger message header, less the alignment it lost.
        EXPECT_GE(c->incoming.byteCapacity, r.bytes * 2) << r.name;
        EXPECT_LE(c->incoming.byteCapacity, r.bytes * 2 + 16) << r.name;
    }
}

TEST_F(GameApplicationTest, InitialiseLeavesEverySettingAtItsDefault)
{
    app->m_quit = 1;
    app->m_forcedLoading = 1;
    app->m_catchUp = 1;
    app->m_slowFrameCount = 9;
    ASSERT_TRUE(app->Initialise(&settings));

    EXPECT_EQ(app->m_quit, 0);
    EXPECT_EQ(app->m_forcedLoading, 0);
    EXPECT_EQ(app->m_catchUp, 0);
    EXPECT_EQ(app->m_slowFrameCount, 0u);
    EXPECT_EQ(app->m_updateMode, 1u);
    EXPECT_EQ(app->m_fixedSteps, 1u);
    EXPECT_EQ(app->m_minimumStepsSetting, 1);
    EXPECT_EQ(app->m_maximumStepsSetting, 8);
    EXPECT_EQ(app->m_timerMinimumSteps, 1);
    EXPECT_EQ(app->m_timerMaximumSteps, 1);
    EXPECT_EQ(app->m_subStepCount, 1u);
    EXPECT_EQ(app->m_simulationTargetTime, 0u);
    EXPECT_EQ(app->m_clockHold, 0);
    EXPECT_EQ(app->m_clockStepRequest, 0);
    EXPECT_EQ(app->m_clockReleaseRequest, 0);
    EXPECT_EQ(app->m_stopRequested, 0);

    // Step = 1/60 s x scale 1 in milliseconds, tolerance a tenth of it (100-ns units); the
    // counters are Init's, not Setup's.
    EXPECT_EQ(app->frameTimer.stepLength, 166666u);
    EXPECT_EQ(app->frameTimer.tolerance, 16666u);
    EXPECT_EQ(app->frameTimer.accountedSteps, 0);
    EXPECT_EQ(app->frameTimer.mode, uint32_t(FrameTimer::Fixed));
    EXPECT_EQ(app->frameTimer.onTime, 1);

    EXPECT_EQ(app->frameView.words[1], 50u);
    EXPECT_EQ(app->frameView.deviceUsable, 1);
    EXPECT_FLOAT_EQ(app->frameView.vector[3], 1.0f);
    EXPECT_EQ(app->frameView.GetCaptureRecord(), nullptr);
    EXPECT_EQ(GetGraphicsLayerPointer(), &app->graphics.renderer);
}

TEST_F(GameApplicationTest, EveryReaderOfTheLoadAllByteReadsTheOneByte)
{
    Initialise();
    EXPECT_EQ(app->trigger.links.loadAllEntered, &GlobalLoadAllFlag);
    EXPECT_EQ(app->raceCar.links.gameStarted, &GlobalLoadAllFlag);
    EXPECT_EQ(app->camera.links.gameWorldEntered, &GlobalLoadAllFlag);
    EXPECT_EQ(app->traffic.links.worldStarted, &GlobalLoadAllFlag);
}

TEST_F(GameApplicationTest, DirectorySlotsPointIntoTheObject)
{
    Initialise();
    ModuleDirectory& d = GetModuleDirectory();

    const struct
    {
        InboxSlot slot;
        const void* address;
    } inboxes[] = {{InboxSlot::System, &app->systemInbox},
                   {InboxSlot::GameLogic, &app->gameLogicInbox},
                   {InboxSlot::Player, &app->playerInbox},
                   {InboxSlot::PlaceholderSecondHandle, &app->placeholderSecondHandle},
                   {InboxSlot::Peripherals, &app->peripheralsInbox},
                   {InboxSlot::World, &app->worldInbox},
                   {InboxSlot::CameraEntity, &app->cameraInbox},
                   {InboxSlot::UI, &app->uiInbox},
                   {InboxSlot::RaceCar, &app->raceCarInbox},
                   {InboxSlot::Traffic, &app->trafficInbox},
                   {InboxSlot::Character, &app->characterInbox},
                   {InboxSlot::Graphics, &app->graphicsInbox},
                   {InboxSlot::SceneCommands, &app->sceneInbox},
                   {InboxSlot::SceneLists, &app->sceneListInbox},
                   {InboxSlot::VehicleWorld, &app->vehicleWorldInbox},
                   {InboxSlot::Trigger, &app->triggerInbox},
                   {InboxSlot::Audio, &app->audioInbox},
                   {InboxSlot::AIHandle, &app->aiHandle},
                   {InboxSlot::AIInput, &app->aiInput},
                   {InboxSlot::NetworkHandle, &app->networkHandle},
                   {InboxSlot::NetworkInput, &app->networkInput},
                   {InboxSlot::RenderInterfaceHandle, &app->renderInterfaceHandle},
                   {InboxSlot::RenderInterfaceState, &app->renderInterfaceState}};
    for (const auto& e : inboxes)
        EXPECT_EQ(d.GetInboxSlot(e.slot), e.address) << uint32_t(e.slot);

    const struct
    {
        HandleSlot slot;
        const void* address;
        const void* module;
    } handles[] = {{HandleSlot::Resource, &app->resourceHandle, &app->resource},
                   {HandleSlot::System, &app->systemHandle, &app->system},
                   {HandleSlot::Player, &app->playerHandle, &app->player},
                   {HandleSlot::Placeholder, &app->placeholderHandle, &app->placeholder},
                   {HandleSlot::Peripherals, &app->peripheralsHandle, &app->peripherals},
                   {HandleSlot::World, &app->worldHandle, &app->world},
                   {HandleSlot::RaceCar, &app->raceCarHandle, &app->raceCar},
                   {HandleSlot::Traffic, &app->trafficHandle, &app->traffic},
                   {HandleSlot::Character, &app->characterHandle, &app->character},
                   {HandleSlot::Trigger, &app->triggerHandle, &app->trigger},
                   {HandleSlot::CameraEntity, &app->cameraHandle, &app->camera},
                   {HandleSlot::UI, &app->uiHandle, &app->ui},
                   {HandleSlot::Graphics, &app->graphicsHandle, &app->graphics},
                   {HandleSlot::Scene, &app->sceneHandle, &app->scene},
                   {HandleSlot::VehicleWorld, &app->vehicleWorldHandle, &app->vehicleWorld},
                   {HandleSlot::Audio, &app->audioHandle, &app->audio}};
    for (const auto& e : handles)
    {
        ASSERT_EQ(d.GetHandleSlot(e.slot), e.address) << uint32_t(e.slot);
        EXPECT_EQ(d.GetHandle(e.slot)->flags, 1);
        EXPECT_EQ(d.GetHandle(e.slot)->module, e.module);
    }
    EXPECT_EQ(d.GetHandleSlot(HandleSlot::GameLogic), &app->gameLogicHandle);
    EXPECT_EQ(app->gameLogicHandle.module, &app->gameLogic);
    ASSERT_NE(app->gameLogic.uiManagers, nullptr);
    EXPECT_EQ(app->gameLogicHandle.GetUIManagers().Get(), app->gameLogic.uiManagers);
    EXPECT_EQ(app->placeholderSecondHandle.module, &app->placeholder);

    // Inboxes as the table sizes them.
    EXPECT_EQ(app->systemInbox.list.capacity, 64);
    EXPECT_EQ(app->peripheralsInbox.list.capacity, 5);
    EXPECT_EQ(app->sceneInbox.list.capacity, 8192);
    EXPECT_EQ(app->graphicsInbox.list.capacity, 16);
    EXPECT_NE(app->audioInbox.list.tags, nullptr);
    EXPECT_EQ(app->systemInbox.list.tags, nullptr);
    EXPECT_EQ(app->networkInput.outgoingMessages.list.capacity, 100);
    EXPECT_EQ(app->networkInput.outgoingMessages.list.tags, nullptr);
    EXPECT_EQ(app->networkInput.channelCommands.list.capacity, 96);
    EXPECT_EQ(app->networkInput.requests.list.capacity, 16);
    EXPECT_EQ(app->vehicleWorldInbox.vehicleStates.list.capacity, 16);

    // The frame arenas, the slot cache and the hold flag.
    EXPECT_EQ(d.GetUpdateInput().GetCapacity(), 2621440u);
    EXPECT_EQ(d.GetUpdateOutput().GetCapacity(), 1048576u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(d.GetUpdateInput().GetBase()) % 128, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(d.GetUpdateOutput().GetBase()) % 128, 0u);
    EXPECT_EQ(d.GetUpdateInput().GetAlignment(), 128u);
    EXPECT_EQ(StreamedSlotCache::GetCurrent(), &d.GetSlotCache());
    EXPECT_EQ(d.gameFlowHold, 0);
    // The graphics view requests read the scene's answers of the previous frame.
    EXPECT_EQ(app->graphics.requestSources.results, &app->scene.output);
    EXPECT_EQ(app->graphics.requestSources.queries, &app->sceneListInbox);
}

TEST_F(GameApplicationTest, GraphicsSlotsStayEmptyUntilTheReadyPollsPass)
{
    Initialise();
    ModuleDirectory& d = GetModuleDirectory();
    d.gameFlowHold = 1;
    // What the directory leaves in the graphics slots while modules 1 to 19 initialise.
    d.ReleaseArenas();
    ASSERT_TRUE(d.Initialise());
    EXPECT_EQ(d.GetHandleSlot(HandleSlot::Graphics), nullptr);
    EXPECT_EQ(d.GetInboxSlot(InboxSlot::Graphics), nullptr);
    EXPECT_EQ(d.gameFlowHold, 0);
    d.ReleaseArenas();
    ASSERT_TRUE(app->Initialise(&settings));

    // And the log: graphics comes after both polls.
    EXPECT_GT(IndexOf("Graphics.Initialise"), IndexOf("Resource.StepInitialisation"));
}

TEST_F(GameApplicationTest, ANewLifetimeRepointsTheSlots)
{
    Initialise();
    app->~GameApplication();
    new (app) GameApplication(); // the same block, as the restart loop may hand it out again
    void* otherBlock = std::aligned_alloc(GameApplication::kBlockAlignment, GameApplicationBlockSize());
    auto* second = new (otherBlock) GameApplication();
    ASSERT_TRUE(second->Initialise(&settings));

    ModuleDirectory& d = GetModuleDirectory();
    EXPECT_EQ(d.GetHandleSlot(HandleSlot::System), &second->systemHandle);
    EXPECT_EQ(d.GetInboxSlot(InboxSlot::RenderInterfaceState), &second->renderInterfaceState);
    EXPECT_EQ(d.GetHandle(HandleSlot::World)->module, &second->world);

    second->~GameApplication();
    std::free(otherBlock);
}

TEST_F(GameApplicationTest, RequestStopReportsOnceHoweverLongTheChainTakes)
{
    Initialise();
    // The world's pvs bundle is being given back: its shutdown step waits.
    app->world.visibility.unloadStep = 1;
    app->world.visibility.unloadList.state = Contract::StateWaiting;
    RequestClose();
    for (int frame = 0; frame < 5; ++frame)
        app->RunFrame();
    EXPECT_EQ(CountOf("System.SendSessionEnd"), 1u);
    // The extra network step comes with the report, before any shutdown step.
    EXPECT_EQ(IndexOf("Network.LateUpdate"), IndexOf("System.SendSessionEnd") + 1);
    EXPECT_EQ(CountOf("Network.LateUpdate"), 1u) << "no sub-step ran while closing";
    EXPECT_EQ(app->m_stopRequested, 1);
}

TEST_F(GameApplicationTest, ShutdownChainRunsInOrderAndStopsAtTheFirstUnfinished)
{
    Initialise();
    app->RunFrame(); // everything running
    ModuleCallLog::Clear();
    // The network module's steps are done at once; the player module near the end holds the chain.
    app->player.shutdownPendingCalls = 3;
    app->m_stopRequestedByApplication = 1;

    for (int frame = 1; frame <= 3; ++frame)
    {
        app->RunFrame();
        EXPECT_EQ(app->m_quit, 0) << frame;
    }
    // Up to the player module: every frame; after it: never.
    EXPECT_EQ(CountOf("World.Shutdown"), 3u);
    EXPECT_EQ(CountOf("Scene.Shutdown"), 6u) << "the scene is asked twice a frame";
    EXPECT_EQ(CountOf("CameraEntity.Shutdown"), 3u);
    EXPECT_EQ(CountOf("AI.Shutdown"), 3u);
    EXPECT_EQ(CountOf("Network.Shutdown"), 3u);
    EXPECT_EQ(CountOf("Traffic.Shutdown"), 3u);
    EXPECT_EQ(CountOf("Player.Shutdown"), 3u);
    EXPECT_EQ(CountOf("Peripherals.Shutdown"), 0u);
    EXPECT_EQ(CountOf("Placeholder.Shutdown"), 0u);
    EXPECT_EQ(CountOf("GameLogic.Prepare") + CountOf("World.Update") + CountOf("Graphics.BeginGraphicsFrame"),
              0u)
        << "a closing frame runs no update and draws nothing";

    ModuleCallLog::Clear();
    app->RunFrame();
    EXPECT_EQ(app->m_quit, 1);
    const Strings expected = {
        "Graphics.Shutdown",     "RenderInterface.Shutdown", "Scene.Shutdown",        "RaceCar.Shutdown",
        "Character.Shutdown",    "World.Shutdown",           "CameraEntity.Shutdown", "GameLogic.Shutdown",
        "AI.Shutdown",           "Network.Shutdown",         "Audio.Shutdown",        "Scene.Shutdown",
        "VehicleWorld.Shutdown", "Trigger.Shutdown",         "UI.Shutdown",           "Traffic.Shutdown",
        "Player.Shutdown",       "Peripherals.Shutdown",     "Placeholder.Shutdown"};
    Strings shutdowns;
    for (const std::string& c : Calls())
        if (c.size() > 9 && c.compare(c.size() - 9, 9, ".Shutdown") == 0)
            shutdowns.push_back(c);
    EXPECT_EQ(shutdowns, expected);

    // The extra frame after quit runs the chain again; finished steps keep answering true.
    app->RunFrame();
    EXPECT_EQ(app->m_quit, 1);
}

// Nothing is drawn once the close is asked for: the frames of a long shutdown do not wait out
// their 60 Hz time, so a load the shutdown must see end is not paced by the frame timer.
TEST_F(GameApplicationTest, TheFramesOfAShutdownDoNotWaitForTheirTime)
{
    Initialise();
    static uint64_t now = 0, reads = 0;
    now = 1000000;
    reads = 0;
    // A clock that moves a millisecond a read: a held frame reads it about 16 times.
    app->frameTimer.clock = [](void*) -> uint64_t { ++reads; return now += 10000; };
    app->frameTimer.noWait = 0;
    app->frameTimer.Setup(1000.0f / 60.0f, 0.0f);
    for (int frame = 0; frame < 3; ++frame)
        app->RunFrame();
    reads = 0;
    app->RunFrame();
    EXPECT_GE(reads, 15u) << "a running frame waits for its time";
    app->player.shutdownPendingCalls = 4;
    app->m_stopRequestedByApplication = 1;
    app->RunFrame(); // the first closing frame was held before the close was seen
    int closing = 0;
    reads = 0;
    while (app->m_quit == 0 && closing < 10)
    {
        app->RunFrame();
        ++closing;
    }
    EXPECT_EQ(app->m_quit, 1);
    EXPECT_GE(closing, 2);
    EXPECT_LE(reads, uint64_t(2 * closing)) << closing << " closing frames read the clock " << reads << " times";
}

// A block handed out again by the restart loop may still hold the last run's requests: starting
// clears them, so a restart or quit asked of the old game does not end the new one.
TEST_F(GameApplicationTest, InitialiseClearsTheLastRunsRequests)
{
    app->m_restart = 1;
    app->m_quit = 1;
    app->m_loading = 1;
    app->m_deviceResetPending = 1;
    app->m_stopRequestedByApplication = 1;
    Initialise();
    EXPECT_FALSE(app->IsRestartRequested());
    EXPECT_EQ(app->m_quit, 0);
    EXPECT_EQ(app->m_loading, 0);
    EXPECT_EQ(app->m_deviceResetPending, 0);
    EXPECT_EQ(app->m_stopRequestedByApplication, 0);
}

TEST_F(GameApplicationTest, ShutdownReleasesInItsOwnOrder)
{
    Initialise();
    int allocatorStandIn = 0;
    SetResourceAllocator(reinterpret_cast<IAllocator*>(&allocatorStandIn));
    app->m_restart = 1;
    app->Shutdown();

    EXPECT_EQ(GetResourceAllocator(), nullptr);
    EXPECT_EQ(app->m_quit, 1);
    EXPECT_EQ(app->m_restart, 0);
    const Strings expected = {"Resource.ShutdownStep",
                              "System.ReleaseStep",
                              "Network.Release",
                              "VehicleWorld.Release",
                              "Scene.Release",
                              "Player.Release",
                              "GameLogic.Release",
                              "AI.Release",
                              "CameraEntity.Release",
                              "Traffic.Release",
                              "UI.Release",
                              "RaceCar.Release",
                              "Character.Release",
                              "World.Release",
                              "Peripherals.Release",
                              "Placeholder.Release",
                              "Resource.Release",
                              "System.Release",
                              "Graphics.Release",
                              "Audio.Release",
                              "FrameTimer.Shutdown",
                              "Trigger.Release"};
    EXPECT_EQ(Calls(), expected);
}

TEST_F(GameApplicationTest, InitialiseStartsTheSoundNoiseAndGivesTheAudioModuleItsLinks)
{
    ShakeRandom& noise = NoiseGenerator::InstanceA();
    noise.state = 1;
    noise.index = 5;
    noise.delayLine[0] = 0.0f;
    ASSERT_TRUE(app->Initialise(&settings));
    EXPECT_EQ(noise.state, 0xE9581A5626360B98ull);
    EXPECT_EQ(noise.index, 0u);
    EXPECT_EQ(std::bit_cast<uint32_t>(noise.delayLine[0]), 0x3F98B09Cu);
    EXPECT_EQ(std::bit_cast<uint32_t>(noise.delayLine[7]), 0x3FF7F5D4u);
    EXPECT_EQ(app->audio.inbox, &app->audioInbox);
    EXPECT_EQ(app->audio.handle, &app->audioHandle);
    EXPECT_NE(app->audio.links.createCore, nullptr);
    EXPECT_NE(app->audio.links.releaseCore, nullptr);
    EXPECT_NE(app->audio.links.cameraMatrix, nullptr);
    EXPECT_NE(app->audio.links.simClock, nullptr);
    EXPECT_NE(app->audio.links.isLastSubStep, nullptr);
    EXPECT_NE(app->audio.links.speakerSetup, nullptr);
}

// Every start gives the characters their links into the game and the audio module an inbox made
// afresh, whatever the last lifetime left in it.
TEST_F(GameApplicationTest, InitialiseGivesTheCharactersTheirLinksAndTheAudioAFreshInbox)
{
    app->audioInbox.flags = 0;
    app->character.links = CharacterLinks{};
    ASSERT_TRUE(app->Initialise(&settings));
    EXPECT_EQ(app->audioInbox.flags, ModuleCommandBuffer::kValid);
    EXPECT_NE(app->character.links.streamer.initialise, nullptr);
    EXPECT_NE(app->character.links.streamer.addRequest, nullptr);
    EXPECT_NE(app->character.links.streamer.removeRequest, nullptr);
}

// A start hands the UI module the game's element memory and a fresh inbox, publishes the render
// interface module, points the HUD's line-of-sight probes at the scene's results, gives the cars'
// road sounds their surface look-up and times the skid trails by the simulation clock.
TEST_F(GameApplicationTest, InitialiseWiresTheUIAndRenderInterfaceModulesAndTheHudRoadAndTrailSources)
{
    app->ui.resources = UIResourceSupply{};
    app->uiInbox.flags = 0;
    app->renderInterfaceHandle = ModuleHandle{};
    HudWorld::SetSceneResults(nullptr);
    GetRoadSurfaceSource() = RoadSurfaceSource{};
    SkidTrails::SetClock(nullptr);
    ASSERT_TRUE(app->Initialise(&settings));
    EXPECT_EQ(app->uiInbox.flags, ModuleCommandBuffer::kValid);
    EXPECT_EQ(app->renderInterfaceHandle.Module<RenderInterfaceModule>(), &app->renderInterface);
    EXPECT_EQ(app->renderInterfaceHandle.flags, ModuleHandle::kValid);
    EXPECT_NE(GetRoadSurfaceSource().lookup, nullptr);
    const UIResourceSupply expected = MakeUIResourceSupply();
    // The element arena and heap are the allocator table's (empty around a test); the audio
    // buffers and the arena's token are the game's own.
    ASSERT_NE(expected.audioBuffers.stream, nullptr);
    EXPECT_EQ(app->ui.resources.audioBuffers.stream, expected.audioBuffers.stream);
    EXPECT_EQ(app->ui.resources.audioBuffers.speech, expected.audioBuffers.speech);
    EXPECT_NE(app->ui.resources.token, 0u);
    EXPECT_EQ(app->ui.resources.token, expected.token);
    EXPECT_EQ(app->ui.resources.elementArena, expected.elementArena);
    EXPECT_EQ(HudWorld::SceneResults(), &app->scene.output);
    app->system.GetSimClock()->timeUs = 2500000;
    EXPECT_FLOAT_EQ(SkidTrails::Now(), 2.5f);
}

TEST_F(GameApplicationTest, TheGraphicsModuleReadsTheEnvironmentAndPostProcessingSourcesOfTheModules)
{
    Initialise();
    const GraphicsFrameSources& s = app->graphics.sources;
    EXPECT_EQ(s.lightingMode, &app->gameLogic.lightingMode);
    EXPECT_EQ(s.timeOfDayFreeze, &app->gameLogic.timeOfDayFreeze);
    EXPECT_EQ(s.playerClockFlag, &app->camera.playerClockFlag);
    EXPECT_EQ(s.activePostFx, &app->gameLogic.activePostFx);
    EXPECT_EQ(s.bindingManager, &app->gameLogic.bindingManager);
    EXPECT_EQ(s.cameraEffects, app->camera.mainCamera.effects);
    ASSERT_NE(s.photoModeValues, nullptr);
    // The photo mode's values are read only while the Lumivistas camera is the one in use.
    float values[6] = {9, 9, 9, 9, 9, 9};
    app->gameLogic.photoModeType = 0;
    EXPECT_FALSE(s.photoModeValues(values));
    EXPECT_EQ(values[0], 9.0f);
    app->gameLogic.photoModeType = 1;
    const bool withSet = app->gameLogic.viewModelSet != nullptr;
    EXPECT_EQ(s.photoModeValues(values), withSet);
    if (withSet)
    {
        float expected[6];
        app->gameLogic.viewModelSet->lumivistasPostFx.GetPostFxParameters(expected);
        for (uint32_t i = 0; i < 6; ++i)
            EXPECT_EQ(values[i], expected[i]) << i;
    }
    app->gameLogic.photoModeType = 0;
}
