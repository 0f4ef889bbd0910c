#include "physics/tyre_curves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using KoMathVPU::Vector4;
using KoMathVPU::Vector4Splat;

namespace tyre_curves_test
{
bool Set(float lane)
{
    uint32_t word = 0;
    std::memcpy(&word, &lane, sizeof word);
    return word == 0xFFFFFFFFu;
}

SlipCurve Slip(float y2, float x2, float y1, float x1)
{
    SlipCurve c{};
    c.shape = Vector4{y2, x2, y1, x1};
    return c;
}

// Peak 1.0 at 0.1, sliding 0.8 from 0.3.
const SlipCurve kSlip = Slip(0.8f, 0.3f, 1.0f, 0.1f);

TEST(SlipCurveTest, LinearToThePeakStraightToTheSlidePointFlatBeyondAndOdd)
{
    struct Case
    {
        float x, y;
    };
    const Case cases[] = {{0.0f, 0.0f}, {0.05f, 0.5f}, {0.1f, 1.0f},    {0.2f, 0.9f},
                          {0.3f, 0.8f}, {2.0f, 0.8f},  {-0.05f, -0.5f}, {-0.3f, -0.8f}};
    for (const Case& c : cases)
        EXPECT_NEAR(SlipCurve::Evaluate(Vector4Splat(c.x), kSlip).y, c.y, 1e-6f) << c.x;
    EXPECT_EQ(kSlip.GetPeakInput().w, 0.1f);
    EXPECT_EQ(kSlip.GetSlidePoint().z, 0.3f);
    EXPECT_EQ(kSlip.GetPeakValue().x, 1.0f);
}

TEST(SlipCurveTest, TheMiddleSegmentComesFromLaneX)
{
    // Lane x at 0.2 sets the middle value 0.9 for every lane in the middle segment.
    const Vector4 out = SlipCurve::Evaluate(Vector4{0.2f, 0.25f, -0.15f, 0.05f}, kSlip);
    EXPECT_NEAR(out.x, 0.9f, 1e-6f);
    EXPECT_NEAR(out.y, 0.9f, 1e-6f);
    EXPECT_NEAR(out.z, -0.9f, 1e-6f);
    EXPECT_NEAR(out.w, 0.5f, 1e-6f) << "the first segment is per lane";
}

TEST(SmoothCurveTest, RisesFromZeroWithItsSlopeToThePeakAndStays)
{
    SmoothCurve c{};
    c.shape = Vector4{4.0f, 1.0f, 0.25f, 0.0f}; // s 4, p 1, a 0.25: k = 1, q = 2
    EXPECT_EQ(SmoothCurve::Evaluate(Vector4Splat(0.0f), c).x, 0.0f);
    EXPECT_NEAR(SmoothCurve::Evaluate(Vector4Splat(1e-4f), c).x, 4.0f * 1e-4f, 1e-6f);
    EXPECT_NEAR(SmoothCurve::Evaluate(Vector4Splat(-1e-4f), c).x, 4.0f * 1e-4f, 1e-6f) << "a magnitude";
    EXPECT_FLOAT_EQ(SmoothCurve::Evaluate(Vector4Splat(0.25f), c).x, 1.0f);
    EXPECT_FLOAT_EQ(SmoothCurve::Evaluate(Vector4Splat(3.0f), c).x, 1.0f);
    // A third of the way: theta = pi/6, (1 - 2/3) cos^2 + (1 - 4/9) sin^2.
    EXPECT_NEAR(SmoothCurve::Evaluate(Vector4Splat(0.25f / 3.0f), c).x, 0.75f / 3.0f + 0.25f * 5.0f / 9.0f,
                1e-6f);
    // The powers come from lane x: lane y at the peak input still takes lane x's powers.
    const Vector4 out = SmoothCurve::Evaluate(Vector4{0.25f / 3.0f, 0.25f, 0, 0}, c);
    EXPECT_NEAR(out.y, 5.0f / 9.0f, 1e-6f);
}

class TyreCurveSetATest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::memset(&set, 0, sizeof set);
        // Positive: low peak 1 sliding 0.8 at 0.3, high peak 2 sliding 1.6 at 0.5; weight from
        // loads 1000 to 3000, cap 1, exponent 1. Negative: half of those, cap 0.5, exponent 2.
        set.positive = {
            Slip(0.8f, 0.3f, 1.0f, 0.1f), Slip(1.6f, 0.5f, 2.0f, 0.1f), {}, 1.0f, 3000.0f, 1.0f, 1000.0f};
        set.negative = {
            Slip(0.4f, 0.3f, 0.5f, 0.1f), Slip(0.8f, 0.5f, 1.0f, 0.1f), {}, 2.0f, 3000.0f, 0.5f, 1000.0f};
    }
    TyreCurveSetA set;
};

