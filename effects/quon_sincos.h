#pragma once
#include "core/math/vector.h"

// The sines and cosines of the particle modules, in single precision as the effects were tuned
// with, and the random direction built from them.

// (sin a, cos a, sin b, cos b) of two angles in radians, by a fifth-degree polynomial over the
// folded turn (about 1e-3).
KoMathVPU::Vector4 QuonFastSinCos(float a, float b);

// sin and cos of an angle in radians by the series of sin(2 pi x) to the 19th power over the
// folded turn.
float QuonSeriesCos(float angle);
void QuonSeriesSinCos(float angle, float* sine, float* cosine);

// A unit vector from two random values a, b in [0, 1): theta = 2 pi a, z = 2 b - 1,
// (sin theta s, cos theta s, z, sin theta s) with s = sqrt(1 - z^2).
KoMathVPU::Vector4 QuonRandomUnitVector(float a, float b);
