// The whole game, run in-process in a data folder the world data tool wrote, with the sound
// device writing what it plays to a WAV file: the race starts, the player's car waits on the
// grid, then drives away at full throttle, and the file is read back as a listener would hear it.
#include "integration/pursuit_event_support.h"
#include "integration/sound_output_support.h"

#include "flow/behaviours/flow_game_links.h"
#include "flow/behaviours/flow_online_links.h"
#include "gamelogic/challenge_instances.h"
#include "gamelogic/modes/game_modes.h"
#include "gamelogic/modes/mode_manager.h"
#include "platform/sound_device.h"
#include "player/player_module.h"
#include "tools/world_data/audio_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace race_sound_test
{
using namespace event_test_support;

using namespace sound_output;

// Frames of full throttle after the start: past first gear's end, about 45 mph six seconds in.
constexpr uint32_t kDriveFrames = 440;
constexpr uint32_t kProfileBytes = 554016;
constexpr uint32_t kProfileReason = 5;

struct DriveFrame
{
    uint64_t clock = 0;
    KoMathVPU::Vector4 position = {};
};

struct SoundRun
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
    uint32_t frameLimit = 2400;
    DistrictStreaming streaming;
    input::FakeInputBackend* keyboard = nullptr;
    int32_t player = -1;
    bool requested = false;
    // The sound clock when the start let the cars go, and the player's car from then on.
    uint64_t startClock = 0;
    bool started = false;
    std::vector<DriveFrame> drive;
    std::vector<std::string> faults;
    // The event, and the AI racers and cops it asks for (-1: as its data says). With `listen`,
    // the run only listens: from a second after both cars are in the vehicle world, for a second.
    int32_t challenge = WorldData::kRaceChallenge;
    int32_t racers = -1;
    int32_t cops = -1;
    bool listen = false;
    uint32_t placedAt = 0;
    uint64_t listenClock = 0;
};

// The event asks for the run's AI racers and cops, as another event's data would.
void SetEventDrivers(GameApplication& app, const SoundRun& run)
{
    const ChallengeInstance instance = app.gameLogic.challenges.GetChallengeInstance(run.challenge);
    if (instance.IsEmpty() || !instance.record->data)
        return;
    auto set = [&](const char* name, int32_t value)
    {
        if (const VastrelFieldRecord* field = instance.record->FindField(name); field != nullptr && value >= 0)
            std::memcpy(const_cast<uint8_t*>(instance.record->data.Get()) + field->offset, &value, sizeof value);
    };
    set("AIRacers", run.racers);
    set("AICops", run.cops);
}

// The cars in the vehicle world.
uint32_t PlacedCars(GameApplication& app)
{
    uint32_t n = 0;
    for (int32_t car = 0; car < VehicleSimWorld::kRaceCars; ++car)
        n += app.vehicleWorld.simWorld.GetCarVehicle(car) != nullptr ? 1 : 0;
    return n;
}

bool AddPlayer(GameApplication& app, SoundRun& run)
{
    if (!BindDrivingKeys(app))
        return false;
    run.player = -1;
    for (int32_t c = 0; c < 8 && run.player < 0; ++c)
        if (const Competitor* k = app.gameLogic.competitors.GetActive(c); k != nullptr && k->type == kCompetitorLocalPlayer)
            run.player = c;
    if (run.player < 0)
        run.player = app.gameLogic.AddCompetitor(kCompetitorLocalPlayer, 0, 0, false);
    MakeLocalPlayer(app, run.player);
    return run.player >= 0;
}

