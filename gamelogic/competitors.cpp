/*
 * Turns players, AI drivers and network peers into competitors, and each competitor's state into
 * the controls its race car receives. The manager hands out fixed slots and updates the active
 * ones each frame; each competitor asks other modules for a car, an AI record and a driver through
 * request records that are answered later, so its update first collects answers and then acts on
 * them. Controls are gathered separately, from the pad, the AI driver or the last network message,
 * depending on the controller kind. A slot must be constructed before use, and a spawn still
 * unanswered at removal outlives its competitor until its car is given back.
 */
#include "gamelogic/competitors.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "ai/ai_controls.h"
#include "app/modules/manager_call_log.h"
#include "app/modules/module_directory.h"
#include "gamelogic/competitor_services.h"
#include "gamelogic/cutscene_links.h"
#include "gamelogic/game_logic_constants.h"
#include "gamelogic/game_logic_messages.h"
#include "gamelogic/game_logic_module.h"
#include "graphics/graphics_module.h"
#include "network/network_module.h"
#include "network/online_game_requests.h"
#include "network/telemetry_event.h"
#include "player/peripherals/peripherals_module.h"
#include "player/player_module.h"
#include "player/system_module.h"
#include "racecar/race_car_commands.h"
#include "resource/vehicle_list.h"

namespace
{
// Button states: 1 held, 2 just pressed.
constexpr uint32_t kHeld = 1;
constexpr uint32_t kPressed = 2;

// Controls record values: throttle, brake, handbrake, steering, nitrous amount.
enum ControlValue : uint32_t
{
    // The order is also that of the remote controls array: GatherControls copies remoteControls 0
    // to 4 into these five places one for one, so changing it here means changing the network path
    // as well.
    kThrottle = 0,
    kBrake = 1,
    kHandbrake = 2,
    kSteering = 3,
    kNitrous = 4,
};
// The nitrous-on byte of the controls record.
constexpr uint32_t kNitrousOnFlag = 5;

const VX::Player::PlayerModule* Players()
{
    // Looked up again at every call, and null while the module is not there, so callers test the
    // result before using it.
    return FindModule<VX::Player::PlayerModule>(HandleSlot::Player);
}

// The controller state the local player of that index reads, null when there is none.
const ControllerState* LocalPlayerInput(int32_t player)
{
    // Goes from the player index to the local player, then to the controller that player holds. A
    // player with no controller has a negative index, which must be caught before the cast to
    // unsigned would turn it into a huge one.
    const auto* players = Players();
    const auto* input = FindModule<PeripheralsModule>(HandleSlot::Peripherals);
    const VX::Player::LocalPlayer* local = players != nullptr ? players->GetLocalPlayer(player) : nullptr;
    return local != nullptr && local->controllerIndex >= 0 && input != nullptr
               ? input->GetControllerState(uint32_t(local->controllerIndex))
               : nullptr;
}

uint32_t ButtonState(const ControllerState* input, InputAction action)
{
    // Missing input reads as state 0, neither held nor pressed, so callers need no null test of
    // their own.
    return input != nullptr ? input->actions[action].state : 0;
}

bool IsHeld(uint32_t state)
{
    // The update in which a button goes down reports 2 and not 1, so both have to count or a press
    // would seem to start one update late.
    return state == kHeld || state == kPressed;
}

int64_t GameClockNow()
{
    SystemModule* system = FindModule<SystemModule>(HandleSlot::System);
    return system != nullptr ? int64_t(system->GetGameClock()->timeUs) : 0;
}

// The simulation step times the time scale; 0 while the clock stands.
float SimulationDelta()
{
    // The product matters to the timers built on it: a step of 0.02 at scale 0.5 takes 0.01 off a
    // timer, so they slow down with the simulation and stop when it does.
    SystemModule* system = FindModule<SystemModule>(HandleSlot::System);
    const GameClock* clock = system != nullptr ? system->GetSimClock() : nullptr;
    return clock != nullptr && clock->running != 0 ? clock->step * clock->scale : 0.0f;
}

bool SimulationRunning()
{
    SystemModule* system = FindModule<SystemModule>(HandleSlot::System);
    return system != nullptr && system->GetSimClock()->running != 0;
}

// A report is due when none was sent yet or the last was more than ten seconds ago.
bool ReportDue(int64_t last, int64_t now)
{
    // Strictly more than the interval: a report exactly ten seconds after the last one is still
    // held back. The first test is needed because the no-time marker is not a real time and must
    // not enter the subtraction.
    return last == ChallengeParticipant::kNoTime || now - last > Competitor::kReportIntervalUs;
}

const NetworkModuleState* Network()
{
    return static_cast<const NetworkModuleState*>(GetModuleDirectory().GetInboxSlot(InboxSlot::NetworkHandle));
}

// The headlight and siren reports: the kind with the new state or command as "stat".
void SendTelemetry(uint32_t kind, uint32_t stat)
{
    const NetworkModuleState* network = Network();
    TelemetryEvent event = TelemetryEvent::Create(kind, network);
    event.AddIntParameter("stat", int32_t(stat));
    event.Send(network, static_cast<NetworkModuleInput*>(GetModuleDirectory().GetInboxSlot(InboxSlot::NetworkInput)));
}

// A session attribute as a whole decimal number; false for none, an empty text, any other
// character or a value past 64 bits.
bool ReadDecimal(const char* text, int64_t& value)
{
    // On failure the value is left untouched, and callers rely on that: a remote bounty keeps its
    // last good number when the attribute is missing or malformed.
    if (text == nullptr || *text == 0)
        return false;
    // strtoll sets errno on overflow but does not clear it on success, so an old error would
    // otherwise make a good number look bad.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text, &end, 10);
    // strtoll skips leading white space and stops at the first character it can't use. The end
    // test refuses "12a", and the space test refuses " 12", which would otherwise pass as 12.
    if (errno != 0 || end == text || *end != 0 || std::isspace(uint8_t(*text)))
        return false;
    value = v;
    return true;
}

// A remote bounty as its machine sent it; texts outside the word's range count as absent.
bool ReadBounty(const char* text, uint32_t& value)
{
    // Parsed in 64 bits so that the range test sees the real number: "4294967296" is refused here,
    // where a direct cast to 32 bits would have made it 0.
    int64_t v = 0;
    if (!ReadDecimal(text, v) || v < 0 || v > int64_t(UINT32_MAX))
        return false;
    value = uint32_t(v);
    return true;
}

// The three attributes a local player publishes, as the session holds them and as they are now.
bool AttributeIs(const NetworkModuleState& network, int32_t player, const char* name, int64_t wanted)
{
    // An attribute the session does not hold yet matches no value, so a player's first update in a
    // game finds a difference and publishes.
    int64_t v = 0;
    return ReadDecimal(network.GetPlayerAttribute(player, name), v) && v == wanted;
}

// The request that publishes a player's session attributes.
// The text becomes the name, cut to the record's capacity (null: empty); 8-bit characters widen
// as they are.
template <class Char> void CopyName(char16_t (&name)[Competitor::kNameCapacity], const Char* text)
{
    // Clearing the whole array first supplies the terminator and leaves nothing of a longer
    // earlier name behind. The loop stops one short of the capacity, so the last character stays
    // zero even for a text that is cut. The step through uint8_t keeps an 8-bit 0xE9 at 0x00E9;
    // where char is signed, a direct widening would give 0xFFE9.
    std::memset(name, 0, sizeof name);
    for (uint32_t i = 0; text != nullptr && text[i] != 0 && i + 1 < Competitor::kNameCapacity; ++i)
        name[i] = sizeof(Char) == 1 ? char16_t(uint8_t(text[i])) : char16_t(text[i]);
}

void AssignName(char16_t (&name)[Competitor::kNameCapacity], const char* text)
{
    CopyName(name, text);
}

// The player's name from the players module; empty when the module or the player is not there.
void AssignPlayerName(char16_t (&name)[Competitor::kNameCapacity], int32_t player)
{
    const auto* players = Players();
    // The negative test comes before the cast, as competitors without a player carry -1. An
    // unknown player gives a null text, which clears the name.
    const bool known = players != nullptr && player >= 0 && players->HasPlayer(uint32_t(player));
    CopyName(name, known ? players->GetPlayerName(uint32_t(player)).GetText() : nullptr);
}

bool AnyLock(const uint8_t (&locks)[5])
{
    // The five locks are independent, so the controls stay locked until the last of them is
    // cleared.
    for (uint8_t lock : locks)
        if (lock != 0)
            return true;
    return false;
}

void ClearSpawnRequest(RequestStatus& request)
{
    request = RequestStatus{};
}
} // namespace

