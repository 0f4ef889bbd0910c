/*
 * Checks how a race car becomes draw packets: the choice of wheel mesh, the technique for the
 * pass, the constant ids, and what SubmitVehicle and SubmitCars leave behind. The choosing
 * functions are called directly, the wheel ones on meshes laid out by hand in low memory. The
 * tests that draw build models and wheels in an arena, submit them, then read back which render
 * objects reached which list slot and where the context's constants point. Lists and constants
 * carry over between the submissions of one test, so later expectations include what earlier calls
 * left. The entity table is reached through a global accessor and is reset before and after each
 * of those tests.
 */
#include "racecar/race_car_renderer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <vector>

#include "app/modules/entity_table.h"
#include "graphics/fog_parameters.h"
#include "platform/virtual_memory.h"
#include "racecar/car_part_pose.h"
#include "racecar/entity.h"
#include "racecar/race_car_module.h"
#include "render/packets/draw_packets.h"
#include "render/packets/draw_test_support.h"
#include "render/resources/render_records.h"

using KoMathVPU::Vector4;
using namespace RaceCarRenderer;

namespace
{
// Meshes with LOD tables in low memory (the records hold 32-bit addresses).
class CarRendererTest : public ::testing::Test
{
protected:
    // All that one test takes from the block has to fit in this, alignment gaps included.
    static constexpr size_t kBytes = 64 * 1024;
    void SetUp() override
    {
        m_low = static_cast<uint8_t*>(platform::AllocateLow(kBytes));
        ASSERT_NE(m_low, nullptr);
        // Take runs no constructors, so these zero bytes are the starting state of each record,
        // and a field a test does not set reads as 0 or null.
        std::memset(m_low, 0, kBytes);
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown even when the assertion in SetUp has failed, so the block may
        // be null here.
        if (m_low != nullptr)
            platform::Release(m_low, kBytes);
    }
    // Hands out the block from front to back and frees nothing singly; the whole block goes in
    // TearDown. The result is raw zeroed memory, so it suits types that are valid as zero bytes.
    template <class T> T* Take(uint32_t count = 1)
    {
        // Rounds the offset up to a multiple of 16: 20 becomes 35 / 16 * 16 = 32, while 32 stays
        // 32.
        m_used = (m_used + 15) / 16 * 16;
        T* p = reinterpret_cast<T*>(m_low + m_used);
        m_used += uint32_t(sizeof(T) * count);
        return p;
    }
    // The cast drops the upper half of a 64-bit pointer, so it is meant for pointers into the low
    // block, where nothing is lost.
    static uint32_t Address(const void* p) { return uint32_t(uintptr_t(p)); }

    // A mesh of four render objects with the given LOD table (255: no entry).
    Model* MakeMesh(std::initializer_list<uint8_t> lods)
    {
        auto* mesh = Take<Model>();
        // The tables of these tests name objects 0 to 3, so four objects cover every entry that is
        // not 255.
        auto* objects = Take<Renderable>(4);
        auto* refs = Take<uint32_t>(4);
        for (uint32_t i = 0; i < 4; ++i)
            refs[i] = Address(&objects[i]);
        // Room for 16 entries, which bounds the length of the list a test may pass.
        auto* table = Take<uint8_t>(16);
        uint32_t n = 0;
        for (uint8_t l : lods)
            table[n++] = l;
        mesh->renderables = Address(refs);
        mesh->renderableCount = 4;
        mesh->lodTable = Address(table);
        // The length is that of the list, not the 16 bytes reserved. A level can therefore be
        // missing in two ways: its entry is 255, or it lies past the length.
        mesh->lodTableLength = uint8_t(n);
        return mesh;
    }

    uint8_t* m_low = nullptr;
    uint32_t m_used = 0;
};

// The smallest entity SubmitVehicle can be given: a concrete Entity whose PostUpdate does nothing,
// so that a test sets the paint, matrix and wheels itself.
class PlainCar : public Entity
{
public:
    PlainCar() : Entity(6, 6200) {}
    void PostUpdate() override {}
};
} // namespace

TEST_F(CarRendererTest, AWheelAtTheBlurredLevelIsSharpBelowTenAndBlursOverThirty)
{
    const Model* mesh = MakeMesh({0, 1, 2, 255, 255});
    // The blur rises in a straight line from 0 at a spin of 10 to 1 at 40: (25 - 10) / 30 = 0.5.
    WheelMeshChoice c = ChooseWheelMesh(mesh, 1, 25.0f, false);
    EXPECT_EQ(c.level, 1);
    EXPECT_FLOAT_EQ(c.blur, 0.5f);
    // Below 10 a wheel at level 1 switches to level 0, and the sharp mesh is drawn with no blur.
    c = ChooseWheelMesh(mesh, 1, 8.0f, false);
    EXPECT_EQ(c.level, 0);
    EXPECT_EQ(c.blur, 0.0f);
    c = ChooseWheelMesh(mesh, 1, 10.0f, false);
    EXPECT_EQ(c.level, 1) << "exactly 10 is not below 10";
    EXPECT_EQ(c.blur, 0.0f);
    // (55 - 10) / 30 is 1.5, which is held at 1.
    c = ChooseWheelMesh(mesh, 1, 55.0f, false);
    EXPECT_EQ(c.level, 1);
    EXPECT_EQ(c.blur, 1.0f);
    // Only level 1 takes the sharp mesh outside photo mode.
    c = ChooseWheelMesh(mesh, 2, 5.0f, false);
    // A spin of 5 is under the limit, yet the requested level is 2, so the mesh stays and the blur
    // is held at 0 instead of going negative.
    EXPECT_EQ(c.level, 2);
    EXPECT_EQ(c.blur, 0.0f);
}

