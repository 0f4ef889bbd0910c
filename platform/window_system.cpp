/*
 * Keeps windows, their classes, per-thread message queues, the cursor and the foreground window in
 * memory, without a display. Posted messages wait in the queue of the thread that made the window
 * until TakeMessage removes them there; sent messages call the window's procedure directly. One
 * registry with one lock holds the state, and helpers ending in Locked expect that lock to be
 * held. Procedures, observers and the event source are called with the lock released, because they
 * may call back in. Each window also tries to bind a local socket through which another process
 * can ask for it to be raised.
 */
#include "platform/window_system.h"


#include "platform/instance_lock.h"
#include "platform/sound_device.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace platform
{
// A window as listed in the registry. The handle is its address, and name and procedure are
// copies, so it does not depend on its class staying registered.
struct HeadlessWindow
{
    char className[64] = {};
    WindowProcedure procedure = nullptr;
    char16_t title[128] = {};
    // The creating thread. Posted messages go to its queue, and raise requests are read when it
    // pumps.
    std::thread::id owner;
    WindowState state;
    // Where other processes send raise requests; -1 when none could be made.
    int raiseSocket = -1;
    // Stored rather than worked out again, because the title can change while the socket file
    // keeps the name it was bound with.
    char raisePath[sizeof(sockaddr_un::sun_path)] = {};
};

namespace
{
constexpr char kRaiseRequest[] = "raise";

struct WindowClass
{
    char name[64];
    WindowProcedure procedure;
};

// The lock is not recursive: code holding it must use the Locked helpers and not the public
// functions.
struct Registry
{
    std::mutex lock;
    std::vector<WindowClass> classes;
    std::vector<HeadlessWindow*> windows;
    // A thread gets its queue with the first message posted to it.
    std::map<std::thread::id, std::deque<WindowMessage>> queues;
    WindowHandle foreground = nullptr;
    int32_t cursorX = 0;
    int32_t cursorY = 0;
    bool cursorShown = true;
    WindowObserver* observer = nullptr;
    SystemEventSource source = nullptr;
    void* sourceContext = nullptr;
    // The thread that set the source; a TakeMessage on another thread does not run it.
    std::thread::id sourceThread;
    // Set while the source runs, so a source that pumps messages itself does not start again
    // inside its own call.
    bool sourceRunning = false;
};

// Reached through a function-local static so windows made during static start-up find it.
Registry& GetRegistry()
{
    static Registry registry;
    return registry;
}

// The popup style wins: a popup with caption bits still counts as frameless.
bool HasFrame(uint32_t style)
{
    return (style & WS_POPUP) == 0 && (style & (WS_CAPTION | WS_THICKFRAME)) != 0;
}

// Searches by address and does not follow the pointer, so a stale handle can be asked about. The
// answer holds only while the lock is kept.
bool IsLive(const Registry& r, WindowHandle window)
{
    return window != nullptr && std::find(r.windows.begin(), r.windows.end(), window) != r.windows.end();
}

size_t WideLength(const char16_t* text)
{
    size_t n = 0;
    if (text != nullptr)
        while (text[n] != 0)
            ++n;
    return n;
}

// A null title counts as an empty one. The loop stops at the first difference or at the end, so
// "ab" and "abc" compare 0 with 'c' and differ.
bool TitleEquals(const char16_t* a, const char16_t* b)
{
    const char16_t empty[1] = {0};
    if (a == nullptr)
        a = empty;
    if (b == nullptr)
        b = empty;
    while (*a != 0 && *a == *b)
        ++a, ++b;
    return *a == *b;
}

// The raise channel is a datagram socket in the user's runtime folder, named after the class and
// the title (as kept: 127 units), so a second copy can reach the first without knowing its pid.
bool RaiseSocketPath(const char* className, const char16_t* title, char* out, size_t size)
{
    char folder[160];
    if (!GetRuntimeFolder(folder, sizeof folder))
        return false;
    uint64_t hash = 0xCBF29CE484222325ull;
    for (const char* p = className; *p; ++p)
        hash = (hash ^ uint8_t(*p)) * 0x100000001B3ull;
    // A separator between the two names, so that class "ab" with title "c" does not feed the hash
    // like class "a" with title "bc".
    hash = (hash ^ 0xFF) * 0x100000001B3ull;
    // The sender passes its title uncut, so it is cut here at the length a window keeps; both
    // processes then reach the same name.
    const size_t length = std::min<size_t>(WideLength(title), 127);
    for (size_t i = 0; i < length; ++i)
    {
        // Each unit goes in as two bytes, low one first: 0x0141 gives 0x41, then 0x01.
        hash = (hash ^ (title[i] & 0xFF)) * 0x100000001B3ull;
        hash = (hash ^ (title[i] >> 8)) * 0x100000001B3ull;
    }
    const int n =
        std::snprintf(out, size, "%s/window-%016llx.sock", folder, static_cast<unsigned long long>(hash));
    // snprintf returns the length it needed, so a result of size or more means the path was cut
    // and would name another file.
    return n > 0 && size_t(n) < size;
}

// Any failure leaves raiseSocket at -1; the window then works as usual but cannot be raised from
// another process.
void OpenRaiseSocket(HeadlessWindow& window)
{
    if (!RaiseSocketPath(window.className, window.title, window.raisePath, sizeof window.raisePath))
        return;
    // Non-blocking, because ReceiveRaiseRequests reads until nothing is left and would otherwise
    // hang the pumping thread with the registry locked.
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // Fits with its terminator, as raisePath is declared with the size of sun_path.
    std::memcpy(address.sun_path, window.raisePath, std::strlen(window.raisePath) + 1);
    // A file left by a copy that crashed would block the name; only the copy that holds the
    // single-instance lock makes this window, so taking the name over is safe.
    unlink(window.raisePath);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    {
        close(fd);
        window.raisePath[0] = 0;
        return;
    }
    window.raiseSocket = fd;
}

// Does nothing without a bound socket, so it never unlinks a path this window did not bind.
void CloseRaiseSocket(HeadlessWindow& window)
{
    if (window.raiseSocket < 0)
        return;
    close(window.raiseSocket);
    unlink(window.raisePath);
    window.raiseSocket = -1;
    window.raisePath[0] = 0;
}

// Answers false, and drops the message, when the thread's queue is full.
bool PostLocked(Registry& r, WindowHandle window, std::thread::id thread, uint32_t message, uintptr_t wParam,
                intptr_t lParam)
{
    std::deque<WindowMessage>& queue = r.queues[thread];
    if (queue.size() >= kMaxQueuedMessages)
        return false;
    queue.push_back(WindowMessage{window, message, wParam, lParam});
    return true;
}

// Null clears the foreground, a dead window is ignored, and the current one causes no messages.
// The activation changes are posted, not sent, so no procedure runs under the lock.
void SetForegroundLocked(Registry& r, WindowHandle window)
{
    if (window != nullptr && !IsLive(r, window))
        return;
    const WindowHandle old = r.foreground;
    if (old == window)
        return;
    r.foreground = window;
    // The old window hears 0 before the new one hears 1. With no old window, IsLive is false for
    // null and the first post is skipped.
    if (IsLive(r, old))
        PostLocked(r, old, old->owner, WM_ACTIVATEAPP, 0, 0);
    if (window != nullptr)
        PostLocked(r, window, window->owner, WM_ACTIVATEAPP, 1, 0);
}

void RaiseLocked(Registry& r, WindowHandle window)
{
    window->state.visible = true;
    window->state.minimised = false;
    window->state.maximised = false;
    SetForegroundLocked(r, window);
}

// Takes the lock itself, so it must not be called with the lock held.
WindowObserver* ObserverOf(Registry& r)
{
    std::lock_guard<std::mutex> guard(r.lock);
    return r.observer;
}

// A raised window was shown normally; the observer hears it once the lock is let go.
void NotifyRaised(Registry& r, const std::vector<WindowHandle>& raised)
{
    if (raised.empty())
        return;
    if (WindowObserver* observer = ObserverOf(r))
        for (WindowHandle window : raised)
            observer->OnWindowShown(window, SW_SHOWNORMAL);
}

// Raise requests from other copies arrive here, on the pumping thread of their window.
void ReceiveRaiseRequests(Registry& r, std::vector<WindowHandle>& raised)
{
    const std::thread::id self = std::this_thread::get_id();
    for (HeadlessWindow* window : r.windows)
    {
        if (window->owner != self || window->raiseSocket < 0)
            continue;
        char buffer[16];
        for (;;)
        {
            // Drains the socket: recv fails once no datagram is waiting, and that ends the loop.
            const ssize_t got = recv(window->raiseSocket, buffer, sizeof buffer, 0);
            if (got < 0)
                break;
            // Requires exactly the 5 bytes sent, without a terminator; a datagram of another
            // length or content is dropped and reading goes on.
            if (size_t(got) == sizeof kRaiseRequest - 1 &&
                std::memcmp(buffer, kRaiseRequest, size_t(got)) == 0)
            {
                RaiseLocked(r, window);
                raised.push_back(window);
            }
        }
    }
}

// Null when the class is not registered. Style, position and title are stored as given, with the
// title cut to 127 units.
HeadlessWindow* CreateLocked(Registry& r, const char* className, const char16_t* title, uint32_t style,
                             int32_t x, int32_t y, int32_t outerWidth, int32_t outerHeight)
{
    const WindowClass* found = nullptr;
    for (const WindowClass& c : r.classes)
        if (std::strcmp(c.name, className) == 0)
            found = &c;
    if (found == nullptr)
        return nullptr;

    HeadlessWindow* window = new HeadlessWindow;
    std::strcpy(window->className, found->name);
    window->procedure = found->procedure;
    const size_t length = std::min<size_t>(WideLength(title), 127);
    std::copy(title, title + length, window->title);
    window->title[length] = 0;
    window->owner = std::this_thread::get_id();
    window->state.style = style;
    window->state.outer = WindowRect{x, y, x + outerWidth, y + outerHeight};
    // The frame takes a border on both sides, plus the caption in height. The client size is held
    // at 0 or more, so an outer size smaller than the frame does not turn negative.
    const int32_t frameX = HasFrame(style) ? 2 * kFrameBorder : 0;
    const int32_t frameY = HasFrame(style) ? 2 * kFrameBorder + kCaptionHeight : 0;
    window->state.clientWidth = std::max(0, outerWidth - frameX);
    window->state.clientHeight = std::max(0, outerHeight - frameY);
    // Opened before the window is listed; the caller holds the lock, so no pump sees the window
    // half made.
    OpenRaiseSocket(*window);
    r.windows.push_back(window);
    return window;
}

// Applies a show command; answers whether the window was visible before.
bool ShowLocked(WindowState& s, uint32_t showCommand)
{
    const bool wasVisible = s.visible;
    switch (showCommand)
    {
    // Hiding keeps the minimised and maximised marks, so a later show with a command not named
    // here brings the window back as it was.
    case 0:
        s.visible = false;
        break;
    case SW_SHOWNORMAL:
        s.visible = true;
        s.minimised = s.maximised = false;
        break;
    case SW_SHOWMINIMIZED:
        s.visible = s.minimised = true;
        s.maximised = false;
        break;
    case SW_SHOWMAXIMIZED:
        s.visible = s.maximised = true;
        s.minimised = false;
        break;
    default:
        s.visible = true;
        break;
    }
    return wasVisible;
}
} // namespace

// Answers 0 on success. The limit of 63 characters leaves room for the terminator in the 64-byte
// name.
int32_t RegisterWindowClass(const char* className, WindowProcedure procedure)
{
    if (className == nullptr || className[0] == 0 || std::strlen(className) > 63 || procedure == nullptr)
        return kErrorInvalidParameter;
    Registry& r = GetRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    for (const WindowClass& c : r.classes)
        if (std::strcmp(c.name, className) == 0)
            return kErrorClassAlreadyExists;
    WindowClass c = {};
    std::strcpy(c.name, className);
    c.procedure = procedure;
    r.classes.push_back(c);
    return 0;
}

// Windows already made from the class go on working, since they hold their own copy of the
// procedure.
void UnregisterWindowClass(const char* className)
{
    if (className == nullptr)
        return;
    Registry& r = GetRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.classes.erase(std::remove_if(r.classes.begin(), r.classes.end(),
                                   [&](const WindowClass& c) { return std::strcmp(c.name, className) == 0; }),
                    r.classes.end());
}

// Puts the client area at 0,0, so left and top come out negative for a framed window; the outer
// size is right - left by bottom - top. CreateLocked does the same sum the other way round.
WindowRect OuterRectForClient(uint32_t style, int32_t width, int32_t height)
{
    WindowRect rect{0, 0, width, height};
    if (HasFrame(style))
    {
        rect.left -= kFrameBorder;
        rect.top -= kFrameBorder + kCaptionHeight;
        rect.right += kFrameBorder;
        rect.bottom += kFrameBorder;
    }
    return rect;
}

WindowHandle CreateHeadlessWindow(const char* className, const char16_t* title, uint32_t style, int32_t x,
                                  int32_t y, int32_t outerWidth, int32_t outerHeight)
{
    if (className == nullptr || outerWidth < 0 || outerHeight < 0)
        return nullptr;
    Registry& r = GetRegistry();
    HeadlessWindow* window = nullptr;
    WindowObserver* observer = nullptr;
    {
        std::lock_guard<std::mutex> guard(r.lock);
        window = CreateLocked(r, className, title, style, x, y, outerWidth, outerHeight);
        // Read under the lock and called after it, so the observer may use the window functions on
        // the new window.
        observer = r.observer;
    }
    if (window != nullptr && observer != nullptr)
        observer->OnWindowCreated(window, window->className);
    return window;
}

bool DestroyHeadlessWindow(WindowHandle window)
{
    Registry& r = GetRegistry();
    WindowProcedure procedure = nullptr;
    {
        std::lock_guard<std::mutex> guard(r.lock);
        if (!IsLive(r, window))
            return false;
        // Copied out so that the procedure can run unlocked. The window is still listed at this
        // point, so its WM_DESTROY handler can query it.
        procedure = window->procedure;
    }
    procedure(window, WM_DESTROY, 0, 0);
    WindowObserver* observer = nullptr;
    {
        // Must be checked again: the lock was free during the procedure, and erasing a window that
        // is gone already would free it twice.
        std::lock_guard<std::mutex> guard(r.lock);
        if (!IsLive(r, window))
            return true; // the procedure destroyed it itself
        r.windows.erase(std::find(r.windows.begin(), r.windows.end(), window));
        if (r.foreground == window)
            r.foreground = nullptr;
        // Clears the window's messages from the queues, so none is dispatched later to a freed
        // handle.
        for (auto& [thread, queue] : r.queues)
            queue.erase(std::remove_if(queue.begin(), queue.end(),
                                       [&](const WindowMessage& m) { return m.window == window; }),
                        queue.end());
        CloseRaiseSocket(*window);
        observer = r.observer;
    }
    // No one finds the window any more; the observer hears of it while its handle still names
    // the window, and only then is it freed.
    if (observer != nullptr)
        observer->OnWindowDestroyed(window);
    delete window;
    return true;
}

bool IsWindowAlive(WindowHandle window)
{
    Registry& r = GetRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    return IsLive(r, window);
}

// Copies the state out, so the caller works on a snapshot. On false, state is left unchanged.
bool GetWindowState(WindowHandle window, WindowState& state)
{
    Registry& r = GetRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    if (!IsLive(r, window))
        return false;
    state = window->state;
    return true;
}

// Cuts the title to capacity - 1 units and always terminates it: a capacity of 4 gives at most 3
// units. A dead window gives an empty string and false.
bool GetWindowTitle(WindowHandle window, char16_t* out, uint32_t capacity)
{
    if (out == nullptr || capacity == 0)
        return false;
    Registry& r = GetRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    out[0] = 0;
    if (!IsLive(r, window))
        return false;
    const size_t length = std::min<size_t>(WideLength(window->title), capacity - 1);
    std::copy(window->title, window->title + length, out);
    out[length] = 0;
    return true;
}

// The result is whether the window was visible before, so false can mean hidden until now as well
// as unknown.
bool ShowHeadlessWindow(WindowHandle window, uint32_t showCommand)
{
    Registry& r = GetRegistry();
    bool wasVisible = false;
    WindowObserver* observer = nullptr;
    {
        std::lock_guard<std::mutex> guard(r.lock);
        if (!IsLive(r, window))
            return false;
        wasVisible = ShowLocked(window->state, showCommand);
        observer = r.observer;
    }
    if (observer != nullptr)
        observer->OnWindowShown(window, showCommand);
    return wasVisible;
}

WindowHandle FindWindowByClassAndTitle(const char* className, const char16_t* title)
{
    if (className == nullptr)
        return nullptr;
    Registry& r = GetRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    for (HeadlessWindow* window : r.windows)
        if (std::strcmp(window->className, className) == 0 && TitleEquals(window->title, title))
            return window;
    return nullptr;
}

// Looks in this process first and raises the first match; with no match here, the request goes to
// another process over its socket.
bool RaiseWindow(const char* className, const char16_t* title)
{
    if (className == nullptr)
        return false;
    Registry& r = GetRegistry();
    std::vector<WindowHandle> raised;
    {
        std::lock_guard<std::mutex> guard(r.lock);
        for (HeadlessWindow* window : r.windows)
            if (std::strcmp(window->className, className) == 0 && TitleEquals(window->title, title))
            {
                RaiseLocked(r, window);
                raised.push_back(window);
                break;
            }
    }
    if (!raised.empty())
    {
        NotifyRaised(r, raised);
        return true;
    }
    return SendRaiseRequest(className, title);
}

// True means a socket accepted the request, not that the window has been raised; that happens when
// the owning thread next takes messages.
bool SendRaiseRequest(const char* className, const char16_t* title)
{
    if (className == nullptr)
        return false;
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (!RaiseSocketPath(className, title, address.sun_path, sizeof address.sun_path))
        return false;
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // MSG_DONTWAIT makes a full receiving socket count as a failure instead of blocking the
    // caller. With nobody bound to the path, sendto fails too.
    const ssize_t sent = sendto(fd, kRaiseRequest, sizeof kRaiseRequest - 1, MSG_DONTWAIT,
                                reinterpret_cast<sockaddr*>(&address), sizeof address);
    close(fd);
    return sent == ssize_t(sizeof kRaiseRequest - 1);
}

void SetForegroundWindow(WindowHandle window)
{
    Registry& r = GetRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    SetForegroundLocked(r, window);
}

// Not listed in the registry, so IsLive is false for it: state queries and posts to this handle
// fail.
WindowHandle GetDesktopWindow()
{
    static HeadlessWindow desktop;
    return &desktop;
}

WindowHandle GetForegroundWindow()
{
    Registry& r = GetRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    return r.foreground;
}

bool PostWindowMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    Registry& r = GetRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    if (!IsLive(r, window))
        return false;
    return PostLocked(r, window, window->owner, message, wParam, lParam);
}

