// The EMP: scan, lock, countdown and the shot.
#include <algorithm>
#include <cmath>

#include "gamelogic/game_logic_messages.h"
#include "gamelogic/pursuit/helicopter_weapon.h"
#include "gamelogic/pursuit/weapons/weapon.h"
#include "gamelogic/pursuit/weapons/weapon_class_support.h"
#include "gamelogic/pursuit/weapons/weapon_class_world.h"
#include "gamelogic/pursuit/weapons/weapons_manager.h"
#include "gamelogic/game_logic_module_ui.h"
#include "gamelogic/pursuit/feedback_sequences.h"
#include "ui/managers/ui_sound_request_manager.h"

using namespace WeaponClassSupport;

namespace emp_weapon_detail
{
constexpr float kDegreesToRadians = 3.14159265358979323846f / 180.0f;
// Stands for no competitor. The target field is unsigned, so the code casts it back to int32_t
// before comparing it with this value.
constexpr int32_t kNone = -1;
} // namespace emp_weapon_detail
using namespace emp_weapon_detail;

// Clears the state of the whole shot. The sound handles are overwritten, not stopped, so an object
// used again must pass through Release first or a playing sound loses its handle.
void EmpWeapon::Init(GameLogicModuleData* owner_, const DovResource::THandle& definitionHandle,
                     const WeaponRequest& request, uint32_t id)
{
    Weapon::Init(owner_, definitionHandle, request, id);
    fired = localWasTarget = helicopterLock = ownerDisabled = cancelled = targetedLocal = 0;
    showLockOn = 1;
    scanSound = lockSound = missSound = kNoSound;
    // Gives Update a valid value to restore if a feedback sequence is already running before the
    // first countdown step.
    savedLifetime = lifetime;
    if (!IsOwnerLocal())
        return;
    if (PlayerStatusManager* s = Status(module))
        s->isEMPOwner = 1;
    if (IsHere(module, int32_t(owner)))
    {
        PlaySound(scanSound, GetPresentation().ClassSound(0), false);
        StartEffectSequence(0, false);
    }
}

// Takes back what the EMP wrote to the shared player status and the owner's lock-on record. The
// base Release runs first, yet module and owner are read afterwards, so it must leave both in
// place.
void EmpWeapon::Release()
{
    Weapon::Release();
    PlayerStatusManager* s = Status(module);
    if (localWasTarget != 0)
    {
        // showLockOn is 0 only after a miss; after a hit this step leaves the victim flag as it
        // stands.
        if (showLockOn == 0 && s != nullptr)
            s->isEMPVictim = 0;
        localWasTarget = 0;
        if (s != nullptr)
            s->isUnderEMPFire = 0;
    }
    if (IsOwnerLocal() && s != nullptr)
        s->isEMPOwner = 0;
    ResetOwnerRecord();
    if (module != nullptr && sequence != 0)
        FeedbackSequences::StopWeaponSequence(module, int32_t(sequence));
    sequence = 0;
    sequenceDetached = 0;
    StopSound(scanSound);
    StopSound(lockSound);
    StopSound(missSound);
}

// The handle is passed by reference and cleared even when nothing could be stopped, so calling
// this again for the same sound does nothing.
void EmpWeapon::StopSound(int32_t& handle)
{
    UISoundRequestManager* sounds = module != nullptr ? GetUISoundRequestManager(module->uiManagers) : nullptr;
    if (IsSoundHandle(handle) && sounds != nullptr)
        sounds->StopSound(handle, 0, 0.0f);
    handle = kNoSound;
}

PlayerLockOnData* EmpWeapon::OwnerRecord() const
{
    PlayerStatusManager* s = Status(module);
    return s != nullptr ? s->GetScanOf(int32_t(owner)) : nullptr;
}

void EmpWeapon::ResetOwnerRecord() const
{
    // Centre (720, 360), every flag clear, no target, no progress; the owner stays.
    if (PlayerLockOnData* r = OwnerRecord())
        r->Reset();
}

// Sets the time left only where the owner is run here or the local player is the target. The
// second test reads target, so a new target has to be stored before this call.
void EmpWeapon::SetCountdown(float seconds)
{
    const int32_t local = LocalCompetitor(module);
    if (IsHere(module, int32_t(owner)) || (local != kNone && int32_t(target) == local))
        lifetime = seconds;
}

