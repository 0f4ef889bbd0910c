/*
 * Flies a police helicopter as a pursuit weapon. Where the owner is not remote, each Update picks
 * a target, runs the state machine from approach through chase and spike drops to leaving, and
 * sends the result to one peer. Elsewhere the state and teleports arrive as messages and are
 * applied instead. Both sides then turn the steering state into controls and publish them, with
 * any snap, to the world body through one weapon record. Until the world has given that body a
 * vehicle id, the stored Transform stands in for its pose.
 */
#include "gamelogic/pursuit/helicopter_weapon.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "animation/runtime/geometry.h"
#include "core/math/scalar.h"
#include "core/math/vpu.h"
#include "core/text/crc.h"
#include "gamelogic/game_logic_messages.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/module_commands.h"
#include "gamelogic/pursuit/player_status_manager.h"
#include "gamelogic/pursuit/pursuit_world.h"
#include "gamelogic/weapon_data.h"
#include "world/world_commands.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;
using ko::math::Dot3;
using ko::math::vpu::Cross;

namespace
{
constexpr float kPi = 3.14159265358979323846f;
const Vector4 kUp{0.0f, 1.0f, 0.0f, 0.0f};

// The result has w = 0, so the difference of two points is a plain direction whatever w they
// carried.
Vector4 Sub(const Vector4& a, const Vector4& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z, 0.0f};
}
Vector4 Scale(const Vector4& v, float k)
{
    return {v.x * k, v.y * k, v.z * k, 0.0f};
}
float Length3(const Vector4& v)
{
    return std::sqrt(Dot3(v, v));
}
// Height is left out: a helicopter straight above its target is at distance 0.
float FlatDistanceSquared(const Vector4& a, const Vector4& b)
{
    const float dx = a.x - b.x, dz = a.z - b.z;
    return dx * dx + dz * dz;
}
float FlatDistance(const Vector4& a, const Vector4& b)
{
    return std::sqrt(FlatDistanceSquared(a, b));
}
// (x, 0, z) normalised; zero stays zero.
Vector4 FlatUnit(const Vector4& v)
{
    const float l = std::sqrt(v.x * v.x + v.z * v.z);
    return l > 0.0f ? Vector4{v.x / l, 0.0f, v.z / l, 0.0f} : Vector4{};
}
float FlatDot(const Vector4& a, const Vector4& b)
{
    return a.x * b.x + a.z * b.z;
}
Vector4 AsPoint(const Vector4& v)
{
    return {v.x, v.y, v.z, 1.0f};
}
bool IsZero3(const Vector4& v)
{
    return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
}

// A link may be null, so callers test each one before the call and fall back to a default.
const HelicopterLinks& Links()
{
    return HelicopterWorld::GetLinks();
}

Vector4 RaiseAboveSurface(const Vector4& point, float height)
{
    const HelicopterLinks& l = Links();
    if (l.raiseAboveSurface != nullptr)
        return l.raiseAboveSurface(point, height);
    // Without the link the height is added to the point's own y, not to the ground below it.
    return {point.x, point.y + height, point.z, point.w};
}

uint32_t SurfaceAt(const Vector4& point)
{
    const HelicopterLinks& l = Links();
    // 0 is also the value that lets a chasing helicopter start a drop, so a missing link does not
    // block drops.
    return l.getSurfaceId != nullptr ? l.getSurfaceId(point) : 0;
}

void PlaySpeech(GameLogicModuleData* module, uint32_t event, int32_t first, int32_t second, uint32_t weaponType)
{
    const HelicopterLinks& l = Links();
    if (l.playSpeech != nullptr)
        l.playSpeech(event, first, second, weaponType);
    else if (module != nullptr)
        module->speechEvents.PlaySpeech(event, first, second, weaponType);
}
} // namespace

namespace HelicopterFlight
{
// Gives the turn from a to b in the x-z plane, the same value in all four lanes. Each atan2 lies
// within -pi to pi, so the difference is at most 2 pi and one correction brings it back into that
// range: from -3.0 to 3.0 the raw 6.0 becomes about -0.28, the short way round.
void PlanarAngleDifference(Vector4& out, const Vector4& a, const Vector4& b)
{
    float d = std::atan2(b.z, b.x) - std::atan2(a.z, a.x);
    if (d > kPi)
        d -= 2.0f * kPi;
    else if (d < -kPi)
        d += 2.0f * kPi;
    out = Vector4{d, d, d, d};
}
} // namespace HelicopterFlight

// --- Creation and release ----------------------------------------------------------------------

void HelicopterWeapon::Init(GameLogicModuleData* owningModule, const DovResource::THandle& definitionHandle,
                            const WeaponRequest& request, uint32_t id)
{
    Weapon::Init(owningModule, definitionHandle, request, id);
    const WeaponDefinition d = GetDefinition();
    // The limits are read once per level here, and DropLimit then picks from this table.
    for (uint32_t i = 0; i < kLevels; ++i)
        dropLimits[i] = d.HelicopterDrops(int32_t(i));
    InitFlight();
}