// --- Competitor. ---

void Competitor::Construct(int32_t slot, ECompetitorType kind, int32_t playerIndex, int32_t gridSlot,
                           GameLogicModuleData* owner, bool cop)
{
    // A spawn the slot's last competitor gave up still answers into this record.
    const bool abandoned = HasAbandonedSpawn();
    // Both are saved before Reset, which clears the abandoned flag. Without them the old spawn's
    // late answer would look like this competitor's own car and be adopted.
    const RequestStatus abandonedRequest = carRequest;
    // Reset covers only part of the record. The slot index, grid place, module, name, road and
    // requests are not touched there, so they have to be set in this method.
    Reset();
    player = playerIndex;
    type = kind;
    grid = gridSlot;
    index = slot;
    isCop = cop ? 1 : 0;
    active = 1;
    aiDriver = -1;
    std::memset(controlLocks, 0, sizeof controlLocks);
    std::memset(weaponEffects, 0, sizeof weaponEffects);
    road = -1;
    announcedRoad = -1;
    ready = 0;
    aiControlTimer = kNoTimer;
    AssignName(name, nullptr);
    module = owner;
    team = 0;
    carRequest = abandoned ? abandonedRequest : RequestStatus{};
    carRequestAbandoned = abandoned ? 1 : 0;
    aiRecordRequest = RequestStatus{};
    aiDriverRequest = RequestStatus{};
    std::memset(remoteControls, 0, sizeof remoteControls);
    remoteNitrousOn = 0;
    // The answer arrives in a later update, so the record id stays -1 until Update collects it.
    // The request must be cleared before it is posted, as it is above, or an old answer would be
    // taken for the new one.
    CompetitorServices::RequestAIRecord(aiRecordRequest, uint32_t(slot));
    sirenCommand = 0;
    sirenState = 1;
    sirenTimer = 0.0f;
    switch (kind)
    {
    case kCompetitorLocalPlayer:
        controller = kControllerHuman;
        AssignPlayerName(name, playerIndex);
        break;
    case kCompetitorRemotePlayer:
        controller = kControllerNetwork;
        AssignPlayerName(name, playerIndex);
        break;
    default:
        controller = kControllerAI;
        // Only the AI kind asks for a driver at construction. A local player gets one when
        // SetController hands it to the AI.
        CompetitorServices::CreateDriver(aiDriverRequest, uint32_t(slot), kDefaultDriveMode);
        AssignName(name, "AI");
        break;
    }
    // Each police competitor takes the next of the speech events' three voices.
    copVoice = cop && owner != nullptr ? owner->speechEvents.AssignVoice() : -1;
    attributeRequest.Reset();
    remoteCopBounty = 0;
    remoteRacerBounty = 0;
}

void Competitor::Reset()
{
    // Leaves the car request alone on purpose of its callers, which keep or replace it themselves,
    // but clears the flag that marks it abandoned. It also posts nothing: a car or driver still
    // held must be released first, because the ids are simply forgotten here.
    participant.Reset();
    type = kCompetitorNone;
    controller = kControllerNone;
    team = kNoTeam;
    player = -1;
    car = -1;
    aiRecordId = -1;
    aiDriver = -1;
    active = 0;
    isCop = 0;
    headlights = kHeadlightsAmbient;
    wasInZone = 0;
    wasAmbient = 0;
    zoneExitTimer = 0.0f;
    zoneExitTiming = 0;
    remoteCopBounty = 0;
    remoteRacerBounty = 0;
    carRequestAbandoned = 0;
    carAnnouncePending = 0;
    roadAnnouncePending = 0;
    challengeSuccess = 0;
    timePenalties = 0;
}

void Competitor::SetCar(int32_t raceCar)
{
    car = raceCar;
    // The side follows the car: taking a police car makes the competitor a cop whatever it was
    // constructed as. In an online lobby UpdateSessionAttributes may set the side again from the
    // session.
    isCop = CompetitorServices::IsPoliceCar(raceCar) ? 1 : 0;
}

void Competitor::SetName(const char* text)
{
    AssignName(name, text);
}

void Competitor::SetController(int32_t kind, uint32_t driveMode, const AIDriveRequest* request)
{
    // For AI and remote competitors only the kind changes, with no driver created or removed. The
    // driver handling below belongs to a local player who hands the car over and takes it back.
    if (type != kCompetitorLocalPlayer)
    {
        controller = kind;
        return;
    }
    if (kind == kControllerAI)
    {
        // Handing over to the AI cancels a running countdown, so a hand-over lasts until someone
        // ends it or a new timer is set after this call.
        aiControlTimer = kNoTimer;
        // A driver is asked for only on the change to AI. If the AI already drives, the new mode
        // and request are not passed on.
        if (controller != kControllerAI)
            CompetitorServices::CreateDriver(aiDriverRequest, uint32_t(index), driveMode, request);
    }
    else if (controller == kControllerAI)
    {
        // The driver id and its request are both dropped, so an answer already received but not
        // yet collected can't give the player a driver after the AI has let go.
        CompetitorServices::RemoveDriver(uint32_t(index));
        aiDriver = -1;
        aiDriverRequest = RequestStatus{};
    }
    controller = kind;
}

void Competitor::SetRoad(int32_t roadId)
{
    // The early return also keeps an unchanged road off the network, so this can be called every
    // frame.
    if (roadId == road)
        return;
    road = roadId;
    if (type == kCompetitorLocalPlayer)
        roadAnnouncePending = AnnounceRoad() ? 0 : 1;
}

void Competitor::StartSpawnState()
{
    // The zone and ambient memories are cleared as well, so that the first headlight update of the
    // new car does not see a change left over from where the last car stood.
    headlights = kHeadlightsAmbient;
    wasInZone = 0;
    wasAmbient = 0;
    zoneExitTimer = 0.0f;
    zoneExitTiming = 0;
}