// Goes to the calling thread's queue. The exit code passes through uint32_t, so -1 arrives as
// 0xFFFFFFFF and is not sign-extended to 64 bits.
void PostQuit(int32_t exitCode)
{
    Registry& r = GetRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    // The quit message is the one post the system never refuses.
    r.queues[std::this_thread::get_id()].push_back(
        WindowMessage{nullptr, WM_QUIT, uintptr_t(uint32_t(exitCode)), 0});
}

// Runs the procedure on the calling thread, whichever thread owns the window, and returns its
// result. A dead window gives 0.
intptr_t SendWindowMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    Registry& r = GetRegistry();
    WindowProcedure procedure = nullptr;
    {
        std::lock_guard<std::mutex> guard(r.lock);
        if (!IsLive(r, window))
            return 0;
        procedure = window->procedure;
    }
    return procedure(window, message, wParam, lParam);
}

// Never waits for a message: false means nothing is queued for this thread now. A message already
// queued is returned without running the event source or the sound pump.
bool TakeMessage(WindowMessage& message)
{
    Registry& r = GetRegistry();
    const std::thread::id self = std::this_thread::get_id();
    // The system's events are asked for once, when the queue has run dry, and what they posted is
    // taken in the second pass.
    for (int pass = 0; pass < 2; ++pass)
    {
        std::vector<WindowHandle> raised;
        bool taken = false;
        SystemEventSource source = nullptr;
        void* context = nullptr;
        {
            std::lock_guard<std::mutex> guard(r.lock);
            // Comes before the queue is looked at, so the activation message a raise posts can be
            // taken in this same call.
            ReceiveRaiseRequests(r, raised);
            // Uses find, so a thread that merely polls does not create an empty queue.
            auto it = r.queues.find(self);
            if (it != r.queues.end() && !it->second.empty())
            {
                message = it->second.front();
                it->second.pop_front();
                taken = true;
            }
            else if (pass == 0 && r.source != nullptr && r.sourceThread == self && !r.sourceRunning)
            {
                source = r.source;
                context = r.sourceContext;
                r.sourceRunning = true;
            }
        }
        // Done before returning, so a raise is reported even when a message was taken in the same
        // pass.
        NotifyRaised(r, raised);
        if (taken)
            return true;
        if (source != nullptr)
        {
            // Called with the lock free, because posting a message takes the lock.
            source(context);
            std::lock_guard<std::mutex> guard(r.lock);
            r.sourceRunning = false;
        }
        // The sound output's device events (a playback device added or removed) that the
        // system's events did not bring are taken here.
        if (pass == 0)
            PumpSoundOutput();
        // Without a source there is no second pass; anything the sound pump posted waits for the
        // next call.
        if (source == nullptr)
            return false;
    }
    return false;
}

