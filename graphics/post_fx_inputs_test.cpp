#include "graphics/post_fx_inputs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/jobs/job_queue_test_support.h"
#include "platform/virtual_memory.h"
#include "render/device/device_test_support.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace post_fx_inputs_test
{
const ColourCubeHeader* Cube(const TintTable& table)
{
    return static_cast<const ColourCubeHeader*>(table.data);
}

class PostFxInputsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        for (int i = 0; i < 6; ++i)
            params.tintTables[i] = &tables[i];
        params.defaultTintTable = &defaultTable;
        projection.rows[0] = Vector4{0.8f, 0.0f, 0.0f, 0.0f};
        projection.rows[1] = Vector4{0.0f, 1.4f, 0.0f, 0.0f};
        projection.rows[2] = Vector4{0.0f, 0.0f, 1.0f, 1.0f};
        projection.rows[3] = Vector4{0.0f, 0.0f, -0.1f, 0.0f};
        // The rows come from the motion-blur state: a camera sliding and turning a little.
        Matrix44 camera{};
        camera.rows[0] = Vector4{1.0f, 0.0f, 0.0f, 0.0f};
        camera.rows[1] = Vector4{0.0f, 1.0f, 0.0f, 0.0f};
        camera.rows[2] = Vector4{0.0f, 0.0f, 1.0f, 0.0f};
        camera.rows[3] = Vector4{3.0f, 1.5f, -7.0f, 1.0f};
        chain.motionBlur.Update(camera, projection, 1.0f / 30.0f, 1, true);
        camera.rows[3] = Vector4{3.4f, 1.45f, -6.2f, 1.0f};
        camera.rows[0] = Vector4{0.9950042f, 0.0f, -0.0998334f, 0.0f};
        camera.rows[2] = Vector4{0.0998334f, 0.0f, 0.9950042f, 0.0f};
        chain.motionBlur.Update(camera, projection, 1.0f / 30.0f, 1, false);
        flags.configurationFlag = 1;
        flags.readableDepth = 1;
    }
    PostFxChainCall Fill(const PostFxPage* page = nullptr)
    {
        ComputeMotionBlurRows(chain, frame, settings, params, flags, projection);
        BuildTintEntries(chain, settings, params, flags, page);
        return FillPostFxInputs(chain, frame, settings, params, renderer, flags, page, still, offsets, 1.0f / 30.0f);
    }

    int payload[7] = {};
    TintTable tables[6] = {{&payload[1]}, {&payload[2]}, {&payload[3]},
                           {&payload[4]}, {&payload[5]}, {&payload[6]}};
    TintTable defaultTable{&payload[0]};
    PostFxSettings settings;
    PostFxFrameParams params;
    PostFxRendererInputs renderer;
    PostFxFrameFlags flags;
    PostFxRenderer chain;
    PostFxFrameValues frame;
    Matrix44 projection{};
    StillImageReference still;
    int32_t offsets[2] = {0, 0};
};