// Messages name a target by player number, while target holds a competitor index. A negative
// number clears the target.
void EmpWeapon::HandleEmpUpdate(int32_t targetPlayer)
{
    const int32_t c = targetPlayer >= 0 && module != nullptr ? module->competitors.FindCompetitorByPlayer(targetPlayer)
                                                             : kNone;
    target = uint32_t(c);
}

// Compares the cosine of the angle between the car's forward axis and the line to the helicopter
// with that of the holding cone, measured from the car itself without kConeOffset. At 25 m aside
// and 100 m ahead the cosine is 0.970, above cos 17.5 = 0.954, and the distance of 103 m is within
// 110 m, so it qualifies.
bool EmpWeapon::CanTargetHelicopter() const
{
    const Weapon* helicopter = manager != nullptr ? manager->FindWeaponOfType(WeaponType::Helicopter) : nullptr;
    if (helicopter == nullptr || Present(module, int32_t(owner)) == nullptr || IsCop(module, int32_t(owner)))
        return false;
    const PursuitWorld::CarFacts car = CarFactsOf(module, int32_t(owner));
    Vector4 at{};
    helicopter->GetPosition(at);
    const Vector4 d = Between(at, car.transform.rows[3]);
    const Vector4& forward = car.transform.rows[2];
    const float along = Dot3Of(d, forward);
    const float lengths = std::sqrt(Dot3Of(d, d)) * std::sqrt(Dot3Of(forward, forward));
    // Rejects a helicopter behind the car and also keeps the division below from having a zero
    // divisor.
    if (along <= 0.0f || lengths <= 0.0f)
        return false;
    return along / lengths > std::cos(kHoldingDegrees * kDegreesToRadians) && std::sqrt(Dot3Of(d, d)) < HoldingRange();
}

// Ends the scan sound in any case, but plays the lock sound only if the local player is owner or
// target. During acquisition the new target is not stored yet, so a local victim hears it through
// the later call in Update.
void EmpWeapon::StartLockSound()
{
    StopSound(scanSound);
    const int32_t local = LocalCompetitor(module);
    if (IsHere(module, int32_t(owner)) && local != kNone && (int32_t(owner) == local || int32_t(target) == local))
        PlaySound(lockSound, GetPresentation().ClassSound(1), false);
}

bool EmpWeapon::IsTargetInHoldingCone() const
{
    return module != nullptr && module->drivingFacts.IsTargetInCone(int32_t(owner), int32_t(target), kHoldingDegrees,
                                                                    HoldingRange(), kConeOffset);
}

