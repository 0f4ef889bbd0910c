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
    static void BuildHermiteSegment(CubicCurve& out, const KoMathVPU::Vector4& p0, const KoMathVPU::Vector4& p1,
                                    const KoMathVPU::Vector4& t0, const KoMathVPU::Vector4& t1);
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
