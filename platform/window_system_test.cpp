/*
 * Drives the headless window system through its public calls and checks what a window procedure,
 * an observer and an event source get to see of it. Most tests share a fixture that starts from an
 * empty system with one registered class, whose procedure notes each message and passes it on to
 * the default handling. A test typically creates a window, changes it or posts to it, drains the
 * calling thread's queue, then compares the noted messages and the window state. The message log
 * is global and the window system is process-wide, so the fixture resets both before a test body
 * runs. Observers and event sources outlive such a reset, so the tests that install them take them
 * out again themselves.
 */
#include "platform/window_system.h"

#include "platform/scoped_temp_folder.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Global because a window procedure is a plain function pointer with no place for a context. Holds
// messages in the order their handling began.
std::vector<platform::WindowMessage> g_seen;

// Noted before it is forwarded: default handling can call back in here, as WM_CLOSE does through
// WM_DESTROY, and the outer message must come first in the log.
intptr_t Recording(platform::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    g_seen.push_back(platform::WindowMessage{window, message, wParam, lParam});
    return platform::DefaultWindowProcedure(window, message, wParam, lParam);
}

// The reset in TearDown runs while the members below still exist, so the windows are gone before
// the runtime folder is.
class WindowSystem : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::ResetWindowSystem();
        g_seen.clear();
        // A fatal failure here makes the test framework skip the test body, so the bodies can rely
        // on TestClass being registered.
        ASSERT_EQ(platform::RegisterWindowClass("TestClass", &Recording), 0);
    }
    void TearDown() override { platform::ResetWindowSystem(); }

    // Runs until TakeMessage finds nothing, so messages posted by a handler or by the event source
    // during the loop are delivered too. WM_QUIT does not end it, and only the calling thread's
    // queue is drained.
    void Pump()
    {
        platform::WindowMessage m;
        while (platform::TakeMessage(m))
            platform::DispatchWindowMessage(m);
    }

    // Must stay declared before the environment setting, which reads its path: members are built
    // in declaration order and destroyed in reverse. The raise channel takes its name from this
    // folder, so a folder per test keeps requests away from other running programs.
    platform::ScopedTempFolder runtimeFolder;
    platform::ScopedEnvironment runtime{"XDG_RUNTIME_DIR", runtimeFolder.Path().c_str()};
};
} // namespace

TEST_F(WindowSystem, ClassesRegisterOnceAndWindowsNeedOne)
{
    // The fixture has already registered this name, which makes this the duplicate.
    EXPECT_EQ(platform::RegisterWindowClass("TestClass", &Recording), platform::kErrorClassAlreadyExists);
    EXPECT_EQ(platform::RegisterWindowClass("", &Recording), platform::kErrorInvalidParameter);
    EXPECT_EQ(platform::CreateHeadlessWindow("NoClass", u"t", 0, 0, 0, 10, 10), nullptr);
    // The class is known here, so the negative width alone causes the refusal.
    EXPECT_EQ(platform::CreateHeadlessWindow("TestClass", u"t", 0, 0, 0, -1, 10), nullptr);
}

TEST_F(WindowSystem, FramedWindowsKeepTheirClientAreaInsideTheFrame)
{
    const uint32_t framed = platform::WS_CAPTION | platform::WS_THICKFRAME;
    // For a 640 x 480 client area the frame adds 8 on each side and 23 for the caption: 656 x 519.
    // The rectangle is placed around a client area at (0, 0), so the size has to be taken as right
    // - left and bottom - top.
    const platform::WindowRect outer = platform::OuterRectForClient(framed, 640, 480);
    platform::WindowHandle w = platform::CreateHeadlessWindow(
        "TestClass", u"t", framed, 100, 50, outer.right - outer.left, outer.bottom - outer.top);
    ASSERT_NE(w, nullptr);
    platform::WindowState s;
    ASSERT_TRUE(platform::GetWindowState(w, s));
    EXPECT_EQ(s.clientWidth, 640);
    EXPECT_EQ(s.clientHeight, 480);
    EXPECT_FALSE(s.visible);
    // Screen position of the client area's top-left corner: 100 + 8 = 108 and 50 + 8 + 23 = 81.
    // ScreenToClient converts both values in place, to (0, 0).
    int32_t x = 100 + platform::kFrameBorder, y = 50 + platform::kFrameBorder + platform::kCaptionHeight;
    ASSERT_TRUE(platform::ScreenToClient(w, x, y));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    // The popup bit wins over caption and sizing frame: the width stays 640 instead of growing to
    // 656.
    const platform::WindowRect popup = platform::OuterRectForClient(platform::WS_POPUP | framed, 640, 480);
    EXPECT_EQ(popup.right - popup.left, 640);
}

