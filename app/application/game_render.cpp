/*
 * Builds and presents one frame on top of state the modules already hold. Settings go into the
 * shared frameView first, then visibility work is posted, collected and collated into render
 * lists, the UI adds its own draws, and graphics.Render consumes the result. While loading, the
 * world part is skipped but the UI and the device frame still run. The order matters: each gather
 * step relies on work posted earlier in the same call.
 */
#include "app/application/game_application.h"
#include "app/application/ui_links.h"

#include "app/platform/platform_window.h"
#include "core/time/clocks.h"
#include "graphics/visible_entities.h"
#include "render/device/state_blocks.h"

#include <algorithm>

void GameApplication::RenderFrame()
{
    const int64_t collationStart = ReadPerformanceCounter();
    frameView.renderSteps = m_catchUp != 0 ? kCatchUpRenderSteps : m_fixedSteps;
    frameView.loading = m_loading;
    frameView.cameraViewValue = cameraHandle.GetModule()->context.renderValue;
    // A page with its own post-processing wins over the game's.
    frameView.gamePostFx = ui.HasPagePostFx() ? 0 : *gameLogic.GetPostFxFlag();

    // Leaving here, before BeginGraphicsFrame, means no device frame is left open without its
    // EndGraphicsRender. The frameView fields above are already updated, while lastFrameTimes
    // keeps the previous frame's values.
    if (m_quit != 0 || m_stopRequestedByApplication != 0 || PlatformWindow::IsCloseRequested())
        return;

    // Read once so that BeginGraphicsFrame and graphics.Render act on the same answer for the
    // whole frame.
    const bool deviceUsable = frameView.deviceUsable != 0;
    BeginGraphicsFrame(deviceUsable);

    if (m_loading == 0)
    {
        renderInterfaceState.OpenForRender();
        // kBusy is set and cleared by mask, so the other flag bits survive; it brackets the writes
        // to the timing and environment.
        renderInterfaceState.flags = uint8_t(renderInterfaceState.flags | ModuleHandle::kBusy);
        renderInterfaceState.SetFrameTiming(system.GetSimClock()->timeUs, graphics.GetGameTimeOfDay(),
                                            graphics.GetViewCamera(), gameLogic.GetRenderValue());
        renderInterfaceState.SetFrameEnvironment(graphics.GetEffectsFrameEnvironment());
        renderInterfaceState.flags = uint8_t(renderInterfaceState.flags & ~ModuleHandle::kBusy);

        if (graphics.IsRunning())
        {
            graphics.FrameUpdate(m_graphicsOption);
            graphics.PostRaceCarProbes();
        }
        SceneSynchronisationPoint();

        // The frustum tests posted here are gathered by GatherFrustumResults further down, and the
        // scene's queries by CollectVisibilityResults, so the environment and effects steps run in
        // between.
        if (graphics.IsRunning())
            graphics.PostViewFrustumTests(&frameView);
        if (scene.IsRunning())
            scene.SubmitVisibilityQueries();

        // The car-select screen lights and focuses the world around its showroom car.
        graphics.sources.carSelectShows = gameLogicHandle.IsCarSelectShowing();
        // This is a pointer into the module's own transform, not a copy, and is null when there is
        // no game logic module.
        graphics.sources.carSelectPosition =
            gameLogicHandle.module != nullptr ? &gameLogicHandle.module->carSelect.GetSpawnTransform().rows[3] : nullptr;
        graphics.EnvironmentFrameStep(&frameView);

        // The effects read game logic's participants and whether a cutscene runs.
        renderInterface.gameValues.participants = uint32_t(gameLogicHandle.GetParticipantCount());
        renderInterface.gameValues.cutscenePlaying =
            gameLogicHandle.module != nullptr && gameLogicHandle.module->cutscenes.IsPlaying();
        if (renderInterface.IsRunning())
            renderInterface.RenderFrame(&frameView.renderInterface);
        if (scene.IsRunning())
            scene.CollectVisibilityResults();

        if (graphics.IsRunning())
        {
            graphics.GatherFrustumResults();
            // The traffic of the main view just gathered asks for its ground probes.
            const FilteredEntityData* mainView = graphics.collation.entities;
            // Without a main view the request is a null pointer with a count of 0. Otherwise the
            // count is capped at kTraffic, so a larger trafficCount is cut to that limit.
            graphics.requestSources.mainViewTraffic = mainView != nullptr ? mainView->traffic : nullptr;
            graphics.requestSources.mainViewTrafficCount =
                mainView != nullptr ? std::min(mainView->trafficCount, FilteredEntityData::kTraffic) : 0;
            graphics.PostTrafficProbes();
        }
        SceneSynchronisationPoint();

        if (graphics.IsRunning())
        {
            // The list lives only for this block, so MarkVisibleModels has to read it here, after
            // collation has filled it.
            VisibleEntityList visible;
            visible.count = 0;
            CollateRenderLists(&graphics, &renderInterface, &frameView, &visible);
            traffic.MarkVisibleModels(&visible);
        }
        SceneSynchronisationPoint();

        if (graphics.IsRunning())
            graphics.FinishCollation();
        renderInterfaceState.CloseRender();

        if (placeholder.IsRunning())
            placeholder.Render(&frameTimer);
    }

    // Runs on loading frames too, when OpenForRender and CloseRender were both skipped.
    renderInterfaceState.DetachFrame();
    renderInterface.EndFrame(&frameView.renderInterface);
    // The UI draws into its stages (21 to 28) before the graphics module executes them.
    if (ui.IsRunning())
    {
        UIRenderContext& uiContext = GetUIRenderContext();
        uiContext.Clear();
        // Into the object lists, whose UI slots the frame draws in its UI stages.
        uiContext.Bind(&graphics.renderer.frame.globalContext, &graphics.renderer.frame.views[0]);
        UIFrameData uiFrame;
        uiFrame.frameMatrix = graphics.GetViewCamera()->viewProjection;
        ui.Render(uiContext, uiFrame);
    }
    const int64_t renderStart = ReadPerformanceCounter();
    // Collation time covers everything since the top of the call, including the UI's drawing.
    lastFrameTimes.collation = renderStart - collationStart;
    const int64_t presentBefore = PresentCounterTicks();
    graphics.Render(deviceUsable, &renderInterface, &frameView);
    renderInterfaceState.flags = uint8_t(renderInterfaceState.flags | ModuleHandle::kBusy);
    renderInterface.TakeState(&renderInterfaceState);
    renderInterfaceState.flags = uint8_t(renderInterfaceState.flags & ~ModuleHandle::kBusy);
    graphics.EndGraphicsRender();
    lastFrameTimes.present = PresentCounterTicks() - presentBefore;
    // Present time is taken out of the render time. If 900 ticks pass from renderStart and the
    // present counter grows by 300, present is 300 and render is 600.
    lastFrameTimes.render = ReadPerformanceCounter() - renderStart - lastFrameTimes.present;
}
