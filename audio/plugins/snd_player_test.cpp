/*
 * Drives a sound player plug-in through a small audio system and checks, frame by frame, what it
 * plays from memory, from a streamed file, or from both. A byte builder writes samples whose
 * frames follow a formula, so the expected output can be computed again at any position. A test
 * creates a voice, posts play requests as events, then alternates system updates, which take up
 * requests and feed the decoder, with mixer calls, which append their frames to a shared record.
 * An update has to come between posting and processing, because a posted request stays pending
 * until then. Cases that reuse the fixture clear the recorded frames themselves, since the
 * comparisons index from its start.
 */
#include "audio/plugins/snd_player.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "audio/codecs/decoder_rows.h"
#include "audio/core/audio_core_test_support.h"
#include "audio/core/voice.h"
#include "audio/plugins/plugin_test_support.h"
#include "core/filesystem/filesystem_test_support.h"
#include "platform/clock.h"

namespace ko::audio::core
{
namespace
{
// A sample's bytes: the bit-packed header, then blocks of 16-bit big-endian frames.
class SndBytes
{
public:
    // The defaults describe a 48 kHz stereo sample held in RAM without a loop. A storage of 0
    // means all in RAM, 1 all in the stream, and 2 a head of ramCount frames in RAM with the rest
    // streamed. A negative loopStart means no loop, and loopByteOffset counts from the start of
    // the stream's blocks, not from the start of the file.
    struct Fields
    {
        uint32_t version = 0;
        uint32_t codec = 2; // P6B0
        uint32_t channels = 2;
        uint32_t rate = 48000;
        uint32_t storage = 0;
        int32_t loopStart = -1;
        uint32_t count = 0;
        uint32_t ramCount = 0;
        uint32_t loopByteOffset = 0;
    };
    // Packs the fields most significant bit first. The fixed part is 4 + 4 + 6 + 18 + 2 + 1 + 29 =
    // 64 bits and each optional field is 32, so the result is whole bytes and no bits stay behind
    // in the accumulator. Without options the header is 8 bytes; a streamed sample with a loop
    // takes 16.
    static std::vector<uint8_t> Header(const Fields& f)
    {
        std::vector<uint8_t> out;
        uint64_t acc = 0;
        uint32_t bits = 0;
        // Bits of value above width are dropped silently, so a field has to fit: a rate stays
        // below 262144 in its 18 bits.
        auto put = [&](uint32_t value, uint32_t width) {
            for (uint32_t i = width; i-- > 0;)
            {
                acc = acc << 1 | ((value >> i) & 1u);
                if (++bits == 8)
                {
                    out.push_back(uint8_t(acc));
                    acc = 0;
                    bits = 0;
                }
            }
        };
        put(f.version, 4);
        put(f.codec, 4);
        // Stored as one less than the count, so 6 bits cover 1 to 64 channels. A count of 0 would
        // wrap round and be written as 64.
        put(f.channels - 1, 6);
        put(f.rate, 18);
        put(f.storage, 2);
        // This single bit tells a reader whether the loop start follows the fixed part; it must
        // agree with the condition on the next optional field.
        put(f.loopStart >= 0 ? 1 : 0, 1);
        put(f.count, 29);
        if (f.loopStart >= 0)
            put(uint32_t(f.loopStart), 32);
        if (f.storage == 2)
            put(f.ramCount, 32);
        // The byte offset is written just for a loop that starts in streamed data. With storage 2
        // and ramCount 300, a loop at 120 lies in RAM and gets no offset, while one at 600 does.
        if (f.loopStart >= 0 && (f.storage == 1 || (f.storage == 2 && uint32_t(f.loopStart) >= f.ramCount)))
            put(f.loopByteOffset, 32);
        return out;
    }
    // Sample i of channel c, an irregular value that 16 bits hold exactly.
    static int16_t Value(uint32_t i, uint32_t c) { return int16_t(int32_t((i * 7919u + c * 4099u) % 60000u) - 30000); }
    // Dividing a 16-bit integer by 32768 is exact in a float, which is why the comparisons can ask
    // for equality and not for a tolerance.
    static float Expected(uint32_t i, uint32_t c) { return float(Value(i, c)) / 32768.0f; }

