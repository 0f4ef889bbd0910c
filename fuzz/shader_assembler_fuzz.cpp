// Shader assembly text as a developer (or a file the tool reads) gives it: the assembler answers
// words or an error with a place inside the text, never both; what it writes walks to its end
// token, reads back as text, and that text assembles to the same words.
#include "fuzz/fuzz_harness.h"
#include "platform/shader_assembler.h"
#include "platform/shader_constant_table.h"

#include <string>
#include <vector>

namespace
{
void Run(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<uint32_t> words;
    platform::shader::AssemblyError error;
    if (!platform::shader::AssembleShader(text, &words, &error))
    {
        DOV_FUZZ_CHECK(words.empty());
        DOV_FUZZ_CHECK(error.line >= 1 && error.column >= 1 && !error.expected.empty());
        // The line exists (one past the last only for an empty text).
        size_t lines = 1;
        for (char c : text)
            lines += c == '\n' ? 1 : 0;
        DOV_FUZZ_CHECK(error.line <= lines);
        return;
    }
    const uint32_t bytes = uint32_t(words.size() * 4);
    DOV_FUZZ_CHECK(platform::ShaderBytecodeSize(words.data(), bytes) == bytes);
    std::string back, reason;
    DOV_FUZZ_CHECK(platform::shader::DisassembleShader(words.data(), bytes, &back, &reason));
    std::vector<uint32_t> again;
    DOV_FUZZ_CHECK(platform::shader::AssembleShader(back, &again, &error));
    DOV_FUZZ_CHECK(again == words);
}

std::vector<std::string> Seeds()
{
    return {
        "vs_3_0\n.constant gOffsetXYZ float4 c0 1\n.constant gRightUp float4 c1 1\ndef c2, 1, 0, 0, 0\n"
        "dcl_position v0\ndcl_texcoord v1\ndcl_position o0\ndcl_texcoord o1.xy\nmad r0.xy, c1, v0.x, c0\n"
        "mad o0.xy, c1.zw, v0.y, r0\nmov o0.z, c0.z\nmov o0.w, c2.x\nmov o1.xy, v1\n",
        "ps_3_0\n.constant DiffuseSampler sampler s0 1\n.variant 2\ndcl_color v0\ndcl_texcoord v1.xy\n"
        "dcl_2d s0\ntexld r0, v1, s0\nmul_sat oC0, r0, -v0_abs.x\n",
        "vs_3_0\ndefi i0, 65535, 0, 0, 0\nmova a0.x, c0.x\nloop aL, i0\nmov r0, c2[aL]\nbreakp !p0.x\nendloop\n"
        "rep i0\nif_gt r0.x, c0.y\nbreak\nelse\ncall l1\nendif\nendrep\n(p0.y) add r1, r0, c3[a0.x]\nret\n"
        "label l1\nret\n",
    };
}
} // namespace

DOV_FUZZ_HARNESS(shader_assembler, Run, Seeds)
