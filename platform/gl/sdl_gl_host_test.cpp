/*
 * Checks that an SDL window's host tells its video memory under X and zero on the offscreen
 * driver. The second test makes the offscreen check itself, starts Xvfb, reads the display number
 * from a pipe and runs this same executable again, filtered to the first test. DOV_GL_HOST_UNDER_X
 * picks the half: without it the first test skips, with it the second returns at once. The child's
 * output comes back through another pipe and its exit status through waitpid.
 */
#include "platform/gl/sdl_gl_host.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/gl/gl_test_context.h"

extern char** environ;

namespace
{
// What a started program writes to `fd` until it closes it or `seconds` pass.
std::string ReadAll(int fd, int seconds, bool untilNewline = false)
{
    std::string text;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end)
    {
        pollfd p{fd, POLLIN, 0};
        // Waits at most 200 ms at a time, so the deadline is looked at even when nothing arrives.
        if (poll(&p, 1, 200) <= 0)
            continue;
        char buffer[4096];
        const ssize_t got = read(fd, buffer, sizeof buffer);
        // Zero means the write ends are all closed, a negative value a read error; both keep the
        // text read so far.
        if (got <= 0)
            break;
        text.append(buffer, size_t(got));
        if (untilNewline && text.find('\n') != std::string::npos)
            break;
    }
    return text;
}

// The environment with `set` ("NAME=value") in place of the variables of those names, and
// DOV_TEST_GRAPHICS and gtest's own (a shard's among them) left out.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& set)
{
    std::vector<std::string> out;
    for (char** e = environ; *e != nullptr; ++e)
    {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        // Searching back from position 0 can match only at the start, so this is a prefix test. An
        // inherited shard could leave the child without its test, and DOV_TEST_GRAPHICS=gl would
        // put it on the offscreen driver.
        bool replaced = name == "DOV_TEST_GRAPHICS" || name.rfind("GTEST_", 0) == 0;
        for (const std::string& s : set)
            replaced = replaced || s.substr(0, s.find('=')) == name;
        if (!replaced)
            out.push_back(entry);
    }
    out.insert(out.end(), set.begin(), set.end());
    return out;
}

// The pointers lead into the strings themselves, so the vector must stay alive and unchanged until
// the spawn; the null marks the end of the list.
std::vector<char*> Pointers(std::vector<std::string>& strings)
{
    std::vector<char*> out;
    for (std::string& s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}
} // namespace

// The half of the test below that runs under X: a window's context on the display given, and
// the video memory its host tells.
TEST(SdlGlHostTest, TellsTheVideoMemoryOfItsXDisplay)
{
    if (std::getenv("DOV_GL_HOST_UNDER_X") == nullptr)
        GTEST_SKIP() << "run by the test below, under Xvfb";
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
    platform::gl::AskForCoreContext(false);
    SDL_Window* window = SDL_CreateWindow("under X", 0, 0, 64, 48, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    // The new context is also made current, which the renderer query relies on.
    SDL_GLContext context = SDL_GL_CreateContext(window);
    ASSERT_NE(context, nullptr) << SDL_GetError();
    const platform::gl::GlHost host = platform::gl::SdlGlHost(window);
    const uint64_t bytes = host.videoMemory(host.context);
    // The parent test searches the child's log for this text, so the two must agree.
    std::printf("video memory: %llu MiB\n", static_cast<unsigned long long>(bytes >> 20));
    EXPECT_GT(bytes, 0u);
    EXPECT_EQ(bytes % (1u << 20), 0u) << "the query tells whole MiB";
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
}

// Under X the host asks GLX's renderer query for the video memory, on the display's screen;
// on SDL's other drivers it tells none. The X half runs in a second process of this program,
// under an Xvfb of its own.
TEST(SdlGlHostTest, AsksTheRendererForVideoMemoryUnderXAlone)
{
    if (std::getenv("DOV_GL_HOST_UNDER_X") != nullptr)
        return;
    std::string why;
    // Opening the shared context first puts SDL on the offscreen driver.
    ASSERT_NE(gl_test::SharedBackend(&why), nullptr) << why;
    const platform::gl::GlHost offscreen = platform::gl::SdlGlHost(gl_test::SharedWindow());
    EXPECT_EQ(offscreen.videoMemory(offscreen.context), 0u) << "SDL's offscreen driver has no renderer query";

    int displayPipe[2];
    ASSERT_EQ(pipe(displayPipe), 0);
    // A descriptor from pipe() stays open under the same number in the spawned server, so the
    // number can go on its command line.
    std::string fd = std::to_string(displayPipe[1]);
    std::vector<std::string> serverArguments = {"Xvfb", "-displayfd", fd, "-screen", "0", "64x48x24", "-nolisten",
                                                "tcp"};
    std::vector<char*> serverArgv = Pointers(serverArguments);
    pid_t server = 0;
    ASSERT_EQ(posix_spawnp(&server, "Xvfb", nullptr, nullptr, serverArgv.data(), environ), 0) << "Xvfb is needed";
    // With the parent's write end closed, a server that exits early gives end of file at once
    // instead of a 120 s wait.
    close(displayPipe[1]);
    const std::string display = ReadAll(displayPipe[0], 120, true);
    close(displayPipe[0]);
    // The number is complete only once its newline has come; without one it may be cut short.
    if (display.empty() || display.back() != '\n')
    {
        kill(server, SIGTERM);
        waitpid(server, nullptr, 0);
        FAIL() << "Xvfb told no display in 120 s";
    }

    int output[2];
    ASSERT_EQ(pipe(output), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_adddup2(&actions, output[1], 2);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    std::vector<std::string> arguments = {"platform_gl_tests",
                                          "--gtest_filter=SdlGlHostTest.TellsTheVideoMemoryOfItsXDisplay"};
    std::vector<char*> argv = Pointers(arguments);
    // The newline is cut off: an answer of "7\n" gives DISPLAY=:7.
    std::vector<std::string> environment = EnvironmentWith({"DISPLAY=:" + display.substr(0, display.size() - 1),
                                                            "SDL_VIDEODRIVER=x11", "DOV_GL_HOST_UNDER_X=1"});
    std::vector<char*> envp = Pointers(environment);
    pid_t child = 0;
    // This path names the running program wherever it lies, so the first argument is only a label.
    const int spawned = posix_spawn(&child, "/proc/self/exe", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // Must come before the reading, which would otherwise wait out its 600 s because the parent
    // itself held the pipe open.
    close(output[1]);
    std::string log;
    int status = -1;
    if (spawned == 0)
    {
        log = ReadAll(output[0], 600);
        waitpid(child, &status, 0);
    }
    close(output[0]);
    // The server is stopped before the checks, since a failed ASSERT leaves the test at once and
    // would keep Xvfb running.
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    ASSERT_EQ(spawned, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log;
    // A skipped test or a filter that matches nothing can also exit with 0, so the log must show
    // that one test passed.
    EXPECT_NE(log.find("[  PASSED  ] 1 test"), std::string::npos) << log;
    EXPECT_NE(log.find("video memory: "), std::string::npos) << log;
}
