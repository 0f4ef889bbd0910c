#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gl/gl_backend.h"

// The translation of the renderer's vs_3_0 and ps_3_0 token streams into GLSL 3.30 core. The
// generated programs keep the device's model of state:
// - float constants: one std140 block a stage, dov_VertexConstantBlock { vec4 dov_vc[256]; } and
//   dov_PixelConstantBlock { vec4 dov_pc[256]; }, bound at kVertexConstantBinding and
//   kPixelConstantBinding; a def shadows its register except for relative reads;
// - integer and bool constants: ivec4 dov_VertexInts[16] / dov_PixelInts[16] and int
//   dov_VertexBools[16] / dov_PixelBools[16] (defi and defb shadow them);
// - samplers: dov_Sampler0..15 for the pixel stages, dov_Sampler16..19 for the vertex ones;
// - vertex inputs at the location of their v register; between the stages one vec4 a semantic,
//   dov_<usage><index>, each component where the declaring mask puts it;
// - vec2 dov_PositionFixup, added times w to the position; vec2 dov_AlphaTest (the comparison
//   1-8, the reference 0-1) applied to oC0 after the program.
namespace platform::gl
{
constexpr uint32_t kVertexConstantBinding = 0;
constexpr uint32_t kPixelConstantBinding = 1;
constexpr uint32_t kVertexSamplerUnit = 16; // vertex sampler s0 is unit 16
constexpr uint32_t kVertexSamplers = 4;

// A semantic one stage hands to the next.
struct GlslSemantic
{
    uint8_t usage;
    uint8_t usageIndex;
    bool centroid; // a pixel input interpolated at the centroid
    bool operator==(const GlslSemantic& o) const { return usage == o.usage && usageIndex == o.usageIndex; }
};

struct TranslatedShader
{
    bool ok = false;
    bool pixel = false;
    // What stopped the translation: the opcode (or 0xFFFFFFFF when the stream itself is wrong),
    // the word offset from the version token, and why.
    uint32_t failedOpcode = 0;
    uint32_t failedOffset = 0;
    std::string failure;
    // The whole text of a pixel program; a vertex program's text without its outputs, which
    // VertexGlslFor adds for the pixel program it is linked with.
    std::string glsl;
    // Vertex inputs (usage, index, location).
    std::vector<GlProgramInput> inputs;
    // Vertex outputs other than the position, or pixel inputs.
    std::vector<GlslSemantic> semantics;
    // The vertex program's output lines, written by VertexGlslFor.
    struct Output
    {
        GlslSemantic semantic;
        uint32_t reg;
        uint32_t mask;
    };
    std::vector<Output> outputs;
};

// Translates a program's tokens (`bytes` long at most). Never throws; a stream it cannot take
// comes back with ok false and the place and reason filled in.
TranslatedShader TranslateShader(const void* code, uint32_t bytes);

// The vertex program's whole text for a pixel program reading `pixelInputs`: semantics the
// vertex program does not write are written as 0.
std::string VertexGlslFor(const TranslatedShader& vertex, const std::vector<GlslSemantic>& pixelInputs);

// A pixel program's text without its alpha test, for the draws that have the test off: a program
// that may discard keeps the rasteriser from its early depth test and its faster paths.
std::string PixelGlslWithoutAlphaTest(const TranslatedShader& pixel);

// The fragment program of a draw without a pixel program: every target written 0.
const char* ZeroPixelGlsl();

// The hash the log names a program by: FNV-1a over its words through the end token.
uint32_t ShaderHash(const void* code, uint32_t bytes);
} // namespace platform::gl
