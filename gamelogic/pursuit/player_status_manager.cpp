/*
 * Keeps one status record per competitor, shares the local player's record with the other peers,
 * and publishes pursuit state to the user interface through the binding manager. Init resets the
 * state and registers the bindings last; from then on the interface reads plain members by offset
 * and computed values through the getter functions. Setters mark a record as changed, SendStatus
 * in Update turns that mark into a broadcast, and HandleMessage writes a peer's broadcast into
 * that peer's slot. Methods that need the local player look up its slot through LocalIndex, and
 * most do nothing or report false when there is none.
 */
#include "gamelogic/pursuit/player_status_manager.h"

#include <algorithm>
#include <cstring>

#include "core/memory/member_offset.h"
#include "core/text/crc.h"
#include "gamelogic/game_logic_messages.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/pursuit/pursuit_manager.h"
#include "gamelogic/pursuit/pursuit_world.h"
#include "resource/binding/binding_manager.h"

namespace status_detail
{
using DovBinding::EBindingValueType;
using T = EBindingValueType;

// The cast is unchecked, so a getter must be called with the object that RegisterBindings
// registers under kType, which is the manager itself.
const PlayerStatusManager& Self(const void* object)
{
    return *static_cast<const PlayerStatusManager*>(object);
}

// The number of bytes written is the size of the deduced argument type, so a getter's expression
// must have the type that its table row declares. A bool expression under T::Bool writes one byte,
// for instance. The true result tells the caller that a value was produced.
template <class Value> bool Write(void* out, Value v)
{
    std::memcpy(out, &v, sizeof v);
    return true;
}

// The parameter is unsigned, so a negative index converted on the way in becomes a huge number and
// fails this one comparison.
bool IsWeaponType(uint32_t type)
{
    return type < PlayerStatusManager::kWeaponTypes;
}

bool HasAnyWeaponGetter(void* o, void* out, uint32_t)
{
    return Write(out, Self(o).HasAnyWeapon());
}
bool IsWeaponCooldownActiveGetter(void* o, void* out, uint32_t)
{
    return Write(out, Self(o).IsWeaponCooldownActive());
}
bool HasWeaponGetter(void* o, void* out, uint32_t type)
{
    const PlayerStatusManager& s = Self(o);
    const int32_t local = s.module != nullptr ? s.module->competitors.localIndex : -1;
    // The type is tested first, so HasWeapon is not called with an index outside the weapon types;
    // such an index reads as false rather than as a failed getter.
    return Write(out, IsWeaponType(type) && s.HasWeapon(local, type));
}
bool WeaponTimerGetter(void* o, void* out, uint32_t type)
{
    return Write(out, Self(o).GetWeaponTimer(type));
}
bool TooManyOnSceneGetter(void* o, void* out, uint32_t type)
{
    return Write(out, IsWeaponType(type) && Self(o).IsWeaponTypeOnScene(type));
}
bool HasStrikeGetter(void* o, void* out, uint32_t n)
{
    return Write(out, Self(o).HasStrike(int32_t(n)));
}
bool IsRadarJammedGetter(void* o, void* out, uint32_t)
{
    const CompetitorStatus* local = Self(o).GetLocalStatus();
    // Having no local record counts as not jammed and still succeeds. The same getter serves two
    // bindings, IsRadarJammed and IsLocalPlayerJammerVictim, so a change here affects both.
    return Write(out, local != nullptr && local->jammed != 0);
}
bool IsEMPedGetter(void* o, void* out, uint32_t)
{
    return Write(out, Self(o).IsLocalHitByEMP());
}
bool RearViewMirrorVisibleGetter(void* o, void* out, uint32_t)
{
    return Write(out, Self(o).IsRearViewMirrorVisible());
}
bool IsInPursuitGetter(void* o, void* out, uint32_t)
{
    return Write(out, Self(o).IsInPursuit());
}
bool IsStartingPursuitGetter(void* o, void* out, uint32_t)
{
    return Write(out, Self(o).IsStartingPursuit());
}
bool IsInOrStartingPursuitGetter(void* o, void* out, uint32_t)
{
    return Write(out, Self(o).IsInPursuit() || Self(o).IsStartingPursuit());
}
bool HasSomeoneJustEscapedGetter(void* o, void* out, uint32_t)
{
    return Write(out, Self(o).HasSomeoneJustEscaped());
}
bool PlayerIsScanningGetter(void* o, void* out, uint32_t)
{
    // Getters see the manager as const, but GetScanOf is called on a mutable one, hence the
    // const_cast.
    auto& s = const_cast<PlayerStatusManager&>(Self(o));
    const PlayerLockOnData* entry = s.GetScanOf(s.module != nullptr ? s.module->competitors.localIndex : -1);
    // With no scan the getter returns false and leaves the output untouched, so a caller must
    // check the result before using the reference.
    if (entry == nullptr)
        return false;
    // Writes the record's address, not its contents, because the binding is registered as an
    // object reference. Passing the entry through a void pointer makes Write copy just the
    // pointer's bytes.
    return Write(out, static_cast<const void*>(entry));
}
bool ScanningLocalPlayerGetter(void* o, void* out, uint32_t)
{
    const PlayerLockOnData* entry = Self(o).GetScanOfLocalPlayer();
    if (entry == nullptr)
        return false;
    return Write(out, static_cast<const void*>(entry));
}

// One row of arguments for RegisterField. The offset is in bytes from the start of the owning
// object, and the count is the number of array elements, 1 for a single value. The code must match
// the member's real type, since nothing here compares the two.
struct FieldEntry
{
    const char* name;
    uint32_t offset;
    int32_t count;
    EBindingValueType code;
    const char* description;
};

// One row of arguments for RegisterMethod, used for values that are computed on request. In the
// tables below, arity 1 goes with a single value and arity 2 with a value that also takes an
// index, where count gives the number of indices.
struct GetterEntry
{
    const char* name;
    DovBinding::BindingGetter getter;
    int32_t count;
    EBindingValueType code;
    uint32_t arity;
    const char* description;
};

// Takes the offset from the member itself, so reordering the class needs no edit in the tables,
// but changing a member's type does need a new value code in its row.
#define DOV_STATUS_FIELD(member) uint32_t(MemberOffset(&PlayerStatusManager::member))
} // namespace status_detail
using namespace status_detail;

