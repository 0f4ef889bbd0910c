// The roadblock data as the data tool writes it: the roadblocks bundle's definitions, layouts and
// segments with their pieces, as the game's roadblock manager reads them by field name hash; the
// seven prop models in the world's global resources; the roadblock weapon's records.
#include "tools/world_data/roadblock_data.h"

#include "tools/world_data/weapon_data.h"
#include "tools/world_data/world_start_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

namespace roadblock_data_test
{
using WorldData::Bundle;
using WorldData::Resource;

uint32_t Word(const std::vector<uint8_t>& bytes, uint32_t at)
{
    uint32_t v = 0;
    EXPECT_LE(at + 4, bytes.size());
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

constexpr uint64_t Numbered(uint32_t n)
{
    return uint64_t(n) | uint64_t(0x01000000u) << 32;
}

// A definition's field, by its name hash: {type, count, offset, element size}; all zero when absent.
struct Field
{
    uint32_t type = 0, count = 0, offset = 0, size = 0;
    bool found = false;
};
Field FieldOf(const Resource& def, uint32_t hash)
{
    Field f;
    const uint32_t n = Word(def.main, 12);
    for (uint32_t i = 0; i < n; ++i)
        if (Word(def.main, 16 + 20 * i) == hash)
        {
            f = {Word(def.main, 20 + 20 * i), Word(def.main, 24 + 20 * i), Word(def.main, 28 + 20 * i),
                 Word(def.main, 32 + 20 * i), true};
        }
    return f;
}

const Resource* Find(const Bundle& b, const std::string& name)
{
    for (const Resource& r : b.resources)
        if (r.name == name)
            return &r;
    return nullptr;
}

const Resource* FindById(const Bundle& b, uint64_t id)
{
    for (const Resource& r : b.resources)
        if (r.id == id)
            return &r;
    return nullptr;
}

bool ImportsAt(const Resource& r, uint32_t site, const std::string& target, bool handle)
{
    for (const WorldData::Import& im : r.imports)
        if (im.site == site && im.target == target && im.handle == handle)
            return true;
    return false;
}

// The values a field holds, read as the manager reads them: its value at the record's data.
uint32_t DataWord(const Resource& r, const Resource& def, uint32_t hash)
{
    const Field f = FieldOf(def, hash);
    EXPECT_TRUE(f.found) << std::hex << hash;
    return Word(r.main, Word(r.main, 8) + f.offset);
}

// The list a field holds: the words its header names, each checked to lie in the record.
std::vector<uint32_t> DataList(const Resource& r, const Resource& def, uint32_t hash)
{
    const Field f = FieldOf(def, hash);
    EXPECT_TRUE(f.found) << std::hex << hash;
    EXPECT_EQ(f.type & 0x1000u, 0x1000u) << "a list";
    EXPECT_EQ(f.size, 12u) << "of list headers";
    const uint32_t header = Word(r.main, 8) + f.offset;
    const uint32_t at = Word(r.main, header), n = Word(r.main, header + 4);
    EXPECT_EQ(Word(r.main, header + 8), 4u) << "4-byte elements";
    std::vector<uint32_t> words;
    for (uint32_t i = 0; i < n; ++i)
        words.push_back(Word(r.main, at + 4 * i));
    return words;
}

// The bundle: its path, three definitions with the field hashes the manager reads, and the three
// layouts by the numbers it acquires them by (618074, 618021, 618073): their centre segments,
// spacings and lists, each segment number a record of the bundle.
TEST(RoadblockData, TheLayoutsAreTheRecordsTheManagerAcquiresByNumber)
{
    const std::vector<Bundle> set = WorldData::BuildRoadblockDataSet();
    ASSERT_EQ(set.size(), 1u);
    const Bundle& b = set[0];
    EXPECT_EQ(b.path, "GAMELOGIC/ROADBLOCKS.BIN");
    const Resource* layoutDef = Find(b, "RoadblockLayoutDef");
    ASSERT_NE(layoutDef, nullptr);
    EXPECT_EQ(layoutDef->typeId, 0x12u);
    const struct
    {
        uint32_t hash, type;
    } layoutFields[] = {{0x0B27D7F6, 0}, {0xC6D2E41C, 1}, {0xC0308014, 0x1000}, {0x2AC6CC0C, 0x1000}};
    for (const auto& f : layoutFields)
    {
        const Field got = FieldOf(*layoutDef, f.hash);
        EXPECT_TRUE(got.found) << std::hex << f.hash;
        EXPECT_EQ(got.type, f.type) << std::hex << f.hash;
        EXPECT_EQ(got.count, 1u) << std::hex << f.hash;
    }
    const struct
    {
        uint32_t number, centre;
        float spacing;
        std::vector<uint32_t> negative, positive;
    } layouts[] = {{618074, 618081, 4.0f, {618082}, {618082}},
                   {618021, 618083, 5.0f, {}, {618082}},
                   {618073, 618084, 4.0f, {618081}, {}}};
    for (const auto& l : layouts)
    {
        SCOPED_TRACE(l.number);
        const Resource* r = FindById(b, Numbered(l.number));
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->typeId, 0x13u);
        EXPECT_TRUE(ImportsAt(*r, 0, "RoadblockLayoutDef", true));
        EXPECT_EQ(DataWord(*r, *layoutDef, 0x0B27D7F6), l.centre);
        const uint32_t spacing = DataWord(*r, *layoutDef, 0xC6D2E41C);
        float s;
        std::memcpy(&s, &spacing, 4);
        EXPECT_EQ(s, l.spacing);
        EXPECT_EQ(DataList(*r, *layoutDef, 0xC0308014), l.negative);
        EXPECT_EQ(DataList(*r, *layoutDef, 0x2AC6CC0C), l.positive);
        for (uint32_t n : {l.centre})
            EXPECT_NE(FindById(b, Numbered(n)), nullptr) << n;
    }
}

// Each segment is one record with its pieces inside it: the centre piece and the two side lists
// hold the offsets (from the record's start) of piece instances, each with its definition's
// handle imported there and the address of its data 16 bytes on, which holds the model key and
// the yaw; the steps are its two floats.
TEST(RoadblockData, EachSegmentHoldsItsPiecesInsideItsOwnRecord)
{
    const Bundle b = WorldData::BuildRoadblockDataSet().at(0);
    const Resource* segmentDef = Find(b, "RoadblockSegmentDef");
    const Resource* pieceDef = Find(b, "RoadblockPieceDef");
    ASSERT_NE(segmentDef, nullptr);
    ASSERT_NE(pieceDef, nullptr);
    EXPECT_EQ(FieldOf(*segmentDef, 0xE74D0880).type, 8u) << "the centre: an instance's address";
    EXPECT_EQ(FieldOf(*segmentDef, 0x5B0D9447).type, 0x1008u) << "a list of instances' addresses";
    EXPECT_EQ(FieldOf(*segmentDef, 0xAA63128E).type, 0x1008u);
    EXPECT_EQ(FieldOf(*segmentDef, 0x46BF11BF).type, 1u);
    EXPECT_EQ(FieldOf(*segmentDef, 0x80431907).type, 1u);
    EXPECT_EQ(FieldOf(*pieceDef, 0x23406EC7).type, 0u);
    EXPECT_EQ(FieldOf(*pieceDef, 0xEFD741EE).type, 1u);
    // One value each, of the sizes the reader takes: 4 bytes, or a list header of 12.
    const struct
    {
        const Resource* def;
        uint32_t hash, size;
    } sizes[] = {{segmentDef, 0xE74D0880, 4}, {segmentDef, 0x5B0D9447, 12}, {segmentDef, 0xAA63128E, 12},
                 {segmentDef, 0x46BF11BF, 4}, {segmentDef, 0x80431907, 4}, {pieceDef, 0x23406EC7, 4},
                 {pieceDef, 0xEFD741EE, 4}};
    for (const auto& f : sizes)
    {
        EXPECT_EQ(FieldOf(*f.def, f.hash).count, 1u) << std::hex << f.hash;
        EXPECT_EQ(FieldOf(*f.def, f.hash).size, f.size) << std::hex << f.hash;
    }
    const uint32_t modelAt = FieldOf(*pieceDef, 0x23406EC7).offset, yawAt = FieldOf(*pieceDef, 0xEFD741EE).offset;
    struct Piece
    {
        uint32_t model;
        float yaw;
    };
    const struct
    {
        uint32_t number;
        Piece centre;
        float step, firstStep;
        std::vector<Piece> first, second;
    } segments[] = {
        {618081, {498762, 0.0f}, 2.2f, 1.6f, {{618168, 0.0f}, {618168, 0.0f}}, {{618172, 0.0f}, {618172, 0.0f}}},
        {618082, {295618, 0.0f}, 1.5f, 1.0f, {{295618, 0.0f}}, {{295618, 0.0f}}},
        {618083, {417500, 0.0f}, 2.4f, 1.8f, {{143052, 10.0f}}, {{143052, -10.0f}}},
        {618084, {286275, 0.0f}, 1.2f, 1.0f, {{286275, 0.0f}, {286275, 0.0f}}, {{286275, 0.0f}, {286275, 0.0f}}},
    };
    for (const auto& s : segments)
    {
        SCOPED_TRACE(s.number);
        const Resource* r = FindById(b, Numbered(s.number));
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->typeId, 0x13u);
        EXPECT_TRUE(ImportsAt(*r, 0, "RoadblockSegmentDef", true));
        const uint32_t data = Word(r->main, 8);
        EXPECT_EQ(Real(r->main, data + FieldOf(*segmentDef, 0x46BF11BF).offset), s.step);
        EXPECT_EQ(Real(r->main, data + FieldOf(*segmentDef, 0x80431907).offset), s.firstStep);
        std::map<uint32_t, int> seen;
        auto piece = [&](uint32_t at, const Piece& want)
        {
            EXPECT_EQ(at % 16, 0u);
            EXPECT_TRUE(ImportsAt(*r, at, "RoadblockPieceDef", true)) << at;
            const uint32_t pieceData = Word(r->main, at + 8);
            EXPECT_EQ(pieceData, at + 16);
            EXPECT_EQ(Word(r->main, pieceData + modelAt), want.model);
            EXPECT_EQ(Real(r->main, pieceData + yawAt), want.yaw);
            ++seen[at];
        };
        piece(DataWord(*r, *segmentDef, 0xE74D0880), s.centre);
        const std::vector<uint32_t> first = DataList(*r, *segmentDef, 0x5B0D9447);
        const std::vector<uint32_t> second = DataList(*r, *segmentDef, 0xAA63128E);
        ASSERT_EQ(first.size(), s.first.size());
        ASSERT_EQ(second.size(), s.second.size());
        for (size_t i = 0; i < first.size(); ++i)
            piece(first[i], s.first[i]);
        for (size_t i = 0; i < second.size(); ++i)
            piece(second[i], s.second[i]);
        for (const auto& [at, n] : seen)
            EXPECT_EQ(n, 1) << "piece at " << at << " named once: the fix-up would move it twice";
    }
}

