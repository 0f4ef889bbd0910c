/*
 * Runs the channel-mapping plug-ins on a fake mix and compares what they leave with a known
 * signal. The signal tests go through RunMapped, which refills the input, sets the channel and
 * frame counts on the mixer and processes one block; MapSignal then gives the value an input
 * sample held. A plug-in that writes a new block exchanges the buffers, so results are read
 * through In, and an unchanged In pointer shows that no exchange took place.
 */
#include "audio/plugins/channel_mapping.h"

#include <gtest/gtest.h>

#include <cmath>

#include "audio/plugins/plugin_test_support.h"

namespace ko::audio::core
{
namespace
{
// Matches the layout of FillInput(11), where the channels follow one another a block apart: with
// 256 frames, sample 5 of channel 2 is signal index 517.
float MapSignal(uint32_t c, uint32_t i)
{
    return TestSignal(c * kMixBlockFrames + i, 11);
}

// The input is filled again on every call, so whatever a test or an earlier run left there never
// reaches the plug-in. The channel count is set each time too, because a previous run may have
// changed it to the output count.
uint32_t RunMapped(FakeMix& mix, PlugIn* p, uint8_t reset, uint8_t channels, uint32_t frames)
{
    mix.FillInput(11);
    mix.mixer.channelCount = channels;
    mix.mixer.framesProduced = frames;
    return p->descriptor->processTable->process(p, &mix.mixer, reset);
}

TEST(ChannelMappingTest, DescriptorsHoldTheirIdsAndRecords)
{
    EXPECT_EQ(MatrixPanner::Descriptor().id, 0x4D745030u); // 'MtP0'
    EXPECT_EQ(MapChannels::Descriptor().id, 0x4D436830u);  // 'MCh0'
    EXPECT_EQ(Rechannel::Descriptor().id, 0x52636830u);    // 'Rch0'
    EXPECT_EQ(HwPan2D::Descriptor().id, 0x48503230u);      // 'HP20'
    EXPECT_STREQ(MatrixPanner::Descriptor().name, "MatrixPanner");
    // Attributes() is indexed by ParameterIndex, so entry 6 has to be the one for kFarRearLeft.
    // Reordering either the enum or the table breaks this pairing.
    EXPECT_STREQ(MatrixPanner::Descriptor().Attributes()[6].info->symbolicName, "ATTRIBUTE_SETGAIN_FARREARLEFT");
    EXPECT_EQ(MatrixPanner::Descriptor().Attributes()[3].minimum, -2.0);
    const PlugInDescriptor& map = MapChannels::Descriptor();
    EXPECT_EQ(map.constructorCount, 64u);
    // The constructor values stand at the start of the table, one per possible output channel,
    // which is why they are read from values directly.
    EXPECT_STREQ(map.values[0].info->symbolicName, "CONSTRUCTORPARAM_OUTPUTCHANNEL0");
    EXPECT_STREQ(map.values[63].info->symbolicName, "CONSTRUCTORPARAM_OUTPUTCHANNEL63");
    EXPECT_STREQ(map.values[37].info->displayName, "Output Channel 37");
    EXPECT_STREQ(map.values[5].info->description, "Defines which input channel to receive from.");
    EXPECT_EQ(map.values[5].minimum, -1.0);
    EXPECT_EQ(map.kind, kKindChannelMapper);
    EXPECT_STREQ(HwPan2D::Descriptor().Attributes()[5].info->symbolicName, "ATTRIBUTE_SETSOURCEREARANGLE");
}

TEST(ChannelMappingTest, MatrixPannerSpeakerGainsByLayout)
{
    struct Case
    {
        uint8_t outputs;
        float want[8];
    };
    // In ParameterIndex order, with a different value for each speaker so that a swapped pair
    // shows up.
    const float gains[8] = {0.15f, -0.6f, 0.35f, 0.55f, 0.8f, 1.7f, -1.2f, 0.45f};
    // Parameter order is not output order. Two and four outputs skip the centre and LFE gains, six
    // outputs follow the enum, and eight outputs put LFE (1.7) last, after the two far rear
    // channels.
    const Case cases[] = {{2, {0.15f, 0.35f}},
                          {4, {0.15f, 0.35f, 0.55f, 0.8f}},
                          {6, {0.15f, -0.6f, 0.35f, 0.55f, 0.8f, 1.7f}},
                          {8, {0.15f, -0.6f, 0.35f, 0.55f, 0.8f, -1.2f, 0.45f, 1.7f}}};
    for (const Case& c : cases)
    {
        FakeMix mix;
        auto* m = mix.Create<MatrixPanner>(MatrixPanner::Descriptor(), 1, c.outputs);
        for (uint32_t a = 0; a < 8; ++a)
            m->SetParameter(a, gains[a]);
        // With reset set the gains apply at once, so sample 9 already carries the full target
        // instead of a point on a ramp.
        RunMapped(mix, m, 1, 1, kMixBlockFrames);
        for (uint32_t k = 0; k < c.outputs; ++k)
            EXPECT_NEAR(mix.In(k)[9], c.want[k] * MapSignal(0, 9), 1e-6f) << int(c.outputs) << " " << k;
    }
}

TEST(ChannelMappingTest, MatrixPannerRampsFromTheStartingGainOfOne)
{
    FakeMix mix;
    auto* m = mix.Create<MatrixPanner>(MatrixPanner::Descriptor(), 1, 4);
    m->SetParameter(MatrixPanner::kRearRight, 0.2f);
    RunMapped(mix, m, 0, 1, kMixBlockFrames);
    // The gain falls in a line from 1 to 0.2: after 16 samples it is 1 - 0.8 * 16 / 64 = 0.8, and
    // at sample 64 it has arrived. Output 3 is the rear right speaker in the four-output layout.
    EXPECT_NEAR(mix.In(3)[16], 0.8f * MapSignal(0, 16), 1e-6f);
    EXPECT_NEAR(mix.In(3)[64], 0.2f * MapSignal(0, 64), 1e-6f);
    EXPECT_NEAR(mix.In(0)[16], MapSignal(0, 16), 1e-6f);
}

TEST(ChannelMappingTest, MapChannelsCopiesByTheMap)
{
    FakeMix mix;
    ValueCell cells[64];
    for (uint32_t k = 0; k < 64; ++k)
        cells[k] = ValueCell::FromFloat(float(k));
    // The fraction is dropped, so 2.2 selects input channel 2.
    cells[0] = ValueCell::FromFloat(2.2f);
    cells[1] = ValueCell::FromFloat(-1.0f);
    cells[2] = ValueCell::FromFloat(0.0f);
    cells[3] = ValueCell::FromFloat(5.0f); // beyond the signal's channels
    auto* m = mix.Create<MapChannels>(MapChannels::Descriptor(), 3, 4, cells);
    EXPECT_EQ(m->Query(), 0u);
    // Mapping channels leaves the number of frames alone, so a request for 173 asks upstream for
    // 173.
    EXPECT_EQ(MapChannels::Pull(m, &mix.mixer, 0, 173), 173);
    mix.FillInput(3);
    // The marker value 9 shows later which output samples were written.
    for (uint32_t c = 0; c < 4; ++c)
        for (uint32_t i = 0; i < kMixBlockFrames; ++i)
            mix.Out(c)[i] = 9.0f;
    RunMapped(mix, m, 0, 3, 200);
    EXPECT_EQ(mix.mixer.channelCount, 4u);
    for (uint32_t i : {0u, 77u, 199u})
    {
        // Exact comparison is right here: the samples are copied, not scaled.
        EXPECT_EQ(mix.In(0)[i], MapSignal(2, i));
        EXPECT_EQ(mix.In(1)[i], 0.0f);
        EXPECT_EQ(mix.In(2)[i], MapSignal(0, i));
        EXPECT_EQ(mix.In(3)[i], 0.0f);
    }
    EXPECT_EQ(mix.In(0)[200], 9.0f) << "only the frame's samples";
}

TEST(ChannelMappingTest, MapChannelsIdentityOnlyZeroFills)
{
    FakeMix mix;
    auto* m = mix.Create<MapChannels>(MapChannels::Descriptor(), 1, 2);
    RunMapped(mix, m, 0, 1, 0);
    EXPECT_EQ(m->inputChannels, 1u) << "a frame of no samples records the input count";
    // The one input channel is already in its place, so the plug-in keeps the buffer and only has
    // to clear the second channel.
    float* before = mix.In(0);
    RunMapped(mix, m, 0, 1, kMixBlockFrames);
    EXPECT_EQ(mix.In(0), before) << "no copy";
    EXPECT_EQ(mix.In(0)[120], MapSignal(0, 120));
    EXPECT_EQ(mix.In(1)[120], 0.0f);
    EXPECT_EQ(mix.In(1)[255], 0.0f);
    EXPECT_EQ(mix.mixer.channelCount, 2u);
}

TEST(ChannelMappingTest, AMonoVoiceMappedToBothSpeakersReachesBoth)
{
    // The map is the identity on the one channel the voice has, but it also names that channel
    // for the second output: the second speaker gets the voice, not silence.
    FakeMix mix;
    ValueCell cells[64];
    for (uint32_t k = 0; k < 64; ++k)
        cells[k] = ValueCell::FromFloat(float(k));
    cells[1] = ValueCell::FromFloat(0.0f);
    auto* m = mix.Create<MapChannels>(MapChannels::Descriptor(), 1, 2, cells);
    mix.FillInput(1);
    RunMapped(mix, m, 0, 1, kMixBlockFrames);
    EXPECT_EQ(mix.mixer.channelCount, 2u);
    for (uint32_t i : {0u, 120u, 255u})
    {
        EXPECT_EQ(mix.In(0)[i], MapSignal(0, i));
        EXPECT_EQ(mix.In(1)[i], MapSignal(0, i)) << i;
    }
}

TEST(ChannelMappingTest, RechannelFoldsOnlyWhenTheCountsDiffer)
{
    FakeMix mix;
    auto* r = mix.Create<Rechannel>(Rechannel::Descriptor(), 1, 2);
    EXPECT_EQ(Rechannel::Pull(r, &mix.mixer, 0, 91), 91);
    float* before = mix.In(0);
    // Two channels in and two out: nothing to fold, so neither the buffer nor the samples change.
    RunMapped(mix, r, 0, 2, kMixBlockFrames);
    EXPECT_EQ(mix.In(0), before);
    EXPECT_EQ(mix.In(1)[30], MapSignal(1, 30));
    EXPECT_EQ(mix.mixer.channelCount, 2u);

    RunMapped(mix, r, 0, 1, kMixBlockFrames);
    EXPECT_EQ(mix.mixer.channelCount, 2u);
    for (uint32_t i : {0u, 30u, 255u})
    {
        // One channel spread over two gets about 0.707 on each side, which keeps the summed power:
        // 0.707 squared, twice, is about 1.
        EXPECT_NEAR(mix.In(0)[i], 0.707f * MapSignal(0, i), 1e-3f) << i;
        EXPECT_NEAR(mix.In(1)[i], 0.707f * MapSignal(0, i), 1e-3f) << i;
    }
}

TEST(ChannelMappingTest, HwPan2DBuildsItsGeometryAndLeavesTheBuffers)
{
    FakeMix mix;
    auto* p = mix.Create<HwPan2D>(HwPan2D::Descriptor(), 2, 4);
    EXPECT_EQ(p->Parameter(HwPan2D::kSourceFrontAngle), 45.0f);
    EXPECT_EQ(p->Parameter(HwPan2D::kSourceRearAngle), 135.0f);
    EXPECT_EQ(p->normalizationMode, 2u);
    // 0.707107 is the sine of the default 45 degree front angle.
    EXPECT_NEAR(p->geometry.speakers[1].x, 0.707107f, 1e-6f);
    EXPECT_NEAR(p->geometry.speakers[2].x, -0.707107f, 1e-6f);
    mix.FillInput(11);
    const std::vector<float> before = mix.CopyInput();
    float* in = mix.In(0);
    // The return value is still 1, although the block passes through untouched.
    EXPECT_EQ(p->descriptor->processTable->process(p, &mix.mixer, 0), 1u);
    EXPECT_EQ(mix.In(0), in);
    EXPECT_EQ(mix.CopyInput(), before);

    const ValueCell cells[3] = {ValueCell::FromFloat(20.0f), ValueCell::FromFloat(100.0f),
                                ValueCell::FromFloat(1.0f)};
    auto* q = mix.Create<HwPan2D>(HwPan2D::Descriptor(), 1, 4, cells);
    EXPECT_EQ(q->Parameter(HwPan2D::kSourceFrontAngle), 20.0f);
    EXPECT_EQ(q->normalizationMode, 1u);
    // The rear angle of 100 degrees is held in radians: 100 * pi / 180 = 1.745329.
    EXPECT_NEAR(q->geometry.boundaries[1], 1.745329f, 1e-6f);
}
} // namespace
} // namespace ko::audio::core
