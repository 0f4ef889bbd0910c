#pragma once
// The camera module: the player camera, the two camera entities the rest of the program sees,
// the context its behaviours share, its inbox commands and its published state. Read by the
// simulation libraries as a published record: includes nothing above the libraries that read it.
#include <cstddef>
#include <cstdint>

#include "app/modules/entity_table.h"
#include "app/modules/module_command_buffer.h"
#include "app/modules/module_command_header.h"
#include "app/modules/module_handle.h"
#include "camera/camera_context.h"
#include "camera/camera_pose.h"
#include "camera/player_camera.h"
#include "core/math/vector.h"
#include "core/text/fixed_string.h"
#include "resource/loader/request_lists.h"
#include "resource/loader/resource_handle.h"

namespace DovBinding
{
class BindingManager;
}

// Where the camera module reaches other modules. The camera module fills it from the module
// directory at construction; tests replace what they need.
struct CameraModuleLinks
{
    // The scene module runs (its state is 9).
    bool (*sceneRunning)() = nullptr;
    // The scene's inbox, which holds the point lists, and its camera collision set as the camera
    // reads it: the first batch and the batch count.
    void* (*sceneInbox)() = nullptr;
    void (*cameraCollision)(CameraCollisionView* out) = nullptr;
    // The game flow's world-entered byte (null: never entered).
    const uint8_t* gameWorldEntered = nullptr;
    // Game logic: the local player (-1 none) and the competitor the camera follows with its car.
    int32_t (*localPlayer)() = nullptr;
    int32_t (*cameraTargetCompetitor)() = nullptr;
    int32_t (*competitorRaceCar)(int32_t competitor) = nullptr;
    // The race car is active and in the vehicle world; its vehicle's linear velocity.
    bool (*carInVehicleWorld)(int32_t car) = nullptr;
    void (*carVelocity)(int32_t car, KoMathVPU::Vector4* out) = nullptr;
    // The game configuration's FitToVertical setting.
    bool (*fitToVertical)() = nullptr;
    // Submits the camera list's load; tests leave it null to load nothing.
    bool (*requestCameraList)(BundleResourceRequest* request, uint32_t* status,
                              DovResource::THandle* out) = nullptr;
    // The request is still loading.
    bool (*requestPending)(const BundleResourceRequest* request) = nullptr;
};

class CameraEntityModule
{
public:
    static constexpr const char* kModuleName = "CameraEntity";
    static constexpr uint32_t kCameraPoint = 70;
    static constexpr float kCameraPointValue = 5.0f;
    static constexpr uint8_t kCameraPointKind = 2;
    static constexpr const char* kCameraBundle = "CAMERAS.BNDL";
    static constexpr uint32_t kCameraBundleTable = 14;
    static constexpr const char* kCameraListName = "TakList";
    static constexpr uint32_t kCameraListType = 14;

    CameraEntityModule();
    CameraEntityModule(const CameraEntityModule&) = delete;
    CameraEntityModule& operator=(const CameraEntityModule&) = delete;

    // The links from the module directory; the application calls it once its slots are filled.
    void InstallDefaultLinks();
    bool Prepare();
    bool LoadCameraList();
    void Update();
    void PostUpdate();
    bool Shutdown();
    // Does nothing.
    void Release();
    bool IsRunning() const { return prepareState == 2; }
    // The inbox and the handle whose busy bits the module sets; the application gives them.
    void SetInboxAndHandle(ModuleCommandBuffer* commands, ModuleHandle* published)
    {
        inbox = commands;
        handle = published;
        playerCamera.links.inbox = commands;
    }
    static bool RegisterBindings(ModuleHandle& handle, DovBinding::BindingManager& manager);

    // The duration of the loaded camera list's take with the id; 0.0 without one.
    float GetTakeDuration(uint32_t takeId) const;
    float GetActivePoseBlendWeight() const { return playerCamera.pose.blendWeight; }

    // --- members in their order ---
    CameraEntity mainCamera;
    CameraEntity secondCamera;
    CameraContext context;
    PlayerCamera playerCamera;
    BundleLoadList bundleList;
    BundleResourceRequest cameraListRequest;
    DovResource::THandle cameraList;
    // The load's completion word.
    uint32_t cameraListStatus = 0;
    EntityIdBlock* entityIdBlock = nullptr;
    uint32_t prepareState = 0;
    uint32_t loadState = 0;

