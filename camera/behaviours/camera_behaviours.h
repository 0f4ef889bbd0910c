#pragma once
// The thirteen camera behaviours of the player camera, with the set-up operations its commands
// and its sequences call.
#include <cstdint>
#include <memory>

#include "camera/camera_behaviour.h"
#include "camera/camera_utilities.h"
#include "camera/driving_camera_settings.h"
#include "camera/effects/camera_blend.h"
#include "camera/effects/camera_controllers.h"
#include "camera/effects/camera_shake.h"
#include "camera/effects/vehicle_lift_state.h"
#include "core/math/vector.h"
#include "resource/binding/binding_path.h"
#include "resource/binding/bound_paths.h"
#include "resource/loader/resource_handle.h"

namespace DovBinding
{
class BindingManager;
}
struct ControllerState;
namespace DovViewModels
{
class CutsceneManager;
}
struct ResourceImportTable;
struct WorldPaintMap;
class TakCameraPlayer;
namespace VX::Scene
{
class SceneQueryBuffer;
class SceneOutput;
} // namespace VX::Scene

// What the free cameras (photo, car select, overhead) read besides the camera context. A null
// entry reads as no controller, the car-select screen hidden, or no scene queries.
struct FreeCameraLinks
{
    // Controller slot n's record of the peripherals module, and the local player's.
    const ControllerState* (*controller)(uint32_t slot) = nullptr;
    const ControllerState* (*localController)() = nullptr;
    // The car-select screen as game logic reports it: 0 hidden, 1 showing, 2 showing with its
    // second flag.
    uint32_t (*carSelectMode)() = nullptr;
    // The scene module's query buffer and the output its answers are read from.
    VX::Scene::SceneQueryBuffer* (*queryBuffer)() = nullptr;
    const VX::Scene::SceneOutput* (*sceneOutput)() = nullptr;
};

// 0: the overhead view: 60 above the followed car looking straight down, +z at the top of the
// screen, tilted up to 0.25 radians either way by the local player's camera stick.
class OverheadCameraBehaviour final : public CameraBehaviour
{
public:
    static constexpr float kHeight = 60.0f;
    static constexpr float kTiltLimit = 0.25f;

    void Initialise(CameraContext* ctx) override;
    void Update() override;
    void Enter() override { active = 1; }
    void Exit() override { active = 0; }

    float height = kHeight;
    // Radians about the world x and z axes; kept over enter and exit.
    float tiltX = 0.0f;
    float tiltZ = 0.0f;
    uint8_t active = 0;
    FreeCameraLinks links;
};

// 1: the photo-mode camera. On enter it places itself at the first clear one of eight probe ends
// round the followed car, looking at the car; then the player flies it within 30 across and 6 up
// or down of the car, clear of vehicles and the world. The bindings read its distance from the
// car and its zoom level.
class PhotoCameraBehaviour final : public CameraBehaviour
{
public:
    static constexpr int32_t kProbes = 8;
    // The probes' queries: owner 0x0C in bits 16-23, 0x02 above the probe number 1..8.
    static constexpr uint32_t kProbeTag = 0xC0200;
    static constexpr uint32_t kQueryOwner = 0x0C;
    static constexpr uint32_t kProbeGroup = 0x02;
    static constexpr uint32_t kProbeFilter = 10;
    static constexpr float kHalfWidth = 3.0f;
    static constexpr float kHeight = 2.0f;
    static constexpr float kHalfLength = 5.0f;
    static constexpr float kPlacedFieldOfView = 82.5f;
    static constexpr float kLeash = 30.0f;
    static constexpr float kHeightRange = 6.0f;
    static constexpr float kNarrowest = 30.0f;
    static constexpr float kWidest = 100.0f;

    void Initialise(CameraContext* ctx) override;
    // Posts the placement probes while placement is pending and a car is there; otherwise one
    // frame of free flight from the pose on screen.
    void Update() override;
    // Places the camera from the probes' answers.
    void PostUpdate() override;
    void Enter() override
    {
        placementPending = 1;
        probesPosted = 0;
        active = 1;
    }
    void Exit() override { active = 0; }

