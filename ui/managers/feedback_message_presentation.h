#pragma once
// What a feedback message does while it is the head of its queue, beyond its texts: its display
// element, highlight, camera overlay, take, path display and shot, world switches, and the local
// player's car driven for it and handed back. The UI managers sit below the game logic, so these
// effects go through UIFeedbackEffects, which the game logic implements on its camera, world,
// AI, pursuit and race-car modules; sounds, rumbles, the video and the requested screen stay in
// the block. Main thread only.
#include <cstdint>

#include "core/math/vector.h"
#include "resource/loader/resource_handle.h"

// The message definition record: the fields the presentation reads.
namespace UIMessageDefinition
{
// The record's bytes: its last field is the byte at 307.
constexpr uint32_t kDefinitionBytes = 308;
// A world-switch record's bytes: its flag is the byte at 44.
constexpr uint32_t kSwitchBytes = 45;
constexpr uint32_t kCameraShot = 32;
constexpr uint32_t kTakeNames = 40; // four entries of 8 bytes
constexpr uint32_t kTakeNameEntryBytes = 8;
constexpr uint32_t kTriggerName = 72;
constexpr uint32_t kLayout = 96;
constexpr uint32_t kAudioEvent = 104;
constexpr uint32_t kHighlight = 120;
constexpr uint32_t kRumble = 128;
constexpr uint32_t kCameraOverlay = 156;
constexpr uint32_t kCameraTake = 164;
constexpr uint32_t kPathRecord = 168;
constexpr uint32_t kScreen = 172;
constexpr uint32_t kPlacement = 176;
constexpr uint32_t kElementType = 180;
constexpr uint32_t kAutoDriveSpeed = 184;
constexpr uint32_t kVideo = 220;
constexpr uint32_t kVideoIdOrSecondIntro = 224;
constexpr uint32_t kSoundList = 228;
constexpr uint32_t kIntroSound = 244;
constexpr uint32_t kSound = 264;
constexpr uint32_t kFollowUp = 268;
constexpr uint32_t kEndSound = 272;
constexpr uint32_t kWorldSwitches = 280; // pointer, count behind it
constexpr uint32_t kTimeIncludesAnimation = 292;
constexpr uint32_t kHandBack = 293;
constexpr uint32_t kTakeFlags = 294; // four bytes
constexpr uint32_t kExclusive = 298;
constexpr uint32_t kTakeSwitchFlag = 299;
constexpr uint32_t kHoldCar = 300;
constexpr uint32_t kVideoFlag = 301;
constexpr uint32_t kPausesWithSimulation = 302;
constexpr uint32_t kAutoDrive = 303;
constexpr uint32_t kWatchCar = 305;
constexpr uint32_t kTakesExtendTime = 306;
constexpr uint32_t kPathOnSimulationClock = 307;
// Path display record and world-switch record.
constexpr uint32_t kPathHandle = 32;
constexpr uint32_t kPathValue = 40;
constexpr uint32_t kSwitchName = 32;
constexpr uint32_t kSwitchObject = 40;
constexpr uint32_t kSwitchFlag = 44;

constexpr uint32_t kTakeNameCount = 4;
constexpr uint32_t kTakeNameLength = 47;
constexpr uint64_t kSoundIdHighWord = 0x01000000ull << 32;
constexpr uint32_t kWorldSwitchOn = 12;
constexpr uint32_t kWorldSwitchOff = 13;
constexpr float kMilesPerHourToMetres = 0.44704f;
constexpr float kLeastDriveSpeed = 50.0f;
constexpr float kAutoDriveSpeedEpsilon = 1.5258789e-05f;
constexpr float kSlowedDownFraction = 0.85f;
constexpr float kHoldCarSeconds = 2.0f;
constexpr float kResetDistance = 10.0f;
constexpr uint32_t kResetFlagsA = 0;
constexpr uint32_t kResetFlagsB = 70;
constexpr float kResetCommandValue = 50.0f;
constexpr uint32_t kResetCommandFlag = 1;
constexpr uint32_t kDriveRequestType = 3;
constexpr uint32_t kNitrousWhileBoosting = 1;
constexpr uint32_t kNitrousOtherwise = 2;
// Layout instance groups by the placement field.
constexpr uint32_t kPlacementGroups[3] = {36, 0, 38};
// Audio event modes.
constexpr uint32_t kAudioEventPlay = 1;
constexpr uint32_t kAudioEventStop = 0;
} // namespace UIMessageDefinition

// The local player's car as the presentation reads it (the host's player in an online game).
struct UIFeedbackLocalCar
{
    int32_t competitor = -1;
    int32_t carIndex = -1; // the race car module's index; outside 0..7 is none
    uint8_t active = 0;
    uint8_t physical = 0;
    uint8_t eliminated = 0;
    uint8_t hasAIDriver = 0;
    uint8_t scripted = 0;
    float speed = 0.0f;
    KoMathVPU::Vector4 position{0, 0, 0, 0};
    KoMathVPU::Vector4 direction{0, 0, 0, 0};
};

