/*
 * Builds orientation rows from cross products, measures points against segments, boxes and
 * polygons, and rounds to significant digits. The functions share no state and work on their
 * arguments alone. The three-lane ones load vectors into registers and go through the two local
 * helpers, while the polygon, rounding and two-dimensional code is scalar.
 */
#include "animation/runtime/geometry.h"

#include <cmath>
#include <xmmintrin.h>

namespace AnimationRuntime
{
using KoMathVPU::Load;
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace
{
// Scales all four lanes by the length of the first three, so a w of 0 stays 0. The vector needs a
// length above zero.
__m128 Normalise3(__m128 v)
{
    return _mm_mul_ps(v, KoMathVPU::ReciprocalSqrtRefined(KoMathVPU::Dot3(v, v)));
}

float Dot3Of(__m128 a, __m128 b)
{
    return _mm_cvtss_f32(KoMathVPU::Dot3(a, b));
}
} // namespace

Matrix44& Matrix44BuildLookBasis(Matrix44& out, const Vector4& position, const Vector4& forward,
                                 const Vector4& up)
{
    const __m128 f = Load(forward);
    // Cross3 leaves lane w 0.
    const __m128 right = Normalise3(KoMathVPU::Cross3(Load(up), f));
    // Forward need not be unit length: this cross product carries its length, and the
    // normalisation takes it out again.
    const __m128 upright = Normalise3(KoMathVPU::Cross3(f, right));
    KoMathVPU::Store(out.rows[0], right);
    KoMathVPU::Store(out.rows[1], upright);
    // Forward and position are read after rows 0 and 1 are written, so neither may refer to those
    // rows of out.
    out.rows[2] = forward;
    out.rows[3] = position;
    return out;
}

Matrix44& Matrix44LookAt(Matrix44& out, const Vector4& eye, const Vector4& target, const Vector4& up)
{
    // Lane w is zeroed on both sides so that row 2 ends with w 0.
    const __m128 forward = Normalise3(_mm_sub_ps(Load(Vector4{target.x, target.y, target.z, 0.0f}),
                                                 Load(Vector4{eye.x, eye.y, eye.z, 0.0f})));
    const __m128 right = Normalise3(KoMathVPU::Cross3(Load(up), forward));
    const __m128 upright = Normalise3(KoMathVPU::Cross3(forward, right));
    KoMathVPU::Store(out.rows[0], right);
    KoMathVPU::Store(out.rows[1], upright);
    KoMathVPU::Store(out.rows[2], forward);
    out.rows[3] = eye;
    return out;
}

void PointSegmentDistance(Vector4& out, const Vector4& point, const Vector4& a, const Vector4& b)
{
    const __m128 d = _mm_sub_ps(Load(b), Load(a));
    const __m128 ap = _mm_sub_ps(Load(point), Load(a));
    float t = Dot3Of(ap, d) / Dot3Of(d, d);
    // For a (1, 1, 0), b (5, 1, 0) and point (-2, 5, 0), t is -12 / 16 = -0.75, clamped to 0; the
    // offset (-3, 4, 0) gives 5.
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    const __m128 offset = _mm_sub_ps(Load(point), _mm_add_ps(Load(a), _mm_mul_ps(_mm_set1_ps(t), d)));
    const float length = std::sqrt(Dot3Of(offset, offset));
    out = Vector4{length, length, length, length};
}

void ClosestPointOnSegment(Vector4& out, const Vector4& point, const Vector4& a, const Vector4& b)
{
    const __m128 d = _mm_sub_ps(Load(b), Load(a));
    const float squared = Dot3Of(d, d);
    const __m128 r = KoMathVPU::ReciprocalSqrtRefined(_mm_set1_ps(squared));
    const __m128 u = _mm_mul_ps(r, d);
    // Here t is a length along the unit vector u, not a fraction, so its upper bound is the
    // segment's length: 0.25 x 16 = 4 for a squared length of 16.
    const float length = squared == 0.0f ? 0.0f : _mm_cvtss_f32(r) * squared;
    float t = Dot3Of(_mm_sub_ps(Load(point), Load(a)), u);
    t = t > 0.0f ? t : 0.0f;
    t = length < t ? length : t;
    // A zero segment has an infinite r: u holds no number, and a alone is the answer.
    if (squared == 0.0f)
    {
        out = a;
        return;
    }
    KoMathVPU::Store(out, _mm_add_ps(Load(a), _mm_mul_ps(_mm_set1_ps(t), u)));
}

bool IsPointInOrientedBox(const Vector4& point, const Matrix44& box, const Vector4& size)
{
    const __m128 p = _mm_sub_ps(Load(point), Load(box.rows[3]));
    const float half[3] = {0.5f * size.x, 0.5f * size.y, 0.5f * size.z};
    // Each half extent is compared with a projection on a row, so size is in the point's units
    // only if the rows are unit length.
    for (int i = 0; i < 3; ++i)
        if (!(half[i] > std::fabs(Dot3Of(Load(box.rows[i]), p))))
            return false;
    return true;
}

bool IsPointInPolygon(const Vector4& point, const Vector4* vertices, int32_t count)
{
    if (count < 1)
        return false;
    bool inside = false;
    // j trails i and starts at the last vertex, which closes the polygon.
    for (int32_t i = 0, j = count - 1; i < count; j = i++)
    {
        const float xi = vertices[i].x, yi = vertices[i].y;
        const float xj = vertices[j].x, yj = vertices[j].y;
        // The span includes its lower end and excludes its upper, so a vertex passed by two edges
        // on the way up counts once. A level edge matches neither half, which keeps the division
        // away from zero.
        if (((yi <= point.y && point.y < yj) || (yj <= point.y && point.y < yi)) &&
            xi + (xj - xi) * (point.y - yi) / (yj - yi) > point.x)
            inside = !inside;
    }
    return inside;
}

double RoundToSignificantDigits(float value, int32_t digits)
{
    const float logarithm = std::log10(value);
    // Truncation toward zero; a logarithm that is no number (value 0 or less) takes the first
    // branch, as does one too large for the count.
    if (!(std::fabs(logarithm) < 2147483648.0f))
        return std::floor(double(value) + 0.5);
    // For 12345 and 2 digits: 4 - 2 + 1 = 3, so the step is 1000 and floor(12.345 + 0.5) x 1000 =
    // 12000. The 64-bit type keeps the subtraction from overflowing.
    const int64_t e = int64_t(int32_t(logarithm)) - digits + 1;
    if (e <= 0)
        return std::floor(double(value) + 0.5);
    const float s = float(std::pow(10.0, double(e)));
    return std::floor(std::floor(double(value) / double(s) + 0.5) * double(s) + 0.5);
}

double PointSegmentDistance2D(const float point[2], const float a[2], const float b[2])
{
    const float dx = b[0] - a[0], dy = b[1] - a[1];
    float t = ((point[0] - a[0]) * dx + (point[1] - a[1]) * dy) / (dx * dx + dy * dy);
    // Tests the sign bit, so -0 becomes +0 as well.
    if (std::signbit(t))
        t = 0.0f;
    else if (t > 1.0f)
        t = 1.0f;
    const float ex = point[0] - (a[0] + t * dx);
    const float ey = point[1] - (a[1] + t * dy);
    return std::sqrt(double(ex) * double(ex) + double(ey) * double(ey));
}
} // namespace AnimationRuntime
