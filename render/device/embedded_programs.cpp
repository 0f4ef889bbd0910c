#include "render/device/embedded_programs.h"

#include <cstring>
#include <string>

#include "core/memory/allocator.h"
#include "platform/software_graphics.h"
#include "render/device/shader_program.h"

namespace
{
constexpr uint32_t kCommentToken = 0xFFFEu;
constexpr uint32_t kEndToken = 0x0000FFFFu;
const uint32_t kVariantTag = platform::FourCC('V', 'A', 'R', 'I');

void PutWord(std::vector<uint8_t>& bytes, size_t at, uint32_t v)
{
    std::memcpy(&bytes[at], &v, 4);
}
void PutHalf(std::vector<uint8_t>& bytes, size_t at, uint16_t v)
{
    std::memcpy(&bytes[at], &v, 2);
}
} // namespace

std::vector<uint32_t> BuildEmbeddedProgram(bool pixel, const EmbeddedConstant* constants, uint32_t count,
                                           uint32_t variant)
{
    // Constant table: 28-byte header, 20-byte entries, then the names and the target text.
    std::vector<uint8_t> table(28 + 20 * size_t(count));
    PutWord(table, 0, 28);
    PutWord(table, 12, count);
    PutWord(table, 16, 28);
    for (uint32_t i = 0; i < count; ++i)
    {
        const size_t e = 28 + 20 * size_t(i);
        PutWord(table, e, uint32_t(table.size()));
        PutHalf(table, e + 4, constants[i].registerSet);
        PutHalf(table, e + 6, constants[i].registerIndex);
        PutHalf(table, e + 8, constants[i].registerCount);
        const char* name = constants[i].name;
        table.insert(table.end(), name, name + std::strlen(name) + 1);
    }
    const std::string target = pixel ? "ps_3_0" : "vs_3_0";
    PutWord(table, 24, uint32_t(table.size()));
    table.insert(table.end(), target.begin(), target.end());
    table.push_back(0);
    while (table.size() % 4 != 0)
        table.push_back(0);

    std::vector<uint32_t> tokens{pixel ? 0xFFFF0300u : 0xFFFE0300u};
    tokens.push_back(kCommentToken | uint32_t(1 + table.size() / 4) << 16);
    tokens.push_back(platform::FourCC('C', 'T', 'A', 'B'));
    for (size_t i = 0; i < table.size(); i += 4)
    {
        uint32_t w;
        std::memcpy(&w, &table[i], 4);
        tokens.push_back(w);
    }
    tokens.push_back(kCommentToken | 2u << 16);
    tokens.push_back(kVariantTag);
    tokens.push_back(variant);
    // mov oC0 / oPos, c0
    tokens.push_back(0x02000001u);
    tokens.push_back(0x800F0800u);
    tokens.push_back(0xA0E40000u);
    tokens.push_back(kEndToken);
    return tokens;
}

int32_t EmbeddedProgramVariant(const void* data, uint32_t bytes)
{
    const uint32_t words = bytes / 4;
    std::vector<uint32_t> tokens(words);
    if (words != 0)
        std::memcpy(tokens.data(), data, size_t(words) * 4);
    // Walk the comment blocks after the version token.
    for (uint32_t i = 1; i < words;)
    {
        const uint32_t t = tokens[i];
        if ((t & 0xFFFFu) != kCommentToken)
            break;
        const uint32_t length = t >> 16;
        if (length >= 2 && i + 2 < words && tokens[i + 1] == kVariantTag)
            return int32_t(tokens[i + 2]);
        i += 1 + length;
    }
    return -1;
}

ShaderProgram* CreateProgramRecord(const ShaderProgramSource& source, CoreAllocator* allocator,
                                   ko::core::MemoryBlocks* blocks, const char* tag)
{
    *blocks = {{nullptr, nullptr, nullptr, nullptr}};
    if (allocator == nullptr || source.bytecode == nullptr)
        return nullptr;
    ko::core::MemoryRequirements requirements;
    ShaderProgram::GetResourceDescriptor(&requirements, source);
    allocator->AllocateBlocks(blocks, &requirements, tag);
    void* memory = blocks->blocks[ko::core::MemoryKindMain];
    if (memory == nullptr)
        return nullptr;
    ShaderProgram* program = ShaderProgram::CreateFromBytecode(memory, source);
    if (!program->shader)
    {
        allocator->FreeBlocks(*blocks);
        *blocks = {{nullptr, nullptr, nullptr, nullptr}};
        return nullptr;
    }
    return program;
}

ShaderProgram* CreateEmbeddedProgram(const std::vector<uint32_t>& tokens, bool pixel,
                                     CoreAllocator* allocator, ko::core::MemoryBlocks* blocks,
                                     const char* tag)
{
    *blocks = {{nullptr, nullptr, nullptr, nullptr}};
    if (tokens.empty())
        return nullptr;
    const ShaderProgramSource source{tokens.data(), nullptr, pixel ? 1u : 0u, uint32_t(tokens.size() * 4)};
    return CreateProgramRecord(source, allocator, blocks, tag);
}

void ReleaseEmbeddedProgram(ShaderProgram** program, CoreAllocator* allocator, ko::core::MemoryBlocks* blocks)
{
    if (*program != nullptr)
    {
        (*program)->Release();
        if (allocator != nullptr)
            allocator->FreeBlocks(*blocks);
    }
    *program = nullptr;
    *blocks = {{nullptr, nullptr, nullptr, nullptr}};
}