TEST_F(TyreCurveSetATest, BlendsTheSidesCurvesByTheLoad)
{
    struct Case
    {
        float x, load, out;
    };
    const Case cases[] = {
        {0.1f, 500.0f, 1.0f},   // at or below the lower reference: the low curve
        {0.1f, -1000.0f, 1.0f}, // the load's magnitude
        {0.1f, 2000.0f, 1.5f},  // half way
        {0.1f, 3000.0f, 2.0f},
        {0.1f, 9000.0f, 2.0f},
        // Negative x: weight min((|load| - L) / (U - L), 0.5)^2.
        {-0.1f, 3000.0f, -0.5f - 0.5f * 0.25f},
        {-0.1f, 9000.0f, -0.5f - 0.5f * 0.25f}, // held at the cap
        {0.0f, 2000.0f, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(TyreCurveSetA::Evaluate(set, Vector4Splat(c.x), Vector4Splat(c.load), nullptr).x, c.out,
                    1e-5f)
            << c.x << " " << c.load;
}

TEST_F(TyreCurveSetATest, SlidingPastTheBlendedSlidePoint)
{
    Vector4 sliding{};
    // Weight 0.5: the slide point is 0.4 on the positive side, 0.3 + 0.2 * 0.25 on the negative.
    TyreCurveSetA::Evaluate(set, Vector4{0.39f, 0.41f, -0.34f, -0.36f}, Vector4Splat(2000.0f), &sliding);
    EXPECT_FALSE(Set(sliding.x));
    EXPECT_TRUE(Set(sliding.y));
    EXPECT_FALSE(Set(sliding.z));
    EXPECT_TRUE(Set(sliding.w));
}

class TyreCurveSetBTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::memset(&set, 0, sizeof set);
        // Base peak 1 at 0.2, high-positive peak 2 at 0.4, high-negative peak 3 at 0.6.
        set.SetCurve(TyreCurveSetB::kBase, Vector4{10.0f, 1.0f, 0.2f, 0.0f});
        set.SetCurve(TyreCurveSetB::kHighPositive, Vector4{10.0f, 2.0f, 0.4f, 0.0f});
        set.SetCurve(TyreCurveSetB::kHighNegative, Vector4{10.0f, 3.0f, 0.6f, 0.0f});
        set.SetParameters(false, {5000.0f, 1.0f, 3000.0f, 1.0f, 1000.0f});
        set.SetParameters(true, {5000.0f, 1.0f, 3000.0f, 0.5f, 1000.0f});
    }
    Vector4 Eval(float x, float load, float floor = 0.0f, bool selector = false, Vector4* sliding = nullptr)
    {
        uint32_t word = selector ? 0xFFFFFFFFu : 0u;
        float s = 0.0f;
        std::memcpy(&s, &word, sizeof s);
        return TyreCurveSetB::Evaluate(set, Vector4Splat(x), Vector4Splat(load), Vector4Splat(floor),
                                       Vector4Splat(s), sliding);
    }
    TyreCurveSetB set;
};

TEST_F(TyreCurveSetBTest, TheLoadsSideAndReferencesSetTheWeight)
{
    struct Case
    {
        float x, load, floor;
        bool selector;
        float out;
    };
    // At x = 1 every curve is at its peak: out = 1 + (peak - 1) W.
    const Case cases[] = {
        {1.0f, 2000.0f, 0.0f, false, 1.5f},   // t = 1000 / 2000 against R0
        {1.0f, 2000.0f, 0.0f, true, 1.25f},   // against R1
        {1.0f, 3000.0f, 0.0f, false, 2.0f},   // at the reference, just under the cap
        {1.0f, 8000.0f, 0.0f, false, 2.0f},   // capped by D
        {1.0f, 1200.0f, 0.5f, false, 1.5f},   // the floor D x 0.5
        {-1.0f, 2000.0f, 0.0f, false, -1.5f}, // the sign of x
        {0.0f, 2000.0f, 0.0f, false, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(Eval(c.x, c.load, c.floor, c.selector).x, c.out, 2e-4f) << c.x << " " << c.load;
    // The negative side: t = 0.5, W = min(0.5, 0.5) = 0.5 toward the peak 3.
    EXPECT_NEAR(Eval(1.0f, -2000.0f).x, 2.0f, 2e-4f);
    EXPECT_NEAR(Eval(1.0f, -8000.0f).x, 2.0f, 2e-4f) << "held at its cap";
}

TEST_F(TyreCurveSetBTest, ALoadBelowTheLowerReferenceGivesTheFloorNotNaN)
{
    // A fractional exponent has no power of a negative t.
    set.SetParameters(false, {5000.0f, 1.5f, 3000.0f, 1.0f, 1000.0f});
    const float out = Eval(1.0f, 400.0f, 0.2f).x;
    EXPECT_FALSE(std::isnan(out));
    EXPECT_NEAR(out, 1.2f, 1e-5f) << "W = max(floor x D, 0)";
    EXPECT_NEAR(Eval(1.0f, 400.0f, 0.0f).x, 1.0f, 1e-5f) << "the base curve";
}

TEST_F(TyreCurveSetBTest, SlidingPastTheBlendedPeakInput)
{
    Vector4 sliding{};
    // W = 0.5: the peak input is 0.2 + 0.2 x 0.5 = 0.3.
    Eval(0.29f, 2000.0f, 0.0f, false, &sliding);
    EXPECT_FALSE(Set(sliding.x));
    Eval(-0.31f, 2000.0f, 0.0f, false, &sliding);
    EXPECT_TRUE(Set(sliding.x));
}

TEST(TyreRecordTest, ParametersAndLimitRecord)
{
    TyreCurveSetA a{};
    a.positive.cap = 0.75f;
    TyreCurveSetB b{};
    b.SetParameters(true, {1, 2, 3, 4, 5});
    TyreParameters p{};
    p.Set(a, b, 0.25f);
    EXPECT_EQ(p.setA.positive.cap, 0.75f);
    EXPECT_EQ(p.setB.GetParameters(true).lower, 5.0f);
    EXPECT_EQ(p.scalar, 0.25f);

    TyreLimitRecord limit{};
    limit.word = 9;
    limit.Set(Vector4{1, 2, 3, 4}, Vector4{5, 6, 7, 8}, 1);
    EXPECT_EQ(limit.second.w, 8.0f);
    EXPECT_EQ(limit.word, 0u);
    EXPECT_EQ(limit.flag, 1);
    limit.Clear();
    EXPECT_EQ(limit.first.x, 0.0f);
    EXPECT_EQ(limit.flag, 0);
}
} // namespace tyre_curves_test
