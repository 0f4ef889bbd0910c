#pragma once
// The player status manager: the per-competitor status the pursuit game shares between machines
// (bounty, score, eliminated, did not finish, can be pursued, jammed, hit by an EMP), the HUD
// flags of each competitor, the control limits scripts put on a competitor for one frame, and
// the HUD state of the local player. Published as the root "Status". Main thread only.
#include <cstddef>
#include <cstdint>

#include "app/modules/manager_call_log.h"
#include "core/math/vector.h"
#include "resource/loader/request_lists.h"
#include "resource/loader/resource_handle.h"

class NetworkMessage;
struct GameLogicModuleData;

// One competitor's shared status. Every setter stores only a new value, and then marks changed.
struct CompetitorStatus
{
    int16_t bounty = 0;
    int16_t score = 0;
    uint8_t eliminated = 0;
    uint8_t didNotFinish = 0;
    uint8_t canBePursued = 1;
    uint8_t jammed = 0;
    uint8_t hitByEmp = 0;
    uint8_t changed = 0;
};

// Message 21's payload: the first seven status fields and three padding bytes, sent raw.
#pragma pack(push, 1)
struct PlayerStatusPayload
{
    int16_t bounty;
    int16_t score;
    uint8_t eliminated;
    uint8_t didNotFinish;
    uint8_t canBePursued;
    uint8_t jammed;
    uint8_t hitByEmp;
    uint8_t padding[3];
};
#pragma pack(pop)
static_assert(sizeof(PlayerStatusPayload) == 12 && offsetof(PlayerStatusPayload, hitByEmp) == 8,
              "the status message carries 12 raw bytes");

// What the scripts let a competitor's controls do this frame.
struct ControlLimits
{
    float maxThrottle = 1.0f;
    float minBrake = 0.0f;
    float minHandbrake = 0.0f;
    float steer = 0.0f;
    uint8_t steerOverride = 0;
};

// The camera of a HUD map: the main map or the mini-map. It tracks the local car unless a script
// fixed its look-at.
struct MiniMapData
{
    KoMathVPU::Vector4 cameraLookAt{};
    float cameraProjectionAngle = 0.0f;
    float cameraDistance = 3500.0f;
    float cameraFieldOfView = 120.0f;
    float cameraLookAhead = 0.0f;
    uint8_t lookAtFixed = 0;

    static MiniMapData MainMapDefaults() { return MiniMapData{{}, 0.0f, 3500.0f, 120.0f, 0.0f, 0}; }
    static MiniMapData MiniMapDefaults() { return MiniMapData{{}, 60.0f, 700.0f, 50.0f, 150.0f, 0}; }
};

// One competitor's weapon scan or lock-on, in the 1280 x 720 HUD space (x right, y down). The
// scanning weapon drives it; the manager computes the markers.
struct PlayerLockOnData
{
    uint32_t owner = 0;
    int32_t target = -1;
    float progress = 0.0f;
    float leadingProgress = 0.0f;
    float left = 0.0f;
    float right = 0.0f;
    float top = 0.0f;
    float bottom = 0.0f;
    float centreX = 720.0f;
    float centreY = 360.0f;
    float targetX = 0.0f;
    float targetY = 0.0f;
    float outTargetX = 0.0f;
    float outTargetY = 0.0f;
    float scanHalfAngle = 0.0f;
    uint8_t doLockedOnFlash = 0;
    uint8_t hasTarget = 0;
    uint8_t hideLeadingMarker = 0;
    uint8_t targetIsGood = 0;
    uint8_t active = 0;
    uint8_t targetInArea = 0;
    uint8_t fired = 0;
    uint8_t targetIsHelicopter = 0;

    // Back to the start; the owner stays.
    void Reset()
    {
        const uint32_t keep = owner;
        *this = PlayerLockOnData();
        owner = keep;
    }
};

class PlayerStatusManager
{
public:
    static constexpr const char* kType = "PlayerStatusManager";
    static constexpr const char* kRootName = "Status";
    static constexpr const char* kMiniMapType = "MiniMapData";
    static constexpr const char* kLockOnType = "PlayerLockOnData";
    static constexpr const char* kUIMaterialName = "gamedb://vornex/GlobalMaterials/PliskGenericMaterial?ID=10240";
    static constexpr uint32_t kUIMaterialType = 17;
    static constexpr float kResendSeconds = 10.0f;
    static constexpr uint32_t kNoSound = 0x7FFFFFFF;
    static constexpr uint32_t kWeaponTypes = 12;
    static constexpr int32_t kSlots = 8;
    // The HUD flag bits of a competitor.
    static constexpr uint8_t kHighlighted = 1;
    static constexpr uint8_t kHidden = 2;
    static constexpr uint8_t kPendingRespawn = 4;
    // The felony bar's pings, the online poll and the window a cop's report counts for.
    static constexpr uint64_t kFullBarSound = 579674;
    static constexpr uint64_t kStepSound = 579203;
    static constexpr float kPollSeconds = 0.5f;
    static constexpr float kFelonyWindowSeconds = 5.0f;
    // The weapon types the detection ranges are about.
    static constexpr uint32_t kHelicopterType = 1;
    static constexpr uint32_t kRoadblockType = 9;
    static constexpr uint32_t kLastWeaponType = 11;
    // The local player's warning before a weapon is ready, and the AI cops' call of their EMP and
    // their spike strip (no other weapon has a call).
    static constexpr float kReadyWarningSeconds = 3.7f;
    static constexpr float kAICallSeconds = 5.0f;
    static constexpr uint32_t kEmpCallSpeech = 695830;
    static constexpr uint32_t kSpikeStripCallSpeech = 695831;

