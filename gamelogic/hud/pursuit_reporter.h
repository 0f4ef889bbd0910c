#pragma once
// The view model through which the HUD, the in-race menus, the cutscene screens and the game-flow
// scripts read the running game mode: the competitors and their orders, times and splits, the
// local player's nitrous and scoring, pursuit involvement, the introductions, and a small store of
// values the scripts set. Each game mode embeds one; the current mode's is published as
// "Reporter". It changes the game only through HUD messages, map icons and network messages.
// Main thread only; it allocates nothing.
#include <cstdint>

#include "app/modules/manager_call_log.h"
#include "core/math/vector.h"
#include "core/time/game_clock.h"
#include "gamelogic/hud/competitor_list_vm.h"
#include "gamelogic/hud/nitrous_view_model.h"
#include "gamelogic/hud/reporter_value_map.h"

class ChallengeManager;
class ChallengeResults;
class Weapon;
struct VehicleListEntry;
namespace DovBinding
{
class BindingManager;
}

class ModeReporter
{
public:
    static constexpr uint32_t kCompetitors = 8;

    virtual ~ModeReporter() = default;
    // The module, the camera target, the nitrous and scoring records and the lists.
    virtual void Init(GameLogicModuleData* owner);
    // The competitors' markers, then the nitrous and scoring records of the active competitors.
    virtual void Update();
    virtual void ProcessVisibilityResults() { ManagerCallLog::Record("Reporter", "ProcessVisibilityResults"); }
    // 0 shown, 1 hidden, 2 blinking, on the module's rival markers.
    virtual void SetCompetitorMarker(int32_t competitor, uint32_t displayMode);
    virtual bool RegisterInstance(DovBinding::BindingManager& manager) = 0;
    virtual void UnregisterInstance(DovBinding::BindingManager& manager) = 0;
    // A reporter without introductions has no new cop.
    virtual bool HasNewCop() const { return false; }
    virtual void RefreshCompetitorMarkers() {}

    // The module's one layout-set state, whichever reporter is asked.
    void SetLayoutSet(uint32_t id);
    bool PushLayoutSetOverride(uint32_t id);
    void PopLayoutSetOverride();

    ScoringViewModel* GetScoring(int32_t competitor) const;
    static bool IsReporterSlotIndex(int32_t c) { return c >= 0 && c < int32_t(kCompetitors); }
    NitrousViewModel* GetNitrous(int32_t competitor);

    KoMathVPU::Matrix44 cameraTarget{};
    GameLogicModuleData* module = nullptr;
    CompetitorInfoVM competitorInfo[kCompetitors];
    CompetitorListVM playerList;
    CompetitorListVM cutscenePlayerList;
    CompetitorListVM cutsceneRacerList;
    CompetitorListVM cutsceneCopList;
    RacePlayerListVM racePlayerList;
    BountyReasonsVM bountyReasons;
    CompetitorInfoVM* localPlayer = nullptr;
    NitrousViewModel nitrous[kCompetitors];
};

