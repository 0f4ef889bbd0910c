/*
 * Compares the transforms with direct double-precision Fourier sums and the FIR designs with the
 * windowed-sinc formulas, and checks that the vector and scalar paths agree bit for bit. TestSetup
 * provides the header and tables in one buffer that each transform test reuses. The filter tests
 * design a half response, run it over input preceded by 64 samples of history, and compare the
 * output with the mirrored taps.
 */
#include "audio/dsp/fft_fir.h"

#include <cmath>
#include <complex>
#include <gtest/gtest.h>
#include <vector>

#include "audio/dsp/dsp_test_support.h"

namespace ko::audio::core
{
namespace
{
// A set-up laid out as the transform factory does: header, cosines, sines, bit-reversal table.
class TestSetup
{
public:
    explicit TestSetup(int32_t log2Size)
    {
        // The header has to be complete before FftInit, which finds its tables through these
        // offsets.
        const int32_t n = 1 << log2Size;
        const int32_t twiddles = n / 2 + 1;
        // Counted in 32-bit words: 6 for the header, two tables of N / 2 + 1 floats and N + 2
        // integers. For N = 8 that is 6 + 10 + 10 = 26.
        m_words.resize(6 + 2 * twiddles + n + 2);
        FftSetup& s = Get();
        s.log2Size = log2Size;
        s.twiddleCount = twiddles;
        s.size = n;
        // Offsets are in bytes and begin right after the 24-byte header; for N = 8 they are 24, 44
        // and 64.
        s.cosineOffset = 24;
        s.sineOffset = 24 + 4 * twiddles;
        s.bitReverseOffset = 24 + 8 * twiddles;
        FftInit(s);
    }
    // The buffer is not resized after construction, so the reference and any view resolved from it
    // stay valid as long as this object lives.
    FftSetup& Get() { return *reinterpret_cast<FftSetup*>(m_words.data()); }

private:
    std::vector<uint32_t> m_words;
};

TEST(FftInitTest, TablesFromTheSinglePrecisionPi)
{
    TestSetup t(3);
    FftSetup::View v;
    FftSetup::Resolve(v, t.Get());
    EXPECT_EQ(v.log2Size, 3);
    EXPECT_EQ(v.twiddleCount, 5);
    EXPECT_EQ(v.size, 8);
    const uint8_t* base = reinterpret_cast<const uint8_t*>(&t.Get());
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(v.cosine), base + 24);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(v.sine), base + 44);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(v.bitReverse), base + 64);
    const float cosines[5] = {1.0f, 0.9238795f, 0.70710677f, 0.38268343f, -4.371139e-08f};
    const float sines[5] = {0.0f, 0.38268343f, 0.70710677f, 0.9238795f, 1.0f};
    for (int k = 0; k < 5; ++k)
    {
        EXPECT_FLOAT_EQ(v.cosine[k], cosines[k]) << k;
        EXPECT_FLOAT_EQ(v.sine[k], sines[k]) << k;
    }
    EXPECT_EQ(v.cosine[4], -4.371139e-08f); // cos of the float pi / 2, not 0
    const int32_t reversed[10] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 9};
    for (int j = 0; j < 10; ++j)
        EXPECT_EQ(v.bitReverse[j], reversed[j]) << j;
}

// The defining sum with a negative exponent and no scaling, which is the convention expected of
// FftForward. Its cost grows with n squared.
std::vector<std::complex<double>> Dft(const std::vector<float>& pairs, int n)
{
    std::vector<std::complex<double>> out(n);
    for (int k = 0; k < n; ++k)
        for (int j = 0; j < n; ++j)
            out[k] += std::complex<double>(pairs[2 * j], pairs[2 * j + 1]) *
                      std::polar(1.0, -2.0 * M_PI * double(k) * j / n);
    return out;
}

