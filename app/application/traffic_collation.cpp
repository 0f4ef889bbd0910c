#include "app/application/traffic_collation.h"

#include <algorithm>

#include "graphics/graphics_module.h"
#include "graphics/visible_entities.h"
#include "render/packets/render_camera.h"
#include "traffic/traffic_module.h"

namespace
{
void SubmitTrafficView(void* context, const CollationView& view, const CollationSlots (&slots)[3],
                       VisibleEntityList* output)
{
    auto& links = *static_cast<WorldCollationLinks*>(context);
    if (links.traffic == nullptr || links.graphics == nullptr || view.entities == nullptr ||
        view.objectLists == nullptr || slots[0].list == kNoCollationSlot)
        return;
    GraphicsModule& g = *links.graphics;
    const FilteredEntityData& e = *view.entities;
    const KoMathVPU::Vector4 camera = view.camera != nullptr ? view.camera->cameraToWorld.rows[3]
                                                             : KoMathVPU::Vector4{0.0f, 0.0f, 0.0f, 1.0f};
    TrafficVehicleDrawRequest templateRecord;
    templateRecord.body.keyLightColour = g.environmentValues.keyLightColour;
    TrafficRenderRecord records[TrafficSystem::kMaxRenderRecords];
    const uint32_t count = links.traffic->SelectEntities(camera, templateRecord, e.traffic,
                                                         std::min(e.trafficCount, FilteredEntityData::kTraffic), records);
    TrafficVehiclePass pass;
    pass.draw.context = &g.renderer.frame.globalContext;
    pass.draw.lists = view.objectLists;
    pass.draw.commands = &view.objectLists->commands;
    pass.draw.viewSlot = slots[0].list;
    pass.draw.envmapPass = view.kind == kCollationEnvmapFace;
    links.traffic->SubmitEntities(records, count, pass, g.environmentValues.keyLightColour, output);
}
} // namespace

void InstallTrafficSubmitter(CollationSubmitters& submitters, WorldCollationLinks& links)
{
    submitters.context = &links;
    submitters.traffic = SubmitTrafficView;
}
