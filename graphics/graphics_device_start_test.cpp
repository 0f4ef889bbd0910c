#include "graphics/graphics_device_start.h"

#include "app/modules/module_directory.h"
#include "app/platform/config_file.h"
#include "app/platform/platform_window.h"
#include "platform/message_box.h"
#include "platform/os_version.h"
#include "platform/scoped_temp_folder.h"
#include "platform/software_graphics.h"
#include "player/system_module.h"
#include "render/device/device_constants.h"
#include "render/device/graphics_state_cache.h"
#include "render/device/state_blocks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
std::vector<std::string> g_boxes;

int32_t RecordBox(void*, const char* text, const char* caption, uint32_t style)
{
    g_boxes.push_back(std::string(caption) + "|" + text + "|" + std::to_string(style));
    return platform::DefaultMessageBoxAnswer(style);
}

class GraphicsDeviceStartTest : public testing::Test
{
protected:
    void SetUp() override
    {
        PlatformWindow::ResetForTests();
        platform::ResetSoftwareGraphicsConfig();
        g_boxes.clear();
        platform::SetMessageBoxHook(RecordBox, nullptr);
        settings.width = 1024;
        settings.height = 768;
    }
    void TearDown() override
    {
        StopGraphicsDevice();
        EXPECT_EQ(platform::LiveGraphicsObjects(), 0u);
        platform::ResetSoftwareGraphicsConfig();
        platform::ClearGraphicsCallLog();
        platform::SetMessageBoxHook(nullptr, nullptr);
        PlatformWindow::ResetForTests();
    }

    ConfigFile settings{"", false};
};

TEST_F(GraphicsDeviceStartTest, AWindowedStartTakesTheSettingsAndShowsTheWindow)
{
    settings.fullScreen = false;
    settings.pendingWidth = 1024;
    settings.pendingHeight = 768;
    PlatformWindow::Create(0, nullptr, 1, u"Title", settings);
    const platform::WindowHandle window = PlatformWindow::GetWindowHandle();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(platform::ShowHeadlessWindow(window, 0)); // hidden until the device shows it

    ASSERT_TRUE(StartGraphicsDevice(settings));
    platform::GraphicsDevice* device = GetGraphicsDevice();
    ASSERT_NE(device, nullptr);
    const platform::GraphicsPresentParameters& p = device->PresentParameters();
    EXPECT_EQ(p.backBufferWidth, 1024u);
    EXPECT_EQ(p.backBufferHeight, 768u);
    EXPECT_EQ(p.presentationInterval, 1u);
    EXPECT_EQ(p.windowed, 1u);
    EXPECT_EQ(p.fullScreenRefresh, 0u); // windowed presents at the desktop's rate
    EXPECT_EQ(p.deviceWindow, window);
    EXPECT_EQ(GetDeviceGlobals().active.refresh, 60u); // the preset's
    EXPECT_EQ(GetDeviceGlobals().active.multithreaded, 1);
    EXPECT_EQ(device->presents, 2u);
    platform::WindowState state;
    ASSERT_TRUE(platform::GetWindowState(window, state));
    EXPECT_TRUE(state.visible);
    EXPECT_TRUE(g_boxes.empty());
}

TEST_F(GraphicsDeviceStartTest, AFullScreenStartTakesTheRateTheAdapterOffers)
{
    settings.fullScreen = true;
    platform::GetSoftwareGraphicsConfig().modes.push_back({1024, 768, 75, 22});
    ASSERT_TRUE(StartGraphicsDevice(settings));
    EXPECT_EQ(GetGraphicsDevice()->PresentParameters().windowed, 0u);
    EXPECT_EQ(GetGraphicsDevice()->PresentParameters().fullScreenRefresh, 60u); // 60 Hz is kept over 75
    StopGraphicsDevice();

    settings.width = 1111; // not a mode the adapter lists: no rate to ask for
    ASSERT_TRUE(StartGraphicsDevice(settings));
    EXPECT_EQ(GetGraphicsDevice()->PresentParameters().fullScreenRefresh, 0u);
    EXPECT_FALSE(settings.settingsChanged); // this adapter took the size as it was
}

