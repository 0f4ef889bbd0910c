#pragma once
// The game's side of the cinematic camera library: it starts the library over its own heap, hands
// it the followed car as the camera target, an output that writes a camera pose, the scene
// avatars, a tick recorder, inert world hooks and seven channel handlers, registers take lists,
// plays takes by number, steps the library every frame and answers the authored camera's
// questions about the playing take's lens and post-effect channels. The library is global: a
// player's Initialise (re)starts it.
#include <cstdint>

#include "camera/camera_pose.h"
#include "camera/cinematic/tak_camera_mover.h"
#include "camera/cinematic/tak_scene_avatars.h"
#include "camera/cinematic/tak_system.h"
#include "core/memory/memory_heap.h"
#include "core/math/vector.h"
#include "resource/loader/resource_handle.h"

struct CameraContext;

// The followed car as the library sees it, in library axes.
class TakCarTarget final : public TAK::TAKTargetInterface
{
public:
    TakCarTarget();
    KoMathVPU::Matrix44 GetWorldMatrix() override { return matrix; }
    KoMathVPU::Vector4 GetPosition() override { return position; }
    KoMathVPU::Vector4 GetVelocity() override { return velocity; }
    KoMathVPU::Vector4 GetAcceleration() override { return acceleration; }

    KoMathVPU::Vector4 previousVelocity = {};
    KoMathVPU::Matrix44 matrix = {}; // rotation only
    KoMathVPU::Vector4 position = {};
    KoMathVPU::Vector4 velocity = {};
    KoMathVPU::Vector4 acceleration = {};
};

// Writes the library's camera into a pose.
class TakPoseOutput final : public TAK::TAKCameraOutput
{
public:
    static constexpr float kDegreesPerUnit = 0.005493164f; // 360 / 65536
    static constexpr float kUnitsPerDegree = 182.04445f;

    explicit TakPoseOutput(CameraPose* pose) : owner(pose) {}
    void ResetFieldOfView() override { fieldOfView = 90.0f; }
    void SetTimeScale(float scale) override;
    void SetFieldOfView(uint16_t angle) override { fieldOfView = float(angle) * kDegreesPerUnit; }
    uint16_t GetFieldOfView() override { return uint16_t(fieldOfView * kUnitsPerDegree); }
    void ApplyCamera(const KoMathVPU::Matrix44& matrix, float elapsed) override;
    void SetFocusDistance(float) override {}

    CameraPose* owner = nullptr;
    float fieldOfView = 90.0f;
};

class TakTickRecorder final : public TAK::TAKTickHook
{
public:
    void Tick(float dt) override { lastStep = dt; }
    float lastStep = 0.0f;
};

// The world as the takes see it in the game: nothing to avoid, ground at height 0.
class TakInertWorldHooks final : public TAK::TAKWorldHooks
{
public:
    void OnCut() override {}
    bool TestSegment(const KoMathVPU::Vector4&, const KoMathVPU::Vector4&) override { return false; }
    void AvoidStaticObjects(KoMathVPU::Matrix44&, const KoMathVPU::Vector4&) override {}
    void AvoidDynamicObjects(KoMathVPU::Matrix44&, const KoMathVPU::Vector4&, const KoMathVPU::Vector4&) override {}
    float GetGroundHeight(float, const KoMathVPU::Vector4&) override { return 0.0f; }
};

// The "GenericTakes" group of the generic context.
struct TakGenericGroupHook
{
    static constexpr uint32_t kNameBytes = 28;

    uint32_t groupId = 0;
    char groupName[kNameBytes] = {};

    // Names the group and creates it in context 1.
    void Initialise();
    // Copies the name into buffer when id is the group's.
    void GetName(uint32_t id, char* buffer) const;
};

// The game's seven channel handlers: each takes the library's channel calls and does nothing.
template <int N> class TakGameChannelHandler final : public TAK::TAKChannelHandler
{
};

// The selectors of GetChannelValue and GetChannelFlag.
enum TakPostChannel : uint32_t
{
    kGameCameraBlend = 0,
    kMotionBlurVehicle = 1,
    kMotionBlurWorld = 2,
    kEnvMapOverride = 3,
    kBlurIntensity = 4,
    kFarFocus = 5,
    kBlurFalloff = 6,
    kExposureBias = 7,
    kLensOverride = 8,
    kFisheyeWarp = 9,
    kFisheyeScale = 10,
    kFisheyePower = 11,
    kBystanderEnable = 12,
    kBystanderPerceivedDistance = 13,
    kBystanderMinFov = 14,
    kBystanderMaxFov = 15,
};

// What the player reads of the game besides the camera context.
struct TakPlayerLinks
{
    // The memory block the library's heap is placed over; false without one.
    bool (*libraryMemory)(void** base, uint32_t* bytes) = nullptr;
};

class TakCameraPlayer
{
public:
    static constexpr uint32_t kHandlers = 7;
    static constexpr uint32_t kAlignment = 16;

    struct Cleared
    {
        uint32_t first;
        uint32_t second;
    };

    TakCameraPlayer() = default;
    TakCameraPlayer(const TakCameraPlayer&) = delete;
    TakCameraPlayer& operator=(const TakCameraPlayer&) = delete;
    ~TakCameraPlayer() { Shutdown(); }

    // Starts the library over the designated memory; false (the library down) when there is no
    // memory or it runs out. The output writes the pose; the target follows the context's car.
    bool Initialise(CameraPose* pose, CameraContext* context);
    // Registers every take of a take list: the header at the handle's data holds at bytes 8 and 12
    // the loaded address and count of its take records' handles; each record holds a context id,
    // a group id and the loaded address of its take block at bytes 8, 12 and 16. Entries outside
    // their resources are skipped; false when the list cannot be read.
    bool AddTakeList(const DovResource::THandle& list);
    Cleared ClearTakes();
    // Plays the registered take with that id, or stops when there is none.
    void PlayTake(uint32_t takeNumber);
    void Stop();
    bool IsTakeFinished() const;
    // Ends the library; a second call does nothing.
    void Shutdown();
    void Update(float dt);
    void SetHold(uint8_t hold);
    float GetChannelValue(uint32_t channel) const;
    bool GetChannelFlag(uint32_t channel) const;
    void GetShotPoint(KoMathVPU::Vector4& out) const;
    void GetFocusAvatarPosition(KoMathVPU::Vector4& out);
    void BindScene(DovViewModels::CutscenePlayback* scene) { avatars.BindScene(scene); }
    void BindAvatarPath(const char* path, uint8_t updateOnce) { avatars.AddBoundAvatar(path, updateOnce); }
    void ResetAvatars() { avatars.Reset(); }
    bool IsRunning() const { return running != 0; }

    TakPlayerLinks links;
    DovResource::THandle takeList;
    TakCarTarget* target = nullptr;
    TakPoseOutput* output = nullptr;
    TakSceneAvatars avatars;
    TAK::TAKChannelHandler* handlers[kHandlers] = {};
    TakTickRecorder* tick = nullptr;
    TakInertWorldHooks* world = nullptr;
    TakGenericGroupHook groupHook;
    MemoryHeap heap;
    CameraContext* context = nullptr;
    uint8_t running = 0;

private:
    void RefreshTarget();
    // The take records of the bound list, each handed to visit(context id, group id, block).
    template <typename Visit> bool WalkTakeList(const DovResource::THandle& list, Visit visit) const;
    KoMathVPU::Vector4 SceneOffset() const;
};
