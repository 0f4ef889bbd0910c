/*
 * Steps caller-owned walk and drift values with draws from two file-wide generators, and works out
 * oscillator gains and an ease-in curve. Seed writes the state, delay line and index of A and
 * leaves B as it is.
 */
#include "vehicle/noise_generator.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace
{
ShakeRandom g_noiseA;
ShakeRandom g_noiseB;
} // namespace

ShakeRandom& NoiseGenerator::InstanceA()
{
    return g_noiseA;
}

ShakeRandom& NoiseGenerator::InstanceB()
{
    return g_noiseB;
}

void NoiseGenerator::Seed()
{
    g_noiseA.state = kSeedState;
    for (uint32_t i = 0; i < ShakeRandom::kSize; ++i)
        g_noiseA.delayLine[i] = std::bit_cast<float>(kSeedDelay[i]);
    g_noiseA.index = 0;
}

void NoiseGenerator::StepRandomWalk(RandomWalk* state, float limit, float maxStep)
{
    const float r = g_noiseA.NextFloat();
    float step = state->step + (r - 1.5f) * maxStep * 2.0f;
    step = std::clamp(step, -maxStep, maxStep);
    state->value = std::clamp(state->value + step, -limit, limit);
    state->step = step;
}

void NoiseGenerator::StepBouncingDrift(Drift* state, float rate)
{
    const float r = g_noiseB.NextFloat();
    // A draw of 1.6 or less leaves the step as it was, while 1.8 adds 0.2 * direction * rate *
    // rate.
    const float u = std::max(r - 1.6f, 0.0f);
    const float step = std::clamp(state->step + u * state->direction * rate * rate, -rate, rate);
    const float v = state->value + step;
    if (std::fabs(v) >= 0.5f)
    {
        state->value = std::clamp(v, -0.5f, 0.5f);
        // Clearing the step lets the reversed direction take hold at once, instead of first
        // working off the old motion.
        state->step = 0.0f;
        state->direction = -state->direction;
        return;
    }
    state->value = v;
    state->step = step;
}

float OscillatorGainSin(const OscillatorState* state)
{
    return 1.0f - state->depth + (std::sin(state->phase) * 0.5f + 0.5f) * state->depth;
}

float OscillatorGainCos(const OscillatorState* state)
{
    return 1.0f - state->depth + (std::cos(state->phase) * 0.5f + 0.5f) * state->depth;
}

float LerpEaseIn(float a, float b, float t)
{
    return a + (b - a) * (t * t);
}