    // The camera-offset flag the world collation reads, and the configuration byte the graphics
    // frame hands on to the light view; no camera code sets either yet.
    uint8_t cameraOffset = 0;
    uint8_t cameraConfiguration = 0;
    // The active player's clock flag: while set, the game logic's time-of-day freeze does not
    // hold the environment's clock. No camera code sets it yet.
    uint8_t playerClockFlag = 0;
    // The active camera of the first view hides the rear-view mirror (an interior view, a
    // sequence camera); no camera code sets it yet.
    uint8_t firstViewHidesMirror = 0;
    // Bit 5 of the flags (the context's first flag byte): the override camera is on. No camera
    // code sets it; its position is the main camera's.
    static constexpr uint8_t kOverrideCameraFlag = 0x20;
    // The override camera's position while the flag is set, else null.
    const KoMathVPU::Vector4* GetOverrideCameraPosition() const
    {
        return (context.flagBytes[0] & kOverrideCameraFlag) != 0
                   ? &mainCamera.renderCamera.cameraToWorld.rows[3]
                   : nullptr;
    }

    CameraModuleLinks links;
    ModuleCommandBuffer* inbox = nullptr;
    ModuleHandle* handle = nullptr;

private:
    void RefreshTarget();
};

// The camera module's published handle: {1, module}.
struct CameraEntityModuleState : ModuleHandle
{
    using ModuleHandle::ModuleHandle;
    CameraEntityModule* GetModule() const { return Module<CameraEntityModule>(); }
    // The active camera's world rows: right, up, forward and position. The main camera is the
    // active one; null without a module.
    const KoMathVPU::Matrix44* GetActiveCameraRows() const
    {
        return module ? &GetModule()->mainCamera.renderCamera.cameraToWorld : nullptr;
    }
    // The main camera's position and forward rows.
    const KoMathVPU::Vector4* GetCameraPosition() const
    {
        return module ? &GetModule()->mainCamera.renderCamera.cameraToWorld.rows[3] : nullptr;
    }
    const KoMathVPU::Vector4* GetCameraDirection() const
    {
        return module ? &GetModule()->mainCamera.renderCamera.cameraToWorld.rows[2] : nullptr;
    }
    const PlayerCamera* GetPlayerCamera() const { return module ? &GetModule()->playerCamera : nullptr; }
    bool IsInternalDrivingCam() const
    {
        return module != nullptr && GetModule()->playerCamera.IsInternalDrivingCam();
    }
    bool IsMirrorHiddenByFirstView() const { return module != nullptr && GetModule()->firstViewHidesMirror != 0; }
    int32_t GetCurrentBehaviourIndex() const { return module ? GetModule()->playerCamera.currentIndex : -1; }
    // What the current behaviour reports (its tenth operation); the exterior set with none.
    const CameraState* GetCameraState() const
    {
        if (module == nullptr)
            return &GetExteriorCameraAudioSet();
        CameraBehaviour* current = GetModule()->playerCamera.current;
        return current != nullptr ? current->GetAudioSet() : &GetExteriorCameraAudioSet();
    }
    // The player camera's listener words (its audio set's).
    const uint32_t* GetListenerWords() const
    {
        return module ? GetModule()->playerCamera.GetAudioSet()->listenerWords
                      : GetExteriorCameraAudioSet().listenerWords;
    }
    float GetTakeDuration(uint32_t takeId) const
    {
        return module ? GetModule()->GetTakeDuration(takeId) : 0.0f;
    }

    // The bound getters: each writes its value and returns true.
    static bool GetDistToCar(void* object, void* out, uint32_t index);
    static bool GetZoomLevel(void* object, void* out, uint32_t index);
    static bool GetIsInternalDrivingCam(void* object, void* out, uint32_t index);
};

using CameraEntityInbox = ModuleCommandBufferStorage<8, 4096>;

// The camera module's inbox commands. Each addresses one player camera, in the word after the
// head.
enum CameraCommandId : uint32_t
{
    kCameraSetViewMode = 0,
    kCameraSnapBehindCar = 1,
    kCameraTransition = 2,
    kCameraSetTransitionLocation = 3,
    kCameraTak = 4,
    kCameraUseBound = 5,
    kCameraReturn = 6,
    kCameraUseCarSelect = 7,
    kCameraReturnToo = 8,
    kCameraStartSequence = 9,
    kCameraEndSequence = 10,
    kCameraPhoto = 11,
    kCameraOverhead = 12,
    kCameraFinishLine = 13,
    kCameraFov = 14,
    kCameraTakeContext = 15,
    kCameraTakeList = 16,
};

// A place to look from: position, the unit direction to look along, and whether it is given.
struct CameraLocation
{
    KoMathVPU::Vector4 position;
    KoMathVPU::Vector4 direction;
    uint8_t present;

    // The pose's position row and an orientation looking along the direction: up (0, 1, 0),
    // or (0, 0, -1) / (0, 0, 1) within 0.99985 of straight up / down; marks the pose valid.
    static void ToPose(CameraPose& pose, const KoMathVPU::Vector4& position,
                       const KoMathVPU::Vector4& direction);
};