TEST_F(WindowSystem, PostedMessagesArriveInOrderAndQuitGoesToTheCallingThread)
{
    platform::WindowHandle w = platform::CreateHeadlessWindow("TestClass", u"t", 0, 0, 0, 10, 10);
    ASSERT_TRUE(platform::PostWindowMessage(w, 0x400, 1, 2));
    ASSERT_TRUE(platform::PostWindowMessage(w, 0x401, 3, 4));
    platform::PostQuit(7);
    platform::WindowMessage m;
    ASSERT_TRUE(platform::TakeMessage(m));
    EXPECT_EQ(m.message, 0x400u);
    // The only message of the three that reaches the procedure by dispatch; the second is taken
    // but never dispatched, hence the single entry in the log below.
    platform::DispatchWindowMessage(m);
    ASSERT_TRUE(platform::TakeMessage(m));
    EXPECT_EQ(m.wParam, 3u);
    ASSERT_TRUE(platform::TakeMessage(m));
    EXPECT_EQ(m.message, platform::WM_QUIT);
    EXPECT_EQ(m.wParam, 7u);
    // WM_QUIT belongs to no window procedure, so dispatching it gives 0 and leaves the log as it
    // was.
    EXPECT_EQ(platform::DispatchWindowMessage(m), 0);
    EXPECT_FALSE(platform::TakeMessage(m));
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].lParam, 2);
}

TEST_F(WindowSystem, FullQueueRefusesPosts)
{
    platform::WindowHandle w = platform::CreateHeadlessWindow("TestClass", u"t", 0, 0, 0, 10, 10);
    // Nothing is taken meanwhile, so the last post of the loop fills the queue exactly and the
    // next one is the first beyond the limit.
    for (uint32_t i = 0; i < platform::kMaxQueuedMessages; ++i)
        ASSERT_TRUE(platform::PostWindowMessage(w, 0x400, i, 0));
    EXPECT_FALSE(platform::PostWindowMessage(w, 0x400, 0, 0));
    EXPECT_FALSE(platform::PostWindowMessage(nullptr, 0x400, 0, 0));
}

TEST_F(WindowSystem, DefaultCloseDestroysTheWindowAndDropsItsMessages)
{
    platform::WindowHandle w = platform::CreateHeadlessWindow("TestClass", u"t", 0, 0, 0, 10, 10);
    platform::PostWindowMessage(w, platform::WM_CLOSE, 0, 0);
    platform::PostWindowMessage(w, 0x400, 0, 0);
    // Dispatching WM_CLOSE destroys the window, which sends WM_DESTROY at once from inside that
    // call. The 0x400 still waiting goes with the window, so the log holds two entries, not three.
    Pump();
    EXPECT_FALSE(platform::IsWindowAlive(w));
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[1].message, platform::WM_DESTROY);
}

TEST_F(WindowSystem, ForegroundChangesTellBothWindows)
{
    platform::WindowHandle a = platform::CreateHeadlessWindow("TestClass", u"a", 0, 0, 0, 10, 10);
    platform::WindowHandle b = platform::CreateHeadlessWindow("TestClass", u"b", 0, 0, 0, 10, 10);
    platform::SetForegroundWindow(a);
    platform::SetForegroundWindow(b);
    // Setting the same window again is no change and must add no message.
    platform::SetForegroundWindow(b);
    Pump();
    // a gains (1), a loses (0), b gains (1): the window losing the foreground hears of it before
    // the one gaining it.
    ASSERT_EQ(g_seen.size(), 3u);
    EXPECT_EQ(g_seen[0].window, a);
    EXPECT_EQ(g_seen[0].wParam, 1u);
    EXPECT_EQ(g_seen[1].window, a);
    EXPECT_EQ(g_seen[1].wParam, 0u);
    EXPECT_EQ(g_seen[2].window, b);
    EXPECT_EQ(g_seen[2].wParam, 1u);
    EXPECT_EQ(platform::GetForegroundWindow(), b);
}

