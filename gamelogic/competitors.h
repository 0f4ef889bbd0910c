#pragma once
// The competitors of an event: eight fixed slots, each one driver taking part (the local player,
// a remote player of an online game, or an AI racer or police car). The manager is the one place
// where a competitor is created, bound to a race car, driven (its controls are gathered whenever
// the race cars step its car), kept in step with the online session and removed. Main thread
// only; every change to another module is a command posted into its inbox.
#include <cstdint>

#include "app/modules/module_command_header.h"
#include "app/modules/module_directory.h"
#include "core/math/vector.h"
#include "core/text/fixed_wide_string.h"
#include "gamelogic/challenge_participant.h"
#include "network/network_request.h"
#include "player/player_module.h"
#include "racecar/car_controls.h"

class NetworkMessage;
struct AIDriveRequest;
namespace DovBinding
{
class BindingManager;
}
struct GameLogicModuleData;

// A competitor's slot 0-7, and a player's slot in the players module; -1 names none.
using ECompetitorIndex = int32_t;
using EPlayerIndex = int32_t;

// The competitor kinds; -1 in a free slot.
enum ECompetitorType : int32_t
{
    kCompetitorNone = -1,
    kCompetitorLocalPlayer = 0,
    kCompetitorRemotePlayer = 1,
    kCompetitorAI = 2,
};

// Who drives a competitor's car; -1 in a free slot.
enum ECompetitorController : int32_t
{
    kControllerNone = -1,
    kControllerHuman = 0,
    kControllerAI = 1,
    kControllerNetwork = 2,
};

struct Competitor
{
    static constexpr uint32_t kNameCapacity = 32;
    static constexpr int32_t kNoTeam = -1;
    // Headlight states: off, deciding (never kept past an update), on for the ambient light, on
    // for a headlight zone.
    enum Headlights : uint32_t
    {
        kHeadlightsOff = 0,
        kHeadlightsDeciding = 1,
        kHeadlightsAmbient = 2,
        kHeadlightsZone = 3,
    };
    // The headlight request of the controls record.
    static constexpr uint32_t kRequestLightsOff = 1;
    static constexpr uint32_t kRequestLightsOn = 2;
    // The siren button's states; a press shorter than this is a short one.
    static constexpr float kSirenLongPress = 0.2f;
    static constexpr float kZoneExitSeconds = 0.5f;
    static constexpr int64_t kReportIntervalUs = 10000000;
    static constexpr uint32_t kHeadlightTelemetry = 35;
    static constexpr uint32_t kSirenTelemetry = 36;
    static constexpr uint32_t kDefaultDriveMode = 9;
    static constexpr float kNoTimer = -1.0f;
    // The nitrous forces full throttle below this speed.
    static constexpr float kNitrousFullThrottleSpeed = 15.0f;

    ChallengeParticipant participant;
    int32_t type = kCompetitorNone;
    int32_t controller = kControllerNone;
    int32_t team = kNoTeam;
    int32_t index = -1;
    char16_t name[kNameCapacity] = {};
    // The name as the binding readers take it: a wide text over the array above, pointed at it
    // again at every read, so a copied record reads its own.
    FixedWideString boundName;
    int32_t player = -1;
    int32_t car = -1;
    int32_t grid = -1;
    int32_t copVoice = -1;
    int32_t aiRecordId = -1;
    int32_t aiDriver = -1;
    // The spawn request to the race cars (result: the car), and the AI record and driver requests.
    RequestStatus carRequest;
    RequestStatus aiRecordRequest;
    RequestStatus aiDriverRequest;
    int32_t road = -1;
    // The road last announced to the race (-1 none).
    int32_t announcedRoad = -1;
    GameLogicModuleData* module = nullptr;
    uint8_t active = 0;
    uint8_t isCop = 0;
    uint8_t ready = 0;
    uint8_t controlLocks[5] = {};
    // The weapon effects on it; the first is the roadblock effect.
    uint8_t weaponEffects[5] = {};
    // Throttle, brake, handbrake, steering, nitrous amount; then the nitrous-on byte.
    float remoteControls[5] = {};
    uint8_t remoteNitrousOn = 0;
    uint32_t headlights = kHeadlightsAmbient;
    uint8_t wasInZone = 0;
    uint8_t wasAmbient = 0;
    float spare = 0.0f;
    float zoneExitTimer = 0.0f;
    uint8_t zoneExitTiming = 0;
    int64_t headlightToggleTime = ChallengeParticipant::kNoTime;
    uint32_t sirenCommand = 0;
    uint32_t sirenState = 1;
    float sirenTimer = 0.0f;
    int64_t sirenReportTime = ChallengeParticipant::kNoTime;
    uint32_t remoteCopBounty = 0;
    uint32_t remoteRacerBounty = 0;
    NetworkRequest attributeRequest;
    float aiControlTimer = kNoTimer;
    // A spawn the competitor gave up while it was unanswered: its car is released on arrival.
    uint8_t carRequestAbandoned = 0;
    // Announcements the network module's pool refused, sent again at the next update.
    uint8_t carAnnouncePending = 0;
    uint8_t roadAnnouncePending = 0;
    // The running challenge is not lost for it (the scripts set it as it succeeds).
    uint8_t challengeSuccess = 0;
    // The time penalties the running challenge has given it, in microseconds.
    int64_t timePenalties = 0;

