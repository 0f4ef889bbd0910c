#include "app/entry/game_entry.h"

#include "app/entry/headless_report.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include "app/application/game_application.h"
#include "app/input/input_backend.h"
#include "app/input/input_element_names.h"
#include "app/memory/allocator_table.h"
#include "app/memory/memory_arenas.h"
#include "app/memory/startup_error.h"
#include "app/modules/entity_table.h"
#include "app/modules/module_call_log.h"
#include "app/modules/module_directory.h"
#include "app/modules/module_handle.h"
#include "app/platform/config_file.h"
#include "app/platform/job_managers.h"
#include "app/platform/platform_window.h"
#include "app/platform/registry_locale.h"
#include "app/platform/sku_config.h"
#include "app/platform/user_paths.h"
#include "audio/core/mixer.h"
#include "audio/output/dac.h"
#include "core/filesystem/manager.h"
#include "core/jobs/global_job_managers.h"
#include "core/jobs/job_scratch_buffers.h"
#include "core/memory/default_allocator.h"
#include "core/text/fixed_string.h"
#include "desktop/gl_graphics.h"
#include "effects/effect_run_totals.h"
#include "desktop/scripted_pad.h"
#include "desktop/sdl_input_backend.h"
#include "desktop/sdl_sound_output.h"
#include "desktop/sdl_voice_devices.h"
#include "desktop/window_bridge.h"
#include "effects/groundcover/groundcover_renderer.h"
#include "graphics/graphics_device_start.h"
#include "netsdk/crypto/x509.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/gl/gl_backend.h"
#include "platform/instance_lock.h"
#include "platform/message_box.h"
#include "platform/software_graphics.h"
#include "platform/sound_device.h"
#include "platform/window_system.h"
#include "player/peripherals/default_keys.h"
#include "player/peripherals/peripherals_module.h"
#include "ui/video/vp6_movie_player.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <sys/stat.h>
#include <vector>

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
    bool IsKeyDown(uint32_t virtualKey) override
    {
        // The generic shift, control and alt are down while either of their keys is.
        const uint32_t key = virtualKey & 0xFF;
        if (key >= 0x10 && key <= 0x12)
        {
            const uint32_t left = 0xA0 + 2 * (key - 0x10);
            return m_down[key] || m_down[left] || m_down[left + 1];
        }
        return m_down[key];
    }
    bool SurveyPnpDevices(input::PnpDeviceVisitor& visitor) override
    {
        return m_devices->SurveyPnpDevices(visitor);
    }

private:
    bool m_down[256] = {};
    input::InputBackend* m_devices = &input::GetNullInputBackend();
};

WindowKeys g_windowKeys;

// The pad of the file's pad lines, while a run plays them.
desktop::ScriptedPad* g_scriptedPad = nullptr;

// Sets the pad lines of the given frame; next is the first line not yet played.
void PlayScriptedPad(const std::vector<ScriptedPadEvent>& events, size_t& next, uint32_t frame)
{
    while (next < events.size() && events[next].frame <= frame)
    {
        const ScriptedPadEvent& e = events[next++];
        if (e.frame != frame || g_scriptedPad == nullptr)
            continue;
        if (platform::GetForegroundWindow() != PlatformWindow::GetWindowHandle())
            platform::SetForegroundWindow(PlatformWindow::GetWindowHandle());
        if (e.axis)
            g_scriptedPad->SetAxis(e.control, e.value);
        else
            g_scriptedPad->SetButton(e.control, e.value != 0);
    }
}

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
        if (!e.text.empty())
        {
            // Typed text: a desktop window hears it as SDL's text input, the headless window as
            // the character messages a keyboard's typing makes.
            if (desktop::PushBridgeText(e.text))
                continue;
            std::vector<char16_t> units(e.text.size() * 2);
            const uint32_t count = desktop::Utf8ToUtf16Units(e.text.c_str(), uint32_t(e.text.size()), units.data());
            for (uint32_t i = 0; i < count; ++i)
                platform::PostWindowMessage(PlatformWindow::GetWindowHandle(), input::WM_CHAR, units[i],
                                            kKeyDownParameter);
            continue;
        }
        // A desktop window hears them as SDL's keyboard events, which its pump turns into the
        // window's key messages and the SDL keyboard's state.
        if (desktop::PushBridgeKeyEvent(e.virtualKey, e.down))
            continue;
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

// The clock of --fixed-step: each reading is one step past the last, and the frame timer reads
// it once a frame when it does not wait.
// A WAV file of a run that ended before any sound played: silence in the mix's own format.
constexpr uint32_t kSilentWavRate = 48000;
constexpr uint16_t kSilentWavChannels = 2;

// With a WAV file the sound keeps to the game's time too: the output's clock is the game's, and
// the mixer, started offline, mixes one step's sound after each step on the frame's own thread
// (see MixDacOffline), so the file holds exactly the steps the game ran, however slow or fast the
// frames are drawn. No one waits for a clock of the sound: a real-time mixer on the game's clock
// would mix (and take its commands) only when the game's thread moves that clock on, and the
// shutdown, on that thread, waits for the mixer to take the command that ends it.
struct FixedStepSound
{
    // In the frame timer's 100 ns.
    static inline std::atomic<uint64_t> gameTime{0};
    static uint64_t Read() { return gameTime.load() / 10u; }
};

class FixedStepSoundScope
{
public:
    explicit FixedStepSoundScope(bool on) : m_on(on)
    {
        if (!m_on)
            return;
        FixedStepSound::gameTime = 0;
        platform::SetSoundClock(&FixedStepSound::Read);
        ko::audio::core::SetDacStartsOffline(true);
    }
    ~FixedStepSoundScope()
    {
        if (!m_on)
            return;
        ko::audio::core::SetDacStartsOffline(false);
        platform::SetSoundClock(nullptr);
    }
    FixedStepSoundScope(const FixedStepSoundScope&) = delete;
    FixedStepSoundScope& operator=(const FixedStepSoundScope&) = delete;

private:
    bool m_on;
};

