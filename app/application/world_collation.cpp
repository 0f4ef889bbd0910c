/*
 * Supplies the functions behind the collation's submitter table that draw the world, gather
 * lights, choose detail levels and pass on the groundcover and the render interface. The Install
 * functions store a WorldCollationLinks as the table's context; each callback casts it back and
 * skips the work whose module is null. Visible ids are cut into batches in the shared
 * links.visible buffer and handed to the world module, together with a draw pass built from the
 * submission or with the view's light lists. The detail-level step leaves results in the same
 * links for the car draws.
 */
#include "app/application/world_collation.h"

#include <cmath>

#include "app/application/car_lamp_links.h"
#include "effects/lighting/dynamic_light_list.h"
#include "graphics/graphics_module.h"
#include "graphics/render_interface_module.h"
#include "graphics/visible_entities.h"
#include "render/packets/render_camera.h"
#include "world/world_module.h"

namespace
{
// The cast is unchecked: the context must be the links object that an Install function stored, and
// that object must still exist.
WorldCollationLinks& Of(void* context)
{
    return *static_cast<WorldCollationLinks*>(context);
}

// The camera's translation row. A view without a camera is measured from the world origin, with w
// = 1 as for any point.
KoMathVPU::Vector4 CameraPosition(const CollationView& view)
{
    return view.camera != nullptr ? view.camera->cameraToWorld.rows[3]
                                  : KoMathVPU::Vector4{0.0f, 0.0f, 0.0f, 1.0f};
}

// The render interface's list of a view, while the render phase is open.
RenderList* ViewRenderList(const WorldCollationLinks& links, uint32_t list)
{
    const RenderInterfaceState* state = links.renderInterface;
    // CollectLights passes a null result on as it is, so what receives the render list has to cope
    // with null.
    if (state == nullptr || state->phase != RenderInterfaceState::kRender ||
        list >= RenderInterfaceFrame::kRenderLists)
        return nullptr;
    return state->renderLists[list];
}

// The world's submission of one view: every visible world object into the view's object list.
void SubmitView(void* context, const CollationView& view, const WorldSubmission& submission)
{
    WorldCollationLinks& links = Of(context);
    if (links.world == nullptr || links.graphics == nullptr || view.entities == nullptr ||
        view.objectLists == nullptr)
        return;
    const WorldDrawPass pass = WorldPassFor(view, submission);
    RenderContext* renderContext = &links.graphics->renderer.frame.globalContext;
    const FilteredEntityData& e = *view.entities;
    // Clamped so that the batches never read past the id array; ids beyond its capacity are
    // dropped.
    const uint32_t count = e.worldObjectCount < FilteredEntityData::kWorldObjects
                               ? e.worldObjectCount
                               : FilteredEntityData::kWorldObjects;
    // Each batch overwrites the same links.visible, so a batch holds good only during its own
    // call, and a pointer to it must not be kept.
    ForEachVisibleBatch(links.visible, e.worldObjects, count,
                        [&](const WorldVisibleList& batch)
                        { links.world->DrawEntities(renderContext, &batch, pass); });
}

// The main view's further work: the chevrons, through the renderer's view record.
void SubmitMainViewExtras(void* context, const CollationView& view)
{
    WorldCollationLinks& links = Of(context);
    if (links.world == nullptr || links.graphics == nullptr)
        return;
    GraphicsRenderer& r = links.graphics->renderer;
    ChevronDrawInputs inputs;
    inputs.eyePosition = CameraPosition(view);
    // Without a camera, viewProjection keeps the default that ChevronDrawInputs gives it.
    if (view.camera != nullptr)
        inputs.viewProjection = view.camera->viewProjection;
    links.world->DrawChevrons(&r.frame.globalContext, &r.frame.views[0], inputs);
}

// One view's lights: the glowing world entities into its render list and their controllers'
// lights into its dynamic-light list, the world lights into both.
void CollectLights(void* context, uint32_t list, uint32_t sources, const CollationView& view)
{
    WorldCollationLinks& links = Of(context);
    // The list number also selects the view inside the light list, so it is checked before
    // BeginView uses it.
    if (view.entities == nullptr || list >= kLightViews)
        return;
    const FilteredEntityData& e = *view.entities;
    RenderList* renderList = ViewRenderList(links, list);
    DynamicLightList* lights = links.graphics != nullptr ? links.graphics->collation.lightList : nullptr;
    // BeginView and EndView run even if no source is asked for, which leaves the view with closed,
    // empty lists rather than an earlier view's. Everything that adds lights has to stay between
    // the two, and no return may be put between them.
    if (lights != nullptr)
        lights->BeginView(list, CameraPosition(view));
    // The sources are a bit set, so one call can take both world kinds and the race cars.
    if ((sources & kLightsWorldFirstKind) != 0 && links.world != nullptr)
    {
        const uint32_t n =
            e.firstLightCount < FilteredEntityData::kLights ? e.firstLightCount : FilteredEntityData::kLights;
        // Their own glows, and the lights their controllers hold up.
        ForEachVisibleBatch(links.visible, e.firstLights, n,
                            [&](const WorldVisibleList& batch)
                            {
                                // The two targets can be missing independently: renderList is null
                                // outside the render phase, and lights is null when the graphics
                                // module has no light list.
                                links.world->AddEntitiesToRenderList(&batch, renderList);
                                WorldModule::AddEntityLightSources(&batch, lights, list);
                            });
    }
    if ((sources & kLightsWorldSecondKind) != 0 && links.world != nullptr)
    {
        const uint32_t n = e.secondLightCount < FilteredEntityData::kLights ? e.secondLightCount
                                                                            : FilteredEntityData::kLights;
        ForEachVisibleBatch(
            links.visible, e.secondLights, n,
            [&](const WorldVisibleList& batch)
            { links.world->AddVisibleLights(&batch, renderList, lights, list); });
    }
    // The callback takes the light list by reference, so it can be called only when there is one.
    if ((sources & kLightsRaceCars) != 0 && lights != nullptr && links.raceCarLamps != nullptr)
        links.raceCarLamps(links, *lights, list, view);
    // The lights the particles submitted during this frame's simulation job.
    if (list == kLightViewMain && lights != nullptr && links.particleEffects != nullptr)
        links.particleEffects->PublishLights(lights);
    if (lights != nullptr)
        lights->EndView(list);
}
// The main camera's frustum to the groundcover.
void SubmitGroundcover(void* context, const KoMathVPU::Vector4 planes[8])
{
    // The callback receives planes but no view, so the camera is the graphics module's own view
    // camera.
    WorldCollationLinks& links = Of(context);
    if (links.graphics != nullptr && links.world != nullptr)
        links.graphics->renderer.SubmitGroundcover(*links.graphics->GetViewCamera(), planes,
                                                   *links.world->GetGroundcoverRegistry());
}

void SubmitRenderInterface(void* context, RenderInterfaceModule* module, void* meshParticles,
                           FrameViewBlock* parameters)
{
    WorldCollationLinks& links = Of(context);
    if (links.graphics != nullptr)
        links.graphics->renderer.SubmitRenderInterface(module, meshParticles, parameters);
}

// Nearer detail for a narrow field of view: the same scale the shaders' fade takes.
float DetailScale(const CollationView& view)
{
    if (view.camera == nullptr)
        return 1.0f;
    const float t = std::tan(view.camera->verticalFieldOfView * 0.5f);
    // A field of 90 degrees gives 0.8 / 1 = 0.8, raised to 1 below; 45 degrees gives 0.8 / 0.414,
    // about 1.93. Fields wider than about 77 degrees therefore all get 1. A tangent of zero or
    // less also falls back to 1 instead of being divided by.
    const float z = t > 0.0f ? 0.8f / t : 1.0f;
    return z > 1.0f ? z : 1.0f;
}

// The view's visible race cars and characters ask for their models for the view's slot.
uint32_t PostViewRequests(GraphicsModule& graphics, uint32_t slot, const FilteredEntityData& e)
{
    // Room for both groups at their full clamped counts, so n cannot pass the end of the array.
    EntityRequestSource sources[2 * kDetailSlots];
    uint32_t n = 0;
    const uint32_t cars = e.raceCarCount < kDetailSlots ? e.raceCarCount : kDetailSlots;
    const uint32_t characters = e.characterCount < kDetailSlots ? e.characterCount : kDetailSlots;
    for (uint32_t i = 0; i < cars; ++i)
        sources[n++] = EntityRequestSource{e.raceCars[i], 1, 1};
    for (uint32_t i = 0; i < characters; ++i)
        sources[n++] = EntityRequestSource{e.characters[i], 1, 1};
    // A view that shows neither cars nor characters still posts, with n = 0.
    return graphics.PostEntityRequests(slot, sources, n);
}

// Detail levels of the view's cars (and, in the main view, of its characters), the main view's
// car light values, and the entity requests of the main view and the mirror.
void AssignDetailLevels(void* context, const CollationView& view)
{
    WorldCollationLinks& links = Of(context);
    if (links.graphics == nullptr || view.entities == nullptr)
        return;
    GraphicsModule& g = *links.graphics;
    const FilteredEntityData& e = *view.entities;
    const KoMathVPU::Vector4 camera = CameraPosition(view);
    const float scale = DetailScale(view);
    // The flag is read through its pointer for every view, so a change takes effect at the next
    // call without installing anything again.
    const float offset = links.cameraOffset != nullptr && *links.cameraOffset != 0 ? -20.0f : 0.0f;
    // The same limit as the per-car arrays in the links, such as carLightValues, so a long visible
    // list cannot overrun them.
    const uint32_t cars = e.raceCarCount < kDetailSlots ? e.raceCarCount : kDetailSlots;
    switch (view.kind)
    {
    case kCollationMainView:
    {
        g.AssignCarDetailLevelsForView(camera, scale, offset, e.raceCars, cars);
        const uint32_t characters = e.characterCount < kDetailSlots ? e.characterCount : kDetailSlots;
        g.AssignCharacterDetailLevels(camera, scale, offset, e.characters, characters);
        g.ComputeCarLightValues(e.raceCars, cars, links.carLightValues, nullptr, 0, nullptr);
        // The clamped count is stored with the values, so a reader knows how many belong to the
        // current frame.
        links.carLightCount = cars;
        PostViewRequests(g, 0, e);
        break;
    }
    case kCollationMirror:
        // Characters get no detail levels for the mirror, yet PostViewRequests still asks for
        // their models, in slot 1 instead of the main view's slot 0.
        g.AssignCarDetailLevels(camera, scale, offset, e.raceCars, cars, links.mirrorCarDetailLevels);
        PostViewRequests(g, 1, e);
        break;
    case kCollationCascade:
        // There are level slots for three cascades only; a higher index is passed over. Cascades
        // post no entity requests.
        if (view.index < 3)
            g.AssignCarDetailLevels(camera, scale, offset, e.raceCars, cars,
                                    links.cascadeCarDetailLevels[view.index]);
        break;
    default:
        break;
    }
}
} // namespace

