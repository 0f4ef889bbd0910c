/*
 * Tests the double matrix functions against small matrices whose answers can be worked out by
 * hand. Counting supplies the operands for the product and difference and, being singular, also
 * the input for the zero-determinant case.
 */
#include "core/math/matrix_double.h"

#include <gtest/gtest.h>

namespace matrix_double_tests
{
Matrix44d Counting()
{
    // Holds 1 to 16 row by row. Successive rows differ by the same (4, 4, 4, 4), which is why the
    // rank is only 2.
    Matrix44d m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m.m[r][c] = double(4 * r + c + 1);
    return m;
}

void ExpectMatrix(const Matrix44d& got, const double (&want)[4][4], const char* what)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(got.m[r][c], want[r][c], 1e-12) << what << " " << r << c;
}

TEST(MatrixDouble, ProductAndDifference)
{
    Matrix44d out;
    MultiplyMatrix4d(out, Counting(), Counting());
    // The first cell is 1 x 1 + 2 x 5 + 3 x 9 + 4 x 13 = 90.
    const double square[4][4] = {
        {90, 100, 110, 120}, {202, 228, 254, 280}, {314, 356, 398, 440}, {426, 484, 542, 600}};
    ExpectMatrix(out, square, "product");
    // The output may be an input.
    Matrix44d in = Counting();
    MultiplyMatrix4d(in, in, IdentityMatrix4d());
    ExpectMatrix(in, {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}}, "in place");
    SubtractMatrix4d(out, Counting(), IdentityMatrix4d());
    ExpectMatrix(out, {{0, 2, 3, 4}, {5, 5, 7, 8}, {9, 10, 10, 12}, {13, 14, 15, 15}}, "difference");
}

TEST(MatrixDouble, InverseByCofactorsAndTheSingularCase)
{
    // Scales 2, 3, 4 and a translation (1, 2, 3), rows transforming row vectors.
    Matrix44d m{};
    m.m[0][0] = 2;
    m.m[1][1] = 3;
    m.m[2][2] = 4;
    m.m[3][0] = 1;
    m.m[3][1] = 2;
    m.m[3][2] = 3;
    m.m[3][3] = 1;
    Matrix44d inverse;
    double determinant = 0.0;
    // The determinant is 2 x 3 x 4 = 24. The inverse undoes the translation after scaling, so its
    // last row is -1/2, -2/3, -3/4.
    InverseMatrix4d(inverse, m, determinant);
    EXPECT_DOUBLE_EQ(determinant, 24.0);
    ExpectMatrix(inverse, {{0.5, 0, 0, 0}, {0, 1.0 / 3, 0, 0}, {0, 0, 0.25, 0}, {-0.5, -2.0 / 3, -0.75, 1}},
                 "inverse");
    // A general matrix: the inverse times the matrix is the identity.
    Matrix44d g = {{{2, 1, 0, 3}, {0, 1, 4, 1}, {1, 0, 2, 0}, {3, 1, 1, 2}}};
    InverseMatrix4d(inverse, g, determinant);
    Matrix44d product;
    MultiplyMatrix4d(product, g, inverse);
    ExpectMatrix(product, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}, "g x inverse(g)");
    EXPECT_DOUBLE_EQ(determinant, -10.0);
    // Rank 2: all zeros, the determinant still returned.
    determinant = 7.0;
    // Presetting 7 proves that the call writes the determinant even when it cannot invert. Small
    // whole numbers keep the arithmetic exact, so the zero is exact too.
    InverseMatrix4d(inverse, Counting(), determinant);
    EXPECT_EQ(determinant, 0.0);
    ExpectMatrix(inverse, {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}, "singular");
}
} // namespace matrix_double_tests
