/*
 * Runs the stream voices against a recording core and a scripted packet player, and checks the
 * events, packets, attributes and record ownership that result. The fixture makes its core the
 * global instance, answers plug-in 0 of a nine-slot chain from the player model and builds one
 * sound entry whose stream each test fills in. A test then plays one frame at a time: Bind sends
 * the voice's state to the chain, and Update moves that state on from what the record shows. The
 * last test puts a real file stream over a scripted device, so that it can hold a close back.
 */
#include "audio/voices/stream_voices.h"

#include <gtest/gtest.h>

#include "audio/module/mix_core_test_support.h"
#include "audio/module/mix_data_test_support.h"
#include "audio/module/mixer_bus.h"
#include "audio/voices/stream_test_support.h"

namespace
{
// A packet player as the voices see it: active after a start until a stop, ids free once the
// test says so; every submitted packet noted.
struct PlayerModel
{
    bool active = false;
    // Makes a stop leave the player active, so a test can see whether a start waits.
    bool stayActiveAfterStop = false;
    // Answers for all ids at once; packets cannot be freed one by one.
    bool idsFree = false;
    // Pointers into the record's own packets, not copies, so a later frame may change what they
    // show.
    std::vector<EncodedPacket*> submitted;
    // Holds queries as well as commands, so the order of checks can be tested too.
    std::vector<uint32_t> events;
    AttributeValue lastStart[3] = {};

    // Writes answers into the array the voice passed in. The activity answer goes in v[0], but the
    // id answer goes in v[1] because v[0] carries the id.
    void Answer(uint32_t event, AttributeValue* v)
    {
        events.push_back(event);
        switch (event)
        {
        case 0:
            active = true;
            for (int i = 0; i < 3; ++i)
                lastStart[i] = v[i];
            break;
        case 1: active = stayActiveAfterStop; break;
        case 2: submitted.push_back(static_cast<EncodedPacket*>(v[0].AsPointer())); break;
        case 3: v[0] = AttributeValue::FromFloat(active ? 1.0f : 0.0f); break;
        case 4: v[1] = AttributeValue::FromFloat(idsFree ? 1.0f : 0.0f); break;
        default: break;
        }
    }
};

struct StreamVoicesTest : ::testing::Test
{
    // The size of each of the two packet buffers; the packets in these tests are far smaller.
    static constexpr uint32_t kCapacity = 1024;
    alignas(16) static inline uint8_t bufferA[kCapacity];
    alignas(16) static inline uint8_t bufferB[kCapacity];
    // SetStream copies a whole stream in here, so a test's stream must fit in 4096 bytes.
    alignas(16) static inline uint8_t streamData[4096];
    RecordingCore core;
    MixDataBuilder data;
    PlayerModel player;
    CoreVoice* chain = nullptr;
    // Slot records lie in low memory (the audio module's block), so packets fit a pointer value.
    static inline VoiceSlotRecord s_record;
    // The record is static and outlives a test, so SetUp has to renew it.
    VoiceSlotRecord& record = s_record;
    ListenerState listener;
    SnapshotBlend blend;
    uint8_t* entry = nullptr;
    DovResource::THandle entryHandle;