intptr_t DispatchWindowMessage(const WindowMessage& message)
{
    if (message.message == WM_QUIT || message.window == nullptr)
        return 0;
    return SendWindowMessage(message.window, message.message, message.wParam, message.lParam);
}

// The fallback for messages a window's procedure does not handle. Commands that would open menus,
// move the window or start a screen saver are just counted in its state.
intptr_t DefaultWindowProcedure(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    (void)lParam;
    Registry& r = GetRegistry();
    switch (message)
    {
    case WM_CLOSE:
        DestroyHeadlessWindow(window);
        return 0;
    case WM_SETCURSOR:
        SetCursorShown(true); // the class's arrow
        return 0;
    case WM_SYSKEYDOWN:
        if (wParam == VK_MENU || wParam == VK_F10)
        {
            std::lock_guard<std::mutex> guard(r.lock);
            if (IsLive(r, window))
                ++window->state.systemMenuOpens;
        }
        return 0;
    case WM_SYSCOMMAND:
    {
        // The low four bits are masked off before comparing, so 0xF012 is treated as 0xF010.
        const uint32_t command = uint32_t(wParam) & 0xFFF0u;
        // Sent through the window's own procedure, so it can act on or ignore the close. It must
        // stay ahead of the lock below, which sending takes as well.
        if (command == SC_CLOSE)
            return SendWindowMessage(window, WM_CLOSE, 0, 0);
        std::lock_guard<std::mutex> guard(r.lock);
        if (!IsLive(r, window))
            return 0;
        WindowState& s = window->state;
        switch (command)
        {
        case SC_SIZE:
        case SC_MOVE:
            ++s.moveSizeLoops;
            break;
        // Changes the marks alone: visibility stays and the observer is not told.
        case SC_MINIMIZE:
            s.minimised = true;
            s.maximised = false;
            break;
        case SC_MAXIMIZE:
            s.maximised = true;
            s.minimised = false;
            break;
        case SC_RESTORE:
            s.minimised = s.maximised = false;
            break;
        case SC_KEYMENU:
            ++s.systemMenuOpens;
            break;
        case SC_SCREENSAVE:
            ++s.screenSaverStarts;
            break;
        default:
            break;
        }
        return 0;
    }
    default:
        return 0;
    }
}

