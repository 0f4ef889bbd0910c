/*
 * Turns calls from game logic into commands for the inboxes of the other modules. A call fills a
 * command struct, puts an id and sometimes a status block in its header, and hands it to Post,
 * which looks up the receiver's buffer afresh each time and answers false when nothing was queued.
 * The work itself is done later by the receiver, so a return from here means at most that the
 * command is waiting. The camera part also keeps state of its own: the view mode, the delayed view
 * report and a request counter that tells current camera holders from overtaken ones.
 */
#include "gamelogic/module_commands.h"

#include <cmath>
#include <cstring>

#include "ai/ai_module.h"
#include "app/modules/module_directory.h"
#include "camera/camera_entity_module.h"
#include "gamelogic/module_interfaces.h"
#include "player/peripherals/peripherals_module.h"
#include "player/player_module.h"
#include "player/system_module.h"
#include "traffic/traffic_module.h"
#include "vehicle/damage_commands.h"
#include "vehicle/world_object_commands.h"
#include "world/trigger_module.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

// Null when the receiver has no inbox, which Post turns into false. The AI slot is read as an
// AIModuleInput and converted to its ModuleCommandBuffer base, so the cast has to name that exact
// type.
ModuleCommandBuffer* GameLogicPost::GetInbox(InboxSlot slot)
{
    ModuleDirectory& d = GetModuleDirectory();
    if (slot == InboxSlot::AIInput)
    {
        // The AI inbox stands in its slot itself.
        return static_cast<AIModuleInput*>(d.GetInboxSlot(InboxSlot::AIInput));
    }
    return d.GetInbox(slot);
}

// The commands passed in are locals and temporaries of the callers, gone soon after this returns,
// so nothing may hold on to the command pointer itself. Blocks that a command points to are
// another matter: their owners have to keep them alive until the receiver is done.
bool GameLogicPost::Post(InboxSlot slot, const void* command, uint32_t size, bool markPosting)
{
    ModuleCommandBuffer* inbox = GetInbox(slot);
    return inbox != nullptr && inbox->PostCopy(command, size, markPosting) != nullptr;
}

namespace
{
using GameLogicPost::Post;

// The receivers that see the posting bit, and those that do not.
template <class Command> bool PostMarked(InboxSlot slot, const Command& command)
{
    return Post(slot, command, true);
}
// Used here for AI, traffic, race cars, trigger, peripherals, world and vehicle world; camera,
// graphics, player and system commands go through PostMarked. A new command should follow the
// others of its inbox.
template <class Command> bool PostPlain(InboxSlot slot, const Command& command)
{
    return Post(slot, command, false);
}

// A null status means that nobody waits for an answer. Otherwise the header carries the address of
// the caller's block, which has to outlive the handling of the command.
ModuleCommandHeader MakeHead(uint32_t id, RequestStatus* status = nullptr)
{
    ModuleCommandHeader h;
    h.id = id;
    h.status = status;
    return h;
}

// Copies up to `bound` characters and terminates only when room is left: a text that fills the
// field is not terminated.
void CopyBounded(char* out, const char* text, uint32_t bound)
{
    // Clearing the whole field first leaves zeros behind a short text and makes a null text arrive
    // as an empty one. strnlen stops at the bound, so a longer text is cut there: with a bound of
    // 4, "abcdef" becomes the four characters abcd and no terminator.
    std::memset(out, 0, bound);
    if (text != nullptr)
        std::memcpy(out, text, strnlen(text, bound));
}

void CopyWide(char16_t* out, const char16_t* text, uint32_t units)
{
    // Unlike CopyBounded, this keeps a terminator in any field of at least one unit. With 4 units
    // the loop ends at i = 3, so at most three characters are copied and the last unit keeps its
    // zero.
    std::memset(out, 0, units * sizeof(char16_t));
    for (uint32_t i = 0; text != nullptr && i + 1 < units && text[i] != 0; ++i)
        out[i] = text[i];
}

// The low half goes first: 0x100000002 is stored as 2, then 1. Receivers have to join the halves
// in the same order.
void SplitU64(uint32_t out[2], uint64_t value)
{
    out[0] = uint32_t(value);
    out[1] = uint32_t(value >> 32);
}

// Gives 0 when the system module cannot be reached, so a command stamped with it is still posted,
// with time 0.
uint64_t SimClockTime()
{
    ModuleHandle* system = GetModuleDirectory().GetHandle(HandleSlot::System);
    SystemModule* module = system != nullptr ? system->Module<SystemModule>() : nullptr;
    return module != nullptr ? module->GetSimClock()->timeUs : 0;
}
} // namespace

// ---- AI ------------------------------------------------------------------------------------------

void AICommands::ResetStatistics()
{
    PostPlain(InboxSlot::AIInput, AIPlainCommand{MakeHead(kAIChallengeStarted)});
}

void AICommands::ResetStatisticsOnStop()
{
    PostPlain(InboxSlot::AIInput, AIPlainCommand{MakeHead(kAIChallengeEnded)});
}

void AICommands::CreateDriver(RequestStatus& status, uint32_t competitor, const AIDriveRequest* request,
                              uint32_t driveMode)
{
    AIAssignControllerCommand c{};
    c.header = MakeHead(kAIAssignController, &status);
    c.competitor = competitor;
    c.request.SetDefaults();
    // Mode 9 keeps the default request even when the caller passes one. The mode itself is still
    // sent in behaviourType.
    if (request != nullptr && driveMode != 9)
        c.request = *request;
    c.behaviourType = driveMode;
    // The status turns pending only when the command was queued. After a failed post it keeps the
    // caller's value, so nobody waits for an answer that cannot come.
    if (PostPlain(InboxSlot::AIInput, c))
        status.state = RequestStatus::kPending;
}

void AICommands::RemoveDriver(uint32_t competitor)
{
    PostPlain(InboxSlot::AIInput, AICompetitorCommand{MakeHead(kAIReleaseController), competitor});
}