// ---- Lifecycle -------------------------------------------------------------------------------

void PlayerStatusManager::Init(GameLogicModuleData* owner)
{
    // Brings the manager to its starting state for the given owner. A null owner is accepted: the
    // state is still reset, but RegisterBindings then returns without registering anything.
    ManagerCallLog::Record("PlayerStatus", "Init");
    module = owner;
    ResetControlLimits();
    for (CompetitorStatus& s : status)
        s = CompetitorStatus();
    for (uint8_t& f : hudFlags)
        f = 0;
    isLocalPlayerJammingSomeone = 0;
    returnTrigger = StringCrc32("Return Control To User");
    isLocalPlayerCloakVictim = isEMPVictim = isUnderEMPFire = isEMPOwner = 0;
    mirrorAllowed = 1;
    // Starts with a full interval, so the first broadcast comes either after kResendSeconds of
    // running clock or as soon as the local record changes.
    resendTimer = kResendSeconds;
    weaponCooldownTime = 0.0f;
    ResetWeaponAvailability();
    pursuitSound = kNoSound;
    blueBar = pursuitStartProgress = pollTimer = 0.0f;
    cooldownEscapeTime = 0;
    isInCooldown = previousCooldownState = pursuitStartIncreased = 0;
    for (int32_t c = 0; c < kSlots; ++c)
    {
        copValue[c] = copAge[c] = 0.0f;
        copLastState[c] = 0;
        lastFelonySent[c] = 0.0f;
        // The owner is the slot's own index, so a scan record can be traced back to its competitor
        // without searching the array.
        lockOn[c].owner = uint32_t(c);
        lockOn[c].Reset();
    }
    pursuitRadius = helicopterDetectionRange = roadblockDetectionRange = 0.0f;
    // This bar starts full, unlike the other bars and ranges here, which start at zero.
    cooldownBar = 1.0f;
    strikesLeft = 0;
    mainMap = MiniMapData::MainMapDefaults();
    miniMap = MiniMapData::MiniMapDefaults();
    // Has to come after module is set, because the binding manager is reached through it. Running
    // it last also means the values are already reset when the object becomes visible to the
    // interface.
    RegisterBindings();
}