// Runs in a fixed order: acquire, warn the victim, end or hold the countdown, fill the lock-on
// record, then fire once lifetime reaches zero. The time step is unused because lifetime is not
// counted down here.
void EmpWeapon::Update(float)
{
    FollowSound();
    if (module == nullptr)
        return;
    const int32_t self = int32_t(owner);
    const int32_t local = LocalCompetitor(module);
    const bool ownerHere = IsHere(module, self);
    const WeaponClassWorld::Links& world = WeaponClassWorld::GetLinks();
    PlayerStatusManager* status = Status(module);

    // Acquisition.
    if (ownerHere && fired == 0 && int32_t(target) == kNone && helicopterLock == 0)
    {
        int32_t candidate = module->drivingFacts.FindTargetInCone(self, kAcquisitionDegrees, AcquisitionRange(), kConeOffset);
        // For the local owner a helicopter goes before any car. The lock is not dropped again,
        // since this block is skipped once it is set, and candidate stays kNone so that no target
        // message goes out.
        if (self == local && CanTargetHelicopter())
        {
            StartLockSound();
            SetCountdown(kCountdown);
            helicopterLock = 1;
            candidate = kNone;
        }
        else
        {
            helicopterLock = 0;
            if (candidate != kNone && (!IsCarActive(module, candidate) || IsCarWreckedOrDisabled(module, candidate)))
                candidate = kNone;
        }
        if (candidate != int32_t(target))
        {
            StartLockSound();
            const Competitor* c = Present(module, candidate);
            EMPUpdateMessage m;
            m.recipientMask = 0xFF;
            m.entity = uint32_t(c != nullptr ? c->player : -1);
            SendGameLogicMessage(m);
            if (candidate != kNone && candidate == local && IsCop(module, candidate) != IsCop(module, self))
                module->speechEvents.PlaySpeech(IsCop(module, local) ? kTargetedCopSpeech : kTargetedRacerSpeech, self,
                                                candidate, 0);
            // Stored before SetCountdown, which reads target to decide whether this machine keeps
            // the countdown.
            target = uint32_t(candidate);
            SetCountdown(kCountdown);
        }
    }

    // Only an EMP that targets the local player, or has just stopped doing so, writes the flag:
    // another EMP's update in the same frame does not clear it.
    const bool victim = local != kNone && int32_t(target) == local;
    if (status != nullptr && (victim || targetedLocal != 0))
        status->isEMPVictim = victim ? 1 : 0;
    targetedLocal = victim ? 1 : 0;
    // Runs once per EMP, because localWasTarget is only raised further down. On the victim's
    // machine it starts the lock sound, the sequence and a countdown of its own.
    if (victim && localWasTarget == 0)
    {
        StartLockSound();
        StartEffectSequence(0, false);
        SetCountdown(kCountdown);
    }

    // A copy that concerns nobody here is set back to this value in every update, so it cannot run
    // out and fire by itself.
    if (!ownerHere && !victim)
        lifetime = kCopySeconds;

    if (ownerHere)
    {
        if (int32_t(target) != kNone && Present(module, int32_t(target)) == nullptr)
        {
            ResetOwnerRecord();
            target = uint32_t(kNone);
            lifetime = 0.0f;
        }
        if (IsCarWreckedOrDisabled(module, self))
        {
            lifetime = 0.0f;
            ownerDisabled = 1;
        }
        const auto pending = [&](int32_t c) { return c != kNone && world.hasPendingEvent != nullptr && world.hasPendingEvent(c); };
        if (pending(int32_t(target)) || pending(self))
        {
            lifetime = 0.0f;
            target = uint32_t(kNone);
        }
        // While a main feedback sequence runs, the time lost since the last update is given back:
        // saved 1.0, lowered to 0.5, restored to 1.0. A disabled owner or a fired shot is left
        // out, so the forced zero and the display time still take effect.
        if (ownerDisabled == 0 && fired == 0)
        {
            if (FeedbackSequences::IsMainRunning(module))
                lifetime = savedLifetime;
            savedLifetime = lifetime;
        }
    }

    if (fired == 0 && local != kNone && (self == local || int32_t(target) == local))
        RestartEffectSequence();

    // Stays set even if the target changes later, so the under-fire flag lasts until Release
    // clears it.
    localWasTarget = uint8_t(localWasTarget | (victim ? 1 : 0));
    if (status != nullptr && localWasTarget != 0)
        status->isUnderEMPFire = 1;

    if (PlayerLockOnData* r = OwnerRecord())
    {
        if (showLockOn == 0 || (self != local && int32_t(target) != local))
            r->active = 0;
        else if (int32_t(target) != kNone || helicopterLock != 0)
        {
            // With 1 s left of 5, progress is (5 - 1) * 0.2 = 0.8. The clamps below are needed
            // because a lifetime above 5 gives a negative value and the leading factor can push
            // the result past 1.
            const float p = fired != 0 ? 1.0f : (kCountdown - lifetime) * 0.2f;
            r->progress = std::clamp(p, 0.0f, 1.0f);
            r->leadingProgress = std::clamp(kLeadingFactor * p, 0.0f, 1.0f);
            r->hasTarget = 1;
            r->active = 1;
            r->owner = owner;
            r->target = int32_t(target);
            r->fired = fired;
            r->targetIsHelicopter = helicopterLock;
            r->scanHalfAngle = kHoldingDegrees;
            if (helicopterLock != 0)
            {
                const Weapon* helicopter = manager != nullptr ? manager->FindWeaponOfType(WeaponType::Helicopter) : nullptr;
                Vector4 at{};
                if (helicopter != nullptr)
                    helicopter->GetPosition(at);
                r->targetIsGood = CanTargetHelicopter() ? 1 : 0;
                r->hideLeadingMarker =
                    helicopter == nullptr ||
                            std::sqrt(DistanceSquaredOf(at, CarPosition(module, self))) >= HoldingRange()
                        ? 1
                        : 0;
            }
            else
            {
                r->targetIsGood = IsTargetInHoldingCone() ? 1 : 0;
                r->hideLeadingMarker =
                    module->drivingFacts.GetCompetitorDistance(self, int32_t(target)).x > HoldingRange() ? 1 : 0;
                // A wrecked target also ends the EMP. It raises ownerDisabled as well, which is
                // what makes Fire reject the hit.
                if (IsCarWreckedOrDisabled(module, int32_t(target)))
                {
                    lifetime = 0.0f;
                    ownerDisabled = 1;
                }
            }
            r->doLockedOnFlash = r->targetIsGood != 0 && p > kFlashProgress ? 1 : 0;
        }
        else
            r->active = 0;
        if (status != nullptr)
            status->UpdateLockOnScreen(*r);
    }

    // Placed after the countdown hold, so a running feedback sequence cannot restore the lifetime
    // zeroed here.
    if (ownerHere && status != nullptr && status->IsHitByEMP(self))
    {
        lifetime = 0.0f;
        cancelled = 1;
    }

    if (lifetime <= 0.0f)
        Fire();
}

