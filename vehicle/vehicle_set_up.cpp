// A vehicle made from its data: the suspension springs with their settled loads, the bodies,
// shapes and joints sorted into wheel order, the wheels bound, and the per-step hand-over of the
// steering angle and the wheel spin between the wheel bodies and their axle joints.
#include "physics/physics_shape.h"
#include "core/math/scalar.h"
#include "physics/physics_world.h"
#include "physics/rigid_body.h"
#include "physics/second_pool_joints.h"
#include "vehicle/physics_object_classes.h"

#include <cmath>
#include <limits>

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace
{
// Builds a drivable vehicle from its data record and keeps its wheels and joints in step
// afterwards. SetUpFromData drives the work in a fixed order: the model is set and checked, the
// springs are built while bodies still stand in part order, WireWheels sorts everything into wheel
// order, and BindWheels and LoadTyreStates then read the sorted arrays and the copied handling
// record. After wiring, bodies[0] is the chassis, bodies[k + 1] and shapes[k] belong to wheel k,
// and wheels 0 and 1 are the steered pair. The remaining methods rely on that layout, pass
// steering and spin to the axle joints, or put an existing car back to a starting state.
constexpr int32_t kSetUpWheels = 4;

Vector4 SetUpXyz(const float p[3])
{
    return Vector4{p[0], p[1], p[2], 0.0f};
}

// The body the part number names before the wiring sorts the bodies, or null.
RigidBody* SetUpBodyOfPart(const PhysicsObject& object, int32_t part)
{
    return part >= 0 && part < object.bodyCount ? object.bodies[part] : nullptr;
}

// The chassis part index is word 17 of the model's chassis record.
bool SetUpChassisPart(const PhysicsModelRecord& model, int32_t* part)
{
    if (!model.chassisInfo)
        return false;
    *part = int32_t(model.chassisInfo.Get()[17]);
    return true;
}
// The chassis body, the wheel bodies and the wheel shapes the model names; false when a part id
// names no body of the object or the wheel shapes are not the last four, in wheel order.
bool SetUpFindWheels(const PhysicsObject& object, RigidBody** chassis, RigidBody* wheelBodies[kSetUpWheels],
                     PhysicsShape* wheelShapes[kSetUpWheels])
{
    // Only looks things up and changes nothing in the object, so SetUpFromData can use it as a
    // check before building. It reads bodies by part number, which holds only until WireWheels has
    // sorted them.
    const PhysicsModelRecord* model = object.model.Get();
    int32_t chassisPart = -1;
    if (model == nullptr || !SetUpChassisPart(*model, &chassisPart))
        return false;
    *chassis = SetUpBodyOfPart(object, chassisPart);
    // Wheel part p has shape n + p - 1.
    const int32_t n = object.shapeCount - kSetUpWheels;
    if (*chassis == nullptr || n < 0)
        return false;
    for (int32_t k = 0; k < kSetUpWheels; ++k)
    {
        const int32_t part = model->wheelPartIds[k];
        wheelBodies[k] = SetUpBodyOfPart(object, part);
        // With 9 shapes n is 5, so part 1 has shape 5 and part 4 has shape 8; part 0 would give 4,
        // below n, and is refused. The 64-bit sum keeps a wild part number from overflowing before
        // the range test.
        const int64_t shape = int64_t(n) + part - 1;
        if (wheelBodies[k] == nullptr || wheelBodies[k] == *chassis || shape < n ||
            shape >= object.shapeCount || object.shapes[shape] == nullptr)
            return false;
        wheelShapes[k] = object.shapes[shape];
    }
    return true;
}
} // namespace

// Takes world body indices, not part numbers. Either end of the joint may be the wheel: with
// wheels 11, 12, 13, 14 a joint between 10 and 13 gives 2. A joint that touches no wheel gives -1.
int32_t WheelIndexOfJoint(int32_t body0, int32_t body1, int32_t body2, int32_t body3, int32_t jointBodyA,
                          int32_t jointBodyB)
{
    const int32_t wheels[kSetUpWheels] = {body0, body1, body2, body3};
    for (int32_t k = 0; k < kSetUpWheels; ++k)
        if (jointBodyA == wheels[k] || jointBodyB == wheels[k])
            return k;
    return -1;
}