    // 100 at a field of view of 30, 0 at 100; the fraction is dropped toward zero.
    int32_t GetZoomLevel() const { return 100 - int32_t((pose.fieldOfView - 30.0f) * 0.014285714f * 100.0f); }

    // The probe centre and the eight probe ends, in world space.
    KoMathVPU::Vector4 probePoints[kProbes + 1] = {};
    float distanceToCar = 0.0f;
    uint8_t placementPending = 1;
    uint8_t active = 0;
    // The probes of this placement went out: only then do answers place the camera.
    uint8_t probesPosted = 0;
    FreeCameraLinks links;

private:
    void PostProbes(int32_t car);
    void Fly(int32_t car);
};

// 2: a fixed view of the finish line at a trigger, shown between enter and exit.
class FinishLineCameraBehaviour final : public CameraBehaviour
{
public:
    void Initialise(CameraContext* ctx) override;
    void Update() override;
    void Enter() override { active = 1; }
    void Exit() override { active = 0; }
    // Places the view 4 above and 30 before the trigger position P along its axis A, looking
    // along A: right = (0, 1, 0) x A, up = (0, 1, 0), forward = A, position = P + (0, 4, 0) - 30 A.
    void Configure(uint32_t trigger, const KoMathVPU::Vector4& position, const KoMathVPU::Vector4& axis);

    KoMathVPU::Matrix44 placement = {};
    uint32_t triggerIndex = 0;
    uint8_t active = 0;
};

// 3: fills the third slot; nothing selects it, and its own pose never becomes valid, so the player
// camera falls back if it is ever current. Enter keeps the pose on screen in a pose of its own.
class IdleCameraBehaviour final : public CameraBehaviour
{
public:
    void Initialise(CameraContext* ctx) override;
    void Update() override {}
    void Enter() override;
    void Exit() override { tailBytes[1] = 0; }
    bool Entered() const { return tailBytes[1] != 0; }

    KoMathVPU::Vector4 vectors[4] = {};
    KoMathVPU::Vector4 vector = {};
    CameraPose keptPose;
    uint8_t firstByte = 0;
    float firstReal = 0.0f;
    float secondReal = 0.0f;
    uint8_t bytes[4] = {};
    // The second records that the behaviour was entered.
    uint8_t tailBytes[3] = {};
};

// 4: the chase view: a frame that follows the car and turns toward its travel with speed, an
// eye behind and above it that the look stick orbits, a lens that widens with speed and boost.
class ChaseCameraBehaviour final : public DrivingCameraBehaviour
{
public:
    static constexpr uint64_t kNoTime = 0x8000000000000000ull;
    static constexpr uint64_t kPoseFlags = 0x8 | CameraPose::kValid;
    // Set for the frame in which the look-back request starts or ends.
    static constexpr uint64_t kLookChangedFlag = 0x4;
    // The chase record's words holding the references of its turn, look-ahead and height
    // records, and the handle of the record whose word 8 refers to its shake record.
    static constexpr uint32_t kTurnRecordWord = 33;
    static constexpr uint32_t kLookAheadRecordWord = 10;
    static constexpr uint32_t kHeightRecordWord = 30;
    static constexpr uint32_t kShakeHolderWord = 8;
    static constexpr uint32_t kShakeRecordWord = 8;

    // The base's, then every follow, look, shake and ramp state to its first value; the first
    // update snaps.
    void Initialise(CameraContext* ctx) override;
    void InitialiseWithSettings(CameraContext* ctx, ChaseCameraSettings* chaseSettings)
    {
        Initialise(ctx);
        settings = chaseSettings;
    }
    void Update() override;
    void Enter() override { entered = 1; }
    void Exit() override { entered = 0; }
    // One damping step of the yaw smoothing rate: the blend moves a tenth of the way toward 1
    // while the followed car stands (toward 0 while it moves), and the rate keeps 1 - blend of
    // itself. One step per call, whatever the frame time.
    void DampYawWhileStationary();