TEST_F(PostFxInputsTest, TintWeightsAboveOneAreScaledAndEntryZeroTakesTheRest)
{
    settings.tintRequest = 1;
    const struct
    {
        float weights[6];
        float expected[7];
    } cases[] = {
        {{0.5f, 0.5f, 0.25f, 0.25f, 0.25f, 0.25f}, {0.0f, 0.25f, 0.25f, 0.125f, 0.125f, 0.125f, 0.125f}},
        {{0.1f, 0.1f, 0.1f, 0.1f, 0.0f, 0.0f}, {0.6f, 0.1f, 0.1f, 0.1f, 0.1f, 0.0f, 0.0f}},
    };
    for (const auto& c : cases)
    {
        std::copy(std::begin(c.weights), std::end(c.weights), params.tintWeights);
        BuildTintEntries(chain, settings, params, flags, nullptr);
        EXPECT_TRUE(chain.flags & kPostFxTintBlend);
        EXPECT_EQ(chain.tintSourceCount, 7u);
        for (int i = 0; i < 7; ++i)
            EXPECT_NEAR(chain.tintWeights[i], c.expected[i], 1e-6f) << i;
        EXPECT_EQ(chain.tintSources[0], Cube(defaultTable));
        EXPECT_EQ(chain.tintSources[3], Cube(tables[2]));
    }

    // A missing table, or one without data, takes the default with its own weight.
    params.tintTables[1] = nullptr;
    TintTable empty{nullptr};
    params.tintTables[2] = &empty;
    BuildTintEntries(chain, settings, params, flags, nullptr);
    EXPECT_EQ(chain.tintSources[2], Cube(defaultTable));
    EXPECT_EQ(chain.tintSources[3], Cube(defaultTable));
    EXPECT_FLOAT_EQ(chain.tintWeights[2], 0.1f);

    // The override's four weights go to entries 5, 6, 1 and 2.
    settings.tintOverride = 1;
    const float override[4] = {0.05f, 0.06f, 0.01f, 0.02f};
    std::copy(override, override + 4, settings.tintOverrideWeights);
    BuildTintEntries(chain, settings, params, flags, nullptr);
    EXPECT_FLOAT_EQ(chain.tintWeights[5], 0.05f);
    EXPECT_FLOAT_EQ(chain.tintWeights[6], 0.06f);
    EXPECT_FLOAT_EQ(chain.tintWeights[1], 0.01f);
    EXPECT_FLOAT_EQ(chain.tintWeights[2], 0.02f);

    // A page override puts the page's table in entry 5 and empties entry 6.
    settings.tintOverride = 0;
    flags.pageOverride = 1;
    TintTable pageTable{&payload[0]};
    PostFxPage page;
    page.tintTable = &pageTable;
    page.tintWeight = 0.3f;
    BuildTintEntries(chain, settings, params, flags, &page);
    EXPECT_EQ(chain.tintSources[5], Cube(pageTable));
    EXPECT_FLOAT_EQ(chain.tintWeights[5], 0.3f);
    EXPECT_EQ(chain.tintWeights[6], 0.0f);
    // Without a page table it does not blend.
    BuildTintEntries(chain, settings, params, flags, nullptr);
    EXPECT_FALSE(chain.flags & kPostFxTintBlend);
}

TEST_F(PostFxInputsTest, MasterOptionOffClearsTheEffectsAndGivesTheNeutralValues)
{
    settings.tintRequest = settings.vignetteSwitch = settings.fisheyeSwitch = 1;
    settings.depthOfFieldSwitches[0] = 1;
    settings.stencilSwitch = 1;
    settings.worldMotionBlur = 1.0f;
    chain.flags = 0x1F;
    flags.masterOption = 0;
    const PostFxChainCall call = Fill();
    EXPECT_EQ(chain.flags & (kPostFxDepthOfField | kPostFxVignette | kPostFxTintBlend | kPostFxFisheye), 0u);
    EXPECT_EQ(chain.lens.fisheye.x, 0.0f);
    EXPECT_EQ(chain.lens.fisheye.y, 1.0f);
    EXPECT_EQ(chain.lens.fisheye.z, 2.0f);
    EXPECT_EQ(chain.lens.fisheye.w, 0.0f);
    EXPECT_EQ(frame.depthOfFieldAmount, 0.0f);
    EXPECT_EQ(frame.depthOfFieldFocus, 10000.0f);
    EXPECT_EQ(frame.depthOfFieldFocalLength, 35.0f);
    for (const Vector4& row : chain.motionBlurRows)
        EXPECT_EQ(row.x, 0.0f);
    EXPECT_FALSE(call.stencilMask);
}

TEST_F(PostFxInputsTest, MotionBlurRowsAndTheStencilMask)
{
    settings.stencilSwitch = 1;
    settings.worldMotionBlur = 0.6f;
    Fill();
    const auto expectScaled = [&](float k)
    {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_FLOAT_EQ((&chain.motionBlurRows[r].x)[c], (&chain.motionBlur.rows[r].x)[c] * k) << r << c;
    };
    ASSERT_NE(chain.motionBlur.rows[0].z, 0.0f) << "the camera moved";
    ASSERT_NE(chain.motionBlur.rows[3].x, 0.0f) << "the camera moved";
    expectScaled(0.6f * 0.5f / 3.0f);
    settings.divisorFlags[1] = 1;
    const PostFxChainCall call = Fill();
    expectScaled(0.6f * 0.5f / 16.0f);
    EXPECT_TRUE(call.stencilMask);

    // Both amounts below 0.001: no mask, and with the flag and depth texture bits 0 and 4 stay.
    settings.worldMotionBlur = 0.0005f;
    settings.vehicleMotionBlur = 0.0009f;
    settings.fisheyeSwitch = 1;
    params.depthOfFieldAmount = 2.0f;
    PostFxChainCall quiet = Fill();
    EXPECT_FALSE(quiet.stencilMask);
    EXPECT_TRUE(chain.flags & kPostFxFisheye);
    EXPECT_TRUE(chain.flags & kPostFxDepthOfField);
    // Without a readable depth texture bits 0 and 4 go as well.
    flags.readableDepth = 0;
    settings.vehicleMotionBlur = 0.5f;
    quiet = Fill();
    EXPECT_FALSE(quiet.stencilMask);
    EXPECT_FALSE(chain.flags & kPostFxFisheye);
    EXPECT_FALSE(chain.flags & kPostFxDepthOfField);
    // A page override drops the rows and the mask.
    flags.readableDepth = 1;
    flags.pageOverride = 1;
    quiet = Fill();
    EXPECT_FALSE(quiet.stencilMask);
    for (const Vector4& row : chain.motionBlurRows)
        EXPECT_EQ(row.z, 0.0f);
}

