/*
 * Checks how a style word becomes a button layout, and how processes end while
 * CloseSignalsEndTheProcess is in scope. The layout test compares BuildMessageBoxLayout with a
 * table of literal values. The signal test runs each scenario in a death-test child and reads its
 * exit status. The fork test builds a parent and a drawing process, lets the parent exit and
 * watches the other through /proc.
 */
#include "desktop/sdl_message_box.h"

#include "platform/message_box.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
constexpr uint32_t kEnter = SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
constexpr uint32_t kEscape = SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
} // namespace

TEST(SdlMessageBox, ButtonsDefaultsAndIconFollowTheStyle)
{
    struct Button
    {
        int32_t answer;
        const char* label;
        uint32_t flags;
    };
    // Style 0x142, for example, is kind 2 (Abort, Retry, Ignore) with icon 0x40 and the second
    // button as default, so Retry carries Enter and nothing carries Escape. In 0x51010 the higher
    // bits leave the layout as it is for 0x10.
    struct Case
    {
        uint32_t style;
        uint32_t flags;
        std::vector<Button> buttons;
    } cases[] = {
        {0x00, 0, {{1, "OK", kEnter | kEscape}}},
        {0x10, SDL_MESSAGEBOX_ERROR, {{1, "OK", kEnter | kEscape}}},
        {0x51010, SDL_MESSAGEBOX_ERROR, {{1, "OK", kEnter | kEscape}}},
        {0x31, SDL_MESSAGEBOX_WARNING, {{1, "OK", kEnter}, {2, "Cancel", kEscape}}},
        {0x142, SDL_MESSAGEBOX_INFORMATION, {{3, "Abort", 0}, {4, "Retry", kEnter}, {5, "Ignore", 0}}},
        {0x223, SDL_MESSAGEBOX_INFORMATION, {{6, "Yes", 0}, {7, "No", 0}, {2, "Cancel", kEnter | kEscape}}},
        {0x104, 0, {{6, "Yes", 0}, {7, "No", kEnter}}},
        {0x05, 0, {{4, "Retry", kEnter}, {2, "Cancel", kEscape}}},
        {0x206, 0, {{2, "Cancel", kEscape}, {10, "Try Again", 0}, {11, "Continue", kEnter}}},
        {0x204, 0, {{6, "Yes", kEnter}, {7, "No", 0}}}, // a third default on a box of two
        {0x0F, 0, {{1, "OK", kEnter | kEscape}}},       // an unknown kind is a plain box
    };
    for (const Case& c : cases)
    {
        const desktop::MessageBoxLayout layout = desktop::BuildMessageBoxLayout(c.style);
        EXPECT_EQ(layout.flags, c.flags | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT) << std::hex << c.style;
        ASSERT_EQ(layout.buttonCount, c.buttons.size()) << std::hex << c.style;
        for (uint32_t i = 0; i < layout.buttonCount; ++i)
        {
            EXPECT_EQ(layout.buttons[i].answer, c.buttons[i].answer) << std::hex << c.style << " " << i;
            EXPECT_STREQ(layout.buttons[i].label, c.buttons[i].label) << std::hex << c.style << " " << i;
            EXPECT_EQ(layout.buttons[i].flags, c.buttons[i].flags) << std::hex << c.style << " " << i;
        }
    }
}

namespace
{
// The type a signal handler may write. Each death test has a process of its own, so the count
// starts at 0 for both signals.
volatile std::sig_atomic_t g_closes = 0;
void CountClose(int)
{
    g_closes = g_closes + 1;
}
void InstallCountingHandlers()
{
    struct sigaction action = {};
    action.sa_handler = CountClose;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}
} // namespace

// While a box waits, a close signal ends the process with 1 (the game's own handler would only
// ask a window that cannot answer to close); before and after the box the game's handler holds.
TEST(SdlMessageBox, ACloseSignalWhileTheBoxWaitsEndsTheProcessWithOne)
{
    for (const int signal : {SIGINT, SIGTERM})
    {
        SCOPED_TRACE(signal);
        // Status 3 would mean the signal reached CountClose, which returns and lets the child run
        // on.
        EXPECT_EXIT(
            {
                InstallCountingHandlers();
                {
                    const desktop::CloseSignalsEndTheProcess box;
                    raise(signal);
                }
                std::_Exit(3);
            },
            ::testing::ExitedWithCode(1), "");
        // Once the scope has closed, raise comes back through CountClose with the count at 1;
        // status 4 means the former handler was not restored.
        EXPECT_EXIT(
            {
                InstallCountingHandlers();
                { const desktop::CloseSignalsEndTheProcess box; }
                raise(signal);
                std::_Exit(g_closes == 1 ? 0 : 4);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

// The process SDL forks to draw a box ends when the game's process does.
TEST(SdlMessageBox, AProcessForkedWhileTheBoxWaitsEndsWithItsParent)
{
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t parent = fork();
    ASSERT_GE(parent, 0);
    if (parent == 0)
    {
        // The box has to be up before the fork, or the hook in the drawing process finds the flag
        // clear and asks for no death signal.
        const desktop::CloseSignalsEndTheProcess box;
        const pid_t drawer = fork();
        if (drawer == 0)
        {
            for (;;)
                pause();
        }
        const int32_t id = int32_t(drawer);
        if (write(pipeEnds[1], &id, sizeof id) != sizeof id)
            std::_Exit(5);
        // _Exit skips the destructor of box, so the parent ends with the box still up. Status 7
        // tells this path from the failed write's 5.
        std::_Exit(7);
    }
    // With its own write end open, the test would wait in read for ever if the parent ended
    // without writing.
    close(pipeEnds[1]);
    int32_t drawer = 0;
    ASSERT_EQ(read(pipeEnds[0], &drawer, sizeof drawer), ssize_t(sizeof drawer));
    close(pipeEnds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(parent, &status, 0), parent);
    EXPECT_EQ(WEXITSTATUS(status), 7);
    // Gone (or a zombie awaiting its new parent's wait) within a generous while.
    bool ended = false;
    // Up to 1000 polls 10 ms apart, some ten seconds. A stat file that cannot be read means the
    // process is gone; otherwise the third word is its state, which holds while the process name
    // has no spaces.
    for (int i = 0; i < 1000 && !ended; ++i)
    {
        std::ifstream stat("/proc/" + std::to_string(drawer) + "/stat");
        std::string pid, name, state;
        ended = !(stat >> pid >> name >> state) || state == "Z";
        if (!ended)
            usleep(10000);
    }
    EXPECT_TRUE(ended) << "the drawing process " << drawer << " outlived its parent";
    // A failed test must not leave the endless pause loop running behind it.
    if (!ended)
        kill(drawer, SIGKILL);
}
