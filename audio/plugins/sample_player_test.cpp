/*
 * Drives a player the way a mix would and compares its output sample by sample with assets built
 * in memory or written to a host file. Build makes an asset whose samples follow a formula, Ram or
 * Streamed puts its parameters in low memory, Play queues it, and each Frame runs one service pass
 * and one mix frame, appending what came out per channel. Commands sent by events take effect in
 * the next Frame, so checks of played state come after one. Players, the stream pool, the system
 * and the asset copies are released in that order, and the allocator must then hold nothing. A
 * counting reader and factory stand in for the supplied ones where the calls themselves are under
 * test.
 */
#include "audio/plugins/sample_player.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "audio/codecs/decoder_rows.h"
#include "audio/core/voice.h"
#include "audio/plugins/plugin_test_support.h"
#include "audio/core/stream_pool.h"
#include "core/filesystem/filesystem_test_support.h"
#include "platform/clock.h"
#include "core/memory/allocator.h"
#include "platform/virtual_memory.h"

namespace ko::audio::core
{
namespace
{
// Everything below 2 GiB, as the players' event cells hold 32-bit pointers.
class LowAllocator final : public IAllocator
{
public:
    ~LowAllocator() override
    {
        // Blocks that were not freed are still unmapped here, so a leak that TearDown reports does
        // not carry over into the next test.
        for (auto& [p, size] : m_blocks)
            platform::Release(p, size);
    }
    void* Allocate(uint32_t size, const char* tag, uint32_t, uint32_t, uint32_t) override
    {
        // The lock guards both the block map and the tag list, as allocations may come from more
        // than one thread.
        std::lock_guard<std::mutex> hold(m_lock);
        // Rounds up to whole 4096-byte pages and adds one page: 100 bytes take 8192, 4096 bytes
        // also 8192, and a size of 0 still maps 4096. Widening to size_t first keeps the rounding
        // from wrapping for sizes near 4 GiB. The size is kept in the map because releasing needs
        // it.
        const size_t bytes = (size_t(size) + 4095) / 4096 * 4096 + 4096;
        void* p = platform::AllocateLow(bytes);
        if (p != nullptr)
            m_blocks[p] = bytes;
        // The tag is recorded even when the allocation failed, and a null tag becomes an empty
        // string, since a std::string must not be built from null.
        tags.push_back(tag != nullptr ? tag : "");
        return p;
    }
    void* Allocate(uint32_t size, const char* tag, uint32_t flags) override { return Allocate(size, tag, flags, 16, 0); }
    void Free(void* pointer, uint32_t) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        auto it = m_blocks.find(pointer);
        // A pointer not handed out here, null included, is ignored, and so is a second free of the
        // same block.
        if (it == m_blocks.end())
            return;
        platform::Release(it->first, it->second);
        m_blocks.erase(it);
    }
    // Counts live blocks, not bytes; TearDown expects 0 once everything has been released.
    size_t Outstanding() const { return m_blocks.size(); }
    std::vector<std::string> tags;

private:
    std::mutex m_lock;
    std::map<void*, size_t> m_blocks;
};

// A SndPlayer-format version 1 asset: 'H' block, 'D' blocks of 16-bit big-endian frames, 'E'.
struct Asset
{
    uint32_t channels = 2;
    uint32_t rate = 48000;
    // First frame of the loop, counted over the whole asset and not within a block; -1 leaves the
    // loop fields out of the header.
    int32_t loopStart = -1;
    // Frames in each 'D' block, in order; their sum is the sample count in the header.
    std::vector<uint32_t> blocks = {300, 200};
    bool withUserBlock = false;
    uint32_t storage = 0;        // 1: streamed
    uint32_t loopByteOffset = 0; // of a streamed loop's block, from the asset's start
};

int16_t Value(uint32_t i, uint32_t c)
{
    // Gives -30000 to 29999, so negating a value still fits 16 bits. Frame 0 of channel 0 is
    // -30000, frame 1 is -22081, and frame 0 of channel 1 is -25901. Since 7919 shares no factor
    // with 60000, a channel repeats no value within 60000 frames, so a dropped or repeated frame
    // shows up as a mismatch. Channel 0 first reaches zero at frame 30000, beyond the assets built
    // here, so its samples are told apart from silence.
    return int16_t(int32_t((i * 7919u + c * 4099u) % 60000u) - 30000);
}
float Expected(uint32_t i, uint32_t c)
{
    // Dividing a 16-bit integer by a power of two is exact in a float, which lets the tests
    // compare with equality instead of a tolerance.
    return float(Value(i, c)) / 32768.0f;
}
void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    // Most significant byte first: 0x0C000010 goes out as 0C 00 00 10.
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(uint8_t(v >> s));
}

std::vector<uint8_t> Build(const Asset& a)
{
    uint32_t count = 0;
    for (uint32_t n : a.blocks)
        count += n;
    std::vector<uint8_t> bits;
    uint64_t acc = 0;
    uint32_t used = 0;
    // Appends the low width bits of value, highest first, and emits a byte whenever eight have
    // gathered. Bits above width are dropped silently, so a field has to fit its value.
    auto put = [&](uint32_t value, uint32_t width) {
        // The test decrements before the body runs, so i goes from width - 1 down to 0 without the
        // unsigned counter passing below zero.
        for (uint32_t i = width; i-- > 0;)
        {
            acc = acc << 1 | ((value >> i) & 1u);
            if (++used == 8)
            {
                bits.push_back(uint8_t(acc));
                acc = 0;
                used = 0;
            }
        }
    };
    // The fixed fields take 4+4+6+18+2+1+29 = 64 bits, and each loop field adds 32, so the header
    // is always whole bytes and no partly filled byte is left to flush.
    put(1, 4);
    put(2, 4); // P6B0
    // Stored less one: stereo is written as 1, and the six bits reach 64 channels.
    put(a.channels - 1, 6);
    // Eighteen bits reach 262143, so the rate of 200001 that the limits test uses is carried
    // intact and refused for its value, not for being cut.
    put(a.rate, 18);
    put(a.storage, 2);
    put(a.loopStart >= 0 ? 1 : 0, 1);
    put(count, 29);
    if (a.loopStart >= 0)
        put(uint32_t(a.loopStart), 32);
    // The byte offset follows the loop start for a streamed asset alone; a looping asset in memory
    // has no such field.
    if (a.loopStart >= 0 && a.storage == 1)
        put(a.loopByteOffset, 32);
    std::vector<uint8_t> out;
    // A block's word holds its type in the top byte and its size in the lower 24 bits, counting
    // the word itself. The 'H' block is thus 12 bytes without a loop, 16 with a loop in memory and
    // 20 with a streamed one.
    Put32(out, uint32_t('H') << 24 | uint32_t(4 + bits.size()));
    out.insert(out.end(), bits.begin(), bits.end());
    if (a.withUserBlock)
    {
        // A block of 12 bytes, its word and two words of payload, which a walk has to step over by
        // size to reach the first 'D' block.
        Put32(out, uint32_t('U') << 24 | 12);
        Put32(out, 0xDEADBEEF);
        Put32(out, 0xFEEDFACE);
    }
    // The running first frame of the asset, so that samples go on across block borders instead of
    // starting over in each block.
    uint32_t first = 0;
    for (uint32_t n : a.blocks)
    {
        // The size covers the word, the frame count and the interleaved 16-bit samples: 300 stereo
        // frames give 8 + 300 * 2 * 2 = 1208.
        Put32(out, uint32_t('D') << 24 | (8 + n * a.channels * 2));
        Put32(out, n);
        for (uint32_t i = first; i < first + n; ++i)
            for (uint32_t c = 0; c < a.channels; ++c)
            {
                const uint16_t v = uint16_t(Value(i, c));
                out.push_back(uint8_t(v >> 8));
                out.push_back(uint8_t(v));
            }
        first += n;
    }
    Put32(out, uint32_t('E') << 24 | 4);
    return out;
}