TEST_F(CarRendererTest, AWheelStepsDownToTheFirstLevelItsMeshHas)
{
    const Model* mesh = MakeMesh({0, 1, 2, 255, 255});
    // The search starts at entry 4 and passes 4 and 3, both 255, before it finds entry 2. The spin
    // of 20 used in this test is above the limit of 10, so the sharp rule does not disturb the
    // result.
    EXPECT_EQ(ChooseWheelMesh(mesh, 4, 20.0f, false).level, 2);
    EXPECT_EQ(ChooseWheelMesh(mesh, 9, 20.0f, false).level, 2) << "the level is clamped to 4";
    EXPECT_EQ(ChooseWheelMesh(mesh, 0, 20.0f, false).level, 1) << "and raised to 1";
    const Model* short_ = MakeMesh({0, 1});
    // The table has two entries: levels 3 and 2 lie past its length and are skipped without being
    // read as entries, and level 1 is the first one present.
    EXPECT_EQ(ChooseWheelMesh(short_, 3, 20.0f, false).level, 1) << "past the table counts as missing";
    // Without a level-1 entry the sharp mesh serves.
    const Model* sharpOnly = MakeMesh({0, 255, 255});
    // Reaching level 0 by stepping down is not the same as the switch for a slow wheel: the blur
    // is kept here, (20 - 10) / 30 = 1/3, where the switch would give 0.
    WheelMeshChoice c = ChooseWheelMesh(sharpOnly, 2, 20.0f, false);
    EXPECT_EQ(c.level, 0);
    EXPECT_FLOAT_EQ(c.blur, 1.0f / 3.0f);
    // A table without any usable entry and a null mesh both give -1, which tells the caller to
    // draw nothing.
    EXPECT_EQ(ChooseWheelMesh(MakeMesh({255, 255, 255}), 2, 20.0f, false).level, -1);
    EXPECT_EQ(ChooseWheelMesh(nullptr, 1, 0.0f, false).level, -1);
}

TEST_F(CarRendererTest, APhotoWheelBelowFortyIsSharpAtAnyLevel)
{
    const Model* mesh = MakeMesh({0, 1, 2, 3});
    // Photo mode raises the limit from 10 to 40 and drops the condition on level 1. By the ramp
    // the blur would be 29 / 30, but the switch to the sharp mesh sets it to 0.
    WheelMeshChoice c = ChooseWheelMesh(mesh, 3, 39.0f, true);
    EXPECT_EQ(c.level, 0);
    EXPECT_EQ(c.blur, 0.0f);
    // The limit is exclusive here too: at exactly 40 the wheel keeps level 3, and the ramp has
    // just reached 1.
    c = ChooseWheelMesh(mesh, 3, 40.0f, true);
    EXPECT_EQ(c.level, 3);
    EXPECT_EQ(c.blur, 1.0f);
    // A wheel without a sharp mesh keeps its level and blur.
    const Model* blurredOnly = MakeMesh({255, 1});
    // Entry 0 is 255, so there is no sharp mesh to switch to although 16 is below 40; the blur is
    // then the ramp's (16 - 10) / 30 = 0.2.
    c = ChooseWheelMesh(blurredOnly, 1, 16.0f, true);
    EXPECT_EQ(c.level, 1);
    EXPECT_FLOAT_EQ(c.blur, 0.2f);
    // The same holds outside photo mode: 8 is below 10, the switch finds no mesh, and the ramp's
    // negative value is held at 0.
    c = ChooseWheelMesh(blurredOnly, 1, 8.0f, false);
    EXPECT_EQ(c.level, 1);
    EXPECT_EQ(c.blur, 0.0f);
}

// The registers the car drawing writes, as the renderer's constant table numbers them.
TEST(CarRendererConstants, EveryConstantHasItsRegistryId)
{
    using namespace RaceCarRenderer;
    // The right column repeats the ids as plain numbers on purpose. Comparing the enum with itself
    // would pass after any renumbering, so a new id has to be entered in both columns.
    const uint32_t table[][2] = {
        {kWorldMatrix, 0},
        {kKeyLightColour, 11},
        {kDirectionalLightArray, 14},
        {kIrradianceQuadric, 23},
        {kIrradianceControl, 24},
        {kPaintColour, 36},
        {kPearlescentColour, 37},
        {kSecondaryPaintColour, 38},
        {kSecondaryPearlescentColour, 39},
        {kPaintPrimaryColour, 40},
        {kPaintSecondaryColour, 41},
        {kVerletOffsets, 42},
        {kDamageValues, 43},
        {kDamageConstants, 44},
        {kSelfIlluminationMask, 45},
        {kWheelConstants, 46},
        {kPerVehicleFog, 47},
        {kBoneMatrices, 54},
        {kUvAnimOffset, 55},
        {kPaintReflectionControls, 56},
        {kPaintSpecularControls, 57},
        {kPaintScratchSpecularControls, 58},
        {kPaintDiffuseFresnel, 59},
        {kPaintEnvSpecularControls, 60},
        {kPaintLightingControls, 61},
        {kSelfIllumLocalPosIntensity, 62},
        {kSelfIllumLocalRecipRadiusSq, 63},
        {kRearViewMirrorColour, 64},
    };
    for (const auto& row : table)
        EXPECT_EQ(row[0], row[1]);
}

