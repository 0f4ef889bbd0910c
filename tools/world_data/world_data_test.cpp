#include "tools/world_data/world_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <zlib.h>

namespace world_data_bundle_test
{
using WorldData::Bundle;
using WorldData::Fault;
using WorldData::Resource;

uint32_t Word(const std::vector<uint8_t>& bytes, size_t at)
{
    uint32_t v = 0xDEADBEEF;
    if (at + 4 <= bytes.size())
        std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

std::vector<uint8_t> Bytes(size_t size, uint32_t seed)
{
    std::vector<uint8_t> out(size);
    uint32_t x = seed * 2246822519u + 7;
    for (uint8_t& b : out)
    {
        x = x * 1103515245u + 12345u;
        b = uint8_t(x >> 16);
    }
    return out;
}

std::vector<uint8_t> Slice(const std::vector<uint8_t>& file, size_t at, size_t size)
{
    if (at > file.size() || size > file.size() - at)
        return {};
    return std::vector<uint8_t>(file.begin() + long(at), file.begin() + long(at + size));
}

std::vector<uint8_t> Inflate(const std::vector<uint8_t>& stored, size_t size)
{
    std::vector<uint8_t> out(size + 1);
    uLongf got = uLongf(out.size());
    if (uncompress(out.data(), &got, stored.data(), uLong(stored.size())) != Z_OK)
        return {};
    out.resize(got);
    return out;
}

// Three resources: the first with MAIN bytes, two imports (an address and a handle) and
// DISPOSABLE bytes; the second with MAIN bytes only; the third with 256 DISPOSABLE bytes. Sizes
// are not multiples of 16.
Bundle ThreeResources(bool compressed)
{
    Resource a{"FIRST", 0x21, 1, Bytes(40, 1), {}, {}, {{"SECOND", 8, false}, {"THIRD", 12, true}}};
    a.disposable = Bytes(70, 2);
    Resource b{"SECOND", 0x22, 0, Bytes(20, 3), {}, {}, {}};
    Resource c{"THIRD", 0x1, 0, Bytes(8, 4), {}, {}, {}};
    c.disposable = Bytes(256, 5);
    return {"TEST/BLOCKS.BNDL", compressed, {a, b, c}};
}

// The plain file, word by word: the 44-byte header; 80-byte entries from 44 with per memory type
// the size word (bits 28-31 log2 of the alignment, 16 here), the stored size and the offset in the
// type's block; the MAIN block from the first 16-byte boundary after the table (288), each
// resource on 16 bytes, the first's import records (16 bytes each: id low and high, site, with
// bit 31 for a handle) after its bytes on 16; the DISPOSABLE block after it on 16 bytes (416);
// the two further blocks empty at the end of the file.
TEST(WorldDataBundle, APlainBundleLaysOutBothBlocksAsTheLoaderReadsThem)
{
    const Bundle bundle = ThreeResources(false);
    const std::vector<uint8_t> file = WorldData::WriteBundle(bundle);
    ASSERT_EQ(file.size(), 416u + 80 + 256);
    const uint32_t header[7] = {3, 44, 288, 416, 752, 752, 0};
    for (uint32_t k = 0; k < 7; ++k)
        EXPECT_EQ(Word(file, 16 + 4 * k), header[k]) << "header word at " << 16 + 4 * k;
    for (uint32_t k = 0; k < 4; ++k)
        EXPECT_EQ(Word(file, 4 * k), 0u) << "the header's first 16 bytes";

    // id low, id high, reserved x2, memorySize x4, storedSize x4, dataOffset x4, importOffset,
    // typeId, importCount | tableSlot << 24, reserved.
    const uint64_t ids[3] = {WorldData::ResourceIdOf("FIRST"), WorldData::ResourceIdOf("SECOND"),
                             WorldData::ResourceIdOf("THIRD")};
    const uint32_t entries[3][20] = {
        {uint32_t(ids[0]), uint32_t(ids[0] >> 32), 0, 0, 0x40000050, 0x40000046, 0, 0, 80, 70, 0, 0, 0, 0, 0, 0,
         48, 0x21, 2 | 1u << 24, 0},
        {uint32_t(ids[1]), uint32_t(ids[1] >> 32), 0, 0, 0x40000014, 0, 0, 0, 20, 0, 0, 0, 80, 0, 0, 0, 0, 0x22,
         0, 0},
        {uint32_t(ids[2]), uint32_t(ids[2] >> 32), 0, 0, 0x40000008, 0x40000100, 0, 0, 8, 256, 0, 0, 112, 80, 0,
         0, 0, 0x1, 0, 0},
    };
    for (uint32_t i = 0; i < 3; ++i)
        for (uint32_t k = 0; k < 20; ++k)
            EXPECT_EQ(Word(file, 44 + 80 * i + 4 * k), entries[i][k]) << "entry " << i << " word " << k;

    EXPECT_EQ(Slice(file, 288, 40), bundle.resources[0].main);
    EXPECT_EQ(Slice(file, 288 + 40, 8), std::vector<uint8_t>(8, 0)) << "up to the import records";
    const uint32_t imports[2][4] = {{uint32_t(ids[1]), uint32_t(ids[1] >> 32), 8, 0},
                                    {uint32_t(ids[2]), uint32_t(ids[2] >> 32), 0x8000000Cu, 0}};
    for (uint32_t n = 0; n < 2; ++n)
        for (uint32_t k = 0; k < 4; ++k)
            EXPECT_EQ(Word(file, 288 + 48 + 16 * n + 4 * k), imports[n][k]) << "import " << n << " word " << k;
    EXPECT_EQ(Slice(file, 288 + 80, 20), bundle.resources[1].main);
    EXPECT_EQ(Slice(file, 288 + 112, 8), bundle.resources[2].main);
    EXPECT_EQ(Slice(file, 416, 70), bundle.resources[0].disposable);
    EXPECT_EQ(Slice(file, 416 + 80, 256), bundle.resources[2].disposable);
    // The gaps are zeros: after the second resource's MAIN bytes, at the end of the MAIN block,
    // after the first DISPOSABLE record.
    EXPECT_EQ(Slice(file, 288 + 100, 12), std::vector<uint8_t>(12, 0));
    EXPECT_EQ(Slice(file, 408, 8), std::vector<uint8_t>(8, 0));
    EXPECT_EQ(Slice(file, 486, 10), std::vector<uint8_t>(10, 0));

    // Written twice, the same file.
    EXPECT_EQ(WorldData::WriteBundle(bundle), file);
}

// Compressed, each resource's bytes of each memory type are one zlib stream of the stored size
// that inflates to exactly its size in memory; the size words keep the sizes in memory, the
// records start on 16 bytes and follow one another in each block.
TEST(WorldDataBundle, ACompressedBundleStoresEachBlockOfEachResourceAsItsOwnStream)
{
    Bundle bundle = ThreeResources(true);
    // Over the loader's slice of one read and its inflate buffer of 1 MB.
    bundle.resources[2].disposable = Bytes(0x100000 + 0x3011, 6);
    const std::vector<uint8_t> file = WorldData::WriteBundle(bundle);
    ASSERT_GE(file.size(), 44u + 240);
    EXPECT_EQ(Word(file, 40), 1u) << "the compressed flag";
    EXPECT_EQ(Word(file, 24), 288u);
    const uint32_t blockAt[2] = {Word(file, 24), Word(file, 28)};
    EXPECT_EQ(blockAt[1] % 16, 0u);
    EXPECT_EQ(Word(file, 32), file.size());
    EXPECT_EQ(Word(file, 36), file.size());

    uint32_t blockEnd[2] = {0, 0};
    for (uint32_t i = 0; i < 3; ++i)
    {
        const Resource& r = bundle.resources[i];
        const size_t at = 44 + 80 * i;
        for (uint32_t m = 0; m < 2; ++m)
        {
            SCOPED_TRACE(testing::Message() << "resource " << i << " block " << m);
            size_t size = m == 0 ? r.main.size() : r.disposable.size();
            if (m == 0 && !r.imports.empty())
                size = 80;
            const uint32_t memory = Word(file, at + 16 + 4 * m);
            const uint32_t stored = Word(file, at + 32 + 4 * m);
            const uint32_t offset = Word(file, at + 48 + 4 * m);
            if (size == 0)
            {
                EXPECT_EQ(memory, 0u);
                EXPECT_EQ(stored, 0u);
                EXPECT_EQ(offset, 0u);
                continue;
            }
            EXPECT_EQ(memory, uint32_t(size) | 0x40000000u);
            EXPECT_EQ(offset % 16, 0u);
            EXPECT_GE(offset, blockEnd[m]) << "records follow one another";
            blockEnd[m] = offset + stored;
            const std::vector<uint8_t> inflated = Inflate(Slice(file, blockAt[m] + offset, stored), size);
            ASSERT_EQ(inflated.size(), size);
            if (m == 1)
                EXPECT_EQ(inflated, r.disposable);
            else
                EXPECT_EQ(Slice(inflated, 0, r.main.size()), r.main);
        }
    }
    EXPECT_EQ(Word(file, 44 + 160 + 20), 0x40000000u | (0x100000 + 0x3011)) << "the third's DISPOSABLE size";
    EXPECT_GE(blockAt[1], blockAt[0] + blockEnd[0]) << "the DISPOSABLE block follows the MAIN block";
    EXPECT_EQ(file.size(), blockAt[1] + blockEnd[1]);
}

// A bundle whose resources have no DISPOSABLE bytes is written as before: the DISPOSABLE and the
// two further blocks all start where the file ends, right after the MAIN block.
TEST(WorldDataBundle, WithoutDisposableBytesEveryFurtherBlockStartsAtTheEnd)
{
    const Bundle bundle{"TEST/MAIN.BNDL", false, {Resource{"ONLY", 0x30, 0, Bytes(21, 7), {}, {}, {}}}};
    const std::vector<uint8_t> file = WorldData::WriteBundle(bundle);
    // 44 + 80 = 124: MAIN at 128, 21 bytes.
    ASSERT_EQ(file.size(), 149u);
    const uint32_t header[7] = {1, 44, 128, 149, 149, 149, 0};
    for (uint32_t k = 0; k < 7; ++k)
        EXPECT_EQ(Word(file, 16 + 4 * k), header[k]) << k;
    const uint32_t sizes[12] = {0x40000015, 0, 0, 0, 21, 0, 0, 0, 0, 0, 0, 0};
    for (uint32_t k = 0; k < 12; ++k)
        EXPECT_EQ(Word(file, 44 + 16 + 4 * k), sizes[k]) << k;
    EXPECT_EQ(WorldData::WriteBundle(bundle, Fault::CutDisposableBlock), file) << "nothing to cut";
}

// The cut fault ends the file halfway through the last resource's DISPOSABLE bytes; the header
// and table still promise all of them.
TEST(WorldDataBundle, TheCutFaultEndsTheFileInsideTheLastDisposableRecord)
{
    for (const bool compressed : {false, true})
    {
        SCOPED_TRACE(compressed);
        const Bundle bundle = ThreeResources(compressed);
        const std::vector<uint8_t> whole = WorldData::WriteBundle(bundle);
        const std::vector<uint8_t> cut = WorldData::WriteBundle(bundle, Fault::CutDisposableBlock);
        const uint32_t at = Word(whole, 28) + Word(whole, 44 + 160 + 48 + 4);
        const uint32_t stored = Word(whole, 44 + 160 + 32 + 4);
        ASSERT_GT(stored, 2u);
        EXPECT_EQ(cut.size(), at + stored / 2);
        EXPECT_EQ(Slice(whole, 0, cut.size()), cut) << "what is left is unchanged";
        if (!compressed)
        {
            EXPECT_EQ(cut.size(), 416u + 80 + 128);
        }
    }
}
} // namespace world_data_bundle_test

namespace world_data_set_test
{
using WorldData::Bundle;
using WorldData::Resource;
using world_data_bundle_test::Word;

uint16_t Half(const std::vector<uint8_t>& bytes, size_t at)
{
    return uint16_t(bytes.at(at) | bytes.at(at + 1) << 8);
}

float Real(const std::vector<uint8_t>& bytes, size_t at)
{
    const uint32_t w = Word(bytes, at);
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}

// The world's bundles and what each holds, by name, type id (the game's resource type table:
// 0x90 "ZoneListResourceType", 0x109 wheel list, 0x105 vehicle list, 0x20A "CharacterList",
// 0x80 a data-definition record, 0x204 "DynamicInstanceList", 0x213 "LightInstanceList", 0x60 the
// poly soup list, 0x206
// "ZoneHeader", 0x214 "GroundcoverInstances", 0x20F "GroundcoverCollection") and table slot. The
// zone's render records come first (their own tests check them): 30 of the renderer's types (the
// shader's and material's, two a piece's model for its nine pieces), the instance list last; then
// the groundcover's shader, material, instances and collection.
TEST(WorldDataSet, TheWorldsBundlesHoldTheirResourcesUnderTheGamesTypeIds)
{
    const std::vector<Bundle> bundles = WorldData::BuildDataSet();
    const struct
    {
        const char* path;
        bool compressed;
        size_t drawn;
        std::vector<std::pair<std::string, uint32_t>> resources;
    } expected[] = {
        {"DUNMOOR/pvs.bndl", false, 0, {{"DUNMOOR", 0x90}}},
        {"DUNMOOR/DISTRICT_10001.BNDL",
         true,
         0,
         {{"DISTRICT_WHEELS", 0x109}, {"DISTRICT_VEHICLES", 0x105}, {"DISTRICT_CHARS", 0x20A}}},
        {"DUNMOOR/WORLDZN_7_GR.bndl",
         false,
         30,
         {{"WORLD_GROUNDCOVER_MESH_LAYOUT", 0x3},
          {"WORLD_GROUNDCOVER_MESH_VP", 0x8},
          {"WORLD_GROUNDCOVER_MESH_PP", 0x8},
          {"WORLD_GROUNDCOVER_MESH_PROGRAMS", 0x4},
          {"WORLD_GROUNDCOVER_MESH_STATE", 0x6},
          {"WORLD_GROUNDCOVER_MESH_SHADER", 0x53},
          {"WORLD_GROUNDCOVER_MESH_MATERIAL", 0x2},
          {"WORLD_GROUNDCOVER_INSTANCES", 0x214},
          {"WORLD_GROUNDCOVER", 0x20F},
          {"WORLD_STREET_LAMP_TYPE", 0x80},
          {"WORLD_STREET_LAMP", 0x80},
          {"WORLDZN_7_DYN", 0x204},
          {"WORLDZN_7_LIGHTS", 0x213},
          {"WORLCOL_7", 0x60},
          {"WORLDZN_7_hdr", 0x206}}},
        {"DUNMOOR/FILLER.BNDL", false, 0, {{"TESTWORLD_FILLER", 0x105}}},
    };
    ASSERT_EQ(bundles.size(), 4u);
    for (size_t b = 0; b < 4; ++b)
    {
        SCOPED_TRACE(expected[b].path);
        EXPECT_EQ(bundles[b].path, expected[b].path);
        EXPECT_EQ(bundles[b].compressed, expected[b].compressed);
        const size_t drawn = expected[b].drawn;
        ASSERT_EQ(bundles[b].resources.size(), drawn + expected[b].resources.size());
        for (size_t i = 0; i < drawn; ++i)
        {
            const uint32_t type = bundles[b].resources[i].typeId;
            EXPECT_TRUE((type >= 1 && type <= 8) || (type >= 0x50 && type <= 0x53)) << bundles[b].resources[i].name;
        }
        if (drawn != 0)
        {
            EXPECT_EQ(bundles[b].resources[drawn - 1].name, "WORLDZN_7_INSTANCES");
            EXPECT_EQ(bundles[b].resources[drawn - 1].typeId, 0x50u);
        }
        for (size_t i = 0; i < expected[b].resources.size(); ++i)
        {
            const Resource& r = bundles[b].resources[drawn + i];
            EXPECT_EQ(r.name, expected[b].resources[i].first);
            EXPECT_EQ(r.typeId, expected[b].resources[i].second) << r.name;
            EXPECT_EQ(r.tableSlot, r.typeId == 0x60 ? 1 : 0) << r.name << ": the collision goes to the other table";
            // Only the programs carry bytes the load alone needs: their code.
            EXPECT_EQ(r.disposable.empty(), r.typeId != 0x8) << r.name;
        }
    }
}

// The zone's street lamps: one point light record (its type descriptor's id 0x513BC, a warm colour
// at 0x20, reference intensity 0.0004 at 0x30, no animation, intensity 0.8 at 0x38, the night-light
// byte clear so that the time of day's light switch lights it), placed six times by the zone's light
// list: 5 m over the verges at the race road's crossing with the cross lanes and on the way to it.
TEST(WorldDataSet, TheZoneLightsItsStreetLampsAtTheCrossingAndOnTheWayToIt)
{
    const std::vector<Bundle> bundles = WorldData::BuildDataSet();
    const std::vector<Resource>& zone = bundles.at(2).resources;
    auto find = [&](const std::string& name) -> const Resource*
    {
        for (const Resource& r : zone)
            if (r.name == name)
                return &r;
        return nullptr;
    };
    const Resource* type = find("WORLD_STREET_LAMP_TYPE");
    const Resource* lamp = find("WORLD_STREET_LAMP");
    const Resource* lights = find("WORLDZN_7_LIGHTS");
    ASSERT_NE(type, nullptr);
    ASSERT_NE(lamp, nullptr);
    ASSERT_NE(lights, nullptr);
    ASSERT_EQ(type->main.size(), 32u);
    EXPECT_EQ(Word(type->main, 4), 0x513BCu);
    ASSERT_EQ(lamp->main.size(), 64u);
    ASSERT_EQ(lamp->imports.size(), 1u);
    EXPECT_EQ(lamp->imports[0].target, "WORLD_STREET_LAMP_TYPE");
    EXPECT_EQ(lamp->imports[0].site, 0u);
    EXPECT_TRUE(lamp->imports[0].handle);
    const float colour[4] = {1.0f, 0.82f, 0.55f, 1.0f};
    for (uint32_t k = 0; k < 4; ++k)
        EXPECT_FLOAT_EQ(Real(lamp->main, 0x20 + 4 * k), colour[k]) << "colour " << k;
    EXPECT_FLOAT_EQ(Real(lamp->main, 0x30), 0.0004f);
    EXPECT_EQ(Word(lamp->main, 0x34), 0u) << "no animation";
    EXPECT_FLOAT_EQ(Real(lamp->main, 0x38), 0.8f);
    EXPECT_EQ(lamp->main[0x3C], 0u) << "lit by the light switch";

    // The list: its records at 16 (an address the loader fixes up), six of them, 96 bytes each.
    ASSERT_EQ(lights->main.size(), 16u + 6u * 96u);
    EXPECT_EQ(Word(lights->main, 4), 16u);
    EXPECT_EQ(Word(lights->main, 8), 6u);
    EXPECT_EQ(lights->optionalReferences, std::vector<uint32_t>{4});
    EXPECT_TRUE(lights->references.empty());
    const float places[6][2] = {{4, -45}, {20, -70}, {4, -90}, {20, -90}, {4, -104}, {20, -104}};
    ASSERT_EQ(lights->imports.size(), 6u);
    std::vector<uint32_t> keys;
    for (uint32_t i = 0; i < 6; ++i)
    {
        SCOPED_TRACE(i);
        const uint32_t at = 16 + 96 * i;
        const float rows[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, places[i][0], 5.0f, places[i][1], 1};
        for (uint32_t k = 0; k < 16; ++k)
            EXPECT_FLOAT_EQ(Real(lights->main, at + 4 * k), rows[k]) << "transform " << k;
        EXPECT_EQ(lights->imports[i].target, "WORLD_STREET_LAMP");
        EXPECT_EQ(lights->imports[i].site, at + 64);
        EXPECT_TRUE(lights->imports[i].handle);
        for (uint32_t k = 72; k < 84; ++k)
            EXPECT_EQ(lights->main[at + k], 0u) << "byte " << k;
        EXPECT_EQ(Word(lights->main, at + 84), 7100u + i);
        EXPECT_EQ(Word(lights->main, at + 88), 0u);
        EXPECT_EQ(Word(lights->main, at + 92), 0u);
    }
}

// The zone list (header, one cell, its four corners) as the world module reads it: point data at
// 32, the cell array at 96, the neighbour data and the u16 array at 124, one cell; the cell's
// points at 32, zone 7, district 10001, four points; the corners of the square of half size 500
// about the origin, x then z, in order round it.
TEST(WorldDataSet, TheZoneListHoldsOneSquareCellOfZoneSevenInDistrict10001)
{
    const std::vector<Bundle> bundles = WorldData::BuildDataSet();
    const std::vector<uint8_t>& b = bundles.at(0).resources.at(0).main;
    ASSERT_EQ(b.size(), 126u) << "the u16 array at 124 is the resource's end";
    const uint32_t header[5] = {32, 96, 124, 124, 1};
    for (uint32_t k = 0; k < 5; ++k)
        EXPECT_EQ(Word(b, 4 * k), header[k]) << k;
    const uint32_t cell[5] = {32, 0, 0, 7, 10001};
    for (uint32_t k = 0; k < 5; ++k)
        EXPECT_EQ(Word(b, 96 + 4 * k), cell[k]) << k;
    EXPECT_EQ(Half(b, 116), 0u);
    EXPECT_EQ(Half(b, 118), 4u) << "point count";
    EXPECT_EQ(Half(b, 120), 0u);
    EXPECT_EQ(Half(b, 122), 0u);
    const float corners[4][2] = {{-500, -500}, {500, -500}, {500, 500}, {-500, 500}};
    for (uint32_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(Real(b, 32 + 16 * i), corners[i][0]) << i;
        EXPECT_EQ(Real(b, 36 + 16 * i), corners[i][1]) << i;
    }
}
} // namespace world_data_set_test
