/*
 * Opens one offscreen SDL window with an OpenGL context on first use and keeps it, with the
 * backend made on it, in one static object that the accessors share. SharedBackend triggers the
 * opening and SharedWindow goes through it, while MakeSharedCurrent takes the state as it stands,
 * so one of the other two has to come first. When DOV_TEST_GRAPHICS is gl, a gtest environment
 * attaches the same backend before the tests, then detaches it and checks its counters after them.
 */
#include "platform/gl/gl_test_context.h"

#include "platform/gl/sdl_gl_host.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace gl_test
{
namespace
{
struct Context
{
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    std::unique_ptr<platform::gl::GlBackend> backend;
    std::string why;
    // Set before the first attempt, so a failed start is not repeated and later callers get the
    // same stored reason.
    bool tried = false;
};

Context& Shared()
{
    // Never destroyed: the driver stays loaded until the process ends.
    static Context* const context = new Context;
    return *context;
}

// A step that fails leaves its reason in why and returns, so backend stays null.
void Open(Context& c)
{
    c.tried = true;
    // The last argument 1 overrides a driver named in the caller's environment, while the 0 below
    // keeps a thread count already set. SDL_Init reads the driver, so this comes first.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("LP_NUM_THREADS", "2", 0);
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
    {
        c.why = std::string("SDL cannot start: ") + SDL_GetError();
        return;
    }
    // SDL applies these attributes when the window and context are made, so they must be set
    // before both.
    platform::gl::AskForCoreContext(true);
    c.window = SDL_CreateWindow("gl tests", 0, 0, kWindowWidth, kWindowHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (c.window == nullptr)
    {
        c.why = std::string("no GL window: ") + SDL_GetError();
        return;
    }
    c.context = SDL_GL_CreateContext(c.window);
    if (c.context == nullptr)
    {
        c.why = std::string("no GL context: ") + SDL_GetError();
        return;
    }
    c.backend = platform::gl::GlBackend::Create(platform::gl::SdlGlHost(c.window), &c.why);
}

// The shadow run: the backend under every test of the program.
class ShadowEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        std::string why;
        platform::gl::GlBackend* backend = SharedBackend(&why);
        ASSERT_NE(backend, nullptr) << why;
        std::fprintf(stderr, "graphics: shadow run on %s (%s)\n", backend->Renderer().c_str(),
                     backend->Version().c_str());
        platform::AttachGraphicsBackend(backend);
        // The tests' configuration stays the recording device's own.
        platform::ResetSoftwareGraphicsConfig();
    }
    void TearDown() override
    {
        // gtest runs TearDown even after SetUp failed, so the backend can be null here.
        platform::gl::GlBackend* backend = SharedBackend();
        platform::AttachGraphicsBackend(nullptr);
        if (backend == nullptr)
            return;
        const platform::gl::GlCounters& c = backend->Counters();
        std::fprintf(stderr,
                     "graphics: %llu draws, %llu skipped (%llu of untranslated programs), %llu incomplete, "
                     "%llu GLSL failures, %llu GL errors\n",
                     static_cast<unsigned long long>(c.draws), static_cast<unsigned long long>(c.skippedDraws),
                     static_cast<unsigned long long>(c.untranslatedDraws),
                     static_cast<unsigned long long>(c.incompleteDraws),
                     static_cast<unsigned long long>(c.glslFailures), static_cast<unsigned long long>(c.glErrors));
        EXPECT_EQ(c.glErrors, 0u);
        // Every program the tests bind is translated and drawn.
        EXPECT_EQ(c.skippedDraws, 0u);
        EXPECT_EQ(c.glslFailures, 0u);
    }
};

// Runs during static initialisation, because gtest needs its environments registered before
// RUN_ALL_TESTS; gtest then owns the object.
const bool g_shadow = [] {
    const char* asked = std::getenv("DOV_TEST_GRAPHICS");
    if (asked != nullptr && std::strcmp(asked, "gl") == 0)
        ::testing::AddGlobalTestEnvironment(new ShadowEnvironment);
    return true;
}();
} // namespace

platform::gl::GlBackend* SharedBackend(std::string* why)
{
    Context& c = Shared();
    if (!c.tried)
        Open(c);
    if (why != nullptr)
        *why = c.why;
    return c.backend.get();
}

SDL_Window* SharedWindow()
{
    SharedBackend();
    return Shared().window;
}

void MakeSharedCurrent()
{
    SDL_GL_MakeCurrent(Shared().window, Shared().context);
}
} // namespace gl_test