TEST(FftTest, ForwardIsTheDftAndInverseReturnsTheInputOnBothPaths)
{
    // Exponents 1 to 3 use only the fixed first stages; 4, 6 and 9 also reach the table-driven
    // stages, where the two paths have different code.
    for (int32_t log2Size : {1, 2, 3, 4, 6, 9})
    {
        const int n = 1 << log2Size;
        TestSetup t(log2Size);
        std::vector<float> input(2 * n);
        for (int i = 0; i < 2 * n; ++i)
            input[i] = TestSignal(i, 51 + log2Size);
        const auto expected = Dft(input, n);
        std::vector<std::vector<float>> spectra;
        for (uint8_t sse : {1, 0})
        {
            ScopedCpuFeatures features(sse, sse);
            std::vector<float> data = input;
            FftForward(t.Get(), data.data());
            for (int k = 0; k < n; ++k)
            {
                // Rounding error grows with the number of summed terms, so the tolerance scales
                // with n.
                ASSERT_NEAR(data[2 * k], expected[k].real(), 2e-5 * n) << n << " " << k;
                ASSERT_NEAR(data[2 * k + 1], expected[k].imag(), 2e-5 * n) << n << " " << k;
            }
            // Each pass stores its forward and then its inverse result, so entries 0 and 2 are the
            // two spectra and 1 and 3 the two round trips.
            spectra.push_back(data);
            FftInverse(t.Get(), data.data());
            for (int i = 0; i < 2 * n; ++i)
                ASSERT_NEAR(data[i], input[i], 3e-6) << n << " " << i;
            spectra.push_back(data);
        }
        // Equality is exact because both paths do the same additions and multiplications in the
        // same order.
        EXPECT_EQ(spectra[0], spectra[2]) << n;
        EXPECT_EQ(spectra[1], spectra[3]) << n;
    }
}

TEST(FftTest, ScalarFormsAreTheVectorFormsResults)
{
    // N = 128 takes 256 floats. The unsuffixed calls follow whatever CPU flags are in force, while
    // the suffixed ones are always scalar.
    TestSetup t(7);
    std::vector<float> a(256), b;
    for (int i = 0; i < 256; ++i)
        a[i] = TestSignal(i, 60);
    b = a;
    FftForward(t.Get(), a.data());
    FftForwardScalar(t.Get(), b.data());
    EXPECT_EQ(a, b);
    FftInverse(t.Get(), a.data());
    FftInverseScalar(t.Get(), b.data());
    EXPECT_EQ(a, b);
}

TEST(RealFftTest, BinsOfTheRealTransformAndTwiceTheSignalBack)
{
    for (int32_t log2Size : {2, 3, 5})
    {
        const int n = 1 << log2Size;
        TestSetup t(log2Size);
        std::vector<float> data(2 * n + 2), signal(2 * n);
        for (int i = 0; i < 2 * n; ++i)
            data[i] = signal[i] = TestSignal(i, 70 + log2Size);
        RealFftForward(t.Get(), data.data());
        for (int k = 0; k <= n; ++k)
        {
            std::complex<double> x;
            // For 2N samples the angle is 2 * pi * k * j / (2N), which shortens to pi * k * j / n.
            for (int j = 0; j < 2 * n; ++j)
                x += double(signal[j]) * std::polar(1.0, -M_PI * double(k) * j / n);
            EXPECT_NEAR(data[2 * k], x.real(), 1e-5 * n) << n << " " << k;
            EXPECT_NEAR(data[2 * k + 1], x.imag(), 1e-5 * n) << n << " " << k;
        }
        RealFftInverse(t.Get(), data.data());
        // The rejoining step does not halve, hence the factor 2.
        for (int i = 0; i < 2 * n; ++i)
            EXPECT_NEAR(data[i], 2.0f * signal[i], 1e-5) << n << " " << i;
    }
    TestSetup t(4);
    std::vector<float> data(34, 0.375f);
    // The two extra floats are output only in the forward direction, so the 9.0 must be
    // overwritten.
    data[32] = data[33] = 9.0f;
    RealFftForward(t.Get(), data.data());
    // A constant signal has energy only in bin 0: 32 samples of 0.375 sum to 12.
    EXPECT_FLOAT_EQ(data[0], 32 * 0.375f);
    EXPECT_NEAR(data[1], 0.0f, 1e-6f);
    for (int i = 2; i < 34; ++i)
        EXPECT_NEAR(data[i], 0.0f, 2e-6f) << i;
}

