#include "core/math/hermite_spline.h"

#include <cmath>

namespace KoMathVPU
{
const Matrix44& HermiteBasisMatrix()
{
    static const Matrix44 basis = {{Vector4{2.0f, -2.0f, 1.0f, 1.0f}, Vector4{-3.0f, 3.0f, -2.0f, -1.0f},
                                    Vector4{0.0f, 0.0f, 1.0f, 0.0f}, Vector4{1.0f, 0.0f, 0.0f, 0.0f}}};
    return basis;
}

const Matrix44& HermiteDerivativeBasisMatrix()
{
    static const Matrix44 basis = {{Vector4{0.0f, 0.0f, 0.0f, 0.0f}, Vector4{6.0f, -6.0f, 3.0f, 3.0f},
                                    Vector4{-6.0f, 6.0f, -4.0f, -2.0f}, Vector4{0.0f, 0.0f, 1.0f, 0.0f}}};
    return basis;
}
} // namespace KoMathVPU

namespace
{
using namespace KoMathVPU;

// One row of H * G: h.x*p0 + h.y*p1 + h.z*t0 + h.w*t1.
inline __m128 BasisRow(const Vector4& h, __m128 p0, __m128 p1, __m128 t0, __m128 t1)
{
    const __m128 hv = Load(h);
    __m128 r = _mm_mul_ps(SplatX(hv), p0);
    r = _mm_add_ps(r, _mm_mul_ps(SplatY(hv), p1));
    r = _mm_add_ps(r, _mm_mul_ps(SplatZ(hv), t0));
    return _mm_add_ps(r, _mm_mul_ps(SplatW(hv), t1));
}

void ApplyBasis(CubicCurve& out, const Matrix44& basis, const Vector4& p0, const Vector4& p1, const Vector4& t0,
                const Vector4& t1)
{
    const __m128 a = Load(p0), b = Load(p1), c = Load(t0), d = Load(t1);
    Store(out.c0, BasisRow(basis.rows[0], a, b, c, d));
    Store(out.c1, BasisRow(basis.rows[1], a, b, c, d));
    Store(out.c2, BasisRow(basis.rows[2], a, b, c, d));
    Store(out.c3, BasisRow(basis.rows[3], a, b, c, d));
}

// True length over x, y, z: the chord sums must be exact for a straight unit segment.
inline float Distance(const Vector4& a, const Vector4& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

inline Vector4 PointAt(const CubicCurve& curve, float t)
{
    Vector4 p;
    curve.Evaluate(p, Vector4Splat(t));
    return p;
}
} // namespace

float ChordLength(const CubicCurve& coefficients, int32_t n)
{
    if (n <= 0)
        return 0.0f;
    Vector4 previous = PointAt(coefficients, 0.0f);
    float sum = 0.0f;
    for (int32_t k = 1; k <= n; ++k)
    {
        const Vector4 p = PointAt(coefficients, static_cast<float>(k) / static_cast<float>(n));
        sum += Distance(p, previous);
        previous = p;
    }
    return sum;
}

void Spline::BuildHermiteSegment(CubicCurve& out, const Vector4& p0, const Vector4& p1, const Vector4& t0,
                                 const Vector4& t1)
{
    ApplyBasis(out, HermiteBasisMatrix(), p0, p1, t0, t1);
}

void Spline::BuildHermiteSegment(HermiteSegment& out, const Vector4& p0, const Vector4& p1, const Vector4& t0,
                                 const Vector4& t1)
{
    ApplyBasis(out.curve, HermiteBasisMatrix(), p0, p1, t0, t1);
    ApplyBasis(out.derivative, HermiteDerivativeBasisMatrix(), p0, p1, t0, t1);
}

bool Spline::Evaluate(Vector4& out, uint32_t segment, float t) const
{
    if (!HasSegment(segment))
        return false;
    const SplineControlPoint& a = points[segment];
    const SplineControlPoint& b = points[segment + 1];
    CubicCurve local;
    BuildHermiteSegment(local, a.position, b.position, a.tangent, b.tangent);
    local.Evaluate(out, Vector4Splat(t));
    return true;
}

void Spline::ComputeLengths()
{
    totalLength = 0.0f;
    if (points == nullptr || pointCount <= 0)
        return;
    points[pointCount - 1].segmentLength = -1.0f;
    for (int32_t i = 0; i + 1 < pointCount; ++i)
    {
        CubicCurve curve;
        BuildHermiteSegment(curve, points[i].position, points[i + 1].position, points[i].tangent,
                            points[i + 1].tangent);
        points[i].segmentLength = ChordLength(curve, samplesPerSegment);
        totalLength += points[i].segmentLength;
    }
}

bool Spline::BuildSegmentTable(uint32_t segment)
{
    if (!HasSegment(segment))
        return false;
    if (segment == cachedSegment)
        return true;
    cachedSegment = segment;
    const SplineControlPoint& a = points[segment];
    const SplineControlPoint& b = points[segment + 1];
    BuildHermiteSegment(coefficients, a.position, b.position, a.tangent, b.tangent);
    if (lengthTable == nullptr || samplesPerSegment <= 0)
        return true;
    Vector4 previous = PointAt(coefficients, 0.0f);
    float sum = 0.0f;
    for (int32_t k = 1; k <= samplesPerSegment; ++k)
    {
        const Vector4 p = PointAt(coefficients, static_cast<float>(k) / static_cast<float>(samplesPerSegment));
        sum += Distance(p, previous);
        lengthTable[k - 1] = sum;
        previous = p;
    }
    return true;
}
