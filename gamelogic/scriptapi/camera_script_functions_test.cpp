/*
 * Runs the camera script functions from Lua and checks the commands they post, the game logic
 * fields they change and the values they return. The fixture puts its own command inbox and camera
 * module into the module directory, so a script called through Run reads the camera state a test
 * has set and posts where Posted can read it back. Setters are mostly checked through the command
 * structures, getters through Number and Bool on the Lua results. Posted commands accumulate for
 * the length of a test, so later counts include the earlier calls.
 */
#include <cmath>
#include <memory>
#include <vector>

#include "camera/camera_entity_module.h"
#include "gamelogic/scriptapi/camera_script_functions.h"
#include "gamelogic/scriptapi/script_api_test_world.h"

namespace camera_script_functions_test
{
using KoMathVPU::Vector4;
using script_api_test::ScriptWorldTest;

// The directory slots are shared state outside the fixture, so each test borrows them: the
// previous pointers are kept in SetUp and put back in TearDown.
class CameraScriptsTest : public ScriptWorldTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first and the base tear-down last, so the slots are borrowed and
        // returned while the script world exists.
        ScriptWorldTest::SetUp();
        ModuleDirectory& d = GetModuleDirectory();
        m_savedInbox = d.GetInboxSlot(InboxSlot::CameraEntity);
        m_savedHandle = d.GetHandleSlot(HandleSlot::CameraEntity);
        // The inbox is constructed before the directory points to it, so nothing can post into a
        // buffer that is not set up.
        inbox->Construct();
        d.SetInboxSlot(InboxSlot::CameraEntity, inbox.get());
        d.SetHandleSlot(HandleSlot::CameraEntity, &cameraState);
        // Take requests are numbered from this counter; starting at 0 makes the first request 1,
        // which the take test relies on.
        module->cameraCommands.takRequest = 0;
    }
    void TearDown() override
    {
        // The slots go back before the members are destroyed; otherwise the directory would keep
        // pointers to a freed inbox and camera.
        ModuleDirectory& d = GetModuleDirectory();
        d.SetInboxSlot(InboxSlot::CameraEntity, m_savedInbox);
        d.SetHandleSlot(HandleSlot::CameraEntity, m_savedHandle);
        ScriptWorldTest::TearDown();
    }
    // Reading does not consume: a second call returns the earlier commands again, followed by the
    // new ones.
    template <class Command> std::vector<Command> Posted(uint32_t id) { return CommandsOf<Command>(*inbox, id); }
    std::unique_ptr<ModuleCommandBufferStorage<64, 8192>> inbox = std::make_unique<ModuleCommandBufferStorage<64, 8192>>();
    std::unique_ptr<CameraEntityModule> camera = std::make_unique<CameraEntityModule>();
    // Must stay declared after camera: members are initialised in declaration order, and this one
    // takes camera's pointer.
    CameraEntityModuleState cameraState{camera.get()};

private:
    void* m_savedInbox = nullptr;
    void* m_savedHandle = nullptr;
};

TEST_F(CameraScriptsTest, TheTableHoldsItsTwentyEightNamesInOrder)
{
    const char* names[32] = {};
    // A fatal assertion, because the indexed names below are only meaningful when all 28 were
    // listed.
    ASSERT_EQ(CameraScripts::GetNames(names, 32), 28u);
    EXPECT_STREQ(names[0], "TransitionCameraToLocation");
    EXPECT_STREQ(names[4], "CalculateRotatedLocationXZ");
    EXPECT_STREQ(names[12], "CycleCameraTarget");
    EXPECT_STREQ(names[23], "SetCameraTargetFromTrigger");
    EXPECT_STREQ(names[27], "GetTakTakeDuration");
    for (uint32_t i = 0; i < 28; ++i)
        EXPECT_TRUE(IsCFunction(names[i])) << names[i];
}

TEST_F(CameraScriptsTest, InterpolationNamesInAnyCase)
{
    const struct
    {
        const char* name;
        uint32_t mode;
    } cases[] = {{"Cut", 0},    {"linear", 1},    {"LINEARSINE", 2}, {"Cubic", 3},
                 {"cubicsine", 4}, {"Smooth", 1}, {"<invalid>", 1},  {"", 1}};
    for (const auto& c : cases)
        EXPECT_EQ(CameraScripts::InterpolationOf(c.name), c.mode) << c.name;
}

