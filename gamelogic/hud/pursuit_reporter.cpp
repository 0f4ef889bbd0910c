/*
 * Collects the state of a pursuit or race for the HUD: it reads the module's competitors,
 * challenge, race tracker and pursuit records and turns them into lists, flags, times and messages
 * that the getters hand out. Init binds the owning module and has to come first; with no module,
 * the getters that depend on it fall back to neutral results. Update drives the frame: base view
 * models and markers first, then the map icon, then the lists and progress while the local
 * competitor takes part in a running challenge. The player list is rebuilt at intervals of
 * kListRefreshSeconds, so getters that read it can trail the live state slightly, while script
 * values come from two separate tables keyed by name hash.
 */
#include "gamelogic/hud/pursuit_reporter.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>

#include "gamelogic/challenge_view_model.h"
#include "gamelogic/competitor_services.h"
#include "gamelogic/game_logic_messages.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/game_logic_module_ui.h"
#include "gamelogic/hud/hud_bindings.h"
#include "gamelogic/hud/hud_world.h"
#include "gamelogic/pursuit/pursuit_world.h"
#include "resource/binding/binding_manager.h"
#include "ui/managers/localised_text_formatter.h"
#include "ui/managers/ui_message_manager.h"
#include "ui/managers/ui_road_map_data.h"

namespace
{
constexpr int32_t kReporterSlots = 8;
constexpr uint32_t kJammer = 8;
// Both ends of this camera distance range are included: a car at exactly 8.0 or 20.0 still
// qualifies, one at 7.9 does not.
constexpr float kProfilePicNearest = 8.0f;
constexpr float kProfilePicFarthest = 20.0f;

// Besides guarding the array accesses, this rejects -1, the index used here for "no competitor".
bool IsReporterSlot(int32_t c) { return c >= 0 && c < kReporterSlots; }


// The pause options' names, hashed once at start-up.
struct MenuOptionKeys
{
    MenuOptionKeys()
    {
        for (uint32_t i = 0; i < PursuitReporter::kMenuOptions; ++i)
            keys[i] = StringCrc32(PursuitReporter::kMenuOptionNames[i]);
    }
    // The index of a hash is also the number of the pause option, which IsInGameMenuOption passes
    // on to the game mode.
    uint32_t keys[PursuitReporter::kMenuOptions] = {};
};
const MenuOptionKeys g_menuOptionKeys;

// A missing competitor and one without a car (-1) both give a default CarState, so callers test
// active before they use the position or vehicle.
CompetitorServices::CarState ReadCompetitorCar(const Competitor* c)
{
    return c != nullptr && c->car != -1 ? CompetitorServices::ReadCar(c->car) : CompetitorServices::CarState{};
}

// Straight-line distance over x, y and z; the w component is left out.
float PointDistance(const KoMathVPU::Vector4& a, const KoMathVPU::Vector4& b)
{
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return std::sqrt(x * x + y * y + z * z);
}
} // namespace

// ---- ModeReporter ----------------------------------------------------------------------------

void ModeReporter::Init(GameLogicModuleData* owner)
{
    module = owner;
    cameraTarget = HudWorld::IdentityRotation();
    for (uint32_t i = 0; i < kCompetitors; ++i)
        nitrous[i].Construct(owner, i);
    for (CompetitorInfoVM& info : competitorInfo)
    {
        info.Reset();
        info.module = owner;
        // The module pointer and road number are written after Reset so that clearing the record
        // cannot undo them.
        info.road = -1;
    }
    playerList.Init(owner);
    cutscenePlayerList.Init(owner);
    cutsceneRacerList.Init(owner);
    cutsceneCopList.Init(owner);
    racePlayerList.Reset(competitorInfo);
    bountyReasons.Init();
    // Stays null until a full pass of RefreshLists points it at the local competitor's record.
    localPlayer = nullptr;
}

void ModeReporter::Update()
{
    // This call comes before the null check, so the implementation must test module itself, as
    // PursuitReporter::RefreshCompetitorMarkers does.
    RefreshCompetitorMarkers();
    if (module == nullptr)
        return;
    // Slots without an active competitor are skipped, and their view models keep whatever they
    // last held.
    for (int32_t i = 0; i < int32_t(kCompetitors); ++i)
        if (module->competitors.GetActive(i) != nullptr)
        {
            nitrous[i].Update();
            module->scoringViewModels[i].Update();
        }
}

