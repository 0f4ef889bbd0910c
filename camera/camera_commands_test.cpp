/*
 * Posts commands into a player camera's inbox and checks the behaviour and state they lead to. The
 * tests repeat one cycle: post, Drain, compare, where commands posted between two Drains count as
 * one frame. No behaviour is updated here, so poses hold what a test or a command wrote into them.
 * Two indices carry most of the checks: the current behaviour, and the one to return to when a
 * special camera ends.
 */
#include "camera/camera_entity_module.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>

namespace
{
struct CameraCommandTest : ::testing::Test
{
    // The camera keeps plain pointers to the inbox and the context, so both are declared before it
    // and destroyed after it.
    std::unique_ptr<CameraEntityInbox> inbox = std::make_unique<CameraEntityInbox>();
    std::unique_ptr<CameraContext> context = std::make_unique<CameraContext>();
    std::unique_ptr<PlayerCamera> camera = std::make_unique<PlayerCamera>();

    void SetUp() override
    {
        context->Construct();
        context->activePlayer = 0;
        camera->Initialise(context.get());
        camera->links.inbox = inbox.get();
    }
    template <class T> T Make(uint32_t kind, uint32_t player = 0)
    {
        // Zero-filled, so what a test leaves unset reads as off or not given: a transition without
        // from and to, or an authored camera command with start 0.
        T c{};
        c.header = ModuleCommandHeader(kind);
        c.player = player;
        return c;
    }
    // A null result fails the test here; otherwise a command that was never queued would look like
    // one the camera ignored.
    template <class T> void Post(const T& c) { ASSERT_NE(inbox->PostCopy(&c, sizeof c), nullptr); }
    void View(int32_t v, uint32_t player = 0)
    {
        auto c = Make<CameraViewModeCommand>(kCameraSetViewMode, player);
        c.viewMode = v;
        Post(c);
    }
    void Flag(uint32_t kind, uint8_t on)
    {
        auto c = Make<CameraFlagCommand>(kind);
        c.on = on;
        Post(c);
    }
    void Drain()
    {
        camera->ProcessCommands();
        // Emptied as the module does at the end of its own Update, so the next Drain sees just
        // what was posted since.
        inbox->list.Reset();
    }
};
} // namespace

TEST_F(CameraCommandTest, ViewsMapToTheDrivingBehaviours)
{
    View(-1);
    Drain();
    EXPECT_EQ(camera->currentIndex, -1) << "-1 with nothing current is ignored";
    EXPECT_EQ(camera->returnIndex, -1);
    // Pairs of the posted view and the behaviour index it selects: view 0 gives 4, 1 gives 5 and 2
    // gives 6.
    const int32_t cases[][2] = {{0, 4}, {1, 5}, {2, 6}};
    for (const auto& c : cases)
    {
        View(c[0]);
        Drain();
        EXPECT_EQ(camera->currentIndex, c[1]) << c[0];
        EXPECT_EQ(camera->returnIndex, c[1]);
    }
    // Outside -1..2: ignored.
    View(3);
    View(-7);
    Drain();
    EXPECT_EQ(camera->currentIndex, 6);
    EXPECT_EQ(camera->returnIndex, 6);
    // Two in one frame: the second wins.
    View(0);
    View(1);
    Drain();
    EXPECT_EQ(camera->currentIndex, 5);
    EXPECT_EQ(context->cameraChanged[0], 1);
}

TEST_F(CameraCommandTest, OtherPlayersAndUnknownKindsAreSkipped)
{
    // A valid view, but for player 1, while this camera serves player 0.
    View(1, 1);
    auto unknown = Make<CameraViewModeCommand>(17);
    // View 0 would select behaviour 4 if the command's kind were not looked at.
    unknown.viewMode = 0;
    Post(unknown);
    Drain();
    EXPECT_EQ(camera->currentIndex, -1);
    // Still the 0 that Construct wrote, so neither command counted as a change of view.
    EXPECT_EQ(context->cameraChanged[0], 0);
}

TEST_F(CameraCommandTest, ViewsWhileThePhotoCameraIsOnWaitForItsEnd)
{
    View(0);
    Drain();
    Flag(kCameraPhoto, 1);
    Drain();
    EXPECT_EQ(camera->currentIndex, 1);
    EXPECT_EQ(camera->photoOn, 1);
    // Both views reach just the return index, first 6 and then 5, while the photo camera stays
    // current.
    View(2);
    View(1);
    Drain();
    EXPECT_EQ(camera->currentIndex, 1) << "a special camera is on";
    EXPECT_EQ(camera->returnIndex, 5);
    Flag(kCameraPhoto, 0);
    Drain();
    EXPECT_EQ(camera->photoOn, 0);
    EXPECT_EQ(camera->currentIndex, 5) << "the last posted view";
    Flag(kCameraOverhead, 1);
    Drain();
    EXPECT_EQ(camera->currentIndex, 0);
    EXPECT_EQ(camera->overheadOn, 1);
}

