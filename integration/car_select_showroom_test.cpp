// The car-select showroom in the whole game: the world data tool's folder with the screen's data,
// its spawn triggers and the tier picture bundles; once the world is in, the local player's list
// is built and the showroom shown. The camera machine takes the spawn from the data's racer
// trigger and waits for the world round it; the loading machine loads the tier's pictures and
// asks the race cars for the chosen car at the spawn. Another car of the same tier and a car of
// another tier change the shown car; hiding takes it all down and the car goes. With the car
// shown, the screen's script starts the car presentation: its sequence plays at the spawn at
// the entry's time of day, and while it raises "Star" the camera circles the showroom car and the
// selection is reported once.
#include "integration/traffic_run_support.h"

#include <lua.hpp>

#include <cmath>

#include "camera/camera_entity_module.h"
#include "gamelogic/car_select_showroom_links.h"
#include "gamelogic/game_logic_module_ui.h"
#include "gamelogic/module_interfaces.h"
#include "racecar/race_car_module.h"
#include "tools/world_data/car_select_data.h"
#include "tools/world_data/world_start_data.h"
#include "network/network_module.h"
#include "network/telemetry_event.h"
#include "core/text/crc.h"
#include "ui/managers/ui_managers.h"
#include "ui/managers/ui_record_reader.h"
#include "ui/pages/page_runner_host.h"
#include "ui/pages/ui_action_table.h"
#include "ui/pages/ui_game_actions.h"
#include "ui/viewmodels/view_model_set.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "network/online_state_seam.h"

namespace car_select_showroom_test
{
using namespace traffic_run;

// What the test asks of the screen, in order; each step waits for the one before to settle.
enum class Step
{
    Loading,
    Shown,        // the first car, the race car of tier 1
    Presentation, // the car presentation played round it
    SameTier,     // the second racer of tier 1
    OtherTier,    // the racer of tier 2
    Hidden,       // hidden: everything taken down
    Done,
};

struct ShowroomRun
{
    Step step = Step::Loading;
    uint32_t frames = 0;
    uint32_t stepFrames = 0;
    uint32_t settledFrames = 0;
    bool cellsLoaded = false;
    bool districtLoaded = false;
    int32_t player = -1;
    input::FakeInputBackend* keyboard = nullptr;
    std::vector<std::string> faults;

    // What each settled step saw.
    struct Seen
    {
        bool settled = false;
        uint32_t cameraState = 0;
        uint32_t loadingState = 0;
        int32_t car = -1;
        uint32_t vehicle = 0;
        bool active = false;
        bool shown = false;
        KoMathVPU::Matrix44 carMatrix = {};
        KoMathVPU::Matrix44 spawn = {};
        uint16_t loadedTier = 0;
        std::vector<uint32_t> pictures;
        std::vector<bool> picturesLoaded;
        bool reasonRaised = true;
        bool viewModelHasPicture = false;
        uint32_t frames = 0;
    };
    Seen seen[5];