// Works in two passes: collect a load record per usable descriptor, let SettleStaticLoads work on
// all of them together, then make the joints from the results. It has to run before WireWheels,
// because descriptors name bodies by part number and WireWheels picks the finished springs out of
// extraJoints.
bool VehiclePhysicsObject::BuildSuspensionJoints(IslandManager& islands, const SuspensionJointList& list,
                                                 const VehicleDataRecord& record)
{
    // Only as many descriptors as extraJoints has room for can become joints.
    const int32_t room = kMaxExtraJoints - extraJointCount;
    StaticLoadRecord entries[kMaxExtraJoints];
    int32_t wheelEntry[kSetUpWheels] = {-1, -1, -1, -1};
    int32_t count = 0;
    const Ptr32<const SuspensionJointDescriptor>* descriptors = list.descriptors.Get();
    // Descriptors that are null or name a missing body are skipped without using up room, since
    // count grows only for accepted ones.
    for (uint32_t i = 0; descriptors != nullptr && i < list.count && count < room; ++i)
    {
        const SuspensionJointDescriptor* d = descriptors[i].Get();
        if (d == nullptr)
            continue;
        RigidBody* chassisSide = SetUpBodyOfPart(*this, d->chassisPart);
        RigidBody* wheelSide = SetUpBodyOfPart(*this, d->wheelPart);
        if (chassisSide == nullptr || wheelSide == nullptr)
            continue;
        // Remembers which load record serves wheel k, for the pair averaging below. At this point
        // count is still the index the record is about to get.
        for (int32_t k = 0; k < kSetUpWheels; ++k)
            if (d->wheelPart == record.wheelParts[k])
                wheelEntry[k] = count; // the last match wins
        const Vector4 anchor = SetUpXyz(d->anchor);
        const Vector4 w = Vector4{wheelSide->position.x, wheelSide->position.y, wheelSide->position.z, 0.0f};
        const Vector4 d3 = Vector4{anchor.x - w.x, anchor.y - w.y, anchor.z - w.z, 0.0f};
        const float length = std::sqrt(ko::math::Dot3(d3, d3));
        Vector4 u = Vector4{d3.x / length, d3.y / length, d3.z / length, 0.0f};
        // When the anchor sits exactly on the wheel centre the length is 0 and 0 / 0 gives NaN in
        // the lanes; straight up is used instead so that the NaN does not spread into the mass and
        // the loads.
        if (std::isnan(u.x) || std::isnan(u.y) || std::isnan(u.z))
            u = Vector4{0.0f, 1.0f, 0.0f, 0.0f};
        // The chassis' inverse mass felt at the anchor along the spring's line, so 1 / k is the
        // mass the spring has to hold there: k = 0.004 gives 250.
        const float k = chassisSide->GetInverseMassAtPoint(anchor, u).x;
        StaticLoadRecord& e = entries[count++];
        e.direction = u;
        e.point = anchor;
        e.wheelPoint = w;
        e.effectiveMass = KoMathVPU::Vector4Splat(1.0f / k);
        e.load = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
        e.descriptor = d;
        e.body0 = chassisSide;
        e.body1 = wheelSide;
    }
    // A vehicle without usable springs is not a failure; the caller goes on to wire it.
    if (count == 0)
        return true;
    SettleStaticLoads(entries, count);
    // A pair shares its mean only when both of its wheels have a spring.
    for (int32_t pair = 0; pair < kSetUpWheels; pair += 2)
    {
        const int32_t a = wheelEntry[pair];
        const int32_t b = wheelEntry[pair + 1];
        if (a < 0 || b < 0)
            continue;
        // Left and right springs of an axle get equal loads, so the car does not start with a
        // lean: 3000 and 3400 both become 3200. Pairs are wheels 0 and 1, then 2 and 3. This must
        // precede the joint loop, which derives stiffness from the load.
        const float mean = (entries[a].load.x + entries[b].load.x) * 0.5f;
        entries[a].load = entries[b].load = KoMathVPU::Vector4Splat(mean);
    }
    const RigidBody* main = GetMainBody();
    const bool resting = main != nullptr && main->IsInactive();
    bool made = true;
    for (int32_t i = 0; i < count; ++i)
    {
        const StaticLoadRecord& e = entries[i];
        const auto* d = static_cast<const SuspensionJointDescriptor*>(e.descriptor);
        const Vector4 gap =
            Vector4{e.wheelPoint.x - e.point.x, e.wheelPoint.y - e.point.y, e.wheelPoint.z - e.point.z, 0.0f};
        // The length at set-up plus the extension. With a gap of 0.3, an extension of 0.1 and a
        // load of 3000, the rest length is 0.4 and the stiffness is 3000 / 0.1 * 2 = 60000.
        const float restLength = std::sqrt(ko::math::Dot3(gap, gap)) + d->extension;
        const float load = e.load.x;
        const float stiffness = load / d->extension * 2.0f;
        // The spring's parameters: rest length, stiffness, the parting damping (A x B) and the
        // static load it carries; the closing damping is factor A.
        const Vector4 parameters = Vector4{restLength, stiffness, d->factorA * d->factorB, load};
        PointJoint* joint = islands.CreatePointJoint(*e.body0, *e.body1, e.point, e.wheelPoint, parameters,
                                                     d->factorA, Vector4{0.0f, 0.0f, 0.0f, 0.0f}, -1);
        // A joint that cannot be made does not stop the loop. A false result can therefore come
        // with some springs already in extraJoints.
        if (joint == nullptr)
        {
            made = false;
            continue;
        }
        // Only the inactive bit is replaced. The new spring takes the main body's state, so a
        // resting car is not given an active joint.
        joint->header.flags =
            uint8_t((joint->header.flags & ~Joint::kFlagInactive) | (resting ? Joint::kFlagInactive : 0));
        // On failure nothing else holds the joint, so it is returned to the island manager here.
        if (!AddExtraJoint(&joint->header))
        {
            islands.FreeJoint(&joint->header);
            made = false;
        }
    }
    return made;
}

