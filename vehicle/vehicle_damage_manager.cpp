/*
 * Turns collisions, weapon hits and network messages into damage, wrecks and timed impact records
 * for the race cars. Contacts are classified and graded into a strength, ApplyDamage raises the
 * victim's bars and decides on a wreck, and StartImpact opens the car's record, which
 * AdvanceImpacts runs down while it acts on the car's motion. These paths share the per-car arrays
 * and impactMask, whose bits mark the running records. PreStep clears the hit flags of cars not
 * driven by remote players, ReadDamageMessages those of cars that are.
 */
#include "vehicle/vehicle_damage_manager.h"

#include "app/modules/entity_table.h"
#include "app/modules/module_directory.h"
#include "core/math/scalar.h"
#include "gamelogic/game_logic_module.h"
#include "network/network_module.h"
#include "physics/rigid_body.h"
#include "physics/vehicle_contact_set.h"
#include "player/system_module.h"
#include "racecar/race_car_module.h"
#include "vehicle/damage_bar_message.h"
#include "app/modules/inbox_posting_mark.h"
#include "vehicle/physics_object_classes.h"
#include "vehicle/vehicle_sim_world.h"
#include "vehicle/vehicle_world_module.h"
#include "vehicle/world/collision_analyzer.h"
#include "vehicle/world/contact_vector_math.h"
#include "vehicle/world/vehicle_contact_lists.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

using KoMathVPU::Vector4;

using KoMathVPU::Vector4Splat;

namespace
{
constexpr float kMetresPerSecondPerMph = 0.44704f;

float Lane(const Vector4& v, int i)
{
    return i == 0 ? v.x : i == 1 ? v.y : i == 2 ? v.z : v.w;
}

// Copies the bit pattern out with memcpy, which keeps within the aliasing rules. ApplyDamage
// compares it with 0, so a mask lane counts as set for any pattern but plain zero; even -0.0 is
// set.
uint32_t Bits(float v)
{
    uint32_t b = 0;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

const GameLogicModuleState* GameLogic()
{
    return static_cast<const GameLogicModuleState*>(
        GetModuleDirectory().GetHandleSlot(HandleSlot::GameLogic));
}

const RaceCarModule* RaceCars()
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::RaceCar);
    return handle != nullptr ? handle->Module<RaceCarModule>() : nullptr;
}

const RaceCarRecord* CarRecord(int32_t car)
{
    const RaceCarModule* cars = RaceCars();
    return cars != nullptr ? cars->GetCarRecord(car) : nullptr;
}

NetworkModuleState* Network()
{
    return static_cast<NetworkModuleState*>(GetModuleDirectory().GetInboxSlot(InboxSlot::NetworkHandle));
}

// Microseconds on the simulation clock, or 0 while there is no system module. Attack times are
// stored and compared in this unit.
int64_t SimTimeUs()
{
    ModuleHandle* system = GetModuleDirectory().GetHandle(HandleSlot::System);
    if (system == nullptr || system->module == nullptr)
        return 0;
    return int64_t(system->Module<SystemModule>()->GetSimClock()->timeUs);
}

// The competitor of the car's driver, or null.
const Competitor* CompetitorOfCar(int32_t car)
{
    const GameLogicModuleState* logic = GameLogic();
    return logic != nullptr ? logic->GetCompetitor(logic->FindCompetitorByRaceCar(car)) : nullptr;
}

// Gives -1 for a car without a competitor, so callers can compare types without a null test.
int32_t CompetitorTypeOfCar(int32_t car)
{
    const Competitor* c = CompetitorOfCar(car);
    return c != nullptr ? int32_t(c->type) : -1;
}

// Maps a damage kind to the drive state of the wreck it causes. Each result is nonzero, which the
// other methods read as wrecked. Kinds without a state of their own, such as 4 for a car hit or 8
// for a forced wreck, get 1.
uint32_t WreckKindFor(int32_t kind)
{
    switch (kind)
    {
    case 2:
        return 2;
    case 5:
        return 3;
    case 6:
        return 4;
    case 7:
        return 5;
    default:
        return 1;
    }
}

// The point in the frame of pose, each axis divided by its half extent.
Vector4 Relative(const KoMathVPU::Matrix44& pose, const Vector4& halfExtents, const Vector4& point)
{
    // Rows 0 to 2 of the pose are its axes and row 3 its position, so the dot products give the
    // offset along each axis. A point 2 units ahead of the centre with a half length of 2.5 gives
    // z = 0.8, close to the nose at 1; the tail is at -1. A zero half extent gives 0 instead of a
    // division by zero.
    const Vector4 d{point.x - pose.rows[3].x, point.y - pose.rows[3].y, point.z - pose.rows[3].z, 0.0f};
    const auto div = [](float v, float h) { return h != 0.0f ? v / h : 0.0f; };
    return Vector4{div(ContactMath::Dot3(d, pose.rows[0]), halfExtents.x),
                   div(ContactMath::Dot3(d, pose.rows[1]), halfExtents.y),
                   div(ContactMath::Dot3(d, pose.rows[2]), halfExtents.z), 0.0f};
}
} // namespace

// --- ImpactRecord ---------------------------------------------------------------------------------

Vector4 ImpactRecord::RemainingFraction() const
{
    // A lane with 0.5 elapsed of 2 has 0.75 left. A lane of zero duration counts as used up, and
    // the clamp holds an overrun lane at 0.
    const auto f = [](float e, float d) { return 1.0f - ko::math::Clamp01(d != 0.0f ? e / d : 1.0f); };
    return Vector4{f(elapsed.x, duration.x), f(elapsed.y, duration.y), f(elapsed.z, duration.z),
                   f(elapsed.w, duration.w)};
}

// All four lanes must have run out. The comparison includes equality, so a record whose durations
// and times are all zero counts as expired.
bool ImpactRecord::HasExpired() const
{
    return duration.x <= elapsed.x && duration.y <= elapsed.y && duration.z <= elapsed.z &&
           duration.w <= elapsed.w;
}

// --- Lifecycle ------------------------------------------------------------------------------------

void VehicleDamageManager::Construct(VehicleWorldModule* owner, CollisionAnalyzer* collisionAnalyser,
                                     VehicleSimWorld* world, VehicleContactLists* lists)
{
    // The pointers are stored as given and used by later calls, so what they point to has to
    // outlive those calls. CarVehicle, ProcessCollisions, UpdateImpacts and WallContactOf test the
    // ones they use for null and then do less work.
    module = owner;
    analyser = collisionAnalyser;
    simWorld = world;
    contactLists = lists;
    Reset();
}

void VehicleDamageManager::Reset()
{
    // The mask is cleared together with the records below, since a bit left set would mark an
    // empty record as running.
    impactMask = 0;
    damageSwitch = 0;
    for (int32_t car = 0; car < kCars; ++car)
    {
        impacts[car].Reset();
        lastHits[car] = LastHitRecord{};
        lastAttacker[car] = -1;
        // A separate marker is needed because 0 is a time that SimTimeUs can return.
        lastAttackTime[car] = kNever;
        hitFlags[car] = 0;
        cooldown[car] = contactTime[car] = Vector4Splat<float>(0.0f);
        sustainedContact[car] = 0;
        drivenByAI[car] = 0;
    }
    localPlayerCar = -1;
    spareWord = -1;
    mostRecentlyHit = -1;
}