// Puts the flight state back to its start so that nothing carries over from an earlier flight,
// then builds the start pose and adds the icons. The body is not requested here: SpawnBody does
// that during the first Update, from the Transform set below.
void HelicopterWeapon::InitFlight()
{
    body = WeaponData{};
    BodyLink = HelicopterBodyLink{};
    TeleportPending = 0;
    TeleportTransform = Matrix44{};
    TeleportVelocity = Vector4{};
    State = EHelicopterState::Approach;
    StateTime = 0.0f;
    VehicleId = kNoVehicle;
    BodyId = 0;
    Target = RequestTarget();
    StripsDropped = 0;
    DroppedInState = 0;
    InSearchlightRange = 0;
    RepositionNearTarget = 0;
    OverheadCheck = 1;
    Facing = Vector4{};
    Clearance = Vector4{};
    Path.Clear();
    SidewaysPid.Initialise(kPidGains[0], kPidGains[1], kPidGains[2], kPidLimit, kPidLimit);
    const HelicopterLinks& l = Links();
    Sound.Init(l.mixerChannels != nullptr ? l.mixerChannels() : nullptr);

    const Vector4 start = AsPoint(RaiseAboveSurface(position, kStartHeight));
    const Competitor* o = module != nullptr ? module->competitors.GetActive(Owner()) : nullptr;
    if (o != nullptr && o->HasCar())
        SeedPath(position, direction);

    // Nose down by the start tilt: up and forward turned about the right axis.
    Matrix44 basis;
    AnimationRuntime::Matrix44BuildLookBasis(basis, start, direction, kUp);
    const Vector4 right = basis.rows[0];
    // Each axis is perpendicular to right, so v * cos + (right x v) * sin is the full rotation.
    // With right (1,0,0) and forward (0,0,1) the cross product is (0,-1,0), so a positive tilt
    // lowers the nose.
    const float c = std::cos(kStartTilt), s = std::sin(kStartTilt);
    for (uint32_t row = 1; row <= 2; ++row)
    {
        const Vector4 v = basis.rows[row];
        const Vector4 turned = Cross(right, v);
        basis.rows[row] = Vector4{v.x * c + turned.x * s, v.y * c + turned.y * s, v.z * c + turned.z * s, 0.0f};
    }
    // Heading reads Transform while there is no vehicle, so this must be set before the icons are
    // added.
    Transform = basis;
    FlyToPoint = start;
    SteerPoint = start;

    HelicopterIcon = 0;
    RangeIcon = 0;
    // The helicopter icon is added just when the local competitor is a cop, the range icon in
    // either case. An id left at 0 means no icon, and the later update and removal skip it.
    if (l.addIcon != nullptr)
    {
        const Vector4 p = GetPosition();
        if (module != nullptr && module->competitors.IsLocalCompetitorCop())
            HelicopterIcon = l.addIcon(kIconGroup, kHelicopterIconName, p, Heading());
        RangeIcon = l.addIcon(kIconGroup, kRangeIconName, p, Heading());
    }
}

// Gives back the body, the icons and the voices. Each id is zeroed once used, so a second call
// removes nothing twice.
void HelicopterWeapon::Release()
{
    Weapon::Release();
    if (BodyId != 0)
    {
        WorldCommands::RemoveProp(BodyId, kDespawnKind);
        BodyId = 0;
    }
    const HelicopterLinks& l = Links();
    for (uint32_t* icon : {&HelicopterIcon, &RangeIcon})
    {
        if (*icon != 0 && l.removeIcon != nullptr)
            l.removeIcon(*icon);
        *icon = 0;
    }
    if (VoicePool* pool = l.voicePool != nullptr ? l.voicePool() : nullptr)
        Sound.StopAll(*pool);
    Sound.Reset();
}

// --- Queries -------------------------------------------------------------------------------------

Matrix44 HelicopterWeapon::GetTransform() const
{
    const HelicopterLinks& l = Links();
    Matrix44 m;
    Vector4 v;
    // The live body's pose wins as soon as it can be read. Before that the pose from InitFlight or
    // the last Teleport is returned.
    if (VehicleId != kNoVehicle && l.getBody != nullptr && l.getBody(VehicleId, m, v))
        return m;
    return Transform;
}

// Zero until the body can be read, so GetSpeed is 0 and the look-ahead in UpdateStates tests the
// current position.
Vector4 HelicopterWeapon::GetBodyVelocity() const
{
    const HelicopterLinks& l = Links();
    Matrix44 m;
    Vector4 v;
    if (VehicleId != kNoVehicle && l.getBody != nullptr && l.getBody(VehicleId, m, v))
        return Vector4{v.x, v.y, v.z, 0.0f};
    return Vector4{};
}

