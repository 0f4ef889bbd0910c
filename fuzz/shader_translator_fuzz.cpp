// A bundle's program tokens through the GLSL translator: any stream gives either GLSL or a
// refusal that names a word of the stream, never a read past the bytes given.
#include "fuzz/fuzz_harness.h"
#include "graphics/render_target_table.h"
#include "platform/gl/shader_translator.h"
#include "platform/shader_assembler.h"
#include "render/device/embedded_programs.h"
#include "render/text/shader_sets.h"

#include <cstring>
#include <vector>

namespace
{
void Run(const uint8_t* data, size_t size)
{
    // In a block of exactly its size, so a read past it is caught.
    std::vector<uint8_t> copy(data, data + size);
    const uint32_t bytes = uint32_t(size);
    const platform::gl::TranslatedShader t = platform::gl::TranslateShader(copy.data(), bytes);
    if (!t.ok)
    {
        DOV_FUZZ_CHECK(!t.failure.empty());
        DOV_FUZZ_CHECK(t.failedOffset <= bytes / 4);
        return;
    }
    DOV_FUZZ_CHECK(t.glsl.rfind("#version 330 core\n", 0) == 0);
    if (!t.pixel)
    {
        // Linked with a pixel program reading every semantic it writes, and with none.
        DOV_FUZZ_CHECK(!platform::gl::VertexGlslFor(t, t.semantics).empty());
        DOV_FUZZ_CHECK(!platform::gl::VertexGlslFor(t, {}).empty());
    }
}

// The executable's own programs, and one that uses every kind of flow.
std::vector<std::string> Seeds()
{
    std::vector<const char*> sources;
    for (uint32_t slot = 1; slot <= kFullScreenProgramSlots; ++slot)
        sources.push_back(FullScreenProgram(slot).source);
    uint32_t count = 0;
    const EmbeddedProgramSource* sets = ShaderSetProgramSources(&count);
    for (uint32_t i = 0; i < count; ++i)
        sources.push_back(sets[i].source);
    sources.push_back("vs_3_0\ndefi i0, 3, 0, 1, 0\ndcl_position v0\ndcl_position o0\ndcl_texcoord3 o1.xy\n"
                      "dcl_color1 o1.zw\nmova a0.x, c0.x\nloop aL, i0\nadd r0, r0, c2[aL]\nbreakp !p0.x\nendloop\n"
                      "rep i0\nif_gt r0.x, c0.y\nbreak\nelse\ncall l1\nendif\nendrep\n(p0.y) add r1, r0, c3[a0.x]\n"
                      "mov o0, v0\nmov o1, r1\nret\nlabel l1\nsincos r2.xy, r0.x\nret\n");
    std::vector<std::string> seeds;
    for (const char* source : sources)
    {
        std::vector<uint32_t> words;
        platform::shader::AssemblyError error;
        if (platform::shader::AssembleShader(source, &words, &error))
            seeds.emplace_back(reinterpret_cast<const char*>(words.data()), words.size() * 4);
    }
    return seeds;
}
} // namespace

DOV_FUZZ_HARNESS(shader_translator, Run, Seeds)
