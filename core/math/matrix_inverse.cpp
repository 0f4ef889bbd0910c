/*
 * Inverts and multiplies single-precision matrices through CofactorCell, which addresses a row's
 * lanes by column number. The inverse gathers signed 3 x 3 minors, sums row 0 into the
 * determinant, then scales the transposed cofactors by its reciprocal.
 */
#include "core/math/matrix_inverse.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace
{
float& CofactorCell(Matrix44& m, int r, int c)
{
    // Relies on x, y, z and w lying next to each other as four floats.
    return (&m.rows[r].x)[c];
}

float CofactorCell(const Matrix44& m, int r, int c)
{
    return (&m.rows[r].x)[c];
}

// The determinant of m with row r and column c struck out.
float Minor3(const Matrix44& m, int r, int c)
{
    // The surviving rows and columns keep their order, for example 0, 1, 3 when 2 is struck; the
    // cofactor signs depend on that.
    int rows[3], cols[3];
    for (int i = 0, n = 0; i < 4; ++i)
        if (i != r)
            rows[n++] = i;
    for (int i = 0, n = 0; i < 4; ++i)
        if (i != c)
            cols[n++] = i;
    auto e = [&](int i, int j) { return CofactorCell(m, rows[i], cols[j]); };
    return e(0, 0) * (e(1, 1) * e(2, 2) - e(1, 2) * e(2, 1)) -
           e(0, 1) * (e(1, 0) * e(2, 2) - e(1, 2) * e(2, 0)) +
           e(0, 2) * (e(1, 0) * e(2, 1) - e(1, 1) * e(2, 0));
}
} // namespace

void MatrixInverse(Matrix44& out, Vector4& determinant, const Matrix44& m)
{
    Matrix44 cofactors;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            CofactorCell(cofactors, r, c) = ((r + c) & 1 ? -1.0f : 1.0f) * Minor3(m, r, c);
    float det = 0.0f;
    for (int c = 0; c < 4; ++c)
        det += CofactorCell(m, 0, c) * CofactorCell(cofactors, 0, c);
    const float inv = 1.0f / det;
    // The result is finished before out is written, so out may be the same matrix as m.
    Matrix44 result;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            CofactorCell(result, r, c) = CofactorCell(cofactors, c, r) * inv;
    out = result;
    determinant = Vector4{det, det, det, det};
}

// For callers that do not need the determinant, which is computed and dropped.
void MatrixInverse(Matrix44& out, const Matrix44& m)
{
    Vector4 determinant;
    MatrixInverse(out, determinant, m);
}

void MatrixProduct(Matrix44& out, const Matrix44& a, const Matrix44& b)
{
    // A local result lets out be a or b.
    Matrix44 result;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += CofactorCell(a, r, k) * CofactorCell(b, k, c);
            CofactorCell(result, r, c) = sum;
        }
    out = result;
}
