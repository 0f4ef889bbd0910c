/*
 * Stateless value routines for shaping, easing, sampling offsets and a ramp lookup. Each result
 * depends on the arguments alone, so callers keep the current value and pass it back in for the
 * next step.
 */
#include "graphics/post_fx_math.h"

#include <cmath>

float ShapeAndClamp(float value, ShapeMode mode, float parameter)
{
    float v = value;
    if (mode == ShapeMode::Power)
        v = std::pow(value, parameter);
    else if (mode == ShapeMode::Scale)
        v = value * parameter;
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

float MoveTowards(float current, float target, float rate, float time)
{
    // The comparison below picks the direction, so the step is made non-negative and a negative
    // rate or time still moves towards the target.
    const float step = std::fabs(rate * time);
    if (current < target)
        return current + step >= target ? target : current + step;
    return current - step <= target ? target : current - step;
}

float ExponentialApproach(float current, float target, float rate, float time)
{
    return (current - target) * std::exp(-rate * time) + target;
}

void GridSampleOffsets(float width, float height, float (&out)[16][2])
{
    for (uint32_t row = 0; row < 4; ++row)
        for (uint32_t column = 0; column < 4; ++column)
        {
            out[row * 4 + column][0] = (float(column) - 1.5f) / width;
            out[row * 4 + column][1] = (float(row) - 1.5f) / height;
        }
}

KoMathVPU::Vector4 EvaluateColourRamp(const ColourRampKey (&keys)[kColourRampKeys], float t)
{
    float c[4];
    const ColourRampKey& first = keys[0];
    const ColourRampKey& last = keys[kColourRampKeys - 1];
    // Written as a negated comparison so that a NaN t also takes the first key.
    if (!(t > first.time))
        c[0] = first.colour[0], c[1] = first.colour[1], c[2] = first.colour[2], c[3] = first.time;
    else if (t > last.time)
        c[0] = last.colour[0], c[1] = last.colour[1], c[2] = last.colour[2], c[3] = last.time;
    else
    {
        uint32_t k = 0;
        // k stops at 3 at the latest, which keeps k + 1 inside the ramp. With times 1, 2, 4, 8 and
        // 10, t = 3 stops at k = 1.
        while (k + 2 < kColourRampKeys && t > keys[k + 1].time)
            ++k;
        const ColourRampKey& a = keys[k];
        const ColourRampKey& b = keys[k + 1];
        // inverseSpacing must match the gap to b, or f does not reach 1 at b's time.
        const float f = (t - a.time) * a.inverseSpacing;
        for (uint32_t i = 0; i < 3; ++i)
            c[i] = a.colour[i] + (b.colour[i] - a.colour[i]) * f;
        c[3] = a.time + (b.time - a.time) * f;
    }
    return {c[0] * c[0], c[1] * c[1], c[2] * c[2], c[3] * c[3]};
}