class SamplePlayerTest : public ko::core::filesystem::testing::DriveFixture
{
protected:
    void SetUp() override
    {
        DriveFixture::SetUp();
        system = System::Create(&allocator, 1 << 16);
        ASSERT_NE(system, nullptr);
        // The assets built here name this codec, so its decoder has to be in the system's registry
        // before a request is prepared.
        ASSERT_NE(RegisterDecoder(GetDecoderRegistry(system), FindDecoderRow(PlugInId("P6B0"))), nullptr);
        system->SetSampleRate(48000.0f);
        mix.mixer.system = system;
        // One low block used as an array of parameters, since a play event carries the address of
        // an entry in a cell. Entries are filled by Ram and Streamed, and an entry should not be
        // reused while its request is live.
        parameters = static_cast<CreateSampleReaderParameters*>(allocator.Allocate(4096, "test", 0));
    }
    void TearDown() override
    {
        // Players go first: their readers may still hold a pool slot, and their release needs the
        // system. The pool was made with the system and goes before it. Asset bytes and names are
        // freed after all of these, as a live request may refer to them until its player is
        // released.
        for (SamplePlayer* p : players)
            SamplePlayer::OnRelease(p);
        players.clear();
        if (pool != nullptr)
            DestroyPool(pool);
        System::Release(system);
        for (uint8_t* a : assets)
            allocator.Free(a, 0);
        allocator.Free(parameters, 0);
        // Reached after every release, so a reader, decoder or list block that the player, the
        // pool or the system kept shows up as a count above 0.
        EXPECT_EQ(allocator.Outstanding(), 0u);
        DriveFixture::TearDown();
    }
    SamplePlayer* Make(uint8_t channels = 2, float maxRequests = 4.0f)
    {
        const ValueCell cells[1] = {ValueCell::FromFloat(maxRequests)};
        const PlugInSpec plugIn = {cells, &SamplePlayer::Descriptor(), channels};
        // Whole 8-byte words, so the instance is aligned, and at least 8 bytes more than asked:
        // 1001 bytes give 127 words, 1016 bytes. When the outer vector grows it moves the inner
        // ones, whose buffers stay where they are, so earlier instances remain valid.
        memory.emplace_back(SamplePlayer::GetInstanceSize(&plugIn) / 8 + 2, 0);
        auto* p = static_cast<SamplePlayer*>(InitInstance(memory.back().data(), nullptr, system, plugIn, 0));
        // An instance that failed to build is not listed, so TearDown does not release it; the
        // caller sees null.
        if (p != nullptr)
            players.push_back(p);
        return p;
    }
    // Copies the asset low and returns the parameters naming it.
    CreateSampleReaderParameters* Ram(const std::vector<uint8_t>& bytes, uint32_t index = 0)
    {
        auto* copy = static_cast<uint8_t*>(allocator.Allocate(uint32_t(bytes.size()), "asset", 0));
        std::memcpy(copy, bytes.data(), bytes.size());
        assets.push_back(copy);
        // A deque keeps its elements in place when more are added at the end, so the address
        // stored in the parameters stays good for the whole test.
        references.push_back(DataRef{copy, nullptr, 0, 0});
        parameters[index] =
            CreateSampleReaderParameters{&references.back(), 0, uint32_t(bytes.size()), nullptr, 0, 0, nullptr, 0, 0};
        return &parameters[index];
    }
    float Play(SamplePlayer* p, const CreateSampleReaderParameters* params, float relativeStart = 0.0f,
               ISampleReaderFactory* factory = nullptr)
    {
        // The cells start as zeros, so the seek time is 0 and no text functions or debug buffer
        // are given.
        ValueCell args[SamplePlayer::kPlayParamCount] = {};
        args[SamplePlayer::kPlayFactory] =
            ValueCell::FromPointer(factory != nullptr ? factory : SndReaderFactory::GetInstance(system));
        args[SamplePlayer::kPlayParameters] = ValueCell::FromPointer(params);
        args[SamplePlayer::kPlayRelativeStartTime] = ValueCell::FromFloat(relativeStart);
        // The newest asset copy serves as metadata. The metadata and debug offsets, 12 and 34,
        // differ so that a mix-up of the two sets shows.
        args[SamplePlayer::kPlayMetadataReference] = ValueCell::FromPointer(assets.empty() ? nullptr : assets.back());
        args[SamplePlayer::kPlayMetadataOffset] = ValueCell::FromUnsigned(12);
        args[SamplePlayer::kPlayDebugOffset] = ValueCell::FromUnsigned(34);
        PlugInEvent(p, SamplePlayer::kEventPlay, args);
        // The event writes the handle into its own argument cell at once, before any Frame has run
        // the request.
        return args[SamplePlayer::kPlayRequestHandle].AsFloat();
    }
    float Delay(SamplePlayer* p, float seconds)
    {
        ValueCell args[2] = {ValueCell::FromFloat(seconds), {}};
        PlugInEvent(p, SamplePlayer::kEventDelay, args);
        return args[1].AsFloat();
    }
    float Ask(SamplePlayer* p, uint32_t event, float handle)
    {
        // For events that take a handle in the first cell and answer in the second; 1.0 means yes
        // for a request being done.
        ValueCell args[2] = {ValueCell::FromFloat(handle), {}};
        PlugInEvent(p, event, args);
        return args[1].AsFloat();
    }
    // The parameters of a streamed asset: a file name and no asset in memory.
    CreateSampleReaderParameters* Streamed(const char* name, uint32_t guid, uint64_t fileOffset, uint32_t index = 0)
    {
        // Counts the terminator, so the copy is a complete string. It is filed with the assets,
        // which is how TearDown comes to free it.
        const size_t length = std::strlen(name) + 1;
        auto* copy = static_cast<char*>(allocator.Allocate(uint32_t(length), "name", 0));
        std::memcpy(copy, name, length);
        assets.push_back(reinterpret_cast<uint8_t*>(copy));
        parameters[index] = CreateSampleReaderParameters{nullptr, 0, 0, copy, guid, fileOffset, nullptr, 0, 0};
        return &parameters[index];
    }
    // Frames until out holds count frames or the bound passes, giving the file reads time.
    void FramesUntil(SamplePlayer* p, std::vector<std::vector<float>>& out, size_t count)
    {
        // The first test of size must come after the check for empty, as out has no channels until
        // a Frame adds them. The bound of 5000 rounds of at least a millisecond ends a stream that
        // never delivers, and the caller's own check then fails. A whole mix frame is added each
        // time, so out may hold more than count.
        for (int i = 0; i < 5000 && (out.empty() || out[0].size() < count); ++i)
        {
            Frame(p, out);
            platform::SleepMs(1);
        }
    }
    // One service pass and one mix frame of 256 wanted frames; the frames go to out.
    uint32_t Frame(SamplePlayer* p, std::vector<std::vector<float>>& out)
    {
        // Queued commands and the players' timer client run here, before this player is asked for
        // sound, so a request sent before the Frame can be heard in it.
        system->Update();
        SamplePlayer::Pull(p, &mix.mixer, 0, 256);
        // Set again for each frame because Process hands its result on as the next input, which
        // leaves the two buffers exchanged.
        mix.mixer.input = &mix.buffers[0];
        mix.mixer.output = &mix.buffers[1];
        mix.mixer.time = system->GetTime();
        // A value outside the range of the samples, so a frame that is counted as produced but was
        // not written shows up in the comparison.
        for (uint32_t c = 0; c < FakeMix::kChannels; ++c)
            std::fill_n(mix.Out(c), kMixBlockFrames, 99.0f);
        SamplePlayer::Process(p, &mix.mixer, 0);
        // After Process, so Pull and Process see the same mixer time and start times count from
        // the beginning of the frame.
        system->AdvanceTime();
        const uint32_t n = mix.mixer.framesProduced;
        // Grows to the widest channel count seen and does not shrink. A frame with fewer channels
        // adds to those alone, so the channels of out can differ in length.
        out.resize(std::max<size_t>(out.size(), mix.mixer.channelCount));
        for (uint32_t c = 0; c < mix.mixer.channelCount; ++c)
            out[c].insert(out[c].end(), mix.In(c), mix.In(c) + n); // handed on as the next input
        return n;
    }