// Uses the value of the single-precision pi, as the filter code does, for a filter of order 64.
double Window(int k)
{
    return 0.54 - 0.46 * std::cos(k * 2.0 * 3.1415927410125732 / 64.0);
}

TEST(FirDesignTest, HammingHalfWindowRunsFromPointZeroEightToOne)
{
    // A half response of ones turns into the window itself. At k = 16 the cosine is about 0 and
    // only 0.54 remains.
    float h[33];
    for (float& v : h)
        v = 1.0f;
    HammingHalfWindow(h, 64);
    EXPECT_FLOAT_EQ(h[0], 0.08f);
    EXPECT_FLOAT_EQ(h[16], 0.54f);
    EXPECT_FLOAT_EQ(h[32], 1.0f);
    for (int k = 0; k < 33; ++k)
        EXPECT_NEAR(h[k], Window(k), 1e-7) << k;
}

TEST(FirDesignTest, LowHighAndBandPassFollowTheWindowedSinc)
{
    const double pi = 3.1415927410125732;
    float low[33], high[33], band[33];
    FirDesignLowPass(0.9f, 64, 65, low);
    FirDesignHighPass(0.9f, 64, 65, high);
    FirDesignBandPass(1.2f, 0.8f, 64, 65, band);
    // At the centre the sinc is its limit, the pass-band width over pi, and the window is 1.
    EXPECT_FLOAT_EQ(low[32], float(0.9 / pi));
    EXPECT_FLOAT_EQ(high[32], float(1.0 - 0.9 / pi));
    EXPECT_FLOAT_EQ(band[32], float(0.8 / pi));
    for (int i = 0; i < 32; ++i)
    {
        // The distance from the centre tap, -32 to -1, is never zero, so the divisions below are
        // defined.
        const double n = i - 32;
        const double s = std::sin(n * 0.9);
        EXPECT_NEAR(low[i], s / (n * pi) * Window(i), 1e-7) << i;
        EXPECT_NEAR(high[i], (std::sin(n * pi) - s) / (n * pi) * Window(i), 1e-7) << i;
        EXPECT_NEAR(band[i], (std::sin(n * 1.6) - std::sin(n * 0.8)) / (n * pi) * Window(i), 1e-7) << i;
    }
    // The whole-multiple sine is evaluated in single precision, not taken as 0.
    EXPECT_NE(high[31], -low[31]);

    float half[33];
    // With the cutoff at pi / 2, sin(n * pi / 2) vanishes for even n, and even i means even n. The
    // smallest odd tap, i = 1, is about 1 / (31 * pi) * 0.082 = 8.4e-4, above the limit used
    // below.
    FirDesignLowPass(float(pi / 2), 64, 65, half);
    EXPECT_FLOAT_EQ(half[32], 0.5f);
    for (int i = 0; i < 32; i += 2)
        EXPECT_NEAR(half[i], 0.0f, 1e-7f) << i;
    for (int i = 1; i < 32; i += 2)
        EXPECT_GT(std::fabs(half[i]), 5e-4f) << i;
}

