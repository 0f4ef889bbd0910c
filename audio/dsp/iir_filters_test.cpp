#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <vector>

#include "audio/dsp/dsp_test_support.h"
#include "audio/dsp/iir_filters.h"

namespace ko::audio::core
{
namespace
{
using Complex = std::complex<double>;

// H(e^jw) of a biquad.
Complex BiquadResponse(const BiquadCoefficients& c, double w)
{
    const Complex z1 = std::polar(1.0, -w), z2 = std::polar(1.0, -2.0 * w);
    return (double(c.b0) + double(c.b1) * z1 + double(c.b2) * z2) /
           (1.0 + double(c.a1) * z1 + double(c.a2) * z2);
}

TEST(BiquadDesign, PassFiltersAndShelvesHaveTheirResponses)
{
    const double pi = std::numbers::pi;
    // Away from the clamp limits, where float coefficients put the poles too near z = 1 for
    // these tolerances.
    for (float w0 : {0.3f, 1.0f, 2.2f})
    {
        BiquadCoefficients lp, hp, ls, hs, flat, flatHigh;
        BiquadDesignLowPass(lp, w0);
        BiquadDesignHighPass(hp, w0);
        EXPECT_NEAR(std::abs(BiquadResponse(lp, 0.0)), 1.0, 1e-5) << w0;
        EXPECT_NEAR(std::abs(BiquadResponse(hp, pi)), 1.0, 1e-5) << w0;
        // Q = 1 gives a gain of exactly Q at w0.
        EXPECT_NEAR(std::abs(BiquadResponse(lp, w0)), 1.0, 2e-4) << w0;
        EXPECT_NEAR(std::abs(BiquadResponse(hp, w0)), 1.0, 2e-4) << w0;
        // b1 = -2 b0 exactly: no response at DC at all.
        EXPECT_EQ(hp.b0 + hp.b1 + hp.b2, 0.0f);
        EXPECT_EQ(lp.b2, lp.b0);
        EXPECT_EQ(hp.b2, hp.b0);

        // A shelf with gain 4 (A = 2) reaches 4 on its side and 1 on the other.
        BiquadDesignLowShelf(ls, w0, 4.0f);
        BiquadDesignHighShelf(hs, w0, 4.0f);
        EXPECT_NEAR(std::abs(BiquadResponse(ls, 0.0)), 4.0, 1e-3) << w0;
        EXPECT_NEAR(std::abs(BiquadResponse(ls, pi)), 1.0, 1e-3) << w0;
        EXPECT_NEAR(std::abs(BiquadResponse(hs, pi)), 4.0, 1e-3) << w0;
        EXPECT_NEAR(std::abs(BiquadResponse(hs, 0.0)), 1.0, 1e-3) << w0;
        // Half way, in decibels, at w0 (shelf slope 1).
        EXPECT_NEAR(std::abs(BiquadResponse(ls, w0)), 2.0, 2e-3) << w0;

        // Gain 1: b = a, flat everywhere.
        BiquadDesignLowShelf(flat, w0, 1.0f);
        BiquadDesignHighShelf(flatHigh, w0, 1.0f);
        for (const BiquadCoefficients& f : {flat, flatHigh})
        {
            EXPECT_NEAR(f.b0, 1.0f, 1e-6f) << w0;
            EXPECT_NEAR(f.b1, f.a1, 1e-6f) << w0;
            EXPECT_NEAR(f.b2, f.a2, 1e-6f) << w0;
        }
    }
}

TEST(BiquadDesign, ReferenceLowPassAtAQuarterOfTheRate)
{
    // w0 = pi/2: cos is 0 (to float rounding), alpha 0.5, a0 1.5.
    BiquadCoefficients c;
    BiquadDesignLowPass(c, float(std::numbers::pi / 2));
    EXPECT_NEAR(c.a1, 0.0f, 1e-7f);
    EXPECT_FLOAT_EQ(c.a2, 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(c.b0, 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(c.b1, 2.0f / 3.0f);
    EXPECT_FLOAT_EQ(c.b2, 1.0f / 3.0f);
    BiquadDesignHighPass(c, float(std::numbers::pi / 2));
    EXPECT_FLOAT_EQ(c.b0, 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(c.b1, -2.0f / 3.0f);
}

// The shelving formulas with slope 1, all in double, for comparison with the float design.
BiquadCoefficients CookbookShelf(double w0, double gain, bool high)
{
    const double A = std::sqrt(gain), c = std::cos(w0),
                 k = 2.0 * std::sqrt(A) * std::sin(w0) / std::sqrt(2.0);
    const double sg = high ? -1.0 : 1.0; // the high shelf is the low shelf with c's sign terms swapped
    const double a0 = (A + 1) + sg * (A - 1) * c + k;
    return {float(-sg * 2 * ((A - 1) + sg * (A + 1) * c) / a0), float(((A + 1) + sg * (A - 1) * c - k) / a0),
            float(A * ((A + 1) - sg * (A - 1) * c + k) / a0),
            float(sg * 2 * A * ((A - 1) - sg * (A + 1) * c) / a0),
            float(A * ((A + 1) - sg * (A - 1) * c - k) / a0)};
}

TEST(BiquadDesign, ShelvesFollowTheCookbookFormulas)
{
    for (float w0 : {0.2f, 1.0f, 2.6f})
        for (float gain : {4.0f, 0.3f})
            for (bool high : {false, true})
            {
                BiquadCoefficients c;
                if (high)
                    BiquadDesignHighShelf(c, w0, gain);
                else
                    BiquadDesignLowShelf(c, w0, gain);
                const BiquadCoefficients e = CookbookShelf(w0, gain, high);
                const float got[5] = {c.a1, c.a2, c.b0, c.b1, c.b2}, want[5] = {e.a1, e.a2, e.b0, e.b1, e.b2};
                for (int i = 0; i < 5; ++i)
                    EXPECT_NEAR(got[i], want[i], 2e-6f) << w0 << " " << gain << " " << high << " " << i;
            }
}

TEST(BiquadDesign, BandPassLimitsQTo20)
{
    BiquadCoefficients q20, q50, q10, nanQ;
    BiquadDesignBandPass(q20, 2.5f, 0.125f); // exactly 20
    BiquadDesignBandPass(q50, 2.5f, 0.05f);
    BiquadDesignBandPass(q10, 2.5f, 0.25f);
    EXPECT_EQ(std::memcmp(&q20, &q50, sizeof q20), 0);
    EXPECT_NE(std::memcmp(&q20, &q10, sizeof q20), 0);
    // 0 dB at the centre, b1 0, b2 = -b0.
    EXPECT_NEAR(std::abs(BiquadResponse(q10, 2.5)), 1.0, 1e-5);
    EXPECT_NEAR(std::abs(BiquadResponse(q20, 2.5)), 1.0, 1e-4);
    EXPECT_EQ(q10.b1, 0.0f);
    EXPECT_EQ(q10.b2, -q10.b0);
    // alpha = sin(w0) / 2Q.
    const float alpha = float(std::sin(2.5) / 20.0);
    EXPECT_FLOAT_EQ(q10.b0, alpha / (1.0f + alpha));
    // A Q that is not a number is not limited.
    BiquadDesignBandPass(nanQ, 2.5f, std::nanf(""));
    EXPECT_TRUE(std::isnan(nanQ.b0));
}

TEST(BiquadRun, ReferenceValuesAndState)
{
    const BiquadCoefficients c{-0.5f, 0.25f, 0.5f, 0.25f, 0.125f};
    BiquadState s;
    BiquadReset(s);
    const float in[3] = {1.0f, 0.0f, 0.0f};
    float out[4] = {9, 9, 9, 9};
    EXPECT_EQ(BiquadProcess(s, out, in, c, 3), out + 3);
    // y0 = 0.5; y1 = 0.25 + 0.5 * 0.5; y2 = 0.125 + 0.5 * 0.5 - 0.25 * 0.5.
    EXPECT_EQ(out[0], 0.5f);
    EXPECT_EQ(out[1], 0.5f);
    EXPECT_EQ(out[2], 0.25f);
    EXPECT_EQ(out[3], 9.0f);
    EXPECT_EQ(s.x1, 0.0f);
    EXPECT_EQ(s.x2, 0.0f);
    EXPECT_EQ(s.y1, 0.25f);
    EXPECT_EQ(s.y2, 0.5f);
    // Count 0 writes nothing and keeps the state.
    EXPECT_EQ(BiquadProcess(s, out, in, c, 0), out);
    EXPECT_EQ(BiquadProcessBlock(s, out, in, c, 0), out);
    EXPECT_EQ(out[0], 0.5f);
    EXPECT_EQ(s.y1, 0.25f);
    EXPECT_EQ(s.y2, 0.5f);
    // The guard is the float 1e-18 held as a double.
    EXPECT_EQ(kDenormalGuard, 1.000000045813705e-18);
}

TEST(BiquadRun, BlockFormEqualsTheSampleFormInPlaceAndAcrossCalls)
{
    BiquadCoefficients c;
    BiquadDesignLowShelf(c, 0.7f, 2.3f);
    for (uint32_t count : {256u, 64u, 8u, 12u, 1u, 0u})
    {
        std::vector<float> in(count + 1), a(count + 1, 5.0f);
        for (uint32_t i = 0; i < count; ++i)
            in[i] = TestSignal(i, 31);
        BiquadState sa{0.1f, -0.2f, 0.3f, 0.05f}, sb = sa;
        BiquadProcess(sa, a.data(), in.data(), c, count);
        std::vector<float> b = in;
        b[count] = 5.0f;
        EXPECT_EQ(BiquadProcessBlock(sb, b.data(), b.data(), c, count), b.data() + count); // in place
        for (uint32_t i = 0; i <= count; ++i)
            ASSERT_EQ(a[i], b[i]) << count << " " << i;
        EXPECT_EQ(std::memcmp(&sa, &sb, sizeof sa), 0) << count;
    }
    // Two calls continue where one would.
    std::vector<float> in(256), whole(256), parts(256);
    for (uint32_t i = 0; i < 256; ++i)
        in[i] = TestSignal(i, 32);
    BiquadState s1{}, s2{};
    BiquadProcessBlock(s1, whole.data(), in.data(), c, 256);
    BiquadProcessBlock(s2, parts.data(), in.data(), c, 96);
    BiquadProcess(s2, parts.data() + 96, in.data() + 96, c, 160);
    EXPECT_EQ(whole, parts);
}

TEST(BiquadRun, SilenceDecaysToTheGuardOffsetNotDenormals)
{
    BiquadCoefficients c;
    BiquadDesignLowPass(c, 0.05f);
    BiquadState s{0.9f, -0.7f, 0.8f, 0.6f};
    std::vector<float> silence(256, 0.0f), out(256);
    for (int block = 0; block < 400; ++block)
        BiquadProcessBlock(s, out.data(), silence.data(), c, 256);
    // y settles at guard / (1 + a1 + a2), a normal number.
    const double offset = kDenormalGuard / (1.0 + c.a1 + c.a2);
    for (float y : out)
    {
        ASSERT_NE(std::fpclassify(y), FP_SUBNORMAL);
        ASSERT_NEAR(y, offset, offset * 1e-3);
    }

    FirstOrderCoefficients f{-0.999f, 0.0005f, 0.0005f};
    FirstOrderState fs{0.5f, 0.5f};
    for (int block = 0; block < 400; ++block)
        FirstOrderProcessBlock(fs, out.data(), silence.data(), f);
    for (float y : out)
    {
        ASSERT_NE(std::fpclassify(y), FP_SUBNORMAL);
        ASSERT_NEAR(y, kDenormalGuard / (1.0 + f.a1), 1e-18);
    }
}

TEST(FirstOrderRun, RunsOneBlockFromItsState)
{
    const FirstOrderCoefficients c{-0.5f, 0.5f, 0.5f};
    FirstOrderState s;
    FirstOrderReset(s);
    EXPECT_EQ(s.x1, 0.0f);
    EXPECT_EQ(s.y1, 0.0f);
    std::vector<float> in(257, 0.0f), out(257, 7.0f);
    in[0] = 1.0f;
    in[255] = 0.25f;
    EXPECT_EQ(FirstOrderProcessBlock(s, out.data(), in.data(), c), in.data() + 256);
    // y0 = 0.5; y1 = 0.5 + 0.25; y2 = 0.375.
    EXPECT_EQ(out[0], 0.5f);
    EXPECT_EQ(out[1], 0.75f);
    EXPECT_EQ(out[2], 0.375f);
    EXPECT_EQ(out[256], 7.0f);
    EXPECT_EQ(s.x1, 0.25f);
    EXPECT_EQ(s.y1, out[255]);
    // The next block starts from that state.
    const float y1 = s.y1;
    std::vector<float> zeros(256, 0.0f);
    FirstOrderProcessBlock(s, out.data(), zeros.data(), c);
    EXPECT_EQ(out[0], float(0.5 * 0.25 + kDenormalGuard + 0.5 * double(y1)));
}
} // namespace
} // namespace ko::audio::core