// The movies keep to the game's time too, so a movie lasts as many frames in every run, however
// fast the frames are drawn.
class FixedStepMovieScope
{
public:
    explicit FixedStepMovieScope(bool on) : m_on(on)
    {
        if (m_on)
            Vp6::Vp6MoviePlayer::SetClock(&Read);
    }
    ~FixedStepMovieScope()
    {
        if (m_on)
            Vp6::Vp6MoviePlayer::SetClock(nullptr);
    }
    FixedStepMovieScope(const FixedStepMovieScope&) = delete;
    FixedStepMovieScope& operator=(const FixedStepMovieScope&) = delete;

private:
    // The game's time is in the frame timer's 100 ns.
    static uint64_t Read() { return FixedStepSound::gameTime.load() / 10000u; }
    bool m_on;
};

struct FixedStepClock
{
    const FrameTimer* timer = nullptr;
    uint64_t now = 0;

    static uint64_t Read(void* context)
    {
        FixedStepClock& clock = *static_cast<FixedStepClock*>(context);
        clock.now += clock.timer->stepLength;
        FixedStepSound::gameTime += clock.timer->stepLength;
        return clock.now;
    }
};

// A game's frames go on through its loading screens, and each step reads the peer links: a
// link the game does not read for longer than its time-out fills its queue, stops counting what
// arrives and is dropped as silent (by this game, and by its peer when this game's side stops
// sending). --fixed-step loads on the frame's thread instead, in the resource module's step and in
// the wait after the frame, which under a loaded machine can hold the thread for longer than that
// time-out. So while it loads or waits for loads, the network module is served at the step's
// rate, as the frames it holds up would have served it.
class FixedStepNetworkService
{
public:
    explicit FixedStepNetworkService(GameApplication& application) : m_application(application) {}

    void FrameStarts() { m_lastNs = platform::CounterNs(); }

    // Between frames, or inside the resource module's step (after a request it ran inline), which
    // comes after every other module's update: the frame's readers of the network are done.
    void Serve()
    {
        if (m_serving || !m_application.network.IsRunning())
            return;
        const uint64_t now = platform::CounterNs();
        if (now - m_lastNs < m_application.frameTimer.stepLength * 100u)
            return;
        m_serving = true;
        m_application.network.ServeBetweenFrames();
        m_serving = false;
        m_lastNs = platform::CounterNs();
    }

    // The file system's hook: only inside the resource module's step, which runs after every
    // other module's update; a request another module makes inline is served in that module's
    // own update, with the network's turn of the frame still to come or already taken.
    static void AfterInlineRequest(void* context)
    {
        const ModuleHandle* resource = GetModuleDirectory().GetHandle(HandleSlot::Resource);
        if (resource != nullptr && resource->IsBusy())
            static_cast<FixedStepNetworkService*>(context)->Serve();
    }

private:
    GameApplication& m_application;
    uint64_t m_lastNs = 0;
    bool m_serving = false;
};

// --fixed-step loads on the frame's own thread. The game's file system serves each request on
// the thread that makes it, and the loader inflates and moves what it read where it stands, so
// a load moves on by the same amount in every frame however fast the disk and the workers are.
// Left to the device thread and the job workers, a read or an inflate that finishes while the
// loader's update still runs is taken in that frame on a fast machine and in the next one on a
// slow one, and every screen after it comes a frame or two earlier or later.
void LoadOnTheFrameThread(GameApplication& application, FixedStepNetworkService& network)
{
    // Never started: it has no workers and runs each job as it is added.
    static Ot::Jobs::JobManager inlineJobs;
    application.resource.fileSystem.FileSystem().SetRunInline(true);
    application.resource.fileSystem.FileSystem().SetInlineIdle(&FixedStepNetworkService::AfterInlineRequest,
                                                               &network);
    application.resource.manager.SetJobManager(&inlineJobs);
    // The profile file too: read or written in the frame that asks, not by a thread of its own.
    application.gameLogic.saveGame.storage.runInline = true;
}

// The star field reads through the core file system, whose worker the above does not cover:
// each fixed-step frame also waits until its requests are done, so the next frame finds them
// finished, serving the network while it waits. A wait that outlasts the time-out is logged, and
// the run stops waiting from then on rather than hang.
struct FixedStepLoadWait
{
    static constexpr uint64_t TimeoutMs = 20000;
    bool gaveUp = false;
    FixedStepNetworkService* network = nullptr;

    void AfterFrame(uint32_t frame)
    {
        if (gaveUp || ko::core::filesystem::RequestsInFlight() == 0)
            return;
        const uint64_t start = platform::CounterNs();
        while (ko::core::filesystem::RequestsInFlight() != 0)
        {
            const uint64_t waitedMs = (platform::CounterNs() - start) / 1000000ull;
            if (waitedMs >= TimeoutMs)
            {
                char line[160];
                std::snprintf(line, sizeof line,
                              "fixed step: frame %u waited %llu ms for %u file requests; no more waits this run\n",
                              frame, static_cast<unsigned long long>(waitedMs),
                              ko::core::filesystem::RequestsInFlight());
                platform::DebugOutput(line);
                gaveUp = true;
                return;
            }
            if (network != nullptr)
                network->Serve();
            platform::SleepMs(1);
        }
    }
};

