/*
 * Runs a real AudioModule against a recording core and mixer data built in memory. The module's
 * links are functions that answer from one global, g, which SetUp resets before each test. Load
 * takes the module to its running state in a single Prepare; a test then posts messages or sets
 * fields, calls Update or one of its steps, and compares the recorded commands and the graph's
 * fields. The plain TESTs try the mute list, the pause fade, the listener, the root reader and the
 * configuration record without that fixture.
 */
#include "audio/audio_module.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "audio/module/mix_core_test_support.h"
#include "audio/module/mix_data_test_support.h"
#include "audio/module/voice_sets.h"
#include "core/time/game_clock.h"

namespace audio_module_test
{
// What the links answer; one test at a time.
struct LinkState
{
    RecordingCore* core = nullptr;
    // Counts attempts, so a creation that fails is counted too.
    uint32_t made = 0;
    uint32_t madeBytes = 0;
    uint32_t released = 0;
    bool failCreate = false;
    GameClock game;
    GameClock sim;
    bool inCar = false;
    bool lastSubStep = true;
    bool conditionFlag = true;
    uint8_t highQuality = 0;
    uint32_t speakerSetup = 2;
    KoMathVPU::Matrix44 camera = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    bool hasCamera = true;
    KoMathVPU::Vector4 offset = {};
    float extra = 0.0f;
    // Seen while the voice sets were updated (the extra is read just before).
    uint32_t extraCalls = 0;
    // Extra copies these while Update is in the middle of its work; after Update returns, the busy
    // bit and the lock are gone and could not be seen.
    uint8_t handleFlagsAtExtra = 0;
    uint32_t locksAtExtra = 0;
    const ModuleHandle* handle = nullptr;
};
// The link functions get no context argument, so what they answer has to come from a global.
LinkState g;

MixCore* MakeCore(void*, uint32_t bytes)
{
    ++g.made;
    g.madeBytes = bytes;
    // The count goes up before the failure is decided, which lets a test see that the module asked
    // again.
    return g.failCreate ? nullptr : g.core;
}
void ReleaseCore(MixCore*) { ++g.released; }
bool Offset(KoMathVPU::Vector4* out)
{
    *out = g.offset;
    return true;
}
// The matrix is written even when the answer is false. That shows whether the module really falls
// back to the identity instead of keeping what was written.
bool Camera(KoMathVPU::Matrix44* out)
{
    *out = g.camera;
    return g.hasCamera;
}
float Extra()
{
    ++g.extraCalls;
    g.handleFlagsAtExtra = g.handle != nullptr ? g.handle->flags : 0;
    // Locks minus unlocks is the depth at this moment: 1 means the update holds the lock exactly
    // once.
    g.locksAtExtra = g.core->locks - g.core->unlocks;
    return g.extra;
}

// Adds to the recording core a look at the inbox's flags from inside voice creation, the one place
// a test can watch while a message is being handled.
class CountingCore : public RecordingCore
{
public:
    // The inbox's flags while a registration builds its voices.
    const ModuleCommandBuffer* inbox = nullptr;
    uint8_t inboxFlagsAtCreate = 0;
    CoreVoice* CreateVoice(const CorePlugInEntry* list, uint32_t count, uint8_t priority) override
    {
        // Each creation overwrites the last value, so after an Update that registers voices the
        // flags are from that registration and not from the buses made during loading.
        if (inbox != nullptr)
            inboxFlagsAtCreate = inbox->flags;
        return RecordingCore::CreateVoice(list, count, priority);
    }
};

// The channels the snapshots define; the rest of the table finds nothing.
const char* const kSnapshotNames[] = {
    "Master", "Master_World", "Chirps", "Chirp_Competitor", "Surface_Traffic", "Player_Surface_Rear_Right_Wet",
    "World_Spot_Sounds", "Traffic_Vehicle_Collision", "Speech", "Master_Player_Engine", "Final_Bus",
    "Engine_Competitor",
    // The other buses' channels, fields 12 on.
    "Master_UI", "Master_Speech", "Music_Bus", "Movie_Bus", "Master_World_Dominant", "Competitor_Bus",
    "Surfaces_Bus", "Skids_Bus", "Sub_Bus", "Dominant_Sub_Bus", "Bus_3D"};
// A name's position is its field number, and field i lies at byte 8 × i: Final_Bus is field 10, at
// byte 80. Tests below spell these numbers out, so new names belong at the end.
constexpr uint32_t kSnapshotNameCount = uint32_t(std::size(kSnapshotNames));

struct AudioModuleTest : ::testing::Test
{
    // The core and the data are declared before the module so that they outlive it: its destructor
    // still lets go of a core that a test left running.
    CountingCore core;
    MixDataBuilder data;
    AudioModule audio;
    AudioInbox inbox;
    ModuleHandle handle{&audio};
    DovResource::THandle rootHandle;
    DovResource::THandle setHandle;
    uint8_t* root = nullptr;
    uint8_t* set = nullptr;
    MixDataBuilder::Snapshot outside{};
    MixDataBuilder::Snapshot inCar{};
    uint8_t* masterOutside = nullptr;
    uint8_t* masterInCar = nullptr;

    void SetUp() override
    {
        g = LinkState{};
        g.core = &core;
        g.handle = &handle;
        g.game.step = 0.02f;
        g.game.scale = 1.0f;
        g.game.running = 1;
        // Both clocks start alike at 0.02 s a step and running; tests that need to tell them apart
        // change one.
        g.sim = g.game;
        core.inbox = &inbox;
        root = data.NewRecord(&rootHandle);
        set = data.NewRecord(&setHandle);
        outside = data.NewSnapshot(kSnapshotNames, kSnapshotNameCount);
        inCar = data.NewSnapshot(kSnapshotNames, kSnapshotNameCount);
        // The chain the module follows: the root's default set at 0x30, then in the set the in-car
        // snapshot at 0x20, the outside one at 0x30 and the blend time at 0x40.
        MixDataBuilder::PutHandle(root, 0x30, setHandle);
        MixDataBuilder::PutHandle(set, 0x20, inCar.handle);
        MixDataBuilder::PutHandle(set, 0x30, outside.handle);
        MixDataBuilder::Put<float>(set, 0x40, 0.5f);
        // The global settings inside the root, past its fields.
        MixDataBuilder::PutPointer(root, 0x114, root + 0x200);
        MixDataBuilder::Put<float>(root + 0x200, 0x2c, 31.0f);
        masterOutside = data.NewRecord();
        masterInCar = data.NewRecord();
        // Field 0 of each snapshot is the Master channel. Its front-left level differs, 0.5
        // outside and 0.25 in the car, so the gain sent to the master voice tells which snapshot
        // was used.
        MixDataBuilder::PutHandle(outside.values, 0, data.Handle(masterOutside));
        MixDataBuilder::PutHandle(inCar.values, 0, data.Handle(masterInCar));
        MixDataBuilder::Put<float>(masterOutside, 0x38, 0.5f);
        MixDataBuilder::Put<float>(masterInCar, 0x38, 0.25f);

        AudioModuleLinks& l = audio.links;
        l.createCore = MakeCore;
        l.releaseCore = ReleaseCore;
        l.listenerOffset = Offset;
        l.cameraMatrix = Camera;
        l.isInternalDrivingCam = [] { return g.inCar; };
        l.gameClock = []() -> const GameClock* { return &g.game; };
        l.simClock = []() -> const GameClock* { return &g.sim; };
        l.isLastSubStep = [] { return g.lastSubStep; };
        l.reverbExtra = Extra;
        l.gameLogicConditionFlag = [] { return g.conditionFlag; };
        l.speakerSetup = [] { return g.speakerSetup; };
        l.highQualityFilters = [] { return g.highQuality; };
        audio.SetInboxAndHandle(&inbox, &handle);
        // With no loader running, the lists end at once and the root handle stays as given.
        audio.rootHandle = rootHandle;
    }
    // The core is a member of the fixture, so a global instance left behind would point at a
    // destroyed object in the next test.
    void TearDown() override { MixCore::SetInstance(nullptr); }