TEST(CarRendererTechniques, WheelTechniquesFollowThePass)
{
    // One parameter object is used throughout and its flags add up, so each group of checks also
    // shows which flag wins over those set before it.
    VehicleDrawParams p;
    EXPECT_EQ(WheelTechnique(p, false), 0);
    EXPECT_EQ(WheelTechnique(p, true), 31);
    p.envmapPass = true;
    EXPECT_EQ(WheelTechnique(p, false), 1);
    EXPECT_EQ(WheelTechnique(p, true), 32);
    // With the environment-map pass already on, the second flag moves the wheel from technique 1
    // to 4, and from 32 to 33 when flipped.
    p.secondEnvmapFlag = true;
    EXPECT_EQ(WheelTechnique(p, false), 4);
    EXPECT_EQ(WheelTechnique(p, true), 33);
    // Both environment-map flags are still set, so 35 shows that the mirror view takes precedence
    // over them.
    p.technique17View = true;
    EXPECT_EQ(WheelTechnique(p, true), 35);
}

TEST(CarRendererTechniques, BodyTechniquesFollowThePassSkinningAndDamage)
{
    // In each group of four, skinning and damage are switched independently, so all their
    // combinations are covered for the plain pass and again for the environment map.
    VehicleDrawParams p;
    EXPECT_EQ(BodyTechnique(p, false, false), 0);
    EXPECT_EQ(BodyTechnique(p, false, true), 5);
    EXPECT_EQ(BodyTechnique(p, true, false), 2);
    EXPECT_EQ(BodyTechnique(p, true, true), 8);
    p.envmapPass = true;
    EXPECT_EQ(BodyTechnique(p, false, false), 4);
    EXPECT_EQ(BodyTechnique(p, false, true), 6);
    EXPECT_EQ(BodyTechnique(p, true, false), 3);
    EXPECT_EQ(BodyTechnique(p, true, true), 9);
    // The mirror view overrides the pass, the skinning and the damage together: the same call gave
    // 9 before this flag was set.
    p.technique17View = true;
    EXPECT_EQ(BodyTechnique(p, true, true), 35);
}

TEST(CarRendererTechniques, TheSelfIlluminationMaskTakesLampBitsOneZeroAndTwo)
{
    // A set bit contributes four times the intensity: bit 1 at 0.5 puts 4 x 0.5 = 2 into x and
    // leaves the other lanes at 0.
    Vector4 m = SelfIlluminationMask(0x2u, 0.5f);
    EXPECT_EQ(m.x, 2.0f);
    EXPECT_EQ(m.y, 0.0f);
    EXPECT_EQ(m.z, 0.0f);
    EXPECT_EQ(m.w, 0.0f);
    // Bit 1 is clear, so x is 0; bits 0 and 2 fill y and z with 4 x 1. Bit 3 has no lane, and w
    // stays 0 in spite of it.
    m = SelfIlluminationMask(0x1u | 0x4u | 0x8u, 1.0f);
    EXPECT_EQ(m.x, 0.0f);
    EXPECT_EQ(m.y, 4.0f);
    EXPECT_EQ(m.z, 4.0f);
    EXPECT_EQ(m.w, 0.0f);
}

TEST_F(CarRendererTest, AModelWithNoMeshAtTheLevelWritesNothing)
{
    // Model data: two meshes whose tables stop before LOD 2.
    auto* entry = Take<ResourceEntry>();
    // The model data is a plain run of bytes: the head lies at its start, and the address of the
    // mesh list sits at a fixed offset further in.
    auto* data = Take<uint8_t>(kModelRecordBytes);
    auto* head = reinterpret_cast<EntityModelData*>(data);
    head->meshCount = 2;
    auto* list = Take<uint32_t>(2);
    list[0] = Address(MakeMesh({0, 1}));
    // This table does reach entry 2, but the entry is 255, whereas the first mesh's table ends
    // before it. The model thus covers both ways of having no mesh at the level.
    list[1] = Address(MakeMesh({0, 255, 255}));
    const uint32_t listAddress = Address(list);
    // The list's address is stored as four bytes, copied because the buffer has no typed field at
    // that offset.
    std::memcpy(data + kModelMeshListAt, &listAddress, 4);
    entry->data[MAIN] = Address(data);
    entry->size[MAIN] = kModelRecordBytes;
    DovResource::THandle handle;
    handle.entry = entry;

    PlainCar car;
    car.AttachModel(handle, nullptr, 0);
    // The command buffer and the lists stay null in the parameters, as no packet is to be written.
    RenderContext context{};
    VehicleDrawParams params;
    params.context = &context;
    VehicleDrawArgs args;
    args.lod = 2;
    EXPECT_EQ(SubmitVehicle(car, params, args), 0u);
    // The model data lies in the low block, so the car lets go of it before TearDown releases that
    // memory.
    car.DetachModel();
}