bool Competitor::SpawnCar(uint32_t vehicle, uint32_t variant, const KoMathVPU::Vector4& position,
                          const KoMathVPU::Vector4& direction, bool fromNetwork)
{
    // The record has room for one answer. While an abandoned spawn still owes one, a second
    // request would make the two answers impossible to tell apart, so the caller gets false and
    // has to try again later.
    if (HasAbandonedSpawn())
        return false;
    RaceCarCommands::SpawnVehicleCommand spawn{};
    // The command itself is copied into the inbox, so it may live on the stack, but it carries the
    // address of carRequest. That record must stay in place until the answer is written.
    spawn.head = {RaceCarCommands::kSpawnVehicle, &carRequest};
    spawn.owner = uint32_t(index);
    spawn.vehicleId = vehicle;
    spawn.colourIndex = variant;
    spawn.position = position;
    spawn.forward = direction;
    spawn.engineOn = 1;
    // The race cars read this byte as "stream the vehicle": a car spawned here must always
    // stream, or a local car would never get its model. Where it came from changes nothing there.
    (void)fromNetwork;
    spawn.streamVehicle = 1;
    spawn.placeNow = 1;
    StartSpawnState();
    if (!CompetitorServices::PostRaceCarCommand(&spawn, sizeof spawn))
        return false;
    // The race cars answer into the record; until then the request stands.
    carRequest.state = RequestStatus::kPending;
    carRequestAbandoned = 0;
    return true;
}

void Competitor::ReleaseCar()
{
    // There are three cases. A car already held is removed; a car answered but not yet adopted is
    // taken from the request and removed; a spawn still pending is only marked, and
    // AdoptAnsweredCar removes its car later. With neither car nor request nothing is posted.
    int32_t released = car;
    if (released == -1 && carRequest.state == RequestStatus::kDone)
    {
        released = int32_t(carRequest.result);
        ClearSpawnRequest(carRequest);
    }
    else if (released == -1 && carRequest.state == RequestStatus::kPending)
    {
        // The car is not ours yet: it is released when the answer comes, never adopted.
        carRequestAbandoned = 1;
        return;
    }
    // An answer of -1 means that no car was free, so this test also covers a finished request that
    // brought nothing.
    if (released != -1)
    {
        RaceCarCommands::RemoveCarCommand command{{RaceCarCommands::kRemoveCar, nullptr}, released};
        CompetitorServices::PostRaceCarCommand(&command, sizeof command);
    }
    car = -1;
}

bool Competitor::AnnounceCar(uint8_t recipients) const
{
    // The car is read when the message is sent. If the send is refused and repeated later, the
    // message carries the place the car has by then, not the one it was spawned at.
    const CompetitorServices::CarState state = CompetitorServices::ReadCar(car);
    SpawnNetworkCarMessage message;
    message.recipientMask = recipients;
    const float position[4] = {state.position.x, state.position.y, state.position.z, state.position.w};
    const float direction[4] = {state.direction.x, state.direction.y, state.direction.z, state.direction.w};
    std::memcpy(message.payload.position, position, sizeof position);
    std::memcpy(message.payload.direction, direction, sizeof direction);
    message.payload.vehicleId = state.vehicleId;
    message.payload.secondVehicleId = state.secondVehicleId;
    return SendGameLogicMessage(message);
}

bool Competitor::AnnounceRoad() const
{
    RoadChangedMessage message;
    message.recipientMask = 0xFF;
    // Sends the road as it is now, so several changes made while sends are refused end in one
    // message with the latest road.
    message.road = road;
    return SendGameLogicMessage(message);
}

void Competitor::AdoptAnsweredCar()
{
    // An answer is taken only while no car is held, and it is cleared at once below so that it
    // can't be taken twice.
    if (car != -1 || carRequest.state != RequestStatus::kDone)
        return;
    const int32_t answered = int32_t(carRequest.result);
    ClearSpawnRequest(carRequest);
    if (carRequestAbandoned != 0)
    {
        // The debt is settled even when the answer brought no car; until this flag is cleared
        // SpawnCar refuses every new spawn for the slot.
        carRequestAbandoned = 0;
        if (answered >= 0)
        {
            RaceCarCommands::RemoveCarCommand command{{RaceCarCommands::kRemoveCar, nullptr}, answered};
            CompetitorServices::PostRaceCarCommand(&command, sizeof command);
        }
        return;
    }
    if (answered < 0)
        return; // no car was free
    // From here on the car belongs to this competitor, and ReleaseCar has to give it back. Only
    // local players announce theirs; a refused announcement is kept pending and repeated by
    // Update.
    SetCar(answered);
    if (type == kCompetitorLocalPlayer)
        carAnnouncePending = AnnounceCar(0xFF) ? 0 : 1;
}

void Competitor::Update()
{
    // Comes first so that a car answered since the last update already counts for the headlights,
    // siren and announcements below. A pending car announcement is dropped when the car has gone
    // meanwhile, as there is nothing left to describe.
    AdoptAnsweredCar();
    // What the network module's pool refused goes out again.
    if (carAnnouncePending != 0)
        carAnnouncePending = car == -1 || AnnounceCar(0xFF) ? 0 : 1;
    if (roadAnnouncePending != 0)
        roadAnnouncePending = AnnounceRoad() ? 0 : 1;
    // The local player's name can change while it plays (it signs in, say).
    if (type == kCompetitorLocalPlayer)
        AssignPlayerName(name, player);
    // A car that is still loading, inactive or wrecked takes no headlight or siren input. In the
    // update of a press the automatic headlights are skipped, so they can't override the choice
    // just made; a zone or light change falling in that update is noticed in the next one.
    if (type == kCompetitorLocalPlayer && HasUsableCar())
    {
        const ControllerState* input = LocalPlayerInput(player);
        if (ButtonState(input, kActionHeadlights) == kPressed)
            ToggleHeadlights();
        else
            UpdateHeadlights();
        if (CompetitorServices::ReadCar(car).police != 0)
            sirenCommand = UpdateSirenInput();
    }
    // The status table tells the modes whether the competitor is out of the timed race.
    if (type != kCompetitorRemotePlayer && participant.IsSetUp() && module != nullptr &&
        module->modes.playerStatusManager != nullptr)
    {
        // A participant with no current split time is treated like one that has finished: neither
        // is being timed.
        const bool notTiming = participant.CurrentSplitTime() == ChallengeParticipant::kNoTime || participant.finished != 0;
        module->modes.playerStatusManager->SetDidNotFinish(index, notTiming);
    }
    // The id is copied out and the record cleared in one go, so one answer is used once. The same
    // is done for the driver below, which also requires that the AI is still in control.
    if (aiRecordId == -1 && aiRecordRequest.state == RequestStatus::kDone)
    {
        aiRecordId = int32_t(aiRecordRequest.result);
        aiRecordRequest = RequestStatus{};
    }
    if (aiDriver == -1 && controller == kControllerAI && aiDriverRequest.state == RequestStatus::kDone)
    {
        aiDriver = int32_t(aiDriverRequest.result);
        aiDriverRequest = RequestStatus{};
    }
    UpdateSessionAttributes();
    // A countdown to giving the player the wheel back. The marker for no timer is kept apart from
    // the running values, and the timer is set back to it on expiry before the controller is
    // looked at. If the AI has already let go, the timer just ends.
    if (aiControlTimer != kNoTimer && SimulationRunning())
    {
        aiControlTimer -= SimulationDelta();
        if (aiControlTimer <= 0.0f)
        {
            aiControlTimer = kNoTimer;
            if (controller == kControllerAI)
                SetController(kControllerHuman, kDefaultDriveMode);
        }
    }
}

