#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <vector>

#include "animation/character/character_module.h"
#include "effects/environment/dynamic_lighting_setup.h"
#include "graphics/fog_parameters.h"
#include "render/packets/draw_test_support.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace
{
constexpr uint32_t kFirstId = 700;
constexpr uint32_t kList = 5;

// The character module's drawing over the software device: meshes, their render objects and
// the character resource in low memory, the packets read back from the view's list.
class CharacterDrawTest : public DrawTest
{
protected:
    void SetUp() override
    {
        DrawTest::SetUp();
        ShaderConstantRegistry& constants = GetShaderConstantRegistry();
        // The sizes the shaders give the sets: the world rows, the 60-entry palette of three
        // rows, seven irradiance vectors, one fog and one light colour.
        constants.Register(0, "gWorld", 64);
        constants.Register(53, "gBones", 60 * 48);
        constants.Register(23, "gIrradiance", 7 * 16);
        constants.Register(47, "gFog", 16);
        constants.Register(11, "gLight", 16);
        constants.Register(30, "gMaterial", 16);
        GetSamplerRegistry().Register(21, "gDriverTexture");
        GetSamplerRegistry().Register(6, "gMaterialTexture");
        context.Initialize(&views.commands);

        module = std::make_unique<CharacterModule>();
        module->firstEntityId = kFirstId;
        for (uint32_t i = 0; i < 8; ++i)
            module->records[i].Construct(kFirstId + i);

        args.context = &context;
        args.commands = &views.commands;
        args.lists = &views;
        args.list = kList;
        for (uint32_t c = 0; c < 8; ++c)
        {
            lighting[c].Reset();
            // Every car lit differently, so the driver's car is the one that shows.
            lighting[c].irradianceRed.rows[0] = {0.1f * float(c + 1), 0.2f, 0.3f, 0.4f};
            lighting[c].irradianceGreen.rows[3] = {0.5f, 0.01f * float(c + 1), 0.7f, 0.8f};
            lighting[c].irradianceBlue.rows[1] = {0.9f, 1.1f, 0.03f * float(c + 1), 1.3f};
            scales[c] = 0.5f + 0.25f * float(c);
        }
        args.carLighting = lighting;
        args.carLightScales = scales;
        args.lightColour = {0.8f, 0.6f, 0.4f, 2.0f};
        args.textures[0] = 0x1111000;
        args.textures[1] = 0x2222000;
        args.sampler = 0x3333000;
        FogParameters::Set(fog, {0.005f, 0.0f, 1.0f, 0.6f}, {0.0f, 0.0f, 0.0f, 0.0f}, 0.9f, 0.0f,
                           {0.3f, -0.5f, 0.8f, 0.0f}, {0.2f, 0.3f, 0.4f, 0.0f}, {0.9f, 0.7f, 0.5f, 0.0f});
        args.fog = &fog;
        args.eye = {-40.0f, 12.0f, 25.0f, 1.0f};
        args.lods = lods;
    }
    void TearDown() override
    {
        module.reset();
        DrawTest::TearDown();
    }

    // A mesh of three render objects with the given level table (0xFF: nothing at that level).
    Model* MakeMesh(std::initializer_list<uint8_t> levels)
    {
        auto* mesh = arena.Make<Model>();
        auto* refs = arena.Make<uint32_t>(3);
        for (uint32_t i = 0; i < 3; ++i)
        {
            objects.push_back(arena.Make<Renderable>());
            refs[i] = arena.Address(objects.back());
        }
        auto* table = arena.Make<uint8_t>(16);
        uint32_t n = 0;
        for (uint8_t l : levels)
            table[n++] = l;
        mesh->renderables = arena.Address(refs);
        mesh->renderableCount = 3;
        mesh->lodTable = arena.Address(table);
        mesh->lodTableLength = uint8_t(n);
        return mesh;
    }
    // A character resource listing the meshes, as a handle.
    DovResource::THandle CharacterOf(std::initializer_list<const Model*> meshes)
    {
        auto* list = arena.Make<uint32_t>(8);
        uint32_t n = 0;
        for (const Model* m : meshes)
            list[n++] = arena.Address(m);
        auto* resource = arena.Make<CharacterResource>();
        resource->meshes = list;
        resource->meshCount = n;
        auto* entry = new (arena.Make<ResourceEntry>()) ResourceEntry();
        entry->data[MAIN] = arena.Address(resource);
        entry->size[MAIN] = sizeof(CharacterResource);
        DovResource::THandle handle;
        handle.entry = entry;
        return handle;
    }
    // Character i seated in the car, in the scene, with rows and a palette of its own.
    CharacterRecord& Seat(uint32_t i, int32_t car, DovResource::THandle model)
    {
        CharacterRecord& r = module->records[i];
        r.carIndex = car;
        r.slotIndex = 0;
        r.inScene = 1;
        r.model = model;
        r.right = {0.0f, 0.0f, -1.0f, 0.0f};
        r.up = {0.0f, 0.8f, 0.6f, 0.0f};
        r.forward = {1.0f, 0.0f, 0.0f, 0.0f};
        r.position = {30.0f + float(i), 2.5f, -7.0f, 1.0f};
        for (uint32_t e = 0; e < CharacterRecord::kPaletteEntries; ++e)
            for (uint32_t row = 0; row < 3; ++row)
                for (uint32_t k = 0; k < 4; ++k)
                    r.palette[e][row][k] = float(i * 1000 + e * 12 + row * 4 + k) * 0.5f;
        return r;
    }
    std::vector<const Renderable*> Drawn() const
    {
        std::vector<const Renderable*> out;
        for (uint32_t i = 0; i < ListEntryCount(views.buffers[kList]); ++i)
            out.push_back(reinterpret_cast<const Renderable*>(uintptr_t(Header(i)->record)));
        return out;
    }
    const DrawPacketHeader* Header(uint32_t i) const
    {
        return reinterpret_cast<const DrawPacketHeader*>(uintptr_t(ListEntry(views.buffers[kList], i)->packet));
    }
    const float* Constant(uint32_t id) const
    {
        return reinterpret_cast<const float*>(uintptr_t(context.constants.values[id]));
    }
    const uint32_t* Sampler(uint32_t id) const
    {
        return reinterpret_cast<const uint32_t*>(uintptr_t(context.samplers.values[id]));
    }
    static void ExpectVector(const float* got, const Vector4& want, const char* what)
    {
        ASSERT_NE(got, nullptr) << what;
        EXPECT_FLOAT_EQ(got[0], want.x) << what;
        EXPECT_FLOAT_EQ(got[1], want.y) << what;
        EXPECT_FLOAT_EQ(got[2], want.z) << what;
        EXPECT_FLOAT_EQ(got[3], want.w) << what;
    }
    uint32_t Draw(std::initializer_list<uint32_t> ids)
    {
        drawIds.assign(ids);
        args.ids = drawIds.data();
        args.count = uint32_t(drawIds.size());
        return module->DrawCharacters(args);
    }

    RenderContext context{};
    std::unique_ptr<CharacterModule> module;
    CharacterDrawArgs args;
    DynamicLightingSetup lighting[8];
    float scales[8] = {};
    FogParameters fog{};
    uint32_t lods[8] = {};
    std::vector<uint32_t> drawIds;
    std::vector<Renderable*> objects;
};
} // namespace

