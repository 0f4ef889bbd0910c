/*
 * Turns the camera by small angles that come from random draws, a recorded track or value noise.
 * Each of the three shakes builds its angles in radians and rotates an identity matrix by them.
 * ApplyRandomShake then multiplies the result into the camera itself, while UpdateHandheld and
 * ApplyNoiseShake leave a matrix for the caller. State between calls stays with the caller:
 * oscillator and random source for the first, the record's phase, kick and source for the second,
 * none for the third. A record needs Initialise before its first update.
 */
#include "camera/effects/camera_shake.h"

#include <bit>
#include <cmath>

#include "camera/effects/camera_math.h"
#include "core/math/noise.h"
#include "core/math/scalar.h"
#include "core/math/vpu_rotation.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

using ko::math::vpu::kDegreesToRadians;

namespace
{
// The recorded track's period: 398 samples at 30 a second, forwards then back.
constexpr float kHandheldPeriod = 398.0f / 30.0f;
// Largest move of a kick lane per draw; with two draws a call, a lane travels at most 0.14.
constexpr float kKickStep = 0.07f;
// Radians of pitch per unit of kick at a speed of 10.
constexpr float kKickScale = 0.04f;
// The hand-held pivot: 10 metres ahead.
constexpr float kHandheldPivot = 10.0f;
constexpr float kEulerTolerance = 0.01f;
// The noise shake moves this fraction of the way from its base values: one unit below the
// nearest float to 0.2.
const float kNoiseStep = std::bit_cast<float>(0x3E4CCCCCu);
// The shifts read the noise at separate places, so channels with equal frequencies don't move in
// step.
constexpr float kYawNoiseShift = 50.0f;
constexpr float kOffsetXNoiseShift = 75.0f;
constexpr float kOffsetYNoiseShift = 25.0f;

Matrix44& IdentityRotationZeroRow(Matrix44& m)
{
    return ko::math::vpu::Matrix44IdentityRotation(m);
}
} // namespace

void CameraShake::SetDefaultParameters(CameraShakeParameters& out)
{
    // Values go in by field order, so reordering the struct would change their meaning.
    out = {0.06f, 0.0f, 1.15f, 0.11f};
}

void CameraShake::Initialise(CameraShakeRecord& r)
{
    r.shakeMatrix = {};
    r.shakeMatrix.rows[0].x = r.shakeMatrix.rows[1].y = r.shakeMatrix.rows[2].z = r.shakeMatrix.rows[3].w =
        1.0f;
    r.oscillator[0] = r.oscillator[1] = r.oscillator[2] = r.oscillator[3] = 0.0f;
    SetDefaultParameters(r.parameters);
    r.mode = 0;
    r.random.Reset();
    r.phase = {};
    r.kick = {};
}

void CameraShake::ApplyRandomShake(float osc[4], Matrix44& camera, const CameraShakeParameters& p,
                                   const Vector4& pivot, ShakeRandom& random, float step, float intensity)
{
    const float r1 = random.NextFloat();
    const float r2 = random.NextFloat();
    const float r3 = random.NextFloat();
    const float j = p.jitter, rj = p.rollJitter;
    // A draw of 1 maps to -j and one of 2 to +j: with j = 0.06, a draw of 1.25 gives -0.06 + 0.12
    // * 0.25 = -0.03 degrees.
    const Vector4 jitter{-j + 2.0f * j * (r1 - 1.0f), -j + 2.0f * j * (r2 - 1.0f),
                         -rj + 2.0f * rj * (r3 - 1.0f), 0.0f};
    Vector4 drive;
    random.NextVector4InRange(drive, Vector4{-p.drive, -p.drive, 0.0f, -p.drive},
                              Vector4{p.drive, p.drive, 0.0f, p.drive});
    // The step scales only the offset, which moves by the new velocity. From offset 2 at rest,
    // with no drive, damping 0.11 and step 0.05, the velocity becomes -0.22 and the offset 1.989.
    const float vx = osc[2] + drive.x - (osc[0] + osc[2]) * p.damping;
    const float vy = osc[3] + drive.y - (osc[1] + osc[3]) * p.damping;
    osc[0] += vx * step;
    osc[1] += vy * step;
    osc[2] = vx;
    osc[3] = vy;
    const float scale = intensity * kDegreesToRadians;
    const Vector4 angles{(osc[0] + jitter.x) * scale, (osc[1] + jitter.y) * scale, jitter.z * scale, 0.0f};
    Matrix44 turn;
    IdentityRotationZeroRow(turn);
    ko::math::vpu::Matrix44RotateByEuler(turn, angles);
    const Vector4 compensation{-pivot.x * std::tan(angles.y), -pivot.y * std::tan(angles.x), 0.0f, 0.0f};
    // Each new row mixes all three old ones, so the loop must read a copy and not rows it has
    // already turned.
    const Matrix44 was = camera;
    // Multiplies a row by the old axes, which makes the turn and the shift act in the camera's own
    // frame; v.w is ignored.
    auto inFrame = [&was](const Vector4& v)
    {
        const Vector4* r = was.rows;
        return Vector4{v.x * r[0].x + v.y * r[1].x + v.z * r[2].x, v.x * r[0].y + v.y * r[1].y + v.z * r[2].y,
                       v.x * r[0].z + v.y * r[1].z + v.z * r[2].z,
                       v.x * r[0].w + v.y * r[1].w + v.z * r[2].w};
    };
    for (int i = 0; i < 3; ++i)
        camera.rows[i] = inFrame(turn.rows[i]);
    const Vector4 shift = inFrame(compensation);
    camera.rows[3] = Vector4{was.rows[3].x + shift.x, was.rows[3].y + shift.y, was.rows[3].z + shift.z,
                             was.rows[3].w + shift.w};
}

