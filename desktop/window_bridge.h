#pragma once
#include <cstdint>
#include <string>

#include <SDL.h>

#include "platform/window_system.h"

// The desktop window: an SDL window that follows the game's headless window (created, shown,
// full screen, titled and destroyed with it) and whose events come back as the window messages
// the game already handles. The keys it pumps are kept as a virtual-key table for the SDL input
// backend. Everything runs on the main thread.
namespace desktop
{
struct WindowBridgeOptions
{
    // The graphics backend draws with OpenGL into the window.
    bool openGl = false;
};

// Starts SDL's video, joystick, game-controller and haptic parts and installs the bridge into the window system and the
// message boxes. False, after one line on stderr, when SDL cannot start or finds no display: the
// game then runs headless as before. True at once when the bridge is up already.
bool StartWindowBridge(const WindowBridgeOptions& options);
// Destroys the SDL window, takes the bridge out again and shuts SDL down; the headless window
// stays.
void StopWindowBridge();
bool IsWindowBridgeUp();

// The SDL window attached to the game window; null while there is none.
SDL_Window* GetBridgeWindow();
// The headless window the SDL window follows; null while there is none.
platform::WindowHandle GetBridgedGameWindow();

// Puts a key event for this virtual-key code into SDL's queue, as the keyboard would, addressed to
// the bridge's window (the key's place on a US keyboard; Shift, Control and Alt as their left
// keys). The next pump translates it. False without a window or for a code no key has.
bool PushBridgeKeyEvent(uint32_t virtualKey, bool down);
// Puts typed text (UTF-8) in SDL's queue as its text-input events, as a player's keyboard would;
// false when no desktop window is up.
bool PushBridgeText(const std::string& text);

// Whether the pumped key events leave the key of this virtual-key code down. The table empties
// when the window loses the focus.
bool IsBridgeKeyDown(uint32_t virtualKey);

// The SDL window's flags for a game window of this style: hidden until the game shows it, a popup
// as desktop full screen (until the graphics backend picks a mode), a sizing frame resizable.
uint32_t DesktopWindowFlags(uint32_t style, bool openGl);

// The UTF-16 units of SDL's UTF-8 text (at most maxBytes bytes, or up to its terminator): a
// character past the 16-bit range becomes its two surrogates, a byte that starts no valid
// character U+FFFD. out holds maxBytes units at least; the count written is returned.
uint32_t Utf8ToUtf16Units(const char* text, uint32_t maxBytes, char16_t* out);

// The display's mode of this index, as SDL lists it; a mode of no size (what the offscreen driver
// lists) is the desktop's. False past the last one.
bool GetListedDisplayMode(int display, int index, SDL_DisplayMode* mode);

// Puts the window in a graphics reset's mode: full screen in the display's mode of this size (the
// refresh rate when one of that size has it), or windowed at this size (zero keeps the window's).
// False, after one line, without a window or with no mode of that size; the window is left as it was.
bool ApplyBridgeWindowMode(bool fullScreen, int width, int height, int refresh);

// SDL's drivers that draw nowhere: offscreen and dummy.
bool IsHeadlessVideoDriver(const char* driver);
// What stands between a headless video driver and a window: offscreen and dummy are taken only
// when SDL_VIDEODRIVER (the value given, a comma-separated list) asks for them.
bool AcceptVideoDriver(const char* driver, const char* requested);
} // namespace desktop
