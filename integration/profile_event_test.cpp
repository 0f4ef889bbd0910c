// The whole game, run twice with one user folder: the first run loads the profile, plays the
// race event to its end as the event's scripts report it, and leaves the results as the results
// screen does; the event's statistics go into the profile and the save cycle writes it. The
// second run loads the profile and finds the event's result, the mode's, the car's and the
// driving statistics and the side's bounty as the first run's record held them. Both runs read
// the career details as the UI does: each career's events from the data tool's event groups, and
// the race's win once it is won.
#include "app/entry/game_entry.h"
#include "app/entry/game_run_test_support.h"
#include "integration/event_drivers_support.h"
#include "integration/profile_run_support.h"
#include "integration/pursuit_event_support.h"

#include "app/application/game_application.h"
#include "app/input/fake_input_backend.h"
#include "app/input/keyboard_device.h"
#include "app/platform/platform_window.h"
#include "flow/behaviours/flow_game_links.h"
#include "flow/behaviours/flow_online_links.h"
#include "flow/global_load_all_flag.h"
#include "gamelogic/modes/game_modes.h"
#include "gamelogic/modes/mode_manager.h"
#include "platform/message_box.h"
#include "platform/window_system.h"
#include "player/player_module.h"
#include "tools/world_data/game_logic_data.h"
#include "tools/world_data/progression_data.h"
#include "tools/world_data/world_data.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace profile_event_test
{
constexpr uint32_t kPayloadBytes = 554016;
constexpr uint32_t kKeyAccelerate = 0x26;
// The columns the profile's readers take by index: "nSolo", "nRaceFirsts", "time", "distance"
// of a mode; "nSelected", "time", "distance" of a car; "distance" of the driving statistics.
constexpr uint32_t kModeSolo = 1, kModeFirsts = 2, kModeTime = 7, kModeDistance = 8;
constexpr uint32_t kCarSelected = 0, kCarTime = 1, kCarDistance = 2;
constexpr uint32_t kDriveDistance = 1;

int32_t QuietBox(void*, const char*, const char*, uint32_t style)
{
    return platform::DefaultMessageBoxAnswer(style);
}

// The career details of both careers (racer, then police) as the UI reads them through the
// binding framework.
struct CareerSeen
{
    int32_t eventTotal[2] = {-1, -1};
    int32_t wins[2] = {-1, -1};
    int32_t completed[2] = {-1, -1};
};

void ReadCareer(GameApplication& app, CareerSeen& seen)
{
    const char* categories[2] = {"DriverDetails.GeneralRacer.", "DriverDetails.GeneralCop."};
    for (uint32_t side = 0; side < 2; ++side)
    {
        const std::string category = categories[side];
        seen.eventTotal[side] = event_test_support::ReadInt(app, (category + "EventTotal").c_str());
        seen.wins[side] = event_test_support::ReadInt(app, (category + "Wins").c_str());
        seen.completed[side] = event_test_support::ReadInt(app, (category + "CompletedEvents").c_str());
    }
}

// What one run read of the profile once it was loaded.
struct ProfileSeen
{
    bool loaded = false;
    bool fresh = false;
    bool eventRow = false;
    bool hasEvent = false;
    int64_t time = 0;
    int32_t vehicle = 0, position = 0, busts = -1, damage = -1;
    uint32_t mode[11] = {};
    uint32_t car[3] = {};
    uint32_t drive = 0;
    int32_t racerBounty = -1;
    CareerSeen career;
};

struct EventRun
{
    enum Phase
    {
        Binding,
        BindWait,
        Requesting,
        Loading,
        WaitWorld,
        Starting,
        Racing,
        Results,
        Saving,
        Finished,
    };
    bool race = false;
    // The AI racer's throttle.
    float aiThrottle = 0.6f;
    Phase phase = Binding;
    uint32_t frames = 0;
    uint32_t frameLimit = 3000;
    input::FakeInputBackend* keyboard = nullptr;
    bool cellsLoaded = false;
    bool districtLoaded = false;
    int32_t local = -1;
    bool requested = false;
    bool reportStarted = false;
    bool resultsSet = false;
    bool raceEnded = false;
    // The event's record as it stood when the results screen ended.
    VantixStats record;
    uint32_t saveStatus = 0;
    ProfileSeen profile;
    // The career details once the results are committed.
    CareerSeen careerAfter;
    std::vector<std::string> faults;
};

void RunScript(GameApplication& app, EventRun& run, const char* text)
{
    lua_State* L = app.gameLogic.scriptHost.GetState();
    if (L == nullptr || luaL_dostring(L, text) != 0)
    {
        run.faults.push_back(std::string("script failed: ") + text + ": " +
                             (L != nullptr && lua_isstring(L, -1) ? lua_tostring(L, -1) : "no state"));
        if (L != nullptr)
            lua_settop(L, 0);
    }
}

void ReadProfile(GameApplication& app, ProfileSeen& seen)
{
    const SaveGameInterface& p = app.gameLogic.saveGame.profile;
    seen.loaded = true;
    seen.fresh = app.gameLogic.saveGame.profileNew;
    seen.eventRow = p.HasEventRecord(WorldData::kRaceChallenge);
    seen.hasEvent = p.ReadEventResult(WorldData::kRaceChallenge, &seen.time, &seen.vehicle, &seen.position,
                                      &seen.busts, &seen.damage);
    for (uint32_t i = 0; i < 11; ++i)
        seen.mode[i] = p.GetModeStat(int32_t(WorldData::kRaceModeId), false, i);
    for (uint32_t i = 0; i < 3; ++i)
        seen.car[i] = p.GetCarStat(int32_t(WorldData::kRaceCarVehicleId), i);
    seen.drive = p.GetDriveStat(kDriveDistance);
    seen.racerBounty = p.GetBountyTotal(false);
    ReadCareer(app, seen.career);
}

void StreamWorld(GameApplication& app, EventRun& run)
{
    WorldModule& world = app.world;
    const KoMathVPU::Vector4 grid{WorldData::kGridX, 0.5f, WorldData::kGridZ, 1.0f};
    if (!run.cellsLoaded)
        run.cellsLoaded = world.visibility.Load();
    else
        world.SetStreamingFocus(grid, {0.0f, 0.0f, -1.0f, 0.0f});
    if (run.cellsLoaded && !run.districtLoaded)
    {
        const int32_t slot = world.zoneStreamer.FindSlotById(uint64_t(WorldData::kDistrictNumber));
        run.districtLoaded = slot >= 0 && world.zoneStreamer.slots[slot].slotState == 3 &&
                             world.zoneStreamer.AreAllRequestsLoaded();
    }
}

void WatchEvent(GameApplication& app, void* context)
{
    EventRun& run = *static_cast<EventRun*>(context);
    SaveGameBlock& save = app.gameLogic.saveGame;
    if (++run.frames == 1)
    {
        app.world.worldName = WorldData::kWorldName;
        app.m_minimumStepsSetting = 1;
        app.m_maximumStepsSetting = 1;
    }
    platform::SetForegroundWindow(PlatformWindow::GetWindowHandle());
    if (run.race)
        StreamWorld(app, run);
    const FlowOnlineLinks& online = GetFlowOnlineLinks();
    switch (run.phase)
    {
    case EventRun::Binding:
    {
        // The game flow's first-player binding, then its profile load.
        const VX::Player::PlayerTwoWordCommand bind{ModuleCommandHeader(VX::Player::kPlayerBind), 0, 0};
        app.playerInbox.PostCopy(&bind, sizeof bind);
        run.phase = EventRun::BindWait;
        break;
    }
    case EventRun::BindWait:
        if (app.player.localPlayers[0].slot >= 0)
        {
            GetFlowGameLinks().setLocalPlayerIndex(0);
            run.phase = EventRun::Requesting;
        }
        break;
    case EventRun::Requesting:
        if (online.isSaveGameReady != nullptr && online.isSaveGameReady())
        {
            online.requestProfileLoad(kPayloadBytes, 5);
            run.phase = EventRun::Loading;
        }
        break;
    case EventRun::Loading:
        if (save.profileLoaded && !save.IsAccessingProfile())
        {
            ReadProfile(app, run.profile);
            run.phase = run.race ? EventRun::WaitWorld : EventRun::Finished;
        }
        break;
    case EventRun::WaitWorld:
        if (app.gameLogic.IsRunning() && app.gameLogic.challenges.state == 3 &&
            !app.gameLogic.modes.gameModeLists[0].IsNull() && run.districtLoaded)
            run.phase = EventRun::Starting;
        break;
    case EventRun::Starting:
    {
        GlobalLoadAllFlag = 1;
        ControllerConfiguration& keys = *app.peripherals.GetConfiguration(0);
        keys.Clear();
        keys.AddBinding(kActionAccelerate, KeyboardDevice::kSystemKeyboardGuid, {}, InputDeviceKeyboard,
                        kKeyAccelerate, 0.0f, 1.0f);
        app.peripherals.controllerState.playerIndex = 0;
        // The player's binding has made the player's competitor already: the run drives that
        // one. A second local competitor would stand on the grid undriven, on the AI racer's
        // slot (offline a competitor's slot counts the AI racers before it), and its car, thrown
        // off it by the AI's, would never finish.
        run.local = -1;
        for (int32_t c = 0; c < 8 && run.local < 0; ++c)
            if (const Competitor* x = app.gameLogic.competitors.GetActive(c); x != nullptr && x->type == kCompetitorLocalPlayer)
                run.local = c;
        if (run.local < 0)
            run.local = app.gameLogic.AddCompetitor(kCompetitorLocalPlayer, 0, 0, false);
        VX::Player::LocalPlayer& local = app.player.localPlayers[0];
        local.active = 1;
        local.controllerIndex = 0;
        local.competitorIndex = run.local;
        app.gameLogic.localPlayer.localPlayerIndex = 0;
        if (run.local < 0)
            run.faults.push_back("game logic took no competitor");
        TriggerCommands::Command0(1);
        app.gameLogic.modes.RequestChallengeMode();
        run.phase = EventRun::Racing;
        break;
    }
    case EventRun::Racing:
    {
        ModeManager& modes = app.gameLogic.modes;
        if (!run.requested && modes.challengeMode != nullptr && modes.currentMode == modes.challengeMode)
        {
            // The player and one AI racer.
            event_drivers::SetEventDrivers(app, WorldData::kRaceChallenge, 1, 0);
            modes.challengeMode->RequestChallenge(uint32_t(WorldData::kRaceChallenge), 0, 1);
            run.requested = true;
        }
        if (!run.requested)
            break;
        {
            auto hold = run.keyboard->Lock();
            run.keyboard->SetKey(kKeyAccelerate, true);
        }
        // The AI racer drives on scripted controls, as in the race itself.
        for (int32_t c = 0; c < 8; ++c)
            if (Competitor* ai = app.gameLogic.competitors.GetActive(c); ai != nullptr && ai->type == kCompetitorAI)
            {
                ai->controller = kControllerNetwork;
                ai->remoteControls[0] = run.aiThrottle;
                ai->remoteControls[1] = ai->remoteControls[2] = ai->remoteControls[3] = 0.0f;
            }
        ChallengeManager& challenges = app.gameLogic.challenges;
        const bool running = challenges.IsChallengeRunning() && challenges.active != nullptr;
        // What the event's scripts do: the report starts with the event and takes the local
        // racer's result once it has finished.
        if (running && !run.reportStarted)
        {
            RunScript(app, run, "StartVantixGameReport(0)");
            run.reportStarted = app.gameLogic.saveGameOnline.report.IsRunning();
            if (!run.reportStarted)
                run.faults.push_back("the event report did not start");
        }
        const Competitor* local = app.gameLogic.competitors.GetActive(run.local);
        const bool crossed = local != nullptr && local->participant.IsSetUp() &&
                             challenges.challenge.GetPrimitiveCount() == 5 && local->participant.Succeeded()[4] != 0;
        // From the finish line on, the result as it stands, until the challenge ends; then the
        // report stops.
        if (run.reportStarted && crossed)
        {
            RunScript(app, run, "SetVantixGameReportResults()");
            run.resultsSet = true;
        }
        if (run.reportStarted && !challenges.IsChallengeRunning())
        {
            RunScript(app, run, "StopVantixGameReport(true)");
            run.raceEnded = true;
            run.phase = EventRun::Results;
        }
        break;
    }
    case EventRun::Results:
    {
        {
            auto hold = run.keyboard->Lock();
            run.keyboard->SetKey(kKeyAccelerate, false);
        }
        // The results screen's end, through the links the flow calls.
        run.record = app.gameLogic.saveGameOnline.report.stats;
        const FlowGameLinks& links = GetFlowGameLinks();
        links.applyProgressUnlocks(false);
        links.commitEventProgress();
        links.clearStatTracker();
        ReadCareer(app, run.careerAfter);
        run.phase = EventRun::Saving;
        break;
    }
    case EventRun::Saving:
        if (!save.saveRequested && !save.IsAccessingProfile())
        {
            run.saveStatus = save.saveRequest.status;
            run.phase = EventRun::Finished;
        }
        break;
    case EventRun::Finished:
        break;
    }
    if (run.phase == EventRun::Finished || run.frames >= run.frameLimit)
        platform::PostWindowMessage(PlatformWindow::GetWindowHandle(), platform::WM_CLOSE, 0, 0);
}

class ProfileEvent : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_sandbox.Enter("dovgame-pevent", QuietBox));
        const std::filesystem::path game = m_sandbox.Root() / "game";
        std::filesystem::create_directories(game);
        m_previousFolder = std::filesystem::current_path();
        std::filesystem::current_path(game);
        std::string error;
        ASSERT_TRUE(WorldData::WriteDataFolder(game.string(), WorldData::Fault::None, "", &error)) << error;
        ASSERT_TRUE(WorldData::WriteRaceCarData(game.string(), &error)) << error;
        ASSERT_TRUE(WorldData::WriteGameLogicAndProgressionData(game.string(), &error)) << error;
        PeripheralsModule::SetInputBackend(&m_keyboard);
    }

    void TearDown() override
    {
        PeripheralsModule::SetInputBackend(nullptr);
        GlobalLoadAllFlag = 0;
        std::filesystem::current_path(m_previousFolder);
        m_sandbox.Leave();
    }

    EventRun Run(bool race, bool toWin = false)
    {
        GlobalLoadAllFlag = 0;
        EventRun run;
        run.race = race;
        if (toWin)
        {
            // The AI racer trails the player down the road, so the player wins and the race ends
            // once it is in too.
            run.aiThrottle = 0.3f;
        }
        run.keyboard = &m_keyboard;
        EXPECT_EQ(profile_run_support::RunGame(WatchEvent, &run), kExitSuccess);
        for (const std::string& fault : run.faults)
            ADD_FAILURE() << fault;
        EXPECT_EQ(run.phase, EventRun::Finished) << "stopped in phase " << run.phase << " after " << run.frames
                                                 << " frames";
        return run;
    }

