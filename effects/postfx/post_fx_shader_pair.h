#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "core/memory/memory_requirements.h"
#include "render/device/shader_program.h"

class CoreAllocator;

// The post-processing program pair: a vertex and a pixel program built from one effect source,
// with the locations of the constants the post-processing passes set. A name the program does
// not carry is marked missing and its upload is skipped.

constexpr uint32_t kPostFxVertexConstants = 8;
constexpr uint32_t kPostFxPixelConstants = 12;
extern const char* const kPostFxVertexConstantNames[kPostFxVertexConstants];
extern const char* const kPostFxPixelConstantNames[kPostFxPixelConstants];

struct PostFxShaderPair
{
    ShaderProgram* vertex = nullptr;
    ShaderProgram* pixel = nullptr;
    ko::core::MemoryBlocks blocks[2] = {};
    ShaderConstantLocation vertexConstants[kPostFxVertexConstants] = {};
    ShaderConstantLocation pixelConstants[kPostFxPixelConstants] = {};
    uint8_t vertexFound[kPostFxVertexConstants] = {};
    uint8_t pixelFound[kPostFxPixelConstants] = {};

    // Both programs from the allocator and their constants looked up by name; false, with
    // nothing kept, when either program cannot be made.
    bool Create(const ShaderProgramSource& vertexSource, const ShaderProgramSource& pixelSource,
                CoreAllocator* allocator);
    // Binds each program unless it is the bound one, then uploads one vector to every constant
    // the programs carry: the vertex ones first, in order.
    void Apply(const KoMathVPU::Vector4 (&vertexValues)[kPostFxVertexConstants],
               const KoMathVPU::Vector4 (&pixelValues)[kPostFxPixelConstants]) const;
    // Gives both programs and their records back; a pair never made is left alone.
    void Release(CoreAllocator* allocator);
};