void WatchSound(GameApplication& app, void* context)
{
    SoundRun& run = *static_cast<SoundRun*>(context);
    g_soundClock += kFrameMicroseconds;
    if (run.frames == 0)
    {
        // One simulation step a frame, as the sound clock takes one frame's time a frame: the
        // drive then sounds the same however busy the machine is.
        app.m_minimumStepsSetting = 1;
        app.m_maximumStepsSetting = 1;
    }
    const bool districtLoaded = run.streaming.Step(app, ++run.frames);
    switch (run.phase)
    {
    case SoundRun::Loading:
        if (GameLogicReady(app) && districtLoaded)
            run.phase = SoundRun::Binding;
        break;
    case SoundRun::Binding:
    {
        const VX::Player::PlayerTwoWordCommand bind{ModuleCommandHeader(VX::Player::kPlayerBind), 0, 0};
        app.playerInbox.PostCopy(&bind, sizeof bind);
        run.phase = SoundRun::BindWait;
        break;
    }
    case SoundRun::BindWait:
        if (app.player.localPlayers[0].slot >= 0)
        {
            GetFlowGameLinks().setLocalPlayerIndex(0);
            run.phase = SoundRun::ProfileRequest;
        }
        break;
    case SoundRun::ProfileRequest:
    {
        const FlowOnlineLinks& links = GetFlowOnlineLinks();
        if (links.isSaveGameReady != nullptr && links.isSaveGameReady())
        {
            links.requestProfileLoad(kProfileBytes, kProfileReason);
            run.phase = SoundRun::ProfileLoading;
        }
        break;
    }
    case SoundRun::ProfileLoading:
        if (app.gameLogic.saveGame.profileLoaded && !app.gameLogic.saveGame.IsAccessingProfile())
            run.phase = SoundRun::Starting;
        break;
    case SoundRun::Starting:
        GlobalLoadAllFlag = 1;
        if (!AddPlayer(app, run))
            run.faults.push_back("game logic took no competitors");
        TriggerCommands::Command0(1);
        app.gameLogic.modes.RequestChallengeMode();
        run.phase = SoundRun::Racing;
        break;
    case SoundRun::Racing:
    {
        if (!run.requested && app.gameLogic.modes.challengeMode != nullptr &&
            app.gameLogic.modes.currentMode == app.gameLogic.modes.challengeMode)
        {
            SetEventDrivers(app, run);
            app.gameLogic.modes.challengeMode->RequestChallenge(uint32_t(run.challenge), 0, 1);
            run.requested = true;
        }
        if (!run.requested)
            break;
        if (run.listen)
        {
            if (run.placedAt == 0 && PlacedCars(app) >= 2)
                run.placedAt = run.frames;
            if (run.placedAt != 0 && run.frames == run.placedAt + 60)
                run.listenClock = g_soundClock.load();
            if (run.placedAt != 0 && run.frames >= run.placedAt + 120)
                run.phase = SoundRun::Finished;
            break;
        }
        const Competitor* c = app.gameLogic.competitors.GetActive(run.player);
        // The start is the race's first primitive: once the player has it, the countdown is over.
        if (!run.started && c != nullptr && app.gameLogic.challenges.active != nullptr && c->participant.IsSetUp() &&
            c->participant.Succeeded()[0] != 0)
        {
            run.started = true;
            run.startClock = g_soundClock.load();
        }
        {
            auto hold = run.keyboard->Lock();
            run.keyboard->SetKey(kKeyAccelerate, run.started);
        }
        if (!run.started)
            break;
        DriveFrame f;
        f.clock = g_soundClock.load();
        if (c != nullptr && c->car >= 0)
            if (const RaceCarRecord* car = app.raceCar.GetCarRecord(c->car))
                f.position = car->worldMatrix.rows[3];
        run.drive.push_back(f);
        if (run.drive.size() >= kDriveFrames)
            run.phase = SoundRun::Finished;
        break;
    }
    case SoundRun::Finished:
        break;
    }
    if (run.phase == SoundRun::Finished || run.frames >= run.frameLimit)
    {
        CloseFrameClock();
        platform::PostWindowMessage(PlatformWindow::GetWindowHandle(), platform::WM_CLOSE, 0, 0);
    }
}


class RaceSound : public EventTest<SoundRun, WatchSound>
{
protected:
    RaceSound() : EventTest("dovgame-sound") {}