TEST_F(CameraCommandTest, TheAuthoredCameraOnPausedAndOff)
{
    View(0);
    Drain();
    auto on = Make<CameraTakCommand>(kCameraTak);
    on.start = 1;
    // Take 0 names no take, so the command leaves the view alone and just stores the time flag.
    on.take = 0;
    on.timeFrozen = 1;
    Post(on);
    Drain();
    EXPECT_EQ(camera->currentIndex, 4) << "take 0 only pauses";
    EXPECT_EQ(camera->tak.timeFrozen, 1);
    EXPECT_EQ(camera->tak.takeNumber, 0u);
    // The command object is used again, so start is still 1 and this take really begins.
    on.take = 9;
    on.timeFrozen = 0;
    on.avoidance = 1;
    Post(on);
    Drain();
    EXPECT_EQ(camera->currentIndex, 7);
    EXPECT_EQ(camera->tak.takeNumber, 9u);
    EXPECT_EQ(camera->tak.avoidance, 1);
    EXPECT_EQ(camera->tak.playing, 1);
    // A new zeroed command has start 0, which ends the take and goes back to the return index, 4.
    auto off = Make<CameraTakCommand>(kCameraTak);
    Post(off);
    Drain();
    EXPECT_EQ(camera->currentIndex, 4);
    EXPECT_EQ(camera->tak.takeNumber, 0u);
    EXPECT_EQ(camera->tak.playing, 0);
}

TEST_F(CameraCommandTest, TransitionsFromLiveAndGivenPoses)
{
    View(2);
    Drain();
    // Written by hand, as no Update fills it here; the start pose must copy it.
    camera->internal2.pose.matrix.rows[3] = {1.0f, 2.0f, 3.0f, 1.0f};
    auto t = Make<CameraTransitionCommand>(kCameraTransition);
    t.duration = 2.0f;
    // Neither end is given, so both are live: the source is the current behaviour. The mode is
    // stored as it comes, even one past the five that mix poses.
    t.mode = 5;
    Post(t);
    Drain();
    EXPECT_EQ(camera->currentIndex, 11);
    EXPECT_EQ(camera->transition.source, &camera->internal2);
    EXPECT_EQ(camera->transition.target, &camera->internal2) << "the return behaviour";
    EXPECT_EQ(camera->transition.startPose.matrix.rows[3].y, 2.0f);
    EXPECT_EQ(camera->transition.rate, 0.5f);
    EXPECT_EQ(camera->transition.mode, 5u);
    EXPECT_FALSE(camera->transition.IsDone());

    // Given end, zero duration: done at once.
    t.to.present = 1;
    t.to.position = {10.0f, 0.0f, 0.0f, 1.0f};
    t.to.direction = {0.0f, 0.0f, 1.0f, 0.0f};
    // The transition counts as finished straight from the command, without an Update. A given end
    // also clears the live target of the earlier command.
    t.duration = 0.0f;
    Post(t);
    Drain();
    EXPECT_EQ(camera->transition.target, nullptr);
    EXPECT_EQ(camera->transition.endPose.matrix.rows[3].x, 10.0f);
    EXPECT_TRUE(camera->transition.endPose.IsValid());
    EXPECT_TRUE(camera->transition.IsDone());

    // Kind 3 moves the end only while the transition runs.
    auto at = Make<CameraTransitionLocationCommand>(kCameraSetTransitionLocation);
    at.location.position = {-4.0f, 0.0f, 0.0f, 1.0f};
    at.location.direction = {1.0f, 0.0f, 0.0f, 0.0f};
    Post(at);
    Drain();
    EXPECT_EQ(camera->transition.endPose.matrix.rows[3].x, -4.0f);
    // Leaving the transition makes the next location command void: the end keeps -4 although -9 is
    // posted.
    camera->SetBehaviour(4);
    at.location.position.x = -9.0f;
    Post(at);
    Drain();
    EXPECT_EQ(camera->transition.endPose.matrix.rows[3].x, -4.0f);
}