// Gives null for an index out of range, a slot without a vehicle and a vehicle of another type, so
// callers can pass -1 for "no attacker" and test just the pointer. The type test has to precede
// the static_cast, which checks nothing itself.
RaceCarPhysicsObject* VehicleDamageManager::CarVehicle(int32_t car) const
{
    if (simWorld == nullptr || car < 0 || car >= kCars)
        return nullptr;
    VehiclePhysicsObject* v = simWorld->GetCarVehicle(car);
    return v != nullptr && v->IsA(&RaceCarPhysicsObject::kTypeToken) ? static_cast<RaceCarPhysicsObject*>(v)
                                                                     : nullptr;
}

bool VehicleDamageManager::IsOnline() const
{
    const NetworkModuleState* network = Network();
    return network != nullptr && network->IsInOnlineGame();
}

// --- The damage rule ------------------------------------------------------------------------------

bool VehicleDamageManager::ApplyDamage(RaceCarPhysicsObject* victim, RaceCarPhysicsObject* attacker,
                                       const Vector4& amount, const Vector4& mask, int32_t kind, int32_t mode,
                                       uint32_t extraWord, int32_t zone)
{
    // The callers below pass kinds 0 to 2 for world, traffic and knocking contacts, 3 for
    // sustained contact, 4 for a car hit, 5 for a tracked hit, 6 and 7 for weapon hits and 8 for a
    // forced wreck. False means that nothing was changed; true means that damage was booked,
    // whether or not it wrecked the car.
    if (victim == nullptr)
        return false;
    // A car that is already wrecked deals no damage through car contact.
    if (kind == 4 && attacker != nullptr && attacker->driveState != 0)
        return false;
    const int32_t car = victim->raceCarIndex;
    const RaceCarRecord* record = CarRecord(car);
    if (car < 0 || car >= kCars || record == nullptr || record->damageAllowed == 0)
        return false;

    float d[4];
    // A zero mask lane divides the amount by the car's toughness, any other leaves it whole: 30
    // against a toughness of 1.5 becomes 20. The callers below all pass a zero mask, so toughness
    // counts for their hits.
    for (int i = 0; i < 4; ++i)
    {
        const float divisor = Bits(Lane(mask, i)) != 0 ? 1.0f : record->toughness;
        d[i] = Lane(amount, i) / divisor;
    }
    // Lane 0 alone decides whether there is a hit. The negated comparison turns away NaN along
    // with zero and negative amounts.
    if (!(d[0] > 0.0f))
        return false;

    const bool withAttacker = attacker != nullptr;
    bool mayWreck = false;
    // Kinds 2 and 4 can wreck a car whose rating is high enough, that is marked vulnerable or that
    // the AI drives. Kinds 5 to 7 need an attacking vehicle. Kinds 0, 1 and 3 start out unable to
    // wreck.
    if (kind == 2 || kind == 4)
        mayWreck = record->damageLevel.x >= kWreckRating || record->vulnerableToWrecking != 0 ||
                   CompetitorTypeOfCar(car) == kCompetitorAI;
    else if (kind >= 5 && kind <= 7 && withAttacker)
        mayWreck = true;
    // The game logic receives this provisional answer and can change it through the pointer. The
    // veto below comes afterwards, so a hit on oneself and modes 0 and 2 stay without a wreck
    // whatever it decides. CarImpact passes the contact's side as the mode, so a contact with no
    // side, or with side 2, ends there.
    if (const GameLogicModuleState* logic = GameLogic())
        logic->DecideMayWreck(car, withAttacker ? attacker->raceCarIndex : -1, &mayWreck);
    if (attacker == victim || mode == 0 || mode == 2)
        mayWreck = false;

    Vector4 damage{victim->damageLevel.x + kDamageStep * d[0], victim->damageLevel.y + kDamageStep * d[1],
                   victim->damageLevel.z + kDamageStep * d[2], victim->damageLevel.w + kDamageStep * d[3]};
    Vector4 extra = victim->damageExtra;
    // Beside the four lanes, the half of the car that was hit gains twice the step of lane 0. Zone
    // 0, a hit without a place, adds to neither half.
    if (zone == 1)
        extra.x += 2.0f * kDamageStep * d[0];
    else if (zone == 2)
        extra.y += 2.0f * kDamageStep * d[0];

    // An ordinary wreck needs both an eligible hit and a full bar; kind 8 needs neither. The state
    // is set before the message is built below, so the message carries the new one.
    if ((mayWreck && damage.x >= 1.0f) || kind == 8)
        victim->SetDriveState(WreckKindFor(kind));

    victim->damageLevel = Vector4{ko::math::Clamp01(damage.x), ko::math::Clamp01(damage.y), ko::math::Clamp01(damage.z), ko::math::Clamp01(damage.w)};
    victim->damageExtra = Vector4{ko::math::Clamp01(extra.x), ko::math::Clamp01(extra.y), extra.z, extra.w};

    hitFlags[car] = 1;
    lastHits[car].kind = kind;
    lastHits[car].amount = d[0];
    // Each hit replaces the kind and amount, but the attacker changes just for a hit by another
    // known car. After a wall hit lastAttacker therefore still names the earlier car, which the
    // two-second test in WorldImpact depends on.
    const bool recordsAttacker = kind == 4 || (kind >= 5 && kind <= 7 && withAttacker);
    if (recordsAttacker && withAttacker && attacker != victim && attacker->raceCarIndex >= 0 &&
        attacker->raceCarIndex < kCars)
    {
        lastAttacker[car] = attacker->raceCarIndex;
        lastAttackTime[car] = SimTimeUs();
        lastHits[car].attacker = attacker->raceCarIndex;
        lastHits[car].extraWord = extraWord;
    }
    cooldown[car] = Vector4Splat<float>(0.5f);
    // Damage from any source restarts the sustained-contact clock, so in later updates a contact
    // has to build up its half second again.
    contactTime[car] = Vector4Splat<float>(0.0f);
    sustainedContact[car] = 0;

    if (IsOnline())
    {
        OnPlayerSetDamageBarMessage message;
        message.damage = victim->damageLevel.x;
        message.extraA = victim->damageExtra.x;
        message.extraB = victim->damageExtra.y;
        // The cap keeps a large state from wrapping in the byte: 256 would become 0 and read as
        // not wrecked.
        message.wreckState = uint8_t(std::min<uint32_t>(victim->driveState, 255));
        message.amount = std::min(std::max(d[0], 0.0f), 100.0f);
        message.kind = kind;
        message.extraWord = extraWord;
        // The attacker travels as a player number and not as a car index, because
        // ReadDamageMessages compares it with the receiver's own player.
        const Competitor* competitor = withAttacker ? CompetitorOfCar(attacker->raceCarIndex) : nullptr;
        message.attacker = competitor != nullptr ? competitor->player : -1;
        Send(message);
    }
    return true;
}

void VehicleDamageManager::SetDamageAndNotify(RaceCarPhysicsObject* vehicle, const Vector4& value)
{
    // Compares with the stored level, so small changes are dropped: from 0.5, a new value of 0.505
    // does nothing and 0.52 goes through. A NaN is dropped too.
    if (vehicle == nullptr || !(std::fabs(value.x - vehicle->damageLevel.x) > 0.01f))
        return;
    vehicle->damageLevel = value;
    vehicle->damageExtra = Vector4{value.x, value.y, vehicle->damageExtra.z, vehicle->damageExtra.w};
    if (!IsOnline())
        return;
    OnPlayerSetDamageBarMessage message;
    message.damage = message.extraA = message.extraB = value.x;
    message.wreckState = uint8_t(std::min<uint32_t>(vehicle->driveState, 255));
    message.attacker = -1;
    message.amount = 0.0f;
    // Kind -1 marks a plain change of level. The receiver copies the level but books no hit for
    // it.
    message.kind = -1;
    message.extraWord = 0;
    Send(message);
}

