/*
 * Drives PlatformWindow on the headless window system and reads back its flags, paths, window
 * state and instance lock. Messages reach WindowProc either straight through Send, which gives the
 * result, or through the queue and PumpMessages. PlatformWindow keeps its state in statics, so the
 * fixture resets it around each test, and tests that need a second window or mode reset it midway.
 * For the lock tests HoldAsAnotherCopy takes the lock behind PlatformWindow's back, which lets one
 * process play both copies.
 */
#include "app/platform/platform_window.h"

#include "app/platform/config_file.h"
#include "platform/instance_lock.h"
#include "platform/scoped_temp_folder.h"

#include <cstdlib>
#include <filesystem>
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
        // The size goes in as pending values because Create applies those before it reads width
        // and height; the mode is set directly.
        ConfigFile settings("", false);
        settings.fullScreen = fullScreen;
        settings.pendingWidth = width;
        settings.pendingHeight = height;
        PlatformWindow::Create(0, nullptr, 1, u"Test Game", settings);
        return PlatformWindow::GetWindowHandle();
    }

    // Calls the window procedure without the queue, so the test sees the returned value, which a
    // posted message would lose.
    intptr_t Send(uint32_t message, uintptr_t wParam = 0)
    {
        return PlatformWindow::WindowProc(PlatformWindow::GetWindowHandle(), message, wParam, 0);
    }

    // Declared before the variable that points to it: the path must exist when runtime is built,
    // and runtime is destroyed first. Both outlast TearDown, so the lock is released while the
    // folder is still there.
    ScopedTempFolder runtimeFolder;
    ScopedEnvironment runtime{"XDG_RUNTIME_DIR", runtimeFolder.Path().c_str()};
};

// Collects the letters of the hooks in the order they ran.
struct HookLog
{
    std::string calls;
};

// Each set of arguments makes a function of its own, with a letter to log, a choice to handle the
// message or not, and a result to recognise it by. user must point to a HookLog.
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

// The program folder keeps its spelling and gains a slash only when no separator ends it. The root
// loses colons, turns backslashes round, drops one leading slash and always gains a closing one,
// so "D:\" becomes "D/" and then "p_hdd:/D//".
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
    // 260 characters is the limit, and both buffers are then exactly full: 260 + separator +
    // terminator = 262 for the program folder, and 7 for "p_hdd:/" + 259 + 1 + 1 = 268 for the
    // root.
    PlatformWindow::RecordPaths(longest.c_str());
    EXPECT_EQ(std::string(PlatformWindow::GetProgramFolder()), longest + "/");
    EXPECT_EQ(std::string(PlatformWindow::GetFileSystemRoot()), "p_hdd:/" + longest.substr(1) + "/");
    // At 261 characters both paths come back empty and not as the previous ones, because
    // RecordPaths clears them before it measures the folder.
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

    // Create asks for the working folder itself, so the expected paths are built from the same
    // call. cwd + 1 skips the leading slash, which the root's prefix already supplies.
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(std::string(PlatformWindow::GetProgramFolder()), std::string(cwd) + "/");
    EXPECT_EQ(std::string(PlatformWindow::GetFileSystemRoot()), "p_hdd:/" + std::string(cwd + 1) + "/");
}

// The full-screen style has no frame, so the outer rectangle equals the 640 by 480 client area.
// Create skips the show call in this mode, which leaves the window hidden.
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
        // Takes the previous round's window and title away, so the second round cannot pass on
        // what the first one left.
        PlatformWindow::ResetForTests();
        ConfigFile settings("", false);
        settings.fullScreen = false;
        PlatformWindow::Create(0, nullptr, 1, given, settings);
        char16_t title[64];
        ASSERT_TRUE(GetWindowTitle(PlatformWindow::GetWindowHandle(), title, 64));
        EXPECT_EQ(std::u16string(title), u"Dov Game Window");
    }
}

// Covers the calls made before there is a window, and then a class name that is already
// registered.
TEST_F(PlatformWindowTest, NoWindowWhenTheClassCannotBeMade)
{
    EXPECT_FALSE(PlatformWindow::RequestQuit());
    // With neither a game window nor a foreground window the two handles would compare equal, so
    // UpdateActiveFlag tests for a null window first.
    PlatformWindow::UpdateActiveFlag();
    EXPECT_FALSE(PlatformWindow::IsApplicationActive());
    // Someone else's class of that name with another procedure still counts as registered.
    ASSERT_EQ(RegisterWindowClass(PlatformWindow::kClassName, &DefaultWindowProcedure), 0);
    // The second registration answers that the class exists, and CreateGameWindow goes on as if it
    // had registered it.
    EXPECT_NE(PlatformWindow::CreateGameWindow(10, 10, false), nullptr);
}