    float impactOscillator[4] = {};
    float speedOscillator[4] = {};
    float shakeIntensity = 0.0f;
    float speedFactor = 0.0f;
    ChaseCameraSettings* settings = nullptr;
    // The look stick's controller; its flag is the look-back request.
    FreeLookController freeLook = {};
    CameraShakeRecord handheld = {};
    float rumbleOscillator[4] = {};
    float speedShakeOscillator[4] = {};
    VehicleLiftState lift = {};
    // The followed frame of the last update.
    KoMathVPU::Matrix44 frame = {};
    KoMathVPU::Vector4 lookAheadVelocity = {};
    KoMathVPU::Vector4 lookAhead = {};
    // The frame's smoothed pitch, yaw and roll.
    KoMathVPU::Vector4 lookAngles = {};
    KoMathVPU::Vector4 eyeOffset = {};
    KoMathVPU::Vector4 lookOffset = {};
    KoMathVPU::Vector4 targetOffset = {};
    // The angle smoothing's rates, fractions per 1/60 s.
    float pitchSmoothing = 1.0f;
    float yawSmoothing = 1.0f;
    float vertical = 0.0f;
    float rollSmoothing = 1.0f;
    float airTime = 0.0f;
    float rumbleLevel = 0.0f;
    float orbitYaw = 0.0f;
    float orbitStep = 0.0f;
    uint8_t orbitActive = 0;
    float boostRamp = 0.0f;
    float stationaryBlend = 1.0f;
    float frameBlendWeight = 0.5f;
    uint8_t entered = 1;
    // Command 1, and the first update: snap behind the car.
    uint8_t cut = 1;
    uint8_t airborne = 0;
    uint8_t inCutscene = 0;
    // Simulation-clock microseconds of the last cutscene's end.
    uint64_t cutsceneEndTime = kNoTime;

private:
    void Fail(uint32_t bit);
    // The look stick turns the view round the car, up to looking straight back.
    void Orbit(const KoMathVPU::Vector4& stick, float dt);
    // The yaw smoothing rate from the turn record, by how fast the car turns and moves.
    void TurnRate(int32_t car, const KoMathVPU::Matrix44& vehicle);
    // The look-ahead offset from the car's acceleration, and the eye and target raised with speed.
    void LookAheadAndHeights(int32_t car, const KoMathVPU::Vector4& velocity, const KoMathVPU::Vector4& speed,
                             float dt);
    // Airborne or on the ground: the pitch smoothing rate eases toward its rate for each.
    void Airborne(int32_t car, float dt);
    // Hand-held, collision, rumble and speed shakes on the camera.
    void Shakes(int32_t car, KoMathVPU::Matrix44& camera, const KoMathVPU::Vector4& speed, float scalar,
                float dt);
};

// 5 and 6: the in-car views; both sound as the interior. One algorithm: the eye sits at a point
// inside the followed car, looks where the look stick points, bounces with the front suspension,
// shakes with collisions and speed, and widens its lens with speed and boost.
class InternalDrivingCameraBehaviour : public DrivingCameraBehaviour
{
public:
    static constexpr float kLookDeflection = 0.8f;
    static constexpr float kSectorBound = 0.70710677f; // cos 45 degrees
    static constexpr float kNearPlane = 0.1f;
    static constexpr uint64_t kPoseFlags = 0x8 | 0x10 | CameraPose::kValid;

    // The moving mean of the front wheels' suspension.
    struct BounceFilter
    {
        float ring[4];
        float count;
        int32_t index;
    };