void AICommands::PushDriveRequest(const AIDriveRequest* request, uint32_t driver, uint32_t driveMode)
{
    AIDriveRequestCommand c{};
    c.header = MakeHead(kAIDriveRequest);
    // A null request is replaced by the default one, so the receiver gets a filled request in
    // either case. Mode 9 has no special treatment here, unlike in CreateDriver.
    c.request = request != nullptr ? *request : DefaultAIDriveRequest();
    c.controller = driver;
    c.behaviourType = driveMode;
    PostPlain(InboxSlot::AIInput, c);
}

void AICommands::SetDriveRequest(const AIDriveRequest& request, uint32_t driver)
{
    AISetDriveParametersCommand c{};
    c.header = MakeHead(kAISetDriveParameters);
    c.request = request;
    c.controller = driver;
    PostPlain(InboxSlot::AIInput, c);
}

// Pairs with ReleaseAIRecord, which names the same competitor but carries no status, so only the
// request can be waited for.
void AICommands::RequestAIRecord(RequestStatus& status, uint32_t competitor)
{
    if (PostPlain(InboxSlot::AIInput, AICompetitorCommand{MakeHead(kAIAssignDriverRecord, &status), competitor}))
        status.state = RequestStatus::kPending;
}

void AICommands::ReleaseAIRecord(uint32_t competitor)
{
    PostPlain(InboxSlot::AIInput, AICompetitorCommand{MakeHead(kAIReleaseDriverRecord), competitor});
}

void AICommands::SetRaceTarget(uint32_t record, float x, float y, float z)
{
    PostPlain(InboxSlot::AIInput, AISetRouteTargetCommand{MakeHead(kAISetRouteTarget), record, x, y, z});
}

void AICommands::InvalidateRaceTarget(uint32_t record)
{
    PostPlain(InboxSlot::AIInput, AIRecordCommand{MakeHead(kAIClearRouteTarget), record});
}

// The block's address goes out twice, as the header's status and as the result area, so the block
// must stay in place until the route has been answered. The two points are copied into the
// command, three floats each, and the caller's arrays may go at once.
void AICommands::RequestRoute(RouteResult& block, const float start[3], const float end[3])
{
    AIQueryRouteCommand c{};
    c.header = MakeHead(kAIQueryRoute, &block.status);
    std::memcpy(c.start, start, sizeof c.start);
    std::memcpy(c.goal, end, sizeof c.goal);
    c.resultArea = &block.status;
    if (PostPlain(InboxSlot::AIInput, c))
        block.status.state = RequestStatus::kPending;
}

// Asks the planner to reset each active competitor that has a car and a running AI driver, with
// the car's present position and direction as the starting point. The planner is called directly;
// no command is posted here.
void AICommands::ResetFlaggedDrivers(const CompetitorTableReader& competitors, VehicleResetRequester& planner) const
{
    for (int32_t i = 0; i < CompetitorTableReader::kCompetitors; ++i)
    {
        if (!competitors.IsActive(i))
            continue;
        const int32_t car = competitors.GetRaceCar(i);
        // A negative index means no car. Testing it here keeps it from reaching the position and
        // orientation reads below.
        if (car < 0 || !AIInterface::IsDriverRunning(competitors.GetAIDriver(i)))
            continue;
        const Vector4 position = RaceCarInterface::GetPosition(car);
        const Vector4 direction = RaceCarInterface::GetOrientation(car);
        planner.ResetAlongRoad(i, position, direction, 0.0f, 0.0f, false, kResetFlags);
    }
}

// ---- Camera --------------------------------------------------------------------------------------

CameraCommands::CameraCommands(CameraCommandsOwner* owningModule) : owner(owningModule)
{
    // Posts -1 straight away without going through SetViewMode, so the viewMode member is not
    // assigned here.
    PostViewMode(-1);
}

// Only posts, and for player 0. Keeping viewMode in step with what the camera was told is up to
// the caller.
void CameraCommands::PostViewMode(int32_t mode)
{
    CameraViewModeCommand c{};
    c.header = MakeHead(kCameraSetViewMode);
    c.player = 0;
    c.viewMode = mode;
    PostMarked(InboxSlot::CameraEntity, c);
}

void CameraCommands::SetViewMode(int32_t mode)
{
    // The mode comes back from a stored profile setting: anything but a view is ignored.
    if (mode < -1 || mode > 2)
        return;
    viewMode = mode;
    PostViewMode(mode);
}

void CameraCommands::SnapCameraToBehindCar(uint32_t player)
{
    PostMarked(InboxSlot::CameraEntity, CameraPlayerCommand{MakeHead(kCameraSnapBehindCar), player});
}

void CameraCommands::TransitionCamera(uint32_t player, const CameraLocation& from, const CameraLocation& to,
                                      float duration, uint32_t mode)
{
    CameraTransitionCommand c{};
    c.header = MakeHead(kCameraTransition);
    c.player = player;
    c.from = from;
    c.to = to;
    c.duration = duration;
    c.mode = mode;
    PostMarked(InboxSlot::CameraEntity, c);
}

void CameraCommands::SetTransitionLocation(uint32_t player, const CameraLocation& location)
{
    CameraTransitionLocationCommand c{};
    c.header = MakeHead(kCameraSetTransitionLocation);
    c.player = player;
    c.location = location;
    PostMarked(InboxSlot::CameraEntity, c);
}

// Builds the command for all three tak calls: a switch sends start 1 with its take, a pause sends
// start 1 with take 0, and a stop sends start 0 with everything else 0.
void CameraCommands::PostTak(uint32_t player, uint8_t start, uint32_t take, uint8_t timeFrozen, uint8_t avoidance)
{
    CameraTakCommand c{};
    c.header = MakeHead(kCameraTak);
    c.player = player;
    c.start = start;
    c.take = take;
    c.timeFrozen = timeFrozen;
    c.avoidance = avoidance;
    PostMarked(InboxSlot::CameraEntity, c);
}

// The returned number is the caller's ticket for the pause and stop calls. The counter goes up
// whether or not the post went through, and StartMessageCamera raises it too, so an overtaken
// holder can no longer act: once request 6 is out, a stop with 5 does nothing.
int32_t CameraCommands::SwitchToTakCamera(uint32_t player, uint32_t take, uint32_t takeOwner, uint8_t timeFrozen,
                                          uint8_t avoidance)
{
    PostTak(player, 1, take, timeFrozen, avoidance);
    ++takRequest;
    takOwner = takeOwner;
    return takRequest;
}

