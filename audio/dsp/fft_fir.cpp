/*
 * Runs complex and real FFTs in place, and designs and applies symmetric FIR filters. A transform
 * resolves the table pointers from the set-up header, reorders the data by bit reversal, does the
 * first three stages with fixed twiddles and the remaining ones from the tables; FftInit must have
 * filled those tables first. The real forms wrap the complex one with a step that splits or
 * rejoins bins. The FIR designs store half of a windowed response, and the run functions mirror it
 * while reading. The SSE flag is read at each call, and the vector loops keep the scalar order of
 * arithmetic so that both paths give the same results.
 */
#include "audio/dsp/fft_fir.h"

#include <cmath>
#include <cstring>
#include <utility>
#include <xmmintrin.h>

#include "audio/core/mixer.h"

namespace ko::audio::core
{
namespace
{
// Rounded to float, this is slightly above pi, so the sine of a whole multiple of it is small but
// not zero. Tables and filter designs share this value.
constexpr float kSinglePi = 3.14159265358979323846f;
constexpr float kHalfRoot2 = 0.7071067690849304f;

template <typename T> T* At(FftSetup& setup, uint32_t offset)
{
    // The offset counts bytes from the header, so the tables must stay in the header's own
    // allocation; a copy of the header alone would point at the wrong memory. The offset must also
    // suit the alignment of T.
    return reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(&setup) + offset);
}

// e^(-i pi k / N) for k in 0..N from the quarter-wave tables: cos and sin of k pi / N.
void Twiddle(const FftSetup::View& v, int32_t k, float& c, float& s)
{
    // The tables stop at N / 2, a quarter turn. Beyond it the angle is mirrored: the cosine
    // changes sign and the sine does not. For N = 8 and k = 6, entry 2 gives c = -0.7071 and s =
    // 0.7071.
    if (k <= v.size / 2)
    {
        c = v.cosine[k];
        s = v.sine[k];
    }
    else
    {
        c = -v.cosine[v.size - k];
        s = v.sine[v.size - k];
    }
}

// u, w <- u + t, u - t.
inline void Butterfly(float* u, float* w, float tr, float ti)
{
    // Both outputs need the old u, so it is saved before the first write. The product t comes by
    // value and does not change when w is overwritten.
    const float ur = u[0], ui = u[1];
    u[0] = ur + tr;
    u[1] = ui + ti;
    w[0] = ur - tr;
    w[1] = ui - ti;
}

void BitReverse(const FftSetup::View& v, float* data)
{
    for (int32_t j = 0; j < v.size; ++j)
    {
        const int32_t r = v.bitReverse[j];
        // Swapping only when j < r handles each pair once; a second swap would undo the first. For
        // N = 8 this exchanges 1 with 4 and 3 with 6, and the other indices map to themselves.
        if (j < r)
        {
            std::swap(data[2 * j], data[2 * r]);
            std::swap(data[2 * j + 1], data[2 * r + 1]);
        }
    }
}

// The first three stages; sign -1 forward, +1 inverse; the inverse scales by 1/N in the first.
void FirstStages(const FftSetup::View& v, float* x, float sign, float scale)
{
    // Spans 2, 4 and 8 are each guarded by N, so a small transform skips the stages it does not
    // have. The transform is linear, so scaling once in the first stage scales the final result.
    const int32_t n = v.size;
    if (n >= 2)
        for (int32_t j = 0; j < n; j += 2)
        {
            float* a = x + 2 * j;
            const float ar = a[0], ai = a[1], br = a[2], bi = a[3];
            a[0] = (ar + br) * scale;
            a[1] = (ai + bi) * scale;
            a[2] = (ar - br) * scale;
            a[3] = (ai - bi) * scale;
        }
    if (n >= 4)
        for (int32_t j = 0; j < n; j += 4)
        {
            float* a = x + 2 * j;
            for (int32_t q = 0; q < 2; ++q)
            {
                float* u = a + 2 * q;
                float* w = a + 2 * q + 4;
                float tr = w[0], ti = w[1];
                // A twiddle of -i or +i is just a swap and a sign change, which avoids a
                // multiplication by a rounded cosine of pi / 2.
                if (q == 1)
                {
                    // times -i forward, +i inverse
                    tr = -sign * w[1];
                    ti = sign * w[0];
                }
                Butterfly(u, w, tr, ti);
            }
        }
    if (n >= 8)
    {
        // Eighth-turn twiddles e^(sign * i * q * pi / 4). Only entries 1 and 3 are read, since q =
        // 0 and q = 2 take the shorter branches. Forward, q = 3 is -0.7071 - 0.7071i.
        const float wr[4] = {1.0f, kHalfRoot2, 0.0f, -kHalfRoot2};
        const float wi[4] = {0.0f, sign * kHalfRoot2, sign, sign * kHalfRoot2};
        for (int32_t j = 0; j < n; j += 8)
        {
            float* a = x + 2 * j;
            for (int32_t q = 0; q < 4; ++q)
            {
                float* u = a + 2 * q;
                float* w = a + 2 * q + 8;
                float tr, ti;
                if (q == 0)
                {
                    tr = w[0];
                    ti = w[1];
                }
                else if (q == 2)
                {
                    tr = -sign * w[1];
                    ti = sign * w[0];
                }
                else
                {
                    tr = wr[q] * w[0] - wi[q] * w[1];
                    ti = wr[q] * w[1] + wi[q] * w[0];
                }
                Butterfly(u, w, tr, ti);
            }
        }
    }
}

void LaterStagesScalar(const FftSetup::View& v, float* x, float sign)
{
    const int32_t n = v.size;
    // Starts at span 16 because FirstStages has already joined blocks up to 8; for N below 16 the
    // loop does nothing.
    for (int32_t span = 16; span <= n; span *= 2)
    {
        const int32_t half = span / 2;
        for (int32_t q = 0; q < half; ++q)
        {
            float c, s;
            // The tables are built for N, so a shorter span steps through them in larger strides.
            // With N = 64, span 16 and q = 3, index 24 gives the angle 24 * pi / 64 = 2 * pi * 3 /
            // 16. As q stays below half, the index stays below N.
            Twiddle(v, 2 * q * n / span, c, s);
            const float wr = c, wi = sign * s;
            for (int32_t j = q; j < n; j += span)
            {
                float* u = x + 2 * j;
                float* w = x + 2 * (j + half);
                const float tr = wr * w[0] - wi * w[1];
                const float ti = wr * w[1] + wi * w[0];
                Butterfly(u, w, tr, ti);
            }
        }
    }
}

// The same butterflies, two at a time (two neighbouring twiddles).
void LaterStagesVector(const FftSetup::View& v, float* x, float sign)
{
    const int32_t n = v.size;
    // Negates the real lanes of the cross product: real = wr * re - wi * im, imaginary = wr * im +
    // wi * re, as in the scalar loop.
    const __m128 signs = _mm_setr_ps(-1.0f, 1.0f, -1.0f, 1.0f);
    for (int32_t span = 16; span <= n; span *= 2)
    {
        const int32_t half = span / 2;
        // Half is at least 8 and a power of two, so stepping by 2 leaves no remainder.
        for (int32_t q = 0; q < half; q += 2)
        {
            float c0, s0, c1, s1;
            Twiddle(v, 2 * q * n / span, c0, s0);
            Twiddle(v, 2 * (q + 1) * n / span, c1, s1);
            const __m128 wr = _mm_setr_ps(c0, c0, c1, c1);
            const __m128 wi = _mm_setr_ps(sign * s0, sign * s0, sign * s1, sign * s1);
            for (int32_t j = q; j < n; j += span)
            {
                float* u = x + 2 * j;
                float* w = x + 2 * (j + half);
                // Unaligned loads and stores let the caller pass data without 16-byte alignment.
                const __m128 b = _mm_loadu_ps(w);
                // Exchanges real and imaginary parts within each of the two complex values, so wi
                // multiplies the opposite part.
                const __m128 swapped = _mm_shuffle_ps(b, b, _MM_SHUFFLE(2, 3, 0, 1));
                const __m128 t = _mm_add_ps(_mm_mul_ps(wr, b), _mm_mul_ps(_mm_mul_ps(wi, swapped), signs));
                const __m128 a = _mm_loadu_ps(u);
                _mm_storeu_ps(u, _mm_add_ps(a, t));
                _mm_storeu_ps(w, _mm_sub_ps(a, t));
            }
        }
    }
}

void Transform(FftSetup& setup, float* data, bool inverse, bool vector)
{
    FftSetup::View v;
    FftSetup::Resolve(v, setup);
    // Bit reversal has to come first: the stages expect reversed input and leave the result in
    // natural order.
    BitReverse(v, data);
    const float sign = inverse ? 1.0f : -1.0f;
    FirstStages(v, data, sign, inverse ? 1.0f / float(v.size) : 1.0f);
    if (vector)
        LaterStagesVector(v, data, sign);
    else
        LaterStagesScalar(v, data, sign);
}
} // namespace

