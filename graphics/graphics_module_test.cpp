#include "graphics/graphics_module.h"
#include "graphics/graphics_module_test_support.h"

#include "app/modules/module_directory.h"
#include "app/platform/config_file.h"
#include "collision/volumes/scene_queries.h"
#include "core/text/fixed_string.h"
#include "effects/environment/environment_settings_test_support.h"
#include "graphics/graphics_device_start.h"
#include "platform/software_graphics.h"
#include "player/system_module.h"
#include "render/device/capabilities.h"
#include "render/device/raster.h"
#include "resource/binding/text_binding_readers.h"
#include "resource/loader/loader_messages.h"
#include "ui/runtime/page_post_fx_block.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace
{
using KoMathVPU::Vector4;

// The module as the runner sees it: published in the directory with its inbox, beside a System
// module whose clocks the test steps.
class GraphicsModuleTest : public testing::Test
{
protected:
    void SetUp() override
    {
        published.Publish(system, graphics, inbox);
        settings.width = 1280;
        settings.height = 720;
        graphics.Initialise(&settings);
    }
    void TearDown() override { published.Restore(); }

    uint32_t PrepareUntilRunning(uint32_t limit = 20)
    {
        uint32_t calls = 0;
        while (calls < limit && !graphics.Prepare())
            ++calls;
        return calls + 1;
    }
    template <class T> T* Post(const T& command)
    {
        void* slot = inbox.AllocateCommand(sizeof(T));
        if (slot != nullptr)
            std::memcpy(slot, &command, sizeof(T));
        return static_cast<T*>(slot);
    }
    PhotoRequest Photo(GraphicsRequestStatus* status)
    {
        PhotoRequest p{};
        p.header = {kPhotoRequest, status != nullptr ? &status->request : nullptr};
        p.fourBytePixels = 1;
        p.result = status;
        return p;
    }

    ConfigFile settings{"", false};
    SystemModule system;
    GraphicsModule graphics;
    GraphicsInbox inbox;
    PublishedGraphicsModule published;
    ModuleHandle& graphicsHandle = published.graphicsHandle;
};

// The value text of a texture binding, as the game's binding texts print it.
class TextureText : public DovBinding::ValueTextBindingReader
{
public:
    TextureText() : ValueTextBindingReader(nullptr, nullptr) {}
    std::string Of(const KoRaster* raster)
    {
        FixedStringN<64> out("");
        m_output = &out;
        OnTexture(raster);
        m_output = nullptr;
        return out.GetText();
    }
};

TEST_F(GraphicsModuleTest, TheBindingTextsReadTextureSizesFromTheRasters)
{
    KoRaster raster{};
    raster.width = 640;
    raster.height = 96;
    TextureText text;
    EXPECT_EQ(text.Of(&raster), "Texture 640x96");
    raster.width = 1;
    raster.height = 2048;
    EXPECT_EQ(text.Of(&raster), "Texture 1x2048");
    EXPECT_EQ(text.Of(nullptr), "NULL Texture Pointer");
}

TEST_F(GraphicsModuleTest, StartUpMakesTheLightListAndInstallsTheLightBufferPass)
{
    const DynamicLightList& lights = graphics.renderer.lights;
    EXPECT_EQ(graphics.collation.lightList, &graphics.renderer.lights);
    EXPECT_EQ(lights.pointLists[0].capacity, 160u);
    EXPECT_NE(lights.copLists[8].records, nullptr);
    EXPECT_FLOAT_EQ(lights.projectedAttenuation, 0.3f);
    EXPECT_EQ(graphics.renderer.keyLightHooks.context, &graphics.renderer);
    EXPECT_NE(graphics.renderer.keyLightHooks.render, nullptr);
}

TEST_F(GraphicsModuleTest, TheDisplayMembersComeFromTheSettings)
{
    // The renderer's techniques were started with the renderer's allocator, no load begun.
    EXPECT_NE(graphics.renderer.startAllocator, nullptr);
    EXPECT_EQ(graphics.renderer.coreLoadState, 0u);
    EXPECT_EQ(graphics.displayWidth, 1280);
    EXPECT_EQ(graphics.displayHeight, 720);
    EXPECT_FLOAT_EQ(graphics.GetAspectRatio(), 1280.0f / 720.0f);
    EXPECT_TRUE(graphics.IsWidescreen());
    EXPECT_FALSE(graphics.IsDisplayFlagClear());
    EXPECT_FLOAT_EQ(graphics.lookAheadSeconds, 1.0f);
    EXPECT_FLOAT_EQ(graphics.smoothingFactor, 0.85f);

    // 4:3 is not wide; 1.4333333 itself is not above the bound.
    settings.width = 1024;
    settings.height = 768;
    graphics.Initialise(&settings);
    EXPECT_FALSE(graphics.IsWidescreen());
    settings.width = 1433;
    settings.height = 1000;
    graphics.Initialise(&settings);
    EXPECT_FALSE(graphics.IsWidescreen());
    settings.width = 1434;
    graphics.Initialise(&settings);
    EXPECT_TRUE(graphics.IsWidescreen());
    // Exactly 43 / 30 is above the single-precision bound when compared in double.
    settings.width = 1290;
    settings.height = 900;
    graphics.Initialise(&settings);
    EXPECT_TRUE(graphics.IsWidescreen());
    EXPECT_TRUE(IsWidescreenAspect(43, 30));
    EXPECT_FALSE(IsWidescreenAspect(4, 3));
    EXPECT_FALSE(IsWidescreenAspect(16, 0));
}

TEST_F(GraphicsModuleTest, PrepareWalksTheStagesWithTheBusyBitsClearedOnEveryExit)
{
    // The environment is held for two calls by a state past its last, then loads: without a
    // running loader its request fails and it ends inert, which still counts as loaded. The
    // post-processing bundle is held the same way for one call.
    graphics.sceneVector = Vector4{1, 2, 3, 4};

    // Without a running loader the core load ends at once (the waits in stage 2 are tested
    // with one).
    const uint32_t expectedStates[] = {3, 3, 5, 6, 7};
    for (uint32_t i = 0; i < std::size(expectedStates); ++i)
    {
        if (i < 2)
            graphics.environment.loadState = 7;
        else if (i == 2)
        {
            graphics.environment.loadState = Environment::kLoadStart;
            graphics.postFxState.loadState = 4;
        }
        else if (i == 3)
            graphics.postFxState.loadState = 0;
        const bool done = graphics.Prepare();
        EXPECT_EQ(graphics.state, expectedStates[i]) << "call " << i;
        EXPECT_EQ(done, expectedStates[i] == 7) << "call " << i;
        EXPECT_EQ(graphicsHandle.flags & ModuleHandle::kBusy, 0) << "call " << i;
        EXPECT_EQ(inbox.flags & ModuleCommandBuffer::kDraining, 0) << "call " << i;
    }
    EXPECT_TRUE(graphics.IsRunning());
    EXPECT_EQ(graphics.environment.loadState, Environment::kLoadDone);
    EXPECT_EQ(graphics.environment.loading, 0u);
    EXPECT_FALSE(graphics.environment.settings.IsValid());
    EXPECT_EQ(graphics.postFxState.loadState, 3u);
    EXPECT_EQ(graphics.postFxState.entryCount, 0u);
    EXPECT_TRUE(graphics.Prepare()); // and every later call
    Vector4 scene;
    graphics.GetSceneVector(scene);
    EXPECT_EQ(scene.x, 0.0f);
    EXPECT_FLOAT_EQ(graphics.envmapNear, 0.1f);
    EXPECT_FLOAT_EQ(graphics.envmapFar, 100.0f);
    for (const RenderCamera& face : graphics.envmapCameras.faces)
    {
        EXPECT_EQ(face.nearPlane, 0.1f);
        EXPECT_EQ(face.farPlane, 100.0f);
        EXPECT_EQ(face.aspect, 1.0f);
    }
    EXPECT_EQ(graphics.sharedResources.submits, 1u);
    EXPECT_EQ(graphics.renderer.loaded, 1);

    graphics.state = 8;
    EXPECT_FALSE(graphics.Prepare());
}

TEST_F(GraphicsModuleTest, TheSharedResourcesRestartWhenTheyFail)
{
    graphics.sharedResources.nextResult = GraphicsSharedResources::kFailed;
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(graphics.Prepare());
    EXPECT_EQ(graphics.state, 6u);
    EXPECT_GE(graphics.sharedResources.submits, 2u);
    graphics.sharedResources.nextResult = GraphicsSharedResources::kDone;
    EXPECT_EQ(PrepareUntilRunning(), 1u); // the restarted list is in on its first poll
}

TEST_F(GraphicsModuleTest, WithoutALoaderTheCoreLoadGoesOnWithEmptyHandles)
{
    ASSERT_TRUE(graphics.renderer.LoadCore(nullptr));
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(graphics.renderer.coreBundleStatus[i], LoadStatusFailed) << i;
    EXPECT_EQ(graphics.renderer.loaded, 1);
}

TEST_F(GraphicsModuleTest, ShutdownReportsDoneOnlyOnceEveryStageIsStopped)
{
    PrepareUntilRunning();
    // Without a device the geometry pools cannot be made; the core load still ends.
    EXPECT_EQ(graphics.renderer.geometryPoolsReady, 0);
    EXPECT_EQ(graphics.renderer.loaded, 1);
    ASSERT_NE(graphics.environment.cloudShadowMap, nullptr);
    graphics.postFxState.bundleRoot.offset = 8;
    // The post-processing root is let go and the environment gives its cloud-shadow map back.
    EXPECT_TRUE(graphics.Shutdown());
    EXPECT_EQ(graphics.postFxState.bundleRoot.offset, 0u);
    EXPECT_EQ(graphics.environment.cloudShadowMap, nullptr);
    EXPECT_EQ(graphics.state, 0u);
    EXPECT_EQ(graphics.renderer.geometryPoolsReady, 0);
    EXPECT_FALSE(graphics.renderer.geometryPools[1].Ready());
    EXPECT_TRUE(graphics.Shutdown()); // nothing left

    graphics.Release();
    EXPECT_EQ(graphics.renderer.releases, 1u);
}

TEST_F(GraphicsModuleTest, TheFirstPhotoAndImageOfADrainAreKeptAndLaterOnesRefused)
{
    GraphicsRequestStatus first{{1, 0x700000007}, 0, 0, nullptr, 0};
    GraphicsRequestStatus second{{1, 0x700000007}, 0, 0, nullptr, 0};
    GraphicsRequestStatus image2{{1, 0x700000007}, 0, 0, nullptr, 0};
    Post(Photo(&first));
    bool switches[5] = {true, false, true, false, false};
    Post(MakeTimeOfDayCommand(6.0f, 8.0f, 30.0f, switches)); // never counts
    Post(Photo(&second));
    Post(Photo(nullptr)); // refused with nowhere to say so
    ImageRequest image{};
    image.header = {kImageRequest, nullptr};
    image.width = 16;
    Post(image);
    image.header.status = &image2.request;
    image.width = 32;
    Post(image);
    PostedCommand unknown{9, 0};
    inbox.PostCommand(unknown);

    graphics.ProcessInbox();
    EXPECT_EQ(graphics.pendingPhotoPresent, 1);
    EXPECT_EQ(graphics.pendingPhoto.header.status, &first.request);
    EXPECT_EQ(first.request.state, 1u);
    EXPECT_EQ(second.request.state, 4u);
    EXPECT_EQ(second.request.result, 0);
    EXPECT_EQ(graphics.pendingImagePresent, 1);
    EXPECT_EQ(graphics.pendingImage.width, 16u);
    EXPECT_EQ(image2.request.state, 4u);
    EXPECT_FLOAT_EQ(graphics.GetGameTimeOfDay(), 6.0f * 3600.0f);
    EXPECT_FLOAT_EQ(graphics.environment.timeEnd, 8.0f * 3600.0f);
    EXPECT_EQ(graphics.environment.timeFlags, 5u);
    EXPECT_TRUE(graphics.GetEnvironmentFlag0());
    EXPECT_FALSE(graphics.GetEnvironmentFlag1());
    EXPECT_EQ(inbox.GetCount(), 0);
    EXPECT_EQ(inbox.list.used, 0);
}

TEST_F(GraphicsModuleTest, TheTimeOfDayCommandsTakeTheirRateFromTheSpan)
{
    const bool none[5] = {};
    struct Case
    {
        float h1, h2, minutes;
        float from, to, rate;
    };
    const Case cases[] = {
        {22, 2, 60, 79200, 7200, 4.0f},    // over midnight
        {6, 18, 720, 21600, 64800, 1.0f},  // the day at real time
        {10, 10, 60, 36000, 36000, 24.0f}, // a whole day round
        {10, 14, 0, 36000, 36000, 0.0f},   // no duration: stand still at the start
    };
    for (const Case& c : cases)
    {
        const TimeOfDayCommand t = MakeTimeOfDayCommand(c.h1, c.h2, c.minutes, none);
        EXPECT_EQ(t.header.id, 2u);
        EXPECT_FLOAT_EQ(t.fromSeconds, c.from) << c.h1;
        EXPECT_FLOAT_EQ(t.toSeconds, c.to) << c.h1;
        EXPECT_FLOAT_EQ(t.rate, c.rate) << c.h1;
    }
    const TimeOfDayCommand noon = MakeTimeOfDayDefaults();
    EXPECT_FLOAT_EQ(noon.fromSeconds, 43200.0f);
    EXPECT_FLOAT_EQ(noon.toSeconds, 43200.0f);
    EXPECT_EQ(noon.rate, 0.0f);
    EXPECT_EQ(noon.flags, 0u);
}

TEST_F(GraphicsModuleTest, UpdateTakesTheFirstFocusThatMatches)
{
    PrepareUntilRunning();
    system.simClock.running = 1;
    system.simClock.step = 1.0f / 60.0f;
    system.simClock.scale = 0.5f;
    graphics.Update();
    EXPECT_EQ(graphics.framePhase, 1u);
    EXPECT_FLOAT_EQ(graphics.environmentStepSeconds, 0.5f / 60.0f);
    EXPECT_EQ(graphics.envmapFocus.x, 0.0f); // nothing to follow: the origin
    EXPECT_EQ(graphics.envmapFocus.y, 0.0f);

    const Vector4 select{5, 6, 7, 0};
    graphics.sources.carSelectPosition = &select;
    graphics.Update();
    EXPECT_EQ(graphics.envmapFocus.x, 0.0f); // the screen does not show
    graphics.sources.carSelectShows = true;
    graphics.Update();
    EXPECT_FLOAT_EQ(graphics.envmapFocus.y, 7.0f);

    const Vector4 car{10, 0, 20, 1}, velocity{2, 0, -4, 0};
    graphics.sources.playerCarPosition = &car;
    graphics.sources.playerCarVelocity = &velocity;
    graphics.Update();
    EXPECT_FLOAT_EQ(graphics.envmapFocus.x, 12.0f);
    EXPECT_FLOAT_EQ(graphics.envmapFocus.z, 16.0f);
    // The six cube cameras are aimed from the focus.
    EXPECT_FLOAT_EQ(graphics.envmapCameras.faces[4].cameraToWorld.rows[3].x, 12.0f);
    EXPECT_FLOAT_EQ(graphics.envmapCameras.position.z, 16.0f);

    const Vector4 overrideCamera{-1, -2, -3, 1};
    graphics.sources.overrideCameraPosition = &overrideCamera;
    graphics.Update();
    EXPECT_FLOAT_EQ(graphics.envmapFocus.x, -1.0f);

    system.simClock.running = 0;
    graphics.Update();
    EXPECT_EQ(graphics.environmentStepSeconds, 0.0f);
    EXPECT_EQ(graphicsHandle.flags & ModuleHandle::kBusy, 0);
}

TEST_F(GraphicsModuleTest, TheUpdateRunsTheEnvironmentClockAndThePostProcessingTick)
{
    PrepareUntilRunning();
    system.simClock.running = 1;
    system.simClock.step = 0.5f;
    system.simClock.scale = 1.0f;
    bool switches[5] = {};
    Post(MakeTimeOfDayCommand(10.0f, 11.0f, 60.0f, switches)); // 10:00 to 11:00 over an hour
    graphics.ProcessInbox();
    const float start = graphics.GetGameTimeOfDay();
    EXPECT_FLOAT_EQ(start, 36000.0f);
    graphics.Update();
    EXPECT_FLOAT_EQ(graphics.GetGameTimeOfDay(), start + 0.5f * graphics.environment.timeRate);
    // The game logic's freeze holds the clock, unless the camera's clock flag is set.
    uint8_t freeze = 1, cameraFlag = 0;
    graphics.sources.timeOfDayFreeze = &freeze;
    graphics.sources.playerClockFlag = &cameraFlag;
    const float held = graphics.GetGameTimeOfDay();
    graphics.Update();
    EXPECT_EQ(graphics.GetGameTimeOfDay(), held);
    cameraFlag = 1;
    graphics.Update();
    EXPECT_GT(graphics.GetGameTimeOfDay(), held);

    // The post-processing update runs in frozen frames only, with the camera's values.
    float effects[9] = {7.0f, 8.0f, 9.0f, 0.6f, 0.2f, -1.5f, 0.0f, 0.0f, 0.0f};
    graphics.sources.cameraEffects = effects;
    graphics.SetClockSnapshot(false);
    const float accumulated = graphics.postFxState.accumulatedTime;
    graphics.Update();
    EXPECT_EQ(graphics.postFxState.outputs.depthOfField.d[0], 0.0f);
    EXPECT_EQ(graphics.postFxState.accumulatedTime, accumulated + 0.5f);
    graphics.SetClockSnapshot(true);
    graphics.Update();
    EXPECT_EQ(graphics.postFxState.outputs.depthOfField.d[0], 7.0f);
    EXPECT_EQ(graphics.postFxState.motionBlurMax, 0.6f);
    EXPECT_EQ(graphics.postFxState.motionBlurMin, 0.2f);
    EXPECT_EQ(graphics.postFxState.accumulatedTime, 0.0f);
    Vector4 camera{}, exposure{};
    graphics.GetExposureParameters(camera, exposure);
    EXPECT_EQ(camera.y, -1.5f);

    // The photo mode's values come through the link while it answers true.
    graphics.sources.photoModeValues = [](float out[6]) {
        const float values[6] = {0.5f, 0.0f, 1.0f, 0.0f, 1.0f, -1.0f};
        std::memcpy(out, values, sizeof values);
        return true;
    };
    graphics.Update();
    EXPECT_TRUE(graphics.postFxState.photoModeActive);
    EXPECT_FLOAT_EQ(graphics.postFxState.photoD0, 800.0f);
    EXPECT_FLOAT_EQ(graphics.postFxState.photoBrightness, 0.3f);
    graphics.sources.photoModeValues = [](float*) { return false; };
    graphics.Update();
    EXPECT_FALSE(graphics.postFxState.photoModeActive);
}

TEST_F(GraphicsModuleTest, TheUpdateTakesTheEnvironmentsFrameValuesOnceItHasBlendedSettings)
{
    PrepareUntilRunning();
    system.simClock.running = 1;
    system.simClock.step = 0.5f;
    system.simClock.scale = 1.0f;
    // No environment data: the frame keeps its start values.
    graphics.Update();
    EXPECT_EQ(graphics.environmentValues.keyLightColour.x, 1.0f);
    EXPECT_EQ(graphics.environmentValues.whiteLevel, 1.0f);
    // The frame parameters still ran: the layer fog was worked out at the eye.
    EXPECT_EQ(graphics.environment.layerFog.x, 4.0f);

    // A region under the view with keys at 6:00 and 18:00; at 12:00 each weighs a half.
    environment_test::SettingsKeys keys;
    const float colours[2][4] = {{0.5f, 0.25f, 0.125f, 1.0f}, {1.5f, 0.75f, 0.375f, 3.0f}};
    for (uint32_t k = 0; k < 2; ++k)
    {
        for (uint32_t lane = 0; lane < 4; ++lane)
        {
            keys.SetFloat(k, 1, lane, colours[k][lane]);
            keys.SetFloat(k, 1, 8 + lane, 0.5f);    // sky colour c1
            keys.SetFloat(k, 2, 4 + lane, 0.25f);   // fog colour
        }
        keys.SetFloat(k, 1, 28, -1.0f);             // sky scale
        keys.SetFloat(k, 3, 14, 0.1f * float(k + 1)); // cloud darkness a
        keys.SetFloat(k, 8, 5, 2.0f * float(k + 1));  // wetness s5
    }
    Environment& e = graphics.environment;
    e.environmentRegionRecords[0].Build(keys.Region(0, {0, 1}, {6.0f, 18.0f}));
    e.environmentRegionCount = 1;
    e.currentRegion = 0;
    e.currentRegionRecord = &e.environmentRegionRecords[0];
    e.SetTimeOfDay(12.0f * 3600.0f, 86399.0f, 0.0f, 0, 0.0f);
    graphics.Update();
    const EnvironmentFrameValues& v = graphics.environmentValues;
    EXPECT_EQ(e.settingsBlended, 1);
    EXPECT_FLOAT_EQ(v.keyLightColour.x, 1.0f);
    EXPECT_FLOAT_EQ(v.keyLightColour.y, 0.5f);
    EXPECT_FLOAT_EQ(v.keyLightColour.z, 0.25f);
    EXPECT_FLOAT_EQ(v.keyLightColour.w, 2.0f);
    EXPECT_NEAR(v.fogColour.x, 0.25f, 1e-6f);
    EXPECT_EQ(v.fogColour.w, 1.0f);
    EXPECT_FLOAT_EQ(v.whiteLevel, 0.25f);
    EXPECT_FLOAT_EQ(v.exposureDivisor, 0.125f);
    EXPECT_FLOAT_EQ(v.projectedShadow[1], 0.15f);
    EXPECT_FLOAT_EQ(v.projectedShadow[3], 3000.0f);
    EXPECT_FLOAT_EQ(v.sky[5], 3.0f);
    EXPECT_EQ(v.keyLightDirection.y, e.state.keyLightDirection.y);
    // The sky lighting was rebuilt and packed into the frame's seven vectors.
    Vector4 packed[7];
    PackIrradianceConstants(e.skyLighting, packed);
    EXPECT_GT(packed[0].x, 0.0f);
    for (uint32_t i = 0; i < 7; ++i)
    {
        EXPECT_EQ(v.irradiance[i].x, packed[i].x) << i;
        EXPECT_EQ(v.irradiance[i].z, packed[i].z) << i;
    }
    // The update stored the frame's scroll time for the next blend, and a second update with the
    // same keys is no settings change.
    EXPECT_FLOAT_EQ(e.cloudScrollTime, 30.0f);
    e.settingsChanged = 1;
    e.regionChanged = 1;
    graphics.Update();
    EXPECT_EQ(e.settingsChanged, 0);
    EXPECT_EQ(e.regionChanged, 0);
    // The eye is the frame parameters' camera: no fog region, so the layer fog stands at -200.
    EXPECT_EQ(v.layerFog.x, 4.0f);
    EXPECT_FLOAT_EQ(v.layerFog.y, 4.0f * (graphics.environmentEye.y + 200.0f));
}

TEST_F(GraphicsModuleTest, TheFirstFrameMeasuresNothingAndLaterOnesTheClock)
{
    PrepareUntilRunning();
    system.simClock.timeUs = 5000000;
    graphics.FrameUpdate(0);
    EXPECT_EQ(graphics.framePhase, 2u);
    EXPECT_EQ(graphics.frameSeconds, 0.0f);
    system.simClock.timeUs += 250000;
    graphics.FrameUpdate(1);
    EXPECT_FLOAT_EQ(graphics.frameSeconds, 0.25f);
    EXPECT_EQ(graphics.sceneSwitch, 0);

    // The late load waits for the resource module.
    EXPECT_EQ(graphics.renderer.lateLoadState, 1u);
    ModuleHandle resource(&system);
    GetModuleDirectory().SetHandleSlot(HandleSlot::Resource, &resource);
    graphics.FrameUpdate(0);
    EXPECT_EQ(graphics.renderer.lateLoadState, 7u);
    EXPECT_EQ(graphics.renderer.coreBundleStatus[3], LoadStatusFailed); // no loader runs
    EXPECT_EQ(graphics.renderer.lateResourcesReady, 1);
}

TEST_F(GraphicsModuleTest, TheWetSwitchPostsThirtyOneProbesInOrder)
{
    PrepareUntilRunning();
    // The rays go into the scene's nearest-hit list, after what is already there.
    auto queries = std::make_unique<VX::Scene::SceneQueryBuffer>();
    graphics.requestSources.queries = queries.get();
    auto& list = queries->segmentNearest;
    list.count = 1;
    const VX::Scene::SegmentRequest* rays = list.entries + 1;
    RenderCamera camera{};
    camera.cameraToWorld.rows[0] = Vector4{1, 0, 0, 0};
    camera.cameraToWorld.rows[3] = Vector4{0, 5, -9, 1};
    graphics.sources.mainCamera = &camera;
    const Vector4 car{0, 1, 9, 1};
    graphics.sources.playerCarPosition = &car;

    graphics.FrameUpdate(0); // flag 0 of the time of day clear: dry
    EXPECT_EQ(graphics.wetSwitch, 0);
    EXPECT_EQ(list.count, 1u);

    graphics.environment.timeFlags = 1;
    graphics.FrameUpdate(1); // wet, but the scene switch is off
    EXPECT_EQ(list.count, 1u);
    const uint32_t state = queries->state;
    graphics.FrameUpdate(0);
    EXPECT_EQ(graphics.wetSwitch, 1);
    ASSERT_EQ(list.count, 32u);
    EXPECT_EQ(queries->state, state) << "the buffer is not left busy";

    EXPECT_FLOAT_EQ(rays[0].start.y, 3.0f);
    EXPECT_FLOAT_EQ(rays[0].end.y, -7.0f);
    EXPECT_FLOAT_EQ(rays[0].start.z, 9.0f);
    // i = 0: at the camera, j = 0..2 across its side axis.
    EXPECT_FLOAT_EQ(rays[1].start.x, -2.0f);
    EXPECT_FLOAT_EQ(rays[2].start.x, 0.0f);
    EXPECT_FLOAT_EQ(rays[3].start.x, 2.0f);
    EXPECT_FLOAT_EQ(rays[1].start.y, 7.0f);
    EXPECT_FLOAT_EQ(rays[1].start.z, -9.0f);
    // i = 9: a step short of the car.
    EXPECT_NEAR(rays[29].start.z, -9.0f + 18.0f * 9.0f * 0.11111111f, 1e-4f);
    EXPECT_NEAR(rays[29].start.y, 5.0f - 4.0f * 9.0f * 0.11111111f + 2.0f, 1e-4f);
    for (uint32_t i = 0; i < 31; ++i)
    {
        const VX::Scene::SegmentRequest& r = rays[i];
        EXPECT_FLOAT_EQ(r.start.y - r.end.y, 10.0f);
        const auto* bytes = reinterpret_cast<const uint8_t*>(&r);
        uint32_t u32;
        uint16_t u16;
        std::memcpy(&u32, bytes + 32, 4);
        EXPECT_EQ(u32, 0xFFFFu);
        std::memcpy(&u32, bytes + 36, 4);
        EXPECT_EQ(u32, 2u);
        std::memcpy(&u16, bytes + 40, 2);
        EXPECT_EQ(u16, 0xFFFFu);
        std::memcpy(&u32, bytes + 44, 4);
        EXPECT_EQ(u32, 0u);
        EXPECT_EQ(bytes[48], 255u);
    }

    // The car-select screen wants the reflection too, scene or not.
    list.count = 1;
    graphics.environment.timeFlags = 0;
    graphics.sources.carSelectShows = true;
    graphics.FrameUpdate(1);
    EXPECT_EQ(list.count, 32u);
    // A full list takes what fits and no more.
    list.count = list.capacity - 2;
    graphics.FrameUpdate(1);
    EXPECT_EQ(list.count, list.capacity);
    graphics.requestSources.queries = nullptr;
}
} // namespace