TEST_F(CameraCommandTest, AGivenEndKeepsTheCurrentViewsLensAndARestartBeginsAtZero)
{
    View(1);
    Drain();
    // Distinctive values, so a match shows they were copied from the current view; the command
    // itself sets place and direction.
    camera->internal1.pose.fieldOfView = 47.5f;
    camera->internal1.pose.farPlane = 812.0f;
    auto t = Make<CameraTransitionCommand>(kCameraTransition);
    t.to.present = 1;
    t.to.position = {-2.0f, 6.0f, 9.0f, 1.0f};
    t.to.direction = {0.6f, 0.0f, 0.8f, 0.0f};
    t.duration = 4.0f;
    Post(t);
    Drain();
    EXPECT_EQ(camera->transition.endPose.fieldOfView, 47.5f) << "the end starts from the view it leaves";
    EXPECT_EQ(camera->transition.endPose.farPlane, 812.0f);
    EXPECT_EQ(camera->transition.endPose.matrix.rows[3].z, 9.0f);
    EXPECT_EQ(camera->transition.endPose.matrix.rows[2].x, 0.6f);
    EXPECT_EQ(camera->transition.progress, 0.0f);
    EXPECT_EQ(camera->transition.rate, 0.25f);

    // A finished transition started again runs from the beginning.
    camera->transition.progress = 1.0f;
    // The duration is read from lane x: 1 / 8 gives the rate 0.125 although the other lanes are 0.
    camera->transition.Start({8.0f, 0.0f, 0.0f, 0.0f}, 0, 0);
    EXPECT_EQ(camera->transition.progress, 0.0f);
    EXPECT_EQ(camera->transition.rate, 0.125f);
    EXPECT_FALSE(camera->transition.IsDone());
}

TEST_F(CameraCommandTest, ATransitionBeforeAnyViewEndsWhereItStarts)
{
    // With no behaviour current there is no live pose to end on, so the end becomes a copy of the
    // given start.
    auto t = Make<CameraTransitionCommand>(kCameraTransition);
    t.from.present = 1;
    t.from.position = {3.0f, 4.0f, 5.0f, 1.0f};
    t.from.direction = {0.0f, 0.0f, 1.0f, 0.0f};
    t.duration = -1.0f;
    Post(t);
    Drain();
    EXPECT_EQ(camera->currentIndex, 11);
    EXPECT_EQ(camera->transition.target, nullptr);
    EXPECT_EQ(camera->transition.endPose.matrix.rows[3].z, 5.0f);
    EXPECT_EQ(camera->transition.external, 1) << "a negative duration waits for the external progress";
    EXPECT_FALSE(camera->transition.IsDone());
}

TEST_F(CameraCommandTest, LocationsNearThePolesTakeAnotherUp)
{
    struct Case
    {
        KoMathVPU::Vector4 f;
        KoMathVPU::Vector4 up;
    };
    // About 0.01414, the x that gives a direction with y 0.9999 unit length. It is not quite
    // vertical, yet must be handled like the pole itself.
    const float s = std::sqrt(1.0f - 0.9999f * 0.9999f);
    const Case cases[] = {
        {{0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f, 0.0f}},
        {{0.0f, -1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}},
        {{s, 0.9999f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f, 0.0f}},
    };
    for (const Case& c : cases)
    {
        CameraPose pose;
        CameraLocation::ToPose(pose, {1.0f, 2.0f, 3.0f, 1.0f}, c.f);
        EXPECT_TRUE(pose.IsValid());
        EXPECT_NEAR(pose.matrix.rows[1].x, c.up.x, 2e-2f);
        EXPECT_NEAR(pose.matrix.rows[1].z, c.up.z, 2e-2f) << c.f.y;
        EXPECT_EQ(pose.matrix.rows[2].y, c.f.y);
        EXPECT_EQ(pose.matrix.rows[3].z, 3.0f);
    }
    // Away from the poles the up row comes from the world's y axis, so a level direction gives
    // exactly that.
    CameraPose level;
    CameraLocation::ToPose(level, {0.0f, 0.0f, 0.0f, 1.0f}, {0.6f, 0.0f, 0.8f, 0.0f});
    EXPECT_NEAR(level.matrix.rows[1].y, 1.0f, 1e-6f);
}

TEST_F(CameraCommandTest, FinishLineNeedsATriggerTheDataHolds)
{
    View(0);
    Drain();
    // Stands in for the trigger data and knows a single trigger, number 4. It returns false for
    // others and leaves the outputs untouched, as with 99 below.
    camera->links.triggerPlacement = [](uint32_t trigger, KoMathVPU::Vector4* p, KoMathVPU::Vector4* a)
    {
        if (trigger != 4)
            return false;
        *p = {50.0f, 0.0f, 0.0f, 1.0f};
        *a = {0.0f, 0.0f, 1.0f, 0.0f};
        return true;
    };
    auto c = Make<CameraFinishLineCommand>(kCameraFinishLine);
    c.trigger = 99;
    c.on = 1;
    Post(c);
    Drain();
    EXPECT_EQ(camera->currentIndex, 4) << "no such trigger";
    c.trigger = 4;
    Post(c);
    Drain();
    EXPECT_EQ(camera->currentIndex, 2);
    // The camera stands 30 back along the trigger's axis and 4 above it: from the origin's z and y
    // that is -30 and 4.
    EXPECT_FLOAT_EQ(camera->finishLine.placement.rows[3].z, -30.0f);
    EXPECT_FLOAT_EQ(camera->finishLine.placement.rows[3].y, 4.0f);
    c.on = 0;
    Post(c);
    Drain();
    EXPECT_EQ(camera->currentIndex, 4);
}

