/*
 * Checks the player camera's switching, update order and choice of output pose, and then single
 * behaviours on their own. The fixture gives each of its tests a new context and an initialised
 * camera; tests put recorders into the behaviour table, write poses straight into behaviours, or
 * fill the links with lambdas. Behaviour tests build the object alone and feed it hand-made
 * records whose offsets are chosen at the edge of what is accepted. Views are named by their table
 * numbers, such as 4 for chase and 5 and 6 for the in-car views.
 */
#include "camera/player_camera.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "camera/camera_sequence_test_support.h"
#include "platform/virtual_memory.h"
#include "resource/binding/binding_test_fixture.h"

namespace
{
// A behaviour that records the calls it gets, standing in at a table index.
class Recorder final : public CameraBehaviour
{
public:
    // The log is borrowed and shared, so the order of calls between several recorders can be
    // compared in one list.
    explicit Recorder(std::vector<std::string>* log, const char* name) : m_log(log), m_name(name) {}
    void Update() override
    {
        // The base update still runs, so the recorder adds to the default behaviour and does not
        // replace it.
        CameraBehaviour::Update();
        m_log->push_back(m_name + ".Update");
    }
    void PostUpdate() override { m_log->push_back(m_name + ".PostUpdate"); }
    void Enter() override { m_log->push_back(m_name + ".Enter"); }
    void Exit() override { m_log->push_back(m_name + ".Exit"); }

private:
    std::vector<std::string>* m_log;
    std::string m_name;
};

// The context is declared before the camera and so is destroyed after it, which matters because
// the camera and its behaviours keep a pointer to it.
struct PlayerCameraTest : ::testing::Test
{
    std::unique_ptr<CameraContext> context = std::make_unique<CameraContext>();
    std::unique_ptr<PlayerCamera> camera = std::make_unique<PlayerCamera>();

    void SetUp() override
    {
        context->Construct();
        // Player 0 is why the tests below write their stored pose to storedPose[0].
        context->activePlayer = 0;
        camera->Initialise(context.get());
    }

    // Only x varies, so it tells which source a pose came from. The field of view of 55 differs
    // from the 90 of a reset pose.
    static CameraPose ValidPose(float x)
    {
        CameraPose p;
        p.matrix.rows[3] = {x, 2.0f, 3.0f, 1.0f};
        p.fieldOfView = 55.0f;
        p.flags = CameraPose::kValid;
        return p;
    }
};
} // namespace

TEST_F(PlayerCameraTest, InitialiseFillsTheTableAndStartsWithNoBehaviour)
{
    // The order is the contract here: it must match the index enum, because commands and tests
    // select views by number.
    const CameraBehaviour* expected[13] = {
        &camera->overhead,  &camera->photo,      &camera->finishLine, &camera->idle,  &camera->chase,
        &camera->internal1, &camera->internal2,  &camera->tak,        &camera->bound, &camera->hold,
        &camera->carSelect, &camera->transition, &camera->secondView};
    for (int i = 0; i < 13; ++i)
    {
        EXPECT_EQ(camera->behaviours[i], expected[i]) << i;
        EXPECT_EQ(camera->behaviours[i]->context, context.get()) << i;
    }
    EXPECT_EQ(camera->current, nullptr);
    EXPECT_EQ(camera->currentIndex, -1);
    EXPECT_EQ(camera->returnIndex, -1);
    EXPECT_EQ(camera->tak.blendSource, &camera->chase);
    EXPECT_EQ(camera->chase.settings, &camera->chaseSettings);
    EXPECT_EQ(camera->internal1.settings, &camera->internal1Settings);
    EXPECT_EQ(camera->internal2.settings, &camera->internal2Settings);
    EXPECT_EQ(camera->secondView.settings, &camera->secondViewSettings);
    EXPECT_EQ(camera->sequences.takeBehaviour, &camera->tak);
    EXPECT_EQ(camera->sequences.boundBehaviour, &camera->bound);
    EXPECT_EQ(camera->sequences.spareBehaviour, &camera->hold);
    EXPECT_EQ(camera->sequences.shownItem, -1);
    // The flags are joined with a bitwise or, so a single one left set fails the check.
    EXPECT_EQ(camera->photoOn | camera->overheadOn | camera->fovOverrideOn, 0);
}

