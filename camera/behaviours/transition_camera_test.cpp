/*
 * Starts pose transitions, advances them with a stub clock and checks the mixed pose that comes
 * out. SetUp gives each case a new behaviour and two poses that differ in place, yaw, lens and
 * blur, so a result shows which side each member came from. Run covers the clock-driven cases with
 * one Start and one Update; the others call these themselves, attach live behaviours as ends or
 * set the weight from outside. A transition has to be started before Update yields a valid pose.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "camera/behaviours/camera_behaviours.h"

namespace transition_camera_test
{
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

// The step link is a plain function pointer that can capture nothing, so the step it reports lives
// here.
float g_dt = 0.5f;
bool Step(float* dt)
{
    *dt = g_dt;
    return true;
}

// A level view at p turned by yaw: forward (sin, 0, cos).
Matrix44 View(float yaw, const Vector4& p)
{
    Matrix44 m = {};
    // Yaw 0 gives the identity rotation; at 1.5707964 forward becomes +x, and atan2 of forward's x
    // and z gives the yaw back.
    m.rows[0] = {std::cos(yaw), 0.0f, -std::sin(yaw), 0.0f};
    m.rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
    m.rows[2] = {std::sin(yaw), 0.0f, std::cos(yaw), 0.0f};
    m.rows[3] = p;
    return m;
}

class Live final : public CameraBehaviour
{
public:
    // The base Update would reset the pose; doing nothing keeps what the test wrote, even if the
    // transition updates this behaviour.
    void Update() override {}
};

class TransitionCameraTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_dt = 0.5f;
        context = std::make_unique<CameraContext>();
        context->Construct();
        // Construct leaves the active player at -1, so it is set afterwards.
        context->activePlayer = 0;
        context->vehicles.simulationStep = Step;
        t = std::make_unique<TransitionCameraBehaviour>();
        t->Initialise(context.get());
        t->startPose.matrix = View(0.0f, {0.0f, 0.0f, 0.0f, 1.0f});
        t->startPose.fieldOfView = 40.0f;
        t->startPose.blurIntensity = 3.0f;
        t->endPose.matrix = View(1.5707964f, {10.0f, 2.0f, -4.0f, 1.0f});
        t->endPose.fieldOfView = 80.0f;
        t->endPose.blurIntensity = 7.0f;
    }
    void Run(float duration, uint32_t mode, uint8_t external = 0)
    {
        // A duration of 2 with the 0.5 step puts the single Update at weight 0.25.
        t->Start(Vector4{duration, duration, duration, duration}, external, mode);
        t->Update();
    }

    std::unique_ptr<CameraContext> context;
    std::unique_ptr<TransitionCameraBehaviour> t;
};

TEST_F(TransitionCameraTest, AnInactiveTransitionShowsNothing)
{
    EXPECT_EQ(t->mode, 1u);
    t->Update();
    EXPECT_FALSE(t->pose.IsValid());
}

TEST_F(TransitionCameraTest, ModesMixTheStartAndEndPoses)
{
    // The eased weight a quarter in is (1 - cos(pi / 4)) / 2 = 0.14644661, so x is 1.4644661 on
    // the way to 10.
    struct Case
    {
        const char* what;
        float duration; // 0.5 s a frame
        uint32_t mode;
        float w;        // the weight the rows, lens and straight path use
        Vector4 position;
    } cases[] = {
        {"no duration: at the end at once", 0.0f, 1, 1.0f, {10.0f, 2.0f, -4.0f, 1.0f}},
        {"a cut shows the end early", 2.0f, 0, 1.0f, {10.0f, 2.0f, -4.0f, 1.0f}},
        {"linear, a quarter in", 2.0f, 1, 0.25f, {2.5f, 0.5f, -1.0f, 1.0f}},
        {"eased, a quarter in", 2.0f, 2, 0.14644661f, {1.4644661f, 0.29289322f, -0.58578644f, 1.0f}},
    };
    for (const Case& c : cases)
    {
        // The framework ran SetUp once for the whole test; running it again keeps one row's
        // progress and pose out of the next.
        SetUp();
        Run(c.duration, c.mode);
        const CameraPose& p = t->pose;
        ASSERT_TRUE(p.IsValid()) << c.what;
        EXPECT_NEAR(p.matrix.rows[3].x, c.position.x, 1e-4f) << c.what;
        EXPECT_NEAR(p.matrix.rows[3].y, c.position.y, 1e-4f) << c.what;
        EXPECT_NEAR(p.matrix.rows[3].z, c.position.z, 1e-4f) << c.what;
        EXPECT_NEAR(p.fieldOfView, 40.0f + 40.0f * c.w, 1e-3f) << c.what;
        const float yaw = std::atan2(p.matrix.rows[2].x, p.matrix.rows[2].z);
        // The angle itself grows with the weight: 0.3927 at 0.25. Mixing the rows lane by lane
        // would give atan2(0.25, 0.75) = 0.3217.
        EXPECT_NEAR(yaw, 1.5707964f * c.w, 1e-3f) << c.what;
        EXPECT_EQ(p.blurIntensity, 7.0f) << c.what << ": the other members are the end's";
        EXPECT_EQ(p.alternateOn, 0) << c.what;
    }
}

TEST_F(TransitionCameraTest, TheCurvedPathBendsWithTheViewsDirections)
{
    // From the origin to (10, 0, 0), a quarter in: h01 = 0.15625, the tangents 0.140625 - 0.046875 of 5.
    struct Case
    {
        const char* what;
        // The tangents add 0.09375 * 5 = 0.46875 along the forward row. Facing the line this goes
        // on x, 1.5625 + 0.46875 = 2.03125; facing sideways it goes on z and x stays 1.5625.
        float yaw; // both views
        float x;
        float z;
    } cases[] = {
        {"looking along the line: straight", 1.5707964f, 2.03125f, 0.0f},
        {"looking sideways: curved", 0.0f, 1.5625f, 0.46875f},
    };
    for (const Case& c : cases)
    {
        SetUp();
        t->startPose.matrix = View(c.yaw, {0.0f, 0.0f, 0.0f, 1.0f});
        t->endPose.matrix = View(c.yaw, {10.0f, 0.0f, 0.0f, 1.0f});
        Run(2.0f, 3);
        EXPECT_NEAR(t->pose.matrix.rows[3].x, c.x, 1e-4f) << c.what;
        EXPECT_NEAR(t->pose.matrix.rows[3].z, c.z, 1e-4f) << c.what;
        EXPECT_NEAR(t->pose.matrix.rows[3].y, 0.0f, 1e-5f) << c.what;
    }
}

TEST_F(TransitionCameraTest, AModeOutsideTheFiveGivesIdentityAtTheOrigin)
{
    // With modes counted from 0, 5 is the first value past the five.
    Run(2.0f, 5);
    const Matrix44& m = t->pose.matrix;
    EXPECT_EQ(m.rows[0].x, 1.0f);
    EXPECT_EQ(m.rows[1].y, 1.0f);
    EXPECT_EQ(m.rows[2].z, 1.0f);
    EXPECT_EQ(m.rows[2].x, 0.0f);
    EXPECT_EQ(m.rows[3].x, 0.0f);
    EXPECT_EQ(m.rows[3].z, 0.0f);
    EXPECT_EQ(t->pose.fieldOfView, 0.0f);
}

TEST_F(TransitionCameraTest, ALiveEndFollowsItsSourceAndIsItAtWeightOne)
{
    Live gameplay;
    gameplay.pose.matrix = View(-0.5f, {30.0f, 5.0f, 8.0f, 1.0f});
    gameplay.pose.fieldOfView = 70.0f;
    gameplay.pose.blurIntensity = 11.0f;
    t->target = &gameplay;
    t->Start(Vector4{1.0f, 1.0f, 1.0f, 1.0f}, 0, 1);
    t->Update(); // halfway
    // Copied, because the next Update writes over the pose.
    const Vector4 halfway = t->pose.matrix.rows[3];
    // Moved between the two updates, so reaching 40 proves the target is read anew and not kept
    // from Start.
    gameplay.pose.matrix.rows[3] = {40.0f, 5.0f, 8.0f, 1.0f};
    t->Update(); // at the end: the gameplay camera itself
    const CameraPose& p = t->pose;
    EXPECT_NEAR(p.matrix.rows[3].x, 40.0f, 1e-4f);
    EXPECT_NEAR(p.matrix.rows[3].y, 5.0f, 1e-4f);
    EXPECT_NEAR(p.matrix.rows[2].x, std::sin(-0.5f), 1e-4f);
    EXPECT_NEAR(p.fieldOfView, 70.0f, 1e-4f);
    // The live camera's 11 and not the 7 of endPose, which a live target replaces.
    EXPECT_EQ(p.blurIntensity, 11.0f);
    EXPECT_LT(halfway.x, 40.0f);
    EXPECT_TRUE(t->IsDone());
}

TEST_F(TransitionCameraTest, ALiveStartFollowsItsSourceAtWeightZero)
{
    Live current;
    current.pose.matrix = View(0.3f, {-6.0f, 1.0f, 2.0f, 1.0f});
    t->source = &current;
    // The external flag of 1 hands the weight to SetExternalProgress.
    t->Start(Vector4{-1.0f, -1.0f, -1.0f, -1.0f}, 1, 1);
    t->SetExternalProgress(0.0f);
    t->Update();
    EXPECT_NEAR(t->pose.matrix.rows[3].x, -6.0f, 1e-4f);
    EXPECT_NEAR(t->pose.matrix.rows[2].x, std::sin(0.3f), 1e-4f);
}

TEST_F(TransitionCameraTest, AnOutsideWeightTakesTheOtherMembersFromTheSideItMovesFrom)
{
    struct Case
    {
        const char* what;
        float before;
        float after;
        float blur;
    } cases[] = {
        {"rising: the start's", 0.2f, 0.6f, 3.0f},
        {"falling: the end's", 0.6f, 0.2f, 7.0f},
        {"unchanged: neither", 0.4f, 0.4f, 0.0f},
        {"held below 0", 0.0f, -2.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SetUp();
        t->Start(Vector4{-1.0f, -1.0f, -1.0f, -1.0f}, 1, 1);
        t->SetExternalProgress(c.before);
        t->SetExternalProgress(c.after);
        t->Update();
        EXPECT_EQ(t->pose.blurIntensity, c.blur) << c.what;
        // Weights below 0 are held at 0, so going from 0 to -2 counts as no movement and the lens
        // stays at 40.
        const float w = c.after > 0.0f ? c.after : 0.0f;
        EXPECT_NEAR(t->pose.fieldOfView, 40.0f + 40.0f * w, 1e-3f) << c.what;
        // On the clock a step this long would finish the transition at once. The next SetUp
        // restores 0.5.
        g_dt = 100.0f; // the clock does not drive an outside weight
        t->Update();
        EXPECT_FALSE(t->IsDone()) << c.what;
    }
}
} // namespace transition_camera_test
