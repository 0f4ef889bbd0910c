#pragma once
// The player camera: thirteen behaviours, which of them is shown, and the one output pose the
// camera module hands to the main camera. Read by the sound and vehicle code through the camera
// module's state; includes nothing above the libraries that read it.
#include <cstdint>

#include "camera/behaviours/camera_behaviours.h"
#include "camera/camera_behaviour.h"
#include "resource/loader/resource_handle.h"

class ModuleCommandBuffer;

// Plays camera sequences over the player camera: while one runs, the camera it shows replaces
// the current behaviour. Least version until the sequences land: it keeps the sequence handle
// and its items but shows nothing.
class CameraSequenceManager
{
public:
    void SetBehaviours(TakCameraBehaviour* take, BoundCameraBehaviour* bound, HoldCameraBehaviour* spare)
    {
        takeBehaviour = take;
        boundBehaviour = bound;
        spareBehaviour = spare;
    }
    void Reset()
    {
        state = 0;
        shownCamera = nullptr;
        preparingItem = shownItem = previousItem = -1;
    }
    bool IsRunning() const { return !sequence.IsNull(); }
    void Start(const DovResource::THandle& data)
    {
        sequence = data;
        failed = 0;
    }
    // The data handle cleared, the shown and prepared cameras released, the failure cleared.
    void End()
    {
        sequence = DovResource::THandle{};
        shownCamera = nullptr;
        preparingItem = shownItem = -1;
        failed = 0;
    }
    void Update() {}

    TakCameraBehaviour* takeBehaviour = nullptr;
    BoundCameraBehaviour* boundBehaviour = nullptr;
    HoldCameraBehaviour* spareBehaviour = nullptr;
    DovResource::THandle sequence;
    uint32_t state = 0;
    CameraBehaviour* shownCamera = nullptr;
    int32_t preparingItem = -1;
    int32_t shownItem = -1;
    int32_t previousItem = -1;
    uint8_t failed = 0;
};

// Where the player camera reaches the rest of the game. The camera module fills it from the
// module directory; tests fill it with their own.
struct PlayerCameraLinks
{
    // The inbox the commands are drained from.
    ModuleCommandBuffer* inbox = nullptr;
    // The local player's race car, -1 none, and that car's matrix (null without one).
    int32_t (*localRaceCar)() = nullptr;
    const KoMathVPU::Matrix44* (*carMatrix)(int32_t car) = nullptr;
    // The simulation clock's step times its scale while it runs; false while it is stopped.
    bool (*simulationStep)(float* dt) = nullptr;
    // The trigger's position and axis for the finish-line camera; false for no such trigger.
    bool (*triggerPlacement)(uint32_t trigger, KoMathVPU::Vector4* position,
                             KoMathVPU::Vector4* axis) = nullptr;
    // The loaded camera data record at a handle and its size; null when it cannot be read.
    const uint8_t* (*cameraData)(const DovResource::THandle& handle, uint32_t* bytes) = nullptr;
    // The race car's entity is active, and the handle of its data record (null without one).
    bool (*carActive)(int32_t car) = nullptr;
    const DovResource::THandle* (*carDataRecord)(int32_t car) = nullptr;
    // The game-logic binding manager the bound paths are parsed with.
    const DovBinding::BindingManager* (*bindingManager)() = nullptr;
    // What the authored camera reads: the clock's step alone, its take library's memory and the
    // cutscene manager.
    bool (*clockStep)(float* step) = nullptr;
    // The game clock's step times its scale (the bound camera's zoom; its running flag unread).
    bool (*gameClockStep)(float* dt) = nullptr;
    bool (*libraryMemory)(void** base, uint32_t* bytes) = nullptr;
    const CutsceneManager* (*cutscenes)() = nullptr;
    // The scene module's query buffer and output the authored camera's checks go through.
    VX::Scene::SceneQueryBuffer* (*queryBuffer)() = nullptr;
    const VX::Scene::SceneOutput* (*sceneOutput)() = nullptr;
    bool (*paintMap)(const WorldPaintMap** map, uint32_t* mapBytes, const ResourceImportTable** imports,
                     uint32_t* importCount) = nullptr;
};

class PlayerCamera final : public CameraBehaviour
{
public:
    static constexpr int32_t kBehaviours = 13;
    static constexpr int32_t kNone = -1;
    enum : int32_t
    {
        kOverhead = 0,
        kPhoto = 1,
        kFinishLine = 2,
        kIdle = 3,
        kChase = 4,
        kInternal1 = 5,
        kInternal2 = 6,
        kTak = 7,
        kBound = 8,
        kHold = 9,
        kCarSelect = 10,
        kTransition = 11,
        kSecondView = 12,
    };

    void Initialise(CameraContext* ctx) override;
    bool Prepare() override { return true; }
    void Update() override;
    void PostUpdate() override;
    bool Shutdown() override { return true; }
    // The in-car view's set while one is current, else the chase view's.
    const CameraState* GetAudioSet() override
    {
        if (currentIndex == kInternal1)
            return internal1.GetAudioSet();
        if (currentIndex == kInternal2)
            return internal2.GetAudioSet();
        return chase.GetAudioSet();
    }

    void SetBehaviour(int32_t index);
    bool IsInternalDrivingCam() const { return currentIndex == kInternal1 || currentIndex == kInternal2; }
    // Drains the inbox in posting order; only from Update.
    void ProcessCommands();
    // The driving views' settings from the followed car's camera set; nothing without a followed
    // car or with its entity inactive, and a record that cannot be read keeps its settings.
    void RefreshDrivingSettings();
    void UseBoundCamera(bool on, const DovResource::THandle& data, uint8_t first, uint8_t second,
                        const char* positionPath, const char* targetPath);
    void UseCarSelectCamera(bool on, const char* positionPath, const char* targetPath, uint32_t word);

    OverheadCameraBehaviour overhead;
    PhotoCameraBehaviour photo;
    FinishLineCameraBehaviour finishLine;
    IdleCameraBehaviour idle;
    ChaseCameraBehaviour chase;
    InternalDrivingCamera1Behaviour internal1;
    InternalDrivingCamera2Behaviour internal2;
    TakCameraBehaviour tak;
    BoundCameraBehaviour bound;
    HoldCameraBehaviour hold;
    CarSelectCameraBehaviour carSelect;
    TransitionCameraBehaviour transition;
    SecondViewCameraBehaviour secondView;
    ChaseCameraSettings chaseSettings;
    InternalCameraSettings internal1Settings;
    InternalCameraSettings internal2Settings;
    SecondViewSettings secondViewSettings;
    CameraSequenceManager sequences;

    CameraBehaviour* behaviours[kBehaviours] = {};
    CameraBehaviour* current = nullptr;
    int32_t returnIndex = kNone;
    int32_t currentIndex = kNone;
    float fovOverride = 0.0f;
    uint8_t fovOverrideOn = 0;
    uint8_t photoOn = 0;
    uint8_t overheadOn = 0;
    uint8_t changed = 0;

    PlayerCameraLinks links;

private:
    void ApplyCommand(uint32_t kind, const void* command, uint32_t size);
};