// Sorts bodies and shapes in place and then finds each wheel's joints. The lookup comes first and
// copies the pointers out, so a failure changes nothing and the overwriting below loses no wheel.
// Part numbers no longer index bodies afterwards.
bool VehiclePhysicsObject::WireWheels(PhysicsWorld& world)
{
    RigidBody* chassis = nullptr;
    RigidBody* wheelBodies[kSetUpWheels] = {};
    PhysicsShape* wheelShapes[kSetUpWheels] = {};
    if (!SetUpFindWheels(*this, &chassis, wheelBodies, wheelShapes))
        return false;
    const int32_t n = shapeCount - kSetUpWheels;
    // Bodies in wheel order.
    bodies[0] = chassis;
    for (int32_t k = 0; k < kSetUpWheels; ++k)
        bodies[k + 1] = wheelBodies[k];
    if (bodyCount < kSetUpWheels + 1)
        bodyCount = kSetUpWheels + 1;
    // A wheel never collides with its own chassis.
    for (RigidBody* wheel : wheelBodies)
        world.islandManager.SetGroup(int32_t(wheel->GetIndex()), uint16_t(chassis->GetIndex()));
    // Moves the other shapes up by four, from the top down, because source and target overlap.
    // With 9 shapes, 4 goes to 8 first and 0 to 4 last; counting upwards would overwrite shape 4
    // before it was moved. The last four slots may be overwritten since wheelShapes holds their
    // pointers.
    for (int32_t i = n - 1; i >= 0; --i)
        shapes[i + kSetUpWheels] = shapes[i];
    for (int32_t k = 0; k < kSetUpWheels; ++k)
        shapes[k] = wheelShapes[k];

    // Joints name their bodies by world index, so the wheels are matched by GetIndex and not by
    // their place in bodies.
    const int32_t b[kSetUpWheels] = {int32_t(wheelBodies[0]->GetIndex()), int32_t(wheelBodies[1]->GetIndex()),
                                     int32_t(wheelBodies[2]->GetIndex()),
                                     int32_t(wheelBodies[3]->GetIndex())};
    // Wheels for which no joint is found below must read as null, not as a joint of an earlier
    // set-up.
    for (int32_t k = 0; k < kSetUpWheels; ++k)
    {
        axleJoints[k] = nullptr;
        strutJoints[k] = nullptr;
        suspensionJoints[k] = nullptr;
    }
    for (int32_t i = 0; i < jointCount; ++i)
    {
        Joint* joint = joints[i];
        if (joint == nullptr)
            continue;
        const int32_t wheel = WheelIndexOfJoint(b[0], b[1], b[2], b[3], joint->bodyA, joint->bodyB);
        if (wheel < 0)
            continue;
        // The type tag decides the cast; joints of other types are left out. If two joints of one
        // type touch the same wheel, the later one is kept.
        if (joint->type == Joint::kTypeAxisPair)
            axleJoints[wheel] = reinterpret_cast<AxisPairJoint*>(joint);
        else if (joint->type == Joint::kTypeCamberStrut)
            strutJoints[wheel] = reinterpret_cast<CamberStrutJoint*>(joint);
    }
    // The springs are in extraJoints rather than joints, so they need a pass of their own.
    for (int32_t i = 0; i < extraJointCount; ++i)
    {
        Joint* joint = extraJoints[i];
        if (joint == nullptr || joint->type != PointJoint::kType)
            continue;
        const int32_t wheel = WheelIndexOfJoint(b[0], b[1], b[2], b[3], joint->bodyA, joint->bodyB);
        if (wheel >= 0)
            suspensionJoints[wheel] = reinterpret_cast<PointJoint*>(joint);
    }
    // Only the front axle joints steer. These are second references to the same joints, so a
    // missing axle joint leaves a null here too.
    steerJoints[0] = axleJoints[0];
    steerJoints[1] = axleJoints[1];
    return true;
}

