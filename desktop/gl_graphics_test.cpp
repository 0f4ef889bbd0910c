#include "desktop/gl_graphics.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/platform/config_file.h"
#include "app/platform/platform_window.h"
#include "desktop/window_bridge.h"
#include "platform/gl/gl_backend.h"
#include "platform/gl/gl_functions.h"
#include "platform/shader_assembler.h"
#include "render/device/device.h"
#include "render/device/device_constants.h"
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
    // The window and the backend on it, as the entry starts them.
    static void StartWindowAndGl()
    {
        ASSERT_TRUE(StartWindow(true));
        std::string line;
        ASSERT_TRUE(desktop::StartGlGraphics(&line)) << line;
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
    // Nothing up: a stop says nothing, whatever the line held.
    std::string line = "left from before";
    desktop::StopGlGraphics(&line);
    EXPECT_EQ(line, "");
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
    // The two frames' GL calls, and the gamma ramp's 1536 bytes sent at the first present.
    const std::string figures = "graphics: 0 draws, 0 skipped (0 of untranslated programs), 0 incomplete, 0 GLSL failures, 0 GL errors; ";
    ASSERT_EQ(line.rfind(figures, 0), 0u) << line;
    unsigned calls = 0, bytes = 0, frames = 0;
    ASSERT_EQ(std::sscanf(line.c_str() + figures.size(), "%u GL calls and %u bytes uploaded a frame over %u frames", &calls,
                          &bytes, &frames),
              3)
        << line;
    EXPECT_GT(calls, 5u) << line;
    EXPECT_EQ(bytes, 768u) << line;
    EXPECT_EQ(frames, 2u) << line;
    EXPECT_EQ(platform::AttachedGraphicsBackend(), nullptr);
    EXPECT_EQ(desktop::GetGlBackend(), nullptr);
    // A second stop finds nothing up and says nothing.
    desktop::StopGlGraphics(&line);
    EXPECT_EQ(line, "");
    platform::ResetSoftwareGraphicsConfig();
}

