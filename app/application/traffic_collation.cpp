/*
 * Connects the traffic module to the collation through three callbacks, each installed by its own
 * function. A view's submitter turns the view's filtered entity ids into draw records, builds a
 * pass from the view's first slot entry, and submits those records to the output list. The other
 * two callbacks answer a single entity id with a pose or a probe sphere. Each callback casts its
 * context back to WorldCollationLinks, so the links object must outlive the tables it is installed
 * in.
 */
#include "app/application/traffic_collation.h"

#include <algorithm>
#include <cstring>

#include "graphics/collation_support.h"
#include "graphics/graphics_module.h"
#include "graphics/view_requests.h"
#include "graphics/visible_entities.h"
#include "render/packets/render_camera.h"
#include "traffic/traffic_module.h"

namespace
{
void SubmitTrafficView(void* context, const CollationView& view, const CollationSlots (&slots)[3],
                       VisibleEntityList* output)
{
    auto& links = *static_cast<WorldCollationLinks*>(context);
    // Only slots[0] is tested and used: a view without a first list draws no traffic, even when
    // its other two entries are valid.
    if (links.traffic == nullptr || links.graphics == nullptr || view.entities == nullptr ||
        view.objectLists == nullptr || slots[0].list == kNoCollationSlot)
        return;
    GraphicsModule& g = *links.graphics;
    const FilteredEntityData& e = *view.entities;
    // Row 3 of the camera matrix is its position. A view without a camera measures from the
    // origin.
    const KoMathVPU::Vector4 camera = view.camera != nullptr ? view.camera->cameraToWorld.rows[3]
                                                             : KoMathVPU::Vector4{0.0f, 0.0f, 0.0f, 1.0f};
    TrafficVehicleDrawRequest templateRecord;
    templateRecord.body.keyLightColour = g.environmentValues.keyLightColour;
    // Each vehicle's ambient is the frame's irradiance cube, as the race cars'.
    templateRecord.body.cubeTexture = reinterpret_cast<uintptr_t>(g.renderer.FrameIrradianceCube());
    templateRecord.body.cubeSampler = reinterpret_cast<uintptr_t>(g.renderer.IrradianceSampler());
    TrafficRenderRecord records[TrafficSystem::kMaxRenderRecords];
    // The count is clamped to the kTraffic bound, so a larger trafficCount does not make the
    // selection read further. The returned count then bounds both submissions below.
    const uint32_t count = links.traffic->SelectEntities(camera, templateRecord, e.traffic,
                                                         std::min(e.trafficCount, FilteredEntityData::kTraffic), records);
    TrafficVehiclePass pass;
    TrafficPassFor(g, view, slots[0], pass);
    links.traffic->SubmitEntities(records, count, pass, g.environmentValues.keyLightColour, output);
    // The lamp glows once a frame, for the vehicles the main view draws.
    if (view.kind == kCollationMainView)
        links.traffic->SubmitModelParts(records, count);
}
} // namespace

void TrafficPassFor(GraphicsModule& g, const CollationView& view, const CollationSlots& slots, TrafficVehiclePass& pass)
{
    pass.draw.context = &g.renderer.frame.globalContext;
    pass.draw.lists = view.objectLists;
    pass.draw.commands = &view.objectLists->commands;
    pass.draw.viewSlot = slots.list;
    PacketSlotBytes(slots, pass.draw.packetSlots);
    pass.draw.envmapPass = view.kind == kCollationEnvmapFace;
}

namespace
{
bool TrafficPose(void* context, uint32_t entity, KoMathVPU::Matrix44& world, ShadowParameterBlock& shadow,
                 bool& resting)
{
    const auto& links = *static_cast<const WorldCollationLinks*>(context);
    KoMathVPU::Vector4 bounds;
    if (links.traffic == nullptr || !links.traffic->system.GetShadowPose(entity, world, bounds, resting))
        return false;
    // The four bounds floats are copied byte for byte into the shadow block. The assert stops the
    // build if the two sizes ever differ, as the copy would then be short or overrun.
    static_assert(sizeof(ShadowParameterBlock) == sizeof(KoMathVPU::Vector4));
    std::memcpy(&shadow, &bounds, sizeof shadow);
    return true;
}

bool TrafficProbeSphere(void* context, uint32_t id, KoMathVPU::Vector4& out)
{
    const auto& links = *static_cast<const WorldCollationLinks*>(context);
    return links.traffic != nullptr && links.traffic->system.GetProbeSphere(id, out);
}
} // namespace

void InstallTrafficPose(CollationSubmitters& submitters, WorldCollationLinks& links)
{
    // This is the same context field that InstallTrafficSubmitter writes, so both installers must
    // be given the same links: the last one called decides what both callbacks see.
    submitters.context = &links;
    submitters.trafficPose = TrafficPose;
}

void InstallTrafficProbeSource(ViewRequestSources& sources, WorldCollationLinks& links)
{
    sources.context = &links;
    sources.trafficPosition = TrafficProbeSphere;
}

void InstallTrafficSubmitter(CollationSubmitters& submitters, WorldCollationLinks& links)
{
    submitters.context = &links;
    submitters.traffic = SubmitTrafficView;
}