void PlayerStatusManager::RegisterBindings()
{
    // Registers in order of dependency: the map and scan record types first, then the manager type
    // whose fields refer to them, and the live object at the end.
    if (module == nullptr)
        return;
    DovBinding::BindingManager& b = module->bindingManager;
    b.RegisterType(kMiniMapType, uint32_t(sizeof(MiniMapData)), "MiniMapData");
    // These offsets count from the start of MiniMapData, not from the manager. The table is
    // static, so it is built once and reused if Init runs again.
    static const FieldEntry kMapFields[] = {
        {"CameraLookAt", uint32_t(offsetof(MiniMapData, cameraLookAt)), 1, T::Vector4,
         "Mini map will track this world position (usually the local player's position)"},
        {"CameraProjectionAngle", uint32_t(offsetof(MiniMapData, cameraProjectionAngle)), 1, T::Float,
         "Mini map projection angle"},
        {"CameraDistance", uint32_t(offsetof(MiniMapData, cameraDistance)), 1, T::Float, "Mini map distance from car"},
        {"CameraFieldOfView", uint32_t(offsetof(MiniMapData, cameraFieldOfView)), 1, T::Float, "Mini map field of view"},
        {"CameraLookAhead", uint32_t(offsetof(MiniMapData, cameraLookAhead)), 1, T::Float,
         "Mini map focal point will be this distance ahead of the look at point"},
    };
    // The null argument sits where record fields name their type; plain values have no such type
    // to name.
    for (const FieldEntry& f : kMapFields)
        b.RegisterField(kMiniMapType, f.name, nullptr, f.offset, f.count, f.code, 0, f.description);
    b.RegisterType(kLockOnType, uint32_t(sizeof(PlayerLockOnData)), "LockOnData");
    static const FieldEntry kLockOnFields[] = {
        {"Progress", uint32_t(offsetof(PlayerLockOnData, progress)), 1, T::Float,
         "Normalised progress through the EMP scan"},
        {"Left", uint32_t(offsetof(PlayerLockOnData, left)), 1, T::Float, "Left-hand edge of the scan rectangle"},
        {"Right", uint32_t(offsetof(PlayerLockOnData, right)), 1, T::Float, "Right-hand edge of the scan rectangle"},
        {"Top", uint32_t(offsetof(PlayerLockOnData, top)), 1, T::Float, "Top edge of the scan rectangle"},
        {"Bottom", uint32_t(offsetof(PlayerLockOnData, bottom)), 1, T::Float, "Bottom edge of the scan rectangle"},
        {"CentreX", uint32_t(offsetof(PlayerLockOnData, centreX)), 1, T::Float, "Centre of the scan across"},
        {"CentreY", uint32_t(offsetof(PlayerLockOnData, centreY)), 1, T::Float, "Centre of the scan down"},
        {"TargetX", uint32_t(offsetof(PlayerLockOnData, targetX)), 1, T::Float, "Target marker across"},
        {"TargetY", uint32_t(offsetof(PlayerLockOnData, targetY)), 1, T::Float, "Target marker down"},
        {"OutTargetX", uint32_t(offsetof(PlayerLockOnData, outTargetX)), 1, T::Float, "Leading marker across"},
        {"OutTargetY", uint32_t(offsetof(PlayerLockOnData, outTargetY)), 1, T::Float, "Leading marker down"},
        {"DoLockedOnFlash", uint32_t(offsetof(PlayerLockOnData, doLockedOnFlash)), 1, T::Bool, "Flash the lock-on"},
        {"HasTarget", uint32_t(offsetof(PlayerLockOnData, hasTarget)), 1, T::Bool, "Do we have a target"},
        {"TargetIsGood", uint32_t(offsetof(PlayerLockOnData, targetIsGood)), 1, T::Bool, "Is the target good"},
        {"Active", uint32_t(offsetof(PlayerLockOnData, active)), 1, T::Bool, "Is there an active lock-on/scan"},
        {"TargetInArea", uint32_t(offsetof(PlayerLockOnData, targetInArea)), 1, T::Bool,
         "Are the lock-on circles visible"},
    };
    for (const FieldEntry& f : kLockOnFields)
        b.RegisterField(kLockOnType, f.name, nullptr, f.offset, f.count, f.code, 0, f.description);
    b.RegisterType(kType, uint32_t(sizeof(PlayerStatusManager)), "Manager that handles cops");
    // Both maps share one record type and differ only in their offset, so a field added to
    // kMapFields appears on each of them.
    b.RegisterField(kType, "MiniMap", kMiniMapType, DOV_STATUS_FIELD(miniMap), 1, T::Record, 0, "The mini map");
    b.RegisterField(kType, "MainMap", kMiniMapType, DOV_STATUS_FIELD(mainMap), 1, T::Record, 0, "The main map");
    // Exposes the whole array, one element per competitor slot, while the two methods below pick a
    // single entry out by its role.
    b.RegisterField(kType, "Scan", kLockOnType, DOV_STATUS_FIELD(lockOn), kSlots, T::Record, 0,
                    "Lock-on scan of each competitor");
    b.RegisterMethod(kType, "PlayerIsScanning", kLockOnType, PlayerIsScanningGetter, 1, T::ObjectReference, 1,
                     "Lock-on scan of the local player");
    b.RegisterMethod(kType, "ScanningLocalPlayer", kLockOnType, ScanningLocalPlayerGetter, 1, T::ObjectReference, 1,
                     "Lock-on scan aimed at the local player");
    // These members are read straight from memory with no getter in between, so whatever the
    // update code last stored is what the interface shows.
    static const FieldEntry kFields[] = {
        {"HasHadAWeapon", DOV_STATUS_FIELD(hasHadAWeapon), 1, T::Bool, "Has the player had a weapon"},
        {"WeaponRecharge", DOV_STATUS_FIELD(weaponRecharge), int32_t(kWeaponTypes), T::Float,
         "Recharge level of each weapon type"},
        {"WeaponCount", DOV_STATUS_FIELD(weaponCount), int32_t(kWeaponTypes), T::Int32,
         "Count of each weapon type of the first competitor slot"},
        {"IsLocalPlayerJammingSomeone", DOV_STATUS_FIELD(isLocalPlayerJammingSomeone), 1, T::Bool,
         "Is the local player jamming someone"},
        {"IsLocalPlayerCloakVictim", DOV_STATUS_FIELD(isLocalPlayerCloakVictim), 1, T::Bool,
         "Is the local player cloaked by a jammer"},
        {"IsEMPVictim", DOV_STATUS_FIELD(isEMPVictim), 1, T::Bool, "Is the local player an EMP victim"},
        {"IsUnderEMPFire", DOV_STATUS_FIELD(isUnderEMPFire), 1, T::Bool, "Is the local player under EMP fire"},
        {"IsEMPOwner", DOV_STATUS_FIELD(isEMPOwner), 1, T::Bool, "Does the local player own an EMP"},
        {"IsInCooldown", DOV_STATUS_FIELD(isInCooldown), 1, T::Bool, "Is the pursuit in cooldown"},
        {"BlueBar", DOV_STATUS_FIELD(blueBar), 1, T::Float, "The blue bar"},
        {"PursuitStartProgress", DOV_STATUS_FIELD(pursuitStartProgress), 1, T::Float, "Progress of a pursuit start"},
        {"PursuitStartIncreased", DOV_STATUS_FIELD(pursuitStartIncreased), 1, T::Bool,
         "Has the pursuit start progress increased"},
        {"CooldownEscapeTime", DOV_STATUS_FIELD(cooldownEscapeTime), 1, T::TimeMicroseconds,
         "Time left to escape in cooldown"},
        {"PursuitRadius", DOV_STATUS_FIELD(pursuitRadius), 1, T::Float, "Radius of the pursuit"},
        {"HelicopterDetectionRange", DOV_STATUS_FIELD(helicopterDetectionRange), 1, T::Float,
         "Detection range of the helicopter"},
        {"RoadblockDetectionRange", DOV_STATUS_FIELD(roadblockDetectionRange), 1, T::Float,
         "Detection range of roadblocks"},
    };
    for (const FieldEntry& f : kFields)
        b.RegisterField(kType, f.name, nullptr, f.offset, f.count, f.code, 0, f.description);
    // Values here need a calculation, a lookup or a null check, so they go through a function. The
    // count bounds the index: HasStrike, with a count of 8, covers strikes 0 to 7.
    static const GetterEntry kGetters[] = {
        {"HasAnyWeapon", HasAnyWeaponGetter, 1, T::Bool, 1, "Does the player have any weapon"},
        {"IsWeaponCooldownActive", IsWeaponCooldownActiveGetter, 1, T::Bool, 1, "Is the weapon cooldown active"},
        {"HasWeapon", HasWeaponGetter, int32_t(kWeaponTypes), T::Bool, 2, "Does the player have the weapon type"},
        {"WeaponTimer", WeaponTimerGetter, int32_t(kWeaponTypes), T::TimeMicroseconds, 2, "Timer of the weapon type"},
        {"TooManyOnScene", TooManyOnSceneGetter, int32_t(kWeaponTypes), T::Bool, 2,
         "Are there too many of the weapon type in the scene"},
        {"HasStrike", HasStrikeGetter, 8, T::Bool, 2, "Does the player have the strike"},
        {"IsRadarJammed", IsRadarJammedGetter, 1, T::Bool, 1, "Is the local player's radar jammed"},
        {"IsLocalPlayerJammerVictim", IsRadarJammedGetter, 1, T::Bool, 1, "Is the local player jammed"},
        {"IsEMPed", IsEMPedGetter, 1, T::Bool, 1, "Is the local player hit by an EMP"},
        {"RearViewMirrorVisible", RearViewMirrorVisibleGetter, 1, T::Bool, 1, "Is the rear-view mirror visible"},
        {"IsInPursuit", IsInPursuitGetter, 1, T::Bool, 1, "Is the local player in a pursuit"},
        {"IsStartingPursuit", IsStartingPursuitGetter, 1, T::Bool, 1, "Is a pursuit of the local player starting"},
        {"IsInOrStartingPursuit", IsInOrStartingPursuitGetter, 1, T::Bool, 1, "Is the local player in or starting a pursuit"},
        {"HasSomeoneJustEscaped", HasSomeoneJustEscapedGetter, 1, T::Bool, 1, "Has someone just escaped"},
    };
    for (const GetterEntry& g : kGetters)
        b.RegisterMethod(kType, g.name, nullptr, g.getter, g.count, g.code, g.arity, g.description);
    // The address given here stands for the manager in the bindings, and the getters cast their
    // object argument back to this class.
    b.RegisterObject(kRootName, kType, this, "Data about the player's status in Pursuit mode");
}

