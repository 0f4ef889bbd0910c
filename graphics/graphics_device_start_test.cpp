#include "graphics/graphics_device_start.h"

#include "app/platform/config_file.h"
#include "app/platform/platform_window.h"
#include "platform/message_box.h"
#include "platform/software_graphics.h"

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

    // The failure was the device's, not a lasting one: the next start succeeds.
    platform::GetSoftwareGraphicsConfig().failingCalls.clear();
    EXPECT_TRUE(StartGraphicsDevice(settings));
}
} // namespace
