/*
 * Drives TakSceneAvatars through its public members and fields against a playing take library, a
 * binding manager and a cutscene manager, and compares the results in library axes. The fixture
 * builds a new TakSceneAvatars for each test and links it to two file-level pointers, which
 * TearDown clears. PlayTake registers and starts a take, which the timeline and actor tests need
 * because a cutscene becomes the timeline only while its ids include the playing take's. Cutscene
 * records live on the stack, so tests unbind them before they go out of scope.
 */
#include "camera/cinematic/tak_scene_avatars.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "camera/cinematic/tak_test_support.h"
#include "core/text/crc.h"
#include "resource/binding/binding_test_fixture.h"
#include "ui/viewmodels/managers/cutscene_test_stage.h"

namespace tak_scene_avatars_test
{
using namespace TAK;
using namespace tak_test;
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

// A level game frame turned 0.6/0.8 about the up axis, off the origin.
Matrix44 GameFrame(float x, float y, float z)
{
    Matrix44 m = {};
    // 0.6 and 0.8 make unit rows (0.36 + 0.64 = 1) whose dot product is 0.48 - 0.48 = 0, so this
    // is a true rotation. Its unequal entries and opposite signs make a swapped row or a transpose
    // show up.
    m.rows[0] = {0.6f, 0.0f, -0.8f, 0.0f};
    m.rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
    m.rows[2] = {0.8f, 0.0f, 0.6f, 0.0f};
    m.rows[3] = {x, y, z, 1.0f};
    return m;
}

void ExpectRow(const Vector4& v, float x, float y, float z, float w, const char* what)
{
    EXPECT_NEAR(v.x, x, 1e-5f) << what;
    EXPECT_NEAR(v.y, y, 1e-5f) << what;
    EXPECT_NEAR(v.z, z, 1e-5f) << what;
    EXPECT_NEAR(v.w, w, 1e-5f) << what;
}

using DovViewModels::CutsceneManager;
using DovViewModels::CutscenePlayback;
using DovViewModels::CutsceneScene;
using DovViewModels::CutsceneTestStage;
// TakSceneLinks holds plain function pointers, which cannot carry the fixture, so the linked
// functions read these globals instead.
CutsceneManager* g_cutscenes = nullptr;
const CutsceneManager* Cutscenes()
{
    return g_cutscenes;
}
// Null unless a test sets it, so bound avatars added elsewhere parse their paths without a
// manager.
const DovBinding::BindingManager* g_manager = nullptr;
const DovBinding::BindingManager* Manager()
{
    return g_manager;
}

// A read scene with its group and the take ids it drives, and its clock at 2.5 s.
struct CutsceneRecord
{
    explicit CutsceneRecord(std::initializer_list<uint32_t> ids)
    {
        scene.groupId = 0xC0FFEEu;
        scene.cameraIds = ids;
        // The playback points at the scene beside it, so a copied record would still point into
        // the one it was copied from. Tests build each record in place.
        playback.scene = &scene;
        playback.time = 2.5f;
        playback.ready = 1;
    }
    CutsceneScene scene;
    CutscenePlayback playback;
};

TakeSpec PlainTake(uint32_t id)
{
    TakeSpec plan;
    plan.id = id;
    // The duration must be above zero, because PlayTakeData reports a take of no length as not
    // playing and PlayTake would then fail its assertion.
    plan.duration = 4.0f;
    plan.Track(kMain, 1, 2);
    plan.values[EYE_X] = {RealBits(0.0f), RealBits(0.0f)};
    plan.values[TANGENT_EYE] = {8, 8};
    return plan;
}

class TakSceneAvatarsTest : public TakLibrary
{
protected:
    void SetUp() override
    {
        TakLibrary::SetUp();
        avatars = std::make_unique<TakSceneAvatars>();
        avatars->links.cutscenes = Cutscenes;
        avatars->links.bindingManager = Manager;
        g_cutscenes = &cutscenes;
    }
    void TearDown() override
    {
        g_cutscenes = nullptr;
        g_manager = nullptr;
        TakLibrary::TearDown();
    }
    // The take is filed under the hash of "t", the same hash RequestTrack makes from the name, so
    // index 0 finds it. A failed ASSERT here returns from this helper only, not from the calling
    // test.
    void PlayTake(uint32_t id)
    {
        AddTake(Place(PlainTake(id)), kGenericContext, StringHash("t"));
        System()->RequestTrack("t", 0, kGenericContext);
        ASSERT_TRUE(System()->PlayCameraTrack());
    }

