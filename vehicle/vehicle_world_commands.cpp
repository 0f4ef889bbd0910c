// The vehicle world's main command list and vehicle-state list: what each command id does to the
// race cars, the world's objects and the traffic vehicles. Every command is read through a size
// check, and a command naming a race car, type or object that does not exist does nothing.
#include "racecar/vehicle_world_commands.h"
#include "app/modules/module_directory.h"
#include "collision/volumes/scene_commands.h"
#include "core/math/rotation_utilities.h"
#include "physics/pair_contact_set.h"
#include "physics/physics_definition.h"
#include "physics/physics_shape.h"
#include "physics/rigid_body.h"
#include "physics/vehicle_contact_set.h"
#include "player/system_module.h"
#include "vehicle/damage_commands.h"
#include "vehicle/stored_physics_description.h"
#include "vehicle/vehicle_world_module.h"
#include "vehicle/world_object_commands.h"

#include <cstring>

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;
namespace Commands = VehicleWorldCommands;

namespace
{
// Number of frames written to a car's wakeFrames when a request recreates it.
constexpr uint32_t kCmdWakeFrames = 30;

// Returns a typed view straight into the entry's data, without a copy, or null when the entry has
// no data or is shorter than T. A longer entry is accepted and its extra bytes ignored. Handlers
// test the result for null before reading any field.
template <class T> const T* CmdAt(const RecordEntry& entry)
{
    return entry.data != nullptr && entry.size >= sizeof(T) ? static_cast<const T*>(entry.data) : nullptr;
}

// The index is signed, so -1 and other negatives fail here too. This has to pass before a
// command's car number is used as an index into carBytes or drivenByAI.
bool CmdIsCar(int32_t car)
{
    return car >= 0 && car < VehicleSimWorld::kRaceCars;
}

// A hit may come from nobody (-1) or from a race car.
bool CmdIsAttacker(int32_t car)
{
    // The "nobody" value passes here but would fail CmdIsCar, so victims are tested with CmdIsCar
    // and only attackers with this.
    return car == VehicleWorldCommands::kNoAttacker || CmdIsCar(car);
}

// Turns a command's transform into a rigid pose, so that scale or skew in the sender's axes does
// not reach a physics body.
Matrix44 CmdRigid(const Matrix44& m)
{
    // The whole matrix is copied first because the call below works on the 3x3 axes; the position
    // row has to come from this copy.
    Matrix44 out = m;
    ko::math::vpu::Matrix33Orthonormalise(out, m);
    return out;
}

// Sets or clears the pair-recording bit of every collision volume of the object.
void CmdSetPairRecording(CollisionWorld& world, const PhysicsObject& object, bool on)
{
    if (!on)
    {
        // Only switching off goes through the collision world. Switching on is done below by
        // setting the flag on each volume.
        world.StopPairRecording(object);
        return;
    }
    const auto start = [&world](const PhysicsShape* shape)
    {
        // ownerEntry is tested for a negative value before the cast, since -1 as unsigned would
        // become a huge index. The IsObject test then keeps the flag from being set on a
        // broad-phase slot that holds no object.
        if (shape != nullptr && shape->ownerEntry >= 0 &&
            world.broadPhase.IsObject(uint32_t(shape->ownerEntry)))
            world.broadPhase.flags[shape->ownerEntry] |= ko::physics::BroadPhase::kFlagRecorded;
    };
    for (int32_t i = 0; i < object.shapeCount && i < PhysicsObject::kMaxShapes; ++i)
        start(object.shapes[i]);
    // The chassis shape is held apart from the shapes array, so the loop above does not reach it
    // through that array.
    start(object.chassisShape);
}

// Adds to the body's present velocities, in contrast to the place command, which overwrites them.
// The w lanes are passed back unchanged, so the w of the arguments is ignored.
void CmdAddVelocity(RigidBody& body, const Vector4& linear, const Vector4& angular)
{
    const Vector4& v = body.linearVelocity;
    const Vector4& w = body.angularVelocity;
    body.SetLinearVelocity(Vector4{v.x + linear.x, v.y + linear.y, v.z + linear.z, v.w});
    body.SetAngularVelocity(Vector4{w.x + angular.x, w.y + angular.y, w.z + angular.z, w.w});
}

// The physics description a created object is built from: the definition's data when its
// resource holds a whole description from there (a stored one resolved in place), else none. A
// definition that is no physics description (a world entity's own record, shorter than one) then
// gives an object without bodies, rather than one built from bytes read past the end of its
// resource.
const PhysicsDefinition* PhysicsDescriptionOf(const DovResource::THandle& definition)
{
    uint8_t* data = definition.GetData();
    if (data == nullptr)
        return nullptr;
    // The handle's data can start part of the way into its resource, so the length allowed is what
    // remains from there to the end. With a 1000-byte main part and data 600 bytes in, the
    // resolver is told it has 400 bytes.
    const uint64_t begin = definition.entry->data[MAIN];
    const uint64_t end = begin + definition.entry->size[MAIN];
    const uint64_t at = uintptr_t(data);
    // A pointer outside the main part has no meaningful remaining length, and past the end the
    // subtraction below would wrap to a huge unsigned size. A pointer exactly at the end passes
    // with a length of 0.
    if (at < begin || at > end)
        return nullptr;
    return ResolveStoredPhysicsDescription(data, end - at);
}
} // namespace

