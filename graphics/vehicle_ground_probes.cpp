/*
 * Walks the visible race cars and traffic, asks the submitters for each pose, and either posts a
 * ground probe or adds a blob shadow directly. The query buffer, when there is one, is marked busy
 * around both loops, so an early return between them would leave it busy.
 */
#include "graphics/vehicle_ground_probes.h"

#include "collision/volumes/scene_queries.h"
#include "graphics/collation_support.h"
#include "graphics/graphics_renderer.h"
#include "graphics/render_list_collation.h"
#include "graphics/visible_entities.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace
{
// The count may exceed what the entity array holds, so it is cut to the capacity before indexing.
uint32_t Listed(uint32_t count, uint32_t capacity)
{
    return count < capacity ? count : capacity;
}

// The entity id is narrowed to 16 bits as the probe's tag.
bool Probe(VX::Scene::SceneQueryBuffer* queries, const Matrix44& world, uint32_t entity)
{
    return queries != nullptr && PostGroundProbe(world, uint16_t(entity), *queries);
}
} // namespace

VehicleGroundProbeCounts PostVehicleGroundProbes(const CollationSubmitters& s, const FilteredEntityData& e,
                                                 VX::Scene::SceneQueryBuffer* queries, BlobShadowList& blobs)
{
    VehicleGroundProbeCounts counts;
    if (queries != nullptr)
        VX::Scene::SetBusy(&queries->state);
    if (s.raceCarPose != nullptr)
        for (uint32_t i = 0, n = Listed(e.raceCarCount, FilteredEntityData::kRaceCars); i < n; ++i)
        {
            Matrix44 world{};
            if (s.raceCarPose(s.context, e.raceCars[i], world) && Probe(queries, world, e.raceCars[i]))
                ++counts.probes;
        }
    if (s.trafficPose != nullptr)
        for (uint32_t i = 0, n = Listed(e.trafficCount, FilteredEntityData::kTraffic); i < n; ++i)
        {
            Matrix44 world{};
            ShadowParameterBlock shadow{};
            bool resting = false;
            if (!s.trafficPose(s.context, e.traffic[i], world, shadow, resting))
                continue;
            // A resting vehicle never falls through to a probe, even if its blob is not accepted.
            // Only accepted blobs and posted probes are counted.
            if (resting)
            {
                Vector4 stations{}, width{};
                GetMaterialVectors(shadow, stations, width);
                if (GraphicsRenderer::AddBlobShadow(blobs, world, stations, width, 0.0f))
                    ++counts.blobs;
            }
            else if (Probe(queries, world, e.traffic[i]))
                ++counts.probes;
        }
    if (queries != nullptr)
        VX::Scene::ClearBusy(&queries->state);
    return counts;
}
