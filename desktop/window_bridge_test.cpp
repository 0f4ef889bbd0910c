/*
 * Drives the desktop bridge from both ends: calls on the headless game window must show up in
 * SDL's window, and SDL events pushed into the queue must come back as window messages, flags and
 * the key table. Pushed events take effect when the queue is pumped, so a test pushes, pumps and
 * then compares. The fixture tests count on the bridge being up before MakeWindow. The plain tests
 * check functions that need no window, apart from the one that starts the bridge with no display
 * to find. SDL, the bridge and PlatformWindow hold state for the whole process, which is why tests
 * reset it between rounds and take their hooks out again.
 */
#include "desktop/window_bridge.h"

#include "app/input/input_test_support.h"
#include "desktop/desktop_test_support.h"
#include "platform/message_box.h"
#include "platform/window_frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace desktop_test;

namespace
{
// One message as the hook got it, without its window. The defaulted comparison covers all three
// fields, so comparing two vectors checks order, count and parameters in one step.
struct SeenMessage
{
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
    bool operator==(const SeenMessage&) const = default;
};

// A hook that writes down the messages of the kinds asked for.
struct MessageWatch
{
    // Messages of other kinds are dropped, so the expected lists need not name the focus or
    // character traffic that the same pump may bring.
    std::vector<uint32_t> kinds;
    std::vector<SeenMessage> seen;

    // The user pointer must be the watch that was registered. The watch is a local of the test, so
    // the hook has to be removed, with the same function and pointer, before that local goes.
    static int32_t Hook(void* user, platform::WindowHandle, uint32_t message, uintptr_t wParam,
                        intptr_t lParam, uint8_t*)
    {
        auto& watch = *static_cast<MessageWatch*>(user);
        for (uint32_t kind : watch.kinds)
            if (kind == message)
                watch.seen.push_back({message, wParam, lParam});
        return 0;
    }
};

using WindowBridgeTest = DesktopTest;
} // namespace