// The view holds plain pointers into the set-up and becomes stale if that memory moves or is
// freed. Resolving again after a move gives correct pointers, because the header stores only
// offsets.
void FftSetup::Resolve(View& out, FftSetup& setup)
{
    out.log2Size = setup.log2Size;
    out.twiddleCount = setup.twiddleCount;
    out.size = setup.size;
    out.cosine = At<float>(setup, setup.cosineOffset);
    out.sine = At<float>(setup, setup.sineOffset);
    out.bitReverse = At<int32_t>(setup, setup.bitReverseOffset);
}

// The caller must have filled in the sizes and offsets and reserved room for the tables, including
// N + 2 bit-reversal entries; this fills only the tables.
void FftInit(FftSetup& setup)
{
    FftSetup::View v;
    FftSetup::Resolve(v, setup);
    for (int32_t k = 0; k < v.twiddleCount; ++k)
    {
        // The angle is rounded to float before the cosine and sine, so the last cosine, at k = N /
        // 2, is about -4.37e-8 and not 0.
        const float theta = float(double(k) * double(kSinglePi) / double(v.size));
        v.cosine[k] = float(std::cos(double(theta)));
        v.sine[k] = float(std::sin(double(theta)));
    }
    for (int32_t j = 0; j < v.size; ++j)
    {
        int32_t r = 0;
        for (int32_t b = 0; b < v.log2Size; ++b)
            r |= ((j >> b) & 1) << (v.log2Size - 1 - b);
        v.bitReverse[j] = r;
    }
    // Two entries past the N used by BitReverse, each mapping to itself.
    v.bitReverse[v.size] = v.size;
    v.bitReverse[v.size + 1] = v.size + 1;
}

