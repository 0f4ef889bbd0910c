#include "graphics/graphics_device_start.h"

#include "app/platform/config_file.h"
#include "app/platform/platform_window.h"
#include "platform/message_box.h"
#include "render/device_layer.h"

#include <gtest/gtest.h>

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
        g_boxes.clear();
        platform::SetMessageBoxHook(RecordBox, nullptr);
        GetGraphicsDeviceStandIn().failCreations = 0;
        GetGraphicsDeviceStandIn().fullScreenGammaCapability = true;
        settings.width = 1024;
        settings.height = 768;
    }
    void TearDown() override
    {
        StopGraphicsDevice();
        GetGraphicsDeviceStandIn().failCreations = 0;
        GetGraphicsDeviceStandIn().fullScreenGammaCapability = true;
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
    const GraphicsDeviceStandIn& device = GetGraphicsDeviceStandIn();
    EXPECT_TRUE(device.started);
    EXPECT_NE(DeviceLayer().device, nullptr);
    EXPECT_EQ(device.devicePreset, kGraphicsDevicePreset);
    EXPECT_EQ(device.presentation.backBufferWidth, 1024);
    EXPECT_EQ(device.presentation.backBufferHeight, 768);
    EXPECT_EQ(device.presentation.presentationInterval, 1u);
    EXPECT_EQ(device.presentation.fullScreen, 0);
    EXPECT_EQ(device.presentation.refreshRate, 60u); // windowed keeps the preset's rate
    EXPECT_EQ(device.presentation.multithreaded, 1);
    EXPECT_EQ(device.presentation.window, window);
    EXPECT_EQ(device.blackFramesPresented, 2u);
    platform::WindowState state;
    ASSERT_TRUE(platform::GetWindowState(window, state));
    EXPECT_TRUE(state.visible);
    EXPECT_TRUE(g_boxes.empty());
}

TEST_F(GraphicsDeviceStartTest, AFullScreenStartLooksForARefreshRate)
{
    settings.fullScreen = true;
    ASSERT_TRUE(StartGraphicsDevice(settings));
    EXPECT_EQ(GetGraphicsDeviceStandIn().presentation.fullScreen, 1);
    EXPECT_EQ(GetGraphicsDeviceStandIn().presentation.refreshRate, 0u); // the device lists no modes
}

TEST_F(GraphicsDeviceStartTest, TheGammaRampReachesTheDeviceOnlyWhenItCanTakeOne)
{
    ASSERT_TRUE(StartGraphicsDevice(settings));
    EXPECT_EQ(FullScreenGammaCapable, 1);
    settings.SetGammaRamp(2.0f);
    const GraphicsDeviceStandIn& device = GetGraphicsDeviceStandIn();
    EXPECT_EQ(device.gammaRampSets, 1u);
    GammaRampTables expected;
    ConfigFile::BuildGammaRamp(2.0f, expected);
    for (int i : {0, 1, 64, 128, 255})
    {
        EXPECT_EQ(device.gammaRamp.red[i], expected.red[i]);
        EXPECT_EQ(device.gammaRamp.blue[i], expected.blue[i]);
    }

    // A device without the capability gets no ramp; the value is kept all the same.
    StopGraphicsDevice();
    GetGraphicsDeviceStandIn().fullScreenGammaCapability = false;
    ASSERT_TRUE(StartGraphicsDevice(settings));
    EXPECT_EQ(FullScreenGammaCapable, 0);
    settings.SetGammaRamp(1.5f);
    EXPECT_EQ(device.gammaRampSets, 0u);
    EXPECT_EQ(settings.gamma, 1.5f);
}

TEST_F(GraphicsDeviceStartTest, AfterTheStopNoRampIsSetAndTheDeviceIsGone)
{
    ASSERT_TRUE(StartGraphicsDevice(settings));
    StopGraphicsDevice();
    EXPECT_FALSE(GetGraphicsDeviceStandIn().started);
    EXPECT_EQ(DeviceLayer().device, nullptr);
    EXPECT_EQ(FullScreenGammaCapable, 0);
    EXPECT_EQ(GetGammaRampDevice().setGammaRamp, nullptr);
    settings.SetGammaRamp(2.0f);
    EXPECT_EQ(GetGraphicsDeviceStandIn().gammaRampSets, 0u);
    StopGraphicsDevice(); // a second stop is harmless
}

TEST_F(GraphicsDeviceStartTest, ADeviceThatCannotBeMadeIsReportedOnce)
{
    GetGraphicsDeviceStandIn().failCreations = 1;
    EXPECT_FALSE(StartGraphicsDevice(settings));
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], std::string("ERROR|") + kGraphicsDeviceStartError + "|0");
    EXPECT_FALSE(GetGraphicsDeviceStandIn().started);
    EXPECT_EQ(DeviceLayer().device, nullptr);
    EXPECT_EQ(GetGammaRampDevice().setGammaRamp, nullptr);

    // The failure was the device's, not a lasting one: the next start succeeds.
    EXPECT_TRUE(StartGraphicsDevice(settings));
}
} // namespace
