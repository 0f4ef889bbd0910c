#include "app/platform/platform_window.h"

#include "app/platform/config_file.h"
#include "platform/scoped_temp_folder.h"

#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

using namespace platform;

namespace
{
class PlatformWindowTest : public ::testing::Test
{
protected:
    void SetUp() override { PlatformWindow::ResetForTests(); }
    void TearDown() override { PlatformWindow::ResetForTests(); }

    // A window of the game made from settings, in the mode asked for.
    WindowHandle MakeWindow(bool fullScreen, int32_t width = 800, int32_t height = 600)
    {
        ConfigFile settings("", false);
        settings.fullScreen = fullScreen;
        settings.pendingWidth = width;
        settings.pendingHeight = height;
        PlatformWindow::Create(0, nullptr, 1, u"Test Game", settings);
        return PlatformWindow::GetWindowHandle();
    }

    intptr_t Send(uint32_t message, uintptr_t wParam = 0)
    {
        return PlatformWindow::WindowProc(PlatformWindow::GetWindowHandle(), message, wParam, 0);
    }

    ScopedTempFolder runtimeFolder;
    ScopedEnvironment runtime{"XDG_RUNTIME_DIR", runtimeFolder.Path().c_str()};
};

struct HookLog
{
    std::string calls;
};

template <char Name, bool Handles, int32_t Result>
int32_t Hook(void* user, WindowHandle, uint32_t, uintptr_t, intptr_t, uint8_t* handled)
{
    EXPECT_EQ(*handled, 0) << "each hook starts with the byte cleared";
    static_cast<HookLog*>(user)->calls += Name;
    if (Handles)
        *handled = 1;
    return Result;
}
} // namespace

TEST_F(PlatformWindowTest, PathsOfTheWorkingFolder)
{
    struct Case
    {
        const char* folder;
        const char* program;
        const char* root;
    } cases[] = {
        {"C:\\Games\\Run", "C:\\Games\\Run/", "p_hdd:/C/Games/Run/"},
        {"D:\\", "D:\\", "p_hdd:/D//"},
        {"/home/a/game", "/home/a/game/", "p_hdd:/home/a/game/"},
        {"/home/a/game/", "/home/a/game/", "p_hdd:/home/a/game//"},
    };
    for (const Case& c : cases)
    {
        PlatformWindow::RecordPaths(c.folder);
        EXPECT_STREQ(PlatformWindow::GetProgramFolder(), c.program) << c.folder;
        EXPECT_STREQ(PlatformWindow::GetFileSystemRoot(), c.root) << c.folder;
    }
    // The longest folder still gets its separators; a longer one gives no paths at all.
    const std::string longest = "/" + std::string(259, 'a');
    PlatformWindow::RecordPaths(longest.c_str());
    EXPECT_EQ(std::string(PlatformWindow::GetProgramFolder()), longest + "/");
    EXPECT_EQ(std::string(PlatformWindow::GetFileSystemRoot()), "p_hdd:/" + longest.substr(1) + "/");
    PlatformWindow::RecordPaths((longest + "b").c_str());
    EXPECT_STREQ(PlatformWindow::GetProgramFolder(), "");
    EXPECT_STREQ(PlatformWindow::GetFileSystemRoot(), "");
}