// Takes the scalar stages whatever the CPU flags say.
void FftForwardScalar(FftSetup& setup, float* data)
{
    Transform(setup, data, false, false);
}

void FftInverseScalar(FftSetup& setup, float* data)
{
    Transform(setup, data, true, false);
}

void FftForward(FftSetup& setup, float* data)
{
    Transform(setup, data, false, GlobalCpuFeatures.sse != 0);
}

void FftInverse(FftSetup& setup, float* data)
{
    Transform(setup, data, true, GlobalCpuFeatures.sse != 0);
}

void RealFftForward(FftSetup& setup, float* data)
{
    // The 2N real samples are treated as N complex ones, even samples as real parts and odd ones
    // as imaginary parts; the loop below separates the two interleaved spectra.
    FftForward(setup, data);
    FftSetup::View v;
    FftSetup::Resolve(v, setup);
    const int32_t n = v.size;
    // The N-point spectrum repeats after N bins, so bin 0 is copied to bin N, and the pair k = 0
    // can use the same formula as the others. This is why the buffer needs two extra floats.
    data[2 * n] = data[0];
    data[2 * n + 1] = data[1];
    for (int32_t k = 0; k <= n / 2; ++k)
    {
        float* a = data + 2 * k;
        float* b = data + 2 * (n - k);
        const float c = v.cosine[k], s = v.sine[k];
        // Sums and differences are taken before any write because a and b are the same bin at k =
        // N / 2. At k = 0 the results are re + im for bin 0 and re - im for bin N.
        const float sRe = a[0] + b[0], dRe = a[0] - b[0], sIm = a[1] + b[1], dIm = a[1] - b[1];
        a[0] = (sRe - s * dRe + c * sIm) * 0.5f;
        a[1] = (dIm - c * dRe - s * sIm) * 0.5f;
        b[0] = (sRe + s * dRe - c * sIm) * 0.5f;
        b[1] = (-dIm - c * dRe - s * sIm) * 0.5f;
    }
}

