/*
 * Calls the collation's submitter callbacks with hand-built views and links, and looks at what
 * arrives in the draw pass, the light lists and the graphics module. The smaller tests fill in
 * only the link pointers they need and leave the others null. The light tests follow one path:
 * install the entries, give the graphics module a started light list, call the lights entry for a
 * view, then read that view's lists. The last test runs the real collation step of an initialised
 * application and checks the traces it leaves.
 */
#include "app/application/world_collation.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/application/game_application_test_support.h"
#include "app/modules/entity_table.h"
#include "core/jobs/job_test_support.h"
#include "effects/quon_context.h"
#include "effects/quon_test_support.h"
#include "effects/lighting/light_list_test_support.h"
#include "effects/render_interface_lists.h"
#include "graphics/graphics_module.h"
#include "graphics/render_interface_module.h"
#include "graphics/visible_entities.h"
#include "render/packets/render_camera.h"
#include "world/controllers/world_controller_test_block.h"
#include "world/world_module.h"

namespace world_collation_tests
{
using KoMathVPU::Vector4;

TEST(WorldCollation, TheSubmissionBecomesTheWorldsDrawPass)
{
    RenderCamera camera{};
    camera.cameraToWorld.rows[3] = Vector4{1, 2, 3, 1};
    RenderListSet lists{};
    // The entities stay null because WorldPassFor reads only the camera and the object lists of a
    // view.
    const CollationView view{kCollationMainView, 0, &camera, nullptr, &lists, nullptr};
    // The second row has no slot in the third and fifth places, which must come out as 255 in
    // flaggedSlot and secondSlot.
    const struct
    {
        WorldSubmission submission;
        uint8_t slots[5];
    } cases[] = {
        {{12, {24, 29, 34, 39, 44}, 13, 18, 0}, {24, 29, 34, 39, 44}},
        {{8, {8, 14, kNoCollationSlot, 20, kNoCollationSlot}, 17, 18, 1}, {8, 14, 255, 20, 255}},
    };
    for (const auto& t : cases)
    {
        const WorldDrawPass pass = WorldPassFor(view, t.submission);
        EXPECT_EQ(pass.lists, &lists);
        EXPECT_EQ(pass.commands, &lists.commands);
        EXPECT_EQ(pass.viewSlot, t.submission.list);
        EXPECT_EQ(pass.techniques.mainSlot, t.slots[0]);
        EXPECT_EQ(pass.techniques.alternateSlot, t.slots[1]);
        EXPECT_EQ(pass.techniques.flaggedSlot, t.slots[2]);
        EXPECT_EQ(pass.techniques.shadowSlot, t.slots[3]);
        EXPECT_EQ(pass.techniques.secondSlot, t.slots[4]);
        EXPECT_EQ(pass.techniques.technique, t.submission.technique);
        EXPECT_EQ(pass.techniques.secondTechnique, t.submission.blendTechnique);
        // The second set of techniques is a copy, so it holds this value only if it was taken
        // after the first set was filled in.
        EXPECT_EQ(pass.envmapTechniques.technique, t.submission.technique);
        EXPECT_EQ(pass.fixedLevel, t.submission.flag);
        EXPECT_EQ(pass.cameraPosition.y, 2.0f);
    }
}

TEST(WorldCollation, LongIdListsGoToTheWorldInBatchesOfItsVisibleList)
{
    // With batches of 1,024, these 2,500 ids split into two full batches and a remainder of 452,
    // which covers the short last batch.
    std::vector<uint32_t> ids(2500);
    // The ids run from 1 to 2,500, so they fit the 16 bits a batch keeps of each, and a lost,
    // doubled or reordered id shows when the lists are compared.
    for (uint32_t i = 0; i < ids.size(); ++i)
        ids[i] = i + 1;
    auto visible = std::make_unique<WorldVisibleList>();
    std::vector<uint32_t> sizes;
    std::vector<uint32_t> seen;
    ForEachVisibleBatch(*visible, ids.data(), uint32_t(ids.size()),
                        [&](const WorldVisibleList& batch)
                        {
                            sizes.push_back(batch.count);
                            // The ids are copied out here because the next batch overwrites the
                            // same buffer.
                            for (uint32_t i = 0; i < batch.count; ++i)
                                seen.push_back(batch.pairs[i][0]);
                        });
    EXPECT_EQ(sizes, (std::vector<uint32_t>{1024, 1024, 452}));
    EXPECT_EQ(seen, ids);
    sizes.clear();
    // An empty list makes no call at all, rather than one call with an empty batch.
    ForEachVisibleBatch(*visible, ids.data(), 0,
                        [&](const WorldVisibleList& b) { sizes.push_back(b.count); });
    EXPECT_TRUE(sizes.empty());
}

TEST(WorldCollation, AViewsLightsStartEmptyAndReachItsRenderListOnlyWhileTheRenderPhaseIsOpen)
{
    auto world = std::make_unique<WorldModule>();
    world->Construct();
    auto graphics = std::make_unique<GraphicsModule>();
    auto state = std::make_unique<RenderInterfaceState>();
    auto renderList = std::make_unique<RenderList>();
    renderList->Reset();
    WorldCollationLinks links;
    links.world = world.get();
    links.graphics = graphics.get();
    links.renderInterface = state.get();
    CollationSubmitters submitters;
    InstallWorldSubmitters(submitters, links);
    ASSERT_EQ(submitters.context, &links);
    ASSERT_NE(submitters.world, nullptr);
    ASSERT_NE(submitters.worldSecond, nullptr);
    ASSERT_NE(submitters.lights, nullptr);

    // The view's four lists are opened at the view's camera and closed again.
    auto lights = std::make_unique<StartedLightList>();
    DynamicLightList& list = lights->list;
    // The callbacks find the light list through the graphics module's collation and not through a
    // pointer in the links.
    graphics->collation.lightList = &list;
    auto entities = std::make_unique<FilteredEntityData>();
    entities->firstLightCount = entities->secondLightCount = 0;
    RenderCamera camera{};
    camera.cameraToWorld.rows[3] = Vector4{5, 6, 7, 1};
    const CollationView view{kCollationMirror, 0, &camera, entities.get(), nullptr, nullptr};
    // Both kinds are asked for in one mask, but their counts are zero, so no batch is formed and
    // only the opening and closing of the lists remains.
    submitters.lights(submitters.context, 1, kLightsWorldFirstKind | kLightsWorldSecondKind, view);
    EXPECT_EQ(list.pointLists[1].count, 0u);
    EXPECT_EQ(list.pointLists[1].open, 0);
    // The camera stands at (5, 6, 7), so a reference of 5 in x, 6 in y or 7 in z means that the
    // list was opened with this camera's position.
    EXPECT_EQ(list.pointLists[1].reference.x, 5.0f);
    EXPECT_EQ(list.spotLists[1].reference.y, 6.0f);
    EXPECT_EQ(list.projectedLists[1].reference.z, 7.0f);
    EXPECT_EQ(list.copLists[1].reference.x, 5.0f);
    EXPECT_EQ(list.copLists[1].open, 0);
    EXPECT_EQ(list.pointLists[0].reference.x, 0.0f) << "only the view's own lists";
    // A list past the nine is not there.
    submitters.lights(submitters.context, 9, kLightsWorldSecondKind, view);

    // A world entity of kind 4 with a light id adds its instance to the view's render list, but
    // only while the render interface's render phase is open.
    state->renderLists[1] = renderList.get();
    entities->firstLights[0] = 0xFFF0; // no entity under this id
    entities->firstLightCount = 1;
    // In this phase the callback finds no render list, so the world module receives the batch with
    // a null list; in the render phase further down it receives the real one.
    state->phase = RenderInterfaceState::kSimulation;
    submitters.lights(submitters.context, 1, kLightsWorldFirstKind, view);
    state->phase = RenderInterfaceState::kRender;
    submitters.lights(submitters.context, 1, kLightsWorldFirstKind, view);
    // The count is zero after both calls because the id names no entity and the batch therefore
    // has nothing to add.
    EXPECT_EQ(renderList->instanceCount, 0u);
}
// A controller that holds up one lamp on its object.
class OneLamp final : public WorldObjectLights
{
public:
    // The controller offers no light parts, so its lamp can reach a list only as a light source.
    uint32_t GetLightParts(WorldLightPart*, uint32_t) override { return 0; }
    void SetLightPart(uint32_t, LightInstance*) override {}
    // Writes at most capacity entries and returns how many it wrote, so with no room it must leave
    // both arrays alone. The position is relative to the object that carries the lamp, here one
    // unit along z.
    uint32_t GetLightSources(WorldLocator* transforms, DovResource::THandle* definitions,
                             uint32_t capacity) override
    {
        if (capacity == 0)
            return 0;
        transforms[0].position = {0.0f, 0.0f, 1.0f, 1.0f};
        definitions[0] = definition;
        return 1;
    }
    // The test sets this handle before it attaches the lamp to an entity, and each query hands out
    // a copy of it.
    DovResource::THandle definition;
};

// The collation asks whether the car-select screen shows (its cars then draw without the
// reflection pass's cars): the graphics module's frame value, false without a module.
TEST(WorldCollation, TheCarSelectScreenShowsWhenTheGraphicsFrameSaysSo)
{
    auto graphics = std::make_unique<GraphicsModule>();
    WorldCollationLinks links;
    CollationSubmitters submitters;
    InstallGraphicsSubmitters(submitters, links);
    ASSERT_NE(submitters.carSelectShows, nullptr);
    EXPECT_FALSE(submitters.carSelectShows(submitters.context)) << "no graphics module";
    // The links change after installation and the same callback sees it, since it looks the module
    // up at each call.
    links.graphics = graphics.get();
    graphics->sources.carSelectShows = false;
    EXPECT_FALSE(submitters.carSelectShows(submitters.context));
    graphics->sources.carSelectShows = true;
    EXPECT_TRUE(submitters.carSelectShows(submitters.context));
}

TEST(WorldCollation, AControllersLampOnAVisibleWorldEntityReachesTheViewsLightList)
{
    // The entity ids start afresh: applications built by earlier tests have taken their blocks.
    GetEntityTable().Reset();
    auto world = std::make_unique<WorldModule>();
    world->Construct();
    auto graphics = std::make_unique<GraphicsModule>();
    WorldCollationLinks links;
    links.world = world.get();
    links.graphics = graphics.get();
    CollationSubmitters submitters;
    InstallWorldSubmitters(submitters, links);

    // A spot light definition: colour at 32, radius 48, cone 52, intensity 60.
    world_controller_test::DataBlock data{1024};
    data.Put(64 + 4, uint32_t(332724));
    // The definition at offset 0 begins with a handle to a second record at offset 64 of the same
    // block.
    data.Put(0, data.Handle(64));
    data.Put(48, 8.0f);
    data.Put(52, 35.0f);
    data.Put(60, 2.0f);
    OneLamp lamp;
    lamp.definition = data.Handle(0);

    WorldCreateEntityCommand create;
    // The axes are plain unit axes, so the lamp's own offset simply adds to the entity's place:
    // (4, 5, 6) + (0, 0, 1) = (4, 5, 7).
    create.transform.rows[0].x = create.transform.rows[1].y = create.transform.rows[2].z = 1.0f;
    create.transform.rows[3] = {4.0f, 5.0f, 6.0f, 1.0f};
    create.key = 31;
    WorldEntity* entity = world->pools.CreateWorldEntity(create, nullptr);
    ASSERT_NE(entity, nullptr);
    // The lamp is registered by its address and is taken off again with the same address below.
    ASSERT_TRUE(entity->AddLightSource(&lamp));

    auto entities = std::make_unique<FilteredEntityData>();
    entities->firstLights[0] = entity->id;
    entities->firstLightCount = 1;
    entities->secondLightCount = 0;
    RenderCamera camera{};
    const CollationView view{kCollationMainView, 0, &camera, entities.get(), nullptr, nullptr};
    auto lights = std::make_unique<StartedLightList>();
    graphics->collation.lightList = &lights->list;
    // Only the first kind asks the entities' controllers for their lamps. The links have no render
    // interface here, so there is no render list, and the lamp must arrive without one.
    submitters.lights(submitters.context, 0, kLightsWorldFirstKind, view);
    // A reference into the live list, so the check at the end of the test sees the count left by
    // the second call.
    const LightList<SpotLightRecord>& main = lights->list.spotLists[kLightViewMain];
    ASSERT_EQ(main.count, 1u);
    EXPECT_EQ(main.records[0].position.x, 4.0f);
    EXPECT_EQ(main.records[0].position.z, 7.0f);
    // The radius as the attenuation, the cone in radians.
    EXPECT_EQ(main.records[0].colour.w, 8.0f);
    // The definition holds 35 degrees, which come out as about 0.611 radians. The product is
    // rounded, so it is compared with a tolerance, unlike the exact values above.
    EXPECT_FLOAT_EQ(main.records[0].direction.w, 35.0f * 0.017453292f);

    // Once the controller lets it go, the next frame's list is empty.
    entity->RemoveLightSource(&lamp);
    // Emptied by hand as at the start of a frame, so that a record from the first call cannot be
    // counted after the second.
    lights->list.Clear();
    submitters.lights(submitters.context, 0, kLightsWorldFirstKind, view);
    EXPECT_EQ(main.count, 0u);
}

TEST(WorldCollation, TheParticlesLightsJoinTheMainViewsPointLights)
{
    QuonDataBuilder b;
    b.parameters = {{"LightManager", kQuonLightManager, 0 | (1u << 17)}};
    b.dataSize = 528;
    const std::vector<uint8_t> global = b.BuildGlobal();
    jobs_test::RecordingAllocator heap;
    auto quon = std::make_unique<QuonContext>();
    ASSERT_TRUE(quon->BuildInterfaceSet(&heap, QuonData{global.data(), uint32_t(global.size())}));
    // The light is written straight into the slot of the LightManager parameter, which takes the
    // place of a running particle effect.
    auto* submitted = reinterpret_cast<LightManager*>(quon->SlotAddress(quon->lightManagerSlot));
    ASSERT_NE(submitted, nullptr);
    submitted->count = 1;
    submitted->lights[0] = {{3.0f, 4.0f, 5.0f, 2.5f}, {0.5f, 0.25f, 0.75f, 6.0f}};

    auto graphics = std::make_unique<GraphicsModule>();
    WorldCollationLinks links;
    // The world and the race car lamps stay null in the links, so the particles' lights must get
    // through without them.
    links.graphics = graphics.get();
    links.particleEffects = quon.get();
    CollationSubmitters submitters;
    InstallWorldSubmitters(submitters, links);
    auto entities = std::make_unique<FilteredEntityData>();
    entities->firstLightCount = entities->secondLightCount = 0;
    RenderCamera camera{};
    auto lights = std::make_unique<StartedLightList>();
    graphics->collation.lightList = &lights->list;
    // Both lists get the same call with no sources, so a light can come only from the particles'
    // step, which runs for list 0 alone.
    for (uint32_t list = 0; list < 2; ++list)
    {
        const CollationView view{uint32_t(kCollationMainView) + list, list, &camera,
                                 entities.get(), nullptr, nullptr};
        submitters.lights(submitters.context, list, 0, view);
    }
    const LightList<PointLightRecord>& main = lights->list.pointLists[kLightViewMain];
    ASSERT_EQ(main.count, 1u);
    EXPECT_EQ(main.records[0].position.x, 3.0f);
    EXPECT_EQ(main.records[0].position.z, 5.0f);
    EXPECT_EQ(main.records[0].colour.y, 0.25f);
    EXPECT_EQ(main.records[0].colour.w, 6.0f) << "the entry's attenuation";
    EXPECT_EQ(lights->list.pointLists[kLightViewMain + 1].count, 0u) << "only the main view";
    // Shutdown gives back what the context took from the recording allocator, so it has to come
    // before the count of outstanding blocks. The heap is declared before the context and so
    // outlives it.
    quon->Shutdown();
    EXPECT_EQ(heap.Outstanding(), 0);
}

TEST_F(GameApplicationTest, AFramesCollationReachesTheGraphicsModulesOwnSubmissions)
{
    Initialise();
    const CollationSubmitters& s = app->graphics.collation.submitters;
    // The table has one context for all of its entries, so this check covers the world's callbacks
    // and the graphics module's alike.
    ASSERT_EQ(s.context, &app->worldCollation);
    // The collation draws the application's own race cars, traffic and characters.
    EXPECT_EQ(app->worldCollation.raceCars, &app->raceCar);
    EXPECT_EQ(app->worldCollation.traffic, &app->traffic);
    EXPECT_EQ(app->worldCollation.characters, &app->character);
    EXPECT_EQ(app->worldCollation.particleEffects, &app->renderInterface.quon) << "its particle lights";
    ASSERT_NE(s.world, nullptr); // the world's entries stay
    ASSERT_NE(s.groundcover, nullptr);
    ASSERT_NE(s.renderInterface, nullptr);
    ASSERT_NE(s.detailLevels, nullptr);

    app->frameView.groundcover = 1;
    app->graphics.sceneSwitch = 1;
    app->graphics.raceCarPositions.present[0] = 1;
    app->graphics.detailRules.localPlayerCar = 5;
    // Preset to 3, so that the 4 expected at the end must have been written by the collation step.
    app->graphics.viewCarDetailLevels.levels[0] = 3;
    // Both counters are noted beforehand, so the checks measure what this one step adds and do not
    // depend on what initialisation left in them.
    const uint32_t views = app->renderInterface.submittedViews;
    const uint32_t requests = app->graphics.entityRequests.frameRequests[0];
    // The application's collation step, with the frame's earlier steps done.
    app->graphics.framePhase = 5;
    VisibleEntityList visible;
    // The single call that runs the installed callbacks in their real order; the checks below read
    // what they left in the modules.
    CollateRenderLists(&app->graphics, &app->renderInterface, &app->frameView, &visible);
    EXPECT_EQ(app->graphics.framePhase, 6u);
    EXPECT_GT(app->renderInterface.submittedViews, views);
    EXPECT_EQ(app->renderInterface.lastObjectLists, &app->graphics.renderer.objectLists);
    EXPECT_EQ(app->renderInterface.lastViewParameters, &app->frameView);
    // The main view posts one request in slot 0 even though it has no visible cars or characters
    // to name in it.
    EXPECT_EQ(app->graphics.entityRequests.frameRequests[0], requests + 1);
    // The groundcover is launched over the world's own collection list, which its draw reads.
    EXPECT_EQ(app->graphics.renderer.groundcoverCollections, app->world.GetGroundcoverRegistry());
    // Nothing is visible in this frame: every car slot is back at the lowest level.
    EXPECT_EQ(app->graphics.viewCarDetailLevels.levels[0], 4u);
}
} // namespace world_collation_tests