float HelicopterWeapon::GetSpeed() const
{
    return Length3(GetBodyVelocity());
}

int32_t HelicopterWeapon::GetVehicleId() const
{
    if (VehicleId != kNoVehicle)
        return VehicleId;
    // Covers the time between the world's answer and the next SpawnBody call, which copies the id
    // into VehicleId.
    if (BodyLink.GetRequestState() == HelicopterBodyLink::kSpawned)
        return int32_t(BodyLink.GetSpawnedVehicleId());
    return -1;
}

// Falls back from the target to the owner, each accepted only with a car, and then to the local
// competitor. That last one is returned untested, so callers check for null and for a car
// themselves.
const Competitor* HelicopterWeapon::GetTarget() const
{
    if (module == nullptr)
        return nullptr;
    const CompetitorsManager& c = module->competitors;
    if (const Competitor* t = c.GetActive(Target); t != nullptr && t->HasCar())
        return t;
    if (const Competitor* o = c.GetActive(Owner()); o != nullptr && o->HasCar())
        return o;
    return c.GetLocalCompetitor();
}

// On false neither output is written, so callers must not read them.
bool HelicopterWeapon::TargetCar(Matrix44& transform, Vector4& carVelocity) const
{
    const Competitor* t = GetTarget();
    if (t == nullptr || !t->HasCar())
        return false;
    const PursuitWorld::CarFacts f = PursuitWorld::ReadCar(t->car);
    transform = f.transform;
    carVelocity = f.velocity;
    return true;
}

// A competitor qualifies when active, with a car, not eliminated and not wrecked. A missing status
// manager or wreck link counts as passing that test.
bool HelicopterWeapon::CanChase(int32_t competitor) const
{
    const Competitor* c = module != nullptr ? module->competitors.GetActive(competitor) : nullptr;
    if (c == nullptr || !c->HasCar())
        return false;
    const PlayerStatusManager* status = module->modes.playerStatusManager;
    if (status != nullptr && status->IsEliminated(competitor))
        return false;
    const HelicopterLinks& l = Links();
    return l.getCarWreckCause == nullptr || l.getCarWreckCause(c->car) == 0;
}

// True means this machine decides the states, false that they come in by message. It also
// guarantees a non-null module, which Retarget, SendState and UpdateStates use without a test of
// their own.
bool HelicopterWeapon::IsOwnerInCharge() const
{
    return module != nullptr && module->competitors.GetActive(Owner()) != nullptr &&
           !module->competitors.IsRemote(Owner());
}

// Measured from +z and negated: a forward of (0,0,1) gives 0 and (1,0,0) gives -pi/2.
float HelicopterWeapon::Heading() const
{
    const Vector4 f = GetTransform().rows[2];
    return -std::atan2(f.x, f.z);
}

int32_t HelicopterWeapon::DropLimit() const
{
    // Levels beyond the table use its last entry.
    return dropLimits[std::min(level, kLevels - 1)];
}

// --- The frame -----------------------------------------------------------------------------------

void HelicopterWeapon::Update(float dt)
{
    // These fields are one frame's output. They are cleared first, filled by the steps below and
    // copied out by PublishToBody at the end, so whatever no step sets reaches the body as zero.
    BodyLink.Controls[0] = BodyLink.Controls[1] = BodyLink.Controls[2] = BodyLink.Controls[3] = 0.0f;
    BodyLink.SearchlightTarget = Vector4{};
    BodyLink.SearchlightOn = 0;
    BodyLink.Snapped = 0;
    BodyLink.SnapTransform = Matrix44{};
    BodyLink.SnapVelocity = Vector4{};
    FollowSound();

    if (IsOwnerInCharge())
    {
        // The target is settled first because the states steer by it. SendState follows the state
        // change but precedes UpdateSteerPoint, so the message holds the new state with the steer
        // point as it stood before this frame's move.
        Retarget();
        UpdateStates();
        SendState();
        if (State != EHelicopterState::Leave && State != EHelicopterState::Reposition)
            UpdateSteerPoint();
    }
    else
        ApplyPendingTeleport();
    // On a snap frame the controls stay zero, and the body takes its pose and velocity from the
    // snap instead.
    if (BodyLink.Snapped == 0)
        ComputeControls(dt);
    UpdateSoundsAndIcons();
    PublishToBody();
}