// A stale request is ignored. For the current one the paused value travels in the timeFrozen field
// and the owner is set back to 0xFFFFFFFF. The counter stays as it is, so the same number is still
// good for a later stop.
void CameraCommands::SetTakCameraPaused(uint32_t player, int32_t request, uint8_t paused)
{
    if (request != takRequest)
        return;
    PostTak(player, 1, 0, paused, 0);
    takOwner = 0xFFFFFFFFu;
}

// Acts only for the newest request, so a late stop from an earlier holder cannot end the camera
// that replaced it.
void CameraCommands::StopUsingTakCamera(uint32_t player, int32_t request)
{
    if (request != takRequest)
        return;
    PostTak(player, 0, 0, 0, 0);
    takOwner = 0xFFFFFFFFu;
}

void CameraCommands::Command5(const DovResource::THandle& cameraData, const char* positionPath,
                              const char* targetPath, uint8_t first, uint8_t second)
{
    CameraBoundCommand c{};
    c.header = MakeHead(kCameraUseBound);
    c.player = 0;
    c.cameraData = cameraData;
    // A null path is skipped, which leaves the command's path as it was initialised; the same
    // holds for the target path below and for both paths in SetBoundCamera.
    if (positionPath != nullptr)
        c.positionPath.Append(positionPath);
    if (targetPath != nullptr)
        c.targetPath.Append(targetPath);
    c.first = first;
    c.second = second;
    PostMarked(InboxSlot::CameraEntity, c);
}

void CameraCommands::Command6()
{
    PostMarked(InboxSlot::CameraEntity, CameraPlayerCommand{MakeHead(kCameraReturn), 0});
}

void CameraCommands::SetBoundCamera(const char* cameraPath, const char* spawnPath, uint32_t word)
{
    CameraCarSelectCommand c{};
    c.header = MakeHead(kCameraUseCarSelect);
    c.player = 0;
    if (cameraPath != nullptr)
        c.cameraPath.Append(cameraPath);
    if (spawnPath != nullptr)
        c.spawnPath.Append(spawnPath);
    c.word = word;
    PostMarked(InboxSlot::CameraEntity, c);
}

void CameraCommands::Command8()
{
    PostMarked(InboxSlot::CameraEntity, CameraPlayerCommand{MakeHead(kCameraReturnToo), 0});
}

// Draws its number from the same counter as the tak camera. Starting a message camera therefore
// makes earlier tak requests stale, and a later SwitchToTakCamera makes this one stale. takOwner
// is left alone.
int32_t CameraCommands::StartMessageCamera(const DovResource::THandle& sequence)
{
    CameraSequenceCommand c{};
    c.header = MakeHead(kCameraStartSequence);
    c.player = 0;
    c.sequence = sequence;
    PostMarked(InboxSlot::CameraEntity, c);
    return ++takRequest;
}

void CameraCommands::EndMessageCamera(int32_t request)
{
    if (request == takRequest)
        PostMarked(InboxSlot::CameraEntity, CameraPlayerCommand{MakeHead(kCameraEndSequence), 0});
}

void CameraCommands::Command11(uint32_t player, uint8_t on)
{
    PostMarked(InboxSlot::CameraEntity, CameraFlagCommand{MakeHead(kCameraPhoto), player, on});
}

void CameraCommands::SetUseOverheadCamera(uint32_t player, uint8_t on)
{
    PostMarked(InboxSlot::CameraEntity, CameraFlagCommand{MakeHead(kCameraOverhead), player, on});
}

void CameraCommands::SetUseFinishLineCamera(uint32_t player, uint32_t trigger, uint8_t on)
{
    PostMarked(InboxSlot::CameraEntity, CameraFinishLineCommand{MakeHead(kCameraFinishLine), player, trigger, on});
}

void CameraCommands::SetCameraFov(uint32_t player, uint8_t on, float fieldOfView)
{
    PostMarked(InboxSlot::CameraEntity, CameraFovCommand{MakeHead(kCameraFov), player, on, fieldOfView});
}

// The pointer is passed on as it is, so what it points to has to stay valid until the camera
// module has used it.
void CameraCommands::Command15(uint32_t player, void* takeContext)
{
    PostMarked(InboxSlot::CameraEntity, CameraTakeContextCommand{MakeHead(kCameraTakeContext), player, takeContext});
}

// The caller has filled in the whole command, header included; no id is set here.
void CameraCommands::PostPrebuilt(const CameraTakeListCommand& command)
{
    PostMarked(InboxSlot::CameraEntity, command);
}

// Carries out a requested view change, then sends the delayed report of the last change. Both use
// one clock reading, so a change made in this call has an age of 0 and is never reported in the
// same call.
void CameraCommands::UpdateViewToggle()
{
    // Without an owner the clock reads 0 and neither the setting nor the telemetry is written, but
    // a requested change is still made and posted.
    const int64_t now = owner != nullptr ? owner->GetGameClock() : 0;
    const bool sequenceRuns = owner != nullptr && owner->IsFeedbackSequenceRunning();
    const auto* camera =
        static_cast<const CameraEntityModuleState*>(GetModuleDirectory().GetHandleSlot(HandleSlot::CameraEntity));
    // A camera module that cannot be reached counts as photo mode off, so it does not block the
    // toggle.
    const bool photoOn = camera != nullptr && camera->module != nullptr && camera->GetModule()->playerCamera.photoOn != 0;
    if (viewToggleEnabled != 0 && viewToggleRequested != 0 && !photoOn && !sequenceRuns)
    {
        viewChangedAt = now;
        // Steps through 0, 1, 2 and back to 0. The value -1 lies outside the cycle, so it is not
        // advanced and is posted again unchanged.
        if (viewMode >= 0 && viewMode <= 2)
            viewMode = (viewMode + 1) % 3;
        PostViewMode(viewMode);
        if (owner != nullptr)
            owner->SetProfileSetting(kViewModeSetting, uint8_t(viewMode));
    }
    // Cleared even when the toggle was blocked, so a request made in photo mode or during a
    // feedback sequence is dropped and does not take effect afterwards.
    viewToggleRequested = 0;
    // Compared as a difference, so the none value never reports.
    if (viewChangedAt != kNoViewChange && now > viewChangedAt && now - viewChangedAt > kViewReportDelayUs)
    {
        // Sends the mode in force now. Each new change moves viewChangedAt forward and restarts
        // the delay, so quick steps from 0 to 1 to 2 give one report, for 2.
        if (owner != nullptr)
            owner->SendTelemetry(kViewTelemetryKind, "type", viewMode);
        // Back to the none value, or the same change would be reported again on the next call.
        viewChangedAt = kNoViewChange;
    }
}