// 1, 6, 8 and 10: the player alone.
struct CameraPlayerCommand
{
    ModuleCommandHeader header;
    uint32_t player;
};

// 0: the driving view, -1 none or 0..2.
struct CameraViewModeCommand
{
    ModuleCommandHeader header;
    uint32_t player;
    int32_t viewMode;
};

// 2: a blend from location A (or the current camera) to location B (or the return camera).
struct alignas(16) CameraTransitionCommand
{
    ModuleCommandHeader header;
    uint32_t player;
    CameraLocation from;
    CameraLocation to;
    float duration;
    uint32_t mode;
};

// 3: the running blend's end moves.
struct alignas(16) CameraTransitionLocationCommand
{
    ModuleCommandHeader header;
    uint32_t player;
    CameraLocation location;
};

// 4: the authored camera on (start 1 with a take), paused (start 1, take 0) or off (start 0).
struct CameraTakCommand
{
    ModuleCommandHeader header;
    uint32_t player;
    uint8_t start;
    uint32_t take;
    uint8_t timeFrozen;
    uint8_t avoidance;
};

// 5: the bound camera from a camera data record and two binding paths (empty: the record's).
struct CameraBoundCommand
{
    ModuleCommandHeader header;
    uint32_t player;
    DovResource::THandle cameraData;
    FixedStringN<256> positionPath;
    FixedStringN<256> targetPath;
    uint8_t first;
    uint8_t second;
};

// 7: the car-select camera with its two binding paths and a word.
struct CameraCarSelectCommand
{
    ModuleCommandHeader header;
    uint32_t player;
    FixedStringN<256> cameraPath;
    FixedStringN<256> spawnPath;
    uint32_t word;
};

// 9: a camera sequence from its data.
struct CameraSequenceCommand
{
    ModuleCommandHeader header;
    uint32_t player;
    DovResource::THandle sequence;
};

// 11 (photo) and 12 (overhead): a flag.
struct CameraFlagCommand
{
    ModuleCommandHeader header;
    uint32_t player;
    uint8_t on;
};

// 13: the finish-line camera at a trigger.
struct CameraFinishLineCommand
{
    ModuleCommandHeader header;
    uint32_t player;
    uint32_t trigger;
    uint8_t on;
};

// 14: the field-of-view override (degrees).
struct CameraFovCommand
{
    ModuleCommandHeader header;
    uint32_t player;
    uint8_t on;
    float fieldOfView;
};

// 15: the take context the authored camera takes.
struct CameraTakeContextCommand
{
    ModuleCommandHeader header;
    uint32_t player;
    void* takeContext;
};

// 16: the authored camera's whole take list, built by its caller.
struct CameraTakeEntry
{
    uint8_t data[56];
    uint8_t flag;
    uint8_t pad[3];
};
struct CameraTakeListCommand
{
    static constexpr uint32_t kEntries = 64;
    ModuleCommandHeader header;
    uint32_t player;
    CameraTakeEntry entries[kEntries];
    int32_t count;
};

static_assert(sizeof(CameraLocation) == 48 && offsetof(CameraLocation, present) == 32);
static_assert(offsetof(CameraPlayerCommand, player) == 16 && offsetof(CameraViewModeCommand, viewMode) == 20);
static_assert(offsetof(CameraTransitionCommand, from) == 32 && offsetof(CameraTransitionCommand, to) == 80 &&
              offsetof(CameraTransitionCommand, duration) == 128 &&
              offsetof(CameraTransitionCommand, mode) == 132);
static_assert(offsetof(CameraTransitionLocationCommand, location) == 32);
static_assert(offsetof(CameraTakCommand, start) == 20 && offsetof(CameraTakCommand, take) == 24 &&
              offsetof(CameraTakCommand, timeFrozen) == 28 && offsetof(CameraTakCommand, avoidance) == 29);
// The two commands with binding paths are not standard layout (the paths are FixedStrings):
// their offsets are checked by the tests.
static_assert(offsetof(CameraSequenceCommand, sequence) == 20);
static_assert(offsetof(CameraFlagCommand, on) == 20 && offsetof(CameraFinishLineCommand, on) == 24);
static_assert(offsetof(CameraFovCommand, on) == 20 && offsetof(CameraFovCommand, fieldOfView) == 24);
static_assert(offsetof(CameraTakeContextCommand, takeContext) == 24);
static_assert(sizeof(CameraTakeEntry) == 60 && offsetof(CameraTakeEntry, flag) == 56);
static_assert(offsetof(CameraTakeListCommand, entries) == 20 &&
              offsetof(CameraTakeListCommand, count) == 20 + 64 * 60);
// The largest command still fits the inbox.
static_assert(RecordSlotBytes(sizeof(CameraTakeListCommand)) <= CameraEntityInbox::kDataBytes);
