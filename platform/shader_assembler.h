#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The text form of the renderer's vertex and pixel programs, and its translation to and from
// the token stream (platform/shader_tokens.h). A source starts with its model (vs_3_0 or
// ps_3_0), names its uniform constants with `.constant NAME TYPE REGISTER COUNT` lines (TYPE one
// of bool, int4, float4, sampler) and may give `.variant N`; the rest is the usual assembly:
//
//     ps_3_0
//     .constant DiffuseSampler sampler s0 1
//     dcl_texcoord v1.xy
//     dcl_2d s0
//     texld r0, v1, s0
//     mad_sat oC0, r0, v0, -r2_abs
//
// The assembler writes the constant table as ReadShaderConstantTable reads it, the variant block
// as the embedded programs read it, the body and the end token. Comments start with ";" or "//".
namespace platform::shader
{
struct AssemblyError
{
    uint32_t line = 0;   // 1-based
    uint32_t column = 0; // 1-based
    std::string expected;
};

// "line L, column C: expected ...".
std::string FormatAssemblyError(const AssemblyError& error);

// The words of the program, or false with the place and what was expected there (and `words`
// left empty).
bool AssembleShader(std::string_view text, std::vector<uint32_t>* words, AssemblyError* error);

// Text that assembles to the same words; false with a reason (and `text` left empty) when the
// stream is not a vs_3_0 or ps_3_0 program this format can state.
bool DisassembleShader(const void* code, uint32_t bytes, std::string* text, std::string* error);
} // namespace platform::shader
