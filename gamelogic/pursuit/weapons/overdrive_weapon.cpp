// Overdrive: the arming delay, the boost of the level and the crash that ends it.
#include <algorithm>

#include "gamelogic/pursuit/weapons/weapon.h"
#include "gamelogic/pursuit/weapons/weapon_class_support.h"
#include "gamelogic/pursuit/weapons/weapon_class_world.h"
#include "gamelogic/pursuit/weapons/weapons_manager.h"
#include "gamelogic/game_logic_module_ui.h"
#include "ui/managers/ui_sound_request_manager.h"

using namespace WeaponClassSupport;

void OverdriveWeapon::Init(GameLogicModuleData* owner_, const DovResource::THandle& definitionHandle,
                           const WeaponRequest& request, uint32_t id)
{
    Weapon::Init(owner_, definitionHandle, request, id);
    if (IsOwnerLocal())
        StartEffectSequence(0, false);
    // Update counts this down before it writes any boost or starts the class sounds for an owner
    // on this machine.
    armingDelay = kArmingDelay;
    boostLoop = boostSecond = kNoSound;
    // Zero stands for no speed measured yet. The crash test needs a value above 0, so the first
    // boosted frame can neither divide by zero nor end the weapon.
    previousSpeed = 0.0f;
    ended = touched = remoteSoundStarted = 0;
}

void OverdriveWeapon::Release()
{
    Weapon::Release();
    if (module == nullptr)
        return;
    // Sounds and boost are reset only where the owner is run by this machine; a remote owner's
    // boost value is left alone.
    if (IsHere(module, int32_t(owner)))
    {
        for (int32_t* handle : {&boostLoop, &boostSecond})
        {
            UISoundRequestManager* sounds = GetUISoundRequestManager(module->uiManagers);
            if (IsSoundHandle(*handle) && sounds != nullptr)
                sounds->StopSound(*handle, 0, 0.0f);
            *handle = kNoSound;
        }
        // Update stops writing once the weapon is gone, so the last level's boost would otherwise
        // stay in place.
        module->nitrous.SetBoostValue(int32_t(owner), 0.0f);
        armingDelay = 0.0f;
    }
    DropHudMessages(module, GetDefinition().FirstHudSender());
}

void OverdriveWeapon::GetPosition(Vector4& out) const
{
    out = CarPosition(module, int32_t(owner));
}

void OverdriveWeapon::GetDisplayTransform(KoMathVPU::Matrix44& out) const
{
    out = CarFactsOf(module, int32_t(owner)).transform;
}

// Takes one of three paths: a remote owner only gets the loop sound, an arming weapon only counts
// down, and an armed one boosts, watches for a crash and collects contacts.
void OverdriveWeapon::Update(float dt)
{
    FollowSound();
    if (module == nullptr)
        return;
    const int32_t self = int32_t(owner);
    const WeaponPresentation p = GetPresentation();
    if (!IsHere(module, self))
    {
        // For a remote owner the boost value itself is the signal. The flag keeps the loop from
        // being requested again while the value stays above 0.
        if (module->nitrous.GetBoostValue(self) <= 0.0f)
            remoteSoundStarted = 0;
        else if (remoteSoundStarted == 0 && boostLoop == kNoSound)
        {
            PlaySound(boostLoop, p.ClassSound(0), true);
            remoteSoundStarted = 1;
        }
        return;
    }
    const PursuitWorld::CarFacts car = CarFactsOf(module, self);
    const bool stop = car.active != 0 && car.physical != 0 && IsCarWreckedOrDisabled(module, self);
    if (armingDelay > 0.0f)
    {
        // The frame that reaches 0 still returns. With a delay of 2 s and steps of 0.5 s, four
        // frames arm and the fifth is the first to boost.
        armingDelay = std::max(0.0f, armingDelay - dt);
        if (stop)
            lifetime = 0.0f;
        return;
    }
    if (IsOwnerLocal())
    {
        // The handles make each sound start once, in the first boosted frame.
        if (boostLoop == kNoSound)
            PlaySound(boostLoop, p.ClassSound(0), false);
        if (boostSecond == kNoSound)
            PlaySecondSound(boostSecond, p.SecondClassSound());
    }
    else if (boostLoop == kNoSound)
        PlaySound(boostLoop, p.ClassSound(0), true);

    const float speed = CarSpeedMph(module, self);
    // Compares with the frame before, so gentle braking spread over many frames does not trigger
    // it. With the limit at 80, going from 100 to 81 mph continues and from 100 to 80 ends the
    // boost.
    if (previousSpeed > 0.0f && (speed / previousSpeed * 100.0f <= kCrashPercent || stop) && ended == 0)
    {
        lifetime = 0.0f;
        ended = 1;
    }
    if (ended == 0)
        module->nitrous.SetBoostValue(self, module->nitrous.GetLevelBoost(IsCop(module, self), IsOnline(), level));
    previousSpeed = speed;

    if (car.physical != 0)
    {
        const PursuitWorld::Links& links = PursuitWorld::GetLinks();
        PursuitWorld::EntityContact entity;
        PursuitWorld::CarContact other;
        const int32_t carIndex = CarOf(module, self);
        const bool inSet = links.getEntityContacts != nullptr && links.getEntityContacts(carIndex, &entity, 1) > 0;
        const bool withCar = links.getCarContacts != nullptr && links.getCarContacts(carIndex, &other, 1) > 0;
        // Stays set once any contact was seen; one entry per query is enough, since only its
        // existence matters.
        touched = uint8_t(touched | (inSet || withCar ? 1 : 0));
    }

    // A crash also brings the lifetime to 0, but it sets ended and so earns nothing. The test
    // comes after the contact queries, so a touch in the very last frame still costs the award.
    if (lifetime <= 0.0f && ended == 0 && IsOwnerLocal() && touched == 0)
    {
        const WeaponClassWorld::Links& world = WeaponClassWorld::GetLinks();
        if (world.recordAward != nullptr)
            world.recordAward(kCleanRunAward);
        if (world.creditBounty != nullptr)
            world.creditBounty(kCleanRunBounty);
    }
}
