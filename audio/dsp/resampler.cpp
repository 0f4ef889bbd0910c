/*
 * Resamples a float signal by linear interpolation at a fixed-point read position. ResampleLinear
 * unpacks the caller's index and fraction, runs the SSE2 or the scalar loop, and stores the
 * advanced position back, so the next call can continue where this one stopped. Both loops advance
 * a shared ReadPosition, and the SSE2 one leaves its last outputs to the scalar step.
 */
#include "audio/dsp/resampler.h"

#include <emmintrin.h>

#include "audio/core/mixer.h"
#include "core/memory/align.h"

namespace ko::audio::core
{
namespace
{
// Slightly below 1/65536, so the weight never quite reaches the next sample.
constexpr float kFractionWeight = 1.5258e-5f;
constexpr uint32_t kFractionMask = 0xFFFFu;

struct ReadPosition
{
    uint32_t index;
    uint32_t fraction; // 0..65535
};

// Reads source[index + 1] even when the fraction is 0, so one sample past the last index must be
// readable.
float Interpolated(const float* source, uint32_t index, uint32_t fraction)
{
    const float w = float(fraction) * kFractionWeight;
    const double s0 = source[index];
    return float((double(source[index + 1]) - s0) * double(w) + s0);
}

void ResampleOne(const float* source, float*& output, ReadPosition& p, uint32_t step)
{
    *output++ = Interpolated(source, p.index, p.fraction);
    // The step counts 65536ths of a sample: fraction 0xC000 plus step 0x8000 is 0x14000, which
    // moves the index by 1 and leaves 0x4000.
    const uint32_t t = p.fraction + step;
    p.index += t >> 16;
    p.fraction = t & kFractionMask;
}

// Four outputs of one lane group: positions base + k * step from the group's fraction.
__m128 FourInterpolated(const float* source, const ReadPosition& p, __m128i offsets)
{
    const __m128i positions = _mm_add_epi32(_mm_set1_epi32(int32_t(p.fraction)), offsets);
    const __m128i fractions = _mm_and_si128(positions, _mm_set1_epi32(int32_t(kFractionMask)));
    const __m128 weights = _mm_mul_ps(_mm_cvtepi32_ps(fractions), _mm_set1_ps(kFractionWeight));
    alignas(16) uint32_t whole[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(whole), _mm_srli_epi32(positions, 16));
    alignas(16) float s0[4], s1[4];
    // The four read positions need not be adjacent, so the samples are fetched one by one.
    for (int k = 0; k < 4; ++k)
    {
        s0[k] = source[p.index + whole[k]];
        s1[k] = source[p.index + whole[k] + 1];
    }
    // (s1 - s0) * w + s0 in double, two lanes at a time, as the scalar definition.
    const __m128 a = _mm_load_ps(s0);
    const __m128 b = _mm_load_ps(s1);
    // The conversion to double takes the two low lanes, so the high ones are moved down first.
    const __m128 ah = _mm_movehl_ps(a, a), bh = _mm_movehl_ps(b, b), wh = _mm_movehl_ps(weights, weights);
    const __m128d lo = _mm_add_pd(
        _mm_mul_pd(_mm_sub_pd(_mm_cvtps_pd(b), _mm_cvtps_pd(a)), _mm_cvtps_pd(weights)), _mm_cvtps_pd(a));
    const __m128d hi = _mm_add_pd(
        _mm_mul_pd(_mm_sub_pd(_mm_cvtps_pd(bh), _mm_cvtps_pd(ah)), _mm_cvtps_pd(wh)), _mm_cvtps_pd(ah));
    return _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi));
}

void ResampleSse2(uint32_t count, const float* source, float*& output, ReadPosition& p, uint32_t step)
{
    const __m128i first = _mm_setr_epi32(0, int32_t(step), int32_t(2 * step), int32_t(3 * step));
    const __m128i second = _mm_add_epi32(first, _mm_set1_epi32(int32_t(4 * step)));
    for (; count >= 8; count -= 8)
    {
        _mm_store_ps(output, FourInterpolated(source, p, first));
        _mm_store_ps(output + 4, FourInterpolated(source, p, second));
        output += 8;
        // Both groups of four used the same starting position; it moves once for all eight. The
        // fraction plus 8 * step has to fit in 32 bits.
        const uint32_t t = p.fraction + 8 * step;
        p.index += t >> 16;
        p.fraction = t & kFractionMask;
    }
    for (; count != 0; --count)
        ResampleOne(source, output, p, step);
}
} // namespace

void ResampleLinear(uint32_t count, const float* source, float* output, uint32_t& index, uint32_t& fraction,
                    uint32_t step)
{
    ReadPosition p{index, fraction >> 16};
    // The vector loop stores with aligned writes, and advancing by 8 floats keeps the output
    // aligned.
    if (GlobalCpuFeatures.sse2 && count >= 8 && IsAligned(source, 16) && IsAligned(output, 16))
        ResampleSse2(count, source, output, p, step);
    else
    {
        uint32_t left = count;
        for (; left >= 4; left -= 4)
        {
            ResampleOne(source, output, p, step);
            ResampleOne(source, output, p, step);
            ResampleOne(source, output, p, step);
            ResampleOne(source, output, p, step);
        }
        for (; left != 0; --left)
            ResampleOne(source, output, p, step);
    }
    index = p.index;
    // The caller's fraction lives in the upper 16 bits, undoing the shift made on entry.
    fraction = p.fraction << 16;
}
} // namespace ko::audio::core