// ---- Graphics and time of day --------------------------------------------------------------------

void GraphicsCommands::CaptureImage(GraphicsRequestStatus& status, uint32_t snapshot, void* imageMemory,
                                    uint32_t imageBytes, const char* text)
{
    // The image memory and the status block are passed by address, the status both in the header
    // and as the result. Both have to stay alive until the request has finished.
    PhotoRequest c{};
    c.header = {kPhotoRequest, &status.request};
    c.fourBytePixels = 1;
    c.smallCapture = snapshot;
    c.destination = imageMemory;
    c.destinationSize = imageBytes;
    c.zero = 0;
    c.result = &status;
    c.zeroByte = 0;
    // A text that fills kPhotoTextBytes arrives without a terminator, so the reader has to stop at
    // the field's size.
    CopyBounded(c.text, text, kPhotoTextBytes);
    if (PostMarked(InboxSlot::Graphics, c))
        status.request.state = GraphicsRequestStatus::kPending;
}

void GraphicsCommands::SetTimeOfDay(float start, float target, float rate, uint32_t flags, float extra)
{
    TimeOfDayCommand c{};
    c.header = {kTimeOfDayCommand, nullptr};
    c.fromSeconds = start;
    c.toSeconds = target;
    c.rate = rate;
    c.flags = flags;
    c.extra = extra;
    PostMarked(InboxSlot::Graphics, c);
}

// Two modules have to hear of the change. Graphics gets every value, while the world gets only the
// lowest flag bit: flags of 6 send it 0, flags of 7 send it 1. Calling the graphics function alone
// would leave the world's flag as it was.
void TimeOfDayCommands::SetTimeOfDay(float start, float target, float rate, uint32_t flags, float extra)
{
    GraphicsCommands::SetTimeOfDay(start, target, rate, flags, extra);
    WorldCommands::SetTimeOfDayFlag(uint8_t(flags & 1u));
}

// Hours and minutes become seconds and a rate, and the five switches become flag bits, in
// MakeTimeOfDayCommand. The result is only taken apart again here, and extra comes from the
// argument, not from c.extra.
void TimeOfDayCommands::SetTimeOfDayFromScript(float startHours, float targetHours, float minutes,
                                               const bool switches[5], float extra)
{
    const TimeOfDayCommand c = MakeTimeOfDayCommand(startHours, targetHours, minutes, switches);
    SetTimeOfDay(c.fromSeconds, c.toSeconds, c.rate, c.flags, extra);
}

// Uses the same pair of posts as any other change, so the world's flag follows the default flags
// too.
void TimeOfDayCommands::ResetTimeOfDayDefaults()
{
    const TimeOfDayCommand c = MakeTimeOfDayDefaults();
    SetTimeOfDay(c.fromSeconds, c.toSeconds, c.rate, c.flags, c.extra);
}

// ---- Player --------------------------------------------------------------------------------------

namespace
{
using namespace VX::Player;

// What the two words mean depends on the id: a slot and a reason for a removal, a slot and a
// competitor for an assignment.
void PostPlayerWords(uint32_t id, uint32_t first, uint32_t second)
{
    PostMarked(InboxSlot::Player, PlayerTwoWordCommand{MakeHead(id), first, second});
}

// The text is copied into the command, so the caller's string may go after the call. One that
// fills kTextBytes has no terminator, and the receiver has to bound its reading by the field.
void PostPlayerText(uint32_t id, const char* text)
{
    PlayerTextCommand c{};
    c.header = MakeHead(id);
    CopyBounded(c.text, text, PlayerTextCommand::kTextBytes);
    PostMarked(InboxSlot::Player, c);
}

void PostPlayerId(uint32_t id, uint64_t value)
{
    PlayerIdCommand c{};
    c.header = MakeHead(id);
    SplitU64(c.id, value);
    PostMarked(InboxSlot::Player, c);
}

void PostPlayerDecision(uint32_t id, uint64_t value, uint8_t decision)
{
    PlayerIdDecisionCommand c{};
    c.header = MakeHead(id);
    SplitU64(c.id, value);
    c.decision = decision;
    PostMarked(InboxSlot::Player, c);
}
} // namespace

void PlayerCommands::BindPlayer(uint32_t first, uint32_t second)
{
    PostPlayerWords(kPlayerBind, first, second);
}

void PlayerCommands::RemovePlayer(uint32_t slot, uint32_t reason)
{
    PostPlayerWords(kPlayerRemove, slot, reason);
}

void PlayerCommands::RemoveAllPlayers(uint32_t reason)
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::Player);
    const PlayerModule* players = handle != nullptr ? handle->Module<PlayerModule>() : nullptr;
    // The slots are read now, while the removals are only queued. Empty slots get no command, and
    // without a player module nothing is posted at all.
    for (uint32_t slot = 0; players != nullptr && slot < kPlayerSlots; ++slot)
        if (players->HasPlayer(slot))
            RemovePlayer(slot, reason);
}

void PlayerCommands::SetPlayerCompetitor(uint32_t slot, uint32_t competitor)
{
    PostPlayerWords(kPlayerSetCompetitor, slot, competitor);
}

void PlayerCommands::Command6()
{
    PostMarked(InboxSlot::Player, PlayerPlainCommand{MakeHead(kPlayerCommand6)});
}

void PlayerCommands::Command7()
{
    PostMarked(InboxSlot::Player, PlayerPlainCommand{MakeHead(kPlayerCommand7)});
}