    // The name becomes the text, cut to 31 characters (null: empty).
    void SetName(const char* text);
    // A fresh record in the slot: the defaults, the AI record requested, and for an AI the driver.
    void Construct(int32_t slot, ECompetitorType kind, int32_t playerIndex, int32_t gridSlot,
                   GameLogicModuleData* owner, bool cop);
    // Back to a free slot.
    void Reset();
    // Stores the car; the police flag follows the car's model.
    void SetCar(int32_t raceCar);
    // Remote and AI competitors only store the kind; a local one gets or loses an AI driver, the
    // new driver starting from the request when one is given (else the defaults).
    void SetController(int32_t kind, uint32_t driveMode, const AIDriveRequest* request = nullptr);
    // A local competitor announces a new road to the other machines.
    void SetRoad(int32_t roadId);
    // Race-car command 0; the headlights start over in state 2. False when the inbox took none,
    // and while a spawn given up earlier is still unanswered (its answer lands in the same record).
    bool SpawnCar(uint32_t vehicle, uint32_t variant, const KoMathVPU::Vector4& position,
                  const KoMathVPU::Vector4& direction, bool fromNetwork);
    // Race-car command 1 for the bound or answered car. An unanswered spawn is abandoned, and its
    // car released when the answer comes.
    void ReleaseCar();
    // "SpawnNetworkCar" to the players of the mask; false when nothing went out.
    bool AnnounceCar(uint8_t recipients) const;
    // "RoadChanged" to every player; false when nothing went out.
    bool AnnounceRoad() const;
    // The six steps of one update.
    void Update();
    // Step 5 of the update: a remote player's "ready" and bounties taken from the session, a
    // local one's published when the session holds other values; the side from the session's
    // "cop" while the lobby assigns sides.
    void UpdateSessionAttributes();
    // The automatic headlights: zones and the time of day.
    void UpdateHeadlights();
    // A police car's siren button; the command produced (0 none).
    uint32_t UpdateSirenInput();
    // The controls for the car this step.
    void GatherControls(CarControls& controls) const;

    // Car queries: 0 or false while the car is -1.
    bool HasCar() const { return car != -1; }
    // 1 for an AI; the players' ranks are not kept yet, so 1 for them too.
    int32_t GetPlayerLevel(int32_t side) const;
    float GetBustOrWreckWarning() const;
    // The car's latest contact with another competitor's car, in the car's frame and weighted by
    // its contact kind; zero without a car or such a contact.
    void ComputeImpactWithCompetitor(KoMathVPU::Vector4& out) const;
    int32_t GetDamagePercent() const;
    float GetDirectionDegrees() const;
    float GetSpeedFactor() const;
    // Stores the grid slot when it differs.
    void SetGridSlot(int32_t slot);
    // The car's speed over its vehicle's top speed; 0 when that is not positive.
    float GetTopSpeedRatio() const;
    bool IsBeingBustedOrWrecked() const;
    // The car exists, is loaded, is active and is not wrecked.
    bool HasUsableCar() const;
    // The magnitude of a contact with another competitor, weighted by the contact's kind.
    static float ScaleCompetitorImpact(uint32_t contactKind, float magnitude);
    // Step 1 of the update: the car a finished spawn answered is bound, or released when the
    // spawn was abandoned.
    void AdoptAnsweredCar();
    // A spawn given up while unanswered, whose answer is still to come.
    bool HasAbandonedSpawn() const { return carRequestAbandoned != 0 && carRequest.state == RequestStatus::kPending; }

private:
    void StartSpawnState();
    void ToggleHeadlights();
};

class CompetitorsManager
{
public:
    static constexpr int32_t kCompetitors = 8;

