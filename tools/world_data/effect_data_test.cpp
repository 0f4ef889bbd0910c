#include "tools/world_data/effect_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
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

float F32At(const std::vector<uint8_t>& b, uint32_t at)
{
    float v = 0;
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
    for (uint32_t at = 2; at < 16; ++at)
        EXPECT_EQ(r.main[at], 0u) << "reserved byte " << at;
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
    EXPECT_EQ(U16At(smoke.main, 0), 4u);
    EXPECT_EQ(U16At(sparks.main, 0), 8u);
    EXPECT_NE(U32At(smoke.main, 0), U32At(sparks.main, 0));
}

// The surface list: one surface under four indexes, its definition naming sparks for a scrape and smoke for the
// wheels' contacts and slides, both on for front and rear wheels.
TEST(EffectData, TheSurfaceNamesTheEffects)
{
    const std::vector<WorldData::Resource> records = WorldData::SurfaceListRecords();
    ASSERT_GE(records.size(), 5u);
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
    ASSERT_EQ(entry.imports.size(), 4u);
    EXPECT_EQ(entry.imports[0].site, 56u);
    EXPECT_EQ(entry.imports[0].target, "WorldSurface_0_Definition");
    EXPECT_TRUE(entry.imports[0].handle);
    // The fraction word points at the crash table, a resource of its own.
    EXPECT_EQ(entry.imports[1].site, 64u);
    EXPECT_EQ(entry.imports[1].target, "WorldSurface_0_CrashTable");
    EXPECT_FALSE(entry.imports[1].handle);
    EXPECT_EQ(entry.imports[2].site, 68u);
    EXPECT_EQ(entry.imports[2].target, "WorldSurface_0");
    EXPECT_FALSE(entry.imports[2].handle);
    // The first extra model is the road's rolling rumble, a looping effect in the list's bundle.
    EXPECT_EQ(entry.imports[3].site, 48u);
    EXPECT_EQ(entry.imports[3].target, "WorldSurface_0_Rolling");
    EXPECT_TRUE(entry.imports[3].handle);
    const auto rolling = std::find_if(records.begin(), records.end(),
                                      [](const WorldData::Resource& r) { return r.name == "WorldSurface_0_Rolling"; });
    ASSERT_NE(rolling, records.end());
    ASSERT_EQ(rolling->main.size(), 56u);
    EXPECT_EQ(rolling->main[52], 1) << "it loops";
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
    ASSERT_EQ(set[0].resources.size(), records.size());
    bool table = false;
    for (const WorldData::Resource& r : set[0].resources)
        table = table || r.name == "WorldSurface_0_CrashTable";
    EXPECT_TRUE(table) << "the crash table goes with the list";
    EXPECT_EQ(set[0].resources[0].id, uint64_t(0x01000000u) << 32 | 101051u);
}

namespace
{
enum class Field
{
    Global,
    Effect,
    Stream,
};

// The handle fields of each module's parameter block the effects use, by module number.
const std::vector<std::pair<uint32_t, Field>>* FieldsOf(uint8_t module)
{
    using F = Field;
    static const std::vector<std::pair<uint32_t, Field>> trail = {
        {16, F::Global}, {20, F::Global}, {24, F::Effect}, {28, F::Effect}, {32, F::Effect},
        {36, F::Stream}, {40, F::Stream}, {44, F::Stream}, {48, F::Stream}};
    static const std::vector<std::pair<uint32_t, Field>> contacts = {
        {0, F::Effect},  {4, F::Global},  {8, F::Global},  {12, F::Stream},
        {16, F::Stream}, {20, F::Stream}, {24, F::Stream}};
    static const std::vector<std::pair<uint32_t, Field>> rotation = {{0, F::Global}, {4, F::Stream}, {8, F::Stream}};
    static const std::vector<std::pair<uint32_t, Field>> ageLife = {
        {0, F::Global}, {4, F::Global}, {8, F::Global}, {12, F::Stream}, {16, F::Stream}};
    static const std::vector<std::pair<uint32_t, Field>> one = {{0, F::Stream}};
    static const std::vector<std::pair<uint32_t, Field>> radius = {{0, F::Global}, {4, F::Global}, {8, F::Stream}};
    static const std::vector<std::pair<uint32_t, Field>> age = {{0, F::Global}, {4, F::Stream}, {8, F::Stream}};
    static const std::vector<std::pair<uint32_t, Field>> colour = {
        {0, F::Stream}, {4, F::Stream}, {8, F::Stream}, {12, F::Stream}};
    static const std::vector<std::pair<uint32_t, Field>> motion = {
        {0, F::Global}, {4, F::Global}, {8, F::Stream}, {12, F::Stream}};
    static const std::vector<std::pair<uint32_t, Field>> tumble = {
        {0, F::Global}, {4, F::Stream}, {8, F::Stream}, {12, F::Stream}};
    static const std::vector<std::pair<uint32_t, Field>> chunk = {
        {0, F::Global}, {4, F::Stream}, {8, F::Stream}, {12, F::Stream}, {16, F::Stream}, {20, F::Stream}};
    static const std::vector<std::pair<uint32_t, Field>> cone = {
        {80, F::Effect}, {84, F::Effect}, {88, F::Effect}, {92, F::Global},
        {96, F::Global}, {100, F::Global}, {104, F::Stream}, {108, F::Stream}};
    static const std::vector<std::pair<uint32_t, Field>> offset = {
        {36, F::Global}, {40, F::Stream}, {44, F::Stream}, {48, F::Stream}};
    static const std::vector<std::pair<uint32_t, Field>> toWorld = {
        {0, F::Effect}, {4, F::Effect}, {8, F::Stream}, {12, F::Stream}, {16, F::Stream}};
    static const std::vector<std::pair<uint32_t, Field>> toWorldLocal = {
        {52, F::Global}, {56, F::Effect}, {60, F::Effect}, {64, F::Stream}, {68, F::Stream}, {72, F::Stream}};
    static const std::vector<std::pair<uint32_t, Field>> inherit = {
        {0, F::Effect}, {4, F::Global}, {8, F::Global}, {12, F::Stream}, {16, F::Stream}, {20, F::Stream}};
    static const std::vector<std::pair<uint32_t, Field>> paintedChunk = {
        {0, F::Global},  {4, F::Stream},  {8, F::Stream}, {12, F::Stream},
        {16, F::Stream}, {20, F::Stream}, {32, F::Effect}};
    static const std::vector<std::pair<uint32_t, Field>> sprite = {
        {0, F::Global},  {4, F::Stream},  {8, F::Stream}, {12, F::Stream},
        {16, F::Stream}, {20, F::Stream}, {24, F::Stream}};
    static const std::vector<std::pair<uint32_t, Field>> smear = {
        {0, F::Global},  {4, F::Stream},  {8, F::Stream},  {12, F::Stream},
        {16, F::Stream}, {20, F::Stream}, {24, F::Stream}};
    static const std::vector<std::pair<uint32_t, Field>> trailAge = {
        {0, F::Global}, {4, F::Global}, {8, F::Stream}, {12, F::Stream}, {16, F::Stream}};
    static const std::vector<std::pair<uint32_t, Field>> volume = {
        {32, F::Global}, {36, F::Global}, {40, F::Global}, {44, F::Effect}, {48, F::Stream}, {52, F::Stream},
        {56, F::Stream}, {60, F::Stream}, {64, F::Stream}, {68, F::Stream}, {72, F::Stream}};
    static const std::vector<std::pair<uint32_t, Field>> ribbon = {
        {32, F::Global}, {36, F::Global}, {40, F::Stream}, {44, F::Stream}, {48, F::Stream}};
    static const std::vector<std::pair<uint32_t, Field>> light = {
        {56, F::Global}, {60, F::Global}, {64, F::Global}, {68, F::Stream},
        {72, F::Stream}, {76, F::Stream}, {80, F::Stream}, {88, F::Effect}};
    static const std::vector<std::pair<uint32_t, Field>> effectToStream = {{0, F::Effect}, {4, F::Stream}};
    static const std::vector<std::pair<uint32_t, Field>> collide = {
        {0, F::Global},  {4, F::Global},  {8, F::Global}, {12, F::Stream},
        {16, F::Stream}, {20, F::Stream}, {24, F::Stream}};
    static const std::vector<std::pair<uint32_t, Field>> contactPlus = {
        {0, F::Effect},  {4, F::Effect},  {8, F::Effect},  {12, F::Effect}, {16, F::Effect}, {20, F::Global},
        {24, F::Global}, {28, F::Global}, {32, F::Stream}, {36, F::Stream}, {40, F::Stream}};
    static const std::vector<std::pair<uint32_t, Field>> bindings = {
        {0, F::Global}, {4, F::Global}, {8, F::Global}, {12, F::Effect}, {16, F::Effect}, {20, F::Effect}};
    static const std::vector<std::pair<uint32_t, Field>> bounce = {
        {0, F::Global}, {4, F::Global}, {8, F::Effect}, {12, F::Stream}, {16, F::Stream}};
    static const std::vector<std::pair<uint32_t, Field>> fade = {
        {0, F::Global}, {4, F::Stream}, {8, F::Stream}, {12, F::Stream}, {16, F::Stream}};
    static const std::vector<std::pair<uint32_t, Field>> tunnels = {
        {0, F::Global}, {4, F::Stream}, {8, F::Stream}, {12, F::Stream}};
    static const std::vector<std::pair<uint32_t, Field>> two = {{0, F::Stream}, {4, F::Stream}};
    static const std::vector<std::pair<uint32_t, Field>> three = {
        {0, F::Stream}, {4, F::Stream}, {8, F::Stream}};
    static const std::vector<std::pair<uint32_t, Field>> gradient = {
        {0, F::Stream}, {4, F::Stream}, {8, F::Stream}, {12, F::Global}};
    static const std::vector<std::pair<uint32_t, Field>> subUVSprite = {
        {0, F::Global},  {4, F::Stream},  {8, F::Stream},  {12, F::Stream},
        {16, F::Stream}, {20, F::Stream}, {24, F::Stream}, {28, F::Stream}};
    static const std::vector<std::pair<uint32_t, Field>> parametricWorld = {
        {0, F::Effect}, {4, F::Stream}, {8, F::Stream}, {12, F::Stream}, {16, F::Stream}};
    static const std::vector<std::pair<uint32_t, Field>> parametricLocal = {
        {52, F::Global}, {56, F::Effect}, {60, F::Stream}, {64, F::Stream}, {68, F::Stream}, {72, F::Stream}};
    static const std::vector<std::pair<uint32_t, Field>> relight = {
        {0, F::Global},  {4, F::Global},  {8, F::Global}, {12, F::Stream},
        {16, F::Stream}, {20, F::Stream}, {24, F::Stream}};
    switch (module)
    {
    case 0: return &cone;
    case 8: return &light;
    case 9: return &light;
    case 10: return &effectToStream;
    case 11: return &one;
    case 13: return &effectToStream;
    case 39: return &collide;
    case 28: return &relight;
    case 19: return &volume;
    case 40: return &trailAge;
    case 48: return &smear;
    case 50: return &ribbon;
    case 15: return &offset;
    case 16: return &toWorld;
    case 17: return &toWorldLocal;
    case 18: return &inherit;
    case 45: return &paintedChunk;
    case 2: return &trail;
    case 3: return &contacts;
    case 5: return &rotation;
    case 6: return &tumble;
    case 26: return &age;
    case 46: return &chunk;
    case 7: return &ageLife;
    case 12: return &one;
    case 14: return &radius;
    case 27: return &age;
    case 32: return &colour;
    case 37: return &motion;
    case 47: return &sprite;
    case 4:
        return &contactPlus;
    case 20:
        return &volume;
    case 21:
        return &parametricWorld;
    case 22:
        return &parametricLocal;
    case 23:
        return &three;
    case 24:
        return &gradient;
    case 25:
        return &two;
    case 29:
        return &bindings;
    case 30:
        return &age;
    case 31:
        return &age;
    case 33:
        return &fade;
    case 34:
        return &three;
    case 35:
        return &tunnels;
    case 36:
        return &colour;
    case 38:
        return &bounce;
    case 41:
        return &bindings;
    case 42:
        return &subUVSprite;
    case 43:
        return &subUVSprite;
    case 49:
        return &subUVSprite;
    default: return nullptr;
    }
}

// Every handle of a module's block names a shared interface, an effect input or a stream of the
// 2048-byte particle block (16-byte aligned, after the block's 16-byte head), of the particles'
// own block or (bit 0) of the scratch block.
void ExpectHandles(const std::vector<uint8_t>& b, uint32_t block, uint8_t module)
{
    const std::vector<uint32_t> shared = {0 | 1u << 17,    688 | 2u << 17,  816 | 3u << 17,
                                          4064 | 4u << 17, 4592 | 5u << 17, 4768 | 6u << 17};
    const std::vector<uint32_t> inputs = {0,          64 | 1u << 17,  80 | 2u << 17, 84 | 3u << 17,
                                          96 | 4u << 17, 144 | 5u << 17, 224 | 6u << 17};
    const auto* fields = FieldsOf(module);
    ASSERT_NE(fields, nullptr) << "module " << int(module);
    for (const auto& [at, kind] : *fields)
    {
        SCOPED_TRACE(testing::Message() << "module " << int(module) << " field " << at);
        const uint32_t h = U32At(b, block + at);
        if (kind == Field::Global)
            EXPECT_NE(std::find(shared.begin(), shared.end(), h), shared.end());
        else if (kind == Field::Effect)
            EXPECT_NE(std::find(inputs.begin(), inputs.end(), h), inputs.end());
        else
        {
            EXPECT_EQ(h % 16 & ~1u, 0u);
            EXPECT_GE(h, 16u);
            EXPECT_LT(h, 2048u);
        }
    }
}

// A module list definition at `list`: each module entry's and initialiser record's block.
void ExpectList(const std::vector<uint8_t>& b, uint32_t list, std::vector<uint8_t>* modules)
{
    const uint32_t entries = list + U16At(b, list), records = list + U16At(b, list + 2);
    const uint32_t m = b[list + 5], r = b[list + 6];
    for (uint32_t k = 0; k < m; ++k)
    {
        const uint32_t e = entries + 6 * k;
        modules->push_back(b[e + 2]);
        ExpectHandles(b, list + U16At(b, e), b[e + 2]);
    }
    uint32_t at = records;
    for (uint32_t k = 0; k < r; ++k)
    {
        at += at % 2;
        modules->push_back(b[at + 2]);
        EXPECT_EQ(b[at + 4], k) << "the initialiser's slot";
        ExpectHandles(b, list + U16At(b, at), b[at + 2]);
        at += 4 + b[at + 3];
    }
}
} // namespace

