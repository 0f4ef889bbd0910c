#include "platform/window_frame.h"

namespace platform
{
uint32_t GetWindowStyleBits(WindowHandle window)
{
    WindowState state;
    return GetWindowState(window, state) ? state.style : 0;
}

bool SetWindowStyleBits(WindowHandle, uint32_t)
{
    return true;
}

bool RefreshWindowFrame(WindowHandle)
{
    return true;
}
} // namespace platform