    // With an owner, the two bound types and the root object "Players" go into its binding
    // manager.
    void Construct(GameLogicModuleData* owner = nullptr);
    // "Competitor", "CompetitorsManager" and the root "Players" (this manager); false when the
    // binding manager refused any of them.
    bool RegisterWithBindingManager(DovBinding::BindingManager& manager);
    // Takes the first free slot; -1, and nothing written, when all eight are taken.
    int32_t AddCompetitor(ECompetitorType type, int32_t player, int32_t grid, bool isCop);
    void RemoveCompetitor(int32_t competitor);
    void RemoveAll();
    void StopCompetitorSound();
    void ReleaseAllCars();
    void Update();
    // Messages 13, 14 and 36; each is marked handled.
    void HandleMessage(NetworkMessage& message);
    // The module is going: its pointer is cleared.
    void Release();
    // Asks the race cars for the competitor's car. False when the slot is not an active
    // competitor or the race cars' inbox takes no command.
    bool SpawnCar(int32_t competitor, uint32_t vehicle, uint32_t variant, const KoMathVPU::Vector4& position,
                  const KoMathVPU::Vector4& direction);

    // Race-car command 37 when the slot is a valid, different, active competitor with a player;
    // the slot is stored in any case.
    void SetCameraTarget(int32_t competitor);
    // The camera target while it is active with a player the players module holds, else the
    // local competitor. Inline: the modules below game logic read it through its published state.
    int32_t GetCameraTargetIndex() const
    {
        const Competitor* c = GetActive(cameraTargetIndex);
        ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::Player);
        const auto* players = handle != nullptr ? handle->Module<VX::Player::PlayerModule>() : nullptr;
        if (c != nullptr && c->player >= 0 && players != nullptr && players->HasPlayer(uint32_t(c->player)))
            return cameraTargetIndex;
        return localIndex;
    }
    const Competitor* GetCameraTarget() const { return GetActive(GetCameraTargetIndex()); }
    bool HasCameraTarget() const { return GetCameraTarget() != nullptr; }
    const Competitor* GetLocalCompetitor() const { return GetActive(localIndex); }
    Competitor* GetLocalCompetitor() { return GetActive(localIndex); }
    bool IsLocalCompetitorCop() const;
    int32_t FindCompetitorByPlayer(int32_t player) const;
    int32_t FindCompetitorByRaceCar(int32_t car) const
    {
        for (int32_t i = 0; car != -1 && i < kCompetitors; ++i)
            if (records[i].active != 0 && records[i].car == car)
                return i;
        return -1;
    }
    int32_t FindCompetitorByType(int32_t type) const;
    // 8 when every slot is taken.
    int32_t FirstFreeSlot() const;
    bool AnyActive() const { return FirstActive() != -1; }
    int32_t GetStartingGridIndex(int32_t competitor) const;
    bool IsPlayerActive(int32_t competitor) const;
    bool IsCop(int32_t competitor) const;
    int32_t GetType(int32_t competitor) const;
    bool IsRemote(int32_t competitor) const { return GetType(competitor) == kCompetitorRemotePlayer; }
    bool IsAI(int32_t competitor) const { return GetType(competitor) == kCompetitorAI; }
    // Active slots of the type, or active cops, among the first n.
    int32_t CountCompetitorsOfType(int32_t type, int32_t n) const;
    int32_t CountCops(int32_t n) const;
    float GetLocalPeakSpeed() const;
    // How far every car is held still, 0..1 (the value clamped).
    void SetFreezeAmount(float amount) { freezeAmount = amount < 0.0f ? 0.0f : (amount > 1.0f ? 1.0f : amount); }

    // Null for an index out of range.
    const Competitor* Get(int32_t competitor) const
    {
        return competitor >= 0 && competitor < kCompetitors ? &records[competitor] : nullptr;
    }
    Competitor* Get(int32_t competitor)
    {
        return competitor >= 0 && competitor < kCompetitors ? &records[competitor] : nullptr;
    }
    // The record when the slot holds an active competitor, else null.
    const Competitor* GetActive(int32_t competitor) const
    {
        const Competitor* c = Get(competitor);
        return c != nullptr && c->active != 0 ? c : nullptr;
    }
    Competitor* GetActive(int32_t competitor)
    {
        Competitor* c = Get(competitor);
        return c != nullptr && c->active != 0 ? c : nullptr;
    }

    uint32_t soundPlaying = 0;
    uint32_t soundHandle = 0x7FFFFFFF;
    int32_t soundCompetitor = -1;
    float spare = 0.0f;
    Competitor records[kCompetitors];
    int32_t activeCount = 0;
    int32_t localIndex = -1;
    int32_t cameraTargetIndex = -1;
    uint8_t scriptFlag = 0;
    GameLogicModuleData* module = nullptr;
    float handbrakeFloor = 0.0f;
    float freezeAmount = 0.0f;
    float speedSamples[3] = {};
    uint32_t speedSampleIndex = 0;

private:
    int32_t FirstActive() const;
};