TEST_F(PlayerCameraTest, SetBehaviourExitsAndEntersEvenTheCurrentOne)
{
    std::vector<std::string> log;
    Recorder a(&log, "a"), b(&log, "b");
    camera->behaviours[4] = &a;
    camera->behaviours[5] = &b;
    camera->SetBehaviour(4);
    EXPECT_EQ(camera->current, &a);
    // Cleared by hand so that the next check proves that choosing the current view again marks a
    // change.
    camera->changed = 0;
    camera->SetBehaviour(4);
    EXPECT_EQ(camera->changed, 1);
    camera->SetBehaviour(5);
    camera->SetBehaviour(-1);
    EXPECT_EQ(camera->current, nullptr);
    EXPECT_EQ(camera->currentIndex, -1);
    // The second choice of 4 gives the a.Exit and a.Enter in the middle; the choice of -1 exits b
    // and enters nothing.
    EXPECT_EQ(log, (std::vector<std::string>{"a.Enter", "a.Exit", "a.Enter", "a.Exit", "b.Enter", "b.Exit"}));
}

TEST_F(PlayerCameraTest, SetBehaviourEndsARunningSequence)
{
    sequence_test::LowSequence data(3, {});
    camera->sequences.Start(data.Handle());
    // Set by hand so the last check can tell a cleared failure from one that never happened.
    camera->sequences.failed = 1;
    ASSERT_TRUE(camera->sequences.IsRunning());
    camera->SetBehaviour(4);
    EXPECT_FALSE(camera->sequences.IsRunning());
    EXPECT_EQ(camera->sequences.failed, 0);
}

TEST_F(PlayerCameraTest, InternalViewsAndTheirAudioSet)
{
    // Takes in no view (-1) and both ends of the table; each index other than 5 and 6 must give
    // the exterior set.
    const int32_t cases[] = {-1, 0, 4, 5, 6, 7, 12};
    for (int32_t index : cases)
    {
        camera->SetBehaviour(index);
        const bool inside = index == 5 || index == 6;
        EXPECT_EQ(camera->IsInternalDrivingCam(), inside) << index;
        EXPECT_EQ(camera->GetAudioSet(), inside ? &GetInteriorCameraAudioSet() : &GetExteriorCameraAudioSet())
            << index;
    }
    // Without this, the comparisons above would also pass if both functions returned the same
    // object.
    EXPECT_NE(&GetInteriorCameraAudioSet(), &GetExteriorCameraAudioSet());
}

TEST_F(PlayerCameraTest, NoCurrentBehaviourUpdatesNothingAndLeavesTheOutput)
{
    std::vector<std::string> log;
    Recorder a(&log, "a");
    // The recorder sits in the table but nothing is current, so an empty log shows that the whole
    // update is skipped, not just the shown view's.
    camera->behaviours[3] = &a;
    camera->pose = ValidPose(9.0f);
    camera->Update();
    camera->PostUpdate();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(camera->pose.matrix.rows[3].x, 9.0f);
}

TEST_F(PlayerCameraTest, EveryBehaviourUpdatesWhetherCurrentOrNot)
{
    std::vector<std::string> log;
    Recorder a(&log, "a"), b(&log, "b");
    // The first and last slots show that the walk covers the whole table in index order, while
    // view 4 is the current one.
    camera->behaviours[0] = &a;
    camera->behaviours[12] = &b;
    camera->SetBehaviour(4);
    log.clear();
    camera->Update();
    camera->PostUpdate();
    EXPECT_EQ(log, (std::vector<std::string>{"a.Update", "b.Update", "a.PostUpdate", "b.PostUpdate"}));
}

TEST_F(PlayerCameraTest, OutputSourcePhotoThenOverheadThenCurrent)
{
    // The view stays 4 throughout, so the later changes of output come from the flags alone. The
    // poses are written directly and only PostUpdate runs, since that is where the output is
    // chosen.
    camera->SetBehaviour(4);
    camera->chase.pose = ValidPose(1.0f);
    camera->overhead.pose = ValidPose(2.0f);
    camera->photo.pose = ValidPose(3.0f);
    camera->PostUpdate();
    EXPECT_EQ(camera->pose.matrix.rows[3].x, 1.0f);
    camera->overheadOn = 1;
    camera->PostUpdate();
    EXPECT_EQ(camera->pose.matrix.rows[3].x, 2.0f);
    camera->photoOn = 1;
    camera->PostUpdate();
    EXPECT_EQ(camera->pose.matrix.rows[3].x, 3.0f);
    camera->fovOverrideOn = 1;
    camera->fovOverride = 20.0f;
    camera->PostUpdate();
    EXPECT_EQ(camera->pose.fieldOfView, 20.0f);
    EXPECT_EQ(camera->photo.pose.fieldOfView, 55.0f) << "the override changes the output only";
}

