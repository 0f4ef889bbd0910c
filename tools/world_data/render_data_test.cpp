#include "tools/world_data/render_data.h"

#include "tools/world_data/bundle_bytes.h"
#include "tools/world_data/character_data.h"
#include "tools/world_data/car_select_data.h"
#include "tools/world_data/global_render_data.h"

#include "graphics/graphics_techniques.h"
#include "platform/virtual_memory.h"
#include "render/packets/shader_constant_registry.h"
#include "render/resources/render_resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace render_data_test
{
using WorldData::Bundle;
using WorldData::Resource;

uint32_t Word(const std::vector<uint8_t>& bytes, uint32_t at)
{
    uint32_t v = 0xDEADBEEF;
    if (at + 4 <= bytes.size())
        std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

std::vector<Bundle> RenderBundles()
{
    std::vector<Bundle> all = WorldData::BuildShaderDataSet();
    for (Bundle& b : WorldData::BuildDataSet())
        all.push_back(std::move(b));
    for (Bundle& b : WorldData::BuildGlobalRenderDataSet())
        all.push_back(std::move(b));
    for (Bundle& b : WorldData::BuildCharacterDataSet())
        all.push_back(std::move(b));
    for (Bundle& b : WorldData::BuildRaceCarDataSet())
        all.push_back(std::move(b));
    return all;
}

bool IsRenderType(uint32_t type)
{
    return (type >= 1 && type <= 8) || (type >= 0x50 && type <= 0x53);
}

TEST(RenderData, EveryShaderFileAssembles)
{
    std::string error;
    EXPECT_TRUE(WorldData::CheckShaderSources(&error)) << error;
    const char* files[] = {"blit.psa", "blit_alpha.psa", "blit_gamma.psa", "blit_luminance.psa",
                           "blob_shadow.psa", "composite.psa", "composite_nofog.psa", "driver_opaque.psa",
                           "driver_opaque.vsa", "gaussian_blur.psa", "gbuffer_clear.psa", "groundcover.psa",
                           "groundcover.vsa", "key_light.psa", "key_light_shadow.psa", "key_light_single.psa",
                           "light_headlight.psa", "light_quad.vsa", "light_quad_point1.psa", "light_quad_point2.psa", "light_quad_point3.psa",
                           "light_quad_point4.psa", "light_quad_spot1.psa", "light_quad_spot2.psa", "light_quad_spot3.psa",
                           "light_quad_spot4.psa", "light_volume.vsa", "luminance_adapt.psa", "luminance_average.psa", "luminance_constants.psa",
                           "particle.vsa", "particle_capsule.psa", "particle_capsule.vsa", "particle_chunk.psa", "particle_chunk.vsa", "particle_fade.psa",
                           "particle_fade.vsa", "particle_frame.psa", "particle_frame.vsa", "screen_far.vsa", "screen_quad.vsa", "sky.psa", "sky.vsa",
                           "text.psa", "text.vsa", "text_effect.psa", "ui_generic.psa", "ui_video.psa", "vehicle_forward.psa",
                           "world_gbuffer.psa", "world_gbuffer.vsa", "world_uv.vsa", "world_zonly.psa",
                           "world_zonly.vsa"};
    ASSERT_EQ(WorldData::ShaderSourceFiles().size(), std::size(files));
    for (size_t i = 0; i < std::size(files); ++i)
    {
        EXPECT_STREQ(WorldData::ShaderSourceFiles()[i].file, files[i]);
        std::vector<uint32_t> words;
        ASSERT_TRUE(WorldData::AssembleShaderFile(files[i], &words, &error)) << error;
        // The model's version token: vs_3_0 or ps_3_0, and the end token last.
        ASSERT_GE(words.size(), 2u);
        EXPECT_EQ(words[0], files[i][std::strlen(files[i]) - 3] == 'v' ? 0xFFFE0300u : 0xFFFF0300u) << files[i];
        EXPECT_EQ(words.back(), 0x0000FFFFu) << files[i];
    }
}

TEST(RenderData, AFileThatDoesNotAssembleIsNamedWithItsLineAndColumn)
{
    std::vector<uint32_t> words{1, 2};
    std::string error;
    EXPECT_FALSE(WorldData::AssembleShaderText("broken.psa", "ps_3_0\nmov oC0, c0\nfrobnicate r0, r1\n", &words, &error));
    EXPECT_EQ(error.rfind("shaders/broken.psa: line 3, column 1: expected ", 0), 0u) << error;
    EXPECT_TRUE(words.empty());
    EXPECT_FALSE(WorldData::AssembleShaderFile("missing.vsa", &words, &error));
    EXPECT_EQ(error, "shaders/missing.vsa: no such file");
}

// Every constant and sampler a program names is one the renderer binds: the per-draw set, the
// techniques' globals, or a sampler id.
TEST(RenderData, EveryConstantAndSamplerNameIsOneTheRendererKnows)
{
    ShaderConstantRegistry& constants = GetShaderConstantRegistry();
    SamplerRegistry& samplers = GetSamplerRegistry();
    constants.Reset();
    samplers.Reset();
    ASSERT_TRUE(RegisterGraphicsVocabulary(GetTechniqueNameTable(), constants, samplers));
    uint32_t named = 0;
    for (const WorldData::ShaderSourceFile& f : WorldData::ShaderSourceFiles())
        for (const WorldData::ShaderConstantLine& c : WorldData::ShaderConstantLines(f.text))
        {
            ++named;
            if (c.type == "sampler")
                EXPECT_NE(samplers.FindByName(c.name.c_str()), 0xFF) << f.file << ": " << c.name;
            else
                EXPECT_GE(constants.Find(c.name.c_str()), 0) << f.file << ": " << c.name;
        }
    EXPECT_GT(named, 0u);
    // The check itself: a name no registry has is refused.
    EXPECT_LT(constants.Find("worldViewProjection"), 0);
    const auto lines = WorldData::ShaderConstantLines(".constant a float4 c0 4\n// .constant b\n.constant s sampler s0 1\n");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].name, "a");
    EXPECT_EQ(lines[0].type, "float4");
    EXPECT_EQ(lines[1].name, "s");
    EXPECT_EQ(lines[1].type, "sampler");
}

