#pragma once
#include <cstdint>

#include "platform/window_system.h"

// Window style and position changes the renderer makes for full screen. The style is kept on the
// window (a desktop window follows it); a headless window has no frame to redraw, so the refresh
// does nothing and reports success.
namespace platform
{
constexpr uint32_t kStyleFrameMask = 0x00CF0000u; // caption, system menu, sizing frame, min and max boxes
uint32_t GetWindowStyleBits(WindowHandle window);
// False for an unknown window.
bool SetWindowStyleBits(WindowHandle window, uint32_t style);
// Applies a style change without moving, sizing or restacking the window.
bool RefreshWindowFrame(WindowHandle window);
} // namespace platform