TEST_F(CameraCommandTest, FovOverrideTakeContextSnapAndReturn)
{
    auto fov = Make<CameraFovCommand>(kCameraFov);
    fov.on = 1;
    fov.fieldOfView = 42.0f;
    Post(fov);
    // Just the address is compared; the camera has to store the pointer as given.
    int token = 0;
    auto ctx = Make<CameraTakeContextCommand>(kCameraTakeContext);
    ctx.takeContext = &token;
    Post(ctx);
    Post(Make<CameraPlayerCommand>(kCameraSnapBehindCar));
    Drain();
    EXPECT_EQ(camera->fovOverrideOn, 1);
    EXPECT_EQ(camera->fovOverride, 42.0f);
    EXPECT_EQ(camera->tak.takeContext, &token);
    // The snap marks the chase view even though no view is current yet.
    EXPECT_EQ(camera->chase.cut, 1);
    View(1);
    Drain();
    // Set directly and not by a command, so the return index keeps the 5 from the view command and
    // both returns below have somewhere to go.
    camera->SetBehaviour(3);
    Post(Make<CameraPlayerCommand>(kCameraReturn));
    Drain();
    EXPECT_EQ(camera->currentIndex, 5);
    camera->SetBehaviour(3);
    Post(Make<CameraPlayerCommand>(kCameraEndSequence));
    Drain();
    EXPECT_EQ(camera->currentIndex, 5) << "ending no sequence still returns";
}

TEST_F(CameraCommandTest, TakeListCountIsClampedToItsSixtyFourEntries)
{
    auto list = std::make_unique<CameraTakeListCommand>();
    list->header = ModuleCommandHeader(kCameraTakeList);
    list->player = 0;
    for (uint32_t i = 0; i < CameraTakeListCommand::kEntries; ++i)
    {
        // Each entry carries its own number, so the last one can be recognised after the copy.
        list->entries[i].data[0] = uint8_t(i);
        list->entries[i].flag = uint8_t(i & 1);
    }
    struct Case
    {
        int32_t count;
        uint32_t kept;
    };
    // Negative counts become 0 and counts above 64 become 64.
    const Case cases[] = {{3, 3}, {0, 0}, {-5, 0}, {64, 64}, {1000, 64}};
    for (const Case& c : cases)
    {
        // Puts an entry in the list before each command, so a count of 0 or -5 has to empty it and
        // not merely add nothing.
        camera->tak.AddTake(list->entries[0].data, 0);
        list->count = c.count;
        ASSERT_NE(inbox->PostCopy(list.get(), sizeof *list), nullptr);
        Drain();
        EXPECT_EQ(camera->tak.takeCount, c.kept) << c.count;
    }
    // The last case keeps all 64 entries, so index 63 holds number 63 and flag 63 & 1 = 1.
    EXPECT_EQ(camera->tak.takes[63].data[0], 63);
    EXPECT_EQ(camera->tak.takes[63].flag, 1);
}

TEST_F(CameraCommandTest, CarSelectAndBoundCameras)
{
    View(0);
    Drain();
    auto select = std::make_unique<CameraCarSelectCommand>();
    select->header = ModuleCommandHeader(kCameraUseCarSelect);
    select->word = 77;
    ASSERT_NE(inbox->PostCopy(select.get(), sizeof *select), nullptr);
    Drain();
    EXPECT_EQ(camera->currentIndex, 10);
    EXPECT_EQ(camera->carSelect.car, -1) << "77 names no race car: the orbit centres on the origin";
    // Posted while car select is already current: the car must still change.
    select->word = 5;
    ASSERT_NE(inbox->PostCopy(select.get(), sizeof *select), nullptr);
    Drain();
    EXPECT_EQ(camera->carSelect.car, 5);
    auto bound = std::make_unique<CameraBoundCommand>();
    bound->header = ModuleCommandHeader(kCameraUseBound);
    // The two values differ, so swapping the position and target flags would show.
    bound->first = 1;
    bound->second = 0;
    ASSERT_NE(inbox->PostCopy(bound.get(), sizeof *bound), nullptr);
    Drain();
    EXPECT_EQ(camera->currentIndex, 8);
    EXPECT_EQ(camera->bound.positionReadOnce, 1);
    EXPECT_EQ(camera->bound.targetReadOnce, 0);
    EXPECT_EQ(camera->bound.overridePresent, 0) << "the command binds no third path";
}