void SetCursorScreenPosition(int32_t x, int32_t y)
{
    Registry& r = GetRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.cursorX = x;
    r.cursorY = y;
}

void GetCursorScreenPosition(int32_t& x, int32_t& y)
{
    Registry& r = GetRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    x = r.cursorX;
    y = r.cursorY;
}

// Converts in place and leaves x and y alone for a dead window. For a frameless window with its
// left edge at 100, x 130 becomes 30; a frame takes off its border and caption too.
bool ScreenToClient(WindowHandle window, int32_t& x, int32_t& y)
{
    Registry& r = GetRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    if (!IsLive(r, window))
        return false;
    const WindowState& s = window->state;
    const bool frame = HasFrame(s.style);
    x -= s.outer.left + (frame ? kFrameBorder : 0);
    y -= s.outer.top + (frame ? kFrameBorder + kCaptionHeight : 0);
    return true;
}

void SetCursorShown(bool shown)
{
    Registry& r = GetRegistry();
    WindowObserver* observer = nullptr;
    {
        std::lock_guard<std::mutex> guard(r.lock);
        // Compared before the new value is stored, so the observer hears of real changes and not
        // of repeated calls.
        if (r.cursorShown != shown)
            observer = r.observer;
        r.cursorShown = shown;
    }
    if (observer != nullptr)
        observer->OnCursorShown(shown);
}