    // What the presentation did, frame by frame, and what the showroom sent while it ran.
    struct Presentation
    {
        bool asked = false;
        bool askedTwice = false;
        uint32_t frames = 0;
        uint32_t sequence = 0;
        float at[3] = {};
        float timeOfDay = -1.0f;
        float targetTimeOfDay = -1.0f;
        uint32_t starFrames = 0;
        uint32_t orbitFrames = 0;
        int32_t orbitCar = -2;
        int32_t showroomCar = -1;
        float eyeDistance = 0.0f;
        float eyeHeight = 0.0f;
        float facing = 0.0f;
        bool doneBeforeEnd = false;
        bool done = false;
        bool doneFromScript = false;
        uint32_t runningAtDone = 1;
    };
    Presentation presentation;
    // The presentation's feedback group, acquired as the screen's page loads it: the UI block's
    // state then, the folder it was named in and the frames until it loaded.
    struct Group
    {
        bool acquired = false;
        uint32_t blockState = 0;
        uint32_t languageHandedOver = 99;
        std::string bundle;
        uint32_t loadedAtFrame = 0;
    };
    Group group;
    std::vector<TelemetryEventRecord> reports;
    std::vector<int32_t> placements;
    bool reasonRaisedWhileLoading = false;
    bool cameraReachedReady = false;
    int32_t lastCar = -1;
    bool graphicsShows = false;
    bool collationShows = false;
};

int32_t ShowroomCar(GameApplication& app)
{
    return app.gameLogic.carSelect.GetShowroomCar();
}

void Record(GameApplication& app, ShowroomRun::Seen& s)
{
    CarSelectManager& m = app.gameLogic.carSelect;
    s.settled = true;
    s.cameraState = m.GetCameraState();
    s.loadingState = m.GetLoadingState();
    s.car = ShowroomCar(app);
    s.vehicle = s.car >= 0 ? RaceCarInterface::GetVehicleId(s.car) : 0;
    s.active = s.car >= 0 && app.raceCar.IsCarActive(s.car);
    s.shown = s.car >= 0 && app.raceCar.IsCarShown(s.car);
    if (const RaceCarRecord* r = s.car >= 0 ? app.raceCar.GetCarRecord(s.car) : nullptr)
        s.carMatrix = r->worldMatrix;
    s.spawn = m.GetSpawnTransform();
    s.loadedTier = m.GetLoadedTier();
    for (uint32_t i = 0; i < m.GetTierPictureCount(); ++i)
    {
        s.pictures.push_back(m.GetTierPictureNumber(i));
        s.picturesLoaded.push_back(app.gameLogic.showroomRequests.TierPicture(m.GetTierPictureNumber(i)) != nullptr);
    }
    s.reasonRaised = IsUILoadingReasonRaised(app.gameLogic.uiManagers, CarSelectManager::kLoadingReason);
    if (app.gameLogic.viewModelSet != nullptr)
    {
        const DovViewModels::CarSelectViewModel& view = app.gameLogic.viewModelSet->carSelect;
        const VehicleListEntry* v = view.Record(s.vehicle);
        s.viewModelHasPicture = v != nullptr && view.Picture(v->image) != nullptr;
    }
}

// The vehicle the view model's focus shows, as the screen's "SetFocusedVehicleId" action sets it.
void Focus(GameApplication& app, ShowroomRun& run, uint32_t vehicle)
{
    if (app.gameLogic.viewModelSet == nullptr)
    {
        run.faults.push_back("no view-model set");
        app.gameLogic.carSelect.SetShownVehicle(vehicle);
        return;
    }
    app.gameLogic.viewModelSet->carSelect.SetFocusedVehicleId(vehicle, true);
}

ShowroomRun* g_run = nullptr;
CarSelectManager::ShowroomLinks g_realLinks;

// The showroom's own links, watched: each runs as the game links it, and the test keeps what it
// posted (the network module's late update empties the report queue before the frame ends).
void WatchShowroomLinks(GameApplication& app, ShowroomRun& run)
{
    g_run = &run;
    CarSelectManager::ShowroomLinks& s = app.gameLogic.carSelect.showroom;
    g_realLinks = s;
    s.postScriptedPlacement = [](void* c, const char* camera, const char* spawn, int32_t slot) {
        if (std::string(camera) != "CarSelect.GetCameraPosition" || std::string(spawn) != "CarSelect.GetSpawnPosition")
            g_run->faults.push_back("placement names other functions");
        g_run->placements.push_back(slot);
        g_realLinks.postScriptedPlacement(c, camera, spawn, slot);
    };
    s.sendSelectionTelemetry = [](void* c, bool cop, uint32_t vehicle, uint32_t colour) {
        const auto* input =
            static_cast<const NetworkModuleInput*>(GetModuleDirectory().GetInboxSlot(InboxSlot::NetworkInput));
        const uint32_t before = input != nullptr ? input->telemetry.count : 0;
        g_realLinks.sendSelectionTelemetry(c, cop, vehicle, colour);
        if (input == nullptr || input->telemetry.count != before + 1)
            g_run->faults.push_back("the selection report was not queued");
        else
            g_run->reports.push_back(input->telemetry.events[before]);
    };
}

// A script call of the screen's UI actions, in a Lua state of its own, as a page control's
// script makes it while its runner runs.
bool RunScreenScript(GameApplication& app, const char* script, bool* result = nullptr)
{
    if (app.gameLogic.pageRunner == nullptr)
        return false;
    lua_State* L = luaL_newstate();
    lua_register(L, "SetFeedbackSequenceActive", UiGameActions::SetFeedbackSequenceActive);
    lua_register(L, "SetCarSelectSequenceCar", UiGameActions::SetCarSelectSequenceCar);
    lua_register(L, "IsCarSelectSequenceComplete", UiGameActions::IsCarSelectSequenceComplete);
    bool ok = false;
    {
        UiActionContext::Scope scope(&app.gameLogic.pageRunner->runner, nullptr);
        ok = luaL_dostring(L, script) == 0;
        if (ok && result != nullptr)
            *result = lua_toboolean(L, -1) != 0;
    }
    lua_close(L);
    return ok;
}

// The presentation as it plays: the sequence in the showroom's slot, the time of day, the trigger
// and the camera round the car.
void WatchPresentation(GameApplication& app, ShowroomRun& run)
{
    ShowroomRun::Presentation& p = run.presentation;
    ++p.frames;
    const UIMessageSequenceInstance& slot = app.gameLogic.uiManagers->sequences.slots[kShowroomSequenceSlot];
    const uint8_t* definition = slot.requested.GetData();
    const uint32_t running = definition != nullptr ? UIRecord::U32(definition, UISequenceDefinition::kId) : 0u;
    if (running != 0 && p.sequence == 0)
    {
        p.sequence = running;
        std::memcpy(p.at, slot.context.first, sizeof p.at);
        p.timeOfDay = app.graphics.environment.timeOfDay;
        p.targetTimeOfDay = app.graphics.environment.timeEnd;
    }
    if (slot.IsTriggerActive(StringCrc32("Star")))
        ++p.starFrames;
    const CarSelectManager& m = app.gameLogic.carSelect;
    if (app.camera.playerCamera.currentIndex == 10)
    {
        ++p.orbitFrames;
        p.orbitCar = app.camera.playerCamera.carSelect.car;
        p.showroomCar = ShowroomCar(app);
        const RaceCarRecord* car = p.showroomCar >= 0 ? app.raceCar.GetCarRecord(p.showroomCar) : nullptr;
        if (car != nullptr)
        {
            const KoMathVPU::Matrix44& eye = app.camera.mainCamera.renderCamera.cameraToWorld;
            const KoMathVPU::Vector4& at = car->worldMatrix.rows[3];
            const float d[3] = {at.x - eye.rows[3].x, at.y - eye.rows[3].y, at.z - eye.rows[3].z};
            p.eyeDistance = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            p.eyeHeight = eye.rows[3].y - at.y;
            p.facing = p.eyeDistance > 0.0f
                           ? (eye.rows[2].x * d[0] + eye.rows[2].y * d[1] + eye.rows[2].z * d[2]) / p.eyeDistance
                           : 0.0f;
        }
    }
    if (m.IsPresentationDone())
    {
        if (running != 0)
            p.doneBeforeEnd = true;
        p.runningAtDone = running;
        p.done = true;
    }
}

// The showroom is ready and steady with the car shown as the vehicle. Each step waits for a
// second such frame: the steady state's first step clears the loading screen's reason.
bool Steady(GameApplication& app, uint32_t vehicle)
{
    const CarSelectManager& m = app.gameLogic.carSelect;
    const int32_t car = ShowroomCar(app);
    return m.GetCameraState() == 4 && m.GetLoadingState() == 8 && car >= 0 &&
           RaceCarInterface::GetVehicleId(car) == vehicle && app.raceCar.IsCarShown(car);
}

void Watch(GameApplication& app, void* context)
{
    ShowroomRun& run = *static_cast<ShowroomRun*>(context);
    WorldModule& world = app.world;
    if (++run.frames == 1)
    {
        if (DovFileSystem* files = DovFileSystem::Instance())
            files->SetRunInline(true);
        static Ot::Jobs::JobManager noWorkers;
        app.resource.manager.SetJobManager(&noWorkers);
        world.worldName = WorldData::kWorldName;
        app.m_minimumStepsSetting = 1;
        app.m_maximumStepsSetting = 1;
        app.frameTimer.noWait = 1;
    }
    platform::SetForegroundWindow(PlatformWindow::GetWindowHandle());
    if (!run.cellsLoaded)
        run.cellsLoaded = world.visibility.Load();
    if (run.cellsLoaded && !run.districtLoaded)
    {
        world.SetStreamingFocus({WorldData::kGridX, 0.5f, WorldData::kGridZ, 1.0f}, {0.0f, 0.0f, -1.0f, 0.0f});
        const int32_t slot = world.zoneStreamer.FindSlotById(uint64_t(WorldData::kDistrictNumber));
        run.districtLoaded = slot >= 0 && world.zoneStreamer.slots[slot].slotState == 3 &&
                             world.zoneStreamer.AreAllRequestsLoaded();
    }
    // The world entered with everything loaded, as the flow leaves it for the event runs: the
    // race cars load their vehicle list and the triggers their data.
    if (run.districtLoaded)
        GlobalLoadAllFlag = 1;
    // The screen's presentation group, as its page loads it: as soon as the UI block is there,
    // before its first update has handed it the language.
    if (UIManagers* block = app.gameLogic.uiManagers)
    {
        UIFeedbackGroups& groups = block->feedbackGroups;
        ShowroomRun::Group& g = run.group;
        if (!g.acquired)
        {
            g.acquired = true;
            g.blockState = block->State;
            g.languageHandedOver = groups.language;
            if (!groups.Acquire(WorldData::kCarSelectFeedbackGroup))
                run.faults.push_back("the presentation group was not taken");
            const UIFeedbackGroups::Slot* slot = groups.FindLoadedGroup(WorldData::kCarSelectFeedbackGroup);
            if (slot != nullptr && slot->request.loadList.head != nullptr)
                g.bundle = slot->request.loadList.head->name;
        }
        if (g.loadedAtFrame == 0 && groups.IsGroupLoaded(WorldData::kCarSelectFeedbackGroup))
            g.loadedAtFrame = run.frames;
    }
    CarSelectManager& m = app.gameLogic.carSelect;
    ++run.stepFrames;
    if (m.GetCameraState() == 4)
        run.cameraReachedReady = true;
    if (run.step != Step::Loading && m.GetLoadingState() < 8 && m.GetMode() == CarSelectManager::kModeShown &&
        IsUILoadingReasonRaised(app.gameLogic.uiManagers, CarSelectManager::kLoadingReason))
        run.reasonRaisedWhileLoading = true;
    if (m.GetMode() == CarSelectManager::kModeShown)
    {
        run.graphicsShows = run.graphicsShows || app.graphics.sources.carSelectShows;
        const CollationSubmitters& collation = app.graphics.collation.submitters;
        run.collationShows = run.collationShows ||
                             (collation.carSelectShows != nullptr && collation.carSelectShows(collation.context));
    }
    if (ShowroomCar(app) >= 0)
        run.lastCar = ShowroomCar(app);

    const auto next = [&](Step step) {
        run.step = step;
        run.stepFrames = 0;
        run.settledFrames = 0;
    };
    constexpr uint32_t kStepLimit = 400;
    switch (run.step)
    {
    case Step::Loading:
        if (run.frames == 1)
        {
            // The session reports on.
            OnlineStateSeam::Telemetry(app.network).telemetryEnabled = 1;
            WatchShowroomLinks(app, run);
        }
        if (app.gameLogic.IsRunning() && app.gameLogic.gameplayBundles.state == 2 && run.districtLoaded &&
            app.resource.busy == 0 && RaceCarInterface::GetVehicleList() != nullptr &&
            RaceCarInterface::GetVehicleList()->FindVehicle(WorldData::kTierTwoRacerVehicleId) != nullptr)
        {
            // The local player, then its list: the two racers of tier 1 and the one of tier 2.
            run.player = app.gameLogic.AddCompetitor(kCompetitorLocalPlayer, 0, 0, false);
            VX::Player::LocalPlayer& local = app.player.localPlayers[0];
            local.active = 1;
            local.controllerIndex = 0;
            local.competitorIndex = run.player;
            app.gameLogic.localPlayer.localPlayerIndex = 0;
            if (run.player < 0)
                run.faults.push_back("game logic took no competitors");
            const uint32_t list[3] = {WorldData::kRaceCarVehicleId, WorldData::kSecondRacerVehicleId,
                                      WorldData::kTierTwoRacerVehicleId};
            m.BuildFromList(list, 3, WorldData::kCarSelectDataNumber);
            // The world's triggers on, as the event runs have them.
            TriggerCommands::Command0(1);
            Focus(app, run, WorldData::kRaceCarVehicleId);
            m.Show(true);
            next(Step::Shown);
        }
        break;
    case Step::Shown:
        if (Steady(app, WorldData::kRaceCarVehicleId) && ++run.settledFrames >= 2)
        {
            Record(app, run.seen[0]);
            run.seen[0].frames = run.stepFrames;
            next(Step::Presentation);
        }
        break;
    case Step::Presentation:
        if (!run.presentation.asked)
        {
            run.presentation.asked = true;
            if (!RunScreenScript(app, "SetFeedbackSequenceActive(true) SetCarSelectSequenceCar()"))
                run.faults.push_back("the screen's script failed");
            break;
        }
        WatchPresentation(app, run);
        if (run.presentation.done)
        {
            bool complete = false;
            if (!RunScreenScript(app, "return IsCarSelectSequenceComplete()", &complete))
                run.faults.push_back("the completion script failed");
            run.presentation.doneFromScript = complete;
            // The entry is played once: done stays done while the car is still shown.
            RunScreenScript(app, "SetFeedbackSequenceActive(true)");
            Focus(app, run, WorldData::kSecondRacerVehicleId);
            next(Step::SameTier);
        }
        break;
    case Step::SameTier:
        if (Steady(app, WorldData::kSecondRacerVehicleId) && ++run.settledFrames >= 2)
        {
            Record(app, run.seen[1]);
            run.seen[1].frames = run.stepFrames;
            Focus(app, run, WorldData::kTierTwoRacerVehicleId);
            next(Step::OtherTier);
        }
        break;
    case Step::OtherTier:
        if (Steady(app, WorldData::kTierTwoRacerVehicleId) && ++run.settledFrames >= 2)
        {
            Record(app, run.seen[2]);
            run.seen[2].frames = run.stepFrames;
            m.Hide(true);
            next(Step::Hidden);
        }
        break;
    case Step::Hidden:
        if (m.GetLoadingState() == 0 && m.GetCameraState() == 0 && run.lastCar >= 0 &&
            !app.raceCar.IsCarActive(run.lastCar) && ++run.settledFrames >= 2)
        {
            Record(app, run.seen[3]);
            run.seen[3].frames = run.stepFrames;
            next(Step::Done);
        }
        break;
    case Step::Done:
        break;
    }
    if (run.step != Step::Loading && run.step != Step::Done && run.stepFrames > kStepLimit)
    {
        run.faults.push_back("step " + std::to_string(int(run.step)) + " did not settle: camera " +
                             std::to_string(m.GetCameraState()) + ", loading " + std::to_string(m.GetLoadingState()) +
                             ", car " + std::to_string(ShowroomCar(app)));
        next(Step::Done);
    }
    if (run.step == Step::Done || run.frames >= 3000)
        platform::PostWindowMessage(PlatformWindow::GetWindowHandle(), platform::WM_CLOSE, 0, 0);
}

class CarSelectShowroom : public GameRun
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(GameRun::SetUp());
        std::string error;
        // The world's start-up bundles too, so the world module runs and publishes its zones.
        ASSERT_TRUE(WorldData::WriteCarSelectData(".", &error)) << error;
        ASSERT_TRUE(WorldData::WriteWorldStartData(".", &error)) << error;
        options.afterFrame = Watch;
        options.afterFrameContext = &showroom;
    }
    ShowroomRun showroom;
};