// Adds the sources from the weakest to the strongest and leaves the weaker ones in place, so each
// step also proves the priority: the shown view, then the stored pose, the chase pose, the car's
// matrix and finally a reset pose.
TEST_F(PlayerCameraTest, MissingViewsFallBackInOrder)
{
    // The links are plain function pointers, so their lambdas cannot capture; what they read has
    // to be static.
    static KoMathVPU::Matrix44 s_carMatrix;
    s_carMatrix = {};
    s_carMatrix.rows[3] = {70.0f, 1.0f, -4.0f, 1.0f};
    s_carMatrix.rows[0].x = 1.0f;
    static int32_t s_car = -1;
    camera->links.localRaceCar = [] { return s_car; };
    camera->links.carMatrix = [](int32_t car) -> const KoMathVPU::Matrix44*
    { return car == 3 ? &s_carMatrix : nullptr; };
    // View 6 has no valid pose until the last step, which forces the fallback before it.
    camera->SetBehaviour(6);

    // Nothing valid anywhere, no car: a reset pose, marked valid.
    camera->pose = ValidPose(5.0f);
    camera->PostUpdate();
    EXPECT_EQ(camera->pose.matrix.rows[3].x, 0.0f);
    EXPECT_EQ(camera->pose.fieldOfView, 90.0f);
    EXPECT_TRUE(camera->pose.IsValid());

    // The local car's matrix, the other fields left as they were.
    s_car = 3;
    // 33 is neither the 90 of a reset pose nor the 55 of ValidPose, so finding it again shows that
    // only the matrix was replaced.
    camera->pose.fieldOfView = 33.0f;
    camera->PostUpdate();
    EXPECT_EQ(camera->pose.matrix.rows[3].x, 70.0f);
    EXPECT_EQ(camera->pose.fieldOfView, 33.0f);

    // The chase pose before the car.
    camera->chase.pose = ValidPose(11.0f);
    camera->PostUpdate();
    EXPECT_EQ(camera->pose.matrix.rows[3].x, 11.0f);

    // The stored pose before the chase pose, with the alternate matrix off and full weight.
    CameraPose stored = ValidPose(12.0f);
    // Both fields get values the fallback must overwrite; a plain copy of the stored pose would
    // leave 1 and 0.25 in the output.
    stored.alternateOn = 1;
    stored.blendWeight = 0.25f;
    context->storedPose[0] = stored;
    camera->PostUpdate();
    EXPECT_EQ(camera->pose.matrix.rows[3].x, 12.0f);
    EXPECT_EQ(camera->pose.alternateOn, 0);
    EXPECT_EQ(camera->pose.blendWeight, 1.0f);

    // A disabled source with a valid pose falls back as well.
    camera->internal2.pose = ValidPose(13.0f);
    // The pose is valid by now, so the flag alone causes the fallback, and clearing it brings the
    // view back at once.
    camera->internal2.disabled = 1;
    camera->PostUpdate();
    EXPECT_EQ(camera->pose.matrix.rows[3].x, 12.0f);
    camera->internal2.disabled = 0;
    camera->PostUpdate();
    EXPECT_EQ(camera->pose.matrix.rows[3].x, 13.0f);
}

TEST_F(PlayerCameraTest, VelocitiesOnlyWhileTheClockRuns)
{
    static bool s_running = false;
    // The step is written even when the clock is stopped, so the first check shows that the
    // returned flag decides, not the step.
    camera->links.simulationStep = [](float* dt)
    {
        *dt = 0.5f;
        return s_running;
    };
    camera->SetBehaviour(4);
    context->storedPose[0] = ValidPose(10.0f);
    camera->chase.pose = ValidPose(14.0f);
    camera->pose.velocity = {};
    camera->PostUpdate();
    EXPECT_EQ(camera->pose.velocity.x, 0.0f);
    s_running = true;
    camera->PostUpdate();
    // The move from the stored x of 10 to 14 within a step of 0.5 gives (14 - 10) / 0.5 = 8.
    EXPECT_FLOAT_EQ(camera->pose.velocity.x, 8.0f);
}

