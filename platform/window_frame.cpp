/*
 * Maps style calls onto the window system; an unknown window reads as style 0 and refreshing does
 * nothing.
 */
#include "platform/window_frame.h"

namespace platform
{
uint32_t GetWindowStyleBits(WindowHandle window)
{
    WindowState state;
    return GetWindowState(window, state) ? state.style : 0;
}

bool SetWindowStyleBits(WindowHandle window, uint32_t style)
{
    return SetWindowStyle(window, style);
}

bool RefreshWindowFrame(WindowHandle)
{
    return true;
}
} // namespace platform