TEST_F(WindowSystem, RaiseRequestFromAnotherCopyRestoresAndActivatesTheWindow)
{
    const char16_t* title = u"Raise me";
    platform::WindowHandle w = platform::CreateHeadlessWindow("TestClass", title, 0, 0, 0, 10, 10);
    // Minimised first, so that the request has something to restore. A minimised window still
    // counts as visible, which makes the minimised flag the telling check below.
    platform::ShowHeadlessWindow(w, platform::SW_SHOWMINIMIZED);
    EXPECT_FALSE(platform::SendRaiseRequest("TestClass", u"Nobody"));
    // Asked through the request itself, because RaiseWindow would find the window in this process
    // and raise it directly.
    ASSERT_TRUE(platform::SendRaiseRequest("TestClass", title));
    Pump();
    platform::WindowState s;
    ASSERT_TRUE(platform::GetWindowState(w, s));
    EXPECT_TRUE(s.visible);
    EXPECT_FALSE(s.minimised);
    EXPECT_EQ(platform::GetForegroundWindow(), w);
    // Showing, minimising and restoring leave no message in the log; the activation is the only
    // one.
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].message, platform::WM_ACTIVATEAPP);
    EXPECT_EQ(g_seen[0].wParam, 1u);
    // Once the window is gone nobody answers.
    platform::DestroyHeadlessWindow(w);
    EXPECT_FALSE(platform::SendRaiseRequest("TestClass", title));
}

TEST_F(WindowSystem, TitlesAreKeptToTheirCapacity)
{
    std::u16string longTitle(300, u'x');
    platform::WindowHandle w = platform::CreateHeadlessWindow("TestClass", longTitle.c_str(), 0, 0, 0, 1, 1);
    char16_t out[200];
    // The buffer has room for 199 units, so the cut to 127 comes from the window's stored title
    // and not from this copy.
    ASSERT_TRUE(platform::GetWindowTitle(w, out, 200));
    EXPECT_EQ(std::u16string(out), std::u16string(127, u'x'));
    // A search compares with the stored, shortened title, and in full: the prefix "x" finds
    // nothing.
    EXPECT_EQ(platform::FindWindowByClassAndTitle("TestClass", std::u16string(127, u'x').c_str()), w);
    EXPECT_EQ(platform::FindWindowByClassAndTitle("TestClass", u"x"), nullptr);
}

TEST_F(WindowSystem, ShowCommandsSetVisibilityAndPlacement)
{
    platform::WindowHandle w = platform::CreateHeadlessWindow("TestClass", u"w", 0, 0, 0, 10, 10);
    // The order of the rows matters, as each one starts from the state the row before left.
    // Command 0 hides the window, so SW_SHOW is tried from hidden.
    struct Case
    {
        uint32_t command;
        bool visible, minimised, maximised;
    } cases[] = {
        {platform::SW_SHOWMAXIMIZED, true, false, true}, {platform::SW_SHOWMINIMIZED, true, true, false},
        {platform::SW_SHOWNORMAL, true, false, false},   {0, false, false, false},
        {platform::SW_SHOW, true, false, false},
    };
    bool wasVisible = false;
    for (const Case& c : cases)
    {
        // The return value is the visibility before the call, not after it: false, true, true,
        // true, false down the table.
        EXPECT_EQ(platform::ShowHeadlessWindow(w, c.command), wasVisible) << c.command;
        platform::WindowState s;
        ASSERT_TRUE(platform::GetWindowState(w, s));
        EXPECT_EQ(s.visible, c.visible) << c.command;
        EXPECT_EQ(s.minimised, c.minimised) << c.command;
        EXPECT_EQ(s.maximised, c.maximised) << c.command;
        wasVisible = c.visible;
    }
}

