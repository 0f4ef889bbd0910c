#include "graphics/effect_camera_history.h"

#include <gtest/gtest.h>

#include <cmath>

#include "effects/postfx/motion_blur_state.h"
#include "effects/quon_context.h"
#include "render/packets/render_camera.h"

namespace effect_camera_history_test
{
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

Vector4 Times(const Vector4& p, const Matrix44& m)
{
    const Vector4* r = m.rows;
    return {p.x * r[0].x + p.y * r[1].x + p.z * r[2].x + r[3].x, p.x * r[0].y + p.y * r[1].y + p.z * r[2].y + r[3].y,
            p.x * r[0].z + p.y * r[1].z + p.z * r[2].z + r[3].z, p.x * r[0].w + p.y * r[1].w + p.z * r[2].w + r[3].w};
}

// A camera at `at`, turned `yaw` radians about the up axis and pitched down a little.
RenderCamera CameraAt(const Vector4& at, float yaw)
{
    RenderCamera camera{};
    camera.InitializeDefault();
    const float c = std::cos(yaw), s = std::sin(yaw), cp = std::cos(0.2f), sp = std::sin(0.2f);
    Matrix44 world;
    world.rows[0] = {c, 0.0f, -s, 0.0f};
    world.rows[1] = {s * sp, cp, c * sp, 0.0f};
    world.rows[2] = {s * cp, -sp, c * cp, 0.0f};
    world.rows[3] = {at.x, at.y, at.z, 1.0f};
    camera.SetWorldMatrix(world);
    return camera;
}

void ExpectClip(const Vector4& got, const Vector4& want, const char* what)
{
    EXPECT_NEAR(got.x, want.x, 1e-3f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-3f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-3f) << what;
    EXPECT_NEAR(got.w, want.w, 1e-3f) << what;
}

// The history the effects read puts a world point where the scene's camera of that frame does,
// the current frame first and the one before it next, with the frames' times.
TEST(EffectCameraHistory, EachMatrixTakesAPointWhereTheScenesCameraOfItsFrameDoes)
{
    const RenderCamera first = CameraAt({13.0f, 2.0f, -20.0f, 1.0f}, 2.9f);
    const RenderCamera second = CameraAt({13.5f, 2.1f, -21.0f, 1.0f}, 2.95f);
    MotionBlurState blur{};
    blur.Initialise();
    blur.Update(first.cameraToWorld, first.projection, 1.0f / 30.0f, 1, true);
    blur.Update(second.cameraToWorld, second.projection, 1.0f / 60.0f, 1, false);
    QuonCameraBlock block{};
    EffectCameraHistory(blur, block);
    // Points ahead of both cameras, left and right of their axes, high and low.
    const Vector4 points[] = {{10.0f, 15.0f, -50.0f, 1.0f}, {20.0f, 0.0f, -35.0f, 1.0f}, {5.0f, 4.0f, -60.0f, 1.0f}};
    for (const Vector4& p : points)
    {
        ExpectClip(Times(p, block.matrices[0]), Times(p, second.viewProjection), "this frame");
        ExpectClip(Times(p, block.matrices[1]), Times(p, first.viewProjection), "the frame before");
    }
    EXPECT_FLOAT_EQ(block.values[0], 1.0f / 60.0f);
    EXPECT_FLOAT_EQ(block.values[1], 1.0f / 30.0f);
}
} // namespace effect_camera_history_test
