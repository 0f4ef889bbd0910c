/*
 * Turns pursuit state into the numbers the HUD shows, held in fields of the player status manager.
 * The felony bar is fed by scripts, by messages from remote cops or by a per-frame poll, and it is
 * kept in tenths so that a rise can be heard as a step. Lock-on entries are worked out in view
 * space from -1 to 1 and converted to HUD units as the last step. Weapon values must be reset, set
 * up for each competitor and then enabled before the per-frame update charges them. Time comes
 * from the world's clock, so charges, the online poll timer and the weapon cooldown stand still
 * while that clock does.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/text/crc.h"
#include "gamelogic/game_logic_messages.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/game_logic_module_ui.h"
#include "gamelogic/pursuit/player_status_manager.h"
#include "gamelogic/pursuit/pursuit_manager.h"
#include "gamelogic/pursuit/pursuit_world.h"
#include "gamelogic/pursuit/feedback_sequences.h"
#include "gamelogic/pursuit/weapons/weapon_types.h"
#include "resource/vastrel_definition.h"
#include "ui/managers/ui_sound_request_manager.h"

// The HUD values the player status manager computes for the local player: the pursuit-start
// (felony) bar and its pings, the cooldown bar, the detection ranges, the lock-on markers and the
// map cameras.

namespace status_hud_detail
{
using KoMathVPU::Vector4;

// Slack of 2 to the power -16 for comparing tenths, since products such as 3 * 0.1f are not exact
// floats and their differences can miss 0.1f by a few bits.
constexpr float kStepTolerance = 1.52587890625e-5f;
// An aim point whose three coordinates all lie within this of zero counts as no aim, because
// UpdateLockOnScreen uses the zero vector for a target it could not find.
constexpr float kNoAim = 1.1920929e-7f;
constexpr float kPi = 3.14159265358979323846f;

Vector4 Sub(const Vector4& a, const Vector4& b)
{
    return Vector4{a.x - b.x, a.y - b.y, a.z - b.z, 0.0f};
}

Vector4 Add(const Vector4& a, const Vector4& b)
{
    return Vector4{a.x + b.x, a.y + b.y, a.z + b.z, 0.0f};
}

Vector4 Scale(const Vector4& a, float s)
{
    return Vector4{a.x * s, a.y * s, a.z * s, 0.0f};
}

float Dot3(const Vector4& a, const Vector4& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vector4 Normalise3(const Vector4& v)
{
    const float l = std::sqrt(Dot3(v, v));
    // A zero vector stays zero instead of dividing by zero. EdgePoint then returns the owner's own
    // position.
    return l > 0.0f ? Scale(v, 1.0f / l) : Vector4{};
}

// The car's transform applied to a point of its own frame.
Vector4 CarPoint(const KoMathVPU::Matrix44& m, float x, float y, float z)
{
    // Rows 0 to 2 are the car's axes in the world and row 3 is its position, so (0, 0.5, -2) is
    // the point half a unit up and two units behind the car.
    return Vector4{m.rows[0].x * x + m.rows[1].x * y + m.rows[2].x * z + m.rows[3].x,
                   m.rows[0].y * x + m.rows[1].y * y + m.rows[2].y * z + m.rows[3].y,
                   m.rows[0].z * x + m.rows[1].z * y + m.rows[2].z * z + m.rows[3].z, 1.0f};
}

// False means either that no view is linked or that the view refused the point. Callers may use x
// and y only after true.
bool Project(const Vector4& point, float& x, float& y)
{
    const PursuitWorld::Links& l = PursuitWorld::GetLinks();
    return l.projectToFirstView != nullptr && l.projectToFirstView(point, x, y);
}

// The car of an active competitor with an active car.
bool CompetitorCar(const GameLogicModuleData* module, int32_t c, PursuitWorld::CarFacts& out)
{
    const Competitor* record = module != nullptr ? module->competitors.GetActive(c) : nullptr;
    if (record == nullptr || record->car == -1)
        return false;
    // The facts are written even when the car turns out to be inactive, so a caller must go by the
    // result and not by what is in out.
    out = PursuitWorld::ReadCar(record->car);
    return out.active != 0;
}

// The point's foot on the line through base along the owner's heading turned by degrees about
// the vertical axis.
Vector4 EdgePoint(const KoMathVPU::Matrix44& owner, float degrees, const Vector4& point)
{
    // A positive angle turns a heading along +z towards +x. With the owner at the origin, 10
    // degrees and the point (5, 0.5, 18), the direction is about (0.174, 0, 0.985) and the foot is
    // about (3.23, 0, 18.31).
    const float a = degrees * kPi / 180.0f;
    const Vector4& f = owner.rows[2];
    const Vector4 dir = Normalise3(Vector4{f.x * std::cos(a) + f.z * std::sin(a), f.y,
                                           -f.x * std::sin(a) + f.z * std::cos(a), 0.0f});
    const Vector4& base = owner.rows[3];
    // The dot product is a distance along the line only because dir has unit length.
    return Add(base, Scale(dir, Dot3(Sub(point, base), dir)));
}

// Looks a number up by its field name in a loaded record. A missing record, field or data block
// gives 0, which for a detection range means that nothing is ever within it. The stored type is
// not checked, so integer has to match the way the field is stored.
float RecordReal(const VastrelInstance* record, const char* name, bool integer)
{
    const VastrelFieldRecord* field = record != nullptr ? record->FindField(name) : nullptr;
    if (field == nullptr || !record->data)
        return 0.0f;
    const uint8_t* at = record->data.Get() + field->offset;
    if (integer)
    {
        // Copying the bytes avoids reading the raw data block through a pointer of another type,
        // and needs no alignment of the field.
        int32_t v = 0;
        std::memcpy(&v, at, sizeof v);
        return float(v);
    }
    float v = 0.0f;
    std::memcpy(&v, at, sizeof v);
    return v;
}

UISoundRequestManager* HudSounds(GameLogicModuleData* module)
{
    return module != nullptr ? GetUISoundRequestManager(module->uiManagers) : nullptr;
}

// A plain UI sound of the HUD's (no owner, at the origin, volume 1): its handle, none when it is
// refused or there are no sound requests.
int32_t PlayHudSound(UISoundRequestManager* sounds, const char* requester, uint64_t sound)
{
    int32_t handle = UISoundRequestManager::kNoHandle;
    if (sounds != nullptr)
        sounds->RequestSound(handle, requester, sound, 0, 0, 0, Vector4{0, 0, 0, 0}, 1.0f, -1, 1);
    return handle;
}
} // namespace status_hud_detail
using namespace status_hud_detail;

// ---- Felony bar ------------------------------------------------------------------------------

void PlayerStatusManager::UpdateFelonyBar(float value, bool ping)
{
    // Rounds down to a tenth: 0.25 gives 0.2, and both 0.31 and 0.39 give 0.3.
    const float q = std::floor(value * 10.0f) * 0.1f;
    if (ping)
    {
        // The step is measured between rounded values, so a slow climb from 0.31 to 0.39 is no
        // step. The tolerance lets a rise of exactly one tenth count although the float difference
        // may fall just short of 0.1.
        const float d = q - pursuitStartProgress;
        if (std::fabs(d - 0.1f) <= kStepTolerance || d > 0.1f)
        {
            const bool full = std::fabs(q - 1.0f) <= kStepTolerance;
            const bool wasFull = std::fabs(pursuitStartProgress - 1.0f) <= kStepTolerance;
            UISoundRequestManager* sounds = HudSounds(module);
            // kNoSound is itself positive as a signed number, so the sign test alone would take it
            // for a held handle.
            const bool held = pursuitSound != kNoSound && int32_t(pursuitSound) >= 0;
            if (full && !wasFull && !held)
            {
                // Only the full-bar sound keeps its handle. While it is held no further sound is
                // played here, and UpdatePursuitStartProgress lets it go. A refused request leaves
                // the field as it was, so a later jump to full can try again.
                const int32_t handle =
                    PlayHudSound(sounds, "Pursuit", UISoundRequestManager::kNumberedSound | kFullBarSound);
                if (handle != UISoundRequestManager::kNoHandle)
                    pursuitSound = uint32_t(handle);
            }
            else if (!held)
                PlayHudSound(sounds, "Pursuit", UISoundRequestManager::kNumberedSound | kStepSound);
            // Marks a step even when the held sound kept it silent. The flag stays up until
            // UpdatePursuitStartProgress next runs.
            pursuitStartIncreased = 1;
        }
    }
    // Stored without a ping and on a fall as well, so the next rise is measured from the level
    // last shown.
    pursuitStartProgress = q;
}

// Without a competitor the value goes to the local bar. For a remote competitor it goes to the
// local bar and, after a big enough change, to that player as well. For the local competitor it
// moves the bar only, and for anyone else it does nothing. None of these paths pings.
void PlayerStatusManager::ScriptUpdateFelonyBar(float value, int32_t competitor, bool withCompetitor)
{
    value = std::clamp(value, 0.0f, 1.0f);
    if (!withCompetitor || module == nullptr)
    {
        UpdateFelonyBar(value, false);
        return;
    }
    const CompetitorsManager& c = module->competitors;
    if (competitor >= 0 && competitor < kSlots && c.IsRemote(competitor))
    {
        // The recipient mask has eight bits, so a player outside 0 to 7 has no bit in it and is
        // sent nothing. Player 3 gives the mask 8.
        const Competitor* remote = c.GetActive(competitor);
        if (remote != nullptr && remote->player >= 0 && remote->player < 8 &&
            std::fabs(value - lastFelonySent[competitor]) > 0.1f)
        {
            FelonyBarUpdateMessage m;
            m.recipientMask = uint8_t(1u << remote->player);
            std::memcpy(m.payload, &value, sizeof value);
            SendGameLogicMessage(m);
            // Remembered only when a message goes out, so small changes add up. After 0.15 was
            // sent, 0.2 is held back, but 0.26 goes because it is 0.11 away from 0.15.
            lastFelonySent[competitor] = value;
        }
        UpdateFelonyBar(value, false);
    }
    else if (competitor != -1 && competitor == c.localIndex)
        UpdateFelonyBar(value, false);
}

// Keeps a cop's own report of the felony level. The sender's peer slot is mapped to a competitor,
// and a sender without one is dropped. The online poll in UpdatePursuitStartProgress later picks
// the value up.
void PlayerStatusManager::HandleFelonyBarUpdate(const NetworkMessage& message)
{
    const int32_t c = module != nullptr ? module->competitors.FindCompetitorByPlayer(int32_t(message.peerSlot)) : -1;
    if (!IsSlot(c))
        return;
    // The cast checks nothing at run time, so this handler may be given messages of this one type
    // only.
    const auto& m = static_cast<const FelonyBarUpdateMessage&>(message);
    float value = 0.0f;
    std::memcpy(&value, m.payload, sizeof value);
    // A value off the bar (or not a number) is no felony level.
    if (!(value >= 0.0f && value <= 1.0f))
        return;
    copValue[c] = value;
    // An age of 0 opens the window in which the poll counts this value.
    copAge[c] = 0.0f;
}

void PlayerStatusManager::ShowPursuitCooldown(bool show, float elapsed, float total)
{
    // Saved before the new state overwrites it, so that a change of state can be seen by comparing
    // the two fields.
    previousCooldownState = isInCooldown;
    isInCooldown = show ? 1 : 0;
    // With no total time the ratio is 1, which leaves the bar empty and avoids the division. For 3
    // s of 10 s the ratio is 0.3 and the bar 0.7.
    const float ratio = total != 0.0f ? elapsed / total : 1.0f;
    cooldownBar = std::clamp(1.0f - ratio, 0.0f, 1.0f);
    // The blue bar follows only while the cooldown is shown, whereas cooldownBar is filled in
    // either case.
    blueBar = isInCooldown != 0 ? cooldownBar : 0.0f;
    // The time left in microseconds, worked out in double because a float cannot hold large
    // microsecond counts exactly. Running over the total gives 0: 3 s of 10 s leaves 7000000.
    cooldownEscapeTime = int64_t(double(std::max(total - elapsed, 0.0f)) * 1000000.0);
}

// ---- Per frame -------------------------------------------------------------------------------

void PlayerStatusManager::UpdatePursuitStartProgress()
{
    // Cleared before any of the early returns, so a step flag never outlasts the next call.
    pursuitStartIncreased = 0;
    UISoundRequestManager* sounds = HudSounds(module);
    // A running main feedback sequence ends the held full-bar sound. This comes before the check
    // for a racer, so it happens for a local cop too, and the handle is forgotten even when there
    // is nothing to stop it with.
    if (module != nullptr && FeedbackSequences::IsMainRunning(module) && pursuitSound != kNoSound)
    {
        if (sounds != nullptr)
            sounds->StopSound(int32_t(pursuitSound), 0, 0.0f);
        pursuitSound = kNoSound;
    }
    const Competitor* local = module != nullptr ? module->competitors.GetLocalCompetitor() : nullptr;
    if (local == nullptr || local->isCop != 0)
        return;
    const NetworkModuleState* network =
        static_cast<const NetworkModuleState*>(GetModuleDirectory().GetInboxSlot(InboxSlot::NetworkHandle));
    if (network != nullptr && network->IsInOnlineGame())
    {
        // With the clock stopped dt is 0, so the poll timer stands still and the bar keeps its
        // value.
        const float dt = PursuitWorld::IsClockRunning() ? PursuitWorld::FrameSeconds() : 0.0f;
        pollTimer -= dt;
        if (pollTimer > 0.0f)
            return;
        pollTimer = kPollSeconds;
        const PursuitManager* pursuit = module->modes.pursuitManager;
        const PursuitRecord* record = pursuit != nullptr ? pursuit->GetLocalRecord() : nullptr;
        float progress = 0.0f;
        for (int32_t c = 0; c < kSlots; ++c)
        {
            if (!module->competitors.IsCop(c))
                continue;
            const bool pursuing = record != nullptr && record->HasPursuer(c);
            copAge[c] += dt;
            // Only a change in who is chasing writes a value here. Otherwise the level a cop last
            // reported by message stays in place from poll to poll.
            if (pursuing != (copLastState[c] != 0))
            {
                copValue[c] = pursuing ? 1.0f : 0.0f;
                // Starting below zero gives this value half a second of age more than a reported
                // one, which starts at 0.
                copAge[c] = -0.5f;
                copLastState[c] = pursuing ? 1 : 0;
            }
            // The highest level among the cops still inside the window wins, and with none inside
            // it the bar drops to 0.
            if (copAge[c] <= kFelonyWindowSeconds)
                progress = std::max(progress, copValue[c]);
        }
        // Written directly and not through UpdateFelonyBar, so online the bar makes no sound and
        // raises no step flag.
        pursuitStartProgress = std::floor(progress * 10.0f) * 0.1f;
        return;
    }
    // Offline the reporter's new cop closes in; until the reporter tells of one the bar is empty.
    const PursuitReporter* reporter =
        module != nullptr && module->modes.currentMode != nullptr ? &module->modes.currentMode->GetReporter() : nullptr;
    if (reporter != nullptr && reporter->HasNewCop())
    {
        KoMathVPU::Vector4 distance{};
        reporter->GetNewCopDistance(distance);
        // The bar is full at 110 or nearer and empty from 300 on. A distance of 205 gives 1 - 95 /
        // 190 = 0.5.
        UpdateFelonyBar(std::clamp(1.0f - (distance.x - 110.0f) / 190.0f, 0.0f, 1.0f), true);
    }
    else
        pursuitStartProgress = 0.0f;
}

void PlayerStatusManager::UpdateDetectionRanges()
{
    const PursuitManager* pursuit = module != nullptr ? module->modes.pursuitManager : nullptr;
    const VastrelInstance* record = pursuit != nullptr ? pursuit->GetRuleParameters() : nullptr;
    // Without rule parameters the ranges keep their last values.
    if (record == nullptr)
        return;
    // The two radii are stored differently, one as a float and the other as an integer, so the
    // flag has to change with the name. Which one applies depends on the state ShowPursuitCooldown
    // left.
    pursuitRadius = isInCooldown != 0 ? RecordReal(record, "CooldownRadius", false)
                                      : RecordReal(record, "PursuitRadius", true);
    helicopterDetectionRange = RecordReal(record, "HelicopterDetectionRange", false);
    roadblockDetectionRange = RecordReal(record, "RoadblockDetectionRange", false);
}

// True when neither a helicopter nor a roadblock has the competitor in range. The comparison is
// strict, so a car exactly at the range is outside. A weapon whose distance cannot be told does
// not count, and with the cooldown option off the answer is false wherever the car is.
bool PlayerStatusManager::IsOutsideWeaponDetection(int32_t c) const
{
    const PursuitManager* pursuit = module != nullptr ? module->modes.pursuitManager : nullptr;
    if (pursuit == nullptr || pursuit->options.cooldownEnabled == 0)
        return false;
    const WeaponsManager* weapons = module != nullptr ? module->modes.weaponsManager : nullptr;
    float distance = 0.0f;
    if (weapons != nullptr && weapons->GetDistanceToWeapon(c, kHelicopterType, distance) != nullptr &&
        distance < helicopterDetectionRange)
        return false;
    if (weapons != nullptr && weapons->GetDistanceToWeapon(c, kRoadblockType, distance) != nullptr &&
        distance < roadblockDetectionRange)
        return false;
    return true;
}

// ---- Lock-on and maps ------------------------------------------------------------------------

PlayerLockOnData* PlayerStatusManager::GetScanOf(int32_t c)
{
    return IsSlot(c) ? &lockOn[c] : nullptr;
}

const PlayerLockOnData* PlayerStatusManager::GetScanOfLocalPlayer() const
{
    const int32_t local = LocalIndex();
    // Needed because an idle entry's target is also -1: without this return a missing local player
    // would match the first idle scan.
    if (local == -1)
        return nullptr;
    for (const PlayerLockOnData& entry : lockOn)
        if (entry.target == local)
            return &entry;
    return nullptr;
}

void PlayerStatusManager::SetMapParameters(int32_t index, float distance, float angle)
{
    // Index 0 is the main map and 1 the mini map. Other indices return before anything is written.
    MiniMapData& map = index == 1 ? miniMap : mainMap;
    if (index != 0 && index != 1)
        return;
    map.cameraDistance = distance;
    map.cameraProjectionAngle = angle;
    // Freezes the look-at point where it is, since UpdateMapLookAt passes over a fixed map until
    // ResetMapParameters brings the defaults back.
    map.lookAtFixed = 1;
}

void PlayerStatusManager::ResetMapParameters(int32_t index)
{
    // Every index but 1 resets the main map. The whole record is replaced, so tracking of the
    // local car resumes as well.
    if (index == 1)
        miniMap = MiniMapData::MiniMapDefaults();
    else
        mainMap = MiniMapData::MainMapDefaults();
}

void PlayerStatusManager::UpdateMapLookAt()
{
    PursuitWorld::CarFacts car;
    const bool tracked = module != nullptr && CompetitorCar(module, module->competitors.localIndex, car);
    for (MiniMapData* map : {&mainMap, &miniMap})
        if (map->lookAtFixed == 0)
            map->cameraLookAt = tracked ? car.transform.rows[3] : Vector4{};
}

// Finds the point aimed at, projects it, places the leading marker according to whether the local
// player scans or is scanned, and converts both markers to HUD units. Each call starts again from
// zero, so the stored HUD values are not carried into the next conversion of the target marker.
void PlayerStatusManager::UpdateLockOnScreen(PlayerLockOnData& entry)
{
    const float previousOutX = entry.outTargetX;
    entry.targetX = entry.targetY = entry.outTargetX = entry.outTargetY = 0.0f;
    const int32_t local = LocalIndex();
    PursuitWorld::CarFacts targetCar;
    Vector4 aim{};
    if (entry.target >= 0 && entry.target < kSlots && CompetitorCar(module, entry.target, targetCar))
        aim = CarPoint(targetCar.transform, 0.0f, 0.5f, -2.0f);
    else if (entry.targetIsHelicopter != 0)
    {
        const WeaponsManager* weapons = module != nullptr ? module->modes.weaponsManager : nullptr;
        const Weapon* helicopter = weapons != nullptr ? weapons->FindWeaponOfType(kHelicopterType) : nullptr;
        if (helicopter != nullptr)
            helicopter->GetPosition(aim);
        else
        {
            aim = Vector4{};
            entry.targetIsHelicopter = 0;
        }
    }
    // Nothing to aim at clears the scan in the same update. Both markers stay at 0, which the
    // conversion below turns into the middle of the HUD.
    if (std::fabs(aim.x) <= kNoAim && std::fabs(aim.y) <= kNoAim && std::fabs(aim.z) <= kNoAim)
    {
        entry.target = -1;
        entry.targetInArea = 0;
    }
    else
    {
        float x = 0.0f, y = 0.0f;
        if (!Project(aim, x, y))
        {
            // A view-space x and y of -2 lands at (-640, 1080) without extra display bounds, which
            // is off a 1280 by 720 HUD. When the local player is the one scanned, only y moves, to
            // 180.
            if (entry.target != -1 && entry.target == local)
                entry.targetY = 0.5f;
            else
                entry.targetX = entry.targetY = -2.0f;
        }
        else
        {
            entry.targetX = x;
            entry.targetY = y;
            PursuitWorld::CarFacts ownerCar;
            const bool ownerHasCar = CompetitorCar(module, int32_t(entry.owner), ownerCar);
            if (local != -1 && int32_t(entry.owner) == local && ownerHasCar)
            {
                // The leading marker starts near the middle of a line from 4 units behind the
                // scanning car to the aim, pushed 3 units forward, and slides on to the aim as
                // progress goes from 0 to 1.
                const Vector4 o = CarPoint(ownerCar.transform, 0.0f, 0.0f, -4.0f);
                const Vector4 m = Add(Scale(Add(o, aim), 0.5f), Scale(Normalise3(Sub(aim, o)), 3.0f));
                const Vector4 s = Add(m, Scale(Sub(aim, m), entry.progress));
                float sx = 0.0f, sy = 0.0f, ax = 0.0f, ay = 0.0f, bx = 0.0f, by = 0.0f;
                // All three points must be in view. If one is not, the marker stays at 0.
                const bool projected = Project(s, sx, sy) &&
                                       Project(EdgePoint(ownerCar.transform, -entry.scanHalfAngle, aim), ax, ay) &&
                                       Project(EdgePoint(ownerCar.transform, entry.scanHalfAngle, aim), bx, by);
                if (projected && entry.hideLeadingMarker == 0)
                {
                    // Limits the marker to whichever scan edge projects further right, so it
                    // cannot run past the scan area on that side.
                    entry.outTargetX = std::min(sx, std::max(ax, bx));
                    entry.outTargetY = sy;
                }
            }
            else if (local != -1 && entry.target == local && ownerHasCar)
            {
                const Vector4 p = ownerCar.transform.rows[3];
                const Vector4 f = ownerCar.transform.rows[2];
                // How far ahead of the scanning car the target lies along its heading. A negative
                // value means behind it, which takes hasTarget away further down.
                const float along = Dot3(Sub(aim, p), f);
                Vector4 e = Add(p, Scale(f, along));
                // A good target draws the point from the heading line towards the aim, by the
                // share that progress gives.
                if (entry.targetIsGood != 0)
                    e = Add(e, Scale(Sub(aim, e), entry.progress));
                float ex = 0.0f, ey = 0.0f;
                if (!Project(e, ex, ey))
                {
                    entry.outTargetX = previousOutX;
                    entry.hasTarget = 0;
                }
                else
                {
                    // The sideways offset is scaled down strongly, and the target's own x is added
                    // below, so the marker stays close to the target. A projected 0.025 adds only
                    // 0.000125.
                    entry.outTargetX = std::clamp(ex * 0.005f, -0.5f, 0.5f);
                    entry.outTargetY = ey;
                }
                entry.outTargetX += entry.targetX;
                if (along < 0.0f)
                    entry.hasTarget = 0;
            }
        }
    }
    float left = 0.0f, right = 0.0f;
    const PursuitWorld::Links& l = PursuitWorld::GetLinks();
    if (l.getHorizontalDisplayBounds != nullptr)
        l.getHorizontalDisplayBounds(left, right);
    // Maps -1 to 1 onto 1280 by 720 with y pointing down, then stretches x to reach from left to
    // 1280 + right. An x of 0.05 gives 672, and with bounds of -100 and 100 it gives -100 + 672 *
    // 1480 / 1280 = 677.
    auto toHud = [&](float& hx, float& hy)
    {
        const float x1 = (hx + 1.0f) * 640.0f;
        hy = 720.0f - (hy + 1.0f) * 360.0f;
        hx = left + x1 * (right + 1280.0f - left) / 1280.0f;
    };
    toHud(entry.targetX, entry.targetY);
    toHud(entry.outTargetX, entry.outTargetY);
}

// ---- Weapon HUD ------------------------------------------------------------------------------

namespace status_hud_detail
{
const WeaponsManager* Weapons(const GameLogicModuleData* module)
{
    return module != nullptr ? module->modes.weaponsManager : nullptr;
}

// Type 0 is no weapon, which is why the loops over types start at 1.
bool IsType(uint32_t type)
{
    return type >= 1 && type <= PlayerStatusManager::kLastWeaponType;
}
} // namespace status_hud_detail

void PlayerStatusManager::ResetWeaponAvailability()
{
    for (int32_t c = 0; c < kSlots; ++c)
        for (uint32_t t = 0; t < kWeaponTypes; ++t)
        {
            rechargeLevel[c][t] = 0.0f;
            weaponCount[c][t] = 0;
            firstChargeTime[c][t] = 0.0f;
            firstChargeDone[c][t] = 0;
            readySoundPending[c][t] = 0;
        }
    for (uint32_t t = 0; t < kWeaponTypes; ++t)
    {
        displayBaseline[t] = 0.0f;
        weaponRecharge[t] = 0.0f;
        totalCount[t] = 0;
    }
    hasHadAWeapon = 0;
    // Stops UpdateWeaponHud until the weapon HUD is enabled again.
    weaponsEnabled = 0;
}

// Takes a competitor's counts and first charges from the weapons manager. It adds to totalCount,
// so it belongs after ResetWeaponAvailability and once for each competitor.
void PlayerStatusManager::SetupWeaponAvailability(int32_t c)
{
    const WeaponsManager* weapons = Weapons(module);
    if (!IsSlot(c) || weapons == nullptr)
        return;
    for (uint32_t t = 1; t <= kLastWeaponType; ++t)
    {
        if (weapons->IsTypeDisabled(t))
        {
            rechargeLevel[c][t] = 0.0f;
            continue;
        }
        const int32_t count = weapons->GetAvailableCount(c, t);
        const float initial = weapons->GetInitialCharge(c, t);
        weaponCount[c][t] = count;
        firstChargeTime[c][t] = initial;
        // A weapon that is held and has no initial charge is ready at once. Otherwise
        // UpdateWeaponHud charges it from 0.
        rechargeLevel[c][t] = count > 0 && initial == 0.0f ? 1.0f : 0.0f;
        totalCount[t] += uint32_t(count > 0 ? count : 0);
    }
}

void PlayerStatusManager::ConsumeWeapon(int32_t c, uint32_t type)
{
    if (!IsSlot(c) || !IsType(type))
        return;
    --weaponCount[c][type];
    // An empty level makes UpdateWeaponHud charge again, provided that some of the weapon are
    // left.
    rechargeLevel[c][type] = 0.0f;
}

bool PlayerStatusManager::IsWeaponTypeOnScene(uint32_t type) const
{
    const WeaponsManager* weapons = Weapons(module);
    return (type == kHelicopterType || type == kRoadblockType) && weapons != nullptr && weapons->IsTypeOnScene(type);
}

bool PlayerStatusManager::HasWeapon(int32_t c, uint32_t type) const
{
    if (!IsSlot(c) || !IsType(type))
        return false;
    return weaponCount[c][type] > 0 || std::fabs(rechargeLevel[c][type] - 1.0f) <= kStepTolerance;
}

bool PlayerStatusManager::HasAnyWeapon() const
{
    const int32_t local = LocalIndex();
    if (!IsSlot(local))
        return false;
    for (uint32_t t = 1; t <= kLastWeaponType; ++t)
        if (weaponCount[local][t] > 0 || weaponRecharge[t] > 0.0f)
            return true;
    return false;
}

int64_t PlayerStatusManager::GetWeaponTimer(uint32_t type) const
{
    const WeaponsManager* weapons = Weapons(module);
    float remaining = 0.0f, full = 0.0f;
    // INT64_MIN stands for no live weapon of the local player, so a timer that has reached 0 can
    // still be told apart.
    if (weapons == nullptr || !IsType(type) || !weapons->GetLiveLifetime(LocalIndex(), type, remaining, full))
        return INT64_MIN;
    return int64_t(double(remaining) * 1000000.0);
}

// Charges every competitor's weapons first, then derives the local player's display from those
// levels, so the display shows this frame's charge and not the last one's.
void PlayerStatusManager::UpdateWeaponHud()
{
    const int32_t local = LocalIndex();
    const WeaponsManager* weapons = Weapons(module);
    if (weaponsEnabled == 0 || local == -1 || weapons == nullptr)
        return;
    const float dt = PursuitWorld::IsClockRunning() ? PursuitWorld::FrameSeconds() : 0.0f;
    UISoundRequestManager* sounds = HudSounds(module);
    const CompetitorsManager& competitors = module->competitors;
    for (int32_t c = 0; c < kSlots; ++c)
    {
        PursuitWorld::CarFacts car;
        if (!CompetitorCar(module, c, car))
            continue;
        for (uint32_t t = 1; t <= kLastWeaponType; ++t)
        {
            if (weaponCount[c][t] < 1)
                continue;
            const bool blocked = IsWeaponTypeOnScene(t);
            float& level = rechargeLevel[c][t];
            if (level >= 1.0f)
            {
                // A weapon that became ready while its type was blocked sounds once, in the first
                // update after the block has gone.
                if (readySoundPending[c][t] != 0 && !blocked)
                {
                    PlayHudSound(sounds, "Hud", weapons->GetHudSound(t));
                    readySoundPending[c][t] = 0;
                }
                continue;
            }
            // The initial charge time applies until the first charge is complete. After that the
            // weapons manager's recharge time is used.
            const float t0 = firstChargeTime[c][t] > 0.0f && firstChargeDone[c][t] == 0
                                 ? firstChargeTime[c][t]
                                 : weapons->GetRecharge(c, t);
            if (!(t0 > 0.0f))
                continue;
            // Comparing the seconds left before and after the step makes each warning fire only in
            // the update that crosses its threshold. A 4 s charge in steps of 0.25 s goes from
            // 3.75 to 3.5 and so passes 3.7 once.
            const float before = (1.0f - level) * t0;
            level = std::min(level + dt / t0, 1.0f);
            const float after = (1.0f - level) * t0;
            if (level >= 1.0f)
                firstChargeDone[c][t] = 1;
            // Rewritten with each step, so what counts is whether the type was blocked when the
            // charge became full.
            readySoundPending[c][t] = blocked ? 1 : 0;
            if (c == local && before > kReadyWarningSeconds && after <= kReadyWarningSeconds && !blocked)
                PlayHudSound(sounds, "Hud", weapons->GetHudSound(t));
            if (competitors.IsAI(c) && competitors.IsCop(c) && before > kAICallSeconds && after <= kAICallSeconds)
            {
                const uint32_t call = t == WeaponType::CopEMP          ? kEmpCallSpeech
                                      : t == WeaponType::CopSpikeStrip ? kSpikeStripCallSpeech
                                                                       : 0;
                if (call != 0)
                {
                    ManagerCallLog::Record("Speech", "PlaySpeech", uint64_t(call) << 8 | uint32_t(c & 0xF) << 4 | 0xF);
                    module->speechEvents.PlaySpeech(call, c, -1, 0);
                }
            }
        }
    }
    for (uint32_t t = 1; t <= kLastWeaponType; ++t)
    {
        float remaining = 0.0f, full = 0.0f;
        if (weapons->GetLiveLifetime(local, t, remaining, full))
        {
            // While the weapon is live the display shows the share of its lifetime left, and the
            // baseline of -1 records that it was live.
            weaponRecharge[t] = remaining / full;
            displayBaseline[t] = -1.0f;
            continue;
        }
        const float level = rechargeLevel[local][t];
        if (displayBaseline[t] < 0.0f)
            displayBaseline[t] = level;
        // Once the live weapon has gone, the display starts again at 0 from the charge reached by
        // then: with a baseline of 0.25, a level of 0.625 shows 0.5. From 0.99 on it shows full,
        // which also avoids dividing by zero.
        weaponRecharge[t] = displayBaseline[t] < 0.99f ? (level - displayBaseline[t]) / (1.0f - displayBaseline[t]) : 1.0f;
    }
    weaponCooldownTime = std::max(0.0f, weaponCooldownTime - dt);
    for (uint32_t t = 1; t <= kLastWeaponType; ++t)
        if (weaponCount[local][t] > 0 || weaponRecharge[t] > 0.0f)
            hasHadAWeapon |= 1;
}
