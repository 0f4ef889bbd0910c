#pragma once
#include <cstdint>

#include "core/math/vector.h"

// Small value routines of the post-processing and sky passes.

enum class ShapeMode : uint32_t
{
    Power = 1,
    Scale = 2,
};
// The value raised to `parameter` (Power) or multiplied by it (Scale), then clamped to [0, 1].
// Any other mode only clamps.
float ShapeAndClamp(float value, ShapeMode mode, float parameter);

// Moves towards the target by at most rate x time, never past it.
float MoveTowards(float current, float target, float rate, float time);
// (current - target) x e^(-rate x time) + target.
float ExponentialApproach(float current, float target, float rate, float time);

// The 16 offsets ((column - 1.5) / width, (row - 1.5) / height) of a 4 x 4 grid, row by row.
void GridSampleOffsets(float width, float height, float (&out)[16][2]);

// A key of a five-key colour ramp: three colour values, its time and the inverse of the spacing
// to the next key.
struct ColourRampKey
{
    float colour[3];
    float time;
    float inverseSpacing;
};
constexpr uint32_t kColourRampKeys = 5;
// The ramp at t: the first key at or before its time, the last key after its time, else the
// keys around t blended linearly; the three colours and the blended time come back squared.
KoMathVPU::Vector4 EvaluateColourRamp(const ColourRampKey (&keys)[kColourRampKeys], float t);
