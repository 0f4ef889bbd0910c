/*
 * Checks poses, the RenderCamera behind them and the entity that receives them, mostly against
 * values worked out in the tests themselves. SkewFrame supplies a rotated, displaced frame, so
 * that a swapped row or a lost sign changes a result, which an identity matrix could hide. Where
 * defaults or copies are tested, fields first get values unlike the defaults or unlike their
 * neighbours, so a step that did nothing would fail. Each test builds its own objects; the entity
 * type table is reached through a global accessor.
 */
#include "camera/camera_pose.h"

#include "camera/camera_utilities.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace
{
// A rotation about a skew axis with a position off every axis, so no row is a unit axis.
Matrix44 SkewFrame()
{
    const float c = std::cos(0.7f), s = std::sin(0.7f);
    Matrix44 m;
    // Rotation about y by 0.7, then about x by 0.3.
    const float cx = std::cos(0.3f), sx = std::sin(0.3f);
    // The rows stay orthonormal and up x forward gives right, the order SetOrientation uses, so
    // acos of a row dot is a true angle.
    m.rows[0] = {c, 0.0f, -s, 0.0f};
    m.rows[1] = {s * sx, cx, c * sx, 0.0f};
    m.rows[2] = {s * cx, -sx, c * cx, 0.0f};
    m.rows[3] = {12.5f, -3.25f, 40.0f, 1.0f};
    return m;
}
} // namespace

TEST(CameraPose, ResetGivesTheTabledValuesAndNoValidFlag)
{
    CameraPose pose;
    // The constructor has already called Reset, so fields are spoiled first; otherwise the checks
    // would pass even if this second call did nothing.
    pose.flags = 0xFF;
    pose.fieldOfView = 10.0f;
    pose.renderTag = 3;
    pose.fitToVerticalOn = 0;
    pose.velocity = {1.0f, 2.0f, 3.0f, 4.0f};
    pose.Reset();
    EXPECT_EQ(pose.fieldOfView, 90.0f);
    EXPECT_EQ(pose.aspect, 1.7777778f);
    EXPECT_EQ(pose.nearPlane, 0.15f);
    EXPECT_EQ(pose.farPlane, 15000.0f);
    EXPECT_EQ(pose.blendWeight, 1.0f);
    EXPECT_EQ(pose.renderTag, 0xFFFF);
    EXPECT_EQ(pose.renderFlag, 1);
    EXPECT_EQ(pose.fitToVerticalOn, 1);
    EXPECT_EQ(pose.alternateOn, 0);
    EXPECT_EQ(pose.flags, 0u);
    EXPECT_FALSE(pose.IsValid());
    EXPECT_EQ(pose.matrix.rows[2].z, 1.0f);
    EXPECT_EQ(pose.matrix.rows[3].w, 0.0f) << "the position row resets to zero, w included";
    EXPECT_EQ(pose.alternateMatrix.rows[0].x, 1.0f);
    EXPECT_EQ(pose.velocity.y, 2.0f) << "velocity is not reset";
    // kValid is the mask 0x2, which is bit number 1 for the bit-set helper.
    EXPECT_TRUE(CameraUtilities::Bitset64::Test(&pose.flags, 1) == false);
    pose.flags = CameraPose::kValid;
    EXPECT_TRUE(CameraUtilities::Bitset64::Test(&pose.flags, 1));
}