TEST_F(PostFxInputsTest, DepthOfFieldSources)
{
    const struct
    {
        uint8_t switchOn;
        float paramsAmount;
        bool bit;
        float amount, focus, focal;
    } cases[] = {
        {1, 0.0f, true, 3.0f, 0.1f, 50.0f},       // the settings, focus 0.05 used as 0.1
        {0, 2.0f, true, 2.0f, 8.0f, 85.0f},       // the frame's parameters
        {0, 0.0f, false, 0.0f, 100000.0f, 35.0f}, // neither
    };
    settings.depthOfFieldAmount = 3.0f;
    settings.depthOfFieldFocus = 0.05f;
    settings.depthOfFieldFocalLength = 50.0f;
    params.depthOfFieldFocus = 8.0f;
    params.depthOfFieldFocalLength = 85.0f;
    for (const auto& c : cases)
    {
        settings.depthOfFieldSwitches[1] = c.switchOn;
        params.depthOfFieldAmount = c.paramsAmount;
        Fill();
        EXPECT_EQ((chain.flags & kPostFxDepthOfField) != 0, c.bit) << c.amount;
        EXPECT_EQ(frame.depthOfFieldAmount, c.amount);
        EXPECT_FLOAT_EQ(frame.depthOfFieldFocus, c.focus);
        EXPECT_EQ(frame.depthOfFieldFocalLength, c.focal);
    }
    const Vector4 k = DepthOfFieldConstant(8.0f, 2.0f, 85.0f, projection);
    settings.depthOfFieldSwitches[1] = 0;
    params.depthOfFieldAmount = 2.0f;
    Fill();
    EXPECT_EQ(frame.depthOfFieldConstant.x, k.x);
    EXPECT_EQ(frame.depthOfFieldConstant.y, k.y);
}

TEST_F(PostFxInputsTest, WithoutTheSceneViewTheFrameKeepsItsLastValuesAndShowsTheStillImage)
{
    settings.frameParameterRequest = 1;
    params.floats[12] = 7.0f;
    params.focus1[0] = 4.0f;
    params.focus1[3] = 50.0f;
    params.focus1[7] = 2.0f;
    params.vignette[3] = Vector4{9, 9, 9, 9};
    params.fisheye = Vector4{0.25f, 1.5f, 3.0f, 0.5f};
    Fill();
    EXPECT_TRUE(chain.flags & kPostFxBloom);
    EXPECT_EQ(chain.bloomParameters.values[12], 7.0f);
    EXPECT_EQ(chain.depthOfField.focusDistance, 4.0f);
    EXPECT_FLOAT_EQ(chain.depthOfField.moreValues[3], 2.0f); // rate x (1/30) x 30
    EXPECT_TRUE(chain.flags & kPostFxVignette);
    // The scene view's fisheye is the frame's, with its bit, though the settings' switch is off.
    EXPECT_TRUE(chain.flags & kPostFxFisheye);
    EXPECT_EQ(chain.lens.fisheye.x, 0.25f);
    EXPECT_EQ(chain.lens.fisheye.y, 1.5f);
    EXPECT_EQ(chain.lens.fisheye.z, 3.0f);
    EXPECT_EQ(chain.lens.fisheye.w, 0.5f);

    flags.sceneView = 0;
    params.focus1[0] = 6.0f;
    const uint8_t image[32] = {};
    still = StillImageReference{image, 16};
    PostFxChainCall call = Fill();
    EXPECT_FALSE(chain.flags & kPostFxBloom);
    EXPECT_EQ(chain.depthOfField.focusDistance, 4.0f);
    EXPECT_FALSE(chain.flags & kPostFxVignette);
    EXPECT_FALSE(chain.flags & kPostFxFisheye);
    EXPECT_EQ(call.stillImage, image + 16);
    // The remembered image stays while the view hands none.
    still = StillImageReference{};
    call = Fill();
    EXPECT_EQ(call.stillImage, image + 16);
    // Only the settings' own switches turn vignette and fisheye on.
    settings.vignetteSwitch = 1;
    settings.vignetteValues[0] = 0.5f;
    settings.vignetteValues[1] = 90.0f;
    settings.vignetteValues[13] = 3.0f;
    Fill();
    EXPECT_TRUE(chain.flags & kPostFxVignette);
    EXPECT_FLOAT_EQ(chain.lens.vignette[0].y, 90.0f * 0.017453292f);
    EXPECT_EQ(chain.lens.vignette[3].w, 3.0f);
    flags.sceneView = 1;
    EXPECT_EQ(Fill().stillImage, nullptr);
}