// Runs the queued commands in list order, so a later command sees the effect of an earlier one,
// then applies the per-car requests. The draining bit on the inbox and the posting bit on the
// scene buffer are held throughout and cleared at the end; a return added in between would leave
// them set.
void VehicleWorldModule::HandleInputs()
{
    auto* inbox = static_cast<VehicleWorldInbox*>(GetModuleDirectory().GetInboxSlot(InboxSlot::VehicleWorld));
    if (inbox == nullptr)
        return;
    // The scene buffer is optional: when its slot is empty the commands still run, and only the
    // flag handling is skipped.
    auto* scene = static_cast<VX::Scene::SceneCommandBuffer*>(
        GetModuleDirectory().GetInboxSlot(InboxSlot::SceneCommands));
    const uint8_t sceneBit = ModuleCommandBuffer::kPosting;
    if (scene != nullptr)
        scene->flags = uint8_t(scene->flags | sceneBit);
    inbox->flags = uint8_t(inbox->flags | ModuleCommandBuffer::kDraining);

    // Gives the car's vehicle, or null when the index is out of range, the slot is empty or the
    // vehicle is of another type. The type test must come before the cast, because callers go on
    // to use fields of RaceCarPhysicsObject.
    const auto carVehicle = [this](int32_t car) -> RaceCarPhysicsObject*
    {
        VehiclePhysicsObject* v = CmdIsCar(car) ? simWorld.GetCarVehicle(car) : nullptr;
        return v != nullptr && v->IsA(&RaceCarPhysicsObject::kTypeToken)
                   ? static_cast<RaceCarPhysicsObject*>(v)
                   : nullptr;
    };
    const auto objectOf = [this](uint16_t id) -> PhysicsObject*
    { return static_cast<PhysicsObject*>(simWorld.GetObjectById(id)); };
    // Effect commands carry only an entry id, which may belong to any kind of object, so the type
    // is tested before the strip's own methods are called.
    const auto stripOf = [&objectOf](uint16_t id) -> SpikeStripPhysicsObject*
    {
        PhysicsObject* o = objectOf(id);
        return o != nullptr && o->IsA(&SpikeStripPhysicsObject::kTypeToken) ? static_cast<SpikeStripPhysicsObject*>(o)
                                                                            : nullptr;
    };
    // The byte is 1 only while contactFlagB is set and contactFlagA is clear: B = 1, A = 0 gives
    // 1, but B = 1, A = 1 gives 0. It depends on both flags, so the protection and hard-stop cases
    // below call this after writing either one.
    const auto updateContactByte = [this](int32_t car, const RaceCarPhysicsObject& v)
    { carBytes[car] = v.contactFlagB != 0 && v.contactFlagA == 0 ? 1 : 0; };

    for (int32_t i = 0; i < inbox->GetCount(); ++i)
    {
        const RecordEntry& entry = inbox->GetEntry(i);
        // The id is the first four bytes of every command. An entry too short to hold one, or with
        // an id past the last command, is skipped without being counted in droppedCommands.
        const auto* id = CmdAt<uint32_t>(entry);
        if (id == nullptr || *id > Commands::kLastCommand)
            continue;
        // Set when the payload is too short or one of its fields is out of range. A well-formed
        // command for a car or object that is not there now does nothing and is not counted.
        bool bad = false;
        switch (*id)
        {
        case Commands::kSetCarPoseFromSamples:
            if (const auto* c = CmdAt<Commands::SetCarPoseFromSamplesCommand>(entry);
                c != nullptr && CmdIsCar(c->car))
            {
                if (RaceCarPhysicsObject* v = carVehicle(c->car))
                    v->Place(c->earlier, c->later, c->linearVelocity, c->angularVelocity, c->passed);
            }
            else
                bad = true;
            break;
        case Commands::kCreateObject:
            // The range test takes the generic and spike strip types as its two ends, so a new
            // object type must be numbered between them or this test will drop it.
            if (const auto* c = CmdAt<Commands::CreateObjectCommand>(entry);
                c != nullptr && c->type >= Commands::kObjectGeneric && c->type <= Commands::kObjectSpikeStrip)
                CreateObject(*c);
            else
                bad = true;
            break;
        case Commands::kPlaceObject:
            if (const auto* c = CmdAt<Commands::PlaceObjectCommand>(entry))
            {
                if (PhysicsObject* o = objectOf(c->entryId))
                {
                    o->SetPose(CmdRigid(c->transform));
                    // Both velocities are zeroed with the move, otherwise the object would carry
                    // its old motion on from the new place.
                    o->SetLinearVelocity(Vector4{0.0f, 0.0f, 0.0f, 0.0f});
                    o->SetAngularVelocity(Vector4{0.0f, 0.0f, 0.0f, 0.0f});
                }
            }
            else
                bad = true;
            break;
        case Commands::kRemoveObject:
            if (const auto* c = CmdAt<Commands::RemoveObjectCommand>(entry))
                simWorld.RemoveObject(objectOf(c->entryId));
            else
                bad = true;
            break;
        case Commands::kSetEffect:
            if (const auto* c = CmdAt<Commands::SetEffectCommand>(entry))
            {
                const int32_t e = simWorld.FindEntryById(c->entryId);
                // kEntryCount is the "not found" result, one past the last valid index, so it must
                // be ruled out before indexing entryEffects.
                if (e != VehicleSimWorld::kEntryCount)
                {
                    VehicleEntryEffect& fx = simWorld.entryEffects[e];
                    fx.colour = c->colour;
                    fx.strength = Vector4{c->strength, c->strength, 0.0f, 0.0f};
                    fx.effect = 1;
                }
                // On a spike strip the colour is the deployed extents and the strength the time.
                if (SpikeStripPhysicsObject* strip = stripOf(c->entryId))
                    strip->Deploy(c->strength, c->colour);
            }
            else
                bad = true;
            break;
        case Commands::kFadeEffect:
            if (const auto* c = CmdAt<Commands::FadeEffectCommand>(entry))
            {
                const int32_t e = simWorld.FindEntryById(c->entryId);
                if (e != VehicleSimWorld::kEntryCount)
                {
                    VehicleEntryEffect& fx = simWorld.entryEffects[e];
                    const float s = c->strength;
                    if (fx.effect == 0)
                        fx.strength = KoMathVPU::Vector4Splat(s);
                    else
                    {
                        // With an effect running, x and y take the new value while z and w may
                        // only come down to it: a fade of 0.5 on z = 0.8, w = 0.2 gives (0.5, 0.5,
                        // 0.5, 0.2). Without one, the branch above sets all four lanes alike.
                        fx.strength = Vector4{s, s, std::min(fx.strength.z, s), std::min(fx.strength.w, s)};
                        fx.effect = 0;
                    }
                    // Set on both paths, and only by the fade; the set command leaves this field
                    // alone.
                    fx.update = 1;
                }
                if (SpikeStripPhysicsObject* strip = stripOf(c->entryId))
                    strip->Retract(c->strength);
            }
            else
                bad = true;
            break;
        case Commands::kRepairCar:
            if (const auto* c = CmdAt<Commands::RepairCarCommand>(entry); c != nullptr && CmdIsCar(c->car))
            {
                if (RaceCarPhysicsObject* v = carVehicle(c->car))
                {
                    // The damage lanes, the drive state and the contact, wreck and tumbling flags
                    // are cleared together, so no part of the old wreck outlives the repair.
                    v->damageLevel = v->damageExtra = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
                    v->driveState = 0;
                    v->contactFlagA = v->contactFlagB = v->wreckPending = v->tumbling = 0;
                    v->SetCentreOfMassOffset(false);
                }
                // Outside the vehicle test on purpose of scope: the damage manager keeps its
                // impacts by car index, so they are cleared even when the car has no vehicle at
                // the moment.
                damageManager.ClearImpactsOf(c->car);
            }
            else
                bad = true;
            break;
        case Commands::kSetDamageLevel:
            if (const auto* c = CmdAt<Commands::SetDamageLevelCommand>(entry);
                c != nullptr && CmdIsCar(c->car))
            {
                if (RaceCarPhysicsObject* v = carVehicle(c->car))
                {
                    v->damageLevel = KoMathVPU::Vector4Splat(c->level);
                    // Spread copies the level to the x and y lanes of damageExtra and keeps z and
                    // w. A level of 0.5 on (0, 0, 0.2, 0.3) gives (0.5, 0.5, 0.2, 0.3).
                    if (c->spread != 0)
                        v->damageExtra = Vector4{c->level, c->level, v->damageExtra.z, v->damageExtra.w};
                }
            }
            else
                bad = true;
            break;
        case Commands::kEnableCollision:
            // The pair-recording bit: on lets the car's volumes make pairs again, off stops them.
            if (const auto* c = CmdAt<Commands::EnableCollisionCommand>(entry);
                c != nullptr && CmdIsCar(c->car))
            {
                if (RaceCarPhysicsObject* v = carVehicle(c->car))
                    CmdSetPairRecording(collisionWorld, *v, c->enable != 0);
            }
            else
                bad = true;
            break;
        case Commands::kSetProtection:
            if (const auto* c = CmdAt<Commands::SetProtectionCommand>(entry);
                c != nullptr && CmdIsCar(c->slot))
            {
                if (RaceCarPhysicsObject* v = carVehicle(c->slot))
                {
                    // A nonzero protection value forces the car's contact byte to 0, whatever
                    // contactFlagB holds.
                    v->contactFlagA = c->protection;
                    updateContactByte(c->slot, *v);
                }
            }
            else
                bad = true;
            break;
        case Commands::kSetHardStopAllowed:
            if (const auto* c = CmdAt<Commands::SetHardStopAllowedCommand>(entry);
                c != nullptr && CmdIsCar(c->car))
            {
                if (RaceCarPhysicsObject* v = carVehicle(c->car))
                {
                    // A nonzero value turns the car's contact byte on only while contactFlagA is
                    // 0.
                    v->contactFlagB = c->value;
                    updateContactByte(c->car, *v);
                }
            }
            else
                bad = true;
            break;
        case Commands::kPushTraffic:
            if (const auto* c = CmdAt<Commands::PushTrafficCommand>(entry))
            {
                const int32_t slot = simWorld.trafficSlots.SlotOfHandle(c->handle);
                // The slot worked out from the handle is confirmed as used before it indexes the
                // table, so a handle with no used slot ends as a null vehicle and the push is
                // skipped.
                TrafficPhysicsObject* v =
                    simWorld.trafficSlots.IsUsed(slot) ? simWorld.trafficSlots.slots[slot].vehicle : nullptr;
                if (v != nullptr && v->GetMainBody() != nullptr)
                {
                    // The push holds a direction in xyz and a speed in w. The spin is about the
                    // vertical axis and depends on the speed alone: (0, 0, 1, 5) adds 5 along z
                    // and -5 about y, and (1, 0, 0, 5) adds the same spin.
                    const Vector4& p = c->push;
                    v->Activate();
                    v->tumble = 1;
                    CmdAddVelocity(*v->GetMainBody(), Vector4{p.w * p.x, p.w * p.y, p.w * p.z, 0.0f},
                                   Vector4{0.0f, -p.w, 0.0f, 0.0f});
                }
            }
            else
                bad = true;
            break;
        case Commands::kPushObject:
            if (const auto* c = CmdAt<Commands::PushObjectCommand>(entry))
            {
                PhysicsObject* o = objectOf(c->entryId);
                if (o != nullptr && o->GetMainBody() != nullptr)
                {
                    // Same layout as the traffic push, but the spin follows the direction so that
                    // the object tips over the way it is pushed. A push of (1, 0, 0, 2) adds 2
                    // along x and -2 about z, which carries its top towards +x. The y part of the
                    // direction adds no spin.
                    const Vector4& p = c->push;
                    o->Activate();
                    // -s (v x up), up = (0, 1, 0).
                    CmdAddVelocity(*o->GetMainBody(), Vector4{p.w * p.x, p.w * p.y, p.w * p.z, 0.0f},
                                   Vector4{p.w * p.z, 0.0f, -p.w * p.x, 0.0f});
                }
            }
            else
                bad = true;
            break;
        case Commands::kSetDamageEnabled:
            if (const auto* c = CmdAt<Commands::SetDamageEnabledCommand>(entry))
                damageManager.SetDamageEnabled(c->enabled);
            else
                bad = true;
            break;
        case Commands::kSetDrivenByAI:
            // The array is indexed directly by the command's car number, so the range test must
            // stay ahead of the write. No vehicle is needed for the setting to be stored.
            if (const auto* c = CmdAt<Commands::SetDrivenByAICommand>(entry);
                c != nullptr && CmdIsCar(c->car))
                damageManager.drivenByAI[c->car] = c->drivenByAI;
            else
                bad = true;
            break;
        case Commands::kWeaponHit:
            if (const auto* c = CmdAt<Commands::WeaponHitCommand>(entry);
                c != nullptr && CmdIsCar(c->victim) && CmdIsAttacker(c->attacker))
                damageManager.WeaponHit(c->victim, c->attacker, c->flag);
            else
                bad = true;
            break;
        case Commands::kTrackedHit:
            // The level is held below kTrackedHitLevels here, in addition to the victim and
            // attacker tests that the other hit commands make.
            if (const auto* c = CmdAt<Commands::TrackedHitCommand>(entry);
                c != nullptr && CmdIsCar(c->victim) && CmdIsAttacker(c->attacker) &&
                c->level < Commands::kTrackedHitLevels)
                damageManager.TrackedHit(c->victim, c->attacker, c->level);
            else
                bad = true;
            break;
        case Commands::kWreckCar:
            if (const auto* c = CmdAt<Commands::WreckCarCommand>(entry);
                c != nullptr && CmdIsCar(c->victim) && CmdIsAttacker(c->attacker))
                damageManager.Wreck(c->victim, c->attacker);
            else
                bad = true;
            break;
        default:
            // 1 to 5 are the traffic step's, 18 is never acted on.
            break;
        }
        // Counted once per command, however many of its fields were wrong.
        if (bad)
            ++droppedCommands;
    }
    // Runs after the whole list, so when a car has both a pose command and a recreate request in
    // the same call, the recreate has the last word.
    HandleRaceCarRequests(*inbox);
    inbox->flags = uint8_t(inbox->flags & ~ModuleCommandBuffer::kDraining);
    if (scene != nullptr)
        scene->flags = uint8_t(scene->flags & ~sceneBit);
}

