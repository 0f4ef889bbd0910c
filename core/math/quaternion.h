#pragma once
// Conversions between rotation matrices (row convention) and quaternions (x, y, z, w).
#include "core/math/vector.h"

namespace KoMathVPU
{
// Quaternion of rotation rows 0..2; the trace branch is taken above the threshold (lane 0),
// otherwise the branch of the largest diagonal entry.
void QuatFromRotationRows(Vector4& out, const Matrix44& rows, const Vector4& threshold);

// Quaternion of the matrix's rotation rows (four-branch method); the translation is row 3.
void QuaternionFromMatrix(Transform& out, const Matrix44& m);

// Rotation rows 0..2 of a unit quaternion (lane w 0), row 3 the transform's translation.
void MatrixFromQuaternion(Matrix44& out, const Transform& t);
} // namespace KoMathVPU
