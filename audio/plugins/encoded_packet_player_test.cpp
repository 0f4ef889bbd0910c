/*
 * Drives the player by hand against a fake decoder with predictable output, so that each stage can
 * be checked on its own. The fixture registers the decoder under the tag of codec index 5 and
 * builds a voice holding one player. Its helpers send events; Run executes the queued commands,
 * Update is called directly to move packets into the decoder, and Process does the Prepare and
 * Process pair. A test that skips one of these steps sees the state just before it.
 */
#include <cstring>
#include "audio/plugins/encoded_packet_player.h"

#include <gtest/gtest.h>

#include <new>
#include <vector>

#include "audio/core/audio_core_test_support.h"
#include "audio/core/voice.h"
#include "audio/plugins/plugin_test_support.h"

namespace ko::audio::core
{
namespace
{
// A decoder whose frames count up per channel; notes what it was asked for.
class CountingDecoder : public PacketQueue
{
public:
    explicit CountingDecoder(const DecoderMemory& m) : PacketQueue(m.ring, m.slots, nullptr, &Decode)
    {
        SetChannelCount(uint8_t(m.channels));
    }
    // Sample f of channel c is c * 1000 + next + f, so a value shows both its channel and its
    // position: frame 99 of channel 1 in the first read is 1099. The asked list records how many
    // frames each call wanted.
    static uint32_t Decode(PacketQueue* q, SampleBuffer* b, uint32_t frames)
    {
        auto* self = static_cast<CountingDecoder*>(q);
        for (uint32_t c = 0; c < b->channelCount; ++c)
            for (uint32_t f = 0; f < frames; ++f)
                b->Channel(c)[f] = float(c * 1000 + self->next + f);
        self->next += frames;
        self->asked.push_back(frames);
        return frames;
    }
    uint32_t next = 0;
    std::vector<uint32_t> asked;
};

// Filled by the decoder callbacks, which are plain functions without access to the fixture. Being
// global it outlives a test, so SetUp resets it.
struct DecoderLog
{
    std::vector<uint32_t> created;
    uint32_t destroyed = 0;
    CountingDecoder* last = nullptr;
} g_decoders;

uint32_t CountingSize(uint32_t, uint32_t* alignment)
{
    *alignment = 16;
    return uint32_t(sizeof(CountingDecoder));
}
// Constructs the decoder in the memory it is handed, whose size and alignment CountingSize gave.
// The channel count is logged so a test can see that the start event's value arrived.
PacketQueue* InitCounting(void* memory, const DecoderMemory& m, bool* ok)
{
    *ok = true;
    g_decoders.created.push_back(m.channels);
    g_decoders.last = new (memory) CountingDecoder(m);
    return g_decoders.last;
}
void ReleaseCounting(PacketQueue*) { ++g_decoders.destroyed; }

struct EncodedPacketPlayerTest : ::testing::Test
{
    SystemRig rig;
    FakeMix mix;
    Voice* voice = nullptr;
    EncodedPacketPlayer* p = nullptr;
    DecoderDescriptor type = {};
    alignas(8) static inline uint8_t packetData[64];
    // Static because submitting passes only a pointer: the slots keep the packet's address, so a
    // packet has to stay in place while a slot refers to it.
    static inline EncodedPacket packets[6];

