// The reporter's weapon scenes: the introduction of an opponent's weapon the player has never
// seen, the view of a weapon hit the local player scored, and the cops' speech when they sight a
// racer's spike strip.
#include <cmath>

#include "animation/runtime/geometry.h"
#include "ui/managers/ui_sound_request_manager.h"
#include "gamelogic/game_logic_module_ui.h"
#include "gamelogic/competitor_services.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/hud/hud_world.h"
#include "gamelogic/hud/pursuit_reporter.h"
#include "gamelogic/pursuit/helicopter_weapon.h"
#include "gamelogic/pursuit/role_world.h"
#include "gamelogic/pursuit/weapon_event_handler.h"
#include "gamelogic/pursuit/weapons/weapon.h"
#include "gamelogic/pursuit/weapons/weapons_manager.h"
#include "gamelogic/pursuit/feedback_sequences.h"

namespace
{
using KoMathVPU::Vector4;

// The up direction for the look-at matrices below; w is 0 because it is a direction and not a
// point.
const Vector4 kUp{0.0f, 1.0f, 0.0f, 0.0f};

Vector4 Between(const Vector4& from, const Vector4& to) { return {to.x - from.x, to.y - from.y, to.z - from.z, 0.0f}; }
float DotOf(const Vector4& a, const Vector4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Reads the car anew at each call. A null competitor or a car index of -1 gives a default
// CarState, so no read is made with an invalid index.
CompetitorServices::CarState CarOf(const Competitor* c)
{
    return c != nullptr && c->car != -1 ? CompetitorServices::ReadCar(c->car) : CompetitorServices::CarState{};
}

bool IsEmp(uint32_t type) { return type == WeaponType::CopEMP || type == WeaponType::RacerEMP; }

// From the car to the point: between 25 and 175 units, ahead of it and within 35 degrees of its
// heading.
bool IsSightedFrom(const CompetitorServices::CarState& car, const Vector4& point)
{
    const Vector4 d = Between(car.position, point);
    const float squared = DotOf(d, d);
    // Both limits are exclusive. The test is written as a negation so that a distance that is not
    // a number is refused too. Past this point the distance is above zero.
    if (!(squared > PursuitReporter::kSightNearestSquared && squared < PursuitReporter::kSightFarthestSquared))
        return false;
    const Vector4& forward = car.transform.rows[2];
    // Compares the dot product with cos(35 degrees) times both lengths, which needs no division or
    // normalised heading. With forward (0, 0, 1), the point (20.2, 0, 30) gives 30 against about
    // 29.6 and passes; (21.8, 0, 30) gives 30 against about 30.4 and fails.
    const float along = DotOf(forward, d);
    const float forwardLength = std::sqrt(DotOf(forward, forward));
    return along > 0.0f && forwardLength > 0.0f &&
           along > std::cos(PursuitReporter::kSightHalfAngle) * forwardLength * std::sqrt(squared);
}
} // namespace

// ---- The weapon introduction -------------------------------------------------------------------

bool PursuitReporter::CanStartWeaponIntro() const
{
    // Guards just the step from state 0 to 1. Once the search is on this is not asked again, and
    // state 3 checks for a running sequence itself.
    const WeaponsManager* weapons = module->modes.weaponsManager;
    return weapons != nullptr && weapons->GetLiveCount() > 0 && !HudWorld::IsOnlineGame() && !IsSequenceRunning();
}

// Goes from the type's definition to the level's record number, from there to the record, and
// reads the name field from its instance. A missing link on the way gives 0, so 0 means no name.
uint32_t PursuitReporter::GetWeaponUpgradeName(uint32_t type, int32_t level) const
{
    const WeaponsManager* weapons = module->modes.weaponsManager;
    if (weapons == nullptr)
        return 0;
    const uint32_t number = weapons->GetDefinition(type).LevelId(level);
    if (number == 0)
        return 0;
    const DovResource::THandle record = weapons->FindLevelRecord(number);
    const VastrelInstance* instance = WeaponRecordFields::Instance(record);
    return instance != nullptr ? uint32_t(WeaponRecordFields::ReadInt(instance, kUpgradeNameField)) : 0u;
}

// The first live weapon the local player should be introduced to, or null.
const Weapon* PursuitReporter::FindWeaponToIntroduce() const
{
    const WeaponsManager* weapons = module->modes.weaponsManager;
    const int32_t l = module->competitors.localIndex;
    const Competitor* local = module->competitors.GetActive(l);
    if (weapons == nullptr || local == nullptr)
        return nullptr;
    const CompetitorServices::CarState car = CarOf(local);
    // Takes the first match in live order, not the nearest weapon.
    for (uint32_t i = 0; i < weapons->GetLiveCount(); ++i)
    {
        const Weapon* w = weapons->GetLive(i);
        const Competitor* owner = w != nullptr ? module->competitors.GetActive(int32_t(w->owner)) : nullptr;
        // The owner test has to stay first: owner is null whenever w is null, so the terms after
        // it may use both. The rest leaves out weapons with no scene, with too little lifetime
        // left, owned by the local player or by someone on the same side.
        if (owner == nullptr || w->GetDefinition().IntroSequence() == 0 || w->lifetime < kIntroLeastLifetime ||
            int32_t(w->owner) == l || owner->isCop == local->isCop)
            continue;
        if (w->type == WeaponType::Overdrive && !(module->nitrous.GetBoostValue(int32_t(w->owner)) > 0.0f))
            continue;
        // Seen is stored per type and level, so the same weapon at a new level qualifies again.
        if (module->saveGame.profile.HasSeenWeaponCutscene(int32_t(w->type), int32_t(w->level)))
            continue;
        Vector4 at{};
        w->GetPosition(at);
        if (IsSightedFrom(car, at))
            return w;
    }
    return nullptr;
}

// One step per call: 0 idle, 1 searching, 2 waiting for the probe's answer, 3 in sight, 4 playing.
// ProcessVisibilityResults makes the move to 3; this method makes the others.
void PursuitReporter::UpdateWeaponIntro()
{
    const WeaponsManager* weapons = module->modes.weaponsManager;
    switch (weaponIntroState)
    {
    case 0:
        if (CanStartWeaponIntro())
            weaponIntroState = 1;
        break;
    case 1:
        if (const Weapon* w = FindWeaponToIntroduce())
        {
            Vector4 at{};
            w->GetPosition(at);
            PostVisibilityProbe(ProbeTag(kProbeWeaponIntro, w->type), at);
            weaponIntroState = 2;
            // Keeps the type and not the pointer, since the weapon may be gone by the time the
            // answer comes. The type also matches the answer to this request, and states 3 and 4
            // use it to look the weapon up again.
            weaponIntroType = w->type;
        }
        break;
    case 2:
        // A clear answer processed before this call has already moved the state to 3, so arriving
        // here means there was none, and the search starts over.
        weaponIntroState = 0;
        break;
    case 3:
    {
        const Weapon* w = weapons != nullptr ? weapons->FindWeaponOfType(weaponIntroType) : nullptr;
        if (IsSequenceRunning() || w == nullptr)
        {
            weaponIntroState = 0;
            break;
        }
        StartSequence(w->GetDefinition().IntroSequence());
        weaponIntroState = 4;
        SaveGameInterface& profile = module->saveGame.profile;
        const int32_t level = int32_t(w->level);
        // Marked as the scene starts, not when it ends, so an introduction that is cut short
        // counts as seen.
        profile.SetWeaponCutsceneSeen(int32_t(w->type), level, true);
        // The helicopter's strip and the helicopter are one scene.
        if (w->type == WeaponType::HelicopterSpikeStrip)
            profile.SetWeaponCutsceneSeen(WeaponType::Helicopter, level, true);
        // In this direction the pair counts as one scene only while the helicopter is dropping
        // spikes. The type test on the left is what makes the downcast valid.
        if (w->type == WeaponType::Helicopter &&
            static_cast<const HelicopterWeapon*>(w)->State == EHelicopterState::DropSpikes)
            profile.SetWeaponCutsceneSeen(WeaponType::HelicopterSpikeStrip, level, true);
        break;
    }
    case 4:
    {
        const Weapon* w = weapons != nullptr ? weapons->FindWeaponOfType(weaponIntroType) : nullptr;
        if (!IsSequenceRunning() || w == nullptr)
        {
            weaponIntroState = 0;
            break;
        }
        const Competitor* local = module->competitors.GetActive(module->competitors.localIndex);
        // Has to come before the look-at, which takes the weapon's position from row 3 of this
        // transform.
        w->GetDisplayTransform(weaponTransform);
        AnimationRuntime::Matrix44LookAt(weaponLookAtTransform, weaponTransform.rows[3], CarOf(local).position, kUp);
        weaponUpgradeName = GetWeaponUpgradeName(w->type, int32_t(w->level));
        break;
    }
    default:
        break;
    }
}

// ---- The weapon-hit view -------------------------------------------------------------------------

void PursuitReporter::UpdateWeaponHitView()
{
    if (HudWorld::IsOnlineGame())
        return;
    // Reset on each offline call and overwritten only in state 4, so a frame without a view does
    // not keep the last hit's pose.
    weaponHitTransform = HudWorld::IdentityRotation();
    const int32_t l = module->competitors.localIndex;
    const Competitor* local = module->competitors.GetActive(l);
    const WeaponsManager* weapons = module->modes.weaponsManager;
    if (local == nullptr || weapons == nullptr)
        return;
    const CompetitorServices::CarState localCar = CarOf(local);
    // Gives the competitor only while its car is active; a missing competitor, one without a car
    // and an inactive car all come back as null.
    const auto victimCar = [this](int32_t victim)
    {
        const Competitor* v = module->competitors.GetActive(victim);
        const CompetitorServices::CarState car = CarOf(v);
        return car.active != 0 ? v : nullptr;
    };
    switch (weaponHitState)
    {
    case 0:
        if (IsSequenceRunning())
            break;
        // Bounded by the capacity as well as the count, so a count above the capacity does not
        // lead past the stored events.
        for (uint32_t i = 0; i < weapons->hitCount && i < WeaponsManager::kHitCapacity; ++i)
        {
            const WeaponHitEvent& e = weapons->hits[i];
            const bool kind = e.type == WeaponType::CopEMP || e.type == WeaponType::RacerSpikeStrip ||
                              e.type == WeaponType::CopSpikeStrip || e.type == WeaponType::RacerEMP;
            const Competitor* v = victimCar(int32_t(e.victim));
            if (e.success == 0 || int32_t(e.owner) != l || !kind || v == nullptr)
                continue;
            const Vector4 at = CarOf(v).position;
            const Vector4 d = Between(localCar.position, at);
            // An EMP passes at any distance. A strip needs the victim within range: in the tests
            // 99 away gets a view and 120 does not.
            if (!(DotOf(d, d) < kHitViewRangeSquared) && !IsEmp(e.type))
                continue;
            PostVisibilityProbe(ProbeTag(kProbeWeaponHit, 0), at);
            weaponHitState = 2;
            // The event's values are copied because the later states no longer look at the hit
            // list.
            weaponHitVictim = int32_t(e.victim);
            weaponHitType = e.type;
            weaponHitLevel = int32_t(e.level);
            // Leaves the loop at the first hit that qualifies; one view is followed at a time,
            // which is also why the probe's subject is 0.
            break;
        }
        break;
    case 2:
        weaponHitState = 0;
        break;
    case 3:
    {
        if (IsSequenceRunning())
        {
            weaponHitState = 0;
            break;
        }
        // The sound reads the stored type, victim and level, so it must come before the
        // fall-through into case 4, which may clear them.
        if (IsEmp(weaponHitType))
            PlayEmpHitSound();
        StartSequence(IsEmp(weaponHitType) ? kEmpHitSequence : kHitSequence);
        weaponHitState = 4;
        // Falling through sets the view in the frame the sequence starts; otherwise that frame
        // would show the identity set above.
        [[fallthrough]];
    }
    case 4:
    {
        const Competitor* v = victimCar(weaponHitVictim);
        if (v != nullptr && IsSequenceRunning())
        {
            AnimationRuntime::Matrix44LookAt(weaponHitTransform, localCar.position, CarOf(v).position, kUp);
            break;
        }
        // Worked out before the type is cleared. The main sequence is stopped only if it is the
        // one this view started, so another scene that took its place runs on.
        const uint32_t ours = IsEmp(weaponHitType) ? kEmpHitSequence : kHitSequence;
        if (FeedbackSequences::MainSequenceId(module) == ours)
            FeedbackSequences::Stop(module, FeedbackSequences::kMainSlotMask);
        weaponHitState = 0;
        weaponHitType = 0;
        weaponHitVictim = -1;
        weaponHitLevel = -1;
        break;
    }
    default:
        break;
    }
}

// The EMP's fifth class sound, for a victim the hit does not wreck.
void PursuitReporter::PlayEmpHitSound()
{
    const WeaponsManager* weapons = module->modes.weaponsManager;
    const WeaponPresentation p = weapons->GetDefinition(WeaponType::CopEMP).Presentation(true);
    // An index needs a count greater than itself: the fifth sound has index 4, so four sounds or
    // fewer play nothing.
    if (p.ClassSoundCount() <= int32_t(kEmpHitClassSound))
        return;
    const Competitor* v = module->competitors.GetActive(weaponHitVictim);
    // Keeps the index within 0 to 2; the -1 that stands for no hit is read as level 0.
    const int32_t level = weaponHitLevel < 0 ? 0 : (weaponHitLevel > 2 ? 2 : weaponHitLevel);
    const float damage = v != nullptr && v->car != -1 ? RoleWorld::GetCarDamage(v->car) : 0.0f;
    // Silent when the hit reaches the wreck limit. With the tests' figures, 0.55 + 0.3 = 0.85
    // stays below 0.9 and plays, while 0.5 + 0.4 = 0.9 does not.
    if (!(damage + WeaponEventHandler::kEmpDamage[level] < WeaponEventHandler::kEmpWreckDamage))
        return;
    UISoundRequestManager* sounds = GetUISoundRequestManager(module->uiManagers);
    if (sounds == nullptr)
        return;
    int32_t handle = Weapon::kNoSound;
    sounds->RequestSound(handle, "Hud", Weapon::kSoundIdHigh | p.ClassSound(kEmpHitClassSound), 0,
                         Weapon::kSoundPriority, 0, Vector4{0, 0, 0, 0}, 1.0f, -1, 1);
}

// ---- The cops' sighting of a strip ---------------------------------------------------------------

void PursuitReporter::AnnounceWeaponSightings()
{
    const WeaponsManager* weapons = module->modes.weaponsManager;
    if (weapons == nullptr)
        return;
    const int32_t l = module->competitors.localIndex;
    // Goes through each pair of racer strip and cop and keeps no record of what was announced, so
    // a strip that stays in sight raises its speech again on the next call.
    for (uint32_t w = 0; w < weapons->GetLiveCount(); ++w)
    {
        const Weapon* strip = weapons->GetLive(w);
        if (strip == nullptr || strip->type != WeaponType::RacerSpikeStrip)
            continue;
        Vector4 at{};
        strip->GetPosition(at);
        for (int32_t i = 0; i < int32_t(kCompetitors); ++i)
        {
            const Competitor* cop = module->competitors.GetActive(i);
            if (cop == nullptr || cop->car == -1 || cop->isCop == 0 || !IsSightedFrom(CarOf(cop), at))
                continue;
            // The two speeches take their competitors in opposite order: for the local cop the
            // strip's owner comes first, for another cop the cop does. Swapping them would give
            // the line to the wrong speaker.
            if (i == l)
                module->speechEvents.PlaySpeech(kLocalCopSeesStripSpeech, int32_t(strip->owner), i, 0);
            else
                module->speechEvents.PlaySpeech(kCopSeesStripSpeech, i, int32_t(strip->owner), 0);
        }
    }
}
