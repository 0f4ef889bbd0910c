#pragma once
#include <cstdint>

#include "platform/window_system.h"

class ConfigFile;
namespace platform
{
struct InstanceLockHolder;
}

// The game's one window and the few flags about it that the rest of the game reads, the
// single-instance guard, and the two paths fixed at start: the program folder and the root of the
// game's file system. Everything runs on the main thread, which owns the window.
class PlatformWindow
{
public:
    static constexpr uint32_t kMaxHooks = 4;
    static constexpr uint32_t kTitleCapacity = 128;
    static constexpr uint32_t kProgramFolderCapacity = 262; // 260 characters, a separator, the terminator
    static constexpr uint32_t kFileSystemRootCapacity =
        268; // room for the closing separator of the longest folder
    static constexpr const char* kClassName = "DovGameWindowClass";
    static constexpr uint32_t kFullScreenStyle = 0x82000000u;
    static constexpr uint32_t kWindowedStyle = 0x02CF0000u;

    using WindowHandle = platform::WindowHandle;
    // Runs before the built-in handling; setting *handled makes the returned value the result.
    using MessageHook = int32_t (*)(void* userData, WindowHandle window, uint32_t message, uintptr_t wParam,
                                    intptr_t lParam, uint8_t* handled);

    // True when another copy of the game runs on the same settings folder; that copy's window is
    // asked to restore and come forward, and holder (when given) names its lock file and process.
    // The lock is held for the life of the process.
    static bool CheckSingleInstance(const char* name, const char16_t* title,
                                    platform::InstanceLockHolder* holder = nullptr);

    // Records the paths, applies the settings' pending display values and creates the window.
    static void Create(int argc, char16_t** argv, int showCommand, const char16_t* title,
                       ConfigFile& settings);
    // The path half of Create: the program folder with one trailing separator, and the file
    // system root "p_hdd:/%s/" of the folder in portable form.
    static void RecordPaths(const char* workingFolder);
    static WindowHandle CreateGameWindow(int32_t width, int32_t height, bool fullScreen);

    // Drains the thread's message queue without waiting.
    static void PumpMessages();
    static void UpdateActiveFlag();
    static bool RequestQuit();
    static bool AddMessageHook(MessageHook hook, void* userData);
    // Takes back a hook added with the same callback and user data (its owner is going away);
    // false when there is none.
    static bool RemoveMessageHook(MessageHook hook, void* userData);
    static intptr_t WindowProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);

    static WindowHandle GetWindowHandle();
    static bool IsCloseRequested();
    static bool IsApplicationActive();
    static const char* GetProgramFolder();
    static const char* GetFileSystemRoot();
    static const char16_t* GetTitle();
    // Never set on this platform.
    static bool GetPlatformFlag() { return false; }

    // Read directly by the graphics device start.
    static bool s_fullScreen;
    static bool s_oldSystem;

    // Destroys the window and forgets every flag, hook, path and the instance lock; tests only.
    static void ResetForTests();
};
