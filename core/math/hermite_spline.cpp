/*
 * Turns neighbouring control points into cubic coefficients, measures the cubics by summing
 * chords, and evaluates paths by distance travelled. A path is used in a fixed order: a tangent
 * rule fills the tangents and measures the segments, then a query maps its distance to a segment,
 * makes that segment current, reads t from its chord table and evaluates the cubic. The current
 * segment's coefficients, derivative and table are shared state that a query overwrites when it
 * moves to another segment.
 */
#include "core/math/hermite_spline.h"

#include <algorithm>
#include <cmath>

namespace KoMathVPU
{
// Rows stand for t^3, t^2, t and 1, columns for the weights of p0, p1, t0 and t1. At t = 1 the
// columns add up to 0, 1, 0, 0, which is why the curve ends on p1.
const Matrix44& HermiteBasisMatrix()
{
    static const Matrix44 basis = {{Vector4{2.0f, -2.0f, 1.0f, 1.0f}, Vector4{-3.0f, 3.0f, -2.0f, -1.0f},
                                    Vector4{0.0f, 0.0f, 1.0f, 0.0f}, Vector4{1.0f, 0.0f, 0.0f, 0.0f}}};
    return basis;
}

// Row 1 is three times row 0 of the position basis, row 2 twice its row 1, and row 3 its row 2.
// The zero t^3 row keeps the result in the same cubic layout.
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

void ApplyBasis(CubicCurve& out, const Matrix44& basis, const Vector4& p0, const Vector4& p1,
                const Vector4& t0, const Vector4& t1)
{
    // All four inputs are loaded before the first store, so out may overlap them.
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

// Samples the curve at k / n and keeps the previous point, so each sample is evaluated once.
// Dividing instead of adding up a step makes the last sample land on exactly t = 1.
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
    // This also rejects kNoSegment, and it guarantees that points[segment + 1] exists.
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
    // Cleared before the early return, so a spline without points reports a total of zero and not
    // an old one.
    totalLength = 0.0f;
    if (points == nullptr || pointCount <= 0)
        return;
    // The last point starts no segment. The loop below stops one point earlier and leaves this
    // marker in place.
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
    // Only the index is compared, so a changed point, tangent or sample count does not by itself
    // cause a rebuild.
    if (segment == cachedSegment)
        return true;
    cachedSegment = segment;
    const SplineControlPoint& a = points[segment];
    const SplineControlPoint& b = points[segment + 1];
    BuildHermiteSegment(coefficients, a.position, b.position, a.tangent, b.tangent);
    // Without a table the coefficients are still valid, so the segment counts as built.
    if (lengthTable == nullptr || samplesPerSegment <= 0)
        return true;
    Vector4 previous = PointAt(coefficients, 0.0f);
    float sum = 0.0f;
    for (int32_t k = 1; k <= samplesPerSegment; ++k)
    {
        const Vector4 p =
            PointAt(coefficients, static_cast<float>(k) / static_cast<float>(samplesPerSegment));
        sum += Distance(p, previous);
        // Entry k - 1 holds the length up to t = k / samplesPerSegment. The zero at t = 0 is not
        // stored, and DistanceToParameter supplies it for the first interval.
        lengthTable[k - 1] = sum;
        previous = p;
    }
    return true;
}

// Writes the same length into all four lanes and returns out itself; a step count of zero or less
// gives zeros.
Vector4& CubicCurve::ApproximateLength(const CubicCurve& curve, Vector4& out, int32_t steps)
{
    out = Vector4Splat(ChordLength(curve, steps));
    return out;
}

// ---- the path spline ----

namespace
{
// Subtracts all four lanes, so a difference in w is carried into the tangents built from it.
inline __m128 Chord(const Vector4& from, const Vector4& to)
{
    return _mm_sub_ps(Load(to), Load(from));
}

// |v| over x, y, z by an exact square root.
inline float Length3(__m128 v)
{
    return _mm_cvtss_f32(_mm_sqrt_ss(Dot3(v, v)));
}

// v scaled to unit length by the reciprocal square-root estimate and two Newton steps.
inline __m128 UnitTwoSteps(__m128 v)
{
    return _mm_mul_ps(v, ReciprocalSqrtRefined(Dot3(v, v)));
}

inline __m128 Scale(__m128 v, float s)
{
    return _mm_mul_ps(v, _mm_set1_ps(s));
}
} // namespace

void PathSpline::ComputeTangentsCatmullRom()
{
    if (points == nullptr || pointCount < 2)
        return;
    const int32_t last = pointCount - 1;
    Store(points[0].tangent, Scale(Chord(points[0].position, points[1].position), 0.5f));
    Store(points[last].tangent, Scale(Chord(points[last - 1].position, points[last].position), 0.5f));
    // Reads positions only, so the order of the points does not matter; with two points the loop
    // is empty.
    for (int32_t i = 1; i < last; ++i)
        Store(points[i].tangent, Scale(Chord(points[i - 1].position, points[i + 1].position), 0.5f));
    // Must come after the tangents, because they shape the curves being measured.
    ComputeLengths();
    built = 1;
}

void PathSpline::ComputeTangentsClamped()
{
    if (points == nullptr || pointCount < 2)
        return;
    const int32_t last = pointCount - 1;
    Store(points[0].tangent, Scale(Chord(points[0].position, points[1].position), 0.5f));
    Store(points[last].tangent, Scale(Chord(points[last - 1].position, points[last].position), 0.5f));
    for (int32_t i = 1; i < last; ++i)
    {
        const float before = Length3(Chord(points[i - 1].position, points[i].position));
        const float after = Length3(Chord(points[i].position, points[i + 1].position));
        const __m128 along = UnitTwoSteps(Chord(points[i - 1].position, points[i + 1].position));
        // The shorter chord limits the tangent, so a long neighbour cannot stretch it. With
        // collinear chords of 2 and 10 the tangent is 2 long, where half the outer chord would be
        // 6.
        Store(points[i].tangent, Scale(along, std::min(before, after)));
    }
    ComputeLengths();
    built = 1;
}

void PathSpline::ComputeTangentsBisector()
{
    if (points == nullptr || pointCount < 2)
        return;
    const int32_t last = pointCount - 1;
    Store(points[0].tangent, Scale(Chord(points[0].position, points[1].position), 0.5f));
    Store(points[last].tangent, Scale(Chord(points[last - 1].position, points[last].position), 0.5f));
    for (int32_t i = 1; i < last; ++i)
    {
        const __m128 a = Chord(points[i - 1].position, points[i].position);
        const __m128 b = Chord(points[i].position, points[i + 1].position);
        // Both chords are made unit length first, so the longer one does not pull the direction
        // its way. Chords of 2 along x and 4 along y give the diagonal, scaled to a length of 3.
        const __m128 bisector = UnitTwoSteps(_mm_add_ps(UnitTwoSteps(a), UnitTwoSteps(b)));
        Store(points[i].tangent, Scale(Scale(bisector, Length3(a) + Length3(b)), 0.5f));
    }
    ComputeLengths();
    built = 1;
}

void PathSpline::ComputeTangentsRelaxed()
{
    if (points == nullptr || pointCount < 2)
        return;
    // Supplies the starting tangents, and also measures the lengths and sets built, which the
    // passes below do not repeat.
    ComputeTangentsCatmullRom();
    const int32_t last = pointCount - 1;
    // ((3 / L)·chord - other)·0.5·L for an end.
    const auto end = [](__m128 chord, __m128 other)
    {
        // The length divides here and in the loop below, so neighbouring points must not coincide.
        const float l = Length3(chord);
        return Scale(Scale(_mm_sub_ps(Scale(chord, 3.0f / l), other), 0.5f), l);
    };
    for (int pass = 0; pass < 5; ++pass)
    {
        Store(points[0].tangent, end(Chord(points[0].position, points[1].position), Load(points[1].tangent)));
        Store(points[last].tangent,
              end(Chord(points[last - 1].position, points[last].position), Load(points[last - 1].tangent)));
        for (int32_t i = 1; i < last; ++i)
        {
            const __m128 a = Chord(points[i - 1].position, points[i].position);
            const __m128 b = Chord(points[i].position, points[i + 1].position);
            const float la = Length3(a), lb = Length3(b);
            // Each side is weighted by the length of the opposite chord, so the nearer neighbour
            // counts more: with la = 1 and lb = 3 the next point weighs 1 and the previous one 3.
            const __m128 fromNext = Scale(_mm_sub_ps(Scale(b, 3.0f / lb), Load(points[i + 1].tangent)), la);
            const __m128 fromPrevious =
                Scale(_mm_sub_ps(Scale(a, 3.0f / la), Load(points[i - 1].tangent)), lb);
            const __m128 blended =
                _mm_div_ps(_mm_add_ps(fromNext, fromPrevious), _mm_set1_ps(2.0f * (la + lb)));
            // Stored in place, so the next point in this pass already sees the new tangent on its
            // left and still the old one on its right.
            Store(points[i].tangent, Scale(Scale(blended, 0.5f), la + lb));
        }
    }
}

void PathSpline::RemovePoint(int32_t index)
{
    if (points == nullptr)
        return;
    if (pointCount >= 2 && index >= 0 && index < pointCount - 1)
        for (int32_t i = index; i + 1 < pointCount; ++i)
        {
            // Only these three fields move; the owner's words stay with their array slot.
            points[i].position = points[i + 1].position;
            points[i].tangent = points[i + 1].tangent;
            points[i].segmentLength = points[i + 1].segmentLength;
        }
    if (pointCount >= 1)
    {
        --pointCount;
        // The same index may now mean a different pair of points, so the next selection has to
        // rebuild.
        cachedSegment = kNoSegment;
        if (pointCount == 1)
        {
            totalLength = 0.0f;
            points[0].segmentLength = 0.0f;
        }
    }
}

void PathSpline::TrimEnds()
{
    RemovePoint(pointCount - 1);
    RemovePoint(0);
    // The new last point still carries the length of a segment that is gone; measuring puts -1.0
    // there and renews the total.
    ComputeLengths();
}

int32_t PathSpline::FindSegment(float distance, float& outLocal) const
{
    outLocal = 0.0f;
    if (points == nullptr || pointCount < 2)
        return 0;
    float sum = 0.0f;
    for (int32_t i = 0; i + 1 < pointCount; ++i)
    {
        const float before = sum;
        sum += points[i].segmentLength;
        // A distance exactly on a joint belongs to the end of the earlier segment: with lengths 4
        // and 4, distance 4 gives segment 0 and local 4. NaN fails each comparison and falls
        // through to the last return.
        if (sum >= distance)
        {
            outLocal = distance - before;
            return i;
        }
    }
    return pointCount - 1;
}

float PathSpline::DistanceToParameter(float local) const
{
    if (lengthTable == nullptr || samplesPerSegment <= 0)
        return 1.0f;
    const float n = static_cast<float>(samplesPerSegment);
    // Finds the first entry above local and interpolates linearly inside that interval. As the
    // entry before it is not above local, the divisor is positive for local >= 0, and repeated
    // entries are skipped. With entries 1, 2, 3, 4 and local 1.5, k is 1 and t = 0.25 + 0.5 * 0.25
    // = 0.375.
    for (int32_t k = 0; k < samplesPerSegment; ++k)
        if (lengthTable[k] > local)
        {
            const float previous = k == 0 ? 0.0f : lengthTable[k - 1];
            const float start = static_cast<float>(k) / n;
            const float end = static_cast<float>(k + 1) / n;
            return start + (local - previous) / (lengthTable[k] - previous) * (end - start);
        }
    return 1.0f;
}

void PathSpline::SelectSegment(int32_t segment)
{
    if (points == nullptr || pointCount < 2)
        return;
    // "None qualifies" gives count - 1, one past the last segment.
    segment = std::clamp(segment, 0, pointCount - 2);
    const uint32_t wanted = static_cast<uint32_t>(segment);
    if (wanted == cachedSegment)
        return;
    // Fills coefficients and table and records the index; the clamp has already ensured that the
    // segment exists.
    BuildSegmentTable(wanted);
    // The base class keeps no derivative, so both cubics are built here and only the derivative is
    // kept.
    HermiteSegment both;
    BuildHermiteSegment(both, points[segment].position, points[segment + 1].position, points[segment].tangent,
                        points[segment + 1].tangent);
    derivative = both.derivative;
}

bool PathSpline::Locate(float distance, float& outT)
{
    if (points == nullptr || pointCount < 2)
        return false;
    float d = distance;
    // The sign bit also catches -0.0, which a comparison with zero would let through.
    if (std::signbit(d))
        d = 0.0f;
    else if (d > totalLength)
        d = totalLength;
    float local = 0.0f;
    // Selection has to come first, because DistanceToParameter reads the table of whichever
    // segment is current.
    SelectSegment(FindSegment(d, local));
    outT = DistanceToParameter(local);
    return true;
}

// Not const, since Locate may switch the current segment; nearby queries in one segment reuse its
// table.
void PathSpline::EvaluatePosition(Vector4& out, float distance)
{
    float t = 0.0f;
    if (!Locate(distance, t))
    {
        out = (points != nullptr && pointCount == 1) ? points[0].position : Vector4{0.0f, 0.0f, 0.0f, 0.0f};
        return;
    }
    coefficients.Evaluate(out, Vector4Splat(t));
}

void PathSpline::EvaluateTangent(Vector4& out, float distance)
{
    float t = 0.0f;
    if (!Locate(distance, t))
    {
        out = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
        return;
    }
    // d2·t² + d1·t + d0 from the derivative's t², t and constant rows.
    const __m128 tv = _mm_set1_ps(t);
    // The t^3 row is zero and is left out. At t = 0 only c3 remains, which is the tangent of the
    // segment's first point.
    const __m128 r = _mm_add_ps(Load(derivative.c3), _mm_mul_ps(_mm_mul_ps(tv, tv), Load(derivative.c1)));
    Store(out, _mm_add_ps(r, _mm_mul_ps(tv, Load(derivative.c2))));
}

void PathSpline::FindParameterAtDistance(float distance, int32_t& outSegment, float& outFraction) const
{
    outSegment = 0;
    outFraction = 0.0f;
    if (points == nullptr)
        return;
    float sum = 0.0f;
    for (int32_t i = 0; i < pointCount; ++i)
    {
        const float length = points[i].segmentLength;
        // The range is half open, so a joint belongs to the later segment, unlike in FindSegment.
        // A length of zero or the last point's -1.0 gives an empty range, so neither can match or
        // reach the division.
        if (sum <= distance && distance < sum + length)
        {
            outSegment = i;
            outFraction = (distance - sum) / length;
            return;
        }
        sum += length;
    }
}

float PathSpline::DistanceAtPoint(int32_t segment, float fraction) const
{
    if (points == nullptr || segment < 0)
        return 0.0f;
    float sum = 0.0f;
    for (int32_t i = 0; i < segment && i + 1 < pointCount; ++i)
        sum += points[i].segmentLength;
    // The last point has no segment of its own, so from there on the fraction is ignored and the
    // sum is the whole path. With lengths 4 and 4, segment 1 and fraction 0.5 give 6.
    if (segment + 1 < pointCount)
        sum += points[segment].segmentLength * fraction;
    return sum;
}