    void SetUp() override
    {
        g_decoders = DecoderLog{};
        type.sizeQuery = CountingSize;
        type.init = InitCounting;
        type.release = ReleaseCounting;
        // Comes back as the player's workSize once a start has opened the decoder.
        type.workBytes = 200;
        type.key = PlugInId("TL31");
        RegisterDecoder(GetDecoderRegistry(rig.system), &type);
        voice = rig.Make(0, {&EncodedPacketPlayer::Descriptor()}, 2);
        ASSERT_NE(voice, nullptr);
        p = static_cast<EncodedPacketPlayer*>(voice->instances[0]);
        // Runs whatever making the voice left in the command buffer, so a test begins with its own
        // commands only.
        rig.system->commandBuffer.Execute();
        // Packet i has 100 + i frames and the id i + 1, so packets[1] is 101 frames with id 2.
        // Only the first one opens a new segment.
        for (uint8_t i = 0; i < 6; ++i)
            packets[i] = {packetData, uint16_t(100 + i), uint8_t(i + 1), uint8_t(i == 0 ? 1 : 0)};
    }
    // The cast is needed because the player's static OnEvent, which takes the instance as well,
    // hides the member function of PlugIn.
    void Event(uint32_t event, ValueCell* args) { static_cast<PlugIn*>(p)->OnEvent(event, args); }
    void Start(float codec, float rate = 48000.0f, float channels = 2.0f)
    {
        ValueCell args[3] = {ValueCell::FromFloat(codec), ValueCell::FromFloat(rate), ValueCell::FromFloat(channels)};
        Event(EncodedPacketPlayer::kEventStart, args);
    }
    void Submit(EncodedPacket* packet)
    {
        ValueCell args[1] = {ValueCell::FromPointer(packet)};
        Event(EncodedPacketPlayer::kEventSubmit, args);
    }
    float IsActive()
    {
        ValueCell args[1] = {};
        Event(EncodedPacketPlayer::kEventIsActive, args);
        return args[0].AsFloat();
    }
    // The id goes in through the first cell and the answer comes back in the second.
    float IsFree(uint32_t id)
    {
        ValueCell args[2] = {ValueCell::FromUnsigned(id), {}};
        Event(EncodedPacketPlayer::kEventIsPacketIdFree, args);
        return args[1].AsFloat();
    }
    void Run() { rig.system->commandBuffer.Execute(); }
    // Prepare stores the frame count that Process then reads, so the two are called as a pair.
    uint32_t Process(int32_t frames)
    {
        EncodedPacketPlayer::Prepare(p, &mix.mixer, 0, frames);
        return EncodedPacketPlayer::Process(p, &mix.mixer, 0);
    }
};

TEST_F(EncodedPacketPlayerTest, DescriptorAndConstruction)
{
    const PlugInDescriptor& d = EncodedPacketPlayer::Descriptor();
    EXPECT_STREQ(d.name, "EncodedPacketPlayer");
    // The first character sits in the highest byte: E is 0x45, P is 0x50 twice and the digit 0 is
    // 0x30.
    EXPECT_EQ(d.id, 0x45505030u); // 'EPP0'
    EXPECT_EQ(d.kind, 0);
    EXPECT_EQ(d.channelConfigurations[0], 0);
    EXPECT_EQ(uint8_t(d.channelConfigurations[1]), 0xFE);
    EXPECT_EQ(d.constructorCount, 0);
    EXPECT_EQ(d.attributeCount, 0);
    EXPECT_EQ(d.eventCount, 5);
    ValueCell defaults[3];
    GetEventDefaults(d, 0, defaults);
    EXPECT_EQ(defaults[0].AsFloat(), 0.0f);
    EXPECT_EQ(defaults[1].AsFloat(), 48000.0f);
    EXPECT_EQ(defaults[2].AsFloat(), 2.0f);
    EXPECT_EQ(EncodedPacketPlayer::kCodecTags[3], PlugInId("TXm0"));
    EXPECT_EQ(EncodedPacketPlayer::kCodecTags[5], PlugInId("TL31"));
    for (uint32_t i : {0u, 1u, 2u, 4u, 6u, 9u})
        EXPECT_EQ(EncodedPacketPlayer::kCodecTags[i], 0u) << i;
    EXPECT_EQ(p->decoderState, 255);
    EXPECT_EQ(p->playing, 0u);
    ASSERT_NE(p->external, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p->external) % 16, 0u);
    EXPECT_STREQ(p->update.name, "EncodedPacketPlayer");
    EXPECT_EQ(p->update.collection, 1);
    EXPECT_EQ(p->update.flag, 1);
}

// A system without an allocator can give the player no bookkeeping block: construction fails.
TEST_F(EncodedPacketPlayerTest, WithoutAnAllocatorConstructionFails)
{
    alignas(EncodedPacketPlayer) uint8_t memory[sizeof(EncodedPacketPlayer)];
    // Construct reads the system pointer from the instance, so the raw memory starts as a copy of
    // a player that already has one.
    std::memcpy(memory, static_cast<void*>(p), sizeof memory);
    auto* other = reinterpret_cast<EncodedPacketPlayer*>(memory);
    IAllocator* allocator = rig.system->allocator;
    rig.system->allocator = nullptr;
    EXPECT_FALSE(EncodedPacketPlayer::Construct(other, nullptr));
    // The copy brought along the real player's block address. Null shows that Construct cleared it
    // before giving up, so the two don't share the block.
    EXPECT_EQ(other->external, nullptr);
    // Put back because OnRelease frees the real player's block only when the system has an
    // allocator.
    rig.system->allocator = allocator;
}

TEST_F(EncodedPacketPlayerTest, StartRequestsAndActivity)
{
    EXPECT_EQ(IsActive(), 0.0f);
    Start(0.0f);
    EXPECT_EQ(p->external->startRequests, 1.0f);
    EXPECT_EQ(IsActive(), 1.0f) << "a start not yet acknowledged counts as active";
    Run();
    // The command acknowledges the request even though no decoder opened, so the activity ends
    // here.
    EXPECT_EQ(IsActive(), 0.0f) << "codec 0 has no decoder";
    EXPECT_EQ(p->playing, 0u);
    EXPECT_TRUE(g_decoders.created.empty());
    Start(3.0f);
    Run();
    EXPECT_EQ(IsActive(), 0.0f) << "'TXm0' is not registered here";
    // Index 5 is the tag registered in SetUp. Mono and 32000 differ from the helper's defaults,
    // which shows that the values come from the event.
    Start(5.0f, 32000.0f, 1.0f);
    Run();
    EXPECT_EQ(IsActive(), 1.0f);
    EXPECT_EQ(p->playing, 1u);
    EXPECT_EQ(p->decoderState, 0);
    EXPECT_EQ(p->workSize, 200);
    EXPECT_EQ(p->rate, 32000.0f);
    EXPECT_EQ(g_decoders.created, (std::vector<uint32_t>{1}));
    // Above 4194304 the counter starts again at 1.
    p->external->startRequests = 4194304.0f;
    // The request takes the counter to 4194305, which is over the limit, so it becomes 1.
    Start(0.0f);
    EXPECT_EQ(p->external->startRequests, 1.0f);
    Run();
    // Codec 0 opens nothing, but OpenDecoder closes the running decoder before it looks up the new
    // one.
    EXPECT_EQ(g_decoders.destroyed, 1u) << "a second start lets the first decoder go";
    // Stop clears everything.
    Start(5.0f);
    Run();
    Submit(&packets[0]);
    Run();
    ValueCell none[1] = {};
    Event(EncodedPacketPlayer::kEventStop, none);
    Run();
    EXPECT_EQ(p->playing, 0u);
    EXPECT_EQ(p->decoder, nullptr);
    EXPECT_EQ(p->slots[0].state, 0u);
    EXPECT_EQ(p->writeIndex, 0);
    // Playing is 0 and both counters stand at 2, so neither half of the activity test holds.
    EXPECT_EQ(IsActive(), 0.0f);
}

TEST_F(EncodedPacketPlayerTest, PacketsGoThroughQueuedDecodingAndFree)
{
    Start(5.0f);
    Run();
    Submit(&packets[0]);
    // The command has not run yet, so no slot holds the packet and the answer comes from the
    // pending list.
    EXPECT_EQ(IsFree(1), 0.0f) << "pending before the mixer side has seen it";
    EXPECT_EQ(IsFree(2), 1.0f);
    Run();
    EXPECT_EQ(p->external->pendingCount, 0u);
    EXPECT_EQ(p->slots[0].state, 1u);
    EXPECT_EQ(IsFree(1), 0.0f) << "queued";
    // Called directly, so the packet enters the decoder without the rest of a system update.
    EncodedPacketPlayer::Update(p, 0.0f);
    ASSERT_EQ(p->slots[0].state, 2u);
    const QueuedPacket* input = p->slots[0].input;
    EXPECT_EQ(input->data, packetData);
    EXPECT_EQ(input->endFrame, 100u);
    EXPECT_EQ(input->flagA, 0) << "a new segment: not the first-flag";
    EXPECT_EQ(IsFree(1), 0.0f) << "decoding";

    // The first process announces the format with an empty block.
    EXPECT_EQ(Process(256), 1u);
    EXPECT_EQ(mix.mixer.framesProduced, 0u);
    EXPECT_EQ(mix.mixer.channelCount, 2);
    EXPECT_EQ(mix.mixer.producedRate, 48000.0f);
    // Then the packet: 100 frames of the 256 asked, and the read index moves on.
    EXPECT_EQ(Process(256), 1u);
    // The decoder holds 100 frames, so min(256, 100) are read. That is the whole packet, which is
    // why the read index moves.
    EXPECT_EQ(mix.mixer.framesProduced, 100u);
    EXPECT_EQ(g_decoders.last->asked, (std::vector<uint32_t>{100}));
    EXPECT_EQ(mix.mixer.input->Channel(1)[99], 1099.0f) << "the decoded frames became the input";
    EXPECT_EQ(p->readIndex, 1);
    // Slot 0 still counts as decoding after its last frame was read. This update finds nothing
    // remaining and empties it, which frees id 1.
    EncodedPacketPlayer::Update(p, 0.0f);
    EXPECT_EQ(p->slots[0].state, 0u);
    EXPECT_EQ(IsFree(1), 1.0f);
    // Nothing left: starved.
    EXPECT_EQ(Process(256), 0u);
    EXPECT_EQ(Process(0), 1u);

    // A second packet without the new-segment flag is queued with the first-flag set, read in
    // two requests of 64 and 37 (+ the rest).
    Submit(&packets[1]);
    Run();
    EncodedPacketPlayer::Update(p, 0.0f);
    // The packet lands in slot 1, because writeIndex moved on with the first submit and nothing
    // has reset it.
    EXPECT_EQ(p->slots[1].input->flagA, 1);
    EXPECT_EQ(Process(64), 1u);
    EXPECT_EQ(mix.mixer.framesProduced, 64u);
    EXPECT_EQ(p->readIndex, 1);
    EXPECT_EQ(Process(64), 1u);
    // Of 101 frames, 64 went out before, so 37 remain although 64 are asked. Only now is the
    // packet used up and the read index 2.
    EXPECT_EQ(mix.mixer.framesProduced, 37u);
    EXPECT_EQ(p->readIndex, 2);
}

TEST_F(EncodedPacketPlayerTest, AFifthSubmitOverwritesAndAChannelChangeGivesAnEmptyBlock)
{
    Start(5.0f);
    Run();
    for (uint32_t i = 0; i < 5; ++i)
        Submit(&packets[i]);
    Run();
    // The write index runs 0, 1, 2, 3, 0 over five submits, so the last packet takes slot 0 and
    // the index ends at 1.
    EXPECT_EQ(p->slots[0].packet, &packets[4]);
    EXPECT_EQ(p->slots[1].packet, &packets[1]);
    EXPECT_EQ(p->writeIndex, 1);
    // Settles the stereo format first, so that the empty block below is due to the change to mono
    // alone.
    Process(256);
    // The stream changes to mono: one empty block announces it.
    Start(5.0f, 48000.0f, 1.0f);
    Run();
    EXPECT_EQ(Process(256), 1u);
    EXPECT_EQ(mix.mixer.framesProduced, 0u);
    EXPECT_EQ(mix.mixer.channelCount, 1);
    EXPECT_EQ(p->outputChannels, 1);
}
} // namespace
} // namespace ko::audio::core
