/*
 * Builds, converts, multiplies, subtracts and inverts 4 x 4 double matrices with plain loops. The
 * inverse takes its signed minors from StruckMinor, and the same cofactors supply both the
 * determinant and the result.
 */
#include "core/math/matrix_double.h"

namespace
{
// The determinant of m with row r and column c struck out.
double StruckMinor(const Matrix44d& m, int r, int c)
{
    // Lists the three surviving indices in order; striking row 1 leaves rows 0, 2 and 3.
    int rows[3], cols[3];
    for (int i = 0, n = 0; i < 4; ++i)
        if (i != r)
            rows[n++] = i;
    for (int i = 0, n = 0; i < 4; ++i)
        if (i != c)
            cols[n++] = i;
    auto e = [&](int i, int j) { return m.m[rows[i]][cols[j]]; };
    return e(0, 0) * (e(1, 1) * e(2, 2) - e(1, 2) * e(2, 1)) - e(0, 1) * (e(1, 0) * e(2, 2) - e(1, 2) * e(2, 0)) +
           e(0, 2) * (e(1, 0) * e(2, 1) - e(1, 1) * e(2, 0));
}
} // namespace

Matrix44d IdentityMatrix4d()
{
    Matrix44d out{};
    for (int i = 0; i < 4; ++i)
        out.m[i][i] = 1.0;
    return out;
}

Matrix44d ToMatrix4d(const KoMathVPU::Matrix44& in)
{
    Matrix44d out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.m[r][c] = double((&in.rows[r].x)[c]);
    return out;
}

void MultiplyMatrix4d(Matrix44d& out, const Matrix44d& a, const Matrix44d& b)
{
    // Built aside because out may be an input whose cells are still to be read.
    Matrix44d result;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += a.m[r][k] * b.m[k][c];
            result.m[r][c] = sum;
        }
    out = result;
}

void SubtractMatrix4d(Matrix44d& out, const Matrix44d& a, const Matrix44d& b)
{
    // Needs no temporary: a cell depends only on the same cell of a and b.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.m[r][c] = a.m[r][c] - b.m[r][c];
}

void InverseMatrix4d(Matrix44d& out, const Matrix44d& in, double& determinant)
{
    Matrix44d cofactors;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            cofactors.m[r][c] = ((r + c) & 1 ? -1.0 : 1.0) * StruckMinor(in, r, c);
    // Expansion along row 0, reusing its cofactors.
    double det = 0.0;
    for (int c = 0; c < 4; ++c)
        det += in.m[0][c] * cofactors.m[0][c];
    determinant = det;
    // Starts at zero, which is what a singular input returns. Otherwise the indices are swapped,
    // since the inverse is the transposed cofactor matrix over the determinant.
    Matrix44d result{};
    if (det != 0.0)
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                result.m[r][c] = cofactors.m[c][r] / det;
    out = result;
}
