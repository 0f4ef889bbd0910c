/*
 * Lets Lua scripts steer and query camera 0. A binding that takes arguments reads them through
 * ScriptArgs before calling Clear, then acts, and pushes any results after Clear, ending with
 * Done. Changes go out through CameraCommands or fields of the game logic module, while queries
 * read the camera entity state found in the module directory. Missing modules are tolerated:
 * queries then push a zero, false or none value, and changes are dropped. One table pairs script
 * names with functions, and both Register and GetNames work from it. The direction blending and
 * the lookup of interpolation names are public CameraScripts methods that the bindings share.
 */
#include "gamelogic/scriptapi/camera_script_functions.h"

#include <cmath>
#include <iterator>
#include <strings.h>

#include <lua.hpp>

#include "camera/camera_entity_module.h"
#include "camera/effects/camera_math.h"
#include "gamelogic/scriptapi/script_api_support.h"
#include "world/trigger_module.h"

namespace camera_scripts_detail
{
using namespace ScriptApi;
using KoMathVPU::Vector4;

constexpr uint32_t kCamera = 0;
constexpr float kDegreesPerRadian = 57.29578f;
// Compared as a cosine in Interpolate: cos(5 degrees) is about 0.9962, so a larger dot product
// counts as nearly parallel.
constexpr float kNearlyParallel = 0.08726647f; // 5 degrees
constexpr int32_t kCycleSteps = 10;
constexpr uint32_t kKeptSequenceSlot = 4;
constexpr uint8_t kAnyTriggerKind = 255;
constexpr uint32_t kButtonPressed = 2;

// The position in this array is the mode number handed to TransitionCamera, so reordering the
// names changes what scripts get. "Cubic", for example, is mode 3.
const char* const kInterpolations[] = {"Cut", "Linear", "LinearSine", "Cubic", "CubicSine"};

// Needed by the commands that run on an instance, such as SwitchToTakCamera. The static
// CameraCommands calls do not go through it.
CameraCommands* Commands()
{
    GameLogicModule* m = Module();
    return m != nullptr ? &m->cameraCommands : nullptr;
}

const CameraEntityModuleState* Camera()
{
    return static_cast<const CameraEntityModuleState*>(GetModuleDirectory().GetHandleSlot(HandleSlot::CameraEntity));
}

// The state can exist while its module pointer is still null, so both are tested before GetModule.
const CameraEntityModule* CameraModule()
{
    const CameraEntityModuleState* state = Camera();
    return state != nullptr && state->module != nullptr ? state->GetModule() : nullptr;
}

float Dot3(const Vector4& a, const Vector4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// A location with present at 0 stands for "none given". Callers that fill in position and
// direction must also set present to 1.
CameraLocation Unset()
{
    CameraLocation l{};
    l.present = 0;
    return l;
}

int TransitionCameraToLocation(lua_State* L)
{
    ScriptArgs args(L);
    Vector4 position{}, direction{};
    args.GetVector(0, position);
    args.GetVector(1, direction);
    const float duration = args.GetFloat(2);
    // The name becomes a number before Clear because Lua guarantees a string pointer only while
    // the string is still on the stack.
    const uint32_t mode = CameraScripts::InterpolationOf(args.GetString(3));
    Clear(args);
    CameraLocation from = Unset(), to = Unset();
    // Without a loaded camera, `from` stays marked as absent and the transition is still requested
    // with its target.
    if (const CameraEntityModuleState* camera = Camera(); camera != nullptr && camera->module != nullptr)
    {
        from.position = *camera->GetCameraPosition();
        from.direction = *camera->GetCameraDirection();
        from.present = 1;
    }
    to.position = position;
    to.direction = direction;
    to.present = 1;
    CameraCommands::TransitionCamera(kCamera, from, to, duration, mode);
    return 0;
}

int TransitionCameraToGameplay(lua_State* L)
{
    ScriptArgs args(L);
    const float duration = args.GetFloat(0);
    const uint32_t mode = CameraScripts::InterpolationOf(args.GetString(1));
    Clear(args);
    // Two absent locations are what sets this request apart from TransitionCameraToLocation, whose
    // `to` is present.
    CameraCommands::TransitionCamera(kCamera, Unset(), Unset(), duration, mode);
    return 0;
}

int SetCameraTransitionLocation(lua_State* L)
{
    ScriptArgs args(L);
    CameraLocation l = Unset();
    args.GetVector(0, l.position);
    args.GetVector(1, l.direction);
    Clear(args);
    // The script's direction is stored reversed, so (0, 0, 1) becomes (0, 0, -1).
    // TransitionCameraToLocation passes its direction on unchanged, so the two calls use opposite
    // signs.
    l.direction = Vector4{-l.direction.x, -l.direction.y, -l.direction.z, -l.direction.w};
    l.present = 1;
    CameraCommands::SetTransitionLocation(kCamera, l);
    return 0;
}

int CalculateInterpolatedLocation(lua_State* L)
{
    ScriptArgs args(L);
    Vector4 p1{}, d1{}, p2{}, d2{};
    args.GetVector(0, p1);
    args.GetVector(1, d1);
    args.GetVector(2, p2);
    args.GetVector(3, d2);
    const float t = args.GetFloat(4);
    Vector4 position{}, direction{};
    CameraScripts::Interpolate(p1, d1, p2, d2, t, position, direction);
    Clear(args);
    args.PushVector(position);
    args.PushVector(direction);
    return Done(args);
}

int CalculateRotatedLocationXZ(lua_State* L)
{
    ScriptArgs args(L);
    Vector4 a{}, b{}, c{}, target{};
    args.GetVector(0, a);
    args.GetVector(1, b);
    args.GetVector(2, c);
    args.GetVector(3, target);
    Vector4 position{}, direction{};
    CameraMath::CalculateRotatedLocationXZ(a, b, c, target, position, direction);
    Clear(args);
    args.PushVector(position);
    args.PushVector(direction);
    return Done(args);
}

// The getter is a template argument, so one body yields two plain Lua functions for the table. The
// script receives a vector even when the camera or the pointer is null, namely all zeros.
template <const Vector4* (CameraEntityModuleState::*Read)() const> int PushCameraVector(lua_State* L)
{
    ScriptArgs args(L);
    Clear(args);
    const CameraEntityModuleState* camera = Camera();
    const Vector4* v = camera != nullptr ? (camera->*Read)() : nullptr;
    args.PushVector(v != nullptr ? *v : Vector4{0.0f, 0.0f, 0.0f, 0.0f});
    return Done(args);
}

int GetGameplayCameraPosition(lua_State* L)
{
    ScriptArgs args(L);
    Clear(args);
    const CameraEntityModule* camera = CameraModule();
    // Row 3 of the pose matrix holds the translation. This reads playerCamera, whereas
    // GetCameraFov reads mainCamera.
    args.PushVector(camera != nullptr ? camera->playerCamera.pose.matrix.rows[3] : Vector4{0.0f, 0.0f, 0.0f, 0.0f});
    return Done(args);
}

int SnapCameraToBehindCar(lua_State* L)
{
    lua_settop(L, 0);
    CameraCommands::SnapCameraToBehindCar(kCamera);
    return 0;
}

int GetCameraFov(lua_State* L)
{
    ScriptArgs args(L);
    Clear(args);
    const CameraEntityModule* camera = CameraModule();
    // The stored angle is in radians and scripts get degrees: 1.0 becomes about 57.3.
    args.PushFloat(camera != nullptr ? camera->mainCamera.renderCamera.fieldOfView * kDegreesPerRadian : 0.0f);
    return Done(args);
}

int SetCameraFov(lua_State* L)
{
    ScriptArgs args(L);
    const float value = args.GetFloat(0);
    Clear(args);
    CameraCommands::SetCameraFov(kCamera, 1, value);
    return 0;
}

int ResetCameraFov(lua_State* L)
{
    lua_settop(L, 0);
    // The second argument switches the scripted value off here, where SetCameraFov passes 1 to
    // switch it on.
    CameraCommands::SetCameraFov(kCamera, 0, 0.0f);
    return 0;
}

// The order of the tests matters: the index is checked as a slot before it reaches the challenges
// lookup.
bool Participates(int32_t c)
{
    const GameLogicModule* m = Module();
    return m != nullptr && IsSlot(c) && m->challenges.IsCompetitorParticipating(c);
}

// Taking part, not eliminated and not finished.
bool MayBeWatched(int32_t c)
{
    GameLogicModule* m = Module();
    // This also covers a null module, since Participates returns false for it, so `m` can be
    // dereferenced below.
    if (!Participates(c))
        return false;
    const PlayerStatusManager* status = m->modes.playerStatusManager;
    // With no status manager, elimination is not considered and the finish test alone decides.
    if (status != nullptr && status->IsEliminated(c))
        return false;
    return !m->competitors.records[c].participant.HasFinished();
}

// Moves the camera to the next competitor who may be watched, wrapping round at the last slot.
// From slot 3, if 4 has finished and 5 is still racing, the camera goes to 5.
int CycleCameraTarget(lua_State* L)
{
    lua_settop(L, 0);
    GameLogicModule* m = Module();
    if (m == nullptr)
        return 0;
    CompetitorsManager& competitors = m->competitors;
    const int32_t before = competitors.cameraTargetIndex;
    // An unset target counts as the local competitor, so the first cycle starts from there.
    const int32_t start = IsSlot(before) ? before : competitors.localIndex;
    if (!Participates(start))
        return 0;
    // Fallback when the search finds nobody. It is used without being tested by MayBeWatched.
    int32_t chosen = competitors.localIndex;
    int32_t slot = start;
    for (int32_t step = 0; step < kCycleSteps; ++step)
    {
        slot = (slot + 1) % kCompetitors;
        if (MayBeWatched(slot))
        {
            chosen = slot;
            break;
        }
    }
    competitors.SetCameraTarget(chosen);
    m->cameraCommands.targetFromScript = 1;
    // Built from `before`, saved ahead of SetCameraTarget, so it stands for the target being left.
    // Sequences are stopped when the new choice differs from it.
    const int32_t after = IsSlot(before) ? before : competitors.localIndex;
    if (chosen != after && GetLinks().stopSequences != nullptr)
        GetLinks().stopSequences(~(1u << kKeptSequenceSlot));
    return 0;
}

int ResetCameraTarget(lua_State* L)
{
    lua_settop(L, 0);
    if (GameLogicModule* m = Module())
    {
        // -1 is not a slot, so the next CycleCameraTarget starts from localIndex. The flag that
        // function sets is cleared along with it.
        m->competitors.cameraTargetIndex = -1;
        m->cameraCommands.targetFromScript = 0;
    }
    return 0;
}

int GetCameraTarget(lua_State* L)
{
    ScriptArgs args(L);
    Clear(args);
    const GameLogicModule* m = Module();
    args.PushInt(m != nullptr ? m->competitors.GetCameraTargetIndex() : kNone);
    return Done(args);
}

int SetUseOverheadCamera(lua_State* L)
{
    ScriptArgs args(L);
    const bool on = args.GetBool(0);
    Clear(args);
    CameraCommands::SetUseOverheadCamera(kCamera, on ? 1 : 0);
    return 0;
}

int GetUseOverheadCamera(lua_State* L)
{
    ScriptArgs args(L);
    Clear(args);
    const CameraEntityModule* camera = CameraModule();
    args.PushBool(camera != nullptr && camera->playerCamera.overheadOn != 0);
    return Done(args);
}

int SetUseFinishLineCamera(lua_State* L)
{
    ScriptArgs args(L);
    const bool on = args.GetBool(0);
    // The competitor argument is read only when switching on. Switching off sends -1, which
    // reaches the command as 0xFFFFFFFF.
    const int32_t competitor = on ? args.GetInt(1) : -1;
    Clear(args);
    CameraCommands::SetUseFinishLineCamera(kCamera, uint32_t(competitor), on ? 1 : 0);
    return 0;
}

int IsSpectatorCameraButtonPressed(lua_State* L)
{
    ScriptArgs args(L);
    Clear(args);
    const auto button = GetLinks().spectatorCameraButton;
    // The button link is optional, and a null one reads as not pressed. Other button states than 2
    // also give false.
    args.PushBool(button != nullptr && button() == kButtonPressed);
    return Done(args);
}

int AllowCameraSwitching(lua_State* L)
{
    ScriptArgs args(L);
    const bool on = args.GetBool(0);
    Clear(args);
    if (GameLogicModule* m = Module())
        m->cameraCommands.viewToggleEnabled = on ? 1 : 0;
    return 0;
}

// Stands behind three debug camera names in the table, so scripts can still call them. Arguments
// are discarded and no result is returned.
int DoesNothing(lua_State* L)
{
    lua_settop(L, 0);
    return 0;
}

int SetCameraTargetFromTrigger(lua_State* L)
{
    ScriptArgs args(L);
    const uint32_t id = args.GetUInt(0);
    // The kind counts only when exactly two arguments are given; otherwise 255 is used. The cast
    // keeps the low 8 bits, so 260 would become 4.
    const uint8_t kind = args.argumentCount == 2 ? uint8_t(args.GetUInt(1)) : kAnyTriggerKind;
    Clear(args);
    GameLogicModule* m = Module();
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::Trigger);
    const TriggerModule* triggers = handle != nullptr ? handle->Module<TriggerModule>() : nullptr;
    if (m == nullptr || triggers == nullptr || m->modes.currentMode == nullptr)
        return 0;
    // Starting at kNone lets a search that writes nothing be recognised as a miss.
    uint16_t index = TriggerData::kNone;
    triggers->FindTrigger(&index, id, kind);
    const TriggerShape* shape = index != TriggerData::kNone ? triggers->GetTrigger(int32_t(index)) : nullptr;
    // The orientation is written straight into the current mode's reporter. When no trigger
    // matches, the earlier cameraTarget stays in place.
    if (shape != nullptr)
        shape->GetOrientation(&m->modes.currentMode->GetReporter().cameraTarget);
    return 0;
}

// Returns a request number that the script must keep, since StopUsingTakCamera and
// SetTakCameraPaused take it as their first argument. It is 0 when there is no game logic module.
int SwitchToTakCamera(lua_State* L)
{
    ScriptArgs args(L);
    const uint32_t take = uint32_t(args.GetInt(0));
    const bool paused = args.argumentCount == 2 && args.GetBool(1);
    Clear(args);
    CameraCommands* c = Commands();
    const int32_t request = c != nullptr ? c->SwitchToTakCamera(kCamera, take, 0xFFFFFFFFu, paused ? 1 : 0, 0) : 0;
    args.PushUInt(uint32_t(request));
    return Done(args);
}

int StopUsingTakCamera(lua_State* L)
{
    ScriptArgs args(L);
    // Undoes the cast to unsigned made when SwitchToTakCamera pushed the number.
    const int32_t request = int32_t(args.GetUInt(0));
    Clear(args);
    if (CameraCommands* c = Commands())
        c->StopUsingTakCamera(kCamera, request);
    return 0;
}

int SetTakCameraPaused(lua_State* L)
{
    ScriptArgs args(L);
    const int32_t request = int32_t(args.GetUInt(0));
    const bool paused = args.GetBool(1);
    Clear(args);
    if (CameraCommands* c = Commands())
        c->SetTakCameraPaused(kCamera, request, paused ? 1 : 0);
    return 0;
}

int GetTakTakeDuration(lua_State* L)
{
    ScriptArgs args(L);
    const uint32_t take = args.GetUInt(0);
    Clear(args);
    const CameraEntityModuleState* camera = Camera();
    args.PushFloat(camera != nullptr ? camera->GetTakeDuration(take) : 0.0f);
    return Done(args);
}

// A new script function needs one row here; the count is taken with std::size, so nothing else has
// to be adjusted.
const ScriptHost::FunctionEntry kFunctions[] = {
    {"TransitionCameraToLocation", TransitionCameraToLocation},
    {"TransitionCameraToGameplay", TransitionCameraToGameplay},
    {"SetCameraTransitionLocation", SetCameraTransitionLocation},
    {"CalculateInterpolatedLocation", CalculateInterpolatedLocation},
    {"CalculateRotatedLocationXZ", CalculateRotatedLocationXZ},
    {"GetCameraPosition", PushCameraVector<&CameraEntityModuleState::GetCameraPosition>},
    {"GetCameraDirection", PushCameraVector<&CameraEntityModuleState::GetCameraDirection>},
    {"GetGameplayCameraPosition", GetGameplayCameraPosition},
    {"SnapCameraToBehindCar", SnapCameraToBehindCar},
    {"GetCameraFov", GetCameraFov},
    {"SetCameraFov", SetCameraFov},
    {"ResetCameraFov", ResetCameraFov},
    {"CycleCameraTarget", CycleCameraTarget},
    {"ResetCameraTarget", ResetCameraTarget},
    {"GetCameraTarget", GetCameraTarget},
    {"SetUseOverheadCamera", SetUseOverheadCamera},
    {"GetUseOverheadCamera", GetUseOverheadCamera},
    {"SetUseFinishLineCamera", SetUseFinishLineCamera},
    {"IsSpectatorCameraButtonPressed", IsSpectatorCameraButtonPressed},
    {"AllowCameraSwitching", AllowCameraSwitching},
    {"SetUseDebugCamera", DoesNothing},
    {"OverwriteDebugCameraState", DoesNothing},
    {"ClearOverwriteDebugCameraState", DoesNothing},
    {"SetCameraTargetFromTrigger", SetCameraTargetFromTrigger},
    {"SwitchToTakCamera", SwitchToTakCamera},
    {"StopUsingTakCamera", StopUsingTakCamera},
    {"SetTakCameraPaused", SetTakCameraPaused},
    {"GetTakTakeDuration", GetTakTakeDuration},
};
} // namespace camera_scripts_detail

