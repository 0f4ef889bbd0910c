#pragma once
#include <cstdint>

#include "app/modules/module_command_buffer.h"
#include "app/modules/module_command_header.h"
#include "app/modules/module_directory.h"
#include "camera/camera_entity_module.h"
#include "core/math/vector.h"
#include "gamelogic/ai_drive_request.h"
#include "graphics/graphics_module.h"
#include "racecar/race_car_commands.h"
#include "resource/loader/resource_handle.h"
#include "world/world_commands.h"

struct RouteResult;

// Game logic changes the other modules only through their inboxes. Every post below copies one
// whole command in with the tag -1; the camera, graphics, player and system inboxes get their
// posting bit set around the write. A full inbox drops the command: nothing is written into a
// refused allocation, the posting bit is cleared either way, and a status record the command
// would have answered is left as the caller had it.
namespace GameLogicPost
{
// The inbox in that slot; for the AI, the command list of its input record. Null when the slot
// is empty.
ModuleCommandBuffer* GetInbox(InboxSlot slot);
// True when the inbox took the command.
bool Post(InboxSlot slot, const void* command, uint32_t size, bool markPosting);
template <class Command> bool Post(InboxSlot slot, const Command& command, bool markPosting)
{
    return Post(slot, &command, uint32_t(sizeof(Command)), markPosting);
}
} // namespace GameLogicPost

// How the competitors' AI drivers are reset; the GameLogic module answers through its competitor
// table and the vehicle-reset planner.
class CompetitorTableReader;
class VehicleResetRequester;

// The AI module's commands. The instance the GameLogic module holds runs one step of its own.
struct AICommands
{
    static void ResetStatistics();
    static void ResetStatisticsOnStop();
    // The request is copied unless it is null or the mode is 9, which leave the defaults. The
    // status record reads state 1 once the command is in.
    static void CreateDriver(RequestStatus& status, uint32_t competitor, const AIDriveRequest* request,
                             uint32_t driveMode);
    static void RemoveDriver(uint32_t competitor);
    // Null: the defaults.
    static void PushDriveRequest(const AIDriveRequest* request, uint32_t driver, uint32_t driveMode);
    static void SetDriveRequest(const AIDriveRequest& request, uint32_t driver);
    static void RequestAIRecord(RequestStatus& status, uint32_t competitor);
    static void ReleaseAIRecord(uint32_t competitor);
    static void SetRaceTarget(uint32_t record, float x, float y, float z);
    static void InvalidateRaceTarget(uint32_t record);
    // The route is written behind the block's status record when the query is done.
    static void RequestRoute(RouteResult& block, const float start[3], const float end[3]);

    // Once per update: every active competitor with a car whose AI driver runs is reset along
    // the road from where its car is and the way it points.
    static constexpr uint32_t kResetFlags = 98;
    void ResetFlaggedDrivers(const CompetitorTableReader& competitors, VehicleResetRequester& planner) const;
};

// What the camera commands need of the GameLogic module that owns them.
class CameraCommandsOwner
{
public:
    virtual int64_t GetGameClock() const = 0;
    // A feedback sequence runs (its handle is set).
    virtual bool IsFeedbackSequenceRunning() const = 0;
    virtual void SetProfileSetting(uint32_t setting, uint8_t value) = 0;
    // One telemetry event of the kind with one integer parameter.
    virtual void SendTelemetry(uint32_t kind, const char* tag, int64_t value) = 0;

protected:
    ~CameraCommandsOwner() = default;
};

// The camera module's commands, with the state of the view toggle and of the authored-camera
// requests.
class CameraCommands
{
public:
    static constexpr int64_t kNoViewChange = 0x7FFFFFFFFFFFFFFF;
    static constexpr uint32_t kViewModeSetting = 11;
    static constexpr uint32_t kViewTelemetryKind = 33;
    static constexpr int64_t kViewReportDelayUs = 10000000;

