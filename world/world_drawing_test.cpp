/*
 * Checks how the world turns a list of visible entity ids into draw packets, light records and
 * corona points. The fixtures build models, instances and lights in an arena, enter their ids in
 * `visible`, call one of the world's drawing methods and read the result back from the render
 * lists. Records refer to each other by 32-bit addresses, so the test data has to lie where such
 * an address can reach it. The entity table and the module directory are global, which is why each
 * test begins by emptying the first and borrowing a slot of the second.
 */
#include "world/world_drawing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "app/modules/module_directory.h"
#include "effects/lighting/light_list_test_support.h"
#include "effects/render_interface_lists.h"
#include "graphics/graphics_module.h"
#include "world/world_draw_test_support.h"
#include "world/world_module.h"

namespace
{
// A model of up to eight renderables in low memory with its LOD table and thresholds.
struct DrawModelFixture
{
    Model* model = nullptr;
    // Kept as pointers so that a test can compare them with the records Drawn() reads out of the
    // packets. Entries past the number asked for stay null.
    Renderable* meshes[8] = {};
    // The very bytes the model points at, so a write here changes the model after it was built.
    uint8_t* table = nullptr;
};

// Gives each test a freshly constructed world, a graphics module found through the directory and a
// pass that writes into the rig's wide lists. Tests add instances first and draw afterwards,
// because the helpers number their keys and list entries by `visible.count`.
class WorldDrawing : public WorldDrawRig
{
protected:
    void SetUp() override
    {
        WorldDrawRig::SetUp();
        ModuleDirectory& d = GetModuleDirectory();
        // The directory outlives the test, so the handle that was there is kept and put back in
        // TearDown.
        savedGraphics = d.GetHandleSlot(HandleSlot::Graphics);
        graphicsHandle = ModuleHandle(&graphics);
        d.SetHandleSlot(HandleSlot::Graphics, &graphicsHandle);
        // The pools take their id blocks from this table when they are constructed. Emptying it
        // first keeps blocks of an earlier test's world from using up the ids.
        GetEntityTable().Reset();
        world = std::make_unique<WorldModule>();
        world->Construct();
        pass.lists = &wide;
        pass.commands = &wide.commands;
        pass.viewSlot = 5;
        // With the camera at the origin, an instance at (x, 0, 0) has the squared distance x * x,
        // which the numbers in the tests rely on.
        pass.cameraPosition = {0.0f, 0.0f, 0.0f, 1.0f};
        // The list has no member initialisers, so its count would start out indeterminate. The
        // helpers write only the first half of each pair; the second stays zero from here.
        std::memset(&visible, 0, sizeof visible);
    }
    void TearDown() override
    {
        // The world goes before the rig is torn down, since its entities still refer to models and
        // records built by the test.
        world.reset();
        GetModuleDirectory().SetHandleSlot(HandleSlot::Graphics, savedGraphics);
        WorldDrawRig::TearDown();
    }

