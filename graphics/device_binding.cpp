/*
 * Converts floats to 16-bit values, builds small shader vectors, and passes binding work on to the
 * device cache and the packet constant and sampler sets. Most functions are thin: the arithmetic
 * happens here, while binding, upload and slot reservation go through the calls they wrap. State
 * kept between calls is the current pass pointer and global switches such as TextureSrgbRead and
 * AlphaWriteOff. A screen pass is bound first, then given its variant, then its constants, because
 * binding puts the variant back to 0.
 */
#include "graphics/device_binding.h"

#include "render/device/render_target_set.h"

#include "core/math/vector_constants.h"
#include "render/device/device.h"
#include "render/device/graphics_state_cache.h"
#include "render/device/render_maths.h"
#include "render/device/state_blocks.h"
#include "render/device_layer.h"
#include "render/packets/shader_constant_registry.h"

#include <algorithm>
#include <cstring>
#include <emmintrin.h>

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace
{
// Taken from the first three lanes of the shared conversion vector. The two limits are float bit
// patterns, compared as integers with the sign cleared.
struct HalfConstants
{
    uint32_t signMask;
    uint32_t smallest;
    uint32_t largest;
};

HalfConstants ConversionConstants()
{
    uint32_t lanes[4];
    std::memcpy(lanes, &KoMathVPU::kVectorConversionConstants, sizeof lanes);
    return {lanes[0], lanes[1], lanes[2]};
}

// The low 14 bits come from x >> 13, the top two from x >> 16. Rebiasing the exponent from 127 to
// 15 subtracts 112 << 10, a multiple of 0x4000, so the mask does it: 1.0f is 0x3F800000, shifted
// 0x1FC00, masked 0x3C00. Bit 14 has to pass through signMask: 2.0f masks to 0 and gets its 0x4000
// from the upper half.
uint16_t HalfOf(uint32_t x, const HalfConstants& k)
{
    const uint32_t a = x & 0x7FFFFFFFu;
    uint32_t r = a >= k.smallest ? x >> 13 : 0u;
    if (a > k.largest)
        r = 0xFFFFFFFFu;
    return uint16_t((r & 0x3FFFu) | ((x >> 16) & k.signMask));
}
} // namespace

void FloatToHalfArray(uint16_t* destination, const float* source, uint32_t count)
{
    const HalfConstants k = ConversionConstants();
    const __m128i signMask = _mm_set1_epi32(int32_t(k.signMask));
    const __m128i low = _mm_set1_epi32(0x3FFF);
    const __m128i absMask = _mm_set1_epi32(0x7FFFFFFF);
    // Signed compares on values with the sign cleared order them as unsigned.
    const __m128i below = _mm_set1_epi32(int32_t(k.smallest - 1));
    const __m128i above = _mm_set1_epi32(int32_t(k.largest));
    uint32_t i = 0;
    for (; i + 4 <= count; i += 4)
    {
        const __m128i x = _mm_castps_si128(_mm_loadu_ps(source + i));
        const __m128i a = _mm_and_si128(x, absMask);
        // Each compare yields an all-ones or all-zero lane, so the AND flushes small values and
        // the OR below saturates large ones without a branch.
        __m128i r = _mm_and_si128(_mm_srli_epi32(x, 13), _mm_cmpgt_epi32(a, below));
        r = _mm_or_si128(r, _mm_cmpgt_epi32(a, above));
        const __m128i h = _mm_or_si128(_mm_and_si128(r, low), _mm_and_si128(_mm_srli_epi32(x, 16), signMask));
        alignas(16) uint32_t lanes[4];
        // Lanes are narrowed by a cast because a signed 32-to-16 pack would clamp 0xBC00 to
        // 0x7FFF.
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), h);
        for (uint32_t j = 0; j < 4; ++j)
            destination[i + j] = uint16_t(lanes[j]);
    }
    // The tail one by one, so nothing past `count` is touched.
    for (; i < count; ++i)
    {
        uint32_t x;
        std::memcpy(&x, source + i, 4);
        destination[i] = HalfOf(x, k);
    }
}

Vector4 GetInverseTargetSize(const TargetSize& size)
{
    return {1.0f / float(size.width), 1.0f / float(size.height), 0.0f, 0.0f};
}

Vector4 GetHalfTexelOffset(const TargetSize& size)
{
    return {0.5f / float(size.width), 0.5f / float(size.height), 0.0f, 0.0f};
}

void WriteAffineMatrix(Matrix44& destination, const Matrix44& m)
{
    WriteWorldMatrix(&destination, m);
}

// Depth is d = (q1 z + q0) / (q2 z), so 1 / z = (q2 d - q1) / q0. Putting that into the lens term
// c (1 - s / z) leaves a line in d: result.y + result.x * d. A shader can thus use the stored
// depth directly. Needs s != f and q0 != 0.
Vector4 DepthOfFieldConstant(float focusDistance, float aperture, float focalLengthMm,
                             const Matrix44& projection)
{
    const float f = focalLengthMm * 0.001f;
    const float s = focusDistance;
    const float c = aperture * f * 0.5f / (s - f);
    const float q0 = projection.rows[3].z;
    const float q1 = projection.rows[2].z;
    const float q2 = projection.rows[2].w;
    return {-(q2 / q0) * c * s, c + (q1 / q0) * c * s, 0.0f, 0.0f};
}

