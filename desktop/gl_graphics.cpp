#include "desktop/gl_graphics.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "desktop/window_bridge.h"
#include "platform/debug_output.h"
#include "platform/gl/gl_backend.h"
#include "platform/gl/gl_tables.h"
#include "platform/gl/sdl_gl_host.h"

namespace desktop
{
namespace
{
struct GlGraphics
{
    SDL_GLContext context = nullptr;
    std::unique_ptr<platform::gl::GlBackend> backend;
    // DOV_PASS_TIMES=FILE: the backend writes each frame's pass times there (scripts/bench-play).
    std::FILE* passTimes = nullptr;
};

GlGraphics& Graphics()
{
    static GlGraphics graphics;
    return graphics;
}

void* GetProc(const char* name)
{
    return SDL_GL_GetProcAddress(name);
}

// The display's modes, every one in both colour formats the device lists.
void ListModes(platform::gl::GlHost& host)
{
    const int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i)
    {
        SDL_DisplayMode mode;
        if (!GetListedDisplayMode(0, i, &mode))
            continue;
        for (uint32_t format : {22u, 21u})
            host.modes.push_back({uint32_t(mode.w), uint32_t(mode.h), uint32_t(mode.refresh_rate), format});
    }
    SDL_DisplayMode current;
    if (SDL_GetCurrentDisplayMode(0, &current) == 0)
        host.currentMode = {uint32_t(current.w), uint32_t(current.h), uint32_t(current.refresh_rate), 22};
}

// The desktop's context: 3.3 core with debug output, double-buffered, colour alone (everything
// renders into framebuffer objects), robust when the driver gives one. Current on the window.
SDL_GLContext MakeContext(SDL_Window* window)
{
    for (bool robust : {true, false})
    {
        platform::gl::AskForCoreContext(true, robust);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
        if (SDL_GLContext context = SDL_GL_CreateContext(window); context != nullptr)
            return context;
    }
    return nullptr;
}

// A context lost to a GPU fault gives way to a new one.
bool RemakeContext(void* window)
{
    GlGraphics& g = Graphics();
    SDL_GLContext fresh = MakeContext(static_cast<SDL_Window*>(window));
    if (fresh == nullptr)
    {
        char line[400];
        std::snprintf(line, sizeof line, "graphics: no new OpenGL context after the old one was lost (%s)\n",
                      SDL_GetError());
        platform::DebugOutput(line);
        return false;
    }
    SDL_GL_DeleteContext(g.context);
    g.context = fresh;
    return true;
}

// What a context made without asking for a version says it is; the context is dropped again.
std::string DescribeAnyContext(SDL_Window* window)
{
    SDL_GL_ResetAttributes();
    SDL_GLContext probe = SDL_GL_CreateContext(window);
    if (probe == nullptr)
        return std::string("no OpenGL context (") + SDL_GetError() + ")";
    const std::string found = platform::gl::DescribeGlContext(&GetProc);
    SDL_GL_MakeCurrent(window, nullptr);
    SDL_GL_DeleteContext(probe);
    return found;
}
} // namespace

int SwapIntervalForRefresh(int asked, int refreshHz)
{
    if (asked != 1 || refreshHz == 0)
        return asked;
    return refreshHz >= 59 && refreshHz <= 61 ? 1 : 0;
}

bool StartGlGraphics(std::string* line, bool strict)
{
    line->clear();
    GlGraphics& g = Graphics();
    if (g.backend != nullptr)
        return true;
    SDL_Window* window = IsWindowBridgeUp() ? GetBridgeWindow() : nullptr;
    if (window == nullptr)
    {
        *line = platform::gl::FormatGlNeedLine(IsWindowBridgeUp() ? "no window" : "no display");
        return false;
    }
    // A debug context, so every GL error is reported with the device call it came from.
    g.context = MakeContext(window);
    if (g.context == nullptr)
    {
        // A driver below 3.3 core refuses the request outright; what it has is asked without one.
        *line = platform::gl::FormatGlNeedLine(DescribeAnyContext(window).c_str());
        return false;
    }
    platform::gl::GlHost host = platform::gl::SdlGlHost(window);
    ListModes(host);
    host.remakeContext = &RemakeContext;
    // A reset's present parameters put the window in their mode.
    host.applyWindowMode = [](void*, bool fullScreen, uint32_t width, uint32_t height, uint32_t refresh) {
        return ApplyBridgeWindowMode(fullScreen, int(width), int(height), int(refresh));
    };
    // The vertical blank holds a frame only on a display of the game's own 60 Hz.
    host.setSwapInterval = [](void* context, int interval) {
        SDL_DisplayMode mode;
        const int display = SDL_GetWindowDisplayIndex(static_cast<SDL_Window*>(context));
        const int refresh = display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 ? mode.refresh_rate : 0;
        return SDL_GL_SetSwapInterval(SwapIntervalForRefresh(interval, refresh)) == 0;
    };
    host.strict = strict;
    g.backend = platform::gl::GlBackend::Create(host, line);
    if (g.backend == nullptr)
    {
        SDL_GL_MakeCurrent(window, nullptr);
        SDL_GL_DeleteContext(g.context);
        g.context = nullptr;
        return false;
    }
    platform::AttachGraphicsBackend(g.backend.get());
    if (const char* path = std::getenv("DOV_PASS_TIMES"); path != nullptr && path[0] != 0)
    {
        g.passTimes = std::fopen(path, "w");
        if (g.passTimes != nullptr)
            g.backend->TimePasses(g.passTimes);
        else
            platform::DebugOutput("graphics: cannot write the pass times file\n");
    }
    *line = "graphics: OpenGL " + g.backend->Version() + " on " + g.backend->Renderer();
    return true;
}

void StopGlGraphics(std::string* line)
{
    line->clear();
    GlGraphics& g = Graphics();
    if (g.backend == nullptr)
        return;
    if (platform::AttachedGraphicsBackend() == g.backend.get())
        platform::AttachGraphicsBackend(nullptr);
    const platform::gl::GlCounters& c = g.backend->Counters();
    char text[400];
    const double frames = double(std::max<uint64_t>(c.presents, 1));
    std::snprintf(text, sizeof text,
                  "graphics: %llu draws, %llu skipped (%llu of untranslated programs), %llu incomplete, "
                  "%llu GLSL failures, %llu GL errors; %.0f GL calls and %.0f bytes uploaded a frame over %llu frames",
                  static_cast<unsigned long long>(c.draws), static_cast<unsigned long long>(c.skippedDraws),
                  static_cast<unsigned long long>(c.untranslatedDraws), static_cast<unsigned long long>(c.incompleteDraws),
                  static_cast<unsigned long long>(c.glslFailures),
                  static_cast<unsigned long long>(c.glErrors), double(c.glCalls) / frames,
                  double(c.uploadedBytes) / frames, static_cast<unsigned long long>(c.presents));
    *line = text;
    g.backend.reset();
    if (g.passTimes != nullptr)
    {
        std::fclose(g.passTimes);
        g.passTimes = nullptr;
    }
    SDL_GL_DeleteContext(g.context);
    g.context = nullptr;
}

platform::gl::GlBackend* GetGlBackend()
{
    return Graphics().backend.get();
}
} // namespace desktop
