/*
 * These tests check the camera maths against values worked out by hand, with emphasis on limits:
 * clamped inputs, half-turn angles, degenerate directions, poles and points on or behind the view
 * plane. Most build small matrices with simple numbers, call one function and compare lanes
 * through ExpectNear4 or ExpectNear3. Where a lane or a whole output must survive a call, it is
 * preloaded with a recognisable value and checked afterwards. Bitwise comparisons mark results
 * that have to be copied, not recomputed.
 */
#include "camera/effects/camera_math.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/math/vpu_rotation.h"

namespace camera_math_test
{
using namespace CameraMath;
using ko::math::vpu::kVectorZero;

Vector4 S4(float s)
{
    return Vector4{s, s, s, s};
}

// A tolerance of 0 demands equal values in all four lanes.
void ExpectNear4(const Vector4& a, const Vector4& b, float tolerance, const char* what = "")
{
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
    EXPECT_NEAR(a.w, b.w, tolerance) << what;
}

// Leaves w out, for results where that lane is not what the test is about.
void ExpectNear3(const Vector4& a, const Vector4& b, float tolerance, const char* what = "")
{
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

TEST(CameraMathEase, CosineEaseClampsPerLaneAndUsesThePolynomialCosine)
{
    const Vector4 a{1, -2, 10, 4}, b{3, 6, -10, 4.5f};
    Vector4 out;
    // One call covers four cases: t = 0 gives a.x, t = 1 gives b.y, t = 0.5 gives the midpoint of
    // 10 and -10, and t = -3 clamps to a.w.
    CosineEase(out, a, b, Vector4{0.0f, 1.0f, 0.5f, -3.0f});
    ExpectNear4(out, Vector4{1, 6, 0, 4}, 1e-6f);
    CosineEase(out, a, b, Vector4{7.0f, 0.25f, 0.75f, 1.0f});
    // w = (1 - cos(pi t)) / 2 from the polynomial: bit-exact against Vector4Cos.
    Vector4 c;
    ko::math::vpu::Vector4Cos(c, Vector4{3.1415927f, 0.25f * 3.1415927f, 0.75f * 3.1415927f, 3.1415927f});
    // The same rearranged form as in CosineEase is needed for an exact match; (1 - c) / 2 could
    // round differently.
    const float w1 = 1.0f - (c.y + 1.0f) * 0.5f;
    EXPECT_EQ(out.y, a.y + (b.y - a.y) * w1);
    EXPECT_FLOAT_EQ(out.x, 3.0f);
    // Here w = 0.8536, so the value is -10 + 20 * 0.1464 = -7.07. The standard cosine is used for
    // comparison, hence the looser tolerance.
    EXPECT_NEAR(out.z, -10.0f + 20.0f * (1.0f - (1.0f - std::cos(0.75 * M_PI)) / 2.0f), 1e-4f);

    EXPECT_FLOAT_EQ(CosineEaseScalar(2.0f, 4.0f, 0.5f), 3.0f);
    EXPECT_FLOAT_EQ(CosineEaseScalar(2.0f, 4.0f, -1.0f), 2.0f);
    EXPECT_FLOAT_EQ(CosineEaseScalar(2.0f, 4.0f, 9.0f), 4.0f);
}

TEST(CameraMathEase, CosineSwingGoesFromAThroughZeroToMinusB)
{
    const Vector4 a{2, -3, 5, 1}, b{7, 11, -13, 2};
    Vector4 out;
    // The lanes stand at the start, the zero crossing, the end and beyond the end.
    CosineSwing(out, a, b, Vector4{0.0f, 1.0f, 2.0f, 5.0f});
    EXPECT_FLOAT_EQ(out.x, 2.0f);
    EXPECT_EQ(out.y, 0.0f);
    EXPECT_FLOAT_EQ(out.z, 13.0f) << "t = 2 gives -b";
    EXPECT_FLOAT_EQ(out.w, -2.0f) << "t clamps at 2";
    CosineSwing(out, a, b, S4(0.5f));
    EXPECT_NEAR(out.x, 2.0f * 0.70710677f, 2e-6f);
    CosineSwing(out, a, b, S4(1.5f));
    EXPECT_NEAR(out.y, -11.0f * 0.70710677f, 2e-5f);
}

TEST(CameraMathAngles, WrapsInRadiansByFloorAndInDegreesByTruncation)
{
    struct Case
    {
        float a, b, radians;
    };
    // The row {-2, 20} needs both steps: 22 / (2 pi) floors to 3, leaving 3.1504, which is just
    // over pi and drops to -3.1327. The row {0, -3.5} skips the reduction and is folded once.
    const Case radians[] = {{0, 7, 7 - 6.2831855f},        {0, -3.5f, -3.5f + 6.2831855f},
                            {0, 3.1415927f, 3.1415927f},   {1, -13, -14 + 2 * 6.2831855f},
                            {-2, 20, 22 - 4 * 6.2831855f}, {0.5f, 0.25f, -0.25f}};
    for (const Case& c : radians)
        EXPECT_NEAR(WrapAngleDelta(c.a, c.b), c.radians, 2e-6f) << c.a << " " << c.b;
    struct Degrees
    {
        float a, b, expected;
    };
    // 540 and -540 keep their signs at the half turn, which a floor would not do for the negative
    // one. {10, 1000} goes 990, then 270, then -90.
    const Degrees degrees[] = {{0, 190, -170}, {0, 540, 180}, {0, -540, -180}, {10, 1000, -90},
                               {0, -190, 170}, {45, 90, 45},  {0, 720, 0}};
    for (const Degrees& c : degrees)
        EXPECT_FLOAT_EQ(WrapAngleDeltaDegrees(c.a, c.b), c.expected) << c.a << " " << c.b;

    // Lane w starts at 42 while the inputs hold 5 and 9 there, so any write to it would show.
    Vector4 out{0, 0, 0, 42};
    WrapAngleDeltas(out, Vector4{0, 0, 1, 5}, Vector4{7, -3.5f, -13, 9});
    ExpectNear4(out, Vector4{7 - 6.2831855f, -3.5f + 6.2831855f, -14 + 2 * 6.2831855f, 42}, 2e-6f);
}

TEST(CameraMathFrames, LookFramesAndTheirFallbacks)
{
    Matrix44 m;
    const Vector4 eye{1, 2, 3, 1};
    // The offset (3, 4, 0) has length 5, giving forward (0.6, 0.8, 0). Up is z here, which proves
    // the up argument is used and y is not assumed.
    BuildLookFrame(m, eye, Vector4{4, 6, 3, 1}, Vector4{0, 0, 1, 0});
    ExpectNear3(m.rows[2], Vector4{0.6f, 0.8f, 0, 0}, 1e-6f, "forward");
    ExpectNear3(m.rows[0], Vector4{-0.8f, 0.6f, 0, 0}, 1e-6f, "right = up x forward");
    ExpectNear3(m.rows[1], Vector4{0, 0, 1, 0}, 1e-6f, "up = forward x right");
    // The eye is copied whole, w included, so its 16 bytes must match.
    EXPECT_EQ(std::memcmp(&m.rows[3], &eye, 16), 0);

    BuildLookFrameYUp(m, eye, eye);
    ExpectNear3(m.rows[2], Vector4{0, 0, 1, 0}, 0.0f, "eye at target");
    BuildLookFrameYUp(m, eye, Vector4{std::nanf(""), 0, 0, 0});
    ExpectNear3(m.rows[2], Vector4{0, 0, 1, 0}, 0.0f, "NaN direction");
    // The target is straight above the eye, so up x forward is zero and the fallback right axis is
    // used.
    BuildLookFrameYUp(m, eye, Vector4{1, 9, 3, 0});
    ExpectNear3(m.rows[0], Vector4{1, 0, 0, 0}, 0.0f, "parallel to up");
    ExpectNear3(m.rows[2], Vector4{0, 1, 0, 0}, 1e-6f);
}

TEST(CameraMathFrames, MatrixToEulerReadsPitchYawAndRoll)
{
    Matrix44 m;
    ko::math::vpu::Matrix44IdentityRotation(m);
    // The 7 in w must come through, since the ordinary path writes x, y and z alone.
    Vector4 out{9, 9, 9, 7};
    MatrixToEuler(out, m, nullptr, 0.01f);
    ExpectNear4(out, Vector4{0, 0, 0, 7}, 0.0f);

    // Yaw 0.5 about y, then pitch 0.3 about x: forward row = (sin y cos p, -sin p, cos y cos p).
    const float p = 0.3f, y = 0.5f, r = 0.2f;
    Matrix44 turned;
    ko::math::vpu::Matrix44IdentityRotation(turned);
    // Three different nonzero angles make sure that swapped axes or a wrong sign cannot go
    // unnoticed.
    ko::math::vpu::Matrix44RotateByEuler(turned, Vector4{p, y, r, 0});
    MatrixToEuler(out, turned, nullptr, 0.01f);
    EXPECT_NEAR(out.x, p, 2e-6f);
    EXPECT_NEAR(out.y, y, 2e-6f);
    EXPECT_NEAR(out.z, r, 2e-6f);

    // At the pole with previous given: previous comes back unchanged.
    const Matrix44 pole{{{1, 0, 0, 0}, {0, 0, 1, 0}, {0, -1, 0, 0}, {0, 0, 0, 1}}};
    // Values unlike the pole's own angles show that they were handed back, not computed; w is part
    // of the byte comparison.
    const Vector4 previous{0.1f, 0.2f, 0.3f, 0.4f};
    MatrixToEuler(out, pole, &previous, 0.001f);
    EXPECT_EQ(std::memcmp(&out, &previous, 16), 0);
    // Without previous angles the pole branch runs: row2.y = -1 gives pitch pi / 2, and roll is
    // set to exactly 0.
    MatrixToEuler(out, pole, nullptr, 0.001f);
    EXPECT_NEAR(out.x, 1.5707964f, 1e-6f);
    EXPECT_EQ(out.z, 0.0f);
}

TEST(CameraMathScreen, ProjectionKeepsOutWhenBehindTheViewer)
{
    const Matrix44 vp{{{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 1, 1}, {1, 0, 0, -4}}};
    Vector4 out{5, 5, 5, 5};
    // As a row vector the point gives x = 2 + 1 = 3, y = 6 and w = 8 - 4 = 4, hence 0.75 and 1.5.
    // The 5s in z and w stay.
    EXPECT_TRUE(ProjectToScreen(vp, Vector4{1, 2, 8, 1}, out));
    ExpectNear4(out, Vector4{0.75f, 1.5f, 5, 5}, 1e-6f);
    // w = 4.005 - 4 = 0.005 is positive but below the 0.01 limit, so the earlier result has to
    // remain.
    EXPECT_FALSE(ProjectToScreen(vp, Vector4{1, 2, 4.005f, 1}, out));
    ExpectNear4(out, Vector4{0.75f, 1.5f, 5, 5}, 0.0f, "untouched");
}

TEST(CameraMathScreen, ScreenExtentOfBoxIsTheCoveredRectangle)
{
    const Matrix44 camera{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    const Vector4 fov = S4(90.0f), aspect = S4(2.0f);
    const Matrix44 box{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 10, 1}}};
    Vector4 out;
    // Flat box at z = 10 with corners at x = +-3: width w / (z t) = 3 / 10 (t = 1); y = +-1 with
    // q = t / aspect = 0.5 gives 1 / (10 * 0.5) = 0.2.
    ScreenExtentOfBox(out, camera, fov, aspect, box, Vector4{-3, -1, 0, 0}, Vector4{3, 1, 0, 0});
    EXPECT_FLOAT_EQ(out.x, 0.3f);
    EXPECT_FLOAT_EQ(out.y, 0.2f);
    // The unused lanes hold the same lowest value that marks a box with no projected corner, so
    // callers tell the cases apart by x and y.
    EXPECT_EQ(out.z, -3.4028235e+38f);
    // Wholly to one side: its own width, not the distance to the centre.
    ScreenExtentOfBox(out, camera, fov, aspect, box, Vector4{2, 0, 0, 0}, Vector4{4, 1, 0, 0});
    // The corners project to 0.5 * 2 / 10 = 0.1 and 0.5 * 4 / 10 = 0.2.
    EXPECT_NEAR(out.x, 0.1f, 1e-6f);
    // Every corner on the camera plane: nothing projects.
    const Matrix44 onPlane{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    ScreenExtentOfBox(out, camera, fov, aspect, onPlane, Vector4{-1, -1, 0, 0}, Vector4{1, 1, 0, 0});
    ExpectNear4(out, S4(-3.4028235e+38f), 0.0f);
}

TEST(CameraMathScreen, FieldOfViewConversions)
{
    EXPECT_NEAR(FieldOfViewFromRatio(1.0f), 90.0f, 1e-4f);
    // 0.57735 is 1 / sqrt(3), whose inverse has an arctangent of 60 degrees.
    EXPECT_NEAR(FieldOfViewFromRatio(0.57735026f), 120.0f, 1e-3f);
    Vector4 out;
    // Doubling the size halves the tangent: 2 * atan(0.5) = 53.13 degrees.
    ZoomFieldOfView(out, S4(90.0f), Vector4{1, 1, 0, 0}, Vector4{2, 2, 0, 0});
    ExpectNear4(out, S4(53.1301f), 1e-4f);
    // Equal sizes give a ratio of 1, so the angle must come back as it went in.
    ZoomFieldOfView(out, S4(70.0f), Vector4{3, 5, 0, 0}, Vector4{3, 5, 0, 0});
    EXPECT_NEAR(out.x, 70.0f, 1e-4f);
    // The ratios are 4 and 0.5; the smaller wins and gives 2 * atan(2) = 126.87 degrees. Reading y
    // also shows that the result fills other lanes.
    ZoomFieldOfView(out, S4(90.0f), Vector4{1, 1, 0, 0}, Vector4{4, 0.5f, 0, 0});
    EXPECT_NEAR(out.y, 126.8699f, 1e-3f) << "the smaller ratio widens";
}

TEST(CameraMathScreen, AimingThroughTheScreenCentreKeepsTheCamera)
{
    Matrix44 camera;
    ko::math::vpu::Matrix44IdentityRotation(camera);
    ko::math::vpu::Matrix44RotateByEuler(camera, Vector4{0.2f, -0.7f, 0.1f, 0});
    camera.rows[3] = Vector4{5, 6, 7, 1};
    Matrix44 out;
    AimAtScreenPoint(out, camera, S4(60.0f), S4(1.5f), Vector4{0, 0, 0, 0});
    for (int i = 0; i < 3; ++i)
        ExpectNear4(Vector4{out.rows[i].x, out.rows[i].y, out.rows[i].z, 0},
                    Vector4{camera.rows[i].x, camera.rows[i].y, camera.rows[i].z, 0}, 2e-6f);
    // The look frame sits at the origin, so the offset added to the position is zero and the bytes
    // stay equal.
    EXPECT_EQ(std::memcmp(&out.rows[3], &camera.rows[3], 16), 0);
    // The right edge of a 90 degree view: half way is tan 45 = 1, so screen x 0.5 turns 45 degrees.
    ko::math::vpu::Matrix44IdentityRotation(camera);
    AimAtScreenPoint(out, camera, S4(90.0f), S4(1.0f), Vector4{0.5f, 0, 0, 0});
    ExpectNear4(Vector4{out.rows[2].x, out.rows[2].y, out.rows[2].z, 0},
                Vector4{0.70710677f, 0, 0.70710677f, 0}, 2e-6f);
}

TEST(CameraMathSmall, LaneScalesAndClears)
{
    Vector4 out;
    const Vector4 a{1, 2, 3, 4}, b{5, 6, 7, 8};
    ScaleByLane0(out, a, b);
    ExpectNear4(out, Vector4{5, 10, 15, 20}, 0.0f);
    ScaleByLane1(out, a, b);
    ExpectNear4(out, Vector4{6, 12, 18, 24}, 0.0f);
    ScaleByLane2(out, a, b);
    ExpectNear4(out, Vector4{7, 14, 21, 28}, 0.0f);
    ZeroVector(out);
    ExpectNear4(out, kVectorZero, 0.0f);
    // The ninth element lies just past the block and must keep its 9 through both clears.
    float block[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    ZeroBlock8(block);
    EXPECT_EQ(block[7], 0.0f);
    EXPECT_EQ(block[8], 9.0f);
    // The first clear left zeros behind, so a value is put back for the second one to erase.
    block[3] = 4;
    ZeroBlock8Clear(block);
    EXPECT_EQ(block[3], 0.0f);
    EXPECT_EQ(block[8], 9.0f);
}

TEST(CameraMathPivot, RotatedLocationSwingsTheViewerAndItsDirection)
{
    const Vector4 p0{10, 3, 0, 1}, pivot{0, 0, 0, 1}, heading{0, 7, 5, 1};
    const Vector4 direction{0, 0.5f, -1, 0}; // toward the pivot, a little up
    // The 9 in w is set before the call because the function reads that lane and passes it on.
    Vector4 location{0, 0, 0, 9}, turned;
    CalculateRotatedLocationXZ(p0, direction, pivot, heading, location, turned);
    // The distance in x and z is 10 and the heading flattens to +z, so the viewer lands at z = 10
    // with its own height 3; the heading's height 7 is ignored.
    ExpectNear4(location, Vector4{0, 3, 10, 9}, 1e-5f);
    // The quarter turn about y that carries +x to +z carries -z to +x.
    ExpectNear3(turned, Vector4{1.0f, 0.5f, 0.0f, 0}, 1e-5f);
    EXPECT_EQ(turned.w, 0.0f);
}

TEST(CameraMathPivot, OrthonormaliseRowsRepairsAShearedBasis)
{
    // The rows have unequal lengths and are not perpendicular, so both scaling and re-crossing are
    // exercised.
    const Matrix44 in{{{2, 0.1f, 0, 0}, {0.2f, 3, 0.1f, 0}, {0, 0.3f, 4, 0}, {1, 2, 3, 1}}};
    Matrix44 out;
    OrthonormaliseRows(out, in);
    for (int i = 0; i < 3; ++i)
    {
        const Vector4& r = out.rows[i];
        EXPECT_NEAR(r.x * r.x + r.y * r.y + r.z * r.z, 1.0f, 1e-4f);
        // Pairing each row with the next, wrapping at the end, covers the three perpendicularity
        // checks.
        const Vector4& s = out.rows[(i + 1) % 3];
        EXPECT_NEAR(r.x * s.x + r.y * s.y + r.z * s.z, 0.0f, 1e-5f);
    }
    // sqrt(16.09) is the length of the input row (0, 0.3, 4): it is scaled but not turned.
    EXPECT_NEAR(out.rows[2].y, 0.3f / std::sqrt(16.09f), 1e-4f) << "forward kept";
    EXPECT_EQ(std::memcmp(&out.rows[3], &in.rows[3], 16), 0);
}

TEST(CameraMathPivot, PitchTowardPointLevelsThePointAndLeavesALevelAimAlone)
{
    Matrix44 camera;
    ko::math::vpu::Matrix44IdentityRotation(camera);
    ko::math::vpu::Matrix44RotateByEuler(camera, Vector4{0, 0.6f, 0, 0});
    camera.rows[3] = Vector4{2, 1, -3, 1};
    // A separate copy serves as the frame, because the call writes into camera while still reading
    // its frame.
    const Matrix44 before = camera;
    // Level aim and level point: nothing moves.
    Vector4 point = camera.rows[3] + camera.rows[2] * 5.0f + camera.rows[0] * 2.0f;
    const Vector4 pointBefore = point;
    // Both up-to-target angles are 90 degrees, equal to the up-to-forward angle, so both rotations
    // are zero even though the point lies off to the right.
    PitchTowardPoint(before, camera.rows[3] + camera.rows[2] * 9.0f, point, camera);
    for (int i = 0; i < 4; ++i)
        ExpectNear3(camera.rows[i], before.rows[i], 2e-5f);
    ExpectNear3(point, pointBefore, 2e-5f);

    // A point above the camera ends at its height, at the same distance.
    point = camera.rows[3] + camera.rows[2] * 4.0f + camera.rows[1] * 3.0f;
    // The sum of scaled rows also adds up their w lanes, so w is set back to that of a point.
    point.w = 1.0f;
    PitchTowardPoint(before, camera.rows[3] + camera.rows[2] * 9.0f, point, camera);
    const Vector4 d = point - camera.rows[3];
    // The offset's component along the frame's up axis must vanish, while its length stays at 5
    // from the 3-4-5 triangle.
    EXPECT_NEAR(d.x * before.rows[1].x + d.y * before.rows[1].y + d.z * before.rows[1].z, 0.0f, 1e-4f);
    EXPECT_NEAR(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), 5.0f, 1e-4f);

    // An aim point above: the camera's forward pitches up to it.
    camera = before;
    // The calls above changed both in place, so they are restored before the aim is tested by
    // itself.
    point = pointBefore;
    const Vector4 aim = before.rows[3] + before.rows[2] * 3.0f + before.rows[1] * 3.0f;
    PitchTowardPoint(before, aim, point, camera);
    const float up = camera.rows[2].x * before.rows[1].x + camera.rows[2].y * before.rows[1].y +
                     camera.rows[2].z * before.rows[1].z;
    // Equal distances ahead and above put the aim at 45 degrees, whose sine is the up component of
    // the new forward.
    EXPECT_NEAR(up, 0.70710677f, 1e-4f);
}
} // namespace camera_math_test
