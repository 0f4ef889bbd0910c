#pragma once
// The player camera: thirteen behaviours, which of them is shown, and the one output pose the
// camera module hands to the main camera. Read by the sound and vehicle code through the camera
// module's state; includes nothing above the libraries that read it.
#include <cstdint>

#include "camera/behaviours/camera_behaviours.h"
#include "camera/camera_behaviour.h"
#include "resource/loader/resource_handle.h"

class ModuleCommandBuffer;

// Tries the shots of a camera sequence in order, each an authored take or a bound camera: a shot
// is shown when its checks pass and replaced by the next when it fails for too long; the last
// one is always shown. While it runs its camera overrides the player camera's current one.
// Sequence data are loaded words: the id at byte 16, the loaded address and count of the item
// pointers at 152 and 156; every address must lie inside the data's resource.
class CameraSequenceManager
{
public:
    static constexpr uint64_t kNoTime = 0x8000000000000000ull;
    static constexpr uint32_t kItemBytes = 92;
    enum : uint32_t
    {
        kIdle = 0,
        kPreparing = 1,
        kShowing = 2,
    };

    void SetBehaviours(TakCameraBehaviour* take, BoundCameraBehaviour* bound, HoldCameraBehaviour* spare)
    {
        takeBehaviour = take;
        boundBehaviour = bound;
        spareBehaviour = spare;
    }
    void Reset()
    {
        state = kIdle;
        shownCamera = preparedCamera = nullptr;
        preparingItem = shownItem = previousItem = -1;
        shownSince = kNoTime;
    }
    bool IsRunning() const { return !sequence.IsNull(); }
    // Starts preparing item 0; the given camera stays shown meanwhile.
    void Start(const DovResource::THandle& data, CameraBehaviour* showMeanwhile = nullptr);
    // The data cleared, the shown and prepared cameras released, the failure cleared.
    void End();
    void Update();
    void StartItem(int32_t index);
    // Bits 0-4: blocked too long, flagged ground, anchor out of view, paint mark, overlap.
    uint32_t CheckItem(CameraBehaviour* camera, const uint8_t* item, uint64_t* timeSlot) const;
    void ReleaseCamera(CameraBehaviour* camera);

    // The sequence's id, 0 without data.
    uint32_t SequenceId() const;
    // The member form: the stored id equals n, a camera is shown, the shown item failed and it is
    // the last.
    bool HasFailed(uint32_t n) const;
    bool IsLastCamera(int32_t index) const { return index >= 0 && index == ItemCount() - 1; }
    // The bound getters: "SequenceID" and "HasSequenceFailed" (n: the stored id is n + 1).
    static bool GetSequenceID(void* object, void* out, uint32_t index);
    static bool GetHasSequenceFailed(void* object, void* out, uint32_t n);

    // The clock the blocked time is measured on (microseconds; false without one) and the binding
    // manager the shots' paths are parsed with.
    bool (*gameClockTime)(uint64_t* us) = nullptr;
    const DovBinding::BindingManager* (*bindingManager)() = nullptr;

    TakCameraBehaviour* takeBehaviour = nullptr;
    BoundCameraBehaviour* boundBehaviour = nullptr;
    HoldCameraBehaviour* spareBehaviour = nullptr;
    DovResource::THandle sequence;
    uint32_t state = kIdle;
    CameraBehaviour* shownCamera = nullptr;
    CameraBehaviour* preparedCamera = nullptr;
    int32_t preparingItem = -1;
    int32_t shownItem = -1;
    int32_t previousItem = -1;
    uint64_t shownSince = kNoTime;
    uint32_t failed = 0;
    // The shown item configured no camera (a bound item without camera data): it counts as failed.
    uint8_t shownUnprepared = 0;

private:
    // The item's record, or null when its address does not lie inside the data's resource with its
    // fixed part.
    const uint8_t* Item(int32_t index) const;
    int32_t ItemCount() const;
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
    // The game clock's time in microseconds (the sequences' blocked time); false without a clock.
    bool (*gameClockTime)(uint64_t* us) = nullptr;
    bool (*libraryMemory)(void** base, uint32_t* bytes) = nullptr;
    const DovViewModels::CutsceneManager* (*cutscenes)() = nullptr;
    // The scene module's query buffer and output the authored camera's checks go through.
    VX::Scene::SceneQueryBuffer* (*queryBuffer)() = nullptr;
    const VX::Scene::SceneOutput* (*sceneOutput)() = nullptr;
    bool (*paintMap)(const WorldPaintMap** map, uint32_t* mapBytes, const ResourceImportTable** imports,
                     uint32_t* importCount) = nullptr;
    // What the photo, car-select and overhead views read: controller slot n's record, the local
    // player's, and the car-select screen's mode (0 hidden, 1 showing, 2 with its second flag).
    const ControllerState* (*controller)(uint32_t slot) = nullptr;
    const ControllerState* (*localController)() = nullptr;
    uint32_t (*carSelectMode)() = nullptr;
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
    // Hands the links the behaviours read on to them; Initialise does it, and so must whoever
    // changes the links afterwards.
    void ShareLinks();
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