namespace
{
// The renderer over a device: a render context writing into the list set's command buffer and
// the constants the checks read back registered.
class CarRendererDrawTest : public DrawTest
{
protected:
    // The two slots differ, so that packets of the second draw can be told from those of the
    // first.
    static constexpr uint32_t kViewSlot = 2;
    static constexpr uint32_t kSecondSlot = 5;

    void SetUp() override
    {
        // The base goes first, because the registrations and the context below use the lists and
        // the device state it prepares.
        DrawTest::SetUp();
        ShaderConstantRegistry& constants = GetShaderConstantRegistry();
        // A constant is written only as far as its registered room reaches, so the sizes matter:
        // 64 bytes are one 4x4 matrix and 16 are one vector. A test that reads another constant
        // has to register it first.
        constants.Register(kWorldMatrix, "gWorld", 64);
        constants.Register(kPaintColour, "gPaint", 16);
        constants.Register(kIrradianceControl, "gIrradianceControl", 16);
        constants.Register(kWheelConstants, "gWheel", 16);
        constants.Register(kRearViewMirrorColour, "gMirror", 16);
        context.Initialize(&views.commands);
        params.context = &context;
        params.commands = &views.commands;
        params.lists = &views;
        params.viewSlot = kViewSlot;
        // The table is not part of the fixture, so wheels entered by an earlier test must not be
        // found under the ids used here.
        GetEntityTable().Reset();
    }
    void TearDown() override
    {
        // MakeWheel enters raw pointers to wheels that are locals of the test body; they are gone
        // by now, so the table must not keep them.
        GetEntityTable().Reset();
        DrawTest::TearDown();
    }
    // A mesh of three render objects with the given LOD table.
    Model* MakeMesh(std::initializer_list<uint8_t> lods)
    {
        auto* mesh = arena.Make<Model>();
        auto* refs = arena.Make<uint32_t>(3);
        for (uint32_t i = 0; i < 3; ++i)
        {
            // Each mesh appends three objects, so entry value j of the mesh made k-th, counted
            // from 0, is objects[3k + j]. The expectations rely on this: value 1 of the second
            // mesh is objects[4]. The order in which a test makes its meshes therefore matters.
            objects.push_back(arena.Make<Renderable>());
            refs[i] = arena.Address(objects.back());
        }
        auto* table = arena.Make<uint8_t>(16);
        uint32_t n = 0;
        for (uint8_t l : lods)
            table[n++] = l;
        mesh->renderables = arena.Address(refs);
        mesh->renderableCount = 3;
        mesh->lodTable = arena.Address(table);
        mesh->lodTableLength = uint8_t(n);
        return mesh;
    }
    // Model data listing the meshes, as a handle.
    DovResource::THandle ModelOf(std::initializer_list<const Model*> meshes)
    {
        auto* data = arena.Make<uint8_t>(kModelRecordBytes);
        reinterpret_cast<EntityModelData*>(data)->meshCount = uint16_t(meshes.size());
        // Room for eight references, the most meshes a test can list in one model.
        auto* list = arena.Make<uint32_t>(8);
        uint32_t n = 0;
        for (const Model* m : meshes)
            list[n++] = arena.Address(m);
        const uint32_t listAddress = arena.Address(list);
        std::memcpy(data + kModelMeshListAt, &listAddress, 4);
        // The arena hands out memory, and placement new then runs the entry's constructor there,
        // so its fields have their defaults before the main data is set.
        auto* entry = new (arena.Make<ResourceEntry>()) ResourceEntry();
        entry->data[MAIN] = arena.Address(data);
        entry->size[MAIN] = kModelRecordBytes;
        DovResource::THandle handle;
        handle.entry = entry;
        return handle;
    }
    // The render objects drawn into a slot, in order.
    std::vector<const Renderable*> Drawn(uint32_t slot) const
    {
        std::vector<const Renderable*> out;
        for (uint32_t i = 0; i < ListEntryCount(views.buffers[slot]); ++i)
        {
            // List entries, packets and records refer to each other by 32-bit addresses, which are
            // widened back to pointers here. Matching the record's address is what identifies the
            // drawn object.
            const auto* header = reinterpret_cast<const DrawPacketHeader*>(
                uintptr_t(ListEntry(views.buffers[slot], i)->packet));
            out.push_back(reinterpret_cast<const Renderable*>(uintptr_t(header->record)));
        }
        return out;
    }
    const float* Constant(uint32_t id) const
    {
        // There is one value per id, so this shows the last write, not what an earlier packet was
        // drawn with. A value of 0 comes back as null, which the tests read as not written.
        return reinterpret_cast<const float*>(uintptr_t(context.constants.values[id]));
    }
    // A wheel entity of one mesh under the id.
    void MakeWheel(WheelEntity& wheel, uint32_t id, const Model* mesh, uint32_t mirrorBits)
    {
        auto* meshes = arena.Make<WheelMeshWord>(1);
        meshes[0] = WheelMeshWord(reinterpret_cast<const uint8_t*>(mesh));
        wheel.Construct(id);
        // The car knows its wheels by id and finds them through this table, so the wheel has to be
        // entered under the same id that is given to AttachModel, and must outlive the submission.
        GetEntityTable().entities[id] = &wheel;
        // One bit per mesh: 0x1 has the wheel's first mesh drawn mirrored.
        wheel.SetMeshes(meshes, 1, mirrorBits);
    }
    // The sort-free keys of the packets in a slot: main slot, flagged slot, technique, cull.
    std::vector<uint32_t> Keys(uint32_t slot) const
    {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < ListEntryCount(views.buffers[slot]); ++i)
            out.push_back(reinterpret_cast<const DrawPacketHeader*>(uintptr_t(ListEntry(views.buffers[slot], i)->packet))
                              ->key);
        return out;
    }