TEST_F(GraphicsDeviceStartTest, AModeTheAdapterLacksFallsBackToTheLargestListedOneBelowIt)
{
    platform::ScopedTempFolder folder;
    const std::string path = folder.Path() + "/settings.ini";
    ConfigFile stored(path.c_str(), false);
    stored.fullScreen = true;
    stored.width = stored.pendingWidth = 1000;
    stored.height = stored.pendingHeight = 700;
    platform::GetSoftwareGraphicsConfig().fullScreenNeedsListedMode = true;

    ASSERT_TRUE(StartGraphicsDevice(stored));
    const platform::GraphicsPresentParameters& p = GetGraphicsDevice()->PresentParameters();
    EXPECT_EQ(p.backBufferWidth, 800u);
    EXPECT_EQ(p.backBufferHeight, 600u);
    EXPECT_EQ(p.fullScreenRefresh, 60u);
    EXPECT_EQ(stored.width, 800);
    EXPECT_EQ(stored.height, 600);
    EXPECT_EQ(stored.pendingWidth, 800);
    EXPECT_EQ(stored.pendingHeight, 600);
    EXPECT_TRUE(stored.settingsChanged);
    EXPECT_TRUE(g_boxes.empty());

    ConfigFile reread(path.c_str(), true);
    reread.Load();
    EXPECT_EQ(reread.width, 800);
    EXPECT_EQ(reread.height, 600);

    // Above every listed mode the size is clamped first, then the largest mode below is taken.
    StopGraphicsDevice();
    stored.width = 4000;
    stored.height = 3000;
    ASSERT_TRUE(StartGraphicsDevice(stored));
    EXPECT_EQ(GetGraphicsDevice()->PresentParameters().backBufferWidth, 1920u);
    EXPECT_EQ(GetGraphicsDevice()->PresentParameters().backBufferHeight, 1080u);
}

TEST_F(GraphicsDeviceStartTest, ThePresetAndTheDeviceChecksFollowAStart)
{
    settings.forceAnisotropic = true;
    ASSERT_TRUE(StartGraphicsDevice(settings));
    EXPECT_EQ(GetDevicePreset(), 5u);
    EXPECT_EQ(gGpuCapabilities.config, &settings);
    EXPECT_EQ(gGpuCapabilities.forceAniso, 1);
    EXPECT_EQ(GetDeviceGlobals().active.queryRingSize, 0u);
}

// The passes select the standard blocks by number (the light buffer's local lights add under
// blend 5 after the key light's opaque pass): the start builds them, so that a pass selecting
// one sets the device's states, rather than drawing under whatever the pass before it left.
TEST_F(GraphicsDeviceStartTest, TheStartBuildsTheStandardStateBlocksThatThePassesSelect)
{
    // As at the program's start: none is built yet.
    for (BlendState*& b : BlendPresets)
        b = nullptr;
    for (DepthStencilState*& d : DepthStencilPresets)
        d = nullptr;
    for (RasterizerState*& r : RasterizerPresets)
        r = nullptr;
    ASSERT_TRUE(StartGraphicsDevice(settings));
    platform::GraphicsDevice* device = GetGraphicsDevice();
    ASSERT_NE(device, nullptr);
    const struct
    {
        const char* what;
        void (*select)();
        uint32_t state, value;
    } cases[] = {
        {"blend 5 blends", [] { SetBlendStateCached(BlendPresets[5]); }, kRsAlphaBlendEnable, 1},
        {"blend 5 takes the source whole", [] { SetBlendStateCached(BlendPresets[5]); }, kRsSrcBlend, 2},
        {"blend 5 keeps the target", [] { SetBlendStateCached(BlendPresets[5]); }, kRsDestBlend, 2},
        {"blend 5 adds", [] { SetBlendStateCached(BlendPresets[5]); }, kRsBlendOp, 1},
        {"blend 2 takes the source by its alpha", [] { SetBlendStateCached(BlendPresets[2]); }, kRsSrcBlend, 5},
        {"blend 0 blends nothing", [] { SetBlendStateCached(BlendPresets[0]); }, kRsAlphaBlendEnable, 0},
        {"depth 2 tests", [] { SetDepthStencilStateCached(DepthStencilPresets[2]); }, kRsZEnable, 1},
        {"depth 2 writes no depth", [] { SetDepthStencilStateCached(DepthStencilPresets[2]); }, kRsZWriteEnable, 0},
        {"depth 2 passes less or equal", [] { SetDepthStencilStateCached(DepthStencilPresets[2]); }, kRsZFunc, 4},
        {"depth 1 passes always", [] { SetDepthStencilStateCached(DepthStencilPresets[1]); }, kRsZFunc, 8},
        {"raster 0 culls clockwise", [] { SetRasterizerStateCached(RasterizerPresets[0]); }, kRsCullMode, 2},
        {"raster 2 culls nothing", [] { SetRasterizerStateCached(RasterizerPresets[2]); }, kRsCullMode, 1},
        {"raster 3 draws wireframe", [] { SetRasterizerStateCached(RasterizerPresets[3]); }, kRsFillMode, 2},
    };
    for (const auto& c : cases)
    {
        // Whatever the device held before, opposite to what the block sets.
        ResetTextureStages();
        device->SetRenderState(c.state, c.value == 1 ? 7 : 1);
        c.select();
        EXPECT_EQ(device->renderStates[c.state], c.value) << c.what;
    }
}

