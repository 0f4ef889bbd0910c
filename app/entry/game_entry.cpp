#include "app/entry/game_entry.h"

#include "app/application/game_application.h"
#include "app/memory/allocator_table.h"
#include "app/memory/memory_arenas.h"
#include "app/memory/startup_error.h"
#include "app/modules/entity_table.h"
#include "app/modules/module_call_log.h"
#include "app/platform/config_file.h"
#include "app/platform/job_managers.h"
#include "app/platform/platform_window.h"
#include "app/platform/registry_locale.h"
#include "app/platform/sku_config.h"
#include "app/platform/user_paths.h"
#include "app/input/input_backend.h"
#include "core/jobs/global_job_managers.h"
#include "core/jobs/job_scratch_buffers.h"
#include "core/memory/default_allocator.h"
#include "core/text/fixed_string.h"
#include "desktop/sdl_input_backend.h"
#include "desktop/window_bridge.h"
#include "graphics/graphics_device_start.h"
#include "platform/message_box.h"
#include "platform/window_system.h"
#include "player/peripherals/peripherals_module.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <sys/stat.h>

namespace
{
constexpr uint32_t kDirectoryErrorStyle =
    platform::MB_ICONERROR | platform::MB_SYSTEMMODAL | platform::MB_SETFOREGROUND | platform::MB_TOPMOST;
static_assert(kDirectoryErrorStyle == 0x51010);
static_assert(GameApplicationBlockSize() <= UINT32_MAX, "the block request carries a 32-bit size");
static_assert(GameApplicationBlockSize() % 4 == 0, "the fill pattern covers the block in whole words");

GameApplication* g_application = nullptr;

volatile std::sig_atomic_t g_closeSignals = 0;
std::sig_atomic_t g_closeSignalsSeen = 0;

void OnCloseSignal(int)
{
    g_closeSignals = g_closeSignals + 1;
}

// Each lifecycle step of the entry goes into the module call log beside the modules' own calls,
// so the order of a whole run can be read back in one list.
void Step(const char* operation)
{
    ModuleCallLog::Record("Entry", operation);
}

// Asks the window to close, as the player's close button would.
void RequestWindowClose()
{
    if (!platform::PostWindowMessage(PlatformWindow::GetWindowHandle(), platform::WM_CLOSE, 0, 0))
        platform::PostQuit(0); // no window to ask: quitting sets the close flag all the same
}

// The pump between the steps; a pending SIGINT / SIGTERM becomes a close request first.
void Pump()
{
    if (g_closeSignals != g_closeSignalsSeen)
    {
        g_closeSignalsSeen = g_closeSignals;
        RequestWindowClose();
    }
    PlatformWindow::PumpMessages();
}

// The scripted keyboard: which keys the window's key messages left down. Controllers and pads are
// the chosen backend's (the null one's unless the SDL backend was asked for).
constexpr uint32_t kKeyUpMessage = 0x0101;
constexpr intptr_t kKeyDownParameter = 1;                  // one stroke, the key was up
constexpr intptr_t kKeyUpParameter = intptr_t(0xC0000001u); // one stroke, was down, going up

class WindowKeys final : public input::InputBackend
{
public:
    void Reset()
    {
        for (bool& key : m_down)
            key = false;
    }
    void SetDevices(input::InputBackend& devices) { m_devices = &devices; }

    static int32_t OnMessage(void* userData, platform::WindowHandle, uint32_t message, uintptr_t wParam, intptr_t,
                             uint8_t*)
    {
        WindowKeys* self = static_cast<WindowKeys*>(userData);
        if (message == platform::WM_KEYDOWN || message == kKeyUpMessage)
            self->m_down[wParam & 0xFF] = message == platform::WM_KEYDOWN;
        return 0; // the window and the other hooks see the message as well
    }

