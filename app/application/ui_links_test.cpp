#include "app/application/ui_links.h"

#include "app/application/game_application_test_support.h"

namespace
{
TEST(UILinksTest, TheFramesLinksAnswerFromTheUIModule)
{
    auto ui = std::make_unique<UIModule>();
    UIFrameLinks links;
    InstallUILinks(links, ui.get());
    EXPECT_FALSE(links.HasPagePostFx());
    ui->hasPagePostFx = 1;
    ui->pagePostFx.parameters.values[4] = 3.5f;
    EXPECT_TRUE(links.HasPagePostFx());
    ASSERT_NE(links.GetPagePostFxParameters(), nullptr);
    EXPECT_EQ(links.GetPagePostFxParameters()[4], 3.5f);
    KoMathVPU::Matrix44 view, projection;
    EXPECT_TRUE(links.GetUICamera(24, view, projection));
    EXPECT_FALSE(links.GetUICamera(27, view, projection));
    InstallUILinks(links, nullptr);
    EXPECT_FALSE(links.HasPagePostFx()) << "no module linked";
    EXPECT_FALSE(links.GetUICamera(24, view, projection));
}

TEST_F(GameApplicationTest, TheUIRendersItsStagesInEveryFrameItRuns)
{
    Initialise();
    EXPECT_EQ(app->graphics.devicePasses.ui.ui, &app->ui);
    app->RunFrame();
    ASSERT_TRUE(app->ui.IsRunning());
    const uint32_t before = GetUIRenderContext().stateInvalidations;
    app->RunFrame();
    EXPECT_EQ(GetUIRenderContext().stateInvalidations, before + 1) << "one UI render per frame";
    // Into the object lists the frame draws the UI stages from.
    EXPECT_EQ(GetUIRenderContext().view, &app->graphics.renderer.frame.views[0]);
    EXPECT_EQ(GetUIRenderContext().context, &app->graphics.renderer.frame.globalContext);
}
} // namespace
