// The whole game in the world data tool's folder: the post-processing chain of a race frame takes
// what the game's settings give it. Bloom runs while the post-processing state has it on, the
// composite's camera motion blur follows the game's motion-blur setting with the state's amounts,
// and each setting's "off" turns its pass off in the frames after it changes.
#include "integration/traffic_run_support.h"

#include "app/platform/config_file.h"
#include "effects/postfx/post_fx_renderer.h"

#include <gtest/gtest.h>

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
};

ChainFrame g_on, g_off;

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
    }
    else if (run.runFrames == kOffFrame)
        g_off = Take(app);
}

class PostEffects : public GameRun
{
};

TEST_F(PostEffects, TheChainFollowsTheBloomAndMotionBlurSettings)
{
    g_on = g_off = ChainFrame{};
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

    // Both off, and the chain still composes every frame.
    EXPECT_EQ(g_off.flags & kPostFxBloom, 0u);
    EXPECT_EQ(g_off.composite.motionBlur, 0);
    EXPECT_GT(g_off.composites, g_on.composites);
}
} // namespace post_effects_test