void ModeReporter::SetCompetitorMarker(int32_t competitor, uint32_t displayMode)
{
    if (module != nullptr)
        module->rivalMarkers.SetDisplayMode(competitor, displayMode);
}

void ModeReporter::SetLayoutSet(uint32_t id)
{
    if (module != nullptr)
        module->layoutSets.SetLayoutSet(id);
}

bool ModeReporter::PushLayoutSetOverride(uint32_t id)
{
    return module != nullptr && module->layoutSets.PushLayoutSetOverride(id);
}

void ModeReporter::PopLayoutSetOverride()
{
    if (module != nullptr)
        module->layoutSets.PopLayoutSetOverride();
}

ScoringViewModel* ModeReporter::GetScoring(int32_t competitor) const
{
    // The scoring view models belong to the module, so both a module and a valid slot are needed;
    // the nitrous ones live in this object and need just the slot.
    return module != nullptr && IsReporterSlot(competitor) ? &module->scoringViewModels[competitor] : nullptr;
}

NitrousViewModel* ModeReporter::GetNitrous(int32_t competitor)
{
    return IsReporterSlot(competitor) ? &nitrous[competitor] : nullptr;
}

// ---- PursuitReporter: lifecycle --------------------------------------------------------------

void PursuitReporter::Init(GameLogicModuleData* owner)
{
    challengeManager = owner != nullptr ? &owner->challenges : nullptr;
    // Points into the challenge mode rather than copying from it, so the mode must outlive this
    // use. While it is null, GetChallengeTarget returns -1 and BuildCutsceneLists treats all
    // priorities as equal.
    results = owner != nullptr && owner->modes.challengeMode != nullptr ? &owner->modes.challengeMode->results
                                                                         : nullptr;
    ModeReporter::Init(owner);
    listRefreshAccumulator = 0.0f;
    rivalVehicleInfo = nullptr;
    queueHold = 0;
    policeRangeIcon = 0;
    policeRangeSuppressed = 0;
    for (int32_t i = 0; i < kReporterSlots; ++i)
        shouldShowGamerTag[i] = shouldShowDamageBar[i] = visible[i] = 0;
    probeCursor = -1;
    // The fields set above are not touched by Reset, so a later Reset on its own leaves them as
    // they are. It runs before the binding type is registered, so the values are already in their
    // starting state by then.
    Reset();
    if (owner != nullptr)
        RegisterBindingType(owner->bindingManager);
}

// Returns the per-session values to "nothing yet". It leaves policeRangeIcon alone, because
// UpdatePoliceRangeIcon still needs that handle to remove the icon from the map, and it leaves the
// competitor records to ResetCompetitorInfos.
void PursuitReporter::Reset()
{
    boolValues.Reset();
    numberValues.Reset();
    splitTime = totalTime = timeoutTime = kNoTime;
    for (int64_t& s : splits)
        s = kNoTime;
    // Clearing this lets RefreshLists pick a rival vehicle again; once set there, it is not
    // replaced.
    rivalVehicleInfo = nullptr;
    splitCheckpointCount = 0;
    localPlayerRaceProgress = localPlayerRaceProgressAsDistance = 0.0f;
    // With -1 here, GetFirstCop and GetFirstRacer return null until a rebuild finds someone for
    // that side.
    firstCop = firstRacer = previousCopCount = previousRacerCount = -1;
    ResetNewCopIntro();
    damageMessageCount = damageTimerCount = 0;
    weaponIntroState = weaponIntroType = weaponUpgradeName = 0;
    weaponTransform = weaponLookAtTransform = weaponHitTransform = HudWorld::IdentityRotation();
    jammedSpikeStripTransform = jammedSpikeStripLookAtTransform = HudWorld::IdentityRotation();
    weaponHitState = 0;
    weaponHitVictim = -1;
    weaponHitType = 0;
    weaponHitLevel = -1;
    onlineMessagesEnabled = leaderNearFinishShown = 0;
    jammedStripState = 0;
    jammedStripWeapon = -1;
    for (uint8_t& d : inDanger)
        d = 0;
    lastRaceLeader = -1;
    // Zero means "not disabled at the last check", so a car found disabled afterwards counts as a
    // new crash in UpdateCrashedNotice.
    carDisabled = 0;
}