TEST_F(WindowBridgeTest, TheDesktopWindowTakesTheTitleClientSizeAndMode)
{
    struct Case
    {
        bool fullScreen;
        int32_t width, height;
        // With a null title the desktop window is expected to carry the fallback name in the third
        // row. The others are converted from UTF-16 to UTF-8: U+00FC, for example, becomes the
        // bytes C3 BC.
        const char16_t* title;
        const char* sdlTitle;
    } cases[] = {
        {false, 800, 600, u"Test Game", "Test Game"},
        {false, 1280, 720, u"Z\u00fcrich \u00e9t\u00e9", "Z\xc3\xbcrich \xc3\xa9t\xc3\xa9"},
        {false, 640, 480, nullptr, "Dov Game Window"},
        {true, 1024, 768, u"Full", "Full"},
    };
    for (const Case& c : cases)
    {
        // Starting returns at once while a bridge is up, so without the stop the next case would
        // go on with the bridge and window of the case before.
        desktop::StopWindowBridge();
        PlatformWindow::ResetForTests();
        ASSERT_TRUE(desktop::StartWindowBridge(desktop::WindowBridgeOptions{}));
        platform::WindowHandle game = MakeWindow(c.fullScreen, c.width, c.height, c.title);
        SDL_Window* window = desktop::GetBridgeWindow();
        ASSERT_NE(window, nullptr) << c.sdlTitle;
        EXPECT_EQ(desktop::GetBridgedGameWindow(), game);
        EXPECT_STREQ(SDL_GetWindowTitle(window), c.sdlTitle);
        const uint32_t flags = SDL_GetWindowFlags(window);
        // The desktop full-screen value is made of two bits, one of them shared with SDL's
        // ordinary full screen. The whole mask is compared, because a test for nonzero would
        // accept the wrong kind of full screen.
        EXPECT_EQ((flags & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP, c.fullScreen)
            << c.sdlTitle;
        EXPECT_EQ((flags & SDL_WINDOW_RESIZABLE) != 0, !c.fullScreen) << c.sdlTitle;
        EXPECT_EQ(flags & SDL_WINDOW_OPENGL, 0u) << "only when the graphics backend asks for it";
        EXPECT_EQ(SDL_IsScreenSaverEnabled() == SDL_TRUE, !c.fullScreen) << "refused in full screen only";
        // A windowed game shows its window at once; full screen waits for the graphics device.
        EXPECT_EQ((flags & SDL_WINDOW_SHOWN) != 0, !c.fullScreen) << c.sdlTitle;
        if (!c.fullScreen)
        {
            // The size is compared for windowed cases alone, since a desktop full-screen window
            // takes the display's size and not the one asked for.
            int w = 0;
            int h = 0;
            SDL_GetWindowSize(window, &w, &h);
            EXPECT_EQ(w, c.width);
            EXPECT_EQ(h, c.height);
        }
        else
        {
            // The show call goes to the headless window; the SDL window has to become visible by
            // following it.
            platform::ShowHeadlessWindow(game, platform::SW_SHOWNORMAL);
            EXPECT_NE(SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN, 0u);
        }
    }
}

TEST(WindowBridgeFlags, TheStyleAndTheGraphicsBackendDecideTheFlags)
{
    // The last two rows take the styles apart. A caption alone is neither resizable nor full
    // screen, and a popup that also has a sizing frame is full screen without the resizable flag,
    // so the popup bit wins.
    struct Case
    {
        uint32_t style;
        bool openGl;
        uint32_t flags;
    } cases[] = {
        {PlatformWindow::kWindowedStyle, false, SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE},
        {PlatformWindow::kWindowedStyle, true, SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_OPENGL},
        {PlatformWindow::kFullScreenStyle, false, SDL_WINDOW_HIDDEN | SDL_WINDOW_FULLSCREEN_DESKTOP},
        {PlatformWindow::kFullScreenStyle, true,
         SDL_WINDOW_HIDDEN | SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_OPENGL},
        {platform::WS_CAPTION, false, SDL_WINDOW_HIDDEN},
        {platform::WS_POPUP | platform::WS_THICKFRAME, false,
         SDL_WINDOW_HIDDEN | SDL_WINDOW_FULLSCREEN_DESKTOP},
    };
    for (const Case& c : cases)
        EXPECT_EQ(desktop::DesktopWindowFlags(c.style, c.openGl), c.flags)
            << std::hex << c.style << " " << c.openGl;
}

TEST_F(WindowBridgeTest, OnlyTheGamesWindowGetsADesktopWindow)
{
    // The other class shares the game's window procedure, so the class name is what sets its
    // window apart. Zero is the result expected of a successful registration.
    ASSERT_EQ(platform::RegisterWindowClass("OtherClass", &PlatformWindow::WindowProc), 0);
    platform::WindowHandle other = platform::CreateHeadlessWindow("OtherClass", u"Other", 0, 0, 0, 10, 10);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(desktop::GetBridgeWindow(), nullptr);
    platform::WindowHandle game = MakeWindow();
    SDL_Window* first = desktop::GetBridgeWindow();
    ASSERT_NE(first, nullptr);
    // A second window of the game's class leaves the first desktop window where it is.
    PlatformWindow::CreateGameWindow(320, 200, false);
    // The second game window must neither replace the SDL window nor become the window it follows,
    // so both the SDL pointer and the game handle are compared.
    EXPECT_EQ(desktop::GetBridgeWindow(), first);
    EXPECT_EQ(desktop::GetBridgedGameWindow(), game);
}

TEST_F(WindowBridgeTest, CloseBoxAndQuitSetTheCloseFlagAndTheWindowStays)
{
    for (bool quit : {false, true})
    {
        // Clears the close flag of the round before; otherwise the quit round would pass on the
        // flag that the close box had set.
        PlatformWindow::ResetForTests();
        platform::WindowHandle game = MakeWindow();
        ASSERT_FALSE(PlatformWindow::IsCloseRequested());
        if (quit)
            PushType(SDL_QUIT);
        else
            PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
        PlatformWindow::PumpMessages();
        EXPECT_TRUE(PlatformWindow::IsCloseRequested()) << quit;
        // Closing is a request that the game reads from the flag. Neither event may destroy the
        // headless window or the SDL window that follows it.
        EXPECT_TRUE(platform::IsWindowAlive(game)) << quit;
        EXPECT_NE(desktop::GetBridgeWindow(), nullptr) << quit;
    }
}

TEST_F(WindowBridgeTest, FocusDecidesTheActiveFlag)
{
    platform::WindowHandle game = MakeWindow();
    EXPECT_FALSE(PlatformWindow::IsApplicationActive());
    Focus(true);
    EXPECT_TRUE(PlatformWindow::IsApplicationActive());
    EXPECT_EQ(platform::GetForegroundWindow(), game);
    // Working the flag out again must agree with what the focus event set, here and after the
    // focus is lost.
    PlatformWindow::UpdateActiveFlag();
    EXPECT_TRUE(PlatformWindow::IsApplicationActive());
    EXPECT_TRUE(SDL_IsTextInputActive()) << "text is taken while the window has the focus";

    Focus(false);
    EXPECT_FALSE(PlatformWindow::IsApplicationActive());
    EXPECT_EQ(platform::GetForegroundWindow(), nullptr);
    PlatformWindow::UpdateActiveFlag();
    EXPECT_FALSE(PlatformWindow::IsApplicationActive());
    EXPECT_FALSE(SDL_IsTextInputActive());

    // Events of another window are not the game's.
    SDL_Event event = {};
    event.type = SDL_WINDOWEVENT;
    // An id that differs from the bridge window's. The flag is false at this point, so a focus
    // event wrongly taken for the game's would turn it true.
    event.window.windowID = WindowId() + 100;
    event.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
    PlatformWindow::PumpMessages();
    EXPECT_FALSE(PlatformWindow::IsApplicationActive());
}

TEST_F(WindowBridgeTest, AltAndF10NeverReachTheDefaultHandling)
{
    platform::WindowHandle game = MakeWindow();
    Focus(true);
    MessageWatch watch{{platform::WM_SYSKEYDOWN}, {}};
    ASSERT_TRUE(PlatformWindow::AddMessageHook(&MessageWatch::Hook, &watch));
    for (SDL_Scancode key : {SDL_SCANCODE_LALT, SDL_SCANCODE_RALT, SDL_SCANCODE_F10})
    {
        PushKey(key, true);
        PushKey(key, false);
    }
    // F9 pressed without Alt is an ordinary key and must add nothing to the system-key list.
    PushKey(SDL_SCANCODE_F9, true);
    PlatformWindow::PumpMessages();
    PlatformWindow::RemoveMessageHook(&MessageWatch::Hook, &watch);
    // Left and right Alt both arrive as VK_MENU, with a repeat count of 1 in lParam. The releases
    // are missing because the watch asks for presses alone.
    const std::vector<SeenMessage> expected = {
        {platform::WM_SYSKEYDOWN, platform::VK_MENU, 1},
        {platform::WM_SYSKEYDOWN, platform::VK_MENU, 1},
        {platform::WM_SYSKEYDOWN, platform::VK_F10, 1},
    };
    EXPECT_EQ(watch.seen, expected);
    platform::WindowState state;
    ASSERT_TRUE(platform::GetWindowState(game, state));
    // Win32's default handling opens the system menu for Alt and F10. A count of zero shows that
    // the game's procedure kept these keys from it.
    EXPECT_EQ(state.systemMenuOpens, 0u);
}

TEST_F(WindowBridgeTest, TheCursorHidesOverTheClientAreaOnly)
{
    MakeWindow(false, 800, 600);
    Focus(true);
    // The steps share one window and alternate between hidden and shown, so each must change the
    // state its predecessor left. The far edges count as inside: for 800 by 600, the point 800,600
    // hides the cursor, while x 801 or y 601 shows it.
    struct Step
    {
        const char* what;
        int32_t x, y; // -1: the pointer leaves the window
        bool shown;
    } steps[] = {
        {"inside", 100, 100, false},
        {"beyond the right edge", 801, 10, true},
        {"on the far corner", 800, 600, false},
        {"below the client area", 10, 601, true},
        {"at the origin", 0, 0, false},
        {"gone", -1, -1, true},
    };
    for (const Step& s : steps)
    {
        if (s.x < 0)
            PushWindowEvent(SDL_WINDOWEVENT_LEAVE);
        else
            PushMotion(s.x, s.y);
        PlatformWindow::PumpMessages();
        EXPECT_EQ(platform::IsCursorShown(), s.shown) << s.what;
        // SDL_QUERY reads the cursor state without changing it. The window system's state and
        // SDL's are both compared, since one could change without the other.
        EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), s.shown ? SDL_ENABLE : SDL_DISABLE) << s.what;
    }
    // The pointer over another window's client area is not over the game's.
    SDL_Event motion = {};
    // The last step left the cursor shown, so taking this motion for the game's would hide it and
    // fail the checks below.
    motion.type = SDL_MOUSEMOTION;
    motion.motion.windowID = WindowId() + 100;
    motion.motion.x = 100;
    motion.motion.y = 100;
    ASSERT_EQ(SDL_PushEvent(&motion), 1);
    PlatformWindow::PumpMessages();
    EXPECT_TRUE(platform::IsCursorShown());
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    // An inactive game leaves the cursor alone.
    Focus(false);
    // The same point hid the cursor in the first step; the missing focus is what makes the
    // difference now.
    PushMotion(100, 100);
    PlatformWindow::PumpMessages();
    EXPECT_TRUE(platform::IsCursorShown());
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
}