// "--size" and "--fullscreen" hold for the run alone: the settings file keeps the size it had
// (the pending size, which the file's load sets and the device start applies).
struct StoredWindowSize
{
    bool overridden = false;
    int32_t width = 0;
    int32_t height = 0;
};
StoredWindowSize g_storedWindowSize;

void OverrideWindow(const GameEntryOptions& options, ConfigFile& settings)
{
    g_storedWindowSize = StoredWindowSize{};
    if (!options.windowOverride)
        return;
    g_storedWindowSize = {true, settings.pendingWidth, settings.pendingHeight};
    settings.fullScreen = options.fullScreen;
    if (options.windowWidth != 0)
    {
        settings.width = settings.pendingWidth = int32_t(options.windowWidth);
        settings.height = settings.pendingHeight = int32_t(options.windowHeight);
    }
}

// Saves the settings, with the size the file had when the run's size is its own.
bool SaveSettings(ConfigFile& settings)
{
    const StoredWindowSize& stored = g_storedWindowSize;
    if (!stored.overridden)
        return settings.Save();
    const int32_t run[4] = {settings.width, settings.height, settings.pendingWidth, settings.pendingHeight};
    settings.width = settings.pendingWidth = stored.width;
    settings.height = settings.pendingHeight = stored.height;
    const bool saved = settings.Save();
    settings.width = run[0];
    settings.height = run[1];
    settings.pendingWidth = run[2];
    settings.pendingHeight = run[3];
    return saved;
}

// What a run wrote besides the game failed (a screenshot, the frame times): the exit status says so.
bool g_outputsFailed = false;

uint64_t RunSkippedDraws()
{
    const platform::gl::GlBackend* backend = desktop::GetGlBackend();
    return backend != nullptr ? backend->Counters().skippedDraws : 0;
}

uint64_t RunAudioUnderruns()
{
    const desktop::SdlSoundOutput* output = desktop::GetSdlSoundOutput();
    return output != nullptr ? output->Underruns() : 0;
}