// Keeps the current target while it can be chased, and otherwise takes the nearest chaseable
// competitor that is neither the owner nor a cop. If there is none, Target stays as it was and
// GetTarget supplies the fallback.
void HelicopterWeapon::Retarget()
{
    if (CanChase(Target))
        return;
    const Vector4 p = GetPosition();
    int32_t best = -1;
    float bestDistance = 0.0f;
    for (int32_t i = 0; i < CompetitorsManager::kCompetitors; ++i)
    {
        if (i == Owner() || !CanChase(i) || module->competitors.IsCop(i))
            continue;
        // CanChase has just confirmed that this competitor is active and has a car, so the pointer
        // needs no further test.
        const PursuitWorld::CarFacts f = PursuitWorld::ReadCar(module->competitors.Get(i)->car);
        const float d = Length3(Sub(f.transform.rows[3], p));
        if (best == -1 || d < bestDistance)
        {
            best = i;
            bestDistance = d;
        }
    }
    if (best != -1)
        Target = best;
}

void HelicopterWeapon::SendState() const
{
    const HelicopterLinks& l = Links();
    const int32_t peer = l.stateSyncPeer != nullptr ? l.stateSyncPeer() : -1;
    const Competitor* c = module->competitors.GetActive(peer);
    // The player number becomes a bit in an 8-bit mask, so it must lie in 0 to 7: player 3 gives 1
    // << 3 = 8.
    if (c == nullptr || c->player < 0 || c->player >= 8)
        return;
    HelicopterUpdateMessage m;
    FillUpdate(m);
    m.recipientMask = uint8_t(1u << uint32_t(c->player));
    SendGameLogicMessage(m);
}

// Uses a received teleport once. If two arrive between frames, the later one has overwritten the
// earlier and is the one applied.
void HelicopterWeapon::ApplyPendingTeleport()
{
    if (TeleportPending == 0)
        return;
    BodyLink.SnapTransform = TeleportTransform;
    BodyLink.SnapVelocity = TeleportVelocity;
    BodyLink.Snapped = 1;
    TeleportPending = 0;
}

void HelicopterWeapon::UpdateSoundsAndIcons()
{
    const HelicopterLinks& l = Links();
    VoicePool* pool = l.voicePool != nullptr ? l.voicePool() : nullptr;
    const HelicopterSoundBank* bank = l.soundBank != nullptr ? l.soundBank() : nullptr;
    if (pool != nullptr && bank != nullptr)
        Sound.Update(*pool, *bank, GetTransform(), GetBodyVelocity(),
                     l.listenerPosition != nullptr ? l.listenerPosition() : Vector4{});
    // Called each frame on both sides, since the first call requests the body and a later one
    // picks up its vehicle id.
    SpawnBody();
    if (l.updateIcon != nullptr)
    {
        const Vector4 p = GetPosition();
        for (uint32_t icon : {HelicopterIcon, RangeIcon})
            if (icon != 0)
                l.updateIcon(icon, p, Heading());
    }
}

// The body flies from the weapon record of its id: its right, heading and axial
// targets take the sideways, forward and climb controls, its yaw target the turn; a snap this
// frame is its teleport. The searchlight that tracks the record aims at its position while it
// is active: the searchlight's target and whether it is on this frame.
void HelicopterWeapon::PublishToBody()
{
    // The body looks its record up by the id the world gave it.
    if (VehicleId == kNoVehicle)
        return;
    WeaponData* record = &body;
    record->id = VehicleId;
    record->kind = kHelicopterWeaponType;
    record->active = BodyLink.SearchlightOn;
    record->position = BodyLink.SearchlightTarget;
    // The two sides order their lanes differently: Controls holds forward, turn, climb and
    // sideways in 0 to 3, while controlTargets wants sideways, forward and climb, with the turn in
    // a field of its own.
    record->controlTargets[0] = BodyLink.Controls[3];
    record->controlTargets[1] = BodyLink.Controls[0];
    record->controlTargets[2] = BodyLink.Controls[2];
    record->yawTarget = BodyLink.Controls[1];
    record->teleport = BodyLink.Snapped;
    // Without a snap the record keeps its old pose and velocity, and the teleport flag of 0 marks
    // them as not for use.
    if (BodyLink.Snapped != 0)
    {
        record->pose = BodyLink.SnapTransform;
        record->velocity = BodyLink.SnapVelocity;
    }
}

// --- States --------------------------------------------------------------------------------------

void HelicopterWeapon::SetState(EHelicopterState next)
{
    // Clearing DroppedInState allows one strip per stay in DropSpikes. Facing is cleared too, so a
    // caller that wants a facing has to set it after this call, as StartReposition does.
    State = next;
    StateTime = 0.0f;
    Facing = Vector4{};
    DroppedInState = 0;
}

void HelicopterWeapon::StartLeaving()
{
    SetState(EHelicopterState::Leave);
    // The goal is fixed at the present place, and Update stops moving the steer point in this
    // state.
    FlyToPoint = GetPosition();
    Clearance = KoMathVPU::Vector4Splat(kHighClearance);
}