TEST_F(WindowSystem, DefaultCursorMessageShowsTheArrowAndNoForegroundDeactivates)
{
    platform::WindowHandle w = platform::CreateHeadlessWindow("TestClass", u"w", 0, 0, 0, 10, 10);
    // Hidden beforehand, so that the shown cursor can only come from the default handling.
    platform::SetCursorShown(false);
    // Called directly and not through the window's procedure, so it adds nothing to the log and
    // the two entries counted below are both activations.
    EXPECT_EQ(platform::DefaultWindowProcedure(w, platform::WM_SETCURSOR, 0, 0), 0);
    EXPECT_TRUE(platform::IsCursorShown());

    platform::SetForegroundWindow(w);
    platform::SetForegroundWindow(nullptr);
    Pump();
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[1].message, platform::WM_ACTIVATEAPP);
    EXPECT_EQ(g_seen[1].wParam, 0u) << "the window that lost the foreground is told";
    EXPECT_EQ(platform::GetForegroundWindow(), nullptr);
}

TEST(WindowSystemConstants, StoredValues)
{
    struct Case
    {
        const char* name;
        // 64 bits wide, so that signed error codes and unsigned flags such as 0x80000000 fit one
        // table without changing value.
        int64_t value, expected;
    } cases[] = {
        {"SC_SIZE", platform::SC_SIZE, 0xF000},
        {"SC_MOVE", platform::SC_MOVE, 0xF010},
        {"SC_MAXIMIZE", platform::SC_MAXIMIZE, 0xF030},
        {"SC_KEYMENU", platform::SC_KEYMENU, 0xF100},
        {"SC_SCREENSAVE", platform::SC_SCREENSAVE, 0xF140},
        {"kErrorClassAlreadyExists", platform::kErrorClassAlreadyExists, 1410},
        // The game's two window styles: full screen 0x82000000, windowed 0x02CF0000.
        {"full screen has the popup bit", 0x82000000u & platform::WS_POPUP, platform::WS_POPUP},
        {"full screen has no frame", 0x82000000u & (platform::WS_CAPTION | platform::WS_THICKFRAME), 0},
        {"windowed has the caption", 0x02CF0000u & platform::WS_CAPTION, platform::WS_CAPTION},
        {"windowed has the sizing frame", 0x02CF0000u & platform::WS_THICKFRAME, platform::WS_THICKFRAME},
        {"windowed is no popup", 0x02CF0000u & platform::WS_POPUP, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.value, c.expected) << c.name;
}

TEST_F(WindowSystem, ARuntimeFolderTooLongForTheChannelNameGivesNoRaiseChannel)
{
    // The folder name alone leaves no room in the socket address.
    const std::string tooLong = "/" + std::string(200, 'r');
    // Hides the fixture's setting for this test and is in place before the window is created, so
    // creation and request both meet the 201-character folder.
    platform::ScopedEnvironment runtimeHere{"XDG_RUNTIME_DIR", tooLong.c_str()};
    const char16_t* title = u"Unreachable";
    platform::WindowHandle w = platform::CreateHeadlessWindow("TestClass", title, 0, 0, 0, 10, 10);
    ASSERT_NE(w, nullptr) << "the window works without the channel";
    EXPECT_FALSE(platform::SendRaiseRequest("TestClass", title)) << "no channel, so nobody answers";
    platform::DestroyHeadlessWindow(w);
}

namespace
{
// Writes down what the window system tells its observer, one line a call.
class RecordingObserver final : public platform::WindowObserver
{
public:
    // Runs inside CreateHeadlessWindow, before the caller has the handle, so a new window cannot
    // be the watched one yet and is logged as "(other)".
    void OnWindowCreated(platform::WindowHandle window, const char* className) override
    {
        calls.push_back("created " + std::string(className) + Name(window));
    }
    void OnWindowShown(platform::WindowHandle window, uint32_t showCommand) override
    {
        calls.push_back("shown " + std::to_string(showCommand) + Name(window));
    }
    void OnWindowStyleChanged(platform::WindowHandle window, uint32_t style) override
    {
        // Written in decimal: WS_POPUP, 0x80000000, becomes 2147483648.
        calls.push_back("style " + std::to_string(style) + Name(window));
    }
    void OnWindowTitleChanged(platform::WindowHandle window) override
    {
        // Reading the title calls back into the window system, which works because observers are
        // called outside its lock. Each UTF-16 unit is then narrowed to one char, so this suits
        // plain ASCII titles only.
        char16_t title[128] = {};
        platform::GetWindowTitle(window, title, 128);
        calls.push_back("title " + std::string(title, title + std::char_traits<char16_t>::length(title)) +
                        Name(window));
    }
    void OnWindowDestroyed(platform::WindowHandle window) override
    {
        calls.push_back("destroyed" + Name(window));
        // The window is gone by now.
        alive.push_back(platform::IsWindowAlive(window));
    }
    void OnCursorShown(bool shown) override { calls.push_back(shown ? "cursor on" : "cursor off"); }

    // Compares the handle without following it, so it can be used for a window that is already
    // destroyed.
    std::string Name(platform::WindowHandle window) const { return window == watched ? " (w)" : " (other)"; }

    platform::WindowHandle watched = nullptr;
    std::vector<std::string> calls;
    std::vector<bool> alive;
};

// The system's events: each call posts the next of its messages to the window.
struct EventSource
{
    platform::WindowHandle window = nullptr;
    std::vector<uint32_t> pending;
    uint32_t polls = 0;

    // Static to fit the plain function pointer of SystemEventSource; the object itself comes in as
    // the context.
    static void Poll(void* self)
    {
        auto& source = *static_cast<EventSource*>(self);
        ++source.polls;
        for (uint32_t message : source.pending)
            platform::PostWindowMessage(source.window, message, 0, 0);
        // Without this every poll would post the same messages again and a pump loop would never
        // find the queue empty.
        source.pending.clear();
    }
};
} // namespace

TEST_F(WindowSystem, TheObserverHearsOfEveryChangeOutsideTheLock)
{
    RecordingObserver observer;
    platform::SetWindowObserver(&observer);
    platform::WindowHandle w =
        platform::CreateHeadlessWindow("TestClass", u"One", 0x02CF0000u, 0, 0, 116, 139);
    observer.watched = w;
    // Drops the creation entry, which was logged before the window was being watched.
    observer.calls.clear();
    platform::ShowHeadlessWindow(w, platform::SW_SHOWMINIMIZED);
    ASSERT_TRUE(platform::SetWindowStyle(w, platform::WS_POPUP));
    ASSERT_TRUE(platform::SetWindowTitle(w, u"Two"));
    platform::SetCursorShown(false);
    platform::SetCursorShown(false); // no change, no call
    platform::SetCursorShown(true);
    // A raise asked of this process shows the window normally.
    ASSERT_TRUE(platform::RaiseWindow("TestClass", u"Two"));
    // Refused changes must not reach the observer; the expected list has no entry for these two.
    EXPECT_FALSE(platform::SetWindowStyle(nullptr, 0));
    EXPECT_FALSE(platform::SetWindowTitle(nullptr, u"x"));
    ASSERT_TRUE(platform::DestroyHeadlessWindow(w));
    platform::WindowState gone;
    EXPECT_FALSE(platform::GetWindowState(w, gone));
    observer.watched = nullptr; // a new window may take the old one's address
    platform::WindowHandle second = platform::CreateHeadlessWindow("TestClass", u"Three", 0, 0, 0, 10, 10);
    ASSERT_NE(second, nullptr);
    platform::ResetWindowSystem(); // drops the second window: heard too
    // The observer is a local, while TearDown's reset comes after it is gone and drops the window
    // created below. Left installed, it would be called then.
    platform::SetWindowObserver(nullptr);
    platform::CreateHeadlessWindow("TestClass", u"Unheard", 0, 0, 0, 10, 10);

    // The raise appears as "shown 1", that is SW_SHOWNORMAL, and the second of the two cursor-off
    // calls is missing.
    const std::vector<std::string> expected = {
        "shown 2 (w)",       "style 2147483648 (w)", "title Two (w)", "cursor off",
        "cursor on",         "shown 1 (w)",          "destroyed (w)", "created TestClass (other)",
        "destroyed (other)",
    };
    EXPECT_EQ(observer.calls, expected);
    // One answer for each destroyed window, asked from inside the callback: by
    // DestroyHeadlessWindow first, then by the reset.
    EXPECT_EQ(observer.alive, (std::vector<bool>{false, false}));
}

TEST_F(WindowSystem, TheSystemMenusKeysOpenItUnderTheDefaultHandling)
{
    platform::WindowHandle menu =
        platform::CreateHeadlessWindow("TestClass", u"Menu", 0x02CF0000u, 0, 0, 50, 50);
    platform::DefaultWindowProcedure(menu, platform::WM_SYSKEYDOWN, platform::VK_MENU, 0);
    platform::DefaultWindowProcedure(menu, platform::WM_SYSKEYDOWN, platform::VK_F10, 0);
    // An ordinary key with the same message must not open the menu, so the count stays at two.
    platform::DefaultWindowProcedure(menu, platform::WM_SYSKEYDOWN, 'A', 0);
    platform::WindowState menuState;
    ASSERT_TRUE(platform::GetWindowState(menu, menuState));
    EXPECT_EQ(menuState.systemMenuOpens, 2u);
}

TEST_F(WindowSystem, TheStyleAndTheClientSizeAreKept)
{

    platform::WindowHandle w =
        platform::CreateHeadlessWindow("TestClass", u"One", 0x02CF0000u, 5, 7, 116, 139);
    // Gives an outer rectangle from (5, 7) to (321, 246): 300 + 16 wide and 200 + 16 + 23 high.
    ASSERT_TRUE(platform::SetWindowClientSize(w, 300, 200));
    platform::WindowState state;
    ASSERT_TRUE(platform::GetWindowState(w, state));
    EXPECT_EQ(state.clientWidth, 300);
    EXPECT_EQ(state.clientHeight, 200);
    // The frame stays around it, the top-left corner where it was.
    EXPECT_EQ(state.outer.left, 5);
    EXPECT_EQ(state.outer.top, 7);
    EXPECT_EQ(state.outer.right, 5 + 300 + 2 * platform::kFrameBorder);
    EXPECT_EQ(state.outer.bottom, 7 + 200 + 2 * platform::kFrameBorder + platform::kCaptionHeight);
    EXPECT_FALSE(platform::SetWindowClientSize(w, -1, 10));
    EXPECT_FALSE(platform::SetWindowClientSize(nullptr, 10, 10));
    // Without a frame the outer rectangle is the client area.
    for (uint32_t style : {platform::WS_POPUP, 0u})
    {
        ASSERT_TRUE(platform::SetWindowStyle(w, style));
        // Set after the style, so that the outer rectangle is worked out for the frameless window.
        ASSERT_TRUE(platform::SetWindowClientSize(w, 640, 480));
        ASSERT_TRUE(platform::GetWindowState(w, state));
        EXPECT_EQ(state.style, style);
        EXPECT_EQ(state.outer.right - state.outer.left, 640) << style;
        EXPECT_EQ(state.outer.bottom - state.outer.top, 480) << style;
    }
}

TEST_F(WindowSystem, TheEventSourceIsAskedWhenTheQueueRunsDryOnItsThreadOnly)
{
    platform::WindowHandle w = platform::CreateHeadlessWindow("TestClass", u"One", 0, 0, 0, 10, 10);
    EventSource source{w, {platform::WM_CLOSE + 100, platform::WM_CLOSE + 101}, 0};
    platform::SetSystemEventSource(&EventSource::Poll, &source);
    platform::PostWindowMessage(w, platform::WM_CLOSE + 99, 0, 0);
    // The first message is already queued, so no poll is needed for it. The next take finds the
    // queue empty, polls once and returns the first of the two messages that brought.
    Pump();
    // The posted message first, then the events the one poll on the empty queue brought, then a
    // last poll that finds nothing.
    ASSERT_EQ(g_seen.size(), 3u);
    EXPECT_EQ(g_seen[0].message, platform::WM_CLOSE + 99);
    EXPECT_EQ(g_seen[1].message, platform::WM_CLOSE + 100);
    EXPECT_EQ(g_seen[2].message, platform::WM_CLOSE + 101);
    EXPECT_EQ(source.polls, 2u);

    // Another thread's pump never runs the source.
    std::thread other(
        []
        {
            platform::WindowMessage m;
            EXPECT_FALSE(platform::TakeMessage(m));
        });
    // Joined before the counter is read, so the other thread's take is certainly over.
    other.join();
    EXPECT_EQ(source.polls, 2u);

    // A null source removes the old one whatever the context is. It has to happen here, since a
    // reset keeps the source installed and its context is a local of this test.
    platform::SetSystemEventSource(nullptr, &source);
    platform::WindowMessage m;
    EXPECT_FALSE(platform::TakeMessage(m));
    EXPECT_EQ(source.polls, 2u);
}
