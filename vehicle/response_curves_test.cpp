/*
 * Checks the component base class and the curves against values worked out by hand. Most curve
 * cases go through CurveAt, which calls the virtual Evaluate on a base reference, so the
 * forwarding to EvaluateImpl is exercised as well. Exact comparisons are used where a value is
 * merely stored or held, and tolerances where arithmetic may round. Each test builds its own
 * objects, so none depends on the order in which they run.
 */
#include "vehicle/response_curves.h"

#include <gtest/gtest.h>

#include <cmath>

using KoMathVPU::Vector4;

using KoMathVPU::Vector4Splat;

namespace
{
// Puts x in all four lanes and returns the first, so differences between lanes stay hidden; the
// lane test below calls Evaluate itself.
float CurveAt(const ResponseCurve& curve, float x)
{
    Vector4 out{};
    curve.Evaluate(&out, Vector4Splat<float>(x));
    return out.x;
}

// A component with state of its own, to see that Disable and Detach leave it alone.
class CountingComponent final : public DrivingModelComponent
{
public:
    // Clears state too, so a call through the base reference shows by the value of state whether
    // this override ran.
    void Reset() override
    {
        enabled = 0;
        state = 0.0f;
    }
    float state = 0.0f;
};
} // namespace

TEST(DrivingModelComponentTest, DisableAndDetachClearOnlyEnabled)
{
    CountingComponent c;
    // Pass 0 calls Disable and pass 1 Detach; both fields are set again each time so the second
    // pass does not rely on the first.
    for (int op = 0; op < 2; ++op)
    {
        c.enabled = 1;
        c.state = 3.5f;
        DrivingModelComponent& base = c;
        if (op == 0)
            base.Disable();
        else
            base.Detach();
        EXPECT_EQ(c.enabled, 0);
        EXPECT_EQ(c.state, 3.5f);
    }
    c.enabled = 1;
    // The cast makes this a call through the base type; state drops to 0 only if the call is
    // dispatched to the override.
    static_cast<DrivingModelComponent&>(c).Reset();
    EXPECT_EQ(c.enabled, 0);
    EXPECT_EQ(c.state, 0.0f);
}

TEST(ResponseCurveTest, BaseSlotsAndConstantCurve)
{
    ConstantCurve c;
    c.SetVector(Vector4{2.0f, 3.0f, 4.0f, 5.0f});
    c.domain = Vector4{-1.0f, 7.0f, 0.0f, 0.0f};
    EXPECT_FALSE(c.IsAnimated());
    EXPECT_EQ(c.GetParameterCount(), 32u);
    // Starts from 9 so that the zeros checked below must have been written by GetParameter.
    Vector4 out{9.0f, 9.0f, 9.0f, 9.0f};
    c.GetParameter(&out, 3);
    EXPECT_EQ(out.x, 0.0f);
    EXPECT_EQ(out.w, 0.0f);
    // The input of 100 lies outside the domain set above, which has no effect on the result. The
    // returned pointer must be the caller's own out.
    Vector4* r = c.Evaluate(&out, Vector4Splat<float>(100.0f));
    EXPECT_EQ(r, &out);
    EXPECT_EQ(out.x, 2.0f);
    EXPECT_EQ(out.w, 5.0f);
    c.GetRange(&out);
    EXPECT_EQ(out.x, 2.0f);
    EXPECT_EQ(out.y, 3.0f);
    EXPECT_EQ(out.z, 2.0f);
    EXPECT_EQ(out.w, 2.0f);
    c.GetDomain(&out);
    EXPECT_EQ(out.y, 7.0f);
}

TEST(PeakCurveTest, DefaultsPassThroughTheirPointsAndClamp)
{
    PeakCurve c;
    c.SetDefaults();
    // Evaluation ignores lane w, so only a direct look at the fields can check it.
    EXPECT_EQ(c.xs.w, 1.0f);
    EXPECT_EQ(c.ys.w, 1.0f);
    EXPECT_NEAR(CurveAt(c, 0.0f), 0.0f, 1e-6f);
    EXPECT_NEAR(CurveAt(c, 0.5f), 0.5f, 1e-6f);
    EXPECT_NEAR(CurveAt(c, 1.0f), 1.0f, 1e-6f);
    EXPECT_EQ(CurveAt(c, -3.0f), 0.0f);
    EXPECT_EQ(CurveAt(c, 4.0f), 1.0f);
    // Each segment is the quadratic through its ends with the middle value as control.
    EXPECT_NEAR(CurveAt(c, 0.25f), 0.375f, 1e-6f);
    // Halfway along the second segment t = 0.5: 0.25 * 0.5 + 0.5 * 0.5 + 0.25 * 1 = 0.625. Equal x
    // and y points therefore do not make the curve a straight line.
    EXPECT_NEAR(CurveAt(c, 0.75f), 0.625f, 1e-6f);
}