TEST_F(CameraScriptsTest, TransitionsCarryTheirPlacements)
{
    // Row 3 of the matrix is the camera's position; the transition to a location is expected to
    // start from it without the script passing it.
    camera->mainCamera.renderCamera.cameraToWorld.rows[2] = {0.0f, 0.0f, 1.0f, 0.0f};
    camera->mainCamera.renderCamera.cameraToWorld.rows[3] = {4.0f, 5.0f, 6.0f, 1.0f};
    Run("TransitionCameraToLocation({x=1, y=2, z=3}, {x=0, y=-1, z=0}, 2.5, 'cubicsine'); "
        "TransitionCameraToGameplay(1.25, 'Cut')");
    const auto t = Posted<CameraTransitionCommand>(kCameraTransition);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].from.present, 1u);
    EXPECT_EQ(t[0].from.position.x, 4.0f);
    EXPECT_EQ(t[0].from.position.z, 6.0f);
    EXPECT_EQ(t[0].to.present, 1u);
    EXPECT_EQ(t[0].to.position.y, 2.0f);
    EXPECT_EQ(t[0].to.direction.y, -1.0f);
    EXPECT_EQ(t[0].duration, 2.5f);
    EXPECT_EQ(t[0].mode, 4u);
    // The way back to gameplay carries neither placement, only the duration and mode.
    EXPECT_EQ(t[1].from.present, 0u);
    EXPECT_EQ(t[1].to.present, 0u);
    EXPECT_EQ(t[1].duration, 1.25f);
    EXPECT_EQ(t[1].mode, 0u);

    // The direction is deliberately not of unit length: 2 must come back as -2, so it is negated
    // but not normalised.
    Run("SetCameraTransitionLocation({x=7, y=8, z=9}, {x=0.5, y=-0.25, z=2})");
    const auto l = Posted<CameraTransitionLocationCommand>(kCameraSetTransitionLocation);
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].location.present, 1u);
    EXPECT_EQ(l[0].location.position.z, 9.0f);
    EXPECT_EQ(l[0].location.direction.x, -0.5f) << "every component negated";
    EXPECT_EQ(l[0].location.direction.y, 0.25f);
    EXPECT_EQ(l[0].location.direction.z, -2.0f);
}

TEST_F(CameraScriptsTest, InterpolatedLocationLerpsNearlyParallelAndSlerpsOtherwise)
{
    Run("local p, d = CalculateInterpolatedLocation({x=1, y=2, z=3}, {x=0, y=0, z=1}, {x=11, y=-2, z=3}, "
        "{x=1, y=0, z=0}, 0) return p.x, p.y, p.z, d.x, d.y, d.z");
    EXPECT_EQ(Number(1), 1.0);
    EXPECT_EQ(Number(2), 2.0);
    EXPECT_NEAR(Number(4), 0.0, 1e-6);
    EXPECT_NEAR(Number(6), 1.0, 1e-6) << "t = 0 gives D1";
    // The directions are 90 degrees apart, so they turn along the great circle: halfway, each has
    // weight sin 45 / sin 90 = 0.7071. The position is a plain lerp: x = (1 + 11) / 2 = 6, y = (2
    // - 2) / 2 = 0.
    Run("local p, d = CalculateInterpolatedLocation({x=1, y=2, z=3}, {x=0, y=0, z=1}, {x=11, y=-2, z=3}, "
        "{x=1, y=0, z=0}, 0.5) return p.x, p.y, p.z, d.x, d.y, d.z");
    EXPECT_EQ(Number(1), 6.0);
    EXPECT_EQ(Number(2), 0.0);
    EXPECT_NEAR(Number(4), std::sqrt(0.5), 1e-6) << "the bisector";
    EXPECT_NEAR(Number(5), 0.0, 1e-6);
    EXPECT_NEAR(Number(6), std::sqrt(0.5), 1e-6);

    // 4 degrees apart: the lerp, normalised.
    const double a = 4.0 * 3.14159265358979 / 180.0;
    Vector4 p{}, d{};
    CameraScripts::Interpolate({}, {0.0f, 0.0f, 1.0f, 0.0f}, {}, {float(std::sin(a)), 0.0f, float(std::cos(a)), 0.0f},
                               0.25f, p, d);
    // With t = 0.25 this gives lx = 0.01744, lz = 0.99939 and n = 0.99954, so the expected x is
    // about 0.01745, close to one degree of the four.
    const double lx = 0.25 * std::sin(a), lz = 0.75 + 0.25 * std::cos(a), n = std::sqrt(lx * lx + lz * lz);
    EXPECT_NEAR(d.x, lx / n, 1e-6);
    EXPECT_NEAR(d.z, lz / n, 1e-6);
    // Opposite directions have no plane to turn in: no division by the vanishing sine.
    CameraScripts::Interpolate({}, {0.0f, 0.0f, 1.0f, 0.0f}, {}, {0.0f, 0.0f, -1.0f, 0.0f}, 0.5f, p, d);
    // The plain lerp is no way out here either: halfway it is the zero vector (0.5 - 0.5 in z),
    // and normalising it would give NaN.
    EXPECT_TRUE(std::isfinite(d.x) && std::isfinite(d.z));
}

