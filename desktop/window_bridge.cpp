/*
 * Joins the game's headless window to one real SDL window, in both directions. Changes the game
 * makes arrive through the WindowObserver methods and become SDL calls; SDL's events are drained
 * by PumpEvents and become posted messages, cursor moves and key states for the game. A single
 * WindowBridge, reached through Bridge(), holds the state that the free functions at the end work
 * on. StartWindowBridge has to succeed before the game creates its window, since the desktop
 * window is made in the creation notice. The Push functions feed made-up input into the same SDL
 * queue, so it takes the path of real input.
 */
#include "desktop/window_bridge.h"


#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "app/input/input_backend.h"
#include "app/platform/platform_window.h"
#include "core/text/utf8.h"
#include "desktop/sdl_input_backend.h"
#include "desktop/sdl_key_table.h"
#include "desktop/sdl_message_box.h"
#include "desktop/sdl_sound_output.h"
#include "platform/debug_output.h"
#include "platform/message_box.h"

namespace desktop
{
namespace
{
constexpr uint32_t kKeyUpMessage = 0x0101;
constexpr uint32_t kMouseMoveMessage = 0x0200;
constexpr intptr_t kHitNowhere = 0;
constexpr intptr_t kHitClient = 1;
// Key message words: one stroke; bit 30 says the key was down before, bit 31 that it goes up.
constexpr intptr_t kKeyDownWord = 1;
constexpr intptr_t kKeyRepeatWord = intptr_t(0x40000001u);
constexpr intptr_t kKeyUpWord = intptr_t(0xC0000001u);

// What every device notice points at: a device-interface arrival or removal.
const input::DeviceBroadcastHeader kDeviceInterfaceNotice = {sizeof(input::DeviceBroadcastHeader),
                                                             input::DBT_DEVTYP_DEVICEINTERFACE, 0};

// The format must take exactly one string. A null value prints as empty, and a line over 511
// characters is cut.
void Say(const char* format, const char* value)
{
    char line[512];
    std::snprintf(line, sizeof line, format, value != nullptr ? value : "");
    platform::DebugOutput(line);
}

// Between calls m_window and m_game are either both set or both null: they are filled together
// when the game's window appears and cleared together when it is destroyed or the bridge stops.
class WindowBridge final : public platform::WindowObserver
{
public:
    bool Start(const WindowBridgeOptions& options);
    void Stop();
    bool IsUp() const { return m_up; }
    SDL_Window* GetWindow() const { return m_window; }
    platform::WindowHandle GetGameWindow() const { return m_game; }
    // The mask keeps any code inside the table: 0x1A0 reads entry 0xA0.
    bool IsKeyDown(uint32_t virtualKey) const { return m_keys[virtualKey & 0xFF]; }

    void OnWindowCreated(platform::WindowHandle window, const char* className) override;
    void OnWindowShown(platform::WindowHandle window, uint32_t showCommand) override;
    void OnWindowStyleChanged(platform::WindowHandle window, uint32_t style) override;
    void OnWindowTitleChanged(platform::WindowHandle window) override;
    void OnWindowDestroyed(platform::WindowHandle window) override;
    void OnCursorShown(bool shown) override;
    bool ApplyMode(bool fullScreen, int width, int height, int refresh);
    bool PlayInWindow(int display, int width, int height, const char* why);

    static void PumpEvents(void* self);

private:
    void Translate(const SDL_Event& event);
    void TranslateWindowEvent(const SDL_WindowEvent& event);
    void TranslateKey(const SDL_KeyboardEvent& event);
    void TranslateText(const char* text);
    void MoveCursor(int32_t clientX, int32_t clientY, intptr_t hit);
    void Post(uint32_t message, uintptr_t wParam, intptr_t lParam);
    void SetKey(uint32_t virtualKey, bool down);
    void ClearKeys();
    // Applies an SDL change to the headless window without echoing it back to SDL.
    void ShowGameWindow(uint32_t showCommand);
    void FollowStyle(uint32_t style);
    void FollowScreenSaver(uint32_t style);