void PursuitReporter::ResetCompetitorInfos()
{
    for (CompetitorInfoVM& info : competitorInfo)
        info.Reset();
}

bool PursuitReporter::RegisterInstance(DovBinding::BindingManager& manager)
{
    return manager.RegisterObject(kRootName, kType, this, "Current Reporter View Model");
}

void PursuitReporter::UnregisterInstance(DovBinding::BindingManager& manager) { manager.UnregisterObject(kRootName); }

// ---- Messages --------------------------------------------------------------------------------

void PursuitReporter::PostOnlineMessage(uint32_t message, int32_t player1, int32_t player2)
{
    UIMessageManager* messages = module != nullptr ? GetUIMessageManager(module->uiManagers) : nullptr;
    UIMessageQueue* queue = messages != nullptr ? messages->FindQueue("Online") : nullptr;
    // Without a module, message manager or "Online" queue the message is dropped silently.
    if (queue == nullptr)
        return;
    // Room is made before pushing, at the cost of the entry at the tail, so a full queue does not
    // hold back a new message.
    if (queue->IsFull())
        queue->RemoveTail();
    GamerTagMessageParameter first, second;
    first.Set("player_1", player1, 1);
    second.Set("player_2", player2, 1);
    UIMessageParameter* const parameters[2] = {&first, &second};
    int32_t handle = UIMessageQueue::kNoHandle;
    // A player2 of -1 means the message concerns one player: the second parameter is still filled
    // in above, but the count of 1 keeps it out of the message.
    queue->PushMessage(handle, message, kOnlineSender, parameters, player2 != -1 ? 2 : 1, nullptr);
}

// ---- Script values ---------------------------------------------------------------------------

uint32_t PursuitReporter::ValueKey(const char* name) { return StringCrc32(name != nullptr ? name : kInvalidName); }

// Booleans and numbers sit in separate tables, so one name can hold a value in each. A null name
// is stored under the hash of kInvalidName.
void PursuitReporter::SetReporterBool(const char* name, bool value) { boolValues.Set(ValueKey(name), value ? 1 : 0); }

void PursuitReporter::SetReporterNumber(const char* name, float value) { numberValues.Set(ValueKey(name), value); }

void PursuitReporter::OnCopAddedToBlitzhunt(int32_t competitor, bool flag)
{
    (void)flag;
    if (IsReporterSlot(competitor))
        newCopState[competitor] = 1;
}

bool PursuitReporter::GetBoolean(uint32_t key) const
{
    const uint8_t* v = boolValues.Find(key);
    // A key that was never set reads as false.
    return v != nullptr && *v != 0;
}

float PursuitReporter::GetNumber(uint32_t key) const
{
    const float* v = numberValues.Find(key);
    return v != nullptr ? *v : 0.0f;
}

int32_t PursuitReporter::GetInteger(uint32_t key) const
{
    const float* v = numberValues.Find(key);
    // Truncates towards zero, so 2.9 gives 2. An unset key gives -1 here, whereas GetNumber gives
    // 0 for it, so a script slot number that is missing cannot be mistaken for slot 0.
    return v != nullptr ? int32_t(std::trunc(*v)) : -1;
}

// Treats the script number as a competitor slot: 3.0 selects slot 3 if the player list has it
// enabled. The result points into playerList, whose contents change at the next rebuild, so it
// should not be kept across frames.
const CompetitorInfoVM* PursuitReporter::GetCompetitor(uint32_t key) const
{
    const float* v = numberValues.Find(key);
    if (v == nullptr)
        return nullptr;
    const int32_t index = int32_t(std::trunc(*v));
    return index != -1 && playerList.IsEnabledAt(index) ? &playerList.competitorInfo[index] : nullptr;
}

bool PursuitReporter::GetCompetitorActive(uint32_t key) const
{
    const float* v = numberValues.Find(key);
    return v != nullptr && playerList.IsEnabledAt(int32_t(std::trunc(*v)));
}