TEST_F(CharacterDrawTest, ASeatedDriverIsDrawnWithItsPaletteItsRowsAndItsCarsLighting)
{
    // Level 1: the first mesh draws its second object, the second its third; the third mesh's
    // table ends before level 1 and the fourth has nothing there.
    const Model* a = MakeMesh({0, 1});
    const Model* b = MakeMesh({255, 2, 0});
    const Model* c = MakeMesh({0});
    const Model* d = MakeMesh({1, 255, 2});
    CharacterRecord& r = Seat(3, 2, CharacterOf({a, b, c, d}));
    lods[3] = 1;
    args.localCar = 2;

    EXPECT_EQ(Draw({kFirstId + 3}), 2u);
    EXPECT_EQ(Drawn(), (std::vector<const Renderable*>{objects[1], objects[5]}));
    EXPECT_EQ(used[kList], 1);
    // A plain object packet: main slot 0, none flagged, technique 0 outside the environment-map
    // pass, no cull; no shadow, skip mask or second draw.
    EXPECT_EQ(Header(0)->key, 0x00FF0000u);
    const auto* body = reinterpret_cast<const ObjectPacketBody*>(uintptr_t(Header(1)->body));
    const uint8_t plain[8] = {0, 255, 0, 0, 0, 255, 255, 0};
    EXPECT_EQ(std::memcmp(body, plain, 8), 0);

    // The palette: every entry in order, three rows of four.
    const float* palette = Constant(53);
    ASSERT_NE(palette, nullptr);
    EXPECT_FLOAT_EQ(palette[0], 1500.0f);
    EXPECT_FLOAT_EQ(palette[7], 1503.5f);
    EXPECT_FLOAT_EQ(palette[59 * 12 + 11], float(3000 + 59 * 12 + 11) * 0.5f);
    // The record's rows right, up, forward and position.
    const float* rows = Constant(0);
    ExpectVector(rows, {0.0f, 0.0f, -1.0f, 0.0f}, "right");
    ExpectVector(rows + 4, {0.0f, 0.8f, 0.6f, 0.0f}, "up");
    ExpectVector(rows + 8, {1.0f, 0.0f, 0.0f, 0.0f}, "forward");
    ExpectVector(rows + 12, {33.0f, 2.5f, -7.0f, 1.0f}, "position");
    // Car 2's light scale 1.0 and its irradiance.
    ExpectVector(Constant(11), {0.8f, 0.6f, 0.4f, 2.0f}, "light colour");
    Vector4 packed[kIrradianceConstantVectors];
    PackIrradianceConstants(lighting[2], packed);
    const float* irradiance = Constant(23);
    for (uint32_t v = 0; v < kIrradianceConstantVectors; ++v)
        ExpectVector(irradiance + 4 * v, packed[v], "irradiance");
    // The fog at the driver, premultiplied, with what is left of the colour in lane 3.
    Vector4 f;
    fog.ComputeFogColour(f, args.eye, r.position);
    ASSERT_GT(f.w, 0.01f);
    ASSERT_LT(f.w, 0.99f);
    ExpectVector(Constant(47), {f.x * f.w, f.y * f.w, f.z * f.w, 1.0f - f.w}, "fog");
    // The local player's driver takes the first texture.
    const uint32_t* sampler = Sampler(21);
    ASSERT_NE(sampler, nullptr);
    EXPECT_EQ(sampler[0], 0x1111000u);
    EXPECT_EQ(sampler[1], 0x3333000u);
}

