#pragma once
// How far one direction is turned from another about an axis, by the right-hand rule.
#include "core/math/vector.h"

// Both are projected onto the plane normal to the unit axis; the angle in (-pi, pi] goes into
// every lane of out. A vector along the axis has no projection and no defined answer.
void Vector4SignedAngleAroundAxis(KoMathVPU::Vector4* out, const KoMathVPU::Vector4& a,
                                  const KoMathVPU::Vector4& b, const KoMathVPU::Vector4& axis);
