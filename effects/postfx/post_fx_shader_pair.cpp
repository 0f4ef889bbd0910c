/*
 * Builds a vertex and a pixel program, looks up by name where their constants sit, and later binds
 * both and uploads one vector for each constant found. A name's index in its table is also its
 * slot in the location array, the found flags and the values the caller passes, so these must stay
 * in step. Create has to return true before Apply is used, since it fills what Apply reads. It
 * runs Release first, and again when a program cannot be made.
 */
#include "effects/postfx/post_fx_shader_pair.h"

#include "core/memory/allocator.h"
#include "render/device/embedded_programs.h"
#include "render/device/graphics_state_cache.h"
#include "render/text/shader_sets.h"

const char* const kPostFxVertexConstantNames[kPostFxVertexConstants] = {
    "VignetteCentreXyScaleXy", "VignetteAngle",       "BlurMatrixXXX",          "BlurMatrixYYY",
    "BlurMatrixWWW",           "HeatHazeOffsetScale", "HeatHazeLayerTransform", "ScreenSize"};

// ScreenSize is looked up in both programs, at slot 11 here and slot 7 in the vertex table, so a
// caller fills it in both value arrays.
const char* const kPostFxPixelConstantNames[kPostFxPixelConstants] = {"DofParamsA",
                                                                      "DofParamsB",
                                                                      "BloomColour",
                                                                      "VignetteInnerRgbPlusMul",
                                                                      "VignetteOuterRgbPlusAdd",
                                                                      "FisheyeWarpScalePowerOffset",
                                                                      "MotionBlurAmounts",
                                                                      "BlurMatrixZZZ",
                                                                      "ColourCubeScalesOffsetsAndHeadroom",
                                                                      "g_DOF_True_K4K5",
                                                                      "HeatHazeCoeffs",
                                                                      "ScreenSize"};

namespace
{
constexpr const char* kPostFxProgramTag = "PostFx program";

template <uint32_t N>
void FindAll(const ShaderProgram* program, const char* const (&names)[N], ShaderConstantLocation (&out)[N],
             uint8_t (&found)[N])
{
    // N is deduced from three arrays at once, so a name table and a location array of different
    // lengths do not compile.
    for (uint32_t i = 0; i < N; ++i)
    {
        out[i] = {};
        found[i] = program->FindConstant(names[i], &out[i]) ? 1 : 0;
    }
}

// Each found slot takes exactly one vector, whatever register count the program gives it.
template <uint32_t N>
void Upload(const ShaderConstantLocation (&slots)[N], const uint8_t (&found)[N],
            const KoMathVPU::Vector4 (&values)[N])
{
    for (uint32_t i = 0; i < N; ++i)
    {
        if (found[i] == 0)
            continue;
        // values[i] is a single vector. Passing on a declared count of 2 would describe two
        // vectors and run into values[i + 1].
        ShaderConstantLocation one = slots[i];
        one.registerCount = 1;
        SetShaderConstantsOnDevice(&values[i], one);
    }
}
} // namespace

bool PostFxShaderPair::Create(const ShaderProgramSource& vertexSource, const ShaderProgramSource& pixelSource,
                              CoreAllocator* allocator)
{
    // The steps below overwrite the pointers and blocks, so an earlier pair is given back while
    // they still name it.
    Release(allocator);
    vertex = CreateProgramRecord(vertexSource, allocator, &blocks[0], kPostFxProgramTag);
    pixel = vertex != nullptr ? CreateProgramRecord(pixelSource, allocator, &blocks[1], kPostFxProgramTag) : nullptr;
    if (vertex == nullptr || pixel == nullptr)
    {
        // This covers the half-made pair too, where the vertex program exists and the pixel one is
        // null.
        Release(allocator);
        return false;
    }
    FindAll(vertex, kPostFxVertexConstantNames, vertexConstants, vertexFound);
    FindAll(pixel, kPostFxPixelConstantNames, pixelConstants, pixelFound);
    return true;
}

void PostFxShaderPair::Apply(const KoMathVPU::Vector4 (&vertexValues)[kPostFxVertexConstants],
                             const KoMathVPU::Vector4 (&pixelValues)[kPostFxPixelConstants]) const
{
    SetVertexShaderCached(vertex);
    SetPixelShaderCached(pixel);
    Upload(vertexConstants, vertexFound, vertexValues);
    Upload(pixelConstants, pixelFound, pixelValues);
}

void PostFxShaderPair::Release(CoreAllocator* allocator)
{
    ReleaseEmbeddedProgram(&vertex, allocator, &blocks[0]);
    ReleaseEmbeddedProgram(&pixel, allocator, &blocks[1]);
    // The locations keep their old contents; the zeroed flags are what make Upload skip them.
    for (uint8_t& f : vertexFound)
        f = 0;
    for (uint8_t& f : pixelFound)
        f = 0;
}