void Competitor::UpdateSessionAttributes()
{
    // One request runs at a time. It is reset as soon as it is done, so the same update may
    // compare and publish again.
    if (attributeRequest.state != NetworkRequest::kIdle)
    {
        attributeRequest.Update();
        if (attributeRequest.state == NetworkRequest::kDone)
            attributeRequest.Reset();
    }
    const NetworkModuleState* network = Network();
    // Outside an online game, or for a player who is not in it, the session has nothing to say and
    // the fields keep their last values.
    if (network == nullptr || !network->IsInOnlineGame() || !network->IsPlayerInGame(player))
        return;
    // While the lobby puts the players on their sides, the side is the session's.
    int64_t value = 0;
    if (module != nullptr && module->lobby.IsInLobby() && ReadDecimal(network->GetPlayerAttribute(player, "cop"), value))
        isCop = value != 0 ? 1 : 0;
    if (type == kCompetitorRemotePlayer)
    {
        if (ReadDecimal(network->GetPlayerAttribute(player, "ready"), value))
            ready = value != 0 ? 1 : 0;
        ReadBounty(network->GetPlayerAttribute(player, "cop_bounty"), remoteCopBounty);
        ReadBounty(network->GetPlayerAttribute(player, "racer_bounty"), remoteRacerBounty);
        return;
    }
    if (type != kCompetitorLocalPlayer || attributeRequest.state != NetworkRequest::kIdle)
        return;
    // Without a module both bounties count as 0, and that is what would be published.
    const int32_t copBounty = module != nullptr ? module->progression.GetBounty(true) : 0;
    const int32_t racerBounty = module != nullptr ? module->progression.GetBounty(false) : 0;
    // The comparison is with what the session holds, not with what was last sent. A lost or
    // refused request therefore leaves a difference and is repeated, and sending stops by itself
    // once all three attributes match.
    if (AttributeIs(*network, player, "ready", ready != 0 ? 1 : 0) &&
        AttributeIs(*network, player, "cop_bounty", copBounty) &&
        AttributeIs(*network, player, "racer_bounty", racerBounty))
        return;
    PlayerAttributesRequest message{};
    message.header = OnlineRequestHeader{LobbyManager::kPlayerRequest};
    // All three go out together even when only one differs, under the same names that the remote
    // branch above reads.
    message.list.AddBool("ready", ready != 0);
    message.list.AddId("cop_bounty", copBounty);
    message.list.AddId("racer_bounty", racerBounty);
    message.player = uint32_t(player);
    // A request the pool has no room for is done at once and sent again next update.
    OnlineRequest::Send(attributeRequest, message);
}

void Competitor::ToggleHeadlights()
{
    // Any lit state goes to off, and off goes to ambient, not to a forced on. By day the lights
    // then stay lit until the ambient light has come on and gone off again, because
    // UpdateHeadlights leaves that state only on such a change.
    headlights = headlights > kHeadlightsOff ? kHeadlightsOff : kHeadlightsAmbient;
    const int64_t now = GameClockNow();
    // The time is stamped at every toggle, reported or not, so steady toggling keeps reports back:
    // after presses at 0, 6 and 12 seconds only the first is sent, since the last is 6 seconds
    // after its predecessor.
    if (ReportDue(headlightToggleTime, now))
        SendTelemetry(kHeadlightTelemetry, headlights);
    headlightToggleTime = now;
}

void Competitor::UpdateHeadlights()
{
    const float dt = SimulationDelta();
    // Counts down only while the simulation runs and stops once below zero, which is the value the
    // expiry test further down looks for.
    if (zoneExitTiming != 0 && SimulationRunning() && zoneExitTimer >= 0.0f)
        zoneExitTimer -= dt;
    const bool zone = CompetitorServices::ReadCar(car).headlightZone != 0;
    bool ambient = false;
    if (GraphicsModule* graphics = FindModule<GraphicsModule>(HandleSlot::Graphics))
    {
        const EnvironmentState* environment = graphics->GetEnvironmentState();
        ambient = type == kCompetitorLocalPlayer ? environment->lightSwitchFactor > 0.0f : environment->isNight != 0;
    }
    // The headlights react to changes, not to levels: a player who switches them off inside a zone
    // is not overruled while still in it. The four comparisons must be made before the two
    // memories are overwritten just below.
    const bool enteredZone = zone && wasInZone == 0;
    const bool leftZone = wasInZone != 0 && !zone;
    const bool ambientOff = wasAmbient != 0 && !ambient;
    const bool ambientOn = ambient && wasAmbient == 0;
    wasInZone = zone ? 1 : 0;
    wasAmbient = ambient ? 1 : 0;
    // The state at entry decides which rules apply, so a change made in one branch does not set
    // off another rule in the same update.
    const uint32_t start = headlights;
    if (start == kHeadlightsOff && enteredZone)
        headlights = kHeadlightsZone;
    else if (start == kHeadlightsZone)
    {
        if (leftZone)
        {
            zoneExitTimer = kZoneExitSeconds;
            zoneExitTiming = 1;
        }
        // The timer is set to its full length on leaving, so the lights outlast the zone by that
        // time and go off in a later update.
        if (zoneExitTiming != 0 && zoneExitTimer < 0.0f)
        {
            headlights = kHeadlightsOff;
            zoneExitTiming = 0;
        }
    }
    else if (start == kHeadlightsAmbient && ambientOff)
        headlights = kHeadlightsDeciding;
    // Runs after the zone rules so that the ambient light wins: if a zone is entered in the same
    // update as the ambient light comes on, the state ends as ambient and not as zone.
    if ((start == kHeadlightsOff || start == kHeadlightsZone) && ambientOn)
        headlights = kHeadlightsAmbient;
    // The deciding state is settled before the update ends. When the ambient light goes off inside
    // a zone, ambient turns to deciding and then to zone, so the lights do not go dark in between;
    // outside a zone it ends as off.
    if (headlights == kHeadlightsDeciding)
        headlights = ambient ? kHeadlightsAmbient : zone ? kHeadlightsZone : kHeadlightsOff;
}