// Applies the inbox's fixed table of requests, one entry per race car, so there is no order
// between requests for different cars. The entries are only read here, not reset. Slots without a
// vehicle, or with one that is no race car, are passed over.
void VehicleWorldModule::HandleRaceCarRequests(VehicleWorldInbox& inbox)
{
    for (int32_t car = 0; car < VehicleSimWorld::kRaceCars; ++car)
    {
        VehiclePhysicsObject* v = simWorld.GetCarVehicle(car);
        if (v == nullptr || !v->IsA(&RaceCarPhysicsObject::kTypeToken))
            continue;
        auto* raceCar = static_cast<RaceCarPhysicsObject*>(v);
        RaceCarRequestEntry& e = inbox.raceCarRequests[car];
        if (e.recreate != 0)
        {
            const RaceCarResetRequest& r = e.request;
            raceCar->Activate();
            raceCar->wakeFrames = kCmdWakeFrames;
            // The two flags are independent: flags[1] goes to the teleport, while flags[0] goes to
            // the motion reset and also decides whether gear and revs are synced.
            raceCar->Teleport(CmdRigid(r.transform), r.flags[1] != 0);
            raceCar->ResetMotion(r.linearVelocity, r.angularVelocity, r.flags[0] != 0);
            // Comes after ResetMotion so that gear and revs are synced to the velocities just
            // given, not to those the car had before.
            if (r.flags[0] != 0)
                raceCar->SyncGearAndRevs();
            // No correction left over from before: a pending second placement would put the
            // recreated car back where the old one was.
            raceCar->placementPending = 0;
            raceCar->placementSteerAngle = 0.0f;
        }
        // Any other mode leaves the frozen state as it was. Since this follows the recreate step,
        // an entry asking for both records the transform the car has after the teleport.
        if (e.freezeMode == RaceCarRequestEntry::kFreeze || e.freezeMode == RaceCarRequestEntry::kUnfreeze)
        {
            raceCar->frozen = e.freezeMode == RaceCarRequestEntry::kFreeze ? 1 : 0;
            // The pose is rebuilt from the body's three axes and its position as matrix rows. It
            // is taken on unfreezing as well as on freezing.
            if (const RigidBody* body = raceCar->GetMainBody())
                raceCar->frozenTransform = Matrix44{{body->axisX, body->axisY, body->axisZ, body->position}};
        }
    }
}

