#include "desktop/gl_graphics.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "app/platform/config_file.h"
#include "app/platform/platform_window.h"
#include "desktop/window_bridge.h"
#include "platform/gl/gl_backend.h"
#include "platform/scoped_temp_folder.h"

namespace
{
// The desktop window made for OpenGL on SDL's offscreen driver, as the entry makes it.
class GlGraphicsTest : public ::testing::Test
{
protected:
    static bool StartWindow(bool makeWindow)
    {
        PlatformWindow::ResetForTests();
        desktop::WindowBridgeOptions options;
        options.openGl = true;
        if (!desktop::StartWindowBridge(options))
            return false;
        if (makeWindow)
        {
            ConfigFile settings("", false);
            settings.pendingWidth = 320;
            settings.pendingHeight = 200;
            PlatformWindow::Create(0, nullptr, 1, u"GL Test", settings);
        }
        return true;
    }
    void TearDown() override
    {
        std::string line;
        desktop::StopGlGraphics(&line);
        desktop::StopWindowBridge();
        PlatformWindow::ResetForTests();
    }

    platform::ScopedTempFolder runtimeFolder;
    platform::ScopedEnvironment runtime{"XDG_RUNTIME_DIR", runtimeFolder.Path().c_str()};
    platform::ScopedEnvironment video{"SDL_VIDEODRIVER", "offscreen"};
    platform::ScopedEnvironment rasteriserThreads{"LP_NUM_THREADS", "2"};
};

TEST_F(GlGraphicsTest, StartsUnderTheDeviceAndStopsWithItsFigures)
{
    ASSERT_TRUE(StartWindow(true));
    std::string line;
    ASSERT_TRUE(desktop::StartGlGraphics(&line)) << line;
    platform::gl::GlBackend* backend = desktop::GetGlBackend();
    ASSERT_NE(backend, nullptr);
    EXPECT_EQ(platform::AttachedGraphicsBackend(), backend);
    EXPECT_EQ(line, "graphics: OpenGL " + backend->Version() + " on " + backend->Renderer());
    EXPECT_EQ(std::string(platform::GetSoftwareGraphicsConfig().identifier.description), backend->Renderer());

    platform::GraphicsSystem* system = platform::CreateGraphicsSystem(platform::kSdkVersion);
    ASSERT_NE(system, nullptr);
    platform::GraphicsPresentParameters pp{};
    pp.backBufferWidth = 320;
    pp.backBufferHeight = 200;
    pp.backBufferFormat = 22;
    pp.windowed = 1;
    pp.presentationInterval = 1;
    platform::GraphicsDevice* device = nullptr;
    ASSERT_EQ(system->CreateDevice(0, 1, nullptr, 0x40, &pp, &device), platform::kGraphicsOk);
    for (int frame = 0; frame < 2; ++frame)
    {
        EXPECT_EQ(device->BeginScene(), platform::kGraphicsOk);
        EXPECT_EQ(device->Clear(0, nullptr, 1, 0xFF000000u, 1.0f, 0), platform::kGraphicsOk);
        EXPECT_EQ(device->EndScene(), platform::kGraphicsOk);
        EXPECT_EQ(device->Present(), platform::kGraphicsOk);
    }
    device->Release();
    system->Release();

    desktop::StopGlGraphics(&line);
    EXPECT_EQ(line, "graphics: 0 draws, 0 skipped (0 of untranslated programs), 0 incomplete, 0 GLSL failures, 0 GL errors");
    EXPECT_EQ(platform::AttachedGraphicsBackend(), nullptr);
    EXPECT_EQ(desktop::GetGlBackend(), nullptr);
    platform::ResetSoftwareGraphicsConfig();
}

TEST_F(GlGraphicsTest, NoWindowIsNamed)
{
    ASSERT_TRUE(StartWindow(false));
    std::string line;
    EXPECT_FALSE(desktop::StartGlGraphics(&line));
    EXPECT_EQ(line, "graphics: OpenGL 3.3 core with ARB_clip_control is needed; found no window");
    EXPECT_EQ(platform::AttachedGraphicsBackend(), nullptr);
}

// A driver held to 3.1 refuses the 3.3 core context; what it has is named from a context made
// without a version. The driver reads the override when it starts, so this runs in a process of
// its own.
TEST_F(GlGraphicsTest, ADriverBelowThreeThreeIsNamed)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("MESA_GL_VERSION_OVERRIDE", "3.1", 1);
            std::string line;
            const bool up = StartWindow(true) && desktop::StartGlGraphics(&line);
            std::fprintf(stderr, "%s|%d|%d\n", line.c_str(), up ? 1 : 0,
                         platform::AttachedGraphicsBackend() != nullptr ? 1 : 0);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        "graphics: OpenGL 3\\.3 core with ARB_clip_control is needed; found 3\\.1 \\(llvmpipe\\)\\|0\\|0");
}
} // namespace