// Needs the wheel order from WireWheels and the handling record already copied into the object,
// because it passes addresses inside that copy to the wheels. Wheels 0 and 1 take the front
// suspension, 2 and 3 the rear.
void VehiclePhysicsObject::BindWheels()
{
    const VehicleAttributes* attributes = handling.top.record;
    const uint32_t* emitters = attributes != nullptr ? attributes->wheelEmitters : nullptr;
    for (int32_t i = 0; i < kSetUpWheels; ++i)
    {
        const SuspensionDefinition* axle = i < 2 ? &handling.frontSuspension : &handling.rearSuspension;
        // The emitter words lie in one array, kWheelEmitterWords for each wheel in turn; without
        // attributes each wheel gets null.
        wheels[i].Setup(bodies[0], bodies[i + 1], shapes[i], axle, &handling.tyre,
                        emitters != nullptr ? emitters + i * VehicleAttributes::kWheelEmitterWords : nullptr);
    }
    // The settled load rides in the spring's preload lane.
    for (int32_t i = 0; i < kSetUpWheels; ++i)
        if (suspensionJoints[i] != nullptr)
            wheels[i].slipState.y = suspensionJoints[i]->parameters.w;
}

// Both front joints receive the same angle, spread over all four lanes.
void VehiclePhysicsObject::ApplySteeringToJoints()
{
    const Vector4 angle = KoMathVPU::Vector4Splat(steering.wheelAngle);
    for (AxisPairJoint* joint : steerJoints)
        if (joint != nullptr)
            joint->SetParameter(angle);
}