void PlayerCommands::Command8()
{
    PostMarked(InboxSlot::Player, PlayerPlainCommand{MakeHead(kPlayerCommand8)});
}

// The returned number is fixed and says nothing about whether the post went through: 1 here, 0
// from Command11 and Command12, 2 from Command14 and 3 from Command15.
uint32_t PlayerCommands::Command9(const char* text)
{
    PostPlayerText(kPlayerStartFriendRequest, text);
    return 1;
}

uint32_t PlayerCommands::Command11(uint64_t id)
{
    PostPlayerId(kPlayerStartGameInvite, id);
    return 0;
}

uint32_t PlayerCommands::Command12(uint64_t id, uint8_t decision)
{
    PostPlayerDecision(kPlayerFriendRequestDecision, id, decision);
    return 0;
}

void PlayerCommands::Command13(uint64_t id, uint8_t decision)
{
    PostPlayerDecision(kPlayerGameInviteDecision, id, decision);
}

uint32_t PlayerCommands::Command14(uint64_t id)
{
    PostPlayerId(kPlayerRemoveFriend, id);
    return 2;
}

uint32_t PlayerCommands::Command15(const char* text)
{
    PostPlayerText(kPlayerLookupUser, text);
    return 3;
}

void PlayerCommands::Command16(uint64_t id)
{
    PostPlayerId(kPlayerCommand16, id);
}

void PlayerCommands::Command17(uint64_t id)
{
    PostPlayerId(kPlayerCommand17, id);
}

bool PlayerCommands::IdFromScriptNumber(double number, uint64_t& id)
{
    // 2^64 itself is the first value out of range; NaN fails both tests.
    constexpr double kLimit = 18446744073709551616.0;
    // The range is tested before the cast, because converting a double that does not fit is
    // undefined in C++. Values between -1 and 0 pass, since truncation brings them to 0: -0.5
    // gives id 0, while -1 is refused.
    if (!(number > -1.0 && number < kLimit))
        return false;
    id = uint64_t(number);
    return true;
}

// A refused number posts nothing and gives the same 0 as the uint64_t overload.
uint32_t PlayerCommands::Command11(double number)
{
    uint64_t id = 0;
    return IdFromScriptNumber(number, id) ? Command11(id) : 0;
}

uint32_t PlayerCommands::Command12(double number, uint8_t decision)
{
    uint64_t id = 0;
    return IdFromScriptNumber(number, id) ? Command12(id, decision) : 0;
}

void PlayerCommands::Command13(double number, uint8_t decision)
{
    uint64_t id = 0;
    if (IdFromScriptNumber(number, id))
        Command13(id, decision);
}

// The 2 for a refused number matches the fixed result of the uint64_t overload, so a script sees
// one value in both cases.
uint32_t PlayerCommands::Command14(double number)
{
    uint64_t id = 0;
    return IdFromScriptNumber(number, id) ? Command14(id) : 2;
}

// ---- System --------------------------------------------------------------------------------------

void SystemCommands::Command0(uint32_t reason)
{
    PostMarked(InboxSlot::System, SystemPauseCommand{MakeHead(kSystemPause), reason});
}

// Shares its struct with Command0; the id alone tells a resume from a pause, and each carries the
// caller's reason.
void SystemCommands::Command1(uint32_t reason)
{
    PostMarked(InboxSlot::System, SystemPauseCommand{MakeHead(kSystemResume), reason});
}

void SystemCommands::PushSystemCommand2()
{
    PostMarked(InboxSlot::System, SystemPlainCommand{MakeHead(kSystemCommand2)});
}

void SystemCommands::ShowVirtualKeyboard(const char16_t* first, const char16_t* second, const char16_t* third,
                                         uint32_t word, uint8_t flag)
{
    SystemVirtualKeyboardCommand c{};
    c.header = MakeHead(kSystemShowVirtualKeyboard);
    // Each text has its own limit and is cut to one unit less than its field, so the receiver
    // finds a terminator in all three. A null text arrives empty.
    CopyWide(c.first, first, SystemVirtualKeyboardCommand::kFirstUnits);
    CopyWide(c.second, second, SystemVirtualKeyboardCommand::kSecondUnits);
    CopyWide(c.third, third, SystemVirtualKeyboardCommand::kThirdUnits);
    c.word = word;
    c.flag = flag;
    PostMarked(InboxSlot::System, c);
}

void SystemCommands::Command4()
{
    PostMarked(InboxSlot::System, SystemPlainCommand{MakeHead(kSystemCommand4)});
}

void SystemCommands::StartNetworkTimeSync()
{
    PostMarked(InboxSlot::System, SystemPlainCommand{MakeHead(kSystemStartNetworkTimeSync)});
}

// The error travels as a text id, so there is no string to copy or keep alive.
void SystemCommands::SetGameError(uint32_t textId)
{
    PostMarked(InboxSlot::System, SystemValueCommand{MakeHead(kSystemSetGameError), textId});
}

void SystemCommands::ClearGameError()
{
    PostMarked(InboxSlot::System, SystemPlainCommand{MakeHead(kSystemClearGameError)});
}

// ---- Traffic -------------------------------------------------------------------------------------

void TrafficCommands::EnableKillTrafficAtLocation(const Vector4& position, uint8_t enable, uint8_t flag)
{
    PostPlain(InboxSlot::Traffic, TrafficKillAtLocationCommand{MakeHead(kTrafficEnableKillAtLocation), position, enable, flag});
}

void TrafficCommands::SetKillTrafficLocation(const Vector4& position)
{
    PostPlain(InboxSlot::Traffic, TrafficKillLocationCommand{MakeHead(kTrafficSetKillLocation), position});
}

// Takes the time when the command is posted, not when the traffic module handles it, so a wait in
// the inbox does not shift it.
void TrafficCommands::ClearTrafficInRadius(const Vector4& position, float radius, uint8_t flag)
{
    ClearTrafficInRadius(position, radius, SimClockTime(), flag);
}

