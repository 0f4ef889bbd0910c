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

// A reset puts the window in its present parameters' mode: full screen in a listed mode, refused
// for a size no mode has (the window keeps its mode), windowed at a new size; the back buffer and
// depth follow each time and frames present without a GL error.
TEST_F(GlGraphicsTest, ResetsSwitchTheWindowBetweenFullScreenAndWindowed)
{
    ASSERT_TRUE(StartWindow(true));
    std::string line;
    ASSERT_TRUE(desktop::StartGlGraphics(&line)) << line;
    SDL_Window* window = desktop::GetBridgeWindow();
    ASSERT_NE(window, nullptr);
    SDL_DisplayMode listed;
    ASSERT_TRUE(desktop::GetListedDisplayMode(0, 0, &listed)) << SDL_GetError();
    // The device lists the same one.
    const platform::GraphicsDisplayMode& first = platform::GetSoftwareGraphicsConfig().modes.at(0);
    EXPECT_EQ(first.width, uint32_t(listed.w));
    EXPECT_EQ(first.height, uint32_t(listed.h));
    EXPECT_GT(listed.w, 0);
    platform::GraphicsSystem* system = platform::CreateGraphicsSystem(platform::kSdkVersion);
    ASSERT_NE(system, nullptr);
    platform::GraphicsPresentParameters pp{};
    pp.backBufferWidth = 320;
    pp.backBufferHeight = 200;
    pp.backBufferFormat = 22;
    pp.windowed = 1;
    pp.enableAutoDepthStencil = 1;
    pp.autoDepthStencilFormat = 75;
    pp.deviceWindow = desktop::GetBridgedGameWindow();
    platform::GraphicsDevice* device = nullptr;
    ASSERT_EQ(system->CreateDevice(0, 1, pp.deviceWindow, 0x40, &pp, &device), platform::kGraphicsOk);
    const uint64_t errors = desktop::GetGlBackend()->Counters().glErrors;
    auto frame = [&] {
        EXPECT_EQ(device->BeginScene(), platform::kGraphicsOk);
        EXPECT_EQ(device->Clear(0, nullptr, 3, 0xFF204060u, 1.0f, 0), platform::kGraphicsOk);
        EXPECT_EQ(device->EndScene(), platform::kGraphicsOk);
        EXPECT_EQ(device->Present(), platform::kGraphicsOk);
    };
    auto expectPrimaries = [&](uint32_t width, uint32_t height) {
        for (platform::GraphicsSurface* surface : {device->BackBuffer(), device->AutoDepthStencil()})
        {
            ASSERT_NE(surface, nullptr);
            EXPECT_EQ(surface->Desc().width, width);
            EXPECT_EQ(surface->Desc().height, height);
        }
    };
    const struct
    {
        bool fullScreen;
        int width, height;
        int32_t result;
        // What the window is after the reset.
        bool windowFullScreen;
        int windowWidth, windowHeight;
    } steps[] = {
        {true, listed.w, listed.h, platform::kGraphicsOk, true, listed.w, listed.h},
        {true, listed.w + 7, listed.h + 3, platform::kGraphicsInvalidCall, true, listed.w, listed.h},
        {false, 400, 300, platform::kGraphicsOk, false, 400, 300},
        {true, listed.w, listed.h, platform::kGraphicsOk, true, listed.w, listed.h},
        {false, 352, 288, platform::kGraphicsOk, false, 352, 288},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(testing::Message() << (step.fullScreen ? "full screen " : "windowed ") << step.width << "x"
                                        << step.height);
        pp.windowed = step.fullScreen ? 0 : 1;
        pp.backBufferWidth = uint32_t(step.width);
        pp.backBufferHeight = uint32_t(step.height);
        pp.fullScreenRefresh = step.fullScreen ? uint32_t(listed.refresh_rate) : 0;
        EXPECT_EQ(device->Reset(&pp), step.result);
        SDL_PumpEvents();
        const uint32_t flags = SDL_GetWindowFlags(window);
        EXPECT_EQ((flags & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN, step.windowFullScreen);
        if (!step.windowFullScreen)
        {
            int width = 0, height = 0;
            SDL_GetWindowSize(window, &width, &height);
            EXPECT_EQ(width, step.windowWidth);
            EXPECT_EQ(height, step.windowHeight);
        }
        if (step.result == platform::kGraphicsOk)
        {
            expectPrimaries(uint32_t(step.width), uint32_t(step.height));
            frame();
        }
    }
    EXPECT_EQ(desktop::GetGlBackend()->Counters().glErrors, errors);
    device->Release();
    system->Release();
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
