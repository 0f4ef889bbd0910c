// Spike strips: the entity, arming, the wheel test, hits, misses and contraction.
#include <cmath>

#include "gamelogic/game_logic_messages.h"
#include "gamelogic/hud/pursuit_reporter.h"
#include "gamelogic/modes/game_modes.h"
#include "gamelogic/pursuit/weapons/weapon.h"
#include "gamelogic/pursuit/weapons/weapon_class_support.h"
#include "gamelogic/pursuit/weapons/weapon_class_world.h"
#include "gamelogic/pursuit/weapons/weapons_manager.h"
#include "gamelogic/pursuit/feedback_sequences.h"
#include "world/world_commands.h"

using namespace WeaponClassSupport;

namespace spike_strip_detail
{
Vector4 Times(const Vector4& a, const Vector4& b)
{
    return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w};
}
} // namespace spike_strip_detail
using namespace spike_strip_detail;

void SpikeStripWeapon::Init(GameLogicModuleData* owner_, const DovResource::THandle& definitionHandle,
                            const WeaponRequest& request, uint32_t id)
{
    // The base call has to run first: it copies direction and position, which the matrix below is
    // built from.
    Weapon::Init(owner_, definitionHandle, request, id);
    entityTag = 0;
    entityId = kNoEntity;
    armed = triggered = landed = jammed = 0;
    for (uint32_t c = 0; c < 8; ++c)
    {
        hit[c] = missed[c] = approached[c] = 0;
        side[c] = timePast[c] = 0.0f;
    }
    entityRequest = RequestStatus{};
    const Vector4& d = direction;
    // The right axis is the forward axis turned a quarter in the xz plane, so forward (0.6, 0,
    // 0.8) gives right (0.8, 0, -0.6). For a level unit direction the rows are orthonormal, which
    // the wheel test relies on when it projects onto them.
    transform.rows[0] = {d.z, 0.0f, -d.x, 0.0f};
    transform.rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
    transform.rows[2] = {d.x, d.y, d.z, 0.0f};
    transform.rows[3] = {position.x, position.y, position.z, 1.0f};
    deployScale = {0.05f, 0.4f, 0.1f, 0.05f};
    boxHalf = boxCentre = Vector4{};
}

void SpikeStripWeapon::Release()
{
    Weapon::Release();
    // A non-zero tag means creation was asked for. Destroying by tag instead of entityId also
    // covers a strip released before the world has answered.
    if (entityTag != 0)
    {
        const WeaponClassWorld::Links& world = WeaponClassWorld::GetLinks();
        if (world.destroyEntity != nullptr)
            world.destroyEntity(entityTag);
        entityTag = 0;
    }
}

Vector4 SpikeStripWeapon::DeployedScale() const
{
    if (type == WeaponType::HelicopterSpikeStrip)
        return {0.66f, 1.0f, 1.0f, 0.66f};
    switch (level)
    {
    case 0:
        return {0.4f, 1.0f, 1.0f, 0.4f};
    case 1:
        return {0.66f, 1.0f, 1.0f, 0.66f};
    default:
        return {0.5f, 1.0f, 1.0f, 0.5f};
    }
}

// Counts up from 0 as lifetime runs down. Trigger shortens lifetime, so Age jumps ahead: a 20 s
// strip cut to 0.75 s reports 19.25 s and stays past its arming delay.
float SpikeStripWeapon::Age() const
{
    return WeaponRecordFields::ReadFloat(WeaponRecordFields::Instance(levelRecord), WeaponFieldHash::kLifetime) - lifetime;
}

// Works once per strip and does nothing before the entity exists. Setting armed as well keeps a
// later Update from starting the deploy scaling on a strip that is already contracting.
void SpikeStripWeapon::Trigger(float seconds)
{
    if (triggered != 0 || entityId == kNoEntity)
        return;
    triggered = armed = 1;
    const WeaponClassWorld::Links& world = WeaponClassWorld::GetLinks();
    if (world.contractStrip != nullptr)
        world.contractStrip(entityId, seconds);
    lifetime = seconds;
}