// The online settings of the run: the redirector the hub looks up, and the authorities its
// connections trust beside the built-in ones. True when authorities were added (the lifetime's
// end drops them again).
bool StartOnlineSettings(GameApplication& application, const GameEntryOptions& options)
{
    if (!options.redirectorHost.empty())
        application.network.session.SetRedirector(options.redirectorHost.c_str(), options.redirectorPort);
    application.network.session.SetPeerAddress(options.peerAddress);
    application.network.session.SetDemangler(options.demanglerHost.c_str(), options.demanglerPort);
    if (options.trustedCa.empty())
        return false;
    const int32_t added = ProtoSslSetCACert(reinterpret_cast<const uint8_t*>(options.trustedCa.data()),
                                            int32_t(options.trustedCa.size()));
    if (added <= 0)
    {
        std::fprintf(stderr,
                     "dovgame: no certificate of \"%s\" could be trusted; online connections check against "
                     "the built-in authorities only\n",
                     options.trustedCaPath != nullptr ? options.trustedCaPath : "");
        return false;
    }
    return true;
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
    const bool trusting = StartOnlineSettings(*application, options);

    // Before the start, whose modules ask for their first loads.
    FixedStepNetworkService network(*application);
    if (options.fixedStep)
        LoadOnTheFrameThread(*application, network);
    Step("Initialise");
    application->Initialise(&settings);
    FixedStepClock fixedClock;
    FixedStepLoadWait loadWait;
    loadWait.network = &network;
    if (options.fixedStep)
    {
        // After the start, which sets the timer up: one step a frame, read off a clock that moves
        // on by exactly that step, with no wait for the wall clock.
        fixedClock.timer = &application->frameTimer;
        application->frameTimer.clock = &FixedStepClock::Read;
        application->frameTimer.clockContext = &fixedClock;
        application->frameTimer.noWait = 1;
        application->m_fixedSteps = 1;
        application->m_minimumStepsSetting = 1;
        application->m_maximumStepsSetting = 1;
    }

    RunOutputs outputs(options.report, stderr);
    outputs.SetScreenshots(options.screenshots);
    outputs.SetReportCar(options.reportCar);
    if (options.frameTimesPath != nullptr)
        outputs.OpenFrameTimes(options.frameTimesPath);

    uint32_t frames = 0;
    size_t nextKey = 0;
    size_t nextPad = 0;
    HeadlessReport report(options.report);
    report.Follow(application->gameLogic.flowStateMachine);
    auto runFrame = [&]()
    {
        network.FrameStarts();
        application->RunFrame();
        ++frames;
        if (options.fixedStep && options.audio == GameEntryOptions::Audio::Wav)
            ko::audio::core::MixDacOffline(ko::audio::core::System::Instance(),
                                           double(application->frameTimer.stepLength) * 1e-7);
        if (options.fixedStep)
            loadWait.AfterFrame(frames);
        report.AfterFrame(*application);
        outputs.AfterFrame(*application, frames);
        if (options.afterFrame != nullptr)
            options.afterFrame(*application, options.afterFrameContext);
        if (options.closeAfterFrames != 0 && frames == options.closeAfterFrames)
            RequestWindowClose();
        // The keys of the next frame reach the window in this pump, before that frame polls them.
        if (frames != UINT32_MAX)
        {
            PostScriptedKeys(options.input, nextKey, frames + 1);
            PlayScriptedPad(options.pad, nextPad, frames + 1);
        }
        Pump();
    };
    // The loads the start asked for are in before the first frame.
    if (options.fixedStep)
        loadWait.AfterFrame(0);
    Step("RunFrames");
    if (!options.input.empty() || !options.pad.empty())
    {
        g_windowKeys.Reset();
        PostScriptedKeys(options.input, nextKey, 1);
        PlayScriptedPad(options.pad, nextPad, 1);
        Pump();
    }
    while (!application->IsQuitRequested())
        runFrame();
    runFrame(); // the frame after the quit flag is seen
    // The WAV file ends with the run's last frame, however long the shutdown takes.
    if (options.audio == GameEntryOptions::Audio::Wav)
    {
        if (!platform::EndSoundOutputSpan(kSilentWavRate, kSilentWavChannels))
        {
            std::fprintf(stderr, "audio: cannot write the WAV file %s\n", options.audioPath);
            g_outputsFailed = true;
        }
    }

    outputs.Finish(RunSkippedDraws(), RunAudioUnderruns());
    g_outputsFailed = g_outputsFailed || outputs.Failed();

    // Shutdown clears the flag, so it is read first.
    const bool restart = application->IsRestartRequested();
    // The shutdown chain takes the network down on its own schedule.
    application->resource.fileSystem.FileSystem().SetInlineIdle(nullptr, nullptr);
    loadWait.network = nullptr;
    Step("Shutdown");
    application->Shutdown();
    Pump();

    Step("SaveSettings");
    SaveSettings(settings);
    StopLifetimeJobManagers();
    if (trusting)
        ProtoSslClrCACerts();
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
void SetError(char* error, uint32_t errorSize, const char* text)
{
    if (error != nullptr && errorSize > 0)
        std::snprintf(error, errorSize, "%s", text);
}

bool ApplyFrames(GameEntryOptions& options, const char* value, char* error, uint32_t errorSize)
{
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
    return true;
}

bool ApplyInput(GameEntryOptions& options, const char* value, char* error, uint32_t errorSize)
{
    if (value == nullptr || value[0] == 0)
    {
        SetError(error, errorSize, "--input needs the path of a file of key events");
        return false;
    }
    options.inputPath = value;
    return true;
}

bool ApplyAudio(GameEntryOptions& options, const char* value, char* error, uint32_t errorSize)
{
    constexpr const char* kWav = "wav:";
    if (value != nullptr && std::strcmp(value, "none") == 0)
    {
        options.audio = GameEntryOptions::Audio::None;
        options.audioPath = nullptr;
        return true;
    }
    if (value != nullptr && std::strncmp(value, kWav, std::strlen(kWav)) == 0 && value[std::strlen(kWav)] != 0)
    {
        options.audio = GameEntryOptions::Audio::Wav;
        options.audioPath = value + std::strlen(kWav);
        return true;
    }
    if (value != nullptr && std::strcmp(value, "sdl") == 0)
    {
        options.audio = GameEntryOptions::Audio::Sdl;
        options.audioPath = nullptr;
        return true;
    }
    SetError(error, errorSize, "--audio takes none, wav:FILE or sdl");
    return false;
}

// "--window=headless|sdl", "--input-backend=none|sdl" and "--graphics=recording|gl": the value's
// place in its list is stored as the option's enumeration (the lists are in its order).
template <class Choice>
bool ApplyChoice(const char* name, const char* const (&values)[2], const char* value, Choice& choice, char* error,
                 uint32_t errorSize)
{
    for (uint32_t c = 0; c < 2; ++c)
        if (value != nullptr && std::strcmp(value, values[c]) == 0)
        {
            choice = Choice(c);
            return true;
        }
    if (error != nullptr && errorSize > 0)
        std::snprintf(error, errorSize, "%s takes %s or %s", name, values[0], values[1]);
    return false;
}

bool ApplyWindow(GameEntryOptions& options, const char* value, char* error, uint32_t errorSize)
{
    static const char* const kValues[2] = {"headless", "sdl"};
    return ApplyChoice("--window", kValues, value, options.window, error, errorSize);
}

bool ApplyInputBackend(GameEntryOptions& options, const char* value, char* error, uint32_t errorSize)
{
    static const char* const kValues[2] = {"none", "sdl"};
    return ApplyChoice("--input-backend", kValues, value, options.inputBackend, error, errorSize);
}

bool ApplyGraphics(GameEntryOptions& options, const char* value, char* error, uint32_t errorSize)
{
    static const char* const kValues[2] = {"recording", "gl"};
    return ApplyChoice("--graphics", kValues, value, options.graphics, error, errorSize);
}

bool ApplyGraphicsStrict(GameEntryOptions& options, const char*, char*, uint32_t)
{
    options.graphicsStrict = true;
    return true;
}

bool ApplyGraphicsLog(GameEntryOptions& options, const char*, char*, uint32_t)
{
    options.graphicsLog = true;
    return true;
}

// A whole number of decimal digits from 1 to max, the whole of [text, end); 0 for anything else.
uint64_t ParseWholeNumber(const char* text, const char* end, uint64_t max)
{
    if (text == end)
        return 0;
    uint64_t value = 0;
    for (const char* c = text; c != end; ++c)
    {
        if (*c < '0' || *c > '9')
            return 0;
        value = value * 10 + uint64_t(*c - '0');
        if (value > max)
            return 0;
    }
    return value;
}

constexpr uint64_t kMaxWindowSide = 16384;

bool ApplySize(GameEntryOptions& options, const char* value, char* error, uint32_t errorSize)
{
    const char* cross = value != nullptr ? std::strchr(value, 'x') : nullptr;
    const uint64_t width = cross != nullptr ? ParseWholeNumber(value, cross, kMaxWindowSide) : 0;
    const uint64_t height =
        cross != nullptr ? ParseWholeNumber(cross + 1, cross + std::strlen(cross), kMaxWindowSide) : 0;
    if (width == 0 || height == 0)
    {
        if (error != nullptr && errorSize > 0)
            std::snprintf(error, errorSize, "--size needs WIDTHxHEIGHT, each from 1 to %u",
                          unsigned(kMaxWindowSide));
        return false;
    }
    options.windowOverride = true;
    options.windowWidth = uint32_t(width);
    options.windowHeight = uint32_t(height);
    return true;
}

bool ApplyFullScreen(GameEntryOptions& options, const char*, char*, uint32_t)
{
    options.windowOverride = true;
    options.fullScreen = true;
    return true;
}

bool ApplyFixedStep(GameEntryOptions& options, const char*, char*, uint32_t)
{
    options.fixedStep = true;
    return true;
}

bool ApplyScreenshot(GameEntryOptions& options, const char* value, char* error, uint32_t errorSize)
{
    const char* colon = value != nullptr ? std::strchr(value, ':') : nullptr;
    const uint64_t frame = colon != nullptr ? ParseWholeNumber(value, colon, UINT32_MAX) : 0;
    if (frame == 0 || colon[1] == 0)
    {
        if (error != nullptr && errorSize > 0)
            std::snprintf(error, errorSize, "--screenshot needs FRAME:FILE, the frame from 1 to %u",
                          unsigned(UINT32_MAX));
        return false;
    }
    options.screenshots.push_back({uint32_t(frame), colon + 1});
    return true;
}

bool ApplyFrameTimes(GameEntryOptions& options, const char* value, char* error, uint32_t errorSize)
{
    if (value == nullptr || value[0] == 0)
    {
        SetError(error, errorSize, "--frame-times needs the path of the file to write");
        return false;
    }
    options.frameTimesPath = value;
    return true;
}

// The largest file of trusted authorities read; a handful of PEM certificates is a few KiB.
constexpr size_t kMaxTrustedCaBytes = 1u << 20;

// "HOST:PORT", a host of 1 to maxHost characters and a port from 1 to 65535, into host and port;
// false, with the option's error, for a value that is not one.
bool ApplyHostPort(const char* option, size_t maxHost, const char* value, std::string& host, uint32_t& port,
                   char* error, uint32_t errorSize)
{
    const char* colon = value != nullptr ? std::strrchr(value, ':') : nullptr;
    const uint64_t number =
        colon != nullptr ? ParseWholeNumber(colon + 1, colon + std::strlen(colon), 65535) : 0;
    const size_t hostLength = colon != nullptr ? size_t(colon - value) : 0;
    if (number == 0 || hostLength == 0 || hostLength > maxHost)
    {
        char text[128];
        std::snprintf(text, sizeof text,
                      "%s needs HOST:PORT, a host of 1 to %zu characters and a port from 1 to 65535", option,
                      maxHost);
        SetError(error, errorSize, text);
        return false;
    }
    host.assign(value, hostLength);
    port = uint32_t(number);
    return true;
}

bool ApplyRedirector(GameEntryOptions& options, const char* value, char* error, uint32_t errorSize)
{
    return ApplyHostPort("--redirector", 255, value, options.redirectorHost, options.redirectorPort, error,
                         errorSize);
}

// The demangler keeps a host of at most 31 characters.
bool ApplyDemangler(GameEntryOptions& options, const char* value, char* error, uint32_t errorSize)
{
    return ApplyHostPort("--demangler", 31, value, options.demanglerHost, options.demanglerPort, error, errorSize);
}

bool ApplyTrustedCa(GameEntryOptions& options, const char* value, char* error, uint32_t errorSize)
{
    if (value == nullptr || value[0] == 0)
    {
        SetError(error, errorSize, "--trusted-ca needs the path of a PEM file of certificates");
        return false;
    }
    options.trustedCaPath = value;
    return true;
}

bool ApplyPeerAddress(GameEntryOptions& options, const char* value, char* error, uint32_t errorSize)
{
    in_addr parsed{};
    if (value == nullptr || inet_pton(AF_INET, value, &parsed) != 1 || parsed.s_addr == 0)
    {
        SetError(error, errorSize, "--peer-address needs a local IPv4 address such as 127.0.0.2");
        return false;
    }
    options.peerAddress = ntohl(parsed.s_addr);
    return true;
}

bool ApplyVoice(GameEntryOptions& options, const char* value, char* error, uint32_t errorSize)
{
    desktop::VoiceChoice choice;
    if (!desktop::ParseVoiceChoice(value, choice))
    {
        SetError(error, errorSize, "--voice takes default or CAPTURE|PLAYBACK, SDL's names of the two devices");
        return false;
    }
    options.voice = value;
    return true;
}

bool ApplyReportCar(GameEntryOptions& options, const char*, char*, uint32_t)
{
    options.reportCar = true;
    return true;
}

bool ApplyHelp(GameEntryOptions& options, const char*, char*, uint32_t)
{
    options.help = true;
    return true;
}

// The command line's options: one row each. A value follows its name as the next argument or
// after "=".
const GameEntryOption kOptions[] = {
    {"--frames", "N", "closes the window after N frames (1 to 4294967295), as a player would", ApplyFrames},
    {"--input", "FILE", "plays a file of key events to the window, one \"frame key down|up\" a line", ApplyInput},
    {"--audio", "none|wav:FILE|sdl",
     "where the sound goes: nowhere (none, the default), a WAV file of the mix, or the desktop's playback device",
     ApplyAudio},
    {"--window", "headless|sdl", "the game's window: headless (the default) or a desktop window", ApplyWindow},
    {"--input-backend", "none|sdl", "where pads and devices come from: none (the default) or SDL (needs --window=sdl)",
     ApplyInputBackend},
    {"--graphics", "recording|gl",
     "the device under the renderer: recording alone (the default) or OpenGL under it (implies --window=sdl)",
     ApplyGraphics},
    {"--graphics-strict", nullptr,
     "ends with exit code 1 when OpenGL cannot start (instead of going on headless) or cannot draw a program",
     ApplyGraphicsStrict},
    {"--graphics-log", nullptr, "keeps the device's call log on under OpenGL", ApplyGraphicsLog},
    {"--size", "WxH",
     "the window's size for this run, in a window unless --fullscreen (the settings keep theirs)", ApplySize},
    {"--fullscreen", nullptr, "full screen for this run (at the settings' size unless --size)",
     ApplyFullScreen},
    {"--fixed-step", nullptr,
     "one 60 Hz step a frame on a clock that never waits: a run is the same frame for frame on any machine",
     ApplyFixedStep},
    {"--screenshot", "N:FILE", "writes the back buffer after frame N as a PNG (any number of times)",
     ApplyScreenshot},
    {"--frame-times", "FILE", "writes each frame's wall times and, at the end, their summary",
     ApplyFrameTimes},
    {"--report-car", nullptr, "prints the local car's position and speed at the end", ApplyReportCar},
    {"--redirector", "HOST:PORT",
     "where the online services' redirector listens (else the environment's own)", ApplyRedirector},
    {"--trusted-ca", "FILE", "a PEM file of certificate authorities the online connections trust",
     ApplyTrustedCa},
    {"--demangler", "HOST:PORT",
     "the demangling service a peer link that cannot be made directly asks (else the environment's own)",
     ApplyDemangler},
    {"--peer-address", "A.B.C.D",
     "the one local address the peer sockets bind on (else every address), as for two games on one machine",
     ApplyPeerAddress},
    {"--voice", "DEVICES", "voice chat's headset on SDL's devices: default, or CAPTURE|PLAYBACK by their names",
     ApplyVoice},
    {"--help", nullptr, "prints this and ends", ApplyHelp},
};
} // namespace