void VehicleDamageManager::Send(const OnPlayerSetDamageBarMessage& message)
{
    VehicleWorldModule::SendDamageMessage(message);
}

void VehicleWorldModule::SendDamageMessage(const OnPlayerSetDamageBarMessage& message)
{
    auto* input =
        static_cast<NetworkModuleInput*>(GetModuleDirectory().GetInboxSlot(InboxSlot::NetworkInput));
    if (input == nullptr)
        return;
    // The mark is built on the inbox flags before the post and lives until the function returns,
    // so it spans PostMessage. Without a network input the message is dropped above.
    InboxPostingMark posting(&input->flags);
    input->PostMessage(message);
}

// --- Commands -------------------------------------------------------------------------------------

void VehicleDamageManager::SetDamageEnabled(uint8_t enabled)
{
    // Switching damage off also ends each running impact, which takes back its effects on the car.
    // EndImpact runs even for a car without a vehicle, since a record can outlast its vehicle.
    damageSwitch = enabled;
    for (int32_t car = 0; car < kCars; ++car)
    {
        if (enabled == 0)
            EndImpact(car);
        if (RaceCarPhysicsObject* v = CarVehicle(car))
            v->damageSwitch = enabled;
    }
}

void VehicleDamageManager::WeaponHit(int32_t victimCar, int32_t attackerCar, uint8_t flag)
{
    RaceCarPhysicsObject* victim = CarVehicle(victimCar);
    if (victim == nullptr || !victim->IsInNormalState())
        return;
    // A hard car hit outranks a weapon, which then does no damage either. Any other record is
    // ended first, because StartImpact refuses a weapon record while one is running.
    if (HasImpact(victimCar))
    {
        const uint32_t type = impacts[victimCar].type;
        if (type == ImpactRecord::kCarHitHard || type == ImpactRecord::kCarHitOtherHard)
            return;
        EndImpact(victimCar);
    }
    const int32_t victimType = CompetitorTypeOfCar(victimCar);
    const int32_t attackerType = CompetitorTypeOfCar(attackerCar);
    // The amount is 25 by default, 6.25 between two AI cars and 35 from the local player on an AI
    // car.
    float amount = 25.0f;
    if (victimType == kCompetitorAI && attackerType == kCompetitorAI)
        amount *= 0.25f;
    else if (victimType == kCompetitorAI && attackerType == kCompetitorLocalPlayer)
        amount = 35.0f;
    ApplyDamage(victim, CarVehicle(attackerCar), Vector4Splat<float>(amount), Vector4Splat<float>(0.0f), flag != 0 ? 7 : 6, 3, 0, 0);
    victim->Activate();
    // The record names no other car and no points; AdvanceImpacts lets weapon and tracked records
    // act without another vehicle.
    StartImpact(ImpactRecord::kWeapon, flag != 0 ? 7 : 6, victimCar, -1, 0, Vector4Splat<float>(0.0f), Vector4Splat<float>(0.0f),
                Vector4Splat<float>(0.0f));
    SpinAfterWeaponHit(*victim);
}

void VehicleDamageManager::SpinAfterWeaponHit(RaceCarPhysicsObject& victim)
{
    RigidBody* body = victim.GetMainBody();
    if (body == nullptr)
        return;
    // Faster about the up axis the way the car already turns. The body's linear velocity is its
    // centre of mass's, so the spin leaves that on its path.
    const Vector4& up = body->axisY;
    // The axis is the body's own, so a tilted car spins about its roof direction and not about the
    // world's vertical. A yaw of exactly 0 takes the positive sense.
    const float yaw = ContactMath::Dot3(body->angularVelocity, up);
    const float change = yaw < 0.0f ? -kWeaponSpin : kWeaponSpin;
    body->AddAngularVelocity(Vector4{up.x * change, up.y * change, up.z * change, 0.0f});
}

void VehicleDamageManager::TrackedHit(int32_t victimCar, int32_t attackerCar, int32_t level)
{
    RaceCarPhysicsObject* victim = CarVehicle(victimCar);
    // The level indexes both tables below, so it has to be checked before they are read.
    if (victim == nullptr || !victim->IsInNormalState() || level < 0 || level > 2)
        return;
    if (HasImpact(victimCar))
    {
        const uint32_t type = impacts[victimCar].type;
        // A weapon record blocks a tracked hit as well, whereas WeaponHit may end a tracked
        // record: the weapon ranks higher.
        if (type == ImpactRecord::kCarHitHard || type == ImpactRecord::kCarHitOtherHard ||
            type == ImpactRecord::kWeapon)
            return;
        EndImpact(victimCar);
    }
    static constexpr float kAmounts[3] = {20.0f, 25.0f, 30.0f};
    static constexpr float kLocalAgainstAI[3] = {25.0f, 27.5f, 30.0f};
    const int32_t victimType = CompetitorTypeOfCar(victimCar);
    const int32_t attackerType = CompetitorTypeOfCar(attackerCar);
    // Level 1 gives 25 in general, 6.25 between AI cars and 27.5 from the local player on an AI
    // car.
    float amount = kAmounts[level];
    if (victimType == kCompetitorAI && attackerType == kCompetitorAI)
        amount *= 0.25f;
    else if (victimType == kCompetitorAI && attackerType == kCompetitorLocalPlayer)
        amount = kLocalAgainstAI[level];
    ApplyDamage(victim, CarVehicle(attackerCar), Vector4Splat<float>(amount), Vector4Splat<float>(0.0f), 5, 3, 0, 0);
    victim->Activate();
    StartImpact(ImpactRecord::kTracked, 5, victimCar, -1, 0, Vector4Splat<float>(0.0f), Vector4Splat<float>(0.0f), Vector4Splat<float>(0.0f));
}

void VehicleDamageManager::Wreck(int32_t victimCar, int32_t attackerCar)
{
    RaceCarPhysicsObject* victim = CarVehicle(victimCar);
    if (victim == nullptr || victim->contactFlagA != 0 || victim->contactFlagB != 0 ||
        victim->driveState != 0)
        return;
    EndImpact(victimCar);
    // Kind 8 wrecks without a full bar, so the amount just has to be positive. ApplyDamage can
    // still refuse, for example when the car's record does not allow damage.
    ApplyDamage(victim, CarVehicle(attackerCar), Vector4Splat<float>(99.0f), Vector4Splat<float>(0.0f), 8, 3, 0, 0);
}

// Both outputs are optional, and on false neither is written.
bool VehicleDamageManager::GetLastAttacker(int32_t car, int32_t* attacker, int64_t* timeUs) const
{
    if (car < 0 || car >= kCars || lastAttacker[car] < 0 || lastAttackTime[car] == kNever)
        return false;
    if (attacker != nullptr)
        *attacker = lastAttacker[car];
    if (timeUs != nullptr)
        *timeUs = lastAttackTime[car];
    return true;
}

// --- Per update -----------------------------------------------------------------------------------