// The effects' module lists: which modules each emitter runs, and every handle they are given
// naming a shared interface, an effect input or a particle stream.
TEST(EffectData, TheEffectsModulesAreGivenTheirValuesAndStreams)
{
    const WorldData::Resource smoke = WorldData::TyreSmokeEffect(), sparks = WorldData::SparksEffect();
    // Per emitter: the simulation list's entries then initialisers, then the render list's.
    const std::vector<std::vector<uint8_t>> smokeWant = {
        {3, 27, 37, 32, 7, 14, 5, 12, 47},
        {2, 27, 37, 32, 7, 14, 5, 47},
        {3, 27, 37, 32, 26, 7, 14, 5, 6, 15, 18, 46},
        {41, 4, 27, 38, 32, 36, 30, 33, 35, 7, 14, 5, 16, 12, 25, 49}};
    const std::vector<std::vector<uint8_t>> sparksWant = {
        {2, 27, 37, 32, 7, 14, 5, 48},
        {0, 27, 39, 32, 26, 7, 14, 5, 6, 17, 11, 45},
        {0, 27, 39, 32, 26, 7, 14, 5, 6, 16, 11, 25, 43},
        {0, 27, 37, 32, 7, 14, 5, 13, 10, 16, 47},
        {2, 40, 50},
        {2, 27, 37, 28, 7, 8},
        {0, 27, 37, 28, 7, 9, 16},
        {29, 0, 27, 37, 7, 14, 5, 14, 21, 22, 23, 23, 31, 47, 47}};
    for (const auto& [r, want] : {std::make_pair(&smoke, smokeWant), std::make_pair(&sparks, sparksWant)})
    {
        SCOPED_TRACE(r->name);
        const std::vector<uint8_t>& b = r->main;
        const uint32_t table = U16At(b, 12);
        ASSERT_EQ(U16At(b, 0), want.size());
        for (uint32_t e = 0; e < want.size(); ++e)
        {
            const uint32_t at = U16At(b, table + 2 * e);
            std::vector<uint8_t> modules;
            ExpectList(b, at + U16At(b, at + 2), &modules);
            ExpectList(b, at + U16At(b, at + 4), &modules);
            EXPECT_EQ(modules, want[e]) << "emitter " << e;
        }
    }
}

// The tyre smoke's sprites: the smoke off the contacts (emitter 0) fades by depth where it meets
// the road, in mode 2 with the secondary flag and a fade distance of half a metre; the trail's
// wisps (emitter 1) are plain sprites.
TEST(EffectData, TheContactSmokeFadesByDepthAndTheTrailsWispsArePlain)
{
    const WorldData::Resource smoke = WorldData::TyreSmokeEffect();
    const std::vector<uint8_t>& b = smoke.main;
    struct Case
    {
        uint32_t emitter;
        uint8_t depthPass, secondary, normalMode, alternateMode;
        float fadeDistance;
    };
    const Case cases[] = {{0, 0, 1, 2, 2, 0.5f}, {1, 0, 0, 0, 0, 0.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.emitter);
        const uint32_t emitter = U16At(b, U16At(b, 12) + 2 * c.emitter);
        const uint32_t render = emitter + U16At(b, emitter + 4);
        const uint32_t entry = render + U16At(b, render);
        ASSERT_EQ(b[render + 5], 1u);
        ASSERT_EQ(b[entry + 2], 47u) << "RenderSprite";
        const uint32_t block = render + U16At(b, entry);
        EXPECT_EQ(b[block + 28], c.depthPass);
        EXPECT_EQ(b[block + 29], c.secondary);
        EXPECT_EQ(b[block + 30], c.normalMode);
        EXPECT_EQ(b[block + 31], c.alternateMode);
        EXPECT_EQ(F32At(b, block + 32), c.fadeDistance);
        // The sprite material, import 0 at offset 0.
        EXPECT_EQ(U32At(b, block + 40), 0u);
        EXPECT_EQ(U32At(b, block + 44), 0u);
    }
}