    LowAllocator allocator;
    System* system = nullptr;
    FakeMix mix;
    CreateSampleReaderParameters* parameters = nullptr;
    std::vector<uint8_t*> assets;
    std::deque<DataRef> references; // the assets' references, where they stay put
    StreamPool* pool = nullptr;
    std::vector<std::vector<uint64_t>> memory;
    std::vector<SamplePlayer*> players;
};

TEST(SamplePlayerDescriptor, RecordsAndEvents)
{
    const PlugInDescriptor& d = SamplePlayer::Descriptor();
    EXPECT_STREQ(d.name, "SamplePlayer");
    EXPECT_EQ(d.id, PlugInId("SaP0"));
    EXPECT_EQ(d.kind, kKindPlayer);
    EXPECT_EQ(d.flagB, 1);
    EXPECT_EQ(d.constructorCount, 1);
    EXPECT_EQ(d.attributeCount, 5);
    ASSERT_EQ(d.eventCount, 11);
    struct Row
    {
        const char* name;
        const char* label;
        uint8_t unit;
        double def, min, max;
        uint8_t flags;
    };
    // The first value is the constructor's; the attributes follow in the order of AttributeIndex,
    // so row i describes attribute i - 1. The bound 4194304 is 2^22, below which a float still
    // holds halves exactly, so a handle and the handle plus 0.5 stay distinct.
    const Row rows[] = {
        {"CONSTRUCTORPARAM_MAXREQUESTS", "Max queue requests", 0, 1, 1, 255, 0},
        {"ATTRIBUTE_GETCURRENTREQUEST", "Current request", 0, 0, 0, 4194304, 1},
        {"ATTRIBUTE_GETPOSITION", "Sample position", 5, 0, -1, 4194304, 1},
        {"ATTRIBUTE_GETLENGTH", "Sample length", 5, 0, -1, 4194304, 1},
        {"ATTRIBUTE_GETTIMEREMAINING", "Time remaining", 5, 0, -1, 4194304, 1},
        {"ATTRIBUTE_GETPERCENTCOMPLETE", "Percent Complete", 0, 0, 0, 100, 1},
    };
    for (uint32_t i = 0; i < 6; ++i)
    {
        const ValueDesc& v = d.values[i];
        EXPECT_STREQ(v.info->symbolicName, rows[i].name);
        EXPECT_STREQ(ValueDisplayName(v), rows[i].label);
        EXPECT_EQ(v.type, kValueFloat) << i;
        EXPECT_EQ(v.unit, rows[i].unit) << i;
        EXPECT_EQ(v.flags, rows[i].flags) << i;
        EXPECT_EQ(v.minimum, rows[i].min) << i;
        EXPECT_EQ(v.maximum, rows[i].max) << i;
        EXPECT_FLOAT_EQ(PreparedDefault(d, v).AsFloat(), float(rows[i].def)) << i;
    }
    const char* events[] = {"EVENT_PLAY",        "EVENT_DELAY",          "EVENT_EXPEL",
                            "EVENT_STOP",        "EVENT_ISREQUESTDONE",  "EVENT_ISIDLE",
                            "EVENT_GETMETADATA", "EVENT_GETDEBUGDATA",   "EVENT_GETBUFFERLEVEL",
                            "EVENT_GETREQUESTQUEUEDETAILS", "EVENT_MODIFYSTARTTIME"};
    // These are the cells a caller must supply per event: 11 for a play, 2 for a question about a
    // handle, and none for EXPEL and STOP, which may be sent with null arguments.
    const int32_t counts[] = {11, 2, 0, 0, 2, 2, 4, 4, 3, 4, 2};
    for (uint32_t e = 0; e < 11; ++e)
    {
        EXPECT_STREQ(d.events[e].info->symbolicName, events[e]);
        EXPECT_EQ(d.events[e].parameterCount, counts[e]) << e;
    }
    const char* play[] = {"PLAYPARAM_SAMPLEREADERFACTORY", "PLAYPARAM_CREATESAMPLEREADERPARAMETERS",
                          "PLAYPARAM_RELATIVESTARTTIME",   "PLAYPARAM_SEEKTIME",
                          "PLAYPARAM_METADATAREFERENCE",   "PLAYPARAM_METADATAOFFSET",
                          "PLAYPARAM_METADATATOSTRINGFN",  "PLAYPARAM_DEBUGREFERENCE",
                          "PLAYPARAM_DEBUGOFFSET",         "PLAYPARAM_DEBUGDATATOSTRINGFN",
                          "PLAYPARAM_REQUESTHANDLE"};
    for (uint32_t k = 0; k < 11; ++k)
        EXPECT_STREQ(GetEventParamRecord(d, 0, k)->info->symbolicName, play[k]) << k;
    // Event 10 is kEventModifyStartTime, whose cell 0 takes the handle; event 9 is
    // kEventGetRequestQueueDetails.
    EXPECT_STREQ(GetEventParamRecord(d, 10, 1)->info->symbolicName, "MODIFYSTARTTIMEPARAM_RELATIVESTARTTIME");
    EXPECT_STREQ(GetEventParamRecord(d, 9, 3)->info->symbolicName, "GETREQUESTQUEUEDETAILSPARAM_HIGHWATER");
}