// Each render record of every bundle as the game's own checks take it from its blocks in low
// memory.
TEST(RenderData, EveryRenderRecordFitsItsBlocksByTheGamesCheck)
{
    uint32_t checked = 0;
    for (const Bundle& b : RenderBundles())
        for (const Resource& r : b.resources)
        {
            if (!IsRenderType(r.typeId))
                continue;
            const uint32_t mainBytes = WorldData::Align16(uint32_t(r.main.size()));
            const uint32_t total = mainBytes + uint32_t(r.disposable.size());
            auto* low = static_cast<uint8_t*>(platform::AllocateLow(total));
            ASSERT_NE(low, nullptr);
            std::memcpy(low, r.main.data(), r.main.size());
            if (!r.disposable.empty())
                std::memcpy(low + mainBytes, r.disposable.data(), r.disposable.size());
            const RenderBlocks blocks{uint32_t(uintptr_t(low)), uint32_t(r.main.size()),
                                      r.disposable.empty() ? 0u : uint32_t(uintptr_t(low + mainBytes)),
                                      uint32_t(r.disposable.size())};
            EXPECT_TRUE(ValidateRenderRecord(r.typeId, blocks)) << b.path << ": " << r.name;
            // And the load's own check, which then turns its offsets into addresses.
            const int32_t bases[4] = {int32_t(blocks.main), int32_t(blocks.disposable), 0, 0};
            const uint32_t sizes[4] = {blocks.mainSize, blocks.disposableSize, 0, 0};
            std::vector<uint8_t> stored(low, low + r.main.size());
            EXPECT_TRUE(CheckAndResolveRenderRecord(r.typeId, low, bases, sizes)) << b.path << ": " << r.name;
            MovedRenderRecord(low, nullptr);
            std::memcpy(low, stored.data(), stored.size());
            // A program's code without its end token is refused: the check reads the code.
            if (r.typeId == 8)
            {
                const RenderBlocks cut{blocks.main, blocks.mainSize, blocks.disposable, blocks.disposableSize - 4};
                EXPECT_FALSE(ValidateRenderRecord(r.typeId, cut)) << b.path << ": " << r.name;
            }
            platform::Release(low, total);
            ++checked;
        }
    EXPECT_GT(checked, 0u);
}

