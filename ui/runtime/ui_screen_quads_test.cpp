/*
 * Checks how the black fills and letterbox bars follow the UI system's state and the camera. A
 * test sets up a camera and flags, calls Update to turn them into scales and fill flags, then
 * reads those fields or calls Draw and inspects the quads recorded in the context. Stage 24 with
 * false is the pass behind the UI, stage 26 with true the pass over it. Draw appends to the
 * context, so quads from an earlier Draw stay in the count until Clear.
 */
#include "ui/runtime/ui_screen_quads.h"

#include <gtest/gtest.h>

#include <cmath>

#include "gamelogic/game_logic_managers.h"
#include "render/packets/render_camera.h"
#include "ui/runtime/ui_render_context.h"

namespace
{
struct ScreenQuadsFixture : ::testing::Test
{
    UIScreenQuads quads;
    GameUISystem ui;
    RenderCamera camera = {};
    UIRenderContext context;

    void SetUp() override
    {
        // With a default handle Draw records no quads, as the last test checks, so the drawing
        // tests depend on this raw value.
        quads.material.entry.SetRaw(0x1000); // loaded
        ui.loadingScreenShowing = 0;
        ui.currentCamera = &camera;
    }
    // A camera whose vertical angle matches its horizontal one at that aspect.
    void Aim(float horizontal, float aspect)
    {
        camera.fieldOfView = horizontal;
        camera.aspect = aspect;
        // The tangent of the half angle scales with the aspect, not the angle itself: at 1.2 rad
        // tan(0.6) is about 0.684, divided by 16/9 it is 0.385, and the vertical angle comes to
        // about 0.735 rad.
        camera.verticalFieldOfView = 2.0f * std::atan(std::tan(horizontal * 0.5f) / aspect);
    }
};

TEST_F(ScreenQuadsFixture, ASixteenByNineCameraAtScaleOneFitsTheLayoutExactly)
{
    Aim(1.2f, 16.0f / 9.0f);
    quads.Update(&ui, false);
    EXPECT_NEAR(quads.widthScale, 1.0f, 1e-5f);
    EXPECT_NEAR(quads.heightScale, 1.0f, 1e-5f);
    EXPECT_EQ(quads.camera, &camera);

    // A narrower screen (4:3) shows more height than the layout: bars above and below.
    Aim(1.2f, 4.0f / 3.0f);
    // The horizontal angle is unchanged, so the width scale stays at 1 while the vertical
    // half-angle tangent grows from about 0.385 to 0.513.
    quads.Update(&ui, false);
    EXPECT_NEAR(quads.widthScale, 1.0f, 1e-5f);
    EXPECT_GT(quads.heightScale, 1.0f);
}

TEST_F(ScreenQuadsFixture, TheFieldOfViewScaleWidensTheScales)
{
    Aim(1.0f, 16.0f / 9.0f);
    // The scale divides the angle before the tangent is taken, so the expected width scale is
    // 0.5463 / 0.2553, about 2.14, and not 2.
    ui.fieldOfViewScale = 2.0f;
    quads.Update(&ui, false);
    // tan(0.5) x 640 / tan(0.25) x 1/640.
    EXPECT_NEAR(quads.widthScale, std::tan(0.5f) / std::tan(0.25f), 1e-4f);
}

TEST_F(ScreenQuadsFixture, FillsFollowTheLoadingScreenTheBlankFlagAndTheOverlayQueues)
{
    Aim(1.2f, 16.0f / 9.0f);
    // Rows in order: nothing set gives no fill; the loading screen fills both sides; blank fills
    // behind only; a page with its own background, or three entries in overlay queue 1, drops the
    // fill over the UI but keeps the one behind.
    const struct
    {
        uint8_t loading, blank, ownBackground;
        uint32_t queued;
        uint8_t behind, over;
    } cases[] = {
        {0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 1, 1}, {0, 1, 0, 0, 1, 0},
        {1, 0, 1, 0, 1, 0}, {1, 0, 0, 3, 1, 0},
    };
    // One quads object runs through the rows, so Update has to rewrite both flags: an over fill
    // left from the second row would fail the third.
    for (const auto& c : cases)
    {
        ui.loadingScreenShowing = c.loading;
        ui.pageDrawsOwnBackground = c.ownBackground;
        ui.overlayQueueCounts[1] = c.queued;
        quads.Update(&ui, c.blank != 0);
        EXPECT_EQ(quads.fillBehind, c.behind) << int(c.loading) << int(c.blank);
        EXPECT_EQ(quads.fillOver, c.over) << int(c.loading) << int(c.ownBackground) << c.queued;
    }
}

TEST_F(ScreenQuadsFixture, ANewQuadsBlanksBothPassesUntilTheUISystemSaysOtherwise)
{
    // Before the game logic has a UI system the screen stays black behind and over the UI.
    quads.Update(nullptr, false);
    quads.Draw(context, 24, false);
    quads.Draw(context, 26, true);
    ASSERT_EQ(context.quadCount, 2u);
    EXPECT_EQ(context.quads[0].stage, 24u);
    EXPECT_EQ(context.quads[1].stage, 26u);
    EXPECT_EQ(context.quads[1].colour, 0xFF000000u);
    Aim(1.2f, 16.0f / 9.0f);
    quads.Update(&ui, false);
    // Without this the two black quads from above would still be counted.
    context.Clear();
    quads.Draw(context, 24, false);
    quads.Draw(context, 26, true);
    EXPECT_EQ(context.quadCount, 0u) << "no loading screen and no blank: nothing to cover";
}

TEST_F(ScreenQuadsFixture, BackgroundFillCoversTheLayoutWithItsMargin)
{
    Aim(1.2f, 16.0f / 9.0f);
    quads.Update(&ui, true);
    quads.Draw(context, 24, false);
    ASSERT_EQ(context.quadCount, 1u);
    const UIQuadRecord& q = context.quads[0];
    EXPECT_EQ(q.stage, 24u);
    // The layout is 1280 by 720 and the fill goes 5 units past its edges, so at scales of 1 it
    // spans -5 to 1285 and -5 to 725.
    EXPECT_NEAR(q.x0, -5.0f, 1e-3f);
    EXPECT_NEAR(q.y0, -5.0f, 1e-3f);
    EXPECT_NEAR(q.x1, 1285.0f, 1e-3f);
    EXPECT_NEAR(q.y1, 725.0f, 1e-3f);
    EXPECT_EQ(q.colour, 0xFF000000u);
    quads.Draw(context, 26, true);
    EXPECT_EQ(context.quadCount, 1u) << "no overlay fill and no bars at 16:9";
}

TEST_F(ScreenQuadsFixture, TheBackgroundFillReachesOverTheBarsOfAWideScreen)
{
    // 21:9 shows more width than the layout: the fill covers the bars at both sides.
    Aim(1.2f, 21.0f / 9.0f);
    quads.Update(&ui, true);
    ASSERT_GT(quads.widthScale, 1.0f);
    quads.Draw(context, 24, false);
    ASSERT_EQ(context.quadCount, 1u);
    // The surplus is shared by the two sides: a width scale of 1.25 would show 1600 units, 320
    // more than the layout, hence 160 per side.
    const float mx = (quads.widthScale * 1280.0f - 1280.0f) * 0.5f;
    EXPECT_GT(mx, 1.0f);
    const UIQuadRecord& q = context.quads[0];
    EXPECT_NEAR(q.x0, -5.0f - mx, 1e-3f);
    EXPECT_NEAR(q.x1, 1285.0f + mx, 1e-3f);
    // A height scale below 1 gives no negative margin; the fill still covers the layout and its 5
    // units.
    const float my = (std::fmax(quads.heightScale, 1.0f) * 720.0f - 720.0f) * 0.5f;
    EXPECT_NEAR(q.y0, -5.0f - my, 1e-3f);
    EXPECT_NEAR(q.y1, 725.0f + my, 1e-3f);
}

TEST_F(ScreenQuadsFixture, LetterboxBarsAppearOnlyWhenAScaleExceedsOne)
{
    ui.cameraLetterbox = 1;
    Aim(1.2f, 16.0f / 9.0f);
    quads.Update(&ui, false);
    quads.Draw(context, 26, true);
    EXPECT_EQ(context.quadCount, 0u) << "scales of 1 draw no bars";

    // The letterbox byte is already set, so the aspect alone brings the bars. No Clear is needed,
    // since the first Draw added nothing.
    Aim(1.2f, 4.0f / 3.0f);
    quads.Update(&ui, false);
    quads.Draw(context, 26, true);
    // Four bars are recorded although the width scale is still 1 and just the height exceeds the
    // layout.
    ASSERT_EQ(context.quadCount, 4u);
    const float my = (quads.heightScale * 720.0f - 720.0f) * 0.5f;
    EXPECT_GT(my, 1.0f);
    // Left, right, top and bottom around the layout rectangle.
    EXPECT_NEAR(context.quads[0].x1, 0.0f, 1e-4f);
    EXPECT_NEAR(context.quads[0].y0, -5.0f - my, 1e-3f);
    EXPECT_NEAR(context.quads[1].x0, 1280.0f, 1e-4f);
    EXPECT_NEAR(context.quads[2].y1, 0.0f, 1e-4f);
    EXPECT_NEAR(context.quads[3].y0, 720.0f, 1e-4f);
    EXPECT_NEAR(context.quads[3].y1, 725.0f + my, 1e-3f);

    ui.cameraLetterbox = 0;
    quads.Update(&ui, false);
    context.Clear();
    quads.Draw(context, 26, true);
    EXPECT_EQ(context.quadCount, 0u) << "a camera without the letterbox byte draws none";
}

TEST_F(ScreenQuadsFixture, WithoutACurrentCameraTheDefaultOneServesAndTheLetterboxStays)
{
    ui.cameraLetterbox = 1;
    Aim(1.2f, 16.0f / 9.0f);
    quads.Update(&ui, false);
    // A copy has the same angles but another address, so the pointer comparison below can tell the
    // two cameras apart.
    RenderCamera fallback = camera;
    ui.currentCamera = nullptr;
    ui.defaultCamera = &fallback;
    // The first Update stored 1, so finding 1 afterwards shows that this byte was not taken over.
    ui.cameraLetterbox = 0;
    quads.Update(&ui, false);
    EXPECT_EQ(quads.camera, &fallback);
    EXPECT_EQ(quads.letterbox, 1) << "unchanged without a current camera";
}

TEST_F(ScreenQuadsFixture, NothingIsDrawnBeforeTheMaterialLoads)
{
    quads.material = DovResource::THandle();
    // The blank flag is on, so the missing material is what keeps the fill behind from being
    // recorded.
    quads.Update(&ui, true);
    quads.Draw(context, 24, false);
    quads.Draw(context, 26, true);
    EXPECT_EQ(context.quadCount, 0u);
}
} // namespace