    bool EnumerateGameControllers(input::ControllerVisitor& visitor) override
    {
        return m_devices->EnumerateGameControllers(visitor);
    }
    input::InputBackendDevice* CreateDevice(const DeviceGuid& instance) override
    {
        return m_devices->CreateDevice(instance);
    }
    void RegisterDeviceNotifications(platform::WindowHandle window) override
    {
        m_devices->RegisterDeviceNotifications(window);
    }
    bool PadGetState(uint32_t user, input::XInputState& state) override
    {
        return m_devices->PadGetState(user, state);
    }
    bool PadGetCapabilities(uint32_t user, uint32_t flags, input::XInputCapabilities& capabilities) override
    {
        return m_devices->PadGetCapabilities(user, flags, capabilities);
    }
    bool PadSetVibration(uint32_t user, const input::XInputVibration& vibration) override
    {
        return m_devices->PadSetVibration(user, vibration);
    }
    bool IsKeyDown(uint32_t virtualKey) override { return m_down[virtualKey & 0xFF]; }
    bool SurveyPnpDevices(input::PnpDeviceVisitor& visitor) override
    {
        return m_devices->SurveyPnpDevices(visitor);
    }

private:
    bool m_down[256] = {};
    input::InputBackend* m_devices = &input::GetNullInputBackend();
};

WindowKeys g_windowKeys;

// Posts the events of the given frame; next is the first event not yet posted.
void PostScriptedKeys(const std::vector<ScriptedKeyEvent>& events, size_t& next, uint32_t frame)
{
    while (next < events.size() && events[next].frame <= frame)
    {
        const ScriptedKeyEvent& e = events[next++];
        if (e.frame != frame)
            continue;
        // Keys go to the window in front, as a player's would, and the game reads the keyboard
        // only while its window is in front.
        if (platform::GetForegroundWindow() != PlatformWindow::GetWindowHandle())
            platform::SetForegroundWindow(PlatformWindow::GetWindowHandle());
        platform::PostWindowMessage(PlatformWindow::GetWindowHandle(),
                                    e.down ? platform::WM_KEYDOWN : kKeyUpMessage, e.virtualKey,
                                    e.down ? kKeyDownParameter : kKeyUpParameter);
    }
}

void ShowStartupError(const char* title, const char* text)
{
    platform::ShowMessageBox(nullptr, text, title, platform::MB_OK | platform::MB_ICONERROR);
}

// Start-up steps 3 to 5: the configuration folder, then the settings file's path in it. On
// failure the user is told, the path is emptied and the game runs with the defaults.
void FindConfigurationFile(FixedString& path, bool& fileExists)
{
    fileExists = false;
    FixedStringN<256> systemText;
    FixedStringN<1024> tried; // the folder as far as it is known, also when it does not fit
    int32_t error = UserPaths::FindFolderPath(path, "", UserPaths::kDocumentsFolder, tried);
    if (error == 0)
        error = UserPaths::CreateFolderPath(path.GetText(), &systemText);
    else if (error == ENOENT)
        systemText.Append("No home folder is known (neither XDG_CONFIG_HOME nor HOME is set)");
    else
        systemText.Append(std::strerror(error));

    if (error != 0)
    {
        FixedStringN<1024> text;
        text.Append("Error trying to find the Directory for the Game Config File : ");
        text.Append(tried.GetText());
        text.Append("\n\nThis means that you will not be able to save your configuration settings, but the "
                    "game will run with the default settings\n\n");
        text.Append("Full Error Message : ");
        text.Append(systemText.GetText());
        platform::ShowMessageBox(nullptr, text.GetText(), "Directory Creation Error", kDirectoryErrorStyle);
        path.Truncate(0);
        return;
    }

    if (!UserPaths::GetSettingsFilePath(path))
        return; // the path is empty: nothing will be read or written
    struct stat info;
    fileExists = ::stat(path.GetText(), &info) == 0;
}

// Lifetime step 2: all of "JobManagerBaseAllocator" goes to the job managers.
bool StartLifetimeJobManagers()
{
    Step("StartJobManagers");
    ko::core::LinearAllocator* base = GetAllocatorTable().GetLinearAllocator(kJobManagerBaseAllocatorId);
    ko::core::MemoryBlocks blocks = {{nullptr, nullptr, nullptr, nullptr}};
    ko::core::MemoryRequirements free = {{{0, 1}, {0, 1}, {0, 1}, {0, 1}}};
    if (base != nullptr)
    {
        base->GetFreeSizes(&free);
        base->AllocateBlocks(&blocks, &free, "JobManagerBaseAllocator");
    }
    return StartJobManagers(Ot::Jobs::GetMainJobManager(), Ot::Jobs::GetSecondJobManager(),
                            blocks.blocks[ko::core::MemoryKindMain],
                            free.kinds[ko::core::MemoryKindMain].size);
}

void StopLifetimeJobManagers()
{
    Step("StopJobManagers");
    StopJobManagers(Ot::Jobs::GetMainJobManager(), Ot::Jobs::GetSecondJobManager());
}

void EndMemoryBudget()
{
    Step("RestoreDefaultAllocator");
    RestoreDefaultAllocator();
}

void StopLifetimeGraphics()
{
    Step("StopGraphicsDevice");
    StopGraphicsDevice();
}

void ReleaseLifetimeArenas()
{
    Step("ReleaseMemoryArenas");
    ReleaseMemoryArenas();
}

enum class LifetimeEnd
{
    Finished,
    Restart,
    Failed,
};

LifetimeEnd RunLifetime(ConfigFile& settings, const GameEntryOptions& options)
{
    Step("BuildMemoryArenas");
    InitMemoryArenas();
    BuildMemoryArenas();

    if (!StartLifetimeJobManagers())
    {
        ShowStartupError("ERROR", "Cannot start the job managers.");
        EndMemoryBudget();
        ReleaseLifetimeArenas();
        return LifetimeEnd::Failed;
    }

    Step("StartGraphicsDevice");
    if (!StartGraphicsDevice(settings))
    {
        // The device start has told the user already.
        StopLifetimeJobManagers();
        EndMemoryBudget();
        ReleaseLifetimeArenas();
        return LifetimeEnd::Failed;
    }
    PlatformWindow::UpdateActiveFlag();
    Pump();

    Step("SetGammaRamp");
    settings.SetGammaRamp(settings.gamma);

    // The application's block, from the global allocator unless a test hands another.
    Step("AllocateApplication");
    CoreAllocator* source = options.applicationAllocator != nullptr ? options.applicationAllocator
                                                                    : ko::core::GetDefaultAllocator();
    const uint32_t blockSize = uint32_t(GameApplicationBlockSize());
    const ko::core::MemoryRequirements request = {
        {{blockSize, GameApplication::kBlockAlignment}, {0, 1}, {0, 1}, {0, 1}}};
    ko::core::MemoryBlocks blocks = {{nullptr, nullptr, nullptr, nullptr}};
    if (source != nullptr)
        source->AllocateBlocks(&blocks, &request, "GameApplication");
    void* block = blocks.blocks[ko::core::MemoryKindMain];
    if (block == nullptr)
    {
        char text[160];
        std::snprintf(text, sizeof text, "Not enough memory for the game application (%u bytes).", blockSize);
        ShowStartupError("ERROR", text);
        StopLifetimeJobManagers();
        EndMemoryBudget();
        StopLifetimeGraphics();
        ReleaseLifetimeArenas();
        return LifetimeEnd::Failed;
    }
    // 0x7FFFFFFF in every word, so a member the constructor forgets shows up as that value.
    auto* words = static_cast<uint32_t*>(block);
    for (uint32_t i = 0; i < blockSize / 4; ++i)
        words[i] = 0x7FFFFFFFu;
    // The entity ids start over with each application object: every owner of an id block is one
    // of its modules, which a restart builds again, and the old blocks would run the ids out.
    GetEntityTable().Reset();
    GameApplication* application = new (block) GameApplication();
    g_application = application;
    application->SetJobManagers(&Ot::Jobs::GetMainJobManager(), &Ot::Jobs::GetSecondJobManager());

    Step("Initialise");
    application->Initialise(&settings);

    uint32_t frames = 0;
    size_t nextKey = 0;
    auto runFrame = [&]()
    {
        application->RunFrame();
        ++frames;
        if (options.afterFrame != nullptr)
            options.afterFrame(*application, options.afterFrameContext);
        if (options.closeAfterFrames != 0 && frames == options.closeAfterFrames)
            RequestWindowClose();
        // The keys of the next frame reach the window in this pump, before that frame polls them.
        if (frames != UINT32_MAX)
            PostScriptedKeys(options.input, nextKey, frames + 1);
        Pump();
    };
    Step("RunFrames");
    if (!options.input.empty())
    {
        g_windowKeys.Reset();
        PostScriptedKeys(options.input, nextKey, 1);
        Pump();
    }
    while (!application->IsQuitRequested())
        runFrame();
    runFrame(); // the frame after the quit flag is seen

    // Shutdown clears the flag, so it is read first.
    const bool restart = application->IsRestartRequested();
    Step("Shutdown");
    application->Shutdown();
    Pump();

    Step("SaveSettings");
    settings.Save();
    StopLifetimeJobManagers();
    Step("DestroyApplication");
    application->~GameApplication();
    g_application = nullptr;
    source->FreeBlocks(blocks);
    EndMemoryBudget();
    StopLifetimeGraphics();
    ReleaseLifetimeArenas();
    return restart ? LifetimeEnd::Restart : LifetimeEnd::Finished;
}
} // namespace

