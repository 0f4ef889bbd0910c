/*
 * Builds, multiplies, inverts and copies 4x4 matrices for row vectors, so a translation sits in
 * row 3 and a product a x b applies a first. TransformRow does the SSE work and MultiplyMatrix
 * calls it once per row, while InvertMatrix works alone in scalar doubles. The functions keep no
 * state between calls.
 */
#include "render/device/render_maths.h"

#include <cstring>

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

void MultiplyMatrix(Matrix44& out, const Matrix44& a, const Matrix44& b)
{
    // Rows collect in a local because out may be b: storing row 0 straight into out would change
    // the b that rows 1 to 3 still need.
    Matrix44 r;
    for (int i = 0; i < 4; ++i)
        r.rows[i] = TransformRow(a.rows[i], b);
    out = r;
}

// Sums the rows of m weighted by the components of p. With an identity upper 3x3, row 3 = (10, 20,
// 30, 1) and p = (1, 2, 3, 1), the result is (11, 22, 33, 1); p.w = 0 would drop the translation.
Vector4 TransformRow(const Vector4& p, const Matrix44& m)
{
    __m128 r = _mm_mul_ps(_mm_set1_ps(p.x), KoMathVPU::Load(m.rows[0]));
    r = _mm_add_ps(r, _mm_mul_ps(_mm_set1_ps(p.y), KoMathVPU::Load(m.rows[1])));
    r = _mm_add_ps(r, _mm_mul_ps(_mm_set1_ps(p.z), KoMathVPU::Load(m.rows[2])));
    r = _mm_add_ps(r, _mm_mul_ps(_mm_set1_ps(p.w), KoMathVPU::Load(m.rows[3])));
    return KoMathVPU::ToVector4(r);
}

void CopyConstantVectors(Vector4* destination, const Vector4* source, uint32_t count)
{
    // A count of zero never reaches memcpy, so the pointers may then be null. Otherwise the two
    // ranges must not overlap.
    if (count != 0)
        std::memcpy(destination, source, size_t(count) * sizeof(Vector4));
}

void WriteWorldMatrix(Matrix44* destination, const Matrix44& m)
{
    *destination = m;
    // Must follow the copy, which would bring back m's own column. A point with w = 1 then keeps w
    // = 1.
    destination->rows[0].w = 0.0f;
    destination->rows[1].w = 0.0f;
    destination->rows[2].w = 0.0f;
    destination->rows[3].w = 1.0f;
}

void IdentityMatrix(Matrix44& out)
{
    out = Matrix44{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
}

double InvertMatrix(Matrix44& out, const Matrix44& m)
{
    double a[16];
    // Flattens by rows, so a[6] is rows[1].z; this relies on x, y, z and w being adjacent. Later
    // steps read only this copy, which lets out be m.
    for (int i = 0; i < 16; ++i)
        a[i] = (&m.rows[i / 4].x)[i % 4];
    double inv[16];
    // The cofactors are stored already transposed: inv[4], row 1 column 0, is the cofactor of
    // a[1], row 0 column 1.
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    // Expands along row 0, reusing four cofactors. For diag(2, 2, 2, 1) det is 8, inv[0] is 4 and
    // out's first element becomes 4 / 8 = 0.5.
    const double det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    const double scale = 1.0 / det;
    for (int i = 0; i < 16; ++i)
        (&out.rows[i / 4].x)[i % 4] = float(inv[i] * scale);
    return det;
}
