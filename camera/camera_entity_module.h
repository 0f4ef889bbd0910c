#pragma once
// The camera module: the player camera, the two camera entities the rest of the program sees,
// the context its behaviours share, and its published state. Read by the simulation libraries as
// a published record: includes nothing above the libraries that read it.
#include <cstdint>

#include "app/modules/entity_table.h"
#include "app/modules/module_command_buffer.h"
#include "app/modules/module_handle.h"
#include "camera/camera_context.h"
#include "camera/camera_pose.h"
#include "camera/player_camera.h"
#include "core/math/vector.h"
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
    bool (*requestCameraList)(BundleResourceRequest* request, uint32_t* status, DovResource::THandle* out) = nullptr;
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
    // Where the graphics frame takes the camera position from while it is overridden (null: the
    // main camera's).
    const KoMathVPU::Vector4* overrideCameraPosition = nullptr;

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
    bool IsInternalDrivingCam() const { return module != nullptr && GetModule()->playerCamera.IsInternalDrivingCam(); }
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
    float GetTakeDuration(uint32_t takeId) const { return module ? GetModule()->GetTakeDuration(takeId) : 0.0f; }

    // The bound getters: each writes its value and returns true.
    static bool GetDistToCar(void* object, void* out, uint32_t index);
    static bool GetZoomLevel(void* object, void* out, uint32_t index);
    static bool GetIsInternalDrivingCam(void* object, void* out, uint32_t index);
};

using CameraEntityInbox = ModuleCommandBufferStorage<8, 4096>;