// The grit: its stones tumble (the spin and orientation streams of a 16-particle block, after
// every other stream the effects use) and draw as chunks with the chunk material, import 1.
TEST(EffectData, TheGritDrawsItsTumblingStonesWithTheChunkMaterial)
{
    const WorldData::Resource smoke = WorldData::TyreSmokeEffect();
    const std::vector<uint8_t>& b = smoke.main;
    const uint32_t emitter = U16At(b, U16At(b, 12) + 4);
    const uint32_t render = emitter + U16At(b, emitter + 4);
    const uint32_t entry = render + U16At(b, render);
    ASSERT_EQ(b[render + 5], 1u);
    ASSERT_EQ(b[entry + 2], 46u);
    const uint32_t block = render + U16At(b, entry);
    // Position, orientation, age, inverse lifetime, radius as the scale; material 1 at offset 0.
    const uint32_t want[8] = {0 | 1u << 17, 16, 1536, 1040, 1104, 1168, 1, 0};
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(U32At(b, block + 4 * i), want[i]) << "word " << i;

    const uint32_t simulation = emitter + U16At(b, emitter + 2);
    const uint32_t records = simulation + U16At(b, simulation + 2);
    ASSERT_EQ(b[simulation + 6], 6u);
    uint32_t at = records;
    for (uint32_t k = 0; k < 3; ++k)
    {
        at += at % 2;
        at += 4 + b[at + 3];
    }
    at += at % 2;
    ASSERT_EQ(b[at + 2], 6u);
    const uint32_t tumble = simulation + U16At(b, at);
    EXPECT_EQ(U32At(b, tumble + 4), 1536u);
    EXPECT_EQ(U32At(b, tumble + 8), 1792u);
    EXPECT_EQ(F32At(b, tumble + 16), 1.5f);
}

// A scrape's chunks: the painted debris leaves the wall along its normal (the cone's local +Z
// turned onto the frame's second axis by a quarter turn about local X) in the car's paint (the
// second vector of "VehicleParams"); the shards go straight into the world.
TEST(EffectData, TheCrashChunksLeaveTheWallInThePaintColourAndAlongIt)
{
    const WorldData::Resource sparks = WorldData::SparksEffect();
    const std::vector<uint8_t>& b = sparks.main;
    const uint32_t table = U16At(b, 12);
    // The n-th initialiser record's block of an emitter's simulation list.
    auto initialiser = [&](uint32_t emitter, uint32_t n, uint8_t module)
    {
        const uint32_t at = U16At(b, table + 2 * emitter);
        const uint32_t list = at + U16At(b, at + 2);
        uint32_t r = list + U16At(b, list + 2);
        for (uint32_t k = 0; k < n; ++k)
        {
            r += r % 2;
            r += 4 + b[r + 3];
        }
        r += r % 2;
        EXPECT_EQ(b[r + 2], module);
        return list + U16At(b, r);
    };
    auto renderBlock = [&](uint32_t emitter)
    {
        const uint32_t at = U16At(b, table + 2 * emitter);
        const uint32_t list = at + U16At(b, at + 4);
        return list + U16At(b, list + U16At(b, list));
    };
    const uint32_t local = initialiser(1, 4, 17);
    const float want[12] = {-0.70710678f, 0, 0, 0.70710678f, 0, 0.05f, 0, 0, 0, 0, 0, 0};
    for (uint32_t i = 0; i < 12; ++i)
        EXPECT_EQ(F32At(b, local + 4 * i), want[i]) << i;
    EXPECT_EQ(U32At(b, local + 56), 0u) << "the effect's Transform";
    EXPECT_EQ(U32At(b, renderBlock(1) + 32), 96u | 4u << 17) << "VehicleParams";
    EXPECT_EQ(U32At(b, renderBlock(1) + 24), 1u);
    // The shards' cards: the frames' material (import 3) after the frame stream.
    const uint32_t shardsRender = [&]
    {
        const uint32_t at = U16At(b, table + 2 * 2);
        return at + U16At(b, at + 4);
    }();
    EXPECT_EQ(U32At(b, shardsRender + U16At(b, shardsRender + U16At(b, shardsRender) + 6) + 40), 3u);
    const uint32_t world = initialiser(2, 4, 16);
    EXPECT_EQ(U32At(b, world), 0u);
    EXPECT_EQ(U32At(b, world + 4), 64u | 1u << 17) << "the effect's Velocity";
    // The three cones: a burst, then a rate while on, within 2 s of the start.
    for (uint32_t e : {1u, 2u, 3u})
    {
        const uint32_t at = U16At(b, table + 2 * e);
        const uint32_t list = at + U16At(b, at + 2);
        const uint32_t entry = list + U16At(b, list);
        ASSERT_EQ(b[entry + 2], 0u);
        const uint32_t cone = list + U16At(b, entry);
        EXPECT_GT(U32At(b, cone + 24), 0u) << e;
        EXPECT_GT(F32At(b, cone + 16), 0.0f) << e;
        EXPECT_EQ(F32At(b, cone + 32), 2.0f) << e;
    }
}

// The sparks smear along their paths: a motion-blurred sprite (position, velocity, age, inverse
// lifetime, radius and colour streams) with the capsule material, import 2, reaching back 40 ms.
// The scrape leaves a glowing streak: a trail emitter laying points that the trail update ages
// over 0.3 s and the trail render draws as a 0.16 m orange glow under a 0.05 m white core.
TEST(EffectData, TheSparksSmearAlongTheirPathsAndTheScrapeLeavesAGlowingStreak)
{
    const WorldData::Resource sparks = WorldData::SparksEffect();
    const std::vector<uint8_t>& b = sparks.main;
    const uint32_t table = U16At(b, 12);
    // The first entry's block of an emitter's simulation (list word 2) or render list (word 4).
    auto block = [&](uint32_t emitter, uint32_t listWord, uint32_t entryIndex, uint8_t module)
    {
        const uint32_t at = U16At(b, table + 2 * emitter);
        const uint32_t list = at + U16At(b, at + listWord);
        const uint32_t entry = list + U16At(b, list) + 6 * entryIndex;
        EXPECT_EQ(b[entry + 2], module) << "emitter " << emitter;
        return list + U16At(b, entry);
    };
    const uint32_t smear = block(0, 4, 0, 48);
    const uint32_t smearWords[7] = {0 | 1u << 17, 16, 272, 1040, 1104, 1168, 528};
    for (uint32_t i = 0; i < 7; ++i)
        EXPECT_EQ(U32At(b, smear + 4 * i), smearWords[i]) << "word " << i;
    for (uint32_t i = 28; i < 32; ++i)
        EXPECT_EQ(b[smear + i], 0u) << "no depth pass, no frame clamp, the plain pass: byte " << i;
    EXPECT_EQ(U32At(b, smear + 32), 2u) << "the capsule material";
    EXPECT_EQ(U32At(b, smear + 36), 0u);
    EXPECT_FLOAT_EQ(F32At(b, smear + 40), 25.0f) << "1 / 40 ms";
    // Their colour over their lives: yellow-white, orange by 0.4 of it, fading out dark red.
    const uint32_t colour = block(0, 2, 3, 32);
    EXPECT_FLOAT_EQ(F32At(b, colour + 16), 0.4f);
    const float curve[12] = {1.0f, 0.9f, 0.5f, 1.0f, 1.0f, 0.6f, 0.2f, 0.9f, 0.8f, 0.3f, 0.1f, 0.0f};
    for (uint32_t i = 0; i < 12; ++i)
        EXPECT_FLOAT_EQ(F32At(b, colour + 32 + 4 * i), curve[i]) << "colour " << i;

    // The streak's emitter: the trail emitter's new points' float is the life its update and render read.
    const uint32_t lay = block(4, 2, 0, 2);
    EXPECT_FLOAT_EQ(F32At(b, lay), 0.05f);
    EXPECT_EQ(U32At(b, lay + 24), 84u | 3u << 17) << "IsEmitting";
    EXPECT_EQ(U32At(b, lay + 28), 0u) << "Transform";
    EXPECT_EQ(U32At(b, lay + 36), 16u);
    EXPECT_EQ(U32At(b, lay + 40), 272u);
    EXPECT_EQ(U32At(b, lay + 44), 1360u);
    EXPECT_EQ(U32At(b, lay + 48), 1488u);
    EXPECT_EQ(F32At(b, lay + 52), 0.0f) << "none of the effect's velocity";
    const uint32_t age = block(4, 2, 1, 40);
    // The trail emitter alone in a group run once, then the trail update over the points'
    // stretches: two groups, two entries, no initialisers.
    const uint32_t streak = U16At(b, table + 2 * 4);
    const uint32_t streakList = streak + U16At(b, streak + 2);
    const uint8_t streakBytes[8] = {2, 2, 0, 0, 1, 0, 1, 1};
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(b[streakList + 4 + i], streakBytes[i]) << "list byte " << 4 + i;
    const uint32_t ageWords[5] = {688 | 2u << 17, 4768 | 6u << 17, 1360, 16, 272};
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(U32At(b, age + 4 * i), ageWords[i]) << "word " << i;
    EXPECT_FLOAT_EQ(F32At(b, age + 20), 0.3f);
    EXPECT_EQ(b[age + 24], 0u);
    EXPECT_FLOAT_EQ(F32At(b, age + 28), 0.9f);
    const uint32_t ribbon = block(4, 4, 0, 50);
    const float colours[8] = {1.0f, 0.45f, 0.1f, 0.6f, 1.0f, 0.95f, 0.8f, 1.0f};
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(F32At(b, ribbon + 4 * i), colours[i]) << "colour " << i;
    const uint32_t ribbonWords[5] = {0 | 1u << 17, 4768 | 6u << 17, 16, 1360, 1488};
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(U32At(b, ribbon + 32 + 4 * i), ribbonWords[i]) << "word " << i;
    for (uint32_t i = 52; i < 60; ++i)
        EXPECT_EQ(b[ribbon + i], 0u) << "byte " << i;
    EXPECT_EQ(U32At(b, ribbon + 60), 2u) << "the capsule material";
    EXPECT_EQ(U32At(b, ribbon + 64), 0u);
    EXPECT_FLOAT_EQ(F32At(b, ribbon + 68), 0.16f);
    EXPECT_FLOAT_EQ(F32At(b, ribbon + 72), 0.05f);
    EXPECT_FLOAT_EQ(F32At(b, ribbon + 76), 0.2f);
}

