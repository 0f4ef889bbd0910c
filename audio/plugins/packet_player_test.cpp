/*
 * Drives one PacketPlayer by hand against a fake mix and compares its output with samples the
 * tests can compute again. Play and Submit raise events whose effect shows once the command buffer
 * has run, which Tick does before it calls Service to create the decoder and hand packets over.
 * Frame then makes one Pull and one Process call and appends the result to the caller's vectors.
 * Packets and their data live in a block of low memory that the fixture keeps until the player is
 * released.
 */
#include "audio/plugins/packet_player.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "audio/codecs/decoder_rows.h"
#include "audio/core/audio_core_test_support.h"
#include "audio/plugins/plugin_test_support.h"
#include "platform/virtual_memory.h"

namespace ko::audio::core
{
namespace
{

// The 16-bit little-endian decoder's scale.
const float kScale = float(1.0 / 32768.0 + 1.0 / 1073741824.0);

// A repeatable sample for frame i and channel c, between -30000 and 29999 so that it fits 16 bits.
// Value(1, 1) is 7919 + 4099 - 30000 = -17982. Neighbouring frames and the two channels differ, so
// swapped or shifted samples show.
int16_t Value(uint32_t i, uint32_t c)
{
    return int16_t(int32_t((i * 7919u + c * 4099u) % 60000u) - 30000);
}

class PacketPlayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rig = std::make_unique<SystemRig>(1 << 14);
        rig->system->SetSampleRate(48000.0f);
        // The 16-bit decoder; the float one only where a test registers it.
        ASSERT_NE(RegisterDecoder(GetDecoderRegistry(rig->system), FindDecoderRow(PlugInId("P6L0"))), nullptr);
        mix.mixer.system = rig->system;
        low = static_cast<uint8_t*>(platform::AllocateLow(kLowBytes));
        const PlugInSpec plugIn = {nullptr, &PacketPlayer::Descriptor(), 2};
        // The size is in bytes and the vector holds 8-byte words: dividing rounds down, and the
        // two extra words cover the remainder with room to spare. The words also give the instance
        // 8-byte alignment.
        memory.assign(PacketPlayer::GetInstanceSize(&plugIn) / 8 + 2, 0);
        p = static_cast<PacketPlayer*>(InitInstance(memory.data(), nullptr, rig->system, plugIn, 0));
        ASSERT_NE(p, nullptr);
    }
    // The order matters: the player goes first, while the system it was made with still exists,
    // and the low memory goes last because queued packets point into it.
    void TearDown() override
    {
        PacketPlayer::OnRelease(p);
        rig.reset();
        platform::Release(low, kLowBytes);
    }
    // Packet k in low memory with frames of 16-bit little-endian stereo from sample first on.
    AudioPacket* Packet(uint32_t k, uint32_t first, uint32_t frames, uint32_t extraBytes = 0)
    {
        // Headers sit 64 bytes apart in the first 4096 bytes, and each packet's data has 4096
        // bytes of its own after them. Packet 1 has its header at 64 and its data at 8192. That
        // allows 1024 stereo frames per packet and k up to 30 within kLowBytes.
        auto* packet = reinterpret_cast<AudioPacket*>(low + k * 64);
        uint8_t* data = low + 4096 + k * 4096;
        for (uint32_t i = 0; i < frames; ++i)
            for (uint32_t c = 0; c < 2; ++c)
            {
                // The unsigned copy keeps the bit pattern for the shift: -17982 becomes 0xB9C2,
                // stored as C2 then B9.
                const uint16_t v = uint16_t(Value(first + i, c));
                data[(i * 2 + c) * 2] = uint8_t(v);
                data[(i * 2 + c) * 2 + 1] = uint8_t(v >> 8);
            }
        *packet = AudioPacket{frames * 4 + extraBytes, 0, data, nullptr};
        return packet;
    }
    void Play(float format, float rate, float channels)
    {
        ValueCell args[3] = {ValueCell::FromFloat(format), ValueCell::FromFloat(rate), ValueCell::FromFloat(channels)};
        PlugInEvent(p, PacketPlayer::kEventPlay, args);
    }
    void Submit(AudioPacket* packet)
    {
        ValueCell arg = ValueCell::FromPointer(packet);
        PlugInEvent(p, PacketPlayer::kEventSubmit, &arg);
    }
    // Reads the answer from the second cell right after the event, with no command buffer run
    // between: 1 when the client owns the packet, 0 while the player holds it.
    float Done(const AudioPacket* packet)
    {
        ValueCell args[2] = {ValueCell::FromPointer(packet), {}};
        PlugInEvent(p, PacketPlayer::kEventIsPacketDone, args);
        return args[1].AsFloat();
    }
    void Tick()
    {
        // Commands run first, so that Service already sees the new format and the pending packets
        // in the same tick.
        rig->system->commandBuffer.Execute();
        PacketPlayer::Service(p, 0.0f);
    }
    // Returns the frames made in this call and keeps Process's own result in last. Samples are
    // appended, so an index into out counts from the first frame since out was last cleared.
    uint32_t Frame(std::vector<std::vector<float>>& out, uint32_t wanted = 256)
    {
        // Process exchanges the buffers, so the output has to be set again before each call.
        mix.mixer.output = &mix.buffers[1];
        PacketPlayer::Pull(p, &mix.mixer, 0, int32_t(wanted));
        last = PacketPlayer::Process(p, &mix.mixer, 0);
        const uint32_t n = mix.mixer.framesProduced;
        out.resize(2);
        // The channel count can be one after an announcement; the second vector then gets nothing.
        for (uint32_t c = 0; c < mix.mixer.channelCount && c < 2; ++c)
            out[c].insert(out[c].end(), mix.In(c), mix.In(c) + n); // handed on as the next input
        return n;
    }

