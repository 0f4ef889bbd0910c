#include "tools/world_data/effect_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
uint32_t U16At(const std::vector<uint8_t>& b, uint32_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8;
}

uint32_t U32At(const std::vector<uint8_t>& b, uint32_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

struct Name
{
    std::string name;
    uint8_t type;
    uint32_t handle;
};

// A name descriptor at `at` with its handle table at `handles`.
std::vector<Name> ReadDescriptor(const std::vector<uint8_t>& b, uint32_t at, uint32_t handles, uint32_t* valueBytes)
{
    const uint32_t n = b[at];
    *valueBytes = U16At(b, at + 4);
    std::vector<Name> names;
    uint32_t text = at + 8 + n;
    for (uint32_t i = 0; i < n; ++i)
    {
        const std::string name(reinterpret_cast<const char*>(b.data() + text));
        text += uint32_t(name.size()) + 1;
        names.push_back({name, b[at + 8 + i], U32At(b, handles + 4 * i)});
    }
    EXPECT_EQ(U16At(b, at + 2), text - at) << "descriptor size";
    return names;
}

// Every value lies inside the value area at its type's alignment, none overlapping another.
void ExpectLaidOut(const std::vector<Name>& names, uint32_t valueBytes)
{
    // Sizes and alignments of the value type codes 0 to 14.
    const uint32_t sizes[15] = {1, 4, 4, 64, 16, 176, 128, 688, 7696, 80, 36, 3248, 48, 32, 528};
    const uint32_t aligns[15] = {1, 4, 4, 16, 16, 16, 16, 16, 16, 16, 4, 16, 16, 16, 16};
    std::vector<uint32_t> bits;
    for (size_t i = 0; i < names.size(); ++i)
    {
        SCOPED_TRACE(names[i].name);
        const uint32_t offset = names[i].handle & 0xFFFC, bit = (names[i].handle >> 17) & 31;
        ASSERT_LT(names[i].type, 15);
        EXPECT_EQ(offset % aligns[names[i].type], 0u);
        EXPECT_LE(offset + sizes[names[i].type], valueBytes);
        for (size_t k = 0; k < i; ++k)
        {
            const uint32_t other = names[k].handle & 0xFFFC;
            EXPECT_TRUE(offset >= other + sizes[names[k].type] || other >= offset + sizes[names[i].type])
                << "overlaps " << names[k].name;
        }
        for (uint32_t b : bits)
            EXPECT_NE(b, bit) << "written bit shared";
        bits.push_back(bit);
    }
}
} // namespace

