#pragma once
#include <cstdint>
#include <vector>

#include "core/memory/memory_requirements.h"

class CoreAllocator;
struct ShaderProgram;
struct ShaderProgramSource;

// The small vertex and pixel programs the renderer carries in the executable (full-screen
// passes, 2D text and debug drawing), written as assembly text (platform/shader_assembler.h)
// whose `.constant` lines name each constant with its register set, register and count.

// The program's tokens with `variant` kept in a block of its own, so the forms of one program
// that differ only in the depth-texture format they were made for stay distinct programs.
// Every embedded source is assembled by a test; one that does not assemble gives no tokens
// (and is reported), so the program that needs it is not created.
std::vector<uint32_t> BuildEmbeddedProgram(const char* source, uint32_t variant);

// An embedded program's source under the name the tools and tests know it by.
struct EmbeddedProgramSource
{
    const char* name;
    const char* source;
};

// The same, built on first use and kept for the run (render thread only): one build per source
// and variant.
const std::vector<uint32_t>& EmbeddedProgramTokens(const char* source, uint32_t variant);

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
