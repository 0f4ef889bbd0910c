/*
 * Computes sine and cosine together by reducing the angle to a remainder around the nearest
 * quarter turn and evaluating one odd polynomial twice. The work is in double and is rounded to
 * float only on output.
 */
#include "core/math/quarter_turn_sine.h"

#include <cmath>

namespace KoMath
{
namespace
{
// x - x^3/3! + x^5/5! - ... + x^15/15!, by Horner's rule in x^2.
double OddSine15(double x)
{
    const double x2 = x * x;
    // Coefficients of x^(2k+1) / x for k = 7 down to 1: (-1)^k / (2k+1)!.
    static constexpr double kCoefficients[7] = {
        -1.0 / 1307674368000.0, 1.0 / 6227020800.0, -1.0 / 39916800.0, 1.0 / 362880.0,
        -1.0 / 5040.0,          1.0 / 120.0,        -1.0 / 6.0,
    };
    double sum = kCoefficients[0];
    for (int k = 1; k < 7; ++k)
        sum = sum * x2 + kCoefficients[k];
    return x * (sum * x2 + 1.0);
}
} // namespace

void QuarterTurnSinCos(float angle, float* sine, float* cosine)
{
    constexpr double kQuarter = 1.57079632679489661923;
    const double a = double(angle);
    const double turns = std::nearbyint(a / kQuarter);
    const double r = a - turns * kQuarter; // within [-pi/4, pi/4]
    const double s = OddSine15(r);
    // cos r = sin(pi/2 - |r|), so the same polynomial serves for the cosine, with an argument
    // between pi/4 and pi/2.
    const double c = OddSine15(kQuarter - std::fabs(r));
    // fmod keeps the sign of turns, so 4 is added before the last remainder: turns = -1 gives 3.
    const long quadrant = long(std::fmod(turns, 4.0) + 4.0) % 4;
    switch (quadrant)
    {
    case 0:
        *sine = float(s);
        *cosine = float(c);
        break;
    // For angle 2.0, turns is 1 and r is 0.4292, so s = 0.4161 and c = 0.9093; the outputs are
    // sine 0.9093 and cosine -0.4161.
    case 1:
        *sine = float(c);
        *cosine = float(-s);
        break;
    case 2:
        *sine = float(-s);
        *cosine = float(-c);
        break;
    default:
        *sine = float(-c);
        *cosine = float(s);
        break;
    }
}
} // namespace KoMath
