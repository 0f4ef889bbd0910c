/*
 * Runs sample, interface, engine, reverb and submix voices against a core that records instead of
 * playing, then checks the events, attributes, commands and routes sent to one plug-in chain. The
 * fixture lays out a snapshot, a channel, a distance record and a sound entry in memory, so the
 * expected gains can be worked out by hand from known numbers. A test sets a voice up, calls Bind
 * for a frame, and reads the recorded calls and the slot record. The binds of one test share
 * record, chain and log, so a test clears them where older results would blur a check.
 */
#include "audio/voices/sample_voices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "audio/module/mix_core_test_support.h"
#include "audio/module/mix_data_test_support.h"
#include "audio/module/mixer_bus.h"
#include "audio/plugins/reverb_ir.h"

namespace
{
struct SampleVoicesTest : ::testing::Test
{
    RecordingCore core;
    MixDataBuilder data;
    CoreVoice* chain = nullptr;
    // Carries results from the chain back to the voice: UpdateCoreVoice writes owner, paused,
    // finished and batch stamp here, and SoundVoice::Update reads them. It survives from one Bind
    // to the next, so a new voice in the same test meets what the last one left.
    VoiceSlotRecord record;
    ListenerState listener;
    SnapshotBlend blend;
    BusChannelList lists[kBusCount];
    uint8_t* snapshot = nullptr;
    uint8_t* channel = nullptr;
    uint8_t* distance = nullptr;
    uint8_t* entry = nullptr;
    DovResource::THandle entryHandle;
    // Answer to the player's event 2, read when the event arrives: 0.0 lets the play go on, 1.0
    // reports that it has ended.
    float queryAnswer = 0.0f;

