/*
 * Checks the links between the graphics module and the UI at three levels: the function links on a
 * bare UI module, the render context in a running game, and the resource supply over real memory
 * arenas. Each test needs a little more of the application set up than the one before.
 */
#include "app/application/ui_links.h"

#include "app/application/game_application_test_support.h"
#include "app/memory/allocator_table.h"
#include "app/memory/memory_arenas.h"

namespace
{
TEST(UILinksTest, TheFramesLinksAnswerFromTheUIModule)
{
    auto ui = std::make_unique<UIModule>();
    UIFrameLinks links;
    InstallUILinks(links, ui.get());
    EXPECT_FALSE(links.HasPagePostFx());
    ui->hasPagePostFx = 1;
    // Index 4 is written in the module and read back through the returned pointer, which shows
    // that the link reaches this module's own parameters.
    ui->pagePostFx.parameters.values[4] = 3.5f;
    EXPECT_TRUE(links.HasPagePostFx());
    ASSERT_NE(links.GetPagePostFxParameters(), nullptr);
    EXPECT_EQ(links.GetPagePostFxParameters()[4], 3.5f);
    KoMathVPU::Matrix44 view, projection;
    EXPECT_TRUE(links.GetUICamera(24, view, projection));
    EXPECT_FALSE(links.GetUICamera(27, view, projection));
    // Installing again first resets the whole struct, so nothing of the earlier module remains.
    // The functions are still filled in; only the module pointer is null.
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
    // The count is taken after a first frame, once the UI runs, so the difference covers exactly
    // one frame.
    const uint32_t before = GetUIRenderContext().stateInvalidations;
    app->RunFrame();
    EXPECT_EQ(GetUIRenderContext().stateInvalidations, before + 1) << "one UI render per frame";
    // Into the object lists the frame draws the UI stages from.
    EXPECT_EQ(GetUIRenderContext().view, &app->graphics.renderer.frame.views[0]);
    EXPECT_EQ(GetUIRenderContext().context, &app->graphics.renderer.frame.globalContext);
}
} // namespace

namespace
{
TEST(UILinksTest, TheElementStoreTakesItsBlocksFromTheUIElementPropertyHeap)
{
    // The arenas must be built before the supply is made, because MakeUIResourceSupply looks its
    // arena and heap up in the allocator table.
    InitMemoryArenas();
    BuildMemoryArenas();
    const UIResourceSupply supply = MakeUIResourceSupply();
    ASSERT_NE(supply.elementHeap, nullptr);
    EXPECT_EQ(supply.elementHeap, GetAllocatorTable().GetHeap(46)) << "\"UI_Element_Property_Alloc\"";
    EXPECT_GE(supply.elementHeap->GetSize(), 921600u);
    auto ui = std::make_unique<UIModule>();
    ui->SetResourceSupply(supply);
    ui->Prepare();
    EXPECT_EQ(ui->elements.allocatorContext.heap, supply.elementHeap);
    // The arenas are the process's: the next test's game builds its own, so these go, after the
    // module whose heap lies in them.
    ui.reset();
    RestoreDefaultAllocator();
    ReleaseMemoryArenas();
}
} // namespace
