#include "tools/world_data/render_data.h"

#include "tools/world_data/bundle_bytes.h"
#include "tools/world_data/character_data.h"
#include "tools/world_data/car_select_data.h"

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
    const char* files[] = {"driver_opaque.psa",   "driver_opaque.vsa", "vehicle_default.psa", "vehicle_default.vsa",
                           "world_gbuffer.psa",   "world_gbuffer.vsa", "world_zonly.psa",     "world_zonly.vsa"};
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

// Each render record as the game's own check takes it from its blocks in low memory.
TEST(RenderData, EveryRenderRecordFitsItsBlocksByTheGamesCheck)
{
    uint32_t checked = 0;
    for (const Bundle& b : RenderBundles())
        for (const Resource& r : b.resources)
        {
            if (!IsRenderType(r.typeId) || r.name.find("_MESH") == std::string::npos)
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

// The three shader bundles the renderer can ask for without a vendor depth format, each with the
// world's opaque passes under the technique names the renderer matches.
TEST(RenderData, TheShaderBundlesCarryTheWorldsPassesAtTheirTechniques)
{
    const std::vector<Bundle> bundles = WorldData::BuildShaderDataSet();
    ASSERT_EQ(bundles.size(), 3u);
    const char* paths[3] = {"SHADERS0.BNDL", "SHADERS1.BNDL", "SHADERS2.BNDL"};
    const struct
    {
        const char* shader;
        const char* shaderName;
        const char* pass;
        std::vector<uint32_t> techniques;
    } shaders[] = {{"WORLD_OPAQUE_GBUFFER_MESH_SHADER", "World_Opaque", "GBuffer", {13, 14, 15, 16, 17}},
                   {"WORLD_OPAQUE_ZONLY_MESH_SHADER", "World_Opaque_ZOnly", "ZOnly", {1, 4}}};
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(bundles[i].path, paths[i]);
        EXPECT_TRUE(bundles[i].compressed);
        for (const auto& want : shaders)
        {
            const Resource* shader = nullptr;
            for (const Resource& r : bundles[i].resources)
                if (r.name == want.shader)
                    shader = &r;
            ASSERT_NE(shader, nullptr) << want.shader;
            EXPECT_EQ(shader->typeId, 0x53u);
            EXPECT_STREQ(reinterpret_cast<const char*>(shader->main.data() + Word(shader->main, 8)), want.shaderName);
            const uint32_t pass = Word(shader->main, Word(shader->main, 0));
            EXPECT_STREQ(reinterpret_cast<const char*>(shader->main.data() + Word(shader->main, pass + 64)), want.pass);
            for (uint32_t t = 0; t < 48; ++t)
            {
                const bool drawn = std::find(want.techniques.begin(), want.techniques.end(), t) != want.techniques.end();
                EXPECT_EQ(shader->main[160 + t], drawn ? 0u : 255u) << want.shader << " technique " << t;
            }
        }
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

TEST(RenderData, TheShaderBundlesAreTheSameBytesOnEveryRun)
{
    const std::filesystem::path base = std::filesystem::temp_directory_path() /
                                       ("render_data_test_" + std::to_string(::getpid()));
    std::string error;
    for (const char* run : {"a", "b"})
        ASSERT_TRUE(WorldData::WriteShaderData((base / run).string(), &error)) << error;
    const auto a = FolderFiles(base / "a");
    const auto b = FolderFiles(base / "b");
    EXPECT_EQ(a.size(), 3u);
    EXPECT_TRUE(a == b);
    std::filesystem::remove_all(base);
}
} // namespace render_data_test