TEST_F(GraphicsDeviceStartTest, TheGammaRampReachesTheDeviceOnlyWhenItCanTakeOne)
{
    ASSERT_TRUE(StartGraphicsDevice(settings));
    EXPECT_EQ(FullScreenGammaCapable, 1);
    settings.SetGammaRamp(2.0f);
    const platform::GraphicsDevice* device = GetGraphicsDevice();
    EXPECT_EQ(device->gammaRampSets, 1u);
    GammaRampTables expected;
    ConfigFile::BuildGammaRamp(2.0f, expected);
    GammaRampTables got;
    std::memcpy(&got, device->gammaRamp, sizeof got);
    for (int i : {0, 1, 64, 128, 255})
    {
        EXPECT_EQ(got.red[i], expected.red[i]);
        EXPECT_EQ(got.blue[i], expected.blue[i]);
    }

    // A device without the capability gets no ramp; the value is kept all the same.
    StopGraphicsDevice();
    platform::GetSoftwareGraphicsConfig().caps.caps2 &= ~platform::kCaps2FullScreenGamma;
    ASSERT_TRUE(StartGraphicsDevice(settings));
    EXPECT_EQ(FullScreenGammaCapable, 0);
    settings.SetGammaRamp(1.5f);
    EXPECT_EQ(GetGraphicsDevice()->gammaRampSets, 0u);
    EXPECT_EQ(settings.gamma, 1.5f);
}

TEST_F(GraphicsDeviceStartTest, AfterTheStopNoRampIsSetAndTheDeviceIsGone)
{
    ASSERT_TRUE(StartGraphicsDevice(settings));
    StopGraphicsDevice();
    EXPECT_EQ(GetGraphicsDevice(), nullptr);
    EXPECT_EQ(FullScreenGammaCapable, 0);
    EXPECT_EQ(GetGammaRampDevice().setGammaRamp, nullptr);
    settings.SetGammaRamp(2.0f); // nothing to reach, nothing breaks
    StopGraphicsDevice();        // a second stop is harmless
}

TEST_F(GraphicsDeviceStartTest, ADeviceThatCannotBeMadeIsReportedOnce)
{
    platform::GetSoftwareGraphicsConfig().failingCalls.insert("CreateDevice");
    EXPECT_FALSE(StartGraphicsDevice(settings));
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], std::string("ERROR|") + kGraphicsDeviceStartError + "|0");
    EXPECT_EQ(GetGraphicsDevice(), nullptr);
    EXPECT_EQ(GetGammaRampDevice().setGammaRamp, nullptr);

    // The exact mode failed and is the one listed: there is nothing to fall back to.
    EXPECT_FALSE(settings.settingsChanged);

    // The failure was the device's, not a lasting one: the next start succeeds.
    platform::GetSoftwareGraphicsConfig().failingCalls.clear();
    EXPECT_TRUE(StartGraphicsDevice(settings));
}
} // namespace

