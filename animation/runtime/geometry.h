#pragma once
// Free functions on the shared vector types that seat drivers in cars and that other game code
// calls too: an orientation basis from a forward and an up direction, point-to-segment distances
// and closest points, point-in-box and point-in-polygon tests, and rounding to significant digits.
#include <cstdint>

#include "core/math/vector.h"

namespace AnimationRuntime
{
// Rows: normalise(cross(up, forward)) with lane w 0, normalise(cross(forward, row 0)), forward and
// position as given. A forward parallel to up leaves rows 0 and 1 undefined. Returns out.
KoMathVPU::Matrix44& Matrix44BuildLookBasis(KoMathVPU::Matrix44& out, const KoMathVPU::Vector4& position,
                                            const KoMathVPU::Vector4& forward, const KoMathVPU::Vector4& up);
// A camera's look-at transform: forward = normalise(target - eye) with lane w 0, row 0 =
// normalise(cross(up, forward)), row 1 = normalise(cross(forward, row 0)), row 2 forward, row 3
// the eye. An eye on the target, or a forward parallel to up, leaves the rows undefined.
KoMathVPU::Matrix44& Matrix44LookAt(KoMathVPU::Matrix44& out, const KoMathVPU::Vector4& eye,
                                    const KoMathVPU::Vector4& target, const KoMathVPU::Vector4& up);
// The distance from the point to the segment a-b (three lanes), in every lane of out. A segment
// of zero length divides by zero.
void PointSegmentDistance(KoMathVPU::Vector4& out, const KoMathVPU::Vector4& point,
                          const KoMathVPU::Vector4& a, const KoMathVPU::Vector4& b);
// The point of the segment a-b nearest the point (a for a segment of zero length).
void ClosestPointOnSegment(KoMathVPU::Vector4& out, const KoMathVPU::Vector4& point,
                           const KoMathVPU::Vector4& a, const KoMathVPU::Vector4& b);
// The box's axes are rows 0 to 2 of the matrix, its centre row 3; a point on a face is outside.
bool IsPointInOrientedBox(const KoMathVPU::Vector4& point, const KoMathVPU::Matrix44& box,
                          const KoMathVPU::Vector4& size);
// Even-odd test in the plane of the first two lanes of 16-byte vertices; false below one vertex.
bool IsPointInPolygon(const KoMathVPU::Vector4& point, const KoMathVPU::Vector4* vertices, int32_t count);
// value rounded to `digits` significant digits (values of 1 digit or less round to a whole number).
double RoundToSignificantDigits(float value, int32_t digits);
// The distance from the point to the segment a-b in two dimensions, squared and summed in double.
double PointSegmentDistance2D(const float point[2], const float a[2], const float b[2]);
} // namespace AnimationRuntime