// Splits a wheel body's angular velocity into the part about its axle, which moves to the joint,
// and the rest, which stays on the body. The spin is assigned, not added, so a second call before
// the body regains its spin would replace the joint's value with about zero.
void VehiclePhysicsObject::TransferWheelSpinToJoints()
{
    for (int32_t i = 0; i < kSetUpWheels; ++i)
    {
        RigidBody* body = bodies[i + 1];
        AxisPairJoint* joint = axleJoints[i];
        if (body == nullptr || joint == nullptr)
            continue;
        const Vector4& w = body->angularVelocity;
        const Vector4& a = body->axisX;
        const float s = ko::math::Dot3(w, a);
        joint->spin = KoMathVPU::Vector4Splat(s);
        // Removes the axle part. A velocity of (10, 0, 2) about axle (1, 0, 0) gives s = 10 and
        // leaves (0, 0, 2). The split is exact only while axisX has unit length.
        const Vector4 rest = Vector4{w.x - s * a.x, w.y - s * a.y, w.z - s * a.z, w.w};
        const float limit = w.w;
        // The w lane holds a limit and not a component, so it is carried through both results. A
        // remainder of length 2 stays under a limit of 5 and is dropped under a limit of 1.
        // Comparing squares avoids a root, and a NaN remainder fails the test and becomes zero.
        body->angularVelocity = ko::math::Dot3(rest, rest) < limit * limit ? rest : Vector4{0.0f, 0.0f, 0.0f, w.w};
    }
}

void VehiclePhysicsObject::UpdateEffectEmitter(const Vector4& dt, int32_t argument)
{
    // SetUpFromData nulls the pool before it binds the sound data, so the emitter stays idle until
    // a pool is set.
    if (engineVoicePool != nullptr)
        effectEmitter.Update(soundPlaySettings, this, dt, argument);
}

void RaceCarPhysicsObject::ClearTyreStates()
{
    const Vector4 zero{0.0f, 0.0f, 0.0f, 0.0f};
    const TyreParameters none{};
    TyreLimitRecord limit;
    limit.Clear();
    // Wheel k uses record k + 1; record 0 is not touched here.
    for (uint32_t w = 1; w <= uint32_t(kSetUpWheels); ++w)
    {
        tyres[w].Set(none, limit, 0, zero, zero, zero, zero, zero, zero, zero, zero, false, false, zero, zero,
                     TyreState::kResetWord);
        tyres[w].Reset();
    }
}

bool RaceCarPhysicsObject::LoadTyreStates()
{
    const TyreAttributeRecord* tyre = handling.tyre.attributes;
    const TyreCurveData* data = tyre != nullptr ? tyre->curves : nullptr;
    const void* blocks[TyreCurveData::kSetABlocks + TyreCurveData::kSetBBlocks];
    TyreCurveSetA setA;
    TyreCurveSetB setB;
    // The blocks are one run, set A first and set B straight after it. Without data the array
    // stays unfilled, and the test below stops at the null check before reading it.
    if (data != nullptr)
        for (uint32_t i = 0; i < TyreCurveData::kSetABlocks + TyreCurveData::kSetBBlocks; ++i)
            blocks[i] = data->blocks[i];
    if (data == nullptr || !setA.Load(TyreDataRecord{blocks, TyreCurveData::kSetABlocks}) ||
        !setB.Load(TyreDataRecord{blocks + TyreCurveData::kSetABlocks, TyreCurveData::kSetBBlocks}))
    {
        // Whatever an earlier car left in this memory must not pick the wheel-force solve.
        ClearTyreStates();
        return false;
    }
    TyreParameters parameters;
    parameters.Set(setA, setB, data->scale);
    TyreLimitRecord limit;
    limit.Clear();
    // The set-up vectors, by the lanes the wheel-force solve reads: B.z = 1 and C.z = 1 with
    // D.w = 0, so the force scale is 1 whatever the tyre-wide scale (the curves give grip per
    // unit of load); E.w = 0, no least share of the lateral set's high curves; F.w the wheel's
    // radius. Lanes nothing reads, and the flags, are zero; no stored contact in the limit record.
    const Vector4 zero{0.0f, 0.0f, 0.0f, 0.0f};
    const Vector4 one{1.0f, 1.0f, 1.0f, 1.0f};
    for (uint32_t w = 0; w < uint32_t(kSetUpWheels); ++w)
    {
        // The radius comes from the wheel's bound shape, so BindWheels has to run first. A wheel
        // with no shape gets 0.
        const float radius = wheels[w].shape != nullptr ? Vehicle::GetShapeRadius(wheels[w]).x : 0.0f;
        tyres[w + 1].Set(parameters, limit, 0, zero, one, one, zero, zero, Vector4{0.0f, 0.0f, 0.0f, radius},
                         zero, zero, false, false, zero, zero, TyreState::kResetWord);
    }
    return true;
}