namespace
{
// A started device, a System module whose game clock the test steps, and an old system with
// little video memory unless the test says otherwise.
class EvictionTest : public GraphicsDeviceStartTest
{
protected:
    void SetUp() override
    {
        GraphicsDeviceStartTest::SetUp();
        ModuleDirectory& d = GetModuleDirectory();
        m_savedSystem = d.GetHandleSlot(HandleSlot::System);
        systemHandle = ModuleHandle(&system);
        d.SetHandleSlot(HandleSlot::System, &systemHandle);
        ASSERT_TRUE(StartGraphicsDevice(settings));
        gGpuCapabilities.videoMemoryMB = 256;
        platform::SetOsMajorVersion(5);
        device = GetGraphicsDevice();
    }
    void TearDown() override
    {
        platform::SetOsMajorVersion(6);
        GetModuleDirectory().SetHandleSlot(HandleSlot::System, m_savedSystem);
        GraphicsDeviceStartTest::TearDown();
    }
    void AdvanceSeconds(double s) { system.gameClock.timeUs += uint64_t(s * 1e6); }
    uint32_t MemoryQueries() const
    {
        uint32_t n = 0;
        for (const std::string& line : platform::GraphicsCallLog())
            n += line.rfind("GetAvailableTextureMem", 0) == 0 ? 1 : 0;
        return n;
    }
    // The texture memory used since creation, as the device will report it next.
    void UseMegabytes(uint32_t mb)
    {
        platform::GetSoftwareGraphicsConfig().textureMemory = (512u - mb) << 20;
    }

    SystemModule system;
    ModuleHandle systemHandle;
    platform::GraphicsDevice* device = nullptr;

private:
    void* m_savedSystem = nullptr;
};

TEST_F(EvictionTest, AChangedFlagEvictsOnEverySystem)
{
    platform::SetOsMajorVersion(6);
    gGpuCapabilities.videoMemoryMB = 1024;
    EXPECT_FALSE(EvictManagedResourcesIfNeeded(1)); // the first call only remembers the flag
    EXPECT_FALSE(EvictManagedResourcesIfNeeded(1));
    EXPECT_TRUE(EvictManagedResourcesIfNeeded(0));
    EXPECT_FALSE(EvictManagedResourcesIfNeeded(0));
    EXPECT_TRUE(EvictManagedResourcesIfNeeded(1));
    EXPECT_EQ(device->managedEvictions, 2u);

    // A new system never looks at the memory, however much is used.
    UseMegabytes(400);
    platform::ClearGraphicsCallLog();
    AdvanceSeconds(10.0);
    EXPECT_FALSE(EvictManagedResourcesIfNeeded(1));
    EXPECT_EQ(MemoryQueries(), 0u);
}

TEST_F(EvictionTest, AnOldSmallSystemEvictsAboveTheLimitAtMostEveryFiveSeconds)
{
    EXPECT_FALSE(EvictManagedResourcesIfNeeded(1));
    UseMegabytes(231);
    platform::ClearGraphicsCallLog();
    AdvanceSeconds(0.5);
    EXPECT_FALSE(EvictManagedResourcesIfNeeded(1)); // under a second since the last look
    EXPECT_EQ(MemoryQueries(), 0u);

    AdvanceSeconds(0.6);
    EXPECT_FALSE(EvictManagedResourcesIfNeeded(1)); // looked, but the last eviction is too recent
    EXPECT_EQ(MemoryQueries(), 1u);
    AdvanceSeconds(4.0);
    EXPECT_TRUE(EvictManagedResourcesIfNeeded(1)); // 5.1 s since the start
    EXPECT_EQ(device->managedEvictions, 1u);
    AdvanceSeconds(1.1);
    EXPECT_FALSE(EvictManagedResourcesIfNeeded(1)); // over the limit still, but just evicted
    EXPECT_EQ(MemoryQueries(), 3u);
}

TEST_F(EvictionTest, TheLimitAndTheSwitchesKeepTheCheckOff)
{
    struct Case
    {
        uint32_t usedMB;
        uint32_t videoMB;
        uint32_t osMajor;
        bool hiRes;
        bool evicts;
    };
    const Case cases[] = {
        {230, 256, 5, false, false}, // at the limit is not above it
        {231, 256, 5, false, true},  {231, 257, 5, false, false},
        {231, 256, 6, false, false}, {231, 256, 5, true, false},
    };
    for (const Case& c : cases)
    {
        ResetEvictionState();
        gGpuCapabilities.videoMemoryMB = c.videoMB;
        platform::SetOsMajorVersion(c.osMajor);
        settings.hiResTextures = c.hiRes;
        EvictManagedResourcesIfNeeded(0);
        UseMegabytes(c.usedMB);
        AdvanceSeconds(6.0);
        EXPECT_EQ(EvictManagedResourcesIfNeeded(0), c.evicts)
            << c.usedMB << " " << c.videoMB << " " << c.osMajor;
        UseMegabytes(0);
    }
}
} // namespace