    // Posts view -1 for player 0.
    explicit CameraCommands(CameraCommandsOwner* owner);
    // No owner and nothing posted: what the module's data holds until the module builds it.
    CameraCommands() = default;

    // Only -1..2 are views: any other value posts nothing and changes nothing.
    void SetViewMode(int32_t viewMode);
    static void SnapCameraToBehindCar(uint32_t player);
    static void TransitionCamera(uint32_t player, const CameraLocation& from, const CameraLocation& to,
                                 float duration, uint32_t mode);
    static void SetTransitionLocation(uint32_t player, const CameraLocation& location);
    // Returns the new request number.
    int32_t SwitchToTakCamera(uint32_t player, uint32_t take, uint32_t owner, uint8_t timeFrozen,
                              uint8_t avoidance);
    // Both do nothing for any request but the last one issued.
    void SetTakCameraPaused(uint32_t player, int32_t request, uint8_t paused);
    void StopUsingTakCamera(uint32_t player, int32_t request);
    // Empty paths stay empty.
    static void Command5(const DovResource::THandle& cameraData, const char* positionPath, const char* targetPath,
                         uint8_t first, uint8_t second);
    static void Command6();
    static void SetBoundCamera(const char* cameraPath, const char* spawnPath, uint32_t word);
    static void Command8();
    // Returns the new request number.
    int32_t StartMessageCamera(const DovResource::THandle& sequence);
    // Posts only for the last request issued.
    void EndMessageCamera(int32_t request);
    static void Command11(uint32_t player, uint8_t on);
    static void SetUseOverheadCamera(uint32_t player, uint8_t on);
    static void SetUseFinishLineCamera(uint32_t player, uint32_t trigger, uint8_t on);
    static void SetCameraFov(uint32_t player, uint8_t on, float fieldOfView);
    static void Command15(uint32_t player, void* takeContext);
    // The caller's whole command, id included, copied as it is.
    static void PostPrebuilt(const CameraTakeListCommand& command);

    // Once per update: a requested view change cycles the view, and the view the player settles
    // on is reported ten seconds after the last change.
    void UpdateViewToggle();

    CameraCommandsOwner* owner = nullptr;
    int32_t viewMode = -1;
    uint8_t viewToggleEnabled = 0;
    uint8_t viewToggleRequested = 0;
    int64_t viewChangedAt = kNoViewChange;
    uint32_t takOwner = 0xFFFFFFFFu;
    int32_t takRequest = 0;
    // A script chose the camera target ("CycleCameraTarget").
    uint8_t targetFromScript = 0;

private:
    static void PostViewMode(int32_t viewMode);
    static void PostTak(uint32_t player, uint8_t start, uint32_t take, uint8_t timeFrozen, uint8_t avoidance);
};

namespace GraphicsCommands
{
// Command 0: the status record reads state 1 once the command is in. The text (may be null) is
// copied with a bound of 64.
void CaptureImage(GraphicsRequestStatus& status, uint32_t snapshot, void* imageMemory, uint32_t imageBytes,
                  const char* text = nullptr);
void SetTimeOfDay(float start, float target, float rate, uint32_t flags, float extra);
} // namespace GraphicsCommands

// The time-of-day commands; the GameLogic module holds an instance, which has no state.
struct TimeOfDayCommands
{
    // Graphics command 2 with the five values, then world command 9 with bit 0 of the flags.
    static void SetTimeOfDay(float start, float target, float rate, uint32_t flags, float extra);
    // The script's form: hours, minutes and five switches, through the graphics module's builder.
    static void SetTimeOfDayFromScript(float startHours, float targetHours, float minutes, const bool switches[5],
                                       float extra);
    // Noon, no transition.
    static void ResetTimeOfDayDefaults();
};