    void SetUp() override
    {
        EventTest::SetUp();
        std::string error;
        const std::string game = std::filesystem::current_path().string();
        ASSERT_TRUE(WorldData::WriteAudioData(game, &error)) << error;
        m_wav = game + "/mix.wav";
        ResetFrameClock();
        platform::SetSoundClock(FrameClock);
        platform::SetSoundOutputFile(m_wav);
    }
    void TearDown() override
    {
        platform::SetSoundOutputFile("");
        platform::SetSoundClock(nullptr);
        EventTest::TearDown();
    }

    std::string m_wav;
};

// The note of the engine's recording at an rpm: kEngineWavesPerCycle periods every two turns.
float EngineNote(float rpm)
{
    return rpm * float(WorldData::kEngineWavesPerCycle) / 120.0f;
}

float Distance(const KoMathVPU::Vector4& a, const KoMathVPU::Vector4& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.z - b.z) * (a.z - b.z));
}

// The drive as a listener hears it, the player alone on the road: the engine idles on the grid at its lowest note, and once the
// car pulls away the mix never falls silent while the engine's note climbs with the car's speed,
// and at speed, a gear or two up, it sits between its idle note and its limiter's.
TEST_F(RaceSound, TheEngineSoundsAndItsPitchRisesAsTheCarSpeedsUp)
{
    // The player alone: the event's AI racer would sound its own engine beside the player's.
    run.racers = 0;
    ASSERT_EQ(Run(), kExitSuccess);
    for (const std::string& fault : run.faults)
        ADD_FAILURE() << fault;
    ASSERT_TRUE(run.started) << "the race did not start in " << run.frames << " frames";
    ASSERT_EQ(run.drive.size(), kDriveFrames);
    const Mix mix = ReadWav(m_wav);
    ASSERT_GT(mix.rate, 0u) << "no WAV file was written";
    ASSERT_GT(mix.samples.size(), size_t(mix.rate)) << "less than a second of sound";
    // The file starts when the device's buffer starts to play: a clock maps to the sample that
    // many microseconds in.
    const uint64_t fileStart = platform::SoundOutputStartClock();
    auto sampleAt = [&](uint64_t clock) -> int64_t
    { return int64_t((double(clock) - double(fileStart)) * 1e-6 * mix.rate); };
    const size_t window = mix.rate / 10;
    auto windowAt = [&](uint64_t clock) -> size_t
    {
        const int64_t at = sampleAt(clock);
        return at < 0 ? 0 : std::min(size_t(at), mix.samples.size() - window);
    };
    const size_t start = windowAt(run.startClock);
    ASSERT_GT(start, window) << "the file does not reach back to the start";

    // On the grid, before the start, the engine idles at its lowest note.
    float strength = 0.0f;
    const size_t idle = start - window;
    EXPECT_GT(Rms(mix.samples, idle, window), 0.01f) << "the idling engine is not heard";
    // The recording's lowest note is that of 800 rpm; the engine idles a little above its idle
    // setting of 1000 rpm at the revs the sound maps to the lowest.
    const float idleNote = Fundamental(mix.samples, idle, window, mix.rate, &strength);
    EXPECT_GE(idleNote, EngineNote(800.0f) * 0.95f);
    EXPECT_LE(idleNote, EngineNote(1200.0f));
    EXPECT_GT(strength, 0.8f);

    // Never silent while the car drives.
    const uint64_t lastClock = run.drive.back().clock;
    for (size_t at = start; at + window <= windowAt(lastClock); at += window)
        EXPECT_GT(Rms(mix.samples, at, window), 0.01f) << "silence at " << double(at) / mix.rate << " s";

    // The note over the first tenth of a second, half a second in and the last second of the
    // drive, against the car's speed over the same frames.
    struct Stretch
    {
        size_t firstFrame;
        float note;
        float speed; // m/s
    };
    Stretch stretches[] = {{0, 0, 0}, {24, 0, 0}, {kDriveFrames - 60, 0, 0}};
    for (Stretch& s : stretches)
    {
        SCOPED_TRACE("from drive frame " + std::to_string(s.firstFrame));
        const DriveFrame& a = run.drive[s.firstFrame];
        const DriveFrame& b = run.drive[s.firstFrame + 6];
        s.note = Fundamental(mix.samples, windowAt(a.clock), window, mix.rate, &strength);
        EXPECT_GT(strength, 0.8f) << "no clear note";
        s.speed = Distance(a.position, b.position) / (6.0f * float(kFrameMicroseconds) * 1e-6f);
    }
    std::printf("notes %.1f %.1f %.1f Hz at %.2f %.2f %.2f m/s\n", stretches[0].note, stretches[1].note,
                stretches[2].note, stretches[0].speed, stretches[1].speed, stretches[2].speed);
    EXPECT_LT(stretches[0].speed, stretches[1].speed);
    EXPECT_LT(stretches[1].speed, stretches[2].speed);
    EXPECT_GT(stretches[1].note, 1.5f * stretches[0].note) << "the note did not climb as the car pulled away";
    // At speed the gearbox has changed up and the tyres hold the road: the engine runs well
    // below the limiter, where the recording's note would top out, and well above its idle.
    EXPECT_LT(stretches[2].note, 0.9f * EngineNote(8000.0f)) << "the engine sits at the limiter";
    EXPECT_GT(stretches[2].note, 2.0f * EngineNote(800.0f));
}