void VehicleDamageManager::ReadDamageMessages()
{
    NetworkModuleState* network = Network();
    if (network == nullptr || !network->IsInOnlineGame())
        return;
    // PreStep leaves these flags alone, so a hit booked from a message below is still there when
    // UpdateImpacts looks for the car hit last.
    for (int32_t car = 0; car < kCars; ++car)
        if (CompetitorTypeOfCar(car) == kCompetitorRemotePlayer)
            hitFlags[car] = 0;
    mostRecentlyHit = -1;
    RecordList* incoming = network->GetIncomingMessages(OnPlayerSetDamageBarMessage::kEntityType);
    const GameLogicModuleState* logic = GameLogic();
    if (incoming == nullptr || logic == nullptr)
        return;
    const Competitor* local = logic->GetCompetitor(logic->GetLocalCompetitorIndex());
    for (int32_t i = 0; i < incoming->count; ++i)
    {
        auto* message = static_cast<NetworkMessage*>(incoming->entries[i].data);
        if (message == nullptr || message->GetChannel() != OnPlayerSetDamageBarMessage::kEntityType ||
            message->GetType() != OnPlayerSetDamageBarMessage::kMessageId)
            continue;
        // Set before the validity test, so that a malformed message counts as handled too.
        message->handled = 1;
        const auto& m = *static_cast<const OnPlayerSetDamageBarMessage*>(message);
        if (!m.IsValid())
            continue;
        const int32_t sender = int32_t(message->peerSlot);
        int32_t car = -1;
        // The message identifies its sender and not a car, so the first active competitor with
        // that player number supplies the car. Without a match car stays -1 and CarVehicle returns
        // null.
        for (int32_t c = 0; c < GameLogicModule::kCompetitors && car < 0; ++c)
            if (const Competitor* competitor = logic->GetCompetitor(c);
                competitor != nullptr && competitor->active != 0 && competitor->player == sender)
                car = competitor->car;
        RaceCarPhysicsObject* v = CarVehicle(car);
        if (v == nullptr)
            continue;
        // The sender has already applied its damage rule, so its results are copied without
        // toughness or a wreck test. The single level fills all four lanes.
        v->damageLevel = Vector4Splat<float>(m.damage);
        v->damageExtra = Vector4{m.extraA, m.extraB, v->damageExtra.z, v->damageExtra.w};
        v->driveState = m.wreckState;
        // Books just the hits that the local player dealt to the sender's car. The attacker is
        // stored as the local car's index, the form that UpdateImpacts compares.
        if (local != nullptr && local->player >= 0 && m.attacker == local->player && m.kind != -1)
        {
            lastHits[car].kind = m.kind;
            lastHits[car].extraWord = m.extraWord;
            lastHits[car].amount = m.amount;
            lastHits[car].attacker = logic->GetLocalPlayerRaceCarIndex();
            hitFlags[car] = 1;
        }
    }
}

void VehicleDamageManager::PreStep(const Vector4& dt)
{
    for (int32_t car = 0; car < kCars; ++car)
        if (CompetitorTypeOfCar(car) != kCompetitorRemotePlayer)
            hitFlags[car] = 0;
    const GameLogicModuleState* logic = GameLogic();
    localPlayerCar = logic != nullptr ? logic->GetLocalPlayerRaceCarIndex() : -1;
    spareWord = -1;
    // In an online game ReadDamageMessages does this clearing, so the value is left alone here.
    if (!IsOnline())
        mostRecentlyHit = -1;
    AdvanceImpacts(dt);
    for (int32_t car = 0; car < kCars; ++car)
        if (RaceCarPhysicsObject* v = CarVehicle(car))
            if ((v->knockedA != 0 || v->knockedB != 0) && v->driveState == 0 && v->tumbling == 0)
            {
                // The flag works as a latch: the offset is switched on once and not again on each
                // step. EndImpact switches the offset off.
                v->tumbling = 1;
                v->SetCentreOfMassOffset(true);
            }
    if (simWorld == nullptr)
        return;
    for (int32_t slot = 0; slot < PhysicsVehicleSlots::kSlots; ++slot)
        if (simWorld->trafficSlots.IsUsed(slot))
            if (TrafficPhysicsObject* t = simWorld->trafficSlots.slots[slot].vehicle)
                SetTumbleCentreOfMass(*t);
}

void VehicleDamageManager::SetTumbleCentreOfMass(TrafficPhysicsObject& traffic)
{
    RigidBody* body = traffic.GetMainBody();
    if (body == nullptr || traffic.parked != 0)
        return;
    // The tumble height sits where the race cars' does in the vehicle definition.
    float height = 0.0f;
    // The definition is an untyped pointer, so the float at byte 32 is copied with memcpy, which
    // needs neither a matching type nor alignment.
    if (traffic.tumble != 0 && traffic.definition != nullptr)
        std::memcpy(&height, static_cast<const uint8_t*>(traffic.definition) + 32, sizeof height);
    // PreStep comes here on each step for the traffic in used slots, so a vehicle whose tumble
    // flag returns to 0 gets its centre of mass back at the body's origin.
    body->centreOfMass = Vector4{0.0f, traffic.tumble != 0 ? height : 0.0f, 0.0f, 0.0f};
}

void VehicleDamageManager::UpdateImpacts(const Vector4& dt)
{
    // 1.
    for (Vector4& c : cooldown)
        c = Vector4{std::max(c.x - dt.x, 0.0f), std::max(c.y - dt.y, 0.0f), std::max(c.z - dt.z, 0.0f),
                    std::max(c.w - dt.w, 0.0f)};
    // 2: no collision damage while a cutscene plays.
    const GameLogicModuleState* logic = GameLogic();
    const DovViewModels::CutsceneManager* cutscene = logic != nullptr ? logic->GetCutsceneManager() : nullptr;
    if (cutscene == nullptr || !cutscene->IsPlaying())
        ProcessCollisions(dt);
    // 3.
    for (int32_t car = 0; car < kCars; ++car)
        if (hitFlags[car] != 0 && localPlayerCar >= 0 && lastHits[car].attacker == localPlayerCar)
        {
            // If several cars qualify, the lowest index wins. With no car qualifying, the earlier
            // value stays until it is cleared at the start of a later update.
            mostRecentlyHit = car;
            break;
        }
    // 4: the traffic the race cars drive into.
    if (contactLists == nullptr || simWorld == nullptr || simWorld->entries == nullptr)
        return;
    for (int32_t car = 0; car < kCars; ++car)
    {
        RaceCarPhysicsObject* v = CarVehicle(car);
        const VehicleContactRecord* records = v != nullptr ? contactLists->GetCarContacts(car) : nullptr;
        const uint32_t count = records != nullptr ? contactLists->GetCarContactCount(car) : 0;
        for (uint32_t i = 0; i < count; ++i)
        {
            // A car's contact list can hold other entities, so the type is tested before the
            // vehicle table is searched.
            if (GetEntityTypeTable().Get(records[i].otherEntityId) != kTrafficEntityType)
                continue;
            const int32_t entry = simWorld->FindEntryById(uint16_t(records[i].otherEntityId & 0xFFFFu));
            // The entry's kind tells what its object pointer refers to, so it has to be confirmed
            // before the cast below.
            if (entry < 0 || entry >= VehicleSimWorld::kEntryCount ||
                simWorld->entries[entry].kind != VehicleSimWorld::kKindTraffic ||
                simWorld->entries[entry].object == nullptr)
                continue;
            ShoveTraffic(*v, *static_cast<TrafficPhysicsObject*>(simWorld->entries[entry].object));
        }
    }
}

// --- Impact records -------------------------------------------------------------------------------

