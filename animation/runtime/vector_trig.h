#pragma once
// The animation runtime's four-lane cosine and sine: branch-free, single precision. The angle
// is turned into a fraction of a turn, folded to a quarter turn around its nearest whole turn,
// and a degree-19 odd polynomial of sin(2 pi z) is summed from its lowest term up.
#include <xmmintrin.h>

namespace AnimationRuntime
{
// (2 pi)^(2k+1) / (2k+1)! with alternating signs, k = 0..9.
inline constexpr float kTurnSineCoefficients[10] = {6.2831855f,  -41.341702f, 81.605247f,   -76.705856f,
                                                    42.058693f,  -15.094643f, 3.8199525f,   -0.71812230f,
                                                    0.10422916f, -0.012031586f};

inline __m128 VectorCosine(__m128 x)
{
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 roundBias = _mm_set1_ps(12582912.0f);
    // y: minus the angle in turns; r: y rounded to a whole number of turns.
    const __m128 y = _mm_mul_ps(_mm_and_ps(x, absMask), _mm_set1_ps(-0.15915494f));
    const __m128 r = _mm_add_ps(_mm_sub_ps(y, roundBias), roundBias);
    const __m128 z =
        _mm_sub_ps(_mm_and_ps(_mm_sub_ps(_mm_sub_ps(r, y), _mm_set1_ps(0.5f)), absMask), _mm_set1_ps(0.25f));
    const __m128 z2 = _mm_mul_ps(z, z);
    __m128 power = z;
    __m128 sum = _mm_mul_ps(_mm_set1_ps(kTurnSineCoefficients[0]), power);
    for (int k = 1; k < 10; ++k)
    {
        power = _mm_mul_ps(power, z2);
        sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(kTurnSineCoefficients[k]), power));
    }
    return sum;
}

inline __m128 VectorSine(__m128 x)
{
    return VectorCosine(_mm_sub_ps(x, _mm_set1_ps(1.5707964f)));
}
} // namespace AnimationRuntime
