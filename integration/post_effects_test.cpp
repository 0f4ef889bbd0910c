// The whole game in the world data tool's folder: the post-processing chain of a race frame takes
// what the game's settings give it. Bloom runs while the post-processing state has it on, the
// composite's camera motion blur follows the game's motion-blur setting with the state's amounts,
// the composite grades through the tint volume blended from the post-processing bundle's colour
// cube, and each setting's "off" turns its pass off in the frames after it changes.
#include "integration/traffic_run_support.h"

#include "app/platform/config_file.h"
#include "effects/postfx/post_fx_renderer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace post_effects_test
{
using namespace traffic_run;

constexpr uint32_t kEventFrames = 160;
// The frames of the event the chain is read at: with every setting on, then after they are off.
constexpr uint32_t kOnFrame = 120;
constexpr uint32_t kOffFrame = 124;

struct ChainFrame
{
    bool taken = false;
    uint32_t flags = 0;
    uint32_t composites = 0;
    PostFxCompositeInputs composite;
    float stateMotionBlurMin = -1.0f;
    float stateMotionBlurMax = -1.0f;
    uint32_t currentTint = 0;
    const KoRaster* currentTintVolume = nullptr;
    // Texels of the current tint volume at a few grid points, in memory order.
    uint32_t tintTexels[4] = {};
    bool tintRead = false;
};

// The grid points read, and what a blend of the neutral cube alone at weight 1 leaves there: the
// cube's byte b as b, or b + 1 when b is odd, in the order blue, green, red, then alpha 255.
constexpr uint32_t kTintPoints[4][3] = {{0, 0, 0}, {15, 15, 15}, {3, 7, 12}, {14, 2, 9}};
constexpr uint8_t kTintBytes[4][4] = {{0, 0, 0, 255}, {255, 255, 255, 255}, {204, 120, 52, 255}, {154, 34, 238, 255}};

ChainFrame g_on, g_settled, g_off;

ChainFrame Take(GameApplication& app)
{
    ChainFrame c;
    const PostFxRenderer& chain = app.graphics.renderer.renderFrame.postFx;
    c.taken = true;
    c.flags = chain.flags;
    c.composites = chain.composites;
    c.composite = chain.lastComposite;
    c.stateMotionBlurMin = app.graphics.postFxState.motionBlurMin;
    c.stateMotionBlurMax = app.graphics.postFxState.motionBlurMax;
    c.currentTint = chain.currentTint;
    c.currentTintVolume = chain.CurrentTintVolume();
    LockedLevel locked{};
    if (chain.tintJobPending == 0 && chain.CurrentTintVolume()->Lock(1, 0, 0, &locked) && locked.data != nullptr)
    {
        for (uint32_t i = 0; i < 4; ++i)
        {
            const uint32_t* p = kTintPoints[i];
            std::memcpy(&c.tintTexels[i], locked.data + p[2] * locked.slicePitch + p[1] * locked.rowPitch + 4 * p[0], 4);
        }
        c.tintRead = true;
        chain.CurrentTintVolume()->Unlock(locked);
    }
    return c;
}

void Observe(GameApplication& app, EventRun& run)
{
    if (run.runFrames == kOnFrame)
    {
        g_on = Take(app);
        // The options page's way: the settings' motion blur goes off and the display settings
        // are applied; bloom goes off in the post-processing state.
        ConfigFile settings("", false);
        settings.width = app.graphics.displayWidth;
        settings.height = app.graphics.displayHeight;
        settings.motionBlur = false;
        app.graphics.ApplyDisplaySettings(settings);
        app.graphics.postFxState.bloomEnabled = false;
        app.graphics.tintSwitch = 0;
    }
    else if (run.runFrames == kOnFrame + 2)
        g_settled = Take(app);
    else if (run.runFrames == kOffFrame)
        g_off = Take(app);
}

class PostEffects : public GameRun
{
};

TEST_F(PostEffects, TheChainFollowsTheBloomMotionBlurAndTintSettings)
{
    g_on = g_settled = g_off = ChainFrame{};
    run.eventFrames = kEventFrames;
    run.observe = Observe;
    ASSERT_EQ(Start(), kExitSuccess);
    for (const std::string& fault : run.faults)
        ADD_FAILURE() << fault;
    ASSERT_TRUE(g_on.taken) << "the race never reached its frame " << kOnFrame;
    ASSERT_TRUE(g_off.taken);

    // Everything on: the bloom parameters are taken, and the composite blurs by the state's
    // amounts (the defaults 0.1 and 0 while no entry drives the motion blur).
    EXPECT_NE(g_on.flags & kPostFxBloom, 0u);
    EXPECT_EQ(g_on.composite.motionBlur, 1);
    EXPECT_GT(g_on.stateMotionBlurMax, 0.0f);
    EXPECT_EQ(g_on.composite.motionBlurMax, g_on.stateMotionBlurMax);
    EXPECT_EQ(g_on.composite.motionBlurMin, g_on.stateMotionBlurMin);

    // The tint is blended and the composite looks colours up in the volume blended last, which
    // holds the neutral cube.
    EXPECT_NE(g_on.flags & kPostFxTintBlend, 0u);
    EXPECT_EQ(g_on.composite.colourCube, 1);
    EXPECT_EQ(g_on.composite.tintVolume, g_on.currentTintVolume);
    EXPECT_NE(g_on.composite.tintSampler, nullptr);
    ASSERT_TRUE(g_on.tintRead);
    for (uint32_t i = 0; i < 4; ++i)
    {
        uint32_t expected;
        std::memcpy(&expected, kTintBytes[i], 4);
        EXPECT_EQ(g_on.tintTexels[i], expected) << "grid point " << i;
    }

    // All three off, and the chain still composes every frame, grading by no colour cube and
    // blending no further volume.
    EXPECT_EQ(g_off.flags & kPostFxBloom, 0u);
    EXPECT_EQ(g_off.composite.motionBlur, 0);
    EXPECT_GT(g_off.composites, g_on.composites);
    EXPECT_EQ(g_off.flags & kPostFxTintBlend, 0u);
    EXPECT_EQ(g_off.composite.colourCube, 0);
    ASSERT_TRUE(g_settled.taken);
    EXPECT_EQ(g_off.currentTint, g_settled.currentTint) << "no volume blended while the tint is off";
}
} // namespace post_effects_test
