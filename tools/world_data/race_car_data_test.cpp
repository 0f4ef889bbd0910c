#include "tools/world_data/mesh_test_support.h"
#include "collision/hulls/convex_hull.h"
#include "collision/hulls/convex_hull_validation.h"
#include "tools/world_data/race_car_data.h"
#include "tools/world_data/world_data.h"
#include "vehicle/vehicle_attributes.h"
#include "vehicle/vehicle_data_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace race_car_data_test
{
using WorldData::Bundle;
using WorldData::Resource;

uint32_t Word(const std::vector<uint8_t>& bytes, uint32_t at)
{
    uint32_t v = 0;
    if (at + 4 <= bytes.size())
        std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

float Real(const std::vector<uint8_t>& bytes, uint32_t at)
{
    const uint32_t w = Word(bytes, at);
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}

// The vehicle list: a 32-byte head with the vehicle and manufacturer counts and the offsets of
// their arrays, then four 96-byte vehicles sorted by id (the race car, the same car as a police
// car, which alone has bit 0 of its flags byte at 80, a second racer of tier 1 and a racer of
// tier 2, the last two offered in car select by bit 1), each with its selection and name
// pictures at 32 and 36, then the one manufacturer with its picture at 12.
TEST(RaceCarData, TheVehicleListHoldsTheRaceCarsThePoliceCarAndTheirPictures)
{
    const std::vector<Bundle> bundles = WorldData::BuildRaceCarDataSet();
    const Resource* list = nullptr;
    for (const Bundle& b : bundles)
        if (b.path == "VEHICLES/VehicleList.bundle")
            list = &b.resources.at(0);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->typeId, 0x105u);
    ASSERT_EQ(list->main.size(), 32u + 4 * 96 + 16);
    EXPECT_EQ(Word(list->main, 4), 4u);
    EXPECT_EQ(Word(list->main, 8), 1u);
    EXPECT_EQ(Word(list->main, 12), 32u);
    EXPECT_EQ(Word(list->main, 16), 32u + 4 * 96);
    EXPECT_EQ(list->references, (std::vector<uint32_t>{12, 16}));
    const struct
    {
        uint32_t id;
        uint8_t flags;
        uint16_t tier;
        uint32_t image, nameImage;
    } vehicles[] = {{2101, 0, 1, 649201, 649202},
                    {2102, 1, 1, 649211, 649212},
                    {2103, 2, 1, 649221, 649222},
                    {2104, 2, 2, 649231, 649232}};
    for (uint32_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(vehicles[i].id);
        const uint32_t at = 32 + 96 * i;
        EXPECT_EQ(Word(list->main, at), vehicles[i].id);
        EXPECT_EQ(Word(list->main, at + 20), 3u) << "the manufacturer";
        EXPECT_EQ(Word(list->main, at + 32), vehicles[i].image);
        EXPECT_EQ(Word(list->main, at + 36), vehicles[i].nameImage);
        EXPECT_EQ(Real(list->main, at + 40), 150.0f);
        EXPECT_EQ(Real(list->main, at + 44), 150.0f);
        EXPECT_EQ(list->main[at + 80], vehicles[i].flags);
        EXPECT_EQ(list->main[at + 88] | list->main[at + 89] << 8, vehicles[i].tier) << "tier";
    }
    EXPECT_EQ(Word(list->main, 32 + 4 * 96), 3u) << "the manufacturer's id";
    EXPECT_EQ(Word(list->main, 32 + 4 * 96 + 12), 649241u) << "the manufacturer's picture";

    // Each vehicle has its record bundle and both engine-sound banks.
    std::set<std::string> paths;
    for (const Bundle& b : bundles)
        paths.insert(b.path);
    for (const char* v : {"2101", "2102", "2103", "2104"})
        for (const char* kind : {"_MS.bin", "_EN.bin", "_ENCMP.bin"})
            EXPECT_EQ(paths.count(std::string("VEHICLES/VEH_") + v + kind), 1u) << v << kind;
}
const Resource* Named(const Bundle& bundle, const std::string& name, size_t* at = nullptr)
{
    for (size_t i = 0; i < bundle.resources.size(); ++i)
        if (bundle.resources[i].name == name)
        {
            if (at != nullptr)
                *at = i;
            return &bundle.resources[i];
        }
    return nullptr;
}

// The vehicle's record bundle ("VEHICLES/VEH_<id>_MS.bin"), null when the set has none.
const Bundle* RecordBundle(const std::vector<Bundle>& bundles, const char* vehicle)
{
    for (const Bundle& b : bundles)
        if (b.path == std::string("VEHICLES/VEH_") + vehicle + "_MS.bin")
            return &b;
    return nullptr;
}

// Each car's record bundle holds its camera set: the graphics record names the set by a handle
// at bytes 48 and 52; the set names the first and second in-car views' records at its words 8
// and 10, the chase view's at 12 and the second view's at 16; the second view's record names its
// lens record at its words 8 and 9. Every record comes before the one that names it, in the same
// category, so the loader can resolve the handle.
TEST(RaceCarData, EachCarsGraphicsRecordNamesItsCameraSetAndItsViewsRecords)
{
    const std::vector<Bundle> bundles = WorldData::BuildRaceCarDataSet();
    for (const char* v : {"2101", "2102"})
    {
        SCOPED_TRACE(v);
        const Bundle* ms = RecordBundle(bundles, v);
        ASSERT_NE(ms, nullptr);
        const std::string prefix = std::string("VEH_") + v;
        size_t graphicsAt = 0;
        const Resource* graphics = Named(*ms, prefix + "_GRAPHICS", &graphicsAt);
        ASSERT_NE(graphics, nullptr);
        EXPECT_EQ(graphics->typeId, 0x106u) << "the vehicle graphics record's resource type";
        ASSERT_EQ(graphics->imports.size(), 1u);
        EXPECT_EQ(graphics->imports[0].site, 48u);
        EXPECT_TRUE(graphics->imports[0].handle);
        EXPECT_EQ(Word(graphics->main, 52), 0u) << "the handle's offset";

        // Each import: the target's name, the importer's byte, and the target's size in words.
        const struct
        {
            std::string importer;
            std::string target;
            uint32_t site;
            uint32_t words;
        } links[] = {{prefix + "_GRAPHICS", prefix + "_CAMERA_SET", 48, 18},
                     {prefix + "_CAMERA_SET", prefix + "_CAMERA_INCAR1", 32, 33},
                     {prefix + "_CAMERA_SET", prefix + "_CAMERA_INCAR2", 40, 32},
                     {prefix + "_CAMERA_SET", prefix + "_CAMERA_CHASE", 48, 35},
                     {prefix + "_CAMERA_SET", prefix + "_CAMERA_SECOND", 64, 14},
                     {prefix + "_CAMERA_SECOND", prefix + "_CAMERA_LENS", 32, 12}};
        for (const auto& link : links)
        {
            SCOPED_TRACE(link.target);
            size_t importerAt = 0, targetAt = 0;
            const Resource* importer = Named(*ms, link.importer, &importerAt);
            const Resource* target = Named(*ms, link.target, &targetAt);
            ASSERT_NE(importer, nullptr);
            ASSERT_NE(target, nullptr);
            bool found = false;
            for (const WorldData::Import& im : importer->imports)
                if (im.target == link.target)
                {
                    found = true;
                    EXPECT_EQ(im.site, link.site);
                    EXPECT_TRUE(im.handle);
                    EXPECT_EQ(Word(importer->main, link.site + 4), 0u) << "the handle's offset";
                }
            EXPECT_TRUE(found);
            EXPECT_LT(targetAt, importerAt) << "loaded after the record that names it";
            EXPECT_EQ(target->tableSlot, graphics->tableSlot);
            EXPECT_EQ(target->main.size(), 4u * link.words);
        }
        EXPECT_EQ(Named(*ms, prefix + "_CAMERA_SET")->imports.size(), 4u);

        // The views' words: reals, and the whole numbers the views convert.
        const struct
        {
            const char* view;
            uint32_t word;
            float real;
            bool integer;
        } words[] = {
            // The first in-car view: eye, rear eye, look yaw left and right, look smoothing, fov
            // slow and fast, tilt gains and smoothings, pitch offset, fov speeds low and high.
            {"INCAR1", 23, 0.38f, false}, {"INCAR1", 24, 1.1f, false}, {"INCAR1", 25, -0.1f, false},
            {"INCAR1", 20, 0.38f, false}, {"INCAR1", 21, 1.1f, false},  {"INCAR1", 22, -0.6f, false},
            {"INCAR1", 28, 70.0f, false}, {"INCAR1", 29, 65.0f, false}, {"INCAR1", 26, 0.2f, false},
            {"INCAR1", 32, 75.0f, false}, {"INCAR1", 31, 85.0f, false}, {"INCAR1", 11, 0.3f, false},
            {"INCAR1", 10, 0.1f, false},  {"INCAR1", 13, 0.25f, false}, {"INCAR1", 12, 0.1f, false},
            {"INCAR1", 14, -2.0f, false},  {"INCAR1", 19, 20.0f, true},  {"INCAR1", 18, 120.0f, true},
            // The second in-car view: its record has no pitch offset, the later words one earlier.
            {"INCAR2", 22, 0.0f, false},  {"INCAR2", 23, 1.05f, false}, {"INCAR2", 24, 0.35f, false},
            {"INCAR2", 19, 0.38f, false}, {"INCAR2", 27, 70.0f, false}, {"INCAR2", 28, 65.0f, false},
            {"INCAR2", 31, 70.0f, false}, {"INCAR2", 30, 80.0f, false}, {"INCAR2", 18, 20.0f, true},
            {"INCAR2", 17, 120.0f, true},
            // The chase view: eye (2 m up, 9 m back before the camera shortens it by the car's
            // shape), look and target offsets, fovs, the fov speeds and boost.
            {"CHASE", 24, 0.0f, false},   {"CHASE", 25, 2.0f, false},   {"CHASE", 26, -9.0f, false},
            {"CHASE", 23, 1.0f, false},   {"CHASE", 20, 3.0f, false},   {"CHASE", 28, 90.0f, false},
            {"CHASE", 27, 90.0f, false},  {"CHASE", 17, 60.0f, true},   {"CHASE", 16, 140.0f, true},
            {"CHASE", 11, 0.25f, false},  {"CHASE", 12, 0.25f, false},  {"CHASE", 32, 90.0f, true},
            {"CHASE", 31, 160.0f, true},  {"CHASE", 29, 10.0f, false},
            {"CHASE", 18, 0.0f, false},   {"CHASE", 19, 1.8f, false},   {"CHASE", 21, 0.0f, false},
            {"CHASE", 22, 0.0f, false},
            // The second view's offset and angle, and its lens: 40, 4, 0.1, 300 at words 10, 8, 11, 9.
            {"SECOND", 10, 0.0f, false},  {"SECOND", 11, 1.3f, false},  {"SECOND", 12, 0.2f, false},
            {"SECOND", 13, 0.0f, false},  {"LENS", 10, 40.0f, false},   {"LENS", 8, 4.0f, false},
            {"LENS", 11, 0.1f, false},    {"LENS", 9, 300.0f, false}};
        for (const auto& w : words)
        {
            SCOPED_TRACE(std::string(w.view) + " word " + std::to_string(w.word));
            const Resource* record = Named(*ms, prefix + "_CAMERA_" + w.view);
            ASSERT_NE(record, nullptr);
            if (w.integer)
                EXPECT_EQ(int32_t(Word(record->main, 4 * w.word)), int32_t(w.real));
            else
                EXPECT_EQ(Real(record->main, 4 * w.word), w.real);
        }
    }
}

// The steering wheel: the model record's moving-part flag (the upper half of the mesh count's
// word at 4, the count itself 0), its part table named at 24 and its attachment list at 72 with
// one entry at 76; the table names one part (count at 4) and its id, pivot and bone lists at 0,
// 8 and 12; the attachment entry is 20 bytes with its instance handle at 0, the steering-linked
// type 283231 at 12 and the controller id at 16; the instance names the clip by a handle at 32,
// no sound lists at 40 and 44 and its start flag at 48. Every record comes before the one that
// names it, in the model record's category.
TEST(RaceCarData, EachCarsModelNamesItsSteeringWheelPartAndItsController)
{
    const std::vector<Bundle> bundles = WorldData::BuildRaceCarDataSet();
    for (const char* v : {"2101", "2102"})
    {
        SCOPED_TRACE(v);
        const Bundle* ms = RecordBundle(bundles, v);
        ASSERT_NE(ms, nullptr);
        const std::string prefix = std::string("VEH_") + v;
        size_t modelAt = 0;
        const Resource* model = Named(*ms, prefix + "_MODEL", &modelAt);
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(Word(model->main, 4), 0x10001u) << "the part flag above a mesh count of 1";
        EXPECT_EQ(Word(model->main, 76), 2u) << "the steering wheel's and the headlamps' attachments";

        const struct
        {
            std::string importer;
            std::string target;
            uint32_t site;
            bool handle;
        } links[] = {{prefix + "_MODEL", prefix + "_PART_TABLE", 24, false},
                     {prefix + "_MODEL", prefix + "_PART_ATTACHMENTS", 72, false},
                     {prefix + "_PART_TABLE", prefix + "_PART_IDS", 0, false},
                     {prefix + "_PART_TABLE", prefix + "_PART_PIVOTS", 8, false},
                     {prefix + "_PART_TABLE", prefix + "_PART_BONES", 12, false},
                     {prefix + "_PART_ATTACHMENTS", prefix + "_PART_INSTANCE", 0, true},
                     {prefix + "_PART_INSTANCE", prefix + "_PART_CLIP", 32, true},
                     {prefix + "_MODEL", prefix + "_MESHLIST", 68, false},
                     {prefix + "_MESHLIST", prefix + "_MESH", 0, false},
                     {prefix + "_MESH", prefix + "_MESH_OBJECT", 32, false},
                     {prefix + "_MESH_MATERIAL", prefix + "_MESH_SHADER", 8, false},
                     {prefix + "_MODEL", prefix + "_WHEELS", 16, false},
                     {prefix + "_WHEELMESHLIST", prefix + "_WHEEL_MESH", 0, false},
                     {prefix + "_WHEEL_MESH", prefix + "_WHEEL_MESH_OBJECT", 32, false},
                     {prefix + "_PART_ATTACHMENTS", prefix + "_PART_LAMPS", 20, true},
                     {prefix + "_PART_LAMPS", prefix + "_PART_LAMP_TABLE", 52, false},
                     {prefix + "_PART_LAMP_TABLE", prefix + "_PART_BEAM_LIGHT", 0, false},
                     {prefix + "_PART_LAMP_TABLE", prefix + "_PART_SPOT_LIGHT", 4, false},
                     {prefix + "_PART_BEAM_LIGHT", prefix + "_PART_BEAM", 56, true},
                     {prefix + "_PART_SPOT_LIGHT", prefix + "_PART_SPOT", 56, true},
                     {prefix + "_PART_BEAM", prefix + "_PART_BEAM_TYPE", 0, true},
                     {prefix + "_PART_SPOT", prefix + "_PART_SPOT_TYPE", 0, true},
                     {prefix + "_MODEL", prefix + "_PART_LAMP_KEYS", 32, false},
                     {prefix + "_MODEL", prefix + "_PART_LAMP_KEYED", 36, false},
                     {prefix + "_PART_LAMP_KEYED", prefix + "_PART_LAMP_LOCATORS", 4, false}};
        for (const auto& link : links)
        {
            SCOPED_TRACE(link.target);
            size_t importerAt = 0, targetAt = 0;
            const Resource* importer = Named(*ms, link.importer, &importerAt);
            const Resource* target = Named(*ms, link.target, &targetAt);
            ASSERT_NE(importer, nullptr);
            ASSERT_NE(target, nullptr);
            uint32_t found = 0;
            for (const WorldData::Import& im : importer->imports)
                if (im.target == link.target)
                {
                    ++found;
                    EXPECT_EQ(im.site, link.site);
                    EXPECT_EQ(im.handle, link.handle);
                }
            EXPECT_EQ(found, 1u);
            EXPECT_LT(targetAt, importerAt) << "loaded after the record that names it";
            EXPECT_EQ(target->tableSlot, model->tableSlot);
        }
        EXPECT_EQ(Named(*ms, prefix + "_MODEL")->imports.size(), 6u);
        // The mesh list is one word; the body and the wheel share the car's shader, stored with
        // its paint pass at the body's techniques (0 plain, 2 skinned, 5 damaged, 8 both) and its
        // depth passes at the vehicle shadow techniques (3, 6 and 9).
        EXPECT_EQ(Named(*ms, prefix + "_MESHLIST")->main, std::vector<uint8_t>(4, 0));
        const Resource* shader = Named(*ms, prefix + "_MESH_SHADER");
        ASSERT_NE(shader, nullptr);
        EXPECT_EQ(shader->typeId, 0x53u);
        EXPECT_STREQ(reinterpret_cast<const char*>(shader->main.data() + Word(shader->main, 8)), "Vehicle_Body_Opaque");
        std::vector<uint8_t> techniques(48, 255);
        techniques[0] = techniques[2] = techniques[5] = techniques[8] = 0;
        techniques[3] = 1;
        techniques[6] = 2;
        techniques[9] = 3;
        EXPECT_EQ(std::vector<uint8_t>(shader->main.begin() + 160, shader->main.begin() + 208), techniques);
        for (const char* material : {"_MESH_MATERIAL", "_WHEEL_MESH_MATERIAL"})
        {
            ASSERT_NE(Named(*ms, prefix + material), nullptr) << material;
            ASSERT_EQ(Named(*ms, prefix + material)->imports.size(), 1u);
            EXPECT_EQ(Named(*ms, prefix + material)->imports[0].target, prefix + "_MESH_SHADER");
        }
        EXPECT_EQ(Named(*ms, prefix + "_MESH")->typeId, 0x51u);
        // The body: two boxes of four corners a face, the body's about the chassis (half extents
        // 0.9, 0.25, 2.2 at 0.6 up) and the cabin's on it (0.75, 0.22, 1.0, set back 0.25): 48
        // vertices, 24 triangles; its cube about the body's centre holds both; drawn to 200 m.
        const Resource* object = Named(*ms, prefix + "_MESH_OBJECT");
        ASSERT_NE(object, nullptr);
        const uint32_t primitive[6] = {4, 0, 0, 48, 0, 24};
        for (uint32_t k = 0; k < 6; ++k)
            EXPECT_EQ(Word(object->main, 48 + 16 + 4 * k), primitive[k]) << k;
        const float cube[4] = {0.0f, 0.6f, 0.0f, 2.2f};
        for (uint32_t k = 0; k < 4; ++k)
            EXPECT_FLOAT_EQ(Real(object->main, 4 * k), cube[k]) << k;
        // 28 bytes a vertex: position, normal, texture coordinate, colour.
        ASSERT_EQ(object->disposable.size(), 144u + 48 * 28);
        float low[3] = {1e9f, 1e9f, 1e9f}, high[3] = {-1e9f, -1e9f, -1e9f};
        for (uint32_t i = 0; i < 48; ++i)
            for (uint32_t k = 0; k < 3; ++k)
            {
                low[k] = std::min(low[k], Real(object->disposable, 144 + 28 * i + 4 * k));
                high[k] = std::max(high[k], Real(object->disposable, 144 + 28 * i + 4 * k));
            }
        // The body's 24 corners in the paint's colour (red 204, green 26, blue 26: blue in the
        // low byte), the cabin's in the glass's.
        for (uint32_t i = 0; i < 48; ++i)
            EXPECT_EQ(Word(object->disposable, 144 + 28 * i + 24), i < 24 ? 0xFFCC1A1Au : 0xFF282C38u) << i;
        const float wantLow[3] = {-0.9f, 0.35f, -2.2f}, wantHigh[3] = {0.9f, 1.29f, 2.2f};
        for (uint32_t k = 0; k < 3; ++k)
        {
            EXPECT_NEAR(low[k], wantLow[k], 1e-6f) << k;
            EXPECT_NEAR(high[k], wantHigh[k], 1e-6f) << k;
        }
        // The cabin's top: its 4 corners facing up (DEC3N y code 511) at y 1.29 span x +-0.75
        // and z -1.25 to 0.75.
        uint32_t cabinTop = 0;
        for (uint32_t i = 24; i < 48; ++i)
            if (Word(object->disposable, 144 + 28 * i + 12) == 0x0007FC00u)
            {
                EXPECT_NEAR(Real(object->disposable, 144 + 28 * i + 4), 1.29f, 1e-6f);
                ++cabinTop;
                EXPECT_NEAR(std::abs(Real(object->disposable, 144 + 28 * i)), 0.75f, 1e-6f);
                const float z = Real(object->disposable, 144 + 28 * i + 8);
                EXPECT_TRUE(std::abs(z + 1.25f) < 1e-6f || std::abs(z - 0.75f) < 1e-6f) << z;
            }
        EXPECT_EQ(cabinTop, 4u);
        mesh_test::ExpectOutwardTriangles(*object, 48, 72, false, 28);

        // The wheels: the model's locator list (its count byte 4), each locator naming the one
        // wheel mesh through the one-word list, at its corner, left wheels on -x, unit scale.
        EXPECT_EQ(model->main[20], 4u);
        const Resource* locators = Named(*ms, prefix + "_WHEELS");
        ASSERT_NE(locators, nullptr);
        ASSERT_EQ(locators->main.size(), 320u);
        const struct
        {
            const char* name;
            float position[3];
        } wheels[4] = {{"FrontLeft", {-0.8f, 0.33f, 1.35f}},
                       {"FrontRight", {0.8f, 0.33f, 1.35f}},
                       {"RearLeft", {-0.8f, 0.33f, -1.35f}},
                       {"RearRight", {0.8f, 0.33f, -1.35f}}};
        for (uint32_t w = 0; w < 4; ++w)
        {
            const uint32_t at = 80 * w;
            EXPECT_EQ(Word(locators->main, at + 4), 0u) << "no mirrored mesh";
            EXPECT_EQ(Word(locators->main, at + 8), 1u) << "one mesh";
            EXPECT_STREQ(reinterpret_cast<const char*>(locators->main.data() + at + 12), wheels[w].name);
            for (uint32_t k = 0; k < 3; ++k)
            {
                EXPECT_EQ(Real(locators->main, at + 32 + 4 * k), wheels[w].position[k]) << w << " " << k;
                EXPECT_EQ(Real(locators->main, at + 64 + 4 * k), 1.0f) << w << " " << k;
            }
            EXPECT_EQ(locators->imports.at(w).target, prefix + "_WHEELMESHLIST");
            EXPECT_EQ(locators->imports.at(w).site, at);
        }
        // The wheel: a 16-sided band of 4 corners a side and two fans of a hub and 16 rim corners:
        // 98 vertices, 64 triangles, its cube about the hub as large as the radius 0.33.
        const Resource* wheel = Named(*ms, prefix + "_WHEEL_MESH_OBJECT");
        ASSERT_NE(wheel, nullptr);
        const uint32_t wheelPrimitive[6] = {4, 0, 0, 98, 0, 64};
        for (uint32_t k = 0; k < 6; ++k)
            EXPECT_EQ(Word(wheel->main, 48 + 16 + 4 * k), wheelPrimitive[k]) << k;
        const float wheelCube[4] = {0.0f, 0.0f, 0.0f, 0.33f};
        for (uint32_t k = 0; k < 4; ++k)
            EXPECT_FLOAT_EQ(Real(wheel->main, 4 * k), wheelCube[k]) << k;
        mesh_test::ExpectOutwardTriangles(*wheel, 98, 192, true, 28);
        // Every rim corner lies on the radius, at the half width 0.12 either side.
        const uint32_t base = 384;
        for (uint32_t i = 0; i < 98; ++i)
        {
            const float x = Real(wheel->disposable, base + 28 * i), y = Real(wheel->disposable, base + 28 * i + 4),
                        z = Real(wheel->disposable, base + 28 * i + 8);
            EXPECT_NEAR(std::abs(x), 0.12f, 1e-6f) << i;
            const float radius = std::sqrt(y * y + z * z);
            EXPECT_TRUE(std::abs(radius - 0.33f) < 1e-5f || radius < 1e-6f) << i << " " << radius;
        }
        // One level of detail, named at each of the five levels the car renderer picks from.
        EXPECT_EQ(Word(Named(*ms, prefix + "_MESH")->main, 16), 0x00050001u);
        EXPECT_EQ(Named(*ms, prefix + "_MESH")->main[20], 1u);
        EXPECT_FLOAT_EQ(Real(Named(*ms, prefix + "_MESH")->main, 48), 200.0f);

        const Resource* table = Named(*ms, prefix + "_PART_TABLE");
        EXPECT_EQ(table->main.size(), 16u);
        EXPECT_EQ(Word(table->main, 4), 1u) << "one part";
        EXPECT_EQ(Word(Named(*ms, prefix + "_PART_IDS")->main, 0), 1u);
        const Resource* pivots = Named(*ms, prefix + "_PART_PIVOTS");
        ASSERT_EQ(pivots->main.size(), 32u);
        EXPECT_EQ(Real(pivots->main, 0), 0.38f);
        EXPECT_EQ(Real(pivots->main, 4), 0.65f);
        EXPECT_EQ(Real(pivots->main, 8), 0.35f);
        EXPECT_EQ(Real(pivots->main, 12), 1.0f);
        const Resource* bones = Named(*ms, prefix + "_PART_BONES");
        EXPECT_EQ(bones->main.size(), 16u);
        EXPECT_EQ(Word(bones->main, 0), 0u) << "bone index 0";

        const Resource* attachments = Named(*ms, prefix + "_PART_ATTACHMENTS");
        ASSERT_GE(attachments->main.size(), 20u);
        EXPECT_EQ(Word(attachments->main, 4), 0u) << "the handle's offset";
        EXPECT_EQ(Word(attachments->main, 8), 0u);
        EXPECT_EQ(Word(attachments->main, 12), 283231u);
        EXPECT_EQ(Word(attachments->main, 16), 1u);

        const Resource* instance = Named(*ms, prefix + "_PART_INSTANCE");
        ASSERT_GE(instance->main.size(), 68u);
        EXPECT_EQ(Word(instance->main, 36), 0u) << "the handle's offset";
        EXPECT_EQ(Word(instance->main, 40), 0u);
        EXPECT_EQ(Word(instance->main, 44), 0u);
        EXPECT_EQ(instance->main[48], 1u) << "started as the car takes it";

        // The clip: one clip of one channel, 31 keys at 30 a second; every key tilts the wheel by
        // 40 code steps about x; the turn about z goes from -150 steps at the first key through 0
        // at the middle to +150 at the last.
        const Resource* clip = Named(*ms, prefix + "_PART_CLIP");
        EXPECT_EQ(clip->typeId, 176u);
        EXPECT_EQ(clip->main[2] | clip->main[3] << 8, 1);
        const uint32_t at = Word(clip->main, Word(clip->main, 8));
        EXPECT_EQ(Word(clip->main, at), 31u);
        EXPECT_EQ(Word(clip->main, at + 4), 1u);
        EXPECT_EQ(Word(clip->main, at + 16), 4u);
        EXPECT_EQ(Real(clip->main, at + 32), 30.0f);
        const uint32_t keys = at + 64 + 16 * 31 + 16 + 16;
        const struct
        {
            uint32_t key;
            uint32_t word;
        } words[] = {{0, 3u << 30 | 551u << 20 | 511u << 10 | 361u},
                     {15, 3u << 30 | 551u << 20 | 511u << 10 | 511u},
                     {30, 3u << 30 | 551u << 20 | 511u << 10 | 661u},
                     {20, 3u << 30 | 551u << 20 | 511u << 10 | 561u}};
        for (const auto& k : words)
            EXPECT_EQ(Word(clip->main, keys + 4 * k.key), k.word) << "key " << k.key;
    }
}

// The records the race cars' start-up asks for by number: the metal car sounds 248001, the two
// audio data records 265268 and 265266, the speed sounds (0 while the data names none), the
// waves 265668 and the rumble list 261148, each in its bundle under its number.
// The headlamps' records, byte for byte where the lamp code reads them: the attachment's type
// 354112 and controller id 2; the controller's two lamp lights (count at 56), started at once (78);
// each light white at 32, its state bit at 64 (4 for the driver's beam, 6 for the spot lamp the
// others see), full brightness at 68, locator key 1 at 72, the night class 2 at 76; the beam of
// shape type 283209 with attenuation {0.02, 0.1, 1} at 32, its colour at 48 (the lamp colour over
// 50), unit projection scales at 64, range 40 at 104 and intensity 50 at 112; the spot of type 332724 with its colour at
// 32, radius 30 at 48, a 25 degree cone at 52 and intensity 1 at 60; and the model's one keyed
// record (its count at 28), of two locators with identity rotations at the front corners (x -0.6
// and 0.6, 0.6 up, 2.2 on).
TEST(RaceCarData, EachCarsHeadlampsStandWhereTheLampsReadThem)
{
    const std::vector<Bundle> bundles = WorldData::BuildRaceCarDataSet();
    for (const char* v : {"2101", "2102"})
    {
        SCOPED_TRACE(v);
        const Bundle* ms = RecordBundle(bundles, v);
        ASSERT_NE(ms, nullptr);
        const std::string prefix = std::string("VEH_") + v + "_PART_";
        const auto record = [&](const char* what) -> const std::vector<uint8_t>&
        {
            static const std::vector<uint8_t> none;
            const Resource* r = Named(*ms, prefix + what);
            EXPECT_NE(r, nullptr) << what;
            return r != nullptr ? r->main : none;
        };
        const std::vector<uint8_t>& attachments = record("ATTACHMENTS");
        EXPECT_EQ(Word(attachments, 20 + 12), 354112u);
        EXPECT_EQ(Word(attachments, 20 + 16), 2u);
        const std::vector<uint8_t>& instance = record("LAMPS");
        ASSERT_GE(instance.size(), 79u);
        EXPECT_EQ(Word(instance, 56), 2u);
        EXPECT_EQ(Word(instance, 68), 0u) << "no glow emitters";
        EXPECT_EQ(instance[78], 1u);
        const struct
        {
            const char* light;
            uint32_t condition;
        } lights[] = {{"BEAM_LIGHT", 4}, {"SPOT_LIGHT", 6}};
        for (const auto& l : lights)
        {
            SCOPED_TRACE(l.light);
            const std::vector<uint8_t>& light = record(l.light);
            ASSERT_EQ(light.size(), 80u);
            for (uint32_t lane = 0; lane < 4; ++lane)
                EXPECT_FLOAT_EQ(Real(light, 32 + 4 * lane), 1.0f);
            EXPECT_EQ(Word(light, 48), 0u) << "no brightness pattern";
            EXPECT_EQ(Word(light, 52), 0u);
            EXPECT_EQ(Word(light, 64), l.condition);
            EXPECT_FLOAT_EQ(Real(light, 68), 1.0f);
            EXPECT_EQ(Word(light, 72), 1u);
            EXPECT_EQ(Word(light, 76), 2u);
        }
        EXPECT_EQ(Word(record("BEAM_TYPE"), 4), 283209u);
        EXPECT_EQ(Word(record("SPOT_TYPE"), 4), 332724u);
        const std::vector<uint8_t>& beam = record("BEAM");
        const float beamFloats[][2] = {{32, 0.02f}, {36, 0.1f},  {40, 1.0f},   {48, 0.02f},  {52, 0.019f},
                                       {56, 0.017f}, {60, 1.0f}, {64, 1.0f},   {68, 1.0f},   {72, 1.0f},
                                       {76, 1.0f},  {104, 40.0f}, {112, 50.0f}};
        for (const auto& f : beamFloats)
            EXPECT_FLOAT_EQ(Real(beam, uint32_t(f[0])), f[1]) << "beam byte " << f[0];
        // The in-car views put 54 and 52.7 in place of the beam's intensity and keep its colour:
        // seen from inside, the beam is about as bright as from behind, never tens of times more.
        for (const float inCar : {54.0f, 52.7f})
            for (uint32_t lane = 0; lane < 3; ++lane)
            {
                const float outside = Real(beam, 48 + 4 * lane) * Real(beam, 112);
                EXPECT_NEAR(inCar * Real(beam, 48 + 4 * lane), outside, 0.1f * outside) << inCar << " lane " << lane;
            }
        EXPECT_EQ(Word(beam, 96), 0u) << "no projection texture";
        const std::vector<uint8_t>& spot = record("SPOT");
        const float spotFloats[][2] = {{32, 1.0f},  {36, 0.95f}, {40, 0.85f}, {44, 1.0f},
                                       {48, 30.0f}, {52, 25.0f}, {60, 1.0f}};
        for (const auto& f : spotFloats)
            EXPECT_FLOAT_EQ(Real(spot, uint32_t(f[0])), f[1]) << "spot byte " << f[0];
        const Resource* model = Named(*ms, std::string("VEH_") + v + "_MODEL");
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(Word(model->main, 28), 1u) << "the model's one keyed record";
        EXPECT_EQ(Word(record("LAMP_KEYS"), 0), 1u);
        EXPECT_EQ(Word(record("LAMP_KEYED"), 0), 2u) << "two locators";
        const std::vector<uint8_t>& locators = record("LAMP_LOCATORS");
        ASSERT_EQ(locators.size(), 64u);
        const float placed[2][8] = {{0, 0, 0, 1, -0.6f, 0.6f, 2.2f, 1}, {0, 0, 0, 1, 0.6f, 0.6f, 2.2f, 1}};
        for (uint32_t k = 0; k < 2; ++k)
            for (uint32_t lane = 0; lane < 8; ++lane)
                EXPECT_FLOAT_EQ(Real(locators, 32 * k + 4 * lane), placed[k][lane]) << k << " " << lane;
    }
}

TEST(RaceCarData, TheStartUpRecordsStandUnderTheNumbersTheCarsAskFor)
{
    const std::vector<Bundle> bundles = WorldData::BuildRaceCarDataSet();
    const struct
    {
        const char* bundle;
        const char* name;
        uint32_t number;
    } records[] = {{"SOUND/MetalCar.bndl", "MetalCarSounds", 248001},
                   {"SOUND/MetalCar.bndl", "CarAudioA", 265268},
                   {"SOUND/MetalCar.bndl", "CarAudioB", 265266},
                   {"SOUND/SPEEDSOUNDS.BNDL", "SpeedSounds", 0},
                   {"VEHICLES/WAVES.BNDL", "Waves", 265668},
                   {"VEHICLES/RUMBLELIST.BIN", "RumbleList", 261148}};
    for (const auto& r : records)
    {
        SCOPED_TRACE(r.name);
        const Resource* found = nullptr;
        for (const Bundle& b : bundles)
            if (b.path == r.bundle)
                found = Named(b, r.name);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->id, WorldData::NumberedIdOf(r.number));
    }
}