// For callers that bring their own time. The shorter overload ends here too, so the command is
// built in one place.
void TrafficCommands::ClearTrafficInRadius(const Vector4& position, float radius, uint64_t time, uint8_t flag)
{
    TrafficClearInRadiusCommand c{};
    c.header = MakeHead(kTrafficClearInRadius);
    c.position = position;
    c.radius = radius;
    SplitU64(c.time, time);
    c.flag = flag;
    PostPlain(InboxSlot::Traffic, c);
}

void TrafficCommands::Command3(float first, float second, uint8_t set)
{
    PostPlain(InboxSlot::Traffic, TrafficTwoValuesCommand{MakeHead(kTrafficCommand3), first, second, set});
}

void TrafficCommands::SetTrafficDensity(float density, uint8_t set)
{
    PostPlain(InboxSlot::Traffic, TrafficDensityCommand{MakeHead(kTrafficSetDensity), density, set});
}

// On and off share one command id and differ only in the last value, 1 here and 0 in Command5Off.
void TrafficCommands::Command5On(uint32_t player, uint32_t competitor)
{
    PostPlain(InboxSlot::Traffic, TrafficCompetitorCommand{MakeHead(kTrafficCompetitorChanged), player, competitor, 1});
}

void TrafficCommands::Command5Off(uint32_t player, uint32_t competitor)
{
    PostPlain(InboxSlot::Traffic, TrafficCompetitorCommand{MakeHead(kTrafficCompetitorChanged), player, competitor, 0});
}

void TrafficCommands::StopTraffic()
{
    PostPlain(InboxSlot::Traffic, TrafficPlainCommand{MakeHead(kTrafficStop)});
}

void TrafficCommands::Command7()
{
    PostPlain(InboxSlot::Traffic, TrafficPlainCommand{MakeHead(kTrafficRestart)});
}

void TrafficCommands::ResetTraffic()
{
    PostPlain(InboxSlot::Traffic, TrafficPlainCommand{MakeHead(kTrafficReset)});
}

void TrafficCommands::StartTraffic()
{
    PostPlain(InboxSlot::Traffic, TrafficPlainCommand{MakeHead(kTrafficStart)});
}

void TrafficCommands::SetHitTrafficVehicle(uint32_t first, uint32_t second)
{
    PostPlain(InboxSlot::Traffic, TrafficHitVehicleCommand{MakeHead(kTrafficSetHitVehicle), first, second});
}

// Stamps the vehicle with the simulation time at posting; the overload with a time argument builds
// the command.
void TrafficCommands::SpawnRoadblockVehicle(const Matrix44& placement, float value, uint32_t vehicle,
                                            uint32_t vehicleKind)
{
    SpawnRoadblockVehicle(placement, SimClockTime(), value, vehicle, vehicleKind);
}

void TrafficCommands::SpawnRoadblockVehicle(const Matrix44& placement, uint64_t time, float value, uint32_t vehicle,
                                            uint32_t vehicleKind)
{
    TrafficRoadblockVehicleCommand c{};
    c.header = MakeHead(kTrafficSpawnRoadblockVehicle);
    c.placement = placement;
    SplitU64(c.time, time);
    c.value = value;
    c.vehicle = vehicle;
    c.vehicleKind = vehicleKind;
    PostPlain(InboxSlot::Traffic, c);
}

void TrafficCommands::Command12(const Matrix44& placement, uint32_t first, uint32_t second)
{
    PostPlain(InboxSlot::Traffic, TrafficPlacementCommand{MakeHead(kTrafficCommand12), placement, first, second});
}

void TrafficCommands::Command13()
{
    PostPlain(InboxSlot::Traffic, TrafficPlainCommand{MakeHead(kTrafficCommand13)});
}

// The reply block goes into the header, but its state is not changed here. It keeps what the
// caller put there until something else writes it.
void TrafficCommands::Command14(RequestStatus* reply, const Matrix44& placement)
{
    PostPlain(InboxSlot::Traffic, TrafficSpawnAtCommand{MakeHead(kTrafficCommand14, reply), placement});
}

void TrafficCommands::Command15(uint8_t flag, uint64_t value)
{
    TrafficByteValueCommand c{};
    c.header = MakeHead(kTrafficCommand15);
    c.flag = flag;
    SplitU64(c.value, value);
    PostPlain(InboxSlot::Traffic, c);
}

// ---- Race cars -----------------------------------------------------------------------------------

namespace
{
using namespace RaceCarCommands;

// The post's result is dropped, so the car calls give their callers no word on whether the command
// was queued.
template <class Command> void PostCar(const Command& command)
{
    PostPlain(InboxSlot::RaceCar, command);
}

// Callers use unsigned car indices while the commands hold signed ones, so 0xFFFFFFFF goes out as
// -1.
void PostCarOnly(uint32_t id, uint32_t car)
{
    PostCar(CarCommand{{id, 0}, int32_t(car)});
}
void PostCarByte(uint32_t id, uint32_t car, uint8_t value)
{
    PostCar(CarByteCommand{{id, 0}, int32_t(car), value});
}
void PostCarWord(uint32_t id, uint32_t car, uint32_t value)
{
    PostCar(CarWordCommand{{id, 0}, int32_t(car), value});
}
void PostCarFloat(uint32_t id, uint32_t car, float value)
{
    PostCar(CarFloatCommand{{id, 0}, int32_t(car), value});
}
} // namespace

void RaceCarCommands::ChangeRaceCar(uint32_t car, uint32_t vehicleId, uint8_t flag)
{
    PostCar(ChangeRaceCarCommand{{kChangeRaceCar, 0}, int32_t(car), vehicleId, flag});
}

void RaceCarCommands::PlaceCar(const Vector4& position, const Vector4& direction, uint32_t car, float value,
                               uint8_t first, uint8_t second)
{
    PlaceCarMovingCommand c{};
    c.head = {kPlaceCarMoving, 0};
    c.position = position;
    c.forward = direction;
    c.car = int32_t(car);
    c.speed = value;
    // This byte marks the speed as miles per hour, so the caller has to set it to suit the unit of
    // the value passed.
    c.speedInMph = first;
    c.placementFlag = second;
    PostCar(c);
}

