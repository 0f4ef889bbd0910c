#pragma once
#include "core/math/vector.h"

// The renderer's matrix operations on the shared maths types (row vectors: p' = p x M).

// out = a x b; out may be a or b.
void MultiplyMatrix(KoMathVPU::Matrix44& out, const KoMathVPU::Matrix44& a, const KoMathVPU::Matrix44& b);
// General inverse by cofactors in double precision; answers the determinant. A singular matrix
// gives non-finite rows.
double InvertMatrix(KoMathVPU::Matrix44& out, const KoMathVPU::Matrix44& m);
void IdentityMatrix(KoMathVPU::Matrix44& out);
// Element (row, column).
inline float& MatrixAt(KoMathVPU::Matrix44& m, int row, int column)
{
    return (&m.rows[row].x)[column];
}
inline float MatrixAt(const KoMathVPU::Matrix44& m, int row, int column)
{
    return (&m.rows[row].x)[column];
}
// Copies `count` 16-byte constant vectors.
void CopyConstantVectors(KoMathVPU::Vector4* destination, const KoMathVPU::Vector4* source, uint32_t count);
// Copies the matrix into a "world" constant with its fourth column forced to (0, 0, 0, 1).
void WriteWorldMatrix(KoMathVPU::Matrix44* destination, const KoMathVPU::Matrix44& m);
// p x M for a row vector p.
KoMathVPU::Vector4 TransformRow(const KoMathVPU::Vector4& p, const KoMathVPU::Matrix44& m);
// Reciprocal square-root estimate refined by one Newton step.
inline __m128 ReciprocalSqrtOneStep(__m128 x)
{
    const __m128 y = _mm_rsqrt_ps(x);
    return _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(0.5f), y),
                      _mm_sub_ps(_mm_set1_ps(3.0f), _mm_mul_ps(x, _mm_mul_ps(y, y))));
}