    // The core's address doubles as the window argument, which gives a test a known value to look
    // for. The assertion inside a helper ends only the helper, not the test that called it.
    void Load() { ASSERT_TRUE(audio.Prepare(&core)); }
    // The value the master chain's gain command carried for the front-left speaker (0x38).
    float LastMasterFrontLeft() const
    {
        // Searches from the newest command back, as earlier updates left their own. A result of -1
        // means no gain was ever sent, since the records hold no negative level.
        for (auto it = core.commands.rbegin(); it != core.commands.rend(); ++it)
            if (it->command == CoreCommand::MultiChannelGain && it->voice == audio.output.master)
                return it->values[0];
        return -1.0f;
    }
};

TEST_F(AudioModuleTest, ConstructionStateAndBundles)
{
    // A module of its own, because the fixture's already has links, an inbox and a root handle.
    AudioModule fresh;
    EXPECT_EQ(fresh.state, 1u);
    EXPECT_EQ(fresh.luxurySounds, 1);
    EXPECT_EQ(fresh.GetVoiceMuteList().count, 0u);
    const float identity[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(std::memcmp(&fresh.listener.rows[r], identity[r], 16), 0) << r;
    const KoMathVPU::Vector4 zero = {};
    EXPECT_EQ(std::memcmp(&fresh.listener.position, &zero, 16), 0);
    EXPECT_EQ(std::memcmp(&fresh.listener.velocity, &zero, 16), 0);
    EXPECT_EQ(std::memcmp(&fresh.listener.rawVelocity, &zero, 16), 0);
    EXPECT_EQ(fresh.pendingNumber, -1);
    EXPECT_EQ(fresh.pauseFade.state, 0u);
    EXPECT_EQ(fresh.pauseFade.gain, 1.0f);

    EXPECT_STREQ(AudioModule::kMixerBundles[0], "SOUND\\MIXER_CHANNELS.BIN");
    EXPECT_STREQ(AudioModule::kMixerBundles[1], "SOUND\\GLOBAL.BIN");
    EXPECT_STREQ(AudioModule::kMixerBundles[2], "SOUND\\MUSIC.BIN");
    EXPECT_EQ(AudioModule::kMixerBundleKinds[0], 6u);
    EXPECT_EQ(AudioModule::kMixerBundleKinds[1], 6u);
    EXPECT_EQ(AudioModule::kMixerBundleKinds[2], 9u);
    EXPECT_EQ(AudioModule::kRootNumber, 105068u);
}

TEST_F(AudioModuleTest, EverythingLoadedCompletesInOneCall)
{
    g.highQuality = 0;
    // Set to 1 beforehand so that the 0 expected after loading can only have come from the link.
    g_highQualityFilters[0] = g_highQualityFilters[1] = 1;
    Load();
    EXPECT_EQ(audio.state, 9u);
    EXPECT_TRUE(audio.IsRunning());
    EXPECT_EQ(g.made, 1u);
    EXPECT_EQ(g.madeBytes, 262144u) << "131072, doubled for the wider records";
    EXPECT_EQ(core.window, &core) << "the runner's argument reaches the system";
    EXPECT_EQ(core.locks, core.unlocks);
    // Slot 0 is the root's default set; the buses found their channels in the outside snapshot.
    EXPECT_EQ(audio.snapshotSets[0].entry.Raw(), setHandle.entry.Raw());
    EXPECT_EQ(audio.targetSnapshot.entry.Raw(), outside.handle.entry.Raw());
    EXPECT_EQ(audio.currentSnapshot.entry.Raw(), outside.handle.entry.Raw());
    EXPECT_EQ(audio.blendDuration.x, 0.5f);
    EXPECT_EQ(audio.blendElapsed.w, 0.5f) << "no blend at start";
    EXPECT_EQ(audio.output.speakerSetup, 2u);
    EXPECT_EQ(audio.output.speakerSetupChanged, 1);
    EXPECT_EQ(g_highQualityFilters[0], 0);
    EXPECT_EQ(g_highQualityFilters[1], 0);
    EXPECT_EQ(audio.pauseFade.state, 0u);
    EXPECT_EQ(audio.pauseFade.fadeTime, 1.0f);
    EXPECT_EQ(audio.pauseFade.waitTime, 0.0f);
    const AudioMixGraph& graph = audio.Graph();
    ASSERT_NE(graph.reverbBus, nullptr);
    EXPECT_EQ(graph.reverbConnector, RecordingCore::ConnectorOf(graph.reverbBus, 0));
    for (uint32_t b = 0; b < kBusCount; ++b)
        EXPECT_NE(graph.buses[b].voice, nullptr) << b;
    // Each bus's channel by name, as the snapshot's field index: World "Master_World", Player
    // "Master_Player_Engine", UI "Master_UI", Speech "Master_Speech", Music "Music_Bus", Movie
    // "Movie_Bus", Dominant "Master_World_Dominant", Competitor, Surfaces, Skids, Sub, Dom Sub,
    // 3D and Final their buses'.
    const uint32_t busFields[kBusCount] = {1, 9, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 10};
    for (uint32_t b = 0; b < kBusCount; ++b)
    {
        ASSERT_FALSE(graph.buses[b].channel.IsNull()) << b;
        EXPECT_EQ(graph.buses[b].channel.offset, 8u * busFields[b]) << b;
    }
    EXPECT_NE(audio.GetRoot().globalSettings, nullptr);
    // A second call stays running.
    EXPECT_TRUE(audio.Prepare(&core));
    EXPECT_EQ(g.made, 1u);
}

TEST_F(AudioModuleTest, LoadWaitsOnBusyListsAMissingRootAndAMissingSystem)
{
    // Starting in state 3 passes over the submit of state 1, which would change the loader state
    // set by hand on the next line.
    audio.state = 3;
    audio.bundleLoader.state = Contract::StateWaiting;
    EXPECT_FALSE(audio.Prepare(&core));
    EXPECT_EQ(audio.state, 3u);
    audio.bundleLoader.state = Contract::StateIdle;
    EXPECT_FALSE(audio.Prepare(&core)) << "idle (never answered) counts as busy";
    audio.bundleLoader.state = Contract::StateComplete;

    // The acquire ends without the root: the module waits in state 5 without reading through it.
    audio.rootHandle = DovResource::THandle();
    // The first call goes from state 3 to 5 and finds no root. The others show that it stays
    // there, logs no second time and never asks for a core.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(audio.Prepare(&core));
    EXPECT_EQ(audio.state, 5u);
    EXPECT_EQ(audio.rootErrorLogged, 1);
    EXPECT_EQ(g.made, 0u);

    // The root arrives later; the system cannot be made: state 6, asked again each call.
    audio.rootHandle = rootHandle;
    // Both calls fail in state 6 and each asks once, hence two attempts. The third call succeeds
    // without going back through the loads.
    g.failCreate = true;
    EXPECT_FALSE(audio.Prepare(&core));
    EXPECT_FALSE(audio.Prepare(&core));
    EXPECT_EQ(audio.state, 6u);
    EXPECT_EQ(g.made, 2u);
    g.failCreate = false;
    EXPECT_TRUE(audio.Prepare(&core));
}

TEST_F(AudioModuleTest, ShutdownReleasesOnlyARunningModuleAndReleaseClears)
{
    // A new module is in state 1, not running, so Shutdown releases nothing and only sets state
    // 10.
    AudioModule idle;
    idle.links = audio.links;
    EXPECT_TRUE(idle.Shutdown());
    EXPECT_EQ(idle.state, 10u);
    EXPECT_EQ(g.released, 0u);

    Load();
    const size_t voices = core.voices.size();
    ASSERT_GT(voices, 14u);
    // The fade and the reverb mark are moved off their start values first; otherwise the resets
    // expected below would hold even if Shutdown did nothing.
    audio.pauseFade.OnMessage(true);
    audio.Graph().reverbReturnsConnected = 1;
    EXPECT_TRUE(audio.Shutdown());
    EXPECT_EQ(audio.state, 10u);
    EXPECT_EQ(g.released, 1u);
    EXPECT_EQ(audio.output.core, nullptr);
    EXPECT_EQ(audio.output.master, nullptr);
    EXPECT_EQ(audio.Graph().core, nullptr) << "nothing keeps the released system";
    EXPECT_TRUE(audio.rootHandle.IsNull());
    EXPECT_EQ(audio.Graph().reverbBus, nullptr);
    EXPECT_EQ(audio.Graph().reverbReturnsConnected, 0);
    EXPECT_EQ(audio.pauseFade.state, 0u);
    EXPECT_EQ(audio.pauseFade.gain, 1.0f);
    EXPECT_EQ(audio.GetVoiceMuteList().count, 0u);
    EXPECT_EQ(core.destroyed, 14u) << "the buses' voices";
    EXPECT_EQ(core.destroyedUnlocked, 0u) << "the mixer thread still runs: releases go in under the lock";
    EXPECT_EQ(core.locks, core.unlocks);
    // The state is 10 by now and the core is forgotten, so neither this call nor the Release after
    // it reaches the release link again.
    EXPECT_TRUE(audio.Shutdown()) << "a second call only sets 10";
    EXPECT_EQ(g.released, 1u);
    audio.Release();
    EXPECT_EQ(audio.state, 0u);
    EXPECT_EQ(g.released, 1u);
}

TEST_F(AudioModuleTest, ReleaseWithoutShutdownLetsTheSystemGo)
{
    Load();
    // No Shutdown comes first, so Release itself has to let the core go and clear the global
    // instance.
    audio.Release();
    EXPECT_EQ(g.released, 1u);
    EXPECT_TRUE(audio.rootHandle.IsNull());
    EXPECT_EQ(audio.state, 0u);
    EXPECT_EQ(audio.output.core, nullptr);
    EXPECT_EQ(MixCore::Instance(), nullptr);
}

TEST(VoiceMuteList, GainIsOneForAnEmptyListOrAnEntryWithAZeroFirstWord)
{
    struct Case
    {
        uint32_t count;
        uint32_t firsts[3];
        float gain;
    };
    // The gain is 0 only if the list has entries and each counted one has a nonzero first word.
    // With the words 7, 0, 9 a count of 1 sees just the 7 and mutes, while a count of 2 reaches
    // the 0 and gives 1.
    const Case cases[] = {
        {0, {7, 8, 9}, 1.0f}, {1, {7, 0, 9}, 0.0f}, {2, {7, 0, 9}, 1.0f}, {3, {7, 8, 9}, 0.0f}, {1, {0, 8, 9}, 1.0f},
    };
    for (const Case& c : cases)
    {
        VoiceMuteList list;
        list.count = c.count;
        // The second word is 5 in each entry, so it cannot be what makes the results differ.
        for (uint32_t i = 0; i < 3; ++i)
            list.entries[i][0] = c.firsts[i], list.entries[i][1] = 5;
        EXPECT_EQ(list.GetGain(), c.gain) << c.count << " " << c.firsts[1];
    }
}

TEST_F(AudioModuleTest, LuxurySoundsFollowTheFlagTheConditionAndTheSetting)
{
    struct Case
    {
        uint8_t flag;
        bool condition;
        uint8_t highQuality;
        bool enabled;
    };
    // The second row is the only one that switches the sounds off: flag 0, condition true, setting
    // 0. Each of the others changes one of these, and one change is enough.
    const Case cases[] = {{1, true, 0, true}, {0, true, 0, false}, {0, false, 0, true}, {0, true, 1, true}};
    for (const Case& c : cases)
    {
        audio.luxurySounds = c.flag;
        g.conditionFlag = c.condition;
        g.highQuality = c.highQuality;
        EXPECT_EQ(audio.AreLuxurySoundsEnabled(), c.enabled) << int(c.flag) << c.condition << int(c.highQuality);
    }
}

TEST_F(AudioModuleTest, UpdateStepsTheClocksUnderTheLockAndTheBusyBit)
{
    Load();
    // Step times scale is 0.02 × 0.5 = 0.01 for the game and 0.04 × 0.25 = 0.01 for the
    // simulation.
    g.game.step = 0.02f;
    g.game.scale = 0.5f;
    g.sim.step = 0.04f;
    g.sim.scale = 0.25f;
    // Four different lanes show that the game step is added to each of them, and not one sum
    // copied to all four.
    audio.blendElapsed = {1.0f, 2.0f, 3.0f, 4.0f};
    core.log.clear();
    audio.Update();
    EXPECT_FLOAT_EQ(audio.Graph().gameStep, 0.01f);
    EXPECT_FLOAT_EQ(audio.Graph().simulationStep, 0.01f);
    EXPECT_FLOAT_EQ(audio.blendElapsed.x, 1.01f);
    EXPECT_FLOAT_EQ(audio.blendElapsed.y, 2.01f);
    EXPECT_FLOAT_EQ(audio.blendElapsed.z, 3.01f);
    EXPECT_FLOAT_EQ(audio.blendElapsed.w, 4.01f);
    EXPECT_EQ(g.extraCalls, 1u);
    EXPECT_EQ(g.handleFlagsAtExtra & ModuleHandle::kBusy, ModuleHandle::kBusy);
    EXPECT_EQ(g.locksAtExtra, 1u);
    EXPECT_EQ(handle.flags & ModuleHandle::kBusy, 0);
    ASSERT_FALSE(core.log.empty());
    // The first and last log entries must be the lock and the unlock, so no core call of the frame
    // falls outside the pair.
    EXPECT_EQ(core.log.front(), "lock");
    EXPECT_EQ(core.log.back(), "unlock");
    EXPECT_EQ(core.locks, core.unlocks);

    // A stopped simulation clock gives no simulation step; the game step still counts.
    g.sim.running = 0;
    audio.Update();
    EXPECT_EQ(audio.Graph().simulationStep, 0.0f);
    EXPECT_FLOAT_EQ(audio.Graph().gameStep, 0.01f);
}

TEST_F(AudioModuleTest, AHalfFullCommandBufferSkipsTheMixButReadsTheInbox)
{
    Load();
    struct Case
    {
        uint32_t writeOffset;
        bool mixed;
    };
    // 131072 of the 262144 bytes is 50 %.
    const Case cases[] = {{0, true}, {131071, true}, {131072, false}, {262000, false}};
    for (const Case& c : cases)
    {
        core.writeOffset = c.writeOffset;
        // The extra is asked for only as the voice sets are updated, so its call count tells
        // whether this frame was mixed.
        const uint32_t calls = g.extraCalls;
        const size_t commands = core.commands.size();
        ASSERT_TRUE(AudioModule::PostSetPaused(inbox, true));
        audio.Update();
        EXPECT_EQ(g.extraCalls - calls, c.mixed ? 1u : 0u) << c.writeOffset;
        EXPECT_EQ(core.commands.size() > commands, c.mixed) << c.writeOffset;
        EXPECT_EQ(audio.pauseFade.state, uint32_t(PauseFade::kFadingOut)) << "read either way";
        EXPECT_EQ(inbox.GetCount(), 0);
        // Back to audible, so that the next case's pause message starts a fade again. One step of
        // 0.02 s does not finish the 0.1 s fade, which is why fading out is expected each time.
        audio.pauseFade.Reset();
    }
}

TEST_F(AudioModuleTest, TheMasterChainFollowsTheTargetAtOnce)
{
    Load();
    audio.Update();
    EXPECT_FLOAT_EQ(LastMasterFrontLeft(), 0.5f);
    // The target changes to the in-car snapshot while this is not the last sub-step. The master
    // gain follows at once, but the buses' current snapshot must wait.
    g.inCar = true;
    g.lastSubStep = false;
    audio.Update();
    EXPECT_FLOAT_EQ(LastMasterFrontLeft(), 0.25f) << "no blend for the master";
    EXPECT_EQ(audio.currentSnapshot.entry.Raw(), outside.handle.entry.Raw()) << "not before the last sub-step";
    // A value other than 0, so that the reset at the take-over can be seen.
    audio.blendElapsed = {0.3f, 0.3f, 0.3f, 0.3f};
    g.lastSubStep = true;
    audio.Update();
    EXPECT_EQ(audio.currentSnapshot.entry.Raw(), inCar.handle.entry.Raw());
    EXPECT_EQ(audio.blendElapsed.x, 0.0f);
    EXPECT_EQ(audio.blendElapsed.w, 0.0f);
    EXPECT_EQ(audio.Graph().currentSnapshot, inCar.values);
    EXPECT_EQ(audio.Graph().blend.snapshot, inCar.values);
    EXPECT_EQ(audio.Graph().blend.duration[0], 0.5f) << "the buses blend over the set's time";
    EXPECT_EQ(audio.Graph().blend.elapsed[3], 0.0f);
    // One more game step of 0.02 s into a 0.5 s blend gives r = 0.02 / 0.5 = 0.04, and the rise is
    // 0.04 × 0.04 = 0.0016.
    g.lastSubStep = false;
    audio.Update();
    EXPECT_FLOAT_EQ(audio.Graph().blend.elapsed[0], 0.02f);
    EXPECT_FLOAT_EQ(audio.Graph().blend.rise[0], 0.0016f) << "r = 0.04: r squared";

    // A channel record too short for its fields is absent: the master chain gets no levels.
    DovResource::THandle shortMaster = data.Handle(masterOutside);
    // The handle now leaves only 0x58 bytes of its record.
    shortMaster.offset = MixDataBuilder::kRecordBytes - 0x58;
    MixDataBuilder::PutHandle(inCar.values, 0, shortMaster);
    const size_t before = core.commands.size();
    audio.Update();
    // The newest gain is still the earlier 0.25. The loop below makes sure of it by going through
    // just the commands added since, as an equal gain sent again would look the same here.
    EXPECT_FLOAT_EQ(LastMasterFrontLeft(), 0.25f) << "no new gain command";
    for (size_t i = before; i < core.commands.size(); ++i)
        EXPECT_FALSE(core.commands[i].voice == audio.output.master &&
                     core.commands[i].command == CoreCommand::MultiChannelGain);
}

TEST_F(AudioModuleTest, PostersWriteEachKindInFieldOrder)
{
    // The posts follow the order of the kind numbers, 0 to 6, so entry i must carry tag i.
    ASSERT_TRUE(AudioModule::PostRegisterVoiceSet(inbox, 3, 1, 12, 4, "Set"));
    ASSERT_TRUE(AudioModule::PostUnregisterVoiceSet(inbox, 12));
    ASSERT_TRUE(AudioModule::PostSetPaused(inbox, true));
    ASSERT_TRUE(AudioModule::PostSetSpeakerSetup(inbox, 7));
    DovResource::THandle h;
    // A made-up entry value. It is only stored and compared here, never followed to a resource.
    h.entry.Set(reinterpret_cast<ResourceEntry*>(uintptr_t(0x1230)));
    h.offset = 0x40;
    ASSERT_TRUE(AudioModule::PostSetMixSnapshotSet(inbox, h, 555, 1, 3));
    ASSERT_TRUE(AudioModule::PostSetMixerParameter(inbox, 4, 0.7f));
    ASSERT_TRUE(AudioModule::PostSetLuxurySounds(inbox, 0));
    ASSERT_EQ(inbox.GetCount(), 7);
    // The first size is four 32-bit words plus a pointer, 24 bytes where pointers have 8.
    const uint32_t sizes[7] = {uint32_t(16 + sizeof(const char*)), 4, 1, 4, 20, 8, 1};
    for (int32_t i = 0; i < 7; ++i)
    {
        EXPECT_EQ(inbox.GetTag(i), uint32_t(i));
        EXPECT_EQ(inbox.GetEntry(i).size, sizes[i]) << i;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(inbox.GetEntry(i).data) % 16, 0u) << i;
    }
    uint32_t words[5];
    // The first 16 bytes are voice type, route, set number and voice count. The name's pointer
    // follows at byte 16 and is copied out separately.
    std::memcpy(words, inbox.GetEntry(0).data, 16);
    EXPECT_EQ(words[0], 3u);
    EXPECT_EQ(words[1], 1u);
    EXPECT_EQ(words[2], 12u);
    EXPECT_EQ(words[3], 4u);
    const char* name = nullptr;
    std::memcpy(&name, static_cast<const uint8_t*>(inbox.GetEntry(0).data) + 16, sizeof name);
    EXPECT_STREQ(name, "Set");
    const auto* kind4 = static_cast<const uint8_t*>(inbox.GetEntry(4).data);
    // The handle takes two words, entry and offset, then come the resource number and the slot;
    // apply is the single byte at 16.
    std::memcpy(words, kind4, 16);
    EXPECT_EQ(words[0], 0x1230u);
    EXPECT_EQ(words[1], 0x40u);
    EXPECT_EQ(words[2], 555u);
    EXPECT_EQ(words[3], 3u) << "the slot before the apply byte";
    EXPECT_EQ(kind4[16], 1);
    float level = 0.0f;
    std::memcpy(&level, static_cast<const uint8_t*>(inbox.GetEntry(5).data) + 4, 4);
    EXPECT_EQ(level, 0.7f);
    EXPECT_EQ(*static_cast<const uint8_t*>(inbox.GetEntry(2).data), 1);
}

TEST_F(AudioModuleTest, AFullInboxDropsTheMessage)
{
    for (int i = 0; i < 32; ++i)
        ASSERT_TRUE(AudioModule::PostSetPaused(inbox, i % 2 == 0)) << i;
    // The inbox holds 32 messages. The 33rd is refused although its payload is one byte, and the
    // ones already there stay.
    EXPECT_FALSE(AudioModule::PostSetLuxurySounds(inbox, 1));
    EXPECT_EQ(inbox.GetCount(), 32);
    // The byte limit: 1024 bytes (scaled for the wider records) in 16-byte slots.
    AudioInbox bytes;
    int posted = 0;
    // Posts until one is refused. A 24-byte record fills a 32-byte slot, so reaching 32 posts
    // shows that the bytes did not run out earlier.
    while (AudioModule::PostRegisterVoiceSet(bytes, 0, 0, 1, 1, "x"))
        ++posted;
    EXPECT_EQ(posted, 32) << "32-byte slots: the message count ends it first";
}

TEST_F(AudioModuleTest, ProcessingHoldsTheReadingBitAndTheFrameEmptiesTheInbox)
{
    Load();
    // Plays a poster that holds its bit over several posts. The Post functions must leave it set,
    // and the poster takes it off itself before the frame.
    inbox.flags = uint8_t(inbox.flags | ModuleCommandBuffer::kPosting);
    ASSERT_TRUE(AudioModule::PostRegisterVoiceSet(inbox, 0, 0, 5, 2, "Five"));
    ASSERT_TRUE(AudioModule::PostSetMixerParameter(inbox, 2, 0.5f));
    EXPECT_NE(inbox.flags & ModuleCommandBuffer::kPosting, 0) << "a poster keeps its bit across posts";
    inbox.flags = uint8_t(inbox.flags & ~ModuleCommandBuffer::kPosting);
    audio.Update();
    // Seen from inside voice creation, so the registration was handled while the draining bit was
    // set.
    EXPECT_NE(core.inboxFlagsAtCreate & ModuleCommandBuffer::kDraining, 0);
    EXPECT_EQ(inbox.flags & (ModuleCommandBuffer::kDraining | ModuleCommandBuffer::kPosting), 0);
    EXPECT_EQ(inbox.GetCount(), 0);
    // The list must give back its bytes along with its count; otherwise a few frames would fill
    // the inbox.
    EXPECT_EQ(inbox.list.used, 0);
    ASSERT_NE(audio.Graph().FindVoiceSet(5), nullptr);
    EXPECT_EQ(audio.Graph().FindVoiceSet(5)->count, 2u);
    EXPECT_EQ(audio.Graph().buses[2].level, 0.5f);
}

TEST_F(AudioModuleTest, MessageHandlers)
{
    Load();
    AudioModule::PostRegisterVoiceSet(inbox, 0, 0, 5, 1, "Five");
    AudioModule::PostUnregisterVoiceSet(inbox, 99); // unknown: nothing happens
    AudioModule::PostSetSpeakerSetup(inbox, 4);
    // There are 14 buses, numbered 0 to 13, so 14 is the first number to be refused and 13 the
    // last to be taken.
    AudioModule::PostSetMixerParameter(inbox, 14, 0.1f); // past the table: ignored
    AudioModule::PostSetMixerParameter(inbox, 13, 0.3f);
    AudioModule::PostSetLuxurySounds(inbox, 0);
    // Loading already set this mark, so it is cleared to show that the message sets it again.
    audio.output.speakerSetupChanged = 0;
    audio.ProcessMessages();
    EXPECT_NE(audio.Graph().FindVoiceSet(5), nullptr);
    EXPECT_EQ(audio.output.speakerSetup, 4u);
    EXPECT_EQ(audio.output.speakerSetupChanged, 1);
    EXPECT_EQ(audio.Graph().buses[13].level, 0.3f);
    // The other 13 levels must still be 1, so the ignored message for bus 14 did not land on
    // another bus.
    for (uint32_t b = 0; b < 13; ++b)
        EXPECT_EQ(audio.Graph().buses[b].level, 1.0f) << b;
    EXPECT_EQ(audio.luxurySounds, 0);
    // ProcessMessages alone does not empty the inbox. Without this the first batch would be
    // applied a second time before the new message.
    inbox.list.Reset();
    AudioModule::PostUnregisterVoiceSet(inbox, 5);
    audio.ProcessMessages();
    EXPECT_EQ(audio.Graph().FindVoiceSet(5), nullptr);
}

TEST_F(AudioModuleTest, SnapshotSetMessages)
{
    DovResource::THandle loaded;
    // Another made-up entry value, used only to recognise the handle in a slot.
    loaded.entry.Set(reinterpret_cast<ResourceEntry*>(uintptr_t(0x4560)));
    const DovResource::THandle none;
    struct Step
    {
        const char* what;
        DovResource::THandle handle;
        uint32_t number;
        uint8_t apply;
        uint32_t slot;
        bool slotSet;       // the slot holds `loaded` afterwards
        int32_t pending;    // the pending number afterwards
        uint32_t pendingSlot;
    };
    // The steps build on each other: the request for number 78 stays recorded through the later
    // ones, because nothing here starts a load.
    const Step steps[] = {
        {"number 0 changes nothing", none, 0, 1, 2, false, -1, 0},
        {"a number records a load", none, 77, 1, 2, false, 77, 2},
        {"a later one replaces it", none, 78, 1, 3, false, 78, 3},
        {"a handle sets the slot", loaded, 0, 1, 4, true, 78, 3},
        {"slot 0 is not the messages'", loaded, 0, 1, 0, false, 78, 3},
        {"slot 5 is past the table (4 keeps its set)", none, 90, 1, 5, true, 78, 3},
        {"apply 0 clears", loaded, 0, 0, 4, false, 78, 3},
    };
    for (const Step& s : steps)
    {
        inbox.list.Reset();
        AudioModule::PostSetMixSnapshotSet(inbox, s.handle, s.number, s.apply, s.slot);
        audio.ProcessMessages();
        // Slot 5 does not exist, so slot 4, the last one, is looked at instead to show that
        // nothing spilled into it.
        const uint32_t slot = s.slot < 5 ? s.slot : 4;
        EXPECT_EQ(audio.snapshotSets[slot].entry.Raw() == 0x4560, s.slotSet) << s.what;
        EXPECT_EQ(audio.pendingNumber, s.pending) << s.what;
        EXPECT_EQ(audio.pendingSlot, s.pendingSlot) << s.what;
    }
    EXPECT_TRUE(audio.snapshotSets[0].IsNull());
}

TEST_F(AudioModuleTest, PauseThenResumeInOneFrameEndsFadingInWithTimeOne)
{
    Load();
    // The pause starts a fade-out at time 0 and the resume turns it round before any step ran. The
    // time becomes 1 − 0 = 1, far past the 0.1 s fade, so the next step ends it.
    AudioModule::PostSetPaused(inbox, true);
    AudioModule::PostSetPaused(inbox, false);
    audio.ProcessMessages();
    EXPECT_EQ(audio.pauseFade.state, uint32_t(PauseFade::kFadingIn));
    EXPECT_EQ(audio.pauseFade.fadeTime, 1.0f);
    audio.pauseFade.Step(0.01f);
    EXPECT_EQ(audio.pauseFade.state, uint32_t(PauseFade::kAudible));
    EXPECT_EQ(audio.pauseFade.gain, 1.0f);
}

TEST(PauseFade, FadesOutWaitsAndFadesIn)
{
    EXPECT_FLOAT_EQ(PauseFade::FadeOutSeconds(), 0.1f);
    EXPECT_FLOAT_EQ(PauseFade::FadeInSeconds(), 0.1f);
    PauseFade f;
    f.Reset();
    f.OnMessage(true);
    EXPECT_EQ(f.state, 1u);
    EXPECT_EQ(f.fadeTime, 0.0f);
    f.Step(0.025f);
    EXPECT_NEAR(f.gain, 0.5625f, 1e-6f); // (1 − 0.25)²
    f.Step(0.05f);
    EXPECT_NEAR(f.gain, 0.0625f, 1e-6f); // (1 − 0.75)²
    // The time is now 0.025 + 0.05 + 0.03 = 0.105 s, past the 0.1 s fade, so the gain is exactly 0
    // and not a small rest.
    f.Step(0.03f);
    EXPECT_EQ(f.state, 2u);
    EXPECT_EQ(f.gain, 0.0f);
    EXPECT_EQ(f.fadeTime, 1.0f);
    f.OnMessage(true); // already silent
    EXPECT_EQ(f.state, 2u);
    f.OnMessage(false);
    EXPECT_EQ(f.state, 3u);
    // Resuming from silence goes through a waiting state first, and 0.06 s is not enough to end
    // it.
    f.Step(0.06f);
    EXPECT_EQ(f.state, 3u) << "silence before the fade-in";
    EXPECT_EQ(f.gain, 0.0f);
    f.OnMessage(true); // paused again while waiting
    EXPECT_EQ(f.state, 2u);
    // The 0.06 s waited earlier are dropped. Otherwise the 0.07 s step below would bring the wait
    // to 0.13 s and end it, whereas 0.07 s alone does not.
    f.OnMessage(false);
    EXPECT_EQ(f.waitTime, 0.0f) << "the wait starts again";
    f.Step(0.07f);
    EXPECT_EQ(f.state, 3u);
    // The step that ends the wait fades in in the same call, from the time it carries.
    f.Step(0.04f);
    EXPECT_EQ(f.state, 4u);
    EXPECT_NEAR(f.gain, 0.16f, 1e-6f); // (0.04 / 0.1)²
    // The fade time is 0.04 + 0.05 = 0.09 s, so the gain is 0.9 × 0.9 = 0.81. Another 0.02 s
    // passes the end and the state returns to audible.
    f.Step(0.05f);
    EXPECT_NEAR(f.gain, 0.81f, 1e-5f);
    f.Step(0.02f);
    EXPECT_EQ(f.state, 0u);
    EXPECT_EQ(f.gain, 1.0f);
}

TEST(PauseFade, AReversalCompletesInTheNextStep)
{
    struct Case
    {
        bool firstPause;
        uint32_t reversedState;
        float finalGain;
        uint32_t finalState;
    };
    // Out then back in, and in (from a resume after silence) then out again.
    for (const Case& c : {Case{true, 4, 1.0f, 0}, Case{false, 1, 0.0f, 2}})
    {
        PauseFade f;
        f.Reset();
        if (c.firstPause)
            f.OnMessage(true);
        else
        {
            // A fade-in is reached only after silence and a wait, so the state is set directly to
            // start it at time 0.
            f.state = PauseFade::kFadingIn;
            f.fadeTime = 0.0f;
        }
        f.Step(0.04f);
        // Turning round replaces the fade time t by 1 − t: 0.04 becomes 0.96. As that is beyond
        // the 0.1 s of either fade, one short step reaches the end state.
        f.OnMessage(!c.firstPause);
        EXPECT_EQ(f.state, c.reversedState);
        EXPECT_NEAR(f.fadeTime, 0.96f, 1e-6f);
        f.Step(0.001f);
        EXPECT_EQ(f.state, c.finalState);
        EXPECT_EQ(f.gain, c.finalGain);
    }
}

TEST(ListenerState, FollowsTheCameraAndIgnoresASpike)
{
    ListenerState l;
    // Rows 0 to 2 are the axes and row 3 the position. Row 2 is not of unit length, so its part in
    // the position is easy to tell from the others.
    const KoMathVPU::Matrix44 m = {{{0.0f, 0.6f, 0.8f, 0.0f},
                                    {0.0f, 0.8f, -0.6f, 0.0f},
                                    {-1.0f, 0.5f, 2.0f, 0.0f},
                                    {10.0f, 20.0f, 30.0f, 1.0f}}};
    const KoMathVPU::Vector4 offset = {2.0f, 3.0f, -1.0f, 0.0f};
    l.Update(m, offset, 0.5f);
    // p = o ⊙ row2 + row3.
    EXPECT_FLOAT_EQ(l.position.x, 8.0f);
    EXPECT_FLOAT_EQ(l.position.y, 21.5f);
    EXPECT_FLOAT_EQ(l.position.z, 28.0f);
    EXPECT_EQ(std::memcmp(&l.rows[0], &m.rows[0], 16), 0);
    EXPECT_EQ(std::memcmp(&l.rows[1], &m.rows[1], 16), 0);
    EXPECT_EQ(std::memcmp(&l.rows[2], &m.rows[2], 16), 0);
    // The first step's raw velocity (p / dt, from the origin) is large; the previous (0) is used.
    EXPECT_FLOAT_EQ(l.rawVelocity.x, 16.0f);
    EXPECT_EQ(l.velocity.x, 0.0f);

    // A small move: its velocity is the smaller, so it is used.
    KoMathVPU::Matrix44 n = m;
    // The listener moves by 0.5 in x and −1 in z within 0.5 s, which gives the velocities 1 and
    // −2.
    n.rows[3] = {10.5f, 20.0f, 29.0f, 1.0f};
    l.Update(n, offset, 0.5f);
    EXPECT_FLOAT_EQ(l.velocity.x, 1.0f);
    EXPECT_FLOAT_EQ(l.velocity.z, -2.0f);

    // A teleport: ignored for one frame, then (as large again) used, cut to 100.
    n.rows[3] = {510.5f, 20.0f, 29.0f, 1.0f};
    l.Update(n, offset, 0.5f);
    EXPECT_FLOAT_EQ(l.velocity.x, 1.0f);
    EXPECT_FLOAT_EQ(l.rawVelocity.x, 1000.0f);
    n.rows[3] = {1010.5f, 20.0f, 29.0f, 1.0f};
    l.Update(n, offset, 0.5f);
    EXPECT_FLOAT_EQ(l.velocity.x, 100.0f);
    EXPECT_FLOAT_EQ(l.velocity.y, 0.0f);

    // No step: the velocities stay and nothing becomes infinite.
    n.rows[3] = {0.0f, 0.0f, 0.0f, 1.0f};
    l.Update(n, offset, 0.0f);
    EXPECT_FLOAT_EQ(l.velocity.x, 100.0f);
    EXPECT_FLOAT_EQ(l.rawVelocity.x, 1000.0f);
    EXPECT_FLOAT_EQ(l.position.x, -2.0f);
}

TEST_F(AudioModuleTest, TheListenerMovesOnlyWhileTheSimulationRuns)
{
    Load();
    g.camera.rows[3] = {4.0f, 5.0f, 6.0f, 1.0f};
    // With the camera's unit axes only the offset's z counts: 6 + 2 × 1 = 8.
    g.offset = {0.0f, 0.0f, 2.0f, 0.0f};
    audio.Update();
    EXPECT_FLOAT_EQ(audio.GetListenerPosition().z, 8.0f);
    // The camera jumps to x = 40 while the clock stands, so the listener must still be at 4.
    g.sim.running = 0;
    g.camera.rows[3] = {40.0f, 5.0f, 6.0f, 1.0f};
    audio.Update();
    EXPECT_FLOAT_EQ(audio.GetListenerPosition().x, 4.0f);
    // Without a camera the identity matrix places the listener at the offset's forward lane.
    g.sim.running = 1;
    // The link still writes the matrix with x = 40 but answers false. An x of 0 shows that the
    // written matrix was thrown away.
    g.hasCamera = false;
    audio.Update();
    EXPECT_FLOAT_EQ(audio.GetListenerPosition().x, 0.0f);
    EXPECT_FLOAT_EQ(audio.GetListenerPosition().z, 2.0f);
    EXPECT_FLOAT_EQ(audio.GetListenerMatrix().rows[3].z, 2.0f);
}

TEST_F(AudioModuleTest, ChannelTableSets)
{
    AudioMixerChannelTable table;
    table.Build(outside.handle);
    // Field i of the snapshot lies at 8 × i.
    struct Case
    {
        uint32_t entry;
        int32_t field; // -1: null
    };
    // Four sets of 68 entries start at 0, 68, 136 and 204, and the single channels follow from
    // 272. Entry 204 + 32 is null although the snapshot has Engine_Competitor: set 3 has a name of
    // its own there, and a name that is not found does not fall back to set 2's.
    const Case cases[] = {
        {0, 2},         {68 + 0, 2},     {136 + 0, 3},    {136 + 2, 3},    {204 + 1, 3},    {27, 5},
        {68 + 27, 5},   {136 + 27, -1},  {204 + 27, 4},   {204 + 16, 4},   {65, 6},         {204 + 65, 6},
        {52, -1},       {136 + 52, -1},  {204 + 52, 7},   {136 + 32, 11},  {204 + 32, -1},  {32, -1},
        {275, 0},       {276, 1},        {272, 9},        {287, 10},       {302, 8},        {273, -1},
        {136 + 15, -1}, {204 + 3, -1}, // Drift_Competitor
    };
    for (const Case& c : cases)
    {
        const MixChannelAccessor& a = table.entries[c.entry];
        if (c.field < 0)
            EXPECT_TRUE(a.IsNull()) << c.entry;
        else
        {
            ASSERT_FALSE(a.IsNull()) << c.entry;
            EXPECT_EQ(a.offset, uint32_t(8 * c.field)) << c.entry;
        }
    }
    const float values[4] = {2.0f, 0.0f, 2.0f, 2.0f};
    for (uint32_t s = 0; s < 4; ++s)
        for (uint32_t lane = 0; lane < 4; ++lane)
            EXPECT_EQ(table.SetValue(s)[lane], values[s]) << s;
    // The names as the table lists them.
    EXPECT_STREQ(AudioMixerChannelTable::kPlayerNames[16], "Player_Surface_Front_Left");
    EXPECT_STREQ(AudioMixerChannelTable::kPlayerNames[31], "Player_Vehicle_Collision_Bass_Hit");
    EXPECT_STREQ(AudioMixerChannelTable::kPlayerNames[51], "Player_Weapon_UI");
    EXPECT_STREQ(AudioMixerChannelTable::kPlayerNames[52], "");
    EXPECT_STREQ(AudioMixerChannelTable::kPlayerNames[60], "Wind");
    EXPECT_STREQ(AudioMixerChannelTable::kGlobalNames[284 - 272], "Master_World_Dominant");
    EXPECT_STREQ(AudioMixerChannelTable::kGlobalNames[294 - 272], "Helicopter_Howl_Tonal");
    EXPECT_STREQ(AudioMixerChannelTable::kGlobalNames[301 - 272], "Helicopter_Wash");

    // Without a snapshot, or a field that is not a handle, nothing is found.
    table.Build(DovResource::THandle());
    // Only places 0 to 65 of each set are looked at as channels, so entries such as 68 + 66 = 134
    // are passed over. The single channels from 272 on are all looked at.
    for (const MixChannelAccessor& a : table.entries)
        if (&a - table.entries < 272 && (&a - table.entries) % 68 >= 66)
            continue;
        else
            EXPECT_TRUE(a.IsNull());
    const char* const narrow[] = {"Master"};
    const MixDataBuilder::Snapshot words = data.NewSnapshot(narrow, 1, 4);
    // The name exists in this snapshot, so the null comes from its narrow field; on the next line
    // it is the name that is missing.
    EXPECT_TRUE(AudioMixerChannelTable::Lookup(words.handle, "Master").IsNull());
    EXPECT_TRUE(AudioMixerChannelTable::Lookup(outside.handle, "Nothing_Like_It").IsNull());
}

TEST_F(AudioModuleTest, CompetitorAndTrafficSetsTakeTheirNamesEntryByEntry)
{
    // Set 2's and set 3's names by entry within the set, as the mixer data defines them.
    struct Named
    {
        // Both ends are included: 16 to 27 is twelve entries sharing one channel.
        uint32_t first, last;
        const char* name;
    };
    const Named competitor[] = {
        {0, 2, "Chirp_Competitor"}, {3, 5, "Drift_Competitor"}, {6, 8, "Brake_Competitor"},
        {9, 11, "Slide_Loops_Competitor"}, {12, 14, "Spin_Competitor"}, {16, 27, "Surface_Competitor"},
        {28, 28, "Bumper_Scraping_Competitor"}, {29, 29, "Competitor_Vehicle_Collision"},
        {30, 30, "Competitor_Wrecking_Collision"}, {32, 32, "Engine_Competitor"},
        {33, 33, "Engine_Group_Competitor"}, {34, 34, "Engine_Pop_Competitor"}, {35, 35, "Exhaust_Competitor"},
        {37, 37, "Horn_Competitor"}, {38, 38, "Ignition_Competitor"}, {40, 40, "Competitor_Prop_Collision"},
        {42, 42, "Sirens_Competitor"}, {44, 44, "Suspension_Hits_Competitor"},
        {45, 45, "Transmission_Competitor"}, {46, 46, "Turbo_Whine_Competitor"},
        {47, 47, "Competitor_Dump_Valves"}, {48, 48, "Competitor_Sweeteners"}, {50, 50, "Competitor_Nitrous_UI"},
    };
    const Named traffic[] = {{16, 27, "Surface_Traffic"}, {32, 32, "Engine_Tavris_Traffic"}, {33, 33, "Engine_Traffic"},
                             {35, 35, "Exhaust_Tavris_Traffic"}, {52, 52, "Traffic_Vehicle_Collision"}};
    const char* names[40] = {};
    uint32_t count = 0;
    // The competitor names go in first, so their fields are 0 to 22 and the traffic names follow
    // from 23.
    for (const Named& n : competitor)
        names[count++] = n.name;
    for (const Named& n : traffic)
        names[count++] = n.name;
    const MixDataBuilder::Snapshot snapshot = data.NewSnapshot(names, count);
    AudioMixerChannelTable table;
    table.Build(snapshot.handle);
    // The field each entry of a set should name; -1 none (set 0 finds none of these names).
    int32_t want2[66], want3[66];
    for (int32_t& w : want2)
        w = -1;
    for (uint32_t i = 0; i < std::size(competitor); ++i)
        for (uint32_t e = competitor[i].first; e <= competitor[i].last; ++e)
            want2[e] = int32_t(i);
    // Set 3 uses set 2's names except where traffic has its own. Entry 32 is field 9 in set 2 but
    // field 23 + 1 = 24, at byte 192, in set 3.
    std::memcpy(want3, want2, sizeof want3);
    for (uint32_t i = 0; i < std::size(traffic); ++i)
        for (uint32_t e = traffic[i].first; e <= traffic[i].last; ++e)
            want3[e] = int32_t(std::size(competitor) + i);
    for (uint32_t e = 0; e < 66; ++e)
    {
        // Sets 0 and 1 use names this snapshot lacks, so a competitor channel showing up here
        // would mean the sets were mixed up.
        EXPECT_TRUE(table.entries[e].IsNull()) << e;
        EXPECT_TRUE(table.entries[68 + e].IsNull()) << e;
        const MixChannelAccessor& c = table.entries[136 + e];
        const MixChannelAccessor& t = table.entries[204 + e];
        EXPECT_EQ(c.IsNull(), want2[e] < 0) << e;
        EXPECT_EQ(t.IsNull(), want3[e] < 0) << e;
        if (want2[e] >= 0)
        {
            EXPECT_EQ(c.offset, uint32_t(8 * want2[e])) << e;
        }
        if (want3[e] >= 0)
        {
            EXPECT_EQ(t.offset, uint32_t(8 * want3[e])) << e;
        }
    }
}

TEST_F(AudioModuleTest, SelectionTakesTheHighestSlotAndTheViewsSnapshot)
{
    Load();
    DovResource::THandle set3, set4;
    uint8_t* r3 = data.NewRecord(&set3);
    uint8_t* r4 = data.NewRecord(&set4);
    // Each set gets one snapshot only, and crosswise: set 3's outside view is the in-car snapshot
    // and set 4's in-car view the outside one. The target therefore tells the chosen set apart
    // from the default set in the same view.
    MixDataBuilder::PutHandle(r3, 0x30, inCar.handle);
    MixDataBuilder::Put<float>(r3, 0x40, 3.0f);
    MixDataBuilder::PutHandle(r4, 0x20, outside.handle);
    MixDataBuilder::Put<float>(r4, 0x40, 4.0f);
    struct Step
    {
        const char* what;
        int slot;      // set this slot (-1 none)
        int clear;     // clear this slot (-1 none)
        bool view;     // in-car
        uint32_t target;
        float duration;
    };
    const uint32_t in = inCar.handle.entry.Raw(), out = outside.handle.entry.Raw();
    const Step steps[] = {
        {"default set, outside", -1, -1, false, out, 0.5f}, {"default set, in car", -1, -1, true, in, 0.5f},
        {"slot 4", 4, -1, true, out, 4.0f},                  {"slot 3 under 4 changes nothing", 3, -1, true, out, 4.0f},
        {"clearing 4 makes 3 current", -1, 4, false, in, 3.0f}, {"back to the default", -1, 3, false, out, 0.5f},
    };
    // Slots filled in one step stay filled for the next, so the order of the steps matters:
    // clearing 4 brings out the set put in slot 3 two steps before.
    for (const Step& s : steps)
    {
        if (s.slot >= 0)
            audio.snapshotSets[s.slot] = s.slot == 3 ? set3 : set4;
        if (s.clear >= 0)
            audio.snapshotSets[s.clear] = DovResource::THandle();
        g.inCar = s.view;
        audio.SelectMixSnapshot();
        EXPECT_EQ(audio.targetSnapshot.entry.Raw(), s.target) << s.what;
        EXPECT_EQ(audio.blendDuration.x, s.duration) << s.what;
        EXPECT_EQ(audio.blendDuration.w, s.duration) << s.what;
    }
    // A set too short for its fields selects nothing.
    DovResource::THandle shortSet = set3;
    // Leaves 0x40 bytes, just short of the blend time, whose four bytes begin at 0x40. The last
    // check moves the handle back by 4 so that it fits.
    shortSet.offset = MixDataBuilder::kRecordBytes - 0x40;
    audio.snapshotSets[1] = shortSet;
    audio.SelectMixSnapshot();
    EXPECT_TRUE(audio.targetSnapshot.IsNull());
    MixSnapshotSet view;
    EXPECT_FALSE(ReadMixSnapshotSet(shortSet, &view));
    shortSet.offset = MixDataBuilder::kRecordBytes - 0x44;
    EXPECT_TRUE(ReadMixSnapshotSet(shortSet, &view)) << "0x44 bytes are enough";
}

TEST_F(AudioModuleTest, SnapshotSetLoadsRunOneAtATime)
{
    // Sets the request directly, as a message would, without loading the module; this step needs
    // neither core nor root.
    audio.pendingNumber = 300;
    audio.pendingSlot = 2;
    audio.UpdateSnapshotSetLoad();
    EXPECT_EQ(audio.pendingNumber, -1);
    EXPECT_EQ(audio.snapshotSetLoadInProgress, 1u);
    // Still busy: a second request waits.
    audio.snapshotSetLoader.state = Contract::StateWaiting;
    audio.pendingNumber = 301;
    audio.UpdateSnapshotSetLoad();
    EXPECT_EQ(audio.pendingNumber, 301);
    EXPECT_EQ(audio.snapshotSetLoadInProgress, 1u);
    // Done: the mark clears and the next load starts.
    audio.snapshotSetLoader.state = Contract::StateComplete;
    // One call both ends the old load and starts the new one, which is why the mark reads 1 again
    // afterwards.
    audio.UpdateSnapshotSetLoad();
    EXPECT_EQ(audio.pendingNumber, -1);
    EXPECT_EQ(audio.snapshotSetLoadInProgress, 1u);
    // Nothing is waiting now, so the mark is cleared and stays clear.
    audio.UpdateSnapshotSetLoad();
    EXPECT_EQ(audio.snapshotSetLoadInProgress, 0u) << "the list without a loader ends at once";
}

TEST(MixerRoot, FieldsAreCheckedAgainstTheRecord)
{
    alignas(16) static uint8_t block[0x400];
    std::memset(block, 0, sizeof block);
    auto put = [](uint32_t at, uint32_t v) { std::memcpy(block + at, &v, 4); };
    // Cuts the address to 32 bits, the width of a stored reference, so the comparisons below need
    // the block to lie in the low 4 GB.
    auto address = [](uint32_t at) { return uint32_t(reinterpret_cast<uintptr_t>(block + at)); };
    put(0xd8, 0x111);
    put(0xe0, 0x222);
    put(0x114, address(0x200));   // global settings, 0x48 bytes inside
    // The delay record needs 0x44 bytes, so from 0x3BC it ends exactly at 0x400 and is still
    // accepted.
    put(0x188, address(0x400 - 0x44)); // delay record ending at the block's end
    put(0x17c, address(0x300));   // World: 3 entries
    put(0x180, 3);
    put(0x130, address(0x300));   // Player: 12 entries, clamped to 8
    put(0x134, 12);
    // An entry has 8 bytes, so four from 0x3F0 would end at 0x410. The list is dropped whole
    // rather than shortened, unlike the Player list, which is inside the record but over the limit
    // of 8.
    put(0x168, address(0x3f0));   // UI: 4 entries would run past the end
    put(0x16c, 4);
    put(0x14c, address(0) - 0x10); // Speech: before the record
    put(0x150, 1);
    put(0x124, address(0x300));   // Music: count 0
    // Words below the record's size are offsets from its start that no fix-up made addresses.
    put(0x118, 0x300);            // Movie: 2 entries at 0x300
    put(0x11c, 2);
    put(0xf8, 0x3f8);             // Dominant: 2 entries from 0x3f8 run past the end
    put(0xfc, 2);
    const MixerRootRecord v = ReadMixerRoot(block, 0x400);
    ASSERT_TRUE(v.valid);
    EXPECT_EQ(v.acceptSound, 0x111u);
    EXPECT_EQ(v.backSound, 0x222u);
    EXPECT_EQ(v.globalSettings, block + 0x200);
    // Lists are numbered in bus order: World 0, Player 1, UI 2, Speech 3, Music 4, Movie 5,
    // Dominant 6.
    EXPECT_EQ(v.delayRecord, block + 0x400 - 0x44);
    EXPECT_EQ(v.lists[0].entries, block + 0x300);
    EXPECT_EQ(v.lists[0].count, 3u);
    EXPECT_EQ(v.lists[1].count, 8u);
    EXPECT_EQ(v.lists[2].entries, nullptr);
    EXPECT_EQ(v.lists[2].count, 0u);
    EXPECT_EQ(v.lists[3].entries, nullptr);
    EXPECT_EQ(v.lists[4].entries, nullptr);
    EXPECT_EQ(v.lists[5].entries, block + 0x300);
    EXPECT_EQ(v.lists[5].count, 2u);
    EXPECT_EQ(v.lists[6].entries, nullptr);
    EXPECT_EQ(v.lists[6].count, 0u);

    // A delay record one byte past the end, global settings at null: both absent.
    put(0x188, address(0x400 - 0x43));
    put(0x114, 0);
    const MixerRootRecord w = ReadMixerRoot(block, 0x400);
    EXPECT_EQ(w.delayRecord, nullptr);
    EXPECT_EQ(w.globalSettings, nullptr);
    // Without a delay record the time is 0, so callers need no null test of their own.
    EXPECT_EQ(w.DelayTime(), 0.0f);
    // The same records stored as offsets: the delay record ending at the end, then a byte past.
    put(0x188, 0x400 - 0x44);
    put(0x114, 0x200);
    const MixerRootRecord x = ReadMixerRoot(block, 0x400);
    EXPECT_EQ(x.delayRecord, block + 0x400 - 0x44);
    EXPECT_EQ(x.globalSettings, block + 0x200);
    put(0x188, 0x400 - 0x43);
    EXPECT_EQ(ReadMixerRoot(block, 0x400).delayRecord, nullptr);
    // A record shorter than its fields is no root.
    EXPECT_FALSE(ReadMixerRoot(block, 0x18b).valid);
    EXPECT_TRUE(ReadMixerRoot(block, 0x18c).valid);
    EXPECT_FALSE(ReadMixerRoot(DovResource::THandle()).valid);
}

TEST_F(AudioModuleTest, ARootWithoutLoadedListsGivesEmptyBusLists)
{
    // A list pointer outside the root: the bus finds no channels rather than reading it.
    static uint32_t elsewhere[16] = {1, 2, 3, 4};
    // The target is valid memory but lies outside the root's record, so the count of 2 must not be
    // believed.
    MixDataBuilder::PutPointer(root, 0x17c, elsewhere);
    MixDataBuilder::Put<uint32_t>(root, 0x180, 2);
    // A list inside the root.
    MixDataBuilder::PutPointer(root, 0x130, root + 0x300);
    MixDataBuilder::Put<uint32_t>(root, 0x134, 1);
    // One entry is two words, and both have to arrive in the bus's channel list.
    MixDataBuilder::Put<uint32_t>(root, 0x300, 0xABCD);
    MixDataBuilder::Put<uint32_t>(root, 0x304, 0x12);
    Load();
    EXPECT_EQ(audio.Graph().busLists[0].count, 0u);
    ASSERT_EQ(audio.Graph().busLists[1].count, 1u);
    EXPECT_EQ(audio.Graph().busLists[1].channels[0][0], 0xABCDu);
    EXPECT_EQ(audio.Graph().busLists[1].channels[0][1], 0x12u);
}

} // namespace audio_module_test