// The steps depend on each other, so keep their order. A false result means the vehicle is not
// usable, though the model and the data pointer may already have been replaced.
bool VehiclePhysicsObject::SetUpFromData(const uint8_t* resource, uint32_t offset,
                                         const HandlingRecord& handlingRecord, const SoundDataRef& sound,
                                         const Matrix44& pose, const Vector4& linear, const Vector4& angular,
                                         int32_t raceCar, uint8_t isPlayer, PhysicsWorld* world)
{
    if (resource == nullptr || world == nullptr)
        return false;
    // 1.
    const auto* record = reinterpret_cast<const VehicleDataRecord*>(resource + offset);
    SetModel(resource, record->modelOffset);
    // Points into the resource instead of copying it, so the resource has to stay in memory as
    // long as vehicleData is used.
    vehicleData = record;
    // Checked before anything is built, so a car that cannot be wired leaves no joints behind.
    RigidBody* chassisCheck = nullptr;
    RigidBody* wheelCheck[kSetUpWheels] = {};
    PhysicsShape* shapeCheck[kSetUpWheels] = {};
    if (!SetUpFindWheels(*this, &chassisCheck, wheelCheck, shapeCheck))
        return false;
    // 2-3.
    if (!BuildSuspensionJoints(world->islandManager, record->joints, *record))
        return false;
    // Second on purpose: the springs were built from part numbers, and the sorting done here would
    // make those name other bodies.
    if (!WireWheels(*world))
        return false;
    // 4. A scale lane that is not a positive number leaves its inertia lane as it is.
    RigidBody* chassis = bodies[0];
    Vector4 inertia = chassis->localInverseInertia;
    float* lanes[3] = {&inertia.x, &inertia.y, &inertia.z};
    for (int lane = 0; lane < 3; ++lane)
    {
        const float scale = record->inertiaScale[lane];
        // The lanes are inverse inertia, so dividing by the scale multiplies the inertia: 0.002
        // with a scale of 2 becomes 0.001, twice as hard to turn.
        if (std::isfinite(scale) && scale > 0.0f)
            *lanes[lane] /= scale;
    }
    chassis->SetLocalInverseInertiaAndUpdate(inertia);
    // 5.
    const uint32_t* words = record->shapeWords.Get();
    // One word for each shape after the four wheels, with the rest set to zero: 9 shapes take
    // words 0 to 4. This counts on shapeCount including the wheel shapes.
    for (int32_t i = 0; i < kMaxShapes - 4; ++i)
        partShapeWords[i] = words != nullptr && i < shapeCount - 4 ? words[i] : 0;
    // 6.
    const Vector4& lo = localBoundsMin;
    const Vector4& hi = localBoundsMax;
    // Upper bound minus centre, lane by lane: bounds of -1 and 3 have their centre at 1 and a half
    // extent of 2.
    chassisHalfExtents = Vector4{hi.x - (lo.x + hi.x) * 0.5f, hi.y - (lo.y + hi.y) * 0.5f,
                                 hi.z - (lo.z + hi.z) * 0.5f, hi.w - (lo.w + hi.w) * 0.5f};
    chassisBody = GetMainBody() != nullptr ? GetMainBody() : chassis;
    // Has to be copied before BindWheels and LoadTyreStates, which read the suspension, tyre and
    // emitter data from this member and not from the argument.
    handling = handlingRecord;
    // 7. The sound and driving state start again.
    groundProbe.height = 0.0f;
    groundProbe.valid = 0;
    groundProbe.value = 0;
    previousRevs = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    raceCarIndex = raceCar;
    isPlayerVehicle = isPlayer;
    ignitionVoice = 0;
    limiterVoice = 0;
    ignitionTime = KoMathVPU::Vector4Splat(kNoIgnition);
    // Cleared before BindSoundData so that nothing from an earlier vehicle's pools is left when
    // the new sound data is bound.
    engineVoicePool = secondVoicePool = nullptr;
    BindSoundData(sound);
    for (SoundVoice*& voice : poolVoices)
        voice = nullptr;
    // 8-10.
    SetPose(pose);
    BindWheels();
    // The result is not needed: on failure LoadTyreStates has already cleared the four wheel
    // records, and the car is still set up.
    if (IsA(&RaceCarPhysicsObject::kTypeToken))
        static_cast<RaceCarPhysicsObject*>(this)->LoadTyreStates();
    ResetMotion(linear, angular, true);
    ConfigureComponents();
    // 11.
    UseChassisShapeForMarked(world->collisionWorld);
    UsePartShapesForUnmarked(world->collisionWorld);
    ExcludeWheelShapes(world->collisionWorld);
    return true;
}