TEST_F(PlayerCameraTest, AFinishedTransitionReturnsToTheReturnBehaviour)
{
    camera->returnIndex = 5;
    camera->SetBehaviour(11);
    camera->transition.target = &camera->internal1;
    // A duration of zero is finished as soon as it starts, so one Update is enough to trigger the
    // return.
    camera->transition.Start({0.0f, 0.0f, 0.0f, 0.0f}, 0, 0);
    ASSERT_TRUE(camera->transition.IsDone());
    // Marked valid so that the checks after the update can show the reset clearing them.
    camera->transition.endPose.flags = CameraPose::kValid;
    camera->transition.startPose.flags = CameraPose::kValid;
    camera->Update();
    EXPECT_EQ(camera->currentIndex, 5);
    EXPECT_FALSE(camera->transition.HasTarget()) << "the transition is reset";
    EXPECT_FALSE(camera->transition.endPose.IsValid());
    EXPECT_FALSE(camera->transition.startPose.IsValid());
    // Without a target it stays.
    camera->SetBehaviour(11);
    // The reset dropped the target, so the same finished transition now has nowhere to return to.
    camera->transition.Start({0.0f, 0.0f, 0.0f, 0.0f}, 0, 0);
    camera->Update();
    EXPECT_EQ(camera->currentIndex, 11);
}

TEST(TransitionCameraBehaviour, StartAndDone)
{
    auto t = std::make_unique<TransitionCameraBehaviour>();
    // The rate is the inverse of the duration, 1 / 4 = 0.25, so progress runs from 0 to 1.
    t->Start({4.0f, 4.0f, 4.0f, 4.0f}, 0, 7);
    EXPECT_EQ(t->progress, 0.0f);
    EXPECT_EQ(t->rate, 0.25f);
    EXPECT_EQ(t->mode, 7u);
    EXPECT_EQ(t->running, 1);
    EXPECT_FALSE(t->IsDone());
    // With the second argument set, progress is already 1 at the start, yet only the external
    // progress can finish the transition.
    t->Start({-1.0f, -1.0f, -1.0f, -1.0f}, 1, 0);
    EXPECT_EQ(t->progress, 1.0f);
    EXPECT_FALSE(t->IsDone()) << "a negative duration waits for the external progress, which starts at 0";
    // Values below the range are clamped: -3 is stored as 0, and that 0 is what the next call
    // keeps as the previous value.
    t->SetExternalProgress(-3.0f);
    EXPECT_EQ(t->externalProgress, 0.0f);
    t->SetExternalProgress(1.0f);
    EXPECT_EQ(t->previousExternalProgress, 0.0f);
    EXPECT_TRUE(t->IsDone());
}

TEST(FinishLineCameraBehaviour, PlacesTheViewBeforeTheTrigger)
{
    auto f = std::make_unique<FinishLineCameraBehaviour>();
    // 0.6 and 0.8 make a unit axis (0.36 + 0.64 = 1), so the distances below can be read directly.
    const float s = 0.6f, c = 0.8f;
    f->Configure(17, {100.0f, 5.0f, -20.0f, 1.0f}, {s, 0.0f, c, 0.0f});
    EXPECT_EQ(f->triggerIndex, 17u);
    const KoMathVPU::Matrix44& m = f->placement;
    // (0, 1, 0) x (0.6, 0, 0.8) = (0.8, 0, -0.6).
    EXPECT_FLOAT_EQ(m.rows[0].x, 0.8f);
    EXPECT_FLOAT_EQ(m.rows[0].z, -0.6f);
    EXPECT_EQ(m.rows[1].y, 1.0f);
    EXPECT_EQ(m.rows[2].x, s);
    // The view stands 30 units back along the axis and 4 above the trigger: 30 * 0.6 = 18 in x, 30
    // * 0.8 = 24 in z, and 5 + 4 = 9 in y.
    EXPECT_FLOAT_EQ(m.rows[3].x, 100.0f - 18.0f);
    EXPECT_FLOAT_EQ(m.rows[3].y, 9.0f);
    EXPECT_FLOAT_EQ(m.rows[3].z, -20.0f - 24.0f);
}

