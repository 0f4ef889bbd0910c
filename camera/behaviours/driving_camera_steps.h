#pragma once
// Steps the chase and in-car views share: the speed factor, the collision shake, the guard
// against a broken matrix, the lens and the boost ramp.
#include <cstdint>

#include "camera/camera_context.h"
#include "camera/effects/camera_shake.h"
#include "core/math/vector.h"

namespace DrivingCameraSteps
{
// The collision shake's tuning: the part of the level lost per frame, the level per unit of
// impulse, the highest impulse level, and the scales of the shake's step and intensity.
struct CollisionShakeScales
{
    float decay;
    float impactGain;
    float most;
    float stepScale;
    float intensityScale;
};
// The in-car views' tuning, which the chase view also takes when its shake record is missing.
constexpr CollisionShakeScales kInCarCollisionShake = {0.1f, 0.15f, 5.0f, 5.0f, 4.0f};

// True when lane x, y or z of a row is not a number.
bool RowsHaveNaN(const KoMathVPU::Matrix44& m);
// The local frame l (rows right, up, forward, position) expressed in frame: each row turned by
// frame's axes, the position row also moved to frame's position.
KoMathVPU::Matrix44 ExpressInFrame(const KoMathVPU::Matrix44& l, const KoMathVPU::Matrix44& frame);
// value moved toward goal by at most up (rising) or down (falling), never past it.
float MoveToward(float value, float goal, float up, float down);
// (num / den) clamped to [0, 1]; a range of no width (bad data) switches at its start.
float RangeFraction(float num, float den);
// The largest impulse the shake weighs: race-car contacts, contacts with entity types 6 and 7
// and the static-world collision.
float ImpactPeak(const CameraCarImpacts& impacts);
// The speed factor after one step: its goal is 0.2 + 0.8 of the acceleration along the travel
// (5 m/s2 full) while boost is held and the car accelerates, else 0; it rises at most dt / 0.5
// and falls at most dt / 2.
float StepSpeedFactor(float speedFactor, CameraContext& context, int32_t car,
                      const KoMathVPU::Matrix44& carMatrix, float boost, float dt);
// One step of the collision shake on the camera: the level decays, rises to the impacts and a
// scrape of the car, and shakes the camera through the oscillator.
void CollisionShake(float& intensity, float oscillator[4], KoMathVPU::Matrix44& camera,
                    const CameraShakeParameters& parameters, CameraContext& context, int32_t car,
                    float speedMph, float dt, const CollisionShakeScales& scales);
// A matrix with a row that is not a number shows the stored pose instead; the result is made
// orthonormal and checked again.
void GuardMatrix(KoMathVPU::Matrix44& camera, const KoMathVPU::Matrix44& stored);
// The lens widening from slow to fast between the two speeds: (fast - slow) t^(fast / slow) + slow.
float SpeedFieldOfView(float slow, float fast, float speedLow, float speedHigh, float speed);
// Rises 2 a second while boost is held, falls 0.5 a second otherwise, within [0, 1].
float StepBoostRamp(float ramp, float boost, float dt);
} // namespace DrivingCameraSteps