    static constexpr size_t kLowBytes = 1 << 17;
    std::unique_ptr<SystemRig> rig;
    FakeMix mix;
    uint8_t* low = nullptr;
    std::vector<uint64_t> memory;
    PacketPlayer* p = nullptr;
    uint32_t last = 0;
};

TEST(PacketPlayerDescriptor, Vocabulary)
{
    const PlugInDescriptor& d = PacketPlayer::Descriptor();
    EXPECT_STREQ(d.name, "PacketPlayer");
    EXPECT_EQ(d.id, PlugInId("PPl0"));
    EXPECT_EQ(d.kind, kKindPlayer);
    ASSERT_EQ(d.attributeCount, 1);
    ASSERT_EQ(d.eventCount, 4);
    EXPECT_STREQ(d.values[0].info->symbolicName, "ATTRIBUTE_GETTIMEPLAYED");
    EXPECT_STREQ(ValueDisplayName(d.values[0]), "Time played");
    EXPECT_EQ(d.values[0].type, kValueDouble);
    EXPECT_STREQ(UnitDisplayName(d.values[0]), "seconds");
    const char* events[] = {"EVENT_PLAY", "EVENT_STOP", "EVENT_SUBMIT", "EVENT_ISPACKETDONE"};
    const char* labels[] = {"PacketPlayer", "Stop", "Submit", "Is Packet Done"};
    for (uint32_t e = 0; e < 4; ++e)
    {
        EXPECT_STREQ(d.events[e].info->symbolicName, events[e]);
        EXPECT_STREQ(EventDisplayName(d, e), labels[e]);
    }
    struct Row
    {
        const char* name;
        const char* label;
        double def, min, max;
    };
    const Row play[] = {{"PLAYPARAM_FORMAT", "Sample format", 1, 0, 1},
                        {"PLAYPARAM_SAMPLERATE", "Sample rate", 48000, 0, 192000},
                        {"PLAYPARAM_NUMCHANNELS", "Number of channels", 1, 0, 8}};
    for (uint32_t k = 0; k < 3; ++k)
    {
        const ValueDesc& v = *GetEventParamRecord(d, 0, k);
        EXPECT_STREQ(v.info->symbolicName, play[k].name);
        EXPECT_STREQ(ValueDisplayName(v), play[k].label);
        // The default is read after PreparedDefault has turned it into a cell, while the limits
        // come straight from the record.
        EXPECT_FLOAT_EQ(PreparedDefault(d, v).AsFloat(), float(play[k].def));
        EXPECT_EQ(v.minimum, play[k].min);
        EXPECT_EQ(v.maximum, play[k].max);
    }
    EXPECT_STREQ(GetEventParamRecord(d, 0, 0)->info->enumeration->values[1].displayName,
                 "Floating point interleaved host native");
    EXPECT_STREQ(GetEventParamRecord(d, 2, 0)->info->symbolicName, "SUBMITPARAM_PACKET");
    // Parameter 1 of this event is the cell that Done reads its answer from.
    EXPECT_STREQ(GetEventParamRecord(d, 3, 1)->info->symbolicName, "ISPACKETDONEPARAM_ISPACKETDONE");
}