private:
    input::FakeInputBackend m_keyboard;
    GameRunSandbox m_sandbox;
    std::filesystem::path m_previousFolder;
};

TEST_F(ProfileEvent, AFinishedEventsStatisticsAreInTheProfileOnTheNextStart)
{
    const EventRun first = Run(true);
    ASSERT_TRUE(first.profile.loaded);
    EXPECT_TRUE(first.profile.fresh) << "no profile yet";
    EXPECT_FALSE(first.profile.hasEvent);
    ASSERT_TRUE(first.raceEnded);
    EXPECT_TRUE(first.resultsSet) << "the player never crossed the finish";
    // The record the results screen committed: the race, its mode and car, the player's place.
    const VantixStats& r = first.record;
    EXPECT_EQ(r.eventId, uint32_t(WorldData::kRaceChallenge));
    EXPECT_EQ(r.modeId, WorldData::kRaceModeId);
    EXPECT_EQ(r.side, 0) << "a racer";
    EXPECT_EQ(r.vehicleId, WorldData::kRaceCarVehicleId);
    EXPECT_GE(r.position, 1);
    EXPECT_LE(r.position, 2);
    // The grid is 160 m from the finish (reached within its trigger's 14 m); the car drives on
    // a little past it.
    EXPECT_GT(r.distance, 140.0f);
    EXPECT_LT(r.distance, 400.0f);
    EXPECT_GT(r.resultTime, 0);
    EXPECT_GT(r.time, uint64_t(r.resultTime)) << "driving time includes the countdown";

    const EventRun second = Run(false);
    const ProfileSeen& p = second.profile;
    ASSERT_TRUE(p.loaded);
    EXPECT_FALSE(p.fresh) << "the profile from its file";
    EXPECT_TRUE(p.eventRow) << "the event has no row in the profile";
    // The player finished the race: its best result is kept, as the first run's record held it.
    EXPECT_EQ(r.success, 1) << "the race was finished";
    EXPECT_TRUE(p.hasEvent) << "no best result kept for a finished race";
    EXPECT_EQ(p.time, r.resultTime);
    EXPECT_EQ(p.vehicle, int32_t(WorldData::kRaceCarVehicleId));
    EXPECT_EQ(p.position, int32_t(r.position));
    EXPECT_EQ(p.damage, int32_t(r.damage));
    EXPECT_EQ(p.mode[kModeSolo], 1u) << "one offline event of the mode";
    EXPECT_EQ(p.mode[kModeFirsts], r.position == 1 ? 1u : 0u);
    EXPECT_EQ(p.mode[kModeTime], uint32_t(r.time / 1000000u));
    EXPECT_EQ(p.mode[kModeDistance], uint32_t(r.distance));
    EXPECT_EQ(p.car[kCarSelected], 1u);
    EXPECT_EQ(p.car[kCarTime], uint32_t(r.time / 1000000u));
    EXPECT_EQ(p.car[kCarDistance], uint32_t(r.distance));
    EXPECT_EQ(p.drive, uint32_t(r.distance));
    EXPECT_EQ(p.racerBounty, r.bounty > 0 ? r.bounty : 0);
}