// The first player creates the shared object in the system, and a second one must find it instead
// of adding its own, or the service would run twice per update.
TEST_F(SamplePlayerTest, PlayersShareOneServiceAndOneFactory)
{
    SamplePlayer* a = Make();
    ASSERT_NE(a, nullptr);
    void* shared = system->FindObject(PlugInId("SaP0"));
    ASSERT_NE(shared, nullptr);
    SamplePlayer* b = Make();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(system->FindObject(PlugInId("SaP0")), shared);
    bool found = false;
    // The callback captures nothing and reports through the context pointer.
    system->ForEachTimerClient(
        [](TimerClient* client, void* context) {
            if (std::string(client->name) == "SamplePlayer")
                *static_cast<bool*>(context) = true;
        },
        &found);
    EXPECT_TRUE(found);
    SndReaderFactory* factory = SndReaderFactory::GetInstance(system);
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(system->FindObject(PlugInId("SpsF")), factory);
    EXPECT_EQ(SndReaderFactory::GetInstance(system), factory);
    EXPECT_EQ(SndReaderFactory::GetInstance(nullptr), nullptr);
}

TEST_F(SamplePlayerTest, PlaysAnAssetFromMemoryBlockAfterBlock)
{
    SamplePlayer* p = Make();
    ASSERT_NE(p, nullptr);
    Asset asset;
    asset.withUserBlock = true;
    const float handle = Play(p, Ram(Build(asset)));
    EXPECT_EQ(handle, 1.0f);
    std::vector<std::vector<float>> out;
    // The 500 frames fill one mix frame and 244 frames of the next, with the border between the
    // blocks of 300 and 200 frames falling 44 frames into the second. The remaining frames must
    // add nothing.
    for (int f = 0; f < 4; ++f)
        Frame(p, out);
    ASSERT_EQ(out.size(), 2u);
    ASSERT_EQ(out[0].size(), 500u);
    // Steps of 37 reach frame 481 and so touch both blocks; the very last frame is checked on its
    // own below.
    for (uint32_t i = 0; i < 500; i += 37)
        for (uint32_t c = 0; c < 2; ++c)
            EXPECT_EQ(out[c][i], Expected(i, c)) << i;
    EXPECT_EQ(out[1][499], Expected(499, 1));
    // Done and idle: the current request reads past the handle.
    EXPECT_EQ(p->attributeValues[SamplePlayer::kCurrentRequest].AsFloat(), 1.5f);
    EXPECT_EQ(Ask(p, SamplePlayer::kEventIsRequestDone, 1.0f), 1.0f);
    EXPECT_EQ(p->attributeValues[SamplePlayer::kPercentComplete].AsFloat(), 100.0f);
}

// The reader hands its blocks out by reference, so sample data swapped while the request plays
// is what the decoder reads from then on, at the same place; each decode's pin is let go.
TEST_F(SamplePlayerTest, SampleDataSwappedWhilePlayingIsReadFromTheSwap)
{
    SamplePlayer* p = Make(1);
    ASSERT_NE(p, nullptr);
    Asset asset;
    asset.channels = 1;
    asset.blocks = {600};
    const std::vector<uint8_t> first = Build(asset);
    std::vector<uint8_t> second = first;
    // The same layout, every sample negated.
    const size_t samplesAt = first.size() - 4 - 600 * 2;
    // Overwrites the samples in place: the asset is 12 + 8 + 1200 + 4 = 1224 bytes, so they begin
    // at byte 1224 - 4 - 1200 = 20. The header and sizes stay equal, which is what lets a read go
    // on at the same offset after the swap.
    for (uint32_t i = 0; i < 600; ++i)
    {
        const uint16_t v = uint16_t(-Value(i, 0));
        second[samplesAt + 2 * i] = uint8_t(v >> 8);
        second[samplesAt + 2 * i + 1] = uint8_t(v);
    }
    Ram(first);
    uint8_t* a = assets.back();
    Ram(second, 1);
    uint8_t* b = assets.back();
    SwapBuffer owner;
    owner.Init(nullptr);
    owner.SetState(0); // staging open
    owner.SetFront(a);
    DataRef shared{nullptr, &owner, 0, 0};
    // Replaces the plain reference that Ram made; the size it stored still fits, since both assets
    // are equally long.
    parameters[0].ramAsset = &shared;
    Play(p, &parameters[0]);
    std::vector<std::vector<float>> out;
    Frame(p, out);
    ASSERT_EQ(out[0].size(), 256u);
    // No pin may remain between frames, or the swap below would find the data in use.
    EXPECT_EQ(shared.pins, 0) << "let go after each read";
    ASSERT_EQ(owner.Stage(b), 0);
    ASSERT_EQ(owner.TrySwap(), 0);
    EXPECT_EQ(owner.Front(), b);
    // The asset is a single block of 600 frames, already handed to the decoder when the swap came.
    // Frames 256 to 599 still come from the new data, so the decoder has to resolve the reference
    // at each decode and not keep the address from the first.
    Frame(p, out);
    Frame(p, out);
    ASSERT_EQ(out[0].size(), 600u);
    for (uint32_t i = 0; i < 256; ++i)
        ASSERT_EQ(out[0][i], Expected(i, 0)) << i;
    for (uint32_t i = 256; i < 600; ++i)
        ASSERT_EQ(out[0][i], -Expected(i, 0)) << "read from the swap: " << i;
    EXPECT_EQ(shared.pins, 0);
    EXPECT_EQ(shared.base, b);
    EXPECT_EQ(owner.State() & SwapBuffer::kPinMask, 0u);
}

// Handles count up and a value of 4194304 or more starts again at 1.0, a full queue or not.
TEST_F(SamplePlayerTest, HandlesCountUpAndWrapToOne)
{
    SamplePlayer* p = Make(2, 1.0f);
    ASSERT_NE(p, nullptr);
    const std::vector<uint8_t> bytes = Build(Asset{});
    // Just below the limit: the next handle is 4194303, the one after would be 4194304 and becomes
    // 1.0, and then counting goes on with 2.0.
    p->side->lastIssued = 4194302.0f;
    EXPECT_EQ(Play(p, Ram(bytes)), 4194303.0f);
    EXPECT_EQ(Play(p, Ram(bytes, 1)), 1.0f) << "the queue is full: the handle is still issued";
    EXPECT_EQ(Play(p, Ram(bytes, 2)), 2.0f);
    std::vector<std::vector<float>> out;
    Frame(p, out); // the commands run before the player goes
}