    // Renderables 0..n-1, LOD table `lods` (255 for none), thresholds 100, 400, 900, 1600.
    DrawModelFixture MakeModel(uint32_t renderables, std::vector<uint8_t> lods, uint8_t lodCount = 4)
    {
        DrawModelFixture f;
        f.model = arena.Make<Model>();
        // Eight addresses of 32 bits, matching the size of `meshes`; `renderables` must therefore
        // not exceed 8.
        auto* table = arena.Make<uint32_t>(8);
        for (uint32_t i = 0; i < renderables; ++i)
        {
            f.meshes[i] = arena.Make<Renderable>();
            table[i] = arena.Address(f.meshes[i]);
        }
        // Longer than the lists the tests pass, so slot 6 can be written later even if the list
        // was shorter. `lods` may hold 16 entries at most.
        f.table = arena.Make<uint8_t>(16);
        for (size_t i = 0; i < lods.size(); ++i)
            f.table[i] = lods[i];
        auto* thresholds = arena.Make<float>(4);
        // These are squared distances: 100 stands for 10 units, 400 for 20, 900 for 30 and 1600
        // for 40. A `lodCount` above 4 would read past them.
        const float values[4] = {100.0f, 400.0f, 900.0f, 1600.0f};
        std::memcpy(thresholds, values, sizeof values);
        f.model->renderables = arena.Address(table);
        f.model->renderableCount = uint8_t(renderables);
        f.model->lodTable = arena.Address(f.table);
        // The length follows the list passed in, so {0, 1, 2, 3} has no slot 6 and its reflection
        // falls back to the distance.
        f.model->lodTableLength = uint8_t(lods.size());
        f.model->lodDistances = arena.Address(thresholds);
        f.model->lodCount = lodCount;
        return f;
    }
    // A zone instance at (x, 0, 0) drawn with the model, listed visible.
    void AddZoneInstance(const Model* model, float x, float maxDistance = 1.0e6f)
    {
        // The record holds the model's address at byte 0, the largest distance at byte 12 and the
        // sixteen transform floats from byte 16 to its end at 80.
        auto* record = arena.Make<uint8_t>(80);
        const uint32_t address = arena.Address(model);
        std::memcpy(record, &address, 4);
        // The limit is a squared distance as well: at x = 5 the instance has d2 = 25, so a limit
        // of 20 refuses it although 5 is less than 20.
        std::memcpy(record + 12, &maxDistance, 4);
        // The translation is in the fourth row, so x is element 12.
        const float rows[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, 0, 0, 1};
        std::memcpy(record + 16, rows, sizeof rows);
        // The key grows with the visible count, which keeps it distinct within one world; the
        // pool's map refuses a key that is already taken.
        SmallWorldEntity* small = world->pools.AcquireSmallEntity(0x1000u + visible.count);
        // ASSERT_NE returns from the enclosing function, so this helper has to return void.
        // AddLight returns a pointer and reports the same failure with null.
        ASSERT_NE(small, nullptr);
        small->resource = HandleTo(record, 80);
        small->recordOffset = 0;
        visible.pairs[visible.count++][0] = uint16_t(small->id);
    }
    // The renderables drawn into the pass's slot, in order.
    std::vector<const Renderable*> Drawn() const
    {
        std::vector<const Renderable*> out;
        const RenderPacketBuffer& list = wide.buffers[pass.viewSlot];
        for (uint32_t i = 0; i < ListEntryCount(list); ++i)
        {
            // List entries and packet headers hold addresses as integers. Each is widened through
            // uintptr_t before it becomes a pointer: entry to packet, then the header's record to
            // the renderable.
            const auto* header =
                reinterpret_cast<const DrawPacketHeader*>(uintptr_t(ListEntry(list, i)->packet));
            out.push_back(reinterpret_cast<const Renderable*>(uintptr_t(header->record)));
        }
        return out;
    }

    void* savedGraphics = nullptr;
    GraphicsModule graphics;
    ModuleHandle graphicsHandle;
    // Held by pointer so that a test can swap in a fresh world between cases.
    std::unique_ptr<WorldModule> world;
    WorldDrawPass pass;
    WorldVisibleList visible;
};
} // namespace