namespace audio_configuration_test
{
// The configuration record's three references: read as 32-bit words at bytes 220, 260 and 376,
// each only when the record holds it; the HL list counts to its block's end.
TEST(AudioConfigurationTest, TheRecordsReferencesAreReadWhereTheRecordHoldsThem)
{
    MixDataBuilder data;
    AudioModule::Configuration c;
    // Starts at 99 so that the 0 expected below shows the count is written even when there is no
    // list.
    uint32_t count = 99;
    EXPECT_EQ(c.AmbienceRecord(), nullptr) << "no record";
    EXPECT_EQ(c.HlBundleList(count), nullptr);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(c.SpeedDataNumber(), 0u);

    uint8_t* record = data.NewRecord(&c.record);
    uint8_t* ambience = data.NewRecord();
    uint8_t* speed = data.NewRecord();
    MixDataBuilder::PutPointer(record, 220, ambience);
    MixDataBuilder::PutPointer(record, 260, record + 0x3F0); // four entries before the block's end
    MixDataBuilder::Put<uint32_t>(record, 0x3F0, 17);
    MixDataBuilder::Put<uint32_t>(record, 0x3F4, 23);
    MixDataBuilder::PutPointer(record, 376, speed);
    MixDataBuilder::Put<uint32_t>(speed, 32, 591234);
    // The words on either side of the number hold other values, so reading 4 bytes too early or
    // too late would show.
    MixDataBuilder::Put<uint32_t>(speed, 28, 1);
    MixDataBuilder::Put<uint32_t>(speed, 36, 2);
    EXPECT_EQ(c.AmbienceRecord(), ambience);
    const uint32_t* list = c.HlBundleList(count);
    ASSERT_EQ(list, reinterpret_cast<const uint32_t*>(record + 0x3F0));
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(list[0], 17u);
    EXPECT_EQ(list[1], 23u);
    EXPECT_EQ(c.SpeedDataNumber(), 591234u);

    // A list in another block: its first entry only.
    uint8_t* elsewhere = data.NewRecord();
    MixDataBuilder::Put<uint32_t>(elsewhere, 0, 31);
    MixDataBuilder::PutPointer(record, 260, elsewhere);
    list = c.HlBundleList(count);
    ASSERT_EQ(list, reinterpret_cast<const uint32_t*>(elsewhere));
    EXPECT_EQ(count, 1u);

    // The handle at an offset: the bytes count from there.
    struct Case
    {
        uint32_t size;
        bool ambience, hl, speed;
    } cases[] = {{380, true, true, true}, {379, true, true, false}, {264, true, true, false},
                 {263, true, false, false}, {224, true, false, false}, {223, false, false, false}};
    c.record.offset = 0;
    for (const Case& k : cases)
    {
        // Shrinking the block does not lose the HL list itself: it points into another block since
        // the step above, so it counts one entry whenever the reference can be read.
        c.record.entry->size[MAIN] = k.size;
        EXPECT_EQ(c.AmbienceRecord() != nullptr, k.ambience) << k.size;
        EXPECT_EQ(c.HlBundleList(count) != nullptr, k.hl) << k.size;
        EXPECT_EQ(c.SpeedDataNumber() != 0, k.speed) << k.size;
    }
    // The full size comes back first, so that the nulls below are due to the stored zeros and not
    // to a short record.
    c.record.entry->size[MAIN] = MixDataBuilder::kRecordBytes;
    MixDataBuilder::Put<uint32_t>(record, 220, 0);
    MixDataBuilder::Put<uint32_t>(record, 376, 0);
    EXPECT_EQ(c.AmbienceRecord(), nullptr) << "a reference of 0";
    EXPECT_EQ(c.SpeedDataNumber(), 0u);
}
} // namespace audio_configuration_test