TEST_F(PostFxInputsTest, APageOverrideClearsDepthVignetteAndFisheyeAndMayGiveItsFloats)
{
    settings.vignetteSwitch = settings.fisheyeSwitch = 1;
    settings.depthOfFieldSwitches[0] = 1;
    settings.frameParameterRequest = 1;
    flags.pageOverride = 1;
    PostFxPage page;
    page.hasFloats = 1;
    page.floats[0] = 42.0f;
    Fill(&page);
    EXPECT_EQ(chain.flags & (kPostFxDepthOfField | kPostFxVignette | kPostFxFisheye), 0u);
    EXPECT_TRUE(chain.flags & kPostFxBloom);
    EXPECT_EQ(chain.bloomParameters.values[0], 42.0f);
    page.hasFloats = 0;
    Fill(&page);
    EXPECT_FALSE(chain.flags & kPostFxBloom);
}

TEST_F(PostFxInputsTest, ColourCubeInputsFollowTheEnvironmentDirection)
{
    renderer.environmentDirection = Vector4{1.0f, 5.0f, 0.0f, 0.0f};
    renderer.colourCubePair[0] = 0.4f;
    renderer.colourCubePair[1] = -0.2f;
    settings.colourValues[0] = 0.1f;
    settings.colourValues[1] = 0.2f;
    offsets[0] = 25;
    offsets[1] = -10;
    renderer.environmentAxis = Vector4{1.0f, 0.0f, 0.0f, 0.0f}; // a = 1
    PostFxChainCall call = Fill();
    EXPECT_NEAR(call.colourCubeX, 0.25f - 0.5f + 0.1f, 1e-5f);
    EXPECT_NEAR(call.colourCubeY, -0.1f + 0.5f + 0.2f, 1e-5f);
    renderer.environmentAxis = Vector4{-1.0f, 0.0f, 0.0f, 0.0f}; // a = 0
    call = Fill();
    EXPECT_NEAR(call.colourCubeX, 0.25f - 0.5f + 0.1f + 0.4f, 1e-5f);
    EXPECT_NEAR(call.colourCubeY, -0.1f + 0.5f + 0.2f - 0.2f, 1e-5f);
}

// The tint entries over the software device's volumes start the blend: colour cubes in low
// memory (their texel word is a 32-bit address) and a job manager the test drains itself.
class TintBlendLaunchTest : public DeviceTest
{
protected:
    static constexpr uint32_t kCubeBytes = 16 + 3 * 16 * 16 * 16;

    void SetUp() override
    {
        DeviceTest::SetUp();
        ASSERT_TRUE(jobs.Start());
        ASSERT_TRUE(chain.Initialise(nullptr));
        chain.jobs = &jobs.manager;
        for (uint32_t i = 0; i < kTintEntries; ++i)
        {
            cubes[i] = static_cast<uint8_t*>(platform::AllocateLow(kCubeBytes));
            ASSERT_NE(cubes[i], nullptr);
            auto* header = reinterpret_cast<ColourCubeHeader*>(cubes[i]);
            header->edge = 16;
            header->texels = cubes[i] + 16;
            std::memset(cubes[i] + 16, int(10 * (i + 1)), kCubeBytes - 16);
            tables[i].data = cubes[i];
        }
    }
    void TearDown() override
    {
        jobs.Drain(); // no blend job outlives the volumes
        chain.Release();
        jobs.Stop();
        for (uint8_t* c : cubes)
            platform::Release(c, kCubeBytes);
        DeviceTest::TearDown();
    }