    void Init(GameLogicModuleData* owner);
    bool Load();
    void Update();
    void Activate();
    void ResetControlLimits();
    void OnCompetitorJoined(int32_t competitor, int32_t player);
    // Messages 21 and 17; both are marked handled.
    void HandleMessage(NetworkMessage& message);
    bool IsShutdownDone() const
    {
        ManagerCallLog::Record("PlayerStatus", "IsShutdownDone");
        return true;
    }
    void SendStatus();

    // Null without a local competitor.
    CompetitorStatus* GetLocalStatus();
    const CompetitorStatus* GetLocalStatus() const;
    const CompetitorStatus* GetStatus(int32_t c) const { return IsSlot(c) ? &status[c] : nullptr; }

    bool IsEliminated(int32_t c) const { return IsSlot(c) && status[c].eliminated != 0; }
    void SetEliminated(int32_t c, bool b) { SetByte(c, &CompetitorStatus::eliminated, b); }
    bool IsHitByEMP(int32_t c) const { return IsSlot(c) && status[c].hitByEmp != 0; }
    void SetHitByEMP(int32_t c, bool b) { SetByte(c, &CompetitorStatus::hitByEmp, b); }
    bool IsLocalHitByEMP() const;
    bool IsJammed(int32_t c) const { return IsSlot(c) && status[c].jammed != 0; }
    void SetJammed(int32_t c, bool b) { SetByte(c, &CompetitorStatus::jammed, b); }
    bool CanBePursued(int32_t c) const { return IsSlot(c) && status[c].canBePursued != 0; }
    void SetCanBePursued(bool b, int32_t c) { SetByte(c, &CompetitorStatus::canBePursued, b); }
    bool DidNotFinish(int32_t c) const { return IsSlot(c) && status[c].didNotFinish != 0; }
    void SetDidNotFinish(int32_t c, bool b) { SetByte(c, &CompetitorStatus::didNotFinish, b); }
    void SetLocalScore(int32_t n);
    int32_t GetScore(int32_t c) const { return IsSlot(c) ? status[c].score : 0; }
    void SetBounty(int32_t c, int32_t bounty);

    void SetHighlighted(int32_t c, bool b) { SetHudFlag(c, kHighlighted, b); }
    bool IsHighlighted(int32_t c) const { return IsSlot(c) && (hudFlags[c] & kHighlighted) != 0; }
    bool IsHidden(int32_t c) const { return IsSlot(c) && (hudFlags[c] & kHidden) != 0; }
    void SetHidden(int32_t c, bool b) { SetHudFlag(c, kHidden, b); }
    bool IsPendingRespawn(int32_t c) const { return IsSlot(c) && (hudFlags[c] & kPendingRespawn) != 0; }
    void SetPendingRespawn(int32_t c, bool b) { SetHudFlag(c, kPendingRespawn, b); }
    bool AreAllRacersBusted() const;

    // The script limits: lower the throttle cap, raise the brake or handbrake floor, override the
    // steering. Each clamps its value; a slot outside 0..7 is ignored.
    void SetMaxGas(int32_t c, float v);
    void SetMinBrake(int32_t c, float v);
    void SetMinHandbrake(int32_t c, float v);
    void SetSteerDirection(int32_t c, float v);
    const ControlLimits* GetControlLimits(int32_t c) const { return IsSlot(c) ? &controlLimits[c] : nullptr; }

    // The felony bar: the largest tenth not above the value; with ping, a step up sounds.
    void UpdateFelonyBar(float value, bool ping);
    // The script form: clamped; a remote competitor is told of a change above 0.1.
    void ScriptUpdateFelonyBar(float value, int32_t competitor, bool withCompetitor);
    void HandleFelonyBarUpdate(const NetworkMessage& message);
    void ShowPursuitCooldown(bool show, float elapsed, float total);
    bool IsOutsideWeaponDetection(int32_t c) const;
    void UpdatePursuitStartProgress();
    void UpdateDetectionRanges();