TEST_F(SamplePlayerTest, AttributesWhilePlaying)
{
    SamplePlayer* p = Make();
    Asset asset;
    asset.blocks = {4800, 4800};
    Play(p, Ram(Build(asset)));
    std::vector<std::vector<float>> out;
    Frame(p, out);
    Frame(p, out);
    EXPECT_EQ(out[0].size(), 512u);
    EXPECT_EQ(p->attributeValues[SamplePlayer::kCurrentRequest].AsFloat(), 1.0f);
    // Two frames of 256 at 48000 Hz are about 0.0107 s of the 0.2 s that 9600 frames last, which
    // leaves about 0.1893 s and makes 5.33 percent.
    EXPECT_FLOAT_EQ(p->attributeValues[SamplePlayer::kPosition].AsFloat(), 512.0f / 48000.0f);
    EXPECT_FLOAT_EQ(p->attributeValues[SamplePlayer::kLength].AsFloat(), 0.2f);
    EXPECT_FLOAT_EQ(p->attributeValues[SamplePlayer::kTimeRemaining].AsFloat(), 0.2f - 512.0f / 48000.0f);
    EXPECT_FLOAT_EQ(p->attributeValues[SamplePlayer::kPercentComplete].AsFloat(), 512.0f * 100.0f / 9600.0f);
    EXPECT_EQ(Ask(p, SamplePlayer::kEventIsRequestDone, 1.0f), 0.0f);
    ValueCell idle[2] = {};
    PlugInEvent(p, SamplePlayer::kEventIsIdle, idle);
    EXPECT_EQ(idle[0].AsFloat(), 0.0f);
    EXPECT_EQ(idle[1].AsFloat(), 0.0f);
}

TEST_F(SamplePlayerTest, AFullQueueStillReturnsAHandleReportedDoneOnceBelowTheCurrentRequest)
{
    SamplePlayer* p = Make(2, 1.0f);
    Asset asset;
    asset.blocks = {600};
    EXPECT_EQ(Play(p, Ram(Build(asset), 0)), 1.0f);
    // With room for one request this one is dropped, but its handle is used up. It is not done
    // while the current request reads 1.0.
    EXPECT_EQ(Play(p, Ram(Build(asset), 1)), 2.0f); // no free request
    std::vector<std::vector<float>> out;
    Frame(p, out);
    EXPECT_EQ(p->attributeValues[SamplePlayer::kCurrentRequest].AsFloat(), 1.0f);
    EXPECT_EQ(Ask(p, SamplePlayer::kEventIsRequestDone, 2.0f), 0.0f);
    // The first request's other 344 frames need two mix frames. The player then idles at the last
    // issued handle plus 0.5, 2.5, and since 2.0 lies below that the dropped request reads as
    // done; a caller waiting for it does not wait forever.
    for (int f = 0; f < 4; ++f)
        Frame(p, out);
    EXPECT_EQ(out[0].size(), 600u);
    EXPECT_EQ(p->attributeValues[SamplePlayer::kCurrentRequest].AsFloat(), 2.5f);
    EXPECT_EQ(Ask(p, SamplePlayer::kEventIsRequestDone, 2.0f), 1.0f);
    // The freed request takes the next play.
    EXPECT_EQ(Play(p, Ram(Build(asset), 2)), 3.0f);
    Frame(p, out);
    EXPECT_EQ(p->attributeValues[SamplePlayer::kCurrentRequest].AsFloat(), 3.0f);
}

TEST_F(SamplePlayerTest, ADelayBetweenTwoRequestsIsThatManyZeros)
{
    // The delay takes a place in the queue like any other request, so three are needed.
    SamplePlayer* p = Make(2, 3.0f);
    Asset asset;
    asset.blocks = {300};
    Play(p, Ram(Build(asset), 0));
    EXPECT_EQ(Delay(p, 0.5f), 2.0f);
    Play(p, Ram(Build(asset), 1));
    std::vector<std::vector<float>> out;
    std::vector<uint32_t> frames;
    // The 24600 frames need at least 97 mix frames, and more where one ends short at a change of
    // request; 110 leaves room for that.
    for (int f = 0; f < 110; ++f)
        frames.push_back(Frame(p, out));
    // 300 frames, 24000 zeros, 300 frames.
    uint32_t total = 0;
    for (uint32_t n : frames)
        total += n;
    EXPECT_EQ(total, 300u + 24000u + 300u);
    ASSERT_EQ(out[0].size(), 24600u);
    EXPECT_EQ(out[0][299], Expected(299, 0));
    for (uint32_t i = 300; i < 24300; ++i)
        ASSERT_EQ(out[0][i], 0.0f) << i;
    EXPECT_EQ(out[0][24300], Expected(0, 0));
    // The delay is one channel: the second channel has only the two assets.
    ASSERT_EQ(out[1].size(), 600u);
    EXPECT_EQ(out[1][599], Expected(299, 1));
    EXPECT_EQ(p->attributeValues[SamplePlayer::kCurrentRequest].AsFloat(), 3.5f);
}

TEST_F(SamplePlayerTest, IdleAfterRequestSevenReadsSevenAndAHalf)
{
    SamplePlayer* p = Make(2, 2.0f);
    Asset asset;
    asset.blocks = {100};
    std::vector<std::vector<float>> out;
    for (uint32_t i = 0; i < 7; ++i)
    {
        EXPECT_EQ(Play(p, Ram(Build(asset), i)), float(i + 1));
        // One frame plays the 100 frames, and the others let the request be retired before the
        // next play, so the two places never fill up.
        for (int f = 0; f < 3; ++f)
            Frame(p, out);
    }
    EXPECT_EQ(out[0].size(), 700u);
    EXPECT_EQ(p->attributeValues[SamplePlayer::kCurrentRequest].AsFloat(), 7.5f);
    ValueCell idle[2] = {};
    PlugInEvent(p, SamplePlayer::kEventIsIdle, idle);
    EXPECT_EQ(idle[0].AsFloat(), 1.0f);
    EXPECT_GT(idle[1].AsFloat(), 0.0f);
    ValueCell details[4] = {};
    PlugInEvent(p, SamplePlayer::kEventGetRequestQueueDetails, details);
    // The last handle issued is 7. The last cell, the high water mark, stays at 1 because each
    // request was done before the next was queued.
    EXPECT_EQ(details[0].AsFloat(), 7.0f);
    EXPECT_EQ(details[1].AsFloat(), 2.0f);
    EXPECT_EQ(details[2].AsFloat(), 2.0f);
    EXPECT_EQ(details[3].AsFloat(), 1.0f);
}

TEST_F(SamplePlayerTest, FormatsOutsideTheLimitsEndTheRequestWithoutSound)
{
    struct Case
    {
        uint32_t channels, rate;
        bool plays;
    };
    // Both rate limits are inclusive. The mono asset at 22050 still gives exactly 100 frames, as
    // the player passes frames on at the asset's own rate and does not resample.
    const Case cases[] = {
        {3, 48000, false},  // above the player's channels
        {2, 3999, false},   {2, 4000, true}, {2, 200000, true}, {2, 200001, false},
        {1, 22050, true},
    };
    for (const Case& c : cases)
    {
        // A new player for each case, so its handle is 1 and a refused request still has to bring
        // the current request to 1.5.
        SamplePlayer* p = Make(2);
        Asset asset;
        asset.channels = c.channels;
        asset.rate = c.rate;
        asset.blocks = {100};
        Play(p, Ram(Build(asset)));
        std::vector<std::vector<float>> out;
        uint32_t total = 0;
        for (int f = 0; f < 4; ++f)
            total += Frame(p, out);
        EXPECT_EQ(total, c.plays ? 100u : 0u) << c.channels << " " << c.rate;
        EXPECT_EQ(p->attributeValues[SamplePlayer::kCurrentRequest].AsFloat(), 1.5f);
    }
    // A header that cannot be read, and an asset not in memory (no reader): done, silent.
    SamplePlayer* p = Make(2);
    // The block claims 5 bytes, its word and a single byte of header, while the fixed fields need
    // 8.
    std::vector<uint8_t> bad = {'H', 0, 0, 5, 0x10};
    Play(p, Ram(bad, 0));
    CreateSampleReaderParameters none{};
    none.streamFileName = "voice.snd";
    // Copied into the low block because the address goes into an event cell; the local variable
    // may lie too high for that. The entry names a file while the test makes no stream pool.
    parameters[1] = none;
    EXPECT_EQ(Play(p, &parameters[1]), 2.0f);
    std::vector<std::vector<float>> out;
    uint32_t total = 0;
    for (int f = 0; f < 3; ++f)
        total += Frame(p, out);
    EXPECT_EQ(total, 0u);
    EXPECT_EQ(p->attributeValues[SamplePlayer::kCurrentRequest].AsFloat(), 2.5f);
    EXPECT_EQ(Ask(p, SamplePlayer::kEventIsRequestDone, 2.0f), 1.0f);
}