    static void Put32(std::vector<uint8_t>& out, uint32_t v)
    {
        for (int s = 24; s >= 0; s -= 8)
            out.push_back(uint8_t(v >> s));
    }
    // A block of frames [first, first + n).
    static std::vector<uint8_t> Block(uint32_t version, uint32_t first, uint32_t n, uint32_t channels, bool last)
    {
        std::vector<uint8_t> out;
        const uint32_t size = 8 + n * channels * 2;
        if (version == 0)
            Put32(out, size | (last ? 0x80000000u : 0u));
        else
            Put32(out, uint32_t('D') << 24 | size);
        Put32(out, n);
        for (uint32_t i = first; i < first + n; ++i)
            for (uint32_t c = 0; c < channels; ++c)
            {
                const uint16_t v = uint16_t(Value(i, c));
                out.push_back(uint8_t(v >> 8));
                out.push_back(uint8_t(v));
            }
        return out;
    }
    // Header and blocks of the given sizes, all in one.
    static std::vector<uint8_t> Sample(Fields f, const std::vector<uint32_t>& blocks, bool endBlock = true)
    {
        f.count = 0;
        for (uint32_t n : blocks)
            f.count += n;
        std::vector<uint8_t> out = Header(f);
        uint32_t first = 0;
        // The frame number runs on across blocks, so a block that is skipped, repeated or out of
        // order shows as a mismatch in the values.
        for (size_t b = 0; b < blocks.size(); ++b)
        {
            const auto block = Block(f.version, first, blocks[b], f.channels, f.version == 0 && b + 1 == blocks.size());
            out.insert(out.end(), block.begin(), block.end());
            first += blocks[b];
        }
        if (f.version == 1 && endBlock)
            Put32(out, uint32_t('E') << 24 | 4);
        return out;
    }
};

// Holds one system, one fake mixer and the voice under test. The system and the mixer live for the
// whole test, while Build may run several times and then points voice and p at the newest
// instance. A test that repeats cases releases the old voice and updates once before it builds
// again.
class SndPlayerTest : public ko::core::filesystem::testing::DriveFixture
{
protected:
    void SetUp() override
    {
        DriveFixture::SetUp();
        rig = std::make_unique<SystemRig>();
        ASSERT_NE(rig->system, nullptr);
        // Only the row these samples use.
        RegisterDecoder(GetDecoderRegistry(rig->system), FindDecoderRow(PlugInId("P6B0")));
        rig->system->sampleRate = 48000.0f;
    }
    void TearDown() override
    {
        // The pool was created on the rig's system, so it goes first. The copies of the sample
        // bytes go after the rig, because requests hold plain pointers into them.
        if (pool != nullptr)
        {
            DestroyPool(pool);
            pool = nullptr;
        }
        rig.reset();
        low.clear();
        DriveFixture::TearDown();
    }
    // The plug-in takes its number of request records from a float cell. The cell is a member
    // because the specification holds its address, and one test builds a second specification from
    // it later. The outputs are the voice's channels, the limit a sample's channel count is held
    // against.
    void Build(uint32_t maxRequests = 4, uint8_t outputs = 2)
    {
        maxCell = ValueCell::FromFloat(float(maxRequests));
        const PlugInSpec plugIn = {&maxCell, &SndPlayer1::Descriptor(), outputs};
        voice = CreateVoice(rig->system, 0, 1, &plugIn);
        ASSERT_NE(voice, nullptr);
        p = static_cast<SndPlayer1*>(voice->instances[0]);
        rig->system->Update();
    }
    // Copies the bytes into memory that lasts until TearDown, so a temporary vector can be passed
    // in. Each copy sits behind its own unique_ptr, so it stays where it is when the list grows.
    const uint8_t* Low(const std::vector<uint8_t>& bytes)
    {
        low.push_back(std::make_unique<LowCopy>(bytes));
        return low.back()->data();
    }
    const char* LowText(const std::string& text)
    {
        std::vector<uint8_t> bytes(text.begin(), text.end());
        // A std::string's range leaves out its terminator, so the zero that ends the path is added
        // by hand.
        bytes.push_back(0);
        return reinterpret_cast<const char*>(Low(bytes));
    }
    // Tests fill this by position, for example {ram, 0.0, 1.0} for a seek of one second, so
    // changing the order of the fields would change what they post. Start and seek times are in
    // seconds. A ramBytes of 0 sets no bound on the walk through RAM, as the tests that leave it
    // out show.
    struct Play
    {
        const uint8_t* ram = nullptr;
        double startTime = 0.0;
        double seekTime = 0.0;
        const char* path = nullptr;
        double fileOffset = 0.0;
        uint32_t guid = 0;
        float expel = 0.0f;
        const uint8_t* seekTable = nullptr;
        uint32_t seekTableBytes = 0;
        uint32_t ramBytes = 0;
    };
    // Returns the handle that the plug-in writes back into the argument block. The request is just
    // queued at this point: pendingPlays counts it until the next update, so no frames can be
    // expected before that.
    float Post(const Play& play)
    {
        ValueCell args[SndPlayer1::kPlayParamCount] = {};
        args[SndPlayer1::kPlayStartTime] = ValueCell::FromDouble(play.startTime);
        args[SndPlayer1::kPlayStreamFileOffset] = ValueCell::FromDouble(play.fileOffset);
        args[SndPlayer1::kPlaySeekTime] = ValueCell::FromDouble(play.seekTime);
        args[SndPlayer1::kPlayStreamFilePath] = ValueCell::FromText(play.path);
        args[SndPlayer1::kPlayRamData] = ValueCell::FromPointer(play.ram);
        args[SndPlayer1::kPlaySeekTable] = ValueCell::FromPointer(play.seekTable);
        args[SndPlayer1::kPlayStreamPoolGuid] = ValueCell::FromUnsigned(play.guid);
        args[SndPlayer1::kPlayExpelMode] = ValueCell::FromFloat(play.expel);
        args[SndPlayer1::kPlaySeekTableSize] = ValueCell::FromUnsigned(play.seekTableBytes);
        args[SndPlayer1::kPlayRamDataSize] = ValueCell::FromUnsigned(play.ramBytes);
        // The event goes straight to the plug-in and not through a system call, so the helper
        // holds the system lock around it.
        Lock(rig->system);
        static_cast<PlugIn*>(p)->OnEvent(SndPlayer1::kEventPlay1, args);
        Unlock(rig->system);
        return args[SndPlayer1::kPlayRequestHandle].AsFloat();
    }
    void Event(uint32_t event, ValueCell* args = nullptr)
    {
        Lock(rig->system);
        static_cast<PlugIn*>(p)->OnEvent(event, args);
        Unlock(rig->system);
    }
    // The query is itself an event: the handle goes in as the first argument and the answer comes
    // back in the second. A dropped request also answers yes, so a test that needs proof of
    // playback has to check the frames too.
    bool IsDone(float handle)
    {
        ValueCell args[2] = {ValueCell::FromFloat(handle), {}};
        Event(SndPlayer1::kEventIsRequestDone, args);
        return args[1].AsFloat() == 1.0f;
    }
    // One process call of frames; its frames are appended per channel to got.
    uint32_t Process(uint32_t frames = 256)
    {
        // Pull states how many frames are wanted and Process makes them, so the order matters.
        // Fewer may come back, because a call ends at a block's end; framesProduced is what
        // counts.
        SndPlayer1::Pull(p, &mix.mixer, 0, int32_t(frames));
        lastResult = SndPlayer1::Process(p, &mix.mixer, 0);
        const uint32_t n = mix.mixer.framesProduced;
        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t f = 0; f < n; ++f)
                got[c].push_back(mix.mixer.input->Channel(c)[f]); // handed on as the next input
        // Recorded even when a call gives no frames, since a change of rate is announced by just
        // such a call.
        rates.push_back(mix.mixer.producedRate);
        produced.push_back(n);
        return n;
    }
    // Services and processes until count frames have come, or a bound of calls passes.
    void PlayFrames(size_t count, uint32_t calls = 400)
    {
        for (uint32_t i = 0; i < calls && got[0].size() < count; ++i)
        {
            rig->system->Update();
            Process();
        }
    }
    // Compares n recorded frames starting at output position from with the sample's frames
    // starting at sampleFirst. The two differ after a loop or a seek: (400, 150, 250) says that
    // output frame 400 is sample frame 150 again. A failed ASSERT leaves this helper but not the
    // test that called it.
    void ExpectSamples(uint32_t from, uint32_t sampleFirst, uint32_t n, uint32_t channels = 2)
    {
        ASSERT_GE(got[0].size(), size_t(from + n));
        for (uint32_t c = 0; c < channels; ++c)
            for (uint32_t i = 0; i < n; ++i)
                ASSERT_EQ(got[c][from + i], SndBytes::Expected(sampleFirst + i, c))
                    << "output frame " << from + i << " channel " << c;
    }