TEST(TakCameraBehaviour, TakeListHoldsSixtyFourTakes)
{
    auto t = std::make_unique<TakCameraBehaviour>();
    uint8_t entry[56];
    // The largest value is 55 * 3 = 165, which fits a byte, so every byte of the entry is distinct
    // and a shifted or shortened copy would show.
    for (int i = 0; i < 56; ++i)
        entry[i] = uint8_t(i * 3);
    for (uint32_t i = 0; i < 64; ++i)
        EXPECT_TRUE(t->AddTake(entry, uint8_t(i)));
    // The sixty-fifth take is refused and the count stays at 64; the caller learns of it only from
    // the return value.
    EXPECT_FALSE(t->AddTake(entry, 1));
    EXPECT_EQ(t->takeCount, 64u);
    EXPECT_EQ(t->takes[63].flag, 63);
    EXPECT_EQ(t->takes[10].data[55], uint8_t(165));
    t->ClearTakes();
    EXPECT_EQ(t->takeCount, 0u);
}

TEST(BoundCameraBehaviour, DefaultPathsComeFromTheRecordOnlyInsideIt)
{
    // A record with its default texts at the self-relative words 32 and 40.
    uint8_t record[96] = {};
    // An offset counts from its own word, not from the record's start: 32 + 32 = 64 and 40 + 40 =
    // 80, where the two texts are placed.
    const int32_t toFirst = 64 - 32, toSecond = 80 - 40;
    std::memcpy(record + 32, &toFirst, 4);
    std::memcpy(record + 40, &toSecond, 4);
    // Nine bytes are the eight characters and the terminator, which has to lie inside the record
    // too.
    std::memcpy(record + 64, "Cars.Pos", 9);
    std::memcpy(record + 80, "Cars.Aim", 9);
    auto b = std::make_unique<BoundCameraBehaviour>();
    b->Initialise(nullptr);
    DovResource::THandle h;
    // An empty position text counts as not given and falls back to the record, while the given
    // target text wins over the record's. The component counts tell them apart: two parts in the
    // record's texts, three in the given one.
    b->Configure(nullptr, record, sizeof record, h, 1, 2, "", "Given.Target.Row", nullptr);
    EXPECT_EQ(b->positionPath.componentCount, 2) << "the record's position text";
    EXPECT_EQ(b->targetPath.componentCount, 3) << "the given target text";
    EXPECT_EQ(b->positionReadOnce, 1);
    EXPECT_EQ(b->targetReadOnce, 2);
    EXPECT_EQ(b->overridePresent, 0);
    EXPECT_EQ(b->overrideSource.path, nullptr);
    EXPECT_EQ(b->positionSource.path, &b->positionPath);
    EXPECT_EQ(b->targetSource.path, &b->targetPath);
    EXPECT_EQ(b->cameraRecord, record);

    // A text outside the record, or without its terminator inside, binds nothing; an empty
    // override text is no override.
    const int32_t outside = 1000;
    // 32 + 1000 = 1032 lies far past the 96 bytes of the record.
    std::memcpy(record + 32, &outside, 4);
    // Fills bytes 80 to 95, the last of the record, so the text starts inside but no terminator
    // follows before the end.
    std::memset(record + 80, 'x', 16);
    b->Configure(nullptr, record, sizeof record, h, 0, 0, nullptr, nullptr, "");
    EXPECT_EQ(b->positionPath.componentCount, -1);
    EXPECT_EQ(b->targetPath.componentCount, -1);
    EXPECT_EQ(b->overridePresent, 0);
    b->Configure(nullptr, record, sizeof record, h, 0, 0, nullptr, nullptr, "A.B");
    EXPECT_EQ(b->overridePresent, 1);
    EXPECT_EQ(b->overrideSource.path, &b->overridePath);
    // 32 - 40 = -8, so the signed offset must be checked against the start of the record as well
    // as its end.
    const int32_t before = -40;
    std::memcpy(record + 32, &before, 4);
    b->Configure(nullptr, record, sizeof record, h, 0, 0, nullptr, nullptr, nullptr);
    EXPECT_EQ(b->positionPath.componentCount, -1) << "before the record's start";
}

