// The whole game, run in-process in a data folder the world data tool wrote: game logic loads the
// game-mode definitions, the challenge instances and, when an event starts, its definition from
// disk; the race starts through the challenge mode with the local player and the AI racer the
// event asks for, and what a player would see is read through the binding framework.
#include "integration/pursuit_event_support.h"
#include "integration/event_drivers_support.h"

#include "app/modules/module_directory.h"
#include "camera/camera_entity_module.h"
#include "flow/behaviours/flow_game_links.h"
#include "flow/behaviours/flow_online_links.h"
#include "gamelogic/challenge_instances.h"
#include "gamelogic/module_commands.h"
#include "gamelogic/modes/game_modes.h"
#include "gamelogic/modes/mode_manager.h"
#include "gamelogic/roads/road_manager.h"
#include "gamelogic/roads/road_times_manager.h"
#include "player/player_module.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace race_event_test
{
using namespace event_test_support;

// What the game's game logic holds of the event data once loaded.
struct DataSeen
{
    uint32_t instances = 0;
    // The race's, the pursuit's and the circuit's instance fields.
    uint32_t definition[3] = {};
    uint32_t aiRacers[3] = {};
    uint32_t aiCops[3] = {};
    uint32_t car[3] = {};
    uint32_t name[3] = {};
    std::vector<uint32_t> checkpoints;
    std::vector<uint32_t> roads;
    float medalTimes[3] = {};
    std::vector<uint32_t> circuitCheckpoints;
    std::vector<uint32_t> circuitRoads;
    float circuitMedalTimes[3] = {};
    uint32_t medalBusts[3] = {};
    uint32_t bounties[2] = {};
    bool racerPositionMedals = false;
    // The game mode each event plays, and the mode each lookup found.
    uint32_t modeOfEvent[3] = {};
    uint32_t foundMode[2] = {};
    bool unknownModeFound = true;
};

// What the race shows a player, frame by frame from the request on.
struct RaceFrame
{
    // Each competitor's car as the race cars publish it (none: w 0), and the player's car's
    // whole matrix (rows right, up, forward, position).
    KoMathVPU::Vector4 car[2] = {};
    KoMathVPU::Matrix44 playerCar = {};
    // How many of the race's five primitives each competitor has done.
    uint32_t done[2] = {};
    bool running = false;
    // The camera as its module publishes it: where it is, which way it looks, and whether it is
    // one of the in-car views.
    KoMathVPU::Vector4 cameraPosition = {};
    KoMathVPU::Vector4 cameraForward = {};
    bool inCar = false;
    // The player's road as the road manager finds it (road index, lane, point; -1 none), and
    // the current road's name and whether it shows, through the binding framework.
    int32_t road = -1;
    int32_t lane = -1;
    int32_t point = -1;
    int32_t roadName = 0;
    int32_t roadVisible = 0;
    // The road times: the run's road (-1 none) and its result state, and the player's best time
    // on the road (kNoTime none).
    int32_t runRoad = -1;
    int32_t runResult = -1;
    int64_t recordedTime = INT64_MIN;
    // The player's time on the road as the profile holds it (its road-rules record for a racer),
    // and the car it names; kNoTime and -1 none.
    int64_t profileTime = INT64_MIN;
    int32_t profileCar = -1;
};

struct RaceSeen
{
    bool requested = false;
    bool challengeModeCurrent = false;
    int32_t runningNumber = 0;
    uint32_t parts = 0;
    uint32_t primitives = 0;
    bool definitionParsed = false;
    // Through the binding framework: which competitors are active.
    int32_t active[8] = {};
    bool takingPart[8] = {};
    int32_t competitors[2] = {-1, -1};
    // The frame (from the request) each competitor did each primitive in; 0 not done.
    uint32_t doneAt[2][5] = {};
    int64_t splitTime[2] = {};
    bool success[2] = {};
    uint32_t endedAt = 0;
    // The challenge mode's results as they stood in the race's last frame: per competitor its
    // finishing position, race time and medal.
    int32_t position[2] = {-1, -1};
    int64_t raceTime[2] = {};
    int32_t medal[2] = {};
    std::vector<RaceFrame> frames;
};

struct EventRun
{
    enum Phase
    {
        Loading,
        Binding,
        BindWait,
        ProfileRequest,
        ProfileLoading,
        Starting,
        Racing,
        Finished,
    };
    Phase phase = Loading;
    uint32_t frames = 0;
    uint32_t frameLimit = 3000;
    uint32_t raceFrames = 0;
    DistrictStreaming streaming;
    bool race = true;
    input::FakeInputBackend* keyboard = nullptr;
    DataSeen data;
    RaceSeen seen;
    std::vector<std::string> faults;
};

uint32_t ModeIdOf(const VastrelReference& reference)
{
    const VastrelInstance* definition = reference.container.Get();
    return definition != nullptr ? definition->GetModeId() : 0;
}

void ObserveData(GameApplication& app, EventRun& run)
{
    ChallengeManager& challenges = app.gameLogic.challenges;
    ModeManager& modes = app.gameLogic.modes;
    DataSeen& d = run.data;
    d.instances = challenges.instanceIndex.GetCount();
    const int32_t numbers[3] = {WorldData::kRaceChallenge, WorldData::kPursuitChallenge, WorldData::kCircuitChallenge};
    for (uint32_t e = 0; e < 3; ++e)
    {
        const ChallengeInstance instance = challenges.GetChallengeInstance(numbers[e]);
        if (instance.IsEmpty())
            continue;
        d.definition[e] = ChallengeInstanceFields::GetDefinitionNumber(instance);
        d.aiRacers[e] = ChallengeInstanceFields::GetAIRacerCount(instance);
        d.aiCops[e] = ChallengeInstanceFields::GetAICopCount(instance);
        d.car[e] = ChallengeInstanceFields::GetCar(instance, false);
        d.name[e] = ChallengeInstanceFields::GetName(instance);
        VastrelReference mode;
        d.modeOfEvent[e] = ModeIdOf(modes.GetGameModeDefinitionOf(mode, instance.record));
        // A race's checkpoints with their roads, and its medal times.
        const auto route = [&instance](std::vector<uint32_t>& checkpoints, std::vector<uint32_t>& roads, float* times)
        {
            for (uint32_t c = 0; c < instance.GetCheckpointCount(); ++c)
            {
                checkpoints.push_back(instance.GetCheckpointId(c));
                roads.push_back(instance.GetCheckpointRoad(c));
            }
            for (uint32_t m = 0; m < 3; ++m)
            {
                ChallengeInstanceFields::Medal medal;
                if (ChallengeInstanceFields::GetMedal(instance, m, medal))
                    times[m] = medal.timeSeconds;
            }
        };
        if (e == 2)
            route(d.circuitCheckpoints, d.circuitRoads, d.circuitMedalTimes);
        else if (e == 0)
        {
            route(d.checkpoints, d.roads, d.medalTimes);
            d.bounties[0] = ChallengeInstanceFields::GetRaceBounty(instance, 0);
            d.bounties[1] = ChallengeInstanceFields::GetRaceBounty(instance, 1);
            d.racerPositionMedals = ChallengeInstanceFields::HasPositionMedals(instance, false);
        }
        else
            for (uint32_t m = 0; m < 3; ++m)
            {
                ChallengeInstanceFields::Medal medal;
                if (ChallengeInstanceFields::GetMedal(instance, m, medal))
                    d.medalBusts[m] = medal.busts;
            }
    }
    VastrelReference found;
    d.foundMode[0] = ModeIdOf(modes.FindGameModeDefinition(found, WorldData::kRaceModeId));
    d.foundMode[1] = ModeIdOf(modes.FindGameModeDefinition(found, WorldData::kPursuitModeId));
    d.unknownModeFound = modes.FindGameModeDefinition(found, 12345).IsValid();
}

// How far the player's car turned from straight down the road (-z) in the in-car view: the sine
// of its largest heading change.
struct InCarSeen
{
    float largestTurn = 0.0f;
};

float Dot3(const KoMathVPU::Vector4& a, const KoMathVPU::Vector4& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The in-car view as the camera module publishes it, against the player's car: the eye sits in
// the car's body (its collision box, which stands on the car's origin) at the driver's head, which
// the car's camera record places left of the middle, and the view looks along the car's forward
// row, pitched by the record's few degrees.
void InCarView(const RaceFrame& f, uint32_t frame, InCarSeen* seen)
{
    SCOPED_TRACE("in-car frame " + std::to_string(frame));
    const KoMathVPU::Matrix44& car = f.playerCar;
    const KoMathVPU::Vector4 d{f.cameraPosition.x - car.rows[3].x, f.cameraPosition.y - car.rows[3].y,
                               f.cameraPosition.z - car.rows[3].z, 0.0f};
    // In the car's frame: x to the left, y up, z forward.
    const float local[3] = {Dot3(d, car.rows[0]), Dot3(d, car.rows[1]), Dot3(d, car.rows[2])};
    const float* half = WorldData::kRaceCarHalfExtents;
    EXPECT_LT(std::fabs(local[0]), half[0]) << "beside the car";
    EXPECT_GT(local[1], 0.0f) << "under the car";
    EXPECT_LT(local[1], 2.0f * half[1]) << "over the car";
    EXPECT_LT(std::fabs(local[2]), half[2]) << "before or behind the car";
    // The record's eye, give or take the car's one-frame move and the suspension's bounce.
    EXPECT_NEAR(local[0], WorldData::kInCarEye[0], 0.1f);
    EXPECT_NEAR(local[1], WorldData::kInCarEye[1], 0.2f);
    EXPECT_NEAR(local[2], WorldData::kInCarEye[2], 0.6f);
    const float along = Dot3(f.cameraForward, car.rows[2]);
    EXPECT_GT(along, std::cos(6.0f * 0.017453292f)) << "not along the car's forward row";
    // It turns with the car: no sideways part against the car's right row, where a view that
    // kept looking down the road would show the car's turn.
    EXPECT_NEAR(Dot3(f.cameraForward, car.rows[0]), 0.0f, 0.004f) << "the view did not turn with the car";
    // Pitched down off the car's forward row by the record's 2 degrees (the car's body tilt is
    // not published, so nothing else tilts the view).
    EXPECT_NEAR(Dot3(f.cameraForward, car.rows[1]), -std::sin(2.0f * 0.017453292f), 0.01f)
        << "the view does not look down by the record's pitch";
    seen->largestTurn = std::max(seen->largestTurn, std::fabs(car.rows[2].x));
}

// The camera views the player switches between, and when (frames after the start).
constexpr int32_t kChaseView = 0;
constexpr int32_t kInCarView = 1;
constexpr uint32_t kInCarFrom = 120;
constexpr uint32_t kInCarUntil = 180;
// In the in-car view the player weaves: left, right, then left again to drive on straight.
constexpr uint32_t kWeaveFrom = kInCarFrom + 4;
constexpr uint32_t kWeaveFrames = 4;
// The other racer's throttle: well below the player's, so that the two do not cross the line in
// one frame (a dead heat).
constexpr float kOtherThrottle = 0.5f;
// The profile's payload size and the load's reason, as the game flow asks for it.
constexpr uint32_t kProfileBytes = 554016;
constexpr uint32_t kProfileReason = 5;

void ObserveRace(GameApplication& app, EventRun& run)
{
    ChallengeManager& challenges = app.gameLogic.challenges;
    RaceSeen& r = run.seen;
    RaceFrame f;
    f.running = challenges.IsChallengeRunning();
    if (f.running)
    {
        r.challengeModeCurrent = app.gameLogic.modes.currentMode != nullptr &&
                                 app.gameLogic.modes.currentMode == app.gameLogic.modes.challengeMode;
        r.runningNumber = challenges.currentChallenge.number;
        r.parts = challenges.challenge.GetPartCount();
        r.primitives = challenges.challenge.GetPrimitiveCount();
        r.definitionParsed = r.definitionParsed || challenges.active != nullptr;
        for (int32_t c = 0; c < 8; ++c)
        {
            // Binding paths count their elements from 1.
            const std::string at = "Players.GetCompetitor[" + std::to_string(c + 1) + "].IsActive";
            r.active[c] = ReadInt(app, at.c_str());
            r.takingPart[c] = challenges.IsCompetitorTakingPart(c);
        }
    }
    for (uint32_t k = 0; k < 2; ++k)
    {
        const Competitor* c = app.gameLogic.competitors.GetActive(r.competitors[k]);
        if (c == nullptr)
            continue;
        if (const RaceCarRecord* car = c->car >= 0 ? app.raceCar.GetCarRecord(c->car) : nullptr)
        {
            f.car[k] = car->worldMatrix.rows[3];
            if (k == 0)
                f.playerCar = car->worldMatrix;
        }
        if (challenges.active == nullptr || !c->participant.IsSetUp())
            continue;
        const uint8_t* succeeded = c->participant.Succeeded();
        for (uint32_t p = 0; p < 5 && p < challenges.challenge.GetPrimitiveCount(); ++p)
        {
            f.done[k] += succeeded[p] != 0 ? 1 : 0;
            if (succeeded[p] != 0 && r.doneAt[k][p] == 0)
                r.doneAt[k][p] = run.raceFrames;
        }
        r.splitTime[k] = c->participant.SplitTimes()[1];
        if (ChallengeGameMode* mode = app.gameLogic.modes.challengeMode)
        {
            r.position[k] = mode->results.GetFinishPosition(r.competitors[k]);
            uint64_t time = 0;
            mode->results.GetRaceTime(time, r.competitors[k]);
            r.raceTime[k] = int64_t(time);
            r.medal[k] = mode->results.GetMedal(r.competitors[k]);
        }
        r.success[k] = c->challengeSuccess != 0;
    }
    if (const ModuleHandle* camera = GetModuleDirectory().GetHandle(HandleSlot::CameraEntity))
    {
        const auto& state = *static_cast<const CameraEntityModuleState*>(camera);
        if (const KoMathVPU::Vector4* at = state.GetCameraPosition())
            f.cameraPosition = *at;
        if (const KoMathVPU::Vector4* forward = state.GetCameraDirection())
            f.cameraForward = *forward;
        f.inCar = state.IsInternalDrivingCam();
    }
    if (const CompetitorRoadState* road = app.gameLogic.roads.GetRoadState(r.competitors[0]))
    {
        f.road = road->lastValidRoad;
        f.lane = road->currentSegment;
        f.point = road->currentPoint;
    }
    f.roadName = ReadInt(app, "CurrentRoad.Name");
    f.roadVisible = ReadInt(app, "CurrentRoad.Visible");
    f.runRoad = app.gameLogic.roadTimes.runRoad;
    f.runResult = app.gameLogic.roadTimes.resultState;
    f.recordedTime = app.gameLogic.roadTimes.playersBestTime;
    int64_t held = INT64_MIN;
    int32_t car = -1;
    if (app.gameLogic.saveGame.profile.GetRoadRulesRecord(int32_t(WorldData::kRaceRoad), false, &car, &held))
    {
        f.profileTime = held;
        f.profileCar = car;
    }
    r.frames.push_back(f);
}

// The local player on the keyboard, and another player whose received controls the run sets.
bool AddRacers(GameApplication& app, EventRun& run)
{
    if (!BindDrivingKeys(app))
        return false;
    RaceSeen& r = run.seen;
    // The player's competitor: the one game logic made for the bound player, else a new one.
    r.competitors[0] = -1;
    for (int32_t c = 0; c < 8 && r.competitors[0] < 0; ++c)
        if (const Competitor* k = app.gameLogic.competitors.GetActive(c); k != nullptr && k->type == kCompetitorLocalPlayer)
            r.competitors[0] = c;
    if (r.competitors[0] < 0)
        r.competitors[0] = app.gameLogic.AddCompetitor(kCompetitorLocalPlayer, 0, 0, false);
    MakeLocalPlayer(app, r.competitors[0]);
    return r.competitors[0] >= 0;
}

void WatchEvent(GameApplication& app, void* context)
{
    EventRun& run = *static_cast<EventRun*>(context);
    const bool districtLoaded = run.streaming.Step(app, ++run.frames);
    switch (run.phase)
    {
    case EventRun::Loading:
        if (GameLogicReady(app) && districtLoaded)
        {
            ObserveData(app, run);
            run.phase = run.race ? EventRun::Binding : EventRun::Finished;
        }
        break;
    // The player's profile, as the game flow loads it before an event: the first controller
    // becomes the first local player, then the profile is asked for once the save game is ready
    // (the sandbox's user folder has none, so a fresh one starts).
    case EventRun::Binding:
    {
        const VX::Player::PlayerTwoWordCommand bind{ModuleCommandHeader(VX::Player::kPlayerBind), 0, 0};
        app.playerInbox.PostCopy(&bind, sizeof bind);
        run.phase = EventRun::BindWait;
        break;
    }
    case EventRun::BindWait:
        if (app.player.localPlayers[0].slot >= 0)
        {
            GetFlowGameLinks().setLocalPlayerIndex(0);
            run.phase = EventRun::ProfileRequest;
        }
        break;
    case EventRun::ProfileRequest:
    {
        const FlowOnlineLinks& links = GetFlowOnlineLinks();
        if (links.isSaveGameReady != nullptr && links.isSaveGameReady())
        {
            links.requestProfileLoad(kProfileBytes, kProfileReason);
            run.phase = EventRun::ProfileLoading;
        }
        break;
    }
    case EventRun::ProfileLoading:
        if (app.gameLogic.saveGame.profileLoaded && !app.gameLogic.saveGame.IsAccessingProfile())
            run.phase = EventRun::Starting;
        break;
    case EventRun::Starting:
    {
        // The game flow's hold is let go: the race cars run their frame steps.
        GlobalLoadAllFlag = 1;
        {
            auto hold = run.keyboard->Lock();
            run.keyboard->SetKey(kKeyAccelerate, false);
            run.keyboard->SetKey(kKeyBrake, false);
        }
        if (!AddRacers(app, run))
            run.faults.push_back("game logic took no competitors");
        // The triggers are switched on as the game flow does once the event's world is in.
        TriggerCommands::Command0(1);
        app.gameLogic.modes.RequestChallengeMode();
        run.phase = EventRun::Racing;
        break;
    }
    case EventRun::Racing:
    {
        RaceSeen& r = run.seen;
        if (!r.requested && app.gameLogic.modes.challengeMode != nullptr &&
            app.gameLogic.modes.currentMode == app.gameLogic.modes.challengeMode)
        {
            // As a flow script asks for it, for the player and one AI racer.
            event_drivers::SetEventDrivers(app, WorldData::kRaceChallenge, 1, 0);
            app.gameLogic.modes.challengeMode->RequestChallenge(uint32_t(WorldData::kRaceChallenge), 0, 1);
            // The player's view, as the profile's setting gives it when a race starts.
            app.gameLogic.cameraCommands.SetViewMode(kChaseView);
            r.requested = true;
        }
        if (!r.requested)
            break;
        ++run.raceFrames;
        // Both drivers hold full throttle from the start: the countdown holds the cars.
        {
            auto hold = run.keyboard->Lock();
            run.keyboard->SetKey(kKeyAccelerate, true);
        }
        // The AI racer the event adds drives on scripted controls, as a remote player's car does on
        // the controls its machine sends (the test world has no AI road data to drive it by).
        if (r.competitors[1] < 0)
            for (int32_t c = 0; c < 8; ++c)
                if (const Competitor* ai = app.gameLogic.competitors.GetActive(c); ai != nullptr && ai->type == kCompetitorAI)
                    r.competitors[1] = c;
        if (Competitor* other = app.gameLogic.competitors.GetActive(r.competitors[1]))
        {
            other->controller = kControllerNetwork;
            other->remoteControls[0] = kOtherThrottle;
            other->remoteControls[1] = 0.0f;
            other->remoteControls[2] = 0.0f;
            other->remoteControls[3] = 0.0f;
        }
        // Two seconds into the race the player picks the in-car view, and a second later the
        // chase view again.
        if (r.doneAt[0][0] != 0 && run.raceFrames == r.doneAt[0][0] + kInCarFrom)
            app.gameLogic.cameraCommands.SetViewMode(kInCarView);
        if (r.doneAt[0][0] != 0 && run.raceFrames == r.doneAt[0][0] + kInCarUntil)
            app.gameLogic.cameraCommands.SetViewMode(kChaseView);
        if (r.doneAt[0][0] != 0)
        {
            const uint32_t t = run.raceFrames - r.doneAt[0][0];
            const bool weaving = t >= kWeaveFrom && t < kWeaveFrom + 4 * kWeaveFrames;
            const uint32_t leg = weaving ? (t - kWeaveFrom) / kWeaveFrames : 0;
            auto hold = run.keyboard->Lock();
            run.keyboard->SetKey(kKeyLeft, weaving && (leg == 0 || leg == 3));
            run.keyboard->SetKey(kKeyRight, weaving && (leg == 1 || leg == 2));
        }
        ObserveRace(app, run);
        if (!r.frames.back().running && r.definitionParsed)
        {
            r.endedAt = run.raceFrames;
            run.phase = EventRun::Finished;
        }
        break;
    }
    case EventRun::Finished:
        break;
    }
    if (run.phase == EventRun::Finished || run.frames >= run.frameLimit)
        platform::PostWindowMessage(PlatformWindow::GetWindowHandle(), platform::WM_CLOSE, 0, 0);
}

class RaceEvent : public EventTest<EventRun, WatchEvent>
{
protected:
    RaceEvent() : EventTest("dovgame-event") {}
};

// Game logic reads the event data from the bundles on disk: the three instances (the race, the
// pursuit and the circuit) with the values the data gives, each event's game mode through its
// game-mode reference, and the two game-mode definitions through the mode manager's lists.
TEST_F(RaceEvent, GameLogicLoadsTheEventsAndTheirGameModes)
{
    run.race = false;
    ASSERT_EQ(Run(), kExitSuccess);
    for (const std::string& fault : run.faults)
        ADD_FAILURE() << fault;
    ASSERT_EQ(run.phase, EventRun::Finished) << "game logic never had its data in " << run.frames << " frames";
    const DataSeen& d = run.data;
    EXPECT_EQ(d.instances, 3u);
    EXPECT_EQ(d.definition[0], 412101u);
    EXPECT_EQ(d.definition[1], 412102u);
    EXPECT_EQ(d.aiRacers[0], 3u);
    EXPECT_EQ(d.aiCops[0], 0u);
    // The pursuit has an AI racer and an AI cop, and names no car: the player takes either side.
    EXPECT_EQ(d.aiRacers[1], 1u);
    EXPECT_EQ(d.aiCops[1], 1u);
    EXPECT_EQ(d.car[0], WorldData::kRaceCarVehicleId);
    EXPECT_EQ(d.car[1], 0u);
    EXPECT_EQ(d.name[0], 0x52414345u);
    EXPECT_EQ(d.name[1], 0x50555253u);
    EXPECT_EQ(d.checkpoints, (std::vector<uint32_t>{30, 31, 32, 33}));
    EXPECT_EQ(d.roads, (std::vector<uint32_t>{7001, 7001, 7001, 7001}));
    EXPECT_EQ(d.medalTimes[0], 20.0f);
    EXPECT_EQ(d.medalTimes[1], 25.0f);
    EXPECT_EQ(d.medalTimes[2], 30.0f);
    EXPECT_EQ(d.medalBusts[0], 1u);
    EXPECT_EQ(d.bounties[0], 5000u);
    EXPECT_EQ(d.bounties[1], 2500u);
    EXPECT_TRUE(d.racerPositionMedals);
    // The circuit: three AI racers in the race's car, two laps past seven checkpoints on the same
    // road, its medals at 237, 250 and 265 s.
    EXPECT_EQ(d.definition[2], 412103u);
    EXPECT_EQ(d.aiRacers[2], 3u);
    EXPECT_EQ(d.aiCops[2], 0u);
    EXPECT_EQ(d.car[2], WorldData::kRaceCarVehicleId);
    EXPECT_EQ(d.name[2], 0x43495243u);
    EXPECT_EQ(d.circuitCheckpoints, (std::vector<uint32_t>{60, 61, 62, 63, 64, 65, 66}));
    EXPECT_EQ(d.circuitRoads, (std::vector<uint32_t>(7, 7001)));
    EXPECT_EQ(d.circuitMedalTimes[0], 237.0f);
    EXPECT_EQ(d.circuitMedalTimes[1], 250.0f);
    EXPECT_EQ(d.circuitMedalTimes[2], 265.0f);
    // The race and the circuit play game mode 256262, the pursuit 590984; each is found in the
    // mode lists.
    EXPECT_EQ(d.modeOfEvent[0], 256262u);
    EXPECT_EQ(d.modeOfEvent[1], 590984u);
    EXPECT_EQ(d.modeOfEvent[2], 256262u);
    EXPECT_EQ(d.foundMode[0], 256262u);
    EXPECT_EQ(d.foundMode[1], 590984u);
    EXPECT_FALSE(d.unknownModeFound);
}

bool SameBits(const KoMathVPU::Vector4& a, const KoMathVPU::Vector4& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The race from its request to its end: both racers take part, the challenge places their cars
// on the grid and holds them through the countdown, both drive the road past every checkpoint in
// order and finish, and the challenge ends with the results a player is shown. The same race in
// a fresh game ends the same, bit for bit.
TEST_F(RaceEvent, TheRaceRunsFromTheGridThroughTheCheckpointsToTheFinish)
{
    ASSERT_EQ(Run(), kExitSuccess);
    for (const std::string& fault : run.faults)
        ADD_FAILURE() << fault;
    const RaceSeen& r = run.seen;
    ASSERT_TRUE(r.definitionParsed) << "the race's definition did not start in " << run.frames << " frames";
    EXPECT_TRUE(r.challengeModeCurrent);
    EXPECT_EQ(r.runningNumber, WorldData::kRaceChallenge);
    // The root with the start, and the timed part with the checkpoints and the finish.
    EXPECT_EQ(r.parts, 2u);
    EXPECT_EQ(r.primitives, 5u);
    // The local player and the AI racer the event adds, and nobody else.
    EXPECT_EQ(r.active[0], 1);
    EXPECT_EQ(r.active[1], 1);
    EXPECT_EQ(r.active[2], DovBinding::IntBindingReader::kNull) << "no competitor in slot 2";
    EXPECT_TRUE(r.takingPart[0]);
    EXPECT_TRUE(r.takingPart[1]);
    EXPECT_FALSE(r.takingPart[2]);
    ASSERT_NE(r.endedAt, 0u) << "the race did not end in " << run.frames << " frames";

    // The grid: the AI racer (added first) in slot 0 at x = 10, the player in slot 1 at x = 14,
    // both at z = 20 facing down the road; held there with full throttle until the countdown is
    // over, one second after both cars were in the world: not a centimetre forward, and within a
    // hand's breadth of the slot as the car settles on its springs.
    const float gridX[2] = {14.0f, 10.0f};
    uint32_t placed[2] = {};
    for (uint32_t k = 0; k < 2; ++k)
    {
        SCOPED_TRACE("competitor " + std::to_string(k));
        for (uint32_t i = 0; i < r.frames.size() && placed[k] == 0; ++i)
            if (r.frames[i].car[k].w != 0.0f)
                placed[k] = i + 1;
        ASSERT_NE(placed[k], 0u) << "the car was never placed";
        const uint32_t start = r.doneAt[k][0];
        ASSERT_GT(start, placed[k]);
        EXPECT_NEAR(float(start - r.doneAt[0][0]), 0.0f, 1.0f) << "both start together";
        for (uint32_t i = placed[k]; i < start - 1; ++i)
        {
            const KoMathVPU::Vector4& at = r.frames[i - 1].car[k];
            EXPECT_NEAR(at.x, gridX[k], 0.25f) << "frame " << i << ": off its grid slot";
            EXPECT_NEAR(at.z, 20.0f, 0.05f) << "frame " << i << ": the car left the grid in the countdown";
        }
        EXPECT_GE(float(start - placed[k]), 60.0f) << "the countdown was shorter than its second";
        // The player's car in the finish's trigger; the other car, which the trigger module does
        // not test, within the 100 m the game reaches a checkpoint by for such a car.
        const float reach = k == 0 ? 14.0f + 2.5f : 100.0f;
        EXPECT_LT(r.frames[r.doneAt[k][4] - 1].car[k].z, -140.0f + reach) << "finished before the finish line";
    }
    // Every checkpoint in order, each where its trigger lies down the road, the finish 160 m
    // from the grid, within the triggers' 14 m.
    const float checkpointZ[4] = {20.0f, -30.0f, -85.0f, -140.0f};
    for (uint32_t k = 0; k < 2; ++k)
    {
        SCOPED_TRACE("competitor " + std::to_string(k));
        for (uint32_t p = 0; p < 5; ++p)
            EXPECT_NE(r.doneAt[k][p], 0u) << "primitive " << p << " never done";
        for (uint32_t p = 1; p < 4; ++p)
        {
            EXPECT_GT(r.doneAt[k][p], r.doneAt[k][p - 1]) << "checkpoint " << p << " out of order";
            const KoMathVPU::Vector4& at = r.frames[r.doneAt[k][p] - 1].car[k];
            EXPECT_LT(std::fabs(at.z - checkpointZ[p]), k == 0 ? 14.0f + 2.5f : 100.0f)
                << "checkpoint " << p << " passed away from it";
        }
        EXPECT_GE(r.doneAt[k][4], r.doneAt[k][3]);
        EXPECT_TRUE(r.success[k]);
    }
    // The results: first the racer who crossed the finish first.
    const uint32_t winner = r.doneAt[0][4] <= r.doneAt[1][4] ? 0 : 1;
    EXPECT_NE(r.doneAt[0][4], r.doneAt[1][4]) << "a dead heat";
    EXPECT_EQ(r.position[winner], 1);
    EXPECT_EQ(r.position[1 - winner], 2);
    // Race times run from the end of the countdown to the finish, one 1/60 s step a frame: within
    // a frame of what the frames of the two imply; the split of the timed part is the same time.
    for (uint32_t k = 0; k < 2; ++k)
    {
        SCOPED_TRACE("competitor " + std::to_string(k));
        const double implied = double(r.doneAt[k][4] - r.doneAt[k][0]) * 1e6 / 60.0;
        EXPECT_NEAR(double(r.raceTime[k]), implied, 1e6 / 60.0 + 1.0);
        EXPECT_NEAR(double(r.splitTime[k]), double(r.raceTime[k]), 1e6 / 60.0 + 1.0);
    }
    EXPECT_LT(r.raceTime[winner], r.raceTime[1 - winner]);
    // Racers earn position medals: gold for the winner, silver for second.
    EXPECT_EQ(r.medal[winner], 1);
    EXPECT_EQ(r.medal[1 - winner], 2);

    // The driving camera follows the player's car: from a second into the race until the in-car
    // view is picked it stays behind the car (which heads down -z) and above it, within the chase
    // view's reach, looking down the road; then the camera module reports an in-car view; back in
    // the chase view it is behind and above again.
    const uint32_t start = r.doneAt[0][0];
    ASSERT_GT(r.doneAt[0][4], start + kInCarUntil + 60) << "the race is too short for the views";
    uint32_t inCarFrames = 0;
    InCarSeen inCarSeen;
    for (uint32_t i = start + 60; i < r.doneAt[0][4]; ++i)
    {
        const RaceFrame& f = r.frames[i - 1];
        const KoMathVPU::Vector4 d{f.cameraPosition.x - f.car[0].x, f.cameraPosition.y - f.car[0].y,
                                   f.cameraPosition.z - f.car[0].z, 0.0f};
        const float distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        const bool switching = (i >= start + kInCarFrom && i < start + kInCarFrom + 2) ||
                               (i >= start + kInCarUntil && i < start + kInCarUntil + 30);
        if (switching)
            continue;
        if (i >= start + kInCarFrom + 2 && i < start + kInCarUntil)
        {
            inCarFrames += f.inCar ? 1 : 0;
            InCarView(f, i, &inCarSeen);
            continue;
        }
        EXPECT_FALSE(f.inCar) << "frame " << i;
        EXPECT_GT(d.z, 1.0f) << "frame " << i << ": the camera is not behind the car";
        EXPECT_GT(d.y, 0.3f) << "frame " << i << ": the camera is not above the car";
        EXPECT_LT(distance, 15.0f) << "frame " << i << ": the camera fell behind";
        EXPECT_LT(f.cameraForward.z, -0.5f) << "frame " << i << ": the camera does not look down the road";
    }
    EXPECT_EQ(inCarFrames, kInCarUntil - kInCarFrom - 2) << "the in-car view was not on";
    // The player turned in the in-car view, and the view turned with the car.
    EXPECT_GT(inCarSeen.largestTurn, 0.015f) << "the car did not turn";

    // The road manager knows the player's road: from the grid on the race's road (index 0) and
    // its one lane, the spline point advancing one 5 m span at a time down the road from the
    // grid's span (z 23..18); the timed road's name shows through "CurrentRoad".
    int32_t lastPoint = -1;
    for (uint32_t i = placed[0]; i < r.doneAt[0][4]; ++i)
    {
        const RaceFrame& f = r.frames[i - 1];
        EXPECT_EQ(f.road, 0) << "frame " << i;
        EXPECT_EQ(f.lane, 0) << "frame " << i;
        if (i == placed[0] + 1)
        {
            EXPECT_EQ(f.point, 1) << "the grid lies between the second and third points";
        }
        EXPECT_GE(f.point, lastPoint) << "frame " << i << ": the point went back";
        EXPECT_LE(f.point, lastPoint == -1 ? 1 : lastPoint + 1) << "frame " << i << ": a span skipped";
        const int32_t span = int32_t(std::floor((28.0f - f.car[0].z) / 5.0f));
        EXPECT_NEAR(float(f.point), float(span), 1.0f) << "frame " << i << " at z " << f.car[0].z;
        lastPoint = f.point;
        EXPECT_EQ(uint32_t(f.roadName), 0x524F4144u) << "frame " << i;
        EXPECT_EQ(f.roadVisible, 1) << "frame " << i;
    }
    EXPECT_GE(lastPoint, 7) << "the player never got down the road";

    // The road times: the run starts as the player's car leaves the start's end trigger (its far
    // side 3 m down the road from z 21) and ends when it reaches the far one (3 m short of
    // z -115): the player's time on the road becomes the best to beat, within a frame of the
    // frames between the two, and the profile's road-rules record holds it with the player's car
    // from that frame on.
    uint32_t runFrom = 0, recordedAt = 0;
    for (uint32_t i = 1; i <= r.frames.size(); ++i)
    {
        const RaceFrame& f = r.frames[i - 1];
        if (runFrom == 0 && f.runResult == 0)
            runFrom = i;
        if (recordedAt == 0 && f.recordedTime != INT64_MIN)
            recordedAt = i;
    }
    ASSERT_NE(runFrom, 0u) << "the road time never started";
    ASSERT_NE(recordedAt, 0u) << "the road time was never recorded";
    EXPECT_GT(runFrom, r.doneAt[0][0]) << "the run started in the countdown";
    EXPECT_LT(r.frames[runFrom - 1].car[0].z, 18.0f);
    EXPECT_GT(r.frames[runFrom - 1].car[0].z, 18.0f - 3.0f);
    EXPECT_LT(r.frames[recordedAt - 1].car[0].z, -112.0f + 2.5f);
    EXPECT_GT(r.frames[recordedAt - 1].car[0].z, -112.0f - 3.0f);
    EXPECT_EQ(r.frames[runFrom - 1].runRoad, 0);
    EXPECT_EQ(r.frames[recordedAt - 1].runRoad, -1) << "the run goes on past the far end";
    const RaceFrame& recorded = r.frames.back();
    EXPECT_NEAR(double(recorded.recordedTime), double(recordedAt - runFrom) * 1e6 / 60.0, 1e6 / 60.0 + 1.0);
    for (uint32_t i = 1; i < recordedAt; ++i)
        EXPECT_EQ(r.frames[i - 1].profileTime, INT64_MIN) << "frame " << i << ": a fresh profile has no time";
    EXPECT_EQ(recorded.profileTime, recorded.recordedTime);
    EXPECT_EQ(recorded.profileCar, int32_t(WorldData::kRaceCarVehicleId));
    EXPECT_EQ(r.frames[recordedAt - 1].profileTime, recorded.recordedTime) << "stored in the frame it was set";

    // The same race again in a fresh game.
    const RaceSeen first = r;
    Restart();
    ASSERT_EQ(Run(), kExitSuccess);
    const RaceSeen& again = run.seen;
    ASSERT_NE(again.endedAt, 0u);
    // The cars stream in the frames the disk allows: the runs are compared from the start of the
    // countdown, which waits for both cars.
    const uint32_t countdown = 60;
    ASSERT_GT(first.doneAt[0][0], countdown);
    ASSERT_GT(again.doneAt[0][0], countdown);
    const uint32_t from[2] = {first.doneAt[0][0] - countdown, again.doneAt[0][0] - countdown};
    ASSERT_EQ(again.frames.size() - from[1], first.frames.size() - from[0]);
    for (size_t i = 0; i + from[0] < first.frames.size(); ++i)
        for (uint32_t k = 0; k < 2; ++k)
            EXPECT_TRUE(SameBits(again.frames[from[1] + i].car[k], first.frames[from[0] + i].car[k]))
                << "frame " << i << " of the countdown and race, car " << k;
    for (uint32_t k = 0; k < 2; ++k)
    {
        EXPECT_EQ(again.raceTime[k], first.raceTime[k]);
        EXPECT_EQ(again.splitTime[k], first.splitTime[k]);
        EXPECT_EQ(again.position[k], first.position[k]);
        EXPECT_EQ(again.medal[k], first.medal[k]);
        EXPECT_EQ(again.frames.back().recordedTime, first.frames.back().recordedTime);
        EXPECT_EQ(again.frames.back().profileTime, first.frames.back().profileTime);
        for (uint32_t p = 0; p < 5; ++p)
            EXPECT_EQ(again.doneAt[k][p] - from[1], first.doneAt[k][p] - from[0]);
    }
}
} // namespace race_event_test