// Answers whether a pause option is available or, with active set, enabled. A known option is
// refused while there is no current game mode, but a key that matches no option yields true, so
// entries outside the table are not held back.
bool PursuitReporter::IsInGameMenuOption(uint32_t key, bool active) const
{
    for (uint32_t k = 0; k < kMenuOptions; ++k)
        if (g_menuOptionKeys.keys[k] == key)
        {
            GameModeBase* mode = module != nullptr ? module->modes.currentMode : nullptr;
            if (mode == nullptr)
                return false;
            return active ? mode->IsPauseOptionEnabled(k) : mode->IsPauseOptionAvailable(k);
        }
    return true;
}

// ---- Getters ---------------------------------------------------------------------------------

bool PursuitReporter::EnabledAndIsCop(int32_t i) const
{
    // The enabled test has to stay first: it decides whether the index may be used on the array at
    // all. EnabledAndIsRacing relies on the same order.
    return playerList.IsEnabledAt(i) && playerList.competitorInfo[i].isCop != 0;
}

bool PursuitReporter::EnabledAndIsRacing(int32_t i) const
{
    return playerList.IsEnabledAt(i) && playerList.competitorInfo[i].racing != 0;
}

bool PursuitReporter::IsPursuitTarget(int32_t i) const
{
    const PursuitManager* p = module != nullptr ? module->modes.pursuitManager : nullptr;
    const PursuitRecord* r = p != nullptr ? p->GetLocalRecord() : nullptr;
    // Holds in both directions: the competitor may be chased by the local player or be chasing
    // them. EnabledAndIsCopAndIsInPursuit accepts just the second case.
    return r != nullptr && (r->HasTarget(i) || r->HasPursuer(i));
}

bool PursuitReporter::EnabledAndIsCopAndIsInPursuit(int32_t i) const
{
    const PursuitManager* p = module != nullptr ? module->modes.pursuitManager : nullptr;
    const PursuitRecord* r = p != nullptr ? p->GetLocalRecord() : nullptr;
    return r != nullptr && EnabledAndIsCop(i) && r->HasPursuer(i);
}

bool PursuitReporter::CompetitorHighlighted(int32_t i) const
{
    const PlayerStatusManager* s = module != nullptr ? module->modes.playerStatusManager : nullptr;
    return playerList.IsEnabledAt(i) && s != nullptr && s->IsHighlighted(i);
}

bool PursuitReporter::ShouldShowProfilePic(int32_t i) const
{
    if (!playerList.IsEnabledAt(i) || module == nullptr)
        return false;
    const Competitor* c = module->competitors.GetActive(i);
    if (c == nullptr)
        return false;
    // Taking part matters only while a challenge runs; outside one, any enabled competitor can
    // pass this step.
    if (module->challenges.IsChallengeRunning() && !module->challenges.IsCompetitorParticipating(i))
        return false;
    const CompetitorServices::CarState car = ReadCompetitorCar(c);
    KoMathVPU::Vector4 camera{};
    // Without an active car or a camera position there is no distance to measure, so the picture
    // stays hidden.
    if (car.active == 0 || !HudWorld::CameraPosition(camera))
        return false;
    const float d = PointDistance(camera, car.position);
    if (d < kProfilePicNearest || d > kProfilePicFarthest)
        return false;
    const PlayerStatusManager* s = module->modes.playerStatusManager;
    // With no status manager nobody can be marked hidden, so the picture is shown.
    return s == nullptr || !s->IsHidden(i);
}

bool PursuitReporter::CloakingDeviceEnabled(int32_t i) const
{
    const WeaponsManager* w = module != nullptr ? module->modes.weaponsManager : nullptr;
    return w != nullptr && w->IsWeaponActive(i, kJammer);
}

int32_t PursuitReporter::PursuitInvolvement(int32_t i) const
{
    if (module == nullptr || i == module->competitors.localIndex)
        return 0;
    // The result is either 0 or 3, with no grades between; the local player has already been given
    // 0.
    return IsPursuitTarget(i) ? 3 : 0;
}

bool PursuitReporter::EnabledAndChallengeActive(int32_t i) const
{
    return playerList.IsEnabledAt(i) && module != nullptr && module->challenges.IsChallengeRunning();
}