TEST_F(PlatformWindowTest, CreateAppliesPendingValuesAndRecordsTheWorkingFolder)
{
    WindowHandle w = MakeWindow(false, 1024, 768);
    ASSERT_NE(w, nullptr);
    WindowState s;
    ASSERT_TRUE(GetWindowState(w, s));
    EXPECT_EQ(s.clientWidth, 1024);
    EXPECT_EQ(s.clientHeight, 768);
    EXPECT_EQ(s.style, PlatformWindow::kWindowedStyle);
    EXPECT_EQ(s.outer.left, 0);
    EXPECT_EQ(s.outer.top, 0);
    EXPECT_TRUE(s.visible) << "windowed: shown at once";
    EXPECT_FALSE(PlatformWindow::s_fullScreen);
    EXPECT_FALSE(PlatformWindow::s_oldSystem);
    EXPECT_FALSE(PlatformWindow::GetPlatformFlag());
    char16_t title[64];
    ASSERT_TRUE(GetWindowTitle(w, title, 64));
    EXPECT_EQ(std::u16string(title), u"Test Game");

    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(std::string(PlatformWindow::GetProgramFolder()), std::string(cwd) + "/");
    EXPECT_EQ(std::string(PlatformWindow::GetFileSystemRoot()), "p_hdd:/" + std::string(cwd + 1) + "/");
}

TEST_F(PlatformWindowTest, FullScreenWindowIsAPopupLeftHiddenForTheDevice)
{
    WindowHandle w = MakeWindow(true, 640, 480);
    WindowState s;
    ASSERT_TRUE(GetWindowState(w, s));
    EXPECT_EQ(s.style, PlatformWindow::kFullScreenStyle);
    EXPECT_EQ(s.outer.right, 640);
    EXPECT_EQ(s.outer.bottom, 480);
    EXPECT_FALSE(s.visible);
    EXPECT_TRUE(PlatformWindow::s_fullScreen);
}

TEST_F(PlatformWindowTest, EmptyOrNullTitleGivesTheDefault)
{
    for (const char16_t* given : {static_cast<const char16_t*>(nullptr), u""})
    {
        PlatformWindow::ResetForTests();
        ConfigFile settings("", false);
        settings.fullScreen = false;
        PlatformWindow::Create(0, nullptr, 1, given, settings);
        char16_t title[64];
        ASSERT_TRUE(GetWindowTitle(PlatformWindow::GetWindowHandle(), title, 64));
        EXPECT_EQ(std::u16string(title), u"Dov Game Window");
    }
}

TEST_F(PlatformWindowTest, NoWindowWhenTheClassCannotBeMade)
{
    EXPECT_FALSE(PlatformWindow::RequestQuit());
    PlatformWindow::UpdateActiveFlag();
    EXPECT_FALSE(PlatformWindow::IsApplicationActive());
    // Someone else's class of that name with another procedure still counts as registered.
    ASSERT_EQ(RegisterWindowClass(PlatformWindow::kClassName, &DefaultWindowProcedure), 0);
    EXPECT_NE(PlatformWindow::CreateGameWindow(10, 10, false), nullptr);
}

TEST_F(PlatformWindowTest, CloseSetsTheFlagAndKeepsTheWindow)
{
    WindowHandle w = MakeWindow(false);
    ASSERT_TRUE(PostWindowMessage(w, WM_CLOSE, 0, 0));
    PlatformWindow::PumpMessages();
    EXPECT_TRUE(PlatformWindow::IsCloseRequested());
    EXPECT_TRUE(IsWindowAlive(w));
    EXPECT_EQ(Send(WM_CLOSE), 0);
}

TEST_F(PlatformWindowTest, QuitFromTheQueueSetsTheCloseFlag)
{
    MakeWindow(false);
    EXPECT_TRUE(PlatformWindow::RequestQuit());
    EXPECT_FALSE(PlatformWindow::IsCloseRequested());
    PlatformWindow::PumpMessages();
    EXPECT_TRUE(PlatformWindow::IsCloseRequested());
    // Nothing left: the pump returns at once.
    PlatformWindow::PumpMessages();
    WindowMessage m;
    EXPECT_FALSE(TakeMessage(m));
}

TEST_F(PlatformWindowTest, DestroyPostsQuit)
{
    WindowHandle w = MakeWindow(false);
    ASSERT_TRUE(DestroyHeadlessWindow(w));
    EXPECT_FALSE(PlatformWindow::IsCloseRequested());
    PlatformWindow::PumpMessages();
    EXPECT_TRUE(PlatformWindow::IsCloseRequested());
}