void RealFftInverse(FftSetup& setup, float* data)
{
    FftSetup::View v;
    FftSetup::Resolve(v, setup);
    const int32_t n = v.size;
    // Rejoining the bins must come before the inverse transform, the reverse of the forward order.
    // The factor 0.5 is left out here, which makes the output twice the signal.
    for (int32_t k = 0; k <= n / 2; ++k)
    {
        float* a = data + 2 * k;
        float* b = data + 2 * (n - k);
        const float c = v.cosine[k], s = v.sine[k];
        const float sRe = a[0] + b[0], dRe = a[0] - b[0], sIm = a[1] + b[1], dIm = a[1] - b[1];
        a[0] = sRe - s * dRe - c * sIm;
        a[1] = c * dRe + dIm - s * sIm;
        b[0] = c * sIm + sRe + s * dRe;
        b[1] = c * dRe - dIm - s * sIm;
    }
    FftInverse(setup, data);
}

void FirFilter::ClearHistory()
{
    // The channels' histories lie one after another behind the record, so one fill covers them
    // all: 3 channels of 256 bytes make 768.
    std::memset(reinterpret_cast<uint8_t*>(this) + historyOffset, 0,
                size_t(channelCount) * historyBytesPerChannel);
}

namespace
{
// h[i] for i = 0..31 from the difference of two sines over n * pi, n = i - order / 2.
template <typename Numerator>
void DesignHalf(uint8_t order, uint8_t taps, float* h, float centre, Numerator numerator)
{
    // With order 64 and 65 taps, m is 32 and n runs from -32 to -1. The centre tap, where n would
    // be 0 and the quotient 0 / 0, is passed in as its limit. This relies on taps being order + 1.
    const int32_t m = (taps - 1) / 2;
    for (int32_t i = 0; i < m; ++i)
    {
        const int32_t n = i - order / 2;
        h[i] = float(double(numerator(n)) / (double(n) * double(kSinglePi)));
    }
    h[m] = centre;
    HammingHalfWindow(h, order);
}

float SineOf(int32_t n, float w)
{
    // Both the product and the sine are rounded to float, so the result for w = kSinglePi is a
    // small residue, which the high-pass numerator keeps.
    return float(std::sin(double(float(double(n) * double(w)))));
}
} // namespace

void FirDesignLowPass(float cutoff, uint8_t order, uint8_t taps, float* coefficients)
{
    // The centre is the limit of sin(n * w) / (n * pi) at n = 0, which is w / pi: about 0.2865 for
    // a cutoff of 0.9.
    DesignHalf(order, taps, coefficients, float(double(cutoff) / double(kSinglePi)),
               [cutoff](int32_t n) { return SineOf(n, cutoff); });
}

void FirDesignHighPass(float cutoff, uint8_t order, uint8_t taps, float* coefficients)
{
    // A pass band from the cutoff up to pi, written as the difference of two low-pass sines; the
    // centre for 0.9 is about 0.7135.
    DesignHalf(order, taps, coefficients, float(1.0 - double(cutoff) / double(kSinglePi)),
               [cutoff](int32_t n) { return double(SineOf(n, kSinglePi)) - double(SineOf(n, cutoff)); });
}