void HelicopterWeapon::StartReposition(bool nearTarget)
{
    SetState(EHelicopterState::Reposition);
    RepositionNearTarget = nearTarget ? 1 : 0;
    // Pose and facing are kept because Teleport later searches the route from the current position
    // along this facing when nearTarget is false.
    const Matrix44 t = GetTransform();
    FlyToPoint = t.rows[3];
    Facing = t.rows[2];
    Clearance = KoMathVPU::Vector4Splat(kHighClearance);
}

void HelicopterWeapon::UpdateStates()
{
    const float dt = PursuitWorld::FrameSeconds();
    const Vector4 p = GetPosition();

    // The helicopter leaves when its lifetime runs low or its strips are used up. The last strip
    // does not cut DropSpikes short: with a limit of 2, the second drop ends the flight only after
    // that state has returned to Chase. Widening both sides keeps a negative limit negative in the
    // comparison.
    if (State != EHelicopterState::Leave &&
        (lifetime < kLeaveLifetime ||
         (int64_t(StripsDropped) >= int64_t(DropLimit()) && State != EHelicopterState::DropSpikes)))
        StartLeaving();

    const Vector4 v = GetBodyVelocity();
    // Position plus velocity is the point reached in one second: at x = 100 with 30 per second, x
    // = 130 is tested. The helicopter thus reacts before it is over a forbidden surface.
    const uint32_t ahead = SurfaceAt(Vector4{p.x + v.x, p.y + v.y, p.z + v.z, 1.0f});
    if (State != EHelicopterState::Reposition && State != EHelicopterState::Leave &&
        (ahead == kForbiddenSurfaces[0] || ahead == kForbiddenSurfaces[1]))
    {
        StartReposition(false);
        PlaySpeech(module, kForbiddenSpeech, -1, -1, 0);
    }

    Matrix44 car;
    Vector4 carVelocity;
    const bool hasCar = TargetCar(car, carVelocity);
    // The time condition gives the current state a chance to close the gap before a teleport is
    // used.
    if (State != EHelicopterState::Reposition && hasCar && Length3(Sub(p, car.rows[3])) > kTooFarDistance &&
        StateTime > kTooFarSeconds)
        StartReposition(true);

    const int32_t local = module->competitors.localIndex;
    // For the local player's own helicopter the owner's car is checked in any state. The check in
    // Chase covers the other case, where the local player is the target.
    if (OverheadCheck != 0 && Owner() == local && module->competitors.GetActive(Owner()) != nullptr)
    {
        const Competitor* o = module->competitors.Get(Owner());
        if (o->HasCar())
        {
            const PursuitWorld::CarFacts f = PursuitWorld::ReadCar(o->car);
            CheckOverhead(f.transform, f.velocity, Dot3(Sub(p, f.transform.rows[3]), f.transform.rows[2]));
        }
    }

    switch (State)
    {
    case EHelicopterState::Approach:
        // Height does not count here, so the helicopter can engage while still high above the car.
        if (hasCar && FlatDistance(p, car.rows[3]) < kEngageDistance)
            SetState(EHelicopterState::Engage);
        else
            FollowTarget(kApproachLead);
        break;
    case EHelicopterState::Engage:
    {
        FollowTarget(kApproachLead * ko::math::Clamp01(kEngageLeadRate * StateTime));
        // StateTime is advanced after the switch, so an Engage entered last frame already holds
        // that frame's dt and is left on its first pass. It stays longer only while dt is 0.
        if (StateTime != 0.0f)
        {
            if (Target == Owner())
            {
                Target = RequestTarget();
                SetState(EHelicopterState::Approach);
            }
            else
                SetState(EHelicopterState::Chase);
        }
        break;
    }
    case EHelicopterState::Chase:
    {
        // Signed distance ahead of the car along its forward axis: positive in front, negative
        // behind.
        const float along = hasCar ? Dot3(Sub(p, car.rows[3]), car.rows[2]) : 0.0f;
        // The lead needed before a drop grows with the car's speed, held between kChaseLeadLeast
        // and kChaseLeadMost.
        const float allowed =
            hasCar ? std::min(kChaseLeadMost, std::max(kChaseLeadLeast, kChaseLeadPerSpeed * Length3(carVelocity)))
                   : kChaseLeadMost;
        const Competitor* t = GetTarget();
        if (hasCar && t != nullptr && t->index == local && OverheadCheck != 0)
            CheckOverhead(car, carVelocity, along);
        // Drops start only far enough ahead and over surface 0. Otherwise the goal is set
        // kChaseLeadAhead beyond the present lead, so it keeps moving forward and the helicopter
        // pulls further ahead.
        if (along > allowed && SurfaceAt(p) == 0)
            SetState(EHelicopterState::DropSpikes);
        else
            FollowTarget(along + kChaseLeadAhead);
        break;
    }
    case EHelicopterState::Reposition:
        // Teleport does nothing without a target car or a route position, and the state moves on
        // to Engage either way.
        if (StateTime > kRepositionWait)
        {
            Teleport();
            SetState(EHelicopterState::Engage);
        }
        break;
    case EHelicopterState::DropSpikes:
    {
        const float along = hasCar ? Dot3(Sub(p, car.rows[3]), car.rows[2]) : 0.0f;
        const HelicopterLinks& l = Links();
        Vector4 node;
        // If no road node is found, the goal from the chase stays in place.
        if (l.nearestRoadNode != nullptr && l.nearestRoadNode(p, node))
            FlyToPoint = AsPoint(node);
        // Raises a short lifetime so that the flight does not run out in the middle of a drop. A
        // longer one is left alone.
        lifetime = std::max(lifetime, kDropLifetime);
        if (ShouldDrop())
            DropSpikeStrip();
        // Ends the state when time is up or the car has come past, whether or not a strip was
        // dropped. The owner's strips that are still live then get a fixed remaining lifetime.
        if (StateTime > kDropStateSeconds || along < kPassedBy)
        {
            if (l.setLiveWeaponLifetime != nullptr)
                l.setLiveWeaponLifetime(Owner(), kHelicopterSpikeStripType, kStripLifetimeAfterDrop);
            SetState(EHelicopterState::Chase);
        }
        break;
    }
    case EHelicopterState::Leave:
        if (StateTime > kLeaveSeconds)
            lifetime = 0.0f;
        break;
    }
    StateTime += dt;
}