TEST(FirDesignTest, BandPassEdgesAreLimitedToZeroAndPi)
{
    const double pi = 3.1415927410125732;
    float band[33], low[33];
    FirDesignBandPass(3.0f, 1.0f, 64, 65, band);
    EXPECT_FLOAT_EQ(band[32], float((3.1415927f - 2.5f) / pi));
    for (int i = 0; i < 32; ++i)
    {
        const double n = i - 32;
        EXPECT_NEAR(band[i], (std::sin(n * pi) - std::sin(n * 2.5)) / (n * pi) * Window(i), 1e-7) << i;
    }
    // The lower edge, 0.2 - 0.5, is clamped to 0, where its sine contributes nothing, leaving
    // exactly a low-pass with cutoff 0.7.
    FirDesignBandPass(0.2f, 1.0f, 64, 65, band);
    FirDesignLowPass(0.7f, 64, 65, low);
    for (int i = 0; i < 33; ++i)
        EXPECT_EQ(band[i], low[i]) << i;
}

TEST(FirRunTest, AnImpulseGivesTheWholeSymmetricResponse)
{
    float h[33];
    FirDesignLowPass(1.1f, 64, 65, h);
    // The history offset of 8 is the size of the record itself, and 256 bytes are 64 floats for
    // the single channel.
    FirFilter filter = {8, 256, 64, 1};
    for (uint8_t sse : {1, 0})
    {
        ScopedCpuFeatures features(sse, sse);
        // 64 zeros serve as history before the block. The output starts at 5 so that an unwritten
        // sample shows, and 68 is a multiple of 4 that runs past the 65 taps.
        std::vector<float> input(64 + 68, 0.0f), output(68, 5.0f);
        input[64] = 1.0f;
        FirRun(filter, output.data(), input.data() + 64, h, 68);
        for (int m = 0; m < 65; ++m)
            EXPECT_EQ(output[m], m <= 32 ? h[m] : h[64 - m]) << m;
        for (int m = 65; m < 68; ++m)
            EXPECT_EQ(output[m], 0.0f);
    }
}

TEST(FirRunTest, VectorAndScalarSumInTheSameOrder)
{
    float h[33];
    FirDesignHighPass(0.4f, 64, 65, h);
    FirFilter filter = {8, 256, 64, 1};
    std::vector<float> input(64 + 256);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = TestSignal(uint32_t(i), 80);
    std::vector<float> outputs[2] = {std::vector<float>(256), std::vector<float>(256)};
    for (int path = 0; path < 2; ++path)
    {
        ScopedCpuFeatures features(path == 0, path == 0);
        FirRun(filter, outputs[path].data(), input.data() + 64, h, 256);
    }
    // Holds only while both forms group their partial sums alike; changing the grouping in one of
    // them breaks it.
    EXPECT_EQ(outputs[0], outputs[1]);
    // A step of 17 visits all four vector lanes in turn.
    for (int j = 0; j < 256; j += 17)
    {
        double expected = 0.0;
        for (int m = 0; m <= 64; ++m)
            expected += double(m <= 32 ? h[m] : h[64 - m]) * input[64 + j - m];
        EXPECT_NEAR(outputs[1][j], expected, 1e-5) << j;
    }
    // A count that is not a multiple of 4 takes the scalar path on its own.
    std::vector<float> odd(7);
    FirRun(filter, odd.data(), input.data() + 64, h, 7);
    for (int j = 0; j < 7; ++j)
        EXPECT_EQ(odd[j], outputs[1][j]);
}

TEST(FirFilterTest, ClearHistoryZeroesEveryChannel)
{
    // The history directly follows the 8-byte filter, as the offset of 8 says. The float behind it
    // detects a clear that runs past the 3 * 256 bytes.
    struct Record
    {
        FirFilter filter;
        float history[3 * 64];
        float after;
    } record;
    record.filter = {8, 256, 64, 3};
    for (float& v : record.history)
        v = 1.0f;
    record.after = 2.0f;
    record.filter.ClearHistory();
    for (float v : record.history)
        ASSERT_EQ(v, 0.0f);
    EXPECT_EQ(record.after, 2.0f);
}
} // namespace
} // namespace ko::audio::core
