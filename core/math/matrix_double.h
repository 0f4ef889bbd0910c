#pragma once
#include "core/math/vector.h"

// 4 x 4 matrices in double precision, row-vector convention (p' = p x M), for products whose
// small differences single precision would lose (the motion blur's reprojection).
struct Matrix44d
{
    double m[4][4];
};

Matrix44d IdentityMatrix4d();
Matrix44d ToMatrix4d(const KoMathVPU::Matrix44& m);
// out = a x b. out may be a or b.
void MultiplyMatrix4d(Matrix44d& out, const Matrix44d& a, const Matrix44d& b);
// out = a - b, element by element.
void SubtractMatrix4d(Matrix44d& out, const Matrix44d& a, const Matrix44d& b);
// The inverse by cofactors divided by the determinant, which is returned through `determinant`;
// all zeros when the determinant is exactly 0.
void InverseMatrix4d(Matrix44d& out, const Matrix44d& in, double& determinant);
