#include <cstring>

#include "graphics/composite.h"
#include "graphics/device_frame_passes.h"
#include "graphics/graphics_maths.h"
#include "graphics/graphics_renderer.h"
#include "graphics/render_target_table.h"
#include "graphics/sky_cube_faces.h"
#include "render/device/render_target_set.h"
#include "render/packets/draw_packets.h"
#include "render/packets/view_records.h"
#include "render/resources/immediate_primitive_builder.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

void EmptySkyCubeFaceSlot(RenderPacketBuffer& slot)
{
    // A reserved array is rewound in place, so every face reuses the one-entry array the frame
    // begin reserved; a list that fell back to blocks is simply emptied.
    if (slot.array != 0)
    {
        slot.entryCount = 0;
        slot.countInBlock = 0;
        slot.writeBlock = slot.array;
        slot.dropped = 0;
        return;
    }
    slot.Clear();
}

namespace
{
// The sky's own constants go into a context over the effects view's memory, which starts from
// the frame's tables so that everything else the shaders read stays the frame's.
void BeginSkyContext(RenderContext& context, RenderListSet& lists, const GraphicsFrameState& f)
{
    context.Initialize(&lists.commands);
    std::memcpy(context.constants.values, f.processor.constants, sizeof context.constants.values);
    std::memcpy(context.samplers.values, f.processor.samplers, sizeof context.samplers.values);
}
} // namespace

bool DeviceFramePasses::DrawSkyCubeFace(uint32_t face)
{
    GraphicsFrameState& f = m_renderer.frame;
    RenderListSet& lists = m_renderer.directLists;
    if (skyInputs == nullptr || face >= kSkyCubeFaces || lists.buffers == nullptr ||
        kSkyCubeFaceSlot >= lists.slotCount)
        return false;
    RenderPacketBuffer& slot = lists.buffers[kSkyCubeFaceSlot];
    EmptySkyCubeFaceSlot(slot);
    RenderContext context{};
    BeginSkyContext(context, lists, f);
    SkyViewInputs view{};
    view.view = &f.views[1];
    view.slot = kSkyCubeFaceSlot;
    view.technique = skyTechnique;
    // The face target is bound when the dome goes in: it is drawn before the next face binds its own.
    view.slotProcessor = &m_processor;
    view.slotList = &slot;
    // The faces take the dome alone: no stars, sun or moon in the reflected sky.
    view.celestial = 0;
    SkyDrawInputs environment = *skyInputs;
    environment.sunMoonSprite = nullptr;
    RenderTargetSet* cube = m_renderer.Targets().Entry(kTargetCubeSkyReflection);
    if (cube == nullptr)
        return false;
    const bool submitted =
        m_renderer.DrawEnvmapFaceSky(view, environment, cube, face, cubeFaceExposure, f.constants, &context);
    EmptySkyCubeFaceSlot(slot);
    return submitted;
}

bool DeviceFramePasses::DrawMainViewSky()
{
    GraphicsFrameState& f = m_renderer.frame;
    RenderListSet& lists = m_renderer.directLists;
    if (skyInputs == nullptr || lists.buffers == nullptr || kSkyCubeFaceSlot >= lists.slotCount)
        return false;
    // The main view's record holds the frame's packet processor; one holding a render context
    // instead would have its constants written through the wrong object, so it draws no sky.
    RenderPacketProcessor* processor = ViewPacketProcessor(f.views[1]);
    if (f.views[1].processor != nullptr && processor == nullptr)
        return false;
    RenderPacketBuffer& slot = lists.buffers[kSkyCubeFaceSlot];
    EmptySkyCubeFaceSlot(slot);
    RenderContext context{};
    BeginSkyContext(context, lists, f);
    // The main camera as the frame's constants keep it: its view projection and its eye, the dome
    // standing on the eye.
    const FrameConstants& c = f.constants;
    SkyViewInputs view{};
    view.view = &f.views[1];
    view.constants = &context;
    view.slot = kSkyCubeFaceSlot;
    view.technique = skyTechnique;
    view.viewProjection = c.viewMatrices[0];
    view.eye = c.cameraToWorld.rows[3];
    Matrix44 atEye = kFrameIdentity;
    atEye.rows[3] = Vector4{view.eye.x, view.eye.y, view.eye.z, 1.0f};
    MatrixProduct(view.worldViewProjection, atEye, view.viewProjection);
    // The lit main view shows the stars, the sun and the moon, drawn at once over the dome.
    view.celestial = 1;
    view.slotProcessor = &m_processor;
    view.slotList = &slot;
    view.processor = processor;
    if (ImmediatePrimitiveBuilder* builder = f.views[1].Builder())
        view.commands = builder->commands;
    // The sky marks its pixels with stencil 0, which the slot drawn after it reads.
    const bool drawn = m_renderer.DrawSky(view, *skyInputs, true);
    EmptySkyCubeFaceSlot(slot);
    return drawn;
}
