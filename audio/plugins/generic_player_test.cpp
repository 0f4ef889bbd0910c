/*
 * Checks the player from event to sample: sox and lame write real assets, play events submit them
 * from memory or through a stream pool, and the output is compared with a raw decode, a frame
 * count or the tone's pitch. No audio thread runs. The fixture's Frame executes the posted
 * commands, services the player, then pulls and processes 256 frames, so a test decides how far
 * playback gets. Streamed tests also sleep between frames because their file reads finish on their
 * own time. Attributes are refreshed by the service pass, which comes before the mix, so they
 * trail the collected output by one frame.
 */
#include "audio/plugins/generic_player.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "audio/codecs/decoder_rows.h"
#include "audio/core/audio_core_test_support.h"
#include "audio/plugins/plugin_test_support.h"
#include "audio/core/stream_pool.h"
#include "core/filesystem/filesystem_test_support.h"
#include "platform/clock.h"
#include "platform/scoped_temp_folder.h"
#include "platform/virtual_memory.h"

namespace ko::audio::core
{
namespace
{
// A file that cannot be opened gives an empty vector, not an error. Callers therefore assert that
// the tool which wrote the file succeeded, or check the size of what came back.
std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}
// The command goes through the shell, which is why callers put paths in single quotes. A tool that
// is not installed gives a nonzero exit status, so the asserting test fails instead of being
// skipped.
bool Tool(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

class GenericPlayerTest : public ko::core::filesystem::testing::DriveFixture
{
protected:
    void SetUp() override
    {
        DriveFixture::SetUp();
        rig = std::make_unique<SystemRig>(1 << 15);
        rig->system->SetSampleRate(48000.0f);
        for (uint32_t tag : {PlugInId("P6B0"), PlugInId("P8S0"), PlugInId("P2B0"), PlugInId("MP30")})
            ASSERT_NE(RegisterDecoder(GetDecoderRegistry(rig->system), FindDecoderRow(tag)), nullptr);
        registry = GenericFormatRegistry::GetInstance(rig->system);
        ASSERT_NE(registry, nullptr);
        registry->RegisterFormat(AiffFormat::GetFormatDesc());
        registry->RegisterFormat(Mp3Format::GetFormatDesc());
        mix.mixer.system = rig->system;
    }
    // The order follows who points at whom. The player goes first, while the pool, the system and
    // the asset memory its requests refer to still exist; the pool goes before the system it was
    // created with; the low blocks are released once nothing can read them. A test that disposes
    // of the player itself must set p to null, or it would be released twice here.
    void TearDown() override
    {
        if (p != nullptr)
            GenericPlayer::OnRelease(p);
        if (pool != nullptr)
            DestroyPool(pool);
        rig.reset();
        for (auto& [at, size] : low)
            platform::Release(at, size);
        DriveFixture::TearDown();
    }
    // A request streamed from a file of the drive through the pool of guid.
    float PlayStreamed(const std::string& path, uint32_t guid, double assetSize = 0.0)
    {
        // The path is copied with its terminator into memory that lives until TearDown, so the
        // pointer in the cell stays valid however late it is read. Cells not set here remain zero,
        // which means start at once, and an asset size of 0 means unknown.
        std::vector<uint8_t> text(path.begin(), path.end());
        text.push_back(0);
        ValueCell args[GenericPlayer::kPlayParamCount] = {};
        args[GenericPlayer::kPlayStreamFilePath] = ValueCell::FromText(reinterpret_cast<const char*>(Low(text)));
        args[GenericPlayer::kPlayStreamPoolGuid] = ValueCell::FromUnsigned(guid);
        args[GenericPlayer::kPlayAssetSize] = ValueCell::FromDouble(assetSize);
        PlugInEvent(p, GenericPlayer::kEventPlay, args);
        // The event writes the new handle back into the caller's argument cell, so it can be read
        // as soon as the event returns, before any command has been executed.
        return args[GenericPlayer::kPlayRequestHandle].AsFloat();
    }
    // Frames until out holds count frames or the bound passes, giving the file reads time.
    void FramesUntil(std::vector<std::vector<float>>& out, size_t count)
    {
        // Reaching the bound is silent, so callers must check the size of out afterwards. With a 1
        // ms sleep per turn the limit is at least five seconds. Whole mix frames are appended, so
        // out may end past count: asking for 1024 can give more if an earlier frame was short.
        for (int i = 0; i < 5000 && (out.empty() || out[0].size() < count); ++i)
        {
            Frame(out);
            platform::SleepMs(1);
        }
    }
    // The handle goes in through the first cell and the event fills the other two: the bytes
    // buffered, and a flag that is 1 once the request is done.
    std::pair<float, uint8_t> Buffered(float handle)
    {
        ValueCell args[3] = {ValueCell::FromFloat(handle), {}, {}};
        PlugInEvent(p, GenericPlayer::kEventGetRequestBuffered, args);
        return {float(args[1].AsUnsigned()), uint8_t(args[2].AsFloat())};
    }
    // The file on the drive ("C:/name" is root/name).
    std::string DriveFile(const char* name) const { return root + "/" + name; }
    GenericPlayer* Make(float maxRequests = 4.0f, uint8_t channels = 2)
    {
        const ValueCell cells[1] = {ValueCell::FromFloat(maxRequests)};
        const PlugInSpec plugIn = {cells, &GenericPlayer::Descriptor(), channels};
        // Words of 64 bits keep the instance 8-byte aligned. The division rounds down and the two
        // extra words cover the remainder: 100 bytes give 12 + 2 words, or 112 bytes. The same
        // storage is cleared and used again by a later call, so a live player must be released
        // before Make is called a second time.
        memory.assign(GenericPlayer::GetInstanceSize(&plugIn) / 8 + 2, 0);
        p = static_cast<GenericPlayer*>(InitInstance(memory.data(), nullptr, rig->system, plugIn, 0));
        return p;
    }
    const uint8_t* Low(const std::vector<uint8_t>& bytes)
    {
        // The block is 4096 bytes longer than the data, so even an empty vector asks for a nonzero
        // size. The fixture owns it through low, and the pointer holds until TearDown, longer than
        // any request that reads from it.
        const size_t size = bytes.size() + 4096;
        auto* at = static_cast<uint8_t*>(platform::AllocateLow(size));
        std::memcpy(at, bytes.data(), bytes.size());
        low.emplace_back(at, size);
        return at;
    }
    float Play(const std::vector<uint8_t>& asset, double start = 0.0)
    {
        ValueCell args[GenericPlayer::kPlayParamCount] = {};
        args[GenericPlayer::kPlayStartTime] = ValueCell::FromDouble(start);
        args[GenericPlayer::kPlayRamData] = ValueCell::FromPointer(Low(asset));
        args[GenericPlayer::kPlayAssetSize] = ValueCell::FromDouble(double(asset.size()));
        PlugInEvent(p, GenericPlayer::kEventPlay, args);
        return args[GenericPlayer::kPlayRequestHandle].AsFloat();
    }
    float Done(float handle)
    {
        ValueCell args[2] = {ValueCell::FromFloat(handle), {}};
        PlugInEvent(p, GenericPlayer::kEventIsRequestDone, args);
        return args[1].AsFloat();
    }
    // A service pass and a mix frame; the frames go to out, the announcements are counted.
    uint32_t Frame(std::vector<std::vector<float>>& out)
    {
        // Play and stop events post commands, so these must be executed before the service pass
        // for a request to be seen in this same frame. Service then has to precede Process, since
        // it prepares the input that the mix consumes.
        rig->system->commandBuffer.Execute();
        GenericPlayer::Service(p, 0.0f);
        GenericPlayer::Pull(p, &mix.mixer, 0, 256);
        mix.mixer.output = &mix.buffers[1];
        mix.mixer.time = rig->system->GetTime();
        const float rateBefore = mix.mixer.producedRate;
        const uint32_t ok = GenericPlayer::Process(p, &mix.mixer, 0);
        rig->system->AdvanceTime();
        const uint32_t n = mix.mixer.framesProduced;
        if (ok != 0 && n == 0 && (mix.mixer.producedRate != rateBefore || announcedOnce))
            ++announcements;
        // The channel list grows but never shrinks, and it is sized even when no frames were made.
        // A channel first added by a later asset starts empty, so its index 0 does not line up in
        // time with index 0 of the channels before it.
        out.resize(std::max<size_t>(out.size(), mix.mixer.channelCount));
        for (uint32_t c = 0; c < mix.mixer.channelCount; ++c)
            out[c].insert(out[c].end(), mix.In(c), mix.In(c) + n); // handed on as the next input
        return n;
    }
    std::string Path(const char* name) const { return folder.Path() + "/" + name; }

    std::unique_ptr<SystemRig> rig;
    GenericFormatRegistry* registry = nullptr;
    FakeMix mix;
    std::vector<uint64_t> memory;
    std::vector<std::pair<uint8_t*, size_t>> low;
    // Points into memory, or into a voice's own instance in the test that builds a voice. Non-null
    // at TearDown means the fixture still has to release it.
    GenericPlayer* p = nullptr;
    StreamPool* pool = nullptr;
    platform::ScopedTempFolder folder;
    uint32_t announcements = 0;
    bool announcedOnce = false;
};

TEST(GenericPlayerDescriptor, Vocabulary)
{
    const PlugInDescriptor& d = GenericPlayer::Descriptor();
    EXPECT_STREQ(d.name, "GenericPlayer");
    EXPECT_EQ(d.id, PlugInId("GeP0"));
    EXPECT_EQ(d.kind, kKindPlayer);
    ASSERT_EQ(d.constructorCount, 1);
    ASSERT_EQ(d.attributeCount, 3);
    ASSERT_EQ(d.eventCount, 5);
    // The value records run in one sequence, the constructor parameter first and the three
    // attributes after it, so index 0 here is the constructor's and 1 to 3 match AttributeIndex
    // plus one.
    const char* names[] = {"CONSTRUCTORPARAM_MAXREQUESTS", "ATTRIBUTE_GETCURRENTREQUEST", "ATTRIBUTE_GETSAMPLEPOSITION",
                           "ATTRIBUTE_GETSAMPLELENGTH"};
    const char* labels[] = {"Max queue requests", "Current request", "Sample position", "Sample length"};
    const uint8_t types[] = {kValueFloat, kValueFloat, kValueDouble, kValueDouble};
    // Handles travel in float cells. 4194304 is 2 to the 22nd, within the range where a float
    // holds each whole number exactly, so neighbouring handles stay distinct.
    const double max[] = {255, 4194304, 2251799813685248.0, 2251799813685248.0};
    const double min[] = {1, 0, -1, -1};
    for (uint32_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(d.values[i].minimum, min[i]) << i;
        EXPECT_STREQ(d.values[i].info->symbolicName, names[i]);
        EXPECT_STREQ(ValueDisplayName(d.values[i]), labels[i]);
        EXPECT_EQ(d.values[i].type, types[i]);
        EXPECT_EQ(d.values[i].maximum, max[i]);
    }
    // The order must match PlayParam, because callers index the argument array with that enum. A
    // record moved in the descriptor alone would put a value into the wrong parameter.
    const char* play[] = {"PLAYPARAM_STARTTIME",     "PLAYPARAM_STREAMFILEPATH", "PLAYPARAM_RAMDATA",
                          "PLAYPARAM_ASSETSIZE",     "PLAYPARAM_STREAMPOOLGUID", "PLAYPARAM_EXPELMODE",
                          "PLAYPARAM_REQUESTHANDLE", "PLAYPARAM_STREAMFILEOFFSET"};
    const char* playLabels[] = {"Start time",      "Stream path",  "Pointer to asset loaded into RAM",
                                "Size of the asset in bytes", "StreamPool GUID", "Expel mode",
                                "Request handle",  "Stream file offset"};
    for (uint32_t k = 0; k < 8; ++k)
    {
        EXPECT_STREQ(GetEventParamRecord(d, 0, k)->info->symbolicName, play[k]);
        EXPECT_STREQ(ValueDisplayName(*GetEventParamRecord(d, 0, k)), playLabels[k]);
    }
    const char* events[] = {"Play", "Stop", "Is Request Done", "Get Request Buffered", "Modify Start Time"};
    for (uint32_t e = 0; e < 5; ++e)
        EXPECT_STREQ(EventDisplayName(d, e), events[e]);
    EXPECT_STREQ(ValueDisplayName(*GetEventParamRecord(d, 3, 1)), "Stream Bytes Buffered");
    EXPECT_EQ(GetEventParamRecord(d, 0, 3)->minimum, 0.0);
    // The largest 32-bit unsigned value, the same range as a request's assetSize field. The cell
    // is a double, which holds all of these integers exactly, where a float would round large
    // sizes.
    EXPECT_EQ(GetEventParamRecord(d, 0, 3)->maximum, 4294967295.0);
    EXPECT_STREQ(ValueDisplayName(*GetEventParamRecord(d, 4, 0)), "New Start time");
    // The new start time is an absolute time in seconds, from 0.
    EXPECT_EQ(GetEventParamRecord(d, 4, 0)->type, kValueDouble);
    EXPECT_EQ(GetEventParamRecord(d, 4, 0)->minimum, 0.0);
    EXPECT_EQ(ValueAsDouble(*GetEventParamRecord(d, 4, 0)), 0.0);
    // A player: no input, any number of outputs up to the voice's.
    EXPECT_EQ(d.channelConfigurations[0], 0);
    EXPECT_EQ(d.channelConfigurations[1], kChannelsOpen);
}

TEST_F(GenericPlayerTest, PlaysAnAiffThatSoxWrites)
{
    ASSERT_NE(Make(), nullptr);
    EXPECT_STREQ(p->timer.name, "GenericPlayer");
    const std::string aiff = Path("tone.aiff"), raw = Path("tone.raw");
    ASSERT_TRUE(Tool("sox -n -r 48000 -c 2 -b 16 '" + aiff + "' synth 0.05 sine 300 sine 770"));
    ASSERT_TRUE(Tool("sox '" + aiff + "' -t raw -e signed-integer -B '" + raw + "'"));
    const std::vector<uint8_t> expected = ReadBytes(raw);
    // Two channels of 16 bits make 4 bytes a frame, so 0.05 s at 48000 Hz is 2400 frames, or 9600
    // bytes of raw data.
    const uint32_t frames = uint32_t(expected.size() / 4);
    ASSERT_EQ(frames, 2400u);
    const float handle = Play(ReadBytes(aiff));
    EXPECT_EQ(handle, 1.0f);
    std::vector<std::vector<float>> out;
    Frame(out);
    Frame(out); // the attributes follow from the service after the one that identified it
    ASSERT_NE(p->Requests()[0].decoder, nullptr);
    EXPECT_EQ(p->Requests()[0].decoder->Capacity(), 20u) << "20 queue entries";
    EXPECT_EQ(p->attributeValues[GenericPlayer::kCurrentRequest].AsFloat(), 1.0f);
    EXPECT_EQ(Done(1.0f), 0.0f); // its length is not 0
    EXPECT_DOUBLE_EQ(p->attributeValues[GenericPlayer::kSampleLength].AsDouble(), 0.05);
    // Two frames have been mixed, but the second service ran before the second mix and saw just
    // the first 256 frames.
    EXPECT_DOUBLE_EQ(p->attributeValues[GenericPlayer::kSamplePosition].AsDouble(), 256.0 / 48000.0);
    // With the two above this makes 15 mix frames. The asset needs 10 of them, nine of 256 and one
    // of 96; the rest let the request retire and show that nothing follows the last sample.
    for (int f = 0; f < 13; ++f)
        Frame(out);
    ASSERT_EQ(out[0].size(), frames);
    uint32_t wrong = 0;
    for (uint32_t i = 0; i < frames; ++i)
        for (uint32_t c = 0; c < 2; ++c)
        {
            // The raw file is big-endian, high byte first. Going through uint16_t and then int16_t
            // restores the sign: bytes 80 00 become -32768 and so -1.0. Dividing a 16-bit value by
            // 32768 is exact in a float, which is why the samples can be compared for equality.
            const int16_t v = int16_t(uint16_t(expected[(i * 2 + c) * 2] << 8 | expected[(i * 2 + c) * 2 + 1]));
            wrong += out[c][i] != float(v) / 32768.0f;
        }
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(Done(1.0f), 1.0f);
    // Once the request has finished, length and position return to 0 instead of keeping their last
    // values, and its slot is free again.
    EXPECT_EQ(p->attributeValues[GenericPlayer::kSampleLength].AsDouble(), 0.0);
    EXPECT_EQ(p->attributeValues[GenericPlayer::kSamplePosition].AsDouble(), 0.0);
    EXPECT_EQ(p->freeRequests, 4);
}

TEST_F(GenericPlayerTest, ShortOrRejectedAssetsFinishWithoutOutput)
{
    ASSERT_NE(Make(), nullptr);
    const std::string wide = Path("wide.aiff");
    ASSERT_TRUE(Tool("sox -n -r 48000 -c 1 -b 32 '" + wide + "' synth 0.05 sine 440"));
    // One byte short of the 12 that a FORM header with its form type takes, so the container can
    // never be identified from it.
    Play(std::vector<uint8_t>{'F', 'O', 'R', 'M', 0, 0, 0, 4, 'A', 'I', 'F'}); // 11 bytes
    Play(ReadBytes(wide));
    Play(std::vector<uint8_t>(5000, 0x5A)); // nothing known
    std::vector<std::vector<float>> out;
    uint32_t total = 0;
    for (int f = 0; f < 6; ++f)
        total += Frame(out);
    EXPECT_EQ(total, 0u);
    // The last handle becomes the current request though none of the three made a sample: a
    // rejected asset is passed over and does not hold up the ones queued behind it.
    EXPECT_EQ(p->attributeValues[GenericPlayer::kCurrentRequest].AsFloat(), 3.0f);
    EXPECT_EQ(Done(3.0f), 1.0f);
    EXPECT_EQ(p->freeRequests, 4);
}

TEST_F(GenericPlayerTest, AStitchedMp3OfAnotherRateIsAnnouncedOnce)
{
    ASSERT_NE(Make(), nullptr);
    const std::string aiff = Path("a.aiff"), wav = Path("b.wav"), mp3 = Path("b.mp3");
    ASSERT_TRUE(Tool("sox -n -r 48000 -c 2 -b 16 '" + aiff + "' synth 0.02 sine 500"));
    ASSERT_TRUE(Tool("sox -n -r 44100 -c 2 -b 16 '" + wav + "' synth 0.3 sine 440"));
    // The ID3v2 tag sits ahead of the first audio frame, so the format has to be recognised, and
    // the audio found, behind it.
    ASSERT_TRUE(Tool("lame --quiet --id3v2-only --tt Dov -b 128 '" + wav + "' '" + mp3 + "'"));
    Play(ReadBytes(aiff));
    Play(ReadBytes(mp3));
    std::vector<std::vector<float>> out;
    std::vector<uint32_t> counts;
    std::vector<float> rates;
    // Enough calls for both assets. The first takes four for its 960 frames and the change of rate
    // takes one, leaving 75 calls or 19200 frames for an MP3 of 13230 frames plus its padding.
    for (int f = 0; f < 80; ++f)
    {
        counts.push_back(Frame(out));
        rates.push_back(mix.mixer.producedRate);
    }
    // 960 frames at 48000, one call of 0 frames announcing 44100, then the stream.
    uint32_t zeroCalls = 0, before = 0, after = 0;
    bool switched = false;
    for (size_t i = 0; i < counts.size(); ++i)
    {
        // The first call that shows the new rate must carry no frames, so that a following
        // Resample learns the rate before samples at that rate reach it. It is left out of both
        // sums, which then count the frames on either side of the switch.
        if (!switched && rates[i] == 44100.0f)
        {
            switched = true;
            EXPECT_EQ(counts[i], 0u);
            ++zeroCalls;
            continue;
        }
        (switched ? after : before) += counts[i];
    }
    EXPECT_TRUE(switched);
    EXPECT_EQ(zeroCalls, 1u);
    EXPECT_EQ(before, 960u);
    // Layer III decodes in blocks of 1152 frames and the padding is not trimmed, so the total is a
    // whole number of blocks. 13230 frames of tone need at least 12 blocks, or 13824 frames.
    EXPECT_EQ(after % 1152, 0u);
    EXPECT_GE(after, 44100u * 3 / 10);
    // The decoded stream is the tone: about 440 crossings a second on each channel.
    const std::vector<float>& left = out[0];
    uint32_t crossings = 0;
    double energy = 0.0;
    // Skips the 960 frames of the first asset and then 4000 more, to stay clear of the encoder's
    // start. The 8000 frames measured last 0.181 s, in which 440 Hz crosses zero about 160 times;
    // the tolerance of 20 Hz allows about 7 crossings either way.
    for (size_t i = 960 + 4000; i + 1 < 960 + 12000 && i + 1 < left.size(); ++i)
    {
        crossings += (left[i] < 0.0f) != (left[i + 1] < 0.0f);
        energy += double(left[i]) * left[i];
    }
    EXPECT_NEAR(double(crossings) / 2.0 / (8000.0 / 44100.0), 440.0, 20.0);
    // Crossings alone would accept faint noise. The mean square of a sine is half its amplitude
    // squared, so this asks for an amplitude above about 0.32.
    EXPECT_GT(energy / 8000.0, 0.05);
    EXPECT_EQ(p->attributeValues[GenericPlayer::kCurrentRequest].AsFloat(), 2.0f);
}

TEST_F(GenericPlayerTest, AFullQueueIssuesAHandleThatNeverPlays)
{
    ASSERT_NE(Make(1.0f), nullptr);
    const std::string aiff = Path("a.aiff");
    ASSERT_TRUE(Tool("sox -n -r 48000 -c 1 -b 8 '" + aiff + "' synth 0.01 sine 500"));
    EXPECT_EQ(Play(ReadBytes(aiff)), 1.0f);
    // No frame has run yet, so the first play is still just a posted command. The one slot must
    // already count as taken at this point: the second play gets its handle, but the write offset
    // shows that no command was posted for it.
    const uint32_t offset = rig->system->commandBuffer.WriteOffset();
    EXPECT_EQ(Play(ReadBytes(aiff)), 2.0f);
    EXPECT_EQ(rig->system->commandBuffer.WriteOffset(), offset);
    std::vector<std::vector<float>> out;
    uint32_t total = 0;
    for (int f = 0; f < 6; ++f)
        total += Frame(out);
    EXPECT_EQ(total, 480u);
    // The refused handle still becomes current and reports done once the queue has passed it, so a
    // caller waiting for handle 2 does not wait forever.
    EXPECT_EQ(p->attributeValues[GenericPlayer::kCurrentRequest].AsFloat(), 2.0f);
    EXPECT_EQ(Done(2.0f), 1.0f);
}

TEST_F(GenericPlayerTest, StopRampsAndFreesEverything)
{
    ASSERT_NE(Make(), nullptr);
    const std::string aiff = Path("a.aiff");
    ASSERT_TRUE(Tool("sox -n -r 48000 -c 2 -b 24 '" + aiff + "' synth 0.2 sine 500"));
    Play(ReadBytes(aiff));
    std::vector<std::vector<float>> out;
    Frame(out);
    Frame(out);
    const float last = out[0].back();
    // The ramp is measured against this sample, and a zero here would let the checks below pass
    // without any ramp.
    ASSERT_NE(last, 0.0f);
    PlugInEvent(p, GenericPlayer::kEventStop, nullptr);
    out.clear();
    // The ramp lasts kDeclickFrames. Frame k is the last sample times (15 - k) / 16, so it begins
    // at 15/16 and reaches exactly 0 at frame 15. Clearing out beforehand makes index 0 the first
    // ramp frame.
    EXPECT_EQ(Frame(out), 16u);
    EXPECT_EQ(out[0][15], 0.0f);
    EXPECT_NEAR(out[0][0], last * 15.0f / 16.0f, 1e-6);
    EXPECT_EQ(p->freeRequests, 4);
    EXPECT_EQ(Frame(out), 0u);
}
} // namespace
} // namespace ko::audio::core

