/*
 * Holds the behaviour shared by the weapon classes and the factory that builds them. The factory
 * checks type and live limit, constructs the object in a slot from the manager, and calls Init,
 * which copies the request, looks up the level record, raises the live count and starts the
 * sounds. TickLifetime then runs lifetime down, fading the loop sound and playing the ending
 * sound, while Update keeps that loop at the weapon's place. Release stops what the weapon still
 * holds and lowers the count again, so each Init needs one Release.
 */
#include "gamelogic/pursuit/weapons/weapon.h"

#include <algorithm>
#include <new>

#include "gamelogic/game_logic_messages.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/game_logic_module_ui.h"
#include "gamelogic/pursuit/helicopter_weapon.h"
#include "gamelogic/pursuit/weapons/weapons_manager.h"
#include "gamelogic/pursuit/weapons/weapons_world.h"
#include "gamelogic/pursuit/feedback_sequences.h"
#include "ui/managers/ui_sound_request_manager.h"

namespace
{
uint64_t ContextWord(const WeaponSoundContext& c)
{
    // The cast has to come before the shift, because shifting a 32-bit value by 32 is undefined.
    // Words {5, 1} give 0x100000005.
    return uint64_t(c.words[1]) << 32 | c.words[0];
}

UISoundRequestManager* SoundsOf(GameLogicModuleData* module)
{
    return module != nullptr ? GetUISoundRequestManager(module->uiManagers) : nullptr;
}
} // namespace

void WeaponRequest::Set(uint32_t weaponType, uint32_t ownerCompetitor, uint32_t weaponLevel)
{
    *this = WeaponRequest{};
    type = weaponType;
    owner = ownerCompetitor;
    level = weaponLevel;
}

// ---- Base behaviour --------------------------------------------------------------------------

bool Weapon::IsOwnerLocal() const
{
    // The sign is checked before the cast; a localIndex of -1 would otherwise turn into 0xFFFFFFFF
    // and could equal an owner that was never set.
    return module != nullptr && module->competitors.localIndex >= 0 &&
           uint32_t(module->competitors.localIndex) == owner;
}

WeaponPresentation Weapon::GetPresentation() const
{
    return GetDefinition().Presentation(IsOwnerLocal());
}

void Weapon::Init(GameLogicModuleData* owner_, const DovResource::THandle& definitionHandle,
                  const WeaponRequest& request, uint32_t id)
{
    module = owner_;
    // The factory sets manager before Init; this is the fallback for a weapon built another way.
    if (manager == nullptr && module != nullptr)
        manager = module->modes.weaponsManager;
    definition = definitionHandle;
    const WeaponDefinition d = GetDefinition();
    // Only the record lookup is clamped. A request for level 5 uses the record of level 2, while
    // the level field keeps 5 and is what hits report.
    const int32_t recordLevel = std::clamp(int32_t(request.level), 0, 2);
    levelRecord = manager != nullptr ? manager->FindLevelRecord(d.LevelId(recordLevel)) : DovResource::THandle{};
    position = request.position;
    direction = request.direction;
    velocity = request.velocity;
    type = request.type;
    level = request.level;
    scalar = request.scalar;
    owner = request.owner;
    target = request.target;
    model[0] = request.model[0];
    model[1] = request.model[1];
    extra = request.extra;
    instanceId = id;
    lifetime = WeaponRecordFields::ReadFloat(WeaponRecordFields::Instance(levelRecord), WeaponFieldHash::kLifetime);
    const WeaponsWorld::Links& links = WeaponsWorld::GetLinks();
    soundContext = WeaponSoundContext{};
    // Picks the context by whether the owner is local, so module and owner must already be set. If
    // the link is null, the context stays cleared.
    if (IsOwnerLocal() ? links.listenerContext != nullptr : links.worldSoundContext != nullptr)
        (IsOwnerLocal() ? links.listenerContext : links.worldSoundContext)(soundContext.words);
    sequence = 0;
    sequenceDetached = 0;
    loopSound = kNoSound;
    secondSound = kNoSound;
    if (manager != nullptr)
        manager->CountWeapon(owner, type, 1);
    if (IsOwnerLocal() && d.CreationSound() != 0)
    {
        int32_t creation = kNoSound;
        PlaySound(creation, d.CreationSound(), false);
    }
    const WeaponPresentation p = GetPresentation();
    // The start sound's handle is dropped, so it plays out by itself. Only the loop and second
    // sounds are kept, for Release to stop.
    int32_t start = kNoSound;
    PlaySound(start, p.StartSound(), p.IsPositional());
    PlaySound(loopSound, p.LoopSound(), p.IsPositional());
    PlaySecondSound(secondSound, p.SecondSound());
}

