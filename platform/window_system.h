#pragma once
#include <cstdint>

// A headless window system: windows that keep their class, title, style, size and show state in
// memory, and a message queue per thread that the game pumps and tests post into. Nothing is
// drawn; the game's window code runs against it unchanged.
namespace platform
{
struct HeadlessWindow;
using WindowHandle = HeadlessWindow*;

// Message numbers and parameters as the game's window code knows them.
constexpr uint32_t WM_DESTROY = 0x0002;
constexpr uint32_t WM_CLOSE = 0x0010;
constexpr uint32_t WM_QUIT = 0x0012;
constexpr uint32_t WM_ACTIVATEAPP = 0x001C;
constexpr uint32_t WM_SETCURSOR = 0x0020;
constexpr uint32_t WM_KEYDOWN = 0x0100;
constexpr uint32_t WM_SYSKEYDOWN = 0x0104;
constexpr uint32_t WM_SYSCOMMAND = 0x0112;

constexpr uint32_t SC_SIZE = 0xF000;
constexpr uint32_t SC_MOVE = 0xF010;
constexpr uint32_t SC_MINIMIZE = 0xF020;
constexpr uint32_t SC_MAXIMIZE = 0xF030;
constexpr uint32_t SC_CLOSE = 0xF060;
constexpr uint32_t SC_KEYMENU = 0xF100;
constexpr uint32_t SC_RESTORE = 0xF120;
constexpr uint32_t SC_SCREENSAVE = 0xF140;

constexpr uint32_t VK_MENU = 0x12;
constexpr uint32_t VK_F10 = 0x79;

constexpr uint32_t SW_SHOWNORMAL = 1;
constexpr uint32_t SW_SHOWMINIMIZED = 2;
constexpr uint32_t SW_SHOWMAXIMIZED = 3;
constexpr uint32_t SW_SHOW = 5;

constexpr uint32_t WS_POPUP = 0x80000000u;
constexpr uint32_t WS_CAPTION = 0x00C00000u;
constexpr uint32_t WS_THICKFRAME = 0x00040000u;

// Frame a captioned window adds around its client area.
constexpr int32_t kFrameBorder = 8;
constexpr int32_t kCaptionHeight = 23;

constexpr int32_t kErrorClassAlreadyExists = 1410;
constexpr int32_t kErrorInvalidParameter = 87;

// A posted queue holds at most this many messages; a post beyond it fails.
constexpr uint32_t kMaxQueuedMessages = 10000;

using WindowProcedure = intptr_t (*)(WindowHandle window, uint32_t message, uintptr_t wParam,
                                     intptr_t lParam);

struct WindowMessage
{
    WindowHandle window = nullptr;
    uint32_t message = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
};

struct WindowRect
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// What a test (or a diagnostic) can see of a window.
struct WindowState
{
    bool visible = false;
    bool minimised = false;
    bool maximised = false;
    uint32_t style = 0;
    WindowRect outer; // screen coordinates
    int32_t clientWidth = 0;
    int32_t clientHeight = 0;
    uint32_t systemMenuOpens = 0; // default handling that would have opened the system menu
    uint32_t moveSizeLoops = 0;   // default handling of a system move or size command
    uint32_t screenSaverStarts = 0;
};

// Registers a class by name (at most 63 characters). 0, kErrorClassAlreadyExists, or
// kErrorInvalidParameter for a missing name or procedure.
int32_t RegisterWindowClass(const char* className, WindowProcedure procedure);
void UnregisterWindowClass(const char* className);

// The outer rectangle a window of this style needs for a client area of width x height at (0, 0).
WindowRect OuterRectForClient(uint32_t style, int32_t width, int32_t height);

// Creates a hidden top-level window of a registered class, owned by the calling thread. Null when
// the class is unknown or the size is negative. title is UTF-16, at most 127 units kept.
WindowHandle CreateHeadlessWindow(const char* className, const char16_t* title, uint32_t style, int32_t x,
                                  int32_t y, int32_t outerWidth, int32_t outerHeight);
// Sends WM_DESTROY to the window and forgets it; its queued messages are dropped.
bool DestroyHeadlessWindow(WindowHandle window);
bool IsWindowAlive(WindowHandle window);
bool GetWindowState(WindowHandle window, WindowState& state);
// Copies the title (terminated, cut to capacity - 1 units); false for an unknown window.
bool GetWindowTitle(WindowHandle window, char16_t* out, uint32_t capacity);
bool ShowHeadlessWindow(WindowHandle window, uint32_t showCommand);
// First live window in this process with that class and exactly that title.
WindowHandle FindWindowByClassAndTitle(const char* className, const char16_t* title);

// Restores and brings forward the window of that class and title: in this process directly,
// otherwise by a request to the process that owns it. False when no such window answers.
bool RaiseWindow(const char* className, const char16_t* title);
// The request half: asks whichever process owns such a window to raise it. False when nobody
// takes the request.
bool SendRaiseRequest(const char* className, const char16_t* title);

// The window that has the focus (null: some other program). A change of application sends
// WM_ACTIVATEAPP to the windows losing and gaining it.
void SetForegroundWindow(WindowHandle window);
WindowHandle GetForegroundWindow();
// The desktop: one fixed window that is never created, shown or destroyed.
WindowHandle GetDesktopWindow();

// Posting puts a message on the queue of the window's thread; false for an unknown window or a
// full queue.
bool PostWindowMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Posts WM_QUIT with the exit code to the calling thread's queue.
void PostQuit(int32_t exitCode);
// Calls the window's procedure at once, as the system does for sent messages.
intptr_t SendWindowMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Removes the oldest message of the calling thread's queue; false, without waiting, when empty.
bool TakeMessage(WindowMessage& message);
// Hands a taken message to its window's procedure (WM_QUIT and messages of gone windows: 0).
intptr_t DispatchWindowMessage(const WindowMessage& message);
// What the system does with a message the game leaves alone.
intptr_t DefaultWindowProcedure(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Mouse cursor: its screen position (set by tests), and whether a shape is shown. A window's
// default handling of WM_SETCURSOR shows the arrow; the game hides it by setting no shape.
void SetCursorScreenPosition(int32_t x, int32_t y);
void GetCursorScreenPosition(int32_t& x, int32_t& y);
bool ScreenToClient(WindowHandle window, int32_t& x, int32_t& y);
void SetCursorShown(bool shown);
bool IsCursorShown();

// The system resized a window's client area (the player dragged its frame); the outer rectangle
// keeps its top-left corner. False for an unknown window or a negative size.
bool SetWindowClientSize(WindowHandle window, int32_t width, int32_t height);
bool SetWindowStyle(WindowHandle window, uint32_t style);
bool SetWindowTitle(WindowHandle window, const char16_t* title);

// Told what happens to the windows and the cursor, so that a real desktop window can follow the
// headless one. One observer at a time; its calls come on the thread that made the change,
// outside the window system's lock, so it may call back in.
class WindowObserver
{
public:
    virtual void OnWindowCreated(WindowHandle window, const char* className) = 0;
    virtual void OnWindowShown(WindowHandle window, uint32_t showCommand) = 0;
    virtual void OnWindowStyleChanged(WindowHandle window, uint32_t style) = 0;
    virtual void OnWindowTitleChanged(WindowHandle window) = 0;
    // The window is gone by the time this comes; only its handle is left to compare.
    virtual void OnWindowDestroyed(WindowHandle window) = 0;
    virtual void OnCursorShown(bool shown) = 0;

protected:
    ~WindowObserver() = default;
};
// Null removes the observer.
void SetWindowObserver(WindowObserver* observer);

// The system's own events (a desktop window's input, focus and close): TakeMessage calls the
// source on the thread that installed it whenever the queue is empty, and the source posts what
// the events mean as window messages. Null removes it.
using SystemEventSource = void (*)(void* context);
void SetSystemEventSource(SystemEventSource source, void* context);

// Drops every window, class, queue and the foreground; for tests that start from nothing. The
// observer hears of every dropped window; it and the event source stay installed.
void ResetWindowSystem();
} // namespace platform
