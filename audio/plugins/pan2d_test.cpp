/*
 * Checks the stereo and quad panner through its descriptor, its constructor and its processing. A
 * test that needs a panner builds it in a FakeMix of its own, sets attributes, runs blocks of
 * known input and compares the result with samples that PanSignal works out again from the same
 * seed. The default angles and the default mode belong to the whole process, so the test that
 * changes them also puts them back.
 */
#include "audio/plugins/pan2d.h"

#include <gtest/gtest.h>

#include <cmath>

#include "audio/plugins/plugin_test_support.h"

namespace ko::audio::core
{
namespace
{
// The seed 7 has to match the one RunPan hands to FillInput. Channel c starts c * kMixBlockFrames
// samples into the signal.
float PanSignal(uint32_t c, uint32_t i)
{
    return TestSignal(c * kMixBlockFrames + i, 7);
}

uint32_t RunPan(FakeMix& mix, PlugIn* p, uint8_t reset)
{
    // Filled again before each run, because the tests read the panner's result from mix.In as
    // well.
    mix.FillInput(7);
    return p->descriptor->processTable->process(p, &mix.mixer, reset);
}

TEST(Pan2D1Test, DescriptorRecords)
{
    const PlugInDescriptor& d = Pan2D1::Descriptor();
    EXPECT_STREQ(d.name, "Pan2D1");
    EXPECT_EQ(d.id, 0x506E3231u); // 'Pn21'
    EXPECT_EQ(d.constructorCount, 4u);
    EXPECT_EQ(d.attributeCount, 11u);
    EXPECT_STREQ(d.values[2].info->symbolicName, "CONSTRUCTORPARAM_NORMALIZATIONMODE");
    EXPECT_STREQ(d.values[2].info->enumeration->values[2].displayName, "Square Root Num Input Channels");
    EXPECT_STREQ(d.Attributes()[10].info->symbolicName, "ATTRIBUTE_SETLFEPASSTHROUGHLEVEL");
    EXPECT_STREQ(d.Attributes()[9].info->displayName, "Source Far Rear angle");
    EXPECT_EQ(d.Attributes()[0].unit, 9u); // degrees
    // The index runs over one table with the four constructor values first, so attribute n sits at
    // 4 + n: 11 is kSourceFrontAngle (4 + 7) and 14 is kLfePassThroughLevel (4 + 10).
    struct Range
    {
        uint32_t index;
        double minimum, maximum;
    };
    for (const Range& r : {Range{0, 1.0, 90.0}, Range{1, 90.0, 180.0}, Range{3, 90.0, 180.0},
                           Range{11, 1.0, 90.0}, Range{12, 90.0, 180.0}, Range{13, 90.0, 180.0},
                           Range{14, 0.0, 1.0}, Range{6, 0.0, 3.4028234663852886e38}})
    {
        EXPECT_EQ(d.values[r.index].minimum, r.minimum) << r.index;
        EXPECT_EQ(d.values[r.index].maximum, r.maximum) << r.index;
    }
}

TEST(Pan2D1Test, NormalisationByModeWithoutTheLowFrequencyInput)
{
    struct Case
    {
        float mode;
        uint8_t inputs, outputs;
        float gain;
    };
    // Six inputs count as five, because the low-frequency one is left out: mode 2 gives 1 /
    // sqrt(5) = 0.447214 and mode 1 gives 1 / 5 = 0.2. Four inputs all count, hence 0.25.
    const Case cases[] = {{2.0f, 2, 2, 0.707107f}, {2.0f, 6, 4, 0.447214f}, {1.0f, 4, 4, 0.25f},
                          {1.0f, 6, 2, 0.2f},      {0.0f, 8, 4, 1.0f},      {2.0f, 1, 4, 1.0f}};
    for (const Case& c : cases)
    {
        FakeMix mix;
        const ValueCell cells[4] = {ValueCell::FromFloat(35.0f), ValueCell::FromFloat(120.0f),
                                    ValueCell::FromFloat(c.mode), ValueCell::FromFloat(160.0f)};
        auto* p = mix.Create<Pan2D1>(Pan2D1::Descriptor(), c.inputs, c.outputs, cells);
        EXPECT_NEAR(p->normalisationGain, c.gain, 1e-6f) << c.mode << " " << int(c.inputs);
        EXPECT_EQ(p->Parameter(Pan2D1::kSourceFrontAngle), 35.0f);
        EXPECT_EQ(p->Parameter(Pan2D1::kSourceRearAngle), 120.0f);
        EXPECT_EQ(p->Parameter(Pan2D1::kSourceFarRearAngle), 160.0f);
        // The boundary is kept in radians: 35 * pi / 180 = 0.610865.
        EXPECT_NEAR(p->geometry.boundaries[0], 0.610865f, 1e-6f);
    }
}

TEST(Pan2D1Test, ProcessWideDefaultsWithoutConstructorParameters)
{
    Pan2D1::SetDefaultFrontAngle(40.0f);
    Pan2D1::SetDefaultRearAngle(125.0f);
    Pan2D1::SetDefaultFarRearAngle(170.0f);
    Pan2D1::SetDefaultNormalizationMode(1);
    FakeMix mix;
    auto* p = mix.Create<Pan2D1>(Pan2D1::Descriptor(), 2, 4);
    EXPECT_EQ(p->Parameter(Pan2D1::kSourceFrontAngle), 40.0f);
    EXPECT_EQ(p->Parameter(Pan2D1::kSourceRearAngle), 125.0f);
    EXPECT_EQ(p->Parameter(Pan2D1::kSourceFarRearAngle), 170.0f);
    // x is the cosine of the speaker angle: cos(125 degrees) = -0.573576.
    EXPECT_NEAR(p->geometry.speakers[2].x, -0.573576f, 1e-6f);
    // Mode 1 with two inputs gives 1 / 2.
    EXPECT_FLOAT_EQ(p->normalisationGain, 0.5f);
    // Later tests in the same process rely on these values, for example on a front right speaker
    // at 30 degrees. The checks above are EXPECTs, so a failed one still lets the test get here.
    Pan2D1::SetDefaultFrontAngle(30.0f);
    Pan2D1::SetDefaultRearAngle(110.0f);
    Pan2D1::SetDefaultFarRearAngle(150.0f);
    Pan2D1::SetDefaultNormalizationMode(2);
}

TEST(Pan2D1Test, AChangeGlidesOverSixtyFourSamplesAndAtOnceOnReset)
{
    FakeMix mix;
    auto* p = mix.Create<Pan2D1>(Pan2D1::Descriptor(), 1, 4);
    p->SetParameter(Pan2D1::kPanAngle, 30.0f); // onto the front right speaker
    ASSERT_EQ(RunPan(mix, p, 1), 1u);
    for (uint32_t i : {0u, 5u, 63u, 200u})
    {
        EXPECT_NEAR(mix.In(1)[i], PanSignal(0, i), 1e-5f) << i;
        EXPECT_NEAR(mix.In(0)[i], 0.0f, 1e-5f) << i;
        EXPECT_NEAR(mix.In(2)[i], 0.0f, 1e-5f) << i;
    }
    // The glide starts from the matrix the reset run has left, so these two runs can't change
    // places.
    p->SetParameter(Pan2D1::kPanAngle, -30.0f); // over to the front left speaker
    RunPan(mix, p, 0);
    struct Step
    {
        uint32_t i;
        float right, left;
    };
    // The gains move by 1/64 a sample: at sample 16 a quarter of the way is done, and from sample
    // 64 on the new matrix holds.
    for (const Step& s : {Step{0, 1.0f, 0.0f}, Step{16, 0.75f, 0.25f}, Step{48, 0.25f, 0.75f},
                          Step{64, 0.0f, 1.0f}, Step{177, 0.0f, 1.0f}})
    {
        EXPECT_NEAR(mix.In(1)[s.i], s.right * PanSignal(0, s.i), 1e-5f) << s.i;
        EXPECT_NEAR(mix.In(0)[s.i], s.left * PanSignal(0, s.i), 1e-5f) << s.i;
    }
    p->SetParameter(Pan2D1::kPanAngle, -110.0f); // rear left, on a reset frame
    RunPan(mix, p, 1);
    EXPECT_NEAR(mix.In(2)[3], PanSignal(0, 3), 1e-5f);
    EXPECT_NEAR(mix.In(0)[3], 0.0f, 1e-5f);
}

TEST(Pan2D1Test, UnchangedAttributesKeepTheMatrix)
{
    FakeMix mix;
    auto* p = mix.Create<Pan2D1>(Pan2D1::Descriptor(), 2, 2);
    RunPan(mix, p, 1);
    // A marker in the matrix survives frames whose attributes equal the used ones.
    p->gains[1][0] = 0.3125f;
    // With input 0 muted, output 0 is just 0.3125 times input 1.
    p->gains[0][0] = 0.0f;
    // This equals the distance already in use, so writing it must not count as a change.
    p->SetParameter(Pan2D1::kPanDistance, 1.0f);
    RunPan(mix, p, 0);
    EXPECT_NEAR(mix.In(0)[40], 0.3125f * PanSignal(1, 40), 1e-5f);
    // A size that differs from the used one forces a new matrix, which overwrites the marker.
    p->SetParameter(Pan2D1::kPanSize, 0.5f);
    RunPan(mix, p, 1);
    EXPECT_NE(p->gains[1][0], 0.3125f);
}

TEST(Pan2D1Test, SetCommandsWriteTheirAttributesTogether)
{
    FakeMix mix;
    auto* p = mix.Create<Pan2D1>(Pan2D1::Descriptor(), 6, 4);
    ASSERT_TRUE(Pan2D1::SetPanAngleDistanceLfe(p, 72.5f, 0.4f, 0.3f));
    EXPECT_EQ(p->Parameter(Pan2D1::kPanAngle), 0.0f) << "not before the command runs";
    mix.RunCommands();
    EXPECT_EQ(p->Parameter(Pan2D1::kPanAngle), 72.5f);
    EXPECT_EQ(p->Parameter(Pan2D1::kPanDistance), 0.4f);
    EXPECT_EQ(p->Parameter(Pan2D1::kLfeMixLevel), 0.3f);
    // The three-value command leaves the pass-through level and the size at their defaults.
    EXPECT_EQ(p->Parameter(Pan2D1::kLfePassThroughLevel), 1.0f);
    EXPECT_EQ(p->Parameter(Pan2D1::kPanSize), 1.0f);
    ASSERT_TRUE(Pan2D1::SetPanAngleDistanceLfeLevels(p, -15.0f, 2.5f, 0.6f, 0.45f));
    mix.RunCommands();
    EXPECT_EQ(p->Parameter(Pan2D1::kPanAngle), -15.0f);
    EXPECT_EQ(p->Parameter(Pan2D1::kPanDistance), 2.5f);
    EXPECT_EQ(p->Parameter(Pan2D1::kLfeMixLevel), 0.6f);
    EXPECT_EQ(p->Parameter(Pan2D1::kLfePassThroughLevel), 0.45f);
}
} // namespace
} // namespace ko::audio::core
