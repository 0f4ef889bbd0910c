#pragma once
#include <cstdint>

#include "core/math/shake_random.h"

// Irregularity for engine sounds, car behaviour and the mixer: two global generators of the
// lights' kind (64-bit LCG feeding an eight-entry delay line of floats in [1, 2)). A draws for the
// random walk and is seeded by the audio start-up; B draws for the drift and starts from zero.
// Both are stepped from one thread and take no lock.
struct NoiseGenerator
{
    static constexpr uint64_t kSeedState = 0xE9581A5626360B98ull;
    static constexpr uint32_t kSeedDelay[8] = {0x3F98B09C, 0x3FDA23E0, 0x3FE21EDC, 0x3FDDEB96,
                                               0x3F9C9A72, 0x3F923D76, 0x3FDAF198, 0x3FF7F5D4};

    // Caller-owned walk state: the walk reads and writes value and step; the middle word is
    // left alone.
    struct RandomWalk
    {
        float value;
        float unused;
        float step;
    };
    // Caller-owned drift state.
    struct Drift
    {
        float value;
        float step;
        float direction;
    };

    static void Seed();
    static void StepRandomWalk(RandomWalk* state, float limit, float maxStep);
    static void StepBouncingDrift(Drift* state, float rate);

    static ShakeRandom& InstanceA();
    static ShakeRandom& InstanceB();
};

struct OscillatorState
{
    float phase;
    float depth;
};

// 1 - depth + (sin(phase) * 0.5 + 0.5) * depth.
float OscillatorGainSin(const OscillatorState* state);
float OscillatorGainCos(const OscillatorState* state);
// a + (b - a) * t^2.
float LerpEaseIn(float a, float b, float t);