    void SetUp() override
    {
        // Must be in place before a voice runs, since the voices reach the core through this
        // instance.
        MixCore::SetInstance(&core);
        // Nine slots cover index 8, the file voice's output and the highest index either voice
        // uses.
        CorePlugInEntry list[9] = {};
        chain = core.CreateVoice(list, 9, 0);
        // Only the player at index 0 answers; events to other plug-ins leave their values as they
        // were.
        core.answer = [this](CoreVoice*, uint32_t plugIn, uint32_t event, AttributeValue* values) {
            if (plugIn == 0)
                player.Answer(event, values);
        };
        // The assignment comes before Attach, as it would otherwise wipe the attached buffers.
        record = VoiceSlotRecord{};
        uint8_t* const buffers[2] = {bufferA, bufferB};
        record.stream.Attach(buffers, kCapacity);
        record.stream.Reset();
        entry = data.NewRecord(&entryHandle);
        MixDataBuilder::PutPointer(entry, 0, streamData);
        // The entry's gain, which is the first 0.5 in the gain products expected below.
        MixDataBuilder::Put(entry, 16, 0.5f);
        blend.Set(nullptr, 1.0f, 1.0f, 0.0f);
    }
    // The core dies with the fixture, so the global pointer must not outlast it.
    void TearDown() override { MixCore::SetInstance(nullptr); }
    void SetStream(const StreamBytes& b, uint32_t kind)
    {
        std::memcpy(streamData, b.Data(), b.Size());
        // Bytes 24 and 32 are words 6 and 8, which the voices read as the data size and the stream
        // kind.
        MixDataBuilder::Put<uint32_t>(entry, 24, b.Size());
        MixDataBuilder::Put<uint32_t>(entry, 32, kind);
    }
    // One call stands for one frame. It passes no bus lists.
    void Bind(SoundVoice& v) { v.UpdateCoreVoice(chain, record, listener, blend, nullptr, kBusCount); }
};

TEST_F(StreamVoicesTest, WorldVoiceWaitsForTheOldPlayThenStreams)
{
    SetStream(StreamBytes().Header(5, 2, 22050, false, 0).Packet(100, 300, 1).Packet(50, 200, 2).End(), 3);
    WorldStreamVoice voice;
    voice.SetHandle(5);
    voice.Play(entryHandle, MixChannelAccessor{});
    // An earlier play is still sounding on the chain and at first does not give way to a stop.
    player.active = true;
    player.stayActiveAfterStop = true;
    Bind(voice);
    EXPECT_EQ(player.events, (std::vector<uint32_t>{1, 3})) << "stopped, still active: try again";
    player.stayActiveAfterStop = false;
    player.events.clear();
    Bind(voice);
    // Stop, the activity check, then the start with the header's codec, rate and channels.
    ASSERT_GE(player.events.size(), 3u);
    EXPECT_EQ(player.events[0], 1u);
    EXPECT_EQ(player.events[1], 3u);
    EXPECT_EQ(player.events[2], 0u);
    EXPECT_EQ(player.lastStart[0].AsFloat(), 5.0f);
    EXPECT_EQ(player.lastStart[1].AsFloat(), 22050.0f);
    EXPECT_EQ(player.lastStart[2].AsFloat(), 2.0f);
    // The first packet goes out in the same frame; the record is owned while the player plays.
    ASSERT_EQ(player.submitted.size(), 1u);
    // Submitted in the starting frame because the stream is read before the player starts.
    EXPECT_EQ(player.submitted[0], &record.stream.packets[0]);
    EXPECT_EQ(player.submitted[0]->frames, 300);
    EXPECT_EQ(player.submitted[0]->newSegment, 1);
    EXPECT_EQ(record.ownerHandle, 5u);
    // The owner set by Bind is what lets Update move the voice from starting to playing.
    voice.Update(record, VoiceMuteList{}, false, 0.01f);
    EXPECT_EQ(voice.state, SoundVoice::kPlaying);

    // Next frame: the first packet is not yet free, the second goes out.
    Bind(voice);
    ASSERT_EQ(player.submitted.size(), 2u);
    EXPECT_EQ(player.submitted[1]->id, 2);
    Bind(voice);
    EXPECT_EQ(player.submitted.size(), 2u) << "at most two outstanding";
    // Once the ids are free the end is read, and with nothing outstanding the player stops.
    player.idsFree = true;
    // This frame counts two outstanding packets, releases both and then reads the end. The stop
    // has to wait for the next frame, which finds none outstanding.
    Bind(voice);
    EXPECT_TRUE(record.stream.IsEnded());
    player.events.clear();
    Bind(voice);
    // With nothing outstanding no id is queried, so the stop is the frame's first event.
    EXPECT_EQ(player.events.front(), 1u) << "stop at the end";
    EXPECT_EQ(record.ownerHandle, 0u);
    voice.Update(record, VoiceMuteList{}, false, 0.01f);
    EXPECT_EQ(voice.state, SoundVoice::kDone) << "the record is free already: stopping ends at once";
}

TEST_F(StreamVoicesTest, AWorldStreamOfOnlyAnEndStopsInTheFrameItStarts)
{
    SetStream(StreamBytes().Header(5, 1, 32000, false, 0).End(), 3);
    WorldStreamVoice voice;
    voice.SetHandle(2);
    voice.Play(entryHandle, MixChannelAccessor{});
    Bind(voice);
    // stop, is-active, start, then the stop at the end in the same frame.
    const std::vector<uint32_t> expected = {1, 3, 0, 1, 3};
    // The first read already reaches the end marker, so the player starts with nothing to play.
    // The closing 3 is the owner check, which finds it stopped.
    EXPECT_EQ(player.events, expected);
    EXPECT_TRUE(player.submitted.empty());
    EXPECT_EQ(record.ownerHandle, 0u);
}

TEST_F(StreamVoicesTest, WorldVoiceGainLeavesOutTheFade)
{
    SetStream(StreamBytes().Header(5, 1, 32000, true, 20).Packet(10, 10).End(), 3);
    WorldStreamVoice voice;
    voice.SetHandle(2);
    voice.Play(entryHandle, MixChannelAccessor{});
    // If the fade were applied, the expected 0.125 would come out as 0.0125.
    voice.fadeGain = 0.1f;
    voice.level = 0.5f;
    voice.channelValues[0] = 0.5f; // no channel: A keeps its value
    Bind(voice);
    // Starts at an impossible gain, so the test fails if nothing is written; the loop keeps the
    // last value sent.
    float direct = -1.0f;
    for (const auto& a : core.AttributesTo(chain, 5))
        direct = a.value;
    EXPECT_FLOAT_EQ(direct, 0.5f * 0.5f * 0.5f);
    voice.state = SoundVoice::kStopping;
    // Planted so that the clearing of the read-back by the stop can be seen.
    record.readBack[1] = 3.0f;
    Bind(voice);
    EXPECT_EQ(record.readBack[1], 0.0f);
    EXPECT_EQ(record.ownerHandle, 0u);
}

TEST_F(StreamVoicesTest, FileVoicePrimesReadsTheHeaderAndWaitsForStart)
{
    StreamBytes b;
    b.Header(3, 2, 48000, false, 0).Packet(40, 80, 7).End();
    // At seven bytes per read the 20-byte header needs at least three reads, so it arrives in
    // pieces.
    ShortReader reader(b.bytes, 7);
    SetStream(b, 1);
    // Byte 8 is word 2, from which Play takes the name.
    MixDataBuilder::PutPointer(entry, 8, "speech/line_01.str");
    FileStreamVoice voice(2);
    voice.SetStream(&reader, nullptr, 0);
    voice.SetHandle(9);
    voice.Prime(entryHandle, MixChannelAccessor{});
    EXPECT_STREQ(voice.name, "SPEECH/LINE_01.STR");
    EXPECT_EQ(voice.state, SoundVoice::kPrimed);
    // Bounded, so a header that never completes fails the check below instead of hanging the test.
    for (int i = 0; i < 10 && voice.state == SoundVoice::kPrimed; ++i)
    {
        Bind(voice);
        voice.Update(record, VoiceMuteList{}, false, 0.01f);
    }
    EXPECT_EQ(voice.state, SoundVoice::kReady);
    EXPECT_TRUE(player.events.empty()) << "the player waits for the start";
    // ShortReader also counts calls that return nothing, so an unchanged count means the reader
    // was not called at all.
    const uint32_t reads = reader.reads;
    Bind(voice);
    voice.Update(record, VoiceMuteList{}, false, 0.01f);
    EXPECT_EQ(reader.reads, reads) << "a ready voice does not read";
    voice.Start();
    Bind(voice);
    ASSERT_GE(player.events.size(), 2u);
    EXPECT_EQ(player.events[0], 1u);
    // No activity query stands between stop and start, unlike in the world voice.
    EXPECT_EQ(player.events[1], 0u);
    EXPECT_EQ(player.lastStart[0].AsFloat(), 3.0f);
    EXPECT_EQ(record.ownerHandle, 9u);
    voice.Update(record, VoiceMuteList{}, false, 0.01f);
    EXPECT_EQ(voice.state, SoundVoice::kPlaying);
    // Frame values without a position: the four-value pan with B / √n and √n times the gain.
    voice.channelValues[0] = 1.0f;
    voice.channelValues[1] = 0.5f;
    voice.level = 0.5f;
    // Drops what earlier frames recorded, so the sizes of 1 below count this frame alone.
    core.ClearRecords();
    Bind(voice);
    const auto pan = core.CommandsTo(chain, 7);
    ASSERT_EQ(pan.size(), 1u);
    ASSERT_EQ(pan[0].values.size(), 4u);
    // With two gain channels this is 0.5 / 1.414, about 0.354.
    EXPECT_FLOAT_EQ(pan[0].values[3], 0.5f / std::sqrt(2.0f));
    const auto gain = core.AttributesTo(chain, 6);
    ASSERT_EQ(gain.size(), 1u);
    // Entry gain 0.5, channel value 1, √2 and level 0.5 also give about 0.354. The fade is still
    // at 1.
    EXPECT_FLOAT_EQ(gain[0].value, 0.5f * 1.0f * std::sqrt(2.0f) * 0.5f);
    EXPECT_EQ(core.AttributesTo(chain, 4)[0].value, 0.00001f);
    EXPECT_EQ(core.AttributesTo(chain, 4)[1].value, 3.0f);

    // Stopping: the stream is reset and the voice ends once the record is free.
    voice.Stop();
    Bind(voice);
    EXPECT_TRUE(record.stream.IsIdle());
    EXPECT_EQ(record.ownerHandle, 0u);
    // This reader has no file stream, so there is no close to wait for and one update ends the
    // voice.
    voice.Update(record, VoiceMuteList{}, false, 0.01f);
    EXPECT_EQ(voice.state, SoundVoice::kDone);
}

// Started before its header is in, a file voice holds the record only while the player it
// shares is still playing: the record's last owner is cleared once the player is quiet.
TEST_F(StreamVoicesTest, AFileVoiceStartedBeforeItsHeaderOwnsTheRecordOnlyWhileThePlayerPlays)
{
    StreamBytes b;
    b.Header(3, 2, 48000, false, 0).Packet(40, 80, 7).End();
    // One byte per read keeps the header incomplete over both frames; the assertions on
    // IsHeaderRead confirm it.
    ShortReader reader(b.bytes, 1);
    SetStream(b, 1);
    MixDataBuilder::PutPointer(entry, 8, "speech/line_02.str");
    FileStreamVoice voice(2);
    voice.SetStream(&reader, nullptr, 0);
    voice.SetHandle(9);
    voice.Play(entryHandle, MixChannelAccessor{});
    ASSERT_EQ(voice.state, SoundVoice::kStarting);
    // Differs from the voice's 9, so both taking over the record and clearing it are visible.
    record.ownerHandle = 4; // the record's last play
    player.active = true;
    Bind(voice);
    ASSERT_FALSE(record.stream.IsHeaderRead());
    EXPECT_EQ(record.ownerHandle, 9u);
    player.active = false;
    Bind(voice);
    ASSERT_FALSE(record.stream.IsHeaderRead());
    EXPECT_EQ(record.ownerHandle, 0u);
}

TEST_F(StreamVoicesTest, TemporaryStreamsSurviveSetHandleButNotTheEnd)
{
    // The reader keeps a reference to this vector, so it must outlive the reader.
    const std::vector<uint8_t> nothing;
    ShortReader reader(nothing, 1);
    FileStreamVoice voice;
    static uint8_t working[64];
    voice.SetTemporaryStream(&reader, working, sizeof working);
    voice.SetHandle(3);
    EXPECT_EQ(voice.reader, &reader);
    EXPECT_EQ(voice.bufferSize, 64u);
    EXPECT_EQ(voice.temporaryStream, 1);
    EXPECT_EQ(voice.drive, 0.00001f);
    voice.state = SoundVoice::kStopping;
    // The record has no owner and the reader no file, so an idle stream is the last condition for
    // ending in one update.
    record.stream.Reset();
    voice.Update(record, VoiceMuteList{}, false, 0.01f);
    EXPECT_EQ(voice.state, SoundVoice::kDone);
    EXPECT_EQ(voice.reader, nullptr);
    EXPECT_EQ(voice.bufferSize, 0u);

    FileStreamVoice kept;
    kept.SetStream(&reader, working, sizeof working);
    // The same reset that dropped the temporary stream above, now with the flag at 0.
    kept.ResetParameters();
    EXPECT_EQ(kept.reader, &reader) << "a lasting stream stays";
    kept.ResetAndForgetStream();
    EXPECT_EQ(kept.reader, nullptr);
}

TEST(StreamNameTest, OnlyNamesUnderTheDataRoot)
{
    // "A..B.STR" passes because two dots count only as a whole component. The lone ".." has no
    // separator and is caught at the terminator.
    const struct
    {
        const char* name;
        bool ok;
    } cases[] = {{"SOUND\\SPEECH\\A.STR", true}, {"MUSIC/TRACK.STR", true}, {"A..B.STR", true},
                 {"", false},                    {"/ETC/PASSWD", false},    {"\\ROOT.STR", false},
                 {"SOUND\\..\\..\\X", false},    {"..", false},             {"SOUND/../X", false}};
    for (const auto& c : cases)
        EXPECT_EQ(IsDataRelativeName(c.name), c.ok) << c.name;
}
} // namespace