    // The base's, and every look, shake, tilt and ramp state back to zero.
    void Initialise(CameraContext* ctx) override;
    void InitialiseWithSettings(CameraContext* ctx, InternalCameraSettings* internalSettings)
    {
        Initialise(ctx);
        settings = internalSettings;
    }
    const CameraState* GetAudioSet() override { return &GetInteriorCameraAudioSet(); }

    float impactOscillator[4] = {};
    float speedOscillator[4] = {};
    float shakeIntensity = 0.0f;
    float speedFactor = 0.0f;
    KoMathVPU::Vector4 lookAngles = {};
    KoMathVPU::Vector4 tiltOffset = {};
    BounceFilter bounceFilter = {};
    InternalCameraSettings* settings = nullptr;
    float boostRamp = 0.0f;
    int32_t lookState = 0;
    int32_t previousLookState = 0;

protected:
    // What the second view does otherwise.
    struct Variant
    {
        bool second;
        int32_t bounceSamples;
        float pushFactor;
    };
    void Step(const Variant& variant);

private:
    void Fail(uint32_t bit);
    int32_t ChooseLookState(const Variant& variant, float dx, float dy) const;
};
// 5: looks free (stick up), back, left or right; pitches down by the settings' offset.
class InternalDrivingCamera1Behaviour final : public InternalDrivingCameraBehaviour
{
public:
    // States: 0 none, 1 free, 2 back, 3 left, 4 right.
    void Update() override { Step({false, 4, 0.3f}); }
};
// 6: looks back, left or right only, without smoothing, from an eye a fixed 5 degrees down.
class InternalDrivingCamera2Behaviour final : public InternalDrivingCameraBehaviour
{
public:
    // States: 0 none, 1 back, 2 left, 3 right.
    void Update() override { Step({true, 2, 1.0f}); }
};

// What the authored camera reads of the game besides the camera context: the game-logic binding
// manager, the simulation clock's step alone (false while the clock stops), and what its take
// player needs (the library's memory and the cutscene manager).
struct TakBehaviourLinks
{
    const DovBinding::BindingManager* (*bindingManager)() = nullptr;
    bool (*clockStep)(float* step) = nullptr;
    bool (*libraryMemory)(void** base, uint32_t* bytes) = nullptr;
    const DovViewModels::CutsceneManager* (*cutscenes)() = nullptr;
    // The scene module's query buffer the shot's checks are posted to, and the output its answers
    // are read from (null: no checks).
    VX::Scene::SceneQueryBuffer* (*queryBuffer)() = nullptr;
    const VX::Scene::SceneOutput* (*sceneOutput)() = nullptr;
    // The world paint map the game logic holds, the bytes of its resource, and its import table
    // with the number of values it supplies; false without a map.
    bool (*paintMap)(const WorldPaintMap** map, uint32_t* mapBytes, const ResourceImportTable** imports,
                     uint32_t* importCount) = nullptr;
};

// 7: the authored camera: plays a take through its take player and lays the take's lens and
// post-effect channels, the bystander zoom, a blend toward the chase view and a shake onto its
// pose, and reports what spoils the shot as pose flags.
class TakCameraBehaviour final : public CameraBehaviour
{
public:
    static constexpr uint32_t kTakes = 64;
    static constexpr uint32_t kTakeBytes = 56;
    static constexpr uint64_t kEnvMapFlag = 0x20;
    static constexpr uint64_t kSightBlockedFlag = 0x40;
    static constexpr uint64_t kGroundFlag = 0x80;
    static constexpr uint64_t kOffScreenFlag = 0x100;
    static constexpr uint64_t kPaintFlag = 0x200;
    static constexpr uint64_t kOverlapFlag = 0x400;
    // The shot's queries: owner 0x0A in bits 16-23, the query number below.
    static constexpr uint32_t kSightQuery = 0xA0000;
    static constexpr uint32_t kGroundQuery = 0xA0001;
    static constexpr uint32_t kQueryOwner = 0x0A;
    static constexpr uint32_t kGroundSurfaceFlag = 0x10;
    // The paint map's import entry that marks ground the shot must not be anchored on.
    static constexpr uint32_t kSpoiledPaintEntry = 224823;