// WindowProc returns 0 without passing WM_CLOSE to the default procedure, so the window survives
// and the game can shut its modules down first.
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
    // RequestQuit just posts the message; the flag changes when PumpMessages takes WM_QUIT from
    // the queue.
    EXPECT_FALSE(PlatformWindow::IsCloseRequested());
    PlatformWindow::PumpMessages();
    EXPECT_TRUE(PlatformWindow::IsCloseRequested());
    // Nothing left: the pump returns at once.
    PlatformWindow::PumpMessages();
    WindowMessage m;
    EXPECT_FALSE(TakeMessage(m));
}

// Destroying the window sends it WM_DESTROY, whose handler posts a quit and leaves the flag alone.
// The flag is therefore still false until the pump runs.
TEST_F(PlatformWindowTest, DestroyPostsQuit)
{
    WindowHandle w = MakeWindow(false);
    ASSERT_TRUE(DestroyHeadlessWindow(w));
    EXPECT_FALSE(PlatformWindow::IsCloseRequested());
    PlatformWindow::PumpMessages();
    EXPECT_TRUE(PlatformWindow::IsCloseRequested());
}

// Four hooks fill the table, so the fifth is refused. Hook a lets the message pass and its 11 is
// dropped, b handles it and its 22 becomes the result, and c and d are not called.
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

// A result counts only when the hook sets its byte, so 11 is ignored and the built-in WM_CLOSE
// handling answers 0.
TEST_F(PlatformWindowTest, UnhandledHooksLeaveTheBuiltInHandling)
{
    MakeWindow(false);
    HookLog log;
    ASSERT_TRUE(PlatformWindow::AddMessageHook(&Hook<'a', false, 11>, &log));
    EXPECT_EQ(Send(WM_CLOSE), 0);
    EXPECT_EQ(log.calls, "a");
    EXPECT_TRUE(PlatformWindow::IsCloseRequested());
}

// Returning 0 before the default procedure is what keeps the menu closed, so the counter of menu
// openings must stay at 0 in both modes.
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
    // The first two commands carry extra low bits, which WindowProc masks off with 0xFFF0 before
    // it compares; without the mask SC_SIZE | 0x8 would slip through to the default handling.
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
    // The results alone do not prove a refusal, since the default procedure also answers 0 to
    // these commands when windowed; the untouched state does.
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
    // In a window the same five commands reach the default handling: size and move make two loops,
    // and the other three act once each.
    EXPECT_EQ(s.moveSizeLoops, 2u);
    EXPECT_EQ(s.systemMenuOpens, 1u);
    EXPECT_EQ(s.screenSaverStarts, 1u);
}

TEST_F(PlatformWindowTest, CursorIsHiddenOverTheClientAreaOfTheActiveWindowOnly)
{
    WindowHandle w = MakeWindow(false, 800, 600);
    // The window's outer corner is at 0, 0, so the client area starts one border in and one border
    // plus the caption down.
    const int32_t left = kFrameBorder;
    const int32_t top = kFrameBorder + kCaptionHeight;
    // The right and bottom edges count as inside, because WindowProc compares with <=: left + 800
    // hides the cursor and left + 801 does not. The last row lies in the caption.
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

    // Bringing the window forward queues the activation, and the flag that WM_SETCURSOR depends on
    // is set once the pump delivers it.
    SetForegroundWindow(w);
    PlatformWindow::PumpMessages();
    ASSERT_TRUE(PlatformWindow::IsApplicationActive());
    for (const Case& c : cases)
    {
        // Shown again for every case, so a cursor hidden by the case before cannot pass for this
        // one's result.
        SetCursorShown(true);
        SetCursorScreenPosition(c.x, c.y);
        EXPECT_EQ(Send(WM_SETCURSOR), c.hidden ? 1 : 0) << c.x << "," << c.y;
        EXPECT_EQ(IsCursorShown(), !c.hidden) << c.x << "," << c.y;
    }
}

// Two routes lead to the flag: UpdateActiveFlag compares the foreground window with the game's,
// and WM_ACTIVATEAPP sets it from wParam when pumped.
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
    // The message alone turns the flag on, although no window is in the foreground at this point.
    PostWindowMessage(w, WM_ACTIVATEAPP, 1, 0);
    PlatformWindow::PumpMessages();
    EXPECT_TRUE(PlatformWindow::IsApplicationActive());
}