// The racer's steering and gearbox records, as its model resource holds them (offsets before the
// loader's fix-up; the data record's offset at word 11): the speed-to-lock control values, in
// mph and degrees, run from 40 degrees at 0 through 28 at 20 and 6 at 60 to 5 at 200; each
// forward gear hands over to the next above 25, 50, 75, 100 and 125 mph, reverse past 1 mph.
TEST(RaceCarData, TheRacersSteeringLocksByMphAndItsGearsHandOverByMph)
{
    const std::vector<Bundle> bundles = WorldData::BuildRaceCarDataSet();
    const Bundle* ms = RecordBundle(bundles, "2101");
    ASSERT_NE(ms, nullptr);
    const Resource* model = Named(*ms, "VEH_2101_MODEL");
    ASSERT_NE(model, nullptr);
    const std::vector<uint8_t>& b = model->main;
    const uint32_t record = Word(b, 44);
    const uint32_t attributes = Word(b, record + uint32_t(offsetof(VehicleDataRecord, attributes)));
    const uint32_t steering = Word(b, attributes + uint32_t(offsetof(VehicleAttributes, steering)));
    ASSERT_LE(steering + sizeof(SteeringAttributes), b.size());
    SteeringAttributes s;
    std::memcpy(&s, b.data() + steering, sizeof s);
    EXPECT_EQ(s.maxLockDegrees, 40.0f);
    const float speeds[4] = {s.speeds[0], s.speeds[1], s.speeds[2], s.speedEnd};
    const float locks[4] = {s.locks[0], s.locks[1], s.locks[2], s.lockEnd};
    const float wantedSpeeds[4] = {0.0f, 20.0f, 60.0f, 200.0f};
    const float wantedLocks[4] = {40.0f, 28.0f, 6.0f, 5.0f};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(speeds[i], wantedSpeeds[i]) << "speed " << i;
        EXPECT_EQ(locks[i], wantedLocks[i]) << "lock " << i;
    }

    const uint32_t gearbox = Word(b, attributes + uint32_t(offsetof(VehicleAttributes, gearbox)));
    ASSERT_LE(gearbox + sizeof(GearboxAttributes), b.size());
    GearboxAttributes box;
    std::memcpy(&box.reverse, b.data() + gearbox, sizeof box.reverse);
    EXPECT_EQ(box.reverse.speedThreshold, 1.0f);
    EXPECT_EQ(Word(b, gearbox + uint32_t(offsetof(GearboxAttributes, gearCount))), 6u);
    const uint32_t gears = Word(b, gearbox + uint32_t(offsetof(GearboxAttributes, gears)));
    const float thresholds[6] = {0.0f, 25.0f, 50.0f, 75.0f, 100.0f, 125.0f};
    const float ratios[6] = {0.0f, 3.2f, 2.1f, 1.5f, 1.15f, 0.9f};
    for (uint32_t g = 1; g < 6; ++g)
    {
        SCOPED_TRACE(g);
        const uint32_t at = gears + g * uint32_t(sizeof(GearAttributes));
        ASSERT_LE(at + sizeof(GearAttributes), b.size());
        GearAttributes gear;
        std::memcpy(&gear, b.data() + at, sizeof gear);
        EXPECT_EQ(gear.speedThreshold, thresholds[g]);
        EXPECT_EQ(gear.shiftUpRpm, 6500.0f);
        EXPECT_EQ(gear.ratio, ratios[g]);
        EXPECT_EQ(gear.shiftDownRpm, 3000.0f);
    }
}

