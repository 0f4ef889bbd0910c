#pragma once
#include <cstdint>

#include "platform/window_system.h"

// Window style and position changes the renderer makes for full screen. A headless window has
// no frame to change, so these do nothing and report success.
namespace platform
{
constexpr uint32_t kStyleFrameMask = 0x00CF0000u; // caption, system menu, sizing frame, min and max boxes
uint32_t GetWindowStyleBits(WindowHandle window);
bool SetWindowStyleBits(WindowHandle window, uint32_t style);
// Applies a style change without moving, sizing or restacking the window.
bool RefreshWindowFrame(WindowHandle window);
} // namespace platform