    std::unique_ptr<SystemRig> rig;
    FakeMix mix;
    ValueCell maxCell;
    Voice* voice = nullptr;
    SndPlayer1* p = nullptr;
    // Set by the tests that stream and destroyed in TearDown, so it is also freed when an ASSERT
    // ends the test early.
    StreamPool* pool = nullptr;
    std::vector<std::unique_ptr<LowCopy>> low;
    // Output frames of the two channels since the last clear. Positions passed to ExpectSamples
    // count from the start of these vectors.
    std::vector<float> got[2];
    std::vector<float> rates;
    std::vector<uint32_t> produced;
    uint32_t lastResult = 0;
};

TEST_F(SndPlayerTest, DescriptorRecordSizesAndConstruction)
{
    const PlugInDescriptor& d = SndPlayer1::Descriptor();
    EXPECT_STREQ(d.name, "SndPlayer1");
    EXPECT_EQ(d.id, 0x536E5031u); // 'SnP1'
    EXPECT_EQ(d.kind, 0);
    EXPECT_EQ(d.flagB, 1);
    EXPECT_EQ(d.constructorCount, 1);
    EXPECT_EQ(d.attributeCount, 3);
    EXPECT_EQ(d.eventCount, 6);
    EXPECT_EQ(d.channelConfigurations[0], 0);
    EXPECT_EQ(d.channelConfigurations[1], kChannelsOpen);
    EXPECT_EQ(d.events[SndPlayer1::kEventStop].parameterCount, 0);
    EXPECT_EQ(d.events[SndPlayer1::kEventIsRequestDone].parameterCount, 2);
    EXPECT_EQ(d.events[SndPlayer1::kEventGetRequestBuffered].parameterCount, 3);
    EXPECT_EQ(d.events[SndPlayer1::kEventModifyStartTime].parameterCount, 2);
    // Max queue requests: default 1, 1 to 255.
    EXPECT_EQ(d.values[0].defaultValue.AsDouble(), 1.0);
    EXPECT_EQ(d.values[0].minimum, 1.0);
    EXPECT_EQ(d.values[0].maximum, 255.0);
    EXPECT_EQ(d.values[1].maximum, 4194304.0);
    // The handles of the events' parameters share the attribute's bound.
    for (uint32_t i : {4u, 6u, 10u, 19u})
        EXPECT_EQ(d.values[i].maximum, 4194304.0) << i;
    ASSERT_NE(d.values[0].info, nullptr);
    EXPECT_STREQ(d.values[0].info->symbolicName, "CONSTRUCTORPARAM_MAXREQUESTS");
    EXPECT_STREQ(d.values[0].info->displayName, "Max queue requests");
    EXPECT_STREQ(d.values[1].info->symbolicName, "ATTRIBUTE_GETCURRENTREQUEST");
    EXPECT_STREQ(d.values[2].info->displayName, "Sample position");
    EXPECT_STREQ(d.values[3].info->displayName, "Sample length");
    EXPECT_STREQ(d.values[18].info->symbolicName, "PLAY1PARAM_EXPELMODE");
    ASSERT_NE(d.values[18].info->enumeration, nullptr);
    EXPECT_STREQ(d.values[18].info->enumeration->values[1].symbolicName, "EXPELMODE_DIE");
    EXPECT_EQ(d.values[18].info->enumeration->values[1].value, 1u);
    EXPECT_STREQ(d.values[5].info->enumeration->values[0].symbolicName, "BOOLEAN_FALSE");
    EXPECT_STREQ(d.events[5].info->symbolicName, "EVENT_PLAY1");
    EXPECT_STREQ(d.events[5].info->parameterBlockName, "Play1Param");
    EXPECT_STREQ(d.events[2].info->parameterBlockName, "IsRequestDoneParam");
    EXPECT_STREQ(d.events[3].info->parameterBlockName, "GetRequestBufferedParam");
    EXPECT_STREQ(d.events[4].info->parameterBlockName, "ModifyStartTimeParam");
    EXPECT_EQ(d.events[0].info->symbolicName, nullptr);

    Build(3, 2);
    EXPECT_EQ(p->maxRequests, 3);
    EXPECT_EQ(p->attributeValues[0].AsFloat(), 0.0f);
    EXPECT_EQ(p->attributeValues[1].AsDouble(), 0.0);
    EXPECT_EQ(p->attributeValues[2].AsDouble(), 0.0);
    EXPECT_TRUE(rig->allocator.Has("SndPlayer1 external buffer", 0, 16));
    EXPECT_EQ(p->timer.collection, 1);
    EXPECT_STREQ(p->timer.name, "SndPlayer");
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(p->Requests()[i].state, 0);
        EXPECT_EQ(p->Requests()[i].failure, 255u);
    }
    const PlugInSpec plugIn = {&maxCell, &d, 2};
    // The request records lie behind the object in the same allocation, so the size grows with the
    // count in the cell: three records add 3 * 56 = 168 bytes.
    EXPECT_EQ(SndPlayer1::GetInstanceSize(&plugIn), uint32_t(sizeof(SndPlayer1)) + 8 + 3 * 56);
}

// Handles are whole numbers carried in floats. The limit of 4194304 is 2 to the 22nd, well inside
// the range where a float holds every integer, so neighbouring handles stay distinct. The wrap
// goes to 1, which keeps 0 free as the attribute's value before any request.
TEST_F(SndPlayerTest, HandlesCountUpAndWrapToOne)
{
    Build();
    EXPECT_EQ(Post({}), 1.0f);
    EXPECT_EQ(Post({}), 2.0f);
    EXPECT_EQ(p->shared->pendingPlays, 2u);
    rig->system->Update();
    EXPECT_EQ(p->shared->pendingPlays, 0u);
    // Neither had data: both were dropped and count as done.
    EXPECT_TRUE(IsDone(1.0f));
    EXPECT_TRUE(IsDone(2.0f));
    // Handle 3 has not been issued yet, so it must not count as done.
    EXPECT_FALSE(IsDone(3.0f));
    EXPECT_EQ(p->attributeValues[0].AsFloat(), 2.0f) << "the last issued once none is pending";
    // Set by hand one below the limit, so that two posts are enough to reach the limit and then
    // the wrap.
    p->shared->lastIssued = 4194303.0f;
    EXPECT_EQ(Post({}), 4194304.0f);
    EXPECT_EQ(Post({}), 1.0f);
}

// Runs for both header versions, since they mark the end differently: a flag on the last block or
// an end block of its own. The extra call at the end shows that nothing follows the last frame.
TEST_F(SndPlayerTest, ARamSamplePlaysEveryFrameAcrossItsBlocksThenEnds)
{
    for (const uint32_t version : {0u, 1u})
    {
        SCOPED_TRACE(version);
        Build();
        SndBytes::Fields f;
        f.version = version;
        const uint8_t* ram = Low(SndBytes::Sample(f, {300, 200, 100}));
        const float h = Post({ram});
        rig->system->Update();
        EXPECT_FALSE(IsDone(h));
        PlayFrames(600);
        ASSERT_EQ(got[0].size(), 600u);
        ExpectSamples(0, 0, 600);
        // Blocks end calls early: 256, then the 44 left of the first block, and so on.
        EXPECT_EQ(produced, (std::vector<uint32_t>{256, 44, 200, 100}));
        EXPECT_EQ(rates[0], 48000.0f);
        rig->system->Update();
        EXPECT_EQ(p->attributeValues[2].AsDouble(), 0.0);
        EXPECT_TRUE(IsDone(h));
        EXPECT_EQ(Process(), 0u);
        rig->system->Update();
        // The update after Release lets the system act on it before the next pass builds a new
        // voice.
        voice->Release();
        rig->system->Update();
        for (auto& g : got)
            g.clear();
        produced.clear();
    }
}