bool SpikeStripWeapon::IsWheelOnStrip(int32_t competitor) const
{
    const WeaponClassWorld::Links& world = WeaponClassWorld::GetLinks();
    WeaponClassWorld::Wheels wheels;
    const int32_t car = CarOf(module, competitor);
    if (car == -1 || world.carWheels == nullptr || !world.carWheels(car, wheels) || wheels.exempt != 0)
        return false;
    // The model box is unscaled, so its half extents and centre both take the current deployScale;
    // the touch area grows with the strip as it unfolds.
    const Vector4 h = Times(boxHalf, deployScale);
    const Vector4 c = Times(boxCentre, deployScale);
    for (const WeaponClassWorld::Wheel& w : wheels.wheels)
    {
        const Vector4 d = Between(w.contact, transform.rows[3]);
        const float local[3] = {Dot3Of(d, transform.rows[0]), Dot3Of(d, transform.rows[1]), Dot3Of(d, transform.rows[2])};
        const float centre[3] = {c.x, c.y, c.z};
        const float half[3] = {h.x, h.y, h.z};
        bool inside = true;
        // The box is widened by the wheel radius on each axis and the comparison is strict. A half
        // extent of 1 with a radius of 0.3 accepts offsets below 1.3.
        for (int axis = 0; axis < 3 && inside; ++axis)
            inside = std::fabs(local[axis] - centre[axis]) < half[axis] + w.radius;
        if (inside)
            return true;
    }
    return false;
}

// Returns the lowest competitor index with a wheel on the strip, or -1. Sides are not compared, so
// a strip can hit cars of its owner's own side.
int32_t SpikeStripWeapon::FindVictim() const
{
    if (Age() < ArmingDelay() || triggered != 0)
        return -1;
    for (int32_t c = 0; c < 8; ++c)
        if (IsHere(module, c) && CarOf(module, c) != -1 && hit[c] == 0 && IsWheelOnStrip(c))
            return c;
    return -1;
}