    struct Take
    {
        uint8_t data[kTakeBytes];
        uint8_t flag;
    };

    TakCameraBehaviour();
    ~TakCameraBehaviour();
    void Initialise(CameraContext* ctx) override;
    void Update() override;
    // Reads the answers to the shot's queries: the first that spoils the shot sets its flag.
    void PostUpdate() override;
    void Enter() override;
    void Exit() override;

    // The take entries and the take player's registered takes both emptied.
    void ClearTakes();
    // Keeps the entry and its flag for the shot that names it (the take player plays the camera
    // list's takes by number). False, with nothing added, when the list is full.
    bool AddTake(const void* entry, uint8_t flag);
    // The camera list's takes, registered with the take player.
    void SetTakeList(const DovResource::THandle& handle);
    void SetTakeNumber(uint32_t number) { takeNumber = number; }
    void SetTakeContext(void* context) { takeContext = context; }
    void StopTakePlayer();
    // Plays the take number through the take player (stops for 0 or an unknown number).
    void PlayTake();
    void SetAnchorPath(const DovBinding::BindingManager* manager, const char* path);
    void SetShakeScalePath(const DovBinding::BindingManager* manager, const char* path);

    TakBehaviourLinks links;
    Take takes[kTakes] = {};
    uint32_t takeCount = 0;
    DovResource::THandle takeList;
    uint32_t takeNumber = 0;
    void* takeContext = nullptr;
    // A take number was handed to the take player (and not stopped since).
    uint8_t playing = 0;
    // Paused: the take advances by no time.
    uint8_t timeFrozen = 0;
    uint8_t avoidance = 0;
    uint8_t queriesEnabled = 0;
    CameraBehaviour* blendSource = nullptr;
    DovBinding::BindingPath anchorPath;
    const DovBinding::BindingPath* anchorBinding = nullptr;
    KoMathVPU::Matrix44 anchorMatrix = {};
    uint8_t anchorEnabled = 0;
    DovBinding::BindingPath shakeScalePath;
    const DovBinding::BindingPath* shakeScaleBinding = nullptr;
    float shakeScale = 0.0f;
    uint8_t shakeEnabled = 0;
    AutoZoomController autoZoom = {};
    // The take player, the behaviour's own for its whole life.
    std::unique_ptr<TakCameraPlayer> takePlayer;
    TakCameraPlayer& player;
    KoMathVPU::Matrix44 referenceMatrix = {};
    CameraBlendState blend = {};
    float shakeOscillator[4] = {};
    KoMathVPU::Vector4 queryStart = {};
    KoMathVPU::Vector4 queryEnd = {};

private:
    // The shot's subject: the anchor's position while there is one, else the take's shot point.
    KoMathVPU::Vector4 Subject() const;
    // The line of sight from the anchor, the ground probe and the camera's clearance.
    void PostQueries();
};

// 8: a view placed by bound values, from a camera data record of the camera list: the camera
// sits at an eye offset in the frame of a bound position matrix and aims at a bound target.
//
// The record (the handle's data, of `recordBytes` bytes) holds at its self-relative words 32 and
// 40 the offsets of its default position and target path texts, and at word 56 the loaded address
// of its zoom block; the zoom block holds the radius, the widest and the narrowest field of view
// at its words 32, 36 and 40, then the snap byte (44) and the auto-zoom byte (45). The aim block's
// address is word 36 and the eye offset words 44 to 52.
// What the bound camera reads besides the camera context: the binding manager, the game clock's
// step times its scale, and the scene's query buffer and output.
struct BoundBehaviourLinks
{
    const DovBinding::BindingManager* (*bindingManager)() = nullptr;
    bool (*gameClockStep)(float* dt) = nullptr;
    VX::Scene::SceneQueryBuffer* (*queryBuffer)() = nullptr;
    const VX::Scene::SceneOutput* (*sceneOutput)() = nullptr;
};