TEST_F(SndPlayerTest, AttributesFollowThePlayingRequest)
{
    Build();
    SndBytes::Fields f;
    // Blocks of 2400 frames hold all five calls of 256 within the first block, so no call is cut
    // short and the position can be computed as 5 * 256 = 1280 frames.
    const uint8_t* ram = Low(SndBytes::Sample(f, {2400, 2400}));
    const float h = Post({ram});
    rig->system->Update();
    Process();
    for (int i = 0; i < 4; ++i)
    {
        rig->system->Update();
        Process();
    }
    // The attributes are read after a further update, so that the fifth call is included in the
    // position.
    rig->system->Update();
    // Read as the game reads them, through the instance's attributes.
    float current = 0.0f;
    double length = 0.0, position = 0.0;
    GetAttributeFloat(p, 0, &current);
    GetAttributeDouble(p, 1, &position);
    GetAttributeDouble(p, 2, &length);
    EXPECT_EQ(current, h);
    // Both values are in seconds: 4800 frames at 48000 give 0.1, and 1280 frames give about
    // 0.0267.
    EXPECT_EQ(length, 4800.0 / 48000.0);
    EXPECT_EQ(position, 1280.0 / 48000.0);
    EXPECT_FALSE(IsDone(h));
}

// The samples come out unconverted at their own rate, with the rate handed on beside them. The
// change therefore needs a call of its own, so that no call mixes frames of two rates.
TEST_F(SndPlayerTest, RequestsOfTwoRatesPlayBackToBackWithOnlyAnAnnouncementBetween)
{
    Build();
    SndBytes::Fields a;
    SndBytes::Fields b;
    b.rate = 24000;
    const uint8_t* first = Low(SndBytes::Sample(a, {300}));
    const uint8_t* second = Low(SndBytes::Sample(b, {200}));
    Post({first});
    Post({second});
    // The empty announcement call does not end this loop, because it counts frames and not calls.
    PlayFrames(500);
    ASSERT_EQ(got[0].size(), 500u);
    ExpectSamples(0, 0, 300);
    ExpectSamples(300, 0, 200);
    // Calls: 256, 44, the announcement of 24000 with no frames, 200.
    EXPECT_EQ(produced, (std::vector<uint32_t>{256, 44, 0, 200}));
    EXPECT_EQ(rates, (std::vector<float>{48000.0f, 48000.0f, 24000.0f, 24000.0f}));
}

// A call covers 256 frames. A start 200 frames ahead falls inside it and gives 200 zeros and 56
// sample frames. A start 300 ahead lies beyond it, so the call gives nothing; with the clock moved
// on by 256, the next one gives 44 zeros and 212 sample frames.
TEST_F(SndPlayerTest, AStartTimeAheadGivesZerosThenTheSampleInTheSameFrame)
{
    for (const double ahead : {200.0, 300.0})
    {
        SCOPED_TRACE(ahead);
        Build();
        SndBytes::Fields f;
        const uint8_t* ram = Low(SndBytes::Sample(f, {1000}));
        mix.mixer.time = 2.0;
        Post({ram, 2.0 + ahead / 48000.0});
        rig->system->Update();
        const uint32_t n = Process();
        if (ahead == 200.0)
        {
            ASSERT_EQ(n, 256u);
            for (uint32_t i = 0; i < 200; ++i)
                ASSERT_EQ(got[0][i], 0.0f);
            ExpectSamples(200, 0, 56);
        }
        else
        {
            EXPECT_EQ(n, 0u);
            // The test moves the mixer's clock by hand, by exactly the length of the call just
            // made; without it the start would still be 300 frames away.
            mix.mixer.time = 2.0 + 256.0 / 48000.0;
            ASSERT_EQ(Process(), 256u);
            for (uint32_t i = 0; i < 44; ++i)
                ASSERT_EQ(got[0][i], 0.0f);
            ExpectSamples(44, 0, 212);
        }
        voice->Release();
        rig->system->Update();
        for (auto& g : got)
            g.clear();
    }
}

// After a stop the player plays no more of the sample. It repeats the last value of each channel,
// scaled by (15 - i) / 16: 0.9375 of it at i = 0, exactly 0 at i = 15.
TEST_F(SndPlayerTest, AStopFadesTheLastSamplesOverSixteenFrames)
{
    Build();
    SndBytes::Fields f;
    const uint8_t* ram = Low(SndBytes::Sample(f, {1000}));
    const float h = Post({ram});
    rig->system->Update();
    Process();
    ASSERT_EQ(Process(100), 100u);
    const float last0 = got[0].back();
    const float last1 = got[1].back();
    // A fade from zero would be all zeros and prove nothing. The last frame here is number 355,
    // whose value in channel 0 is 21245.
    ASSERT_NE(last0, 0.0f);
    Event(SndPlayer1::kEventStop);
    rig->system->Update();
    const size_t before = got[0].size();
    ASSERT_EQ(Process(), 16u);
    for (uint32_t i = 0; i < 16; ++i)
    {
        EXPECT_NEAR(got[0][before + i], last0 * float(15 - i) / 16.0f, 1e-6f) << i;
        EXPECT_NEAR(got[1][before + i], last1 * float(15 - i) / 16.0f, 1e-6f) << i;
    }
    EXPECT_EQ(got[0].back(), 0.0f);
    EXPECT_EQ(Process(), 0u);
    rig->system->Update();
    EXPECT_TRUE(IsDone(h));
    EXPECT_EQ(p->Requests()[0].state, 0);
}

// How far the fade has come is kept between calls. The first call takes 10 of the 16 frames and
// the second, though it asks for 10, gets the remaining 6, with the factors running on from 5/16.
TEST_F(SndPlayerTest, TheFadeGoesOnAcrossShortCalls)
{
    Build();
    SndBytes::Fields f;
    const uint8_t* ram = Low(SndBytes::Sample(f, {1000}));
    Post({ram});
    rig->system->Update();
    ASSERT_EQ(Process(100), 100u);
    const float last = got[0].back();
    Event(SndPlayer1::kEventStop);
    rig->system->Update();
    const size_t before = got[0].size();
    ASSERT_EQ(Process(10), 10u);
    ASSERT_EQ(Process(10), 6u);
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_NEAR(got[0][before + i], last * float(15 - i) / 16.0f, 1e-6f) << i;
}