// The shared interfaces: the six names the effects look up, each of its value type, laid out in
// the shared value area.
TEST(EffectData, TheGlobalParametersDescribeTheSixSharedInterfaces)
{
    const WorldData::Resource r = WorldData::QuonGlobalParametersRecord();
    EXPECT_EQ(r.name, "QuonGlobalParameters");
    EXPECT_EQ(r.typeId, 770u);
    uint32_t valueBytes = 0;
    const std::vector<Name> names = ReadDescriptor(r.main, 16, U16At(r.main, 0), &valueBytes);
    const std::vector<std::pair<std::string, uint8_t>> want = {{"RenderInterface", 7}, {"SimInterface", 6},
                                                               {"TriCache", 11},       {"LightManager", 14},
                                                               {"Random", 5},          {"Bindings", 10}};
    ASSERT_EQ(names.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
    {
        EXPECT_EQ(names[i].name, want[i].first);
        EXPECT_EQ(names[i].type, want[i].second) << want[i].first;
    }
    ExpectLaidOut(names, valueBytes);
}

// Both effects take every input the render interface writes: the wheel contacts of a surface
// effect and the slots of a wheel's or a car's emitter record; the smoke has its contact and
// trail emitters, the sparks one; their first words (the effects' identities) differ.
TEST(EffectData, TheEffectsTakeTheRenderInterfacesInputs)
{
    const std::vector<std::pair<std::string, uint8_t>> want = {
        {"Transform", 3},     {"Velocity", 4},     {"Intensity", 2},        {"IsEmitting", 0},
        {"VehicleParams", 12}, {"WheelContact", 9}, {"WheelContactList", 8}};
    const WorldData::Resource smoke = WorldData::TyreSmokeEffect(), sparks = WorldData::SparksEffect();
    for (const WorldData::Resource* r : {&smoke, &sparks})
    {
        SCOPED_TRACE(r->name);
        EXPECT_EQ(r->typeId, 769u);
        EXPECT_EQ(U16At(r->main, 2), 16u) << "the interface template is the descriptor";
        EXPECT_EQ(U16At(r->main, 6), 0u) << "no default values";
        uint32_t valueBytes = 0;
        const std::vector<Name> names = ReadDescriptor(r->main, 16, U16At(r->main, 10), &valueBytes);
        ASSERT_EQ(names.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i)
        {
            EXPECT_EQ(names[i].name, want[i].first);
            EXPECT_EQ(names[i].type, want[i].second) << want[i].first;
        }
        ExpectLaidOut(names, valueBytes);
        // Every emitter definition lies inside the effect, its lists after its header.
        const uint32_t emitters = U16At(r->main, 0), table = U16At(r->main, 12);
        for (uint32_t e = 0; e < emitters; ++e)
        {
            const uint32_t at = U16At(r->main, table + 2 * e);
            ASSERT_LT(at + 20, r->main.size());
            EXPECT_EQ(r->main[at + 10], 1) << "block storage";
            EXPECT_EQ(U32At(r->main, at + 12), 16u);
            EXPECT_GT(U16At(r->main, at + 4), U16At(r->main, at + 2));
            EXPECT_LT(at + U16At(r->main, at + 4), r->main.size());
        }
    }
    EXPECT_EQ(U16At(smoke.main, 0), 2u);
    EXPECT_EQ(U16At(sparks.main, 0), 1u);
    EXPECT_NE(U32At(smoke.main, 0), U32At(sparks.main, 0));
}

// The surface list: one surface under four indexes, its definition naming sparks for a scrape and smoke for the
// wheels' contacts and slides, both on for front and rear wheels.
TEST(EffectData, TheSurfaceNamesTheEffects)
{
    const std::vector<WorldData::Resource> records = WorldData::SurfaceListRecords();
    ASSERT_EQ(records.size(), 5u);
    const WorldData::Resource& head = records[0];
    EXPECT_EQ(U32At(head.main, 52), 4u) << "four surface indexes";
    // The entry table at the head's start, all four the one entry, the default entry at 40, the
    // table's pointer at 48; the entry's base set at its start.
    ASSERT_EQ(head.imports.size(), 6u);
    for (uint32_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(head.imports[i].site, i < 4 ? 8 * i : 40u);
        EXPECT_EQ(head.imports[i].target, "WorldSurface_0");
        EXPECT_TRUE(head.imports[i].handle);
    }
    EXPECT_EQ(head.imports[5].site, 48u);
    EXPECT_FALSE(head.imports[5].handle);
    EXPECT_EQ(head.imports[5].id, WorldData::ResourceIdOf(head));
    const WorldData::Resource& entry = records[1];
    ASSERT_EQ(entry.imports.size(), 2u);
    EXPECT_EQ(entry.imports[0].site, 56u);
    EXPECT_EQ(entry.imports[0].target, "WorldSurface_0_Definition");
    EXPECT_EQ(entry.imports[1].site, 68u);
    EXPECT_EQ(entry.imports[1].target, "WorldSurface_0");
    const WorldData::Resource& definition = records[2];
    const std::vector<std::pair<uint32_t, std::string>> want = {
        {0x20, "Vfx_Sparks"},    {0x28, "Vfx_Sparks"},    {0x40, "Vfx_TyreSmoke"},
        {0x48, "Vfx_TyreSmoke"}, {0x58, "Vfx_TyreSmoke"}, {0x60, "Vfx_TyreSmoke"}};
    ASSERT_EQ(definition.imports.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
    {
        EXPECT_EQ(definition.imports[i].site, want[i].first);
        EXPECT_EQ(definition.imports[i].target, want[i].second);
        EXPECT_TRUE(definition.imports[i].handle);
    }
    for (uint32_t at : {0x70u, 0x71u, 0x72u, 0x73u})
        EXPECT_EQ(definition.main[at], 1) << at;
    EXPECT_EQ(records[3].name, "Vfx_TyreSmoke");
    EXPECT_EQ(records[4].name, "Vfx_Sparks");
    // They replace the world start data's plain surface list, under its number.
    const std::vector<WorldData::Bundle> set = WorldData::BuildSurfaceEffectsDataSet();
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(set[0].path, "DUNMOOR/SURFACELIST.BIN");
    ASSERT_EQ(set[0].resources.size(), 5u);
    EXPECT_EQ(set[0].resources[0].id, uint64_t(0x01000000u) << 32 | 101051u);
}