namespace
{
// A hot point's light block at `light`: the template's colour and attenuation, then its intensity
// curve falling from 1 to 0 over the life, the handles of the render interface, bindings, light
// manager and the hot points' streams, the first binding, and the effect's "Transform".
void ExpectGlowLight(const std::vector<uint8_t>& b, uint32_t light, const std::array<float, 4>& colourAndAttenuation)
{
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(F32At(b, light + 4 * i), colourAndAttenuation[i]) << "light float " << i;
    const float curve[10] = {1.0f, 0.8f, 0.5f, 0.2f, 0.0f, 0.0f, 0.2f, 0.5f, 0.8f, 1.0f};
    for (uint32_t i = 0; i < 10; ++i)
        EXPECT_FLOAT_EQ(F32At(b, light + 16 + 4 * i), curve[i]) << "curve float " << i;
    const uint32_t lightWords[7] = {0 | 1u << 17, 4768 | 6u << 17, 4064 | 4u << 17, 16, 528, 592, 736};
    for (uint32_t i = 0; i < 7; ++i)
        EXPECT_EQ(U32At(b, light + 56 + 4 * i), lightWords[i]) << "light word " << i;
    EXPECT_EQ(b[light + 84], 0u) << "the first binding";
    EXPECT_EQ(U32At(b, light + 88), 0u) << "Transform";
}
} // namespace

// The scrape's sparks light the wall and the car about them: the sparks effect's sixth emitter lays
// unseen hot points along the scrape as the sparks' trail does, each given an orange light as it
// is laid and lit again every frame of its short life, fading over it.
TEST(EffectData, TheSparksCarryAnOrangeLightThatFadesOverTheirShortLives)
{
    const WorldData::Resource sparks = WorldData::SparksEffect();
    const std::vector<uint8_t>& b = sparks.main;
    ASSERT_EQ(U16At(b, 0), 8u);
    const uint32_t at = U16At(b, U16At(b, 12) + 2 * 5);
    const uint32_t list = at + U16At(b, at + 2);
    // One group of the emitter alone, then one of the three updates over the particles.
    EXPECT_EQ(b[list + 4], 2u);
    EXPECT_EQ(b[list + 5], 4u);
    EXPECT_EQ(b[list + 6], 2u);
    const uint32_t groups = list + 8;
    EXPECT_EQ(b[groups], 1u);
    EXPECT_EQ(b[groups + 1], 0u);
    EXPECT_EQ(b[groups + 2], 3u);
    EXPECT_EQ(b[groups + 3], 1u);
    const uint32_t entries = list + U16At(b, list);
    // The trail emitter gives its new particles both initialisers, from slot 0.
    EXPECT_EQ(b[entries + 2], 2u);
    EXPECT_EQ(b[entries + 3], 0u);
    EXPECT_EQ(b[entries + 4], 2u);
    EXPECT_EQ(b[entries + 5], 1u);
    const uint32_t lay = list + U16At(b, entries);
    EXPECT_FLOAT_EQ(F32At(b, lay), 0.1f) << "jitter";
    EXPECT_EQ(U32At(b, lay + 28), 0u) << "Transform";
    const uint32_t layStreams[4] = {16, 272, 656, 720};
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(U32At(b, lay + 36 + 4 * i), layStreams[i]) << "stream " << i;
    EXPECT_EQ(F32At(b, lay + 52), 0.0f) << "none of the effect's velocity";

    // The initialisers: their life, then the light, in slots 0 and 1.
    uint32_t r = list + U16At(b, list + 2);
    EXPECT_EQ(b[r + 2], 7u);
    EXPECT_EQ(b[r + 4], 0u);
    const uint32_t life = list + U16At(b, r);
    const uint32_t lifeWords[5] = {4592 | 5u << 17, 688 | 2u << 17, 4768 | 6u << 17, 528, 592};
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(U32At(b, life + 4 * i), lifeWords[i]) << "life word " << i;
    EXPECT_FLOAT_EQ(F32At(b, life + 20), 0.15f);
    EXPECT_FLOAT_EQ(F32At(b, life + 24), 0.25f);
    r += 4 + b[r + 3];
    r += r % 2;
    EXPECT_EQ(b[r + 2], 8u);
    EXPECT_EQ(b[r + 4], 1u);
    const uint32_t light = list + U16At(b, r);
    ExpectGlowLight(b, light, {1.0f, 0.55f, 0.2f, 0.12f});

    // The updates: age, motion, then the light again.
    const uint8_t updates[3] = {27, 37, 28};
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(b[entries + 6 * (i + 1) + 2], updates[i]) << "update " << i;
    const uint32_t age = list + U16At(b, entries + 6);
    EXPECT_EQ(U32At(b, age + 4), 528u);
    EXPECT_EQ(U32At(b, age + 8), 592u);
    const uint32_t motion = list + U16At(b, entries + 12);
    EXPECT_EQ(U32At(b, motion + 8), 16u);
    EXPECT_EQ(U32At(b, motion + 12), 272u);
    EXPECT_FLOAT_EQ(F32At(b, motion + 16), 0.0f) << "no rise";
    EXPECT_FLOAT_EQ(F32At(b, motion + 20), 0.5f) << "drag";
    const uint32_t relight = list + U16At(b, entries + 18);
    const uint32_t relightWords[7] = {4064 | 4u << 17, 0 | 1u << 17, 4768 | 6u << 17, 16, 528, 592, 736};
    for (uint32_t i = 0; i < 7; ++i)
        EXPECT_EQ(U32At(b, relight + 4 * i), relightWords[i]) << "relight word " << i;
    // Unseen: its render list draws nothing.
    const uint32_t render = at + U16At(b, at + 4);
    EXPECT_EQ(b[render + 4], 0u);
    EXPECT_EQ(b[render + 5], 0u);
}

namespace
{
// An effect's emitter `emitter`: its simulation list's n-th entry or n-th initialiser record's
// block (checked to be `module`'s), and its initialisers' slots.
struct SimulationOf
{
    const std::vector<uint8_t>& b;
    uint32_t list;

    // The emitter's simulation list, or its render list.
    SimulationOf(const std::vector<uint8_t>& bytes, uint32_t emitter, bool render = false) : b(bytes)
    {
        const uint32_t at = U16At(b, U16At(b, 12) + 2 * emitter);
        list = at + U16At(b, at + (render ? 4 : 2));
    }
    uint32_t Entry(uint32_t n, uint8_t module) const
    {
        const uint32_t entry = list + U16At(b, list) + 6 * n;
        EXPECT_EQ(b[entry + 2], module) << "entry " << n;
        return list + U16At(b, entry);
    }
    uint32_t Record(uint32_t n) const
    {
        uint32_t r = list + U16At(b, list + 2);
        for (uint32_t k = 0; k < n; ++k)
        {
            r += r % 2;
            r += 4 + b[r + 3];
        }
        return r + r % 2;
    }
    uint32_t Initialiser(uint32_t n, uint8_t module) const
    {
        const uint32_t r = Record(n);
        EXPECT_EQ(b[r + 2], module) << "initialiser " << n;
        EXPECT_EQ(b[r + 4], n) << "initialiser " << n << "'s slot";
        return list + U16At(b, r);
    }
};
} // namespace

// A scrape's chunks strike the world's triangles as spheres: the debris (emitter 1) of 6 to 14 cm,
// the shards (emitter 2) of 2 to 5 cm, their radii given in turn from a table of sixteen into the
// float stream at 1424; the motion update collides them, keeping 0.3 of their speed into a
// surface, losing 0.3 to 0.6 of it along the surface and coming to rest below 0.4 m/s.
TEST(EffectData, TheCrashChunksBounceOffTheWorldAsSpheresOfTheirCollisionRadii)
{
    const WorldData::Resource sparks = WorldData::SparksEffect();
    struct Case
    {
        uint32_t emitter;
        uint8_t radii[16];
        float drag;
    };
    const Case cases[] = {{1, {13, 18, 23, 28, 33, 15, 20, 25, 30, 16, 21, 26, 31, 14, 19, 24}, 0.1f},
                          {2, {3, 5, 8, 10, 4, 6, 9, 3, 7, 10, 5, 8, 4, 6, 9, 7}, 0.2f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.emitter);
        const SimulationOf s(sparks.main, c.emitter);
        const std::vector<uint8_t>& b = sparks.main;
        ASSERT_EQ(b[s.list + 6], 6u);
        const uint32_t entry = s.list + U16At(b, s.list);
        EXPECT_EQ(b[entry + 4], 6u) << "the cone gives its particles all six";
        const uint32_t radius = s.Initialiser(5, 11);
        EXPECT_EQ(U32At(b, radius), 1424u);
        float least = 1.0f, most = 0.0f;
        for (uint32_t k = 0; k < 16; ++k)
        {
            EXPECT_EQ(b[radius + 4 + k], c.radii[k]) << "entry " << k;
            const float metres = 0.01f + float(b[radius + 4 + k]) * 0.003882353f;
            least = std::min(least, metres);
            most = std::max(most, metres);
        }
        EXPECT_LT(least, most) << "not one size";
        const uint32_t collide = s.Entry(2, 39);
        const uint32_t words[7] = {688 | 2u << 17, 4592 | 5u << 17, 816 | 3u << 17, 16, 272, 1792, 1424};
        for (uint32_t i = 0; i < 7; ++i)
            EXPECT_EQ(U32At(b, collide + 4 * i), words[i]) << "word " << i;
        const float floats[8] = {-9.8f, c.drag, 0.0f, 0.0f, 0.3f, 0.3f, 0.6f, 0.4f};
        for (uint32_t i = 0; i < 8; ++i)
            EXPECT_FLOAT_EQ(F32At(b, collide + 28 + 4 * i), floats[i]) << "float " << i;
        // The spin the collision damps is the one the rotation update turns them by.
        const uint32_t spin = s.Entry(4, 26);
        EXPECT_EQ(U32At(b, spin + 8), 1792u);
    }
}