// Takes an object from the pool of its type, builds its bodies from the description, then sets it
// up at the pose. Generic props do all of this in their own case, while the helicopter and the
// strip are only allocated in the switch and share the steps after it. A failure on the way
// returns before any id is recorded.
void VehicleWorldModule::CreateObject(const Commands::CreateObjectCommand& command)
{
    const Matrix44 pose = CmdRigid(command.transform);
    PhysicsObject* object = nullptr;
    switch (command.type)
    {
    case Commands::kObjectGeneric:
    {
        const VehiclePoolHandle& pool = simWorld.GetPoolHandle(VehicleSimWorld::kKindGeneric);
        GenericPhysicsObject* prop = GenericPhysicsObject::Create(pool);
        if (prop == nullptr)
        {
            // All ten are in use: the oldest goes and its block is taken at once.
            const int32_t victim = GenericPhysicsObject::FindVictim(pool);
            if (victim >= 0)
                simWorld.RemoveObject(static_cast<PhysicsObject*>(
                    static_cast<GenericPhysicsObject*>(simWorld.GetPoolObject(pool, victim))));
            // The second attempt can fail too, for instance when no victim was found, so the
            // result is tested again below.
            prop = GenericPhysicsObject::Create(pool);
        }
        if (prop == nullptr)
            return;
        // A prop whose description cannot be built takes no entry.
        if (!AddVehicle(prop, prop->entryIndex, PhysicsDescriptionOf(command.definition), 0))
        {
            simWorld.RemoveObject(prop);
            return;
        }
        ModuleHandle* system = GetModuleDirectory().GetHandle(HandleSlot::System);
        const GameClock* clock = system != nullptr && system->module != nullptr
                                     ? system->Module<SystemModule>()->GetSimClock()
                                     : nullptr;
        // Without a system module or a clock the prop is stamped with time 0 and still created.
        const uint64_t now = clock != nullptr ? clock->timeUs : 0;
        // The 64-bit microsecond time is handed over as low and high 32-bit halves: 4294967301
        // becomes low 5 and high 1.
        prop->SetUp(nullptr, command.definition.offset, pose, uint32_t(now), uint32_t(now >> 32));
        // Without a model record the prop is one body placed at the pose.
        if (RigidBody* main = prop->GetMainBody())
            main->SetPose(pose);
        object = prop;
        break;
    }
    case Commands::kObjectHelicopter:
        // Unlike generic props, nothing is evicted here. When the pool gives no object, the null
        // test after the switch ends the command with no change; the spike strip case works the
        // same way.
        object = HelicopterPhysicsObject::Create(simWorld.GetPoolHandle(VehicleSimWorld::kKindHelicopter));
        break;
    case Commands::kObjectSpikeStrip:
        object = SpikeStripPhysicsObject::Create(simWorld.GetPoolHandle(VehicleSimWorld::kKindSpikeStrip));
        break;
    default:
        return;
    }
    if (object == nullptr)
        return;
    // Generic props were already added and posed in their own case, and must not be added to the
    // vehicle table a second time.
    if (command.type != Commands::kObjectGeneric)
    {
        // An object whose description cannot be built takes no entry: one kept outside the
        // vehicle table would never be released.
        if (!AddVehicle(object, object->entryIndex, PhysicsDescriptionOf(command.definition), 0))
        {
            simWorld.RemoveObject(object);
            return;
        }
        // The pose can only be applied once AddVehicle has succeeded, since that is the step that
        // uses the description. The main body is then given the same pose directly.
        object->SetPose(pose);
        if (RigidBody* main = object->GetMainBody())
            main->SetPose(pose);
    }
    // The helicopter flies from game logic's weapon record of its world entity id, starting at
    // the velocity the spawn gave it.
    if (command.type == Commands::kObjectHelicopter)
        static_cast<HelicopterPhysicsObject*>(object)->SetUp(command.entryId, pose, command.vector);
    // A strip starts collapsed, thrown at the velocity it was dropped with.
    if (command.type == Commands::kObjectSpikeStrip)
        static_cast<SpikeStripPhysicsObject*>(object)->SetUp(pose, command.vector);
    // The ids are written last, so a creation that failed above leaves none in these tables. The
    // range test guards both writes.
    const int32_t e = object->entryIndex;
    if (e >= 0 && e < VehicleSimWorld::kEntryCount)
    {
        simWorld.entryIds[e] = int32_t(command.entryId);
        simWorld.modelIds[e] = int32_t(command.modelNumber);
    }
}

