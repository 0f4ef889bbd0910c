#pragma once
// Test support for the desktop window: SDL on its offscreen video and dummy audio drivers (no
// display needed), the bridge up, the game's window made from settings as the entry makes it, and
// SDL events pushed and pumped as a frame's message pump would.
#include <SDL.h>

#include <gtest/gtest.h>

#include <cstring>

#include "app/platform/config_file.h"
#include "app/platform/platform_window.h"
#include "desktop/window_bridge.h"
#include "platform/scoped_temp_folder.h"
#include "platform/window_system.h"

namespace desktop_test
{
class DesktopTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PlatformWindow::ResetForTests();
        ASSERT_TRUE(desktop::StartWindowBridge(desktop::WindowBridgeOptions{})) << SDL_GetError();
    }
    void TearDown() override
    {
        desktop::StopWindowBridge();
        PlatformWindow::ResetForTests();
    }

    // The game's window as the entry makes it, with its desktop window.
    platform::WindowHandle MakeWindow(bool fullScreen = false, int32_t width = 800, int32_t height = 600,
                                      const char16_t* title = u"Test Game")
    {
        ConfigFile settings("", false);
        settings.fullScreen = fullScreen;
        settings.pendingWidth = width;
        settings.pendingHeight = height;
        PlatformWindow::Create(0, nullptr, 1, title, settings);
        return PlatformWindow::GetWindowHandle();
    }

    static uint32_t WindowId() { return SDL_GetWindowID(desktop::GetBridgeWindow()); }

    static void PushWindowEvent(uint8_t kind, int32_t data1 = 0, int32_t data2 = 0)
    {
        SDL_Event event = {};
        event.type = SDL_WINDOWEVENT;
        event.window.windowID = WindowId();
        event.window.event = kind;
        event.window.data1 = data1;
        event.window.data2 = data2;
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }

    static void PushKey(SDL_Scancode scancode, bool down, SDL_Keycode keycode = SDLK_UNKNOWN,
                        uint16_t modifiers = 0, bool repeat = false)
    {
        SDL_Event event = {};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.windowID = WindowId();
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.repeat = repeat ? 1 : 0;
        event.key.keysym.scancode = scancode;
        event.key.keysym.sym = keycode != SDLK_UNKNOWN ? keycode : SDL_GetKeyFromScancode(scancode);
        event.key.keysym.mod = modifiers;
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }

    static void PushText(const char* text)
    {
        SDL_Event event = {};
        event.type = SDL_TEXTINPUT;
        event.text.windowID = WindowId();
        std::strncpy(event.text.text, text, sizeof event.text.text - 1);
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }

    static void PushMotion(int32_t x, int32_t y)
    {
        SDL_Event event = {};
        event.type = SDL_MOUSEMOTION;
        event.motion.windowID = WindowId();
        event.motion.x = x;
        event.motion.y = y;
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }

    static void PushType(uint32_t type)
    {
        SDL_Event event = {};
        event.type = type;
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }

    // The window takes the focus as the player's click would give it.
    static void Focus(bool gained)
    {
        PushWindowEvent(gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST);
        PlatformWindow::PumpMessages();
    }

    platform::ScopedTempFolder runtimeFolder;
    platform::ScopedEnvironment runtime{"XDG_RUNTIME_DIR", runtimeFolder.Path().c_str()};
    platform::ScopedEnvironment video{"SDL_VIDEODRIVER", "offscreen"};
    platform::ScopedEnvironment audio{"SDL_AUDIODRIVER", "dummy"};
};
} // namespace desktop_test