bool VehicleDamageManager::StartImpact(uint32_t type, int32_t kind, int32_t car, int32_t otherCar,
                                       uint32_t extraWord, const Vector4& hitPoint,
                                       const Vector4& secondPoint, const Vector4& impactVector)
{
    (void)kind;
    if (car < 0 || car >= kCars || type > ImpactRecord::kWeapon)
        return false;
    // The two hard car hits may replace a running record; other types have to wait until it ends.
    // EndImpact therefore comes first wherever a caller wants a lesser type to take over.
    if (HasImpact(car) && type != ImpactRecord::kCarHitHard && type != ImpactRecord::kCarHitOtherHard)
        return false;
    // When two cars meet, a plain hit is not opened on this car while the other one already has a
    // record.
    if (type == ImpactRecord::kCarHit && HasImpact(otherCar))
        return false;
    ImpactRecord& r = impacts[car];
    // The reset clears what a replaced record had gathered, such as its timers, before the new
    // values go in.
    r.Reset();
    r.hitPoint = hitPoint;
    r.secondPoint = secondPoint;
    r.impactVector = impactVector;
    r.duration = Vector4Splat<float>(ImpactRecord::kDuration);
    r.car = car;
    r.otherCar = otherCar;
    r.type = type;
    r.extraWord = extraWord;
    r.firstUpdate = 1;
    if (RaceCarPhysicsObject* v = CarVehicle(car))
    {
        if (const RigidBody* body = v->GetMainBody())
        {
            r.startPosition = body->position;
            const Vector4 d{hitPoint.x - body->position.x, hitPoint.y - body->position.y,
                            hitPoint.z - body->position.z, 0.0f};
            const bool front = ContactMath::Dot3(d, body->axisZ) > 0.0f;
            const bool right = ContactMath::Dot3(d, body->axisX) > 0.0f;
            // Front right is 0, front left 1, rear right 2 and rear left 3: a point ahead and on
            // the negative x side gives 0 + 1 = 1. A point exactly level with the centre counts as
            // rear, and one on the centre line as left.
            r.quadrant = (front ? 0u : 2u) + (right ? 0u : 1u);
        }
    }
    // The 1 is widened before the shift, as shifting a 32-bit value by 32 or more is undefined.
    // Bit and record have to change together; EndImpact is the counterpart.
    impactMask |= uint64_t(1) << car;
    return true;
}

void VehicleDamageManager::EndImpact(int32_t car)
{
    if (car < 0 || car >= kCars)
        return;
    // Read before the reset and the mask change, which would both hide the answer. Without a
    // running record the vehicle is left untouched, so effects set by something else are not
    // undone.
    const bool wasActive = HasImpact(car);
    impacts[car].Reset();
    impactMask &= ~(uint64_t(1) << car);
    if (!wasActive)
        return;
    if (RaceCarPhysicsObject* v = CarVehicle(car))
    {
        v->angularShare = Vector4Splat<float>(0.0f);
        if (v->centreOfMassOffset != 0)
            v->SetCentreOfMassOffset(false);
    }
}

// Forgets the last hit as well as the impact. The last attacker and its time stay, so
// GetLastAttacker still answers for the car.
void VehicleDamageManager::ClearImpactsOf(int32_t car)
{
    if (car < 0 || car >= kCars)
        return;
    EndImpact(car);
    lastHits[car] = LastHitRecord{};
    hitFlags[car] = 0;
}

void VehicleDamageManager::AdvanceImpacts(const Vector4& dt)
{
    for (int32_t car = 0; car < kCars; ++car)
    {
        if (!HasImpact(car))
            continue;
        ImpactRecord& r = impacts[car];
        r.elapsed = Vector4{r.elapsed.x + dt.x, r.elapsed.y + dt.y, r.elapsed.z + dt.z, r.elapsed.w + dt.w};
        r.secondTimer = Vector4{r.secondTimer.x + dt.x, r.secondTimer.y + dt.y, r.secondTimer.z + dt.z,
                                r.secondTimer.w + dt.w};
        // A record whose other car lost its vehicle stops acting, but still runs out on time.
        RaceCarPhysicsObject* v = CarVehicle(car);
        const bool needsOther = r.type != ImpactRecord::kTracked && r.type != ImpactRecord::kWeapon;
        if (v != nullptr && r.type != ImpactRecord::kWorld &&
            (!needsOther || CarVehicle(r.otherCar) != nullptr))
            ApplyMotionEffect(r, *v, dt);
        // Lowered after the motion effect, so the pushes and knocks tied to the first update get a
        // single chance to act.
        r.firstUpdate = 0;
        // Tested after the motion effect because that can set the elapsed time of a wrecked car
        // back to 0 and so prolong the record. On expiry the last hit is forgotten along with it.
        if (r.HasExpired())
        {
            EndImpact(car);
            lastHits[car] = LastHitRecord{};
            hitFlags[car] = 0;
        }
    }
}

// --- Classification -------------------------------------------------------------------------------

CarImpactClass VehicleDamageManager::ClassifyCarImpact(const CarImpactGeometry& g)
{
    // The classes are 1 for a rear hit, 2 for a side or weak contact, 3 for a steep angle, 4 for
    // head-on and 5 for too light to matter, which opens no car impact. Side 1 means that the
    // victim drove into the other car, 3 that it was driven into, and 0 that neither is singled
    // out.
    const Vector4 v = Relative(g.victimPose, g.victimHalfExtents, g.point);
    const Vector4 o = Relative(g.otherPose, g.otherHalfExtents, g.point);
    const float closingMph = g.closingSpeed * (1.0f / kMetresPerSecondPerMph);
    const Vector4& vForward = g.victimPose.rows[2];
    const Vector4& oForward = g.otherPose.rows[2];
    CarImpactClass result;

    // Head-on needs the point close to both noses and headings that oppose each other, which their
    // negative dot product shows.
    if (v.z > 0.8f && o.z > 0.8f && ContactMath::Dot3(vForward, oForward) < 0.0f)
    {
        if (closingMph <= 4.0f)
            return {5, 0};
        result.impactClass = 4;
        if (g.victimSpeed > kMetresPerSecondPerMph * g.otherSpeed + 10.0f)
            result.side = 1;
        else if (g.otherSpeed > kMetresPerSecondPerMph * g.victimSpeed + 10.0f)
            result.side = 3;
        return result;
    }

    const bool otherOnVictimRear = v.z < -0.7f;
    const bool victimOnOtherRear = o.z < -0.7f;
    if (otherOnVictimRear || victimOnOtherRear)
    {
        // Serves as a gate and not as the damage strength: 35 mph gives 0.5, and closing speeds up
        // to about 10.5 mph fall under the limit and count as too light.
        const float strength = ko::math::Clamp01((closingMph - 10.0f) / 50.0f);
        if (strength <= 0.01f)
            return {5, 0};
        const float vSpeed = g.victimSpeed * kMetresPerSecondPerMph;
        const float oSpeed = g.otherSpeed * kMetresPerSecondPerMph;
        // The other car touches this one's tail and is the faster, so this one was rammed. The
        // mirrored case further down, with the victim faster at the other's tail, gives side 1.
        if (otherOnVictimRear && oSpeed > vSpeed)
            return {1, 3};
        if (!victimOnOtherRear)
            return {2, 0};
        if (vSpeed > oSpeed)
            return {1, 1};
        return {2, 0};
    }

    // The point lies near the middle of both cars' widths, so neither flank was struck.
    if (std::fabs(v.x) <= 0.2f && std::fabs(o.x) <= 0.2f)
        return {2, 0};
    const float lv = std::sqrt(ContactMath::Dot3(vForward, vForward));
    const float lo = std::sqrt(ContactMath::Dot3(oForward, oForward));
    // A heading of zero length gives a cosine of 1, as if the cars were parallel.
    const float cosine = lv > 0.0f && lo > 0.0f ? ContactMath::Dot3(vForward, oForward) / (lv * lo) : 1.0f;
    // Rounding can put the cosine a little past 1, where acos returns NaN, hence the clamp.
    const float theta = std::acos(std::min(std::max(cosine, -1.0f), 1.0f));
    // 0.698 radians is about 40 degrees. The car touched further back along its own length is the
    // one that was hit: struck at the door (v.z = 0) by a nose (o.z = 1), the victim gets side 3.
    if (closingMph > 4.0f && theta > 0.698f)
        return {3, v.z <= o.z ? 3 : 1};
    const float strength = ko::math::Clamp01((closingMph - 10.0f) / 20.0f);
    if (strength <= 0.01f)
        return {5, 0};
    // The bar for a hard contact rises with the angle between the cars, from 4 mph when parallel
    // to 35 at 40 degrees; at 20 degrees it is 19.5. The gate above already asks for more than
    // about 10.2 mph, so at small angles that one decides.
    const bool hard = closingMph > 35.0f || closingMph > 4.0f + (35.0f - 4.0f) * theta / 0.6981317f;
    if (!hard)
        return {2, 0};
    const float vMph = g.victimSpeed;
    const float oMph = g.otherSpeed;
    // A lead of more than 20 mph outweighs the place of contact. With the victim at 90 and the
    // other at 60, the victim counts as the striker although it was touched further back.
    if (v.z <= o.z && vMph - oMph > 20.0f)
        return {2, 1};
    if (v.z > o.z && oMph - vMph > 20.0f)
        return {2, 3};
    return {2, v.z <= o.z ? 3 : 1};
}

