/*
 * Checks the channel code against records built in memory: a snapshot leading to a channel, which
 * leads to a distance record and a bus. The fixture fills in one set of curves, and the cases
 * overwrite single fields by byte offset before computing again. Positional cases go through one
 * helper that places the voice and returns the computed values; the blend and routing cases call
 * their functions directly and check what was written to the voice, the slot record and the
 * recording core.
 */
#include "audio/module/voice_channel.h"

#include <gtest/gtest.h>

#include <cmath>

#include "audio/module/mix_core_test_support.h"
#include "audio/module/mix_data_test_support.h"
#include "audio/module/mixer_bus.h"
#include "audio/voices/sound_voice.h"

namespace
{
class ChannelVoice : public SoundVoice
{
};

// The listener keeps its defaults, which the expected values take to be at the origin, looking
// along +z, with +y up. A voice at (0, 0, z) with positive z is therefore straight ahead at
// distance z.
struct VoiceChannelTest : ::testing::Test
{
    MixDataBuilder data;
    ChannelVoice voice;
    ListenerState listener;
    SnapshotBlend blend;
    uint8_t* snapshot = nullptr;
    uint8_t* channel = nullptr;
    uint8_t* distance = nullptr;
    uint8_t* bus = nullptr;

    void SetUp() override
    {
        snapshot = data.NewRecord();
        channel = data.NewRecord();
        distance = data.NewRecord();
        bus = data.NewRecord();
        // Offset 24 in the snapshot must match the accessor given to the voice below, or GetRecord
        // would not arrive at this channel.
        MixDataBuilder::PutHandle(snapshot, 24, data.Handle(channel));
        MixDataBuilder::PutHandle(channel, 0x20, data.Handle(distance));
        MixDataBuilder::PutHandle(channel, 0x28, data.Handle(bus));
        voice.channel = MixChannelAccessor::At(24);
        voice.SetPosition({0, 0, 0, 1});
        voice.transform.rows[2] = {0, 0, -1, 0}; // facing the listener at the origin from +z
        // Omnidirectional on both sides unless a case says otherwise.
        Put(channel, 0x34, 0.5f);
        Put(channel, 0x38, 0.5f);
        // Direct 10..110 m with exponent 2; filter 20..60 m from 0.1 to 0.9; reverb 5..45 m with
        // exponent 1; low-pass scale 48000.
        Put(distance, 0x20, 2.0f);
        Put(distance, 0x24, 1.0f);
        Put(distance, 0x28, 0.9f);
        Put(distance, 0x2c, 0.1f);
        Put(distance, 0x34, 48000.0f);
        Put(distance, 0x40, 110.0f);
        Put(distance, 0x44, 60.0f);
        Put(distance, 0x48, 45.0f);
        Put(distance, 0x4c, 10.0f);
        Put(distance, 0x50, 20.0f);
        Put(distance, 0x54, 5.0f);
        // Time 1 of 1 is a finished blend. The extra of 0 matters only to cases that set the flag
        // at 0x58 of the distance record.
        blend.Set(snapshot, 1.0f, 1.0f, 0.0f);
    }
    template <class T> static void Put(uint8_t* r, uint32_t o, T v) { MixDataBuilder::Put<T>(r, o, v); }
    PositionalValues At(float x, float y, float z)
    {
        // Writes the position row only, so the facing a case has put in row 2 survives the call.
        voice.transform.rows[3] = {x, y, z, 1};
        PositionalValues out;
        // The record is looked up again on each call, so a case may change the voice's channel or
        // any field between two calls.
        VoiceChannel::Compute3D(voice, &out, listener, VoiceChannel::GetRecord(voice, snapshot), blend);
        return out;
    }
};

TEST_F(VoiceChannelTest, DistanceCurves)
{
    struct Case
    {
        float z;
        float direct;
        float nearFactor;
        float filter;
        float reverb;
    };
    const Case cases[] = {
        {5.0f, 1.0f, 0.5f, 0.1f, 1.0f},                   // inside every near distance
        {60.0f, 0.25f, 1.0f, 0.9f, 0.0f},                 // halfway on the direct curve: 0.5²
        {40.0f, 0.49f, 1.0f, 0.5f, 0.125f},               // t = 0.7; filter halfway; reverb 1 − 35/40
        {200.0f, 0.0f, 1.0f, 0.9f, 0.0f},                 // beyond every far distance
    };
    for (const Case& c : cases)
    {
        const PositionalValues out = At(0, 0, c.z);
        EXPECT_NEAR(out.directGain, c.direct, 1e-5f) << c.z;
        EXPECT_NEAR(out.nearFactor, c.nearFactor, 1e-6f) << c.z;
        EXPECT_NEAR(out.filterValue, c.filter, 1e-6f) << c.z;
        EXPECT_NEAR(out.reverbSend, c.reverb, 1e-6f) << c.z;
        EXPECT_EQ(out.doppler, 1.0f) << "doppler mode 0";
        // The exponent is the fixture's 48000 / 24000 = 2. The base takes the direct gain after
        // its own exponent, so at 60 m it is 1 - 0.25, not 1 - 0.5.
        EXPECT_NEAR(out.lowPassCutoff, 24000.0f * std::pow(1.0f - c.direct, 2.0f), 0.05f) << c.z;
        EXPECT_NEAR(out.azimuth, 0.0f, 1e-3f) << "straight ahead";
    }
    // The filter's far distance is at least its near distance + 0.1.
    Put(distance, 0x44, 0.0f);
    // Far is raised from 0 to 20.1, so 20.05 lies halfway and gives 0.5. Without that minimum the
    // span would be negative.
    EXPECT_NEAR(At(0, 0, 20.05f).filterValue, 0.1f + 0.8f * 0.5f, 1e-4f);
    // Reverb that follows the blend extra: s − s²(1 − e).
    distance[0x58] = 1;
    blend.Set(snapshot, 1.0f, 1.0f, 0.25f);
    // s is 0.125 at 40 m, so the expected send is 0.125 - 0.015625 * 0.75, about 0.1133.
    const float s = 1.0f - 35.0f / 40.0f;
    EXPECT_NEAR(At(0, 0, 40.0f).reverbSend, s - s * s * 0.75f, 1e-6f);
}

TEST_F(VoiceChannelTest, EqualNearAndFarDistancesStep)
{
    Put(distance, 0x40, 10.0f); // direct far = near
    Put(distance, 0x48, 5.0f);  // reverb far = near
    // 10 m lies exactly on the direct edge, which counts as inside, but past the reverb edge at 5
    // m. One position thus shows both sides of the step.
    const PositionalValues inside = At(0, 0, 10.0f);
    EXPECT_EQ(inside.directGain, 1.0f);
    EXPECT_EQ(inside.reverbSend, 0.0f);
    const PositionalValues beyond = At(0, 0, 10.5f);
    EXPECT_EQ(beyond.directGain, 0.0f);
    // A gain of 0 makes the base of the cutoff's power 1; a division by the zero span would have
    // carried a non-finite value into it.
    EXPECT_TRUE(std::isfinite(beyond.lowPassCutoff));
    EXPECT_EQ(At(0, 0, 4.0f).reverbSend, 1.0f);
}

TEST_F(VoiceChannelTest, DopplerByMode)
{
    struct Case
    {
        uint32_t mode;
        float sourceVz; // along +z, away from the listener
        float listenerVz;
        float ratio;
    };
    // The rows reach each branch. Mode 2 at -340 makes the divisor 0 and the infinite ratio clamps
    // to 8; mode 1 at -600 gives 680 / 80 = 8.5, clamped as well. Mode 3 at -300 has a divisor of
    // -130, made positive by the absolute value. Modes 0 and 4 lie outside 1..3 and leave the
    // preset 1. A listener moving at +34 closes in on the voice, so the ratio rises to 340 / 306.
    const Case cases[] = {
        {1, 340.0f, 0.0f, 680.0f / 1020.0f}, {2, 34.0f, 0.0f, 340.0f / 374.0f}, {3, -17.0f, 0.0f, 170.0f / 153.0f},
        {2, 0.0f, 34.0f, 340.0f / 306.0f},   {2, -340.0f, 0.0f, 8.0f},           {3, -300.0f, 0.0f, 170.0f / 130.0f},
        {1, -600.0f, 0.0f, 8.0f},            {0, -340.0f, 0.0f, 1.0f},           {4, 100.0f, 0.0f, 1.0f},
    };
    for (const Case& c : cases)
    {
        Put<uint32_t>(channel, 0x30, c.mode);
        voice.velocity = {0, 0, c.sourceVz, 0};
        listener.velocity = {0, 0, c.listenerVz, 0};
        EXPECT_NEAR(At(0, 0, 30.0f).doppler, c.ratio, 1e-5f) << c.mode << " " << c.sourceVz;
    }
}

TEST_F(VoiceChannelTest, AzimuthFixedDirectionAndDirectivity)
{
    // A voice on the -x side has a positive azimuth, one on the +x side a negative one.
    EXPECT_NEAR(At(-20, 0, 0).azimuth, 90.0f, 1e-3f);
    EXPECT_NEAR(At(20, 0, 0).azimuth, -90.0f, 1e-3f);
    EXPECT_NEAR(At(0, 0, -20).azimuth, 180.0f, 1e-3f);
    // Too close to normalise: the listener's forward row.
    EXPECT_NEAR(At(0, 0, 0).azimuth, 0.0f, 1e-6f);

    // Emitter directivity 0: silent where its forward row and the listener-to-voice direction are
    // opposed (cosV = −1), full where they agree.
    Put(channel, 0x34, 0.0f);
    voice.transform.rows[2] = {0, 0, -1, 0};
    EXPECT_EQ(At(0, 0, 5).directGain, 0.0f);
    EXPECT_EQ(At(0, 0, 5).reverbSend, 0.0f);
    voice.transform.rows[2] = {0, 0, 1, 0};
    EXPECT_EQ(At(0, 0, 5).directGain, 1.0f);
    // Backward cardioid (1) for the listener: full behind, 0 in front; sideways a half.
    Put(channel, 0x34, 0.5f);
    Put(channel, 0x38, 1.0f);
    // The voice ahead gives cosF = 1, so the back half is 0; behind, cosF is -1 and the back half
    // is 1.
    EXPECT_NEAR(At(0, 0, 5).directGain, 0.0f, 1e-6f);
    EXPECT_NEAR(At(0, 0, -5).directGain, 1.0f, 1e-6f);
    EXPECT_NEAR(At(5, 0, 0).directGain, 0.5f, 1e-6f);
    // 0.25 for the emitter sideways: front + 0.5·back = 0.75.
    Put(channel, 0x38, 0.5f);
    Put(channel, 0x34, 0.25f);
    // Facing along +x while the listener-to-voice direction is +z gives cosV = 0, so front and
    // back are 0.5 each.
    voice.transform.rows[2] = {1, 0, 0, 0};
    EXPECT_NEAR(At(0, 0, 5).directGain, 0.75f, 1e-6f);
    // Omnidirectional on both sides: 1 in every direction.
    Put(channel, 0x34, 0.5f);
    for (const KoMathVPU::Vector4& f : {KoMathVPU::Vector4{1, 0, 0, 0}, {0, 0, 1, 0}, {0, 1, 0, 0}})
    {
        voice.transform.rows[2] = f;
        EXPECT_NEAR(At(3, 1, -4).directGain, 1.0f, 1e-6f);
    }

    // A fixed direction ignores where the voice is.
    channel[0x58] = 1;
    Put(channel, 0x44, -1.0f); // vector (1, 0, 0) after the sign
    Put(channel, 0x4c, 0.0f);
    Put(channel, 0x48, 0.65f);
    // By position this voice would have an azimuth of +90, as checked above; the fixed vector
    // gives -90 instead.
    PositionalValues out = At(-20, 0, 0);
    EXPECT_NEAR(out.azimuth, -90.0f, 1e-3f);
    EXPECT_EQ(out.filterValue, 0.65f);
    Put(channel, 0x44, 0.0f); // a zero vector falls back to straight ahead
    EXPECT_NEAR(At(-20, 0, 0).azimuth, 0.0f, 1e-3f);
}

TEST_F(VoiceChannelTest, WithoutARecordOrDistanceOnlyThePresets)
{
    voice.channel = MixChannelAccessor{};
    // 500 m is beyond every far distance in the fixture, so a distance record used by mistake
    // would give gains of 0 instead of the preset 1.
    PositionalValues out = At(0, 0, 500);
    EXPECT_EQ(out.directGain, 1.0f);
    EXPECT_EQ(out.doppler, 1.0f);
    EXPECT_EQ(out.azimuth, 0.0f);
    EXPECT_EQ(out.nearFactor, 1.0f);
    EXPECT_EQ(out.filterValue, 0.0f);
    EXPECT_EQ(out.reverbSend, 1.0f);
    EXPECT_EQ(out.lowPassCutoff, 24000.0f);
}

TEST_F(VoiceChannelTest, BlendStartsFromThePresentValues)
{
    // 0x3c and 0x40 are the targets of the first two values, one rising from 0.4 and one falling
    // from 0.8. 0x50 and 0x54 are the ends for the third; with an extra of 0.5 its target is 0.4.
    Put(channel, 0x3c, 0.8f);
    Put(channel, 0x40, 0.4f);
    Put(channel, 0x50, 0.2f);
    Put(channel, 0x54, 0.6f);
    voice.channelValues[0] = 0.4f;
    voice.channelValues[1] = 0.8f;
    voice.channelValues[2] = 0.0f;
    VoiceChannel vc;
    blend.Set(snapshot, 0.0f, 2.0f, 0.5f); // a new snapshot: starts at the present values
    vc.Blend(blend, voice);
    EXPECT_EQ(vc.record, channel);
    EXPECT_EQ(vc.voice, &voice);
    EXPECT_EQ(voice.channelStart[0], 0.4f);
    EXPECT_EQ(voice.channelValues[0], 0.4f);
    // Halfway, the rise is at 0.4 + 0.1 and the fall at 0.8 - 0.3, so both values pass through
    // 0.5.
    blend.Set(snapshot, 1.0f, 2.0f, 0.5f); // r = 0.5
    vc.Blend(blend, voice);
    EXPECT_FLOAT_EQ(voice.channelValues[0], 0.4f + 0.4f * 0.25f) << "a rise covers r²";
    EXPECT_FLOAT_EQ(voice.channelValues[1], 0.8f - 0.4f * 0.75f) << "a fall covers 2r − r²";
    EXPECT_FLOAT_EQ(voice.channelValues[2], 0.4f * 0.25f) << "C towards lo + (hi − lo)·e";
    // The extra is now 1, which moves the third target to the high end, 0.6. The blend has run its
    // full time, so the value lands on it.
    blend.Set(snapshot, 2.0f, 2.0f, 1.0f);
    vc.Blend(blend, voice);
    EXPECT_FLOAT_EQ(voice.channelValues[2], 0.6f);
    // Without a record the values stay.
    voice.channel = MixChannelAccessor{};
    // The blend is past its start here, so neither the start values nor the present ones are
    // written.
    vc.Blend(blend, voice);
    EXPECT_EQ(vc.record, nullptr);
    EXPECT_FLOAT_EQ(voice.channelValues[2], 0.6f);
}

TEST_F(VoiceChannelTest, RouteSendFindsTheFirstBusListingTheChannelsBus)
{
    BusChannelList lists[kBusCount];
    // The word that the channel's bus field holds for this bus; the search compares it as a plain
    // number.
    const uint32_t word = data.BlockWord(bus);
    lists[4].count = 3;
    lists[4].channels[2][0] = word;
    // Made-up addresses, distinct so that the result tells which list matched; the search returns
    // them without reading through them.
    lists[4].connector = reinterpret_cast<void*>(uintptr_t(0x4440));
    lists[9].count = 1;
    lists[9].channels[0][0] = word;
    lists[9].connector = reinterpret_cast<void*>(uintptr_t(0x9990));
    lists[2].count = 1;
    lists[2].channels[0][1] = word; // the second word is not compared
    lists[2].connector = reinterpret_cast<void*>(uintptr_t(0x2220));
    EXPECT_EQ(VoiceChannel::FindBusConnector(voice, snapshot, lists, kBusCount), lists[4].connector);
    // Four lists end before index 4, and list 2 holds the word only in its second place, so
    // nothing matches.
    EXPECT_EQ(VoiceChannel::FindBusConnector(voice, snapshot, lists, 4), nullptr);
    lists[4].count = 2; // past the count is not searched
    EXPECT_EQ(VoiceChannel::FindBusConnector(voice, snapshot, lists, kBusCount), lists[9].connector);

    RecordingCore core;
    CoreVoice* coreVoice = core.CreateVoice(nullptr, 0, 0);
    VoiceSlotRecord record;
    VoiceChannel::RouteSend(core, voice, record, coreVoice, 7, snapshot, lists, kBusCount);
    EXPECT_EQ(core.DestinationOf(coreVoice, 7), lists[9].connector);
    EXPECT_EQ(record.busConnector, lists[9].connector);
    // No matching list: the Send is disconnected.
    lists[9].count = 0;
    VoiceChannel::RouteSend(core, voice, record, coreVoice, 7, snapshot, lists, kBusCount);
    bool found = false;
    // A null result alone would not show that the Send was written, so found is checked as well.
    EXPECT_EQ(core.DestinationOf(coreVoice, 7, &found), nullptr);
    EXPECT_TRUE(found);
    EXPECT_EQ(core.events.back().values[1].AsFloat(), 21.0f) << "the rest from the Send's destination defaults";
    EXPECT_EQ(record.busConnector, nullptr);
}
} // namespace