// In the pursuit, the player the racer standing with the event's AI cop behind it: over half a
// second both engines idle, and the window holds two notes, the player's (8 periods a cycle) and
// the cop's (11), so the higher stands 11/8 above the lower.
TEST_F(RaceSound, InThePursuitTheCopsEngineIsHeardAtItsOwnNoteBesideThePlayers)
{
    run.challenge = WorldData::kPursuitChallenge;
    run.racers = 0;
    run.cops = 1;
    run.listen = true;
    ASSERT_EQ(Run(), kExitSuccess);
    for (const std::string& fault : run.faults)
        ADD_FAILURE() << fault;
    ASSERT_NE(run.listenClock, 0u) << "the two cars were never in the vehicle world";
    const Mix mix = ReadWav(m_wav);
    ASSERT_GT(mix.rate, 0u) << "no WAV file was written";
    const double at = (double(run.listenClock) - double(platform::SoundOutputStartClock())) * 1e-6 * mix.rate;
    const size_t window = mix.rate / 2;
    ASSERT_GT(at, 0.0);
    ASSERT_LT(size_t(at) + window, mix.samples.size());
    // Every half hertz from 40 to 200: the strongest note, then the strongest away from it and
    // from its octaves.
    struct Note
    {
        float hz = 0.0f;
        float share = 0.0f;
    };
    std::vector<Note> notes;
    for (float hz = 40.0f; hz <= 200.0f; hz += 0.5f)
        notes.push_back({hz, ToneShare(mix.samples, size_t(at), window, hz, mix.rate)});
    Note first;
    for (const Note& n : notes)
        if (n.share > first.share)
            first = n;
    auto apart = [&](float hz)
    {
        for (const float k : {1.0f, 2.0f, 0.5f})
            if (std::fabs(hz - k * first.hz) < 0.12f * k * first.hz)
                return false;
        return true;
    };
    Note second;
    for (const Note& n : notes)
        if (apart(n.hz) && n.share > second.share)
            second = n;
    std::printf("notes %.1f Hz (%.3f) and %.1f Hz (%.3f)\n", first.hz, first.share, second.hz, second.share);
    ASSERT_GT(first.share, 0.05f);
    EXPECT_GT(second.share, 0.1f) << "one note only";
    const float low = std::min(first.hz, second.hz), high = std::max(first.hz, second.hz);
    // Both idle alike: the cop's note 11/8 of the player's, within the idle's spread.
    EXPECT_NEAR(high / low, 11.0f / 8.0f, 0.06f);
    EXPECT_GE(low, EngineNote(800.0f) * 0.95f);
    EXPECT_LE(low, EngineNote(1500.0f));
}
} // namespace race_sound_test