// Takes a whole matrix where PlaceCar takes a position and a direction, and posts a different
// command. The speed and the two bytes are filled in as they are there.
void RaceCarCommands::SetCarTransform(const Matrix44& transform, uint32_t car, float speed, uint8_t first,
                                      uint8_t second)
{
    PlaceCarWithVelocityCommand c{};
    c.head = {kPlaceCarWithVelocity, 0};
    c.placement = transform;
    c.car = int32_t(car);
    c.speed = speed;
    c.speedInMph = first;
    c.placementFlag = second;
    PostCar(c);
}

// The order of the matrices matters: the first goes out as the earlier sample and the second as
// the later one.
void RaceCarCommands::Command5(const Matrix44& first, const Matrix44& second, const Vector4& vector, uint32_t car)
{
    SetCarPoseFromSamplesCommand c{};
    c.head = {kSetCarPoseFromSamples, 0};
    c.earlier = first;
    c.later = second;
    c.passed = vector;
    c.car = int32_t(car);
    PostCar(c);
}

// The first word is sent as the car and the second as the value, through the same helper as the
// colour.
void RaceCarCommands::Command6(uint32_t first, uint32_t second)
{
    PostCarWord(kSetDriverCharacter, first, second);
}

void RaceCarCommands::EnableLocalRaceCarRumble(uint8_t enable)
{
    PostCar(EnableLocalRaceCarRumbleCommand{{kEnableLocalRaceCarRumble, 0}, enable});
}

void RaceCarCommands::Command8(uint32_t car, const Vector4& first, const Vector4& second, uint32_t word, uint8_t flag)
{
    ReplaceCarCommand c{};
    c.head = {kReplaceCar, 0};
    c.car = int32_t(car);
    c.position = first;
    c.forward = second;
    c.vehicleId = word;
    c.stream = flag;
    PostCar(c);
}

void RaceCarCommands::SetCarColour(uint32_t car, uint32_t colour)
{
    PostCarWord(kSetCarColour, car, colour);
}

void RaceCarCommands::Command10(uint32_t car)
{
    PostCarOnly(kNextCarColour, car);
}

// The car is the last argument here and in SetHeadlightsState, but the first in SetEngineState.
// The arguments are all integers, so a call with them swapped would still compile.
void RaceCarCommands::SetSirenState(uint8_t sirenOn, uint8_t secondSiren, uint32_t car)
{
    SetSirenStateCommand c{};
    c.head = {kSetSirenState, 0};
    c.sirenOn = sirenOn;
    c.secondSiren = secondSiren;
    c.car = int32_t(car);
    PostCar(c);
}

void RaceCarCommands::Command13(uint32_t car, uint32_t word)
{
    PostCarWord(13, car, word);
}

void RaceCarCommands::SetEngineState(uint32_t car, uint8_t on)
{
    PostCarByte(kSetEngineState, car, on);
}

void RaceCarCommands::Command15(uint32_t car, uint8_t flag)
{
    PostCarByte(kSetCarControlFlag, car, flag);
}

void RaceCarCommands::SetHeadlightsState(const char* state, uint32_t car)
{
    SetHeadlightsStateCommand c{};
    c.head = {kSetHeadlightsState, 0};
    // Only the exact text "On" switches the lights on. Null, an empty text and "on" in small
    // letters all send 0.
    c.state = state != nullptr && std::strcmp(state, "On") == 0 ? 1u : 0u;
    c.car = int32_t(car);
    PostCar(c);
}

void RaceCarCommands::Command17(uint32_t car)
{
    PostCarOnly(kReloadCarVehicle, car);
}

void RaceCarCommands::ResetCarDamageLevel(uint32_t car)
{
    PostCarOnly(kResetCarDamageLevel, car);
}

void RaceCarCommands::SetCarDamageLevel(uint32_t car, float level, uint8_t flag)
{
    SetCarDamageLevelCommand c{};
    c.head = {kSetCarDamageLevel, 0};
    c.car = int32_t(car);
    c.level = level;
    c.spread = flag;
    PostCar(c);
}

void RaceCarCommands::BurstTyres(uint32_t car, int32_t count, const uint8_t* tyres)
{
    constexpr int32_t kMostTyres = 4;
    SetBurstTyresCommand c{};
    c.head = {kSetBurstTyres, 0};
    c.car = int32_t(car);
    // A null list or a negative count gives 0 and anything above four is cut to four, so the copy
    // below stays within four bytes: a count of 6 copies 4. A result of 0 is still posted, with no
    // tyre bytes filled in.
    const int32_t n = tyres == nullptr || count < 0 ? 0 : count > kMostTyres ? kMostTyres : count;
    c.count = uint32_t(n);
    if (n > 0)
        std::memcpy(c.burst, tyres, size_t(n));
    PostCar(c);
}

void RaceCarCommands::ResetBurstTyres(uint32_t car)
{
    PostCarOnly(kResetBurstTyres, car);
}

void RaceCarCommands::Command22(uint32_t car)
{
    PostCarOnly(kStopCarSounds, car);
}

void RaceCarCommands::SetVulnerableToWrecking(uint32_t car, uint8_t vulnerable)
{
    PostCarByte(kSetVulnerableToWrecking, car, vulnerable);
}

void RaceCarCommands::SetRaceCarDamageAllowed(uint32_t car, uint8_t allowed)
{
    PostCarByte(kSetRaceCarDamageAllowed, car, allowed);
}

// This command has a struct of its own, so it is filled in here and does not go through
// PostCarByte like the neighbouring switches.
void RaceCarCommands::SetRaceCarInvulnerable(uint32_t car, uint8_t on)
{
    SetRaceCarInvulnerableCommand c{};
    c.head = {kSetRaceCarInvulnerable, 0};
    c.value = on;
    c.car = int32_t(car);
    PostCar(c);
}

void RaceCarCommands::SetHardStopAllowed(uint32_t car, uint8_t allowed)
{
    PostCarByte(kSetHardStopAllowed, car, allowed);
}

void RaceCarCommands::SetToughness(uint32_t car, float toughness)
{
    PostCarFloat(kSetToughness, car, toughness);
}

