// The pursuit event played through the game's entry in a data folder the world data tool wrote:
// the local player is the cop, the event's AI racer drives off down the road and stops, and the
// cop drives up to it and touches it; or the local player is the racer and stands beside the
// event's AI cop. What a player would see is read through the binding framework and the modules'
// published state, and what another machine would receive through a second network module.
#include "integration/pursuit_event_support.h"

#include "gamelogic/challenge_instances.h"
#include "gamelogic/game_logic_messages.h"
#include "gamelogic/modes/game_modes.h"
#include "gamelogic/modes/mode_manager.h"
#include "gamelogic/pursuit/busting_manager.h"
#include "gamelogic/pursuit/bust_sequence.h"
#include "ui/managers/ui_managers.h"
#include "ui/managers/ui_record_reader.h"
#include "network/network_module.h"
#include "netsdk/game/game_link_pair_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace pursuit_event_test
{
using namespace event_test_support;
// The racer drives off for this long after its car is in the world, then brakes to a stop.
constexpr uint32_t kRacerDriveFrames = 90;
constexpr float kRacerThrottle = 0.5f;
// The cop closes in at a walking pace once near (from far enough to slow down for it after its
// run from 45 m behind), so that its touch and the countdown that follows happen below the bust
// speed.
constexpr float kCopCreepSpeed = 2.0f;
constexpr float kCopNear = 30.0f;

// What the pursuit shows a player in one frame.
struct PursuitFrame
{
    KoMathVPU::Vector4 car[2] = {}; // the racer's and the cop's (w 0: none)
    // Each car is in the vehicle world: it moves from here on.
    bool physical[2] = {};
    bool running = false;
    // Through the binding framework.
    int32_t lastSpeederIsCop = -9;
    int32_t lastCopIsCop = -9;
    uint32_t description = 0;
    uint32_t verb = 0;
    KoMathVPU::Matrix44 victimTransform = {};
    KoMathVPU::Matrix44 aggressorTransform = {};
    int32_t racersPresent = -9;
    int32_t racerEliminated = -9;
    int32_t racerBustedOrWrecked = -9;
    // The racer's car as the race cars publish it: its drive state (0 driving, else wrecked).
    uint32_t racerDriveState = 0;
    int32_t copsPresent = -9;
    // The main feedback sequence slot: its start count, whether it holds a sequence, the id of
    // the sequence it holds, the step its first track is on (-1 before the first), and the
    // busting manager's sequence state.
    int32_t sequenceStarts = 0;
    bool sequenceHeld = false;
    uint32_t sequenceId = 0;
    int32_t sequenceStep = -1;
    uint32_t bustSequenceState = 0;
    // The sequence set the event's script loaded: the victim's bust-by-cop id and the
    // onlookers' takedown id (0 without a set).
    uint32_t victimBustId = 0;
    uint32_t takedownId = 0;
};

struct PursuitSeen
{
    int32_t competitors[2] = {-1, -1}; // racer, cop
    bool requested = false;
    bool definitionParsed = false;
    uint32_t endedAt = 0;
    uint32_t bustAt = 0;
    std::vector<PursuitFrame> frames;
};

// A second machine of the game on this computer: the game's network module gets it as a remote
// player over a UDP link on 127.0.0.1, and its own network module reads what the game sends into
// its message channels, as the other machine of an online game would.
struct Peer
{
    static constexpr uint64_t kGameId = 1000;
    static constexpr uint64_t kPeerId = 2000;
    static constexpr int32_t kPeerIndex = 1;

    std::unique_ptr<NetworkModule> network = MakeNetworkModuleWithChannels();
    std::unique_ptr<NetworkModuleInput> input = std::make_unique<NetworkModuleInput>();
    // A real game link on 127.0.0.1: the game's end first, this machine's second.
    SocketLayerScope sockets;
    GameLinkPair link;
    GamePlayer gameLocal, gameRemote, peerLocal, peerRemote;
    // The game-logic messages that arrived: their id, sender slot and, for "VictimBusted", the player named.
    struct Arrival
    {
        uint32_t frame = 0;
        uint32_t messageId = 0;
        uint32_t sender = 0;
        uint32_t entity = 0;
    };
    std::vector<Arrival> arrivals;

    // False when a link cannot be opened.
    bool Join(NetworkModule& game)
    {
        if (!link.Open())
            return false;
        input->Construct();
        if (!GameMessageRegistry::Register(*input))
            return false;
        Link(game.GetPlayerSlots(), 0, gameLocal, kGameId, gameRemote, kPeerId, link.first, kPeerIndex);
        Link(network->GetPlayerSlots(), kPeerIndex, peerLocal, kPeerId, peerRemote, kGameId, link.second, 0);
        // This machine's late step takes the registrations and the answered index.
        network->LateUpdate(*input);
        return true;
    }
    // This machine's player and the other one, whose index the players module has answered.
    static void Link(GamePlayerSlots& slots, int32_t localIndex, GamePlayer& local, uint64_t localId,
                     GamePlayer& remote, uint64_t remoteId, NetGameLinkRef* link, int32_t remoteIndex)
    {
        local.id = localId;
        local.local = true;
        remote.id = remoteId;
        remote.link = link;
        // The players module's answer for this machine's player, as it is seated.
        static int32_t seated;
        seated = localIndex;
        slots.localPlayerIndex = [] { return seated; };
        slots.AddPlayer(&local);
        slots.AddPlayer(&remote);
        // The other machine only listens: it drives no competitor, so its player is taken as
        // already known to the players module, whose answer stands here, and the event stays the
        // one racer's and one cop's.
        for (uint32_t i = 0; i < GamePlayerSlots::kSlots; ++i)
            if (slots.GetSlot(i).player == &remote)
            {
                slots.answers[i] = GamePlayerIndexAnswer{GamePlayerIndexAnswer::kAnswered, 0, uint32_t(remoteIndex), 0};
                const_cast<GamePlayerSlot&>(slots.GetSlot(i)).announced = 1;
            }
    }
    // Both ends of the link closed; the players stay, without a link.
    void Leave()
    {
        gameRemote.link = peerRemote.link = nullptr;
        link.Close();
    }
    // What reached this machine since the last call.
    void Receive(uint32_t frame)
    {
        GameLinkPair::Pump();
        network->messageChannels.ClearIncoming();
        network->GetPlayerSlots().EarlyUpdate(network->messageChannels);
        const RecordList* incoming = network->messageChannels.GetIncomingMessages(GameLogicNetwork::kEntityTypeId);
        for (int32_t i = 0; incoming != nullptr && i < incoming->count; ++i)
        {
            const auto* m = static_cast<const NetworkMessage*>(incoming->entries[i].data);
            Arrival a{frame, m->GetType(), m->peerSlot, 0};
            if (a.messageId == GameLogicNetwork::kVictimBusted)
                a.entity = static_cast<const VictimBustedMessage*>(m)->entity;
            arrivals.push_back(a);
        }
    }
};

struct EventRun
{
    enum Phase
    {
        Loading,
        Starting,
        Chasing,
        Finished,
    };
    Phase phase = Loading;
    uint32_t frames = 0;
    // Long enough for the whole pursuit (45 s) after the world has loaded.
    uint32_t frameLimit = 3300;
    // The local player is the racer and stands still; the event's AI cop stands behind it. The
    // run ends this many frames after the bust.
    bool playerRacer = false;
    uint32_t framesAfterBust = 90;
    // The other machine, when the run has one.
    bool withPeer = false;
    std::shared_ptr<Peer> peer;
    uint32_t eventFrames = 0;
    // The frame both cars were first in the vehicle world.
    uint32_t placedAt = 0;
    DistrictStreaming streaming;
    input::FakeInputBackend* keyboard = nullptr;
    PursuitSeen seen;
    std::vector<std::string> faults;
};

uint32_t ReadUInt(GameApplication& app, const char* text)
{
    return ReadBinding<DovBinding::UIntBindingReader>(app, text, 0u);
}

KoMathVPU::Matrix44 ReadMatrix(GameApplication& app, const char* text)
{
    return ReadBinding<DovBinding::Matrix44BindingReader>(app, text, KoMathVPU::Matrix44{});
}

float Gap(const KoMathVPU::Vector4& a, const KoMathVPU::Vector4& b)
{
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return std::sqrt(x * x + y * y + z * z);
}

void Observe(GameApplication& app, EventRun& run)
{
    PursuitSeen& s = run.seen;
    PursuitFrame f;
    f.running = app.gameLogic.challenges.IsChallengeRunning();
    s.definitionParsed = s.definitionParsed || app.gameLogic.challenges.active != nullptr;
    for (uint32_t k = 0; k < 2; ++k)
    {
        const Competitor* c = app.gameLogic.competitors.GetActive(s.competitors[k]);
        if (c == nullptr)
            continue;
        if (const RaceCarRecord* car = c->car >= 0 ? app.raceCar.GetCarRecord(c->car) : nullptr)
        {
            f.car[k] = car->worldMatrix.rows[3];
            f.physical[k] = car->vehicleWorldSlot >= 0;
            if (k == 0)
                f.racerDriveState = car->driveState;
        }
    }
    f.lastSpeederIsCop = ReadInt(app, "Bust.LastBustSpeeder.IsCop");
    f.lastCopIsCop = ReadInt(app, "Bust.LastBustCop.IsCop");
    f.description = ReadUInt(app, "Bust.LastBustDescription");
    f.verb = ReadUInt(app, "Bust.LastBustVerb");
    f.victimTransform = ReadMatrix(app, "Bust.TransformVictim");
    f.aggressorTransform = ReadMatrix(app, "Bust.TransformAggressor");
    f.racersPresent = ReadInt(app, "Reporter.RacersPresent");
    f.racerEliminated = ReadInt(app, "Reporter.FirstRacer.IsEliminated");
    f.racerBustedOrWrecked = ReadInt(app, "Reporter.FirstRacer.IsBustedOrWrecked");
    f.copsPresent = ReadInt(app, "Reporter.CopsPresent");
    if (BustingManager* busting = app.gameLogic.modes.bustingManager)
    {
        f.bustSequenceState = busting->sequenceState;
        if (const BustWreckSequenceSet* set = BustSequences::GetSet(*busting))
        {
            f.takedownId = BustSequences::EntryOf(set->takedown, 0);
            if (const VictimSequenceRecord* victim = set->victim.Get())
                f.victimBustId = BustSequences::EntryOf(victim->bustByCop, 0);
        }
    }
    if (const UIManagers* block = app.gameLogic.uiManagers)
    {
        f.sequenceStarts = block->sequences.slots[0].handle;
        const UIMessageSequenceInstance& main = block->sequences.slots[0];
        f.sequenceHeld = main.requested.GetData() != nullptr;
        f.sequenceId =
            f.sequenceHeld ? UIRecord::U32(main.requested.GetData(), UISequenceDefinition::kId) : 0;
        f.sequenceStep = main.timeline.trackCount > 0 ? main.timeline.tracks[0].cursor : -1;
    }
    s.frames.push_back(f);
}

// The local player on the keyboard: the cop, or the racer with one AI cop in the event.
bool AddPlayer(GameApplication& app, EventRun& run)
{
    if (!BindDrivingKeys(app))
        return false;
    PursuitSeen& s = run.seen;
    const uint32_t side = run.playerRacer ? 0 : 1;
    if (run.playerRacer)
        SetEventDrivers(app, 0, 1);
    else
        SetEventDrivers(app, 1, 0);
    s.competitors[side] = app.gameLogic.AddCompetitor(kCompetitorLocalPlayer, 0, 0, !run.playerRacer);
    MakeLocalPlayer(app, s.competitors[side]);
    return s.competitors[side] >= 0;
}

// The racer on the controls its machine would send; the cop on the keyboard.
void Drive(GameApplication& app, EventRun& run)
{
    PursuitSeen& s = run.seen;
    const uint32_t aiSide = run.playerRacer ? 1 : 0;
    if (s.competitors[aiSide] < 0)
        for (int32_t c = 0; c < 8; ++c)
            if (const Competitor* ai = app.gameLogic.competitors.GetActive(c); ai != nullptr && ai->type == kCompetitorAI)
                s.competitors[aiSide] = c;
    const PursuitFrame* last = run.seen.frames.empty() ? nullptr : &run.seen.frames.back();
    if (run.placedAt == 0 && last != nullptr && last->physical[0] && last->physical[1])
        run.placedAt = run.eventFrames;
    // The racer player touches no key; the AI cop has no drive request and stands.
    if (run.playerRacer)
        return;
    if (Competitor* racer = app.gameLogic.competitors.GetActive(s.competitors[0]))
    {
        // Driving off, then braking while it still rolls forward (down -z) and holding the
        // handbrake once it stands: the brake held at a standstill would reverse it.
        const bool driving = run.placedAt == 0 || run.eventFrames < run.placedAt + kRacerDriveFrames;
        bool rolling = false;
        if (run.seen.frames.size() >= 2)
            rolling = run.seen.frames[run.seen.frames.size() - 2].car[0].z - last->car[0].z > 0.005f;
        racer->controller = kControllerNetwork;
        racer->remoteControls[0] = driving ? kRacerThrottle : 0.0f;
        racer->remoteControls[1] = !driving && rolling ? 1.0f : 0.0f;
        racer->remoteControls[2] = driving ? 0.0f : 1.0f;
        racer->remoteControls[3] = 0.0f;
    }
    bool accelerate = false, brake = false;
    if (last != nullptr && last->car[0].w != 0.0f && last->car[1].w != 0.0f && run.seen.frames.size() >= 2)
    {
        const PursuitFrame& before = run.seen.frames[run.seen.frames.size() - 2];
        const float speed = Gap(last->car[1], before.car[1]) * 60.0f;
        const float gap = Gap(last->car[0], last->car[1]);
        if (last->lastCopIsCop == 1)
            brake = speed > 0.1f;
        else if (gap > kCopNear)
            accelerate = true;
        else if (speed > kCopCreepSpeed)
            brake = true;
        else
            accelerate = gap > 3.0f && speed < kCopCreepSpeed * 0.5f;
    }
    auto hold = run.keyboard->Lock();
    run.keyboard->SetKey(kKeyAccelerate, accelerate);
    run.keyboard->SetKey(kKeyBrake, brake);
}

void WatchEvent(GameApplication& app, void* context)
{
    EventRun& run = *static_cast<EventRun*>(context);
    const bool districtLoaded = run.streaming.Step(app, ++run.frames);
    switch (run.phase)
    {
    case EventRun::Loading:
        if (GameLogicReady(app) && districtLoaded)
            run.phase = EventRun::Starting;
        break;
    case EventRun::Starting:
        GlobalLoadAllFlag = 1;
        if (!AddPlayer(app, run))
            run.faults.push_back("game logic took no competitors");
        if (run.withPeer)
        {
            run.peer = std::make_shared<Peer>();
            if (!run.peer->Join(app.network))
                run.faults.push_back("the second machine could not join");
        }
        app.gameLogic.modes.RequestChallengeMode();
        run.phase = EventRun::Chasing;
        break;
    case EventRun::Chasing:
    {
        PursuitSeen& s = run.seen;
        if (!s.requested && app.gameLogic.modes.challengeMode != nullptr &&
            app.gameLogic.modes.currentMode == app.gameLogic.modes.challengeMode)
        {
            app.gameLogic.modes.challengeMode->RequestChallenge(uint32_t(WorldData::kPursuitChallenge), 0, 1);
            app.gameLogic.cameraCommands.SetViewMode(0);
            s.requested = true;
        }
        if (!s.requested)
            break;
        ++run.eventFrames;
        if (run.peer)
            run.peer->Receive(run.eventFrames);
        Drive(app, run);
        Observe(app, run);
        if (s.bustAt == 0 && s.frames.back().lastSpeederIsCop != DovBinding::IntBindingReader::kNull)
            s.bustAt = run.eventFrames;
        if ((!s.frames.back().running && s.definitionParsed) ||
            (run.playerRacer && s.bustAt != 0 && run.eventFrames >= s.bustAt + run.framesAfterBust))
        {
            s.endedAt = run.eventFrames;
            run.phase = EventRun::Finished;
        }
        break;
    }
    case EventRun::Finished:
        break;
    }
    if (run.phase == EventRun::Finished || run.frames >= run.frameLimit)
    {
        // The second machine goes before the game's shutdown takes the sockets down.
        if (run.peer)
            run.peer->Leave();
        platform::PostWindowMessage(PlatformWindow::GetWindowHandle(), platform::WM_CLOSE, 0, 0);
    }
}

class PursuitEvent : public EventTest<EventRun, WatchEvent>
{
protected:
    PursuitEvent() : EventTest("dovgame-pursuit", true) {}
};

bool SameBits(const KoMathVPU::Vector4& a, const KoMathVPU::Vector4& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The speed of a car between two frames, in metres a second.
float SpeedAt(const std::vector<PursuitFrame>& frames, uint32_t i, uint32_t k)
{
    return i == 0 ? 0.0f : Gap(frames[i].car[k], frames[i - 1].car[k]) * 60.0f;
}

// The bust's sequence, from the set and the feedback group the event's script loaded at its start:
// every list of the set names sequence 590111. The busting manager starts it on the main feedback
// sequence slot within the bust's first frames; the slot plays its two steps (the second half a
// second in) and lets it go by itself within the sequence's second, after which the bust
// sequence is over and the slot stays empty.
void ExpectBustSequenceStartedAndEmptied(const std::vector<PursuitFrame>& f, uint32_t bust)
{
    ASSERT_GT(bust, 0u);
    ASSERT_LT(bust, f.size());
    for (uint32_t i = 0; i < bust; ++i)
    {
        EXPECT_EQ(f[i].bustSequenceState, uint32_t(BustingManager::kIdle)) << "frame " << i;
        EXPECT_FALSE(f[i].sequenceHeld) << "frame " << i;
    }
    EXPECT_EQ(f[bust].victimBustId, 590111u) << "the event loaded no sequence set";
    EXPECT_EQ(f[bust].takedownId, 590111u);
    uint32_t started = bust;
    while (started < f.size() && f[started].sequenceStarts == f[bust - 1].sequenceStarts)
        ++started;
    ASSERT_LT(started, f.size()) << "the bust started no sequence on the main slot";
    EXPECT_LE(started, bust + 2);
    EXPECT_EQ(f[started].sequenceStarts, f[bust - 1].sequenceStarts + 1) << "one start";
    EXPECT_EQ(f[started].bustSequenceState, uint32_t(BustingManager::kPlaying));
    EXPECT_TRUE(f[started].sequenceHeld) << "the started sequence was not found";
    EXPECT_EQ(f[started].sequenceId, 590111u);
    // Its steps: the first from the start, the second half a second on.
    uint32_t held = started;
    uint32_t secondStep = 0;
    while (held < f.size() && f[held].sequenceHeld)
    {
        EXPECT_EQ(f[held].sequenceId, 590111u) << "frame " << held;
        EXPECT_EQ(f[held].bustSequenceState, uint32_t(BustingManager::kPlaying)) << "frame " << held;
        if (secondStep == 0 && f[held].sequenceStep == 1)
            secondStep = held;
        if (secondStep == 0 && held > started)
        {
            EXPECT_EQ(f[held].sequenceStep, 0) << "frame " << held;
        }
        ++held;
    }
    ASSERT_LT(held, f.size()) << "the bust sequence never ended";
    ASSERT_NE(secondStep, 0u) << "the sequence never came to its second step";
    EXPECT_GE(secondStep, started + 29);
    EXPECT_LE(secondStep, started + 32);
    EXPECT_GE(held, secondStep + 1);
    // The sequence shows for its display time, 8 s, which its cutscene track fills.
    EXPECT_GE(held, started + 478) << "the sequence ended before its display time";
    EXPECT_LE(held, started + 482) << "the sequence played past its display time";
    uint32_t over = held;
    while (over < f.size() && f[over].bustSequenceState != BustingManager::kIdle)
        ++over;
    ASSERT_LT(over, f.size()) << "the bust sequence never ended";
    EXPECT_LE(over, held + 3);
    for (uint32_t i = held; i < f.size(); ++i)
    {
        EXPECT_FALSE(f[i].sequenceHeld) << "frame " << i << ": the slot still holds a sequence";
        EXPECT_EQ(f[i].sequenceStarts, f[started].sequenceStarts) << "frame " << i << ": started again";
    }
}

// The cop closes in on the racer that has stopped and touches it; the touch starts the racer's
// bust countdown, which runs out while both stand within the bust radius below the bust speed.
// The bust is published under "Bust" (victim, aggressor, what the viewed cop is told), the bust
// camera's transforms follow the two cars, the vehicle world wrecks the racer's car, the reporter
// lists one racer and one cop and then shows the racer busted and out, and the pursuit ends once
// the bust is over. A second game plays the same, bit for bit.
TEST_F(PursuitEvent, TheCopBustsTheRacerThatStops)
{
    run.withPeer = true;
    ASSERT_EQ(Run(), kExitSuccess);
    for (const std::string& fault : run.faults)
        ADD_FAILURE() << fault;
    const PursuitSeen& s = run.seen;
    const std::vector<PursuitFrame>& f = s.frames;
    ASSERT_TRUE(s.definitionParsed) << "the pursuit did not start in " << run.frames << " frames";
    ASSERT_NE(s.endedAt, 0u) << "the pursuit did not end in " << run.frames << " frames";

    // Both cars in the race's lane, the racer 45 m ahead of the cop, both facing down the road.
    uint32_t placed = 0;
    while (placed < f.size() && !(f[placed].physical[0] && f[placed].physical[1]))
        ++placed;
    ASSERT_LT(placed, f.size()) << "the cars were never placed";
    EXPECT_NEAR(f[placed].car[0].x, 12.0f, 0.05f);
    EXPECT_NEAR(f[placed].car[0].z, -75.0f, 0.05f);
    EXPECT_NEAR(f[placed].car[1].x, 12.0f, 0.05f);
    EXPECT_NEAR(f[placed].car[1].z, -30.0f, 0.05f);
    // The reporter lists the two sides once the pursuit has its competitors.
    EXPECT_EQ(f[placed + 1].racersPresent, 1);
    EXPECT_EQ(f[placed + 1].copsPresent, 1);

    // The bust: the first frame "Bust" names a victim.
    uint32_t bust = 0;
    while (bust < f.size() && f[bust].lastSpeederIsCop == DovBinding::IntBindingReader::kNull)
        ++bust;
    ASSERT_LT(bust, f.size()) << "no bust was published";
    ASSERT_GT(bust, placed);
    for (uint32_t i = 0; i < bust; ++i)
    {
        EXPECT_EQ(f[i].lastCopIsCop, DovBinding::IntBindingReader::kNull) << "frame " << i;
        EXPECT_EQ(f[i].description, 0u) << "frame " << i;
    }
    EXPECT_EQ(f[bust].lastSpeederIsCop, 0) << "the racer is the victim";
    EXPECT_EQ(f[bust].lastCopIsCop, 1) << "the cop is the aggressor";
    // The viewed competitor is the aggressor and a cop, its victim a racer.
    EXPECT_EQ(f[bust].description, 590932u);
    ExpectBustSequenceStartedAndEmptied(f, bust);
    EXPECT_EQ(f[bust].verb, 590980u);
    // The touch: the cars' centres come within two half lengths and a little.
    uint32_t touch = placed;
    while (touch < bust && Gap(f[touch].car[0], f[touch].car[1]) > 2.0f * 2.25f + 0.2f)
        ++touch;
    ASSERT_LT(touch, bust) << "the cop never touched the racer";
    // The countdown the touch started is a second, and it runs only while both are slow and near.
    EXPECT_GE(bust - touch, 59u);
    EXPECT_LE(bust - touch, 120u);
    for (uint32_t i = touch + 1; i <= bust; ++i)
    {
        EXPECT_LT(SpeedAt(f, i, 0), 3.0f) << "frame " << i << ": the racer moved at the bust speed";
        EXPECT_LT(SpeedAt(f, i, 1), 3.0f) << "frame " << i << ": the cop moved at the bust speed";
        EXPECT_LT(Gap(f[i].car[0], f[i].car[1]), 10.0f) << "frame " << i;
    }
    // The bust camera's transforms stand on the victim and the aggressor.
    ASSERT_LT(bust + 1, f.size());
    const KoMathVPU::Vector4 victimAt = f[bust + 1].victimTransform.rows[3];
    const KoMathVPU::Vector4 aggressorAt = f[bust + 1].aggressorTransform.rows[3];
    EXPECT_LT(Gap(victimAt, f[bust].car[0]), 0.5f);
    EXPECT_LT(Gap(aggressorAt, f[bust].car[1]), 0.5f);
    EXPECT_GT(Gap(victimAt, aggressorAt), 3.0f);
    // The bust wrecks the racer's car in the vehicle world: the race cars publish its drive state
    // (0 driving) from the bust's next frames on. The reporter shows the racer busted and out.
    for (uint32_t i = 0; i <= bust; ++i)
        EXPECT_EQ(f[i].racerDriveState, 0u) << "frame " << i;
    uint32_t wrecked = bust;
    while (wrecked < f.size() && f[wrecked].racerDriveState == 0)
        ++wrecked;
    EXPECT_LE(wrecked, bust + 3) << "the racer's car was not wrecked";
    for (uint32_t i = wrecked; i + 1 < f.size(); ++i)
        EXPECT_NE(f[i].racerDriveState, 0u) << "frame " << i;
    uint32_t out = bust;
    while (out < f.size() && f[out].racerEliminated != 1)
        ++out;
    EXPECT_LE(out, bust + 30) << "the reporter never showed the racer out";
    for (uint32_t i = placed + 1; i < bust; ++i)
    {
        EXPECT_EQ(f[i].racerEliminated, 0) << "frame " << i;
        EXPECT_EQ(f[i].racerBustedOrWrecked, 0) << "frame " << i;
    }
    for (uint32_t i = out; i + 1 < f.size(); ++i)
    {
        EXPECT_EQ(f[i].racerEliminated, 1) << "frame " << i;
        EXPECT_EQ(f[i].racerBustedOrWrecked, 1) << "frame " << i;
    }
    // The pursuit ends a second after the bust is over: the victim stays named until the end.
    EXPECT_GE(s.endedAt, bust + 60);
    for (uint32_t i = bust; i + 1 < f.size(); ++i)
        EXPECT_EQ(f[i].lastSpeederIsCop, 0) << "frame " << i;

    // The local cop tells every other machine it busted the racer: the second machine receives
    // "VictimBusted" from the cop's player once, sent in the bust's frame (or read a frame or two
    // later), naming the victim's player, and nothing of the kind before.
    ASSERT_TRUE(run.peer != nullptr);
    std::vector<Peer::Arrival> busted;
    for (const Peer::Arrival& a : run.peer->arrivals)
    {
        if (a.messageId == GameLogicNetwork::kVictimBusted)
            busted.push_back(a);
    }
    ASSERT_EQ(busted.size(), 1u) << "\"VictimBusted\" did not reach the other machine once";
    EXPECT_GE(busted[0].frame, bust + 1) << "before the bust";
    EXPECT_LE(busted[0].frame, bust + 3);
    EXPECT_EQ(busted[0].sender, 0u) << "from the cop's player";
    EXPECT_EQ(busted[0].entity, 0xFFFFFFFFu) << "the victim's player: the AI racer has none";

    // The same pursuit in a fresh game, compared from the frame both cars are in the vehicle world
    // (the disk decides when they stream in).
    const PursuitSeen first = s;
    const uint32_t firstPlaced = placed, firstBust = bust;
    Restart();
    run.withPeer = true;
    ASSERT_EQ(Run(), kExitSuccess);
    const std::vector<PursuitFrame>& again = run.seen.frames;
    uint32_t placedAgain = 0;
    while (placedAgain < again.size() && !(again[placedAgain].physical[0] && again[placedAgain].physical[1]))
        ++placedAgain;
    uint32_t bustAgain = placedAgain;
    while (bustAgain < again.size() && again[bustAgain].lastSpeederIsCop == DovBinding::IntBindingReader::kNull)
        ++bustAgain;
    ASSERT_LT(bustAgain, again.size());
    // The cars and the bust the same, frame for frame from the placing; the event's end the same
    // time after the bust (the event's own steps count from its start, before the cars stream in).
    EXPECT_EQ(bustAgain - placedAgain, firstBust - firstPlaced);
    EXPECT_EQ(run.seen.endedAt - bustAgain, first.endedAt - firstBust);
    for (size_t i = 0; i + firstPlaced < first.frames.size() && i + placedAgain < again.size(); ++i)
    {
        const PursuitFrame& a = again[placedAgain + i];
        const PursuitFrame& b = first.frames[firstPlaced + i];
        for (uint32_t k = 0; k < 2; ++k)
            EXPECT_TRUE(SameBits(a.car[k], b.car[k])) << "frame " << i << " car " << k;
        EXPECT_EQ(a.lastSpeederIsCop, b.lastSpeederIsCop) << "frame " << i;
        EXPECT_EQ(a.racerDriveState, b.racerDriveState) << "frame " << i;
        EXPECT_TRUE(SameBits(a.victimTransform.rows[3], b.victimTransform.rows[3])) << "frame " << i;
    }
}

// The racer player stands still on its spot with the event's AI cop 45 m behind it: once both
// cars are in, the event's script sends the AI cop after the racer, and it sets off and closes in
// on the racer that stands.
TEST_F(PursuitEvent, ARacerPlayerStandingStillIsChasedByTheAICop)
{
    // Two car lengths apart, centre to centre: the cop is at the racer's bumper.
    constexpr float kCopReached = 9.0f;
    run.playerRacer = true;
    ASSERT_EQ(Run(), kExitSuccess);
    for (const std::string& fault : run.faults)
        ADD_FAILURE() << fault;
    const PursuitSeen& s = run.seen;
    const std::vector<PursuitFrame>& f = s.frames;
    ASSERT_TRUE(s.definitionParsed) << "the pursuit did not start in " << run.frames << " frames";
    ASSERT_GE(s.competitors[1], 0) << "the event added no AI cop";
    // From the first frame both cars stand in the world.
    uint32_t both = 0;
    while (both < f.size() && !(f[both].car[0].w != 0.0f && f[both].car[1].w != 0.0f))
        ++both;
    ASSERT_LT(both, f.size()) << "the cars were never placed";
    EXPECT_NEAR(f[both].car[0].z, -75.0f, 0.05f);
    EXPECT_NEAR(f[both].car[1].z, -30.0f, 0.05f);
    // Before the pursuit ends the cop has gone faster than 10 mph and come 15 m nearer; the racer
    // has not moved along the road until the cop reached it (its bumper may push it on).
    float fastest = 0.0f, nearest = Gap(f[both].car[0], f[both].car[1]);
    for (uint32_t i = both + 1; i < f.size(); ++i)
    {
        fastest = std::max(fastest, std::hypot(f[i].car[1].x - f[i - 1].car[1].x, f[i].car[1].z - f[i - 1].car[1].z) * 60.0f);
        nearest = std::min(nearest, Gap(f[i].car[0], f[i].car[1]));
        if (nearest > kCopReached)
        {
            EXPECT_LT(std::fabs(f[i].car[0].z - f[both].car[0].z), 1.0f) << "frame " << i << ": the racer moved";
        }
    }
    EXPECT_GT(Gap(f[both].car[0], f[both].car[1]), 44.0f);
    EXPECT_GT(fastest, 10.0f * 0.44704f) << "the cop never set off";
    EXPECT_LT(nearest, Gap(f[both].car[0], f[both].car[1]) - 15.0f) << "the cop never closed in";
    // It sets off within a few seconds of both cars standing in the world, and busts the racer
    // long before the pursuit's time runs out (a cop that only moved once the pursuit ended
    // would still pass the checks above).
    uint32_t setOff = both;
    while (setOff < f.size() && Gap(f[setOff].car[1], f[both].car[1]) < 1.0f)
        ++setOff;
    EXPECT_LT(setOff, both + 5 * 60) << "the cop set off " << (setOff - both) << " frames after the cars stood";
    ASSERT_NE(s.bustAt, 0u) << "no bust";
    EXPECT_LT(s.bustAt, both + uint32_t(WorldData::kPursuitEscapeSeconds * 60.0f) / 2)
        << "busted at event frame " << s.bustAt;
    // Nothing drives the racer's car until the bust, which wrecks it.
    const uint32_t bust = s.bustAt - 1;
    ASSERT_LT(bust + 3, f.size());
    for (uint32_t i = 0; i < bust; ++i)
        EXPECT_EQ(f[i].racerDriveState, 0u) << "frame " << i;
    EXPECT_NE(f[bust + 3].racerDriveState, 0u) << "the bust did not wreck the racer's car";
}
} // namespace pursuit_event_test