TEST(PeakCurveTest, PeakAndHoldTable)
{
    PeakCurve c;
    // Rises from 0 to a peak of 1 at x = 0.1, then falls to 0.6 at x = 1 and stays there.
    c.Set(Vector4Splat<float>(0.0f), Vector4Splat<float>(0.1f), Vector4Splat<float>(1.0f), Vector4Splat<float>(0.0f), Vector4Splat<float>(1.0f), Vector4Splat<float>(0.6f));
    const struct
    {
        float x, y;
    } cases[] = {{0.05f, 0.75f}, {0.1f, 1.0f}, {1.0f, 0.6f}, {2.0f, 0.6f}, {-1.0f, 0.0f}, {0.0f, 0.0f}};
    for (const auto& k : cases)
        EXPECT_NEAR(CurveAt(c, k.x), k.y, 1e-5f) << k.x;

    // Lanes are evaluated on their own.
    Vector4 out{};
    // The lanes fall, in order, on the first segment, the joint, the upper hold and the lower
    // hold.
    c.Evaluate(&out, Vector4{0.05f, 0.1f, 2.0f, -1.0f});
    EXPECT_NEAR(out.x, 0.75f, 1e-5f);
    EXPECT_NEAR(out.y, 1.0f, 1e-5f);
    EXPECT_NEAR(out.z, 0.6f, 1e-5f);
    EXPECT_NEAR(out.w, 0.0f, 1e-5f);

    c.GetDomain(&out);
    EXPECT_EQ(out.x, 0.0f);
    EXPECT_EQ(out.y, 1.0f);
    c.GetRange(&out);
    EXPECT_EQ(out.x, 0.0f);
    EXPECT_EQ(out.y, 1.0f);
}

TEST(InputShapeCurveTest, ShapeFactorsFromLinearToCube)
{
    InputShapeCurve c;
    c.SetDefaults();
    EXPECT_EQ(c.shape.x, 1.0f);
    const struct
    {
        float shape, x, y;
    } cases[] = {
        {1.0f, 0.7f, 0.7f},     {1.0f, -0.3f, -0.3f},  {0.5f, 0.6f, 0.36f},     {0.5f, -0.5f, -0.25f},
        {0.0f, 0.5f, 0.125f},   {0.0f, -0.5f, -0.125f}, {0.75f, 0.5f, 0.375f},  {0.25f, 0.5f, 0.1875f},
        {0.5f, 0.0f, 0.0f},
    };
    // Shapes 0.75 and 0.25 reach the two blends between the pure forms. For 0.25, k is 1.5 and an
    // input of 0.5 gives 0.5 * 0.25 + 0.5 * 0.125 = 0.1875.
    for (const auto& k : cases)
    {
        c.SetVector(Vector4Splat<float>(k.shape));
        EXPECT_NEAR(CurveAt(c, k.x), k.y, 1e-6f) << k.shape << " " << k.x;
    }
    Vector4 range{};
    c.GetRange(&range);
    EXPECT_EQ(range.x, -1.0f);
    EXPECT_EQ(range.y, 1.0f);
}

