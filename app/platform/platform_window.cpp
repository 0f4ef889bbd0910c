#include "app/platform/platform_window.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "app/platform/config_file.h"
#include "core/text/fixed_string.h"
#include "core/text/fnv.h"
#include "core/text/fixed_wide_string.h"
#include "platform/debug_output.h"
#include "platform/instance_lock.h"
#include "platform/user_folders.h"

bool PlatformWindow::s_fullScreen = false;
bool PlatformWindow::s_oldSystem = false;

namespace
{
constexpr uint32_t kMaxWorkingFolder = 260;
constexpr uint32_t kMaxInstanceName = 15;
constexpr uint32_t kShowWindowed = 5;

struct HookEntry
{
    PlatformWindow::MessageHook hook;
    void* userData;
};

struct WindowGlobals
{
    platform::WindowHandle window = nullptr;
    bool closeRequested = false;
    bool applicationActive = false;
    HookEntry hooks[PlatformWindow::kMaxHooks] = {};
    uint32_t hookCount = 0;
    FixedWideStringN<PlatformWindow::kTitleCapacity> title;
    char programFolder[PlatformWindow::kProgramFolderCapacity] = {};
    FixedStringN<PlatformWindow::kFileSystemRootCapacity> fileSystemRoot;
    int32_t instanceLock = -1;
    char instanceLockName[kMaxInstanceName + 16] = {};
};

WindowGlobals& Globals()
{
    static WindowGlobals globals;
    return globals;
}

const char16_t kDefaultTitle[] = u"Dov Game Window";
} // namespace

bool PlatformWindow::CheckSingleInstance(const char* name, const char16_t* title, platform::InstanceLockHolder* holder)
{
    char lockName[kMaxInstanceName + 1] = {};
    if (name != nullptr)
        std::memcpy(lockName, name, strnlen(name, kMaxInstanceName));
    // One copy a settings folder: two players on one machine, each with a settings folder of
    // their own, play side by side, while a second copy on the same settings (and saves) is kept
    // out.
    char configFolder[512];
    const uint32_t folderHash =
        platform::GetGameConfigFolder(configFolder, sizeof configFolder) ? ko::core::HashFnv1String(configFolder, ko::core::Fnv1OffsetBasis)
                                                                         : 0u;
    char lockFile[kMaxInstanceName + 16];
    std::snprintf(lockFile, sizeof lockFile, "%s-%08x", lockName, unsigned(folderHash));
    WindowGlobals& g = Globals();
    // A process that holds the lock already is the running copy, whatever runs it again.
    if (g.instanceLock >= 0 && std::strcmp(g.instanceLockName, lockFile) == 0)
        return false;
    const int32_t lock = platform::AcquireInstanceLock(lockFile, holder);
    if (lock >= 0)
    {
        // Kept open until the process ends; the lock goes with it. Another settings folder's
        // lock, when the process held one, is given back.
        platform::ReleaseInstanceLock(g.instanceLock);
        g.instanceLock = lock;
        std::memcpy(g.instanceLockName, lockFile, sizeof lockFile);
        return false;
    }
    if (lock == platform::kInstanceLockFailed)
    {
        // Without a place for the lock file we cannot tell; refusing to start would lock the
        // player out for good, so run unguarded.
        platform::DebugOutput("PlatformWindow: cannot make the single-instance lock; starting unguarded\n");
        return false;
    }
    // The caller says that another copy runs; its window coming forward is all this adds.
    platform::RaiseWindow(kClassName, title);
    return true;
}

void PlatformWindow::RecordPaths(const char* workingFolder)
{
    WindowGlobals& g = Globals();
    g.programFolder[0] = 0;
    g.fileSystemRoot.Truncate(0);
    if (workingFolder == nullptr)
        workingFolder = "";
    const size_t length = std::strlen(workingFolder);
    if (length > kMaxWorkingFolder)
    {
        // A cut folder would name some other folder; better no paths than wrong ones.
        platform::DebugOutput("PlatformWindow: the working folder is too long\n");
        return;
    }
    std::memcpy(g.programFolder, workingFolder, length + 1);
    if (length == 0 || (workingFolder[length - 1] != '\\' && workingFolder[length - 1] != '/'))
    {
        g.programFolder[length] = '/';
        g.programFolder[length + 1] = 0;
    }

    // Portable form: forward slashes, no drive colons, and no leading slash, since the root
    // already supplies one.
    char portable[kMaxWorkingFolder + 1];
    size_t n = 0;
    for (size_t i = 0; i < length; ++i)
    {
        const char c = workingFolder[i];
        if (c == ':')
            continue;
        portable[n++] = c == '\\' ? '/' : c;
    }
    portable[n] = 0;
    const char* start = portable[0] == '/' ? portable + 1 : portable;
    g.fileSystemRoot.AppendFormat("p_hdd:/%s/", start);
}

void PlatformWindow::Create(int argc, char16_t** argv, int showCommand, const char16_t* title,
                            ConfigFile& settings)
{
    (void)argc;
    (void)argv;
    (void)showCommand;
    WindowGlobals& g = Globals();
    s_oldSystem = false; // every system we run on is newer than the one the flag looks for

    char folder[4096];
    RecordPaths(getcwd(folder, sizeof folder) != nullptr ? folder : "");

    g.title.Assign(title != nullptr && title[0] != 0 ? title : kDefaultTitle);

    bool ignoredReset = false;
    bool ignoredReload = false;
    settings.ApplyPendingDisplaySettings(ignoredReset, ignoredReload);

    g.window = CreateGameWindow(settings.width, settings.height, settings.fullScreen);
    // In full screen the graphics device shows the window when it takes the display.
    if (g.window != nullptr && !settings.fullScreen)
        platform::ShowHeadlessWindow(g.window, kShowWindowed);
}