    RenderContext context{};
    VehicleDrawParams params;
    VehicleDrawArgs args;
    std::vector<Renderable*> objects;
};
} // namespace

TEST_F(CarRendererDrawTest, EachMeshWithAnEntryAtTheLevelIsDrawnOnceWithThePaint)
{
    const Model* a = MakeMesh({0, 1});
    const Model* b = MakeMesh({255, 1, 255, 255, 255, 255, 255, 2});
    PlainCar car;
    car.hasWheels = 0;
    car.paint[0] = {0.25f, 0.5f, 0.75f, 1.0f};
    car.AttachModel(ModelOf({a, b}), nullptr, 0);

    args.lod = 0;
    args.irradianceControl = {0.125f, 0.0f, 0.0f, 3.0f};
    EXPECT_EQ(GetModelPartTable(*car.GetModel()), nullptr) << "the mesh list is not taken for the part table";
    // At level 0 the first mesh gives objects[0], while the second has 255 there and is left out,
    // hence a single packet.
    EXPECT_EQ(SubmitVehicle(car, params, args), 1u);
    ASSERT_EQ(Drawn(kViewSlot).size(), 1u);
    EXPECT_EQ(Drawn(kViewSlot)[0], objects[0]);
    ASSERT_NE(Constant(kPaintColour), nullptr);
    EXPECT_EQ(Constant(kPaintColour)[0], 0.25f);
    EXPECT_EQ(Constant(kPaintColour)[2], 0.75f);
    ASSERT_NE(Constant(kIrradianceControl), nullptr);
    EXPECT_EQ(Constant(kIrradianceControl)[0], 0.125f);
    EXPECT_EQ(Constant(kIrradianceControl)[3], 0.5f) << "lane 3 is always 0.5";

    // Entry 7 draws the mesh again into the second list with the second technique.
    args.lod = 1;
    // This 7 is a technique number and has nothing to do with LOD entry 7, which is what makes the
    // second draw possible.
    params.secondTechnique = 7;
    params.secondSlot = kSecondSlot;
    // Three packets: entry 1 of both meshes, plus entry 7 of the second. The first mesh's table
    // has two entries, so it does not reach entry 7 and gets no second draw.
    EXPECT_EQ(SubmitVehicle(car, params, args), 3u);
    // objects[0] is left from the submission at level 0; the lists are not cleared between calls.
    EXPECT_EQ(Drawn(kViewSlot), (std::vector<const Renderable*>{objects[0], objects[1], objects[4]}));
    EXPECT_EQ(Drawn(kSecondSlot), std::vector<const Renderable*>{objects[5]});
    // Without a second technique there is no second draw.
    params.secondTechnique = kNoTechnique;
    EXPECT_EQ(SubmitVehicle(car, params, args), 2u);
    // The one packet here is from the call before; this submission has added none.
    EXPECT_EQ(Drawn(kSecondSlot).size(), 1u);
    car.DetachModel();
}

TEST_F(CarRendererDrawTest, AMirrorViewColoursTheCarWithTheChosenEnvironmentVector)
{
    PlainCar car;
    car.hasWheels = 0;
    car.AttachModel(ModelOf({MakeMesh({0})}), nullptr, 0);
    params.technique17View = true;
    // The other two vectors stay zero, so picking the wrong index would show. The 9 in the last
    // lane must not come through: that lane is replaced by 100 / 400 = 0.25.
    args.environment[1] = {0.1f, 0.2f, 0.3f, 9.0f};
    args.environmentIndex = 1;
    args.distance = 100.0f;
    EXPECT_EQ(SubmitVehicle(car, params, args), 1u);
    ASSERT_NE(Constant(kRearViewMirrorColour), nullptr);
    EXPECT_FLOAT_EQ(Constant(kRearViewMirrorColour)[1], 0.2f);
    EXPECT_FLOAT_EQ(Constant(kRearViewMirrorColour)[3], 0.25f) << "distance / 400";
    // The context is new for each test, so null means that this submission did not write the paint
    // at all.
    EXPECT_EQ(Constant(kPaintColour), nullptr) << "no paint in a mirror view";
    car.DetachModel();
}