TEST(CameraPose, VelocitiesAgainstThePreviousPose)
{
    CameraPose previous, pose;
    previous.matrix = SkewFrame();
    pose.matrix = SkewFrame();
    // Moves by (1, 2, -3) from the shared frame; over a step of 0.5 that is the velocity (2, 4,
    // -6).
    pose.matrix.rows[3] = {13.5f, -1.25f, 37.0f, 1.0f};
    // Turn the current frame about its up row by 0.2: right and forward turn, up stays.
    const float c = std::cos(0.2f), s = std::sin(0.2f);
    const Vector4 r = previous.matrix.rows[0], f = previous.matrix.rows[2];
    // Mixing right and forward by sine and cosine turns both by 0.2 within their own plane, so
    // each reads 0.2 / 0.5 = 0.4.
    pose.matrix.rows[0] = {r.x * c - f.x * s, r.y * c - f.y * s, r.z * c - f.z * s, 0.0f};
    pose.matrix.rows[2] = {r.x * s + f.x * c, r.y * s + f.y * c, r.z * s + f.z * c, 0.0f};
    pose.ComputeVelocities(previous, {0.5f, 0.5f, 0.5f, 0.5f});
    EXPECT_FLOAT_EQ(pose.velocity.x, 2.0f);
    EXPECT_FLOAT_EQ(pose.velocity.y, 4.0f);
    EXPECT_FLOAT_EQ(pose.velocity.z, -6.0f);
    EXPECT_NEAR(pose.angularSpeed.x, 0.4f, 1e-3f);
    // acos is steep near 1: a dot one rounding step low, about 6e-8, already reads as 3.5e-4
    // radians, or 7e-4 after dividing by 0.5, hence the wider tolerance.
    EXPECT_NEAR(pose.angularSpeed.y, 0.0f, 2e-3f) << "clamped: the unit rows' dot can round past 1";
    EXPECT_NEAR(pose.angularSpeed.z, 0.4f, 1e-3f);
    EXPECT_FALSE(std::isnan(pose.angularSpeed.y));
}

TEST(CameraPose, AZeroStepLeavesTheVelocitiesFinite)
{
    CameraPose previous, pose;
    previous.matrix = SkewFrame();
    pose.matrix = SkewFrame();
    // A real displacement, so dividing by the zero step would give inf in x.
    pose.matrix.rows[3].x += 1.0f;
    pose.velocity = {7.0f, 0.0f, 0.0f, 0.0f};
    pose.angularSpeed = {0.0f, 0.0f, 0.0f, 0.0f};
    pose.ComputeVelocities(previous, {0.0f, 0.0f, 0.0f, 0.0f});
    EXPECT_EQ(pose.velocity.x, 7.0f);
    EXPECT_TRUE(std::isfinite(pose.angularSpeed.x));
    // Positive but under the smallest step of about 1.2e-7; dividing would turn the 1-unit move
    // into a speed of 1e9.
    pose.ComputeVelocities(previous, {1e-9f, 1e-9f, 1e-9f, 1e-9f});
    EXPECT_EQ(pose.velocity.x, 7.0f);
}