// The seven props, by the paths the manager acquires them by, are world objects in the world's
// global resources (the table the manager acquires them from), each naming by handle at byte 8
// the model it is drawn with, which lies beside it.
TEST(RoadblockData, ThePropModelsAreWorldObjectsInTheGlobalResources)
{
    const Bundle global = WorldData::BuildWorldStartDataSet().at(0);
    EXPECT_EQ(global.path, "DUNMOOR/GLOBALRESOURCES.BNDL");
    const char* paths[7] = {"gamedb://vornex/World/World_Components/XOs_Sawhorse_Police?ID=498762",
                            "gamedb://vornex/World/World_Components/XOs_PylonB_1?ID=295618",
                            "gamedb://vornex/World/World_Components/XOs_BarrierConstruction_1?ID=417500",
                            "gamedb://vornex/World/World_Components/XOs_PylonCausewayA_1?ID=286275",
                            "gamedb://vornex/World/World_Components/XOs_BarricadePlasticA_RoadBlock?ID=618168",
                            "gamedb://vornex/World/World_Components/XOs_BarricadePlasticB_RoadBlock?ID=618172",
                            "gamedb://vornex/World/World_Components/XOs_Sawhorse_1?ID=143052"};
    for (const char* path : paths)
    {
        SCOPED_TRACE(path);
        const Resource* object = Find(global, path);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->id, 0u) << "named by its path";
        ASSERT_GE(object->main.size(), 32u);
        EXPECT_EQ(Word(object->main, 4), 0u) << "no parts";
        ASSERT_EQ(object->imports.size(), 1u);
        EXPECT_EQ(object->imports[0].site, 8u);
        EXPECT_TRUE(object->imports[0].handle);
        const Resource* model = Find(global, object->imports[0].target);
        ASSERT_NE(model, nullptr) << object->imports[0].target;
        EXPECT_EQ(model->typeId, 0x51u) << "a model";
    }
    ASSERT_EQ(WorldData::RoadblockProps().size(), 7u);
    for (const WorldData::RoadblockPropSource& p : WorldData::RoadblockProps())
    {
        // Its model key is the number its path ends with, the key the pieces name.
        const std::string path = p.path;
        EXPECT_EQ(path.substr(path.rfind("?ID=") + 4), std::to_string(p.key)) << path;
        const WorldData::MeshSource mesh = WorldData::RoadblockPropMesh(p);
        float lowest = 1e9f, highest = -1e9f;
        for (uint32_t v = 0; v < mesh.VertexCount(); ++v)
        {
            float at[3];
            mesh.Position(v, at);
            lowest = std::min(lowest, at[1]);
            highest = std::max(highest, at[1]);
        }
        EXPECT_EQ(lowest, 0.0f) << p.key << ": stands on the ground the probe found";
        EXPECT_GT(highest, 0.4f) << p.key;
    }
}

// The roadblock weapon (type 9) by its definition number, 224639, with three level records.
TEST(RoadblockData, TheWeaponsBundleHoldsTheRoadblockWeapon)
{
    const Bundle b = WorldData::BuildWeaponDataSet().at(0);
    const Resource* def = FindById(b, Numbered(224639));
    ASSERT_NE(def, nullptr);
    ASSERT_EQ(def->main.size(), 112u);
    EXPECT_EQ(int32_t(Word(def->main, 64)), 2) << "two at once";
    const uint32_t levels[3] = {Word(def->main, 92), Word(def->main, 96), Word(def->main, 100)};
    const float lifetimes[3] = {30.0f, 40.0f, 50.0f};
    for (uint32_t l = 0; l < 3; ++l)
    {
        SCOPED_TRACE(l);
        EXPECT_NE(levels[l], 0u);
        const Resource* level = FindById(b, Numbered(levels[l]));
        ASSERT_NE(level, nullptr);
        EXPECT_EQ(Real(level->main, 16), lifetimes[l]);
        EXPECT_EQ(Real(level->main, 20), 45.0f);
    }
}
} // namespace roadblock_data_test
