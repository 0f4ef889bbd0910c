// The steps the driving views share.
#include "camera/behaviours/driving_camera_steps.h"

#include <cmath>

#include "core/math/rotation_utilities.h"
#include "core/math/scalar.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace
{
// Each axis of the acceleration has to exceed this in size before StepSpeedFactor treats the car
// as accelerating.
constexpr float kStepsTiny = 1.1920929e-7f;
constexpr float kMilesPerHourQuiet = 40.0f;
// The scrape kind starts at this value, so a callback that returns true without writing a kind
// still adds no scrape.
constexpr uint32_t kNoScrape = 3;
constexpr float kScrapeLow = 1.0f;
constexpr float kScrapeHigh = 15.0f;
} // namespace

bool DrivingCameraSteps::RowsHaveNaN(const Matrix44& m)
{
    // Lane w is not looked at, so a NaN there passes as a good matrix.
    for (const Vector4& r : m.rows)
        if (std::isnan(r.x) || std::isnan(r.y) || std::isnan(r.z))
            return true;
    return false;
}

Matrix44 DrivingCameraSteps::ExpressInFrame(const Matrix44& l, const Matrix44& frame)
{
    Matrix44 out;
    for (int i = 0; i < 4; ++i)
    {
        const Vector4& r = l.rows[i];
        // Row-vector convention: lanes x, y and z of a local row weigh frame's right, up and
        // forward axes. The w lanes of those axes get into the sum too, which is why w is set by
        // hand for all four rows afterwards.
        out.rows[i] = frame.rows[0] * r.x + frame.rows[1] * r.y + frame.rows[2] * r.z;
    }
    out.rows[0].w = out.rows[1].w = out.rows[2].w = 0.0f;
    out.rows[3] = out.rows[3] + frame.rows[3];
    out.rows[3].w = 1.0f;
    return out;
}

float DrivingCameraSteps::MoveToward(float value, float goal, float up, float down)
{
    // An equal goal falls through to the last line, which returns the goal. Both limits must be
    // zero or more. With value 0.5, goal 1 and up 0.1 the result is 0.6, and with up 0.7 it is 1.
    if (goal > value)
        return value + up < goal ? value + up : goal;
    return value - down > goal ? value - down : goal;
}

float DrivingCameraSteps::RangeFraction(float num, float den)
{
    // A NaN num compares false with zero and gives 0, so NaN never gets through to the caller.
    if (den == 0.0f || std::isnan(num) || std::isnan(den))
        return num > 0.0f ? 1.0f : 0.0f;
    return ko::math::Clamp(num / den, 0.0f, 1.0f);
}

float DrivingCameraSteps::ImpactPeak(const CameraCarImpacts& impacts)
{
    // Starting at 0 with std::fmax keeps the result free of NaN, since fmax returns the other
    // operand when one is NaN.
    float peak = 0.0f;
    const uint32_t extended =
        impacts.extendedCount < CameraCarImpacts::kMost ? impacts.extendedCount : CameraCarImpacts::kMost;
    for (uint32_t i = 0; i < extended; ++i)
        peak = std::fmax(peak, std::fabs(impacts.extended[i]));
    const uint32_t contacts =
        impacts.contactCount < CameraCarImpacts::kMost ? impacts.contactCount : CameraCarImpacts::kMost;
    for (uint32_t i = 0; i < contacts; ++i)
        if (impacts.contactEntityType[i] == 6 || impacts.contactEntityType[i] == 7)
            peak = std::fmax(peak, std::fabs(impacts.contacts[i]));
    if (impacts.worldCollision != 0)
        peak = std::fmax(peak, std::fabs(impacts.worldImpulse));
    return peak;
}

