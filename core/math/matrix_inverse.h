#pragma once
#include "core/math/vector.h"

// The general 4 x 4 inverse and product in the row-vector convention, in single precision.

// General inverse by cofactors; the determinant goes to all four lanes of `determinant`. A
// singular matrix gives non-finite rows: callers pass invertible ones.
void MatrixInverse(KoMathVPU::Matrix44& out, KoMathVPU::Vector4& determinant, const KoMathVPU::Matrix44& m);
void MatrixInverse(KoMathVPU::Matrix44& out, const KoMathVPU::Matrix44& m);
// Rows of a x b: a point moved by a, then by b.
void MatrixProduct(KoMathVPU::Matrix44& out, const KoMathVPU::Matrix44& a, const KoMathVPU::Matrix44& b);
