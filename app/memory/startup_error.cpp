#include "app/memory/startup_error.h"

#include <cstdio>
#include <cstdlib>

#include "app/platform/platform_window.h"
#include "platform/window_system.h"

namespace
{
void WriteToStderr(const char* title, const char* text)
{
    std::fprintf(stderr, "%s: %s\n", title, text);
    std::fflush(stderr);
}

StartupErrorHandler g_handler = WriteToStderr;
bool g_runFailure = false;
bool g_runFailureEnds = false; // only while the entry runs the game
} // namespace

void SetStartupErrorHandler(StartupErrorHandler handler)
{
    g_handler = handler != nullptr ? handler : WriteToStderr;
}

void FailStartup(const char* title, const char* text)
{
    g_handler(title, text);
    std::exit(EXIT_FAILURE);
}

bool ReportRunFailure(const char* title, const char* text)
{
    if (!g_runFailureEnds)
        return false;
    g_handler(title, text);
    g_runFailure = true;
    // As the player's close button would; without a window quitting closes all the same.
    if (!platform::PostWindowMessage(PlatformWindow::GetWindowHandle(), platform::WM_CLOSE, 0, 0))
        platform::PostQuit(1);
    return true;
}

bool HasRunFailure()
{
    return g_runFailure;
}

void ClearRunFailure(bool ends)
{
    g_runFailure = false;
    g_runFailureEnds = ends;
}