uint32_t Competitor::UpdateSirenInput()
{
    // A small state machine that tells short presses from long ones. State 1 waits for a press, 2
    // times a press begun with the siren at mode 0, 3 waits for release, 4 waits for the next
    // press, 5 times that press, and 0 waits for release before returning to 1. The result is
    // nonzero only in the update that decides on a command.
    const bool pressed = IsHeld(ButtonState(LocalPlayerInput(player), kActionSirens));
    const uint32_t mode = CompetitorServices::ReadCar(car).sirenMode;
    uint32_t command = 0;
    switch (sirenState)
    {
    case 0:
        if (!pressed)
            sirenState = 1;
        break;
    case 1:
        if (pressed)
        {
            // The siren's mode when the press starts chooses the path: from 0 the press is timed
            // in state 2, with any other mode in state 5, where short and long presses give other
            // commands.
            sirenState = mode == 0 ? 2 : 5;
            sirenTimer = 0.0f;
        }
        break;
    case 2:
        sirenTimer += SimulationDelta();
        // If the siren has come on by other means during the press, the press is used up without a
        // command.
        if (mode != 0)
            sirenState = 3;
        else if (sirenTimer >= kSirenLongPress)
        {
            // Given as soon as the press is long enough, not on release. State 3 then waits for
            // the release, so holding on does not repeat the command.
            command = 3;
            sirenState = 3;
        }
        else if (!pressed)
        {
            command = 6;
            sirenState = 1;
        }
        break;
    case 3:
        if (!pressed)
            sirenState = 4;
        break;
    case 4:
        if (pressed)
        {
            sirenState = 5;
            sirenTimer = 0.0f;
        }
        break;
    case 5:
        sirenTimer += SimulationDelta();
        // The length is tested before the release, so a press let go in the very update that
        // reaches the limit still counts as long.
        if (sirenTimer >= kSirenLongPress)
        {
            command = 1;
            sirenState = 0;
        }
        else if (!pressed)
        {
            // A short press steps on from the present mode: 0 or 1 gives command 3, 2 gives 4, and
            // anything higher gives 2. State 3 follows although the button is already up, and
            // passes to 4 in the next update.
            command = mode <= 1 ? 3 : mode == 2 ? 4 : 2;
            sirenState = 3;
            sirenTimer = 0.0f;
        }
        break;
    default:
        sirenState = 1;
        break;
    }
    if (command != 0)
    {
        const int64_t now = GameClockNow();
        // As with the headlights, the time is stamped for every command, so a series less than ten
        // seconds apart sends only its first one. The command itself is returned in any case; only
        // the report is held back.
        if (ReportDue(sirenReportTime, now))
            SendTelemetry(kSirenTelemetry, command);
        sirenReportTime = now;
    }
    return command;
}

void Competitor::GatherControls(CarControls& controls) const
{
    GameLogicModuleData* logic = module;
    // The order of the steps below is the order of precedence: a playing scene ends the method at
    // once, then comes the controller's own input, then the boost, then the status limits, and
    // last the locks and the freeze, which override everything before them.
    if (controller == kControllerHuman)
        controls.controlSource = headlights == kHeadlightsOff ? kRequestLightsOff : kRequestLightsOn;
    else if (controller == kControllerAI)
        controls.controlSource = kRequestLightsOn;
    // A playing scene drives the cars it cast from its tracks, and nothing else does.
    DovViewModels::CutsceneCarDrive drive;
    if (logic != nullptr && logic->cutscenes.DriveCompetitorCar(index, drive))
    {
        ApplyCutsceneDrive(drive, controls);
        return;
    }
    const CompetitorServices::CarState carState = CompetitorServices::ReadCar(car);
    NitrousManager* nitrous = logic != nullptr ? &logic->nitrous : nullptr;
    // The per-slot lookups get a checked index, -1 for anything outside 0 to 7, and the limits are
    // skipped altogether in that case.
    const int32_t slot = index >= 0 && index < 8 ? index : -1;
    // The overdrive weapon's level holds the boost on.
    const bool overdrive = nitrous != nullptr && nitrous->GetBoostValue(slot) > 0.0f;
    // No nitrous unless the competitor boosts; then the manager's strength, and full throttle at
    // low speed or with any strength.
    auto nitrousStep = [&]
    {
        // Asks the manager after this frame's boost input has been handed to it, so each
        // controller case that uses this step must call SetBoostInput first.
        const bool boosting = nitrous != nullptr && nitrous->IsBoosting(index);
        if (!boosting)
        {
            controls.values[kNitrous] = 0.0f;
            controls.extraValue = 0.0f;
            return;
        }
        controls.values[kNitrous] = nitrous->GetBoostStrength(index);
        // The boost control value, which the car's drive and the cameras read: positive while
        // the boost burns, at its strength.
        controls.extraValue = controls.values[kNitrous];
        controls.flags[kNitrousOnFlag] = overdrive ? 1 : 0;
        if (carState.speed < kNitrousFullThrottleSpeed || controls.values[kNitrous] > 0.0f)
            controls.values[kThrottle] = 1.0f;
    };
    auto limits = [&](bool human)
    {
        // Limits apply only to a car that is loaded, active and present in the vehicle world;
        // without a body the travel direction read below would mean nothing.
        if (logic == nullptr || slot < 0 || carState.loaded == 0 || carState.active == 0 || carState.physical == 0 ||
            logic->modes.playerStatusManager == nullptr)
            return;
        const ControlLimits* limit = logic->modes.playerStatusManager->GetControlLimits(slot);
        if (limit == nullptr)
            return;
        const ControlLimits& l = *limit;
        float* v = controls.values;
        if (carState.travelDirection >= 0)
        {
            // The throttle gets a ceiling and the brake a floor, so limits can only slow the car.
            // With a ceiling of 0.4 a throttle of 0.9 becomes 0.4, while 0.3 stays as it is.
            v[kThrottle] = std::min(v[kThrottle], l.maxThrottle);
            v[kBrake] = std::max(v[kBrake], l.minBrake);
        }
        else
        {
            // Backwards the brake pedal drives: the two swap.
            v[kBrake] = std::min(v[kBrake], l.maxThrottle);
            v[kThrottle] = std::max(v[kThrottle], l.minBrake);
        }
        // The handbrake floor is for human drivers only; an AI keeps the handbrake its driver
        // chose.
        if (human)
            v[kHandbrake] = std::max(v[kHandbrake], l.minHandbrake);
        if (l.steerOverride != 0)
            v[kSteering] = l.steer;
    };
    switch (controller)
    {
    case kControllerHuman:
    {
        const ControllerState* input = LocalPlayerInput(player);
        // Without a controller the values passed in by the caller stay as they are; the buttons
        // read as not pressed.
        if (input != nullptr)
        {
            const ActionValue* a = input->actions;
            controls.values[kThrottle] = a[kActionAccelerate].value;
            controls.values[kBrake] = a[kActionBrake].value;
            controls.values[kHandbrake] = a[kActionHandbrake].value;
            // The controller's steering is its right axis less its left; the car's controls take
            // the AI's sign (the AI's steering negated below), under which a positive value turns the
            // car's front towards its side row, the driver's left as the main camera shows it.
            controls.values[kSteering] = a[kActionSteerLeft].value - a[kActionSteerRight].value;
        }
        const bool eliminated = logic != nullptr && logic->modes.playerStatusManager != nullptr &&
                                logic->modes.playerStatusManager->IsEliminated(slot);
        if (logic != nullptr && ButtonState(input, kActionChangeCamera) == kPressed && !eliminated)
            logic->cameraCommands.viewToggleRequested = 1;
        const uint32_t nitrousButton = ButtonState(input, kActionNitrous);
        // The overdrive weapon counts as a held button, so the boost goes on when the player lets
        // go.
        if (nitrous != nullptr)
            nitrous->SetBoostInput(index, IsHeld(nitrousButton) || nitrousButton == kPressed || overdrive);
        // The boost may force full throttle, so the limits must come after it: a forced 1.0 under
        // a ceiling of 0.4 still ends at 0.4.
        nitrousStep();
        limits(true);
        if (carState.police != 0)
            controls.sirenControl = sirenCommand;
        // A manager-wide floor under the handbrake of human drivers. It is applied after the
        // limits and can only raise the value.
        const float floor = logic != nullptr ? logic->competitors.handbrakeFloor : 0.0f;
        controls.values[kHandbrake] = std::max(controls.values[kHandbrake], floor);
        break;
    }
    case kControllerAI:
    {
        const AIControls* ai = CompetitorServices::GetDriverControls(aiDriver);
        // Until the driver has answered and written its controls the car gets neutral input, not
        // what was left in the record. The boost and limit steps are skipped too.
        if (ai == nullptr)
        {
            for (float& v : controls.values)
                v = 0.0f;
            controls.flags[kNitrousOnFlag] = 0;
            controls.sirenControl = 0;
            break;
        }
        controls.values[kThrottle] = ai->gas;
        controls.values[kBrake] = ai->brake;
        // The AI steers positive towards the side (-hz, hx) of its flat heading (hx, hz), the
        // driver's right as the main camera shows it; the car's controls turn that way when
        // negative.
        controls.values[kSteering] = -ai->steering;
        controls.values[kHandbrake] = ai->handbrake;
        controls.values[kNitrous] = ai->nitrous;
        // A local player whose car the AI is driving can still fire the nitrous with the button.
        const bool localHolds = type == kCompetitorLocalPlayer &&
                                IsHeld(ButtonState(LocalPlayerInput(player), kActionNitrous));
        if (nitrous != nullptr)
            nitrous->SetBoostInput(index, ai->nitrous >= 1.0f || overdrive || localHolds);
        nitrousStep();
        limits(false);
        // The driver's report word goes on as the siren command, and its car state request as
        // the headlight wish: 2 switches them on while they are off, 1 off while they are on.
        controls.sirenControl = ai->reportCode;
        if (ai->carStateRequest == int32_t(kRequestLightsOn) && headlights == kHeadlightsOff)
            controls.controlSource = kRequestLightsOn;
        else if (ai->carStateRequest == int32_t(kRequestLightsOff) && headlights != kHeadlightsOff)
            controls.controlSource = kRequestLightsOff;
        break;
    }
    case kControllerNetwork:
        controls.values[kThrottle] = remoteControls[0];
        controls.values[kBrake] = remoteControls[1];
        controls.values[kHandbrake] = remoteControls[2];
        controls.values[kSteering] = remoteControls[3];
        controls.values[kNitrous] = remoteControls[4];
        // Here the flag comes from the amount the peer sent, while the boost manager is told of
        // the peer's separate flag. Neither the boost step nor the limits run for a remote car.
        controls.flags[kNitrousOnFlag] = remoteControls[4] > 0.0f ? 1 : 0;
        if (nitrous != nullptr)
            nitrous->SetBoostInput(index, remoteNitrousOn != 0);
        break;
    default:
        break;
    }
    // Any lock replaces the whole input by a standing car with the handbrake on, whoever drives.
    // The siren is silenced too, except for an AI, whose siren command is kept.
    if (AnyLock(controlLocks))
    {
        controls.values[kThrottle] = 0.0f;
        controls.values[kBrake] = 0.0f;
        controls.values[kHandbrake] = 1.0f;
        controls.values[kSteering] = 0.0f;
        controls.values[kNitrous] = 0.0f;
        controls.flags[kNitrousOnFlag] = 0;
        if (controller != kControllerAI)
            controls.sirenControl = 0;
    }
    // The competitors manager's freeze amount (a script's "SetCarFrozen", as on the grid before
    // a start) holds every car by that much: its throttle cut and its brakes on.
    const float freeze = logic != nullptr ? logic->competitors.freezeAmount : 0.0f;
    if (freeze > 0.0f)
    {
        // A freeze of 0.25 turns a throttle of 0.8 into 0.6 and raises a brake of 0.1 to 0.25; a
        // freeze of 1 stops the throttle entirely. As brakes are only raised, the full handbrake
        // set by a lock stays.
        controls.values[kThrottle] *= 1.0f - freeze;
        controls.values[kBrake] = std::max(controls.values[kBrake], freeze);
        controls.values[kHandbrake] = std::max(controls.values[kHandbrake], freeze);
    }
}