class PursuitReporter final : public ModeReporter
{
public:
    static constexpr const char* kType = "PursuitReporter";
    static constexpr const char* kRootName = "Reporter";
    static constexpr int64_t kNoTime = INT64_MIN;
    static constexpr float kListRefreshSeconds = 0.25f;
    // The police range icon on the road map.
    static constexpr const char* kRangeIconGroup = "Challenges";
    static constexpr const char* kRangeIconName = "PoliceRange";
    // The pause menu's options, in the order the game modes number them.
    static constexpr uint32_t kMenuOptions = 12;
    static constexpr const char* kMenuOptionNames[kMenuOptions] = {
        "Restart", "CarSelect", "Invite", "PhotoMode", "Map", "Lobby",
        "EndGame", "Quit", "Audio", "Graphics", "Gameplay", "QuitShowFloor"};
    // A script value stored without a name.
    static constexpr const char* kInvalidName = "<invalid>";
    // The probes' owner in bits 16..23 of their tags, and their purposes.
    static constexpr uint32_t kProbeOwner = 5;
    static constexpr uint32_t kProbeNewCop = 1;
    static constexpr uint32_t kProbeWeaponIntro = 2;
    static constexpr uint32_t kProbeWeaponHit = 3;
    static constexpr uint32_t kProbeJammedStrip = 4;
    static constexpr uint32_t kProbeGamerTag = 5;
    static constexpr float kProbeLift = 0.25f;
    static constexpr float kRayLift = 2.0f;
    static constexpr float kRayPullBack = 2.0f;
    // The two in-car camera modes, whose eye is put ahead of the local car.
    static constexpr uint32_t kInCarModeA = 5;
    static constexpr uint32_t kInCarModeB = 6;
    static constexpr float kInCarEyeAhead = 10.0f;
    static constexpr float kGamerTagNearest = 4.0f;
    static constexpr float kGamerTagFarthest = 150.0f;
    // The new cop: dropped past 90 % of the route, probed nearer than 110.
    static constexpr float kNewCopLatest = 0.9f;
    static constexpr float kNewCopProbeRange = 110.0f;
    static constexpr uint32_t kNewCopSequence = 697032;
    static constexpr uint32_t kNewCopOverSpeech = 755803;
    static constexpr uint32_t kChaseDriveRequest = 11;
    static constexpr float kJammedStripRange = 175.0f;
    static constexpr uint32_t kJammedStripSequence = 697741;
    // A weapon is sighted between 25 and 175 units away, ahead and within 35 degrees.
    static constexpr float kSightNearestSquared = 625.0f;
    static constexpr float kSightFarthestSquared = 30625.0f;
    static constexpr float kSightHalfAngle = 0.610865238f;
    // An introduced weapon has at least this much of its life left.
    static constexpr float kIntroLeastLifetime = 2.5f;
    // The level record's upgrade name text.
    static constexpr uint32_t kUpgradeNameField = 2059658631u;
    // The hit view: a strip's victim nearer than 100 units; any EMP's.
    static constexpr float kHitViewRangeSquared = 10000.0f;
    static constexpr uint32_t kHitSequence = 697328;
    static constexpr uint32_t kEmpHitSequence = 697355;
    static constexpr uint32_t kEmpHitClassSound = 4;
    // A cop sights a racer's strip: the local cop, or another.
    static constexpr uint32_t kLocalCopSeesStripSpeech = 695932;
    static constexpr uint32_t kCopSeesStripSpeech = 695915;
    // The HUD messages by id.
    static constexpr uint32_t kNewLeaderMessage = 618548;
    static constexpr uint32_t kPlayerMessage = 618549;
    static constexpr uint32_t kCopBustMessage = 649195;
    static constexpr uint32_t kTakedownMessage = 649197;
    static constexpr uint32_t kLeaderNearFinishMiles = 649203;
    static constexpr uint32_t kLeaderNearFinishMetres = 256887;
    static constexpr uint32_t kLastCopMessage = 618552;
    static constexpr uint32_t kLastCopLocalMessage = 649201;
    static constexpr uint32_t kLastRacerMessage = 618551;
    static constexpr uint32_t kLastRacerLocalMessage = 649199;
    static constexpr uint32_t kInDangerMessage = 618555;
    static constexpr uint32_t kGapOnlineBehind = 256426;
    static constexpr uint32_t kGapOnlineClose = 256893;
    static constexpr uint32_t kGapOfflineBehind = 256908;
    static constexpr uint32_t kGapOfflineClose = 256909;
    // One mile, and the metric warning distance, from the finish.
    static constexpr float kNearFinishMile = 1609.344f;
    static constexpr float kNearFinishMetric = 1000.0f;
    // 160 mph in metres per second.
    static constexpr double kEstimateSpeed = 0.44704 * 160.0;
    static constexpr float kSplitDisplaySeconds = 5.0f;
    static constexpr int64_t kSecond = 1000000;
    static constexpr uint32_t kMostDamageMessages = 6;
    static constexpr int64_t kDamageMessageUs = 2000000;
    static constexpr const char* kOnlineSender = "OnlineMessages";

    void Init(GameLogicModuleData* owner) override;
    void Update() override;
    void ProcessVisibilityResults() override;
    bool RegisterInstance(DovBinding::BindingManager& manager) override;
    void UnregisterInstance(DovBinding::BindingManager& manager) override;
    bool HasNewCop() const override { return newCopIndex != -1; }
    void RefreshCompetitorMarkers() override;

