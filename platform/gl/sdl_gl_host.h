#pragma once
// The host calls of an SDL window's OpenGL context, for the programs that make one (the desktop,
// the tests and the benchmarks); they link SDL themselves, the backend does not.
#include <SDL.h>

#include <cstring>

#include "platform/gl/gl_backend.h"

namespace platform::gl
{
inline GlHost SdlGlHost(SDL_Window* window)
{
    GlHost host;
    host.getProcAddress = [](const char* name) { return SDL_GL_GetProcAddress(name); };
    host.swap = [](void* w) { SDL_GL_SwapWindow(static_cast<SDL_Window*>(w)); };
    host.setSwapInterval = [](void*, int interval) { return SDL_GL_SetSwapInterval(interval) == 0; };
    host.drawableSize = [](void* w, int* width, int* height) {
        SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(w), width, height);
    };
    // Under X the renderer query tells the video memory in MiB, when the GLX side offers it.
    host.videoMemory = [](void*) -> uint64_t {
        const char* driver = SDL_GetCurrentVideoDriver();
        if (driver == nullptr || std::strcmp(driver, "x11") != 0)
            return 0;
        using CurrentDisplay = void* (*)();
        using ExtensionsOf = const char* (*)(void* display, int screen);
        using RendererInteger = int (*)(int attribute, unsigned int* value);
        auto display = reinterpret_cast<CurrentDisplay>(SDL_GL_GetProcAddress("glXGetCurrentDisplay"));
        auto extensions = reinterpret_cast<ExtensionsOf>(SDL_GL_GetProcAddress("glXQueryExtensionsString"));
        if (display == nullptr || extensions == nullptr || display() == nullptr)
            return 0;
        const char* offered = extensions(display(), 0);
        if (offered == nullptr || std::strstr(offered, "GLX_MESA_query_renderer") == nullptr)
            return 0;
        auto query = reinterpret_cast<RendererInteger>(SDL_GL_GetProcAddress("glXQueryCurrentRendererIntegerMESA"));
        unsigned int megabytes = 0;
        constexpr int kRendererVideoMemory = 0x8187;
        if (query == nullptr || !query(kRendererVideoMemory, &megabytes))
            return 0;
        return uint64_t(megabytes) << 20;
    };
    host.context = window;
    return host;
}

// Asks SDL for the context the backend needs: 3.3 core, with the debug flag when asked, and
// robust when asked, so a GPU fault loses the context and says so instead of hanging the game.
inline void AskForCoreContext(bool debug, bool robust = false)
{
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS,
                        (debug ? SDL_GL_CONTEXT_DEBUG_FLAG : 0) | (robust ? SDL_GL_CONTEXT_ROBUST_ACCESS_FLAG : 0));
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_RESET_NOTIFICATION,
                        robust ? SDL_GL_CONTEXT_RESET_LOSE_CONTEXT : SDL_GL_CONTEXT_RESET_NO_NOTIFICATION);
}
} // namespace platform::gl
