/*
 * Creates and releases the post-processing vertex and pixel programs as a pair, and looks up their
 * constants by name. Creation either leaves both programs with their locations and found flags
 * filled in, or releases what it made and returns false.
 */
#include "graphics/post_fx_programs.h"

#include "core/memory/allocator.h"
#include "render/device/embedded_programs.h"

// The position in this list is the index into vertexConstants and vertexFound, so a reordering
// here must be followed wherever those are indexed.
const char* const kPostFxVertexConstantNames[kPostFxVertexConstants] = {
    "VignetteCentreXyScaleXy", "VignetteAngle",       "BlurMatrixXXX",          "BlurMatrixYYY",
    "BlurMatrixWWW",           "HeatHazeOffsetScale", "HeatHazeLayerTransform", "ScreenSize"};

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

// N ties the names, locations and flags to one length at compile time.
template <uint32_t N>
void FindAll(const ShaderProgram* program, const char* const (&names)[N], ShaderConstantLocation (&out)[N],
             uint8_t (&found)[N])
{
    for (uint32_t i = 0; i < N; ++i)
    {
        // Cleared first, so a name the program lacks does not keep the location from an earlier
        // program.
        out[i] = {};
        found[i] = program->FindConstant(names[i], &out[i]) ? 1 : 0;
    }
}
} // namespace

bool CreatePostFxPrograms(PostFxPrograms& p, const ShaderProgramSource& vertex,
                          const ShaderProgramSource& pixel, CoreAllocator* allocator)
{
    // Releasing first allows a repeated call on the same p. It also means p must be initialised
    // before the first call.
    ReleasePostFxPrograms(p, allocator);
    p.vertex = CreateProgramRecord(vertex, allocator, &p.blocks[0], kPostFxProgramTag);
    p.pixel = p.vertex != nullptr ? CreateProgramRecord(pixel, allocator, &p.blocks[1], kPostFxProgramTag)
                                  : nullptr;
    if (p.vertex == nullptr || p.pixel == nullptr)
    {
        // The vertex program may already exist when the pixel program fails, so both halves are
        // released.
        ReleasePostFxPrograms(p, allocator);
        return false;
    }
    FindAll(p.vertex, kPostFxVertexConstantNames, p.vertexConstants, p.vertexFound);
    FindAll(p.pixel, kPostFxPixelConstantNames, p.pixelConstants, p.pixelFound);
    return true;
}

void ReleasePostFxPrograms(PostFxPrograms& p, CoreAllocator* allocator)
{
    ReleaseEmbeddedProgram(&p.vertex, allocator, &p.blocks[0]);
    ReleaseEmbeddedProgram(&p.pixel, allocator, &p.blocks[1]);
    // The locations keep their old contents, so the found flag has to be tested before a location
    // is used.
    for (uint8_t& f : p.vertexFound)
        f = 0;
    for (uint8_t& f : p.pixelFound)
        f = 0;
}
