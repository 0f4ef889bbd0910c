#include "effects/postfx/tint_blend.h"

#include <cassert>
#include <emmintrin.h>
#include <xmmintrin.h>

namespace
{
// The blend's constants: bytes to a 0..1 range, the half step added before packing, and back.
const __m128 kByteScale = _mm_set1_ps(0.00390625f); // 1 / 256
const __m128 kHalfStep = _mm_set1_ps(0.001953125f); // 1 / 512
const __m128 kByteRange = _mm_set1_ps(256.0f);

// 16 bytes as four vectors of four floats, each byte times 1/256.
void UnpackTintBytes(__m128i bytes, __m128 (&out)[4])
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = _mm_unpacklo_epi8(bytes, zero);
    const __m128i high = _mm_unpackhi_epi8(bytes, zero);
    out[0] = _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(low, zero)), kByteScale);
    out[1] = _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(low, zero)), kByteScale);
    out[2] = _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(high, zero)), kByteScale);
    out[3] = _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(high, zero)), kByteScale);
}

// Twelve channel values of four texels to their 16 bytes: blue, green, red, then 255, each lane
// rounded to nearest even and saturated through 16 bits to 8.
__m128i PackTintTexels(__m128 a, __m128 b, __m128 c)
{
    alignas(16) float v[12];
    _mm_store_ps(v, _mm_mul_ps(_mm_add_ps(a, kHalfStep), kByteRange));
    _mm_store_ps(v + 4, _mm_mul_ps(_mm_add_ps(b, kHalfStep), kByteRange));
    _mm_store_ps(v + 8, _mm_mul_ps(_mm_add_ps(c, kHalfStep), kByteRange));
    __m128i texel[4];
    for (uint32_t j = 0; j < 4; ++j)
        texel[j] = _mm_cvtps_epi32(_mm_setr_ps(v[3 * j + 2], v[3 * j + 1], v[3 * j], 255.0f));
    return _mm_packus_epi16(_mm_packs_epi32(texel[0], texel[1]), _mm_packs_epi32(texel[2], texel[3]));
}

// One 64-byte destination block from N 48-byte source blocks; the sum runs in source order.
template <uint32_t N>
void TintBlendBlock(uint8_t* destination, const uint8_t* const (&sources)[kTintSources],
                    const __m128 (&weights)[kTintSources])
{
    __m128 acc[12];
    for (uint32_t s = 0; s < N; ++s)
        for (uint32_t v = 0; v < 3; ++v)
        {
            __m128 q[4];
            UnpackTintBytes(_mm_load_si128(reinterpret_cast<const __m128i*>(sources[s] + 16 * v)), q);
            for (uint32_t i = 0; i < 4; ++i)
            {
                const __m128 product = _mm_mul_ps(q[i], weights[s]);
                acc[4 * v + i] = s == 0 ? product : _mm_add_ps(acc[4 * v + i], product);
            }
        }
    for (uint32_t t = 0; t < 4; ++t)
        _mm_store_si128(reinterpret_cast<__m128i*>(destination + 16 * t),
                        PackTintTexels(acc[3 * t], acc[3 * t + 1], acc[3 * t + 2]));
}

// Count 1 copies: each texel is 255 followed by its three source bytes.
void TintBlendBlock1(uint8_t* destination, const uint8_t* source)
{
    for (uint32_t t = 0; t < 16; ++t)
    {
        destination[4 * t] = 255;
        destination[4 * t + 1] = source[3 * t];
        destination[4 * t + 2] = source[3 * t + 1];
        destination[4 * t + 3] = source[3 * t + 2];
    }
}

// Rows step by the row pitch and slices by the slice pitch; the sources are read as one
// continuous run of 48-byte blocks.
template <uint32_t N>
void TintBlendVolume(const TintBlendParameters& p)
{
    // The packing rounds by the current mode and must not flush small values.
    assert((_mm_getcsr() & (_MM_ROUND_MASK | _MM_FLUSH_ZERO_MASK | 0x0040u)) == _MM_ROUND_NEAREST);
    const uint8_t* read[kTintSources] = {};
    __m128 weights[kTintSources];
    for (uint32_t s = 0; s < kTintSources; ++s)
    {
        read[s] = s < N ? p.sources[s] : nullptr;
        weights[s] = _mm_set1_ps(s < N ? p.weights[s] : 0.0f);
    }
    const uint32_t blocks = p.edge >> 4;
    uint8_t* slice = p.destination;
    for (uint32_t z = 0; z < p.edge; ++z)
    {
        uint8_t* row = slice;
        for (uint32_t y = 0; y < p.edge; ++y)
        {
            uint8_t* block = row;
            for (uint32_t b = 0; b < blocks; ++b)
            {
                if constexpr (N == 1)
                    TintBlendBlock1(block, read[0]);
                else
                    TintBlendBlock<N>(block, read, weights);
                block += 64;
                for (uint32_t s = 0; s < N; ++s)
                    read[s] += 48;
            }
            row += p.rowPitch;
        }
        slice += p.slicePitch;
    }
}
} // namespace

const TintBlendProcessor TintBlendProcessors[kTintSources + 1] = {
    nullptr,
    &TintBlendVolume<1>,
    &TintBlendVolume<2>,
    &TintBlendVolume<3>,
    &TintBlendVolume<4>,
    &TintBlendVolume<5>,
    &TintBlendVolume<6>,
    &TintBlendVolume<7>,
};

void TintBlendDispatch(const TintBlendParameters& p)
{
    if (p.count == 0 || p.count > kTintSources || p.edge == 0 || p.edge % 16 != 0 || p.destination == nullptr)
        return;
    for (uint32_t s = 0; s < p.count; ++s)
        if (p.sources[s] == nullptr)
            return;
    TintBlendProcessors[p.count](p);
}

void TintBlendJob(uintptr_t, uintptr_t parameters, uintptr_t, uintptr_t)
{
    if (parameters != 0)
        TintBlendDispatch(*reinterpret_cast<const TintBlendParameters*>(parameters));
}