void Weapon::Release()
{
    UISoundRequestManager* sounds = SoundsOf(module);
    const WeaponPresentation p = GetPresentation();
    if (p.SecondSound() != 0 && sounds != nullptr && IsSoundHandle(secondSound))
        sounds->StopSound(secondSound, 0, 0.0f);
    secondSound = kNoSound;
    if (IsSoundHandle(loopSound))
    {
        if (sounds != nullptr)
            sounds->StopSound(loopSound, 0, 0.0f);
        loopSound = kNoSound;
    }
    // A detached sequence is left running and may outlast the weapon.
    if (sequenceDetached == 0)
    {
        if (module != nullptr && sequence != 0)
            FeedbackSequences::StopWeaponSequence(module, int32_t(sequence));
        sequence = 0;
        sequenceDetached = 0;
    }
    if (manager != nullptr)
        manager->CountWeapon(owner, type, -1);
}

// The base version has no rotation, only the position; a class with an orientation has to supply
// its own.
void Weapon::GetTransform(KoMathVPU::Matrix44& out) const
{
    KoMathVPU::Vector4 at{};
    GetPosition(at);
    out.rows[0] = {1.0f, 0.0f, 0.0f, 0.0f};
    out.rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
    out.rows[2] = {0.0f, 0.0f, 1.0f, 0.0f};
    out.rows[3] = {at.x, at.y, at.z, 1.0f};
}

void Weapon::Update(float)
{
    FollowSound();
}

void Weapon::TickLifetime(float dt)
{
    const float old = lifetime;
    lifetime = old - dt;
    const float threshold = GetDefinition().EndingSoonThreshold();
    // True only in the tick that crosses the threshold. With a threshold of 3, going from 3.25 to
    // 2.75 plays the sound and the next tick does not. Raising lifetime back to the threshold
    // would let it play again.
    if (old >= threshold && lifetime < threshold)
        PlayEndingSound();
    const float reference = GetPresentation().FadeReference();
    UISoundRequestManager* sounds = SoundsOf(module);
    // Volume falls in a straight line over the last reference seconds: with a reference of 2, 0.5
    // s left gives 0.25. The clamp holds it at 1 before that and at 0 once lifetime is negative;
    // the zero check prevents a division by zero.
    if (IsSoundHandle(loopSound) && reference != 0.0f && sounds != nullptr)
        sounds->SetVolume(loopSound, std::clamp(lifetime / reference, 0.0f, 1.0f));
}

void Weapon::PlaySound(int32_t& handle, uint32_t id, bool positional)
{
    // Cleared first, so an early return leaves no stale handle. A sound the handle referred to
    // before is not stopped, only forgotten.
    handle = kNoSound;
    UISoundRequestManager* sounds = SoundsOf(module);
    if (id == 0 || sounds == nullptr)
        return;
    KoMathVPU::Vector4 where{};
    if (positional)
        GetPosition(where);
    sounds->RequestSound(handle, "Hud", kSoundIdHigh | id, positional ? kPositionalMode : 0, kSoundPriority,
                         ContextWord(soundContext), where, 1.0f, -1, 1);
}

void Weapon::PlaySecondSound(int32_t& handle, uint32_t id)
{
    handle = kNoSound;
    UISoundRequestManager* sounds = SoundsOf(module);
    if (id == 0 || sounds == nullptr)
        return;
    sounds->RequestSound(handle, "Hud", kSoundIdHigh | id, kSecondSoundMode, kSoundPriority, ContextWord(soundContext),
                         KoMathVPU::Vector4{0, 0, 0, 0}, 1.0f, -1, 1);
}

void Weapon::PlayEndingSound()
{
    const WeaponPresentation p = GetPresentation();
    int32_t handle = kNoSound;
    PlaySound(handle, p.EndingSound(), p.IsPositional());
}