// The decoders' rings hold four packets: that bounds the blocks fed before the twenty slots do.
TEST_F(SndPlayerTest, OneServiceFeedsWhatTheDecoderHoldsAndStopsPast8192Samples)
{
    struct Case
    {
        uint32_t blockFrames;
        uint32_t blocks;
        uint32_t fed;
    };
    // The decoder holds 20 blocks; past 8192 samples the service stops.
    for (const Case c : {Case{1000, 30, 9}, Case{100, 40, 20}, Case{3000, 6, 3}, Case{4096, 4, 3}})
    {
        SCOPED_TRACE(c.blockFrames);
        Build();
        SndBytes::Fields f;
        const uint8_t* ram = Low(SndBytes::Sample(f, std::vector<uint32_t>(c.blocks, c.blockFrames)));
        Post({ram});
        rig->system->Update();
        // Counted after a single update and before any mixer call, since playing would consume
        // blocks and further updates would feed more.
        uint32_t submitted = 0;
        for (const auto& slot : p->slots)
            submitted += slot.state == SndPlayer1::kSlotSubmitted ? 1 : 0;
        EXPECT_EQ(submitted, c.fed);
        PlayFrames(c.blockFrames * c.blocks, 2000);
        ASSERT_EQ(got[0].size(), size_t(c.blockFrames * c.blocks));
        ExpectSamples(0, 0, c.blockFrames * c.blocks);
        voice->Release();
        rig->system->Update();
        for (auto& g : got)
            g.clear();
    }
}

// With no RAM pointer in the request, the player has to learn rate, channels and length from the
// stream. The file therefore opens with a header block: a tagged size word of 4 + 8 = 12 bytes,
// then the packed header.
TEST_F(SndPlayerTest, AStreamWithoutAHeaderInMemoryTakesItFromItsFirstBlock)
{
    constexpr uint32_t kGuid = 0x53465820; // "SFX "
    pool = StreamPool::CreateInstance(kGuid, 1, 8192, 2, rig->system, nullptr);
    ASSERT_NE(pool, nullptr);
    SndBytes::Fields f;
    f.version = 1;
    f.storage = 1;
    f.rate = 32000;
    const std::vector<uint8_t> header = SndBytes::Header(f);
    std::vector<uint8_t> wrapped;
    SndBytes::Put32(wrapped, uint32_t('H') << 24 | uint32_t(4 + header.size()));
    wrapped.insert(wrapped.end(), header.begin(), header.end());
    std::vector<uint8_t> good = SndBytes::Sample(f, {300, 200});
    // Sample puts a bare header in front. It is cut off here and the wrapped one goes in its
    // place.
    good.erase(good.begin(), good.begin() + long(header.size()));
    // The count in the wrapped header: 500.
    f.count = 500;
    const std::vector<uint8_t> counted = SndBytes::Header(f);
    // Overwriting in place works because the header's length depends on storage and loop but not
    // on the count: both are 8 bytes, and the 4 skipped bytes are the block's size word.
    std::copy(counted.begin(), counted.end(), wrapped.begin() + 4);
    good.insert(good.begin(), wrapped.begin(), wrapped.end());
    WriteHostFile("v1.sps", std::string(good.begin(), good.end()));
    std::vector<uint8_t> bad = good;
    // Changes just the tag of the first block and leaves its size and everything after it intact,
    // so the tag alone decides the outcome.
    bad[0] = 'U';
    WriteHostFile("nohead.sps", std::string(bad.begin(), bad.end()));

    Build();
    const float h = Post({nullptr, 0.0, 0.0, LowText("C:/v1.sps"), 0.0, kGuid});
    // The file is read on the stream's own thread, so the loop sleeps a millisecond each time
    // round to let it get on, and gives up after 5000 rounds.
    for (int i = 0; i < 5000 && got[0].size() < 500u; ++i)
    {
        rig->system->Update();
        Process();
        platform::SleepMs(1);
    }
    ASSERT_EQ(got[0].size(), 500u);
    ExpectSamples(0, 0, 500);
    EXPECT_EQ(rates.back(), 32000.0f);
    rig->system->Update();
    rig->system->Update();
    EXPECT_TRUE(IsDone(h));

    // A stream whose first block is no header plays nothing.
    const float none = Post({nullptr, 0.0, 0.0, LowText("C:/nohead.sps"), 0.0, kGuid});
    for (int i = 0; i < 5000 && !IsDone(none); ++i)
    {
        rig->system->Update();
        Process();
        platform::SleepMs(1);
    }
    // Still the 500 frames of the first stream: got was not cleared, so one added frame would
    // show.
    EXPECT_EQ(got[0].size(), 500u);
    EXPECT_TRUE(IsDone(none));
}

TEST_F(SndPlayerTest, APlayWithNoFreeRecordIsDroppedAndReportedDone)
{
    // With a single record, the first request occupies it and the second finds none. The second
    // handle then counts as done although the first, lower one is still playing, so done cannot be
    // read from the order of handles alone.
    Build(1);
    SndBytes::Fields f;
    const uint8_t* ram = Low(SndBytes::Sample(f, {4000}));
    const float first = Post({ram});
    const float second = Post({ram});
    rig->system->Update();
    Process();
    Process();
    rig->system->Update();
    EXPECT_FALSE(IsDone(first));
    EXPECT_TRUE(IsDone(second));
    EXPECT_EQ(p->lastProcessed, second);
    EXPECT_EQ(p->lastAccepted, first);
}

// 0.005 s at 48000 is frame 240. The first block ends at frame 100, so the player has to skip that
// block and drop 140 frames of the second. With a loop the seek is ignored and playback starts at
// frame 0.
TEST_F(SndPlayerTest, SeeksStartInsideNonLoopingSamplesOnly)
{
    struct Case
    {
        int32_t loopStart;
        double seek;
        uint32_t expectedFirst;
    };
    for (const Case c : {Case{-1, 0.005, 240}, Case{-1, 0.0, 0}, Case{100, 0.005, 0}})
    {
        SCOPED_TRACE(c.loopStart);
        Build();
        SndBytes::Fields f;
        f.loopStart = c.loopStart;
        const uint8_t* ram = Low(SndBytes::Sample(f, {100, 300, 200}));
        Post({ram, 0.0, c.seek});
        PlayFrames(200);
        ExpectSamples(0, c.expectedFirst, 200);
        voice->Release();
        rig->system->Update();
        for (auto& g : got)
            g.clear();
    }
    // A seek past the end drops the request.
    Build();
    SndBytes::Fields f;
    const uint8_t* ram = Low(SndBytes::Sample(f, {100}));
    // One second is 48000 frames, far past the 100 the sample has.
    const float h = Post({ram, 0.0, 1.0});
    rig->system->Update();
    EXPECT_EQ(p->Requests()[0].state, 0);
    EXPECT_TRUE(IsDone(h));
}

// The loop start at 150 lies inside the first block of 200, so each return has to drop the first
// 150 frames of that block. A pass then gives 50 + 200 = 250 frames, which puts the second return
// at output frame 650.
TEST_F(SndPlayerTest, ALoopingSampleGoesBackToItsLoopStart)
{
    for (const uint32_t version : {0u, 1u})
    {
        SCOPED_TRACE(version);
        Build();
        SndBytes::Fields f;
        f.version = version;
        f.loopStart = 150;
        const uint8_t* ram = Low(SndBytes::Sample(f, {200, 200}));
        const float h = Post({ram});
        PlayFrames(1200);
        ASSERT_GE(got[0].size(), 1200u);
        ExpectSamples(0, 0, 400);
        ExpectSamples(400, 150, 250);
        ExpectSamples(650, 150, 250);
        rig->system->Update();
        // A looping request does not end by itself, so its handle must stay open however long it
        // plays.
        EXPECT_FALSE(IsDone(h));
        voice->Release();
        rig->system->Update();
        for (auto& g : got)
            g.clear();
    }
}