bool Competitor::HasUsableCar() const
{
    // Tested first so that no car is looked up for a competitor without one.
    if (car == -1)
        return false;
    const CompetitorServices::CarState s = CompetitorServices::ReadCar(car);
    return s.loaded != 0 && s.active != 0 && s.wrecked == 0;
}

int32_t Competitor::GetPlayerLevel(int32_t side) const
{
    // The rank the bounty of that side (1 police) reaches: a local player's from the profile, a
    // remote one's as its machine last sent it. An AI is always level 1.
    if (type == kCompetitorAI || module == nullptr)
        return 1;
    // A remote bounty is an unsigned word from the peer, so it is capped before the cast:
    // 3000000000 becomes 2147483647, where a plain cast would make it negative.
    const bool cop = side == 1;
    const GameProgressionManager& progression = module->progression;
    const int32_t bounty = type == kCompetitorRemotePlayer
                               ? int32_t(std::min<uint32_t>(cop ? remoteCopBounty : remoteRacerBounty, INT32_MAX))
                               : progression.GetBounty(cop);
    return progression.GetRankForBounty(bounty, cop);
}

float Competitor::GetBustOrWreckWarning() const
{
    if (car == -1)
        return 0.0f;
    const CompetitorServices::CarState s = CompetitorServices::ReadCar(car);
    const float threshold = GameLogicConstants::kAboutToWreckDamage.x;
    if (s.damage < threshold && s.wreckWarning == 0)
        return 0.0f;
    // Maps the damage from the threshold up to 1 onto 0 to 1. With a threshold of 0.75, damage of
    // 0.9 gives 0.15 / 0.25, so 0.6; damage beyond 1 stays at 1.
    return std::clamp((s.damage - threshold) / (1.0f - threshold), 0.0f, 1.0f);
}

void Competitor::ComputeImpactWithCompetitor(KoMathVPU::Vector4& out) const
{
    // Cleared first, so a competitor without a car reports no impact instead of leaving the
    // caller's old value.
    out = {};
    if (car == -1)
        return;
    out = CompetitorServices::ReadCarContacts(car, CompetitorServices::ReadCar(car).transform).impactWithCompetitor;
    out.w = 0.0f;
}

int32_t Competitor::GetDamagePercent() const
{
    if (car == -1)
        return 0;
    // Scaled by 99 so that the display never needs three digits: damage of 0.5 gives 49.5 and is
    // cut to 49. The negated comparison below also sends a value that is not a number to 0, before
    // the cast to an integer.
    const float percent = CompetitorServices::ReadCar(car).damage * 99.0f;
    if (!(percent > 0.0f))
        return 0;
    return percent >= 99.0f ? 99 : int32_t(percent);
}