    void SetUp() override
    {
        // SoundVoice::Update asks MixCore::Instance() whether a later batch has run, so the
        // recording core has to be the instance for the whole test.
        MixCore::SetInstance(&core);
        // One chain serves all the voice kinds, so it gets eleven empty slots; the highest plug-in
        // index the tests read is 8.
        CorePlugInEntry list[11] = {};
        chain = core.CreateVoice(list, 11, 0);
        snapshot = data.NewRecord();
        channel = data.NewRecord();
        distance = data.NewRecord();
        uint8_t* bus = data.NewRecord();
        // The records are linked by handles: offset 8 of the snapshot leads to the channel, whose
        // 0x20 leads to the distance record and 0x28 to the bus. MixChannelAccessor::At(8) in the
        // tests refers to that same offset 8, so moving the channel means changing both.
        MixDataBuilder::PutHandle(snapshot, 8, data.Handle(channel));
        MixDataBuilder::PutHandle(channel, 0x20, data.Handle(distance));
        MixDataBuilder::PutHandle(channel, 0x28, data.Handle(bus));
        // Putting the channel's bus word into list 3 makes that list's connector the output the
        // tests expect. The address is made up, and the tests only compare it.
        lists[3].count = 1;
        lists[3].channels[0][0] = data.BlockWord(bus);
        lists[3].connector = reinterpret_cast<void*>(uintptr_t(0x3330));
        Put(channel, 0x34, 0.5f);
        Put(channel, 0x38, 0.5f);
        Put(channel, 0x3c, 0.5f);  // A
        Put(channel, 0x40, 0.25f); // B
        Put(channel, 0x50, 0.8f);  // C at extra 0
        Put(channel, 0x54, 0.8f);
        // Sources stand at 50 against the ranges of 100 below, which the tests expect to halve the
        // direct gain and the low-pass: 1.0 becomes 0.5 and 24000 becomes 12000.
        Put(distance, 0x20, 1.0f);
        Put(distance, 0x24, 1.0f);
        Put(distance, 0x28, 0.6f);
        Put(distance, 0x2c, 0.6f);
        Put(distance, 0x34, 24000.0f);
        Put(distance, 0x40, 100.0f);
        Put(distance, 0x44, 100.0f);
        Put(distance, 0x48, 100.0f);
        Put(distance, 0x4c, 0.0f);
        Put(distance, 0x50, 0.0f);
        Put(distance, 0x54, 0.0f);
        entry = data.NewRecord(&entryHandle);
        // Fixed-up words: addresses inside the entry's bank block.
        Put<uint32_t>(entry, 0, MixDataBuilder::Address(entry + 0x80));
        Put<uint32_t>(entry, 4, MixDataBuilder::Address(entry + 0x300));
        Put(entry, 16, 0.5f); // entry gain
        blend.Set(snapshot, 1.0f, 1.0f, 0.0f);
        // Plays the player's part. Event 5 gets the play id 42 in value 8, which the voice must
        // hand back with event 2; event 2 gets queryAnswer in value 1. Capturing this lets a test
        // change the answer between two frames.
        core.answer = [this](CoreVoice*, uint32_t plugIn, uint32_t event, AttributeValue* values) {
            if (plugIn == 0 && event == 5)
                values[8] = AttributeValue::FromFloat(42.0f);
            if (plugIn == 0 && event == 2)
                values[1] = AttributeValue::FromFloat(queryAnswer);
        };
    }
    void TearDown() override
    {
        // The instance points at a member of this fixture, which is about to be destroyed. The
        // filter flags are static and would carry over into the next test: one left at 1 turns an
        // expected 24000 into 12000.
        MixCore::SetInstance(nullptr);
        ChainVoice::s_highQualityFilters[0] = ChainVoice::s_highQualityFilters[1] = 0;
    }
    template <class T> static void Put(uint8_t* r, uint32_t o, T v) { MixDataBuilder::Put<T>(r, o, v); }
    // Runs one frame of the chain side only. SoundVoice::Update is not part of it, so tests that
    // need a playing, pausing or stopping frame set the state or call Stop themselves.
    void Bind(SoundVoice& voice) { voice.UpdateCoreVoice(chain, record, listener, blend, lists, kBusCount); }
    // Scans the whole log and keeps the last match, since a later write to an attribute replaces
    // an earlier one. Without a match it returns -1, which no test expects, so a missing write
    // fails the comparison.
    float LastAttribute(uint32_t plugIn, uint32_t index) const
    {
        float v = -1.0f;
        for (const auto& a : core.attributes)
            if (a.voice == chain && a.plugIn == plugIn && a.index == index)
                v = a.value;
        return v;
    }
    // An empty result means the plug-in got no command since the log was last cleared.
    std::vector<float> LastCommand(uint32_t plugIn) const
    {
        const auto all = core.CommandsTo(chain, plugIn);
        return all.empty() ? std::vector<float>{} : all.back().values;
    }
};

TEST_F(SampleVoicesTest, PositionalSampleWithPhaserStartsAndFollowsThePlayer)
{
    ChainVoice::s_highQualityFilters[0] = 1;
    SampleVoice voice(true);
    // SetHandle comes first because it resets the parameters: after Play it would wipe the sound
    // and the channel, and after the assignments below it would wipe the level.
    voice.SetHandle(9);
    voice.Play(entryHandle, MixChannelAccessor::At(8));
    voice.SetPosition({0, 0, 50, 1}); // halfway along the direct curve
    voice.level = 0.8f;
    voice.phaserCentre = 2000.0f;
    voice.phaserRate = 0.3f;
    // These two values must arrive in record.readBack, from where SoundVoice::Update copies them
    // to the voice.
    core.playerReadBack[0] = 1.5f;
    core.playerReadBack[1] = 2.5f;
    Bind(voice);
    // Start: the output send to the channel's bus, then the player's stop and play.
    EXPECT_EQ(core.DestinationOf(chain, 7), lists[3].connector);
    EXPECT_EQ(record.busConnector, lists[3].connector);
    const auto player = core.EventsTo(chain, 0);
    // The order matters: the stop ends whatever the slot played before, the play returns an id,
    // and only then can the query name that id.
    ASSERT_GE(player.size(), 3u);
    EXPECT_EQ(player[0].event, 1u);
    EXPECT_EQ(player[1].event, 5u);
    // The player's own start time and file offset stay its defaults; the entry's data is its RAM
    // data (argument 4) with the bytes left in the bank block (argument 10), the second word its
    // seek table (5, 9).
    EXPECT_EQ(player[1].values[0].AsFloat(), 50.0f);
    EXPECT_EQ(player[1].values[1].AsFloat(), 51.0f);
    EXPECT_EQ(player[1].values[2].AsFloat(), 52.0f);
    EXPECT_EQ(player[1].values[4].AsPointer(), entry + 0x80);
    // The high word marks the kind of value: it ends in F4 beside the pointer and in F5 beside the
    // byte count, so a pointer sent as a plain number would fail here.
    EXPECT_EQ(player[1].values[4].high, 0x7FF7FFF4u);
    // Data at 0x80 in a block of 0x400 leaves 0x380 bytes; the seek table at 0x300 leaves 0x100.
    EXPECT_EQ(player[1].values[10].AsUnsigned(), 0x400u - 0x80u);
    EXPECT_EQ(player[1].values[10].high, 0x7FF7FFF5u);
    EXPECT_EQ(player[1].values[5].AsPointer(), entry + 0x300);
    EXPECT_EQ(player[1].values[9].AsUnsigned(), 0x400u - 0x300u);
    EXPECT_EQ(record.playId, 42.0f);
    EXPECT_EQ(player[2].event, 2u);
    EXPECT_EQ(player[2].values[0].AsFloat(), 42.0f);
    EXPECT_EQ(LastAttribute(6, 2), 1.0f);
    EXPECT_EQ(LastAttribute(4, 1), 1.0f);
    EXPECT_EQ(record.ownerHandle, 9u);
    EXPECT_EQ(record.readBack[0], 1.5f);
    EXPECT_EQ(record.readBack[1], 2.5f);
    // Frame values: the first frame's channel values are the record's (r = 1).
    const float g = 0.5f * 0.5f * 1.0f * 1.0f * 1.0f * 0.8f; // entry · A · mute · fade · pool · level
    // g comes to 0.5 · 0.5 · 0.8 = 0.2, so the direct send gets 0.1 and the reverb send 0.8 · 0.5
    // · 0.2 = 0.08.
    EXPECT_FLOAT_EQ(LastAttribute(7, 0), 0.5f * g);        // direct gain 0.5
    EXPECT_FLOAT_EQ(LastAttribute(8, 0), 0.8f * 0.5f * g); // C · reverb send · g
    EXPECT_FLOAT_EQ(LastAttribute(4, 0), 24000.0f * 0.5f) << "the distance low-pass with the first flag";
    EXPECT_EQ(LastAttribute(2, 0), 1.0f);
    // The third value is the channel's B, unscaled; the interface voice multiplies it before
    // sending.
    const auto pan = LastCommand(6);
    ASSERT_EQ(pan.size(), 3u);
    EXPECT_NEAR(pan[0], 0.0f, 1e-3f);
    EXPECT_FLOAT_EQ(pan[1], 0.4f);
    EXPECT_FLOAT_EQ(pan[2], 0.25f);
    EXPECT_EQ(LastCommand(5), (std::vector<float>{1.0f, 0.3f, 0.0f, 1.0f, 2000.0f}));

    // The play has ended (the player answers 1.0): the record is let go.
    queryAnswer = 1.0f;
    // Update would have made this step, because the voice now owns the record. Once the record is
    // let go, the next Update takes a playing voice on to kStopping.
    voice.state = SoundVoice::kPlaying;
    Bind(voice);
    EXPECT_EQ(record.ownerHandle, 0u);
}

TEST_F(SampleVoicesTest, MonoSampleUsesTheSecondFilterFlagAndSendFive)
{
    ChainVoice::s_highQualityFilters[0] = 1;
    SampleVoice voice(false);
    voice.SetHandle(3);
    voice.Play(entryHandle, MixChannelAccessor::At(8));
    voice.SetPosition({0, 0, 50, 1});
    Bind(voice);
    // The first flag is set on purpose: a voice that read the wrong one would give 12000 here.
    EXPECT_EQ(LastAttribute(4, 0), 24000.0f) << "the second flag is clear";
    // The level is still the 1 that SetHandle gave, so the gain is entry 0.5 · A 0.5 = 0.25 and
    // the send 0.8 · 0.5 · 0.25 = 0.1.
    EXPECT_FLOAT_EQ(LastAttribute(5, 0), 0.8f * 0.5f * 0.25f);
    EXPECT_TRUE(core.CommandsTo(chain, 5).empty()) << "no phaser";
    ChainVoice::s_highQualityFilters[1] = 1;
    voice.state = SoundVoice::kPlaying;
    Bind(voice);
    EXPECT_FLOAT_EQ(LastAttribute(4, 0), 12000.0f);
}

TEST_F(SampleVoicesTest, PauseResumeAndStopOnTheChain)
{
    // Every sample chain pauses on its plug-in 3.
    SampleVoice phaser(true);
    UiSampleVoice ui;
    for (SoundVoice* v : {static_cast<SoundVoice*>(&phaser), static_cast<SoundVoice*>(&ui)})
    {
        // Keeps the first voice's pause command from passing for the second's. Neither voice has
        // been started, so the record has no owner here; pausing does not depend on one.
        core.ClearRecords();
        v->SetHandle(4);
        v->state = SoundVoice::kPauseRequested;
        Bind(*v);
        EXPECT_EQ(LastCommand(3), (std::vector<float>{1.0f}));
        EXPECT_EQ(record.paused, 1);
        v->state = SoundVoice::kResumeRequested;
        Bind(*v);
        EXPECT_EQ(LastCommand(3), (std::vector<float>{0.0f}));
        EXPECT_EQ(record.paused, 0);
    }
    SampleVoice voice;
    voice.SetHandle(3);
    voice.state = SoundVoice::kPauseRequested;
    Bind(voice);
    EXPECT_EQ(LastCommand(3), (std::vector<float>{1.0f}));
    EXPECT_EQ(record.paused, 1);
    voice.state = SoundVoice::kResumeRequested;
    Bind(voice);
    EXPECT_EQ(LastCommand(3), (std::vector<float>{0.0f}));
    EXPECT_EQ(record.paused, 0);
    voice.state = SoundVoice::kPaused;
    // A voice that is already paused has nothing to send, and with the log cleared any repeated
    // command would show.
    core.ClearRecords();
    Bind(voice);
    EXPECT_TRUE(core.commands.empty());
    // Stopping has to undo a pause as well. A paused flag left at 1 would make SoundVoice::Update
    // take the next voice's pause request as done before its chain got the command. The read-back
    // values start non-zero so that the zeros below prove they were cleared.
    record.paused = 1;
    record.ownerHandle = 3;
    record.readBack[0] = 4.0f;
    record.readBack[1] = 6.0f;
    voice.state = SoundVoice::kStopping;
    Bind(voice);
    EXPECT_EQ(record.paused, 0);
    EXPECT_EQ(record.ownerHandle, 0u);
    EXPECT_EQ(record.readBack[0], 0.0f);
    EXPECT_EQ(record.readBack[1], 0.0f);
    ASSERT_FALSE(core.EventsTo(chain, 0).empty());
    EXPECT_EQ(core.EventsTo(chain, 0).back().event, 1u);
}

TEST_F(SampleVoicesTest, InterfaceSoundGainPanAndFinish)
{
    UiSampleVoice voice;
    voice.SetHandle(4);
    voice.Play(entryHandle, MixChannelAccessor::At(8));
    voice.pannerValue = 0.7f;
    // The base class would store the 500 in the last row of the transform.
    voice.SetPosition({500, 0, 0, 1});
    EXPECT_EQ(voice.transform.rows[3].x, 0.0f) << "positions are ignored";
    voice.level = 0.5f;
    Bind(voice);
    EXPECT_EQ(LastAttribute(6, 2), 0.7f);
    // The start sends a time of 0 and a target of 1.0, so the sound is at full gain from its first
    // frame.
    const auto fader = core.EventsTo(chain, 5);
    ASSERT_EQ(fader.size(), 1u);
    EXPECT_EQ(fader[0].values[1].AsFloat(), 0.0f);
    EXPECT_EQ(fader[0].values[2].AsFloat(), 1.0f);
    // 2.4494898 is the square root of 6 and 0.40824828 below is its reciprocal: the gain 0.5 · 0.5
    // · 0.5 rises from 0.125 to about 0.306, while B falls from 0.25 to about 0.102.
    EXPECT_FLOAT_EQ(LastAttribute(4, 0), 0.5f * 2.4494898f * 0.5f * 0.5f);
    const auto pan = LastCommand(6);
    ASSERT_EQ(pan.size(), 4u);
    EXPECT_FLOAT_EQ(pan[1], 2.0f * (0.5f - 0.5f));
    EXPECT_FLOAT_EQ(pan[3], 0.25f * 0.40824828f);
    EXPECT_EQ(record.ownerHandle, 4u);

    // Let it finish: fade mode 3 sends the short fade once and stamps the batch.
    voice.state = SoundVoice::kPlaying;
    // On a playing voice this only sets the fade mode; the stop itself comes later, from Update,
    // once the chain has been faded.
    voice.StopWhenFinished();
    EXPECT_EQ(voice.fadeMode, SoundVoice::kStopWhenFinished);
    core.batches = 17;
    // Two frames run in this mode. The log still holds the start's fade, so a total of two proves
    // that the second frame sent none.
    Bind(voice);
    Bind(voice);
    const auto fades = core.EventsTo(chain, 5);
    ASSERT_EQ(fades.size(), 2u);
    EXPECT_FLOAT_EQ(fades[1].values[1].AsFloat(), 0.005333333f);
    EXPECT_EQ(fades[1].values[2].AsFloat(), 0.0f);
    EXPECT_EQ(record.batchStamp, 17u);
    EXPECT_EQ(record.finished, 1);
    VoiceMuteList mute;
    // Stamp and core both stand at 17, so no batch has run since the fade was sent and the voice
    // must keep playing. At 18 a later batch has run, and Update stops the voice.
    voice.Update(record, mute, false, 0.01f);
    EXPECT_EQ(voice.state, SoundVoice::kPlaying);
    core.batches = 18;
    voice.Update(record, mute, false, 0.01f);
    EXPECT_EQ(voice.state, SoundVoice::kStopping);
    // Not playing: finishing means stopping now.
    UiSampleVoice idle;
    idle.state = SoundVoice::kStarting;
    idle.StopWhenFinished();
    EXPECT_EQ(idle.state, SoundVoice::kStopping);
}

TEST_F(SampleVoicesTest, EngineVoiceBindsItsDataAndFeedsRpm)
{
    // The engine entry has a layout of its own, so these writes replace the address at 0 and the
    // gain at 16 that SetUp stored. A voice that took 16 for the gain would get 7200.
    Put(entry, 0, 0.75f);     // the engine entry's gain
    Put(entry, 12, 900.0f);   // lowest rpm
    Put(entry, 16, 7200.0f);  // highest rpm
    EngineVoice voice;
    EXPECT_EQ(voice.highestRpm, 8000.0f);
    EXPECT_EQ(voice.jitter, 5.0f);
    voice.SetHandle(6);
    voice.Play(entryHandle, MixChannelAccessor::At(8));
    // Play reads the range from the entry at once, before any frame has run.
    EXPECT_EQ(voice.highestRpm, 7200.0f);
    EXPECT_EQ(voice.lowestRpm, 900.0f);
    // Set after SetHandle, since a parameter reset clears both targets, as the end of this test
    // shows.
    voice.sendTargets[0] = reinterpret_cast<void*>(uintptr_t(0x1110));
    voice.sendTargets[1] = reinterpret_cast<void*>(uintptr_t(0x2220));
    voice.rpm = 4321.0f;
    voice.jitter = 2.0f;
    voice.level = 0.5f;
    // Must have no effect: 0.75 · 0.5 is 0.375, while the pool gain would bring it to 0.0375 and
    // the channel's A to 0.1875.
    voice.poolGain = 0.1f;
    voice.pitch = 1.25f;
    Bind(voice);
    const auto player = core.EventsTo(chain, 0);
    ASSERT_EQ(player.size(), 2u);
    EXPECT_EQ(player[0].event, 1u);
    EXPECT_EQ(player[1].event, 0u);
    // The player gets the address just past the gain, so the rpm range at 12 and 16 lies behind
    // that pointer at 8 and 12.
    EXPECT_EQ(player[1].values[0].AsPointer(), entry + 4);
    EXPECT_EQ(core.DestinationOf(chain, 3), voice.sendTargets[0]);
    EXPECT_EQ(core.DestinationOf(chain, 5), voice.sendTargets[1]);
    EXPECT_EQ(record.ownerHandle, 6u);
    EXPECT_EQ(LastAttribute(1, 0), 1.25f);
    EXPECT_FLOAT_EQ(LastAttribute(3, 0), 0.75f * 0.5f) << "no channel value, no pool gain";
    EXPECT_FLOAT_EQ(LastAttribute(4, 0), 0.75f * 0.5f);
    EXPECT_EQ(LastCommand(0), (std::vector<float>{4321.0f, 2.0f}));
    // Pause is plug-in 2; stopping unbinds and frees the record.
    voice.state = SoundVoice::kPauseRequested;
    Bind(voice);
    EXPECT_EQ(LastCommand(2), (std::vector<float>{1.0f}));
    voice.state = SoundVoice::kStopping;
    Bind(voice);
    EXPECT_EQ(core.EventsTo(chain, 0).back().event, 1u);
    EXPECT_EQ(record.ownerHandle, 0u);
    // Playing again starts from the beginning: unbind and bind.
    voice.Play(entryHandle, MixChannelAccessor::At(8));
    // Without this the events of the first start and of the stop would be counted too.
    core.ClearRecords();
    Bind(voice);
    ASSERT_EQ(core.EventsTo(chain, 0).size(), 2u);
    EXPECT_EQ(core.EventsTo(chain, 0)[1].event, 0u);
    // A reset forgets the rpm range, the rpm, the jitter and both send targets.
    voice.ResetParameters();
    EXPECT_EQ(voice.highestRpm, 8000.0f);
    EXPECT_EQ(voice.lowestRpm, 1000.0f);
    EXPECT_EQ(voice.rpm, 1000.0f);
    EXPECT_EQ(voice.jitter, 5.0f);
    EXPECT_EQ(voice.sendTargets[0], nullptr);
    EXPECT_EQ(voice.sendTargets[1], nullptr);
}

// The player's high-speed voice as its model sets it up: pitch 2, the default jitter, a send into
// the engine submix, and a level from the car's speed over its top speed. A level, rpm or jitter
// that is not a number (a top speed of 0, a gain table that reads as NaN) silences the voice and
// never reaches the submix's input.
TEST_F(SampleVoicesTest, AnEngineVoiceGivenNoNumberSendsSilenceInsteadOfIt)
{
    Put(entry, 0, 0.75f);
    Put(entry, 12, 900.0f);
    Put(entry, 16, 7200.0f);
    const float nan = std::nanf("");
    const float inf = std::numeric_limits<float>::infinity();
    // A bad level leaves rpm and jitter usable, so only the gain drops to 0. A bad rpm or jitter
    // also holds back the whole command, because the two travel together.
    struct Case
    {
        const char* what;
        float level, rpm, jitter;
        float gain;     // the send and gain plug-ins' value
        bool rpmPosted; // whether rpm and jitter reach the player
    } cases[] = {
        {"a finite level at speed", 0.3f, 6100.0f, 5.0f, 0.75f * 0.3f, true},
        {"no level below the speed", 0.0f, 803.8f, 5.0f, 0.0f, true},
        {"a NaN level", nan, 803.8f, 5.0f, 0.0f, true},
        {"an infinite level", inf, 803.8f, 5.0f, 0.0f, true},
        {"a NaN rpm", 0.3f, nan, 5.0f, 0.0f, false},
        {"an infinite rpm", 0.3f, -inf, 5.0f, 0.0f, false},
        {"a NaN jitter", 0.3f, 6100.0f, nan, 0.0f, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EngineVoice voice;
        voice.SetHandle(9);
        voice.Play(entryHandle, MixChannelAccessor::At(8));
        voice.sendTargets[0] = reinterpret_cast<void*>(uintptr_t(0x3330));
        voice.SetPitch(2.0f);
        voice.rpm = c.rpm;
        voice.jitter = c.jitter;
        voice.level = c.level;
        // Needed by the cases that expect no command, since the case before them ended with a
        // frame that sent one.
        core.ClearRecords();
        Bind(voice);
        EXPECT_EQ(LastAttribute(1, 0), 2.0f);
        EXPECT_FLOAT_EQ(LastAttribute(3, 0), c.gain);
        EXPECT_FLOAT_EQ(LastAttribute(4, 0), c.gain);
        // NaN never equals NaN, so comparing values could prove nothing for a command that was
        // held back; those cases check that none was logged.
        if (c.rpmPosted)
            EXPECT_EQ(LastCommand(0), (std::vector<float>{c.rpm, c.jitter}));
        else
            EXPECT_TRUE(core.CommandsTo(chain, 0).empty());
        // The next frame with sound values plays again.
        voice.level = 0.5f;
        voice.rpm = 2000.0f;
        voice.jitter = 5.0f;
        // The same voice runs again, which shows that a silenced frame leaves nothing behind: the
        // gain is back at 0.75 · 0.5 = 0.375.
        Bind(voice);
        EXPECT_FLOAT_EQ(LastAttribute(4, 0), 0.75f * 0.5f);
        EXPECT_EQ(LastCommand(0), (std::vector<float>{2000.0f, 5.0f}));
    }
}

// The data word reaches the player only when it lies in the entry's own bank block, and then
// with the bytes left to that block's end; the entry may sit anywhere inside the block.
TEST_F(SampleVoicesTest, TheEntrysDataGoesToThePlayerBoundedByItsBankBlock)
{
    // The entry now starts 0x100 into the block, so entry start and block start differ and a bound
    // taken from the wrong one shows up. A word at 0x20 lies before the entry but is valid, with
    // 0x400 - 0x20 = 0x3E0 bytes left.
    DovResource::THandle inner = entryHandle;
    inner.offset = 0x100;
    uint8_t* at = entry + 0x100;
    Put(at, 16, 0.5f);
    struct Case
    {
        // The word stored in the entry, then what the player must be given for it: a word outside
        // the block yields a null pointer together with 0 bytes.
        uint32_t word;
        const void* pointer;
        uint32_t bytes;
    } cases[] = {
        {MixDataBuilder::Address(entry + 0x20), entry + 0x20, 0x3E0}, // before the entry, in the block
        {MixDataBuilder::Address(entry + 0x3FF), entry + 0x3FF, 1},   // the block's last byte
        {MixDataBuilder::Address(entry + 0x400), nullptr, 0},         // one past its end
        {MixDataBuilder::Address(entry) - 1, nullptr, 0},             // just before it
        {0, nullptr, 0},                                              // no data
    };
    for (const Case& c : cases)
    {
        Put<uint32_t>(at, 0, c.word);
        Put<uint32_t>(at, 4, 0);
        core.ClearRecords();
        // A new record for each voice, so the owner left by the voice before plays no part in this
        // start.
        record = VoiceSlotRecord{};
        SampleVoice voice;
        voice.SetHandle(3);
        voice.Play(inner, MixChannelAccessor::At(8));
        Bind(voice);
        const auto player = core.EventsTo(chain, 0);
        ASSERT_GE(player.size(), 2u);
        // Ends the test on any other event, because the argument positions checked below are those
        // of the play event.
        ASSERT_EQ(player[1].event, 5u);
        EXPECT_EQ(player[1].values[4].AsPointer(), c.pointer) << std::hex << c.word;
        // Holds for the refused words too: they are still sent as a pointer, only a null one.
        EXPECT_EQ(player[1].values[4].high, 0x7FF7FFF4u);
        EXPECT_EQ(player[1].values[10].AsUnsigned(), c.bytes) << std::hex << c.word;
        EXPECT_EQ(player[1].values[5].AsPointer(), nullptr) << "no second word";
        EXPECT_EQ(player[1].values[9].AsUnsigned(), 0u);

        // The reverb's impulse file goes to its apply event the same way, with its bytes.
        core.ClearRecords();
        record = VoiceSlotRecord{};
        ReverbVoice reverbVoice;
        reverbVoice.SetHandle(4);
        reverbVoice.Play(inner, MixChannelAccessor{});
        Bind(reverbVoice);
        const auto reverb = core.EventsTo(chain, 1);
        ASSERT_EQ(reverb.size(), 1u);
        EXPECT_EQ(reverb[0].values[ko::audio::core::ReverbIR1::kApplyFile].AsPointer(), c.pointer)
            << std::hex << c.word;
        EXPECT_EQ(reverb[0].values[ko::audio::core::ReverbIR1::kApplyFileSize].AsUnsigned(), c.bytes)
            << std::hex << c.word;
    }
}

TEST_F(SampleVoicesTest, ReverbVoiceEndsOnlyAfterALaterBatch)
{
    ReverbVoice voice;
    voice.SetHandle(2);
    // With an empty accessor there is no channel to scale by, so the send level 0.3 and the gain
    // 0.6 reach the chain exactly as set.
    voice.Play(entryHandle, MixChannelAccessor{});
    voice.sendTarget = reinterpret_cast<void*>(uintptr_t(0x4440));
    voice.sendLevel = 0.3f;
    voice.gain = 0.6f;
    Bind(voice);
    const auto reverb = core.EventsTo(chain, 1);
    ASSERT_EQ(reverb.size(), 1u);
    EXPECT_EQ(reverb[0].event, 0u) << "the reverb's apply event";
    EXPECT_EQ(reverb[0].values[0].AsPointer(), entry + 0x80);
    EXPECT_EQ(core.DestinationOf(chain, 4), voice.sendTarget);
    EXPECT_FLOAT_EQ(LastAttribute(4, 0), 0.3f);
    EXPECT_FLOAT_EQ(LastAttribute(0, 0), 0.6f);
    EXPECT_EQ(LastCommand(2), (std::vector<float>{100.0f, 1.0f}));
    core.batches = 5;
    voice.Stop();
    Bind(voice);
    EXPECT_EQ(record.ownerHandle, 0u);
    EXPECT_EQ(record.batchStamp, 5u);
    VoiceMuteList mute;
    // The owner is already 0, which would take SoundVoice::Update straight to kDone. The reverb
    // voice also waits for a batch after its stamp: at 5 it stays in kStopping, at 6 it is done.
    voice.Update(record, mute, false, 0.01f);
    EXPECT_EQ(voice.state, SoundVoice::kStopping);
    core.batches = 6;
    voice.Update(record, mute, false, 0.01f);
    EXPECT_EQ(voice.state, SoundVoice::kDone);
}

TEST_F(SampleVoicesTest, SubmixDefaultsAndFrames)
{
    // The values array means something different for each kind: index 0 starts at 1.0 in the
    // engine submix, at 96000 in the equaliser and at 0.00001 in the distortion.
    SubmixVoice engine(SubmixVoice::kEngineSubmix);
    const float defaults[10] = {1.0f, 3.0f, 96000.0f, 96000.0f, 192000.0f, 192000.0f, 0.0f, 0.0f, 0.00001f, 0.0f};
    for (uint32_t i = 0; i < 10; ++i)
        EXPECT_EQ(engine.values[i], defaults[i]) << i;
    // The equaliser: low-pass cutoff 96000 and its attribute 1 of 4.0, peaking 96000, 1.0, 3.0.
    SubmixVoice equaliser(SubmixVoice::kEqualiser);
    const float equaliserDefaults[5] = {96000.0f, 4.0f, 96000.0f, 1.0f, 3.0f};
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(equaliser.values[i], equaliserDefaults[i]) << i;
    SubmixVoice distortion(SubmixVoice::kDistortion);
    EXPECT_EQ(distortion.values[0], 0.00001f);
    EXPECT_EQ(distortion.values[2], 24000.0f);
    distortion.SetHandle(8);
    // A submix plays what other voices send into it and has no sound entry, so an empty handle is
    // a normal start.
    distortion.Play({}, MixChannelAccessor::At(8));
    distortion.sendTarget = reinterpret_cast<void*>(uintptr_t(0x5550));
    distortion.level = 0.5f;
    core.answer = nullptr; // event 0 answers with the plug-in's connector
    Bind(distortion);
    EXPECT_EQ(core.EventsTo(chain, 0).size(), 1u) << "the SubMix's start";
    EXPECT_EQ(core.DestinationOf(chain, 5), distortion.sendTarget);
    // The connector is known only once the start event has been answered, so voices can be routed
    // in after the submix's first frame, not before.
    EXPECT_EQ(distortion.source, core.ConnectorOf(chain, 0)) << "the SubMix's input, for the voices routed in";
    EXPECT_NE(distortion.source, nullptr);
    EXPECT_EQ(LastAttribute(1, 0), 0.00001f);
    EXPECT_EQ(LastCommand(3), (std::vector<float>{96000.0f, 1.0f, 3.0f}));
    EXPECT_FLOAT_EQ(LastAttribute(4, 0), 0.5f * 0.5f);
    EXPECT_EQ(record.ownerHandle, 8u);
    distortion.Stop();
    Bind(distortion);
    EXPECT_EQ(record.ownerHandle, 0u) << "a stopping submix lets its record go";
    // Any non-null address will do, since the pointer is only compared afterwards.
    int input = 0;
    distortion.source = &input;
    distortion.ResetSubmix();
    EXPECT_EQ(distortion.source, nullptr);
    EXPECT_EQ(distortion.state, SoundVoice::kIdle);
}

TEST_F(SampleVoicesTest, DelayLineSubmixFiltersDelayAndPan)
{
    SubmixVoice delay(SubmixVoice::kDelayLine);
    EXPECT_EQ(delay.values[0], 96000.0f);
    EXPECT_EQ(delay.values[1], 0.0f);
    delay.SetHandle(11);
    delay.Play({}, MixChannelAccessor::At(8));
    // The same place as in the positional sample test, so the pan value 0.4 comes out again below.
    delay.SetPosition({0, 0, 50, 1});
    delay.values[1] = 80.0f;
    delay.values[2] = 0.02f;
    delay.sendTarget = reinterpret_cast<void*>(uintptr_t(0x6660));
    Bind(delay);
    EXPECT_EQ(core.DestinationOf(chain, 6), delay.sendTarget);
    EXPECT_EQ(LastAttribute(1, 1), 4.0f);
    EXPECT_EQ(LastAttribute(2, 1), 4.0f);
    // The first two values feed attribute 0 of plug-ins 1 and 2: 96000 is the untouched default,
    // 80 the value set above.
    EXPECT_EQ(LastAttribute(1, 0), 96000.0f);
    EXPECT_EQ(LastAttribute(2, 0), 80.0f);
    const auto d = LastCommand(4);
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0], 0.02f);
    // The channel's A of 0.5 does not enter here; with it the result would be 0.25.
    EXPECT_FLOAT_EQ(LastAttribute(3, 0), 0.5f) << "the direct gain at 50 of 100 m";
    const auto pan = LastCommand(5);
    ASSERT_EQ(pan.size(), 3u);
    EXPECT_FLOAT_EQ(pan[1], 0.4f);
}
} // namespace