// The voice has two outputs, so three channels are too many, and SetUp registers a single decoder,
// so codec 8 finds none. In each case the request gives no frames, ends and leaves its record free
// instead of blocking the queue.
TEST_F(SndPlayerTest, SamplesThePlayerCannotPlayEndAtOnce)
{
    struct Case
    {
        const char* what;
        uint32_t channels;
        uint32_t codec;
    };
    for (const Case c : {Case{"more channels than the voice", 3, 2}, Case{"no decoder", 2, 8}, Case{"codec 0", 2, 0}})
    {
        SCOPED_TRACE(c.what);
        Build();
        SndBytes::Fields f;
        f.channels = c.channels;
        f.codec = c.codec;
        const uint8_t* ram = Low(SndBytes::Sample(f, {300}));
        const float h = Post({ram});
        rig->system->Update();
        EXPECT_EQ(Process(), 0u);
        rig->system->Update();
        rig->system->Update();
        EXPECT_TRUE(IsDone(h));
        EXPECT_EQ(p->Requests()[0].state, 0);
        voice->Release();
        rig->system->Update();
    }
}

TEST_F(SndPlayerTest, ARequestThatCannotPlayIsSkippedForTheNext)
{
    Build();
    SndBytes::Fields wide;
    wide.channels = 3;
    SndBytes::Fields good;
    const float first = Post({Low(SndBytes::Sample(wide, {300}))});
    const float second = Post({Low(SndBytes::Sample(good, {300}))});
    // The low bound of 20 calls fails the test quickly if the unplayable request holds up the one
    // behind it.
    PlayFrames(300, 20);
    ASSERT_EQ(got[0].size(), 300u);
    ExpectSamples(0, 0, 300);
    rig->system->Update();
    rig->system->Update();
    EXPECT_TRUE(IsDone(first));
    EXPECT_TRUE(IsDone(second));
}

TEST_F(SndPlayerTest, ABlockSizeBelowItsHeaderEndsTheWalk)
{
    Build();
    SndBytes::Fields f;
    std::vector<uint8_t> bytes = SndBytes::Sample(f, {300, 200});
    // Offset of the second block: 8 bytes of header and 8 + 1200 of the first block make 1216.
    const size_t second = SndBytes::Header(f).size() + 8 + 300 * 4;
    bytes[second + 0] = 0;
    bytes[second + 1] = 0;
    bytes[second + 2] = 0;
    // The size becomes 4, less than the block's own 8-byte start, and the flag for the last block
    // is cleared with it. A walk that followed this size would land on the frame count and take it
    // for the next block's size.
    bytes[second + 3] = 4;
    const float h = Post({Low(bytes)});
    PlayFrames(500, 40);
    EXPECT_EQ(got[0].size(), 300u);
    ExpectSamples(0, 0, 300);
    rig->system->Update();
    rig->system->Update();
    EXPECT_TRUE(IsDone(h));
}

TEST_F(SndPlayerTest, AKnownRamSizeBoundsTheWalk)
{
    Build();
    SndBytes::Fields f;
    std::vector<uint8_t> bytes = SndBytes::Sample(f, {300, 200});
    // The RAM part ends 4 bytes into the second block's samples: that block is not played.
    const uint32_t cut = uint32_t(SndBytes::Header(f).size() + 8 + 300 * 4 + 12);
    Play play;
    play.ram = Low(bytes);
    play.ramBytes = cut;
    const float h = Post(play);
    PlayFrames(500, 40);
    EXPECT_EQ(got[0].size(), 300u);
    ExpectSamples(0, 0, 300);
    rig->system->Update();
    rig->system->Update();
    EXPECT_TRUE(IsDone(h));
    // A header longer than the bytes given is not read.
    Play tiny;
    tiny.ram = play.ram;
    // The header takes 8 bytes, so 6 cannot hold it, and the request is dropped at the update
    // without playing.
    tiny.ramBytes = 6;
    const float none = Post(tiny);
    rig->system->Update();
    EXPECT_TRUE(IsDone(none));
    EXPECT_EQ(p->Requests()[p->writeIndex].state, 0);
}

// The 1.0 in the last place is the expel mode whose descriptor value is 1. The voice is still
// active when the last frame has come out; the update that follows moves it to finishing.
TEST_F(SndPlayerTest, ARequestThatExpelsFinishesItsVoice)
{
    Build();
    SndBytes::Fields f;
    const uint8_t* ram = Low(SndBytes::Sample(f, {100}));
    Post({ram, 0.0, 0.0, nullptr, 0.0, 0, 1.0f});
    PlayFrames(100);
    EXPECT_EQ(voice->state, kVoiceActive);
    rig->system->Update();
    EXPECT_EQ(voice->state, kVoiceFinishing);
}

TEST_F(SndPlayerTest, AStreamedSamplePlaysThroughItsPoolAndLoopsByRereading)
{
    constexpr uint32_t kGuid = 0x53504348; // "SPCH"
    pool = StreamPool::CreateInstance(kGuid, 1, 8192, 2, rig->system, nullptr);
    ASSERT_NE(pool, nullptr);
    for (const bool loops : {false, true})
    {
        SCOPED_TRACE(loops);
        Build();
        SndBytes::Fields f;
        f.storage = 1;
        f.count = 900;
        f.loopStart = loops ? 300 : -1;
        // The blocks lie 100 bytes into the file; the loop's block is the second.
        f.loopByteOffset = loops ? 8 + 300 * 4 : 0;
        const std::vector<uint8_t> header = SndBytes::Header(f);
        // The filler would not parse as a block of this sample, so playing correctly shows that
        // the file offset in the request is honoured.
        std::vector<uint8_t> file(100, 0xEE);
        uint32_t first = 0;
        for (uint32_t n : {300u, 300u, 300u})
        {
            const auto block = SndBytes::Block(0, first, n, 2, first + n == 900);
            file.insert(file.end(), block.begin(), block.end());
            first += n;
        }
        WriteHostFile("speech.sns", std::string(file.begin(), file.end()));
        const float h = Post({Low(header), 0.0, 0.0, LowText("C:/speech.sns"), 100.0, kGuid});
        // Looping, the loop section is read again and again.
        const size_t want = loops ? 900u + 4 * 600u : 900u;
        for (int i = 0; i < 5000 && got[0].size() < want; ++i)
        {
            rig->system->Update();
            Process();
            platform::SleepMs(1);
        }
        ASSERT_GE(got[0].size(), want);
        ExpectSamples(0, 0, 900);
        if (loops)
            for (uint32_t k = 0; k < 4; ++k)
                ExpectSamples(900 + 600 * k, 300, 600);
        else
        {
            rig->system->Update();
            rig->system->Update();
            EXPECT_TRUE(IsDone(h));
        }
        voice->Release();
        rig->system->Update();
        for (auto& g : got)
            g.clear();
    }
    EXPECT_EQ(pool->slots[0].inUse, 0) << "the slot went back";
}