bool IsCursorShown()
{
    Registry& r = GetRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    return r.cursorShown;
}

// Keeps the top left corner and moves the right and bottom edges: a frameless window at left 50
// given width 640 ends at 690. The observer is not told.
bool SetWindowClientSize(WindowHandle window, int32_t width, int32_t height)
{
    if (width < 0 || height < 0)
        return false;
    Registry& r = GetRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    if (!IsLive(r, window))
        return false;
    WindowState& s = window->state;
    const WindowRect frame = OuterRectForClient(s.style, width, height);
    s.outer.right = s.outer.left + (frame.right - frame.left);
    s.outer.bottom = s.outer.top + (frame.bottom - frame.top);
    s.clientWidth = width;
    s.clientHeight = height;
    return true;
}

// Stores the bits without recomputing the outer or client size; SetWindowClientSize uses the new
// style when it is called next.
bool SetWindowStyle(WindowHandle window, uint32_t style)
{
    Registry& r = GetRegistry();
    WindowObserver* observer = nullptr;
    {
        std::lock_guard<std::mutex> guard(r.lock);
        if (!IsLive(r, window))
            return false;
        window->state.style = style;
        observer = r.observer;
    }
    if (observer != nullptr)
        observer->OnWindowStyleChanged(window, style);
    return true;
}