TEST_F(SamplePlayerTest, DetailsOfALiveRequest)
{
    SamplePlayer* p = Make();
    Asset asset;
    asset.blocks = {4800, 4800};
    const std::vector<uint8_t> bytes = Build(asset);
    Play(p, Ram(bytes));
    std::vector<std::vector<float>> out;
    Frame(p, out);
    // After one frame of the 9600 the request is still live, so its details are found. Handle 9
    // was not issued, and asking for it gives a null buffer.
    ValueCell meta[4] = {ValueCell::FromFloat(1.0f)};
    PlugInEvent(p, SamplePlayer::kEventGetMetadata, meta);
    EXPECT_EQ(meta[1].AsPointer(), assets.back());
    EXPECT_EQ(meta[2].AsUnsigned(), 12u);
    ValueCell debug[4] = {ValueCell::FromFloat(1.0f)};
    PlugInEvent(p, SamplePlayer::kEventGetDebugData, debug);
    EXPECT_EQ(debug[2].AsUnsigned(), 34u);
    ValueCell unknown[4] = {ValueCell::FromFloat(9.0f)};
    PlugInEvent(p, SamplePlayer::kEventGetMetadata, unknown);
    EXPECT_EQ(unknown[1].AsPointer(), nullptr);
    ValueCell level[3] = {ValueCell::FromFloat(1.0f)};
    PlugInEvent(p, SamplePlayer::kEventGetBufferLevel, level);
    // The asset is 12 + 2 * 19208 + 4 = 38432 bytes. Being in memory, it counts as a whole and as
    // fully buffered.
    EXPECT_GE(level[1].AsFloat(), float(bytes.size()));
    EXPECT_EQ(level[2].AsFloat(), 1.0f);
}

TEST_F(SamplePlayerTest, StartTimesAndTheirChange)
{
    SamplePlayer* p = Make();
    Asset asset;
    asset.blocks = {400};
    // 300 frames from now: one frame of waiting, then 44 zeros.
    Play(p, Ram(Build(asset)), 300.0f / 48000.0f);
    std::vector<std::vector<float>> out;
    // The start lies at frame 300, past the first mix frame, which is therefore empty and not
    // filled with zeros. The second covers frames 256 to 511: 44 zeros up to the start, then 212
    // frames of the asset.
    EXPECT_EQ(Frame(p, out), 0u);
    EXPECT_EQ(Frame(p, out), 256u);
    for (uint32_t i = 0; i < 44; ++i)
        EXPECT_EQ(out[0][i], 0.0f);
    EXPECT_EQ(out[0][44], Expected(0, 0));
    // A start time moved later before it came.
    Play(p, Ram(Build(asset), 1), 1.0f);
    ValueCell change[2] = {ValueCell::FromFloat(2.0f), ValueCell::FromFloat(600.0f / 48000.0f)};
    PlugInEvent(p, SamplePlayer::kEventModifyStartTime, change);
    out.clear();
    uint32_t total = 0;
    // From frame 512 the mix frames give 188, 0, 256, 232, 0 and 0. The third covers 1024 to 1279
    // and so holds 88 zeros and 168 frames of the asset.
    for (int f = 0; f < 6; ++f)
        total += Frame(p, out);
    // The rest of the first (188 frames); the second starts 600 frames after the play, 88
    // frames into the third frame from here, instead of a second later.
    EXPECT_EQ(total, 188u + 88u + 400u);
    ASSERT_EQ(out[0].size(), 676u);
    EXPECT_EQ(out[0][187], Expected(399, 0));
    EXPECT_EQ(out[0][188], 0.0f);
    EXPECT_EQ(out[0][275], 0.0f);
    EXPECT_EQ(out[0][276], Expected(0, 0));
    EXPECT_EQ(out[1][675], Expected(399, 1));
}

TEST_F(SamplePlayerTest, StopRampsTheLastValuesToZero)
{
    SamplePlayer* p = Make();
    Asset asset;
    asset.blocks = {4800};
    Play(p, Ram(Build(asset)));
    std::vector<std::vector<float>> out;
    Frame(p, out);
    // The ramp starts from the last sample put out, here 9345 / 32768 or about 0.285. Zero would
    // make the checks below pass without a ramp.
    const float last = out[0][255];
    ASSERT_NE(last, 0.0f);
    PlugInEvent(p, SamplePlayer::kEventStop, nullptr);
    out.clear();
    // kDeclickFrames long, with frame k at last * (15 - k) / 16: about 0.267 first, 0.143 at frame
    // 7, and exactly zero at frame 15, so the sound ends without a step.
    EXPECT_EQ(Frame(p, out), 16u);
    EXPECT_NEAR(out[0][0], last * 15.0f / 16.0f, 1e-6);
    EXPECT_NEAR(out[0][7], last * 8.0f / 16.0f, 1e-6);
    EXPECT_EQ(out[0][15], 0.0f);
    out.clear();
    EXPECT_EQ(Frame(p, out), 0u);
    EXPECT_EQ(p->attributeValues[SamplePlayer::kCurrentRequest].AsFloat(), 1.5f);
    // A second stop has nothing left to ramp.
    PlugInEvent(p, SamplePlayer::kEventStop, nullptr);
    EXPECT_EQ(Frame(p, out), 0u);
}

// Counts what the player asks of its readers.
struct ReaderCalls
{
    uint32_t starts = 0, destroys = 0, releases = 0;
    // The values of -1 are ones the test does not pass, so a field still at -1 shows that the call
    // was not made.
    float priority = -1.0f;
    double seek = -1.0;
};
// Global because the factory builds the reader with no link back to the test; it outlives the
// readers and is reset when the test begins.
ReaderCalls g_readerCalls;

