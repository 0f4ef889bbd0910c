#pragma once
// The UI cameras: the named cameras of the configuration's camera list, a 16:9 default camera,
// the active screen's main camera and camera selection, and the half-second blend between two
// selected cameras.
#include <cstdint>

#include "core/time/game_clock.h"
#include "render/packets/render_camera.h"
#include "resource/binding/binding_path.h"
#include "resource/loader/resource_handle.h"
#include "ui/managers/ui_environment.h"

namespace DovBinding
{
class BindingManager;
}
class UIConfigManager;

// The camera blend's ease: slow at both ends.
float UICameraBlendEase(float x);

class UICameraManager
{
public:
    static constexpr uint32_t kMaxCameras = 3;
    static constexpr float kCanvasAspect = 1.7777778f;
    static constexpr float kMinFovScale = 1.0f;
    static constexpr float kMaxFovScale = 1.176f;

    struct Entry
    {
        RenderCamera* camera = nullptr;
        uint8_t reshaped = 0;
    };

    void Initialise(const UIConfigManager* configuration);
    bool Prepare(const UIEnvironment& env);
    void Rebuild(const UIEnvironment& env);
    // `selectionBinding` may be null; a given binding text is read as the selected record's
    // handle every frame.
    void SetScreenCamera(DovResource::THandle defaultRecord, const char* selectionBinding,
                         const DovBinding::BindingManager* manager, const UIEnvironment& env);
    const Entry* FindCamera(uint32_t nameHash) const;
    void SetMainCamera(uint32_t nameHash) { mainCamera = FindCamera(nameHash); }
    void SetFovScale(float x, const UIEnvironment& env);
    void Update(const DovBinding::BindingManager* manager, const UIEnvironment& env);
    // False and the default camera when the record asks for it (byte 98).
    bool BuildCamera(RenderCamera& camera, const uint8_t* record, const UIEnvironment& env);

    bool IsReady() const { return prepareState == 2; }
    bool IsMainCameraReshaped() const { return mainCamera != nullptr && mainCamera->reshaped != 0; }
    const RenderCamera* GetMainCamera() const { return mainCamera != nullptr ? mainCamera->camera : nullptr; }
    const RenderCamera* GetDefaultCamera() const { return &defaultCamera; }
    // The blended camera while a camera is selected, else null.
    const RenderCamera* GetActiveCamera() const { return selected.IsNull() ? nullptr : &blendedCamera; }
    float GetFovScale() const { return FovScale; }
    bool ScreenSizeChanged(const UIEnvironment& env) const
    {
        return env.screenWidth != screenSize[0] || env.screenHeight != screenSize[1];
    }

    uint32_t mapHashes[kMaxCameras] = {};
    Entry mapEntries[kMaxCameras];
    uint32_t mapCount = 0;
    RenderCamera namedCameras[kMaxCameras] = {};
    uint32_t namedCount = 0;
    RenderCamera defaultCamera = {};
    const Entry* mainCamera = nullptr;
    uint32_t prepareState = 1;
    const UIConfigManager* configuration = nullptr;
    DovResource::THandle cameraList;
    float FovScale = 1.0f;
    DovBinding::BindingPath selectionPath;
    int32_t readerState = -1;
    DovResource::THandle selected;
    RenderCamera targetCamera = {};
    RenderCamera blendedCamera = {};
    DovResource::THandle blendSourceRecord;
    RenderCamera blendSource = {};
    uint8_t hasBlendSource = 0;
    DovResource::THandle defaultSelection;
    float blendTime = 0.5f;
    MicrosecondTimer blendTimer;
    uint32_t screenSize[2] = {};

private:
    void BuildTarget(const UIEnvironment& env);
    void InsertEntry(uint32_t hash, RenderCamera* camera, uint8_t reshaped);
    void StartBlend();
};