// A reset puts the window in its present parameters' mode: full screen in a listed mode, a window
// of the size for a full-screen size no mode has, windowed at a new size; the back buffer and
// depth follow each time and frames present without a GL error.
TEST_F(GlGraphicsTest, ResetsSwitchTheWindowBetweenFullScreenAndWindowed)
{
    ASSERT_NO_FATAL_FAILURE(StartWindowAndGl());
    SDL_Window* window = desktop::GetBridgeWindow();
    ASSERT_NE(window, nullptr);
    SDL_DisplayMode listed;
    ASSERT_TRUE(desktop::GetListedDisplayMode(0, 0, &listed)) << SDL_GetError();
    // The device lists the same one.
    const platform::GraphicsDisplayMode& first = platform::GetSoftwareGraphicsConfig().modes.at(0);
    EXPECT_EQ(first.width, uint32_t(listed.w));
    EXPECT_EQ(first.height, uint32_t(listed.h));
    EXPECT_GT(listed.w, 0);
    // Each display mode in both colour formats, the one without alpha first.
    const platform::GraphicsDisplayMode& second = platform::GetSoftwareGraphicsConfig().modes.at(1);
    EXPECT_EQ(first.format, 22u);
    EXPECT_EQ(second.format, 21u);
    EXPECT_EQ(second.width, first.width);
    EXPECT_EQ(second.height, first.height);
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
        // No such mode: the game plays in a window of that size instead of not at all.
        {true, 333, 222, platform::kGraphicsOk, false, 333, 222},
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

// What the lost context's status query answers: a GPU fault for that context, none for another.
SDL_GLContext g_faultedContext = nullptr;
GLenum APIENTRY StatusAfterAFault()
{
    return SDL_GL_GetCurrentContext() == g_faultedContext ? GL_GUILTY_CONTEXT_RESET : GL_NO_ERROR;
}

// A context lost to a GPU fault: the device is to be reset (a scripted answer still comes first),
// and the reset makes a new context in which the managed texture, the vertex buffer and the
// programs made before it draw again from the device's own copies.
TEST_F(GlGraphicsTest, AContextLostToAGpuFaultIsResetIntoANewOne)
{
    ASSERT_NO_FATAL_FAILURE(StartWindowAndGl());
    platform::gl::GlBackend* backend = desktop::GetGlBackend();
    // The context is robust and offers the status query. (SDL asks the offscreen driver's EGL for
    // no reset strategy, so its context never tells a real loss; the query below stands in.)
    ASSERT_NE(backend->Functions_test().GetGraphicsResetStatus, nullptr);
    GLint flags = 0;
    backend->Functions_test().GetIntegerv(GL_CONTEXT_FLAGS, &flags);
    EXPECT_NE(flags & GL_CONTEXT_FLAG_ROBUST_ACCESS_BIT, 0);
    EXPECT_EQ(backend->Functions_test().GetGraphicsResetStatus(), GLenum(GL_NO_ERROR));

    platform::GraphicsSystem* system = platform::CreateGraphicsSystem(platform::kSdkVersion);
    ASSERT_NE(system, nullptr);
    constexpr uint32_t kWide = 64, kHigh = 32;
    platform::GraphicsPresentParameters pp{};
    pp.backBufferWidth = kWide;
    pp.backBufferHeight = kHigh;
    pp.backBufferFormat = 21;
    pp.windowed = 1;
    pp.enableAutoDepthStencil = 1;
    pp.autoDepthStencilFormat = 75;
    platform::GraphicsDevice* device = nullptr;
    ASSERT_EQ(system->CreateDevice(0, 1, nullptr, 0x40, &pp, &device), platform::kGraphicsOk);
    const uint64_t errors = backend->Counters().glErrors;

    std::vector<uint32_t> vs, ps;
    platform::shader::AssemblyError error;
    ASSERT_TRUE(platform::shader::AssembleShader("vs_3_0\n"
                                                 "dcl_position v0\n"
                                                 "dcl_texcoord v1\n"
                                                 "dcl_position o0\n"
                                                 "dcl_texcoord o1.xy\n"
                                                 "mov o0, v0\n"
                                                 "mov o1.xy, v1\n",
                                                 &vs, &error));
    ASSERT_TRUE(platform::shader::AssembleShader("ps_3_0\n"
                                                 "dcl_texcoord v0.xy\n"
                                                 "dcl_2d s0\n"
                                                 "texld r0, v0, s0\n"
                                                 "mov oC0, r0\n",
                                                 &ps, &error));
    platform::GraphicsShader* vertexShader = nullptr;
    platform::GraphicsShader* pixelShader = nullptr;
    ASSERT_EQ(device->CreateVertexShader(vs.data(), uint32_t(vs.size() * 4), &vertexShader), platform::kGraphicsOk);
    ASSERT_EQ(device->CreatePixelShader(ps.data(), uint32_t(ps.size() * 4), &pixelShader), platform::kGraphicsOk);
    const platform::GraphicsVertexElement elements[] = {{0, 0, 3, 0, 0, 0}, {0, 16, 1, 0, 5, 0}, {0xFF, 0, 17, 0, 0, 0}};
    platform::GraphicsVertexDeclaration* declaration = nullptr;
    ASSERT_EQ(device->CreateVertexDeclaration(elements, &declaration), platform::kGraphicsOk);
    // The whole target, clockwise on the screen, texture coordinates 0 to 1 from the upper left.
    const float quad[6][6] = {{-1, 1, 0.5f, 1, 0, 0}, {1, 1, 0.5f, 1, 1, 0},  {1, -1, 0.5f, 1, 1, 1},
                              {-1, 1, 0.5f, 1, 0, 0}, {1, -1, 0.5f, 1, 1, 1}, {-1, -1, 0.5f, 1, 0, 1}};
    platform::GraphicsBuffer* vertices = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(sizeof quad, 0, 0, platform::kPoolManaged, &vertices), platform::kGraphicsOk);
    void* bits = nullptr;
    ASSERT_EQ(vertices->Lock(0, 0, &bits, 0), platform::kGraphicsOk);
    std::memcpy(bits, quad, sizeof quad);
    ASSERT_EQ(vertices->Unlock(), platform::kGraphicsOk);
    // Four texels, one a quarter of the target.
    const uint32_t texels[4] = {0xFFC02010u, 0xFF10C020u, 0xFF2010C0u, 0xFFE0E0E0u};
    platform::GraphicsTexture* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(2, 2, 1, 0, 21, platform::kPoolManaged, &texture), platform::kGraphicsOk);
    platform::GraphicsLockedRect locked{};
    ASSERT_EQ(texture->LockRect(0, 0, &locked, 0), platform::kGraphicsOk);
    for (uint32_t t = 0; t < 4; ++t)
        std::memcpy(static_cast<uint8_t*>(locked.bits) + (t / 2) * uint32_t(locked.pitch) + (t % 2) * 4, &texels[t], 4);
    ASSERT_EQ(texture->UnlockRect(0, 0), platform::kGraphicsOk);
    platform::GraphicsTexture* readback = nullptr;
    ASSERT_EQ(device->CreateTexture(kWide, kHigh, 1, 0, 21, platform::kPoolSystemMemory, &readback),
              platform::kGraphicsOk);

    auto drawAndExpectTexels = [&] {
        // A reset takes every state and binding back to the device's defaults.
        device->SetVertexShader(vertexShader);
        device->SetPixelShader(pixelShader);
        device->SetVertexDeclaration(declaration);
        device->SetStreamSource(0, vertices, 0, sizeof quad[0]);
        device->SetTexture(0, texture);
        device->SetSamplerState(0, 5, 1); // point filtering both ways
        device->SetSamplerState(0, 6, 1);
        device->SetRenderState(22, 1);    // no culling
        device->SetRenderState(168, 0xF); // every channel written
        device->SetViewport({0, 0, kWide, kHigh, 0.0f, 1.0f});
        ASSERT_EQ(device->BeginScene(), platform::kGraphicsOk);
        ASSERT_EQ(device->Clear(0, nullptr, 3, 0xFF000000u, 1.0f, 0), platform::kGraphicsOk);
        ASSERT_EQ(device->DrawPrimitive(4, 0, 2), platform::kGraphicsOk);
        ASSERT_EQ(device->EndScene(), platform::kGraphicsOk);
        platform::GraphicsSurface* into = nullptr;
        ASSERT_EQ(readback->GetSurfaceLevel(0, 0, &into), platform::kGraphicsOk);
        ASSERT_EQ(device->GetRenderTargetData(device->BackBuffer(), into), platform::kGraphicsOk);
        into->Release();
        const uint32_t points[4][2] = {{5, 5}, {kWide - 5, 5}, {5, kHigh - 5}, {kWide - 5, kHigh - 5}};
        for (uint32_t t = 0; t < 4; ++t)
        {
            uint32_t pixel = 0;
            std::memcpy(&pixel, readback->LevelData(0, 0) + points[t][1] * readback->RowPitch(0) + points[t][0] * 4, 4);
            EXPECT_EQ(pixel, texels[t]) << "texel " << t;
        }
        EXPECT_EQ(device->Present(), platform::kGraphicsOk);
    };
    drawAndExpectTexels();
    EXPECT_EQ(device->TestCooperativeLevel(), platform::kGraphicsOk);

    const PFNGLGETGRAPHICSRESETSTATUSPROC status = backend->Functions_test().GetGraphicsResetStatus;
    g_faultedContext = SDL_GL_GetCurrentContext();
    backend->Functions_test().GetGraphicsResetStatus = &StatusAfterAFault;
    device->script.cooperativeLevels.push_back(platform::kGraphicsOk);
    EXPECT_EQ(device->TestCooperativeLevel(), platform::kGraphicsOk);
    EXPECT_EQ(device->TestCooperativeLevel(), platform::kGraphicsDeviceNotReset);
    EXPECT_EQ(device->TestCooperativeLevel(), platform::kGraphicsDeviceNotReset);
    ASSERT_EQ(device->Reset(&pp), platform::kGraphicsOk);
    EXPECT_NE(SDL_GL_GetCurrentContext(), g_faultedContext);
    EXPECT_EQ(device->TestCooperativeLevel(), platform::kGraphicsOk);
    drawAndExpectTexels();
    EXPECT_EQ(backend->Counters().glErrors, errors);
    backend->Functions_test().GetGraphicsResetStatus = status;

    for (platform::GraphicsObject* o : std::initializer_list<platform::GraphicsObject*>{
             readback, texture, vertices, declaration, pixelShader, vertexShader, device, system})
        o->Release();
    platform::ResetSoftwareGraphicsConfig();
}