class CountingReader final : public ISampleReader
{
public:
    void Start(SamplePlayer*, float priority, double seek) override
    {
        ++g_readerCalls.starts;
        g_readerCalls.priority = priority;
        g_readerCalls.seek = seek;
    }
    uint32_t GetFormat(SampleReaderFormat* format) override
    {
        *format = {PlugInId("P6B0"), 48000.0f, 1, 0, -1};
        return kReaderReady;
    }
    uint32_t GetSeekInfo(SampleSeekInfo* info) override
    {
        *info = SampleSeekInfo{};
        // Ready until the block has been handed out, then failed, which tells the player that
        // nothing follows and the request can end.
        return m_blocks < 1 ? kReaderReady : kReaderFailed;
    }
    uint32_t NextBlock(SampleBlock* block) override
    {
        // The first call hands out the single block, the later ones report the end of the pass.
        // The block is 8192 bytes, 4096 mono samples of 16 bits. It has no data reference, so the
        // bytes are read straight from m_data, and the reader must stay alive until ReleaseBlock.
        if (m_blocks++ > 0)
            return kReaderFailed;
        *block = {this, nullptr, m_data, sizeof m_data, 4096};
        return kReaderReady;
    }
    void ReleaseBlock(void*) override { ++g_readerCalls.releases; }
    void SetPriority(float priority) override { g_readerCalls.priority = priority; }
    void GetBufferLevel(uint32_t* bytes, uint8_t* full) override
    {
        *bytes = 7;
        *full = 0;
    }
    void StopLooping() override {}
    void Destroy() override
    {
        ++g_readerCalls.destroys;
        // Runs the destructor without freeing anything, as the storage belongs to whoever supplied
        // it. The object must not be touched afterwards.
        this->~CountingReader();
    }

private:
    uint32_t m_blocks = 0;
    uint8_t m_data[8192] = {};
};
class CountingFactory final : public ISampleReaderFactory
{
public:
    ISampleReader* CreateReader(const CreateSampleReaderParameters*, void*, uint32_t bytes) override
    {
        // Ignores the storage offered, since the reader with its 8192 bytes of data is far larger
        // than kReaderStorageBytes. Places are used in rotation, so a fifth reader is built over
        // the first and no more than four may be alive at a time.
        return bytes >= 16 ? new (m_readers[m_next++ % 4]) CountingReader() : nullptr;
    }
    void DestroyReader(ISampleReader* reader) override { reader->Destroy(); }

private:
    alignas(16) uint8_t m_readers[4][sizeof(CountingReader)];
    uint32_t m_next = 0;
};

TEST_F(SamplePlayerTest, ReadersAreStartedGivenThePriorityAndDestroyedWhenDone)
{
    g_readerCalls = ReaderCalls{};
    SamplePlayer* p = Make(2);
    // Taken from the low allocator because its address goes through an event cell.
    auto* factory = new (allocator.Allocate(sizeof(CountingFactory), "factory", 0)) CountingFactory();
    ValueCell args[SamplePlayer::kPlayParamCount] = {};
    args[SamplePlayer::kPlayFactory] = ValueCell::FromPointer(factory);
    // The entry is left unfilled; this factory does not read it.
    args[SamplePlayer::kPlayParameters] = ValueCell::FromPointer(parameters);
    args[SamplePlayer::kPlaySeekTime] = ValueCell::FromFloat(0.25f);
    PlugInEvent(p, SamplePlayer::kEventPlay, args);
    std::vector<std::vector<float>> out;
    Frame(p, out);
    EXPECT_EQ(g_readerCalls.starts, 1u);
    EXPECT_EQ(g_readerCalls.priority, 100.0f);
    EXPECT_EQ(g_readerCalls.seek, 0.25);
    ValueCell level[3] = {ValueCell::FromFloat(1.0f)};
    PlugInEvent(p, SamplePlayer::kEventGetBufferLevel, level);
    EXPECT_EQ(level[1].AsFloat(), 7.0f + 8192.0f); // the reader's and the block in the decoder
    EXPECT_EQ(level[2].AsFloat(), 0.0f);
    // The service compares this with the priority last applied and tells the readers when the two
    // differ. The next Frame makes no call, as they are equal again.
    p->priorityNow = 40.0f;
    Frame(p, out);
    EXPECT_EQ(g_readerCalls.priority, 40.0f);
    g_readerCalls.priority = -1.0f;
    Frame(p, out);
    EXPECT_EQ(g_readerCalls.priority, -1.0f); // told once
    // The 4096 samples take 16 mix frames. The rest give the player time to release the block and
    // then destroy the reader, each exactly once.
    for (int f = 0; f < 20; ++f)
        Frame(p, out);
    EXPECT_EQ(out[0].size(), 4096u);
    EXPECT_EQ(g_readerCalls.releases, 1u);
    EXPECT_EQ(g_readerCalls.destroys, 1u);
    // The count of destroyed readers matters here: a live reader would lie inside the memory freed
    // next.
    factory->~CountingFactory();
    allocator.Free(factory, 0);
}

TEST_F(SamplePlayerTest, ALoopingAssetLoopsUntilStopped)
{
    SamplePlayer* p = Make();
    Asset asset;
    asset.blocks = {200, 200};
    // The loop starts inside the second block, which begins at frame 200, so the 50 frames before
    // it must be dropped on each pass.
    asset.loopStart = 250;
    Play(p, Ram(Build(asset)));
    std::vector<std::vector<float>> out;
    for (int f = 0; f < 4; ++f)
        Frame(p, out);
    // All four mix frames are full, so a loop leaves no gap: 400 frames, four passes of 150, and
    // 24 frames of a fifth. The request is still playing when TearDown releases the player.
    ASSERT_EQ(out[0].size(), 1024u);
    // 0..399, then 250..399 again and again.
    EXPECT_EQ(out[0][399], Expected(399, 0));
    EXPECT_EQ(out[0][400], Expected(250, 0));
    EXPECT_EQ(out[1][549], Expected(399, 1));
    EXPECT_EQ(out[1][550], Expected(250, 1));
    EXPECT_EQ(p->attributeValues[SamplePlayer::kCurrentRequest].AsFloat(), 1.0f);
}
// A streamed asset: the 'H' block of the first read gives the format, its 'D' blocks play, and a
// looping asset reads its loop section again and again, three reads in flight at most.
TEST_F(SamplePlayerTest, AStreamedAssetPlaysThroughItsPoolAndLoopsByRereading)
{
    constexpr uint32_t kGuid = 0x4D555343; // "MUSC"
    // The pool has one slot, so the second round can play only if the first player gave it back.
    pool = StreamPool::CreateInstance(kGuid, 1, 8192, 2, system, nullptr);
    ASSERT_NE(pool, nullptr);
    for (const bool loops : {false, true})
    {
        SCOPED_TRACE(loops);
        SamplePlayer* p = Make();
        Asset asset;
        asset.storage = 1;
        asset.blocks = {300, 300, 300};
        asset.loopStart = loops ? 300 : -1;
        std::vector<uint8_t> bytes = Build(asset);
        // The loop's block, the second, follows the 'H' block and the first.
        asset.loopByteOffset = (uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3]) + 8 + 300 * 4;
        bytes = Build(asset);
        // Filler ahead of the asset, matched by the file offset of 100, so a read that ignores the
        // offset does not find a header.
        std::string file(100, '\xEE');
        file.append(bytes.begin(), bytes.end());
        WriteHostFile("music.sns", file);
        const float handle = Play(p, Streamed("C:/music.sns", kGuid, 100));
        const size_t want = loops ? 900u + 4 * 600u : 900u;
        std::vector<std::vector<float>> out;
        FramesUntil(p, out, want);
        ASSERT_EQ(out.size(), 2u);
        ASSERT_GE(out[0].size(), want);
        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t i = 0; i < 900; ++i)
                ASSERT_EQ(out[c][i], Expected(i, c)) << i;
        if (loops)
        {
            for (uint32_t k = 0; k < 4; ++k)
                for (uint32_t i = 0; i < 600; ++i)
                    ASSERT_EQ(out[1][900 + 600 * k + i], Expected(300 + i, 1)) << k << " " << i;
            EXPECT_EQ(pool->slots[0].inUse, 1);
        }
        else
        {
            // The last samples have been put out, but the reader is retired by a later service
            // pass.
            for (int i = 0; i < 3; ++i)
                Frame(p, out);
            EXPECT_EQ(out[0].size(), 900u) << "nothing after the end";
            EXPECT_EQ(Ask(p, SamplePlayer::kEventIsRequestDone, handle), 1.0f);
            EXPECT_EQ(pool->slots[0].inUse, 0) << "the retired reader gave its slot back";
        }
        // Released here to check that the slot comes back even in the middle of a loop. The player
        // is then taken off the list, as TearDown would otherwise release it a second time.
        SamplePlayer::OnRelease(p);
        players.pop_back();
        EXPECT_EQ(pool->slots[0].inUse, 0);
    }
}