void ComputeDepthOfFieldConstant(DepthOfFieldBlock& block)
{
    const float f = block.focalLengthMm * 0.001f;
    float s = block.focusDistance;
    if (s < 2.0f * f)
        s = 2.0f * f;
    if (s < 0.1f)
        s = 0.1f;
    block.constant = DepthOfFieldConstant(s, block.aperture, block.focalLengthMm, block.projection);
}

namespace
{
// Not owned: a bound program has to outlive its time as the current pass.
const ScreenPassProgram* g_currentScreenPass = nullptr;
} // namespace

void BindScreenPassProgram(ScreenPassProgram& program)
{
    g_currentScreenPass = &program;
    ResetTextureStages();
    program.variant = 0;
    SetVertexShaderCached(program.vertexProgram);
    SetPixelShaderCached(program.pixelProgram);
    SetVertexDescriptorCached(program.layout);
}

const ScreenPassProgram* CurrentScreenPassProgram()
{
    return g_currentScreenPass;
}

void SetScreenPassConstants(ScreenPassProgram& program, const Vector4 (&vectors)[4])
{
    void* scratch = GetDeviceScratch();
    // An out-of-range variant falls back to the locations of variant 0.
    const uint32_t variant = program.variant < ScreenPassProgram::kVariants ? program.variant : 0;
    for (uint32_t i = 0; i < 4; ++i)
    {
        program.constants[i] = vectors[i];
        // Without scratch memory the vectors are still kept in the program, but none is uploaded.
        if (scratch == nullptr)
            continue;
        // Every vector overwrites the same scratch bytes, so its upload has to follow before the
        // next copy.
        std::memcpy(scratch, &vectors[i], sizeof(Vector4));
        SetShaderConstantsOnDevice(ShaderConstantRecord{0, program.locations[variant][i]});
    }
}

bool SetConstantVector(ShaderConstantSet& set, uint32_t id, const Vector4& value)
{
    return set.SetUntrackedBytes(id, &value, sizeof value);
}

bool SetConstantMatrix(ShaderConstantSet& set, uint32_t id, const Matrix44& value)
{
    return set.SetUntrackedBytes(id, &value, sizeof value);
}

void SetSrgbReadEnabled(bool on)
{
    // Makes no device call itself; set it before binding the texture it is meant for.
    TextureSrgbRead = on ? 1 : 0;
}

void SetTextureAndSamplerStage0(const KoRaster* raster, const SamplerState* sampler)
{
    SetTextureAndSampler(sampler, raster, 0, 0);
}


bool SetSamplerBinding(SamplerBindingSet& set, uint32_t id, const KoRaster* raster,
                       const SamplerState* sampler)
{
    uint8_t* slot = set.ReserveUntracked(id);
    if (slot == nullptr)
        return false;
    // The packets read the slot as two 32-bit addresses, the raster's then the state's.
    WriteSamplerSlot(slot, sampler, raster);
    return true;
}

void ResetUntrackedConstantsToDefaults(ShaderConstantSet& set)
{
    const ShaderConstantRegistry& registry = GetShaderConstantRegistry();
    for (uint32_t id = 0; id < kShaderConstantIds; ++id)
    {
        if (registry.Name(id) == nullptr)
            continue;
        uint8_t* slot = set.ReserveUntracked(id);
        // A failed reservation skips this constant and still tries the remaining ids.
        if (slot == nullptr)
            continue;
        // A default shorter than the constant's room fills its start; the rest is zero.
        const uint32_t units = registry.ReservationUnits(id);
        // Counted in whole 16-byte vectors: 64 bytes of room with a 16-byte default gives units 4
        // and known 1, so 48 bytes are zeroed.
        const uint32_t known = std::min(units, registry.DefaultBytes(id) / 16);
        CopyConstantVectors(reinterpret_cast<Vector4*>(slot),
                         reinterpret_cast<const Vector4*>(registry.DefaultData(id)), known);
        std::memset(slot + size_t(known) * 16, 0, size_t(units - known) * 16);
    }
}

void ResetConstantsToDefaults(ShaderConstantSet& set)
{
    ResetUntrackedConstantsToDefaults(set);
    // Cleared after the refill, so both fields end at 0 whatever the refill did to them.
    set.changedCount = 0;
    set.overflowed = 0;
}

void SetAlphaWriteSuppressed(bool on)
{
    // ResetFrameStateLocks leaves this switch alone, so whoever turns it on has to turn it off.
    AlphaWriteOff = on ? 1 : 0;
}

void ResetFrameStateLocks()
{
    SwapCullDirection = 0;
    DepthStencilLocked = 0;
    RasterizerLocked = 0;
    BlendLocked = 0;
    ClearDepthStencilOverride();
}

const KoRaster* SelectTargetTexture(const RenderTargetSet* set, bool useAlternate)
{
    if (set == nullptr)
        return nullptr;
    if (useAlternate)
        if (const KoRaster* alternate = set->Texture(1); alternate != nullptr)
            return alternate;
    return set->Texture(0);
}

void InitializeRenderStateRecord(RenderStateRecord& record)
{
    for (uint8_t(&entry)[RenderStateRecord::kEntryBytes] : record.entries)
    {
        // entry is a reference to an array, so sizeof gives 64 and not the size of a pointer.
        std::memset(entry, 0, sizeof entry);
        entry[1] = 2;
        entry[12] = 1;
        entry[13] = 1;
        const uint32_t last = 1;
        std::memcpy(entry + RenderStateRecord::kEntryBytes - 4, &last, 4);
    }
    record.trailerFlags = 0;
    record.trailerWords[0] = record.trailerWords[1] = 0;
}