TEST_F(PlatformWindowTest, HooksRunInOrderAndTheFirstThatHandlesDecides)
{
    MakeWindow(false);
    HookLog log;
    ASSERT_TRUE(PlatformWindow::AddMessageHook(&Hook<'a', false, 11>, &log));
    ASSERT_TRUE(PlatformWindow::AddMessageHook(&Hook<'b', true, 22>, &log));
    ASSERT_TRUE(PlatformWindow::AddMessageHook(&Hook<'c', true, 33>, &log));
    ASSERT_TRUE(PlatformWindow::AddMessageHook(&Hook<'d', false, 44>, &log));
    EXPECT_FALSE(PlatformWindow::AddMessageHook(&Hook<'e', true, 55>, &log));
    EXPECT_EQ(Send(WM_CLOSE), 22);
    EXPECT_EQ(log.calls, "ab");
    EXPECT_FALSE(PlatformWindow::IsCloseRequested()) << "a handled message skips the built-in handling";
}

TEST_F(PlatformWindowTest, UnhandledHooksLeaveTheBuiltInHandling)
{
    MakeWindow(false);
    HookLog log;
    ASSERT_TRUE(PlatformWindow::AddMessageHook(&Hook<'a', false, 11>, &log));
    EXPECT_EQ(Send(WM_CLOSE), 0);
    EXPECT_EQ(log.calls, "a");
    EXPECT_TRUE(PlatformWindow::IsCloseRequested());
}

TEST_F(PlatformWindowTest, AltAndF10NeverOpenTheSystemMenu)
{
    for (bool fullScreen : {false, true})
    {
        PlatformWindow::ResetForTests();
        WindowHandle w = MakeWindow(fullScreen);
        EXPECT_EQ(Send(WM_SYSKEYDOWN, VK_MENU), 0);
        EXPECT_EQ(Send(WM_SYSKEYDOWN, VK_F10), 0);
        WindowState s;
        ASSERT_TRUE(GetWindowState(w, s));
        EXPECT_EQ(s.systemMenuOpens, 0u);
        // Other system keys keep their default handling.
        Send(WM_SYSKEYDOWN, 'A');
    }
}

TEST_F(PlatformWindowTest, SystemCommandsAreRefusedInFullScreenOnly)
{
    struct Case
    {
        uint32_t command;
        intptr_t fullScreenResult;
    } cases[] = {
        {SC_SIZE | 0x8, 0}, {SC_MOVE | 0x2, 0}, {SC_MAXIMIZE, 0}, {SC_KEYMENU, 0}, {SC_SCREENSAVE, -1}};

    WindowHandle w = MakeWindow(true);
    for (const Case& c : cases)
        EXPECT_EQ(Send(WM_SYSCOMMAND, c.command), c.fullScreenResult) << std::hex << c.command;
    WindowState s;
    ASSERT_TRUE(GetWindowState(w, s));
    EXPECT_FALSE(s.maximised);
    EXPECT_EQ(s.moveSizeLoops, 0u);
    EXPECT_EQ(s.systemMenuOpens, 0u);
    EXPECT_EQ(s.screenSaverStarts, 0u);

    PlatformWindow::ResetForTests();
    w = MakeWindow(false);
    for (const Case& c : cases)
        EXPECT_EQ(Send(WM_SYSCOMMAND, c.command), 0);
    ASSERT_TRUE(GetWindowState(w, s));
    EXPECT_TRUE(s.maximised);
    EXPECT_EQ(s.moveSizeLoops, 2u);
    EXPECT_EQ(s.systemMenuOpens, 1u);
    EXPECT_EQ(s.screenSaverStarts, 1u);
}