const GameEntryOption* GetGameEntryOptions(uint32_t* count)
{
    *count = uint32_t(sizeof kOptions / sizeof kOptions[0]);
    return kOptions;
}

void FormatGameEntryUsage(char* out, uint32_t size)
{
    if (out == nullptr || size == 0)
        return;
    int used = std::snprintf(out, size, "usage: dovgame");
    for (const GameEntryOption& option : kOptions)
    {
        if (used < 0 || uint32_t(used) >= size)
            break;
        used += option.value != nullptr
                    ? std::snprintf(out + used, size - uint32_t(used), " [%s %s]", option.name, option.value)
                    : std::snprintf(out + used, size - uint32_t(used), " [%s]", option.name);
    }
}

bool ParseGameEntryOptions(int argc, char** argv, GameEntryOptions& options, char* error, uint32_t errorSize)
{
    for (int i = 1; i < argc; ++i)
    {
        const char* argument = argv[i];
        // Arguments that are no option of ours are the window's.
        if (argument == nullptr || std::strncmp(argument, "--", 2) != 0)
            continue;
        const char* equals = std::strchr(argument, '=');
        const size_t nameLength = equals != nullptr ? size_t(equals - argument) : std::strlen(argument);
        const GameEntryOption* found = nullptr;
        for (const GameEntryOption& option : kOptions)
            if (std::strlen(option.name) == nameLength && std::strncmp(option.name, argument, nameLength) == 0)
                found = &option;
        if (found == nullptr)
        {
            if (error != nullptr && errorSize > 0)
                std::snprintf(error, errorSize, "unknown option \"%.*s\"", int(nameLength > 64 ? 64 : nameLength),
                              argument);
            return false;
        }
        const char* value = nullptr;
        if (found->value == nullptr)
        {
            if (equals != nullptr)
            {
                if (error != nullptr && errorSize > 0)
                    std::snprintf(error, errorSize, "%s takes no value", found->name);
                return false;
            }
        }
        else if (equals != nullptr)
            value = equals + 1;
        else if (i + 1 < argc)
            value = argv[++i];
        if (!found->apply(options, value, error, errorSize))
            return false;
    }
    if (options.graphics == GameGraphics::Gl)
        options.window = GameWindowSystem::Sdl;
    if (options.inputBackend == GameInputBackend::Sdl && options.window != GameWindowSystem::Sdl)
    {
        if (error != nullptr && errorSize > 0)
            std::snprintf(error, errorSize, "--input-backend=sdl needs --window=sdl");
        return false;
    }
    return true;
}