// Matching ignores case, so "cubicsine" gives 4. A null or unknown name gives 1, which is Linear;
// the null test in the loop condition keeps strcasecmp from receiving it.
uint32_t CameraScripts::InterpolationOf(const char* name)
{
    using namespace camera_scripts_detail;
    for (uint32_t i = 0; name != nullptr && i < std::size(kInterpolations); ++i)
        if (strcasecmp(name, kInterpolations[i]) == 0)
            return i;
    return 1;
}

// Moves the position in a straight line and turns the direction along the arc between d1 and d2.
// The directions should have unit length, because their dot product is used as a cosine. `t` is
// not clamped, so values outside 0 to 1 extrapolate. `position` is written before d1 and d2 are
// read, so it must not refer to either of them.
void CameraScripts::Interpolate(const KoMathVPU::Vector4& p1, const KoMathVPU::Vector4& d1,
                                const KoMathVPU::Vector4& p2, const KoMathVPU::Vector4& d2, float t,
                                KoMathVPU::Vector4& position, KoMathVPU::Vector4& direction)
{
    using namespace camera_scripts_detail;
    position = Vector4{p1.x + (p2.x - p1.x) * t, p1.y + (p2.y - p1.y) * t, p1.z + (p2.z - p1.z) * t, p1.w};
    const float d = Dot3(d1, d2);
    // For small angles the arc formula would divide by a sine close to zero, so a normalised
    // straight blend is used. Dot products rounded slightly above 1 also land here, which keeps
    // them away from acos.
    if (d > std::cos(kNearlyParallel))
    {
        Vector4 v{d1.x + (d2.x - d1.x) * t, d1.y + (d2.y - d1.y) * t, d1.z + (d2.z - d1.z) * t, 0.0f};
        const float squared = Dot3(v, v);
        // A zero-length blend is returned as it is, avoiding a division by zero.
        if (squared > 0.0f)
        {
            // A reciprocal square root refined by one Newton step.
            float r = 1.0f / std::sqrt(squared);
            r = r * (1.5f - 0.5f * squared * r * r);
            v = Vector4{v.x * r, v.y * r, v.z * r, 0.0f};
        }
        direction = v;
        return;
    }
    // Only the lower side needs clamping, as values near or above 1 have already returned.
    // Rounding below -1 would make acos return NaN.
    const float theta = std::acos(d < -1.0f ? -1.0f : d);
    const float s = std::sin(theta);
    if (std::fabs(s) < 1e-6f)
    {
        // Opposite directions: no plane to turn in; keep the first.
        direction = d1;
        return;
    }
    // The weights keep the turning speed constant. For directions 90 degrees apart and t = 0.5, s
    // is 1 and both weights are sin(45 degrees), about 0.707, which again gives unit length.
    const float a = std::sin((1.0f - t) * theta) / s, b = std::sin(t * theta) / s;
    direction = Vector4{a * d1.x + b * d2.x, a * d1.y + b * d2.y, a * d1.z + b * d2.z, 0.0f};
}

// Lists the same table that Register hands to the host, so the names cannot drift from what is
// registered.
uint32_t CameraScripts::GetNames(const char** out, uint32_t capacity)
{
    using namespace camera_scripts_detail;
    return ScriptHost::ListNames(kFunctions, uint32_t(std::size(kFunctions)), out, capacity);
}

void CameraScripts::Register(ScriptHost& host)
{
    using namespace camera_scripts_detail;
    host.RegisterFunctions(kFunctions, uint32_t(std::size(kFunctions)));
}