const char* Text(const Resource& r, uint32_t at)
{
    return reinterpret_cast<const char*>(r.main.data() + at);
}

const Resource* Named(const Bundle& b, const std::string& name)
{
    for (const Resource& r : b.resources)
        if (r.name == name)
            return &r;
    return nullptr;
}

// The nine shader bundles the renderer can ask for (three shadow levels, each without a readable
// depth format, with INTZ or DF24, and with RAWZ), each with the world's opaque passes and the
// car's under the technique names the renderer matches; only the car's depth passes differ,
// absent where there are no shadows (bundles 0, 3 and 6).
TEST(RenderData, TheShaderBundlesCarryTheWorldsAndTheCarsPassesAtTheirTechniques)
{
    const std::vector<Bundle> bundles = WorldData::BuildShaderDataSet();
    ASSERT_EQ(bundles.size(), 9u);
    const char* paths[9] = {"SHADERS0.BNDL", "SHADERS1.BNDL", "SHADERS2.BNDL", "SHADERS3.BNDL", "SHADERS4.BNDL",
                            "SHADERS5.BNDL", "SHADERS6.BNDL", "SHADERS7.BNDL", "SHADERS8.BNDL"};
    struct Pass
    {
        const char* name;
        std::vector<uint32_t> techniques;
    };
    const std::vector<Pass> world = {{"GBuffer", {13, 14, 15, 16, 17}}, {"ZOnly", {1, 4}}};
    const std::vector<Pass> car = {{"Default", {0, 2, 5, 8}},
                                   {"ZOnlyVehicleSkinnedOpaqueSingleSided", {3}},
                                   {"ZOnlyVehicleDamagedOpaqueSingleSided", {6}},
                                   {"ZOnlyVehicleSkinnedDamagedOpaqueSingleSided", {9}}};
    for (uint32_t i = 0; i < 9; ++i)
    {
        SCOPED_TRACE(paths[i]);
        EXPECT_EQ(bundles[i].path, paths[i]);
        EXPECT_TRUE(bundles[i].compressed);
        const struct
        {
            const char* resource;
            const char* name;
            std::vector<Pass> passes;
        } shaders[] = {{"WORLD_OPAQUE_MESH_SHADER", "World_Opaque", world},
                       {"VEHICLE_OPAQUE_MESH_SHADER", "Vehicle_Body_Opaque",
                        i == 0 || i == 3 || i == 6 ? std::vector<Pass>{car[0]} : car}};
        for (const auto& want : shaders)
        {
            const Resource* shader = Named(bundles[i], want.resource);
            ASSERT_NE(shader, nullptr) << want.resource;
            EXPECT_EQ(shader->typeId, 0x53u);
            EXPECT_STREQ(Text(*shader, Word(shader->main, 8)), want.name);
            ASSERT_EQ(shader->main[12], want.passes.size()) << want.resource;
            for (uint32_t t = 0; t < 48; ++t)
            {
                uint32_t stored = 255;
                for (uint32_t p = 0; p < want.passes.size(); ++p)
                    for (uint32_t listed : want.passes[p].techniques)
                        if (listed == t)
                            stored = p;
                EXPECT_EQ(shader->main[160 + t], stored) << want.resource << " technique " << t;
            }
            for (uint32_t p = 0; p < want.passes.size(); ++p)
            {
                const uint32_t pass = Word(shader->main, Word(shader->main, 0) + 4 * p);
                EXPECT_STREQ(Text(*shader, Word(shader->main, pass + 64)), want.passes[p].name);
                // The single-sided depth passes cull the faces turned away; the rest none.
                const std::string suffix = p == 0 ? "" : std::to_string(p);
                const Resource* state = Named(bundles[i], std::string(want.resource).replace(
                                                              std::string(want.resource).find("SHADER"), 6, "STATE" + suffix));
                ASSERT_NE(state, nullptr);
                const uint32_t raster = Word(state->main, 8);
                EXPECT_EQ(Word(state->main, raster + 4), want.passes[p].name[0] == 'Z' && want.resource[0] == 'V' ? 2u : 1u)
                    << want.passes[p].name;
            }
        }
    }
}

