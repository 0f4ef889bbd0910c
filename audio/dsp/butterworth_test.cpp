/*
 * Checks the Butterworth design against its mathematics and the block run against a slower
 * reference. The coefficient tables are compared with literals and with polynomials multiplied out
 * on the spot. Designs are judged by their frequency response and by one case worked by hand. The
 * run is then followed over two blocks, with the histories carried between them, and checked for
 * which samples and channels it leaves alone. The filters live in a byte block that supplies the
 * history storage the record addresses by offset.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "audio/dsp/dsp_test_support.h"
#include "audio/dsp/iir_filters.h"

namespace ko::audio::core
{
namespace
{
// A filter record with its two history arrays after it in one block.
struct FilterBlock
{
    // The vector starts zeroed, so coefficients and histories are zero until a test designs the
    // filter.
    explicit FilterBlock(uint32_t channels)
        : bytes(sizeof(ButterworthFilter) + 2 * channels * kButterworthHistoryFloats * sizeof(float) + 16)
    {
        filter = reinterpret_cast<ButterworthFilter*>(bytes.data());
        filter->channelCount = channels;
        // Input histories of all channels come first, then the output histories. Both offsets must
        // fit 16 bits, which limits the channel count a block can hold.
        filter->inputHistoryOffset = uint16_t(sizeof(ButterworthFilter));
        filter->outputHistoryOffset =
            uint16_t(sizeof(ButterworthFilter) + channels * kButterworthHistoryFloats * sizeof(float));
    }
    std::vector<unsigned char> bytes;
    // Points into bytes, so the vector must not be resized while the filter is in use.
    ButterworthFilter* filter;
};

// The transfer function at w radians per sample: each tap i turns by -w * i, and the two sums are
// divided. At w = 0 this is simply the sum of b over the sum of a.
std::complex<double> Response(const ButterworthFilter& f, double w)
{
    std::complex<double> num = 0, den = 0;
    for (int i = 0; i < 5; ++i)
    {
        num += double(f.b[i]) * std::polar(1.0, -w * i);
        den += double(f.a[i]) * std::polar(1.0, -w * i);
    }
    return num / den;
}

TEST(Butterworth, TablesAsGiven)
{
    // Short rows are filled with zeros, so the comparison covers the padding too.
    const float binomials[4][5] = {{1, 1}, {1, 2, 1}, {1, 3, 3, 1}, {1, 4, 6, 4, 1}};
    const float prototypes[4][5] = {
        {1, 1}, {1, 1.41421402f, 1}, {1, 2, 2, 1}, {1, 2.61312604f, 3.4142139f, 2.61312604f, 1}};
    for (int n = 0; n < 4; ++n)
        for (int i = 0; i < 5; ++i)
        {
            EXPECT_EQ(kButterworthBinomials[n][i], binomials[n][i]) << n << " " << i;
            EXPECT_EQ(kButterworthPrototypes[n][i], prototypes[n][i]) << n << " " << i;
        }
    const float order2[3][3] = {{1, 1, 1}, {2, 0, -2}, {1, -1, 1}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(kButterworthExpansion[1][i][j], order2[i][j]);
    // Every order: the coefficients of (1 - z)^j (1 + z)^(N - j), multiplied out here.
    for (int order = 1; order <= 4; ++order)
        for (int j = 0; j <= order; ++j)
        {
            // Starts from the constant 1 and gains one factor per pass, ending with order + 1
            // coefficients.
            std::vector<int> poly = {1};
            for (int k = 0; k < order; ++k)
            {
                // The first j factors are (1 - z), the rest (1 + z). Order 2 with j = 1 goes from
                // {1} to {1, -1} to {1, 0, -1}.
                const int sign = k < j ? -1 : 1;
                std::vector<int> next(poly.size() + 1, 0);
                for (size_t m = 0; m < poly.size(); ++m)
                {
                    next[m] += poly[m];
                    next[m + 1] += sign * poly[m];
                }
                poly = next;
            }
            // The test on i also keeps the lookup inside poly, which is shorter than the table row
            // for orders below 4.
            for (int i = 0; i < 5; ++i)
                EXPECT_EQ(kButterworthExpansion[order - 1][i][j], i <= order ? float(poly[size_t(i)]) : 0.0f)
                    << order << " " << i << " " << j;
        }
}

TEST(Butterworth, DesignGivesUnitPassBandAndHalfPowerAtTheCutoff)
{
    const double pi = std::numbers::pi;
    for (int order = 1; order <= 4; ++order)
        for (uint32_t type : {kButterworthLowPass, kButterworthHighPass})
            // (Far lower cutoffs put an order-4 direct form too near z = 1 for float coefficients.)
            for (float cutoff : {2000.0f, 4000.0f, 15000.0f})
            {
                FilterBlock block(1);
                ButterworthFilter& f = *block.filter;
                for (float& v : f.b)
                    v = 9.0f; // the design clears what it does not fill
                ButterworthDesign(f, cutoff, order, 44100.0f, type);
                EXPECT_FLOAT_EQ(f.a[0], 1.0f);
                // The pass band is centred on 0 for low pass and on pi for high pass, so pi - pass
                // below is the end that must be blocked.
                const double pass = type == kButterworthLowPass ? 0.0 : pi;
                EXPECT_NEAR(std::abs(Response(f, pass)), 1.0, 1e-5) << order << " " << type << " " << cutoff;
                // -3 dB at the cutoff for every order.
                const double wc = 2.0 * pi * cutoff / 44100.0;
                // The tolerance is looser here than in the pass band, where the design normalises
                // the gain explicitly.
                EXPECT_NEAR(std::abs(Response(f, wc)), std::sqrt(0.5), 2e-3)
                    << order << " " << type << " " << cutoff;
                // Nothing at the other end.
                EXPECT_NEAR(std::abs(Response(f, pi - pass)), 0.0, 1e-4)
                    << order << " " << type << " " << cutoff;
                // b was filled with 9 beforehand, so zeros here prove the clearing.
                for (int i = order + 1; i < 5; ++i)
                {
                    EXPECT_EQ(f.b[i], 0.0f) << order << " " << i;
                    EXPECT_EQ(f.a[i], 0.0f) << order << " " << i;
                }
            }
}

TEST(Butterworth, ReferenceSecondOrderAtAQuarterOfTheRate)
{
    // Cutoff fs/4: K = 1, so a = {2 + sqrt2, 0, 2 - sqrt2} and b = {1, 2, 1}, over a0.
    FilterBlock block(1);
    ButterworthDesign(*block.filter, 12000.0f, 2, 48000.0f, kButterworthLowPass);
    const ButterworthFilter& f = *block.filter;
    // a0 is 2 + 1.4142 = 3.4142, and 1 / 3.4142 = 0.29289.
    EXPECT_NEAR(f.b[0], 0.2928932f, 2e-6f);
    EXPECT_NEAR(f.b[1], 0.5857864f, 2e-6f);
    EXPECT_NEAR(f.b[2], 0.2928932f, 2e-6f);
    // The middle term is 2 - 2 K^2, which vanishes at K = 1.
    EXPECT_NEAR(f.a[1], 0.0f, 2e-6f);
    EXPECT_NEAR(f.a[2], 0.1715729f, 2e-6f);
    // The tangent is its own inverse at this cutoff, so the high pass has the same a and differs
    // only in the sign of b[1].
    ButterworthDesign(*block.filter, 12000.0f, 2, 48000.0f, kButterworthHighPass);
    EXPECT_NEAR(f.b[0], 0.2928932f, 2e-6f);
    EXPECT_NEAR(f.b[1], -0.5857864f, 2e-6f);
    EXPECT_NEAR(f.a[2], 0.1715729f, 2e-6f);
}

TEST(Butterworth, ProcessFiltersEveryChannelAndExchangesTheBuffers)
{
    constexpr uint16_t kStride = 300; // not 256, so channel addressing shows
    constexpr uint32_t kChannels = 3;
    std::vector<float> inData(kStride * kChannels), outData(kStride * kChannels, 0.0f);
    SampleBuffer in{nullptr, inData.data(), 0, kStride, kChannels};
    SampleBuffer out{nullptr, outData.data(), 0, kStride, kChannels};
    mixer::Mixer mixer;
    FilterBlock block(2); // two of the three channels
    ButterworthFilter& f = *block.filter;
    // Order 4 uses every tap and all four history steps.
    ButterworthDesign(f, 3000.0f, 4, 44100.0f, kButterworthLowPass);
    ButterworthReset(f);

    // A double-precision direct form over two blocks as the reference.
    std::vector<std::vector<double>> x(2), y(2);
    // The second block only matches the reference if the first one's history was carried over.
    for (int blockIndex = 0; blockIndex < 2; ++blockIndex)
    {
        // Each channel gets its own third argument to the signal, and the sample index runs on
        // across the blocks.
        for (uint32_t c = 0; c < kChannels; ++c)
            for (uint32_t i = 0; i < 256; ++i)
                inData[c * kStride + i] = TestSignal(blockIndex * 256 + i, 40 + c);
        std::fill(outData.begin(), outData.end(), 0.0f);
        // Set again for each block because the previous run exchanged them.
        mixer.input = &in;
        mixer.output = &out;
        ButterworthProcess(f, mixer);
        EXPECT_EQ(mixer.input, &out);
        EXPECT_EQ(mixer.output, &in);
        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t i = 0; i < 256; ++i)
            {
                x[c].push_back(inData[c * kStride + i]);
                double acc = 0;
                // The reference keeps the whole signal, and terms before its start are skipped.
                // That equals the zero history left by the reset.
                const size_t n = x[c].size() - 1;
                for (int k = 0; k <= 4; ++k)
                    if (n >= size_t(k))
                        acc += double(f.b[k]) * x[c][n - size_t(k)];
                for (int k = 1; k <= 4; ++k)
                    if (n >= size_t(k))
                        acc -= double(f.a[k]) * y[c][n - size_t(k)];
                y[c].push_back(acc);
                // The margin covers the run's rounding to float and its denormal guard.
                ASSERT_NEAR(outData[c * kStride + i], acc, 2e-6) << blockIndex << " " << c << " " << i;
            }
        // The third channel is not the filter's.
        for (uint32_t i = 0; i < kStride; ++i)
            ASSERT_EQ(outData[2 * kStride + i], 0.0f);
        // Samples past the block stay.
        ASSERT_EQ(outData[256], 0.0f);
    }
    // The history holds the last four inputs and outputs of each channel.
    for (uint32_t c = 0; c < 2; ++c)
        for (int k = 0; k < 4; ++k)
        {
            // Entry 0 is sample 255, the newest, and entry 3 is sample 252.
            EXPECT_EQ(f.InputHistory(c)[k], inData[c * kStride + 255 - k]);
            EXPECT_EQ(f.OutputHistory(c)[k], outData[c * kStride + 255 - k]);
        }
    ButterworthReset(f);
    // Covers the full history length, beyond the four entries the filter uses.
    for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t k = 0; k < kButterworthHistoryFloats; ++k)
        {
            EXPECT_EQ(f.InputHistory(c)[k], 0.0f);
            EXPECT_EQ(f.OutputHistory(c)[k], 0.0f);
        }

    // No channels: nothing filtered, the buffers still exchanged.
    FilterBlock none(0);
    ButterworthDesign(*none.filter, 3000.0f, 2, 44100.0f, kButterworthLowPass);
    mixer.input = &in;
    mixer.output = &out;
    // A non-zero fill shows that the output was not even cleared.
    std::fill(outData.begin(), outData.end(), 0.5f);
    ButterworthProcess(*none.filter, mixer);
    EXPECT_EQ(mixer.input, &out);
    EXPECT_EQ(mixer.output, &in);
    EXPECT_EQ(outData[0], 0.5f);
}
} // namespace
} // namespace ko::audio::core
