/*
 * Drives the second view through camera frames over a car whose matrix, motion and sub-model
 * values the test sets, and compares the resulting pose, lean and height average with values
 * worked out separately. The fixture fills the settings and gives the player camera a view; a test
 * then alters the world or the settings, runs frames and reads the view. The height ring, the lean
 * and lastPose carry over between frames within a test, so the number and order of frames decide
 * what is expected. Where the main camera's stored pose is the answer, the frame is run in steps
 * by hand.
 */
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

#include "camera/behaviours/free_camera_test_support.h"

namespace free_camera_test
{
namespace
{
struct SecondViewCameraTest : FreeCameraTest
{
    SecondViewCameraBehaviour& view() { return camera->secondView; }
    void SetUp() override
    {
        FreeCameraTest::SetUp();
        SecondViewSettings& s = camera->secondViewSettings;
        s.offset = {0.3f, 1.2f, -0.5f, 0.3f};
        s.angle = {0.1f, 0.1f, 0.1f, 0.1f};
        s.lens[0] = 55.0f;
        s.lens[1] = 1.5f;
        s.lens[2] = 0.2f;
        s.lens[3] = 900.0f;
        s.lean[0] = {0.02f, 0.02f, 0.02f, 0.02f}; // pitch gain
        s.lean[1] = {0.25f, 0.25f, 0.25f, 0.25f}; // pitch rate
        s.lean[2] = {0.03f, 0.03f, 0.03f, 0.03f}; // roll gain
        s.lean[3] = {0.5f, 0.5f, 0.5f, 0.5f};     // roll rate
        s.placed = 1;
        s.set = 1;
        // The second view runs whether or not any view is current; give the player camera one.
        View(0);
    }
    // The height the eye sits at above the offset, in the car's frame.
    float Height() const
    {
        // Projects the eye's distance from the car onto the car's up axis and takes off offset.y.
        // It equals the averaged height while the lean is zero; a lean would turn the eye and
        // change it.
        const Matrix44& m = world.matrix;
        return Dot3(camera->secondView.pose.matrix.rows[3] - m.rows[3], m.rows[1]) - 1.2f;
    }
};
} // namespace

TEST_F(SecondViewCameraTest, ACarAtRestIsSeenStraightBackFromTheOffset)
{
    Frame();
    const CameraPose& p = view().pose;
    ASSERT_TRUE(p.IsValid());
    const Matrix44& m = world.matrix;
    // The car's frame turned half a turn: x and z reversed.
    const float h = 0.4f; // the mean of sub-model values 0.3 and 0.5
    ExpectNear(p.matrix.rows[3], m.rows[0] * -0.3f + m.rows[1] * (1.2f + h) + m.rows[2] * 0.5f + m.rows[3],
               1e-4f, "eye");
    EXPECT_EQ(p.matrix.rows[3].w, 1.0f);
    // Toward offset + 2 (0, -sin a, cos a): the target is not raised with the eye.
    const float a = 0.1f;
    // With a = 0.1 and h = 0.4, dy is about -0.600 and dz about 1.990, so length is about 2.078.
    // Leaving h out of dy would be right only if the target rose with the eye.
    const float dy = -2.0f * std::sin(a) - h, dz = 2.0f * std::cos(a);
    const float length = std::sqrt(dy * dy + dz * dz);
    ExpectNear(p.matrix.rows[2], m.rows[1] * (dy / length) - m.rows[2] * (dz / length), 1e-5f,
               "looking back");
    ExpectOrthonormal(p.matrix, "second view");
    // A right axis with no part along the car's up axis means the view has no roll relative to the
    // car.
    EXPECT_NEAR(Dot3(p.matrix.rows[0], m.rows[1]), 0.0f, 1e-5f) << "level";
    EXPECT_EQ(p.fieldOfView, 55.0f);
    EXPECT_EQ(p.aspect, 1.5f);
    EXPECT_EQ(p.nearPlane, 0.2f);
    EXPECT_EQ(p.farPlane, 900.0f);
    EXPECT_EQ(p.fitToVerticalOn, 0);
    EXPECT_EQ(view().leanOutput.x, 0.0f);
    EXPECT_EQ(view().leanOutput.z, 0.0f);
    EXPECT_EQ(std::memcmp(&view().lastPose.matrix, &p.matrix, sizeof p.matrix), 0);
    // The main camera's output is not the second view.
    EXPECT_NE(camera->pose.matrix.rows[3].x, p.matrix.rows[3].x);
}

TEST_F(SecondViewCameraTest, TheHeightIsTheMeanOfTheSamplesSoFar)
{
    // Sample n (from 1) is n: the mean over the first eight frames divides by n, then the ring
    // keeps the last eight.
    const float expected[] = {1.0f, 1.5f, 2.0f, 2.5f, 3.0f, 3.5f, 4.0f, 4.5f, 5.5f, 6.5f};
    for (int n = 0; n < 10; ++n)
    {
        // The two values lie 0.25 either side of n + 1, so reading just one of them, or adding
        // without halving, would miss the expected height.
        world.subModel[0] = float(n + 1) - 0.25f;
        world.subModel[1] = float(n + 1) + 0.25f;
        Frame();
        EXPECT_NEAR(Height(), expected[n], 1e-4f) << n + 1;
    }
}

TEST_F(SecondViewCameraTest, TheLeanSettlesOnTheMotionWithoutSwingingPast)
{
    world.motion = {2.0f, -3.0f, 5.0f, 0.0f};
    // The pitch follows motion.y and the roll the negated motion.x, giving targets of -0.06 and
    // -0.06. The first frame from rest reaches -0.015 and -0.03. motion.z is nonzero to show that
    // it plays no part.
    const float pitch = -3.0f * 0.02f, roll = -2.0f * 0.03f;
    Frame();
    EXPECT_NEAR(view().leanOutput.x, pitch * 0.25f, 1e-7f);
    EXPECT_NEAR(view().leanOutput.z, roll * 0.5f, 1e-7f);
    EXPECT_EQ(view().leanOutput.y, 0.0f);
    float lastX = view().leanOutput.x, lastZ = view().leanOutput.z;
    // Both targets are negative, so the lean must keep falling and never pass below them. The
    // slower one, pitch, keeps 0.75 of its gap per frame, and after 81 frames what is left is far
    // below the 1e-6 tolerance.
    for (int frame = 0; frame < 80; ++frame)
    {
        Frame();
        const Vector4& l = view().leanOutput;
        ASSERT_LE(l.x, lastX + 1e-9f) << frame;
        ASSERT_GE(l.x, pitch - 1e-7f) << frame;
        ASSERT_LE(l.z, lastZ + 1e-9f) << frame;
        ASSERT_GE(l.z, roll - 1e-7f) << frame;
        lastX = l.x;
        lastZ = l.z;
    }
    EXPECT_NEAR(lastX, pitch, 1e-6f);
    EXPECT_NEAR(lastZ, roll, 1e-6f);
    // The lean turns the whole local frame, the eye with it.
    Matrix44 local;
    // Rebuilds the local frame from the fixture's offset, angle and the resting height of 0.4,
    // then leans it by the settled values. The checks below map it to the world by negating x and
    // z.
    CameraMath::BuildLookFrameYUp(
        local, Vector4{0.3f, 1.2f + 0.4f, -0.5f, 0.3f},
        Vector4{0.3f, 1.2f - 2.0f * std::sin(0.1f), -0.5f + 2.0f * std::cos(0.1f), 0.3f});
    ko::math::vpu::Matrix44RotateByEuler(local, Vector4{view().lean.x, 0.0f, view().lean.z, 0.0f});
    const Matrix44& m = world.matrix;
    const Vector4& e = local.rows[3];
    ExpectNear(view().pose.matrix.rows[3], m.rows[0] * -e.x + m.rows[1] * e.y + m.rows[2] * -e.z + m.rows[3],
               1e-4f, "leaning eye");
    const Vector4& f = local.rows[2];
    ExpectNear(view().pose.matrix.rows[2], m.rows[0] * -f.x + m.rows[1] * f.y + m.rows[2] * -f.z, 1e-5f,
               "leaning forward");
    ExpectOrthonormal(view().pose.matrix, "leaning");
}

TEST_F(SecondViewCameraTest, OutOfTheVehicleWorldItNeitherLeansNorRises)
{
    world.motion = {2.0f, -3.0f, 0.0f, 0.0f};
    Frame();
    ASSERT_NE(view().lean.x, 0.0f);
    // Taken after one fed frame, so that a sample pushed while out of the vehicle world would show
    // as a higher count.
    const float count = view().heightAverage.count.x;
    world.inWorld = false;
    Frame();
    EXPECT_EQ(view().lean.x, 0.0f);
    EXPECT_EQ(view().lean.z, 0.0f);
    EXPECT_EQ(view().heightAverage.count.x, count) << "the average is not fed";
    EXPECT_NEAR(Height(), 0.0f, 1e-4f);
    EXPECT_TRUE(view().pose.IsValid());
}

TEST_F(SecondViewCameraTest, SwitchedOffItFreezesWithoutACarItShowsTheMainCamera)
{
    Frame();
    const CameraPose last = view().pose;
    camera->secondViewSettings.placed = 0;
    // The car is moved so that a recomputed pose would differ from the frozen one; with the car
    // still, the comparison would pass either way.
    world.matrix.rows[3].x += 10.0f;
    Frame();
    EXPECT_EQ(std::memcmp(&view().pose.matrix, &last.matrix, sizeof last.matrix), 0) << "placed 0";
    EXPECT_TRUE(view().pose.IsValid());
    camera->secondViewSettings.placed = 1;
    camera->secondViewSettings.set = 0;
    Frame();
    EXPECT_EQ(std::memcmp(&view().pose.matrix, &last.matrix, sizeof last.matrix), 0) << "set 0";
    camera->secondViewSettings.set = 1;
    struct Case
    {
        const char* what;
        int32_t target;
        bool active;
    };
    const Case cases[] = {{"no target", -1, true}, {"car inactive", kCar, false}};
    for (const Case& c : cases)
    {
        context->targetCar = c.target;
        world.active = c.active;
        // Copied before the update, because this is the pose the view should take over, and
        // storedPose[0] is overwritten further down.
        const CameraPose stored = context->storedPose[0];
        camera->Update();
        EXPECT_EQ(std::memcmp(&view().pose.matrix, &stored.matrix, sizeof stored.matrix), 0) << c.what;
        EXPECT_EQ(view().pose.fieldOfView, stored.fieldOfView) << c.what;
        // The rest of the frame is finished by hand, and storedPose[0] is refreshed from the main
        // camera, so the next case starts from a current stored pose.
        inbox->list.Reset();
        camera->PostUpdate();
        context->storedPose[0].Copy(camera->pose);
        context->targetCar = kCar;
        world.active = true;
    }
    // Before any full update the switched-off view has no pose.
    camera->secondView.Initialise(context.get(), &camera->secondViewSettings);
    camera->secondViewSettings.placed = 0;
    camera->secondView.Update();
    EXPECT_FALSE(view().pose.IsValid());
}

TEST_F(SecondViewCameraTest, InitialiseAfterUseStartsAfresh)
{
    world.motion = {2.0f, -3.0f, 0.0f, 0.0f};
    for (int frame = 0; frame < 3; ++frame)
        Frame();
    camera->secondView.Initialise(context.get(), &camera->secondViewSettings);
    EXPECT_EQ(view().settings, &camera->secondViewSettings);
    EXPECT_EQ(view().lean.x, 0.0f);
    EXPECT_EQ(view().leanOutput.z, 0.0f);
    EXPECT_EQ(view().heightAverage.count.x, 0.0f);
    EXPECT_FALSE(view().lastPose.IsValid());
    world.subModel[0] = world.subModel[1] = 2.0f;
    world.motion = {};
    // Set by hand so that the check below proves Update clears it.
    view().disabled = 1;
    Frame();
    // Had the three earlier samples of 0.4 survived, the mean would be (3 * 0.4 + 2) / 4 = 0.8
    // instead of 2.
    EXPECT_NEAR(Height(), 2.0f, 1e-4f) << "one sample";
    EXPECT_EQ(view().disabled, 0);
    // A vehicle world that publishes no sub-model values raises the eye by nothing.
    context->vehicles.carSubModelValue = nullptr;
    camera->secondView.Initialise(context.get(), &camera->secondViewSettings);
    Frame();
    EXPECT_NEAR(Height(), 0.0f, 1e-4f);
    // The missing values count as 0, and that 0 is still pushed as a sample.
    EXPECT_EQ(view().heightAverage.count.x, 1.0f);
}
} // namespace free_camera_test
