/*
 * Runs TrafficVehicleEntity::Render on a hand-built vehicle and reads back the packets in one
 * instance's list, the shader constants and the sampler bindings. The fixture writes the model and
 * graphics records into arena memory at fixed offsets, which must match those the drawing reads. A
 * test calls SetModel, sets pose, pass or request, renders, then looks at the result through
 * Drawn, Constant or ExpectWorld. Expected matrices come from the plain product and rotations
 * here, not from the drawing's own helpers. Packets and constants stay from one Render to the
 * next, so tests that count packets over several draws clear the list in between.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <new>
#include <vector>

#include "app/modules/entity_table.h"
#include "racecar/model_record.h"
#include "render/packets/draw_packets.h"
#include "render/packets/draw_test_support.h"
#include "render/resources/render_records.h"
#include "traffic/traffic_system.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace
{
// View slot and list index in one. Render skips a wheel whose slot is not below the list set's
// slotCount, so the views need at least four slots.
constexpr uint32_t kInstance = 3;

// Plain 4x4 product with every lane, to check the drawing's affine products against.
Matrix44 Mul(const Matrix44& a, const Matrix44& b)
{
    // Vectors are rows, so Mul(a, b) applies a first and b second, the same order as WheelAffine.
    // Swapping the arguments changes the expected placement.
    Matrix44 out = {};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += (&a.rows[r].x)[k] * (&b.rows[k].x)[c];
            (&out.rows[r].x)[c] = sum;
        }
    return out;
}
// RotX, RotY and RotZ carry the same signs as the drawing's pitch, steering and roll matrices. A
// transposed one would expect the turn in the opposite direction.
Matrix44 RotX(float a)
{
    return {{{1, 0, 0, 0}, {0, std::cos(a), -std::sin(a), 0}, {0, std::sin(a), std::cos(a), 0}, {0, 0, 0, 1}}};
}
Matrix44 RotY(float a)
{
    return {{{std::cos(a), 0, -std::sin(a), 0}, {0, 1, 0, 0}, {std::sin(a), 0, std::cos(a), 0}, {0, 0, 0, 1}}};
}
Matrix44 RotZ(float a)
{
    return {{{std::cos(a), -std::sin(a), 0, 0}, {std::sin(a), std::cos(a), 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
}

// A traffic vehicle over a device: its model (body meshes and wheel parts), its
// graphics record (four locators in a node hierarchy) and a pass drawing into one instance's list.
class TrafficEntityRenderTest : public DrawTest
{
protected:
    void SetUp() override
    {
        DrawTest::SetUp();
        ShaderConstantRegistry& constants = GetShaderConstantRegistry();
        constants.Register(0, "world", 64);
        constants.Register(23, "IrradianceQuadric", 112);
        constants.Register(46, "g_wheelConstants", 16);
        constants.Register(47, "g_PerVehicleFog", 16);
        constants.Register(36, "gPaint", 16);
        constants.Register(70, "gMaterial", 16);
        context.Initialize(&views.commands);
        pass.draw.context = &context;
        pass.draw.commands = &views.commands;
        pass.draw.lists = &views;
        pass.draw.viewSlot = kInstance;
        GetEntityTable().Reset();
        entity.Construct(7, 6300);
        // A turn about Y whose axes keep unit length, since 0.6 and 0.8 squared sum to 1. The
        // position lies off the origin so that a lost or tilted translation shows.
        entity.worldMatrix = {{{0.6f, 0.0f, -0.8f, 0.0f},
                               {0.0f, 1.0f, 0.0f, 0.0f},
                               {0.8f, 0.0f, 0.6f, 0.0f},
                               {120.5f, -3.25f, 48.0f, 1.0f}}};
        // The wheel turned a little about its axle, as the update leaves it.
        entity.wheelBase = RotX(0.7f);
        // Supplies the graphics record only. The model differs from test to test, so each test
        // calls SetModel itself before rendering.
        BuildSpec();
    }
    void TearDown() override
    {
        GetEntityTable().Reset();
        DrawTest::TearDown();
    }
    // The list is the level table: position is the level, value is the index of the geometry drawn
    // there. There is room for 16 levels and 4 geometries. No binding block is set, so a mesh has
    // no material unless the test adds one.
    Model* MakeMesh(std::initializer_list<uint8_t> lods, uint32_t geometries = 3)
    {
        auto* mesh = arena.Make<Model>();
        auto* refs = arena.Make<uint32_t>(4);
        for (uint32_t i = 0; i < geometries; ++i)
        {
            // Geometries are appended in creation order, so with the default of three the second
            // mesh made in a test owns objects[3] to objects[5].
            objects.push_back(arena.Make<Renderable>());
            refs[i] = arena.Address(objects.back());
        }
        auto* table = arena.Make<uint8_t>(16);
        uint32_t n = 0;
        for (uint8_t l : lods)
            table[n++] = l;
        mesh->renderables = arena.Address(refs);
        mesh->renderableCount = uint8_t(geometries);
        mesh->lodTable = arena.Address(table);
        mesh->lodTableLength = uint8_t(n);
        return mesh;
    }
    // One wheel part: its meshes, which may include null, and the two flags that choose its
    // locator, its side turn and its steering.
    struct PartRecipe
    {
        std::vector<const Model*> meshes;
        uint8_t side;
        uint8_t steer;
    };
    // The model record: body meshes as the car renderer reads them, wheel parts at +0x0C.
    void SetModel(std::initializer_list<const Model*> body, const std::vector<PartRecipe>& parts)
    {
        // Each call builds a new record and points the entity at it, so a test can swap the model
        // between draws. The body list and each part's mesh list hold at most 8 entries.
        auto* data = arena.Make<uint8_t>(kModelRecordBytes);
        const uint16_t bodyCount = uint16_t(body.size());
        std::memcpy(data + 4, &bodyCount, 2);
        auto* bodyList = arena.Make<uint32_t>(8);
        uint32_t n = 0;
        for (const Model* m : body)
            bodyList[n++] = arena.Address(m);
        const uint32_t bodyAddress = arena.Address(bodyList);
        std::memcpy(data + kModelMeshListAt, &bodyAddress, 4);
        // One record more than needed keeps the parts address real when there are no parts; then
        // the count of 0 at 0x13 is what stops the drawing, not a null address.
        auto* records = arena.Make<TrafficWheelPart>(uint32_t(parts.size() + 1));
        for (size_t k = 0; k < parts.size(); ++k)
        {
            auto* meshes = arena.Make<Ptr32<const Model>>(8);
            for (size_t j = 0; j < parts[k].meshes.size(); ++j)
                meshes[j] = parts[k].meshes[j];
            records[k].meshes = meshes;
            records[k].meshCount = uint32_t(parts[k].meshes.size());
            records[k].turnedSide = parts[k].side;
            records[k].steered = parts[k].steer;
        }
        const uint32_t partsAddress = arena.Address(records);
        std::memcpy(data + 0x0C, &partsAddress, 4);
        data[0x13] = uint8_t(parts.size());
        entity.model = Handle(data, kModelRecordBytes);
    }
    DovResource::THandle Handle(const uint8_t* data, uint32_t bytes)
    {
        // The entry is constructed in arena memory and put straight into the handle, so the record
        // is reached without any loader.
        auto* entry = new (arena.Make<ResourceEntry>()) ResourceEntry();
        entry->data[MAIN] = arena.Address(data);
        entry->size[MAIN] = bytes;
        DovResource::THandle handle;
        handle.entry = entry;
        return handle;
    }
    // Nodes 2, 5, 7 and 9 are the locators: steered first side, steered turned side, fixed first
    // side, fixed turned side; each a turn about Y and its own place.
    void BuildSpec()
    {
        auto* graphics = arena.Make<uint8_t>(0xC0);
        auto* hierarchy = arena.Make<uint8_t>(0x50);
        // Ten slots because the highest locator id is 9. The ids are scattered so that using a
        // part's number as a node index would not find its locator.
        auto* nodeList = arena.Make<uint32_t>(10);
        const uint32_t ids[4] = {2, 5, 7, 9};
        for (uint32_t i = 0; i < 4; ++i)
        {
            auto* node = arena.Make<uint8_t>(0x20 + 64);
            locators[i] = RotY(0.1f + 0.2f * float(i));
            // The low bit of i picks the side, x 1.5 or -1.5, and the high bit the axle, z 1.4 or
            // -1.3. With i = 3 the place is (-1.5, 0.35, -1.3). All four places and angles differ,
            // so a wrong locator cannot pass.
            locators[i].rows[3] = {1.5f - 3.0f * float(i & 1), 0.35f, 1.4f - 2.7f * float(i >> 1), 1.0f};
            std::memcpy(node + 0x20, &locators[i], 64);
            nodeList[ids[i]] = arena.Address(node);
        }
        const uint32_t listAddress = arena.Address(nodeList);
        std::memcpy(hierarchy + 0x48, &listAddress, 4);
        // These four fields hold indices into the node list, not addresses, in the same order as
        // ids. The hierarchy's address sits between them at 0xA8.
        const uint32_t at[4] = {0x9C, 0xA0, 0xAC, 0xB0};
        for (uint32_t i = 0; i < 4; ++i)
            std::memcpy(graphics + at[i], &ids[i], 4);
        const uint32_t hierarchyAddress = arena.Address(hierarchy);
        std::memcpy(graphics + 0xA8, &hierarchyAddress, 4);
        entity.graphicsData = Handle(graphics, 0xC0);
    }
    // What the tests need from one packet, decoded from its header: the record pointer, the state
    // from key bits 8 to 15, and the slots from bits 24 to 31 and 16 to 23.
    struct Draw
    {
        const Renderable* geometry;
        uint8_t state;
        uint32_t size;
        // The packet's two sort slots: the main one and the flagged one.
        uint8_t slots[2];
    };
    std::vector<Draw> Drawn() const
    {
        std::vector<Draw> out;
        for (uint32_t i = 0; i < ListEntryCount(views.buffers[kInstance]); ++i)
        {
            const auto* entry = ListEntry(views.buffers[kInstance], i);
            const auto* header = reinterpret_cast<const DrawPacketHeader*>(uintptr_t(entry->packet));
            out.push_back({reinterpret_cast<const Renderable*>(uintptr_t(header->record)),
                           uint8_t(header->key >> 8), entry->size,
                           {uint8_t(header->key >> 24), uint8_t(header->key >> 16)}});
            // The header's low 24 bits hold the length in 16-byte units less one, so a value of 4
            // means 80 bytes. EXPECT is used because a gtest ASSERT cannot stand in a function
            // that returns a value.
            EXPECT_EQ(entry->size, ((header->unitsMinusOne & 0xFFFFFFu) + 1) * 16);
        }
        return out;
    }
    // Null while nothing has written the constant, which the tests use to prove that a write was
    // skipped. A later Render that skips it leaves the old value in place.
    const float* Constant(uint32_t id) const
    {
        return reinterpret_cast<const float*>(uintptr_t(context.constants.values[id]));
    }
    void ExpectWorld(const Matrix44& expected, const char* what)
    {
        // The world constant is overwritten for each wheel mesh drawn, so this sees the last one
        // only; callers draw a single part with a single mesh. The tolerance absorbs rounding
        // between the two ways of computing the matrix.
        const float* world = Constant(0);
        ASSERT_NE(world, nullptr) << what;
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(world[i], (&expected.rows[0].x)[i], 2e-4f) << what << " lane " << i;
    }

    RenderContext context{};
    TrafficVehiclePass pass;
    TrafficVehicleDrawRequest request;
    TrafficVehicleEntity entity;
    Matrix44 locators[4] = {};
    std::vector<Renderable*> objects;
};
} // namespace

// Wheels are dropped only when the level is 4 or more and the distance is over 400, or when
// details are off. Exactly 400 at level 4 still draws them, and level 3 draws them even at 2000.
TEST_F(TrafficEntityRenderTest, TheBodyIsDrawnFirstAndTheWheelsOnlyNearEnoughAndWithDetails)
{
    const Model* body = MakeMesh({0, 0, 0, 0, 0, 0});
    const Model* wheel = MakeMesh({1, 1, 1, 1, 1});
    SetModel({body}, {{{wheel}, 0, 0}});
    struct Case
    {
        uint32_t lod;
        float distance;
        bool details;
        size_t draws;
    } cases[] = {
        {4, 400.5f, true, 1}, {4, 400.0f, true, 2}, {5, 2000.0f, true, 1},
        {3, 2000.0f, true, 2}, {1, 12.0f, false, 1},
    };
    for (const Case& c : cases)
    {
        // Without this the packets of earlier cases would be counted again.
        views.buffers[kInstance].Clear();
        request.body.lod = c.lod;
        request.body.distance = c.distance;
        pass.drawDetails = c.details;
        entity.Render(pass, request);
        const std::vector<Draw> drawn = Drawn();
        ASSERT_EQ(drawn.size(), c.draws) << c.lod << " at " << c.distance;
        EXPECT_EQ(drawn[0].geometry, objects[0]) << "the body comes first";
        if (c.draws == 2)
        {
            // The body mesh owns objects[0] to objects[2] and the wheel the next three; the
            // wheel's table names geometry 1, hence 3 + 1.
            EXPECT_EQ(drawn[1].geometry, objects[4]);
        }
    }
    EXPECT_EQ(views.used[kInstance], 1);
}

// The wheels go to the pass's sort slots, as the body does: a packet in another slot is never
// drawn by the pass.
TEST_F(TrafficEntityRenderTest, TheWheelsTakeThePassesSortSlots)
{
    const Model* body = MakeMesh({0, 0, 0, 0, 0, 0});
    const Model* wheel = MakeMesh({1, 1, 1, 1, 1});
    // One plain wheel and one that is both turned and steered, so both wheel states are checked
    // for their slots.
    SetModel({body}, {{{wheel}, 0, 0}, {{wheel}, 1, 1}});
    pass.draw.packetSlots[0] = 6;
    pass.draw.packetSlots[1] = 9;
    entity.Render(pass, request);
    const std::vector<Draw> drawn = Drawn();
    ASSERT_EQ(drawn.size(), 3u);
    for (const Draw& d : drawn)
    {
        EXPECT_EQ(d.slots[0], 6);
        EXPECT_EQ(d.slots[1], 9);
    }
}

// The constant is (speed - 10) / 30 times the scale, clamped to 0..1. Speed 31 gives 21 / 30 =
// 0.7, speed 57 gives 1.57 and is cut to 1, and a scale of -1 at speed 25 gives -0.5 and is raised
// to 0.
TEST_F(TrafficEntityRenderTest, TheWheelConstantRisesFromTenToFortyTimesTheScale)
{
    SetModel({}, {{{MakeMesh({0})}, 0, 0}});
    struct Case
    {
        float speed, scale, b;
    } cases[] = {
        {9.0f, 1.0f, 0.0f},  {10.0f, 1.0f, 0.0f}, {25.0f, 1.0f, 0.5f},  {31.0f, 1.0f, 0.7f},
        {40.0f, 1.0f, 1.0f}, {57.0f, 1.0f, 1.0f}, {25.0f, 0.5f, 0.25f}, {25.0f, -1.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        entity.wheelPose = {0.0f, 0.0f, 0.0f, c.speed};
        pass.wheelConstantScale = c.scale;
        entity.Render(pass, request);
        ASSERT_NE(Constant(46), nullptr);
        EXPECT_NEAR(Constant(46)[0], c.b, 1e-6f) << c.speed << " x " << c.scale;
        EXPECT_EQ(Constant(46)[1], 0.0f);
        EXPECT_EQ(Constant(46)[2], 0.0f);
        EXPECT_EQ(Constant(46)[3], 0.0f);
    }
}

// Covers the four combinations of side and steering. The order of the products matters: the half
// turn goes before the wheel's own rotation, the steering after it, then the locator, and the
// body's tilt and world last.
TEST_F(TrafficEntityRenderTest, EachPartIsTurnedSteeredPlacedAtItsLocatorAndTiltedWithTheBody)
{
    const float steer = 0.45f;
    const float roll = -0.2f;
    const Matrix44 half = {{{-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 0}, {0, 0, 0, 1}}};
    // Locators: 0 steered first side, 1 steered turned side, 2 fixed first side, 3 fixed turned.
    struct Case
    {
        uint8_t side, steer;
        int locator;
        // The state follows the side alone: 31 for a turned wheel, 0 otherwise, steered or not.
        uint8_t state;
    } cases[] = {{0, 0, 2, 0}, {1, 0, 3, 31}, {0, 1, 0, 0}, {1, 1, 1, 31}};
    for (const Case& c : cases)
    {
        SetModel({}, {{{MakeMesh({0})}, c.side, c.steer}});
        views.buffers[kInstance].Clear();
        entity.wheelPose = {0.3f, roll, steer, 20.0f};
        entity.Render(pass, request);
        const std::vector<Draw> drawn = Drawn();
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_EQ(drawn[0].state, c.state);
        Matrix44 p = entity.wheelBase;
        if (c.side != 0)
            p = Mul(half, p);
        if (c.steer != 0)
            p = Mul(p, RotY(steer));
        // Pitch enters twice, on both sides of the roll. Since the locator is multiplied in before
        // this matrix, the tilt also moves the wheel's place and not only its axes.
        Matrix44 tilted = Mul(Mul(Mul(RotX(0.3f), RotZ(roll)), RotX(0.3f)), entity.worldMatrix);
        tilted.rows[3] = entity.worldMatrix.rows[3];
        ExpectWorld(Mul(Mul(p, locators[c.locator]), tilted), c.side ? (c.steer ? "both" : "side") : (c.steer ? "steer" : "none"));
    }
}

// With no roll the middle rotation is the identity, so the two pitch turns add up: 0.3 + 0.3 =
// 0.6.
TEST_F(TrafficEntityRenderTest, PitchAloneTiltsTheWheelsByTwiceTheAngle)
{
    SetModel({}, {{{MakeMesh({0})}, 0, 0}});
    entity.wheelBase = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    entity.wheelPose = {0.3f, 0.0f, 0.9f, 0.0f};
    entity.Render(pass, request);
    Matrix44 tilted = Mul(RotX(0.6f), entity.worldMatrix);
    tilted.rows[3] = entity.worldMatrix.rows[3];
    // The fixed first-side locator, no side turn and no steer although the pose steers.
    ExpectWorld(Mul(locators[2], tilted), "pitch 0.3");
}

// The search goes down from the requested level past entries of 255 and levels beyond the table.
// Table {0, 1, 255, 255} at level 3 falls to level 1 and draws geometry 1. In {0, 7} level 1
// counts as present, so there is no fall to level 0, and entry 7 is past the three geometries:
// nothing is drawn.
TEST_F(TrafficEntityRenderTest, AMeshDrawsAtTheNearestLevelItHas)
{
    struct Case
    {
        std::vector<uint8_t> table;
        uint32_t lod;
        int drawn; // the geometry index, -1 for none
    } cases[] = {
        {{0, 1, 255, 255}, 3, 1}, {{255}, 0, -1},          {{255}, 3, -1},      {{2, 255}, 1, 2},
        {{0, 1, 2}, 6, 2},         {{1, 255, 255, 255}, 2, 1}, {{0, 7}, 1, -1}, // entry past the geometry
    };
    for (const Case& c : cases)
    {
        // Made with an empty table, then filled in place, because the case holds a vector and
        // MakeMesh takes an initializer list. The length must be set as well, or each level would
        // count as missing.
        Model* mesh = MakeMesh({});
        auto* table = const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(uintptr_t(mesh->lodTable)));
        for (size_t i = 0; i < c.table.size(); ++i)
            table[i] = c.table[i];
        mesh->lodTableLength = uint8_t(c.table.size());
        const size_t first = objects.size() - 3;
        // The null mesh comes first to show that it is skipped without ending the part.
        SetModel({}, {{{nullptr, mesh}, 0, 0}});
        views.buffers[kInstance].Clear();
        request.body.lod = c.lod;
        entity.Render(pass, request);
        const std::vector<Draw> drawn = Drawn();
        if (c.drawn < 0)
            EXPECT_TRUE(drawn.empty()) << "level " << c.lod;
        else
        {
            ASSERT_EQ(drawn.size(), 1u) << "level " << c.lod;
            EXPECT_EQ(drawn[0].geometry, objects[first + size_t(c.drawn)]) << "level " << c.lod;
        }
    }
}

TEST_F(TrafficEntityRenderTest, TheVehicleLightingAndMaterialAreSetUnlessThePassIsReduced)
{
    Model* mesh = MakeMesh({0});
    // The material: constant 70 and one sampler.
    auto* material = arena.Make<ModelBindingBlock>();
    // The block pairs parallel arrays: id i goes with the 16 bytes at 16 * i of the constant data,
    // and sampler id i with entry i of both word lists.
    auto* ids = arena.Make<uint8_t>(4);
    ids[0] = 70;
    auto* data = arena.Make<Vector4>();
    *data = {0.3f, 0.6f, 0.9f, 1.2f};
    auto* samplerIds = arena.Make<uint8_t>(4);
    samplerIds[0] = 4;
    auto* textures = arena.Make<uint32_t>();
    auto* states = arena.Make<uint32_t>();
    textures[0] = 0x00ABC0;
    states[0] = 0x00DEF0;
    material->constantCount = 1;
    material->samplerCount = 1;
    material->constantIds = arena.Address(ids);
    material->constantWord = arena.Address(data);
    material->samplerIds = arena.Address(samplerIds);
    // Word list 0 holds the rasters and list 1 the sampler states.
    material->samplerWords[0] = arena.Address(textures);
    material->samplerWords[1] = arena.Address(states);
    mesh->bindingBlock = arena.Address(material);
    // The second part's mesh has no material, so constant 70 still shows the first part's values
    // after the draw.
    SetModel({}, {{{mesh}, 1, 1}, {{MakeMesh({0})}, 0, 0}});
    request.body.fog = {0.11f, 0.22f, 0.33f, 0.44f};
    // The last of the quadric's seven rows. Finding it at floats 24 to 27 proves that the whole
    // 112 bytes were copied.
    request.body.irradiance[6] = {7.0f, 6.0f, 5.0f, 4.0f};
    request.body.cubeTexture = 0x0A0B00;
    request.body.cubeSampler = 0x0C0D00;
    request.quadricPresent = true;
    entity.wheelPose.w = 25.0f;

    // The reduced pass has to run first: the null checks below hold only while no full pass has
    // written these constants.
    pass.reducedPass = true;
    entity.Render(pass, request);
    std::vector<Draw> drawn = Drawn();
    ASSERT_EQ(drawn.size(), 2u);
    // The reduced state replaces both wheel states, the turned side's included.
    EXPECT_EQ(drawn[0].state, 35);
    EXPECT_EQ(drawn[1].state, 35);
    EXPECT_EQ(Constant(46), nullptr);
    EXPECT_EQ(Constant(47), nullptr);
    EXPECT_EQ(Constant(23), nullptr);
    EXPECT_EQ(context.samplers.values[21], 0u);
    ASSERT_NE(Constant(70), nullptr) << "the material is still set";
    EXPECT_EQ(Constant(70)[2], 0.9f);
    // A bound sampler slot points at two words, the raster and then the sampler state.
    const auto* slot = reinterpret_cast<const uint32_t*>(uintptr_t(context.samplers.values[4]));
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot[0], 0x00ABC0u);
    EXPECT_EQ(slot[1], 0x00DEF0u);

    pass.reducedPass = false;
    views.buffers[kInstance].Clear();
    entity.Render(pass, request);
    drawn = Drawn();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].state, 31);
    EXPECT_EQ(drawn[1].state, 0);
    ASSERT_NE(Constant(47), nullptr);
    EXPECT_EQ(Constant(47)[1], 0.22f);
    EXPECT_EQ(Constant(47)[3], 0.44f);
    ASSERT_NE(Constant(23), nullptr);
    EXPECT_EQ(Constant(23)[24], 7.0f);
    EXPECT_EQ(Constant(23)[27], 4.0f);
    const auto* cube = reinterpret_cast<const uint32_t*>(uintptr_t(context.samplers.values[21]));
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube[0], 0x0A0B00u);
    EXPECT_EQ(cube[1], 0x0C0D00u);
}

// The quadric and the cube are each optional, while the fog constant is written in any pass that
// is not reduced.
TEST_F(TrafficEntityRenderTest, WithoutAQuadricOrCubeNeitherIsSet)
{
    SetModel({}, {{{MakeMesh({0})}, 0, 0}});
    // Cleared so that the mark seen after the draw can only come from the wheel, as this model has
    // no body mesh.
    views.used[kInstance] = 0;
    entity.Render(pass, request);
    EXPECT_EQ(Drawn().size(), 1u);
    EXPECT_EQ(views.used[kInstance], 1) << "a wheel alone marks the instance drawn";
    EXPECT_EQ(Constant(23), nullptr);
    EXPECT_EQ(context.samplers.values[21], 0u);
    ASSERT_NE(Constant(47), nullptr);
    // No parts, or a part without a locator node: nothing further is drawn.
    SetModel({}, {});
    views.buffers[kInstance].Clear();
    entity.Render(pass, request);
    EXPECT_TRUE(Drawn().empty());
}
