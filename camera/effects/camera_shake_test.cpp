/*
 * Checks the three shakes against their formulas, recomputed in the tests with the same maths
 * helpers. Expected random values come from a second ShakeRandom, either freshly reset or copied
 * from the record, which makes the same draws in the same order as the code under test. A change
 * in the number or order of draws therefore fails here even if the shake looks alike. Exact byte
 * comparisons guard state that must stay untouched or repeat, and tolerances cover results that
 * pass through matrix products.
 */
#include "camera/effects/camera_shake.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>

#include "camera/effects/camera_math.h"
#include "core/math/noise.h"
#include "core/math/vpu_rotation.h"

namespace camera_shake_test
{
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

// Hands out an initialised record whose memory was first filled with a pattern, so a field that
// Initialise skips shows up as garbage and not as a lucky zero.
CameraShakeRecord MakeRecord()
{
    CameraShakeRecord r;
    std::memset(static_cast<void*>(&r), 0xBE, sizeof r);
    CameraShake::Initialise(r);
    return r;
}

// A camera turned off every axis and away from the origin.
Matrix44 Camera()
{
    Matrix44 m;
    ko::math::vpu::Matrix44IdentityRotation(m);
    // Turning on all three axes leaves no row equal to a world axis, so a shake applied in the
    // wrong frame gives different numbers.
    ko::math::vpu::Matrix44RotateByEuler(m, Vector4{0.3f, -0.7f, 0.2f, 0.0f});
    m.rows[3] = {12.0f, -3.0f, 40.0f, 1.0f};
    return m;
}

TEST(CameraShake, InitialiseGivesIdentityDefaultsAndTheDefaultSeed)
{
    const CameraShakeRecord r = MakeRecord();
    EXPECT_EQ(r.shakeMatrix.rows[0].x, 1.0f);
    EXPECT_EQ(r.shakeMatrix.rows[3].w, 1.0f);
    EXPECT_EQ(r.shakeMatrix.rows[3].x, 0.0f);
    EXPECT_EQ(r.shakeMatrix.rows[1].x, 0.0f);
    EXPECT_EQ(r.parameters.jitter, 0.06f);
    EXPECT_EQ(r.parameters.rollJitter, 0.0f);
    EXPECT_EQ(r.parameters.drive, 1.15f);
    EXPECT_EQ(r.parameters.damping, 0.11f);
    EXPECT_EQ(r.mode, 0);
    EXPECT_EQ(r.oscillator[3], 0.0f);
    EXPECT_EQ(r.kick.x, 0.0f);
    EXPECT_EQ(r.phase.w, 0.0f);
    ShakeRandom fresh;
    fresh.Reset();
    // The whole generator state is compared, not just one draw: delay line, state and index
    // together decide the later values.
    EXPECT_EQ(std::memcmp(r.random.delayLine, fresh.delayLine, sizeof fresh.delayLine), 0);
    EXPECT_EQ(r.random.state, fresh.state);
    EXPECT_EQ(r.random.index, 0u);
}

TEST(CameraShake, ZeroParametersAndStateLeaveTheCameraAlone)
{
    float osc[4] = {};
    const CameraShakeParameters none{0.0f, 0.0f, 0.0f, 0.0f};
    ShakeRandom random;
    random.Reset();
    Matrix44 m = Camera();
    const Matrix44 before = m;
    // With drive, jitter and oscillator all 0 the angles are 0, so the turn is the identity and
    // the tangents give no shift, even with a pivot set.
    CameraShake::ApplyRandomShake(osc, m, none, Vector4{0.0f, 0.0f, 5.0f, 0.0f}, random, 1.0f, 1.0f);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(m.rows[i].x, before.rows[i].x, 1e-6f) << i;
        EXPECT_NEAR(m.rows[i].y, before.rows[i].y, 1e-6f) << i;
        EXPECT_NEAR(m.rows[i].z, before.rows[i].z, 1e-6f) << i;
    }
    EXPECT_EQ(osc[0], 0.0f);
}