TEST_F(CameraScriptsTest, RotatedLocationSwingsAboutThePivotToTheTarget)
{
    // From (12, 5, 2), 10 m east of the pivot (2, 0, 2), swung towards the target straight north.
    Run("local p, d = CalculateRotatedLocationXZ({x=12, y=5, z=2}, {x=-1, y=0, z=0}, {x=2, y=0, z=2}, "
        "{x=2, y=9, z=40}) return p.x, p.y, p.z, d.x, d.y, d.z");
    // The offset (10, 0) in x and z turns to (0, 10), giving (2, 5, 12). The target's height of 9
    // has no influence, and the view direction turns by the same angle, from (-1, 0, 0) to (0, 0,
    // -1).
    EXPECT_NEAR(Number(1), 2.0, 1e-4);
    EXPECT_NEAR(Number(2), 5.0, 1e-4) << "the height is kept";
    EXPECT_NEAR(Number(3), 12.0, 1e-4) << "the same 10 m from the pivot";
    EXPECT_NEAR(Number(4), 0.0, 1e-3);
    EXPECT_NEAR(Number(6), -1.0, 1e-3) << "still looking at the pivot";
}

TEST_F(CameraScriptsTest, FieldOfViewAndOverheadFlags)
{
    camera->mainCamera.renderCamera.fieldOfView = 1.0f;
    camera->playerCamera.overheadOn = 1;
    Run("return GetCameraFov(), GetUseOverheadCamera()");
    // The render camera holds radians and the script gets degrees: 1 radian is 57.29578.
    EXPECT_FLOAT_EQ(float(Number(1)), 57.29578f);
    EXPECT_TRUE(Bool(2));
    Run("SetCameraFov(72.5); ResetCameraFov(); SetUseFinishLineCamera(true, 3.9); SetUseFinishLineCamera(false, 3)");
    const auto fov = Posted<CameraFovCommand>(kCameraFov);
    ASSERT_EQ(fov.size(), 2u);
    EXPECT_EQ(fov[0].on, 1u);
    EXPECT_EQ(fov[0].fieldOfView, 72.5f) << "passed on unchanged";
    EXPECT_EQ(fov[1].on, 0u);
    EXPECT_EQ(fov[1].fieldOfView, 0.0f);
    const auto finish = Posted<CameraFinishLineCommand>(kCameraFinishLine);
    ASSERT_EQ(finish.size(), 2u);
    // The script's 3.9 is truncated to 3, not rounded to 4.
    EXPECT_EQ(finish[0].trigger, 3u);
    EXPECT_EQ(finish[0].on, 1u);
    // The 3 passed with false is ignored; -1 appears as 0xFFFFFFFF because the field is unsigned.
    EXPECT_EQ(finish[1].trigger, 0xFFFFFFFFu) << "off: competitor -1";
    EXPECT_EQ(finish[1].on, 0u);
}

TEST_F(CameraScriptsTest, OnlyTheLatestTakeRequestStopsOrPauses)
{
    Run("return SwitchToTakCamera(41, true), SwitchToTakCamera(42, true, 1)");
    EXPECT_EQ(Number(1), 1.0);
    EXPECT_EQ(Number(2), 2.0) << "successive request numbers";
    auto tak = Posted<CameraTakCommand>(kCameraTak);
    ASSERT_EQ(tak.size(), 2u);
    EXPECT_EQ(tak[0].take, 41u);
    EXPECT_EQ(tak[0].timeFrozen, 1u) << "two arguments: the paused flag";
    EXPECT_EQ(tak[1].take, 42u);
    EXPECT_EQ(tak[1].timeFrozen, 0u) << "three arguments: no paused flag";
    // Request 2 has replaced request 1, so a script still holding the old number must not disturb
    // the newer take.
    Run("StopUsingTakCamera(1); SetTakCameraPaused(1, true)");
    EXPECT_EQ(Posted<CameraTakCommand>(kCameraTak).size(), 2u) << "an old request does nothing";
    Run("SetTakCameraPaused(2, true); StopUsingTakCamera(2)");
    tak = Posted<CameraTakCommand>(kCameraTak);
    ASSERT_EQ(tak.size(), 4u);
    // Pausing posts another start command with the frozen flag set, while stopping posts one with
    // start 0.
    EXPECT_EQ(tak[2].start, 1u);
    EXPECT_EQ(tak[2].timeFrozen, 1u);
    EXPECT_EQ(tak[3].start, 0u);
}