float PursuitReporter::GetRaceProgress(int32_t i) const
{
    // kNoDistance is a marker and not a length, so it is filtered out before the proximity is
    // asked for, and progress reads 0.
    if (module == nullptr || !module->raceTracker.IsRunning() ||
        module->raceTracker.GetDistanceToTarget(i) == GameMode::kNoDistance)
        return 0.0f;
    return module->raceTracker.GetTargetProximity(i);
}

int32_t PursuitReporter::GetChallengeTarget() const { return results != nullptr ? results->GetTargetCompetitor() : -1; }

bool PursuitReporter::IsLocalPlayerFirst() const
{
    const int32_t l = module != nullptr ? module->competitors.localIndex : -1;
    return IsReporterSlot(l) && competitorInfo[l].position == 1;
}

bool PursuitReporter::IsLocalPlayerLast() const
{
    const int32_t l = module != nullptr ? module->competitors.localIndex : -1;
    // Reading module here is sound because a null module makes l equal to -1, which fails the slot
    // test first. With 6 racers, position 6 is last.
    return IsReporterSlot(l) && competitorInfo[l].position == int32_t(module->challenges.GetRacerCount());
}

float PursuitReporter::CameraTargetDistanceToFinish(bool asDistance) const
{
    if (module == nullptr)
        return 0.0f;
    const int32_t c = module->competitors.GetCameraTargetIndex();
    const float d = module->raceTracker.GetDistanceToTarget(c);
    // A result of 0 therefore also covers "no distance known", whichever unit was asked for.
    if (d == GameMode::kNoDistance)
        return 0.0f;
    return asDistance ? d : module->raceTracker.GetTargetProximity(c);
}

float PursuitReporter::GetRaceDistance() const
{
    return module != nullptr && module->raceTracker.HasCurrentTarget() ? module->raceTracker.raceLength : 0.0f;
}

const CompetitorInfoVM* PursuitReporter::GetNewCopInfo() const
{
    return HasNewCop() && IsReporterSlot(newCopIndex) ? &playerList.competitorInfo[newCopIndex] : nullptr;
}

const CompetitorInfoVM* PursuitReporter::GetFirstCop() const
{
    return IsReporterSlot(firstCop) ? &playerList.competitorInfo[firstCop] : nullptr;
}

const CompetitorInfoVM* PursuitReporter::GetFirstRacer() const
{
    return IsReporterSlot(firstRacer) ? &playerList.competitorInfo[firstRacer] : nullptr;
}

// ---- The frame -------------------------------------------------------------------------------

void PursuitReporter::RefreshCompetitorMarkers()
{
    if (module == nullptr)
        return;
    const bool loaded = module->challenges.IsChallengeRunning();
    const PlayerStatusManager* status = module->modes.playerStatusManager;
    for (int32_t i = 0; i < kReporterSlots; ++i)
    {
        const bool shown = loaded && module->challenges.IsCompetitorParticipating(i) &&
                           !(status != nullptr && status->IsHidden(i));
        // Display mode 0 is used for a visible participant and 1 for everyone else. All slots are
        // written each time, so when the challenge ends the markers switch to 1 without separate
        // clean-up.
        SetCompetitorMarker(i, shown ? 0u : 1u);
    }
}

void PursuitReporter::Update()
{
    ModeReporter::Update();
    if (module == nullptr)
        return;
    UpdatePoliceRangeIcon();
    UpdateGamerTagFlags();
    const int32_t l = module->competitors.localIndex;
    if (module->competitors.GetActive(l) != nullptr && module->challenges.IsChallengeRunning() &&
        module->challenges.IsCompetitorParticipating(l))
    {
        // The lists come first because the steps after it work from what it refreshes:
        // BuildCutsceneLists, for one, copies the competitor records.
        RefreshLists();
        BuildCutsceneLists();
        UpdateDamageMessages();
        UpdateRaceProgress();
        if (onlineMessagesEnabled != 0 && HudWorld::IsOnlineGame())
        {
            AnnounceBustsAndNearFinish();
            AnnounceRaceLeader();
            UpdateCrashedNotice();
            AnnounceLastStanding();
            AnnounceInDanger();
        }
    }
    // From here on the steps run whether or not a challenge is running, so they cannot count on
    // the lists having been refreshed this frame.
    ProbeNextCompetitorVisibility();
    UpdateNewCopIntro();
    UpdateJammedSpikeStripIntro();
    UpdateWeaponIntro();
    AnnounceWeaponSightings();
    UpdateWeaponHitView();
    UpdateQueueHolds();
}