platform::WindowHandle PlatformWindow::CreateGameWindow(int32_t width, int32_t height, bool fullScreen)
{
    s_fullScreen = fullScreen;
    const int32_t registered = platform::RegisterWindowClass(kClassName, &PlatformWindow::WindowProc);
    if (registered != 0 && registered != platform::kErrorClassAlreadyExists)
        return nullptr;
    const uint32_t style = fullScreen ? kFullScreenStyle : kWindowedStyle;
    const platform::WindowRect outer = platform::OuterRectForClient(style, width, height);
    // Keeping the display on while we run full screen is the system's business here: nothing to do.
    return platform::CreateHeadlessWindow(kClassName, Globals().title.GetText(), style, 0, 0,
                                          outer.right - outer.left, outer.bottom - outer.top);
}

void PlatformWindow::PumpMessages()
{
    platform::WindowMessage message;
    while (platform::TakeMessage(message))
    {
        if (message.message == platform::WM_QUIT)
            Globals().closeRequested = true;
        platform::DispatchWindowMessage(message);
    }
}

void PlatformWindow::UpdateActiveFlag()
{
    WindowGlobals& g = Globals();
    g.applicationActive = g.window != nullptr && platform::GetForegroundWindow() == g.window;
}

bool PlatformWindow::RequestQuit()
{
    if (Globals().window == nullptr)
        return false;
    platform::PostQuit(0);
    return true;
}

bool PlatformWindow::AddMessageHook(MessageHook hook, void* userData)
{
    WindowGlobals& g = Globals();
    if (g.hookCount >= kMaxHooks)
        return false;
    g.hooks[g.hookCount++] = HookEntry{hook, userData};
    return true;
}

bool PlatformWindow::RemoveMessageHook(MessageHook hook, void* userData)
{
    WindowGlobals& g = Globals();
    for (uint32_t i = 0; i < g.hookCount; ++i)
    {
        if (g.hooks[i].hook == hook && g.hooks[i].userData == userData)
        {
            for (uint32_t j = i + 1; j < g.hookCount; ++j)
                g.hooks[j - 1] = g.hooks[j];
            g.hooks[--g.hookCount] = HookEntry{};
            return true;
        }
    }
    return false;
}

intptr_t PlatformWindow::WindowProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    WindowGlobals& g = Globals();
    for (uint32_t i = 0; i < g.hookCount; ++i)
    {
        uint8_t handled = 0;
        const int32_t result = g.hooks[i].hook != nullptr ? g.hooks[i].hook(g.hooks[i].userData, window,
                                                                            message, wParam, lParam, &handled)
                                                          : 0;
        if (handled)
            return result;
    }

    switch (message)
    {
    case platform::WM_CLOSE:
        // The window stays: the modules shut down first and the process ends with it.
        g.closeRequested = true;
        return 0;
    case platform::WM_DESTROY:
        platform::PostQuit(0);
        break;
    case platform::WM_ACTIVATEAPP:
        g.applicationActive = wParam != 0;
        break;
    case platform::WM_SETCURSOR:
        if (g.applicationActive)
        {
            int32_t x = 0;
            int32_t y = 0;
            platform::GetCursorScreenPosition(x, y);
            platform::WindowState state;
            if (platform::ScreenToClient(window, x, y) && platform::GetWindowState(window, state) && x >= 0 &&
                x <= state.clientWidth && y >= 0 && y <= state.clientHeight)
            {
                platform::SetCursorShown(false);
                return 1;
            }
        }
        break;
    case platform::WM_SYSKEYDOWN:
        if (wParam == platform::VK_MENU || wParam == platform::VK_F10)
            return 0; // never open the system menu
        break;
    case platform::WM_SYSCOMMAND:
        if (s_fullScreen)
        {
            const uint32_t command = uint32_t(wParam) & 0xFFF0u;
            if (command == platform::SC_SIZE || command == platform::SC_MOVE ||
                command == platform::SC_MAXIMIZE || command == platform::SC_KEYMENU)
                return 0;
            if (command == platform::SC_SCREENSAVE)
                return -1;
        }
        break;
    default:
        break;
    }
    return platform::DefaultWindowProcedure(window, message, wParam, lParam);
}

platform::WindowHandle PlatformWindow::GetWindowHandle()
{
    return Globals().window;
}

bool PlatformWindow::IsCloseRequested()
{
    return Globals().closeRequested;
}

bool PlatformWindow::IsApplicationActive()
{
    return Globals().applicationActive;
}

const char* PlatformWindow::GetProgramFolder()
{
    return Globals().programFolder;
}

const char* PlatformWindow::GetFileSystemRoot()
{
    return Globals().fileSystemRoot.GetText();
}

const char16_t* PlatformWindow::GetTitle()
{
    return Globals().title.GetText();
}

void PlatformWindow::ResetForTests()
{
    WindowGlobals& g = Globals();
    platform::ResetWindowSystem();
    platform::ReleaseInstanceLock(g.instanceLock);
    g.window = nullptr;
    g.closeRequested = false;
    g.applicationActive = false;
    g.hookCount = 0;
    g.title.Assign(u"");
    g.programFolder[0] = 0;
    g.fileSystemRoot.Truncate(0);
    g.instanceLock = -1;
    s_fullScreen = false;
    s_oldSystem = false;
}