TEST_F(PacketPlayerTest, PacketsPlayInOrderAndFinish)
{
    EXPECT_STREQ(p->timer.name, "PacketPlayer");
    EXPECT_EQ(p->timerClient, &p->timer);
    AudioPacket* a = Packet(0, 0, 300);
    AudioPacket* b = Packet(1, 300, 100);
    AudioPacket* never = Packet(2, 0, 10);
    // A packet that was never submitted counts as done.
    EXPECT_EQ(Done(never), 1.0f);
    Play(0.0f, 48000.0f, 2.0f);
    Submit(a);
    Submit(b);
    rig->system->commandBuffer.Execute();
    EXPECT_EQ(Done(a), 0.0f); // pending
    PacketPlayer::Service(p, 0.0f);
    EXPECT_EQ(p->state, uint8_t(PacketPlayer::kPlaying));
    ASSERT_NE(p->decoder, nullptr);
    EXPECT_EQ(Done(a), 0.0f); // handed to the decoder
    std::vector<std::vector<float>> out;
    uint32_t total = 0;
    // Four calls ask for 1024 frames, more than the 400 queued, so the total shows that the player
    // stops by itself.
    for (int f = 0; f < 4; ++f)
    {
        total += Frame(out);
        Tick();
    }
    EXPECT_EQ(total, 400u);
    ASSERT_EQ(out[0].size(), 400u);
    // Packet b starts at sample 300, so one formula holds across the seam between the packets; the
    // steps of 23 land on 299 and 322, either side of it.
    for (uint32_t i = 0; i < 400; i += 23)
        for (uint32_t c = 0; c < 2; ++c)
            EXPECT_EQ(out[c][i], float(Value(i, c)) * kScale) << i;
    EXPECT_EQ(Done(a), 1.0f);
    EXPECT_EQ(Done(b), 1.0f);
    EXPECT_DOUBLE_EQ(p->attributeValues[0].AsDouble(), 400.0 / 48000.0);
    EXPECT_EQ(p->external->bytesSubmitted, 1600u);
    // Nothing left: no output.
    EXPECT_EQ(Frame(out), 0u);
    EXPECT_EQ(last, 0u);
}

TEST_F(PacketPlayerTest, EmptyPacketsFinishAtOnceAndBytesCountWholeFrames)
{
    Play(0.0f, 48000.0f, 2.0f);
    AudioPacket* empty = Packet(0, 0, 0);
    AudioPacket* ragged = Packet(1, 0, 2, 2); // 10 bytes: two frames and a half
    Submit(empty);
    Submit(ragged);
    Tick();
    std::vector<std::vector<float>> out;
    EXPECT_EQ(Frame(out), 2u);
    EXPECT_EQ(Done(empty), 1.0f);
    EXPECT_EQ(Done(ragged), 1.0f);
    EXPECT_EQ(out[1][1], float(Value(1, 1)) * kScale);
    // The count takes the packet's size as given, with the half frame that is never played: 10,
    // not 8.
    EXPECT_EQ(p->external->bytesSubmitted, 10u);
}

TEST_F(PacketPlayerTest, EmptyPacketsAfterTheLastFramesFinishInTheSameCall)
{
    Play(0.0f, 48000.0f, 2.0f);
    AudioPacket* a = Packet(0, 0, 100);
    AudioPacket* e1 = Packet(1, 0, 0);
    AudioPacket* e2 = Packet(2, 0, 0);
    AudioPacket* b = Packet(3, 100, 50);
    for (AudioPacket* q : {a, e1, e2, b})
        Submit(q);
    Tick();
    std::vector<std::vector<float>> out;
    // Exactly the length of a is asked for. The empty packets behind it must finish without
    // waiting for another call, while b stays queued.
    EXPECT_EQ(Frame(out, 100), 100u);
    EXPECT_EQ(Done(a), 1.0f);
    EXPECT_EQ(Done(e1), 1.0f);
    EXPECT_EQ(Done(e2), 1.0f);
    EXPECT_EQ(Done(b), 0.0f);
    EXPECT_EQ(Frame(out), 50u);
    EXPECT_EQ(out[0][120], float(Value(120, 0)) * kScale);
}

TEST_F(PacketPlayerTest, ARateChangeIsAnnouncedWithNoFrames)
{
    Play(0.0f, 48000.0f, 2.0f);
    Submit(Packet(0, 0, 100));
    Tick();
    std::vector<std::vector<float>> out;
    EXPECT_EQ(Frame(out), 100u); // the voice's own rate and channels: no announcement
    Play(0.0f, 22050.0f, 2.0f);
    Submit(Packet(1, 0, 100));
    Tick();
    // The call that announces a new rate makes no frames but still returns 1, and the packet's 100
    // frames all follow in the next call.
    EXPECT_EQ(Frame(out), 0u);
    EXPECT_EQ(last, 1u);
    EXPECT_EQ(mix.mixer.producedRate, 22050.0f);
    EXPECT_EQ(mix.mixer.channelCount, 2);
    EXPECT_EQ(Frame(out), 100u);
    EXPECT_EQ(mix.mixer.producedRate, 22050.0f);
}