    WindowBridgeOptions m_options;
    bool m_up = false;
    // True while an SDL change is being applied to the headless window; OnWindowShown returns
    // early then, which breaks the loop between the two windows.
    bool m_applying = false;
    SDL_Window* m_window = nullptr;
    platform::WindowHandle m_game = nullptr;
    // Indexed by virtual key. Left and right modifiers have their own entries, and the generic
    // ones are worked out from them in SetKey.
    bool m_keys[256] = {};
    bool m_altGrDown = false;
    // Set once the graphics have put the window in a mode: a popup style keeps it.
    bool m_modeChosen = false;
};

// Built on first use and kept after Stop, so the bridge can be started again.
WindowBridge& Bridge()
{
    static WindowBridge bridge;
    return bridge;
}

// The window is looked up when a box is shown, as it may not exist yet or may be gone; the pointer
// is null then.
bool PresentBox(void*, const char* text, const char* caption, uint32_t style, int32_t& answer)
{
    return ShowSdlMessageBox(Bridge().GetWindow(), text, caption, style, answer);
}

// Returns false with SDL shut down again when there is no usable display, and the game goes on
// headless. A second call while the bridge is up returns true and ignores its options.
bool WindowBridge::Start(const WindowBridgeOptions& options)
{
    if (m_up)
        return true;
    // The game's own SIGINT and SIGTERM handlers close the window; SDL's would only duplicate them.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
    {
        // The error text is read before SDL_Quit, which may clear it.
        Say("window: SDL cannot start (%s); running headless\n", SDL_GetError());
        SDL_Quit();
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!AcceptVideoDriver(driver, std::getenv("SDL_VIDEODRIVER")))
    {
        Say("window: no display found (SDL video driver \"%s\"); running headless\n", driver);
        SDL_Quit();
        return false;
    }
    // The game rests its pads itself while it is in the background, so SDL may keep them moving.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // Without joysticks the game just hears of none, without haptics it makes no effects.
    SDL_InitSubSystem(SDL_INIT_JOYSTICK);
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
    SDL_InitSubSystem(SDL_INIT_HAPTIC);
    // Typed text is taken while the window has the focus, not from the start.
    SDL_StopTextInput();

    // The options are stored before the observer is set, because OnWindowCreated reads them.
    m_options = options;
    m_up = true;
    m_applying = false;
    ClearKeys();
    platform::SetWindowObserver(this);
    platform::SetSystemEventSource(&WindowBridge::PumpEvents, this);
    platform::SetMessageBoxPresenter(&PresentBox, nullptr, !IsHeadlessVideoDriver(driver));
    return true;
}

// Hooks come off first, so that no callback reaches the bridge while its window and devices are
// being torn down.
void WindowBridge::Stop()
{
    if (!m_up)
        return;
    platform::SetMessageBoxPresenter(nullptr, nullptr);
    platform::SetSystemEventSource(nullptr, nullptr);
    platform::SetWindowObserver(nullptr);
    // The input devices are closed while SDL still runs; their handles mean nothing after
    // SDL_Quit.
    GetSdlDeviceBackend().CloseAll();
    if (m_window != nullptr)
        SDL_DestroyWindow(m_window);
    m_window = nullptr;
    m_game = nullptr;
    m_modeChosen = false;
    ClearKeys();
    m_up = false;
    // SDL_Quit ends every SDL subsystem, audio included, whoever started it, so other users of SDL
    // must be finished by now.
    SDL_Quit();
}

void WindowBridge::OnWindowCreated(platform::WindowHandle window, const char* className)
{
    // One desktop window, for the game's own.
    if (m_window != nullptr || std::strcmp(className, PlatformWindow::kClassName) != 0)
        return;
    platform::WindowState state;
    char16_t title[128];
    if (!platform::GetWindowState(window, state) || !platform::GetWindowTitle(window, title, 128))
        return;
    // One UTF-16 unit needs at most 3 bytes in UTF-8, a surrogate pair 4 for its two, so a full
    // title and its terminator fit.
    char utf8[128 * 3 + 1];
    Utf16ToUtf8(title, utf8, sizeof utf8);
    // SDL gets a size of at least 1x1 even when the client area is still empty. The window is made
    // hidden and appears with the first show command.
    m_window = SDL_CreateWindow(
        utf8, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, state.clientWidth > 0 ? state.clientWidth : 1,
        state.clientHeight > 0 ? state.clientHeight : 1, DesktopWindowFlags(state.style, m_options.openGl));
    // m_game stays null here, so Post drops its messages, and a later window of the same class
    // gets another try.
    if (m_window == nullptr)
    {
        Say("window: SDL cannot make the window (%s); running headless\n", SDL_GetError());
        return;
    }
    m_game = window;
    FollowScreenSaver(state.style);
}

void WindowBridge::OnWindowShown(platform::WindowHandle window, uint32_t showCommand)
{
    if (window != m_game || m_window == nullptr || m_applying)
        return;
    switch (showCommand)
    {
    // The hide command.
    case 0:
        SDL_HideWindow(m_window);
        break;
    case platform::SW_SHOWMINIMIZED:
        // The window may still be hidden from its creation, so it is shown before it is minimised.
        SDL_ShowWindow(m_window);
        SDL_MinimizeWindow(m_window);
        break;
    case platform::SW_SHOWMAXIMIZED:
        SDL_ShowWindow(m_window);
        SDL_MaximizeWindow(m_window);
        break;
    case platform::SW_SHOWNORMAL:
        // Also what a second copy's raise request comes as: restored and in front.
        SDL_ShowWindow(m_window);
        SDL_RestoreWindow(m_window);
        SDL_RaiseWindow(m_window);
        break;
    default:
        SDL_ShowWindow(m_window);
        break;
    }
}

void WindowBridge::OnWindowStyleChanged(platform::WindowHandle window, uint32_t style)
{
    if (window == m_game && m_window != nullptr)
        FollowStyle(style);
}

// Full screen keeps the screen saver from starting; a window leaves it to the system.
void WindowBridge::FollowScreenSaver(uint32_t style)
{
    if ((style & platform::WS_POPUP) != 0)
        SDL_DisableScreenSaver();
    else
        SDL_EnableScreenSaver();
}

// A popup covers the desktop; a framed window gets its frame and sizing back.
void WindowBridge::FollowStyle(uint32_t style)
{
    FollowScreenSaver(style);
    const bool popup = (style & platform::WS_POPUP) != 0;
    // After ApplyMode has picked a mode, a popup style must not replace it with desktop-sized full
    // screen. A framed style does leave full screen, whatever was chosen.
    if (!popup || !m_modeChosen)
        SDL_SetWindowFullscreen(m_window, popup ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    if (!popup)
    {
        SDL_SetWindowBordered(m_window, (style & platform::WS_CAPTION) != 0 ? SDL_TRUE : SDL_FALSE);
        SDL_SetWindowResizable(m_window, (style & platform::WS_THICKFRAME) != 0 ? SDL_TRUE : SDL_FALSE);
    }
}

// Fails when there is no window or SDL will not leave full screen. A full-screen mode that cannot
// be had is no failure: PlayInWindow takes over and returns true.
bool WindowBridge::ApplyMode(bool fullScreen, int width, int height, int refresh)
{
    if (m_window == nullptr)
    {
        platform::DebugOutput("window: no window to put in a mode\n");
        return false;
    }
    if (!fullScreen)
    {
        if (SDL_SetWindowFullscreen(m_window, 0) != 0)
        {
            Say("window: SDL cannot leave full screen (%s)\n", SDL_GetError());
            return false;
        }
        if (width > 0 && height > 0)
            SDL_SetWindowSize(m_window, width, height);
        m_modeChosen = true;
        return true;
    }
    // SDL answers -1 when it cannot tell the display; the first one is used then.
    const int display = std::max(0, SDL_GetWindowDisplayIndex(m_window));
    SDL_DisplayMode chosen{};
    bool found = false;
    for (int i = 0, count = SDL_GetNumDisplayModes(display); i < count; ++i)
    {
        SDL_DisplayMode mode;
        if (!GetListedDisplayMode(display, i, &mode) || mode.w != width || mode.h != height)
            continue;
        // The first mode of the right size is kept until one with the wanted refresh rate replaces
        // it. With 144, 120 and 60 Hz listed in that order, asking for 60 ends on 60, while asking
        // for 75 stays on 144.
        if (!found || mode.refresh_rate == refresh)
            chosen = mode;
        found = true;
    }
    if (!found)
        return PlayInWindow(display, width, height, "the display has no such mode for full screen");
    // The mode is set first because SDL uses the window's stored mode on entering full screen.
    if (SDL_SetWindowDisplayMode(m_window, &chosen) != 0 || SDL_SetWindowFullscreen(m_window, SDL_WINDOW_FULLSCREEN) != 0)
    {
        const std::string why = std::string("SDL cannot go full screen (") + SDL_GetError() + ")";
        return PlayInWindow(display, width, height, why.c_str());
    }
    m_modeChosen = true;
    return true;
}

// Settings that ask for a full-screen mode this display cannot give (most laptop panels and
// virtual displays list only their own size) would otherwise keep the game from starting at all:
// it plays in a window of that size instead, or the largest of its shape that fits the display.
bool WindowBridge::PlayInWindow(int display, int width, int height, const char* why)
{
    // Full screen is left first, so the size set below applies to an ordinary window.
    SDL_SetWindowFullscreen(m_window, 0);
    int windowWidth = width, windowHeight = height;
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(display, &usable) == 0 && usable.w > 0 && usable.h > 0 &&
        (width > usable.w || height > usable.h))
    {
        // The smaller ratio keeps the shape and fits both sides: 1600x1200 in a usable area of
        // 1280x600 gives 0.8 and 0.5, so the window becomes 800x600.
        const double scale = std::min(double(usable.w) / width, double(usable.h) / height);
        windowWidth = std::max(1, int(width * scale));
        windowHeight = std::max(1, int(height * scale));
    }
    if (windowWidth > 0 && windowHeight > 0)
        SDL_SetWindowSize(m_window, windowWidth, windowHeight);
    char line[256];
    std::snprintf(line, sizeof line, "window: full screen %dx%d: %s; playing in a window of %dx%d\n", width, height, why,
                  windowWidth, windowHeight);
    platform::DebugOutput(line);
    // Counts as a chosen mode too, so a popup style set afterwards does not send the window back
    // to full screen.
    m_modeChosen = true;
    return true;
}

void WindowBridge::OnWindowTitleChanged(platform::WindowHandle window)
{
    char16_t title[128];
    if (window != m_game || m_window == nullptr || !platform::GetWindowTitle(window, title, 128))
        return;
    char utf8[128 * 3 + 1];
    Utf16ToUtf8(title, utf8, sizeof utf8);
    SDL_SetWindowTitle(m_window, utf8);
}

// With both handles cleared, the next window of the game's class gets a new desktop window. Held
// keys are dropped, as their releases may never come.
void WindowBridge::OnWindowDestroyed(platform::WindowHandle window)
{
    if (window != m_game)
        return;
    if (m_window != nullptr)
        SDL_DestroyWindow(m_window);
    m_window = nullptr;
    m_game = nullptr;
    m_modeChosen = false;
    ClearKeys();
}

void WindowBridge::OnCursorShown(bool shown)
{
    SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
}

// Empties SDL's queue first and refreshes the input devices once afterwards, so the refresh
// already sees every pad added or removed in this pass.
void WindowBridge::PumpEvents(void* self)
{
    WindowBridge& bridge = *static_cast<WindowBridge*>(self);
    SDL_Event event;
    while (SDL_PollEvent(&event) == 1)
        bridge.Translate(event);
    GetSdlDeviceBackend().Refresh();
}

// Messages are dropped while there is no game window, for instance when SDL reports a pad before
// the window exists.
void WindowBridge::Post(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (m_game != nullptr)
        platform::PostWindowMessage(m_game, message, wParam, lParam);
}

void WindowBridge::Translate(const SDL_Event& event)
{
    switch (event.type)
    {
    case SDL_QUIT:
        Post(platform::WM_CLOSE, 0, 0);
        break;
    case SDL_WINDOWEVENT:
        TranslateWindowEvent(event.window);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        TranslateKey(event.key);
        break;
    case SDL_TEXTINPUT:
        TranslateText(event.text.text);
        break;
    case SDL_MOUSEMOTION:
        if (m_window != nullptr && event.motion.windowID == SDL_GetWindowID(m_window))
            MoveCursor(event.motion.x, event.motion.y, kHitClient);
        break;
    case SDL_JOYDEVICEADDED:
        // Opened here, on the main thread, before the game's enumeration hears of it.
        GetSdlDeviceBackend().OnJoystickAdded(event.jdevice.which);
        Post(input::WM_DEVICECHANGE, input::DBT_DEVICEARRIVAL,
             reinterpret_cast<intptr_t>(&kDeviceInterfaceNotice));
        break;
    case SDL_CONTROLLERDEVICEADDED:
        // A pad that SDL knows as a controller raises this as well as the joystick event, so the
        // game may hear of one arrival twice. The device itself is opened in the joystick case.
        Post(input::WM_DEVICECHANGE, input::DBT_DEVICEARRIVAL,
             reinterpret_cast<intptr_t>(&kDeviceInterfaceNotice));
        break;
    case SDL_JOYDEVICEREMOVED:
        GetSdlDeviceBackend().OnJoystickRemoved(event.jdevice.which);
        Post(input::WM_DEVICECHANGE, input::DBT_DEVICEREMOVECOMPLETE,
             reinterpret_cast<intptr_t>(&kDeviceInterfaceNotice));
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        Post(input::WM_DEVICECHANGE, input::DBT_DEVICEREMOVECOMPLETE,
             reinterpret_cast<intptr_t>(&kDeviceInterfaceNotice));
        break;
    case SDL_AUDIODEVICEADDED:
    case SDL_AUDIODEVICEREMOVED:
        // There may be no sound output at the moment; the event is ignored then.
        if (SdlSoundOutput* output = GetSdlSoundOutput())
            output->OnDeviceEvent(event.adevice);
        break;
    default:
        break;
    }
}

void WindowBridge::TranslateWindowEvent(const SDL_WindowEvent& event)
{
    // Events of other SDL windows are ignored, as are late ones for a window already destroyed.
    if (m_window == nullptr || event.windowID != SDL_GetWindowID(m_window))
        return;
    switch (event.event)
    {
    case SDL_WINDOWEVENT_CLOSE:
        // The close box: the game shuts down and the window stays until it has.
        Post(platform::WM_CLOSE, 0, 0);
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        platform::SetForegroundWindow(m_game);
        SDL_StartTextInput();
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        // The foreground is given up only if the game's window holds it, so another headless
        // window keeps its claim.
        if (platform::GetForegroundWindow() == m_game)
            platform::SetForegroundWindow(nullptr);
        // Releases after this point go to another program, so keys held now would seem stuck down.
        // The table is cleared without key-up messages being posted.
        ClearKeys();
        SDL_StopTextInput();
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        // These three go through ShowGameWindow to avoid an echo: a restore reported back as
        // SW_SHOWNORMAL would make OnWindowShown raise the window again.
        ShowGameWindow(platform::SW_SHOWMINIMIZED);
        break;
    case SDL_WINDOWEVENT_MAXIMIZED:
        ShowGameWindow(platform::SW_SHOWMAXIMIZED);
        break;
    case SDL_WINDOWEVENT_RESTORED:
        ShowGameWindow(platform::SW_SHOWNORMAL);
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        platform::SetWindowClientSize(m_game, event.data1, event.data2);
        break;
    case SDL_WINDOWEVENT_ENTER:
    {
        int x = 0;
        int y = 0;
        // The enter event carries no position, so SDL is asked for it.
        SDL_GetMouseState(&x, &y);
        MoveCursor(x, y, kHitClient);
        break;
    }
    case SDL_WINDOWEVENT_LEAVE:
        // Somewhere off the client area: the default handling shows the arrow again.
        MoveCursor(-1, -1, kHitNowhere);
        break;
    default:
        break;
    }
}

// The flag covers notices raised while ShowHeadlessWindow runs, so that call has to stay between
// the two assignments.
void WindowBridge::ShowGameWindow(uint32_t showCommand)
{
    m_applying = true;
    platform::ShowHeadlessWindow(m_game, showCommand);
    m_applying = false;
}

void WindowBridge::MoveCursor(int32_t clientX, int32_t clientY, intptr_t hit)
{
    platform::WindowState state;
    if (m_game == nullptr || !platform::GetWindowState(m_game, state))
        return;
    // The client origin on the screen: the outer corner plus the frame the style adds.
    const platform::WindowRect frame = platform::OuterRectForClient(state.style, 0, 0);
    // frame is the outer rectangle around an empty client area at 0,0, so its left and top are
    // zero or negative. With outer.left 100 and frame.left -8, the client area starts at 108, and
    // client x 20 lands on 128.
    platform::SetCursorScreenPosition(state.outer.left - frame.left + clientX,
                                      state.outer.top - frame.top + clientY);
    Post(platform::WM_SETCURSOR, reinterpret_cast<uintptr_t>(m_game),
         hit | (intptr_t(kMouseMoveMessage) << 16));
}

// Works out the generic modifiers again after every change: with both Shift keys held, releasing
// one leaves the generic Shift down. The code must be below 256, as it is not masked here.
void WindowBridge::SetKey(uint32_t virtualKey, bool down)
{
    m_keys[virtualKey] = down;
    m_keys[kVirtualShift] = m_keys[kVirtualLeftShift] || m_keys[kVirtualRightShift];
    // AltGr comes as Control with Alt, though neither Control key is down.
    m_keys[kVirtualControl] = m_keys[kVirtualLeftControl] || m_keys[kVirtualRightControl] || m_altGrDown;
    m_keys[kVirtualAlt] = m_keys[kVirtualLeftAlt] || m_keys[kVirtualRightAlt];
}

void WindowBridge::ClearKeys()
{
    for (bool& key : m_keys)
        key = false;
    m_altGrDown = false;
}

void WindowBridge::TranslateKey(const SDL_KeyboardEvent& event)
{
    const uint32_t key = VirtualKeyForKey(event.keysym.scancode, event.keysym.sym);
    // Keys without a virtual key code are ignored.
    if (key == 0)
        return;
    const bool down = event.state == SDL_PRESSED;
    // Updated before SetKey, which reads the flag to work out the generic Control. A release makes
    // down false and so clears it.
    if (key == kVirtualRightAlt)
        m_altGrDown = down && IsAltGr(event.keysym.scancode, event.keysym.sym, event.keysym.mod);
    SetKey(key, down);

    // The messages name a modifier by its generic code, as the system's do.
    const uint32_t generic = GenericModifierOf(key);
    // The table and the message differ on purpose: a left Shift press marks the left entry in
    // m_keys, but the message carries the generic Shift code.
    const uintptr_t wParam = generic != 0 ? generic : key;
    if (!down)
    {
        Post(kKeyUpMessage, wParam, kKeyUpWord);
        return;
    }
    Post(platform::WM_KEYDOWN, wParam, event.repeat != 0 ? kKeyRepeatWord : kKeyDownWord);
    // Alt and F10 are the system menu's keys as well.
    if (wParam == kVirtualAlt || wParam == kVirtualF10)
        Post(platform::WM_SYSKEYDOWN, wParam, event.repeat != 0 ? kKeyRepeatWord : kKeyDownWord);
}

void WindowBridge::TranslateText(const char* text)
{
    char16_t units[SDL_TEXTINPUTEVENT_TEXT_SIZE * 2];
    const uint32_t count = Utf8ToUtf16Units(text, SDL_TEXTINPUTEVENT_TEXT_SIZE, units);
    // One message per UTF-16 unit: a character past U+FFFF arrives as two, high surrogate first.
    for (uint32_t i = 0; i < count; ++i)
        Post(input::WM_CHAR, units[i], kKeyDownWord);
}
} // namespace

// Stops at a zero byte or after maxBytes, whichever comes first, and returns the number of units;
// no terminator is written. No byte yields more than one unit, so out needs room for maxBytes
// units.
uint32_t Utf8ToUtf16Units(const char* text, uint32_t maxBytes, char16_t* out)
{
    uint32_t count = 0;
    uint32_t i = 0;
    // Reads past the end give 0, which is no continuation byte, so a character cut off by maxBytes
    // is rejected without reading outside the text.
    const auto byte = [&](uint32_t at) { return at < maxBytes ? uint8_t(text[at]) : uint8_t(0); };
    while (i < maxBytes && text[i] != 0)
    {
        const uint8_t lead = byte(i);
        // The top bits of the first byte give the length: 0xE2 >> 4 is 14, so three bytes. A stray
        // continuation byte such as 0x80 matches none and gets 0.
        uint32_t length = lead < 0x80         ? 1
                          : (lead >> 5) == 6  ? 2
                          : (lead >> 4) == 14 ? 3
                          : (lead >> 3) == 30 ? 4
                                              : 0;
        uint32_t code = length == 1   ? lead
                        : length == 2 ? lead & 0x1F
                        : length == 3 ? lead & 0x0F
                                      : lead & 0x07;
        for (uint32_t k = 1; k < length; ++k)
        {
            const uint8_t next = byte(i + k);
            if ((next & 0xC0) != 0x80)
            {
                length = 0;
                break;
            }
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and codes past the last plane are not characters.
        static const uint32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
        // The bytes C0 80 decode to 0, below the least value of 0x80 for two bytes, and are
        // refused as overlong.
        if (length == 0 || code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        {
            out[count++] = 0xFFFD;
            // Moves on by one byte, not by the claimed length, so a good character after a broken
            // one survives: E2 41 gives U+FFFD and then "A".
            i += 1;
            continue;
        }
        if (code >= 0x10000)
        {
            // U+1F600 becomes 0xF600 here; its upper bits 0x3D give D83D and its lower ten bits
            // 0x200 give DE00.
            code -= 0x10000;
            out[count++] = char16_t(0xD800 + (code >> 10));
            out[count++] = char16_t(0xDC00 + (code & 0x3FF));
        }
        else
        {
            out[count++] = char16_t(code);
        }
        i += length;
    }
    return count;
}

uint32_t DesktopWindowFlags(uint32_t style, bool openGl)
{
    // Hidden at first, so nothing appears before the game shows its own window.
    uint32_t flags = SDL_WINDOW_HIDDEN;
    if ((style & platform::WS_POPUP) != 0)
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    else if ((style & platform::WS_THICKFRAME) != 0)
        flags |= SDL_WINDOW_RESIZABLE;
    if (openGl)
        flags |= SDL_WINDOW_OPENGL;
    return flags;
}

bool IsHeadlessVideoDriver(const char* driver)
{
    return driver != nullptr && (strcasecmp(driver, "offscreen") == 0 || strcasecmp(driver, "dummy") == 0);
}

// Takes a driver with a real display at once. A headless one counts only if the requested
// comma-separated list names it, so that SDL falling back to it is not mistaken for a display.
bool AcceptVideoDriver(const char* driver, const char* requested)
{
    if (driver == nullptr)
        return false;
    if (!IsHeadlessVideoDriver(driver))
        return true;
    if (requested == nullptr)
        return false;
    const size_t length = std::strlen(driver);
    for (const char* p = requested; *p != 0;)
    {
        const char* end = std::strchr(p, ',');
        const size_t n = end != nullptr ? size_t(end - p) : std::strlen(p);
        // Lengths are compared first, so a mere prefix does not match. With "wayland,dummy" and
        // the driver "dummy", the first entry fails on 7 against 5 and the second matches.
        if (n == length && strncasecmp(p, driver, n) == 0)
            return true;
        if (end == nullptr)
            break;
        p = end + 1;
    }
    return false;
}

bool StartWindowBridge(const WindowBridgeOptions& options)
{
    return Bridge().Start(options);
}

void StopWindowBridge()
{
    Bridge().Stop();
}

bool IsWindowBridgeUp()
{
    return Bridge().IsUp();
}

// A listed mode without a size takes the desktop's size, and its refresh rate too if it has none.
// The result is false when SDL refuses the index or no positive size is found.
bool GetListedDisplayMode(int display, int index, SDL_DisplayMode* mode)
{
    if (SDL_GetDisplayMode(display, index, mode) != 0)
        return false;
    SDL_DisplayMode desktop;
    if ((mode->w <= 0 || mode->h <= 0) && SDL_GetDesktopDisplayMode(display, &desktop) == 0)
    {
        mode->w = desktop.w;
        mode->h = desktop.h;
        if (mode->refresh_rate == 0)
            mode->refresh_rate = desktop.refresh_rate;
    }
    return mode->w > 0 && mode->h > 0;
}

bool ApplyBridgeWindowMode(bool fullScreen, int width, int height, int refresh)
{
    return Bridge().ApplyMode(fullScreen, width, height, refresh);
}

SDL_Window* GetBridgeWindow()
{
    return Bridge().GetWindow();
}

platform::WindowHandle GetBridgedGameWindow()
{
    return Bridge().GetGameWindow();
}

// Queues the event for the next PumpEvents, so IsBridgeKeyDown does not change until then. False
// when there is no window, no matching key or SDL does not take the event.
bool PushBridgeKeyEvent(uint32_t virtualKey, bool down)
{
    SDL_Window* window = Bridge().GetWindow();
    if (window == nullptr || virtualKey == 0)
        return false;
    // The key itself, else the left one of a generic modifier.
    SDL_Scancode found = SDL_SCANCODE_UNKNOWN;
    // The first pass looks for the exact code and the second for a key whose generic modifier it
    // is. SDL numbers the left modifiers below the right ones, so the generic Shift finds left
    // Shift first.
    for (int pass = 0; pass < 2 && found == SDL_SCANCODE_UNKNOWN; ++pass)
        for (int code = 1; code < SDL_NUM_SCANCODES; ++code)
        {
            const uint32_t key = VirtualKeyForScancode(SDL_Scancode(code));
            if (key != 0 && (pass == 0 ? key : GenericModifierOf(key)) == virtualKey)
            {
                found = SDL_Scancode(code);
                break;
            }
        }
    if (found == SDL_SCANCODE_UNKNOWN)
        return false;
    SDL_Event event;
    // Zeroing also leaves the repeat count and modifier state at 0, so a press is posted as a
    // first stroke.
    SDL_zero(event);
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.timestamp = SDL_GetTicks();
    event.key.windowID = SDL_GetWindowID(window);
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = found;
    event.key.keysym.sym = SDL_GetKeyFromScancode(found);
    return SDL_PushEvent(&event) == 1;
}

// Splits the text over as many events as it needs; empty text succeeds without any. If a later
// push fails, the earlier pieces stay queued.
bool PushBridgeText(const std::string& text)
{
    SDL_Window* window = Bridge().GetWindow();
    if (window == nullptr)
        return false;
    // An event holds a little less than its text field, cut only between characters.
    constexpr size_t kMaxBytes = SDL_TEXTINPUTEVENT_TEXT_SIZE - 1;
    for (size_t at = 0; at < text.size();)
    {
        size_t run = std::min(kMaxBytes, text.size() - at);
        // Steps back while the next piece would start inside a character. With a limit of 31 and a
        // three-byte character at bytes 30 to 32, the run shrinks to 30 and the whole character
        // goes into the next event.
        while (at + run < text.size() && run > 0 && (uint8_t(text[at + run]) & 0xC0) == 0x80)
            --run;
        // A full run of continuation bytes has no place to cut, so such text is refused.
        if (run == 0)
            return false;
        SDL_Event event;
        SDL_zero(event);
        event.type = SDL_TEXTINPUT;
        event.text.timestamp = SDL_GetTicks();
        event.text.windowID = SDL_GetWindowID(window);
        std::memcpy(event.text.text, text.data() + at, run);
        if (SDL_PushEvent(&event) != 1)
            return false;
        at += run;
    }
    return true;
}

// Answers from the table that translated events fill, not from the keyboard itself, and reads as
// up once the window has lost the focus.
bool IsBridgeKeyDown(uint32_t virtualKey)
{
    return Bridge().IsKeyDown(virtualKey);
}
} // namespace desktop
