#include <cstring>

#include "graphics/composite.h"
#include "graphics/device_frame_passes.h"
#include "graphics/graphics_renderer.h"
#include "graphics/render_target_table.h"
#include "graphics/sky_cube_faces.h"
#include "render/device/render_target_set.h"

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

bool DeviceFramePasses::DrawSkyCubeFace(uint32_t face)
{
    GraphicsFrameState& f = m_renderer.frame;
    RenderListSet& lists = m_renderer.directLists;
    if (skyInputs == nullptr || face >= kSkyCubeFaces || lists.buffers == nullptr ||
        kSkyCubeFaceSlot >= lists.slotCount)
        return false;
    RenderPacketBuffer& slot = lists.buffers[kSkyCubeFaceSlot];
    EmptySkyCubeFaceSlot(slot);
    // The face's constants go into a context of their own over the effects view's memory, which
    // starts from the frame's tables so that everything else the shaders read stays the frame's.
    RenderContext context{};
    context.Initialize(&lists.commands);
    std::memcpy(context.constants.values, f.processor.constants, sizeof context.constants.values);
    std::memcpy(context.samplers.values, f.processor.samplers, sizeof context.samplers.values);
    SkyViewInputs view{};
    view.view = &f.views[1];
    view.slot = kSkyCubeFaceSlot;
    view.technique = skyTechnique;
    // The stars and the sun or moon are drawn at once, which would put them under the dome's
    // packet drawn after them: the faces take the dome alone.
    view.celestial = 0;
    SkyDrawInputs environment = *skyInputs;
    environment.sunMoonSprite = nullptr;
    RenderTargetSet* cube = m_renderer.Targets().Entry(kTargetCubeSkyReflection);
    if (cube == nullptr)
        return false;
    const bool submitted =
        m_renderer.DrawEnvmapFaceSky(view, environment, cube, face, cubeFaceExposure, f.constants, &context);
    // The face target is bound now: its dome is drawn before the next face binds its own.
    if (submitted)
        m_processor.DrawList(slot, 0, 0xFFFFFFFFu);
    EmptySkyCubeFaceSlot(slot);
    return submitted;
}