void HelicopterWeapon::FollowTarget(float lead)
{
    Matrix44 car;
    Vector4 carVelocity;
    const HelicopterLinks& l = Links();
    Vector4 point;
    // The goal changes only when the walk along the road succeeds. If it fails, the last goal is
    // kept and the clearance below is worked out from that.
    if (TargetCar(car, carVelocity) && l.walkAlongRoad != nullptr &&
        l.walkAlongRoad(car.rows[3], car.rows[2], lead, point))
        FlyToPoint = AsPoint(point);
    // The extra clearance grows over the 50 units beyond kEngageDistance, as 0.02 is 1/50: 25
    // units beyond it adds half of kFollowClearanceRise, and 50 or more adds all of it.
    const float d = FlatDistance(FlyToPoint, GetPosition());
    Clearance = KoMathVPU::Vector4Splat(kFollowClearance +
                                        kFollowClearanceRise * ko::math::Clamp01((d - kEngageDistance) * 0.02f));
}

bool HelicopterWeapon::ShouldDrop() const
{
    const Vector4 p = GetPosition();
    // The negated comparisons also refuse a NaN speed, time or distance, so a broken pose cannot
    // release a strip.
    if (!(GetSpeed() < kDropSpeed) || DroppedInState != 0 || !(StateTime > kDropWait))
        return false;
    if (!(std::fabs(p.y - SteerPoint.y) < kDropHeight) || !(FlatDistance(p, SteerPoint) < kDropRadius))
        return false;
    const HelicopterLinks& l = Links();
    return l.isJammedAt == nullptr || !l.isJammedAt(p);
}

void HelicopterWeapon::DropSpikeStrip()
{
    ++StripsDropped;
    // Allows the overhead effect once more, for the next time the helicopter comes over a car from
    // behind.
    OverheadCheck = 1;
    DroppedInState = 1;
    const Matrix44 t = GetTransform();
    const Vector4 p = t.rows[3];
    const Vector4 forward = FlatUnit(t.rows[2]);
    const HelicopterLinks& l = Links();
    Vector4 road;
    Vector4 roadDirection = forward;
    // The road direction is flattened first, and one with no horizontal part is ignored in favour
    // of the helicopter's own forward, so the strip gets no zero direction from the road.
    if (l.roadDirectionAt != nullptr && l.roadDirectionAt(p, forward, road) && !IsZero3(FlatUnit(road)))
        roadDirection = FlatUnit(road);
    const uint32_t stripLevel = l.getUnlockedLevel != nullptr ? l.getUnlockedLevel(kHelicopterSpikeStripType) : 0;
    if (l.requestWeapon != nullptr)
        l.requestWeapon(kHelicopterSpikeStripType, stripLevel, Owner(), kStripScalar, p, roadDirection);
    // Across the road, on the side the helicopter faces.
    Vector4 across{roadDirection.z, 0.0f, -roadDirection.x, 0.0f};
    // For a road along (0,0,1), across is (1,0,0). A helicopter facing (-0.6,0,0.8) gives a dot
    // product of -0.6, so across flips to (-1,0,0) and the turn stays under a right angle.
    if (FlatDot(across, forward) < 0.0f)
        across = Scale(across, -1.0f);
    Facing = across;
    const Competitor* t2 = GetTarget();
    PlaySpeech(module, kDropSpeech, Owner(), t2 != nullptr ? t2->index : -1, kHelicopterWeaponType);
}