// A camera data record in low memory, as the loader places it, with its zoom block.
struct LowCameraRecord
{
    static constexpr uint32_t kBytes = 256;
    uint8_t* data = static_cast<uint8_t*>(platform::AllocateLow(kBytes));

    LowCameraRecord() { std::memset(data, 0, kBytes); }
    ~LowCameraRecord() { platform::Release(data, kBytes); }
    void PutWord(uint32_t at, uint32_t v) { std::memcpy(data + at, &v, 4); }
    void PutReal(uint32_t at, float v) { std::memcpy(data + at, &v, 4); }
    // The zoom block at `at`: radius, widest, narrowest, snap, enabled at its 32, 36, 40, 44, 45.
    void PutZoom(uint32_t at, float radius, float widest, float narrowest, uint8_t snap, uint8_t enabled)
    {
        // Word 56 of the record holds the block's address. Tests that need a bad address overwrite
        // only this word and leave the block as it is.
        PutWord(56, uint32_t(reinterpret_cast<uintptr_t>(data + at)));
        PutReal(at + 32, radius);
        PutReal(at + 36, widest);
        PutReal(at + 40, narrowest);
        data[at + 44] = snap;
        data[at + 45] = enabled;
    }
};

TEST(BoundCameraBehaviour, TheZoomBlockGivesRadiusFieldsOfViewAndSnap)
{
    LowCameraRecord r;
    ASSERT_NE(r.data, nullptr);
    r.PutZoom(128, 4.5f, 70.0f, 25.0f, 1, 1);
    auto b = std::make_unique<BoundCameraBehaviour>();
    b->Initialise(nullptr);
    // Both state fields are cleared first, so finding them at 1 later proves that Configure
    // restarts the zoom.
    b->autoZoom.first = 0;
    b->autoZoom.holding = 0;
    b->Configure(nullptr, r.data, LowCameraRecord::kBytes, {}, 0, 0, "A.B", "C.D", nullptr);
    const AutoZoomParameters& p = b->autoZoom.parameters;
    EXPECT_EQ(p.targetRadius, 4.5f);
    EXPECT_EQ(p.maxFov, 70.0f);
    EXPECT_EQ(p.minFov, 25.0f);
    EXPECT_EQ(p.snap, 1);
    EXPECT_EQ(b->autoZoomEnabled, 1);
    // The rest are the defaults, and the zoom state starts again.
    EXPECT_EQ(p.gain, 1.1f);
    EXPECT_EQ(p.maxRate, 50.0f);
    EXPECT_EQ(p.arriveThreshold, 0.5f);
    EXPECT_EQ(b->autoZoom.first, 1);
    EXPECT_EQ(b->autoZoom.holding, 1);

    // A block that runs past the record, or lies before it, leaves the defaults.
    const struct
    {
        uint32_t address;
        // The block needs 46 bytes, up to the enabled flag at 45. Starting 45 bytes before the end
        // it would run one byte over; the second case starts 8 bytes early and is refused although
        // part of it overlaps the record.
        const char* what;
    } bad[] = {{uint32_t(reinterpret_cast<uintptr_t>(r.data + LowCameraRecord::kBytes - 45)), "past the end"},
               {uint32_t(reinterpret_cast<uintptr_t>(r.data)) - 8, "before the record"},
               {0, "no block"}};
    for (const auto& c : bad)
    {
        r.PutWord(56, c.address);
        b->Configure(nullptr, r.data, LowCameraRecord::kBytes, {}, 0, 0, "A.B", "C.D", nullptr);
        // The object still held a radius of 4.5 from the first set-up, so 10 shows that a refused
        // block restores the defaults and does not keep old values.
        EXPECT_EQ(b->autoZoom.parameters.targetRadius, 10.0f) << c.what;
        EXPECT_EQ(b->autoZoom.parameters.maxFov, 90.0f) << c.what;
        EXPECT_EQ(b->autoZoomEnabled, 0) << c.what;
    }
    // The last byte of the block on the record's last byte is still read.
    r.PutZoom(LowCameraRecord::kBytes - 46, 3.0f, 80.0f, 20.0f, 0, 1);
    b->Configure(nullptr, r.data, LowCameraRecord::kBytes, {}, 0, 0, "A.B", "C.D", nullptr);
    EXPECT_EQ(b->autoZoom.parameters.targetRadius, 3.0f);
    EXPECT_EQ(b->autoZoomEnabled, 1);
}