TEST_F(PlatformWindowTest, CursorIsHiddenOverTheClientAreaOfTheActiveWindowOnly)
{
    WindowHandle w = MakeWindow(false, 800, 600);
    const int32_t left = kFrameBorder;
    const int32_t top = kFrameBorder + kCaptionHeight;
    struct Case
    {
        int32_t x;
        int32_t y;
        bool hidden;
    } cases[] = {{left, top, true},
                 {left + 800, top + 600, true},
                 {left + 400, top + 300, true},
                 {left - 1, top, false},
                 {left, top - 1, false},
                 {left + 801, top, false},
                 {left + 10, top + 601, false},
                 {left + 10, 5, false}};

    // Not active yet: the default arrow everywhere.
    SetCursorScreenPosition(left + 10, top + 10);
    EXPECT_EQ(Send(WM_SETCURSOR), 0);
    EXPECT_TRUE(IsCursorShown());

    SetForegroundWindow(w);
    PlatformWindow::PumpMessages();
    ASSERT_TRUE(PlatformWindow::IsApplicationActive());
    for (const Case& c : cases)
    {
        SetCursorShown(true);
        SetCursorScreenPosition(c.x, c.y);
        EXPECT_EQ(Send(WM_SETCURSOR), c.hidden ? 1 : 0) << c.x << "," << c.y;
        EXPECT_EQ(IsCursorShown(), !c.hidden) << c.x << "," << c.y;
    }
}

TEST_F(PlatformWindowTest, ActiveFlagFollowsActivationAndTheForeground)
{
    WindowHandle w = MakeWindow(false);
    PlatformWindow::UpdateActiveFlag();
    EXPECT_FALSE(PlatformWindow::IsApplicationActive());
    SetForegroundWindow(w);
    PlatformWindow::UpdateActiveFlag();
    EXPECT_TRUE(PlatformWindow::IsApplicationActive());
    SetForegroundWindow(nullptr); // another program takes the focus
    PlatformWindow::PumpMessages();
    EXPECT_FALSE(PlatformWindow::IsApplicationActive());
    PostWindowMessage(w, WM_ACTIVATEAPP, 1, 0);
    PlatformWindow::PumpMessages();
    EXPECT_TRUE(PlatformWindow::IsApplicationActive());
}

TEST_F(PlatformWindowTest, SecondCopyRaisesTheFirstAndMakesNoWindow)
{
    const std::string name = "T" + std::to_string(getpid());
    ASSERT_FALSE(PlatformWindow::CheckSingleInstance(name.c_str(), u"Test Game"));
    WindowHandle w = MakeWindow(false);
    ShowHeadlessWindow(w, SW_SHOWMINIMIZED);

    EXPECT_TRUE(PlatformWindow::CheckSingleInstance(name.c_str(), u"Test Game"));
    WindowState s;
    ASSERT_TRUE(GetWindowState(w, s));
    EXPECT_TRUE(s.visible);
    EXPECT_FALSE(s.minimised);
    EXPECT_EQ(GetForegroundWindow(), w);
    PlatformWindow::PumpMessages();
    EXPECT_TRUE(PlatformWindow::IsApplicationActive());
    EXPECT_EQ(PlatformWindow::GetWindowHandle(), w);
}

TEST_F(PlatformWindowTest, RunningCopyWithoutAWindowStillCounts)
{
    const std::string name = "U" + std::to_string(getpid());
    ASSERT_FALSE(PlatformWindow::CheckSingleInstance(name.c_str(), u"Test Game"));
    EXPECT_TRUE(PlatformWindow::CheckSingleInstance(name.c_str(), u"Test Game"));
    // Names are cut to the fifteen characters the lock keeps.
    const std::string longName = "V" + std::to_string(getpid()) + "-and-some-more-text";
    ASSERT_FALSE(PlatformWindow::CheckSingleInstance(longName.c_str(), u"x"));
    EXPECT_TRUE(PlatformWindow::CheckSingleInstance(longName.substr(0, 15).c_str(), u"x"));
}