TEST_F(ProfileEvent, TheCareerDetailsCountTheDataToolsEventGroupsAndTheRaceWon)
{
    // One event in each career's group: the race for the racers, the pursuit for the police.
    const std::vector<WorldData::EventGroupValues> groups = WorldData::CareerEventGroups();
    int32_t listed[2] = {};
    for (const WorldData::EventGroupValues& g : groups)
        listed[g.side] += int32_t(g.events.size());
    ASSERT_EQ(listed[0], 1);
    ASSERT_EQ(listed[1], 1);

    const EventRun first = Run(true, true);
    const CareerSeen& before = first.profile.career;
    for (uint32_t side = 0; side < 2; ++side)
    {
        SCOPED_TRACE(side);
        EXPECT_EQ(before.eventTotal[side], listed[side]);
        EXPECT_EQ(before.wins[side], 0) << "a fresh profile";
        EXPECT_EQ(before.completed[side], 0);
    }
    // The race won: the race's medals go by place, and the AI racer stayed on the grid.
    ASSERT_TRUE(first.resultsSet) << "the player never crossed the finish";
    ASSERT_EQ(first.record.success, 1);
    ASSERT_EQ(first.record.position, 1);
    const CareerSeen& after = first.careerAfter;
    EXPECT_EQ(after.eventTotal[0], 1);
    EXPECT_EQ(after.eventTotal[1], 1);
    EXPECT_EQ(after.wins[0], 1) << "the race is won";
    EXPECT_EQ(after.completed[0], 1);
    EXPECT_EQ(after.wins[1], 0) << "the pursuit was not played";
    EXPECT_EQ(after.completed[1], 0);

    // The next start reads the win from the profile alone.
    const EventRun second = Run(false);
    const CareerSeen& kept = second.profile.career;
    EXPECT_EQ(kept.eventTotal[0], 1);
    EXPECT_EQ(kept.eventTotal[1], 1);
    EXPECT_EQ(kept.wins[0], 1);
    EXPECT_EQ(kept.completed[0], 1);
    EXPECT_EQ(kept.wins[1], 0);
}
} // namespace profile_event_test