float DrivingCameraSteps::StepSpeedFactor(float speedFactor, CameraContext& context, int32_t car,
                                          const Matrix44& carMatrix, float boost, float dt)
{
    Vector4 acc{};
    // A negative activePlayer means slot 0, as in StoredPose of the fixed views.
    const int32_t player = context.activePlayer >= 0 ? context.activePlayer : 0;
    context.effects[player].GetAcceleration(acc);
    Vector4 velocity{};
    if (context.vehicles.carVelocity != nullptr)
        context.vehicles.carVelocity(car, &velocity);
    Vector4 dir;
    ko::math::vpu::Vector3SafeNormalise(dir, velocity, carMatrix.rows[2]);
    float goal = 0.0f;
    const bool accelerating =
        std::fabs(acc.x) > kStepsTiny || std::fabs(acc.y) > kStepsTiny || std::fabs(acc.z) > kStepsTiny;
    if (boost > 0.0f && accelerating)
    {
        // Acceleration against the travel gives a negative value, which the clamp turns into the
        // base goal of 0.2. At 2.5 along the travel the goal is 0.2 + 0.8 * 0.5 = 0.6.
        const float along = acc.x * dir.x + acc.y * dir.y + acc.z * dir.z;
        goal = 0.2f + 0.8f * ko::math::Clamp(along / 5.0f, 0.0f, 1.0f);
    }
    return MoveToward(speedFactor, goal, dt / 0.5f, dt / 2.0f);
}

void DrivingCameraSteps::CollisionShake(float& intensity, float oscillator[4], Matrix44& camera,
                                        const CameraShakeParameters& parameters, CameraContext& context,
                                        int32_t car, float speedMph, float dt,
                                        const CollisionShakeScales& scales)
{
    const CameraVehicleLinks& links = context.vehicles;
    // The loss is a share per call and does not depend on dt. It comes before the impacts, so a
    // new hit is felt at full level in its own frame.
    intensity -= intensity * scales.decay;
    CameraCarImpacts impacts;
    if (links.carImpacts != nullptr)
        links.carImpacts(car, &impacts);
    const float peak = ImpactPeak(impacts);
    if (peak > 0.0f)
    {
        // With the in-car scales a peak of 20 gives 3 at 60 mph but 1.5 at 20 mph, and nothing at
        // a standstill. A peak of 100 would give 15 and is cut to 5.
        float a = scales.impactGain * peak;
        if (speedMph <= kMilesPerHourQuiet)
            a *= ko::math::Clamp(speedMph / kMilesPerHourQuiet, 0.0f, 1.0f);
        a = ko::math::Clamp(a, 0.0f, scales.most);
        intensity = std::fmax(intensity, a);
    }
    uint32_t kind = kNoScrape;
    float strength = 0.0f;
    // Neither scales.most nor the speed limits a scrape: strength 0 gives level 1, 0.5 gives 8 and
    // 1 gives 15.
    if (links.scrapeEvent != nullptr && links.scrapeEvent(car, &kind, &strength) && kind != kNoScrape)
        intensity = std::fmax(intensity, kScrapeLow + (kScrapeHigh - kScrapeLow) * strength);
    const Vector4 pivot{};
    // Runs on frames without a hit as well, so the remaining level keeps shaking the camera while
    // it decays. The stored level stays unscaled; intensityScale applies only to the value passed
    // on.
    CameraShake::ApplyRandomShake(oscillator, camera, parameters, pivot, context.random, dt * scales.stepScale,
                                  scales.intensityScale * intensity);
}

void DrivingCameraSteps::GuardMatrix(Matrix44& camera, const Matrix44& stored)
{
    if (RowsHaveNaN(camera))
        camera = stored;
    Matrix44 repaired;
    ko::math::vpu::Matrix33Orthonormalise(repaired, camera);
    // Rows that held numbers can still come out of the orthonormalising as NaN, hence the second
    // check. The stored pose itself is not checked, so callers must pass one without NaN.
    camera = RowsHaveNaN(repaired) ? stored : repaired;
}

float DrivingCameraSteps::SpeedFieldOfView(float slow, float fast, float speedLow, float speedHigh, float speed)
{
    // Speeds that bound no range (bad data) switch at the lower speed instead of dividing by zero.
    const float range = speedHigh - speedLow;
    const float t = range > 0.0f ? ko::math::Clamp((speed - speedLow) / range, 0.0f, 1.0f)
                                 : (speed > speedLow ? 1.0f : 0.0f);
    // With fast above slow the exponent exceeds 1, so most of the widening comes near the upper
    // speed. From 60 to 90 at t = 0.5 the result is about 70.6, where a straight line would give
    // 75. slow must not be zero.
    return (fast - slow) * std::pow(t, fast / slow) + slow;
}

float DrivingCameraSteps::StepBoostRamp(float ramp, float boost, float dt)
{
    return ko::math::Clamp(boost > 0.0f ? ramp + dt * 2.0f : ramp - dt * 0.5f, 0.0f, 1.0f);
}
