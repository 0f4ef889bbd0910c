/*
 * Evaluates the response curves on four-lane vectors and fills the piecewise-linear one with
 * samples of a cubic. A caller sets a curve's fields directly or through Set, SetVector or Build,
 * then calls Evaluate, which the base class forwards to the EvaluateImpl defined here. The peak
 * and input-shape curves treat each lane separately, while the piecewise-linear curve reads lane x
 * and copies its answer to all four. QuadraticResponse stands outside that hierarchy and writes to
 * its own working field on each call.
 */
#include "vehicle/response_curves.h"
#include "core/math/scalar.h"

#include <algorithm>

using KoMathVPU::Vector4;

namespace
{
// Indexes from lane x, so i must stay within 0 to 3 and x, y, z, w must lie next to each other in
// that order.
float& CurveLane(Vector4& v, int i) { return (&v.x)[i]; }
float CurveLane(const Vector4& v, int i) { return (&v.x)[i]; }

// Zero gives 0, not 1, and so does NaN, because both comparisons fail.
float CurveSign(float v) { return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f); }
} // namespace

void ConstantCurve::EvaluateImpl(Vector4* out, const Vector4& x) const
{
    (void)x;
    *out = value;
}

void ConstantCurve::GetRange(Vector4* out) const { *out = Vector4{value.x, value.y, value.x, value.x}; }

void PeakCurve::EvaluateImpl(Vector4* out, const Vector4& x) const
{
    for (int i = 0; i < 4; ++i)
    {
        const float v = CurveLane(x, i);
        float result;
        // The two outer cases hold the end values and leave xs.x < v < xs.z for the quadratics.
        // The chosen segment then has a positive width, so the division below stays off zero even
        // where two x values coincide.
        if (v <= xs.x)
            result = ys.x;
        else if (v >= xs.z)
            result = ys.z;
        else
        {
            const bool first = v < xs.y;
            const float sx = first ? xs.x : xs.y;
            const float ex = first ? xs.y : xs.z;
            const float sy = first ? ys.x : ys.y;
            const float ey = first ? ys.y : ys.z;
            const float t = (v - sx) / (ex - sx);
            const float u = 1.0f - t;
            // ys.y is the control value of both segments and also the value where they meet, which
            // makes the slope zero there. With xs = (0, 0.1, 1) and ys = (0, 1, 0.6), v = 0.05
            // gives t = 0.5 and 0 + 0.5 + 0.25 = 0.75.
            result = u * u * sy + 2.0f * u * t * ys.y + t * t * ey;
        }
        CurveLane(*out, i) = result;
    }
}

void PeakCurve::GetDomain(Vector4* out) const
{
    *out = Vector4{std::min(xs.x, xs.z), std::max(xs.x, xs.z), 0.0f, 0.0f};
}

// The three weights of a segment add up to 1 and none is negative, so no result leaves the span of
// the three y values.
void PeakCurve::GetRange(Vector4* out) const
{
    *out = Vector4{std::min({ys.x, ys.y, ys.z}), std::max({ys.x, ys.y, ys.z}), 0.0f, 0.0f};
}

void PeakCurve::SetDefaults()
{
    xs = Vector4{0.0f, 0.5f, 1.0f, 1.0f};
    ys = Vector4{0.0f, 0.5f, 1.0f, 1.0f};
}

void PeakCurve::Set(const Vector4& x0, const Vector4& x1, const Vector4& x2, const Vector4& y0, const Vector4& y1,
                    const Vector4& y2)
{
    // Lane w keeps what it held, which is 1 after SetDefaults.
    xs = Vector4{x0.x, x1.x, x2.x, xs.w};
    ys = Vector4{y0.x, y1.x, y2.x, ys.w};
}

void PiecewiseLinearCurve::EvaluateImpl(Vector4* out, const Vector4& x) const
{
    const float v = x.x;
    // A non-positive input starts from the last breakpoint, which holds the end values.
    int last = v <= 0.0f ? 7 : -1;
    // The search runs to the end without stopping, so last is the highest index whose x lies below
    // v. The breakpoints have to ascend in x for that to be the segment around v.
    if (v > 0.0f)
        for (int k = 0; k < 8; ++k)
            if (points[k].x < v)
                last = k;
    float result;
    // No breakpoint lies below v, so the first y is held. A NaN input also ends here, as it fails
    // both comparisons with zero.
    if (last < 0)
        result = points[0].y;
    else if (last == 7)
        result = points[7].y;
    else
    {
        const Breakpoint& p = points[last];
        const Breakpoint& q = points[last + 1];
        const float span = q.x - p.x;
        // With breakpoints (2, 10) and (3, 20), v = 2.25 gives t = 0.25 and a result of 12.5.
        const float t = span > 0.0f ? ko::math::Clamp01((v - p.x) / span) : 1.0f;
        result = p.y + t * (q.y - p.y);
    }
    *out = Vector4{result, result, result, result};
}