class BoundCameraBehaviour final : public CameraBehaviour
{
public:
    static constexpr uint32_t kQueryOwner = 0x0B;
    static constexpr uint32_t kAimBlockBytes = 9;
    static constexpr uint64_t kOffScreenFlag = 0x100;

    static constexpr uint32_t kPositionPathWord = 32;
    static constexpr uint32_t kAimBlockWord = 36;
    static constexpr uint32_t kTargetPathWord = 40;
    static constexpr uint32_t kEyeOffsetWord = 44;
    static constexpr uint32_t kZoomBlockWord = 56;
    static constexpr uint32_t kZoomRadius = 32;
    static constexpr uint32_t kZoomMaximumFov = 36;
    static constexpr uint32_t kZoomMinimumFov = 40;
    static constexpr uint32_t kZoomSnap = 44;
    static constexpr uint32_t kZoomEnabled = 45;
    static constexpr uint32_t kZoomBlockBytes = 46;

    void Initialise(CameraContext* ctx) override;
    // The camera at the eye offset in the position matrix's frame, turning toward the aim at the
    // target, zoomed onto the subject and kept out of the world; nothing while inactive.
    void Update() override;
    // The shot checks' answers, then the pose kept for the next frame.
    void PostUpdate() override;
    void Enter() override { active = 1; }
    void Exit() override { active = 0; }

    // Camera data, paths, matrices, the first frame and the saved pose back to their first values.
    void Reset();
    // The zoom's parameters from the record's zoom block (the defaults where the block cannot be
    // read), then a reset; the record is kept; each path is the given text, or the record's
    // default when the text is null or empty; the override path only when given and not empty.
    void Configure(const DovBinding::BindingManager* manager, const uint8_t* record, uint32_t recordBytes,
                   const DovResource::THandle& handle, uint8_t first, uint8_t second,
                   const char* positionText, const char* targetText, const char* overrideText);
    // The bound matrices through the manager: position and target once each when read-once is
    // set, else every call; the override every call when present. An unset or empty path leaves
    // its matrix as it was.
    void ReadBoundMatrices(const DovBinding::BindingManager& manager);

    const uint8_t* cameraRecord = nullptr;
    uint32_t cameraRecordBytes = 0;
    DovResource::THandle cameraData;
    uint8_t active = 0;
    DovBinding::BindingPath positionPath;
    DovBinding::BindingPath targetPath;
    DovBinding::BindingPath overridePath;
    KoMathVPU::Matrix44 positionMatrix = {};
    DovBinding::BoundMatrixPath positionSource;
    KoMathVPU::Matrix44 targetMatrix = {};
    DovBinding::BoundMatrixPath targetSource;
    KoMathVPU::Matrix44 overrideMatrix = {};
    DovBinding::BoundMatrixPath overrideSource;
    AutoZoomController autoZoom = {};
    uint8_t autoZoomEnabled = 0;
    uint8_t firstFrame = 1;
    float trackingSpeed = 0.0f;
    uint8_t positionReadOnce = 0;
    uint8_t targetReadOnce = 0;
    uint8_t positionRead = 0;
    uint8_t targetRead = 0;
    KoMathVPU::Vector4 lineOfSightStart = {};
    KoMathVPU::Vector4 lineOfSightEnd = {};
    uint8_t overridePresent = 0;
    KoMathVPU::Matrix44 savedPose = {};
    float savedFieldOfView = 90.0f;
    BoundBehaviourLinks links;
};

// 9: held by the camera sequence manager as its spare: repeats the pose on screen.
class HoldCameraBehaviour final : public CameraBehaviour
{
public:
    void Update() override;
};