std::string FormatGameEntryHelp()
{
    std::string text;
    char usage[512];
    FormatGameEntryUsage(usage, sizeof usage);
    text += usage;
    text += "\nRuns the game in the current folder, which holds its data.\n\noptions:\n";
    uint32_t count = 0;
    const GameEntryOption* options = GetGameEntryOptions(&count);
    std::vector<std::string> lefts(count);
    size_t width = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        lefts[i] = options[i].name;
        if (options[i].value != nullptr)
            lefts[i] += std::string(" ") + options[i].value;
        width = std::max(width, lefts[i].size());
    }
    // The descriptions line up after the longest option.
    for (uint32_t i = 0; i < count; ++i)
        text += "  " + lefts[i] + std::string(width + 1 - lefts[i].size(), ' ') + options[i].help + "\n";
    FixedStringN<UserPaths::kPathCapacity> path;
    text += "\nsettings file: ";
    text += UserPaths::GetSettingsFilePath(path) ? path.GetText() : "(none: no home folder is known)";
    text += "\nsave folder:   ";
    text += UserPaths::GetSaveFolder(path) ? path.GetText() : "(none: no home folder is known)";
    text += "\n\ndefault keys:\n";
    // The keyboard's default configuration, named as an input file names the keys.
    struct Action
    {
        const char* what;
        uint32_t actions[2];
        uint32_t actionCount;
    };
    static const Action kActions[] = {
        {"accelerate", {2}, 1}, {"brake", {3}, 1},   {"steer", {0, 1}, 2},
        {"handbrake", {4}, 1},  {"accept", {39}, 1}, {"back", {40}, 1},
    };
    for (const Action& action : kActions)
    {
        std::string keys;
        for (uint32_t i = 0; i < action.actionCount; ++i)
        {
            const char* element = DefaultKeyboardElement(action.actions[i]);
            const int32_t key = element != nullptr ? FindElementByName(InputDeviceKeyboard, element) : -1;
            std::string name = key > 0 ? ScriptedKeyName(uint32_t(key)) : "";
            if (name.empty())
                name = element != nullptr ? element : "none";
            keys += (i == 0 ? "" : " / ") + name;
        }
        char line[128];
        std::snprintf(line, sizeof line, "  %-12s %s\n", action.what, keys.c_str());
        text += line;
    }
    return text;
}

