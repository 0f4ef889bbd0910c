#pragma once
#include "core/math/vector.h"

// A frame whose z axis is the axis and whose position is the point: x from the world up axis,
// or from the world x axis when the axis points up (y of 0.8 or more).
void BuildFrameFromPointAndAxis(const KoMathVPU::Vector4 in[2], KoMathVPU::Matrix44& out);