void PursuitReporter::UpdatePoliceRangeIcon()
{
    UIRoadMapData& map = GetUIRoadMapData();
    const PursuitManager* pursuit = module->modes.pursuitManager;
    const PursuitRecord* record = pursuit != nullptr ? pursuit->GetLocalRecord() : nullptr;
    if (record == nullptr || policeRangeSuppressed != 0)
    {
        if (policeRangeIcon != 0)
            map.RemoveIcon(policeRangeIcon);
        // Zeroing the handle keeps the next frame from removing the same icon twice and lets it be
        // added again once a pursuit record is back.
        policeRangeIcon = 0;
        return;
    }
    if (policeRangeIcon == 0)
        map.AddIcon(policeRangeIcon, kRangeIconGroup, kRangeIconName, "", KoMathVPU::Vector4{}, 0.0f, true);
    MapIcon* icon = map.FindIcon(policeRangeIcon);
    if (icon == nullptr)
        return;
    const int32_t l = module->competitors.localIndex;
    int32_t source = -1;
    // A local cop is the source of the range; for a local racer it is the closest cop in pursuit,
    // found below.
    if (module->competitors.IsCop(l))
        source = l;
    else if (IsReporterSlot(l))
    {
        // The nearest pursuer of the local racer.
        float nearest = FLT_MAX;
        // Bounded by the list's capacity as well as its count, so a count larger than the array
        // cannot lead to a read past its end.
        for (uint32_t k = 0; k < record->pursuerCount && k < PursuitRecord::kListCapacity; ++k)
        {
            const int32_t p = int32_t(record->pursuers[k]);
            // The distance table is indexed by pursuer, then by racer. With pursuer 2 at 90 and
            // pursuer 5 at 40, the source becomes 5; on a tie the earlier entry stays.
            if (IsReporterSlot(p) && record->distance[p][l] < nearest)
            {
                nearest = record->distance[p][l];
                source = p;
            }
        }
    }
    const CompetitorServices::CarState car = ReadCompetitorCar(module->competitors.GetActive(source));
    // If the source has no active car, the icon keeps its last position.
    if (car.active != 0)
        icon->position = car.position;
}

void PursuitReporter::RefreshNow()
{
    if (module == nullptr)
        return;
    const int32_t l = module->competitors.localIndex;
    if (module->competitors.GetActive(l) == nullptr || !module->challenges.IsChallengeRunning() ||
        !module->challenges.IsCompetitorParticipating(l))
        return;
    // Filling the accumulator up to the threshold gets RefreshLists past its early return, even
    // when the clock is stopped and the frame adds 0.
    listRefreshAccumulator = kListRefreshSeconds;
    RefreshLists();
}

void PursuitReporter::RefreshLists()
{
    const int32_t l = module->competitors.localIndex;
    // A stopped clock adds no time, so the periodic rebuild waits until it runs again.
    const float frame = PursuitWorld::IsClockRunning() ? PursuitWorld::FrameSeconds() : 0.0f;
    if (splitDisplayTimer > 0.0f)
        splitDisplayTimer -= PursuitWorld::FrameSeconds();
    for (int32_t i = 0; i < kReporterSlots; ++i)
        competitorInfo[i].splitTime = splits[i];
    int64_t remaining = 0;
    // An overrun countdown is held at 0, so a remaining time of -5 becomes 0, and kNoTime is kept
    // for challenges that have no timeout.
    timeoutTime = HudWorld::ChallengeTimeout(module, remaining) ? std::max<int64_t>(remaining, 0) : kNoTime;
    if (GameModeBase* mode = module->modes.currentMode)
    {
        uint64_t t = 0;
        mode->GetRules().GetRaceTime(t, l);
        totalTime = int64_t(t);
    }
    listRefreshAccumulator += frame;
    // The times above are updated on each call; the costlier record refresh and list rebuild below
    // wait for the interval.
    if (listRefreshAccumulator < kListRefreshSeconds)
        return;

    // All records must be refreshed before RebuildPlayerList and FillRacePlayerList, which sort
    // and match on their positions.
    for (int32_t i = 0; i < kReporterSlots; ++i)
        competitorInfo[i].Refresh(module, i);
    if (IsReporterSlot(l) && module->competitors.GetActive(l) != nullptr)
    {
        const ScoringViewModel* scoring = GetScoring(l);
        bountyReasons.Fill(scoring != nullptr ? scoring->totalScore : 0);
    }
    listRefreshAccumulator = 0.0f;
    localPlayer = IsReporterSlot(l) ? &competitorInfo[l] : nullptr;
    RebuildPlayerList();
    if (module->raceTracker.HasCurrentTarget())
    {
        UpdateRaceSplits();
        FillRacePlayerList();
    }
    // Latches the target's vehicle once both sides are present, then leaves it alone until Reset.
    // If the target has no active car yet, the next refresh tries again.
    if (rivalVehicleInfo == nullptr && module->challenges.IsChallengeRunning() && copsPresent > 0 &&
        racersPresent > 0)
    {
        const int32_t target = GetChallengeTarget();
        const CompetitorServices::CarState car = ReadCompetitorCar(module->competitors.GetActive(target));
        if (target != -1 && car.active != 0)
            rivalVehicleInfo = car.vehicle;
    }
}