TEST_F(PacketPlayerTest, StopRampsOverSixteenFrames)
{
    Play(0.0f, 48000.0f, 2.0f);
    Submit(Packet(0, 0, 600));
    Tick();
    std::vector<std::vector<float>> out;
    Frame(out);
    // The ramp starts from this sample, so it must not be zero or the checks below would prove
    // nothing.
    const float lastValue = out[0][255];
    ASSERT_NE(lastValue, 0.0f);
    PlugInEvent(p, PacketPlayer::kEventStop, nullptr);
    Tick();
    EXPECT_EQ(p->state, uint8_t(PacketPlayer::kStopped));
    EXPECT_EQ(p->decoder, nullptr);
    // Cleared so that index 0 is the first frame of the ramp.
    out.clear();
    EXPECT_EQ(Frame(out), 16u);
    // Frame k of the ramp has (15 - k) / 16 of the last sample: 15/16 at first and exactly zero at
    // the sixteenth. The 344 frames still queued at the stop are not heard.
    EXPECT_NEAR(out[0][0], lastValue * 15.0f / 16.0f, 1e-6);
    EXPECT_EQ(out[0][15], 0.0f);
    EXPECT_EQ(Frame(out), 0u);
    EXPECT_EQ(p->attributeValues[0].AsDouble(), 0.0);
}

TEST_F(PacketPlayerTest, DecoderCreationIsRetriedEachTick)
{
    // No float decoder yet: the play waits with its packets pending.
    DecoderDescriptor* floats = FindDecoderRow(PlugInId("PFN0"));
    ASSERT_NE(floats, nullptr);
    ASSERT_EQ(FindDecoder(GetDecoderRegistry(rig->system), PlugInId("PFN0")), nullptr);
    Play(1.0f, 48000.0f, 1.0f);
    // Built by hand because Packet writes 16-bit stereo. The values are multiples of 1/64, which a
    // float holds exactly, so the output can be compared for equality.
    auto* packet = reinterpret_cast<AudioPacket*>(low);
    auto* data = reinterpret_cast<float*>(low + 4096);
    for (uint32_t i = 0; i < 64; ++i)
        data[i] = float(i) / 64.0f - 0.5f;
    *packet = AudioPacket{64 * 4, 0, data, nullptr};
    Submit(packet);
    Tick();
    // A second tick shows that a failed attempt neither drops the play nor gives the packet back.
    Tick();
    EXPECT_EQ(p->state, uint8_t(PacketPlayer::kAnnounced));
    EXPECT_EQ(p->failure, PacketPlayer::kNoDecoder);
    EXPECT_EQ(Done(packet), 0.0f);
    RegisterDecoder(GetDecoderRegistry(rig->system), floats);
    Tick();
    EXPECT_EQ(p->state, uint8_t(PacketPlayer::kPlaying));
    EXPECT_EQ(p->failure, 0u);
    std::vector<std::vector<float>> out;
    EXPECT_EQ(Frame(out), 0u); // one channel now: announced first
    EXPECT_EQ(Frame(out), 64u);
    EXPECT_EQ(out[0][10], data[10]);
}

TEST_F(PacketPlayerTest, PlayAgainDestroysTheDecoderAndGivesItsPacketsBack)
{
    Play(0.0f, 48000.0f, 2.0f);
    AudioPacket* a = Packet(0, 0, 500);
    Submit(a);
    Tick();
    ASSERT_NE(p->decoder, nullptr);
    const int64_t outstanding = rig->allocator.Outstanding();
    EXPECT_EQ(Done(a), 0.0f);
    Play(0.0f, 48000.0f, 2.0f);
    // Only the commands run here, without Service, so it is the play command itself that destroys
    // the old decoder. Packet a comes back although none of its frames were played, and the new
    // decoder appears only with the Service call below.
    rig->system->commandBuffer.Execute();
    EXPECT_EQ(p->decoder, nullptr);
    EXPECT_LT(rig->allocator.Outstanding(), outstanding);
    EXPECT_EQ(Done(a), 1.0f);
    PacketPlayer::Service(p, 0.0f);
    EXPECT_NE(p->decoder, nullptr);
}
} // namespace
} // namespace ko::audio::core