void HelicopterWeapon::Teleport()
{
    Matrix44 car;
    Vector4 carVelocity;
    // Both early returns leave the pose and the snap untouched and send nothing.
    if (!TargetCar(car, carVelocity))
        return;
    const HelicopterLinks& l = Links();
    // A helicopter that fell behind restarts at the target car, heading its way. One that met a
    // forbidden surface looks for the road from its own place, along the facing saved by
    // StartReposition.
    const Vector4 start = RepositionNearTarget != 0 ? car.rows[3] : GetPosition();
    const Vector4 heading = RepositionNearTarget != 0 ? car.rows[2] : Facing;
    Vector4 road, roadDirection;
    if (l.getPositionAlongRoute == nullptr || !l.getPositionAlongRoute(start, heading, 0.0f, road, roadDirection))
        return;
    const Vector4 p = AsPoint(RaiseAboveSurface(road, kStartHeight));
    if (RepositionNearTarget != 0)
        SeedPath(p, roadDirection);
    AnimationRuntime::Matrix44BuildLookBasis(BodyLink.SnapTransform, p, roadDirection, kUp);
    BodyLink.Snapped = 1;
    // It starts at the target's speed, capped at kMostSnapSpeed, so that it arrives already moving
    // along the road.
    BodyLink.SnapVelocity = Scale(roadDirection, std::min(Length3(carVelocity), kMostSnapSpeed));
    // Keeps the fallback pose of GetTransform in step with the snap while there is no body to
    // read.
    Transform = BodyLink.SnapTransform;

    HelicopterTeleportedMessage m;
    const HelicopterTeleportPayload payload = MakeTeleportPayload(p, roadDirection, BodyLink.SnapVelocity);
    std::memcpy(m.payload, &payload, sizeof payload);
    // All eight bits are set, so the message addresses every player slot, unlike the single peer
    // of SendState.
    m.recipientMask = 0xFF;
    SendGameLogicMessage(m);
}

void HelicopterWeapon::CheckOverhead(const Matrix44& car, const Vector4& carVelocity, float along)
{
    const Vector4 p = GetPosition();
    // The effect is for a helicopter still behind the car, close to it and gaining. This is the
    // test for the first two.
    if (!(along < 0.0f) || !(Length3(Sub(p, car.rows[3])) <= kOverheadDistance))
        return;
    const float speed = Length3(carVelocity);
    // Gaining is measured along the car's travel: at 40 against the car's 30 in the same direction
    // the difference is 10, which passes. The branch avoids dividing by a speed of 0.
    const Vector4 travel = speed > 0.0f ? Scale(carVelocity, 1.0f / speed) : kUp;
    if (!(Dot3(Sub(GetBodyVelocity(), carVelocity), travel) > 0.0f))
        return;
    const HelicopterLinks& l = Links();
    if (l.startEffectSequence != nullptr)
        l.startEffectSequence(*this, 1, false);
    // One effect per approach: the check stays off until the next strip is dropped.
    OverheadCheck = 0;
}

void HelicopterWeapon::SpawnBody()
{
    // A non-zero BodyId means the request has been made, so the world is asked for just one body
    // until Release clears the id.
    if (BodyId == 0)
    {
        BodyId = NextEntityTag();
        Matrix44 car;
        Vector4 carVelocity;
        const float speed = TargetCar(car, carVelocity) ? std::min(Length3(carVelocity), kMostSnapSpeed) : 0.0f;
        const HelicopterLinks& l = Links();
        const DovResource::THandle model = l.helicopterModel != nullptr ? l.helicopterModel(level) : DovResource::THandle{};
        // Set to pending before the command goes out, so that an answer written to the request is
        // not overwritten here.
        BodyLink.request.state = RequestStatus::kPending;
        WorldCommands::CreatePropWithVector(BodyLink.request, model, BodyId, Transform,
                                            Scale(Transform.rows[2], speed), kSpawnKindA, kSpawnKindB);
    }
    // The vehicle id is taken over once. From then on the pose and velocity come from the body and
    // PublishToBody starts to write.
    if (BodyLink.GetRequestState() == HelicopterBodyLink::kSpawned && VehicleId == kNoVehicle)
        VehicleId = uint16_t(BodyLink.GetSpawnedVehicleId());
}

// --- Messages ------------------------------------------------------------------------------------

void HelicopterWeapon::FillUpdate(HelicopterUpdateMessage& m) const
{
    // ApplyUpdate reads these fields back. One lane of Clearance is enough because all four are
    // set alike, and values[1] is not read by the receiver.
    m.position = SteerPoint;
    m.direction = Facing;
    m.values[0] = Clearance.x;
    m.values[1] = 0.0f;
    m.values[2] = StateTime;
    m.level = int32_t(State);
}