bool PlayerStatusManager::Load()
{
    ManagerCallLog::Record("PlayerStatus", "Load");
    // The flag makes the request happen once, so later calls to Load skip it. It is set right
    // after Submit and records that the list was submitted; the returned true does not depend on
    // the outcome.
    if (uiMaterialLoaded == 0)
    {
        const uint64_t id = NameHash64(kUIMaterialName);
        uiMaterialList.Reset();
        // The 64-bit name hash is passed as two halves, low half first. An id of
        // 0x1122334455667788 would go in as 0x55667788 and then 0x11223344.
        uiMaterialList.AddResource(uint32_t(id), uint32_t(id >> 32), kUIMaterialType, &uiMaterial);
        uiMaterialList.Submit();
        uiMaterialLoaded = 1;
    }
    return true;
}

void PlayerStatusManager::Activate()
{
    // Lighter than Init: it clears the per-slot HUD flags and the pursuit sound, and leaves status
    // records, control limits and timers as they were.
    ManagerCallLog::Record("PlayerStatus", "Activate");
    for (uint8_t& f : hudFlags)
        f = 0;
    pursuitSound = kNoSound;
}

void PlayerStatusManager::ResetControlLimits()
{
    // SetMaxGas, SetMinBrake and SetMinHandbrake can only tighten a limit, so this reset is what
    // loosens them again. It also drops any steering override.
    ManagerCallLog::Record("PlayerStatus", "ResetControlLimits");
    for (ControlLimits& l : controlLimits)
        l = ControlLimits();
}