    void Reset();
    static void RegisterBindingType(DovBinding::BindingManager& manager);
    // Each of the eight info records to its empty state.
    void ResetCompetitorInfos();
    // The records and lists as the challenge leaves them: refreshed at once, without waiting for
    // the next quarter second, while the local competitor still takes part. The challenge mode
    // calls it as it ends the challenge, so the result screens show the final order, times and
    // medals rather than those of the last refresh before the finish.
    void RefreshNow();

    // The script values: a boolean or a number under the name's hash.
    void SetReporterBool(const char* name, bool value);
    void SetReporterNumber(const char* name, float value);
    static uint32_t ValueKey(const char* name);
    void OnCopAddedToBlitzhunt(int32_t competitor, bool flag);
    void EnableOnlineMessages(bool on) { onlineMessagesEnabled = on ? 1 : 0; }
    void SetPursuitRangeIconDisabled(bool on) { policeRangeSuppressed = on ? 1 : 0; }
    // The crashed competitor is named on the HUD.
    void OnCompetitorCrashed(int32_t competitor) { PostPlayerMessage(competitor); }
    // Into the "Online" queue, its newest message dropped when it is full: gamer tags "player_1"
    // and (when not -1) "player_2".
    void PostOnlineMessage(uint32_t message, int32_t player1, int32_t player2);
    void PostPlayerMessage(int32_t player) { PostOnlineMessage(kPlayerMessage, player, -1); }

    // The getters the bindings answer; false or null for no value.
    bool GetBoolean(uint32_t key) const;
    float GetNumber(uint32_t key) const;
    int32_t GetInteger(uint32_t key) const;
    const CompetitorInfoVM* GetCompetitor(uint32_t key) const;
    bool GetCompetitorActive(uint32_t key) const;
    bool IsInGameMenuOption(uint32_t key, bool active) const;
    bool EnabledAndIsCop(int32_t i) const;
    bool EnabledAndIsRacing(int32_t i) const;
    bool IsPursuitTarget(int32_t i) const;
    bool EnabledAndIsCopAndIsInPursuit(int32_t i) const;
    bool CompetitorHighlighted(int32_t i) const;
    bool ShouldShowProfilePic(int32_t i) const;
    bool CloakingDeviceEnabled(int32_t i) const;
    int32_t PursuitInvolvement(int32_t i) const;
    bool EnabledAndChallengeActive(int32_t i) const;
    float GetRaceProgress(int32_t i) const;
    int32_t GetChallengeTarget() const;
    bool IsLocalPlayerFirst() const;
    bool IsLocalPlayerLast() const;
    float CameraTargetDistanceToFinish(bool asDistance) const;
    float GetRaceDistance() const;
    const CompetitorInfoVM* GetNewCopInfo() const;
    const CompetitorInfoVM* GetFirstCop() const;
    const CompetitorInfoVM* GetFirstRacer() const;

    // The frame's steps.
    void UpdatePoliceRangeIcon();
    void RefreshLists();
    // The counts from the list as it stands, then the list rebuilt from the eight records.
    void RebuildPlayerList();
    void BuildCutsceneLists();
    void FillRacePlayerList();
    void UpdateRaceProgress();
    void UpdateCrashedNotice();
    // The race splits and the gap message at each new checkpoint.
    void UpdateRaceSplits();
    // The competitor's time to its target at 160 mph, in microseconds.
    int64_t EstimatedTime(int32_t competitor) const;
    // The n-th (from 1) racer by position still racing: neither eliminated nor finished; -1.
    int32_t FindRacerAtPosition(int32_t n) const;
    void PostRaceGapMessage(int64_t splitTime);
    // The first racer in position 1, -1 none.
    int32_t FindRaceLeader() const;
    // The online announcements of the frame.
    void AnnounceBustsAndNearFinish();
    void AnnounceRaceLeader();
    void AnnounceLastStanding();
    void AnnounceInDanger();
    void UpdateDamageMessages();
    void UpdateQueueHolds();