// Passes received race-car states to the extrapolator. A record is a 16-byte head, with the id at
// byte 0 and the car index at byte 8, followed by the state itself. The inbox is marked as
// draining during the loop, as in HandleInputs.
void VehicleWorldModule::HandleNetworkMessages()
{
    auto* inbox = static_cast<VehicleWorldInbox*>(GetModuleDirectory().GetInboxSlot(InboxSlot::VehicleWorld));
    if (inbox == nullptr)
        return;
    inbox->flags = uint8_t(inbox->flags | ModuleCommandBuffer::kDraining);
    constexpr uint32_t kHead = 16;
    for (int32_t i = 0; i < inbox->vehicleStates.GetCount(); ++i)
    {
        const RecordEntry& entry = inbox->vehicleStates.GetEntry(i);
        if (entry.data == nullptr || entry.size < kHead)
        {
            ++droppedCommands;
            continue;
        }
        uint32_t id = 0;
        int32_t car = -1;
        // The fields are copied out instead of read through a cast pointer, so the record's bytes
        // need no particular alignment.
        std::memcpy(&id, entry.data, sizeof id);
        std::memcpy(&car, static_cast<const uint8_t*>(entry.data) + 8, sizeof car);
        // Records with another id are skipped without being counted as dropped.
        if (id != 0)
            continue;
        // This cannot wrap, because records shorter than the head were turned away above. A record
        // of exactly 16 bytes gives 0 and is then dropped as too short for a state.
        const uint32_t bytes = entry.size - kHead;
        if (!CmdIsCar(car) || bytes < sizeof(RaceCarPhysicsState))
        {
            ++droppedCommands;
            continue;
        }
        RaceCarPhysicsState state;
        // Copies exactly one state, so bytes after it are ignored. The raw copy requires
        // RaceCarPhysicsState to stay a plain block of data without pointers into the sender's
        // memory.
        std::memcpy(static_cast<void*>(&state), static_cast<const uint8_t*>(entry.data) + kHead, sizeof state);
        extrapolator.ReceiveState(car, state);
    }
    inbox->flags = uint8_t(inbox->flags & ~ModuleCommandBuffer::kDraining);
}