namespace
{
// "--name=value" options whose value is one of a fixed list; the value's place in the list is
// stored.
struct ChoiceOption
{
    const char* name;
    const char* values[2];
    void (*store)(GameEntryOptions& options, uint32_t choice);
};

const ChoiceOption kChoiceOptions[] = {
    {"--window", {"headless", "sdl"}, [](GameEntryOptions& o, uint32_t c) { o.window = GameWindowSystem(c); }},
    {"--input-backend", {"none", "sdl"},
     [](GameEntryOptions& o, uint32_t c) { o.inputBackend = GameInputBackend(c); }},
};

// 1 when the argument is one of the choice options with a good value, 0 when it is none of them,
// -1 (with the line for the user) when its value is not one of the list.
int ParseChoiceOption(const char* argument, GameEntryOptions& options, char* error, uint32_t errorSize)
{
    for (const ChoiceOption& option : kChoiceOptions)
    {
        const size_t length = std::strlen(option.name);
        if (std::strncmp(argument, option.name, length) != 0 || argument[length] != '=')
            continue;
        const char* value = argument + length + 1;
        for (uint32_t c = 0; c < std::size(option.values); ++c)
            if (std::strcmp(value, option.values[c]) == 0)
            {
                option.store(options, c);
                return 1;
            }
        if (error != nullptr && errorSize > 0)
            std::snprintf(error, errorSize, "%s takes %s or %s", option.name, option.values[0], option.values[1]);
        return -1;
    }
    return 0;
}
} // namespace