// The pointer must be a PhysicsWorld, since the cast is unchecked; null does nothing. This repeats
// the choice SetUpFromData made for the marked shapes.
void VehiclePhysicsObject::WheelJointUpdate(void* world)
{
    if (world != nullptr)
        UseChassisShapeForMarked(static_cast<PhysicsWorld*>(world)->collisionWorld);
}

// Counterpart of WheelJointUpdate: the marked shapes go over to the part shapes instead of the
// chassis shape.
void VehiclePhysicsObject::WheelJointUpdateWrecked(void* world)
{
    if (world != nullptr)
        UsePartShapesForMarked(static_cast<PhysicsWorld*>(world)->collisionWorld);
}

// Clears the stored wheel results of the object's own class before the motion is zeroed. Both
// loops start at 1, the first wheel's record, and leave record 0 alone.
void VehiclePhysicsObject::StopAndResetWheels()
{
    const Vector4 zero{0.0f, 0.0f, 0.0f, 0.0f};
    // The four wheels' records of the last solve: a stopped car keeps no tyre contact.
    if (IsA(&RaceCarPhysicsObject::kTypeToken))
        for (uint32_t w = 1; w < RaceCarPhysicsObject::kTyreRecords; ++w)
            static_cast<RaceCarPhysicsObject*>(this)->tyreContacts[w].Clear();
    else if (IsA(&TrafficPhysicsObject::kTypeToken))
        for (uint32_t w = 1; w < TrafficPhysicsObject::kWheelResults; ++w)
            static_cast<TrafficPhysicsObject*>(this)->wheelResults[w] = zero;
    ResetMotion(zero, zero, true);
}

bool TrafficPhysicsObject::Recreate(const uint8_t* resource, uint32_t offset,
                                    const HandlingRecord& handlingRecord, const SoundDataRef& sound,
                                    const Matrix44& pose, const Vector4& linear, const Vector4& angular,
                                    PhysicsWorld* world)
{
    // Traffic has no race car index and no player, hence -1 and 0. ReadyToDrive runs only after a
    // full set-up because it needs the handling copy and chassisBody.
    if (!SetUpFromData(resource, offset, handlingRecord, sound, pose, linear, angular, -1, 0, world))
        return false;
    ReadyToDrive();
    return true;
}

void TrafficPhysicsObject::ReadyToDrive()
{
    EngageGear();
    SyncActivation();
    // Binds to this object's own handling copy and to chassisBody, both of which SetUpFromData
    // fills in.
    control.Bind(&handling.handbrake, chassisBody);
    trafficControls.wrecked = 0;
}

// Puts an already built car back on the road without touching its model, joints or wheel order.
// Motion is reset after the teleport, with the given linear velocity and no rotation. Unlike
// ReadyToDrive it does not bind the handbrake again, since the handling copy and the chassis are
// unchanged.
void TrafficPhysicsObject::Reinitialise(bool keepWheelRoll, const Matrix44& pose, const Vector4& linear)
{
    Activate();
    Teleport(pose, keepWheelRoll);
    ResetMotion(linear, Vector4{0.0f, 0.0f, 0.0f, 0.0f}, true);
    EngageGear();
    SyncActivation();
    trafficControls.wrecked = 0;
}