    CutsceneManager cutscenes;
    std::unique_ptr<TakSceneAvatars> avatars;
};

TEST_F(TakSceneAvatarsTest, QueriesAnswerNullWithoutAvatarsAndTheDefaultsOutsideThem)
{
    TakSceneAvatars& s = *avatars;
    EXPECT_EQ(s.GetAvatarMatrix(0, 0), nullptr);
    EXPECT_EQ(s.GetAvatarPosition(0, 0), nullptr);
    s.AddAvatar("Driver", GameFrame(10.0f, 20.0f, 30.0f));
    s.AddAvatar("Cop", GameFrame(-4.0f, 1.0f, 2.0f));
    // With two avatars, these are a negative index once signed, the first index past the end, and
    // one past the whole array.
    for (uint32_t outside : {uint32_t(-1), 2u, 64u})
    {
        const Matrix44* m = s.GetAvatarMatrix(outside, 0);
        ASSERT_NE(m, nullptr);
        ExpectRow(m->rows[0], 1, 0, 0, 0, "identity");
        ExpectRow(m->rows[3], 0, 0, 0, 1, "identity");
        const Vector4* p = s.GetAvatarPosition(outside, 0);
        ASSERT_NE(p, nullptr);
        // The default position has w = 0, while a real avatar's position has w = 1.
        ExpectRow(*p, 0, 0, 0, 0, "zero");
    }
    EXPECT_EQ(s.sceneRelative, 0) << "only a query of an avatar marks the frame";

    // Library (x, y, z) = game (z, x, y); library rows = game rows 2, 0, 1, rotation only.
    const Matrix44* m = s.GetAvatarMatrix(0, 1);
    ASSERT_NE(m, nullptr);
    // Game row 2 is (0.8, 0, 0.6); taken in the order z, x, y it reads (0.6, 0.8, 0).
    ExpectRow(m->rows[0], 0.6f, 0.8f, 0.0f, 0.0f, "row 0 from the game's forward");
    ExpectRow(m->rows[1], -0.8f, 0.6f, 0.0f, 0.0f, "row 1 from the game's right");
    ExpectRow(m->rows[2], 0.0f, 0.0f, 1.0f, 0.0f, "row 2 from the game's up");
    ExpectRow(m->rows[3], 0.0f, 0.0f, 0.0f, 1.0f, "no position");
    EXPECT_EQ(s.sceneRelative, 1);
    // The origin is set by hand because no Update runs here. Avatar 1 at game (-4, 1, 2) is
    // library (2, -4, 1), which gives (-1, -6, 0) after the subtraction.
    s.origin = {3.0f, 2.0f, 1.0f, 1.0f};
    const Vector4* p = s.GetAvatarPosition(1, 0);
    ASSERT_NE(p, nullptr);
    ExpectRow(*p, 2.0f - 3.0f, -4.0f - 2.0f, 1.0f - 1.0f, 1.0f, "relative to the origin");
    // The pointer itself is compared, to show that the answer lives in this avatar's own slot.
    EXPECT_EQ(p, &s.relativePositions[1]);
}

TEST_F(TakSceneAvatarsTest, AvatarsAreNamedAndCountedAndTheSixtyFifthIsRefused)
{
    TakSceneAvatars& s = *avatars;
    EXPECT_EQ(s.groupId, Crc32Raw("Cutscene", 8));
    EXPECT_EQ(s.GetGroupCount(), 1u);
    EXPECT_EQ(s.GetGroupId(7u), s.groupId);
    EXPECT_EQ(s.GetContextOfGroup(s.groupId), 0u);
    EXPECT_EQ(s.AddAvatar("Driver", GameFrame(0, 0, 0)), 0);
    EXPECT_EQ(s.AddAvatar(nullptr, GameFrame(0, 0, 0)), 1);
    EXPECT_EQ(s.AddAvatar("", GameFrame(0, 0, 0)), 2);
    // The fourth avatar takes the first binding, which shows that the two are numbered separately.
    EXPECT_EQ(s.AddBoundAvatar("Sample.M44", 0), 3);
    EXPECT_STREQ(s.avatars[0].name, "Driver");
    EXPECT_STREQ(s.avatars[1].name, "UnnamedAvatar1");
    EXPECT_STREQ(s.avatars[2].name, "UnnamedAvatar2");
    EXPECT_STREQ(s.avatars[3].name, "BoundAvatar3");
    EXPECT_EQ(s.avatars[2].nameId, StringCrc32("UnnamedAvatar2"));
    EXPECT_EQ(s.avatars[0].binding, -1);
    EXPECT_EQ(s.avatars[3].binding, 0);
    EXPECT_EQ(s.avatars[0].valid, 0);
    EXPECT_EQ(s.bindingCount, 1);
    // Four avatars exist already, so indexes 4 to 63 fill the table exactly.
    for (int32_t i = 4; i < TakSceneAvatars::kMostAvatars; ++i)
        ASSERT_EQ(s.AddAvatar("Extra", GameFrame(0, 0, 0)), i);
    EXPECT_EQ(s.AddAvatar("One too many", GameFrame(0, 0, 0)), -1);
    // Binding slots are still free here, so the refusal comes from the full avatar table, before a
    // binding is claimed.
    EXPECT_EQ(s.AddBoundAvatar("Sample.M44", 1), -1);
    EXPECT_EQ(s.avatarCount, 64);
    EXPECT_EQ(s.bindingCount, 1) << "a refused bound avatar takes no binding";
    s.Reset();
    EXPECT_EQ(s.avatarCount, 0);
    EXPECT_EQ(s.bindingCount, 0);
    EXPECT_EQ(s.GetAvatarMatrix(0, 0), nullptr);
}

TEST_F(TakSceneAvatarsTest, BoundAvatarsFollowTheirMatricesAndUpdateOnceReadsOnce)
{
    BindingTest::Fixture f;
    g_manager = &f.manager;
    f.sample.m44 = GameFrame(5.0f, 6.0f, 7.0f);
    TakSceneAvatars& s = *avatars;
    // Both avatars read the same path and differ only in updateOnce, so any later difference
    // between them comes from that flag.
    ASSERT_EQ(s.AddBoundAvatar("Sample.M44", 1), 0);
    ASSERT_EQ(s.AddBoundAvatar("Sample.M44", 0), 1);
    // No cutscene is bound, so there is no timeline source and Update takes its binding path.
    s.Update();
    ExpectRow(s.avatars[0].position, 7.0f, 5.0f, 6.0f, 1.0f, "read");
    ExpectRow(s.avatars[1].position, 7.0f, 5.0f, 6.0f, 1.0f, "read");
    ExpectRow(s.avatars[0].matrix.rows[0], 0.6f, 0.8f, 0.0f, 0.0f, "read");
    EXPECT_EQ(s.avatars[0].valid, 1);
    ExpectRow(s.origin, 7.0f, 5.0f, 6.0f, 1.0f, "the first avatar places the origin");
    f.sample.m44 = GameFrame(-1.0f, -2.0f, -3.0f);
    s.Update();
    ExpectRow(s.avatars[0].position, 7.0f, 5.0f, 6.0f, 1.0f, "read once only");
    ExpectRow(s.avatars[1].position, -3.0f, -1.0f, -2.0f, 1.0f, "read every update");
    // The origin follows avatar 0 only. That avatar is read once, so the origin stays put although
    // avatar 1 has moved.
    ExpectRow(s.origin, 7.0f, 5.0f, 6.0f, 1.0f, "kept with its avatar");
    EXPECT_EQ(s.sceneRelative, 0) << "cleared each update";
}

TEST_F(TakSceneAvatarsTest, TheTimelineIsTheBoundCutsceneOnlyWhileItListsThePlayingTake)
{
    TakSceneAvatars& s = *avatars;
    EXPECT_EQ(s.GetTimelineSource(), nullptr);
    EXPECT_FALSE(s.IsPaused()) << "no cutscene";
    EXPECT_EQ(s.GetTime(), 0.0f);
    EXPECT_EQ(s.GetGroupId(), 0u);
    s.SetTime(9.0f); // nothing to store it in

    // The take must be playing before the cases run, since the timeline answer compares its id,
    // 42, with each list.
    PlayTake(42);
    struct Case
    {
        const char* what;
        std::initializer_list<uint32_t> ids;
        bool listed;
    } cases[] = {
        {"listed second", {7, 42}, true},
        {"listed alone", {42}, true},
        {"not listed", {7, 8, 9}, false},
        {"no takes", {}, false},
    };
    for (const Case& c : cases)
    {
        CutsceneRecord record(c.ids);
        s.BindScene(&record.playback);
        EXPECT_EQ(s.GetTimelineSource() != nullptr, c.listed) << c.what;
        if (c.listed)
        {
            // TakSceneAvatars has two bases, so the cast names the timeline base, whose address
            // need not equal the object's.
            EXPECT_EQ(s.GetTimelineSource(), static_cast<TAKTimelineSource*>(&s)) << c.what;
        }
        // The group id comes from the bound scene alone, so it is the same whether or not the take
        // is listed.
        EXPECT_EQ(s.GetGroupId(), 0xC0FFEEu) << c.what;
        // The record dies at the end of this pass, so it is unbound first.
        s.BindScene(nullptr);
    }

    CutsceneRecord record({42});
    CutscenePlayback& playback = record.playback;
    s.BindScene(&playback);
    EXPECT_EQ(s.GetTime(), 2.5f);
    s.SetTime(3.25f);
    EXPECT_EQ(playback.time, 3.25f);
    EXPECT_FALSE(s.IsPaused());
    playback.paused = 1;
    EXPECT_TRUE(s.IsPaused()) << "a paused scene";
    playback.paused = 0;
    // The record stays bound but loses its scene. That reads as paused, unlike the unbound state
    // checked at the start.
    playback.scene = nullptr;
    EXPECT_TRUE(s.IsPaused()) << "a record with no scene";
    EXPECT_EQ(s.GetGroupId(), 0u);
    EXPECT_EQ(s.GetTrackIndex(), 0);
    EXPECT_FALSE(s.HasReferenceHeight());
    EXPECT_FALSE(s.HasOrientation());
    const Matrix44 m = s.GetMatrix();
    // The timeline's matrix is all zeros, not an identity.
    EXPECT_EQ(m.rows[0].x, 0.0f);
    EXPECT_EQ(m.rows[3].w, 0.0f);
    s.BindScene(nullptr);
}

TEST_F(TakSceneAvatarsTest, ACutsceneReplacesTheAvatarsWithItsActorsAndDrivesThem)
{
    TakSceneAvatars& s = *avatars;
    s.AddAvatar("Old", GameFrame(0, 0, 0));
    // Three actor slots: a car at 0, none at 1, a camera at 2.
    CutsceneRecord record({42});
    // The slot count covers the empty slot 1, so three avatars are expected from two actors.
    record.scene.actorCount = 3;
    CutsceneTestStage::Play(cutscenes, &record.scene);
    DovViewModels::CutsceneActor& car = CutsceneTestStage::AddActor(cutscenes, 0, 17, 0, GameFrame(1.0f, 2.0f, 3.0f));
    CutsceneTestStage::AddActor(cutscenes, 2, 1, -1, GameFrame(4.0f, 5.0f, 6.0f));
    CutsceneTestStage::SetOrigin(cutscenes, GameFrame(100.0f, 200.0f, 300.0f));
    // Id 42 is in the record's list, so the Update below reads actors instead of bindings.
    PlayTake(42);
    s.BindScene(&record.playback);
    EXPECT_EQ(s.sceneBound, 1);
    ASSERT_EQ(s.avatarCount, 3);
    EXPECT_STREQ(s.avatars[0].name, "Actor0");
    EXPECT_STREQ(s.avatars[1].name, "Actor1");
    EXPECT_STREQ(s.avatars[2].name, "Actor2");
    // Game (4, 5, 6) read in the order z, x, y is (6, 4, 5).
    ExpectRow(s.avatars[2].position, 6.0f, 4.0f, 5.0f, 1.0f, "placed at binding");
    ExpectRow(s.avatars[1].matrix.rows[0], 1.0f, 0.0f, 0.0f, 0.0f, "no actor: the identity");
    EXPECT_EQ(s.avatars[0].valid, 0) << "set at binding, not yet driven";

    // car refers to the manager's own actor, so this change is what the next Update reads.
    car.current = GameFrame(-7.0f, 8.0f, -9.0f);
    s.Update();
    // The origin comes from the cutscene's placement, not from avatar 0, which stands at (-9, -7,
    // 8).
    ExpectRow(s.origin, 300.0f, 100.0f, 200.0f, 1.0f, "the scene's position");
    ExpectRow(s.avatars[0].position, -9.0f, -7.0f, 8.0f, 1.0f, "driven by its actor");
    EXPECT_EQ(s.avatars[0].valid, 1);
    EXPECT_EQ(s.avatars[1].valid, 0) << "its actor slot holds no actor";
    EXPECT_EQ(s.avatars[2].valid, 1);

    s.BindScene(nullptr);
    EXPECT_EQ(s.avatarCount, 0);
    EXPECT_EQ(s.sceneBound, 0);
    EXPECT_EQ(s.cutsceneState, nullptr);
}

TEST_F(TakSceneAvatarsTest, BlendMatricesEasesBetweenTheTwoSpaces)
{
    TakSceneAvatars& s = *avatars;
    Matrix44 a = {};
    a.rows[0] = {1, 0, 0, 0};
    a.rows[1] = {0, 1, 0, 0};
    a.rows[2] = {0, 0, 1, 0};
    a.rows[3] = {2.0f, 4.0f, -6.0f, 1.0f};
    // Both ends share one rotation, so only the translation may change and row 0 must stay (1, 0,
    // 0, 0).
    Matrix44 b = a;
    b.rows[3] = {10.0f, -4.0f, 2.0f, 1.0f};
    struct Case
    {
        float weight;
        // The expected weight after easing. At 0.25 it is 0.14644661, so x goes from 2 to 2 + 8 *
        // 0.14644661, about 3.17.
        float eased;
    } cases[] = {{0.0f, 0.0f}, {0.25f, 0.14644661f}, {0.5f, 0.5f}, {1.0f, 1.0f}};
    for (const Case& c : cases)
    {
        Matrix44 out;
        s.BlendMatrices(out, a, b, c.weight);
        const Vector4& p = out.rows[3];
        EXPECT_NEAR(p.x, 2.0f + 8.0f * c.eased, 1e-4f) << c.weight;
        EXPECT_NEAR(p.y, 4.0f - 8.0f * c.eased, 1e-4f) << c.weight;
        EXPECT_NEAR(p.z, -6.0f + 8.0f * c.eased, 1e-4f) << c.weight;
        EXPECT_NEAR(out.rows[0].x, 1.0f, 1e-5f) << c.weight;
    }
}
} // namespace tak_scene_avatars_test
