/*
 * Computes sines and cosines in single precision by folding an angle, counted in turns, onto a
 * short range and evaluating an odd polynomial there. The fast pair takes the fraction of the turn
 * with a floor; the series version rounds to the nearest turn, carries more terms and feeds the
 * random unit vector.
 */
#include "effects/quon_sincos.h"

#include <cmath>

namespace
{
constexpr float kSinCosInverseTurn = 0.15915494f;
constexpr float kSinCosFloorBias = 8388608.0f;  // 2^23
constexpr float kSinCosRoundBias = 12582912.0f; // 1.5 x 2^23
constexpr float kSinCosTwoPi = 6.2831855f;
constexpr float kSinCosHalfPi = 1.5707964f;

// floor(t) by adding and taking away 2^23 with the value's sign, one less where that rounded up.
float SinCosFloor(float t)
{
    const float bias = std::copysign(kSinCosFloorBias, t);
    float r = (t + bias) - bias;
    if (r > t)
        r -= 1.0f;
    return r;
}

// cos(2 pi t) of a turn t.
float SinCosFastTurn(float t)
{
    const float f = t - SinCosFloor(t);
    // Cosine is symmetric about half a turn, so g stays in [0, 0.5] and u in [-0.25, 0.25]. For t
    // = 0, u is -0.25 and the polynomial gives 1.
    const float g = f < 1.0f - f ? f : 1.0f - f;
    const float u = g - 0.25f;
    const float u2 = u * u;
    return u * (-6.278043f + u2 * (40.89737f - 71.17897f * u2));
}
} // namespace

KoMathVPU::Vector4 QuonFastSinCos(float a, float b)
{
    const float ta = a * kSinCosInverseTurn, tb = b * kSinCosInverseTurn;
    return KoMathVPU::Vector4{SinCosFastTurn(ta - 0.25f), SinCosFastTurn(ta), SinCosFastTurn(tb - 0.25f),
                              SinCosFastTurn(tb)};
}

float QuonSeriesCos(float angle)
{
    static const float kCoefficients[10] = {6.283185f,  -41.3417f, 81.60525f,   -76.70586f, 42.05869f,
                                            -15.09464f, 3.819952f, -0.7181223f, 0.1042292f, -0.01203159f};
    const float c = -std::fabs(angle) / kSinCosTwoPi;
    // Rounds to the nearest whole turn, for up to about 2^22 turns.
    const float rounded = (c + kSinCosRoundBias) - kSinCosRoundBias;
    const float g = rounded - c;
    // g lies in [-0.5, 0.5], so u = 0.25 - g can reach 0.75, and sin(2 pi u) equals cos(2 pi g).
    const float u = std::fabs(g - 0.5f) - 0.25f;
    const float u2 = u * u;
    // Horner over u^2, then the odd power.
    float sum = kCoefficients[9];
    for (int k = 8; k >= 0; --k)
        sum = sum * u2 + kCoefficients[k];
    return sum * u;
}

void QuonSeriesSinCos(float angle, float* sine, float* cosine)
{
    *sine = QuonSeriesCos(angle - kSinCosHalfPi);
    *cosine = QuonSeriesCos(angle);
}

KoMathVPU::Vector4 QuonRandomUnitVector(float a, float b)
{
    float sine = 0.0f, cosine = 0.0f;
    QuonSeriesSinCos(kSinCosTwoPi * a, &sine, &cosine);
    const float z = 2.0f * b - 1.0f;
    const float squared = 1.0f - z * z;
    // The clamp keeps a b slightly out of range from giving NaN.
    const float s = std::sqrt(squared > 0.0f ? squared : 0.0f);
    return KoMathVPU::Vector4{sine * s, cosine * s, z, sine * s};
}
