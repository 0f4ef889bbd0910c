#include "app/application/race_car_collation.h"

#include <algorithm>

#include "graphics/graphics_module.h"
#include "graphics/visible_entities.h"
#include "racecar/race_car_module.h"
#include "racecar/race_car_renderer.h"
#include "render/packets/render_camera.h"

namespace
{
void SubmitRaceCarView(void* context, const CollationView& view, const CollationSlots (&slots)[3],
                       uint32_t detailLevel)
{
    auto& links = *static_cast<WorldCollationLinks*>(context);
    RaceCarRenderer::CarViewArgs args;
    RaceCarRenderer::VehicleDrawParams params;
    uint32_t lods[8];
    if (RaceCarViewFor(links, view, slots[0], detailLevel, args, params, lods))
        RaceCarRenderer::SubmitCars(*links.raceCars, args, params);
}

// The race car the local player drives, as game logic names it to the race cars (-1: none).
int32_t LocalPlayerCar(void* context)
{
    const auto& links = *static_cast<const WorldCollationLinks*>(context);
    if (links.raceCars == nullptr || links.raceCars->links.getLocalPlayerRaceCar == nullptr)
        return -1;
    return links.raceCars->links.getLocalPlayerRaceCar();
}
} // namespace

bool RaceCarViewFor(const WorldCollationLinks& links, const CollationView& view, const CollationSlots& slots,
                    uint32_t detailLevel, RaceCarRenderer::CarViewArgs& out,
                    RaceCarRenderer::VehicleDrawParams& params, uint32_t (&lods)[8])
{
    if (links.raceCars == nullptr || links.graphics == nullptr || view.entities == nullptr ||
        view.objectLists == nullptr || slots.list == kNoCollationSlot)
        return false;
    GraphicsModule& g = *links.graphics;
    const RaceCarLinks& carLinks = links.raceCars->links;
    const EnvironmentFrameValues& env = g.environmentValues;
    const FilteredEntityData& e = *view.entities;
    out.ids = e.raceCars;
    out.count = std::min(e.raceCarCount, FilteredEntityData::kRaceCars);
    // A view with a fixed level draws every car at it; otherwise each car's level by distance.
    for (uint32_t i = 0; i < 8; ++i)
        lods[i] = detailLevel != kNoCollationSlot ? detailLevel : g.viewCarDetailLevels.levels[i];
    out.lods = lods;
    out.keyLightColour = env.keyLightColour;
    // Each car's own lighting and key lights; the fog for cars from the frame's fog values.
    if (CarFrameLighting* lighting = links.carLighting.get())
    {
        out.lighting = lighting->setups;
        out.lightArrays = &lighting->lightArrays[0][0];
        FogParameters::Set(lighting->fog, env.fog.distance, env.fog.height, env.fog.blend.y, env.fog.blend.z,
                           env.keyLightDirection, env.fog.awayColour, env.fog.towardColour);
        out.fog = &lighting->fog;
    }
    // The cars' ambient: the sky's irradiance cube of the frame, the local player's as the others',
    // read through the view's linear sampler state as the light buffers read it.
    const uintptr_t cube = reinterpret_cast<uintptr_t>(g.renderer.FrameIrradianceCube());
    out.playerCube = cube;
    out.othersCube = cube;
    out.cubeSampler = reinterpret_cast<uintptr_t>(g.renderer.IrradianceSampler());
    out.environment[0] = env.environment[0];
    out.environment[1] = env.environment[1];
    out.camera = view.camera != nullptr ? view.camera->cameraToWorld.rows[3]
                                        : KoMathVPU::Vector4{0.0f, 0.0f, 0.0f, 1.0f};
    out.mirrorOrEnvmap = view.kind == kCollationMirror || view.kind == kCollationEnvmapFace;
    out.carSelect = carLinks.isCarSelectShowing != nullptr && carLinks.isCarSelectShowing();
    out.localCar = carLinks.getLocalPlayerRaceCar != nullptr ? carLinks.getLocalPlayerRaceCar() : -1;
    params.context = &g.renderer.frame.globalContext;
    params.lists = view.objectLists;
    params.commands = &view.objectLists->commands;
    params.viewSlot = slots.list;
    PacketSlotBytes(slots, params.packetSlots);
    params.envmapPass = view.kind == kCollationEnvmapFace;
    return true;
}

void InstallRaceCarSubmitter(CollationSubmitters& submitters, WorldCollationLinks& links)
{
    submitters.context = &links;
    submitters.raceCars = SubmitRaceCarView;
    submitters.localPlayerCar = LocalPlayerCar;
}