bool HelicopterWeapon::ApplyUpdate(const HelicopterUpdateMessage& m)
{
    // The state number is checked before anything is written, so a message with an unknown one
    // leaves the helicopter as it was.
    switch (m.level)
    {
    case int32_t(EHelicopterState::Approach):
    case int32_t(EHelicopterState::Engage):
    case int32_t(EHelicopterState::Chase):
    case int32_t(EHelicopterState::Reposition):
    case int32_t(EHelicopterState::DropSpikes):
    case int32_t(EHelicopterState::Leave):
        break;
    default:
        return false;
    }
    // Only one point is sent, so it serves as both steer point and goal on the receiving side.
    SteerPoint = m.position;
    FlyToPoint = m.position;
    Facing = m.direction;
    State = EHelicopterState(uint32_t(m.level));
    StateTime = m.values[2];
    Clearance = KoMathVPU::Vector4Splat(m.values[0]);
    return true;
}

// Copies all four lanes of each vector, w included, in the order in which ApplyTeleport reads
// them.
HelicopterTeleportPayload HelicopterWeapon::MakeTeleportPayload(const Vector4& p, const Vector4& forward,
                                                                const Vector4& v)
{
    HelicopterTeleportPayload out;
    const Vector4* from[3] = {&p, &forward, &v};
    float* to[3] = {out.position, out.forward, out.velocity};
    for (uint32_t i = 0; i < 3; ++i)
    {
        to[i][0] = from[i]->x;
        to[i][1] = from[i]->y;
        to[i][2] = from[i]->z;
        to[i][3] = from[i]->w;
    }
    return out;
}

bool HelicopterWeapon::ApplyTeleport(const HelicopterTeleportPayload& payload)
{
    // The bytes come from another machine: a place outside the world, a speed no helicopter
    // flies or a forward with no heading would put the body somewhere it cannot be.
    const Vector4 p{payload.position[0], payload.position[1], payload.position[2], payload.position[3]};
    const Vector4 f{payload.forward[0], payload.forward[1], payload.forward[2], payload.forward[3]};
    const Vector4 v{payload.velocity[0], payload.velocity[1], payload.velocity[2], payload.velocity[3]};
    const Vector4& lo = GameLogicNetwork::kWorldMinimum;
    const Vector4& hi = GameLogicNetwork::kWorldMaximum;
    // Both comparisons are false for NaN, so a NaN lane is refused along with values out of range.
    auto within = [](float x, float a, float b) { return x >= a && x <= b; };
    if (!within(p.x, lo.x, hi.x) || !within(p.y, lo.y, hi.y) || !within(p.z, lo.z, hi.z))
        return false;
    for (float lane : {f.x, f.y, f.z})
        if (!within(lane, -kTeleportForwardLimit, kTeleportForwardLimit))
            return false;
    // Compares squares to spare the root. A forward that points straight up or down has no x-z
    // part and is refused, as it gives no heading to build the basis from.
    if (!(f.x * f.x + f.z * f.z >= kTeleportLeastHeading * kTeleportLeastHeading))
        return false;
    for (float lane : {v.x, v.y, v.z, v.w})
        if (!within(lane, -kTeleportSpeedLimit, kTeleportSpeedLimit))
            return false;
    // Reached only after all the tests, so a refused payload leaves an earlier pending teleport
    // intact. The snap itself waits for ApplyPendingTeleport in the next Update.
    TeleportPending = 1;
    // The received w of the point and the forward is replaced by 1 and 0. The velocity is kept
    // whole, which is why its w was range-checked above.
    AnimationRuntime::Matrix44BuildLookBasis(TeleportTransform, AsPoint(p), Vector4{f.x, f.y, f.z, 0.0f}, kUp);
    TeleportVelocity = v;
    return true;
}

void HelicopterWeapon::HitByEmp()
{
    // Three characters without a terminating zero, so the hash covers exactly these bytes.
    static const char kEmp[3] = {'E', 'M', 'P'};
    WorldCommands::SetMessageProp(BodyId, Crc32Raw(kEmp, 3), true);
    PlaySpeech(module, kEmpSpeech, -1, -1, 0);
    StartLeaving();
}

void HelicopterWeapon::HandleMessage(NetworkMessage& message)
{
    // The message type decides which cast is valid, so each case must match its message class.
    switch (message.GetType())
    {
    case GameLogicNetwork::kHelicopterUpdate:
        ApplyUpdate(static_cast<const HelicopterUpdateMessage&>(message));
        break;
    case GameLogicNetwork::kHelicopterTeleported:
    {
        HelicopterTeleportPayload payload;
        std::memcpy(&payload, static_cast<const HelicopterTeleportedMessage&>(message).payload, sizeof payload);
        ApplyTeleport(payload);
        break;
    }
    case GameLogicNetwork::kHelicopterEMPed:
        HitByEmp();
        break;
    default:
        return;
    }
    // Set for all three known types, even when the contents were refused. An unknown type returns
    // earlier and stays unhandled.
    message.handled = 1;
}