// The crash's dust (emitter 3) is as thick as the hit is square on: its alpha scale (the float at
// 1360 its colour update multiplies the alpha by) is the effect's "Intensity"; each puff keeps the
// light of the ground where it rose, the third vector of "VehicleParams", in the four floats at
// 1536; then the puffs go into the world.
TEST(EffectData, TheCrashDustIsAsThickAsTheHitIsSquareOnAndKeepsTheGroundsLight)
{
    const WorldData::Resource sparks = WorldData::SparksEffect();
    const std::vector<uint8_t>& b = sparks.main;
    const SimulationOf s(b, 3);
    ASSERT_EQ(b[s.list + 6], 6u);
    const uint32_t thickness = s.Initialiser(3, 13);
    EXPECT_EQ(U32At(b, thickness), 80u | 2u << 17) << "Intensity";
    EXPECT_EQ(U32At(b, thickness + 4), 1360u);
    const uint32_t baked = s.Initialiser(4, 10);
    EXPECT_EQ(U32At(b, baked), 96u | 4u << 17) << "VehicleParams";
    EXPECT_EQ(U32At(b, baked + 4), 1536u);
    const uint32_t world = s.Initialiser(5, 16);
    EXPECT_EQ(U32At(b, world + 12), 16u);
    const uint32_t colour = s.Entry(3, 32);
    EXPECT_EQ(U32At(b, colour + 8), 1360u) << "the alpha scale the colour update reads";
}

// The hit flashes (emitter 6): a cone of unseen hot points, one as the hit starts and three a
// second while it lasts, made in the effect's frame, each given a pale yellow light that reaches
// about 4 m and is lit through the effect's "Transform" as it is made, then taken into the
// world, lit again every frame of its tenth to a fifth of a second.
TEST(EffectData, TheHitFlashesALightMadeInTheEffectsFrame)
{
    const WorldData::Resource sparks = WorldData::SparksEffect();
    const std::vector<uint8_t>& b = sparks.main;
    const SimulationOf s(b, 6);
    EXPECT_EQ(b[s.list + 4], 2u);
    EXPECT_EQ(b[s.list + 5], 4u);
    ASSERT_EQ(b[s.list + 6], 3u);
    const uint32_t cone = s.Entry(0, 0);
    EXPECT_EQ(U32At(b, cone + 24), 1u) << "burst";
    EXPECT_FLOAT_EQ(F32At(b, cone + 16), 3.0f) << "a second";
    EXPECT_FLOAT_EQ(F32At(b, cone + 60), 0.1f);
    EXPECT_FLOAT_EQ(F32At(b, cone + 64), 0.3f);
    EXPECT_EQ(U32At(b, cone + 104), 16u);
    EXPECT_EQ(U32At(b, cone + 108), 272u);
    const uint32_t entry = s.list + U16At(b, s.list);
    EXPECT_EQ(b[entry + 3], 0u);
    EXPECT_EQ(b[entry + 4], 3u);

    const uint32_t life = s.Initialiser(0, 7);
    EXPECT_EQ(U32At(b, life + 12), 528u);
    EXPECT_EQ(U32At(b, life + 16), 592u);
    EXPECT_FLOAT_EQ(F32At(b, life + 20), 0.1f);
    EXPECT_FLOAT_EQ(F32At(b, life + 24), 0.2f);
    ExpectGlowLight(b, s.Initialiser(1, 9), {1.0f, 0.85f, 0.55f, 0.06f});
    const uint32_t world = s.Initialiser(2, 16);
    const uint32_t worldWords[5] = {0, 64 | 1u << 17, 528, 16, 272};
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(U32At(b, world + 4 * i), worldWords[i]) << "world word " << i;

    s.Entry(1, 27);
    const uint32_t motion = s.Entry(2, 37);
    EXPECT_EQ(U32At(b, motion + 8), 16u);
    EXPECT_FLOAT_EQ(F32At(b, motion + 20), 0.5f) << "drag";
    const uint32_t relight = s.Entry(3, 28);
    EXPECT_EQ(U32At(b, relight + 24), 736u);
    const uint32_t at = U16At(b, U16At(b, 12) + 2 * 6);
    const uint32_t render = at + U16At(b, at + 4);
    EXPECT_EQ(b[render + 5], 0u) << "unseen";
}

// The tyre smoke's two wheel-contact emitters: the smoke half a particle a metre the contacts
// slide, keeping 0.2 to 0.8 of the contact's velocity and thrown off it by up to 0.3; the grit
// 0.15 a metre, keeping 0.3 to 0.6 and thrown off by 0.5 to 1.5; both within 500 m of the camera.
TEST(EffectData, TheWheelContactEmittersThrowTheirSmokeAndGritAtTheirRates)
{
    const WorldData::Resource smoke = WorldData::TyreSmokeEffect();
    const std::vector<uint8_t>& b = smoke.main;
    const uint32_t table = U16At(b, 12);
    const float want[2][7] = {{0.0f, 250000.0f, 0.5f, 0.2f, 0.8f, 0.0f, 0.3f},
                              {0.0f, 250000.0f, 0.15f, 0.3f, 0.6f, 0.5f, 1.5f}};
    const uint32_t emitters[2] = {0, 2};
    for (uint32_t k = 0; k < 2; ++k)
    {
        const uint32_t at = U16At(b, table + 2 * emitters[k]);
        const uint32_t list = at + U16At(b, at + 2);
        const uint32_t entry = list + U16At(b, list);
        ASSERT_EQ(b[entry + 2], 3u);
        const uint32_t block = list + U16At(b, entry);
        for (uint32_t i = 0; i < 7; ++i)
            EXPECT_EQ(F32At(b, block + 28 + 4 * i), want[k][i]) << "emitter " << emitters[k] << " float " << i;
    }
}

// The searchlight's beam: an aimed effect whose inputs are the ones an aimed emitter writes, one
// emitter that spawns nothing and lives while "IsEmitting" is set, and one light-beam shaft drawn
// from "ConeParams" with the particle material (import 0, offset 0).
TEST(EffectData, TheSearchlightBeamIsAnAimedEffectDrawingOneShaft)
{
    const WorldData::Resource r = WorldData::SearchlightBeamEffect();
    const std::vector<uint8_t>& b = r.main;
    EXPECT_EQ(r.name, "Vfx_SearchlightBeam");
    EXPECT_EQ(r.typeId, 769u);
    EXPECT_EQ(U16At(b, 2), 16u);
    uint32_t valueBytes = 0;
    const std::vector<Name> names = ReadDescriptor(b, 16, U16At(b, 10), &valueBytes);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0].name, "IsEmitting");
    EXPECT_EQ(names[0].type, 0);
    EXPECT_EQ(names[1].name, "ConeParams");
    EXPECT_EQ(names[1].type, 13);
    ExpectLaidOut(names, valueBytes);

    ASSERT_EQ(U16At(b, 0), 1u);
    const uint32_t emitter = U16At(b, U16At(b, 12));
    // The simulation list: one group of one module run once, EmitterNull on "IsEmitting".
    const uint32_t simulation = emitter + U16At(b, emitter + 2);
    EXPECT_EQ(b[simulation + 4], 1);
    EXPECT_EQ(b[simulation + 5], 1);
    EXPECT_EQ(b[simulation + 6], 0) << "no initialisers";
    const uint32_t nullEntry = simulation + U16At(b, simulation);
    EXPECT_EQ(b[nullEntry + 2], 1);
    EXPECT_EQ(U32At(b, simulation + U16At(b, nullEntry)), names[0].handle);
    // The render list: RenderLightBeam with its 45-byte block.
    const uint32_t render = emitter + U16At(b, emitter + 4);
    EXPECT_EQ(b[render + 4], 1);
    EXPECT_EQ(b[render + 5], 1);
    EXPECT_EQ(b[render + 8 + 1], 0) << "run once, not over the particles";
    const uint32_t beamEntry = render + U16At(b, render);
    EXPECT_EQ(b[beamEntry + 2], 44);
    const uint32_t block = render + U16At(b, beamEntry);
    EXPECT_EQ(block % 16, 0u);
    ASSERT_LE(block + 45, b.size());
    float f[4];
    std::memcpy(f, b.data() + block, sizeof f);
    EXPECT_EQ(f[0], 0.9f);
    EXPECT_EQ(f[1], 0.9f);
    EXPECT_EQ(f[2], 0.8f);
    EXPECT_EQ(f[3], 0.35f);
    EXPECT_EQ(U32At(b, block + 16), 0u | 1u << 17) << "the render interface";
    EXPECT_EQ(U32At(b, block + 20), names[1].handle) << "the beam's source";
    EXPECT_EQ(U32At(b, block + 24), 2u) << "the capsule material, the global effects' third import";
    EXPECT_EQ(U32At(b, block + 28), 0u);
    float shape[3];
    std::memcpy(shape, b.data() + block + 32, sizeof shape);
    EXPECT_EQ(shape[0], 55.0f);
    EXPECT_EQ(shape[1], 0.4f);
    EXPECT_EQ(shape[2], 3.0f);
    EXPECT_EQ(b[block + 44], 0) << "pass mode";
}