// ---- Records ---------------------------------------------------------------------------------

int32_t PlayerStatusManager::LocalIndex() const
{
    // Yields -1 unless a local competitor really exists, even if localIndex holds some number.
    // Callers must test the result before using it as an array index.
    const Competitor* local = module != nullptr ? module->competitors.GetLocalCompetitor() : nullptr;
    return local != nullptr ? module->competitors.localIndex : -1;
}

CompetitorStatus* PlayerStatusManager::GetLocalStatus()
{
    // Returns a pointer into the status array, so writes through it change the stored record.
    // Callers must handle null, which is what they get before a local competitor exists.
    const int32_t local = LocalIndex();
    return IsSlot(local) ? &status[local] : nullptr;
}

const CompetitorStatus* PlayerStatusManager::GetLocalStatus() const
{
    const int32_t local = LocalIndex();
    return IsSlot(local) ? &status[local] : nullptr;
}

bool PlayerStatusManager::IsLocalHitByEMP() const
{
    const CompetitorStatus* local = GetLocalStatus();
    return local != nullptr && local->hitByEmp != 0;
}

void PlayerStatusManager::SetLocalScore(int32_t n)
{
    CompetitorStatus* local = GetLocalStatus();
    // Narrowing comes before the comparison so that like is compared with like. A score of 70000
    // is stored as 4464; comparing the wide number with the stored one would differ on every call
    // and mark the record as changed each time.
    const int16_t v = int16_t(n);
    if (local != nullptr && local->score != v)
    {
        local->score = v;
        // SendStatus looks at this mark on the local record and broadcasts without waiting for the
        // resend timer.
        local->changed = 1;
    }
}