namespace
{
TEST_F(SampleVoicesTest, TheReverbPairPlaysItsFirstResponseAndKeepsTheSecond)
{
    ReverbVoice voice;
    // Written directly, because SetHandle would clear bit 31 and turn this into a pool handle.
    voice.handle = SoundVoiceHandle::kReserved;
    DovResource::THandle second = entryHandle;
    second.offset += 64;
    voice.SetImpulseResponses(entryHandle, second, MixChannelAccessor{5, 6});
    EXPECT_EQ(voice.state, SoundVoice::kStarting);
    EXPECT_EQ(voice.sound.entry.Raw(), entryHandle.entry.Raw());
    EXPECT_EQ(voice.sound.offset, entryHandle.offset);
    EXPECT_EQ(voice.secondResponse.offset, entryHandle.offset + 64);
    EXPECT_EQ(voice.channel.offset, 5u);
    EXPECT_EQ(voice.channel.valid, 6u);
    // SoundVoice::Play takes the same step for a handle with kValid set; a pool's handle stays as
    // it is.
    EXPECT_EQ(voice.handle, SoundVoiceHandle::kReserved + 1) << "a reserved voice counts its plays";
    // The start hands the reverb the first response's data.
    Bind(voice);
    const auto reverb = core.EventsTo(chain, 1);
    ASSERT_EQ(reverb.size(), 1u);
    EXPECT_EQ(reverb[0].values[0].AsPointer(), entry + 0x80);
}

TEST(SoundHandleWords, AnEntryWordAndOffsetOrOneIdMakeTheHandle)
{
    const DovResource::THandle a = SoundHandleFromWords(0x12345678u, 0x9Au);
    EXPECT_EQ(a.entry.Raw(), 0x12345678u);
    EXPECT_EQ(a.offset, 0x9Au);
    // The id packs both words: the upper 32 bits hold the offset 0x9A, the lower 32 the entry
    // word.
    const DovResource::THandle b = SoundHandleFromId(0x0000009A12345678ull);
    EXPECT_EQ(b.entry.Raw(), 0x12345678u) << "the entry word is the low half";
    EXPECT_EQ(b.offset, 0x9Au);
    // An entry word of 0 makes the handle null whatever the offset, so the 7 does not count.
    EXPECT_TRUE(SoundHandleFromWords(0, 7).IsNull());
}
} // namespace