void FirDesignBandPass(float centre, float bandwidth, uint8_t order, uint8_t taps, float* coefficients)
{
    // The edges are clamped before the design. Centre 3.0 with bandwidth 1.0 would reach 3.5, so
    // the upper edge becomes pi and the centre tap (pi - 2.5) / pi, about 0.204.
    float low = centre - bandwidth * 0.5f;
    float high = centre + bandwidth * 0.5f;
    if (high > kSinglePi)
        high = kSinglePi;
    if (low < 0.0f)
        low = 0.0f;
    DesignHalf(order, taps, coefficients, float((double(high) - double(low)) / double(kSinglePi)),
               [low, high](int32_t n) { return double(SineOf(n, high)) - double(SineOf(n, low)); });
}

void HammingHalfWindow(float* coefficients, uint8_t order)
{
    // Only the rising half is computed, from 0.08 at k = 0 to 1 at order / 2, so the centre tap
    // keeps its value.
    for (int32_t k = 0; k <= order / 2; ++k)
        coefficients[k] =
            float(double(coefficients[k]) *
                  (0.54 - 0.46 * std::cos(double(k) * 2.0 * double(kSinglePi) / double(order))));
}

namespace
{
// h'[m]: the stored half read twice.
float Tap(const float* h, int32_t order, int32_t m)
{
    // For order 64, tap 40 reads h[24]; the centre, tap 32, is read once.
    return m <= order / 2 ? h[m] : h[order - m];
}
} // namespace

void FirRunScalar(const FirFilter& filter, float* output, const float* input, const float* coefficients,
                  uint32_t count)
{
    const int32_t order = filter.order;
    const int32_t centre = order / 2;
    for (uint32_t j = 0; j < count; ++j)
    {
        // Reads go back as far as input[j - order], so valid history must precede the input. The
        // output must not be the input buffer, since later outputs still need earlier samples.
        const float* x = input + j;
        float sum = 0.0f;
        // Float addition depends on order, so the grouping is part of the result and must match
        // FirRun. Order 64 gives 11 groups of three up to the centre, then 4 groups of eight.
        for (int32_t m = 0; m <= centre; m += 3)
        {
            float group = 0.0f;
            for (int32_t t = m; t < m + 3 && t <= centre; ++t)
                group += Tap(coefficients, order, t) * x[-t];
            sum += group;
        }
        for (int32_t m = centre + 1; m <= order; m += 8)
        {
            float group = 0.0f;
            for (int32_t t = m; t < m + 8 && t <= order; ++t)
                group += Tap(coefficients, order, t) * x[-t];
            sum += group;
        }
        output[j] = sum;
    }
}

void FirRun(const FirFilter& filter, float* output, const float* input, const float* coefficients,
            uint32_t count)
{
    // The vector loop writes four outputs at a time, so a count of 7 would write one float past
    // the end; such counts go to the scalar form as a whole.
    if (!GlobalCpuFeatures.sse || count % 4 != 0)
    {
        FirRunScalar(filter, output, input, coefficients, count);
        return;
    }
    // Four outputs per step, each lane summed in the scalar order.
    const int32_t order = filter.order;
    const int32_t centre = order / 2;
    for (uint32_t j = 0; j < count; j += 4)
    {
        const float* x = input + j;
        __m128 sum = _mm_setzero_ps();
        for (int32_t m = 0; m <= centre; m += 3)
        {
            __m128 group = _mm_setzero_ps();
            // The unaligned load at x - t fetches the samples that tap t needs for outputs j to j
            // + 3, one per lane.
            for (int32_t t = m; t < m + 3 && t <= centre; ++t)
                group = _mm_add_ps(group,
                                   _mm_mul_ps(_mm_set1_ps(Tap(coefficients, order, t)), _mm_loadu_ps(x - t)));
            sum = _mm_add_ps(sum, group);
        }
        for (int32_t m = centre + 1; m <= order; m += 8)
        {
            __m128 group = _mm_setzero_ps();
            for (int32_t t = m; t < m + 8 && t <= order; ++t)
                group = _mm_add_ps(group,
                                   _mm_mul_ps(_mm_set1_ps(Tap(coefficients, order, t)), _mm_loadu_ps(x - t)));
            sum = _mm_add_ps(sum, group);
        }
        _mm_storeu_ps(output + j, sum);
    }
}
} // namespace ko::audio::core