TEST_F(CarRendererDrawTest, TheWheelsFollowTheBodyWithTheirBlurAndFrame)
{
    const Model* body = MakeMesh({0});
    const Model* wheelMesh = MakeMesh({0, 1});
    WheelEntity wheel;
    MakeWheel(wheel, 40, wheelMesh, 0x1);
    // The spin is multiplied by the time scale before the mesh is chosen: 12.5 x 2 = 25 gives a
    // blur of 0.5, whereas 12.5 alone would give about 0.083.
    wheel.spinRate = 12.5f;
    wheel.localMatrix = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 2, 3, 1}}};
    PlainCar car;
    const uint32_t wheelIds[1] = {40};
    car.AttachModel(ModelOf({body}), wheelIds, 1);
    car.hasWheels = 1;
    car.worldMatrix = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {10, 0, 0, 1}}};

    params.timeScale = 2.0f; // seen spinning at 25
    EXPECT_EQ(SubmitVehicle(car, params, args), 2u);
    // The body comes first with objects[0]. The wheel follows with objects[4], entry 1 of the
    // second mesh, because the body's level 0 is raised to 1 for wheels and 25 is too fast for the
    // sharp mesh.
    EXPECT_EQ(Drawn(kViewSlot), (std::vector<const Renderable*>{objects[0], objects[4]}));
    ASSERT_NE(Constant(kWheelConstants), nullptr);
    EXPECT_FLOAT_EQ(Constant(kWheelConstants)[0], 0.5f);
    // The mirrored mesh turns its side axis; the frame is the wheel's in the car's.
    const float* world = Constant(kWorldMatrix);
    ASSERT_NE(world, nullptr);
    // The wheel is drawn last, so the matrix read back is its own. The mirror bit negates the
    // first row and leaves the second. The last row is the translation: 10 + 1 = 11 in x and 0 + 2
    // = 2 in y.
    EXPECT_EQ(world[0], -1.0f);
    EXPECT_EQ(world[5], 1.0f);
    EXPECT_EQ(world[12], 11.0f);
    EXPECT_EQ(world[13], 2.0f);

    params.drawWheels = false;
    EXPECT_EQ(SubmitVehicle(car, params, args), 1u);
    car.DetachModel();
}

TEST_F(CarRendererDrawTest, EveryPacketOfTheCarNamesTheViewsSlots)
{
    // The main view's cars: their passes convert into slot 51, transparent ones into 52 (0x33,
    // 0x34); the body, its second draw and the wheel all name them, each with its technique.
    const Model* body = MakeMesh({0, 255, 255, 255, 255, 255, 255, 1});
    const Model* wheelMesh = MakeMesh({0, 1});
    WheelEntity wheel;
    MakeWheel(wheel, 41, wheelMesh, 0x0);
    PlainCar car;
    const uint32_t wheelIds[1] = {41};
    car.AttachModel(ModelOf({body}), wheelIds, 1);
    car.hasWheels = 1;
    params.packetSlots[0] = 51;
    params.packetSlots[1] = 52;
    params.secondTechnique = 7;
    params.secondSlot = kSecondSlot;
    args.lod = 0;
    ASSERT_EQ(SubmitVehicle(car, params, args), 3u);
    // From the top byte down a key holds the slot of the passes (0x33), the slot for transparent
    // lists (0x34), the technique and the cull byte. The two equal keys are the body's and the
    // wheel's.
    EXPECT_EQ(Keys(kViewSlot), (std::vector<uint32_t>{0x33340000u | uint32_t(kDefault) << 8,
                                                      0x33340000u | uint32_t(kDefault) << 8}));
    EXPECT_EQ(Keys(kSecondSlot), std::vector<uint32_t>{0x33340700u});
    // Without slots of its own a view's packets keep the plain ones.
    params.packetSlots[0] = 0;
    params.packetSlots[1] = 255;
    params.secondTechnique = kNoTechnique;
    ASSERT_EQ(SubmitVehicle(car, params, args), 2u);
    // The first two keys are from the earlier submission, so index 2 is the body's new packet:
    // slot 0, and 255 for no transparent slot.
    EXPECT_EQ(Keys(kViewSlot)[2], 0x00FF0000u | uint32_t(kDefault) << 8);
    car.DetachModel();
    GetEntityTable().entities[41] = nullptr;
}