// A null title becomes an empty one and a long one is cut to 127 units. The raise socket stays
// bound under the earlier name.
bool SetWindowTitle(WindowHandle window, const char16_t* title)
{
    Registry& r = GetRegistry();
    WindowObserver* observer = nullptr;
    {
        std::lock_guard<std::mutex> guard(r.lock);
        if (!IsLive(r, window))
            return false;
        const size_t length = std::min<size_t>(WideLength(title), 127);
        std::copy(title, title + length, window->title);
        window->title[length] = 0;
        observer = r.observer;
    }
    if (observer != nullptr)
        observer->OnWindowTitleChanged(window);
    return true;
}

// The observer is not owned, and null turns reports off. Callers copy the pointer under the lock
// and use it afterwards, so it must outlive calls already under way.
void SetWindowObserver(WindowObserver* observer)
{
    Registry& r = GetRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.observer = observer;
}

// The calling thread becomes the one that runs the source, so this belongs on the thread that
// pumps messages.
void SetSystemEventSource(SystemEventSource source, void* context)
{
    Registry& r = GetRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.source = source;
    r.sourceContext = source != nullptr ? context : nullptr;
    r.sourceThread = std::this_thread::get_id();
}

// Drops the windows without sending WM_DESTROY, so no procedure runs. The observer and the event
// source stay set.
void ResetWindowSystem()
{
    Registry& r = GetRegistry();
    std::vector<WindowHandle> dropped;
    WindowObserver* observer = nullptr;
    {
        std::lock_guard<std::mutex> guard(r.lock);
        for (HeadlessWindow* window : r.windows)
        {
            dropped.push_back(window);
            // The socket files are removed under the lock, before the windows leave the list, so
            // the names are free for windows made afterwards.
            CloseRaiseSocket(*window);
        }
        r.windows.clear();
        r.classes.clear();
        r.queues.clear();
        r.foreground = nullptr;
        r.cursorX = r.cursorY = 0;
        r.cursorShown = true;
        observer = r.observer;
    }
    // As when one window goes: the observer hears of each while its handle still names it.
    for (WindowHandle window : dropped)
    {
        if (observer != nullptr)
            observer->OnWindowDestroyed(window);
        delete window;
    }
}
} // namespace platform