// Globals, because the handler lambda captures nothing and so cannot reach a test's locals; the
// test zeroes them before use.
uint32_t g_stopMask = 0;
int g_stops = 0;

TEST_F(CameraScriptsTest, CycleCameraTargetSkipsWhoCannotBeWatched)
{
    g_stopMask = 0;
    g_stops = 0;
    ScriptApi::GetLinks().stopSequences = [](uint32_t mask)
    {
        g_stopMask = mask;
        ++g_stops;
    };
    Racer(1, kCompetitorLocalPlayer, 0);
    // The second argument is a mask of competitor slots: 0x02 is slot 1 alone, and 0x5A below is
    // slots 1, 3, 4 and 6.
    RunChallenge(5, 0x02);
    Run("CycleCameraTarget()");
    EXPECT_EQ(module->competitors.cameraTargetIndex, 1) << "only the local competitor: kept after ten steps";
    EXPECT_EQ(g_stops, 0) << "no change, no sequence stopped";
    // Set even though the target stayed the same: the call itself marks the target as the
    // script's.
    EXPECT_EQ(module->cameraCommands.targetFromScript, 1u);

    Racer(3, kCompetitorAI, 2);
    Racer(4, kCompetitorAI, 3);
    Racer(6, kCompetitorAI, 4);
    RunChallenge(5, 0x5A);
    status().SetEliminated(3, true);
    Run("CycleCameraTarget(); return GetCameraTarget()");
    EXPECT_EQ(module->competitors.cameraTargetIndex, 4) << "3 is eliminated";
    EXPECT_EQ(g_stops, 1);
    // The mask is the complement of the new target's bit: ~(1 << 4) = 0xFFFFFFEF.
    EXPECT_EQ(g_stopMask, 0xFFFFFFEFu) << "every sequence but slot 4";
    // From 4 the search passes the empty slot 5 to reach 6, then passes 7 and 0 and wraps to 1.
    Run("CycleCameraTarget(); CycleCameraTarget()");
    EXPECT_EQ(module->competitors.cameraTargetIndex, 1) << "6, then round to the local competitor";
    Run("ResetCameraTarget()");
    EXPECT_EQ(module->competitors.cameraTargetIndex, -1);
    EXPECT_EQ(module->cameraCommands.targetFromScript, 0u);
    // The player's view changes are what the switching allows: the view toggle's own flag.
    Run("AllowCameraSwitching(true)");
    EXPECT_EQ(module->cameraCommands.viewToggleEnabled, 1u);
    Run("AllowCameraSwitching(false)");
    EXPECT_EQ(module->cameraCommands.viewToggleEnabled, 0u);
}

TEST_F(CameraScriptsTest, TheSilentOnesAndTheButton)
{
    Run("SetUseDebugCamera(1, 2); OverwriteDebugCameraState({}); ClearOverwriteDebugCameraState(); "
        "return IsSpectatorCameraButtonPressed(), GetTakTakeDuration(7)");
    // Only the two returned values are on the stack, so the three debug camera calls left nothing
    // behind.
    EXPECT_EQ(lua_gettop(L), 2);
    EXPECT_FALSE(Bool(1));
    EXPECT_EQ(Number(2), 0.0) << "no take list";
    // Returns 2 rather than 1, so a non-zero value other than 1 must also count as pressed.
    ScriptApi::GetLinks().spectatorCameraButton = [] { return 2u; };
    Run("return IsSpectatorCameraButtonPressed()");
    EXPECT_TRUE(Bool(1));
    // Covers the whole test: none of the calls above may post a camera command.
    EXPECT_EQ(inbox->GetCount(), 0);
}
} // namespace camera_script_functions_test
