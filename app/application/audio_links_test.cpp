#include "app/application/audio_links.h"

#include "app/application/game_application_test_support.h"
#include "audio/audio_module.h"
#include "audio/module/system_core.h"
#include "audio/module/voice_sets.h"
#include "camera/camera_entity_module.h"

namespace
{
// The listener follows the main camera's world matrix; without a camera module there is none.
TEST(AudioLinks, TheCameraLinkReadsTheMainCamerasMatrix)
{
    AudioModuleLinks links;
    InstallAudioLinks(links);
    auto camera = std::make_unique<CameraEntityModule>();
    camera->mainCamera.renderCamera.cameraToWorld.rows[3] = {7.0f, -2.0f, 3.5f, 1.0f};
    camera->mainCamera.renderCamera.cameraToWorld.rows[0] = {0.0f, 0.0f, -1.0f, 0.0f};
    CameraEntityModuleState state{camera.get()};
    ModuleDirectory& d = GetModuleDirectory();
    void* saved = d.GetHandleSlot(HandleSlot::CameraEntity);
    d.SetHandleSlot(HandleSlot::CameraEntity, &state);
    KoMathVPU::Matrix44 m{};
    EXPECT_TRUE(links.cameraMatrix(&m));
    EXPECT_EQ(m.rows[3].x, 7.0f);
    EXPECT_EQ(m.rows[3].z, 3.5f);
    EXPECT_EQ(m.rows[0].z, -1.0f);
    d.SetHandleSlot(HandleSlot::CameraEntity, nullptr);
    EXPECT_FALSE(links.cameraMatrix(&m));
    d.SetHandleSlot(HandleSlot::CameraEntity, saved);
}

// Installing the pools again starts from an empty table: a pool whose owner has gone is dropped,
// and a pool without a voice set, or past the last set, is never bound.
TEST(AudioLinks, InstallingThePoolsAgainDropsPoolsWhoseOwnerHasGone)
{
    ModuleDirectory& d = GetModuleDirectory();
    const HandleSlot owners[] = {HandleSlot::VehicleWorld, HandleSlot::RaceCar, HandleSlot::World,
                                 HandleSlot::Traffic, HandleSlot::UI};
    void* saved[5];
    for (int i = 0; i < 5; ++i)
    {
        saved[i] = d.GetHandleSlot(owners[i]);
        d.SetHandleSlot(owners[i], nullptr);
    }
    auto graph = std::make_unique<AudioMixGraph>();
    VoicePool stale;
    stale.voiceSetId = 5;
    graph->poolTable.pools[5] = &stale;
    graph->poolTable.pools[17] = &stale;
    VoicePool helicopters;
    helicopters.voiceSetId = 28;
    InstallVoicePools(*graph, &helicopters);
    for (uint32_t set = 0; set <= VoicePoolTable::kSetCount; ++set)
        EXPECT_EQ(graph->poolTable.pools[set], set == 28 ? &helicopters : nullptr) << set;

    // A second install with pools that may not be bound leaves the table empty.
    helicopters.voiceSetId = 29;
    InstallVoicePools(*graph, &helicopters);
    helicopters.voiceSetId = 0;
    InstallVoicePools(*graph, &helicopters);
    for (uint32_t set = 0; set <= VoicePoolTable::kSetCount; ++set)
        EXPECT_EQ(graph->poolTable.pools[set], nullptr) << set;
    for (int i = 0; i < 5; ++i)
        d.SetHandleSlot(owners[i], saved[i]);
}

TEST_F(GameApplicationTest, TheAudioModuleBindsEveryOwnersPoolsByTheirVoiceSets)
{
    Initialise();
    const VoicePoolTable& table = app->audio.Graph().poolTable;
    // The vehicle world's fourteen pools, by the sets they register.
    const uint32_t vehicleSets[14] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 27};
    for (uint32_t p = 0; p < 14; ++p)
        EXPECT_EQ(table.pools[vehicleSets[p]], &app->vehicleWorld.voicePools.pools[p]) << vehicleSets[p];
    // The UI's seven groups: sounds 15, positional 16, speech 17, music 18, pause 14, gameplay
    // stream 25, movie 19.
    const uint32_t uiSets[7] = {15, 16, 17, 18, 14, 25, 19};
    for (uint32_t g = 0; g < 7; ++g)
        EXPECT_EQ(table.pools[uiSets[g]], &app->ui.audio.groups[g]) << uiSets[g];
    EXPECT_EQ(table.pools[20], app->raceCar.GetVoicePoolA());
    EXPECT_EQ(table.pools[21], app->raceCar.GetVoicePoolB());
    EXPECT_EQ(table.pools[22], app->raceCar.GetVoicePoolC());
    EXPECT_EQ(table.pools[24], &app->raceCar.irReverb.pool);
    EXPECT_EQ(table.pools[23], app->world.GetVoicePool());
    EXPECT_EQ(table.pools[26], &app->traffic.system.voicePool);
    EXPECT_EQ(table.pools[28], &app->gameLogic.helicopterVoicePool);
    EXPECT_EQ(table.pools[0], nullptr);
}

TEST_F(GameApplicationTest, AUISoundPlayedThroughItsPoolGetsItsCoreVoiceAndPlays)
{
    Initialise();
    for (int frame = 0; frame < 3; ++frame)
        app->RunFrame();
    ASSERT_TRUE(app->audio.IsRunning());
    // The graph is the audio engine's, and all of it fits the audio heap: every set registered
    // so far has its core voices.
    ASSERT_NE(SystemOfMixCore(app->audio.output.core), nullptr);
    uint32_t sets = 0;
    for (const VoiceSetRecord& set : app->audio.Graph().sets)
    {
        sets += set.id != 0 ? 1 : 0;
        for (uint32_t i = 0; i < set.count; ++i)
            EXPECT_NE(set.coreVoices[i], nullptr) << set.id << " voice " << i;
    }
    EXPECT_GT(sets, 10u);
    for (const MixerBus& bus : app->audio.Graph().buses)
        EXPECT_NE(bus.voice, nullptr);
    VoicePool& sounds = app->ui.audio.GetPool(UIAudio::UISounds);
    ASSERT_NE(app->audio.Graph().FindVoiceSet(sounds.voiceSetId), nullptr) << "registered by the UI";
    const uint32_t handle = sounds.Play(DovResource::THandle{}, MixChannelAccessor{});
    SoundVoice* voice = sounds.FindVoice(handle);
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->state, SoundVoice::kStarting);
    // The audio update binds it to its core voice and the UI's pool update moves it on.
    app->RunFrame();
    app->RunFrame();
    EXPECT_EQ(voice->state, SoundVoice::kPlaying);
}
} // namespace