namespace
{
TEST_F(GraphicsModuleTest, AGraphicsResetResetsTheDeviceAndTakesItsSize)
{
    platform::ResetSoftwareGraphicsConfig();
    ConfigFile device{"", false};
    device.fullScreen = false;
    device.width = 1024;
    device.height = 768;
    ASSERT_TRUE(StartGraphicsDevice(device));
    PrepareUntilRunning();
    const uint32_t before = GetGraphicsDevice()->resets;
    for (const DynamicGeometryRing& ring : graphics.geometryRings)
        ASSERT_TRUE(ring.IsCreated()) << "made with the core's device resources";

    // Every frame begin moves both rings on and hands the first one to view record 4.
    GeometryBuffers* const first = graphics.geometryRings[0].Current();
    graphics.BeginGraphicsFrame(0);
    EXPECT_EQ(graphics.geometryRings[0].position, 1u);
    EXPECT_EQ(graphics.geometryRings[1].position, 1u);
    EXPECT_NE(graphics.geometryRings[0].Current(), first);
    EXPECT_EQ(graphics.renderer.frame.geometrySources[2], &graphics.geometryRings[0].builder);
    for (int i = 0; i < 4; ++i)
        graphics.BeginGraphicsFrame(0);
    EXPECT_EQ(graphics.geometryRings[0].Current(), first) << "five frames bring the first pair back";

    graphics.ResetGraphics();
    for (const DynamicGeometryRing& ring : graphics.geometryRings)
    {
        EXPECT_TRUE(ring.IsCreated());
        EXPECT_NE(ring.Current(), nullptr) << "the pairs are made again after the reset";
        for (GeometryBuffers* pair : ring.pairs)
            EXPECT_NE(pair, nullptr);
    }
    EXPECT_EQ(GetGraphicsDevice()->resets, before + 1);
    EXPECT_EQ(graphics.displayWidth, 1024);
    EXPECT_EQ(graphics.displayHeight, 768);
    EXPECT_EQ(graphics.windowWidth, 1024);
    EXPECT_FLOAT_EQ(graphics.GetAspectRatio(), 1024.0f / 768.0f);
    EXPECT_FALSE(graphics.IsWidescreen());
    EXPECT_EQ(graphics.renderer.resetReleases, 1u);
    EXPECT_EQ(graphics.renderer.recreations, 1u);
    EXPECT_FLOAT_EQ(graphics.renderer.aspectRatio, 1024.0f / 768.0f);
    EXPECT_TRUE(graphics.IsRunning()); // a reset does not restart the module

    EXPECT_TRUE(graphics.Shutdown());
    EXPECT_FALSE(graphics.geometryRings[0].IsCreated());
    graphics.Release();
    StopGraphicsDevice();
    EXPECT_EQ(platform::LiveGraphicsObjects(), 0u);
}
} // namespace

