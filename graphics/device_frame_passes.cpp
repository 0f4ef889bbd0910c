#include "graphics/device_frame_passes.h"

#include "graphics/device_binding.h"
#include "graphics/global_constant_ids.h"
#include "graphics/graphics_maths.h"

#include "graphics/graphics_renderer.h"
#include "render/device/capabilities.h"
#include "render/device/graphics_state_cache.h"
#include "render/device/state_blocks.h"
#include "ui/runtime/ui_module.h"

void DeviceFramePasses::WaitCollate(uint32_t entry)
{
    if (entry < kCollateAndSortJobs && m_renderer.collation.collateAndSortHandles[entry].IsValid())
        m_renderer.collation.collateAndSortHandles[entry].Wait();
}

void DeviceFramePasses::WaitAllCollate()
{
    for (uint32_t j = 0; j < 38; ++j)
        WaitCollate(j);
}

int32_t DeviceFramePasses::DrawSlot(FrameView view, uint32_t slot, uint32_t first, int32_t count)
{
    const RenderListSet& set = view == FrameView::ObjectList ? m_renderer.objectLists
                               : view == FrameView::World    ? m_renderer.renderLists
                                                             : m_renderer.directLists;
    if (set.buffers == nullptr || slot >= set.slotCount)
        return -1;
    const uint32_t n = count < 0 ? 0xFFFFFFFFu : uint32_t(count);
    // Slots that hold only indexed meshes take the indexed-only draw.
    const bool indexed = view == FrameView::World && (slot <= 5 || slot == 48 || slot == 55);
    return indexed ? m_processor.DrawListIndexed(set.buffers[slot], first, n)
                   : m_processor.DrawList(set.buffers[slot], first, n);
}

int32_t DeviceFramePasses::DrawSlotDepthOnly(uint32_t slot, uint32_t first, int32_t count)
{
    // The executor's depth-only mode is the prepass's; the draw itself is the same walk.
    m_renderer.renderFrame.executor.mode = 1;
    const int32_t next = DrawSlot(FrameView::World, slot, first, count);
    m_renderer.renderFrame.executor.mode = 0;
    return next;
}

void DeviceFramePasses::BeginDepthPrepass()
{
    m_renderer.renderFrame.executor.mode = 1;
}

void DeviceFramePasses::EndDepthPrepass()
{
    m_renderer.renderFrame.executor.mode = 0;
}

void DeviceFramePasses::BeginDepthEqualPass()
{
    m_renderer.renderFrame.executor.mode = 2;
}

void DeviceFramePasses::EndPass()
{
    m_renderer.renderFrame.executor.mode = 0;
}

bool DeviceFramePasses::Pass(FramePass pass, uint32_t argument)
{
    const RenderFrameState& frame = m_renderer.renderFrame;
    const ViewSettings settings{frame.options.auxiliaryGeometry, frame.options.effects};
    const bool geometry = frame.sceneGeometry != 0;
    const bool forward = frame.options.forward != 0, decal = frame.options.decals != 0;
    switch (pass)
    {
    case FramePass::CubeFacePass:
        EnvironmentCubeFacePass(*this, auxiliarySteps, geometry, argument, cubeFaceExposure, auxiliaryCameras,
                                settings);
        return true;
    case FramePass::RearViewMirror:
        RearViewMirrorPass(*this, auxiliarySteps, auxiliaryCameras, settings, geometry, forward, decal);
        return true;
    case FramePass::PlanarReflection:
    {
        const bool reflected = frame.forwardSwitch != 0;
        PlanarReflectionPass(*this, auxiliarySteps, auxiliaryCameras, settings, geometry,
                             forward && reflected, decal && reflected);
        return true;
    }
    case FramePass::ResetStateLocks:
        ResetFrameStateLocks();
        m_stencilReference = 0;
        SetAlphaWriteSuppressed(false);
        return true;
    case FramePass::Present:
        return PresentFrame() == 0;
    case FramePass::UICamera:
    {
        // The main target takes the UI scene's camera: its view, projection and their product.
        if (ui == nullptr || !ui->GetUICamera(argument, uiCamera.view, uiCamera.projection))
            return false;
        uiCamera.index = argument;
        MatrixProduct(uiCamera.viewProjection, uiCamera.view, uiCamera.projection);
        ShaderConstantSet& constants = m_renderer.frame.globalContext.constants;
        constants.SetMatrix(kGcView, uiCamera.view);
        constants.SetMatrix(kGcProjection, uiCamera.projection);
        constants.SetMatrix(kGcViewProjection, uiCamera.viewProjection);
        return true;
    }
    default:
        return false;
    }
}

void DeviceFramePasses::SetAlphaWriteSuppressed(bool on)
{
    ::SetAlphaWriteSuppressed(on);
}

void DeviceFramePasses::SetSrgbRead(bool on)
{
    SetSrgbReadEnabled(on);
}

void DeviceFramePasses::SetStencilOverride(bool on, uint32_t reference)
{
    m_stencilReference = on ? reference : 0;
    if (!on)
        ClearDepthStencilOverride();
}

bool DeviceFramePasses::HasReadableDepthTexture()
{
    return gGpuCapabilities.depthTextureFormat != 0;
}

bool DeviceFramePasses::HasPagePostFx()
{
    return ui != nullptr && ui->HasPagePostFx();
}