class UIFeedbackEffects
{
public:
    static constexpr int32_t kNoElement = 0x7fffffff;

    // ---- the display element (a layout instance) ----
    // A layout instance of the definition's layout (null: the default message layout) in the
    // group; kNoElement when no instance slot is free.
    virtual int32_t CreateElement(DovResource::THandle layout, uint32_t group) = 0;
    virtual void DestroyElement(int32_t element) = 0;
    virtual void SetElementShown(int32_t element, uint8_t shown) = 0;
    // 1 active, 2 deactivated.
    virtual void SetElementActive(int32_t element, uint8_t state) = 0;
    // True once the instance is ready, with its intro and outro durations in seconds.
    virtual bool GetElementTiming(int32_t element, float& intro, float& outro) = 0;

    // ---- game logic: highlights, world switches, camera ----
    virtual void AddHighlight(uint64_t id) = 0;
    virtual void RemoveHighlight(uint64_t id) = 0;
    virtual void PostWorldSwitch(uint32_t command, uint32_t object, uint32_t nameHash) = 0;
    // The overlay of the message's definition record (its handle in the feedback group).
    virtual uint32_t RequestCameraOverlay(DovResource::THandle definition) = 0;
    virtual void EndCameraOverlay(uint32_t request) = 0;
    // The take-name command: up to four names (each at most 47 characters) with their flags.
    virtual void PostTakeNames(const char* const* names, const uint8_t* flags, uint32_t count) = 0;
    virtual uint32_t SwitchToTakCamera(uint32_t take, int32_t competitor, uint8_t flag) = 0;
    virtual void StopUsingTakCamera(uint32_t player, uint32_t request) = 0;
    // Seconds; 0 for an unknown take.
    virtual float GetTakeLength(uint32_t take) = 0;
    virtual void PostCameraShot(uint64_t shot, uint8_t flag0, uint8_t flag1, const char* take0,
                                const char* take1) = 0;
    virtual void PostCameraReset() = 0;

    // ---- path displays ----
    // The id of the started display (0 none).
    virtual uint32_t StartPathDisplay(uint64_t path, const KoMathVPU::Vector4& position,
                                      const KoMathVPU::Vector4& direction, const uint32_t* slots, uint32_t mode,
                                      float value) = 0;
    virtual void EndPathDisplay(uint32_t id) = 0;
    virtual uint32_t CurrentPathDisplay() = 0;
    // Seconds.
    virtual float GetPathDuration(uint32_t id) = 0;

    // ---- the local player's car ----
    virtual bool GetLocalCar(UIFeedbackLocalCar& car) = 0;
    virtual float GetCompetitorsLeastSpeed() = 0;
    virtual void SetScriptedControl(int32_t competitor) = 0;
    // Hands a scripted competitor back with the value.
    virtual void SetHandBackValue(int32_t competitor, float value) = 0;
    virtual void PushDriveRequest(int32_t competitor, uint32_t type, float speed, uint32_t nitrousMode) = 0;
    virtual bool IsBoosting(int32_t competitor) = 0;
    virtual void ResetPursuitProximity(const KoMathVPU::Vector4& position) = 0;
    virtual bool IsVehicleInSet(int32_t carIndex) = 0;
    virtual bool GetDriverRoutePoint(int32_t competitor, KoMathVPU::Vector4& point) = 0;
    virtual void ResetAlongRoad(int32_t competitor, const KoMathVPU::Vector4& position,
                                const KoMathVPU::Vector4& direction, float speed, float distance, uint32_t flagsA,
                                uint32_t flagsB) = 0;
    virtual void PostResetCommand(const KoMathVPU::Vector4& position, float value, float step, uint32_t flag) = 0;
    // ---- competitors, for the message sequences ----
    // The competitor's starting grid index, -1 when it is not active.
    virtual int32_t GetStartingGridIndex(int32_t competitor) = 0;
    virtual int32_t LocalCompetitorSlot() = 0;
    // A competitor slot that is not active or whose competitor is in state 2.
    virtual bool CountsAsReadyToSkip(int32_t slot) = 0;
    // The game logic's area test of a sequence's skip gate.
    virtual bool IsInSkipArea(const KoMathVPU::Vector4& position, const KoMathVPU::Vector4& area) = 0;
    // Race car commands 27 and 28.
    virtual void SetRaceCarInvulnerable(int32_t carIndex, uint8_t flag) = 0;
    virtual void ExtendInvulnerability(int32_t carIndex, float seconds) = 0;

protected:
    ~UIFeedbackEffects() = default;
};
