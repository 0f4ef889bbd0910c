// `dov_shader_tool bundle` reads a bundle file from disk: every size and offset in its header,
// table of contents and program records must be checked before it is followed, and each program
// it hands out is disassembled.
#include "fuzz/fuzz_harness.h"
#include "platform/shader_assembler.h"
#include "tools/world_data/bundle_programs.h"
#include "tools/world_data/render_data.h"
#include "tools/world_data/world_data.h"

#include <string>
#include <vector>

namespace
{
void Run(const uint8_t* data, size_t size)
{
    std::vector<WorldData::BundleProgram> programs;
    std::string error;
    if (!WorldData::ReadBundlePrograms(data, size, &programs, &error))
    {
        DOV_FUZZ_CHECK(!error.empty());
        return;
    }
    for (const WorldData::BundleProgram& p : programs)
    {
        std::string text;
        (void)platform::shader::DisassembleShader(p.words.data(), uint32_t(4 * p.words.size()), &text, &error);
    }
}

std::vector<std::string> Seeds()
{
    std::vector<std::string> seeds;
    WorldData::Bundle shaders = WorldData::BuildShaderDataSet().at(1);
    for (const bool compressed : {true, false})
    {
        shaders.compressed = compressed;
        const std::vector<uint8_t> file = WorldData::WriteBundle(shaders);
        seeds.emplace_back(file.begin(), file.end());
    }
    return seeds;
}
} // namespace

DOV_FUZZ_HARNESS(bundle_programs, Run, Seeds)