void ExpectNear(const KoMathVPU::Vector4& v, float x, float y, float z, const char* what)
{
    EXPECT_NEAR(v.x, x, 1e-4f) << what;
    EXPECT_NEAR(v.y, y, 1e-4f) << what;
    EXPECT_NEAR(v.z, z, 1e-4f) << what;
}

// The car presentation, started by the screen's script with the car shown: the racer side's car
// entry (sequence 649162 at 21 h) plays in the background slot placed at the spawn, the time of
// day goes to 21 h; while its message raises "Star" the showroom places the camera (command 7 with
// the showroom car) and the camera circles that car at its radius 4 * sqrt(3) looking at it; the
// selection is reported once; the sequence ends and the script reads the presentation done.
void ExpectThePresentation(const ShowroomRun& showroom)
{
    const ShowroomRun::Presentation& p = showroom.presentation;
    const ShowroomRun::Group& g = showroom.group;
    ASSERT_TRUE(g.acquired);
    EXPECT_LT(g.blockState, 9u) << "acquired before the UI managers' first update";
    EXPECT_EQ(g.languageHandedOver, 0u) << "no language handed over yet";
    EXPECT_EQ(g.bundle, "EN_US/FEEDBACKGROUPS\\649160.BNDL") << "named in the game's language";
    EXPECT_GT(g.loadedAtFrame, 0u) << "the group loaded";
    ASSERT_TRUE(p.asked);
    EXPECT_EQ(p.sequence, 649162u) << "the racer side's car entry";
    EXPECT_EQ(p.at[0], -20.0f) << "placed at the spawn";
    EXPECT_EQ(p.at[1], 0.5f);
    EXPECT_EQ(p.at[2], 10.0f);
    EXPECT_EQ(p.timeOfDay, 75600.0f) << "21 h";
    EXPECT_EQ(p.targetTimeOfDay, 75600.0f);
    EXPECT_GT(p.starFrames, 10u) << "raised for the message's time, frame after frame";
    EXPECT_GT(p.orbitFrames, 10u) << "the camera took behaviour 10 and kept it";
    const int32_t car = showroom.seen[0].car;
    ASSERT_GE(car, 0);
    EXPECT_EQ(p.showroomCar, car);
    EXPECT_EQ(p.orbitCar, car) << "circling the showroom car";
    EXPECT_NEAR(p.eyeDistance, 6.9282032f, 0.01f) << "at the orbit's radius";
    EXPECT_NEAR(p.eyeHeight, 6.9282032f * std::sin(0.10797342f), 0.01f) << "at the entry pitch";
    EXPECT_GT(p.facing, 0.999f) << "looking at the car";
    EXPECT_EQ(showroom.placements, (std::vector<int32_t>{car})) << "placed once, round the showroom car";

    ASSERT_EQ(showroom.reports.size(), 1u) << "reported once";
    const TelemetryEventRecord& r = showroom.reports[0];
    EXPECT_EQ(r.moduleTag, TelemetryTag("GAME"));
    EXPECT_EQ(r.groupTag, TelemetryTag("EVNT"));
    EXPECT_EQ(r.stringTag, TelemetryTag("PHTO"));
    EXPECT_STREQ(r.parameters, "vhsl=racer\nposn=0.0.0\nevid=0\nvhid=2101\nvhco=0\n");

    EXPECT_TRUE(p.done);
    EXPECT_FALSE(p.doneBeforeEnd) << "done only once the sequence has ended";
    EXPECT_EQ(p.runningAtDone, 0u);
    EXPECT_TRUE(p.doneFromScript) << "IsCarSelectSequenceComplete";
}
TEST_F(CarSelectShowroom, ShowsTheChosenCarPresentsItAndTakesItDownWhenHidden)
{
    ASSERT_EQ(Start(), 0);
    g_run = nullptr;
    for (const std::string& f : showroom.faults)
        ADD_FAILURE() << f;
    ASSERT_EQ(showroom.step, Step::Done);
    EXPECT_TRUE(showroom.cameraReachedReady);
    EXPECT_TRUE(showroom.reasonRaisedWhileLoading) << "the loading screen's reason 15 while the car loads";
    EXPECT_TRUE(showroom.graphicsShows) << "the graphics light the showroom";
    EXPECT_TRUE(showroom.collationShows) << "the collation draws its cars as the screen's";

    // The spawn is the racer trigger 50: (-20, 0.5, 10), a quarter turn round y, so its third row
    // is +x and its first -z.
    const ShowroomRun::Seen& first = showroom.seen[0];
    ASSERT_TRUE(first.settled);
    ExpectNear(first.spawn.rows[3], -20.0f, 0.5f, 10.0f, "spawn position");
    ExpectNear(first.spawn.rows[2], 1.0f, 0.0f, 0.0f, "spawn direction");
    ExpectNear(first.spawn.rows[0], 0.0f, 0.0f, -1.0f, "spawn side");
    EXPECT_EQ(first.cameraState, 4u);
    EXPECT_EQ(first.loadingState, 8u);
    EXPECT_EQ(first.vehicle, 2101u);
    EXPECT_TRUE(first.active);
    EXPECT_TRUE(first.shown);
    // The car stands where the spawn is, facing along it.
    EXPECT_NEAR(first.carMatrix.rows[3].x, -20.0f, 0.5f);
    EXPECT_NEAR(first.carMatrix.rows[3].z, 10.0f, 0.5f);
    EXPECT_GT(first.carMatrix.rows[2].x, 0.9f) << "facing +x";
    EXPECT_FALSE(first.reasonRaised) << "cleared in the steady state";
    EXPECT_EQ(first.loadedTier, 1u);
    // Tier 1's pictures: both racers' selection and name pictures and the manufacturer's, sorted,
    // each loaded from RACERTIER1.BNDL.
    EXPECT_EQ(first.pictures, (std::vector<uint32_t>{649201, 649202, 649221, 649222, 649241}));
    EXPECT_EQ(first.picturesLoaded, std::vector<bool>(5, true));
    EXPECT_TRUE(first.viewModelHasPicture) << "the view model reads the focused car's picture";

    // The second racer of the same tier: the same car changes its model, the tier stays.
    const ShowroomRun::Seen& same = showroom.seen[1];
    ASSERT_TRUE(same.settled);
    EXPECT_EQ(same.car, first.car) << "the same race car, its vehicle changed";
    EXPECT_EQ(same.vehicle, 2103u);
    EXPECT_TRUE(same.shown);
    EXPECT_EQ(same.loadedTier, 1u);
    EXPECT_EQ(same.pictures, first.pictures);

    // Tier 2: its bundle and pictures replace tier 1's, and the car takes the tier-2 racer.
    const ShowroomRun::Seen& other = showroom.seen[2];
    ASSERT_TRUE(other.settled);
    EXPECT_EQ(other.car, first.car);
    EXPECT_EQ(other.vehicle, 2104u);
    EXPECT_TRUE(other.shown);
    EXPECT_EQ(other.loadedTier, 2u);
    EXPECT_EQ(other.pictures, (std::vector<uint32_t>{649231, 649232, 649241}));
    EXPECT_EQ(other.picturesLoaded, std::vector<bool>(3, true));
    EXPECT_FALSE(other.reasonRaised);

    // Hidden: the car removed, the pictures released, both machines back at 0.
    const ShowroomRun::Seen& hidden = showroom.seen[3];
    ASSERT_TRUE(hidden.settled);
    EXPECT_EQ(hidden.car, -1);
    EXPECT_EQ(hidden.loadedTier, 0u);
    EXPECT_TRUE(hidden.pictures.empty());
    EXPECT_FALSE(hidden.reasonRaised) << "the tear-down clears the reason the hiding raised";

    ExpectThePresentation(showroom);
}

} // namespace car_select_showroom_test