TEST(PiecewiseLinearCurveTest, WalksBreakpointsAndHoldsEnds)
{
    PiecewiseLinearCurve c;
    EXPECT_EQ(c.GetParameterCount(), 9u);
    // Points 0 to 6 lie at x = 1 to 7 with y = 0 to 60, so each unit of x adds 10.
    for (int k = 0; k < 7; ++k)
        c.points[k] = PiecewiseLinearCurve::Breakpoint{1.0f + k, 10.0f * k};
    c.points[7] = PiecewiseLinearCurve::Breakpoint{100.0f, 70.0f};
    // An input of 7 is not above point 6, since the search compares strictly; it ends segment 5 to
    // 6 with t = 1. At 53.5, t is 46.5 / 93 = 0.5, halfway from 60 to 70.
    const struct
    {
        float x, y;
    } cases[] = {
        {0.5f, 0.0f},   // below the first breakpoint: first y
        {1.5f, 5.0f},   {2.25f, 12.5f}, {7.0f, 60.0f},
        {53.5f, 65.0f}, // between the last sample and the end pair
        {150.0f, 70.0f}, // above the last: last y
        {-2.0f, 70.0f},  // non-positive input starts from the end pair
    };
    for (const auto& k : cases)
        EXPECT_NEAR(CurveAt(c, k.x), k.y, 1e-4f) << k.x;

    Vector4 p{};
    c.GetParameter(&p, 0);
    EXPECT_EQ(p.x, 100.0f);
    EXPECT_EQ(p.w, 100.0f);
    // Indices 2 and 8 are the first and last that map to points 0 to 6; 1 and 9 lie just outside
    // that run and give zero.
    c.GetParameter(&p, 2);
    EXPECT_EQ(p.x, 1.0f);
    c.GetParameter(&p, 8);
    EXPECT_EQ(p.z, 7.0f);
    c.GetParameter(&p, 1);
    EXPECT_EQ(p.x, 0.0f);
    c.GetParameter(&p, 9);
    EXPECT_EQ(p.x, 0.0f);

    c.GetRange(&p);
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_EQ(p.y, 0.0f);

    c.SetDefaults();
    for (const auto& b : c.points)
    {
        EXPECT_EQ(b.x, 0.0f);
        EXPECT_EQ(b.y, 0.0f);
    }
    EXPECT_EQ(c.xScale.x, 0.0f);
}

TEST(SampledBezierCurveTest, BuildSamplesTheCubic)
{
    PiecewiseLinearCurve c;
    // Each axis lists its end value first and then the three control values, so 9 and -9 are the
    // extra pair.
    SampledBezierCurve::Build(c, 9.0f, 0.0f, 1.0f, 1.0f, -9.0f, 0.0f, 1.0f, 1.0f);
    // Controls 0, 1, 1 give the cubic t^3 - 3t^2 + 3t, which is about 0.4213 at t = 1/6.
    EXPECT_NEAR(c.points[1].x, 0.42f, 0.005f);
    EXPECT_NEAR(c.points[1].y, 0.42f, 0.005f);
    // At t = 1/2: 1/8 - 3/4 + 3/2.
    EXPECT_NEAR(c.points[3].x, 0.875f, 1e-5f);
    EXPECT_EQ(c.points[0].x, 0.0f);
    EXPECT_EQ(c.points[6].x, 1.0f);
    EXPECT_EQ(c.points[6].y, 1.0f);
    EXPECT_EQ(c.points[7].x, 9.0f);
    EXPECT_EQ(c.points[7].y, -9.0f);
    EXPECT_EQ(c.xStart.y, 0.0f);
    EXPECT_NEAR(c.xScale.x, 1.0f, 1e-6f);

    // Domain: twice the end x, then xStart plus the span.
    SampledBezierCurve::Build(c, 3.0f, 2.0f, 4.0f, 6.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    // The span is 6 - 2 = 4; the middle control value 4 and the end x of 3 play no part in it.
    EXPECT_NEAR(c.xScale.x, 0.25f, 1e-6f);
    Vector4 d{};
    c.GetDomain(&d);
    EXPECT_EQ(d.x, 6.0f);
    EXPECT_NEAR(d.y, 6.0f, 1e-5f);
    EXPECT_EQ(d.w, 6.0f);
}

TEST(QuadraticResponseTest, NestedLerpOfAbsoluteInput)
{
    QuadraticResponse q;
    q.a = 0.0f;
    q.b = 1.0f;
    q.c = 0.0f;
    Vector4 out{};
    // The first two lanes differ only in sign and must agree. At 0.5 both inner lerps give 0.5; at
    // 1 and 0 the result is c and a.
    q.Evaluate(&out, Vector4{0.5f, -0.5f, 1.0f, 0.0f});
    EXPECT_NEAR(out.x, 0.5f, 1e-6f);
    EXPECT_NEAR(out.y, 0.5f, 1e-6f);
    EXPECT_NEAR(out.z, 0.0f, 1e-6f);
    EXPECT_NEAR(out.w, 0.0f, 1e-6f);
    // Evaluate copies b into lane y of working.
    EXPECT_EQ(q.working.y, 1.0f);
}