void Weapon::FollowSound()
{
    UISoundRequestManager* sounds = SoundsOf(module);
    if (!GetPresentation().IsPositional() || !IsSoundHandle(loopSound) || sounds == nullptr)
        return;
    KoMathVPU::Matrix44 m;
    GetTransform(m);
    sounds->SetTransform(loopSound, m);
}

void Weapon::StartEffectSequence(uint32_t index, bool detached)
{
    const WeaponPresentation p = GetPresentation();
    // An index past the end or an empty entry changes nothing, so a sequence already held keeps
    // its handle.
    if (module == nullptr || p.SequenceCount() <= int32_t(index) || p.Sequence(index) == 0)
        return;
    const int32_t handle = FeedbackSequences::StartOnFreeWeaponSlot(module, p.Sequence(index));
    if (handle == FeedbackSequences::kNoHandle)
        return;
    sequence = uint32_t(handle);
    sequenceDetached = detached ? 1 : 0;
}

void Weapon::RestartEffectSequence()
{
    // Starts entry 0 again, whichever entry ran before, and keeps the detached setting.
    if (module != nullptr && !FeedbackSequences::IsWeaponSequenceRunning(module, int32_t(sequence)))
        StartEffectSequence(0, sequenceDetached != 0);
}

void Weapon::ReportHit(bool success, int32_t victim)
{
    if (manager == nullptr || module == nullptr)
        return;
    const uint32_t v = uint32_t(victim);
    // The local list gets the raw competitor index and type; a victim of -1 becomes 0xFFFFFFFF
    // there.
    manager->AppendHit({v, v, owner, type, uint8_t(success ? 1 : 0), level});
    const CompetitorsManager& competitors = module->competitors;
    const Competitor* o = competitors.Get(int32_t(owner));
    const Competitor* vr = victim >= 0 ? competitors.Get(victim) : nullptr;
    PlayerHitWeaponMessage m;
    m.recipientMask = 0xFF;
    m.entities[0] = uint32_t(o != nullptr ? o->player : -1);
    m.entities[1] = uint32_t(vr != nullptr ? vr->player : -1);
    // A type above what the message can carry is sent as 0, while the local event above keeps the
    // real one.
    m.kind = type <= PlayerHitWeaponMessage::kMaxKind ? type : 0;
    m.flag = success ? 1 : 0;
    m.value = int32_t(level);
    SendGameLogicMessage(m);
}

// ---- Factory ---------------------------------------------------------------------------------

namespace
{
template <class T> Weapon* Build(void* slot)
{
    // Placement new: the memory belongs to the manager's slot, so the result must not be passed to
    // delete.
    return new (slot) T();
}
} // namespace

// Returns null if the type has no class, the limit is reached or no slot is free. The limit is
// checked before a slot is taken, so a refusal there uses none up. With a limit of 4, the fifth
// live weapon is refused.
Weapon* WeaponFactory::Create(WeaponsManager& manager, const WeaponRequest& request, uint32_t id)
{
    const uint32_t type = request.type;
    if (!WeaponType::HasClass(type))
        return nullptr;
    const int32_t limit = manager.GetDefinition(type).LiveLimit();
    if (int32_t(manager.GetLiveCountOfType(type)) >= limit)
        return nullptr;
    void* slot = manager.TakeSlot(type);
    if (slot == nullptr)
        return nullptr;
    Weapon* weapon = nullptr;
    switch (type)
    {
    case WeaponType::Helicopter:
        weapon = Build<HelicopterWeapon>(slot);
        break;
    case WeaponType::CopEMP:
    case WeaponType::RacerEMP:
        weapon = Build<EmpWeapon>(slot);
        break;
    case WeaponType::RacerSpikeStrip:
    case WeaponType::CopSpikeStrip:
    case WeaponType::HelicopterSpikeStrip:
        weapon = Build<SpikeStripWeapon>(slot);
        break;
    case WeaponType::Overdrive:
        weapon = Build<OverdriveWeapon>(slot);
        break;
    case WeaponType::Jammer:
        weapon = Build<JammerWeapon>(slot);
        break;
    // HasClass has already turned away types without a class, so whatever is not listed above is
    // built as a road block.
    default:
        weapon = Build<RoadBlockWeapon>(slot);
        break;
    }
    // Has to be set before Init, which uses it to find the level record and count the weapon.
    weapon->manager = &manager;
    weapon->Init(manager.module, manager.GetDefinitionHandle(type), request, id);
    return weapon;
}
