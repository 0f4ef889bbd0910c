#pragma once
// For the tests that run the whole game more than once with one user folder: each run starts
// from the process state a new process has, and runs the entry with the test's frame hook. The
// frame hook here plays the game flow's part of a profile: it binds the first player, asks for
// the profile, and can change two settings on the settings screen and leave it, once or more.
#include "app/entry/game_entry.h"
#include "app/entry/game_run_test_support.h"

#include "app/application/game_application.h"
#include "app/platform/platform_window.h"
#include "app/platform/user_paths.h"
#include "flow/behaviours/flow_game_links.h"
#include "flow/behaviours/flow_online_links.h"
#include "platform/message_box.h"
#include "platform/window_system.h"
#include "player/player_module.h"
#include "tools/world_data/world_data.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace profile_run_support
{
constexpr uint32_t kPayloadBytes = 554016;
constexpr uint32_t kDigestBytes = 16;
// The settings the player changes: one whose default is 0 and one whose default depends on the
// language.
constexpr uint32_t kSettingA = 4;
constexpr uint32_t kSettingB = 0;
constexpr uint32_t kFrameLimit = 600;

// The error boxes a run showed; the answer given to them.
struct BoxSeen
{
    int shown = 0;
    std::string text, caption;
    int32_t answer = platform::IDYES;
};
inline BoxSeen g_box;

inline int32_t ProfileBox(void*, const char* text, const char* caption, uint32_t style)
{
    if ((style & platform::MB_ICONERROR) == 0)
        return platform::DefaultMessageBoxAnswer(style);
    ++g_box.shown;
    g_box.text = text != nullptr ? text : "";
    g_box.caption = caption != nullptr ? caption : "";
    return g_box.answer;
}

struct SettingsChange
{
    int8_t a = 0;
    int8_t b = 0;
};

// One run's plan and what it saw; plain data, so a child process can hand it back whole.
struct ProfileRun
{
    enum Phase
    {
        Binding,
        BindWait,
        Requesting,
        Loading,
        Saving,
        Finished,
    };

    static constexpr uint32_t kMaxChanges = 2;
    // The settings changes, each left on the settings screen and saved before the next.
    SettingsChange changes[kMaxChanges] = {};
    uint32_t changeCount = 0;

    Phase phase = Binding;
    uint32_t frames = 0;
    bool loaded = false;
    bool profileNew = false;
    uint32_t loadStatus = 0;
    // The two settings as the load left them.
    int8_t settingA = -100;
    int8_t settingB = -100;
    // Leaving the settings screen the first time asked for a save.
    bool saveAsked = false;
    // Saves finished, and the status of the last.
    uint32_t savesDone = 0;
    bool saved = false;
    uint32_t saveStatus = 0;
    // The controller index the save cycle saw when it started the storage.
    int32_t controller = -2;
    bool storageStarted = false;
};

// The player changes the two settings and leaves the settings screen.
inline void LeaveSettingsChanged(GameApplication& app, const SettingsChange& change)
{
    DovViewModels::SettingsViewModel& settings = app.gameLogic.GetViewModelSet().settings;
    settings.owner->SetSetting(kSettingA, change.a);
    settings.owner->SetSetting(kSettingB, change.b);
    settings.EndSettingsScreen("SETTINGS");
}

inline void WatchProfile(GameApplication& app, void* context)
{
    ProfileRun& run = *static_cast<ProfileRun*>(context);
    ++run.frames;
    SaveGameBlock& save = app.gameLogic.saveGame;
    run.controller = save.controllerIndex ? save.controllerIndex() : -2;
    run.storageStarted = save.storage.ready;
    const FlowOnlineLinks& links = GetFlowOnlineLinks();
    switch (run.phase)
    {
    case ProfileRun::Binding:
    {
        // What the game flow's first-player binding does: the first controller becomes the first
        // local player, and game logic's local player once the players module has added it.
        const VX::Player::PlayerTwoWordCommand bind{ModuleCommandHeader(VX::Player::kPlayerBind), 0, 0};
        app.playerInbox.PostCopy(&bind, sizeof bind);
        run.phase = ProfileRun::BindWait;
        break;
    }
    case ProfileRun::BindWait:
        if (app.player.localPlayers[0].slot >= 0)
        {
            GetFlowGameLinks().setLocalPlayerIndex(0);
            run.phase = ProfileRun::Requesting;
        }
        break;
    case ProfileRun::Requesting:
        // What the game flow's profile load does once the save game is ready.
        if (links.isSaveGameReady != nullptr && links.isSaveGameReady())
        {
            links.requestProfileLoad(kPayloadBytes, 5);
            run.phase = ProfileRun::Loading;
        }
        break;
    case ProfileRun::Loading:
        if (save.profileLoaded && !save.IsAccessingProfile())
        {
            run.loaded = true;
            run.profileNew = save.profileNew;
            run.loadStatus = save.loadRequest.status;
            run.controller = save.controllerIndex ? save.controllerIndex() : -2;
            run.settingA = save.profile.GetSetting(kSettingA);
            run.settingB = save.profile.GetSetting(kSettingB);
            if (run.changeCount == 0)
            {
                run.phase = ProfileRun::Finished;
                break;
            }
            LeaveSettingsChanged(app, run.changes[0]);
            run.saveAsked = save.saveRequested;
            run.phase = ProfileRun::Saving;
        }
        break;
    case ProfileRun::Saving:
        if (!save.saveRequested && !save.IsAccessingProfile())
        {
            run.saved = true;
            run.saveStatus = save.saveRequest.status;
            ++run.savesDone;
            if (run.savesDone < run.changeCount && run.savesDone < ProfileRun::kMaxChanges)
                LeaveSettingsChanged(app, run.changes[run.savesDone]);
            else
                run.phase = ProfileRun::Finished;
        }
        break;
    case ProfileRun::Finished:
        break;
    }
    if (run.phase == ProfileRun::Finished || run.frames >= kFrameLimit)
        platform::PostWindowMessage(PlatformWindow::GetWindowHandle(), platform::WM_CLOSE, 0, 0);
}

// A sandbox whose game folder, the working folder, holds what the world data tool writes, with
// the paths of the profile and of its save's temporary file.
class ProfileFolder
{
public:
    // False with the reason when the folder cannot be made.
    bool Enter(const char* prefix, std::string* error)
    {
        g_box = BoxSeen{};
        if (!m_sandbox.Enter(prefix, ProfileBox))
        {
            *error = "no sandbox";
            return false;
        }
        m_entered = true;
        root = m_sandbox.Root();
        std::filesystem::create_directories(root / "game");
        m_previousFolder = std::filesystem::current_path();
        std::filesystem::current_path(root / "game");
        if (!WorldData::WriteDataFolder((root / "game").string(), WorldData::Fault::None, "", error))
            return false;
        FixedStringN<UserPaths::kPathCapacity> path;
        if (!UserPaths::GetSaveFilePath("ZIR.7", path))
        {
            *error = "no save file path";
            return false;
        }
        profile = path.GetText();
        temporary = profile.parent_path() / "ZIR.7.tmp.PRV11Save";
        return true;
    }

    void Leave()
    {
        if (!m_entered)
            return;
        std::filesystem::current_path(m_previousFolder);
        m_sandbox.Leave();
        m_entered = false;
    }

    std::filesystem::path root;
    std::filesystem::path profile;
    std::filesystem::path temporary;

private:
    GameRunSandbox m_sandbox;
    std::filesystem::path m_previousFolder;
    bool m_entered = false;
};

// The entry's process-wide state as a new process has it.
inline void ResetForNextRun()
{
    FreeJobScratchBuffers();
    PlatformWindow::ResetForTests();
    ResetLocaleLanguageForTests();
    platform::ResetSoftwareGraphicsConfig();
    RunCoreStaticInitializers();
}

// One run of the game with the hook after every frame; the entry's exit code.
inline int RunGame(void (*afterFrame)(GameApplication&, void*), void* context)
{
    ResetForNextRun();
    GameEntryOptions options;
    options.afterFrame = afterFrame;
    options.afterFrameContext = context;
    // The test plays the flow's part itself.
    options.withoutFlow = true;
    char16_t program[] = u"dovgame";
    char16_t* argv[] = {program, nullptr};
    return GameMain(1, argv, int(platform::SW_SHOWNORMAL), options);
}
} // namespace profile_run_support