// Probes the ground under every race-car slot's vehicle first, then rebuilds the contact counters
// from the island manager's sets.
void VehicleWorldModule::ProbeGround()
{
    for (int32_t car = 0; car < VehicleSimWorld::kRaceCars; ++car)
        if (VehiclePhysicsObject* v = simWorld.GetCarVehicle(car))
            v->ProbeChassisGround();
    for (int32_t car = 0; car < VehicleSimWorld::kRaceCars; ++car)
        if (VehiclePhysicsObject* v = simWorld.GetCarVehicle(car))
        {
            // The counting step only adds, so the counters must be zeroed just before it or they
            // would grow from call to call.
            v->chassisContacts = 0;
            v->flaggedChassisContacts = 0;
            v->vehicleContacts = 0;
        }
    CountVehicleContacts();
}

// Walks two lists: the vehicle sets, which add to a car's chassis counts, and the pair sets, which
// add to its vehicle contacts. It accumulates into the counters that ProbeGround has just zeroed,
// so calling it twice in a row would double them.
void VehicleWorldModule::CountVehicleContacts()
{
    // The race-car vehicle whose body has this index, and whether the body is its chassis.
    const auto raceCarOf = [this](uint32_t bodyIndex, bool* isChassis) -> VehiclePhysicsObject*
    {
        // An index beyond the body table becomes slot -1, which the next test turns into a null
        // object, so neither table is read out of range.
        const int32_t slot = bodyIndex < kPhysicsBodySlots ? vehicles.bodyToSlot[bodyIndex] : -1;
        PhysicsObject* o =
            slot >= 0 && slot < int32_t(kPhysicsVehicleSlots) ? vehicles.objects[slot] : nullptr;
        if (o == nullptr || !o->IsA(&RaceCarPhysicsObject::kTypeToken))
            return nullptr;
        // isChassis is written only from here on. The early return above leaves it untouched,
        // which is why callers start it at false.
        auto* v = static_cast<VehiclePhysicsObject*>(o);
        *isChassis = v->chassisBody != nullptr && v->chassisBody->GetIndex() == bodyIndex;
        return v;
    };
    const IslandManager& islands = islandManager;
    if (islands.vehicleSets != nullptr)
        for (uint32_t i = 0; i < islands.vehicleSetCount && i < IslandManager::kVehicleSetCapacity; ++i)
        {
            const VehicleContactSet& set = islands.vehicleSets[i];
            bool chassis = false;
            // A set belonging to another body of the car, such as a wheel, still finds the vehicle
            // but is not counted, because these are chassis figures.
            if (VehiclePhysicsObject* v = raceCarOf(set.bodyIndex, &chassis); v != nullptr && chassis)
                v->AddChassisContacts(set.rowCount, set.flaggedActiveCount);
        }
    if (islands.pairSets != nullptr)
        for (uint32_t i = 0; i < islands.pairSetCount; ++i)
        {
            const PairContactSet& pair = islands.pairSets[i];
            bool chassis = false;
            // Here any body of the car counts, so the chassis result is ignored. Both ends are
            // looked up separately: two race cars touching with 3 rows get 3 each, while a car
            // against something else adds 3 to the car alone.
            if (VehiclePhysicsObject* a = raceCarOf(pair.bodyIndexA, &chassis))
                a->AddVehicleContacts(pair.rowCount);
            if (VehiclePhysicsObject* b = raceCarOf(pair.bodyIndexB, &chassis))
                b->AddVehicleContacts(pair.rowCount);
        }
}