void CameraShake::UpdateHandheld(CameraShakeRecord& r, int32_t mode, const Vector4& speed,
                                 const Vector4& frequency, const Vector4& rate)
{
    const Vector4 k{speed.x / 10.0f, speed.y / 10.0f, speed.z / 10.0f, speed.w / 10.0f};
    IdentityRotationZeroRow(r.shakeMatrix);
    r.phase = Vector4{r.phase.x + rate.x * frequency.x, r.phase.y + rate.y * frequency.y,
                      r.phase.z + rate.z * frequency.z, r.phase.w + rate.w * frequency.w};
    // Only x is tested but every lane drops by one period, which keeps their spacing: x at 13.5
    // becomes about 0.233 and y at 5.5 about -7.767.
    if (r.phase.x >= kHandheldPeriod)
        r.phase = Vector4{r.phase.x - kHandheldPeriod, r.phase.y - kHandheldPeriod,
                          r.phase.z - kHandheldPeriod, r.phase.w - kHandheldPeriod};
    const float eps = KoMathVPU::kEpsilon;
    if (std::fabs(rate.x) > eps || std::fabs(rate.y) > eps || std::fabs(rate.z) > eps ||
        std::fabs(rate.w) > eps)
    {
        for (int draw = 0; draw < 2; ++draw)
        {
            const float v = r.random.NextFloat();
            // Cubing pulls the target toward 0: a draw of 1.9 gives u = 0.8 and a cube of 0.512,
            // and a lane at 0 then moves by the limit to 0.07.
            const float u = (v - 1.0f) * 2.0f - 1.0f;
            const float cube = u * u * u;
            float* lanes = &r.kick.x;
            for (int i = 0; i < 4; ++i)
                lanes[i] += ko::math::Clamp(cube - lanes[i], -kKickStep, kKickStep);
        }
    }
    Vector4 a{kKickScale * r.kick.x * k.x, 0.0f, 0.0f, 0.0f};
    const bool still = speed.x == 0.0f && speed.y == 0.0f && speed.z == 0.0f && speed.w == 0.0f;
    if (still || mode != 1)
        return;
    KoMathVPU::Transform track;
    KoMathVPU::SampledShakeRotation(track, nullptr, r.phase, k);
    Matrix44 q;
    ko::math::vpu::Matrix44FromQuaternion(q, track.rotation);
    Vector4 e{};
    CameraMath::MatrixToEuler(e, q, nullptr, kEulerTolerance);
    a = Vector4{a.x + e.x, a.y + e.y, a.z + e.z, a.w};
    ko::math::vpu::Matrix44RotateByEuler(r.shakeMatrix, a);
    // Uses the summed pitch of kick and track; at 0.04 radians the row moves by about -0.4.
    r.shakeMatrix.rows[3].y -= kHandheldPivot * std::tan(a.x);
    r.mode = mode;
}

void CameraShake::ApplyNoiseShake(const NoiseShakeState& s, const NoiseShakeParameters& p, float intensity,
                                  float time, Matrix44& out)
{
    if (intensity >= -KoMathVPU::kEpsilon && intensity <= KoMathVPU::kEpsilon)
        return;
    IdentityRotationZeroRow(out);
    const float pitch =
        KoMathVPU::CosineNoise1D(p.pitchFrequency * time) * p.pitchAmplitude * intensity * kDegreesToRadians;
    const float yaw = KoMathVPU::CosineNoise1D(p.yawFrequency * time + kYawNoiseShift) * p.yawAmplitude *
                      intensity * kDegreesToRadians;
    // Each angle goes about a fifth of the way from base to target: 0.1 toward 0.2 gives 0.12. The
    // base is not written back, so calls don't build on each other.
    const Vector4 angles{s.angleBase.x + (pitch - s.angleBase.x) * kNoiseStep,
                         s.angleBase.y + (yaw - s.angleBase.y) * kNoiseStep,
                         s.angleBase.z + (0.0f - s.angleBase.z) * kNoiseStep,
                         s.angleBase.w + (0.0f - s.angleBase.w) * kNoiseStep};
    ko::math::vpu::Matrix44RotateByEuler(out, angles);
    const float x = KoMathVPU::CosineNoise1D(p.offsetXFrequency * time + kOffsetXNoiseShift) *
                    p.offsetXAmplitude * intensity;
    const float y = KoMathVPU::CosineNoise1D(p.offsetYFrequency * time + kOffsetYNoiseShift) *
                    p.offsetYAmplitude * intensity;
    out.rows[3] = Vector4{s.offsetBase.x + (x - s.offsetBase.x) * kNoiseStep,
                          s.offsetBase.y + (y - s.offsetBase.y) * kNoiseStep,
                          s.offsetBase.z + (0.0f - s.offsetBase.z) * kNoiseStep,
                          s.offsetBase.w + (0.0f - s.offsetBase.w) * kNoiseStep};
}