// The chassis box's hull, as the physics definition carries it: a record every hull query may
// read (each face's loop closes on its own face, each vertex's ring of edges, walked through the
// loops' back links, comes round), with six faces of four corners and twelve edges, and each
// loop's back link the inverse of its forward one.
TEST(RaceCarData, TheChassisHullIsAClosedBoxWhoseLoopsRunBothWays)
{
    using ko::collision::ConvexHull;
    const std::vector<uint8_t> bytes = WorldData::race_car_data::BoxHullRecord(0.9f, 0.25f, 2.2f);
    // The hull's tables are read in place, 16-byte aligned.
    std::vector<KoMathVPU::Vector4> record((bytes.size() + 15) / 16);
    std::memcpy(record.data(), bytes.data(), bytes.size());
    ASSERT_EQ(ko::collision::ValidateHullRecord(record.data(), bytes.size()), ko::collision::HullRecordStatus::Valid);
    const ConvexHull& hull = *reinterpret_cast<const ConvexHull*>(record.data());
    EXPECT_EQ(hull.vertexCount, 8u);
    EXPECT_EQ(hull.edgeCount, 12u);
    EXPECT_EQ(hull.faceCount, 6u);
    for (uint32_t h = 0; h < 2 * hull.edgeCount; ++h)
    {
        EXPECT_EQ(hull.Prev(hull.Next(h)), h) << "half-edge " << h;
        EXPECT_EQ(hull.Next(hull.Next(hull.Next(hull.Next(h)))), h) << "half-edge " << h << "'s loop has four";
        EXPECT_EQ(hull.Face(hull.Next(h)), hull.Face(h)) << "half-edge " << h;
        EXPECT_NE(hull.Face(h), hull.Face(ConvexHull::Twin(h))) << "half-edge " << h;
    }
}
} // namespace race_car_data_test