// Each pass lists every constant its programs name as a per-draw value, by its index in the
// shader's name table, and every sampler as a per-draw binding at the stage its program gives.
TEST(RenderData, APassListsItsProgramsConstantsAndSamplersByName)
{
    const Resource* shader = nullptr;
    const std::vector<Bundle> bundles = WorldData::BuildShaderDataSet();
    shader = Named(bundles[1], "WORLD_OPAQUE_MESH_SHADER");
    ASSERT_NE(shader, nullptr);
    const std::vector<uint8_t>& b = shader->main;
    const uint32_t table = Word(b, 4);
    const auto name = [&](uint32_t index) { return std::string(Text(*shader, table + Word(b, table + 4 + 4 * index))); };
    const struct
    {
        std::vector<std::string> vertex, pixel;
    } want[2] = {{{"world", "ViewProjectionModified"}, {}}, {{"world", "ViewProjectionModified"}, {}}};
    for (uint32_t p = 0; p < 2; ++p)
    {
        const uint32_t pass = Word(b, Word(b, 0) + 4 * p);
        for (uint32_t side = 0; side < 2; ++side)
        {
            const std::vector<std::string>& names = side == 0 ? want[p].vertex : want[p].pixel;
            // Groups 1 and 3 empty, group 2 all of them.
            EXPECT_EQ(b[pass + 30 + 3 * side], 0u);
            EXPECT_EQ(b[pass + 31 + 3 * side], names.size());
            EXPECT_EQ(b[pass + 32 + 3 * side], 0u);
            for (uint32_t i = 0; i < names.size(); ++i)
                EXPECT_EQ(name(b[Word(b, pass + 4 * side) + i]), names[i]) << "pass " << p << " side " << side;
            if (!names.empty())
            {
                EXPECT_NE(Word(b, pass + 8 + 4 * side), 0u);
                EXPECT_NE(Word(b, pass + 16 + 4 * side), 0u);
            }
        }
        EXPECT_EQ(b[pass + 61], 0u);
    }
    EXPECT_EQ(Word(b, table), 2u);
}

// A stored vertex layout, word for word: the head (word 0 stays 0 until the load sets it, the
// declaration, the semantic mask, the element count), then per element its stream and stride,
// its offset, its type, its usage and usage index left to the semantic table with its semantic,
// and its class.
TEST(RenderData, EachVertexLayoutIsStoredWithItsStreamsStrideOnEveryElement)
{
    const struct
    {
        const char* name;
        std::vector<uint32_t> words;
    } layouts[] = {
        // The screen quads: a float3 position and a float2 texture coordinate, 20 bytes.
        {"GLOBAL_BLIT_MESH_LAYOUT",
         {0, 0, 0x42, 2,                              //
          0x00001400u, 2, 0x01FFFF00u, 0,             //
          0x000C1400u, 1, 0x06FFFF00u, 0}},
        // The sky dome: two float3s, 24 bytes.
        {"GLOBAL_SKY_MESH_LAYOUT",
         {0, 0, 0x42, 2,                              //
          0x00001800u, 2, 0x01FFFF00u, 0,             //
          0x000C1800u, 2, 0x06FFFF00u, 0}},
        // The world's meshes: position, DEC3N normal, texture coordinate and colour, 28 bytes.
        {"WORLD_OPAQUE_MESH_LAYOUT",
         {0, 0, 0x5A, 4,                              //
          0x00001C00u, 2, 0x01FFFF00u, 0,             //
          0x000C1C00u, 14, 0x03FFFF00u, 0,            //
          0x00101C00u, 1, 0x06FFFF00u, 0,             //
          0x00181C00u, 4, 0x04FFFF00u, 0}},
    };
    const std::vector<Bundle> bundles = WorldData::BuildShaderDataSet();
    ASSERT_FALSE(bundles.empty());
    for (const auto& want : layouts)
    {
        SCOPED_TRACE(want.name);
        const Resource* layout = Named(bundles[0], want.name);
        ASSERT_NE(layout, nullptr);
        EXPECT_EQ(layout->typeId, 3u);
        ASSERT_EQ(layout->main.size(), 4 * want.words.size());
        for (uint32_t i = 0; i < want.words.size(); ++i)
            EXPECT_EQ(Word(layout->main, 4 * i), want.words[i]) << "word " << i;
        EXPECT_TRUE(layout->disposable.empty());
    }
}