void PursuitReporter::RebuildPlayerList()
{
    // The counts come from the list as it was before this rebuild.
    racersPresent = copsPresent = 0;
    // As a result, a competitor who has just become valid is counted at the next rebuild, one
    // refresh interval later.
    for (int32_t i = 0; i < kReporterSlots; ++i)
        if (playerList.IsEnabledAt(i) && competitorInfo[i].valid != 0)
            ++(competitorInfo[i].isCop != 0 ? copsPresent : racersPresent);

    playerList.Clear();
    firstCop = firstRacer = -1;
    // Racers are appended before cops, and each side in order of position. Racers in slots 0, 3
    // and 5 with positions 2, 1 and -1 are appended as 3, 0, 5, which makes firstRacer 3.
    for (int32_t side = 0; side < 2; ++side)
    {
        const bool cops = side == 1;
        int32_t& first = cops ? firstCop : firstRacer;
        for (int32_t p = 1; p <= 9; ++p)
            for (int32_t i = 0; i < kReporterSlots; ++i)
            {
                const CompetitorInfoVM& r = competitorInfo[i];
                if (r.valid == 0 || (r.isCop != 0) != cops)
                    continue;
                // The ninth pass also gathers the records with a negative position, which puts
                // them at the end of their side. A position of 0 or above 9 matches no pass, and
                // that record is left out.
                if (r.position == p || (p == 9 && r.position < 0))
                {
                    if (first == -1)
                        first = i;
                    playerList.Append(i, r);
                }
            }
    }
}

void PursuitReporter::BuildCutsceneLists()
{
    cutscenePlayerList.Clear();
    cutsceneRacerList.Clear();
    cutsceneCopList.Clear();
    int32_t order[kReporterSlots];
    int32_t placed = 0;
    // Insertion sort by ascending cutscene priority. The strict comparison keeps equal priorities
    // in slot order: priorities 5, 0, 5 in slots 0 to 2 give the order 1, 0, 2.
    for (int32_t c = 0; c < kReporterSlots; ++c)
    {
        const uint32_t priority = results != nullptr ? results->cutscenePriority[c] : 0;
        int32_t at = placed;
        for (int32_t k = 0; k < placed; ++k)
            if ((results != nullptr ? results->cutscenePriority[order[k]] : 0) > priority)
            {
                at = k;
                break;
            }
        // Shifts from the back so that no entry is overwritten before it has moved. At most 7
        // entries are placed at this point, so order[placed] is still inside the array.
        for (int32_t k = placed; k > at; --k)
            order[k] = order[k - 1];
        order[at] = c;
        ++placed;
    }
    for (int32_t k = 0; k < kReporterSlots; ++k)
    {
        const int32_t c = order[k];
        // All eight slots go in, with no check for a valid record, so whoever reads the cutscene
        // lists must expect empty ones.
        cutscenePlayerList.Append(c, competitorInfo[c]);
        if (module->competitors.IsCop(c))
            cutsceneCopList.Append(c, competitorInfo[c]);
        else
            cutsceneRacerList.Append(c, competitorInfo[c]);
    }
}