namespace
{
// The lock the guard takes for name, held apart from this process's own, as a copy running in
// another process holds it. Returns the held lock.
int32_t HoldAsAnotherCopy(const std::string& name)
{
    platform::InstanceLockHolder holder;
    // This first call finds out the lock file's name, which includes a hash of the settings
    // folder, through holder.path. True means that someone else has the lock already, and the -1
    // then fails the caller's check.
    if (PlatformWindow::CheckSingleInstance(name.c_str(), u"Test Game", &holder))
        return -1;
    PlatformWindow::ResetForTests(); // gives this process's lock back
    const std::string file = std::filesystem::path(holder.path).filename().string();
    // Dropping the file name's last five characters gives back the name AcquireInstanceLock
    // expects. PlatformWindow knows nothing of this lock, so the caller has to release it.
    return platform::AcquireInstanceLock(file.substr(0, file.size() - 5).c_str());
}
} // namespace

TEST_F(PlatformWindowTest, SecondCopyRaisesTheFirstAndMakesNoWindow)
{
    // The process id in the name keeps test runs side by side from meeting on one lock.
    const std::string name = "T" + std::to_string(getpid());
    const int32_t first = HoldAsAnotherCopy(name);
    ASSERT_GE(first, 0);
    WindowHandle w = MakeWindow(false);
    // Minimised first, so that the restore done by the refused copy can be seen.
    ShowHeadlessWindow(w, SW_SHOWMINIMIZED);

    platform::InstanceLockHolder holder;
    // The window to raise is looked up by class and title, so the title has to be the one
    // MakeWindow uses.
    EXPECT_TRUE(PlatformWindow::CheckSingleInstance(name.c_str(), u"Test Game", &holder));
    // The copy that is refused learns who holds the lock: here, this process.
    EXPECT_EQ(holder.pid, int32_t(getpid()));
    WindowState s;
    ASSERT_TRUE(GetWindowState(w, s));
    EXPECT_TRUE(s.visible);
    EXPECT_FALSE(s.minimised);
    EXPECT_EQ(GetForegroundWindow(), w);
    PlatformWindow::PumpMessages();
    EXPECT_TRUE(PlatformWindow::IsApplicationActive());
    EXPECT_EQ(PlatformWindow::GetWindowHandle(), w);
    platform::ReleaseInstanceLock(first);
}

TEST_F(PlatformWindowTest, RunningCopyWithoutAWindowStillCountsAndTheHolderIsNotItsOwnSecondCopy)
{
    const std::string name = "U" + std::to_string(getpid());
    const int32_t other = HoldAsAnotherCopy(name);
    ASSERT_GE(other, 0);
    // There is no window to bring forward here, yet the answer is still true: the lock decides,
    // not the window.
    EXPECT_TRUE(PlatformWindow::CheckSingleInstance(name.c_str(), u"Test Game"));
    platform::ReleaseInstanceLock(other);
    // Once the other has gone the lock is this process's, and asking again finds it its own.
    EXPECT_FALSE(PlatformWindow::CheckSingleInstance(name.c_str(), u"Test Game"));
    // The first call took the lock; this one returns early because the held lock's name matches,
    // without trying to take it again.
    EXPECT_FALSE(PlatformWindow::CheckSingleInstance(name.c_str(), u"Test Game"));
    // Names are cut to the fifteen characters the lock keeps.
    const std::string longName = "V" + std::to_string(getpid()) + "-and-some-more-text";
    const int32_t held = HoldAsAnotherCopy(longName);
    ASSERT_GE(held, 0);
    // The name is cut before the folder's hash is added, so the first fifteen characters alone
    // lead to the same lock file.
    EXPECT_TRUE(PlatformWindow::CheckSingleInstance(longName.substr(0, 15).c_str(), u"x"));
    platform::ReleaseInstanceLock(held);
}

// One copy a settings folder: another player's folder is another lock.
TEST_F(PlatformWindowTest, EachSettingsFolderHasALockOfItsOwn)
{
    const std::string name = "W" + std::to_string(getpid());
    const int32_t other = HoldAsAnotherCopy(name);
    ASSERT_GE(other, 0);
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // Copied now, because setenv may invalidate the pointer getenv returned; afterwards config
    // serves just to tell set from unset.
    const std::string before = config != nullptr ? config : "";
    setenv("XDG_CONFIG_HOME", "/tmp/another-players-settings", 1);
    // The other settings folder changes the hash in the lock's name, so this lock is free even
    // though the game name is the same.
    EXPECT_FALSE(PlatformWindow::CheckSingleInstance(name.c_str(), u"Test Game"));
    // Put back, or removed if it was not set before, so that the last check computes the original
    // hash again and later tests find the environment unchanged.
    if (config != nullptr)
        setenv("XDG_CONFIG_HOME", before.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    PlatformWindow::ResetForTests();
    // Back on the first folder the lock is still held by the other copy, so this start is refused.
    EXPECT_TRUE(PlatformWindow::CheckSingleInstance(name.c_str(), u"Test Game"));
    platform::ReleaseInstanceLock(other);
}
