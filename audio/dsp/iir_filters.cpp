/*
 * Computes biquad coefficients from an angular frequency w0 in radians per sample and runs second-
 * and first-order recursive filters over sample blocks. The design functions divide by a0, so the
 * stored sets need no a0, and work in double with chosen intermediates rounded to float. The
 * process functions continue from the state the last call left, so blocks of one stream must be
 * passed in order, with a reset before an unrelated stream.
 */
#include "audio/dsp/iir_filters.h"

#include <cmath>
#include <cstring>

namespace ko::audio::core
{
namespace
{
// Q of the plain low and high pass; the band pass's upper limit.
constexpr float kPassQ = 1.0f;
constexpr float kBandPassMaxQ = 20.0f;
// The float the shelves divide sin w0 by (the root of 2 with the shelf slope of 1).
constexpr float kShelfRoot2 = 1.41421401f;

// The low and high pass share a0, a1 and a2; they differ in the numerator.
void DesignPass(BiquadCoefficients& out, float w0, bool high)
{
    const float c = float(std::cos(double(w0)));
    // With w0 = pi/2, c is about 0, alpha is 0.5 and a0 is 1.5, so the low pass gets b0 = 1/3, b1
    // = 2/3 and a2 = 1/3.
    const float alpha = float(std::sin(double(w0)) * 0.5 / double(kPassQ));
    const float a0 = float(1.0 + double(alpha));
    out.a1 = float(-2.0 * double(c) / double(a0));
    out.a2 = float((1.0 - double(alpha)) / double(a0));
    if (high)
    {
        // This numerator sums to zero, which blocks a constant input; the low-pass numerator below
        // passes one with gain 1.
        out.b0 = float((1.0 + double(c)) / (2.0 * double(a0)));
        out.b1 = float(-(1.0 + double(c)) / double(a0));
    }
    else
    {
        out.b0 = float((1.0 - double(c)) / (2.0 * double(a0)));
        out.b1 = float((1.0 - double(c)) / double(a0));
    }
    out.b2 = out.b0;
}

struct ShelfTerms
{
    double A, c, k;
};

ShelfTerms Shelf(float w0, float gain)
{
    // The shelf numerators carry a further factor A, so the shelf reaches A * A = gain: 4 gives A
    // = 2. A negative gain would make the root NaN.
    const float A = float(std::sqrt(double(gain)));
    const float r = float(std::sqrt(double(A)));
    const float c = float(std::cos(double(w0)));
    const float s = float(std::sin(double(w0)) / double(kShelfRoot2));
    const float k = float(2.0 * double(r) * double(s));
    return {A, c, k};
}

double Biquad(const BiquadCoefficients& c, double x, float x1, float x2, float y1, float y2)
{
    // Summed in double; the callers round the result to float before it comes back as y1.
    return double(c.b0) * x + double(c.b1) * x1 + double(c.b2) * x2 + kDenormalGuard - double(c.a1) * y1 -
           double(c.a2) * y2;
}
} // namespace

void BiquadDesignLowPass(BiquadCoefficients& c, float w0)
{
    DesignPass(c, w0, false);
}

void BiquadDesignHighPass(BiquadCoefficients& c, float w0)
{
    DesignPass(c, w0, true);
}

void BiquadDesignBandPass(BiquadCoefficients& out, float w0, float bandwidth)
{
    // bandwidth is in the unit of w0: 0.5 over 0.01 would be a Q of 50 and is held at 20.
    float q = w0 / bandwidth;
    if (kBandPassMaxQ < q) // a Q that is not a number stays
        q = kBandPassMaxQ;
    const float alpha = float(std::sin(double(w0)) / (2.0 * double(q)));
    const float a0 = float(1.0 + double(alpha));
    const float c = float(std::cos(double(w0)));
    out.a1 = float(-2.0 * double(c) / double(a0));
    out.a2 = float((1.0 - double(alpha)) / double(a0));
    out.b0 = float(double(alpha) / double(a0));
    // No middle term and b2 = -b0 put zeros at 0 and at half the sample rate.
    out.b1 = 0.0f;
    out.b2 = float(-double(alpha) / double(a0));
}

void BiquadDesignHighShelf(BiquadCoefficients& out, float w0, float gain)
{
    // High frequencies get gain while a constant input passes with gain 1.
    const auto [A, c, k] = Shelf(w0, gain);
    const double a0 = float((A + 1.0) - (A - 1.0) * c + k);
    out.a1 = float(2.0 * ((A - 1.0) - (A + 1.0) * c) / a0);
    out.a2 = float(((A + 1.0) - (A - 1.0) * c - k) / a0);
    out.b0 = float(A * ((A + 1.0) + (A - 1.0) * c + k) / a0);
    out.b1 = float(-2.0 * A * ((A - 1.0) + (A + 1.0) * c) / a0);
    out.b2 = float(A * ((A + 1.0) + (A - 1.0) * c - k) / a0);
}

void BiquadDesignLowShelf(BiquadCoefficients& out, float w0, float gain)
{
    // The high shelf with the sign of c turned and a1 and b1 negated, so the low end gets gain and
    // the top stays at 1.
    const auto [A, c, k] = Shelf(w0, gain);
    const double a0 = float((A + 1.0) + (A - 1.0) * c + k);
    out.a1 = float(-2.0 * ((A - 1.0) + (A + 1.0) * c) / a0);
    out.a2 = float(((A + 1.0) + (A - 1.0) * c - k) / a0);
    out.b0 = float(A * ((A + 1.0) - (A - 1.0) * c + k) / a0);
    out.b1 = float(2.0 * A * ((A - 1.0) - (A + 1.0) * c) / a0);
    out.b2 = float(A * ((A + 1.0) - (A - 1.0) * c - k) / a0);
}

void BiquadReset(BiquadState& state)
{
    state = {0.0f, 0.0f, 0.0f, 0.0f};
}

float* BiquadProcess(BiquadState& state, float* output, const float* input, const BiquadCoefficients& c,
                     uint32_t count)
{
    float x1 = state.x1, x2 = state.x2, y1 = state.y1, y2 = state.y2;
    for (uint32_t i = 0; i < count; ++i)
    {
        const float x = input[i];
        const float y = float(Biquad(c, x, x1, x2, y1, y2));
        // The older value moves first; in the other order x2 would get the new input.
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        output[i] = y;
    }
    state = {x1, x2, y1, y2};
    return output + count;
}

float* BiquadProcessBlock(BiquadState& state, float* output, const float* input, const BiquadCoefficients& c,
                          uint32_t count)
{
    // Counts such as 12 go through the sample loop; both loops use the same formula and rounding,
    // so results and state agree.
    if (count == 0 || count % 8 != 0)
        return BiquadProcess(state, output, input, c, count);
    float x1 = state.x1, x2 = state.x2, y1 = state.y1, y2 = state.y2;
    for (uint32_t i = 0; i < count; i += 8)
    {
        // All eight inputs are read before their outputs are written, so output may be input.
        float x[8], y[8];
        std::memcpy(x, input + i, sizeof x);
        for (int k = 0; k < 8; ++k)
        {
            y[k] = float(Biquad(c, x[k], x1, x2, y1, y2));
            x2 = x1;
            x1 = x[k];
            y2 = y1;
            y1 = y[k];
        }
        std::memcpy(output + i, y, sizeof y);
    }
    state = {x1, x2, y1, y2};
    return output + count;
}

void FirstOrderReset(FirstOrderState& state)
{
    state = {0.0f, 0.0f};
}

const float* FirstOrderProcessBlock(FirstOrderState& state, float* output, const float* input,
                                    const FirstOrderCoefficients& c)
{
    float x1 = state.x1, y1 = state.y1;
    for (uint32_t i = 0; i < kMixBlockFrames; ++i)
    {
        const float x = input[i];
        const float y = float(double(c.b0) * x + double(c.b1) * x1 + kDenormalGuard - double(c.a1) * y1);
        x1 = x;
        y1 = y;
        output[i] = y;
    }
    state = {x1, y1};
    // The end of the input, while the biquad functions return the end of the output.
    return input + kMixBlockFrames;
}
} // namespace ko::audio::core
