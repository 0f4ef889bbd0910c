/*
 * Builds the race cars' lamp tables for a view, copies them into the view's lighting records and
 * adds a glow for each lamp, then in a separate step lights the cars and submits their lamp
 * emitters. Both steps are callbacks that receive the collation links and work on the one
 * CarLampFrame those links own. The tables are therefore shared storage, overwritten whenever
 * another view's lamps are built.
 */
#include "app/application/car_lamp_links.h"

#include <cstddef>
#include <cstring>

#include "app/modules/module_directory.h"
#include "camera/camera_entity_module.h"
#include "graphics/graphics_module.h"
#include "graphics/render_interface_module.h"
#include "racecar/race_car_module.h"

namespace
{
// A car's lamp table is the frame's per-car lighting record, field for field.
static_assert(sizeof(LampTable) == sizeof(VehicleLightingRecord));
// AddRaceCarLamps copies a whole table over a record as raw bytes, so these offsets have to agree.
// Moving a member in just one of the two structs stops the build here instead of sending lamp data
// to the wrong field.
static_assert(offsetof(LampTable, colours) == offsetof(VehicleLightingRecord, b));
static_assert(offsetof(LampTable, directions) == offsetof(VehicleLightingRecord, c));
static_assert(offsetof(LampTable, falloffs) == offsetof(VehicleLightingRecord, d));
static_assert(offsetof(LampTable, kinds) == offsetof(VehicleLightingRecord, kinds));
static_assert(offsetof(LampTable, count) == offsetof(VehicleLightingRecord, count));
static_assert(offsetof(LampTable, headlightIndex) == offsetof(VehicleLightingRecord, headlight));
static_assert(offsetof(LampTable, hasHeadlight) == offsetof(VehicleLightingRecord, enable));

CarLampView LampView(const WorldCollationLinks& links)
{
    CarLampView view;
    const auto* camera =
        static_cast<const CameraEntityModuleState*>(GetModuleDirectory().GetHandleSlot(HandleSlot::CameraEntity));
    // With no behaviour current the lamps are drawn as seen from outside.
    const int32_t behaviour = camera != nullptr ? camera->GetCurrentBehaviourIndex() : -1;
    // The index is -1 when there is no camera module, and a negative index becomes 0 rather than
    // wrapping to a huge unsigned value.
    view.cameraBehaviour = behaviour >= 0 ? uint32_t(behaviour) : 0u;
    view.simulationSeconds = links.graphics != nullptr ? links.graphics->collation.simulationSeconds : 0.0f;
    return view;
}

// The glow template the render interface loaded for the lamps (null handle: none).
DovResource::THandle LampGlowTemplate()
{
    // The inbox slot holds a module handle, not the module, so either step can come up empty. The
    // empty template returned then makes AddLampGlows draw nothing.
    const auto* handle =
        static_cast<const ModuleHandle*>(GetModuleDirectory().GetInboxSlot(InboxSlot::RenderInterfaceHandle));
    const RenderInterfaceModule* module = handle != nullptr ? handle->Module<RenderInterfaceModule>() : nullptr;
    return module != nullptr ? module->lampGlow : DovResource::THandle{};
}

void AddRaceCarLamps(WorldCollationLinks& links, DynamicLightList& list, uint32_t lightView,
                     const CollationView& view)
{
    if (links.raceCars == nullptr || links.carLamps == nullptr)
        return;
    CarLampFrame& frame = *links.carLamps;
    CarLampView lampView = LampView(links);
    lampView.lightView = lightView;
    // The tables must be built before the copy and the glows below, which both read them;
    // otherwise they would show the lamps of an earlier view.
    RaceCarRenderer::BuildLampTables(*links.raceCars, lampView, list, frame.tables, frame.viewLighting);
    // The lighting records are optional for a view, but when given there must be at least kCars of
    // them.
    if (view.lighting != nullptr)
        for (uint32_t car = 0; car < CarLampFrame::kCars; ++car)
            std::memcpy(static_cast<void*>(&view.lighting[car]), &frame.tables[car], sizeof(LampTable));
    AddLampGlows(frame, links.renderInterface, lightView, LampGlowTemplate());
}

void LightRaceCars(void* context, const CollationView&)
{
    WorldCollationLinks& links = *static_cast<WorldCollationLinks*>(context);
    if (links.raceCars == nullptr || links.carLamps == nullptr || links.carLighting == nullptr)
        return;
    RaceCarModule& cars = *links.raceCars;
    CarLampFrame& frame = *links.carLamps;
    CarFrameLighting& lit = *links.carLighting;
    // The view passed here keeps its default lightView, because this step belongs to no single
    // light list.
    RaceCarRenderer::LightCars(cars, LampView(links), lit.setups, lit.setupCount, lit.lightArrays,
                               lit.arrayCount, frame.worldLamps, frame.tables);
    // Emitters are submitted just for cars that are active and have a model.
    for (int32_t car = 0; car < RaceCarModule::kCars; ++car)
        if (cars.HasCarModel(car) && cars.IsCarActive(car))
            RaceCarRenderer::SubmitLampEmitters(cars, uint32_t(car));
}
} // namespace

void AddLampGlows(const CarLampFrame& frame, const RenderInterfaceState* state, uint32_t list,
                  const DovResource::THandle& glow)
{
    // The list number is checked before it indexes renderLists, and the entry itself may still be
    // null.
    if (state == nullptr || glow.GetData() == nullptr || state->phase != RenderInterfaceState::kRender ||
        list >= RenderInterfaceFrame::kRenderLists || state->renderLists[list] == nullptr)
        return;
    RenderList& renderList = *state->renderLists[list];
    // The count ends the loop before stale lamps: with a count of 2, entries 0 and 1 glow and
    // entry 2 is ignored. The kMaxLamps bound keeps a larger count from reading past the arrays.
    for (const LampTable& table : frame.tables)
        for (uint32_t k = 0; k < table.count && k < LampTable::kMaxLamps; ++k)
        {
            const KoMathVPU::Vector4& d = table.directions[k];
            KoMathVPU::Matrix44 at = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {d.x, d.y, d.z, 0}, table.positions[k]}};
            // The row is made a point whatever w the lamp's position carried.
            at.rows[3].w = 1.0f;
            renderList.AddPoint(at, glow, 1.0f);
        }
}

void InstallCarLampSubmitters(CollationSubmitters& submitters, WorldCollationLinks& links)
{
    // An existing frame is kept, so installing again does not discard its tables.
    if (links.carLamps == nullptr)
        links.carLamps = std::make_unique<CarLampFrame>();
    links.raceCarLamps = AddRaceCarLamps;
    // The submitters keep a plain pointer to the links, which must outlive them.
    submitters.context = &links;
    submitters.raceCarLighting = LightRaceCars;
}