TEST(CameraShake, IntensityZeroStillAdvancesTheOscillatorAndTheSource)
{
    CameraShakeRecord r = MakeRecord();
    Matrix44 m = Camera();
    const Matrix44 before = m;
    // Intensity 0 scales the angles to 0, but only after the draws and the oscillator step have
    // taken place.
    CameraShake::ApplyRandomShake(r.oscillator, m, r.parameters, Vector4{0.0f, 0.0f, 5.0f, 0.0f}, r.random,
                                  1.0f / 30.0f, 0.0f);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(m.rows[i].y, before.rows[i].y, 1e-6f);
    EXPECT_NE(r.oscillator[2], 0.0f) << "the drive moved the velocity";
    // The offset starts at 0 and moves by the new velocity times the step, so it must equal
    // velocity / 30.
    EXPECT_FLOAT_EQ(r.oscillator[0], r.oscillator[2] / 30.0f);
    // Three single draws and one four-lane draw.
    ShakeRandom expected;
    expected.Reset();
    expected.NextFloat();
    expected.NextFloat();
    expected.NextFloat();
    Vector4 lanes;
    // The range passed to the four-lane draw doesn't matter here; only the source's state
    // afterwards is compared.
    expected.NextVector4(lanes);
    EXPECT_EQ(r.random.state, expected.state);
    EXPECT_EQ(r.random.index, expected.index);
    EXPECT_EQ(std::memcmp(r.random.delayLine, expected.delayLine, sizeof expected.delayLine), 0);
}

TEST(CameraShake, TwoRecordsSteppedAlikeMatchAndTheOscillatorFollowsItsFormula)
{
    CameraShakeRecord a = MakeRecord(), b = MakeRecord();
    Matrix44 ma = Camera(), mb = Camera();
    for (int i = 0; i < 20; ++i)
    {
        const float before[4] = {a.oscillator[0], a.oscillator[1], a.oscillator[2], a.oscillator[3]};
        // The copy looks ahead without using up the record's own draws. The three single draws are
        // skipped because they only feed the jitter, which never enters the oscillator.
        ShakeRandom peek = a.random;
        peek.NextFloat();
        peek.NextFloat();
        peek.NextFloat();
        Vector4 u;
        peek.NextVector4InRange(u, Vector4{-1.15f, -1.15f, 0.0f, -1.15f}, Vector4{1.15f, 1.15f, 0.0f, 1.15f});
        CameraShake::ApplyRandomShake(a.oscillator, ma, a.parameters, Vector4{0.5f, 0.2f, 4.0f, 0.0f},
                                      a.random, 0.05f, 2.0f);
        CameraShake::ApplyRandomShake(b.oscillator, mb, b.parameters, Vector4{0.5f, 0.2f, 4.0f, 0.0f},
                                      b.random, 0.05f, 2.0f);
        // Mirrors the x lane of the shake: old velocity plus drive, less 0.11 of offset plus
        // velocity. The offset check below then uses this new velocity with the step of 0.05.
        const float vx = before[2] + u.x - (before[0] + before[2]) * 0.11f;
        EXPECT_FLOAT_EQ(a.oscillator[2], vx) << i;
        EXPECT_FLOAT_EQ(a.oscillator[0], before[0] + vx * 0.05f) << i;
    }
    // Both records saw the same seed and inputs, so after 20 steps the cameras must agree to the
    // last bit.
    EXPECT_EQ(std::memcmp(&ma, &mb, sizeof ma), 0);
}

TEST(CameraShake, ThePivotCompensationMovesThePositionInTheCameraFrame)
{
    // A still oscillator at (2, 3) degrees with no jitter or drive: the angles are exactly those.
    float osc[4] = {2.0f, 3.0f, 0.0f, 0.0f};
    const CameraShakeParameters p{0.0f, 0.0f, 0.0f, 0.0f};
    ShakeRandom random;
    random.Reset();
    Matrix44 m = Camera();
    const Matrix44 before = m;
    const Vector4 pivot{1.5f, -2.5f, 10.0f, 0.0f};
    CameraShake::ApplyRandomShake(osc, m, p, pivot, random, 1.0f, 1.0f);
    // Oscillator x is the pitch and y the yaw. With no damping and zero velocity the offsets stay
    // at 2 and 3 through the call, giving about 0.0349 and 0.0524 radians.
    const float ax = 2.0f * 0.017453292f, ay = 3.0f * 0.017453292f;
    const float ox = -pivot.x * std::tan(ay), oy = -pivot.y * std::tan(ax);
    // The shift is measured along the camera's old axes, so it is spread over world x, y and z by
    // rows 0 and 1 as they were before the turn.
    EXPECT_NEAR(m.rows[3].x, before.rows[3].x + ox * before.rows[0].x + oy * before.rows[1].x, 1e-5f);
    EXPECT_NEAR(m.rows[3].y, before.rows[3].y + ox * before.rows[0].y + oy * before.rows[1].y, 1e-5f);
    EXPECT_NEAR(m.rows[3].z, before.rows[3].z + ox * before.rows[0].z + oy * before.rows[1].z, 1e-5f);
    // The rotation too, expressed in the camera's frame.
    Matrix44 turn;
    ko::math::vpu::Matrix44IdentityRotation(turn);
    ko::math::vpu::Matrix44RotateByEuler(turn, Vector4{ax, ay, 0.0f, 0.0f});
    // Row 2 of the result is row 2 of the turn multiplied by the old rotation; the reverse order
    // would turn about the world axes.
    const Vector4& t = turn.rows[2];
    EXPECT_NEAR(m.rows[2].x, t.x * before.rows[0].x + t.y * before.rows[1].x + t.z * before.rows[2].x, 1e-6f);
    EXPECT_NEAR(m.rows[2].z, t.x * before.rows[0].z + t.y * before.rows[1].z + t.z * before.rows[2].z, 1e-6f);
}