TEST(BoundCameraBehaviour, PathsResolveToTheBoundMatricesHonouringReadOnce)
{
    BindingTest::Fixture f;
    auto b = std::make_unique<BoundCameraBehaviour>();
    b->Initialise(nullptr);
    // Position read once, target every frame, override present.
    b->Configure(&f.manager, nullptr, 0, {}, 1, 0, "Sample.M44", "Sample.M44", "Sample.M44");
    EXPECT_EQ(b->positionMatrix.rows[3].x, 0.0f) << "identity until read";
    EXPECT_EQ(b->positionMatrix.rows[0].x, 1.0f);
    b->ReadBoundMatrices(f.manager);
    EXPECT_EQ(std::memcmp(&b->positionMatrix, &f.sample.m44, sizeof f.sample.m44), 0);
    EXPECT_EQ(std::memcmp(&b->targetMatrix, &f.sample.m44, sizeof f.sample.m44), 0);
    EXPECT_EQ(std::memcmp(&b->overrideMatrix, &f.sample.m44, sizeof f.sample.m44), 0);
    EXPECT_EQ(b->positionRead, 1);
    // Changes the source after the first read; only the paths that are read again can see it.
    f.sample.m44.rows[3] = {-3.0f, 7.0f, 11.0f, 1.0f};
    b->ReadBoundMatrices(f.manager);
    EXPECT_EQ(b->positionMatrix.rows[3].x, 13.0f) << "read once: not followed";
    EXPECT_EQ(b->targetMatrix.rows[3].x, -3.0f) << "followed";
    EXPECT_EQ(b->overrideMatrix.rows[3].y, 7.0f);
    // A new set-up reads again and forgets the matrices; a path naming nothing leaves identity.
    b->Configure(&f.manager, nullptr, 0, {}, 1, 1, "Sample.Nothing", "Sample.M44", nullptr);
    b->ReadBoundMatrices(f.manager);
    EXPECT_EQ(b->positionMatrix.rows[3].x, 0.0f);
    EXPECT_EQ(b->positionMatrix.rows[3].w, 1.0f);
    EXPECT_EQ(b->targetMatrix.rows[3].z, 11.0f);
    EXPECT_EQ(b->overrideMatrix.rows[3].y, 0.0f) << "no override: identity";
}

TEST(TakCameraBehaviour, AnchorAndShakePathsEnableTheirParts)
{
    auto t = std::make_unique<TakCameraBehaviour>();
    // The matrix and the shake scale start with values that are wrong on purpose, so the checks
    // can see each path call reset its own part.
    t->anchorMatrix.rows[3] = {5.0f, 5.0f, 5.0f, 5.0f};
    t->shakeScale = 3.0f;
    t->SetAnchorPath(nullptr, "Scene.Anchor");
    EXPECT_EQ(t->anchorBinding, &t->anchorPath);
    EXPECT_EQ(t->anchorPath.componentCount, 2);
    EXPECT_EQ(t->anchorEnabled, 1);
    EXPECT_EQ(t->anchorMatrix.rows[3].x, 0.0f) << "the anchor matrix is reset to identity";
    EXPECT_EQ(t->anchorMatrix.rows[3].w, 1.0f);
    EXPECT_EQ(t->anchorMatrix.rows[1].y, 1.0f);
    t->SetShakeScalePath(nullptr, "Scene.Shake");
    EXPECT_EQ(t->shakeScaleBinding, &t->shakeScalePath);
    EXPECT_EQ(t->shakeScale, 0.0f);
    EXPECT_EQ(t->shakeEnabled, 1);
    EXPECT_EQ(t->shakeScalePath.componentCount, 2);
}