    TestJobQueue jobs;
    PostFxRenderer chain;
    uint8_t* cubes[kTintEntries] = {};
    TintTable tables[kTintEntries] = {};
};

TEST_F(TintBlendLaunchTest, TheTintEntriesStartTheBlend)
{
    PostFxSettings settings;
    settings.tintRequest = 1;
    PostFxFrameParams params;
    params.defaultTintTable = &tables[0];
    for (uint32_t i = 0; i < 6; ++i)
    {
        params.tintTables[i] = &tables[i + 1];
        params.tintWeights[i] = 0.0f;
    }
    PostFxFrameFlags flags;
    BuildTintEntries(chain, settings, params, flags, nullptr);
    EXPECT_EQ(chain.tintJobPending, 1);
    EXPECT_EQ(chain.currentTint, 1u);
    EXPECT_EQ(chain.tintParameters.weights[0], 1.0f);
    EXPECT_EQ(chain.tintParameters.sources[6], cubes[6] + 16);
    EXPECT_EQ(jobs.Drain(), 1u);
    chain.FinishTintBlend();
    // Source 0 at full weight: its byte 10 in every channel of the volume, alpha 255.
    LockedLevel locked{};
    ASSERT_TRUE(chain.CurrentTintVolume()->Lock(1, 0, 0, &locked));
    const uint8_t expected[4] = {10, 10, 10, 255};
    EXPECT_EQ(std::memcmp(locked.data, expected, 4), 0);
    chain.CurrentTintVolume()->Unlock(locked);
}
} // namespace post_fx_inputs_test