TEST(CameraShake, HandheldOutsideModeOneOrStillLeavesIdentityAndKeepsTheMode)
{
    struct Case
    {
        int32_t mode;
        Vector4 speed;
    };
    // Two modes other than 1 with a moving speed, then mode 1 with all speeds 0: each one alone
    // must keep the track from playing.
    const Case cases[] = {{0, {30, 30, 30, 30}}, {2, {30, 30, 30, 30}}, {1, {0, 0, 0, 0}}};
    for (const Case& c : cases)
    {
        CameraShakeRecord r = MakeRecord();
        // A value that neither Initialise nor the cases use, so any write to the mode would show.
        r.mode = 7;
        CameraShake::UpdateHandheld(r, c.mode, c.speed, Vector4{1, 1, 1, 1}, Vector4{0.1f, 0.1f, 0.1f, 0.1f});
        Matrix44 identity;
        ko::math::vpu::Matrix44IdentityRotation(identity);
        EXPECT_EQ(std::memcmp(&r.shakeMatrix, &identity, sizeof identity), 0) << c.mode;
        EXPECT_EQ(r.mode, 7) << c.mode;
        // The phase advances by rate times frequency, 0.1 * 1, even though no track plays.
        EXPECT_FLOAT_EQ(r.phase.x, 0.1f);
    }
}

TEST(CameraShake, HandheldModeOnePlaysTheTrackAndPivotsTenMetresAhead)
{
    CameraShakeRecord r = MakeRecord();
    const Vector4 speed{20, 20, 20, 20};
    // Kicks first, until the pitch kick is well away from 0.
    for (int i = 0; i < 40 && std::fabs(r.kick.x) < 0.1f; ++i)
        CameraShake::UpdateHandheld(r, 0, speed, Vector4{1, 1, 1, 1}, Vector4{0.01f, 0.01f, 0.01f, 0.01f});
    ASSERT_GE(std::fabs(r.kick.x), 0.05f);
    CameraShake::UpdateHandheld(r, 1, speed, Vector4{1, 1, 1, 1}, Vector4{0.5f, 0.5f, 0.5f, 0.5f});
    EXPECT_EQ(r.mode, 1);
    // The angles: the kick's pitch plus the track's Euler angles.
    KoMathVPU::Transform track;
    // The track is sampled after the update because r.phase already holds the advanced value it
    // used. The 2s are the speed of 20 divided by 10.
    KoMathVPU::SampledShakeRotation(track, nullptr, r.phase, Vector4{2, 2, 2, 2});
    Matrix44 q;
    ko::math::vpu::Matrix44FromQuaternion(q, track.rotation);
    Vector4 e{};
    CameraMath::MatrixToEuler(e, q, nullptr, 0.01f);
    // Kick scale 0.04 times the kick times 2, plus the track's pitch; a kick of 0.1 adds 0.008
    // radians.
    const float ax = 0.04f * r.kick.x * 2.0f + e.x;
    EXPECT_NEAR(r.shakeMatrix.rows[3].y, -10.0f * std::tan(ax), 1e-5f);
    EXPECT_EQ(r.shakeMatrix.rows[3].x, 0.0f);
    Matrix44 expected;
    ko::math::vpu::Matrix44IdentityRotation(expected);
    ko::math::vpu::Matrix44RotateByEuler(expected, Vector4{ax, e.y, e.z, 0.0f});
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(r.shakeMatrix.rows[i].z, expected.rows[i].z, 1e-6f) << i;
}