namespace ko::audio::core
{
namespace
{
TEST_F(GenericPlayerTest, ARequestSlotUsedAgainStartsItsFormatOver)
{
    // A single slot forces the second play into the record and state buffers that the first one
    // used. Anything left over from the first parse would show up as a different frame count or a
    // different last sample.
    ASSERT_NE(Make(1.0f), nullptr);
    const std::string aiff = Path("a.aiff");
    ASSERT_TRUE(Tool("sox -n -r 48000 -c 2 -b 16 '" + aiff + "' synth 0.01 sine 500"));
    const std::vector<uint8_t> bytes = ReadBytes(aiff);
    std::vector<std::vector<float>> out;
    uint32_t first = 0, second = 0;
    Play(bytes);
    for (int f = 0; f < 4; ++f)
        first += Frame(out);
    Play(bytes);
    for (int f = 0; f < 4; ++f)
        second += Frame(out);
    EXPECT_EQ(first, 480u);
    EXPECT_EQ(second, 480u);
    EXPECT_EQ(out[0][479], out[0][959]);
    // Nothing more: the process reports no output for frames asked.
    EXPECT_EQ(Frame(out), 0u);
    GenericPlayer::Pull(p, &mix.mixer, 0, 256);
    EXPECT_EQ(GenericPlayer::Process(p, &mix.mixer, 0), 0u);
    // With no frames asked for, making none is a success, so Process returns 1 here although the
    // queue is as empty as in the call before.
    GenericPlayer::Pull(p, &mix.mixer, 0, 0);
    EXPECT_EQ(GenericPlayer::Process(p, &mix.mixer, 0), 1u);
}

TEST_F(GenericPlayerTest, AnMp3LengthIsEstimatedFromItsSize)
{
    ASSERT_NE(Make(), nullptr);
    const std::string wav = Path("b.wav"), mp3 = Path("b.mp3");
    ASSERT_TRUE(Tool("sox -n -r 44100 -c 1 -b 16 '" + wav + "' synth 1.0 sine 440"));
    ASSERT_TRUE(Tool("lame --quiet -b 64 '" + wav + "' '" + mp3 + "'"));
    Play(ReadBytes(mp3));
    std::vector<std::vector<float>> out;
    for (int f = 0; f < 4; ++f)
        Frame(out);
    const double length = p->attributeValues[GenericPlayer::kSampleLength].AsDouble();
    // One second at 64 kbit/s is about 8000 bytes. The encoder adds padding in whole blocks of
    // 1152 / 44100, about 26 ms each, so the estimate runs a little long and the bounds leave more
    // room above than below.
    EXPECT_GT(length, 0.95);
    EXPECT_LT(length, 1.15);
    EXPECT_GT(p->attributeValues[GenericPlayer::kSamplePosition].AsDouble(), 0.0);
}

TEST_F(GenericPlayerTest, StopStartsThePositionOverAndPathsGoWholeIntoTheCommand)
{
    ASSERT_NE(Make(), nullptr);
    const std::string aiff = Path("a.aiff");
    ASSERT_TRUE(Tool("sox -n -r 48000 -c 2 -b 16 '" + aiff + "' synth 0.2 sine 500"));
    const std::vector<uint8_t> bytes = ReadBytes(aiff);
    std::vector<std::vector<float>> out;
    Play(bytes);
    for (int f = 0; f < 5; ++f)
        Frame(out);
    PlugInEvent(p, GenericPlayer::kEventStop, nullptr);
    Frame(out);
    Play(bytes);
    for (int f = 0; f < 3; ++f)
        Frame(out);
    // Three services: the last one saw two frames played of the new request.
    EXPECT_DOUBLE_EQ(p->attributeValues[GenericPlayer::kSamplePosition].AsDouble(), 512.0 / 48000.0);
    // Make clears and reuses the same memory, so the old player has to be released first.
    GenericPlayer::OnRelease(p);
    // The loop below executes commands but never services the player, so its 23 plays pile up in
    // the queue. The 32 slots hold them all; the default 4 would soon be full and no further
    // command would be posted.
    ASSERT_NE(Make(32.0f), nullptr);
    // Every path, whatever its length, is carried whole with its terminator.
    static char path[40];
    // With the terminator these paths take 2 to 24 bytes, so the end falls at each position of an
    // 8-byte word, including the cases that exactly fill one.
    for (uint32_t length = 1; length < 24; ++length)
    {
        std::fill_n(path, length, 'q');
        path[length] = 0;
        const uint32_t at = rig->system->commandBuffer.WriteOffset();
        ValueCell args[GenericPlayer::kPlayParamCount] = {};
        args[GenericPlayer::kPlayStreamFilePath] = ValueCell::FromText(path);
        PlugInEvent(p, GenericPlayer::kEventPlay, args);
        const uint32_t size = rig->system->commandBuffer.WriteOffset() - at;
        ASSERT_GT(size, 0u);
        EXPECT_EQ(size % 8, 0u);
        // The command is inspected before Execute below consumes it. The searched text includes
        // the terminating zero, so a path copied without its last byte is not found.
        const uint8_t* command = rig->system->commandBuffer.Base() + at;
        const std::string text(reinterpret_cast<const char*>(command), size);
        const size_t found = text.find(std::string(length, 'q') + '\0');
        EXPECT_NE(found, std::string::npos) << length;
        rig->system->commandBuffer.Execute();
    }
}

TEST_F(GenericPlayerTest, TheDieExpelModeFinishesTheVoice)
{
    Voice* voice = rig->Make(0, {&GenericPlayer::Descriptor()}, 2);
    ASSERT_NE(voice, nullptr);
    rig->system->Update();
    p = static_cast<GenericPlayer*>(voice->instances[0]);
    const std::string aiff = Path("a.aiff");
    ASSERT_TRUE(Tool("sox -n -r 48000 -c 2 -b 16 '" + aiff + "' synth 0.005 sine 500"));
    // Both passes use the same voice, so the mode that leaves it active has to come first. The
    // asset is 240 frames, less than one mix frame, and the other frames let the request finish
    // and its expel mode take effect.
    for (float mode : {0.0f, 1.0f})
    {
        ValueCell args[GenericPlayer::kPlayParamCount] = {};
        const std::vector<uint8_t> bytes = ReadBytes(aiff);
        args[GenericPlayer::kPlayRamData] = ValueCell::FromPointer(Low(bytes));
        args[GenericPlayer::kPlayAssetSize] = ValueCell::FromDouble(double(bytes.size()));
        args[GenericPlayer::kPlayExpelMode] = ValueCell::FromFloat(mode);
        PlugInEvent(p, GenericPlayer::kEventPlay, args);
        std::vector<std::vector<float>> out;
        for (int f = 0; f < 4; ++f)
            Frame(out);
        EXPECT_EQ(out[0].size(), 240u);
        EXPECT_EQ(voice->state, mode == 0.0f ? uint8_t(kVoiceActive) : uint8_t(kVoiceFinishing)) << mode;
    }
    // The instance belongs to the voice, which is released next; clearing p keeps TearDown from
    // releasing it a second time.
    p = nullptr;
    voice->Release();
    rig->system->Update();
}
// A user's AIFF file made by sox streams through a pool slot: the read is cut into whole frames
// as it arrives, and the samples come out exactly; then the slot goes back.
TEST_F(GenericPlayerTest, AStreamedAiffThatSoxWritesPlaysSampleExact)
{
    constexpr uint32_t kGuid = 0x55534552; // "USER"
    pool = StreamPool::CreateInstance(kGuid, 1, 8192, 2, rig->system, nullptr);
    ASSERT_NE(pool, nullptr);
    ASSERT_NE(Make(), nullptr);
    const std::string aiff = DriveFile("tone.aiff"), raw = Path("tone.raw");
    ASSERT_TRUE(Tool("sox -n -r 48000 -c 2 -b 16 '" + aiff + "' synth 0.05 sine 300 sine 770"));
    ASSERT_TRUE(Tool("sox '" + aiff + "' -t raw -e signed-integer -B '" + raw + "'"));
    const std::vector<uint8_t> expected = ReadBytes(raw);
    ASSERT_EQ(expected.size(), 2400u * 4u);
    const float handle = PlayStreamed("C:/tone.aiff", kGuid);
    // Nothing has been executed since the play, so the player has yet to take the request in. It
    // must still answer not done, or a caller polling straight after the play would take it for
    // finished.
    EXPECT_EQ(Buffered(handle), std::make_pair(0.0f, uint8_t(0))) << "not yet identified";
    std::vector<std::vector<float>> out;
    FramesUntil(out, 256);
    Frame(out);
    // Mid-stream the length is the header's frame count, not an estimate from what has come.
    EXPECT_DOUBLE_EQ(p->attributeValues[GenericPlayer::kSampleLength].AsDouble(), 0.05);
    FramesUntil(out, 2400);
    ASSERT_EQ(out.size(), 2u);
    ASSERT_EQ(out[0].size(), 2400u);
    uint32_t wrong = 0;
    for (uint32_t i = 0; i < 2400; ++i)
        for (uint32_t c = 0; c < 2; ++c)
        {
            const int16_t v = int16_t(uint16_t(expected[(i * 2 + c) * 2] << 8 | expected[(i * 2 + c) * 2 + 1]));
            wrong += out[c][i] != float(v) / 32768.0f;
        }
    EXPECT_EQ(wrong, 0u);
    // The last samples come out before the request is retired. These extra frames give the service
    // time to return the slot, and the size check after them shows that no padding follows the
    // asset.
    for (int f = 0; f < 3; ++f)
        Frame(out);
    EXPECT_EQ(out[0].size(), 2400u);
    EXPECT_EQ(Done(handle), 1.0f);
    EXPECT_EQ(Buffered(handle), std::make_pair(0.0f, uint8_t(1)));
    EXPECT_EQ(pool->slots[0].inUse, 0) << "the retired request gave its slot back";
    EXPECT_EQ(p->freeRequests, 4);
}

// A lame MP3 streams too; its length is estimated from the file's size while it plays, and an
// asset size given in the request cuts the read there.
TEST_F(GenericPlayerTest, AStreamedMp3ThatLameWritesPlaysAndAnAssetSizeCutsTheRead)
{
    constexpr uint32_t kGuid = 0x4D503353; // "MP3S"
    pool = StreamPool::CreateInstance(kGuid, 1, 16384, 2, rig->system, nullptr);
    ASSERT_NE(pool, nullptr);
    ASSERT_NE(Make(), nullptr);
    const std::string wav = Path("t.wav"), mp3 = DriveFile("t.mp3");
    ASSERT_TRUE(Tool("sox -n -r 44100 -c 2 -b 16 '" + wav + "' synth 0.5 sine 440"));
    ASSERT_TRUE(Tool("lame --quiet -b 128 '" + wav + "' '" + mp3 + "'"));
    PlayStreamed("C:/t.mp3", kGuid);
    std::vector<std::vector<float>> out;
    double length = 0.0;
    for (int i = 0; i < 5000 && (out.empty() || out[0].size() < 44100u / 2); ++i)
    {
        Frame(out);
        // The length is read once in mid-play because it drops back to 0 when the request
        // finishes. The test against 0 keeps the first value seen.
        if (length == 0.0 && !out.empty() && out[0].size() > 4096)
            length = p->attributeValues[GenericPlayer::kSampleLength].AsDouble();
        platform::SleepMs(1);
    }
    ASSERT_EQ(out.size(), 2u);
    ASSERT_GE(out[0].size(), 44100u / 2);
    EXPECT_NEAR(length, 0.5, 0.08) << "estimated from the stream's size";
    uint32_t crossings = 0;
    for (size_t i = 4000; i + 1 < 12000; ++i)
        crossings += (out[0][i] < 0.0f) != (out[0][i + 1] < 0.0f);
    EXPECT_NEAR(double(crossings) / 2.0 / (8000.0 / 44100.0), 440.0, 20.0);
    for (int f = 0; f < 20; ++f)
        Frame(out);
    const size_t whole = out[0].size();
    EXPECT_EQ(whole % 1152, 0u);

    // The same file with an asset size of its first 10 frames' bytes: no more than those play.
    GenericPlayer::OnRelease(p);
    p = nullptr;
    ASSERT_NE(Make(), nullptr);
    const std::vector<uint8_t> bytes = ReadBytes(mp3);
    // 128 kbit/s at 44100 Hz: frames of 417 or 418 bytes.
    PlayStreamed("C:/t.mp3", kGuid, 10.0 * 418.0);
    std::vector<std::vector<float>> cut;
    // The final count is not known in advance, so the loop runs a fixed number of turns. They have
    // room for 102400 frames, far more than the whole file, so a short result comes from the cut
    // and not from stopping early.
    for (int i = 0; i < 400; ++i)
    {
        Frame(cut);
        platform::SleepMs(1);
    }
    ASSERT_FALSE(cut.empty());
    EXPECT_GT(cut[0].size(), 0u);
    EXPECT_LE(cut[0].size(), 10u * 1152u);
    EXPECT_LT(cut[0].size(), whole);
    EXPECT_EQ(pool->slots[0].inUse, 0);
}

// A stream that cannot start is skipped and reported done: no pool, a file of no known format.
TEST_F(GenericPlayerTest, StreamedRequestsThatCannotPlayAreSkipped)
{
    constexpr uint32_t kGuid = 0x4A554E4B; // "JUNK"
    pool = StreamPool::CreateInstance(kGuid, 1, 8192, 2, rig->system, nullptr);
    ASSERT_NE(pool, nullptr);
    ASSERT_NE(Make(), nullptr);
    WriteHostFile("junk.bin", std::string(6000, 'Z'));
    const float noPool = PlayStreamed("C:/junk.bin", 0x1234);
    const float junk = PlayStreamed("C:/junk.bin", kGuid);
    std::vector<std::vector<float>> out;
    uint32_t total = 0;
    // Requests are taken in order, so junk can be done only after the request without a pool has
    // been skipped. Waiting for the last handle therefore covers both, and the bound keeps a stuck
    // queue from hanging the test.
    for (int i = 0; i < 300 && Done(junk) == 0.0f; ++i)
    {
        total += Frame(out);
        platform::SleepMs(1);
    }
    for (int f = 0; f < 3; ++f)
        total += Frame(out);
    EXPECT_EQ(total, 0u);
    EXPECT_EQ(Done(noPool), 1.0f);
    EXPECT_EQ(Done(junk), 1.0f);
    EXPECT_EQ(pool->slots[0].inUse, 0);
    EXPECT_EQ(p->freeRequests, 4);
}

// A more urgent user takes the pool's one slot: the player holding it stops as on EVENT_STOP.
TEST_F(GenericPlayerTest, AnEvictedStreamStopsThePlayer)
{
    constexpr uint32_t kGuid = 0x45564943; // "EVIC"
    pool = StreamPool::CreateInstance(kGuid, 1, 8192, 2, rig->system, nullptr);
    ASSERT_NE(pool, nullptr);
    ASSERT_NE(Make(), nullptr);
    ASSERT_TRUE(Tool("sox -n -r 48000 -c 2 -b 16 '" + DriveFile("long.aiff") + "' synth 1 sine 300"));
    const float handle = PlayStreamed("C:/long.aiff", kGuid);
    std::vector<std::vector<float>> out;
    FramesUntil(out, 1024);
    ASSERT_GE(out[0].size(), 1024u);
    ASSERT_EQ(pool->slots[0].inUse, 1);
    // The slot's priority is set by hand so that the request at 50 is plainly the more urgent one.
    // The pool has a single slot, so OpenSlot can succeed only by evicting the player.
    pool->slots[0].priority = 10.0f;
    StreamSlot* taken = OpenSlot(pool, 50.0f, nullptr, 0x77);
    ASSERT_EQ(taken, &pool->slots[0]);
    EXPECT_EQ(taken->owner, uintptr_t(0x77));
    EXPECT_EQ(taken->references, 1u) << "the player let go of its reference";
    const size_t before = out[0].size();
    for (int f = 0; f < 4; ++f)
        Frame(out);
    // Four frames of continued playback would add up to 1024 samples, and the asset has most of
    // its 48000 left. At most the 16-frame ramp may follow the eviction.
    EXPECT_LE(out[0].size(), before + GenericPlayer::kDeclickFrames);
    EXPECT_EQ(Done(handle), 1.0f);
    // The test is now the slot's owner and holds its one reference, which it gives back before
    // TearDown destroys the pool.
    CloseSlot(taken);
}
} // namespace
} // namespace ko::audio::core