namespace PlayerCommands
{
constexpr uint32_t kPlayerSlots = 8;
void BindPlayer(uint32_t first, uint32_t second);
void RemovePlayer(uint32_t slot, uint32_t reason);
// One command 2 for each slot that holds a player.
void RemoveAllPlayers(uint32_t reason);
void SetPlayerCompetitor(uint32_t slot, uint32_t competitor);
void Command6();
void Command7();
void Command8();
// The texts are copied with a bound of 20 (not terminated when they fill it).
uint32_t Command9(const char* text);
uint32_t Command11(uint64_t id);
uint32_t Command12(uint64_t id, uint8_t decision);
void Command13(uint64_t id, uint8_t decision);
uint32_t Command14(uint64_t id);
uint32_t Command15(const char* text);
void Command16(uint64_t id);
void Command17(uint64_t id);
// A script's number as an id: false for NaN and for anything outside 0..2^64, whose conversion
// would be undefined. A number above 2^53 has already lost its low bits.
bool IdFromScriptNumber(double number, uint64_t& id);
// The script forms of 11 to 14: a refused number posts nothing; the fixed values come back
// whatever happens.
uint32_t Command11(double number);
uint32_t Command12(double number, uint8_t decision);
void Command13(double number, uint8_t decision);
uint32_t Command14(double number);
} // namespace PlayerCommands

namespace SystemCommands
{
void Command0(uint32_t reason = 2);
void Command1(uint32_t reason = 2);
void PushSystemCommand2();
// Null texts stay empty; each is cut to its room less one and terminated.
void ShowVirtualKeyboard(const char16_t* first, const char16_t* second, const char16_t* third, uint32_t word,
                         uint8_t flag);
void Command4();
// Command 5: start a network time synchronisation.
void StartNetworkTimeSync();
// Commands 8 and 9: the bound "GameError" set to the text id, and cleared.
void SetGameError(uint32_t textId);
void ClearGameError();
} // namespace SystemCommands

// The traffic module's commands; the GameLogic module holds an instance, which has no state.
struct TrafficCommands
{
    static void EnableKillTrafficAtLocation(const KoMathVPU::Vector4& position, uint8_t enable, uint8_t flag);
    static void SetKillTrafficLocation(const KoMathVPU::Vector4& position);
    // At the simulation clock's time now.
    static void ClearTrafficInRadius(const KoMathVPU::Vector4& position, float radius, uint8_t flag);
    // The same once the simulation clock passes the given time.
    static void ClearTrafficInRadius(const KoMathVPU::Vector4& position, float radius, uint64_t time, uint8_t flag);
    static void Command3(float first, float second, uint8_t set);
    static void SetTrafficDensity(float density, uint8_t set);
    static void Command5On(uint32_t player, uint32_t competitor);
    static void Command5Off(uint32_t player, uint32_t competitor);
    static void StopTraffic();
    static void Command7();
    static void ResetTraffic();
    static void StartTraffic();
    static void SetHitTrafficVehicle(uint32_t first, uint32_t second);
    static void SpawnRoadblockVehicle(const KoMathVPU::Matrix44& placement, float value, uint32_t vehicle,
                                      uint32_t vehicleKind);
    // The same with the caller's time.
    static void SpawnRoadblockVehicle(const KoMathVPU::Matrix44& placement, uint64_t time, float value,
                                      uint32_t vehicle, uint32_t vehicleKind);
    static void Command12(const KoMathVPU::Matrix44& placement, uint32_t first, uint32_t second);
    static void Command13();
    // The reply record gets state 3 and the spawned vehicle's entity id.
    static void Command14(RequestStatus* reply, const KoMathVPU::Matrix44& placement);
    static void Command15(uint8_t flag, uint64_t value);
};