// --- Collisions -----------------------------------------------------------------------------------

namespace
{
// A contact strength of 1 is a hit of 100, the amount that fills the damage bar.
constexpr float kStrengthToAmount = 100.0f;

// The body keeps its mass in force.w. A car without a body gets 0, which ContactStrength turns
// into no strength.
float BodyMass(const RaceCarPhysicsObject& v)
{
    const RigidBody* body = v.GetMainBody();
    return body != nullptr ? body->force.w : 0.0f;
}

// impulse / mass / divisor, 0 for a body without mass.
float ContactStrength(float impulse, float mass, float divisor)
{
    // An impulse of 900000 on a mass of 1000 with divisor 1500 gives 900 / 1500 = 0.6. The result
    // can exceed 1, so callers clamp it where they need a fraction.
    return mass > 0.0f ? impulse / mass / divisor : 0.0f;
}

// 1 for a hit on the front half of the car, 2 on the rear half: the two deformation values.
int32_t HitZone(const RaceCarPhysicsObject& v, const Vector4& point)
{
    const RigidBody* body = v.GetMainBody();
    if (body == nullptr)
        return 0;
    const Vector4 d{point.x - body->position.x, point.y - body->position.y, point.z - body->position.z, 0.0f};
    // A point exactly level with the centre counts as rear. Without a body the zone is 0 and
    // ApplyDamage adds to neither half.
    return ContactMath::Dot3(d, body->axisZ) > 0.0f ? 1 : 2;
}

bool IsKnocked(const RaceCarPhysicsObject& v)
{
    return v.knockedA != 0 || v.knockedB != 0;
}

int32_t TeamOfCar(int32_t car)
{
    const Competitor* c = CompetitorOfCar(car);
    return c != nullptr ? c->team : Competitor::kNoTeam;
}

CarImpactGeometry GeometryOf(const RaceCarPhysicsObject& v, const RaceCarPhysicsObject& o,
                             const CarContactRecord& c)
{
    CarImpactGeometry g{};
    g.victimPose = v.GetWorldMatrix();
    g.victimHalfExtents = v.chassisHalfExtents;
    g.victimSpeed = v.signedSpeedMph.x;
    g.otherPose = o.GetWorldMatrix();
    g.otherHalfExtents = o.chassisHalfExtents;
    g.otherSpeed = o.signedSpeedMph.x;
    g.point = c.ownPoint;
    // The contact record carries scalars in its w lanes: the closing speed here, and in ownPoint.w
    // the impulse from which ProcessCollisions derives the strength.
    g.closingSpeed = c.normal.w;
    return g;
}
} // namespace

void VehicleDamageManager::ProcessCollisions(const Vector4& dt)
{
    if (analyser == nullptr)
        return;
    for (int32_t car = 0; car < kCars; ++car)
    {
        RaceCarPhysicsObject* v = CarVehicle(car);
        if (v == nullptr)
            continue;
        // 1.
        Vector4 accumulated = contactTime[car];
        // Cleared first and put back below only if a contact is found, so one update without
        // contact ends the streak.
        contactTime[car] = Vector4Splat<float>(0.0f);
        const uint8_t sustainedBefore = sustainedContact[car];
        sustainedContact[car] = 0;
        // 2.
        const Competitor* competitor = CompetitorOfCar(car);
        // The damage of a remote player's car arrives through ReadDamageMessages, so local
        // contacts must not add to it.
        if (competitor == nullptr || competitor->type == kCompetitorRemotePlayer)
            continue;
        const bool wrecked = v->driveState != 0;
        // An AI car that has been knocked but not yet wrecked still takes hits from other cars;
        // step 4 then spares it objects and walls. Other knocked, flagged or wrecked cars are
        // skipped altogether.
        const bool knockedAiOnly =
            competitor->type == kCompetitorAI && IsKnocked(*v) && !wrecked && v->contactFlagA == 0;
        if ((wrecked || v->contactFlagA != 0 || IsKnocked(*v)) && !knockedAiOnly)
            continue;
        const float mass = BodyMass(*v);
        // 3: other race cars.
        const CarContactRecord* carContacts = analyser->GetCarCarContacts(car);
        for (uint8_t i = 0; carContacts != nullptr && i < analyser->GetCarCarCount(car); ++i)
        {
            const CarContactRecord& c = carContacts[i];
            const int32_t other = int32_t(c.otherParty);
            RaceCarPhysicsObject* o = CarVehicle(other);
            if (o == nullptr || o->driveState != 0 || IsKnocked(*o))
                continue;
            const bool flagged = c.flags != 0;
            float strength = flagged ? 1.0f : ContactStrength(c.ownPoint.w, mass, 1500.0f);
            CarImpactClass impact = ClassifyCarImpact(GeometryOf(*v, *o, c));
            const int32_t team = TeamOfCar(car);
            const bool sameSide = team != Competitor::kNoTeam && team == TeamOfCar(other);
            if (sameSide)
            {
                // Between team mates sides 3 and 1 become 4 and 2. CarImpact turns these into
                // plain world records unless a hard hit applies, and as a mode side 2 cannot
                // wreck. Class 5 opens no car impact, so its side does not matter.
                if (impact.impactClass != 5)
                    impact.side = impact.side == 3 ? 4 : impact.side == 1 ? 2 : impact.side;
                strength *= 0.5f;
            }
            accumulated = Vector4{accumulated.x + dt.x, accumulated.y + dt.y, accumulated.z + dt.z,
                                  accumulated.w + dt.w};
            // With a dt of 0.125, four updates of contact reach 0.5, which is not yet enough, and
            // the fifth gives 0.625 and counts. That branch stores no time, so the next count
            // starts from 0.
            if (accumulated.x > 0.5f)
                SustainedContact(car, other, c, strength);
            else
            {
                contactTime[car] = accumulated;
                sustainedContact[car] = sustainedBefore;
            }
            if (impact.impactClass != 5)
                CarImpact(car, other, c, impact, ko::math::Clamp01(strength));
            // The drive state is read afresh because CarImpact may just have wrecked the car.
            // Between rivals the slower car is the one knocked. WorldImpact returns at once if a
            // record is running, so it adds damage just where CarImpact opened none.
            if (v->driveState == 0 && flagged &&
                (sameSide ||
                 o->signedSpeedMph.x * kMetresPerSecondPerMph > v->signedSpeedMph.x * kMetresPerSecondPerMph))
            {
                v->knockedA = 1;
                WorldImpact(car, 2, 1.0f, c.ownPoint, c.otherPoint, c.normal);
            }
        }
        // 4.
        if (knockedAiOnly)
            continue;
        // 5: traffic and props.
        const CarContactRecord* objectContacts = analyser->GetCarTrafficContacts(car);
        for (uint8_t i = 0; objectContacts != nullptr && i < analyser->GetCarTrafficCount(car); ++i)
        {
            const CarContactRecord& c = objectContacts[i];
            // The larger divisor makes objects count for less than cars: an impulse of 1500 per
            // unit of mass gives 0.6 here and 1 there.
            float strength = ContactStrength(c.ownPoint.w, mass, 2500.0f);
            int32_t impactClass = 1;
            if (c.flags != 0)
            {
                v->knockedA = 1;
                const int32_t slot = int32_t(c.otherParty);
                // The slot is checked again because the contact names it by number and its vehicle
                // may be absent. The tumble flag makes PreStep move that vehicle's centre of mass.
                if (simWorld != nullptr && simWorld->trafficSlots.IsUsed(slot) &&
                    simWorld->trafficSlots.slots[slot].vehicle != nullptr)
                    simWorld->trafficSlots.slots[slot].vehicle->tumble = 1;
                impactClass = 2;
                strength = 1.0f;
            }
            WorldImpact(car, impactClass, ko::math::Clamp01(strength), c.ownPoint, c.otherPoint, c.normal);
        }
        // 6: the static world, first as the car's wall contact kept by the island manager.
        int32_t worldClass = 0;
        float worldStrength = 0.0f;
        bool worldHit = false;
        if (const VehicleContactMemory* wall = WallContactOf(car))
        {
            worldHit = true;
            // Averages the gathered total over the contact's updates. WallContactOf returns just
            // records with more than two updates, so the count is not 0 here.
            worldStrength = mass > 0.0f ? wall->timers.x / float(wall->updateCount) / mass : 0.0f;
            if (wall->previousMode == VehicleContactSet::kResolved)
            {
                worldClass = 2;
                v->knockedB = 1;
                worldStrength = 1.0f;
            }
        }
        // The wall contact keeps no point: the car met the wall along the way it was going.
        Vector4 worldPoint = v->GetMainBody() != nullptr ? v->GetMainBody()->position : Vector4{};
        // The velocity serves as an offset, one second of travel. For a car moving forward it puts
        // the point ahead of the centre, and HitZone then charges the front half.
        if (const VehicleContactMemory* wall = WallContactOf(car))
            worldPoint =
                Vector4{worldPoint.x + wall->modeChangeVelocity.x, worldPoint.y + wall->modeChangeVelocity.y,
                        worldPoint.z + wall->modeChangeVelocity.z, worldPoint.w};
        Vector4 worldSecond = worldPoint;
        Vector4 worldNormal{};
        // A contact record from the analyser has real points and a normal, so these replace the
        // estimate. Its strength replaces the wall's too, except in class 2, which keeps its full
        // strength of 1.
        if ((analyser->carWorldMask >> car) & 1u && analyser->carWorldContacts != nullptr)
        {
            const WorldContactRecord& w = analyser->carWorldContacts[car];
            worldHit = true;
            if (worldClass != 2)
                worldStrength = ContactStrength(w.normal.w, mass, 1000.0f);
            worldPoint = w.point;
            worldSecond = w.secondPoint;
            worldNormal = w.normal;
        }
        if (worldHit)
            WorldImpact(car, worldClass, ko::math::Clamp01(worldStrength), worldPoint, worldSecond, worldNormal);
    }
}

