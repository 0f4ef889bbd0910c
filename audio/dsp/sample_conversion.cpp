#include "audio/dsp/sample_conversion.h"

#include <cstring>
#include <emmintrin.h>

#include "core/math/saturate.h"
#include "core/memory/align.h"

namespace ko::audio::core
{
namespace
{
constexpr double kInt16Scale = 32767.0;
// 1/32768.
constexpr double kInt16ToFloat = 3.0517578125e-5;
constexpr uint32_t kBlockFrames = 256;

int16_t TruncatedSample(float x)
{
    return int16_t(uint16_t(uint32_t(TruncateToInt32(double(x) * kInt16Scale))));
}

// Four floats times 32767 in double, rounded to nearest even; outside the 16-bit range -32768.
__m128i RoundFour(const float* input)
{
    const __m128 x = _mm_load_ps(input);
    const __m128d scale = _mm_set1_pd(kInt16Scale);
    const __m128d lo = _mm_mul_pd(_mm_cvtps_pd(x), scale);
    const __m128d hi = _mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(x, x)), scale);
    // Out of the 32-bit range (or not a number) converts to INT32_MIN, which is out of the 16-bit
    // range too.
    const __m128i v = _mm_unpacklo_epi64(_mm_cvtpd_epi32(lo), _mm_cvtpd_epi32(hi));
    const __m128i outside =
        _mm_or_si128(_mm_cmpgt_epi32(v, _mm_set1_epi32(32767)), _mm_cmplt_epi32(v, _mm_set1_epi32(-32768)));
    return _mm_or_si128(_mm_andnot_si128(outside, v), _mm_and_si128(outside, _mm_set1_epi32(-32768)));
}
} // namespace

void FloatToInt16Truncate(int16_t* output, const float* input, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        output[i] = TruncatedSample(input[i]);
}

void FloatToInt16Round8(int16_t* output, const float* input, uint32_t count)
{
    for (uint32_t i = 0; i < count; i += 8)
    {
        const __m128i packed = _mm_packs_epi32(RoundFour(input + i), RoundFour(input + i + 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(output + i), packed);
    }
}

void FloatToInt16(int16_t* output, const float* input, uint32_t count)
{
    if (count != 0 && IsAligned(output, 16) && IsAligned(input, 16) && count % 8 == 0)
        FloatToInt16Round8(output, input, count);
    else
        FloatToInt16Truncate(output, input, count);
}

void FloatToInt16Clipped(const float* input, int16_t* output, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
    {
        const float v = input[i] * 32768.0f;
        if (v > 32767.0f)
            output[i] = 32767;
        else if (v < -32768.0f)
            output[i] = -32768;
        else
            output[i] = int16_t(TruncateToInt32(v));
    }
}

void FloatToInt32Truncate(int32_t* output, const float* input, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        output[i] = TruncateToInt32(double(input[i]) * kInt16Scale);
}

// Both of its branches computed the same; one loop does.
void FloatToInt32(int32_t* output, const float* input, uint32_t count)
{
    FloatToInt32Truncate(output, input, count);
}

void Int16ToFloatInterleaved(const int16_t** cursors, float* output, uint32_t channelCount,
                             uint32_t frameCount)
{
    for (uint32_t f = 0; f < frameCount; ++f)
        for (uint32_t c = 0; c < channelCount; ++c)
            *output++ = float(double(*cursors[c]++) * kInt16ToFloat);
    for (uint32_t f = frameCount; f < kBlockFrames; ++f)
        for (uint32_t c = 0; c < channelCount; ++c)
            *output++ = float(double(cursors[c][-1]) * kInt16ToFloat);
}

namespace
{
template <size_t N> void Reverse(void* destination, const void* source)
{
    unsigned char bytes[N];
    std::memcpy(bytes, source, N);
    unsigned char* d = static_cast<unsigned char*>(destination);
    for (size_t i = 0; i < N; ++i)
        d[i] = bytes[N - 1 - i];
}
} // namespace

void SwapBytes2(void* destination, const void* source)
{
    Reverse<2>(destination, source);
}

void SwapBytes4(void* destination, const void* source)
{
    Reverse<4>(destination, source);
}

void SwapBytes8(void* destination, const void* source)
{
    Reverse<8>(destination, source);
}

void SwapBytes(void* destination, const void* source, size_t size)
{
    switch (size)
    {
    case 1:
        std::memcpy(destination, source, 1);
        break;
    case 2:
        SwapBytes2(destination, source);
        break;
    case 4:
        SwapBytes4(destination, source);
        break;
    case 8:
        SwapBytes8(destination, source);
        break;
    default:
        break;
    }
}
} // namespace ko::audio::core