TEST_F(CharacterDrawTest, AnotherCarsDriverTakesTheSecondTextureAndItsOwnCarsLight)
{
    const Model* a = MakeMesh({2, 1, 0});
    Seat(6, 5, CharacterOf({a}));
    lods[6] = 2;
    args.localCar = 2;
    EXPECT_EQ(Draw({kFirstId + 6}), 1u);
    EXPECT_EQ(Drawn(), std::vector<const Renderable*>{objects[0]});
    ExpectVector(Constant(11), {0.8f * 1.75f, 0.6f * 1.75f, 0.4f * 1.75f, 2.0f * 1.75f}, "car 5's scale");
    Vector4 packed[kIrradianceConstantVectors];
    PackIrradianceConstants(lighting[5], packed);
    ExpectVector(Constant(23), packed[0], "car 5's irradiance");
    ExpectVector(Constant(23) + 24, packed[6], "car 5's irradiance");
    ASSERT_NE(Sampler(21), nullptr);
    EXPECT_EQ(Sampler(21)[0], 0x2222000u);

    // Without a local player every driver takes the second texture; without that one none is bound.
    args.localCar = -1;
    args.textures[1] = 0;
    RenderContext fresh{};
    fresh.Initialize(&views.commands);
    args.context = &fresh;
    EXPECT_EQ(Draw({kFirstId + 6}), 1u);
    EXPECT_EQ(fresh.samplers.values[21], 0u);
    EXPECT_NE(fresh.constants.values[53], 0u);
}

TEST_F(CharacterDrawTest, OnlyListedDriversInTheSceneAreDrawnInTheListsOrder)
{
    const Model* a = MakeMesh({0, 1, 2});
    const DovResource::THandle model = CharacterOf({a});
    Seat(0, 0, model);
    Seat(1, 1, model).inScene = 0; // assigned, not yet in the scene
    Seat(4, 3, model);
    lods[0] = 2;
    lods[4] = 0;
    // Ids outside the eight and a driver out of the scene draw nothing.
    EXPECT_EQ(Draw({kFirstId + 4, kFirstId + 1, kFirstId + 8, kFirstId - 1, 12, kFirstId + 0}), 2u);
    EXPECT_EQ(Drawn(), (std::vector<const Renderable*>{objects[0], objects[2]}));
    // The world rows last written are the last driver's.
    EXPECT_FLOAT_EQ(Constant(0)[12], 30.0f);
    // A driver whose model went (released) is not drawn either.
    module->records[4].model = DovResource::THandle{};
    EXPECT_EQ(Draw({kFirstId + 4}), 0u);
}