// The device layer's own reset paths over the desktop's backend: the settings' reset switches the
// window to full screen and back without a restart, and a context lost to a GPU fault is seen by
// the device check and reset by ResetDevice into a new context.
TEST_F(GlGraphicsTest, TheDeviceLayersResetsSwitchTheWindowAndReplaceALostContext)
{
    ASSERT_NO_FATAL_FAILURE(StartWindowAndGl());
    SDL_Window* window = desktop::GetBridgeWindow();
    platform::gl::GlBackend* backend = desktop::GetGlBackend();
    SDL_DisplayMode listed;
    ASSERT_TRUE(desktop::GetListedDisplayMode(0, 0, &listed));
    ASSERT_TRUE(InitDeviceLayer());
    PresentSettings settings{};
    InitPresentSettings(&settings, 4);
    settings.window = desktop::GetBridgedGameWindow();
    settings.fullScreen = 0;
    ASSERT_TRUE(CreateDevice(&settings));
    const uint64_t errors = backend->Counters().glErrors;
    auto frame = [] {
        ASSERT_TRUE(BeginScene());
        EXPECT_EQ(GetGraphicsDevice()->Clear(0, nullptr, 3, 0xFF306090u, 1.0f, 0), platform::kGraphicsOk);
        EndScene();
        EXPECT_EQ(GetGraphicsDevice()->Present(), platform::kGraphicsOk);
    };
    frame();

    settings.fullScreen = 1;
    settings.width = uint32_t(listed.w);
    settings.height = uint32_t(listed.h);
    ASSERT_TRUE(ResetDeviceWithSettings(&settings));
    SDL_PumpEvents();
    EXPECT_EQ(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP, uint32_t(SDL_WINDOW_FULLSCREEN));
    EXPECT_EQ(GetGraphicsDevice()->BackBuffer()->Desc().width, uint32_t(listed.w));
    frame();
    settings.fullScreen = 0;
    settings.width = 640;
    settings.height = 480;
    ASSERT_TRUE(ResetDeviceWithSettings(&settings));
    SDL_PumpEvents();
    EXPECT_EQ(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
    int width = 0, height = 0;
    SDL_GetWindowSize(window, &width, &height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    frame();

    const PFNGLGETGRAPHICSRESETSTATUSPROC status = backend->Functions_test().GetGraphicsResetStatus;
    ASSERT_NE(status, nullptr);
    g_faultedContext = SDL_GL_GetCurrentContext();
    backend->Functions_test().GetGraphicsResetStatus = &StatusAfterAFault;
    EXPECT_EQ(TestDeviceCooperativeLevel(), kDeviceNotReset);
    ASSERT_TRUE(ResetDevice());
    EXPECT_NE(SDL_GL_GetCurrentContext(), g_faultedContext);
    EXPECT_EQ(TestDeviceCooperativeLevel(), kDeviceOk);
    frame();
    backend->Functions_test().GetGraphicsResetStatus = status;
    EXPECT_EQ(backend->Counters().glErrors, errors);
    ShutdownDevice();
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

// Only a 60 Hz display waits for its vertical blanks; a display of unknown rate keeps what was
// asked, and so does any interval other than 1.
TEST(GlSwapInterval, TheVerticalBlankHoldsOnlyAtTheGamesRate)
{
    struct Case
    {
        int asked, refresh, used;
    };
    const Case cases[] = {
        {1, 60, 1}, {1, 59, 1}, {1, 61, 1}, {1, 0, 1},   {1, 58, 0},  {1, 62, 0}, {1, 75, 0},
        {1, 120, 0}, {1, 144, 0}, {1, 30, 0}, {0, 60, 0}, {0, 144, 0}, {2, 144, 2}, {4, 60, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(desktop::SwapIntervalForRefresh(c.asked, c.refresh), c.used) << c.asked << " at " << c.refresh;
}
