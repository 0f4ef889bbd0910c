#pragma once
// Cubic Hermite segments and the multi-segment spline that cutscene paths, UI motion and
// pursuit curves build on. A segment runs from p0 to p1 with tangents t0, t1 entering unscaled;
// lengths are chord sums, so they never exceed the true arc and N sets their accuracy.
#include "core/math/cubic_curve.h"
#include "core/math/vector.h"

#include <cstdint>

namespace KoMathVPU
{
// The Hermite basis H, rows (2, -2, 1, 1), (-3, 3, -2, -1), (0, 0, 1, 0), (1, 0, 0, 0), and the
// basis of its derivative, rows (0, 0, 0, 0), (6, -6, 3, 3), (-6, 6, -4, -2), (0, 0, 1, 0).
// Built on first use, so no static initializer order matters.
const Matrix44& HermiteBasisMatrix();
const Matrix44& HermiteDerivativeBasisMatrix();
} // namespace KoMathVPU

// A segment with its derivative, as the path and shape records carry it: 128 bytes.
struct alignas(16) HermiteSegment
{
    CubicCurve curve;      // position(t) = c0 t^3 + c1 t^2 + c2 t + c3
    CubicCurve derivative; // d/dt of it: c0 is zero
};
static_assert(sizeof(HermiteSegment) == 128);

// The sum of N chords of the cubic from t = 0 to t = 1; 0 for N <= 0.
float ChordLength(const CubicCurve& coefficients, int32_t n);

struct alignas(16) SplineControlPoint
{
    KoMathVPU::Vector4 position;
    KoMathVPU::Vector4 tangent;
    float segmentLength; // of the segment starting here; -1.0 for the last point
    uint32_t owner[3];   // the owner's words
};
static_assert(sizeof(SplineControlPoint) == 48);

// Owners embed or extend it and provide the points and the length table.
class Spline
{
public:
    static constexpr uint32_t kNoSegment = 0xFFFFFFFFu;

    CubicCurve coefficients{}; // of the cached segment

    SplineControlPoint* points = nullptr;
    int32_t pointCount = 0; // segments = pointCount - 1
    uint32_t cachedSegment = kNoSegment;
    float* lengthTable = nullptr; // samplesPerSegment cumulative chord lengths of the cached segment
    int32_t samplesPerSegment = 0;
    float totalLength = 0.0f;

    // C = H * G with G the rows p0, p1, t0, t1.
    static void BuildHermiteSegment(CubicCurve& out, const KoMathVPU::Vector4& p0,
                                    const KoMathVPU::Vector4& p1, const KoMathVPU::Vector4& t0,
                                    const KoMathVPU::Vector4& t1);
    // The same four rows followed by the four rows of the derivative.
    static void BuildHermiteSegment(HermiteSegment& out, const KoMathVPU::Vector4& p0,
                                    const KoMathVPU::Vector4& p1, const KoMathVPU::Vector4& t0,
                                    const KoMathVPU::Vector4& t1);

    // The point at t on a segment, built into a local cubic; the cached segment stays as it is.
    // False, with out untouched, when the segment does not exist.
    bool Evaluate(KoMathVPU::Vector4& out, uint32_t segment, float t) const;

    // Measures every segment with samplesPerSegment chords into its first point and the total;
    // the last point's length is -1.0.
    void ComputeLengths();

    // Makes the segment current and fills the length table; nothing when it already is.
    // False when the segment does not exist.
    bool BuildSegmentTable(uint32_t segment);

private:
    bool HasSegment(uint32_t segment) const
    {
        return points != nullptr && pointCount >= 2 && segment < static_cast<uint32_t>(pointCount - 1);
    }
};

// A path through control points evaluated by distance travelled: a Hermite segment between each
// pair of neighbours, a tangent at every point and a chord table for the current segment. The
// user provides the points and the table (their sizes in pointCount and samplesPerSegment) and
// runs one tangent rule, which also measures the segments, before evaluating.
class PathSpline : public Spline
{
public:
    CubicCurve derivative{};   // of the current segment, d/dt; its t^3 row is zero
    int32_t pointCapacity = 0; // room of the user's point array; not read here
    uint8_t built = 0;         // set by every tangent rule

    // Central differences: the ends take half the chord to their neighbour, every other point
    // half the chord between its neighbours. Each rule does nothing with fewer than two points.
    void ComputeTangentsCatmullRom();
    // Interior tangents along p(i+1) - p(i-1), as long as the shorter neighbouring chord.
    void ComputeTangentsClamped();
    // Interior tangents along the bisector of the two chords, as long as their mean.
    void ComputeTangentsBisector();
    // Catmull-Rom, then five relaxation passes (first point, last point, the rest in order)
    // towards continuous curvature; the segment lengths stay those measured before the passes.
    void ComputeTangentsRelaxed();

    // Moves the later points down over point `index` (nothing moves for the last point or past
    // it) and drops the count by one; the current segment is forgotten. The lengths must be
    // measured again.
    void RemovePoint(int32_t index);
    // Drops the first and last points, keeping the tangents of the rest, and measures again.
    void TrimEnds();

    // The segment whose end the running length first reaches, and the distance into it; count - 1
    // with 0 when none does, 0 with 0 for fewer than two points.
    int32_t FindSegment(float distance, float& outLocal) const;
    // The segment parameter of a distance into the current segment, from its chord table; 1.0
    // when no entry exceeds it or there is no table.
    float DistanceToParameter(float local) const;
    // Makes the segment current (coefficients, derivative and table), clamped to the last one.
    void SelectSegment(int32_t segment);

    // The point at a distance along the path: a negative distance (also -0.0) is the start, one
    // beyond the total the end. One point gives that point, none gives zero.
    void EvaluatePosition(KoMathVPU::Vector4& out, float distance);
    // The derivative with respect to the segment parameter there (not a unit vector); zero with
    // fewer than two points.
    void EvaluateTangent(KoMathVPU::Vector4& out, float distance);

    // The segment i with sum <= distance < sum + length i and the fraction into it; both 0 when
    // none matches.
    void FindParameterAtDistance(float distance, int32_t& outSegment, float& outFraction) const;
    // The length of the segments before `segment` plus the fraction of its own.
    float DistanceAtPoint(int32_t segment, float fraction) const;

private:
    // The distance as evaluation takes it, with its segment selected; false with fewer than two
    // points.
    bool Locate(float distance, float& outT);
};