TEST_F(CharacterDrawTest, AMeshWithAMaterialRecordWritesItsConstantsAndSamplers)
{
    Model* a = MakeMesh({0});
    auto* block = arena.Make<ModelBindingBlock>();
    auto* ids = arena.Make<uint8_t>(2);
    ids[0] = 30;
    auto* values = arena.Make<Vector4>(1);
    values[0] = {4.0f, 3.0f, 2.0f, 1.0f};
    auto* samplerIds = arena.Make<uint8_t>(2);
    samplerIds[0] = 6;
    auto* textures = arena.Make<uint32_t>(1);
    textures[0] = 0x5550000;
    auto* states = arena.Make<uint32_t>(1);
    states[0] = 0x6660000;
    block->constantCount = 1;
    block->constantIds = arena.Address(ids);
    block->constantWord = arena.Address(values);
    block->samplerCount = 1;
    block->samplerIds = arena.Address(samplerIds);
    block->samplerWords[0] = arena.Address(textures);
    block->samplerWords[1] = arena.Address(states);
    a->bindingBlock = arena.Address(block);
    Seat(2, 1, CharacterOf({a}));
    EXPECT_EQ(Draw({kFirstId + 2}), 1u);
    ExpectVector(Constant(30), {4.0f, 3.0f, 2.0f, 1.0f}, "material constant");
    ASSERT_NE(Sampler(6), nullptr);
    EXPECT_EQ(Sampler(6)[0], 0x5550000u);
    EXPECT_EQ(Sampler(6)[1], 0x6660000u);
}

TEST_F(CharacterDrawTest, TheEnvironmentMapPassDrawsWithFlagFourAndNoViewDrawsNothing)
{
    const Model* a = MakeMesh({0, 1});
    Seat(1, 4, CharacterOf({a, a}));
    args.envmapPass = true;
    EXPECT_EQ(Draw({kFirstId + 1}), 2u);
    EXPECT_EQ(Header(0)->key >> 8 & 0xFF, 4u);
    EXPECT_EQ(Header(1)->key >> 8 & 0xFF, 4u);
    // Without fog the colour stays whole.
    args.fog = nullptr;
    EXPECT_EQ(Draw({kFirstId + 1}), 2u);
    ExpectVector(Constant(47), {0.0f, 0.0f, 0.0f, 1.0f}, "no fog");

    args.list = kSlots; // just past the list set
    EXPECT_EQ(Draw({kFirstId + 1}), 0u);
    args.list = kList;
    args.lists = nullptr;
    EXPECT_EQ(Draw({kFirstId + 1}), 0u);
}

TEST_F(CharacterDrawTest, ThePacketsNameTheViewSlotsTheyAreConvertedInto)
{
    // The main view's drivers: slot 49 for their passes and 50 for transparent ones, as the
    // collation hands them; every packet of every driver names both.
    const Model* a = MakeMesh({0, 1});
    const DovResource::THandle model = CharacterOf({a, a});
    Seat(2, 1, model);
    Seat(5, 3, model);
    lods[5] = 1;
    args.slots[0] = 49;
    args.slots[1] = 50;
    ASSERT_EQ(Draw({kFirstId + 2, kFirstId + 5}), 4u);
    for (uint32_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(Header(i)->key, 0x31320000u) << i;
        const auto* body = reinterpret_cast<const ObjectPacketBody*>(uintptr_t(Header(i)->body));
        EXPECT_EQ(body->alternateSlot, 255u) << i;
    }
    EXPECT_EQ(Drawn(), (std::vector<const Renderable*>{objects[0], objects[0], objects[1], objects[1]}));
    // In the environment-map pass the slots stay and the technique byte is the flag.
    args.envmapPass = true;
    args.slots[0] = 13;
    args.slots[1] = 255;
    ASSERT_EQ(Draw({kFirstId + 5}), 2u);
    EXPECT_EQ(Header(4)->key, 0x0DFF0400u);
    EXPECT_EQ(Header(5)->key, 0x0DFF0400u);
}