void SpikeStripWeapon::Update(float)
{
    FollowSound();
    if (module == nullptr)
        return;
    const WeaponClassWorld::Links& world = WeaponClassWorld::GetLinks();
    const WeaponPresentation p = GetPresentation();

    // The tag doubles as the "already asked" flag, so the request goes out in the first Update
    // only. The model box is read here too and kept from then on.
    if (entityTag == 0)
    {
        entityTag = NextEntityTag();
        const uint32_t which = type == WeaponType::RacerSpikeStrip ? kRacerModel : kCopModel;
        const DovResource::THandle model = manager != nullptr ? manager->models[which] : DovResource::THandle{};
        if (world.modelBox == nullptr || !world.modelBox(model, boxHalf, boxCentre))
            boxHalf = boxCentre = Vector4{};
        // The reply arrives through entityRequest, possibly frames later, so it is set to pending
        // before the call; resetting it afterwards could wipe an immediate answer.
        entityRequest.state = kWorldRequestPending;
        entityRequest.result = 0;
        if (world.createEntity != nullptr)
            world.createEntity(entityRequest, model, entityTag, transform, velocity);
    }
    // Until a usable id arrives each Update ends here, so nothing arms, contracts, hits or counts
    // misses, though lifetime may already be running down.
    if (entityId == kNoEntity)
    {
        if (entityRequest.state != kCreated)
            return;
        entityId = entityRequest.result >= 0 && entityRequest.result < kNoEntity ? uint16_t(entityRequest.result) : kNoEntity;
        if (entityId == kNoEntity)
            return;
    }

    WeaponClassWorld::EntityState state;
    state.matrix = transform;
    state.scale = deployScale;
    const bool known = world.entityState != nullptr && world.entityState(entityId, state);
    // armed is set further down, so a helicopter strip can land in the Update after arming at the
    // earliest. landed keeps the sound and the world call to one each.
    if (type == WeaponType::HelicopterSpikeStrip && armed != 0 && landed == 0 && known &&
        std::fabs(state.velocity.y) <= kLandingSpeed)
    {
        landed = 1;
        if (p.ClassSoundCount() > 1)
        {
            int32_t once = kNoSound;
            PlaySound(once, p.ClassSound(1), p.IsPositional());
        }
        if (world.landingSound != nullptr)
            world.landingSound(state.matrix);
    }
    if (known)
    {
        transform = state.matrix;
        deployScale = state.scale;
    }

    if (armed == 0 && Age() >= ArmingDelay())
    {
        armed = 1;
        // The scaling gets only what is left of the deploy time once the arming delay is taken
        // off.
        if (world.scaleStrip != nullptr)
            world.scaleStrip(entityId, DeployedScale(), DeploySeconds() - ArmingDelay());
        if (p.ClassSoundCount() > 0)
        {
            int32_t once = kNoSound;
            PlaySound(once, p.ClassSound(0), !IsOwnerLocal());
        }
    }

    const Weapon* jammer = manager != nullptr ? manager->FindWeaponOfType(WeaponType::Jammer) : nullptr;
    if (jammer != nullptr && IsCop(module, int32_t(jammer->owner)) != IsCop(module, int32_t(owner)) && jammed == 0)
    {
        const int32_t local = LocalCompetitor(module);
        // This has to be tested before the Trigger call below, which sets triggered. A strip that
        // was already contracting earns the jamming player nothing.
        if (local != -1 && int32_t(jammer->owner) == local && triggered == 0)
        {
            if (world.creditBounty != nullptr)
                world.creditBounty(kJammedBounty);
            if (!IsOnline() && module->modes.currentMode != nullptr)
                module->modes.currentMode->GetReporter().StartJammedSpikeStripIntro(int32_t(instanceId));
        }
        Trigger(kJammedSeconds);
        jammed = 1;
    }

    // A strip that runs out of time contracts like one that was hit. After an earlier trigger this
    // call does nothing.
    if (lifetime <= kContractSeconds)
        Trigger(kContractSeconds);

    // Searched after the jammer and expiry checks, so a strip triggered by either in this frame
    // finds no victim.
    const int32_t victim = FindVictim();

    // Renewed every frame while the jammed sequence is the main one, so the strip does not run out
    // before the sequence ends.
    if (jammed != 0 && FeedbackSequences::MainSequenceId(module) == kJammedSequence)
        lifetime = kJammedSeconds;

    if (victim != -1)
    {
        // An eliminated car still sets off the strip and is marked as hit, but no hit is reported
        // and its tyres are left alone.
        if (!IsEliminated(module, victim))
        {
            ReportHit(true, victim);
            static constexpr uint8_t kAllFour[4] = {1, 1, 1, 1};
            if (world.burstTyres != nullptr)
                world.burstTyres(CarOf(module, victim), 4, kAllFour);
            if (world.spikeHit != nullptr)
                world.spikeHit(CarOf(module, victim), CarOf(module, int32_t(owner)),
                               type == WeaponType::HelicopterSpikeStrip ? 1 : 0);
        }
        Trigger(kContractSeconds);
        const Competitor* o = Present(module, int32_t(owner));
        ContractSpikeStripMessage m;
        m.recipientMask = 0xFF;
        m.entity = uint32_t(o != nullptr ? o->player : -1);
        m.value = instanceId;
        SendGameLogicMessage(m);
        hit[victim] = 1;
    }

    // Triggering does not stop this, since Age stays past the delay; a contracting strip still
    // counts misses.
    if (Age() >= ArmingDelay())
        TrackMisses();

    if (transform.rows[3].y < kFloorHeight)
        lifetime = 0.0f;
}

// Reports a miss for each car of the other side that came near, crossed to the far side and spent
// more than kMissSeconds there. Each car is reported at most once, and not at all after a hit.
void SpikeStripWeapon::TrackMisses()
{
    const bool copStrip = IsCop(module, int32_t(owner));
    const Vector4& at = transform.rows[3];
    const Vector4& forward = transform.rows[2];
    for (int32_t c = 0; c < 8; ++c)
    {
        if (!IsHere(module, c) || CarOf(module, c) == -1 || IsCop(module, c) == copStrip || missed[c] != 0 || hit[c] != 0)
            continue;
        const Vector4 car = CarPosition(module, c);
        const float along = Dot3Of(Between(car, at), forward);
        if (approached[c] == 0 && DistanceSquaredOf(car, at) < kApproachRadius * kApproachRadius)
        {
            approached[c] = 1;
            // Keeps the signed distance along forward at first approach. A car first seen at -30
            // and now at +10 gives a product of -300, and the negative sign means it has crossed.
            side[c] = along;
        }
        else if (approached[c] != 0 && side[c] * along < 0.0f)
        {
            // Adds up without being reset, so a car that turns back and crosses again carries on
            // from its earlier time.
            timePast[c] += PursuitWorld::FrameSeconds();
            if (timePast[c] > kMissSeconds)
            {
                missed[c] = 1;
                ReportHit(false, c);
            }
        }
    }
}