// Settles the result once, testing the cone at this moment and not at lock time. Except for the
// helicopter case, it then gives the EMP kShownSeconds more; when those run out Update calls it
// again and the fired check returns early, so nothing is reported twice.
void EmpWeapon::Fire()
{
    const int32_t self = int32_t(owner);
    const bool ownerHere = IsHere(module, self);
    const bool hit = cancelled == 0 && ownerDisabled == 0 && int32_t(target) != kNone && IsTargetInHoldingCone();
    PlayerLockOnData* r = OwnerRecord();
    if (hit && r != nullptr)
        r->active = r->hasTarget = r->hideLeadingMarker = r->targetIsGood = 0;
    if (sequence != 0)
        FeedbackSequences::StopWeaponSequence(module, int32_t(sequence));
    sequence = 0;
    if (fired != 0)
        return;
    // The hit is reported by the machine on which the target is not remote. An owner with a remote
    // target only shows the result, in a later branch.
    if (hit && !IsRemote(module, int32_t(target)))
    {
        showLockOn = 1;
        ReportHit(true, int32_t(target));
        SetCountdown(kShownSeconds);
    }
    else if (CanTargetHelicopter() && ownerHere)
    {
        showLockOn = 1;
        // No display time follows a helicopter hit, unlike the other outcomes.
        lifetime = 0.0f;
        auto* helicopter =
            manager != nullptr ? static_cast<HelicopterWeapon*>(manager->FindWeaponOfType(WeaponType::Helicopter)) : nullptr;
        if (helicopter != nullptr)
        {
            // The machine that flies it reacts: this one, or the pilot's told by message.
            const Competitor* pilot = Present(module, helicopter->Owner());
            // The mask has eight bits, one per player, hence the range check: player 4 gives 1 <<
            // 4 = 16.
            if (pilot != nullptr && !module->competitors.IsRemote(helicopter->Owner()))
                helicopter->HitByEmp();
            else if (IsOnline() && pilot != nullptr && pilot->player >= 0 && pilot->player < 8)
            {
                HelicopterEMPedMessage m;
                m.recipientMask = uint8_t(1u << pilot->player);
                SendGameLogicMessage(m);
            }
        }
        module->speechEvents.PlaySpeech(kHelicopterSpeech, self, -1, 0);
        const WeaponClassWorld::Links& world = WeaponClassWorld::GetLinks();
        if (IsOwnerLocal() && world.creditBounty != nullptr)
            world.creditBounty(kHelicopterBounty);
    }
    else if (hit && IsOwnerLocal())
    {
        showLockOn = 1;
        SetCountdown(kShownSeconds);
    }
    else
    {
        if (ownerHere && !hit)
            PlaySound(missSound, GetPresentation().ClassSound(2), false);
        // Makes the next Update switch the lock-on record off and lets Release clear the victim
        // flag.
        showLockOn = 0;
        SetCountdown(kShownSeconds);
        if (ownerHere)
        {
            if (sequence != 0)
                FeedbackSequences::StopWeaponSequence(module, int32_t(sequence));
            sequence = 0;
            // Only the owner's machine reports a miss, so the copies stay silent.
            ReportHit(false, int32_t(target));
        }
    }
    fired = 1;
}
