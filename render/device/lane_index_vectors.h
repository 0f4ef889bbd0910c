#pragma once
// Five vectors (0, 0, 0, k) for k = 0 to 4, which the renderer reads by index.
#include "core/math/vector.h"

inline constexpr KoMathVPU::Vector4 kLaneIndexVectors[5] = {
    {0, 0, 0, 0}, {0, 0, 0, 1}, {0, 0, 0, 2}, {0, 0, 0, 3}, {0, 0, 0, 4}};