// The race-car posts of game logic, beside the race-car module's command records.
namespace RaceCarCommands
{
void ChangeRaceCar(uint32_t car, uint32_t vehicleId, uint8_t flag);
void PlaceCar(const KoMathVPU::Vector4& position, const KoMathVPU::Vector4& direction, uint32_t car, float value,
              uint8_t first, uint8_t second);
void SetCarTransform(const KoMathVPU::Matrix44& transform, uint32_t car, float speed, uint8_t first, uint8_t second);
void Command5(const KoMathVPU::Matrix44& first, const KoMathVPU::Matrix44& second, const KoMathVPU::Vector4& vector,
              uint32_t car);
void Command6(uint32_t first, uint32_t second);
void EnableLocalRaceCarRumble(uint8_t enable);
void Command8(uint32_t car, const KoMathVPU::Vector4& first, const KoMathVPU::Vector4& second, uint32_t word,
              uint8_t flag);
void SetCarColour(uint32_t car, uint32_t colour);
void Command10(uint32_t car);
void SetSirenState(uint8_t sirenOn, uint8_t secondSiren, uint32_t car);
void Command13(uint32_t car, uint32_t word);
void SetEngineState(uint32_t car, uint8_t on);
void Command15(uint32_t car, uint8_t flag);
// 1 for "On", 0 for anything else ("Off" included).
void SetHeadlightsState(const char* state, uint32_t car);
void Command17(uint32_t car);
void ResetCarDamageLevel(uint32_t car);
void SetCarDamageLevel(uint32_t car, float level, uint8_t flag);
// At most four bytes; none when the count is not positive.
void BurstTyres(uint32_t car, int32_t count, const uint8_t* tyres);
void ResetBurstTyres(uint32_t car);
void Command22(uint32_t car);
void SetVulnerableToWrecking(uint32_t car, uint8_t vulnerable);
void SetRaceCarDamageAllowed(uint32_t car, uint8_t allowed);
void SetRaceCarInvulnerable(uint32_t car, uint8_t on);
void SetHardStopAllowed(uint32_t car, uint8_t allowed);
void SetToughness(uint32_t car, float toughness);
void Command30(uint32_t car, float value);
void Command31(uint32_t car, float value);
void Command32(uint32_t car, float value);
void Command36(const KoMathVPU::Matrix44& matrix);
} // namespace RaceCarCommands

namespace TriggerCommands
{
void Command0(uint8_t enable);
} // namespace TriggerCommands

namespace PeripheralsCommands
{
void Command0();
void Command1();
} // namespace PeripheralsCommands

// The world posts of game logic, beside the world's own command builders.
namespace WorldCommands
{
// Command 2; the reply is left as the caller set it.
void CreateProp(RequestStatus& reply, const DovResource::THandle& model, uint32_t propId,
                const KoMathVPU::Matrix44& transform, uint32_t first, uint32_t second);
// True when the inbox took it.
bool CreatePropWithVector(RequestStatus& reply, const DovResource::THandle& model, uint32_t propId,
                          const KoMathVPU::Matrix44& transform, const KoMathVPU::Vector4& vector, uint32_t first,
                          uint32_t second);
void RemoveProp(uint32_t propId, uint32_t word);
void SetPropTransform(uint32_t propId, const KoMathVPU::Matrix44& transform);
void Command5(const KoMathVPU::Vector4& position, const KoMathVPU::Vector4& direction);
void Command6();
void Command7();
// Command 8: the world module loads the world of that name (its one payload field is the name's
// address, which the caller keeps until the world has read it).
void Command8(const char* worldName);
void SetTimeOfDayFlag(uint8_t flag);
// Command 12 when the flag is set, else 13.
void SetMessageProp(uint32_t first, uint32_t second, bool flag);
void ForceBody(uint32_t propId);
void RebuildZoneEntities();
} // namespace WorldCommands

namespace VehicleWorldPosts
{
// Command 23: a push (w = 100.0) of the vehicle-world entry.
void PushObject(const KoMathVPU::Vector4& push, uint16_t vehicleId);
// Command 21: a bust wrecks the victim's car; false when the inbox took none.
bool WreckCar(int32_t victimCar, int32_t aggressorCar);
// Command 14: the vehicle world's physics effects (the race cars' damage) on or off.
void SetPhysicsEffects(bool on);
} // namespace VehicleWorldPosts