WorldCollationLinks::WorldCollationLinks()
    : carLighting(std::make_unique<CarFrameLighting>())
{
}

// The header only forward-declares CarLampFrame, and unique_ptr needs the complete type where the
// destructor is generated, so this cannot move into the class.
WorldCollationLinks::~WorldCollationLinks() = default;

WorldDrawPass WorldPassFor(const CollationView& view, const WorldSubmission& submission)
{
    WorldDrawPass pass;
    pass.lists = view.objectLists;
    // The commands live inside the object lists, so the pass is usable only as long as those lists
    // are. With null lists there is no member to point at.
    pass.commands = view.objectLists != nullptr ? &view.objectLists->commands : nullptr;
    pass.viewSlot = submission.list;
    WorldDrawTechniques& t = pass.techniques;
    // The position in slots decides the use: main, alternate, flagged, shadow, second. For
    // example, 8, 14, none, 20, none becomes 8, 14, 255, 20, 255, so both the flagged and the
    // second slot are absent.
    t.mainSlot = PacketSlotByte(submission.slots[0]);
    t.alternateSlot = PacketSlotByte(submission.slots[1]);
    t.flaggedSlot = PacketSlotByte(submission.slots[2]);
    t.shadowSlot = PacketSlotByte(submission.slots[3]);
    t.secondSlot = PacketSlotByte(submission.slots[4]);
    t.technique = uint8_t(submission.technique);
    t.secondTechnique = uint8_t(submission.blendTechnique);
    // A copy and not a reference, so it has to come after the last field of t is set; a field
    // assigned later would be missing here.
    pass.envmapTechniques = t;
    pass.cameraPosition = CameraPosition(view);
    pass.fixedLevel = submission.flag;
    return pass;
}

void InstallWorldSubmitters(CollationSubmitters& submitters, WorldCollationLinks& links)
{
    // The address of links is stored, so it must outlive the table.
    submitters.context = &links;
    submitters.world = SubmitView;
    submitters.worldSecond = SubmitMainViewExtras;
    submitters.lights = CollectLights;
}

void InstallGraphicsSubmitters(CollationSubmitters& submitters, WorldCollationLinks& links)
{
    // The table has a single context for all its entries, so this must be the same links object
    // that the world's entries were given; another one would redirect those as well.
    submitters.context = &links;
    submitters.groundcover = SubmitGroundcover;
    submitters.renderInterface = SubmitRenderInterface;
    submitters.detailLevels = AssignDetailLevels;
    // The car-select screen shows: the frame's value the application took from game logic.
    submitters.carSelectShows = [](void* c) {
        // The pointer is read at each call, so the graphics module may be put into the links after
        // installation.
        const GraphicsModule* graphics = static_cast<const WorldCollationLinks*>(c)->graphics;
        return graphics != nullptr && graphics->sources.carSelectShows;
    };
}
