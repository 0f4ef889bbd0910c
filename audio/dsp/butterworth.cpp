// The Butterworth filter of order 1 to 4: design by the bilinear transform from the tabulated
// prototype polynomials, and the per-channel block run.
#include <cmath>
#include <cstring>

#include "audio/dsp/iir_filters.h"

namespace ko::audio::core
{
// Row order - 1 holds (1 + z)^order by rising power of z, z being one sample of delay. It is the
// low-pass numerator before scaling.
const float kButterworthBinomials[4][5] = {
    {1, 1, 0, 0, 0},
    {1, 2, 1, 0, 0},
    {1, 3, 3, 1, 0},
    {1, 4, 6, 4, 1},
};

// The denominator polynomials by rising power of s, so order 2 reads 1 + 1.414 s + s^2.
const float kButterworthPrototypes[4][5] = {
    {1, 1, 0, 0, 0},
    {1, 1.41421402f, 1, 0, 0},
    {1, 2, 2, 1, 0},
    {1, 2.61312604f, 3.4142139f, 2.61312604f, 1},
};

// Indexed [order - 1][i][j]: the coefficient of z^i in (1 - z)^j (1 + z)^(order - j). For order 2
// and j = 1 the column reads 1, 0, -1.
const float kButterworthExpansion[4][5][5] = {
    {{1, 1}, {1, -1}},
    {{1, 1, 1}, {2, 0, -2}, {1, -1, 1}},
    {{1, 1, 1, 1}, {3, 1, -1, -3}, {3, -1, -1, 3}, {1, -1, 1, -1}},
    {{1, 1, 1, 1, 1}, {4, 2, 0, -2, -4}, {6, 0, -2, 0, 6}, {4, -2, 0, 2, -4}, {1, -1, 1, -1, 1}},
};

namespace
{
// 2 pi as the design's float.
constexpr double kButterworthTwoPi = 6.2831854820251465;
} // namespace

float* ButterworthFilter::InputHistory(uint32_t channel)
{
    // The offset counts bytes from the record itself, while the channel step counts floats. The
    // histories must therefore move together with the record.
    return reinterpret_cast<float*>(reinterpret_cast<unsigned char*>(this) + inputHistoryOffset) +
           channel * kButterworthHistoryFloats;
}

float* ButterworthFilter::OutputHistory(uint32_t channel)
{
    return reinterpret_cast<float*>(reinterpret_cast<unsigned char*>(this) + outputHistoryOffset) +
           channel * kButterworthHistoryFloats;
}

void ButterworthDesign(ButterworthFilter& filter, float cutoff, int32_t order, float sampleRate,
                       uint32_t type)
{
    // The block run reads all five taps whatever the order, so a lower order depends on zeros
    // above its own.
    std::memset(filter.b, 0, sizeof filter.b);
    std::memset(filter.a, 0, sizeof filter.a);
    // Orders outside 1..4 leave the filter silent (all zero).
    if (order < 1 || order > 4)
        return;
    const int n = order - 1;
    const bool high = type == kButterworthHighPass;
    // Half the cutoff's angle per sample; its tangent makes up for the bilinear transform's
    // frequency warping. 12000 Hz at 48000 gives pi/4, so t and K are both 1.
    const float theta = float(double(cutoff) * kButterworthTwoPi / double(sampleRate) * 0.5);
    const float t = float(std::tan(double(theta)));
    // High pass uses the inverse factor and mirrors z to -z, which lets both types share one
    // expansion table. The mirroring is the sign flip on odd taps below.
    const float K = high ? t : float(1.0 / double(t));
    const float powers[5] = {1.0f, K, float(std::pow(double(K), 2.0)), float(std::pow(double(K), 3.0)),
                             float(std::pow(double(K), 4.0))};
    float sign[5];
    for (int i = 0; i <= order; ++i)
    {
        sign[i] = high && (i & 1) ? -1.0f : 1.0f;
        filter.b[i] = kButterworthBinomials[n][i] * sign[i];
        float sum = 0.0f;
        for (int j = 0; j <= order; ++j)
            sum += kButterworthExpansion[n][i][j] * kButterworthPrototypes[n][j] * powers[j];
        filter.a[i] = sign[i] * sum;
    }
    // With a[0] scaled to 1 the block run needs no division and never reads it.
    const float g = 1.0f / filter.a[0];
    for (int i = 0; i <= order; ++i)
    {
        filter.b[i] *= g;
        filter.a[i] *= g;
    }
    // Exactly 1 at DC (low pass) or at the Nyquist frequency (high pass).
    float sa = 0.0f, sb = 0.0f;
    for (int i = 0; i <= order; ++i)
    {
        sa += sign[i] * filter.a[i];
        sb += sign[i] * filter.b[i];
    }
    // The signed sums are the two polynomials at z = 1 or z = -1, so this ratio removes the
    // rounding error left in the pass-band gain.
    const float r = sa / sb;
    for (int i = 0; i <= order; ++i)
        filter.b[i] *= r;
}

void ButterworthReset(ButterworthFilter& filter)
{
    // Coefficients stay as they are; the design in turn leaves the histories alone.
    for (uint32_t c = 0; c < filter.channelCount; ++c)
    {
        std::memset(filter.InputHistory(c), 0, kButterworthHistoryFloats * sizeof(float));
        std::memset(filter.OutputHistory(c), 0, kButterworthHistoryFloats * sizeof(float));
    }
}

namespace
{
// Every partial sum rounded to float, the difference and guard once more.
void ButterworthChannel(const ButterworthFilter& f, float* out, const float* in, float* xh, float* yh)
{
    // Index 0 is the newest sample.
    float x1 = xh[0], x2 = xh[1], x3 = xh[2], x4 = xh[3];
    float y1 = yh[0], y2 = yh[1], y3 = yh[2], y4 = yh[3];
    for (uint32_t i = 0; i < kMixBlockFrames; ++i)
    {
        const float x = in[i];
        float sb = float(double(f.b[0]) * x);
        sb = float(sb + double(f.b[1]) * x1);
        sb = float(sb + double(f.b[2]) * x2);
        sb = float(sb + double(f.b[3]) * x3);
        sb = float(sb + double(f.b[4]) * x4);
        float sa = float(double(f.a[1]) * y1);
        sa = float(sa + double(f.a[2]) * y2);
        sa = float(sa + double(f.a[3]) * y3);
        sa = float(sa + double(f.a[4]) * y4);
        const float y = float(double(sb) - double(sa) + kDenormalGuard);
        // Oldest first, or one sample would overwrite them all.
        x4 = x3;
        x3 = x2;
        x2 = x1;
        x1 = x;
        y4 = y3;
        y3 = y2;
        y2 = y1;
        y1 = y;
        out[i] = y;
    }
    // Saved so the next block continues without a break.
    xh[0] = x1, xh[1] = x2, xh[2] = x3, xh[3] = x4;
    yh[0] = y1, yh[1] = y2, yh[2] = y3, yh[3] = y4;
}
} // namespace

void ButterworthProcess(ButterworthFilter& filter, mixer::Mixer& mixer)
{
    for (uint32_t c = 0; c < filter.channelCount; ++c)
        ButterworthChannel(filter, mixer.output->Channel(c), mixer.input->Channel(c), filter.InputHistory(c),
                           filter.OutputHistory(c));
    // After the last channel, so the filtered block becomes the input of whatever runs next.
    mixer.ExchangeBuffers();
}
} // namespace ko::audio::core