float Competitor::GetDirectionDegrees() const
{
    if (car == -1)
        return 0.0f;
    const KoMathVPU::Vector4 d = CompetitorServices::ReadCar(car).direction;
    // The angle is measured in the ground plane from the z axis, height ignored, and its sign is
    // turned round: a car facing along +z gives 0, one facing along +x gives -90.
    return -std::atan2(d.x, d.z) * 57.29578f;
}

float Competitor::GetSpeedFactor() const
{
    return car == -1 ? 0.0f : CompetitorServices::ReadCar(car).speed * 0.44704f;
}

void Competitor::SetGridSlot(int32_t slot)
{
    if (slot != grid)
        grid = slot;
}

float Competitor::GetTopSpeedRatio() const
{
    if (car == -1)
        return 0.0f;
    const CompetitorServices::CarState s = CompetitorServices::ReadCar(car);
    const float top = s.vehicle != nullptr ? s.vehicle->gameTopSpeed : 0.0f;
    // Not capped: 150 against a top speed of 200 gives 0.75, but a car pushed past its listed top
    // speed gives more than 1. A car without a list entry, or with a top speed of 0, gives 0,
    // which also avoids the division.
    return top > 0.0f ? s.speed / top : 0.0f;
}

bool Competitor::IsBeingBustedOrWrecked() const
{
    const bool busted = module != nullptr && module->modes.bustingManager != nullptr &&
                        module->modes.bustingManager->IsBustSequenceInProgress(index);
    // The bust is looked up by slot and so counts without a car; the wreck test needs one.
    return busted || (car != -1 && CompetitorServices::ReadCar(car).wrecked != 0);
}

float Competitor::ScaleCompetitorImpact(uint32_t contactKind, float magnitude)
{
    return magnitude * GameLogicConstants::CompetitorImpactFactor(contactKind);
}

// --- The manager. ---

void CompetitorsManager::Construct(GameLogicModuleData* owner)
{
    ManagerCallLog::Record("Competitors", "Construct");
    soundPlaying = 0;
    soundHandle = 0x7FFFFFFF;
    soundCompetitor = -1;
    // Every slot starts inactive with empty requests, which is what FirstFreeSlot and Update go
    // by.
    for (Competitor& c : records)
        c = Competitor();
    activeCount = 0;
    localIndex = -1;
    cameraTargetIndex = -1;
    scriptFlag = 0;
    module = owner;
    handbrakeFloor = 0.0f;
    for (float& s : speedSamples)
        s = 0.0f;
    speedSampleIndex = 0;
    if (owner != nullptr)
        RegisterWithBindingManager(owner->bindingManager);
}

int32_t CompetitorsManager::AddCompetitor(ECompetitorType type, int32_t player, int32_t grid, bool isCop)
{
    ManagerCallLog::Record("Competitors", "AddCompetitor", uint64_t(uint32_t(type)));
    // The slot number is the competitor's identity towards the other modules, so it is settled
    // before anything else. With no slot left the result is -1 and nothing has been changed.
    const int32_t slot = FirstFreeSlot();
    if (slot >= kCompetitors)
        return -1;
    if (type == kCompetitorLocalPlayer)
        localIndex = slot;
    // An AI competitor starts from the grid slot of its own competitor slot.
    records[slot].Construct(slot, type, player, type == kCompetitorAI ? slot : grid, module, isCop);
    if (player != -1)
        CompetitorServices::SetPlayerCompetitor(uint32_t(player), uint32_t(slot));
    // Kept right between updates only; Update counts the active slots afresh each time.
    ++activeCount;
    return slot;
}

void CompetitorsManager::RemoveCompetitor(int32_t competitor)
{
    ManagerCallLog::Record("Competitors", "RemoveCompetitor", uint64_t(int64_t(competitor)));
    Competitor* c = GetActive(competitor);
    if (c == nullptr)
        return;
    if (c->type == kCompetitorLocalPlayer)
        localIndex = -1;
    if (competitor == soundCompetitor)
        StopCompetitorSound();
    // The car and the driver must be released while their ids are still in the record, as Reset
    // below sets both to -1.
    c->ReleaseCar();
    if (c->aiDriver != -1)
        CompetitorServices::RemoveDriver(uint32_t(competitor));
    CompetitorServices::ReleaseAIRecord(uint32_t(competitor));
    // A spawn still unanswered stays abandoned in the free slot: its car is released when the
    // answer comes, not handed to the slot's next competitor.
    const RequestStatus request = c->carRequest;
    const uint8_t abandoned = c->carRequestAbandoned;
    c->Reset();
    c->carRequest = request;
    c->carRequestAbandoned = abandoned;
    --activeCount;
}

void CompetitorsManager::RemoveAll()
{
    // Goes through RemoveCompetitor so that each car, driver and AI record is given back, not just
    // forgotten.
    for (int32_t i = 0; i < kCompetitors; ++i)
        if (records[i].active != 0)
            RemoveCompetitor(i);
    activeCount = 0;
}

void CompetitorsManager::Release()
{
    ManagerCallLog::Record("Competitors", "Release");
    // Only the manager's own pointer goes. No competitor is removed and no car released, so
    // RemoveAll has to run earlier where that is wanted.
    module = nullptr;
}

void CompetitorsManager::StopCompetitorSound()
{
    // The UI sound requests are not built yet: the stop is recorded.
    ManagerCallLog::Record("Competitors", "StopSound", soundHandle);
    soundPlaying = 0;
}

void CompetitorsManager::ReleaseAllCars()
{
    // The competitors stay active and can be given new cars. One whose spawn is still unanswered
    // only marks it abandoned and refuses new spawns until that answer has been dealt with.
    for (Competitor& c : records)
        if (c.active != 0)
            c.ReleaseCar();
}

void CompetitorsManager::Update()
{
    ManagerCallLog::Record("Competitors", "Update");
    // Counted anew along the loop, so the total is complete only once the loop has ended; a
    // competitor's own update must not rely on it.
    activeCount = 0;
    for (int32_t i = 0; i < kCompetitors; ++i)
    {
        Competitor& c = records[i];
        if (c.active == 0)
        {
            // A spawn abandoned with its competitor still gives its car back.
            if (c.carRequestAbandoned != 0)
                c.AdoptAnsweredCar();
            continue;
        }
        c.Update();
        if (i == localIndex)
        {
            float speed = 0.0f;
            if (c.car != -1)
            {
                const CompetitorServices::CarState s = CompetitorServices::ReadCar(c.car);
                // A car that is missing or still loading is recorded as 0, so the old speeds fade
                // out of the samples within three updates.
                speed = s.loaded != 0 ? s.speed : 0.0f;
            }
            speedSamples[speedSampleIndex % 3] = speed;
            speedSampleIndex = (speedSampleIndex + 1) % 3;
        }
        ++activeCount;
    }
}