void PlayerStatusManager::SetBounty(int32_t c, int32_t bounty)
{
    // Works like SetLocalScore but for any slot, which lets HandleMessage use it for a peer's
    // record. An invalid slot is ignored.
    const int16_t v = int16_t(bounty);
    if (IsSlot(c) && status[c].bounty != v)
    {
        status[c].bounty = v;
        status[c].changed = 1;
    }
}

bool PlayerStatusManager::AreAllRacersBusted() const
{
    // Looks for one racer who is taking part, is not a cop and is not eliminated, and answers
    // false on finding one. With no module, or with no racers taking part, there is nobody to find
    // and the answer is true, so callers should not read true as proof that someone was busted.
    if (module == nullptr)
        return true;
    for (int32_t c = 0; c < kSlots; ++c)
        if (module->challenges.IsCompetitorParticipating(c) && !module->competitors.IsCop(c) && !IsEliminated(c))
            return false;
    return true;
}

bool PlayerStatusManager::IsRearViewMirrorVisible() const
{
    const PursuitWorld::Links& l = PursuitWorld::GetLinks();
    // The link is an optional function pointer. When it is not set, the view does not hide the
    // mirror and mirrorAllowed alone decides.
    const bool hidden = l.isMirrorHiddenByFirstView != nullptr && l.isMirrorHiddenByFirstView();
    return mirrorAllowed != 0 && !hidden;
}

