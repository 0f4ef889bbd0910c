// Shader tokens from a bundle, as words of any value: the stream walk, the program size and the
// disassembler read only inside the bytes given, all find the same end, and text the disassembler
// gives back reads the same again once assembled.
#include "fuzz/fuzz_harness.h"
#include "platform/shader_assembler.h"
#include "platform/shader_constant_table.h"
#include "platform/shader_tokens.h"

#include <string>
#include <vector>

namespace
{
void Run(const uint8_t* data, size_t size)
{
    // In a block of exactly its size, so a read past it is caught.
    const std::vector<uint8_t> copy(data, data + size);
    const uint32_t bytes = uint32_t(size);
    uint32_t blocks = 0, last = 0;
    const uint32_t words = platform::shader::WalkShaderTokens(
        copy.data(), bytes, [&](platform::shader::TokenBlock, uint32_t at, uint32_t length) {
            DOV_FUZZ_CHECK(at > last || blocks == 0);
            DOV_FUZZ_CHECK(uint64_t(at) + 1 + length <= bytes / 4);
            last = at;
            ++blocks;
            return true;
        });
    DOV_FUZZ_CHECK(words * 4 <= bytes);
    DOV_FUZZ_CHECK(platform::ShaderBytecodeSize(copy.data(), bytes) == words * 4);
    std::string text, reason;
    if (!platform::shader::DisassembleShader(copy.data(), bytes, &text, &reason))
    {
        DOV_FUZZ_CHECK(text.empty() && !reason.empty());
        return;
    }
    DOV_FUZZ_CHECK(words != 0);
    std::vector<uint32_t> assembled;
    platform::shader::AssemblyError error;
    // The disassembler does not check declarations or blocks; what does assemble reads back alike.
    if (platform::shader::AssembleShader(text, &assembled, &error))
    {
        std::string again;
        DOV_FUZZ_CHECK(platform::shader::DisassembleShader(assembled.data(), uint32_t(assembled.size() * 4),
                                                           &again, &reason));
        // Comment blocks the text does not hold show as comment lines only.
        std::string kept;
        for (size_t at = 0; at < text.size();)
        {
            const size_t end = text.find('\n', at);
            if (text[at] != ';')
                kept += text.substr(at, end - at + 1);
            at = end + 1;
        }
        DOV_FUZZ_CHECK(again == kept);
    }
}

std::vector<std::string> Seeds()
{
    std::string seed;
    for (uint32_t w : {0xFFFF0300u, 0x0002FFFEu, 0x49524156u, 1u, 0x0200001Fu, 0x80000005u, 0x90030000u,
                       0x0200001Fu, 0x90000000u, 0xA00F0800u, 0x03000042u, 0x800F0000u, 0x90E40000u,
                       0xA0E40800u, 0x05000030u, 0xF00F0000u, 0x0000FFFFu, 0u, 0u, 0u, 0x02000001u,
                       0x800F0800u, 0x80E40000u, 0x0000FFFFu})
        dovfuzz::PutU32(seed, w);
    std::string vertex;
    for (uint32_t w : {0xFFFE0300u, 0x0200001Fu, 0x80000000u, 0x900F0000u, 0x0200002Eu, 0xB0010000u,
                       0xA0000000u, 0x03000001u, 0x800F0000u, 0xA0E42003u, 0xB0000000u, 0x13000001u,
                       0x800F0000u, 0xB0001000u, 0x90E40000u, 0x0000FFFFu})
        dovfuzz::PutU32(vertex, w);
    return {seed, vertex};
}
} // namespace

DOV_FUZZ_HARNESS(shader_tokens, Run, Seeds)