// A slanted quad: its four corners as given, the normal of its first two edges' cross product
// packed as DEC3N, its texture coordinate the corner's distance along each edge in repeats of
// `tile`, the colour on every corner, and two triangles after the vertices already there.
TEST(RenderData, AQuadKeepsItsCornersAndTakesTheNormalOfItsEdges)
{
    WorldData::MeshSource mesh;
    mesh.format = WorldData::VertexFormat::Textured;
    const float before[3] = {-4.0f, 0.5f, 9.0f};
    const float normal[3] = {0.0f, 1.0f, 0.0f};
    WorldData::AddVertex(&mesh, before, normal, 0.0f, 0.0f, 0xFFFFFFFFu);
    // Edges (2, 1, 2) and (4, -4, -2): 3 m and 6 m long, at right angles; their cross product
    // (6, 12, -12) is 18 long, so the normal is (1/3, 2/3, -2/3): codes 170, 341 and -341.
    const float corners[4][3] = {{1.5f, -0.25f, 3.0f}, {3.5f, 0.75f, 5.0f}, {7.5f, -3.25f, 3.0f}, {5.5f, -4.25f, 1.0f}};
    WorldData::AddQuad(&mesh, corners, 0x80C04020u, 1.5f);
    ASSERT_EQ(mesh.VertexCount(), 5u);
    const float uv[4][2] = {{0.0f, 0.0f}, {2.0f, 0.0f}, {2.0f, 4.0f}, {0.0f, 4.0f}};
    const uint32_t packedNormal = 170u | 341u << 10 | 683u << 20;
    EXPECT_EQ(packedNormal, 0x2AB554AAu);
    const auto f32 = [&](uint32_t at)
    {
        float v;
        std::memcpy(&v, mesh.vertices.data() + at, 4);
        return v;
    };
    for (uint32_t c = 0; c < 4; ++c)
    {
        SCOPED_TRACE(c);
        const uint32_t at = (1 + c) * 28;
        for (uint32_t k = 0; k < 3; ++k)
            EXPECT_EQ(f32(at + 4 * k), corners[c][k]) << k;
        EXPECT_EQ(Word(mesh.vertices, at + 12), packedNormal);
        EXPECT_EQ(f32(at + 16), uv[c][0]);
        EXPECT_EQ(f32(at + 20), uv[c][1]);
        EXPECT_EQ(Word(mesh.vertices, at + 24), 0x80C04020u);
    }
    EXPECT_EQ(mesh.indices, (std::vector<uint16_t>{1, 2, 3, 1, 3, 4}));
}

std::map<std::string, std::string> FolderFiles(const std::filesystem::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        if (e.is_regular_file())
        {
            std::ifstream in(e.path(), std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            files[std::filesystem::relative(e.path(), folder).string()] = bytes.str();
        }
    return files;
}

TEST(RenderData, TheShaderBundlesAreTheSameBytesOnEveryRun)
{
    const std::filesystem::path base = std::filesystem::temp_directory_path() /
                                       ("render_data_test_" + std::to_string(::getpid()));
    std::string error;
    for (const char* run : {"a", "b"})
        ASSERT_TRUE(WorldData::WriteShaderData((base / run).string(), &error)) << error;
    const auto a = FolderFiles(base / "a");
    const auto b = FolderFiles(base / "b");
    EXPECT_EQ(a.size(), 9u);
    EXPECT_TRUE(a == b);
    std::filesystem::remove_all(base);
}
} // namespace render_data_test