// The view's cars over the device: each car lit by its own set-up and key lights, fogged from
// the camera, with the view's key light after the cars.
TEST_F(CarRendererDrawTest, SubmitCarsLightsEachCarWithItsOwnSetUp)
{
    ShaderConstantRegistry& constants = GetShaderConstantRegistry();
    // Seven vectors of packed irradiance and sixteen light vectors, the full size of one car's
    // share, so that nothing is cut off when they are written.
    constants.Register(kIrradianceQuadric, "gIrradiance", 7 * 16);
    constants.Register(kDirectionalLightArray, "gLightArray", 16 * 16);
    constants.Register(kPerVehicleFog, "gFog", 16);
    constants.Register(kKeyLightColour, "gKeyLight", 16);
    auto module = std::make_unique<RaceCarModule>();
    module->Construct();
    const Model* mesh = MakeMesh({0});
    // Cars 0 and 1 get a model; car 2 is deliberately left without one for the check further down.
    for (int32_t i = 0; i < 2; ++i)
    {
        RaceCarRecord* r = module->GetCarRecord(i);
        r->hasWheels = 0;
        r->AttachModel(ModelOf({mesh}), nullptr, 0);
        r->hasModel = 1;
        r->worldMatrix = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {float(10 * i), 0, 0, 1}}};
    }
    // Car 0 under white light from straight above; car 1 unlit.
    DynamicLightingSetup setups[8];
    for (DynamicLightingSetup& s : setups)
        s.Reset();
    setups[0].AddDirectionalLight({1.0f, 1.0f, 1.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 0.0f});
    // The matrices are built from the lights gathered so far, so this has to follow
    // AddDirectionalLight. The set-ups without a light give zero irradiance.
    for (DynamicLightingSetup& s : setups)
        s.BuildIrradianceMatrices();
    Vector4 arrays[8][16] = {};
    // Vector 8 of a car's block is expected at the start of the written constant, so the block's
    // order is not the constant's. Red for car 0 and green for car 1 tell the two blocks apart.
    arrays[0][8] = {0.6f, 0.0f, 0.0f, 0.0f};
    arrays[1][8] = {0.0f, 0.3f, 0.0f, 0.0f};
    // Grey fog, the same looking towards the light or away.
    FogParameters fog{};
    fog.distance = {0.0f, -1.0f, 1.0f, 0.0f};
    fog.height = {0.0f, 0.0f, 0.0f, 0.0f};
    fog.blend = {0.5f, 0.5f, 0.0f, 0.5f};
    fog.keyLight = {1.0f, 0.0f, 0.0f, 0.0f};
    fog.toward = fog.away = {0.2f, 0.2f, 0.2f, 0.0f};

    // The pointers left null choose the defaults: no plane test without visibility marks and fade
    // values, level 0 without levels, and a fog factor of 1.
    CarViewArgs view;
    uint32_t ids[1] = {module->CarIndexToEntityId(0)};
    view.ids = ids;
    view.count = 1;
    view.lighting = setups;
    // The arrays are passed as one flat run of 16 vectors per car, so car 1 begins at vector 16.
    // Like the set-ups they are found by car index, not by position in the id list.
    view.lightArrays = &arrays[0][0];
    view.fog = &fog;
    view.camera = {0.0f, 0.0f, -20.0f, 1.0f};
    view.keyLightColour = {0.0f, 0.0f, 0.75f, 1.0f};
    EXPECT_EQ(SubmitCars(*module, view, params), 1u);
    ASSERT_EQ(Drawn(kViewSlot).size(), 1u);
    const float* irradiance = Constant(kIrradianceQuadric);
    ASSERT_NE(irradiance, nullptr);
    // constant = m33 + m22 = 0.886227 L00 - 0.247708 L20 + 0.743125 L20.
    const float lit = 0.886227f * 0.282095f - 0.247708f * -0.315392f + 0.743125f * -0.315392f;
    // The light direction has z = 0, so L20 is 0.315392 x (0 - 1). The sum is 0.25 + 0.078125 -
    // 0.234375 = 0.09375, and it is the same in each colour lane because the light is white.
    EXPECT_NEAR(irradiance[0], lit, 1e-5f);
    EXPECT_NEAR(irradiance[2], lit, 1e-5f);
    EXPECT_EQ(irradiance[3], 0.0f);
    // linear red's y lane: 2 m13 = 2 x 0.511664 x L1-1.
    EXPECT_NEAR(irradiance[4 + 1], 2.0f * 0.511664f * 0.488603f, 1e-5f);
    // The car's key lights, their colours first.
    ASSERT_NE(Constant(kDirectionalLightArray), nullptr);
    EXPECT_FLOAT_EQ(Constant(kDirectionalLightArray)[0], 0.6f);
    ASSERT_NE(Constant(kPerVehicleFog), nullptr);
    Vector4 expectedFog;
    fog.ComputeFogColour(expectedFog, view.camera, {0.0f, 0.0f, 0.0f, 1.0f});
    // With an amount of 0 the two checks below would also hold for a car without fog, so the
    // set-up must first be shown to produce some.
    ASSERT_GT(expectedFog.w, 0.0f);
    EXPECT_NEAR(Constant(kPerVehicleFog)[0], 0.2f * expectedFog.w, 1e-6f) << "colour x amount";
    EXPECT_NEAR(Constant(kPerVehicleFog)[3], 1.0f - expectedFog.w, 1e-6f);
    EXPECT_EQ(Constant(kKeyLightColour)[2], 0.75f) << "the view's key light after the cars";

    // Car 1 takes its own (unlit) set-up and key lights.
    ids[0] = module->CarIndexToEntityId(1);
    EXPECT_EQ(SubmitCars(*module, view, params), 1u);
    EXPECT_EQ(Constant(kIrradianceQuadric)[0], 0.0f);
    EXPECT_FLOAT_EQ(Constant(kDirectionalLightArray)[1], 0.3f);

    // Without set-ups a car is drawn unlit; a car without a model is not drawn.
    ids[0] = module->CarIndexToEntityId(0);
    view.lighting = nullptr;
    EXPECT_EQ(SubmitCars(*module, view, params), 1u);
    EXPECT_EQ(Constant(kIrradianceQuadric)[0], 0.0f);
    ids[0] = module->CarIndexToEntityId(2);
    EXPECT_EQ(SubmitCars(*module, view, params), 0u);

    // The damage values go with every pass but the environment map's; the deformation always.
    constants.Register(kDamageValues, "gDamage", sizeof module->GetCarRecord(0)->damageZones);
    constants.Register(kVerletOffsets, "gVerlet", sizeof module->GetCarRecord(0)->deformation);
    module->GetCarRecord(0)->damageZones[0] = {0.25f, 0.5f, 0.75f, 1.0f};
    ids[0] = module->CarIndexToEntityId(0);
    context.constants.values[kDamageValues] = 0;
    context.constants.values[kVerletOffsets] = 0;
    EXPECT_EQ(SubmitCars(*module, view, params), 1u);
    ASSERT_NE(Constant(kDamageValues), nullptr);
    EXPECT_EQ(Constant(kDamageValues)[1], 0.5f);
    EXPECT_NE(Constant(kVerletOffsets), nullptr);
    // The call before has set both values, and they would stay set. Without clearing them the null
    // check below could not tell an old write from a new one.
    context.constants.values[kDamageValues] = 0;
    context.constants.values[kVerletOffsets] = 0;
    params.envmapPass = true;
    EXPECT_EQ(SubmitCars(*module, view, params), 1u);
    EXPECT_EQ(Constant(kDamageValues), nullptr) << "no damage in the environment map";
    EXPECT_NE(Constant(kVerletOffsets), nullptr);
    params.envmapPass = false;
    for (int32_t i = 0; i < 2; ++i)
        module->GetCarRecord(i)->DetachModel();
}