void RaceCarCommands::Command30(uint32_t car, float value)
{
    PostCarFloat(kSetSpoiler, car, value);
}

void RaceCarCommands::Command31(uint32_t car, float value)
{
    PostCarFloat(kSetAirBrake, car, value);
}

void RaceCarCommands::Command32(uint32_t car, float value)
{
    PostCarFloat(kSetVents, car, value);
}

// Carries a matrix and no car index, unlike the calls above that name a car.
void RaceCarCommands::Command36(const Matrix44& matrix)
{
    MatrixCommand c{};
    c.head = {kPlayNextMetalSound, 0};
    c.matrix = matrix;
    PostCar(c);
}

// ---- Trigger, peripherals, world, vehicle world --------------------------------------------------

void TriggerCommands::Command0(uint8_t enable)
{
    // No id is set here: it is left to the struct's own initialisers. The world and vehicle-world
    // commands below that are declared without braces rely on the same thing.
    TriggerEnableCommand c;
    c.enable = enable;
    PostPlain(InboxSlot::Trigger, c);
}

void PeripheralsCommands::Command0()
{
    PostPlain(InboxSlot::Peripherals, PeripheralsPlainCommand{MakeHead(kPeripheralsCommand0)});
}

void PeripheralsCommands::Command1()
{
    PostPlain(InboxSlot::Peripherals, PeripheralsPlainCommand{MakeHead(kPeripheralsCommand1)});
}

void WorldCommands::CreateProp(RequestStatus& reply, const DovResource::THandle& model, uint32_t propId,
                               const Matrix44& transform, uint32_t first, uint32_t second)
{
    // The zero vector fills the velocity field, so the prop is asked for without any starting
    // motion. The result of the post is dropped; callers that need it use CreatePropWithVector.
    CreatePropWithVector(reply, model, propId, transform, Vector4{0.0f, 0.0f, 0.0f, 0.0f}, first, second);
}

bool WorldCommands::CreatePropWithVector(RequestStatus& reply, const DovResource::THandle& model, uint32_t propId,
                                         const Matrix44& transform, const Vector4& vector, uint32_t first,
                                         uint32_t second)
{
    WorldCreateEntityCommand c;
    c.definition = model;
    c.key = propId;
    c.transform = transform;
    c.velocity = vector;
    c.physicsWord = first;
    c.collisionKind = second;
    // Only the address of the reply goes into the head; its state is not set to pending here. The
    // returned value tells the caller whether there is an answer to wait for, and the reply has to
    // stay alive until then.
    c.head.status = &reply;
    return PostPlain(InboxSlot::World, c);
}

void WorldCommands::RemoveProp(uint32_t propId, uint32_t word)
{
    WorldDestroyEntityCommand c;
    c.key = propId;
    c.flags = word;
    PostPlain(InboxSlot::World, c);
}

// Names the prop by the same key that CreateProp was given, so the caller needs no handle from the
// creation reply.
void WorldCommands::SetPropTransform(uint32_t propId, const Matrix44& transform)
{
    WorldMoveEntityCommand c;
    c.key = propId;
    c.transform = transform;
    PostPlain(InboxSlot::World, c);
}

void WorldCommands::Command5(const Vector4& position, const Vector4& direction)
{
    WorldFixedFocusCommand c;
    c.position = position;
    c.direction = direction;
    PostPlain(InboxSlot::World, c);
}

void WorldCommands::Command6()
{
    PostPlain(InboxSlot::World, WorldPlainCommand{{kWorldCameraFocus, 0}});
}

void WorldCommands::Command7()
{
    PostPlain(InboxSlot::World, WorldPlainCommand{{kWorldReload, 0}});
}

void WorldCommands::Command8(const char* worldName)
{
    WorldSetNameCommand c;
    c.name = worldName;
    PostPlain(InboxSlot::World, c);
}

// Also reached from TimeOfDayCommands::SetTimeOfDay, which passes the lowest bit of its flags, so
// the value from there is 0 or 1.
void WorldCommands::SetTimeOfDayFlag(uint8_t flag)
{
    WorldSetTimeOfDayCommand c;
    c.flag = flag;
    PostPlain(InboxSlot::World, c);
}

void WorldCommands::SetMessageProp(uint32_t first, uint32_t second, bool flag)
{
    WorldComponentsCommand c;
    // One struct serves two commands, so the id has to be chosen here: true activates the
    // components, false deactivates them.
    c.head.id = flag ? kWorldActivateComponents : kWorldDeactivateComponents;
    c.key = first;
    c.typeWord = second;
    PostPlain(InboxSlot::World, c);
}

void WorldCommands::ForceBody(uint32_t propId)
{
    WorldForceBodyCommand c;
    c.key = propId;
    PostPlain(InboxSlot::World, c);
}

void WorldCommands::RebuildZoneEntities()
{
    PostPlain(InboxSlot::World, WorldPlainCommand{{kWorldRebuildZoneEntities, 0}});
}

void VehicleWorldPosts::PushObject(const Vector4& push, uint16_t vehicleId)
{
    VehicleWorldCommands::PushObjectCommand c;
    c.push = push;
    // Replaces whatever the caller had in the fourth component, while x, y and z pass through. It
    // has to follow the assignment above, which would overwrite it.
    c.push.w = 100.0f;
    c.entryId = vehicleId;
    PostPlain(InboxSlot::VehicleWorld, c);
}

// The victim comes first and the aggressor second; both are plain integers, so the order is the
// caller's care. True means that the command was queued, not that the car is already wrecked.
bool VehicleWorldPosts::WreckCar(int32_t victimCar, int32_t aggressorCar)
{
    VehicleWorldCommands::WreckCarCommand c;
    c.victim = victimCar;
    c.attacker = aggressorCar;
    return PostPlain(InboxSlot::VehicleWorld, c);
}

void VehicleWorldPosts::SetPhysicsEffects(bool on)
{
    VehicleWorldCommands::SetDamageEnabledCommand c;
    // What is switched is the vehicle world's damage setting, sent as exactly 1 or 0.
    c.enabled = on ? 1 : 0;
    PostPlain(InboxSlot::VehicleWorld, c);
}