TEST_F(WindowBridgeTest, MinimiseRestoreAndResizeReachTheWindowState)
{
    platform::WindowHandle game = MakeWindow(false, 800, 600);
    platform::WindowState state;
    PushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
    PlatformWindow::PumpMessages();
    ASSERT_TRUE(platform::GetWindowState(game, state));
    EXPECT_TRUE(state.minimised);
    // Sent with no restore in between, so maximising itself has to clear the minimised state.
    PushWindowEvent(SDL_WINDOWEVENT_MAXIMIZED);
    PlatformWindow::PumpMessages();
    ASSERT_TRUE(platform::GetWindowState(game, state));
    EXPECT_TRUE(state.maximised);
    EXPECT_FALSE(state.minimised);
    PushWindowEvent(SDL_WINDOWEVENT_RESTORED);
    // Both events wait in the queue for a single pump. The restore clears the maximised state, and
    // the size event carries the new client size.
    PushWindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 1024, 700);
    PlatformWindow::PumpMessages();
    ASSERT_TRUE(platform::GetWindowState(game, state));
    EXPECT_FALSE(state.minimised);
    EXPECT_FALSE(state.maximised);
    EXPECT_TRUE(state.visible);
    EXPECT_EQ(state.clientWidth, 1024);
    EXPECT_EQ(state.clientHeight, 700);
    // The state keeps the outer rectangle in step with the client size, frame included. Widths and
    // heights are compared rather than corners, so the window's position does not matter.
    const platform::WindowRect outer =
        platform::OuterRectForClient(PlatformWindow::kWindowedStyle, 1024, 700);
    EXPECT_EQ(state.outer.right - state.outer.left, outer.right - outer.left);
    EXPECT_EQ(state.outer.bottom - state.outer.top, outer.bottom - outer.top);

    // What SDL reports is not sent back to it: a hidden window stays hidden.
    SDL_HideWindow(desktop::GetBridgeWindow());
    // SDL_HideWindow went straight to SDL, past the headless window. If the bridge answered one of
    // these events with a show call of its own, the shown flag would come back.
    for (uint8_t kind : {SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_MAXIMIZED, SDL_WINDOWEVENT_RESTORED})
    {
        PushWindowEvent(kind);
        PlatformWindow::PumpMessages();
        EXPECT_EQ(SDL_GetWindowFlags(desktop::GetBridgeWindow()) & SDL_WINDOW_SHOWN, 0u) << int(kind);
    }
}