bool PlayerStatusManager::IsInPursuit() const
{
    // Being in a pursuit is defined by the pursuit manager holding a record for the local player.
    // The null checks must stay in this order, since each guards the next access.
    return module != nullptr && module->modes.pursuitManager != nullptr &&
           module->modes.pursuitManager->GetLocalRecord() != nullptr;
}

// ---- Control limits --------------------------------------------------------------------------

void PlayerStatusManager::SetMaxGas(int32_t c, float v)
{
    // Keeps the strictest request: the value is clamped to 0..1 and can lower the limit but not
    // raise it. A limit of 0.8 given 0.5 and then 0.9 ends at 0.5, so the order of callers does
    // not matter.
    if (IsSlot(c))
        controlLimits[c].maxThrottle = std::min(controlLimits[c].maxThrottle, std::clamp(v, 0.0f, 1.0f));
}

void PlayerStatusManager::SetMinBrake(int32_t c, float v)
{
    // The mirror image of SetMaxGas: a minimum can only rise. A minimum of 0.2 given 0.6 and then
    // 0.4 ends at 0.6.
    if (IsSlot(c))
        controlLimits[c].minBrake = std::max(controlLimits[c].minBrake, std::clamp(v, 0.0f, 1.0f));
}

void PlayerStatusManager::SetMinHandbrake(int32_t c, float v)
{
    if (IsSlot(c))
        controlLimits[c].minHandbrake = std::max(controlLimits[c].minHandbrake, std::clamp(v, 0.0f, 1.0f));
}

void PlayerStatusManager::SetSteerDirection(int32_t c, float v)
{
    if (!IsSlot(c))
        return;
    // Unlike the pedal limits, the last call wins here, because two steering directions have no
    // stricter one to keep.
    controlLimits[c].steer = std::clamp(v, -1.0f, 1.0f);
    // The separate flag is needed because 0.0 is a valid direction; without it, an order to steer
    // straight would look the same as no order.
    controlLimits[c].steerOverride = 1;
}

// ---- Messages --------------------------------------------------------------------------------

void PlayerStatusManager::Broadcast(uint8_t recipients) const
{
    // Sends the local player's record and no other, so each peer is the source for its own status.
    // In the mask, bit n stands for player n.
    const CompetitorStatus* local = GetLocalStatus();
    if (local == nullptr)
        return;
    // Starts from zero so that a payload member not assigned below goes out as zero instead of
    // leftover stack data.
    PlayerStatusPayload p = {};
    p.bounty = local->bounty;
    p.score = local->score;
    p.eliminated = local->eliminated;
    p.didNotFinish = local->didNotFinish;
    p.canBePursued = local->canBePursued;
    p.jammed = local->jammed;
    p.hitByEmp = local->hitByEmp;
    PlayerStatusDataMessage m;
    // The payload travels as raw bytes, so both ends need the same struct layout. The check stops
    // the build if the struct and the message's buffer differ in size, which would make the copy
    // overrun or leave a gap.
    static_assert(sizeof m.payload == sizeof p, "the status message's payload");
    std::memcpy(m.payload, &p, sizeof p);
    m.recipientMask = recipients;
    SendGameLogicMessage(m);
}

void PlayerStatusManager::SendStatus()
{
    CompetitorStatus* local = GetLocalStatus();
    // While the clock is stopped nothing is sent and the timer does not run down, but the changed
    // mark stays set, so the change goes out on the first call after the clock runs again.
    if (local == nullptr || !PursuitWorld::IsClockRunning())
        return;
    resendTimer -= PursuitWorld::FrameSeconds();
    // Sends at once on a change, and otherwise repeats the unchanged record at intervals. With
    // 0.05 seconds left and a frame of 0.1, the timer reaches -0.05 and triggers a send.
    if (resendTimer <= 0.0f || local->changed != 0)
    {
        // All eight bits set addresses every player that the mask can name.
        Broadcast(0xFF);
        local->changed = 0;
        // Restarts the full interval after either kind of send, so a change also postpones the
        // next periodic one.
        resendTimer = kResendSeconds;
    }
}