TEST_F(WorldDrawing, TheLodIsTheFirstThresholdNotExceeded)
{
    // Slot 6 exists here but holds 255, so the reflection case in the table below still goes by
    // distance and gives 0.
    const DrawModelFixture f = MakeModel(4, {0, 1, 2, 3, 255, 255, 255});
    const struct
    {
        // The cases sit on both sides of a threshold: 100 is not above the first one and stays at
        // slot 0, while 100.5 moves on to slot 1. 1601 is above all four and gives 8.
        float d2;
        bool reflection;
        uint32_t lod;
    } cases[] = {{0.0f, false, 0},    {100.0f, false, 0},  {100.5f, false, 1}, {900.0f, false, 2},
                 {1600.0f, false, 3}, {1601.0f, false, 8}, {0.0f, true, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(WorldModelLod(f.model, c.d2, c.reflection), c.lod) << c.d2;

    // Slot 6 serves the reflection only when the table has it and it names a renderable.
    f.table[6] = 1;
    EXPECT_EQ(WorldModelLod(f.model, 0.0f, true), 6u);
    // A d2 of 5000 is past every threshold, which shows that the reflection slot ignores distance.
    EXPECT_EQ(WorldModelLod(f.model, 5000.0f, true), 6u);
    // The byte at index 6 still holds 1; only the length now excludes it.
    f.model->lodTableLength = 6;
    EXPECT_EQ(WorldModelLod(f.model, 0.0f, true), 0u) << "fewer than 7 entries";
    // Only the model's LOD count of thresholds is read.
    f.model->lodCount = 2;
    // With four thresholds 900 would give slot 2. With two, only 100 and 400 are tried and neither
    // reaches it.
    EXPECT_EQ(WorldModelLod(f.model, 900.0f, false), 8u);
}

TEST_F(WorldDrawing, ALodSlotNamesARenderableOnlyInsideTheTableAndTheModel)
{
    // Slot 3 names renderable 5 in a model that has two, which is inside the table but outside the
    // model.
    const DrawModelFixture f = MakeModel(2, {0, 255, 1, 5});
    EXPECT_EQ(WorldModelMeshAt(f.model, 0), 0);
    EXPECT_EQ(WorldModelMeshAt(f.model, 1), -1) << "255: none";
    EXPECT_EQ(WorldModelMeshAt(f.model, 2), 1);
    EXPECT_EQ(WorldModelMeshAt(f.model, 3), -1) << "past the model's two renderables";
    EXPECT_EQ(WorldModelMeshAt(f.model, 8), -1) << "past the table";
    EXPECT_EQ(WorldModelMeshAt(nullptr, 0), -1);
}

TEST_F(WorldDrawing, ZoneInstancesAndWorldEntitiesDrawByDistance)
{
    const DrawModelFixture f = MakeModel(4, {0, 1, 2, 3});
    AddZoneInstance(f.model, 10.0f);       // d2 100: LOD 0
    AddZoneInstance(f.model, 25.0f);       // d2 625: LOD 2
    AddZoneInstance(f.model, 50.0f);       // d2 2500: LOD 8, not in the table: nothing
    AddZoneInstance(f.model, 5.0f, 20.0f); // beyond its maximum distance: nothing
    // A world entity at (0, 0, 15): d2 225, LOD 1.
    WorldCreateEntityCommand create;
    create.key = 9;
    create.transform.rows[0].x = create.transform.rows[1].y = create.transform.rows[2].z = 1.0f;
    create.transform.rows[3] = {0.0f, 0.0f, 15.0f, 1.0f};
    // With a null scene the entity is made without posting an add command, so no command buffer is
    // needed.
    WorldEntity* entity = world->pools.CreateWorldEntity(create, nullptr);
    ASSERT_NE(entity, nullptr);
    // The model and distance are set after the creation, because InitFromCommand resets both and
    // this command carries no definition to take them from.
    entity->model = f.model;
    entity->maxDrawDistance = 1.0e6f;
    entity->SetKeyedVector(135, {1.0f, 2.0f, 3.0f, 4.0f});
    visible.pairs[visible.count++][0] = uint16_t(entity->id);
    // Light ids and empty ids are skipped.
    visible.pairs[visible.count++][0] = uint16_t(world->pools.lights.GetBlock()->firstId);
    visible.pairs[visible.count++][0] = 9999;

    world->DrawEntities(&context, &visible, pass);
    // Packets follow the order of the visible list. The two zone instances give renderables 0 and
    // 2, then the world entity gives 1.
    EXPECT_EQ(Drawn(), (std::vector<const Renderable*>{f.meshes[0], f.meshes[2], f.meshes[1]}));
    EXPECT_EQ(wideUsed[pass.viewSlot], 1u);
    // The constant slot holds the address of the vector, not its four floats, so it is turned back
    // into a pointer before reading.
    const auto* keyed = reinterpret_cast<const float*>(uintptr_t(context.constants.values[135]));
    ASSERT_NE(keyed, nullptr);
    EXPECT_FLOAT_EQ(keyed[3], 4.0f);

    // The distance scale applies to d2: x 4 takes the first instance to 400 (LOD 1).
    wide.Reset();
    // Cutting the count leaves just the first instance visible; the other entities still exist in
    // the pools.
    visible.count = 1;
    pass.distanceScale = 4.0f;
    world->DrawEntities(&context, &visible, pass);
    // The scaled value is 100 x 4 = 400, past the first threshold and equal to the second, hence
    // slot 1.
    EXPECT_EQ(Drawn(), std::vector<const Renderable*>{f.meshes[1]});
}

TEST_F(WorldDrawing, WorldEntitiesJoinTheRenderListAsLightInstances)
{
    const DrawModelFixture f = MakeModel(1, {0});
    AddZoneInstance(f.model, 10.0f); // a small entity: not a world entity
    WorldCreateEntityCommand create;
    create.transform.rows[0].x = create.transform.rows[1].y = create.transform.rows[2].z = 1.0f;
    create.transform.rows[3] = {4.0f, 5.0f, 6.0f, 1.0f};
    create.key = 21;
    WorldEntity* lit = world->pools.CreateWorldEntity(create, nullptr);
    // The second entity needs its own key, as a taken key makes CreateWorldEntity return null.
    create.key = 22;
    WorldEntity* dark = world->pools.CreateWorldEntity(create, nullptr);
    ASSERT_NE(lit, nullptr);
    ASSERT_NE(dark, nullptr);
    // Five ids are one more than an instance can carry, so the last, 505, has to be dropped.
    for (uint32_t id : {501u, 502u, 503u, 504u, 505u})
        lit->AddRenderId(id);
    visible.pairs[visible.count++][0] = uint16_t(lit->id);
    visible.pairs[visible.count++][0] = uint16_t(dark->id); // no render ids: nothing to draw
    visible.pairs[visible.count++][0] = 9999;

    auto list = std::make_unique<RenderList>();
    list->Reset();
    world->AddEntitiesToRenderList(&visible, list.get());
    ASSERT_EQ(list->instanceCount, 1u);
    EXPECT_EQ(list->objectCount, 0u);
    EXPECT_EQ(list->pointCount, 0u);
    const RenderListInstance& n = list->instances[0];
    EXPECT_EQ(n.rows[3].x, 4.0f);
    EXPECT_EQ(n.rows[3].z, 6.0f);
    EXPECT_EQ(n.rows[0].x, 1.0f);
    EXPECT_EQ(n.idCount, 4u) << "an instance carries at most four light lists";
    EXPECT_EQ(n.lightListIds[0], 501u);
    EXPECT_EQ(n.lightListIds[3], 504u);
    EXPECT_EQ(n.lightId, uint16_t(lit->id));

    // No list or no visible list: nothing happens.
    world->AddEntitiesToRenderList(nullptr, list.get());
    world->AddEntitiesToRenderList(&visible, nullptr);
    EXPECT_EQ(list->instanceCount, 1u);
}

TEST_F(WorldDrawing, TheEnvironmentMapPassDrawsTheReflectionSlot)
{
    // Slot 0 names renderable 0 and slot 6 names renderable 2, so the drawn mesh tells which of
    // the two paths was taken.
    const DrawModelFixture f = MakeModel(3, {0, 1, 1, 1, 1, 1, 2});
    AddZoneInstance(f.model, 10.0f);
    graphics.envmapState[0] = 1;
    world->DrawEntities(&context, &visible, pass);
    EXPECT_EQ(Drawn(), std::vector<const Renderable*>{f.meshes[0]}) << "only one of the two bytes";
    wide.Reset();
    graphics.envmapState[1] = 1;
    world->DrawEntities(&context, &visible, pass);
    EXPECT_EQ(Drawn(), std::vector<const Renderable*>{f.meshes[2]});
}

TEST_F(WorldDrawing, TheFixedLevelPathStepsDownToAFilledSlot)
{
    const struct
    {
        std::vector<uint8_t> lods;
        int32_t fixedLevel;
        int32_t drawn; // renderable index, -1 none
    } cases[] = {
        {{0}, 2, 0},              // only LOD 0: LOD 0
        {{0, 1, 2}, 2, 2},        // slot 2 filled
        {{0, 1, 255}, 2, 1},      // slot 2 empty: slot 1
        {{255, 255, 255}, 2, -1}, // nothing anywhere
        {{0, 1, 2}, -1, -1},      // a negative level draws nothing
        {{0, 1, 2, 3}, 3, 3},
    };
    for (const auto& c : cases)
    {
        wide.Reset();
        GetEntityTable().Reset();
        // Every case needs empty pools, since keys restart at the same number. The table is
        // emptied before Construct takes blocks from it again.
        world = std::make_unique<WorldModule>();
        world->Construct();
        // This has to precede AddZoneInstance, which uses the count both for the key and for the
        // place in the list.
        visible.count = 0;
        const DrawModelFixture f = MakeModel(4, c.lods);
        // At x = 1000 d2 is 1000000, far beyond the last threshold of 1600, so choosing by
        // distance would draw nothing.
        AddZoneInstance(f.model, 1000.0f); // far: the fixed path ignores distance
        world->fixedDrawLevel = c.fixedLevel;
        // The pass only switches the path on; the level itself comes from the world's
        // `fixedDrawLevel`.
        pass.fixedLevel = 1;
        world->DrawEntities(&context, &visible, pass);
        const std::vector<const Renderable*> expected =
            c.drawn < 0 ? std::vector<const Renderable*>{}
                        : std::vector<const Renderable*>{f.meshes[c.drawn]};
        EXPECT_EQ(Drawn(), expected) << c.fixedLevel << " " << c.lods.size();
    }
}

TEST_F(WorldDrawing, ChevronsDrawThroughTheWorld)
{
    // The state and material are set by hand, so the set can draw without going through any
    // loading.
    world->chevrons.state = ChevronSet::kReady;
    world->chevrons.boardMaterial = HandleTo(MaterialFor(ChevronSet::kBoardTechnique), sizeof(Material));
    WorldShapeRecord board = {};
    board.curve[2] = {20.0f, 0.0f, 0.0f, 0.0f};
    board.curve[3] = {0.0f, 0.0f, 0.0f, 1.0f};
    board.kind = 1;
    world->chevrons.AddRecord(&board);
    ChevronDrawInputs inputs;
    world->DrawChevrons(&context, &view, inputs);
    // Chevrons go to a slot of their own. DrawChevrons is not given `pass`, so its view slot plays
    // no part.
    EXPECT_EQ(wideUsed[ChevronSet::kDrawSlot], 1u);
    EXPECT_EQ(ListEntryCount(wide.buffers[ChevronSet::kDrawSlot]), 1u);
}

namespace
{
// Light definitions in low memory, each behind a type descriptor with the kind's id.
class WorldVisibleLights : public WorldDrawing
{
protected:
    // A light of the kind at `position`, facing `forward`, with these definition fields, visible.
    WorldLight* AddLight(uint32_t typeId, const KoMathVPU::Vector4& position,
                         const KoMathVPU::Vector4& forward, float at48, float at52, float at56, float at60,
                         float intensity)
    {
        auto* descriptor = arena.Make<uint32_t>(4);
        // The kind's id is the second word of the descriptor, at byte 4.
        descriptor[1] = typeId;
        auto* record = arena.Make<uint8_t>(64);
        const DovResource::THandle toDescriptor = HandleTo(descriptor, 16);
        // The record begins with the handle of its descriptor; the colour follows at byte 32 and
        // the four definition fields fill bytes 48 to 63.
        std::memcpy(record, &toDescriptor, sizeof toDescriptor);
        const float colour[4] = {0.5f, 0.25f, 1.0f, 1.0f};
        std::memcpy(record + 32, colour, sizeof colour);
        const float fields[4] = {at48, at52, at56, at60};
        std::memcpy(record + 48, fields, sizeof fields);
        KoMathVPU::Matrix44 placed = {};
        placed.rows[0] = {1.0f, 0.0f, 0.0f, 0.0f};
        placed.rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
        placed.rows[2] = forward;
        placed.rows[3] = position;
        // An identity as the local transform makes the light's final transform equal to `placed`.
        KoMathVPU::Matrix44 identity = {};
        identity.rows[0].x = identity.rows[1].y = identity.rows[2].z = identity.rows[3].w = 1.0f;
        // Keys from 0x100 here and from 0x200 in AddZoneLight keep the two helpers apart in the
        // light pool's map, even though both add the same count.
        WorldLightSlot* slot = world->pools.lights.CreateAttachedLight(
            0x100u + visible.count, HandleTo(record, 64), identity, placed, 0);
        if (slot == nullptr)
            return nullptr;
        slot->light.intensity = intensity;
        visible.pairs[visible.count++][0] = uint16_t(slot->light.id);
        return &slot->light;
    }
    // The same light standing on its own in a zone: its placement record holds the transform
    // and, at byte 64, the handle of its definition.
    WorldLight* AddZoneLight(uint32_t typeId, const KoMathVPU::Vector4& position,
                             const KoMathVPU::Vector4& forward, float intensity)
    {
        auto* descriptor = arena.Make<uint32_t>(4);
        descriptor[1] = typeId;
        auto* record = arena.Make<uint8_t>(64);
        const DovResource::THandle toDescriptor = HandleTo(descriptor, 16);
        std::memcpy(record, &toDescriptor, sizeof toDescriptor);
        const float fields[4] = {4.0f, 30.0f, 6.0f, 2.5f};
        std::memcpy(record + 48, fields, sizeof fields);
        auto* placement = arena.Make<uint8_t>(96);
        KoMathVPU::Matrix44 placed = {};
        placed.rows[0] = {1.0f, 0.0f, 0.0f, 0.0f};
        placed.rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
        placed.rows[2] = forward;
        placed.rows[3] = position;
        std::memcpy(placement, &placed, sizeof placed);
        const DovResource::THandle toRecord = HandleTo(record, 64);
        // The transform takes bytes 0 to 63 of the placement, so the handle comes directly behind
        // it.
        std::memcpy(placement + 64, &toRecord, sizeof toRecord);
        WorldLight* light = world->CreateZoneLight(HandleTo(placement, 96), 0, 0x200u + visible.count);
        if (light == nullptr)
            return nullptr;
        light->intensity = intensity;
        visible.pairs[visible.count++][0] = uint16_t(light->id);
        return light;
    }
};

TEST_F(WorldVisibleLights, EachKindAddsItsLightToEveryList)
{
    const KoMathVPU::Vector4 forward{0.0f, 0.0f, 1.0f, 0.0f};
    // Reference intensity 4 at 48 and intensity 9 give a scale of 1.5 for the radius.
    ASSERT_NE(AddLight(332724, {1.0f, 2.0f, 3.0f, 1.0f}, forward, 4.0f, 30.0f, 7.0f, 2.5f, 9.0f), nullptr);
    // This kind takes its colour factor from byte 56 (3.5), where the first took it from byte 60
    // (2.5). Both read the cone angle at byte 52.
    ASSERT_NE(AddLight(225007, {4.0f, 5.0f, 6.0f, 1.0f}, forward, 4.0f, 45.0f, 3.5f, 0.0f, 9.0f), nullptr);
    ASSERT_NE(AddLight(332732, {7.0f, 8.0f, 9.0f, 1.0f}, forward, 4.0f, 0.0f, 6.0f, 0.0f, 9.0f), nullptr);
    // An id that is none of the three kinds must add nothing, which the counts below confirm: two
    // spots and one point from four lights.
    ASSERT_NE(AddLight(12345, {0.0f, 0.0f, 0.0f, 1.0f}, forward, 4.0f, 0.0f, 6.0f, 0.0f, 9.0f), nullptr);
    visible.pairs[visible.count++][0] = 9999; // no light

    auto lights = std::make_unique<StartedLightList>();
    DynamicLightList& list = lights->list;
    list.BeginView(kLightViewSecond, {0.0f, 0.0f, 0.0f, 1.0f});
    // The render list is null, so only the dynamic light list is filled.
    world->AddVisibleLights(&visible, nullptr, &list, kLightViewSecond);
    list.EndView(kLightViewSecond);
    EXPECT_EQ(list.spotLists[kLightViewMain].count, 0u) << "only the view asked for";
    const LightList<SpotLightRecord>& spots = list.spotLists[kLightViewSecond];
    const LightList<PointLightRecord>& points = list.pointLists[kLightViewSecond];
    ASSERT_EQ(spots.count, 2u);
    ASSERT_EQ(points.count, 1u);
    // The colour times the intensity, the scaled radius as the attenuation, the cone in radians.
    EXPECT_EQ(spots.records[0].position.x, 1.0f);
    EXPECT_FLOAT_EQ(spots.records[0].colour.y, 0.25f * 2.5f);
    EXPECT_FLOAT_EQ(spots.records[0].colour.w, 6.0f);
    EXPECT_FLOAT_EQ(spots.records[0].direction.w, 30.0f * 0.017453292f);
    EXPECT_EQ(spots.records[0].direction.z, 1.0f);
    EXPECT_EQ(spots.records[1].position.y, 5.0f);
    EXPECT_FLOAT_EQ(spots.records[1].colour.y, 0.25f * 3.5f);
    EXPECT_FLOAT_EQ(spots.records[1].direction.w, 45.0f * 0.017453292f);
    // No radius of its own: the spot default.
    EXPECT_FLOAT_EQ(spots.records[1].colour.w, 0.1f);
    EXPECT_EQ(points.records[0].position.z, 9.0f);
    EXPECT_FLOAT_EQ(points.records[0].colour.z, 6.0f);
    // Both values are 6 by different routes: the colour is 1.0 x 6 from byte 56, the attenuation 4
    // x 1.5.
    EXPECT_FLOAT_EQ(points.records[0].colour.w, 6.0f);
    EXPECT_EQ(points.records[0].specular, 0);
    EXPECT_EQ(points.records[0].priority, 0);
}
TEST_F(WorldVisibleLights, FreeStandingSpotAndPointLightsWithASpriteAddACoronaPoint)
{
    const KoMathVPU::Vector4 forward{0.0f, 0.0f, 1.0f, 0.0f};
    // Scale 1.5 (reference intensity 4, intensity 9) over a reference size of 3 gives 0.5.
    WorldLight* spot = AddZoneLight(332724, {1.0f, 2.0f, 3.0f, 1.0f}, forward, 9.0f);
    WorldLight* steady = AddZoneLight(225007, {4.0f, 5.0f, 6.0f, 1.0f}, forward, 9.0f);
    WorldLight* point = AddZoneLight(332732, {7.0f, 8.0f, 9.0f, 1.0f}, forward, 9.0f);
    // A light of a world entity (flag bit 1) is left to its entity's glow.
    WorldLight* attached = AddLight(332732, {1.0f, 1.0f, 1.0f, 1.0f}, forward, 4.0f, 0.0f, 6.0f, 0.0f, 9.0f);
    ASSERT_NE(spot, nullptr);
    ASSERT_NE(steady, nullptr);
    ASSERT_NE(point, nullptr);
    ASSERT_NE(attached, nullptr);
    // These two checks secure the premise: CreateAttachedLight sets the bit, a zone light lacks
    // it.
    ASSERT_NE(attached->flags & 0x02, 0);
    ASSERT_EQ(spot->flags & 0x02, 0);

    struct Sprites
    {
        DovResource::THandle sprite;
        float size = 3.0f;
    } sprites;
    sprites.sprite = HandleTo(arena.Make<uint8_t>(16), 16);
    world->coronaSprites.context = &sprites;
    // The lambda captures nothing and gets the sprite and size through the context pointer, so
    // changing `sprites` later changes the answer without setting `find` again.
    world->coronaSprites.find = [](void* c, const uint8_t*, DovResource::THandle& sprite, float& size)
    {
        const Sprites& s = *static_cast<const Sprites*>(c);
        sprite = s.sprite;
        size = s.size;
        return true;
    };
    auto renderList = std::make_unique<RenderList>();
    renderList->Reset();
    world->AddVisibleLights(&visible, renderList.get(), nullptr, 0);
    // The spot and the free point light; the steady spot has no corona, the attached light's
    // entity glows for it.
    ASSERT_EQ(renderList->pointCount, 2u);
    EXPECT_EQ(renderList->points[0].position.x, 1.0f);
    EXPECT_FLOAT_EQ(renderList->points[0].intensity, 0.5f);
    EXPECT_EQ(renderList->points[0].direction.z, 1.0f);
    EXPECT_EQ(renderList->points[0].glowTemplate.GetData(), sprites.sprite.GetData());
    // The free point light was third in the visible list but is the second point, because the
    // steady spot before it added none.
    EXPECT_EQ(renderList->points[1].position.z, 9.0f);

    // Without a sprite, or with no reference size, nothing is added.
    renderList->Reset();
    sprites.size = 0.0f;
    world->AddVisibleLights(&visible, renderList.get(), nullptr, 0);
    EXPECT_EQ(renderList->pointCount, 0u);
    // The size is restored so that the missing sprite alone accounts for the empty result.
    sprites.size = 3.0f;
    sprites.sprite = DovResource::THandle{};
    world->AddVisibleLights(&visible, renderList.get(), nullptr, 0);
    EXPECT_EQ(renderList->pointCount, 0u);
    // The context points at a local of this test, while the world lives on until TearDown, so the
    // pointer is dropped here.
    world->coronaSprites = WorldModule::CoronaSprites{};
}
} // namespace
