/*
 * Turns shader assembly text into token words and token words into program records in allocator
 * memory. The variant is added to the text before assembly, so it travels inside the tokens and
 * can be read back from them. Built tokens can be kept per source and variant, while a record and
 * its memory blocks belong to the caller, who hands both back for release. Failure comes out as an
 * empty token list or a null record.
 */
#include "render/device/embedded_programs.h"

#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "core/memory/allocator.h"
#include "platform/debug_output.h"
#include "platform/shader_assembler.h"
#include "platform/shader_tokens.h"
#include "platform/software_graphics.h"
#include "render/device/shader_program.h"

std::vector<uint32_t> BuildEmbeddedProgram(const char* source, uint32_t variant)
{
    std::vector<uint32_t> words;
    platform::shader::AssemblyError error;
    // The leading newline keeps the directive on its own line even when the source does not end
    // with one; variant 2 appends the line ".variant 2".
    const std::string text = std::string(source) + "\n.variant " + std::to_string(variant) + "\n";
    if (!platform::shader::AssembleShader(text, &words, &error))
    {
        const std::string message =
            "Graphics: an embedded program does not assemble: " + platform::shader::FormatAssemblyError(error) + "\n";
        platform::DebugOutput(message.c_str());
    }
    return words;
}

const std::vector<uint32_t>& EmbeddedProgramTokens(const char* source, uint32_t variant)
{
    // The key holds the source's address, not its text, so equal text at two addresses is built
    // twice. A map does not move its entries, so references handed out earlier stay valid as
    // others are added. An empty result is kept too, so a failing source is not assembled again
    // through here.
    static std::map<std::pair<const char*, uint32_t>, std::vector<uint32_t>> built;
    const auto key = std::make_pair(source, variant);
    auto at = built.find(key);
    if (at == built.end())
        at = built.emplace(key, BuildEmbeddedProgram(source, variant)).first;
    return at->second;
}

int32_t EmbeddedProgramVariant(const void* data, uint32_t bytes)
{
    uint32_t blockBytes = 0;
    const uint8_t* block =
        platform::shader::FindCommentBlock(data, bytes, platform::shader::kVariantTag, &blockBytes);
    if (block == nullptr || blockBytes < 4)
        return -1;
    uint32_t variant;
    // Copied bytewise because the block is a plain byte pointer with no promise of alignment.
    std::memcpy(&variant, block, 4);
    return int32_t(variant);
}

ShaderProgram* CreateProgramRecord(const ShaderProgramSource& source, CoreAllocator* allocator,
                                   ko::core::MemoryBlocks* blocks, const char* tag)
{
    *blocks = {{nullptr, nullptr, nullptr, nullptr}};
    if (allocator == nullptr || source.bytecode == nullptr)
        return nullptr;
    ko::core::MemoryRequirements requirements;
    // The order matters: the source decides the sizes, the sizes drive the allocation, and the
    // record is then made inside the main block.
    ShaderProgram::GetResourceDescriptor(&requirements, source);
    allocator->AllocateBlocks(blocks, &requirements, tag);
    void* memory = blocks->blocks[ko::core::MemoryKindMain];
    if (memory == nullptr)
        return nullptr;
    ShaderProgram* program = ShaderProgram::CreateFromBytecode(memory, source);
    // The record exists but has no shader, so its memory goes back at once and the blocks are
    // cleared, leaving the caller nothing to free.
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
    // The size is in bytes, four to a token: 10 tokens give 40.
    const ShaderProgramSource source{tokens.data(), nullptr, pixel ? 1u : 0u, uint32_t(tokens.size() * 4)};
    return CreateProgramRecord(source, allocator, blocks, tag);
}

void ReleaseEmbeddedProgram(ShaderProgram** program, CoreAllocator* allocator, ko::core::MemoryBlocks* blocks)
{
    // The record lives inside the blocks, so it is released before they are freed. With a null
    // program only the clearing below happens, so a second call frees nothing twice.
    if (*program != nullptr)
    {
        (*program)->Release();
        if (allocator != nullptr)
            allocator->FreeBlocks(*blocks);
    }
    *program = nullptr;
    *blocks = {{nullptr, nullptr, nullptr, nullptr}};
}