    // The line-of-sight probes: tag = 5 << 16 | purpose << 8 | subject.
    static uint32_t ProbeTag(uint32_t purpose, uint32_t subject);
    // A blocked test from the camera to the point, both raised a quarter unit; false when none
    // could be posted.
    bool PostVisibilityProbe(uint32_t tag, const KoMathVPU::Vector4& point);
    // One competitor a frame, with an idle frame after the eighth.
    void ProbeNextCompetitorVisibility();
    bool IsGamerTagVisible(int32_t competitor) const;
    bool IsDamageBarVisible(int32_t competitor) const;
    void UpdateGamerTagFlags();
    void UpdateNewCopIntro();
    void ResetNewCopIntro();
    void OrderIntroCopChase(int32_t cop);
    // The distance to the new cop in every lane; meaningful while there is one.
    void GetNewCopDistance(KoMathVPU::Vector4& out) const;
    bool IsSequenceRunning() const;
    // The sequence on the module's slot, and the HUD queue cleared.
    void StartSequence(uint32_t sequence);
    // Called by the spike strip when it is jammed: only from state 0 and offline.
    void StartJammedSpikeStripIntro(int32_t weapon);
    bool IsJammedSpikeStripAlive() const;
    // Both transforms from the live strip; false (kept) once it is gone.
    bool RefreshJammedSpikeStripTransforms();
    void UpdateJammedSpikeStripIntro();
    // The weapon scenes: a live weapon, offline, with no sequence running.
    bool CanStartWeaponIntro() const;
    const Weapon* FindWeaponToIntroduce() const;
    void UpdateWeaponIntro();
    // The level record's upgrade name text of the type's level; 0 without one.
    uint32_t GetWeaponUpgradeName(uint32_t type, int32_t level) const;
    void UpdateWeaponHitView();
    void PlayEmpHitSound();
    void AnnounceWeaponSightings();

    // --- members, in order ---
    ChallengeManager* challengeManager = nullptr;
    ChallengeResults* results = nullptr;
    ReporterValueMap<uint8_t> boolValues;
    ReporterValueMap<float> numberValues;
    uint8_t shouldShowGamerTag[kCompetitors] = {};
    uint8_t shouldShowDamageBar[kCompetitors] = {};
    float listRefreshAccumulator = 0.0f;
    int32_t copsPresent = 0;
    int32_t racersPresent = 0;
    int32_t previousCopCount = -1;
    int32_t previousRacerCount = -1;
    int32_t firstCop = -1;
    int32_t firstRacer = -1;
    int32_t splitCheckpointCount = 0;
    float splitDisplayTimer = 0.0f;
    uint32_t policeRangeIcon = 0;
    uint8_t policeRangeSuppressed = 0;
    int64_t splitTime = kNoTime;
    int64_t totalTime = kNoTime;
    int64_t splits[kCompetitors] = {};
    int64_t timeoutTime = kNoTime;
    const VehicleListEntry* rivalVehicleInfo = nullptr;
    int32_t probeCursor = -1;
    float localPlayerRaceProgress = 0.0f;
    float localPlayerRaceProgressAsDistance = 0.0f;
    int32_t lastRaceLeader = -1;
    // The introductions' states and the transforms their sequences read.
    uint32_t newCopState[kCompetitors] = {};
    int32_t newCopIndex = -1;
    KoMathVPU::Vector4 newCopDistance{};
    uint8_t hasSeenAnyCop = 0;
    KoMathVPU::Matrix44 newCopPositionTransform{};
    KoMathVPU::Matrix44 newCopLookAtTransform{};
    uint32_t weaponIntroState = 0;
    uint32_t weaponIntroType = 0;
    KoMathVPU::Matrix44 weaponTransform{};
    KoMathVPU::Matrix44 weaponLookAtTransform{};
    uint32_t weaponUpgradeName = 0;
    uint32_t weaponHitState = 0;
    int32_t weaponHitVictim = -1;
    uint32_t weaponHitType = 0;
    int32_t weaponHitLevel = -1;
    KoMathVPU::Matrix44 weaponHitTransform{};
    uint32_t jammedStripState = 0;
    int32_t jammedStripWeapon = -1;
    KoMathVPU::Matrix44 jammedSpikeStripTransform{};
    KoMathVPU::Matrix44 jammedSpikeStripLookAtTransform{};
    uint8_t onlineMessagesEnabled = 0;
    uint8_t leaderNearFinishShown = 0;
    int32_t damageMessages[kMostDamageMessages] = {};
    uint32_t damageMessageCount = 0;
    MicrosecondTimer damageTimers[kMostDamageMessages];
    uint32_t damageTimerCount = 0;
    uint8_t queueHold = 0;
    uint8_t carDisabled = 0;
    uint8_t inDanger[kCompetitors] = {};
    uint8_t visible[kCompetitors] = {};
};