namespace
{
// The frame's render parameters carry the post-processing state's blend as the collation took it:
// a frozen update with the camera's depth of field and fisheye, then the collation, then a later
// update that the parameters see only after the next collation.
TEST_F(GraphicsModuleTest, TheFrameParametersCarryThePostProcessingBlendOfTheCollation)
{
    PrepareUntilRunning();
    system.simClock.running = 1;
    system.simClock.step = 0.5f;
    system.simClock.scale = 1.0f;
    float effects[9] = {7.0f, 8.0f, 9.0f, 0.0f, 0.0f, 0.0f, 0.25f, 0.75f, 1.5f};
    graphics.sources.cameraEffects = effects;
    const auto collate = [this] {
        graphics.framePhase = 5;
        CollateRenderLists(&graphics, nullptr, nullptr, nullptr);
    };
    graphics.SetClockSnapshot(true);
    graphics.Update();
    collate();
    const FrameRenderParams first = graphics.BuildFrameRenderParams();
    EXPECT_EQ(first.postFx.depthOfFieldAmount, 7.0f);
    EXPECT_EQ(first.postFx.depthOfFieldFocus, 8.0f);
    EXPECT_EQ(first.postFx.depthOfFieldFocalLength, 9.0f);
    // The first focus block is the same lens: focus distance 8, the amount 7 as its aperture,
    // focal length 9; the second is the depth block's reset (10000, 0, 0).
    const float focus1[8] = {8.0f, 7.0f, 0.0f, 9.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(first.postFx.focus1[i], focus1[i]) << i;
    const float focus2[3] = {10000.0f, 0.0f, 0.0f};
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(first.postFx.focus2[i], focus2[i]) << i;
    EXPECT_EQ(first.postFx.fisheye.x, 0.25f);
    EXPECT_EQ(first.postFx.fisheye.y, 0.75f);
    EXPECT_EQ(first.postFx.fisheye.z, 1.5f);
    EXPECT_EQ(first.postFx.fisheye.w, 0.0f);
    // Without an entry the lens and bloom keep their reset values: all 0.
    for (const Vector4& v : first.postFx.vignette)
        EXPECT_TRUE(v.x == 0.0f && v.y == 0.0f && v.z == 0.0f && v.w == 0.0f);
    for (const float f : first.postFx.floats)
        EXPECT_EQ(f, 0.0f);

    effects[0] = 3.0f;
    effects[6] = 0.5f;
    graphics.Update();
    EXPECT_EQ(graphics.BuildFrameRenderParams().postFx.depthOfFieldAmount, 7.0f) << "the collation's copy";
    collate();
    const FrameRenderParams second = graphics.BuildFrameRenderParams();
    EXPECT_EQ(second.postFx.depthOfFieldAmount, 3.0f);
    EXPECT_EQ(second.postFx.focus1[1], 3.0f);
    EXPECT_EQ(second.postFx.focus1[0], 8.0f);
    EXPECT_EQ(second.postFx.fisheye.x, 0.5f);
}

// The tint's entries: the default colour cube first, the state's two choices with their weights
// as entries 5 and 6; the environment's entries 1 to 4 hold no cube and weigh nothing.
TEST_F(GraphicsModuleTest, TheFrameParametersCarryTheTintCubesAndTheirWeights)
{
    graphics.postFxFrame.colourCubeWeights[0] = 0.375f;
    graphics.postFxFrame.colourCubeWeights[1] = 0.625f;
    const FrameRenderParams p = graphics.BuildFrameRenderParams();
    EXPECT_EQ(p.postFx.defaultTintTable, &graphics.tintCubes[0]);
    const TintTable* tables[6] = {nullptr, nullptr, nullptr, nullptr, &graphics.tintCubes[1], &graphics.tintCubes[2]};
    const float weights[6] = {0.0f, 0.0f, 0.0f, 0.0f, 0.375f, 0.625f};
    for (uint32_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ(p.postFx.tintTables[i], tables[i]) << "entry " << i + 1;
        EXPECT_EQ(p.postFx.tintWeights[i], weights[i]) << "entry " << i + 1;
    }
    // Without a resource manager no cube is found, whatever the ids.
    graphics.postFxFrame.colourCubeIds[0] = 0x1234;
    graphics.tintCubes[1].data = &graphics;
    FindTintCubes(graphics);
    for (const TintTable& t : graphics.tintCubes)
        EXPECT_EQ(t.data, nullptr);
}

TEST_F(GraphicsModuleTest, TheFramePhaseGatesEachRenderStep)
{
    // Out of order, each step does nothing; in order, each moves the phase on.
    graphics.framePhase = 1;
    graphics.PostViewFrustumTests(nullptr);
    graphics.GatherFrustumResults();
    CollateRenderLists(&graphics, nullptr, nullptr, nullptr);
    graphics.FinishCollation();
    EXPECT_EQ(graphics.framePhase, 1u);

    graphics.framePhase = 2;
    const uint32_t phases[] = {3, 4, 5, 6, 7};
    graphics.PostViewFrustumTests(nullptr);
    EXPECT_EQ(graphics.framePhase, phases[0]);
    graphics.EnvironmentFrameStep(nullptr);
    EXPECT_EQ(graphics.framePhase, phases[1]);
    graphics.GatherFrustumResults();
    EXPECT_EQ(graphics.framePhase, phases[2]);
    VisibleEntityList visible;
    visible.count = 9;
    CollateRenderLists(&graphics, nullptr, nullptr, &visible);
    EXPECT_EQ(graphics.framePhase, phases[3]);
    EXPECT_EQ(visible.count, 0u);
    graphics.FinishCollation();
    EXPECT_EQ(graphics.framePhase, phases[4]);
}
} // namespace

namespace
{
TEST_F(GraphicsModuleTest, TheGraphicsTimeCountsFromTheTimeBaseAndStandsWhilePaused)
{
    system.gameClock.timeUs = 4000000;
    graphics.SetClockSnapshot(true); // frozen at 4 s, base 0
    system.gameClock.timeUs = 9000000;
    EXPECT_EQ(graphics.GetGraphicsTime(), 4000000u);
    graphics.SetClockSnapshot(false);
    EXPECT_EQ(graphics.GetGraphicsTime(), 9000000u);
    graphics.SetClockSnapshot(true); // the previous frozen time becomes the base
    system.gameClock.timeUs = 12000000;
    EXPECT_EQ(graphics.GetGraphicsTime(), 5000000u);
    graphics.SetClockSnapshot(false);
    EXPECT_EQ(graphics.GetGraphicsTime(), 8000000u);
}

TEST_F(GraphicsModuleTest, TheEnvironmentAndPostProcessingAccessorsReadTheirRecords)
{
    graphics.environment.state.keyLightDirection = Vector4{0.6f, -0.8f, 0.0f, 0.0f};
    Vector4 key{};
    graphics.GetKeyLightDirection(key);
    EXPECT_EQ(key.x, 0.6f);
    EXPECT_EQ(key.y, -0.8f);

    for (uint32_t i = 0; i < 7; ++i)
        graphics.environmentValues.sky[i] = 10.0f + float(i);
    EXPECT_EQ(graphics.GetSkyValue(), 11.0f);

    graphics.environment.queryValue = Vector4{1, 2, 3, 4};
    const Vector4 answer = graphics.GetEnvironmentQuery(0.25f, 7.0f);
    EXPECT_EQ(answer.z, 3.0f);
    EXPECT_EQ(graphics.environment.lastQuery[0], 0.25f);
    EXPECT_EQ(graphics.environment.lastQuery[1], 7.0f);
    EXPECT_EQ(graphics.environment.queries, 1u);

    graphics.postFxState.motionBlurMax = 0.75f;
    EXPECT_EQ(graphics.GetPostProcessState(), 0.75f);
    EXPECT_EQ(graphics.GetLightViewObject(), &graphics.renderer.lightView);
}

TEST_F(GraphicsModuleTest, TheFrameUpdateHandsTheViewToTheLightView)
{
    PrepareUntilRunning();
    RenderCamera main{};
    main.view.rows[3] = Vector4{5, 6, 7, 1};
    main.farPlane = 321.0f;
    uint8_t configuration = 3;
    graphics.sources.mainCamera = &main;
    graphics.sources.cameraConfiguration = &configuration;
    system.simClock.timeUs = 1000000;
    graphics.FrameUpdate(0);
    const ShadowLightView& light = graphics.renderer.lightView;
    EXPECT_EQ(light.updates, 1u);
    EXPECT_EQ(light.camera.farPlane, 321.0f);
    EXPECT_EQ(light.viewMatrix.rows[3].y, 6.0f);
    EXPECT_EQ(light.cameraConfiguration, 3);
    EXPECT_EQ(light.followMotion, 0);
    EXPECT_EQ(graphics.currentObjectLists, &graphics.renderer.objectLists);
    EXPECT_EQ(graphics.currentFrameConstants, &graphics.renderer.frame.constants);

    // The blended motion-blur switch, or either photo-mode flag, makes it follow the motion.
    const struct
    {
        bool enabled, photoBlur, photoActive;
        uint8_t follow;
    } cases[] = {{true, false, false, 1}, {false, true, false, 1}, {false, false, true, 1}, {false, false, false, 0}};
    for (const auto& c : cases)
    {
        graphics.postFxState.outputs.motionBlur.enabled = c.enabled;
        graphics.postFxState.photoMotionBlur = c.photoBlur;
        graphics.postFxState.photoModeActive = c.photoActive;
        system.simClock.timeUs += 500000;
        graphics.FrameUpdate(0);
        EXPECT_EQ(light.followMotion, c.follow);
        EXPECT_FLOAT_EQ(light.frameSeconds, 0.5f);
    }
}
} // namespace

namespace
{
// The page block as the UI module publishes it, behind the frame's links.
struct PageStandIn
{
    uint32_t hasPagePostFx = 0;
    PagePostFxBlock block;
};

TEST_F(GraphicsModuleTest, TheFrameParametersCarryTheUIPagesThirteenFloats)
{
    PageStandIn page;
    page.block.Reset();
    graphics.devicePasses.ui.ui = &page;
    graphics.devicePasses.ui.hasPagePostFx = [](const void* ui) {
        return static_cast<const PageStandIn*>(ui)->hasPagePostFx == 1;
    };
    graphics.devicePasses.ui.getPagePostFxParameters = [](const void* ui) {
        return static_cast<const PageStandIn*>(ui)->block.parameters.values;
    };
    for (uint32_t i = 0; i < PostFxParameters::kFloats; ++i)
        page.block.parameters.values[i] = 0.5f + float(i);
    EXPECT_EQ(graphics.BuildFrameRenderParams().page.hasFloats, 0) << "the floats are there, the page has none";
    page.hasPagePostFx = 1;
    const FrameRenderParams params = graphics.BuildFrameRenderParams();
    EXPECT_EQ(params.page.hasFloats, 1);
    EXPECT_EQ(params.page.floats[0], 0.5f);
    EXPECT_EQ(params.page.floats[7], 7.5f);
    EXPECT_EQ(params.page.floats[12], 12.5f);
    graphics.devicePasses.ui = UIFrameLinks();
    EXPECT_EQ(graphics.BuildFrameRenderParams().page.hasFloats, 0) << "no UI linked";
}
} // namespace

namespace
{
TEST_F(GraphicsModuleTest, UpdateRewritesTheShadowAndWetRoadSwitches)
{
    system.Construct(&settings);
    settings.shadowMapLevel = 0;
    graphics.Update();
    EXPECT_EQ(graphics.switches.on[0], 0) << "the configuration's shadows are off";
    settings.shadowMapLevel = 2;
    graphics.Update();
    EXPECT_EQ(graphics.switches.on[0], 1);
    EXPECT_EQ(graphics.shadowSetting, 2u);

    const struct
    {
        uint32_t flags;
        uint8_t switch1;
        bool carSelect;
        uint8_t wet;
    } cases[] = {{1, 1, false, 1}, {1, 0, false, 0}, {0, 1, false, 0}, {0, 0, true, 1}};
    for (const auto& c : cases)
    {
        graphics.environment.timeFlags = c.flags;
        graphics.switches.on[1] = c.switch1;
        graphics.sources.carSelectShows = c.carSelect;
        graphics.Update();
        EXPECT_EQ(graphics.switches.on[4], c.wet) << c.flags << " " << int(c.switch1) << " " << c.carSelect;
    }
}
} // namespace
