#include "tools/world_data/global_render_data.h"

#include "tools/world_data/bundle_bytes.h"
#include "tools/world_data/mesh_test_support.h"

#include "effects/text/string_renderer.h"
#include "graphics/graphics_renderer.h"
#include "resource/loader/resource_id.h"

#include <algorithm>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace global_render_data_test
{
using WorldData::Bundle;
using WorldData::Resource;
using mesh_test::Float;
using mesh_test::Word;

const Resource* Named(const Bundle& b, const std::string& name)
{
    for (const Resource& r : b.resources)
        if (r.name == name)
            return &r;
    return nullptr;
}

uint64_t GameId(const char* name)
{
    return ResourceId::FromName(name).Value();
}

// The names the renderer and the string renderer ask for, row by row, each written once in its
// dictionary under the id the game makes of it: the three textures in the texture dictionary, the
// 35 materials and the seven text materials in the material dictionary.
TEST(GlobalRenderData, EveryNameTheRendererAsksForIsWrittenOnceUnderItsId)
{
    const std::vector<Bundle> bundles = WorldData::BuildGlobalRenderDataSet();
    ASSERT_EQ(bundles.size(), 3u);
    EXPECT_EQ(bundles[0].path, "GLOBALTEXTUREDICTIONARY.BIN");
    EXPECT_EQ(bundles[1].path, "GLOBALMATERIALDICTIONARY.BNDL");
    EXPECT_EQ(bundles[2].path, "POSTFX/POSTFX.BNDL");
    for (const Bundle& b : bundles)
        EXPECT_TRUE(b.compressed) << b.path;
    const GlobalResourceName* names = GlobalResourceNames();
    std::vector<std::pair<std::string, const Bundle*>> wanted;
    for (uint32_t i = 0; i < kGlobalResourceCount; ++i)
    {
        // Table 18 the textures, 17 the materials.
        EXPECT_EQ(names[i].table, i < 3 ? 18u : 17u) << i;
        wanted.push_back({names[i].name, i < 3 ? &bundles[0] : &bundles[1]});
    }
    for (uint32_t i = 0; i < kTextMaterialCount; ++i)
        wanted.push_back({kTextMaterialNames[i], &bundles[1]});
    ASSERT_EQ(WorldData::GlobalMaterials().size(), 42u);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(wanted[i].first, WorldData::kGlobalTextureNames[i]);
    for (uint32_t i = 0; i < 42; ++i)
        EXPECT_EQ(wanted[3 + i].first, WorldData::GlobalMaterials()[i].name) << i;
    EXPECT_EQ(bundles[0].resources.size(), 3u);
    // And the UI's three materials after them.
    EXPECT_EQ(bundles[1].resources.size(), 42u + 3u);
    for (const auto& [name, bundle] : wanted)
    {
        uint32_t found = 0;
        for (const Resource& r : bundle->resources)
            if (WorldData::ResourceIdOf(r) == GameId(name.c_str()))
            {
                ++found;
                EXPECT_EQ(r.typeId, bundle == &bundles[0] ? 1u : 2u) << name;
            }
        EXPECT_EQ(found, 1u) << name;
    }
    // One the Part names, by its id as the game hashes it.
    EXPECT_EQ(GameId("gamedb://vornex/GlobalMaterials/Blit2D?ID=263003"),
              WorldData::ResourceIdOf(bundles[1].resources[1]));
}

// Each material names a shader every shader bundle carries, whose stored pass is drawn at the
// technique its caller uses: the G-buffer clear at 13 ("GBuffer"), the UI's materials at the UI's
// techniques 10 and 11 and the video's pass at 12, every other at 0 ("Default").
TEST(GlobalRenderData, EveryMaterialsShaderIsInEveryShaderBundleAtItsCallersTechnique)
{
    const Bundle dictionary = WorldData::BuildGlobalRenderDataSet()[1];
    for (const Bundle& shaders : WorldData::BuildShaderDataSet())
        for (const Resource& material : dictionary.resources)
        {
            SCOPED_TRACE(shaders.path + ": " + material.name);
            ASSERT_EQ(material.imports.size(), 1u);
            EXPECT_EQ(material.imports[0].site, 8u);
            EXPECT_FALSE(material.imports[0].handle);
            EXPECT_EQ(Named(dictionary, material.imports[0].target), nullptr) << "not in the dictionary's table";
            const Resource* shader = Named(shaders, material.imports[0].target);
            ASSERT_NE(shader, nullptr);
            EXPECT_EQ(shader->typeId, 0x53u);
            const bool clear = material.name.find("ClearGBuffer") != std::string::npos;
            const bool ui = material.name.find("/Plisk") != std::string::npos;
            if (ui)
            {
                // The plain and masked techniques draw the generic pass, the video its own.
                for (uint32_t technique : {10u, 11u})
                    EXPECT_EQ(shader->main[160 + technique], 0u) << technique;
                EXPECT_EQ(shader->main[160 + 12], 1u);
                EXPECT_EQ(shader->main[160], 255u);
                EXPECT_EQ(shader->main[160 + 13], 255u);
                continue;
            }
            EXPECT_EQ(shader->main[160 + (clear ? 13 : 0)], 0u);
            EXPECT_EQ(shader->main[160 + (clear ? 0 : 13)], 255u);
            const uint32_t pass = Word(shader->main, Word(shader->main, 0));
            EXPECT_STREQ(reinterpret_cast<const char*>(shader->main.data() + Word(shader->main, pass + 64)),
                         clear ? "GBuffer" : "Default");
        }
}

// How the passes write, by the material state of the shader's pass (blend block at 32, depth at
// 80, rasterizer at 148): the screen copies and the composite neither test nor write depth; the
// G-buffer clear, the sky and the blob test it without writing; the text and the UI blend over
// what is there, the light volumes and the local lights' full-screen quads add to it.
TEST(GlobalRenderData, EachGlobalPassWritesAsItsPassNeeds)
{
    const Bundle shaders = WorldData::BuildShaderDataSet()[1];
    const struct
    {
        const char* state;
        uint32_t blend;    // the blend word, both halves
        uint32_t blending; // on
        uint32_t depthTest, depthWrite;
    } want[] = {{"GLOBAL_BLIT_MESH_STATE", 0x01220122u, 0, 0, 0},
                {"GLOBAL_COMPOSITE_MESH_STATE", 0x01220122u, 0, 0, 0},
                {"GLOBAL_COMPOSITE_DEPTHWRITE_MESH_STATE", 0x01220122u, 0, 1, 1},
                {"GLOBAL_CLEAR_GBUFFER_MESH_STATE", 0x01220122u, 0, 1, 0},
                {"GLOBAL_SKY_MESH_STATE", 0x01220122u, 0, 1, 0},
                {"GLOBAL_BLOB_SHADOW_MESH_STATE", 0x06250625u, 1, 1, 0},
                {"GLOBAL_TEXT_MESH_STATE", 0x06250625u, 1, 0, 0},
                {"GLOBAL_TEXT_ADDITIVE_MESH_STATE", 0x02250225u, 1, 0, 0},
                {"GLOBAL_UI_MESH_STATE", 0x06250625u, 1, 0, 0},
                {"GLOBAL_UI_MESH_STATE1", 0x06250625u, 1, 0, 0},
                {"GLOBAL_LIGHT_VOLUME_MESH_STATE", 0x02250225u, 1, 1, 0},
                {"GLOBAL_LIGHT_VOLUME_MESH_STATE1", 0x02250225u, 1, 1, 0},
                {"GLOBAL_LIGHT_POINT1_MESH_STATE", 0x02250225u, 1, 1, 0},
                {"GLOBAL_LIGHT_POINT4_MESH_STATE1", 0x02250225u, 1, 1, 0},
                {"GLOBAL_LIGHT_SPOT2_MESH_STATE", 0x02250225u, 1, 1, 0},
                {"GLOBAL_LIGHT_SPOT3_MESH_STATE1", 0x02250225u, 1, 1, 0}};
    for (const auto& w : want)
    {
        const Resource* state = Named(shaders, w.state);
        ASSERT_NE(state, nullptr) << w.state;
        EXPECT_EQ(Word(state->main, 32), w.blend) << w.state;
        EXPECT_EQ(Word(state->main, 32 + 24), w.blending) << w.state;
        EXPECT_EQ(Word(state->main, 80 + 48), w.depthTest) << w.state;
        EXPECT_EQ(Word(state->main, 80 + 52), w.depthWrite) << w.state;
        EXPECT_EQ(Word(state->main, 148 + 4), 1u) << w.state << ": no face culled";
    }
}

// Each local light's shader, as the light buffer pass draws it: its volume (a sphere or a cone
// about one light, techniques 0 and 25) through the volume's vertex program with the one-light
// program of its kind, and its full-screen quad (23 and 24) through the quad's vertex program
// with the program of its kind and count; each side names its constants, the pixel side samples
// the normals at stage 0 and the depth at stage 1.
TEST(GlobalRenderData, EachLocalLightDrawsItsVolumeAndItsQuadWithTheProgramsOfItsKindAndCount)
{
    const Bundle shaders = WorldData::BuildShaderDataSet()[1];
    const std::vector<std::string> one = {"deferred_common", "inverseViewProj", "deferred_lightPosition",
                                          "deferred_lightColour"};
    const std::vector<std::string> oneSpot = {"deferred_common", "inverseViewProj", "deferred_lightPosition",
                                              "deferred_lightColour", "deferred_lightDirection"};
    const std::vector<std::string> many = {"deferred_common", "inverseViewProj", "deferred_lightPositions",
                                           "deferred_lightColours"};
    const std::vector<std::string> manySpot = {"deferred_common", "inverseViewProj",
                                               "deferred_lightPositions", "deferred_lightColours",
                                               "deferred_lightDirections"};
    // The headlight beam: the projector's matrix and the attenuation polynomial besides.
    const std::vector<std::string> beam = {"deferred_common",     "inverseViewProj",      "deferred_lightPosition",
                                           "deferred_lightColour", "deferred_attenuation",
                                           "deferred_lightProjectionMatrix"};
    const struct
    {
        const char* prefix;
        const char* name;
        const char* volumePixel;
        const std::vector<std::string>* volumeConstants;
        const char* quadPixel;
        const std::vector<std::string>* quadConstants;
    } want[] = {
        {"GLOBAL_LIGHT_POINT1", "Global_LightBuffer_Point", "light_quad_point1.psa", &one,
         "light_quad_point1.psa", &one},
        {"GLOBAL_LIGHT_POINT2", "Global_LightBuffer_Point2", "light_quad_point1.psa", &one,
         "light_quad_point2.psa", &many},
        {"GLOBAL_LIGHT_POINT3", "Global_LightBuffer_Point3", "light_quad_point1.psa", &one,
         "light_quad_point3.psa", &many},
        {"GLOBAL_LIGHT_POINT4", "Global_LightBuffer_Point4", "light_quad_point1.psa", &one,
         "light_quad_point4.psa", &many},
        {"GLOBAL_LIGHT_SPOT1", "Global_LightBuffer_Cone", "light_quad_spot1.psa", &oneSpot,
         "light_quad_spot1.psa", &oneSpot},
        {"GLOBAL_LIGHT_SPOT2", "Global_LightBuffer_Cone2", "light_quad_spot1.psa", &oneSpot,
         "light_quad_spot2.psa", &manySpot},
        {"GLOBAL_LIGHT_SPOT3", "Global_LightBuffer_Cone3", "light_quad_spot1.psa", &oneSpot,
         "light_quad_spot3.psa", &manySpot},
        {"GLOBAL_LIGHT_SPOT4", "Global_LightBuffer_Cone4", "light_quad_spot1.psa", &oneSpot,
         "light_quad_spot4.psa", &manySpot},
        {"GLOBAL_LIGHT_VOLUME", "Global_LightBuffer_Volume", "light_headlight.psa", &beam, "light_headlight.psa",
         &beam},
    };
    const auto programWords = [&shaders](const std::string& name)
    {
        std::vector<uint32_t> words;
        if (const Resource* r = Named(shaders, name))
            for (size_t at = 0; at + 4 <= r->disposable.size(); at += 4)
                words.push_back(Word(r->disposable, uint32_t(at)));
        return words;
    };
    const auto fileWords = [](const char* file)
    {
        std::vector<uint32_t> words;
        std::string error;
        EXPECT_TRUE(WorldData::AssembleShaderFile(file, &words, &error)) << error;
        return words;
    };
    for (const auto& w : want)
    {
        SCOPED_TRACE(w.prefix);
        const Resource* shader = Named(shaders, std::string(w.prefix) + "_MESH_SHADER");
        ASSERT_NE(shader, nullptr);
        const std::vector<uint8_t>& b = shader->main;
        const uint32_t table = Word(b, 4);
        const auto text = [&](uint32_t at)
        { return std::string(reinterpret_cast<const char*>(b.data() + at)); };
        const auto name = [&](uint32_t index) { return text(table + Word(b, table + 4 + 4 * index)); };
        EXPECT_EQ(text(Word(b, 8)), w.name);
        ASSERT_EQ(b[12], 2u); // the pass count
        for (uint32_t t = 0; t < 48; ++t)
        {
            const uint8_t pass = t == 0 || t == 25 ? 0 : t == 23 || t == 24 ? 1 : 255;
            EXPECT_EQ(b[160 + t], pass) << "technique " << t;
        }
        const struct
        {
            const char* name;
            const char* vertexProgram;
            const char* pixelProgram;
            std::vector<std::string> vertex;
            const std::vector<std::string>& pixel;
        } passes[2] = {{"Default",
                        "light_volume.vsa",
                        w.volumePixel,
                        {"world", "ViewProjectionModified"},
                        *w.volumeConstants},
                       {"FullScreen", "light_quad.vsa", w.quadPixel, {"deferred_common"}, *w.quadConstants}};
        for (uint32_t p = 0; p < 2; ++p)
        {
            SCOPED_TRACE(passes[p].name);
            const uint32_t pass = Word(b, Word(b, 0) + 4 * p);
            EXPECT_EQ(text(Word(b, pass + 64)), passes[p].name);
            for (uint32_t side = 0; side < 2; ++side)
            {
                const std::vector<std::string>& names = side == 0 ? passes[p].vertex : passes[p].pixel;
                ASSERT_EQ(b[pass + 31 + 3 * side], names.size()) << "side " << side;
                for (uint32_t i = 0; i < names.size(); ++i)
                    EXPECT_EQ(name(b[Word(b, pass + 4 * side) + i]), names[i]) << "side " << side;
            }
            ASSERT_EQ(b[pass + 61], 2u);
            EXPECT_EQ(name(b[Word(b, pass + 52)]), "deferred_normalBufferSampler");
            EXPECT_EQ(name(b[Word(b, pass + 52) + 1]), "deferred_depthBufferSampler");
            const std::string n = p == 0 ? "" : "1";
            EXPECT_EQ(programWords(std::string(w.prefix) + "_MESH_VP" + n),
                      fileWords(passes[p].vertexProgram));
            EXPECT_EQ(programWords(std::string(w.prefix) + "_MESH_PP" + n),
                      fileWords(passes[p].pixelProgram));
        }
    }
}

// The materials' table holds 128 entries in 16,384 bytes with no DISPOSABLE block: the dictionary
// fits it with its import records.
TEST(GlobalRenderData, TheMaterialDictionaryFitsTheMaterialsTable)
{
    const Bundle dictionary = WorldData::BuildGlobalRenderDataSet()[1];
    uint32_t bytes = 0;
    for (const Resource& r : dictionary.resources)
    {
        EXPECT_TRUE(r.disposable.empty()) << r.name;
        bytes += WorldData::Align16(WorldData::ImportOffsetOf(r) + 16 * uint32_t(r.imports.size()));
    }
    EXPECT_LE(dictionary.resources.size(), 128u);
    EXPECT_LE(bytes, 16384u);
}

// The three textures: small, A8R8G8B8 (21), one level, their texels opaque and not all alike.
TEST(GlobalRenderData, TheGlobalTexturesAreSmallGeneratedTextures)
{
    const Bundle textures = WorldData::BuildGlobalRenderDataSet()[0];
    const uint32_t sizes[3] = {32, 64, 16};
    for (uint32_t i = 0; i < 3; ++i)
    {
        const Resource& r = textures.resources[i];
        SCOPED_TRACE(r.name);
        ASSERT_EQ(r.main.size(), 28u);
        EXPECT_EQ(Word(r.main, 0), 0u);
        EXPECT_EQ(Word(r.main, 12), 21u);
        EXPECT_EQ(Word(r.main, 16), sizes[i] | sizes[i] << 16);
        EXPECT_EQ(r.main[24], 1u);
        EXPECT_EQ(r.main[25], 1u);
        EXPECT_EQ(r.main[26], 0u);
        EXPECT_EQ(r.main[27], 0u);
        ASSERT_EQ(r.disposable.size(), 4u * sizes[i] * sizes[i]);
        uint32_t first = Word(r.disposable, 0), differing = 0;
        for (uint32_t t = 0; t < sizes[i] * sizes[i]; ++t)
        {
            EXPECT_EQ(Word(r.disposable, 4 * t) >> 24, 0xFFu) << t;
            differing += Word(r.disposable, 4 * t) != first;
        }
        EXPECT_GT(differing, sizes[i]);
    }
}

// The post-processing bundle: its root under 249508 (the type tag above it) names one definition
// by handle; the definition has no condition and a weight of 1, drives bloom, depth of field,
// motion blur and the lens from its settings by handle; the settings hold a white bloom of the
// bright texels (threshold 0.6, no darkening), a depth of field that is on (amount 0.5, 40 m,
// 35 mm), motion blur amounts of 1, 1, 0, 0 with the block's switch off (the game's blur then
// shimmers with the heat haze) and a lens white inside and out, so the vignette it drives changes
// nothing.
TEST(GlobalRenderData, ThePostProcessingBundleHoldsOneDefinitionWithBloomDepthOfFieldAndMotionBlur)
{
    const Bundle postfx = WorldData::BuildGlobalRenderDataSet()[2];
    const Resource* root = nullptr;
    for (const Resource& r : postfx.resources)
        if (WorldData::ResourceIdOf(r) == (uint64_t(0x01000000u) << 32 | 249508u))
            root = &r;
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(&postfx.resources.back(), root) << "after what it names";
    for (const Resource& r : postfx.resources)
        EXPECT_EQ(r.typeId, r.name == "POSTFX_COLOURCUBE_NEUTRAL" ? 82u : 0x80u) << r.name;
    const uint32_t array = Word(root->main, 32);
    EXPECT_EQ(Word(root->main, 36), 1u);
    ASSERT_EQ(root->imports.size(), 1u);
    EXPECT_EQ(root->imports[0].site, array);
    EXPECT_TRUE(root->imports[0].handle);
    const Resource* definition = Named(postfx, root->imports[0].target);
    ASSERT_NE(definition, nullptr);
    const std::vector<uint8_t>& d = definition->main;
    for (const uint32_t text : {32u, 56u, 64u})
        EXPECT_EQ(d.at(text + Word(d, text)), 0u) << "an empty text at " << text;
    EXPECT_EQ(Word(d, 48), 0u) << "no secondary settings";
    EXPECT_EQ(Word(d, 76), 0u) << "immediate";
    EXPECT_EQ(Float(d, 104), 1.0f);
    EXPECT_EQ(Word(d, 112), 0x01010101u) << "bloom, depth of field, motion blur and the lens";
    for (const uint32_t shaping : {72u, 80u, 92u, 96u, 108u})
        EXPECT_EQ(Word(d, Word(d, shaping) + 32), 0u) << "shaping mode none at " << shaping;
    // The first colour-cube record names the neutral cube by its name's id, and sets no clear
    // flag; there is no second record.
    const uint32_t cube = Word(d, 84);
    EXPECT_EQ(uint64_t(Word(d, cube + 32)) | uint64_t(Word(d, cube + 36)) << 32,
              WorldData::ResourceIdOf("POSTFX_COLOURCUBE_NEUTRAL"));
    EXPECT_EQ(d.at(cube + 40), 0u);
    EXPECT_LE(cube + 41, d.size());
    EXPECT_EQ(Word(d, 88), 0u);
    EXPECT_EQ(std::count(definition->references.begin(), definition->references.end(), 88u), 0)
        << "an address of 0 stays 0";
    ASSERT_EQ(definition->imports.size(), 1u);
    EXPECT_EQ(definition->imports[0].site, 40u);
    EXPECT_TRUE(definition->imports[0].handle);
    const Resource* settings = Named(postfx, definition->imports[0].target);
    ASSERT_NE(settings, nullptr);
    const std::vector<uint8_t>& s = settings->main;
    // The four blocks' offsets, which the load turns into addresses.
    EXPECT_EQ(settings->references, (std::vector<uint32_t>{32, 36, 40, 48}));
    const uint32_t bloom = Word(s, 32), focus = Word(s, 36), motion = Word(s, 40), lens = Word(s, 48);
    const struct
    {
        uint32_t at;
        float value;
    } bloomValues[] = {{32, 1}, {36, 1}, {40, 1}, {48, 1}, {52, 1}, {56, 0.6f}, {60, 0},
                       {64, 0.8f}, {72, 1}, {76, 0.6f}, {80, 0.8f}, {84, 0.7f}};
    for (const auto& v : bloomValues)
        EXPECT_EQ(Float(s, bloom + v.at), v.value) << "bloom at " << v.at;
    EXPECT_EQ(Float(s, focus + 32), 0.5f);
    EXPECT_EQ(Float(s, focus + 36), 40.0f);
    EXPECT_EQ(Float(s, focus + 40), 35.0f);
    EXPECT_EQ(Word(s, motion + 36), 0u) << "the plain blur's switch off";
    // Block values 0 to 3 from 48, 44, 40 and 32.
    const struct
    {
        uint32_t at;
        float value;
    } motionValues[] = {{48, 1}, {44, 1}, {40, 0}, {32, 0}};
    for (const auto& v : motionValues)
        EXPECT_EQ(Float(s, motion + v.at), v.value) << "motion blur at " << v.at;
    const struct
    {
        uint32_t at;
        float value;
    } lensValues[] = {{112, 0}, {96, 0}, {100, 2}, {104, 1}, {108, 0}, {32, 0.5f}, {36, 0.5f}, {80, 1}, {84, 1},
                      {48, 1}, {52, 1}, {56, 1}, {60, 0}, {64, 1}, {68, 1}, {72, 1}, {76, 0}};
    for (const auto& v : lensValues)
        EXPECT_EQ(Float(s, lens + v.at), v.value) << "lens at " << v.at;
    EXPECT_LE(lens + 116, s.size());
}

// The neutral colour cube: a colour cube (type 82) of edge 16 whose texels start at 16, on a
// 16-byte boundary of the record, grid point (x, y, z) holding (17x, 17y, 17z), x fastest.
TEST(GlobalRenderData, TheNeutralColourCubeLeavesEveryColourAsItIs)
{
    const Bundle postfx = WorldData::BuildGlobalRenderDataSet()[2];
    const Resource* cube = Named(postfx, "POSTFX_COLOURCUBE_NEUTRAL");
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->typeId, 82u);
    const std::vector<uint8_t>& c = cube->main;
    ASSERT_EQ(c.size(), 16u + 12288u);
    EXPECT_EQ(Word(c, 0), 16u);
    EXPECT_EQ(Word(c, 4), 16u);
    EXPECT_TRUE(cube->references.empty()) << "the type's own fix-up makes the offset an address";
    const struct
    {
        uint32_t x, y, z;
        uint8_t r, g, b;
    } points[] = {{0, 0, 0, 0, 0, 0},        {1, 0, 0, 17, 0, 0},       {0, 1, 0, 0, 17, 0},
                  {0, 0, 1, 0, 0, 17},       {15, 15, 15, 255, 255, 255}, {3, 7, 12, 51, 119, 204},
                  {14, 2, 9, 238, 34, 153}};
    for (const auto& p : points)
    {
        const uint32_t at = 16 + 3 * (p.x + 16 * p.y + 256 * p.z);
        EXPECT_EQ(c[at], p.r) << p.x << " " << p.y << " " << p.z;
        EXPECT_EQ(c[at + 1], p.g) << p.x << " " << p.y << " " << p.z;
        EXPECT_EQ(c[at + 2], p.b) << p.x << " " << p.y << " " << p.z;
    }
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

// Two runs write the same folder, byte for byte, the material dictionary among its files.
TEST(GlobalRenderData, TheWorldFolderIsTheSameBytesOnEveryRun)
{
    const std::filesystem::path base =
        std::filesystem::temp_directory_path() / ("global_render_data_test_" + std::to_string(::getpid()));
    std::string error;
    for (const char* run : {"a", "b"})
        ASSERT_TRUE(WorldData::WriteDataFolder((base / run).string(), WorldData::Fault::None, "", &error)) << error;
    const auto a = FolderFiles(base / "a");
    const auto b = FolderFiles(base / "b");
    for (const char* file : {"GLOBALMATERIALDICTIONARY.BNDL", "SHADERS1.BNDL", "DUNMOOR/WORLDZN_7_GR.bndl"})
        EXPECT_EQ(a.count(file), 1u) << file;
    EXPECT_TRUE(a == b);
    std::filesystem::remove_all(base);
}
} // namespace global_render_data_test