#include <memory>

#include "app/filesystem/dov_file_system.h"
#include "app/filesystem/file_stream.h"
#include "app/filesystem/file_system_test_support.h"

namespace
{
TEST_F(StreamVoicesTest, AStoppingFileVoiceClosesItsStreamAndEndsOnceItIsClosed)
{
    dovtest::ScriptedDevice device;
    device.data = StreamBytes().Header(3, 2, 48000, false, 0).Packet(40, 80, 7).End().bytes;
    auto fs = std::make_unique<DovFileSystem>();
    fs->Initialise("fake:/");
    ASSERT_NE(fs->MountDevice(&device, "fake", nullptr), 0u);
    // Declared before the stream, so it is destroyed after the stream that uses it.
    std::vector<uint8_t> buffer(2048, 0);
    FileStream stream;
    ASSERT_TRUE(
        stream.Open("fake:/file", buffer.data(), uint32_t(buffer.size()), 2, 2, 8, 20, false, 0, ~0u));
    // Waits until opening and its reads are finished, so the close is the next request to reach
    // the device.
    EXPECT_TRUE(dovtest::WaitFor(
        [&] { return stream.State() == FileStreamOpen && stream.RequestsOutstanding() == 0; }));
    StreamReader reader;
    reader.Attach(&stream);

    FileStreamVoice voice(2);
    voice.SetStream(&reader, nullptr, 0);
    voice.SetHandle(9);
    voice.state = SoundVoice::kStopping;
    // The device holds the close back until the test lets it through.
    device.CloseGate();
    Bind(voice);
    // Waiting until the close has reached the gate makes the Closing state below certain rather
    // than a matter of timing.
    EXPECT_TRUE(device.WaitAtGate());
    EXPECT_EQ(stream.State(), FileStreamClosing);
    // The player is quiet and the packet stream idle by now, so the file's state alone keeps the
    // voice from ending.
    voice.Update(record, VoiceMuteList{}, false, 0.01f);
    EXPECT_EQ(voice.state, SoundVoice::kStopping) << "the file is still closing";
    device.OpenGate();
    EXPECT_TRUE(dovtest::WaitFor([&] { return stream.State() == FileStreamClosed; }));
    voice.Update(record, VoiceMuteList{}, false, 0.01f);
    EXPECT_EQ(voice.state, SoundVoice::kDone);
    const auto events = device.Events();
    ASSERT_FALSE(events.empty());
    // The close must be the last thing the device saw, and on the file that was opened.
    EXPECT_EQ(events.back().what, 'c');
    EXPECT_EQ(events.back().file, &device.fileToken);

    // Lets outstanding requests drain before the file system is shut down.
    EXPECT_TRUE(dovtest::WaitFor([&] { return stream.RequestsOutstanding() == 0; }));
    fs->Shutdown();
    fs->Release();
}
} // namespace
