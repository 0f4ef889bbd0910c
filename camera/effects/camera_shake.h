#pragma once
// Procedural shakes a behaviour applies to its finished camera matrix: the random shake (two
// damped oscillators driven by random draws, plus per-frame jitter, turning the camera about a
// pivot ahead of it), the hand-held wobble (a recorded hand-held track with random pitch kicks,
// pivoting 10 metres ahead) and the noise shake (smooth value noise over time). Angles of the
// parameters are in degrees.
#include <cstdint>

#include "core/math/shake_random.h"
#include "core/math/vector.h"

struct CameraShakeParameters
{
    float jitter;
    float rollJitter;
    float drive;
    float damping;
};

// One per behaviour that shakes.
struct alignas(16) CameraShakeRecord
{
    KoMathVPU::Matrix44 shakeMatrix;
    // Random shake state: offset x, offset y, velocity x, velocity y.
    float oscillator[4];
    CameraShakeParameters parameters;
    int32_t mode;
    ShakeRandom random;
    KoMathVPU::Vector4 phase;
    KoMathVPU::Vector4 kick;
};

// The values the noise shake starts from; the owner's, only read here.
struct NoiseShakeState
{
    KoMathVPU::Vector4 angleBase;
    KoMathVPU::Vector4 offsetBase;
};

struct NoiseShakeParameters
{
    float pitchFrequency;
    float yawFrequency;
    float pitchAmplitude; // degrees
    float yawAmplitude;   // degrees
    float offsetXFrequency;
    float offsetYFrequency;
    float offsetXAmplitude; // metres
    float offsetYAmplitude; // metres
};

namespace CameraShake
{
// Identity matrix, zero oscillator, phase and kick, mode 0, the default parameters, and the random
// source reset to its default seed.
void Initialise(CameraShakeRecord& record);
// 0.06, 0, 1.15, 0.11.
void SetDefaultParameters(CameraShakeParameters& out);
// Shakes the camera in place. Every call takes three single draws and one four-lane draw, so the
// oscillator advances and the source is consumed even at intensity 0.
void ApplyRandomShake(float oscillator[4], KoMathVPU::Matrix44& camera,
                      const CameraShakeParameters& parameters, const KoMathVPU::Vector4& pivot,
                      ShakeRandom& random, float step, float intensity);
// Rebuilds the record's shake matrix for the caller to multiply into its camera. Only mode 1 with
// a moving speed plays the track; otherwise the matrix stays the identity and the mode is kept.
void UpdateHandheld(CameraShakeRecord& record, int32_t mode, const KoMathVPU::Vector4& speed,
                    const KoMathVPU::Vector4& frequency, const KoMathVPU::Vector4& rate);
// The noise shake's matrix at the time (seconds); out is left untouched at intensity 0.
void ApplyNoiseShake(const NoiseShakeState& state, const NoiseShakeParameters& parameters, float intensity,
                     float time, KoMathVPU::Matrix44& out);
} // namespace CameraShake