bool ParseGameEntryOptions(int argc, char** argv, GameEntryOptions& options, char* error, uint32_t errorSize)
{
    for (int i = 1; i < argc; ++i)
    {
        const int choice = argv[i] != nullptr ? ParseChoiceOption(argv[i], options, error, errorSize) : 0;
        if (choice < 0)
            return false;
        if (choice > 0)
            continue;
        if (argv[i] != nullptr && std::strcmp(argv[i], "--input") == 0)
        {
            const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
            if (value == nullptr || value[0] == 0)
            {
                if (error != nullptr && errorSize > 0)
                    std::snprintf(error, errorSize, "--input needs the path of a file of key events");
                return false;
            }
            options.inputPath = value;
            ++i;
            continue;
        }
        if (argv[i] == nullptr || std::strcmp(argv[i], "--frames") != 0)
            continue;
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        char* end = nullptr;
        errno = 0;
        const unsigned long long count =
            value != nullptr && value[0] >= '0' && value[0] <= '9' ? std::strtoull(value, &end, 10) : 0;
        if (value == nullptr || end == nullptr || *end != 0 || errno != 0 || count == 0 || count > UINT32_MAX)
        {
            if (error != nullptr && errorSize > 0)
                std::snprintf(error, errorSize, "--frames needs a whole number of frames from 1 to %u",
                              unsigned(UINT32_MAX));
            return false;
        }
        options.closeAfterFrames = uint32_t(count);
        ++i;
    }
    if (options.inputBackend == GameInputBackend::Sdl && options.window != GameWindowSystem::Sdl)
    {
        if (error != nullptr && errorSize > 0)
            std::snprintf(error, errorSize, "--input-backend=sdl needs --window=sdl");
        return false;
    }
    return true;
}