// The ids the renderer writes by, row by row as the graphics module's tables number them.
TEST(RaceCarRendererIds, ConstantsSamplerAndTechniques)
{
    // Unlike the plain table above, each row carries a name, which is printed on failure, so a
    // wrong id can be found without counting rows.
    const struct
    {
        const char* name;
        uint32_t id;
        uint32_t expected;
    } constants[] = {
        {"world matrix", kWorldMatrix, 0},
        {"KeyLightColour", kKeyLightColour, 11},
        {"DirectionalLightArray", kDirectionalLightArray, 14},
        {"IrradianceQuadric", kIrradianceQuadric, 23},
        {"IrradianceControl", kIrradianceControl, 24},
        {"paintColour", kPaintColour, 36},
        {"pearlescentColour", kPearlescentColour, 37},
        {"secondaryPaintColour", kSecondaryPaintColour, 38},
        {"secondaryPearlescentColour", kSecondaryPearlescentColour, 39},
        {"paintPrimaryColour", kPaintPrimaryColour, 40},
        {"paintSecondaryColour", kPaintSecondaryColour, 41},
        {"VerletOffsets", kVerletOffsets, 42},
        {"DamageValues", kDamageValues, 43},
        {"damageConstants", kDamageConstants, 44},
        {"selfIlluminationMask", kSelfIlluminationMask, 45},
        {"wheelConstants", kWheelConstants, 46},
        {"PerVehicleFog", kPerVehicleFog, 47},
        {"BoneMatrices2Weights", kBoneMatrices, 54},
        {"vehicleUvAnimOffset", kUvAnimOffset, 55},
        {"paintReflectionControls", kPaintReflectionControls, 56},
        {"paintSpecularControls", kPaintSpecularControls, 57},
        {"paintScratchSpecularControls", kPaintScratchSpecularControls, 58},
        {"paintDiffuseFresnel", kPaintDiffuseFresnel, 59},
        {"paintEnvSpecularControls", kPaintEnvSpecularControls, 60},
        {"paintLightingControls", kPaintLightingControls, 61},
        {"SelfIllumLocal_PosIntensity", kSelfIllumLocalPosIntensity, 62},
        {"SelfIllumLocal_RecipRadiusSq", kSelfIllumLocalRecipRadiusSq, 63},
        {"RearViewMirrorColour", kRearViewMirrorColour, 64},
    };
    for (const auto& c : constants)
        EXPECT_EQ(c.id, c.expected) << c.name;
    EXPECT_EQ(kIrradianceSampler, 21u);

    const struct
    {
        const char* name;
        uint32_t id;
        uint32_t expected;
    } techniques[] = {
        {"Default", kDefault, 0},
        {"wheel, environment map without shadow", kWheelEnvmapShadowless, 1},
        {"SkinnedDefault", kSkinnedDefault, 2},
        {"environment map, skinned", kEnvmapSkinned, 3},
        {"environment map, plain", kEnvmapPlain, 4},
        {"Damaged", kDamaged, 5},
        {"environment map, damaged", kEnvmapDamaged, 6},
        {"SkinnedDamaged", kSkinnedDamaged, 8},
        {"environment map, skinned damaged", kEnvmapSkinnedDamaged, 9},
        {"wheel, flipped", kWheelFlipped, 31},
        {"wheel, environment map without shadow, flipped", kWheelEnvmapShadowlessFlipped, 32},
        {"wheel, environment map, flipped", kWheelEnvmapFlipped, 33},
        {"VehicleRearViewMirror", kRearViewMirror, 35},
        {"none", kNoTechnique, 255},
    };
    // The numbers have gaps, such as 7 between 6 and 8, so each value is stated in its row and
    // cannot be derived from the row's position.
    for (const auto& t : techniques)
        EXPECT_EQ(t.id, t.expected) << t.name;
}