const VehicleContactMemory* VehicleDamageManager::WallContactOf(int32_t car) const
{
    // The index is checked against the capacity of the island manager's own table, since that is
    // the array read below.
    if (module == nullptr || car < 0 || uint32_t(car) >= IslandManager::kVehicleSetCapacity)
        return nullptr;
    const VehicleContactMemory& wall = module->islandManager.surfaceRecords[car];
    // A contact of two updates or fewer is a touch, not a hit.
    return wall.updateCount > 2 && wall.previousMode != 0 ? &wall : nullptr;
}

void VehicleDamageManager::CarImpact(int32_t car, int32_t otherCar, const CarContactRecord& contact,
                                     const CarImpactClass& c, float strength)
{
    RaceCarPhysicsObject* v = CarVehicle(car);
    RaceCarPhysicsObject* o = CarVehicle(otherCar);
    // A running car-against-car record keeps one collision from being charged on each update of
    // contact. A record of another sort does not stop the damage, though StartImpact then accepts
    // just the hard types.
    if (v == nullptr || (HasImpact(car) && ImpactRecord::IsCarAgainstCar(impacts[car].type)))
        return;
    ApplyDamage(v, o, Vector4Splat<float>(strength * kStrengthToAmount), Vector4Splat<float>(0.0f), 4, c.side, uint32_t(c.impactClass),
                HitZone(*v, contact.ownPoint));
    uint32_t type = ImpactRecord::kWorld;
    // A car hit while wrecked, or while it may always be wrecked, takes the hard hit.
    const RaceCarRecord* otherRecord = CarRecord(otherCar);
    const bool otherFlagged = otherRecord != nullptr && otherRecord->vulnerableToWrecking != 0;
    // Sides 1 and 2 make this car the striker, and the other car's state selects the hard type.
    // Sides 3 and 4 make it the one struck, and its own drive state decides. ApplyDamage may have
    // wrecked it a moment ago, so the type has to be chosen after that call.
    if (c.side == 1 || c.side == 2)
        type = o != nullptr && (o->driveState != 0 || otherFlagged)
                   ? ImpactRecord::kCarHitOtherHard
                   : (c.side == 1 ? ImpactRecord::kCarHitOther : ImpactRecord::kWorld);
    else if (c.side == 3 || c.side == 4)
        type = v->driveState != 0 ? ImpactRecord::kCarHitHard
                                  : (c.side == 4 ? ImpactRecord::kWorld : ImpactRecord::kCarHit);
    // A hit weaker than 0.05 is recorded without a motion effect. The comparison relies on the
    // order of the type values: types from kCarHitHard upwards are exempt from the strength limit.
    if (c.impactClass == 0 || (type < ImpactRecord::kCarHitHard && strength < 0.05f))
        type = ImpactRecord::kWorld;
    StartImpact(type, 4, car, otherCar, uint32_t(c.impactClass), contact.ownPoint, contact.otherPoint,
                contact.normal);
}

void VehicleDamageManager::WorldImpact(int32_t car, int32_t impactClass, float strength, const Vector4& point,
                                       const Vector4& secondPoint, const Vector4& impactVector)
{
    RaceCarPhysicsObject* v = CarVehicle(car);
    // A running record also stops the damage, so scraping along a wall is charged once per record
    // and not on each update.
    if (v == nullptr || HasImpact(car))
        return;
    if (CompetitorTypeOfCar(car) == kCompetitorAI)
    {
        // The player's own recent hit keeps its full weight on an AI car.
        const bool recentPlayerHit = localPlayerCar >= 0 && lastAttacker[car] == localPlayerCar &&
                                     lastAttackTime[car] != kNever &&
                                     SimTimeUs() - lastAttackTime[car] < 2000000;
        // A strength of 0.8 on an AI car becomes 0.2, an amount of 20 before toughness. Within two
        // seconds of a recorded hit by the local player it stays at 80.
        if (!recentPlayerHit)
            strength *= 0.25f;
    }
    // The class doubles as the damage kind, and of the classes 0 to 2 used here ApplyDamage
    // regards just 2 as able to wreck by itself. Mode 3 passes its veto.
    ApplyDamage(v, nullptr, Vector4Splat<float>(strength * kStrengthToAmount), Vector4Splat<float>(0.0f), impactClass, 3, 0,
                HitZone(*v, point));
    StartImpact(ImpactRecord::kWorld, impactClass, car, -1, 0, point, secondPoint, impactVector);
}