// The stream pool takes a lower-priority player's slot for a more urgent one: the first player
// stops as on EVENT_STOP, and the second plays through the slot.
TEST_F(SamplePlayerTest, AMoreUrgentStreamTakesTheSlotAndStopsThePlayerHoldingIt)
{
    constexpr uint32_t kGuid = 0x53504543; // "SPEC"
    pool = StreamPool::CreateInstance(kGuid, 1, 8192, 2, system, nullptr);
    ASSERT_NE(pool, nullptr);
    Asset asset;
    asset.storage = 1;
    asset.blocks = {400, 400, 400, 400};
    const std::vector<uint8_t> bytes = Build(asset);
    WriteHostFile("long.sns", std::string(bytes.begin(), bytes.end()));
    SamplePlayer* low = Make();
    SamplePlayer* high = Make();
    // Both fields are set alike, so no change of priority is pending and the pool compares 10 with
    // 50.
    low->priorityNow = low->priorityApplied = 10.0f;
    high->priorityNow = high->priorityApplied = 50.0f;
    const float first = Play(low, Streamed("C:/long.sns", kGuid, 0, 0));
    std::vector<std::vector<float>> lowOut, highOut;
    FramesUntil(low, lowOut, 512);
    ASSERT_GE(lowOut[0].size(), 512u);
    EXPECT_EQ(pool->slots[0].owner, uintptr_t(low));
    Play(high, Streamed("C:/long.sns", kGuid, 0, 1));
    // Frame mixes the second player alone, but its update services every player of the system. The
    // first one is stopped meanwhile, and its ramp waits until it is mixed again.
    FramesUntil(high, highOut, 1600);
    ASSERT_EQ(highOut.size(), 2u);
    ASSERT_EQ(highOut[0].size(), 1600u);
    for (uint32_t i = 0; i < 1600; i += 7)
        ASSERT_EQ(highOut[0][i], Expected(i, 0)) << i;
    EXPECT_EQ(pool->slots[0].owner, uintptr_t(high));
    // The evicted player ramps out and plays no more.
    const size_t before = lowOut[0].size();
    for (int i = 0; i < 4; ++i)
        Frame(low, lowOut);
    // The 16 frames are a ceiling for the ramp; samples of the stream beyond it would exceed the
    // bound.
    EXPECT_LE(lowOut[0].size(), before + SamplePlayer::kDeclickFrames);
    EXPECT_EQ(Ask(low, SamplePlayer::kEventIsRequestDone, first), 1.0f);
}

// The factory streams only from a name it can copy and open; a failed stream ends its request.
TEST_F(SamplePlayerTest, StreamedRequestsWithoutAUsableNameOrPoolEnd)
{
    SamplePlayer* p = Make();
    SndReaderFactory* factory = SndReaderFactory::GetInstance(system);
    alignas(16) uint8_t storage[SamplePlayer::kReaderStorageBytes];
    // The two sides of the limit: 254 characters are accepted and 255 refused.
    const std::string longest(254, 'a'), tooLong(255, 'a');
    CreateSampleReaderParameters params{};
    params.streamFileName = longest.c_str();
    ISampleReader* reader = factory->CreateReader(&params, storage, sizeof storage);
    ASSERT_NE(reader, nullptr) << "254 characters are a name";
    // Destroyed without having been started, which a reader has to allow.
    factory->DestroyReader(reader);
    for (const char* name : {tooLong.c_str(), "", static_cast<const char*>(nullptr)})
    {
        params.streamFileName = name;
        EXPECT_EQ(factory->CreateReader(&params, storage, sizeof storage), nullptr);
    }
    params.streamFileName = "C:/none.sns";
    EXPECT_EQ(factory->CreateReader(&params, storage, 64), nullptr) << "storage too small";
    // No pool with the GUID: the request ends without sound.
    const float handle = Play(p, Streamed("C:/none.sns", 0x12345678, 0));
    std::vector<std::vector<float>> out;
    // With no pool to read from, the request still has to end, so a caller polling its handle gets
    // an answer.
    for (int i = 0; i < 4; ++i)
        Frame(p, out);
    EXPECT_TRUE(out.empty() || out[0].empty());
    EXPECT_EQ(Ask(p, SamplePlayer::kEventIsRequestDone, handle), 1.0f);
    // A file with no 'H' block first: no format, the request ends.
    constexpr uint32_t kGuid = 0x42414421; // "BAD!"
    pool = StreamPool::CreateInstance(kGuid, 1, 8192, 2, system, nullptr);
    ASSERT_NE(pool, nullptr);
    std::vector<uint8_t> headless = Build(Asset{});
    // Removes the 'H' block by the size in its first word, 12 bytes here, so the file begins with
    // a 'D' block.
    headless.erase(headless.begin(), headless.begin() + (uint32_t(headless[1]) << 16 | uint32_t(headless[2]) << 8 | headless[3]));
    WriteHostFile("headless.sns", std::string(headless.begin(), headless.end()));
    const float second = Play(p, Streamed("C:/headless.sns", kGuid, 0));
    // The file is read while the frames run, so the loop waits for the answer; 200 rounds bound
    // it, and the check below reports a request that did not end.
    for (int i = 0; i < 200 && Ask(p, SamplePlayer::kEventIsRequestDone, second) == 0.0f; ++i)
    {
        Frame(p, out);
        platform::SleepMs(1);
    }
    EXPECT_EQ(Ask(p, SamplePlayer::kEventIsRequestDone, second), 1.0f);
    EXPECT_TRUE(out.empty() || out[0].empty());
    // A request reads as done before its reader is retired; these passes let the slot go back to
    // the pool.
    for (int i = 0; i < 3; ++i)
        Frame(p, out);
    EXPECT_EQ(pool->slots[0].inUse, 0);
}
} // namespace
} // namespace ko::audio::core