void PiecewiseLinearCurve::GetDomain(Vector4* out) const
{
    const float twice = 2.0f * points[7].x;
    Vector4 inverse;
    // Undoes the reciprocal stored by SampledBezierCurve::Build: a span of 4 is kept as 0.25 and
    // comes back as 4.
    KoMathVPU::Store(inverse, KoMathVPU::ReciprocalRefined(KoMathVPU::Load(xScale)));
    *out = Vector4{twice, xStart.y + inverse.x, twice, twice};
}

void PiecewiseLinearCurve::GetRange(Vector4* out) const { *out = Vector4{0.0f, points[0].y, 0.0f, 0.0f}; }

void PiecewiseLinearCurve::GetParameter(Vector4* out, uint32_t index) const
{
    // Index 0 is the end x and 2 to 8 are the x of points 0 to 6. Index 1 and those above 8 leave
    // v at zero, and must not reach the unsigned subtraction.
    float v = 0.0f;
    if (index == 0)
        v = points[7].x;
    else if (index >= 2 && index <= 8)
        v = points[index - 2].x;
    *out = Vector4{v, v, v, v};
}

void PiecewiseLinearCurve::SetDefaults()
{
    xStart = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    xScale = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    for (Breakpoint& p : points)
        p = Breakpoint{0.0f, 0.0f};
}

void InputShapeCurve::EvaluateImpl(Vector4* out, const Vector4& x) const
{
    for (int i = 0; i < 4; ++i)
    {
        const float v = CurveLane(x, i);
        const float s = CurveSign(v);
        // Shapes 1 to 0 map to k from 0 to 2. Up to 1 the result blends from linear to the signed
        // square, beyond it from there to the cube, and both formulas agree at k = 1. Shape 0.75
        // gives k = 0.5, so v = 0.5 yields 0.125 + 0.25 = 0.375.
        const float k = 2.0f * (1.0f - CurveLane(shape, i));
        CurveLane(*out, i) = k <= 1.0f ? s * k * v * v + (1.0f - k) * v : s * (2.0f - k) * v * v + (k - 1.0f) * v * v * v;
    }
}

void InputShapeCurve::GetDomain(Vector4* out) const { *out = Vector4{-1.0f, 1.0f, 0.0f, 0.0f}; }

void InputShapeCurve::GetRange(Vector4* out) const { *out = Vector4{-1.0f, 1.0f, 0.0f, 0.0f}; }

void SampledBezierCurve::Build(PiecewiseLinearCurve& curve, float xEnd, float x0, float x1, float x2, float yEnd,
                               float y0, float y1, float y2)
{
    // Power-basis coefficients of a cubic Bezier whose last two control values are both p2; the
    // constant term p0 is added when sampling.
    const auto coefficients = [](float p0, float p1, float p2, float* c) {
        c[0] = 3.0f * (p1 - p0);
        c[1] = 3.0f * (p2 - p1) - c[0];
        c[2] = p2 - p0 - c[0] - c[1];
    };
    float cx[3];
    float cy[3];
    coefficients(x0, x1, x2, cx);
    coefficients(y0, y1, y2, cy);

    curve.xStart = Vector4{x0, x0, x0, x0};
    const float span = x2 - x0;
    KoMathVPU::Store(curve.xScale, KoMathVPU::ReciprocalRefined(_mm_set1_ps(span)));

    curve.points[0] = PiecewiseLinearCurve::Breakpoint{x0, y0};
    const float step = 1.0f / 6.0f;
    float t = step;
    // Takes the five inner samples at t = 1/6 to 5/6. Both ends are stored directly, so rounding
    // in the accumulated t does not touch them.
    for (int k = 1; k <= 5; ++k, t += step)
        curve.points[k] = PiecewiseLinearCurve::Breakpoint{((cx[2] * t + cx[1]) * t + cx[0]) * t + x0,
                                                           ((cy[2] * t + cy[1]) * t + cy[0]) * t + y0};
    curve.points[6] = PiecewiseLinearCurve::Breakpoint{x2, y2};
    // The extra pair lies outside the cubic. Evaluation interpolates from (x2, y2) towards it and
    // holds yEnd beyond, so xEnd should not be below x2.
    curve.points[7] = PiecewiseLinearCurve::Breakpoint{xEnd, yEnd};
}

Vector4* QuadraticResponse::Evaluate(Vector4* out, const Vector4& x)
{
    working = Vector4{a, b, c, working.w};
    for (int i = 0; i < 4; ++i)
    {
        // t is not limited to 1, so larger inputs extrapolate: with a = 0, b = 1, c = 0, an input
        // of 2 gives 2 + (-1 - 2) * 2 = -4.
        const float t = std::fabs(CurveLane(x, i));
        const float first = a + (b - a) * t;
        const float second = b + (c - b) * t;
        CurveLane(*out, i) = first + (second - first) * t;
    }
    return out;
}