bool LoadGameEntryInput(GameEntryOptions& options, char* error, uint32_t errorSize)
{
    options.input.clear();
    if (options.inputPath == nullptr)
        return true;
    return LoadScriptedInput(options.inputPath, options.input, error, errorSize);
}

namespace
{
// The desktop window for the whole run when it was asked for: up before the first message box
// and the window, down after the last lifetime. Without a display the game runs headless.
class DesktopWindowScope
{
public:
    explicit DesktopWindowScope(GameWindowSystem window)
    {
        if (window == GameWindowSystem::Sdl)
            m_up = desktop::StartWindowBridge(desktop::WindowBridgeOptions{});
    }
    ~DesktopWindowScope()
    {
        if (m_up)
            desktop::StopWindowBridge();
    }
    DesktopWindowScope(const DesktopWindowScope&) = delete;
    DesktopWindowScope& operator=(const DesktopWindowScope&) = delete;

private:
    bool m_up = false;
};
} // namespace

int GameMain(int argc, char16_t** argv, int showCommand, const GameEntryOptions& options)
{
    if (PlatformWindow::CheckSingleInstance(kInstanceName, kProductTitle))
        return kExitSuccess;
    const DesktopWindowScope desktopWindow(options.window);

    Step("ReadSettings");
    FixedStringN<ConfigFile::kPathCapacity> configPath;
    bool settingsFileExists = false;
    FindConfigurationFile(configPath, settingsFileExists);
    ConfigFile settings(configPath.GetText(), settingsFileExists);
    settings.Load();

    SetLocaleRegistryPath(kLocaleRegistryKey, kLocaleValueName);
    Step("CreateWindow");
    PlatformWindow::Create(argc, argv, showCommand, kProductTitle, settings);
    SetStartupErrorHandler(ShowStartupError);

    // A default settings file from the very first run on.
    if (configPath.GetLength() != 0 && !settingsFileExists)
    {
        Step("WriteDefaultSettings");
        settings.Save();
    }

    Pump();
    SkuConfig::Load();
    if (!InitJobScratchBuffers(kStartupScratchBufferSize))
    {
        ShowStartupError("ERROR", "Not enough memory for the job scratch buffers.");
        return kExitFailure;
    }

    // A scripted keyboard replaces the machine's for the whole run; the chosen backend keeps
    // the controllers.
    input::InputBackend& backend = options.inputBackend == GameInputBackend::Sdl ? desktop::GetSdlInputBackend()
                                                                                  : input::GetNullInputBackend();
    const bool scripted = !options.input.empty();
    if (scripted)
    {
        g_windowKeys.Reset();
        g_windowKeys.SetDevices(backend);
        PlatformWindow::AddMessageHook(&WindowKeys::OnMessage, &g_windowKeys);
        PeripheralsModule::SetInputBackend(&g_windowKeys);
    }
    else if (options.inputBackend == GameInputBackend::Sdl)
    {
        PeripheralsModule::SetInputBackend(&backend);
    }
    int status = kExitFailure;
    for (bool again = true; again;)
    {
        switch (RunLifetime(settings, options))
        {
        case LifetimeEnd::Restart:
            continue;
        case LifetimeEnd::Finished:
            status = kExitSuccess;
            break;
        case LifetimeEnd::Failed:
            status = kExitFailure;
            break;
        }
        again = false;
    }
    if (scripted)
    {
        PlatformWindow::RemoveMessageHook(&WindowKeys::OnMessage, &g_windowKeys);
        g_windowKeys.SetDevices(input::GetNullInputBackend());
    }
    if (scripted || options.inputBackend == GameInputBackend::Sdl)
        PeripheralsModule::SetInputBackend(nullptr);
    return status;
}

void InstallCloseSignalHandlers()
{
    struct sigaction action = {};
    action.sa_handler = OnCloseSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void RemoveCloseSignalHandlers()
{
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
}

GameApplication* GetRunningApplication()
{
    return g_application;
}