namespace
{
// The searchlight's light: the record's first handle names its type descriptor, whose second
// word is the animated spot kind; its colour at 32, reach 60 m at 48, cone 14 degrees at 52 and
// intensity 6 at 60; nothing else, no animation.
TEST(EffectData, TheSearchlightLightIsASpotOfItsColourConeAndReach)
{
    const std::vector<WorldData::Resource> records = WorldData::SearchlightLightRecords();
    ASSERT_EQ(records.size(), 2u);
    const WorldData::Resource& type = records[0];
    const WorldData::Resource& light = records[1];
    EXPECT_EQ(type.name, "COP_HEL_SEARCHLIGHT_LIGHT_TYPE");
    ASSERT_EQ(type.main.size(), 32u);
    for (uint32_t w = 0; w < 8; ++w)
        EXPECT_EQ(U32At(type.main, 4 * w), w == 1 ? 0x513B4u : 0u) << w;
    EXPECT_EQ(light.name, "COP_HEL_SEARCHLIGHT_LIGHT");
    ASSERT_EQ(light.main.size(), 80u);
    const std::map<uint32_t, float> floats = {{32, 0.95f}, {36, 0.95f}, {40, 0.85f}, {44, 1.0f},
                                              {48, 60.0f}, {52, 14.0f}, {60, 6.0f}};
    for (uint32_t at = 0; at < 80; at += 4)
    {
        const auto f = floats.find(at);
        EXPECT_EQ(F32At(light.main, at), f != floats.end() ? f->second : 0.0f) << at;
    }
    ASSERT_EQ(light.imports.size(), 1u);
    EXPECT_EQ(light.imports[0].target, type.name);
    EXPECT_EQ(light.imports[0].site, 0u);
    EXPECT_TRUE(light.imports[0].handle);
}

// The rotor's dust: one cone emitter that runs while the effect is on (no burst, 45 a second,
// from a disc 4 m about its place), nearly flat (80 to 90 degrees off its axis), its axis turned
// onto the world's up before the dust goes into the world, drawn as sprites.
TEST(EffectData, TheRotorDustRunsOutAlongTheGroundFromADisc)
{
    const WorldData::Resource dust = WorldData::RotorDustEffect();
    EXPECT_EQ(dust.name, "Vfx_RotorDust");
    EXPECT_EQ(dust.typeId, 0x301u);
    const std::vector<uint8_t>& b = dust.main;
    ASSERT_EQ(U16At(b, 0), 4u);
    const uint32_t at = U16At(b, U16At(b, 12));
    EXPECT_EQ(b[at + 10], 1) << "block storage";
    EXPECT_EQ(U32At(b, at + 12), 16u);
    EXPECT_EQ(U32At(b, at + 16), 192u);
    std::vector<uint8_t> modules;
    ExpectList(b, at + U16At(b, at + 2), &modules);
    ExpectList(b, at + U16At(b, at + 4), &modules);
    EXPECT_EQ(modules, (std::vector<uint8_t>{0, 27, 37, 32, 7, 14, 5, 12, 17, 47}));
    const uint32_t list = at + U16At(b, at + 2);
    const uint32_t cone = list + U16At(b, list + U16At(b, list));
    const std::map<uint32_t, float> want = {{0, 4.0f},   {4, 4.0f},   {8, 0.1f},   {16, 45.0f},
                                            {44, 80.0f}, {48, 82.5f}, {52, 80.0f}, {56, 82.5f}};
    for (const auto& [offset, value] : want)
        EXPECT_EQ(F32At(b, cone + offset), value) << offset;
    EXPECT_EQ(U32At(b, cone + 24), 0u) << "no burst";
    EXPECT_GT(F32At(b, cone + 32), 1.0e6f) << "no end while it flies";
}

// With the rotor's dust, fine motes in the air about the camera: a parametric emitter (no block
// storage, no limit, batches of 16), nothing in its simulation list, and in its render list the
// volume emitter alone in a group run once, whose batches go to the sprites through its one
// initialiser slot. Its parameter block field by field.
TEST(EffectData, TheRotorDustFillsTheAirAboutTheCameraWithMotes)
{
    const std::vector<uint8_t> b = WorldData::RotorDustEffect().main;
    ASSERT_EQ(U16At(b, 0), 4u);
    const uint32_t at = U16At(b, U16At(b, 12) + 2);
    ASSERT_LT(at + 20, b.size());
    EXPECT_EQ(b[at + 10], 8) << "parametric";
    EXPECT_EQ(U32At(b, at + 12), 16u);
    EXPECT_EQ(U32At(b, at + 16), 0u);
    const uint32_t simulation = at + U16At(b, at + 2), render = at + U16At(b, at + 4);
    for (uint32_t k = 4; k < 8; ++k)
        EXPECT_EQ(b[simulation + k], 0) << "simulation list byte " << k;
    // One group of one entry, run once; one initialiser record, one slot.
    EXPECT_EQ(b[render + 4], 1);
    EXPECT_EQ(b[render + 5], 1);
    EXPECT_EQ(b[render + 6], 1);
    EXPECT_EQ(b[render + 7], 1);
    EXPECT_EQ(b[render + 8], 1);
    EXPECT_EQ(b[render + 9], 0);
    const uint32_t entry = render + U16At(b, render);
    EXPECT_EQ(b[entry + 2], 19) << "the volume emitter";
    EXPECT_EQ(b[entry + 3], 0);
    EXPECT_EQ(b[entry + 4], 1);
    EXPECT_EQ(b[entry + 5], 1) << "its result counts";
    const uint32_t record = render + U16At(b, render + 2);
    EXPECT_EQ(b[record + 2], 47) << "drawn as sprites";
    EXPECT_EQ(b[record + 3], 1);
    EXPECT_EQ(b[record + 4], 0);
    std::vector<uint8_t> modules;
    ExpectList(b, render, &modules);
    EXPECT_EQ(modules, (std::vector<uint8_t>{19, 47}));

    const uint32_t volume = render + U16At(b, entry);
    EXPECT_EQ(volume % 16, 0u);
    // The sprites' block follows it, 112 bytes on.
    EXPECT_EQ(render + U16At(b, record), volume + 112);
    const std::map<uint32_t, float> floats = {
        {0, 0.72f},   {4, 0.64f},   {8, 0.52f},  {12, 0.6f},  {16, 0.25f}, {20, 0.06f},
        {24, 0.15f},  {28, 0.5f},   {76, 96.0f}, {80, 8.0f},  {84, 0.012f}, {88, 0.03f},
        {92, 1.5f},   {96, 0.6f},   {108, 0.0f}};
    for (const auto& [offset, value] : floats)
        EXPECT_EQ(F32At(b, volume + offset), value) << offset;
    // SimInterface, RenderInterface, Bindings, "IsEmitting"; then position, colour, rotation,
    // size, age, inverse lifetime and velocity in a block of 16.
    const uint32_t handles[11] = {688 | 2u << 17, 0 | 1u << 17, 4768 | 6u << 17, 84 | 3u << 17, 16, 528, 1232,
                                  1168,           1040,         1104,            272};
    for (uint32_t k = 0; k < 11; ++k)
        EXPECT_EQ(U32At(b, volume + 32 + 4 * k), handles[k]) << 32 + 4 * k;
    // In the air (no ground), alpha alone fading, every scale the first binding.
    for (uint32_t k = 100; k < 108; ++k)
        EXPECT_EQ(b[volume + k], 0) << k;
}
} // namespace

namespace
{
// The words from `at` on, one after another.
void ExpectWords(const std::vector<uint8_t>& b, uint32_t at, const std::vector<uint32_t>& want)
{
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(U32At(b, at + 4 * uint32_t(i)), want[i]) << "word at " << 4 * i;
}

void ExpectFloats(const std::vector<uint8_t>& b, uint32_t block, const std::map<uint32_t, float>& want)
{
    for (const auto& [offset, value] : want)
        EXPECT_FLOAT_EQ(F32At(b, block + offset), value) << "float at " << offset;
}

void ExpectBytes(const std::vector<uint8_t>& b, uint32_t at, const std::vector<uint8_t>& want)
{
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(b[at + i], want[i]) << "byte at " << i;
}

// A binding module's four inputs (kinds, scales) and four outputs (operand slots, operators).
void ExpectBindings(const std::vector<uint8_t>& b, uint32_t block, const std::vector<uint8_t>& kinds,
                    const std::vector<float>& scales, const std::vector<uint8_t>& outputs)
{
    ExpectBytes(b, block + 24, kinds);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(F32At(b, block + 28 + 4 * i), scales[i]) << "scale " << i;
    ExpectBytes(b, block + 84, outputs);
}

constexpr uint32_t kRandomHandle = 4592 | 5u << 17, kBindingsHandle = 4768 | 6u << 17,
                   kSimHandle = 688 | 2u << 17;
constexpr uint32_t kRenderHandle = 0 | 1u << 17, kWheelContactHandle = 144 | 5u << 17;
constexpr uint32_t kVehicleParamsHandle = 96 | 4u << 17;
} // namespace