void VehicleDamageManager::SustainedContact(int32_t car, int32_t otherCar, const CarContactRecord& contact,
                                            float strength)
{
    RaceCarPhysicsObject* v = CarVehicle(car);
    if (v == nullptr || HasImpact(car))
        return;
    if (CompetitorTypeOfCar(car) == kCompetitorAI && CompetitorTypeOfCar(otherCar) == kCompetitorAI)
        strength *= 0.25f;
    // Mode 0 rules out a wreck, so leaning on a car can fill its bar but not finish it.
    ApplyDamage(v, CarVehicle(otherCar), Vector4Splat<float>(strength * kStrengthToAmount), Vector4Splat<float>(0.0f), 3, 0, 0,
                HitZone(*v, contact.ownPoint));
    StartImpact(ImpactRecord::kWorld, 3, car, otherCar, 0, contact.ownPoint, contact.otherPoint,
                contact.normal);
}

void VehicleDamageManager::ShoveTraffic(const RaceCarPhysicsObject& raceCar, TrafficPhysicsObject& traffic)
{
    const RigidBody* r = raceCar.GetMainBody();
    RigidBody* t = traffic.GetMainBody();
    // Inactive bodies are left alone, and so is traffic with a mass above 4.99.
    if (r == nullptr || t == nullptr || r->IsInactive() || t->IsInactive() || t->force.w > 4.99f)
        return;
    const Vector4& forward = r->axisZ;
    // The traffic vehicle's velocity relative to the race car, along the race car's heading.
    const Vector4 relative{t->linearVelocity.x - r->linearVelocity.x,
                           t->linearVelocity.y - r->linearVelocity.y,
                           t->linearVelocity.z - r->linearVelocity.z, 0.0f};
    const float along = ContactMath::Dot3(relative, forward);
    // Only while the race car closes on the traffic vehicle.
    if (along >= 0.0f)
        return;
    const float speed = raceCar.signedSpeedMph.x * kMetresPerSecondPerMph;
    // The extra speed grows with the square of the car's own: 50 m/s gives 2500 / 10000 = 0.25,
    // and the full value is reached at 100 m/s.
    const float k = ko::math::Clamp01(speed * speed / 10000.0f);
    // Brought up to the race car's speed and a little more.
    const float added = 10.0f * k - along;
    // If the traffic is 20 m/s slower along the heading and k is 0.25, added is 2.5 + 20 = 22.5,
    // which leaves it 2.5 m/s faster than the race car and ends the contact's closing motion.
    t->AddLinearVelocity(Vector4{forward.x * added, forward.y * added, forward.z * added, 0.0f});
}

void VehicleDamageManager::ApplyMotionEffect(ImpactRecord& r, RaceCarPhysicsObject& v, const Vector4& dt)
{
    RigidBody* body = v.GetMainBody();
    if (body == nullptr)
        return;
    const bool awake = !body->IsInactive();
    // The spent part of the record, from 0 to 1. A zero duration counts as fully spent.
    const float t = ko::math::Clamp01(r.duration.x > 0.0f ? r.elapsed.x / r.duration.x : 1.0f);
    switch (r.type)
    {
    case ImpactRecord::kCarHit:
    case ImpactRecord::kCarHitHard:
    {
        const float c = r.type == ImpactRecord::kCarHitHard && v.wreckPending != 0 ? 1.0f : 0.5f;
        // The share fades out evenly: halfway through it is 0.25, or 0.5 for a hard hit with a
        // wreck pending.
        v.angularShare = Vector4Splat<float>((1.0f - t) * c);
        if (r.type == ImpactRecord::kCarHitHard && r.firstUpdate != 0 && awake)
        {
            // Remembered in the record as well, because the hold below applies in later updates,
            // when firstUpdate is already 0.
            r.knocked = 1;
            v.knockedA = 1;
        }
        if (r.type == ImpactRecord::kCarHitHard && r.knocked != 0 && v.driveState != 0 && awake)
        {
            // A wrecked, knocked car keeps its record while it is still in the world.
            const Vector4 p = v.GetPosition();
            // Compares the squared distance from the world's origin, so the limit is 5 units.
            // Setting the time back to 0 keeps AdvanceImpacts from expiring the record.
            if (ContactMath::Dot3(p, p) > 25.0f)
                r.elapsed = Vector4Splat<float>(0.0f);
        }
        break;
    }
    case ImpactRecord::kWeapon:
    {
        if (v.driveState != 0)
            break;
        // The route point is the direction the driver's route leaves its node in.
        Vector4 route{};
        if (getDriverRoutePoint == nullptr || !getDriverRoutePoint(r.car, route))
            break;
        // The height is dropped so that the steering works on the heading alone. A purely vertical
        // direction has no heading left and is skipped below, which also avoids a division by
        // zero.
        Vector4 to{route.x, 0.0f, route.z, 0.0f};
        const float length = std::sqrt(ContactMath::Dot3(to, to));
        if (length <= 0.0f)
            break;
        to = Vector4{to.x / length, 0.0f, to.z / length, 0.0f};
        const Vector4& forward = body->axisZ;
        const float alignment = ContactMath::Dot3(to, forward);
        const float yawRate = body->angularVelocity.y;
        // Within about 26 degrees of the route and turning slowly, the yaw rate is halved on each
        // update so that the car settles. Otherwise it is turned towards the route, but just for
        // the first five seconds of the record.
        if (alignment > 0.9f && std::fabs(yawRate) < 1.0f)
            body->SetAngularVelocity(
                Vector4{body->angularVelocity.x, yawRate * 0.5f, body->angularVelocity.z, 0.0f});
        else if (r.secondTimer.x < 5.0f)
        {
            // Turn towards the route: the side of the target decides the sense, at most 4 rad/s per
            // second.
            const float side = forward.z * to.x - forward.x * to.z;
            // For a car facing +z with its route towards +x, side is 1, and a dt of 0.02 adds 0.08
            // rad/s. With side 0, for a route dead ahead or behind, the negative sense is taken.
            const float change = (side > 0.0f ? 4.0f : -4.0f) * dt.x;
            body->AddAngularVelocity(Vector4{0.0f, change, 0.0f, 0.0f});
        }
        break;
    }
    default:
        // The remaining types use no angular share, so one left by a replaced record is removed
        // here.
        v.angularShare = Vector4Splat<float>(0.0f);
        if (r.type == ImpactRecord::kCarHitOther && r.firstUpdate != 0 && awake && v.signedSpeedMph.x > 5.0f)
        {
            // A small push along the car's forward axis, scaled by its mass, over one step.
            const float push = 2.0f * body->force.w;
            body->AddLinearImpulse(Vector4{body->axisZ.x * push * dt.x, body->axisZ.y * push * dt.x,
                                           body->axisZ.z * push * dt.x, 0.0f});
            body->IntegrateAccumulators(dt);
        }
        break;
    }
}

// Goes by address, so the record has to be one of the manager's own. A copy gives false even while
// its car has an impact.
bool VehicleDamageManager::IsImpactActive(const ImpactRecord& record) const
{
    for (int32_t car = 0; car < kCars; ++car)
        if (&impacts[car] == &record)
            return HasImpact(car);
    return false;
}

bool VehicleDamageManager::IsImpactKind1Or3(const ImpactRecord& record) const
{
    return IsImpactActive(record) && ImpactRecord::WasHit(record.type);
}