TEST_F(PlayerCameraTest, InitialiseAgainForgetsTheViews)
{
    // Every field checked below is first moved away from its start value; otherwise a second
    // Initialise that did nothing would pass.
    camera->returnIndex = 5;
    camera->SetBehaviour(5);
    camera->photoOn = 1;
    camera->Initialise(context.get());
    EXPECT_EQ(camera->currentIndex, -1);
    EXPECT_EQ(camera->returnIndex, -1);
    EXPECT_EQ(camera->current, nullptr);
    EXPECT_EQ(camera->photoOn, 0);
}

TEST_F(PlayerCameraTest, ARunningSequenceShowsItsCamera)
{
    camera->SetBehaviour(4);
    camera->hold.pose = ValidPose(21.0f);
    sequence_test::LowSequence data(3, {});
    camera->sequences.Start(data.Handle());
    // Set by hand in place of a prepared item, so the test covers only how PostUpdate takes over
    // the sequence's camera.
    camera->sequences.shownCamera = &camera->hold;
    camera->changed = 0;
    camera->PostUpdate();
    EXPECT_EQ(camera->current, &camera->hold);
    // current and currentIndex part ways while a sequence runs: the pointer follows the sequence,
    // the index keeps the player's own view.
    EXPECT_EQ(camera->currentIndex, 4) << "the index stays";
    EXPECT_EQ(camera->changed, 1);
    EXPECT_EQ(camera->pose.matrix.rows[3].x, 21.0f);
    camera->changed = 0;
    camera->PostUpdate();
    EXPECT_EQ(camera->changed, 0) << "the same camera again";
    // The sequence data is a local and is destroyed before the fixture's camera, so the sequence
    // lets go of it here.
    camera->sequences.End();
}

TEST_F(PlayerCameraTest, InitialiseStartsBothRatesAtOne)
{
    // Neither value is 1, so the checks prove that the initialisation writes both.
    camera->chase.yawSmoothing = 0.25f;
    camera->chase.stationaryBlend = 0.5f;
    camera->chase.InitialiseWithSettings(context.get(), &camera->chaseSettings);
    EXPECT_EQ(camera->chase.yawSmoothing, 1.0f);
    EXPECT_EQ(camera->chase.stationaryBlend, 1.0f);
}

// Each standing call moves the blend a tenth of the way to 1, which gives 1 - 0.9^n from a start
// of 0: 0.1, 0.19, 0.271.
TEST_F(PlayerCameraTest, StandingCallsRaiseTheBlendByATenthOfWhatIsLeftAndDampTheYawRate)
{
    camera->chase.stationaryBlend = 0.0f;
    camera->chase.yawSmoothing = 0.8f;
    context->targetStationary = 1;
    float rate = 0.8f;
    for (int n = 1; n <= 12; ++n)
    {
        camera->chase.DampYawWhileStationary();
        const float blend = 1.0f - std::pow(0.9f, float(n));
        // The yaw rate is damped with the blend already raised in the same call: 0.8 * 0.9 = 0.72,
        // then 0.72 * 0.81 = 0.5832. Damping before raising would leave the first call at 0.8.
        rate *= 1.0f - blend;
        EXPECT_NEAR(camera->chase.stationaryBlend, blend, 1e-6f) << n;
        EXPECT_NEAR(camera->chase.yawSmoothing, rate, 1e-6f) << n;
    }
}

TEST_F(PlayerCameraTest, MovingCallsLowerTheBlendByATenthOfItself)
{
    camera->chase.stationaryBlend = 0.6f;
    camera->chase.yawSmoothing = 0.5f;
    context->targetStationary = 0;
    camera->chase.DampYawWhileStationary();
    EXPECT_NEAR(camera->chase.stationaryBlend, 0.54f, 1e-6f);
    // The blend falls first, 0.6 * 0.9 = 0.54, and the rate is then scaled by 1 - 0.54 = 0.46,
    // giving 0.23. The yaw rate therefore keeps shrinking while the target moves, as long as some
    // blend is left.
    EXPECT_NEAR(camera->chase.yawSmoothing, 0.5f * 0.46f, 1e-6f);
    camera->chase.DampYawWhileStationary();
    EXPECT_NEAR(camera->chase.stationaryBlend, 0.486f, 1e-6f);
    // The damping accumulates over calls: 0.23 * (1 - 0.486) is about 0.118.
    EXPECT_NEAR(camera->chase.yawSmoothing, 0.5f * 0.46f * 0.514f, 1e-6f);
}