// Twelve short blocks arrive through the stream faster than they can all be held for decoding, so
// some must wait and still play in order. The stream's chunks have to be given back one by one,
// whether or not they carried frames.
TEST_F(SndPlayerTest, MoreStreamBlocksThanTheDecoderHoldsAllArrive)
{
    constexpr uint32_t kGuid = 0x414D4249; // "AMBI"
    pool = StreamPool::CreateInstance(kGuid, 1, 16384, 2, rig->system, nullptr);
    ASSERT_NE(pool, nullptr);
    Build();
    SndBytes::Fields f;
    f.storage = 1;
    f.count = 1200;
    std::vector<uint8_t> file;
    for (uint32_t b = 0; b < 12; ++b)
    {
        const auto block = SndBytes::Block(0, b * 100, 100, 2, b == 11);
        file.insert(file.end(), block.begin(), block.end());
        // After the sixth, a block of no payload: skipped, and its chunk given back.
        if (b == 5)
        {
            // Size 8 leaves no room for samples, although the next word claims 40 frames. The
            // header's count of 1200 leaves them out, and the blocks before and after must join
            // without a gap.
            SndBytes::Put32(file, 8);
            SndBytes::Put32(file, 40);
        }
    }
    WriteHostFile("many.sns", std::string(file.begin(), file.end()));
    const float h = Post({Low(SndBytes::Header(f)), 0.0, 0.0, LowText("C:/many.sns"), 0.0, kGuid});
    for (int i = 0; i < 5000 && got[0].size() < 1200u; ++i)
    {
        rig->system->Update();
        Process();
        platform::SleepMs(1);
    }
    ASSERT_EQ(got[0].size(), 1200u);
    ExpectSamples(0, 0, 1200);
    // The last chunks go back through the stream's own thread, which a busy machine may hold up.
    for (int i = 0; i < 2000 && !(IsDone(h) && GetStreamState(pool->slots[0].stream) == kStreamIdle); ++i)
    {
        rig->system->Update();
        platform::SleepMs(1);
    }
    // Both are asked again because the waiting loop also ends when its bound runs out.
    EXPECT_TRUE(IsDone(h));
    EXPECT_EQ(GetStreamState(pool->slots[0].stream), kStreamIdle) << "every chunk went back";
}

TEST_F(SndPlayerTest, BlocksWithNothingToDecodeAreSkipped)
{
    Build();
    SndBytes::Fields f;
    // Counts just the 300 and 200 frames that have data, not the 50 claimed by the empty block.
    f.count = 500;
    std::vector<uint8_t> bytes = SndBytes::Header(f);
    const auto first = SndBytes::Block(0, 0, 300, 2, false);
    bytes.insert(bytes.end(), first.begin(), first.end());
    // A header-only block that claims 50 samples, and one of no samples with a payload.
    SndBytes::Put32(bytes, 8);
    SndBytes::Put32(bytes, 50);
    // Size 12 is the 8-byte start and 4 bytes of payload. The walk has to step over the payload by
    // the size, since the frame count of 0 would suggest there is nothing to step over.
    SndBytes::Put32(bytes, 12);
    SndBytes::Put32(bytes, 0);
    SndBytes::Put32(bytes, 0xDEADBEEF);
    const auto last = SndBytes::Block(0, 300, 200, 2, true);
    bytes.insert(bytes.end(), last.begin(), last.end());
    Play play;
    play.ram = Low(bytes);
    play.ramBytes = uint32_t(bytes.size());
    const float h = Post(play);
    PlayFrames(500, 40);
    ASSERT_EQ(got[0].size(), 500u);
    ExpectSamples(0, 0, 500);
    rig->system->Update();
    rig->system->Update();
    EXPECT_TRUE(IsDone(h));
}

// No pool is created in this test, so the identifier in the request matches nothing. The request
// is dropped at the update, before any attempt to play it.
TEST_F(SndPlayerTest, AStreamRequestWithoutItsPoolIsDropped)
{
    Build();
    SndBytes::Fields f;
    f.storage = 1;
    f.count = 900;
    const float h = Post({Low(SndBytes::Header(f)), 0.0, 0.0, LowText("C:/none.sns"), 0.0, 0x12345678});
    rig->system->Update();
    EXPECT_EQ(p->Requests()[0].state, 0);
    EXPECT_TRUE(IsDone(h));
}

TEST_F(SndPlayerTest, AChangedStartTimeHoldsOnlyBeforeTheRequestStarts)
{
    Build();
    SndBytes::Fields f;
    const uint8_t* ram = Low(SndBytes::Sample(f, {1000}));
    mix.mixer.time = 2.0;
    // Two clocks are in play: the fake mixer's, which decides how many zeros come first, and the
    // system's, which decides whether a change of start is still in time. Both are set so that
    // they agree.
    rig->system->time = 2.0;
    // Posted an hour ahead, then brought to 200 frames ahead: 200 zeros, then the sample.
    const float h = Post({ram, 3600.0});
    // The new time comes first and the handle second, the reverse of the other queries, where the
    // handle leads.
    ValueCell args[2] = {ValueCell::FromDouble(2.0 + 200.0 / 48000.0), ValueCell::FromFloat(h)};
    Event(SndPlayer1::kEventModifyStartTime, args);
    rig->system->Update();
    EXPECT_EQ(p->Requests()[0].startTime, 2.0 + 200.0 / 48000.0);
    ASSERT_EQ(Process(), 256u);
    for (uint32_t i = 0; i < 200; ++i)
        ASSERT_EQ(got[0][i], 0.0f) << i;
    ExpectSamples(200, 0, 56);
    // Once the mixer time has passed the start, a change is ignored; another handle is left alone.
    rig->system->time = 2.5;
    ValueCell late[2] = {ValueCell::FromDouble(3600.0), ValueCell::FromFloat(h)};
    // If this change took effect, the player would wait until 3600 s and the next call would give
    // no frames; instead it goes on at frame 56.
    Event(SndPlayer1::kEventModifyStartTime, late);
    ValueCell other[2] = {ValueCell::FromDouble(1.0), ValueCell::FromFloat(h + 1.0f)};
    Event(SndPlayer1::kEventModifyStartTime, other);
    rig->system->Update();
    EXPECT_EQ(p->Requests()[0].startTime, 0.0) << "the start was used up by the first call";
    ASSERT_EQ(Process(), 256u);
    ExpectSamples(256, 56, 256);

    // A second request posted ahead and moved before the time comes takes its new start.
    Build();
    rig->system->time = 1.0;
    const float ahead = Post({ram, 5.0});
    ValueCell sooner[2] = {ValueCell::FromDouble(4.0), ValueCell::FromFloat(ahead)};
    Event(SndPlayer1::kEventModifyStartTime, sooner);
    rig->system->Update();
    EXPECT_EQ(p->Requests()[0].startTime, 4.0);
    rig->system->time = 4.5;
    ValueCell after[2] = {ValueCell::FromDouble(9.0), ValueCell::FromFloat(ahead)};
    Event(SndPlayer1::kEventModifyStartTime, after);
    rig->system->Update();
    EXPECT_EQ(p->Requests()[0].startTime, 4.0) << "the mixer time is past the start";
}