// The tyre's spin smoke (the smoke's emitter 3): the wheel bindings (the tyre's spin against
// 60 rad/s eased in, an instance's constant, the car's speed against 30 m/s) before the
// wheel-contact-plus emitter, whose count is the spin times the constant (slot 5) and whose speed
// the spin or the speed, the larger (slot 6); puffs from a flat ellipsoid about the hub, within
// about 30 degrees of up, bouncing off the road's plane, swelling, turning, thinning near the
// camera, in the ground's light, drawn on sprite frames.
TEST(EffectData, TheSpinSmokeRisesOffTheHubTheMoreTheFasterTheTyreSpins)
{
    const std::vector<uint8_t> b = WorldData::TyreSmokeEffect().main;
    const SimulationOf s(b, 3);
    ExpectBytes(b, s.list + 4, {2, 9, 5, 5, 2, 0, 7, 1});
    const uint32_t bindings = s.Entry(0, 41);
    ExpectWords(b, bindings,
                {kRandomHandle, kSimHandle, kBindingsHandle, 0, 64 | 1u << 17, kWheelContactHandle});
    ExpectBindings(b, bindings, {18, 9, 5, 0}, {60.0f, 1.0f, 1.0f / 30.0f, 1.0f},
                   {1, 1, 0, 0, 2, 3, 0, 0, 0, 1, 7, 7});
    ExpectBytes(b, bindings + 44, {0, 90, 170, 225, 255, 0, 40, 100, 170, 255});
    ExpectBytes(b, bindings + 54, {153, 170, 200, 230, 255, 0, 64, 128, 191, 255});

    const uint32_t emitter = s.Entry(1, 4);
    const uint32_t entry = s.list + U16At(b, s.list) + 6;
    ExpectBytes(b, entry + 3, {0, 5, 1});
    ExpectWords(b, emitter,
                {kWheelContactHandle, kWheelContactHandle, kVehicleParamsHandle, kWheelContactHandle,
                 84 | 3u << 17, kBindingsHandle, kSimHandle, kRandomHandle, 16, 272, 784});
    ExpectFloats(b, emitter,
                 {{44, 0.0f},
                  {48, 250000.0f},
                  {52, 0.15f},
                  {56, 2.0f},
                  {60, 0.3f},
                  {64, 1.0f},
                  {68, 0.0f},
                  {72, 8.0f},
                  {76, 0.0f},
                  {80, 8.0f},
                  {96, 0.15f},
                  {100, 0.05f},
                  {104, 0.2f},
                  {108, 0.0f}});
    ExpectBytes(b, emitter + 112, {5, 6, 0, 0});
    const uint8_t initialisers[5] = {7, 14, 5, 16, 12};
    for (uint32_t i = 0; i < 5; ++i)
        s.Initialiser(i, initialisers[i]);
    const uint32_t radius = s.Initialiser(1, 14);
    EXPECT_EQ(U32At(b, radius + 8), 1536u) << "the base radius";

    const uint32_t bounce = s.Entry(3, 38);
    ExpectWords(b, bounce, {kSimHandle, kRandomHandle, kVehicleParamsHandle, 16, 272});
    ExpectFloats(
        b, bounce,
        {{20, 0.5f}, {24, 0.7f}, {28, 0.3f}, {32, 0.4f}, {36, 0.3f}, {40, 0.5f}, {44, 0.2f}, {48, 0.4f}});
    const uint32_t swell = s.Entry(5, 36);
    ExpectWords(b, swell, {1040, 1104, 1536, 1168});
    ExpectFloats(b, swell, {{16, 0.2f}, {20, 0.6f}, {24, 1.5f}, {28, 2.4f}});
    ExpectWords(b, s.Entry(6, 30), {kSimHandle, 1296, 1232});
    const uint32_t fade = s.Entry(7, 33);
    ExpectWords(b, fade, {kRenderHandle, 16, 1168, 528, 528});
    ExpectFloats(b, fade,
                 {{32, 1.0f},
                  {44, 0.0f},
                  {48, 1.0f},
                  {60, 1.0f},
                  {64, 1.0f},
                  {76, 0.35f},
                  {80, 0.5f},
                  {84, 2.0f},
                  {88, 60.0f},
                  {96, 4.5f},
                  {100, 40.0f}});
    EXPECT_EQ(b[fade + 92], 1) << "the start grows with the camera's speed";
    ExpectWords(b, s.Entry(8, 35), {kRenderHandle, 784, 528, 528});

    const SimulationOf r(b, 3, true);
    ExpectBytes(b, r.list + 4, {1, 2, 0, 0, 2, 1});
    const uint32_t frames = r.Entry(0, 25);
    ExpectWords(b, frames, {1424, 1040});
    EXPECT_FLOAT_EQ(F32At(b, frames + 8), 0.12f);
    const uint32_t sprite = r.Entry(1, 49);
    ExpectWords(b, sprite, {kRenderHandle, 16, 1040, 1104, 1168, 1232, 528, 1424});
    ExpectBytes(b, sprite + 32, {0, 0, 0, 0});
    // On the atlas: the frames' material, the effects' material resource 3.
    ExpectWords(b, sprite + 40, {3, 0});
}

// The glare of a hit (the sparks' emitter 7): bindings of the hit's intensity, a flicker nine
// times a second and the distance against 60 m before the cone, the halo's radius (0.3 to 0.5 m)
// scaled by the intensity times the flicker (slot 5), the core's (8 to 12 cm) by that times the
// distance (slot 6). The render run takes the points from the effect's frame twice into the
// scratch block, the core lifted 4 cm along the frame's second axis, colours each over the life,
// turns the halo along its drift and draws both.
TEST(EffectData, TheHitsGlareIsAHaloAndACoreDrawnFromTheEffectsFrame)
{
    const std::vector<uint8_t> b = WorldData::SparksEffect().main;
    const SimulationOf s(b, 7);
    ExpectBytes(b, s.list + 4, {2, 4, 4, 4, 2, 0, 2, 1});
    const uint32_t bindings = s.Entry(0, 29);
    ExpectWords(b, bindings, {kRandomHandle, kBindingsHandle, kSimHandle, 0, 64 | 1u << 17, 80 | 2u << 17});
    ExpectBindings(b, bindings, {10, 7, 4, 0}, {1.0f, 9.0f, 1.0f / 60.0f, 1.0f},
                   {1, 5, 0, 0, 2, 3, 0, 0, 0, 0, 7, 7});
    ExpectBytes(b, bindings + 64, {200, 215, 230, 245, 255, 0, 64, 128, 191, 255});
    const uint32_t cone = s.Entry(1, 0);
    EXPECT_EQ(U32At(b, cone + 24), 1u) << "burst";
    ExpectFloats(b, cone, {{16, 14.0f}, {48, 10.0f}, {60, 0.05f}, {64, 0.2f}});
    const uint32_t halo = s.Initialiser(1, 14), core = s.Initialiser(3, 14);
    EXPECT_EQ(U32At(b, halo + 8), 1168u);
    ExpectFloats(b, halo, {{12, 0.3f}, {16, 0.5f}});
    EXPECT_EQ(b[halo + 20], 5);
    EXPECT_EQ(U32At(b, core + 8), 1424u);
    ExpectFloats(b, core, {{12, 0.08f}, {16, 0.12f}});
    EXPECT_EQ(b[core + 20], 6);

    const SimulationOf r(b, 7, true);
    ExpectBytes(b, r.list + 4, {1, 7, 0, 0, 7, 1});
    ExpectWords(b, r.Entry(0, 21), {0, 16, 272, 16 | 1u, 272 | 1u});
    const uint32_t lifted = r.Entry(1, 22);
    ExpectFloats(b, lifted, {{0, -0.70710678f}, {12, 0.70710678f}, {16, 0.0f}, {20, 0.04f}, {24, 0.0f}});
    ExpectWords(b, lifted + 52, {kBindingsHandle, 0, 16, 272, 528 | 1u, 784 | 1u});
    const uint32_t haloColour = r.Entry(2, 23), coreColour = r.Entry(3, 23);
    ExpectWords(b, haloColour, {1040, 1104, 1040 | 1u});
    ExpectFloats(b, haloColour, {{12, 0.3f}, {16, 1.0f}, {20, 0.7f}, {24, 0.35f}, {28, 0.55f}, {60, 0.0f}});
    ExpectWords(b, coreColour, {1040, 1104, 1296 | 1u});
    ExpectFloats(b, coreColour, {{12, 0.4f}, {28, 1.0f}, {32, 1.0f}, {36, 0.9f}, {40, 0.7f}, {44, 0.8f}});
    ExpectWords(b, r.Entry(4, 31), {kRenderHandle, 1552 | 1u, 272 | 1u});
    ExpectWords(b, r.Entry(5, 47), {kRenderHandle, 16 | 1u, 1040, 1104, 1168, 1552 | 1u, 1040 | 1u});
    ExpectWords(b, r.Entry(6, 47), {kRenderHandle, 528 | 1u, 1040, 1104, 1424, 1232, 1296 | 1u});
}

// The shards (the sparks' emitter 2) are folded cards with the frames' material, each on the
// frame its serial number picks and stepping on every tenth of a second (the frame in the float
// stream at 784), grey and fading out over the last 30 percent of their lives.
TEST(EffectData, TheShardsAreGreyFoldedCardsSteppingThroughTheirFrames)
{
    const std::vector<uint8_t> b = WorldData::SparksEffect().main;
    const uint32_t colour = SimulationOf(b, 2).Entry(3, 32);
    ExpectFloats(b, colour,
                 {{16, 0.7f}, {32, 0.62f}, {44, 1.0f}, {48, 0.56f}, {60, 1.0f}, {72, 0.52f}, {76, 0.0f}});
    const SimulationOf r(b, 2, true);
    ExpectBytes(b, r.list + 4, {1, 2, 0, 0, 2, 1});
    const uint32_t frames = r.Entry(0, 25);
    ExpectWords(b, frames, {784, 1040});
    EXPECT_FLOAT_EQ(F32At(b, frames + 8), 0.1f);
    const uint32_t card = r.Entry(1, 43);
    ExpectWords(b, card, {kRenderHandle, 16, 1040, 1104, 1168, 528, 1536, 784});
    ExpectBytes(b, card + 32, {0, 0});
    // No pass value, then the frames' material (resource 3, offset 0).
    ExpectWords(b, card + 36, {0, 3, 0});
}