TEST(RenderCameraForCameras, WorldMatrixMirrorsTheRightAxis)
{
    RenderCamera camera;
    camera.Initialize(1.2f, 1.5f, 0.5f, 800.0f);
    const Matrix44 m = SkewFrame();
    camera.SetWorldMatrix(m);
    const Vector4 &r = m.rows[0], &u = m.rows[1], &f = m.rows[2], &p = m.rows[3];
    auto dot = [](const Vector4& a, const Vector4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
    // The view is the inverse of the rigid frame with its right axis negated: rows become columns,
    // and the last row holds the position's dots. Only the first column changes sign, so its
    // translation is plus where the others are minus, and the camera's own position still maps to
    // the origin.
    const float expected[4][4] = {{-r.x, u.x, f.x, 0.0f},
                                  {-r.y, u.y, f.y, 0.0f},
                                  {-r.z, u.z, f.z, 0.0f},
                                  {dot(p, r), -dot(p, u), -dot(p, f), 1.0f}};
    for (int i = 0; i < 4; ++i)
    {
        const float* row = &camera.view.rows[i].x;
        for (int j = 0; j < 4; ++j)
            EXPECT_FLOAT_EQ(row[j], expected[i][j]) << i << "," << j;
    }
    // The mirroring stays in view; cameraToWorld keeps the matrix byte for byte.
    EXPECT_EQ(std::memcmp(&camera.cameraToWorld, &m, sizeof m), 0);
}

TEST(RenderCameraForCameras, FieldOfViewAndAspectGiveTheVerticalAngle)
{
    RenderCamera camera;
    camera.Initialize(1.0f, 2.0f, 0.5f, 100.0f);
    camera.SetFieldOfView(1.5f);
    EXPECT_FLOAT_EQ(camera.fieldOfView, 1.5f);
    EXPECT_FLOAT_EQ(camera.xExtent, std::tan(0.75f));
    EXPECT_FLOAT_EQ(camera.xScale, 1.0f / std::tan(0.75f));
    // tan(0.75) is about 0.932; halved for aspect 2 it gives a vertical angle of about 0.87
    // radians.
    EXPECT_FLOAT_EQ(camera.verticalFieldOfView, 2.0f * std::atan(std::tan(0.75f) / 2.0f));
    EXPECT_FLOAT_EQ(camera.yScale * camera.yExtent, 1.0f);
    camera.SetAspect(1.25f);
    EXPECT_FLOAT_EQ(camera.fieldOfView, 1.5f) << "the horizontal angle is kept";
    EXPECT_FLOAT_EQ(camera.verticalFieldOfView, 2.0f * std::atan(std::tan(0.75f) / 1.25f));
    TaggedRenderCamera tagged{};
    tagged.tag = 4;
    tagged.flag = 0;
    tagged.ResetToDefault();
    EXPECT_EQ(tagged.tag, 0xFFFF);
    EXPECT_EQ(tagged.flag, 1);
    EXPECT_FLOAT_EQ(tagged.camera.farPlane, 1000.0f);
}

TEST(CameraEntity, InitialiseSetsTheEntityAndItsDefaults)
{
    CameraEntity entity;
    // These differ from the member initialisers' values, so only Initialise can bring them back.
    entity.pointWeight = 3.0f;
    entity.viewTag = 2;
    entity.Initialise(4321);
    EXPECT_EQ(entity.GetId(), 4321u);
    EXPECT_EQ(entity.GetType(), 13u);
    EXPECT_EQ(GetEntityTypeTable().Get(4321), 13);
    EXPECT_EQ(entity.GetPointWeight(), 1.0f);
    EXPECT_EQ(entity.viewScale, 0.95f);
    EXPECT_EQ(entity.viewTag, 0xFFFF);
    EXPECT_EQ(entity.viewFlag, 1);
    EXPECT_FLOAT_EQ(entity.renderCamera.farPlane, 15000.0f);
    EXPECT_FLOAT_EQ(entity.renderCamera.nearPlane, 0.15f);
}

TEST(CameraEntity, ApplyPoseFitsToVerticalOnlyWhenBothAllowIt)
{
    struct Case
    {
        float aspect;
        uint8_t poseAllows;
        bool setting;
        float expected; // radians
    };
    const float wide = 70.0f * 0.017453292f;
    // 4:3 keeps the vertical angle 70 degrees has at 16:9 (with the 0.95 view scale).
    const float t = std::tan(35.0f * 3.14159265f / 180.0f) / (0.95f * 1.7777778f);
    // Half of 70 degrees has tangent 0.700; 0.700 / 1.689 * 1.267 gives 0.525, so the angle
    // narrows to about 0.967 radians, or 55.4 degrees.
    const float narrowed = 2.0f * std::atan(std::tan(std::atan(t)) * 0.95f * (4.0f / 3.0f));
    // One case passes through the fit at 16:9 and must come back unchanged; the last two each
    // switch off one of the two conditions.
    const Case cases[] = {
        {1.7777778f, 1, true, wide},
        {4.0f / 3.0f, 1, true, narrowed},
        {4.0f / 3.0f, 0, true, wide},
        {4.0f / 3.0f, 1, false, wide},
    };
    for (const Case& c : cases)
    {
        CameraEntity entity;
        entity.Initialise(10);
        CameraPose pose;
        pose.fieldOfView = 70.0f;
        pose.aspect = c.aspect;
        pose.fitToVerticalOn = c.poseAllows;
        entity.ApplyPose(pose, c.setting);
        EXPECT_NEAR(entity.renderCamera.fieldOfView, c.expected, 2e-5f)
            << c.aspect << " " << int(c.poseAllows);
        EXPECT_FLOAT_EQ(entity.renderCamera.aspect, 0.95f * c.aspect);
        EXPECT_FLOAT_EQ(entity.renderCamera.verticalFieldOfView,
                        2.0f *
                            std::atan(std::tan(entity.renderCamera.fieldOfView * 0.5f) / (0.95f * c.aspect)));
    }
    // If both angles were equal, the table could not tell a fitted case from an unfitted one.
    EXPECT_LT(narrowed, wide);
}

TEST(CameraEntity, ApplyPoseCopiesMatrixPlanesTagsAndEffects)
{
    CameraEntity entity;
    entity.Initialise(11);
    CameraPose pose;
    pose.matrix = SkewFrame();
    pose.alternateMatrix = SkewFrame();
    pose.alternateMatrix.rows[3] = {-5.0f, 6.0f, 7.0f, 1.0f};
    pose.clipVector = {0.25f, 0.5f, -0.75f, 9.0f};
    pose.nearPlane = 0.4f;
    pose.farPlane = 2500.0f;
    pose.renderTag = 0x1234;
    pose.renderFlag = 0;
    // Walks the nine neighbouring floats by pointer, as ApplyPose's memcpy does; the values 0.5 to
    // 8.5 differ, so a shifted or swapped copy shows.
    float* effects = &pose.blurIntensity;
    for (int i = 0; i < 9; ++i)
        effects[i] = 0.5f + float(i);

    entity.ApplyPose(pose, true);
    EXPECT_EQ(entity.renderCamera.cameraToWorld.rows[3].x, 12.5f);
    EXPECT_EQ(entity.renderCamera.clipPlaneEnabled, 0);
    EXPECT_FLOAT_EQ(entity.renderCamera.nearPlane, 0.4f);
    EXPECT_FLOAT_EQ(entity.renderCamera.farPlane, 2500.0f);
    EXPECT_EQ(entity.viewTag, 0x1234);
    EXPECT_EQ(entity.viewFlag, 0);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(entity.effects[i], 0.5f + float(i)) << i;

    pose.alternateOn = 1;
    entity.ApplyPose(pose, true);
    EXPECT_EQ(entity.renderCamera.cameraToWorld.rows[3].x, -5.0f) << "the alternate matrix";
    EXPECT_EQ(entity.renderCamera.clipPlaneEnabled, 1);
    EXPECT_EQ(entity.renderCamera.clipPlane.x, 0.25f);
    EXPECT_EQ(entity.renderCamera.clipPlane.y, 0.5f);
    EXPECT_EQ(entity.renderCamera.clipPlane.z, -0.75f);
    EXPECT_EQ(entity.renderCamera.clipPlane.w, 1.0f) << "w is replaced by 1";
}

TEST(CameraPose, SeesWhatIsInsideItsLensFromTheMatrixInUse)
{
    // The reset lens is 90 degrees wide, so at 20 ahead the side edge lies 20 away and 15 is
    // inside; at 10 ahead it lies 10 away and 30 is outside.
    CameraPose pose;
    pose.matrix = SkewFrame();
    const Vector4 eye = pose.matrix.rows[3];
    const Vector4 right = pose.matrix.rows[0];
    const Vector4 forward = pose.matrix.rows[2];
    auto at = [&](float ahead, float aside)
    {
        return Vector4{eye.x + forward.x * ahead + right.x * aside, eye.y + forward.y * ahead + right.y * aside,
                       eye.z + forward.z * ahead + right.z * aside, 0.0f};
    };
    struct Case
    {
        const char* name;
        float ahead, aside;
        bool seen;
    } const cases[] = {
        {"ahead", 20.0f, 0.0f, true},
        {"ahead, inside the 45 degrees to the side", 20.0f, 15.0f, true},
        {"ahead, outside the 45 degrees to the side", 10.0f, 30.0f, false},
        {"behind", -20.0f, 0.0f, false},
        {"past the far plane", 15100.0f, 0.0f, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pose.Sees(at(c.ahead, c.aside)), c.seen) << c.name;

    // While the alternate matrix is on, the view is its own: here it looks back the other way.
    pose.alternateMatrix = pose.matrix;
    // Stepping by 2 negates right and forward but not up: a half turn about up, which keeps the
    // frame a proper rotation.
    for (int r = 0; r < 3; r += 2)
        pose.alternateMatrix.rows[r] = Vector4{-pose.matrix.rows[r].x, -pose.matrix.rows[r].y,
                                               -pose.matrix.rows[r].z, 0.0f};
    pose.alternateOn = 1;
    EXPECT_FALSE(pose.Sees(at(20.0f, 0.0f)));
    EXPECT_TRUE(pose.Sees(at(-20.0f, 0.0f)));
}