namespace
{
bool LoadTrustedCa(GameEntryOptions& options, char* error, uint32_t errorSize)
{
    options.trustedCa.clear();
    if (options.trustedCaPath == nullptr)
        return true;
    std::FILE* file = std::fopen(options.trustedCaPath, "rb");
    if (file == nullptr)
    {
        if (error != nullptr && errorSize > 0)
            std::snprintf(error, errorSize, "cannot read the trusted authorities \"%.200s\"",
                          options.trustedCaPath);
        return false;
    }
    char chunk[4096];
    size_t got = 0;
    bool tooLarge = false;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
    {
        if (options.trustedCa.size() + got > kMaxTrustedCaBytes)
        {
            tooLarge = true;
            break;
        }
        options.trustedCa.append(chunk, got);
    }
    std::fclose(file);
    if (tooLarge || options.trustedCa.find("-----BEGIN CERTIFICATE-----") == std::string::npos)
    {
        if (error != nullptr && errorSize > 0)
            std::snprintf(error, errorSize, "\"%.200s\" %s", options.trustedCaPath,
                          tooLarge ? "is too large for a file of trusted authorities"
                                   : "holds no PEM certificate to trust");
        options.trustedCa.clear();
        return false;
    }
    return true;
}
} // namespace

bool LoadGameEntryInput(GameEntryOptions& options, char* error, uint32_t errorSize)
{
    options.input.clear();
    options.pad.clear();
    if (!LoadTrustedCa(options, error, errorSize))
        return false;
    if (options.inputPath == nullptr)
        return true;
    const bool padPlays = options.window == GameWindowSystem::Sdl && options.inputBackend == GameInputBackend::Sdl;
    return LoadScriptedInput(options.inputPath, options.input, error, errorSize, padPlays ? &options.pad : nullptr);
}