// The rotor's wash also lifts leaves (emitter 2): the dust's disc, five a second at 2 to 5 m/s,
// tumbling, falling back as they flutter, their shade from a five-key gradient run three times
// over their lives (positions 0, 0.2, 0.45, 0.7, 1) and their opacity from one run once
// (0, 1, 1, 0.9, 0 at 0, 20, 128, 220 and 255 of 255), drawn as folded cards. And grit flecks
// (emitter 3): a parametric volume about the camera, 64 a frame in a box of 10 m, each on the
// frame the volume gives it, in the scene's particle light, drawn with the frames' material.
TEST(EffectData, TheRotorWashLiftsFlutteringLeavesAndGritFlecks)
{
    const std::vector<uint8_t> b = WorldData::RotorDustEffect().main;
    const SimulationOf s(b, 2);
    const uint32_t cone = s.Entry(0, 0);
    ExpectFloats(b, cone, {{0, 4.0f}, {16, 5.0f}, {44, 80.0f}, {56, 82.5f}, {60, 2.0f}, {64, 5.0f}});
    const uint32_t motion = s.Entry(2, 37);
    ExpectFloats(b, motion, {{16, -3.0f}, {20, 0.8f}, {24, 0.6f}, {28, 3.0f}});
    s.Entry(3, 26);
    s.Initialiser(3, 6);
    s.Initialiser(4, 17);
    const SimulationOf r(b, 2, true);
    const uint32_t gradient = r.Entry(0, 24);
    ExpectWords(b, gradient, {1040, 1104, 528, kBindingsHandle});
    ExpectFloats(b, gradient,
                 {{16, 0.3f},
                  {20, 0.4f},
                  {24, 0.15f},
                  {28, 1.0f},
                  {32, 0.15f},
                  {36, 0.1f},
                  {40, 0.05f},
                  {44, 0.0f},
                  {96, 5.0f},
                  {100, 4.0f},
                  {104, 4.0f},
                  {108, 1.0f / 0.3f},
                  {112, 0.0f},
                  {116, -0.8f},
                  {120, -1.8f},
                  {124, -0.7f / 0.3f},
                  {140, 3.0f},
                  {144, 1.0f}});
    ExpectBytes(b, gradient + 128, {0, 255, 255, 230, 0, 0, 20, 128, 220, 255, 0});
    const uint32_t card = r.Entry(1, 42);
    ExpectWords(b, card, {kRenderHandle, 16, 1040, 1104, 1168, 528, 1536});
    ExpectWords(b, card + 36, {0, 0});

    const uint32_t at = U16At(b, U16At(b, 12) + 2 * 3);
    EXPECT_EQ(b[at + 10], 8) << "parametric";
    const SimulationOf f(b, 3, true);
    ExpectBytes(b, f.list + 4, {1, 1, 2, 2, 1, 0});
    const uint32_t volume = f.Entry(0, 20);
    ExpectBytes(b, f.list + U16At(b, f.list) + 3, {0, 2, 1});
    ExpectFloats(b, volume,
                 {{0, 0.45f},
                  {4, 0.4f},
                  {8, 0.32f},
                  {12, 0.45f},
                  {16, 0.4f},
                  {20, 0.2f},
                  {24, 0.1f},
                  {28, 0.3f},
                  {76, 64.0f},
                  {80, 10.0f},
                  {84, 0.003f},
                  {88, 0.008f},
                  {92, 3.0f},
                  {96, 0.9f},
                  {104, 0.0f}});
    ExpectWords(
        b, volume + 32,
        {kSimHandle, kRenderHandle, kBindingsHandle, 84 | 3u << 17, 16, 528, 1232, 1168, 1040, 1104, 1424});
    ExpectBytes(b, volume + 100, {0, 0, 0, 0});
    const uint32_t light = f.Initialiser(0, 34);
    ExpectWords(b, light, {kRenderHandle, 528, 528});
    const uint32_t sprite = f.Initialiser(1, 49);
    ExpectWords(b, sprite, {kRenderHandle, 16, 1040, 1104, 1168, 1232, 528, 1424});
    ExpectWords(b, sprite + 40, {3, 0});
}

// The sprites on atlas frames draw with the frames' material: the atlas raster (128 x 128,
// A8R8G8B8, one level), its sampler state (clamped on all three axes, filtered linearly, no
// mips), the vertex layout that keeps the sub-UV sprites' four texture coordinates (a float3
// position at 0, the byte colour at 12, the float4 u, v, frame, 0 at 16 in slot 6; 32 bytes), a
// pass whose pixel program takes "DiffuseSampler" at stage 0 from the material, and the material
// whose one texture is the atlas read with that state.
TEST(EffectData, TheFramesMaterialCarriesTheAtlasReadClampedAndFilteredLinearly)
{
    const std::vector<WorldData::Resource> records = WorldData::ParticleFrameShaderRecords();
    const auto at = [&](const std::string& name) -> const WorldData::Resource&
    {
        for (const WorldData::Resource& r : records)
            if (r.name == name)
                return r;
        ADD_FAILURE() << name;
        return records[0];
    };
    const WorldData::Resource& atlas = at("VFX_PARTICLE_ATLAS");
    EXPECT_EQ(atlas.typeId, 1u);
    ExpectWords(atlas.main, 12, {21});
    EXPECT_EQ(U16At(atlas.main, 16), 128u);
    EXPECT_EQ(U16At(atlas.main, 18), 128u);
    EXPECT_EQ(atlas.disposable.size(), 4u * 128 * 128);

    const WorldData::Resource& sampler = at("VFX_PARTICLE_ATLAS_SAMPLER");
    EXPECT_EQ(sampler.typeId, 7u);
    ASSERT_EQ(sampler.main.size(), 48u);
    ExpectWords(sampler.main, 0, {3, 3, 3, 2, 2, 0, 0, 1, 0, 0, 0, 1});

    const WorldData::Resource& layout = at("VFX_PARTICLE_FRAME_MESH_LAYOUT");
    EXPECT_EQ(U32At(layout.main, 8), 0x52u) << "semantics 1, 4 and 6";
    EXPECT_EQ(layout.main[12], 3u);
    ExpectWords(layout.main, 16,
                {0x00002000u, 2, 0x01FFFF00u, 0, 0x000C2000u, 8, 0x04FFFF00u, 0, 0x00102000u, 3, 0x06FFFF00u});

    const WorldData::Resource& shader = at("VFX_PARTICLE_FRAME_MESH_SHADER");
    const std::vector<uint8_t>& s = shader.main;
    EXPECT_EQ(s[12], 1u) << "one pass";
    const uint32_t pass = U32At(s, U32At(s, 0));
    EXPECT_EQ(s[pass + 60], 1u) << "one material texture";
    EXPECT_EQ(s[pass + 61], 0u) << "no per-draw sampler";
    EXPECT_EQ(s[pass + 56], 0u) << "the textures' names from the first";
    EXPECT_EQ(s[U32At(s, pass + 48)], 0u) << "at stage 0";
    const uint32_t table = U32At(s, 4);
    const uint32_t name = table + U32At(s, table + 4 + 4 * s[U32At(s, pass + 52)]);
    EXPECT_STREQ(reinterpret_cast<const char*>(s.data() + name), "DiffuseSampler");
    EXPECT_EQ(s[160], 0u) << "drawn at the default technique";

    const WorldData::Resource material = WorldData::ParticleFrameMaterialRecord();
    EXPECT_EQ(material.typeId, 2u);
    ASSERT_EQ(material.main.size(), 60u);
    ExpectWords(material.main, 32, {1, 48, 52, 56, 0});
    ASSERT_EQ(material.imports.size(), 3u);
    const std::pair<uint32_t, std::string> imports[3] = {
        {8, "VFX_PARTICLE_FRAME_MESH_SHADER"}, {52, "VFX_PARTICLE_ATLAS"}, {56, "VFX_PARTICLE_ATLAS_SAMPLER"}};
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(material.imports[i].site, imports[i].first) << i;
        EXPECT_EQ(material.imports[i].target, imports[i].second) << i;
        EXPECT_FALSE(material.imports[i].handle) << i;
    }
}

// The atlas's 16 cells are 16 different blobs: each opaque somewhere and clear along its edge (so
// that a linearly filtered cell takes nothing from its neighbours), no two alike.
TEST(EffectData, TheAtlasCellsAreSixteenDifferentBlobsClearAtTheirEdges)
{
    const std::vector<uint32_t> texels = WorldData::ParticleAtlasTexels();
    ASSERT_EQ(texels.size(), 128u * 128u);
    const auto alpha = [&](uint32_t cell, uint32_t x, uint32_t y)
    { return texels[size_t((cell / 4) * 32 + y) * 128 + (cell % 4) * 32 + x] >> 24; };
    for (uint32_t cell = 0; cell < 16; ++cell)
    {
        uint32_t most = 0;
        for (uint32_t y = 0; y < 32; ++y)
            for (uint32_t x = 0; x < 32; ++x)
            {
                most = std::max(most, alpha(cell, x, y));
                if (x < 2 || y < 2 || x >= 30 || y >= 30)
                {
                    EXPECT_EQ(alpha(cell, x, y), 0u) << "cell " << cell << " at " << x << ", " << y;
                }
            }
        EXPECT_EQ(most, 255u) << "cell " << cell;
        for (uint32_t other = 0; other < cell; ++other)
        {
            uint32_t differing = 0;
            for (uint32_t y = 0; y < 32; ++y)
                for (uint32_t x = 0; x < 32; ++x)
                    differing += std::abs(int(alpha(cell, x, y)) - int(alpha(other, x, y))) > 64 ? 1 : 0;
            EXPECT_GT(differing, 20u) << "cells " << other << " and " << cell;
        }
    }
}