void CompetitorsManager::HandleMessage(NetworkMessage& message)
{
    ManagerCallLog::Record("Competitors", "HandleMessage", message.GetType());
    // Set before any check, so a message refused below also counts as dealt with.
    message.handled = 1;
    // The sending player comes from a peer: only a player slot names a competitor.
    if (message.peerSlot >= VX::Player::PlayerModule::kPlayerSlots)
        return;
    const int32_t sender = int32_t(message.peerSlot);
    switch (message.GetType())
    {
    case GameLogicNetwork::kSpawnNetworkCar:
    {
        const auto* players = Players();
        const VX::Player::Player* p = players != nullptr ? players->GetPlayer(uint32_t(sender)) : nullptr;
        Competitor* c = p != nullptr ? GetActive(p->competitorIndex) : nullptr;
        // A peer that already has a car here is not given a second one, so a repeated announcement
        // does no harm.
        if (c == nullptr || c->car != -1)
            return;
        const SpawnNetworkCarPayload& m = static_cast<SpawnNetworkCarMessage&>(message).payload;
        const KoMathVPU::Vector4 position{m.position[0], m.position[1], m.position[2], m.position[3]};
        const KoMathVPU::Vector4 direction{m.direction[0], m.direction[1], m.direction[2], m.direction[3]};
        c->SpawnCar(m.vehicleId, m.secondVehicleId, position, direction, true);
        return;
    }
    case GameLogicNetwork::kRaceCarControlsUpdate:
    {
        Competitor* c = GetActive(FindCompetitorByPlayer(sender));
        if (c == nullptr)
            return;
        const RaceCarControlsState& m = static_cast<RaceCarControlsUpdateMessage&>(message).controls;
        // Only the latest controls are kept. GatherControls goes on using them each time until the
        // next message replaces them, so a gap in the messages holds the last input.
        c->remoteControls[0] = m.control0;
        c->remoteControls[1] = m.control1;
        c->remoteControls[2] = m.control2;
        c->remoteControls[3] = m.control3;
        c->remoteControls[4] = m.control4;
        c->remoteNitrousOn = m.controlFlag;
        return;
    }
    case GameLogicNetwork::kRoadChanged:
    {
        Competitor* c = GetActive(FindCompetitorByPlayer(sender));
        const int32_t roadId = static_cast<RoadChangedMessage&>(message).road;
        if (c == nullptr || c->road == roadId)
            return;
        // A remote competitor's road is only stored, not sent on; passing it back to the network
        // would make the peers echo each other.
        c->road = roadId;
        if (c->type == kCompetitorLocalPlayer)
            c->roadAnnouncePending = c->AnnounceRoad() ? 0 : 1;
        return;
    }
    default:
        return;
    }
}

bool CompetitorsManager::SpawnCar(int32_t competitor, uint32_t vehicle, uint32_t variant,
                                  const KoMathVPU::Vector4& position, const KoMathVPU::Vector4& direction)
{
    Competitor* c = GetActive(competitor);
    return c != nullptr && c->SpawnCar(vehicle, variant, position, direction, false);
}

void CompetitorsManager::SetCameraTarget(int32_t competitor)
{
    const Competitor* c = GetActive(competitor);
    // The race cars are told by player index, so a competitor without a player, such as an AI,
    // sends no command. Choosing the present target again sends none either.
    if (c != nullptr && competitor != cameraTargetIndex && c->player != -1)
    {
        RaceCarCommands::CameraTargetChangedCommand command{{RaceCarCommands::kCameraTargetChanged, nullptr},
                                                            uint32_t(c->player)};
        CompetitorServices::PostRaceCarCommand(&command, sizeof command);
    }
    // Stored even when no command went out, so the index may name an inactive slot and has to be
    // checked by whoever reads it.
    cameraTargetIndex = competitor;
}

bool CompetitorsManager::IsLocalCompetitorCop() const
{
    const Competitor* c = GetLocalCompetitor();
    return c != nullptr && c->isCop != 0;
}

int32_t CompetitorsManager::FindCompetitorByPlayer(int32_t player) const
{
    // The player must also still be known to the players module. The test for a negative index
    // matters because competitors without a player store -1 and would otherwise match a search for
    // -1.
    const auto* players = Players();
    for (int32_t i = 0; i < kCompetitors; ++i)
        if (records[i].active != 0 && records[i].player == player && player >= 0 && players != nullptr &&
            players->HasPlayer(uint32_t(player)))
            return i;
    return -1;
}

int32_t CompetitorsManager::FindCompetitorByType(int32_t type) const
{
    for (int32_t i = 0; i < kCompetitors; ++i)
        if (records[i].active != 0 && records[i].type == type)
            return i;
    return -1;
}

int32_t CompetitorsManager::FirstFreeSlot() const
{
    // The lowest free slot wins. A slot that still waits for an abandoned spawn counts as free,
    // which Construct allows for. Full is reported as kCompetitors, while the searches below
    // report -1.
    for (int32_t i = 0; i < kCompetitors; ++i)
        if (records[i].active == 0)
            return i;
    return kCompetitors;
}

int32_t CompetitorsManager::FirstActive() const
{
    for (int32_t i = 0; i < kCompetitors; ++i)
        if (records[i].active != 0)
            return i;
    return -1;
}

int32_t CompetitorsManager::GetStartingGridIndex(int32_t competitor) const
{
    const Competitor* c = Get(competitor);
    if (c == nullptr)
        return -1;
    // Remote players keep the place they were added with, and an AI has its own slot number. Only
    // a local player's place is worked out anew at each call.
    if (c->type != kCompetitorLocalPlayer)
        return c->grid;
    // Online the local player stands in its slot of the game.
    const NetworkModuleState* network = Network();
    return network != nullptr && network->IsInOnlineGame() ? network->GetPlayerSlotIndex(c->player) : c->player;
}

bool CompetitorsManager::IsPlayerActive(int32_t competitor) const
{
    const Competitor* c = GetActive(competitor);
    const auto* players = Players();
    return c != nullptr && c->player >= 0 && players != nullptr && players->HasPlayer(uint32_t(c->player));
}

bool CompetitorsManager::IsCop(int32_t competitor) const
{
    const Competitor* c = GetActive(competitor);
    return c != nullptr && c->isCop != 0;
}

int32_t CompetitorsManager::GetType(int32_t competitor) const
{
    const Competitor* c = Get(competitor);
    return c != nullptr ? c->type : kCompetitorNone;
}

int32_t CompetitorsManager::CountCompetitorsOfType(int32_t type, int32_t n) const
{
    int32_t count = 0;
    // The bound is capped at the slot count, so a larger n is harmless; zero or less counts
    // nothing.
    for (int32_t i = 0; i < std::min(n, kCompetitors); ++i)
        count += records[i].active != 0 && records[i].type == type ? 1 : 0;
    return count;
}

int32_t CompetitorsManager::CountCops(int32_t n) const
{
    int32_t count = 0;
    for (int32_t i = 0; i < std::min(n, kCompetitors); ++i)
        count += records[i].active != 0 && records[i].isCop != 0 ? 1 : 0;
    return count;
}

float CompetitorsManager::GetLocalPeakSpeed() const
{
    // The highest of the local car's last three samples, which hides a dip of one or two updates:
    // after 40, 55 and 50 the result is 55. It starts at 0, so it is never negative.
    float peak = 0.0f;
    for (float s : speedSamples)
        peak = std::max(peak, s);
    return peak;
}