    // The lock-on entries and the map cameras.
    PlayerLockOnData* GetScanOf(int32_t c);
    const PlayerLockOnData* GetScanOfLocalPlayer() const;
    void UpdateLockOnScreen(PlayerLockOnData& entry);
    void SetMapParameters(int32_t index, float distance, float angle);
    void ResetMapParameters(int32_t index);
    void UpdateMapLookAt();

    // The weapon HUD: set-up from the availability, use, recharge and the local display.
    void SetupWeaponAvailability(int32_t c);
    void ResetWeaponAvailability();
    void EnableWeaponHud() { weaponsEnabled = 1; }
    void ConsumeWeapon(int32_t c, uint32_t type);
    void SetWeaponCooldownTime(float seconds) { weaponCooldownTime = seconds; }
    void UpdateWeaponHud();
    bool HasWeapon(int32_t c, uint32_t type) const;
    bool HasAnyWeapon() const;
    bool IsWeaponCooldownActive() const { return weaponCooldownTime > 0.0f; }
    // The local live weapon's remaining lifetime in microseconds; INT64_MIN without one.
    int64_t GetWeaponTimer(uint32_t type) const;
    // A helicopter or roadblock is live somewhere (only one of each at a time).
    bool IsWeaponTypeOnScene(uint32_t type) const;

    bool HasStrike(int32_t n) const { return strikesLeft >= n + 1; }
    bool IsRearViewMirrorVisible() const;
    bool IsInPursuit() const;
    bool IsStartingPursuit() const { return pursuitStartProgress > 0.01f; }
    bool HasSomeoneJustEscaped() const { return previousCooldownState != 0 && !IsInPursuit(); }

    // --- members in their order ---
    ControlLimits controlLimits[kSlots];
    GameLogicModuleData* module = nullptr;
    CompetitorStatus status[kSlots];
    float resendTimer = kResendSeconds;
    MiniMapData mainMap = MiniMapData::MainMapDefaults();
    MiniMapData miniMap = MiniMapData::MiniMapDefaults();
    PlayerLockOnData lockOn[kSlots];
    DovResource::THandle uiMaterial = {};
    ResourceAcquireList uiMaterialList;
    uint8_t uiMaterialLoaded = 0;
    // The weapon HUD state, by competitor slot and weapon type (1 to 11), and the pursuit bars.
    float weaponCooldownTime = 0.0f;
    float rechargeLevel[kSlots][kWeaponTypes] = {};
    int32_t weaponCount[kSlots][kWeaponTypes] = {};
    float firstChargeTime[kSlots][kWeaponTypes] = {};
    uint8_t firstChargeDone[kSlots][kWeaponTypes] = {};
    uint8_t readySoundPending[kSlots][kWeaponTypes] = {};
    float displayBaseline[kWeaponTypes] = {};
    float weaponRecharge[kWeaponTypes] = {};
    uint32_t totalCount[kWeaponTypes] = {};
    uint8_t hasHadAWeapon = 0;
    uint8_t weaponsEnabled = 0;
    float cooldownBar = 1.0f;
    int64_t cooldownEscapeTime = 0;
    float blueBar = 0.0f;
    uint8_t isInCooldown = 0;
    uint8_t previousCooldownState = 0;
    uint32_t returnTrigger = 0;
    uint32_t pursuitSound = kNoSound;
    float pursuitStartProgress = 0.0f;
    float pollTimer = 0.0f;
    float copValue[kSlots] = {};
    float copAge[kSlots] = {};
    uint8_t copLastState[kSlots] = {};
    uint8_t pursuitStartIncreased = 0;
    int32_t strikesLeft = 0;
    float pursuitRadius = 0.0f;
    float helicopterDetectionRange = 0.0f;
    float roadblockDetectionRange = 0.0f;
    uint8_t isLocalPlayerJammingSomeone = 0;
    uint8_t isLocalPlayerCloakVictim = 0;
    uint8_t isEMPVictim = 0;
    uint8_t isUnderEMPFire = 0;
    uint8_t isEMPOwner = 0;
    uint8_t mirrorAllowed = 1;
    uint8_t hudFlags[kSlots] = {};
    // The last felony value sent to each competitor's machine.
    float lastFelonySent[kSlots] = {};

private:
    static bool IsSlot(int32_t c) { return c >= 0 && c < kSlots; }
    void SetByte(int32_t c, uint8_t CompetitorStatus::*field, bool b)
    {
        if (!IsSlot(c))
            return;
        const uint8_t v = b ? 1 : 0;
        if (status[c].*field != v)
        {
            status[c].*field = v;
            status[c].changed = 1;
        }
    }
    void SetHudFlag(int32_t c, uint8_t bit, bool b)
    {
        if (IsSlot(c))
            hudFlags[c] = uint8_t(b ? hudFlags[c] | bit : hudFlags[c] & ~bit);
    }
    void RegisterBindings();
    void Broadcast(uint8_t recipients) const;
    int32_t LocalIndex() const;
};