// 10: the car-select screen's orbit round one race car, turned and zoomed by the player.
class CarSelectCameraBehaviour final : public CameraBehaviour
{
public:
    static constexpr float kBaseFieldOfView = 60.0f;
    static constexpr float kJitter = 0.0015f;
    static constexpr float kPitchLimit = 1.5533431f;       // 89 degrees
    static constexpr float kScreenPitchLimit = 0.5235988f; // 30 degrees
    static constexpr float kRollLow = -3.1241393f;         // -179 degrees
    static constexpr float kRollHigh = 3.1415927f;         // 180 degrees
    static constexpr float kZoomLow = -40.0f;
    static constexpr float kZoomHigh = -15.0f;

    void Initialise(CameraContext* ctx) override;
    void Update() override;
    void Enter() override;
    void Exit() override { active = 0; }
    // The reset the player camera's set-up runs before it gives the car.
    void Reset();
    // The race car to orbit; an index outside 0..7 orbits the origin.
    void SetCar(uint32_t index) { car = index < 8 ? int32_t(index) : -1; }

    KoMathVPU::Matrix44 savedPose = {};
    float savedFieldOfView = 1.5707964f;
    // Pitch, yaw, roll (radians); the fourth lane means nothing.
    KoMathVPU::Vector4 angles = {};
    KoMathVPU::Vector4 angularVelocity = {};
    float zoomOffset = kZoomHigh;
    float factors[2] = {};
    uint32_t words[2] = {};
    int32_t car = -1;
    float rollResetTimer = 0.0f;
    uint8_t rollResetActive = 0;
    // The next update keeps its pose without the jitter test and without zoom.
    uint8_t snap = 1;
    uint8_t active = 0;
    FreeCameraLinks links;
};

// 11: a blend from a start pose (or a source behaviour's) to an end pose (or a target's).
class TransitionCameraBehaviour final : public CameraBehaviour
{
public:
    enum : uint32_t
    {
        kCut = 0,
        kLinear = 1,
        kEasedLinear = 2,
        kCurved = 3,
        kEasedCurved = 4,
    };

    void Initialise(CameraContext* ctx) override;
    // Start and end followed (their sources live) and mixed by the progress or the external
    // weights, in the mode's way.
    void Update() override;
    // Start and end poses, links and progress back to their first values.
    void ResetTransition();
    // d > 0: progress 0 at rate 1/d; otherwise progress 1 (done at once).
    void Start(const KoMathVPU::Vector4& duration, uint8_t externalFlag, uint32_t modeWord);
    void SetExternalProgress(float value)
    {
        previousExternalProgress = externalProgress;
        externalProgress = value > 0.0f ? value : 0.0f;
    }
    bool IsDone() const { return (external != 0 ? externalProgress : progress) >= 1.0f; }
    bool HasTarget() const { return target != nullptr; }

    CameraPose startPose;
    CameraPose endPose;
    CameraBehaviour* source = nullptr;
    CameraBehaviour* target = nullptr;
    float progress = 0.0f;
    float rate = 0.0f;
    float externalProgress = 0.0f;
    float previousExternalProgress = 0.0f;
    uint32_t mode = 0;
    uint8_t external = 0;
    uint8_t running = 0;
    // The rotation interpolation's state: its last axis and long-way flag.
    KoMathVPU::Vector4 extra = {};
    uint8_t extraByte = 0;
    // This frame's weight.
    float weights = 0.0f;
};

// 12: the second view, whose pose drives the second camera entity: a point fixed to the followed
// car looking back, raised by the vehicle's averaged sub-model values and leaning with its
// motion; its lens and its switch come from the second-view settings.
class SecondViewCameraBehaviour final : public CameraBehaviour
{
public:
    using CameraBehaviour::Initialise;
    void Initialise(CameraContext* ctx, SecondViewSettings* viewSettings);
    void Update() override;

    KoMathVPU::Vector4 leanOutput = {};
    // Smoothed lean angles: x pitch, z roll.
    KoMathVPU::Vector4 lean = {};
    CameraUtilities::FloatRing8 heightAverage;
    CameraPose lastPose;
    SecondViewSettings* settings = nullptr;
};
