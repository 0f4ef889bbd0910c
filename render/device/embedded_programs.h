#pragma once
#include <cstdint>
#include <vector>

#include "core/memory/memory_requirements.h"

class CoreAllocator;
struct ShaderProgram;
struct ShaderProgramSource;

// The small vertex and pixel programs the renderer carries in the executable (full-screen
// passes, 2D text and debug drawing). They are built as shader-model-3 token streams whose
// embedded constant table names each constant with its register set, register and register
// count, which is all the renderer reads of them; the body is one move instruction.

struct EmbeddedConstant
{
    const char* name;
    uint8_t registerSet; // 0 bool, 1 int4, 2 float4, 3 sampler
    uint8_t registerIndex;
    uint8_t registerCount;
};

constexpr uint8_t kEmbeddedFloat4 = 2;
constexpr uint8_t kEmbeddedSampler = 3;

// `variant` is kept in a comment block of its own, so the forms of one program that differ only
// in the depth-texture format they were compiled for stay distinct programs.
std::vector<uint32_t> BuildEmbeddedProgram(bool pixel, const EmbeddedConstant* constants, uint32_t count,
                                           uint32_t variant);

// The variant word of a program built above, or -1 when it has none.
int32_t EmbeddedProgramVariant(const void* tokens, uint32_t bytes);

// A program record from the allocator made from a program's bytecode; null, with nothing kept,
// when the record or the device's shader cannot be had. Released with ReleaseEmbeddedProgram.
ShaderProgram* CreateProgramRecord(const ShaderProgramSource& source, CoreAllocator* allocator,
                                   ko::core::MemoryBlocks* blocks, const char* tag);
// A program record from the allocator made from built tokens; null, with nothing kept, when the
// record or the device's shader cannot be had.
ShaderProgram* CreateEmbeddedProgram(const std::vector<uint32_t>& tokens, bool pixel,
                                     CoreAllocator* allocator, ko::core::MemoryBlocks* blocks,
                                     const char* tag);
// Gives the shader and the record back; the pointer and the blocks are cleared.
void ReleaseEmbeddedProgram(ShaderProgram** program, CoreAllocator* allocator,
                            ko::core::MemoryBlocks* blocks);