namespace
{
// The desktop window for the whole run when it was asked for: up before the first message box
// and the window, down after the last lifetime. Without a display the game runs headless.
class DesktopWindowScope
{
public:
    explicit DesktopWindowScope(const GameEntryOptions& options)
    {
        desktop::WindowBridgeOptions bridge;
        bridge.openGl = options.graphics == GameGraphics::Gl;
        if (options.window == GameWindowSystem::Sdl)
            m_up = desktop::StartWindowBridge(bridge);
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

// The engine core's file system for the whole process run, beside the file-system root the
// window step makes: the star field reads its catalogue through it at the graphics start and
// will not start one of its own. It takes its memory from the C runtime, not from the memory
// passes, so it stands through every restart of the game inside the run.
class CoreFileSystemScope
{
public:
    CoreFileSystemScope() : m_made(ko::core::filesystem::Manager::Peek() == nullptr)
    {
        ko::core::filesystem::Manager::GetInstance();
    }
    // One the caller already ran stays its own.
    ~CoreFileSystemScope()
    {
        if (m_made)
            ko::core::filesystem::Manager::Destroy();
    }
    CoreFileSystemScope(const CoreFileSystemScope&) = delete;
    CoreFileSystemScope& operator=(const CoreFileSystemScope&) = delete;

private:
    bool m_made;
};

// The desktop's playback device for the whole run when it was asked for; SDL's audio is started
// alone, so it plays beside the headless window too. Without a device the game runs silent.
class DesktopSoundScope
{
public:
    explicit DesktopSoundScope(GameEntryOptions::Audio audio)
    {
        if (audio == GameEntryOptions::Audio::Sdl)
            m_up = desktop::StartSdlSoundOutput(&ko::audio::core::Dac::NotifyDeviceChange) != nullptr;
    }
    ~DesktopSoundScope()
    {
        if (m_up)
            desktop::StopSdlSoundOutput();
    }
    DesktopSoundScope(const DesktopSoundScope&) = delete;
    DesktopSoundScope& operator=(const DesktopSoundScope&) = delete;

private:
    bool m_up = false;
};

// Voice chat's headset on SDL's devices when "--voice" named them; a device SDL does not list is
// said, and voice chat goes on without devices.
class VoiceDevicesScope
{
public:
    explicit VoiceDevicesScope(const char* voice)
    {
        desktop::VoiceChoice choice;
        if (voice == nullptr || !desktop::ParseVoiceChoice(voice, choice))
            return;
        std::string error;
        m_up = desktop::StartSdlVoiceDevices(choice, error);
        std::fprintf(stderr, m_up ? "voice: headset on \"%s\" and \"%s\"\n" : "voice: %s%s; no headset\n",
                     m_up ? choice.input.c_str() : error.c_str(), m_up ? choice.output.c_str() : "");
    }
    ~VoiceDevicesScope()
    {
        if (m_up)
            desktop::StopSdlVoiceDevices();
    }
    VoiceDevicesScope(const VoiceDevicesScope&) = delete;
    VoiceDevicesScope& operator=(const VoiceDevicesScope&) = delete;

private:
    bool m_up = false;
};

// OpenGL under the graphics device when it was asked for: up after the window and before the
// first device start, down after the last lifetime. Without it the game runs on the recording
// device alone, as headless.
class GlGraphicsScope
{
public:
    explicit GlGraphicsScope(const GameEntryOptions& options)
    {
        if (options.graphics != GameGraphics::Gl)
            return;
        std::string line;
        m_up = desktop::StartGlGraphics(&line, options.graphicsStrict);
        m_failed = !m_up;
        platform::DebugOutput((line + "\n").c_str());
        // Long runs do not read the call log; it stays when asked for.
        if (m_up && !options.graphicsLog)
            platform::EnableGraphicsCallLog(false);
    }
    ~GlGraphicsScope()
    {
        if (!m_up)
            return;
        std::string line;
        desktop::StopGlGraphics(&line);
        // What the groundcover drew goes on the same line.
        if (!line.empty())
            line += "; " + DescribeGroundcoverRunTotals(GetGroundcoverRunTotals());
        platform::DebugOutput((line + "\n").c_str());
        // And the frames each visual effect drew in, on the line after.
        if (!line.empty())
            platform::DebugOutput((DescribeEffectRunTotals(GetEffectRunTotals()) + "\n").c_str());
        platform::EnableGraphicsCallLog(true);
    }
    bool Failed() const { return m_failed; }
    GlGraphicsScope(const GlGraphicsScope&) = delete;
    GlGraphicsScope& operator=(const GlGraphicsScope&) = delete;

private:
    bool m_up = false;
    bool m_failed = false;
};
} // namespace

int GameMain(int argc, char16_t** argv, int showCommand, const GameEntryOptions& options)
{
    platform::InstanceLockHolder holder;
    if (PlatformWindow::CheckSingleInstance(kInstanceName, kProductTitle, &holder))
    {
        // Said plainly, since a second copy that ends without a word spoils scripted runs.
        std::fprintf(stderr, "another dovgame is running (pid %d, lock %s)\n", int(holder.pid), holder.path);
        return kExitFailure;
    }
    const DesktopWindowScope desktopWindow(options);
    // Down before the window's scope, which shuts SDL down.
    const DesktopSoundScope desktopSound(options.audio);
    const VoiceDevicesScope voiceDevices(options.voice);
    const FixedStepSoundScope fixedStepSound(options.fixedStep && options.audio == GameEntryOptions::Audio::Wav);
    const FixedStepMovieScope fixedStepMovie(options.fixedStep);
    // The sound device's buffers write their mix to the file from the first one on, and the file
    // covers the whole run from here, however short.
    if (options.audio == GameEntryOptions::Audio::Wav && options.audioPath != nullptr)
    {
        platform::SetSoundOutputFile(options.audioPath);
        platform::BeginSoundOutputSpan();
    }

    Step("ReadSettings");
    FixedStringN<ConfigFile::kPathCapacity> configPath;
    bool settingsFileExists = false;
    FindConfigurationFile(configPath, settingsFileExists);
    ConfigFile settings(configPath.GetText(), settingsFileExists);
    settings.Load();
    OverrideWindow(options, settings);

    SetLocaleRegistryPath(kLocaleRegistryKey, kLocaleValueName);
    Step("CreateWindow");
    PlatformWindow::Create(argc, argv, showCommand, kProductTitle, settings);
    const CoreFileSystemScope fileSystem;
    SetStartupErrorHandler(ShowStartupError);
    const GlGraphicsScope glGraphics(options);
    if (glGraphics.Failed() && options.graphicsStrict)
        return kExitFailure;

    // A default settings file from the very first run on.
    if (configPath.GetLength() != 0 && !settingsFileExists)
    {
        Step("WriteDefaultSettings");
        SaveSettings(settings);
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
    // With the SDL backend on a desktop window the file's keys come through SDL's keyboard.
    const bool scriptedThroughSdl =
        scripted && desktop::IsWindowBridgeUp() && options.inputBackend == GameInputBackend::Sdl;
    if (scripted && !scriptedThroughSdl)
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
    const bool windowKeysHooked = scripted && !scriptedThroughSdl;
    // The pad of the file's pad lines is there before the first device survey.
    desktop::ScriptedPad scriptedPad;
    if (!options.pad.empty() && desktop::IsWindowBridgeUp())
    {
        std::string why;
        if (scriptedPad.Attach(&why))
            g_scriptedPad = &scriptedPad;
        else
            platform::DebugOutput(("input: no pad for the file's pad lines (" + why + ")\n").c_str());
    }
    int status = kExitFailure;
    g_outputsFailed = false;
    ClearRunFailure(!options.withoutFlow);
    for (bool again = true; again;)
    {
        switch (RunLifetime(settings, options))
        {
        case LifetimeEnd::Restart:
            continue;
        case LifetimeEnd::Finished:
            status = HasRunFailure() || g_outputsFailed ? kExitFailure : kExitSuccess;
            break;
        case LifetimeEnd::Failed:
            status = kExitFailure;
            break;
        }
        again = false;
    }
    ClearRunFailure(false);
    // What the game asked of the file's pad: the rumbles with a motor on and the strongest each
    // motor was asked for (0 to 65535).
    if (g_scriptedPad != nullptr && options.report != nullptr)
        std::fprintf(options.report, "pad: rumble %u, strongest low %u, high %u\n",
                     unsigned(g_scriptedPad->RumbleRequests()), unsigned(g_scriptedPad->StrongestLow()),
                     unsigned(g_scriptedPad->StrongestHigh()));
    g_scriptedPad = nullptr;
    if (windowKeysHooked)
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

desktop::ScriptedPad* GetScriptedPad()
{
    return g_scriptedPad;
}