TEST(CameraShake, HandheldPhaseWrapsAndKicksMoveAtMostSevenHundredths)
{
    CameraShakeRecord r = MakeRecord();
    r.phase = {13.0f, 5.0f, 0.0f, 1.0f};
    // x goes from 13.0 to 13.5, past the period of about 13.267, so one period comes off every
    // lane and y lands below 0.
    CameraShake::UpdateHandheld(r, 0, Vector4{}, Vector4{1, 1, 1, 1}, Vector4{0.5f, 0.5f, 0.5f, 0.5f});
    EXPECT_NEAR(r.phase.x, 13.5f - 398.0f / 30.0f, 1e-5f);
    EXPECT_NEAR(r.phase.y, 5.5f - 398.0f / 30.0f, 1e-5f) << "every lane";
    for (int i = 0; i < 50; ++i)
    {
        const Vector4 before = r.kick;
        ShakeRandom peek = r.random;
        float expected = before.x;
        for (int d = 0; d < 2; ++d)
        {
            const float u = (peek.NextFloat() - 1.0f) * 2.0f - 1.0f;
            // The second draw starts from the value the first one left, so the limit of 0.07
            // applies to each draw and not to the call.
            expected += std::fmin(std::fmax(u * u * u - expected, -0.07f), 0.07f);
        }
        // A rate in one lane alone is enough to trigger the draws.
        CameraShake::UpdateHandheld(r, 0, Vector4{}, Vector4{1, 1, 1, 1}, Vector4{0.01f, 0, 0, 0});
        EXPECT_LE(std::fabs(r.kick.x - before.x), 0.14f + 1e-6f);
        EXPECT_FLOAT_EQ(r.kick.x, expected) << i;
        EXPECT_EQ(r.kick.y, r.kick.x) << "all lanes";
    }
    // No rate: no draws.
    const uint64_t state = r.random.state;
    CameraShake::UpdateHandheld(r, 0, Vector4{}, Vector4{1, 1, 1, 1}, Vector4{});
    EXPECT_EQ(r.random.state, state);
}

TEST(CameraShake, NoiseShakeMovesAFifthOfTheWayFromItsBase)
{
    const NoiseShakeParameters p{0.7f, 1.3f, 4.0f, 6.0f, 0.9f, 1.1f, 0.3f, 0.2f};
    Matrix44 out;
    // The fill pattern makes any write to the matrix visible to the byte comparison.
    std::memset(&out, 0x5A, sizeof out);
    const Matrix44 untouched = out;
    const NoiseShakeState zero{};
    CameraShake::ApplyNoiseShake(zero, p, 0.0f, 2.5f, out);
    EXPECT_EQ(std::memcmp(&out, &untouched, sizeof out), 0);
    CameraShake::ApplyNoiseShake(zero, p, 1.0e-8f, 2.5f, out);
    EXPECT_EQ(std::memcmp(&out, &untouched, sizeof out), 0) << "within 2^-23 counts as zero";

    // The same bit pattern as the code uses, since 0.2f is a slightly different float.
    const float k = std::bit_cast<float>(0x3E4CCCCCu);
    const float t = 2.5f, intensity = 1.5f;
    CameraShake::ApplyNoiseShake(zero, p, intensity, t, out);
    const float pitch = KoMathVPU::CosineNoise1D(0.7f * t) * 4.0f * intensity * 0.017453292f;
    const float yaw = KoMathVPU::CosineNoise1D(1.3f * t + 50.0f) * 6.0f * intensity * 0.017453292f;
    Matrix44 expected;
    ko::math::vpu::Matrix44IdentityRotation(expected);
    ko::math::vpu::Matrix44RotateByEuler(expected, Vector4{pitch * k, yaw * k, 0.0f, 0.0f});
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_FLOAT_EQ(out.rows[i].x, expected.rows[i].x) << i;
        EXPECT_FLOAT_EQ(out.rows[i].z, expected.rows[i].z) << i;
    }
    // Offsets are in metres, so unlike the angles they take no degree factor: the noise is read at
    // 0.9 * 2.5 + 75 = 77.25.
    EXPECT_FLOAT_EQ(out.rows[3].x, KoMathVPU::CosineNoise1D(0.9f * t + 75.0f) * 0.3f * intensity * k);
    EXPECT_FLOAT_EQ(out.rows[3].y, KoMathVPU::CosineNoise1D(1.1f * t + 25.0f) * 0.2f * intensity * k);
    EXPECT_EQ(out.rows[3].z, 0.0f);
    Matrix44 again;
    CameraShake::ApplyNoiseShake(zero, p, intensity, t, again);
    // The two matrices held different things before their calls, so equal bytes show that nothing
    // old leaks into the result.
    EXPECT_EQ(std::memcmp(&out, &again, sizeof out), 0);
    // From a base the result starts there.
    const NoiseShakeState base{{0.1f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 2.0f, 0.0f}};
    CameraShake::ApplyNoiseShake(base, p, intensity, t, out);
    // The target for z is 0, so a base of 2 drops by a fifth to about 1.6.
    EXPECT_FLOAT_EQ(out.rows[3].z, 2.0f - 2.0f * k);
}
} // namespace camera_shake_test