TEST_F(WindowBridgeTest, ARaiseRequestShowsTheWindowAgain)
{
    platform::WindowHandle game = MakeWindow();
    SDL_Window* window = desktop::GetBridgeWindow();
    // Zero is the Win32 command to hide, and the desktop window must follow it.
    platform::ShowHeadlessWindow(game, 0);
    ASSERT_EQ(SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN, 0u);
    // What a second copy's single-instance check sends.
    ASSERT_TRUE(platform::SendRaiseRequest(PlatformWindow::kClassName, u"Test Game"));
    // The request is acted on by the pump. It makes the window active as well as visible, with no
    // focus event pushed by the test.
    PlatformWindow::PumpMessages();
    EXPECT_NE(SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN, 0u);
    EXPECT_EQ(platform::GetForegroundWindow(), game);
    EXPECT_TRUE(PlatformWindow::IsApplicationActive());

    platform::ShowHeadlessWindow(game, 0);
    // Unlike the request above, this call must show the window by itself: nothing is pumped before
    // the check.
    ASSERT_TRUE(platform::RaiseWindow(PlatformWindow::kClassName, u"Test Game"));
    EXPECT_NE(SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN, 0u);
}

TEST_F(WindowBridgeTest, TheDesktopWindowFollowsStyleTitleAndDestruction)
{
    platform::WindowHandle game = MakeWindow();
    SDL_Window* window = desktop::GetBridgeWindow();
    ASSERT_TRUE(platform::SetWindowStyleBits(game, PlatformWindow::kFullScreenStyle));
    // Changing the style must switch the existing SDL window over, so the pointer fetched at the
    // start is used throughout.
    EXPECT_EQ(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP,
              uint32_t(SDL_WINDOW_FULLSCREEN_DESKTOP));
    EXPECT_EQ(platform::GetWindowStyleBits(game), PlatformWindow::kFullScreenStyle);
    EXPECT_FALSE(SDL_IsScreenSaverEnabled());
    ASSERT_TRUE(platform::SetWindowStyleBits(game, PlatformWindow::kWindowedStyle));
    EXPECT_EQ(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
    EXPECT_TRUE(SDL_IsScreenSaverEnabled());
    EXPECT_NE(SDL_GetWindowFlags(window) & SDL_WINDOW_RESIZABLE, 0u);

    ASSERT_TRUE(platform::SetWindowTitle(game, u"Renamed"));
    EXPECT_STREQ(SDL_GetWindowTitle(window), "Renamed");

    // The id is kept because the pointer may not be used once the window is destroyed. Looking the
    // id up tells whether SDL still has the window, and the lookup before destruction shows that
    // the id was good.
    const uint32_t id = SDL_GetWindowID(window);
    ASSERT_NE(SDL_GetWindowFromID(id), nullptr);
    ASSERT_TRUE(platform::DestroyHeadlessWindow(game));
    EXPECT_EQ(desktop::GetBridgeWindow(), nullptr);
    EXPECT_EQ(desktop::GetBridgedGameWindow(), nullptr);
    EXPECT_EQ(SDL_GetWindowFromID(id), nullptr) << "the desktop window goes with the game's";
    // A game window made again gets a desktop window again.
    MakeWindow();
    EXPECT_NE(desktop::GetBridgeWindow(), nullptr);
}

TEST_F(WindowBridgeTest, DeviceArrivalAndRemovalAskTheManagerForAPass)
{
    input_test::GameWindow window; // the game window of the input tests, made after the bridge
    ASSERT_NE(desktop::GetBridgeWindow(), nullptr);
    // The manager is given pointers to the backend and the allocator. It is declared after them,
    // so it is destroyed before them.
    input::FakeInputBackend backend;
    input_test::CheckingAllocator allocator;
    InputDeviceManager manager;
    ASSERT_TRUE(manager.Start(4, &allocator, window.handle, &backend));
    ASSERT_TRUE(input_test::RunPass(manager));
    // The count is read under the backend's lock, which is held until the return value has been
    // copied.
    const auto enumerations = [&]
    {
        auto hold = backend.Lock();
        return backend.enumerations;
    };
    ASSERT_EQ(enumerations(), 1u);
    // The first pass has already enumerated once. Each event must add exactly one more: the four
    // types take the count from 1 to 5.
    uint32_t expected = 1;
    for (uint32_t type :
         {SDL_JOYDEVICEADDED, SDL_JOYDEVICEREMOVED, SDL_CONTROLLERDEVICEADDED, SDL_CONTROLLERDEVICEREMOVED})
    {
        PushType(type);
        PlatformWindow::PumpMessages();
        ASSERT_TRUE(input_test::RunPass(manager)) << type;
        EXPECT_EQ(enumerations(), ++expected) << type;
    }
    // Other events ask for nothing.
    PushType(SDL_KEYMAPCHANGED);
    PlatformWindow::PumpMessages();
    // Fifty updates give an unwanted pass the chance to start before the count is read again.
    for (int frame = 0; frame < 50; ++frame)
        manager.Update();
    EXPECT_EQ(enumerations(), expected);
    manager.Shutdown();
}

TEST_F(WindowBridgeTest, MessageBoxesKeepTheHookFirstAndAnswerAloneWithoutADisplay)
{
    MakeWindow();
    // With a hook in place the hook would answer. Clearing it lets the call reach the bridge's own
    // answer, which is No here because the flags make the second button the default.
    platform::SetMessageBoxHook(nullptr, nullptr);
    // Offscreen, nobody could click the box: its default button answers.
    EXPECT_EQ(
        platform::ShowMessageBox(nullptr, "text", "caption", platform::MB_YESNO | platform::MB_DEFBUTTON2),
        platform::IDNO);
    // An OK box has no Retry button, so this result can come from the hook alone.
    platform::SetMessageBoxHook([](void*, const char*, const char*, uint32_t) { return platform::IDRETRY; },
                                nullptr);
    EXPECT_EQ(platform::ShowMessageBox(nullptr, "text", "caption", platform::MB_OK), platform::IDRETRY);
    // The hook is shared by the whole process and would answer the boxes of later tests.
    platform::SetMessageBoxHook(nullptr, nullptr);
}

TEST_F(WindowBridgeTest, StoppingTheBridgeShutsSdlDownAndLeavesTheHeadlessWindow)
{
    platform::WindowHandle game = MakeWindow();
    // The pads' parts are up with the bridge, and the effects' part wherever SDL can start it.
    const uint32_t up = SDL_WasInit(0);
    EXPECT_EQ(up & (SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER), uint32_t(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER));
    desktop::StopWindowBridge();
    // Asked with zero, SDL returns the mask of all its parts that are up, so zero means that none
    // is left.
    EXPECT_EQ(SDL_WasInit(0), 0u);
    // Haptic support depends on the machine, so the test tries it after the bridge has gone. If
    // SDL can start it here, the bridge must have had it up too; if not, its absence is accepted.
    // The trial is shut down again so that the next check still finds nothing running.
    if (SDL_InitSubSystem(SDL_INIT_HAPTIC) == 0)
    {
        EXPECT_NE(up & SDL_INIT_HAPTIC, 0u) << "SDL can start the effects' part, and the bridge did not";
        SDL_QuitSubSystem(SDL_INIT_HAPTIC);
        SDL_Quit();
    }
    EXPECT_EQ(SDL_WasInit(0), 0u);
    EXPECT_FALSE(desktop::IsWindowBridgeUp());
    EXPECT_TRUE(platform::IsWindowAlive(game));
    // The window system is headless again: no events to ask for, no desktop window for new ones.
    platform::WindowMessage message;
    EXPECT_FALSE(platform::TakeMessage(message));
    // A game window made after the stop must get no SDL window and must not bring SDL back up.
    PlatformWindow::CreateGameWindow(320, 200, false);
    EXPECT_EQ(desktop::GetBridgeWindow(), nullptr);
    EXPECT_EQ(SDL_WasInit(0), 0u);
}

TEST(WindowBridgeDriver, HeadlessDriversOnlyWhenAskedFor)
{
    // A null request stands for an unset variable. Real drivers pass whatever was requested, while
    // the headless ones need a whole list entry that matches, in either case of letters: "dumm"
    // and "dummyx" do not select "dummy". A null driver is refused even when the list names one.
    struct Case
    {
        const char* driver;
        const char* requested;
        bool accepted;
    } cases[] = {
        {"x11", nullptr, true},       {"wayland", "x11", true},         {"offscreen", nullptr, false},
        {"offscreen", "", false},     {"offscreen", "offscreen", true}, {"OFFSCREEN", "offscreen", true},
        {"dummy", "x11,dummy", true}, {"dummy", "dumm", false},         {"offscreen", "x11,wayland", false},
        {"dummy", "dummyx", false},   {nullptr, "offscreen", false},
    };
    // A null character pointer must not be streamed, so the failure text puts a word in its place.
    for (const Case& c : cases)
        EXPECT_EQ(desktop::AcceptVideoDriver(c.driver, c.requested), c.accepted)
            << (c.driver ? c.driver : "null") << " / " << (c.requested ? c.requested : "null");
}

TEST(WindowBridgeDriver, NoDisplayMeansOneLineAndHeadless)
{
    // A fresh folder as the runtime directory keeps SDL from finding a Wayland socket there. It is
    // declared before the variable that names it, so it outlives that setting.
    platform::ScopedTempFolder runtimeFolder;
    platform::ScopedEnvironment runtime("XDG_RUNTIME_DIR", runtimeFolder.Path().c_str());
    platform::ScopedEnvironment video("SDL_VIDEODRIVER", nullptr);
    platform::ScopedEnvironment display("DISPLAY", nullptr);
    platform::ScopedEnvironment wayland("WAYLAND_DISPLAY", nullptr);
    testing::internal::CaptureStderr();
    const bool up = desktop::StartWindowBridge(desktop::WindowBridgeOptions{});
    const std::string said = testing::internal::GetCapturedStderr();
    if (up)
    {
        // The name is copied into a string before the stop, because SDL's own pointer need not
        // survive its shutdown.
        const std::string driver = SDL_GetCurrentVideoDriver();
        desktop::StopWindowBridge();
        GTEST_SKIP() << "this machine has a display: " << driver;
    }
    // With nothing requested, SDL ends up on its offscreen driver, which the bridge refuses.
    // Comparing the whole capture also proves that nothing else was printed.
    EXPECT_EQ(said, "window: no display found (SDL video driver \"offscreen\"); running headless\n");
    EXPECT_EQ(SDL_WasInit(0), 0u);
    EXPECT_FALSE(desktop::IsWindowBridgeUp());
}

TEST(WindowBridgeText, Utf8BecomesUtf16Units)
{
    // U+1F697 less 0x10000 is 0xF697. Its top ten bits, 0x3D, give D83D and its low ten, 0x297,
    // give DE97. In a bad sequence each byte is replaced on its own, so ED A0 80 yields three
    // U+FFFD, and decoding goes on at the next byte, as the b after FF shows.
    struct Case
    {
        const char* text;
        // The last row's literals are split because b is a hexadecimal digit: written together, it
        // would be read as part of the escape before it.
        std::u16string units;
    } cases[] = {
        {"abc", u"abc"},
        {"\xc3\xa9", u"\u00e9"},
        {"\xe2\x82\xac!", u"\u20ac!"},
        {"\xf0\x9f\x9a\x97", u"\xd83d\xde97"},             // a car, past the 16-bit range
        {"\xc3", u"\xfffd"},                               // cut
        {"\xc0\xaf", u"\xfffd\xfffd"},                     // overlong
        {"\xed\xa0\x80", u"\xfffd\xfffd\xfffd"},           // a surrogate's own code
        {"\xf4\x90\x80\x80", u"\xfffd\xfffd\xfffd\xfffd"}, // past the last plane
        {"a\xff"
         "b",
         u"a\xfffd"
         "b"},
    };
    for (const Case& c : cases)
    {
        char16_t out[64] = {};
        const uint32_t n = desktop::Utf8ToUtf16Units(c.text, 32, out);
        EXPECT_EQ(std::u16string(out, n), c.units) << c.text;
    }
    // The byte limit holds with no terminator in sight.
    char full[32];
    // Every byte is filled and none is a terminator, so the limit of 32 is all that can end the
    // conversion.
    for (char& c : full)
        c = 'x';
    char16_t out[64] = {};
    EXPECT_EQ(desktop::Utf8ToUtf16Units(full, 32, out), 32u);
}

// A key file's typed text on the desktop: pushed as SDL's text input, in events that cut no
// character, it comes back as the window's character messages, one UTF-16 unit each.
TEST_F(WindowBridgeTest, PushedTextComesBackAsTheKeyboardsCharacters)
{
    // The refusal must come before any window exists; the same call succeeds further down.
    EXPECT_FALSE(desktop::PushBridgeText("a")) << "no window yet";
    MakeWindow();
    Focus(true);
    MessageWatch watch{{input::WM_CHAR}, {}};
    ASSERT_TRUE(PlatformWindow::AddMessageHook(&MessageWatch::Hook, &watch));
    // 30 letters, then a two-byte letter across the end of the first event, then a four-byte one.
    const std::string text = std::string(30, 'x') + "\xc3\xa7" "y\xf0\x9f\x9a\x97";
    // An SDL text event holds 32 bytes with its terminator, so 31 of text. The 30 letters leave
    // one byte free and the next character needs two, so it must move whole into a second event;
    // cut in half, it would come back as U+FFFD.
    ASSERT_TRUE(desktop::PushBridgeText(text));
    PlatformWindow::PumpMessages();
    PlatformWindow::RemoveMessageHook(&MessageWatch::Hook, &watch);
    // The 37 bytes of text make 34 messages: 30 letters, two single units and the two surrogates
    // of the last character.
    std::vector<SeenMessage> expected(30, {input::WM_CHAR, u'x', 1});
    for (const char16_t unit : {char16_t(0xE7), u'y', char16_t(0xD83D), char16_t(0xDE97)})
        expected.push_back({input::WM_CHAR, unit, 1});
    EXPECT_EQ(watch.seen, expected);
}

// A key file's keys on the desktop: pushed as SDL's keyboard would send them, they come back as
// the window's key messages and the bridge's key table, letters, arrows and modifiers alike.
TEST_F(WindowBridgeTest, PushedVirtualKeysComeBackAsTheKeyboardsMessages)
{
    EXPECT_FALSE(desktop::PushBridgeKeyEvent(0x41, true)) << "no window yet";
    MakeWindow();
    Focus(true);
    // The second kind is the message a key's release arrives as, so presses and releases land in
    // one ordered list.
    MessageWatch watch{{platform::WM_KEYDOWN, 0x0101}, {}};
    ASSERT_TRUE(PlatformWindow::AddMessageHook(&MessageWatch::Hook, &watch));
    for (uint32_t key : {0x41u, 0x27u, 0x10u, 0x0Du})
        ASSERT_TRUE(desktop::PushBridgeKeyEvent(key, true)) << key;
    PlatformWindow::PumpMessages();
    EXPECT_TRUE(desktop::IsBridgeKeyDown(0x41));
    EXPECT_TRUE(desktop::IsBridgeKeyDown(0x27));
    EXPECT_TRUE(desktop::IsBridgeKeyDown(0xA0)) << "shift is the left shift key";
    EXPECT_TRUE(desktop::IsBridgeKeyDown(0x0D));
    EXPECT_FALSE(desktop::IsBridgeKeyDown(0x5A));
    // One key alone is released, so the checks below also show that the others stay down in the
    // table.
    ASSERT_TRUE(desktop::PushBridgeKeyEvent(0x41, false));
    PlatformWindow::PumpMessages();
    PlatformWindow::RemoveMessageHook(&MessageWatch::Hook, &watch);
    EXPECT_FALSE(desktop::IsBridgeKeyDown(0x41));
    EXPECT_TRUE(desktop::IsBridgeKeyDown(0x27));
    // Shift keeps its general code 0x10 in the message, although the table holds it as 0xA0. In
    // the release's lParam, the two top bits mark a key that was down and is now going up, and the
    // low part is the repeat count of 1.
    const std::vector<SeenMessage> expected = {
        {platform::WM_KEYDOWN, 0x41, 1},
        {platform::WM_KEYDOWN, 0x27, 1},
        {platform::WM_KEYDOWN, 0x10, 1},
        {platform::WM_KEYDOWN, 0x0D, 1},
        {0x0101, 0x41, intptr_t(0xC0000001u)},
    };
    EXPECT_EQ(watch.seen, expected);
    // A code no key has is refused.
    EXPECT_FALSE(desktop::PushBridgeKeyEvent(0xFF, true));
    // The window is up at this point, so the refusal is due to the code itself and not to a
    // missing window.
    EXPECT_FALSE(desktop::PushBridgeKeyEvent(0, true));
}