TEST_F(SndPlayerTest, BufferedBytesOfRamAndStreamRequests)
{
    // Both answers start at -1, so a result that the event leaves unwritten cannot pass for a 0.
    // The pair is the buffered bytes and the buffered fraction. It asks whichever instance p
    // points to, so it also serves after the second Build.
    auto ask = [&](float handle) {
        ValueCell args[3] = {ValueCell::FromFloat(handle), ValueCell::FromFloat(-1.0f), ValueCell::FromFloat(-1.0f)};
        Event(SndPlayer1::kEventGetRequestBuffered, args);
        return std::pair<float, float>{args[1].AsFloat(), args[2].AsFloat()};
    };
    Build();
    SndBytes::Fields f;
    const float ram = Post({Low(SndBytes::Sample(f, {4000}))});
    EXPECT_EQ(ask(ram), (std::pair<float, float>{0.0f, 0.0f})) << "not yet taken by the mixer side";
    rig->system->Update();
    EXPECT_EQ(ask(ram), (std::pair<float, float>{0.0f, 1.0f})) << "a RAM request is fully buffered";
    EXPECT_EQ(ask(ram + 7.0f), (std::pair<float, float>{0.0f, 0.0f})) << "an unknown handle";

    constexpr uint32_t kGuid = 0x42554646; // "BUFF"
    pool = StreamPool::CreateInstance(kGuid, 1, 8192, 2, rig->system, nullptr);
    ASSERT_NE(pool, nullptr);
    Build();
    f.storage = 1;
    f.count = 900;
    std::vector<uint8_t> file;
    for (uint32_t b = 0; b < 3; ++b)
    {
        const auto block = SndBytes::Block(0, b * 300, 300, 2, b == 2);
        file.insert(file.end(), block.begin(), block.end());
    }
    WriteHostFile("buffered.sns", std::string(file.begin(), file.end()));
    const float streamed = Post({Low(SndBytes::Header(f)), 0.0, 0.0, LowText("C:/buffered.sns"), 0.0, kGuid});
    // Starts at zero, so the loop below runs at least once and does not compare an answer that was
    // never asked for.
    std::pair<float, float> answer{0.0f, 0.0f};
    // The stream's thread reads on its own time; on a busy machine the fraction and the byte count
    // may be seen a moment apart, so both are waited for.
    for (int i = 0; i < 5000 && (answer.second != 1.0f || answer.first != float(file.size())); ++i)
    {
        rig->system->Update();
        answer = ask(streamed);
        platform::SleepMs(1);
    }
    // The whole file has been read: what the player holds and what the stream holds add up to it.
    EXPECT_EQ(answer.second, 1.0f);
    EXPECT_EQ(answer.first, float(file.size()));
    PlayFrames(900, 2000);
    ASSERT_EQ(got[0].size(), 900u);
    ExpectSamples(0, 0, 900);
}

// A gigastream: the head of the sample in RAM, the rest in the stream.
TEST_F(SndPlayerTest, AGigastreamPlaysItsRamPartThenItsStream)
{
    constexpr uint32_t kGuid = 0x47494741; // "GIGA"
    pool = StreamPool::CreateInstance(kGuid, 1, 8192, 2, rig->system, nullptr);
    ASSERT_NE(pool, nullptr);
    struct Case
    {
        int32_t loopStart;
        double seek;
    };
    for (const Case c : {Case{-1, 0.0}, Case{-1, 0.004}, Case{600, 0.0}, Case{120, 0.0}})
    {
        SCOPED_TRACE(c.loopStart);
        SCOPED_TRACE(c.seek);
        Build();
        SndBytes::Fields f;
        f.storage = 2;
        f.count = 900;
        f.ramCount = 300;
        f.loopStart = c.loopStart;
        std::vector<uint8_t> ramData = SndBytes::Header(f);
        // Not marked as last, although it is the last block in RAM: the sample goes on in the
        // file.
        const auto head = SndBytes::Block(0, 0, 300, 2, false);
        ramData.insert(ramData.end(), head.begin(), head.end());
        std::vector<uint8_t> file(40, 0xEE);
        for (uint32_t first : {300u, 600u})
        {
            const auto block = SndBytes::Block(0, first, 300, 2, first == 600);
            file.insert(file.end(), block.begin(), block.end());
        }
        // A loop of 600 lies in the stream, at its second block (from the stream's start).
        f.loopByteOffset = 8 + 300 * 4;
        if (c.loopStart >= 300)
        {
            // Written again with the loop's byte offset, which the header carries for a loop past the RAM part.
            ramData = SndBytes::Header(f);
            ramData.insert(ramData.end(), head.begin(), head.end());
        }
        WriteHostFile("giga.sns", std::string(file.begin(), file.end()));
        const float h = Post({Low(ramData), 0.0, c.seek, LowText("C:/giga.sns"), 40.0, kGuid});
        // The first pass, one full return, and 10 frames of a second return to show that the loop
        // repeats. A loop at 600 needs 900 + 300 + 10 = 1210 frames, one at 120 needs 900 + 780 +
        // 10 = 1690.
        const size_t want = c.loopStart >= 0 ? 900u + (900u - uint32_t(c.loopStart)) + 10u : 900u;
        for (int i = 0; i < 5000 && got[0].size() < want; ++i)
        {
            rig->system->Update();
            Process();
            platform::SleepMs(1);
        }
        ASSERT_GE(got[0].size(), want);
        // No seek into a gigastream: it plays from its first sample.
        ExpectSamples(0, 0, 900);
        if (c.loopStart >= 0)
        {
            ExpectSamples(900, uint32_t(c.loopStart), 900 - uint32_t(c.loopStart));
            ExpectSamples(900 + 900 - uint32_t(c.loopStart), uint32_t(c.loopStart), 10);
        }
        else
        {
            rig->system->Update();
            rig->system->Update();
            EXPECT_TRUE(IsDone(h));
        }
        voice->Release();
        rig->system->Update();
        for (auto& g : got)
            g.clear();
    }
    // Checked after all cases, including the looping ones that were released in the middle of
    // playing, so a slot that a release left in use would show here.
    EXPECT_EQ(pool->slots[0].inUse, 0);
}
} // namespace
} // namespace ko::audio::core