void PursuitReporter::FillRacePlayerList()
{
    const int32_t l = module->competitors.localIndex;
    const int32_t p = playerList.IsEnabledAt(l) ? playerList.competitorInfo[l].position : -1;
    const int32_t n = int32_t(module->challenges.GetRacerCount());
    int32_t target[RacePlayerListVM::kSlots];
    // With few racers the slots simply follow the positions: 3 racers give targets 1, 2, 3, and
    // the remaining slots get -1.
    for (int32_t k = 0; k < int32_t(RacePlayerListVM::kSlots); ++k)
        target[k] = k < n ? k + 1 : -1;
    if (n > 4)
    {
        // Past four racers, the first slot keeps the leader and the rest show a window around the
        // local player. With 8 racers, position 5 gives 1, 4, 5, 6. Positions below 3, including
        // -1 for a player not in the list, give 1, 2, 3, 4, and position 8 gives 1, 6, 7, 8, so
        // the window stays within the field.
        int32_t first = p - 1;
        if (p < 3)
            first = 2;
        else if (p == n)
            first = n - 2;
        // Starts at 1 so that slot 0 keeps target 1, the leader.
        for (int32_t k = 1; k < int32_t(RacePlayerListVM::kSlots); ++k)
            target[k] = first + k - 1;
    }
    racePlayerList.Reset(competitorInfo);
    // A slot past the racers stays empty: the empty records carry position -1 too.
    for (int32_t k = 0; k < int32_t(RacePlayerListVM::kSlots); ++k)
        for (int32_t j = 0; j < kReporterSlots && target[k] != -1; ++j)
            if (competitorInfo[j].position == target[k] && competitorInfo[j].isCop == 0)
            {
                // The first match wins, so if two racers report the same position, the one in the
                // lower competitor slot is shown.
                racePlayerList.slotFilled[k] = 1;
                racePlayerList.slotCompetitor[k] = j;
                break;
            }
}

void PursuitReporter::UpdateRaceProgress()
{
    const int32_t l = module->competitors.localIndex;
    const GameMode& race = module->raceTracker;
    localPlayerRaceProgress =
        race.IsRunning() && race.GetDistanceToTarget(l) != GameMode::kNoDistance ? race.GetTargetProximity(l) : 0.0f;
    const float length = race.HasCurrentTarget() ? race.raceLength : 0.0f;
    // Distance still to go, plus a small offset: progress 0.25 over a length of 4000 gives 3000.1.
    // With no current target the length is 0 and the result is 0.1.
    localPlayerRaceProgressAsDistance = (1.0f - localPlayerRaceProgress) * length + 0.1f;
    const int32_t slot = HudWorld::LocalNetworkSlot();
    // The slot must lie between 0 and 7 because it becomes one bit of an 8-bit mask below. While
    // these conditions hold, the message goes out on each call.
    if (localPlayerRaceProgress > 0.0f && HudWorld::IsOnlineGame() && !module->competitors.IsCop(l) && slot >= 0 &&
        slot < 8)
    {
        UpdatePercentCompleteMessage m;
        // The clamp applies to the message alone; the stored progress keeps the tracker's raw
        // value.
        m.percent = std::clamp(localPlayerRaceProgress, 0.0f, 1.0f);
        // Sets the bit of the local network slot and no other: slot 3 gives 8.
        m.recipientMask = uint8_t(1u << slot);
        SendGameLogicMessage(m);
    }
}

void PursuitReporter::UpdateCrashedNotice()
{
    const Competitor* local = module->competitors.GetLocalCompetitor();
    const bool disabled = local != nullptr && HudWorld::IsCarDisabled(local->car);
    // Reacts to the change from working to disabled, so a car that stays wrecked for many frames
    // sends one message.
    if (disabled && carDisabled == 0)
    {
        HasCrashedMessage m;
        m.recipientMask = 0xFF;
        SendGameLogicMessage(m);
    }
    // Stored after the comparison, which needs the previous state. A recovered car sets it back to
    // 0 and so arms the next notice. Since Update calls this only when online messages are on, a
    // car already disabled when they are turned on is announced then.
    carDisabled = disabled ? 1 : 0;
}