void PlayerStatusManager::OnCompetitorJoined(int32_t competitor, int32_t player)
{
    // Packs both numbers into one log value, competitor in the upper half and player in the lower:
    // competitor 3 with player 2 gives 0x0000000300000002. Going through uint32_t first keeps a
    // player of -1 from spreading its sign bits over the competitor.
    ManagerCallLog::Record("PlayerStatus", "OnCompetitorJoined", uint64_t(uint32_t(competitor)) << 32 | uint32_t(player));
    if (IsSlot(competitor))
    {
        // A slot can be used again, so the record and HUD flag of its previous holder are wiped
        // before the newcomer's data arrives.
        status[competitor] = CompetitorStatus();
        hudFlags[competitor] = 0;
    }
    const int32_t local = LocalIndex();
    // Sends the local record straight to the newcomer, who would otherwise wait for the next
    // change or resend. It is skipped when the joiner is the local competitor. The range check
    // keeps the shift inside the 8-bit mask; player 3 becomes 0x08.
    if (local != -1 && local != competitor && player >= 0 && player < 8)
        Broadcast(uint8_t(1u << player));
}

void PlayerStatusManager::HandleMessage(NetworkMessage& message)
{
    ManagerCallLog::Record("PlayerStatus", "HandleMessage", message.GetType());
    // Set before the type is looked at, so a message counts as handled even when it is ignored
    // below.
    message.handled = 1;
    if (module != nullptr && message.GetType() == GameLogicNetwork::kFelonyBarUpdate)
        HandleFelonyBarUpdate(message);
    if (module == nullptr || message.GetType() != GameLogicNetwork::kPlayerStatusData)
        return;
    // The slot to update comes from the sender's peer slot, as Broadcast puts no competitor index
    // in the payload. A sender that matches no competitor is dropped.
    const int32_t c = module->competitors.FindCompetitorByPlayer(int32_t(message.peerSlot));
    if (!IsSlot(c))
        return;
    // This cast is valid only because the type was checked above; keep the check ahead of it.
    const auto& m = static_cast<const PlayerStatusDataMessage&>(message);
    PlayerStatusPayload p;
    // Copying into a local struct avoids reading the byte buffer through a pointer of another
    // type, which could be misaligned.
    std::memcpy(&p, m.payload, sizeof p);
    SetBounty(c, p.bounty);
    // Written out by hand because SetLocalScore works on the local slot, while this record belongs
    // to the sender.
    if (status[c].score != p.score)
    {
        status[c].score = p.score;
        status[c].changed = 1;
    }
    SetEliminated(c, p.eliminated != 0);
    SetDidNotFinish(c, p.didNotFinish != 0);
    // The argument order differs from the neighbouring setters: the value comes first and the slot
    // second. Swapped arguments could convert silently between bool and integer.
    SetCanBePursued(p.canBePursued != 0, c);
    SetJammed(c, p.jammed != 0);
    SetHitByEMP(c, p.hitByEmp != 0);
}

// ---- Per frame -------------------------------------------------------------------------------

void PlayerStatusManager::Update()
{
    ManagerCallLog::Record("PlayerStatus", "Update");
    // Runs first, so changes made since the previous frame are broadcast before the derived
    // display values are worked out.
    SendStatus();
    const CompetitorStatus* local = GetLocalStatus();
    // Recomputed each frame from the jammed state, so a value stored here elsewhere lasts until
    // the next Update at most. It falls back to 0 when there is no local record.
    isLocalPlayerCloakVictim = local != nullptr && local->jammed != 0 ? 1 : 0;
    UpdateMapLookAt();
    UpdatePursuitStartProgress();
    UpdateWeaponHud();
    UpdateDetectionRanges();
}