namespace post_fx_inputs_test
{
// The composite's heat haze is the frame's blend of the haze values, through the frame's fill:
// the strength faded by the camera's speed as the motion-blur state measured it (of the 100 mph
// at which it is gone), the phase speed a second turned into the frame's step, the depth terms
// from the two distances through the frame's projection.
TEST_F(PostFxInputsTest, TheHeatHazeComesFromTheBlendFadedByTheCamerasSpeed)
{
    // The fixture's camera, 0.2 m on along the world's z in the next thirtieth of a second.
    Matrix44 camera{};
    camera.rows[0] = Vector4{0.9950042f, 0.0f, -0.0998334f, 0.0f};
    camera.rows[1] = Vector4{0.0f, 1.0f, 0.0f, 0.0f};
    camera.rows[2] = Vector4{0.0998334f, 0.0f, 0.9950042f, 0.0f};
    camera.rows[3] = Vector4{3.4f, 1.45f, -6.0f, 1.0f};
    chain.motionBlur.Update(camera, projection, 1.0f / 30.0f, 0, false);
    const float mph = 0.2f * 30.0f / 0.44704f;
    EXPECT_NEAR(chain.motionBlur.cameraSpeed, mph, 0.01f);
    const float haze[8] = {100.0f, 0.8f, 4.0f, 20.0f, 0.5f, 2.0f, 0.7f, 0.25f};
    std::memcpy(params.haze, haze, sizeof haze);
    Fill();
    const HeatHazeBlock& h = chain.heatHaze;
    const float strength = 0.8f * (1.0f - mph / 100.0f);
    const float expected[8] = {100.0f, strength, 4.0f, 20.0f, 0.5f, 2.0f, 0.7f, 0.25f / 30.0f};
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_NEAR(h.values[i], expected[i], 1e-4f) << i;
    // The fixture's projection gives d = 1 - 0.1 / z: 0.995 at 20 m, 0.999 at 100 m, so the haze's
    // line climbs the strength over 0.004 of d.
    EXPECT_NEAR(h.depthCoefficients.x, strength / 0.004f, 0.05f);
    EXPECT_NEAR(h.depthCoefficients.y, -strength / 0.004f * 0.995f, 0.05f);
    EXPECT_EQ(h.depthCoefficients.z, 0.0f);
    EXPECT_EQ(h.depthCoefficients.w, 0.0f);
    // A second frame takes the next blend, not the last block.
    params.haze[2] = 0.0f;
    Fill();
    EXPECT_EQ(h.values[2], 0.0f);
}

TEST(HeatHaze, TheStrengthFadesOutWithTheCamerasSpeedAndThePhaseStepsByTheFrame)
{
    // A projection of near plane 0.5 m and far plane 500 m: d = (500 / 499.5) (1 - 0.5 / z).
    Matrix44 projection{};
    projection.rows[0] = Vector4{1.2f, 0.0f, 0.0f, 0.0f};
    projection.rows[1] = Vector4{0.0f, 2.1f, 0.0f, 0.0f};
    projection.rows[2] = Vector4{0.0f, 0.0f, 500.0f / 499.5f, 1.0f};
    projection.rows[3] = Vector4{0.0f, 0.0f, -250.0f / 499.5f, 0.0f};
    const float haze[8] = {50.0f, 0.6f, 3.0f, 10.0f, 0.25f, 1.5f, 0.0f, 0.5f};
    // At 10 m d = 0.950951, at 50 m d = 0.990991: the line rises the strength over 0.040040.
    const struct
    {
        float mph, frame, strength, step, x, y;
    } cases[] = {{0.0f, 1.0f / 30.0f, 0.6f, 0.5f / 30.0f, 14.985f, -14.250f},
                 {25.0f, 1.0f / 60.0f, 0.45f, 0.5f / 60.0f, 11.239f, -10.688f},
                 {100.0f, 1.0f / 30.0f, 0.0f, 0.5f / 30.0f, 0.0f, 0.0f},
                 {180.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}};
    for (const auto& c : cases)
    {
        HeatHazeBlock block{};
        FillHeatHaze(block, haze, c.mph, c.frame, projection);
        EXPECT_NEAR(block.values[1], c.strength, 1e-6f) << c.mph;
        EXPECT_NEAR(block.values[7], c.step, 1e-7f) << c.mph;
        EXPECT_EQ(block.values[0], 50.0f);
        EXPECT_EQ(block.values[2], 3.0f);
        EXPECT_EQ(block.values[3], 10.0f);
        EXPECT_EQ(block.values[4], 0.25f);
        EXPECT_EQ(block.values[5], 1.5f);
        EXPECT_NEAR(block.depthCoefficients.x, c.x, 0.002f) << c.mph;
        EXPECT_NEAR(block.depthCoefficients.y, c.y, 0.002f) << c.mph;
        EXPECT_EQ(block.depthCoefficients.z, 0.0f);
        EXPECT_EQ(block.depthCoefficients.w, 0.0f);
    }
}

// No haze where its distances cannot make a ramp: a block without strength (the reset's 10000
// then zeros), a start at or behind the camera, a full distance short of the start, or a
// projection with no perspective divide.
TEST(HeatHaze, DistancesOutOfOrderOrAnAffineProjectionLeaveNoHaze)
{
    Matrix44 perspective{};
    perspective.rows[0] = Vector4{1.0f, 0.0f, 0.0f, 0.0f};
    perspective.rows[1] = Vector4{0.0f, 1.0f, 0.0f, 0.0f};
    perspective.rows[2] = Vector4{0.0f, 0.0f, 1.0f, 1.0f};
    perspective.rows[3] = Vector4{0.0f, 0.0f, -0.1f, 0.0f};
    Matrix44 affine{};
    for (int i = 0; i < 4; ++i)
        (&affine.rows[i].x)[i] = 1.0f;
    const struct
    {
        float full, strength, start;
        const Matrix44* projection;
        const char* what;
    } cases[] = {{10000.0f, 0.0f, 0.0f, &perspective, "the reset block"},
                 {100.0f, 0.5f, 0.0f, &perspective, "a start at the camera"},
                 {100.0f, 0.5f, -5.0f, &perspective, "a start behind it"},
                 {20.0f, 0.5f, 20.0f, &perspective, "no distance between them"},
                 {20.0f, 0.5f, 40.0f, &perspective, "the full distance nearer"},
                 {100.0f, 0.5f, 20.0f, &affine, "an affine projection"}};
    for (const auto& c : cases)
    {
        const float haze[8] = {c.full, c.strength, 4.0f, c.start, 0.5f, 2.0f, 0.0f, 0.25f};
        HeatHazeBlock block{};
        block.depthCoefficients = {7.0f, 7.0f, 7.0f, 7.0f};
        FillHeatHaze(block, haze, 0.0f, 1.0f / 60.0f, *c.projection);
        EXPECT_EQ(block.depthCoefficients.x, 0.0f) << c.what;
        EXPECT_EQ(block.depthCoefficients.y, 0.0f) << c.what;
        EXPECT_EQ(block.depthCoefficients.z, 0.0f) << c.what;
        EXPECT_EQ(block.depthCoefficients.w, 0.0f) << c.what;
    }
}
} // namespace post_fx_inputs_test
