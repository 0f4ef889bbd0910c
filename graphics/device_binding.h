#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "effects/postfx/post_fx_blocks.h"

struct KoRaster;
struct RenderTargetSet;
struct SamplerBindingSet;
struct SamplerState;
struct ShaderConstantSet;
struct ShaderProgram;
struct VertexDescriptor;

// Small device-side helpers of the graphics module's own passes: the 16-bit texture conversion,
// target-size vectors, the affine camera matrix and the depth-of-field constant.

// Converts `count` floats to 16-bit values: magnitudes from 2^-14 to below 65536 become half
// floats with the mantissa truncated, smaller ones a signed zero, larger ones the all-ones
// exponent (0x7FFF with the sign above 131071.99). Exactly `count` values are read and written.
void FloatToHalfArray(uint16_t* destination, const float* source, uint32_t count);

struct TargetSize
{
    uint32_t width;
    uint32_t height;
};
// (1 / width, 1 / height, 0, 0).
KoMathVPU::Vector4 GetInverseTargetSize(const TargetSize& size);
// (0.5 / width, 0.5 / height, 0, 0).
KoMathVPU::Vector4 GetHalfTexelOffset(const TargetSize& size);

// The matrix with the last lane of rows 0 to 2 set to 0 and of row 3 to 1.
void WriteAffineMatrix(KoMathVPU::Matrix44& destination, const KoMathVPU::Matrix44& m);


// (-(q2 / q0) c S, c + (q1 / q0) c S, 0, 0) with f the focal length in metres,
// c = aperture f 0.5 / (S - f), q0 = P[3][2], q1 = P[2][2], q2 = P[2][3]. S is the focus
// distance as given.
KoMathVPU::Vector4 DepthOfFieldConstant(float focusDistance, float aperture, float focalLengthMm,
                                        const KoMathVPU::Matrix44& projection);
// The block's constant, with the focus distance raised to 2f and then to 0.1 so the lens term
// never divides by zero or flips sign.
void ComputeDepthOfFieldConstant(DepthOfFieldBlock& block);

// A full-screen pass's programs: the vertex and pixel program, the layout, the variant in use and
// for each of the four variants the locations of its four vector constants ({first register,
// register set, program kind, register count}, low byte first), with the vectors last set.
struct ScreenPassProgram
{
    static constexpr uint32_t kVariants = 4;

    const ShaderProgram* vertexProgram;
    const ShaderProgram* pixelProgram;
    const VertexDescriptor* layout;
    uint32_t variant;
    uint32_t locations[kVariants][4];
    KoMathVPU::Vector4 constants[4];
};

// Makes the pass current: unbinds every texture stage, selects variant 0 and binds the programs
// and the layout, each only when it is not the one bound.
void BindScreenPassProgram(ScreenPassProgram& program);
// The pass bound last, or null.
const ScreenPassProgram* CurrentScreenPassProgram();
// Keeps the four vectors and uploads each at the current variant's location.
void SetScreenPassConstants(ScreenPassProgram& program, const KoMathVPU::Vector4 (&vectors)[4]);

// Reserve the constant in the set without listing it as changed, and write 16 or 64 bytes. False
// when the set has no room this frame.
bool SetConstantVector(ShaderConstantSet& set, uint32_t id, const KoMathVPU::Vector4& value);
bool SetConstantMatrix(ShaderConstantSet& set, uint32_t id, const KoMathVPU::Matrix44& value);

// Reserves the sampler slot without listing it as changed and writes {raster, sampler state}, the
// slot layout the packet processor reads. False when the set has no room this frame.
bool SetSamplerBinding(SamplerBindingSet& set, uint32_t id, const KoRaster* raster,
                       const SamplerState* sampler);

// Every registered constant gets its registry default (zeros when it has none) in a fresh slot of
// the set. The first then empties the changed list; the second leaves it as it was.
void ResetConstantsToDefaults(ShaderConstantSet& set);
void ResetUntrackedConstantsToDefaults(ShaderConstantSet& set);

// While on, blend states are applied with alpha taken out of every colour-write mask.
void SetAlphaWriteSuppressed(bool on);
// End of every frame: the cull flip, the depth-stencil, rasterizer and blend locks and the
// stencil override with its reference are all off, so no pass's state outlives its frame.
void ResetFrameStateLocks();

// While on, a raster flagged sRGB is read with the stage's sRGB texture read on.
void SetSrgbReadEnabled(bool on);
// SetTextureAndSampler on stage 0 with tag 0.
void SetTextureAndSamplerStage0(const KoRaster* raster, const SamplerState* sampler);

// The set's second colour texture when the alternate is asked for and the set has one, else its
// first; null without a set.
const KoRaster* SelectTargetTexture(const RenderTargetSet* set, bool useAlternate);

// A render-state record: four 64-byte entries and a trailer of flags and words.
struct RenderStateRecord
{
    static constexpr uint32_t kEntries = 4;
    static constexpr uint32_t kEntryBytes = 64;

    uint8_t entries[kEntries][kEntryBytes];
    uint32_t trailerFlags;
    uint32_t trailerWords[2];
};
static_assert(sizeof(RenderStateRecord::entries) == 256);

// Each entry {0, 2, ten zero bytes, 1, 1, zeros} with its last word 1; the trailer zeroed.
void InitializeRenderStateRecord(RenderStateRecord& record);
